#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <typeinfo>
#include <vector>

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Core/Callbacks/PlayerLoopCallbacks.h"
#include "Runtime/Interfaces/IInputDevices.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/CaptureScreenshot.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/PlayerGraphics.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/PlayerScripting.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/WebStreams.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/PlayerPrefs.h"
#include "PlatformLayer/Preferences/Preferences.h"

namespace
{
    std::vector<std::string> s_Asked;

    // Records what the frame asks of the graphics side, in order.
    class RecordingGraphics : public IPlayerGraphics
    {
    public:
        void NotifyInvisibleRenderers() override { s_Asked.push_back("NotifyInvisibleRenderers"); }
        bool IsDeviceCreated() override { return true; }
        void UpdateAllSkinnedMeshes() override { s_Asked.push_back("UpdateAllSkinnedMeshes"); }
        PresentMode GetPresentMode() override { return m_Mode; }
        void ResetFrameStats() override { s_Asked.push_back("ResetFrameStats"); }
        void GarbageCollectRenderBuffers(int framesUnused) override { s_Asked.push_back("GarbageCollectRenderBuffers " + std::to_string(framesUnused)); }
        void BeginFrame() override { s_Asked.push_back("BeginFrame"); }
        void RenderCameras() override { s_Asked.push_back("RenderCameras"); }
        void FinishFrameGeometry(void (*)()) override { s_Asked.push_back("FinishFrameGeometry"); }
        bool CaptureScreenshot(const std::string&, int) override { s_Asked.push_back("CaptureScreenshot"); return true; }
        void ClearIntermediateRenderers() override { s_Asked.push_back("ClearIntermediateRenderers"); }
        void EndFrame() override { s_Asked.push_back("EndFrame"); }
        void PresentFrame() override { s_Asked.push_back("PresentFrame"); }
        void HandleShadersWithErrors() override { s_Asked.push_back("HandleShadersWithErrors"); }

        PresentMode m_Mode = kPresentAfterDraw;
    };

    class RecordingWebStreams : public IWebStreams
    {
    public:
        void UpdateAll() override { s_Asked.push_back("UpdateAllWebStreams"); }
    };

    void RecordOverlays() { s_Asked.push_back("CanvasManagerRenderOverlays"); }

    // Each test runs with the player's own implementations put back afterwards.
    class PlayerHooksTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            m_SavedLoop = gPlayerLoopCallbacks;
            gPlayerLoopCallbacks = PlayerLoopCallbacks{};
            m_Graphics = &GetPlayerGraphics();
            m_Scripting = &GetPlayerScripting();
            m_WebStreams = &GetWebStreams();
            SetGfxDevice(nullptr);
            gHasFrameToPresent = false;
            gIsFirstFrame = false;
            s_Asked.clear();
        }
        void TearDown() override
        {
            gPlayerLoopCallbacks = m_SavedLoop;
            SetPlayerGraphics(m_Graphics);
            SetPlayerScripting(m_Scripting);
            SetWebStreams(m_WebStreams);
        }

        PlayerLoopCallbacks m_SavedLoop;
        IPlayerGraphics* m_Graphics = nullptr;
        IPlayerScripting* m_Scripting = nullptr;
        IWebStreams* m_WebStreams = nullptr;
    };
}

TEST_F(PlayerHooksTest, PlayerImplementationsAreRegisteredAsTheProgramLoads)
{
    IPlayerGraphics noGraphics;
    IPlayerScripting noScripting;
    IWebStreams noWebStreams;
    // Each registered implementation answers differently from the absent one.
    EXPECT_NE(typeid(GetPlayerGraphics()), typeid(noGraphics));
    EXPECT_NE(typeid(GetPlayerScripting()), typeid(noScripting));
    EXPECT_NE(typeid(GetWebStreams()), typeid(noWebStreams));
}

TEST_F(PlayerHooksTest, WindowedFrameAsksTheGraphicsSideInFrameOrder)
{
    RecordingGraphics graphics;
    RecordingWebStreams webStreams;
    SetPlayerGraphics(&graphics);
    SetWebStreams(&webStreams);
    gPlayerLoopCallbacks.CanvasManagerRenderOverlays = &RecordOverlays;
    QueueScreenshot("hooks.png", 0);

    PlayerLoop(false);

    const std::vector<std::string> expected = {
        "NotifyInvisibleRenderers", "UpdateAllWebStreams", "UpdateAllSkinnedMeshes", "GarbageCollectRenderBuffers 15", "BeginFrame", "RenderCameras",
        "CanvasManagerRenderOverlays", "FinishFrameGeometry", "CaptureScreenshot", "ClearIntermediateRenderers", "EndFrame",
        "PresentFrame", "HandleShadersWithErrors", "ResetFrameStats",
    };
    EXPECT_EQ(s_Asked, expected);
    EXPECT_FALSE(IsScreenshotQueued());
}

TEST_F(PlayerHooksTest, WithoutGraphicsOrScriptsThePlayerTakesTheHeadlessPaths)
{
    SetPlayerGraphics(nullptr);
    SetPlayerScripting(nullptr);
    SetWebStreams(nullptr);

    struct Case
    {
        const char* name;
        void (*run)();
        std::vector<std::string> messages;
    };
    const Case kCases[] = {
        { "batch frame", [] { PlayerLoop(true); }, {} },
        // Nothing is drawn and no device is asked; the frame still counts as shown.
        { "windowed frame", [] { PlayerLoop(false); }, {} },
        { "queued screenshot", [] { QueueScreenshot("absent.png", 2); UpdateCaptureScreenshot(); }, { "Failed to capture screen shot" } },
        { "immediate screenshot", [] { CaptureScreenshotImmediate("absent.png", 0, 0, 4, 4); }, { "Failed to capture screen shot" } },
    };
    for (const Case& c : kCases)
    {
        TestLogCapture log;
        c.run();
        EXPECT_EQ(log.Messages(), c.messages) << c.name;
        EXPECT_FALSE(IsInsidePlayerLoop()) << c.name;
        EXPECT_FALSE(IsScreenshotQueued()) << c.name;
    }
    EXPECT_FALSE(gHasFrameToPresent);
    EXPECT_FALSE(GetPlayerScripting().IsInitialized());
    EXPECT_EQ(GetPlayerScripting().FindScriptByClassName("AnyScript"), nullptr);
    EXPECT_EQ(GetWantedVSyncCount(), 0);
}

namespace
{
    class ResolutionRecorder : public IPlayerGraphics
    {
    public:
        bool SetResolutionImmediate(int width, int height, bool fullScreen, int) override
        {
            m_Width = width;
            m_Height = height;
            m_FullScreen = fullScreen;
            return true;
        }
        int m_Width = -100, m_Height = -100;
        bool m_FullScreen = true;
    };
}

TEST_F(PlayerHooksTest, AStoredWindowSizeWithoutAreaFallsBackToTheDefaultSize)
{
    char pattern[] = "/tmp/PlayerHooksPrefsXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    UserDefaults::SetPreferencesPath(folder + "/prefs");
    ResolutionRecorder screen;
    SetPlayerGraphics(&screen);
    struct Case { int width; int height; int expectedWidth; int expectedHeight; };
    const Case kCases[] = { { 0, 0, 1024, 768 }, { -640, 480, 1024, 768 }, { 640, -1, 1024, 768 }, { 800, 0, 1024, 768 }, { 800, 600, 800, 600 } };
    for (const Case& c : kCases)
    {
        PlayerPrefs::SetInt("Screenmanager Resolution Width", c.width);
        PlayerPrefs::SetInt("Screenmanager Resolution Height", c.height);
        PlayerPrefs::SetInt("Screenmanager Is Fullscreen mode", 0);
        EXPECT_TRUE(SwitchToStandaloneDefaultSettings());
        EXPECT_EQ(screen.m_Width, c.expectedWidth) << c.width << " x " << c.height;
        EXPECT_EQ(screen.m_Height, c.expectedHeight) << c.width << " x " << c.height;
        EXPECT_FALSE(screen.m_FullScreen);
    }
    UserDefaults::SetPreferencesPath(std::string());
    std::filesystem::remove_all(folder);
}

namespace
{
    // Records what pausing, resuming, starting and quitting ask of the screen and input.
    class CursorRecorder : public IPlayerGraphics
    {
    public:
        void SetShowCursor(bool show) override { s_Asked.push_back(std::string("SetShowCursor ") + (show ? "true" : "false")); }
        void SetCursorInsideWindow(bool inside) override { s_Asked.push_back(std::string("SetCursorInsideWindow ") + (inside ? "true" : "false")); }
        void SetAllowCursorLock(bool allow) override { s_Asked.push_back(std::string("SetAllowCursorLock ") + (allow ? "true" : "false")); }
        void SetLockCursor(int mode) override { s_Asked.push_back("SetLockCursor " + std::to_string(mode)); }
        bool GetIsFocused() override { s_Asked.push_back("GetIsFocused"); return false; }
    };

    class InputRecorder : public IInputDevices
    {
    public:
        void ResetInput() override { s_Asked.push_back("ResetInput"); }
        void GetJoystickNames(std::vector<std::string>&) override {}
        bool GetMousePresent() override { return true; }
        int GetTouchCount() override { return 0; }
        bool GetTouch(int, void*) override { return false; }
        bool IsMultiTouchEnabled() override { return false; }
        void SetMultiTouchEnabled(bool) override {}
    };
}

TEST_F(PlayerHooksTest, PausingFreesTheCursorResumingResetsInputAndQuittingGivesTheCursorBack)
{
    Object* savedBuild = GetManagerFromContext(kBuildSettingsSlot);
    Object* savedPlayer = GetManagerFromContext(kPlayerSettingsSlot);
    BuildSettings* build = static_cast<BuildSettings*>(Object::Produce(BuildSettings::GetClassIDStatic(), 0, kMemManager, kObjectCreateRegisterLocked));
    PlayerSettings* player = static_cast<PlayerSettings*>(Object::Produce(PlayerSettings::GetClassIDStatic(), 0, kMemManager, kObjectCreateRegisterLocked));
    ASSERT_NE(build, nullptr);
    ASSERT_NE(player, nullptr);
    SetManagerPtrInContext(kBuildSettingsSlot, build);
    SetManagerPtrInContext(kPlayerSettingsSlot, player);
    CursorRecorder screen;
    InputRecorder input;
    SetPlayerGraphics(&screen);
    IInputDevices* savedInput = GetIInputDevices();
    SetIInputDevices(&input);
    const PlayerPause savedPause = GetPlayerPause();

    struct Step { PlayerPause state; std::vector<std::string> asked; PlayerPause after; };
    const Step kSteps[] = {
        { kPlayerPaused, { "SetCursorInsideWindow false", "SetAllowCursorLock false" }, kPlayerPaused },
        { kPlayerPausing, {}, kPlayerPaused },
        { kPlayerRunning, { "ResetInput" }, kPlayerRunning },
        { kPlayerPausing, {}, kPlayerPausing },
        { kPlayerRunning, { "ResetInput" }, kPlayerRunning },
        { kPlayerRunning, {}, kPlayerRunning },
    };
    for (const Step& step : kSteps)
    {
        s_Asked.clear();
        SetPlayerPause(step.state);
        EXPECT_EQ(s_Asked, step.asked) << "to " << step.state;
        EXPECT_EQ(GetPlayerPause(), step.after);
    }

    s_Asked.clear();
    PlayerInitState();
    EXPECT_EQ(std::count(s_Asked.begin(), s_Asked.end(), "GetIsFocused"), 1) << "the start asks the window for its focus";

    s_Asked.clear();
    EXPECT_TRUE(NotifyPlayerQuit(true));
    EXPECT_EQ(s_Asked, (std::vector<std::string>{ "SetShowCursor true", "SetCursorInsideWindow false", "SetLockCursor 0", "SetAllowCursorLock false" }));

    SetIInputDevices(savedInput);
    SetManagerPtrInContext(kBuildSettingsSlot, savedBuild);
    SetManagerPtrInContext(kPlayerSettingsSlot, savedPlayer);
    DestroySingleObject(build);
    DestroySingleObject(player);
    SetPlayerPause(savedPause);
}
