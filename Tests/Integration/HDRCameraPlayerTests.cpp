// A camera that renders in HDR, through an image effect that turns its picture into an LDR
// one, as a game tone-maps: what the scene drew above full brightness survives until that
// effect, which alone is handed the HDR picture, and the effect after it sees it clipped;
// with HDR off it was clipped before. On every device row, the pictures read back.
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Tests/Integration/ScriptedPlayer.h"

namespace
{
    // The red of "r,g,b" within two steps of the expected value, green and blue none.
    bool RedNear(const std::string& rgb, int red)
    {
        int r = -1, g = -1, b = -1;
        return sscanf(rgb.c_str(), "%d,%d,%d", &r, &g, &b) == 3 && std::abs(r - red) <= 2 && g == 0 && b == 0;
    }
}

TEST(HDRCameraPlayer, AnHDRCameraKeepsWhatIsAboveFullBrightnessUntilTheEffectThatTurnsItLDR)
{
    for (const PlayerDeviceRow& device : PlayerDeviceRows())
    {
        SCOPED_TRACE(device.name);
        const HeadlessScriptedGame game = PlayHeadlessScriptedGame("hdr-on", "HDRCameraShot", nullptr, &device);
        ASSERT_EQ(game.status, 0) << game.log;
        ExpectPlayedOn(device, game.log);
        // The default format of the GL core device is that of the target bound, here the HDR
        // picture's own: its "LDR" picture keeps that format, and what is above full brightness
        // with it, until the final target.
        const bool core = !device.graphicsAPIs.empty();
        EXPECT_NE(game.lines.find(core ? "on: to LDR ARGBHalf ARGBHalf, after ARGBHalf\n" : "on: to LDR ARGBHalf ARGB32, after ARGB32\n"), std::string::npos)
            << game.log;
        EXPECT_NE(game.lines.find("off: to LDR ARGB32 ARGB32, after ARGB32\n"), std::string::npos) << game.log;
        ASSERT_TRUE(game.pictureRead && game.afterRead) << game.log;
        // Halved after the LDR switch: 1.6 clipped to 1, or kept on the core device; with HDR
        // off, clipped before the effects. The blue clear colour around the quad, halved too.
        EXPECT_TRUE(RedNear(game.Pixel(32, 32), core ? 204 : 128)) << game.Pixel(32, 32) << "\n" << game.log;
        EXPECT_TRUE(RedNear(game.PixelAfter(32, 32), 128)) << game.PixelAfter(32, 32) << "\n" << game.log;
        EXPECT_EQ(game.Pixel(2, 2), "0,0,128") << game.log;
        EXPECT_EQ(game.PixelAfter(2, 2), "0,0,128") << game.log;
    }
}

TEST(HDRCameraPlayer, AnHDRCameraSwitchedOffAfterItsShotLetsTheGamePlayOnWithoutComplaint)
{
    // Switched off, the camera no longer borrows the pictures of its effects, and the pool
    // destroys them in time while the game plays on; none of this is the game's fault.
    for (const PlayerDeviceRow& device : PlayerDeviceRows())
    {
        SCOPED_TRACE(device.name);
        const HeadlessScriptedGame game = PlayHeadlessScriptedGame("hdr-idle", "HDRCameraShotThenIdle", nullptr, &device);
        ASSERT_EQ(game.status, 0) << game.log;
        ExpectPlayedOn(device, game.log);
        EXPECT_EQ(game.lines, "shot\nidle\n") << game.log;
        ASSERT_TRUE(game.pictureRead) << game.log;
        const bool core = !device.graphicsAPIs.empty();
        EXPECT_TRUE(RedNear(game.Pixel(32, 32), core ? 204 : 128)) << game.Pixel(32, 32) << "\n" << game.log;
        EXPECT_EQ(game.Pixel(2, 2), "0,0,128") << game.log;
    }
}
