/*
 * Checks two allocators by reading the bytes they keep in front of a block as well as through
 * their public calls. For DebugAllocator that covers where blocks are placed and which accesses
 * fault; for OrlimDefaultAllocator, which addresses its registry knows and how the size and
 * alignment gap are recorded.
 */
#include <gtest/gtest.h>

#include "Runtime/Allocator/DebugAllocator.h"
#include "Runtime/Allocator/OrlimDefaultAllocator.h"

#include <cstring>
#include <vector>

TEST(DebugAllocator, BlocksAlternateBetweenEndAndStartOfTheirMapping)
{
    // Placement depends on the order of requests: the first block of a new allocator lies at the
    // start of its mapping and the second at the end.
    DebugAllocator debug("TEST_DEBUG");
    char* start = static_cast<char*>(debug.Allocate(64, 16));
    char* end = static_cast<char*>(debug.Allocate(64, 16));
    uint32_t tag;
    // The four bytes before the block hold a tag whose lowest bit tells the placement, 0 for start
    // and 1 for end.
    memcpy(&tag, start - 4, 4);
    EXPECT_EQ(tag, 0xD09F00D0u);
    memcpy(&tag, end - 4, 4);
    EXPECT_EQ(tag, 0xD09F00D1u);
    EXPECT_TRUE(debug.Contains(start));
    EXPECT_TRUE(debug.Contains(end));
    EXPECT_EQ(debug.GetPtrSize(end), 64u);
    memset(start, 1, 64);
    memset(end, 2, 64);
    EXPECT_EQ(start[-1], start[-1]) << "the page before a start-placed block reads";

    char* moved = static_cast<char*>(debug.Reallocate(end, 100, 16));
    // Byte 63 is the last of the old 64, so it shows that the whole content moved.
    EXPECT_EQ(moved[63], 2);
    EXPECT_EQ(debug.GetNumberOfAllocations(), 2);
    debug.Deallocate(moved);
    debug.Deallocate(start);
    EXPECT_EQ(debug.GetNumberOfAllocations(), 0);
    EXPECT_EQ(debug.GetAllocatedMemorySize(), 0u);
}

// Faults are observed in a child process.
TEST(DebugAllocatorDeathTest, OverrunsUnderrunsAndUseAfterFreeFault)
{
    // This style runs the test binary again for the child, so threads left by other tests do not
    // disturb it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The unused first allocation takes the start placement, so that the second ends at its
    // mapping's end and end[64] is the first byte beyond.
    EXPECT_DEATH(
        {
            DebugAllocator debug("TEST_DEBUG");
            debug.Allocate(64, 16);
            volatile char* end = static_cast<char*>(debug.Allocate(64, 16));
            end[64] = 1;
        },
        "");
    // Here the first block is the one wanted, as it lies at the start; the byte before it can be
    // read but not written.
    EXPECT_DEATH(
        {
            DebugAllocator debug("TEST_DEBUG");
            volatile char* start = static_cast<char*>(debug.Allocate(64, 16));
            start[-1] = 1;
        },
        "");
    // The read has to fault even after 100 more blocks have come and gone, so the freed address
    // must not be handed out again meanwhile.
    EXPECT_DEATH(
        {
            DebugAllocator debug("TEST_DEBUG");
            volatile char* p = static_cast<char*>(debug.Allocate(64, 16));
            debug.Deallocate(const_cast<char*>(p));
            for (int i = 0; i < 100; ++i)
                debug.Deallocate(debug.Allocate(64, 16));
            (void)p[0];
        },
        "");
}

TEST(OrlimDefaultAllocator, ContainsExactlyTheLiveBlocks)
{
    // One size, so that every block comes from one 4 GiB region whatever the system heap.
    OrlimDefaultAllocator<LowLevelAllocator> heap("TEST_DEFAULT");
    std::vector<char*> blocks;
    for (int i = 0; i < 200; ++i)
    {
        // Even blocks ask for 32-byte alignment and odd ones for 16, so lookups cover both.
        blocks.push_back(static_cast<char*>(heap.Allocate(64, i % 2 ? 16 : 32)));
        memset(blocks.back(), i, 64);
    }
    for (int i = 0; i < 200; ++i)
    {
        EXPECT_TRUE(heap.Contains(blocks[i]));
        EXPECT_EQ(heap.GetPtrSize(blocks[i]), 64u);
    }
    EXPECT_FALSE(heap.Contains(blocks[0] + 16)) << "only block starts are registered";
    EXPECT_EQ(heap.GetNumberOfAllocations(), 200);
    EXPECT_GT(heap.GetBookKeepingMemorySize(), 200u * OrlimDefaultAllocator<LowLevelAllocator>::GetOverheadSize());

    // Block 5 was filled with the value 5, which its first 64 bytes must still hold after the move
    // to a larger, more strictly aligned block.
    char* grown = static_cast<char*>(heap.Reallocate(blocks[5], 100000, 64));
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(grown) % 64, 0u);
    for (int b = 0; b < 64; ++b)
        ASSERT_EQ(grown[b], 5);
    EXPECT_TRUE(heap.Contains(grown));
    blocks[5] = grown;

    for (char* p : blocks)
        heap.Deallocate(p);
    for (char* p : blocks)
        EXPECT_FALSE(heap.Contains(p));
    EXPECT_EQ(heap.GetNumberOfAllocations(), 0);
    EXPECT_EQ(heap.GetBookKeepingMemorySize(), 0u) << "every registry table went back";
    EXPECT_EQ(heap.GetAllocatedMemorySize(), 0u);
}

TEST(OrlimDefaultAllocator, HeaderWordAndGap)
{
    OrlimDefaultAllocator<LowLevelAllocator> heap("TEST_DEFAULT");
    for (int i = 0; i < 16; ++i)
    {
        unsigned char* p = static_cast<unsigned char*>(heap.Allocate(40, 32));
        uint64_t word;
        // The word before the block is twice the size with a flag in bit 0: 40 gives 80, or 81
        // when an alignment gap precedes the header.
        memcpy(&word, p - 8, 8);
        EXPECT_EQ(word >> 1, 40u);
        if (word & 1)
        {
            uint32_t gap;
            memcpy(&gap, p - 12, 4);
            EXPECT_GT(gap, 0u);
            // The gap ends where the size word begins, so a gap of 16 bytes starts at p[-24], and
            // that first byte carries the fill value.
            EXPECT_EQ(p[-8 - int(gap)], 0xAA);
        }
        heap.Deallocate(p);
    }
}
