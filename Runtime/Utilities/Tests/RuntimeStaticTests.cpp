#include <gtest/gtest.h>
#include <cstdint>
#include <cstdio>
#include <unistd.h>
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
int gConstructed;
int gDestructed;

struct alignas(64) Counted
{
    Counted() { ++gConstructed; }
    ~Counted() { ++gDestructed; }
};

RuntimeStatic<Counted> s_AtInitialize(kMemUtility, 64, "Testing", "AtInitialize");
RuntimeStatic<Counted> s_OnFirstUse(kMemUtility, 64, "Testing", "", kRuntimeStaticCreateOnFirstUse);
RuntimeStatic<int> s_LongName(kMemUtility, 16, "0123456789012345678901234567890123456789", nullptr, kRuntimeStaticCreateOnFirstUse);

TEST(RuntimeStatic, CreatedByRuntimeInitializeOrOnFirstUse)
{
    // The test program's main ran RuntimeInitialize before this.
    ASSERT_TRUE(s_AtInitialize.IsInitialized());
    EXPECT_EQ(reinterpret_cast<uintptr_t>(s_AtInitialize.Get()) % 64, 0u);
    EXPECT_STREQ(s_AtInitialize.GetObjectName(), "AtInitialize");

    // Another test, or an earlier run of this one, may have used the slot already.
    s_OnFirstUse.Destroy();
    EXPECT_FALSE(s_OnFirstUse.IsInitialized());
    Counted* created = s_OnFirstUse.Get();
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(s_OnFirstUse.Get(), created);
    // One object per slot: the one made at initialisation and the one made on first use.
    EXPECT_EQ(gConstructed - gDestructed, 2);
}

TEST(RuntimeStatic, RuntimeCleanupDestroysEverySlot)
{
    s_OnFirstUse.Get();
    EXPECT_EXIT(
        {
            int before = gDestructed;
            RegisterRuntimeInitializeAndCleanup::ExecuteCleanup();
            fprintf(stderr, "destroyed %d, left %d\n", gDestructed - before, s_AtInitialize.IsInitialized() + s_OnFirstUse.IsInitialized());
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "destroyed 2, left 0");
}

TEST(RuntimeStatic, LongNamesAreCut)
{
    EXPECT_STREQ(s_LongName.GetAreaName(), "01234567890123456789012345678901");
    EXPECT_STREQ(s_LongName.GetObjectName(), "");
    EXPECT_EQ(*s_LongName, 0); // value-initialised: a plain type starts zeroed
}
}
