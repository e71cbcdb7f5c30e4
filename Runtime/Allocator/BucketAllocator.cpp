/*
 * Serves small blocks from per-size free lists, with an optional cache per thread in front of
 * them. A request becomes a bucket index and is met from the thread's cache, else from a chain
 * popped off the shared list; when that list is empty, GrowBucket carves a new chunk, which may
 * first need a new large block. A free runs the other way: the address finds its large block, the
 * chunk table gives the bucket, and an overlong cache hands a chain back. A thread has one cache
 * for all instances, so the first allocator to claim it keeps it and others use their shared
 * lists.
 */
#include "Runtime/Allocator/BucketAllocator.h"
#include "Runtime/Allocator/FreedBlockFill.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/MemoryManager.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <pthread.h>
#include <new>

namespace
{
// The usage word keeps the current large block's index in its low 8 bits.
constexpr int kLargeBlockIndexMask = 0xFF;

// The link sits in data[0] because the shared list needs the node's own next pointer to join one
// chain to another.
inline AtomicNode* ChainNext(AtomicNode* node) { return static_cast<AtomicNode*>(node->data[0]); }
inline void SetChainNext(AtomicNode* node, AtomicNode* next) { node->data[0] = next; }

void SortByAddress(AtomicNode** nodes, int count)
{
    std::sort(nodes, nodes + count, [](AtomicNode* a, AtomicNode* b) { return uintptr_t(a) < uintptr_t(b); });
}

// Reads the length that PushChain or AddBlockToBuckets left in the second element: for a chain of
// 64 its next pointer holds the number 64, not an address. A chain of one has no second element,
// so a null link means 1. Valid only for a chain popped from the shared list, since the links
// inside a thread's cache carry no such number.
inline int ChainLength(AtomicNode* head)
{
    AtomicNode* second = ChainNext(head);
    return second ? int(reinterpret_cast<uintptr_t>(second->Next())) : 1;
}

// Runs at the exit of every thread that cached elements; the cache may have changed
// owner since the hook was set.
void FlushCacheAtThreadExit(void*)
{
    if (BucketAllocator* owner = BucketAllocator::s_ThreadCache.owner)
        owner->FlushThreadCache();
}

pthread_key_t CreateThreadExitKey()
{
    pthread_key_t key;
    pthread_key_create(&key, FlushCacheAtThreadExit);
    return key;
}
}

constinit thread_local BucketAllocator::ThreadCache BucketAllocator::s_ThreadCache __attribute__((tls_model("initial-exec"))) = {};

// Returns whether the calling thread's cache belongs to this allocator, taking it over if nobody
// owns it yet. On false the caller must leave the cache alone and work on the shared lists,
// because the cached elements belong to another instance's buckets.
bool BucketAllocator::ClaimThreadCache(ThreadCache& cache)
{
    if (cache.owner)
        return cache.owner == this;
    // A function-local static, so the key is made once, by whichever thread first claims a cache,
    // and then shared by all allocators.
    static pthread_key_t s_ThreadExitKey = CreateThreadExitKey();
    cache.owner = this;
    cache.granularityBits = m_BucketGranularityBits;
    // Without a large block the range stays null to null, which matches no address, and
    // TryDeallocateToThreadCache then falls through to FindLargeBlock.
    const bool hasBlock = m_LargeBlockCount.load(std::memory_order_acquire) > 0;
    cache.firstChunk = hasBlock ? m_LargeBlocks[0].firstBlockPtr : nullptr;
    cache.blockEnd = hasBlock ? m_LargeBlocks[0].realEnd : nullptr;
    cache.chunkBuckets = hasBlock ? m_LargeBlocks[0].chunkBuckets : nullptr;
    // The exit hook runs only for threads whose value under the key is not null. The pointer
    // serves as that mark; the hook itself reads the owner from the cache.
    pthread_setspecific(s_ThreadExitKey, this);
    return true;
}

// The granularity must be a power of two, because sizes are turned into bucket indices by shifting
// with its trailing zero count: 16 gives a shift of 4. Thread caches stay off when there are more
// buckets than a cache has slots for.
BucketAllocator::BucketAllocator(const char* name, size_t bucketGranularity, size_t bucketsCount, size_t largeBlockSize, size_t maxLargeBlocksCount, bool useThreadCaches)
    : BaseAllocator(name)
    , m_BucketGranularity(int(bucketGranularity))
    , m_BucketGranularityBits(__builtin_ctz(unsigned(bucketGranularity)))
    , m_MaxBucketSize(int(bucketGranularity * bucketsCount))
    , m_LargeBlockSize(int(largeBlockSize))
    , m_LargeBlocks(nullptr)
    , m_LargeBlockCount(0)
    , m_CurrentLargeBlockUsage(0)
    , m_MaxLargeBlocks(int(maxLargeBlocksCount))
    , m_Buckets(nullptr)
    , m_BucketsCount(0)
    , m_UseThreadCaches(useThreadCaches && bucketsCount <= kMaxCachedBuckets)
{
    MemoryManager& manager = GetMemoryManager();
    m_Buckets = static_cast<Buckets**>(manager.Allocate(bucketsCount * sizeof(Buckets*), 16, kMemDynamicArray, kAllocReturnNullOnFailure, "", __LINE__));
    if (!m_Buckets)
    {
        // With no bucket table the count stays 0 as well, and Allocate turns every request away.
        m_MaxBucketSize = 0;
        return;
    }
    for (size_t i = 0; i < bucketsCount; ++i)
    {
        void* memory = manager.Allocate(sizeof(Buckets), 16, kMemDefault, kAllocReturnNullOnFailure, "", __LINE__);
        if (!memory)
            break;
        Buckets* buckets = new (memory) Buckets();
        buckets->usedCount = 0;
        buckets->growCount = 0;
        buckets->peakUsedCount = 0;
        buckets->canGrow = 1;
        // Bucket i serves sizes up to granularity * (i + 1), so with a granularity of 16 the third
        // bucket holds 48 bytes. The real size, rounded up to 16, is the distance between elements
        // and keeps each of them aligned.
        buckets->bucketSize = m_BucketGranularity * int(i + 1);
        buckets->realBucketSize = int(GetRealBucketSize(size_t(buckets->bucketSize)));
        m_Buckets[m_BucketsCount++] = buckets;
    }
    // Lowered to the buckets that were really made, so that a failure half way leaves a smaller
    // but working allocator and no index past the table.
    m_MaxBucketSize = m_BucketGranularity * m_BucketsCount;

    m_LargeBlocks = static_cast<LargeBlock*>(manager.Allocate(sizeof(LargeBlock) * size_t(m_MaxLargeBlocks ? m_MaxLargeBlocks : 1), 16, kMemDefault, kAllocReturnNullOnFailure, "", __LINE__));
    if (!m_LargeBlocks || !AddLargeBlock())
        for (int i = 0; i < m_BucketsCount; ++i)
            m_Buckets[i]->canGrow = 0;
}

BucketAllocator::~BucketAllocator()
{
    // Caches of other threads are gone with their threads.
    FlushThreadCache();
    // Releases the claim, so that the exit hook does not call into a destroyed allocator and
    // another instance can take this thread's cache.
    if (s_ThreadCache.owner == this)
        s_ThreadCache.owner = nullptr;
    MemoryManager& manager = GetMemoryManager();
    for (int i = 0; i < m_BucketsCount; ++i)
    {
        m_Buckets[i]->~Buckets();
        manager.Deallocate(m_Buckets[i], kMemDefault);
    }
    for (int i = 0; i < m_LargeBlockCount.load(); ++i)
    {
        MemoryManager::LowLevelFree(m_LargeBlocks[i].realStart, size_t(m_LargeBlockSize));
        MemoryManager::LowLevelFree(m_LargeBlocks[i].chunkBuckets, size_t(m_LargeBlockSize / kChunkSize));
    }
    manager.Deallocate(m_LargeBlocks, kMemDefault);
    manager.Deallocate(m_Buckets, kMemDynamicArray);
}

// Appends one large block and makes it the current one. After construction it is called with
// m_NewLargeBlockMutex held, since two callers at once would fill the same record.
bool BucketAllocator::AddLargeBlock()
{
    int count = m_LargeBlockCount.load();
    // The index has to fit the low 8 bits of the usage word, so 255 is the last one possible.
    if (count >= m_MaxLargeBlocks || count > kLargeBlockIndexMask)
        return false;
    char* raw = static_cast<char*>(MemoryManager::LowLevelAllocate(size_t(m_LargeBlockSize)));
    uint8_t* chunkBuckets = static_cast<uint8_t*>(MemoryManager::LowLevelCAllocate(size_t(m_LargeBlockSize / kChunkSize), 1));
    if (!raw || !chunkBuckets)
    {
        MemoryManager::LowLevelFree(raw, size_t(m_LargeBlockSize));
        MemoryManager::LowLevelFree(chunkBuckets, size_t(m_LargeBlockSize / kChunkSize));
        return false;
    }
    LargeBlock& block = m_LargeBlocks[count];
    block.chunkBuckets = chunkBuckets;
    block.realStart = raw;
    block.realEnd = raw + m_LargeBlockSize;
    // Rounded up to the next multiple of 16 KiB: a block starting at 0x10001000 has its first
    // chunk boundary at 0x10004000. The bucket table is indexed from this address, not from
    // realStart.
    block.firstBlockPtr = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(raw) + kChunkSize - 1) & ~uintptr_t(kChunkSize - 1));

    // Other threads may still be adding to the word for the old block, so it is replaced by
    // compare and swap, index and offset together. For block 1 the new value is 1 + 16384.
    int usage = m_CurrentLargeBlockUsage.load();
    while (!m_CurrentLargeBlockUsage.compare_exchange_weak(usage, count + kChunkSize))
    {
    }
    // Published after the record is complete: Contains scans without a lock.
    m_LargeBlockCount.fetch_add(1, std::memory_order_release);
    return true;
}

// Publishes a chain whose elements are already linked and end in null. The length must be written
// before the push, because another thread can pop the chain the moment it is in the list.
void BucketAllocator::PushChain(Buckets* buckets, AtomicNode* first, int length)
{
    if (length >= 2)
        ChainNext(first)->SetNext(reinterpret_cast<AtomicNode*>(uintptr_t(length)));
    buckets->freeList.Push(first);
}

// Dedicates one chunk to a bucket and puts all its elements in the shared list. At least one
// element has to fit behind the header.
void BucketAllocator::AddBlockToBuckets(Buckets* buckets, char* chunk, int chunkSize, int largeBlock)
{
    buckets->growCount.fetch_add(1);
    *reinterpret_cast<int*>(chunk) = buckets->bucketSize;
    const LargeBlock& block = m_LargeBlocks[largeBlock];
    // The same shift as in Allocate: 48 byte elements at a granularity of 16 give 47 >> 4 = 2. It
    // is set before the elements are pushed, since freeing one looks its bucket up here.
    block.chunkBuckets[size_t(chunk - block.firstBlockPtr) / kChunkSize] = uint8_t((buckets->bucketSize - 1) >> m_BucketGranularityBits);

    // Cut the elements, in address order, into chains and push them in one swap.
    char* first = chunk + kChunkHeaderSize;
    int step = buckets->realBucketSize;
    // For 48 byte elements this is (16384 - 16) / 48 = 341, cut into five chains of 64 and one of
    // 21.
    int count = (chunkSize - kChunkHeaderSize) / step;
    auto element = [&](int i) { return reinterpret_cast<AtomicNode*>(first + i * step); };
    AtomicNode* lastHead = nullptr;
    for (int start = 0; start < count; start += kChainLength)
    {
        int length = count - start < kChainLength ? count - start : int(kChainLength);
        for (int i = 0; i < length; ++i)
            SetChainNext(element(start + i), i + 1 < length ? element(start + i + 1) : nullptr);
        if (length >= 2)
            element(start + 1)->SetNext(reinterpret_cast<AtomicNode*>(uintptr_t(length)));
        // The heads are joined through their next pointers, which is the form PushAll takes: a
        // ready list from the first head to the last.
        if (lastHead)
            lastHead->SetNext(element(start));
        lastHead = element(start);
    }
    buckets->freeList.PushAll(element(0), lastHead);
}

// Reserves the next chunk with one atomic add and, when the block is used up, brings in another.
// True means that the caller should try its pop again, not that elements were added: after a new
// large block the chunk is only taken on the next round.
bool BucketAllocator::AddMoreBuckets(Buckets* buckets)
{
    int usage = m_CurrentLargeBlockUsage.fetch_add(kChunkSize) + kChunkSize;
    // Chunks are multiples of 16 KiB, so adding them leaves the index in the low bits alone. For
    // block 1 the word goes from 16385 to 32769, which gives index 1 and offset 16384.
    if (usage < m_LargeBlockSize)
    {
        int index = usage & kLargeBlockIndexMask;
        AddBlockToBuckets(buckets, m_LargeBlocks[index].firstBlockPtr + ((usage - kChunkSize) & ~kLargeBlockIndexMask), kChunkSize, index);
        return true;
    }

    Mutex::AutoLock lock(m_NewLargeBlockMutex);
    // If the index has changed since the reservation, another thread has already added a block and
    // this one only has to retry.
    if ((m_CurrentLargeBlockUsage.load() & kLargeBlockIndexMask) == (usage & kLargeBlockIndexMask) && !AddLargeBlock())
    {
        int canGrow = 1;
        // Nothing sets the flag again, so from here on this bucket serves only elements that are
        // given back.
        buckets->canGrow.compare_exchange_strong(canGrow, 0);
        return false;
    }
    return true;
}

// Makes sure that one thread at a time grows a bucket. The grow count is read before waiting for
// the mutex, so a change seen afterwards shows that somebody else did the work, and a second chunk
// is not spent on the same shortage.
bool BucketAllocator::GrowBucket(Buckets* buckets)
{
    if (!buckets->canGrow.load(std::memory_order_relaxed))
        return false;
    int growCount = buckets->growCount.load();
    Mutex::AutoLock lock(buckets->growMutex);
    // Another thread may have grown the bucket since the pop failed, or given its
    // elements back in a departing thread's merge, which holds this mutex.
    if (buckets->growCount.load() != growCount || !buckets->freeList.IsEmpty())
        return true;
    return AddMoreBuckets(buckets);
}

// Raises the peak without a lock. A failed exchange reloads the peak, and the loop ends as soon as
// another thread has recorded a value at least as high.
void BucketAllocator::UpdatePeak(Buckets* buckets, int used)
{
    int peak = buckets->peakUsedCount.load(std::memory_order_relaxed);
    while (used > peak && !buckets->peakUsedCount.compare_exchange_weak(peak, used, std::memory_order_relaxed))
    {
    }
}

// Serves one element without a cache: pops a whole chain, keeps its head and pushes the rest back,
// so a chain of 64 returns to the list as one of 63. Null only when the bucket cannot grow.
void* BucketAllocator::AllocateShared(Buckets* buckets)
{
    for (;;)
    {
        if (AtomicNode* chain = buckets->freeList.Pop())
        {
            if (AtomicNode* rest = ChainNext(chain))
                PushChain(buckets, rest, ChainLength(chain) - 1);
            UpdatePeak(buckets, buckets->usedCount.fetch_add(1, std::memory_order_relaxed) + 1);
            return chain;
        }
        if (!GrowBucket(buckets))
            return nullptr;
    }
}

// Moves a whole chain into the calling thread's cache and returns its first element. The cache
// slot must be empty, as its head is overwritten.
void* BucketAllocator::RefillAndAllocate(ThreadCache& cache, int index)
{
    Buckets* buckets = m_Buckets[index];
    for (;;)
    {
        if (AtomicNode* chain = buckets->freeList.Pop())
        {
            int length = ChainLength(chain);
            // The whole chain counts as used at once: a chain of 64 adds 64, though only one
            // element goes to the caller and 63 stay cached.
            UpdatePeak(buckets, buckets->usedCount.fetch_add(length, std::memory_order_relaxed) + length);
            cache.head[index] = ChainNext(chain);
            cache.count[index] = length - 1;
            return chain;
        }
        if (!GrowBucket(buckets))
            return nullptr;
    }
}

// Gives up to 64 elements from the front of the cache back to the shared list. The slot must hold
// at least one element.
void BucketAllocator::FlushChain(ThreadCache& cache, int index)
{
    AtomicNode* first = cache.head[index];
    AtomicNode* last = first;
    int length = 1;
    while (length < kChainLength && ChainNext(last))
    {
        last = ChainNext(last);
        length++;
    }
    // The remainder has to be saved before the link behind the last element is cut.
    cache.head[index] = ChainNext(last);
    cache.count[index] -= length;
    SetChainNext(last, nullptr);
    PushChain(m_Buckets[index], first, length);
    m_Buckets[index]->usedCount.fetch_sub(length, std::memory_order_relaxed);
}

// A departing thread gives its elements back in address order. Elements sharing a cache
// line then travel in one chain to one thread: in the cache's own order (last freed
// first) the lines of a dead thread's elements end up spread over every thread that
// takes them, and those threads keep stealing each other's lines on every write.
void BucketAllocator::FlushThreadCache()
{
    ThreadCache& cache = s_ThreadCache;
    if (cache.owner != this)
        return;
    AtomicNode* sorted[2 * kChainLength + 1];
    for (int i = 0; i < m_BucketsCount && i < kMaxCachedBuckets; ++i)
    {
        if (m_Buckets[i]->realBucketSize < 64 && cache.head[i] && MergeIntoSharedList(cache, i))
            continue;
        // The cache holds at most twice a chain and one more; any excess goes as it is.
        AtomicNode* node = cache.head[i];
        int count = 0;
        for (; node && count < int(std::size(sorted)); node = ChainNext(node))
            sorted[count++] = node;
        SortByAddress(sorted, count);
        // The last sorted element links to whatever did not fit the array, so nothing drops out of
        // the cache. 100 elements then leave as chains of 64 and 36.
        for (int k = 0; k < count; ++k)
            SetChainNext(sorted[k], k + 1 < count ? sorted[k + 1] : node);
        cache.head[i] = count ? sorted[0] : nullptr;
        while (cache.head[i])
            FlushChain(cache, i);
    }
}

// Sizes under a cache line share lines between elements, and a departing thread's own
// sorted elements still interleave with those the other threads gave back before it:
// every thread that ends takes the size's free chains, sorts them together with its own
// elements and gives them back as chains of neighbours.
bool BucketAllocator::MergeIntoSharedList(ThreadCache& cache, int index)
{
    constexpr int kMaxMerged = 16 * kChainLength;
    AtomicNode* nodes[kMaxMerged];
    int own = 0;
    for (AtomicNode* node = cache.head[index]; node; node = ChainNext(node))
    {
        // Nothing has been changed so far, so the caller can still flush the cache the ordinary
        // way.
        if (own == kMaxMerged)
            return false;
        nodes[own++] = node;
    }
    Buckets* buckets = m_Buckets[index];
    // Held while the free chains are out of the list: a thread that finds it empty
    // meanwhile waits here instead of taking a new chunk.
    Mutex::AutoLock lock(buckets->growMutex);
    int count = own;
    while (AtomicNode* chain = buckets->freeList.Pop())
    {
        int length = ChainLength(chain);
        if (count + length > kMaxMerged)
        {
            // The popped chain is unaltered and its length still stands in its second element, so
            // it can go back as it is.
            buckets->freeList.Push(chain);
            break;
        }
        for (AtomicNode* node = chain; node; node = ChainNext(node))
            nodes[count++] = node;
    }
    SortByAddress(nodes, count);
    // Highest chain first, so that the lowest addresses are taken first.
    for (int first = (count - 1) / kChainLength * kChainLength; first >= 0; first -= kChainLength)
    {
        // Only the highest chain can be short: 150 elements give a start of 149 / 64 * 64 = 128
        // and a length of 22, followed by full chains from 64 and 0.
        const int length = std::min(int(kChainLength), count - first);
        for (int k = 0; k < length; ++k)
            SetChainNext(nodes[first + k], k + 1 < length ? nodes[first + k + 1] : nullptr);
        PushChain(buckets, nodes[first], length);
    }
    cache.head[index] = nullptr;
    cache.count[index] = 0;
    // Only the thread's own elements come off; those popped from the list were not counted as
    // used.
    buckets->usedCount.fetch_sub(own, std::memory_order_relaxed);
    return true;
}

void* BucketAllocator::Allocate(size_t size, int align)
{
    if (align > 16 || size > size_t(m_MaxBucketSize) || m_BucketsCount == 0)
        return nullptr;
    // Size 33 at a granularity of 16 gives 32 >> 4 = 2, the 48 byte bucket. Zero is handled apart
    // because size - 1 would wrap round.
    int index = size ? int((size - 1) >> m_BucketGranularityBits) : 0;

    if (m_UseThreadCaches)
    {
        ThreadCache& cache = s_ThreadCache;
        if (ClaimThreadCache(cache))
        {
            if (AtomicNode* node = cache.head[index])
            {
                cache.head[index] = ChainNext(node);
                cache.count[index]--;
                return node;
            }
            return RefillAndAllocate(cache, index);
        }
    }
    return AllocateShared(m_Buckets[index]);
}

// A pointer outside the large blocks is ignored here; TryDeallocate is the variant that reports
// it.
void BucketAllocator::Deallocate(void* p)
{
    int largeBlock = FindLargeBlock(p);
    if (largeBlock >= 0)
        DeallocateInBlock(p, largeBlock);
}

void BucketAllocator::DeallocateInBlock(void* p, int largeBlock)
{
    int index = BucketIndexOf(p, largeBlock);
    // Must come before the element is linked, since the link lies inside the freed block and a
    // later fill could overwrite it.
    FillFreedBlock(p, size_t(m_Buckets[index]->bucketSize));
    AtomicNode* node = static_cast<AtomicNode*>(p);

    if (m_UseThreadCaches)
    {
        ThreadCache& cache = s_ThreadCache;
        if (ClaimThreadCache(cache))
        {
            SetChainNext(node, cache.head[index]);
            cache.head[index] = node;
            // The 129th element triggers the flush and leaves 65, so a thread that alternates
            // between allocating and freeing does not trade chains each time.
            if (++cache.count[index] > 2 * kChainLength)
                FlushChain(cache, index);
            return;
        }
    }
    SetChainNext(node, nullptr);
    PushChain(m_Buckets[index], node, 1);
    m_Buckets[index]->usedCount.fetch_sub(1, std::memory_order_relaxed);
}

bool BucketAllocator::TryDeallocate(void* p)
{
    int largeBlock = FindLargeBlock(p);
    if (largeBlock < 0)
        return false;
    DeallocateInBlock(p, largeBlock);
    return true;
}

// Gives the bucket's size, not the requested one: 48 for a request of 33 bytes at a granularity of
// 16. Zero means that the address is not in the buckets, and callers use it as that test.
size_t BucketAllocator::GetPtrSize(const void* p)
{
    int largeBlock = FindLargeBlock(p);
    return largeBlock < 0 ? 0 : size_t(m_Buckets[BucketIndexOf(p, largeBlock)]->bucketSize);
}

void* BucketAllocator::Reallocate(void* p, size_t size, int align)
{
    if (!p)
        return Allocate(size, align);
    if (size == 0)
    {
        Deallocate(p);
        return nullptr;
    }
    size_t oldSize = GetPtrSize(p);
    // A block stays in place while its element is large enough: one of 48 bytes keeps a new size
    // of 40, but 49 moves it.
    if (oldSize >= size)
    {
        FillFreedTail(p, oldSize, size);
        return p;
    }
    void* moved = Allocate(size, align);
    if (!moved)
        return nullptr;
    memcpy(moved, p, oldSize);
    Deallocate(p);
    return moved;
}

// Includes the elements waiting in thread caches, so a single request can raise it by a whole
// chain.
size_t BucketAllocator::GetAllocatedMemorySize() const
{
    size_t total = 0;
    for (int i = 0; i < m_BucketsCount; ++i)
        total += size_t(m_Buckets[i]->bucketSize) * size_t(m_Buckets[i]->usedCount.load(std::memory_order_relaxed));
    return total;
}

// Adds up the peaks of the single sizes, which need not have occurred at the same time, so the sum
// can exceed what was in use at any one moment.
size_t BucketAllocator::GetPeakAllocatedMemorySize() const
{
    size_t total = 0;
    for (int i = 0; i < m_BucketsCount; ++i)
        total += size_t(m_Buckets[i]->bucketSize) * size_t(m_Buckets[i]->peakUsedCount.load(std::memory_order_relaxed));
    return total;
}

size_t BucketAllocator::GetReservedMemorySize() const
{
    return size_t(m_LargeBlockSize) * size_t(m_LargeBlockCount.load(std::memory_order_relaxed));
}
