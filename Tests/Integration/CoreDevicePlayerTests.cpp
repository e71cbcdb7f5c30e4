// A game whose build settings list the GL core renderer plays on it: with a window
// system under Xvfb, and without one on the headless context.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>
#include <unistd.h>

#include "Runtime/Testing/XvfbServer.h"
#include "Tests/Integration/GeneratedDataFolder.h"
#include "Tests/Integration/PlayerProcess.h"

namespace
{
    namespace corefs = std::filesystem;

    // The parameter says whether the player gets a window system. Each run of the test has a
    // scratch folder of its own, made in SetUp and removed in TearDown.
    class CoreDevicePlayer : public ::testing::TestWithParam<bool>
    {
    protected:
        void SetUp() override
        {
            // The flag becomes a digit, so process 4242 uses OrlimCoreDevice-4242-1 with a window
            // system and OrlimCoreDevice-4242-0 without, and the two runs never share a folder.
            const std::string name = "OrlimCoreDevice-" + std::to_string(getpid()) + "-" + std::to_string(GetParam());
            m_Root = corefs::read_symlink("/proc/self/exe").parent_path() / "IntegrationScratch" / name;
            corefs::remove_all(m_Root);
            corefs::create_directories(m_Root);
        }
        // Runs after a failed ASSERT in the test body as well, so the folder is removed either
        // way.
        void TearDown() override { corefs::remove_all(m_Root); }

        corefs::path m_Root;
    };
}

TEST_P(CoreDevicePlayer, BuildSettingsListingRendererSeventeenPlayOnTheCoreDevice)
{
    const bool windowSystem = GetParam();
    const corefs::path player = m_Root / "OrlimPlayer";
    std::error_code error;
    // A link spares copying the binary. It can fail, for instance across file systems; the error
    // code keeps that from throwing, and the file is then copied.
    corefs::create_hard_link(PlayerBinary("OrlimTestPlayer"), player, error);
    if (error)
        corefs::copy_file(PlayerBinary("OrlimTestPlayer"), player);
    GeneratedMainData content;
    content.graphicsAPIs = { 17 };
    // The built-in resources beside the player, as a game ships them: each frame is presented through their blit.
    content.contentsFolder = m_Root.string();
    ASSERT_TRUE(WriteGeneratedDataFolder((m_Root / "Data").string(), content));

    // Declared outside the branch that starts it, because the display must last until RunPlayer
    // has returned.
    XvfbServer server;
    std::vector<std::pair<std::string, std::string>> environment = { { "HOME", (m_Root / "home").string() },
                                                                      { "WAYLAND_DISPLAY", "" },
                                                                      { "ORLIM_TEST_QUIT_AFTER_FRAMES", "5" } };
    if (windowSystem)
    {
        ASSERT_EQ(server.Start(800, 600), "");
        environment.push_back({ "DISPLAY", server.Display() });
    }
    else
        environment.push_back({ "DISPLAY", "" });
    Result result = RunPlayer(player, { "-screen-fullscreen", "0", "-screen-width", "320", "-screen-height", "240" }, nullptr, environment);
    EXPECT_EQ(result.status, 0) << result.output;
    // Status 0 does not tell which device was made, so the log must name it. The renderer and
    // version lines tie the test to Mesa's software renderer: a hardware driver's log would fail
    // here.
    for (const char* line : { "OPENGL LOG: Creating OpenGL 4.5 graphics device\n", "Renderer: llvmpipe", "Version:  4.5 (Core Profile) Mesa",
                              "GLES:     0\n" })
        EXPECT_NE(result.output.find(line), std::string::npos) << line << "\n" << result.output;
    EXPECT_EQ(result.output.find("Failed to initialize engine graphics"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("could not be loaded from the resource file"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("Creating OpenGL ES"), std::string::npos) << result.output;
    // The built-in resources carry a program for this device in every shader: none falls back.
    EXPECT_EQ(result.output.find("Shader Unsupported"), std::string::npos) << result.output;
    // Both sides are truth values, so one line checks both runs: with a window system the word
    // must be absent, without one it must be present.
    EXPECT_EQ(result.output.find("headless") == std::string::npos, windowSystem) << result.output;
    // The X server's renderer query reports video memory; the headless platform has none, and says so.
    EXPECT_EQ(result.output.find("OPENGL LOG: the driver does not report its video memory: assuming 1024 MB\n") == std::string::npos, windowSystem)
        << result.output;
}

// Instance 0 is the run under Xvfb and instance 1 the headless one, the reverse of the digits in
// their folder names.
INSTANTIATE_TEST_SUITE_P(WindowSystem, CoreDevicePlayer, ::testing::Values(true, false));

namespace
{
    // A plain fixture, since GetParam has no value in a TEST_F. Its folder has another prefix than
    // the parameterized fixture's, so both can live in one process.
    class CoreDevicePlayerOnTheHeadlessContext : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            m_Root = corefs::read_symlink("/proc/self/exe").parent_path() / "IntegrationScratch" / ("OrlimCoreResources-" + std::to_string(getpid()));
            corefs::remove_all(m_Root);
            corefs::create_directories(m_Root);
        }
        void TearDown() override { corefs::remove_all(m_Root); }

        corefs::path m_Root;
    };
}

// Built-in resources from a build for the legacy device alone: the player says once which
// file has no programs for its device, and plays on.
TEST_F(CoreDevicePlayerOnTheHeadlessContext, BuiltinResourcesWithoutCoreProgramsAreNamedOnceInTheLog)
{
    const corefs::path player = m_Root / "OrlimPlayer";
    std::error_code error;
    corefs::create_hard_link(PlayerBinary("OrlimTestPlayer"), player, error);
    if (error)
        corefs::copy_file(PlayerBinary("OrlimTestPlayer"), player);
    GeneratedMainData content;
    content.graphicsAPIs = { 17 };
    // This puts the resources under m_Root, and the log line expected below is built from that
    // same path.
    content.contentsFolder = m_Root.string();
    // The only setting that differs from the headless run of the test above.
    content.builtinLegacyProgramsOnly = true;
    ASSERT_TRUE(WriteGeneratedDataFolder((m_Root / "Data").string(), content));
    Result result = RunPlayer(player, { "-screen-fullscreen", "0", "-screen-width", "320", "-screen-height", "240" }, nullptr,
                              { { "HOME", (m_Root / "home").string() }, { "DISPLAY", "" }, { "WAYLAND_DISPLAY", "" },
                                { "ORLIM_TEST_QUIT_AFTER_FRAMES", "5" } });
    // Missing programs are no reason to stop: the player still has to end normally after its five
    // frames.
    EXPECT_EQ(result.status, 0) << result.output;
    // The whole sentence is matched, full path included, so a message about another file does not
    // count.
    const std::string line = "The built-in resources file " + (m_Root / "Resources/orlim default resources").string() +
                             " has no shader programs for this graphics device (it was written for another): its shaders draw nothing here";
    const size_t first = result.output.find(line);
    EXPECT_NE(first, std::string::npos) << line << "\n" << result.output;
    // The search resumes one character past the first match, so a second copy anywhere later
    // fails. If there was no first match, npos + 1 wraps to 0, the whole output is searched,
    // nothing is found, and only the check above reports the failure.
    EXPECT_EQ(result.output.find(line, first + 1), std::string::npos) << "named once: " << result.output;
}
