// The sample game in a window of a virtual X server, once with the device behind its
// render thread and once with the client driving the device from the main thread: the
// player says which it made, both pictures are the same pixels, and the frame's
// statistics count what the scene holds, the small meshes of one material as one batch.
#include <gtest/gtest.h>

#include "VirtualDisplay.h"
#include "Runtime/Testing/ExpectedLog.h"
#include "Tests/Integration/PlayerProcess.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "Runtime/Testing/PngFile.h"
#include "Tools/MakeSampleGame/SampleView.h"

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
        const std::string statusFile = (root / "player.status").string();
        PlayerLogRecords records(player);
        const pid_t pid = fork();
        if (pid == 0)
        {
            setenv("ORLIM_TEST_LOG_RECORDS", records.Variable().substr(records.Variable().find('=') + 1).c_str(), 1);
            records.HandDown();
            setenv("HOME", (root / "home").c_str(), 1);
            setenv("ORLIM_TEST_QUIT_AFTER_FRAMES", "100000", 1);
            setenv("ORLIM_TEST_REPORT_STATS", "40", 1);
            ExecUnderVirtualDisplay(UnderVirtualDisplay("-screen 0 1024x768x24", statusFile,
                                                        {player, "-logfile", log, "-screen-fullscreen", "0", "-screen-width", "640", "-screen-height", "480", option}));
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        run.status = PlayerStatusUnderVirtualDisplay(status, statusFile);
        std::ifstream in(log);
        std::stringstream text;
        text << in.rdbuf();
        run.log = text.str();
        records.Judge({ { "the sample game's log", run.log } });
        run.plain = root / "sample-frame30.png";
        run.twice = root / "sample-frame60-x2.png";
        return run;
    }

    struct FrameCounts
    {
        int batches = 0, batched = 0, calls = 0;
        // Meshes of one material drawn in one pass: small meshes merge into one dynamic batch.
        void Pass(int meshes)
        {
            if (meshes > 1)
            {
                ++batches;
                batched += meshes;
            }
            ++calls;
        }
    };

    // What the counted frame (the 40th, the LOD group still near, the mirror's probe rendered
    // on waking) draws of the scene as the writer placed it. The lit parts (one group a
    // material) go through the sun's shadow casters, whose one pass merges all of them into
    // one batch, the camera's depth texture for the screen-space shadows and the lit pass,
    // where each material's meshes merge; the fountain's point light reaches the ground alone
    // and adds its second draw. Everything else is drawn once: unlit (no shadows, no depth),
    // particles, the terrain's parts and the texts.
    FrameCounts ExpectedFrameCounts()
    {
        using namespace SampleView;
        const int kLitGroups[] = {int(std::size(kCubeCentresX)), 1 /* ground */, kStackBoxCount, 1 /* thrown box */, 1 /* the walker's obstacle */};
        FrameCounts counts;
        int casters = 0;
        for (int meshes : kLitGroups)
            casters += meshes;
        counts.Pass(casters);
        for (int pass = 0; pass < 2; ++pass)
            for (int meshes : kLitGroups)
                counts.Pass(meshes);
        counts.Pass(1); // the point light on the ground
        // The terrain's heightmap in patches of 32 x 32 quads, each drawn with the layers
        // near or with the base map far; the near tree's bark and leaves; the far trees as
        // one combined billboard mesh; the grass strip, within one patch of detail cells.
        const int patchesPerSide = (kTerrainResolution - 1) / 32;
        const int terrainDraws = patchesPerSide * patchesPerSide + 2 + 1 + 1;
        // The second camera's sprites, of one material, merge into one batch.
        counts.Pass(kOverlay2DBoxCount + 1);
        const int onceEach[] = {
            1,            // the sky
            2,            // the sparkle and the fountain, particle systems drawn apart
            terrainDraws, //
            1,            // the LOD group's first level
            1,            // the mirror
            1,            // the lift
            1,            // the beacon from the bundle
            2,            // the walker: its skinning on the GPU counts as a call, then its draw
            1,            // the text mesh
            1,            // the GUI text, on the camera's GUI layer
        };
        for (int draws : onceEach)
            counts.calls += draws;
        // The overlay canvas and the immediate-mode button add nothing to these counts.
        return counts;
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
    // The game plays without the engine's built-in resources, which the counted frame does not
    // draw: what is looked up in them is missing, each said once a run and then counted as the
    // lookups go on, and the blit they would give is not there.
    const char* const kLookedUp[] = {
        "Arial.ttf", "Camera-DepthNormalTexture.shader", "CubeBlend.shader", "CubeBlur.shader", "CubeCopy.shader", "Font.shader",
        "GIDebug/TextureUV.shader", "GIDebug/UV1sAsPositions.shader", "GIDebug/VertexColors.shader", "GUISkin", "GameSkin/GameSkin.guiskin",
        "Internal-BlitCopy.shader", "Internal-Clear.shader", "Internal-Colored.shader", "Internal-CombineDepthNormals.shader",
        "Internal-DeferredShading.shader", "Internal-ErrorShader.shader", "Internal-Flare.shader", "Internal-GUITexture.shader",
        "Internal-GUITextureBlit.shader", "Internal-GUITextureClip.shader", "Internal-GUITextureClipText.shader", "Internal-Halo.shader",
        "Internal-PrePassCollectShadows.shader", "Internal-PrePassLighting.shader", "Sprites-Default.mat", "Sprites-Default.shader",
        "Unlit-Color.shader",
    };
    std::string anyLookedUp;
    std::vector<std::string> missingPatterns;
    for (const char* name : kLookedUp)
    {
        std::string escaped;
        for (const char* c = name; *c != '\0'; ++c)
            escaped += *c == '.' ? std::string("\\.") : std::string(1, *c);
        anyLookedUp += (anyLookedUp.empty() ? "" : "|") + escaped;
        missingPatterns.push_back("^The resource " + escaped + " could not be loaded from the resource file!$");
    }
    // Each run is judged as it ends, under its own declarations.
    const auto playJudged = [&](const char* option, const fs::path& folder) {
        // At least once in the run: a rare lookup more than ten seconds after its last report is
        // reported plainly again, so a slow run may log it twice.
        std::vector<std::unique_ptr<AllowLoggedMatching>> missingOnce;
        for (const std::string& pattern : missingPatterns)
            missingOnce.push_back(std::make_unique<AllowLoggedMatching>(LogType_Error, pattern));
        const AllowLoggedMatching missingCounted(
            LogType_Error, "^The resource (" + anyLookedUp + ") could not be loaded from the resource file! \\(lookups failed since the last report: [0-9]+\\)$");
        const ExpectLogged noBlit(LogType_Error, "Unable to use Blit. Shader is not yet initialized!", 6);
        const ExpectLogged noResources(LogType_Error, "/Resources/orlim default resources' does not exist.", 1);
        const ThreadedSampleRun run = Play(option, folder);
        for (size_t i = 0; i < missingOnce.size(); ++i)
            EXPECT_GE(missingOnce[i]->Count(), 1) << option << ": " << kLookedUp[i];
        return run;
    };
    const ThreadedSampleRun threaded = playJudged("-force-gfx-mt", base / "mt");
    const ThreadedSampleRun direct = playJudged("-force-gfx-st", base / "st");
    ASSERT_EQ(threaded.status, 0) << threaded.log;
    ASSERT_EQ(direct.status, 0) << direct.log;
    EXPECT_NE(threaded.log.find("GfxDevice: creating device client; threaded=1"), std::string::npos);
    EXPECT_NE(direct.log.find("GfxDevice: creating device client; threaded=0"), std::string::npos);
    ExpectSamePixels(threaded.plain, direct.plain);
    ExpectSamePixels(threaded.twice, direct.twice);
    const FrameCounts expected = ExpectedFrameCounts();
    const std::string line = "Frame statistics: " + std::to_string(expected.batches) + " dynamic batches, " + std::to_string(expected.batched) +
                             " batched draw calls, " + std::to_string(expected.calls) + " draw calls";
    // The same whichever thread drove the device.
    for (const ThreadedSampleRun* run : {&threaded, &direct})
        EXPECT_NE(run->log.find(line), std::string::npos) << line << "\n" << run->log;
    fs::remove_all(base);
}
