#include <gtest/gtest.h>

#include "Runtime/Allocator/DynamicHeapAllocator.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/Sanitizers.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <sched.h>
#include <vector>

namespace ConcurrentResizeStress
{
constexpr size_t kStressMiB = 1024 * 1024;
constexpr size_t kStressKiB = 1024;
// Under the thread checker the stress looks for unguarded accesses on the heap's paths; the
// damage a misplaced record does shows in the plain build, the checked run being too slow to
// meet it. That run checks every megabyte written or compared: fewer steps serve it.
#if ORLIM_THREAD_SANITIZER
constexpr int kStressSteps = 60;
#else
constexpr int kStressSteps = 300;
#endif

// What a heap under test is asked through: the same calls a locking heap and the memory
// manager answer.
struct HeapCalls
{
    std::function<void*(size_t)> allocate;
    std::function<void*(void*, size_t)> reallocate;
    std::function<void(void*)> deallocate;
};

struct StressShape
{
    size_t largeMin, largeMax;
    size_t smallMax;
    int threads;
    int steps;
};

struct Block
{
    unsigned char* p = nullptr;
    size_t size = 0;
};

// Every byte of the block still holds its owner's tag.
bool Holds(const Block& b, unsigned char tag)
{
    return b.p[0] == tag && (b.size < 2 || memcmp(b.p, b.p + 1, b.size - 1) == 0);
}

struct Worker
{
    const HeapCalls* calls;
    const StressShape* shape;
    int index;
    std::atomic<int>* damaged;
    std::atomic<int>* refused;
    std::atomic<int>* ready;

    uint64_t state;
    uint64_t Next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
    size_t Between(size_t lo, size_t hi) { return lo + size_t(Next() % (hi - lo + 1)); }

    // A tag of its own per thread and slot: a block written by another thread, or handed
    // to two owners at once, no longer holds it.
    unsigned char TagOf(int slot) const { return static_cast<unsigned char>(1 + index * 16 + slot); }

    void Check(const Block& b, int slot)
    {
        if (b.p && !Holds(b, TagOf(slot)))
            damaged->fetch_add(1);
    }

    void Resize(Block& b, int slot, size_t size)
    {
        Check(b, slot);
        unsigned char* moved = static_cast<unsigned char*>(b.p ? calls->reallocate(b.p, size) : calls->allocate(size));
        if (moved == nullptr)
        {
            refused->fetch_add(1);
            return;
        }
        const size_t kept = b.p ? std::min(b.size, size) : 0;
        b.p = moved;
        b.size = size;
        if (kept && !Holds(Block{moved, kept}, TagOf(slot)))
            damaged->fetch_add(1);
        memset(b.p + kept, TagOf(slot), size - kept);
    }

    void Free(Block& b, int slot)
    {
        if (!b.p)
            return;
        Check(b, slot);
        calls->deallocate(b.p);
        b = Block();
    }

    void Run()
    {
        enum { kLargeSlots = 3, kSmallSlots = 12 };
        Block large[kLargeSlots];
        Block small[kSmallSlots];
        // Every thread starts at once, so that the resizes overlap from the first step.
        ready->fetch_add(1);
        while (ready->load() < shape->threads)
            sched_yield();
        for (int step = 0; step < shape->steps; ++step)
        {
            const uint64_t r = Next();
            const int op = int(r % 8);
            if (op < 4)
            {
                const int slot = int((r >> 8) % kLargeSlots);
                Resize(large[slot], slot, Between(shape->largeMin, shape->largeMax));
            }
            else if (op == 4)
            {
                const int slot = int((r >> 8) % kLargeSlots);
                Free(large[slot], slot);
            }
            else
            {
                const int slot = int((r >> 8) % kSmallSlots);
                if (small[slot].p && op == 5)
                    Free(small[slot], kLargeSlots + slot);
                else
                    Resize(small[slot], kLargeSlots + slot, Between(1, shape->smallMax));
            }
        }
        for (int slot = 0; slot < kLargeSlots; ++slot)
            Free(large[slot], slot);
        for (int slot = 0; slot < kSmallSlots; ++slot)
            Free(small[slot], kLargeSlots + slot);
    }

    static void* Entry(void* self)
    {
        static_cast<Worker*>(self)->Run();
        return nullptr;
    }
};

struct StressResult
{
    int damaged;
    int refused;
};

// Several engine threads resize, free and allocate their own large and small blocks in
// one heap at once, each checking every byte it owns before and after each call.
StressResult RunResizeStress(const HeapCalls& calls, const StressShape& shape)
{
    std::atomic<int> damaged(0), refused(0), ready(0);
    std::vector<Worker> workers(shape.threads);
    std::vector<std::unique_ptr<Thread>> threads;
    for (int t = 0; t < shape.threads; ++t)
    {
        workers[t] = Worker{&calls, &shape, t, &damaged, &refused, &ready, 0x9E3779B97F4A7C15ull * uint64_t(t + 1)};
        threads.push_back(std::make_unique<Thread>());
    }
    for (int t = 0; t < shape.threads; ++t)
        threads[t]->Run(&Worker::Entry, &workers[t]);
    for (auto& thread : threads)
        thread->WaitForExit(false);
    return StressResult{damaged.load(), refused.load()};
}
}

using namespace ConcurrentResizeStress;

TEST(ConcurrentResizeTest, ThreadsResizingLargeBlocksInOneLockingHeapKeepEveryByteAndTheCounters)
{
    DynamicHeapAllocator<LowLevelAllocator> heap(uint32_t(4 * kStressMiB), 1024, true, nullptr, "TEST");
    HeapCalls calls{
        [&](size_t size) { return heap.Allocate(size, 16); },
        [&](void* p, size_t size) { return heap.Reallocate(p, size, 16); },
        [&](void* p) { heap.Deallocate(p); },
    };
    const StressResult result = RunResizeStress(calls, StressShape{3 * kStressMiB, 5 * kStressMiB, 3000, 4, kStressSteps});
    EXPECT_EQ(result.damaged, 0);
    EXPECT_EQ(result.refused, 0);
    EXPECT_EQ(heap.GetAllocatedMemorySize(), 0u);
    EXPECT_EQ(heap.GetNumberOfAllocations(), 0);
    EXPECT_TRUE(heap.CheckIntegrity());
}

TEST(ConcurrentResizeTest, EngineThreadsResizingLargeDefaultBlocksKeepEveryByteAndTheCounters)
{
    if (!GetMemoryManager().IsActive())
        MemoryManager::StaticInitialize();
    BaseAllocator* allocator = GetMemoryManager().GetAllocator(kMemDefault);
    ASSERT_NE(allocator, nullptr);
    HeapCalls calls{
        [](size_t size) { return ORLIM_MALLOC(kMemDefault, size); },
        [](void* p, size_t size) { return ORLIM_REALLOC(kMemDefault, p, size); },
        [](void* p) { ORLIM_FREE(kMemDefault, p); },
    };
    const size_t before = allocator->GetAllocatedMemorySize();
    const StressResult result = RunResizeStress(calls, StressShape{600 * kStressKiB, 3 * kStressMiB, 3000, 4, kStressSteps});
    EXPECT_EQ(result.damaged, 0);
    EXPECT_EQ(result.refused, 0);
    EXPECT_EQ(allocator->GetAllocatedMemorySize(), before);
    EXPECT_TRUE(ValidateAllocatorIntegrity(kMemDefault));
}
