/*
 * Starts, prioritises and joins one POSIX thread for a Thread object. Create launches
 * Thread::RunThreadWrapper and records the handle and the priority the system gave it, which later
 * priority changes use as the normal level. The lock makes SetPriority wait for a Create in
 * progress, so it finds both values stored. Join waits for the thread to end and clears the
 * handle, leaving the object without a thread.
 */
#include "Runtime/Threads/PlatformThread.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Threads/ThreadHelper.h"
#include "Runtime/Utilities/LogAssert.h"
#include <cerrno>
#include <cstdio>
#include <sched.h>

PlatformThread::PlatformThread()
    : m_Thread()
    , m_HasThread(false)
    , m_DefaultPriority(0)
    , m_Processor(-1)
{
}

int PlatformThread::MapPriority(int priority, int minimum, int maximum, int defaultPriority)
{
    switch (priority)
    {
        case kHighPriority: return maximum;
        case kNormalPriority: return defaultPriority;
        // On a range of 1 to 99 with a default of 50 this gives 1 + 49 / 2 = 25. Where minimum and
        // maximum are both 0, as for Linux's normal policy, the levels all come out the same.
        case kBelowNormalPriority: return minimum + (defaultPriority - minimum) / 2;
        default: return minimum;
    }
}

void PlatformThread::Create(Thread* thread, uint32_t stackSize, int processor)
{
    Mutex::AutoLock lock(m_Lock);
    m_Processor = processor;
    m_DefaultPriority = 0;

    pthread_attr_t attr;
    pthread_attr_t* attrPtr = nullptr;
    // A size of 0 leaves the attributes null, so the system's default stack size applies.
    if (stackSize != 0)
    {
        pthread_attr_init(&attr);
        pthread_attr_setstacksize(&attr, stackSize);
        attrPtr = &attr;
    }
    m_HasThread = pthread_create(&m_Thread, attrPtr, Thread::RunThreadWrapper, thread) == 0;
    if (attrPtr)
        pthread_attr_destroy(attrPtr);
    // After a failed start the flag is false, so Join skips the wait and only clears the handle.
    if (!m_HasThread)
        return;

    int policy;
    sched_param param;
    if (pthread_getschedparam(m_Thread, &policy, &param) == 0)
        m_DefaultPriority = param.sched_priority;

    // A priority set before the start was only stored, so it is applied here.
    if (thread->m_Priority != kNormalPriority)
        UpdatePriority(thread);
}

void PlatformThread::SetPriority(Thread* thread, int priority)
{
    Mutex::AutoLock lock(m_Lock);
    if (priority == thread->m_Priority)
        return;
    thread->m_Priority = ThreadPriority(priority);
    if (thread->IsRunning())
        UpdatePriority(thread);
}

void PlatformThread::UpdatePriority(const Thread* thread) const
{
    if (!m_HasThread)
        return;
    int policy;
    sched_param param;
    if (pthread_getschedparam(m_Thread, &policy, &param) != 0)
        return;
    int minimum = sched_get_priority_min(policy);
    int maximum = sched_get_priority_max(policy);
    int priority = MapPriority(thread->m_Priority, minimum, maximum, m_DefaultPriority);
    if (priority == param.sched_priority)
        return;
    param.sched_priority = priority;
    pthread_setschedparam(m_Thread, policy, &param);
}

void PlatformThread::Enter(const Thread*)
{
    // Runs on the new thread itself, possibly before the creator has stored the
    // handle, so the affinity goes to the calling thread.
    ThreadHelper::SetThreadProcessor(nullptr, m_Processor);
}

void PlatformThread::Exit(const Thread*, void*)
{
}

void PlatformThread::Join(const Thread* thread)
{
    char message[256];
    const bool self = m_HasThread && pthread_equal(m_Thread, pthread_self());
    if (self)
    {
        snprintf(message, sizeof(message), "***Thread '%s' tried to join itself!***", thread->m_Name ? thread->m_Name : "");
        DebugStringToFile(message, 0, LogSourceFile(__FILE__), __LINE__, kLogError);
    }
    if (m_HasThread)
    {
        // The system refuses a self-join with EDEADLK. The handle is cleared below and
        // nobody could join the thread any more, so it is detached instead: the system
        // frees it when it ends.
        int result = self ? EDEADLK : pthread_join(m_Thread, nullptr);
        if (self)
            pthread_detach(m_Thread);
        if (result != 0)
        {
            snprintf(message, sizeof(message), "Error joining threads: %d", result);
            DebugStringToFile(message, 0, LogSourceFile(__FILE__), __LINE__, kLogError);
        }
    }
    // Taken only after the join: a thread that sets its own priority needs this lock, and could
    // never end while the joiner held it.
    Mutex::AutoLock lock(m_Lock);
    m_HasThread = false;
    m_Thread = pthread_t();
}
