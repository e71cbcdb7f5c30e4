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

// A camera renders itself into a cube map, and its script in the first face's OnPreRender
// releases or destroys the texture the camera draws into, another texture its buffers hold, or
// the face's own texture. The game plays on; a released texture gets the camera's later
// pictures again (the screen only the blue camera's), and a destroyed one leaves the camera
// drawing on the screen.
TEST(DestroyedTargetBuffersPlayer, CubeMapRenderWhoseFaceDropsTheCamerasTextureLeavesTheGamePlaying)
{
    struct Row
    {
        const char* name;
        const char* script;
        const char* lines;
        const char* texture;  // the texture's pixels on frame 8; null: no texture is left
        const char* screen;
    };
    const Row rows[] = {
        {"cubereleased", "CubeFaceReleasesTheBuffers", "played 8 struck True cube True texture True\n", "0,255,0", "0,0,255"},
        {"cubedestroyed", "CubeFaceDestroysTheBuffers", "played 8 struck True cube True texture gone\n", nullptr, "0,255,0"},
        {"cubetargetdestroyed", "CubeFaceDestroysTheTargetTexture", "played 8 struck True cube True texture gone\n", nullptr, "0,255,0"},
        // Nothing dropped: the set comes back whole.
        {"cubemixed", "CubeFaceLeavesMixedBuffers", "played 8 struck True cube True texture True\n", "0,255,0", "0,0,255"},
        // The other texture of a mixed set (its depth, or a second colour) dropped: no whole set
        // is left, so the camera draws on the screen as it would outside the faces, and its own
        // texture keeps the black it was cleared to.
        {"cubeotherdepthreleased", "CubeFaceReleasesTheOtherDepth", "played 8 struck True cube True texture True\n", "0,0,0", "0,255,0"},
        {"cubeotherdepthdestroyed", "CubeFaceDestroysTheOtherDepth", "played 8 struck True cube True texture True\n", "0,0,0", "0,255,0"},
        {"cubesecondreleased", "CubeFaceReleasesTheSecondColour", "played 8 struck True cube True texture True\n", "0,0,0", "0,255,0"},
        {"cubeseconddestroyed", "CubeFaceDestroysTheSecondColour", "played 8 struck True cube True texture True\n", "0,0,0", "0,255,0"},
        // The texture the face is drawn into destroyed: the faces stop there and the render fails;
        // the camera gets its own buffers back.
        {"cubefacedestroyed", "CubeFaceDestroysItsFaceTexture", "played 8 struck True cube False texture True\n", "0,255,0", "0,0,255"},
    };
    // One row's failure does not stop the others.
    const auto play = [](const Row& row, const PlayerDeviceRow& device) {
        const HeadlessScriptedGame game = PlayHeadlessScriptedGame(row.name, row.script, nullptr, &device);
        EXPECT_EQ(game.log.find(" stack frames.\n"), std::string::npos) << "crash report\n" << game.log;
        // Neither a freed texture handed to the pool nor one drawn into by the later faces.
        EXPECT_EQ(game.log.find("Attempting to release RenderTexture that were not gotten as a temp buffer"), std::string::npos) << game.log;
        EXPECT_EQ(game.log.find("RenderTexture.Create failed"), std::string::npos) << game.log;
        ASSERT_EQ(game.status, 0) << game.log;
        ExpectPlayedOn(device, game.log);
        EXPECT_EQ(game.lines, row.lines) << game.log;
        EXPECT_EQ(game.pictureRead, row.texture != nullptr) << game.log;
        ASSERT_TRUE(game.afterRead) << game.log;
        for (const auto& [x, y] : {std::pair{1, 1}, std::pair{32, 32}, std::pair{62, 62}})
        {
            if (row.texture != nullptr && game.pictureRead)
            {
                EXPECT_EQ(game.Pixel(x, y), row.texture) << "texture " << x << "," << y;
            }
            EXPECT_EQ(game.PixelAfter(x, y), row.screen) << "screen " << x << "," << y;
        }
    };
    for (const Row& row : rows)
        for (const PlayerDeviceRow& device : PlayerDeviceRows())
        {
            SCOPED_TRACE(std::string(row.script) + " " + device.name);
            play(row, device);
        }
}
