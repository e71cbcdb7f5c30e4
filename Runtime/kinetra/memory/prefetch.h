#pragma once

// Asking for a record's cache lines before it is read: a character's records lie far
// from the previous character's, and lines requested together arrive together.

#include <cstddef>

namespace kinetra
{
namespace memory
{
// Every line of [start, start + bytes); null asks for nothing. A prefetch never faults, so
// the span may run past its record. The instruction itself: the compiler folds builtin
// prefetches of neighbouring lines into one.
inline void PrefetchBytes(const void* start, size_t bytes)
{
    if (start == nullptr)
        return;
    const char* line = static_cast<const char*>(start);
    for (size_t offset = 0; offset < bytes; offset += 64)
        asm volatile("prefetcht0 %0" : : "m"(line[offset]));
}
}
}
