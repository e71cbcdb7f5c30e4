// Reverb zones, filters and script audio filters as scripts reach them, over an
// audio manager on the kit's loopback output.
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ftw.h>
#include <mono/metadata/mono-gc.h>
#include <string>
#include <thread>
#include <unistd.h>
#include "PlatformLayer/AudioKit/AudioKitControl.h"
#include "Runtime/Audio/AudioChorusFilter.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioEchoFilter.h"
#include "Runtime/Audio/AudioKitServices.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Audio/AudioReverbFilter.h"
#include "Runtime/Audio/AudioReverbPresets.h"
#include "Runtime/Audio/AudioReverbZone.h"
#include "Runtime/Audio/AudioScriptBufferManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Export/Tests/BindingTestEnvironment.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Interfaces/IAudio.h"
#include "Runtime/Misc/GOCreation.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/VezeVezozazuv.h"
#include "Runtime/Scripting/Backend/ScriptingInvocation.h"
#include "Runtime/Scripting/Scripting.h"
#include "Tools/SoundWriter/SoundWriter.h"

namespace
{
const uint32_t kRate = 44100;

// Returns the result of remove to nftw, for which zero means that the walk goes on.
int RemoveOne(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

// Takes the root mean square over both speakers together, starting at firstFrame; count is in
// samples, two per frame. A steady ±0.25 gives 0.25, and a sine of amplitude 0.5 gives about
// 0.354. Starting past the end gives 0 and avoids a division by zero.
double Rms(const std::vector<float>& interleaved, size_t firstFrame)
{
    double sum = 0.0;
    size_t count = 0;
    for (size_t i = firstFrame * 2; i < interleaved.size(); ++i, ++count)
        sum += static_cast<double>(interleaved[i]) * interleaved[i];
    return count > 0 ? std::sqrt(sum / count) : 0.0;
}

// Filters are driven in two ways here. RunBlock calls the read callback directly on the calling
// thread, which gives exact control over the samples; Render lets the kit mix whole frames, with
// sources, bypass states and the mixer's lock taking part. Tests read what the scripts saw through
// script methods or static fields.
class AudioFilterScripts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/orlim-audio-filters-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Folder = pattern;
        SetAudioFileRoot(m_Folder);
        FMOD_Control_SetAutodetectOutput(FMOD_OUTPUTTYPE_LOOPBACK);
        m_Manager = static_cast<AudioManager*>(Object::Produce(AudioManager::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        m_Manager->m_SampleRate = kRate;
        SetManagerPtrInContext(kAudioManagerSlot, m_Manager);
        m_Manager->AwakeFromLoad(kDefaultAwakeFromLoad);
        // The current audio interface is remembered before the module is initialized and put back
        // after the module is cleaned up. Saving it any later could keep the module's own
        // interface instead.
        m_SavedAudio = GetIAudio();
        InitializeAudioModule();
        // The recorder keeps its notes in script statics, which last from one test to the next, so
        // each test starts by clearing them.
        Call("RecordingAudioFilter", "Clear");
    }

    void TearDown() override
    {
        // Objects are looked up by instance ID because a test may have destroyed some of them
        // itself: the lookup then gives null, where a stored pointer would dangle.
        for (int id : m_GameObjects)
            if (Object* gameObject = Object::IDToPointer(id))
                DestroyObjectHighLevel(gameObject, true);
        // The clip goes after the game objects, so no source still refers to it. It stays null in
        // tests that never call Tone.
        if (m_Clip != nullptr)
            DestroySingleObject(m_Clip);
        SetManagerPtrInContext(kAudioManagerSlot, nullptr);
        // The manager goes while the audio module is still up; only then is the module cleaned up
        // and the earlier interface restored.
        DestroySingleObject(m_Manager);
        CleanupAudioModule();
        SetIAudio(m_SavedAudio);
        FMOD_Control_SetAutodetectOutput(FMOD_OUTPUTTYPE_AUTODETECT);
        SetAudioFileRoot(std::string());
        nftw(m_Folder.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
    }

    // Makes an object that has just a transform and records its ID, so that TearDown destroys it.
    // Tests should create their objects through this method.
    Orlim::GameObject& Make(const char* name)
    {
        Orlim::GameObject& gameObject = CreateGameObject(name, "Transform", nullptr);
        m_GameObjects.push_back(gameObject.GetInstanceID());
        return gameObject;
    }

    static VezeVezozazuv& AddScript(Orlim::GameObject& gameObject, const char* className)
    {
        MonoClass* klass = GetMonoManager().GetMonoClassWithAssemblyName(className, "", "Assembly-CSharp.dll");
        EXPECT_NE(klass, nullptr) << className;
        std::string error;
        // Script components share one native class, and klass decides which script is attached. If
        // the component is refused, the reason arrives in the error string and is printed with the
        // failed expectation.
        Orlim::Component* script = AddComponent(gameObject, ClassID(VezeVezozazuv), klass, &error);
        EXPECT_NE(script, nullptr) << error;
        return *static_cast<VezeVezozazuv*>(script);
    }

    // Writes a one-second 1000 Hz sine and loads it as a clip. Call it once per test at most:
    // m_Clip has room for one clip, and TearDown destroys the one it finds there.
    AudioClip& Tone(float amplitude)
    {
        const std::string path = m_Folder + "/tone.wav";
        std::vector<uint8_t> bytes = SoundWriter::WriteWavPCM16(SoundWriter::MakeSinePCM16(kRate, 1, kRate, 1000, amplitude), 1, kRate);
        EXPECT_TRUE(SoundWriter::WriteFile(path.c_str(), bytes));
        m_Clip = static_cast<AudioClip*>(Object::Produce(AudioClip::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        m_Clip->SetDescription(SampleClip::kDecompressOnLoad, 1, kRate, 16, 1.0f, 0);
        StreamedResource resource;
        resource.m_Source = path;
        resource.m_Size = bytes.size();
        m_Clip->SetResource(resource);
        m_Clip->AwakeFromLoad(kDefaultAwakeFromLoad);
        return *m_Clip;
    }

    std::vector<float> Render(unsigned int frames)
    {
        // The output is interleaved stereo, so the buffer needs two floats for each frame: 1024
        // frames take 2048.
        std::vector<float> out(static_cast<size_t>(frames) * 2, 0.0f);
        EXPECT_TRUE(FMOD_Control_RenderLoopback(m_Manager->GetFMODSystem(), out.data(), frames));
        return out;
    }

    void FrameUpdate()
    {
        m_Manager->Update();
        m_Manager->GetSoundManager()->Update();
    }

    static std::string Text(MonoObject* result) { return result != nullptr ? scripting_cpp_string_for(reinterpret_cast<MonoString*>(result)) : "<null>"; }
    static std::string Call(const char* className, const char* method, void** arguments = nullptr, int count = 0)
    {
        return Text(InvokeScriptCase(className, method, arguments, count));
    }
    // Reads a static int of a script class straight from Mono, without running any script code.
    // The field must be an int, because the value is copied by the field's own size into the local
    // variable.
    static int StaticInt(const char* className, const char* field)
    {
        MonoClass* klass = GetMonoManager().GetMonoClassWithAssemblyName(className, "", "Assembly-CSharp.dll");
        MonoClassField* f = mono_class_get_field_from_name(klass, field);
        int value = 0;
        mono_field_static_get_value(mono_class_vtable(mono_domain_get(), klass), f, &value);
        return value;
    }

    // Runs the filter's read callback as the kit's mixer thread would.
    static void RunBlock(FMOD::DSP* dsp, float* in, float* out, unsigned int frames, int channels)
    {
        // All of the state is zero except the instance, from which the callback has to find its
        // filter. Both buffers must hold frames * channels floats, as the one channel count is
        // passed for input and output. The call is synchronous, so the output can be compared as
        // soon as it returns.
        FMOD_DSP_STATE state = {};
        state.instance = reinterpret_cast<FMOD_DSP*>(dsp);
        AudioCustomFilter::readCallback(&state, in, out, frames, channels, channels);
    }

    std::string m_Folder;
    AudioManager* m_Manager = nullptr;
    AudioClip* m_Clip = nullptr;
    // The interface that was active before SetUp, given back in TearDown.
    IAudio* m_SavedAudio = nullptr;
    std::vector<int> m_GameObjects;
};

// The class name and T must agree, because the result is cast without a check: "AudioSource" goes
// with AddComponentOf<AudioSource>.
template<class T>
T& AddComponentOf(Orlim::GameObject& gameObject, const char* name)
{
    Orlim::Component* component = AddComponent(gameObject, name);
    EXPECT_NE(component, nullptr) << name;
    return *static_cast<T*>(component);
}
}

// ----------------------------------------------------------------------------
// Bindings

TEST_F(AudioFilterScripts, ZoneSettersClampWhileFilterSettersStoreAsGiven)
{
    Orlim::GameObject& gameObject = Make("Zone");
    // Filters need an audio source or listener beside them.
    AddComponentOf<AudioSource>(gameObject, "AudioSource").SetPlayOnAwake(false);
    AudioReverbZone& zone = AddComponentOf<AudioReverbZone>(gameObject, "AudioReverbZone");
    MonoObject* zoneWrapper = Scripting::ScriptingWrapperFor(&zone);
    struct RoomCase { int set; const char* expected; };
    // The room is held between -10000 and 0: 500 becomes 0, -20000 becomes -10000, and -300 lies
    // inside and stays as it is.
    const RoomCase kRooms[] = {{500, "none:0:1"}, {-20000, "none:-10000:1"}, {-300, "none:-300:1"}};
    for (const RoomCase& c : kRooms)
    {
        int room = c.set;
        void* arguments[] = {zoneWrapper, &room};
        EXPECT_EQ(Call("AudioBindingCases", "ZoneRoom", arguments, 2), c.expected) << c.set << ": clamped, and the preset number stays";
    }
    struct DelayCase { float set; const char* expected; };
    // 0.2 lies inside the range and is kept, while 1.0 is cut to the upper limit of 0.3.
    const DelayCase kDelays[] = {{0.2f, "0.2"}, {1.0f, "0.3"}};
    for (const DelayCase& c : kDelays)
    {
        float delay = c.set;
        void* arguments[] = {zoneWrapper, &delay};
        EXPECT_EQ(Call("AudioBindingCases", "ZoneReflectionsDelay", arguments, 2), c.expected);
    }

    AudioEchoFilter& echo = AddComponentOf<AudioEchoFilter>(gameObject, "AudioEchoFilter");
    // The fraction is dropped on the way through the binding, so 500.7 reads back as 500, but a
    // large value such as 7000 is left alone.
    float delay = 500.7f;
    void* echoArguments[] = {Scripting::ScriptingWrapperFor(&echo), &delay};
    EXPECT_EQ(Call("AudioBindingCases", "EchoDelay", echoArguments, 2), "500");
    delay = 7000.0f;
    EXPECT_EQ(Call("AudioBindingCases", "EchoDelay", echoArguments, 2), "7000") << "script setters do not clamp";
    float sent = 0.0f;
    ASSERT_NE(echo.GetDSP(), nullptr);
    // Parameter 0 of the kit's echo unit is its delay. Reading it from the unit shows the value
    // the mixer uses, apart from what the component has stored.
    echo.GetDSP()->getParameter(0, &sent, nullptr, 0);
    EXPECT_EQ(sent, 7000.0f) << "sent as stored";

    AudioReverbFilter& reverb = AddComponentOf<AudioReverbFilter>(gameObject, "AudioReverbFilter");
    MonoObject* reverbWrapper = Scripting::ScriptingWrapperFor(&reverb);
    // Under preset 1 the room reads -1000, the preset's own value. With the user preset, number
    // 27, the script's -50 is seen. The dry level is -200 both times, as no preset overrides it.
    int preset = 1;
    void* reverbArguments[] = {reverbWrapper, &preset};
    EXPECT_EQ(Call("AudioBindingCases", "ReverbFilterRoomAndDry", reverbArguments, 2), "1:-1000:-200") << "a preset's room wins, the dry level is the script's";
    preset = kReverbPresetUser;
    EXPECT_EQ(Call("AudioBindingCases", "ReverbFilterRoomAndDry", reverbArguments, 2), "27:-50:-200");
}

TEST_F(AudioFilterScripts, ChorusFeedbackIsAStubEvenOnADestroyedFilterWhileOtherCallsTestTheReceiver)
{
    Orlim::GameObject& gameObject = Make("Chorus");
    AddComponentOf<AudioSource>(gameObject, "AudioSource").SetPlayOnAwake(false);
    AudioChorusFilter& chorus = AddComponentOf<AudioChorusFilter>(gameObject, "AudioChorusFilter");
    AudioReverbZone& zone = AddComponentOf<AudioReverbZone>(gameObject, "AudioReverbZone");
    // Both wrappers are fetched while the components exist, since they are used again after the
    // game object is gone.
    MonoObject* chorusWrapper = Scripting::ScriptingWrapperFor(&chorus);
    MonoObject* zoneWrapper = Scripting::ScriptingWrapperFor(&zone);
    void* live[] = {chorusWrapper};
    EXPECT_EQ(Call("AudioBindingCases", "ChorusFeedback", live, 1), "none:0");
    // Takes both components along with the object. TearDown later finds no object for this ID and
    // skips it.
    DestroyObjectHighLevel(&gameObject, true);
    EXPECT_EQ(Call("AudioBindingCases", "ChorusFeedback", live, 1), "none:0");
    int room = 0;
    void* dead[] = {zoneWrapper, &room};
    EXPECT_EQ(Call("AudioBindingCases", "ZoneRoom", dead, 2), "NullReferenceException::0:-1");
}

// ----------------------------------------------------------------------------
// Script filters

TEST_F(AudioFilterScripts, AStereoBlockReachesTheScriptAsOneArrayWithItsChannelCount)
{
    Orlim::GameObject& gameObject = Make("Filter");
    VezeVezozazuv& script = AddScript(gameObject, "RecordingAudioFilter");
    FMOD::DSP* dsp = script.GetDSP();
    ASSERT_NE(dsp, nullptr) << "an enabled script with the callback on an active object has its filter";
    ASSERT_NE(CustomFilterOf(dsp), nullptr);
    // Starts as true, the opposite of what is expected, so a getBypass that wrote nothing would be
    // noticed.
    bool bypass = true;
    dsp->getBypass(&bypass);
    EXPECT_FALSE(bypass) << "added to the managers, the component un-bypasses its filter";

    // The input is a ramp in which no two samples are equal, so a swapped or shifted sample would
    // show. Steps of 1/2048 are exact in a float, which allows the plain comparison, and the -1 in
    // the output marks samples that were never written.
    std::vector<float> in(2048), out(2048, -1.0f);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<float>(i) / 2048.0f;
    RunBlock(dsp, in.data(), out.data(), 1024, 2);
    // One call, 2048 samples, 2 channels. Taking the record also resets it, as the next block is
    // again counted as the first.
    EXPECT_EQ(Call("RecordingAudioFilter", "Take"), "1:2048:2");
    EXPECT_EQ(out, in) << "the array comes back into the output";

    // A block beyond the array grows it before the script sees it.
    AudioScriptBufferManager* buffers = m_Manager->GetScriptBufferManager();
    const uintptr_t allocated = buffers->GetFilterArrayAllocatedLength();
    // Chosen to be just larger than the array: with 4096 samples allocated this gives 2064 frames,
    // or 4128 samples, 32 more than there is room for.
    const unsigned int frames = static_cast<unsigned int>(allocated / 2 + 16);
    std::vector<float> bigIn(frames * 2, 0.5f), bigOut(frames * 2, 0.0f);
    RunBlock(dsp, bigIn.data(), bigOut.data(), frames, 2);
    EXPECT_EQ(Call("RecordingAudioFilter", "Take"), "1:" + std::to_string(frames * 2) + ":2");
    EXPECT_GE(buffers->GetFilterArrayAllocatedLength(), frames * 2u);
    EXPECT_EQ(bigOut, bigIn);

    // RunBlock calls the callback directly, past the mixer's own handling of bypassed units, so
    // the callback itself has to leave the script of a disabled component alone.
    script.SetEnabled(false);
    RunBlock(dsp, in.data(), out.data(), 1024, 2);
    EXPECT_EQ(Call("RecordingAudioFilter", "Take"), "0:-1:-1") << "a disabled component's script is not called";
}

TEST_F(AudioFilterScripts, FilteringAllocatesNothingManagedPerBlock)
{
    Orlim::GameObject& gameObject = Make("Filter");
    FMOD::DSP* dsp = AddScript(gameObject, "RecordingAudioFilter").GetDSP();
    ASSERT_NE(dsp, nullptr);
    std::vector<float> in(2048, 0.25f), out(2048);
    // One block runs before the first measurement, so that anything allocated once, on first use,
    // is not counted.
    RunBlock(dsp, in.data(), out.data(), 1024, 2);
    const int64_t before = mono_gc_get_used_size();
    // Block sizes go round through 1024, 924 and so on down to 424 frames. A new array per block
    // would cost at least 424 * 2 * 4 = 3392 bytes each time, over 1.6 million bytes in 500
    // blocks, far beyond the limit of 4096.
    for (int i = 0; i < 500; ++i)
        RunBlock(dsp, in.data(), out.data(), 1024 - (i % 7) * 100, 2);
    const int64_t grown = mono_gc_get_used_size() - before;
    EXPECT_LT(grown, 4096) << "500 blocks of varying length share one array";
}

TEST_F(AudioFilterScripts, AThrowingScriptLogsEachBlockAndLeavesTheOutputUnwritten)
{
    Orlim::GameObject& gameObject = Make("Thrower");
    VezeVezozazuv& script = AddScript(gameObject, "ThrowingAudioFilter");
    FMOD::DSP* dsp = script.GetDSP();
    ASSERT_NE(dsp, nullptr);
    // The -2 in the output is a value the filter could not have produced from an input of 0.5, so
    // finding it everywhere afterwards proves that nothing was copied back.
    std::vector<float> in(256, 0.5f), out(256, -2.0f);
    BindingLogCapture log;
    // One exception is due for each of the three blocks: the first failure must neither silence
    // the later ones nor switch the script off.
    ExpectLogged provoked1(LogType_Exception, "InvalidOperationException: filter failed", 3);
    for (int i = 0; i < 3; ++i)
        RunBlock(dsp, in.data(), out.data(), 128, 2);
    int exceptions = 0;
    for (const BindingLogEntry& entry : log.entries)
        if (entry.text.find("filter failed") != std::string::npos)
        {
            ++exceptions;
            // The log entry has to lead back to the component whose script threw.
            EXPECT_EQ(entry.instanceID, script.GetInstanceID());
        }
    EXPECT_EQ(exceptions, 3);
    EXPECT_EQ(out, std::vector<float>(256, -2.0f));
}

// Two threads push blocks through two separate filters of the same script class. The script counts
// its blocks and the highest number of calls inside it at one time, which must stay at 1.
TEST_F(AudioFilterScripts, TwoFiltersOnTwoThreadsNeverRunTheirScriptsAtOnce)
{
    Call("OverlapProbeAudioFilter", "Clear");
    FMOD::DSP* first = AddScript(Make("First"), "OverlapProbeAudioFilter").GetDSP();
    FMOD::DSP* second = AddScript(Make("Second"), "OverlapProbeAudioFilter").GetDSP();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    const int kBlocks = 200;
    // The second thread spins on this flag, so both loops begin at nearly the same time and really
    // compete. Without it one thread might finish before the other had started.
    std::atomic<bool> go(false);
    std::thread other([&] {
        std::vector<float> in(512), out(512);
        while (!go.load())
        {
        }
        for (int i = 0; i < kBlocks; ++i)
            RunBlock(second, in.data(), out.data(), 256, 2);
    });
    std::vector<float> in(512), out(512);
    go.store(true);
    for (int i = 0; i < kBlocks; ++i)
        RunBlock(first, in.data(), out.data(), 256, 2);
    // The statics are read after the join, when no block can still be running. The total of 400
    // also shows that no block was skipped to avoid an overlap.
    other.join();
    EXPECT_EQ(StaticInt("OverlapProbeAudioFilter", "blocks"), 2 * kBlocks);
    EXPECT_EQ(StaticInt("OverlapProbeAudioFilter", "mostAtOnce"), 1);
}

// The mixer holds its lock through a filter script, which may make a wrapper and so take the
// object-creation lock; destroying another filter's object must not release that filter
// while holding the creation lock, or both threads wait for each other for good.
TEST_F(AudioFilterScripts, DestroyingAFilterWhileAnotherScriptHoldsTheMixerLeavesNoThreadWaitingForever)
{
    // The script's state is static, and the test waits on it and checks it at the end, so an old
    // value has to be cleared first.
    Call("StallingAudioFilter", "Clear");
    Orlim::GameObject& playing = Make("Playing");
    AudioSource& source = AddComponentOf<AudioSource>(playing, "AudioSource");
    source.SetPlayOnAwake(false);
    source.SetAudioClip(&Tone(0.5f));
    source.SetLoop(true);
    ASSERT_NE(AddScript(playing, "StallingAudioFilter").GetDSP(), nullptr);
    Orlim::GameObject& doomed = Make("Doomed");
    ASSERT_NE(AddScript(doomed, "TellingAudioFilter").GetDSP(), nullptr);
    source.Play();
    // The source must be playing before the mixing thread starts, so that rendering runs its
    // script filter while the other object is destroyed.
    FrameUpdate();

    std::atomic<bool> finished(false);
    // Gives the test 1000 waits of 20 ms, about 20 seconds. After that it ends the whole process
    // with _Exit, because threads that wait for each other can never be joined and a normal exit
    // might wait as well.
    std::thread watchdog([&] {
        for (int i = 0; i < 1000 && !finished.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (finished.load())
            return;
        std::fprintf(stderr, "The main thread and the mixer wait for each other: the destruction never ended\n");
        std::fflush(stderr);
        std::_Exit(1);
    });
    // Keeps the mixer working on a thread of its own, so the destruction on the main thread meets
    // a filter script in progress.
    std::thread mixing([&] {
        while (!finished.load())
            Render(1024);
    });
    // Read before the destruction, because the reference is no longer valid afterwards.
    const int doomedID = doomed.GetInstanceID();
    DestroyObjectHighLevel(&doomed, true);
    // Rendering goes on while the script is in state 2, so that it can finish its block. The flag
    // is set only after this loop, since setting it stops the mixing thread.
    while (StaticInt("StallingAudioFilter", "state") == 2)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Both threads leave their loops on this flag, so it must be set before either join.
    finished.store(true);
    mixing.join();
    watchdog.join();
    EXPECT_EQ(Object::IDToPointer(doomedID), nullptr);
    EXPECT_EQ(StaticInt("StallingAudioFilter", "state"), 3) << "the stalled script had its transform";
}

TEST_F(AudioFilterScripts, AZeroingScriptSilencesItsSourceOnTheMixerThread)
{
    Orlim::GameObject& gameObject = Make("Source");
    AudioSource& source = AddComponentOf<AudioSource>(gameObject, "AudioSource");
    source.SetPlayOnAwake(false);
    source.SetAudioClip(&Tone(0.5f));
    source.SetLoop(true);
    VezeVezozazuv& script = AddScript(gameObject, "ZeroingAudioFilter");
    ASSERT_NE(script.GetDSP(), nullptr);
    source.Play();
    FrameUpdate();
    // These frames are thrown away, so that the measurement starts after the voice has begun. The
    // same is done below after the script is disabled.
    Render(2048);
    EXPECT_EQ(Rms(Render(4096), 0), 0.0) << "the script's zeros are what the source plays";

    script.SetEnabled(false);
    Render(2048);
    // The root mean square of a sine is its amplitude times 0.7071, here about 0.354. The
    // tolerance allows for the 4096 frames holding about 92.9 periods of the tone instead of a
    // whole number.
    EXPECT_NEAR(Rms(Render(4096), 0), 0.5 * 0.7071, 0.01) << "a disabled script filter lets the tone through";
}

// A source with no clip can still have a voice, fed by the script filter on its object. The filter
// remembers who plays it, and a listener on the same object takes precedence over the source.
TEST_F(AudioFilterScripts, ASourceWithoutAClipPlaysItsScriptFilterUnlessTheListenerHasIt)
{
    Orlim::GameObject& gameObject = Make("Generator");
    AudioSource& source = AddComponentOf<AudioSource>(gameObject, "AudioSource");
    source.SetPlayOnAwake(false);
    VezeVezozazuv& script = AddScript(gameObject, "GeneratingAudioFilter");
    ASSERT_NE(script.GetDSP(), nullptr);
    source.Play();
    ASSERT_TRUE(source.GetChannel().IsValid());
    FrameUpdate();
    Render(1024);
    std::vector<float> out = Render(4096);
    // A square wave has the same size at every sample, so its root mean square equals its level of
    // 0.25.
    EXPECT_NEAR(Rms(out, 0), 0.25, 0.01) << "the script's square is the source's sound";
    EXPECT_EQ(CustomFilterOf(script.GetDSP())->m_PlayingSource, &source);
    source.Stop(true);
    EXPECT_EQ(CustomFilterOf(script.GetDSP())->m_PlayingSource, nullptr) << "Stop clears the source's mark";

    // A listener on the object takes the filter first: the source then refuses it.
    AudioListener& listener = AddComponentOf<AudioListener>(gameObject, "AudioListener");
    EXPECT_EQ(CustomFilterOf(script.GetDSP())->m_Listener, &listener);
    BindingLogCapture log;
    // The filter now belongs to the listener, so this call must leave the source without a voice
    // and warn in the source's name.
    source.Play();
    const BindingLogEntry* warning = log.Find("GameObject has both an AudioSource and an AudioListener attached.");
    ASSERT_NE(warning, nullptr);
    EXPECT_EQ(warning->instanceID, source.GetInstanceID());
    EXPECT_FALSE(source.GetChannel().IsValid());
}

// A source that plays its script filter has a voice without a sound: its frames move it
// about like any source's, and say nothing of it.
TEST_F(AudioFilterScripts, ASourcePlayingItsScriptFilterUpdatesItsFramesWithoutAWord)
{
    Orlim::GameObject& gameObject = Make("Generator");
    AudioSource& source = AddComponentOf<AudioSource>(gameObject, "AudioSource");
    source.SetPlayOnAwake(false);
    AddScript(gameObject, "GeneratingAudioFilter");
    // The listener sits on an object of its own. On the generator's object it would take the
    // filter, and the source would be refused.
    AddComponentOf<AudioListener>(Make("Listener"), "AudioListener");
    // Opened after the objects are built, so it holds only what playing and the ten frames log.
    BindingLogCapture log;
    source.Play();
    ASSERT_TRUE(source.GetChannel().IsValid());
    for (int frame = 0; frame < 10; ++frame)
    {
        // The object moves one unit per frame along x, from 0 to 9, so each update has a new
        // position to pass to the voice.
        gameObject.QueryComponent<Transform>()->SetPosition(Vector3f(float(frame), 0.0f, 0.0f));
        source.Update();
        FrameUpdate();
        Render(512);
    }
    // Any entry at all fails the test, whatever its type, and its text is printed as the reason.
    for (const BindingLogEntry& entry : log.entries)
        ADD_FAILURE() << entry.text;
    EXPECT_NEAR(Rms(Render(4096), 0), 0.25, 0.01) << "the script's square still plays";
}

// A restart replaces the kit and with it each DSP unit, while the script components live on. Each
// must get a new unit that points back to it and carries the bypass state of its component.
TEST_F(AudioFilterScripts, AKitRestartGivesScriptFiltersNewUnitsWithTheirBypassStates)
{
    VezeVezozazuv& on = AddScript(Make("On"), "RecordingAudioFilter");
    VezeVezozazuv& off = AddScript(Make("Off"), "RecordingAudioFilter");
    off.SetEnabled(false);
    ASSERT_NE(on.GetDSP(), nullptr);
    ASSERT_NE(off.GetDSP(), nullptr);
    m_Manager->ShutdownReinitializeAndReload();
    struct Case { VezeVezozazuv* script; bool bypass; };
    const Case kCases[] = {{&on, false}, {&off, true}};
    for (const Case& c : kCases)
    {
        // Asked for again after the restart, because a pointer from before it would belong to the
        // old kit.
        FMOD::DSP* dsp = c.script->GetDSP();
        ASSERT_NE(dsp, nullptr) << "made again on the new kit";
        EXPECT_EQ(CustomFilterOf(dsp)->GetBehaviour(), c.script);
        // Set to the opposite of the expected state, so a call that left the variable untouched
        // could not pass.
        bool bypass = !c.bypass;
        EXPECT_EQ(dsp->getBypass(&bypass), FMOD_OK);
        EXPECT_EQ(bypass, c.bypass);
    }
    // 32 stereo frames make the 64 samples the script must report. The block shows that the new
    // unit reaches its script and that the shared array survived the restart.
    std::vector<float> in(64, 0.5f), out(64);
    RunBlock(on.GetDSP(), in.data(), out.data(), 32, 2);
    EXPECT_EQ(Call("RecordingAudioFilter", "Take"), "1:64:2") << "the filter array is still there";
}
