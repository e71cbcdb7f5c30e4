// A game whose script makes a texture, a material and a mesh at run time for each way a
// script holds objects (a static field, a private field, a List, a Dictionary, a coroutine's
// local, an array, a serialized field), loads its next scene and cleans up unused assets:
// each set is still there, reads back and draws its own colour in its column of the
// screen dump. Once the script lets go of them all, the next clean-up removes every set.
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Testing/PngFile.h"
#include "Tests/Integration/GeneratedDataFolder.h"
#include "Tests/Integration/PlayerProcess.h"
#include "Tests/Integration/ScriptedPlayer.h"
#include "Tools/DataFolderWriter/DataFolderWriter.h"

namespace
{
    namespace heldfs = std::filesystem;

    const char* const kWays[] = { "static", "private", "list", "dictionary", "coroutine", "array", "serialized" };
    const int kWayCount = 7;

    // The scene the script loads: a single game object.
    void AddNextScene(DataFolderWriter& writer, const std::vector<Orlim::GameObject*>&)
    {
        const int next = writer.AddScene("Assets/Next.scene");
        writer.CreateGameObject(next, "Next root");
    }

    std::string ReadWholeFile(const heldfs::path& path)
    {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::string Pixel(const PngRgbImage& picture, int x, int y)
    {
        const uint8_t* p = &picture.rgb[(size_t(y) * picture.width + x) * 3];
        return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
    }

    // Every mix of full red, green and blue but black, as the script colours its sets.
    std::string ColourOf(int way, const char* full)
    {
        const int bits = way + 1;
        const std::string on = full, off = "0";
        return ((bits & 1) ? on : off) + "," + ((bits & 2) ? on : off) + "," + ((bits & 4) ? on : off);
    }
}

TEST(HeldAssetsPlayer, ObjectsHeldByScriptsSurviveTheSceneLoadAndCleanUpAndGoOnceLetGo)
{
    const heldfs::path root = heldfs::read_symlink("/proc/self/exe").parent_path() / "IntegrationScratch" / ("held-" + std::to_string(getpid()));
    GeneratedMainData content;
    content.assemblyNames = {"OrlimEngine.dll", "", "Assembly-CSharp.dll"};
    content.scripts = {"HeldAssets"};
    content.sceneObjects = 0;
    content.addSceneObjects = &AddNextScene;
    content.contentsFolder = root.string();
    const heldfs::path player = InstallScriptedPlayer(root, content);

    Result result = RunPlayer(player, {"-screen-fullscreen", "0", "-screen-width", "160", "-screen-height", "120"}, nullptr,
                              {{"HOME", (root / "home").string()}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
    const std::string lines = ReadWholeFile(root / "Data" / "held.txt");
    const std::string log = "status " + std::to_string(result.status) + "\n" + lines + result.output;
    PngRgbImage picture;
    const bool shot = ReadPngRgb((root / "Data" / "held.png").string(), picture) && picture.width == 64 && picture.height == 64;
    heldfs::remove_all(root);
    ASSERT_EQ(result.status, 0) << log;

    for (int way = 0; way < kWayCount; ++way)
    {
        const std::string alive = std::string("alive ") + kWays[way] + " texture True material True mesh True pixel " + ColourOf(way, "1") + " vertices 4\n";
        EXPECT_NE(lines.find(alive), std::string::npos) << kWays[way] << "\n" << log;
        const std::string left = std::string("left ") + kWays[way] + " 0\n";
        EXPECT_NE(lines.find(left), std::string::npos) << kWays[way] << "\n" << log;
    }
    ASSERT_TRUE(shot) << log;
    for (int way = 0; way < kWayCount; ++way)
        EXPECT_EQ(Pixel(picture, int((way + 0.5f) * 64 / kWayCount), 32), ColourOf(way, "255")) << kWays[way];
    // Between the columns, the clear colour.
    EXPECT_EQ(Pixel(picture, 0, 32), "0,0,0");
    EXPECT_EQ(Pixel(picture, 32, 4), "0,0,0");
}
