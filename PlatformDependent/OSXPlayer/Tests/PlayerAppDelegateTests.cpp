// The application delegate's frame timer, suspension, quit box and event hook,
// with the engine side of a tick replaced by counters.

#include <gtest/gtest.h>

#include "PlatformDependent/OSX/Tests/InputTestEvents.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <SDL2/SDL.h>

#include "PlatformDependent/OSXPlayer/PlayerAppDelegate.h"
#include "PlatformLayer/Application/Application.h"
#include "PlatformLayer/Input/InputEvents.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Testing/InputManagerForTests.h"
#include "Runtime/Core/Callbacks/PlayerLoopCallbacks.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Misc/PlayerGraphics.h"
#include "Runtime/Misc/PlayerLoop.h"

namespace
{
struct FakeEngine
{
    int frames = 0;
    int quits = 0;
    bool refuseQuit = false;
    float rate = 60.0f;
    int pause = 0;
    bool runInBackground = false;
    int focusChanges = 0;
    bool focused = true;
    int sheets = 0;
    int cursorResets = 0;
    int activityReports = 0;
};
FakeEngine s_Engine;

PlayerAppHooks FakeHooks()
{
    PlayerAppHooks hooks;
    hooks.runFrame = [] { ++s_Engine.frames; };
    hooks.quit = [] { ++s_Engine.quits; return !s_Engine.refuseQuit; };
    hooks.actualTargetFrameRate = [] { return s_Engine.rate; };
    hooks.getPause = [] { return s_Engine.pause; };
    hooks.setPause = [](int state) { s_Engine.pause = state; };
    hooks.runInBackground = [] { return s_Engine.runInBackground; };
    hooks.setFocus = [](bool focused) { ++s_Engine.focusChanges; s_Engine.focused = focused; };
    hooks.beginQuitSheet = [](PlayerAppDelegate&) { ++s_Engine.sheets; return true; };
    hooks.resetCursor = [] { ++s_Engine.cursorResets; };
    hooks.reportUserActivity = [] { ++s_Engine.activityReports; };
    return hooks;
}

class PlayerAppDelegateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_Engine = FakeEngine();
        platform::SetApplicationActive(true);
        m_Scoped.reset(new ScopedInputManager());
        m_Input = m_Scoped->Get();
        m_Delegate.reset(new PlayerAppDelegate(FakeHooks()));
        m_Delegate->DidStart();
        GetGUIEventManager().ClearEvents();
    }
    void TearDown() override
    {
        m_Delegate.reset();
        platform::SetApplicationActive(true);
        GetGUIEventManager().ClearEvents();
        m_Scoped.reset();
    }


    std::unique_ptr<ScopedInputManager> m_Scoped;
    InputManager* m_Input = nullptr;
    std::unique_ptr<PlayerAppDelegate> m_Delegate;
};

TEST_F(PlayerAppDelegateTest, TheTimerRunsAtTheTruncatedTargetRate)
{
    struct Case { float rate; int expected; };
    const Case kCases[] = { { 60.0f, 60 }, { CalculateTargetFrameRate(2, 75.0f, -1), 37 }, { CalculateTargetFrameRate(0, 0.0f, 0), 1000 },
                            { CalculateTargetFrameRate(0, 0.0f, 5000), 1000 }, { CalculateTargetFrameRate(0, 0.0f, -3), 1000 },
                            { CalculateTargetFrameRate(0, 0.0f, 30), 30 } };
    for (const Case& c : kCases)
    {
        s_Engine.rate = c.rate;
        m_Delegate->UpdateTimer();
        EXPECT_EQ(m_Delegate->GetTargetFrameRate(), c.expected) << c.rate;
        EXPECT_EQ(platform::GetTimerInterval(m_Delegate->GetUpdateTimer()), static_cast<double>(static_cast<float>(1.0 / c.expected))) << c.rate;
    }

    // 37 is not 37.5: every tick schedules the timer again, and still runs its frame.
    s_Engine.rate = 37.5f;
    m_Delegate->UpdateTimer();
    const platform::ApplicationTimer* before = m_Delegate->GetUpdateTimer();
    m_Delegate->UpdatePlayer();
    EXPECT_NE(m_Delegate->GetUpdateTimer(), nullptr);
    EXPECT_EQ(m_Delegate->GetTargetFrameRate(), 37);
    EXPECT_EQ(s_Engine.frames, 1);
    (void)before;
}

TEST_F(PlayerAppDelegateTest, LosingFocusSuspendsAfterOneMoreFrame)
{
    m_Delegate->UpdatePlayer();
    EXPECT_EQ(s_Engine.frames, 1);
    m_Delegate->applicationDidResignActive();
    EXPECT_FALSE(s_Engine.focused);
    m_Delegate->UpdatePlayer();
    EXPECT_EQ(s_Engine.pause, PlayerAppDelegate::kPauseSuspended);
    EXPECT_EQ(s_Engine.frames, 2) << "the tick that suspends still runs its frame";
    m_Delegate->UpdatePlayer();
    m_Delegate->UpdatePlayer();
    EXPECT_EQ(s_Engine.frames, 2);

    m_Delegate->applicationDidBecomeActive();
    EXPECT_EQ(s_Engine.pause, PlayerAppDelegate::kPauseRunning);
    EXPECT_TRUE(s_Engine.focused);
    EXPECT_NE(m_Delegate->GetUpdateTimer(), nullptr);
    m_Delegate->UpdatePlayer();
    EXPECT_EQ(s_Engine.frames, 3);

    // Running in the background, or paused, keeps the frames going.
    s_Engine.runInBackground = true;
    m_Delegate->applicationDidResignActive();
    m_Delegate->UpdatePlayer();
    EXPECT_EQ(s_Engine.pause, PlayerAppDelegate::kPauseRunning);
    s_Engine.runInBackground = false;
    s_Engine.pause = 1;
    m_Delegate->UpdatePlayer();
    EXPECT_EQ(s_Engine.pause, 1);
    EXPECT_EQ(s_Engine.frames, 5);
}

// Every tick re-applies the game's cursor, a suspended one too; a tick that runs the
// game reports the user's activity, so the display stays awake, and the tick that
// suspends the player reports none.
TEST_F(PlayerAppDelegateTest, EveryTickReappliesTheCursorAndTicksThatRunTheGameKeepTheDisplayAwake)
{
    struct Case { bool active; bool runInBackground; int pause; int cursorResets; int activityReports; int frames; int pauseAfter; };
    const Case kCases[] = {
        { true, false, 0, 1, 1, 1, 0 },
        { true, false, 2, 1, 0, 0, 2 },
        { false, false, 0, 1, 0, 1, 2 },
        { false, true, 0, 1, 1, 1, 0 },
        { false, false, 1, 1, 1, 1, 1 },
    };
    for (const Case& c : kCases)
    {
        s_Engine = FakeEngine();
        s_Engine.runInBackground = c.runInBackground;
        s_Engine.pause = c.pause;
        platform::SetApplicationActive(c.active);
        m_Delegate->UpdatePlayer();
        const std::string name = std::string(c.active ? "active" : "inactive") + (c.runInBackground ? ", in background" : "") + ", pause " + std::to_string(c.pause);
        EXPECT_EQ(s_Engine.cursorResets, c.cursorResets) << name;
        EXPECT_EQ(s_Engine.activityReports, c.activityReports) << name;
        EXPECT_EQ(s_Engine.frames, c.frames) << name;
        EXPECT_EQ(s_Engine.pause, c.pauseAfter) << name;
    }
}

TEST_F(PlayerAppDelegateTest, TheCloseBoxQuitsOnlyThroughItsQuitButton)
{
    m_Input->SetKeyState(StringToKey("right"), true);
    EXPECT_FALSE(m_Delegate->windowShouldClose());
    EXPECT_EQ(s_Engine.sheets, 1);
    EXPECT_TRUE(m_Delegate->IsQuitSheetUp());
    EXPECT_FALSE(m_Input->GetKey(StringToKey("right"))) << "the box resets the axes";
    EXPECT_FALSE(m_Input->ShouldQuit());
    // The frames go on while the box waits, and a second close opens no second box.
    m_Delegate->UpdatePlayer();
    m_Delegate->UpdatePlayer();
    EXPECT_EQ(s_Engine.frames, 2);
    m_Delegate->windowShouldClose();
    EXPECT_EQ(s_Engine.sheets, 1);
    m_Delegate->sheetDidEndShouldQuit(0);
    EXPECT_FALSE(m_Delegate->IsQuitSheetUp());
    m_Delegate->UpdatePlayer();
    EXPECT_EQ(s_Engine.quits, 0);

    m_Delegate->windowShouldClose();
    EXPECT_EQ(s_Engine.sheets, 2);
    m_Delegate->UpdatePlayer();
    EXPECT_EQ(s_Engine.quits, 0);
    m_Delegate->sheetDidEndShouldQuit(1);
    EXPECT_TRUE(m_Input->ShouldQuit());
    EXPECT_EQ(s_Engine.quits, 0) << "the quit waits for the next tick";
    m_Delegate->UpdatePlayer();
    EXPECT_EQ(s_Engine.quits, 1);

    // A refused quit keeps ticking, and the request that stays set asks again each tick.
    s_Engine.refuseQuit = true;
    EXPECT_FALSE(m_Delegate->applicationShouldTerminate());
    m_Delegate->UpdatePlayer();
    EXPECT_EQ(s_Engine.frames, 6);
    EXPECT_EQ(s_Engine.quits, 3);
}

// The box over the window stands on its own thread: the call returns at once and a later
// pass of the loop hands over the answer; the window's focus loss to the box is held
// back until then. Without a display the box cannot be shown and answers -1.
TEST_F(PlayerAppDelegateTest, TheLoopHandsOverTheAnswerOfABoxThatDoesNotStopIt)
{
    ASSERT_TRUE(platform::InitializeInputEvents());
    const char* display = getenv("DISPLAY");
    const std::string savedDisplay = display != nullptr ? display : "";
    setenv("DISPLAY", ":65000", 1);
    struct Answer { int calls = 0; int chosen = 0; } answer;
    const char* const kButtons[] = { "Cancel", "Quit" };
    ASSERT_TRUE(platform::ShowMessageBoxWithoutWaiting(nullptr, "title", "", kButtons, 2, 1, [](int chosen, void* out) {
        ++static_cast<Answer*>(out)->calls;
        static_cast<Answer*>(out)->chosen = chosen;
    }, &answer));
    EXPECT_TRUE(platform::IsMessageBoxUp());
    EXPECT_FALSE(platform::ShowMessageBoxWithoutWaiting(nullptr, "second", "", kButtons, 2, 1, nullptr, nullptr));
    SDL_Event focus = {};
    focus.type = SDL_WINDOWEVENT;
    focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    SDL_PushEvent(&focus);
    std::vector<int> seen;
    auto record = [](const platform::PlatformEvent& event, void* out) { static_cast<std::vector<int>*>(out)->push_back(event.type); };
    for (int pass = 0; pass < 400 && answer.calls == 0; ++pass)
    {
        EXPECT_TRUE(seen.empty()) << "the focus loss is held while the box is up";
        platform::RunApplicationOnce(record, &seen, 0.01);
    }
    EXPECT_EQ(answer.calls, 1);
    EXPECT_EQ(answer.chosen, -1);
    EXPECT_FALSE(platform::IsMessageBoxUp());
    EXPECT_EQ(seen, std::vector<int>{ platform::kEventApplicationDeactivated }) << "handed over after the answer";
    if (display != nullptr)
        setenv("DISPLAY", savedDisplay.c_str(), 1);
    else
        unsetenv("DISPLAY");
}

TEST_F(PlayerAppDelegateTest, KeyDownsSetKeysAndAppendTheirText)
{
    m_Delegate->DidSendEvent(MakeKeyEvent(platform::kEventKeyDown, 0, u"a"));
    m_Delegate->DidSendEvent(MakeKeyEvent(platform::kEventKeyDown, 36, u"\r"));
    EXPECT_TRUE(m_Input->GetKeyDown('a'));
    EXPECT_TRUE(m_Input->GetKey(13));
    EXPECT_EQ(m_Input->m_InputString, "a\n");
    EXPECT_EQ(GetGUIEventManager().GetEventCount(), 4) << "two records per typed key";
    m_Delegate->DidSendEvent(MakeKeyEvent(platform::kEventKeyUp, 0, u""));
    EXPECT_TRUE(m_Input->GetKeyUp('a'));

    // Command+C reaches the menus unless a text field has focus.
    m_Input->m_InputString.clear();
    const uint32_t command = platform::kModifierCommand | platform::kModifierLeftCommand;
    EXPECT_FALSE(m_Delegate->DidSendEvent(MakeKeyEvent(platform::kEventKeyDown, 8, u"c", command)));
    EXPECT_EQ(m_Input->m_InputString, "");
    m_Input->SetTextFieldInput(true);
    m_Input->m_EatKeyPressOnTextFieldFocus = false;
    EXPECT_TRUE(m_Delegate->DidSendEvent(MakeKeyEvent(platform::kEventKeyDown, 8, u"c", command)));
    EXPECT_EQ(m_Input->m_InputString, "c");
    EXPECT_FALSE(m_Delegate->DidSendEvent(MakeKeyEvent(platform::kEventKeyDown, 12, u"q", command)));

    // A focused text field that eats key presses leaves the key state alone.
    m_Input->m_EatKeyPressOnTextFieldFocus = true;
    m_Delegate->DidSendEvent(MakeKeyEvent(platform::kEventKeyDown, 1, u"s"));
    EXPECT_FALSE(m_Input->GetKey('s'));
}

TEST_F(PlayerAppDelegateTest, MouseAndScrollEventsFeedButtonsAndDeltas)
{
    platform::PlatformEvent down;
    down.type = platform::kEventRightMouseDown;
    down.buttonNumber = 1;
    m_Delegate->DidSendEvent(down);
    EXPECT_TRUE(m_Input->GetKeyDown(324));
    platform::PlatformEvent scroll;
    scroll.type = platform::kEventScrollWheel;
    scroll.deltaX = 0.5f;
    scroll.deltaY = 2.0f;
    m_Delegate->DidSendEvent(scroll);
    m_Delegate->DidSendEvent(scroll);
    EXPECT_EQ(m_Input->m_MouseDelta[2], 1.0f);
    EXPECT_EQ(m_Input->m_MouseDelta[3], 4.0f);
    EXPECT_EQ(GetGUIEventManager().GetEventCount(), 3);
    // Before start-up every event passes untouched.
    PlayerAppDelegate idle(FakeHooks());
    EXPECT_FALSE(idle.DidSendEvent(down));
    EXPECT_FALSE(idle.ShouldCaptureEvent(down));
}

// The loop's timer fires from the loop itself, driven here pass by pass.
TEST_F(PlayerAppDelegateTest, TheApplicationLoopFiresTheFrameTimer)
{
    ASSERT_TRUE(platform::InitializeInputEvents());
    s_Engine.rate = 1000.0f;
    m_Delegate->UpdateTimer();
    for (int pass = 0; pass < 200 && s_Engine.frames < 3; ++pass)
        platform::RunApplicationOnce([](const platform::PlatformEvent&, void*) {}, nullptr, 0.05);
    EXPECT_GE(s_Engine.frames, 3);
    // Events pushed into the queue reach the handler.
    SDL_Event quit;
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    int terminateRequests = 0;
    platform::RunApplicationOnce([](const platform::PlatformEvent& event, void* count) {
        if (event.type == platform::kEventTerminateRequest)
            ++*static_cast<int*>(count);
    }, &terminateRequests, 0.0);
    EXPECT_EQ(terminateRequests, 1);
}
// A size the user or the window manager gives the window is a notice of its own; the
// player's own resizing (SIZE_CHANGED alone) is not, or it would request itself again.
TEST_F(PlayerAppDelegateTest, OnlyResizesFromOutsideBecomeResizeNotices)
{
    ASSERT_TRUE(platform::InitializeInputEvents());
    struct Case { Uint8 windowEvent; int width; int height; bool notice; };
    const Case kCases[] = {
        { SDL_WINDOWEVENT_RESIZED, 500, 400, true },
        { SDL_WINDOWEVENT_SIZE_CHANGED, 320, 240, false },
        { SDL_WINDOWEVENT_RESIZED, 0, 0, true },
    };
    for (const Case& c : kCases)
    {
        SDL_Event resize = {};
        resize.type = SDL_WINDOWEVENT;
        resize.window.event = c.windowEvent;
        resize.window.data1 = c.width;
        resize.window.data2 = c.height;
        SDL_PushEvent(&resize);
        std::vector<platform::PlatformEvent> notices;
        platform::RunApplicationOnce([](const platform::PlatformEvent& event, void* out) {
            if (event.type == platform::kEventWindowResized)
                static_cast<std::vector<platform::PlatformEvent>*>(out)->push_back(event);
        }, &notices, 0.0);
        ASSERT_EQ(notices.size(), c.notice ? 1u : 0u) << c.width;
        if (!c.notice)
            continue;
        EXPECT_EQ(notices[0].contentWidth, c.width);
        EXPECT_EQ(notices[0].contentHeight, c.height);
    }
}

// The window into the dock hands the foreground away, and back from it takes it again:
// the player hears one focus change each way however the window system orders its
// notices, suspends while it is away and runs its frames again once it is back.
TEST_F(PlayerAppDelegateTest, MinimisingTheWindowIsOneFocusLossAndRestoringItOneFocusGain)
{
    ASSERT_TRUE(platform::InitializeInputEvents());
    const Uint8 kLost = SDL_WINDOWEVENT_FOCUS_LOST, kGained = SDL_WINDOWEVENT_FOCUS_GAINED, kMinimized = SDL_WINDOWEVENT_MINIMIZED,
                kRestored = SDL_WINDOWEVENT_RESTORED;
    struct Case { const char* name; std::vector<Uint8> away; std::vector<Uint8> back; };
    const Case kCases[] = {
        { "the dock alone", { kMinimized }, { kRestored } },
        { "focus first", { kLost, kMinimized }, { kRestored, kGained } },
        { "dock first", { kMinimized, kLost }, { kGained, kRestored } },
    };
    auto deliver = [this](const std::vector<Uint8>& windowEvents) {
        for (Uint8 windowEvent : windowEvents)
        {
            SDL_Event event = {};
            event.type = SDL_WINDOWEVENT;
            event.window.event = windowEvent;
            SDL_PushEvent(&event);
        }
        platform::RunApplicationOnce([](const platform::PlatformEvent& event, void* delegate) {
            static_cast<PlayerAppDelegate*>(delegate)->sendEvent(event);
        }, m_Delegate.get(), 0.0);
    };
    for (const Case& c : kCases)
    {
        s_Engine.frames = 0;
        s_Engine.focusChanges = 0;
        deliver(c.away);
        EXPECT_EQ(s_Engine.focusChanges, 1) << c.name;
        EXPECT_FALSE(s_Engine.focused) << c.name;
        m_Delegate->UpdatePlayer();
        m_Delegate->UpdatePlayer();
        EXPECT_EQ(s_Engine.pause, PlayerAppDelegate::kPauseSuspended) << c.name;
        EXPECT_EQ(s_Engine.frames, 1) << c.name << ": no frames while minimised";
        deliver(c.back);
        EXPECT_EQ(s_Engine.focusChanges, 2) << c.name;
        EXPECT_TRUE(s_Engine.focused) << c.name;
        EXPECT_EQ(s_Engine.pause, PlayerAppDelegate::kPauseRunning) << c.name;
        m_Delegate->UpdatePlayer();
        EXPECT_EQ(s_Engine.frames, 2) << c.name;
    }
    // Back from maximised is no return from the dock.
    s_Engine.focusChanges = 0;
    deliver({ kRestored });
    EXPECT_EQ(s_Engine.focusChanges, 0);
}

// What a tick shows, on a device that shows each frame at the start of the next.
std::vector<std::string> s_Shown;

class ShowingGraphics : public IPlayerGraphics
{
public:
    bool IsDeviceCreated() override { return true; }
    PresentMode GetPresentMode() override { return kPresentBeforeUpdate; }
    void EndFrame() override { s_Shown.push_back("frame drawn"); }
    void PresentFrame() override { s_Shown.push_back("shown"); }
    bool SetRequestedResolution() override { return GetScreenManager().SetRequestedResolution(); }
};

class SwitchingScreen : public ScreenManager
{
public:
    bool SetResolutionImmediate(int width, int height, bool, int) override
    {
        s_Shown.push_back("switched to " + std::to_string(width) + " x " + std::to_string(height));
        m_Width = width;
        m_Height = height;
        return true;
    }
};

// A size asked for between ticks (the window resized from outside) is the frame's to
// apply, at its end: the frame waiting is shown first, in the window it was drawn for;
// the frame drawn at the old size is dropped, and the first one drawn at the new size is
// shown at its own end.
TEST(PlayerTick, ASizeAskedForBetweenTicksIsAppliedAtTheEndOfTheNextFrame)
{
    const PlayerLoopCallbacks savedLoop = gPlayerLoopCallbacks;
    gPlayerLoopCallbacks = PlayerLoopCallbacks{};
    IPlayerGraphics* savedGraphics = &GetPlayerGraphics();
    ASSERT_EQ(GetScreenManagerPtr(), nullptr);
    ShowingGraphics graphics;
    // The screen manager's owner frees it.
    SwitchingScreen& screen = *ORLIM_NEW(SwitchingScreen, kMemManager)();
    SetPlayerGraphics(&graphics);
    SetScreenManager(&screen);
    gHasFrameToPresent = false;
    gIsFirstFrame = false;
    s_Shown.clear();

    const PlayerAppHooks hooks = GetPlayerAppHooks();
    hooks.runFrame();
    hooks.runFrame();
    EXPECT_EQ(s_Shown, (std::vector<std::string>{ "frame drawn", "shown", "frame drawn" }));
    s_Shown.clear();
    screen.RequestResolution(500, 400, false, 0);
    hooks.runFrame();
    hooks.runFrame();
    EXPECT_EQ(s_Shown, (std::vector<std::string>{ "shown", "frame drawn", "switched to 500 x 400", "frame drawn", "shown" }));

    SetScreenManager(nullptr);
    SetPlayerGraphics(savedGraphics);
    gPlayerLoopCallbacks = savedLoop;
}
}
