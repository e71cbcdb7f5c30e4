#pragma once

#include <cstdint>
#include <pthread.h>
#include "Runtime/Threads/Mutex.h"

class Thread;

// The POSIX-threads layer under Thread.
class PlatformThread
{
public:
    PlatformThread();

    void Create(Thread* thread, uint32_t stackSize, int processor);
    // Stores the thread's priority and applies it when the thread runs. A new thread may set
    // its own priority at once: it waits until its creator has stored the handle.
    void SetPriority(Thread* thread, int priority);
    void Enter(const Thread* thread);
    // Does nothing; it must not touch the thread, which its owner may already have freed.
    static void Exit(const Thread* thread, void* result);
    void Join(const Thread* thread);

    bool HasHandle() const { return m_HasThread; }
    pthread_t GetHandle() const { return m_Thread; }
    bool IsCurrentThread() const { return m_HasThread && pthread_equal(m_Thread, pthread_self()); }
    int GetDefaultPriority() const { return m_DefaultPriority; }

    static pthread_t GetCurrentThreadID() { return pthread_self(); }

    // The scheduling priority for a ThreadPriority on a policy with the given range.
    static int MapPriority(int priority, int minimum, int maximum, int defaultPriority);

private:
    void UpdatePriority(const Thread* thread) const;

    Mutex m_Lock;
    pthread_t m_Thread;
    bool m_HasThread;
    int m_DefaultPriority;
    int m_Processor;
};
