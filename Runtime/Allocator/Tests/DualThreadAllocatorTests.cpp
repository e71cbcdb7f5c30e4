#include <gtest/gtest.h>

#include "Runtime/Allocator/BucketAllocator.h"
#include "Runtime/Allocator/DualThreadAllocator.h"
#include "Runtime/Allocator/DynamicHeapAllocator.h"
#include "Runtime/Allocator/FreedBlockFill.h"
#include "Runtime/Threads/Thread.h"

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
constexpr size_t kDualThreadMiB = 1024 * 1024;
typedef DynamicHeapAllocator<LowLevelAllocator> Heap;
typedef DualThreadAllocator<Heap> Dual;

// The test runs on the main thread; workers are plain threads.
class DualThreadAllocatorTest : public testing::Test
{
protected:
    DualThreadAllocatorTest()
        : bucket("TEST_BUCKET", 16, 8, 4 * kDualThreadMiB, 1)
        , mainHeap(uint32_t(4 * kDualThreadMiB), 1024, false, nullptr, "TEST_MAIN")
        , threadHeap(uint32_t(1 * kDualThreadMiB), 1024, true, nullptr, "TEST_THREAD")
        , dual("TEST_DUAL", &bucket, &mainHeap, &threadHeap)
    {
    }
    void SetUp() override { ASSERT_TRUE(Thread::CurrentThreadIsMainThread()); }
    void TearDown() override { dual.ThreadCleanup(); }

    template<class F>
    void OnWorker(F f)
    {
        std::thread worker(f);
        worker.join();
    }

    BucketAllocator bucket;
    Heap mainHeap;
    Heap threadHeap;
    Dual dual;
};
}

TEST_F(DualThreadAllocatorTest, EachThreadUsesItsHeapAndSmallBlocksTheBuckets)
{
    void* small = dual.Allocate(128, 16);
    void* mainBlock = dual.Allocate(129, 16);
    void* aligned = dual.Allocate(64, 32);
    EXPECT_TRUE(bucket.Contains(small));
    EXPECT_TRUE(mainHeap.Contains(mainBlock));
    EXPECT_TRUE(mainHeap.Contains(aligned)) << "a stricter alignment skips the buckets";
    void* workerBlock = nullptr;
    OnWorker([&] { workerBlock = dual.Allocate(500, 16); });
    EXPECT_TRUE(threadHeap.Contains(workerBlock));
    EXPECT_EQ(dual.GetAllocatedMemorySize(), mainHeap.GetAllocatedMemorySize() + threadHeap.GetAllocatedMemorySize())
        << "small blocks in the buckets are not counted";

    // A worker-heap block freed on the main thread is freed at once.
    EXPECT_TRUE(dual.TryDeallocate(workerBlock));
    EXPECT_EQ(threadHeap.GetNumberOfAllocations(), 0);
    for (void* p : {small, mainBlock, aligned})
        EXPECT_TRUE(dual.TryDeallocate(p));
    EXPECT_EQ(mainHeap.GetNumberOfAllocations(), 0);
}

TEST_F(DualThreadAllocatorTest, MainHeapBlocksFreedOnAWorkerWaitForTheMainThread)
{
    void* a = dual.Allocate(1000, 16);
    void* b = dual.Allocate(1000, 16);
    OnWorker([&] { EXPECT_TRUE(dual.TryDeallocate(a)); });
    EXPECT_TRUE(dual.HasDelayedDeletionManager());
    EXPECT_EQ(mainHeap.GetNumberOfAllocations(), 2) << "still allocated until the main thread frees it";
    dual.FrameMaintenance(false);
    EXPECT_EQ(mainHeap.GetNumberOfAllocations(), 1);

    // Or at the next main-thread allocation that reaches the heaps.
    OnWorker([&] { dual.Deallocate(b); });
    void* small = dual.Allocate(16, 16);
    EXPECT_EQ(mainHeap.GetNumberOfAllocations(), 1) << "served by the buckets: no drain";
    void* c = dual.Allocate(2000, 16);
    EXPECT_EQ(mainHeap.GetNumberOfAllocations(), 1);
    dual.Deallocate(c);
    dual.Deallocate(small);
    dual.FrameMaintenance(true);
    EXPECT_FALSE(dual.HasDelayedDeletionManager());
}

// The main thread learns of the queue only through the allocator: a worker that makes it
// must publish it whole (the race checker shows a half-made queue).
TEST_F(DualThreadAllocatorTest, AQueueMadeOnAWorkerIsSeenWholeByTheMainThread)
{
    void* block = dual.Allocate(1000, 16);
    std::thread worker([&] { dual.Deallocate(block); });
    while (mainHeap.GetNumberOfAllocations() != 0)
        dual.Deallocate(dual.Allocate(3000, 16));
    worker.join();
    EXPECT_TRUE(dual.HasDelayedDeletionManager());
}

TEST_F(DualThreadAllocatorTest, APointerNoHeapOwnsIsNotTakenOnAWorker)
{
    int local = 0;
    bool taken = true;
    OnWorker([&] { taken = dual.TryDeallocate(&local); });
    EXPECT_FALSE(taken);
    EXPECT_FALSE(dual.HasDelayedDeletionManager());
    EXPECT_FALSE(dual.Contains(&local));
    EXPECT_FALSE(dual.TryDeallocate(&local));
}

TEST_F(DualThreadAllocatorTest, ReallocateMovesBetweenBucketsAndHeaps)
{
    char* p = static_cast<char*>(dual.Allocate(100, 16));
    strcpy(p, "small block");
    char* q = static_cast<char*>(dual.Reallocate(p, 300, 16));
    EXPECT_TRUE(mainHeap.Contains(q));
    EXPECT_STREQ(q, "small block");
    EXPECT_EQ(bucket.GetAllocatedMemorySize(), 0u) << "the old element went back to its bucket";

    // On a worker a main-heap block moves into the worker heap; the old one is queued.
    char* moved = nullptr;
    OnWorker([&] { moved = static_cast<char*>(dual.Reallocate(q, 5000, 16)); });
    EXPECT_TRUE(threadHeap.Contains(moved));
    EXPECT_STREQ(moved, "small block");
    EXPECT_EQ(mainHeap.GetNumberOfAllocations(), 1);
    dual.FrameMaintenance(false);
    EXPECT_EQ(mainHeap.GetNumberOfAllocations(), 0);
    EXPECT_EQ(dual.GetPtrSize(moved), threadHeap.GetPtrSize(moved));
    dual.Deallocate(moved);
    EXPECT_TRUE(dual.CheckIntegrity());
}

TEST_F(DualThreadAllocatorTest, FullBucketsFallBackToTheHeap)
{
    BucketAllocator tiny("TINY_BUCKET", 16, 8, 64 * 1024, 1);
    Dual small("SMALL_DUAL", &tiny, &mainHeap, &threadHeap);
    std::vector<void*> blocks;
    for (int i = 0; i < 3 * 1023 + 10; ++i)
        blocks.push_back(small.Allocate(16, 16));
    EXPECT_FALSE(tiny.Contains(blocks.back()));
    EXPECT_TRUE(mainHeap.Contains(blocks.back()));
    for (void* p : blocks)
        small.Deallocate(p);
    EXPECT_EQ(mainHeap.GetNumberOfAllocations(), 0);
}

TEST_F(DualThreadAllocatorTest, WorkersFreeingMainBlocksUnderLoad)
{
    const int kBlocks = 20000;
    std::vector<void*> blocks;
    for (int i = 0; i < kBlocks; ++i)
    {
        blocks.push_back(dual.Allocate(200 + i % 700, 16));
        memset(blocks.back(), 0x5C, 200);
    }
    std::atomic<int> next(0);
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([&] {
            for (int i; (i = next++) < kBlocks;)
                dual.Deallocate(blocks[i]);
        });
    // The main thread keeps allocating, draining the queue as it goes.
    std::vector<void*> mine;
    while (next.load() < kBlocks)
    {
        mine.push_back(dual.Allocate(3000, 16));
        if (mine.size() > 64)
        {
            for (void* p : mine)
                dual.Deallocate(p);
            mine.clear();
        }
    }
    for (std::thread& w : workers)
        w.join();
    for (void* p : mine)
        dual.Deallocate(p);
    dual.FrameMaintenance(false);
    EXPECT_EQ(mainHeap.GetNumberOfAllocations(), 0);
    EXPECT_EQ(mainHeap.GetReservedMemorySize(), 0u);
    EXPECT_TRUE(mainHeap.CheckIntegrity());
}

// A worker asks the main heap whether it owns a block while the main thread adds and
// gives up pools and large blocks: the worker walks the lists the main thread relinks.
TEST_F(DualThreadAllocatorTest, AWorkerAsksTheMainHeapWhileTheMainThreadGrowsAndShrinksIt)
{
    // Megabytes freed for hundreds of rounds and nothing read late: the test build's fill of
    // freed blocks would be thirty times the test's own time.
    const bool filled = FillsFreedBlocks();
    SetFreedBlockFill(false);
    std::atomic<bool> done(false);
    std::atomic<int> asked(0);
    std::thread worker([&] {
        int local = 0;
        while (!done.load() || asked.load() < 1000)
        {
            EXPECT_FALSE(dual.TryDeallocate(&local));
            ++asked;
        }
    });
    for (int round = 0; round < 200 || asked.load() < 1000; ++round)
    {
        // Past one pool: a second pool is made, then given up when emptied.
        std::vector<void*> blocks;
        for (int i = 0; i < 5; ++i)
            blocks.push_back(dual.Allocate(kDualThreadMiB, 16));
        blocks.push_back(dual.Allocate(8 * kDualThreadMiB, 16));
        for (void* p : blocks)
            dual.Deallocate(p);
    }
    done = true;
    worker.join();
    SetFreedBlockFill(filled);
    EXPECT_EQ(mainHeap.GetNumberOfAllocations(), 0);
    EXPECT_FALSE(dual.HasDelayedDeletionManager());
}

// The main thread makes and gives up slab pages while a worker asks the size and owner
// of main-heap blocks that stay: the worker reads the page maps the main thread writes.
TEST_F(DualThreadAllocatorTest, AWorkerAsksAboutMainSlabBlocksWhileTheMainThreadMakesAndGivesUpPages)
{
    std::vector<std::pair<void*, size_t>> stable;
    for (size_t size = 129; size <= 4096; size += 97)
    {
        void* p = dual.Allocate(size, 16);
        stable.push_back({p, mainHeap.GetPtrSize(p)});
        EXPECT_EQ(stable.back().second, Heap::RoundedSize(size, 16));
    }
    std::atomic<bool> done(false);
    std::atomic<int> wrong(0);
    std::atomic<int> rounds(0);
    std::thread worker([&] {
        while (!done.load() || rounds.load() < 20)
        {
            for (auto [p, size] : stable)
                if (!dual.Contains(p) || dual.GetPtrSize(p) != size)
                    wrong++;
            ++rounds;
        }
    });
    uint32_t state = 12345;
    for (int round = 0; round < 300 || rounds.load() < 20; ++round)
    {
        std::vector<void*> churn;
        for (int i = 0; i < 200; ++i)
        {
            state = state * 1664525u + 1013904223u;
            churn.push_back(dual.Allocate(129 + (state >> 8) % 3968, 16));
        }
        for (void* p : churn)
            dual.Deallocate(p);
    }
    done = true;
    worker.join();
    EXPECT_EQ(wrong.load(), 0);
    for (auto [p, size] : stable)
        dual.Deallocate(p);
    EXPECT_EQ(mainHeap.GetNumberOfAllocations(), 0);
    EXPECT_EQ(mainHeap.GetReservedMemorySize(), 0u);
}
