// The player's console and start-up as its user meets them: where the log goes (the
// per-user player log, a file or standard output named on the command line), the
// debugger prompt, and a machine whose GPU the player cannot use.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Tests/Integration/GeneratedDataFolder.h"
#include "Tests/Integration/PlayerProcess.h"
#include "Tests/Integration/ScriptedPlayer.h"
#include "Runtime/Testing/HttpTestServer.h"
#include "Runtime/Testing/RefusingCryptography.h"
#include "Runtime/Utilities/Sanitizers.h"
#include "Tools/BundleWriter/AssetBundleWriter.h"
#include "Tools/BundleWriter/WebStreamWriter.h"

namespace fs = std::filesystem;

namespace
{
    const char* const kEngineVersionLine = "Initialize engine version: 5.1.1f1 (2046fc06d4d8)\n";

    std::string ReadText(const fs::path& path)
    {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    size_t Count(const std::string& text, const std::string& piece)
    {
        size_t count = 0;
        for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size()))
            ++count;
        return count;
    }

    // The test player beside a data folder of its own, quitting after a few frames.
    class PlayerStartup : public ::testing::Test
    {
    protected:
        void SetUp() override { m_Root = MakeTestPlayerFolder("OrlimPlayerStartup"); }
        void TearDown() override { fs::remove_all(m_Root); }

        void WriteData(const GeneratedMainData& content = GeneratedMainData())
        {
            ASSERT_TRUE(WriteGeneratedDataFolder((m_Root / "Data").string(), content));
        }
        // A game with scripts, as it ships: "mainData" lists the engine assembly "Managed" holds.
        void WriteDataWithScripts()
        {
            GeneratedMainData content;
            content.assemblyNames = { "OrlimEngine.dll" };
            WriteData(content);
            AddManagedFolder();
        }
        // "Managed" in the data folder holds the engine assembly: the managed runtime starts.
        void AddManagedFolder()
        {
            fs::create_directories(m_Root / "Data/Managed");
            fs::copy_file(ORLIM_MANAGED_BUILD_DIR "/OrlimEngine.dll", m_Root / "Data/Managed/OrlimEngine.dll");
        }
        std::vector<std::pair<std::string, std::string>> Environment() const
        {
            return { { "HOME", Home().string() }, { "ORLIM_TEST_QUIT_AFTER_FRAMES", "3" }, { "DISPLAY", "" }, { "WAYLAND_DISPLAY", "" } };
        }
        fs::path Home() const { return m_Root / "home"; }
        fs::path PlayerLog() const { return Home() / "Library/Logs/Orlim/Player.log"; }

        fs::path m_Root;
    };
}

// Without "logfile" a game that keeps the player log writes its console to "Player.log"
// under "Library/Logs/Orlim" in the home folder, or to ORLIM_LOG_FILE; "logfile" with a
// path writes there instead, "logfile" alone keeps standard output, and so does a game
// whose settings turn the player log off.
TEST_F(PlayerStartup, TheConsoleGoesWhereTheSettingsTheOptionsAndTheEnvironmentSay)
{
    enum Where
    {
        kPlayerLog,
        kCustomFile,
        kStandardOutput
    };
    struct Case
    {
        const char* name;
        bool usePlayerLog;
        std::vector<std::string> args;
        bool customLogFile;
        Where where;
    };
    const fs::path named = m_Root / "named.log";
    const fs::path custom = m_Root / "custom.log";
    const Case kCases[] = {
        { "player log", true, { "-batchmode" }, false, kPlayerLog },
        { "ORLIM_LOG_FILE", true, { "-batchmode" }, true, kCustomFile },
        { "logfile without a value", true, { "-batchmode", "-logfile" }, false, kStandardOutput },
        { "logfile with a path", true, { "-batchmode", "-logfile", named.string() }, false, kCustomFile },
        { "logfile with a path over ORLIM_LOG_FILE", true, { "-batchmode", "-logfile", named.string() }, true, kCustomFile },
        { "player log off", false, { "-batchmode" }, false, kStandardOutput },
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_Root / "Data");
        fs::remove_all(Home());
        fs::remove(named);
        fs::remove(custom);
        GeneratedMainData content;
        content.usePlayerLog = c.usePlayerLog;
        WriteData(content);
        std::vector<std::pair<std::string, std::string>> environment = Environment();
        if (c.customLogFile)
            environment.push_back({ "ORLIM_LOG_FILE", custom.string() });
        const Result result = RunPlayerWithArgumentsAsGiven(m_Root / "OrlimPlayer", c.args, nullptr, environment);
        EXPECT_EQ(result.status, 0) << result.output;
        const bool toStandardOutput = c.where == kStandardOutput;
        EXPECT_EQ(result.output.find(kEngineVersionLine) != std::string::npos, toStandardOutput) << result.output;
        EXPECT_EQ(fs::exists(PlayerLog()), c.where == kPlayerLog);
        if (c.where == kPlayerLog)
        {
            const std::string log = ReadText(PlayerLog());
            EXPECT_EQ(Count(log, kEngineVersionLine), 1u) << log;
        }
        if (c.where == kCustomFile)
        {
            const fs::path file = c.args.size() > 1 ? named : custom;
            const std::string log = ReadText(file);
            EXPECT_EQ(Count(log, kEngineVersionLine), 1u) << file << "\n" << log;
            // ORLIM_LOG_FILE still has the player make the log folder.
            if (file == custom)
            {
                EXPECT_TRUE(fs::is_directory(Home() / "Library/Logs/Orlim"));
            }
        }
        if (c.customLogFile && c.where == kCustomFile && c.args.size() > 1)
        {
            EXPECT_FALSE(fs::exists(custom));
        }
    }
}

// A batch player whose game needs none of them starts, plays and quits without the libraries
// the player opens when first used: each in turn is a file the loader cannot load, found
// first on the library path.
TEST_F(PlayerStartup, ABatchPlayerStartsAndQuitsWithoutTheLibrariesItOpensWhenFirstUsed)
{
    const char* const kLibraries[] = { "libcrypto.so.3", "libtheora.so.0", "libcurl.so.4", "libwebsockets.so.17", "libSDL2_ttf-2.0.so.0" };
    WriteDataWithScripts();
    const fs::path unloadable = m_Root / "unloadable";
    for (const char* library : kLibraries)
    {
        SCOPED_TRACE(library);
        fs::remove_all(unloadable);
        fs::create_directories(unloadable);
        std::ofstream(unloadable / library) << "not a library";
        std::vector<std::pair<std::string, std::string>> environment = Environment();
        environment.push_back({ "LD_LIBRARY_PATH", unloadable.string() });
        const Result result = RunPlayer(m_Root / "OrlimPlayer", { "-batchmode" }, nullptr, environment);
        EXPECT_EQ(result.status, 0) << result.output;
        EXPECT_EQ(Count(result.output, kEngineVersionLine), 1u) << result.output;
        EXPECT_EQ(result.output.find("could not be opened"), std::string::npos) << result.output;
    }
}

namespace
{
    // A compressed bundle whose text asset "hero" holds the text.
    std::string HeroBundle(const char* text)
    {
        AssetBundleContents contents;
        contents.bundleName = "heroes";
        contents.assets.push_back({ "assets/characters/hero.txt", "hero", text });
        WebStreamWriterOptions options;
        options.compressed = true;
        const std::vector<uint8_t> bytes = WriteWebStream(MakeAssetBundleFiles(contents), options);
        return std::string(bytes.begin(), bytes.end());
    }

    // The platform UUID as the player reads it, empty where it cannot be read.
    std::string PlatformUUID()
    {
        std::string uuid;
        std::getline(std::ifstream("/sys/class/dmi/id/product_uuid"), uuid);
        if (uuid.size() != 36)
            return std::string();
        for (char& c : uuid)
            c = char(toupper((unsigned char)c));
        return uuid;
    }
}

// Without a cryptography library that works the player starts and plays, and each bundle a
// game loads through the cache is its own: caching is off, said once, and the bundles come
// downloaded where the download library can be opened. The device identifier that needs a
// digest is said to be unavailable. Rows: the library as installed; one whose configuration
// refuses every digest and key (as a FIPS-only one without its module does); one that
// cannot be loaded at all, first on the library path (the download library needs it too).
TEST(PlayerWithoutCryptography, EachBundleLoadedThroughTheCacheIsItsOwnAndCachingIsOffSaidOnce)
{
    enum Library { kInstalled, kRefusing, kUnloadable };
    struct Case { const char* name; Library library; };
    const Case kCases[] = { { "installed", kInstalled }, { "refusing its digests", kRefusing }, { "unloadable", kUnloadable } };
    const char* const kCachingOff = "Caching is off: the cryptography library cannot name the cache's entries; bundles are downloaded without being cached.";
    const char* const kNoDevice = "The device identifier is unavailable";
    HttpTestServer server;
    ASSERT_TRUE(server.IsListening());
    // The bundles are written with the engine up, as the data folder is.
    static HttpTestServer::Response first, second;
    auto writeBundles = [](DataFolderWriter&, const std::vector<Orlim::GameObject*>&) {
        first.body = HeroBundle("the first hero");
        second.body = HeroBundle("the second hero");
    };
    const std::string firstURL = server.URL("/first.bundle"), secondURL = server.URL("/second.bundle");
    const fs::path root = PlayerBinary().parent_path() / "IntegrationScratch" / ("OrlimPlayerWithoutCrypto-" + std::to_string(getpid()));
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        GeneratedMainData content;
        content.assemblyNames = { "OrlimEngine.dll", "", "Assembly-CSharp.dll" };
        content.scripts = { "CachedBundlesProbe" };
        content.addSceneObjects = writeBundles;
        content.contentsFolder = root.string();
        const fs::path player = InstallScriptedPlayer(root, content);
        server.Serve("/first.bundle", first);
        server.Serve("/second.bundle", second);
        fs::create_directories(root / "home");
        std::vector<std::pair<std::string, std::string>> environment = {
            { "HOME", (root / "home").string() }, { "DISPLAY", "" }, { "WAYLAND_DISPLAY", "" },
            { "CACHED_BUNDLE_URLS", firstURL + " " + secondURL + " " + firstURL } };
        if (c.library == kRefusing)
        {
            environment.push_back(RefusingCryptographyEnvironment(root));
        }
        if (c.library == kUnloadable)
        {
            fs::create_directories(root / "unloadable");
            std::ofstream(root / "unloadable/libcrypto.so.3") << "not a library";
            environment.push_back({ "LD_LIBRARY_PATH", (root / "unloadable").string() });
        }
        const size_t requestsBefore = server.Requests().size();
        const Result result = RunPlayer(player, { "-batchmode" }, nullptr, environment);
        const std::string& out = result.output;
        EXPECT_EQ(result.status, 0) << out;
        EXPECT_NE(out.find("CachedBundlesProbe: done"), std::string::npos) << out;
        const bool caching = c.library == kInstalled;
        EXPECT_NE(out.find(std::string("CachedBundlesProbe: caching ") + (caching ? "True" : "False") + "\n"), std::string::npos) << out;
        EXPECT_NE(out.find(std::string("CachedBundlesProbe: caching asked for ") + (caching ? "True" : "False") + "\n"), std::string::npos) << out;
        EXPECT_EQ(CountInText(out, kCachingOff), caching ? 0u : 1u) << out;
        if (c.library == kUnloadable)
        {
            // Nothing is loaded, and nothing of another URL either.
            EXPECT_EQ(CountInText(out, "hero]"), 0u) << out;
            EXPECT_EQ(CountInText(out, "[<none: The download library could not be opened"), 3u) << out;
        }
        else
        {
            EXPECT_EQ(CountInText(out, "CachedBundlesProbe: " + firstURL + " [the first hero]\n"), 2u) << out;
            EXPECT_EQ(CountInText(out, "CachedBundlesProbe: " + secondURL + " [the second hero]\n"), 1u) << out;
            // Cached, the third load comes from the disk.
            EXPECT_EQ(server.Requests().size() - requestsBefore, caching ? 2u : 3u);
        }
        // Nothing was written under the cache root without a name for it.
        size_t entries = 0;
        std::error_code error;
        for (fs::recursive_directory_iterator it(root / "home/Library/Caches", error), end; !error && it != end; it.increment(error))
            entries += it->path().filename() == "__info" && it->path().parent_path().filename().string().size() == 40;
        EXPECT_EQ(entries, caching ? 2u : 0u);
        if (!caching)
        {
            const std::string uuid = PlatformUUID();
            EXPECT_NE(out.find("CachedBundlesProbe: device [" + uuid + "]\n"), std::string::npos) << out;
            EXPECT_EQ(CountInText(out, kNoDevice), uuid.empty() ? 1u : 0u) << out;
        }
        else
            EXPECT_EQ(CountInText(out, kNoDevice), 0u) << out;
    }
    fs::remove_all(root);
}

// The managed runtime's collector marks on the thread that collects: once the runtime has
// started, no thread of its own stands by to mark (they would start one per core and wake
// at every collection). A marking thread is one that runs the collector's marking loop, as
// a debugger sees the stacks; what a thread is called, or whether the engine has named it
// yet, does not decide it.
TEST_F(PlayerStartup, TheManagedRuntimeStartsNoMarkingThreads)
{
    WriteDataWithScripts();
    std::vector<std::pair<std::string, std::string>> environment = Environment();
    // Until the test ends it.
    environment[1].second = "1000000000";
    std::string stacks;
    const Result result = RunPlayerWatched(m_Root / "OrlimPlayer", { "-batchmode", "-logfile" }, environment, [&](const std::string& output, int pid) {
        if (!stacks.empty() || output.find(kEngineVersionLine) == std::string::npos)
            return;
        stacks = RunCommand("/usr/bin/gdb --nx --batch -iex 'set debuginfod enabled off' -p " + std::to_string(pid) + " -ex 'thread apply all bt' 2>&1");
        kill(pid, SIGKILL);
    });
    ASSERT_NE(result.output.find("Mono path[0] = '"), std::string::npos) << result.output;
    ASSERT_EQ(stacks.find("ptrace: Operation not permitted"), std::string::npos)
        << "the debugger may not attach to the player: see /proc/sys/kernel/yama/ptrace_scope (2 or 3 forbids it)\n" << stacks;
    // Every stack was unwound to where its thread began: the main thread to the program's
    // entry point, every other to the thread library's start routine, or, for a thread the
    // debugger caught being born, to the call that makes it. A stack cut short would hide
    // the loop.
    std::vector<std::string> threads;
    for (size_t at = stacks.find("\nThread "); at != std::string::npos;)
    {
        const size_t next = stacks.find("\nThread ", at + 1);
        threads.push_back(stacks.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1));
        at = next;
    }
    ASSERT_GT(threads.size(), 1u) << stacks;
    for (const std::string& thread : threads)
    {
        const bool main = thread.rfind("Thread 1 (", 0) == 0;
        const bool beingBorn = !main && thread.find("\n#0  clone3 () ") != std::string::npos;
        // Stopped inside the address checker's own unwinder, the debugger may end the main
        // thread's stack at the program's main function, short of the C library's entry.
        const size_t lastFrame = thread.rfind("\n#");
        const bool mainReached = main && lastFrame != std::string::npos &&
                                 (thread.find(" main () at ", lastFrame) != std::string::npos || thread.find(" in main (", lastFrame) != std::string::npos);
        EXPECT_TRUE(thread.find(main ? " in _start ()" : " start_thread (") != std::string::npos || beingBorn || mainReached) << thread;
    }
    EXPECT_EQ(Count(stacks, " in GC_mark_thread ("), 0u) << stacks;
}

// A debugger may attach before the managed runtime starts: the prompt comes before the
// runtime's first line, and once, although the engine's start-up asks again.
TEST_F(PlayerStartup, TheDebuggerPromptComesOnceBeforeTheManagedRuntimeStarts)
{
    WriteDataWithScripts();
    std::vector<std::pair<std::string, std::string>> environment = Environment();
    environment.push_back({ "ORLIM_GIVE_CHANCE_TO_ATTACH_DEBUGGER", "1" });
    const Result result = RunPlayer(m_Root / "OrlimPlayer", { "-batchmode" }, nullptr, environment);
    EXPECT_EQ(result.status, 0) << result.output;
    const std::string prompt = "You can attach a debugger now if you want";
    EXPECT_EQ(Count(result.output, prompt), 1u) << result.output;
    const size_t runtime = result.output.find("Mono path[0] = '");
    ASSERT_NE(runtime, std::string::npos) << result.output;
    EXPECT_LT(result.output.find(prompt), runtime) << result.output;
}

// A driver that offers only OpenGL 1.5 cannot run the player: it says so and ends with
// status 1 before any frame, instead of starting and crashing on the render thread.
TEST_F(PlayerStartup, ADriverOfferingOnlyOpenGL15EndsStartUpWithTheGPUMessageAndStatusOne)
{
    WriteData();
    for (const char* device : { "-force-gfx-mt", "-force-gfx-st" })
    {
        SCOPED_TRACE(device);
        std::vector<std::pair<std::string, std::string>> environment = Environment();
        environment.push_back({ "MESA_GL_VERSION_OVERRIDE", "1.5" });
        const Result result = RunPlayer(m_Root / "OrlimPlayer", { device, "-screen-fullscreen", "0", "-screen-width", "320", "-screen-height", "240" },
                                        nullptr, environment);
        EXPECT_EQ(result.status, 1) << result.output;
        EXPECT_EQ(result.signal, 0) << result.output;
        const size_t gpu = result.output.find("PlayerInitEngineGraphics: GPU not supported; ");
        EXPECT_NE(gpu, std::string::npos) << result.output;
        const std::string last = "Failed to initialize engine graphics\n";
        EXPECT_TRUE(result.output.size() >= last.size() && result.output.compare(result.output.size() - last.size(), last.size(), last) == 0)
            << result.output;
    }
}

// A display named in the environment that cannot be opened: the player says which and why,
// once on standard error and once in its log (the player log or the file "-logfile" names),
// and still plays its game off screen to its end. A display library's own complaint about
// the environment ("error: XDG_RUNTIME_DIR is invalid or not set in the environment.") does
// not reach the user beside the player's line.
TEST_F(PlayerStartup, ADisplayNamedThatCannotBeOpenedIsSaidOnStandardErrorAndInTheLog)
{
    WriteData();
    fs::create_directories(m_Root / "run");
    const std::string runtime = (m_Root / "run").string();
    struct Case { const char* name; const char* display; const char* wayland; const char* runtimeDir; const char* said; std::string why; };
    const Case kCases[] = {
        { "no X server at :987", ":987", "", runtime.c_str(), "Cannot open the display ':987' named by DISPLAY", "/tmp/.X11-unix/X987" },
        { "no X server at :987, no XDG_RUNTIME_DIR", ":987", "", nullptr, "Cannot open the display ':987' named by DISPLAY", "/tmp/.X11-unix/X987" },
        { "no Wayland compositor", "", "orlim-no-such-compositor", runtime.c_str(), "Cannot open the display 'orlim-no-such-compositor' named by WAYLAND_DISPLAY",
          (m_Root / "run/orlim-no-such-compositor").string() },
        { "a Wayland display, no XDG_RUNTIME_DIR", "", "orlim-no-such-compositor", nullptr,
          "Cannot open the display 'orlim-no-such-compositor' named by WAYLAND_DISPLAY", "XDG_RUNTIME_DIR, where its socket would be, is not set" },
    };
    for (const bool playerLog : { false, true })
        for (const Case& c : kCases)
        {
            SCOPED_TRACE(std::string(c.name) + (playerLog ? ", the player log" : ", -logfile"));
            const fs::path log = playerLog ? PlayerLog() : m_Root / "player.log";
            const fs::path errors = m_Root / "stderr.txt";
            fs::remove(log);
            const std::string runtimeDir = c.runtimeDir != nullptr ? std::string("XDG_RUNTIME_DIR='") + c.runtimeDir + "'" : "-u XDG_RUNTIME_DIR";
            const std::string command = "cd '" + m_Root.string() + "' && env " + runtimeDir + " HOME='" + Home().string() +
                "' ORLIM_TEST_QUIT_AFTER_FRAMES=3 DISPLAY='" + c.display + "' WAYLAND_DISPLAY='" + c.wayland + "' timeout 60 ./OrlimPlayer " +
                (playerLog ? std::string() : "-logfile '" + log.string() + "' ") + ">/dev/null 2>'" + errors.string() + "'; echo $?";
            const std::string status = RunCommand(command);
            EXPECT_EQ(status, "0\n") << ReadText(errors) << ReadText(log);
            const std::string said = ReadText(errors);
            const std::string logged = ReadText(log);
            for (const std::string* text : { &said, &logged })
            {
                const size_t line = text->find(c.said);
                EXPECT_NE(line, std::string::npos) << *text;
                if (line == std::string::npos)
                    continue;
                EXPECT_EQ(text->find(c.said, line + 1), std::string::npos) << "said twice\n" << *text;
                const std::string whole = text->substr(line, text->find('\n', line) - line);
                EXPECT_NE(whole.find(c.why), std::string::npos) << whole;
            }
            EXPECT_EQ(said.find("XDG_RUNTIME_DIR is invalid"), std::string::npos) << said;
        }
}

// Each start that fails ends the process with its own last line and status 1, also while
// the input device watcher is busy and the managed runtime is up, run after run; several
// players at once load the machine so that an exit racing a thread gets its chance.
TEST_F(PlayerStartup, EveryFailedStartEndsWithItsMessageAndStatusOneRunAfterRun)
{
    struct Case
    {
        const char* name;
        bool scripts;
        // Replaces "mainData" when set.
        const char* mainData;
        std::vector<std::string> args;
        std::vector<std::pair<std::string, std::string>> environment;
        const char* lastLine;
    };
    const Case kCases[] = {
        { "empty mainData", false, "", { "-batchmode" }, {}, "Failed to initialize engine\n" },
        { "damaged mainData, with scripts", true, "this is no serialized file\n", { "-batchmode" }, {}, "Failed to initialize engine\n" },
        { "GPU below the minimum", false, nullptr, { "-force-gfx-st", "-screen-fullscreen", "0", "-screen-width", "320", "-screen-height", "240" },
          { { "MESA_GL_VERSION_OVERRIDE", "1.5" } }, "Failed to initialize engine graphics\n" },
        { "GPU below the minimum, threaded device", false, nullptr, { "-force-gfx-mt", "-screen-fullscreen", "0", "-screen-width", "320", "-screen-height", "240" },
          { { "MESA_GL_VERSION_OVERRIDE", "1.5" } }, "Failed to initialize engine graphics\n" },
    };
    const int kRuns = 4;
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_Root / "Data");
        WriteData();
        if (c.scripts)
            AddManagedFolder();
        if (c.mainData != nullptr)
            std::ofstream(m_Root / "Data/mainData", std::ios::binary | std::ios::trunc) << c.mainData;
        std::vector<std::pair<std::string, std::string>> environment = Environment();
        environment.insert(environment.end(), c.environment.begin(), c.environment.end());
        std::vector<Result> results(kRuns);
        std::vector<std::thread> players;
        for (Result& result : results)
            players.emplace_back([&, target = &result]() { *target = RunPlayer(m_Root / "OrlimPlayer", c.args, nullptr, environment); });
        for (std::thread& player : players)
            player.join();
        for (const Result& result : results)
        {
            EXPECT_EQ(result.status, 1) << result.output;
            EXPECT_EQ(result.signal, 0) << result.output;
            const std::string last = c.lastLine;
            EXPECT_TRUE(result.output.size() >= last.size() && result.output.compare(result.output.size() - last.size(), last.size(), last) == 0)
                << result.output;
        }
    }
}
