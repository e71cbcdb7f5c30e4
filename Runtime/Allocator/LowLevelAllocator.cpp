#include "Runtime/Allocator/LowLevelAllocator.h"

#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>

namespace
{
    const size_t kLargePage = size_t(2) << 20;

    // Pools and large blocks are written through soon after they are taken: asking for
    // large pages over their aligned middle turns hundreds of first-touch faults into one.
    void AdviseLargePages(void* p, size_t size)
    {
        if (p == nullptr || size < kLargePage)
            return;
        const uintptr_t begin = (reinterpret_cast<uintptr_t>(p) + kLargePage - 1) & ~(kLargePage - 1);
        const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + size) & ~(kLargePage - 1);
        if (end > begin)
            madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    }
}

void* LowLevelAllocator::Malloc(size_t size)
{
    if (size < kLargePage)
        return malloc(size);
    // Aligned to a large page, so that a pool is large pages from end to end.
    void* p = nullptr;
    if (posix_memalign(&p, kLargePage, size) != 0)
        return nullptr;
    AdviseLargePages(p, size);
    return p;
}

void* LowLevelAllocator::Realloc(void* p, size_t size, size_t)
{
    void* moved = realloc(p, size);
    AdviseLargePages(moved, size);
    return moved;
}

void LowLevelAllocator::Free(void* p, size_t)
{
    if (p)
        free(p);
}
