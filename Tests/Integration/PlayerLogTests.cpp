// Where the player's log goes when its file cannot be written, and two players of one
// user running at once: a log is never lost without a word, and never clobbered.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "Tests/Integration/GeneratedDataFolder.h"
#include "Tests/Integration/PlayerProcess.h"
#include "Tests/Integration/ScriptedPlayer.h"

namespace fs = std::filesystem;

namespace
{
    const char* const kLogVersionLine = "Initialize engine version: 5.1.1f1 (2046fc06d4d8)\n";

    std::string ReadLogBytes(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    size_t CountPieces(const std::string& text, const std::string& piece)
    {
        size_t count = 0;
        for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size()))
            ++count;
        return count;
    }

    std::string LogFailureLine(const fs::path& path, int error)
    {
        return "The log cannot be written to '" + path.string() + "' (" + strerror(error) + "): it goes to standard output instead.\n";
    }

    class PlayerLog : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Root writes through any mode: a run that must meet a refusal runs as nobody,
            // from under the system's temporary folder, since nobody must reach every folder
            // above the player's and a checkout's folders need not allow it.
            if (geteuid() == 0)
            {
                std::string pattern = (fs::temp_directory_path() / "orlim-log-XXXXXX").string();
                ASSERT_NE(mkdtemp(pattern.data()), nullptr);
                m_Root = pattern;
                fs::copy_file(PlayerBinary("OrlimTestPlayer"), m_Root / "OrlimPlayer");
                fs::copy(PlayerBinary().parent_path() / "Resources", m_Root / "Resources", fs::copy_options::recursive);
                fs::permissions(m_Root, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
            }
            else
                m_Root = MakeTestPlayerFolder("OrlimPlayerLog");
            ASSERT_TRUE(WriteGeneratedDataFolder((m_Root / "Data").string()));
            fs::create_directories(Home());
            if (geteuid() == 0)
                fs::permissions(Home(), fs::perms::all);
        }
        void TearDown() override
        {
            std::error_code error;
            fs::permissions(m_Root / "readonly-home", fs::perms::owner_all, fs::perm_options::add, error);
            fs::remove_all(m_Root);
        }
        std::vector<std::pair<std::string, std::string>> Environment() const
        {
            return { { "HOME", Home().string() }, { "ORLIM_TEST_QUIT_AFTER_FRAMES", "3" }, { "DISPLAY", "" }, { "WAYLAND_DISPLAY", "" } };
        }
        fs::path Home() const { return m_Root / "home"; }
        fs::path PlayerLogFile() const { return Home() / "Library/Logs/Orlim/Player.log"; }

        fs::path m_Root;
    };
}

// A log file that cannot be opened or written is named on standard error with the reason,
// once, and the whole log then goes to standard output; nothing is written elsewhere.
TEST_F(PlayerLog, ALogThatCannotBeWrittenIsNamedWithItsReasonAndGoesToStandardOutput)
{
    const fs::path missingFolder = m_Root / "missing/player.log";
    const fs::path folder = m_Root / "a-folder";
    fs::create_directories(folder);
    const fs::path dangling = m_Root / "dangling.log";
    fs::create_symlink(m_Root / "missing/target.log", dangling);
    const fs::path readOnlyFile = m_Root / "read-only.log";
    std::ofstream(readOnlyFile) << "kept\n";
    fs::permissions(readOnlyFile, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const fs::path readOnlyHome = m_Root / "readonly-home";
    fs::create_directories(readOnlyHome);
    fs::permissions(readOnlyHome, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
    const int asUser = geteuid() == 0 ? 65534 : -1;

    struct Case
    {
        const char* name;
        std::vector<std::string> args;
        std::pair<std::string, std::string> variable;
        fs::path named;
        int error;
    };
    const Case kCases[] = {
        { "-logfile into a missing folder", { "-logfile", missingFolder.string() }, {}, missingFolder, ENOENT },
        { "-logfile at a folder", { "-logfile", folder.string() }, {}, folder, EISDIR },
        { "-logfile at a dangling link", { "-logfile", dangling.string() }, {}, dangling, ENOENT },
        { "-logfile at a file without write permission", { "-logfile", readOnlyFile.string() }, {}, readOnlyFile, EACCES },
        { "-logfile on a full disk", { "-logfile", "/dev/full" }, {}, "/dev/full", ENOSPC },
        { "player log in a read-only home", {}, { "HOME", readOnlyHome.string() }, readOnlyHome / "Library/Logs/Orlim/Player.log", EACCES },
        { "ORLIM_LOG_FILE on a full disk", {}, { "ORLIM_LOG_FILE", "/dev/full" }, "/dev/full", ENOSPC },
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        fs::remove_all(Home() / "Library");
        std::vector<std::pair<std::string, std::string>> environment = Environment();
        if (!c.variable.first.empty())
            environment.push_back(c.variable);
        std::vector<std::string> args = { "-batchmode" };
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Result result = RunPlayerWithArgumentsAsGiven(m_Root / "OrlimPlayer", args, nullptr, environment, asUser);
        EXPECT_EQ(result.status, 0) << result.output;
        EXPECT_EQ(CountPieces(result.output, LogFailureLine(c.named, c.error)), 1u) << result.output;
        EXPECT_EQ(CountPieces(result.output, kLogVersionLine), 1u) << result.output;
        EXPECT_FALSE(fs::exists(PlayerLogFile())) << "written instead of the named file";
    }
    EXPECT_EQ(ReadLogBytes(readOnlyFile), "kept\n");
    EXPECT_FALSE(fs::exists(m_Root / "missing"));
}

// A second player of the same user, started while the first still runs, keeps its log in
// a file of its own: the first player's log stays whole, without a hole of NUL bytes.
TEST_F(PlayerLog, ASecondPlayerOfOneHomeWritesAFileOfItsOwn)
{
    const fs::path second = Home() / "Library/Logs/Orlim/Player-2.log";
    std::vector<std::pair<std::string, std::string>> environment = Environment();
    // The first player runs until the test ends it.
    environment[1].second = "1000000000";
    bool secondRan = false;
    std::string firstLogWhileRunning;
    Result secondResult;
    RunPlayerWatched(m_Root / "OrlimPlayer", { "-batchmode" }, environment, [&](const std::string&, int pid) {
        if (secondRan || CountPieces(ReadLogBytes(PlayerLogFile()), kLogVersionLine) == 0)
            return;
        secondRan = true;
        secondResult = RunPlayerWithArgumentsAsGiven(m_Root / "OrlimPlayer", { "-batchmode" }, nullptr, Environment());
        firstLogWhileRunning = ReadLogBytes(PlayerLogFile());
        kill(pid, SIGKILL);
    });
    ASSERT_TRUE(secondRan);
    EXPECT_EQ(secondResult.status, 0) << secondResult.output;
    EXPECT_EQ(CountPieces(firstLogWhileRunning, kLogVersionLine), 1u) << firstLogWhileRunning;
    const std::string firstLog = ReadLogBytes(PlayerLogFile());
    EXPECT_EQ(firstLog.find('\0'), std::string::npos);
    EXPECT_EQ(firstLog.rfind(firstLogWhileRunning, 0), 0u) << "the first player's log was cut";
    const std::string secondLog = ReadLogBytes(second);
    EXPECT_EQ(CountPieces(secondLog, kLogVersionLine), 1u) << secondLog << secondResult.output;

    // Once both have ended the next player takes the player log again, from the start.
    const Result third = RunPlayerWithArgumentsAsGiven(m_Root / "OrlimPlayer", { "-batchmode" }, nullptr, Environment());
    EXPECT_EQ(third.status, 0) << third.output;
    EXPECT_EQ(CountPieces(ReadLogBytes(PlayerLogFile()), kLogVersionLine), 1u);
}

// A cleaned log that cannot be opened or written (a full disk) is said as the log is, in one
// line, and the player plays on.
TEST_F(PlayerLog, ACleanedLogThatCannotBeOpenedIsNamedWithItsReason)
{
    struct Case { const char* name; fs::path cleaned; int error; };
    const Case kCases[] = { { "a missing folder", m_Root / "missing/cleaned.log", ENOENT }, { "a full disk", "/dev/full", ENOSPC } };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        const Result result = RunPlayer(m_Root / "OrlimPlayer", { "-batchmode", "-cleanedLogFile", c.cleaned.string() }, nullptr, Environment());
        EXPECT_EQ(result.status, 0) << result.output;
        const std::string line = "The cleaned log cannot be written to '" + c.cleaned.string() + "' (" + strerror(c.error) + ").\n";
        EXPECT_EQ(CountPieces(result.output, line), 1u) << result.output;
        EXPECT_EQ(CountPieces(result.output, "The cleaned log"), 1u) << result.output;
        EXPECT_EQ(CountPieces(result.output, kLogVersionLine), 1u) << result.output;
    }
}

// Two players given one file with "-logfile": the second, started while the first runs,
// appends to it, and the file keeps both players' lines whole; a player started once no
// other holds the file starts it afresh.
TEST_F(PlayerLog, TwoPlayersGivenOneLogFileBothKeepTheirLines)
{
    const fs::path shared = m_Root / "shared.log";
    std::ofstream(shared) << "a former run's line\n";
    std::vector<std::pair<std::string, std::string>> environment = Environment();
    // The first player runs until the test ends it.
    environment[1].second = "1000000000";
    bool secondRan = false;
    std::string firstLines;
    Result secondResult;
    RunPlayerWatched(m_Root / "OrlimPlayer", { "-batchmode", "-logfile", shared.string() }, environment, [&](const std::string&, int pid) {
        if (secondRan || CountPieces(ReadLogBytes(shared), kLogVersionLine) == 0)
            return;
        secondRan = true;
        firstLines = ReadLogBytes(shared);
        secondResult = RunPlayerWithArgumentsAsGiven(m_Root / "OrlimPlayer", { "-batchmode", "-logfile", shared.string() }, nullptr, Environment());
        kill(pid, SIGKILL);
    });
    ASSERT_TRUE(secondRan);
    EXPECT_EQ(secondResult.status, 0) << secondResult.output;
    EXPECT_EQ(firstLines.find("a former run's line"), std::string::npos) << "the first player starts the file afresh\n" << firstLines;
    const std::string both = ReadLogBytes(shared);
    EXPECT_EQ(both.rfind(firstLines, 0), 0u) << "the first player's lines were cut\n" << both;
    EXPECT_EQ(CountPieces(both, kLogVersionLine), 2u) << both;
    EXPECT_EQ(both.find('\0'), std::string::npos);

    // Once both have ended the next player starts the file afresh.
    const Result third = RunPlayerWithArgumentsAsGiven(m_Root / "OrlimPlayer", { "-batchmode", "-logfile", shared.string() }, nullptr, Environment());
    EXPECT_EQ(third.status, 0) << third.output;
    EXPECT_EQ(CountPieces(ReadLogBytes(shared), kLogVersionLine), 1u) << ReadLogBytes(shared);
}

// The managed runtime's configuration folder the log names is the one it reads: a folder
// that holds "mono/config".
TEST_F(PlayerLog, TheMonoConfigPathLineNamesTheFolderTheRuntimeReads)
{
    GeneratedMainData content;
    content.assemblyNames = { "OrlimEngine.dll" };
    ASSERT_TRUE(WriteGeneratedDataFolder((m_Root / "Data").string(), content));
    fs::create_directories(m_Root / "Data/Managed");
    fs::copy_file(ORLIM_MANAGED_BUILD_DIR "/OrlimEngine.dll", m_Root / "Data/Managed/OrlimEngine.dll");
    const Result result = RunPlayer(m_Root / "OrlimPlayer", { "-batchmode" }, nullptr, Environment());
    EXPECT_EQ(result.status, 0) << result.output;
    const std::string prefix = "Mono config path = '";
    const size_t at = result.output.find(prefix);
    ASSERT_NE(at, std::string::npos) << result.output;
    const size_t end = result.output.find("'\n", at + prefix.size());
    ASSERT_NE(end, std::string::npos) << result.output;
    const fs::path folder = result.output.substr(at + prefix.size(), end - at - prefix.size());
    EXPECT_TRUE(fs::is_regular_file(folder / "mono/config")) << folder;
}

// A record longer than the stream's buffer is written whole or not at all: a player killed
// the moment the first piece of a long line reaches its console leaves the line whole.
TEST_F(PlayerLog, ALongLineIsWrittenWholeOrNotAtAllWhenThePlayerIsKilled)
{
    GeneratedMainData content;
    content.assemblyNames = { "OrlimEngine.dll", "", "Assembly-CSharp.dll" };
    content.scripts = { "LongLineLogger" };
    content.contentsFolder = (m_Root / "game").string();
    const fs::path player = InstallScriptedPlayer(m_Root / "game", content);
    std::vector<std::pair<std::string, std::string>> environment = Environment();
    environment[1].second = "1000000000";
    std::string payload;
    for (int i = 0; i < 16384; ++i)
        payload += char('a' + i % 26);

    const int kRunners = 4;
    const int kKillsEach = 8;
    std::vector<Result> runs(kRunners * kKillsEach);
    std::vector<std::thread> runners;
    for (int runner = 0; runner < kRunners; ++runner)
    {
        runners.emplace_back([&, runner] {
            for (int kill = 0; kill < kKillsEach; ++kill)
                runs[size_t(runner * kKillsEach + kill)] = RunPlayerWithArgumentsAsGiven(player, { "-batchmode", "-logfile" }, "LongLine ", environment);
        });
    }
    for (std::thread& runner : runners)
        runner.join();

    std::string cut;
    const std::string whole = " " + payload + " end\n \n(Filename: ";
    for (size_t index = 0; index < runs.size(); ++index)
    {
        const std::string& log = runs[index].output;
        EXPECT_EQ(runs[index].status, -SIGKILL) << "run " << index << "\n" << log.substr(0, 2000);
        const size_t at = log.find("LongLine ");
        ASSERT_NE(at, std::string::npos) << "run " << index;
        const size_t text = log.find(' ', at + strlen("LongLine "));
        const bool complete = text != std::string::npos && log.compare(text, whole.size(), whole) == 0 && log.find(")\n\n", text + whole.size()) != std::string::npos;
        if (!complete)
            cut += "run " + std::to_string(index) + ": the line cut after " + std::to_string(log.size() - at) + " bytes\n";
    }
    EXPECT_EQ(cut, "");
}

// A log file another process holds with an exclusive lock (a player on its default log, or
// "flock game.log ./player -logfile game.log") never stops the player's start: it logs
// there, plays and quits promptly.
TEST_F(PlayerLog, ALogFileHeldExclusivelyByAnotherProcessNeverStopsTheStart)
{
    const fs::path held = m_Root / "held.log";
    struct Case { const char* name; bool throughFlockCommand; };
    const Case kCases[] = { { "another process holds the lock", false }, { "started under flock(1) on the file", true } };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        std::ofstream(held) << "a former run's line\n";
        int holder = -1;
        if (!c.throughFlockCommand)
        {
            holder = open(held.c_str(), O_RDWR | O_CLOEXEC);
            ASSERT_GE(holder, 0);
            ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
        }
        const auto start = std::chrono::steady_clock::now();
        const Result result = c.throughFlockCommand
            ? RunPlayerWithArgumentsAsGiven("/usr/bin/flock", { held.string(), (m_Root / "OrlimPlayer").string(), "-batchmode", "-logfile", held.string() }, nullptr, Environment())
            : RunPlayerWithArgumentsAsGiven(m_Root / "OrlimPlayer", { "-batchmode", "-logfile", held.string() }, nullptr, Environment());
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (holder >= 0)
            close(holder);
        EXPECT_EQ(result.status, 0) << result.output;
        EXPECT_LT(seconds, 20.0) << "the player waited for the lock";
        EXPECT_EQ(CountPieces(ReadLogBytes(held), kLogVersionLine), 1u) << ReadLogBytes(held);
    }
}

// A program the player starts (the opener of a URL) that outlives the player holds nothing
// of its log: the next player alone starts the file afresh.
TEST_F(PlayerLog, AProgramThePlayerStartedThatOutlivesItLeavesTheLogFree)
{
    GeneratedMainData content;
    content.assemblyNames = { "OrlimEngine.dll", "", "Assembly-CSharp.dll" };
    content.scripts = { "QuitOnSignal" };
    const fs::path game = m_Root / "game";
    content.contentsFolder = game.string();
    const fs::path player = InstallScriptedPlayer(game, content, "OrlimTestPlayer");
    const fs::path bin = m_Root / "bin";
    const fs::path openerPid = m_Root / "opener.pid";
    fs::create_directories(bin);
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\necho $$ > '" << openerPid.string() << "'\nexec sleep 600\n";
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    const fs::path shared = m_Root / "shared.log";
    std::vector<std::pair<std::string, std::string>> environment = Environment();
    environment[1].second = "30";
    environment.push_back({ "PATH", bin.string() + ":/usr/bin:/bin" });
    environment.push_back({ "QUIT_ON_SIGNAL_OPEN_URL", "https://example.org/" });
    const Result first = RunPlayerWithArgumentsAsGiven(player, { "-batchmode", "-logfile", shared.string() }, nullptr, environment);
    EXPECT_EQ(first.status, 0) << first.output;
    for (int tries = 0; tries < 100 && !fs::exists(openerPid); ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    int opener = 0;
    std::ifstream(openerPid) >> opener;
    ASSERT_GT(opener, 0) << "the opener never ran";
    ASSERT_EQ(kill(opener, 0), 0) << "the opener is still running";

    const Result second = RunPlayerWithArgumentsAsGiven(player, { "-batchmode", "-logfile", shared.string() }, nullptr, Environment());
    kill(opener, SIGKILL);
    EXPECT_EQ(second.status, 0) << second.output;
    EXPECT_EQ(CountPieces(ReadLogBytes(shared), kLogVersionLine), 1u) << "the file was not started afresh\n" << ReadLogBytes(shared);
}
