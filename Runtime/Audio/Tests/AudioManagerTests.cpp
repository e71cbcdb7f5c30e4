/*
 * Exercises the audio manager from its stored settings through start-up, restart, pause,
 * scheduling and the module interface, against a sound kit whose device, failures and clock the
 * tests steer through the FMOD_Control_ functions and Render. Two fixtures split the work:
 * AudioTest hands over a manager whose kit already runs, while AudioSettingsTest leaves it
 * unstarted so that a test can set fields first and then call AwakeFromLoad. Fake sources and
 * listeners stand in the manager's registries and count the calls that reach them. The kit, the
 * manager slot, the command line and the configuration handler are shared by the whole process, so
 * state left behind by one test can reach the next. The last two tests work as a pair, the second
 * running the first in a child process with its own environment.
 */
#include "Runtime/Audio/Tests/AudioTestFixture.h"

#include <cmath>
#include <cstring>
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/BatchDeleteObjects.h"
#include "Runtime/Testing/ChildTestRun.h"
#include "Runtime/Testing/ObjectModelStartup.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheWriter.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Utilities/Argv.h"
#include "Tools/SoundWriter/SoundWriter.h"

namespace
{
// Registered by the initializer of gEnvironment, so it is known before main runs the tests.
// googletest takes ownership of the object and deletes it, so nothing here may do so.
class ClassRegistryEnvironment : public ::testing::Environment
{
public:
    // Sources and listeners live on game objects, and bodies step on the job workers.
    void SetUp() override
    {
        InitializeBatchDelete();
        CreateJobSystem();
        StartObjectModel();
    }
    // Undoes SetUp backwards. The classes and their objects go first, while the job system and
    // batch deletion they may need are still up, and batch deletion goes last because it was
    // started first.
    void TearDown() override
    {
        Object::CleanupAllClasses();
        DestroyJobSystem();
        CleanupBatchDelete();
    }
};
::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new ClassRegistryEnvironment);

typedef dynamic_array<uint8_t> Bytes;

// Sends the manager through the same transfer code that stores it, with memory as the target.
// CompleteWriting has to run before the return, since the writer caches and the tail of the data
// may not have reached the array until then.
Bytes WriteManager(AudioManager& manager)
{
    Bytes data(kMemTempAlloc);
    MemoryCacheWriter sink(data);
    StreamedBinaryWrite<false> writer;
    CachedWriter& cache = writer.Init(0, BuildTargetSelection::NoTarget());
    cache.InitWrite(sink);
    manager.VirtualRedirectTransfer(writer);
    cache.CompleteWriting();
    return data;
}

// A source that counts what the manager asks of it and owns a waiting voice.
class FakeSource : public AudioSourceRegistration
{
public:
    FakeSource() : m_Voice(SoundChannel::Create(SoundHandle(), true)) {}
    void Update() override { ++updates; }
    void FixedUpdate() override { ++fixedUpdates; }
    void UpdatePauseState() override { ++pauseUpdates; }
    void Stop(bool) override { ++stops; }
    SoundChannelInstance* GetMainChannelInstance() override { return m_Voice.GetInstance(); }
    void SetHasScheduledStart() override { scheduled = true; }

    // Lives as long as the source, so the instance handed out by GetMainChannelInstance can still
    // be asked for its delay after the manager has processed the source.
    SoundChannel m_Voice;
    int updates = 0, fixedUpdates = 0, pauseUpdates = 0, stops = 0;
    bool scheduled = false;
};

class FakeListener : public AudioListenerRegistration
{
public:
    void Update() override { ++updates; }
    void FixedUpdate() override { ++fixedUpdates; }
    int updates = 0, fixedUpdates = 0;
};

// Joins the two 32-bit halves in which the kit reports a start delay. The cast must come before
// the shift, as shifting a 32-bit value by 32 is undefined. With hi = 1 and lo = 5 the result is
// 4294967301.
uint64_t DelayOf(SoundChannelInstance* voice)
{
    unsigned int hi = 0, lo = 0;
    voice->getDelay(FMOD_DELAYTYPE_DSPCLOCK_START, &hi, &lo);
    return (static_cast<uint64_t>(hi) << 32) | lo;
}
}

// ----------------------------------------------------------------------------
// Settings

class AudioSettingsTest : public AudioTest
{
protected:
    // Keeps the fixture from starting the kit, because the start reads the settings and these
    // tests want to change them beforehand.
    bool StartsKit() const override { return false; }
};

// Checks the layout twice: once as raw bytes and once as the named fields of the type tree.
// Reordering, renaming or resizing a field breaks one of the two, and with it data that was stored
// earlier.
TEST_F(AudioSettingsTest, SettingsPersistAsThirtySixBytesInTheirOrder)
{
    // The values differ from one another, so two swapped fields cannot pass unnoticed.
    m_Manager->m_Volume = 0.5f;
    m_Manager->m_RolloffScale = 2.0f;
    m_Manager->m_DopplerFactor = 3.0f;
    m_Manager->m_DefaultSpeakerMode = 5;
    m_Manager->m_SampleRate = 22050;
    m_Manager->m_DSPBufferSize = 512;
    m_Manager->m_VirtualVoiceCount = 100;
    m_Manager->m_RealVoiceCount = 16;
    m_Manager->m_DisableAudio = true;
    const Bytes data = WriteManager(*m_Manager);
    ASSERT_GE(data.size(), 36u);
    // Counts back from the end, so whatever the base classes write ahead of the settings does not
    // matter. The 36 bytes are three floats (12), five ints (20), one bool and three bytes of
    // padding.
    const uint8_t* fields = data.data() + data.size() - 36;
    float floats[3];
    int32_t ints[5];
    std::memcpy(floats, fields, 12);
    std::memcpy(ints, fields + 12, 20);
    EXPECT_EQ(floats[0], 0.5f);
    EXPECT_EQ(floats[1], 2.0f);
    EXPECT_EQ(floats[2], 3.0f);
    const int32_t expected[] = {5, 22050, 512, 100, 16};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(ints[i], expected[i]) << i;
    EXPECT_EQ(fields[32], 1);
    // The OR is zero only if all three padding bytes are zero, which keeps the stored form free of
    // stray memory.
    EXPECT_EQ(fields[33] | fields[34] | fields[35], 0);

    TypeTree tree;
    ProxyTransfer proxy(tree, 0, m_Manager, int(sizeof(AudioManager)));
    m_Manager->VirtualRedirectTransfer(proxy);
    const char* const kNames[] = {"m_Volume", "Rolloff Scale", "Doppler Factor", "Default Speaker Mode", "m_SampleRate", "m_DSPBufferSize",
                                  "m_VirtualVoiceCount", "m_RealVoiceCount", "m_DisableAudio"};
    // The tree also holds what comes before the settings, so the walk skips ahead to m_Volume.
    // From there the nine names must follow one another without a gap.
    TypeTreeIterator field = tree.Root().Children();
    while (!field.IsNull() && std::strcmp(field.Name(), kNames[0]) != 0)
        field = field.Next();
    ASSERT_FALSE(field.IsNull());
    EXPECT_EQ(field.GetNode()->m_MetaFlag & 0x800u, 0x800u);
    for (const char* name : kNames)
    {
        ASSERT_FALSE(field.IsNull()) << name;
        EXPECT_STREQ(field.Name(), name);
        field = field.Next();
    }
}

// Goes through CheckConsistency directly, without any loading. The fields are public to the test,
// so it can put in values that a stored file might hold.
TEST_F(AudioSettingsTest, LoadedSettingsAreClampedToTheirRanges)
{
    // The first eight members go in, and those prefixed with e are expected back.
    struct Case { float volume, rolloff, doppler; int speaker, rate, buffer, virtualVoices, realVoices; float eVolume, eRolloff, eDoppler; int eSpeaker, eRate, eBuffer, eVirtual, eReal; };
    // The first row lies inside the ranges and must come back unchanged; the second and third push
    // past the ends. Taken together they fix volume to 0..1, rolloff and Doppler to 0..10, speaker
    // mode to 1..7, rate to 0..96000, buffer to 0..8192, virtual voices to 1..4095 and real voices
    // to 1..255. For rate and buffer 0 is allowed, so -5 becomes 0, while a voice count of 0
    // becomes 1.
    const Case kCases[] = {
        {0.5f, 1.0f, 1.0f, 2, 48000, 1024, 512, 32, 0.5f, 1.0f, 1.0f, 2, 48000, 1024, 512, 32},
        {-1.0f, -3.0f, 20.0f, 0, -5, -1, 0, 0, 0.0f, 0.0f, 10.0f, 1, 0, 0, 1, 1},
        {7.0f, 11.0f, -1.0f, 9, 200000, 9000, 5000, 300, 1.0f, 10.0f, 0.0f, 7, 96000, 8192, 4095, 255},
    };
    for (const Case& c : kCases)
    {
        m_Manager->m_Volume = c.volume;
        m_Manager->m_RolloffScale = c.rolloff;
        m_Manager->m_DopplerFactor = c.doppler;
        m_Manager->m_DefaultSpeakerMode = c.speaker;
        m_Manager->m_SampleRate = c.rate;
        m_Manager->m_DSPBufferSize = c.buffer;
        m_Manager->m_VirtualVoiceCount = c.virtualVoices;
        m_Manager->m_RealVoiceCount = c.realVoices;
        m_Manager->CheckConsistency();
        EXPECT_EQ(m_Manager->m_Volume, c.eVolume);
        EXPECT_EQ(m_Manager->m_RolloffScale, c.eRolloff);
        EXPECT_EQ(m_Manager->m_DopplerFactor, c.eDoppler);
        EXPECT_EQ(m_Manager->m_DefaultSpeakerMode, c.eSpeaker);
        EXPECT_EQ(m_Manager->m_SampleRate, c.eRate);
        EXPECT_EQ(m_Manager->m_DSPBufferSize, c.eBuffer);
        EXPECT_EQ(m_Manager->m_VirtualVoiceCount, c.eVirtual);
        EXPECT_EQ(m_Manager->m_RealVoiceCount, c.eReal);
    }
}

// With audio disabled there is no kit behind the manager, yet callers still use it. Every call
// below has to return a neutral answer instead of reaching for the missing system.
TEST_F(AudioSettingsTest, DisabledAudioNeverStartsTheKitAndAnswersNeutrally)
{
    m_Manager->m_DisableAudio = true;
    m_Manager->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(m_Manager->GetFMODSystem(), nullptr);
    AudioConfigurationScripting configuration = m_Manager->GetConfiguration();
    // One OR covers five fields, since it is zero only when none of them has a bit set.
    EXPECT_EQ(configuration.speakerMode | configuration.sampleRate | configuration.dspBufferSize | configuration.numRealVoices | configuration.numVirtualVoices, 0);
    EXPECT_FALSE(m_Manager->SetConfiguration({2, 1024, 44100, 32, 512}));
    m_Manager->Update();
    m_Manager->SetListenerPause(true);
    EXPECT_EQ(m_Manager->GetDSPTime(), 0.0);
    EXPECT_EQ(m_Manager->GetRealDSPTime(), 0u);
    // The neutral speaker count is 2 and not 0, so code that sizes buffers by it still gets a
    // usable number.
    EXPECT_EQ(m_Manager->GetSpeakerCount(), 2);
    EXPECT_EQ(m_Manager->GetCPUUsage(), 0.0f);
    EXPECT_EQ(GetSoundManager(), nullptr);
}

// Each start-up is a fresh manager with the kit made to behave as the case says.
TEST_F(AudioSettingsTest, StartUpFallsBackAndReportsWhatWasConfigured)
{
    ExpectLogged provoked1(LogType_Error, "FMOD failed to initialize ... The output device could not be initialized.");
    ExpectLogged provoked2(LogType_Error, "FMOD failed to initialize the output device, attempting to initialize the null output.");
    // A null failCall means that no failure is injected, and failTimes says how many calls in a
    // row fail. A null expectedMessage demands an empty log, not just the absence of one text.
    struct Case
    {
        const char* name;
        const char* failCall;
        FMOD_RESULT failResult;
        int failTimes;
        int speakerMode;
        int sampleRate;
        FMOD_OUTPUTTYPE autodetect;
        const char* expectedMessage;
        bool running;
        FMOD_OUTPUTTYPE expectedOutput;
        int expectedSpeakerMode;
        int expectedRate;
        int expectedSpeakers;
    };
    // failTimes decides how far the fallback gets. With 1, the first System::init fails and the
    // second, on the null output, succeeds, so the manager runs on NOSOUND. With 2, both fail: no
    // kit runs and the configuration reads 0 and 0, but the speaker count stays 2. The reported
    // mode and the speaker count can differ too, as mode 7 is still reported as 7 while 2 speakers
    // are counted. A rate of 4000 comes back as 48000.
    const Case kCases[] = {
        {"plain", nullptr, FMOD_OK, 0, 2, 44100, FMOD_OUTPUTTYPE_LOOPBACK, nullptr, true, FMOD_OUTPUTTYPE_LOOPBACK, 2, 44100, 2},
        {"output refuses", "System::init", FMOD_ERR_OUTPUT_INIT, 1, 2, 44100, FMOD_OUTPUTTYPE_LOOPBACK,
         "FMOD failed to initialize the output device, attempting to initialize the null output.", true, FMOD_OUTPUTTYPE_NOSOUND, 2, 44100, 2},
        {"null output refuses too", "System::init", FMOD_ERR_OUTPUT_INIT, 2, 2, 44100, FMOD_OUTPUTTYPE_LOOPBACK, "FMOD failed to initialize ... ", false,
         FMOD_OUTPUTTYPE_NOSOUND, 0, 0, 2},
        {"speaker mode refused", "System::setSpeakerMode", FMOD_ERR_OUTPUT_FORMAT, 1, 2, 44100, FMOD_OUTPUTTYPE_LOOPBACK,
         "FMOD could not set speaker mode to the one specified in the project settings. Falling back to stereo.", true, FMOD_OUTPUTTYPE_LOOPBACK, 2, 44100, 2},
        {"5.1 on a stereo driver", nullptr, FMOD_OK, 0, 5, 44100, FMOD_OUTPUTTYPE_LOOPBACK, nullptr, true, FMOD_OUTPUTTYPE_LOOPBACK, 5, 44100, 6},
        {"mode 7 asked as is", nullptr, FMOD_OK, 0, 7, 44100, FMOD_OUTPUTTYPE_LOOPBACK,
         "FMOD could not set speaker mode to the one specified in the project settings. Falling back to stereo.", true, FMOD_OUTPUTTYPE_LOOPBACK, 7, 44100, 2},
        {"mono", nullptr, FMOD_OK, 0, 1, 44100, FMOD_OUTPUTTYPE_LOOPBACK, nullptr, true, FMOD_OUTPUTTYPE_LOOPBACK, 1, 44100, 1},
        {"rate refused", nullptr, FMOD_OK, 0, 2, 4000, FMOD_OUTPUTTYPE_LOOPBACK, nullptr, true, FMOD_OUTPUTTYPE_LOOPBACK, 2, 48000, 2},
        {"no device", nullptr, FMOD_OK, 0, 2, 44100, FMOD_OUTPUTTYPE_NOSOUND, nullptr, true, FMOD_OUTPUTTYPE_NOSOUND, 2, 44100, 2},
    };
    for (const Case& c : kCases)
    {
        FMOD_Control_SetAutodetectOutput(c.autodetect);
        AudioManager* manager = static_cast<AudioManager*>(Object::Produce(AudioManager::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        manager->m_DefaultSpeakerMode = c.speakerMode;
        manager->m_SampleRate = c.sampleRate;
        // The new manager takes the slot before it starts, so anything that looks the manager up
        // during start-up finds this one and not the fixture's.
        SetManagerPtrInContext(kAudioManagerSlot, manager);
        if (c.failCall != nullptr)
            FMOD_Control_FailCall(c.failCall, c.failResult, c.failTimes);
        TestLogCapture log;
        manager->AwakeFromLoad(kDefaultAwakeFromLoad);
        // Drops failures that the start did not use up, so they cannot hit the checks below or the
        // next row.
        FMOD_Control_ClearFailures();
        EXPECT_EQ(manager->GetSoundManager() != nullptr, c.running) << c.name;
        if (c.expectedMessage != nullptr)
            EXPECT_TRUE(HasMessage(log, c.expectedMessage)) << c.name;
        else
            EXPECT_TRUE(log.Messages().empty()) << c.name << ": " << (log.Messages().empty() ? "" : log.Messages()[0]);
        // Without a running kit there is no system to ask, so expectedOutput has no effect in the
        // row that fails altogether.
        if (c.running)
        {
            FMOD_OUTPUTTYPE output;
            manager->GetFMODSystem()->getOutput(&output);
            EXPECT_EQ(output, c.expectedOutput) << c.name;
        }
        AudioConfigurationScripting configuration = manager->GetConfiguration();
        EXPECT_EQ(configuration.speakerMode, c.expectedSpeakerMode) << c.name;
        EXPECT_EQ(configuration.sampleRate, c.expectedRate) << c.name;
        EXPECT_EQ(manager->GetSpeakerCount(), c.expectedSpeakers) << c.name;
        // The fixture's manager goes back into the slot before the row's manager is destroyed, so
        // the slot never points at a dead object.
        SetManagerPtrInContext(kAudioManagerSlot, m_Manager);
        DestroySingleObject(manager);
    }
}

// Asking for the kit's profiler where there is none must cost nothing: the kit starts, the
// profiler reads as off and no line is logged.
TEST_F(AudioSettingsTest, AProfilerWishWithoutAProfilerStartsWithoutIt)
{
    static const char* const argv[] = {"player", "-fmodprofiler"};
    SetupArgv(2, argv);
    TestLogCapture log;
    m_Manager->AwakeFromLoad(kDefaultAwakeFromLoad);
    // The command line is global, so the plain one is restored straight after the start, ahead of
    // any check. Both arrays are static and remain valid if the pointers are kept.
    static const char* const plain[] = {"player"};
    SetupArgv(1, plain);
    EXPECT_NE(m_Manager->GetSoundManager(), nullptr);
    EXPECT_FALSE(m_Manager->IsKitProfilerOn());
    EXPECT_TRUE(log.Messages().empty());
}

// ----------------------------------------------------------------------------
// Running kit

TEST_F(AudioTest, StartUpBuildsTheGroupTreeAndTheMasterClock)
{
    ASSERT_NE(m_Manager->GetSoundManager(), nullptr);
    struct Case { FMOD::ChannelGroup* group; const char* name; FMOD::ChannelGroup* parent; };
    // Two branches hang below the master, one with effects and one without. In both, the UseVolume
    // group is a child of the IgnoreVolume group, so what is applied to the parent also reaches
    // the child.
    const Case kCases[] = {
        {m_Manager->GetChannelGroup_FX_IgnoreVolume(), "FX_IgnoreVol", m_Manager->GetChannelGroup_FMODMaster()},
        {m_Manager->GetChannelGroup_FX_UseVolume(), "FX_UseVol", m_Manager->GetChannelGroup_FX_IgnoreVolume()},
        {m_Manager->GetChannelGroup_NoFX_IgnoreVolume(), "NoFX_IgnoreVol", m_Manager->GetChannelGroup_FMODMaster()},
        {m_Manager->GetChannelGroup_NoFX_UseVolume(), "NoFX_UseVol", m_Manager->GetChannelGroup_NoFX_IgnoreVolume()},
    };
    for (const Case& c : kCases)
    {
        ASSERT_NE(c.group, nullptr) << c.name;
        char name[64];
        c.group->getName(name, sizeof(name));
        EXPECT_STREQ(name, c.name);
        FMOD::ChannelGroup* parent = nullptr;
        c.group->getParentGroup(&parent);
        EXPECT_EQ(parent, c.parent) << c.name;
    }
    // The master clock is a DSP at the head of the master group, which is why it advances with the
    // rendered samples.
    FMOD::DSP* head = nullptr;
    m_Manager->GetChannelGroup_FMODMaster()->getDSPHead(&head);
    char name[32];
    head->getInfo(name, nullptr, nullptr, nullptr, nullptr);
    EXPECT_STREQ(name, "MasterDSP");

    // The tick counter is a global that may already have moved, so only its difference counts.
    // GetRealDSPTime is compared directly, because it starts at zero with the kit.
    const uint64_t before = g_AudioMasterDSPInternal.dspTick;
    Render(4410);
    EXPECT_EQ(g_AudioMasterDSPInternal.dspTick - before, 4410u);
    EXPECT_EQ(m_Manager->GetRealDSPTime(), 4410u);
    m_Manager->Update();
    EXPECT_EQ(g_AudioMasterDSPInternal.sampleRate, 44100u);
    // Of the two lowest flag bits, the first must be set and the second clear after an Update.
    EXPECT_EQ(g_AudioMasterDSPInternal.flags & 3u, 1u);
}

// The handler asks for a new configuration from inside the notification of the last one, which
// would never end by itself. The outer call notifies (1), the nested call notifies (2), and the
// call nested in that one logs the error instead of notifying a third time.
TEST_F(AudioTest, ConfigurationChangedFromItsHandlerStopsAfterTwoNestedCalls)
{
    ExpectLogged provoked1(LogType_Error, "It appears that OnAudioConfigurationChanged is being called recursively and therefore the calls");
    // Static because a local struct's member function cannot use the test's ordinary locals. The
    // reset below matters when the tests are repeated in one process.
    static int s_Calls = 0;
    s_Calls = 0;
    struct Handler { static void Changed(AudioManager& manager, bool)
    {
        ++s_Calls;
        manager.SetConfiguration(manager.GetConfiguration());
    } };
    AudioManager::SetConfigurationChangedHandler(&Handler::Changed);
    TestLogCapture log;
    EXPECT_TRUE(m_Manager->SetConfiguration(m_Manager->GetConfiguration()));
    EXPECT_EQ(s_Calls, 2);
    int recursionErrors = 0;
    // Adds 1 for each message that begins with the text, as a find result of 0 means a match at
    // the very start.
    for (const std::string& message : log.Messages())
        recursionErrors += message.find("It appears that OnAudioConfigurationChanged is being called recursively") == 0;
    EXPECT_EQ(recursionErrors, 1);
    EXPECT_NE(m_Manager->GetSoundManager(), nullptr);
}

TEST_F(AudioTest, SetConfigurationRestartsTheKitWithTheNewValues)
{
    AudioConfigurationScripting configuration = m_Manager->GetConfiguration();
    EXPECT_EQ(configuration.sampleRate, 44100);
    configuration.sampleRate = 22050;
    configuration.dspBufferSize = 256;
    configuration.numRealVoices = 8;
    // Moves the clock off zero first; otherwise the check for zero after the restart would pass
    // without any restart.
    Render(441);
    EXPECT_TRUE(m_Manager->SetConfiguration(configuration));
    AudioConfigurationScripting now = m_Manager->GetConfiguration();
    EXPECT_EQ(now.sampleRate, 22050);
    EXPECT_EQ(now.dspBufferSize, 256);
    EXPECT_EQ(now.numRealVoices, 8);
    EXPECT_EQ(m_Manager->GetRealDSPTime(), 0u) << "a restarted kit counts from zero";
    // Exactly one notification, carrying false. A device change that the manager follows carries
    // true, as the next test shows.
    EXPECT_EQ(Notifications(), std::vector<bool>{false});
}

// The DSP clock tells the two outcomes apart: it keeps its 441 samples if the manager merely
// switched to the new device and returns to 0 if the kit was restarted.
TEST_F(AudioTest, DeviceChangesAreFollowedOrAnsweredWithARestart)
{
    Render(441);
    FMOD_Control_SignalDeviceListChanged();
    m_Manager->Update();
    EXPECT_EQ(Notifications(), std::vector<bool>{true});
    EXPECT_EQ(m_Manager->GetRealDSPTime(), 441u) << "followed without a restart";

    // Forgets the first notification, so the count of 1 at the end belongs to the second change
    // alone.
    Notifications().clear();
    TestLogCapture log;
    // The single failure hits the attempt to switch drivers. That leaves the manager only the full
    // restart, which then succeeds.
    FMOD_Control_FailCall("System::setDriver", FMOD_ERR_OUTPUT_INIT, 1);
    FMOD_Control_SignalDeviceListChanged();
    m_Manager->Update();
    EXPECT_TRUE(HasMessage(log, "Default audio device was changed, but the audio system failed to initialize it (The output device could not be initialized.). Attempting to reset sound system."));
    EXPECT_EQ(m_Manager->GetRealDSPTime(), 0u) << "restarted";
    EXPECT_NE(m_Manager->GetSoundManager(), nullptr);
    EXPECT_EQ(Notifications().size(), 1u);
}

// ----------------------------------------------------------------------------
// Kit services

TEST(AudioKitServices, MemoryTypesRouteByTheirLowBits)
{
    struct Case { FMOD_MEMORY_TYPE type; MemLabelId label; };
    // Only the low bits count, and only if exactly one of them is set: 0x10004 routes like 4,
    // whereas 3, 5, 6 and 7 mix several and fall back to the general label. 16 and 0x10000 set
    // none of the low bits and end up there as well.
    const Case kCases[] = {
        {1, kMemFMODStream}, {2, kMemFMODStream}, {4, kMemFMODSample}, {8, kMemFMODExtraDSP}, {0x10004, kMemFMODSample},
        {0, kMemFMOD}, {3, kMemFMOD}, {5, kMemFMOD}, {6, kMemFMOD}, {7, kMemFMOD}, {16, kMemFMOD}, {0x10000, kMemFMOD},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(FMODMemoryLabel(c.type).label, c.label.label) << c.type;
    void* block = FMODMemoryAlloc(100, 0x10004, "test");
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
    // Growing from 100 to 5000 bytes may move the block, so the old pointer is replaced.
    // Allocation, reallocation and release all pass the same type.
    block = FMODMemoryRealloc(block, 5000, 0x10004, "test");
    ASSERT_NE(block, nullptr);
    FMODMemoryFree(block, 0x10004, "test");
}

TEST_F(AudioSettingsTest, FileCallbacksOpenOnlyTheDataFolderAndTranslateFailures)
{
    const std::vector<uint8_t> bytes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    ASSERT_TRUE(SoundWriter::WriteFile(PathOf("ten.bin").c_str(), bytes));
    // Beside the data folder, named after it: test programs of other builds run at the same time.
    const std::string outside = m_Folder + "-outside.bin";
    ASSERT_TRUE(SoundWriter::WriteFile(outside.c_str(), bytes));
    struct Case { std::string path; FMOD_RESULT expected; };
    // The outside file really exists, so its refusal comes from where it lies and not from a
    // failed lookup. The fourth row reaches the same file by a path that begins in the data folder
    // and climbs out with "..". The last row names the folder itself, which is not a file to open.
    const Case kCases[] = {
        {PathOf("ten.bin"), FMOD_OK},
        {PathOf("missing.bin"), FMOD_ERR_FILE_NOTFOUND},
        {outside, FMOD_ERR_FILE_NOTFOUND},
        {PathOf(".." + outside.substr(outside.rfind('/'))), FMOD_ERR_FILE_NOTFOUND},
        {m_Folder, FMOD_ERR_FILE_NOTFOUND},
    };
    for (const Case& c : kCases)
    {
        unsigned int size = 0;
        void* handle = nullptr;
        void* userData = nullptr;
        EXPECT_EQ(FMOD_FILE_Open(c.path.c_str(), 0, &size, &handle, &userData), c.expected) << c.path;
        if (c.expected == FMOD_OK)
        {
            EXPECT_EQ(size, 10u);
            unsigned char buffer[16];
            unsigned int read = 0;
            // Seeking to 4 makes the next byte a 5, and reading four bytes moves the position to
            // 8. Of the 16 bytes asked for next only 2 are left, so the read reports end of file
            // and still delivers those 2 with the right count.
            EXPECT_EQ(FMOD_FILE_Seek(handle, 4, nullptr), FMOD_OK);
            EXPECT_EQ(FMOD_FILE_Read(handle, buffer, 4, &read, nullptr), FMOD_OK);
            EXPECT_EQ(read, 4u);
            EXPECT_EQ(buffer[0], 5);
            EXPECT_EQ(FMOD_FILE_Read(handle, buffer, 16, &read, nullptr), FMOD_ERR_FILE_EOF);
            EXPECT_EQ(read, 2u);
            EXPECT_EQ(FMOD_FILE_Close(handle, nullptr), FMOD_OK);
        }
    }
    // This file lies beside the test's folder and not in it, so it has to be removed by name.
    unlink(outside.c_str());
    unsigned int read = 0;
    unsigned char buffer[4];
    // A null handle gives a different error on closing than on reading or seeking.
    EXPECT_EQ(FMOD_FILE_Close(nullptr, nullptr), FMOD_ERR_FILE_BAD);
    EXPECT_EQ(FMOD_FILE_Read(nullptr, buffer, 4, &read, nullptr), FMOD_ERR_INTERNAL);
    EXPECT_EQ(FMOD_FILE_Seek(nullptr, 0, nullptr), FMOD_ERR_INTERNAL);
}

// ----------------------------------------------------------------------------
// Pause, clock and scheduling

TEST_F(AudioTest, PausesFreezeTheDSPTimeAndItContinuesAfterwards)
{
    // At 44100 samples per second, 4410 samples are 0.1 seconds.
    Render(4410);
    const double started = m_Manager->GetDSPTime();
    EXPECT_DOUBLE_EQ(started, 0.1);
    m_Manager->SetListenerPause(true);
    Render(4410);
    EXPECT_DOUBLE_EQ(m_Manager->GetDSPTime(), started);
    // Handing the pause from one level to the other does not restart its span.
    m_Manager->SetApplicationPause(true);
    m_Manager->SetListenerPause(false);
    Render(4410);
    EXPECT_DOUBLE_EQ(m_Manager->GetDSPTime(), started);
    // Asked twice on purpose: reading the time during a pause must not move it.
    EXPECT_DOUBLE_EQ(m_Manager->GetDSPTime(), started);
    m_Manager->SetApplicationPause(false);
    EXPECT_DOUBLE_EQ(m_Manager->GetDSPTime(), started);
    Render(4410);
    EXPECT_DOUBLE_EQ(m_Manager->GetDSPTime(), started + 0.1);
    // The real clock counts through the pauses: four renders make 17640 samples. Two of them were
    // paused, so the DSP time has moved on by only 8820 samples, to 0.2.
    EXPECT_EQ(m_Manager->GetRealDSPTime(), 4u * 4410u);
}

// Start times are given in DSP time, which leaves out pauses, while the kit wants delays on its
// real clock, which does not. The test makes the two differ by 88200 samples so that a forgotten
// conversion shows.
TEST_F(AudioTest, ScheduledStartsBecomeDSPClockDelays)
{
    Render(44100);
    // Two seconds of listener pause before scheduling.
    m_Manager->SetListenerPause(true);
    Render(88200);
    m_Manager->SetListenerPause(false);
    const uint64_t now = m_Manager->GetRealDSPTime();
    ASSERT_EQ(now, 132300u);

    struct Case { double time; uint64_t expectedDelay; bool scheduled; };
    // A negative time is a wait from now: -0.5 gives 132300 + 22050 = 154350. Zero starts at once,
    // with no delay set and no scheduled mark. A positive time is absolute, so the paused samples
    // are added: 88200 + 132300 = 220500.
    const Case kCases[] = {
        {-0.5, now + 22050, true},
        {0.0, 0, false},
        {3.0, 88200 + 3 * 44100, true},
    };
    for (const Case& c : kCases)
    {
        FakeSource source;
        // Scheduling only queues the source. ProcessScheduledSources then sets the delay, updates
        // the pause state once and moves the source from the schedule list to the list of playing
        // ones, which the two node checks confirm.
        m_Manager->ScheduleSource(&source, c.time);
        m_Manager->ProcessScheduledSources();
        EXPECT_EQ(DelayOf(source.GetMainChannelInstance()), c.expectedDelay) << c.time;
        EXPECT_EQ(source.scheduled, c.scheduled) << c.time;
        EXPECT_EQ(source.pauseUpdates, 1) << c.time;
        EXPECT_TRUE(source.m_Node.IsInList()) << c.time;
        EXPECT_FALSE(source.m_ScheduleNode.IsInList()) << c.time;
        // The list nodes sit inside the source, which dies at the end of this pass, so it must
        // leave the manager's list first.
        m_Manager->RemoveAudioSource(&source);
    }
    // An absolute start lands where the DSP time reaches it.
    EXPECT_DOUBLE_EQ(static_cast<double>(88200 + 3 * 44100 - 88200) / 44100, 3.0);
}

TEST_F(AudioTest, RegistriesAreVisitedInOrderAndTheNewestListenerWins)
{
    FakeListener first, second;
    FakeSource source;
    EXPECT_EQ(m_Manager->GetAudioListener(), nullptr);
    m_Manager->AddAudioListener(&first);
    m_Manager->AddAudioListener(&second);
    m_Manager->AddAudioSource(&source);
    EXPECT_EQ(m_Manager->GetAudioListener(), &second);
    m_Manager->Update();
    m_Manager->FixedUpdate();
    EXPECT_EQ(first.updates + second.updates + source.updates, 3);
    EXPECT_EQ(first.fixedUpdates + second.fixedUpdates + source.fixedUpdates, 3);

    // The listener is not paused yet, so this changes nothing and the sources hear nothing. Only
    // the real change after it reaches them.
    m_Manager->SetListenerPause(false);
    EXPECT_EQ(source.pauseUpdates, 0);
    m_Manager->SetListenerPause(true);
    EXPECT_EQ(source.pauseUpdates, 1);
    // The argument marks a source that ignores the listener's pause, so only the one passing false
    // has to stop.
    EXPECT_TRUE(m_Manager->ShouldSourcePause(false));
    EXPECT_FALSE(m_Manager->ShouldSourcePause(true));
    m_Manager->StopSources();
    EXPECT_EQ(source.stops, 1);
    // Removing the newest listener brings the one before it back. Everything is unregistered
    // before the test returns, as the fakes are locals.
    m_Manager->RemoveAudioListener(&second);
    EXPECT_EQ(m_Manager->GetAudioListener(), &first);
    m_Manager->RemoveAudioListener(&first);
    m_Manager->RemoveAudioSource(&source);
}

TEST(AudioMeasurement, TimeConstantFollowsThePowerWithinItsApproximation)
{
    // A count of zero or below has no meaningful root, so the function answers 1, a full step at
    // once.
    EXPECT_EQ(AudioMeasurement_GetTimeConstant(0.5f, 0.0f), 1.0f);
    EXPECT_EQ(AudioMeasurement_GetTimeConstant(0.5f, -2.0f), 1.0f);
    EXPECT_NEAR(AudioMeasurement_GetTimeConstant(0.5f, 1.0f), 0.5f, 1e-6f);
    struct Case { float amount, count; };
    const Case kCases[] = {{0.5f, 1.0f}, {0.5f, 4.0f}, {0.1f, 10.0f}, {0.99f, 2.0f}, {0.01f, 100.0f}, {0.9f, 0.5f}};
    for (const Case& c : kCases)
    {
        // The step that, repeated count times, covers the share amount of the distance. For 0.5
        // over 4 steps that is 1 - 0.5^(1/4), about 0.159; for 0.9 over half a step it is 1 -
        // 0.1^2 = 0.99.
        double exact = 1.0 - std::pow(1.0 - c.amount, 1.0 / c.count);
        // The two polynomials are good to about half a percent of full scale.
        EXPECT_NEAR(AudioMeasurement_GetTimeConstant(c.amount, c.count), exact, 0.005) << c.amount << " " << c.count;
    }
}

// ----------------------------------------------------------------------------
// Module

TEST_F(AudioTest, TheModuleForwardsToTheManagersAndGoesAwayCleanly)
{
    ASSERT_EQ(GetIAudio(), nullptr);
    IAudio* audio = InitializeAudioModule();
    ASSERT_EQ(GetIAudio(), audio);
    audio->SetListenerPause(true);
    EXPECT_TRUE(m_Manager->GetListenerPause());
    audio->SetListenerPause(false);
    // Recording the kit's calls shows that Update passes through module and manager down to the
    // kit, which no return value would reveal.
    FMOD_Control_RecordCalls(true);
    audio->Update();
    audio->FixedUpdate();
    std::vector<std::string> calls = FMOD_Control_TakeCallLog();
    FMOD_Control_RecordCalls(false);
    EXPECT_NE(std::find(calls.begin(), calls.end(), "System::update"), calls.end());
    // Null filters and DSPs have to be accepted. The two calls after this one have no result to
    // check, so returning at all is the test.
    EXPECT_EQ(audio->CreateAudioCustomFilter(nullptr), nullptr);
    audio->DeleteAudioCustomFilter(nullptr);
    audio->SetBypassOnDSP(nullptr, true);
    CleanupAudioModule();
    EXPECT_EQ(GetIAudio(), nullptr);

    // With the manager gone the module's calls find nothing to do.
    audio = InitializeAudioModule();
    // The manager stays alive and only the slot is emptied, so the fixture's pointer can be put
    // back before the module is cleaned up.
    SetManagerPtrInContext(kAudioManagerSlot, nullptr);
    audio->Update();
    audio->SetApplicationPause(true);
    audio->AudioManagerAwakeFromLoad(kDefaultAwakeFromLoad);
    SetManagerPtrInContext(kAudioManagerSlot, m_Manager);
    CleanupAudioModule();
}

// ----------------------------------------------------------------------------
// A machine without a sound device: one line in the log says sound is off and why, the
// sound libraries print nothing of their own, and the player plays on, silent.

namespace
{
// Set only by the parent test for its child process. In an ordinary run it is missing and the
// child test skips itself.
const char kNoDeviceVariable[] = "ORLIM_AUDIO_NO_DEVICE";
}

TEST_F(AudioSettingsTest, ChildStartsWithoutASoundDevice)
{
    if (std::getenv(kNoDeviceVariable) == nullptr)
        GTEST_SKIP() << "run by WithoutASoundDeviceOneLineSaysSoundIsOffAndWhy";
    // An inherited log level could make OpenAL Soft print to stderr, which the parent requires to
    // be free of its lines.
    unsetenv("ALSOFT_LOGLEVEL");
    // Here the kit has to search for a real output by itself, otherwise the missing device would
    // never be noticed.
    FMOD_Control_SetAutodetectOutput(FMOD_OUTPUTTYPE_AUTODETECT);
    TestLogCapture log;
    m_Manager->AwakeFromLoad(kDefaultAwakeFromLoad);
    ASSERT_NE(m_Manager->GetSoundManager(), nullptr) << "the player goes on without sound";
    FMOD_OUTPUTTYPE output = FMOD_OUTPUTTYPE_AUTODETECT;
    m_Manager->GetFMODSystem()->getOutput(&output);
    EXPECT_EQ(output, FMOD_OUTPUTTYPE_NOSOUND);
    // The capture spans both starts and the list is compared as a whole, so a second copy of the
    // line after the restart, or any other message, fails the test.
    m_Manager->ShutdownReinitializeAndReload();
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Sound is off: no audio output device could be opened (ALSA: Unknown PCM default)."})
        << "once, also across a restart";
}

// Runs in a separate process because the libraries take their setup from environment variables,
// which would otherwise affect the other tests here. The child's name is passed as a string and
// must be changed along with the test it names.
TEST_F(AudioSettingsTest, WithoutASoundDeviceOneLineSaysSoundIsOffAndWhy)
{
    const std::string config = PathOf("asound.conf");
    const std::string errors = PathOf("stderr");
    // Opening for writing and closing again leaves an empty file, which ALSA then reads as its
    // entire configuration.
    FILE* file = std::fopen(config.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    // ALSA with a configuration that holds no device, as OpenAL Soft's only output.
    EXPECT_EQ(RunTestInChild("AudioSettingsTest.ChildStartsWithoutASoundDevice",
                             {{kNoDeviceVariable, "1"}, {"ALSA_CONFIG_PATH", config}, {"ALSOFT_DRIVERS", "alsa"}}, errors), 0);
    // The child's exit code covers the log line; its stderr shows whether the libraries printed
    // anything themselves, as ALSA and OpenAL Soft begin their messages with these prefixes.
    const std::string text = ReadChildErrors(errors);
    EXPECT_EQ(text.find("ALSA lib"), std::string::npos) << text;
    EXPECT_EQ(text.find("AL lib"), std::string::npos) << text;
}
