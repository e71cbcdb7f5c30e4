/*
 * Wraps the system's sleep, thread naming and per-thread CPU clock, and records an affinity tag.
 * Naming and tagging act on the calling thread alone, so a new thread must name itself, as
 * Thread::RunThreadWrapper does.
 */
#include "Runtime/Threads/ThreadHelper.h"
#include "Runtime/Threads/Thread.h"
#include <cerrno>
#include <cstring>
#include <dlfcn.h>

static thread_local int t_AffinityTag = 0;

timespec ThreadHelper::GetSleepDuration(double seconds)
{
    // 1.5 gives 1 s and 500000000 ns; 0.0000005 gives zero, on which Sleep returns without a
    // system call.
    int wholeSeconds = (int)(float)seconds;
    int microseconds = (int)((seconds - wholeSeconds) * 1000000.0);
    timespec duration;
    duration.tv_sec = wholeSeconds;
    duration.tv_nsec = (long)microseconds * 1000;
    return duration;
}

void ThreadHelper::Sleep(double seconds)
{
    timespec duration = GetSleepDuration(seconds);
    if (duration.tv_sec <= 0 && duration.tv_nsec <= 0)
        return;
    // nanosleep writes the time left back into duration, so a sleep cut short by a signal resumes
    // with the rest.
    while (nanosleep(&duration, &duration) != 0 && errno == EINTR)
    {
    }
}

void ThreadHelper::ShortenThreadName(const char* name, char (&shortName)[kMaxSystemThreadNameLength + 1])
{
    size_t length = strlen(name);
    if (length > kMaxSystemThreadNameLength)
    {
        // name[length] is the first byte dropped: after 14 ASCII bytes and a two-byte character,
        // byte 15 is a continuation byte, so the cut moves back to 14.
        length = kMaxSystemThreadNameLength;
        // Back off over UTF-8 continuation bytes so the name stays valid text.
        while (length > 0 && ((unsigned char)name[length] & 0xC0) == 0x80)
            --length;
    }
    memcpy(shortName, name, length);
    shortName[length] = '\0';
}

void ThreadHelper::SetCurrentThreadName(const char* name)
{
    if (name == nullptr)
        return;
    // Looked up at each call: the naming call may be missing from the loaded images.
    typedef int (*SetNameFunction)(pthread_t, const char*);
    SetNameFunction setName = (SetNameFunction)dlsym(RTLD_DEFAULT, "pthread_setname_np");
    if (setName == nullptr)
        return;
    char shortName[kMaxSystemThreadNameLength + 1];
    ShortenThreadName(name, shortName);
    setName(pthread_self(), shortName);
}

void ThreadHelper::SetThreadNameInternal(pthread_t, const char* name)
{
    SetCurrentThreadName(name);
}

void ThreadHelper::SetThreadName(const Thread* thread)
{
    SetCurrentThreadName(thread->GetName());
}

void ThreadHelper::SetThreadProcessor(const Thread* thread, int processor)
{
    if (processor == -1)
        return;
    // Affinity is only ever set for the calling thread.
    if (thread != nullptr && !thread->m_Thread.IsCurrentThread())
        return;
    // Processor 0 gives tag 1, which keeps 0 free for none.
    t_AffinityTag = processor + 1;
}

int ThreadHelper::GetCurrentThreadAffinityTag()
{
    return t_AffinityTag;
}

// CPU time used, not time since the start; 0.0 when the clock cannot be read.
double ThreadHelper::GetThreadRunningTime(pthread_t handle)
{
    clockid_t clock;
    if (pthread_getcpuclockid(handle, &clock) != 0)
        return 0.0;
    timespec used;
    if (clock_gettime(clock, &used) != 0)
        return 0.0;
    return (double)used.tv_sec + (double)used.tv_nsec / 1e9;
}
