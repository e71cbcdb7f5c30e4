/*
 * Exercises audio sources and listeners through the manager and the kit: rolloff, clamping,
 * playing and pausing, scheduling, one-shots, 3D parameters, stored forms and the level of the
 * rendered sound. A typical test builds a scene with the fixture's helpers, starts a voice, moves
 * on with updates and Render, and then reads the source, the voice's parameter buffer, the kit's
 * own state or the samples. Where a test puts a physics manager or module into global state, it
 * destroys the bodies first and then takes that state down again before it ends.
 */
#include "Runtime/Audio/Tests/AudioSceneFixture.h"

#include <algorithm>
#include <cmath>
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Interfaces/IPhysics.h"
#include "Runtime/Serialize/Tests/SerializeTestUtilities.h"

namespace
{
// Has to match the rate that ToneClip writes, because the tests use it to turn seconds into
// frames, as in 2 * kRate for two seconds.
const uint32_t kRate = 44100;

// The physics module's answer for a body, as the real module gives it.
class BodyVelocityPhysics : public IPhysics
{
public:
    Vector3f GetGravity() override { return Vector3f(0, -9.81f, 0); }
    Vector3f GetRigidBodyVelocity(Rigidbody& body) override { ++calls; return body.GetVelocity(); }
    MonoObject* ConvertContactToMono(Collision*) override { return nullptr; }
    void* CreateNxMeshFromOrlimMesh(Mesh*, bool, const Matrix4x4f&, int) override { return nullptr; }
    void ReleaseNxTriangleMesh(physx::PxTriangleMesh&) override {}
    void ReleaseNxConvexMesh(physx::PxConvexMesh&) override {}
    // Lets a test tell that the velocity was asked of the module and not worked out from the
    // motion of the transform.
    int calls = 0;
};

// The kit gives its 64-bit clock in two 32-bit halves. The high half is widened before the shift,
// as shifting a 32-bit value by 32 is undefined. The tests read 0 as no delay set.
uint64_t StartDelay(const SoundChannel& voice)
{
    unsigned int hi = 0, lo = 0;
    voice->getDelay(FMOD_DELAYTYPE_DSPCLOCK_START, &hi, &lo);
    return (static_cast<uint64_t>(hi) << 32) | lo;
}

// The samples are interleaved stereo, so index 7 belongs to frame 3. The comparison is exact and
// counts on silence being rendered as true zeros; -1 means that the whole output is silent.
int FirstAudibleFrame(const std::vector<float>& interleaved)
{
    for (size_t i = 0; i < interleaved.size(); ++i)
        if (interleaved[i] != 0.0f)
            return static_cast<int>(i / 2);
    return -1;
}
}

class AudioSourceTest : public AudioSceneTest
{
};

TEST_F(AudioSourceTest, DistanceAttenuationFollowsTheRolloffMode)
{
    AudioSource& source = Source();
    AnimationCurve curve(kMemAudio);
    // Key times are fractions of the maximum distance: a distance of 25 with a maximum of 100 is
    // read at 0.25 and gives 0.4.
    curve.AddKey(AnimationCurve::Keyframe(0.0f, 1.0f, 0.0f, 0.0f));
    curve.AddKey(AnimationCurve::Keyframe(0.25f, 0.4f, 0.0f, 0.0f));
    curve.AddKey(AnimationCurve::Keyframe(1.0f, 0.0f, 0.0f, 0.0f));
    source.SetCustomRolloffCurve(curve);
    struct Case { int mode; float minimum; float maximum; float scale; float distance; float expected; };
    // With a minimum of 1 the logarithmic values fit 1 / (1 + scale * (distance - 1)), held at 1
    // inside the minimum: scale 2 at distance 2 gives 1 / (1 + 2). Linear falls from 1 at the
    // minimum to 0 at the maximum, so 2.5 in 0 to 10 gives 0.75. An empty range, 10 to 10 or a
    // custom maximum of 0, has nothing to divide by and gives full volume.
    const Case kCases[] = {
        {kRolloffLogarithmic, 1, 500, 1, 0.5f, 1.0f},
        {kRolloffLogarithmic, 1, 500, 1, 2, 0.5f},
        {kRolloffLogarithmic, 1, 500, 1, 10, 0.1f},
        {kRolloffLogarithmic, 1, 500, 2, 2, 1.0f / 3.0f},
        {kRolloffLogarithmic, 1, 500, 2, 0.5f, 1.0f},
        {kRolloffLinear, 10, 10, 1, 3, 1.0f},
        {kRolloffLinear, 10, 10, 1, 30, 1.0f},
        {kRolloffLinear, 0, 10, 1, 2.5f, 0.75f},
        {kRolloffLinear, 0, 10, 1, 20, 0.0f},
        {kRolloffCustom, 1, 100, 1, 25, 0.4f},
        {kRolloffCustom, 0, 0, 1, 25, 1.0f},
    };
    for (const Case& c : kCases)
    {
        m_Manager->m_RolloffScale = c.scale;
        source.SetRolloffMode(c.mode);
        // The minimum is dropped first because it is a floor for the maximum. Without this, the
        // minimum of 1 left by the custom case over 100 would raise the last case's maximum from 0
        // to 1.
        source.SetMinDistance(0.0f);
        source.SetMaxDistance(c.maximum);
        source.SetMinDistance(c.minimum);
        EXPECT_NEAR(source.CalculateVolumeModifierForDistance(c.distance), c.expected, 1e-6f) << c.mode << " at " << c.distance;
    }
}

TEST_F(AudioSourceTest, SettersClampAndCurveValuesStandForConstants)
{
    AudioSource& source = Source();
    source.SetSpread(720.0f);
    // The curve holds the spread as a fraction of 360 degrees: 720 is clamped to 360 and stored as
    // 1, and the getter turns it back into degrees.
    EXPECT_FLOAT_EQ(source.GetCustomSpreadCurve().GetKey(0).value, 1.0f);
    EXPECT_FLOAT_EQ(source.GetSpread(), 360.0f);
    source.SetReverbZoneMix(2.0f);
    EXPECT_FLOAT_EQ(source.GetReverbZoneMix(), 1.1f);
    source.SetPanLevel(-1.0f);
    EXPECT_FLOAT_EQ(source.GetPanLevel(), 0.0f);
    source.SetMinDistance(5.0f);
    // The maximum cannot go below the minimum, so 2 is raised to 5.
    source.SetMaxDistance(2.0f);
    EXPECT_FLOAT_EQ(source.GetMaxDistance(), 5.0f);
    source.SetVolume(3.0f);
    EXPECT_FLOAT_EQ(source.GetVolume(), 1.0f);
    source.SetPriority(300);
    EXPECT_EQ(source.GetPriority(), 256);
    source.SetDopplerLevel(9.0f);
    EXPECT_FLOAT_EQ(source.GetDopplerLevel(), 5.0f);
    source.SetPan(-4.0f);
    EXPECT_FLOAT_EQ(source.GetPan(), -1.0f);

    TestLogCapture log;
    // A finite pitch goes in first, so that each refused value can be seen to leave 0.5 in place.
    source.SetPitch(0.5f);
    source.SetPitch(INFINITY);
    source.SetPitch(NAN);
    EXPECT_FLOAT_EQ(source.GetPitch(), 0.5f);
    EXPECT_TRUE(HasMessage(log, "Attempt to set pitch to infinite value in AudioSource::SetPitch ignored!"));
    EXPECT_TRUE(HasMessage(log, "Attempt to set pitch to NaN value in AudioSource::SetPitch ignored!"));
    AudioClip& compressed = ToneClip("c.wav", 4410);
    // Only the description changes here. That is enough for the negative pitch to be refused, and
    // the clip is not played.
    compressed.SetDescription(SampleClip::kCompressedInMemory, 1, kRate, 16, 0.1f, 1);
    source.SetAudioClip(&compressed);
    source.SetPitch(-1.0f);
    EXPECT_FLOAT_EQ(source.GetPitch(), 0.5f);
    EXPECT_TRUE(HasMessage(log, "Attempt to set pitch to a negative value in AudioSource::SetPitch ignored!"));
}

TEST_F(AudioSourceTest, PlayRestartsAPlayingSourceAndResumesAPausedOne)
{
    AudioSource& source = Source(Vector3f(0, 0, 0), &ToneClip("t.wav", kRate));
    source.Play();
    ASSERT_TRUE(source.GetChannel().IsValid());
    // A copy of the handle, kept so that the first voice can still be asked whether it is valid
    // once the source has moved on to another.
    SoundChannel first = source.GetChannel();
    FrameUpdate();
    source.Play();
    EXPECT_FALSE(first.IsValid()) << "a second Play stops the first voice";
    ASSERT_TRUE(source.GetChannel().IsValid()) << "and starts anew";
    // The address of the instance tells a resumed voice from a new one further down.
    SoundChannelInstance* second = source.GetChannel().GetInstance();
    FrameUpdate();
    Render(4410);

    source.Pause();
    EXPECT_TRUE(source.IsPaused());
    EXPECT_FALSE(source.IsPlaying());
    // The 4410 rendered frames give a lower bound. The exact position is held against the one
    // after the resume, with no render between the two.
    unsigned int where = source.GetSamplePosition();
    EXPECT_GE(where, 4410u);
    source.Play();
    EXPECT_EQ(source.GetChannel().GetInstance(), second) << "Play on a paused voice resumes it";
    EXPECT_FALSE(source.IsPaused());
    EXPECT_EQ(source.GetSamplePosition(), where);
}

TEST_F(AudioSourceTest, DelaysAndScheduledTimesBecomeStartsOnTheClock)
{
    AudioSource& source = Source(Vector3f(0, 0, 0), &ToneClip("t.wav", kRate));
    Render(1024);
    // Read once for all the cases: the loop renders nothing, so the clock stands still and the
    // delayed start can be compared exactly.
    const uint64_t now = m_Manager->GetRealDSPTime();
    struct Case { double time; uint64_t start; bool flagged; };
    // Zero starts at once, a negative time is a delay from now, and a positive one is an absolute
    // DSP time. So -2 gives now + 88200, while 5 gives 220500 whatever the clock shows.
    const Case kCases[] = {{0.0, 0, false}, {-2.0, now + 2 * kRate, true}, {5.0, 5 * kRate, true}};
    for (const Case& c : kCases)
    {
        source.Play(c.time);
        ASSERT_TRUE(source.GetChannel().IsValid());
        EXPECT_TRUE(source.IsPlaying()) << "a voice that is not paused by the user counts as playing";
        FrameUpdate();
        EXPECT_EQ(StartDelay(source.GetChannel()), c.start) << c.time;
        EXPECT_EQ(source.HasScheduledStartDelay(), c.flagged) << c.time;
        EXPECT_TRUE(source.m_Node.IsInList()) << "the update moved it to the playing sources";
        source.Stop(true);
    }
}

TEST_F(AudioSourceTest, ScheduledStartAndEndTimesCountDSPTimeWithoutPauses)
{
    AudioSource& source = Source(Vector3f(0, 0, 0), &ToneClip("t.wav", kRate));
    source.SetScheduledStartTime(1.0);
    EXPECT_FALSE(source.HasScheduledStartDelay()) << "without a voice nothing is set";
    Render(1024);
    m_Manager->SetListenerPause(true);
    // The kit clock runs on through these 44100 paused frames while DSP time stands still. DSP
    // time 2 is therefore 44100 + 88200 = 132300 on the kit clock, and the end at 3 is 176400.
    Render(kRate);
    m_Manager->SetListenerPause(false);
    // The times are stored on the voice's channel, so the voice has to exist before they are set.
    source.Play();
    source.SetScheduledStartTime(2.0);
    source.SetScheduledEndTime(3.0);
    EXPECT_TRUE(source.HasScheduledStartDelay());
    EXPECT_TRUE(source.HasScheduledEndDelay());
    EXPECT_EQ(StartDelay(source.GetChannel()), kRate + 2 * kRate) << "DSP time 2 lies a paused second later on the kit clock";
    unsigned int hi = 0, lo = 0;
    source.GetChannel()->getDelay(FMOD_DELAYTYPE_DSPCLOCK_END, &hi, &lo);
    EXPECT_EQ(((static_cast<uint64_t>(hi) << 32) | lo), uint64_t(kRate) + 3 * kRate);
    source.Stop(true);
}

TEST_F(AudioSourceTest, AListenerPauseShiftsAScheduledStartByItsLength)
{
    AudioSource& source = Source(Vector3f(0, 0, 0), &ToneClip("t.wav", kRate));
    Listener();
    // A 2D source is heard at full level wherever it stands, so the first audible frame depends on
    // the start time alone.
    source.SetPanLevel(0.0f);
    Render(1024);
    source.Play(-5.0);
    FrameUpdate();
    m_Manager->SetListenerPause(true);
    Render(2 * kRate);
    m_Manager->SetListenerPause(false);
    // This output begins after the two paused seconds. The start has moved from 5 s to 7 s after
    // the call to Play, so it is due 5 s, or 220500 frames, into this buffer.
    std::vector<float> out = Render(6 * kRate);
    const int first = FirstAudibleFrame(out);
    // The tone starts on a zero sample.
    EXPECT_NEAR(first, static_cast<int>(5 * kRate), 2) << "7 s after scheduling, 2 s of them paused";
    FrameUpdate();
}

TEST_F(AudioSourceTest, OneShotsNeverLoopAndSurviveAStopThatSparesThem)
{
    AudioClip& clip = ToneClip("t.wav", kRate);
    AudioSource& source = Source(Vector3f(0, 0, 0), &clip);
    // Looping is switched on before the one-shots are made, so their false cannot simply come from
    // the source's setting.
    source.SetLoop(true);
    source.PlayOneShot(clip, 0.5f);
    source.PlayOneShot(clip, 0.5f);
    source.PlayOneShot(clip, 0.5f);
    int voices = 0;
    for (AudioSource::OneShot& shot : source.GetOneShots())
    {
        ASSERT_TRUE(shot.m_Channel.IsValid());
        EXPECT_FALSE(shot.m_Channel->GetParameterBuffer().loop);
        EXPECT_TRUE(shot.m_Channel->m_IsOneShot);
        EXPECT_FLOAT_EQ(shot.m_Channel->m_OneShotVolumeScale, 0.5f);
        ++voices;
    }
    EXPECT_EQ(voices, 3);
    // Sent again while the one-shots are alive: the first check covers how they start, this one
    // covers a change made later.
    source.SetLoop(true);
    for (AudioSource::OneShot& shot : source.GetOneShots())
        EXPECT_FALSE(shot.m_Channel->GetParameterBuffer().loop) << "SetLoop sends false to one-shots";

    source.Play();
    // False ends the main voice and spares the one-shots; the true further down ends them too.
    source.Stop(false);
    EXPECT_FALSE(source.GetChannel().IsValid());
    FrameUpdate();
    EXPECT_EQ(source.GetOneShots().size(), 3u);
    EXPECT_TRUE(source.m_Node.IsInList()) << "one-shots keep the source among the playing ones";
    source.Stop(true);
    FrameUpdate();
    EXPECT_TRUE(source.GetOneShots().empty());
    EXPECT_FALSE(source.m_Node.IsInList());
}

TEST_F(AudioSourceTest, ADisabledSourcePlaysNothing)
{
    AudioClip& clip = ToneClip("t.wav", kRate);
    AudioSource& source = Source(Vector3f(0, 0, 0), &clip);
    source.SetEnabled(false);
    TestLogCapture log;
    source.Play();
    source.PlayOneShot(clip);
    // One message for each of the two refused calls, Play and PlayOneShot.
    EXPECT_EQ(CountMessages(log, "Can not play a disabled audio source"), 2);
    EXPECT_FALSE(source.GetChannel().IsValid());
    EXPECT_TRUE(source.GetOneShots().empty());

    AudioSource& silent = Source();
    silent.Play();
    EXPECT_FALSE(silent.GetChannel().IsValid()) << "no clip and no filters: nothing, and nothing said";
}

TEST_F(AudioSourceTest, PositionsInSamplesAndSeconds)
{
    AudioSource& source = Source(Vector3f(0, 0, 0), &ToneClip("t.wav", 2 * kRate));
    // There is no voice yet, so the source itself keeps the position. It converts at the clip's
    // 44100 Hz: 22050 samples are 0.5 s, and 1.5 s are 66150 samples.
    source.SetSamplePosition(22050);
    EXPECT_FLOAT_EQ(source.GetSecPosition(), 0.5f);
    source.SetSecPosition(1.5f);
    EXPECT_EQ(source.GetSamplePosition(), 66150u);
    source.Play();
    Render(1024);
    // Clip and output share one rate and the pitch is unchanged, so 1024 rendered frames move the
    // position by 1024 samples.
    EXPECT_EQ(source.GetSamplePosition(), 66150u + 1024u) << "Play starts where the position was set";
}

TEST_F(AudioSourceTest, VoicesThatEndAfterTheirSourceIsGoneTouchNothing)
{
    // A clip still loading in the background: its voices wait, and outlive the source.
    AudioClip& clip = ToneClip("late.wav", 2048);
    // ToneClip has already loaded the clip in the foreground. Waking it again with the background
    // flag on puts it back into loading.
    clip.SetLoadFlags(true, true);
    clip.AwakeFromLoad(kDefaultAwakeFromLoad);
    // If the clip were already loaded, the voices would not be waiting and the test would not
    // cover the case it is meant for.
    ASSERT_LT(clip.GetLoadState(), SoundHandle::kLoadStateLoaded);
    AudioSource& source = Source(Vector3f(0, 0, 0), &clip);
    source.Play();
    source.PlayOneShot(clip);
    ASSERT_FALSE(source.GetOneShots().empty());
    // Taken while the source still lives, because turning the pointer into one to its base is not
    // defined after the object is destroyed. From then on it is only compared, not read through.
    const AudioSourceRegistration* gone = &source;
    DestroyObjectHighLevel(&source, true);
    int waiting = 0;
    for (SoundChannelInstance& voice : m_Manager->GetSoundManager()->GetChannels())
    {
        EXPECT_NE(voice.m_AudioSource, gone);
        ++waiting;
    }
    EXPECT_GT(waiting, 0);
    // The clip of 2048 frames takes two renders of 1024 to play out; the other rounds leave room
    // for the load to finish and for the ended voices to be removed.
    for (int i = 0; i < 4; ++i)
    {
        FrameUpdate();
        Render(1024);
    }
    EXPECT_EQ(m_Manager->GetSoundManager()->GetChannels().size(), 0u);
}

TEST_F(AudioSourceTest, OutputDataIsTheVoicesNewestFrames)
{
    AudioSource& source = Source(Vector3f(0, 0, 0), &ToneClip("t.wav", kRate, 1000.0, 0.5));
    // Filled with 7 so that an array left alone can be told from one filled with silence.
    std::vector<float> samples(256, 7.0f);
    source.GetOutputData(samples.data(), 256, 0);
    EXPECT_EQ(samples[0], 7.0f) << "without a voice the array stays as given";
    source.SetPanLevel(0.0f);
    source.Play();
    FrameUpdate();
    // This call starts the keeping of the voice's output, and nothing has been rendered since, so
    // it gives zeros. It has to come before the render below, whose samples are to be read back.
    source.GetOutputData(samples.data(), 256, 0);
    EXPECT_EQ(samples[255], 0.0f) << "kept from the first call on";
    const std::vector<float> out = Render(2048);
    source.GetOutputData(samples.data(), 256, 0);
    // The newest 256 of the 2048 frames are compared with the left channel of the output. Sample 0
    // matches frame 1792, which is index 3584 in the interleaved buffer.
    for (int i = 0; i < 256; ++i)
        EXPECT_NEAR(samples[i], out[(2048 - 256 + i) * 2], 1e-4f) << i;
    float odd[8] = {3, 3, 3, 3, 3, 3, 3, 3};
    source.GetSpectrumData(odd, 8, 0, FMOD_DSP_FFT_WINDOW_RECT);
    EXPECT_EQ(odd[0], 3.0f) << "fewer than 64 values are refused: the array stays";
    std::vector<float> spectrum(1024, -1.0f);
    source.GetSpectrumData(spectrum.data(), 1024, 0, FMOD_DSP_FFT_WINDOW_HANNING);
    // 2048 frames at 44100 Hz: bins of 21.5 Hz, the 1 kHz tone between bins 46 and 47.
    const int peak = static_cast<int>(std::max_element(spectrum.begin(), spectrum.end()) - spectrum.begin());
    EXPECT_TRUE(peak == 46 || peak == 47) << peak;
    // Bin 300 lies near 6.5 kHz, far from the tone, so it stands for the floor that the peak has
    // to rise above.
    EXPECT_GT(spectrum[peak], 20.0f * spectrum[300]);

    // The whole output, as the listener's calls read it: only this voice plays.
    std::vector<float> mix(1024, -1.0f);
    ASSERT_EQ(m_Manager->GetChannelGroup_FMODMaster()->getSpectrum(mix.data(), 1024, 0, FMOD_DSP_FFT_WINDOW_HANNING), FMOD_OK);
    for (int k : {peak, 300})
        EXPECT_NEAR(mix[k], spectrum[k], 1e-3f) << k;
}

// ----------------------------------------------------------------------------
// 3D parameters

TEST_F(AudioSourceTest, ReverbZoneMixBecomesTheRoomLevel)
{
    Listener();
    AudioSource& source = Source(Vector3f(0, 0, 1), &ToneClip("t.wav", kRate));
    source.Play();
    struct Case { float mix; bool bypass; int room; };
    // Up to 1 the room level is 2000 * log10(mix), in hundredths of a decibel: 0.5 gives -602 and
    // 0.1 gives -2000. Zero has no logarithm and gets the floor of -10000, as does a bypassed
    // source. The top of the range, 1.1, gives +1000, a boost of 10 dB.
    const Case kCases[] = {{1.1f, false, 1000}, {1.0f, false, 0}, {0.5f, false, -602}, {0.1f, false, -2000}, {0.0f, false, -10000}, {1.0f, true, -10000}};
    for (const Case& c : kCases)
    {
        source.SetReverbZoneMix(c.mix);
        source.SetBypassReverbZones(c.bypass);
        // Passes the parameters straight to the given voice, so the kit can be asked for them
        // without a frame update.
        ASSERT_TRUE(source.UpdateParameters(source.GetChannel()));
        FMOD_REVERB_CHANNELPROPERTIES reverb = {};
        source.GetChannel()->getReverbProperties(&reverb);
        EXPECT_EQ(reverb.Room, c.room) << c.mix << " " << c.bypass;
    }
}

TEST_F(AudioSourceTest, VelocityComesFromMotionOrFromTheBody)
{
    AudioSource& source = Source(Vector3f(0, 0, 0), &ToneClip("t.wav", kRate));
    source.Play();
    TransformOf(source).SetPosition(Vector3f(1, 0, 0));
    source.DoUpdate();
    FMOD_VECTOR velocity = source.GetChannel()->GetParameterBuffer().vel;
    EXPECT_NEAR(velocity.x, 50.0f, 1e-3f) << "one unit in a 0.02 s step";
    EXPECT_EQ(source.GetLastPosition(), Vector3f(1, 0, 0));

    // The manager is put in its slot and woken before the Rigidbody is added, and it is destroyed
    // only after the body is gone.
    PhysicsManager* physics = static_cast<PhysicsManager*>(Object::Produce(PhysicsManager::GetClassIDStatic(), 0, kMemManager, kObjectCreateRegisterLocked));
    SetManagerPtrInContext(kPhysicsManagerSlot, physics);
    physics->AwakeFromLoad(kDefaultAwakeFromLoad);
    BodyVelocityPhysics module;
    // The module is a local object, so the earlier one has to be put back before the test returns,
    // or the global pointer would outlive it.
    IPhysics* previous = GetIPhysics();
    SetIPhysics(&module);
    {
        AudioSource& moving = Source(Vector3f(0, 5, 0), &ToneClip("u.wav", kRate));
        Rigidbody& body = *static_cast<Rigidbody*>(AddComponent(moving.GetGameObject(), "Rigidbody"));
        body.SetVelocity(Vector3f(3, 0, 0));
        moving.Play();
        // The source has not moved, so its motion would give 0; a velocity of 3 can only come from
        // the body.
        moving.DoUpdate();
        EXPECT_GT(module.calls, 0);
        EXPECT_NEAR(moving.GetChannel()->GetParameterBuffer().vel.x, 3.0f, 1e-4f);
        // Not left to TearDown, because the body has to go while the physics manager and the
        // module still stand. TearDown then finds the id empty and skips it.
        DestroyObjectHighLevel(&moving.GetGameObject(), true);
    }
    SetIPhysics(previous);
    physics->RecreateScene();
    SetManagerPtrInContext(kPhysicsManagerSlot, nullptr);
    DestroySingleObject(physics);
}

TEST_F(AudioSourceTest, SpatialBlendAndSpreadAreReadAtTheNormalisedDistance)
{
    Listener();
    // A distance of 50 with a maximum of 100 is read at 0.5, where the straight blend curve from 0
    // to 1 also has the value 0.5.
    AudioSource& source = Source(Vector3f(0, 0, 50), &ToneClip("t.wav", kRate));
    source.SetMaxDistance(100.0f);
    AnimationCurve blend(kMemAudio);
    blend.AddKey(AnimationCurve::Keyframe(0.0f, 0.0f, 1.0f, 1.0f));
    blend.AddKey(AnimationCurve::Keyframe(1.0f, 1.0f, 1.0f, 1.0f));
    source.SetCustomPanLevelCurve(blend);
    source.SetSpread(90.0f);
    source.Play();
    ASSERT_TRUE(source.UpdateParameters(source.GetChannel()));
    EXPECT_NEAR(source.GetChannel()->GetParameterBuffer().panlevel, 0.5f, 1e-4f);
    // The spread is stored as 90 / 360 = 0.25 and reaches the voice in degrees again.
    EXPECT_NEAR(source.GetChannel()->GetParameterBuffer().spread, 90.0f, 1e-4f);
}

TEST_F(AudioSourceTest, TheConePointsAlongTheNormalisedEulerAnglesOfTheWorldRotation)
{
    Listener();
    AudioSource& source = Source(Vector3f(0, 0, 1), &ToneClip("t.wav", kRate));
    Orlim::GameObject& parent = Make("Parent", Vector3f(0, 0, 0));
    source.Play();
    // Each step's rotation follows the last, so a turn back to an earlier rotation and a
    // parent's turn under an unchanged local rotation are both seen.
    struct Case { Vector3f local, parent, cone; };
    // The cone is the vector of Euler angles in degrees brought to unit length, not the forward
    // direction: (30, 0, 40) has length 50 and gives (0.6, 0, 0.8). Zero angles cannot be
    // normalised and give a zero vector.
    const Case kCases[] = {
        {{30, 0, 40}, {0, 0, 0}, {0.6f, 0, 0.8f}}, {{0, 90, 0}, {0, 0, 0}, {0, 1, 0}},  {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
        {{30, 0, 40}, {0, 0, 0}, {0.6f, 0, 0.8f}}, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}},   {{0, 0, 0}, {0, 90, 0}, {0, 1, 0}},
        {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
    };
    TransformOf(source).SetParent(parent.QueryComponent<Transform>());
    for (const Case& c : kCases)
    {
        parent.QueryComponent<Transform>()->SetRotation(EulerToQuaternion(c.parent * kDeg2Rad));
        TransformOf(source).SetLocalRotation(EulerToQuaternion(c.local * kDeg2Rad));
        source.DoUpdate();
        const FMOD_VECTOR cone = source.GetChannel()->GetParameterBuffer().orientation;
        EXPECT_NEAR(cone.x, c.cone.x, 1e-4f) << c.local.x << " " << c.local.y << " " << c.local.z << " under " << c.parent.y;
        EXPECT_NEAR(cone.y, c.cone.y, 1e-4f) << c.local.x << " " << c.local.y << " " << c.local.z << " under " << c.parent.y;
        EXPECT_NEAR(cone.z, c.cone.z, 1e-4f) << c.local.x << " " << c.local.y << " " << c.local.z << " under " << c.parent.y;
    }
}

// ----------------------------------------------------------------------------
// Stored forms

namespace
{
struct StoredKey
{
    float time, value, inSlope, outSlope;
    static const char* GetTypeString() { return "Keyframe"; }
    template<class T> void Transfer(T& t) { t.Transfer(time, "time"); t.Transfer(value, "value"); t.Transfer(inSlope, "inSlope"); t.Transfer(outSlope, "outSlope"); }
};

// The order, the names and the Align calls make up the stored layout, so they are test data and
// not free to change. The first Align pads the single bool so that the floats after it start on a
// 4-byte boundary.
struct StoredSourceVersion1
{
    bool m_PlayOnAwake = false;
    float m_Volume = 1.0f;
    float m_Pitch = 1.0f;
    float m_MinVolume = 0.0f;
    float m_MaxVolume = 1.0f;
    float m_RolloffFactor = 1.0f;
    // The name is part of the stored form. The test checks GetLoop to see that the value written
    // under it reaches the source.
    bool Loop = true;
    static const char* GetTypeString() { return "AudioSource"; }
    template<class T> void Transfer(T& t)
    {
        t.SetVersion(1);
        t.Transfer(m_PlayOnAwake, "m_PlayOnAwake");
        t.Align();
        t.Transfer(m_Volume, "m_Volume");
        t.Transfer(m_Pitch, "m_Pitch");
        t.Transfer(m_MinVolume, "m_MinVolume");
        t.Transfer(m_MaxVolume, "m_MaxVolume");
        t.Transfer(m_RolloffFactor, "m_RolloffFactor");
        t.Transfer(Loop, "Loop");
        t.Align();
    }
};

// Shows the object to the reader under the type name of the stored struct, while Transfer still
// runs the object's own code. The root of the tree and the target then carry the same name.
template<class O, class S> struct AsStored
{
    O& object;
    static const char* GetTypeString() { return S::GetTypeString(); }
    template<class T> void Transfer(T& t) { object.Transfer(t); }
};

// The tree and the bytes come from the stored struct, and the object is then read against that
// tree, so its own Transfer has to cope with a layout that is not its current one.
template<class O, class S> bool ReadStored(O& object, S& stored)
{
    TypeTree tree;
    GenerateTree(stored, tree);
    const Bytes data = WriteStream<false>(stored);
    AsStored<O, S> target{object};
    return SafeRead(target, tree, data, kIgnoreGameObjectComponentLinks);
}

// A version-2 file: the current fields, curves over distance.
struct AsVersion2
{
    AudioSource& source;
    static const char* GetTypeString() { return "AudioSource"; }
    template<class T> void Transfer(T& t)
    {
        source.Transfer(t);
        // Set after the source's Transfer so that 2 stands over the version which that call sets.
        t.SetVersion(2);
    }
};
}

TEST_F(AudioSourceTest, AVersionOneFileBecomesACustomRolloffCurve)
{
    AudioSource& source = Source();
    StoredSourceVersion1 stored;
    ASSERT_TRUE(ReadStored(source, stored));
    EXPECT_EQ(source.GetRolloffMode(), kRolloffCustom);
    EXPECT_TRUE(source.GetLoop());
    EXPECT_TRUE(source.IsLoadedFromOldVersion());
    const AnimationCurve& curve = source.GetCustomRolloffCurve();
    // One key at 0, thirteen from 0.1 up to 0.1 * 2^12 = 409.6, and one at 500 make 15.
    ASSERT_EQ(curve.GetKeyCount(), 15) << "0, 0.1 doubling to 409.6, and 500";
    EXPECT_FLOAT_EQ(curve.GetKey(0).time, 0.0f);
    EXPECT_FLOAT_EQ(curve.GetKey(0).value, 1.0f);
    EXPECT_FLOAT_EQ(curve.GetKey(1).time, 0.1f);
    EXPECT_NEAR(curve.GetKey(13).time, 409.6f, 1e-3f);
    EXPECT_FLOAT_EQ(curve.GetKey(14).time, 500.0f);
    // With a rolloff factor of 1 the curve falls as one over the distance, and 1 / 500 is 0.002.
    EXPECT_NEAR(curve.GetKey(14).value, 0.002f, 1e-6f);
}

TEST_F(AudioSourceTest, AVersionTwoFileHasItsCurvesRescaledToTheMaximumDistance)
{
    AudioSource& written = Source();
    written.SetMaxDistance(50.0f);
    AnimationCurve rolloff(kMemAudio);
    rolloff.AddKey(AnimationCurve::Keyframe(0.0f, 1.0f, 0.0f, 0.0f));
    // With a maximum of 50 the time 25 becomes 0.5. Pressing the time axis together by 50 makes
    // the slopes steeper by as much, so the in slope goes from 0.1 to 5 and the curve keeps its
    // shape.
    rolloff.AddKey(AnimationCurve::Keyframe(25.0f, 0.5f, 0.1f, 0.2f));
    written.SetCustomRolloffCurve(rolloff);
    AsVersion2 stored{written};
    TypeTree tree;
    GenerateTree(stored, tree, kIgnoreGameObjectComponentLinks);
    const Bytes data = WriteStream<false>(stored, kIgnoreGameObjectComponentLinks);

    AudioSource& read = Source();
    AsVersion2 target{read};
    ASSERT_TRUE(SafeRead(target, tree, data, kIgnoreGameObjectComponentLinks));
    ASSERT_EQ(read.GetCustomRolloffCurve().GetKeyCount(), 2);
    EXPECT_FLOAT_EQ(read.GetCustomRolloffCurve().GetKey(1).time, 0.5f);
    EXPECT_FLOAT_EQ(read.GetCustomRolloffCurve().GetKey(1).inSlope, 5.0f);
    EXPECT_TRUE(read.IsLoadedFromOldVersion());

    AudioSource& current = Source();
    ASSERT_TRUE(ReadStream<false>(current, WriteStream<false>(written, kIgnoreGameObjectComponentLinks), kIgnoreGameObjectComponentLinks));
    EXPECT_FLOAT_EQ(current.GetCustomRolloffCurve().GetKey(1).time, 25.0f) << "the current version keeps its times";
    EXPECT_FALSE(current.IsLoadedFromOldVersion());
}

// ----------------------------------------------------------------------------
// Listener

TEST_F(AudioSourceTest, TheListenerReportsItsMotionAndOrientation)
{
    AudioListener& listener = Listener(Vector3f(0, 0, 0));
    m_Time->SetDeltaTimeHack(0.5f);
    // Records the origin as the last position. The second update measures from there: 2 units in
    // 0.5 s give a velocity of 4 along z.
    listener.DoUpdate();
    EXPECT_EQ(listener.GetLastPosition(), Vector3f(0, 0, 0));
    TransformOf(listener).SetPosition(Vector3f(0, 0, 2));
    // A quarter turn about the y axis takes forward from +z to +x and leaves up as it was.
    TransformOf(listener).SetRotation(AxisAngleToQuaternion(Vector3f(0, 1, 0), 3.14159265f / 2.0f));
    listener.DoUpdate();
    FMOD_VECTOR position, velocity, forward, up;
    ASSERT_TRUE(FMOD_Control_GetListener(m_Manager->GetFMODSystem(), &position, &velocity, &forward, &up));
    EXPECT_NEAR(velocity.z, 4.0f, 1e-4f);
    EXPECT_NEAR(forward.x, 1.0f, 1e-5f);
    EXPECT_NEAR(forward.z, 0.0f, 1e-5f);
    EXPECT_NEAR(up.y, 1.0f, 1e-5f);
    EXPECT_NEAR(position.z, 2.0f, 1e-6f);
}

TEST_F(AudioSourceTest, SourcesMeasureTheirDistanceToTheListenerEnabledLast)
{
    AudioListener& first = Listener(Vector3f(0, 0, 0));
    AudioListener& second = Listener(Vector3f(0, 0, 30));
    EXPECT_EQ(m_Manager->GetAudioListener(), static_cast<AudioListenerRegistration*>(&second));
    // Disabling the current listener hands the role back to the one enabled before it, and
    // enabling it again takes the role once more.
    second.SetEnabled(false);
    EXPECT_EQ(m_Manager->GetAudioListener(), static_cast<AudioListenerRegistration*>(&first));
    second.SetEnabled(true);
    EXPECT_EQ(m_Manager->GetAudioListener(), static_cast<AudioListenerRegistration*>(&second));
}

TEST_F(AudioSourceTest, AListenerUnderABodyUpdatesInTheFixedStep)
{
    PhysicsManager* physics = static_cast<PhysicsManager*>(Object::Produce(PhysicsManager::GetClassIDStatic(), 0, kMemManager, kObjectCreateRegisterLocked));
    SetManagerPtrInContext(kPhysicsManagerSlot, physics);
    physics->AwakeFromLoad(kDefaultAwakeFromLoad);
    {
        AudioListener& plain = Listener(Vector3f(0, 0, 0));
        Orlim::GameObject& carrier = Make("Body", Vector3f(0, 0, 0));
        AddComponent(carrier, "Rigidbody");
        AudioListener& carried = *static_cast<AudioListener*>(AddComponent(carrier, "AudioListener"));
        TransformOf(plain).SetPosition(Vector3f(1, 0, 0));
        TransformOf(carried).SetPosition(Vector3f(2, 0, 0));
        // Each listener is first given the step it has to ignore, after both have been moved, so a
        // last position still at the origin shows that the call did nothing.
        carried.Update();
        plain.FixedUpdate();
        EXPECT_EQ(carried.GetLastPosition(), Vector3f(0, 0, 0)) << "a listener under a body waits for the fixed step";
        EXPECT_EQ(plain.GetLastPosition(), Vector3f(0, 0, 0)) << "one without waits for the frame";
        carried.FixedUpdate();
        plain.Update();
        EXPECT_EQ(carried.GetLastPosition(), Vector3f(2, 0, 0));
        EXPECT_EQ(plain.GetLastPosition(), Vector3f(1, 0, 0));
        // The body goes before the manager is destroyed; the plain listener has none and is left
        // to TearDown.
        DestroyObjectHighLevel(&carrier, true);
    }
    physics->RecreateScene();
    SetManagerPtrInContext(kPhysicsManagerSlot, nullptr);
    DestroySingleObject(physics);
}

// ----------------------------------------------------------------------------
// Heard through the loopback output

TEST_F(AudioSourceTest, TwiceTheDistanceIsHalfTheLevelWithLogarithmicRolloff)
{
    Listener(Vector3f(0, 0, 0));
    AudioClip& tone = ToneClip("tone.wav", kRate, 1000.0, 0.5);
    double rms[2] = {0, 0};
    const float distances[2] = {1.0f, 2.0f};
    for (int i = 0; i < 2; ++i)
    {
        AudioSource& source = Source(Vector3f(0, 0, distances[i]), &tone);
        // Pan level 1 lets the distance act in full, and no Doppler keeps the pitch of the tone
        // the same in both rounds.
        source.SetPanLevel(1.0f);
        source.SetDopplerLevel(0.0f);
        source.SetLoop(true);
        source.Play();
        FrameUpdate();
        std::vector<float> out = Render(kRate / 2);
        double sum = 0.0;
        for (float v : out)
            sum += double(v) * v;
        // The root mean square is taken over both channels together, since only the ratio between
        // the two rounds counts: gains of 1 and 1/2 give 0.5.
        rms[i] = std::sqrt(sum / out.size());
        // The voice is stopped and the managers updated before the next round, or it would sound
        // on and add to the second measurement.
        source.Stop(true);
        FrameUpdate();
    }
    // Guards the ratio below, which would mean nothing if the first round had been silent.
    EXPECT_GT(rms[0], 0.1);
    EXPECT_NEAR(rms[1] / rms[0], 0.5, 0.005);
}
