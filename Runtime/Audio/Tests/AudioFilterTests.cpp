// Filter components, their chains on sources and the listener, reverb presets and
// zones, and the effect host with a native plug-in the project builds.
#include "Runtime/Audio/Tests/AudioSceneFixture.h"
#include <chrono>
#include <cmath>
#include <limits>
#include <cstddef>
#include <dlfcn.h>
#include <random>
#include <thread>
#include "Runtime/Audio/AudioChorusFilter.h"
#include "Runtime/Audio/AudioDistortionFilter.h"
#include "Runtime/Audio/AudioEchoFilter.h"
#include "Runtime/Audio/AudioEffectInternal.h"
#include "Runtime/Audio/AudioHighPassFilter.h"
#include "Runtime/Audio/AudioLowPassFilter.h"
#include "Runtime/Audio/AudioReverbFilter.h"
#include "Runtime/Audio/AudioReverbPresets.h"
#include "Runtime/Audio/AudioReverbZone.h"
#include "Runtime/Misc/Plugins.h"
#include "Runtime/Serialize/Tests/SerializeTestUtilities.h"

namespace
{
// Gives the tests helpers to attach audio components to scene objects and to read settings, group
// names and parents back from FMOD itself. Most tests set a value through a component, then check
// both what the component stores and what its kit unit received. Others render blocks of
// interleaved stereo and measure their level or spectrum. The effect-host tests also switch the
// mode of a plug-in and the manager's disable flag, which have to be put back before the next test
// relies on them.
class AudioFilterTest : public AudioSceneTest
{
protected:
    // The new component goes on the game object that holds `beside`, which is how a filter ends up
    // with its source or listener. The cast is unchecked, so T and the name must mean the same
    // class.
    template<class T> T& Add(Orlim::Component& beside, const char* name)
    {
        Orlim::Component* component = AddComponent(beside.GetGameObject(), name);
        EXPECT_NE(component, nullptr) << name;
        return *static_cast<T*>(component);
    }

    static float Parameter(FMOD::DSP* dsp, int index)
    {
        // The start value matches nothing the tests expect, so a read that leaves it untouched
        // also fails the caller's comparison.
        float value = -12345.0f;
        EXPECT_EQ(dsp->getParameter(index, &value, nullptr, 0), FMOD_OK) << index;
        return value;
    }

    // A null group gives an empty name, so a missing parent shows up as a failed name comparison
    // in the caller rather than as a crash.
    static std::string GroupName(FMOD::ChannelGroup* group)
    {
        char name[64] = {};
        if (group != nullptr)
            group->getName(name, sizeof(name));
        return name;
    }

    // The group must not be null. The result starts as null and stays so if FMOD supplies no
    // parent.
    static FMOD::ChannelGroup* ParentOf(FMOD::ChannelGroup* group)
    {
        FMOD::ChannelGroup* parent = nullptr;
        group->getParentGroup(&parent);
        return parent;
    }

    // Plays a looping clip of the samples on a source at the listener.
    AudioSource& Playing(AudioClip& clip)
    {
        // Play on awake is off, so the explicit Play is what starts the voice. The frame update
        // then runs before the source is handed back, and callers can render straight away.
        Listener();
        AudioSource& source = Source(Vector3f(0, 0, 0), &clip);
        source.SetPlayOnAwake(false);
        source.SetLoop(true);
        source.Play();
        FrameUpdate();
        return source;
    }

    AudioClip& NoiseClip(uint32_t frames, double amplitude)
    {
        // The fixed seed yields the same samples on each run, so the decibel limits checked
        // against this noise cannot flicker.
        std::mt19937 random(7);
        std::uniform_real_distribution<double> uniform(-amplitude, amplitude);
        std::vector<int16_t> pcm(frames);
        // An amplitude of up to 1 stays inside 16 bits: 0.5 gives samples within about ±16384, and
        // 1 gives at most ±32767.
        for (int16_t& s : pcm)
            s = static_cast<int16_t>(std::lround(uniform(random) * 32767.0));
        return ClipOver("noise.wav", SoundWriter::WriteWavPCM16(pcm, 1, 44100), 1, 44100, frames / 44100.0f);
    }
};

// Measures the left channel only, at the even positions of the interleaved pairs. A sine of
// amplitude 0.5 gives about 0.354. An empty range gives 0 instead of dividing by zero.
double ChannelRms(const std::vector<float>& out, size_t firstFrame = 0)
{
    double sum = 0.0;
    size_t n = 0;
    for (size_t f = firstFrame; f < out.size() / 2; ++f, ++n)
        sum += static_cast<double>(out[f * 2]) * out[f * 2];
    return n > 0 ? std::sqrt(sum / n) : 0.0;
}

// Power of the left channel at one frequency (a windowed single-bin transform).
double PowerAt(const std::vector<float>& out, double hz, double rate)
{
    const size_t frames = out.size() / 2;
    double re = 0.0, im = 0.0;
    for (size_t f = 0; f < frames; ++f)
    {
        // A Hann window, zero at both ends and one in the middle, keeps strong neighbouring
        // frequencies from leaking into the measured one. It divides by frames - 1, so the block
        // needs at least two frames.
        const double window = 0.5 - 0.5 * std::cos(2.0 * M_PI * f / (frames - 1));
        const double phase = 2.0 * M_PI * hz * f / rate;
        re += out[f * 2] * window * std::cos(phase);
        im += out[f * 2] * window * std::sin(phase);
    }
    // The sum is not scaled by the block length, so results compare only between blocks of equal
    // size. Callers use it as a ratio of two such blocks.
    return re * re + im * im;
}
}

// ----------------------------------------------------------------------------
// Filter components

TEST_F(AudioFilterTest, TheConsistencyCheckClampsWhatSettersStoreAsGiven)
{
    AudioSource& source = Source();
    AudioEchoFilter& echo = Add<AudioEchoFilter>(source, "AudioEchoFilter");
    struct EchoCase { float set; unsigned int checked; };
    // The rows cover the lower limit, the upper limit, a dropped fraction and the sign. 3.0e9 fits
    // an unsigned int, but read as a signed 32-bit number it is -1294967296, so the check raises
    // it to 10 instead of lowering it to 5000.
    const EchoCase kEcho[] = {{3.0f, 10}, {7000.0f, 5000}, {500.7f, 500}, {3.0e9f, 10}};
    for (const EchoCase& c : kEcho)
    {
        echo.SetDelay(c.set);
        // All four inputs fit an unsigned int once truncated, so this cast is well defined here.
        EXPECT_EQ(echo.GetDelay(), static_cast<unsigned int>(c.set)) << "the setter keeps " << c.set;
        echo.CheckConsistency();
        EXPECT_EQ(echo.GetDelay(), c.checked) << c.set << ": compared as a signed number";
    }

    AudioChorusFilter& chorus = Add<AudioChorusFilter>(source, "AudioChorusFilter");
    // One value below its lower limit and one above its upper limit, so a single check shows both
    // directions: 0 rises to 0.1 and 3 drops to 1.
    chorus.SetDelay(0.0f);
    chorus.SetDepth(3.0f);
    chorus.CheckConsistency();
    EXPECT_FLOAT_EQ(chorus.GetDelay(), 0.1f);
    EXPECT_FLOAT_EQ(chorus.GetDepth(), 1.0f);

    AudioReverbFilter& reverb = Add<AudioReverbFilter>(source, "AudioReverbFilter");
    // This first check runs on untouched settings, so the 10 below is the rolloff a new filter has
    // and the check lets it stand.
    reverb.CheckConsistency();
    EXPECT_FLOAT_EQ(reverb.GetRoomRolloff(), 10.0f);
    // Three out-of-the-ordinary values go through one check: the rolloff rises from -5 to 0 and
    // the low reference from 5 to 20, while the reflections delay stays at 7.
    reverb.SetRoomRolloff(-5.0f);
    reverb.SetReflectionsDelay(7.0f);
    reverb.SetLFReference(5.0f);
    reverb.CheckConsistency();
    EXPECT_FLOAT_EQ(reverb.GetRoomRolloff(), 0.0f);
    EXPECT_FLOAT_EQ(reverb.GetReflectionsDelay(), 7.0f) << "not clamped";
    EXPECT_FLOAT_EQ(reverb.GetLFReference(), 20.0f);

    AudioLowPassFilter& lowPass = Add<AudioLowPassFilter>(source, "AudioLowPassFilter");
    // The cutoff breaks its upper limit and the resonance its lower one, so they end at 22000 and
    // 1.
    lowPass.SetCutoffFrequency(30000.0f);
    lowPass.SetLowpassResonanceQ(0.5f);
    lowPass.CheckConsistency();
    EXPECT_FLOAT_EQ(lowPass.GetCutoffFrequency(), 22000.0f);
    EXPECT_FLOAT_EQ(lowPass.GetLowpassResonanceQ(), 1.0f);
    AudioDistortionFilter& distortion = Add<AudioDistortionFilter>(source, "AudioDistortionFilter");
    distortion.SetDistortionLevel(2.0f);
    distortion.CheckConsistency();
    EXPECT_FLOAT_EQ(distortion.GetDistortionLevel(), 1.0f);
}

TEST_F(AudioFilterTest, EachFilterWritesItsSettingsIntoItsKitUnitByNumber)
{
    AudioSource& source = Source();
    AudioEchoFilter& echo = Add<AudioEchoFilter>(source, "AudioEchoFilter");
    // The four values differ from one another, so two settings written to each other's slot would
    // be noticed.
    echo.SetDelay(250.0f);
    echo.SetDecayRatio(0.3f);
    echo.SetWetMix(0.2f);
    echo.SetDryMix(0.9f);
    FMOD::DSP* dsp = echo.GetDSP();
    ASSERT_NE(dsp, nullptr);
    char name[32] = {};
    dsp->getInfo(name, nullptr, nullptr, nullptr, nullptr);
    EXPECT_STREQ(name, "FMOD Echo");
    // The order is that of the unit's parameter numbers, not of the setters: dry (0.9) sits in
    // slot 3 and wet (0.2) in slot 4. Slot 2 has no setter call here.
    const float kEcho[] = {250.0f, 0.3f, 0.0f, 0.9f, 0.2f};
    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(Parameter(dsp, i), kEcho[i]) << "echo parameter " << i << " (2 keeps the kit's default)";

    AudioChorusFilter& chorus = Add<AudioChorusFilter>(source, "AudioChorusFilter");
    chorus.SetRate(2.5f);
    // Only slot 5, the rate, comes from a call in this test. The other seven show that the
    // component also sends its defaults.
    const float kChorus[] = {0.5f, 0.5f, 0.5f, 0.5f, 40.0f, 2.5f, 0.03f, 0.0f};
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(Parameter(chorus.GetDSP(), i), kChorus[i]) << "chorus parameter " << i;

    AudioReverbFilter& reverb = Add<AudioReverbFilter>(source, "AudioReverbFilter");
    reverb.SetReflectionsDelay(0.25f);
    // The 3 set here appears in none of the fourteen expected slots, while the 0.25 set before it
    // arrives in slot 6.
    reverb.SetRoomRolloff(3.0f);
    // Dry, room, room HF, decay, decay HF ratio, reflections, reflections delay,
    // reverb, reverb delay, diffusion, density, HF reference, room LF, LF reference.
    const float kReverb[] = {0.0f, 0.0f, 0.0f, 1.0f, 0.5f, -10000.0f, 0.25f, 0.0f, 0.04f, 100.0f, 100.0f, 5000.0f, 0.0f, 250.0f};
    for (int i = 0; i < 14; ++i)
        EXPECT_FLOAT_EQ(Parameter(reverb.GetDSP(), i), kReverb[i]) << "reverb parameter " << i << "; the room rolloff is never sent";

    struct NameCase { AudioFilter* filter; const char* name; };
    AudioLowPassFilter& lowPass = Add<AudioLowPassFilter>(source, "AudioLowPassFilter");
    AudioHighPassFilter& highPass = Add<AudioHighPassFilter>(source, "AudioHighPassFilter");
    AudioDistortionFilter& distortion = Add<AudioDistortionFilter>(source, "AudioDistortionFilter");
    const NameCase kNames[] = {{&lowPass, "FMOD Lowpass"}, {&highPass, "FMOD Highpass"}, {&distortion, "FMOD Distortion"},
                               {&chorus, "FMOD Chorus"}, {&reverb, "SFX Reverb"}};
    for (const NameCase& c : kNames)
    {
        // The name buffer is shared by all the reads and is overwritten each time, so it must be
        // compared before the next one.
        c.filter->GetDSP()->getInfo(name, nullptr, nullptr, nullptr, nullptr);
        EXPECT_STREQ(name, c.name);
    }
    // Neither filter had a setter called, so these are the starting cutoff and distortion level as
    // the units received them.
    EXPECT_FLOAT_EQ(Parameter(highPass.GetDSP(), 0), 5000.0f);
    EXPECT_FLOAT_EQ(Parameter(distortion.GetDSP(), 0), 0.5f);

    // A disabled component keeps its unit, bypassed.
    lowPass.SetEnabled(false);
    bool bypass = false;
    lowPass.GetDSP()->getBypass(&bypass);
    EXPECT_TRUE(bypass);
    lowPass.SetEnabled(true);
    // The variable still holds true from the first read, so only a real change in the unit can
    // turn it to false.
    lowPass.GetDSP()->getBypass(&bypass);
    EXPECT_FALSE(bypass);
}

TEST_F(AudioFilterTest, WithAudioDisabledFiltersKeepOnlyTheirValues)
{
    AudioSource& source = Source();
    // The flag goes up after the source exists and before the filter is added, so it is the
    // filter's creation that meets disabled audio.
    m_Manager->m_DisableAudio = true;
    AudioLowPassFilter& lowPass = Add<AudioLowPassFilter>(source, "AudioLowPassFilter");
    lowPass.SetCutoffFrequency(800.0f);
    // With no unit to write to, the setter above must store its value without touching the kit.
    EXPECT_EQ(lowPass.GetDSP(), nullptr);
    EXPECT_FLOAT_EQ(lowPass.GetCutoffFrequency(), 800.0f);
    // The manager gets its normal state back before the fixture is torn down.
    m_Manager->m_DisableAudio = false;
}

TEST_F(AudioFilterTest, AFreshLowPassCurveNeverDrivesTheCutoffButTwoKeysDo)
{
    AudioLowPassFilter& lowPass = Add<AudioLowPassFilter>(Source(), "AudioLowPassFilter");
    // Reset leaves a single key at distance 0 that holds the cutoff in inverted form: 1 - 5000 /
    // 22000 is about 0.773, so a higher curve value means a lower cutoff.
    lowPass.Reset();
    ASSERT_EQ(lowPass.GetCustomLowpassLevelCurve().GetKeyCount(), 1);
    EXPECT_FLOAT_EQ(lowPass.GetCustomLowpassLevelCurve().GetKey(0).time, 0.0f);
    EXPECT_FLOAT_EQ(lowPass.GetCustomLowpassLevelCurve().GetKey(0).value, 1.0f - 5000.0f / 22000.0f);

    // Two keys, 0 to 1 over the normalised distance: halfway out means 22000 - 21990 / 2 Hz.
    AudioSource& source = Playing(ToneClip("tone.wav", 44100));
    // The listener is at the origin, so with a maximum distance of 500 the source sits at 250 /
    // 500 = 0.5 on the curve.
    TransformOf(source).SetPosition(Vector3f(250, 0, 0));
    source.SetMaxDistance(500.0f);
    AudioLowPassFilter& driven = Add<AudioLowPassFilter>(source, "AudioLowPassFilter");
    AnimationCurve curve(kMemAudio);
    // Both keys have slope 1, which makes the curve a straight line. Its value at 0.5 is then
    // exactly 0.5; flat tangents would bend the curve between its ends.
    curve.AddKey(AnimationCurve::Keyframe(0.0f, 0.0f, 1.0f, 1.0f));
    curve.AddKey(AnimationCurve::Keyframe(1.0f, 1.0f, 1.0f, 1.0f));
    driven.SetCustomLowpassLevelCurve(curve);
    // Set after the curve and just before the update, so the 300 would still be there if the
    // update did not recompute the cutoff.
    driven.SetCutoffFrequency(300.0f);
    source.DoUpdate();
    EXPECT_NEAR(driven.GetCutoffFrequency(), 22000.0f - 21990.0f * 0.5f, 1.0f) << "the curve overrides the script's value";
    // The computed value, 22000 - 10995 = 11005 Hz, has to reach the unit as well as the
    // component.
    EXPECT_NEAR(Parameter(driven.GetDSP(), 0), 11005.0f, 1.0f);
}

namespace
{
// Low-pass data of version 2: the curve's times still in world units.
struct LowPassAsVersion2
{
    // A reference, so one wrapper serves both ways: it writes out an existing filter and later
    // reads the stored data into another.
    AudioLowPassFilter& filter;
    // The wrapper goes under the filter's own type name, so the stored data looks like that of a
    // real filter.
    static const char* GetTypeString() { return "AudioLowPassFilter"; }
    template<class T> void Transfer(T& t)
    {
        filter.Transfer(t);
        // Called after the filter's own Transfer, so 2 is the version that counts in the end,
        // whatever was set there.
        t.SetVersion(2);
    }
};
}

TEST_F(AudioFilterTest, ALowPassCurveOfVersionTwoDataIsNormalisedByTheSourcesMaximumDistance)
{
    AudioSource& writtenSource = Source();
    AudioLowPassFilter& written = Add<AudioLowPassFilter>(writtenSource, "AudioLowPassFilter");
    AnimationCurve curve(kMemAudio);
    curve.AddKey(AnimationCurve::Keyframe(0.0f, 0.0f, 0.0f, 0.0f));
    // 250 is a distance in world units. Over a maximum distance of 500 it should become 0.5.
    curve.AddKey(AnimationCurve::Keyframe(250.0f, 1.0f, 0.0f, 0.0f));
    written.SetCustomLowpassLevelCurve(curve);
    LowPassAsVersion2 stored{written};
    TypeTree tree;
    // The tree describes the layout of the bytes written next, so both are made from the same
    // wrapper with the same flags. The safe read needs the pair to match.
    GenerateTree(stored, tree, kIgnoreGameObjectComponentLinks);
    const Bytes data = WriteStream<false>(stored, kIgnoreGameObjectComponentLinks);

    struct Case { bool withSource; float lastTime; };
    const Case kCases[] = {{true, 0.5f}, {false, 250.0f}};
    for (const Case& c : kCases)
    {
        // The zone only supplies a game object to hang the other components on; its reverb plays
        // no part in the result.
        AudioReverbZone& holder = *static_cast<AudioReverbZone*>(AddComponent(Make("Holder", Vector3f(0, 0, 0)), "AudioReverbZone"));
        AudioLowPassFilter* read = nullptr;
        if (c.withSource)
        {
            AudioSource& source = *static_cast<AudioSource*>(AddComponent(holder.GetGameObject(), "AudioSource"));
            // The maximum distance must be in place before the filter awakes, because that is when
            // the curve's times are divided by it.
            source.SetMaxDistance(500.0f);
            read = &Add<AudioLowPassFilter>(source, "AudioLowPassFilter");
        }
        else
        {
            // A filter read without a source beside it (as a partly loaded object has it).
            read = static_cast<AudioLowPassFilter*>(Object::Produce(AudioLowPassFilter::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        }
        LowPassAsVersion2 target{*read};
        ASSERT_TRUE(SafeRead(target, tree, data, kIgnoreGameObjectComponentLinks));
        // Reading only marks the curve as being in world units. The conversion waits for
        // AwakeFromLoad, when the source beside the filter can be looked up.
        EXPECT_TRUE(read->IsCurveInWorldUnits());
        read->AwakeFromLoad(kDefaultAwakeFromLoad);
        ASSERT_EQ(read->GetCustomLowpassLevelCurve().GetKeyCount(), 2);
        // With a source, 250 / 500 gives 0.5. Without one there is nothing to divide by, and the
        // time stays at 250.
        EXPECT_FLOAT_EQ(read->GetCustomLowpassLevelCurve().GetKey(1).time, c.lastTime) << c.withSource;
        // This filter was produced on its own and belongs to no game object, so the test has to
        // destroy it itself.
        if (!c.withSource)
            DestroySingleObject(read);
    }
}

// ----------------------------------------------------------------------------
// Chains

TEST_F(AudioFilterTest, BypassingEffectsTakesTheWetGroupOutAndDeactivatesTheFilters)
{
    AudioSource& source = Playing(ToneClip("tone.wav", 44100));
    AudioLowPassFilter& lowPass = Add<AudioLowPassFilter>(source, "AudioLowPassFilter");
    FMOD::ChannelGroup* dry = source.GetDryGroup();
    ASSERT_NE(dry, nullptr);
    // With effects on, the path is voice, dry group, wet group, target. The filters work on the
    // wet group, so moving the dry group is enough to go round them.
    FMOD::ChannelGroup* wet = ParentOf(dry);
    EXPECT_EQ(GroupName(wet), "ASrcWetGroup");
    EXPECT_EQ(GroupName(ParentOf(wet)), "FX_UseVol");

    source.SetBypassEffects(true);
    EXPECT_EQ(GroupName(ParentOf(dry)), "FX_UseVol") << "voice -> dry group -> target";
    EXPECT_EQ(ParentOf(wet), m_Manager->GetChannelGroup_FX_UseVolume()) << "the wet group keeps its parent";
    // Starts as true, so the expectation below fails if the read does not deliver false. The
    // second read relies on the false left here in the same way.
    bool active = true;
    lowPass.GetDSP()->getActive(&active);
    EXPECT_FALSE(active);

    source.SetBypassEffects(false);
    EXPECT_EQ(ParentOf(dry), wet);
    lowPass.GetDSP()->getActive(&active);
    EXPECT_TRUE(active);

    struct RouteCase { bool bypassListener; bool ignoreVolume; const char* target; };
    // The first flag chooses between the FX and NoFX groups, the second between IgnoreVol and
    // UseVol. The last row clears both flags, which shows that the route also returns to where it
    // started.
    const RouteCase kRoutes[] = {{false, true, "FX_IgnoreVol"}, {true, false, "NoFX_UseVol"}, {true, true, "NoFX_IgnoreVol"}, {false, false, "FX_UseVol"}};
    for (const RouteCase& c : kRoutes)
    {
        source.SetBypassListenerEffects(c.bypassListener);
        source.SetIgnoreListenerVolume(c.ignoreVolume);
        // Effects are on again by now, so it is the wet group that moves between targets while the
        // dry group stays under it.
        EXPECT_EQ(GroupName(ParentOf(wet)), c.target) << c.bypassListener << c.ignoreVolume;
    }
}

TEST_F(AudioFilterTest, AFilterAddedToAPlayingSourceShapesItsSoundAtOnce)
{
    AudioSource& source = Playing(ToneClip("tone.wav", 44100, 5000.0, 0.5));
    // This block is thrown away so that the start of the voice stays out of the measured one. The
    // later discarded blocks let a change in the chain settle in the same way.
    Render(2048);
    const double open = ChannelRms(Render(4096));
    // The RMS of a sine is its amplitude over the square root of two: 0.5 * 0.7071 is about 0.354.
    EXPECT_NEAR(open, 0.5 * 0.7071, 0.01);

    AudioLowPassFilter& lowPass = Add<AudioLowPassFilter>(source, "AudioLowPassFilter");
    // By the estimate below, (250 / 5000)^2 = 0.0025 of the level remains, a quarter of the 0.01
    // that the test allows.
    lowPass.SetCutoffFrequency(250.0f);
    Render(2048);
    // Two poles at 250 Hz leave (250 / 5000)^2 of a 5 kHz tone.
    EXPECT_LT(ChannelRms(Render(4096)), open * 0.01);

    source.SetBypassEffects(true);
    Render(2048);
    EXPECT_NEAR(ChannelRms(Render(4096)), open, 0.01) << "with effects bypassed the voice reaches its target directly";
    // Effects come back before the filter is disabled, so the last measurement runs through the
    // wet group and only the filter's own bypass can restore the level.
    source.SetBypassEffects(false);
    lowPass.SetEnabled(false);
    Render(2048);
    EXPECT_NEAR(ChannelRms(Render(4096)), open, 0.01) << "a disabled filter is bypassed";
}

TEST_F(AudioFilterTest, WhiteNoiseThroughAOneKilohertzLowPassLosesTwentyDecibelsAboveFiveKilohertz)
{
    AudioSource& source = Playing(NoiseClip(44100, 0.5));
    Render(4096);
    const std::vector<float> open = Render(8192);
    AudioLowPassFilter& lowPass = Add<AudioLowPassFilter>(source, "AudioLowPassFilter");
    // A two-pole filter at 1000 Hz leaves about (1 / 5)^2 = 0.04 of a 5 kHz tone, or -28 dB. That
    // gives the -20 dB limit some 8 dB of room at the lowest frequency tested, and more at the
    // higher ones.
    lowPass.SetCutoffFrequency(1000.0f);
    Render(4096);
    // This is a later stretch of the noise than `open`, so the two spectra differ from bin to bin
    // even where the filter does nothing.
    const std::vector<float> filtered = Render(8192);
    for (double hz : {5000.0, 7000.0, 10000.0, 15000.0})
    {
        double before = 0.0, after = 0.0;
        // Averaged over nearby frequencies: noise has no steady level at one bin.
        for (int k = -20; k <= 20; ++k)
        {
            // 41 frequencies 5 Hz apart cover 100 Hz to either side. Both sums use the same
            // frequencies and block length, so their ratio is the filter's effect on that band.
            before += PowerAt(open, hz + k * 5.0, 44100.0);
            after += PowerAt(filtered, hz + k * 5.0, 44100.0);
        }
        EXPECT_LT(10.0 * std::log10(after / before), -20.0) << hz << " Hz";
    }
    // The band from 100 to 300 Hz lies well below the cutoff. Without this check, a filter that
    // simply silenced everything would pass the loop above.
    double low = 0.0, lowOpen = 0.0;
    for (int k = -20; k <= 20; ++k)
    {
        low += PowerAt(filtered, 200.0 + k * 5.0, 44100.0);
        lowOpen += PowerAt(open, 200.0 + k * 5.0, 44100.0);
    }
    EXPECT_GT(10.0 * std::log10(low / lowOpen), -1.0) << "the pass band is kept";
}

TEST_F(AudioFilterTest, ListenerFiltersSitOnTheEffectsGroupAndSourcesCleanUpTheirs)
{
    // Added while the listener runs: the listener chains it with nothing else asked.
    AudioListener& listener = Listener();
    AudioEchoFilter& echo = Add<AudioEchoFilter>(listener, "AudioEchoFilter");
    FMOD::DSP* head = nullptr;
    // The head is the last unit the group's sound passes through, so the listener's filter works
    // on the whole mix of that group.
    m_Manager->GetChannelGroup_FX_IgnoreVolume()->getDSPHead(&head);
    EXPECT_EQ(head, echo.GetDSP());

    AudioSource& source = Source(Vector3f(0, 0, 0), &ToneClip("tone.wav", 4410));
    source.SetPlayOnAwake(false);
    AudioDistortionFilter& distortion = Add<AudioDistortionFilter>(source, "AudioDistortionFilter");
    source.Play();
    // The unit must exist while the source is playing, before disabling the source releases the
    // groups it was chained on.
    ASSERT_NE(distortion.GetDSP(), nullptr);
    source.SetEnabled(false);
    EXPECT_EQ(source.GetDryGroup(), nullptr) << "a disabled source releases its groups";
    // The filter component outlives the groups and still answers for its type.
    EXPECT_EQ(distortion.GetDSPType(), FMOD_DSP_TYPE_DISTORTION);
}

TEST_F(AudioFilterTest, AScriptsEchoDelayLosesItsFractionAndNeverWraps)
{
    struct Case { float given; unsigned int stored; };
    // Fractions are cut towards zero, negatives and NaN give 0, and values too large give the
    // highest unsigned number. 4294967040 is 2^32 - 256, the largest float below 2^32, so it is
    // kept exactly. A plain cast would be undefined for several of these inputs. 7000 stays, since
    // the limit of 5000 belongs to the consistency check and not to the setter.
    const Case kCases[] = {
        {250.9f, 250u}, {7000.0f, 7000u}, {0.5f, 0u}, {0.0f, 0u}, {-0.5f, 0u}, {-3.7f, 0u}, {-1e20f, 0u},
        {std::nanf(""), 0u}, {-std::numeric_limits<float>::infinity(), 0u}, {4294967040.0f, 4294967040u},
        {1e20f, 0xFFFFFFFFu}, {std::numeric_limits<float>::infinity(), 0xFFFFFFFFu},
    };
    AudioEchoFilter& echo = Add<AudioEchoFilter>(Listener(), "AudioEchoFilter");
    for (const Case& c : kCases)
    {
        echo.SetDelay(c.given);
        EXPECT_EQ(echo.GetDelay(), c.stored) << c.given;
    }
}

// ----------------------------------------------------------------------------
// Reverb presets and zones

TEST_F(AudioFilterTest, ThePresetTableHoldsItsRows)
{
    struct Row { int index; int environment; int room; int roomHF; float decay; int reflections; int reverb; float diffusion; unsigned int flags; };
    // In these rows the environment is the row number minus one: row 1 has 0, row 26 has 25, and
    // row 0 has -1. Later tests rely on this when they recognise a row by the environment that was
    // sent.
    const Row kRows[] = {
        {0, -1, -10000, -10000, 1.0f, -2602, 200, 0.0f, 0x33F},
        {1, 0, -1000, -100, 1.49f, -2602, 200, 100.0f, 0x3F},
        {9, 8, -1000, 0, 2.91f, -602, -302, 100.0f, 0x1F},
        {22, 21, -1000, -1000, 2.81f, 429, 1023, 80.0f, 0x3F},
        {26, 25, -1000, -151, 7.56f, -626, 774, 100.0f, 0x1F},
    };
    for (const Row& r : kRows)
    {
        const FMOD_REVERB_PROPERTIES& p = ReverbPresets[r.index];
        EXPECT_EQ(p.Environment, r.environment) << r.index;
        EXPECT_EQ(p.Room, r.room) << r.index;
        EXPECT_EQ(p.RoomHF, r.roomHF) << r.index;
        EXPECT_FLOAT_EQ(p.DecayTime, r.decay) << r.index;
        EXPECT_EQ(p.Reflections, r.reflections) << r.index;
        EXPECT_EQ(p.Reverb, r.reverb) << r.index;
        EXPECT_FLOAT_EQ(p.Diffusion, r.diffusion) << r.index;
        EXPECT_EQ(p.Flags, r.flags) << r.index;
    }
    for (int i = 0; i < kReverbPresetCount; ++i)
    {
        // Rows 23 and 25 are the only ones with a modulation depth. The loop runs over the whole
        // table, so a stray value in another row is caught too.
        const bool modulated = i == 23 || i == 25;
        EXPECT_EQ(ReverbPresets[i].ModulationDepth != 0.0f, modulated) << i;
        EXPECT_FLOAT_EQ(ReverbPresets[i].HFReference, 5000.0f) << i;
        EXPECT_EQ(ReverbPresets[i].RoomLF, 0) << i;
    }
    EXPECT_FLOAT_EQ(ReverbPresets[23].ModulationTime, 1.18f);
}

TEST_F(AudioFilterTest, AZoneStartsWithRowOneAndSendsItUnchanged)
{
    AudioReverbZone& zone = *static_cast<AudioReverbZone*>(AddComponent(Make("Zone", Vector3f(1, 2, 3)), "AudioReverbZone"));
    EXPECT_EQ(zone.GetReverbPreset(), 1);
    EXPECT_EQ(zone.GetRoom(), -1000);
    EXPECT_FLOAT_EQ(zone.GetDecayTime(), 1.49f);
    ASSERT_NE(zone.GetFMODReverb(), nullptr);
    FMOD_REVERB_PROPERTIES sent = {};
    zone.GetFMODReverb()->getProperties(&sent);
    // Compares the whole record byte for byte, so a member altered on its way to the kit fails
    // even if no test names it.
    EXPECT_EQ(std::memcmp(&sent, &ReverbPresets[1], sizeof(sent)), 0);
    EXPECT_EQ(sent.Flags, 63u);
    FMOD_VECTOR at = {};
    float inner = 0.0f, outer = 0.0f;
    zone.GetFMODReverb()->get3DAttributes(&at, &inner, &outer);
    // The z coordinate arrives with its sign unchanged.
    EXPECT_EQ(at.z, 3.0f);
    EXPECT_EQ(inner, 10.0f);
    EXPECT_EQ(outer, 15.0f);

    // A preset selected: a script's room is stored, the kit keeps the row.
    zone.SetRoom(-3000);
    EXPECT_EQ(zone.GetRoom(), -3000);
    zone.GetFMODReverb()->getProperties(&sent);
    // Still the room of row 1. While a preset is chosen, the zone's own value and the one in the
    // kit may differ.
    EXPECT_EQ(sent.Room, -1000);

    // The same preset again does nothing; a new one copies its row and zeroes the rolloff factor.
    zone.SetRoomRolloffFactor(4.0f);
    // If this call copied the row again, the room would be back at -1000 and the factor at 0. Both
    // edits survive, so choosing the current preset returns early.
    zone.SetReverbPreset(1);
    EXPECT_EQ(zone.GetRoom(), -3000);
    EXPECT_FLOAT_EQ(zone.GetRoomRolloffFactor(), 4.0f);
    zone.SetReverbPreset(12);
    EXPECT_EQ(zone.GetRoom(), ReverbPresets[12].Room);
    EXPECT_EQ(zone.GetReflections(), ReverbPresets[12].Reflections);
    EXPECT_FLOAT_EQ(zone.GetRoomRolloffFactor(), 0.0f);
    zone.GetFMODReverb()->getProperties(&sent);
    // Row 12 carries environment 11, which shows that the new row reached the kit.
    EXPECT_EQ(sent.Environment, 11);

    // The user preset: clamped and sent at once.
    zone.SetReverbPreset(kReverbPresetUser);
    // Both values lie above their limits: the room falls from 500 to 0 and the reflections delay
    // from 1 to 0.3, in the zone's record as in the kit's.
    zone.SetRoom(500);
    zone.SetReflectionsDelay(1.0f);
    EXPECT_EQ(zone.GetRoom(), 0);
    zone.GetFMODReverb()->getProperties(&sent);
    EXPECT_EQ(sent.Room, 0);
    EXPECT_FLOAT_EQ(sent.ReflectionsDelay, 0.3f);
    EXPECT_EQ(sent.Environment, -1);
    EXPECT_EQ(sent.Flags, 0x33Fu);

    // Tested while the inner radius is still 10, so 5 is raised to 10. Once the inner radius is 0,
    // as after the next step, 5 would no longer lie below it.
    zone.SetMaxDistance(5.0f);
    EXPECT_FLOAT_EQ(zone.GetMaxDistance(), 10.0f) << "the outer radius never goes below the inner one";
    zone.SetMinDistance(-4.0f);
    EXPECT_FLOAT_EQ(zone.GetMinDistance(), 0.0f);
}

TEST_F(AudioFilterTest, PresetNumbersOutsideTheTableMeanTheUserPreset)
{
    AudioReverbZone& zone = *static_cast<AudioReverbZone*>(AddComponent(Make("Zone", Vector3f(0, 0, 0)), "AudioReverbZone"));
    // One number below the table and one past its end.
    for (int preset : {-3, 40})
    {
        // The user preset comes first, because only then is a script's room used. The -2500 then
        // marks the zone's own settings, so getting it back shows that no table row was read.
        zone.SetReverbPreset(kReverbPresetUser);
        zone.SetRoom(-2500);
        zone.SetReverbPreset(preset);
        FMOD_REVERB_PROPERTIES sent = zone.GetReverbProperty(preset);
        EXPECT_EQ(sent.Room, -2500) << preset;
        EXPECT_EQ(sent.Environment, -1) << preset;
    }

    AudioReverbFilter& filter = *static_cast<AudioReverbFilter*>(AddComponent(Source().GetGameObject(), "AudioReverbFilter"));
    // The preset rows have no dry level, so this value must survive the change of preset while the
    // room values are replaced.
    filter.SetDryLevel(-400.0f);
    filter.SetReverbPreset(0);
    EXPECT_FLOAT_EQ(filter.GetRoom(), -10000.0f);
    EXPECT_FLOAT_EQ(filter.GetRoomHF(), -10000.0f);
    EXPECT_FLOAT_EQ(filter.GetDryLevel(), -400.0f);
    // Parameter 1 of the reverb unit is the room, parameter 0 the dry level.
    EXPECT_FLOAT_EQ(Parameter(filter.GetDSP(), 1), -10000.0f);
    filter.SetRoom(-20.0f);
    // A filter differs from a zone here: with a preset chosen, a zone stores a script's room, but
    // a filter goes back to the row's value.
    EXPECT_FLOAT_EQ(filter.GetRoom(), -10000.0f) << "the row wins over a script's value";
}

TEST_F(AudioFilterTest, AZoneAroundTheListenerGivesSourcesATailThatAZoneFarAwayDoesNot)
{
    struct Case { Vector3f zoneAt; bool tail; };
    // The zone keeps its default outer radius of 15. The listener at the origin is inside the
    // first zone and 85 units beyond the edge of the second.
    const Case kCases[] = {{Vector3f(0, 0, 0), true}, {Vector3f(100, 0, 0), false}};
    for (const Case& c : kCases)
    {
        Orlim::GameObject& zoneObject = Make("Zone", c.zoneAt);
        AudioReverbZone& zone = *static_cast<AudioReverbZone*>(AddComponent(zoneObject, "AudioReverbZone"));
        zone.SetReverbPreset(10);
        AudioSource& source = Playing(ToneClip("burst.wav", 2205));
        // The helper starts its clips as loops. Looping goes off before this test renders
        // anything, so the 2205 frames sound only once.
        source.SetLoop(false);
        FrameUpdate();
        // This takes up the burst itself, and the next 2048 frames are a gap. The measured block
        // starts 4253 frames in, where only reverb can still be heard.
        Render(2205);
        Render(2048);
        const double tail = ChannelRms(Render(4096));
        if (c.tail)
            EXPECT_GT(tail, 0.001) << "a long hall keeps sounding after the burst";
        else
            EXPECT_EQ(tail, 0.0);
        // Both objects go before the next case, or the first zone would still surround the
        // listener and give the second case a tail as well.
        DestroyObjectHighLevel(&zoneObject, true);
        DestroyObjectHighLevel(&source.GetGameObject(), true);
    }
}

// ----------------------------------------------------------------------------
// Effect definitions

TEST_F(AudioFilterTest, PluginRecordsKeepTheirOffsets)
{
    struct Field { size_t offset; size_t expected; const char* name; };
    // The host and a separately built plug-in share these records in memory, so the offsets are a
    // binary contract. A moved field would still compile, but one side would read the wrong bytes.
    // The numbers assume 8-byte pointers: the name, for example, takes the 32 bytes from 32 up to
    // `create` at 64.
    const Field kFields[] = {
        {offsetof(OrlimAudioEffectDefinition, numparameters), 20, "parameter count"},
        {offsetof(OrlimAudioEffectDefinition, flags), 24, "flags"},
        {offsetof(OrlimAudioEffectDefinition, name), 32, "name"},
        {offsetof(OrlimAudioEffectDefinition, create), 64, "create"},
        {offsetof(OrlimAudioEffectDefinition, process), 88, "process"},
        {offsetof(OrlimAudioEffectDefinition, paramdefs), 104, "parameter definitions"},
        {offsetof(OrlimAudioEffectDefinition, getfloatbuffer), 128, "get float buffer"},
        {offsetof(OrlimAudioParameterDefinition, description), 32, "parameter description"},
        {offsetof(OrlimAudioParameterDefinition, displayexponent), 56, "display exponent"},
        {offsetof(OrlimAudioEffectState, sidechainbuffer), 24, "side-chain buffer"},
        {offsetof(OrlimAudioEffectState, flags), 40, "state flags"},
        {offsetof(OrlimAudioEffectState, internal), 48, "master clock"},
    };
    for (const Field& f : kFields)
        EXPECT_EQ(f.offset, f.expected) << f.name;
    // This is the size that the host compares with a plug-in's own structure size; the next test
    // shows it skipping a record that differs.
    EXPECT_EQ(sizeof(OrlimAudioEffectDefinition), 136u);
    EXPECT_EQ(sizeof(OrlimAudioParameterDefinition), 64u);
    EXPECT_EQ(sizeof(OrlimAudioEffectState), 64u);
}

namespace
{
void* GainPlugin()
{
    static void* s_Library = nullptr;
    if (s_Library == nullptr)
    {
        const std::string path = FindAndLoadOrlimPluginInFolder(ORLIM_AUDIO_TEST_PLUGIN_DIR, "gaineffect");
        EXPECT_FALSE(path.empty());
        // RTLD_NOLOAD returns a handle to the copy already in the process instead of loading the
        // file. The switches and counters reached through it therefore belong to the library the
        // host is using. A failed attempt leaves the handle null, and the next call tries again.
        s_Library = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    }
    return s_Library;
}

template<class F> F PluginFunction(const char* name)
{
    // dlsym knows nothing of types, so F must be the exact pointer type of the exported function.
    // The library is loaded here if no test has needed it yet.
    return reinterpret_cast<F>(dlsym(GainPlugin(), name));
}

std::vector<std::string> Names(AudioEffectInternalDefinition** definitions, int count)
{
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
        names.push_back(definitions[i]->GetName());
    // Sorted so that the expected lists do not depend on the order in which the host keeps its
    // definitions.
    std::sort(names.begin(), names.end());
    return names;
}
}

TEST_F(AudioFilterTest, APluginsDefinitionsAreFoundByNameOnceEachAndBadRecordsAreSkipped)
{
    ExpectLogged provoked1(LogType_Error, "An audio effect definition of a native plugin is skipped: its name is not terminated within 32");
    ExpectLogged provoked2(LogType_Error, "An audio effect definition of a native plugin is skipped: its structure size is not 136.");
    ASSERT_NE(GainPlugin(), nullptr);
    // The mode changes what the plug-in offers. The host notices when the definitions are next
    // asked for, so each switch in this test is followed by such a call before its effect is
    // checked.
    PluginFunction<void (*)(int)>("GainPluginSetMode")(2);
    TestLogCapture log;
    int count = 0;
    AudioEffectInternalDefinition** definitions = GetAudioEffectDefinitions(count);
    EXPECT_EQ(Names(definitions, count), (std::vector<std::string>{"Test Bare", "Test Failing", "Test Gain", "Test SideChain"}))
        << "a second record of one name is taken as present; records of the wrong size or an unterminated name are skipped";
    EXPECT_TRUE(HasMessage(log, "its structure size is not 136"));
    EXPECT_TRUE(HasMessage(log, "its name is not terminated within 32 bytes"));
    // With a null list and a count of 0 the search uses the host's own definitions. The call with
    // "Test" passes a list instead, and that name is a prefix of all four entries.
    AudioEffectInternalDefinition* gain = GetAudioEffectDefinition("Test Gain", nullptr, 0);
    ASSERT_NE(gain, nullptr);
    EXPECT_EQ(gain->GetDefinition().numparameters, 1u);
    EXPECT_EQ(GetAudioEffectDefinition("Test", definitions, count), nullptr) << "names compare exactly";

    // A plug-in that stops offering a definition loses it, and its units with it.
    PluginFunction<void (*)(int)>("GainPluginSetMode")(0);
    // Refreshes the list for mode 0 before a unit is made from it.
    GetAudioEffectDefinitions(count);
    FMOD::DSP* bare = GetAudioEffectDefinition("Test Bare", nullptr, 0)->CreateDSP(m_Manager->GetFMODSystem(), nullptr, nullptr);
    ASSERT_NE(bare, nullptr);
    FMOD::ChannelGroup* master = m_Manager->GetChannelGroup_FMODMaster();
    ASSERT_EQ(master->addDSP(bare, nullptr), FMOD_OK);
    FMOD::DSP* head = nullptr;
    master->getDSPHead(&head);
    EXPECT_EQ(head, bare);
    PluginFunction<void (*)(int)>("GainPluginSetMode")(1);
    // "Test Bare" is gone from this list, and the host releases the unit made from it during the
    // same call.
    definitions = GetAudioEffectDefinitions(count);
    EXPECT_EQ(Names(definitions, count), (std::vector<std::string>{"Test Failing", "Test Gain", "Test SideChain"}));
    master->getDSPHead(&head);
    // Only the addresses are compared. The unit has been released, so `bare` must not be used for
    // a call any more.
    EXPECT_NE(head, bare) << "the unit was released and left the chain";
    // The library stays loaded for the whole process, so a mode left at 1 would carry over into
    // later tests.
    PluginFunction<void (*)(int)>("GainPluginSetMode")(0);

    m_Manager->m_DisableAudio = true;
    // The count still holds 3 from the last call, so the 0 below has to be written by this one.
    EXPECT_EQ(GetAudioEffectDefinitions(count), nullptr);
    EXPECT_EQ(count, 0);
    m_Manager->m_DisableAudio = false;
}

TEST_F(AudioFilterTest, ThePluginsGainAtOneHalfHalvesTheLevel)
{
    ASSERT_NE(GainPlugin(), nullptr);
    AudioEffectInternalDefinition* gain = GetAudioEffectDefinition("Test Gain", nullptr, 0);
    ASSERT_NE(gain, nullptr);
    Playing(ToneClip("tone.wav", 44100));
    Render(2048);
    const double open = ChannelRms(Render(4096));
    FMOD::DSP* dsp = gain->CreateDSP(m_Manager->GetFMODSystem(), nullptr, nullptr);
    ASSERT_NE(dsp, nullptr);
    // By default a source's route ends in FX_UseVol, yet a unit on this group halves its level.
    // The sound of FX_UseVol therefore passes through here too.
    ASSERT_EQ(m_Manager->GetChannelGroup_FX_IgnoreVolume()->addDSP(dsp, nullptr), FMOD_OK);
    EXPECT_EQ(dsp->setParameter(0, 0.5f), FMOD_OK);
    float value = 0.0f;
    char text[16] = {};
    EXPECT_EQ(dsp->getParameter(0, &value, text, sizeof(text)), FMOD_OK);
    EXPECT_EQ(value, 0.5f);
    EXPECT_STREQ(text, "gain");
    char name[16] = {}, label[16] = {}, description[64] = {};
    float minimum = 0.0f, maximum = 0.0f;
    EXPECT_EQ(dsp->getParameterInfo(0, name, label, description, sizeof(description), &minimum, &maximum), FMOD_OK);
    EXPECT_STREQ(name, "Gain");
    EXPECT_STREQ(description, "Linear gain");
    EXPECT_EQ(maximum, 4.0f);
    Render(2048);
    EXPECT_NEAR(ChannelRms(Render(4096)), open * 0.5, 0.005);
    // The effect has one parameter, so index 1 is the first one out of range.
    EXPECT_EQ(dsp->setParameter(1, 0.5f), FMOD_ERR_INVALID_PARAM);

    // The count runs on across tests, so only its change around this one release means anything.
    const int releases = PluginFunction<int (*)()>("GainPluginReleases")();
    EXPECT_EQ(dsp->release(), FMOD_OK);
    EXPECT_EQ(PluginFunction<int (*)()>("GainPluginReleases")(), releases + 1);
}

TEST_F(AudioFilterTest, ReleasedPluginUnitsGiveTheirStorageBackSoCreationNeverRunsOut)
{
    ASSERT_NE(GainPlugin(), nullptr);
    AudioEffectInternalDefinition* gain = GetAudioEffectDefinition("Test Gain", nullptr, 0);
    ASSERT_NE(gain, nullptr);
    // Well past the plug-in's fixed number of live instances: only releasing keeps this going.
    for (int i = 0; i < 200; ++i)
    {
        FMOD::DSP* dsp = gain->CreateDSP(m_Manager->GetFMODSystem(), nullptr, nullptr);
        ASSERT_NE(dsp, nullptr) << "creation " << i;
        EXPECT_EQ(dsp->setParameter(0, 0.25f), FMOD_OK);
        EXPECT_EQ(dsp->release(), FMOD_OK);
    }
}

TEST_F(AudioFilterTest, ForwardedCallbacksReportFailuresAndASideChainSeesOnlyFreshContent)
{
    ASSERT_NE(GainPlugin(), nullptr);
    FMOD::System* kit = m_Manager->GetFMODSystem();
    // 256 frames of two channels make 512 floats, the size used in the calls below.
    std::vector<float> in(512, 0.25f), out(512, 0.0f);
    // The callbacks are called directly instead of by the mixer. Only `instance` is filled in,
    // since it leads them to the unit and the state stored with it.
    FMOD_DSP_STATE state = {};

    FMOD::DSP* bare = GetAudioEffectDefinition("Test Bare", nullptr, 0)->CreateDSP(kit, nullptr, nullptr);
    state.instance = reinterpret_cast<FMOD_DSP*>(bare);
    EXPECT_EQ(OrlimAudioEffect_InternalReadCallback(&state, in.data(), out.data(), 256, 2, 2), FMOD_OK) << "no callbacks at all is success";
    EXPECT_EQ(OrlimAudioEffect_InternalResetCallback(&state), FMOD_OK);
    EXPECT_EQ(OrlimAudioEffect_InternalSetFloatParameterCallback(&state, 0, 1.0f), FMOD_OK);
    FMOD::DSP* failing = GetAudioEffectDefinition("Test Failing", nullptr, 0)->CreateDSP(kit, nullptr, nullptr);
    state.instance = reinterpret_cast<FMOD_DSP*>(failing);
    // The failure of the plug-in's own callback reaches the kit as an error instead of being
    // dropped.
    EXPECT_EQ(OrlimAudioEffect_InternalReadCallback(&state, in.data(), out.data(), 256, 2, 2), FMOD_ERR_UNSUPPORTED);
    FMOD::DSP* plain = nullptr;
    kit->createDSPByType(FMOD_DSP_TYPE_LOWPASS, &plain);
    state.instance = reinterpret_cast<FMOD_DSP*>(plain);
    EXPECT_EQ(OrlimAudioEffect_InternalReadCallback(&state, in.data(), out.data(), 256, 2, 2), FMOD_ERR_INVALID_HANDLE) << "a unit without a state";

    std::vector<float> sideChain(512, 0.0f);
    FMOD::DSP* probe = GetAudioEffectDefinition("Test SideChain", nullptr, 0)->CreateDSP(kit, nullptr, sideChain.data());
    ASSERT_NE(probe, nullptr);
    state.instance = reinterpret_cast<FMOD_DSP*>(probe);
    auto sideChainAtEntry = PluginFunction<float (*)()>("GainPluginSideChainAtEntry");
    // The test sets the clock by hand to place its blocks in time, and puts this value back at the
    // end.
    const uint64_t savedTick = g_AudioMasterDSPInternal.dspTick;
    struct Block { uint64_t tick; float sent; float seen; float left; const char* what; };
    // A block follows on if its tick is 256 frames after the last one. 100256 does, so its 3 is
    // seen and the buffer is cleared afterwards. 200000 does not follow 100512, so the old 4 is
    // cleared first. The 1 left behind was then written during the call and stays for the block
    // after.
    const Block kBlocks[] = {
        {100000, 5.0f, 0.0f, 1.0f, "the first block clears before processing"},
        {100256, 3.0f, 3.0f, 0.0f, "consecutive blocks see what was sent, cleared after"},
        {100512, 2.0f, 2.0f, 0.0f, "and again"},
        {200000, 4.0f, 0.0f, 1.0f, "after a gap the stale content goes first"},
    };
    for (const Block& b : kBlocks)
    {
        g_AudioMasterDSPInternal.dspTick = b.tick;
        sideChain[0] = b.sent;
        OrlimAudioEffect_InternalReadCallback(&state, in.data(), out.data(), 256, 2, 2);
        EXPECT_EQ(sideChainAtEntry(), b.seen) << b.what;
        EXPECT_EQ(sideChain[0], b.left) << b.what;
    }
    g_AudioMasterDSPInternal.dspTick = savedTick;
    // No channel group owns these units, so they are released here.
    for (FMOD::DSP* dsp : {bare, failing, plain, probe})
        dsp->release();
}

// The kit's own mixer thread, as the player runs it without a sound device.
class AudioMixerThreadTest : public AudioTest
{
protected:
    // This output plays to no device but keeps the kit's mixer thread running in real time, which
    // the test below needs for its second thread.
    void Configure(AudioManager&) override { FMOD_Control_SetAutodetectOutput(FMOD_OUTPUTTYPE_NOSOUND); }
};

// The mixer thread ticks the master clock and its units read the clock's flags and rate
// while the manager's update writes them (the thread checker reported the fields as
// raced in a player run before they were atomic); the clock keeps counting.
TEST_F(AudioMixerThreadTest, TheMasterClockIsReadOnTheMixerThreadWhileTheUpdateWritesIt)
{
    const uint64_t before = g_AudioMasterDSPInternal.dspTick;
    const auto start = std::chrono::steady_clock::now();
    // Runs by elapsed time, since the mixer keeps its own pace. The short sleep spreads many
    // updates over the 300 ms, so reads and writes have many chances to meet.
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(300))
    {
        m_Manager->Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // How many blocks the thread mixes depends on the machine, so the test asks only that the
    // clock moved.
    EXPECT_GT(g_AudioMasterDSPInternal.dspTick - before, 0u);
    EXPECT_EQ(g_AudioMasterDSPInternal.sampleRate, 44100u);
    EXPECT_EQ(g_AudioMasterDSPInternal.flags & 1u, 1u);
}

TEST_F(AudioFilterTest, TheMasterClockIsAnEffectOfTheEnginesOwn)
{
    FMOD::DSP* head = nullptr;
    m_Manager->GetChannelGroup_FMODMaster()->getDSPHead(&head);
    ASSERT_NE(head, nullptr);
    char name[32] = {};
    head->getInfo(name, nullptr, nullptr, nullptr, nullptr);
    EXPECT_STREQ(name, "MasterDSP");
    void* state = nullptr;
    head->getUserData(&state);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(static_cast<OrlimAudioEffectState*>(state)->structsize, 64u);
    // The unit works on the global clock itself and not on a copy, so the tests can read and set
    // its time directly.
    EXPECT_EQ(static_cast<OrlimAudioEffectState*>(state)->effectdata, &g_AudioMasterDSPInternal);
    const uint64_t before = g_AudioMasterDSPInternal.dspTick;
    Render(1024);
    // The clock counts frames. The test does the rendering itself here, so the number is exact,
    // unlike on the mixer thread.
    EXPECT_EQ(g_AudioMasterDSPInternal.dspTick, before + 1024) << "its definition is gone, its unit keeps counting";
}

TEST_F(AudioFilterTest, ADefinitionOfAKitUnitTypeDescribesItsParameters)
{
    // Announced before the missing type is built at the end of the test, so the logged error
    // counts as expected.
    ExpectLogged provoked1(LogType_Error, "Instantiation of FMOD effect type 11 failed");
    AudioEffectInternalDefinition echo(FMOD_DSP_TYPE_ECHO);
    ASSERT_FALSE(echo.m_Failed);
    EXPECT_STREQ(echo.GetName(), "Echo") << "the kit's prefix is dropped";
    const OrlimAudioEffectDefinition& d = echo.GetDefinition();
    EXPECT_EQ(d.structsize, 136u);
    EXPECT_EQ(d.paramstructsize, 64u);
    ASSERT_EQ(d.numparameters, 5u);
    EXPECT_STREQ(d.paramdefs[0].unit, "ms");
    // Default and display exponent are read from the finished record. Delay in ms and cutoff in Hz
    // get the exponent 3, while the decay ratio gets 1.
    EXPECT_EQ(d.paramdefs[0].defaultval, 500.0f);
    EXPECT_EQ(d.paramdefs[0].displayexponent, 3.0f);
    EXPECT_EQ(d.paramdefs[1].displayexponent, 1.0f);
    EXPECT_STREQ(d.paramdefs[0].description, "Echo delay in ms.");

    AudioEffectInternalDefinition lowPass(FMOD_DSP_TYPE_LOWPASS);
    EXPECT_STREQ(lowPass.GetDefinition().paramdefs[0].unit, "Hz") << "the kit's \"hz\" is written Hz";
    EXPECT_EQ(lowPass.GetDefinition().paramdefs[0].displayexponent, 3.0f);
    FMOD::DSP* dsp = lowPass.CreateDSP(m_Manager->GetFMODSystem(), nullptr, nullptr);
    ASSERT_NE(dsp, nullptr);
    // Starts as a pointer that is not null, so the null checked below must have come from the kit.
    void* userData = this;
    dsp->getUserData(&userData);
    EXPECT_EQ(userData, nullptr) << "a plain kit unit, no effect state";
    dsp->release();

    TestLogCapture log;
    AudioEffectInternalDefinition missing(FMOD_DSP_TYPE_PITCHSHIFT);
    // A type the kit cannot create leaves the definition marked as failed, so callers have to
    // check this before using it.
    EXPECT_TRUE(missing.m_Failed);
    EXPECT_TRUE(HasMessage(log, "Instantiation of FMOD effect type 11 failed"));
}

TEST_F(AudioFilterTest, AfterAKitRestartFiltersAndZonesGetNewKitObjectsWithTheirSettings)
{
    AudioSource& source = Playing(ToneClip("tone.wav", 44100));
    AudioEchoFilter& echo = Add<AudioEchoFilter>(source, "AudioEchoFilter");
    echo.SetDelay(123.0f);
    AudioReverbZone& zone = *static_cast<AudioReverbZone*>(AddComponent(Make("Zone", Vector3f(0, 0, 0)), "AudioReverbZone"));
    zone.SetReverbPreset(5);
    ASSERT_NE(echo.GetDSP(), nullptr);
    ASSERT_NE(zone.GetFMODReverb(), nullptr);

    // Kit objects from before this call are gone. The test therefore fetches the reverb and the
    // unit again from their components instead of keeping old pointers.
    m_Manager->ShutdownReinitializeAndReload();
    ASSERT_NE(m_Manager->GetFMODSystem(), nullptr);
    ASSERT_NE(zone.GetFMODReverb(), nullptr) << "every listed zone starts a new reverb";
    FMOD_REVERB_PROPERTIES sent = {};
    zone.GetFMODReverb()->getProperties(&sent);
    // Preset 5 is known by its environment, 4.
    EXPECT_EQ(sent.Environment, 4);
    FMOD::DSP* dsp = echo.GetDSP();
    ASSERT_NE(dsp, nullptr);
    EXPECT_FLOAT_EQ(Parameter(dsp, 0), 123.0f) << "a unit made again starts from the component's settings";
    // The old voice ended with the old system, so the source is started again.
    source.Play();
    FrameUpdate();
    Render(1024);
    // The echo and the zone both change the level, so this asks only for clear sound, not for an
    // exact value.
    EXPECT_GT(ChannelRms(Render(2048)), 0.1);
}
