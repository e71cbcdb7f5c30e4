/*
 * Exercises MemoryPool, which cuts fixed-size elements out of larger chunks called bubbles: how
 * sizes are rounded, when a bubble is added, and how elements are reused or released. The bubble
 * count is the main evidence, since it shows when the pool had to take more memory. The last test
 * covers memset32, which fills memory with a repeated 32-bit pattern.
 */
#include <gtest/gtest.h>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/MemoryPool.h"

#include <cstring>
#include <set>
#include <vector>
#include "Runtime/Testing/ExpectedLog.h"

TEST(MemoryPool, SizesAreRaised)
{
    // An element size of 4 is raised to 8 and a bubble size of 5000 to 8192, so one bubble holds
    // 8192 / 8 = 1024 elements.
    MemoryPool pool(false, "test", 4, 5000, kMemDefault);
    EXPECT_EQ(pool.GetBlockSize(), 8);
    EXPECT_EQ(pool.GetBubbleSize(), 8192);
    EXPECT_EQ(pool.GetAllocatedObjectsPerBubble(), 1024);
    EXPECT_EQ(pool.GetBubbleCount(), 0) << "nothing is taken before the first allocation";
}

TEST(MemoryPool, BubblesHoldWholeElementsAndGrowOnDemand)
{
    MemoryPool pool(false, "test", 48, 4096, kMemDefault);
    // 4096 / 48 gives 85 whole elements with 16 bytes left over, so the 86th allocation needs a
    // second bubble.
    EXPECT_EQ(pool.GetAllocatedObjectsPerBubble(), 85);
    std::set<void*> seen;
    for (int i = 0; i < 85; ++i)
    {
        void* p = pool.Allocate();
        ASSERT_NE(p, nullptr);
        // All 48 bytes are overwritten before the next request, so the pool cannot rely on
        // anything kept inside an element it has handed out.
        memset(p, i, 48);
        EXPECT_TRUE(seen.insert(p).second);
    }
    EXPECT_EQ(pool.GetBubbleCount(), 1);
    EXPECT_NE(pool.Allocate(), nullptr);
    EXPECT_EQ(pool.GetBubbleCount(), 2);
}

TEST(MemoryPool, FreedElementsComeBackLastFreedFirst)
{
    MemoryPool pool(false, "test", 32, 4096, kMemDefault);
    void* a = pool.Allocate();
    void* b = pool.Allocate();
    void* c = pool.Allocate();
    EXPECT_EQ(static_cast<char*>(b) - static_cast<char*>(a), 32) << "a bubble hands out its elements in address order";
    pool.Deallocate(a);
    pool.Deallocate(c);
    // Freeing null must not disturb the order: c was freed last and returns first, then a.
    pool.Deallocate(nullptr);
    EXPECT_EQ(pool.Allocate(), c);
    EXPECT_EQ(pool.Allocate(), a);
    (void)b;
}

TEST(MemoryPool, PreallocateTakesOneBubbleMoreThanTheWholeBubbles)
{
    MemoryPool pool(false, "test", 64, 4096, kMemDefault);
    // 64 * 64 bytes is exactly one 4096-byte bubble, and one more is added to it.
    pool.PreallocateMemory(64 * 64);
    EXPECT_EQ(pool.GetBubbleCount(), 2);
}

// An element larger than the bubble asked for: each bubble is made to hold one whole element,
// so allocations are whole and distinct and preallocation counts bubbles of one element.
TEST(MemoryPool, ElementsLargerThanTheBubbleGetABubbleEach)
{
    MemoryPool pool(false, "test", 5000, 4096, kMemDefault);
    EXPECT_EQ(pool.GetBubbleSize(), 8192);
    EXPECT_EQ(pool.GetAllocatedObjectsPerBubble(), 1);
    void* a = pool.Allocate();
    void* b = pool.Allocate();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    memset(a, 1, 5000);
    memset(b, 2, 5000);
    // Read after b was filled, so an overlap of the two elements would show up here as a 2.
    EXPECT_EQ(static_cast<unsigned char*>(a)[4999], 1);
    EXPECT_EQ(pool.GetBubbleCount(), 2);
    pool.PreallocateMemory(10000);
    EXPECT_EQ(pool.GetBubbleCount(), 5) << "10000 / 5000 + 1 more";
}

TEST(MemoryPool, GrowthCanBeDisabledAndOversizedRequestsFail)
{
    MemoryPool pool(false, "test", 64, 4096, kMemDefault);
    ExpectLogged oversized(LogType_Error, "requested larger amount than block size! requested: 65, blocksize: 64");
    // With growth off and no bubble yet, even the first Allocate fails. PreallocateMemory still
    // adds a bubble, 0 whole ones plus 1, and its 4096 / 64 = 64 elements are all there is.
    pool.SetGrowAutomatically(false);
    EXPECT_EQ(pool.Allocate(), nullptr);
    pool.PreallocateMemory(1);
    EXPECT_EQ(pool.GetBubbleCount(), 1);
    for (int i = 0; i < 64; ++i)
        EXPECT_NE(pool.Allocate(), nullptr);
    EXPECT_EQ(pool.Allocate(), nullptr);

    testing::internal::CaptureStdout();
    EXPECT_EQ(pool.Allocate(65), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("requested larger amount than block size! requested: 65, blocksize: 64"), std::string::npos);
}

TEST(MemoryPool, ResetForgetsAndDeallocateAllReleases)
{
    MemoryPool pool(false, "test", 64, 4096, kMemDefault);
    void* first = pool.Allocate();
    pool.Deallocate(first);
    pool.Reset();
    // Without the reset this would return first, the element freed last. The count of 2 shows that
    // the old bubble is still held until DeallocateAll.
    void* next = pool.Allocate();
    EXPECT_NE(next, first) << "after a reset the old bubble is unreachable";
    EXPECT_EQ(pool.GetBubbleCount(), 2);
    pool.DeallocateAll();
    EXPECT_EQ(pool.GetBubbleCount(), 0);
    EXPECT_NE(pool.Allocate(), nullptr);
}

TEST(MemoryPool, RegisteredPoolsAreReleasedByStaticDestroy)
{
    MemoryPool::StaticInitialize();
    for (int i = 0; i < 3; ++i)
    {
        MemoryPool* pool = ORLIM_NEW(MemoryPool, kMemPoolAlloc)(false, "registered", 16, 4096, kMemDefault);
        pool->Allocate();
        // Registering hands the pool over: StaticDestroy releases it, so the test does not delete
        // it.
        MemoryPool::RegisterStaticMemoryPool(pool);
    }
    MemoryPool::StaticDestroy();
    // The second call finds no registered pools left and must do nothing.
    MemoryPool::StaticDestroy();
}

TEST(MemoryPool, Memset32ContinuesThePatternIntoTheTail)
{
    unsigned char out[8];
    memset(out, 0xEE, sizeof(out));
    uint32_t value;
    const unsigned char bytes[4] = {0xB0, 0xB1, 0xB2, 0xB3};
    memcpy(&value, bytes, 4);
    // Seven bytes are one whole value plus a tail of three, B0 B1 B2; the eighth byte must keep
    // its 0xEE. Building value with memcpy keeps the expected bytes independent of byte order.
    memset32(out, value, 7);
    const unsigned char expected[8] = {0xB0, 0xB1, 0xB2, 0xB3, 0xB0, 0xB1, 0xB2, 0xEE};
    EXPECT_EQ(memcmp(out, expected, 8), 0);
}
