// Test builds fill what the engine's allocators free: whoever reads a block after its free
// (a render thread, a job) sees the pattern, whichever allocator held it, and in the tail a
// shrink gives up.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include "Runtime/Allocator/FreedBlockFill.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Misc/AllocatorLabels.h"

namespace
{
    // The bytes of [from, to) that are not the pattern.
    size_t NotFilled(const uint8_t* block, size_t from, size_t to)
    {
        size_t wrong = 0;
        for (size_t i = from; i < to; ++i)
            wrong += block[i] != kFreedBlockFill[reinterpret_cast<uintptr_t>(block + i) & 3];
        return wrong;
    }

    // An allocator keeps its own links in the first and last words of a free block.
    const size_t kLinks = 64;
}

TEST(FreedBlockFill, AFreedBlockReadsThePatternInEachAllocator)
{
    if (!FillsFreedBlocks())
        GTEST_SKIP() << "this build does not fill freed blocks";
    struct Case { const char* what; MemLabelId label; size_t size; };
    const Case kCases[] = {{"a bucket block", kMemDefault, 200}, {"a slab block", kMemDefault, 700}, {"a heap block", kMemDefault, 20000},
                           {"a frame temporary", kMemTempAlloc, 4000}, {"a job temporary", kMemTempJobAlloc, 4000}};
    for (const Case& c : kCases)
    {
        // Kept across the free: a heap's pool emptied by the free would go back to the system.
        void* keep = ORLIM_MALLOC(c.label, c.size);
        uint8_t* block = static_cast<uint8_t*>(ORLIM_MALLOC(c.label, c.size));
        ASSERT_NE(block, nullptr) << c.what;
        std::memset(block, 0x11, c.size);
        ORLIM_FREE(c.label, block);
        EXPECT_EQ(NotFilled(block, kLinks, c.size - kLinks), 0u) << c.what;
        ORLIM_FREE(c.label, keep);
    }
}

TEST(FreedBlockFill, AResizedBlockKeepsItsBytesAndFillsWhatItGivesUp)
{
    if (!FillsFreedBlocks())
        GTEST_SKIP() << "this build does not fill freed blocks";
    struct Case { const char* what; MemLabelId label; size_t from, to; };
    const Case kCases[] = {{"a heap block shrunk", kMemDefault, 20000, 4000},
                           {"a heap block grown past its neighbour", kMemDefault, 20000, 60000},
                           {"a frame temporary shrunk", kMemTempAlloc, 8000, 1000}};
    for (const Case& c : kCases)
    {
        void* keep = ORLIM_MALLOC(c.label, c.from);
        uint8_t* block = static_cast<uint8_t*>(ORLIM_MALLOC(c.label, c.from));
        ASSERT_NE(block, nullptr) << c.what;
        // The block cannot grow in place.
        void* neighbour = ORLIM_MALLOC(c.label, c.from);
        std::memset(block, 0x11, c.from);
        uint8_t* resized = static_cast<uint8_t*>(ORLIM_REALLOC(c.label, block, c.to));
        ASSERT_NE(resized, nullptr) << c.what;
        const size_t both = std::min(c.from, c.to);
        size_t kept = 0;
        for (size_t i = 0; i < both; ++i)
            kept += resized[i] == 0x11;
        EXPECT_EQ(kept, both) << c.what;
        // Moved, the whole old block was freed; in place, its tail was.
        const size_t tail = resized == block ? c.to : 0;
        EXPECT_EQ(NotFilled(block, tail + kLinks, c.from - kLinks), 0u) << c.what << (resized == block ? ", in place" : ", moved");
        ORLIM_FREE(c.label, resized);
        ORLIM_FREE(c.label, neighbour);
        ORLIM_FREE(c.label, keep);
    }
}
