#pragma once

#include <atomic>
#include <cstring>

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Threads/AtomicQueue.h"
#include "Runtime/Threads/Mutex.h"

// Small blocks (at most granularity * bucket count bytes, alignment at most 16) from
// per-size free lists that every thread pops and pushes without a lock. Memory comes
// from large system blocks cut into 16 KiB chunks, each dedicated to one bucket size
// and never given back; a bucket that can get no chunk refuses, and its caller falls
// back to a heap.
//
// The shared lists hold chains of up to kChainLength elements, linked through each
// element's second word; the length of a longer chain sits in its second element's
// first word. With thread caches on, each thread keeps its own short lists per
// bucket and trades whole chains with the shared lists, so that most requests take
// no atomic operation at all. Cached elements count as used.
class BucketAllocator final : public BaseAllocator
{
public:
    enum { kChunkSize = 16 * 1024, kChunkHeaderSize = 16, kChainLength = 64, kMaxCachedBuckets = 16 };

    BucketAllocator(const char* name, size_t bucketGranularity, size_t bucketsCount, size_t largeBlockSize, size_t maxLargeBlocksCount, bool useThreadCaches = false);
    ~BucketAllocator() override;

    void* Allocate(size_t size, int align) override;
    void* Reallocate(void* p, size_t size, int align) override;
    void Deallocate(void* p) override;
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) override { return InLargeBlock(p); }
    size_t GetPtrSize(const void* p) override;

    size_t GetAllocatedMemorySize() const override;
    size_t GetPeakAllocatedMemorySize() const override;
    size_t GetReservedMemorySize() const override;
    size_t GetBookKeepingMemorySize() const override { return 0; }

    size_t GetMaxBucketSize() const { return size_t(m_MaxBucketSize); }
    static size_t GetRealBucketSize(size_t size) { return (size + 15) & ~size_t(15); }

    bool InLargeBlock(const void* p) const { return FindLargeBlock(p) >= 0; }

    // Gives the calling thread's cached elements back to the shared lists.
    void FlushThreadCache();
    void ThreadCleanup() override { FlushThreadCache(); }

    // The common cases, inline for the manager's entry points: an element from or to
    // the calling thread's cache. Null or false sends the caller to the full path.
    void* TryAllocateFromThreadCache(size_t size)
    {
        return TryAllocateFromThreadCacheAt(size ? (size - 1) >> s_ThreadCache.granularityBits : 0);
    }

    // For a caller that built the allocator and knows its granularity: the bucket index
    // is then a constant shift instead of one through the cache.
    void* TryAllocateFromThreadCacheAt(size_t index)
    {
        ThreadCache& cache = s_ThreadCache;
        if (cache.owner != this)
            return nullptr;
        AtomicNode* node = cache.head[index];
        if (!node)
            return nullptr;
        cache.head[index] = static_cast<AtomicNode*>(node->data[0]);
        cache.count[index]--;
        return node;
    }

    bool TryDeallocateToThreadCache(void* p)
    {
        ThreadCache& cache = s_ThreadCache;
        if (cache.owner != this)
            return false;
        const char* c = static_cast<const char*>(p);
        int index;
        if (c >= cache.firstChunk && c < cache.blockEnd)
            index = cache.chunkBuckets[size_t(c - cache.firstChunk) / kChunkSize];
        else
        {
            int largeBlock = FindLargeBlock(p);
            if (largeBlock < 0)
                return false;
            index = BucketIndexOf(p, largeBlock);
        }
        AtomicNode* node = static_cast<AtomicNode*>(p);
        node->data[0] = cache.head[index];
        cache.head[index] = node;
        if (++cache.count[index] > 2 * kChainLength)
            FlushChain(cache, index);
        return true;
    }

    // Trivial, so that other translation units reach it without a wrapper call; a
    // thread-exit hook gives its elements back.
    struct ThreadCache
    {
        BucketAllocator* owner;
        // Copies of the owner's fixed facts about its first large block, read beside
        // the owner check: the common free and allocation then wait on no chain of
        // loads through the allocator.
        const char* firstChunk;
        const char* blockEnd;
        const uint8_t* chunkBuckets;
        int granularityBits;
        AtomicNode* head[kMaxCachedBuckets];
        int count[kMaxCachedBuckets];
    };
    // Initial-exec: the runtime is built position-independent, and the general TLS
    // model would make every allocation call the TLS resolver and spill around it.
    static constinit thread_local ThreadCache s_ThreadCache __attribute__((tls_model("initial-exec")));

private:
    struct alignas(16) Buckets
    {
        AtomicStack freeList;
        std::atomic<int> usedCount;
        std::atomic<int> growCount;
        std::atomic<int> peakUsedCount;
        std::atomic<int> canGrow;
        int bucketSize;
        int realBucketSize;
        Mutex growMutex;
    };

    // Besides the size in each chunk's header, a large block keeps the bucket index of
    // its chunks in one small table: the headers all sit at multiples of 16 KiB, which
    // share one set of the first-level data cache, and freeing would miss on them.
    struct LargeBlock
    {
        char* realStart;
        char* realEnd;
        char* firstBlockPtr;
        uint8_t* chunkBuckets;
    };

    int FindLargeBlock(const void* p) const
    {
        int count = m_LargeBlockCount.load(std::memory_order_acquire);
        for (int i = 0; i < count; ++i)
            if (p >= m_LargeBlocks[i].realStart && p < m_LargeBlocks[i].realEnd)
                return i;
        return -1;
    }
    int BucketIndexOf(const void* p, int largeBlock) const
    {
        const LargeBlock& block = m_LargeBlocks[largeBlock];
        return block.chunkBuckets[size_t(static_cast<const char*>(p) - block.firstBlockPtr) / kChunkSize];
    }

    void* AllocateShared(Buckets* buckets);
    AtomicNode* PopChain(Buckets* buckets);
    void PushChain(Buckets* buckets, AtomicNode* first, int length);
    void* RefillAndAllocate(ThreadCache& cache, int index);
    bool ClaimThreadCache(ThreadCache& cache);
    void FlushChain(ThreadCache& cache, int index);
    bool MergeIntoSharedList(ThreadCache& cache, int index);
    void UpdatePeak(Buckets* buckets, int used);
    bool GrowBucket(Buckets* buckets);
    bool AddLargeBlock();
    bool AddMoreBuckets(Buckets* buckets);
    void AddBlockToBuckets(Buckets* buckets, char* chunk, int chunkSize, int largeBlock);
    void DeallocateInBlock(void* p, int largeBlock);

    int m_BucketGranularity;
    int m_BucketGranularityBits;
    int m_MaxBucketSize;
    int m_LargeBlockSize;
    LargeBlock* m_LargeBlocks;
    std::atomic<int> m_LargeBlockCount;
    std::atomic<int> m_CurrentLargeBlockUsage;
    int m_MaxLargeBlocks;
    Buckets** m_Buckets;
    int m_BucketsCount;
    bool m_UseThreadCaches;
    Mutex m_NewLargeBlockMutex;
};

// Reallocates a block the buckets hold (bucketSize, from GetPtrSize, is not 0) for the
// heap in front of them: within the buckets while the new size fits them, else into
// allocate(size, align), keeping what both sizes hold and giving the bucket back. Null,
// with the block untouched, when allocate fails.
template<class Allocate>
void* ReallocateBucketBlock(BucketAllocator& buckets, void* p, size_t bucketSize, size_t size, int align, Allocate allocate)
{
    if (align <= 16 && size <= buckets.GetMaxBucketSize())
        if (void* moved = buckets.Reallocate(p, size, align))
            return moved;
    void* moved = allocate(size, align);
    if (!moved)
        return nullptr;
    memcpy(moved, p, bucketSize < size ? bucketSize : size);
    buckets.Deallocate(p);
    return moved;
}

