/*
 * Builds whole mixers on the fixture's FMOD system and checks the resulting graph, gains and
 * sound. A description becomes a constant, which is checked and then turned into a live memory of
 * channel groups, DSP units and side-chain buffers. Tests then request a transition, a weighted
 * mix or an exposed value; the update call is what carries such requests into the live values, the
 * fader and effect records and the kit. Results are read from those records, from the FMOD
 * objects, from the log of kit calls or from rendered blocks. Constant and memory share a counting
 * allocator that must be empty when a test ends.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include "Runtime/Audio/Tests/AudioTestFixture.h"
#include "Runtime/Audio/mixer/AudioMixerRuntime.h"
#include "Runtime/Misc/Plugins.h"
#include "Runtime/kinetra/Tests/KinetraTestUtilities.h"
#include "Tools/AudioMixerWriter/AudioMixerConstantWriter.h"
#include "Runtime/Testing/ExpectedLog.h"

using namespace audio::mixer;

namespace
{
float MixerDB(float gain)
{
    return 20.0f * std::log10(gain);
}

// A null pointer or a failing call gives a placeholder, so a missing object shows up as a readable
// mismatch in the comparison.
std::string NameOf(FMOD::ChannelGroup* group)
{
    char name[64] = {};
    if (group == nullptr || group->getName(name, int(sizeof(name))) != FMOD_OK)
        return "<none>";
    return name;
}

std::string NameOf(FMOD::DSP* dsp)
{
    char name[64] = {};
    if (dsp == nullptr || dsp->getInfo(name, nullptr, nullptr, nullptr, nullptr) != FMOD_OK)
        return "<none>";
    return name;
}

// Null goes in and comes out as null, so a missing group fails the comparison and does not crash
// the test.
FMOD::ChannelGroup* MixerParentOf(FMOD::ChannelGroup* group)
{
    FMOD::ChannelGroup* parent = nullptr;
    return group != nullptr && group->getParentGroup(&parent) == FMOD_OK ? parent : nullptr;
}

// The group's units from its output down to the group's own unit, where its
// voices and child groups come in.
std::vector<std::string> Chain(FMOD::ChannelGroup* group)
{
    std::vector<std::string> names;
    FMOD::DSP* unit = nullptr;
    group->getDSPHead(&unit);
    // Only input 0 is followed, so a parallel dry path does not appear in the list. The guard ends
    // the walk after 16 units should the group's own unit never turn up.
    for (int guard = 0; unit != nullptr && guard < 16 && NameOf(unit) != "ChannelGroup"; ++guard)
    {
        names.push_back(NameOf(unit));
        FMOD::DSP* next = nullptr;
        if (unit->getInput(0, &next, nullptr) != FMOD_OK)
            break;
        unit = next;
    }
    return names;
}

// A group's pitch index is the one after its volume index, so groups take their values in pairs: 0
// and 1, 2 and 3, and so on. A parent of -1 marks the root.
MixerGroupDescription Group(const char* name, int32_t parent, uint32_t volume, const OrlimGUID& guid)
{
    return { name, parent, volume, volume + 1, false, false, false, guid };
}

// The send target is a position in the mixer's effect list, not a group. Fields not set here keep
// their defaults, and tests fill in wet levels and parameters afterwards.
MixerEffectDescription Effect(int32_t type, uint32_t group, uint32_t sendTarget = kNoIndex)
{
    MixerEffectDescription effect;
    effect.type = type;
    effect.group = group;
    effect.sendTarget = sendTarget;
    return effect;
}

// Master (embedded fader) → "SFX" (send into Music's receive) and "Music"; a send
// without a target and a plug-in no library offers.
AudioMixerDescription RoutedMixer()
{
    AudioMixerDescription mixer;
    mixer.groups = { Group("Master", -1, 0, OrlimGUID(1, 0, 0, 0)), Group("SFX", 0, 2, OrlimGUID(2, 0, 0, 0)),
                     Group("Music", 0, 4, OrlimGUID(3, 0, 0, 0)) };
    // The target 3 is the receive's position in the effect list below, so reordering that list
    // means changing this number.
    MixerEffectDescription send = Effect(kEffectTypeSend, 1, 3);
    // The three groups use up values 0 to 5, so the wet level takes 6, and each snapshot has to
    // hold seven values.
    send.wetMixLevelIndex = 6;
    mixer.effects = { Effect(kEffectTypeEmbeddedFader, 0), send, Effect(kEffectTypeSend, 1), Effect(kEffectTypeReceive, 2),
                      Effect(kEffectTypeFirstPlugin, 2) };
    mixer.numSideChainBuffers = 1;
    // A plug-in effect finds its name by its type's distance from the first plug-in type: the
    // first type reads entry 0.
    mixer.pluginEffectNames = { "Nowhere Reverb" };
    mixer.snapshots = { { "Snapshot", std::vector<float>(7, 0.0f), {}, {}, OrlimGUID() },
                        { "Other", std::vector<float>(7, -6.0f), {}, {}, OrlimGUID() } };
    return mixer;
}

// A unit that adds a constant to whatever it is given.
struct Constant
{
    static FMOD_RESULT Read(FMOD_DSP_STATE*, float* in, float* out, unsigned int length, int, int outChannels)
    {
        // The buffers are interleaved, so the loop runs over frames times channels. On silent
        // input the result is a steady 0.25, which makes rendered levels easy to predict.
        for (unsigned int i = 0; i < length * unsigned(outChannels); ++i)
            out[i] = in[i] + 0.25f;
        return FMOD_OK;
    }
};
}

// Holds one constant and the one memory made from it. A test that builds again has to destroy the
// earlier objects first, because the fixture frees only what these two members point to.
class AudioMixerRuntimeTest : public AudioTest
{
protected:
    // The constant is checked before a memory is made from it, so a faulty description fails with
    // its own message. The result is also kept in the member for the cleanup.
    AudioMixerMemory* Build(const AudioMixerDescription& description, int32_t snapshot = 0, bool suspend = false)
    {
        m_Constant = BuildAudioMixerConstant(description, m_Allocator);
        std::string fault;
        EXPECT_TRUE(CheckAudioMixerConstant(*m_Constant, fault)) << fault;
        m_Memory = CreateAudioMixerMemory(*m_Constant, m_Manager->GetFMODSystem(), m_Allocator, snapshot, suspend);
        return m_Memory;
    }

    // The memory goes first, because destroying it still reads the constant. Both have to go
    // before the base class tears down, while the sound system they use is still there. The live
    // count then shows whether anything was left behind.
    void TearDown() override
    {
        if (m_Constant != nullptr)
            DestroyAudioMixerMemory(m_Memory, *m_Constant, m_Manager->GetFMODSystem(), m_Allocator);
        DestroyAudioMixerConstant(m_Constant, m_Allocator);
        EXPECT_EQ(m_Allocator.Live(), 0);
        AudioTest::TearDown();
    }

    // A voice of the constant unit playing into the group; release the unit to end it.
    FMOD::DSP* PlayConstant(FMOD::ChannelGroup* group)
    {
        FMOD_DSP_DESCRIPTION description = {};
        description.read = &Constant::Read;
        FMOD::DSP* unit = nullptr;
        FMOD::System* system = m_Manager->GetFMODSystem();
        FMOD::Channel* channel = nullptr;
        // The voice starts paused so that it is already in its group when it is first heard. A
        // failure gives null, which callers have to check before going on.
        if (system->createDSP(&description, &unit) != FMOD_OK || system->playDSP(FMOD_CHANNEL_FREE, unit, true, &channel) != FMOD_OK)
            return nullptr;
        channel->setChannelGroup(group);
        channel->setPaused(false);
        return unit;
    }

    // Serves both the constant and the memory, so a single count covers them.
    kinetratest::CountingAllocator m_Allocator;
    AudioMixerConstant* m_Constant = nullptr;
    AudioMixerMemory* m_Memory = nullptr;
};

TEST_F(AudioMixerRuntimeTest, OneGroupBuildsOneChannelGroupUnderTheMuteGroupWithAMeteringFader)
{
    AudioMixerDescription mixer;
    mixer.groups = { Group("Master", -1, 0, OrlimGUID(1, 0, 0, 0)) };
    // Value 0 is the group's volume in decibels and value 1 its pitch, once for each snapshot.
    mixer.snapshots = { { "A", { -3.0f, 1.0f }, {}, {}, OrlimGUID() }, { "B", { -9.0f, 2.0f }, {}, {}, OrlimGUID() } };
    AudioMixerMemory* m = Build(mixer, 5);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(NameOf(m->channelGroups[0]), "Master");
    EXPECT_EQ(MixerParentOf(m->channelGroups[0]), m->muteGroup);
    EXPECT_EQ(NameOf(m->muteGroup), "MuteGroup");
    EXPECT_EQ(Chain(m->channelGroups[0]), std::vector<std::string>{ "VUFader" });
    // Starts as true so that a query that wrote nothing would fail the check below.
    bool bypassed = true;
    m->vuFaderDSPs[0]->getBypass(&bypassed);
    EXPECT_FALSE(bypassed);
    EXPECT_EQ(m->sideChainBuffers, nullptr);
    EXPECT_EQ(m->currentSnapshot, 1) << "an index past the end selects the last snapshot";
    EXPECT_EQ(m->numValues, 2u);
    // The start values hold the first snapshot's -3 although the second one is current. They have
    // no effect here, as the transition already stands at 1 and the current snapshot's -9 is
    // applied.
    EXPECT_EQ(m->transitionStartValues[0], -3.0f);
    // The build ends with an update that applies the initial snapshot: −9 dB.
    EXPECT_EQ(m->appliedValues[0], -9.0f);
    // The exact gain is about 0.355. The tolerance of 0.003 leaves room for the fast power, which
    // can be off by somewhat under 1 %.
    EXPECT_NEAR(m->vuData[0].targetGain.load(), std::pow(10.0, -9.0 / 20.0), 0.003);
    EXPECT_EQ(m->transitionProgress, 1.0f);
    EXPECT_EQ(m->vuData[0].flags.load(), int32_t(kChannelGroupApplyGain));
    // The meter's constants at the loopback's 44100 Hz: 99 % of a step after 0.3 s
    // (the coefficient comes from the fast approximation, good to a few per cent).
    EXPECT_EQ(m->vuData[0].vuCoefficient, AudioMeasurement_GetTimeConstant(0.99f, 0.3f * 44100.0f));
    // The exact value is close to 4.605 / 13230 = 3.48e-4, and the tolerance is 6 % of that.
    EXPECT_NEAR(m->vuData[0].vuCoefficient, 1.0 - std::pow(0.01, 1.0 / (0.3 * 44100.0)), 0.06 * 3.48e-4);
    // The hold decay 10^(-0.5 / 44100) comes from the mixer's fast power: 0.9999752,
    // where the exact power would give 0.9999739.
    EXPECT_NEAR(m->vuData[0].holdDecay, 0.9999752, 2e-7);
    // Two seconds at 44100 Hz.
    EXPECT_EQ(m->vuData[0].holdSamples, 88200);

    // The first memory is destroyed by hand and the member then points to the second one, so the
    // cleanup frees each of them once. The constant serves both unchanged.
    DestroyAudioMixerMemory(m, *m_Constant, m_Manager->GetFMODSystem(), m_Allocator);
    m_Memory = CreateAudioMixerMemory(*m_Constant, m_Manager->GetFMODSystem(), m_Allocator, -3, true);
    ASSERT_NE(m_Memory, nullptr);
    // A negative index selects the first snapshot, just as one past the end selects the last.
    EXPECT_EQ(m_Memory->currentSnapshot, 0);
    // Asking for suspension adds the measuring flag to the master's meter; without the request
    // above only the gain flag was set.
    EXPECT_EQ(m_Memory->vuData[0].flags.load(), int32_t(kChannelGroupApplyGain | kChannelGroupMeasureSuspend));
}

TEST_F(AudioMixerRuntimeTest, GroupsEffectsAndSideChainsStandAsTheConstantDescribes)
{
    // Announces the error that the missing plug-in causes, while the capture below collects the
    // messages so that they can be counted.
    ExpectLogged provoked1(LogType_Error, "Audio effect Nowhere Reverb could not be found. Check that the project contains the correct native");
    TestLogCapture log;
    AudioMixerMemory* m = Build(RoutedMixer());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(MixerParentOf(m->channelGroups[1]), m->channelGroups[0]);
    EXPECT_EQ(MixerParentOf(m->channelGroups[2]), m->channelGroups[0]);
    // The master's own fader replaces the metering one.
    EXPECT_EQ(m->vuFaderDSPs[0], nullptr);
    // The gain flag goes to the record of the fader that really runs. Code that changes the
    // master's gain therefore has to know which of the two records is in use.
    EXPECT_EQ(m->faderData[0].flags.load(), int32_t(kChannelGroupApplyGain));
    EXPECT_EQ(m->vuData[0].flags.load(), 0);
    EXPECT_EQ(Chain(m->channelGroups[0]), std::vector<std::string>{ "EmbeddedFader" });
    // The list runs from the output inwards, so the sound passes the send before the group's
    // fader, and the send's level does not depend on that fader.
    EXPECT_EQ(Chain(m->channelGroups[1]), (std::vector<std::string>{ "VUFader", "Send" }));
    EXPECT_EQ(Chain(m->channelGroups[2]), (std::vector<std::string>{ "VUFader", "Receive" }));
    // The targetless send got no unit; the missing plug-in none either.
    EXPECT_EQ(m->effectMemory[2].dsp, nullptr);
    // An effect without a unit keeps a wet level of 0, while the working send below gets 1 from
    // its snapshot value of 0 dB.
    EXPECT_EQ(m->effectMemory[2].wetLevel.load(), 0.0f);
    EXPECT_EQ(m->effectMemory[4].dsp, nullptr);
    EXPECT_EQ(m->effectMemory[1].wetLevel.load(), 1.0f);
    ASSERT_NE(m->sideChainBuffers, nullptr);
    // The receive and the send that targets it hold the same buffer, the only one this mixer has.
    EXPECT_EQ(m->effectMemory[3].sideChainBuffer, m->sideChainBuffers);
    EXPECT_EQ(m->effectMemory[1].sideChainBuffer, m->sideChainBuffers);
    int missing = 0;
    // The full message has to appear exactly once, and no message may speak of an instantiation:
    // the plug-in is reported as not found and not as having failed to start.
    for (const std::string& message : log.Messages())
    {
        missing += message == "Audio effect Nowhere Reverb could not be found. Check that the project contains the correct native "
                              "audio plugin libraries and that the importer settings are set up correctly.";
        EXPECT_EQ(message.find("Instantiation"), std::string::npos) << message;
    }
    EXPECT_EQ(missing, 1);
}

TEST_F(AudioMixerRuntimeTest, ASendReachesItsReceiverInTheSameBlock)
{
    // The routed mixer's plug-in effect is one no library provides.
    ExpectLogged missingEffect(LogType_Error, "Audio effect Nowhere Reverb could not be found.");
    AudioMixerMemory* m = Build(RoutedMixer());
    ASSERT_NE(m, nullptr);
    // What the frame update and the asset's routing would do: faders at 0 dB, the
    // master into the effects group, the send at half level.
    for (uint32_t g = 0; g < 3; ++g)
    {
        // Both records are set because the master reads its embedded fader's and the other groups
        // read their meters'. No mixer update follows in this test, so nothing overwrites the
        // values.
        m->vuData[g].targetGain = 1.0f;
        m->faderData[g].targetGain = 1.0f;
    }
    m->effectMemory[1].wetLevel = 0.5f;
    ASSERT_EQ(m_Manager->GetChannelGroup_FX_UseVolume()->addGroup(m->channelGroups[0]), FMOD_OK);

    FMOD::System* system = m_Manager->GetFMODSystem();
    FMOD::DSP* unit = PlayConstant(m->channelGroups[1]);
    ASSERT_NE(unit, nullptr);
    system->update();
    // This block is dropped, since the faders move to their targets across it. The next one is
    // steady.
    Render(1024);
    const std::vector<float> out = Render(1024);
    // 0.25 through "SFX", and half of it again through Music's receive.
    EXPECT_NEAR(out[10], 0.375f, 1e-5f);
    EXPECT_NEAR(out[11], 0.375f, 1e-5f);
    // A sample near the end of the block has to match those near its start, which shows that no
    // ramp is still running.
    EXPECT_NEAR(out[2046], 0.375f, 1e-5f);

    // At a wet level of 0 nothing reaches the receive, and only the direct 0.25 remains.
    m->effectMemory[1].wetLevel = 0.0f;
    Render(1024);
    EXPECT_NEAR(Render(1024)[100], 0.25f, 1e-5f);
    unit->release();
    system->update();
}

namespace
{
// One group whose volume is value 0; an effect per kind on it with its wet level.
AudioMixerDescription LevelMixer()
{
    AudioMixerDescription mixer;
    // Volumes are values 0, 2, 4 and 6 with the pitches in between; the effects use 8 to 10, so
    // each snapshot holds eleven values. "Steps" hangs under "SFX", which gives the tree a second
    // level for the path and playing tests.
    mixer.groups = { Group("Master", -1, 0, OrlimGUID(1, 0, 0, 0)), Group("SFX", 0, 2, OrlimGUID(2, 0, 0, 0)),
                     Group("Steps", 1, 4, OrlimGUID(3, 0, 0, 0)), Group("Music", 0, 6, OrlimGUID(4, 0, 0, 0)) };
    MixerEffectDescription lowPass = Effect(FMOD_DSP_TYPE_LOWPASS, 1);
    lowPass.wetMixLevelIndex = 8;
    lowPass.parameterIndices = { 9 };
    MixerEffectDescription send = Effect(kEffectTypeSend, 1, 2);
    // Send and receive share value 10, so they go silent together. The bypass test relies on this.
    send.wetMixLevelIndex = 10;
    MixerEffectDescription receive = Effect(kEffectTypeReceive, 3);
    receive.wetMixLevelIndex = 10;
    mixer.effects = { lowPass, send, receive };
    mixer.numSideChainBuffers = 1;
    // A volume or wet level of -80 dB counts as a gain of exactly 0, so the quiet snapshot
    // silences groups and effects alike.
    std::vector<float> loud(11, 0.0f), quiet(11, -80.0f);
    loud[9] = 5000.0f;
    quiet[9] = 1000.0f;
    loud[1] = quiet[1] = 1.0f;
    // The quiet snapshot overrides two curves: value 2 uses curve 5 and value 4 uses curve 2. The
    // rest move linearly.
    mixer.snapshots = { { "Loud", loud, {}, {}, OrlimGUID() }, { "Quiet", quiet, { 2, 4 }, { 5, 2 }, OrlimGUID() } };
    // Exposed parameters are addressed by their place in this list: 0 is the cutoff, kept as value
    // 9, and 1 is the master's volume, kept as value 0.
    mixer.exposedParameters = { { "Cutoff", 9 }, { "MasterVolume", 0 } };
    return mixer;
}

int Count(const std::vector<std::string>& calls, const std::string& name)
{
    int count = 0;
    for (const std::string& call : calls)
        count += call == name;
    return count;
}
}

TEST(AudioMixerCurveTest, CurvesAndTheFastPowerFollowTheirFormulas)
{
    // At t = 0.25, curve 1 is t * t * (3 - 2t) = 0.15625, giving 11.5625. Curve 2 is t squared and
    // gives 10.625, curve 3 is the square root and gives 15. Curve 4 jumps at once, curve 5 waits
    // for the end, and an unknown curve gives 0.
    struct Row { uint32_t curve; float expected; };
    // From 10 to 20 at a quarter of the way.
    const Row rows[] = { { 0, 12.5f }, { 1, 10.0f + 10.0f * (3 * 0.0625f - 2 * 0.015625f) }, { 2, 10.625f }, { 3, 15.0f },
                         { 4, 20.0f }, { 5, 10.0f }, { 6, 0.0f } };
    for (const Row& row : rows)
        EXPECT_FLOAT_EQ(ApplyTransitionCurve(row.curve, 10.0f, 20.0f, 0.25f), row.expected) << row.curve;
    // The waiting curve still gives its start just before the end and changes only at exactly 1.
    EXPECT_EQ(ApplyTransitionCurve(5, 10.0f, 20.0f, 0.999f), 10.0f);
    EXPECT_EQ(ApplyTransitionCurve(5, 10.0f, 20.0f, 1.0f), 20.0f);
    // The early jump needs some progress as well: at 0 the start value still stands.
    EXPECT_EQ(ApplyTransitionCurve(4, 10.0f, 20.0f, 0.0f), 10.0f);
    // Curve 6 gave 0 above, so equal ends have to be caught before the curve is chosen.
    EXPECT_EQ(ApplyTransitionCurve(6, 7.0f, 7.0f, 0.5f), 7.0f) << "equal ends give the end in every curve";
    // The quadratic in the fraction is good to about 0.7 %.
    for (float x = -6.0f; x <= 2.0f; x += 0.37f)
        EXPECT_NEAR(FastPow10(x) / std::pow(10.0f, x), 1.0f, 0.008f) << x;
    // The formula alone would give 0.0001 at -80 dB. The cut to an exact 0 matters because the
    // update compares with it to bypass silent effects.
    EXPECT_EQ(DecibelsToGain(-80.0f), 0.0f);
    EXPECT_GT(DecibelsToGain(-79.9f), 0.0f);
    EXPECT_NEAR(DecibelsToGain(-40.0f), 0.01f, 0.0002f);
}

TEST_F(AudioMixerRuntimeTest, ATransitionMovesTheGroupGainsAndTheOverriddenCurvesAlong)
{
    AudioMixerMemory* m = Build(LevelMixer());
    ASSERT_NE(m, nullptr);
    FMOD::System* system = m_Manager->GetFMODSystem();
    EXPECT_FLOAT_EQ(m->vuData[0].targetGain.load(), 1.0f);
    // The call only records the request and returns the duration in force; the values move with
    // the updates that follow.
    EXPECT_EQ(TransitionToSnapshot(*m, 1, 1.0f), 1.0f);
    UpdateAudioMixerMemory(*m_Constant, *m, 0.5f, system, 0.0f);
    // Linear in dB: −40 dB half way, a gain of 0.01.
    EXPECT_FLOAT_EQ(m->liveValues[0], -40.0f);
    EXPECT_NEAR(m->vuData[0].targetGain.load(), 0.01f, 0.0002f);
    EXPECT_EQ(m->liveValues[2], 0.0f) << "curve 5 holds its start";
    // The progress is 0.5, and squared it is 0.25: a quarter of the way from 0 to -80 is -20.
    EXPECT_FLOAT_EQ(m->liveValues[4], -20.0f) << "squared";
    UpdateAudioMixerMemory(*m_Constant, *m, 0.5f, system, 0.0f);
    // The second half second brings the progress to 1, where the waiting curve takes its end value
    // in one step.
    EXPECT_EQ(m->liveValues[2], -80.0f) << "then jumps";
    EXPECT_EQ(m->vuData[0].targetGain.load(), 0.0f);
    EXPECT_EQ(m->vuData[1].targetGain.load(), 0.0f);

    // Back within one update when the duration is 0; a transition to the current
    // snapshot only changes the duration.
    TransitionToSnapshot(*m, 0, 0.0f);
    UpdateAudioMixerMemory(*m_Constant, *m, 0.01f, system, 0.0f);
    EXPECT_EQ(m->liveValues[0], 0.0f);
    // The call returns the new duration, and the progress stays at 1, so nothing starts moving
    // again.
    EXPECT_EQ(TransitionToSnapshot(*m, 0, 3.0f), 3.0f);
    EXPECT_EQ(m->transitionProgress, 1.0f);
}

TEST_F(AudioMixerRuntimeTest, WeightedMixesBlendSnapshotsAndOverridesWinUntilCleared)
{
    AudioMixerMemory* m = Build(LevelMixer());
    ASSERT_NE(m, nullptr);
    FMOD::System* system = m_Manager->GetFMODSystem();
    const int32_t snapshots[2] = { 0, 1 };
    const float weights[2] = { 1.0f, 3.0f };
    // Weights are divided by their sum, so 1 and 3 count as a quarter and three quarters.
    SetWeightedMix(*m_Constant, *m, snapshots, weights, 2, 0.0f);
    UpdateAudioMixerMemory(*m_Constant, *m, 0.1f, system, 0.0f);
    EXPECT_FLOAT_EQ(m->liveValues[0], -60.0f);
    // The cutoff becomes (5000 + 3 * 1000) / 4 = 2000, and the volume above 0.75 * -80 = -60.
    EXPECT_FLOAT_EQ(m->liveValues[9], 2000.0f);
    // Neither weight is positive, so there is nothing to normalise by. Every value checked below
    // is then 0, even the pitch, which is 1 in both snapshots.
    const float none[2] = { 0.0f, -1.0f };
    SetWeightedMix(*m_Constant, *m, snapshots, none, 2, 0.0f);
    UpdateAudioMixerMemory(*m_Constant, *m, 0.1f, system, 0.0f);
    EXPECT_EQ(m->liveValues[9], 0.0f);
    EXPECT_EQ(m->liveValues[1], 0.0f);

    TransitionToSnapshot(*m, 0, 0.0f);
    UpdateAudioMixerMemory(*m_Constant, *m, 0.1f, system, 0.0f);
    const int32_t cutoff = GetExposedPropertyIndex(*m_Constant, "Cutoff");
    ASSERT_EQ(cutoff, 0);
    // The override takes the index from the exposed list, not the value index 9, and reaches the
    // unit only with the next update.
    SetExposedProperty(*m, cutoff, 300.0f);
    FMOD_Control_RecordCalls(true);
    // Empties the log, so that only the calls of the next update are counted. Taking the log later
    // empties it again for the second count.
    FMOD_Control_TakeCallLog();
    UpdateAudioMixerMemory(*m_Constant, *m, 0.1f, system, 0.0f);
    EXPECT_EQ(GetExposedPropertyValue(*m, cutoff), 300.0f);
    float value = 0.0f;
    m->effectMemory[0].dsp->getParameter(0, &value, nullptr, 0);
    EXPECT_EQ(value, 300.0f);
    EXPECT_EQ(Count(FMOD_Control_TakeCallLog(), "DSP::setParameter"), 1);
    // An unchanged value costs no kit call.
    SetExposedProperty(*m, cutoff, 300.0f);
    UpdateAudioMixerMemory(*m_Constant, *m, 0.1f, system, 0.0f);
    EXPECT_EQ(Count(FMOD_Control_TakeCallLog(), "DSP::setParameter"), 0);
    float overrides[2];
    // Two parameters are exposed, so room for one is refused.
    EXPECT_FALSE(CopyExposedParameterValues(*m_Constant, *m, overrides, 1));
    ASSERT_TRUE(CopyExposedParameterValues(*m_Constant, *m, overrides, 2));
    EXPECT_EQ(overrides[0], 300.0f);
    // Infinity marks a parameter without an override. The master's volume was never set, so it
    // still follows the snapshot.
    EXPECT_TRUE(std::isinf(overrides[1]));
    // Clearing hands the value back to the current snapshot, whose cutoff is 5000.
    ClearExposedProperty(*m, cutoff);
    UpdateAudioMixerMemory(*m_Constant, *m, 0.1f, system, 0.0f);
    EXPECT_EQ(GetExposedPropertyValue(*m, cutoff), 5000.0f);
}

TEST_F(AudioMixerRuntimeTest, SilentKitEffectsAndSendsAreBypassedButReceivesNever)
{
    AudioMixerMemory* m = Build(LevelMixer());
    ASSERT_NE(m, nullptr);
    bool bypass = true;
    // In the loud snapshot each wet level is 0 dB, a gain of 1, so none of the three units is
    // bypassed.
    for (int e = 0; e < 3; ++e)
    {
        m->effectMemory[e].dsp->getBypass(&bypass);
        EXPECT_FALSE(bypass) << e;
    }
    TransitionToSnapshot(*m, 1, 0.0f);
    UpdateAudioMixerMemory(*m_Constant, *m, 0.1f, m_Manager->GetFMODSystem(), 0.0f);
    // Send and receive read the same value, so the difference comes from the kind of effect and
    // not from its level.
    const bool expected[3] = { true, true, false };
    for (int e = 0; e < 3; ++e)
    {
        EXPECT_EQ(m->effectMemory[e].wetLevel.load(), 0.0f) << e;
        m->effectMemory[e].dsp->getBypass(&bypass);
        EXPECT_EQ(bypass, expected[e]) << e;
    }
}

TEST_F(AudioMixerRuntimeTest, AQuietMixerSuspendsAndAPlayingChannelResumesIt)
{
    AudioMixerMemory* m = Build(LevelMixer(), 0, true);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(IsSuspended(*m)) << "nothing plays right after the build";
    // A countdown of -1 goes with the suspended state, and the fader's measuring leaves a negative
    // count untouched.
    EXPECT_EQ(m->vuData[0].suspendCountdown.load(), -1);

    FMOD::System* system = m_Manager->GetFMODSystem();
    // The voice plays in "Steps", two levels below the master, so it is found only if the search
    // goes down through the child groups.
    FMOD::DSP* unit = PlayConstant(m->channelGroups[2]);
    ASSERT_NE(unit, nullptr);
    EXPECT_TRUE(IsAnyChannelPlaying(m->channelGroups[0]));
    EXPECT_FALSE(IsAnyChannelPlaying(m->channelGroups[3]));
    // The update itself notices the playing channel and lifts the suspension; the test does not
    // ask for it.
    UpdateAudioMixerMemory(*m_Constant, *m, 0.1f, system, 10000.0f);
    EXPECT_FALSE(IsSuspended(*m));
    // Resuming an active master re-arms one second of the mixing rate.
    UpdateAudioMixerMemory(*m_Constant, *m, 0.1f, system, 10000.0f);
    // One second at 44100 Hz, counted in frames. The fader takes off the frames of each block it
    // processes.
    EXPECT_EQ(m->vuData[0].suspendCountdown.load(), 44100);
    unit->release();
    system->update();
}

TEST_F(AudioMixerRuntimeTest, PathsMutedGroupsAndOutputsAreFoundByGUID)
{
    AudioMixerMemory* m = Build(LevelMixer());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(GetGroupPathFromGUID(*m_Constant, OrlimGUID(1, 0, 0, 0)), "/Master");
    EXPECT_EQ(GetGroupPathFromGUID(*m_Constant, OrlimGUID(3, 0, 0, 0)), "/Master/SFX/Steps");
    EXPECT_EQ(GetGroupPathFromGUID(*m_Constant, OrlimGUID(9, 0, 0, 0)), "");
    EXPECT_EQ(GetGroupNameFromGUID(*m_Constant, OrlimGUID(4, 0, 0, 0)), "Music");
    std::vector<OrlimGUID> found;
    // The text is looked for in the whole path, so "Steps" is found as well, through its parent's
    // name.
    GetGroupGUIDsContainingSubString(*m_Constant, "SFX", found);
    EXPECT_EQ(found, (std::vector<OrlimGUID>{ OrlimGUID(2, 0, 0, 0), OrlimGUID(3, 0, 0, 0) }));
    GetGroupGUIDsContainingSubString(*m_Constant, "", found);
    EXPECT_EQ(found, (std::vector<OrlimGUID>{ OrlimGUID(1, 0, 0, 0), OrlimGUID(2, 0, 0, 0), OrlimGUID(3, 0, 0, 0), OrlimGUID(4, 0, 0, 0) }));
    // The search is case-sensitive. The list is replaced by each call and not extended, which is
    // why it is empty now.
    GetGroupGUIDsContainingSubString(*m_Constant, "sfx", found);
    EXPECT_TRUE(found.empty());

    EXPECT_EQ(FindChannelGroup(*m_Constant, *m, OrlimGUID(2, 0, 0, 0)), m->channelGroups[1]);
    // A muted group answers with the mute group, so whoever plays into the result ends up there.
    // An unknown GUID gives null, which keeps the two cases apart.
    SetResultingMuteState(*m_Constant, *m, 1, true);
    EXPECT_EQ(FindChannelGroup(*m_Constant, *m, OrlimGUID(2, 0, 0, 0)), m->muteGroup);
    EXPECT_EQ(FindChannelGroup(*m_Constant, *m, OrlimGUID(7, 0, 0, 0)), nullptr);
    // The build leaves the master under the mute group; this call is what connects the mixer to a
    // real output.
    AssignOutputGroup(*m_Constant, *m, m_Manager->GetChannelGroup_FX_UseVolume());
    EXPECT_EQ(MixerParentOf(m->channelGroups[0]), m_Manager->GetChannelGroup_FX_UseVolume());
}

TEST_F(AudioMixerRuntimeTest, LevelsAreReadInDecibelsFromTheGroupsMeter)
{
    AudioMixerMemory* m = Build(LevelMixer());
    ASSERT_NE(m, nullptr);
    // The build set no metering flag, so it is added here, and the gain flag has to stay. The
    // levels are written by hand because no sound is rendered.
    m->vuData[1].flags.fetch_or(kChannelGroupMetering);
    // Mean squares become decibels through their root: 0.01 gives 0.1, which is -20 dB, and 0.25
    // gives 0.5, about -6 dB.
    m->vuData[1].channels[0].meanSquare = 0.01f;
    m->vuData[1].channels[0].heldMeanSquare = 0.25f;
    m->vuData[1].maxMeanSquare = 0.01f;
    m->vuData[1].maxHeldMeanSquare = 0.25f;
    VUInfo info;
    // The return value is the number of channels reported, and 0 tells the caller that the group
    // is unknown.
    EXPECT_EQ(GetGroupVUInfo(*m_Constant, *m, OrlimGUID(2, 0, 0, 0), false, info), m_Manager->GetSpeakerCount());
    EXPECT_NEAR(info.level[0], -20.0f, 1e-4f);
    EXPECT_NEAR(info.peak[8], MixerDB(0.5f), 1e-4f);
    // The second channel has a mean square of 0 and reads as the floor of -80, not as minus
    // infinity.
    EXPECT_EQ(info.level[1], -80.0f);
    EXPECT_EQ(GetGroupVUInfo(*m_Constant, *m, OrlimGUID(8, 0, 0, 0), false, info), 0);
    SetSuspended(*m, true);
    EXPECT_TRUE(IsSuspended(*m));
    GetGroupVUInfo(*m_Constant, *m, OrlimGUID(2, 0, 0, 0), false, info);
    EXPECT_EQ(info.level[0], -80.0f) << "a suspended mixer reads silence";
}

TEST_F(AudioMixerRuntimeTest, AMasterWithItsOwnFaderMeasuresThereSoItCanSuspendAgainAfterResuming)
{
    ExpectLogged missingEffect(LogType_Error, "Audio effect Nowhere Reverb could not be found.");
    AudioMixerMemory* m = Build(RoutedMixer(), 0, true);
    ASSERT_NE(m, nullptr);
    // The master has an embedded fader and no metering one, so the detector must use the record of
    // the unit through which the sound really passes.
    EXPECT_EQ(&GetSuspendDetector(*m), &m->faderData[0]);
    EXPECT_EQ(m->faderData[0].flags.load(), int32_t(kChannelGroupApplyGain | kChannelGroupMeasureSuspend));
    EXPECT_TRUE(IsSuspended(*m));
    ASSERT_EQ(m_Manager->GetChannelGroup_FX_UseVolume()->addGroup(m->channelGroups[0]), FMOD_OK);
    SetSuspended(*m, false);
    // The first call ends the suspension. This second one finds the master already active, and
    // that is the case in which the countdown is armed.
    SetSuspended(*m, false);
    EXPECT_EQ(m->faderData[0].suspendCountdown.load(), 44100);
    // A second of silence through the master's fader runs the countdown out.
    for (int block = 0; block < 44; ++block)
        Render(1024);
    // 44 blocks of 1024 frames are 45056, just over the 44100 needed; 43 would give only 44032.
    // The count stops at 0 and does not go negative.
    EXPECT_EQ(m->faderData[0].suspendCountdown.load(), 0);
    // The countdown has run out and no voice plays, so this update suspends the mixer again.
    UpdateAudioMixerMemory(*m_Constant, *m, 0.1f, m_Manager->GetFMODSystem(), 10000.0f);
    EXPECT_TRUE(IsSuspended(*m));
}

TEST_F(AudioMixerRuntimeTest, PluginEffectsComeFromTheirLibraryTakeSideChainsAndHearTheirGroupsMute)
{
    // The library has to be loaded before the mixer is built, because the build looks up the
    // plug-in effects by name.
    const std::string plugin = FindAndLoadOrlimPluginInFolder(ORLIM_AUDIO_TEST_PLUGIN_DIR, "gaineffect");
    ASSERT_FALSE(plugin.empty());
    AudioMixerDescription mixer;
    mixer.groups = { Group("Master", -1, 0, OrlimGUID(1, 0, 0, 0)), Group("SFX", 0, 2, OrlimGUID(2, 0, 0, 0)) };
    mixer.pluginEffectNames = { "Test Gain", "Test SideChain" };
    MixerEffectDescription gain = Effect(kEffectTypeFirstPlugin, 1);
    // One type further on selects the second name, the effect whose definition makes it a
    // side-chain target.
    MixerEffectDescription target = Effect(kEffectTypeFirstPlugin + 1, 1);
    // The send sits on the master and targets effect 1 on "SFX", so a side chain can cross groups
    // and end in a plug-in as well as in a receive.
    MixerEffectDescription send = Effect(kEffectTypeSend, 0, 1);
    mixer.effects = { gain, target, send };
    mixer.numSideChainBuffers = 1;
    mixer.snapshots = { { "Snapshot", std::vector<float>(4, 0.0f), {}, {}, OrlimGUID() } };
    AudioMixerMemory* m = Build(mixer);
    ASSERT_NE(m, nullptr);
    ASSERT_NE(m->effectMemory[0].dsp, nullptr);
    ASSERT_NE(m->effectMemory[1].dsp, nullptr);
    EXPECT_NE(FindAudioEffectDefinition(*m_Constant, kEffectTypeFirstPlugin), nullptr);
    EXPECT_EQ(m->effectMemory[0].sideChainBuffer, nullptr);
    EXPECT_EQ(m->effectMemory[1].sideChainBuffer, m->sideChainBuffers) << "a side-chain target's definition asks for a buffer";
    EXPECT_EQ(m->effectMemory[2].sideChainBuffer, m->sideChainBuffers);

    void* userData = nullptr;
    ASSERT_EQ(m->effectMemory[0].dsp->getUserData(&userData), FMOD_OK);
    // The unit's user data is the effect's live state. The pointer stays the same across the two
    // mute calls, so its flags can be read again after each.
    const OrlimAudioEffectState* state = static_cast<const OrlimAudioEffectState*>(userData);
    SetResultingMuteState(*m_Constant, *m, 1, true);
    // This bit follows the mute state of the effect's group: it is set while "SFX" is muted and
    // cleared afterwards.
    EXPECT_EQ(state->flags & 4u, 4u);
    SetResultingMuteState(*m_Constant, *m, 1, false);
    EXPECT_EQ(state->flags & 4u, 0u);
}

namespace
{
// "SFX" under the master with two of the test plug-in's gain effects in a row, each
// with its wet level (values 4 and 6) and its gain (values 5 and 7); a ducker and a
// low-pass on the master; SFX's pitch is value 3.
AudioMixerDescription WetDryMixer()
{
    AudioMixerDescription mixer;
    mixer.groups = { Group("Master", -1, 0, OrlimGUID(1, 0, 0, 0)), Group("SFX", 0, 2, OrlimGUID(2, 0, 0, 0)) };
    mixer.pluginEffectNames = { "Test Gain" };
    MixerEffectDescription first = Effect(kEffectTypeFirstPlugin, 1);
    first.wetMixLevelIndex = 4;
    first.parameterIndices = { 5 };
    first.guid = OrlimGUID(10, 0, 0, 0);
    // Copied for its type and group; everything that has to differ is set again below, the GUID
    // included, since effects are found by it.
    MixerEffectDescription second = first;
    second.wetMixLevelIndex = 6;
    second.parameterIndices = { 7 };
    // Names the effect in front by its position in the list. The dry path around this effect
    // starts there and so depends on that effect's wet level.
    second.previous = 0;
    second.guid = OrlimGUID(11, 0, 0, 0);
    MixerEffectDescription ducker = Effect(kEffectTypeDuckVolume, 0);
    ducker.guid = OrlimGUID(12, 0, 0, 0);
    MixerEffectDescription lowPass = Effect(FMOD_DSP_TYPE_LOWPASS, 0);
    lowPass.guid = OrlimGUID(13, 0, 0, 0);
    mixer.effects = { first, second, ducker, lowPass };
    mixer.numSideChainBuffers = 1;
    // The list positions used by the tests: 0 is the first wet level, 1 the second and 2 the pitch
    // of "SFX".
    mixer.exposedParameters = { { "FirstWet", 4 }, { "SecondWet", 6 }, { "Pitch", 3 } };
    // Master and SFX at 0 dB and a pitch of 1; the first gain 2, the second gain 1, both fully wet.
    mixer.snapshots = { { "Snapshot", { 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 2.0f, 0.0f, 1.0f }, {}, {}, OrlimGUID() } };
    return mixer;
}
}

TEST_F(AudioMixerRuntimeTest, TheDryPathAroundAnEffectCarriesWhatItsWetLevelLeaves)
{
    const std::string plugin = FindAndLoadOrlimPluginInFolder(ORLIM_AUDIO_TEST_PLUGIN_DIR, "gaineffect");
    ASSERT_FALSE(plugin.empty());
    AudioMixerMemory* m = Build(WetDryMixer());
    ASSERT_NE(m, nullptr);
    for (int e = 0; e < 2; ++e)
    {
        // Each gain effect is reached by two links, one into the unit and one around it. The
        // update splits the level between them.
        ASSERT_NE(m->effectMemory[e].wetConnection, nullptr) << e;
        ASSERT_NE(m->effectMemory[e].dryConnection, nullptr) << e;
    }
    EXPECT_EQ(m->effectMemory[2].dryConnection, nullptr) << "a ducker has no dry path";
    ASSERT_EQ(m_Manager->GetChannelGroup_FX_UseVolume()->addGroup(m->channelGroups[0]), FMOD_OK);
    FMOD::System* system = m_Manager->GetFMODSystem();
    FMOD::DSP* unit = PlayConstant(m->channelGroups[1]);
    ASSERT_NE(unit, nullptr);
    system->update();
    // Renders one block to let the new levels settle and returns the next, which is steady.
    auto settled = [this]() {
        Render(1024);
        return Render(1024);
    };

    // The second effect passes all it hears; x = 0.25 around the first (gain 2) at
    // wet level w gives 2wx + (1 - w)x; silent, it is bypassed and only the dry path is heard.
    const float kDecibels[] = { 0.0f, -6.0206f, -80.0f, -12.0412f };
    // These are wet levels of about 1, 0.5, 0 and 0.25. For x = 0.25 they give about 0.5, 0.375,
    // 0.25 and 0.3125.
    for (float decibels : kDecibels)
    {
        SetExposedProperty(*m, 0, decibels);
        UpdateAudioMixerMemory(*m_Constant, *m, 0.1f, system, 0.0f);
        // Uses the mixer's own conversion, so its approximation is on both sides and the tolerance
        // can stay at 1e-5.
        const float w = DecibelsToGain(decibels);
        const std::vector<float> out = settled();
        EXPECT_NEAR(out[10], 2.0f * w * 0.25f + (1.0f - w) * 0.25f, 1e-5f) << decibels;
        EXPECT_NEAR(out[2047], 2.0f * w * 0.25f + (1.0f - w) * 0.25f, 1e-5f) << decibels;
    }
    // The loop ended on this level, so the first effect still has it, about 0.25.
    const float first = DecibelsToGain(-12.0412f);

    // With the first one's own dry path, the one around the second takes the first
    // one's output at the first one's wet level.
    SetExposedProperty(*m, 1, -6.0206f);
    UpdateAudioMixerMemory(*m_Constant, *m, 0.1f, system, 0.0f);
    const float second = DecibelsToGain(-6.0206f);
    float wet = 0.0f, dry = 0.0f;
    ASSERT_EQ(m->effectMemory[1].wetConnection->getMix(&wet), FMOD_OK);
    ASSERT_EQ(m->effectMemory[1].dryConnection->getMix(&dry), FMOD_OK);
    EXPECT_FLOAT_EQ(wet, second);
    // With about 0.5 and 0.25 this is 0.5 * 0.25 = 0.125. Were the first level left out, the first
    // effect's output would be too loud on the path around the second.
    EXPECT_FLOAT_EQ(dry, (1.0f - second) * first);
    FMOD_Control_RecordCalls(true);
    FMOD_Control_TakeCallLog();
    UpdateAudioMixerMemory(*m_Constant, *m, 0.1f, system, 0.0f);
    EXPECT_EQ(Count(FMOD_Control_TakeCallLog(), "DSPConnection::setMix"), 0) << "unchanged levels cost no kit call";
    FMOD_Control_RecordCalls(false);

    // Routed elsewhere, the mixer keeps its links and their levels.
    SetExposedProperty(*m, 1, 0.0f);
    UpdateAudioMixerMemory(*m_Constant, *m, 0.1f, system, 0.0f);
    // The second effect is fully wet again with a gain of 1, so the first one alone shapes the
    // sound: about 0.125 + 0.1875 = 0.3125.
    const float kThroughBoth = 2.0f * first * 0.25f + (1.0f - first) * 0.25f;
    EXPECT_NEAR(settled()[10], kThroughBoth, 1e-5f);
    FMOD::ChannelGroup* other = nullptr;
    ASSERT_EQ(system->createChannelGroup("Elsewhere", &other), FMOD_OK);
    ASSERT_EQ(m_Manager->GetChannelGroup_FX_UseVolume()->addGroup(other), FMOD_OK);
    // The new group was placed under the effects group first, so the mixer is still heard and its
    // level can be compared with the one before the move.
    AssignOutputGroup(*m_Constant, *m, other);
    EXPECT_EQ(MixerParentOf(m->channelGroups[0]), other);
    ASSERT_EQ(m->effectMemory[0].dryConnection->getMix(&dry), FMOD_OK);
    EXPECT_FLOAT_EQ(dry, 1.0f - first);
    EXPECT_NEAR(settled()[10], kThroughBoth, 1e-5f);
    unit->release();
    system->update();
    other->release();
}

TEST_F(AudioMixerRuntimeTest, GroupPitchesEffectBuffersAndEffectLoadReachTheKit)
{
    const std::string plugin = FindAndLoadOrlimPluginInFolder(ORLIM_AUDIO_TEST_PLUGIN_DIR, "gaineffect");
    ASSERT_FALSE(plugin.empty());
    const AudioMixerDescription description = WetDryMixer();
    // Built by hand, so that the recording starts right before the memory is created and holds its
    // calls alone. Both members are still set for the cleanup.
    m_Constant = BuildAudioMixerConstant(description, m_Allocator);
    FMOD::System* system = m_Manager->GetFMODSystem();
    FMOD_Control_RecordCalls(true);
    FMOD_Control_TakeCallLog();
    m_Memory = CreateAudioMixerMemory(*m_Constant, system, m_Allocator, 0, false);
    ASSERT_NE(m_Memory, nullptr);
    AudioMixerMemory& m = *m_Memory;
    std::vector<std::string> calls = FMOD_Control_TakeCallLog();
    // Two groups, so two calls. The gain is applied in the fader units; setting it on the groups
    // as well would apply it twice.
    EXPECT_EQ(Count(calls, "ChannelGroup::setAudibilityFactor"), 2) << "each group learns its fader's gain";
    EXPECT_EQ(Count(calls, "ChannelGroup::setPitch"), 2);
    EXPECT_EQ(Count(calls, "ChannelGroup::setVolume"), 0) << "the faders apply the gain, not the groups";
    float pitch = 0.0f;
    ASSERT_EQ(m.channelGroups[1]->getPitch(&pitch), FMOD_OK);
    EXPECT_EQ(pitch, 1.0f);
    // Index 2 of the exposed list is the pitch of "SFX", value 3.
    SetExposedProperty(m, 2, 0.5f);
    UpdateAudioMixerMemory(*m_Constant, m, 0.1f, system, 0.0f);
    ASSERT_EQ(m.channelGroups[1]->getPitch(&pitch), FMOD_OK);
    EXPECT_EQ(pitch, 0.5f);
    UpdateAudioMixerMemory(*m_Constant, m, 0.1f, system, 0.0f);
    calls = FMOD_Control_TakeCallLog();
    // The log covers both updates since it was last taken. The second one changed nothing and must
    // not repeat the call.
    EXPECT_EQ(Count(calls, "ChannelGroup::setPitch"), 1) << "only the changed pitch, once";
    EXPECT_EQ(Count(calls, "ChannelGroup::setAudibilityFactor"), 0);
    FMOD_Control_RecordCalls(false);

    // Buffers come from the definition behind the effect's unit, where it has one.
    struct Case { OrlimGUID effect; bool found; };
    const Case kCases[] = {
        { OrlimGUID(12, 0, 0, 0), true },  // the ducker's two meters
        { OrlimGUID(10, 0, 0, 0), false }, // a plug-in without the callback
        { OrlimGUID(13, 0, 0, 0), false }, // the kit's own low-pass
        { OrlimGUID(99, 0, 0, 0), false },
    };
    for (const Case& c : kCases)
    {
        // Both floats start at 7, so a change in the second shows that the buffer was filled and,
        // for a refused effect, that it was left as it was.
        float buffer[2] = { 7.0f, 7.0f };
        EXPECT_EQ(GetFloatBuffer(*m_Constant, m, c.effect, "", buffer, 2), c.found) << c.effect.data[0];
        EXPECT_EQ(buffer[1] != 7.0f, c.found) << c.effect.data[0];
    }

    ASSERT_EQ(m_Manager->GetChannelGroup_FX_UseVolume()->addGroup(m.channelGroups[0]), FMOD_OK);
    FMOD::DSP* unit = PlayConstant(m.channelGroups[1]);
    ASSERT_NE(unit, nullptr);
    system->update();
    // The load is read from the low-pass before any block has been rendered, so it must be exactly
    // 0.
    EXPECT_EQ(GetCPUUsage(*m_Constant, m, OrlimGUID(13, 0, 0, 0)), 0.0f) << "nothing processed yet";
    for (int block = 0; block < 8; ++block)
        Render(1024);
    EXPECT_GT(GetCPUUsage(*m_Constant, m, OrlimGUID(13, 0, 0, 0)), 0.0f);
    // An effect that is not in the mixer reads as no load, the same answer as for one that has not
    // run yet.
    EXPECT_EQ(GetCPUUsage(*m_Constant, m, OrlimGUID(99, 0, 0, 0)), 0.0f);
    unit->release();
    system->update();
}
