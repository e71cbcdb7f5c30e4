/*
 * Tests the sound manager on small WAV files and one written sound bank, judging it by its
 * handles, voices and counts and by the calls that reach FMOD. A resource goes to GetHandle, the
 * handle makes voices with CreateChannel, and FrameUpdate runs the pass that finishes loads,
 * replays stored settings and clears out ended voices and dropped sounds. The FMOD_Control
 * functions are shared state: one makes a named call fail a given number of times, the others
 * record calls, and each test that records takes the log and switches recording off again.
 */
#include "Runtime/Audio/Tests/AudioTestFixture.h"

#include <algorithm>
#include <cmath>
#include "Runtime/Audio/AudioModule.h"
#include "Tools/SoundWriter/SoundWriter.h"

namespace
{
// The 3D tests clear FMOD_2D from this mode before they add FMOD_3D, since the two exclude each
// other. FMOD_NONBLOCKING is added where a test needs a sound that is still loading.
const FMOD_MODE kPlainMode = FMOD_LOOP_OFF | FMOD_2D | FMOD_SOFTWARE;

// Gives a voice an audio source to notify without any of a real source's behaviour. Only the
// unbind leaves a trace, and it is counted rather than flagged so that a second notification for
// the same voice shows up too.
class UnbindCounter : public AudioSourceRegistration
{
public:
    void Update() override {}
    void FixedUpdate() override {}
    void UpdatePauseState() override {}
    void Stop(bool) override {}
    SoundChannelInstance* GetMainChannelInstance() override { return nullptr; }
    void SetHasScheduledStart() override {}
    void UnbindFromChannelInstance(SoundChannelInstance*) override { ++unbinds; }
    int unbinds = 0;
};

// Reduces a recorded log to the calls made on channels, in the order they came, so that tests can
// compare whole sequences. The prefix is nine characters long with both colons, which keeps out
// names that merely begin with Channel, such as ChannelGroup::setVolume.
std::vector<std::string> ChannelCalls(const std::vector<std::string>& calls)
{
    std::vector<std::string> channel;
    // The rolloff callback reads a 3D channel's user data whenever its mix is worked out.
    for (const std::string& call : calls)
        if (call.compare(0, 9, "Channel::") == 0 && call != "Channel::getUserData")
            channel.push_back(call);
    return channel;
}

// Root mean square of one side of an interleaved stereo buffer. Frame i holds its two samples at i
// * 2 and i * 2 + 1, so channel has to be 0 or 1, and the sum is divided by frames, not by
// samples.
double Rms(const std::vector<float>& interleaved, int channel)
{
    double sum = 0.0;
    size_t frames = interleaved.size() / 2;
    for (size_t i = 0; i < frames; ++i)
        sum += interleaved[i * 2 + channel] * interleaved[i * 2 + channel];
    return std::sqrt(sum / frames);
}
}

class SoundManagerTest : public AudioTest
{
protected:
    // Writes a mono 16-bit sine and describes the whole file as one resource. The default 4410
    // frames at 44100 Hz last a tenth of a second. No offset is set, because the sound starts with
    // the file.
    StreamedResource WriteWav(const std::string& name, uint32_t frames = 4410)
    {
        std::vector<uint8_t> bytes = SoundWriter::WriteWavPCM16(SoundWriter::MakeSinePCM16(frames, 1, 44100, 440, 0.5), 1, 44100);
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function with
        // a result cannot do.
        EXPECT_TRUE(SoundWriter::WriteFile(PathOf(name).c_str(), bytes));
        StreamedResource resource;
        resource.m_Source = PathOf(name);
        resource.m_Size = bytes.size();
        return resource;
    }
    SoundManager& Sounds() { return *m_Manager->GetSoundManager(); }
    // One frame as these tests count it, with the audio manager ahead of the sound manager.
    // Background loads depend on the whole frame: in the disposal test a lone Sounds().Update()
    // leaves the sound still loading.
    void FrameUpdate()
    {
        m_Manager->Update();
        Sounds().Update();
    }
};

// Asks twice for the same resource: with kFlagShared both handles must hold one instance, with no
// flags each must hold its own. The flags are printed on failure because both cases run through
// the same lines.
TEST_F(SoundManagerTest, SharedResourcesOpenOnceAndUnsharedOnesEachTime)
{
    StreamedResource resource = WriteWav("a.wav");
    struct Case { uint32_t flags; bool same; };
    const Case kCases[] = {{SoundHandle::kFlagShared, true}, {0, false}};
    for (const Case& c : kCases)
    {
        SoundHandle first = Sounds().GetHandle(resource, 0, kPlainMode, c.flags, 0, false);
        // The first handle is still held here, so a shared instance cannot have been disposed of
        // between the two requests.
        SoundHandle second = Sounds().GetHandle(resource, 0, kPlainMode, c.flags, 0, false);
        ASSERT_FALSE(first.IsNull());
        EXPECT_EQ(first->GetLoadState(), SoundHandle::kLoadStateLoaded);
        EXPECT_EQ(first.GetInstance() == second.GetInstance(), c.same) << c.flags;
        // These values follow from WriteWav's defaults: 4410 frames, mono, 16 bits, 44100 Hz. A
        // sampled sound has no tracker channels, hence the 0 at the end.
        EXPECT_EQ(first->GetLengthPCM(), 4410u);
        EXPECT_EQ(first->GetNumChannels(), 1);
        EXPECT_EQ(first->GetBitsPerSample(), 16);
        EXPECT_EQ(first->GetFrequency(), 44100.0f);
        EXPECT_EQ(first->GetMusicChannelCount(), 0);
    }
}

// A WAV requested with no flags costs two createSound calls. The first is refused and logged, the
// second succeeds, and the caller still gets a good handle, so an error in the log does not mean
// that the request failed.
TEST_F(SoundManagerTest, AResourceTheKitRejectsAsABankIsOpenedAgainWithoutTheHint)
{
    ExpectLogged provoked1(LogType_Error, "Error: Cannot create FMOD::Sound instance for resource");
    StreamedResource resource = WriteWav("b.wav");
    FMOD_Control_RecordCalls(true);
    SoundHandle handle = Sounds().GetHandle(resource, 0, kPlainMode, 0, 0, false);
    std::vector<std::string> calls = FMOD_Control_TakeCallLog();
    FMOD_Control_RecordCalls(false);
    EXPECT_FALSE(handle.IsNull());
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "System::createSound"), 2);

    // With no file behind the path the request fails as a whole: the handle is null, and the
    // message has to name both the path and FMOD's own reason.
    TestLogCapture log;
    StreamedResource missing = resource;
    missing.m_Source = PathOf("missing.wav");
    EXPECT_TRUE(Sounds().GetHandle(missing, 0, kPlainMode, 0, 0, false).IsNull());
    EXPECT_TRUE(HasMessage(log, "Error: Cannot create FMOD::Sound instance for resource " + missing.m_Source + ", (File not found.)"));
}

// An instance limited to one voice cannot serve the second CreateChannel, so another instance is
// opened and the handle moves on to it. The two are linked through m_RingNext in a circle,
// original to fresh and back, so a walk started at either one meets both.
TEST_F(SoundManagerTest, OneVoicePerInstanceOpensARingWhoseMemoryAddsUp)
{
    StreamedResource resource = WriteWav("ring.wav");
    SoundHandle handle = Sounds().GetHandle(resource, 0, kPlainMode, SoundHandle::kFlagOneVoicePerInstance, 0, false);
    // Taken before any voice exists, because after the two CreateChannel calls the handle no
    // longer points at this instance.
    SoundHandle::Instance* original = handle.GetInstance();
    SoundChannel first = handle.CreateChannel(true);
    SoundChannel second = handle.CreateChannel(true);
    ASSERT_TRUE(first.IsValid());
    ASSERT_TRUE(second.IsValid());
    SoundHandle::Instance* fresh = handle.GetInstance();
    EXPECT_NE(fresh, original);
    EXPECT_EQ(original->m_RingNext, fresh);
    EXPECT_EQ(fresh->m_RingNext, original);
    // GetMemoryInfo(true) has to cover the ring and GetMemoryInfoInternal a single instance. With
    // two in the ring the total is the sum of exactly these two, so an instance missed or counted
    // twice breaks the equality.
    EXPECT_EQ(original->GetMemoryInfo(true), original->GetMemoryInfoInternal() + fresh->GetMemoryInfoInternal());
    EXPECT_GT(original->GetMemoryInfo(false), 192u);
}

// A non-blocking open returns a handle whose sound is not ready, and a voice made from it is valid
// but has no FMOD channel yet. The frame that finds the load finished must give the voice its
// channel and take the sound off the loading count.
TEST_F(SoundManagerTest, VoicesOfALoadingSoundStartWhenTheUpdateSeesItLoaded)
{
    StreamedResource resource = WriteWav("later.wav");
    SoundHandle handle = Sounds().GetHandle(resource, 0, kPlainMode | FMOD_NONBLOCKING, 0, 0, false);
    ASSERT_FALSE(handle.IsNull());
    EXPECT_EQ(handle->GetLoadState(), SoundHandle::kLoadStateOpeningContainer);
    SoundChannel voice = handle.CreateChannel(false);
    ASSERT_TRUE(voice.IsValid());
    EXPECT_EQ(voice.GetInstance()->GetFMODChannel(), nullptr);
    FrameUpdate();
    EXPECT_EQ(handle->GetLoadState(), SoundHandle::kLoadStateLoaded);
    ASSERT_TRUE(voice.IsValid());
    EXPECT_NE(voice.GetInstance()->GetFMODChannel(), nullptr);
    EXPECT_EQ(Sounds().GetLoadingCount(), 0u);

    // Every early voice stopped: the sound is disposed instead, and the voice reclaimed.
    SoundHandle other = Sounds().GetHandle(resource, 0, kPlainMode | FMOD_NONBLOCKING, 0, 0, true);
    SoundChannel stopped = other.CreateChannel(false);
    stopped->Stop();
    // Read after Stop on purpose: the stopped voice is still in the manager's list and leaves it
    // only during the update, which is why one fewer is expected below.
    const size_t voicesBefore = Sounds().GetChannels().size();
    FrameUpdate();
    EXPECT_TRUE(stopped.IsNull());
    EXPECT_EQ(Sounds().GetChannels().size(), voicesBefore - 1);
    EXPECT_TRUE(other.IsNull()) << "disposed at its first update as loaded";
}

// Two errors from playSound lead to opposite results. FMOD_ERR_NOTREADY keeps the voice without a
// channel until the next update tries again, while FMOD_ERR_CHANNEL_ALLOC gives it up at once and
// CreateChannel returns a null voice.
TEST_F(SoundManagerTest, AKitThatIsNotReadyDefersTheVoiceAndRunningOutDropsIt)
{
    StreamedResource resource = WriteWav("busy.wav");
    SoundHandle handle = Sounds().GetHandle(resource, 0, kPlainMode, 0, 0, false);
    {
        TestLogCapture log;
        // The count of 1 lets only this call fail, so the retry inside FrameUpdate gets through.
        FMOD_Control_FailCall("System::playSound", FMOD_ERR_NOTREADY, 1);
        SoundChannel voice = handle.CreateChannel(false);
        ASSERT_TRUE(voice.IsValid());
        EXPECT_EQ(voice.GetInstance()->GetFMODChannel(), nullptr);
        EXPECT_TRUE(HasMessage(log, "Streaming system overload -- deferring playback. FMOD Error: "));
        FrameUpdate();
        ASSERT_TRUE(voice.IsValid());
        EXPECT_NE(voice.GetInstance()->GetFMODChannel(), nullptr) << "retried by the next update";
    }
    {
        TestLogCapture log;
        // Compared again after the failure, to show that the voice made for the attempt does not
        // stay behind in the list.
        const size_t voicesBefore = Sounds().GetChannels().size();
        FMOD_Control_FailCall("System::playSound", FMOD_ERR_CHANNEL_ALLOC, 1);
        SoundChannel voice = handle.CreateChannel(false);
        EXPECT_TRUE(voice.IsNull());
        EXPECT_TRUE(HasMessage(log, "Ran out of virtual channels. Sound will not be played."));
        // Masked before comparing, since mode may carry other bits as well.
        EXPECT_EQ(log.Entries()[0].mode & kLogScriptWarning, kLogScriptWarning);
        EXPECT_EQ(Sounds().GetChannels().size(), voicesBefore);
    }
}

// A loaded sound joins the disposal queue as soon as its last handle goes, and the next frame
// destroys it. A sound that is still loading stays on the loading list instead, and even when
// queued by hand it must wait until its load has ended.
TEST_F(SoundManagerTest, DroppingTheLastHandleDisposesLoadedSoundsAndLoadingOnesOnceLoaded)
{
    StreamedResource resource = WriteWav("drop.wav");
    {
        SoundHandle handle = Sounds().GetHandle(resource, 0, kPlainMode, 0, 0, false);
        EXPECT_EQ(Sounds().GetLoadedCount(), 1u);
    }
    EXPECT_EQ(Sounds().GetDisposalCount(), 1u);
    FrameUpdate();
    EXPECT_EQ(Sounds().GetDisposalCount(), 0u);
    EXPECT_EQ(Sounds().GetLoadedCount(), 0u);

    SoundHandle loading = Sounds().GetHandle(resource, 0, kPlainMode | FMOD_NONBLOCKING, 0, 0, false);
    // A raw pointer, because Release empties the handle. The sound itself lives on in the loading
    // list, as the loading count of 1 below shows.
    SoundHandle::Instance* instance = loading.GetInstance();
    loading.Release();
    EXPECT_EQ(Sounds().GetDisposalCount(), 0u) << "still loading: not queued";
    EXPECT_EQ(Sounds().GetLoadingCount(), 1u);
    Sounds().DynamicUnload(instance);
    EXPECT_EQ(Sounds().GetDisposalCount(), 1u);
    // The sound manager alone, without the audio manager's update: the load has not ended, so the
    // entry must be reported as pending and kept.
    Sounds().Update();
    EXPECT_EQ(Sounds().GetStatistics().disposalPending, 1);
    EXPECT_EQ(Sounds().GetDisposalCount(), 1u) << "kept until its load ends";
    // After two frames the load is over and the entry is gone. Which of the two frames destroys it
    // is left open.
    FrameUpdate();
    FrameUpdate();
    EXPECT_EQ(Sounds().GetDisposalCount(), 0u);
}

// All settings are made while the sound is loading, so they can only be stored. They are made in
// exactly the reverse of the expected order, from spread back to mute, so a replay that followed
// the order of the calls would fail.
TEST_F(SoundManagerTest, TheBufferReplaysSettingsInTableOrderOnceEach)
{
    StreamedResource resource = WriteWav("buffer.wav");
    // FMOD_3D takes the place of FMOD_2D because FMOD refuses the 3D setters on a 2D sound.
    SoundHandle handle = Sounds().GetHandle(resource, 0, (kPlainMode & ~FMOD_2D) | FMOD_3D | FMOD_NONBLOCKING, 0, 0, false);
    SoundChannel voice = handle.CreateChannel(true);
    SoundChannelInstance* v = voice.GetInstance();
    FMOD_VECTOR position = {1, 2, 3}, velocity = {0, 0, 1}, orientation = {0, 0, 1};
    FMOD_REVERB_CHANNELPROPERTIES reverb = {0, -100, 0, nullptr};
    v->set3DSpread(90.0f);
    v->set3DPanLevel(0.5f);
    v->set3DMinMaxDistance(1.0f, 50.0f);
    v->set3DDopplerLevel(1.0f);
    v->set3DConeSettings(90.0f, 180.0f, 0.5f);
    v->set3DConeOrientation(&orientation);
    v->set3DAttributes(&position, &velocity);
    v->setPan(0.25f);
    v->setDelay(FMOD_DELAYTYPE_DSPCLOCK_PAUSE, 0, 90000);
    v->setDelay(FMOD_DELAYTYPE_DSPCLOCK_END, 0, 80000);
    v->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, 0, 10);
    v->setDelay(FMOD_DELAYTYPE_END_MS, 1, 2);
    v->setReverbProperties(&reverb);
    v->setPriority(7);
    v->setChannelGroup(m_Manager->GetChannelGroup_FX_UseVolume());
    v->SetPositionPCM(100);
    v->SetLoop(true);
    v->setCallback(&SoundChannelInstance::FMODChannelCallback);
    v->setMute(false);

    // Switched on only after the setters, so the log holds just what the update sends.
    FMOD_Control_RecordCalls(true);
    FrameUpdate();
    std::vector<std::string> calls = ChannelCalls(FMOD_Control_TakeCallLog());
    FMOD_Control_RecordCalls(false);
    // The first three calls prepare the new channel, the replay runs from setMute to set3DSpread,
    // and volume, frequency and pause come last. That is why setCallback appears twice: once in
    // the preparation and once as a stored setting. SetLoop reaches FMOD as setMode.
    const std::vector<std::string> kExpectedStart = {
        "Channel::setUserData", "Channel::setCallback", "Channel::getFrequency",
        "Channel::setMute", "Channel::setCallback", "Channel::setMode", "Channel::setPosition", "Channel::setChannelGroup",
        "Channel::setPriority", "Channel::setReverbProperties", "Channel::setDelay", "Channel::setDelay", "Channel::setDelay",
        "Channel::setPan", "Channel::set3DAttributes", "Channel::set3DConeOrientation", "Channel::set3DConeSettings",
        "Channel::set3DDopplerLevel", "Channel::set3DMinMaxDistance", "Channel::set3DPanLevel", "Channel::set3DSpread",
        "Channel::setVolume", "Channel::setFrequency", "Channel::setPaused"};
    // Has to be fatal: the next line builds an iterator that would run past the end of a shorter
    // log.
    ASSERT_GE(calls.size(), kExpectedStart.size());
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + kExpectedStart.size()), kExpectedStart);
    // What follows is volume and pause again: no setting is sent twice.
    for (size_t i = kExpectedStart.size(); i < calls.size(); ++i)
        EXPECT_TRUE(calls[i] == "Channel::setVolume" || calls[i] == "Channel::setFrequency" || calls[i] == "Channel::setPaused") << calls[i];
    // Four delay types were set and three setDelay calls are expected above. Reading this type
    // back must still return the stored pair, 1 and 2.
    unsigned int hi = 0, lo = 0;
    v->getDelay(FMOD_DELAYTYPE_END_MS, &hi, &lo);
    EXPECT_EQ(hi, 1u);
    EXPECT_EQ(lo, 2u);

    FMOD_Control_RecordCalls(true);
    // The voice has its channel by now. The setter and the explicit replay together may send the
    // pan only once; a value sent live and left in the buffer would give two.
    v->setPan(-0.5f);
    v->ApplyBufferedParameters();
    calls = ChannelCalls(FMOD_Control_TakeCallLog());
    FMOD_Control_RecordCalls(false);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "Channel::setPan"), 1);
}

// A velocity without a position is held back, so the replay sends no set3DAttributes at all. A pan
// level of 1.5 is stored as given in both halves; only for a voice with a channel is the value
// sent brought into range, which is why the live call succeeds and logs nothing.
TEST_F(SoundManagerTest, AVelocityAloneWaitsAndPanLevelsAreClampedOnlyLive)
{
    ExpectLogged provoked1(LogType_Error, "../../Runtime/Audio/sound/SoundChannel.cpp(80) : Error executing channel->set3DPanLevel(panlevel)");
    StreamedResource resource = WriteWav("pan.wav");
    const FMOD_MODE mode = (kPlainMode & ~FMOD_2D) | FMOD_3D;
    SoundHandle waiting = Sounds().GetHandle(resource, 0, mode | FMOD_NONBLOCKING, 0, 0, false);
    SoundChannel voice = waiting.CreateChannel(true);
    FMOD_VECTOR velocity = {0, 0, 5};
    voice->set3DAttributes(nullptr, &velocity);
    voice->set3DPanLevel(1.5f);
    EXPECT_EQ(voice->GetParameterBuffer().panlevel, 1.5f);
    TestLogCapture log;
    FMOD_Control_RecordCalls(true);
    FrameUpdate();
    std::vector<std::string> calls = ChannelCalls(FMOD_Control_TakeCallLog());
    FMOD_Control_RecordCalls(false);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "Channel::set3DAttributes"), 0);
    // The stored 1.5 reaches the kit as it is, and the kit refuses it.
    EXPECT_TRUE(HasMessage(log, "Error executing channel->set3DPanLevel(panlevel) (An invalid parameter was passed to this function.)"));

    SoundHandle live = Sounds().GetHandle(resource, 0, mode, 0, 0, false);
    SoundChannel playing = live.CreateChannel(true);
    // A capture of its own, so that the error provoked in the first half does not count against
    // the live voice.
    TestLogCapture liveLog;
    EXPECT_EQ(playing->set3DPanLevel(1.5f), FMOD_OK);
    EXPECT_TRUE(liveLog.Messages().empty());
    EXPECT_EQ(playing->GetParameterBuffer().panlevel, 1.5f);
}

// SetPositionPCM reports success although FMOD refuses the position once with FMOD_ERR_NOTREADY;
// the position is kept and sent again. The expected 2 is the refused call plus one repeat. The
// second Update would make it 3 if the position were still held after being accepted.
TEST_F(SoundManagerTest, APositionTheKitIsNotReadyForIsSentAgainUntilTaken)
{
    StreamedResource resource = WriteWav("position.wav");
    SoundHandle handle = Sounds().GetHandle(resource, 0, kPlainMode, 0, 0, false);
    SoundChannel voice = handle.CreateChannel(true);
    FMOD_Control_FailCall("Channel::setPosition", FMOD_ERR_NOTREADY, 1);
    FMOD_Control_RecordCalls(true);
    EXPECT_EQ(voice->SetPositionPCM(100), FMOD_OK);
    voice->Update();
    voice->Update();
    std::vector<std::string> calls = ChannelCalls(FMOD_Control_TakeCallLog());
    FMOD_Control_RecordCalls(false);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "Channel::setPosition"), 2);
    unsigned int position = 0;
    voice->GetPositionPCM(&position);
    EXPECT_EQ(position, 100u);
}

// The one-shot scale counts only while m_IsOneShot is set: the mix volume is 0.5 at first and then
// 0.5 * 0.6 = 0.3. The rest shows that handles to one voice become empty together, whether it ends
// by Detach or by Stop.
TEST_F(SoundManagerTest, OneShotsScaleTheirVolumeAndEndedVoicesLeaveEmptyHandles)
{
    SoundChannel voice = SoundChannel::Create(SoundHandle(), true);
    // Copying the handle makes no second voice, so Detach through one handle has to empty both.
    SoundChannel copy = voice;
    voice->m_SourceVolume = 0.5f;
    voice->m_OneShotVolumeScale = 0.6f;
    EXPECT_FLOAT_EQ(voice->GetMixVolume(), 0.5f);
    voice->m_IsOneShot = true;
    EXPECT_FLOAT_EQ(voice->GetMixVolume(), 0.3f);
    voice.Detach();
    EXPECT_TRUE(voice.IsNull());
    EXPECT_TRUE(copy.IsNull());

    StreamedResource resource = WriteWav("end.wav");
    SoundHandle handle = Sounds().GetHandle(resource, 0, kPlainMode, 0, 0, false);
    SoundChannel playing = handle.CreateChannel(false);
    SoundChannel sharer = playing;
    FMOD::Channel* channel = playing->GetFMODChannel();
    // A callback for a channel whose user data is not a voice changes nothing.
    int foreign[4] = {0x12345678, 0, 0, 0};
    // Replaces what led from the channel back to its voice, so the end callback below must find no
    // voice to act on.
    channel->setUserData(foreign);
    SoundChannelInstance::FMODChannelCallback(reinterpret_cast<FMOD_CHANNEL*>(channel), FMOD_CHANNEL_CALLBACKTYPE_END, nullptr, nullptr);
    EXPECT_TRUE(playing.IsValid());
    // Binds the channel to the voice again, since its user data was overwritten above, before Stop
    // is tested.
    playing->SetFMODChannel(channel);
    playing->Stop();
    EXPECT_TRUE(playing.IsNull());
    EXPECT_TRUE(sharer.IsNull());
}

// A written bank's one-second sound, played by the sound manager into the
// loopback output.
TEST_F(SoundManagerTest, ABankSoundPlaysThroughTheLoopbackOutputAndEndsOnce)
{
    const double amplitude = 0.5;
    // One second of sound, as many frames as are rendered below, so no trailing silence lowers the
    // measured level.
    SoundWriter::BankSubSound tone{SoundWriter::BankSubSound::kPCM16, 1, 44100, SoundWriter::MakeSinePCM16(44100, 1, 44100, 440, amplitude), {}};
    SoundWriter::BankSubSound other{SoundWriter::BankSubSound::kVorbis, 1, 44100, {}, SoundWriter::MakeSineFloat(4410, 1, 44100, 880, 0.2)};
    std::vector<uint8_t> bank = SoundWriter::WriteSoundBank({tone, other});
    // The bank sits inside a larger resource file, as built data keeps it.
    std::vector<uint8_t> file(1000 + bank.size(), 0xEE);
    std::copy(bank.begin(), bank.end(), file.begin() + 1000);
    ASSERT_TRUE(SoundWriter::WriteFile(PathOf("sounds.resource").c_str(), file));
    StreamedResource resource;
    resource.m_Source = PathOf("sounds.resource");
    // The bank starts behind 1000 filler bytes, so a loader that ignored this offset would meet
    // 0xEE where the bank's header should be.
    resource.m_Offset = 1000;
    resource.m_Size = bank.size();

    SoundHandle handle = Sounds().GetHandle(resource, 0, kPlainMode, SoundHandle::kFlagShared, 0, false);
    ASSERT_FALSE(handle.IsNull());
    EXPECT_NE(handle->m_FSB, nullptr);
    // Tells the two sounds in the bank apart: the first has 44100 frames, the second 4410.
    EXPECT_EQ(handle->GetLengthPCM(), 44100u);
    // Declared ahead of voice and so destroyed after it, because the voice is given the address of
    // this object.
    UnbindCounter source;
    SoundChannel voice = handle.CreateChannel(false);
    ASSERT_TRUE(voice.IsValid());
    voice->m_AudioSource = &source;

    std::vector<float> out = Render(44100);
    EXPECT_EQ(m_Manager->GetRealDSPTime(), 44100u);
    // The RMS of a sine is its peak divided by the square root of 2, here 0.7071 * 0.5 = 0.354,
    // accepted within 1 percent. Both sides are held to the full level, so the mono sound has to
    // arrive undiminished in each.
    EXPECT_NEAR(Rms(out, 0), 0.7071 * amplitude, 0.01 * 0.7071 * amplitude);
    EXPECT_NEAR(Rms(out, 1), 0.7071 * amplitude, 0.01 * 0.7071 * amplitude);
    // The second frame is there to catch a voice that reports its end again; one unbind is
    // expected in total.
    FrameUpdate();
    FrameUpdate();
    EXPECT_EQ(source.unbinds, 1);
    EXPECT_TRUE(voice.IsNull());
}
