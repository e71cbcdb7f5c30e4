#include "Runtime/Threads/PlatformSemaphore.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Threads/ThreadSpecificValue.h"
#include <gtest/gtest.h>
#include <atomic>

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

TEST(PlatformSemaphoreTest, EverySignalReleasesOneWait)
{
    Channel channel;
    channel.items.Create();
    Thread producers[kProducers], consumers[kProducers];
    for (int i = 0; i < kProducers; ++i)
    {
        consumers[i].Run(Consume, &channel);
        producers[i].Run(Produce, &channel);
    }
    for (int i = 0; i < kProducers; ++i)
    {
        producers[i].WaitForExit();
        consumers[i].WaitForExit();
    }
    EXPECT_EQ(channel.consumed.load(), kProducers * kItemsPerProducer);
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
