#include "Runtime/Threads/PlatformSemaphore.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Threads/ThreadSpecificValue.h"
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <ctime>
#include <dlfcn.h>

namespace
{
const int kItemsPerProducer = 5000;
const int kProducers = 3;

struct Channel
{
    PlatformSemaphore items;
    std::atomic<int> produced{0};
    std::atomic<int> consumed{0};
};

void* Produce(void* data)
{
    Channel* channel = static_cast<Channel*>(data);
    for (int i = 0; i < kItemsPerProducer; ++i)
    {
        channel->produced.fetch_add(1);
        channel->items.Signal();
    }
    return nullptr;
}

void* Consume(void* data)
{
    Channel* channel = static_cast<Channel*>(data);
    for (int i = 0; i < kItemsPerProducer; ++i)
    {
        channel->items.WaitForSignal();
        channel->consumed.fetch_add(1);
    }
    return nullptr;
}

// As many consumers as producers, run together to their end.
void ProduceAndConsume(Channel& channel, Thread::EntryFunction consume)
{
    Thread producers[kProducers], consumers[kProducers];
    for (int i = 0; i < kProducers; ++i)
    {
        consumers[i].Run(consume, &channel);
        producers[i].Run(Produce, &channel);
    }
    for (int i = 0; i < kProducers; ++i)
    {
        producers[i].WaitForExit();
        consumers[i].WaitForExit();
    }
}

TEST(PlatformSemaphoreTest, EverySignalReleasesOneWait)
{
    Channel channel;
    channel.items.Create();
    ProduceAndConsume(channel, Consume);
    EXPECT_EQ(channel.consumed.load(), kProducers * kItemsPerProducer);
    channel.items.Destroy();
}

// Consumers that wait a bounded time, or only take what is there, still take each signal
// once: every item is consumed, and once all are, a bounded wait and a try find none.
void* ConsumeWithinTime(void* data)
{
    Channel* channel = static_cast<Channel*>(data);
    int taken = 0;
    while (taken < kItemsPerProducer)
        if ((taken % 2 == 0) ? channel->items.WaitForSignal(0.001) : channel->items.TryWaitForSignal())
        {
            channel->consumed.fetch_add(1);
            ++taken;
        }
    return nullptr;
}

TEST(PlatformSemaphoreTest, ABoundedWaitAndATryTakeOneSignalEachAndNoneThatWasNotGiven)
{
    Channel channel;
    channel.items.Create();
    EXPECT_FALSE(channel.items.TryWaitForSignal());
    EXPECT_FALSE(channel.items.WaitForSignal(0.002));
    channel.items.Signal();
    channel.items.Signal();
    EXPECT_TRUE(channel.items.WaitForSignal(0.0));
    EXPECT_TRUE(channel.items.TryWaitForSignal());
    EXPECT_FALSE(channel.items.TryWaitForSignal());

    ProduceAndConsume(channel, ConsumeWithinTime);
    EXPECT_EQ(channel.consumed.load(), kProducers * kItemsPerProducer);
    EXPECT_FALSE(channel.items.WaitForSignal(0.002));
    EXPECT_FALSE(channel.items.TryWaitForSignal());

    // A long bound ends with the signal, not the time.
    Thread late;
    late.Run([](void* data) -> void* { static_cast<Channel*>(data)->items.Signal(); return nullptr; }, &channel);
    EXPECT_TRUE(channel.items.WaitForSignal(60.0));
    late.WaitForExit();
    channel.items.Destroy();
}

struct PerThread
{
    ThreadSpecificValue value;
    void* seenBefore = reinterpret_cast<void*>(1);
    void* seenAfter = nullptr;
};

void* UseOwnValue(void* data)
{
    PerThread* perThread = static_cast<PerThread*>(data);
    perThread->seenBefore = perThread->value;
    perThread->value = &perThread->seenAfter;
    perThread->seenAfter = perThread->value;
    return nullptr;
}

TEST(ThreadSpecificValueTest, EachThreadHasItsOwnValue)
{
    PerThread perThread;
    int mine = 0;
    perThread.value = &mine;
    Thread thread;
    thread.Run(UseOwnValue, &perThread);
    thread.WaitForExit();
    EXPECT_EQ(perThread.seenBefore, nullptr);
    EXPECT_EQ(perThread.seenAfter, &perThread.seenAfter);
    EXPECT_EQ(perThread.value.GetValue(), &mine);
}
}

// The program's wall clock, as every caller in it reads it, set the given seconds away from
// the system's: a clock stepped by its user or a time service, seen from this process.
static std::atomic<long> g_WallClockStep{0};

extern "C" int clock_gettime(clockid_t clock, struct timespec* time) noexcept
{
    using ClockGetTime = int (*)(clockid_t, struct timespec*);
    static const ClockGetTime systemClockGetTime = reinterpret_cast<ClockGetTime>(dlsym(RTLD_NEXT, "clock_gettime"));
    const int result = systemClockGetTime(clock, time);
    if (result == 0 && clock == CLOCK_REALTIME)
        time->tv_sec += g_WallClockStep.load(std::memory_order_relaxed);
    return result;
}

// A bounded wait lasts its bound whatever the wall clock says: a clock set back (or ahead)
// as the wait starts neither stretches it by the step nor ends it at once.
TEST(PlatformSemaphoreTest, ABoundedWaitLastsItsBoundWhenTheWallClockSteps)
{
    struct Case { long stepSeconds; };
    const Case kCases[] = { {3}, {-3}, {0} };
    PlatformSemaphore semaphore;
    semaphore.Create();
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.stepSeconds);
        g_WallClockStep.store(c.stepSeconds);
        const auto start = std::chrono::steady_clock::now();
        const bool signalled = semaphore.WaitForSignal(0.1);
        const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        g_WallClockStep.store(0);
        EXPECT_FALSE(signalled);
        EXPECT_GE(waited, 0.1);
        EXPECT_LT(waited, 1.5) << "the wait was stretched by the wall clock's step";
    }
    semaphore.Destroy();
}
