// How a player ends when it is stopped from outside, as a user or a service manager stops
// it: SIGINT, SIGTERM and SIGHUP run the game's quit in every mode, and the quit box a
// window manager's close opens goes with the player however the player ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Runtime/Testing/XvfbServer.h"
#include "Tests/Integration/PlayerProcess.h"
#include "Tests/Integration/ScriptedPlayer.h"

namespace fs = std::filesystem;

namespace
{
    // What can be read of the file; "" when it is gone. A process's files under /proc fail
    // their reads once it has ended, which the library's streams answer with an exception.
    std::string ReadEndingFile(const fs::path& path)
    {
        std::string text;
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return text;
        char buffer[4096];
        ssize_t got;
        while ((got = read(fd, buffer, sizeof(buffer))) > 0)
            text.append(buffer, static_cast<size_t>(got));
        close(fd);
        return text;
    }

    // Every preferences file the player keeps under the home folder, whatever its name.
    std::string AllStoredPreferences(const fs::path& home)
    {
        std::string all;
        std::error_code error;
        for (fs::recursive_directory_iterator it(home / "Library/Preferences", error), end; !error && it != end; it.increment(error))
            if (it->is_regular_file())
                all += ReadEndingFile(it->path());
        return all;
    }

    // The processes still running this program file, the player's own children included.
    std::vector<pid_t> ProcessesRunning(const fs::path& program)
    {
        std::vector<pid_t> found;
        std::error_code error;
        for (const fs::directory_entry& entry : fs::directory_iterator("/proc", error))
        {
            const pid_t pid = static_cast<pid_t>(std::atoi(entry.path().filename().c_str()));
            if (pid <= 0)
                continue;
            std::error_code linkError;
            const fs::path exe = fs::read_symlink(entry.path() / "exe", linkError);
            if (linkError)
                continue;
            // A process of the program that ended but is not yet reaped is gone for the user.
            const std::string stat = ReadEndingFile(entry.path() / "stat");
            const size_t state = stat.rfind(") ");
            if (state != std::string::npos && stat.size() > state + 2 && stat[state + 2] == 'Z')
                continue;
            if (exe == program)
                found.push_back(pid);
        }
        return found;
    }

    // The thread of the process with this name, 0 when it has none.
    pid_t ThreadNamed(pid_t pid, const std::string& name)
    {
        std::error_code error;
        for (const fs::directory_entry& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error))
            if (ReadEndingFile(entry.path() / "comm") == name + "\n")
                return static_cast<pid_t>(std::atoi(entry.path().filename().c_str()));
        return 0;
    }

    // A run of the player with its console in a file: a child process that keeps the
    // console open cannot hold the test up.
    struct PlayerRun
    {
        bool exited = false;
        int status = -1;
        int signal = 0;
        std::string console;
        std::string log;
    };

    // How the player is started, as a shell or a service manager starts it: through a
    // command that execs it ("nohup"), as a script's background job, with descriptors closed.
    struct Launch
    {
        enum Wrapper { kDirect, kNohup, kScriptBackgroundJob };
        Wrapper wrapper = kDirect;
        std::vector<int> closed;
        // Blocked as the player starts, as a launcher that takes its own signals through a
        // descriptor leaves them in the programs it starts.
        std::vector<int> blocked;
        // Without "-logfile": the log is the player log under HOME.
        bool playerLog = false;
        // Started from this folder, as a desktop's launcher starts a game from its own; else the test's.
        fs::path workingFolder;
    };

    // The first line of the crash report the player writes as it dies of a fault.
    const char kCrashReportStart[] = "^Obtained [0-9]+ stack frames\\.";

    // The process running the player: the shell's background child, else the one started.
    pid_t PlayerProcessOf(pid_t started, const Launch& launch)
    {
        if (launch.wrapper != Launch::kScriptBackgroundJob)
            return started;
        const std::string children = ReadEndingFile("/proc/" + std::to_string(started) + "/task/" + std::to_string(started) + "/children");
        return children.empty() ? 0 : static_cast<pid_t>(std::atoi(children.c_str()));
    }

    // Starts the player and tells "watch" its console and log so far every twentieth of a second until
    // it ends (or half a minute has passed, when it is killed: a stopped player takes seconds).
    PlayerRun RunPlayerToItsEnd(const fs::path& root, const fs::path& player, const std::vector<std::string>& args,
                          const std::vector<std::pair<std::string, std::string>>& environment,
                          const std::function<void(const std::string& console, pid_t pid)>& watch, const Launch& launch = Launch())
    {
        const fs::path consoleFile = root / "console.txt";
        fs::path logFile = root / "player.log";
        if (launch.playerLog)
            for (const auto& variable : environment)
                if (variable.first == "HOME")
                    logFile = fs::path(variable.second) / "Library/Logs/Orlim/Player.log";
        // Nothing a former run left may be read as this one's.
        fs::remove(consoleFile);
        fs::remove(logFile);
        std::vector<std::string> all;
        if (launch.wrapper == Launch::kNohup)
            all = { "nohup" };
        else if (launch.wrapper == Launch::kScriptBackgroundJob)
            all = { "/bin/sh", "-c", "\"$@\" & wait $!", "sh" };
        all.push_back(player.string());
        if (!launch.playerLog)
            all.insert(all.end(), { "-logfile", logFile.string() });
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& arg : all)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        PlayerLogRecords records(player);
        const std::string recordsValue = records.Variable().substr(records.Variable().find('=') + 1);
        const pid_t pid = fork();
        if (pid == 0)
        {
            // What a login shell hands on: every signal at its default and none blocked.
            for (int signal : { SIGINT, SIGTERM, SIGHUP, SIGPIPE })
                ::signal(signal, SIG_DFL);
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            sigset_t blocked;
            sigemptyset(&blocked);
            for (int signal : launch.blocked)
                sigaddset(&blocked, signal);
            sigprocmask(SIG_BLOCK, &blocked, nullptr);
            const int console = open(consoleFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(console, 1);
            dup2(console, 2);
            close(console);
            for (int fd : launch.closed)
                close(fd);
            if (!launch.workingFolder.empty() && chdir(launch.workingFolder.c_str()) != 0)
                _exit(126);
            setenv("ORLIM_TEST_LOG_RECORDS", recordsValue.c_str(), 1);
            records.HandDown();
            for (const auto& variable : environment)
                setenv(variable.first.c_str(), variable.second.c_str(), 1);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        PlayerRun run;
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        bool ended = false;
        while (!ended && std::chrono::steady_clock::now() < deadline)
        {
            ended = waitpid(pid, &status, WNOHANG) == pid;
            if (!ended)
            {
                // The game's own console lines go to standard output, the engine's to the log.
                if (const pid_t running = PlayerProcessOf(pid, launch))
                    watch(ReadEndingFile(consoleFile) + ReadEndingFile(logFile), running);
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
        if (!ended)
        {
            if (const pid_t running = PlayerProcessOf(pid, launch))
                kill(running, SIGKILL);
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        run.exited = WIFEXITED(status);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        run.console = ReadEndingFile(consoleFile) + (ended ? "" : "\n[killed: the player did not end within half a minute]\n");
        run.log = ReadEndingFile(logFile);
        records.Judge({ { "the player's console", run.console }, { "the player's log", run.log } });
        return run;
    }

    size_t CountOccurrences(const std::string& text, const std::string& part)
    {
        size_t count = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++count;
        return count;
    }

    class PlayerEnding : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            m_Root = PlayerBinary().parent_path() / "IntegrationScratch" /
                ("OrlimPlayerEnding-" + std::to_string(getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
            GeneratedMainData content;
            content.assemblyNames = { "OrlimEngine.dll", "", "Assembly-CSharp.dll" };
            content.scripts = { "QuitOnSignal" };
            content.contentsFolder = m_Root.string();
            m_Player = InstallScriptedPlayer(m_Root, content);
            fs::create_directories(m_Root / "home");
        }
        void TearDown() override { fs::remove_all(m_Root); }

        std::vector<std::pair<std::string, std::string>> Environment(const std::string& display) const
        {
            return { { "HOME", (m_Root / "home").string() },
                     { "DISPLAY", display },
                     { "WAYLAND_DISPLAY", "" },
                     { "QUIT_ON_SIGNAL_FILE", (m_Root / "quit-now").string() },
                     { "QUIT_ON_SIGNAL_MARK", (m_Root / "mark").string() } };
        }

        // What a stopped player must have done: its quit ran once, the game's preference is
        // stored, and the log ends with the game's last words and the shutdown after them.
        void ExpectAnOrderlyQuit(const PlayerRun& run)
        {
            EXPECT_TRUE(run.exited) << "ended by signal " << run.signal << "\n" << run.console << run.log;
            EXPECT_EQ(run.status, 0) << run.console << run.log;
            EXPECT_EQ(CountOccurrences(run.console + run.log, "QuitOnSignal: OnApplicationQuit"), 1u) << run.console << run.log;
            EXPECT_NE(AllStoredPreferences(m_Root / "home").find("saved at quit"), std::string::npos) << AllStoredPreferences(m_Root / "home");
            // The game's last words are the log's last record: nothing cut it short.
            const std::string lastWords = "QuitOnSignal: the last words of the game";
            const size_t at = run.log.rfind(lastWords);
            ASSERT_NE(at, std::string::npos) << run.log;
            EXPECT_EQ(run.log.substr(at), lastWords + "\n \n(Filename: Runtime/Export/OrlimEngineDebugBindings.cpp Line: 33)\n\n") << run.log.substr(at);
        }

        // After a run no process of the player's is left and the window manager lists no
        // window; the ones still there are killed for the next row.
        void ExpectNothingLeft(WindowManager& manager)
        {
            std::vector<pid_t> left;
            std::vector<WindowManager::Window> windows;
            for (int i = 0; i < 50; ++i)
            {
                left = ProcessesRunning(m_Player);
                windows = manager.Windows();
                if (left.empty() && windows.empty())
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            EXPECT_TRUE(left.empty()) << left.size() << " processes of the player left, the first " << left[0];
            EXPECT_TRUE(windows.empty()) << windows.size() << " windows left, the first \"" << windows[0].title << "\"";
            for (pid_t pid : left)
                kill(pid, SIGKILL);
        }

        fs::path m_Root;
        fs::path m_Player;
    };
}

// Each signal in each mode, once the game plays; then a signal during start-up, during the
// first scene's loading, and a second SIGTERM while the quit of the first runs.
TEST_F(PlayerEnding, SIGINTSIGTERMAndSIGHUPRunTheGamesQuitInEveryModeAndAtEveryStage)
{
    enum Stage { kPlaying, kStartUp, kLoading };
    struct Case { const char* name; bool windowed; int signal; Stage stage; int secondSignal; };
    const Case kCases[] = {
        { "batch, SIGINT", false, SIGINT, kPlaying, 0 },
        { "batch, SIGTERM", false, SIGTERM, kPlaying, 0 },
        { "batch, SIGHUP", false, SIGHUP, kPlaying, 0 },
        { "window, SIGINT", true, SIGINT, kPlaying, 0 },
        { "window, SIGTERM", true, SIGTERM, kPlaying, 0 },
        { "window, SIGHUP", true, SIGHUP, kPlaying, 0 },
        { "batch, SIGTERM during start-up", false, SIGTERM, kStartUp, 0 },
        { "window, SIGINT during start-up", true, SIGINT, kStartUp, 0 },
        { "batch, SIGTERM while the scene loads", false, SIGTERM, kLoading, 0 },
        { "window, SIGHUP while the scene loads", true, SIGHUP, kLoading, 0 },
        { "batch, a second SIGTERM during the quit", false, SIGTERM, kPlaying, SIGTERM },
        { "window, SIGINT during the quit of a SIGTERM", true, SIGTERM, kPlaying, SIGINT },
    };
    XvfbServer server;
    ASSERT_EQ(server.Start(640, 480), "");
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_Root / "home");
        fs::create_directories(m_Root / "home");
        std::vector<std::string> args = { "-screen-fullscreen", "0", "-screen-width", "320", "-screen-height", "240" };
        if (!c.windowed)
            args.push_back("-batchmode");
        bool sent = false, secondSent = false, sentLate = false;
        const PlayerRun run = RunPlayerToItsEnd(m_Root, m_Player, args, Environment(c.windowed ? server.Display() : ""),
                                          [&](const std::string& console, pid_t pid) {
                                              if (!sent)
                                              {
                                                  // Start-up is under way once the managed runtime has its folders.
                                                  const bool due = c.stage == kPlaying ? console.find("QuitOnSignal: playing") != std::string::npos
                                                      : c.stage == kLoading            ? console.find("QuitOnSignal: loading") != std::string::npos
                                                                                       : console.find("Mono path[0]") != std::string::npos;
                                                  if (due)
                                                  {
                                                      sentLate = c.stage == kStartUp && console.find("QuitOnSignal: loading") != std::string::npos;
                                                      kill(pid, c.signal);
                                                      sent = true;
                                                  }
                                              }
                                              else if (c.secondSignal != 0 && !secondSent && console.find("QuitOnSignal: OnApplicationQuit") != std::string::npos)
                                              {
                                                  kill(pid, c.secondSignal);
                                                  secondSent = true;
                                              }
                                          });
        EXPECT_TRUE(sent) << run.console << run.log;
        EXPECT_FALSE(sentLate) << "the start-up signal came after the scene loaded\n" << run.console;
        ExpectAnOrderlyQuit(run);
    }
}

// A player whose frame never ends (a script stuck in Update) cannot take a signal between
// frames, and one whose script cancels every quit refuses the quit a signal asks for: the
// first SIGINT or SIGTERM asks for the quit, and a second one while that quit is pending
// ends the process at once with status 128 + the signal, the log keeping what was said.
TEST_F(PlayerEnding, ASecondSignalEndsAPlayerStuckInAFrameOrRefusingTheQuitAtOnce)
{
    struct Case
    {
        const char* name;
        const char* script;
        bool windowed;
        int first;
        int second;
        // Said once the first signal has been taken or is pending for good.
        const char* heldAfterFirst;
        const char* lastWords;
    };
    const Case kCases[] = {
        { "batch, stuck in Update, SIGTERM twice", "StuckInUpdate", false, SIGTERM, SIGTERM, "StuckInUpdate: stuck",
          "StuckInUpdate: the last words before the endless frame" },
        { "window, stuck in Update, SIGTERM then SIGINT", "StuckInUpdate", true, SIGTERM, SIGINT, "StuckInUpdate: stuck",
          "StuckInUpdate: the last words before the endless frame" },
        { "batch, every quit cancelled, SIGTERM twice", "CancelsEveryQuit", false, SIGTERM, SIGTERM, "CancelsEveryQuit: OnApplicationQuit 1",
          "CancelsEveryQuit: quit cancelled 1" },
        { "batch, every quit cancelled, SIGHUP then SIGINT", "CancelsEveryQuit", false, SIGHUP, SIGINT, "CancelsEveryQuit: OnApplicationQuit 1",
          "CancelsEveryQuit: quit cancelled 1" },
        { "window, every quit cancelled, SIGINT twice", "CancelsEveryQuit", true, SIGINT, SIGINT, "CancelsEveryQuit: OnApplicationQuit 1",
          "CancelsEveryQuit: quit cancelled 1" },
    };
    XvfbServer server;
    ASSERT_EQ(server.Start(640, 480), "");
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        GeneratedMainData content;
        content.assemblyNames = { "OrlimEngine.dll", "", "Assembly-CSharp.dll" };
        content.scripts = { c.script };
        content.contentsFolder = m_Root.string();
        m_Player = InstallScriptedPlayer(m_Root, content);
        fs::create_directories(m_Root / "home");
        std::vector<std::string> args = { "-screen-fullscreen", "0", "-screen-width", "320", "-screen-height", "240" };
        if (!c.windowed)
            args.push_back("-batchmode");
        const std::string playing = std::string(c.script) + (c.script == std::string("StuckInUpdate") ? ": stuck" : ": playing");
        bool firstSent = false, secondSent = false, endedEarly = false;
        auto heldSince = std::chrono::steady_clock::time_point();
        const PlayerRun run = RunPlayerToItsEnd(m_Root, m_Player, args, Environment(c.windowed ? server.Display() : ""),
                                                [&](const std::string& console, pid_t pid) {
                                                    if (!firstSent && console.find(playing) != std::string::npos)
                                                    {
                                                        kill(pid, c.first);
                                                        firstSent = true;
                                                    }
                                                    else if (firstSent && !secondSent && console.find(c.heldAfterFirst) != std::string::npos)
                                                    {
                                                        // The first signal alone leaves it running: a second later it still is.
                                                        if (heldSince == std::chrono::steady_clock::time_point())
                                                            heldSince = std::chrono::steady_clock::now();
                                                        else if (std::chrono::steady_clock::now() - heldSince > std::chrono::seconds(1))
                                                        {
                                                            endedEarly = kill(pid, 0) != 0;
                                                            kill(pid, c.second);
                                                            secondSent = true;
                                                        }
                                                    }
                                                });
        ASSERT_TRUE(secondSent) << run.console << run.log;
        EXPECT_FALSE(endedEarly);
        EXPECT_TRUE(run.exited) << "ended by signal " << run.signal << "\n" << run.console << run.log;
        EXPECT_EQ(run.status, 128 + c.second) << run.console << run.log;
        EXPECT_EQ(CountOccurrences(run.log, c.lastWords), 1u) << run.log;
        EXPECT_EQ(CountOccurrences(run.console + run.log, "OnApplicationQuit 2"), 0u) << "the second signal asks for no second quit\n" << run.console;
    }
}

// The window manager's close opens the quit box; then the game quits by itself, crashes, is
// sent SIGINT or SIGTERM, or the user presses Escape or the box's own close button (Cancel
// both) and stops it with SIGTERM. The box's own process, stopped with SIGTERM, takes its
// window with it, and the player goes on with the quit as for a box that cannot be shown. After
// each no process of the player's is left and the window manager lists no window; the box's
// title bar shows the game's window title, its question being the box's text.
TEST_F(PlayerEnding, TheQuitBoxGoesWithThePlayerHoweverThePlayerEnds)
{
    enum Ending { kGameQuits, kCrash, kSIGINT, kSIGTERM, kEscapeThenSIGTERM, kCloseButtonThenSIGTERM, kBoxProcessSIGTERM };
    struct Case { const char* name; Ending ending; };
    const Case kCases[] = {
        { "the game quits by itself", kGameQuits }, { "the game crashes", kCrash }, { "SIGINT", kSIGINT },
        { "SIGTERM", kSIGTERM }, { "Escape, then SIGTERM", kEscapeThenSIGTERM }, { "the box's close button, then SIGTERM", kCloseButtonThenSIGTERM },
        { "SIGTERM to the box's own process", kBoxProcessSIGTERM },
    };
    XvfbServer server;
    ASSERT_EQ(server.Start(640, 480), "");
    WindowManager manager;
    ASSERT_EQ(manager.Start(server.Display(), m_Root / "home"), "");
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        fs::remove(m_Root / "quit-now");
        fs::remove(m_Root / "mark");
        enum Step { kWaitForWindow, kWaitForBox, kWaitForCancel, kWaitForPlayingOn, kWaitForBoxGone, kEnding };
        Step step = kWaitForWindow;
        WindowManager::Window player, box;
        bool cancelled = false;
        bool boxWentWithItsProcess = false;
        bool crashSent = false;
        auto boxStopped = std::chrono::steady_clock::now();
        int escapes = 0;
        auto lastEscape = std::chrono::steady_clock::now();
        std::optional<ExpectLoggedMatching> crashReport;
        if (c.ending == kCrash)
            crashReport.emplace(LogType_Error, kCrashReportStart, 1);
        const PlayerRun run = RunPlayerToItsEnd(
            m_Root, m_Player, { "-screen-fullscreen", "0", "-screen-width", "320", "-screen-height", "240" }, Environment(server.Display()),
            [&](const std::string& console, pid_t pid) {
                const std::vector<WindowManager::Window> windows = manager.Windows();
                if (step == kWaitForWindow && console.find("QuitOnSignal: playing") != std::string::npos && windows.size() == 1)
                {
                    player = windows[0];
                    manager.Run("wmctrl -i -c " + player.id);
                    step = kWaitForBox;
                }
                else if (step == kWaitForBox && windows.size() == 2)
                {
                    box = windows[0].id == player.id ? windows[1] : windows[0];
                    step = kEnding;
                    if (c.ending == kGameQuits)
                        std::ofstream(m_Root / "quit-now") << "now";
                    else if (c.ending == kCrash)
                    {
                        // A fault in the engine's own code, here the render thread's (the
                        // driver's, say), which never runs the game's scripts. A SIGSEGV sent to
                        // the whole process may land on a thread running them, whose fault the
                        // managed runtime reports by itself and ends otherwise.
                        const pid_t renderThread = ThreadNamed(pid, "OrlimGfxDeviceW");
                        crashSent = renderThread != 0 && syscall(SYS_tgkill, pid, renderThread, SIGSEGV) == 0;
                        if (!crashSent)
                            kill(pid, SIGKILL);
                    }
                    else if (c.ending == kSIGINT)
                        kill(pid, SIGINT);
                    else if (c.ending == kSIGTERM)
                        kill(pid, SIGTERM);
                    else if (c.ending == kBoxProcessSIGTERM)
                    {
                        // The box's process is the player's only other one.
                        for (pid_t other : ProcessesRunning(m_Player))
                            if (other != pid)
                                kill(other, SIGTERM);
                        boxStopped = std::chrono::steady_clock::now();
                        step = kWaitForBoxGone;
                    }
                    else
                        step = kWaitForCancel;
                }
                else if (step == kWaitForBoxGone)
                {
                    bool listed = false;
                    for (const WindowManager::Window& window : windows)
                        listed = listed || window.id == box.id;
                    boxWentWithItsProcess = !listed;
                    if (!listed)
                        step = kEnding;
                    else if (std::chrono::steady_clock::now() - boxStopped > std::chrono::seconds(10))
                    {
                        // Still up: the player's own end takes it away.
                        step = kEnding;
                        kill(pid, SIGTERM);
                    }
                }
                else if (step == kWaitForCancel)
                {
                    // Cancelled: the box is gone and the game plays on well past it.
                    if (windows.size() == 1 && windows[0].id == player.id)
                    {
                        std::ofstream(m_Root / "mark") << "box gone";
                        step = kWaitForPlayingOn;
                    }
                    else if (c.ending == kCloseButtonThenSIGTERM && escapes < 5 && std::chrono::steady_clock::now() - lastEscape > std::chrono::seconds(1))
                    {
                        // The close button of the box's title bar, through the window manager.
                        manager.Run("wmctrl -i -c " + box.id);
                        lastEscape = std::chrono::steady_clock::now();
                        ++escapes;
                    }
                    else if (c.ending == kEscapeThenSIGTERM && escapes < 5 && std::chrono::steady_clock::now() - lastEscape > std::chrono::seconds(1))
                    {
                        // Pressed on the box the manager has activated, as the user does.
                        manager.Run("wmctrl -i -a " + box.id);
                        std::this_thread::sleep_for(std::chrono::milliseconds(200));
                        manager.Run("xdotool key Escape");
                        lastEscape = std::chrono::steady_clock::now();
                        ++escapes;
                    }
                }
                else if (step == kWaitForPlayingOn && console.find("QuitOnSignal: still playing") != std::string::npos)
                {
                    cancelled = console.find("QuitOnSignal: OnApplicationQuit") == std::string::npos;
                    step = kEnding;
                    kill(pid, SIGTERM);
                }
            });
        ASSERT_EQ(step, kEnding) << run.console << run.log;
        ExpectNothingLeft(manager);

        EXPECT_EQ(box.title, player.title) << "the box's title bar";
        if (c.ending == kCrash)
        {
            EXPECT_TRUE(crashSent) << "no render thread to crash";
            EXPECT_EQ(run.signal, SIGABRT) << run.console << run.log;
        }
        else
        {
            EXPECT_TRUE(run.exited) << run.signal << "\n" << run.console << run.log;
            EXPECT_EQ(CountOccurrences(run.console + run.log, "QuitOnSignal: OnApplicationQuit"), 1u) << run.console << run.log;
        }
        if (c.ending == kEscapeThenSIGTERM || c.ending == kCloseButtonThenSIGTERM)
        {
            EXPECT_TRUE(cancelled) << c.name << " did not cancel the box\n" << run.console << run.log;
        }
        if (c.ending == kBoxProcessSIGTERM)
        {
            EXPECT_TRUE(boxWentWithItsProcess) << "the box was still up 10 s after its process was sent SIGTERM";
        }
    }
}

// The window manager's close opens the quit box, which then goes without an answer from its
// buttons: its window killed through the display, its process killed or stopped before the box
// could answer. The window still closes: a later close quits the game (or asks again, and
// "Quit" on the box that comes back quits it), with its whole quit and the log's end. A box
// still up and live refuses a second close and stays, and its own "Quit" then quits. A box
// whose window is killed while the game holds an unsaved preference stores nothing, even when
// the player is then killed before it could quit. After each no process of the player's and
// no window is left.
TEST_F(PlayerEnding, AQuitBoxGoneWithoutAnAnswerLeavesTheWindowClosable)
{
    enum Loss { kWindowKilled, kProcessKilled, kProcessStoppedThenKilled, kNoneSecondCloseRefused, kWindowKilledUnsavedThenPlayerKilled };
    struct Case { const char* name; Loss loss; };
    const Case kCases[] = {
        { "the box's window killed through the display", kWindowKilled },
        { "the box's process killed", kProcessKilled },
        { "the box's process stopped, its window killed", kProcessStoppedThenKilled },
        { "a live box, a second close, then Return", kNoneSecondCloseRefused },
        { "an unsaved preference, the box's window killed, then the player killed", kWindowKilledUnsavedThenPlayerKilled },
    };
    XvfbServer server;
    ASSERT_EQ(server.Start(640, 480), "");
    WindowManager manager;
    ASSERT_EQ(manager.Start(server.Display(), m_Root / "home"), "");
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_Root / "home" / "Library");
        enum Step { kWaitForWindow, kWaitForBox, kWaitForBoxGone, kCloseAgain, kSecondCloseSent, kAnswerLiveBox, kPlayerKilled };
        Step step = kWaitForWindow;
        WindowManager::Window player, box;
        pid_t boxProcess = 0;
        int closes = 0, boxesAnswered = 0;
        bool refused = false;
        std::string afterSecondClose;
        std::string storedBefore;
        const bool unsaved = c.loss == kWindowKilledUnsavedThenPlayerKilled;
        auto environment = Environment(server.Display());
        if (unsaved)
            environment.push_back({ "QUIT_ON_SIGNAL_UNSAVED", "1" });
        auto lastClose = std::chrono::steady_clock::now();
        const PlayerRun run = RunPlayerToItsEnd(
            m_Root, m_Player, { "-screen-fullscreen", "0", "-screen-width", "320", "-screen-height", "240" }, environment,
            [&](const std::string& console, pid_t pid) {
                const std::vector<WindowManager::Window> windows = manager.Windows();
                if (step == kWaitForWindow && console.find("QuitOnSignal: playing") != std::string::npos && windows.size() == 1)
                {
                    storedBefore = AllStoredPreferences(m_Root / "home");
                    player = windows[0];
                    manager.Run("wmctrl -i -c " + player.id);
                    step = kWaitForBox;
                }
                else if (step == kWaitForBox && windows.size() == 2)
                {
                    box = windows[0].id == player.id ? windows[1] : windows[0];
                    // The box's process is the player's only other one.
                    for (pid_t other : ProcessesRunning(m_Player))
                        if (other != pid)
                            boxProcess = other;
                    if (c.loss == kNoneSecondCloseRefused)
                    {
                        manager.Run("wmctrl -i -c " + player.id);
                        lastClose = std::chrono::steady_clock::now();
                        step = kSecondCloseSent;
                        return;
                    }
                    if (c.loss == kProcessKilled && boxProcess != 0)
                        kill(boxProcess, SIGKILL);
                    else
                    {
                        // Held still, the player itself can neither quit nor save: only the box's
                        // process could change the stored preferences.
                        if (unsaved)
                            kill(pid, SIGSTOP);
                        if (c.loss == kProcessStoppedThenKilled && boxProcess != 0)
                            kill(boxProcess, SIGSTOP);
                        manager.Run("xdotool windowkill " + box.id);
                    }
                    step = kWaitForBoxGone;
                }
                else if (step == kSecondCloseSent && std::chrono::steady_clock::now() - lastClose > std::chrono::seconds(2))
                {
                    // Refused: the same box is still up from the same process, the game plays on.
                    const std::vector<pid_t> running = ProcessesRunning(m_Player);
                    bool boxListed = false;
                    for (const WindowManager::Window& window : windows)
                        boxListed = boxListed || window.id == box.id;
                    refused = windows.size() == 2 && boxListed && std::find(running.begin(), running.end(), boxProcess) != running.end() &&
                              console.find("QuitOnSignal: OnApplicationQuit") == std::string::npos;
                    afterSecondClose = std::to_string(windows.size()) + " windows, box listed " + std::to_string(boxListed) + ", " +
                                       std::to_string(running.size()) + " processes";
                    step = kAnswerLiveBox;
                    lastClose = std::chrono::steady_clock::time_point();
                }
                else if (step == kAnswerLiveBox && windows.size() == 2 && boxesAnswered < 5 &&
                         std::chrono::steady_clock::now() - lastClose > std::chrono::seconds(1))
                {
                    // Pressed on the box the manager has activated, as the user does: "Quit".
                    manager.Run("wmctrl -i -a " + box.id);
                    std::this_thread::sleep_for(std::chrono::milliseconds(200));
                    manager.Run("xdotool key Return");
                    lastClose = std::chrono::steady_clock::now();
                    ++boxesAnswered;
                }
                else if (step == kWaitForBoxGone && unsaved)
                {
                    // Once the box's process has ended, whatever it was to write is written.
                    const std::vector<pid_t> running = ProcessesRunning(m_Player);
                    if (boxProcess != 0 && std::find(running.begin(), running.end(), boxProcess) == running.end())
                    {
                        kill(pid, SIGKILL);
                        step = kPlayerKilled;
                    }
                }
                else if (step == kWaitForBoxGone && windows.size() == 1 && windows[0].id == player.id)
                    step = kCloseAgain;
                else if (step == kCloseAgain && std::chrono::steady_clock::now() - lastClose > std::chrono::seconds(2) && closes < 5)
                {
                    if (windows.size() == 2 && boxesAnswered < 5)
                    {
                        // Asked again: "Quit" is the box's default button.
                        const WindowManager::Window& again = windows[0].id == player.id ? windows[1] : windows[0];
                        manager.Run("wmctrl -i -a " + again.id);
                        std::this_thread::sleep_for(std::chrono::milliseconds(200));
                        manager.Run("xdotool key Return");
                        ++boxesAnswered;
                    }
                    else if (windows.size() == 1)
                    {
                        manager.Run("wmctrl -i -c " + player.id);
                        ++closes;
                    }
                    lastClose = std::chrono::steady_clock::now();
                }
            });
        EXPECT_NE(boxProcess, 0) << "no process of the box";
        EXPECT_GE(static_cast<int>(step), static_cast<int>(kWaitForBoxGone)) << run.console << run.log;
        if (c.loss == kNoneSecondCloseRefused)
        {
            EXPECT_EQ(step, kAnswerLiveBox) << run.console << run.log;
            EXPECT_TRUE(refused) << "after the second close: " << afterSecondClose << "\n" << run.console << run.log;
        }
        if (unsaved)
        {
            EXPECT_EQ(step, kPlayerKilled) << run.console << run.log;
            EXPECT_EQ(run.signal, SIGKILL) << run.console << run.log;
            EXPECT_NE((run.console + run.log).find("QuitOnSignal: holding an unsaved preference"), std::string::npos) << run.console << run.log;
            EXPECT_EQ(AllStoredPreferences(m_Root / "home"), storedBefore) << "the preferences stored by the time the player was killed";
            ExpectNothingLeft(manager);
            continue;
        }
        ExpectAnOrderlyQuit(run);
        ExpectNothingLeft(manager);
    }
}

// A crash in a function of the player's own: its report names that function with its file and
// line, and the build it happened in by the program's build ID, which the report can be read
// against.
TEST_F(PlayerEnding, ACrashReportNamesTheFunctionFileAndLineWhereItCrashedAndTheBuild)
{
    // The crash this test makes; any other failure line of the player fails it.
    const ExpectLoggedMatching crashReport(LogType_Error, kCrashReportStart, 1);
    fs::remove(m_Player);
    fs::create_hard_link(PlayerBinary("OrlimTestPlayer"), m_Player);
    std::vector<std::pair<std::string, std::string>> environment = Environment("");
    environment.push_back({ "ORLIM_TEST_QUIT_AFTER_FRAMES", "100000" });
    environment.push_back({ "ORLIM_TEST_CRASH_AT_FRAME", "5" });
    const PlayerRun run = RunPlayerToItsEnd(m_Root, m_Player, { "-batchmode" }, environment, [](const std::string&, pid_t) {});
    EXPECT_EQ(run.signal, SIGABRT) << run.console << run.log;
    const std::string report = run.console + run.log;
    ASSERT_NE(report.find("Receiving unhandled NULL exception\n"), std::string::npos) << report;

    const size_t named = report.find("CrashInTheTestHook");
    ASSERT_NE(named, std::string::npos) << report;
    const size_t lineStart = report.rfind('\n', named) + 1;
    const std::string frame = report.substr(lineStart, report.find('\n', named) - lineStart);
    EXPECT_EQ(frame.rfind("#0 ", 0), 0u) << "the faulting frame comes first: " << frame;
    EXPECT_NE(frame.find("Tools/OrlimTestPlayer/main.cpp:"), std::string::npos) << frame;

    // The ID the linker wrote into the program, as the system's tools read it.
    const std::string notes = RunCommand("readelf -n '" + m_Player.string() + "'");
    const size_t id = notes.find("Build ID: ");
    ASSERT_NE(id, std::string::npos) << notes;
    const std::string buildID = notes.substr(id, notes.find('\n', id) - id);
    EXPECT_NE(report.find(buildID + "\n"), std::string::npos) << buildID << "\n" << report;
}

namespace
{
    std::string CrashedCase(const std::string& name, const std::string& console, const std::string& log)
    {
        return FailedCaseText(name, "", log, "--- the console ---\n" + console);
    }
}

// A fault at a moment when the faulting thread, or another, holds a lock that writing or
// reading the report could need (the heap's, the log stream's): the report is still whole,
// its frames named, and the player ends by abort within a few seconds, not by the watch
// that ends a stuck report.
TEST_F(PlayerEnding, ACrashReportIsWholeAndQuickWhateverLockTheFaultingMomentHeld)
{
    fs::remove(m_Player);
    fs::create_hard_link(PlayerBinary("OrlimTestPlayer"), m_Player);
    struct Case
    {
        const char* name;
        const char* holding;
        // The fixture's function on the reporting thread's stack: either thread of two
        // faulting at once may be the one that reports. None where the walk cannot pass the
        // fault (a call through a null pointer leaves no frame to go back through).
        std::vector<const char*> functions;
        // A line the fixture's other thread writes if it runs on after the fault.
        const char* neverSaid;
    };
    const Case kCases[] = {
        { "the main thread holding the heap's lock", "heap", { "CrashHoldingTheHeapLock" }, nullptr },
        { "another thread holding the log's lock", "log", { "CrashWhileTheLogIsHeld" }, nullptr },
        { "two threads at once, one holding the log's lock", "log-twice", { "CrashWhileTheLogIsHeld", "CrashInTheTestHook" }, nullptr },
        { "another thread blocking every signal for a while", "blocked", { "CrashInTheTestHook" },
          "a thread that blocked signals plays on" },
        { "a call through a null pointer while another thread is inside the loader", "loader", {}, nullptr },
    };
    for (const Case& c : kCases)
    {
        // This run's crash, one report; any other failure line of the player fails it.
        const ExpectLoggedMatching crashReport(LogType_Error, kCrashReportStart, 1);
        std::vector<std::pair<std::string, std::string>> environment = Environment("");
        environment.push_back({ "ORLIM_TEST_QUIT_AFTER_FRAMES", "100000" });
        environment.push_back({ "ORLIM_TEST_CRASH_AT_FRAME", "5" });
        environment.push_back({ "ORLIM_TEST_CRASH_HOLDING", c.holding });
        environment.push_back({ "ORLIM_TEST_LOADER_LIBRARY", PlayerBinary("libOrlimLoaderHolding.so").string() });
        // Until the poll sees the fixture's line, the run's start stands for the fault.
        std::chrono::steady_clock::time_point faulted = std::chrono::steady_clock::now();
        bool seen = false;
        const PlayerRun run = RunPlayerToItsEnd(m_Root, m_Player, { "-batchmode" }, environment, [&](const std::string& console, pid_t) {
            if (!seen && console.find("Test player: faulting") != std::string::npos)
            {
                seen = true;
                faulted = std::chrono::steady_clock::now();
            }
        });
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - faulted).count();
        const std::string told = CrashedCase(c.name, run.console, run.log);
        ASSERT_NE(run.log.find("Test player: faulting"), std::string::npos) << told;
        EXPECT_EQ(run.signal, SIGABRT) << told;
        // The report allows its names reader 20 s and the others 2 s to stop (a loaded
        // machine reading a large build's debug information); the stuck report's watch is 30 s.
        EXPECT_LT(seconds, 25.0) << told;
        const size_t report = run.log.find("Receiving unhandled NULL exception\n");
        ASSERT_NE(report, std::string::npos) << told;
        const std::string lines = run.log.substr(report);
        const size_t obtained = lines.find("Obtained ");
        ASSERT_NE(obtained, std::string::npos) << told;
        const int frames = std::atoi(lines.c_str() + obtained + 9);
        EXPECT_GT(frames, c.functions.empty() ? 0 : 2) << told;
        // Every frame said, in order, and the fixture's function named with its file.
        size_t at = obtained;
        for (int i = 0; i < frames && at != std::string::npos; ++i)
        {
            char number[16];
            std::snprintf(number, sizeof(number), "\n#%-3d", i);
            at = lines.find(number, at);
            EXPECT_NE(at, std::string::npos) << "frame " << i << "\n" << told;
        }
        EXPECT_NE(lines.find("Build ID: "), std::string::npos) << told;
        if (c.neverSaid != nullptr)
        {
            EXPECT_EQ(run.log.find(c.neverSaid), std::string::npos) << told;
        }
        EXPECT_TRUE(ProcessesRunning(m_Player).empty()) << told;
        if (c.functions.empty())
            continue;
        size_t named = std::string::npos;
        for (const char* function : c.functions)
            named = std::min(named, lines.find(std::string("::") + function + "("));
        ASSERT_NE(named, std::string::npos) << told;
        const size_t lineStart = lines.rfind('\n', named) + 1;
        const std::string frame = lines.substr(lineStart, lines.find('\n', named) - lineStart);
        EXPECT_EQ(frame.rfind("#", 0), 0u) << frame << "\n" << told;
        EXPECT_NE(frame.find("Tools/OrlimTestPlayer/main.cpp:"), std::string::npos) << frame << "\n" << told;
    }
}

// A crashed player killed while its report is under way (a supervisor's kill, the memory
// killer's) leaves no process of it behind, nor the game's listening port held: a player
// started again can listen there.
TEST_F(PlayerEnding, APlayerKilledDuringItsCrashReportLeavesNoProcessNorItsPortBehind)
{
    // The crash this test makes; any other failure line of the player fails it.
    const ExpectLoggedMatching crashReport(LogType_Error, kCrashReportStart, 1);
    fs::remove(m_Player);
    fs::create_hard_link(PlayerBinary("OrlimTestPlayer"), m_Player);
    std::vector<std::pair<std::string, std::string>> environment = Environment("");
    environment.push_back({ "ORLIM_TEST_QUIT_AFTER_FRAMES", "100000" });
    environment.push_back({ "ORLIM_TEST_CRASH_AT_FRAME", "5" });
    environment.push_back({ "ORLIM_TEST_CRASH_HOLDING", "listening" });
    bool killed = false;
    const PlayerRun run = RunPlayerToItsEnd(m_Root, m_Player, { "-batchmode" }, environment, [&](const std::string& console, pid_t pid) {
        // The frames' names are being read once their count is out.
        if (!killed && console.find("Obtained ") != std::string::npos)
        {
            kill(pid, SIGKILL);
            killed = true;
        }
    });
    const std::string told = CrashedCase("killed during its report", run.console, run.log);
    ASSERT_TRUE(killed) << told;
    EXPECT_EQ(run.signal, SIGKILL) << told;
    const size_t said = run.log.find("listening on port ");
    ASSERT_NE(said, std::string::npos) << told;
    const int port = std::atoi(run.log.c_str() + said + 18);
    // Ended processes are reaped by whoever takes them on; a little time for that.
    std::vector<pid_t> left = ProcessesRunning(m_Player);
    for (int tries = 0; tries < 100 && !left.empty(); ++tries)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        left = ProcessesRunning(m_Player);
    }
    EXPECT_TRUE(left.empty()) << left.size() << " left\n" << told;
    const int again = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(again, 0);
    const int yes = 1;
    setsockopt(again, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(port));
    EXPECT_EQ(bind(again, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0) << "port " << port << ": " << strerror(errno) << "\n" << told;
    close(again);
    for (pid_t process : left)
        kill(process, SIGKILL);
}

// A fault on a thread other than the main one ends the game there: the main thread, three
// frames from its quit when the fault is sent, plays no frame after the report's first line,
// runs no quit, and leaves its preferences unwritten.
TEST_F(PlayerEnding, AFaultOnAnotherThreadEndsTheGameThereItsQuitAndPreferencesUndone)
{
    fs::remove(m_Player);
    fs::create_hard_link(PlayerBinary("OrlimTestPlayer"), m_Player);
    const char* const kThreads[] = { "OrlimWorker", "AudioKitMixer", "OrlimGfxDeviceW" };
    for (const char* thread : kThreads)
    {
        // This run's crash, one report; any other failure line of the player fails it.
        const ExpectLoggedMatching crashReport(LogType_Error, kCrashReportStart, 1);
        fs::remove_all(m_Root / "home");
        fs::create_directories(m_Root / "home");
        std::vector<std::pair<std::string, std::string>> environment = Environment("");
        environment.push_back({ "ORLIM_TEST_QUIT_AFTER_FRAMES", "23" });
        environment.push_back({ "ORLIM_TEST_CRASH_AT_FRAME", "20" });
        environment.push_back({ "ORLIM_TEST_CRASH_HOLDING", thread });
        environment.push_back({ "ORLIM_TEST_SAY_FRAMES", "1" });
        const PlayerRun run = RunPlayerToItsEnd(m_Root, m_Player,
                                                { "-force-gfx-mt", "-screen-fullscreen", "0", "-screen-width", "320", "-screen-height", "240" },
                                                environment, [](const std::string&, pid_t) {});
        const std::string told = CrashedCase(thread, run.console, run.log);
        const std::string all = run.console + run.log;
        ASSERT_NE(all.find(std::string("Test player: faulting the thread ") + thread + " ("), std::string::npos) << told;
        ASSERT_EQ(all.find(std::string("Test player: faulting the thread ") + thread + " (0)"), std::string::npos) << told;
        EXPECT_EQ(run.signal, SIGABRT) << told;
        const size_t report = run.log.find("Receiving unhandled NULL exception\n");
        ASSERT_NE(report, std::string::npos) << told;
        const std::string after = run.log.substr(report);
        EXPECT_EQ(after.find("Test player: frame"), std::string::npos) << told;
        EXPECT_EQ(CountOccurrences(all, "QuitOnSignal: OnApplicationQuit"), 0u) << told;
        EXPECT_EQ(AllStoredPreferences(m_Root / "home").find("saved at quit"), std::string::npos) << told;
        EXPECT_NE(after.find("\n#0  "), std::string::npos) << told;
    }
}

namespace
{
    // The files a crash left in a folder: the runtime names its dump files "…crash…".
    std::string CrashFilesIn(const fs::path& folder)
    {
        std::string found;
        std::error_code error;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder, error))
            if (entry.path().filename().string().find("crash") != std::string::npos)
                found += entry.path().filename().string() + " ";
        return found;
    }

    std::vector<std::string> Words(const std::string& text)
    {
        std::vector<std::string> words;
        std::istringstream in(text);
        for (std::string word; in >> word;)
            words.push_back(word);
        return words;
    }
}

// A script's fault that lands in its own compiled code, from Update or on a thread the
// script started while the game plays on, ends the player as any other fault does: by abort
// with the whole report, no other thread of the game going on once it is caught (no frame
// after the report, no quit, no preference written), and no file left in the game's folder,
// the folder it was started from.
TEST_F(PlayerEnding, AFaultInAScriptsCompiledCodeEndsThePlayerByAbortWithItsReportAndNothingRunsOn)
{
    GeneratedMainData content;
    content.assemblyNames = { "OrlimEngine.dll", "", "Assembly-CSharp.dll" };
    content.scripts = { "FaultsInManagedCode" };
    content.contentsFolder = m_Root.string();
    m_Player = InstallScriptedPlayer(m_Root, content);
    XvfbServer server;
    ASSERT_EQ(server.Start(640, 480), "");
    struct Case
    {
        const char* name;
        const char* mode;
        bool windowed;
        // The frames the report names, in this order: the script's, then a caller's, then,
        // where the fault is in native code the script called, the script's method.
        const char* named;
        const char* caller;
        const char* script;
    };
    const char* const kFaulting = "FaultsInManagedCode:WriteWhereNothingIsMapped ()";
    const Case kCases[] = {
        { "batch, from Update", "update", false, kFaulting, "FaultsInManagedCode:Update ()", nullptr },
        { "batch, on the script's own thread", "thread", false, kFaulting, "System.Threading.ThreadHelper:ThreadStart ()", nullptr },
        { "window, from Update", "update", true, kFaulting, "FaultsInManagedCode:Update ()", nullptr },
        { "window, on the script's own thread", "thread", true, kFaulting, "System.Threading.ThreadHelper:ThreadStart ()", nullptr },
        { "batch, a native abort called from Update", "abort", false, " abort at ", "FaultsInManagedCode:abort ()", "FaultsInManagedCode:Update ()" },
    };
    for (const Case& c : kCases)
    {
        // This run's crash, one report; any other failure line of the player fails it.
        const ExpectLoggedMatching crashReport(LogType_Error, kCrashReportStart, 1);
        SCOPED_TRACE(c.name);
        fs::remove_all(m_Root / "home");
        fs::create_directories(m_Root / "home");
        std::vector<std::string> args = { "-screen-fullscreen", "0", "-screen-width", "320", "-screen-height", "240" };
        if (!c.windowed)
            args.push_back("-batchmode");
        std::vector<std::pair<std::string, std::string>> environment = Environment(c.windowed ? server.Display() : "");
        environment.push_back({ "FAULTS_IN_MANAGED_CODE", c.mode });
        for (const fs::path& folder : { m_Root, m_Root / "Data" })
            for (const std::string& file : Words(CrashFilesIn(folder)))
                fs::remove(folder / file);
        Launch launch;
        launch.workingFolder = m_Root;
        const PlayerRun run = RunPlayerToItsEnd(m_Root, m_Player, args, environment, [](const std::string&, pid_t) {}, launch);
        const size_t report = run.log.find("Receiving unhandled NULL exception\n");
        const std::string after = report != std::string::npos ? run.log.substr(report) : std::string();
        const std::string left = CrashFilesIn(m_Root) + CrashFilesIn(m_Root / "Data");
        // The key facts first: a long output is cut in its middle.
        const std::string facts = std::string(c.name) + ": exit status " + std::to_string(run.status) + ", signal " + std::to_string(run.signal) +
            ", our report " + (report != std::string::npos ? "there" : "missing") + ", the runtime's own report " +
            ((run.console + run.log).find("Native Crash Reporting") != std::string::npos ? "there" : "absent") + ", files left: [" + left + "]";
        const std::string told = facts + "\n" + CrashedCase(c.name, run.console, run.log);
        ASSERT_NE(run.log.find("FaultsInManagedCode: frame 10\n"), std::string::npos) << told;
        EXPECT_EQ(run.signal, SIGABRT) << told;
        EXPECT_NE(report, std::string::npos) << told;
        EXPECT_NE(after.find("Obtained "), std::string::npos) << told;
        EXPECT_NE(after.find("\n#0  "), std::string::npos) << told;
        const size_t named = after.find(c.named);
        EXPECT_NE(named, std::string::npos) << told;
        const size_t caller = after.find(c.caller, named);
        EXPECT_NE(caller, std::string::npos) << told;
        if (c.script != nullptr)
        {
            EXPECT_NE(after.find(c.script, caller), std::string::npos) << told;
        }
        EXPECT_EQ(after.find("FaultsInManagedCode: frame"), std::string::npos) << told;
        EXPECT_EQ((run.console + run.log).find("FaultsInManagedCode: OnApplicationQuit"), std::string::npos) << told;
        EXPECT_EQ(AllStoredPreferences(m_Root / "home"), "") << told;
        EXPECT_EQ(left, "") << told;
        EXPECT_TRUE(ProcessesRunning(m_Player).empty()) << told;
    }
}

// An engine thread's own native code overflows its stack: the render thread of a threaded
// device, a job worker, the loading thread, the sound mixer. The player reports the fault with the frames it
// ran and ends by abort, as for a fault on the main thread; nothing plays on, nothing is saved.
TEST_F(PlayerEnding, ANativeStackOverflowOnAnEngineThreadEndsThePlayerByAbortWithItsReport)
{
    XvfbServer server;
    ASSERT_EQ(server.Start(640, 480), "");
    struct Case
    {
        const char* name;
        // The start of its system name.
        const char* thread;
        bool windowed;
    };
    const Case kCases[] = {
        { "render thread", "OrlimGfxDevice", true },
        { "job worker", "OrlimWorker", false },
        { "loading thread", "OrlimPreload", false },
        { "sound mixer", "AudioKitMixer", true },
    };
    for (const Case& c : kCases)
    {
        // This run's crash, one report; any other failure line of the player fails it.
        const ExpectLoggedMatching crashReport(LogType_Error, kCrashReportStart, 1);
        SCOPED_TRACE(c.name);
        fs::remove_all(m_Root / "home");
        fs::create_directories(m_Root / "home");
        std::vector<std::string> args = { "-screen-fullscreen", "0", "-screen-width", "320", "-screen-height", "240" };
        if (c.windowed)
            args.push_back("-force-gfx-mt");
        else
            args.push_back("-batchmode");
        std::vector<std::pair<std::string, std::string>> environment = Environment(c.windowed ? server.Display() : "");
        environment.push_back({ "LD_PRELOAD", ORLIM_OVERFLOW_ON_NAMED_THREAD_LIBRARY });
        environment.push_back({ "OVERFLOW_ON_THREAD", c.thread });
        // The address checker would refuse a library loaded ahead of its own.
        const char* checker = getenv("ASAN_OPTIONS");
        environment.push_back({ "ASAN_OPTIONS", std::string(checker != nullptr ? checker : "") + ":verify_asan_link_order=0" });
        const PlayerRun run = RunPlayerToItsEnd(m_Root, m_Player, args, environment, [](const std::string&, pid_t) {});
        const size_t report = run.log.find("Receiving unhandled NULL exception\n");
        const std::string after = report != std::string::npos ? run.log.substr(report) : std::string();
        const std::string facts = std::string(c.name) + ": exit status " + std::to_string(run.status) + ", signal " + std::to_string(run.signal) +
            ", our report " + (report != std::string::npos ? "there" : "missing");
        const std::string told = facts + "\n" + CrashedCase(c.name, run.console, run.log);
        EXPECT_EQ(run.signal, SIGABRT) << told;
        EXPECT_NE(report, std::string::npos) << told;
        EXPECT_NE(after.find("\n#0  "), std::string::npos) << told;
        EXPECT_NE(after.find("RecurseWithoutEnd"), std::string::npos) << told;
        EXPECT_EQ((run.console + run.log).find("QuitOnSignal: OnApplicationQuit"), std::string::npos) << told;
        EXPECT_EQ(AllStoredPreferences(m_Root / "home"), "") << told;
        EXPECT_TRUE(ProcessesRunning(m_Player).empty()) << told;
    }
}

// A script reading through a null reference, or through a pointer into the first page, gets
// the null-reference exception it can catch, one dividing by zero the division's, one
// recursing without end the stack overflow's, and the game plays on to its own quit.
TEST_F(PlayerEnding, AScriptsNullReferenceIsAnExceptionItCatchesAndTheGamePlaysOn)
{
    GeneratedMainData content;
    content.assemblyNames = { "OrlimEngine.dll", "", "Assembly-CSharp.dll" };
    content.scripts = { "FaultsInManagedCode" };
    content.contentsFolder = m_Root.string();
    m_Player = InstallScriptedPlayer(m_Root, content);
    fs::create_directories(m_Root / "home");
    std::vector<std::pair<std::string, std::string>> environment = Environment("");
    environment.push_back({ "FAULTS_IN_MANAGED_CODE", "caught" });
    const PlayerRun run = RunPlayerToItsEnd(m_Root, m_Player, { "-batchmode" }, environment, [](const std::string&, pid_t) {});
    const std::string told = "exit status " + std::to_string(run.status) + ", signal " + std::to_string(run.signal) + "\n" +
        CrashedCase("caught", run.console, run.log);
    EXPECT_TRUE(run.exited) << told;
    EXPECT_EQ(run.status, 0) << told;
    EXPECT_NE(run.log.find("FaultsInManagedCode: caught a null reference\n"), std::string::npos) << told;
    EXPECT_NE(run.log.find("FaultsInManagedCode: caught a read of the first page\n"), std::string::npos) << told;
    EXPECT_NE(run.log.find("FaultsInManagedCode: caught a division by zero\n"), std::string::npos) << told;
    EXPECT_NE(run.log.find("FaultsInManagedCode: caught a stack overflow\n"), std::string::npos) << told;
    EXPECT_EQ(run.log.find("FaultsInManagedCode: read "), std::string::npos) << told;
    EXPECT_NE(run.log.find("FaultsInManagedCode: frame 310\n"), std::string::npos) << told;
    EXPECT_NE(run.log.find("FaultsInManagedCode: OnApplicationQuit"), std::string::npos) << told;
    EXPECT_EQ(run.log.find("Receiving unhandled NULL exception"), std::string::npos) << told;
    EXPECT_NE(AllStoredPreferences(m_Root / "home").find("saved at quit"), std::string::npos) << told;
}

// A player in full screen that the window manager takes out of it (its key or menu): the
// window that comes back lies whole on the screen, its frame (title bar and borders) included.
TEST_F(PlayerEnding, LeavingFullScreenThroughTheWindowManagerLeavesTheWholeWindowOnTheScreen)
{
    XvfbServer server;
    ASSERT_EQ(server.Start(640, 480), "");
    WindowManager manager;
    ASSERT_EQ(manager.Start(server.Display(), m_Root / "home"), "");
    auto number = [](const std::string& text, const std::string& label) {
        const size_t at = text.find(label);
        return at == std::string::npos ? -100000 : std::atoi(text.c_str() + at + label.size());
    };
    enum Step { kWaitForWindow, kWaitForWindowed, kDone };
    Step step = kWaitForWindow;
    std::string id, geometry, extents;
    auto since = std::chrono::steady_clock::now();
    const PlayerRun run = RunPlayerToItsEnd(
        m_Root, m_Player, { "-screen-fullscreen", "1", "-screen-width", "640", "-screen-height", "480" }, Environment(server.Display()),
        [&](const std::string& console, pid_t pid) {
            const std::vector<WindowManager::Window> windows = manager.Windows();
            if (step == kWaitForWindow && console.find("QuitOnSignal: playing") != std::string::npos && windows.size() == 1)
            {
                id = windows[0].id;
                manager.Run("wmctrl -i -r " + id + " -b remove,fullscreen");
                since = std::chrono::steady_clock::now();
                step = kWaitForWindowed;
            }
            else if (step == kWaitForWindowed && std::chrono::steady_clock::now() - since > std::chrono::seconds(3))
            {
                geometry = manager.Run("xwininfo -id " + id);
                extents = manager.Run("xprop -id " + id + " _NET_FRAME_EXTENTS _NET_WM_STATE");
                step = kDone;
                kill(pid, SIGTERM);
            }
        });
    ASSERT_EQ(step, kDone) << run.console << run.log;
    // "_NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom"
    int left = 0, right = 0, top = 0, bottom = 0;
    const size_t equals = extents.find('=');
    ASSERT_NE(equals, std::string::npos) << extents;
    ASSERT_EQ(std::sscanf(extents.c_str() + equals + 1, " %d, %d, %d, %d", &left, &right, &top, &bottom), 4) << extents;
    const int x = number(geometry, "Absolute upper-left X:"), y = number(geometry, "Absolute upper-left Y:");
    const int width = number(geometry, "Width:"), height = number(geometry, "Height:");
    EXPECT_GE(x - left, 0) << geometry << extents;
    EXPECT_GE(y - top, 0) << geometry << extents;
    EXPECT_LE(x + width + right, 640) << geometry << extents;
    EXPECT_LE(y + height + bottom, 480) << geometry << extents;
    EXPECT_TRUE(run.exited) << run.console << run.log;
}

// A game that turns background running on as the player pauses for losing its focus to
// another window plays on in the background until it quits by itself.
TEST_F(PlayerEnding, BackgroundRunningTurnedOnWhilePausedResumesThePlayerWithoutItsFocus)
{
    GeneratedMainData content;
    content.assemblyNames = { "OrlimEngine.dll", "", "Assembly-CSharp.dll" };
    content.scripts = { "BackgroundOnPause" };
    const fs::path root = m_Root / "background";
    // The engine's built-in resources beside the player, as a shipped game has them.
    content.contentsFolder = root.string();
    const fs::path player = InstallScriptedPlayer(root, content);
    XvfbServer server;
    ASSERT_EQ(server.Start(640, 480), "");
    WindowManager manager;
    ASSERT_EQ(manager.Start(server.Display(), m_Root / "home"), "");
    // The window that takes the focus away.
    const pid_t other = fork();
    if (other == 0)
    {
        const int devNull = open("/dev/null", O_WRONLY);
        dup2(devNull, 1);
        dup2(devNull, 2);
        setenv("DISPLAY", server.Display().c_str(), 1);
        execlp("xmessage", "xmessage", "-name", "other", "another window", static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string otherID;
    bool focusTaken = false;
    const PlayerRun run = RunPlayerToItsEnd(
        root, player, { "-screen-fullscreen", "0", "-screen-width", "320", "-screen-height", "240" }, Environment(server.Display()),
        [&](const std::string& console, pid_t) {
            const std::vector<WindowManager::Window> windows = manager.Windows();
            if (otherID.empty())
                for (const WindowManager::Window& window : windows)
                    if (window.title == "xmessage" || window.title == "other")
                        otherID = window.id;
            if (!focusTaken && !otherID.empty() && windows.size() == 2 && console.find("BackgroundOnPause: playing") != std::string::npos &&
                console.find("BackgroundOnPause: focus True") != std::string::npos)
            {
                manager.Run("wmctrl -i -a " + otherID);
                focusTaken = true;
            }
        });
    kill(other, SIGTERM);
    waitpid(other, nullptr, 0);
    ASSERT_TRUE(focusTaken) << manager.Run("wmctrl -l") << run.console << run.log;
    const std::string said = run.console + run.log;
    EXPECT_NE(said.find("BackgroundOnPause: focus False"), std::string::npos) << said;
    EXPECT_NE(said.find("BackgroundOnPause: pause True"), std::string::npos) << said;
    EXPECT_NE(said.find("BackgroundOnPause: 30 frames in the background"), std::string::npos) << said;
    EXPECT_EQ(said.find("BackgroundOnPause: focus True", said.find("BackgroundOnPause: focus False")), std::string::npos) << "the focus came back\n" << said;
    EXPECT_TRUE(run.exited) << run.signal << "\n" << said;
    EXPECT_EQ(run.status, 0) << said;
}

namespace
{
    // The three ways the player plays: headless, rendering off screen without a display, in a window.
    struct Mode { const char* name; bool batch; bool windowed; };
    const Mode kModes[] = { { "batch", true, false }, { "off screen", false, false }, { "window", false, true } };

    std::vector<std::string> ModeArguments(const Mode& mode)
    {
        std::vector<std::string> args = { "-screen-fullscreen", "0", "-screen-width", "320", "-screen-height", "240" };
        if (mode.batch)
            args.push_back("-batchmode");
        return args;
    }

    // Starts the player in the mode as the launch says and sends it the signal once the game
    // plays; "sent" tells whether it came that far.
    PlayerRun RunAndSignalOncePlaying(const fs::path& root, const fs::path& player, const Mode& mode,
                                      const std::vector<std::pair<std::string, std::string>>& environment, int signal, const Launch& launch, bool& sent)
    {
        sent = false;
        return RunPlayerToItsEnd(root, player, ModeArguments(mode), environment,
                                 [&](const std::string& console, pid_t pid) {
                                     if (!sent && console.find("QuitOnSignal: playing") != std::string::npos)
                                     {
                                         kill(pid, signal);
                                         sent = true;
                                     }
                                 },
                                 launch);
    }

    // Whether the process ignores the signal, as the system lists it ("SigIgn:" in its status).
    bool ProcessIgnores(pid_t pid, int signal)
    {
        const std::string status = ReadEndingFile("/proc/" + std::to_string(pid) + "/status");
        const size_t at = status.find("SigIgn:\t");
        return at != std::string::npos && ((std::strtoull(status.c_str() + at + 8, nullptr, 16) >> (signal - 1)) & 1) != 0;
    }
}

// A player started under nohup (SIGHUP ignored) or as a script's background job (SIGINT
// ignored) keeps that signal ignored and plays on through it, in every mode; SIGTERM still
// quits it in order.
TEST_F(PlayerEnding, ASignalIgnoredAtStartStaysIgnoredInEveryMode)
{
    struct Case { Launch::Wrapper wrapper; const char* name; int ignored; };
    const Case kCases[] = { { Launch::kNohup, "nohup", SIGHUP }, { Launch::kScriptBackgroundJob, "a script's background job", SIGINT } };
    XvfbServer server;
    ASSERT_EQ(server.Start(640, 480), "");
    WindowManager manager;
    ASSERT_EQ(manager.Start(server.Display(), m_Root / "home"), "");
    for (const Mode& mode : kModes)
        for (const Case& c : kCases)
        {
            SCOPED_TRACE(std::string(mode.name) + ", " + c.name);
            fs::remove_all(m_Root / "home/Library");
            fs::remove(m_Root / "mark");
            Launch launch;
            launch.wrapper = c.wrapper;
            bool sent = false, stopped = false, ignoredWhilePlaying = false;
            const PlayerRun run = RunPlayerToItsEnd(m_Root, m_Player, ModeArguments(mode), Environment(mode.windowed ? server.Display() : ""),
                                                    [&](const std::string& console, pid_t pid) {
                                                        if (!sent && console.find("QuitOnSignal: playing") != std::string::npos)
                                                        {
                                                            ignoredWhilePlaying = ProcessIgnores(pid, c.ignored);
                                                            kill(pid, c.ignored);
                                                            std::ofstream(m_Root / "mark") << "sent";
                                                            sent = true;
                                                        }
                                                        else if (sent && !stopped && console.find("QuitOnSignal: still playing") != std::string::npos)
                                                        {
                                                            kill(pid, SIGTERM);
                                                            stopped = true;
                                                        }
                                                    },
                                                    launch);
            EXPECT_TRUE(ignoredWhilePlaying) << "signal " << c.ignored << " is not ignored";
            EXPECT_TRUE(stopped) << "the ignored signal ended the game\n" << run.console << run.log;
            ExpectAnOrderlyQuit(run);
        }
}

// A player started with a stop signal blocked (a launcher's own mask, handed on) still takes
// it: each of SIGINT, SIGTERM and SIGHUP, sent once the game plays, runs the orderly quit in
// every mode.
TEST_F(PlayerEnding, AStopSignalBlockedAtStartIsStillTakenInEveryMode)
{
    struct Case { const char* name; std::vector<int> blocked; int sent; };
    const Case kCases[] = {
        { "SIGTERM blocked, SIGTERM", { SIGTERM }, SIGTERM },
        { "all three blocked, SIGINT", { SIGINT, SIGTERM, SIGHUP }, SIGINT },
        { "all three blocked, SIGHUP", { SIGINT, SIGTERM, SIGHUP }, SIGHUP },
    };
    XvfbServer server;
    ASSERT_EQ(server.Start(640, 480), "");
    WindowManager manager;
    ASSERT_EQ(manager.Start(server.Display(), m_Root / "home"), "");
    for (const Mode& mode : kModes)
        for (const Case& c : kCases)
        {
            SCOPED_TRACE(std::string(mode.name) + ", " + c.name);
            fs::remove_all(m_Root / "home/Library");
            Launch launch;
            launch.blocked = c.blocked;
            bool sent = false;
            const PlayerRun run = RunAndSignalOncePlaying(m_Root, m_Player, mode, Environment(mode.windowed ? server.Display() : ""), c.sent, launch, sent);
            EXPECT_TRUE(sent) << run.console << run.log;
            ExpectAnOrderlyQuit(run);
        }
}

// A player started with standard output and error closed, or standard input, plays and quits
// in order in every mode, logging to the player log or to the file it is given.
TEST_F(PlayerEnding, ClosedStandardDescriptorsAtStartNeverHangThePlayer)
{
    struct Case { const char* name; std::vector<int> closed; bool playerLog; bool windowOnly; };
    const Case kCases[] = {
        { "1 and 2 closed, the player log", { 1, 2 }, true, false },
        { "0 closed, the player log", { 0 }, true, false },
        { "1 and 2 closed, -logfile", { 1, 2 }, false, true },
    };
    XvfbServer server;
    ASSERT_EQ(server.Start(640, 480), "");
    WindowManager manager;
    ASSERT_EQ(manager.Start(server.Display(), m_Root / "home"), "");
    for (const Mode& mode : kModes)
        for (const Case& c : kCases)
        {
            if (c.windowOnly && !mode.windowed)
                continue;
            SCOPED_TRACE(std::string(mode.name) + ", " + c.name);
            fs::remove_all(m_Root / "home/Library");
            Launch launch;
            launch.closed = c.closed;
            launch.playerLog = c.playerLog;
            bool sent = false;
            const PlayerRun run = RunAndSignalOncePlaying(m_Root, m_Player, mode, Environment(mode.windowed ? server.Display() : ""), SIGTERM, launch, sent);
            EXPECT_TRUE(sent) << run.console << run.log;
            ExpectAnOrderlyQuit(run);
        }
}
