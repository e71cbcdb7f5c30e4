#pragma once

// Member definitions of DynamicHeapAllocator, for the translation units that
// instantiate it (the engine's heaps, and tests over a scripted system heap).

#include "Runtime/Allocator/DynamicHeapAllocator.h"
#include "Runtime/Allocator/AllocationHeader.h"
#include "Runtime/Allocator/BucketAllocator.h"
#include "Runtime/Allocator/tlsf.h"
#include "Runtime/Threads/MainThreadID.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace DynamicHeapDetail
{
// Sizes above this cannot be rounded or given a header without overflow.
constexpr size_t kMaxRequestSize = size_t(1) << 62;

// The page size of a slab class: 16 KiB up to 1 KiB blocks, 32 KiB above. Larger pages
// would leave more of each class's last page unused and take more room per pool.
inline int SlabPageShift(size_t blockSize)
{
    return blockSize <= 1024 ? 14 : 15;
}

// A page asks for the least size of the TLSF class just below its size: the hole a
// released page leaves is then in a class the good-fit search for a page takes.
inline size_t SlabPageBytes(int pageShift)
{
    return (size_t(1) << pageShift) - (size_t(1) << (pageShift - 6));
}

// The largest request a heap serves from slab pages: every page size it uses fits its pools eight times.
inline size_t SlabLimitForPoolSize(size_t poolSize)
{
    return poolSize >= (size_t(8) << 15) ? 4096 : poolSize >= (size_t(8) << 14) ? 1024 : 0;
}

// Takes the heap's mutex only when asked to.
class ConditionalLock
{
public:
    ConditionalLock(Mutex& mutex, bool lock) : m_Mutex(lock ? &mutex : nullptr)
    {
        if (m_Mutex)
            m_Mutex->Lock();
    }
    ~ConditionalLock()
    {
        if (m_Mutex)
            m_Mutex->Unlock();
    }

private:
    Mutex* m_Mutex;
};
}

template<class LLAllocator>
DynamicHeapAllocator<LLAllocator>::DynamicHeapAllocator(uint32_t poolIncrementSize, size_t splitLimit, bool useLocking, BucketAllocator* bucketAllocator, const char* name)
    : BaseAllocator(name)
    , m_BucketAllocator(bucketAllocator)
    , m_SplitLimit(splitLimit)
    , m_UseLocking(useLocking)
    , m_RequestedPoolSize(poolIncrementSize)
    , m_FirstLargeAllocation(nullptr)
    , m_SlabLimit(DynamicHeapDetail::SlabLimitForPoolSize(poolIncrementSize))
{
    static_assert(sizeof(SlabPage) == 64, "a slab page descriptor fills one cache line");
}

template<class LLAllocator>
DynamicHeapAllocator<LLAllocator>::~DynamicHeapAllocator()
{
    // Large allocations still alive stay with the system.
    Mutex::AutoLock lock(m_DHAMutex);
    while (!m_SmallTLSFPools.empty())
        DestroyPool(m_SmallTLSFPools, m_SmallTLSFPools.first);
    while (!m_LargeTLSFPools.empty())
        DestroyPool(m_LargeTLSFPools, m_LargeTLSFPools.first);
}

template<class LLAllocator>
size_t DynamicHeapAllocator<LLAllocator>::RoundedSize(size_t size, size_t align)
{
    return DynamicHeapDetail::OnSecondLevelGrid((size + align - 1) & ~(align - 1));
}

template<class LLAllocator>
int DynamicHeapAllocator<LLAllocator>::SlabClassOf(size_t roundedSize)
{
    return DynamicHeapDetail::SlabClassOfRounded(roundedSize);
}

template<class LLAllocator>
bool DynamicHeapAllocator<LLAllocator>::LocksFromThisThread() const
{
    return m_UseLocking || !CurrentThreadIsMainThread();
}

template<class LLAllocator>
void DynamicHeapAllocator<LLAllocator>::Unlink(PoolList& list, PoolElement* pool)
{
    if (pool->prev)
        pool->prev->next = pool->next;
    else
        list.first = pool->next;
    if (pool->next)
        pool->next->prev = pool->prev;
    else
        list.last = pool->prev;
    pool->prev = pool->next = nullptr;
}

template<class LLAllocator>
void DynamicHeapAllocator<LLAllocator>::MoveToFront(PoolList& list, PoolElement* pool)
{
    if (list.first == pool)
        return;
    Mutex::AutoLock lock(m_DHAMutex);
    Unlink(list, pool);
    pool->next = list.first;
    if (list.first)
        list.first->prev = pool;
    else
        list.last = pool;
    list.first = pool;
}

template<class LLAllocator>
typename DynamicHeapAllocator<LLAllocator>::PoolElement* DynamicHeapAllocator<LLAllocator>::CreatePool(PoolList& list, size_t requestSize)
{
    // A refused pool is retried at half the size while it stays well above the request.
    size_t poolSize = m_RequestedPoolSize;
    void* memory = nullptr;
    while (poolSize > 2 * requestSize && poolSize > tlsf_overhead())
    {
        memory = LLAllocator::Malloc(poolSize);
        if (memory)
            break;
        poolSize /= 2;
    }
    if (!memory)
        return nullptr;

    // The page map and the page descriptors sit behind the element, in the same system block.
    const uintptr_t mapBase = reinterpret_cast<uintptr_t>(memory) >> kSlabMapShift;
    const uint32_t mapSize = m_SlabLimit ? uint32_t(((reinterpret_cast<uintptr_t>(memory) + poolSize - 1) >> kSlabMapShift) - mapBase + 1) : 0;
    const uint32_t elementSize = mapSize ? uint32_t(sizeof(PoolElement) + alignof(SlabPage) + mapSize * (sizeof(SlabPage) + 1)) : uint32_t(sizeof(PoolElement));
    PoolElement* pool = static_cast<PoolElement*>(LLAllocator::Malloc(elementSize));
    if (!pool)
    {
        LLAllocator::Free(memory, poolSize);
        return nullptr;
    }
    pool->tlsfPool = tlsf_create(memory, poolSize);
    if (!pool->tlsfPool)
    {
        LLAllocator::Free(pool, elementSize);
        LLAllocator::Free(memory, poolSize);
        return nullptr;
    }
    pool->elementSize = elementSize;
    pool->inSmallList = &list == &m_SmallTLSFPools;
    pool->slabMapBase = mapBase;
    pool->slabMapSize = mapSize;
    pool->slabMap = nullptr;
    pool->slabPages = nullptr;
    if (mapSize)
    {
        const uintptr_t pages = (reinterpret_cast<uintptr_t>(pool + 1) + alignof(SlabPage) - 1) & ~uintptr_t(alignof(SlabPage) - 1);
        pool->slabPages = reinterpret_cast<SlabPage*>(pages);
        pool->slabMap = reinterpret_cast<uint8_t*>(pool->slabPages + mapSize);
        memset(pool->slabMap, 0, mapSize);
    }
    pool->memoryBase = memory;
    pool->memorySize = uint32_t(poolSize);
    pool->allocationCount = 0;
    pool->cachedBytes = 0;
    memset(pool->cachedCount, 0, sizeof(pool->cachedCount));
    memset(pool->cachedBlocks, 0, sizeof(pool->cachedBlocks));
    pool->prev = nullptr;
    m_TotalReservedBytes += poolSize;

    Mutex::AutoLock lock(m_DHAMutex);
    pool->next = list.first;
    if (list.first)
        list.first->prev = pool;
    else
        list.last = pool;
    list.first = pool;
    SetPoolLookup(pool, true);
    return pool;
}

template<class LLAllocator>
void DynamicHeapAllocator<LLAllocator>::SetPoolLookup(PoolElement* pool, bool add)
{
    const uintptr_t base = reinterpret_cast<uintptr_t>(pool->memoryBase);
    const uintptr_t last = (base + pool->memorySize - 1) >> kPoolLookupShift;
    for (uintptr_t span = base >> kPoolLookupShift; span <= last; ++span)
    {
        PoolElement*& slot = m_PoolLookup[span % kPoolLookupSize];
        if (add && !slot)
            slot = pool;
        else if (!add && slot == pool)
            slot = nullptr;
    }
}

template<class LLAllocator>
void DynamicHeapAllocator<LLAllocator>::DestroyPool(PoolList& list, PoolElement* pool)
{
    {
        Mutex::AutoLock lock(m_DHAMutex);
        Unlink(list, pool);
        SetPoolLookup(pool, false);
    }
    for (int i = 0; i < kCacheClasses; ++i)
        m_CachedBlockCount[i] -= pool->cachedCount[i];
    DropSlabPages(pool);
    tlsf_destroy(pool->tlsfPool);
    LLAllocator::Free(pool->memoryBase, pool->memorySize);
    m_TotalReservedBytes -= pool->memorySize;
    LLAllocator::Free(pool, pool->elementSize);
}

template<class LLAllocator>
typename DynamicHeapAllocator<LLAllocator>::PoolElement* DynamicHeapAllocator<LLAllocator>::FindPoolFromPtr(const void* p, PoolList*& list)
{
    PoolElement* known = m_PoolLookup[(reinterpret_cast<uintptr_t>(p) >> kPoolLookupShift) % kPoolLookupSize];
    if (known && known->Contains(p))
        return list = known->inSmallList ? &m_SmallTLSFPools : &m_LargeTLSFPools, known;
    for (PoolElement* pool = m_SmallTLSFPools.first; pool; pool = pool->next)
        if (pool->Contains(p))
            return list = &m_SmallTLSFPools, pool;
    for (PoolElement* pool = m_LargeTLSFPools.first; pool; pool = pool->next)
        if (pool->Contains(p))
            return list = &m_LargeTLSFPools, pool;
    return nullptr;
}

template<class LLAllocator>
typename DynamicHeapAllocator<LLAllocator>::PoolElement* DynamicHeapAllocator<LLAllocator>::FindPoolFromPtr(const void* p)
{
    PoolList* list;
    return FindPoolFromPtr(p, list);
}

template<class LLAllocator>
typename DynamicHeapAllocator<LLAllocator>::LargeAllocationRecord* DynamicHeapAllocator<LLAllocator>::FindLargeAllocation(const void* p)
{
    for (LargeAllocationRecord* record = m_FirstLargeAllocation; record; record = record->next)
        if (record->returnedPtr == p)
            return record;
    return nullptr;
}

template<class LLAllocator>
void* DynamicHeapAllocator<LLAllocator>::AllocateCached(PoolList& list, size_t align, size_t roundedSize, PoolElement*& pool)
{
    // Cached blocks are 16-aligned: the heap keeps every block on that grid.
    if (align > 16)
        return nullptr;
    size_t adjusted = tlsf_adjusted_size(roundedSize);
    if (!adjusted || adjusted >= kCachedBlockLimit)
        return nullptr;
    int sizeClass = tlsf_size_class(adjusted);
    if (m_CachedBlockCount[sizeClass] == 0)
        return nullptr;
    for (pool = list.first; pool; pool = pool->next)
    {
        if (void* p = pool->cachedBlocks[sizeClass])
        {
            pool->cachedBlocks[sizeClass] = *static_cast<void**>(p);
            pool->cachedCount[sizeClass]--;
            m_CachedBlockCount[sizeClass]--;
            pool->cachedBytes -= uint32_t(tlsf_block_size(p));
            return p;
        }
    }
    return nullptr;
}

template<class LLAllocator>
void* DynamicHeapAllocator<LLAllocator>::AllocateSlabPageMemory(PoolElement* pool, size_t bytes)
{
    // The good fit first: the hole a released page left is found by it and already on a
    // line, where an aligned search would ask for a line more than the page and miss it.
    void* p = tlsf_malloc(pool->tlsfPool, bytes);
    if (p && reinterpret_cast<uintptr_t>(p) % kSlabLine == 0)
        return p;
    tlsf_free(pool->tlsfPool, p);
    return tlsf_memalign(pool->tlsfPool, kSlabLine, bytes);
}

template<class LLAllocator>
void* DynamicHeapAllocator<LLAllocator>::AllocateFromPool(PoolElement* pool, size_t align, size_t roundedSize)
{
    void* p = align == kSlabLine ? AllocateSlabPageMemory(pool, roundedSize) : tlsf_memalign(pool->tlsfPool, align, roundedSize);
    if (!p && pool->cachedBytes)
    {
        FlushCache(pool);
        p = align == kSlabLine ? AllocateSlabPageMemory(pool, roundedSize) : tlsf_memalign(pool->tlsfPool, align, roundedSize);
    }
    return p;
}

template<class LLAllocator>
void DynamicHeapAllocator<LLAllocator>::FreeToPool(PoolElement* pool, void* p, size_t blockSize)
{
    bool onGrid = reinterpret_cast<uintptr_t>(pool->tlsfPool) % 16 == 0;
    if (blockSize < kCachedBlockLimit && onGrid)
    {
        int sizeClass = tlsf_size_class(blockSize);
        if (pool->cachedCount[sizeClass] < kCacheDepth && pool->cachedBytes + blockSize <= pool->memorySize / 4)
        {
            *static_cast<void**>(p) = pool->cachedBlocks[sizeClass];
            pool->cachedBlocks[sizeClass] = p;
            pool->cachedCount[sizeClass]++;
            m_CachedBlockCount[sizeClass]++;
            pool->cachedBytes += uint32_t(blockSize);
            return;
        }
    }
    tlsf_free(pool->tlsfPool, p);
}

template<class LLAllocator>
void DynamicHeapAllocator<LLAllocator>::FlushCache(PoolElement* pool)
{
    for (int i = 0; i < kCacheClasses; ++i)
    {
        for (void* p = pool->cachedBlocks[i]; p;)
        {
            void* next = *static_cast<void**>(p);
            tlsf_free(pool->tlsfPool, p);
            p = next;
        }
        pool->cachedBlocks[i] = nullptr;
        m_CachedBlockCount[i] -= pool->cachedCount[i];
        pool->cachedCount[i] = 0;
    }
    pool->cachedBytes = 0;
}



template<class LLAllocator>
void DynamicHeapAllocator<LLAllocator>::MarkSlabPage(SlabPage* page, bool used)
{
    // Under the mutex: other threads read the map when they ask for a block's size.
    Mutex::AutoLock lock(m_DHAMutex);
    PoolElement* pool = page->pool;
    const uintptr_t first = (reinterpret_cast<uintptr_t>(page->memory) >> kSlabMapShift) - pool->slabMapBase;
    const int frames = 1 << (page->pageShift - kSlabMapShift);
    for (int i = 0; i < frames; ++i)
        pool->slabMap[first + i] = used ? uint8_t(i + 1) : 0;
}

template<class LLAllocator>
__attribute__((noinline)) typename DynamicHeapAllocator<LLAllocator>::SlabPage* DynamicHeapAllocator<LLAllocator>::MakeSlabPage(int sizeClass, size_t blockSize)
{
    const int shift = DynamicHeapDetail::SlabPageShift(blockSize);
    const size_t pageSize = size_t(1) << shift;
    const size_t pageBytes = DynamicHeapDetail::SlabPageBytes(shift);
    PoolElement* pool = nullptr;
    void* memory = AllocateInPools(GetPoolList(blockSize), pageSize, kSlabLine, pageBytes, pool);
    if (!memory)
        return nullptr;
    if (!pool->slabMap)
    {
        tlsf_free(pool->tlsfPool, memory);
        return nullptr;
    }
    SlabPage* page = &pool->slabPages[(reinterpret_cast<uintptr_t>(memory) >> kSlabMapShift) - pool->slabMapBase];
    page->freeList = nullptr;
    page->unused = static_cast<char*>(memory);
    page->memory = static_cast<char*>(memory);
    page->blockSize = uint32_t(blockSize);
    page->used = 0;
    page->capacity = uint16_t(pageBytes / blockSize);
    page->pool = pool;
    page->sizeClass = uint8_t(sizeClass);
    page->pageShift = uint8_t(shift);
    page->bytes = uint32_t(pageBytes);
    MarkSlabPage(page, true);
    LinkSlabPage(page);
    return page;
}

template<class LLAllocator>
__attribute__((noinline)) void DynamicHeapAllocator<LLAllocator>::ReleaseSlabPage(SlabPage* page)
{
    UnlinkSlabPage(page);
    MarkSlabPage(page, false);
    tlsf_free(page->pool->tlsfPool, page->memory);
}

template<class LLAllocator>
void DynamicHeapAllocator<LLAllocator>::DropSlabPages(PoolElement* pool)
{
    // Only empty pages are left in a pool without allocations, and every one is listed.
    if (!pool->slabMap)
        return;
    for (SlabPage*& head : m_SlabPages)
        for (SlabPage* page = head; page;)
        {
            SlabPage* next = page->next;
            if (page->pool == pool)
                UnlinkSlabPage(page);
            page = next;
        }
}

template<class LLAllocator>
void* DynamicHeapAllocator<LLAllocator>::AllocateLarge(size_t size, size_t align)
{
    LargeAllocationRecord* record = static_cast<LargeAllocationRecord*>(LLAllocator::Malloc(sizeof(LargeAllocationRecord)));
    size_t rawSize = AllocationHeader::RawSize(size, align);
    void* raw = record && size <= DynamicHeapDetail::kMaxRequestSize ? LLAllocator::Malloc(rawSize) : nullptr;
    if (!raw)
    {
        printf_console("DynamicHeapAllocator out of memory - Could not get memory for large allocation");
        if (record)
            LLAllocator::Free(record, sizeof(LargeAllocationRecord));
        return nullptr;
    }

    record->allocation = raw;
    record->returnedPtr = AllocationHeader::Write(raw, size, align);
    record->size = rawSize;
    record->requestedSize = size;
    LinkLargeAllocation(record);
    m_TotalReservedBytes += size;
    m_TotalAllocatedBytes += size;
    m_BookKeepingMemoryUsage += rawSize - size;
    return record->returnedPtr;
}

template<class LLAllocator>
inline void* DynamicHeapAllocator<LLAllocator>::AllocateFromSlabs(size_t size)
{
    size_t rounded;
    const int sizeClass = SlabClassOfRequest(size, rounded);
    SlabPage* page = m_SlabPages[sizeClass];
    if (!page && !(page = MakeSlabPage(sizeClass, rounded)))
        return nullptr;
    return TakeSlabBlock(page);
}

template<class LLAllocator>
void* DynamicHeapAllocator<LLAllocator>::Allocate(size_t size, int align)
{
    if (m_BucketAllocator && align <= 16 && size <= m_BucketAllocator->GetMaxBucketSize())
        if (void* p = m_BucketAllocator->Allocate(size, align))
            return p;
    // The main heaps' common case takes no lock and calls nothing.
    const bool slab = size <= m_SlabLimit && align <= 16;
    if (slab && !m_UseLocking)
        if (void* p = AllocateFromSlabs(size))
            return p;
    return AllocateLocked(size, align, slab && !m_UseLocking);
}

template<class LLAllocator>
void* DynamicHeapAllocator<LLAllocator>::AllocateLocked(size_t size, int align, bool slabsTried)
{
    using namespace DynamicHeapDetail;
    ConditionalLock lock(m_DHAMutex, m_UseLocking);

    void* p = nullptr;
    PoolElement* pool = nullptr;
    // Without a page the request goes through the pools' TLSF heaps.
    if (!slabsTried && size <= m_SlabLimit && align <= 16)
        if ((p = AllocateFromSlabs(size)))
            return p;
    if (size <= kMaxRequestSize)
    {
        size_t rounded = RoundedSize(size, size_t(align));
        p = AllocateInPools(GetPoolList(rounded), size, size_t(align), rounded, pool);
    }

    if (p)
    {
        pool->allocationCount++;
        m_TotalAllocatedBytes += tlsf_block_size(p);
    }
    else
    {
        p = AllocateLarge(size, size_t(align));
        if (!p)
            return nullptr;
    }
    UpdatePeak();
    m_NumAllocations++;
    return p;
}

template<class LLAllocator>
void* DynamicHeapAllocator<LLAllocator>::AllocateInPools(PoolList& list, size_t size, size_t align, size_t roundedSize, PoolElement*& pool)
{
    void* p = nullptr;
    if (size < m_RequestedPoolSize && !list.empty())
    {
        p = AllocateCached(list, align, roundedSize, pool);
        if (!p)
        {
            pool = list.first;
            p = AllocateFromPool(pool, align, roundedSize);
        }
    }
    if (p || size >= m_RequestedPoolSize / 4)
        return p;
    for (pool = list.last; pool; pool = pool->prev)
    {
        if (pool == list.first)
            continue;
        p = AllocateFromPool(pool, align, roundedSize);
        if (p)
        {
            MoveToFront(list, pool);
            return p;
        }
    }
    pool = CreatePool(list, size);
    if (!pool)
        return nullptr;
    p = AllocateFromPool(pool, align, roundedSize);
    if (!p)
        DestroyPool(list, pool);
    return p;
}

template<class LLAllocator>
bool DynamicHeapAllocator<LLAllocator>::TryDeallocate(void* p)
{
    if (!p)
        return true;
    if (m_BucketAllocator && m_BucketAllocator->TryDeallocate(p))
        return true;
    DynamicHeapDetail::ConditionalLock lock(m_DHAMutex, m_UseLocking);

    PoolList* list;
    if (PoolElement* pool = FindPoolFromPtr(p, list))
    {
        if (SlabPage* page = FindSlabPage(pool, p))
            FreeSlabBlock(pool, page, p);
        else
            FreeTlsfBlock(*list, pool, p);
        return true;
    }
    return TryDeallocateLarge(p);
}

template<class LLAllocator>
void DynamicHeapAllocator<LLAllocator>::FreeTlsfBlock(PoolList& list, PoolElement* pool, void* p)
{
    size_t blockSize = tlsf_block_size(p);
    m_TotalAllocatedBytes -= blockSize;
    m_NumAllocations--;
    // An empty pool goes back to the system at once, its cache with it.
    if (--pool->allocationCount == 0)
        DestroyPool(list, pool);
    else
    {
        FillFreedBlock(p, blockSize);
        FreeToPool(pool, p, blockSize);
    }
}

template<class LLAllocator>
bool DynamicHeapAllocator<LLAllocator>::TryDeallocateLarge(void* p)
{
    LargeAllocationRecord** link = &m_FirstLargeAllocation;
    while (*link && (*link)->returnedPtr != p)
        link = &(*link)->next;
    LargeAllocationRecord* record = *link;
    if (!record)
        return false;

    // A block of its own mapping goes back to the system whole.
    if (record->size < LowLevelAllocator::kMappedBlockSize)
        FillFreedBlock(p, record->requestedSize);
    m_TotalAllocatedBytes -= record->requestedSize;
    m_NumAllocations--;
    m_BookKeepingMemoryUsage -= record->size - record->requestedSize;
    {
        Mutex::AutoLock listLock(m_DHAMutex);
        *link = record->next;
    }
    m_TotalReservedBytes -= record->requestedSize;
    LLAllocator::Free(record->allocation, record->size);
    LLAllocator::Free(record, sizeof(LargeAllocationRecord));
    return true;
}

template<class LLAllocator>
void DynamicHeapAllocator<LLAllocator>::Deallocate(void* p)
{
    TryDeallocate(p);
}

template<class LLAllocator>
void* DynamicHeapAllocator<LLAllocator>::Reallocate(void* p, size_t size, int align)
{
    if (!p)
        return Allocate(size, align);
    if (size == 0)
    {
        Deallocate(p);
        return nullptr;
    }

    if (size_t bucketSize = m_BucketAllocator ? m_BucketAllocator->GetPtrSize(p) : 0)
        return ReallocateBucketBlock(*m_BucketAllocator, p, bucketSize, size, align,
                                     [this](size_t bytes, int alignment) { return Allocate(bytes, alignment); });

    size_t oldSize;
    LargeAllocationRecord* large = nullptr;
    {
        DynamicHeapDetail::ConditionalLock lock(m_DHAMutex, m_UseLocking);
        PoolElement* pool = FindPoolFromPtr(p);
        SlabPage* page = pool ? FindSlabPage(pool, p) : nullptr;
        if (page)
        {
            // A slab block stays while the new size has its class; any other size moves.
            oldSize = page->blockSize;
            if (size <= m_SlabLimit && align <= 16 && RoundedSize(size, 16) == oldSize)
                return p;
        }
        else if (pool)
        {
            oldSize = tlsf_block_size(p);
            if (size <= DynamicHeapDetail::kMaxRequestSize)
            {
                FillFreedTail(p, oldSize, size);
                size_t alignedSize = (size + size_t(align) - 1) & ~size_t(align - 1);
                if (void* moved = tlsf_realloc_align(pool->tlsfPool, p, size_t(align), alignedSize))
                {
                    // Moved, the old block is free already: its first two words are the free
                    // lists' links and its last the next block's back link, both left alone.
                    if (moved != p && oldSize > 3 * sizeof(void*))
                        FillFreedBlock(static_cast<char*>(p) + 2 * sizeof(void*), oldSize - 3 * sizeof(void*));
                    m_TotalAllocatedBytes += tlsf_block_size(moved);
                    UpdatePeak();
                    m_TotalAllocatedBytes -= oldSize;
                    return moved;
                }
            }
        }
        else if ((large = FindLargeAllocation(p)))
        {
            oldSize = large->requestedSize;
            if (size <= DynamicHeapDetail::kMaxRequestSize)
            {
                // The system heap moves a block that grows without filling what it leaves;
                // the tail of a block of its own mapping goes back to the system.
                if (large->size < LowLevelAllocator::kMappedBlockSize)
                    FillFreedTail(p, oldSize, size);
                UnlinkLargeAllocation(large);
            }
        }
        else
            return nullptr; // not a block of this heap: nothing tells its size
    }

    if (large && size <= DynamicHeapDetail::kMaxRequestSize)
        if (void* moved = ReallocateLarge(*large, size, size_t(align)))
            return moved;
    return ReallocateByCopy(p, oldSize, size, align);
}

// A block of its own is resized by the system heap, which remaps a mapped block instead of
// copying it: a growing download peaks at its own size, not at the old block and the new.
// The caller has taken the record out of the list: once the system has the old place back
// it may hand it to another thread of this heap, whose record must be the only one naming
// it. The move itself runs outside the lock; the record goes back in, and the counters
// change, under it.
template<class LLAllocator>
void* DynamicHeapAllocator<LLAllocator>::ReallocateLarge(LargeAllocationRecord& record, size_t size, size_t align)
{
    char* const oldRaw = static_cast<char*>(record.allocation);
    const size_t offset = size_t(static_cast<char*>(record.returnedPtr) - oldRaw);
    const size_t oldSize = record.requestedSize;
    const size_t oldRawSize = record.size;
    const size_t rawSize = AllocationHeader::RawSize(size, align);
    char* const raw = static_cast<char*>(LLAllocator::Realloc(oldRaw, rawSize, oldRawSize));
    if (!raw)
    {
        LinkLargeAllocation(&record);
        return nullptr;
    }
    // The new place may want another gap before the block than the old one had.
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw) + sizeof(uint64_t);
    char* const block = reinterpret_cast<char*>((start + align - 1) & ~uintptr_t(align - 1));
    if (block != raw + offset)
        memmove(block, raw + offset, std::min(oldSize, size));
    void* const moved = AllocationHeader::Write(raw, size, align);
    record.allocation = raw;
    record.returnedPtr = moved;
    record.size = rawSize;
    record.requestedSize = size;
    Mutex::AutoLock lock(m_DHAMutex);
    LinkLargeAllocation(&record);
    m_TotalReservedBytes -= oldSize;
    m_TotalReservedBytes += size;
    m_TotalAllocatedBytes -= oldSize;
    m_TotalAllocatedBytes += size;
    m_BookKeepingMemoryUsage -= oldRawSize - oldSize;
    m_BookKeepingMemoryUsage += rawSize - size;
    UpdatePeak();
    return moved;
}

// Other threads walk the records to ask what the heap owns: the list changes under the lock
// even in a heap that only its own thread allocates from.
template<class LLAllocator>
void DynamicHeapAllocator<LLAllocator>::LinkLargeAllocation(LargeAllocationRecord* record)
{
    Mutex::AutoLock lock(m_DHAMutex);
    record->next = m_FirstLargeAllocation;
    m_FirstLargeAllocation = record;
}

template<class LLAllocator>
void DynamicHeapAllocator<LLAllocator>::UnlinkLargeAllocation(LargeAllocationRecord* record)
{
    Mutex::AutoLock lock(m_DHAMutex);
    LargeAllocationRecord** link = &m_FirstLargeAllocation;
    while (*link && *link != record)
        link = &(*link)->next;
    if (*link)
        *link = record->next;
}

template<class LLAllocator>
bool DynamicHeapAllocator<LLAllocator>::Contains(const void* p)
{
    if (m_BucketAllocator && m_BucketAllocator->InLargeBlock(p))
        return true;
    DynamicHeapDetail::ConditionalLock lock(m_DHAMutex, LocksFromThisThread());
    return FindPoolFromPtr(p) != nullptr || FindLargeAllocation(p) != nullptr;
}

template<class LLAllocator>
size_t DynamicHeapAllocator<LLAllocator>::GetPtrSize(const void* p)
{
    if (size_t bucketSize = m_BucketAllocator ? m_BucketAllocator->GetPtrSize(p) : 0)
        return bucketSize;
    DynamicHeapDetail::ConditionalLock lock(m_DHAMutex, LocksFromThisThread());
    if (PoolElement* pool = FindPoolFromPtr(p))
    {
        if (SlabPage* page = FindSlabPage(pool, p))
            return page->blockSize;
        return tlsf_block_size(const_cast<void*>(p));
    }
    if (FindLargeAllocation(p))
        return AllocationHeader::GetSize(p);
    return 0;
}

template<class LLAllocator>
bool DynamicHeapAllocator<LLAllocator>::CheckIntegrity()
{
    Mutex::AutoLock lock(m_DHAMutex);
    int errors = 0;
    for (PoolList* list : {&m_SmallTLSFPools, &m_LargeTLSFPools})
        for (PoolElement* pool = list->first; pool; pool = pool->next)
            errors += tlsf_check_heap(pool->tlsfPool);
    for (PoolList* list : {&m_SmallTLSFPools, &m_LargeTLSFPools})
        for (PoolElement* pool = list->first; pool; pool = pool->next)
            tlsf_walk_heap(pool->tlsfPool, ValidateTlsfAllocation, nullptr);
    return errors == 0;
}

template<class LLAllocator>
void DynamicHeapAllocator<LLAllocator>::ValidateTlsfAllocation(void*, size_t, int, void*)
{
}

namespace DynamicHeapDetail
{
// counts[0] is the array length, the bins follow.
inline void CountBlock(size_t size, int* counts)
{
    int length = counts[0];
    int bin = size ? HighestBit(size) : 0;
    if (bin >= length)
        bin = length - 1;
    counts[1 + bin]++;
}
}

template<class LLAllocator>
void DynamicHeapAllocator<LLAllocator>::FreeBlockCount(void*, size_t size, int used, void* user)
{
    if (!used)
        DynamicHeapDetail::CountBlock(size, static_cast<int*>(user));
}

template<class LLAllocator>
void DynamicHeapAllocator<LLAllocator>::UsedBlockCount(void*, size_t size, int used, void* user)
{
    if (used)
        DynamicHeapDetail::CountBlock(size, static_cast<int*>(user));
}
