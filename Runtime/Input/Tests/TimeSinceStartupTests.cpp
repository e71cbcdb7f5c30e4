#include "Runtime/Input/TimeSinceStartup.h"
#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include <vector>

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

namespace
{
double s_FakeNow = 0.0;
double FakeSource() { return s_FakeNow; }
}

TEST(TimeSinceStartupTest, BackwardStepsOverOneSecondAreAbsorbed)
{
    s_FakeNow = 1000.0;
    StartupClock clock(FakeSource);
    EXPECT_EQ(clock.Read(), 0.0);
    s_FakeNow = 1005.0;
    EXPECT_EQ(clock.Read(), 5.0);
    // Back by 10 s: the reading holds, then grows from there.
    s_FakeNow = 995.0;
    EXPECT_EQ(clock.Read(), 5.0);
    s_FakeNow = 996.0;
    EXPECT_EQ(clock.Read(), 6.0);
    // A second jump right after the first: continuous again.
    s_FakeNow = 980.0;
    EXPECT_EQ(clock.Read(), 6.0);
    s_FakeNow = 980.25;
    EXPECT_EQ(clock.Read(), 6.25);
    // Back by half a second: passes through.
    s_FakeNow = 979.75;
    EXPECT_EQ(clock.Read(), 5.75);
    // Forward jumps pass through unchanged.
    s_FakeNow = 1979.75;
    EXPECT_EQ(clock.Read(), 1005.75);
}

TEST(TimeSinceStartupTest, ConcurrentReadersNeverSeeAHalfAppliedCorrection)
{
    static std::atomic<int> s_Ticks(0);
    // Every 1000th reading jumps 50 s back.
    StartupClock clock([]() -> double {
        int tick = s_Ticks.fetch_add(1);
        return tick * 0.001 - (tick / 1000) * 50.0;
    });
    std::atomic<int> wentBack(0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back([&] {
            double previous = -1.0;
            for (int i = 0; i < 20000; ++i)
            {
                double now = clock.Read();
                if (now < previous)
                    ++wentBack;
                previous = now;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wentBack.load(), 0);
}
