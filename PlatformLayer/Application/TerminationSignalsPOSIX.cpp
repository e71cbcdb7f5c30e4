// The signals that ask a process to end (a terminal's Ctrl-C, a service manager's stop,
// a closed terminal) become the player's orderly quit: the handler only records the
// signal, and the loop that runs the frames takes it between them.

#include "PlatformLayer/Application/Application.h"

#include <atomic>
#include <csignal>
#include <cstring>

namespace platform
{
namespace
{
    const int kTerminationSignals[] = { SIGINT, SIGTERM, SIGHUP };
    std::atomic<int> s_PendingSignal(0);
    static_assert(std::atomic<int>::is_always_lock_free, "the signal handler stores without a lock");

    void RecordTerminationSignal(int signal) { s_PendingSignal.store(signal, std::memory_order_relaxed); }

    // A signal ignored at start (SIGHUP under nohup, SIGINT in a script's background job)
    // stays ignored, as whoever started the player asked.
    bool IgnoredAtStart(int signal)
    {
        struct sigaction inherited;
        return sigaction(signal, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN;
    }
}

void InstallTerminationSignalHandlers()
{
    struct sigaction action;
    memset(&action, 0, sizeof(action));
    action.sa_handler = &RecordTerminationSignal;
    sigemptyset(&action.sa_mask);
    // A read or a wait the signal interrupts goes on: the loop takes the signal later.
    action.sa_flags = SA_RESTART;
    for (int signal : kTerminationSignals)
        if (!IgnoredAtStart(signal))
            sigaction(signal, &action, nullptr);
}

void ResetTerminationSignalHandlers()
{
    for (int signal : kTerminationSignals)
        if (!IgnoredAtStart(signal))
            ::signal(signal, SIG_DFL);
}

int TakeTerminationSignal() { return s_PendingSignal.exchange(0, std::memory_order_relaxed); }

bool IsTerminationSignalPending() { return s_PendingSignal.load(std::memory_order_relaxed) != 0; }
}
