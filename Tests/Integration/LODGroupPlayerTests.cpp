// LOD groups a game makes while it plays, after its camera has drawn (an instantiated
// prefab, a spawned object): each shows or hides by its own level heights, as the group
// loaded with the scene does, and a group that goes leaves the others as they were; on
// every device row.
#include <gtest/gtest.h>
#include <string>

#include "Tests/Integration/ScriptedPlayer.h"

TEST(LODGroupPlayer, GroupsMadeAfterTheCameraDrewShowAndHideByTheirOwnLevels)
{
    // The camera is two units high over 64 pixels: a quad 0.8 across at (x, y) covers about
    // 26 pixels around (32 + 32x, 32 - 32y).
    struct Case { const char* what; int x, y; const char* first; const char* after; };
    const Case kCases[] = {
        { "Early, there from the start, then gone; Last in its place", 32, 16, "255,255,0", "255,255,255" },
        { "Near, made later, its level down to 0.1", 16, 48, "255,0,0", "255,0,0" },
        { "Far, made later, too small for its level down to 0.9", 48, 48, "0,0,255", "0,0,255" },
        { "between them", 32, 48, "0,0,255", "0,0,255" },
    };
    for (const PlayerDeviceRow& device : PlayerDeviceRows())
    {
        SCOPED_TRACE(device.name);
        const HeadlessScriptedGame game = PlayHeadlessScriptedGame("lodlate", "LateLODGroups", nullptr, &device);
        ASSERT_EQ(game.status, 0) << game.log;
        ExpectPlayedOn(device, game.log);
        ASSERT_TRUE(game.pictureRead) << game.log;
        ASSERT_TRUE(game.afterRead) << game.log;
        for (const Case& c : kCases)
        {
            EXPECT_EQ(game.Pixel(c.x, c.y), c.first) << c.what << "\n" << game.log;
            EXPECT_EQ(game.PixelAfter(c.x, c.y), c.after) << c.what << "\n" << game.log;
        }
    }
}
