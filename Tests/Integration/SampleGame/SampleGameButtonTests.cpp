// The sample game's immediate-mode button clicked as a player clicks it: the player in a
// window of a virtual X server, the mouse moved over the button and pressed through the X
// server once the button is on screen; the button's script counts the click.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "Runtime/Testing/XvfbServer.h"
#include "Tests/Integration/PlayerProcess.h"
#include "Tests/Integration/PlayerScreenshot.h"
#include "Tools/MakeSampleGame/SampleView.h"

namespace fs = std::filesystem;

namespace
{
    std::string ReadText(const fs::path& path)
    {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Polls the log until it holds the text or the player has ended; true when it holds it.
    bool WaitForLine(const fs::path& log, const std::string& text, pid_t player)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < until)
        {
            if (ReadText(log).find(text) != std::string::npos)
                return true;
            int status = 0;
            if (waitpid(player, &status, WNOHANG) == player)
                return ReadText(log).find(text) != std::string::npos;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    // Starts the game's player in a window of the server, with a home of its own under the
    // root and the log in it, given these screen options; the player writes its log records
    // where "records" says.
    pid_t StartPlayer(const fs::path& game, const XvfbServer& server, const fs::path& root, std::vector<std::string> options,
                      const PlayerLogRecords& records)
    {
        fs::remove_all(root);
        fs::create_directories(root / "home");
        std::vector<std::string> args = {(game / "OrlimPlayer").string(), "-logfile", (root / "player.log").string()};
        args.insert(args.end(), options.begin(), options.end());
        const pid_t pid = fork();
        if (pid == 0)
        {
            setenv("HOME", (root / "home").c_str(), 1);
            setenv("DISPLAY", server.Display().c_str(), 1);
            unsetenv("WAYLAND_DISPLAY");
            setenv("ORLIM_TEST_LOG_RECORDS", records.Variable().substr(records.Variable().find('=') + 1).c_str(), 1);
            records.HandDown();
            std::vector<char*> argv;
            for (std::string& arg : args)
                argv.push_back(arg.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        return pid;
    }
}

TEST(SampleGameButton, AClickThroughTheWindowSystemOnTheButtonIsCountedOnce)
{
    XvfbServer server;
    ASSERT_EQ(server.Start(1024, 768), "");
    const fs::path game = ORLIM_SAMPLE_GAME_DIR;
    const fs::path root = fs::temp_directory_path() / ("orlim-sample-button-" + std::to_string(getpid()));
    const fs::path log = root / "player.log";
    PlayerLogRecords records(game / "OrlimPlayer");
    const pid_t pid = StartPlayer(game, server, root, {"-screen-fullscreen", "0", "-screen-width", "640", "-screen-height", "480"}, records);
    ASSERT_TRUE(WaitForLine(log, "Button: shown", pid)) << ReadText(log);

    const std::string xdotool = "DISPLAY=" + server.Display() + " xdotool ";
    const std::string found = RunCommand(xdotool + "search --sync --onlyvisible --pid " + std::to_string(pid) + " | head -n 1");
    const std::string window = found.substr(0, found.find('\n'));
    EXPECT_FALSE(window.empty());
    using namespace SampleView;
    const int x = kButtonX + kButtonWidth / 2, y = ButtonTop(480) + kButtonHeight / 2;
    RunCommand(xdotool + "windowfocus --sync " + window);
    // As a player does: the pointer over the button first, the press once a later frame has
    // read where the pointer is (the director's line of its first second).
    RunCommand(xdotool + "mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y));
    ASSERT_TRUE(WaitForLine(log, "Director: second 1,", pid)) << ReadText(log);
    RunCommand(xdotool + "click 1");
    const bool clicked = WaitForLine(log, "Button: clicked 1 at frame", pid);

    int status = 0;
    waitpid(pid, &status, 0);
    const std::string text = ReadText(log);
    records.Judge({ { "the sample game's log", text } });
    EXPECT_TRUE(clicked) << text;
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0) << text;
    EXPECT_EQ(text.find("Button: clicked 2"), std::string::npos) << "one press and release, one click";
    fs::remove_all(root);
}

// The button stays in the bottom left corner whatever the window's size: in a screen dump
// of a window of each size, the button's greys and light label stand 16 pixels from the
// window's left and bottom edges.
TEST(SampleGameButton, TheButtonSitsInTheBottomLeftCornerAtEveryWindowSize)
{
    struct Case { int width, height; };
    const Case kCases[] = { { 640, 480 }, { 1280, 800 } };
    const fs::path game = ORLIM_SAMPLE_GAME_DIR;
    using namespace SampleView;
    for (const Case& c : kCases)
    {
        XvfbServer server;
        ASSERT_EQ(server.Start(c.width, c.height), "");
        const fs::path root = fs::temp_directory_path() / ("orlim-sample-corner-" + std::to_string(getpid()) + "-" + std::to_string(c.width));
        const fs::path log = root / "player.log";
        PlayerLogRecords records(game / "OrlimPlayer");
        const pid_t pid = StartPlayer(game, server, root,
                                      {"-screen-fullscreen", "0", "-screen-width", std::to_string(c.width), "-screen-height", std::to_string(c.height)},
                                      records);
        const bool shown = WaitForLine(log, "Button: shown", pid);
        // The dump's rows go up from the bottom: the button's bottom edge is kButtonBottom rows up.
        int grey = 0, light = 0, all = 0;
        auto countButton = [&](const PlayerFrame& frame) {
            grey = light = all = 0;
            for (int row = kButtonBottom + 2; row < kButtonBottom + kButtonHeight - 2; ++row)
                for (int x = kButtonX + 2; x < kButtonX + kButtonWidth - 2; ++x, ++all)
                {
                    const ColorRGBA32& seen = frame.pixels[size_t(row) * frame.width + x];
                    const bool isGrey = std::abs(seen.r - seen.g) <= 4 && std::abs(seen.g - seen.b) <= 4;
                    grey += isGrey ? 1 : 0;
                    light += isGrey && seen.r > 200 ? 1 : 0;
                }
        };
        // The shown frame is presented at the start of a later one, however busy the machine:
        // dumps are read until the corner shows the button or the player has had 20 seconds.
        PlayerFrame dump;
        bool dumped = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (shown && std::chrono::steady_clock::now() < deadline)
        {
            dumped = ReadScreenDump(server.Display(), dump);
            if (dumped && dump.width == c.width)
            {
                countButton(dump);
                if (grey == all && light > 20)
                    break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        records.Judge({ { "the sample game's log", ReadText(log) } });
        ASSERT_TRUE(shown) << ReadText(log);
        ASSERT_TRUE(dumped);
        ASSERT_EQ(dump.width, c.width);
        EXPECT_EQ(grey, all) << c.width << " x " << c.height << ": the button's greys in the bottom left corner";
        EXPECT_GT(light, 20) << c.width << " x " << c.height << ": its label";
        fs::remove_all(root);
    }
}

// Full screen at half the display's size, on the legacy device and on the GL core device:
// the frame is scaled to fill the display, and a click where the button shows on the
// display, twice as far from its bottom left corner as in the frame, is the button's.
TEST(SampleGameButton, AClickOnTheButtonOfAFullScreenFrameScaledToTheDisplayIsCounted)
{
    const fs::path kGames[] = {ORLIM_SAMPLE_GAME_DIR, ORLIM_SAMPLE_CORE_GAME_DIR};
    using namespace SampleView;
    for (const fs::path& game : kGames)
    {
        XvfbServer server;
        ASSERT_EQ(server.Start(640, 480), "");
        const fs::path root = fs::temp_directory_path() / ("orlim-sample-scaled-button-" + std::to_string(getpid()));
        const fs::path log = root / "player.log";
        PlayerLogRecords records(game / "OrlimPlayer");
        const pid_t pid = StartPlayer(game, server, root, {"-screen-fullscreen", "1", "-screen-width", "320", "-screen-height", "240"}, records);
        ASSERT_TRUE(WaitForLine(log, "Button: shown", pid)) << game << "\n" << ReadText(log);
        const std::string xdotool = "DISPLAY=" + server.Display() + " xdotool ";
        const std::string found = RunCommand(xdotool + "search --sync --onlyvisible --pid " + std::to_string(pid) + " | head -n 1");
        const std::string window = found.substr(0, found.find('\n'));
        EXPECT_FALSE(window.empty()) << game;
        // On the display, measured from its top left corner.
        const int x = 2 * (kButtonX + kButtonWidth / 2), y = 2 * (ButtonTop(240) + kButtonHeight / 2);
        RunCommand(xdotool + "windowfocus --sync " + window);
        RunCommand(xdotool + "mousemove " + std::to_string(x) + " " + std::to_string(y));
        ASSERT_TRUE(WaitForLine(log, "Director: second 1,", pid)) << game << "\n" << ReadText(log);
        RunCommand(xdotool + "click 1");
        const bool clicked = WaitForLine(log, "Button: clicked 1 at frame", pid);
        int status = 0;
        waitpid(pid, &status, 0);
        const std::string text = ReadText(log);
        records.Judge({ { "the sample game's log", text } });
        EXPECT_TRUE(clicked) << game << "\n" << text;
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0) << game << "\n" << text;
        fs::remove_all(root);
    }
}
