#pragma once

// The application around the player: its main-thread loop, which hands every
// window-system event to one handler and fires repeating timers between them, the
// application's active state, and modal message boxes.

namespace platform
{
struct PlatformEvent;
class ApplicationTimer;

typedef void (*ApplicationTimerCallback)(void* userData);
typedef void (*ApplicationEventHandler)(const PlatformEvent& event, void* userData);

// A timer that fires every interval seconds from the loop, first one interval from now.
ApplicationTimer* ScheduleRepeatingTimer(double interval, ApplicationTimerCallback callback, void* userData);
// Stops and frees the timer; null is allowed.
void InvalidateTimer(ApplicationTimer* timer);
double GetTimerInterval(const ApplicationTimer* timer);

// Runs until StopApplication: events to the handler, due timers fired.
void RunApplication(ApplicationEventHandler handler, void* userData);
// One pass of the loop: waits at most until the next timer (or maxWait seconds),
// hands over the events that arrived and fires the timers that are due.
void RunApplicationOnce(ApplicationEventHandler handler, void* userData, double maxWait);
void StopApplication();
bool IsApplicationStopped();

// SIGINT, SIGTERM and SIGHUP are recorded from here on instead of ending the process: the
// application loop hands each on as a terminate request, and a loop of the caller's own
// takes them with TakeTerminationSignal.
void InstallTerminationSignalHandlers();
// The default ending again, and unblocked, for a process forked from the player that shows
// it no loop.
void ResetTerminationSignalHandlers();
// The last such signal since the last call, 0 when none came. The quit it asks for is under
// way from here on; until then a second SIGINT or SIGTERM ends the process at once with
// status 128 + the signal.
int TakeTerminationSignal();
// The quit a taken signal asked for was refused (a script cancelled it): the next SIGINT or
// SIGTERM ends the process at once.
void TerminationQuitRefused();
// Whether such a signal waits, left for TakeTerminationSignal: an inner loop leaves for
// the loop that takes it.
bool IsTerminationSignalPending();

// Whether the player is the application in front (its window has the focus).
bool IsApplicationActive();
void SetApplicationActive(bool active);

// The user is busy with the player: the display stays awake while this is reported, and
// may sleep again once the reports stop for a few seconds.
void ReportUserActivity();
bool IsHoldingDisplayAwake();

// A modal box with buttons; the index of the button chosen, -1 when the box could
// not be shown. The default button answers the return key, the last other one escape
// and the box's own close button.
// Over a window, an empty title is the window's. The box goes when the process ends.
int ShowMessageBox(void* parentWindow, const char* title, const char* message, const char* const* buttons, int buttonCount, int defaultButton);

typedef void (*MessageBoxAnswerCallback)(int chosen, void* userData);
// The same box over a window, without stopping the loop: it stands on a thread of its own,
// and a later pass of the loop hands the chosen index (-1 when it could not be shown) to
// the callback on the loop's thread. While it is up, the window losing the focus to it is
// not the application losing the foreground: that notice waits for the answer. False,
// with no box, while another such box is up.
bool ShowMessageBoxWithoutWaiting(void* parentWindow, const char* title, const char* message, const char* const* buttons, int buttonCount,
                                  int defaultButton, MessageBoxAnswerCallback callback, void* userData);
bool IsMessageBoxUp();
// A box up whose process is stopped never answers by itself: true when there is one, which
// is then ended, its answer being that it could not be shown. A live box is left alone.
bool EndMessageBoxThatCannotAnswer();
// The answer of a box asked for with this user data goes nowhere (its asker is gone).
void ForgetMessageBoxAnswer(void* userData);
}
