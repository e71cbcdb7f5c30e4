/*
 * Checks that tick conversions lose nothing, that division truncates and that subtraction stops at
 * zero instead of wrapping.
 */
#include <gtest/gtest.h>
#include "Runtime/Profiler/TimeHelper.h"

namespace
{
TEST(TimeHelper, ConversionsRoundTrip)
{
    // The last value, one hour in nanoseconds, needs more than 32 bits, so a narrowing conversion
    // would fail.
    const uint64_t kTicks[] = { 0, 1, 999, 16666667, 3600ull * 1000000000ull };
    for (uint64_t ticks : kTicks)
        EXPECT_EQ(ProfileTimeToAbsoluteTime(GetProfileTime(ticks)), ticks) << ticks;
}

TEST(TimeHelper, DivideAbsoluteTimeIsIntegerDivision)
{
    EXPECT_EQ(DivideAbsoluteTime(1000, 3), 333u);
    EXPECT_EQ(DivideAbsoluteTime(1000, 1), 1000u);
    EXPECT_EQ(DivideAbsoluteTime(2, 3), 0u);
}

TEST(TimeHelper, SubtractAbsoluteTimeClampsAtZero)
{
    EXPECT_EQ(SubtractAbsoluteTimeClamp(5, 7), 0u);
    EXPECT_EQ(SubtractAbsoluteTimeClamp(7, 5), 2u);
    EXPECT_EQ(SubtractAbsoluteTimeClamp(UINT64_MAX, 0), UINT64_MAX);
}
}
