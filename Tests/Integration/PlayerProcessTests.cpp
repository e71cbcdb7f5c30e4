// The player as a process: data-folder choice, start-up messages and exit status.
#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>
#include <sstream>

#include <cerrno>
#include <cmath>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Tests/Integration/GeneratedDataFolder.h"
#include "Tools/DataFolderWriter/PhysicsObjectsWriter.h"
#include "Runtime/Dynamics/MeshCollider.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Math/Quaternion.h"
#include "Tests/Integration/PlayerProcess.h"
#include "Tests/Integration/Physics2DDataFolder.h"
#include "Runtime/Testing/ExpectedLog.h"
#include "Runtime/Testing/XvfbServer.h"

namespace fs = std::filesystem;

namespace
{
    // A game folder with its own copy of the player, laid out as the test asks.
    class PlayerLayout : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            std::string name = "OrlimPlayerLayout-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name();
            m_Root = fs::read_symlink("/proc/self/exe").parent_path() / "IntegrationScratch" / name;
            fs::remove_all(m_Root);
            fs::create_directories(m_Root);
        }
        void TearDown() override { fs::remove_all(m_Root); }

        fs::path InstallPlayer(const fs::path& relative, const char* binary = "OrlimPlayer")
        {
            fs::path target = m_Root / relative;
            fs::create_directories(target.parent_path());
            // A hard link keeps the executable's own path; a symbolic one would not.
            std::error_code error;
            fs::create_hard_link(PlayerBinary(binary), target, error);
            if (error)
                fs::copy_file(PlayerBinary(binary), target);
            return target;
        }
        // What a player says once at its start when its folder comes without the built-in resources.
        static constexpr const char* kNoBuiltinErrorShader = "The resource Internal-ErrorShader.shader could not be loaded from the resource file!";
        // The player that asks to quit after a few frames, as a script would.
        fs::path InstallQuittingPlayer() { return InstallPlayer("OrlimPlayer", "OrlimTestPlayer"); }
        // A game ships the engine's built-in resources in the contents folder that holds its
        // "Data"; a user's own folder, played by the build's player, may come without them.
        void AddDataFolder(const fs::path& relative, GeneratedMainData content = GeneratedMainData(), bool builtinResources = true)
        {
            if (builtinResources && content.contentsFolder.empty())
                content.contentsFolder = (m_Root / relative).parent_path().string();
            ASSERT_TRUE(WriteGeneratedDataFolder((m_Root / relative).string(), content));
        }
        // "Data" with the engine assembly and the test scripts, and a first scene
        // holding one game object with the script.
        // With scene objects of its own, the scene holds those instead.
        void AddScriptedDataFolder(const char* script, decltype(GeneratedMainData::addSceneObjects) addSceneObjects = nullptr)
        {
            GeneratedMainData content;
            content.assemblyNames = { "OrlimEngine.dll", "", "Assembly-CSharp.dll" };
            content.scripts = { script };
            if (addSceneObjects != nullptr)
            {
                content.sceneObjects = 0;
                content.addSceneObjects = addSceneObjects;
            }
            AddDataFolder("Data", content);
            fs::create_directories(m_Root / "Data/Managed");
            fs::copy_file(ORLIM_MANAGED_BUILD_DIR "/OrlimEngine.dll", m_Root / "Data/Managed/OrlimEngine.dll");
            fs::copy_file(ORLIM_MANAGED_BUILD_DIR "/TestScripts/Assembly-CSharp.dll", m_Root / "Data/Managed/Assembly-CSharp.dll");
        }
        // Keeps the player's preferences and logs inside the test's folder.
        std::vector<std::pair<std::string, std::string>> Environment() const
        {
            return { { "HOME", (m_Root / "home").string() } };
        }

        fs::path m_Root;
    };
}

TEST_F(PlayerLayout, NoDataFolderEndsWithStatusOne)
{
    fs::path player = InstallPlayer("Game.app/Contents/MacOS/OrlimPlayer");
    // A data folder without "mainData" does not count.
    fs::create_directories(m_Root / "Game.app/Contents/Data");
    Result result = RunPlayer(player, { "-batchmode" });
    EXPECT_EQ(result.status, 1);
    // It says where it looked, then fails as the system does.
    const fs::path root = fs::canonical(m_Root);
    const std::string looked = "No data folder holds a file 'mainData': looked in '" + (root / "Game.app/Contents/Resources/Data").string() +
                               "', '" + (root / "Game.app/Contents/Data").string() + "', '" + (root / "Data").string() + "'.";
    EXPECT_NE(result.output.find(looked), std::string::npos) << result.output;
    const std::string last = "Failed to locate data folder\n";
    EXPECT_TRUE(result.output.size() >= last.size() && result.output.compare(result.output.size() - last.size(), last.size(), last) == 0)
        << result.output;
}

TEST_F(PlayerLayout, UnknownAndValuelessOptionsNeitherCrashNorHang)
{
    fs::path player = InstallPlayer("OrlimPlayer");
    const std::vector<std::vector<std::string>> kArgumentSets = {
        { "-batchmode", "-no-such-option", "value" },
        { "-batchmode", "-logfile" },
        { "-batchmode", "-cleanedLogFile" },
        { "-batchmode", "-cleanedLogFile", "/no/such/folder/cleaned.log" },
        { "-screen-width", "-screen-height", "-screen-quality", "-screen-fullscreen", "-batchmode" },
        { "-batchmode", "--", "-", "" },
    };
    for (const std::vector<std::string>& args : kArgumentSets)
    {
        Result result = RunPlayer(player, args);
        EXPECT_EQ(result.status, 1) << args[1];
        EXPECT_NE(result.output.find("Failed to locate data folder\n"), std::string::npos) << args[1];
    }
}

TEST_F(PlayerLayout, BundleFindsItsContentsDataFromTheExecutablePath)
{
    fs::path player = InstallPlayer("Game.app/Contents/MacOS/OrlimPlayer");
    AddDataFolder("Game.app/Contents/Data");
    Result result = RunPlayer(player, { "-batchmode" }, "Initialize engine version: 5.1.1f1 (2046fc06d4d8)\n", Environment());
    EXPECT_EQ(result.status, -SIGKILL) << result.output;
    EXPECT_NE(result.output.find("No managed assemblies in '" + (m_Root / "Game.app/Contents/Data/Managed").string() +
                                 "': running without scripts\n"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("Initialize engine version: 5.1.1f1 (2046fc06d4d8)\n"), std::string::npos) << result.output;
}

TEST_F(PlayerLayout, PlainExecutableUsesDataBesideIt)
{
    fs::path player = InstallPlayer("OrlimPlayer");
    AddDataFolder("Data");
    Result result = RunPlayer(player, { "-batchmode" }, "Initialize engine version: 5.1.1f1 (2046fc06d4d8)\n", Environment());
    EXPECT_EQ(result.status, -SIGKILL) << result.output;
    EXPECT_NE(result.output.find("'" + (m_Root / "Data/Managed").string() + "'"), std::string::npos) << result.output;
}

// A user's own data folder, without built-in resources, played by the player as the
// build leaves it: the build's "Resources" beside it hold the error shader.
TEST_F(PlayerLayout, TheBuiltPlayerFindsTheBuiltinResourcesTheBuildWroteBesideIt)
{
    const fs::path built = PlayerBinary().parent_path();
    ASSERT_TRUE(fs::is_regular_file(built / "Resources/orlim default resources")) << built;
    fs::path player = InstallQuittingPlayer();
    AddDataFolder("Data", GeneratedMainData(), false);
    ASSERT_FALSE(fs::exists(m_Root / "Resources"));
    fs::create_directory_symlink(built / "Resources", m_Root / "Resources");
    std::vector<std::pair<std::string, std::string>> environment = Environment();
    environment.push_back({ "ORLIM_TEST_QUIT_AFTER_FRAMES", "3" });
    Result result = RunPlayer(player, { "-batchmode" }, nullptr, environment);
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output.find("Internal-ErrorShader.shader could not be loaded"), std::string::npos) << result.output;
}

// A game as it ships plays without asking for a built-in resource it lacks: in batch mode
// (the error shader at start-up), off screen and in a window (the blit that presents each frame).
TEST_F(PlayerLayout, AGameAsItShipsFindsEveryBuiltinResourceItAsksFor)
{
    struct Case
    {
        const char* name;
        bool batch;
        bool window;
    };
    const Case kCases[] = { { "batch", true, false }, { "headless", false, false }, { "window", false, true } };
    fs::path player = InstallQuittingPlayer();
    AddDataFolder("Data");
    for (const Case& c : kCases)
    {
        XvfbServer server;
        std::vector<std::pair<std::string, std::string>> environment = Environment();
        environment.push_back({ "WAYLAND_DISPLAY", "" });
        environment.push_back({ "ORLIM_TEST_QUIT_AFTER_FRAMES", "5" });
        if (c.window)
        {
            ASSERT_EQ(server.Start(800, 600), "");
            environment.push_back({ "DISPLAY", server.Display() });
        }
        else
            environment.push_back({ "DISPLAY", "" });
        std::vector<std::string> args = { "-screen-fullscreen", "0", "-screen-width", "320", "-screen-height", "240" };
        if (c.batch)
            args.push_back("-batchmode");
        Result result = RunPlayer(player, args, nullptr, environment);
        EXPECT_EQ(result.status, 0) << c.name << "\n" << result.output;
        EXPECT_EQ(result.output.find("could not be loaded from the resource file"), std::string::npos) << c.name << "\n" << result.output;
        // The driver's extension list names error extensions: it is no error.
        std::istringstream lines(result.output);
        for (std::string line; std::getline(lines, line);)
            EXPECT_TRUE(line.find("rror") == std::string::npos || line.find("Extensions:") != std::string::npos) << c.name << ": " << line;
    }
}

TEST_F(PlayerLayout, WithoutAWindowSystemThePlayerRendersToAHeadlessContext)
{
    fs::path player = InstallQuittingPlayer();
    AddDataFolder("Data");
    std::vector<std::pair<std::string, std::string>> environment = Environment();
    environment.push_back({ "DISPLAY", "" });
    environment.push_back({ "WAYLAND_DISPLAY", "" });
    environment.push_back({ "ORLIM_TEST_QUIT_AFTER_FRAMES", "5" });
    Result result = RunPlayer(player, { "-screen-fullscreen", "0", "-screen-width", "800", "-screen-height", "600" }, nullptr, environment);
    EXPECT_EQ(result.status, 0) << result.output;
    for (const char* line : { "GL: no display found: rendering off screen to a headless OpenGL context (EGL surfaceless)\n", "OpenGL:\n",
                              "    Version:  OpenGL ", "    Renderer: ", "    Vendor:   ", "    VRAM:     64 MB\n", "    Extensions: GL_" })
        EXPECT_NE(result.output.find(line), std::string::npos) << line << "\n" << result.output;
    EXPECT_EQ(result.output.find("Failed to initialize engine graphics"), std::string::npos) << result.output;
    // The resolution the player switched to is what the next start begins with.
    std::ifstream preferences(m_Root / "home/Library/Preferences/OrlimPlayer.prefs");
    const std::string stored((std::istreambuf_iterator<char>(preferences)), std::istreambuf_iterator<char>());
    EXPECT_NE(stored.find("Screenmanager Resolution Width"), std::string::npos) << stored;
}

TEST_F(PlayerLayout, WithAWindowSystemThePlayerOpensItsWindowOnTheLegacyDevice)
{
    XvfbServer server;
    ASSERT_EQ(server.Start(1024, 768), "");
    fs::path player = InstallQuittingPlayer();
    AddDataFolder("Data");
    std::vector<std::pair<std::string, std::string>> environment = Environment();
    environment.push_back({ "DISPLAY", server.Display() });
    environment.push_back({ "WAYLAND_DISPLAY", "" });
    environment.push_back({ "ORLIM_TEST_QUIT_AFTER_FRAMES", "5" });
    Result result = RunPlayer(player, { "-screen-fullscreen", "0", "-screen-width", "640", "-screen-height", "400" }, nullptr, environment);
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find("    Version:  OpenGL "), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("    Renderer: llvmpipe"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("headless"), std::string::npos) << result.output;
    std::ifstream preferences(m_Root / "home/Library/Preferences/OrlimPlayer.prefs");
    const std::string stored((std::istreambuf_iterator<char>(preferences)), std::istreambuf_iterator<char>());
    EXPECT_NE(stored.find("Screenmanager Resolution Height\t400"), std::string::npos) << stored;
}

// A run without a display stores 1920 x 1080 full screen; the next, windowed, on an
// 800 x 600 screen, opens a window that fits the screen, and its frame (its screenshot)
// is the window's size: nothing falls off the screen.
TEST_F(PlayerLayout, AStoredSizeLargerThanTheScreenOpensAWindowThatFitsIt)
{
    fs::path player = InstallQuittingPlayer();
    AddDataFolder("Data");
    std::vector<std::pair<std::string, std::string>> headless = Environment();
    headless.push_back({ "DISPLAY", "" });
    headless.push_back({ "WAYLAND_DISPLAY", "" });
    headless.push_back({ "ORLIM_TEST_QUIT_AFTER_FRAMES", "3" });
    Result first = RunPlayer(player, { "-screen-fullscreen", "1", "-screen-width", "1920", "-screen-height", "1080" }, nullptr, headless);
    ASSERT_EQ(first.status, 0) << first.output;
    const fs::path preferencesFile = m_Root / "home/Library/Preferences/OrlimPlayer.prefs";
    auto stored = [&] {
        std::ifstream preferences(preferencesFile);
        return std::string((std::istreambuf_iterator<char>(preferences)), std::istreambuf_iterator<char>());
    };
    ASSERT_NE(stored().find("Screenmanager Resolution Width\t1920"), std::string::npos) << stored();

    XvfbServer server;
    ASSERT_EQ(server.Start(800, 600), "");
    const fs::path shot = m_Root / "window.png";
    std::vector<std::pair<std::string, std::string>> windowed = Environment();
    windowed.push_back({ "DISPLAY", server.Display() });
    windowed.push_back({ "WAYLAND_DISPLAY", "" });
    windowed.push_back({ "ORLIM_TEST_QUIT_AFTER_FRAMES", "4" });
    windowed.push_back({ "ORLIM_TEST_SCREENSHOT", shot.string() });
    Result second = RunPlayer(player, { "-screen-fullscreen", "0" }, nullptr, windowed);
    ASSERT_EQ(second.status, 0) << second.output;
    EXPECT_NE(stored().find("Screenmanager Resolution Width\t800\n"), std::string::npos) << stored();
    EXPECT_NE(stored().find("Screenmanager Resolution Height\t600\n"), std::string::npos) << stored();
    std::ifstream png(shot, std::ios::binary);
    unsigned char header[24] = {};
    ASSERT_TRUE(png.read(reinterpret_cast<char*>(header), sizeof(header))) << second.output;
    auto be32 = [&](int at) { return int(header[at]) << 24 | int(header[at + 1]) << 16 | int(header[at + 2]) << 8 | int(header[at + 3]); };
    EXPECT_EQ(be32(16), 800) << "the screenshot is the window's width";
    EXPECT_EQ(be32(20), 600) << "the screenshot is the window's height";
}

TEST_F(PlayerLayout, BatchPlayerQuitsAfterAScriptQuitRequestWithStatusZero)
{
    fs::path player = InstallQuittingPlayer();
    AddDataFolder("Data");
    // Preferences that cannot be read do not stop the player: it warns and starts empty.
    fs::create_directories(m_Root / "home/Library/Preferences");
    std::ofstream(m_Root / "home/Library/Preferences/OrlimPlayer.prefs") << "not a preferences file\n";
    std::vector<std::pair<std::string, std::string>> environment = Environment();
    environment.push_back({ "ORLIM_TEST_QUIT_AFTER_FRAMES", "25" });
    Result result = RunPlayer(player, { "-batchmode", "-logfile", (m_Root / "player.log").string() }, nullptr, environment);
    EXPECT_EQ(result.status, 0) << result.output;
    std::ifstream log(m_Root / "player.log");
    std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Initialize engine version: 5.1.1f1 (2046fc06d4d8)\n"), std::string::npos) << text;
    // Batch mode keeps to the null device: no context, no window.
    EXPECT_EQ(text.find("OpenGL:"), std::string::npos) << text;
}

TEST_F(PlayerLayout, CorruptMainDataEndsWithAMessageAndStatusOne)
{
    fs::path player = InstallPlayer("OrlimPlayer");
    AddDataFolder("Data");
    std::ifstream stored(m_Root / "Data/mainData", std::ios::binary);
    const std::string good((std::istreambuf_iterator<char>(stored)), std::istreambuf_iterator<char>());
    ASSERT_GT(good.size(), 64u);

    struct Case { const char* name; std::string bytes; };
    std::string flipped = good;
    for (size_t i = 0; i < 16; ++i)
        flipped[i] = static_cast<char>(~flipped[i]);
    std::string zeroedObjects = good;
    std::fill(zeroedObjects.begin() + static_cast<long>(good.size() / 2), zeroedObjects.end(), '\0');
    const Case kCases[] = {
        { "empty", std::string() },
        { "text", std::string("this is no serialized file\n") },
        { "cut short", good.substr(0, good.size() / 3) },
        { "header flipped", flipped },
        { "objects zeroed", zeroedObjects },
    };
    // The system's words for a file too short or too damaged to hold a header.
    ExpectLogged unreadHeader(LogType_Error, "Fatal error while reading file. Header is invalid!");
    for (const Case& c : kCases)
    {
        std::ofstream(m_Root / "Data/mainData", std::ios::binary | std::ios::trunc) << c.bytes;
        Result result = RunPlayer(player, { "-batchmode" }, nullptr, Environment());
        EXPECT_EQ(result.status, 1) << c.name << "\n" << result.output;
        EXPECT_NE(result.output.find("Failed to initialize engine\n"), std::string::npos) << c.name << "\n" << result.output;
    }
}

// An error line in a player's console fails the test that ran it unless the test declared it,
// as a line logged inside the test program would.
TEST_F(PlayerLayout, AnErrorThePlayerLogsFailsTheTestUnlessItIsDeclared)
{
    fs::path player = InstallQuittingPlayer();
    AddDataFolder("Data", GeneratedMainData(), false);
    std::vector<std::pair<std::string, std::string>> environment = Environment();
    environment.push_back({ "ORLIM_TEST_QUIT_AFTER_FRAMES", "3" });
    for (bool declared : { false, true })
    {
        SCOPED_TRACE(declared ? "declared" : "undeclared");
        ::testing::TestPartResultArray failures;
        Result result;
        {
            ::testing::ScopedFakeTestPartResultReporter intercept(::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
            // The folder's other lines for the missing resources, declared in both runs.
            ExpectLogged noDefaultResources(LogType_Error, "orlim default resources' does not exist.", 1);
            ExpectLogged noSpriteMaterial(LogType_Error, "The resource Sprites-Default.mat could not be loaded from the resource file!", 1);
            std::optional<ExpectLogged> declaration;
            if (declared)
                declaration.emplace(LogType_Error, kNoBuiltinErrorShader);
            result = RunPlayer(player, { "-batchmode" }, nullptr, environment);
        }
        EXPECT_EQ(result.status, 0) << result.output;
        ASSERT_NE(result.output.find(kNoBuiltinErrorShader), std::string::npos) << result.output;
        std::string said;
        for (int i = 0; i < failures.size(); ++i)
            said += failures.GetTestPartResult(i).message() + std::string("\n");
        if (declared)
            EXPECT_EQ(said, "");
        else
        {
            EXPECT_EQ(failures.size(), 1) << said;
            EXPECT_NE(said.find(std::string("The test did not declare this error (ExpectLogged): ") + kNoBuiltinErrorShader + "\n"), std::string::npos) << said;
        }
    }
}

namespace
{
    // What a run's undeclared failures said, one a line: the failures are kept from the test.
    template <typename Run>
    std::string FailuresOf(const Run& run)
    {
        ::testing::TestPartResultArray failures;
        {
            ::testing::ScopedFakeTestPartResultReporter intercept(::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
            run();
        }
        std::string said;
        for (int i = 0; i < failures.size(); ++i)
        {
            // The words alone: not gtest's heading nor the trace of the scope it ran in.
            std::string message = failures.GetTestPartResult(i).message();
            if (message.rfind("Failed\n", 0) == 0)
                message.erase(0, 7);
            said += message.substr(0, message.find("\nGoogle Test trace:")) + "\n";
        }
        return said;
    }
}

// The test build's records must reach the test: one it could not write would leave its lines to
// be judged by their words, and an error or assertion the words miss would pass.
TEST_F(PlayerLayout, ATestBuildWhoseLogRecordsCannotBeWrittenFailsTheTest)
{
    fs::path player = InstallQuittingPlayer();
    AddDataFolder("Data", GeneratedMainData(), false);
    fs::create_directories(m_Root / "a folder");
    struct Case { const char* name; std::string records; };
    const Case kCases[] = {
        { "in a missing folder", (m_Root / "missing/records").string() },
        { "a folder", (m_Root / "a folder").string() },
        { "a descriptor the player lacks", "fd:97" },
        { "no records at all", "" },
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<std::string, std::string>> environment = Environment();
        environment.push_back({ "ORLIM_TEST_QUIT_AFTER_FRAMES", "3" });
        environment.push_back({ "ORLIM_TEST_LOG_RECORDS", c.records });
        Result result;
        const std::string said = FailuresOf([&] {
            const AllowLogged resources(LogType_Error, "could not be loaded from the resource file!");
            const AllowLogged noDefaultResources(LogType_Error, "orlim default resources' does not exist.");
            result = RunPlayer(player, { "-batchmode" }, nullptr, environment);
        });
        EXPECT_EQ(result.status, 0) << result.output;
        EXPECT_EQ(CountInText(said, "wrote no \"start\" to its log records"), 1u) << said;
    }
    // Run as another user, the player still writes them: its undeclared error fails the test.
    if (geteuid() != 0)
        GTEST_SKIP() << "only the superuser may run the player as another user";
    // The checkout may lie in a folder only its owner may enter (a clone in a private temporary
    // folder): the other user plays a copy of the game from a folder anyone may enter.
    char shared[] = "/tmp/OrlimOtherUserXXXXXX";
    ASSERT_NE(mkdtemp(shared), nullptr);
    const fs::path game = fs::path(shared) / "game";
    fs::copy(m_Root, game, fs::copy_options::recursive);
    fs::permissions(shared, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    fs::permissions(game, fs::perms::all, fs::perm_options::add);
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(game))
        fs::permissions(entry.path(), entry.is_directory() ? fs::perms::others_read | fs::perms::others_exec : fs::perms::others_read,
                        fs::perm_options::add);
    const std::string said = FailuresOf([&] {
        const AllowLogged resources(LogType_Error, "orlim default resources' does not exist.");
        const AllowLogged sprites(LogType_Error, "The resource Sprites-Default.mat could not be loaded from the resource file!");
        const std::vector<std::pair<std::string, std::string>> environment = {
            { "HOME", (game / "home").string() }, { "ORLIM_TEST_QUIT_AFTER_FRAMES", "3" } };
        RunPlayer(game / player.lexically_relative(m_Root), { "-batchmode" }, nullptr, environment, 65534);
    });
    fs::remove_all(shared);
    EXPECT_EQ(said, std::string("The test did not declare this error (ExpectLogged): ") + kNoBuiltinErrorShader + "\n");
}

// A record the test build could not write, after its start went through (its file grew past what
// the system lets it write), fails the test: its line would be judged by its words alone.
TEST_F(PlayerLayout, ATestBuildThatLosesALogRecordFailsTheTest)
{
    fs::path player = InstallQuittingPlayer();
    AddDataFolder("Data", GeneratedMainData(), false);
    // Files of a kilobyte at most, and the signal for a longer one ignored, as a full disk would
    // refuse them. The records are filled first with a plain line to within a few bytes of
    // that: the player's start fits, its records do not.
    const fs::path limited = m_Root / "limited-player";
    {
        std::ofstream script(limited);
        script << "#!/bin/bash\n"
                  "fd=${ORLIM_TEST_LOG_RECORDS#fd:}\n"
                  "{ printf 'start\\0%d 0 \\n' " << int(LogType_Log) << "; head -c 980 /dev/zero | tr '\\0' x; printf '\\0'; } >&\"$fd\"\n"
                  "trap '' XFSZ\nulimit -f 1\nexec \"" << player.string() << "\" \"$@\"\n";
    }
    fs::permissions(limited, fs::perms::owner_all);
    std::vector<std::pair<std::string, std::string>> environment = Environment();
    environment.push_back({ "ORLIM_TEST_QUIT_AFTER_FRAMES", "3" });
    Result result;
    const std::string said = FailuresOf([&] {
        const AllowLogged resources(LogType_Error, "could not be loaded from the resource file!");
        const AllowLogged noDefaultResources(LogType_Error, "orlim default resources' does not exist.");
        result = RunPlayer(limited, { "-batchmode" }, nullptr, environment);
    });
    // Its status says so too, for a test that reads only its log file.
    EXPECT_EQ(result.status, 86) << result.output;
    EXPECT_EQ(CountInText(said, ") lost log records: "), 1u) << said << result.output;
}

// While a player runs, its records are in no file another user could write or a killed test
// program would leave behind.
TEST_F(PlayerLayout, APlayersLogRecordsLeaveNoFileBehind)
{
    fs::path player = InstallQuittingPlayer();
    AddDataFolder("Data", GeneratedMainData(), false);
    const fs::path scratch = m_Root.parent_path();
    const std::string mine = "log-records-" + std::to_string(getpid()) + "-";
    std::vector<std::string> seen;
    const AllowLogged resources(LogType_Error, "could not be loaded from the resource file!");
    const AllowLogged noDefaultResources(LogType_Error, "orlim default resources' does not exist.");
    std::vector<std::pair<std::string, std::string>> environment = Environment();
    environment.push_back({ "ORLIM_TEST_QUIT_AFTER_FRAMES", "1000000" });
    Result result = RunPlayerWatched(player, { "-batchmode", "-logfile" }, environment, [&](const std::string& output, int pid) {
        if (output.find("Initialize engine version") == std::string::npos)
            return;
        for (const fs::directory_entry& entry : fs::directory_iterator(scratch))
            if (entry.path().filename().string().rfind(mine, 0) == 0)
                seen.push_back(entry.path().string());
        kill(pid, SIGKILL);
    });
    EXPECT_EQ(result.signal, SIGKILL) << result.output;
    EXPECT_TRUE(seen.empty()) << seen.front();
}

namespace
{
    // A program standing in for the test build: it writes the records given on its standard input
    // ("<type> <line> <file>", then the message's lines, then a line "."), prints what follows.
    fs::path WriteRecordingFake(const fs::path& path, const std::string& records, const std::string& console)
    {
        std::ofstream script(path);
        script << "#!/bin/bash\n"
                  "where=$ORLIM_TEST_LOG_RECORDS\n"
                  "if [[ $where == fd:* ]]; then exec 9>&\"${where#fd:}\"; else exec 9>>\"$where\"; fi\n"
                  "printf 'start\\0' >&9\n"
                  "cat <<'RECORDS' | sed -z 's/\\n\\.\\n/\\x00/g' >&9\n" << records << "RECORDS\n"
                  "cat <<'CONSOLE'\n" << console << "CONSOLE\n";
        script.close();
        fs::permissions(path, fs::perms::owner_all);
        return path;
    }
}

// A line of the console is taken for a record only when that record came: words, file and line.
TEST_F(PlayerLayout, AConsoleLineIsTakenForALogRecordOnlyWhenThatRecordCame)
{
    struct Case { const char* name; std::string records; std::string console; std::string failures; };
    const Case kCases[] = {
        { "a record's file and line with no record", "",
          "Assertion failed: the frame ran twice (Filename: Runtime/A.cpp Line: 3)\n",
          "The test did not declare this assertion (ExpectLogged): Assertion failed: the frame ran twice (Filename: Runtime/A.cpp Line: 3)\n" },
        { "a record of those words at another line", "3 4 Runtime/A.cpp\nAssertion failed: the frame ran twice\n.\n",
          "Assertion failed: the frame ran twice (Filename: Runtime/A.cpp Line: 3)\n",
          "The test did not declare this assertion (ExpectLogged): Assertion failed: the frame ran twice (Filename: Runtime/A.cpp Line: 3)\n" },
        { "a record of no words, then a crash", "3 3 Runtime/A.cpp\n\n.\n",
          "\nObtained 4 stack frames.\n (Filename: Runtime/A.cpp Line: 3)\n",
          "The test did not declare this error (ExpectLogged): Obtained 4 stack frames.\n" },
        { "a record of an empty first line, then an error", "3 3 Runtime/A.cpp\n\nthe rest\n.\n",
          "\nAn error the engine printed\n\nthe rest \n(Filename: Runtime/A.cpp Line: 3)\n",
          "The test did not declare this error (ExpectLogged): An error the engine printed\n" },
        { "records as the log writes them", "3 3 Runtime/A.cpp\none line\n.\n3 4 Runtime/A.cpp\ntwo\nlines\n.\n4 5 Runtime/A.cpp\nNullReferenceException: gone\n.\n",
          "one line (Filename: Runtime/A.cpp Line: 3)\ntwo\nlines \n(Filename: Runtime/A.cpp Line: 4)\n\n"
          "NullReferenceException: gone\n  at Game.Update () [0x00000] in <filename unknown>:0 \n(Filename: Runtime/A.cpp Line: 5)\n\n",
          "The test did not declare this exception (ExpectLogged): NullReferenceException: gone\n" },
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        const fs::path fake = WriteRecordingFake(m_Root / "fake-player", c.records, c.console);
        Result result;
        const std::string said = FailuresOf([&] { result = RunPlayerWithArgumentsAsGiven(fake, {}); });
        EXPECT_EQ(result.status, 0) << result.output;
        EXPECT_EQ(said, c.failures) << result.output;
    }
}

// One run, as the managed runtime takes its seconds to stop: the runtime starts with
// the player, the script's quit is cancelled once, and the player then ends cleanly.
TEST_F(PlayerLayout, ScriptCancelsTheFirstQuitAndTheBatchPlayerEndsOnTheSecond)
{
    fs::path player = InstallPlayer("OrlimPlayer");
    AddScriptedDataFolder("QuitTwice");

    // Ended by force should the quit path fail to end the player.
    Result result = RunPlayer(player, { "-batchmode" }, "QuitTwice: OnApplicationQuit 3", Environment());
    EXPECT_EQ(result.status, 0) << result.output;
    const size_t first = result.output.find("QuitTwice: OnApplicationQuit 1\n");
    const size_t second = result.output.find("QuitTwice: OnApplicationQuit 2\n");
    ASSERT_NE(first, std::string::npos) << result.output;
    ASSERT_NE(second, std::string::npos) << result.output;
    // The cancelled quit kept the frames going until the script asked again.
    EXPECT_NE(result.output.find("QuitTwice: quit requested\n", first), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("QuitTwice: OnApplicationQuit 3"), std::string::npos) << result.output;

    const std::string managed = (m_Root / "Data/Managed").string();
    // The runtime is up before the engine, and the assemblies load with the scripting manager.
    const size_t runtime = result.output.find("Mono path[0] = '" + managed + "'\n");
    const size_t engine = result.output.find("Initialize engine version: 5.1.1f1 (2046fc06d4d8)\n");
    EXPECT_NE(runtime, std::string::npos) << result.output;
    EXPECT_LT(runtime, engine) << result.output;
    EXPECT_NE(result.output.find("Loading " + managed + "/OrlimEngine.dll into Orlim Child Domain\n"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("Loading " + managed + "/Assembly-CSharp.dll into Orlim Child Domain\n"), std::string::npos) << result.output;
}

// The managed runtime's last clean-up step may not hold the process: what the game wrote
// while quitting is on disk, and the runtime never reaches its two-second wait.
TEST_F(PlayerLayout, WhatTheGameWritesWhileQuittingOutlivesTheProcessAndTheRuntimeDoesNotHoldTheExit)
{
    fs::path player = InstallPlayer("OrlimPlayer");
    AddScriptedDataFolder("QuitWritesItsState");
    const fs::path logFile = m_Root / "player.log";

    Result result = RunPlayer(player, { "-batchmode", "-logfile", logFile.string() }, nullptr, Environment());
    EXPECT_EQ(result.status, 0) << result.output;

    std::ifstream log(logFile);
    const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("QuitWritesItsState: the last words of the game"), std::string::npos) << text;
    EXPECT_EQ(text.find("Waiting on threads to park on joinable thread list timed out."), std::string::npos) << text;
    EXPECT_EQ(result.output.find("Waiting on threads to park"), std::string::npos) << result.output;

    std::ifstream preferences(m_Root / "home/Library/Preferences/OrlimPlayer.prefs");
    const std::string stored((std::istreambuf_iterator<char>(preferences)), std::istreambuf_iterator<char>());
    EXPECT_NE(stored.find("QuitWritesItsState"), std::string::npos) << stored;
    EXPECT_NE(stored.find("written at quit"), std::string::npos) << stored;
}

// The runtime's last clean-up step waits for its finalizer thread, here held by a finalizer
// that never returns: the player waits for it only a short grace, timed on a clock that
// nobody sets. A player whose wall clock reads ten minutes ahead of the system's (as if the
// clock were set back by that much while it waits) or behind it still ends at once, with its
// status and the game's last words; the harness kills a player that is not done in a minute.
// The game says the wall clock it reads, so a shift that never reached it fails the row.
TEST_F(PlayerLayout, AWallClockSetWhileTheQuitWaitsForAStuckCleanUpNeitherStretchesNorCutsIt)
{
    fs::path player = InstallPlayer("OrlimPlayer");
    AddScriptedDataFolder("QuitWithAFinalizerRunning");
    const fs::path logFile = m_Root / "player.log";
    for (const char* shift : { "0", "600", "-600" })
    {
        SCOPED_TRACE(std::string("wall clock off by ") + shift + " s");
        std::vector<std::pair<std::string, std::string>> environment = Environment();
        environment.push_back({ "LD_PRELOAD", ORLIM_WALL_CLOCK_SHIFT_LIBRARY });
        environment.push_back({ "ORLIM_TEST_WALL_CLOCK_SHIFT", shift });
        // The address checker would refuse a library loaded ahead of its own.
        const char* checker = getenv("ASAN_OPTIONS");
        environment.push_back({ "ASAN_OPTIONS", std::string(checker != nullptr ? checker : "") + ":verify_asan_link_order=0" });
        fs::remove(logFile);
        const long before = static_cast<long>(time(nullptr));
        Result result = RunPlayer(player, { "-batchmode", "-logfile", logFile.string() }, nullptr, environment);
        const long after = static_cast<long>(time(nullptr));
        std::ifstream log(logFile);
        const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
        EXPECT_EQ(result.status, 0) << result.output << text;
        EXPECT_NE(text.find("QuitWithAFinalizerRunning: the finalizer runs"), std::string::npos) << text;
        const std::string said = "QuitWithAFinalizerRunning: the wall clock reads ";
        const size_t at = text.find(said);
        ASSERT_NE(at, std::string::npos) << result.output << text;
        const long read = std::atol(text.c_str() + at + said.size());
        EXPECT_GE(read, before + std::atol(shift)) << result.output;
        EXPECT_LE(read, after + std::atol(shift)) << result.output;
    }
}

TEST_F(PlayerLayout, OddOptionsOnAPlayableFolderStillRunAndQuit)
{
    fs::path player = InstallQuittingPlayer();
    AddDataFolder("Data");
    std::vector<std::pair<std::string, std::string>> environment = Environment();
    environment.push_back({ "ORLIM_TEST_QUIT_AFTER_FRAMES", "3" });
    const std::vector<std::vector<std::string>> kArgumentSets = {
        { "-batchmode", "-no-such-option", "value" },
        { "-batchmode", "-logfile" },
        { "-batchmode", "-cleanedLogFile", "/no/such/folder/cleaned.log" },
        { "-batchmode", "-screen-width", "abc", "-screen-height", "-5", "-screen-quality", "99999999999999" },
        { "-batchmode", "--", "-", "", "-batchmode" },
        { "-force-gl-ref", "-popupwindow", "-batchmode", "-force-gfx-mt" },
    };
    for (const std::vector<std::string>& args : kArgumentSets)
    {
        Result result = RunPlayer(player, args, nullptr, environment);
        EXPECT_EQ(result.status, 0) << args[1] << "\n" << result.output;
        EXPECT_NE(result.output.find("Initialize engine version: 5.1.1f1 (2046fc06d4d8)\n"), std::string::npos) << args[1];
    }
}

// The VR module's device is there before scripts run: a game played without a
// headset reads the null device through the VR classes.
TEST_F(PlayerLayout, ScriptsReadTheNullVRDeviceInABatchPlayer)
{
    fs::path player = InstallPlayer("OrlimPlayer");
    AddScriptedDataFolder("VRReporter");

    const fs::path log = m_Root / "Player.log";
    Result result = RunPlayer(player, { "-batchmode", "-logfile", log.string() }, nullptr, Environment());
    EXPECT_EQ(result.status, 0) << result.output;
    std::ifstream in(log);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("VRReporter: head rotation (0.00, 0.00, 0.00, 1.00) position (0.00, 0.00, 0.00)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("VRReporter: renderScale 1.50, family none, present False, loaded None\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("Exception"), std::string::npos) << text;
}

// A game whose folder holds no managed assemblies runs without scripts: its script
// components load as missing instead of calling into a runtime that never started.
TEST_F(PlayerLayout, ScriptsWithoutTheManagedRuntimeLoadAsMissing)
{
    fs::path player = InstallQuittingPlayer();
    GeneratedMainData content;
    content.scripts = { "SceneEnabled" };
    AddDataFolder("Data", content);
    std::vector<std::pair<std::string, std::string>> environment = Environment();
    environment.push_back({ "ORLIM_TEST_QUIT_AFTER_FRAMES", "3" });
    Result result = RunPlayer(player, { "-batchmode" }, nullptr, environment);
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find("running without scripts"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("The referenced script on this Behaviour is missing!"), std::string::npos) << result.output;
}

namespace
{
    // The probe's sphere of radius 0.5 at y = 10 over a static box whose top is at 0.
    void AddSphereOverBox(DataFolderWriter& writer, const std::vector<Orlim::GameObject*>& scriptObjects)
    {
        AddFallingSphere(writer, 0, *scriptObjects.at(0), Vector3f(0, 10, 0), 0.5f);
        AddStaticBox(writer, 0, "Ground", Vector3f(0, -0.5f, 0), Vector3f(10, 1, 10));
    }

    // The heights the probe printed, in step order.
    std::vector<double> ReadHeights(const std::string& output)
    {
        std::vector<double> heights;
        size_t at = 0;
        const std::string tag = "FallingSphere ";
        while ((at = output.find(tag, at)) != std::string::npos)
        {
            at += tag.size();
            const size_t space = output.find(' ', at);
            heights.push_back(std::strtod(output.c_str() + space + 1, nullptr));
        }
        return heights;
    }
}

// The player steps the scene of a written folder at the fixed rate: the sphere falls
// as y_n = 10 - g dt^2 n(n+1)/2 and then rests on the box.
TEST_F(PlayerLayout, ABatchPlayerDropsASphereOntoABox)
{
    fs::path player = InstallPlayer("OrlimPlayer");
    AddScriptedDataFolder("FallingSphereProbe", &AddSphereOverBox);
    Result result = RunPlayer(player, { "-batchmode" }, nullptr, Environment());
    EXPECT_EQ(result.status, 0) << result.output;
    const std::vector<double> heights = ReadHeights(result.output);
    ASSERT_GE(heights.size(), 101u) << result.output;
    auto expected = [](int n) { return 10.0 - 9.81 * 0.0004 * n * (n + 1) / 2.0; };
    // Free fall until the sphere nears the box; the first printed height is after 0 steps.
    for (int n = 0; expected(n) > 1.0; ++n)
        ASSERT_NEAR(heights[n], expected(n), 1e-3) << "step " << n << "\n" << result.output;
    // At rest on the box within 2 s (100 steps).
    EXPECT_NEAR(heights[100], 0.5, 0.01) << result.output;
    EXPECT_NEAR(heights[100], heights[95], 1e-3) << "still moving";
}

// The probe's sphere over a ground of two triangles whose mesh carries the collision mesh
// the physics kit cooked for it. A mesh that is not readable gives its vertices up when it
// is uploaded: the stored cooked mesh is then all the ground has.
TEST_F(PlayerLayout, AStoredCookedCollisionMeshStopsTheFallingSphere)
{
    struct Case
    {
        const char* what;
        bool readable;
        size_t damage;
        bool rests;
    };
    const Case kCases[] = {
        { "cooked, not readable", false, 0, true },
        { "cooked but damaged, readable", true, 64, true },
        { "cooked but damaged, not readable", false, 64, false },
    };
    fs::path player = InstallPlayer("OrlimPlayer");
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.what);
        fs::remove_all(m_Root / "Data");
        static const Case* current;
        current = &c;
        AddScriptedDataFolder("FallingSphereProbe", [](DataFolderWriter& writer, const std::vector<Orlim::GameObject*>& scriptObjects) {
            AddFallingSphere(writer, 0, *scriptObjects.at(0), Vector3f(0, 10, 0), 0.5f);
            const Vector3f ground[4] = { Vector3f(-5, 0, -5), Vector3f(-5, 0, 5), Vector3f(5, 0, 5), Vector3f(5, 0, -5) };
            const uint16_t triangles[6] = { 0, 1, 2, 0, 2, 3 };
            MeshCollider* collider = AddStaticMesh(writer, 0, "Ground", ground, 4, triangles, 6);
            ASSERT_NE(collider, nullptr);
            collider->GetSharedMesh()->SetIsReadable(current->readable);
            ASSERT_TRUE(StoreCookedCollisionMesh(*collider, false, current->damage));
        });
        Result result = RunPlayer(player, { "-batchmode" }, nullptr, Environment());
        EXPECT_EQ(result.status, 0) << result.output;
        const std::vector<double> heights = ReadHeights(result.output);
        ASSERT_GE(heights.size(), 101u) << result.output;
        if (c.rests)
            EXPECT_NEAR(heights[100], 0.5, 0.01) << result.output;
        else
            EXPECT_LT(heights[100], -1.0) << result.output;
        const bool refused = result.output.find("The stored cooked triangle collision mesh of mesh 'Ground Mesh' is damaged") != std::string::npos;
        EXPECT_EQ(refused, c.damage != 0) << result.output;
    }
}

// Stored cooked bytes the kit cannot take, a readable ground: one line says so for the mesh,
// the ground is cooked from its vertices and the sphere rests on it. Bytes whose counts
// claim more than they hold (16 bytes claiming 2^24 - 1 vertices) are refused the same way.
TEST_F(PlayerLayout, StoredCookedBytesTheKitCannotTakeGiveOneLineForTheMesh)
{
    struct Case
    {
        const char* what;
        bool cookedConvex;
        size_t keep;
        uint32_t vertexCount;
    };
    const Case kCases[] = {
        { "a convex mesh's bytes stored as the triangle mesh", true, SIZE_MAX, 0 },
        { "16 bytes claiming 2^24 - 1 vertices", false, 16, (1u << 24) - 1 },
    };
    fs::path player = InstallPlayer("OrlimPlayer");
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.what);
        fs::remove_all(m_Root / "Data");
        static const Case* current;
        current = &c;
        AddScriptedDataFolder("FallingSphereProbe", [](DataFolderWriter& writer, const std::vector<Orlim::GameObject*>& scriptObjects) {
            AddFallingSphere(writer, 0, *scriptObjects.at(0), Vector3f(0, 10, 0), 0.5f);
            const Vector3f ground[4] = { Vector3f(-5, 0, -5), Vector3f(-5, 0, 5), Vector3f(5, 0, 5), Vector3f(5, 0, -5) };
            const uint16_t triangles[6] = { 0, 1, 2, 0, 2, 3 };
            MeshCollider* collider = AddStaticMesh(writer, 0, "Ground", ground, 4, triangles, 6);
            ASSERT_NE(collider, nullptr);
            // The triangle mesh's vertex count is its fourth word.
            ASSERT_TRUE(StoreCookedCollisionBytes(*collider, false, current->cookedConvex, current->keep, 12, current->vertexCount));
        });
        Result result = RunPlayer(player, { "-batchmode" }, nullptr, Environment());
        EXPECT_EQ(result.status, 0) << result.output;
        const std::vector<double> heights = ReadHeights(result.output);
        ASSERT_GE(heights.size(), 101u) << result.output;
        EXPECT_NEAR(heights[100], 0.5, 0.01) << result.output;
        EXPECT_EQ(CountInText(result.output, "The stored cooked triangle collision mesh of mesh 'Ground Mesh' is damaged"), 1u) << result.output;
        EXPECT_EQ(CountInText(result.output, "cooked triangle mesh"), 0u) << "nothing more about the same mesh\n" << result.output;
    }
}

// A body dropped from 10 m onto a box collider rests on its top within 2 s of
// simulated time, and its script hears OnCollisionEnter once, naming the box, with a
// contact on its top face.
TEST_F(PlayerLayout, ABatchPlayerTellsTheDroppedBodysScriptOfItsLanding)
{
    fs::path player = InstallPlayer("OrlimPlayer");
    AddScriptedDataFolder("CollisionReporter", &AddSphereOverBox);
    Result result = RunPlayer(player, { "-batchmode" }, nullptr, Environment());
    EXPECT_EQ(result.status, 0) << result.output;
    const std::string& out = result.output;
    const size_t enter = out.find("CollisionEnter 1 Ground ");
    ASSERT_NE(enter, std::string::npos) << out;
    EXPECT_EQ(out.find("CollisionEnter 2"), std::string::npos) << "once: " << out;
    std::istringstream fields(out.substr(enter + std::string("CollisionEnter 1 Ground ").size()));
    int contacts = 0;
    double pointY = 0, normalY = 0, time = 0;
    std::string bodyWord, body;
    fields >> contacts >> pointY >> normalY >> time >> bodyWord >> body;
    EXPECT_GE(contacts, 1);
    EXPECT_NEAR(pointY, 0.0, 0.05) << "on the box's top face";
    EXPECT_NEAR(normalY, 1.0, 1e-3) << "pointing at the body that hears it";
    EXPECT_LT(time, 2.0);
    EXPECT_EQ(body, "none") << "the box has no body";
    const size_t rested = out.find("Rested ");
    ASSERT_NE(rested, std::string::npos) << out;
    EXPECT_NEAR(std::strtod(out.c_str() + rested + 7, nullptr), 0.5, 0.01) << "on the box's top after 2.2 s";
    EXPECT_EQ(out.find("Exception"), std::string::npos) << out;
}

// A script's ray cast straight down at a unit box at the origin finds the box's top.
TEST_F(PlayerLayout, AScriptsRayDownFindsTheUnitBoxAtTheOrigin)
{
    fs::path player = InstallPlayer("OrlimPlayer");
    AddScriptedDataFolder("RaycastReporter", [](DataFolderWriter& writer, const std::vector<Orlim::GameObject*>&) {
        AddStaticBox(writer, 0, "Box", Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    });
    Result result = RunPlayer(player, { "-batchmode" }, nullptr, Environment());
    EXPECT_EQ(result.status, 0) << result.output;
    const std::string& out = result.output;
    EXPECT_NE(out.find("Raycast True 4.5 Box"), std::string::npos) << out;
    EXPECT_NE(out.find("Test True"), std::string::npos) << out;
    EXPECT_NE(out.find("Zero False True 0"), std::string::npos) << "a zero direction finds nothing: " << out;
    EXPECT_NE(out.find("All 1 Box"), std::string::npos) << out;
    EXPECT_NE(out.find("Overlap 1 Box"), std::string::npos) << out;
    EXPECT_EQ(out.find("Exception"), std::string::npos) << out;
}

// A script walks a character controller down a 30 degree mesh ramp (grounded every
// frame), over a 0.2 m step and into a 0.4 m one (step offset 0.3), then into a 50
// degree slope (slope limit 45).
TEST_F(PlayerLayout, AScriptedControllerWalksDownARampUpALowStepAndStopsAtAHighStepAndASteepSlope)
{
    fs::path player = InstallPlayer("OrlimPlayer");
    AddScriptedDataFolder("ControllerWalker", [](DataFolderWriter& writer, const std::vector<Orlim::GameObject*>& scripts) {
        AddCharacterController(writer, 0, *scripts[0], Vector3f(-2, 3.08f, 0), 0.4f, 2.0f);
        AddStaticBox(writer, 0, "Plateau", Vector3f(-2, 1.5f, 0), Vector3f(4, 1, 4));
        const float run = 2.0f / std::tan(30.0f * 3.14159265f / 180.0f);
        const Vector3f ramp[] = { Vector3f(0, 2, -2), Vector3f(0, 2, 2), Vector3f(run, 0, 2), Vector3f(run, 0, -2) };
        const uint16_t triangles[] = { 0, 1, 2, 0, 2, 3 };
        AddStaticMesh(writer, 0, "Ramp", ramp, 4, triangles, 6);
        AddStaticBox(writer, 0, "Floor", Vector3f(8, -0.5f, 5), Vector3f(24, 1, 20));
        AddStaticBox(writer, 0, "LowStep", Vector3f(7.75f, 0.1f, 0), Vector3f(3.5f, 0.2f, 4));
        AddStaticBox(writer, 0, "HighStep", Vector3f(10.75f, 0.3f, 0), Vector3f(2.5f, 0.6f, 4));
        // 50 degrees rising along +x from x = 1.5 in the second lane.
        const float angle = 50.0f * 3.14159265f / 180.0f;
        const Vector3f centre(1.5f + std::cos(angle) * 5 + std::sin(angle) * 0.5f, std::sin(angle) * 5 - std::cos(angle) * 0.5f, 10);
        AddStaticBox(writer, 0, "Slope", centre, Vector3f(10, 1, 4), Quaternionf(0, 0, std::sin(angle * 0.5f), std::cos(angle * 0.5f)));
    });
    Result result = RunPlayer(player, { "-batchmode" }, nullptr, Environment());
    EXPECT_EQ(result.status, 0) << result.output;
    const std::string& out = result.output;
    const size_t ramp = out.find("ControllerWalker: ramp ");
    ASSERT_NE(ramp, std::string::npos) << out;
    int frames = 0, grounded = -1;
    std::sscanf(out.c_str() + ramp, "ControllerWalker: ramp %d grounded %d", &frames, &grounded);
    EXPECT_GT(frames, 15) << out;
    EXPECT_EQ(grounded, frames) << "grounded on every frame down the ramp: " << out;
    EXPECT_NE(out.find("ControllerWalker: low step feet 0.28"), std::string::npos) << out;
    EXPECT_NE(out.find("ControllerWalker: high step stopped True"), std::string::npos) << out;
    EXPECT_NE(out.find("ControllerWalker: touched Plateau Ramp Floor LowStep HighStep True"), std::string::npos) << out;
    EXPECT_NE(out.find("ControllerWalker: steep slope stopped True"), std::string::npos) << out;
    EXPECT_EQ(out.find("another controller"), std::string::npos) << out;
    EXPECT_EQ(out.find("Exception"), std::string::npos) << out;
}

// A body hangs on a fixed joint whose break force its weight exceeds: the joint
// breaks in the first step, sends OnJointBreak once with the force and is gone.
TEST_F(PlayerLayout, AJointPastItsBreakForceSendsOnJointBreakOnceAndIsGone)
{
    fs::path player = InstallPlayer("OrlimPlayer");
    AddScriptedDataFolder("JointBreakReporter", [](DataFolderWriter& writer, const std::vector<Orlim::GameObject*>& scripts) {
        AddFallingSphere(writer, 0, *scripts[0], Vector3f(0, 5, 0), 0.5f, 1.0f);
        AddFixedJoint(writer, 0, *scripts[0], 5.0f);
    });
    Result result = RunPlayer(player, { "-batchmode" }, nullptr, Environment());
    EXPECT_EQ(result.status, 0) << result.output;
    const std::string& out = result.output;
    EXPECT_NE(out.find("JointBreakReporter: break 1 force 9.8"), std::string::npos) << out;
    EXPECT_EQ(out.find("JointBreakReporter: break 2"), std::string::npos) << out;
    EXPECT_NE(out.find("JointBreakReporter: joint gone"), std::string::npos) << out;
    EXPECT_NE(out.find("JointBreakReporter: breaks 1 falling True"), std::string::npos) << out;
    EXPECT_EQ(out.find("Exception"), std::string::npos) << out;
}

// 2D physics in the running player: a box dropped onto the ground rests on its top.
TEST_F(PlayerLayout, BatchPlayerDropsA2DBoxOntoTheGroundWhereItRests)
{
    fs::path player = InstallPlayer("OrlimPlayer");
    ASSERT_TRUE(WritePhysics2DDropFolder((m_Root / "Data").string()));
    ExpectLogged noResources(LogType_Error, kNoBuiltinErrorShader, 1);
    fs::create_directories(m_Root / "Data/Managed");
    fs::copy_file(ORLIM_MANAGED_BUILD_DIR "/OrlimEngine.dll", m_Root / "Data/Managed/OrlimEngine.dll");
    fs::copy_file(ORLIM_MANAGED_BUILD_DIR "/TestScripts/Assembly-CSharp.dll", m_Root / "Data/Managed/Assembly-CSharp.dll");

    Result result = RunPlayer(player, { "-batchmode" }, nullptr, Environment());
    EXPECT_EQ(result.status, 0) << result.output;
    // The ground's top is at 0.5, so the box's centre rests at 1 (plus the two polygon skins).
    for (int report = 1; report <= 2; ++report)
    {
        const std::string prefix = "RestReporter: " + std::to_string(report) + " y=";
        const size_t at = result.output.find(prefix);
        ASSERT_NE(at, std::string::npos) << result.output;
        const float y = std::stof(result.output.substr(at + prefix.size(), 8));
        EXPECT_NEAR(y, 1.01f, 0.02f) << result.output;
    }
}

// A damaged scene: a game object holding a 2D edge collider and no Transform, the
// collider listed by its game object or only naming it. The player repairs the game
// object, saying which, and plays the rest of the scene.
TEST_F(PlayerLayout, AnEdgeColliderOnAGameObjectWithoutTransformIsRepairedNamingTheObject)
{
    fs::path player = InstallPlayer("OrlimPlayer");
    ExpectLogged noResources(LogType_Error, kNoBuiltinErrorShader, 2);
    for (bool listed : { true, false })
    {
        SCOPED_TRACE(listed ? "listed" : "not listed");
        fs::remove_all(m_Root / "Data");
        ASSERT_TRUE(WritePhysics2DDropFolderWithEdgeWithoutTransform((m_Root / "Data").string(), listed));
        fs::create_directories(m_Root / "Data/Managed");
        fs::copy_file(ORLIM_MANAGED_BUILD_DIR "/OrlimEngine.dll", m_Root / "Data/Managed/OrlimEngine.dll");
        fs::copy_file(ORLIM_MANAGED_BUILD_DIR "/TestScripts/Assembly-CSharp.dll", m_Root / "Data/Managed/Assembly-CSharp.dll");

        Result result = RunPlayer(player, { "-batchmode" }, nullptr, Environment());
        EXPECT_EQ(result.signal, 0) << result.output;
        EXPECT_EQ(result.status, 0) << result.output;
        EXPECT_NE(result.output.find("Transform component could not be found on game object. Adding one!"), std::string::npos) << result.output;
        // The collider handing itself back says which game object it gave a Transform.
        bool named = false;
        std::istringstream lines(result.output);
        for (std::string line; std::getline(lines, line);)
            if (line.find("Transform") != std::string::npos && line.find("'Edge Without Transform'") != std::string::npos)
                named = true;
        EXPECT_EQ(named, !listed) << result.output;
        const std::string prefix = "RestReporter: 2 y=";
        const size_t at = result.output.find(prefix);
        ASSERT_NE(at, std::string::npos) << result.output;
        EXPECT_NEAR(std::stof(result.output.substr(at + prefix.size(), 8)), 1.01f, 0.02f) << result.output;
    }
}

TEST_F(PlayerLayout, ABatchPlayersBoxJumpsThroughAOneWayPlatformStaysOnTopAndRidesABelt)
{
    fs::path player = InstallPlayer("OrlimPlayer");
    ASSERT_TRUE(WritePhysics2DPlatformFolder((m_Root / "Data").string()));
    ExpectLogged noResources(LogType_Error, kNoBuiltinErrorShader, 1);
    fs::create_directories(m_Root / "Data/Managed");
    fs::copy_file(ORLIM_MANAGED_BUILD_DIR "/OrlimEngine.dll", m_Root / "Data/Managed/OrlimEngine.dll");
    fs::copy_file(ORLIM_MANAGED_BUILD_DIR "/TestScripts/Assembly-CSharp.dll", m_Root / "Data/Managed/Assembly-CSharp.dll");

    Result result = RunPlayer(player, { "-batchmode" }, nullptr, Environment());
    EXPECT_EQ(result.status, 0) << result.output;
    std::vector<std::string> reported;
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("PlatformRider2D: ", 0) == 0)
            reported.push_back(line);
    // Up through the platform at y = 3 (its top at 3.1, the box's half height 0.5), back
    // down onto it, held there; then carried along the belt at its speed.
    const std::vector<std::string> expected = {
        "PlatformRider2D: rest y=1.01 vx=0.00",
        "PlatformRider2D: rising y=5.74 vx=0.00",
        "PlatformRider2D: landed y=3.61 vx=0.00",
        "PlatformRider2D: stays y=3.61 vx=0.00",
        "PlatformRider2D: belt y=1.01 vx=2.00",
    };
    EXPECT_EQ(reported, expected) << result.output;
}

TEST_F(PlayerLayout, BatchPlayerReportsA2DBoxThroughATriggerOntoTheGround)
{
    fs::path player = InstallPlayer("OrlimPlayer");
    ASSERT_TRUE(WritePhysics2DContactFolder((m_Root / "Data").string()));
    ExpectLogged noResources(LogType_Error, kNoBuiltinErrorShader, 1);
    fs::create_directories(m_Root / "Data/Managed");
    fs::copy_file(ORLIM_MANAGED_BUILD_DIR "/OrlimEngine.dll", m_Root / "Data/Managed/OrlimEngine.dll");
    fs::copy_file(ORLIM_MANAGED_BUILD_DIR "/TestScripts/Assembly-CSharp.dll", m_Root / "Data/Managed/Assembly-CSharp.dll");

    Result result = RunPlayer(player, { "-batchmode" }, nullptr, Environment());
    EXPECT_EQ(result.status, 0) << result.output;
    const std::vector<std::string> expected = {
        "ContactReporter2D: trigger enter Trigger",
        "ContactReporter2D: trigger exit Trigger",
        "ContactReporter2D: collision enter Ground contacts=2 normal=0.00,1.00 own=Box",
        "ContactReporter2D: raycast Box y=1.51",
        "ContactReporter2D: nonalloc 2 Post0 Post1",
        "ContactReporter2D: empty 0",
        "ContactReporter2D: GetPath ArgumentException:Path 5 does not exist.",
        "ContactReporter2D: GetPath ArgumentException:Path -1 does not exist; negative path index is invalid.",
        "ContactReporter2D: primitive points=5",
        "ContactReporter2D: edge points=2",
        "ContactReporter2D: changeStopsCallbacks=True",
        "ContactReporter2D: freezeRotation=True constraints=4",
        "ContactReporter2D: awakeOppositeSleeping=True",
        "ContactReporter2D: interpolation=1",
        "ContactReporter2D: miss=false",
        "ContactReporter2D: overlapNull=0",
        "ContactReporter2D: touchingDestroyed=False False",
        "ContactReporter2D: setPathDestroyed=ArgumentException:Path -1 does not exist; negative path index is invalid.",
        "ContactReporter2D: primitiveDestroyed=none",
        "ContactReporter2D: receiverDestroyed=NullReferenceException:",
        "ContactReporter2D: noPaths=0",
        "ContactReporter2D: forceAngle=90 magnitude=1000000",
        "ContactReporter2D: designedForTrigger=True False True True",
        "ContactReporter2D: pointMode=2 mask=8 useMask=True",
        "ContactReporter2D: relativeForce=1.5,-2",
        "ContactReporter2D: connected=True True",
        "ContactReporter2D: hingeLimits=30,-30 useLimits=True",
        "ContactReporter2D: sliderLimits=-1.5,2.5",
        "ContactReporter2D: inactive=0 0 0 anchor=0.5",
    };
    std::vector<std::string> reported;
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("ContactReporter2D: ", 0) == 0)
            reported.push_back(line);
    EXPECT_EQ(reported, expected) << result.output;
    EXPECT_NE(result.output.find("Cannot create a 2D polygon primitive collider with less than two sides."), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("Invalid points assigned to 2D edge collider."), std::string::npos) << result.output;
}

// A script drives a 1000 kg car on four wheels: it settles with every wheel on the floor,
// runs forward straight under rear motor torque with all wheels turning, and stops under
// its brakes.
TEST_F(PlayerLayout, AScriptedCarDrivesForwardOnItsRearWheelsAndStopsUnderItsBrakes)
{
    fs::path player = InstallPlayer("OrlimPlayer");
    AddScriptedDataFolder("CarDriver", [](DataFolderWriter& writer, const std::vector<Orlim::GameObject*>& scripts) {
        AddStaticBox(writer, 0, "Floor", Vector3f(0, -0.5f, 0), Vector3f(40, 1, 400));
        Orlim::GameObject& car = *scripts[0];
        AddFallingBox(writer, 0, car, Vector3f(0, 1, 0), Vector3f(2, 0.5f, 4), 1000);
        AddWheelCollider(writer, 0, car, "FrontLeft", Vector3f(-0.9f, -0.3f, 1.5f), 0.4f);
        AddWheelCollider(writer, 0, car, "FrontRight", Vector3f(0.9f, -0.3f, 1.5f), 0.4f);
        AddWheelCollider(writer, 0, car, "RearLeft", Vector3f(-0.9f, -0.3f, -1.5f), 0.4f);
        AddWheelCollider(writer, 0, car, "RearRight", Vector3f(0.9f, -0.3f, -1.5f), 0.4f);
    });
    Result result = RunPlayer(player, { "-batchmode" }, nullptr, Environment());
    EXPECT_EQ(result.status, 0) << result.output;
    const std::string& out = result.output;
    EXPECT_NE(out.find("CarDriver: settled wheels 4 grounded 4 on Floor still True"), std::string::npos) << out;
    EXPECT_NE(out.find("CarDriver: driving grounded 4 turning 4 forward True straight True"), std::string::npos) << out;
    EXPECT_NE(out.find("CarDriver: braked still True turning 0"), std::string::npos) << out;
    EXPECT_EQ(out.find("Exception"), std::string::npos) << out;
    EXPECT_EQ(out.find("WheelCollider requires"), std::string::npos) << out;
}

// A game that ships a headset plug-in lacking one entry point, started for the headset:
// the player names the missing entry point, falls back to the null device and plays on,
// and its scripts see no headset.
TEST_F(PlayerLayout, AHeadsetPlugInLackingAnEntryPointLeavesTheGameOnTheNullDevice)
{
    fs::path player = InstallPlayer("OrlimPlayer");
    AddScriptedDataFolder("VRReporter");
    fs::create_directories(m_Root / "Data/Plugins");
    fs::copy_file(fs::path(ORLIM_VR_TEST_PLUGIN_DIR) / "norecenter/libOVRPlugin.so", m_Root / "Data/Plugins/libOVRPlugin.so");
    Result result = RunPlayer(player, { "-batchmode", "-vrmode", "OCULUS", "-logfile", "-" }, nullptr, Environment());
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find("Failed to load symbol ovrp_RecenterPose."), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("Failed to load symbol ovrp_GetStatus."), std::string::npos) << "the other 22 entry points were found";
    EXPECT_NE(result.output.find("[VRDevice] Initialization of device oculus failed."), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("VRReporter: renderScale 1.50, family none, present False, loaded None"), std::string::npos) << result.output;
}
