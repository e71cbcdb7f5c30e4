// The engine's screen manager base: requests applied between frames, the full-screen
// toggle and the cursor lock permission.

#include <gtest/gtest.h>

#include "Runtime/Graphics/ScreenManager.h"

namespace
{
    class RecordingScreen : public ScreenManager
    {
    public:
        bool SetResolutionImmediate(int width, int height, bool fullScreen, int refreshRate) override
        {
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
    screen.RequestResolution(1024, 768, true, 0);
    EXPECT_TRUE(screen.HasRequestedResolution());
    EXPECT_TRUE(screen.switches.empty());
    screen.ApplyRequestedResolution();
    ASSERT_EQ(screen.switches.size(), 1u);
    EXPECT_EQ(screen.switches[0].width, 1024);
    EXPECT_TRUE(screen.IsFullScreen());
    EXPECT_FALSE(screen.HasRequestedResolution());
    screen.ApplyRequestedResolution();
    EXPECT_EQ(screen.switches.size(), 1u);
}

TEST(ScreenManager, FullScreenToggleKeepsTheSizeAndSkipsNoChange)
{
    RecordingScreen screen;
    screen.SetResolutionImmediate(640, 480, false, 0);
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
    screen.SetAllowCursorLock(false);
    EXPECT_EQ(screen.locks, (std::vector<int>{ 0 }));
    EXPECT_FALSE(screen.GetAllowCursorLock());
}
