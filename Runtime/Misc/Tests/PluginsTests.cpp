#include <gtest/gtest.h>

#include <cstdio>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <dlfcn.h>
#include <link.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <filesystem>
#include <string>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/Plugins.h"
#include "Runtime/Misc/Tests/PluginFixtures/TestPluginRecord.h"
#include "Runtime/Misc/Tests/TemporaryHome.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/PathNameUtility.h"

namespace
{
    // A game laid out as Game.app/Contents/Data, its Plugins folder holding the
    // plug-ins this test program's build made.
    class PluginDataFolder : public ::testing::Environment
    {
    public:
        void SetUp() override
        {
            char pattern[] = "/tmp/orlim-plugins-XXXXXX";
            ASSERT_NE(mkdtemp(pattern), nullptr);
            s_Root = pattern;
            const std::string data = s_Root + "/Game.app/Contents/Data";
            s_Plugins = data + "/Plugins";
            std::filesystem::create_directories(s_Plugins);
            std::filesystem::create_directories(s_Root + "/Game.app/Contents/Plugins");
            FILE* mainData = fopen((data + "/mainData").c_str(), "wb");
            ASSERT_NE(mainData, nullptr);
            fclose(mainData);
            for (const char* file : {"libalpha.so", "beta.so", "noexports.so", "crashing.so"})
                std::filesystem::copy_file(std::string(ORLIM_TEST_PLUGIN_DIR) + "/" + file, s_Plugins + "/" + file);
            // Outside the Plugins folder: never to be loaded.
            std::filesystem::copy_file(std::string(ORLIM_TEST_PLUGIN_DIR) + "/beta.so", s_Root + "/Game.app/Contents/Plugins/outside.so");

            SetPluginSearchFolder(s_Plugins);
        }
        void TearDown() override
        {
            UnloadAllPlugins();
            SetPluginSearchFolder(std::string());
            std::filesystem::remove_all(s_Root);
        }
        static std::string s_Root, s_Plugins;
    };
    std::string PluginDataFolder::s_Root, PluginDataFolder::s_Plugins;
    ::testing::Environment* const gPluginEnvironment = ::testing::AddGlobalTestEnvironment(new PluginDataFolder);

    class PluginsTest : public ::testing::Test
    {
    protected:
        void SetUp() override { UnloadAllPlugins(); }
        void TearDown() override { UnloadAllPlugins(); }

        static TestPluginRecord* Record(const char* file)
        {
            void* library = dlopen((PluginDataFolder::s_Plugins + "/" + file).c_str(), RTLD_NOW | RTLD_NOLOAD);
            if (library == nullptr)
                return nullptr;
            typedef TestPluginRecord* (*GetRecord)();
            TestPluginRecord* record = reinterpret_cast<GetRecord>(dlsym(library, "TestPluginGetRecord"))();
            dlclose(library);
            return record;
        }
    };

    TEST_F(PluginsTest, NamesResolveToEitherLibraryFormInsideThePluginsFolderOnly)
    {
        struct Case { const char* name; const char* file; };
        const Case kCases[] = {{"alpha", "libalpha.so"}, {"beta", "beta.so"}, {"libalpha", "libalpha.so"}, {"outside", ""}, {"missing", ""}};
        for (const Case& c : kCases)
        {
            const std::string expected = *c.file != 0 ? PluginDataFolder::s_Plugins + "/" + c.file : std::string();
            EXPECT_EQ(FindPluginInFolder(PluginDataFolder::s_Plugins, c.name), expected) << c.name;
        }
        EXPECT_EQ(FindAndLoadOrlimPlugin("outside"), "");
        EXPECT_EQ(PluginsGetCount(), 0);
    }

    TEST_F(PluginsTest, NamesThatCouldLeaveTheFolderAreRefused)
    {
        ExpectLogged provoked1(LogType_Error, "Native plugin name '' is refused: a name may hold neither '/' nor '..'");
        ExpectLogged provoked2(LogType_Error, "Native plugin name '..' is refused: a name may hold neither '/' nor '..'");
        ExpectLogged provoked3(LogType_Error, "Native plugin name '../Plugins/alpha' is refused: a name may hold neither '/' nor '..'");
        ExpectLogged provoked4(LogType_Error, "' is refused: a name may hold neither '/' nor '..'");
        ExpectLogged provoked5(LogType_Error, "Native plugin name 'a..b' is refused: a name may hold neither '/' nor '..'");
        ExpectLogged provoked6(LogType_Error, "Native plugin name 'sub/beta' is refused: a name may hold neither '/' nor '..'");
        const char* kNames[] = {"../Plugins/alpha", "sub/beta", "..", "a..b", "/tmp/beta", ""};
        for (const char* name : kNames)
        {
            TestLogCapture log;
            EXPECT_EQ(FindAndLoadOrlimPlugin(name), "") << name;
            EXPECT_NE(JoinedMessages(log).find("is refused"), std::string::npos) << name << ": " << JoinedMessages(log);
        }
        EXPECT_EQ(PluginsGetCount(), 0);
    }

    TEST_F(PluginsTest, LoadingANameTwiceRegistersItOnceWithItsExports)
    {
        EXPECT_EQ(FindAndLoadOrlimPlugin("alpha"), PluginDataFolder::s_Plugins + "/libalpha.so");
        EXPECT_EQ(FindAndLoadOrlimPlugin("alpha"), PluginDataFolder::s_Plugins + "/libalpha.so");
        ASSERT_EQ(PluginsGetCount(), 1);
        TestPluginRecord* alpha = Record("libalpha.so");
        ASSERT_NE(alpha, nullptr);
        EXPECT_EQ(alpha->deviceEvents, 0) << "no graphics device yet";

        OrlimAudioEffectDefinition** definitions = nullptr;
        EXPECT_EQ(GetAudioEffectDefinitions(0, &definitions), 2);
        EXPECT_EQ(GetAudioEffectDefinitions(1, &definitions), 0) << "an index equal to the count calls nothing";
        EXPECT_EQ(alpha->audioQueries, 1);

        PluginsRenderMarker(7);
        EXPECT_EQ(alpha->renderEvents, 0) << "no graphics device, no render event";
    }

    TEST_F(PluginsTest, DeviceEventsReachPluginsLoadedBeforeAndAfterTheDevice)
    {
        FindAndLoadOrlimPlugin("alpha");
        TestPluginRecord* alpha = Record("libalpha.so");
        ASSERT_NE(alpha, nullptr);
        GfxDeviceNull device;
        SetGfxDevice(&device);
        PluginsSetGraphicsDevice(nullptr, 0, kGfxDeviceEventInitialize);
        EXPECT_EQ(alpha->deviceEvents, 1);

        FindAndLoadOrlimPlugin("beta");
        TestPluginRecord* beta = Record("beta.so");
        ASSERT_NE(beta, nullptr);
        EXPECT_EQ(beta->deviceEvents, 1) << "registered while a device exists: told at once";
        EXPECT_EQ(beta->lastEventType, kGfxDeviceEventInitialize);
        EXPECT_EQ(beta->lastDeviceType, device.GetRenderer());

        PluginsRenderMarker(42);
        EXPECT_EQ(alpha->renderEvents, 1);
        EXPECT_EQ(beta->lastRenderEvent, 42);

        PluginsSetGraphicsDevice(nullptr, 0, kGfxDeviceEventShutdown);
        EXPECT_EQ(alpha->lastEventType, kGfxDeviceEventShutdown);
        SetGfxDevice(nullptr);
    }

    TEST_F(PluginsTest, PreloadedPluginsAreToldOnceForEveryLaterName)
    {
        BuildSettings* settings = static_cast<BuildSettings*>(Object::Produce(BuildSettings::GetClassIDStatic(), 0, kMemManager, kObjectCreateRegisterLocked));
        settings->preloadedPlugins = {"alpha", "beta"};
        Object* previous = GetManagerFromContext(kBuildSettingsSlot);
        SetManagerPtrInContext(kBuildSettingsSlot, settings);
        PluginsInitializePreloadedPlugins();
        SetManagerPtrInContext(kBuildSettingsSlot, previous);
        DestroySingleObject(settings);

        TestPluginRecord* alpha = Record("libalpha.so");
        TestPluginRecord* beta = Record("beta.so");
        ASSERT_NE(alpha, nullptr);
        ASSERT_NE(beta, nullptr);
        EXPECT_EQ(alpha->deviceEvents, 2);
        EXPECT_EQ(beta->deviceEvents, 1);
        EXPECT_EQ(beta->lastDeviceType, 4);
        EXPECT_EQ(beta->lastEventType, 0);
    }

    TEST_F(PluginsTest, APluginsInitialisersRunOnceInThePlayerAndNowhereElse)
    {
        const std::string runs = PluginDataFolder::s_Root + "/initialiser-runs";
        setenv("ORLIM_TEST_PLUGIN_INIT_LOG", runs.c_str(), 1);
        ASSERT_EQ(Record("libalpha.so"), nullptr) << "not loaded before";
        EXPECT_EQ(FindAndLoadOrlimPlugin("alpha"), PluginDataFolder::s_Plugins + "/libalpha.so");
        EXPECT_EQ(FindAndLoadOrlimPlugin("alpha"), PluginDataFolder::s_Plugins + "/libalpha.so");
        unsetenv("ORLIM_TEST_PLUGIN_INIT_LOG");
        FILE* file = fopen(runs.c_str(), "r");
        ASSERT_NE(file, nullptr);
        std::vector<int> processes;
        for (int pid = 0; fscanf(file, "%d", &pid) == 1;)
            processes.push_back(pid);
        fclose(file);
        std::filesystem::remove(runs);
        EXPECT_EQ(processes, std::vector<int>{ int(getpid()) });
    }

    TEST_F(PluginsTest, BadPluginsAreReportedByNameAndThePlayerGoesOn)
    {
        ExpectLogged provoked1(LogType_Error, "file too short");
        {
            TestLogCapture log;
            FindAndLoadOrlimPlugin("noexports");
            // A library with none of the entry points is no fault: it is kept and never called.
            EXPECT_EQ(JoinedMessages(log), "");
        }
        EXPECT_EQ(PluginsGetCount(), 1) << "registered, never called";
        // Its initialisers run once, in the player: one that crashes ends it.
        EXPECT_DEATH(FindAndLoadOrlimPlugin("crashing"), "");
        EXPECT_EQ(PluginsGetCount(), 1);
        {
            // A file that is no library.
            FILE* file = fopen((PluginDataFolder::s_Plugins + "/broken.so").c_str(), "wb");
            ASSERT_NE(file, nullptr);
            fputs("not a library", file);
            fclose(file);
            TestLogCapture log;
            FindAndLoadOrlimPlugin("broken");
            EXPECT_NE(JoinedMessages(log).find("Couldn't open " + PluginDataFolder::s_Plugins + "/broken.so, error: "), std::string::npos) << JoinedMessages(log);
        }
        EXPECT_EQ(FindAndLoadOrlimPlugin("alpha"), PluginDataFolder::s_Plugins + "/libalpha.so");
        EXPECT_EQ(PluginsGetCount(), 2);
    }

    std::atomic<int> s_RenderEventCalls{0};
    void CountRenderEvent(int) { s_RenderEventCalls.fetch_add(1, std::memory_order_relaxed); }

    int AddLoadedLibrary(dl_phdr_info* info, size_t, void* handles)
    {
        // Opened again by name, a library the process holds already hands out its own handle.
        if (info->dlpi_name != nullptr && info->dlpi_name[0] != 0)
            if (void* handle = dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD))
                static_cast<std::vector<void*>*>(handles)->push_back(handle);
        return 0;
    }

    TEST_F(PluginsTest, RenderEventsOnTheRenderThreadMeetPluginsRegisteredMeanwhileOnTheMainThread)
    {
        // The threaded device hands a script's render events to the plug-ins on its own
        // thread while the main thread goes on loading plug-ins for the scripts' imports.
        std::vector<void*> libraries;
        dl_iterate_phdr(&AddLoadedLibrary, &libraries);
        ASSERT_GE(libraries.size(), 8u);
        GfxDeviceNull device;
        SetGfxDevice(&device);
        s_RenderEventCalls = 0;
        std::atomic<bool> registering{true};
        std::thread renderThread([&] {
            while (registering.load())
            {
                PluginsRenderMarker(3);
                // On a loaded machine an unfair lock retaken at once could starve the registering side.
                std::this_thread::yield();
            }
        });
        for (void* library : libraries)
            RegisterPlugin(library, OrlimPluginFunctions{nullptr, &CountRenderEvent, nullptr});
        registering = false;
        renderThread.join();
        EXPECT_EQ(PluginsGetCount(), int(libraries.size()));
        const int before = s_RenderEventCalls.load();
        PluginsRenderMarker(3);
        EXPECT_EQ(s_RenderEventCalls.load() - before, int(libraries.size())) << "each registered plug-in hears each later event once";
        SetGfxDevice(nullptr);
    }
}

namespace
{
    std::thread s_Loader;
    std::atomic<bool> s_LoadedMeanwhile{false};
    bool s_LoadSeenInTime = false;

    // A plug-in whose render event waits on a thread of its own that loads another plug-in.
    void RenderEventWaitingOnALoad(int)
    {
        s_Loader = std::thread([] {
            FindAndLoadOrlimPlugin("alpha");
            s_LoadedMeanwhile = true;
        });
        for (int i = 0; i < 2000 && !s_LoadedMeanwhile.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        s_LoadSeenInTime = s_LoadedMeanwhile.load();
    }

    // A plug-in whose render event loads further plug-ins on the same thread.
    void RenderEventLoadingPlugins(int)
    {
        FindAndLoadOrlimPlugin("alpha");
        FindAndLoadOrlimPlugin("beta");
    }

    TEST_F(PluginsTest, APluginsRenderEventMayWaitOnAnotherThreadLoadingAPlugin)
    {
        GfxDeviceNull device;
        SetGfxDevice(&device);
        void* self = dlopen(nullptr, RTLD_NOW);
        RegisterPlugin(self, OrlimPluginFunctions{nullptr, &RenderEventWaitingOnALoad, nullptr});
        s_LoadedMeanwhile = false;
        PluginsRenderMarker(4);
        if (!s_Loader.joinable())
        {
            SetGfxDevice(nullptr);
            FAIL() << "the plug-in's render event never ran";
        }
        for (int i = 0; i < 2000 && !s_LoadedMeanwhile.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (!s_LoadedMeanwhile.load())
        {
            // A stuck load is reported, not waited on for ever.
            s_Loader.detach();
            SetGfxDevice(nullptr);
            FAIL() << "the plug-in's load never ended";
        }
        s_Loader.join();
        EXPECT_TRUE(s_LoadSeenInTime) << "the load waited for the render event to end";
        EXPECT_EQ(PluginsGetCount(), 2);
        SetGfxDevice(nullptr);
    }

    // A plug-in whose device creation event loads another plug-in.
    void DeviceEventLoadingAPlugin(void*, int, int eventType)
    {
        if (eventType == kGfxDeviceEventInitialize)
            FindAndLoadOrlimPlugin("alpha");
    }

    TEST_F(PluginsTest, APluginLoadedWhileTheDeviceIsAnnouncedHearsOfItOnce)
    {
        void* self = dlopen(nullptr, RTLD_NOW);
        RegisterPlugin(self, OrlimPluginFunctions{&DeviceEventLoadingAPlugin, nullptr, nullptr});
        const TestPluginRecord* earlier = Record("libalpha.so");
        const int before = earlier != nullptr ? earlier->deviceEvents : 0;
        GfxDeviceNull device;
        SetGfxDevice(&device);
        PluginsSetGraphicsDevice(nullptr, 0, kGfxDeviceEventInitialize);
        TestPluginRecord* alpha = Record("libalpha.so");
        ASSERT_NE(alpha, nullptr);
        EXPECT_EQ(alpha->deviceEvents - before, 1) << "told of the device by its registration and again by the walk";
        SetGfxDevice(nullptr);
    }

    TEST_F(PluginsTest, APluginsRenderEventMayLoadPluginsOnItsOwnThread)
    {
        GfxDeviceNull device;
        SetGfxDevice(&device);
        void* self = dlopen(nullptr, RTLD_NOW);
        RegisterPlugin(self, OrlimPluginFunctions{nullptr, &RenderEventLoadingPlugins, nullptr});
        PluginsRenderMarker(4);
        EXPECT_EQ(PluginsGetCount(), 3);
        // The plug-ins loaded by the event hear the next one.
        TestPluginRecord* alpha = Record("libalpha.so");
        ASSERT_NE(alpha, nullptr);
        const int before = alpha->renderEvents;
        PluginsRenderMarker(4);
        EXPECT_EQ(alpha->renderEvents - before, 1);
        SetGfxDevice(nullptr);
    }
}

namespace
{
    std::atomic<bool> s_EventRunning{false};
    std::atomic<bool> s_UnloadEnded{false};
    std::atomic<bool> s_OpenWhileRunning{false};
    std::atomic<bool> s_SawTheUnloadingWait{false};

    bool IsAlphaOpen()
    {
        void* library = dlopen((PluginDataFolder::s_Plugins + "/libalpha.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (library != nullptr)
            dlclose(library);
        return library != nullptr;
    }

    int OneAudioEffect(OrlimAudioEffectDefinition***)
    {
        return 1;
    }

    // A plug-in's render event that is still running when another thread unloads the
    // plug-ins: it holds on until the unloading has begun and either refuses new calls
    // (it is waiting for this one) or has ended, then looks at its library.
    void RenderEventOutlastingAnUnload(int)
    {
        s_EventRunning = true;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        OrlimAudioEffectDefinition** definitions = nullptr;
        while (!s_UnloadEnded.load() && GetAudioEffectDefinitions(0, &definitions) != 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        s_SawTheUnloadingWait = !s_UnloadEnded.load() && GetAudioEffectDefinitions(0, &definitions) == 0;
        s_OpenWhileRunning = IsAlphaOpen();
    }

    TEST_F(PluginsTest, UnloadingWaitsForThePluginCallsRunningOnOtherThreads)
    {
        GfxDeviceNull device;
        SetGfxDevice(&device);
        // The registry holds the only reference to the library.
        void* alpha = dlopen((PluginDataFolder::s_Plugins + "/libalpha.so").c_str(), RTLD_NOW);
        ASSERT_NE(alpha, nullptr);
        RegisterPlugin(alpha, OrlimPluginFunctions{nullptr, &RenderEventOutlastingAnUnload, &OneAudioEffect});
        s_EventRunning = false;
        s_UnloadEnded = false;
        s_OpenWhileRunning = false;
        s_SawTheUnloadingWait = false;
        std::thread renderThread([] { PluginsRenderMarker(5); });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!s_EventRunning.load() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        if (!s_EventRunning.load())
        {
            renderThread.join();
            SetGfxDevice(nullptr);
        }
        ASSERT_TRUE(s_EventRunning.load()) << "the render walk never reached the plug-in's event";
        std::thread unloader([] {
            UnloadAllPlugins();
            s_UnloadEnded = true;
        });
        renderThread.join();
        unloader.join();
        EXPECT_TRUE(s_OpenWhileRunning.load()) << "the library was closed under its running call";
        EXPECT_TRUE(s_SawTheUnloadingWait.load()) << "the unloading neither refused new calls nor waited for the running one";
        EXPECT_FALSE(IsAlphaOpen()) << "unloading closes it once the call has ended";
        EXPECT_EQ(PluginsGetCount(), 0);
        // A walk after the unloading reaches nothing.
        PluginsRenderMarker(6);
        SetGfxDevice(nullptr);
    }
}

namespace
{
    TEST_F(PluginsTest, TheSearchFolderMayBeSetWhileImportsAreResolvedOnOtherThreads)
    {
        // Scripts' imports ask the search from the threads they run on. The two spellings of
        // the folder differ in length and in every character, so a torn read is neither.
        const std::string folders[] = {PluginDataFolder::s_Plugins, "/" + PluginDataFolder::s_Plugins};
        const std::string found[] = {AppendPathName(folders[0], "beta.so"), AppendPathName(folders[1], "beta.so")};
        std::atomic<bool> resolving{true};
        std::atomic<int> torn{0};
        std::vector<std::thread> importers;
        for (int t = 0; t < 3; ++t)
            importers.emplace_back([&] {
                while (resolving.load())
                {
                    const std::string folder = GamePluginsFolder();
                    const std::string path = FindAndLoadOrlimPlugin("beta");
                    if ((folder != folders[0] && folder != folders[1]) || (path != found[0] && path != found[1]))
                    {
                        if (torn++ == 0)
                            ADD_FAILURE() << "an import saw the folder '" << folder << "' and the plug-in '" << path << "'";
                    }
                }
            });
        for (int i = 0; i < 200000; ++i)
            SetPluginSearchFolder(folders[i % 2]);
        resolving = false;
        for (std::thread& importer : importers)
            importer.join();
        SetPluginSearchFolder(folders[0]);
        EXPECT_EQ(torn.load(), 0);
        EXPECT_EQ(PluginsGetCount(), 1);
    }
}

namespace
{
    TEST_F(PluginsTest, ThreadsLoadingTheSamePluginAtOnceLeaveOneRegistrationThatUnloadingCloses)
    {
        // Imports on several threads may name the same plug-in at the same moment.
        const int kThreads = 8;
        for (int round = 0; round < 1000; ++round)
        {
            std::atomic<int> waiting{kThreads};
            std::vector<std::thread> importers;
            for (int t = 0; t < kThreads; ++t)
                importers.emplace_back([&] {
                    --waiting;
                    while (waiting.load() > 0)
                        std::this_thread::yield();
                    FindAndLoadOrlimPlugin("alpha");
                });
            for (std::thread& importer : importers)
                importer.join();
            ASSERT_EQ(PluginsGetCount(), 1) << "round " << round;
            UnloadAllPlugins();
            void* left = dlopen((PluginDataFolder::s_Plugins + "/libalpha.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
            if (left != nullptr)
                dlclose(left);
            ASSERT_EQ(left, nullptr) << "round " << round << ": the library stayed open after unloading";
        }
    }
}
