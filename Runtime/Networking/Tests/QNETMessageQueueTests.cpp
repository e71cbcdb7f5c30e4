/*
 * Checks the queue that passes pointers between two threads and the bus built around such passing,
 * which recycles its buffers. Both are tested first on one thread, where order and counts are
 * exact, and then with one producer and one consumer under load. On the bus a buffer goes from
 * AcquireBuffer through ProducerPush and ConsumerPop to ConsumerRelease, after which it can be
 * acquired again.
 */
#include <gtest/gtest.h>
#include <atomic>
#include <cstdint>
#include <thread>
#include "Runtime/Networking/QNETMessageQueue.h"

using namespace QNET;

// The values are small integers cast to pointers and are never dereferenced. They start at 1, so
// none is null.
TEST(QNETMessageQueue, FirstInFirstOutWithACount)
{
    MessageQueue queue;
    void* value = nullptr;
    EXPECT_FALSE(queue.Pop(&value));
    for (intptr_t i = 1; i <= 5; ++i)
        ASSERT_TRUE(queue.Push(reinterpret_cast<void*>(i)));
    EXPECT_EQ(queue.GetCount(), 5u);
    for (intptr_t i = 1; i <= 5; ++i)
    {
        ASSERT_TRUE(queue.Pop(&value));
        EXPECT_EQ(reinterpret_cast<intptr_t>(value), i);
    }
    EXPECT_EQ(queue.GetCount(), 0u);
    EXPECT_FALSE(queue.Pop(&value));
}

TEST(QNETMessageQueue, OneProducerOneConsumerUnderLoad)
{
    // Values arrive complete and in order while nodes are recycled behind the consumer.
    MessageQueue queue;
    const intptr_t kCount = 200000;
    std::atomic<bool> failed(false);
    std::thread consumer([&]() {
        intptr_t expected = 1;
        // The consumer leaves after exactly kCount values, so a lost value would show as a test
        // that does not end.
        while (expected <= kCount)
        {
            void* value = nullptr;
            if (!queue.Pop(&value))
            {
                std::this_thread::yield();
                continue;
            }
            // A mismatch sets the flag but does not stop the loop, so the queue is still emptied
            // and join returns.
            if (reinterpret_cast<intptr_t>(value) != expected)
                failed = true;
            ++expected;
        }
    });
    for (intptr_t i = 1; i <= kCount; ++i)
    {
        // Keeps the backlog near 1000, which makes the producer reuse nodes instead of just
        // allocating 200000 of them.
        while (queue.GetCount() > 1000)
            std::this_thread::yield();
        ASSERT_TRUE(queue.Push(reinterpret_cast<void*>(i)));
    }
    consumer.join();
    EXPECT_FALSE(failed);
    EXPECT_EQ(queue.GetCount(), 0u);
}

TEST(QNETCommunicationBus, ElementsComeBackThroughTheReturnQueue)
{
    // The last argument is the limit. Two queued buffers are within it, and the third puts the bus
    // over it.
    InterThreadCommunicationBus bus("SentMessagesBus", sizeof(NetBuffer) + 2000, 4, 2);
    EXPECT_GE(bus.GetPayloadCapacity(), 2000u);
    NetBuffer* a = bus.AcquireBuffer();
    NetBuffer* b = bus.AcquireBuffer();
    NetBuffer* c = bus.AcquireBuffer();
    ASSERT_TRUE(a && b && c);
    EXPECT_NE(a, b);
    ASSERT_TRUE(bus.ProducerPush(a));
    ASSERT_TRUE(bus.ProducerPush(b));
    EXPECT_FALSE(bus.IsOverLimit());
    ASSERT_TRUE(bus.ProducerPush(c));
    EXPECT_TRUE(bus.IsOverLimit());
    EXPECT_EQ(bus.ConsumerPop(), a);
    EXPECT_EQ(bus.GetCount(), 2u);

    // Two holders: the buffer returns only when both let go.
    bus.AddReference(a);
    bus.ConsumerRelease(a);
    NetBuffer* fresh = bus.AcquireBuffer();
    EXPECT_NE(fresh, a);
    bus.ConsumerRelease(a);
    EXPECT_EQ(bus.AcquireBuffer(), a);
    EXPECT_EQ(a->refCount.load(), 1);
}

TEST(QNETCommunicationBus, BuffersCrossThreadsAndAreReused)
{
    InterThreadCommunicationBus bus("ReceivedMessagesBus", sizeof(NetBuffer) + 64, 16, 1024);
    const int kCount = 50000;
    std::atomic<int> returned(0);
    // The consumer hands every buffer back; the producer then takes from the return queue.
    std::thread consumer([&]() {
        int seen = 0;
        while (seen < kCount)
        {
            NetBuffer* buffer = static_cast<NetBuffer*>(bus.ConsumerPop());
            if (buffer == nullptr)
            {
                std::this_thread::yield();
                continue;
            }
            // Read before the release, since the producer may refill the buffer afterwards. All
            // numbers stay below 50000, so they fit in 16 bits without wrapping.
            if (buffer->length != static_cast<uint16_t>(seen))
                returned = -1000000;
            ++seen;
            bus.ConsumerRelease(buffer);
            ++returned;
        }
    });
    for (int i = 0; i < kCount; ++i)
    {
        // The bus reports being over its limit but leaves the waiting to the producer.
        while (bus.IsOverLimit())
            std::this_thread::yield();
        NetBuffer* buffer = bus.AcquireBuffer();
        ASSERT_NE(buffer, nullptr);
        buffer->length = static_cast<uint16_t>(i);
        ASSERT_TRUE(bus.ProducerPush(buffer));
    }
    consumer.join();
    EXPECT_EQ(returned.load(), kCount);
}
