// The platform screen manager on the headless display: resolution lists, the
// closest-size full-screen search and the cursor rules.

#include <gtest/gtest.h>

#include "PlatformDependent/OSX/GLContextOSX.h"
#include "PlatformDependent/OSX/ScreenManagerOSX.h"
#include "PlatformLayer/GLContext/GLContext.h"
#include "PlatformLayer/Window/Window.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Testing/InputManagerForTests.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
    class TestScreenManager : public ScreenManagerOSX
    {
    public:
        void SetDesktop(const Resolution& desktop) { m_DesktopResolution = desktop; }
    };

    std::vector<std::pair<int, int>> Sizes(const std::vector<Resolution>& list)
    {
        std::vector<std::pair<int, int>> sizes;
        for (const Resolution& r : list)
            sizes.push_back({ r.width, r.height });
        return sizes;
    }
}

TEST(ScreenManagerOSX, EqualSizesKeepOneEntryWithThePreferredOrHighestRate)
{
    struct Case { int preferred; int expected; };
    const Case kCases[] = { { 0, 75 }, { 60, 60 }, { 75, 75 }, { 50, 60 } };
    for (const Case& c : kCases)
    {
        std::vector<Resolution> list;
        ScreenManagerOSX::AddResolutionOrReplace(Resolution{ 800, 600, 60 }, list, c.preferred);
        ScreenManagerOSX::AddResolutionOrReplace(Resolution{ 800, 600, 75 }, list, c.preferred);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].refreshRate, c.expected) << c.preferred;
    }
}

TEST(ScreenManagerOSX, ClosestResolutionBySumOfDifferences)
{
    const std::vector<Resolution> list = { { 800, 600, 60 }, { 1024, 768, 60 }, { 1000, 700, 60 }, { 1000, 700, 75 } };
    EXPECT_EQ(ScreenManager::FindClosestResolution({ list[0], list[1] }, 1000, 700), 1);
    EXPECT_EQ(ScreenManager::FindClosestResolution(list, 1000, 700), 2);
    EXPECT_EQ(ScreenManager::FindClosestResolution({}, 1000, 700), -1);
}

TEST(ScreenManagerOSX, ResolutionsAreSortedAndLimitedToTheDesktop)
{
    TestScreenManager screen;
    const std::vector<Resolution> all = screen.GetResolutions(0, false);
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(Sizes(all).front(), (std::pair<int, int>(640, 480)));
    EXPECT_EQ(Sizes(all).back(), (std::pair<int, int>(1920, 1080)));
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end(), [](const Resolution& a, const Resolution& b) {
        return a.width != b.width ? a.width < b.width : a.height < b.height;
    }));

    screen.SetDesktop(Resolution{ 1440, 900, 60 });
    const std::vector<std::pair<int, int>> limited = Sizes(screen.GetResolutions(0, true));
    EXPECT_EQ(std::count(limited.begin(), limited.end(), std::pair<int, int>(1680, 1050)), 0);
    EXPECT_EQ(std::count(limited.begin(), limited.end(), std::pair<int, int>(1440, 900)), 1);
    // The display's current mode is always listed.
    EXPECT_EQ(std::count(limited.begin(), limited.end(), std::pair<int, int>(1920, 1080)), 1);
}

TEST(ScreenManagerOSX, ADisplayWithoutModesFallsBackTo640By480)
{
    ScreenManagerOSX screen;
    screen.SetDisplayID(7);
    const Resolution fallback = screen.GetCurrentResolution();
    EXPECT_EQ(fallback.width, 640);
    EXPECT_EQ(fallback.height, 480);
    EXPECT_EQ(fallback.refreshRate, 60);
    // The rasteriser runs threads: the dying child is started afresh, not forked.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(screen.GetResolutions(0, false), ::testing::ExitedWithCode(1), "");
}

TEST(ScreenManagerOSX, AFailedFullScreenSearchTriesEverySizeAndReleasesTheDisplays)
{
    ExpectLogged provoked1(LogType_Error, "no context to attach to the display");
    ScreenManagerOSX screen;
    TestLogCapture log;
    int width = 1000, height = 700;
    EXPECT_FALSE(screen.SetFullscreenResolutionRobustly(width, height, 0, false, nullptr));
    EXPECT_FALSE(platform::AreDisplaysCaptured());
    EXPECT_EQ(width, 1000);
    const std::vector<std::string> lines = log.ConsoleLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Switching to 1024x768 fullscreen\n");
    // The message names the size asked for, not the one tried.
    EXPECT_EQ(lines[1], "Switching to 1000 x700 failed! Trying second best guess.\n");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), lines[1]), static_cast<long>(screen.GetResolutions(0, false).size()));
}

TEST(ScreenManagerOSX, FullScreenSwitchesToTheClosestModeAndDrawsAtItsSize)
{
    ScreenManagerOSX screen;
    int samples = 0;
    GraphicsContextGL* context = MakeNewContext(kGfxLevelLegacyGL, 1024, 768, 1, true, false, static_cast<DepthBufferFormat>(2), samples, false);
    ASSERT_NE(context, nullptr);
    int width = 1000, height = 700;
    EXPECT_TRUE(screen.SetFullscreenResolutionRobustly(width, height, 0, false, context));
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(height, 768);
    EXPECT_TRUE(platform::AreDisplaysCaptured());
    EXPECT_TRUE(platform::IsGLContextFullScreen(context->context));
    ActivateGraphicsContextGL(*context, 0);
    int drawableWidth = 0, drawableHeight = 0;
    platform::GetGLContextDrawableSize(context->context, drawableWidth, drawableHeight);
    EXPECT_EQ(drawableWidth, 1024);
    EXPECT_EQ(drawableHeight, 768);
    SetMainGraphicsContext(context);
    EXPECT_EQ(screen.GetCurrentResolution().width, 1024);
    screen.ReleaseMode();
    EXPECT_FALSE(platform::AreDisplaysCaptured());
    // Releasing the displays gives them their modes back.
    EXPECT_EQ(screen.GetCurrentResolution().width, 1920);
    EXPECT_EQ(screen.GetCurrentResolution().height, 1080);
    DestroyMainContextGL();
    CleanupMasterContext();
}

TEST(ScreenManagerOSX, CursorLockNeedsPermission)
{
    ScreenManagerOSX screen;
    screen.SetAllowCursorLock(false);
    screen.SetLockCursor(1);
    EXPECT_EQ(screen.GetLockCursor(), 0);
    EXPECT_TRUE(screen.GetShowCursor());
    screen.SetAllowCursorLock(true);
    screen.SetLockCursor(1);
    EXPECT_EQ(screen.GetLockCursor(), 1);
    // Locking hides the cursor but keeps what scripts asked for.
    EXPECT_TRUE(screen.GetShowCursor());
    EXPECT_EQ(screen.GetDPI(), 0.0f);
}

// The project's aspect ratios choose which of the display's sizes are offered; the display's
// own size is offered when the ratios leave nothing.
TEST(ScreenManagerOSX, TheProjectsAspectRatiosChooseTheListedSizes)
{
    ScopedInputManager classes;
    PlayerSettings* settings =
        static_cast<PlayerSettings*>(Object::Produce(PlayerSettings::GetClassIDStatic(), 0, kMemManager, kObjectCreateRegisterLocked));
    SetManagerPtrInContext(kPlayerSettingsSlot, settings);
    struct Case
    {
        const char* name;
        PlayerSettings::AspectRatios ratios;
        std::vector<std::pair<int, int>> expected;
    };
    const Case kCases[] = {
        { "every ratio", { true, true, true, true, true },
          { { 640, 480 }, { 800, 600 }, { 1024, 768 }, { 1280, 720 }, { 1280, 800 }, { 1280, 1024 }, { 1366, 768 }, { 1440, 900 },
            { 1600, 900 }, { 1680, 1050 }, { 1920, 1080 } } },
        { "16:9 only", { false, false, false, false, true }, { { 1280, 720 }, { 1366, 768 }, { 1600, 900 }, { 1920, 1080 } } },
        { "4:3 only: the 16:9 desktop is left out", { false, true, false, false, false }, { { 640, 480 }, { 800, 600 }, { 1024, 768 } } },
        { "5:4 and 16:10", { false, false, true, true, false }, { { 1280, 800 }, { 1280, 1024 }, { 1440, 900 }, { 1680, 1050 } } },
        { "other ratios only: none listed, the desktop's is", { true, false, false, false, false }, { { 1920, 1080 } } },
    };
    TestScreenManager screen;
    for (const Case& c : kCases)
    {
        settings->m_SupportedAspectRatios = c.ratios;
        EXPECT_EQ(Sizes(screen.GetResolutions(0, false)), c.expected) << c.name;
    }
    SetManagerPtrInContext(kPlayerSettingsSlot, nullptr);
    DestroySingleObject(settings);
    EXPECT_EQ(screen.GetResolutions(0, false).size(), 11u) << "without player settings every size is listed";
}
