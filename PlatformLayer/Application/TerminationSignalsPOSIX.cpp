// The signals that ask a process to end (a terminal's Ctrl-C, a service manager's stop,
// a closed terminal) become the player's orderly quit: the handler only records the
// signal, and the loop that runs the frames takes it between them. A second SIGINT or
// SIGTERM while that quit is pending ends the process at once.

#include "PlatformLayer/Application/Application.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <pthread.h>
#include <unistd.h>

namespace platform
{
namespace
{
    const int kTerminationSignals[] = { SIGINT, SIGTERM, SIGHUP };
    std::atomic<int> s_PendingSignal(0);
    // A signal asked for a quit that has not begun (its frame never ends) or was refused.
    std::atomic<bool> s_QuitPending(false);
    static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free, "the signal handler stores without a lock");

    // A signal ignored at start (SIGHUP under nohup, SIGINT in a script's background job)
    // stays ignored, as whoever started the player asked.
    bool IgnoredAtStart(int signal)
    {
        struct sigaction inherited;
        return sigaction(signal, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN;
    }

    // A user who asks twice means it: the player may be stuck where no quit can reach it.
    void RecordTerminationSignal(int signal)
    {
        if ((signal == SIGINT || signal == SIGTERM) && s_QuitPending.load(std::memory_order_relaxed))
        {
            // Only _exit is safe here: the log has already written each line it was given.
            _exit(128 + signal);
        }
        s_QuitPending.store(true, std::memory_order_relaxed);
        s_PendingSignal.store(signal, std::memory_order_relaxed);
    }
}

void InstallTerminationSignalHandlers()
{
    struct sigaction action;
    memset(&action, 0, sizeof(action));
    action.sa_handler = &RecordTerminationSignal;
    // One stop signal's handler never runs inside another's.
    sigemptyset(&action.sa_mask);
    for (int signal : kTerminationSignals)
        sigaddset(&action.sa_mask, signal);
    // A read or a wait the signal interrupts goes on: the loop takes the signal later.
    action.sa_flags = SA_RESTART;
    // A launcher that blocked them for itself hands the block on; left so, a stop would
    // wait for good. Unblocked here, before any thread is made: the threads inherit it.
    sigset_t taken;
    sigemptyset(&taken);
    for (int signal : kTerminationSignals)
        if (!IgnoredAtStart(signal))
        {
            sigaction(signal, &action, nullptr);
            sigaddset(&taken, signal);
        }
    pthread_sigmask(SIG_UNBLOCK, &taken, nullptr);
}

void ResetTerminationSignalHandlers()
{
    // A process forked from a thread that blocks them (the display library's threads do)
    // would otherwise keep a stop pending for good.
    sigset_t reset;
    sigemptyset(&reset);
    for (int signal : kTerminationSignals)
        if (!IgnoredAtStart(signal))
        {
            ::signal(signal, SIG_DFL);
            sigaddset(&reset, signal);
        }
    pthread_sigmask(SIG_UNBLOCK, &reset, nullptr);
}

int TakeTerminationSignal()
{
    const int signal = s_PendingSignal.exchange(0, std::memory_order_relaxed);
    if (signal != 0)
        s_QuitPending.store(false, std::memory_order_relaxed);
    return signal;
}

void TerminationQuitRefused() { s_QuitPending.store(true, std::memory_order_relaxed); }

bool IsTerminationSignalPending() { return s_PendingSignal.load(std::memory_order_relaxed) != 0; }
}
