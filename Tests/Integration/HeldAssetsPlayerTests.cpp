// A game whose script makes a texture, a material and a mesh at run time for each way a
// script holds objects (a static field, a private field, a List, a Dictionary, a coroutine's
// local, an array, a serialized field, a volatile static field, a struct in a static field,
// a static field of a generic class), loads its next scene and cleans up unused assets: each
// set is still there, reads back and (the first seven) draws its own colour in its column of
// the screen dump. Once the script lets go of them all, the next clean-up removes every set.
#include <gtest/gtest.h>
#include <string>

#include "Runtime/BaseClasses/GameObject.h"
#include "Tests/Integration/ScriptedPlayer.h"
#include "Tools/DataFolderWriter/DataFolderWriter.h"

namespace
{
    const char* const kWays[] = { "static", "private", "list", "dictionary", "coroutine", "array", "serialized", "volatile static", "static struct", "generic static" };
    const int kWayCount = 10;
    const int kDrawnWays = 7;

    // The scene the script loads: a single game object.
    void AddNextScene(DataFolderWriter& writer, const std::vector<Orlim::GameObject*>&)
    {
        const int next = writer.AddScene("Assets/Next.scene");
        writer.CreateGameObject(next, "Next root");
    }

    // Every mix of full red, green and blue but black for the drawn ways, as the script
    // colours its sets.
    std::string ColourOf(int way, const char* full)
    {
        const int bits = way + 1;
        const std::string on = full, off = "0";
        return ((bits & 1) ? on : off) + "," + ((bits & 2) ? on : off) + "," + ((bits & 4) ? on : off);
    }
}

TEST(HeldAssetsPlayer, ObjectsHeldByScriptsSurviveTheSceneLoadAndCleanUpAndGoOnceLetGo)
{
    const HeadlessScriptedGame game = PlayHeadlessScriptedGame("held", "HeldAssets", &AddNextScene);
    ASSERT_EQ(game.status, 0) << game.log;
    for (int way = 0; way < kWayCount; ++way)
    {
        const std::string alive = std::string("alive ") + kWays[way] + " texture True material True mesh True pixel " + ColourOf(way, "1") + " vertices 4\n";
        EXPECT_NE(game.lines.find(alive), std::string::npos) << kWays[way] << "\n" << game.log;
        const std::string left = std::string("left ") + kWays[way] + " 0\n";
        EXPECT_NE(game.lines.find(left), std::string::npos) << kWays[way] << "\n" << game.log;
    }
    ASSERT_TRUE(game.pictureRead) << game.log;
    for (int way = 0; way < kDrawnWays; ++way)
        EXPECT_EQ(game.Pixel(int((way + 0.5f) * 64 / kDrawnWays), 32), ColourOf(way, "255")) << kWays[way];
    // Between the columns, the clear colour.
    EXPECT_EQ(game.Pixel(0, 32), "0,0,0");
    EXPECT_EQ(game.Pixel(32, 4), "0,0,0");
}
