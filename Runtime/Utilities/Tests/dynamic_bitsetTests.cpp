/*
 * Resizes one bitset up, down and up again and looks at the raw 32-bit words as well as the bits,
 * because unused bits in the last word must stay clear.
 */
#include <gtest/gtest.h>
#include "Runtime/Utilities/dynamic_bitset.h"

TEST(dynamic_bitset, ResizeKeepsBitsFillsNewOnesAndClearsThePastTheEnd)
{
    dynamic_bitset bits(kMemBaseObject);
    bits.resize(40, false);
    bits.set(3);
    bits.set(39);
    bits.resize(70, true);
    EXPECT_TRUE(bits.test(3));
    EXPECT_FALSE(bits.test(4));
    EXPECT_TRUE(bits.test(39));
    for (size_t i = 40; i < 70; ++i)
        EXPECT_TRUE(bits.test(i)) << i;
    // Bits 3 and 39 survive, and 30 new ones are set: 2 + 30 = 32.
    EXPECT_EQ(bits.count(), 32u);
    EXPECT_EQ(bits.num_blocks(), 3u);
    EXPECT_EQ(bits.data()[2], (1u << 6) - 1) << "bits 64..69 set, the rest of the word clear";

    bits.resize(35);
    EXPECT_EQ(bits.data()[1], 0u) << "shrinking clears the cut-off bits";
    bits.resize(64, false);
    EXPECT_FALSE(bits.test(39)) << "bits regrown after a shrink take the fill value";
    EXPECT_TRUE(bits.test(3));

    dynamic_bitset copy(bits);
    EXPECT_EQ(copy.size(), 64u);
    EXPECT_TRUE(copy.test(3));
    // Changing the copy must leave the source alone, so each needs storage of its own.
    copy.reset(3);
    EXPECT_TRUE(bits.test(3));
    bits.clear();
    EXPECT_TRUE(bits.empty());
}
