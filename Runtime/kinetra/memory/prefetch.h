#pragma once

// Asking for a record's cache lines before it is read: a character's records lie far
// from the previous character's, and lines requested together arrive together.

#include <cstddef>

namespace kinetra
{
namespace memory
{
// The instruction itself: the compiler folds builtin prefetches of neighbouring lines into one.
inline void PrefetchLine(const char* line)
{
    asm volatile("prefetcht0 %0" : : "m"(*line));
}

// Every line of [start, start + bytes); null asks for nothing. A prefetch never faults, so
// the span may run past its record.
inline void PrefetchBytes(const void* start, size_t bytes)
{
    if (start == nullptr)
        return;
    const char* line = static_cast<const char*>(start);
    // A record of known size: one instruction a line, no loop.
    if (__builtin_constant_p(bytes) && bytes <= 16 * 64)
    {
#pragma GCC unroll 16
        for (size_t offset = 0; offset < bytes; offset += 64)
            PrefetchLine(line + offset);
        return;
    }
    // Two lines a turn: the second may lie past the span, one request too many and never a fault.
    for (size_t offset = 0; offset < bytes; offset += 128)
    {
        PrefetchLine(line + offset);
        PrefetchLine(line + offset + 64);
    }
}
}
}
