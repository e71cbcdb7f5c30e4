/*
 * Checks a stream buffer in its threaded ring, growable and read-only modes. In the ring, written
 * data becomes readable on submit, and its space can be written again once the reader releases it.
 * The reader has to ask for the same types, sizes, alignments and chunk steps in the same order as
 * the writer, because both sides work out wraps and padding for themselves. The later tests run a
 * writer thread against the test's own thread on rings far smaller than the data.
 */
#include "Runtime/Threads/ThreadedStreamBuffer.h"
#include "Runtime/Threads/Thread.h"
#include <gtest/gtest.h>
#include <cstring>
#include <vector>

namespace
{
uint32_t WordAt(const ThreadedStreamBuffer& buffer, uint32_t offset)
{
    // Copied out rather than read through a cast pointer, so the offset needs no alignment.
    uint32_t value;
    memcpy(&value, buffer.GetBuffer() + offset, 4);
    return value;
}

TEST(ThreadedStreamBufferTest, DefaultStateAndDataToRead)
{
    ThreadedStreamBuffer buffer;
    EXPECT_EQ(buffer.GetBuffer(), nullptr);
    EXPECT_EQ(buffer.GetBufferSize(), 0u);

    buffer.Create(ThreadedStreamBuffer::kModeThreaded, 256);
    EXPECT_FALSE(buffer.HasDataToRead());
    // Half of the 256-byte ring.
    EXPECT_EQ(buffer.GetMaxNonStreamSize(), 128u);
    buffer.WriteValueType<uint32_t>(7);
    // The value is in the ring already, but the reader cannot see it before the submit.
    EXPECT_FALSE(buffer.HasDataToRead());
    EXPECT_FALSE(buffer.HasUnreleasedData());
    buffer.WriteSubmitData();
    EXPECT_TRUE(buffer.HasDataToRead());
    EXPECT_TRUE(buffer.HasUnreleasedData());
    EXPECT_EQ(buffer.ReadValueType<uint32_t>(), 7u);
    EXPECT_TRUE(buffer.HasUnreleasedData()) << "read but not yet released";
    buffer.ReadReleaseData();
    EXPECT_FALSE(buffer.HasDataToRead());
    EXPECT_FALSE(buffer.HasUnreleasedData());
    buffer.Destroy();
    EXPECT_EQ(buffer.GetBuffer(), nullptr);
}

TEST(ThreadedStreamBufferTest, ValueCrossingTheEndWrapsOnBothSides)
{
    ThreadedStreamBuffer buffer(ThreadedStreamBuffer::kModeThreaded, 1024);
    // Writes 254 words, which leaves both positions at 1016, 8 bytes before the end, once they are
    // read back.
    for (uint32_t i = 0; i < 1016 / 4; ++i)
        buffer.WriteValueType<uint32_t>(i);
    buffer.WriteSubmitData();
    for (uint32_t i = 0; i < 1016 / 4; ++i)
        ASSERT_EQ(buffer.ReadValueType<uint32_t>(), i);
    buffer.ReadReleaseData();

    const char kValue[16] = "sixteen bytes!!";
    // 16 bytes do not fit in the last 8, and the caller needs one unbroken block, so the whole
    // value moves to the start. That space is free only because the reader released it above.
    memcpy(buffer.GetWriteDataPointer(16, 4), kValue, 16);
    buffer.WriteSubmitData();
    EXPECT_EQ(memcmp(buffer.GetBuffer(), kValue, 16), 0);
    // Asked for the same size and alignment, the reader skips the same 8 bytes.
    const void* read = buffer.GetReadDataPointer(16, 4);
    EXPECT_EQ(read, buffer.GetBuffer());
    buffer.ReadReleaseData();
    EXPECT_FALSE(buffer.HasDataToRead());
}

TEST(ThreadedStreamBufferTest, StreamingLayoutOfChunks)
{
    ThreadedStreamBuffer buffer(ThreadedStreamBuffer::kModeGrowable, 0);
    // The length word comes first, then three chunks of 4 data bytes, each followed by a word of
    // 1234: 4 + 3 * 8 = 28 bytes. The last chunk has only "89" left and is filled up with zeros.
    buffer.WriteStreamingData("0123456789", 10, 4, 4);
    ASSERT_EQ(buffer.GetCurrentSize(), 4u + 3 * 8);
    EXPECT_EQ(WordAt(buffer, 0), 10u);
    EXPECT_EQ(memcmp(buffer.GetBuffer() + 4, "0123", 4), 0);
    EXPECT_EQ(WordAt(buffer, 8), 1234u);
    EXPECT_EQ(memcmp(buffer.GetBuffer() + 12, "4567", 4), 0);
    EXPECT_EQ(WordAt(buffer, 16), 1234u);
    EXPECT_EQ(memcmp(buffer.GetBuffer() + 20, "89\0\0", 4), 0);
    EXPECT_EQ(WordAt(buffer, 24), 1234u);

    char out[11] = {};
    buffer.ReadStreamingData(out, 10, 4, 4);
    EXPECT_STREQ(out, "0123456789");
}

TEST(ThreadedStreamBufferTest, GrowableBufferGrowsByTheLargerOfStepAndWrite)
{
    ThreadedStreamBuffer buffer(ThreadedStreamBuffer::kModeGrowable, 0);
    // 20000 is more than the growth step of 8192, so the buffer grows by the write itself. The
    // next write of 100 bytes finds it full and grows it by the step, to 28192.
    buffer.GetWriteDataPointer(20000, 4);
    EXPECT_EQ(buffer.GetBufferSize(), 20000u);
    buffer.GetWriteDataPointer(100, 4);
    EXPECT_EQ(buffer.GetBufferSize(), 20000u + 8192);
    EXPECT_EQ(buffer.GetCurrentSize(), 20100u);
    // Sets the used size back to zero but keeps the memory for the next writes.
    buffer.ResetGrowable();
    EXPECT_EQ(buffer.GetCurrentSize(), 0u);
    EXPECT_EQ(buffer.GetBufferSize(), 28192u);
}

TEST(ThreadedStreamBufferTest, ReadOnlyReadsTheCallersBlock)
{
    // After the 5 the read position is 4 and moves up to 8 for the 64-bit value, so the 6 is
    // skipped. The 7 ends up in the low half, as on a little-endian machine.
    const uint32_t words[4] = {5, 6, 7, 8};
    ThreadedStreamBuffer buffer;
    buffer.CreateReadOnly(words, sizeof(words));
    EXPECT_TRUE(buffer.HasDataToRead());
    EXPECT_EQ(buffer.ReadValueType<uint32_t>(), 5u);
    // An 8-byte value is read at an 8-byte boundary.
    EXPECT_EQ(buffer.ReadValueType<uint64_t>(), 7u | (8ull << 32));
    EXPECT_FALSE(buffer.HasDataToRead());
    buffer.Destroy();
}

// A threaded writer and reader agree on every value, aligned value and streamed
// block while the small ring wraps thousands of times.
const int kItems = 60000;
// Larger than the 2048-byte ring, so a block can only pass in chunks while the reader drains them.
const uint32_t kBlockSize = 3000;

// Depends on both the block and the position, so a stale or shifted chunk shows up. Item 1000 at
// index 5 gives 31005 & 0xFF = 29.
uint32_t BlockByte(uint32_t item, uint32_t index) { return (item * 31 + index) & 0xFF; }

void* WriteItems(void* data)
{
    ThreadedStreamBuffer& buffer = *static_cast<ThreadedStreamBuffer*>(data);
    std::vector<uint8_t> block(kBlockSize);
    for (int i = 0; i < kItems; ++i)
    {
        buffer.WriteValueType<uint32_t>(i);
        if (i % 3 == 0)
            buffer.WriteValueType<uint64_t>((uint64_t)i << 20);
        if (i % 1000 == 0)
        {
            for (uint32_t b = 0; b < kBlockSize; ++b)
                block[b] = (uint8_t)BlockByte(i, b);
            buffer.WriteStreamingData(block.data(), kBlockSize, 16, 500);
        }
        // Submitting every 7 items while the reader releases every 5 keeps the two sides' batches
        // out of step.
        if (i % 7 == 0)
            buffer.WriteSubmitData();
    }
    // The loop last submits at item 59997; this publishes the two items after it, which the reader
    // would otherwise wait for.
    buffer.WriteSubmitData();
    return nullptr;
}

struct StallCount
{
    static int stalls;
    static void Count(int stalled, void*) { stalls += stalled; }
};
int StallCount::stalls = 0;

TEST(ThreadedStreamBufferTest, WriterAndReaderThreadsUnderLoad)
{
    ThreadedStreamBuffer buffer(ThreadedStreamBuffer::kModeThreaded, 2048);
    buffer.SetSpinCount(50);
    buffer.SetReaderStallCallback(StallCount::Count);
    Thread writer;
    writer.Run(WriteItems, &buffer);
    std::vector<uint8_t> block(kBlockSize);
    bool broken = false;
    for (int i = 0; i < kItems && !broken; ++i)
    {
        // The conditions from here on mirror those in WriteItems. One read too many or too few
        // would shift all that follow.
        broken |= buffer.ReadValueType<uint32_t>() != (uint32_t)i;
        if (i % 3 == 0)
            broken |= buffer.ReadValueType<uint64_t>() != ((uint64_t)i << 20);
        if (i % 1000 == 0)
        {
            buffer.ReadStreamingData(block.data(), kBlockSize, 16, 500);
            for (uint32_t b = 0; b < kBlockSize; ++b)
                broken |= block[b] != BlockByte(i, b);
        }
        if (i % 5 == 0)
            buffer.ReadReleaseData();
    }
    // The last release in the loop was at item 59995, so the remaining reads are handed back here.
    buffer.ReadReleaseData();
    writer.WaitForExit();
    EXPECT_FALSE(broken);
    EXPECT_FALSE(buffer.HasDataToRead());
    EXPECT_GE(buffer.GetReaderStallTime(), 0.0);
}

void* WriteTenRingsInBursts(void* data)
{
    ThreadedStreamBuffer& buffer = *static_cast<ThreadedStreamBuffer*>(data);
    for (uint32_t i = 0; i < 10 * 2048 / 4; ++i)
    {
        buffer.WriteValueType<uint32_t>(i);
        if (i % 100 == 99)
            buffer.WriteSubmitData();
    }
    // 5120 words leave 20 after the last full burst of 100, and these still need a submit.
    buffer.WriteSubmitData();
    return nullptr;
}

// A reader of commands that need no release (state setters) and a writer ten rings ahead:
// the reader hands back what it read before it waits, so neither side waits for ever.
TEST(ThreadedStreamBufferTest, AReaderThatNeverReleasesStillLetsTheWriterWrapAround)
{
    ThreadedStreamBuffer buffer(ThreadedStreamBuffer::kModeThreaded, 2048);
    buffer.SetSpinCount(10);
    Thread writer;
    writer.Run(WriteTenRingsInBursts, &buffer);
    bool inOrder = true;
    for (uint32_t i = 0; i < 10 * 2048 / 4; ++i)
        inOrder &= buffer.ReadValueType<uint32_t>() == i;
    writer.WaitForExit();
    EXPECT_TRUE(inOrder);
}

struct Producer
{
    uint32_t next = 0;
    uint32_t total = 0;
};

// Fills out with the next numbers, at most size bytes, and returns whether more remain. Asked for
// 256 bytes at a time with a total of 50000, it gives 781 full chunks of 64 numbers, then writes
// 64 bytes for the last 16 and returns false.
bool ProduceCounting(void* out, uint32_t size, uint32_t* written, void* userData)
{
    Producer* producer = static_cast<Producer*>(userData);
    uint32_t count = size / 4;
    if (producer->total - producer->next < count)
        count = producer->total - producer->next;
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t value = producer->next++;
        memcpy((char*)out + 4 * i, &value, 4);
    }
    *written = count * 4;
    return producer->next < producer->total;
}

// Appends each chunk to the vector passed as userData, so the test can check order and count at
// the end.
void ConsumeCounting(const void* data, uint32_t size, void* userData)
{
    std::vector<uint32_t>* values = static_cast<std::vector<uint32_t>*>(userData);
    for (uint32_t i = 0; i < size / 4; ++i)
    {
        uint32_t value;
        memcpy(&value, (const char*)data + 4 * i, 4);
        values->push_back(value);
    }
}

void* WriteProduced(void* data)
{
    ThreadedStreamBuffer& buffer = *static_cast<ThreadedStreamBuffer*>(data);
    Producer producer;
    producer.total = 50000;
    // producer lives on this stack, which is enough because the call returns only after the last
    // chunk. No submit follows, as the streaming call publishes its own chunks.
    buffer.WriteStreamingData(ProduceCounting, &producer, 4, 256);
    return nullptr;
}

TEST(ThreadedStreamBufferTest, ProducerAndConsumerStreamAcrossThreads)
{
    ThreadedStreamBuffer buffer(ThreadedStreamBuffer::kModeThreaded, 1024);
    Thread writer;
    writer.Run(WriteProduced, &buffer);
    std::vector<uint32_t> values;
    // Alignment 4 and step 256 must match the writer's call. The result counts bytes, not values:
    // 200000 for 50000 numbers.
    uint32_t total = buffer.ReadStreamingData(ConsumeCounting, &values, 4, 256);
    writer.WaitForExit();
    EXPECT_EQ(total, 50000u * 4);
    ASSERT_EQ(values.size(), 50000u);
    bool ordered = true;
    for (uint32_t i = 0; i < values.size(); ++i)
        ordered &= values[i] == i;
    EXPECT_TRUE(ordered);
}
}
