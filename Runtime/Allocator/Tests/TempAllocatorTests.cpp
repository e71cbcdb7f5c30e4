/*
 * Tests the allocators for short-lived memory: StackAllocator, the TLSAllocator that forwards to
 * the calling thread's own stack, and ThreadsafeLinearAllocator, which threads share. The stack
 * tests follow how the top moves and what happens once the block is full. The dispatcher tests set
 * up and tear down a thread's stack through MemoryManager. The linear allocator tests check how
 * blocks fill, overflow and come back, first on one thread and then on six. Overflow memory comes
 * from the manager, so it has to be active first.
 */
#include <gtest/gtest.h>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/StackAllocator.h"
#include "Runtime/Allocator/TLSAllocator.h"
#include "Runtime/Allocator/ThreadsafeLinearAllocator.h"

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
constexpr size_t kKiB = 1024;
constexpr size_t kTempMiB = 1024 * kKiB;

// Stack overflow goes to the manager's job allocator: the manager must be active.
class StackAllocatorTest : public testing::Test
{
protected:
    // The manager is started by whichever test runs first and stays active for the later ones,
    // hence the check.
    void SetUp() override
    {
        if (!GetMemoryManager().IsActive())
            MemoryManager::StaticInitialize();
    }
};
}

TEST_F(StackAllocatorTest, OutOfOrderFreesReturnSpaceOnlyFromTheTop)
{
    StackAllocator stack(64 * kKiB, "TEST_STACK");
    char* a = static_cast<char*>(stack.Allocate(100, 16));
    char* b = static_cast<char*>(stack.Allocate(200, 16));
    char* c = static_cast<char*>(stack.Allocate(300, 32));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(c) % 32, 0u);
    // The 16 bytes between the blocks are room for b's header.
    EXPECT_GE(b, a + 100 + 16);
    EXPECT_EQ(stack.GetPtrSize(b), 200u);
    // Only requested sizes count here, 100 + 200 + 300; the three 16-byte headers are reported
    // separately as 48.
    EXPECT_EQ(stack.GetAllocatedMemorySize(), 600u);
    EXPECT_EQ(stack.GetBookKeepingMemorySize(), 48u);

    // b lies below c, so it is only marked as freed and the top stays where it is.
    stack.Deallocate(b);
    EXPECT_EQ(stack.GetLastAllocation(), c);
    EXPECT_EQ(stack.Allocate(10, 16) > c, true) << "the middle block's space is not reused yet";
    // Removes the 10-byte block so that c is on top again. Freeing c then also uncovers b, already
    // freed, and the top drops straight to a.
    stack.Deallocate(const_cast<void*>(stack.GetLastAllocation()));
    stack.Deallocate(c);
    EXPECT_EQ(stack.GetLastAllocation(), a) << "the top moves back over every freed block";
    stack.Deallocate(a);
    EXPECT_TRUE(stack.IsEmpty());
    EXPECT_EQ(stack.GetAllocatedMemorySize(), 0u);
    EXPECT_EQ(stack.Allocate(100, 16), a);
    stack.Deallocate(a);
}

TEST_F(StackAllocatorTest, SmallAlignmentsAndOddSizesKeepEveryHeaderAligned)
{
    // Each block's header lies just below it: the block must start on the header's alignment.
    StackAllocator stack(64 * kKiB, "TEST_STACK");
    struct Case { size_t size; int align; };
    // The alignments are below that of a pointer and the sizes are mostly odd, so without rounding
    // up the next header would land on a misaligned address.
    const Case kCases[] = {{3, 1}, {5, 2}, {7, 4}, {1, 1}, {13, 4}, {2, 2}};
    std::vector<void*> blocks;
    for (const Case& c : kCases)
    {
        void* p = stack.Allocate(c.size, c.align);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignof(void*), 0u) << c.size << " aligned to " << c.align;
        EXPECT_EQ(stack.GetPtrSize(p), c.size);
        blocks.push_back(p);
    }
    // This block has others above it, so growing it from 5 to 40 bytes moves it, and the new
    // address must meet the same minimum alignment.
    void* grown = stack.Reallocate(blocks[1], 40, 2);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(grown) % alignof(void*), 0u);
    blocks[1] = grown;
    // The grown block now sits above the others but is freed by its old place in the list, so this
    // is not strictly top-down; the stack must still end up empty.
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it)
        stack.Deallocate(*it);
    EXPECT_TRUE(stack.IsEmpty());
}

TEST_F(StackAllocatorTest, ReallocateGrowsTheTopInPlace)
{
    StackAllocator stack(64 * kKiB, "TEST_STACK");
    char* a = static_cast<char*>(stack.Allocate(100, 16));
    char* b = static_cast<char*>(stack.Allocate(100, 16));
    strcpy(b, "top block");
    // b is the top block, so it can extend into the free space above it and keep its address.
    EXPECT_EQ(stack.Reallocate(b, 4000, 16), b);
    EXPECT_EQ(stack.Reallocate(a, 50, 16), a) << "shrinking stays in place";
    // b lies directly above a, so a can shrink in place but has to move to grow.
    char* moved = static_cast<char*>(stack.Reallocate(a, 500, 16));
    EXPECT_NE(moved, a);
    EXPECT_EQ(stack.GetPtrSize(moved), 500u);
    EXPECT_STREQ(b, "top block");
    // a is not freed here, because Reallocate already released it when it moved the contents.
    stack.Deallocate(moved);
    stack.Deallocate(b);
    EXPECT_TRUE(stack.IsEmpty());
}

TEST_F(StackAllocatorTest, OverflowGoesToTheJobAllocatorAndGrowsTheBlockAtMaintenance)
{
    struct Case { size_t block; size_t overflow; size_t grown; };
    const Case kCases[] = {{64 * kKiB, 10 * kKiB, 128 * kKiB}, {512 * kKiB, 2 * kTempMiB, 3 * kTempMiB}};
    for (const Case& c : kCases)
    {
        StackAllocator stack(c.block, "TEST_STACK");
        void* fits = stack.Allocate(c.block / 2, 16);
        // The request must not fit beside the half already used. In the first case 10 KiB would
        // fit, so the whole 64 KiB block size is requested instead; in the second, 2 MiB is used
        // as it is.
        void* over = stack.Allocate(c.overflow > c.block / 2 ? c.overflow : c.block, 16);
        ASSERT_NE(over, nullptr);
        EXPECT_FALSE(stack.InBlock(over));
        EXPECT_TRUE(stack.IsOverflowAllocation(over));
        EXPECT_GT(stack.GetShortFall(), 0);
        // Maintenance must not replace the block while fits still points into it.
        stack.FrameMaintenance(false);
        EXPECT_EQ(stack.GetBlockSize(), c.block) << "no growth while blocks are live";
        stack.Deallocate(over);
        EXPECT_EQ(stack.GetShortFall(), 0);
        stack.Deallocate(fits);
        stack.FrameMaintenance(false);
        // The new block has to hold the old size plus what overflowed: at least 64 + 64 = 128 KiB
        // in the first case and 2.5 MiB in the second.
        EXPECT_GE(stack.GetBlockSize(), c.block + size_t(c.overflow > c.block / 2 ? c.overflow : c.block));
        // Rounding up, checked directly: 64 + 10 = 74 KiB becomes 128 KiB, and 2.5 MiB becomes 3
        // MiB.
        EXPECT_EQ(StackAllocator::GrownBlockSize(c.block + c.overflow), c.grown);
        EXPECT_EQ(stack.GetPeakShortFall(), 0);
    }
    int local = 0;
    StackAllocator stack(64 * kKiB, "TEST_STACK");
    EXPECT_FALSE(stack.TryDeallocate(&local)) << "a pointer that is neither in the block nor an overflow block";
}

TEST_F(StackAllocatorTest, ThreadsWithoutAStackAllocatorGetNothingFromTheDispatcher)
{
    TLSAllocator<StackAllocator>* temp = GetMemoryManager().GetFrameTempAllocator();
    ASSERT_NE(temp, nullptr);
    EXPECT_TRUE(temp->IsAssigned()) << "the main thread has its stack allocator";
    // Allocated on the main thread's stack. The other thread must neither recognise nor free it,
    // so it is still valid for the Deallocate after the join.
    void* mine = temp->Allocate(64, 16);
    EXPECT_TRUE(temp->Contains(mine));
    std::thread([&] {
        EXPECT_FALSE(temp->IsAssigned());
        EXPECT_EQ(temp->Allocate(64, 16), nullptr);
        EXPECT_EQ(temp->Reallocate(mine, 128, 16), nullptr);
        EXPECT_FALSE(temp->TryDeallocate(mine));
        EXPECT_FALSE(temp->Contains(mine));
    }).join();
    temp->Deallocate(mine);
}

TEST_F(StackAllocatorTest, EngineThreadsGetAndLoseTheirOwnStack)
{
    MemoryManager& manager = GetMemoryManager();
    TLSAllocator<StackAllocator>* temp = manager.GetFrameTempAllocator();
    // Taken before the thread starts, so that the totals can be compared whatever other stacks
    // exist.
    size_t reservedBefore = temp->GetReservedMemorySize();
    std::thread([&] {
        // Without a stack allocator, temporary memory comes from the default allocator.
        void* early = manager.Allocate(100, 16, kMemTempAlloc);
        EXPECT_EQ(manager.GetAllocatorContainingPtr(early), manager.GetAllocator(kMemDefault));
        manager.Deallocate(early, kMemTempAlloc);

        // A size of 0 selects the default stack of 64 KiB, which the reserved total then includes.
        MemoryManager::ThreadInitialize(0);
        StackAllocator* stack = temp->GetCurrentAllocator();
        ASSERT_NE(stack, nullptr);
        EXPECT_EQ(stack->GetBlockSize(), 64 * kKiB);
        EXPECT_EQ(temp->GetReservedMemorySize(), reservedBefore + 64 * kKiB);
        void* p = manager.Allocate(1000, 16, kMemTempAlloc);
        EXPECT_TRUE(stack->InBlock(p));
        // p is the only block and therefore the top, so it grows without moving.
        void* q = manager.Reallocate(p, 2000, 16, kMemTempAlloc);
        EXPECT_EQ(q, p);
        manager.Deallocate(q, kMemTempAlloc);
        // The stack is empty at this point, so its block can be exchanged for a larger one. The
        // StackAllocator object itself stays the same.
        MemoryManager::SetTempAllocatorSize(256 * kKiB);
        EXPECT_EQ(stack->GetBlockSize(), 256 * kKiB);
        MemoryManager::ThreadCleanup();
        EXPECT_EQ(temp->GetCurrentAllocator(), nullptr);
    }).join();
    // ThreadCleanup must give back the resized 256 KiB, not just the initial 64 KiB.
    EXPECT_EQ(temp->GetReservedMemorySize(), reservedBefore);
}

TEST(ThreadsafeLinearAllocator, BlocksFillThenOverflowAndComeBackWhenEmptied)
{
    if (!GetMemoryManager().IsActive())
        MemoryManager::StaticInitialize();
    ThreadsafeLinearAllocator linear(4096, 2, "TEST_LINEAR");
    EXPECT_EQ(linear.GetBlockCount(), 1);
    EXPECT_EQ(linear.GetReservedMemorySize(), 4096u);

    // A request whose size + alignment + 15 reaches the block size overflows at once.
    void* big = linear.Allocate(4096 - 16 - 15, 16);
    // 4065 + 16 + 15 is exactly 4096, which is no longer below the block size.
    EXPECT_EQ(linear.GetOverflowCount(), 1);
    EXPECT_TRUE(linear.Contains(big));
    linear.Deallocate(big);
    EXPECT_EQ(linear.GetOverflowCount(), 0);

    std::vector<void*> blocks;
    // Each request claims 1000 + 16 + 15 = 1031 bytes. Three fit in a block (3093) and a fourth
    // would end at 4124, so six allocations fill both blocks and the seventh overflows and ends
    // the loop.
    while (linear.GetOverflowCount() == 0)
        blocks.push_back(linear.Allocate(1000, 16));
    EXPECT_EQ(linear.GetBlockCount(), 2);
    EXPECT_EQ(linear.GetCurrentBlockIndex(), -1) << "both blocks hold live allocations";
    void* overflow = blocks.back();
    blocks.pop_back();

    uint32_t tag;
    // The tag is the last four bytes of the header, directly below the pointer. It can still be
    // read after the free, since linear blocks stay reserved until the allocator is destroyed.
    memcpy(&tag, static_cast<char*>(blocks[0]) - 4, 4);
    EXPECT_EQ(tag, 0xCACEF00Du);
    // Free every block of the first linear block.
    char* first = static_cast<char*>(blocks[0]);
    for (void* p : blocks)
        if (p >= first && p < first + 4096)
            linear.Deallocate(p);
    memcpy(&tag, static_cast<char*>(blocks[0]) - 4, 4);
    EXPECT_EQ(tag, 0xCDCDCDCDu);
    EXPECT_EQ(linear.GetCurrentBlockIndex(), 0) << "the emptied block becomes current again";
    EXPECT_FALSE(linear.TryDeallocate(blocks[0])) << "a second free is refused";

    char* reused = static_cast<char*>(linear.Allocate(100, 16));
    EXPECT_TRUE(reused >= first && reused < first + 4096);
    EXPECT_EQ(linear.Reallocate(reused, 50, 16), static_cast<void*>(reused));
    // A linear block cannot extend an allocation, so growing means a new one and a copy. The old
    // one is freed in the process, which leaves only grown to release.
    void* grown = linear.Reallocate(reused, 500, 16);
    EXPECT_NE(grown, reused);
    linear.Deallocate(grown);
    linear.Deallocate(overflow);
}

TEST(ThreadsafeLinearAllocator, ManyThreadsAllocateAndFreeConcurrently)
{
    if (!GetMemoryManager().IsActive())
        MemoryManager::StaticInitialize();
    ThreadsafeLinearAllocator linear(64 * 1024, 8, "TEST_LINEAR");
    std::atomic<int> corrupt(0);
    auto work = [&](int id) {
        std::vector<std::pair<unsigned char*, size_t>> live;
        for (int i = 0; i < 20000; ++i)
        {
            // Sizes run from 16 to 615 and differ between threads, so neighbours in a shared block
            // have uneven bounds.
            size_t size = 16 + (i * 37 + id) % 600;
            unsigned char* p = static_cast<unsigned char*>(linear.Allocate(size, 16));
            memset(p, id, size);
            live.push_back({p, size});
            if (live.size() > 16)
            {
                for (auto [q, s] : live)
                {
                    // Checking the first and last byte is enough to notice a neighbour's
                    // overlapping fill at either end.
                    corrupt += q[0] != id || q[s - 1] != id;
                    linear.Deallocate(q);
                }
                live.clear();
            }
        }
        for (auto [q, s] : live)
            linear.Deallocate(q);
    };
    std::vector<std::thread> threads;
    // Ids start at 1, so zeroed memory cannot pass for a thread's own fill.
    for (int t = 1; t <= 6; ++t)
        threads.emplace_back(work, t);
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(corrupt.load(), 0);
    // Zero at the end means that any overflow was also returned, not that none happened.
    EXPECT_EQ(linear.GetOverflowCount(), 0);
    EXPECT_EQ(linear.GetAllocatedMemorySize(), 0u);
}
