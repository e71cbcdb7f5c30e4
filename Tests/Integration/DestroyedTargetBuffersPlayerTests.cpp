// Cameras drawing into a render texture's buffers (given by SetTargetBuffers) or into a target
// texture, whose textures a script destroys or releases, on every device row.
#include <gtest/gtest.h>
#include <string>

#include "Tests/Integration/ScriptedPlayer.h"

// Destroyed: the game plays on, and the buffers' camera now clears the screen with its green.
TEST(DestroyedTargetBuffersPlayer, CamerasOfDestroyedTexturesLeaveTheGamePlaying)
{
    for (const PlayerDeviceRow& device : PlayerDeviceRows())
    {
        SCOPED_TRACE(device.name);
        const HeadlessScriptedGame game = PlayHeadlessScriptedGame("targetbuffers", "DestroyedTargetBuffers", nullptr, &device);
        ASSERT_EQ(game.status, 0) << game.log;
        ExpectPlayedOn(device, game.log);
        EXPECT_EQ(game.lines, "played 10 enabled True True\n") << game.log;
        ASSERT_TRUE(game.pictureRead) << game.log;
        for (const auto& [x, y] : {std::pair{1, 1}, std::pair{32, 32}, std::pair{62, 62}})
            EXPECT_EQ(game.Pixel(x, y), "0,255,0") << x << "," << y;
    }
}

// Released, then created again: the camera's later pictures go into the texture, and the
// screen shows only the camera meant for it.
TEST(DestroyedTargetBuffersPlayer, CameraOfAReleasedTextureDrawsIntoItWhenItIsCreatedAgain)
{
    for (const PlayerDeviceRow& device : PlayerDeviceRows())
    {
        SCOPED_TRACE(device.name);
        const HeadlessScriptedGame game = PlayHeadlessScriptedGame("releasedbuffers", "ReleasedTargetBuffers", nullptr, &device);
        ASSERT_EQ(game.status, 0) << game.log;
        ExpectPlayedOn(device, game.log);
        EXPECT_EQ(game.lines, "played 10 created True\n") << game.log;
        ASSERT_TRUE(game.pictureRead) << game.log;
        ASSERT_TRUE(game.afterRead) << game.log;
        for (const auto& [x, y] : {std::pair{1, 1}, std::pair{32, 32}, std::pair{62, 62}})
        {
            EXPECT_EQ(game.Pixel(x, y), "0,255,0") << "texture " << x << "," << y;
            EXPECT_EQ(game.PixelAfter(x, y), "0,0,255") << "screen " << x << "," << y;
        }
    }
}
