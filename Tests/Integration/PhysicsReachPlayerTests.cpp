// What a game asks of the physics world, played by the player: a ray from a pixel of a
// perspective camera hits what that pixel shows, and two bodies told to ignore each other
// pass through; on every device row, the picture read back.
#include <gtest/gtest.h>
#include <string>

#include "Tests/Integration/ScriptedPlayer.h"

TEST(PhysicsReachPlayer, ARayFromAPixelHitsWhatThePixelShowsAndIgnoredBodiesPassThrough)
{
    // The near plane is 0.3 from the camera at z -10. "Near" shows its front face (z -1)
    // around the centre; "Far" its front face (z 8) up and to the right, off the camera's
    // axis, so only a ray along its pixel's own direction reaches it.
    struct Case { const char* line; int x, y; const char* rgb; };
    const Case kRays[] = {
        { "ray 32,32 Near -1.0 from -9.7\n", 32, 32, "255,0,0" },
        { "ray 29,30 Near -1.0 from -9.7\n", 29, 30, "255,0,0" },
        { "ray 50,41 Far 8.0 from -9.7\n", 50, 41, "0,255,0" },
        { "ray 5,58 none from -9.7\n", 5, 58, "0,0,255" },
    };
    const char* const kBodies[] = { "resting 1.0\n", "passing below True\n" };
    for (const PlayerDeviceRow& device : PlayerDeviceRows())
    {
        SCOPED_TRACE(device.name);
        const HeadlessScriptedGame game = PlayHeadlessScriptedGame("reach", "PhysicsReach", nullptr, &device);
        ASSERT_EQ(game.status, 0) << game.log;
        ExpectPlayedOn(device, game.log);
        ASSERT_TRUE(game.pictureRead) << game.log;
        for (const Case& c : kRays)
        {
            EXPECT_NE(game.lines.find(c.line), std::string::npos) << c.line << game.log;
            // The picture's rows go down from the top; the screen's go up from the bottom.
            EXPECT_EQ(game.Pixel(c.x, 63 - c.y), c.rgb) << c.line << game.log;
        }
        for (const char* line : kBodies)
            EXPECT_NE(game.lines.find(line), std::string::npos) << line << game.log;
    }
}
