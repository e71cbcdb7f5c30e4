#pragma once

// Plugs the engine into the application's main-thread loop: start-up once the
// application has launched, one engine frame per tick of a repeating timer at the
// target frame rate, suspension in the background, the quit paths, and the event
// hook that feeds input before any view sees the events.

#include <memory>

class UnicodeInputView;
class PlayerAppDelegate;
namespace platform { struct PlatformEvent; class ApplicationTimer; }

// What a tick does to the engine; the player's own calls unless a test replaces them.
struct PlayerAppHooks
{
    void (*runFrame)();
    // False when the player refused to quit.
    bool (*quit)();
    float (*actualTargetFrameRate)();
    int (*getPause)();
    void (*setPause)(int state);
    bool (*runInBackground)();
    void (*setFocus)(bool focused);
    // Opens the quit box over the player window without stopping the frames; its answer
    // reaches the delegate's sheetDidEndShouldQuit later. False when no box opened.
    bool (*beginQuitSheet)(PlayerAppDelegate& delegate);
    // Re-applies the current cursor.
    void (*resetCursor)();
    // Tells the system the user is busy with the player, which keeps the display awake.
    void (*reportUserActivity)();
};

PlayerAppHooks GetPlayerAppHooks();

class PlayerAppDelegate
{
public:
    enum { kPauseRunning = 0, kPauseSuspended = 2 };

    explicit PlayerAppDelegate(const PlayerAppHooks& hooks);
    ~PlayerAppDelegate();

    void applicationDidFinishLaunching();
    // For a start-up made elsewhere (batch tools, tests).
    void DidStart();
    void UpdateTimer();
    void UpdatePlayer();
    void applicationDidResignActive();
    void applicationDidBecomeActive();
    // The player window into the dock and back: it hands the foreground to another window
    // and takes it back, which the engine hears as the focus changes above.
    void windowDidMiniaturize();
    void windowDidDeminiaturize();
    // False is the cancel reply; a quit that goes through ends the process.
    bool applicationShouldTerminate();
    void ToggleFullscreen();

    bool ShouldCaptureEvent(const platform::PlatformEvent& event);
    bool DidSendEvent(const platform::PlatformEvent& event);
    // The application's own dispatch: the event hook first, then the views.
    void sendEvent(const platform::PlatformEvent& event);

    // The window's close button: opens the quit box unless it is up; the window never
    // closes itself, and the frames go on while the box waits for its answer.
    bool windowShouldClose();
    // The quit box's answer: 1 for "Quit", 0 otherwise.
    void sheetDidEndShouldQuit(int returnCode);
    bool IsQuitSheetUp() const { return m_QuitSheetUp; }

    bool GetDidStart() const { return m_DidStart; }
    int GetTargetFrameRate() const { return m_TargetFrameRate; }
    const platform::ApplicationTimer* GetUpdateTimer() const { return m_UpdateTimer; }
    UnicodeInputView* GetUnicodeInputView() { return m_UnicodeInputView.get(); }

private:
    bool IsPlayerWindow(const platform::PlatformEvent& event) const;
    bool KeyPressesAreEaten() const;

    PlayerAppHooks m_Hooks;
    std::unique_ptr<UnicodeInputView> m_UnicodeInputView;
    bool m_DidStart = false;
    bool m_QuitSheetUp = false;
    bool m_Miniaturized = false;
    platform::ApplicationTimer* m_UpdateTimer = nullptr;
    int m_TargetFrameRate = 0;
};

// The windowed player: runs the application loop until the player quits.
int RunPlayerApplication();
