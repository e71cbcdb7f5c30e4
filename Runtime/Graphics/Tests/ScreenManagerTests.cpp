// The engine's screen manager base: requests applied between frames, the full-screen
// toggle and the cursor lock permission.

#include <gtest/gtest.h>

#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/Texture.h"

namespace
{
    // Stands in for a real screen: instead of switching a display it records the call and stores
    // the new size and flag in the base's own members. The base getters and the requests that fall
    // back on the current screen then behave as if the switch had happened.
    class RecordingScreen : public ScreenManager
    {
    public:
        bool SetResolutionImmediate(int width, int height, bool fullScreen, int refreshRate) override
        {
            // An entry holds width, height and refresh rate but not the full-screen flag, so the
            // tests read that through IsFullScreen().
            switches.push_back({ width, height, refreshRate });
            m_Width = width;
            m_Height = height;
            m_IsFullscreen = fullScreen;
            return true;
        }
        void SetLockCursor(int mode) override { locks.push_back(mode); }

        std::vector<Resolution> switches;
        std::vector<int> locks;
    };
}

TEST(ScreenManager, ARequestWaitsForTheNextApplyAndTheLastOneWins)
{
    RecordingScreen screen;
    screen.RequestResolution(800, 600, false, 60);
    // Replaces the waiting 800x600 request, so a single switch to 1024x768 follows.
    screen.RequestResolution(1024, 768, true, 0);
    EXPECT_TRUE(screen.HasRequestedResolution());
    EXPECT_TRUE(screen.switches.empty());
    screen.SetRequestedResolution();
    ASSERT_EQ(screen.switches.size(), 1u);
    EXPECT_EQ(screen.switches[0].width, 1024);
    EXPECT_TRUE(screen.IsFullScreen());
    EXPECT_FALSE(screen.HasRequestedResolution());
    // The first apply consumed the request, so this one must not switch again and the count stays
    // at 1.
    screen.SetRequestedResolution();
    EXPECT_EQ(screen.switches.size(), 1u);
}

TEST(ScreenManager, FullScreenToggleKeepsTheSizeAndSkipsNoChange)
{
    RecordingScreen screen;
    screen.SetResolutionImmediate(640, 480, false, 0);
    // The screen is already windowed, so no second switch may be recorded.
    screen.SetIsFullScreenImmediate(false);
    EXPECT_EQ(screen.switches.size(), 1u);
    screen.SetIsFullScreenImmediate(true);
    ASSERT_EQ(screen.switches.size(), 2u);
    EXPECT_EQ(screen.switches[1].width, 640);
    EXPECT_EQ(screen.switches[1].height, 480);
    EXPECT_TRUE(screen.IsFullScreen());
}

TEST(ScreenManager, ForbiddingCursorLockUnlocks)
{
    RecordingScreen screen;
    screen.SetAllowCursorLock(true);
    EXPECT_TRUE(screen.locks.empty());
    // Granting permission made no lock call. Withdrawing it must set lock mode 0 at once, or a
    // cursor locked earlier would stay locked.
    screen.SetAllowCursorLock(false);
    EXPECT_EQ(screen.locks, (std::vector<int>{ 0 }));
    EXPECT_FALSE(screen.GetAllowCursorLock());
}

TEST(ScreenManager, MissingRequestValuesComeFromTheCurrentScreen)
{
    RecordingScreen screen;
    screen.SetResolutionImmediate(1280, 720, false, 0);
    EXPECT_FALSE(screen.SetRequestedResolution()) << "nothing requested";
    // Asks for the flag alone. Width and height stay unset and are filled from the current
    // 1280x720 when the request is applied.
    screen.RequestSetFullscreen(true);
    EXPECT_TRUE(screen.HasFullscreenRequested());
    EXPECT_TRUE(screen.SetRequestedResolution());
    ASSERT_EQ(screen.switches.size(), 2u);
    EXPECT_EQ(screen.switches[1].width, 1280);
    EXPECT_EQ(screen.switches[1].height, 720);
    EXPECT_TRUE(screen.IsFullScreen());
    // After the apply the request fields read -1 again, the mark for "not requested". The flag
    // needs it too, since 0 and 1 are both real requests.
    EXPECT_EQ(screen.GetRequestedWidth(), -1);
    EXPECT_EQ(screen.GetRequestedFullScreen(), -1);
}

TEST(ScreenManager, TheClosestResolutionIsTheFirstOfEqualDistances)
{
    // Against 1280x720 the entries are off by 86 in width, 80 in height and 80 in width. The last
    // two tie, and the earlier one, index 1, is returned.
    const std::vector<Resolution> list = { { 1366, 720, 60 }, { 1280, 800, 60 }, { 1360, 720, 60 } };
    EXPECT_EQ(ScreenManager::FindClosestResolution(list, 1280, 720), 1);
}

TEST(ScreenManager, OrientationsAndEditorSizes)
{
    RecordingScreen screen;
    // Fractional editor sizes go to the nearest whole pixel: 99.6 becomes 100 and 60.4 becomes 60.
    screen.SetupScreenManagerEditor(99.6f, 60.4f);
    EXPECT_EQ(screen.GetWidth(), 100);
    EXPECT_EQ(screen.GetHeight(), 60);

    struct Case { int playerSettingsOrientation; int screenOrientation; };
    const Case kCases[] = { { 0, ScreenManager::kPortrait }, { 1, ScreenManager::kPortraitUpsideDown },
                            { 2, ScreenManager::kLandscapeRight }, { 3, ScreenManager::kLandscapeLeft } };
    for (const Case& c : kCases)
    {
        screen.SetConcreteOrientationFromPlayerSettings(c.playerSettingsOrientation);
        EXPECT_EQ(screen.GetScreenOrientation(), c.screenOrientation) << c.playerSettingsOrientation;
        screen.RequestConcreteOrientationFromPlayerSettings(c.playerSettingsOrientation);
        EXPECT_EQ(screen.GetRequestedOrientation(), c.screenOrientation) << c.playerSettingsOrientation;
    }
    // The loop ended on setting 3, so landscape left is the value that has to survive the unknown
    // setting 7.
    screen.SetConcreteOrientationFromPlayerSettings(7);
    EXPECT_EQ(screen.GetScreenOrientation(), ScreenManager::kLandscapeLeft) << "other values change nothing";

    // The enabled orientations form a bit mask: two bits are set, one is cleared, and the other
    // must remain alone.
    screen.SetIsOrientationEnabled(ScreenManager::kAutorotateToLandscapeLeft, true);
    screen.SetIsOrientationEnabled(ScreenManager::kAutorotateToPortrait, true);
    screen.SetIsOrientationEnabled(ScreenManager::kAutorotateToPortrait, false);
    EXPECT_EQ(screen.GetEnabledOrientations(), int(ScreenManager::kAutorotateToLandscapeLeft));
}

TEST(ScreenManager, ForbiddingCursorHidingShowsTheCursor)
{
    // Adds a record of cursor visibility calls, the counterpart of the lock record in the base
    // struct.
    struct CursorScreen : RecordingScreen
    {
        void SetShowCursor(bool show) override { shows.push_back(show); }
        std::vector<bool> shows;
    } screen;
    screen.SetAllowCursorHide(true);
    EXPECT_TRUE(screen.shows.empty());
    screen.SetAllowCursorHide(false);
    EXPECT_EQ(screen.shows, (std::vector<bool>{ true }));
}

TEST(ScreenManager, TheBlitTextureIsMadeOnceAndSizedToTheScreen)
{
    RecordingScreen screen;
    EXPECT_FALSE(screen.HasBlitTexture());
    // Sets the size before the texture is first asked for, so 640x400 is what it must report
    // below.
    screen.SetResolutionImmediate(640, 400, false, 0);
    Texture* texture = screen.GetBlitTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_TRUE(screen.HasBlitTexture());
    EXPECT_EQ(screen.GetBlitTexture(), texture);
    EXPECT_EQ(texture->GetHideFlags(), 61);
    // Without the built-in blit shader there is no material to apply; the texture still takes the screen's size.
    EXPECT_EQ(screen.SetBlitMaterial(), nullptr);
    const Texture& asTexture = *texture;
    EXPECT_EQ(asTexture.GetDataWidth(), 640);
    EXPECT_EQ(asTexture.GetDataHeight(), 400);
    EXPECT_FLOAT_EQ(asTexture.GetTexelSizeX(), 1.0f / 640);
    EXPECT_EQ(asTexture.CountMipmaps(), 1);
    EXPECT_EQ(asTexture.GetDimension(), kTexDim2D);
}
