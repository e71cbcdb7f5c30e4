/*
 * Checks what the player asks of its replaceable parts (graphics, scripting, web streams, GUI,
 * audio, input and headset) during a frame, on pausing, focus changes and quitting, and when a
 * part is absent. Recording doubles are installed in place of the real parts and append a text for
 * each call of interest to one shared list. A test clears the list, drives the player through
 * functions such as PlayerLoop or SetPlayerPause, and compares the list with the expected calls.
 * The installed parts are global state, so they are put back afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <typeinfo>
#include <vector>

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Core/Callbacks/PlayerLoopCallbacks.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Interfaces/IAudio.h"
#include "Runtime/Interfaces/IGUIManager.h"
#include "Runtime/Interfaces/IInputDevices.h"
#include "Runtime/Interfaces/IVRDevice.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/CaptureScreenshot.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/PlayerGraphics.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/PlayerScripting.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/Tests/PlayerLoopRecording.h"
#include "Runtime/Misc/WebStreams.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/PlayerPrefs.h"
#include "PlatformLayer/Preferences/Preferences.h"

namespace
{
    // A reference to the list that the loop hooks write to as well. Hooks and doubles therefore
    // land in one sequence, which is what lets a test check their order against each other.
    std::vector<std::string>& s_Asked = PlayerLoopRecording::Calls();

    // Records what the frame asks of the graphics side and the screen, in order.
    class RecordingGraphics : public IPlayerGraphics
    {
    public:
        void NotifyInvisibleRenderers() override { s_Asked.push_back("NotifyInvisibleRenderers"); }
        bool IsDeviceCreated() override { return true; }
        void UpdateAllRenderers() override { s_Asked.push_back("UpdateAllRenderers"); }
        void UpdateAllSkinnedMeshes() override { s_Asked.push_back("UpdateAllSkinnedMeshes"); }
        PresentMode GetPresentMode() override { return m_Mode; }
        void ResetFrameStats() override { s_Asked.push_back("ResetFrameStats"); }
        // The number is part of the entry, so the frame test also checks the value that is passed,
        // 15.
        void GarbageCollectRenderBuffers(int framesUnused) override { s_Asked.push_back("GarbageCollectRenderBuffers " + std::to_string(framesUnused)); }
        void BeginFrame() override { s_Asked.push_back("BeginFrame"); }
        void RenderCameras() override { s_Asked.push_back("RenderCameras"); }
        // Records itself before calling drawOverlay, so whatever the overlay asks for is listed
        // after "FinishFrameGeometry".
        void FinishFrameGeometry(void (*drawOverlay)()) override
        {
            s_Asked.push_back("FinishFrameGeometry");
            drawOverlay();
        }
        // Reports success without writing a file, which lets a queued screenshot count as done.
        bool CaptureScreenshot(const std::string&, int) override { s_Asked.push_back("CaptureScreenshot"); return true; }
        void ClearIntermediateRenderers() override { s_Asked.push_back("ClearIntermediateRenderers"); }
        void EndFrame() override { s_Asked.push_back("EndFrame"); }
        void PresentFrame() override { s_Asked.push_back("PresentFrame"); }
        void HandleShadersWithErrors() override { s_Asked.push_back("HandleShadersWithErrors"); }
        int GetScreenRefreshRate() override { return m_RefreshRate; }
        // The fixed size of 640 by 480 sets the edges for the mouse test below.
        bool GetScreenSize(int& width, int& height) override
        {
            width = 640;
            height = 480;
            return true;
        }
        void SetCursorInsideWindow(bool inside) override { s_Asked.push_back(inside ? "CursorInside" : "CursorOutside"); }
        bool IsStereoscopic() override { return m_Stereo; }
        void SetStereoTarget(int eye) override { s_Asked.push_back("SetStereoTarget " + std::to_string(eye)); }
        // A test sets m_ResolutionChanges to choose whether the frame sees a resolution switch as
        // applied.
        bool SetRequestedResolution() override
        {
            s_Asked.push_back("SetRequestedResolution");
            return m_ResolutionChanges;
        }

        // The defaults describe a plain mono window that presents in the frame it draws; a test
        // changes only the field it is about.
        PresentMode m_Mode = kPresentAfterDraw;
        int m_RefreshRate = 0;
        bool m_Stereo = false;
        bool m_ResolutionChanges = false;
    };

    class RecordingWebStreams : public IWebStreams
    {
    public:
        void UpdateAll() override { s_Asked.push_back("UpdateAllWebStreams"); }
    };

    class RecordingAudio : public IAudio
    {
    public:
        void FixedUpdate() override { s_Asked.push_back("AudioFixedUpdate"); }
        void Update() override { s_Asked.push_back("AudioUpdate"); }
        void UpdateVideoTextures() override { s_Asked.push_back("UpdateVideoTextures"); }
    };

    // Each test runs with the player's own implementations put back afterwards.
    class PlayerHooksTest : public ::testing::Test
    {
    protected:
        // Remembers the installed parts and then starts from bare ground: no loop callbacks, no
        // graphics device, no frame waiting and an empty record.
        void SetUp() override
        {
            m_SavedLoop = gPlayerLoopCallbacks;
            // With the real callbacks emptied, only the hooks a test installs itself can add
            // entries.
            gPlayerLoopCallbacks = PlayerLoopCallbacks{};
            m_Graphics = &GetPlayerGraphics();
            m_Scripting = &GetPlayerScripting();
            m_WebStreams = &GetWebStreams();
            SetGfxDevice(nullptr);
            // Both flags carry over from frame to frame, so leftovers from an earlier test would
            // change when the next frame is presented.
            gHasFrameToPresent = false;
            gIsFirstFrame = false;
            s_Asked.clear();
        }
        // The doubles are local variables of the tests and are already gone when this runs. The
        // pointers to them must be replaced before anything uses these parts again.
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

// No test code installs these parts: they must have been registered while the program was loading.
TEST_F(PlayerHooksTest, PlayerImplementationsAreRegisteredAsTheProgramLoads)
{
    // The interfaces can be instantiated and then act as the absent part. typeid applied to a
    // reference to a polymorphic object gives its actual class, so a match would mean that nothing
    // was registered.
    IPlayerGraphics noGraphics;
    IPlayerScripting noScripting;
    IWebStreams noWebStreams;
    // Each registered implementation answers differently from the absent one.
    EXPECT_NE(typeid(GetPlayerGraphics()), typeid(noGraphics));
    EXPECT_NE(typeid(GetPlayerScripting()), typeid(noScripting));
    EXPECT_NE(typeid(GetWebStreams()), typeid(noWebStreams));
}

// Runs one complete frame with all hooks installed and compares the whole sequence, so a step that
// is moved, dropped or doubled fails the test.
TEST_F(PlayerHooksTest, AWindowedFrameRunsItsStepsInTheFrameLoopsOrder)
{
    RecordingGraphics graphics;
    // Stereo makes the GUI repaint twice, with target 1 selected in between and target 0 selected
    // again at the end.
    graphics.m_Stereo = true;
    RecordingWebStreams webStreams;
    PlayerLoopRecording::RecordingGUIManager gui;
    RecordingAudio audio;
    // The fixture does not keep the GUI and the audio, so this test saves and restores them
    // itself.
    IGUIManager* savedGUI = GetIGUIManager();
    IAudio* savedAudio = GetIAudio();
    SetPlayerGraphics(&graphics);
    SetWebStreams(&webStreams);
    SetIGUIManager(&gui);
    SetIAudio(&audio);
    // Has to come after SetUp, which has emptied the callback table.
    PlayerLoopRecording::InstallAllHooks();
    // Without a queued screenshot the frame would have no "CaptureScreenshot" step to place in the
    // order.
    QueueScreenshot("hooks.png", 0);

    PlayerLoop(false);
    // Restored straight after the frame, before the checks, because gui and audio live only as
    // long as this test.
    SetIGUIManager(savedGUI);
    SetIAudio(savedAudio);

    // No managers: no input, no fixed steps, no delayed calls.
    const std::vector<std::string> expected = {
        "FrameStartUpdateEarly", "FrameStartUpdateLate", "VREarlyUpdate",
        "CloudWebServicesUpdate", "NScreenUpdate",
        "UpdateAllWebStreams", "NotifyInvisibleRenderers", "GarbageCollectRenderBuffers 15", "TextRenderingGarbageCollect",
        "UpdateCanvasRectTransform",
        "PhysicsUpdate", "Physics2DUpdate",
        "SendQueuedEvents",
        "AIUpdate", "WindUpdate",
        "AIUpdatePostScript",
        "AnimatorUpdateFKMove", "LegacyAnimationUpdate", "AnimatorUpdateRetargetIKWrite",
        "ParticleSystemBeginUpdateAll",
        "VRBeginFrame", "VRUpdate", "AudioUpdate",
        "ParticlesLegacyUpdateAllParticleSystems", "PhysicsSkinnedClothUpdate", "ParticleSystemEndUpdateAll",
        "UpdateAllRenderers", "GISceneManagerUpdate", "UpdateAllSkinnedMeshes", "UpdateVideoTextures",
        "AlignCanvasRectTransformWithCamera", "WillRenderCanvases", "CanvasManagerEmitWorldGeometry", "CanvasmanagerEmitScreenSpaceCameraGeometry",
        // Rendering: cameras, then the frame, the canvas overlays and the GUI on each eye.
        "RenderCameras", "BeginFrame", "CanvasManagerRenderOverlays", "FinishFrameGeometry", "Repaint", "SetStereoTarget 1", "Repaint", "SetStereoTarget 0",
        // The end-of-frame calls come before the screenshot, which comes before the present.
        "VREndFrame", "CaptureScreenshot", "EndFrame", "PresentFrame",
        "ClearIntermediateRenderers", "SetRequestedResolution",
        "HandleShadersWithErrors", "ResetFrameStats",
    };
    EXPECT_EQ(s_Asked, expected);
    EXPECT_FALSE(IsScreenshotQueued());
    // In the default mode the frame is presented where it is drawn, so none is left for the next
    // frame to show.
    EXPECT_FALSE(gHasFrameToPresent);
}

// In this mode a drawn frame normally waits and is shown when the next one starts. The three
// frames present 1, 0 and 1 times.
TEST_F(PlayerHooksTest, AnAppliedResolutionChangeDropsTheDrawnFrameAndShowsTheNextAtItsEnd)
{
    RecordingGraphics graphics;
    graphics.m_Mode = IPlayerGraphics::kPresentBeforeUpdate;
    SetPlayerGraphics(&graphics);
    // Counts within the current record only; clearing it between frames makes each count belong to
    // a single frame.
    auto presents = [] { return std::count(s_Asked.begin(), s_Asked.end(), std::string("PresentFrame")); };
    PlayerLoop(false);
    EXPECT_EQ(presents(), 1) << "the first frame is shown at its end";
    s_Asked.clear();
    // From here on SetRequestedResolution answers true, so the second frame ends with a switch
    // that has been applied.
    graphics.m_ResolutionChanges = true;
    PlayerLoop(false);
    EXPECT_EQ(presents(), 0) << "a later frame waits for the next frame's start";
    EXPECT_FALSE(gHasFrameToPresent) << "the frame drawn before the switch is dropped";
    // SetUp also leaves this flag false, so the frame after the switch starts from the same state
    // as the very first one and is shown at its end for the same reason.
    EXPECT_FALSE(gIsFirstFrame);
    s_Asked.clear();
    graphics.m_ResolutionChanges = false;
    PlayerLoop(false);
    EXPECT_EQ(presents(), 1) << "after the switch the next frame is shown at its end again";
}

// The edges belong to the window: x from 0 to 640 and y from 0 to 480 count as inside, and half a
// unit beyond is outside.
TEST_F(PlayerHooksTest, TheMouseCountsAsInsideTheWindowUpToItsEdges)
{
    RecordingGraphics graphics;
    SetPlayerGraphics(&graphics);
    // The mouse position is read from the input manager, so one is put into the context slot for
    // this test.
    InputManager* input = static_cast<InputManager*>(Object::Produce(InputManager::GetClassIDStatic(), 0, kMemManager, kObjectCreateRegisterLocked));
    Object* savedInput = GetManagerFromContext(kInputManagerSlot);
    SetManagerPtrInContext(kInputManagerSlot, input);
    struct Case { float x, y; const char* expected; };
    // The corner points 0, 0 and 640, 480 are inside. The outside points leave by one edge at a
    // time: left at -0.5, right at 640.5, then 480.5 and -1 in y.
    const Case kCases[] = {
        { 320, 240, "CursorInside" }, { 0, 0, "CursorInside" }, { 640, 480, "CursorInside" }, { -0.5f, 10, "CursorOutside" },
        { 640.5f, 10, "CursorOutside" }, { 10, 480.5f, "CursorOutside" }, { 10, -1, "CursorOutside" },
    };
    for (const Case& c : kCases)
    {
        input->m_MousePos[0] = c.x;
        input->m_MousePos[1] = c.y;
        s_Asked.clear();
        ProcessMouseInWindow();
        // Called directly, the function makes exactly one request, so the whole record can be
        // compared. Within a frame other steps record too, and the entry is counted instead.
        EXPECT_EQ(s_Asked, std::vector<std::string>{ c.expected }) << c.x << ", " << c.y;
        s_Asked.clear();
        PlayerLoop(true);
        EXPECT_EQ(std::count(s_Asked.begin(), s_Asked.end(), std::string(c.expected)), 0) << "a batch frame does not ask";
        s_Asked.clear();
        PlayerLoop(false);
        EXPECT_EQ(std::count(s_Asked.begin(), s_Asked.end(), std::string(c.expected)), 1) << c.x << ", " << c.y;
    }
    // The slot gets its old manager back before input is destroyed, so the context never points at
    // a deleted object.
    SetManagerPtrInContext(kInputManagerSlot, savedInput);
    DestroySingleObject(input);
}

// The target is the refresh rate divided by the sync count: 75 / 1 = 75 and 120 / 2 = 60. With a
// rate of 0 a count of 2 gives 30, the result 60 Hz would have. A count of 0 ignores the display
// and gives 1000.
TEST_F(PlayerHooksTest, VerticalSyncAimsAtTheDisplaysRefreshRate)
{
    RecordingGraphics graphics;
    SetPlayerGraphics(&graphics);
    struct Case { int vSyncCount; int refresh; float expected; };
    const Case kCases[] = { { 1, 75, 75.0f }, { 2, 120, 60.0f }, { 2, 0, 30.0f }, { 0, 144, 1000.0f } };
    for (const Case& c : kCases)
    {
        graphics.m_RefreshRate = c.refresh;
        EXPECT_EQ(GetActualTargetFrameRate(c.vSyncCount), c.expected) << c.vSyncCount << " at " << c.refresh << " Hz";
    }
}

// With the three parts absent, frames still run to their end, and screenshots fail with one error
// each instead of being captured.
TEST_F(PlayerHooksTest, WithoutGraphicsOrScriptsThePlayerTakesTheHeadlessPaths)
{
    ExpectLogged provoked1(LogType_Error, "Failed to capture screen shot");
    // Null stands for the absent part, not for a null reference: the getters can still be called
    // further down and answer with neutral values.
    SetPlayerGraphics(nullptr);
    SetPlayerScripting(nullptr);
    SetWebStreams(nullptr);

    struct Case
    {
        // The cases are plain function pointers, so their lambdas cannot capture anything and work
        // on the global state alone.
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
        // A new capture for each case, so one case's messages are not counted against the next.
        TestLogCapture log;
        c.run();
        EXPECT_EQ(log.Messages(), c.messages) << c.name;
        // The marker for a running loop must be lowered on these paths too.
        EXPECT_FALSE(IsInsidePlayerLoop()) << c.name;
        // A screenshot that failed is dropped from the queue and not tried again in the next
        // frame.
        EXPECT_FALSE(IsScreenshotQueued()) << c.name;
    }
    EXPECT_FALSE(gHasFrameToPresent);
    EXPECT_FALSE(GetPlayerScripting().IsInitialized());
    EXPECT_EQ(GetPlayerScripting().FindScriptByClassName("AnyScript"), nullptr);
    EXPECT_EQ(GetWantedVSyncCount(), 0);
}

namespace
{
    // Takes the place of the screen and remembers the last size it was asked for. The starting
    // values differ from all expected ones, so a request that is never made shows up as a failure
    // in the first case.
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

// Stored preferences with a width or height of zero or less must not reach the screen.
TEST_F(PlayerHooksTest, AStoredWindowSizeWithoutAreaFallsBackToTheDefaultSize)
{
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/PlayerHooksPrefsXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    // Sends the preferences to the temporary folder, so the writes below do not touch the ones in
    // normal use.
    UserDefaults::SetPreferencesPath(folder + "/prefs");
    ResolutionRecorder screen;
    SetPlayerGraphics(&screen);
    struct Case { int width; int height; int expectedWidth; int expectedHeight; };
    // One bad side replaces both: 800 by 0 becomes 1024 by 768, not 800 by 768. A size with an
    // area, such as 800 by 600, passes unchanged.
    const Case kCases[] = { { 0, 0, 1024, 768 }, { -640, 480, 1024, 768 }, { 640, -1, 1024, 768 }, { 800, 0, 1024, 768 }, { 800, 600, 800, 600 } };
    for (const Case& c : kCases)
    {
        PlayerPrefs::SetInt("Screenmanager Resolution Width", c.width);
        PlayerPrefs::SetInt("Screenmanager Resolution Height", c.height);
        // 0 asks for a window, which is why the recorder must see false for full screen.
        PlayerPrefs::SetInt("Screenmanager Is Fullscreen mode", 0);
        EXPECT_TRUE(SwitchToStandaloneDefaultSettings());
        EXPECT_EQ(screen.m_Width, c.expectedWidth) << c.width << " x " << c.height;
        EXPECT_EQ(screen.m_Height, c.expectedHeight) << c.width << " x " << c.height;
        EXPECT_FALSE(screen.m_FullScreen);
    }
    // The path is moved off the temporary folder before that folder is deleted.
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
        // Records the question and answers that the window has no focus.
        bool GetIsFocused() override { s_Asked.push_back("GetIsFocused"); return false; }
    };

    // Only ResetInput leaves an entry. The other answers describe a device with a mouse and
    // without touches.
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

// Walks through the pause states, then start-up and quitting, and compares what each asks of the
// screen and the input.
TEST_F(PlayerHooksTest, PausingFreesTheCursorResumingResetsInputAndQuittingGivesTheCursorBack)
{
    Object* savedBuild = GetManagerFromContext(kBuildSettingsSlot);
    Object* savedPlayer = GetManagerFromContext(kPlayerSettingsSlot);
    BuildSettings* build = static_cast<BuildSettings*>(Object::Produce(BuildSettings::GetClassIDStatic(), 0, kMemManager, kObjectCreateRegisterLocked));
    PlayerSettings* player = static_cast<PlayerSettings*>(Object::Produce(PlayerSettings::GetClassIDStatic(), 0, kMemManager, kObjectCreateRegisterLocked));
    ASSERT_NE(build, nullptr);
    ASSERT_NE(player, nullptr);
    // Both settings objects are placed in the context for the calls below, and the earlier ones
    // return at the end.
    SetManagerPtrInContext(kBuildSettingsSlot, build);
    SetManagerPtrInContext(kPlayerSettingsSlot, player);
    CursorRecorder screen;
    InputRecorder input;
    SetPlayerGraphics(&screen);
    IInputDevices* savedInput = GetIInputDevices();
    SetIInputDevices(&input);
    const PlayerPause savedPause = GetPlayerPause();

    // The state to ask for, the calls that must follow, and the state that results, which may
    // differ from the one asked for.
    struct Step { PlayerPause state; std::vector<std::string> asked; PlayerPause after; };
    // The order matters, as each step starts where the last one ended. Asking for pausing while
    // paused changes nothing, but from running it is taken on, without any call. Running resets
    // the input after either state, while a repeated request for running does not.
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
    // Only the number of focus questions is checked, because starting may record other calls too.
    PlayerInitState();
    EXPECT_EQ(std::count(s_Asked.begin(), s_Asked.end(), "GetIsFocused"), 1) << "the start asks the window for its focus";

    s_Asked.clear();
    EXPECT_TRUE(NotifyPlayerQuit(true));
    // The cursor is shown before it is let out of the window and unlocked, and further locking is
    // forbidden last.
    EXPECT_EQ(s_Asked, (std::vector<std::string>{ "SetShowCursor true", "SetCursorInsideWindow false", "SetLockCursor 0", "SetAllowCursorLock false" }));

    SetIInputDevices(savedInput);
    SetManagerPtrInContext(kBuildSettingsSlot, savedBuild);
    SetManagerPtrInContext(kPlayerSettingsSlot, savedPlayer);
    // Destroyed only after their slots have been given back.
    DestroySingleObject(build);
    DestroySingleObject(player);
    // May call the installed graphics again, so it has to run while screen is still alive; the
    // fixture replaces it only after the test has ended.
    SetPlayerPause(savedPause);
}

// Losing the focus lets go of everything the platform's input held (its queued events, the
// mouse's motion and buttons) before the scripts hear of it; gaining it resets nothing.
TEST_F(PlayerHooksTest, LosingTheFocusResetsThePlatformInputBeforeTheFocusMessage)
{
    Object* savedBuild = GetManagerFromContext(kBuildSettingsSlot);
    BuildSettings* build = static_cast<BuildSettings*>(Object::Produce(BuildSettings::GetClassIDStatic(), 0, kMemManager, kObjectCreateRegisterLocked));
    ASSERT_NE(build, nullptr);
    SetManagerPtrInContext(kBuildSettingsSlot, build);
    InputRecorder input;
    IInputDevices* savedInput = GetIInputDevices();
    SetIInputDevices(&input);

    // The loss is tested twice, with a gain in between, to show that each loss resets the input
    // and not just the first.
    const struct { bool focused; std::vector<std::string> asked; } kSteps[] = { { false, { "ResetInput" } }, { true, {} }, { false, { "ResetInput" } } };
    for (const auto& step : kSteps)
    {
        s_Asked.clear();
        SetPlayerFocus(step.focused);
        EXPECT_EQ(s_Asked, step.asked) << "focused " << step.focused;
    }

    // Must happen before input goes out of scope, as the global pointer would dangle otherwise.
    SetIInputDevices(savedInput);
    SetManagerPtrInContext(kBuildSettingsSlot, savedBuild);
    DestroySingleObject(build);
}

namespace
{
    // A headset that records only what pausing tells it.
    class PauseRecordingHeadset : public IVRDevice
    {
    public:
        // The "VR " prefix is what the headset test uses to pick these entries out of the shared
        // record.
        void SetPause(bool pause) override { s_Asked.push_back(std::string("VR SetPause ") + (pause ? "true" : "false")); }
        void BeginFrame() override {}
        void Update() override {}
        void EndEye(int) override {}
        void EndFrame() override {}
        void InitializeGfxResources() override {}
        void CleanupGfxResources() override {}
        void RequestRecreate() override {}
        void BeginFrameGfxThread(unsigned) override {}
        void EndEyeGfxThread(int) override {}
        void EndFrameGfxThread(unsigned) override {}
        void SetActiveCameraPreRender(Camera*) override {}
        void EnterPlayMode() override {}
        void ExitPlayMode() override {}
        void SetStereoRenderTarget(StereoscopicEye) override {}
        void PostRender() override {}
        bool CreateEyeTexture(void*, RenderSurfaceBase*, void*, void*) override { return false; }
        bool ReleaseEyeTexture(void*, RenderSurfaceBase*) override { return false; }
        void GetRenderingParameters(StereoscopicEye, Matrix4x4f&, Matrix4x4f&, float&, float&) override {}
        void GetCullingParameters(Matrix4x4f&, Matrix4x4f&, float&) override {}
        bool ShouldVsync() override { return false; }
        bool GetEnabled() override { return true; }
        void EarlyPlayerLoopUpdate() override {}
        VRDeviceType GetDeviceType() override { return kVRDeviceStereo; }
        std::string GetDeviceModel() override { return std::string(); }
        bool Initialize() override { return true; }
        bool GetDevicePresent() override { return true; }
        void* GetNativePtr() override { return nullptr; }
        Vector3f GetLocalPosition(VRNode) override { return Vector3f(); }
        Quaternionf GetLocalRotation(VRNode) override { return Quaternionf(); }
        void Recenter() override {}
    };
}

// The headset pauses with the player and resumes with it; a pausing player (not yet
// paused) leaves it running.
TEST_F(PlayerHooksTest, TheHeadsetPausesAndResumesWithThePlayer)
{
    Object* savedBuild = GetManagerFromContext(kBuildSettingsSlot);
    BuildSettings* build = static_cast<BuildSettings*>(Object::Produce(BuildSettings::GetClassIDStatic(), 0, kMemManager, kObjectCreateRegisterLocked));
    ASSERT_NE(build, nullptr);
    SetManagerPtrInContext(kBuildSettingsSlot, build);
    // Takes the screen calls that pausing makes. They go to the same record and are filtered out
    // below.
    CursorRecorder screen;
    SetPlayerGraphics(&screen);
    IVRDevice* savedHeadset = GetIVRDevice();
    PauseRecordingHeadset headset;
    SetIVRDevice(&headset);
    const PlayerPause savedPause = GetPlayerPause();
    // Sets a known starting point, so that the first step is a real change from running to paused.
    SetPlayerPause(kPlayerRunning);

    struct Step { PlayerPause state; std::vector<std::string> told; };
    // Pausing tells the headset nothing, whether the player was paused or running before. The last
    // step still sends "false" although the headset was not told to pause since the previous one:
    // each return to running is announced.
    const Step kSteps[] = {
        { kPlayerPaused, { "VR SetPause true" } },
        { kPlayerPausing, {} },
        { kPlayerRunning, { "VR SetPause false" } },
        { kPlayerPausing, {} },
        { kPlayerRunning, { "VR SetPause false" } },
    };
    for (const Step& step : kSteps)
    {
        s_Asked.clear();
        SetPlayerPause(step.state);
        std::vector<std::string> told;
        // rfind with position 0 can match only at the very start of the text, so this is a prefix
        // test that keeps the headset's entries and drops the cursor's.
        for (const std::string& call : s_Asked)
            if (call.rfind("VR ", 0) == 0)
                told.push_back(call);
        EXPECT_EQ(told, step.told) << "to " << step.state;
    }

    // Taken out before the pause state is restored, so the local headset is not told of that
    // change and is no longer referenced when the test ends.
    SetIVRDevice(savedHeadset);
    SetManagerPtrInContext(kBuildSettingsSlot, savedBuild);
    DestroySingleObject(build);
    SetPlayerPause(savedPause);
}
