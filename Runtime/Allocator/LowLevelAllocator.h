#pragma once

#include <cstddef>

// The system heap, as the allocators take their pools and large blocks from it.
struct LowLevelAllocator
{
    static void* Malloc(size_t size);
    static void* Realloc(void* p, size_t size, size_t oldSize);
    static void Free(void* p, size_t size);
    // Blocks of this size or more get a mapping of their own, which their free gives back to
    // the system: a late read of one faults.
    static constexpr size_t kMappedBlockSize = size_t(2) << 20;
};
