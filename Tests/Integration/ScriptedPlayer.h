#pragma once

// A game folder of its own for a scenario that runs the player as a process: the
// player beside a data folder written from the content, with the engine assembly
// and the test scripts in its "Managed" folder.

class DataFolderWriter;
namespace Orlim { class GameObject; }

#include <gtest/gtest.h>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>
#include "Runtime/Testing/ExpectedLog.h"
#include "Runtime/Testing/PngFile.h"
#include "Tests/Integration/GeneratedDataFolder.h"
#include "Tests/Integration/PlayerProcess.h"

// The player's path; the folder is made afresh. The binary is the player or a test build
// of it, installed under the player's name.
inline std::filesystem::path InstallScriptedPlayer(const std::filesystem::path& root, const GeneratedMainData& content,
                                                   const char* binary = "OrlimPlayer")
{
    namespace fs = std::filesystem;
    fs::remove_all(root);
    fs::create_directories(root);
    const fs::path player = root / "OrlimPlayer";
    std::error_code error;
    fs::create_hard_link(PlayerBinary(binary), player, error);
    if (error)
        fs::copy_file(PlayerBinary(binary), player);
    // The assemblies go first: a writer that stores script fields loads them.
    fs::create_directories(root / "Data/Managed");
    fs::copy_file(ORLIM_MANAGED_BUILD_DIR "/OrlimEngine.dll", root / "Data/Managed/OrlimEngine.dll");
    fs::copy_file(ORLIM_MANAGED_BUILD_DIR "/TestScripts/Assembly-CSharp.dll", root / "Data/Managed/Assembly-CSharp.dll");
    EXPECT_TRUE(WriteGeneratedDataFolder((root / "Data").string(), content));
    return player;
}

// A game's pictures, moved out of its folder: dropped when its result goes out of scope
// with the test passing so far, kept for whoever reads a failure.
class KeptPictures
{
public:
    KeptPictures() = default;
    KeptPictures(KeptPictures&& other) noexcept : m_Folder(std::exchange(other.m_Folder, {})) {}
    KeptPictures& operator=(KeptPictures&&) = delete;
    void Hold(const std::filesystem::path& folder) { m_Folder = folder; }
    ~KeptPictures()
    {
        if (m_Folder.empty())
            return;
        if (::testing::Test::HasFailure())
        {
            std::fprintf(stderr, "The pictures are kept in %s\n", m_Folder.c_str());
            return;
        }
        std::error_code error;
        std::filesystem::remove_all(m_Folder, error);
        std::filesystem::remove(m_Folder.parent_path(), error);
    }

private:
    std::filesystem::path m_Folder;
};

// What a game of one script played headless (off screen, on the headless EGL context) left
// beside its data: the lines of "<name>.txt", the 64 x 64 picture of "<name>.png" and, for a
// game that shows a later state too, that of "<name>-after.png", and for one that renders
// from inside a step too, that of "<name>-during.png".
struct HeadlessScriptedGame
{
    int status = -1;
    std::string lines;
    std::string log;
    PngRgbImage picture;
    bool pictureRead = false;
    PngRgbImage after;
    bool afterRead = false;
    PngRgbImage during;
    bool duringRead = false;
    KeptPictures kept;

    std::string Pixel(int x, int y) const { return PixelOf(picture, x, y); }
    std::string PixelAfter(int x, int y) const { return PixelOf(after, x, y); }
    std::string PixelDuring(int x, int y) const { return PixelOf(during, x, y); }

    static std::string PixelOf(const PngRgbImage& image, int x, int y)
    {
        const uint8_t* p = &image.rgb[(size_t(y) * image.width + x) * 3];
        return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
    }
};

// A device a game's pictures are checked on: the player's options, the renderers its build
// lists (the player's default when none), and the log's sign that this device was made:
// a line it shows, or one it must not. A lagging row plays on the test build of the player,
// its render thread held back until the main thread waits for it.
struct PlayerDeviceRow
{
    const char* name;
    std::vector<std::string> arguments;
    std::vector<int> graphicsAPIs;
    const char* shows;
    const char* lacks;
    bool lagging = false;
};

inline const std::vector<PlayerDeviceRow>& PlayerDeviceRows()
{
    static const std::vector<PlayerDeviceRow> rows = {
        { "legacy-direct", { "-force-gfx-direct" }, {}, nullptr, "creating device client" },
        { "legacy-threaded", { "-force-gfx-mt" }, {}, "GfxDevice: creating device client; threaded=1\n", nullptr },
        { "legacy-threaded-lagging", { "-force-gfx-mt" }, {}, "Test player: the render thread lags\n", nullptr, true },
        { "glcore", {}, { 17 }, "Creating OpenGL 4.5 graphics device\n", nullptr },
    };
    return rows;
}

// A row's options and environment added to a game's: a lagging row's test build holds its
// render thread, and the game's script quits it, not the test build's frame count.
inline void PlayOnRow(const PlayerDeviceRow& row, std::vector<std::string>& arguments, std::vector<std::pair<std::string, std::string>>& environment)
{
    arguments.insert(arguments.end(), row.arguments.begin(), row.arguments.end());
    if (row.lagging)
        environment.insert(environment.end(), {{"ORLIM_TEST_LAG_RENDER_THREAD", "1"}, {"ORLIM_TEST_QUIT_AFTER_FRAMES", "100000"}});
}

inline void ExpectPlayedOn(const PlayerDeviceRow& row, const std::string& log)
{
    if (row.shows != nullptr)
    {
        EXPECT_NE(log.find(row.shows), std::string::npos) << row.name << "\n" << log;
    }
    if (row.lacks != nullptr)
    {
        EXPECT_EQ(log.find(row.lacks), std::string::npos) << row.name << "\n" << log;
    }
}

// activeTargetReleases: how many times at most the test build's run of the game may say it released
// the active render texture (a camera that keeps its target says so once as the game ends).
inline HeadlessScriptedGame PlayHeadlessScriptedGame(const std::string& name, const char* script,
                                                     void (*addSceneObjects)(DataFolderWriter&, const std::vector<Orlim::GameObject*>&),
                                                     const PlayerDeviceRow* device = nullptr, int activeTargetReleases = 1)
{
    namespace fs = std::filesystem;
    const std::string folder = name + (device != nullptr ? std::string("-") + device->name : std::string()) + "-" + std::to_string(getpid());
    const fs::path root = fs::read_symlink("/proc/self/exe").parent_path() / "IntegrationScratch" / folder;
    GeneratedMainData content;
    content.assemblyNames = {"OrlimEngine.dll", "", "Assembly-CSharp.dll"};
    content.scripts = {script};
    content.sceneObjects = 0;
    content.addSceneObjects = addSceneObjects;
    content.contentsFolder = root.string();
    std::vector<std::string> arguments = {"-screen-fullscreen", "0", "-screen-width", "160", "-screen-height", "120"};
    if (device != nullptr)
        content.graphicsAPIs = device->graphicsAPIs;
    const bool lagging = device != nullptr && device->lagging;
    const fs::path player = InstallScriptedPlayer(root, content, lagging ? "OrlimTestPlayer" : "OrlimPlayer");
    std::vector<std::pair<std::string, std::string>> environment = {{"HOME", (root / "home").string()}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}};
    if (device != nullptr)
        PlayOnRow(*device, arguments, environment);
    HeadlessScriptedGame game;
    // A game's camera that keeps its target texture and stays enabled draws into the target every
    // frame and leaves it active; destroyed as the game ends, it releases its target while it is
    // still active, and says so once. The test build's records show each time; any other such
    // release in the run (a pooled texture's) is one too many, and a game ending with no target
    // active says none. The shipped player's line has no failure word and is not judged.
    std::optional<AllowLoggedAtMost> activeReleased;
    if (lagging && activeTargetReleases > 0)
        activeReleased.emplace(LogType_Error, "Releasing render texture that is set to be RenderTexture.active!", activeTargetReleases);
    Result result = RunPlayer(player, arguments, nullptr, environment);
    game.status = result.status;
    {
        std::ifstream in(root / "Data" / (name + ".txt"));
        game.lines.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    game.log = "status " + std::to_string(result.status) + "\n" + game.lines + result.output;
    const auto readPicture = [&](const std::string& file, PngRgbImage& image)
    {
        return fs::exists(root / "Data" / file) && ReadPngRgb((root / "Data" / file).string(), image) && image.width == 64 && image.height == 64;
    };
    game.pictureRead = readPicture(name + ".png", game.picture);
    game.afterRead = readPicture(name + "-after.png", game.after);
    game.duringRead = readPicture(name + "-during.png", game.during);
    const fs::path kept = root.parent_path() / "kept" / folder;
    fs::remove_all(kept);
    for (const std::string& picture : {name + ".png", name + "-after.png", name + "-during.png"})
        if (fs::exists(root / "Data" / picture))
        {
            fs::create_directories(kept);
            fs::rename(root / "Data" / picture, kept / picture);
        }
    if (fs::exists(kept))
        game.kept.Hold(kept);
    fs::remove_all(root);
    return game;
}
