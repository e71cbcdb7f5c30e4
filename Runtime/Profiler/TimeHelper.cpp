/*
 * Scales ticks to nanoseconds and back by one ratio, with division built on that pair of
 * conversions.
 */
#include "Runtime/Profiler/TimeHelper.h"

// The time base of the tick source: CLOCK_MONOTONIC counts nanoseconds.
static const uint64_t kTimebaseNumer = 1;
static const uint64_t kTimebaseDenom = 1;

uint64_t GetProfileTime(uint64_t ticks)
{
    return ticks * kTimebaseNumer / kTimebaseDenom;
}

uint64_t ProfileTimeToAbsoluteTime(uint64_t nanoseconds)
{
    return nanoseconds * kTimebaseDenom / kTimebaseNumer;
}

uint64_t DivideAbsoluteTime(uint64_t ticks, int divisor)
{
    return ProfileTimeToAbsoluteTime(GetProfileTime(ticks) / static_cast<uint64_t>(static_cast<int64_t>(divisor)));
}

uint64_t SubtractAbsoluteTimeClamp(uint64_t a, uint64_t b)
{
    // The comparison has to come first, since unsigned 5 - 7 would wrap to a huge value.
    return a < b ? 0 : a - b;
}
