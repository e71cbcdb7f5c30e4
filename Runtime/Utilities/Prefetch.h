#pragma once

// Asking for an object's cache lines before it is read, for loops whose next objects lie
// far apart on the heap: lines requested together arrive together. A prefetch never
// faults, so a span may run past its object.

#include <cstddef>

// The instruction itself: the compiler folds builtin prefetches of neighbouring lines into one.
inline void PrefetchLine(const void* line)
{
    asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(line)));
}

// A line at every 64 bytes of [start, start + bytes) from start on, of a span known to be
// there: no null test where the compiler cannot see that the pointer is set. Always inlined,
// so that PrefetchBytes weighs to its callers' inlining what it did as one function.
inline __attribute__((always_inline)) void PrefetchSpan(const void* start, size_t bytes)
{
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

// The span request for a pointer that may be null: null asks for nothing.
inline void PrefetchBytes(const void* start, size_t bytes)
{
    if (start == nullptr)
        return;
    PrefetchSpan(start, bytes);
}

// Every line an object of any alignment touches: its last byte may lie on a line that no
// step from its start reaches. The object is there: not null, not empty.
inline void PrefetchObject(const void* object, size_t size)
{
    PrefetchBytes(object, size);
    PrefetchLine(static_cast<const char*>(object) + size - 1);
}
