// The engine brought up and down in-process, as the player shell does it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "Runtime/Testing/ExpectedLog.h"
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Core/Callbacks/PlayerLoopCallbacks.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/Misc/GOCreation.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Threads/MainThreadID.h"
#include "Runtime/Misc/PlayerShell.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/FileVFS.h"
#include "Tests/Integration/GeneratedDataFolder.h"

namespace fs = std::filesystem;

namespace
{
    std::vector<std::string> s_Hooks;
    void OnEarly() { s_Hooks.push_back("VREarlyUpdate"); }
    void OnFixed() { s_Hooks.push_back("PhysicsFixedUpdate"); }
    void OnUpdate() { s_Hooks.push_back("AIUpdate"); }
    void OnEnd() { s_Hooks.push_back("VREndFrame"); }

    // The console lines the engine prints, kept off the console. Engine threads print
    // too (the GI workers as they start), and the engine calls the handler unlocked.
    class ConsoleCapture
    {
    public:
        ConsoleCapture()
        {
            std::lock_guard<std::mutex> lock(Lock());
            Kept().clear();
            SetLogEntryHandler(&Record);
        }
        ~ConsoleCapture() { SetLogEntryHandler(nullptr); }
        static std::vector<std::string> Lines()
        {
            std::lock_guard<std::mutex> lock(Lock());
            return Kept();
        }

    private:
        static std::mutex& Lock()
        {
            static std::mutex lock;
            return lock;
        }
        static std::vector<std::string>& Kept()
        {
            static std::vector<std::string> lines;
            return lines;
        }
        static bool Record(LogType, const char* format, va_list args)
        {
            char line[1024];
            vsnprintf(line, sizeof(line), format, args);
            std::lock_guard<std::mutex> lock(Lock());
            Kept().push_back(line);
            return false;
        }
    };

    class ScratchFolder
    {
    public:
        explicit ScratchFolder(const char* name)
        {
            m_Path = fs::read_symlink("/proc/self/exe").parent_path() / "IntegrationScratch" /
                (std::string(name) + "-" + std::to_string(getpid()));
            fs::remove_all(m_Path);
            fs::create_directories(m_Path);
        }
        ~ScratchFolder() { fs::remove_all(m_Path); }
        const fs::path& Path() const { return m_Path; }
        void Touch(const fs::path& relative) const
        {
            fs::create_directories((m_Path / relative).parent_path());
            std::ofstream(m_Path / relative) << "";
        }

    private:
        fs::path m_Path;
    };
}

TEST(DataFolder, FirstCandidateHoldingMainDataWins)
{
    struct Case { std::vector<const char*> files; const char* chosen; };
    const Case kCases[] = {
        { { "Game.app/Contents/Resources/Data/mainData", "Game.app/Contents/Data/mainData", "Data/mainData" }, "Game.app/Contents/Resources/Data" },
        { { "Game.app/Contents/Data/mainData", "Data/mainData" }, "Game.app/Contents/Data" },
        { { "Game.app/Contents/Resources/Data/level0", "Data/mainData" }, "Data" },
        { { "Game.app/Contents/Data/sharedassets0.assets" }, "" },
        { {}, "" },
    };
    for (const Case& c : kCases)
    {
        ScratchFolder folder("DataFolder");
        for (const char* file : c.files)
            folder.Touch(file);
        std::string expected = c.chosen[0] == 0 ? std::string() : (folder.Path() / c.chosen).string();
        EXPECT_EQ(FindDataFolder((folder.Path() / "Game.app").string()), expected) << c.chosen;
    }
}

TEST(EngineStartup, DataFolderWithoutMainDataStopsBeforeTheEngineStarts)
{
    ScratchFolder folder("NoMainData");
    ConsoleCapture console;
    EXPECT_FALSE(PlayerInitEngineNoGraphics(folder.Path().string(), (folder.Path() / "Contents").string()));
    EXPECT_EQ(console.Lines(), std::vector<std::string>{ "No mainData file was found, quitting player!\n" });
    EXPECT_FALSE(IsEngineGraphicsInitialized());
    // Nothing was loaded, so nothing can refuse the quit.
    EXPECT_TRUE(NotifyPlayerQuit(false));
}

namespace
{
    void BootRunFramesAndShutDown(const fs::path& root)
    {
        s_Hooks.clear();
        std::string savedDirectory = File::GetCurrentDirectory();
        PlayerLoopCallbacks savedHooks = gPlayerLoopCallbacks;

        ConsoleCapture console;
        SetIsBatchmode(true);
        EXPECT_TRUE(PlayerInitEngineNoGraphics((root / "Data").string(), (root / "Contents").string()));
        EXPECT_TRUE(PlayerInitEngineGraphics(true));
        SwitchToBatchmode();
        PlayerLoadFirstScene();
        PlayerInitState();
        // The global managers that "mainData" does not hold are made from code.
        const std::vector<std::string> kExpectedLines = {
            "Initialize engine version: 5.1.1f1 (2046fc06d4d8)\n", "Loading manager failed, creating from code 78\n",
            "Loading manager failed, creating from code 11\n", "Loading manager failed, creating from code 94\n",
            "Loading manager failed, creating from code 116\n", "Loading manager failed, creating from code 98\n",
            "Loading manager failed, creating from code 55\n", "Loading manager failed, creating from code 147\n",
            "Loading manager failed, creating from code 149\n", "Loading manager failed, creating from code 155\n",
            "Loading manager failed, creating from code 126\n", "Loading manager failed, creating from code 19\n",
        };
        // A machine without a sound device adds its one line about sound; one with a
        // device does not.
        std::vector<std::string> lines = console.Lines();
        lines.erase(std::remove_if(lines.begin(), lines.end(), [](const std::string& line) { return line.rfind("Sound is off: ", 0) == 0; }),
                    lines.end());
        EXPECT_EQ(lines, kExpectedLines);
        EXPECT_TRUE(IsGfxDevice());
        EXPECT_EQ(GetGfxDevice().GetRenderer(), kGfxRendererNull);
        EXPECT_EQ(File::GetCurrentDirectory(), (root / "Data").string());
        // Graphics start-up brought the shader runtime up and published the first frame
        // values: the delta time is never below its clamp.
        EXPECT_NE(Techne::g_DefaultTexEnvs[kTexDim2D], nullptr);
        int deltaIndex = -1;
        ASSERT_TRUE(IsVectorBuiltinParam("orlim_DeltaTime", &deltaIndex));
        EXPECT_GE(GetGfxDevice().GetBuiltinParamValues().GetVectorParam(deltaIndex).x, 0.005f);
        // The error shader came from the built-in resources, parsed.
        ASSERT_NE(Shader::GetDefault(), nullptr);
        EXPECT_NE(Shader::GetDefault()->GetParsedShader(), nullptr);
        EXPECT_STREQ(Shader::GetDefault()->GetName(), "Hidden/InternalErrorShader");

        // Every global slot is filled: the settings and the time manager from
        // "mainData", the rest created from code; the scene slots by the first scene.
        for (int slot = 0; slot < kManagerContextSlotCount; ++slot)
        {
            if (GetManagerContext().m_ManagerClassIDs[slot] == -1)
                continue;
            Object* manager = GetManagerFromContext(slot);
            EXPECT_NE(manager, nullptr) << slot;
            const bool stored = slot == kPlayerSettingsSlot || slot == kInputManagerSlot || slot == kGraphicsSettingsSlot ||
                slot == kTimeManagerSlot || slot == kBuildSettingsSlot || slot == kQualitySettingsSlot ||
                slot == kRuntimeInitializeOnLoadManagerSlot || slot == kCloudWebServicesManagerSlot;
            if (manager != nullptr)
            {
                EXPECT_EQ(manager->IsPersistent(), stored) << slot;
            }
        }
        TimeManager* time = static_cast<TimeManager*>(GetManagerFromContext(kTimeManagerSlot));
        InputManager* input = GetInputManagerPtr();
        if (time == nullptr || input == nullptr)
        {
            ADD_FAILURE() << "managers missing";
            return;
        }
        EXPECT_FLOAT_EQ(time->GetFixedDeltaTime(), 0.001f);
        EXPECT_TRUE(input->HasAxisOrButton("Stored Axis"));
        EXPECT_EQ(input->GetAxes().size(), 19u);

        // The first scene came from "mainData": a root with its three children.
        std::vector<Object*> loaded;
        Object::FindObjectsOfType(Orlim::GameObject::GetClassIDStatic(), &loaded);
        ASSERT_EQ(loaded.size(), 4u);
        for (Object* object : loaded)
            EXPECT_TRUE(static_cast<Orlim::GameObject*>(object)->IsActive());
        for (int i = 0; i < 100; ++i)
            CreateGameObject("Scene object", "Transform", nullptr);

        gPlayerLoopCallbacks.VREarlyUpdate = &OnEarly;
        gPlayerLoopCallbacks.PhysicsFixedUpdate = &OnFixed;
        gPlayerLoopCallbacks.AIUpdate = &OnUpdate;
        gPlayerLoopCallbacks.VREndFrame = &OnEnd;

        // A shader that failed while drawing gives way to the error shader at a frame's end.
        Shader* queued = static_cast<Shader*>(Object::Produce(ClassID(Shader), 0, kMemShader, kObjectCreateRegisterLocked));
        EXPECT_TRUE(queued->SetScript("Shader \"Boot/Queued\" { SubShader { Pass { } } }"));
        Shader::MarkShaderHasErrors(queued);

        const int kFrames = 30;
        double lastTime = -1.0;
        int startFrame = time->GetFrameCount();
        for (int frame = 0; frame < kFrames; ++frame)
        {
            // A key pressed in one frame is released by the end of it.
            input->SetKeyState(StringToKey("space"), frame % 2 == 0);
            PlayerLoop(true);
            EXPECT_FALSE(input->GetKeyDown(StringToKey("space"))) << frame;
            EXPECT_GE(time->GetDynamicTime(), lastTime) << frame;
            EXPECT_LE(time->GetFixedTime(), time->GetDynamicTime() + 0.001) << frame;
            lastTime = time->GetDynamicTime();
        }
        EXPECT_EQ(time->GetFrameCount(), startFrame + kFrames);
        EXPECT_FALSE(queued->IsSupported());
        // At most 1000 frames a second: thirty frames take at least 29 ms of game time
        // once the two start frames have passed.
        EXPECT_GT(time->GetDynamicTime(), 0.025);
        EXPECT_GT(time->GetDeltaTime(), 0.0f);

        EXPECT_GE(s_Hooks.size(), 3u * kFrames);
        EXPECT_EQ(s_Hooks.front(), "VREarlyUpdate");
        EXPECT_EQ(s_Hooks.back(), "VREndFrame");
        int frames = 0;
        std::string previous = "VREndFrame";
        for (const std::string& hook : s_Hooks)
        {
            // Early, then any fixed steps, then update, then end: never out of turn.
            if (hook == "VREarlyUpdate") { EXPECT_EQ(previous, "VREndFrame"); ++frames; }
            if (hook == "PhysicsFixedUpdate" || hook == "AIUpdate")
            {
                EXPECT_TRUE(previous == "VREarlyUpdate" || previous == "PhysicsFixedUpdate") << hook;
            }
            if (hook == "VREndFrame") { EXPECT_EQ(previous, "AIUpdate"); }
            previous = hook;
        }
        EXPECT_EQ(frames, kFrames);
        EXPECT_GT(std::count(s_Hooks.begin(), s_Hooks.end(), std::string("PhysicsFixedUpdate")), 0);

        // Nothing cancels: the unforced quit goes through.
        EXPECT_TRUE(PlayerCleanup(false));
        EXPECT_FALSE(IsGfxDevice());
        EXPECT_FALSE(IsManagerContextAvailable(kTimeManagerSlot));
        EXPECT_EQ(Object::FindAllDerivedObjects(0, nullptr), 0);
        EXPECT_EQ(GetPersistentManagerPtr(), nullptr);

        gPlayerLoopCallbacks = savedHooks;
        File::SetCurrentDirectory(savedDirectory);
        SetIsBatchmode(false);
    }

    size_t AllocatedMemory()
    {
        MemoryManager::FrameMaintenance(false);
        return GetMemoryManager().GetTotalAllocatedMemory();
    }
}

TEST(EngineStartup, BootRunFramesAndShutDownLeavesNothingBehind)
{
    ScratchFolder folder("Boot");
    GeneratedMainData content;
    content.fixedTimestep = 0.001f;
    content.contentsFolder = (folder.Path() / "Contents").string();
    ASSERT_TRUE(WriteGeneratedDataFolder((folder.Path() / "Data").string(), content));
    // The first boot builds the process's permanent tables (class derivation, message
    // names) and the second lets the instance-ID map settle its capacity; from then on
    // every boot must give back all it takes. The allocator caches of the threads each
    // boot starts (loading, file reading, workers) keep a few kilobytes more or less
    // depending on scheduling, a bounded amount that does not add up (thirty boots stay
    // within 9 KB); a leak does, so six boots must stay within that bound.
    const size_t kThreadCacheNoise = 16 * 1024;
    BootRunFramesAndShutDown(folder.Path());
    BootRunFramesAndShutDown(folder.Path());
    size_t allocatedBefore = AllocatedMemory();
    for (int boot = 0; boot < 6; ++boot)
    {
        BootRunFramesAndShutDown(folder.Path());
        EXPECT_LE(AllocatedMemory(), allocatedBefore + kThreadCacheNoise) << boot;
    }
}

namespace
{
    std::vector<std::string> s_CleanedRecords;

    bool RecordCleaned(LogType, const char* format, va_list args)
    {
        char text[512];
        vsnprintf(text, sizeof(text), format, args);
        s_CleanedRecords.push_back(text);
        return true;
    }
}

// The engine's clean-up lets go of the cleaned log's handlers last: a record logged after
// it reaches none of them.
TEST(EngineStartup, ShutDownReleasesTheCleanedLogHandlers)
{
    ScratchFolder folder("CleanedLog");
    GeneratedMainData content;
    content.fixedTimestep = 0.001f;
    content.contentsFolder = (folder.Path() / "Contents").string();
    ASSERT_TRUE(WriteGeneratedDataFolder((folder.Path() / "Data").string(), content));
    s_CleanedRecords.clear();
    AddCleanLogEntryHandler(&RecordCleaned);
    {
        ExpectLogged before(LogType_Error, "before the boot");
        ErrorString("before the boot");
    }
    BootRunFramesAndShutDown(folder.Path());
    const size_t whileRunning = s_CleanedRecords.size();
    EXPECT_GE(whileRunning, 1u);
    {
        ExpectLogged after(LogType_Error, "after the shutdown");
        ErrorString("after the shutdown");
    }
    EXPECT_EQ(s_CleanedRecords.size(), whileRunning);
    EXPECT_EQ(std::count(s_CleanedRecords.begin(), s_CleanedRecords.end(), std::string("after the shutdown\n\n")), 0);
    ReleaseLogHandlers();
}

namespace
{
    // What the shell was asked for, and whether the settings were loaded by then.
    std::vector<std::string> s_ShellSteps;

    void RecordShellStep(const char* step)
    {
        const bool settingsLoaded = IsManagerContextAvailable(kPlayerSettingsSlot) || IsManagerContextAvailable(kInputManagerSlot);
        s_ShellSteps.push_back(std::string(step) + (settingsLoaded ? " after the settings" : " before the settings"));
    }
}

// The engine brings up the shell's screen manager, then its input, before it loads the
// settings managers that use them, and lets go of the screen manager in its clean-up.
TEST(EngineStartup, TheShellsScreenManagerAndInputComeUpBeforeTheSettingsAndTheScreenManagerGoesInTheCleanUp)
{
    ScratchFolder folder("ShellSteps");
    GeneratedMainData content;
    content.fixedTimestep = 0.001f;
    content.contentsFolder = (folder.Path() / "Contents").string();
    ASSERT_TRUE(WriteGeneratedDataFolder((folder.Path() / "Data").string(), content));
    const PlayerShellHooks saved = GetPlayerShellHooks();
    PlayerShellHooks hooks;
    hooks.initScreenManager = [] { RecordShellStep("screen manager"); };
    hooks.inputInit = [] { RecordShellStep("input"); };
    hooks.releaseScreenManager = [] { s_ShellSteps.push_back("screen manager released"); };
    SetPlayerShellHooks(hooks);
    s_ShellSteps.clear();
    BootRunFramesAndShutDown(folder.Path());
    SetPlayerShellHooks(saved);
    const std::vector<std::string> kExpected = { "screen manager before the settings", "input before the settings",
                                                 "screen manager released" };
    EXPECT_EQ(s_ShellSteps, kExpected);
}

// Every start of the engine records the main thread while other threads run on (a test's
// server, the engine's own workers of an earlier start), each asking on every allocation
// whether it is the main thread. They never take it for theirs, the starting thread always
// does, and every block they fill comes back as they wrote it. The same holds while a second
// thread takes the main thread's part and hands it back, the old main one waiting in join.
TEST(EngineStartup, ThreadsAllocatingWhileTheEngineStartsAndStopsNeverTakeTheMainThreadForTheirs)
{
    ScratchFolder folder("StartsWhileAllocating");
    std::atomic<bool> stop{false};
    std::atomic<int> tookMainForTheirs{0}, damaged{0}, rounds{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; !stop.load(std::memory_order_relaxed); ++round)
            {
                const size_t size = 16 + static_cast<size_t>((round * 7919 + t * 104729) % (96 * 1024));
                unsigned char* block = static_cast<unsigned char*>(ORLIM_MALLOC(kMemDefault, size));
                const unsigned char fill = static_cast<unsigned char>(round + t);
                memset(block, fill, size);
                if (Thread::CurrentThreadIsMainThread())
                    tookMainForTheirs.fetch_add(1);
                if (block[0] != fill || block[size - 1] != fill)
                    damaged.fetch_add(1);
                ORLIM_FREE(kMemDefault, block);
                rounds.fetch_add(1, std::memory_order_relaxed);
            }
        });
    // The threads are at it before the first start.
    while (rounds.load() < 100)
        std::this_thread::yield();
    GeneratedMainData content;
    for (int start = 0; start < 3; ++start)
    {
        EXPECT_TRUE(WriteGeneratedDataFolder((folder.Path() / ("Data" + std::to_string(start))).string(), content)) << start;
        EXPECT_TRUE(Thread::CurrentThreadIsMainThread()) << start;
    }
    int ownRounds = 0, mainWhileItsOwn = 0;
    bool handedBack = false;
    std::thread([&] {
        const Thread::ThreadID previous = Thread::mainThreadId;
        RecordCurrentThreadAsMainThread();
        const int before = rounds.load();
        // Long enough for the others to ask many times meanwhile.
        for (int round = 0; round < 200 || rounds.load() < before + 1000; ++round, ++ownRounds)
        {
            void* block = ORLIM_MALLOC(kMemDefault, 64 + round % 4096);
            mainWhileItsOwn += Thread::CurrentThreadIsMainThread() ? 1 : 0;
            ORLIM_FREE(kMemDefault, block);
            if (round >= 200)
                std::this_thread::yield();
        }
        Thread::mainThreadId = previous;
        handedBack = !Thread::CurrentThreadIsMainThread();
    }).join();
    EXPECT_EQ(mainWhileItsOwn, ownRounds) << "the second thread was not main while recorded as such";
    EXPECT_TRUE(handedBack);
    EXPECT_TRUE(Thread::CurrentThreadIsMainThread()) << "after the hand-back";
    stop.store(true);
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(tookMainForTheirs.load(), 0);
    EXPECT_EQ(damaged.load(), 0);
}
