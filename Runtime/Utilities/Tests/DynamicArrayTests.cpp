/*
 * Checks dynamic_array's growth, memory labels, views of external storage, insertion, alignment,
 * moving and swapping. Tracked counts its live objects to reveal missed or doubled destruction,
 * and Values turns an array into a vector that can be compared whole. The capacity tests pin down
 * exact numbers, so a change of growth policy shows up here.
 */
#include <gtest/gtest.h>
#include <cstdint>
#include <string>
#include "Runtime/Utilities/dynamic_array.h"

namespace
{
// Counts live instances so that every construction is matched by a destruction.
struct Tracked
{
    // Shared by the tests that use Tracked, so they set it to zero before making any objects.
    static int s_Live;
    int value;
    Tracked(int v = 0) : value(v) { ++s_Live; }
    Tracked(const Tracked& o) : value(o.value) { ++s_Live; }
    // The moved-from object still counts as live, as its destructor has yet to run. The -1 it is
    // left with shows that something was moved out of it.
    Tracked(Tracked&& o) noexcept : value(o.value) { o.value = -1; ++s_Live; }
    // Assignment makes no new object, so the count stays as it is.
    Tracked& operator=(const Tracked&) = default;
    Tracked& operator=(Tracked&&) = default;
    ~Tracked() { --s_Live; }
};
int Tracked::s_Live = 0;

template<typename Array>
std::vector<int> Values(const Array& a)
{
    std::vector<int> out;
    for (const auto& e : a)
        out.push_back(int(e));
    return out;
}
}

TEST(DynamicArray, PushBackDoublesCapacityFromOne)
{
    dynamic_array<int> a;
    std::vector<size_t> capacities;
    for (int i = 0; i < 9; ++i)
    {
        a.push_back(i);
        capacities.push_back(a.capacity());
    }
    // A full array doubles: the fifth push finds 4 of 4 slots taken and goes to 8, the ninth goes
    // from 8 to 16.
    EXPECT_EQ(capacities, (std::vector<size_t>{1, 2, 4, 4, 8, 8, 8, 8, 16}));
    EXPECT_EQ(Values(a), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(DynamicArray, GrowthTakesNeededSizeWhenLargerThanDouble)
{
    dynamic_array<int> a(3, 7);
    EXPECT_EQ(a.capacity(), 3u);
    int more[10] = {};
    // 3 + 10 elements need 13 slots, more than twice 3, so the capacity becomes exactly 13. The
    // next push needs 14, less than twice 13, and gets 26.
    a.insert(a.end(), more, more + 10);
    EXPECT_EQ(a.capacity(), 13u);
    a.push_back(1);
    EXPECT_EQ(a.capacity(), 26u);

    dynamic_array<int> b;
    b.resize_uninitialized(5);
    EXPECT_EQ(b.capacity(), 5u);
    // Growing from 5 to 6 with true passed takes double the old capacity, 10, rather than 6.
    b.resize_uninitialized(6, true);
    EXPECT_EQ(b.capacity(), 10u);
}

TEST(DynamicArray, KeepsItsMemoryLabel)
{
    dynamic_array<int> a(kMemString);
    a.push_back(1);
    EXPECT_EQ(a.get_memory_label(), kMemString);
    dynamic_array<int> b;
    EXPECT_EQ(b.get_memory_label(), kMemDynamicArray);
    b = a; // assignment keeps the destination's label
    EXPECT_EQ(b.get_memory_label(), kMemDynamicArray);
    EXPECT_EQ(Values(b), (std::vector<int>{1}));
}

TEST(DynamicArray, ViewOfExternalStorageIsCopiedBeforeGrowing)
{
    int external[4] = {10, 20, 30, 40};
    {
        dynamic_array<int> view(external, 4, kMemDefault);
        EXPECT_FALSE(view.owns_data());
        EXPECT_EQ(view.capacity(), 4u);
        EXPECT_EQ(view.data(), external);

        // A view's capacity equals its size, so the first push needs new storage. The four
        // elements are copied there and the array owns its data from then on.
        view.push_back(50);
        EXPECT_TRUE(view.owns_data());
        EXPECT_NE(view.data(), external);
        EXPECT_EQ(view.capacity(), 8u);
        EXPECT_EQ(Values(view), (std::vector<int>{10, 20, 30, 40, 50}));
        view[0] = 99;
    }
    EXPECT_EQ(external[0], 10); // neither changed after the copy nor freed
}

TEST(DynamicArray, AssignmentOverAViewCopiesIntoOwnedStorage)
{
    int external[3] = {1, 2, 3};
    dynamic_array<int> view(external, 3, kMemDefault);
    dynamic_array<int> source{7, 8};
    // Two elements would fit in the three external slots, but writing there would change memory
    // that the array does not own.
    view = source;
    EXPECT_TRUE(view.owns_data());
    EXPECT_EQ(Values(view), (std::vector<int>{7, 8}));
    EXPECT_EQ(external[0], 1);

    const dynamic_array<int> otherView(external, 3, kMemDefault);
    // Copying a view gives owned storage too, so the copy does not depend on how long the external
    // array lives.
    dynamic_array<int> copyOfView(otherView);
    EXPECT_TRUE(copyOfView.owns_data());
    EXPECT_NE(copyOfView.data(), external);
}

TEST(DynamicArray, AssignExternalReleasesOwnedStorage)
{
    Tracked::s_Live = 0;
    dynamic_array<Tracked> a;
    a.resize(5);
    EXPECT_EQ(Tracked::s_Live, 5);
    Tracked external[2] = {Tracked(4), Tracked(5)};
    // The five owned elements are destroyed and the view constructs none, so the two in external
    // are all that is left.
    a.assign_external(external, external + 2);
    EXPECT_EQ(Tracked::s_Live, 2);
    EXPECT_FALSE(a.owns_data());
    EXPECT_EQ(a.size(), 2u);
    EXPECT_EQ(a[1].value, 5);
    // Had the growth moved the elements, Tracked's move constructor would have left -1 in
    // external[0].
    a.push_back(Tracked(6)); // copied, never moved out of the view
    EXPECT_EQ(external[0].value, 4);
    EXPECT_EQ(a.size(), 3u);
}

TEST(DynamicArray, ElementsAreConstructedAndDestroyedInBalance)
{
    Tracked::s_Live = 0;
    {
        dynamic_array<Tracked> a;
        for (int i = 0; i < 100; ++i)
            a.emplace_back(i);
        a.insert(a.begin() + 10, 3, Tracked(-5));
        a.erase(a.begin(), a.begin() + 20);
        a.resize(50);
        a.erase_swap_back(a.begin());
        a.pop_back();
        dynamic_array<Tracked> copy = a;
        copy.shrink_to_fit();
        // 100 added, 3 inserted and 20 erased leave 83; resize cuts that to 50, and the two single
        // removals leave 48. The copy doubles it to 96.
        EXPECT_EQ(Tracked::s_Live, 96);
        a.clear();
        EXPECT_EQ(Tracked::s_Live, 48);
    }
    EXPECT_EQ(Tracked::s_Live, 0);
}

// Byte arrays take the filled insert in one write: the gap must hold the value and
// nothing around it may move or change.
TEST(DynamicArray, AFilledInsertOfBytesHoldsTheValueAndKeepsItsNeighbours)
{
    struct Case { size_t size, at, count; };
    // Covers an empty array, both ends, the middle, and gaps much larger than the tail behind
    // them.
    const Case cases[] = { { 0, 0, 0 }, { 0, 0, 1 }, { 5, 0, 3 }, { 5, 2, 100 }, { 5, 5, 17 }, { 300, 150, 4096 } };
    for (const Case& c : cases)
    {
        dynamic_array<uint8_t> a;
        for (size_t i = 0; i < c.size; ++i)
            a.push_back(uint8_t(i * 7 + 1));
        a.insert(a.begin() + c.at, c.count, uint8_t(0xA5));
        ASSERT_EQ(a.size(), c.size + c.count) << c.at;
        for (size_t i = 0; i < a.size(); ++i)
        {
            // An element behind the gap came from count places earlier: with size 5, at 2 and
            // count 100, index 103 was element 3 and holds 3 * 7 + 1 = 22. Inside the gap the
            // subtraction may wrap, but its result is not used there.
            const size_t original = i < c.at ? i : i - c.count;
            const uint8_t expected = i >= c.at && i < c.at + c.count ? uint8_t(0xA5) : uint8_t(original * 7 + 1);
            ASSERT_EQ(a[i], expected) << "size " << c.size << " at " << c.at << " index " << i;
        }
    }
}

TEST(DynamicArray, InsertAndEraseKeepOrder)
{
    struct Case { std::vector<int> start; size_t at; std::vector<int> inserted; std::vector<int> expected; };
    // The last case inserts five elements before a tail of two, so the new ones reach past the old
    // end.
    const Case kCases[] = {
        {{}, 0, {1, 2}, {1, 2}},
        {{1, 2, 3}, 0, {9}, {9, 1, 2, 3}},
        {{1, 2, 3}, 3, {9, 8}, {1, 2, 3, 9, 8}},
        {{1, 2, 3}, 1, {}, {1, 2, 3}},
        {{1, 2, 3}, 0, {}, {1, 2, 3}},
        {{1, 2, 3, 4}, 2, {7, 7, 7, 7, 7}, {1, 2, 7, 7, 7, 7, 7, 3, 4}},
    };
    for (const Case& c : kCases)
    {
        dynamic_array<std::string> a;
        for (int v : c.start)
            a.push_back(std::to_string(v));
        std::vector<std::string> inserted;
        for (int v : c.inserted)
            inserted.push_back(std::to_string(v));
        a.insert(a.begin() + c.at, inserted.begin(), inserted.end());
        std::vector<int> got;
        for (const std::string& s : a)
            got.push_back(std::stoi(s));
        EXPECT_EQ(got, c.expected) << "at " << c.at;
        // Erasing exactly what was inserted must restore the start, also when that range is empty.
        a.erase(a.begin() + c.at, a.begin() + c.at + c.inserted.size());
        got.clear();
        for (const std::string& s : a)
            got.push_back(std::stoi(s));
        EXPECT_EQ(got, c.start);
    }
}

TEST(DynamicArray, InsertingNothingLeavesElementsIntact)
{
    dynamic_array<std::string> a;
    for (const char* s : {"a long text beyond the small buffer", "b", "c"})
        a.push_back(s);
    // size_t(0) selects the count form of insert. Shifting the tail by zero places would move
    // strings onto themselves, which can lose their text; the long first string has its own heap
    // storage and would show it.
    a.insert(a.begin(), size_t(0), std::string("x"));
    a.insert(a.begin() + 1, a.begin(), a.begin());
    EXPECT_EQ(a[0], "a long text beyond the small buffer");
    EXPECT_EQ(a[1], "b");
    EXPECT_EQ(a[2], "c");
}

TEST(DynamicArray, InsertingItsOwnElementsWhileGrowing)
{
    dynamic_array<std::string> a;
    a.push_back("a");
    a.push_back("b");
    a.insert(a.begin(), a.begin(), a.end()); // the source range moves as it grows
    // The argument refers to an element of the array, and four of four slots are full, so it has
    // to survive the reallocation.
    a.push_back(a[0]);
    // Here there is room, but the tail shifts. "ababa" has its last element at index 4; read after
    // the shift, that slot would hold the b from index 3 instead of a.
    a.insert(a.begin() + 1, a.back());
    std::string joined;
    for (const std::string& s : a)
        joined += s;
    EXPECT_EQ(joined, "aababa");
}

TEST(DynamicArray, HonoursRequestedAlignment)
{
    dynamic_array<uint8_t, 64> a;
    for (int i = 0; i < 100; ++i)
    {
        a.push_back(uint8_t(i));
        // Checked after each push because growth allocates a new block, which must be aligned
        // again.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(a.data()) % 64, 0u);
    }
}

TEST(DynamicArray, MoveLeavesSourceEmptyAndSwapExchanges)
{
    dynamic_array<int> a{1, 2, 3};
    const int* storage = a.data();
    dynamic_array<int> b(std::move(a));
    // The same pointer shows that the storage was handed over rather than copied.
    EXPECT_EQ(b.data(), storage);
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(a.capacity(), 0u);

    dynamic_array<int> c(kMemString);
    c.swap(b);
    EXPECT_EQ(Values(c), (std::vector<int>{1, 2, 3}));
    // Swap exchanges the labels together with the storage, whereas assignment keeps the label of
    // the destination.
    EXPECT_EQ(c.get_memory_label(), kMemDynamicArray);
    EXPECT_EQ(b.get_memory_label(), kMemString);
}
