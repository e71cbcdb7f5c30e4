/*
 * Packs small arrays into the float, integer and quaternion vectors and checks the stored bits as
 * well as the values read back. Items lie back to back, starting at the lowest bit of the first
 * byte, so the expected bytes can be worked out by hand. Where a format loses precision, the tests
 * pin the exact level or the largest allowed error.
 */
#include <gtest/gtest.h>
#include <cmath>
#include "Runtime/Graphics/Mesh/PackedBitVector.h"
#include "Runtime/Math/Quaternion.h"

TEST(PackedFloatVector, EqualValuesTakeNoBits)
{
    const float values[3] = {1, 1, 1};
    PackedFloatVector v;
    v.PackFloats(values, 1, 4, 3, 8, false);
    // With a range of 0 the start value alone describes the data, so unpacking must produce 1
    // without any stream to read.
    EXPECT_EQ(v.GetBitSize(), 0);
    EXPECT_TRUE(v.GetData().empty());
    EXPECT_EQ(v.GetStart(), 1.0f);
    EXPECT_EQ(v.GetRange(), 0.0f);
    float out[3] = {0, 0, 0};
    v.UnpackFloats(out, 1, 4);
    EXPECT_EQ(out[2], 1.0f);
}

TEST(PackedFloatVector, LevelsAreRoundedIntoTheStream)
{
    const float values[3] = {0, 0.5f, 1};
    PackedFloatVector v;
    v.PackFloats(values, 1, 4, 3, 2, false);
    ASSERT_EQ(v.GetData().size(), 1u);
    // Two bits give levels 0 to 3: 0.5 * 3 = 1.5 rounds to 2, and 0 | 2 << 2 | 3 << 4 = 0x38.
    // Level 2 reads back as 2/3.
    EXPECT_EQ(v.GetData()[0], 0x38) << "levels 0, 2, 3";
    float out[3];
    v.UnpackFloats(out, 1, 4);
    EXPECT_FLOAT_EQ(out[1], 0.6666667f);
    EXPECT_EQ(out[2], 1.0f);
}

// Above 24 bits the single-precision level of the largest value rounds up to 2^b; its
// low bits would be 0 and the largest value would read back as the smallest.
TEST(PackedFloatVector, TheLargestValueKeepsTheTopLevelAtEveryWidth)
{
    const float values[3] = {0.0f, 0.25f, 1.0f};
    for (int bits : {8, 24, 25, 31, 32})
    {
        PackedFloatVector v;
        v.PackFloats(values, 1, 4, 3, bits, false);
        ASSERT_EQ(v.GetBitSize(), bits);
        float out[3] = {-1, -1, -1};
        v.UnpackFloats(out, 1, 4);
        EXPECT_EQ(out[0], 0.0f) << bits;
        // The shift is done in 64 bits because the width reaches 32.
        EXPECT_NEAR(out[1], 0.25f, 0.5 / double((uint64_t(1) << bits) - 1) + 1e-7) << bits << " bits: within half a step";
        EXPECT_EQ(out[2], 1.0f) << bits << " bits: the largest value";
    }
}

TEST(PackedFloatVector, AdjustmentAddsTheRangesBits)
{
    const float values[2] = {0, 4};
    PackedFloatVector v;
    v.PackFloats(values, 1, 4, 2, 16, true);
    // A range of 4 adds log2(4) = 2 bits to the 16 asked for.
    EXPECT_EQ(v.GetBitSize(), 18);
}

TEST(PackedFloatVector, UnpackingFromAnItemStartsAtItsBit)
{
    // Items of 3 bits: item 4 starts at stream bit 12.
    const float values[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    PackedFloatVector v;
    v.PackFloats(values, 1, 4, 8, 3, false);
    float out[2];
    v.UnpackFloats(out, 1, 4, 4, 2);
    EXPECT_EQ(out[0], 4.0f);
    // Item 5 covers bits 15 to 17, so reading it crosses a byte boundary.
    EXPECT_EQ(out[1], 5.0f);
}

TEST(PackedIntVector, BitsFitTheLargestValue)
{
    struct Case { std::vector<uint32_t> values; int bits; std::vector<uint8_t> bytes; };
    // 5 needs 3 bits, and 5 | 1 << 3 = 0x0D.
    const Case kCases[] = {
        {{5, 1}, 3, {0x0D}},
        {{0, 0, 0}, 0, {}},
        {{65535}, 16, {0xFF, 0xFF}},
    };
    for (const Case& c : kCases)
    {
        PackedIntVector v;
        v.PackInts(c.values.data(), int(c.values.size()));
        EXPECT_EQ(v.GetBitSize(), c.bits);
        EXPECT_EQ(std::vector<uint8_t>(v.GetData().begin(), v.GetData().end()), c.bytes);
        // Prefilled with 99 so that the zero-bit case proves the zeros are written.
        std::vector<uint32_t> out(c.values.size(), 99);
        v.UnpackInts(out.data());
        EXPECT_EQ(out, c.values);
    }
}

TEST(PackedQuatVector, IdentityTruncatesToItsLevels)
{
    const Quaternionf identity(0, 0, 0, 1);
    PackedQuatVector v;
    v.PackQuats(&identity, 1);
    ASSERT_EQ(v.GetData().size(), 4u);
    const uint32_t word = uint32_t(v.GetData()[0]) | uint32_t(v.GetData()[1]) << 8 | uint32_t(v.GetData()[2]) << 16 | uint32_t(v.GetData()[3]) << 24;
    // The low two bits name the dropped component, 3 for w, and the third bit holds its sign.
    EXPECT_EQ(word & 7, 3u);
    // Zero lies mid-range: 0.5 * 511 = 255.5 truncates to 255, and 0.5 * 1023 = 511.5 to 511, so
    // zeros read back slightly negative.
    EXPECT_EQ((word >> 3) & 0x1FF, 255u);
    EXPECT_EQ((word >> 12) & 0x3FF, 511u);
    EXPECT_EQ((word >> 22) & 0x3FF, 511u);
    Quaternionf out;
    v.UnpackQuats(&out);
    EXPECT_NEAR(out.x, -0.0019569, 1e-6);
    EXPECT_NEAR(out.y, -0.00097752, 1e-7);
    EXPECT_NEAR(out.w, 0.9999971, 1e-6);

    const Quaternionf negative(0, -1, 0, 0);
    v.PackQuats(&negative, 1);
    // 5 = 4 | 1: the sign bit is set and y is dropped.
    EXPECT_EQ(v.GetData()[0] & 7, 5);
}

TEST(PackedQuatVector, ADamagedItemRebuildsAFiniteComponent)
{
    // Three stored components of 1 leave no unit length for the fourth.
    const Quaternionf beyond(1, 1, 1, 1);
    PackedQuatVector v;
    v.PackQuats(&beyond, 1);
    Quaternionf out;
    v.UnpackQuats(&out);
    // The tie drops x; 1 - 3 = -2 must give 0 here, not the NaN of its square root.
    EXPECT_EQ(out.x, 0.0f);
    EXPECT_FLOAT_EQ(out.w, 1.0f);
}
