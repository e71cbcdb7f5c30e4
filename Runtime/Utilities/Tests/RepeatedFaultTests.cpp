#include <gtest/gtest.h>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Utilities/RepeatedFault.h"
#include "Runtime/Utilities/Sanitizers.h"

#include <string>
#include <utility>
#include <vector>

namespace
{
typedef std::vector<std::pair<std::string, uint32_t>> SaidCounts;

// The engine heaps' bytes in use, where the engine's allocators serve the program's own.
bool EngineBytesInUse(size_t& bytes)
{
#if ORLIM_SYSTEM_ALLOCATOR || ORLIM_THREAD_SANITIZER
    (void)bytes;
    return false;
#else
    if (!GetMemoryManager().IsActive())
        return false;
    bytes = GetMemoryManager().GetTotalAllocatedMemory();
    return true;
#endif
}
}

// A peer or a file can make every message distinct: the table of texts stays bounded, and a
// text it lets go with times not said yet is said with their number as it goes.
TEST(RepeatedFaultsByTextTest, AFloodOfDistinctTextsKeepsTheTableBoundedAndSaysWhatItDrops)
{
    RepeatedFaultsByText faults;
    SaidCounts dropped;
    const auto say = [&](const std::string& text, uint32_t unsaid) { dropped.emplace_back(text, unsaid); };
    const std::string repeated = "Repeated fault";
    EXPECT_EQ(faults.Count(repeated, say), 1u);
    EXPECT_EQ(faults.Count(repeated, say), 0u);
    EXPECT_EQ(faults.Count(repeated, say), 0u);

    size_t before = 0, after = 0;
    const bool measured = EngineBytesInUse(before);
    const int kFlood = 20000;
    const std::string padding(200, 'x');
    for (int i = 0; i < kFlood; ++i)
        ASSERT_EQ(faults.Count("Distinct fault " + std::to_string(i) + padding, say), 1u) << i;
    if (measured && EngineBytesInUse(after))
    {
        EXPECT_LT(after, before + 1024 * 1024) << "the texts' table grew with the flood";
    }

    // Each flood text was said at once; only the repeated one had times to say.
    EXPECT_EQ(dropped, (SaidCounts{{repeated, 2}}));
    // Forgotten, the repeated text is new again: said at once.
    EXPECT_EQ(faults.Count(repeated, say), 1u);
    SaidCounts unsaid;
    faults.TakeUnsaid([&](const std::string& text, uint32_t count) { unsaid.emplace_back(text, count); });
    EXPECT_TRUE(unsaid.empty());
}

// A text counted often stays in the table through a flood of others: it is not said again
// at once, and its times are all said at the end.
TEST(RepeatedFaultsByTextTest, AFrequentTextOutlivesAFloodOfOthers)
{
    RepeatedFaultsByText faults;
    SaidCounts dropped;
    const auto say = [&](const std::string& text, uint32_t unsaid) { dropped.emplace_back(text, unsaid); };
    const std::string frequent = "Frequent fault";
    EXPECT_EQ(faults.Count(frequent, say), 1u);
    for (int i = 0; i < 10000; ++i)
    {
        faults.Count("Passing fault " + std::to_string(i), say);
        EXPECT_EQ(faults.Count(frequent, say), 0u) << i;
    }
    EXPECT_TRUE(dropped.empty());
    SaidCounts unsaid;
    faults.TakeUnsaid([&](const std::string& text, uint32_t count) { unsaid.emplace_back(text, count); });
    EXPECT_EQ(unsaid, (SaidCounts{{frequent, 10000}}));
}
