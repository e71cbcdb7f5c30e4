/*
 * Turns platform events and timer ticks into engine calls, with PlayerAppDelegate as the one
 * receiver of both. RunPlayerApplication starts the engine and then hands the loop a callback that
 * leads to sendEvent. Focus, dock, close and text-input events are handled there, and what remains
 * goes to DidSendEvent, which updates the input manager and the GUI event queue. Separately, the
 * timer drives UpdatePlayer, which polls devices, runs a frame and checks for a quit. The start
 * flag, the application's active state and the engine's pause state tie these paths together, so
 * the order in which they change matters.
 */
#include "PlatformDependent/OSXPlayer/PlayerAppDelegate.h"
#include "PlatformDependent/OSX/InputEventOSX.h"
#include "PlatformDependent/OSX/InputOSX.h"
#include "PlatformDependent/OSX/UnicodeInputView.h"
#include "PlatformDependent/OSXPlayer/PlayerMain.h"
#include "PlatformDependent/OSXPlayer/ScreenManagerOSXStandalone.h"
#include "PlatformLayer/Application/Application.h"
#include "PlatformLayer/Input/InputEvents.h"
#include "PlatformLayer/Window/Window.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Input/Cursor.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/UTF8.h"

namespace
{
    // A size asked for between ticks waits for the end of the frame, which drops what it
    // drew at the old size.
    void RunEngineFrame() { PlayerLoop(false); }
    // Comes back only when the quit was refused, and then with false: a quit that goes through
    // ends the process inside DoQuit.
    bool QuitAndExit() { return DoQuit(true); }
    int EnginePause() { return GetPlayerPause(); }
    void SetEnginePause(int state) { SetPlayerPause(static_cast<PlayerPause>(state)); }

    // The chosen value is an index into the box's buttons: 0 ("Cancel") is passed on as 0, 1
    // ("Quit") as 1, and a negative value also counts as a quit.
    void QuitBoxAnswered(int chosen, void* delegate)
    {
        // A window system that cannot show the box would otherwise leave a window that never closes.
        static_cast<PlayerAppDelegate*>(delegate)->sheetDidEndShouldQuit(chosen == 1 || chosen < 0 ? 1 : 0);
    }

    // The delegate's address travels with the box as its callback context, so it must outlive the
    // box or withdraw the answer, as the destructor does.
    bool BeginQuitBox(PlayerAppDelegate& delegate)
    {
        const ScreenManagerOSXStandalone* screen = dynamic_cast<const ScreenManagerOSXStandalone*>(GetScreenManagerPtr());
        void* window = screen != nullptr ? platform::GetNativeWindow(screen->GetWindow()) : nullptr;
        const char* const kButtons[] = { "Cancel", "Quit" };
        // The sheet's title is its bold text: a window's title bar would cut the question short.
        return platform::ShowMessageBoxWithoutWaiting(window, "", "Do you really want to quit?", kButtons, 2, 1, &QuitBoxAnswered, &delegate);
    }

    void TimerFired(void* delegate) { static_cast<PlayerAppDelegate*>(delegate)->UpdatePlayer(); }

    // Null when there is no screen manager or it is not the standalone one. Callers tell this
    // apart from a real window: IsPlayerWindow lets null match an event without a window.
    void* PlayerNativeWindow()
    {
        const ScreenManagerOSXStandalone* screen = dynamic_cast<const ScreenManagerOSXStandalone*>(GetScreenManagerPtr());
        return screen != nullptr ? platform::GetNativeWindow(screen->GetWindow()) : nullptr;
    }

    InputView PlayerViewFrame()
    {
        const ScreenManager* screen = GetScreenManagerPtr();
        return InputView{ screen != nullptr ? static_cast<float>(screen->GetHeight()) : 0.0f };
    }

    // Adds to m_InputString rather than replacing it, so text from several events can gather
    // there. Each unit is normalised before its conversion to UTF-8; without an input manager the
    // text is dropped.
    void AppendTypedText(const std::u16string& characters)
    {
        InputManager* input = GetInputManagerPtr();
        if (input == nullptr)
            return;
        for (char16_t unit : characters)
        {
            std::string utf8;
            ConvertUTF16toUTF8(static_cast<UTF16>(InputManager::NormalizeInputCharacter(unit)), utf8);
            input->m_InputString += utf8;
        }
    }

    bool IsMouseDown(int type) { return type == platform::kEventLeftMouseDown || type == platform::kEventRightMouseDown || type == platform::kEventOtherMouseDown; }
    bool IsMouseUp(int type) { return type == platform::kEventLeftMouseUp || type == platform::kEventRightMouseUp || type == platform::kEventOtherMouseUp; }
    // While a button is held the system reports drags instead of moves, so leaving out the dragged
    // types would freeze the mouse delta during a press.
    bool IsMouseMotion(int type)
    {
        return type == platform::kEventMouseMoved || type == platform::kEventLeftMouseDragged || type == platform::kEventRightMouseDragged ||
            type == platform::kEventOtherMouseDragged;
    }
}

PlayerAppHooks GetPlayerAppHooks()
{
    // The hooks are filled by position and several share a signature (quit and runInBackground,
    // for one), so a swapped pair can still compile. The cast picks the overload of
    // GetActualTargetFrameRate that takes no arguments.
    return PlayerAppHooks{ &RunEngineFrame, &QuitAndExit, static_cast<float (*)()>(&GetActualTargetFrameRate), &EnginePause, &SetEnginePause,
                           &GetPlayerRunInBackground, &SetPlayerFocus, &BeginQuitBox, &Cursors::ResetCursor, &platform::ReportUserActivity };
}

PlayerAppDelegate::PlayerAppDelegate(const PlayerAppHooks& hooks)
    : m_Hooks(hooks)
{
}

PlayerAppDelegate::~PlayerAppDelegate()
{
    // Both the quit box and the timer hold this object's address and could call back into it after
    // it is gone.
    platform::ForgetMessageBoxAnswer(this);
    platform::InvalidateTimer(m_UpdateTimer);
}

void PlayerAppDelegate::applicationDidFinishLaunching()
{
    // Start-up must be complete before DidStart, which opens the event handlers and starts the
    // ticks that run engine frames.
    SetupOrlimPlayer(false, s_ArgC, s_ArgV);
    DidStart();
}

void PlayerAppDelegate::DidStart()
{
    // Set before UpdateTimer, which returns at once while the flag is false. The view starts with
    // a height of zero because each key event sets its frame anew.
    m_DidStart = true;
    m_UnicodeInputView.reset(new UnicodeInputView(InputView{ 0.0f }));
    UpdateTimer();
}

void PlayerAppDelegate::UpdateTimer()
{
    if (!m_DidStart)
        return;
    // Coming to the foreground ends any pause state here, not just a suspension, so the check
    // further down then finds the player running and schedules a timer.
    if (platform::IsApplicationActive() && m_Hooks.getPause() != kPauseRunning)
        m_Hooks.setPause(kPauseRunning);
    // The old timer goes first, so there is never more than one. If the player is suspended none
    // replaces it, and ticks stop until an activation comes through here again.
    platform::InvalidateTimer(m_UpdateTimer);
    m_UpdateTimer = nullptr;
    m_TargetFrameRate = static_cast<int>(m_Hooks.actualTargetFrameRate());
    // A rate below one frame per second would truncate to a timer that never fires.
    if (m_TargetFrameRate < 1)
        m_TargetFrameRate = 1;
    // A target of 60 gives an interval of about 0.0167 seconds.
    if (m_Hooks.getPause() != kPauseSuspended)
    {
        // The interval is computed in double precision and kept in single, as the timer takes it.
        const float interval = static_cast<float>(1.0 / static_cast<double>(m_TargetFrameRate));
        m_UpdateTimer = platform::ScheduleRepeatingTimer(interval, &TimerFired, this);
    }
}

void PlayerAppDelegate::UpdatePlayer()
{
    // A suspended player's cursor is still the one the game set.
    m_Hooks.resetCursor();
    if (m_Hooks.getPause() == kPauseSuspended)
        return;
    const bool active = platform::IsApplicationActive();
    // A background player that may not run there is suspended, but this tick still goes on to its
    // frame; a later tick returns at the check above. A player in another pause state is left as
    // it is.
    if (active || m_Hooks.runInBackground() || m_Hooks.getPause() != kPauseRunning)
        m_Hooks.reportUserActivity();
    else
        m_Hooks.setPause(kPauseSuspended);
    // The game can change its target rate at run time, and the timer's interval is fixed when
    // scheduled, so a difference means building a new one.
    if (static_cast<float>(m_TargetFrameRate) != m_Hooks.actualTargetFrameRate())
        UpdateTimer();
    // Devices are read ahead of the frame so that its scripts see this tick's input. Joysticks and
    // the keyboard's input mode are read only in the foreground.
    InputReadMouseState();
    InputReadMousePosition();
    if (active)
    {
        InputReadJoysticks();
        InputGetKeyboardIMEMode();
    }
    m_Hooks.runFrame();
    const InputManager* input = GetInputManagerPtr();
    // Checked after the frame, which may itself have asked to quit. If the quit is refused the
    // call returns and the ticks go on.
    if (input != nullptr && input->ShouldQuit())
        m_Hooks.quit();
}

void PlayerAppDelegate::applicationDidResignActive()
{
    platform::SetApplicationActive(false);
    // Resets the input before the scripts hear of the loss.
    m_Hooks.setFocus(false);
    if (ScreenManager* screen = GetScreenManagerPtr())
        screen->SetAllowCursorLock(false);
}

void PlayerAppDelegate::applicationDidBecomeActive()
{
    // Must precede UpdateTimer, which lifts the pause only when the application is already active;
    // in the reverse order a suspended player would get no timer. The scripts hear of the focus
    // once frames can run again.
    platform::SetApplicationActive(true);
    UpdateTimer();
    m_Hooks.setFocus(true);
    if (ScreenManager* screen = GetScreenManagerPtr())
        screen->SetAllowCursorLock(true);
}

void PlayerAppDelegate::windowDidMiniaturize()
{
    // Remembered even when the focus loss was reported first and there is nothing left to resign,
    // since windowDidDeminiaturize relies on it.
    m_Miniaturized = true;
    if (platform::IsApplicationActive())
        applicationDidResignActive();
}

void PlayerAppDelegate::windowDidDeminiaturize()
{
    // A restore from maximised is no return from the dock.
    if (!m_Miniaturized)
        return;
    m_Miniaturized = false;
    if (!platform::IsApplicationActive())
        applicationDidBecomeActive();
}

bool PlayerAppDelegate::applicationShouldTerminate()
{
    // Before start-up has finished there is no engine to clean up or to refuse, so the process
    // simply ends.
    if (!m_DidStart)
        exit(0);
    return m_Hooks.quit();
}

void PlayerAppDelegate::ToggleFullscreen()
{
    if (!m_DidStart)
        return;
    ScreenManager& screen = GetScreenManager();
    screen.RequestResolution(screen.GetWidth(), screen.GetHeight(), !screen.IsFullScreen(), 0);
}

bool PlayerAppDelegate::windowShouldClose()
{
    // A window with its sheet attached takes no second one; a box that can no longer answer
    // would refuse every close for good, and goes as a box that could not be shown.
    if (m_QuitSheetUp)
    {
        platform::EndMessageBoxThatCannotAnswer();
        return false;
    }
    if (InputManager* input = GetInputManagerPtr())
        input->ResetInputAxes();
    // If no box opened the flag stays false, and the next close request tries again.
    m_QuitSheetUp = m_Hooks.beginQuitSheet(*this);
    return false;
}

void PlayerAppDelegate::sheetDidEndShouldQuit(int returnCode)
{
    m_QuitSheetUp = false;
    if (returnCode != 1)
        return;
    // Only asks for the quit; UpdatePlayer polls ShouldQuit after the frame and carries it out
    // there.
    if (InputManager* input = GetInputManagerPtr())
        input->QuitApplication();
}

bool PlayerAppDelegate::IsPlayerWindow(const platform::PlatformEvent& event) const
{
    // In classic full screen neither has a window, which counts as the same.
    return event.window == PlayerNativeWindow();
}

// Holds back key states while a text field has the input and the game wants its keys eaten. GUI
// events are queued regardless.
bool PlayerAppDelegate::KeyPressesAreEaten() const
{
    const InputManager* input = GetInputManagerPtr();
    return input != nullptr && input->GetTextFieldInput() && input->GetEatKeyPressOnTextFieldFocus();
}

bool PlayerAppDelegate::ShouldCaptureEvent(const platform::PlatformEvent& event)
{
    if (!m_DidStart)
        return false;
    if (!ScreenManagerOSXStandalone::SupportsLionFullscreen() || ScreenManagerOSXStandalone::MustSwitchResolutionForFullscreenMode())
        return true;
    // The system does not pass a key release on to the window while Command is held, so after
    // Command+C the C key would stay down unless its release is captured here.
    return event.type == platform::kEventKeyUp && (event.modifierFlags & platform::kModifierCommand) != 0 && PlayerNativeWindow() != nullptr &&
        IsPlayerWindow(event) && platform::IsApplicationActive();
}

// Returns true only for a key press that is used up here; mouse, scroll, modifier and key release
// events are handled and still return false.
bool PlayerAppDelegate::DidSendEvent(const platform::PlatformEvent& event)
{
    if (!m_DidStart)
        return false;
    InputManager* input = GetInputManagerPtr();
    const int type = event.type;
    if (IsMouseDown(type) || IsMouseUp(type))
    {
        const bool down = IsMouseDown(type);
        if (down)
            ResetUnicodeInput();
        GetGUIEventManager().QueueEvent(MakeInputEvent(event));
        // Event buttons count from 0 and the handler's from 1, so the left button goes in as 1.
        if (IsMouseButtonHandlerInstalled())
            CarbonMouseDownHandler(event.buttonNumber + 1, down);
        // Clicks in other windows reach the GUI queue but not the game's button state. The range
        // keeps the code within the seven that start at kMouseButtonBase.
        if (IsPlayerWindow(event) && input != nullptr && event.buttonNumber >= 0 && event.buttonNumber < 7)
            input->SetKeyState(InputManager::kMouseButtonBase + event.buttonNumber, down);
        return false;
    }
    if (IsMouseMotion(type))
    {
        GetGUIEventManager().QueueEvent(MakeInputEvent(event));
        InputProcessMouseMove(event.deltaX, event.deltaY);
        return false;
    }
    if (type == platform::kEventScrollWheel)
    {
        GetGUIEventManager().QueueEvent(MakeInputEvent(event));
        if (input != nullptr)
        {
            // Added up, because several scroll events can arrive between two frames.
            input->m_MouseDelta[2] += event.deltaX;
            input->m_MouseDelta[3] += event.deltaY;
        }
        return false;
    }
    // Modifier keys send no key-down or key-up of their own, so their states are worked out from
    // the whole set of flags.
    if (type == platform::kEventFlagsChanged)
    {
        GetGUIEventManager().QueueEvent(MakeInputEvent(event));
        if (!KeyPressesAreEaten())
            GetKeyStateFromFlagsChangedEvent(event.modifierFlags);
        return false;
    }
    if (type != platform::kEventKeyDown && type != platform::kEventKeyUp)
        return false;

    const bool down = type == platform::kEventKeyDown;
    m_UnicodeInputView->SetFrame(PlayerViewFrame());
    if (down)
        m_UnicodeInputView->keyDown(event);
    else
        m_UnicodeInputView->keyUp(event);
    if (!KeyPressesAreEaten() && input != nullptr)
    {
        const int key = MapCocoaScancodeToSDL(event.keyCode);
        // Zero means the scan code has no key to set.
        if (key != 0)
            input->SetKeyState(key, down);
    }
    if (!down)
        return false;
    // Command shortcuts type nothing: Command+Q leaves here with false. In a focused text field
    // Command with a, c or v goes on as a used key press.
    if (event.modifierFlags & platform::kModifierCommand)
    {
        const char16_t first = event.characters.empty() ? 0 : event.characters[0];
        if (!(input != nullptr && input->GetTextFieldInput() && (first == u'a' || first == u'c' || first == u'v')))
            return false;
    }
    // A press meant for another window is used up without adding to the game's text.
    if (PlayerNativeWindow() != nullptr && !IsPlayerWindow(event))
        return true;
    AppendTypedText(event.characters);
    return true;
}

void PlayerAppDelegate::sendEvent(const platform::PlatformEvent& event)
{
    switch (event.type)
    {
        // The window system reports the focus and the dock apart: each change of the
        // foreground reaches the engine once.
        case platform::kEventApplicationActivated:
            if (!platform::IsApplicationActive())
                applicationDidBecomeActive();
            return;
        case platform::kEventApplicationDeactivated:
            if (platform::IsApplicationActive())
                applicationDidResignActive();
            m_UnicodeInputView->windowDidResignKey();
            return;
        case platform::kEventWindowMinimized:
            if (m_DidStart && IsPlayerWindow(event))
                windowDidMiniaturize();
            return;
        case platform::kEventWindowRestored:
            if (m_DidStart && IsPlayerWindow(event))
                windowDidDeminiaturize();
            return;
        case platform::kEventWindowCloseRequest:
            if (m_DidStart && IsPlayerWindow(event))
                windowShouldClose();
            return;
        case platform::kEventTerminateRequest:
            applicationShouldTerminate();
            return;
        case platform::kEventWindowMoved:
            // A change of the window manager's state names no window: the screen manager checks its own.
            if (m_DidStart && (event.window == nullptr || IsPlayerWindow(event)))
                if (ScreenManagerOSXStandalone* screen = dynamic_cast<ScreenManagerOSXStandalone*>(GetScreenManagerPtr()))
                    screen->WindowDidMove();
            return;
        case platform::kEventWindowResized:
            if (IsPlayerWindow(event))
                if (ScreenManagerOSXStandalone* screen = dynamic_cast<ScreenManagerOSXStandalone*>(GetScreenManagerPtr()))
                    screen->WindowDidResize(event.contentWidth, event.contentHeight);
            return;
        case platform::kEventInsertText:
            // Text the input method commits without a key press of its own.
            if (!m_DidStart)
                return;
            m_UnicodeInputView->insertText(event.characters);
            if (!KeyPressesAreEaten())
                AppendTypedText(event.characters);
            return;
        case platform::kEventSetMarkedText:
            if (!m_DidStart)
                return;
            // An empty composition means the input method has dropped its marked text.
            if (event.characters.empty())
                m_UnicodeInputView->unmarkText();
            else
                m_UnicodeInputView->setMarkedText(event.characters);
            return;
        default:
            break;
    }
    // A captured event goes through the hook before any view; the others reach the
    // player view, whose handlers pass them to the same hook. Either way it runs once.
    DidSendEvent(event);
}

namespace
{
    void DispatchEvent(const platform::PlatformEvent& event, void* delegate)
    {
        static_cast<PlayerAppDelegate*>(delegate)->sendEvent(event);
    }
}

int RunPlayerApplication()
{
    platform::InitializeInputEvents();
    // The delegate lives on this stack frame for as long as the loop can call it. A quit that goes
    // through calls exit inside the loop, which does not run its destructor.
    PlayerAppDelegate delegate(GetPlayerAppHooks());
    delegate.applicationDidFinishLaunching();
    platform::RunApplication(&DispatchEvent, &delegate);
    return 0;
}
