/*
 * Pins the packed layout of texts, the cursor's movement over a mixed record and the growth
 * policy, so that a change to any of them shows up here.
 */
#include "Runtime/Profiler/SerializationUtility.h"
#include <gtest/gtest.h>
#include <cstring>

TEST(SerializationUtilityTest, StringsArePaddedToWholeIntsWithAtLeastOneZeroByte)
{
    struct Case { const char* text; size_t ints; };
    const Case kCases[] = { { "", 1 }, { "abc", 1 }, { "abcd", 2 }, { "abcdefg", 2 }, { "abcdefgh", 3 } };
    for (const Case& c : kCases)
    {
        dynamic_array<int> array(kMemDefault);
        // The leading -1 shows that WriteString appends after existing content and leaves it
        // alone.
        array.push_back(-1);
        WriteString(array, c.text);
        ASSERT_EQ(array.size(), 1 + c.ints) << c.text;
        EXPECT_EQ(array[0], -1);
        const char* packed = reinterpret_cast<const char*>(array.data() + 1);
        EXPECT_STREQ(packed, c.text);
        for (size_t i = strlen(c.text); i < c.ints * 4; ++i)
            EXPECT_EQ(packed[i], 0) << c.text << " byte " << i;
    }
}

TEST(SerializationUtilityTest, IntArraysRoundTripThroughTheCursor)
{
    dynamic_array<int> array(kMemDefault);
    const int values[] = { 5, -6, 7 };
    WriteIntArray(array, values, 3);
    WriteIntArray(array, values, 0);
    WriteIntArray(array, values, -2);
    WriteString(array, "name");
    WriteIntArray(array, values + 1, 2);
    // 3 + 2 + 2 ints: the counts 0 and -2 append nothing, and "name" takes a second int for its
    // NUL.
    ASSERT_EQ(array.size(), 7u);

    const int* cursor = array.data();
    int read[3] = {};
    ReadIntArray(&cursor, read, 3);
    EXPECT_EQ(read[1], -6);
    EXPECT_STREQ(reinterpret_cast<const char*>(cursor), "name");
    // Steps over the two ints of "name" by hand, as ReadIntArray moves the cursor only past its
    // own ints.
    cursor += 2;
    ReadIntArray(&cursor, read, 0);
    ReadIntArray(&cursor, read, 2);
    EXPECT_EQ(read[0], -6);
    EXPECT_EQ(read[1], 7);
    EXPECT_EQ(cursor, array.data() + array.size());
}

TEST(SerializationUtilityTest, GrowthDoublesTheCapacity)
{
    dynamic_array<int> array(kMemDefault);
    array.reserve(4);
    const int values[] = { 1, 2, 3, 4, 5 };
    WriteIntArray(array, values, 4);
    WriteIntArray(array, values, 1);
    EXPECT_EQ(array.capacity(), 8u);
    // Needs 10 ints at capacity 8, so it doubles to 16; the next append needs 15 and fits.
    WriteIntArray(array, values, 5);
    WriteIntArray(array, values, 5);
    EXPECT_EQ(array.capacity(), 16u);
}
