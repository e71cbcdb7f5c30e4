// The player's window as the user sees it on the X server's screen: a frame stored in the
// preferences for another, larger display still shows whole on this one, and the quality
// level's anti-aliasing smooths the edges the window shows.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "PlatformLayer/Preferences/Preferences.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Testing/XvfbServer.h"
#include "Tests/Integration/GeneratedDataFolder.h"
#include "Tests/Integration/PlayerProcess.h"
#include "Tests/Integration/PlayerScreenshot.h"
#include "Tools/DataFolderWriter/DataFolderWriter.h"
#include "Tools/DataFolderWriter/MeshWriter.h"

namespace fs = std::filesystem;

namespace
{
    const ColorRGBA32 kGreen(0, 255, 0, 255);
    // A 2 by 2 square 10 in front of a camera of 60 degrees: 2 / (2 * 10 * tan 30) = 0.1732 of
    // the frame's height, centred.
    const float kSquareShareOfHeight = 0.1732f;

    // A flat shape of one colour, 10 in front of a camera at the origin that clears to black.
    void AddShapeBeforeACamera(DataFolderWriter& writer, const std::vector<Vector3f>& positions, const std::vector<unsigned>& triangles,
                               const ColorRGBAf& color)
    {
        Orlim::Material* material = &AddSolidColorMaterial(writer, "Solid", color);
        MeshDescription shape;
        shape.name = "Shape";
        shape.positions = positions;
        shape.subMeshes = {triangles};
        Mesh& mesh = MeshWriter(writer, 0).AddMesh(shape);
        Orlim::GameObject& object = writer.CreateGameObject(0, "Shape");
        static_cast<MeshFilter*>(writer.AddComponent(0, object, MeshFilter::GetClassIDStatic()))->SetSharedMesh(&mesh);
        MeshRenderer* renderer = static_cast<MeshRenderer*>(writer.AddComponent(0, object, MeshRenderer::GetClassIDStatic()));
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(material, 0);

        Orlim::GameObject& eye = writer.CreateGameObject(0, "Camera");
        eye.QueryComponent<Transform>()->SetLocalPosition(Vector3f(0, 0, -10));
        Camera* camera = static_cast<Camera*>(writer.AddComponent(0, eye, Camera::GetClassIDStatic()));
        camera->SetClearFlags(2);
        camera->SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
    }

    void AddCentredSquare(DataFolderWriter& writer, const std::vector<Orlim::GameObject*>&)
    {
        AddShapeBeforeACamera(writer, {Vector3f(-1, -1, 0), Vector3f(1, -1, 0), Vector3f(1, 1, 0), Vector3f(-1, 1, 0)}, {0, 1, 2, 0, 2, 3},
                              ColorRGBAf(0, 1, 0, 1));
    }

    // The quality level the game starts at, "Good", with this many samples per pixel.
    int s_AntiAliasing = 0;

    void AddQualityLevel(DataFolderWriter& writer)
    {
        QualitySettings* quality = static_cast<QualitySettings*>(writer.Create(QualitySettings::GetClassIDStatic()));
        const int kGoodLevel = 3;
        QualitySettings::QualitySetting& good = quality->GetQualitySettingsForEditing()[kGoodLevel];
        good.vSyncCount = 0;
        good.antiAliasing = s_AntiAliasing;
        quality->SetStoredCurrentIndex(kGoodLevel);
        writer.AddGlobalManager(*quality);
    }

    // A white triangle whose long edge runs across the picture, under that quality level.
    void AddSlantedEdgeAtTheQualitysAntiAliasing(DataFolderWriter& writer, const std::vector<Orlim::GameObject*>&)
    {
        AddShapeBeforeACamera(writer, {Vector3f(-3, -3, 0), Vector3f(3, -3, 0), Vector3f(-3, 3, 0)}, {0, 1, 2}, ColorRGBAf(1, 1, 1, 1));
        AddQualityLevel(writer);
    }

    void AddCentredSquareAtTheQualitysAntiAliasing(DataFolderWriter& writer, const std::vector<Orlim::GameObject*>& scripts)
    {
        AddCentredSquare(writer, scripts);
        AddQualityLevel(writer);
    }

    class PlayerWindow : public ::testing::Test
    {
    protected:
        void SetUp() override { m_Root = MakeTestPlayerFolder("OrlimPlayerWindow"); }

        // With renderers listed, the build settings try them in that order (17: the GL core device).
        void WriteDataFolder(decltype(GeneratedMainData::addSceneObjects) addSceneObjects, const std::vector<int>& graphicsAPIs = {})
        {
            GeneratedMainData content;
            content.addSceneObjects = addSceneObjects;
            content.graphicsAPIs = graphicsAPIs;
            if (!graphicsAPIs.empty())
            {
                // Resources of its own, not written through the link to the build's beside the
                // player, which every other test plays on.
                if (fs::is_symlink(m_Root / "Resources"))
                    fs::remove(m_Root / "Resources");
                content.contentsFolder = m_Root.string();
            }
            ASSERT_TRUE(WriteGeneratedDataFolder((m_Root / "Data").string(), content));
        }
        void TearDown() override { fs::remove_all(m_Root); }

        fs::path PreferencesFile() const { return m_Root / "home/Library/Preferences/OrlimPlayer.prefs"; }

        // The preferences a former run left, written as the player writes them.
        void StorePreferences(int width, int height, bool fullScreen)
        {
            fs::create_directories(PreferencesFile().parent_path());
            UserDefaults::SetPreferencesPath(PreferencesFile().string());
            UserDefaults::SetInteger("Screenmanager Resolution Width", width);
            UserDefaults::SetInteger("Screenmanager Resolution Height", height);
            UserDefaults::SetInteger("Screenmanager Is Fullscreen mode", fullScreen ? 1 : 0);
            UserDefaults::Synchronize();
            UserDefaults::SetPreferencesPath(std::string());
        }

        // Plays the folder on the server with these options and dumps the screen once a pixel
        // of the colour has shown and the screen has settled; false when none shows.
        // Ended with "endSignal": SIGTERM lets it quit in order and store its preferences.
        bool DumpScreenWhilePlaying(const std::string& display, const std::vector<std::string>& args, PlayerFrame& dump, std::string& log,
                                    ColorRGBA32 shown = kGreen, int endSignal = SIGKILL)
        {
            const fs::path logFile = m_Root / "player.log";
            const pid_t pid = fork();
            if (pid == 0)
            {
                setenv("HOME", (m_Root / "home").c_str(), 1);
                setenv("DISPLAY", display.c_str(), 1);
                unsetenv("WAYLAND_DISPLAY");
                setenv("ORLIM_TEST_QUIT_AFTER_FRAMES", "100000", 1);
                std::vector<std::string> all = {(m_Root / "OrlimPlayer").string(), "-logfile", logFile.string()};
                all.insert(all.end(), args.begin(), args.end());
                std::vector<char*> argv;
                for (std::string& arg : all)
                    argv.push_back(arg.data());
                argv.push_back(nullptr);
                execv(argv[0], argv.data());
                _exit(127);
            }
            bool seen = false;
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!seen && std::chrono::steady_clock::now() < until && waitpid(pid, nullptr, WNOHANG) == 0)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                seen = ReadScreenDump(display, dump) && FindColor(dump, shown).count > 0;
            }
            // Later frames may still move the window into place, later still on a busy machine:
            // the dump kept is the first that a fifth of a second has not changed.
            const auto settleBy = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            for (bool settled = false; seen && !settled && std::chrono::steady_clock::now() < settleBy;)
            {
                const PlayerFrame previous = dump;
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                seen = ReadScreenDump(display, dump);
                settled = seen && dump.width == previous.width && dump.height == previous.height && dump.pixels == previous.pixels;
            }
            kill(pid, endSignal);
            waitpid(pid, nullptr, 0);
            std::ifstream in(logFile);
            log.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            return seen;
        }

        fs::path m_Root;
    };
}

// Full screen stored at 1920 by 1080 (a run on another display), played with no size option
// on a 640 by 480 screen; and stored sizes no display has, or without area. The centred
// square is seen in the middle of the screen, at its share of the screen's height: the
// whole frame is on the screen, none of it cropped.
TEST_F(PlayerWindow, AStoredSizeTheDisplayCannotShowStillShowsTheWholeFrameCentred)
{
    struct Case
    {
        const char* name;
        int width, height;
        bool fullScreen;
    };
    const Case kCases[] = {
        {"1920 x 1080 full screen", 1920, 1080, true},
        {"1920 x 1080 windowed", 1920, 1080, false},
        {"past every display, full screen", 100000, 100000, true},
        {"past every display, windowed", 100000, 100000, false},
        {"no area", 0, 0, true},
        {"negative", -640, -480, false},
    };
    WriteDataFolder(&AddCentredSquare);
    XvfbServer server;
    ASSERT_EQ(server.Start(640, 480), "");
    for (const Case& c : kCases)
    {
        StorePreferences(c.width, c.height, c.fullScreen);
        PlayerFrame dump;
        std::string log;
        ASSERT_TRUE(DumpScreenWhilePlaying(server.Display(), {}, dump, log)) << c.name << "\n" << log;
        ASSERT_EQ(dump.width, 640);
        ASSERT_EQ(dump.height, 480);
        const ColorRegion square = FindColor(dump, kGreen);
        const float side = kSquareShareOfHeight * 480;
        EXPECT_NEAR(square.CentreX(), 319.5f, 3.0f) << c.name;
        EXPECT_NEAR(square.CentreY(), 239.5f, 3.0f) << c.name;
        EXPECT_NEAR(float(square.top - square.bottom + 1), side, 4.0f) << c.name;
        EXPECT_NEAR(float(square.right - square.left + 1), side, 4.0f) << c.name;
        EXPECT_NEAR(float(square.count), side * side, side * 8) << c.name;
    }
}

// The quality level's anti-aliasing reaches the window: with 4 samples a slanted edge of a
// white shape on black shows pixels between the two, without them none. A level asking for
// 8, more than the software rasteriser offers (4), still starts and smooths the edge with
// what the driver offers, and the log says in one line what it granted.
TEST_F(PlayerWindow, TheQualityLevelsAntiAliasingSmoothsTheEdgesInTheWindow)
{
    XvfbServer server;
    ASSERT_EQ(server.Start(320, 240), "");
    const ColorRGBA32 kWhite(255, 255, 255, 255);
    auto blended = [](const PlayerFrame& frame) {
        int count = 0;
        for (const ColorRGBA32& pixel : frame.pixels)
            count += pixel.r > 40 && pixel.r < 215 ? 1 : 0;
        return count;
    };
    for (int samples : {0, 4, 8})
    {
        s_AntiAliasing = samples;
        WriteDataFolder(&AddSlantedEdgeAtTheQualitysAntiAliasing);
        PlayerFrame dump;
        std::string log;
        ASSERT_TRUE(DumpScreenWhilePlaying(server.Display(), {"-screen-fullscreen", "0", "-screen-width", "320", "-screen-height", "240"}, dump, log, kWhite))
            << samples << "\n" << log;
        // 6 of the 11.5 the camera sees across 240 rows: half of some 125 by 125 pixels is lit either way.
        EXPECT_NEAR(float(FindColor(dump, kWhite, 0).count), 125 * 125 / 2.0f, 125 * 3.0f) << samples;
        if (samples == 0)
            EXPECT_EQ(blended(dump), 0) << "without samples every pixel is the shape's or the sky's";
        else
            EXPECT_GT(blended(dump), 100) << "the slanted edge, some 176 pixels long, is blended along its length";
        const char* const kGranted = "OpenGL context: 4 anti-aliasing samples and 32-bit colour granted (8 samples and 32-bit colour asked for)\n";
        EXPECT_EQ(log.find(kGranted) != std::string::npos, samples == 8) << samples << "\n" << log;
    }
}

// A 16-bit display, which has no visual of 32-bit colour with samples, under the quality
// levels that ask for anti-aliasing and with the software renderer forced: the player
// starts and shows the frame, and the next run, with nothing asked on the command line,
// starts too at the level the first one kept.
TEST_F(PlayerWindow, AHighColourDisplayStartsAtEveryQualityLevelAndSoDoesTheNextRun)
{
    const std::vector<std::string> kOptions[] = {
        {"-screen-quality", "4"},
        {"-screen-quality", "5"},
        {"-force-gl-ref"},
        {"-force-gl-ref", "-screen-quality", "5"},
    };
    WriteDataFolder(&AddCentredSquare);
    XvfbServer server;
    ASSERT_EQ(server.StartWithDepth(640, 480, 16), "");
    const std::vector<std::string> kWindow = {"-screen-fullscreen", "0", "-screen-width", "400", "-screen-height", "300"};
    for (const std::vector<std::string>& options : kOptions)
    {
        std::string name;
        for (const std::string& option : options)
            name += option + " ";
        fs::remove_all(m_Root / "home");
        fs::create_directories(m_Root / "home");
        std::vector<std::string> args = kWindow;
        args.insert(args.end(), options.begin(), options.end());
        // The first run plays a few frames and quits by itself, keeping what it chose.
        const Result first = RunPlayer(m_Root / "OrlimPlayer", args, nullptr,
                                       {{"HOME", (m_Root / "home").string()}, {"DISPLAY", server.Display()}, {"WAYLAND_DISPLAY", ""},
                                        {"ORLIM_TEST_QUIT_AFTER_FRAMES", "5"}});
        EXPECT_EQ(first.status, 0) << name << "\n" << first.output;
        EXPECT_EQ(first.output.find("could not switch resolutions"), std::string::npos) << name << "\n" << first.output;
        PlayerFrame dump;
        std::string log;
        std::vector<std::string> next = kWindow;
        if (options[0] == "-force-gl-ref")
            next.push_back("-force-gl-ref");
        ASSERT_TRUE(DumpScreenWhilePlaying(server.Display(), next, dump, log)) << name << "the next run\n" << log;
        const ColorRegion square = FindColor(dump, kGreen);
        const float side = kSquareShareOfHeight * 300;
        EXPECT_NEAR(float(square.top - square.bottom + 1), side, 4.0f) << name;
        EXPECT_NEAR(float(square.right - square.left + 1), side, 4.0f) << name;
    }
}

// Full screen at half the display's size, without anti-aliasing, with 4 samples and with 8
// (more than the software rasteriser offers), on the legacy device and on the GL core device: the frame fills the display, scaled, so the centred
// square is where and as large as on a frame of the display's own size, and nothing of the
// display is left white.
TEST_F(PlayerWindow, AFullScreenFrameSmallerThanTheDisplayIsScaledToFillIt)
{
    XvfbServer server;
    ASSERT_EQ(server.Start(640, 480), "");
    const ColorRGBA32 kWhite(255, 255, 255, 255);
    for (const std::vector<int>& devices : {std::vector<int>{}, std::vector<int>{17}})
        for (int samples : {0, 4, 8})
        {
            const std::string name = std::string(devices.empty() ? "legacy device, " : "core device, ") + std::to_string(samples) + " samples";
            s_AntiAliasing = samples;
            WriteDataFolder(&AddCentredSquareAtTheQualitysAntiAliasing, devices);
            StorePreferences(320, 240, true);
            PlayerFrame dump;
            std::string log;
            ASSERT_TRUE(DumpScreenWhilePlaying(server.Display(), {}, dump, log)) << name << "\n" << log;
            EXPECT_EQ(log.find("Creating OpenGL 4.5 graphics device") != std::string::npos, !devices.empty()) << name << "\n" << log;
            ASSERT_EQ(dump.width, 640);
            const ColorRegion square = FindColor(dump, kGreen);
            const float side = kSquareShareOfHeight * 480;
            EXPECT_NEAR(square.CentreX(), 319.5f, 3.0f) << name;
            EXPECT_NEAR(square.CentreY(), 239.5f, 3.0f) << name;
            EXPECT_NEAR(float(square.top - square.bottom + 1), side, 5.0f) << name;
            EXPECT_NEAR(float(square.right - square.left + 1), side, 5.0f) << name;
            EXPECT_EQ(FindColor(dump, kWhite, 10).count, 0) << name;
        }
}

// A display that names the second of two X screens (":N.1", 640 by 480 beside an 800 by 600
// first, a window manager on it): the game shows on that screen, full screen at its size or
// windowed cut to it, and that size is what is stored.
TEST_F(PlayerWindow, ADisplayNamingTheSecondScreenShowsTheGameThereAtItsSize)
{
    struct Case { const char* name; std::vector<std::string> args; };
    const Case kCases[] = {
        { "full screen", { "-screen-fullscreen", "1" } },
        { "windowed, larger than the second screen", { "-screen-fullscreen", "0", "-screen-width", "760", "-screen-height", "560" } },
    };
    WriteDataFolder(&AddCentredSquare);
    XvfbServer server;
    ASSERT_EQ(server.StartSeparateScreens(800, 600, 640, 480), "");
    const std::string second = server.Display() + ".1";
    WindowManager manager;
    ASSERT_EQ(manager.Start(second, m_Root / "wm-home"), "");
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_Root / "home");
        PlayerFrame dump;
        std::string log;
        ASSERT_TRUE(DumpScreenWhilePlaying(second, c.args, dump, log, kGreen, SIGTERM)) << "nothing shown on the second screen\n" << log;
        ASSERT_EQ(dump.width, 640);
        ASSERT_EQ(dump.height, 480);
        const ColorRegion square = FindColor(dump, kGreen);
        if (c.args[1] == "1")
        {
            EXPECT_NEAR(float(square.top - square.bottom + 1), kSquareShareOfHeight * 480, 4.0f);
        }
        else
        {
            EXPECT_GT(square.count, 0) << "the window shows no frame";
        }
        // The game's own preferences file, whatever its name.
        PreferenceValue width, height;
        std::error_code error;
        for (const fs::directory_entry& entry : fs::directory_iterator(m_Root / "home/Library/Preferences", error))
        {
            UserDefaults::SetPreferencesPath(entry.path().string());
            UserDefaults::GetValue("Screenmanager Resolution Width", width);
            UserDefaults::GetValue("Screenmanager Resolution Height", height);
        }
        UserDefaults::SetPreferencesPath(std::string());
        ASSERT_TRUE(width.IsInteger() && height.IsInteger()) << log;
        // Cut to the second screen with the manager's frame around it, not to the first.
        EXPECT_LE(width.integer, 640) << log;
        EXPECT_GE(width.integer, 600) << log;
        EXPECT_LE(height.integer, 480) << log;
        EXPECT_GE(height.integer, 440) << log;
    }
}
