// The standalone player's resolution switches on the headless display: a fresh
// context per switch, the window it draws into, the stored preferences and the
// frame the switch leaves behind.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>
#include "PlatformDependent/OSXPlayer/PlayerAppDelegate.h"
#include "PlatformDependent/OSXPlayer/ScreenManagerOSXStandalone.h"
#include "PlatformLayer/Application/Application.h"
#include "PlatformLayer/Input/InputEvents.h"
#include "PlatformLayer/GLContext/GLContext.h"
#include "PlatformLayer/Preferences/Preferences.h"
#include "PlatformLayer/Window/Window.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/ScreenshotCapture.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/PlayerGraphics.h"
#include "Runtime/GfxDevice/opengl/GLFunctions.h"
#include "Runtime/GfxDevice/opengl/GfxDeviceGL.h"
#include "Runtime/GfxDevice/opengl/RenderSurfaceGL.h"
#include "Runtime/Testing/HeadlessDisplay.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ObjectModelStartup.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Utilities/PlayerPrefs.h"

namespace
{
    // Runs with the static initialisation, ahead of the test bodies. SetUp asserts the result, so
    // when the call returns false each fixture test stops before it makes a device.
    const bool s_NoWindowSystem = ForgetWindowSystemForTests();

    // Gives each test its own temporary folder, preferences path and GL device, and puts the
    // process-wide state back afterwards. The screen manager is not made here: the first Switch
    // makes it, unless the test has already put one of its own in m_Screen.
    class StandaloneScreenTest : public ::testing::Test
    {
    protected:
        // A failed ASSERT returns from SetUp at that line; googletest then skips the test body but
        // still calls TearDown. That is why both pointers start as null and TearDown has to cope
        // with a device that was never made.
        void SetUp() override
        {
            ASSERT_TRUE(s_NoWindowSystem);
            // mkdtemp writes the unique name over the six X characters in place, so this has to be
            // a writable array and not a pointer to a literal.
            char pattern[] = "/tmp/StandaloneScreenTestXXXXXX";
            ASSERT_NE(mkdtemp(pattern), nullptr);
            m_Folder = pattern;
            // Set before any screen manager exists, so the sizes that the switches store go to the
            // test's folder and one test's stored resolution is not there for the next.
            UserDefaults::SetPreferencesPath(m_Folder + "/prefs");
            // Copied before the device is created, so that what device creation changes in the
            // global caps can be undone in TearDown.
            m_SavedCaps = gGraphicsCaps;
            TestLogCapture log;
            m_Device = CreateGLGfxDevice();
            ASSERT_NE(m_Device, nullptr);
            SetGfxDevice(m_Device);
        }
        void TearDown() override
        {
            // The screen goes first, while the device and its contexts still exist. The pointer is
            // null here when a test gave the screen to SetScreenManager and released it itself;
            // deleting null does nothing.
            delete m_Screen;
            if (m_Device != nullptr)
            {
                DestroyMainContextGL();
                // The global device pointer is cleared before the object is freed, so it does not
                // point at a deleted device in between. The master context is cleaned up last,
                // after the main context and the device.
                SetGfxDevice(nullptr);
                ORLIM_DELETE(m_Device, kMemGfxDevice);
                CleanupMasterContext();
            }
            gGraphicsCaps = m_SavedCaps;
            UserDefaults::SetPreferencesPath(std::string());
            ASSERT_EQ(system(("rm -rf '" + m_Folder + "'").c_str()), 0);
        }

        // Switches at once through SetResolutionImmediate, without the request step that the
        // resize test goes through. The log is captured only for the length of the call, so
        // messages from the test's own later calls are not swallowed here.
        bool Switch(int width, int height, bool fullScreen)
        {
            if (m_Screen == nullptr)
                m_Screen = new ScreenManagerOSXStandalone();
            TestLogCapture log;
            return m_Screen->SetResolutionImmediate(width, height, fullScreen, 0);
        }

        // Width and height from a PNG file's header.
        static std::pair<int, int> PngSize(const std::string& path)
        {
            // A PNG starts with an 8-byte signature, then the IHDR chunk's 4-byte length and
            // 4-byte type, so the width is at byte 16 and the height at byte 20. 24 bytes are
            // enough for both. A missing or shorter file gives 0 x 0, which matches no size the
            // tests expect.
            FILE* file = fopen(path.c_str(), "rb");
            uint8_t header[24] = {};
            const size_t read = file != nullptr ? fread(header, 1, sizeof(header), file) : 0;
            if (file != nullptr)
                fclose(file);
            if (read != sizeof(header))
                return { 0, 0 };
            // PNG stores its numbers with the high byte first. A width of 640 is the bytes 0, 0,
            // 2, 128, which gives 2 * 256 + 128.
            auto be32 = [&](int at) { return int(header[at]) << 24 | int(header[at + 1]) << 16 | int(header[at + 2]) << 8 | int(header[at + 3]); };
            return { be32(16), be32(20) };
        }

        std::string m_Folder;
        GraphicsCaps m_SavedCaps;
        GfxDevice* m_Device = nullptr;
        // Deleted by TearDown unless the test hands it to SetScreenManager; such a test must set
        // this back to null, or the screen is deleted twice.
        ScreenManagerOSXStandalone* m_Screen = nullptr;
    };
}

TEST_F(StandaloneScreenTest, AWindowedSwitchDrawsIntoAWindowOfThatSizeAndStoresIt)
{
    ASSERT_TRUE(Switch(320, 240, false));
    EXPECT_EQ(m_Screen->GetWidth(), 320);
    EXPECT_EQ(m_Screen->GetHeight(), 240);
    EXPECT_FALSE(m_Screen->IsFullScreen());
    ASSERT_NE(m_Screen->GetWindow(), nullptr);
    GraphicsContextHandle main = GetMainGraphicsContext();
    ASSERT_NE(main, nullptr);
    EXPECT_NE(main, GetMasterGraphicsContext());
    int width = 0, height = 0;
    platform::GetGLContextDrawableSize(main->context, width, height);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);

    // The switch leaves a white frame behind.
    std::vector<uint8_t> pixels(320 * 240 * 4);
    ASSERT_TRUE(m_Device->CaptureScreenshot(0, 0, 320, 240, pixels.data()));
    // Counts bytes, not pixels: all 320 * 240 * 4 = 307200 of them must be 255, so alpha is
    // checked along with the colour.
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 255), static_cast<long>(pixels.size()));
    const RectT<int> viewport = m_Device->GetViewport();
    EXPECT_EQ(viewport.width, 320);
    EXPECT_EQ(viewport.height, 240);

    EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Resolution Width"), 320);
    EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Resolution Height"), 240);
    // The default of 7 is neither of the two stored values, so reading 0 shows that the switch
    // wrote the key. With the usual default of 0 a missing key would pass as well.
    EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Is Fullscreen mode", 7), 0);
}

namespace
{
    // The object model the test below brings up is cleaned up at the program's end: its
    // classes' threads end then, not after exit. Nothing to do when that test did not run.
    class ObjectModelEnd : public ::testing::Environment
    {
    public:
        void TearDown() override { Object::CleanupAllClasses(); }
    };
    ::testing::Environment* const s_ObjectModelEnd = ::testing::AddGlobalTestEnvironment(new ObjectModelEnd);
}

// The display waits the quality level's vertical blanks per frame, as far as the driver
// goes; a count no display takes is none.
TEST_F(StandaloneScreenTest, TheQualityLevelsVerticalSyncReachesTheDisplay)
{
    // A static local runs its initialiser once per process, so the object model is not started
    // again when the test is repeated in the same run.
    static const bool s_Started = [] { StartObjectModel(); return true; }();
    ASSERT_TRUE(s_Started);
    QualitySettings* quality = static_cast<QualitySettings*>(Object::Produce(QualitySettings::GetClassIDStatic(), 0, kMemManager, kObjectCreateRegisterLocked));
    ASSERT_NE(quality, nullptr);
    quality->Reset();
    SetManagerPtrInContext(kQualitySettingsSlot, quality);
    struct Case { int count; int interval; };
    // Counts 0 to 4 stand for themselves; 5, -1 and 1000 become 0 and are not clamped to the
    // nearest valid count. The expectation is then capped at the driver's maximum: if that is 1, a
    // count of 4 expects 1 while a count of 5 still expects 0.
    const Case kCases[] = { {1, 1}, {2, 2}, {0, 0}, {4, 4}, {5, 0}, {-1, 0}, {1000, 0} };
    for (const Case& c : kCases)
    {
        // The count has to be in the current level before the switch, since the interval is read
        // back from the context that the switch creates.
        quality->GetQualitySettingsForEditing()[size_t(quality->GetCurrentIndex())].vSyncCount = c.count;
        ASSERT_TRUE(Switch(320, 240, false)) << c.count;
        GraphicsContextHandle main = GetMainGraphicsContext();
        ASSERT_NE(main, nullptr);
        const int maximum = platform::GetGLContextMaxSwapInterval(main->context);
        // With a maximum of 0 every expected interval would be min(interval, 0) or less, and the
        // comparison below could not tell a working setting from an ignored one.
        ASSERT_GE(maximum, 1) << "the display takes no vertical sync: the test shows nothing";
        EXPECT_EQ(platform::GetGLContextSwapInterval(main->context), std::min(c.interval, maximum)) << c.count;
    }
    // The slot is emptied before the object is destroyed, so that TearDown and later tests do not
    // find a dead pointer in the manager context.
    SetManagerPtrInContext(kQualitySettingsSlot, nullptr);
    DestroySingleObject(quality);
}

TEST_F(StandaloneScreenTest, EverySwitchReplacesTheContextAndKeepsTheWindow)
{
    ASSERT_TRUE(Switch(320, 240, false));
    // Kept only to be compared. The next switch replaces this context, so the handle must not be
    // dereferenced after it.
    GraphicsContextHandle first = GetMainGraphicsContext();
    platform::PlatformWindow* window = m_Screen->GetWindow();
    ASSERT_TRUE(Switch(400, 300, false));
    EXPECT_NE(GetMainGraphicsContext(), first);
    EXPECT_EQ(m_Screen->GetWindow(), window);
    // The master and the one window context.
    EXPECT_EQ(GetGLContexts().size(), 2u);
    int width = 0, height = 0;
    platform::GetWindowContentSize(window, width, height);
    EXPECT_EQ(width, 400);
    EXPECT_EQ(height, 300);

    // Full screen without a mode switch is the same window at desktop size.
    ASSERT_TRUE(Switch(800, 600, true));
    EXPECT_TRUE(m_Screen->IsFullScreen());
    EXPECT_TRUE(platform::IsWindowFullScreen(m_Screen->GetWindow()));
    EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Is Fullscreen mode"), 1);
    ASSERT_TRUE(Switch(400, 300, false));
    EXPECT_FALSE(platform::IsWindowFullScreen(m_Screen->GetWindow()));
}

TEST_F(StandaloneScreenTest, FullScreenAtAnotherSizeDrawsOffScreenAndIsScaledAtPresent)
{
    ASSERT_TRUE(Switch(640, 480, false));
    ASSERT_TRUE(Switch(1280, 720, true));
    ASSERT_NE(gDefaultFBOGL, 0u) << "1280 x 720 is not the display's size";
    m_Device->SetViewport(RectT<int>(0, 0, 1280, 720));
    // Clear obeys the scissor rectangle. The whole frame turns red first, then the second clear,
    // limited to x below 640, turns the left half green, so a frame that is mirrored or only
    // partly scaled shows up as a wrong colour.
    m_Device->Clear(1, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
    m_Device->SetScissorRect(RectT<int>(0, 0, 640, 720));
    m_Device->Clear(1, ColorRGBAf(0, 1, 0, 1), 1.0f, 0);
    m_Device->DisableScissor();
    auto pixelAt = [&](int x, int y) {
        uint8_t rgba[4] = {};
        // EXPECT and not ASSERT, because ASSERT returns without a value and this lambda has to
        // return the pixel.
        EXPECT_TRUE(m_Device->CaptureScreenshot(x, y, 1, 1, rgba));
        return std::vector<int>{ rgba[0], rgba[1], rgba[2], rgba[3] };
    };
    // The frame is the off-screen one, also for reading back.
    EXPECT_EQ(pixelAt(1000, 700), (std::vector<int>{ 255, 0, 0, 255 }));
    // The points read lie outside the earlier 640 x 480 window, in y for both and in x for the one
    // at 1000, so they exist only in a frame of the new size.
    EXPECT_EQ(pixelAt(100, 700), (std::vector<int>{ 0, 255, 0, 255 }));

    m_Device->PresentFrame();
    // After the present, framebuffer 0 is bound so that pixelAt reads the window and no longer the
    // off-screen frame.
    g_GL->BindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    int width = 0, height = 0;
    platform::GetGLContextDrawableSize(GetMainGraphicsContext()->context, width, height);
    ASSERT_GT(width, 0);
    // Positions are fractions of the drawable because the frame has been scaled. In a window 1920
    // wide, x 480 shows frame column 320, which is green, and x 1440 shows column 960, which is
    // red.
    EXPECT_EQ(pixelAt(width / 4, height / 2), (std::vector<int>{ 0, 255, 0, 255 }));
    EXPECT_EQ(pixelAt(width * 3 / 4, height / 2), (std::vector<int>{ 255, 0, 0, 255 }));

    ASSERT_TRUE(Switch(1920, 1080, true));
    EXPECT_EQ(gDefaultFBOGL, 0u) << "at the display's size the window is the frame";
}

TEST_F(StandaloneScreenTest, CamerasAndScreenshotsCoverTheWholeWindowAfterEverySwitch)
{
    // The render manager is shared by the process. It is set up here only if nobody has done so,
    // and cleaned up at the end only in that case.
    const bool ownRenderManager = GetRenderManagerPtr() == nullptr;
    if (ownRenderManager)
        RenderManager::InitializeClass();
    struct Case { int width; int height; };
    // The sizes go up and then down, so a rectangle or capture size left over from the switch
    // before is noticed in both directions.
    const Case kCases[] = { { 640, 480 }, { 1024, 768 }, { 400, 300 } };
    for (const Case& c : kCases)
    {
        ASSERT_TRUE(Switch(c.width, c.height, false));
        const Rectf window = GetRenderManager().GetWindowRect();
        EXPECT_EQ(window, Rectf(0, 0, float(c.width), float(c.height))) << c.width;
        const std::string one = m_Folder + "/shot1.png", two = m_Folder + "/shot2.png";
        ASSERT_TRUE(CaptureScreenshotOfWindow(one, 1));
        // The file's header is read further down, so the write has to be finished first.
        FinishScreenshotWrites();
        // The second argument multiplies both sides: the 1024 x 768 window gives a picture of 2048
        // x 1536.
        ASSERT_TRUE(CaptureScreenshotOfWindow(two, 2));
        FinishScreenshotWrites();
        EXPECT_EQ(PngSize(one), std::make_pair(c.width, c.height));
        EXPECT_EQ(PngSize(two), std::make_pair(c.width * 2, c.height * 2));
    }
    // The headless batch screen is 640 x 480 as well.
    EXPECT_TRUE(m_Screen->SwitchToBatchmode());
    EXPECT_EQ(GetRenderManager().GetWindowRect(), Rectf(0, 0, 640, 480));
    if (ownRenderManager)
        RenderManager::CleanupClass();
}

// A size stored on a larger display (another run, another machine) opens a window that
// fits this display: nothing of the frame falls outside it, screenshots included.
TEST_F(StandaloneScreenTest, AWindowLargerThanTheDisplayIsKeptOnIt)
{
    const bool ownRenderManager = GetRenderManagerPtr() == nullptr;
    if (ownRenderManager)
        RenderManager::InitializeClass();
    // This first switch makes the screen manager, which is needed to ask for the display's ID and
    // bounds.
    ASSERT_TRUE(Switch(320, 240, false));
    const platform::DisplayBounds display = platform::GetDisplayBounds(m_Screen->GetDisplayID());
    ASSERT_GT(display.width, 0);
    struct Case { int width; int height; int expectedWidth; int expectedHeight; };
    // Too large in both directions, in width only, and in height by a single pixel. Each side is
    // limited by itself and the aspect ratio is not kept: on a display 1920 wide, 5760 x 200
    // becomes 1920 x 200.
    const Case kCases[] = { { display.width + 640, display.height + 360, display.width, display.height },
                            { display.width * 3, 200, display.width, 200 },
                            { 300, display.height + 1, 300, display.height } };
    for (const Case& c : kCases)
    {
        ASSERT_TRUE(Switch(c.width, c.height, false)) << c.width;
        int width = 0, height = 0;
        platform::GetWindowContentSize(m_Screen->GetWindow(), width, height);
        EXPECT_EQ(std::make_pair(width, height), std::make_pair(c.expectedWidth, c.expectedHeight)) << c.width;
        // The manager must report the size the window really got, not the one asked for. The
        // preferences below must hold that size too.
        EXPECT_EQ(std::make_pair(m_Screen->GetWidth(), m_Screen->GetHeight()), std::make_pair(width, height)) << c.width;
        EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Resolution Width"), width);
        EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Resolution Height"), height);
        const std::string shot = m_Folder + "/shot.png";
        ASSERT_TRUE(CaptureScreenshotOfWindow(shot, 1));
        FinishScreenshotWrites();
        EXPECT_EQ(PngSize(shot), std::make_pair(width, height)) << c.width;
    }
    if (ownRenderManager)
        RenderManager::CleanupClass();
}

TEST_F(StandaloneScreenTest, AWindowResizedFromOutsideMovesTheWindowRectOnTheNextFrame)
{
    const bool ownRenderManager = GetRenderManagerPtr() == nullptr;
    if (ownRenderManager)
        RenderManager::InitializeClass();
    // The engine's screen manager owns what it is given and deletes it when replaced.
    ASSERT_EQ(GetScreenManagerPtr(), nullptr);
    // Put in m_Screen before the first Switch, so that the helper uses this object and does not
    // make a second one.
    m_Screen = ORLIM_NEW(ScreenManagerOSXStandalone, kMemManager)();
    SetScreenManager(m_Screen);
    // Runs on every way out of the test, including the return inside a failed ASSERT. It sets the
    // fixture's m_Screen to null through the reference and then lets the engine delete the screen,
    // so TearDown has nothing left to delete and the device is still there while the screen goes.
    struct ReleaseScreen { ScreenManagerOSXStandalone*& screen; ~ReleaseScreen() { screen = nullptr; SetScreenManager(nullptr); } } release{ m_Screen };
    ASSERT_TRUE(Switch(320, 240, false));
    // The notice goes the whole way: event stream, application delegate, screen manager.
    PlayerAppDelegate delegate{ PlayerAppHooks() };
    auto resize = [&](int width, int height) {
        platform::PlatformEvent event;
        event.type = platform::kEventWindowResized;
        event.window = platform::GetNativeWindow(m_Screen->GetWindow());
        event.contentWidth = width;
        event.contentHeight = height;
        delegate.sendEvent(event);
    };
    struct Case { int width; int height; bool requested; };
    // The order matters: the second case repeats the size that the first has just applied, and the
    // last shows that a real change is still taken after the ignored notices.
    const Case kCases[] = {
        { 500, 400, true },
        { 500, 400, false },  // the size already drawn
        { 0, 0, false },      // minimised
        { 0, 300, false },
        { 640, 480, true },
    };
    for (const Case& c : kCases)
    {
        const Rectf before = GetRenderManager().GetWindowRect();
        resize(c.width, c.height);
        // The notice only records a request; the window rectangle moves when
        // SetRequestedResolution runs below. A false here after an applied case also shows that
        // the earlier request was used up.
        ASSERT_EQ(m_Screen->HasRequestedResolution(), c.requested) << c.width << "x" << c.height;
        if (!c.requested)
        {
            EXPECT_EQ(GetRenderManager().GetWindowRect(), before);
            continue;
        }
        EXPECT_EQ(m_Screen->GetRequestedFullScreen(), 0);
        TestLogCapture log;
        ASSERT_TRUE(m_Screen->SetRequestedResolution());
        EXPECT_EQ(GetRenderManager().GetWindowRect(), Rectf(0, 0, float(c.width), float(c.height)));
        int width = 0, height = 0;
        platform::GetWindowContentSize(m_Screen->GetWindow(), width, height);
        EXPECT_EQ(std::make_pair(width, height), std::make_pair(c.width, c.height));
    }
    // A full-screen window follows the display, not resize notices.
    ASSERT_TRUE(Switch(800, 600, true));
    // 500 x 400 is a size the same window accepted while windowed, so what makes the difference
    // here is full screen.
    resize(500, 400);
    EXPECT_FALSE(m_Screen->HasRequestedResolution());
    if (ownRenderManager)
        RenderManager::CleanupClass();
}

TEST_F(StandaloneScreenTest, BatchModeSwitchesNothing)
{
    // The flag is global. It is cleared again before anything is checked, so a failed check cannot
    // leave batch mode on for the tests that follow.
    SetIsBatchmode(true);
    const bool switched = Switch(320, 240, false);
    SetIsBatchmode(false);
    EXPECT_FALSE(switched);
    EXPECT_EQ(m_Screen->GetWindow(), nullptr);
    EXPECT_TRUE(m_Screen->SwitchToBatchmode());
    EXPECT_EQ(m_Screen->GetWidth(), 640);
    EXPECT_EQ(m_Screen->GetHeight(), 480);
}

TEST(ScreenManagerOSXStandalone, NewWindowsAreCentredBelowTheTopOfTheDisplay)
{
    struct Case { int displayY; int frameHeight; int x; int y; };
    // x is (1920 - 800) / 2 = 560 throughout. y is 50 below the display's top while the frame is
    // at most 1019 high, and the top itself from 1020 on. The last case starts the display at y
    // 100, which gives 100 + 50 = 150.
    const Case kCases[] = { { 0, 600, 560, 50 }, { 0, 1020, 560, 0 }, { 0, 1019, 560, 50 }, { 100, 600, 560, 150 } };
    for (const Case& c : kCases)
    {
        int x = 0, y = 0;
        ScreenManagerOSXStandalone::ComputeWindowPosition(0, c.displayY, 1920, 1080, 800, c.frameHeight, x, y);
        EXPECT_EQ(x, c.x) << c.frameHeight;
        EXPECT_EQ(y, c.y) << c.frameHeight;
    }
}

// The frame loop's vertical-sync rate needs the display's refresh rate: the graphics side
// hands on the current mode's, and 0 without a screen.
TEST_F(StandaloneScreenTest, TheGraphicsSideTellsTheDisplaysRefreshRate)
{
    ASSERT_EQ(GetScreenManagerPtr(), nullptr);
    EXPECT_EQ(GetPlayerGraphics().GetScreenRefreshRate(), 0);
    m_Screen = ORLIM_NEW(ScreenManagerOSXStandalone, kMemManager)();
    SetScreenManager(m_Screen);
    struct ReleaseScreen { ScreenManagerOSXStandalone*& screen; ~ReleaseScreen() { screen = nullptr; SetScreenManager(nullptr); } } release{ m_Screen };
    platform::DisplayMode mode;
    ASSERT_TRUE(platform::GetCurrentDisplayMode(m_Screen->GetDisplayID(), mode));
    // A rate of 0 would look the same as the answer without a screen, and the comparison below
    // would show nothing.
    ASSERT_GT(mode.refreshRate, 0);
    EXPECT_EQ(GetPlayerGraphics().GetScreenRefreshRate(), mode.refreshRate);
}

namespace
{
    // Makes the inherited m_CursorVisible readable for the test; it adds no state and changes no
    // behaviour.
    class CursorWatchedScreen : public ScreenManagerOSXStandalone
    {
    public:
        bool IsHardwareCursorShown() const { return m_CursorVisible; }
    };
}

// A box standing over the window (the quit question) takes the pointer: while it is up a
// hidden cursor inside the window is shown, and hidden again once the box is answered.
TEST_F(StandaloneScreenTest, WhileABoxStandsOverTheWindowTheCursorCountsAsOutsideIt)
{
    // The typed pointer is kept for the added accessor, while m_Screen makes Switch use the same
    // object and TearDown delete it.
    CursorWatchedScreen* screen = new CursorWatchedScreen();
    m_Screen = screen;
    ASSERT_TRUE(Switch(320, 240, false));
    screen->SetShowCursor(false);
    screen->SetCursorInsideWindow(true);
    EXPECT_FALSE(screen->IsHardwareCursorShown());

    const char* const kButtons[] = { "Cancel", "Quit" };
    int answer = -2;
    // The callback gets the address of a local variable and writes the answer through it, so the
    // box should be answered before the test returns; the loop below waits for that.
    ASSERT_TRUE(platform::ShowMessageBoxWithoutWaiting(platform::GetNativeWindow(screen->GetWindow()), "Do you really want to quit?", "",
                                                       kButtons, 2, 1, [](int chosen, void* out) { *static_cast<int*>(out) = chosen; },
                                                       &answer));
    // The same call with the same value as before the box came up. It makes the screen work out
    // the cursor again, and only the box has changed in between.
    screen->SetCursorInsideWindow(true);
    EXPECT_TRUE(screen->IsHardwareCursorShown()) << "the box has the pointer";

    // The headless box cannot show: a later pass of the loop answers it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The deadline turns a box that is never answered into a failed assertion instead of a hang. A
    // steady clock is used because changes to the system time do not move it.
    while (platform::IsMessageBoxUp() && std::chrono::steady_clock::now() < until)
    {
        platform::RunApplicationOnce([](const platform::PlatformEvent&, void*) {}, nullptr, 0.01);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(platform::IsMessageBoxUp());
    // The cursor is checked after another call, since the test does not expect the box's end alone
    // to update it.
    screen->SetCursorInsideWindow(true);
    EXPECT_FALSE(screen->IsHardwareCursorShown()) << "the box is gone";
}
