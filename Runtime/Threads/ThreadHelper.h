#pragma once

#include <ctime>
#include <pthread.h>

class Thread;

// Operating-system thread calls that need no Thread object.
class ThreadHelper
{
public:
    static void Sleep(double seconds);
    // The system sleep the engine asks for: whole seconds truncated in single
    // precision, the rest in whole microseconds.
    static timespec GetSleepDuration(double seconds);

    static void SetCurrentThreadName(const char* name);
    static void SetThreadNameInternal(pthread_t threadID, const char* name);
    static void SetThreadName(const Thread* thread);

    // The system limits thread names to 15 bytes; the engine keeps its full names
    // and hands the system this shortened one (never cut inside a UTF-8 sequence).
    enum { kMaxSystemThreadNameLength = 15 };
    static void ShortenThreadName(const char* name, char (&shortName)[kMaxSystemThreadNameLength + 1]);

    static void SetThreadProcessor(const Thread* thread, int processor);
    // The affinity tag last given to the calling thread, 0 for none. The system has
    // no grouping tags, so the tag is only recorded: threads are never pinned.
    static int GetCurrentThreadAffinityTag();

    static double GetThreadRunningTime(pthread_t handle);
};
