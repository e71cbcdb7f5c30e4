#include "Runtime/Allocator/LowLevelAllocator.h"
#include "Runtime/Utilities/Sanitizers.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <sys/mman.h>

namespace
{
    const size_t kLargePage = LowLevelAllocator::kMappedBlockSize;
    const size_t kPage = 4096;
    // A block of a large page or more is a mapping of its own: from a large-page boundary, a
    // page that holds its length, then the block. The system then grows it by moving its
    // pages, never by copying them, and gives it back whole when it is freed. The block's last
    // page lies past its last large page: a pool, whose allocator writes its end mark there as
    // it is made, takes its first large page only, and the others when they are used.
    struct MappedBlockHead
    {
        size_t length; // of the whole mapping, the head's page included
    };

    size_t RoundUpToPage(size_t size) { return (size + kPage - 1) & ~(kPage - 1); }

    MappedBlockHead* HeadOf(void* block) { return reinterpret_cast<MappedBlockHead*>(static_cast<char*>(block) - kPage); }

    // One bit per large page of the address space below 2^47, set where a mapped block's mapping starts:
    // no memory of another allocator is ever read to tell its blocks from these. Only the
    // words written take memory.
    const uintptr_t kAddressLimit = uintptr_t(1) << 47;
    std::atomic<uint64_t> g_MappedStarts[kAddressLimit / kLargePage / 64];

    void MarkMappedStart(void* block, bool mapped)
    {
        const uintptr_t index = reinterpret_cast<uintptr_t>(block) / kLargePage;
        const uint64_t bit = uint64_t(1) << (index % 64);
        if (mapped)
            g_MappedStarts[index / 64].fetch_or(bit, std::memory_order_relaxed);
        else
            g_MappedStarts[index / 64].fetch_and(~bit, std::memory_order_relaxed);
    }

    bool IsMappedBlock(void* p)
    {
        const uintptr_t address = reinterpret_cast<uintptr_t>(p);
        if (p == nullptr || address % kLargePage != kPage || address >= kAddressLimit)
            return false;
        const uintptr_t index = address / kLargePage;
        return (g_MappedStarts[index / 64].load(std::memory_order_relaxed) >> (index % 64)) & 1;
    }

    // Pools and large blocks are written through soon after they are taken: large pages
    // over the whole mapping turn hundreds of first-touch faults into one, and keep it one
    // region of the address space that can be remapped.
    void* SetUpMapping(char* start, size_t length)
    {
        madvise(start, length, MADV_HUGEPAGE);
        reinterpret_cast<MappedBlockHead*>(start)->length = length;
        return start + kPage;
    }

    void* MapBlock(size_t size)
    {
        if (size > SIZE_MAX - 2 * kLargePage)
            return nullptr;
        const size_t length = RoundUpToPage(size) + kPage;
        // Taken a large page longer, so that the mapping can start at a large-page boundary.
        char* const raw = static_cast<char*>(mmap(nullptr, length + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        if (raw == MAP_FAILED)
            return nullptr;
        char* const start = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(raw) + kLargePage - 1) & ~uintptr_t(kLargePage - 1));
        if (start > raw)
            munmap(raw, size_t(start - raw));
        char* const end = start + length;
        if (raw + length + kLargePage > end)
            munmap(end, size_t(raw + length + kLargePage - end));
        if (reinterpret_cast<uintptr_t>(end) > kAddressLimit)
        {
            munmap(start, length);
            return nullptr;
        }
        void* const mapped = SetUpMapping(start, length);
        MarkMappedStart(mapped, true);
        return mapped;
    }

    // A resized block always gets a new address, as a reallocated large block does
    // everywhere: its pages are moved into a new mapping, never copied.
    void* ResizeMappedBlock(void* p, size_t size)
    {
        MappedBlockHead* const head = HeadOf(p);
        char* const start = reinterpret_cast<char*>(head);
        const size_t oldLength = head->length;
        const size_t length = RoundUpToPage(size) + kPage;
        const size_t kept = std::min(oldLength, length);
        char* const moved = static_cast<char*>(MapBlock(size));
        if (moved == nullptr)
            return nullptr;
        char* const movedStart = moved - kPage;
        MarkMappedStart(p, false);
        if (mremap(start, kept, kept, MREMAP_MAYMOVE | MREMAP_FIXED, movedStart) == MAP_FAILED)
        {
            memcpy(moved, p, kept - kPage);
            munmap(start, oldLength);
        }
        else if (oldLength > kept)
            munmap(start + kept, oldLength - kept);
        return SetUpMapping(movedStart, length);
    }
}

void* LowLevelAllocator::Malloc(size_t size)
{
    if (size < kLargePage)
        return malloc(size);
#if !ORLIM_ADDRESS_SANITIZER
    // The leak checker looks for pointers in the C heap's blocks, never in mappings of ours.
    if (void* mapped = MapBlock(size))
        return mapped;
#endif
    // Past the addresses the marks cover: a block of the C heap.
    void* p = nullptr;
    return posix_memalign(&p, kLargePage, size) == 0 ? p : nullptr;
}

void* LowLevelAllocator::Realloc(void* p, size_t size, size_t oldSize)
{
    if (p == nullptr)
        return Malloc(size);
    const bool mapped = IsMappedBlock(p);
    if (mapped && size >= kLargePage)
        return ResizeMappedBlock(p, size);
    if (!mapped && size < kLargePage)
        return realloc(p, size);
    // Between the C heap and a mapping of its own: the smaller side is copied.
    void* const moved = Malloc(size);
    if (moved == nullptr)
        return nullptr;
    const size_t held = mapped ? HeadOf(p)->length - kPage : std::min(oldSize, malloc_usable_size(p));
    memcpy(moved, p, std::min(held, size));
    Free(p, oldSize);
    return moved;
}

void LowLevelAllocator::Free(void* p, size_t)
{
    if (IsMappedBlock(p))
    {
        MarkMappedStart(p, false);
        munmap(HeadOf(p), HeadOf(p)->length);
    }
    else if (p)
        free(p);
}
