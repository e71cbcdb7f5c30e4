// The application loop over SDL2's event queue and a monotonic clock.

#include "PlatformLayer/Application/Application.h"
#include "PlatformLayer/Input/InputEvents.h"

#include <SDL2/SDL.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include <cstdio>
#include <cstring>
#include <dlfcn.h>

#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform
{
class ApplicationTimer
{
public:
    double interval;
    double nextFire;
    ApplicationTimerCallback callback;
    void* userData;
};

namespace
{
    // A box on its own thread. The thread owns nothing but the answer it stores last; the
    // loop's thread reads the answer, runs the callback and frees the record.
    struct WaitingMessageBox
    {
        void* parent;
        std::string title, message;
        std::vector<std::string> buttons;
        int defaultButton;
        MessageBoxAnswerCallback callback;
        void* userData;
        int chosen = -1;
        std::atomic<bool> answered{false};
        // The process the display library shows the box from, taken as a process handle while
        // it is surely our unreaped child, so that a later signal cannot reach a reused ID.
        // -1 until it is forked; closed by the loop's thread with the record.
        std::mutex processLock{};
        pid_t process = 0;
        int processHandle = -1;
        ~WaitingMessageBox()
        {
            if (processHandle >= 0)
                close(processHandle);
        }
    };
    // Where the box's thread keeps the record of the box it shows.
    thread_local WaitingMessageBox* t_MessageBoxProcess = nullptr;

    std::vector<ApplicationTimer*> s_Timers;
    bool s_Stopped = false;
    bool s_Active = true;
    WaitingMessageBox* s_WaitingBox = nullptr;
    // A focus loss that arrived while the box was up, handed over after its answer.
    bool s_HasHeldDeactivation = false;
    PlatformEvent s_HeldDeactivation;

    int RunWaitingMessageBox(void* record)
    {
        WaitingMessageBox* box = static_cast<WaitingMessageBox*>(record);
        std::vector<const char*> buttons;
        for (const std::string& button : box->buttons)
            buttons.push_back(button.c_str());
        t_MessageBoxProcess = box;
        box->chosen = ShowMessageBox(box->parent, box->title.c_str(), box->message.c_str(), buttons.data(), int(buttons.size()), box->defaultButton);
        t_MessageBoxProcess = nullptr;
        box->answered.store(true, std::memory_order_release);
        return 0;
    }

    // False when the event is held back: the focus moving between the window and its box.
    bool PassesWhileBoxIsUp(const PlatformEvent& event)
    {
        if (s_WaitingBox == nullptr)
            return true;
        if (event.type == kEventApplicationDeactivated)
        {
            s_HeldDeactivation = event;
            s_HasHeldDeactivation = true;
            return false;
        }
        if (event.type == kEventApplicationActivated && s_HasHeldDeactivation)
        {
            s_HasHeldDeactivation = false;
            return false;
        }
        return true;
    }

    void DeliverMessageBoxAnswer(ApplicationEventHandler handler, void* userData)
    {
        if (s_WaitingBox == nullptr || !s_WaitingBox->answered.load(std::memory_order_acquire))
            return;
        WaitingMessageBox* box = s_WaitingBox;
        s_WaitingBox = nullptr;
        if (box->callback != nullptr)
            box->callback(box->chosen, box->userData);
        delete box;
        if (s_HasHeldDeactivation)
        {
            s_HasHeldDeactivation = false;
            handler(s_HeldDeactivation, userData);
        }
    }

    // SDL shows a box on X11 from a forked copy of the player. That copy must go with the
    // player however the player ends, and end by the signals as any program does: the
    // handlers it inherited only record them for a loop it never runs, and the SDL thread
    // it was forked from blocks them.
    thread_local bool t_ForkingForMessageBox = false;
    thread_local pid_t t_MessageBoxParent = 0;

    // The forking thread's only child is the box's process; right after the fork it is
    // ours and not yet reaped, so its handle is its own.
    void RecordForkedMessageBox()
    {
        if (!t_ForkingForMessageBox || t_MessageBoxProcess == nullptr)
            return;
        char path[64];
        snprintf(path, sizeof(path), "/proc/self/task/%ld/children", static_cast<long>(syscall(SYS_gettid)));
        long child = 0;
        if (FILE* file = fopen(path, "re"))
        {
            if (fscanf(file, "%ld", &child) != 1)
                child = 0;
            fclose(file);
        }
        if (child <= 0)
            return;
        const int handle = static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(child), 0));
        WaitingMessageBox& box = *t_MessageBoxProcess;
        std::lock_guard<std::mutex> lock(box.processLock);
        // A second fork (the library trying again) replaces a child already gone.
        if (box.processHandle >= 0)
            close(box.processHandle);
        box.process = static_cast<pid_t>(child);
        box.processHandle = handle;
    }

    // A box process that is alive, still our child, and stopped: it can no longer answer and
    // will not end by itself. A missing or reaped one, or a zombie, is about to answer anyway.
    bool IsStoppedChild(pid_t process, int handle)
    {
        if (syscall(SYS_pidfd_send_signal, handle, 0, nullptr, 0) != 0)
            return false;
        char path[64];
        snprintf(path, sizeof(path), "/proc/%ld/stat", static_cast<long>(process));
        FILE* file = fopen(path, "re");
        if (file == nullptr)
            return false;
        char line[512] = {};
        const size_t got = fread(line, 1, sizeof(line) - 1, file);
        fclose(file);
        const char* end = strrchr(line, ')');
        char state = 0;
        long parent = 0;
        if (got == 0 || end == nullptr || sscanf(end + 1, " %c %ld", &state, &parent) != 2 || parent != getpid())
            return false;
        return state == 'T' || state == 't';
    }

    // The display library's setters of its handlers for a lost connection and for a protocol
    // error, found before any fork: the copy's own loader lock may be held by a thread it lost.
    typedef int (*LostDisplayHandler)(void*);
    typedef LostDisplayHandler (*SetLostDisplayHandler)(LostDisplayHandler);
    typedef int (*DisplayErrorHandler)(void*, void*);
    typedef DisplayErrorHandler (*SetDisplayErrorHandler)(DisplayErrorHandler);
    std::atomic<SetLostDisplayHandler> s_SetLostDisplayHandler{nullptr};
    std::atomic<SetDisplayErrorHandler> s_SetDisplayErrorHandler{nullptr};
    static_assert(std::atomic<SetLostDisplayHandler>::is_always_lock_free && std::atomic<SetDisplayErrorHandler>::is_always_lock_free,
                  "read in the fork's child hook");

    // Tried before each box until found: the window layer may load the library only inside the
    // first box's own call, after this look-up.
    void FindDisplayHandlerSetters()
    {
        if (s_SetLostDisplayHandler.load() != nullptr && s_SetDisplayErrorHandler.load() != nullptr)
            return;
        void* library = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
        if (library == nullptr)
            return;
        s_SetLostDisplayHandler.store(reinterpret_cast<SetLostDisplayHandler>(dlsym(library, "XSetIOErrorHandler")));
        s_SetDisplayErrorHandler.store(reinterpret_cast<SetDisplayErrorHandler>(dlsym(library, "XSetErrorHandler")));
        // Dropped only the reference just taken: the library stays loaded by its users.
        dlclose(library);
    }

    // The copy whose box lost its display (its window killed) or met a protocol error (its
    // window destroyed by another client) ends at once: the exit's handlers are the player's,
    // which the copy must not run (its preferences' save, the drivers' joins of threads the
    // copy does not have).
    int EndCopyOnLostDisplay(void*)
    {
        _exit(1);
    }

    int EndCopyOnDisplayError(void*, void*)
    {
        _exit(1);
    }

    void PrepareForkedMessageBox()
    {
        if (!t_ForkingForMessageBox)
            return;
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The player may have ended before the line above.
        if (getppid() != t_MessageBoxParent)
            _exit(1);
        ResetTerminationSignalHandlers();
        // Last: the display library's call takes its global lock, which a thread the copy lost
        // may hold. A copy stuck there still dies with the player.
        if (const SetLostDisplayHandler setLost = s_SetLostDisplayHandler.load())
            setLost(&EndCopyOnLostDisplay);
        if (const SetDisplayErrorHandler setError = s_SetDisplayErrorHandler.load())
            setError(&EndCopyOnDisplayError);
    }

    double Now()
    {
        using namespace std::chrono;
        return duration<double>(steady_clock::now().time_since_epoch()).count();
    }

    // The display is kept awake while the player reports activity; a few quiet seconds
    // hand it back to the system.
    const double kActivityHold = 5.0;
    bool s_HoldingDisplay = false;
    double s_LastActivity = 0.0;

    void LetDisplaySleepWhenIdle(double now)
    {
        if (s_HoldingDisplay && now - s_LastActivity > kActivityHold)
        {
            s_HoldingDisplay = false;
            if (SDL_WasInit(SDL_INIT_VIDEO) != 0)
                SDL_EnableScreenSaver();
        }
    }

    void FireDueTimers()
    {
        const double now = Now();
        // A timer may invalidate itself or schedule another while it fires: walk a copy.
        std::vector<ApplicationTimer*> due;
        for (ApplicationTimer* timer : s_Timers)
            if (timer->nextFire <= now)
                due.push_back(timer);
        for (ApplicationTimer* timer : due)
        {
            if (std::find(s_Timers.begin(), s_Timers.end(), timer) == s_Timers.end())
                continue;
            // A late loop fires once and keeps to the interval from now, as repeating timers do.
            timer->nextFire = std::max(timer->nextFire + timer->interval, now);
            timer->callback(timer->userData);
            if (s_Stopped)
                return;
        }
    }
}

ApplicationTimer* ScheduleRepeatingTimer(double interval, ApplicationTimerCallback callback, void* userData)
{
    ApplicationTimer* timer = new ApplicationTimer{ interval, Now() + interval, callback, userData };
    s_Timers.push_back(timer);
    return timer;
}

void InvalidateTimer(ApplicationTimer* timer)
{
    if (timer == nullptr)
        return;
    s_Timers.erase(std::remove(s_Timers.begin(), s_Timers.end(), timer), s_Timers.end());
    delete timer;
}

double GetTimerInterval(const ApplicationTimer* timer) { return timer != nullptr ? timer->interval : 0.0; }

void RunApplicationOnce(ApplicationEventHandler handler, void* userData, double maxWait)
{
    double wait = maxWait;
    const double now = Now();
    for (const ApplicationTimer* timer : s_Timers)
        wait = std::min(wait, timer->nextFire - now);
    PlatformEvent event;
    bool first = true;
    while (!s_Stopped && WaitPlatformEvent(event, first ? std::max(wait, 0.0) : 0.0))
    {
        first = false;
        if (PassesWhileBoxIsUp(event))
            handler(event, userData);
    }
    // A signal to end is the application's terminate request, taken before the next frame.
    if (!s_Stopped && TakeTerminationSignal() != 0)
    {
        PlatformEvent terminate;
        terminate.type = kEventTerminateRequest;
        handler(terminate, userData);
        // A quit that goes ahead ends the process or stops the loop.
        if (!s_Stopped)
            TerminationQuitRefused();
    }
    if (!s_Stopped)
        DeliverMessageBoxAnswer(handler, userData);
    if (!s_Stopped)
        FireDueTimers();
    LetDisplaySleepWhenIdle(Now());
}

void RunApplication(ApplicationEventHandler handler, void* userData)
{
    s_Stopped = false;
    while (!s_Stopped)
        RunApplicationOnce(handler, userData, 0.1);
}

void StopApplication() { s_Stopped = true; }
bool IsApplicationStopped() { return s_Stopped; }

void ReportUserActivity()
{
    s_LastActivity = Now();
    if (s_HoldingDisplay)
        return;
    s_HoldingDisplay = true;
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0)
        SDL_DisableScreenSaver();
}

bool IsHoldingDisplayAwake()
{
    LetDisplaySleepWhenIdle(Now());
    return s_HoldingDisplay;
}

bool IsApplicationActive() { return s_Active; }
void SetApplicationActive(bool active) { s_Active = active; }

int ShowMessageBox(void* parentWindow, const char* title, const char* message, const char* const* buttons, int buttonCount, int defaultButton)
{
    // Escape answers the last button that return does not.
    int escapeButton = -1;
    for (int i = 0; i < buttonCount; ++i)
        if (i != defaultButton)
            escapeButton = i;
    std::vector<SDL_MessageBoxButtonData> data;
    for (int i = 0; i < buttonCount; ++i)
    {
        Uint32 flags = 0;
        if (i == defaultButton)
            flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        if (i == escapeButton)
            flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        data.push_back({ flags, i, buttons[i] });
    }
    SDL_MessageBoxData box = {};
    box.flags = SDL_MESSAGEBOX_INFORMATION;
    box.window = static_cast<SDL_Window*>(parentWindow);
    box.title = title;
    if ((title == nullptr || title[0] == '\0') && box.window != nullptr)
        box.title = SDL_GetWindowTitle(box.window);
    box.message = message;
    box.numbuttons = buttonCount;
    box.buttons = data.data();
    static std::once_flag s_ForkHandler;
    std::call_once(s_ForkHandler, [] { pthread_atfork(nullptr, &RecordForkedMessageBox, &PrepareForkedMessageBox); });
    FindDisplayHandlerSetters();
    t_MessageBoxParent = getpid();
    t_ForkingForMessageBox = true;
    int chosen = -1;
    const int shown = SDL_ShowMessageBox(&box, &chosen);
    t_ForkingForMessageBox = false;
    if (shown != 0)
        return -1;
    // Closed from its title bar, a box answers as Escape does.
    return chosen < 0 ? escapeButton : chosen;
}

bool ShowMessageBoxWithoutWaiting(void* parentWindow, const char* title, const char* message, const char* const* buttons, int buttonCount,
                                  int defaultButton, MessageBoxAnswerCallback callback, void* userData)
{
    if (s_WaitingBox != nullptr)
        return false;
    WaitingMessageBox* box = new WaitingMessageBox{ parentWindow, title, message, {}, defaultButton, callback, userData };
    for (int i = 0; i < buttonCount; ++i)
        box->buttons.push_back(buttons[i]);
    s_WaitingBox = box;
    s_HasHeldDeactivation = false;
    // An SDL thread, so that SDL frees what it keeps per thread (its error text) when the
    // thread ends; detached, so that a process that ends with the box up does not wait for
    // it. A box without a thread is a box that could not be shown.
    if (SDL_Thread* thread = SDL_CreateThread(&RunWaitingMessageBox, "MessageBox", box))
        SDL_DetachThread(thread);
    else
        box->answered.store(true, std::memory_order_release);
    return true;
}

bool IsMessageBoxUp() { return s_WaitingBox != nullptr; }

bool EndMessageBoxThatCannotAnswer()
{
    if (s_WaitingBox == nullptr || s_WaitingBox->answered.load(std::memory_order_acquire))
        return false;
    std::lock_guard<std::mutex> lock(s_WaitingBox->processLock);
    const int handle = s_WaitingBox->processHandle;
    if (handle < 0 || !IsStoppedChild(s_WaitingBox->process, handle))
        return false;
    // Through the handle, so that only that process is reached. Its thread, waiting for it,
    // then answers as for a box that could not be shown.
    return syscall(SYS_pidfd_send_signal, handle, SIGKILL, nullptr, 0) == 0;
}

void ForgetMessageBoxAnswer(void* userData)
{
    if (s_WaitingBox != nullptr && s_WaitingBox->userData == userData)
        s_WaitingBox->callback = nullptr;
}
}
