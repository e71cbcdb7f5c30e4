/*
 * Checks how BucketAllocator maps sizes to buckets, fills chunks, stops growing and survives use
 * by several threads. The parameterized suite runs each case with the per-thread caches off and
 * on. The later tests need the caches, so they work in new threads and join them before looking at
 * the counters or starting the next thread. Chunks are told apart by masking element addresses.
 */
#include <gtest/gtest.h>

#include "Runtime/Allocator/BucketAllocator.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

namespace
{
constexpr size_t kMiB = 1024 * 1024;
// Clearing the low bits of an element's address gives the start of its chunk, which works because
// chunks are aligned to their size, a power of two.
constexpr uintptr_t kChunkMask = ~uintptr_t(BucketAllocator::kChunkSize - 1);

uintptr_t ChunkOf(const void* p) { return reinterpret_cast<uintptr_t>(p) & kChunkMask; }
}

// Both the shared lists alone and the per-thread caches in front of them.
class BucketAllocatorTest : public testing::TestWithParam<bool>
{
protected:
    // Eight buckets in steps of 16 bytes serve sizes up to 128, and growth ends with a single
    // large block of 4 MiB, small enough for a test to use up.
    BucketAllocatorTest() : bucket("TEST_BUCKET", 16, 8, 4 * kMiB, 1, GetParam()) {}
    BucketAllocator bucket;
};

INSTANTIATE_TEST_SUITE_P(ThreadCaches, BucketAllocatorTest, testing::Bool());

TEST_P(BucketAllocatorTest, SizesMapToBucketsOfSixteenByteSteps)
{
    struct Case { size_t size; size_t bucketSize; };
    // Sizes round up to the next multiple of 16, so 100 gives 112 and 113 gives 128; zero still
    // takes the smallest bucket.
    const Case kCases[] = {{0, 16}, {1, 16}, {16, 16}, {17, 32}, {32, 32}, {100, 112}, {113, 128}, {128, 128}};
    for (const Case& c : kCases)
    {
        void* p = bucket.Allocate(c.size, 16);
        ASSERT_NE(p, nullptr) << c.size;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
        EXPECT_EQ(bucket.GetPtrSize(p), c.bucketSize) << c.size;
        EXPECT_TRUE(bucket.Contains(p));
        bucket.Deallocate(p);
    }
    // One byte over the largest bucket, then an alignment above the 16 bytes that buckets keep:
    // both are refused with null, not served from elsewhere.
    EXPECT_EQ(bucket.Allocate(129, 16), nullptr);
    EXPECT_EQ(bucket.Allocate(16, 32), nullptr);
    // An address outside the allocator's blocks has to be turned down by each query, since callers
    // may ask about memory that is not a bucket element.
    int local = 0;
    EXPECT_EQ(bucket.GetPtrSize(&local), 0u);
    EXPECT_FALSE(bucket.Contains(&local));
    EXPECT_FALSE(bucket.TryDeallocate(&local));
    EXPECT_EQ(bucket.GetMaxBucketSize(), 128u);
}

TEST_P(BucketAllocatorTest, AChunkHoldsAsManyElementsAsFitBehindItsHeader)
{
    struct Case { size_t size; size_t perChunk; };
    // 1023 * 16 and 341 * 48 both come to 16368 bytes; 127 * 128 is 16256, and one more element of
    // 128 would need 16384.
    const Case kCases[] = {{16, 1023}, {48, 341}, {128, 127}};
    for (const Case& c : kCases)
    {
        std::vector<void*> blocks;
        std::set<uintptr_t> chunks;
        // Exactly enough elements for three full chunks: if a chunk held fewer, a fourth would
        // show up in the set.
        for (size_t i = 0; i < c.perChunk * 3; ++i)
        {
            blocks.push_back(bucket.Allocate(c.size, 16));
            chunks.insert(ChunkOf(blocks.back()));
        }
        EXPECT_EQ(chunks.size(), 3u) << c.size;
        for (uintptr_t chunk : chunks)
            EXPECT_EQ(*reinterpret_cast<int*>(chunk), int(c.size)) << "the chunk header holds its bucket size";
        for (void* p : blocks)
            bucket.Deallocate(p);
    }
}

TEST_P(BucketAllocatorTest, ALargeBlockYields254ChunksThenBucketsRefuse)
{
    std::vector<void*> blocks;
    while (void* p = bucket.Allocate(16, 16))
        blocks.push_back(p);
    // 254 * 1023 is 259842 elements, or 4157472 bytes handed out of the 4194304 reserved.
    EXPECT_EQ(blocks.size(), 254u * 1023u);
    EXPECT_EQ(bucket.GetReservedMemorySize(), 4 * kMiB);
    EXPECT_EQ(bucket.GetAllocatedMemorySize(), blocks.size() * 16);
    EXPECT_EQ(bucket.Allocate(64, 16), nullptr) << "the next bucket that needs a chunk is refused too";

    // Freed elements are served again; growth stays refused.
    bucket.Deallocate(blocks.back());
    blocks.pop_back();
    // Size 1 falls in the same 16-byte bucket as the element just freed, so it needs no new chunk.
    void* again = bucket.Allocate(1, 16);
    EXPECT_NE(again, nullptr);
    blocks.push_back(again);
    for (void* p : blocks)
        bucket.Deallocate(p);
    // All the 16-byte elements are free by now, yet their chunks stay with that bucket and do not
    // help the 64-byte one.
    EXPECT_EQ(bucket.Allocate(64, 16), nullptr);
    // The peak keeps the full count after the frees; taking one element again only reached it a
    // second time.
    EXPECT_EQ(bucket.GetPeakAllocatedMemorySize(), 254u * 1023u * 16u);
}

TEST_P(BucketAllocatorTest, ReallocateStaysWithinItsBucketAndMovesBeyond)
{
    char* p = static_cast<char*>(bucket.Allocate(20, 16));
    // The 19 characters and their terminator make 20 bytes, so the string comparisons below also
    // cover the end of the copy.
    memcpy(p, "0123456789abcdefXYZ", 20);
    // 20 bytes sit in a 32-byte element, so growing to 32 keeps the address, while 100 needs the
    // 112-byte bucket and has to move.
    EXPECT_EQ(bucket.Reallocate(p, 32, 16), p);
    char* q = static_cast<char*>(bucket.Reallocate(p, 100, 16));
    ASSERT_NE(q, nullptr);
    EXPECT_NE(q, p);
    EXPECT_STREQ(q, "0123456789abcdefXYZ");
    EXPECT_EQ(bucket.Reallocate(q, 129, 16), nullptr) << "too large for a bucket: the old element stays";
    EXPECT_STREQ(q, "0123456789abcdefXYZ");
    EXPECT_EQ(bucket.Reallocate(q, 0, 16), nullptr);
    EXPECT_NE(bucket.Reallocate(nullptr, 8, 16), nullptr);
}

TEST_P(BucketAllocatorTest, ManyThreadsShareTheBucketsWithoutLosingOrDoublingElements)
{
    const int kThreads = 8;
    const int kRounds = 20000;
    std::atomic<int> corrupt(0);
    // Sized before the threads start, and each thread appends to its own entry, so no lock is
    // needed.
    std::vector<std::vector<void*>> handedOver(kThreads);
    auto work = [&](int id) {
        std::vector<std::pair<unsigned char*, size_t>> live;
        // The seed depends on the thread's id alone, so threads follow different sequences and
        // each repeats its own from run to run.
        uint32_t state = uint32_t(id) * 2654435761u + 7;
        for (int i = 0; i < kRounds; ++i)
        {
            state = state * 1664525u + 1013904223u;
            // The top three bits give 0 to 7, so five draws in eight allocate until 200 blocks are
            // live; from there a block is freed first.
            if (live.size() < 200 && (state >> 29) < 5)
            {
                // Gives 1 to 128, which reaches every bucket and never exceeds the largest.
                size_t size = 1 + (state >> 8) % 128;
                unsigned char* p = static_cast<unsigned char*>(bucket.Allocate(size, 16));
                if (!p)
                    continue;
                // The fill value differs per thread, so an element handed to two threads at once
                // can show up as a wrong byte when its owner checks it before freeing.
                memset(p, id + 1, size);
                live.push_back({p, size});
            }
            else if (!live.empty())
            {
                auto [p, size] = live.back();
                live.pop_back();
                for (size_t b = 0; b < size; ++b)
                    corrupt += p[b] != id + 1;
                bucket.Deallocate(p);
            }
        }
        // Some blocks are freed by another thread than the one that took them.
        for (auto [p, size] : live)
            handedOver[id].push_back(p);
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(work, t);
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(corrupt.load(), 0);
    for (auto& list : handedOver)
        for (void* p : list)
            bucket.Deallocate(p);
    // The main thread may still hold elements it just freed in its own cache; they go back before
    // the counter is read.
    bucket.FlushThreadCache();
    EXPECT_EQ(bucket.GetAllocatedMemorySize(), 0u);

    // Every element is in exactly one free list: taking them all yields no duplicates.
    std::set<void*> all;
    while (void* p = bucket.Allocate(16, 16))
        ASSERT_TRUE(all.insert(p).second);
}

// The inline thread-cache paths, on a thread whose cache the allocator claims with its
// first request: elements of both large blocks, freed and taken again, each return to
// their own bucket.
TEST(BucketAllocatorThreadCache, ElementsOfEveryLargeBlockComeBackToTheirOwnBucket)
{
    BucketAllocator bucket("TEST_CACHED", 16, 8, 256 * 1024, 2, true);
    std::thread([&bucket] {
        const size_t kSizes[] = {32, 96};
        void* first = bucket.Allocate(kSizes[0], 16);
        ASSERT_EQ(BucketAllocator::s_ThreadCache.owner, &bucket) << "nothing else claimed the new thread's cache first";
        std::set<void*> taken[2] = {{first}, {}};
        std::set<uintptr_t> chunks = {ChunkOf(first)};
        // 3000 elements of 32 bytes take 96000 bytes and 3000 of 96 take 288000, together more
        // than one large block of 262144, so the second one must be opened.
        for (int s = 0; s < 2; ++s)
            while (taken[s].size() < 3000)
            {
                void* p = bucket.Allocate(kSizes[s], 16);
                ASSERT_NE(p, nullptr);
                taken[s].insert(p);
                chunks.insert(ChunkOf(p));
            }
        ASSERT_GT(chunks.size(), 15u) << "the second large block is in use";

        // Calls the cache path directly, without the fallback of Deallocate, so a refusal fails
        // the test instead of being hidden.
        for (int s = 0; s < 2; ++s)
            for (void* p : taken[s])
                ASSERT_TRUE(bucket.TryDeallocateToThreadCache(p));
        // An element filed under the wrong bucket would be missing from the set of its size. Each
        // one goes straight back, so the rounds do not drain the cache.
        for (int s = 0; s < 2; ++s)
            for (int i = 0; i < 50; ++i)
            {
                void* p = bucket.TryAllocateFromThreadCache(kSizes[s]);
                ASSERT_NE(p, nullptr);
                EXPECT_EQ(taken[s].count(p), 1u) << "size " << kSizes[s];
                EXPECT_EQ(bucket.GetPtrSize(p), kSizes[s]);
                bucket.Deallocate(p);
            }
        int foreign = 0;
        EXPECT_FALSE(bucket.TryDeallocateToThreadCache(&foreign));
        // Flushed on the thread that owns the cache, before it ends and while the allocator still
        // exists.
        bucket.FlushThreadCache();
    }).join();
    EXPECT_EQ(bucket.GetAllocatedMemorySize(), 0u);
}

// A thread that ends hands its cached elements back sorted by address, so the next
// thread takes neighbouring elements together instead of in the order they were freed
// (elements sharing a cache line would otherwise end up on different threads).
TEST(BucketAllocatorThreadCache, AnEndingThreadGivesItsElementsBackInAddressOrder)
{
    BucketAllocator bucket("TEST_CACHED", 16, 8, 256 * 1024, 1, true);
    const size_t kSizes[] = {16, 48, 96};
    std::vector<void*> freed[3];
    std::thread([&] {
        for (int s = 0; s < 3; ++s)
        {
            // Two whole chains: all the thread holds, and nothing leaves its cache before the end.
            for (int i = 0; i < 2 * BucketAllocator::kChainLength; ++i)
                freed[s].push_back(bucket.Allocate(kSizes[s], 16));
            ASSERT_EQ(BucketAllocator::s_ThreadCache.owner, &bucket);
            // Freed in a scrambled order: pairs swapped, every third reversed.
            for (size_t i = 0; i + 1 < freed[s].size(); i += 2)
                std::swap(freed[s][i], freed[s][i + 1]);
            for (size_t i = 0; i + 3 <= freed[s].size(); i += 3)
                std::reverse(freed[s].begin() + long(i), freed[s].begin() + long(i) + 3);
            for (void* p : freed[s])
                bucket.Deallocate(p);
        }
    }).join();
    EXPECT_EQ(bucket.GetAllocatedMemorySize(), 0u);

    std::thread([&] {
        for (int s = 0; s < 3; ++s)
        {
            std::set<void*> mine(freed[s].begin(), freed[s].end());
            void* previous = nullptr;
            for (int i = 0; i < 2 * BucketAllocator::kChainLength; ++i)
            {
                void* p = bucket.Allocate(kSizes[s], 16);
                EXPECT_EQ(mine.count(p), 1u) << "size " << kSizes[s] << ": an element the ended thread held";
                // Order is required within a chain only; at a multiple of kChainLength a new chain
                // starts, and its first element is not compared with the one before.
                if (previous && i % BucketAllocator::kChainLength != 0)
                {
                    EXPECT_LT(uintptr_t(previous), uintptr_t(p)) << "size " << kSizes[s] << ", element " << i;
                }
                previous = p;
            }
        }
        bucket.FlushThreadCache();
    }).join();
}

// Elements smaller than a cache line share lines. Two threads that freed every other
// element of one run and ended must not pass the line mates on to different threads:
// each ending thread sorts the size's free chains together with its own elements, and
// the next thread takes the lowest neighbours together.
TEST(BucketAllocatorThreadCache, EndingThreadsMergeTheFreeChainsOfSizesUnderALine)
{
    const size_t kSizes[] = {32, 48};
    for (size_t size : kSizes)
    {
        BucketAllocator bucket("TEST_CACHED", 16, 8, 256 * 1024, 1, true);
        std::vector<void*> run;
        std::thread([&] {
            for (int i = 0; i < 4 * BucketAllocator::kChainLength; ++i)
                run.push_back(bucket.Allocate(size, 16));
        }).join();
        // In address order, neighbours in memory are neighbours in the vector, so taking every
        // other index splits the line mates between two threads.
        std::sort(run.begin(), run.end());
        // Each thread is joined before the next starts, so the odd elements come back when the
        // even ones are already in the free chains.
        for (int parity = 0; parity < 2; ++parity)
            std::thread([&] {
                for (size_t i = size_t(parity); i < run.size(); i += 2)
                    bucket.Deallocate(run[i]);
            }).join();
        EXPECT_EQ(bucket.GetAllocatedMemorySize(), 0u) << "size " << size;

        std::thread([&] {
            const size_t step = BucketAllocator::GetRealBucketSize(size);
            void* previous = bucket.Allocate(size, 16);
            // Without the merge this thread could get run[1], run[3] and so on from the thread
            // that ended last, 64 bytes apart for size 32 instead of 32.
            EXPECT_EQ(previous, run[0]) << "size " << size << ": the lowest free element first";
            for (int i = 1; i < 2 * BucketAllocator::kChainLength; ++i)
            {
                void* p = bucket.Allocate(size, 16);
                if (i % BucketAllocator::kChainLength != 0)
                {
                    EXPECT_EQ(uintptr_t(p), uintptr_t(previous) + step) << "size " << size << ", element " << i << ": its neighbour";
                }
                previous = p;
            }
            bucket.FlushThreadCache();
        }).join();
    }
}
