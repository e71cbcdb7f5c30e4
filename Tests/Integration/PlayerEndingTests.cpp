// How a player ends when it is stopped from outside, as a user or a service manager stops
// it: SIGINT, SIGTERM and SIGHUP run the game's quit in every mode, and the quit box a
// window manager's close opens goes with the player however the player ends.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Runtime/Testing/XvfbServer.h"
#include "Tests/Integration/PlayerProcess.h"
#include "Tests/Integration/ScriptedPlayer.h"

namespace fs = std::filesystem;

namespace
{
    std::string ReadEndingFile(const fs::path& path)
    {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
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

    // Starts the player and tells "watch" its console and log so far every twentieth of a second until
    // it ends (or half a minute has passed, when it is killed: a stopped player takes seconds).
    PlayerRun RunPlayerToItsEnd(const fs::path& root, const fs::path& player, const std::vector<std::string>& args,
                          const std::vector<std::pair<std::string, std::string>>& environment,
                          const std::function<void(const std::string& console, pid_t pid)>& watch)
    {
        const fs::path consoleFile = root / "console.txt";
        const fs::path logFile = root / "player.log";
        // Nothing a former run left may be read as this one's.
        fs::remove(consoleFile);
        fs::remove(logFile);
        const pid_t pid = fork();
        if (pid == 0)
        {
            const int console = open(consoleFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(console, 1);
            dup2(console, 2);
            close(console);
            for (const auto& variable : environment)
                setenv(variable.first.c_str(), variable.second.c_str(), 1);
            std::vector<std::string> all = { player.string(), "-logfile", logFile.string() };
            all.insert(all.end(), args.begin(), args.end());
            std::vector<char*> argv;
            for (std::string& arg : all)
                argv.push_back(arg.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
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
                watch(ReadEndingFile(consoleFile) + ReadEndingFile(logFile), pid);
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
        if (!ended)
        {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        run.exited = WIFEXITED(status);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        run.console = ReadEndingFile(consoleFile) + (ended ? "" : "\n[killed: the player did not end within half a minute]\n");
        run.log = ReadEndingFile(logFile);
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
                     { "QUIT_ON_SIGNAL_FILE", (m_Root / "quit-now").string() } };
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

namespace
{
    // A window manager of the test's own on its X server, as a user's desktop has one.
    class WindowManager
    {
    public:
        ~WindowManager()
        {
            if (m_Pid > 0)
            {
                kill(m_Pid, SIGTERM);
                waitpid(m_Pid, nullptr, 0);
            }
        }
        // "" once it manages the display, else why not.
        std::string Start(const std::string& display, const fs::path& home)
        {
            m_Display = display;
            m_Pid = fork();
            if (m_Pid == 0)
            {
                const int devNull = open("/dev/null", O_WRONLY);
                dup2(devNull, 1);
                dup2(devNull, 2);
                setenv("DISPLAY", display.c_str(), 1);
                setenv("HOME", home.c_str(), 1);
                execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
                _exit(127);
            }
            for (int i = 0; i < 100; ++i)
            {
                if (Run("wmctrl -m").find("Name:") != std::string::npos)
                    return std::string();
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            return "openbox did not start (are the openbox and wmctrl packages installed?)";
        }
        std::string Run(const std::string& command) const { return RunCommand("DISPLAY=" + m_Display + " " + command + " 2>/dev/null"); }

        struct Window { std::string id, title; };
        // The windows the manager manages, as "wmctrl -l" lists them.
        std::vector<Window> Windows() const
        {
            std::vector<Window> windows;
            std::istringstream lines(Run("wmctrl -l"));
            std::string line;
            while (std::getline(lines, line))
            {
                std::istringstream fields(line);
                Window window;
                std::string desktop, host;
                fields >> window.id >> desktop >> host;
                std::getline(fields >> std::ws, window.title);
                if (!window.id.empty())
                    windows.push_back(window);
            }
            return windows;
        }

    private:
        pid_t m_Pid = -1;
        std::string m_Display;
    };
}

// The window manager's close opens the quit box; then the game quits by itself, crashes, is
// sent SIGINT or SIGTERM, or the user presses Escape (Cancel) and stops it with SIGTERM. After
// each no process of the player's is left and the window manager lists no window; the box's
// title bar shows the game's window title, its question being the box's text.
TEST_F(PlayerEnding, TheQuitBoxGoesWithThePlayerHoweverThePlayerEnds)
{
    enum Ending { kGameQuits, kCrash, kSIGINT, kSIGTERM, kEscapeThenSIGTERM };
    struct Case { const char* name; Ending ending; };
    const Case kCases[] = {
        { "the game quits by itself", kGameQuits }, { "the game crashes", kCrash }, { "SIGINT", kSIGINT },
        { "SIGTERM", kSIGTERM }, { "Escape, then SIGTERM", kEscapeThenSIGTERM },
    };
    XvfbServer server;
    ASSERT_EQ(server.Start(640, 480), "");
    WindowManager manager;
    ASSERT_EQ(manager.Start(server.Display(), m_Root / "home"), "");
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        fs::remove(m_Root / "quit-now");
        enum Step { kWaitForWindow, kWaitForBox, kWaitForCancel, kEnding };
        Step step = kWaitForWindow;
        WindowManager::Window player, box;
        bool cancelled = false;
        int escapes = 0;
        auto lastEscape = std::chrono::steady_clock::now();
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
                        kill(pid, SIGSEGV);
                    else if (c.ending == kSIGINT)
                        kill(pid, SIGINT);
                    else if (c.ending == kSIGTERM)
                        kill(pid, SIGTERM);
                    else
                        step = kWaitForCancel;
                }
                else if (step == kWaitForCancel)
                {
                    if (windows.size() == 1 && windows[0].id == player.id)
                    {
                        cancelled = true;
                        step = kEnding;
                        kill(pid, SIGTERM);
                    }
                    else if (escapes < 5 && std::chrono::steady_clock::now() - lastEscape > std::chrono::seconds(1))
                    {
                        // Pressed on the box the manager has activated, as the user does.
                        manager.Run("wmctrl -i -a " + box.id);
                        std::this_thread::sleep_for(std::chrono::milliseconds(200));
                        manager.Run("xdotool key Escape");
                        lastEscape = std::chrono::steady_clock::now();
                        ++escapes;
                    }
                }
            });
        ASSERT_EQ(step, kEnding) << run.console << run.log;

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

        EXPECT_EQ(box.title, player.title) << "the box's title bar";
        if (c.ending == kCrash)
        {
            EXPECT_EQ(run.signal, SIGABRT) << run.console << run.log;
        }
        else
        {
            EXPECT_TRUE(run.exited) << run.signal << "\n" << run.console << run.log;
            EXPECT_EQ(CountOccurrences(run.console + run.log, "QuitOnSignal: OnApplicationQuit"), 1u) << run.console << run.log;
        }
        if (c.ending == kEscapeThenSIGTERM)
        {
            EXPECT_TRUE(cancelled) << "Escape did not cancel the box";
        }
    }
}

// A crash in a function of the player's own: its report names that function with its file and
// line, and the build it happened in by the program's build ID, which the report can be read
// against.
TEST_F(PlayerEnding, ACrashReportNamesTheFunctionFileAndLineWhereItCrashedAndTheBuild)
{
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
