#pragma once

// Plugs the engine into the application's main-thread loop: start-up once the
// application has launched, one engine frame per tick of a repeating timer at the
// target frame rate, suspension in the background, the quit paths, and the event
// hook that feeds input before any view sees the events.

#include <memory>

class UnicodeInputView;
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
    // The chosen button of the quit box: 1 for "Quit", 0 otherwise.
    int (*showQuitSheet)();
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
    // False is the cancel reply; a quit that goes through ends the process.
    bool applicationShouldTerminate();
    void ToggleFullscreen();

    bool ShouldCaptureEvent(const platform::PlatformEvent& event);
    bool DidSendEvent(const platform::PlatformEvent& event);
    // The application's own dispatch: the event hook first, then the views.
    void sendEvent(const platform::PlatformEvent& event);

    // The window's close button: opens the quit box; the window never closes itself.
    bool windowShouldClose();
    void sheetDidEndShouldQuit(int returnCode);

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
    platform::ApplicationTimer* m_UpdateTimer = nullptr;
    int m_TargetFrameRate = 0;
};

// The windowed player: runs the application loop until the player quits.
int RunPlayerApplication();
