#include "Runtime/Allocator/SystemHeap.h"

#include <cstddef>
#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>
#include "Runtime/Utilities/Sanitizers.h"

#if defined(ORLIM_ADDRESS_SANITIZER) || defined(ORLIM_THREAD_SANITIZER)
// Exported by the sanitizer runtimes; g++ ships no header for them.
extern "C" int __sanitizer_get_ownership(const volatile void* ptr);
extern "C" size_t __sanitizer_get_allocated_size(const volatile void* ptr);

bool IsSystemHeapBlock(const void* ptr)
{
    // The checkers bring their own heap, which knows its blocks.
    if (__sanitizer_get_ownership(ptr) == 0)
        return false;
#if defined(ORLIM_THREAD_SANITIZER)
    // The race checker owns any address inside one of its blocks; only a block's start
    // has a size recorded.
    return __sanitizer_get_allocated_size(ptr) != 0;
#else
    return true;
#endif
}

#else

namespace
{
const size_t kChunkHeaderSize = 2 * sizeof(size_t);
const size_t kMinChunkSize = 4 * sizeof(size_t);
const size_t kPreviousInUse = 1;
const size_t kMapped = 2;
const size_t kFlagBits = 7;

size_t PageSize()
{
    static const size_t size = size_t(sysconf(_SC_PAGESIZE));
    return size;
}

// Whether every page of [begin, end) is mapped, asked of the system so that a wild
// pointer is never read.
bool IsMapped(uintptr_t begin, uintptr_t end)
{
    const uintptr_t first = begin & ~(PageSize() - 1);
    unsigned char residency[2];
    if (end <= begin || end - first > sizeof(residency) * PageSize())
        return false;
    return mincore(reinterpret_cast<void*>(first), end - first, residency) == 0;
}

size_t ReadWord(uintptr_t address)
{
    return *reinterpret_cast<const size_t*>(address);
}
}

// The checks the system's free makes of a chunk before it trusts it, on memory known
// to be mapped: an aligned pointer, a sane size, and for a chunk of the heap proper a
// following chunk that records this one as in use.
bool IsSystemHeapBlock(const void* ptr)
{
    const uintptr_t user = reinterpret_cast<uintptr_t>(ptr);
    if (user < PageSize() || (user & (2 * sizeof(size_t) - 1)) != 0)
        return false;
    const uintptr_t chunk = user - kChunkHeaderSize;
    if (!IsMapped(chunk, user))
        return false;
    const size_t sizeWord = ReadWord(chunk + sizeof(size_t));
    const size_t size = sizeWord & ~kFlagBits;
    if (size < kMinChunkSize || (size & (2 * sizeof(size_t) - 1)) != 0 || chunk + size < chunk)
        return false;
    if (sizeWord & kMapped)
    {
        const size_t offset = ReadWord(chunk);
        return chunk >= offset && (((chunk - offset) | (offset + size)) & (PageSize() - 1)) == 0;
    }
    const uintptr_t next = chunk + size;
    if (!IsMapped(next, next + kChunkHeaderSize))
        return false;
    const size_t nextWord = ReadWord(next + sizeof(size_t));
    return (nextWord & kPreviousInUse) != 0 && (nextWord & ~kFlagBits) > kChunkHeaderSize;
}

#endif
