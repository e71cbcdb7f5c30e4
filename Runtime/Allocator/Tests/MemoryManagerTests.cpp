/*
 * Drives the memory manager through its own calls, the free functions and macros over it, and
 * global new and delete, then checks results by asking which allocator holds a block and by
 * comparing counts and totals. The manager is one object for the whole process, so tests read a
 * figure before they act and compare against it afterwards, and they give back their blocks and
 * custom labels. Two small allocators defined here stand in where a test has to count calls or
 * force a failure. Several tests hand blocks between the main thread and workers, where the order
 * of free, join, frame maintenance and next request decides what the counts show.
 */
#include <gtest/gtest.h>

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/DualThreadAllocator.h"
#include "Runtime/Allocator/DynamicHeapAllocator.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/StackAllocator.h"
#include "Runtime/Allocator/TLSAllocator.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/Sanitizers.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <unistd.h>
#include <thread>
#include <vector>
#include "Runtime/Testing/ExpectedLog.h"

namespace
{
// Brings the manager up if nothing has done so yet and leaves it running afterwards, so whatever
// one test leaves allocated or registered is seen by the next.
class MemoryManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // gtest runs SetUp before each test in the fixture; the check keeps a running manager from
        // being initialized a second time.
        if (!GetMemoryManager().IsActive())
            MemoryManager::StaticInitialize();
    }
    MemoryManager& mm() { return GetMemoryManager(); }
};

// Counts the calls that reach it and serves them from a heap of its own.
class CountingAllocator : public BaseAllocator
{
public:
    CountingAllocator() : BaseAllocator("COUNTING"), m_Heap(64 * 1024, 0, true, nullptr, "COUNTING_HEAP") {}
    // Counted before the heap is asked, so a request that the heap refuses would count too.
    void* Allocate(size_t size, int align) override { allocations++; return m_Heap.Allocate(size, align); }
    // Touches neither counter. A resize that reaches this method can thus be told from one the
    // manager turns into Allocate or Deallocate.
    void* Reallocate(void* p, size_t size, int align) override { return m_Heap.Reallocate(p, size, align); }
    void Deallocate(void* p) override { deallocations++; m_Heap.Deallocate(p); }
    bool Contains(const void* p) override { return m_Heap.Contains(p); }
    size_t GetPtrSize(const void* p) override { return m_Heap.GetPtrSize(p); }
    // A fixed figure, whatever the heap really holds, so a test can find this allocator's share in
    // the manager's total by exact arithmetic.
    size_t GetAllocatedMemorySize() const override { return 1000; }
    int allocations = 0;
    int deallocations = 0;

private:
    // With a heap of its own, Contains answers for blocks served here and not for those of the
    // manager's other allocators.
    DynamicHeapAllocator<LowLevelAllocator> m_Heap;
};

// The system heap as it is when memory runs out.
class RefusingAllocator : public BaseAllocator
{
public:
    RefusingAllocator() : BaseAllocator("REFUSING") {}
    // Refuses whatever the size, so a test reaches the failure path with a request as small as 100
    // bytes.
    void* Allocate(size_t, int) override { return nullptr; }
    void* Reallocate(void*, size_t, int) override { return nullptr; }
    void Deallocate(void*) override {}
    // Claims no pointer, so it cannot be taken for the owner of another allocator's block while it
    // is registered.
    bool Contains(const void*) override { return false; }
    size_t GetPtrSize(const void*) override { return 0; }
};
}

TEST_F(MemoryManagerTest, AlignmentIsRaisedToAMultipleOfSixteen)
{
    // The alignment asked for and the one the block must really have: 1, 2 and 8 become 16, 24
    // becomes 32, and multiples of sixteen stay as they are.
    struct Case { size_t requested; size_t served; };
    const Case kCases[] = {{1, 16}, {2, 16}, {8, 16}, {16, 16}, {24, 32}, {32, 32}, {64, 64}, {4096, 4096}};
    for (const Case& c : kCases)
    {
        // Eight sizes from 40 to 96 bytes, so that one address that happens to be well aligned
        // does not pass the case.
        for (int i = 0; i < 8; ++i)
        {
            void* p = mm().Allocate(40 + i * 8, c.requested, kMemDefault);
            ASSERT_NE(p, nullptr);
            // Tested against the raised value, as the requested one is too weak: address 48 is a
            // multiple of 24 but leaves 16 when divided by 32.
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % c.served, 0u) << c.requested;
            mm().Deallocate(p, kMemDefault);
        }
    }
}

TEST_F(MemoryManagerTest, ZeroSizeGivesAUsableBlockAndNullFreesAreIgnored)
{
    // Zero bytes must still give an address that can be written and freed, not null.
    char* p = static_cast<char*>(mm().Allocate(0, 16, kMemDefault));
    ASSERT_NE(p, nullptr);
    p[0] = 1;
    BaseAllocator* owner = mm().GetAllocatorContainingPtr(p);
    ASSERT_NE(owner, nullptr);
    // The byte written above has to lie within the size the owner reports.
    EXPECT_GE(owner->GetPtrSize(p), 1u);
    mm().Deallocate(p, kMemDefault);

    // Null must be accepted with an ordinary label, with a temporary one, with none, and through
    // the free function and the macro; the test passes if these calls simply return.
    mm().Deallocate(nullptr, kMemDefault);
    mm().Deallocate(nullptr, kMemTempAlloc);
    mm().Deallocate(nullptr);
    free_internal(nullptr);
    ORLIM_FREE(kMemString, nullptr);
}

TEST_F(MemoryManagerTest, ReallocateOfNullAllocatesAndToZeroFrees)
{
    // The manager is handed the address of this local object, so the label has to be removed
    // before the object goes out of scope.
    CountingAllocator counting;
    MemLabelId label = mm().AddCustomAllocator(&counting);
    // Null with a size must arrive as a plain allocation. CountingAllocator does not count in its
    // Reallocate, so a count of 1 shows that Allocate was called.
    char* p = static_cast<char*>(mm().Reallocate(nullptr, 100, 16, label));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(counting.allocations, 1);
    memset(p, 7, 100);
    // From 100 to 5000 bytes: the first 100 must survive wherever the block ends up, and the rest
    // has no defined content to check.
    char* q = static_cast<char*>(mm().Reallocate(p, 5000, 16, label));
    ASSERT_NE(q, nullptr);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(q[i], 7);
    // Size zero frees the block and returns null, so q must not be used again. The growth above
    // left the counters alone, hence exactly one deallocation.
    EXPECT_EQ(mm().Reallocate(q, 0, 16, label), nullptr);
    EXPECT_EQ(counting.deallocations, 1);
    mm().RemoveCustomAllocator(label);
}

TEST_F(MemoryManagerTest, FreeingFindsTheOwnerWhenTheLabelsAllocatorDoesNot)
{
    // A block of the fallback heap (as taken before start-up) freed under a label.
    BaseAllocator* fallback = mm().GetFallbackAllocator();
    // The fallback heap may already hold blocks, so the test compares with this count and not with
    // zero.
    int before = fallback->GetNumberOfAllocations();
    void* early = fallback->Allocate(48, 16);
    EXPECT_EQ(mm().GetAllocatorContainingPtr(early), fallback);
    // The label names an allocator that does not hold this block; the count below shows that the
    // free still reached the fallback heap.
    mm().Deallocate(early, kMemDefault);
    EXPECT_EQ(fallback->GetNumberOfAllocations(), before);

    // A block of the fallback heap moved under a label: new block, contents copied, old block released.
    char* moved = static_cast<char*>(fallback->Allocate(32, 16));
    // Fourteen characters and the terminator, so the copy can be compared as a string.
    memcpy(moved, "fallback block", 15);
    char* now = static_cast<char*>(mm().Reallocate(moved, 64, 16, kMemDefault));
    ASSERT_NE(now, nullptr);
    EXPECT_STREQ(now, "fallback block");
    // Back at the earlier count: Reallocate released the old block itself, and the caller must not
    // free it again.
    EXPECT_EQ(fallback->GetNumberOfAllocations(), before);
    // The new block belongs to the label's allocator, so from here on it is an ordinary block of
    // that label.
    EXPECT_EQ(mm().GetAllocatorContainingPtr(now), mm().GetAllocator(kMemDefault));
    mm().Deallocate(now, kMemDefault);
}

TEST_F(MemoryManagerTest, BlocksOfTheSystemHeapAreFreedAndMovedThroughIt)
{
    int local = 0;
    // The address of a local variable has no owner, and the query must say so with null.
    EXPECT_EQ(mm().GetAllocatorContainingPtr(&local), nullptr);

    char* system = static_cast<char*>(malloc(40));
    strcpy(system, "from the system heap");
    mm().Deallocate(system, kMemDefault); // handed to the system free

    system = static_cast<char*>(malloc(40));
    strcpy(system, "from the system heap");
    // The text must arrive in the new block. The old pointer is given up with this call, which is
    // why the test does not free it.
    char* moved = static_cast<char*>(mm().Reallocate(system, 80, 16, kMemString));
    ASSERT_NE(moved, nullptr);
    EXPECT_STREQ(moved, "from the system heap");
    mm().Deallocate(moved, kMemString);
}

// Pointers that came from no allocator: before each is zero, which no heap chunk has.
TEST_F(MemoryManagerTest, PointersNoAllocatorOwnsAreReportedAndNeverHandedToTheSystemFree)
{
    // The text is a fragment of the message for a pointer that has neither an owner nor a place in
    // the system heap.
    ExpectLogged freed(LogType_Error, "which no allocator owns and the system heap did not hand out; it is left alone");
    // Aligned and zeroed so that element 4 has four zero words in front of it: with 8-byte words
    // that is 32 bytes, and the pointer is still 16-byte aligned.
    alignas(64) static size_t s_Words[16] = {};
    alignas(64) size_t stackWords[16] = {};
    // calloc and not malloc, as the bytes in front of the middle pointer have to be zero as well.
    char* system = static_cast<char*>(calloc(1, 256));
    struct Case { const char* where; void* ptr; };
    const Case kCases[] = {
        {"static data", &s_Words[4]},
        {"the stack", &stackWords[4]},
        {"the middle of a system block", system + 64},
    };
    char address[32];
    for (const Case& c : kCases)
    {
        // The reports print the pointer, so its text is made with the same %p form to be searched
        // for below.
        snprintf(address, sizeof(address), "%p", c.ptr);
        // Captured afresh for each case, so one pointer's report cannot satisfy the check for the
        // next.
        testing::internal::CaptureStdout();
        mm().Deallocate(c.ptr);
        mm().Deallocate(c.ptr, kMemString);
        // Null here means that nothing was moved: without an owner there is no size to tell how
        // much to copy.
        EXPECT_EQ(mm().Reallocate(c.ptr, 64, 16, kMemString), nullptr) << c.where;
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find(std::string("Freeing ") + address), std::string::npos) << c.where << ": " << out;
        EXPECT_NE(out.find(std::string("Reallocating ") + address), std::string::npos) << c.where << ": " << out;
    }
    // The block is still the test's own, and its start is the one address in it that may go to
    // free.
    free(system);
}

// Blocks that an engine thread took and left behind when it ended go back to their owner.
TEST_F(MemoryManagerTest, BlocksOfAThreadThatHasEndedAreFreedByTheirOwner)
{
    struct Case { MemLabelId label; size_t size; };
    // Heap blocks only: a freed bucket block stays counted in the freeing thread's cache.
    const Case kCases[] = { {kMemDefault, 4000}, {kMemThread, 3000}, {kMemTexture, 5000}, {kMemTempJobAlloc, 1000}, {kMemDefault, 300000} };
    // The thread fills one slot per case and the test reads them after WaitForExit, so the array
    // needs no lock.
    void* blocks[5] = {};
    // The thread function captures nothing and receives a single pointer, so the table and the
    // results travel in this struct. It lives on the test's stack and must outlast the thread.
    struct Work { const Case* cases; void** blocks; } work = {kCases, blocks};
    Thread thread;
    thread.Run([](void* data) -> void* {
        Work& w = *static_cast<Work*>(data);
        for (int i = 0; i < 5; ++i)
            w.blocks[i] = GetMemoryManager().Allocate(w.cases[i].size, 16, w.cases[i].label);
        return nullptr;
    }, &work);
    thread.WaitForExit();
    // Captures what the frees print; the check at the end wants it empty, which means that no
    // block was reported as unknown.
    testing::internal::CaptureStdout();
    for (int i = 0; i < 5; ++i)
    {
        ASSERT_NE(blocks[i], nullptr) << i;
        ASSERT_NE(mm().GetAllocatorContainingPtr(blocks[i]), nullptr) << i;
        const size_t before = mm().GetTotalAllocatedMemory();
        // Freed without a label, so the manager has to find the owner from the address alone,
        // although the thread that took the block is gone.
        mm().Deallocate(blocks[i]);
        // A free may be queued for another thread and not done at once; maintenance works the
        // queues off before the total is read again.
        MemoryManager::FrameMaintenance(false);
        // Asks for a drop and not for an exact figure, since an allocator may count more than the
        // bytes requested.
        EXPECT_LT(mm().GetTotalAllocatedMemory(), before) << i;
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(MemoryManagerTest, OutOfMemoryReport)
{
    RefusingAllocator refusing;
    MemLabelId label = mm().AddCustomAllocator(&refusing);
    ExpectLogged outOfMemory(LogType_Error, "Could not allocate memory: System out of memory!");

    testing::internal::CaptureStdout();
    // With this flag the caller deals with the failure: null comes back and nothing may be
    // printed, which the empty capture below confirms.
    EXPECT_EQ(mm().Allocate(100, 16, label, kAllocReturnNullOnFailure), nullptr);
    EXPECT_EQ(mm().Reallocate(nullptr, 100, 16, label, kAllocReturnNullOnFailure), nullptr);
    // 2^40 elements of 2^40 bytes make 2^80, which wraps to 0 in a 64-bit size_t. Without an
    // overflow check this would pass as a request for zero bytes and succeed.
    EXPECT_EQ(calloc_internal(size_t(1) << 40, size_t(1) << 40, 16, kMemDefault, kAllocReturnNullOnFailure, "", 0), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    testing::internal::CaptureStdout();
    EXPECT_EQ(mm().Allocate(2305843009213693952ull, 8, label, 0, "", 1234), nullptr);
    std::string out = testing::internal::GetCapturedStdout();
    const char* kExpected = "Could not allocate memory: System out of memory!\n"
                            "Trying to allocate: 2305843009213693952B with 16 alignment. MemoryLabel: Custom\n"
                            "Allocation happend at: Line:1234 in \n"
                            "Memory overview\n\n[ ALLOC_DEFAULT";
    // Searched for and not compared whole, because the figures that follow the first allocator's
    // name differ from run to run.
    EXPECT_NE(out.find(kExpected), std::string::npos) << out;
    mm().RemoveCustomAllocator(label);
}

TEST_F(MemoryManagerTest, ShortMemoryStatsListTheRoutedAllocators)
{
    std::string stats;
    PrintShortMemoryStats(stats, kMemDefault);
    // rfind with position 0 can match at the very start alone, so this reads as "begins with".
    EXPECT_EQ(stats.rfind("Memory overview\n\n[ ALLOC_DEFAULT", 0), 0u) << stats;
    EXPECT_NE(stats.find(" ] used: "), std::string::npos);
    EXPECT_NE(stats.find("B | peak: "), std::string::npos);
    EXPECT_NE(stats.find("B | reserved: "), std::string::npos);
}

TEST_F(MemoryManagerTest, AllocatorNamesAndQueries)
{
    // The count is one past the last index. An index out of range, negative ones included, is
    // answered with "Custom" and not with null.
    EXPECT_STREQ(mm().GetAllocatorName(mm().GetAllocatorCount()), "Custom");
    EXPECT_STREQ(mm().GetAllocatorName(-1), "Custom");
    EXPECT_STREQ(mm().GetMemcatName(kMemTexture), "Texture");
    // Label numbers from kMemLabelCount up belong to custom allocators, so they have no name of
    // their own.
    EXPECT_STREQ(mm().GetMemcatName(MemLabelId(MemLabelIdentifier(kMemLabelCount + 2))), "Custom");
    EXPECT_STREQ(mm().GetAllocatorName(0), "ALLOC_DEFAULT");
    EXPECT_EQ(mm().GetAllocatorIndex(mm().GetAllocatorAtIndex(0)), 0);
    // Null is in no slot, and the answer is the count, which GetAllocatorName in turn reads as
    // "Custom".
    EXPECT_EQ(mm().GetAllocatorIndex(nullptr), mm().GetAllocatorCount());
    EXPECT_TRUE(mm().IsTempLabel(kMemTempAlloc));
    EXPECT_TRUE(mm().IsTempLabel(kMemTempJobAlloc));
    // Temporary by its label, even though ALLOC_DEFAULT serves it.
    EXPECT_TRUE(mm().IsTempLabel(kMemTempOverflow));
    EXPECT_FALSE(mm().IsTempLabel(kMemDefault));
    EXPECT_TRUE(ValidateAllocatorIntegrity(kMemDefault));
    EXPECT_GE(mm().GetTotalReservedMemory(), mm().GetTotalAllocatedMemory());
    EXPECT_EQ(GetUsedHeapSize(), mm().GetTotalAllocatedMemory());
}

TEST_F(MemoryManagerTest, CustomAllocatorsTakeAndGiveBackSlots)
{
    CountingAllocator counting;
    // Read before registration, because the new allocator's 1000 bytes join the total as soon as
    // it is added.
    size_t totalBefore = mm().GetTotalAllocatedMemory();
    MemLabelId label = mm().AddCustomAllocator(&counting);
    // Custom labels start where the built-in ones end, so the two ranges cannot collide.
    EXPECT_GE(int(label.label), int(kMemLabelCount));
    EXPECT_EQ(mm().GetAllocator(label), &counting);
    EXPECT_EQ(mm().GetCustomAllocator(label), &counting);
    EXPECT_EQ(mm().GetTotalAllocatedMemory(), totalBefore + 1000);

    void* p = mm().Allocate(200, 16, label);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(counting.allocations, 1);
    EXPECT_EQ(mm().GetAllocatorContainingPtr(p), &counting);
    mm().Deallocate(p, label);
    EXPECT_EQ(counting.deallocations, 1);

    // A block freed without its label is still found in its custom allocator.
    p = mm().Allocate(200, 16, label);
    // No label is given, so the search for the owner has to include the custom slots.
    mm().Deallocate(p);
    EXPECT_EQ(counting.deallocations, 2);

    mm().RemoveCustomAllocator(label);
    EXPECT_EQ(mm().GetAllocator(label), nullptr);
    mm().RemoveCustomAllocator(label); // twice is harmless
    // The same label value comes back, so a label kept after its removal may later name a
    // different allocator.
    EXPECT_EQ(mm().AddCustomAllocator(&counting), label) << "the freed slot is the next one taken";
    mm().RemoveCustomAllocator(label);
}

TEST_F(MemoryManagerTest, UnknownLabelIsAnError)
{
    ExpectLogged unknownLabel(LogType_Error, "has no allocator");
    testing::internal::CaptureStdout();
    // The message below spells the number out: 610 is kMemLabelCount + 500 with 110 labels, so
    // adding or removing a label changes the expected text.
    EXPECT_EQ(mm().Allocate(16, 16, MemLabelId(MemLabelIdentifier(kMemLabelCount + 500))), nullptr);
    // Negative numbers must be caught as well, before they are used as an index.
    EXPECT_EQ(mm().Allocate(16, 16, MemLabelId(MemLabelIdentifier(-3))), nullptr);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Memory label 610 has no allocator"), std::string::npos) << out;
    EXPECT_NE(out.find("Memory label -3 has no allocator"), std::string::npos) << out;
}

TEST_F(MemoryManagerTest, TempLabelsWithoutATempAllocatorFallBackToTheDefault)
{
    // Takes, grows and frees a block through the free functions under one temporary label. It
    // checks that the calls succeed, not which allocator answers.
    void* p = malloc_internal(300, 16, kMemTempAlloc, 0, "", __LINE__);
    ASSERT_NE(p, nullptr);
    void* q = realloc_internal(p, 600, 16, kMemTempAlloc, 0, "", __LINE__);
    ASSERT_NE(q, nullptr);
    free_alloc_internal(q, kMemTempAlloc);
}

TEST_F(MemoryManagerTest, ManyThreadsAllocateAndFreeUnderLoad)
{
    // Atomic because the five runs of the work below can add to it at the same time.
    std::atomic<int> corrupt(0);
    auto work = [&](int seed) {
        std::vector<std::pair<unsigned char*, size_t>> live;
        // Each run has its own generator seeded from its number, so the runs differ from one
        // another but repeat from one execution to the next. The unsigned arithmetic wraps by
        // design.
        uint32_t state = uint32_t(seed) * 2654435761u + 1;
        for (int i = 0; i < 20000; ++i)
        {
            state = state * 1664525u + 1013904223u;
            // The top four bits give 0 to 15, so ten rolls in sixteen allocate while fewer than 64
            // blocks are live; otherwise the newest is freed. High bits are used because the low
            // bits of such a generator repeat quickly.
            if (live.size() < 64 && (state >> 28) < 10)
            {
                // Sizes from 1 to 3000 bytes, so small and larger blocks are mixed in one run.
                size_t size = 1 + (state >> 8) % 3000;
                unsigned char* p = static_cast<unsigned char*>(malloc_internal(size, 16, kMemDefault, 0, "", __LINE__));
                // The seeds 1 to 4 and 9 differ, so a block handed to two threads would end up
                // holding a foreign byte.
                memset(p, seed, size);
                live.push_back({p, size});
            }
            else if (!live.empty())
            {
                auto [p, size] = live.back();
                live.pop_back();
                // The first and last bytes are where an overlap with a neighbouring block would
                // show.
                if (p[0] != seed || p[size - 1] != seed)
                    corrupt++;
                free_alloc_internal(p, kMemDefault);
            }
        }
        for (auto [p, size] : live)
            free_alloc_internal(p, kMemDefault);
    };
    std::vector<std::thread> threads;
    for (int t = 1; t <= 4; ++t)
        threads.emplace_back(work, t);
    // The calling thread works alongside the four others, so its own path through the allocators
    // is under load at the same time.
    work(9);
    for (std::thread& t : threads)
        t.join();
    // Read after the joins, when no run can add to it any more.
    EXPECT_EQ(corrupt.load(), 0);
    EXPECT_TRUE(ValidateAllocatorIntegrity(kMemDefault));
}

#if !ORLIM_SYSTEM_ALLOCATOR
#if defined(ORLIM_THREAD_SANITIZER)
// The thread checker's runtime brings its own global operator new, which the linker takes
// before the engine's even when the engine is linked into the program.
#define SKIP_WHERE_THE_CHECKER_OWNS_NEW() GTEST_SKIP() << "the thread checker's operator new answers in place of the engine's"
#else
// Does nothing but still takes a semicolon. The other form returns from the function it stands in,
// so the macro belongs directly in a test's body.
#define SKIP_WHERE_THE_CHECKER_OWNS_NEW() (void)0
#endif

// A throwing new that cannot be served writes the report and ends the process; the
// nothrow forms give null.
TEST_F(MemoryManagerTest, ThrowingNewNeverReturnsNullAndNothrowNewDoes)
{
    SKIP_WHERE_THE_CHECKER_OWNS_NEW();
    // This style runs the test program anew for each death test instead of going on in a forked
    // copy, which matters once a process has started threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    AllowLogged outOfMemory(LogType_Error, "Could not allocate memory: System out of memory!");
    // 2^62 bytes, more than the address space of a process can hold, so the request fails however
    // much memory the machine has.
    const size_t kHuge = size_t(1) << 62;
    // Lambdas without captures convert to a plain function pointer, so the different forms of new
    // fit in one table.
    typedef void* (*Form)(size_t);
    struct Case { const char* name; Form form; };
    const Case kThrowing[] = {
        {"new", [](size_t n) { return ::operator new(n); }},
        {"new[]", [](size_t n) { return ::operator new[](n); }},
        {"aligned new", [](size_t n) { return ::operator new(n, std::align_val_t(64)); }},
        {"aligned new[]", [](size_t n) { return ::operator new[](n, std::align_val_t(64)); }},
        {"labelled new", [](size_t n) { return ::operator new(n, kMemDefault, false, 16, "", __LINE__); }},
    };
    // Each form has to end the child process with the report on its error stream. If new returned,
    // even with null, the statement would run to its end and the death test would fail.
    for (const Case& c : kThrowing)
    {
        // The report goes to the console: sent to the stream the death test reads.
        EXPECT_DEATH({
            dup2(2, 1);
            void* volatile p = c.form(kHuge);
            fprintf(stderr, "returned %p\n", p);
        }, "Could not allocate memory: System out of memory!") << c.name;
    }
    const Case kNothrow[] = {
        {"nothrow new", [](size_t n) { return ::operator new(n, std::nothrow); }},
        {"nothrow new[]", [](size_t n) { return ::operator new[](n, std::nothrow); }},
        {"nothrow aligned new", [](size_t n) { return ::operator new(n, std::align_val_t(64), std::nothrow); }},
    };
    testing::internal::CaptureStdout();
    for (const Case& c : kNothrow)
    {
        // volatile keeps the compiler from dropping the allocation or assuming its result.
        void* volatile p = c.form(kHuge);
        EXPECT_EQ(p, nullptr) << c.name;
    }
    // Ends the capture and discards the text; the null results are what this part checks.
    testing::internal::GetCapturedStdout();
}

TEST_F(MemoryManagerTest, GlobalNewGoesThroughTheManager)
{
    SKIP_WHERE_THE_CHECKER_OWNS_NEW();
    // An array of no elements must still have an address of its own, and the owner must report at
    // least four bytes for it.
    int* p = new int[0];
    BaseAllocator* owner = mm().GetAllocatorContainingPtr(p);
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(owner, mm().GetAllocator(kMemNewDelete));
    EXPECT_GE(owner->GetPtrSize(p), 4u);
    delete[] p;

    // Alignment 64 is above what plain new promises, so the compiler picks the form that takes an
    // alignment.
    struct alignas(64) Wide { char bytes[64]; };
    Wide* w = new Wide;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(w) % 64, 0u);
    EXPECT_NE(mm().GetAllocatorContainingPtr(w), nullptr);
    delete w;

    // A thousand characters do not fit inside the string object, so its buffer has to come from
    // operator new.
    std::string text(1000, 'x');
    EXPECT_NE(mm().GetAllocatorContainingPtr(text.data()), nullptr);
}
#endif

TEST_F(MemoryManagerTest, BuiltInAllocatorsAndTheLabelsTheyServe)
{
    // The order matters: the position in this list is the index GetAllocatorName takes.
    const char* kNames[] = {"ALLOC_DEFAULT", "ALLOC_TEMP_JOB", "ALLOC_GFX", "ALLOC_CACHEOBJECTS", "ALLOC_TYPETREE", "ALLOC_PROFILER"};
    ASSERT_EQ(mm().GetAllocatorCount(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_STREQ(mm().GetAllocatorName(i), kNames[i]);

    // ALLOC_DEFAULT_THREAD, ALLOC_GFX_THREAD and ALLOC_TEMP_THREAD serve labels below but are not
    // among the six indexed allocators.
    struct Case { MemLabelId label; const char* allocator; };
    const Case kCases[] = {
        {kMemDefault, "ALLOC_DEFAULT"}, {kMemNewDelete, "ALLOC_DEFAULT"}, {kMemTempOverflow, "ALLOC_DEFAULT"},
        {kMemThread, "ALLOC_DEFAULT_THREAD"}, {kMemGfxThread, "ALLOC_GFX_THREAD"},
        {kMemTempAlloc, "ALLOC_TEMP_THREAD"}, {kMemTempJobAlloc, "ALLOC_TEMP_JOB"},
        {kMemDynamicGeometry, "ALLOC_GFX"}, {kMemVertexData, "ALLOC_GFX"}, {kMemImmediateGeometry, "ALLOC_GFX"},
        {kMemGeometry, "ALLOC_GFX"}, {kMemBatchedGeometry, "ALLOC_GFX"}, {kMemTexture, "ALLOC_GFX"},
        {kMemTextureCache, "ALLOC_CACHEOBJECTS"}, {kMemSerialization, "ALLOC_CACHEOBJECTS"}, {kMemFile, "ALLOC_CACHEOBJECTS"},
        {kMemTypeTree, "ALLOC_TYPETREE"}, {kMemProfiler, "ALLOC_PROFILER"}, {kMemMemoryProfiler, "ALLOC_PROFILER"},
        {kMemMemoryProfilerString, "ALLOC_PROFILER"}, {kMemShader, "ALLOC_DEFAULT"}, {kMemParticles, "ALLOC_DEFAULT"},
    };
    for (const Case& c : kCases)
        EXPECT_STREQ(mm().GetAllocator(c.label)->GetName(), c.allocator) << GetMemLabelName(c.label);
}

TEST_F(MemoryManagerTest, TempAllocOnTheMainThreadUsesItsStack)
{
    void* p = mm().Allocate(1000, 16, kMemTempAlloc);
    EXPECT_EQ(mm().GetAllocatorContainingPtr(p), mm().GetAllocator(kMemTempAlloc));
    // The main thread's temporary block must be at least 512 KB.
    EXPECT_GE(mm().GetFrameTempAllocator()->GetCurrentAllocator()->GetBlockSize(), 512u * 1024);
    mm().Deallocate(p, kMemTempAlloc);
    // Holds if nothing else on this thread still has a temporary block when the test runs.
    EXPECT_TRUE(mm().GetFrameTempAllocator()->GetCurrentAllocator()->IsEmpty());

    void* job = mm().Allocate(1000, 16, kMemTempJobAlloc);
    EXPECT_EQ(mm().GetAllocatorContainingPtr(job), mm().GetAllocator(kMemTempJobAlloc));
    mm().Deallocate(job, kMemTempJobAlloc);
}

TEST_F(MemoryManagerTest, ReallocatingUnderAnotherLabelMovesTheBlock)
{
    char* p = static_cast<char*>(mm().Allocate(3000, 16, kMemDefault));
    strcpy(p, "moves between allocators");
    // A smaller size could stay in place, but the label belongs to another allocator, so the block
    // has to move and is freed under the new label afterwards.
    char* q = static_cast<char*>(mm().Reallocate(p, 2000, 16, kMemTexture));
    ASSERT_NE(q, nullptr);
    EXPECT_NE(q, p);
    EXPECT_STREQ(q, "moves between allocators");
    EXPECT_EQ(mm().GetAllocatorContainingPtr(q), mm().GetAllocator(kMemTexture));
    mm().Deallocate(q, kMemTexture);
}

TEST_F(MemoryManagerTest, FrameMaintenanceFreesMainBlocksReleasedOnWorkers)
{
    // The casts to this type are not checked at run time, so it must match what the manager really
    // creates for the label.
    typedef DualThreadAllocator<DynamicHeapAllocator<LowLevelAllocator> > Dual;
    BaseAllocator* gfx = static_cast<Dual*>(mm().GetAllocator(kMemTexture))->GetMainAllocator();
    size_t before = gfx->GetAllocatedMemorySize();
    void* p = mm().Allocate(5000, 16, kMemTexture);
    EXPECT_GT(gfx->GetAllocatedMemorySize(), before);
    // The join makes sure that the worker's free has happened before the size is read; it is still
    // counted, as the main heap has not yet taken the block back.
    std::thread([&] { mm().Deallocate(p, kMemTexture); }).join();
    EXPECT_GT(gfx->GetAllocatedMemorySize(), before) << "queued for the main thread";
    MemoryManager::FrameMaintenance(false);
    EXPECT_EQ(gfx->GetAllocatedMemorySize(), before);

    // A pointer no allocator owns, freed on a worker, is not taken for a main-heap block.
    int* system = static_cast<int*>(malloc(sizeof(int)));
    std::thread([&] { mm().Deallocate(system, kMemTexture); }).join();
    // Works off the queue, so a pointer put there by mistake would be handed to the main heap
    // here.
    MemoryManager::FrameMaintenance(false);
}

// The manager's own path to the main heaps' slab pages keeps the dual allocator's order:
// a block freed on a worker is queued, and the main thread's next request that reaches
// the heaps frees it before it is served.
TEST_F(MemoryManagerTest, SlabBlocksFreedOnAWorkerAreFreedBeforeTheMainThreadsNextHeapRequest)
{
    typedef DualThreadAllocator<DynamicHeapAllocator<LowLevelAllocator> > Dual;
    BaseAllocator* heap = static_cast<Dual*>(mm().GetAllocator(kMemTexture))->GetMainAllocator();
    void* warm = mm().Allocate(1000, 16, kMemTexture);
    // Counted with warm already taken. With N here, p makes N + 1 and stays counted after the
    // worker's free; the request for q drops it to N and adds itself, N + 1 again; freeing q and
    // warm leaves N - 1.
    const int before = heap->GetNumberOfAllocations();
    void* p = mm().Allocate(1000, 16, kMemTexture);
    ASSERT_EQ(heap->GetNumberOfAllocations(), before + 1);
    std::thread([&] { mm().Deallocate(p, kMemTexture); }).join();
    EXPECT_EQ(heap->GetNumberOfAllocations(), before + 1) << "queued for the main thread";

    // 64 bytes are served before the heaps are reached, so this request neither drains the queue
    // nor changes the heap's count.
    void* small = mm().Allocate(64, 16, kMemTexture);
    EXPECT_EQ(heap->GetNumberOfAllocations(), before + 1) << "served by the buckets: no drain";
    void* q = mm().Allocate(1000, 16, kMemTexture);
    EXPECT_EQ(heap->GetNumberOfAllocations(), before + 1) << "the queued block went first";
    EXPECT_EQ(mm().GetAllocatorContainingPtr(q), mm().GetAllocator(kMemTexture));
    for (void* block : {q, small, warm})
        mm().Deallocate(block, kMemTexture);
    EXPECT_EQ(heap->GetNumberOfAllocations(), before - 1);
}

// And a worker heap's slab block freed under its label on the main thread goes back to
// the worker heap at once, whatever the main heap's own pages hold.
TEST_F(MemoryManagerTest, WorkerHeapSlabBlocksFreedOnTheMainThreadGoBackAtOnce)
{
    typedef DualThreadAllocator<DynamicHeapAllocator<LowLevelAllocator> > Dual;
    Dual* dual = static_cast<Dual*>(mm().GetAllocator(kMemDefault));
    std::vector<void*> mainBlocks;
    mainBlocks.reserve(8);
    // Live blocks of the same sizes in the main heap, so a free that went by size or label alone
    // could pick the wrong heap.
    for (size_t size : {size_t(200), size_t(1000), size_t(4000)})
        mainBlocks.push_back(mm().Allocate(size, 16, kMemDefault));
    const int mainBefore = dual->GetMainAllocator()->GetNumberOfAllocations();
    const int workerBefore = dual->GetThreadAllocator()->GetNumberOfAllocations();
    void* workerBlocks[3] = {};
    std::thread([&] {
        int i = 0;
        for (size_t size : {size_t(200), size_t(1000), size_t(4000)})
            workerBlocks[i++] = mm().Allocate(size, 16, kMemDefault);
    }).join();
    ASSERT_EQ(dual->GetThreadAllocator()->GetNumberOfAllocations(), workerBefore + 3);
    for (void* p : workerBlocks)
        mm().Deallocate(p, kMemDefault);
    // No frame maintenance comes first: in this direction the block is not queued, and the main
    // heap's count must not move either.
    EXPECT_EQ(dual->GetThreadAllocator()->GetNumberOfAllocations(), workerBefore);
    EXPECT_EQ(dual->GetMainAllocator()->GetNumberOfAllocations(), mainBefore);
    for (void* p : mainBlocks)
        mm().Deallocate(p, kMemDefault);
}

TEST_F(MemoryManagerTest, SmallBlocksOfEveryThreadComeFromTheBuckets)
{
    // The two labels belong to different allocators and the requests come from different threads,
    // yet both small blocks must lie in this one.
    BaseAllocator* bucket = mm().GetBucketAllocator();
    void* main = mm().Allocate(64, 16, kMemDefault);
    void* other = nullptr;
    std::thread([&] { other = mm().Allocate(64, 16, kMemVertexData); }).join();
    EXPECT_TRUE(bucket->Contains(main));
    EXPECT_TRUE(bucket->Contains(other));
    mm().Deallocate(other, kMemVertexData);
    mm().Deallocate(main, kMemDefault);
}

// Blocks of the default heap's slab pages answer every query the manager makes, and a
// mixed run leaves the totals as it found them.
TEST_F(MemoryManagerTest, DefaultHeapBlocksAreOwnedSizedAndCountedAcrossTheSlabLimit)
{
    BaseAllocator* defaultAllocator = mm().GetAllocator(kMemDefault);
    auto* mainHeap = static_cast<DualThreadAllocator<DynamicHeapAllocator<LowLevelAllocator> >*>(defaultAllocator)->GetMainAllocator();
    // Reserved first: the vector itself comes from the manager.
    std::vector<std::pair<unsigned char*, size_t>> live;
    // Nine sizes times three alignments make 27 entries, so the vector does not grow while the
    // totals are compared.
    live.reserve(64);
    const size_t allocatedBefore = mm().GetTotalAllocatedMemory();
    const int countBefore = mainHeap->GetNumberOfAllocations();
    // Sizes just below, at and just above 1024 and 4096, where an error of one byte in a limit
    // would show.
    for (size_t size : {size_t(129), size_t(512), size_t(1024), size_t(1025), size_t(2048), size_t(4095), size_t(4096), size_t(4097), size_t(9000)})
        for (size_t align : {size_t(16), size_t(64), size_t(4096)})
        {
            unsigned char* p = static_cast<unsigned char*>(mm().Allocate(size, align, kMemDefault));
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % align, 0u) << size << " " << align;
            EXPECT_EQ(mm().GetAllocatorContainingPtr(p), defaultAllocator) << size;
            EXPECT_GE(defaultAllocator->GetPtrSize(p), size);
            // The low byte of the size marks the block: 129 for 129 bytes, 1 for 4097.
            memset(p, int(size & 0xFF), size);
            live.push_back({p, size});
        }
    // Across the limit both ways, through the manager.
    for (auto& [p, size] : live)
    {
        // 129 becomes 4226 and 4096 becomes 8193; going down, 4097 becomes 97, while 9000 becomes
        // 5000 and stays above 4096.
        const size_t grown = size <= 4096 ? 4097 + size : size - 4000;
        unsigned char* q = static_cast<unsigned char*>(mm().Reallocate(p, grown, 16, kMemDefault));
        ASSERT_NE(q, nullptr);
        // Compares the bytes both sizes share, for 4097 to 97 the first 97. The mark comes from
        // the old size, so size may not be updated until after this loop.
        for (size_t i = 0; i < std::min(size, grown); ++i)
            ASSERT_EQ(q[i], size & 0xFF) << size << " -> " << grown;
        // The entry is held by reference, so the last loop frees the moved block and not the
        // address it had before.
        p = q;
        size = grown;
    }
    for (auto [p, size] : live)
        mm().Deallocate(p, kMemDefault);
    EXPECT_EQ(mm().GetTotalAllocatedMemory(), allocatedBefore);
    EXPECT_EQ(mainHeap->GetNumberOfAllocations(), countBefore);
}
