/*
 * Tests the TLSF heap, which serves allocations out of one caller-supplied buffer and keeps its
 * own control data in that same buffer. Each test creates a heap in a HeapBuffer, works on it and
 * lets tlsf_check_heap confirm that the structure is still consistent, where 0 means no errors.
 * Walk gathers block totals through a callback, which shows whether freed blocks merged. No test
 * tears the heap down, because releasing the buffer takes everything with it.
 */
#include <gtest/gtest.h>

#include "Runtime/Allocator/tlsf.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace
{
// Owns the memory a heap lives in, so it must outlive each use of the tlsf_t made from it. The
// sizes passed in are multiples of 16, matching the alignment given to aligned_alloc.
struct HeapBuffer
{
    explicit HeapBuffer(size_t size) : size(size), memory(aligned_alloc(16, size)) {}
    ~HeapBuffer() { free(memory); }
    size_t size;
    void* memory;
};

struct WalkCounts
{
    int used = 0;
    int free = 0;
    size_t freeBytes = 0;
};

// Called once per block by tlsf_walk_heap; the user pointer carries the WalkCounts that Walk
// passed in.
void CountWalker(void*, size_t size, int used, void* user)
{
    WalkCounts& counts = *static_cast<WalkCounts*>(user);
    if (used)
        counts.used++;
    else
    {
        counts.free++;
        counts.freeBytes += size;
    }
}

WalkCounts Walk(tlsf_t tlsf)
{
    WalkCounts counts;
    tlsf_walk_heap(tlsf, CountWalker, &counts);
    return counts;
}
}

TEST(TLSF, OverheadAndSmallestPool)
{
    EXPECT_EQ(tlsf_overhead(), 6552u);
    HeapBuffer buffer(8192);

    testing::internal::CaptureStdout();
    // The smallest pool is the 6552 bytes of overhead plus 24, so 6575 is one byte short.
    EXPECT_EQ(tlsf_create(buffer.memory, 6575), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "tlsf_create: Pool size must be at least 6576 bytes.\n");

    tlsf_t tlsf = tlsf_create(buffer.memory, 6576);
    ASSERT_NE(tlsf, nullptr);
    void* p = tlsf_malloc(tlsf, 24);
    ASSERT_NE(p, nullptr);
    // The 24-byte block was the whole pool, so even one more byte cannot be served.
    EXPECT_EQ(tlsf_malloc(tlsf, 1), nullptr);
    tlsf_free(tlsf, p);
    EXPECT_EQ(tlsf_check_heap(tlsf), 0);
}

TEST(TLSF, RandomWorkKeepsBlocksAlignedDisjointAndIntact)
{
    HeapBuffer buffer(1 << 20);
    tlsf_t tlsf = tlsf_create(buffer.memory, buffer.size);
    ASSERT_NE(tlsf, nullptr);

    struct Live { unsigned char* p; size_t size; unsigned char fill; };
    std::vector<Live> live;
    // The fixed seed repeats the same random sequence, which makes a reported step number useful
    // when chasing a failure.
    std::mt19937 rng(7);
    const size_t kAligns[] = {8, 16, 32, 64, 256};
    for (int step = 0; step < 20000; ++step)
    {
        // With 55 allocations in 100 steps the number of live blocks slowly rises, so the heap is
        // tested both sparse and crowded.
        bool allocate = live.empty() || (rng() % 100) < 55;
        if (allocate)
        {
            // Seven times in eight the size is 1 to 512, otherwise 1 to 16384, which mixes small
            // blocks with holes of very different sizes.
            size_t size = 1 + rng() % ((rng() % 8) ? 512 : 16384);
            size_t align = kAligns[rng() % 5];
            unsigned char* p = static_cast<unsigned char*>(tlsf_memalign(tlsf, align, size));
            // Running out of room is allowed here; the step is simply skipped.
            if (!p)
                continue;
            ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % align, 0u);
            ASSERT_GE(tlsf_block_size(p), size);
            unsigned char fill = static_cast<unsigned char>(rng());
            memset(p, fill, size);
            live.push_back({p, size, fill});
        }
        else
        {
            size_t i = rng() % live.size();
            Live item = live[i];
            // Each block is checked against its own fill byte before it is resized or freed, so a
            // stray write by any other block or by the heap's bookkeeping is noticed.
            for (size_t b = 0; b < item.size; ++b)
                ASSERT_EQ(item.p[b], item.fill) << "block overwritten at step " << step;
            if (rng() % 4 == 0)
            {
                size_t size = 1 + rng() % 4096;
                unsigned char* moved = static_cast<unsigned char*>(tlsf_realloc_align(tlsf, item.p, 16, size));
                if (moved)
                {
                    // Only the shorter of the old and new sizes is preserved. The block is then
                    // refilled over its new size, so the later check can cover all of it.
                    for (size_t b = 0; b < std::min(size, item.size); ++b)
                        ASSERT_EQ(moved[b], item.fill);
                    memset(moved, item.fill, size);
                    live[i] = {moved, size, item.fill};
                    continue;
                }
            }
            // Also reached when the realloc failed, as the old block is then still valid and has
            // to be freed.
            tlsf_free(tlsf, item.p);
            // The last entry fills the gap, so removal needs no shifting; the order of live does
            // not matter.
            live[i] = live.back();
            live.pop_back();
        }
        if (step % 1000 == 0)
        {
            ASSERT_EQ(tlsf_check_heap(tlsf), 0) << "step " << step;
        }
    }

    for (const Live& item : live)
        tlsf_free(tlsf, item.p);
    EXPECT_EQ(tlsf_check_heap(tlsf), 0);
    WalkCounts counts = Walk(tlsf);
    EXPECT_EQ(counts.used, 0);
    EXPECT_EQ(counts.free, 1) << "freed neighbours must coalesce back into one block";
}

TEST(TLSF, ReallocGrowsInPlaceIntoFreeNeighbour)
{
    HeapBuffer buffer(64 * 1024);
    tlsf_t tlsf = tlsf_create(buffer.memory, buffer.size);
    void* a = tlsf_memalign(tlsf, 16, 100);
    void* b = tlsf_memalign(tlsf, 16, 100);
    void* c = tlsf_memalign(tlsf, 16, 100);
    // Freeing b opens a gap right after a, while c stays behind it. Growing a from 100 to 200
    // bytes must use that gap instead of moving.
    tlsf_free(tlsf, b);
    EXPECT_EQ(tlsf_realloc_align(tlsf, a, 16, 200), a);
    EXPECT_EQ(tlsf_realloc_align(tlsf, a, 16, 50), a) << "shrinking stays in place";
    EXPECT_EQ(tlsf_check_heap(tlsf), 0);

    // A block that must move but finds no room stays where it was.
    EXPECT_EQ(tlsf_realloc_align(tlsf, c, 16, 1 << 20), nullptr);
    // Writing to c shows it still belongs to the caller after the failed request for 1 MiB from a
    // 64 KiB pool.
    memset(c, 0x5A, 100);
    EXPECT_EQ(tlsf_check_heap(tlsf), 0);

    // A null pointer makes realloc act as an allocation, and a size of 0 makes it free the block
    // and return null.
    EXPECT_EQ(tlsf_realloc_align(tlsf, nullptr, 16, 10) != nullptr, true);
    EXPECT_EQ(tlsf_realloc_align(tlsf, c, 16, 0), nullptr);
    EXPECT_EQ(tlsf_check_heap(tlsf), 0);
}

TEST(TLSF, ReallocToStricterAlignmentMoves)
{
    HeapBuffer buffer(64 * 1024);
    tlsf_t tlsf = tlsf_create(buffer.memory, buffer.size);
    unsigned char* p = nullptr;
    // Find a block that is 16- but not 64-aligned.
    std::vector<void*> held;
    for (int i = 0; i < 8 && !p; ++i)
    {
        unsigned char* q = static_cast<unsigned char*>(tlsf_memalign(tlsf, 16, 40));
        if (reinterpret_cast<uintptr_t>(q) % 64)
        {
            p = q;
            continue;
        }
        // Blocks that happen to be 64-aligned are kept, so the next try gets a different address.
        held.push_back(q);
    }
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 40; ++i)
        p[i] = static_cast<unsigned char>(i);
    // The address of p cannot satisfy 64, so the block has to move although its size is unchanged,
    // and its 40 bytes must move along.
    unsigned char* moved = static_cast<unsigned char*>(tlsf_realloc_align(tlsf, p, 64, 40));
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(moved) % 64, 0u);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(moved[i], i);
    EXPECT_EQ(tlsf_check_heap(tlsf), 0);
}

TEST(TLSF, DefaultWalkerPrintsEveryBlock)
{
    HeapBuffer buffer(16 * 1024);
    tlsf_t tlsf = tlsf_create(buffer.memory, buffer.size);
    void* p = tlsf_malloc(tlsf, 64);
    testing::internal::CaptureStdout();
    // A null walker selects the built-in one, which prints to stdout. One live block and the free
    // remainder produce both kinds of line.
    tlsf_walk_heap(tlsf, nullptr, nullptr);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(" used size: "), std::string::npos) << out;
    EXPECT_NE(out.find(" free size: "), std::string::npos) << out;
    tlsf_free(tlsf, p);
}
