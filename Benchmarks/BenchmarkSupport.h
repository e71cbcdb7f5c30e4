#pragma once

// Shared by the scenario benchmarks: a clock in nanoseconds per item, the count of
// live engine allocations and the object model's start-up.

#include <chrono>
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
