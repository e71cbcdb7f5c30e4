#pragma once

#include <cstdint>
#include <pthread.h>

class Thread;

// The POSIX-threads layer under Thread.
class PlatformThread
{
public:
    PlatformThread();

    void Create(Thread* thread, uint32_t stackSize, int processor);
    void UpdatePriority(const Thread* thread) const;
    void Enter(const Thread* thread);
    // Does nothing; it must not touch the thread, which its owner may already have freed.
    static void Exit(const Thread* thread, void* result);
    void Join(const Thread* thread);

    bool HasHandle() const { return m_HasThread; }
    bool IsCurrentThread() const { return m_HasThread && pthread_equal(m_Thread, pthread_self()); }
    int GetDefaultPriority() const { return m_DefaultPriority; }

    static pthread_t GetCurrentThreadID() { return pthread_self(); }

    // The scheduling priority for a ThreadPriority on a policy with the given range.
    static int MapPriority(int priority, int minimum, int maximum, int defaultPriority);

private:
    pthread_t m_Thread;
    bool m_HasThread;
    int m_DefaultPriority;
    int m_Processor;
};
