/*
 * Checks DynamicHeapAllocator by driving it through its public calls and comparing addresses, pool
 * counts, slab pages and statistics with worked-out values. Most tests plug in ScriptedSystemHeap,
 * whose static members are both the controls a test sets before a call and the log it reads
 * afterwards. That state is shared by the whole program, so the fixture resets the controls and
 * logs around each test, and a test gives back its blocks itself. The last two tests run over
 * LowLevelAllocator instead, where real addresses and, through /proc/self/smaps, real resident
 * memory are what is measured.
 */
#include <gtest/gtest.h>

#include "Runtime/Allocator/DynamicHeapAllocatorImpl.h"
#include "Runtime/Utilities/Sanitizers.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

namespace
{
constexpr size_t kHeapMiB = 1024 * 1024;

// A system heap the tests can steer: it refuses blocks at or above a size, and can
// place blocks at a chosen offset from a multiple of 64. Its realloc refuses, as a heap
// that cannot resize in place does, unless told to resize (at the offset placed then).
struct ScriptedSystemHeap
{
    // Sizes equal to this limit are refused too; SIZE_MAX lets ordinary requests through. Only
    // Malloc looks at it, so a resize is not held back by it.
    static size_t refuseAtOrAbove;
    // Bytes between the 64-aligned raw block and the pointer handed out. It is read at the moment
    // of placement, so a test can change it between an allocation and a resize to give the two
    // blocks different alignments.
    static size_t placementOffset;
    static bool resizes;
    static std::vector<size_t> resizeRequests;
    // Sizes in the order they were asked for, refused ones included, which lets a test follow the
    // heap's retries.
    static std::vector<size_t> requests;
    // Maps the pointer handed out to the one aligned_alloc returned, since free needs the latter
    // once an offset is in play. Its size is also the number of system blocks still out, which
    // tests use as a leak check.
    static std::map<void*, void*> rawOf;

    // Leaves rawOf alone: its entries are needed to free blocks that are still out, so a block a
    // test leaves behind would show up in the counts of the tests after it.
    static void Reset()
    {
        refuseAtOrAbove = SIZE_MAX;
        placementOffset = 0;
        resizes = false;
        requests.clear();
        resizeRequests.clear();
    }

    static void* Place(size_t size)
    {
        // The size is rounded up to a multiple of 64, as aligned_alloc expects, after adding 64
        // bytes of room for the offset. For 100 bytes this gives 227 rounded down to 192, enough
        // for offsets up to 64.
        char* raw = static_cast<char*>(aligned_alloc(64, (size + 64 + 63) & ~size_t(63)));
        char* p = raw + placementOffset;
        rawOf[p] = raw;
        return p;
    }
    static void* Malloc(size_t size)
    {
        // Logged before the refusal check, so that a refused attempt leaves a trace as well.
        requests.push_back(size);
        if (size >= refuseAtOrAbove)
            return nullptr;
        return Place(size);
    }
    // Refusal leaves the old block untouched and unlogged, so the caller can still copy from it.
    // When resizing, the new block is placed before the old one is freed; the address therefore
    // changes every time, and a heap that kept using the old one would be caught.
    static void* Realloc(void* p, size_t size, size_t oldSize)
    {
        if (!resizes)
            return nullptr;
        resizeRequests.push_back(size);
        void* moved = Place(size);
        memcpy(moved, p, std::min(size, oldSize));
        Free(p, oldSize);
        return moved;
    }
    static void Free(void* p, size_t)
    {
        auto it = rawOf.find(p);
        // A fatal assertion returns from this function, so an address that was never handed out,
        // or was freed before, fails the test without end() being dereferenced.
        ASSERT_NE(it, rawOf.end());
        free(it->second);
        rawOf.erase(it);
    }
};

size_t ScriptedSystemHeap::refuseAtOrAbove = SIZE_MAX;
size_t ScriptedSystemHeap::placementOffset = 0;
bool ScriptedSystemHeap::resizes = false;
std::vector<size_t> ScriptedSystemHeap::resizeRequests;
std::vector<size_t> ScriptedSystemHeap::requests;
std::map<void*, void*> ScriptedSystemHeap::rawOf;

typedef DynamicHeapAllocator<ScriptedSystemHeap> ScriptedHeap;

class DynamicHeapAllocatorTest : public testing::Test
{
protected:
    void SetUp() override { ScriptedSystemHeap::Reset(); }
    void TearDown() override { ScriptedSystemHeap::Reset(); }

    // Walks the linked pools of the list that serves the given rounded size. With a split limit
    // there are two lists, so a size on either side of the limit picks which one is counted.
    int PoolCount(ScriptedHeap& heap, size_t roundedSize)
    {
        int count = 0;
        for (auto* pool = heap.GetPoolList(roundedSize).first; pool; pool = pool->next)
            count++;
        return count;
    }
};
}

// Explicit instantiation compiles every member of the template for the scripted heap, also those
// that no test calls.
template class DynamicHeapAllocator<ScriptedSystemHeap>;

// The step between rounded sizes grows with the power of two: 1025 goes up to 1056 in steps of 32,
// and 5000 to 5120 in steps of 128, while the cases up to 1000 move in steps of 16. Alignment can
// raise the result too: 24 becomes 32 for an alignment of 32.
TEST_F(DynamicHeapAllocatorTest, RoundedSizeFollowsTheSecondLevelGrid)
{
    struct Case { size_t size; size_t align; size_t rounded; };
    const Case kCases[] = {{1, 16, 16}, {17, 16, 32}, {33, 16, 48}, {100, 16, 112}, {1000, 16, 1008},
                           {1025, 16, 1056}, {5000, 16, 5120}, {24, 32, 32}};
    for (const Case& c : kCases)
        EXPECT_EQ(ScriptedHeap::RoundedSize(c.size, c.align), c.rounded) << c.size;
}

// With a split limit of 1024 the two requests land in separate lists, each with a 4 MiB pool of
// its own, hence 8 MiB reserved for two small blocks. Asking for the list of 1024 itself gives the
// large side.
TEST_F(DynamicHeapAllocatorTest, SplitLimitSeparatesSmallAndLargePools)
{
    ScriptedHeap heap(uint32_t(4 * kHeapMiB), 1024, false, nullptr, "TEST");
    void* small = heap.Allocate(1000, 16);
    void* large = heap.Allocate(2000, 16);
    EXPECT_EQ(PoolCount(heap, 16), 1);
    EXPECT_EQ(PoolCount(heap, 1024), 1);
    EXPECT_TRUE(heap.GetActivePool(16)->Contains(small));
    EXPECT_TRUE(heap.GetActivePool(4096)->Contains(large));
    EXPECT_EQ(heap.GetReservedMemorySize(), 8 * kHeapMiB);
    heap.Deallocate(small);
    heap.Deallocate(large);
}

// A quarter of the 4 MiB pool is 1 MiB, and the pool's own overhead leaves room for three such
// blocks, not four. The sizes therefore sit one byte below the threshold and exactly on it, where
// the choice changes once the active pool is full.
TEST_F(DynamicHeapAllocatorTest, QuarterPoolThresholdsDecideBetweenPoolsAndLargeAllocations)
{
    ScriptedHeap heap(uint32_t(4 * kHeapMiB), 0, false, nullptr, "TEST");
    void* first = heap.Allocate(kHeapMiB - 1, 16);
    void* second = heap.Allocate(kHeapMiB - 1, 16);
    void* third = heap.Allocate(kHeapMiB - 1, 16);
    EXPECT_EQ(PoolCount(heap, 16), 1);
    // The active pool has no room left for another: a request below a quarter pool takes a new pool.
    void* fourth = heap.Allocate(kHeapMiB - 1, 16);
    EXPECT_EQ(PoolCount(heap, 16), 2);

    // A quarter pool is served by the active pool while it has room, else from the system on its own.
    void* quarter = heap.Allocate(kHeapMiB, 16);
    // The active pool is now the second one, which so far holds just the fourth block. This block
    // and the next fill it to three, so quarter3 finds no room and gets a system block of its own.
    EXPECT_TRUE(heap.GetActivePool(16)->Contains(quarter));
    void* quarter2 = heap.Allocate(kHeapMiB, 16);
    void* quarter3 = heap.Allocate(kHeapMiB, 16);
    EXPECT_EQ(PoolCount(heap, 16), 2);
    EXPECT_EQ(heap.FindPoolFromPtr(quarter3), nullptr);
    EXPECT_TRUE(heap.Contains(quarter3));
    EXPECT_EQ(heap.GetPtrSize(quarter3), kHeapMiB);

    void* whole = heap.Allocate(4 * kHeapMiB, 16);
    EXPECT_EQ(heap.FindPoolFromPtr(whole), nullptr);
    EXPECT_EQ(heap.GetPtrSize(whole), 4 * kHeapMiB);

    for (void* p : {first, second, third, fourth, quarter, quarter2, quarter3, whole})
        EXPECT_TRUE(heap.TryDeallocate(p));
    EXPECT_EQ(heap.GetReservedMemorySize(), 0u);
    EXPECT_EQ(heap.GetAllocatedMemorySize(), 0u);
    EXPECT_EQ(heap.GetBookKeepingMemorySize(), 0u);
    EXPECT_EQ(heap.GetNumberOfAllocations(), 0);
    // A lower bound is enough here: the peak must outlive the frees that brought the current
    // figures to zero.
    EXPECT_GE(heap.GetPeakAllocatedMemorySize(), 7 * kHeapMiB);
}

TEST_F(DynamicHeapAllocatorTest, RefusedPoolIsRetriedAtHalfSizeWhileAboveTwiceTheRequest)
{
    ScriptedHeap heap(uint32_t(4 * kHeapMiB), 0, false, nullptr, "TEST");
    // The 4 MiB and 2 MiB attempts fail and 1 MiB is the first size below the limit. It is still
    // more than twice the 100 KiB asked for, so it is accepted as a smaller pool.
    ScriptedSystemHeap::refuseAtOrAbove = 2 * kHeapMiB;
    void* p = heap.Allocate(100 * 1024, 16);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(heap.GetReservedMemorySize(), kHeapMiB);
    EXPECT_EQ(ScriptedSystemHeap::requests[0], 4 * kHeapMiB);
    EXPECT_EQ(ScriptedSystemHeap::requests[1], 2 * kHeapMiB);
    EXPECT_EQ(ScriptedSystemHeap::requests[2], 1 * kHeapMiB);
    heap.Deallocate(p);

    // No pool above twice the request can be had: a large allocation instead.
    ScriptedSystemHeap::requests.clear();
    // After 4, 2 and 1 MiB are refused, the next half would be 512 KiB, which is not above twice
    // 300 KiB, so the retries stop there.
    ScriptedSystemHeap::refuseAtOrAbove = 512 * 1024;
    void* q = heap.Allocate(300 * 1024, 16);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(heap.FindPoolFromPtr(q), nullptr);
    // The last two entries belong to the large allocation: first its record of five pointers'
    // size, then the block with 15 bytes of slack to reach an alignment of 16 and 8 bytes for the
    // size word in front of it.
    const std::vector<size_t> kExpected = {4 * kHeapMiB, 2 * kHeapMiB, 1 * kHeapMiB, sizeof(void*) * 5, 300 * 1024 + 16 - 1 + 8};
    EXPECT_EQ(ScriptedSystemHeap::requests, kExpected);
    heap.Deallocate(q);
}

TEST_F(DynamicHeapAllocatorTest, SystemRefusingALargeAllocationGivesNull)
{
    ScriptedHeap heap(uint32_t(4 * kHeapMiB), 0, true, nullptr, "TEST");
    ScriptedSystemHeap::refuseAtOrAbove = 4 * kHeapMiB;
    // The message is printed during the call, so capturing has to start before it. The second
    // failing request runs after the capture has ended, and only its null result is checked.
    testing::internal::CaptureStdout();
    EXPECT_EQ(heap.Allocate(8 * kHeapMiB, 16), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("DynamicHeapAllocator out of memory - Could not get memory for large allocation"), std::string::npos);
    // 2^63 is the smallest size whose top bit would be lost when shifted left by one, which is how
    // the word before a large block holds its size.
    EXPECT_EQ(heap.Allocate(size_t(1) << 63, 16), nullptr);
    EXPECT_EQ(heap.GetNumberOfAllocations(), 0);
    EXPECT_EQ(ScriptedSystemHeap::rawOf.size(), 0u) << "the record of a failed large allocation goes back";
}

// The pool stays while one of its blocks is live and goes back on the free that empties it. The
// empty map at the end shows that nothing belonging to the pool was left with the system.
TEST_F(DynamicHeapAllocatorTest, FreeingTheLastBlockReleasesThePool)
{
    ScriptedHeap heap(uint32_t(4 * kHeapMiB), 0, false, nullptr, "TEST");
    void* a = heap.Allocate(64, 16);
    void* b = heap.Allocate(64, 16);
    EXPECT_EQ(heap.GetReservedMemorySize(), 4 * kHeapMiB);
    heap.Deallocate(a);
    EXPECT_EQ(heap.GetReservedMemorySize(), 4 * kHeapMiB);
    heap.Deallocate(b);
    EXPECT_EQ(heap.GetReservedMemorySize(), 0u);
    EXPECT_EQ(PoolCount(heap, 16), 0);
    EXPECT_TRUE(ScriptedSystemHeap::rawOf.empty());
}

// From the raw start a large block holds filler, a 4-byte gap length, an 8-byte size word and then
// the user's bytes; the filler and length exist only when there is a gap. The size word is the
// size times two, with the low bit telling whether a gap precedes it.
TEST_F(DynamicHeapAllocatorTest, LargeAllocationGapLayout)
{
    ScriptedHeap heap(uint32_t(64 * 1024), 0, false, nullptr, "TEST");
    // The user pointer is the first multiple of 32 that leaves 8 bytes for the size word. From
    // offset 24 that is 32 with no gap; from offset 0 it is also 32, leaving 24 bytes; from offset
    // 8 it leaves 16.
    struct Case { size_t rawOffset; uint32_t gap; };
    // The record comes first, then the raw block: both get the offset.
    const Case kCases[] = {{24, 0}, {0, 24}, {8, 16}};
    for (const Case& c : kCases)
    {
        ScriptedSystemHeap::placementOffset = c.rawOffset;
        unsigned char* p = static_cast<unsigned char*>(heap.Allocate(100 * 1024, 32));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 32, 0u);
        uint64_t word;
        memcpy(&word, p - 8, 8);
        EXPECT_EQ(word >> 1, 100u * 1024) << c.rawOffset;
        EXPECT_EQ(word & 1, c.gap ? 1u : 0u) << c.rawOffset;
        if (c.gap)
        {
            uint32_t gap;
            memcpy(&gap, p - 12, 4);
            EXPECT_EQ(gap, c.gap);
            // Stepping back over the size word and the gap gives the address the system heap
            // knows, the one that has to be passed to Free. The gap length sits in the gap's own
            // last 4 bytes, so the filler is 4 bytes shorter than the gap.
            unsigned char* raw = p - 8 - gap;
            for (uint32_t i = 0; i < gap - 4; ++i)
                EXPECT_EQ(raw[i], 0xAA);
        }
        EXPECT_FALSE(heap.Contains(p + 16)) << "only the exact pointer of a large allocation is contained";
        EXPECT_TRUE(heap.Contains(p));
        heap.Deallocate(p);
    }
}

// The scripted heap refuses to resize here, so a large block takes the fallback path: allocate,
// copy, free. Within a pool the move must leave the count at one, since the new block is added and
// the old one taken away.
TEST_F(DynamicHeapAllocatorTest, ReallocateKeepsPoolCountsAndMovesLargeAllocations)
{
    ScriptedHeap heap(uint32_t(4 * kHeapMiB), 0, false, nullptr, "TEST");
    unsigned char* p = static_cast<unsigned char*>(heap.Allocate(100, 16));
    for (int i = 0; i < 100; ++i)
        p[i] = static_cast<unsigned char>(i);
    auto* pool = heap.FindPoolFromPtr(p);
    ASSERT_NE(pool, nullptr);
    unsigned char* q = static_cast<unsigned char*>(heap.Reallocate(p, 3000, 16));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(heap.FindPoolFromPtr(q), pool);
    EXPECT_EQ(pool->allocationCount, 1);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(q[i], i);

    unsigned char* large = static_cast<unsigned char*>(heap.Allocate(5 * kHeapMiB, 16));
    ASSERT_EQ(heap.FindPoolFromPtr(large), nullptr);
    memset(large, 0x33, 5 * kHeapMiB);
    unsigned char* grown = static_cast<unsigned char*>(heap.Reallocate(large, 5 * kHeapMiB - 1, 16));
    EXPECT_NE(grown, large);
    // The last byte of the shrunk block, at index size minus one, shows that the copy ran to the
    // end.
    EXPECT_EQ(grown[5 * kHeapMiB - 2], 0x33);
    EXPECT_FALSE(heap.Contains(large));

    // Size 0 frees the block and gives null, so the count drops to the one large block. The null
    // for the foreign pointer below means instead that nothing was done.
    EXPECT_EQ(heap.Reallocate(q, 0, 16), nullptr);
    EXPECT_EQ(heap.GetNumberOfAllocations(), 1);
    int local = 0;
    EXPECT_EQ(heap.Reallocate(&local, 64, 16), nullptr) << "a block the heap does not own is not touched";
    heap.Deallocate(grown);
    EXPECT_EQ(heap.GetNumberOfAllocations(), 0);
}

// A block of its own is resized by the system heap, which may remap it rather than copy:
// no second block is asked for, and what it holds, its alignment, its recorded size and
// ownership follow it, also when its new place needs another gap before the block.
TEST_F(DynamicHeapAllocatorTest, ALargeBlockIsResizedByTheSystemHeap)
{
    ScriptedHeap heap(uint32_t(64 * 1024), 0, false, nullptr, "TEST");
    ScriptedSystemHeap::resizes = true;
    struct Case { size_t from; size_t to; size_t oldOffset; size_t newOffset; };
    // With alignment 32 the offsets 0, 8 and 24 need gaps of 24, 16 and 0. The first case keeps
    // its gap; in the second the contents must shift down by 8 bytes within the moved block, and
    // in the third, which also shrinks, up by 24.
    const Case kCases[] = {
        { 100 * 1024, 300 * 1024, 0, 0 },
        { 100 * 1024, 300 * 1024, 0, 8 },
        { 300 * 1024, 100 * 1024, 24, 0 },
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.newOffset);
        ScriptedSystemHeap::placementOffset = c.oldOffset;
        unsigned char* p = static_cast<unsigned char*>(heap.Allocate(c.from, 32));
        ASSERT_NE(p, nullptr);
        for (size_t i = 0; i < c.from; ++i)
            p[i] = static_cast<unsigned char>(i * 7);
        const size_t allocatedBefore = heap.GetAllocatedMemorySize();
        ScriptedSystemHeap::requests.clear();
        ScriptedSystemHeap::resizeRequests.clear();
        // Set after the first allocation, so only the resized block gets the new offset. Clearing
        // the log just before likewise leaves in it only what the reallocation asks for.
        ScriptedSystemHeap::placementOffset = c.newOffset;
        unsigned char* q = static_cast<unsigned char*>(heap.Reallocate(p, c.to, 32));
        ASSERT_NE(q, nullptr);
        // The record is not asked for anew either: it would have appeared here as a Malloc
        // request.
        EXPECT_TRUE(ScriptedSystemHeap::requests.empty()) << "no second block";
        EXPECT_EQ(ScriptedSystemHeap::resizeRequests.size(), 1u);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(q) % 32, 0u);
        for (size_t i = 0; i < std::min(c.from, c.to); ++i)
            ASSERT_EQ(q[i], static_cast<unsigned char>(i * 7)) << i;
        EXPECT_EQ(heap.GetPtrSize(q), c.to);
        // Large blocks count with their exact size, without gap or size word. Subtracting the old
        // size first cannot wrap, because the earlier figure includes it.
        EXPECT_EQ(heap.GetAllocatedMemorySize(), allocatedBefore - c.from + c.to);
        EXPECT_TRUE(heap.Contains(q));
        EXPECT_EQ(heap.GetNumberOfAllocations(), 1);
        heap.Deallocate(q);
        EXPECT_EQ(heap.GetNumberOfAllocations(), 0);
    }
    EXPECT_TRUE(ScriptedSystemHeap::rawOf.empty());
}

TEST_F(DynamicHeapAllocatorTest, ForeignPointersAreNotOwned)
{
    ScriptedHeap heap(uint32_t(4 * kHeapMiB), 0, true, nullptr, "TEST");
    // Gives the heap a pool to search, so the foreign address is compared with a real range rather
    // than turned down by an empty heap. Null, in contrast, counts as taken.
    void* p = heap.Allocate(64, 16);
    int local = 0;
    EXPECT_FALSE(heap.Contains(&local));
    EXPECT_EQ(heap.GetPtrSize(&local), 0u);
    EXPECT_FALSE(heap.TryDeallocate(&local));
    EXPECT_TRUE(heap.TryDeallocate(nullptr));
    EXPECT_TRUE(heap.CheckIntegrity());
    heap.Deallocate(p);
}

// The destructor hands back pools even when blocks in them are live, as the unfreed 100 bytes
// show. Large allocations are the caller's to free before the heap goes.
TEST_F(DynamicHeapAllocatorTest, DestructionReturnsPoolsButNotLargeAllocations)
{
    void* large;
    {
        ScriptedHeap heap(uint32_t(64 * 1024), 0, false, nullptr, "TEST");
        heap.Allocate(100, 16);
        large = heap.Allocate(1 * kHeapMiB, 16);
    }
    // The pool went back; the large block and its record stay with the system.
    EXPECT_EQ(ScriptedSystemHeap::rawOf.size(), 2u);
    // Iterates over a copy, since Free erases from the map and would invalidate the iterator of
    // the loop.
    for (auto& entry : std::map<void*, void*>(ScriptedSystemHeap::rawOf))
        ScriptedSystemHeap::Free(entry.first, 0);
    (void)large;
}

TEST_F(DynamicHeapAllocatorTest, BlockCountWalkersBinByHighestBit)
{
    ScriptedHeap heap(uint32_t(64 * 1024), 0, false, nullptr, "TEST");
    void* a = heap.Allocate(100, 16);
    void* b = heap.Allocate(600, 16);
    // Element 0 tells the walker how many bins follow, and the remaining elements start at zero.
    // Bin n counts blocks whose highest set bit is n: 120 lies between 64 and 127, so bin 6. The
    // 600-byte block has highest bit 9 and is clamped to bin 7, the last of eight.
    int used[1 + 8] = {8};
    tlsf_walk_heap(heap.GetActivePool(16)->tlsfPool, ScriptedHeap::UsedBlockCount, used);
    EXPECT_EQ(used[1 + 6], 1); // 120 bytes
    EXPECT_EQ(used[1 + 7], 1); // 600 bytes and more fall into the last bin
    int freeCounts[1 + 32] = {32};
    tlsf_walk_heap(heap.GetActivePool(16)->tlsfPool, ScriptedHeap::FreeBlockCount, freeCounts);
    int total = 0;
    for (int i = 1; i <= 32; ++i)
        total += freeCounts[i];
    // Both blocks were cut from one fresh pool, so what is left is a single free block.
    EXPECT_EQ(total, 1);
    heap.Deallocate(a);
    heap.Deallocate(b);
}

// A pool of 64 KiB has no slab pages, so these blocks go through the cache of freed blocks. The
// kept block and the two of 1000 bytes stay live throughout, which stops the pool from emptying
// and being released in the middle of the test.
TEST_F(DynamicHeapAllocatorTest, FreedBlocksAreReusedForTheirSizeClassAndFlushedWhenRoomIsNeeded)
{
    ScriptedHeap heap(uint32_t(64 * 1024), 0, false, nullptr, "TEST");
    void* keep = heap.Allocate(16, 16);
    void* a = heap.Allocate(1000, 16);
    heap.Deallocate(a);
    EXPECT_EQ(heap.Allocate(1000, 16), a) << "the freed block comes back for the same size class";
    EXPECT_NE(heap.Allocate(1000, 64), nullptr) << "a stricter alignment is served by the heap";

    // Fill the pool with blocks of many size classes and free every other one first:
    // the cached blocks then sit all over the pool and must be merged back before a
    // request that needs most of the pool can be served from it.
    std::vector<void*> blocks;
    // Runs until a block no longer fits and a second pool raises the reserved size; the bound of
    // 4000 ends the loop if that never happens. Sizes cycle from 16 to 640 in steps of 16.
    while (heap.GetReservedMemorySize() == 64 * 1024 && blocks.size() < 4000)
        blocks.push_back(heap.Allocate(16 + (blocks.size() % 40) * 16, 16));
    heap.Deallocate(blocks.back()); // the one that took a second pool
    blocks.pop_back();
    // Even positions are freed first, while their neighbours are still in use, and odd ones
    // second.
    for (size_t pass = 0; pass < 2; ++pass)
        for (size_t i = pass; i < blocks.size(); i += 2)
            heap.Deallocate(blocks[i]);
    EXPECT_EQ(heap.GetReservedMemorySize(), 64u * 1024);
    void* wide = heap.Allocate(40000, 16);
    ASSERT_NE(wide, nullptr);
    EXPECT_TRUE(heap.GetActivePool(16)->Contains(wide));
    EXPECT_EQ(heap.GetReservedMemorySize(), 64u * 1024) << "no second pool while the first has room";
    EXPECT_TRUE(heap.CheckIntegrity());
    (void)keep;
}

// Walks the sizes upwards and counts a new class whenever the rounded size changes: 1 to 16 give
// class 0, 17 to 32 class 1. A gap or a shared class would break the count. SlabClassOfRequest
// finds class and rounded size in one step and has to agree with the two separate calls.
TEST_F(DynamicHeapAllocatorTest, SlabClassesFollowTheRoundedSizesOneToOne)
{
    int expected = 0;
    for (size_t size = 1; size <= ScriptedHeap::kSlabLimit; ++size)
    {
        const size_t rounded = ScriptedHeap::RoundedSize(size, 16);
        if (rounded != ScriptedHeap::RoundedSize(size - 1 ? size - 1 : 1, 16))
            expected++;
        ASSERT_EQ(ScriptedHeap::SlabClassOf(rounded), size == 1 ? 0 : expected) << size;
        size_t onePass = 0;
        ASSERT_EQ(ScriptedHeap::SlabClassOfRequest(size, onePass), ScriptedHeap::SlabClassOf(rounded)) << size;
        ASSERT_EQ(onePass, rounded) << size;
    }
    EXPECT_EQ(expected + 1, int(ScriptedHeap::kSlabClasses));
    size_t zero = 0;
    EXPECT_EQ(ScriptedHeap::SlabClassOfRequest(0, zero), 0) << "size 0 is served as 1";
    EXPECT_EQ(zero, 16u);
}

// Sizes come in pairs around class boundaries and end just past the slab limit of 4096. The
// expected byte count adds up what GetPtrSize reports, not what was asked for, because the
// statistics count served sizes.
TEST_F(DynamicHeapAllocatorTest, SlabPagesServeEachClassBoundaryWithItsRoundedSize)
{
    ScriptedHeap heap(uint32_t(4 * kHeapMiB), 1024, false, nullptr, "TEST");
    ASSERT_EQ(heap.GetSlabLimit(), size_t(ScriptedHeap::kSlabLimit));
    struct Case { size_t size; bool slab; };
    const Case kCases[] = {{1, true}, {16, true}, {17, true}, {496, true}, {497, true}, {512, true}, {513, true}, {1008, true},
                           {1009, true}, {1024, true}, {1025, true}, {2048, true}, {2049, true}, {4064, true}, {4065, true},
                           {4096, true}, {4097, false}, {8192, false}};
    std::vector<std::pair<unsigned char*, size_t>> live;
    size_t expectedBytes = 0;
    for (const Case& c : kCases)
    {
        // Past one page of the class, so that blocks of two pages are checked.
        for (int i = 0; i < 20; ++i)
        {
            unsigned char* p = static_cast<unsigned char*>(heap.Allocate(c.size, 16));
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u) << c.size;
            auto* pool = heap.FindPoolFromPtr(p);
            ASSERT_NE(pool, nullptr) << c.size;
            EXPECT_EQ(heap.FindSlabPage(pool, p) != nullptr, c.slab) << c.size;
            const size_t served = heap.GetPtrSize(p);
            EXPECT_GE(served, c.size);
            EXPECT_TRUE(!c.slab || served == ScriptedHeap::RoundedSize(c.size, 16)) << c.size;
            EXPECT_TRUE(heap.Contains(p));
            // The fill is the block's index modulo 256, so blocks allocated near each other hold
            // different bytes. They are compared only after the last allocation, when a later
            // block could have overwritten an earlier one.
            memset(p, int(live.size() & 0xFF), c.size);
            live.push_back({p, c.size});
            expectedBytes += served;
        }
    }
    EXPECT_EQ(heap.GetAllocatedMemorySize(), expectedBytes);
    EXPECT_EQ(heap.GetNumberOfAllocations(), int(live.size()));
    for (size_t i = 0; i < live.size(); ++i)
        for (size_t b = 0; b < live[i].second; ++b)
            ASSERT_EQ(live[i].first[b], i & 0xFF) << "blocks overlap: " << live[i].second;
    EXPECT_TRUE(heap.CheckIntegrity());
    for (auto [p, size] : live)
        EXPECT_TRUE(heap.TryDeallocate(p));
    EXPECT_EQ(heap.GetAllocatedMemorySize(), 0u);
    EXPECT_EQ(heap.GetNumberOfAllocations(), 0);
    EXPECT_EQ(heap.GetReservedMemorySize(), 0u) << "pools holding only empty slab pages go back at once";
    EXPECT_TRUE(ScriptedSystemHeap::rawOf.empty());
}

TEST_F(DynamicHeapAllocatorTest, SlabPagesAreUsedOnlyInPoolsOfEightPages)
{
    struct Case { uint32_t poolSize; size_t limit; };
    // The limit steps up exactly at 128 KiB and 256 KiB; one byte below 256 KiB still gives 1024.
    // A limit of 0 means no slab pages, and then even 16 bytes come from the pool directly.
    const Case kCases[] = {{64 * 1024, 0}, {128 * 1024, 1024}, {256 * 1024 - 1, 1024}, {256 * 1024, 4096}, {4 * 1024 * 1024, 4096}};
    for (const Case& c : kCases)
    {
        ScriptedHeap heap(c.poolSize, 0, false, nullptr, "TEST");
        EXPECT_EQ(heap.GetSlabLimit(), c.limit) << c.poolSize;
        void* inside = heap.Allocate(c.limit ? c.limit : 16, 16);
        void* above = heap.Allocate(c.limit + 1, 16);
        auto* pool = heap.FindPoolFromPtr(inside);
        ASSERT_NE(pool, nullptr);
        EXPECT_EQ(heap.FindSlabPage(pool, inside) != nullptr, c.limit != 0) << c.poolSize;
        auto* abovePool = heap.FindPoolFromPtr(above);
        EXPECT_TRUE(!abovePool || !heap.FindSlabPage(abovePool, above)) << c.poolSize;
        heap.Deallocate(inside);
        heap.Deallocate(above);
        EXPECT_EQ(heap.GetReservedMemorySize(), 0u);
    }
}

// The four sizes are within the slab limit, so alignment alone decides. Blocks stay live until the
// end, which makes the stricter requests find their place among those already handed out.
TEST_F(DynamicHeapAllocatorTest, StricterAlignmentsBypassTheSlabPages)
{
    ScriptedHeap heap(uint32_t(4 * kHeapMiB), 0, false, nullptr, "TEST");
    std::vector<void*> live;
    for (size_t align = 16; align <= 4096; align *= 2)
        for (size_t size : {size_t(16), size_t(100), size_t(1000), size_t(4096)})
        {
            void* p = heap.Allocate(size, int(align));
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % align, 0u) << align << " " << size;
            EXPECT_EQ(heap.FindSlabPage(heap.FindPoolFromPtr(p), p) != nullptr, align == 16) << align;
            EXPECT_GE(heap.GetPtrSize(p), size);
            live.push_back(p);
        }
    for (void* p : live)
        heap.Deallocate(p);
    EXPECT_EQ(heap.GetNumberOfAllocations(), 0);
    EXPECT_EQ(heap.GetReservedMemorySize(), 0u);
}

TEST_F(DynamicHeapAllocatorTest, ReallocateAcrossTheSlabLimitKeepsTheContents)
{
    ScriptedHeap heap(uint32_t(4 * kHeapMiB), 1024, false, nullptr, "TEST");
    void* keep = heap.Allocate(64, 16);
    struct Case { size_t from; size_t to; bool inPlace; };
    // 290 and 300 share the class of 304; a slab block moves for any other class, while a
    // TLSF block that shrinks keeps its place.
    const Case kCases[] = {{290, 300, true}, {300, 290, true}, {300, 320, false}, {4000, 5000, false}, {5000, 4000, true},
                           {100, 9000, false}, {9000, 100, true}, {4096, 4097, false}, {4097, 4096, true}};
    for (const Case& c : kCases)
    {
        unsigned char* p = static_cast<unsigned char*>(heap.Allocate(c.from, 16));
        ASSERT_NE(p, nullptr);
        for (size_t i = 0; i < c.from; ++i)
            p[i] = static_cast<unsigned char>(i * 7);
        const size_t before = heap.GetAllocatedMemorySize();
        unsigned char* q = static_cast<unsigned char*>(heap.Reallocate(p, c.to, 16));
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(q == p, c.inPlace) << c.from << " -> " << c.to;
        // Staying in the same slab class changes nothing in the byte count. Blocks that started
        // above the slab limit are exempt, as shrinking one in place may give part of it back.
        EXPECT_TRUE(!c.inPlace || c.from > ScriptedHeap::kSlabLimit || heap.GetAllocatedMemorySize() == before) << c.from;
        EXPECT_GE(heap.GetPtrSize(q), c.to);
        for (size_t i = 0; i < std::min(c.from, c.to); ++i)
            ASSERT_EQ(q[i], static_cast<unsigned char>(i * 7)) << c.from << " -> " << c.to;
        EXPECT_EQ(heap.GetNumberOfAllocations(), 2);
        heap.Deallocate(q);
    }
    heap.Deallocate(keep);
    EXPECT_EQ(heap.GetAllocatedMemorySize(), 0u);
    EXPECT_EQ(heap.GetReservedMemorySize(), 0u);
}

// Randomly replaces blocks in 3000 slots while keeping a byte count of its own beside the heap's.
// The fixed nonzero seed makes a failure repeatable. The kept block pins one pool, so the final
// figures can be compared with those taken at the start.
TEST_F(DynamicHeapAllocatorTest, MixedRunLeavesTheStatisticsAsItFoundThem)
{
    ScriptedHeap heap(uint32_t(4 * kHeapMiB), 1024, false, nullptr, "TEST");
    void* keep = heap.Allocate(3000, 16);
    const size_t allocated = heap.GetAllocatedMemorySize();
    const size_t reserved = heap.GetReservedMemorySize();
    std::vector<void*> slots(3000, nullptr);
    size_t live = 0;
    uint64_t state = 0x2545F4914F6CDD1Dull;
    for (int step = 0; step < 200000; ++step)
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        // Slot, size and alignment come from different bits of the state. Sizes run from 1 to
        // 9000, on both sides of the slab limit, and about one request in sixteen asks for
        // alignment 64 and so bypasses the slab pages.
        void*& slot = slots[state % slots.size()];
        if (slot)
        {
            // The size must be read before the block is freed; afterwards the heap can no longer
            // tell it.
            live -= heap.GetPtrSize(slot);
            heap.Deallocate(slot);
        }
        const size_t size = 1 + size_t(state >> 40) % 9000;
        const int align = (state >> 20) % 16 == 0 ? 64 : 16;
        slot = heap.Allocate(size, align);
        ASSERT_NE(slot, nullptr);
        *static_cast<char*>(slot) = 1;
        live += heap.GetPtrSize(slot);
    }
    EXPECT_EQ(heap.GetAllocatedMemorySize(), allocated + live);
    EXPECT_TRUE(heap.CheckIntegrity());
    for (void* p : slots)
        heap.Deallocate(p);
    EXPECT_EQ(heap.GetAllocatedMemorySize(), allocated);
    EXPECT_EQ(heap.GetNumberOfAllocations(), 1);
    EXPECT_EQ(heap.GetReservedMemorySize(), reserved) << "every pool but the one holding the kept block went back";
    heap.Deallocate(keep);
    EXPECT_EQ(heap.GetReservedMemorySize(), 0u);
}

// A large block reallocated over the real system heap moves, growing or shrinking, and
// keeps what it holds; its old address is no longer the heap's.
TEST(DynamicHeapAllocatorSystemTest, AReallocatedLargeBlockAlwaysMovesAndKeepsItsBytes)
{
    DynamicHeapAllocator<LowLevelAllocator> heap(uint32_t(64 * 1024), 0, true, nullptr, "TEST");
    struct Case { size_t from; size_t to; };
    const Case kCases[] = {
        { 8 * kHeapMiB, 24 * kHeapMiB },
        { 8 * kHeapMiB, 8 * kHeapMiB + 1 },
        { 24 * kHeapMiB, 4 * kHeapMiB },
        { 8 * kHeapMiB, 8 * kHeapMiB - 1 },
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.to);
        unsigned char* p = static_cast<unsigned char*>(heap.Allocate(c.from, 16));
        ASSERT_NE(p, nullptr);
        // The stride is just under 4 KiB, so each page of that size is touched without writing all
        // the megabytes, and the position within the page shifts from one to the next.
        for (size_t i = 0; i < c.from; i += 4093)
            p[i] = static_cast<unsigned char>(i * 7);
        // The stride misses the last byte, so it gets a mark of its own. After shrinking it is
        // gone, which is why it is checked only when the block did not get smaller.
        p[c.from - 1] = 0x5a;
        unsigned char* q = static_cast<unsigned char*>(heap.Reallocate(p, c.to, 16));
        ASSERT_NE(q, nullptr);
        EXPECT_NE(q, p);
        EXPECT_FALSE(heap.Contains(p));
        EXPECT_TRUE(heap.Contains(q));
        EXPECT_EQ(heap.GetPtrSize(q), c.to);
        for (size_t i = 0; i < std::min(c.from, c.to); i += 4093)
            ASSERT_EQ(q[i], static_cast<unsigned char>(i * 7)) << i;
        if (c.to >= c.from)
        {
            EXPECT_EQ(q[c.from - 1], 0x5a);
        }
        memset(q, 1, c.to);
        heap.Deallocate(q);
    }
    EXPECT_EQ(heap.GetNumberOfAllocations(), 0);
}

namespace
{
    // The resident and large-page kilobytes of the mapping that holds the address.
    struct Residence
    {
        // Stays at -1 when smaps cannot be opened or no mapping holds the address, which a caller
        // can tell from a true 0.
        long residentKiB = -1;
        long largePageKiB = -1;
    };

    Residence ResidenceOf(const void* p)
    {
        Residence residence;
        FILE* maps = fopen("/proc/self/smaps", "r");
        if (maps == nullptr)
            return residence;
        const uintptr_t address = reinterpret_cast<uintptr_t>(p);
        bool inside = false;
        char line[512];
        while (fgets(line, sizeof(line), maps) != nullptr)
        {
            unsigned long start = 0, end = 0;
            // A mapping starts with a line of the form start-end, followed by detail lines. Two
            // hexadecimal numbers with the dash before the first space mark such a start; the end
            // address is exclusive. The flag then holds for the detail lines up to the next
            // mapping.
            if (sscanf(line, "%lx-%lx ", &start, &end) == 2 && strchr(line, '-') < strchr(line, ' '))
                inside = address >= start && address < end;
            else if (inside)
            {
                // Both patterns are tried on each detail line; one that does not match leaves its
                // field as it was.
                sscanf(line, "Rss: %ld kB", &residence.residentKiB);
                sscanf(line, "AnonHugePages: %ld kB", &residence.largePageKiB);
            }
        }
        fclose(maps);
        return residence;
    }
}

// A pool of the real system heap is made with its first large page only: one small block
// takes no more than that page (where the system gives large pages) and the page of the
// pool's end. Filled whole, every byte of it is there.
TEST(DynamicHeapAllocatorSystemTest, APoolIsMadeWithItsFirstLargePageAndFillsToItsEnd)
{
#if ORLIM_ADDRESS_SANITIZER
    GTEST_SKIP() << "under the address checker a pool is a block of the checker's heap, not a mapping of its own";
#endif
    const size_t kPool = 4 * kHeapMiB;
    DynamicHeapAllocator<LowLevelAllocator> heap(uint32_t(kPool), 0, true, nullptr, "TEST");
    void* first = heap.Allocate(64, 16);
    ASSERT_NE(first, nullptr);
    memset(first, 1, 64);
    EXPECT_EQ(heap.GetReservedMemorySize(), kPool);
    const Residence made = ResidenceOf(first);
    ASSERT_GE(made.residentKiB, 0);
    // One large page is 2048 KiB, and the 8 KiB on top allow for two ordinary pages where the
    // pool's end is written. The assertion before this one matters, since a failed lookup of -1
    // would pass here.
    EXPECT_LE(made.residentKiB, 2048 + 8) << "the pool's later large pages were touched as it was made";
    EXPECT_LE(made.largePageKiB, 2048);

    // Until a block takes a second pool.
    std::vector<void*> blocks;
    // Blocks of 64 KiB are far below a quarter pool, so a full pool leads to a second one, and
    // that changes the reserved size. Writing each block whole is what makes its memory resident.
    while (heap.GetReservedMemorySize() == kPool)
    {
        void* p = heap.Allocate(64 * 1024, 16);
        ASSERT_NE(p, nullptr);
        blocks.push_back(p);
        memset(p, 2, 64 * 1024);
    }
    // 4 MiB divided by 64 KiB is 64, less what the pool's overhead and the first block take. The
    // count includes the last block, which lies outside the first pool.
    ASSERT_GT(blocks.size(), 60u);
    // At least 3968 of the 4096 KiB must be resident; the 128 KiB allow for a tail too short for
    // one more block.
    EXPECT_GE(ResidenceOf(first).residentKiB, long(kPool / 1024) - 128) << "the pool was filled to its end";
    EXPECT_TRUE(heap.CheckIntegrity());
    for (void* p : blocks)
        heap.Deallocate(p);
    heap.Deallocate(first);
    EXPECT_EQ(heap.GetNumberOfAllocations(), 0);
}
