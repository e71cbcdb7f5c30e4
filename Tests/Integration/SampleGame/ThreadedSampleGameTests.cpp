// The sample game in a window of a virtual X server, once with the device behind its
// render thread and once with the client driving the device from the main thread: the
// player says which it made, both pictures are the same pixels, and the frame's
// statistics count the small meshes of one material as one dynamic batch.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "Runtime/Testing/PngFile.h"

namespace fs = std::filesystem;

namespace
{
    const fs::path kThreadedSampleGame = ORLIM_SAMPLE_GAME_DIR;

    struct ThreadedSampleRun
    {
        int status = -1;
        std::string log;
        fs::path plain;
        fs::path twice;
    };

    // The sample's data beside the test player, which adds the statistics hook; the game's
    // script takes its screenshots and quits by itself.
    ThreadedSampleRun Play(const std::string& option, const fs::path& root)
    {
        ThreadedSampleRun run;
        fs::remove_all(root);
        fs::create_directories(root / "home");
        fs::copy(kThreadedSampleGame / "Data", root / "Data", fs::copy_options::recursive);
        std::error_code error;
        fs::create_hard_link(kThreadedSampleGame.parent_path() / "OrlimTestPlayer", root / "OrlimPlayer", error);
        if (error)
            fs::copy_file(kThreadedSampleGame.parent_path() / "OrlimTestPlayer", root / "OrlimPlayer");
        const std::string player = (root / "OrlimPlayer").string();
        const std::string log = (root / "player.log").string();
        const pid_t pid = fork();
        if (pid == 0)
        {
            setenv("HOME", (root / "home").c_str(), 1);
            setenv("ORLIM_TEST_QUIT_AFTER_FRAMES", "100000", 1);
            setenv("ORLIM_TEST_REPORT_STATS", "40", 1);
            execl("/usr/bin/xvfb-run", "xvfb-run", "-a", "-s", "-screen 0 1024x768x24", player.c_str(), "-logfile", log.c_str(),
                  "-screen-fullscreen", "0", "-screen-width", "640", "-screen-height", "480", option.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::ifstream in(log);
        std::stringstream text;
        text << in.rdbuf();
        run.log = text.str();
        run.plain = root / "sample-frame30.png";
        run.twice = root / "sample-frame60-x2.png";
        return run;
    }

    void ExpectSamePixels(const fs::path& threaded, const fs::path& direct)
    {
        PngRgbImage a, b;
        ASSERT_TRUE(ReadPngRgb(threaded.string(), a)) << threaded;
        ASSERT_TRUE(ReadPngRgb(direct.string(), b)) << direct;
        ASSERT_EQ(a.width, b.width);
        ASSERT_EQ(a.height, b.height);
        ASSERT_GT(a.width, 0);
        size_t differing = 0;
        for (size_t i = 0; i < a.rgb.size(); ++i)
            differing += a.rgb[i] != b.rgb[i] ? 1 : 0;
        EXPECT_EQ(differing, 0u) << threaded << " against " << direct;
    }
}

TEST(ThreadedSampleGame, TheRenderThreadShowsExactlyWhatTheMainThreadDrawsAndBatchesTheTwoCubesAsOne)
{
    if (access("/usr/bin/xvfb-run", X_OK) != 0)
        GTEST_SKIP() << "no virtual X server on this machine";
    const fs::path base = fs::temp_directory_path() / ("orlim-threaded-sample-" + std::to_string(getpid()));
    const ThreadedSampleRun threaded = Play("-force-gfx-mt", base / "mt");
    const ThreadedSampleRun direct = Play("-force-gfx-st", base / "st");
    ASSERT_EQ(threaded.status, 0) << threaded.log;
    ASSERT_EQ(direct.status, 0) << direct.log;
    EXPECT_NE(threaded.log.find("GfxDevice: creating device client; threaded=1"), std::string::npos);
    EXPECT_NE(direct.log.find("GfxDevice: creating device client; threaded=0"), std::string::npos);
    ExpectSamePixels(threaded.plain, direct.plain);
    ExpectSamePixels(threaded.twice, direct.twice);
    // The frame draws two cubes of one material, the ground, three stack boxes of one
    // material, the thrown box, two particle systems of one material, the terrain and the
    // sky. The sun's shadow casters share one pass and merge all seven meshes; the camera's
    // depth texture and the lit pass each merge the two cubes and the three stack boxes, and
    // draw the ground and the thrown box alone: five dynamic batches of 7 + 5 + 5 draws, and
    // 1 + 4 + 4 draw calls. The lit pass also draws the two particle systems apart, for only
    // the fountain is in the point light's reach, the terrain's first patch (it casts no
    // shadow) and the sky, and the point light adds the ground's second draw:
    // 1 + 4 + 4 + 2 + 1 + 1 + 1. The second camera's four sprites of one
    // material merge into a sixth batch of 4 draws in one call, and the LOD group, still near
    // at the counted frame, draws its first level's cube alone (it casts no shadow), and so
    // does the mirror (the marker it reflects is behind the camera; the probe rendered once,
    // on waking). The unlit lift and the beacon from the bundle add one draw each; the box the
    // walker goes round joins the casters' batch (8 draws), and with the skinned walker the two
    // add four draws. The terrain's 65 x 65 heightmap is drawn as its four quarters (the
    // near two with the layers, the far two with the base map), three draws more; its near
    // tree draws its bark and its leaves, the far trees go as one combined billboard mesh and
    // the grass as one patch: 30 draw calls. The same whichever thread drove the device.
    for (const ThreadedSampleRun* run : {&threaded, &direct})
        EXPECT_NE(run->log.find("Frame statistics: 6 dynamic batches, 22 batched draw calls, 30 draw calls"), std::string::npos) << run->log;
    fs::remove_all(base);
}
