// The player as a process: data-folder choice, start-up messages and exit status.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Tests/Integration/GeneratedDataFolder.h"
#include "Tests/Integration/Physics2DDataFolder.h"

namespace fs = std::filesystem;

namespace
{
    fs::path PlayerBinary(const char* name = "OrlimPlayer")
    {
        return fs::read_symlink("/proc/self/exe").parent_path() / name;
    }

    struct Result
    {
        int status = -1;
        std::string output;
    };

    // Runs the player and reads its console. With stopAfter set the player is ended
    // once that line appears: a batch player with nothing to quit it runs forever.
    Result RunPlayer(const fs::path& player, const std::vector<std::string>& args, const char* stopAfter = nullptr,
                     const std::vector<std::pair<std::string, std::string>>& environment = {})
    {
        int pipeFds[2];
        EXPECT_EQ(pipe(pipeFds), 0);
        pid_t pid = fork();
        if (pid == 0)
        {
            dup2(pipeFds[1], 1);
            dup2(pipeFds[1], 2);
            close(pipeFds[0]);
            close(pipeFds[1]);
            int devNull = open("/dev/null", O_RDONLY);
            dup2(devNull, 0);
            for (const std::pair<std::string, std::string>& variable : environment)
                setenv(variable.first.c_str(), variable.second.c_str(), 1);
            std::vector<char*> argv;
            std::string program = player.string();
            argv.push_back(program.data());
            std::vector<std::string> copies = args;
            for (std::string& arg : copies)
                argv.push_back(arg.data());
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        close(pipeFds[1]);
        Result result;
        char buffer[4096];
        bool stopped = false;
        // A player that should have ended by itself is ended after a minute and
        // reported as killed, so that a broken quit path fails instead of hanging.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (;;)
        {
            pollfd readable = { pipeFds[0], POLLIN, 0 };
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
            if (!stopped && (left <= 0 || poll(&readable, 1, static_cast<int>(left)) == 0))
            {
                kill(pid, SIGKILL);
                stopped = true;
                result.output += "\n[killed: the player did not end within a minute]\n";
                continue;
            }
            ssize_t count = read(pipeFds[0], buffer, sizeof(buffer));
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                break;
            result.output.append(buffer, static_cast<size_t>(count));
            if (stopAfter != nullptr && !stopped && result.output.find(stopAfter) != std::string::npos)
            {
                kill(pid, SIGKILL);
                stopped = true;
            }
        }
        close(pipeFds[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : (stopped ? -SIGKILL : -1);
        return result;
    }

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
        // The player that asks to quit after a few frames, as a script would.
        fs::path InstallQuittingPlayer() { return InstallPlayer("OrlimPlayer", "OrlimTestPlayer"); }
        void AddDataFolder(const fs::path& relative, const GeneratedMainData& content = GeneratedMainData())
        {
            ASSERT_TRUE(WriteGeneratedDataFolder((m_Root / relative).string(), content));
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
    EXPECT_EQ(result.output, "Failed to locate data folder\n");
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

TEST_F(PlayerLayout, WithoutAWindowSystemGraphicsFailWithStatusOne)
{
    fs::path player = InstallPlayer("OrlimPlayer");
    AddDataFolder("Data");
    Result result = RunPlayer(player, {}, nullptr, Environment());
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.output.find("Failed to initialize engine graphics\n"), std::string::npos) << result.output;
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
    for (const Case& c : kCases)
    {
        std::ofstream(m_Root / "Data/mainData", std::ios::binary | std::ios::trunc) << c.bytes;
        Result result = RunPlayer(player, { "-batchmode" }, nullptr, Environment());
        EXPECT_EQ(result.status, 1) << c.name << "\n" << result.output;
        EXPECT_NE(result.output.find("Failed to initialize engine\n"), std::string::npos) << c.name << "\n" << result.output;
    }
}

// One run, as the managed runtime takes its seconds to stop: the runtime starts with
// the player, the script's quit is cancelled once, and the player then ends cleanly.
TEST_F(PlayerLayout, ScriptCancelsTheFirstQuitAndTheBatchPlayerEndsOnTheSecond)
{
    fs::path player = InstallPlayer("OrlimPlayer");
    GeneratedMainData content;
    content.assemblyNames = { "OrlimEngine.dll", "", "Assembly-CSharp.dll" };
    content.scripts = { "QuitTwice" };
    AddDataFolder("Data", content);
    fs::create_directories(m_Root / "Data/Managed");
    fs::copy_file(ORLIM_MANAGED_BUILD_DIR "/OrlimEngine.dll", m_Root / "Data/Managed/OrlimEngine.dll");
    fs::copy_file(ORLIM_MANAGED_BUILD_DIR "/TestScripts/Assembly-CSharp.dll", m_Root / "Data/Managed/Assembly-CSharp.dll");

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

// 2D physics in the running player: a box dropped onto the ground rests on its top.
TEST_F(PlayerLayout, BatchPlayerDropsA2DBoxOntoTheGroundWhereItRests)
{
    fs::path player = InstallPlayer("OrlimPlayer");
    ASSERT_TRUE(WritePhysics2DDropFolder((m_Root / "Data").string()));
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
