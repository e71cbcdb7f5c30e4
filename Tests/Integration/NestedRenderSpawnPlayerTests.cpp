// A renderer made while another camera culls, with a camera rendered from there (as a mirror
// script renders its own camera from OnWillRenderObject): it joins the scene at a later
// update and is drawn from then on, on every device row.
#include <gtest/gtest.h>
#include <string>

#include "Tests/Integration/ScriptedPlayer.h"

TEST(NestedRenderSpawnPlayer, RendererMadeDuringCullingWithANestedRenderIsDrawnLater)
{
    // The eye is two units high over 64 pixels: the quads 0.8 across at (±0.5, ±0.5) cover
    // about 26 pixels around (16, 48) and (48, 16).
    struct Case { const char* what; int x, y; const char* colour; };
    const Case kCases[] = {
        { "the quad made during the mirror's culling", 48, 16, "255,0,0" },
        { "the mirror", 16, 48, "0,255,0" },
        { "the background", 16, 16, "0,0,255" },
    };
    for (const PlayerDeviceRow& device : PlayerDeviceRows())
    {
        SCOPED_TRACE(device.name);
        const HeadlessScriptedGame game = PlayHeadlessScriptedGame("nestedspawn", "NestedRenderSpawn", nullptr, &device);
        ASSERT_EQ(game.status, 0) << game.log;
        ExpectPlayedOn(device, game.log);
        EXPECT_NE(game.lines.find("spawned True"), std::string::npos) << game.log;
        ASSERT_TRUE(game.pictureRead) << game.log;
        ASSERT_TRUE(game.afterRead) << game.log;
        for (const Case& c : kCases)
        {
            EXPECT_EQ(game.Pixel(c.x, c.y), c.colour) << c.what << "\n" << game.log;
            EXPECT_EQ(game.PixelAfter(c.x, c.y), c.colour) << c.what << "\n" << game.log;
        }
    }
}
