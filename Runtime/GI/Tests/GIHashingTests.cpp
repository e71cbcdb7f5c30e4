// Hash sets and their diffs, the hash combiners and the quantised hashes.
#include <gtest/gtest.h>
#include "Runtime/GI/EnlightenHelpers.h"
#include "Runtime/GI/GIHashing.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

namespace
{
    Hash128 H(uint64_t a, uint64_t b = 0)
    {
        // Only the word left out defaults to zero, so H(3) is word 0 = 3 and word 1 = 0, which
        // makes the expected order of small hashes easy to read.
        Hash128 h;
        h.hashData.u64[0] = a;
        h.hashData.u64[1] = b;
        return h;
    }

    Hash128 Spooky(const void* data, size_t length, Hash128 seed = Hash128())
    {
        // SpookyHash reads its two seed words and then overwrites them with the result. The seed
        // is taken by value, so the caller's hash is untouched and calls can be nested to form a
        // chain.
        SpookyHash::Hash128(data, length, &seed.hashData.u64[0], &seed.hashData.u64[1]);
        return seed;
    }

    // Shows that the sets also work on elements that merely carry a hash; the payload differs
    // between two sets holding the same hash.
    struct Record
    {
        Hash128 hash;
        int payload;
    };
}

TEST(GIHashing, NeverChangedSetsAreZeroAndGiveNoJobs)
{
    SortedHashArray<Hash128> a, b;
    JobArray<Hash128, Hash128> jobs;
    EXPECT_EQ(a.GetCombinedHash(), Hash128());
    EXPECT_EQ(CompareHashes(a, b, jobs), 0);
    EXPECT_TRUE(jobs.addJobs.empty() && jobs.removeJobs.empty());
}

TEST(GIHashing, CompareGivesAddForWantedAndRemoveForCurrent)
{
    SortedHashArray<Hash128> current, wanted;
    current.push_back(H(1));
    current.push_back(H(2));
    wanted.push_back(H(3));
    wanted.push_back(H(2));
    JobArray<Hash128, Hash128> jobs;
    // H(2) is in both sets and gives no job; H(3) is only wanted and H(1) only current, so the
    // returned 2 counts adds and removes together.
    EXPECT_EQ(CompareHashes(current, wanted, jobs), 2);
    ASSERT_EQ(jobs.addJobs.size(), 1u);
    ASSERT_EQ(jobs.removeJobs.size(), 1u);
    EXPECT_EQ(jobs.addJobs[0], H(3));
    EXPECT_EQ(jobs.removeJobs[0], H(1));

    // The same two hashes pushed in the opposite order: insertion order must not count as a
    // difference.
    SortedHashArray<Hash128> same;
    same.push_back(H(2));
    same.push_back(H(1));
    JobArray<Hash128, Hash128> none;
    EXPECT_EQ(CompareHashes(current, same, none), 0);
}

TEST(GIHashing, ApplyingTheJobsMakesTheSetsEqual)
{
    SortedHashArray<Record> current, wanted;
    for (uint64_t h : {5, 1, 9, 3})
        current.push_back({H(h), int(h)});
    for (uint64_t h : {9, 2, 3, 8, 8})
        wanted.push_back({H(h), int(h) * 10});
    JobArray<Record, Record> jobs;
    // The second 8 collapses into the first, leaving 1, 3, 5, 9 against 2, 3, 8, 9: add 2 and 8,
    // remove 1 and 5, four jobs in all.
    EXPECT_EQ(CompareHashes(current, wanted, jobs), 4);
    ApplyJobArray(jobs, current);
    // Records 3 and 9 stay with payloads 3 and 9 where the wanted ones have 30 and 90, so the
    // combined hashes agree only because payloads take no part.
    EXPECT_EQ(current.GetCombinedHash(), wanted.GetCombinedHash());
    ASSERT_EQ(current.size(), 4u);
    const uint64_t expected[] = {2, 3, 8, 9};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(current[i].hash, H(expected[i]));
}

TEST(GIHashing, SortKeepsOneOfEqualHashesAndOrdersByBothWords)
{
    SortedHashArray<Hash128> set;
    // Word 0 decides first and word 1 breaks the tie between the two hashes starting with 2. The
    // all-ones word must come last, which a signed comparison would get wrong.
    for (const Hash128& h : {H(2, 1), H(1, 5), H(2, 0), H(1, 5), H(0xFFFFFFFFFFFFFFFFull, 0)})
        set.push_back(h);
    set.sort();
    ASSERT_EQ(set.size(), 4u);
    EXPECT_EQ(set[0], H(1, 5));
    EXPECT_EQ(set[1], H(2, 0));
    EXPECT_EQ(set[2], H(2, 1));
    EXPECT_EQ(set[3], H(0xFFFFFFFFFFFFFFFFull, 0));
}

TEST(GIHashing, RemovingAnAbsentHashChangesNothing)
{
    SortedHashArray<Hash128> set;
    set.remove(H(4));
    EXPECT_FALSE(set.HasChanged());
    EXPECT_EQ(set.GetCombinedHash(), Hash128());
    set.push_back(H(4));
    set.remove(H(4));
    EXPECT_EQ(set.size(), 0u);
    // The set is empty again, yet it counts as changed: the flag records that the set was touched,
    // not that its contents differ.
    EXPECT_TRUE(set.HasChanged());
}

TEST(GIHashing, CombinedHashIsTheChainOverTheSortedHashes)
{
    SortedHashArray<Hash128> set;
    set.push_back(H(9));
    set.push_back(H(3));
    const Hash128 three = H(3), nine = H(9);
    // 9 was pushed first, but the chain hashes the 16 bytes of 3 first and uses that result as the
    // seed for 9.
    EXPECT_EQ(set.GetCombinedHash(), Spooky(&nine, 16, Spooky(&three, 16)));
}

TEST(GIHashing, CombinersChainFromTheFirstInputInOrder)
{
    const Hash128 a = H(1, 2), b = H(3, 4), c = H(5, 6);
    // The first input serves as the seed and is not hashed as data, unlike in the array version
    // below, where even the first element is hashed from the default seed.
    EXPECT_EQ(CombineHashes(a, b, c), Spooky(&c, 16, Spooky(&b, 16, a)));
    EXPECT_NE(CombineHashes(a, b, c), CombineHashes(a, c, b));
    dynamic_array<Hash128> one(kMemTempAlloc);
    one.push_back(b);
    EXPECT_EQ(CombineHashesOrderDependent(one), Spooky(&b, 16));
    EXPECT_EQ(CombineHashesOrderDependent(dynamic_array<Hash128>(kMemTempAlloc)), Hash128());
}

TEST(GIHashing, QuantisationTruncatesThousandthsTowardZero)
{
    struct Case { float value; int32_t expected; };
    // The values fit v * 1000 + 0.5 cut toward zero: 0.0006 gives 1.1 and so 1, -0.0012 gives -0.7
    // and so 0, and -1 gives -999.5 and so -999.
    const Case kCases[] = {{0.0004f, 0}, {0.0006f, 1}, {-0.0012f, 0}, {0.0f, 0}, {1.0f, 1000}, {-1.0f, -999}};
    for (const Case& c : kCases)
    {
        const int32_t ints[3] = {c.expected, 0, 0};
        EXPECT_EQ(QuantisedVectorHash(Vector3f(c.value, 0, 0)), Spooky(ints, sizeof(ints))) << c.value;
    }
    Matrix4x4f m;
    // The elements alternate between 0 and 0.0004, which both quantise to 0, so the hash must
    // equal that of sixteen zero integers.
    for (int i = 0; i < 16; ++i)
        m.m_Data[i] = 0.0004f * float(i % 2);
    const int32_t zeros[16] = {};
    EXPECT_EQ(QuantisedMatrixHash(m), Spooky(zeros, sizeof(zeros)));
}

TEST(GIHashing, InstanceIdsRoundTripThroughGuids)
{
    for (int id : {0, 1, -1, 123456, -123456, 2147483647, -2147483647})
        EXPECT_EQ(GuidToInstanceId(InstanceIdToGuid(id)), id) << id;
    const Geo::GeoGuid negative = InstanceIdToGuid(-5);
    EXPECT_EQ(negative.A, 0u);
    // The low half of B holds the magnitude 5 and the high half is all ones for a negative id; A
    // stays zero.
    EXPECT_EQ(negative.B, 0xFFFFFFFF00000005ull);
    const Hash128 h = H(0x1122334455667788ull, 0x99);
    EXPECT_EQ(GuidToHash128(Hash128ToGuid(h)), h);
}
