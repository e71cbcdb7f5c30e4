/*
 * Checks a ring that several threads write and one thread reads, first within one thread on a
 * 32-byte ring, then under load. A writer reserves space, copies its payload in one or more parts
 * and publishes the record with the last copy; the reader asks for the next size and then reads.
 * Under load, the records of one writer must arrive in the order it wrote them, while different
 * writers may interleave.
 */
#include "Runtime/Threads/MultiWriterSingleReaderAtomicCircularBuffer.h"
#include "Runtime/Threads/AtomicQueue.h"
#include "Runtime/Threads/Thread.h"
#include <gtest/gtest.h>
#include <atomic>
#include <cstring>

namespace
{
TEST(CircularBufferTest, RecordTakesHeaderAndRoundedPayload)
{
    MultiWriterSingleReaderAtomicCircularBuffer buffer(32);
    EXPECT_EQ(buffer.GetNextPayloadSize(), 0u);
    void* first = buffer.ReserveSpaceForData(5);
    ASSERT_NE(first, nullptr);
    buffer.CopyDataAndMakeAvailableForRead(first, "abcde", 0, 5);
    void* second = buffer.ReserveSpaceForData(4);
    // A 4-byte header plus 5 bytes rounded up to 8 puts the second payload 12 bytes after the
    // first.
    EXPECT_EQ((char*)second - (char*)first, 12);

    EXPECT_EQ(buffer.GetNextPayloadSize(), 5u);
    char out[16];
    memset(out, '#', sizeof(out));
    EXPECT_TRUE(buffer.ReadNextPayload(out, sizeof(out)));
    EXPECT_EQ(memcmp(out, "abcde", 5), 0);
    // The copy may fill the rounded 8 bytes but must not go past them, though out has room for 16.
    EXPECT_EQ(out[8], '#');
    // The second record is reserved but not published yet.
    EXPECT_FALSE(buffer.ReadNextPayload(out, sizeof(out)));
    buffer.CopyDataAndMakeAvailableForRead(second, "wxyz", 0, 4);
    EXPECT_TRUE(buffer.ReadNextPayload(out, sizeof(out)));
    EXPECT_EQ(memcmp(out, "wxyz", 4), 0);
}

TEST(CircularBufferTest, FullRingRefusesAndRecordsWrapAroundTheEnd)
{
    MultiWriterSingleReaderAtomicCircularBuffer buffer(32);
    // 3 records of 8 bytes; a fourth would end on the read offset.
    for (int i = 0; i < 3; ++i)
    {
        void* handle = buffer.ReserveSpaceForData(4);
        ASSERT_NE(handle, nullptr);
        buffer.CopyDataAndMakeAvailableForRead(handle, &i, 0, 4);
    }
    EXPECT_EQ(buffer.ReserveSpaceForData(4), nullptr);
    int value;
    EXPECT_TRUE(buffer.ReadNextPayload(&value, 4));
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(buffer.ReadNextPayload(&value, 4));
    EXPECT_EQ(value, 1);

    // Reserved offset 24: a 12-byte payload wraps into the buffer start.
    void* handle = buffer.ReserveSpaceForData(12);
    ASSERT_NE(handle, nullptr);
    // This call only fills bytes 0 to 3. The record stays unpublished until the next call, which
    // writes bytes 4 to 11 and makes it readable.
    buffer.CopyDataToBuffer(handle, "0123", 0, 4);
    buffer.CopyDataAndMakeAvailableForRead(handle, "456789ab", 4, 8);
    EXPECT_TRUE(buffer.ReadNextPayload(&value, 4));
    EXPECT_EQ(value, 2);
    char out[12];
    EXPECT_EQ(buffer.GetNextPayloadSize(), 12u);
    EXPECT_TRUE(buffer.ReadNextPayload(out, sizeof(out)));
    EXPECT_EQ(memcmp(out, "0123456789ab", 12), 0);
    EXPECT_EQ(buffer.GetNextPayloadSize(), 0u);
}

struct RingLoad
{
    static constexpr int kWriters = 4;
    static constexpr int kRecords = 1500;
    MultiWriterSingleReaderAtomicCircularBuffer buffer{4096};
};

struct WriterArgs
{
    RingLoad* load;
    int writer;
};

void* WriteRecords(void* data)
{
    WriterArgs* args = static_cast<WriterArgs*>(data);
    for (int i = 0; i < RingLoad::kRecords; ++i)
    {
        // Sizes vary so that records wrap at every offset.
        int record[4] = {args->writer, i, i * 7, 0};
        // Gives 8, 12 or 16 bytes, so the third int is sent only from 12 bytes up and the fourth
        // only at 16.
        uint32_t size = 8 + 4 * (i % 3);
        void* handle;
        // A full ring gives null, so spin until the reader has freed room. No record may be
        // dropped, as the reader counts up to the full total.
        while ((handle = args->load->buffer.ReserveSpaceForData(size)) == nullptr)
            AtomicRelax();
        args->load->buffer.CopyDataAndMakeAvailableForRead(handle, record, 0, size);
    }
    return nullptr;
}

TEST(CircularBufferTest, ManyWritersOneReaderUnderLoad)
{
    RingLoad* load = new RingLoad();
    Thread writers[RingLoad::kWriters];
    WriterArgs args[RingLoad::kWriters];
    for (int w = 0; w < RingLoad::kWriters; ++w)
    {
        args[w] = {load, w};
        writers[w].Run(WriteRecords, &args[w]);
    }
    int next[RingLoad::kWriters] = {};
    int received = 0;
    bool broken = false;
    while (received < RingLoad::kWriters * RingLoad::kRecords)
    {
        int record[4];
        uint32_t size = load->buffer.GetNextPayloadSize();
        if (size == 0)
        {
            AtomicRelax();
            continue;
        }
        ASSERT_TRUE(load->buffer.ReadNextPayload(record, sizeof(record)));
        int writer = record[0];
        ASSERT_GE(writer, 0);
        ASSERT_LT(writer, RingLoad::kWriters);
        // Below 12 bytes record[2] was not sent and holds nothing to compare. Record 4, for
        // example, must have size 12 and carry 28.
        if (record[1] != next[writer] || (size >= 12 && record[2] != next[writer] * 7) || size != 8u + 4 * (record[1] % 3))
            broken = true;
        next[writer] = record[1] + 1;
        ++received;
    }
    // The writers use load until they return, so they are joined before it is deleted.
    for (Thread& t : writers)
        t.WaitForExit();
    EXPECT_FALSE(broken);
    delete load;
}
}
