/*
 * Pins down the exact values the ID generator hands out, which checks slot order and version
 * arithmetic together. An ID is the version shifted up by 24 bits plus the slot index, so
 * 0x02000001 is slot 1 in its second use. Each test builds its own generator, because the expected
 * values depend on all creates and destroys before them.
 */
#include "Runtime/Utilities/UniqueIDGenerator.h"
#include <gtest/gtest.h>
#include <vector>

TEST(UniqueIDGeneratorTest, FreedSlotIsReusedWithTheNextVersion)
{
    UniqueIDGenerator ids(kMemDefault);
    EXPECT_EQ(ids.CreateID(), 0x01000001u);
    EXPECT_EQ(ids.CreateID(), 0x01000002u);
    ids.DestroyID(0x01000001u);
    EXPECT_EQ(ids.CreateID(), 0x02000001u);
    EXPECT_FALSE(ids.Exists(0x01000001u));
    EXPECT_TRUE(ids.Exists(0x02000001u));
    EXPECT_TRUE(ids.Exists(0x01000002u));
    EXPECT_FALSE(ids.Exists(0x01000003u)) << "beyond the slot count";
    EXPECT_FALSE(ids.Exists(0)) << "slot 0 is reserved";
}

TEST(UniqueIDGeneratorTest, PureIndexAdvancesTheVersionAllTheSame)
{
    UniqueIDGenerator ids(kMemDefault);
    EXPECT_EQ(ids.CreatePureIndex(), 1u);
    EXPECT_TRUE(ids.Exists(0x01000001u));
    ids.DestroyPureIndex(1);
    EXPECT_EQ(ids.CreateID(), 0x02000001u);
}

TEST(UniqueIDGeneratorTest, MostRecentlyFreedIsReusedFirst)
{
    UniqueIDGenerator ids(kMemDefault);
    for (int i = 0; i < 5; ++i)
        ids.CreatePureIndex();
    ids.DestroyPureIndex(2);
    ids.DestroyPureIndex(4);
    // Freeing 2 and then 4 leaves the chain 4, 2, 6. Slot 6 does not exist yet, so reaching it
    // makes the table grow.
    EXPECT_EQ(ids.CreatePureIndex(), 4u);
    EXPECT_EQ(ids.CreatePureIndex(), 2u);
    EXPECT_EQ(ids.CreatePureIndex(), 6u);
}

TEST(UniqueIDGeneratorTest, DestroyAllIndicesFreesFromTheHighestSlotDown)
{
    UniqueIDGenerator ids(kMemDefault);
    for (int i = 0; i < 3; ++i)
        ids.CreatePureIndex();
    ids.DestroyAllIndices();
    EXPECT_EQ(ids.CreatePureIndex(), 3u);
    EXPECT_EQ(ids.CreatePureIndex(), 2u);
    EXPECT_EQ(ids.CreatePureIndex(), 1u);
    EXPECT_EQ(ids.CreatePureIndex(), 4u);
}

TEST(UniqueIDGeneratorTest, VersionWrapsFrom255ToZero)
{
    UniqueIDGenerator ids(kMemDefault);
    UniqueSmallID id = 0;
    // Round i hands out version (i + 1) modulo 256, so the last round, i = 255, gives version 0.
    // The ID is still not 0, because its slot index is 1.
    for (int i = 0; i < 256; ++i)
    {
        id = ids.CreateID();
        ids.DestroyID(id);
    }
    EXPECT_EQ(id, 0x00000001u);
    EXPECT_EQ(ids.CreateID(), 0x01000001u);
}

TEST(UniqueIDGeneratorTest, ManyLiveIDsStayDistinctAndExist)
{
    UniqueIDGenerator ids(kMemDefault);
    std::vector<UniqueSmallID> live;
    for (int i = 0; i < 10000; ++i)
        live.push_back(ids.CreateID());
    for (size_t i = 0; i < live.size(); i += 2)
        ids.DestroyID(live[i]);
    for (size_t i = 0; i < live.size(); ++i)
        EXPECT_EQ(ids.Exists(live[i]), i % 2 == 1) << i;
}

TEST(UniqueIDGeneratorTest, CleanupLeavesAGeneratorThatHandsOutNothing)
{
    UniqueIDGenerator ids(kMemDefault);
    UniqueSmallID id = ids.CreateID();
    ids.Cleanup();
    EXPECT_FALSE(ids.Exists(id));
    EXPECT_EQ(ids.CreateID(), 0u);
}
