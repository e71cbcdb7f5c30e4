// The audio settings, listener and source calls as scripts make them, over an audio
// manager on the kit's loopback output and a source with a clip written here.
#include <gtest/gtest.h>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ftw.h>
#include <string>
#include <unistd.h>
#include "PlatformLayer/AudioKit/AudioKitControl.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioKitServices.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Export/Tests/BindingTestEnvironment.h"
#include "Runtime/Misc/AsyncOperation.h"
#include "Runtime/Misc/Tests/TemporaryHome.h"
#include "Runtime/Misc/GOCreation.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Utilities/GlobalPreferences.h"
#include "Runtime/Utilities/UserAuthorizationManager.h"
#include "Runtime/Video/MovieTexture.h"
#include "Runtime/Video/WebCamTexture.h"
#include "PlatformLayer/VideoCapture/VideoCaptureControl.h"
#include "Tools/MovieWriter/MovieWriter.h"
#include "Tools/SoundWriter/SoundWriter.h"
#include "generated/common/modules/AudioBindings.h"

namespace
{
// One second of sound is 44100 frames at this rate, which the manager, the clip and the expected
// start clocks share, so a start one second from now is simply now + kRate.
const uint32_t kRate = 44100;

// nftw stops its walk at the first callback result that is not zero, so an entry that remove
// cannot delete ends the clean-up there.
int RemoveOne(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

// Each test gets its own manager, a one-second clip, a live source and a wrapper whose source is
// already gone. Most tests run a method of the script class AudioBindingCases through Call,
// compare the string it returns, and then look at the native objects or the log for the same
// outcome. Sound is mixed when a test asks for frames with FMOD_Control_RenderLoopback, which
// keeps clocks and measured tones repeatable.
class AudioBindings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A writable array, because mkdtemp replaces the six X characters in place and m_Folder is
        // then read from the same buffer.
        char pattern[] = "/tmp/orlim-audio-bindings-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Folder = pattern;
        SetAudioFileRoot(m_Folder);
        // The output type is chosen before the manager wakes. The rate and the context slot are
        // also filled in before AwakeFromLoad, so whatever looks for them during the awakening
        // finds the test's values.
        FMOD_Control_SetAutodetectOutput(FMOD_OUTPUTTYPE_LOOPBACK);
        m_Manager = static_cast<AudioManager*>(Object::Produce(AudioManager::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        m_Manager->m_SampleRate = kRate;
        SetManagerPtrInContext(kAudioManagerSlot, m_Manager);
        m_Manager->AwakeFromLoad(kDefaultAwakeFromLoad);

        // One second of a 1000 Hz sine at half amplitude, mono and 16 bits. SetDescription below
        // has to state the same channel count, rate and sample size as the file written here.
        const std::string path = m_Folder + "/tone.wav";
        std::vector<uint8_t> bytes = SoundWriter::WriteWavPCM16(SoundWriter::MakeSinePCM16(kRate, 1, kRate, 1000, 0.5), 1, kRate);
        ASSERT_TRUE(SoundWriter::WriteFile(path.c_str(), bytes));
        m_Clip = static_cast<AudioClip*>(Object::Produce(AudioClip::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        m_Clip->SetDescription(SampleClip::kDecompressOnLoad, 1, kRate, 16, 1.0f, 0);
        StreamedResource resource;
        resource.m_Source = path;
        // The size covers the whole WAV file, header included, and not just the samples.
        resource.m_Size = bytes.size();
        m_Clip->SetResource(resource);
        m_Clip->AwakeFromLoad(kDefaultAwakeFromLoad);

        m_Live = &MakeSource("Live");
        m_Live->SetAudioClip(m_Clip);
        AudioSource& dead = MakeSource("Dead");
        // The wrapper must be fetched while the source still exists. Destroying the game object
        // then takes the native source away and leaves m_DeadWrapper as a receiver with nothing
        // behind it.
        m_DeadWrapper = Scripting::ScriptingWrapperFor(&dead);
        DestroyObjectHighLevel(&dead.GetGameObject(), true);
    }

    void TearDown() override
    {
        // Objects go in the reverse order of their making: the source before the clip it plays,
        // and both before the manager whose kit they use.
        DestroyObjectHighLevel(&m_Live->GetGameObject(), true);
        DestroySingleObject(m_Clip);
        // The context slot is emptied first, so nothing that asks for the audio manager during its
        // destruction gets a pointer to a half-destroyed object.
        SetManagerPtrInContext(kAudioManagerSlot, nullptr);
        DestroySingleObject(m_Manager);
        FMOD_Control_SetAutodetectOutput(FMOD_OUTPUTTYPE_AUTODETECT);
        SetAudioFileRoot(std::string());
        // FTW_DEPTH hands over the contents of a folder before the folder itself, which remove
        // could not delete while it still held files. FTW_PHYS keeps the walk from following
        // symbolic links out of the folder.
        nftw(m_Folder.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
    }

    // Play on awake is switched off so that a voice exists only after a test has made its own play
    // call.
    static AudioSource& MakeSource(const char* name)
    {
        Orlim::GameObject& gameObject = CreateGameObject(name, "Transform", nullptr);
        AudioSource& source = *static_cast<AudioSource*>(AddComponent(gameObject, "AudioSource"));
        source.SetPlayOnAwake(false);
        return source;
    }

    // The cast is unchecked, so this is only for script cases that return a string. A null result
    // becomes the text "<null>", which a failed comparison can print and which cannot be mistaken
    // for an empty string.
    static std::string Text(MonoObject* result) { return result != nullptr ? scripting_cpp_string_for(reinterpret_cast<MonoString*>(result)) : "<null>"; }
    static std::string Call(const char* method, void** arguments, int count) { return Text(InvokeScriptCase("AudioBindingCases", method, arguments, count)); }
    MonoObject* Live() const { return Scripting::ScriptingWrapperFor(m_Live); }

    // Stands in for one frame of the player's loop: the manager first, then its sound manager. The
    // play test runs it before reading the start delay of the voice.
    void FrameUpdate()
    {
        m_Manager->Update();
        m_Manager->GetSoundManager()->Update();
    }

    // The kit hands out its 64-bit clock as two 32-bit halves, joined here: hi 1 and lo 5 give
    // 4294967301. The live source must have a valid channel, so callers assert that first.
    uint64_t StartDelay() const
    {
        unsigned int hi = 0, lo = 0;
        m_Live->GetChannel()->getDelay(FMOD_DELAYTYPE_DSPCLOCK_START, &hi, &lo);
        return (static_cast<uint64_t>(hi) << 32) | lo;
    }

    std::string m_Folder;
    AudioManager* m_Manager = nullptr;
    AudioClip* m_Clip = nullptr;
    AudioSource* m_Live = nullptr;
    // Receiver for the calls that must either fail on a missing source or never look at it.
    MonoObject* m_DeadWrapper = nullptr;
};
}

// The pitch setter checks the value before the receiver, so a NaN sent through the dead wrapper
// gives a warning and no exception. Volume, called at the end through the same wrapper, shows the
// usual order.
TEST_F(AudioBindings, UnusablePitchesAreRefusedEvenWithoutASource)
{
    // A null warning means that no message is looked for. The kept value is always read from the
    // live source, so a case on the dead wrapper also shows that the live one was left alone.
    struct Case { bool live; float pitch; const char* warning; float kept; };
    // The live source carries its pitch from case to case. The refused values come first and must
    // leave 1.0 in place; the accepted 2.0 stands last because any case after it would start from
    // 2.0.
    const Case kCases[] = {
        {true, INFINITY, "Attempt to set pitch to infinite value from script ignored!", 1.0f},
        {true, -INFINITY, "Attempt to set pitch to infinite value from script ignored!", 1.0f},
        {true, NAN, "Attempt to set pitch to NaN value from script ignored!", 1.0f},
        {false, NAN, "Attempt to set pitch to NaN value from script ignored!", 1.0f},
        {true, 2.0f, nullptr, 2.0f},
    };
    for (const Case& c : kCases)
    {
        BindingLogCapture log;
        float pitch = c.pitch;
        void* arguments[] = {c.live ? Live() : m_DeadWrapper, &pitch};
        const std::string result = Call("SetPitch", arguments, 2);
        EXPECT_EQ(result, "none") << c.pitch << " " << c.live;
        if (c.warning != nullptr)
        {
            const BindingLogEntry* entry = log.Find(c.warning);
            ASSERT_NE(entry, nullptr) << c.warning;
            EXPECT_EQ(entry->instanceID, c.live ? m_Live->GetInstanceID() : 0) << "a wrapper whose source is gone names none";
        }
        EXPECT_EQ(m_Live->GetPitch(), c.kept);
    }
    // A call with no receiver at all still warns, with instance ID 0.
    BindingLogCapture log;
    AudioSource_Set_Custom_PropPitch(ReadOnlyScriptingObjectOfType<AudioSource>{nullptr}, NAN);
    const BindingLogEntry* entry = log.Find("Attempt to set pitch to NaN value from script ignored!");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->instanceID, 0);

    BindingLogCapture dead;
    void* arguments[] = {m_DeadWrapper};
    EXPECT_EQ(Call("Volume", arguments, 1), "NullReferenceException:") << "other calls test the receiver first";
}

// Three script methods end in one number, the DSP clock at which the voice starts. Play counts
// samples from now, PlayDelayed counts seconds from now, and PlayScheduled takes an absolute time
// in seconds on that clock.
TEST_F(AudioBindings, PlayEntryPointsMapOntoTheStartTime)
{
    std::vector<float> out(2048 * 2);
    ASSERT_TRUE(FMOD_Control_RenderLoopback(m_Manager->GetFMODSystem(), out.data(), 2048));
    // The cases below render no more frames, so the clock still stands at this value whenever a
    // delay is added to it, and the expected starts can be compared exactly.
    const uint64_t now = m_Manager->GetRealDSPTime();
    struct Case { const char* method; int kind; double argument; uint64_t start; bool deprecated; };
    // kind: 0 Play(ulong samples), 1 PlayDelayed(float), 2 PlayScheduled(double)
    const Case kCases[] = {
        {"Play", 0, 0, 0, false},
        {"Play", 0, 44100, now + kRate, true},
        {"PlayDelayed", 1, -1, 0, false},
        {"PlayDelayed", 1, 0.5, now + kRate / 2, false},
        {"PlayScheduled", 2, -5, 0, false},
        {"PlayScheduled", 2, 3, 3 * kRate, false},
    };
    for (const Case& c : kCases)
    {
        BindingLogCapture log;
        unsigned long long samples = static_cast<unsigned long long>(c.argument);
        float seconds = static_cast<float>(c.argument);
        double time = c.argument;
        // Mono receives value arguments by address and reads them as the type the method declares.
        // The pointer must therefore lead to a variable of exactly that type: a float parameter
        // given the address of the double would read half of its bits.
        void* value = c.kind == 0 ? static_cast<void*>(&samples) : c.kind == 1 ? static_cast<void*>(&seconds) : static_cast<void*>(&time);
        void* arguments[] = {Live(), value};
        EXPECT_EQ(Call(c.method, arguments, 2), "none");
        FrameUpdate();
        ASSERT_TRUE(m_Live->GetChannel().IsValid()) << c.method << " " << c.argument;
        EXPECT_EQ(StartDelay(), c.start) << c.method << " " << c.argument;
        const BindingLogEntry* warning = log.Find("Delayed playback via the optional argument of Play is deprecated. Use PlayDelayed instead!");
        EXPECT_EQ(warning != nullptr, c.deprecated) << c.method << " " << c.argument;
        // Ends the voice so that the next case reads the delay of its own start and not one left
        // by this case.
        m_Live->Stop(true);
    }

    BindingLogCapture log;
    unsigned long long samples = 100;
    void* arguments[] = {m_DeadWrapper, &samples};
    EXPECT_EQ(Call("Play", arguments, 2), "NullReferenceException:");
    const BindingLogEntry* warning = log.Find("Delayed playback via the optional argument of Play is deprecated. Use PlayDelayed instead!");
    ASSERT_NE(warning, nullptr) << "the warning comes before the receiver test";
    EXPECT_EQ(warning->instanceID, 0);
}

// The receiver in all three calls is the dead wrapper. A call that tested it would answer with
// NullReferenceException, as Volume does, so a result of "none" proves that the source was never
// needed.
TEST_F(AudioBindings, StubsAndNullClipsNeverLookAtTheSource)
{
    BindingLogCapture log;
    // ExpectLogged announces the error with the number of times it is due, while the capture above
    // lets the test look for the same text itself.
    ExpectLogged provoked1(LogType_Error, "minVolume is not supported anymore. Use min-, maxDistance and rolloffMode instead.", 1);
    ExpectLogged provoked2(LogType_Error, "rolloffFactor is not supported anymore. Use min-, maxDistance and rolloffMode instead.", 1);
    void* dead[] = {m_DeadWrapper};
    EXPECT_EQ(Call("PlayOneShotNull", dead, 1), "none");
    EXPECT_EQ(Call("MinVolume", dead, 1), "none:0");
    EXPECT_EQ(Call("SetRolloffFactor", dead, 1), "none");
    EXPECT_NE(log.Find("minVolume is not supported anymore. Use min-, maxDistance and rolloffMode instead."), nullptr);
    EXPECT_NE(log.Find("rolloffFactor is not supported anymore. Use min-, maxDistance and rolloffMode instead."), nullptr);
}

TEST_F(AudioBindings, SourceSettingsCrossAsTheSourceKeepsThem)
{
    void* arguments[] = {Live()};
    EXPECT_EQ(Call("SourceSettings", arguments, 1), "360:0.5:-1:0.5:Linear:True");
    // Read on the native side as well, so the script's Linear and the engine's kRolloffLinear have
    // to be the same mode and not merely survive a round trip through the binding.
    EXPECT_EQ(m_Live->GetRolloffMode(), kRolloffLinear);
}

TEST_F(AudioBindings, SettingsReadAndRestartTheAudioSystem)
{
    EXPECT_EQ(Call("Settings", nullptr, 0), "44100:44100:True:4:32:512:Stereo");
    // The capture starts after the first call, so the deprecation message found below can only
    // come from SetBufferSize.
    BindingLogCapture log;
    EXPECT_EQ(Call("SetBufferSize", nullptr, 0), "512");
    EXPECT_NE(log.Find("SetDSPBufferSize is deprecated"), nullptr);
    EXPECT_EQ(m_Manager->m_DSPBufferSize, 512);
    // The restart at 48000 has to stay at the end, since the earlier expectations are written for
    // a system running at 44100.
    int rate = 48000;
    void* arguments[] = {&rate};
    EXPECT_EQ(Call("ResetTo", arguments, 1), "True:48000");
}

TEST_F(AudioBindings, TheListenerIsGlobal)
{
    EXPECT_EQ(Call("Listener", nullptr, 0), "0.25:True");
    // The script case reports the pause as True, yet the manager must be running again afterwards:
    // the case has to undo its own pause.
    EXPECT_FALSE(m_Manager->GetListenerPause());
    // The output is stereo, with speakers 0 and 1, so 2 is the first channel number that is
    // refused. The variable is set to 0 below for a call that succeeds.
    int channel = 2;
    void* outside[] = {&channel};
    EXPECT_EQ(Call("OutputData", outside, 1), "ArgumentException:AudioListener.GetOutputDataHelper failed; invalid channel:7");
    channel = 0;
    void* inside[] = {&channel};
    EXPECT_EQ(Call("OutputData", inside, 1), "none:0") << "the newest output frames: silence";
}

namespace
{
// Returns null both for a null wrapper, which a refused microphone start gives, and for a wrapper
// without a native object. The cast is unchecked, so the wrapper must belong to a clip.
AudioClip* ClipOf(MonoObject* wrapper)
{
    return wrapper != nullptr ? static_cast<AudioClip*>(Scripting::GetCachedPtrFromScriptingWrapper(wrapper)) : nullptr;
}

// Upward zero crossings per second of the left speaker.
double ToneOf(const std::vector<float>& interleaved)
{
    int crossings = 0;
    // Samples alternate left and right, so frame i has its left sample at index i * 2. The loop
    // starts at 1 because each step compares a frame with the one before it.
    const size_t frames = interleaved.size() / 2;
    for (size_t i = 1; i < frames; ++i)
        crossings += interleaved[(i - 1) * 2] < 0.0f && interleaved[i * 2] >= 0.0f ? 1 : 0;
    // The vector must hold at least one frame. One crossing more or less shifts the result by
    // 44100 / 8192, about 5.4 Hz, in a block of 8192 frames: a 440 Hz tone counts as 81 or 82
    // crossings, which give 436.1 or 441.4. A tolerance of 10 Hz covers that step.
    return crossings * static_cast<double>(kRate) / static_cast<double>(frames);
}
}

TEST_F(AudioBindings, SampleWritesCheckTheOffsetThenTheArray)
{
    struct Case { int offset; int length; const char* result; };
    // The clip has 44100 frames, so offset 44099 is the last one allowed, and four samples written
    // there are accepted although just one frame is left. The case with -1 for both values reports
    // the offset, which shows that it is tested before the array.
    const Case kCases[] = {
        {44100, 4, "ArgumentException:AudioClip.SetData failed; invalid offsetSamples:False"},
        {-1, 4, "ArgumentException:AudioClip.SetData failed; invalid offsetSamples:False"},
        {-1, -1, "ArgumentException:AudioClip.SetData failed; invalid offsetSamples:False"},
        {0, -1, "ArgumentException:AudioClip.SetData failed; invalid data:False"},
        {0, 0, "ArgumentException:AudioClip.SetData failed; invalid data:False"},
        {44099, 4, "none:True"},
    };
    MonoObject* clip = Scripting::ScriptingWrapperFor(m_Clip);
    for (const Case& c : kCases)
    {
        int offset = c.offset, length = c.length;
        void* arguments[] = {clip, &offset, &length};
        EXPECT_EQ(Call("ClipSetData", arguments, 3), c.result) << c.offset << " " << c.length;
    }
    int length = 5;
    void* read[] = {clip, &length};
    EXPECT_EQ(Call("ClipGetData", read, 2), "none:True:5") << "a mono clip fills every element";
}

// Reading from a clip that has no sound logs an error carrying the clip's ID and returns False.
// The script sees no exception, which is why the result still starts with "none".
TEST_F(AudioBindings, AClipWithoutDataIsAnErrorNotAnException)
{
    BindingLogCapture log;
    ExpectLogged provoked1(LogType_Error, "AudioClip.GetData failed; AudioClip  contains no data", 1);
    MonoObject* wrapper = AudioClip_CUSTOM_Construct_Internal();
    AudioClip* empty = ClipOf(wrapper);
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->GetSound().IsNull()) << "a constructed clip has no sound yet";
    int length = 4;
    void* arguments[] = {wrapper, &length};
    EXPECT_EQ(Call("ClipGetData", arguments, 2), "none:False:0");
    const BindingLogEntry* entry = log.Find("AudioClip.GetData failed; AudioClip  contains no data");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->instanceID, empty->GetInstanceID());
    // The fixture knows only its own m_Clip, so a clip made inside a test has to be destroyed
    // there.
    DestroySingleObject(empty);
}

TEST_F(AudioBindings, AScriptMadeClipPlaysWhatItsReaderWrites)
{
    // The script writes frames of the channel count it asked for: 65537 is heard as nothing.
    struct Case { int channels; bool stream; int kept; bool heard; };
    // 65537 is 65536 + 1, so its low 16 bits are 1, and the clip is expected to report one
    // channel. The other two counts come back unchanged.
    const Case kCases[] = {{1, true, 1, true}, {2, false, 2, true}, {65537, true, 1, false}};
    for (const Case& c : kCases)
    {
        int channels = c.channels;
        bool stream = c.stream;
        void* arguments[] = {&channels, &stream};
        AudioClip* clip = ClipOf(InvokeScriptCase("AudioBindingCases", "ToneClip", arguments, 2));
        ASSERT_NE(clip, nullptr) << c.channels;
        void* state[] = {Scripting::ScriptingWrapperFor(clip)};
        // The channel count kept by the clip is the one part of this text that differs between the
        // cases. A clip made for streaming is expected to report the same load type as one that is
        // not.
        EXPECT_EQ(Call("ClipState", state, 1), "Loaded:True:" + std::to_string(c.kept) + ":44100:44100:DecompressOnLoad:False") << c.channels;

        if (!c.heard)
        {
            DestroySingleObject(clip);
            continue;
        }
        SoundChannel voice = clip->AllocateChannel(false, 0);
        ASSERT_TRUE(voice.IsValid()) << c.channels;
        std::vector<float> out(8192 * 2);
        // The first 1024 frames are rendered and then overwritten, so the tone is measured after
        // the voice has started. The buffer is sized for the larger second block.
        ASSERT_TRUE(FMOD_Control_RenderLoopback(m_Manager->GetFMODSystem(), out.data(), 1024));
        ASSERT_TRUE(FMOD_Control_RenderLoopback(m_Manager->GetFMODSystem(), out.data(), 8192));
        EXPECT_NEAR(ToneOf(out), 440.0, 10.0) << c.channels;
        // The voice ends before its clip is destroyed below, so the mixer has no voice left on a
        // sound that is going away.
        voice->Stop();
        MonoObject* reads = InvokeScriptCase("AudioBindingCases", "ToneReads", nullptr, 0);
        // The script returns a boxed int. A count above zero shows that the sound came from calls
        // to the script's own reader.
        EXPECT_GT(*static_cast<int*>(mono_object_unbox(reads)), 0);
        DestroySingleObject(clip);
    }
}

// Follows one pair of devices through the refusal in the preferences, the permission, a recording
// and its end. The order matters: the recording can only start once the preference has been turned
// back on and the authorization requested.
TEST_F(AudioBindings, MicrophonesAreNamedDevicesAndAnUnknownNameRecordsFromTheFirst)
{
    // Made before any preference is read, so that the first listing sees a default install
    // whatever the machine's own preferences hold.
    TemporaryHome home;
    // The driver list belongs to the kit and not to the fixture, so it is emptied before the test
    // adds its two devices and again at the end. Record driver 0 is then the first Desk.
    FMOD_Control_ClearRecordDrivers();
    FMOD_Control_AddRecordDriver("Desk", FMOD_CAPS_OUTPUT_FORMAT_PCM16, 8000, 48000, 440.0f);
    // A second device of the same name is listed as "Desk 1". Its narrower range of rates, 16000
    // to 44100, lets MicrophoneState tell the two apart.
    FMOD_Control_AddRecordDriver("Desk", FMOD_CAPS_OUTPUT_FORMAT_PCM16, 16000, 44100, 440.0f);
    // A default install lists the microphones; the user's refusal in the player's
    // preferences takes them away: no devices, no clip.
    EXPECT_EQ(Call("MicrophoneDevices", nullptr, 0), "Desk|Desk 1");
    ASSERT_TRUE(SetGlobalBoolPreference(kAllowMicrophonePreference, false));
    EXPECT_EQ(Call("MicrophoneDevices", nullptr, 0), "");
    MonoString* unknown = scripting_string_new("Nobody");
    int seconds = 1, frequency = 8000;
    // This argument list serves both start calls. It holds the addresses of the two ints, so they
    // must stay in scope until the second call.
    void* start[] = {unknown, &seconds, &frequency};
    EXPECT_EQ(InvokeScriptCase("AudioBindingCases", "StartMicrophone", start, 3), nullptr);

    ASSERT_TRUE(SetGlobalBoolPreference(kAllowMicrophonePreference, true));
    GetUserAuthorizationManager().RequestUserAuthorization(kUserAuthorizationMicrophone)->Release();
    EXPECT_EQ(Call("MicrophoneDevices", nullptr, 0), "Desk|Desk 1");
    MonoObject* clipWrapper = InvokeScriptCase("AudioBindingCases", "StartMicrophone", start, 3);
    ASSERT_NE(clipWrapper, nullptr);
    AudioClip* clip = ClipOf(clipWrapper);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(std::string(clip->GetName()), "Microphone");
    EXPECT_TRUE(m_Manager->IsRecording(0));
    // Bounded by time: on a loaded machine the driver's thread can lag far.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Polls every 5 ms until the first samples arrive. Running out of time does not fail here: the
    // loop just ends, and the expected True for the first microphone's position below then reports
    // it.
    while (m_Manager->GetRecordPosition(0) == 0 && std::chrono::steady_clock::now() < deadline)
        usleep(5000);
    void* second[] = {scripting_string_new("Desk 1")};
    EXPECT_EQ(Call("MicrophoneState", second, 1), "False:False:16000:44100");
    void* first[] = {unknown};
    // A name that no device has stands for the first one, so this reads True and the range of the
    // first Desk, while "Desk 1" above is not recording.
    EXPECT_EQ(Call("MicrophoneState", first, 1), "True:True:8000:48000");
    EXPECT_EQ(Call("EndMicrophone", first, 1), "False");
    // The clip goes after EndMicrophone, since a running recording would still be writing into it.
    DestroySingleObject(clip);
    GetUserAuthorizationManager().Reset();
    FMOD_Control_ClearRecordDrivers();
}

TEST_F(AudioBindings, ScriptsPlayAMovieAndReachItsLoopDurationAndClip)
{
    MovieWriter::MovieDescription description;
    description.frames = 4;
    // The duration is given as a text comment in the movie's Theora stream, and MovieState is
    // expected to report this 0.16.
    description.theoraComments = {"DURATION=0.16"};
    const std::vector<uint8_t> bytes = MovieWriter::WriteOggMovie(description);
    MovieTexture* movie = static_cast<MovieTexture*>(Object::Produce(MovieTexture::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    movie->Reset();
    movie->SetMovieData(bytes.data(), bytes.size());
    movie->AwakeFromLoad(kDefaultAwakeFromLoad);
    void* arguments[] = {Scripting::ScriptingWrapperFor(movie)};
    EXPECT_EQ(Call("MovieState", arguments, 1), "False:True:False:True:0.16:none");
    EXPECT_TRUE(movie->GetLoop()) << "the loop flag is the decoder's";
    AudioClip* clip = static_cast<AudioClip*>(Object::Produce(AudioClip::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    movie->SetMovieAudioClip(clip);
    // The leading False of the first call is now True: the loop flag set by that call stayed on
    // the movie. The last field changes from none to clip once an audio clip is attached.
    EXPECT_EQ(Call("MovieState", arguments, 1), "True:True:False:True:0.16:clip");
    EXPECT_EQ(Call("MoviePlayback", arguments, 1), "True:True:False");

    DestroySingleObject(movie);
    DestroySingleObject(clip);
    // rfind with position 0 can match only at the start, so this tests for a prefix and leaves the
    // rest of the exception text open.
    EXPECT_EQ(Call("MovieLoopOnDestroyed", arguments, 1).rfind("NullReferenceException", 0), 0u);
}

namespace
{
// The factory below makes the same native class as the ordinary route, so this count is what tells
// a test which of the two was taken.
int gRegisteredCamerasMade = 0;

BaseWebCamTexture* MakeRegisteredCamera()
{
    ++gRegisteredCamerasMade;
    return static_cast<BaseWebCamTexture*>(Object::Produce(WebCamTexture::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
}

// Cameras of the capture layer's test devices, and one registered camera source.
class WebCamBindings : public AudioBindings
{
protected:
    void SetUp() override
    {
        AudioBindings::SetUp();
        // The names cover three situations: "Cam" is both a system device and a registered one,
        // "Front" is known only to the capture layer, and "Extra" is only registered. The list
        // must show "Cam" once.
        VideoCapture_Control_AddDevice(VideoCaptureTestDevice{"Cam", kVideoCapturePositionUnspecified, {{4, 4}}, {}, false});
        VideoCapture_Control_AddDevice(VideoCaptureTestDevice{"Front", kVideoCapturePositionFront, {{4, 4}}, {}, false});
        RegisterWebCamDevice("Cam", true, &MakeRegisteredCamera);
        RegisterWebCamDevice("Extra", true, &MakeRegisteredCamera);
    }
    void TearDown() override
    {
        // A test may already have destroyed its texture. Such a wrapper has no native object
        // behind it and is passed over.
        for (MonoObject* wrapper : m_Cameras)
            if (Object* texture = static_cast<Object*>(Scripting::GetCachedPtrFromScriptingWrapper(wrapper)))
                DestroySingleObject(texture);
        // Registrations and test devices outlive the fixture, so they are taken back here or the
        // next test would list them too.
        UnregisterWebCamDevice("Cam");
        UnregisterWebCamDevice("Extra");
        VideoCapture_Control_ClearDevices();
        AudioBindings::TearDown();
    }

    MonoObject* NewCamera(const char* device, int width = 0, int height = 0, int fps = 0)
    {
        void* arguments[] = {scripting_string_new(device), &width, &height, &fps};
        MonoObject* camera = InvokeScriptCase("AudioBindingCases", "NewWebCam", arguments, 4);
        // Each camera is noted as soon as it is made, so TearDown destroys its texture even when
        // an assertion ends the test early.
        m_Cameras.push_back(camera);
        return camera;
    }
    static BaseWebCamTexture* Native(MonoObject* camera) { return static_cast<BaseWebCamTexture*>(Scripting::GetCachedPtrFromScriptingWrapper(camera)); }
    static std::string CameraCase(const char* method, MonoObject* camera)
    {
        void* arguments[] = {camera};
        return Call(method, arguments, 1);
    }

    std::vector<MonoObject*> m_Cameras;
};
}

TEST_F(WebCamBindings, ScriptsListEveryCameraOnceWithRegisteredSourcesAfterTheSystems)
{
    // Cam has no plus sign although it was registered with true, so the entry kept for a doubled
    // name is the one from the system.
    EXPECT_EQ(Call("WebCamDevices", nullptr, 0), "Cam;Front+;Extra+;");
}

TEST_F(WebCamBindings, ScriptsCreateCamerasWithTheirRequestAndTheDefaultDevice)
{
    struct Case { const char* device; int width, height, fps; const char* state; int factoryCalls; };
    // Naming "Cam" counts one factory call although the system has a device of that name, so a
    // registered name wins. The second case also ends on Cam but counts none.
    const Case kCases[] = {
        {"Front", 640, 480, 30, "Front:640:480:30:False:0:False:False", 0},
        {"", 0, 0, 0, "Cam:0:0:0:False:0:False:False", 0},
        // A registered name makes its texture through the source's own factory.
        {"Extra", 7, 5, 3, "Extra:7:5:3:False:0:False:False", 1},
        {"Cam", 0, 0, 0, "Cam:0:0:0:False:0:False:False", 1},
    };
    for (const Case& c : kCases)
    {
        gRegisteredCamerasMade = 0;
        MonoObject* camera = NewCamera(c.device, c.width, c.height, c.fps);
        ASSERT_NE(Native(camera), nullptr) << c.device;
        EXPECT_EQ(CameraCase("WebCamState", camera), c.state) << c.device;
        EXPECT_EQ(gRegisteredCamerasMade, c.factoryCalls) << c.device;
    }
    // The new device name, "Other", belongs to no camera of this fixture, and still the setters
    // accept it and read it back.
    MonoObject* camera = NewCamera("Front");
    EXPECT_EQ(CameraCase("WebCamSettings", camera), "Other:320:240:12.5:False:0:False:False");
    EXPECT_EQ(Native(camera)->m_RequestedFPS, 12.5f) << "the requests are stored and do nothing more";
}

TEST_F(WebCamBindings, ScriptsPlayPauseAndStopACamera)
{
    MonoObject* camera = NewCamera("Front");
    EXPECT_EQ(CameraCase("WebCamPlayback", camera), "True:True:False");
    // The script's view is not enough: the capture layer must also report that the device was let
    // go after the stop.
    EXPECT_EQ(VideoCapture_Control_GetState("Front").running, false);
    // The script wrapper in the local variable outlives the texture, and the last call uses it as
    // a receiver that is gone.
    DestroySingleObject(Native(camera));
    m_Cameras.clear();
    EXPECT_EQ(CameraCase("WebCamOnDestroyed", camera).rfind("NullReferenceException", 0), 0u);
}

TEST_F(WebCamBindings, PixelReadsRefuseAStoppedCameraAndReadARunningOnesPicture)
{
    // The three refusals all come from the first WebCamPixels call, made before Play. The length
    // errors come once from each call, with 16 * 16 for the stopped camera and 4 * 4 for the
    // running one.
    ExpectLogged provoked1(LogType_Error, "Cannot get pixels when webcam is not running", 3);
    ExpectLogged provoked2(LogType_Error, "Input color array length needs to match width * height, but 3 != 16 * 16", 1);
    ExpectLogged provoked3(LogType_Error, "Input color array length needs to match width * height, but 3 != 4 * 4", 1);
    MonoObject* camera = NewCamera("Front");
    {
        // This capture closes with its block, so the one opened after Play holds messages of the
        // running camera alone.
        BindingLogCapture log;
        EXPECT_EQ(CameraCase("WebCamPixels", camera), "0,0,0,0|0|2:0,0,0,0|256:0,0,0,0|null");
        const BindingLogEntry* refusal = log.Find("Cannot get pixels when webcam is not running");
        ASSERT_NE(refusal, nullptr);
        EXPECT_EQ(refusal->instanceID, 0);
        EXPECT_NE(log.Find("Input color array length needs to match width * height, but 3 != 16 * 16"), nullptr);
    }
    BaseWebCamTexture* texture = Native(camera);
    texture->Play();
    ASSERT_TRUE(texture->IsRunning());
    // BGRA pixels that tell their place: B = 51 × x, G = 51 × y, R = 255.
    std::vector<uint8_t> frame(4 * 4 * 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
        {
            // Rows follow each other without gaps, four bytes per pixel: pixel (1, 3) begins at (3
            // * 4 + 1) * 4 = 52 of the 64 bytes.
            uint8_t* pixel = &frame[size_t(y * 4 + x) * 4];
            pixel[0] = uint8_t(51 * x);
            pixel[1] = uint8_t(51 * y);
            pixel[2] = 255;
            pixel[3] = 255;
        }
    VideoCapture_Control_PushFrame("Front", 4, 4, 16, frame);
    // The frame has to be delivered before Update is called, or Update could find nothing new and
    // the reads below would not see this picture.
    ASSERT_TRUE(VideoCapture_Control_WaitUntilDelivered("Front", 5000));
    texture->Update();
    BindingLogCapture log;
    // Pixel (1, 0) is the camera's bottom row, second column; 32-bit reads give RGBA.
    EXPECT_EQ(CameraCase("WebCamPixels", camera), "1,0.6,0.200000018,1|0|2:1,0.6,0.200000018,1|16:255,153,0,255|null");
    EXPECT_EQ(log.Find("Cannot get pixels"), nullptr);
    EXPECT_NE(log.Find("Input color array length needs to match width * height, but 3 != 4 * 4"), nullptr);
    texture->Stop();
}
