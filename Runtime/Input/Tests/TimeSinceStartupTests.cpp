#include "Runtime/Input/TimeSinceStartup.h"
#include <gtest/gtest.h>

TEST(TimeSinceStartupTest, TimeSinceStartupNeverGoesBack)
{
    double previous = GetTimeSinceStartup();
    EXPECT_GE(previous, 0.0);
    for (int i = 0; i < 10000; ++i)
    {
        double now = GetTimeSinceStartup();
        ASSERT_GE(now, previous);
        previous = now;
    }
}
