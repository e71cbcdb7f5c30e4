#pragma once

// The engine's main thread and the question every allocator asks of it. It stands
// apart from Thread so that the heaps below Thread can ask without including it;
// the variable is Thread::mainThreadId's storage and is defined beside it.

#include <atomic>
#include <pthread.h>

// Atomic: every engine start records it again while other threads ask.
extern std::atomic<pthread_t> g_MainThreadID;

// The calling thread's ID once it has asked the question below, else 0: the allocators
// ask on every request, and the library call would make each of them save its
// arguments around it. Initial-exec, as for the bucket allocator's thread caches.
inline constinit thread_local pthread_t t_CurrentThreadSelf __attribute__((tls_model("initial-exec"))) = 0;

// True on the thread that runs the frame loop. Main heaps are used only from it.
inline bool CurrentThreadIsMainThread()
{
    if (__builtin_expect(t_CurrentThreadSelf == 0, 0))
        t_CurrentThreadSelf = pthread_self();
    return pthread_equal(g_MainThreadID.load(std::memory_order_relaxed), t_CurrentThreadSelf) != 0;
}

// The same answer from the slot alone, for a fast path whose miss takes a path that asks
// the full question: false on a thread that has not asked yet.
inline bool CurrentThreadIsKnownMainThread()
{
    const pthread_t self = t_CurrentThreadSelf;
    return self != 0 && pthread_equal(g_MainThreadID.load(std::memory_order_relaxed), self) != 0;
}

// Makes the calling thread the main one. A third thread reads either value and neither is its
// own. The old main thread is not so: it may still read "me" and use the main heaps, which take
// no lock, beside the new one. So hand over only while the old main thread makes no allocations
// and is ordered with the new one by other means (thread creation, join). Rewritten only when it
// changes, so that a start on the same thread leaves the line the allocators read alone.
inline void RecordCurrentThreadAsMainThread()
{
    const pthread_t self = pthread_self();
    if (!pthread_equal(g_MainThreadID.load(std::memory_order_relaxed), self))
        g_MainThreadID.store(self, std::memory_order_relaxed);
}
