#pragma once

// The engine's main thread and the question every allocator asks of it. It stands
// apart from Thread so that the heaps below Thread can ask without including it;
// the variable is Thread::mainThreadId's storage and is defined beside it.

#include <pthread.h>

extern pthread_t g_MainThreadID;

// True on the thread that runs the frame loop. Main heaps are used only from it.
inline bool CurrentThreadIsMainThread()
{
    return pthread_equal(g_MainThreadID, pthread_self()) != 0;
}
