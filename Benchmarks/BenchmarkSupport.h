#pragma once

// Shared by the scenario benchmarks: a clock in nanoseconds per item and the
// object model's start-up.

#include <chrono>
#include "Runtime/Testing/ObjectModelStartup.h"

typedef std::chrono::steady_clock BenchmarkClock;

inline double NanosecondsPer(BenchmarkClock::time_point start, BenchmarkClock::time_point end, double count)
{
    return std::chrono::duration<double, std::nano>(end - start).count() / count;
}
