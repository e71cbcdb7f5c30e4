#pragma once

// The engine's main thread and the question every allocator asks of it. It stands
// apart from Thread so that the heaps below Thread can ask without including it;
// the variable is Thread::mainThreadId's storage and is defined beside it.

#include <pthread.h>

extern pthread_t g_MainThreadID;

// The calling thread's ID, kept in a thread-local slot after its first question: the
// allocators ask on every request, and the library call would make each of them save
// its arguments around it. Initial-exec, as for the bucket allocator's thread caches.
inline pthread_t CurrentThreadSelf()
{
    static constinit thread_local pthread_t s_Self __attribute__((tls_model("initial-exec"))) = 0;
    if (__builtin_expect(s_Self == 0, 0))
        s_Self = pthread_self();
    return s_Self;
}

// True on the thread that runs the frame loop. Main heaps are used only from it.
inline bool CurrentThreadIsMainThread()
{
    return pthread_equal(g_MainThreadID, CurrentThreadSelf()) != 0;
}
