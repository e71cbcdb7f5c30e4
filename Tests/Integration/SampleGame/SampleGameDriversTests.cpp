// The sample game in a window of a virtual X server under the drivers a user may have, made
// from Mesa's software rasteriser by its overrides: a 16-bit display, fewer samples than the
// quality level asks, older OpenGL versions, no S3TC, no framebuffer objects and the slower
// rasteriser. Each run either draws the scene its screenshot shows, as the full driver draws
// it, or ends with a message naming what is missing and a failing status; none crashes.
#include <gtest/gtest.h>

#include "VirtualDisplay.h"
#include "Tests/Integration/PlayerProcess.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "Runtime/Testing/PngFile.h"

namespace fs = std::filesystem;

namespace
{
    const fs::path kDriversSampleGame = ORLIM_SAMPLE_GAME_DIR;
    const fs::path kDriversCoreSampleGame = ORLIM_SAMPLE_CORE_GAME_DIR;

    struct DriverRun
    {
        // The exit status, or -1 for a death by a signal.
        int status = -1;
        int signal = 0;
        std::string log;
        fs::path plain;
    };

    struct Driver
    {
        const char* name;
        bool coreDevice;
        int displayDepth;
        std::vector<std::pair<std::string, std::string>> environment;
        std::vector<std::string> options;
        int width, height;
        // Empty when the scene is drawn; else what the refusal names.
        const char* refusal;
        // A line the log must hold, when set.
        const char* logged = nullptr;
    };

    DriverRun Play(const Driver& driver, const fs::path& root)
    {
        DriverRun run;
        const fs::path game = driver.coreDevice ? kDriversCoreSampleGame : kDriversSampleGame;
        fs::remove_all(root);
        fs::create_directories(root / "home");
        fs::copy(game / "Data", root / "Data", fs::copy_options::recursive);
        fs::copy(game / "Resources", root / "Resources", fs::copy_options::recursive);
        std::error_code error;
        // The test player, which ends the game once its first screenshot is written: the
        // slower rasteriser plays no more frames than the judged one needs.
        fs::create_hard_link(kDriversSampleGame.parent_path() / "OrlimTestPlayer", root / "OrlimPlayer", error);
        if (error)
            fs::copy_file(kDriversSampleGame.parent_path() / "OrlimTestPlayer", root / "OrlimPlayer");
        const std::string player = (root / "OrlimPlayer").string(), log = (root / "player.log").string();
        const std::string screen = "-screen 0 1024x768x" + std::to_string(driver.displayDepth);
        const std::string statusFile = (root / "player.status").string();
        std::vector<std::string> command = {player, "-logfile", log, "-screen-fullscreen", "0",
                                            "-screen-width", std::to_string(driver.width), "-screen-height", std::to_string(driver.height)};
        command.insert(command.end(), driver.options.begin(), driver.options.end());
        const std::vector<std::string> args = UnderVirtualDisplay(screen, statusFile, command);
        PlayerLogRecords records(player);
        const pid_t pid = fork();
        if (pid == 0)
        {
            setenv("ORLIM_TEST_LOG_RECORDS", records.Variable().substr(records.Variable().find('=') + 1).c_str(), 1);
            records.HandDown();
            setenv("HOME", (root / "home").c_str(), 1);
            setenv("ORLIM_TEST_QUIT_AFTER_FRAMES", "40", 1);
            for (const auto& [name, value] : driver.environment)
                setenv(name.c_str(), value.c_str(), 1);
            ExecUnderVirtualDisplay(args);
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        // A player ended by a signal shows as 128 + it.
        run.status = PlayerStatusUnderVirtualDisplay(status, statusFile);
        run.signal = run.status > 128 ? run.status - 128 : 0;
        std::ifstream in(log);
        std::stringstream text;
        text << in.rdbuf();
        run.log = text.str();
        records.Judge({ { "the sample game's log", run.log } });
        run.plain = root / "sample-frame30.png";
        return run;
    }

    // The share of the pixels whose colour is off the reference's by more than a rasteriser's
    // rounding and a 16-bit display's steps.
    double DifferingShare(const PngRgbImage& a, const PngRgbImage& b)
    {
        size_t differing = 0;
        for (size_t i = 0; i + 2 < a.rgb.size(); i += 3)
        {
            int off = 0;
            for (int c = 0; c < 3; ++c)
                off = std::max(off, std::abs(int(a.rgb[i + c]) - int(b.rgb[i + c])));
            differing += off > 24 ? 1 : 0;
        }
        return double(differing) / double(a.rgb.size() / 3);
    }
}

TEST(SampleGameDrivers, EachDriverDrawsTheSceneOrEndsNamingWhatIsMissing)
{
    if (access("/usr/bin/xvfb-run", X_OK) != 0)
        GTEST_SKIP() << "no virtual X server on this machine";
    const char* const kNoS3TC = "-GL_EXT_texture_compression_s3tc -GL_S3_s3tc -GL_EXT_texture_compression_dxt1 "
                                "-GL_ANGLE_texture_compression_dxt3 -GL_ANGLE_texture_compression_dxt5";
    const Driver kDrivers[] = {
        {"16-bit display", false, 16, {}, {}, 640, 480, ""},
        {"a quality level asking 8 samples of a driver offering 4", false, 24, {}, {"-screen-quality", "5"}, 640, 480, "",
         "OpenGL context: 4 anti-aliasing samples and 32-bit colour granted (8 samples and 32-bit colour asked for)\n"},
        {"OpenGL 2.1", false, 24, {{"MESA_GL_VERSION_OVERRIDE", "2.1"}}, {}, 640, 480, ""},
        {"OpenGL 3.0", false, 24, {{"MESA_GL_VERSION_OVERRIDE", "3.0"}}, {}, 640, 480, ""},
        {"OpenGL 3.2 on the core device", true, 24, {{"MESA_GL_VERSION_OVERRIDE", "3.2"}}, {}, 640, 480, ""},
        {"no S3TC", false, 24, {{"MESA_EXTENSION_OVERRIDE", kNoS3TC}}, {}, 640, 480, ""},
        {"no framebuffer objects", false, 24, {{"MESA_EXTENSION_OVERRIDE", "-GL_ARB_framebuffer_object -GL_EXT_framebuffer_object"}}, {},
         640, 480, "OpenGL framebuffer objects are required. Your GPU (llvmpipe"},
        // The slower rasteriser in a smaller window, to keep the run short.
        {"softpipe", false, 24, {{"GALLIUM_DRIVER", "softpipe"}}, {}, 320, 240, ""},
    };
    const fs::path base = fs::temp_directory_path() / ("orlim-drivers-sample-" + std::to_string(getpid()));
    // What the full driver draws at each window size.
    PngRgbImage references[2];
    for (int i = 0; i < 2; ++i)
    {
        const Driver full = {"the full driver", false, 24, {}, {}, i == 0 ? 640 : 320, i == 0 ? 480 : 240, ""};
        const DriverRun run = Play(full, base / "reference");
        ASSERT_EQ(run.status, 0) << run.log;
        ASSERT_TRUE(ReadPngRgb(run.plain.string(), references[i])) << run.log;
        ASSERT_EQ(references[i].width, full.width);
    }
    for (const Driver& driver : kDrivers)
    {
        const DriverRun run = Play(driver, base / "run");
        EXPECT_EQ(run.signal, 0) << driver.name << "\n" << run.log;
        EXPECT_EQ(run.log.find("Receiving unhandled"), std::string::npos) << driver.name << "\n" << run.log;
        if (driver.logged != nullptr)
        {
            EXPECT_NE(run.log.find(driver.logged), std::string::npos) << driver.name << "\n" << run.log;
        }
        if (*driver.refusal != '\0')
        {
            EXPECT_EQ(run.status, 1) << driver.name << "\n" << run.log;
            EXPECT_NE(run.log.find(driver.refusal), std::string::npos) << driver.name << "\n" << run.log;
            EXPECT_NE(run.log.find("Failed to initialize engine graphics"), std::string::npos) << driver.name << "\n" << run.log;
            continue;
        }
        ASSERT_EQ(run.status, 0) << driver.name << "\n" << run.log;
        PngRgbImage shot;
        ASSERT_TRUE(ReadPngRgb(run.plain.string(), shot)) << driver.name << "\n" << run.log;
        const PngRgbImage& reference = references[driver.width == 640 ? 0 : 1];
        ASSERT_EQ(shot.width, reference.width) << driver.name;
        ASSERT_EQ(shot.height, reference.height) << driver.name;
        EXPECT_LT(DifferingShare(shot, reference), 0.02) << driver.name;
    }
    fs::remove_all(base);
}
