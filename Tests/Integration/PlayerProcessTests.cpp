// The player as a process: data-folder choice, start-up messages and exit status.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
    fs::path PlayerBinary()
    {
        return fs::read_symlink("/proc/self/exe").parent_path() / "OrlimPlayer";
    }

    struct Result
    {
        int status = -1;
        std::string output;
    };

    // Runs the player and reads its console. With stopAfter set the player is ended
    // once that line appears: a batch player with nothing to quit it runs forever.
    Result RunPlayer(const fs::path& player, const std::vector<std::string>& args, const char* stopAfter = nullptr)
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
        for (;;)
        {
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

        fs::path InstallPlayer(const fs::path& relative)
        {
            fs::path target = m_Root / relative;
            fs::create_directories(target.parent_path());
            // A hard link keeps the executable's own path; a symbolic one would not.
            std::error_code error;
            fs::create_hard_link(PlayerBinary(), target, error);
            if (error)
                fs::copy_file(PlayerBinary(), target);
            return target;
        }
        void AddDataFolder(const fs::path& relative)
        {
            fs::create_directories(m_Root / relative);
            std::ofstream(m_Root / relative / "mainData") << "";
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
    Result result = RunPlayer(player, { "-batchmode" }, "Initialize engine version: 5.1.1f1 (2046fc06d4d8)\n");
    EXPECT_EQ(result.status, -SIGKILL) << result.output;
    EXPECT_EQ(result.output, "Initialize engine version: 5.1.1f1 (2046fc06d4d8)\n");
}

TEST_F(PlayerLayout, PlainExecutableUsesDataBesideIt)
{
    fs::path player = InstallPlayer("OrlimPlayer");
    AddDataFolder("Data");
    Result result = RunPlayer(player, { "-batchmode" }, "Initialize engine version: 5.1.1f1 (2046fc06d4d8)\n");
    EXPECT_EQ(result.status, -SIGKILL) << result.output;
    EXPECT_EQ(result.output, "Initialize engine version: 5.1.1f1 (2046fc06d4d8)\n");
}

TEST_F(PlayerLayout, WithoutAWindowSystemGraphicsFailWithStatusOne)
{
    fs::path player = InstallPlayer("OrlimPlayer");
    AddDataFolder("Data");
    Result result = RunPlayer(player, {});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.output.find("Failed to initialize engine graphics\n"), std::string::npos) << result.output;
}
