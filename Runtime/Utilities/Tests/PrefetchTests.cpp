#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>
#include "Runtime/Utilities/Prefetch.h"

namespace
{
    // A readable page followed by one that faults on any access.
    struct GuardedPage
    {
        size_t size = size_t(sysconf(_SC_PAGESIZE));
        char* base = static_cast<char*>(mmap(nullptr, 2 * size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        GuardedPage() { EXPECT_EQ(mprotect(base + size, size, PROT_NONE), 0); }
        ~GuardedPage() { munmap(base, 2 * size); }
        char* End() const { return base + size; }
    };

    struct Record
    {
        char bytes[448];
    };
}

// Spans of every length up to the page's end, of sizes known and unknown to the compiler: the
// requests that fall past the span land on the guard page and must not fault.
TEST(PrefetchTest, SpansEndingAtAFaultingPageNeverFault)
{
    GuardedPage page;
    ASSERT_NE(page.base, MAP_FAILED);
    volatile size_t sizes[] = {0, 1, 63, 64, 65, 127, 128, 129, 448, 1000, 1024, 1025, 4000};
    for (size_t i = 0; i < sizeof(sizes) / sizeof(sizes[0]); ++i)
    {
        const size_t bytes = sizes[i];
        if (bytes <= page.size)
            PrefetchBytes(page.End() - bytes, bytes);
    }
    PrefetchBytes(page.End() - sizeof(Record), sizeof(Record));
    PrefetchBytes(page.End() - 1, sizeof(Record));
    PrefetchBytes(page.End(), 16 * 64);
    PrefetchBytes(nullptr, sizeof(Record));
    PrefetchBytes(nullptr, sizes[8]);
    SUCCEED();
}

// The request without the null test, for the sizes a walk asks for (a transform, a game
// object) and for sizes the compiler does not know: every line it asks for past the span lands
// on the guard page, whatever the span's alignment.
TEST(PrefetchTest, SpansWithoutNullTestEndingAtAFaultingPageNeverFault)
{
    GuardedPage page;
    ASSERT_NE(page.base, MAP_FAILED);
    volatile size_t sizes[] = {1, 63, 64, 65, 120, 128, 129, 224, 1024, 1025, 4000};
    for (size_t i = 0; i < sizeof(sizes) / sizeof(sizes[0]); ++i)
        for (size_t misalign : {0, 1, 32, 63})
        {
            const size_t bytes = sizes[i];
            if (bytes + misalign <= page.size)
                PrefetchSpan(page.End() - bytes - misalign, bytes);
        }
    PrefetchSpan(page.End() - 120, 120);
    PrefetchSpan(page.End() - 224 - 16, 224);
    PrefetchSpan(page.End() - 1, sizeof(Record));
    PrefetchSpan(page.End(), 16 * 64);
    SUCCEED();
}

// Objects of every size and alignment that end at a faulting page or just before it: asking
// for every line they touch, their last byte's included, never faults.
TEST(PrefetchTest, ObjectsEndingAtAFaultingPageNeverFault)
{
    GuardedPage page;
    ASSERT_NE(page.base, MAP_FAILED);
    volatile size_t sizes[] = {1, 2, 63, 64, 65, 120, 224, 256, 1000, 1024, 1025, 4000};
    for (size_t i = 0; i < sizeof(sizes) / sizeof(sizes[0]); ++i)
        for (size_t misalign : {0, 1, 32, 63})
        {
            const size_t bytes = sizes[i];
            if (bytes + misalign <= page.size)
                PrefetchObject(page.End() - bytes - misalign, bytes);
        }
    PrefetchObject(page.End() - sizeof(Record), sizeof(Record));
    PrefetchObject(page.End() - sizeof(Record) - 7, sizeof(Record));
    PrefetchObject(page.End() - 1, 1);
    SUCCEED();
}
