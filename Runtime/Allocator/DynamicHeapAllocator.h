#pragma once

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/FreedBlockFill.h"
#include "Runtime/Allocator/LowLevelAllocator.h"
#include "Runtime/Threads/Mutex.h"

class BucketAllocator;

namespace DynamicHeapDetail
{
// The largest block of a slab page and the number of slab classes up to it.
constexpr size_t kLargestSlabBlock = 4096;
constexpr int kSlabClassCount = 128;

// The slab class of every request size by its 16-byte step, and the rounded size of each
// class: a request finds its class with one load instead of the rounding's shifts.
struct SlabClassTables
{
    uint8_t classOfStep[kLargestSlabBlock / 16 + 1];
    uint16_t roundedSize[kSlabClassCount];
};

constexpr int HighestBit(size_t v) { return 63 - __builtin_clzll(v); }

// An aligned size on the TLSF second-level grid: 32 steps per power of two above 32 bytes.
constexpr size_t OnSecondLevelGrid(size_t aligned)
{
    if (aligned <= 32)
        return aligned;
    const size_t step = size_t(1) << (HighestBit(aligned) - 5);
    return (aligned + step - 1) & ~(step - 1);
}

// 16-byte steps below 512, then 32 steps per power of two, as the grid gives them.
constexpr int SlabClassOfRounded(size_t rounded)
{
    if (rounded < 512)
        return int(rounded >> 4) - 1;
    const int h = HighestBit(rounded);
    return 31 + (h - 9) * 32 + int((rounded - (size_t(1) << h)) >> (h - 5));
}

constexpr SlabClassTables MakeSlabClassTables()
{
    SlabClassTables tables{};
    for (size_t step = 0; step <= kLargestSlabBlock / 16; ++step)
    {
        const size_t rounded = OnSecondLevelGrid(step ? step * 16 : 16);
        const int sizeClass = SlabClassOfRounded(rounded);
        tables.classOfStep[step] = uint8_t(sizeClass);
        tables.roundedSize[sizeClass] = uint16_t(rounded);
    }
    return tables;
}

inline constexpr SlabClassTables kSlabClassTables = MakeSlabClassTables();
}

// General-purpose heap: pools taken from the system, each managed by a TLSF heap,
// small and larger requests in separate pool lists, requests of a quarter pool or
// more as separate system blocks. A non-locking heap is allocated from and freed
// into by the main thread only; other threads may still ask what it owns.
template<class LLAllocator>
class DynamicHeapAllocator : public BaseAllocator
{
public:
    DynamicHeapAllocator(uint32_t poolIncrementSize, size_t splitLimit, bool useLocking, BucketAllocator* bucketAllocator, const char* name);
    ~DynamicHeapAllocator() override;

    void* Allocate(size_t size, int align) override;
    void* Reallocate(void* p, size_t size, int align) override;
    void Deallocate(void* p) override;
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) override;
    size_t GetPtrSize(const void* p) override;
    bool CheckIntegrity() override;

    // Freed blocks below kCachedBlockLimit wait in their pool's cache, still in use as
    // far as TLSF knows, so that the next request of the same size class takes one
    // back without a search, a split or a merge. A pool holds at most kCacheDepth
    // blocks per class and a quarter of its size in all; its cache is flushed before
    // the pool is given up on for a request.
    enum { kCachedBlockLimit = 8192, kCacheClasses = 192, kCacheDepth = 8 };

    // Requests of up to kSlabLimit bytes at alignment 16 come from slab pages: blocks of
    // one rounded size in a page cut from a pool. A free finds the page's descriptor from
    // the address through its pool's page map and reads it, hot, instead of the cold
    // block's TLSF header; an allocation pops a page's free list without a search. Pages
    // are 16 or 32 KiB on 16 KiB lines, and used only in pools of at least eight pages.
    // The descriptors sit beside the pool's element rather than at the pages' starts:
    // addresses 16 KiB apart share one set of the first-level data cache.
    enum { kSlabLimit = DynamicHeapDetail::kLargestSlabBlock, kSlabClasses = DynamicHeapDetail::kSlabClassCount, kSlabMapShift = 14, kSlabLine = 1 << kSlabMapShift };

    struct PoolElement;
    struct alignas(64) SlabPage
    {
        void* freeList;
        // The part of the page never handed out: a new page is not touched all over.
        char* unused;
        char* memory;
        SlabPage* prev;
        SlabPage* next;
        PoolElement* pool;
        uint32_t blockSize;
        uint16_t used;
        uint16_t capacity;
        uint8_t sizeClass;
        uint8_t pageShift;
        // The bytes the page took from its pool: a free tells its blocks from the TLSF
        // blocks that share its last line without working the size out again.
        uint32_t bytes;
    };

    struct PoolElement
    {
        PoolElement* prev;
        PoolElement* next;
        void* tlsfPool;
        void* memoryBase;
        uint32_t memorySize;
        int32_t allocationCount;
        uint32_t cachedBytes;
        uint8_t cachedCount[kCacheClasses];
        void* cachedBlocks[kCacheClasses];
        // One entry per 16 KiB of the pool from slabMapBase on: 1 + its index within the slab
        // page covering it, 0 for TLSF blocks, and a descriptor per entry, used by the
        // page that starts there. Both null when the pool holds no slab pages.
        uint8_t* slabMap;
        SlabPage* slabPages;
        uintptr_t slabMapBase;
        uint32_t slabMapSize;
        uint32_t elementSize;
        bool inSmallList;

        bool Contains(const void* p) const
        {
            const char* c = static_cast<const char*>(p);
            return c >= static_cast<const char*>(memoryBase) && c < static_cast<const char*>(memoryBase) + memorySize;
        }
    };

    struct PoolList
    {
        PoolElement* first = nullptr;
        PoolElement* last = nullptr;
        bool empty() const { return first == nullptr; }
    };

    PoolList& GetPoolList(size_t roundedSize) { return roundedSize < m_SplitLimit ? m_SmallTLSFPools : m_LargeTLSFPools; }
    PoolElement* GetActivePool(size_t roundedSize) { return GetPoolList(roundedSize).first; }
    PoolElement* FindPoolFromPtr(const void* p);

    // Heap walkers. The counting ones take an int array whose first entry is the
    // number of bins that follow; a block counts in the bin of the highest set bit
    // of its size, the last bin taking larger sizes.
    static void ValidateTlsfAllocation(void* ptr, size_t size, int used, void* user);
    static void FreeBlockCount(void* ptr, size_t size, int used, void* user);
    static void UsedBlockCount(void* ptr, size_t size, int used, void* user);

    // The size a request is served with: aligned, then on the TLSF second-level grid.
    static size_t RoundedSize(size_t size, size_t align);
    // The slab class of a rounded size of at most kSlabLimit; of a request and its
    // rounded size, by table, for requests up to kSlabLimit; the largest request this heap
    // serves from slab pages (0: its pools are too small for them).
    static int SlabClassOf(size_t roundedSize);
    static int SlabClassOfRequest(size_t size, size_t& roundedSize);
    size_t GetSlabLimit() const { return m_SlabLimit; }
    SlabPage* FindSlabPage(PoolElement* pool, const void* p) const;

    // A heap that does not lock serves its common cases here, inline for the manager's
    // entry points: a block of at most the slab limit from its class's first page with
    // room, and a block given back to its page. Null or false sends the caller to the
    // full path, which makes every check again and does the rest.
    void* TryAllocateFromSlabPage(size_t size);
    bool TryDeallocateSlabBlock(void* p);

private:
    struct LargeAllocationRecord
    {
        LargeAllocationRecord* next;
        void* allocation;
        void* returnedPtr;
        size_t size;
        size_t requestedSize;
    };

    PoolElement* FindPoolFromPtr(const void* p, PoolList*& list);
    void* AllocateCached(PoolList& list, size_t align, size_t roundedSize, PoolElement*& pool);
    void* AllocateFromPool(PoolElement* pool, size_t align, size_t roundedSize);
    void* AllocateSlabPageMemory(PoolElement* pool, size_t bytes);
    void* AllocateFromSlabs(size_t size);
    void* AllocateLocked(size_t size, int align, bool slabsTried);
    void FreeTlsfBlock(PoolList& list, PoolElement* pool, void* p);
    bool TryDeallocateLarge(void* p);
    void* AllocateInPools(PoolList& list, size_t size, size_t align, size_t roundedSize, PoolElement*& pool);
    SlabPage* MakeSlabPage(int sizeClass, size_t blockSize);
    void* TakeSlabBlock(SlabPage* page);
    void FreeSlabBlock(PoolElement* pool, SlabPage* page, void* p);
    void LinkSlabPage(SlabPage* page);
    void UnlinkSlabPage(SlabPage* page);
    void MarkSlabPage(SlabPage* page, bool used);
    void ReleaseSlabPage(SlabPage* page);
    void DropSlabPages(PoolElement* pool);
    void FreeToPool(PoolElement* pool, void* p, size_t blockSize);
    void FlushCache(PoolElement* pool);
    PoolElement* CreatePool(PoolList& list, size_t requestSize);
    void DestroyPool(PoolList& list, PoolElement* pool);
    void MoveToFront(PoolList& list, PoolElement* pool);
    static void Unlink(PoolList& list, PoolElement* pool);
    void* AllocateLarge(size_t size, size_t align);
    void* ReallocateLarge(LargeAllocationRecord& record, size_t size, size_t align);
    LargeAllocationRecord* FindLargeAllocation(const void* p);
    void LinkLargeAllocation(LargeAllocationRecord* record);
    void UnlinkLargeAllocation(LargeAllocationRecord* record);
    bool LocksFromThisThread() const;

    BucketAllocator* m_BucketAllocator;
    size_t m_SplitLimit;
    PoolList m_SmallTLSFPools;
    PoolList m_LargeTLSFPools;
    Mutex m_DHAMutex;
    bool m_UseLocking;
    uint32_t m_RequestedPoolSize;
    LargeAllocationRecord* m_FirstLargeAllocation;
    // Cached blocks per size class over all pools: a class with none skips the walk.
    uint32_t m_CachedBlockCount[kCacheClasses] = {};
    size_t m_SlabLimit;
    // Per slab class, the pages with a free block; a full page that gets one back goes first.
    SlabPage* m_SlabPages[kSlabClasses] = {};
    // Pools by the 2 MiB spans of their memory, so that a free finds its pool without a
    // walk whose every step is a guess: a span two pools share keeps the first, and a
    // miss walks the lists. Changed under the mutex, like the lists.
    enum { kPoolLookupShift = 21, kPoolLookupSize = 128 };
    PoolElement* m_PoolLookup[kPoolLookupSize] = {};
    void SetPoolLookup(PoolElement* pool, bool add);
};

template<class LLAllocator>
inline int DynamicHeapAllocator<LLAllocator>::SlabClassOfRequest(size_t size, size_t& roundedSize)
{
    // Size 0 shares the step of 1 to 16.
    const int sizeClass = DynamicHeapDetail::kSlabClassTables.classOfStep[(size + 15) >> 4];
    roundedSize = DynamicHeapDetail::kSlabClassTables.roundedSize[sizeClass];
    return sizeClass;
}

template<class LLAllocator>
inline typename DynamicHeapAllocator<LLAllocator>::SlabPage* DynamicHeapAllocator<LLAllocator>::FindSlabPage(PoolElement* pool, const void* p) const
{
    if (!pool->slabMap)
        return nullptr;
    const uintptr_t frame = (reinterpret_cast<uintptr_t>(p) >> kSlabMapShift) - pool->slabMapBase;
    const uint8_t entry = pool->slabMap[frame];
    if (!entry)
        return nullptr;
    // The last line of a page ends with other TLSF blocks, past the page's own bytes.
    SlabPage* page = &pool->slabPages[frame - (entry - 1)];
    return size_t(static_cast<const char*>(p) - page->memory) < page->bytes ? page : nullptr;
}

template<class LLAllocator>
inline void DynamicHeapAllocator<LLAllocator>::LinkSlabPage(SlabPage* page)
{
    SlabPage*& head = m_SlabPages[page->sizeClass];
    page->prev = nullptr;
    page->next = head;
    if (head)
        head->prev = page;
    head = page;
}

template<class LLAllocator>
inline void DynamicHeapAllocator<LLAllocator>::UnlinkSlabPage(SlabPage* page)
{
    if (page->prev)
        page->prev->next = page->next;
    else
        m_SlabPages[page->sizeClass] = page->next;
    if (page->next)
        page->next->prev = page->prev;
    page->prev = page->next = nullptr;
}

template<class LLAllocator>
inline void* DynamicHeapAllocator<LLAllocator>::TakeSlabBlock(SlabPage* page)
{
    void* p = page->freeList;
    if (p)
    {
        page->freeList = *static_cast<void**>(p);
    }
    else
    {
        p = page->unused;
        page->unused += page->blockSize;
    }
    // A full page leaves its class's list until a block comes back.
    if (++page->used == page->capacity)
        UnlinkSlabPage(page);
    page->pool->allocationCount++;
    m_TotalAllocatedBytes += page->blockSize;
    UpdatePeak();
    m_NumAllocations++;
    return p;
}

template<class LLAllocator>
inline void DynamicHeapAllocator<LLAllocator>::FreeSlabBlock(PoolElement* pool, SlabPage* page, void* p)
{
    FillFreedBlock(p, page->blockSize);
    m_TotalAllocatedBytes -= page->blockSize;
    m_NumAllocations--;
    *static_cast<void**>(p) = page->freeList;
    page->freeList = p;
    if (page->used-- == page->capacity)
        LinkSlabPage(page);
    // An empty pool goes back to the system at once, its slab pages with it.
    if (--pool->allocationCount == 0)
        DestroyPool(pool->inSmallList ? m_SmallTLSFPools : m_LargeTLSFPools, pool);
    // An empty page stays only while it is its class's last page with room.
    else if (page->used == 0 && (page->prev || page->next))
        ReleaseSlabPage(page);
}

template<class LLAllocator>
inline void* DynamicHeapAllocator<LLAllocator>::TryAllocateFromSlabPage(size_t size)
{
    if (size > m_SlabLimit || m_UseLocking)
        return nullptr;
    size_t rounded;
    SlabPage* page = m_SlabPages[SlabClassOfRequest(size, rounded)];
    return page ? TakeSlabBlock(page) : nullptr;
}

template<class LLAllocator>
inline bool DynamicHeapAllocator<LLAllocator>::TryDeallocateSlabBlock(void* p)
{
    if (m_UseLocking)
        return false;
    // Only the pool the span table names: a miss is left to the walk of the full path.
    PoolElement* pool = m_PoolLookup[(reinterpret_cast<uintptr_t>(p) >> kPoolLookupShift) % kPoolLookupSize];
    if (!pool || !pool->Contains(p))
        return false;
    SlabPage* page = FindSlabPage(pool, p);
    if (!page)
        return false;
    FreeSlabBlock(pool, page, p);
    return true;
}

extern template class DynamicHeapAllocator<LowLevelAllocator>;
