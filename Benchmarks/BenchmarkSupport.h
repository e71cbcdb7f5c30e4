#pragma once

// Shared by the scenario benchmarks: a clock in nanoseconds per item, the count of
// live engine allocations, the object model's start-up and the check that the timed
// work happened.

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Testing/ObjectModelStartup.h"

typedef std::chrono::steady_clock BenchmarkClock;

inline double NanosecondsPer(BenchmarkClock::time_point start, BenchmarkClock::time_point end, double count)
{
    return std::chrono::duration<double, std::nano>(end - start).count() / count;
}

// The allocators count live blocks: a difference around some work is what it keeps.
inline long LiveAllocations()
{
    MemoryManager& memory = GetMemoryManager();
    long count = 0;
    for (int i = 0; i < memory.GetAllocatorCount(); ++i)
        if (BaseAllocator* allocator = memory.GetAllocatorAtIndex(i))
            count += allocator->GetNumberOfAllocations();
    return count;
}

// The sizes a growth benchmark runs at: the count given as its first argument (at least
// minimum), else 10^3, 10^4 and 10^5 in one run, so that a cost per item growing faster
// than the work shows as a rising figure.
inline std::vector<int> BenchmarkCounts(int argc, char** argv, int minimum = 1)
{
    if (argc > 1)
        return { std::max(minimum, atoi(argv[1])) };
    return { 1000, 10000, 100000 };
}

inline double MedianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// The figures are only compared side by side: the load they were taken under goes with them.
inline void PrintLoad(const char* when)
{
    char load[128] = "unknown\n";
    if (FILE* file = fopen("/proc/loadavg", "r"))
    {
        if (fgets(load, sizeof(load), file) == nullptr)
            strcpy(load, "unknown\n");
        fclose(file);
    }
    printf("load %s: %s", when, load);
    fflush(stdout);
}

// A figure timed over work that did not happen is a lie: after timing, each benchmark
// checks the work's effect here, and main returns BenchmarkExitStatus().
inline bool& BenchmarkWorkMissing()
{
    static bool missing = false;
    return missing;
}

__attribute__((format(printf, 2, 3))) inline bool RequireWork(bool ok, const char* what, ...)
{
    if (ok)
        return true;
    va_list arguments;
    va_start(arguments, what);
    fputs("benchmark work missing: ", stderr);
    vfprintf(stderr, what, arguments);
    fputc('\n', stderr);
    va_end(arguments);
    BenchmarkWorkMissing() = true;
    return false;
}

inline int BenchmarkExitStatus()
{
    return BenchmarkWorkMissing() ? 1 : 0;
}
