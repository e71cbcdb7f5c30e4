// A renderer's own material, as a game tints one object through renderer.material: a copy
// named after its source, made once per renderer and slot and stored in the slot, drawn in
// its own colour while the other users of the source keep theirs; on every device row.
#include <gtest/gtest.h>
#include <string>

#include "Tests/Integration/ScriptedPlayer.h"

TEST(InstancedMaterialPlayer, ARenderersOwnMaterialIsACopyInItsSlotAndOnlyThatRendererChangesColour)
{
    const char* const kLines[] = {
        "own Paint (Instance) True\n",
        "again True Paint (Instance)\n",
        "slot True\n",
        "right True\n",
        "paint 0.0\n",
        "two 2 Paint (Instance) Paint (Instance) True True True\n",
    };
    // Quads 0.8 across at (-0.5, -0.5), (0.5, -0.5) and (0, 0.5) under a camera two units
    // high: around pixels (16, 48), (48, 48) and (32, 16).
    struct Case { const char* what; int x, y; const char* rgb; };
    const Case kPixels[] = {
        { "the tinted copy", 16, 48, "0,255,0" },
        { "the shared material", 48, 48, "255,0,0" },
        { "the copies of the two slots", 32, 16, "255,0,0" },
        { "the clear colour", 4, 4, "0,0,255" },
    };
    for (const PlayerDeviceRow& device : PlayerDeviceRows())
    {
        SCOPED_TRACE(device.name);
        const HeadlessScriptedGame game = PlayHeadlessScriptedGame("instanced", "InstancedMaterials", nullptr, &device);
        ASSERT_EQ(game.status, 0) << game.log;
        ExpectPlayedOn(device, game.log);
        for (const char* line : kLines)
            EXPECT_NE(game.lines.find(line), std::string::npos) << line << game.log;
        ASSERT_TRUE(game.pictureRead) << game.log;
        for (const Case& c : kPixels)
            EXPECT_EQ(game.Pixel(c.x, c.y), c.rgb) << c.what << "\n" << game.log;
    }
}
