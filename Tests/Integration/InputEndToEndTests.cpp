// The windowed player under a virtual X server, driven by synthetic key presses and
// a close request: a script reports the "Horizontal" axis and the typed text each
// frame, and the quit box ends the player. The launch dialog, driven the same way,
// chooses the size of the window the player opens.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Runtime/Testing/XvfbServer.h"
#include "Tests/Integration/GeneratedDataFolder.h"
#include "Tests/Integration/PlayerProcess.h"
#include "Tests/Integration/PlayerScreenshot.h"
#include "Tests/Integration/ScriptedPlayer.h"
#include "PlatformLayer/Preferences/Preferences.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Tools/DataFolderWriter/DataFolderWriter.h"
#include "Tools/NScreenRemote/NScreenRemote.h"

namespace fs = std::filesystem;

namespace
{
    // The player as a running process whose console is read while it runs.
    class LivePlayer
    {
    public:
        bool Start(const fs::path& player, const std::vector<std::string>& args, const std::vector<std::pair<std::string, std::string>>& environment)
        {
            int fds[2];
            if (pipe(fds) != 0)
                return false;
            // Its failures are judged as the test's own once it has ended.
            m_Records = std::make_unique<PlayerLogRecords>(player);
            const std::string records = m_Records->Variable().substr(m_Records->Variable().find('=') + 1);
            m_Pid = fork();
            if (m_Pid == 0)
            {
                dup2(fds[1], 1);
                dup2(fds[1], 2);
                close(fds[0]);
                close(fds[1]);
                setenv("ORLIM_TEST_LOG_RECORDS", records.c_str(), 1);
                m_Records->HandDown();
                for (const auto& variable : environment)
                    setenv(variable.first.c_str(), variable.second.c_str(), 1);
                std::vector<std::string> copies = args;
                // The console this test reads is standard output.
                copies.push_back("-logfile");
                std::string program = player.string();
                std::vector<char*> argv = { program.data() };
                for (std::string& arg : copies)
                    argv.push_back(arg.data());
                argv.push_back(nullptr);
                execv(program.c_str(), argv.data());
                _exit(127);
            }
            close(fds[1]);
            m_Output = fds[0];
            return m_Pid > 0;
        }

        ~LivePlayer()
        {
            if (m_Pid > 0)
            {
                kill(m_Pid, SIGKILL);
                waitpid(m_Pid, nullptr, 0);
            }
            if (m_Output >= 0)
            {
                // What it said before it ended is judged too; a process it started may hold the pipe.
                char buffer[8192];
                pollfd readable = { m_Output, POLLIN, 0 };
                for (ssize_t count; poll(&readable, 1, 1000) > 0 && (count = read(m_Output, buffer, sizeof(buffer))) > 0;)
                    m_Text.append(buffer, static_cast<size_t>(count));
                close(m_Output);
            }
            if (m_Records)
                m_Records->Judge({ { "the player's console", m_Text } });
        }

        // Reads until the console satisfies the test or the time is up.
        template<class Predicate>
        bool WaitFor(Predicate ready, int seconds = 30)
        {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
            while (!ready(m_Text))
            {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
                pollfd readable = { m_Output, POLLIN, 0 };
                if (left <= 0 || poll(&readable, 1, static_cast<int>(left)) <= 0)
                    return false;
                char buffer[8192];
                const ssize_t count = read(m_Output, buffer, sizeof(buffer));
                if (count <= 0)
                    return ready(m_Text);
                m_Text.append(buffer, static_cast<size_t>(count));
            }
            return true;
        }

        // The exit status once the player ends by itself, -1 when it does not.
        int WaitForExit(int seconds)
        {
            WaitFor([](const std::string&) { return false; }, seconds);
            int status = 0;
            for (int i = 0; i < seconds * 10; ++i)
            {
                if (waitpid(m_Pid, &status, WNOHANG) == m_Pid)
                {
                    m_Pid = -1;
                    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                }
                usleep(100000);
            }
            return -1;
        }

        pid_t Pid() const { return m_Pid; }
        const std::string& Text() const { return m_Text; }

    private:
        pid_t m_Pid = -1;
        int m_Output = -1;
        std::string m_Text;
        std::unique_ptr<PlayerLogRecords> m_Records;
    };

    struct FrameReport
    {
        int frame;
        float horizontal;
        std::string typed;
    };

    std::vector<FrameReport> Reports(const std::string& text)
    {
        std::vector<FrameReport> reports;
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line))
        {
            FrameReport report;
            char typed[256] = {};
            if (sscanf(line.c_str(), "InputReporter: frame %d horizontal %f typed '%255[^']'", &report.frame, &report.horizontal, typed) >= 2)
            {
                report.typed = typed;
                reports.push_back(report);
            }
        }
        return reports;
    }

    // The few Xlib calls the test makes itself, loaded at run time: the window
    // manager's close request, and the box the player opens over its window.
    class XConnection
    {
    public:
        explicit XConnection(const std::string& display)
        {
            m_Library = dlopen("libX11.so.6", RTLD_NOW);
            if (m_Library == nullptr)
                return;
            m_Display = Function<void* (*)(const char*)>("XOpenDisplay")(display.c_str());
        }
        ~XConnection()
        {
            if (m_Display != nullptr)
                Function<int (*)(void*)>("XCloseDisplay")(m_Display);
            if (m_Library != nullptr)
                dlclose(m_Library);
        }
        bool IsOpen() const { return m_Display != nullptr; }

        bool SendCloseRequest(unsigned long window)
        {
            auto internAtom = Function<unsigned long (*)(void*, const char*, int)>("XInternAtom");
            // The layout of an XClientMessageEvent on this machine.
            struct ClientMessage
            {
                int type;
                unsigned long serial;
                int sendEvent;
                void* display;
                unsigned long window;
                unsigned long messageType;
                int format;
                long data[5];
            } message = {};
            message.type = 33;
            message.display = m_Display;
            message.window = window;
            message.messageType = internAtom(m_Display, "WM_PROTOCOLS", 0);
            message.format = 32;
            message.data[0] = static_cast<long>(internAtom(m_Display, "WM_DELETE_WINDOW", 0));
            const bool sent = Function<int (*)(void*, unsigned long, int, long, void*)>("XSendEvent")(m_Display, window, 0, 0, &message) != 0;
            Function<int (*)(void*)>("XFlush")(m_Display);
            return sent;
        }

        // A top-level window that stands over the given one, 0 when there is none.
        unsigned long FindTransientFor(unsigned long owner)
        {
            auto defaultRoot = Function<unsigned long (*)(void*)>("XDefaultRootWindow");
            auto queryTree = Function<int (*)(void*, unsigned long, unsigned long*, unsigned long*, unsigned long**, unsigned*)>("XQueryTree");
            auto transientFor = Function<int (*)(void*, unsigned long, unsigned long*)>("XGetTransientForHint");
            auto release = Function<int (*)(void*)>("XFree");
            unsigned long root = 0, parent = 0, found = 0;
            unsigned long* children = nullptr;
            unsigned count = 0;
            if (queryTree(m_Display, defaultRoot(m_Display), &root, &parent, &children, &count) == 0)
                return 0;
            for (unsigned i = 0; i < count && found == 0; ++i)
            {
                unsigned long over = 0;
                if (transientFor(m_Display, children[i], &over) != 0 && over == owner)
                    found = children[i];
            }
            if (children != nullptr)
                release(children);
            return found;
        }

        // The pixel (0xRRGGBB) the server shows at that point of a window, -1 when it cannot be read.
        long PixelAt(unsigned long window, int x, int y)
        {
            auto getImage = Function<void* (*)(void*, unsigned long, int, int, unsigned, unsigned, unsigned long, int)>("XGetImage");
            auto getPixel = Function<unsigned long (*)(void*, int, int)>("XGetPixel");
            auto destroyImage = Function<int (*)(void*)>("XDestroyImage");
            // A 1 x 1 image of every plane, in the server's own pixel layout.
            void* image = getImage(m_Display, window, x, y, 1, 1, ~0ul, 2);
            if (image == nullptr)
                return -1;
            const long pixel = static_cast<long>(getPixel(image, 0, 0) & 0xFFFFFFul);
            destroyImage(image);
            return pixel;
        }

    private:
        template<class F> F Function(const char* name) { return reinterpret_cast<F>(dlsym(m_Library, name)); }

        void* m_Library = nullptr;
        void* m_Display = nullptr;
    };
}

TEST(InputEndToEnd, HeldKeysMoveTheAxisTypedTextArrivesAndTheQuitBoxEndsThePlayer)
{
    XvfbServer server;
    ASSERT_EQ(server.Start(800, 600), "");
    const fs::path root = fs::read_symlink("/proc/self/exe").parent_path() / "IntegrationScratch" / ("InputEndToEnd-" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "Data/Managed");
    GeneratedMainData content;
    content.assemblyNames = { "OrlimEngine.dll", "", "Assembly-CSharp.dll" };
    // The engine's built-in resources beside the player, as a shipped game has them.
    content.contentsFolder = root.string();
    content.scripts = { "InputReporter" };
    ASSERT_TRUE(WriteGeneratedDataFolder((root / "Data").string(), content));
    fs::copy_file(ORLIM_MANAGED_BUILD_DIR "/OrlimEngine.dll", root / "Data/Managed/OrlimEngine.dll");
    fs::copy_file(ORLIM_MANAGED_BUILD_DIR "/TestScripts/Assembly-CSharp.dll", root / "Data/Managed/Assembly-CSharp.dll");
    fs::create_hard_link(PlayerBinary("OrlimPlayer"), root / "OrlimPlayer");

    LivePlayer player;
    ASSERT_TRUE(player.Start(root / "OrlimPlayer", { "-screen-fullscreen", "0", "-screen-width", "320", "-screen-height", "240" },
                             { { "HOME", (root / "home").string() }, { "DISPLAY", server.Display() }, { "WAYLAND_DISPLAY", "" } }));
    ASSERT_TRUE(player.WaitFor([](const std::string& text) { return Reports(text).size() >= 5; })) << player.Text();

    const std::string xdotool = "DISPLAY=" + server.Display() + " xdotool ";
    const std::string window = RunCommand(xdotool + "search --sync --onlyvisible --pid " + std::to_string(player.Pid()) + " | head -n 1");
    ASSERT_FALSE(window.empty()) << player.Text();
    const std::string id = window.substr(0, window.find('\n'));
    RunCommand(xdotool + "windowfocus --sync " + id);

    // Held "right": up by 0.05 a frame to 1, then back down by 0.05 once released.
    RunCommand(xdotool + "keydown Right");
    ASSERT_TRUE(player.WaitFor([](const std::string& text) {
        const std::vector<FrameReport> reports = Reports(text);
        return !reports.empty() && reports.back().horizontal == 1.0f;
    })) << player.Text();
    RunCommand(xdotool + "keyup Right");
    ASSERT_TRUE(player.WaitFor([](const std::string& text) {
        const std::vector<FrameReport> reports = Reports(text);
        bool reachedOne = false;
        for (const FrameReport& report : reports)
        {
            reachedOne |= report.horizontal == 1.0f;
            if (reachedOne && report.horizontal == 0.0f)
                return true;
        }
        return false;
    })) << player.Text();
    const std::vector<FrameReport> reports = Reports(player.Text());
    size_t first = 0;
    while (first < reports.size() && reports[first].horizontal == 0.0f)
        ++first;
    // Both ramps whole; the wait above can end on the last frame of the fall.
    ASSERT_LE(first + 40, reports.size());
    for (int i = 0; i < 20; ++i)
        EXPECT_NEAR(reports[first + i].horizontal, 0.05f * (i + 1), 1e-3f) << "rising frame " << i;
    size_t fall = first + 20;
    while (fall < reports.size() && reports[fall].horizontal == 1.0f)
        ++fall;
    for (int i = 0; i < 20 && fall + i < reports.size(); ++i)
        EXPECT_NEAR(reports[fall + i].horizontal, 1.0f - 0.05f * (i + 1), 1e-3f) << "falling frame " << i;

    RunCommand(xdotool + "type --delay 30 ab");
    ASSERT_TRUE(player.WaitFor([](const std::string& text) {
        std::string typed;
        for (const FrameReport& report : Reports(text))
            typed += report.typed;
        return typed == "ab";
    })) << player.Text();

    // The close button asks first, and the frames go on while the box waits; "Quit" (the
    // box's return key) ends the player at the next tick.
    XConnection x(server.Display());
    ASSERT_TRUE(x.IsOpen());
    const unsigned long playerWindow = std::stoul(id);
    ASSERT_TRUE(x.SendCloseRequest(playerWindow));
    unsigned long box = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((box = x.FindTransientFor(playerWindow)) == 0 && std::chrono::steady_clock::now() < deadline)
        usleep(20000);
    ASSERT_NE(box, 0u) << player.Text();
    // The question is the box's text; its title bar is the game's, which a window manager
    // would cut the question short in.
    EXPECT_EQ(RunCommand(xdotool + "getwindowname " + std::to_string(box)), RunCommand(xdotool + "getwindowname " + id));
    const size_t framesWithTheBoxUp = Reports(player.Text()).size();
    EXPECT_TRUE(player.WaitFor([framesWithTheBoxUp](const std::string& text) { return Reports(text).size() >= framesWithTheBoxUp + 10; }, 10))
        << "no frame ran while the box was up";
    EXPECT_EQ(x.FindTransientFor(playerWindow), box) << "the box is still up";
    RunCommand(xdotool + "windowfocus --sync " + std::to_string(box));
    RunCommand(xdotool + "key Return");
    EXPECT_EQ(player.WaitForExit(30), 0) << player.Text();
    fs::remove_all(root);
}

namespace
{
    // "Geometry: 800x600" of xdotool's getwindowgeometry, as (width, height).
    std::pair<int, int> WindowSize(const std::string& xdotool, const std::string& window)
    {
        const std::string text = RunCommand(xdotool + "getwindowgeometry " + window);
        int width = 0, height = 0;
        const size_t at = text.find("Geometry: ");
        if (at != std::string::npos)
            sscanf(text.c_str() + at, "Geometry: %dx%d", &width, &height);
        return { width, height };
    }

    std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

    // Every file of a folder, by name with its bytes, in the order the folder lists them.
    std::string FolderText(const fs::path& folder)
    {
        std::string files;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        {
            std::ifstream in(entry.path(), std::ios::binary);
            files += entry.path().filename().string() + ": " + std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()) + "\n";
        }
        return files;
    }

    typedef void (*SceneAdditions)(DataFolderWriter& writer, const std::vector<Orlim::GameObject*>& scriptObjects);

    // A game of one test script beside a link to the player, in a scratch folder of its
    // own; empty when it could not be written.
    fs::path WriteScriptedGame(const std::string& name, const char* script, SceneAdditions addSceneObjects = nullptr)
    {
        const fs::path root = fs::read_symlink("/proc/self/exe").parent_path() / "IntegrationScratch" / (name + "-" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "Data/Managed");
        GeneratedMainData content;
        content.assemblyNames = { "OrlimEngine.dll", "", "Assembly-CSharp.dll" };
        // The engine's built-in resources beside the player, as a shipped game has them.
        content.contentsFolder = root.string();
        content.scripts = { script };
        content.addSceneObjects = addSceneObjects;
        if (!WriteGeneratedDataFolder((root / "Data").string(), content))
            return fs::path();
        fs::copy_file(ORLIM_MANAGED_BUILD_DIR "/OrlimEngine.dll", root / "Data/Managed/OrlimEngine.dll");
        fs::copy_file(ORLIM_MANAGED_BUILD_DIR "/TestScripts/Assembly-CSharp.dll", root / "Data/Managed/Assembly-CSharp.dll");
        fs::create_hard_link(PlayerBinary("OrlimPlayer"), root / "OrlimPlayer");
        return root;
    }
}

// An OnGUI script empties the event queue while it handles and uses a typed key: the
// player goes on, later keys still reach the GUI, and it ends cleanly.
TEST(InputEndToEnd, AScriptThatEmptiesTheEventQueueInOnGUILeavesThePlayerWhole)
{
    XvfbServer server;
    ASSERT_EQ(server.Start(800, 600), "");
    const fs::path root = fs::read_symlink("/proc/self/exe").parent_path() / "IntegrationScratch" / ("QueueEmptier-" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "Data/Managed");
    GeneratedMainData content;
    content.assemblyNames = { "OrlimEngine.dll", "", "Assembly-CSharp.dll" };
    // The engine's built-in resources beside the player, as a shipped game has them.
    content.contentsFolder = root.string();
    content.scripts = { "GUIQueueEmptier" };
    ASSERT_TRUE(WriteGeneratedDataFolder((root / "Data").string(), content));
    fs::copy_file(ORLIM_MANAGED_BUILD_DIR "/OrlimEngine.dll", root / "Data/Managed/OrlimEngine.dll");
    fs::copy_file(ORLIM_MANAGED_BUILD_DIR "/TestScripts/Assembly-CSharp.dll", root / "Data/Managed/Assembly-CSharp.dll");
    fs::create_hard_link(PlayerBinary("OrlimPlayer"), root / "OrlimPlayer");

    LivePlayer player;
    ASSERT_TRUE(player.Start(root / "OrlimPlayer", { "-screen-fullscreen", "0", "-screen-width", "320", "-screen-height", "240" },
                             { { "HOME", (root / "home").string() }, { "DISPLAY", server.Display() }, { "WAYLAND_DISPLAY", "" } }));
    ASSERT_TRUE(player.WaitFor([](const std::string& text) { return text.find("GUIQueueEmptier: frame 5") != std::string::npos; })) << player.Text();
    const std::string xdotool = "DISPLAY=" + server.Display() + " xdotool ";
    const std::string window = RunCommand(xdotool + "search --sync --onlyvisible --pid " + std::to_string(player.Pid()) + " | head -n 1");
    ASSERT_FALSE(window.empty()) << player.Text();
    RunCommand(xdotool + "windowfocus --sync " + window.substr(0, window.find('\n')));

    RunCommand(xdotool + "key a");
    ASSERT_TRUE(player.WaitFor([](const std::string& text) { return text.find("GUIQueueEmptier: key a") != std::string::npos; })) << player.Text();
    RunCommand(xdotool + "key b");
    EXPECT_EQ(player.WaitForExit(30), 0) << player.Text();
    const std::string& log = player.Text();
    EXPECT_NE(log.find("GUIQueueEmptier: key b"), std::string::npos) << log;
    EXPECT_EQ(log.find("which no allocator owns"), std::string::npos) << log;
    // Nor did the GUI pass try to remove a record that was no longer queued.
    EXPECT_EQ(log.find("outside the queue"), std::string::npos) << log;
    fs::remove_all(root);
}

TEST(LaunchDialogEndToEnd, TheResolutionPickedInTheDialogIsTheWindowsSizeAndIsStored)
{
    XvfbServer server;
    ASSERT_EQ(server.Start(1024, 768, 800, 600), "");
    // Hidden by default: only the stored choice below opens it.
    const fs::path root = WriteScriptedGame("LaunchDialog", "InputReporter", [](DataFolderWriter& writer, const std::vector<Orlim::GameObject*>&) {
        writer.GetPlayerSettings().productName = "Dialog Game";
        writer.GetPlayerSettings().displayResolutionDialog = 2;
        // A windowed project: its dialog starts with "Windowed" on.
        writer.GetPlayerSettings().defaultIsFullScreen = false;
    });
    ASSERT_FALSE(root.empty());

    // The player's preferences before its first launch: show the dialog, and "d" drives
    // the positive side of "Horizontal".
    const fs::path preferences = root / "home/Library/Preferences/OrlimPlayer.prefs";
    fs::create_directories(preferences.parent_path());
    UserDefaults::SetPreferencesPath(preferences.string());
    UserDefaults::SetBool("Screenmanager Press alt to display", false);
    UserDefaults::SetString("__Input Key PosHorizontal", "d");
    ASSERT_TRUE(UserDefaults::Synchronize());
    UserDefaults::SetPreferencesPath(std::string());

    LivePlayer player;
    ASSERT_TRUE(player.Start(root / "OrlimPlayer", {}, { { "HOME", (root / "home").string() }, { "DISPLAY", server.Display() }, { "WAYLAND_DISPLAY", "" } }));
    const std::string xdotool = "DISPLAY=" + server.Display() + " xdotool ";
    const std::string dialog = FirstLine(RunCommand("DISPLAY=" + server.Display() + " timeout 30 xdotool search --sync --onlyvisible --name 'Dialog Game Configuration'"));
    ASSERT_FALSE(dialog.empty()) << player.Text();
    EXPECT_TRUE(Reports(player.Text()).empty()) << "no frame runs while the dialog is up";

    // The first screen's sizes, smallest first: the second row is 800 x 600.
    RunCommand(xdotool + "windowfocus --sync " + dialog);
    RunCommand(xdotool + "key --delay 100 Home Down Return");
    ASSERT_TRUE(player.WaitFor([](const std::string& text) { return Reports(text).size() >= 5; })) << player.Text();

    const std::string window = FirstLine(RunCommand(xdotool + "search --sync --onlyvisible --pid " + std::to_string(player.Pid())));
    ASSERT_FALSE(window.empty());
    EXPECT_EQ(WindowSize(xdotool, window), std::make_pair(800, 600));

    // The game's own file from its first launch on, named after it.
    std::ifstream stored(root / "home/Library/Preferences/Dialog_Game.prefs");
    std::stringstream text;
    text << stored.rdbuf();
    EXPECT_NE(text.str().find("Screenmanager Resolution Width\t800"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("Screenmanager Resolution Height\t600"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("Screenmanager Is Fullscreen mode\t0"), std::string::npos) << text.str();

    // The stored binding reached the input manager: "d" held moves the axis.
    RunCommand(xdotool + "windowfocus --sync " + window);
    RunCommand(xdotool + "keydown d");
    EXPECT_TRUE(player.WaitFor([](const std::string& text) {
        const std::vector<FrameReport> reports = Reports(text);
        return !reports.empty() && reports.back().horizontal == 1.0f;
    })) << player.Text();
    RunCommand(xdotool + "keyup d");
    fs::remove_all(root);
}

// SIGINT or SIGTERM while the launch dialog is up, on a desktop with its window manager: the
// dialog closes and the player quits without playing, with status 0 and its log's end written,
// and the preferences as they were: the file a former player kept under the program's name
// is not taken over into the game's own.
TEST(LaunchDialogEndToEnd, ASignalClosesTheDialogAndQuits)
{
    XvfbServer server;
    ASSERT_EQ(server.Start(1024, 768), "");
    const fs::path root = WriteScriptedGame("LaunchDialogSignal", "InputReporter", [](DataFolderWriter& writer, const std::vector<Orlim::GameObject*>&) {
        writer.GetPlayerSettings().productName = "Dialog Game";
        writer.GetPlayerSettings().displayResolutionDialog = 2;
    });
    ASSERT_FALSE(root.empty());
    WindowManager manager;
    ASSERT_EQ(manager.Start(server.Display(), root / "home"), "");
    for (const int signal : { SIGINT, SIGTERM })
    {
        SCOPED_TRACE(strsignal(signal));
        const fs::path stored = root / "home/Library/Preferences";
        fs::remove_all(stored);
        fs::create_directories(stored);
        UserDefaults::SetPreferencesPath((stored / "OrlimPlayer.prefs").string());
        UserDefaults::SetString("Stored before", "the dialog");
        ASSERT_TRUE(UserDefaults::Synchronize());
        UserDefaults::SetPreferencesPath(std::string());
        const std::string before = FolderText(stored);
        LivePlayer player;
        ASSERT_TRUE(player.Start(root / "OrlimPlayer", { "-show-screen-selector" },
                                 { { "HOME", (root / "home").string() }, { "DISPLAY", server.Display() }, { "WAYLAND_DISPLAY", "" } }));
        const std::string dialog = FirstLine(RunCommand("DISPLAY=" + server.Display() + " timeout 30 xdotool search --sync --onlyvisible --name 'Dialog Game Configuration'"));
        ASSERT_FALSE(dialog.empty()) << player.Text();
        kill(player.Pid(), signal);
        EXPECT_EQ(player.WaitForExit(20), 0) << player.Text();
        EXPECT_TRUE(Reports(player.Text()).empty()) << "a frame ran\n" << player.Text();
        EXPECT_TRUE(manager.Windows().empty()) << manager.Windows().size() << " windows left, the first " << manager.Windows()[0].title;
        EXPECT_NE(player.Text().find(std::string("Quitting on signal ") + std::to_string(signal) + " (" + strsignal(signal) + ") while the launch dialog was up\n"), std::string::npos) << player.Text();
        EXPECT_EQ(FolderText(stored), before) << player.Text();
    }
    fs::remove_all(root);
}

TEST(SecondaryDisplayEndToEnd, TheScriptsSeeBothHeadsAndActivatingTheSecondOpensItsWindow)
{
    XvfbServer server;
    ASSERT_EQ(server.Start(1024, 768, 800, 600), "");
    const fs::path root = WriteScriptedGame("SecondaryDisplay", "DisplayActivator");
    ASSERT_FALSE(root.empty());

    LivePlayer player;
    ASSERT_TRUE(player.Start(root / "OrlimPlayer", { "-screen-fullscreen", "0", "-screen-width", "640", "-screen-height", "480" },
                             { { "HOME", (root / "home").string() }, { "DISPLAY", server.Display() }, { "WAYLAND_DISPLAY", "" } }));
    ASSERT_TRUE(player.WaitFor([](const std::string& text) { return text.find("DisplayActivator: displays 2") != std::string::npos; }))
        << player.Text();
    ASSERT_TRUE(player.WaitFor([](const std::string& text) { return text.find("DisplayActivator: activated") != std::string::npos; }))
        << player.Text();
    EXPECT_NE(player.Text().find("DisplayActivator: cursor visible False lock None"), std::string::npos) << "the script's cursor calls";

    const std::string xdotool = "DISPLAY=" + server.Display() + " xdotool ";
    const std::string secondary = FirstLine(RunCommand("DISPLAY=" + server.Display() + " timeout 20 xdotool search --sync --onlyvisible --name 'Orlim Secondary Display'"));
    ASSERT_FALSE(secondary.empty()) << player.Text();
    EXPECT_EQ(WindowSize(xdotool, secondary), std::make_pair(800, 600));
    const std::string geometry = RunCommand(xdotool + "getwindowgeometry " + secondary);
    int x = -1, y = -1;
    const size_t at = geometry.find("Position: ");
    ASSERT_NE(at, std::string::npos) << geometry;
    sscanf(geometry.c_str() + at, "Position: %d,%d", &x, &y);
    // The virtual server puts every head's origin at the desktop's: the second head's
    // window is at its origin with its size.
    EXPECT_EQ(x, 0) << geometry;
    EXPECT_EQ(y, 0) << geometry;

    fs::remove_all(root);
}

// A camera per display: once the script activates the second display, its window shows
// its camera's clear colour while the player window keeps the main camera's.
TEST(SecondaryDisplayEndToEnd, EachDisplaysWindowShowsWhatItsCameraDraws)
{
    const fs::path root = WriteScriptedGame("DisplayCameras", "DisplayActivator", [](DataFolderWriter& writer, const std::vector<Orlim::GameObject*>&) {
        const struct { const char* name; ColorRGBAf background; uint32_t display; } cameras[] = {
            { "Main Camera", ColorRGBAf(1, 0, 0, 1), 0 },
            { "Second Camera", ColorRGBAf(0, 0, 1, 1), 1 },
        };
        for (const auto& entry : cameras)
        {
            Orlim::GameObject& eye = writer.CreateGameObject(0, entry.name);
            Camera* camera = static_cast<Camera*>(writer.AddComponent(0, eye, Camera::GetClassIDStatic()));
            camera->SetClearFlags(2);
            camera->SetBackgroundColor(entry.background);
            camera->SetTargetDisplay(entry.display);
        }
    });
    ASSERT_FALSE(root.empty());

    // The device driven from the main thread and from its render thread.
    for (const char* threading : { "-force-gfx-direct", "-force-gfx-mt" })
    {
        SCOPED_TRACE(threading);
        XvfbServer server;
        ASSERT_EQ(server.Start(1024, 768, 320, 240), "");
        LivePlayer player;
        ASSERT_TRUE(player.Start(root / "OrlimPlayer", { threading, "-screen-fullscreen", "0", "-screen-width", "640", "-screen-height", "480" },
                                 { { "HOME", (root / "home").string() }, { "DISPLAY", server.Display() }, { "WAYLAND_DISPLAY", "" } }));
        ASSERT_TRUE(player.WaitFor([](const std::string& text) { return text.find("DisplayActivator: activated") != std::string::npos; }))
            << player.Text();
        const std::string search = "DISPLAY=" + server.Display() + " timeout 20 xdotool search --sync --onlyvisible ";
        const unsigned long secondary = std::stoul("0" + FirstLine(RunCommand(search + "--name 'Orlim Secondary Display'")));
        const unsigned long window = std::stoul("0" + FirstLine(RunCommand(search + "--name 'Orlim Player'")));
        ASSERT_NE(secondary, 0ul) << player.Text();
        ASSERT_NE(window, 0ul) << player.Text();

        XConnection x(server.Display());
        ASSERT_TRUE(x.IsOpen());
        // Frames keep coming: each window shows its camera's colour within a few of them.
        // The second display's window lies over the player window's top-left corner, so the
        // player window is read at its far corner.
        long second = -1, main = -1;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while ((second != 0x0000FF || main != 0xFF0000) && std::chrono::steady_clock::now() < deadline)
        {
            usleep(50000);
            second = x.PixelAt(secondary, 160, 120);
            main = x.PixelAt(window, 630, 470);
        }
        EXPECT_EQ(second, 0x0000FF) << "the second display: its camera's clear colour\n" << player.Text();
        EXPECT_EQ(x.PixelAt(secondary, 0, 0), 0x0000FF);
        EXPECT_EQ(x.PixelAt(secondary, 319, 239), 0x0000FF);
        EXPECT_EQ(main, 0xFF0000) << "the player window: the main camera's clear colour";
    }
    fs::remove_all(root);
}

TEST(LaunchDialogEndToEnd, AKeyCapturedInTheInputTableDrivesTheAxisInTheGame)
{
    XvfbServer server;
    ASSERT_EQ(server.Start(1024, 768), "");
    const fs::path root = WriteScriptedGame("KeyCapture", "InputReporter", [](DataFolderWriter& writer, const std::vector<Orlim::GameObject*>&) {
        writer.GetPlayerSettings().productName = "Keys Game";
        writer.GetPlayerSettings().displayResolutionDialog = 1;
    });
    ASSERT_FALSE(root.empty());

    LivePlayer player;
    ASSERT_TRUE(player.Start(root / "OrlimPlayer", {}, { { "HOME", (root / "home").string() }, { "DISPLAY", server.Display() }, { "WAYLAND_DISPLAY", "" } }));
    const std::string xdotool = "DISPLAY=" + server.Display() + " xdotool ";
    const std::string search = "DISPLAY=" + server.Display() + " timeout 30 xdotool search --sync --onlyvisible --name ";
    const std::string dialog = FirstLine(RunCommand(search + "'Keys Game Configuration'"));
    ASSERT_FALSE(dialog.empty()) << "an enabled dialog shows with the default preferences: " << player.Text();

    // The first row of the input table is "Horizontal"'s positive key: a click into its
    // key column opens the capture, which takes the next key pressed.
    RunCommand(xdotool + "windowfocus --sync " + dialog);
    RunCommand(xdotool + "mousemove --window " + dialog + " 270 295 click 1");
    // The capture window is the player's second; the key goes in once it is up, and it
    // closes once the key is taken. A search fails as a whole when a window it looks at
    // closes under it (BadWindow), and the dialog stays up throughout: a search that finds
    // none is no answer, and is asked again.
    auto playerWindows = [&] {
        const std::string list = RunCommand(xdotool + "search --onlyvisible --pid " + std::to_string(player.Pid()) + " 2>/dev/null");
        return static_cast<int>(std::count(list.begin(), list.end(), '\n'));
    };
    int windows = 0;
    for (int i = 0; i < 100 && (windows = playerWindows()) != 2; ++i)
        usleep(50000);
    ASSERT_EQ(windows, 2) << player.Text();
    usleep(200000);
    RunCommand(xdotool + "key k");
    for (int i = 0; i < 100 && (windows = playerWindows()) != 1; ++i)
        usleep(50000);
    EXPECT_EQ(windows, 1);
    RunCommand(xdotool + "windowfocus --sync " + dialog);
    RunCommand(xdotool + "key Return");
    ASSERT_TRUE(player.WaitFor([](const std::string& text) { return Reports(text).size() >= 5; })) << player.Text();

    std::ifstream stored(root / "home/Library/Preferences/Keys_Game.prefs");
    std::stringstream text;
    text << stored.rdbuf();
    EXPECT_NE(text.str().find("__Input Key PosHorizontal\tk"), std::string::npos) << text.str();

    const std::string window = FirstLine(RunCommand(xdotool + "search --sync --onlyvisible --pid " + std::to_string(player.Pid())));
    RunCommand(xdotool + "windowfocus --sync " + window);
    RunCommand(xdotool + "keydown k");
    EXPECT_TRUE(player.WaitFor([](const std::string& text) {
        const std::vector<FrameReport> reports = Reports(text);
        return !reports.empty() && reports.back().horizontal == 1.0f;
    })) << player.Text();
    RunCommand(xdotool + "keyup k");
    fs::remove_all(root);
}

// A stop while the dialog's key capture waits for a key, with a window manager running: the
// capture and the dialog close and the player quits without playing, status 0; the key being
// captured keeps its binding.
TEST(LaunchDialogEndToEnd, ASignalDuringAKeyCaptureClosesTheDialogAndQuits)
{
    XvfbServer server;
    ASSERT_EQ(server.Start(1024, 768), "");
    const fs::path root = WriteScriptedGame("KeyCaptureSignal", "InputReporter", [](DataFolderWriter& writer, const std::vector<Orlim::GameObject*>&) {
        writer.GetPlayerSettings().productName = "Keys Game";
        writer.GetPlayerSettings().displayResolutionDialog = 1;
    });
    ASSERT_FALSE(root.empty());
    WindowManager manager;
    ASSERT_EQ(manager.Start(server.Display(), root / "home"), "");
    for (const int signal : { SIGINT, SIGTERM })
    {
        SCOPED_TRACE(strsignal(signal));
        fs::remove_all(root / "home/Library");
        LivePlayer player;
        ASSERT_TRUE(player.Start(root / "OrlimPlayer", {}, { { "HOME", (root / "home").string() }, { "DISPLAY", server.Display() }, { "WAYLAND_DISPLAY", "" } }));
        const std::string xdotool = "DISPLAY=" + server.Display() + " xdotool ";
        const std::string dialog = FirstLine(RunCommand("DISPLAY=" + server.Display() + " timeout 30 xdotool search --sync --onlyvisible --name 'Keys Game Configuration'"));
        ASSERT_FALSE(dialog.empty()) << player.Text();
        RunCommand(xdotool + "windowactivate --sync " + dialog + " 2>/dev/null");
        RunCommand(xdotool + "mousemove --window " + dialog + " 270 295 click 1");
        size_t windows = 0;
        for (int i = 0; i < 100 && (windows = manager.Windows().size()) != 2; ++i)
            usleep(50000);
        ASSERT_EQ(windows, 2u) << "the capture window is up\n" << player.Text();
        kill(player.Pid(), signal);
        EXPECT_EQ(player.WaitForExit(20), 0) << player.Text();
        EXPECT_TRUE(Reports(player.Text()).empty()) << "a frame ran\n" << player.Text();
        EXPECT_TRUE(manager.Windows().empty()) << manager.Windows().size() << " windows left, the first " << manager.Windows()[0].title;
        EXPECT_NE(player.Text().find(std::string("Quitting on signal ") + std::to_string(signal) + " (" + strsignal(signal) + ") while the launch dialog was up\n"), std::string::npos) << player.Text();
        std::ifstream stored(root / "home/Library/Preferences/Keys_Game.prefs");
        std::stringstream text;
        text << stored.rdbuf();
        EXPECT_EQ(text.str().find("__Input Key PosHorizontal"), std::string::npos) << "the capture stored a key\n" << text.str();
    }
    fs::remove_all(root);
}

// The dialog's own Quit, and its window closed from the desktop, each after a key was captured
// in the input table: the player ends with status 1 before anything plays, and the preferences
// are as they were: the capture unconfirmed is not kept, and the file a former player kept under
// the program's name is not taken over into the game's own.
TEST(LaunchDialogEndToEnd, TheDialogsQuitAndItsWindowClosedEndWithStatusOneAndLeaveThePreferencesAsTheyWere)
{
    XvfbServer server;
    ASSERT_EQ(server.Start(1024, 768), "");
    const fs::path root = WriteScriptedGame("LaunchDialogQuit", "InputReporter", [](DataFolderWriter& writer, const std::vector<Orlim::GameObject*>&) {
        writer.GetPlayerSettings().productName = "Keys Game";
        writer.GetPlayerSettings().displayResolutionDialog = 1;
    });
    ASSERT_FALSE(root.empty());
    WindowManager manager;
    ASSERT_EQ(manager.Start(server.Display(), root / "home"), "");
    XConnection x(server.Display());
    ASSERT_TRUE(x.IsOpen());
    const std::string xdotool = "DISPLAY=" + server.Display() + " xdotool ";
    for (const bool closeTheWindow : { false, true })
    {
        SCOPED_TRACE(closeTheWindow ? "window closed" : "Quit");
        const fs::path stored = root / "home/Library/Preferences";
        fs::remove_all(stored);
        fs::create_directories(stored);
        UserDefaults::SetPreferencesPath((stored / "OrlimPlayer.prefs").string());
        UserDefaults::SetString("Stored before", "the dialog");
        ASSERT_TRUE(UserDefaults::Synchronize());
        UserDefaults::SetPreferencesPath(std::string());
        const std::string before = FolderText(stored);

        LivePlayer player;
        ASSERT_TRUE(player.Start(root / "OrlimPlayer", {}, { { "HOME", (root / "home").string() }, { "DISPLAY", server.Display() }, { "WAYLAND_DISPLAY", "" } }));
        const std::string dialog = FirstLine(RunCommand("DISPLAY=" + server.Display() + " timeout 30 xdotool search --sync --onlyvisible --name 'Keys Game Configuration'"));
        ASSERT_FALSE(dialog.empty()) << player.Text();
        // "k" captured for the positive key of "Horizontal", the input table's first row.
        RunCommand(xdotool + "windowactivate --sync " + dialog + " 2>/dev/null");
        RunCommand(xdotool + "mousemove --window " + dialog + " 270 295 click 1");
        size_t windows = 0;
        for (int i = 0; i < 100 && (windows = manager.Windows().size()) != 2; ++i)
            usleep(50000);
        ASSERT_EQ(windows, 2u) << "the capture window is up\n" << player.Text();
        // A key sent before the capture has the keyboard is lost: sent again until it closes.
        int sent = 0;
        for (; sent < 50 && windows != 1; ++sent)
        {
            RunCommand(xdotool + "key k");
            for (int i = 0; i < 4 && (windows = manager.Windows().size()) != 1; ++i)
                usleep(50000);
        }
        ASSERT_EQ(windows, 1u) << "the capture took none of " << sent << " keys\n" << player.Text();

        if (closeTheWindow)
            EXPECT_TRUE(x.SendCloseRequest(std::stoul(dialog)));
        else
        {
            RunCommand(xdotool + "windowactivate --sync " + dialog + " 2>/dev/null");
            RunCommand(xdotool + "mousemove --window " + dialog + " 440 452 click 1");
        }
        EXPECT_EQ(player.WaitForExit(20), 1) << player.Text();
        EXPECT_TRUE(Reports(player.Text()).empty()) << "a frame ran\n" << player.Text();
        EXPECT_EQ(FolderText(stored), before) << player.Text();
    }
    fs::remove_all(root);
}

TEST(LaunchDialogEndToEnd, AHiddenDialogShowsOnlyWhileAltIsHeldAtStart)
{
    XvfbServer server;
    ASSERT_EQ(server.Start(1024, 768), "");
    const fs::path root = WriteScriptedGame("AltDialog", "InputReporter", [](DataFolderWriter& writer, const std::vector<Orlim::GameObject*>&) {
        writer.GetPlayerSettings().productName = "Alt Game";
        writer.GetPlayerSettings().displayResolutionDialog = 2;
    });
    ASSERT_FALSE(root.empty());
    const std::vector<std::pair<std::string, std::string>> environment = { { "HOME", (root / "home").string() }, { "DISPLAY", server.Display() },
                                                                            { "WAYLAND_DISPLAY", "" } };
    const std::string xdotool = "DISPLAY=" + server.Display() + " xdotool ";
    {
        LivePlayer player;
        ASSERT_TRUE(player.Start(root / "OrlimPlayer", {}, environment));
        ASSERT_TRUE(player.WaitFor([](const std::string& text) { return Reports(text).size() >= 5; })) << "no dialog: " << player.Text();
        EXPECT_EQ(RunCommand(xdotool + "search --onlyvisible --name 'Alt Game Configuration'"), "");
    }
    RunCommand(xdotool + "keydown Alt_L");
    LivePlayer player;
    ASSERT_TRUE(player.Start(root / "OrlimPlayer", {}, environment));
    const std::string dialog = FirstLine(RunCommand("DISPLAY=" + server.Display() + " timeout 30 xdotool search --sync --onlyvisible --name 'Alt Game Configuration'"));
    RunCommand(xdotool + "keyup Alt_L");
    ASSERT_FALSE(dialog.empty()) << player.Text();
    RunCommand(xdotool + "windowfocus --sync " + dialog);
    RunCommand(xdotool + "key Return");
    EXPECT_TRUE(player.WaitFor([](const std::string& text) { return Reports(text).size() >= 5; })) << player.Text();
    fs::remove_all(root);
}

// The windowed player attached to a second screen made by the project's remote: the
// remote receives the player's frames, opaque, and its "space" reaches scripts as a key
// that went down in exactly one frame.
TEST(InputEndToEnd, ASecondScreenReceivesOpaqueFramesAndItsSpaceIsDownForOneFrame)
{
    XvfbServer server;
    ASSERT_EQ(server.Start(800, 600), "");
    const fs::path root = fs::read_symlink("/proc/self/exe").parent_path() / "IntegrationScratch" / ("SecondScreen-" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "Data/Managed");
    GeneratedMainData content;
    content.assemblyNames = { "OrlimEngine.dll", "", "Assembly-CSharp.dll" };
    // The engine's built-in resources beside the player, as a shipped game has them.
    content.contentsFolder = root.string();
    content.scripts = { "SpaceReporter" };
    ASSERT_TRUE(WriteGeneratedDataFolder((root / "Data").string(), content));
    fs::copy_file(ORLIM_MANAGED_BUILD_DIR "/OrlimEngine.dll", root / "Data/Managed/OrlimEngine.dll");
    fs::copy_file(ORLIM_MANAGED_BUILD_DIR "/TestScripts/Assembly-CSharp.dll", root / "Data/Managed/Assembly-CSharp.dll");
    fs::create_hard_link(PlayerBinary("OrlimPlayer"), root / "OrlimPlayer");

    const int id = static_cast<int>(getpid()) * 10 + 7;
    NScreenRemote remote;
    ASSERT_TRUE(remote.Create(id));
    remote.RequestScreenSize(320, 240);

    LivePlayer player;
    ASSERT_TRUE(player.Start(root / "OrlimPlayer",
                             { "-screen-fullscreen", "0", "-screen-width", "320", "-screen-height", "240", "-nscreenid", std::to_string(id) },
                             { { "HOME", (root / "home").string() }, { "DISPLAY", server.Display() }, { "WAYLAND_DISPLAY", "" } }));
    auto downFrames = [](const std::string& text, int* frames) {
        int down = 0;
        int count = 0;
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line))
        {
            int frame = 0, isDown = 0;
            if (sscanf(line.c_str(), "SpaceReporter: frame %d down %d", &frame, &isDown) == 2)
            {
                ++count;
                down += isDown;
            }
        }
        if (frames != nullptr)
            *frames = count;
        return down;
    };
    ASSERT_TRUE(player.WaitFor([&](const std::string& text) { int frames = 0; downFrames(text, &frames); return frames >= 5; })) << player.Text();

    // Frames arrive once the sizes agree; every pixel's alpha is forced opaque.
    bool opaque = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!opaque && std::chrono::steady_clock::now() < deadline)
    {
        const std::vector<uint8_t> frame = remote.ReadFrame(320, 240);
        opaque = !frame.empty();
        for (size_t i = 3; opaque && i < frame.size(); i += 4)
            opaque = frame[i] == 255;
        if (!opaque)
            usleep(50000);
    }
    EXPECT_TRUE(opaque) << player.Text();

    ASSERT_TRUE(remote.AddKeyEvents({ { 32, NScreenRemote::kKeyDown } }));
    ASSERT_TRUE(player.WaitFor([&](const std::string& text) { return downFrames(text, nullptr) >= 1; })) << player.Text();
    int framesAtPress = 0;
    downFrames(player.Text(), &framesAtPress);
    // Held for many frames: still one frame in which it went down.
    ASSERT_TRUE(player.WaitFor([&](const std::string& text) { int frames = 0; downFrames(text, &frames); return frames >= framesAtPress + 10; }))
        << player.Text();
    ASSERT_TRUE(remote.AddKeyEvents({ { 32, NScreenRemote::kKeyUp } }));
    EXPECT_EQ(downFrames(player.Text(), nullptr), 1) << player.Text();
    fs::remove_all(root);
}

namespace
{
    // A point of the player's 320 x 240 view in a screen dump: the view is where the dump
    // shows the red that fills it from corner to corner.
    struct ViewInDump
    {
        PlayerFrame dump;
        ColorRegion view;

        bool Read(const std::string& display)
        {
            if (!ReadScreenDump(display, dump))
                return false;
            view = FindColor(dump, ColorRGBA32(255, 0, 0, 255), 24);
            return view.right - view.left == 319 && view.top - view.bottom == 239;
        }
        // "r,g,b" at (x, y) of the view, from its top-left corner.
        std::string At(int x, int y) const
        {
            const ColorRGBA32& p = dump.pixels[size_t(view.top - y) * dump.width + view.left + x];
            return std::to_string(p.r) + "," + std::to_string(p.g) + "," + std::to_string(p.b);
        }
    };

    struct ViewPixel { int x, y; const char* colour; };

    // Dumps the screen until every pixel shows its colour or twenty seconds have gone: the
    // frame a line announces is presented at the start of a later one, however busy the machine.
    bool ShowsEachColour(const std::string& display, const std::vector<ViewPixel>& pixels, std::string& seen)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        ViewInDump screen;
        do
        {
            seen.clear();
            const bool read = screen.Read(display);
            bool all = read;
            for (const ViewPixel& pixel : pixels)
            {
                const std::string at = read ? screen.At(pixel.x, pixel.y) : std::string("no view");
                all = all && at == pixel.colour;
                seen += std::to_string(pixel.x) + "," + std::to_string(pixel.y) + ": " + at + " (" + pixel.colour + ")\n";
            }
            if (all)
                return true;
            usleep(50000);
        } while (std::chrono::steady_clock::now() < deadline);
        return false;
    }

    // Dumps the screen until the pixel at (x, y) of the view is within "tolerance" of each
    // channel of "colour" or twenty seconds have gone.
    bool ShowsNearly(const std::string& display, int x, int y, const int (&colour)[3], int tolerance, std::string& seen)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        ViewInDump screen;
        do
        {
            seen = "no view";
            if (screen.Read(display))
            {
                const ColorRGBA32& p = screen.dump.pixels[size_t(screen.view.top - y) * screen.dump.width + screen.view.left + x];
                seen = screen.At(x, y);
                if (std::abs(p.r - colour[0]) <= tolerance && std::abs(p.g - colour[1]) <= tolerance && std::abs(p.b - colour[2]) <= tolerance)
                    return true;
            }
            usleep(50000);
        } while (std::chrono::steady_clock::now() < deadline);
        return false;
    }

    // The game said the line, after the first "from" characters of its console.
    bool Says(const std::string& text, const std::string& line, size_t from = 0)
    {
        return text.find("ModalGame: " + line + "\n", std::min(from, text.size())) != std::string::npos;
    }
}

// A modal GUI window in the windowed player, pressed through the X server on each device:
// drawn over the scripts and the other window, even over a script drawn in front of the
// windows, and every press, on it or beside it, is its alone. Before it shows, the same
// press reaches the plain window and the scripts. The game's input reads follow the real
// pointer, button and key: the pointer from the bottom-left corner, "Fire1" held with the
// left button, the raw "Horizontal" axis at 1 from the first frame of the key and 0 from
// the first frame after its release.
TEST(ModalWindowEndToEnd, AModalWindowIsDrawnOverEverythingAndEveryPressIsItsAlone)
{
    const std::vector<ViewPixel> kPlain = {
        {150, 110, "255,0,0"}, {30, 30, "0,255,0"}, {80, 30, "0,255,0"}, {30, 60, "255,255,0"}, {80, 60, "255,255,0"}, {120, 90, "255,0,0"},
    };
    const std::vector<ViewPixel> kModal = {
        {150, 110, "255,0,0"}, {30, 30, "0,255,0"}, {80, 30, "0,255,0"}, {30, 60, "255,255,0"},
        {80, 60, "0,0,255"}, {80, 45, "0,0,255"}, {120, 90, "0,0,255"}, {130, 60, "0,0,255"},
    };
    for (const PlayerDeviceRow& row : PlayerDeviceRows())
    {
        SCOPED_TRACE(row.name);
        XvfbServer server;
        ASSERT_EQ(server.Start(640, 480), "");
        const fs::path root = fs::read_symlink("/proc/self/exe").parent_path() / "IntegrationScratch" /
                              ("ModalWindow-" + std::string(row.name) + "-" + std::to_string(getpid()));
        GeneratedMainData content;
        content.assemblyNames = {"OrlimEngine.dll", "", "Assembly-CSharp.dll"};
        content.scripts = {"ModalWindowGame", "ModalWindowFront"};
        content.sceneObjects = 0;
        content.graphicsAPIs = row.graphicsAPIs;
        const fs::path game = InstallScriptedPlayer(root, content, row.lagging ? "OrlimTestPlayer" : "OrlimPlayer");
        // The built-in resources the build put beside the player, as it ships them.
        fs::copy(PlayerBinary("OrlimPlayer").parent_path() / "Resources", root / "Resources", fs::copy_options::recursive);
        std::vector<std::string> arguments = {"-screen-fullscreen", "0", "-screen-width", "320", "-screen-height", "240"};
        std::vector<std::pair<std::string, std::string>> environment = {{"HOME", (root / "home").string()}, {"DISPLAY", server.Display()}, {"WAYLAND_DISPLAY", ""}};
        PlayOnRow(row, arguments, environment);
        LivePlayer player;
        ASSERT_TRUE(player.Start(game, arguments, environment));
        ASSERT_TRUE(player.WaitFor([](const std::string& text) { return Says(text, "shown plain"); })) << player.Text();
        const std::string xdotool = "DISPLAY=" + server.Display() + " xdotool ";
        const std::string window = FirstLine(RunCommand(xdotool + "search --sync --onlyvisible --pid " + std::to_string(player.Pid())));
        ASSERT_FALSE(window.empty()) << player.Text();
        RunCommand(xdotool + "windowfocus --sync " + window);
        std::string seen;
        EXPECT_TRUE(ShowsEachColour(server.Display(), kPlain, seen)) << "before the modal window\n" << seen;
        // The default skin's box: its dark grey fill, four fifths opaque, over the red.
        const int kBoxOverRed[3] = {89, 38, 38};
        EXPECT_TRUE(ShowsNearly(server.Display(), 230, 170, kBoxOverRed, 6, seen)) << "the skinned box shows " << seen;

        // The pointer is read from the bottom-left corner of the view; each press waits
        // for the frame that has read where the pointer went.
        auto pressAt = [&](int x, int y, const std::string& received) {
            const size_t from = player.Text().size();
            RunCommand(xdotool + "mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y));
            const std::string moved = "input mouse " + std::to_string(x) + "," + std::to_string(240 - y);
            EXPECT_TRUE(player.WaitFor([&](const std::string& text) { return Says(text, moved, from); })) << moved << "\n" << player.Text();
            RunCommand(xdotool + "mousedown 1");
            EXPECT_TRUE(player.WaitFor([&](const std::string& text) { return Says(text, received, from) && Says(text, "input fire True mouse button True", from); }))
                << received << "\n" << player.Text();
            RunCommand(xdotool + "mouseup 1");
            EXPECT_TRUE(player.WaitFor([&](const std::string& text) { return Says(text, "input fire False mouse button False", from); })) << player.Text();
        };

        // The raw axis has no ramp: 1 from the key's first frame, 0 from its release, while
        // the smoothed axis is still on its way up, then down.
        RunCommand(xdotool + "keydown Right");
        EXPECT_TRUE(player.WaitFor([](const std::string& text) { return Says(text, "input raw 1 smooth between"); })) << player.Text();
        EXPECT_TRUE(player.WaitFor([](const std::string& text) { return Says(text, "input smooth at 1"); })) << player.Text();
        const size_t released = player.Text().size();
        RunCommand(xdotool + "keyup Right");
        EXPECT_TRUE(player.WaitFor([&](const std::string& text) { return text.find("ModalGame: input raw ", released) != std::string::npos; })) << player.Text();
        {
            const std::string text = player.Text();
            const size_t first = text.find("ModalGame: input raw ", released);
            EXPECT_EQ(text.compare(first, text.find('\n', first) - first, "ModalGame: input raw 0 smooth between"), 0) << text.substr(released);
        }

        // On the plain window alone: the script in front, the window, then the one behind.
        pressAt(30, 30, "behind MouseDown at 30,30");
        ASSERT_TRUE(player.WaitFor([](const std::string& text) { return Says(text, "shown modal"); })) << player.Text();
        EXPECT_TRUE(ShowsEachColour(server.Display(), kModal, seen)) << "with the modal window\n" << seen;
        // On the modal window, over the plain one and the bar; then on the plain window
        // beside it, which the modal window reads as outside itself.
        pressAt(80, 60, "behind Ignore at 80,60");
        pressAt(30, 30, "behind Ignore at 30,30");
        EXPECT_EQ(player.WaitForExit(30), 0) << player.Text();
        ExpectPlayedOn(row, player.Text());

        const std::string text = player.Text();
        const char* const kReceived[] = {
            "front MouseDown at 30,30", "plain MouseDown at 10,10", "behind MouseDown at 30,30",
            "modal MouseDown at 20,20", "front Ignore at 80,60", "behind Ignore at 80,60",
            "modal Ignore at -30,-10", "front Ignore at 30,30", "behind Ignore at 30,30",
        };
        for (const char* line : kReceived)
            EXPECT_EQ(CountInText(text, std::string("ModalGame: ") + line + "\n"), 1u) << line << "\n" << text;
        EXPECT_EQ(CountInText(text, "ModalGame: plain "), 1u) << "nothing behind the modal window runs\n" << text;
        EXPECT_EQ(CountInText(text, "ModalGame: modal "), 2u) << text;
        EXPECT_EQ(CountInText(text, " MouseDown at "), 4u) << text;
        // Without a modal window the first press goes to the script in front, then the
        // windows, then the script behind them.
        const size_t front = text.find("ModalGame: front MouseDown at 30,30\n");
        const size_t plain = text.find("ModalGame: plain MouseDown at 10,10\n");
        const size_t behind = text.find("ModalGame: behind MouseDown at 30,30\n");
        EXPECT_TRUE(front < plain && plain < behind) << text;
        fs::remove_all(root);
    }
}
