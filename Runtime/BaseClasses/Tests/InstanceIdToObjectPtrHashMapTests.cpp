#include <gtest/gtest.h>
#include <cstdint>
#include <map>
#include <random>
#include <vector>
#include "Runtime/BaseClasses/InstanceIdToObjectPtrHashMap.h"

namespace
{
    Object* FakeObject(int instanceID) { return reinterpret_cast<Object*>(uintptr_t(uint32_t(instanceID)) * 16 + 16); }

    // IDs whose search starts in the given bucket of a table of bucketCount buckets.
    std::vector<int> IDsStartingAt(size_t bucket, size_t bucketCount, size_t count)
    {
        std::vector<int> ids;
        for (int id = 1; ids.size() < count; ++id)
            if ((InstanceIDHashFunctor()(id) & (bucketCount - 1)) == bucket)
                ids.push_back(id);
        return ids;
    }

    // The map holds exactly the reference's entries, found both by lookup and by a walk.
    void ExpectSameEntries(const InstanceIdToObjectPtrHashMap& map, const std::map<int, Object*>& reference, const char* what)
    {
        ASSERT_EQ(map.size(), reference.size()) << what;
        for (const auto& entry : reference)
            ASSERT_EQ(map.Lookup(entry.first), entry.second) << what << ": ID " << entry.first;
        size_t walked = 0;
        for (const InstanceIdToObjectPair& pair : map)
        {
            ++walked;
            auto it = reference.find(pair.first);
            ASSERT_TRUE(it != reference.end()) << what << ": the walk met ID " << pair.first;
            ASSERT_EQ(pair.second, it->second) << what;
        }
        EXPECT_EQ(walked, reference.size()) << what;
    }

    // The map holds exactly the IDs the predicate names among those given, each with its
    // fake object, found both by lookup and by a walk: the check for large tables.
    template<class Holds>
    void ExpectExactly(const InstanceIdToObjectPtrHashMap& map, const std::vector<int>& ids, Holds holds, const char* what)
    {
        size_t held = 0;
        for (int id : ids)
        {
            const bool expected = holds(id);
            held += expected;
            ASSERT_EQ(map.Lookup(id), expected ? FakeObject(id) : nullptr) << what << ": ID " << id;
        }
        ASSERT_EQ(map.size(), held) << what;
        size_t walked = 0;
        for (const InstanceIdToObjectPair& pair : map)
        {
            ++walked;
            ASSERT_TRUE(holds(pair.first)) << what << ": the walk met ID " << pair.first;
            ASSERT_EQ(pair.second, FakeObject(pair.first)) << what;
        }
        EXPECT_EQ(walked, held) << what;
    }
}

TEST(InstanceIDMap, GrowsAtHalfFullFromTheFirstSize)
{
    struct Case { size_t entries; size_t buckets; };
    // Created IDs run down by two from the managers' range, as the object model makes them.
    const Case kCases[] = { {1000, 131072}, {65535, 131072}, {65536, 262144}, {131071, 262144}, {131072, 524288}, {300000, 1048576} };
    for (const Case& c : kCases)
    {
        InstanceIdToObjectPtrHashMap map;
        std::vector<int> ids;
        for (size_t i = 0; i < c.entries; ++i)
        {
            ids.push_back(-2 * int(i) - 10000);
            ASSERT_TRUE(map.insert(InstanceIdToObjectPair(ids.back(), FakeObject(ids.back()))));
        }
        EXPECT_EQ(map.bucket_count(), c.buckets) << c.entries << " entries";
        ids.push_back(-9998);
        ExpectExactly(map, ids, [](int id) { return id != -9998; }, "after growing");
    }
}

TEST(InstanceIDMap, ReservingGrowsOnceAndNeverShrinksTheTable)
{
    InstanceIdToObjectPtrHashMap map;
    map.resize(200000);
    EXPECT_EQ(map.bucket_count(), 524288u);
    map.resize(10);
    EXPECT_EQ(map.bucket_count(), 524288u) << "a smaller reservation keeps the table";
    for (int i = 1; i <= 200000; ++i)
        map.insert(InstanceIdToObjectPair(i, FakeObject(i)));
    EXPECT_EQ(map.bucket_count(), 524288u) << "the reserved entries fit without growing";
}

TEST(InstanceIDMap, ShrinksOnlyFarBelowItsLoadAndNotBelowTheFirstSize)
{
    struct Case { int kept; size_t bucketsAfterNextInsert; };
    // 300000 entries need 2^20 buckets; the next insert shrinks only below a sixteenth
    // (65536 entries), to the size that holds twice the entries below half full, never
    // below 131072.
    const Case kCases[] = { {100000, 1048576}, {65536, 1048576}, {65535, 262144}, {40000, 262144}, {30000, 131072}, {10, 131072}, {0, 131072} };
    for (const Case& c : kCases)
    {
        InstanceIdToObjectPtrHashMap map;
        std::vector<int> ids(1, -7);
        for (int i = 1; i <= 300000; ++i)
        {
            ids.push_back(i);
            map.insert(InstanceIdToObjectPair(i, FakeObject(i)));
        }
        for (int i = c.kept + 1; i <= 300000; ++i)
            ASSERT_EQ(map.erase(i), 1u);
        EXPECT_EQ(map.bucket_count(), 1048576u) << "erasing alone never rehashes";
        map.insert(InstanceIdToObjectPair(-7, FakeObject(-7)));
        EXPECT_EQ(map.bucket_count(), c.bucketsAfterNextInsert) << c.kept << " kept";
        const int kept = c.kept;
        ExpectExactly(map, ids, [kept](int id) { return id <= kept; }, "after shrinking");
    }
}

TEST(InstanceIDMap, EraseAndReinsertInRunsThatWrapAroundTheTable)
{
    // Runs of IDs that all start in the last bucket, or next to it, so they wrap to the front
    // and mix with IDs that start there; erasing any of them must keep every other findable.
    const size_t kBuckets = 131072;
    const std::vector<int> last = IDsStartingAt(kBuckets - 1, kBuckets, 6);
    const std::vector<int> beforeLast = IDsStartingAt(kBuckets - 2, kBuckets, 3);
    const std::vector<int> first = IDsStartingAt(0, kBuckets, 4);
    std::vector<int> all;
    for (size_t i = 0; i < 6; ++i)
    {
        all.push_back(last[i]);
        if (i < beforeLast.size())
            all.push_back(beforeLast[i]);
        if (i < first.size())
            all.push_back(first[i]);
    }
    for (size_t erased = 0; erased < all.size(); ++erased)
    {
        InstanceIdToObjectPtrHashMap map;
        std::map<int, Object*> reference;
        for (int id : all)
        {
            map.insert(InstanceIdToObjectPair(id, FakeObject(id)));
            reference[id] = FakeObject(id);
        }
        ASSERT_EQ(map.bucket_count(), kBuckets);
        EXPECT_EQ(map.erase(all[erased]), 1u);
        EXPECT_EQ(map.erase(all[erased]), 0u) << "a second erase finds nothing";
        reference.erase(all[erased]);
        ExpectSameEntries(map, reference, "after one erase");
        EXPECT_TRUE(map.insert(InstanceIdToObjectPair(all[erased], FakeObject(all[erased] + 1))));
        reference[all[erased]] = FakeObject(all[erased] + 1);
        ExpectSameEntries(map, reference, "after the re-insert");
    }
}

TEST(InstanceIDMap, RandomInsertsAndErasesMatchAnOrderedMap)
{
    // Objects made and destroyed in any order, with IDs from a narrow range so that the same
    // IDs come back after they were erased.
    std::mt19937 random(79);
    InstanceIdToObjectPtrHashMap map(100);
    std::map<int, Object*> reference;
    for (int step = 0; step < 400000; ++step)
    {
        const int id = int(random() % 60000) - 30000;
        if (random() % 3 != 0)
        {
            const bool added = map.insert(InstanceIdToObjectPair(id, FakeObject(step)));
            EXPECT_EQ(added, id != 0 && reference.find(id) == reference.end()) << "ID " << id;
            if (added)
                reference[id] = FakeObject(step);
        }
        else
            EXPECT_EQ(map.erase(id), reference.erase(id)) << "ID " << id;
    }
    ExpectSameEntries(map, reference, "after the random steps");
    EXPECT_TRUE(map.Lookup(0) == nullptr);
    EXPECT_FALSE(map.insert(InstanceIdToObjectPair(0, FakeObject(1)))) << "ID 0 is the null reference";
    map.clear();
    EXPECT_TRUE(map.empty());
    EXPECT_TRUE(map.begin() == map.end());
}
