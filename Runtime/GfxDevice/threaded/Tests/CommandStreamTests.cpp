#include "Runtime/GfxDevice/threaded/CommandStream.h"

#include <gtest/gtest.h>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
std::vector<uint8_t> MakePattern(size_t size)
{
    std::vector<uint8_t> bytes(size);
    uint32_t state = 2463534242u;
    for (size_t i = 0; i < size; ++i)
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        bytes[i] = (uint8_t)state;
    }
    return bytes;
}

struct BlockFormCase
{
    size_t size;
    bool byPointer;
    GfxBlockStream where;
    GfxDataBlockForm form;
};

TEST(GfxCommandStream, BlockFormFollowsSizeFlagAndStream)
{
    ThreadedStreamBuffer live(ThreadedStreamBuffer::kModeThreaded, kGfxLiveStreamSize);
    const BlockFormCase cases[] = {
        {0, false, kGfxBlockLive, kGfxBlockInline},
        {4194304, false, kGfxBlockLive, kGfxBlockInline},
        {4194305, false, kGfxBlockLive, kGfxBlockStreamed},
        {4194305, true, kGfxBlockLive, kGfxBlockPointer},
        {4194305, false, kGfxBlockKept, kGfxBlockInline},
        {64u << 20, false, kGfxBlockKept, kGfxBlockInline},
        // A recording and its replay keep the bytes even of data the caller shares.
        {16, true, kGfxBlockKept, kGfxBlockInline},
        {64u << 20, true, kGfxBlockKept, kGfxBlockInline},
    };
    for (const BlockFormCase& c : cases)
        EXPECT_EQ(GetGfxDataBlockForm(live, c.size, c.byPointer, c.where), c.form) << c.size;
}

// One byte past half the ring streams as 1,025 chunks, the last holding one byte padded
// to four, each followed by its marker; the reader gets the bytes back exactly.
TEST(GfxCommandStream, BlockAboveHalfTheRingStreamsInChunksWithMarkers)
{
    const size_t kSize = 4194305;
    std::vector<uint8_t> data = MakePattern(kSize);
    ThreadedStreamBuffer live(ThreadedStreamBuffer::kModeThreaded, kGfxLiveStreamSize);
    std::thread writer([&] {
        live.WriteValueType<int32_t>(kWorkerCmd_SetComputeBufferData);
        WriteGfxDataBlock(live, data.data(), kSize, false, kGfxBlockLive);
        live.WriteValueType<int32_t>(kWorkerCmd_Quit);
        live.WriteSubmitData();
    });
    EXPECT_EQ(live.ReadValueType<int32_t>(), kWorkerCmd_SetComputeBufferData);
    EXPECT_EQ(live.ReadValueType<uint32_t>(), kSize);
    size_t chunks = 0, offset = 0;
    bool same = true;
    while (offset < kSize)
    {
        size_t chunk = std::min<size_t>(kGfxStreamChunkSize, kSize - offset);
        const uint8_t* bytes = (const uint8_t*)live.GetReadDataPointer((uint32_t)chunk, 4);
        same = same && memcmp(bytes, data.data() + offset, chunk) == 0;
        ASSERT_EQ(live.ReadValueType<uint32_t>(), 1234u) << "chunk " << chunks;
        live.ReadReleaseData();
        offset += chunk;
        ++chunks;
    }
    EXPECT_TRUE(same);
    EXPECT_EQ(chunks, 1025u);
    EXPECT_EQ(live.ReadValueType<int32_t>(), kWorkerCmd_Quit) << "the last chunk is padded to 4 bytes";
    live.ReadReleaseData();
    writer.join();
}

// Every form arrives byte-exact and leaves the reader in step with the next command,
// also for blocks larger than the whole ring.
TEST(GfxCommandStream, BlocksOfEveryFormArriveIntact)
{
    const size_t sizes[] = {0, 3, 4096, 4194304, 4194305, 20u << 20};
    for (size_t size : sizes)
    {
        for (bool byPointer : {false, true})
        {
            std::vector<uint8_t> data = MakePattern(size);
            ThreadedStreamBuffer live(ThreadedStreamBuffer::kModeThreaded, kGfxLiveStreamSize);
            std::thread writer([&] {
                live.WriteValueType<uint32_t>((uint32_t)size);
                WriteGfxDataBlock(live, data.data(), size, byPointer, kGfxBlockLive);
                live.WriteValueType<int32_t>(kWorkerCmd_Quit);
                live.WriteSubmitData();
            });
            GfxScratchArray scratch;
            ASSERT_EQ(live.ReadValueType<uint32_t>(), size);
            const void* read = ReadGfxDataBlock(live, scratch, size, byPointer, kGfxBlockLive);
            if (size > 0)
            {
                EXPECT_EQ(memcmp(read, data.data(), size), 0) << size << " by pointer " << byPointer;
            }
            EXPECT_EQ(live.ReadValueType<int32_t>(), kWorkerCmd_Quit) << size;
            live.ReadReleaseData();
            writer.join();
            scratch.Free();
        }
    }
}

TEST(GfxCommandStream, ScratchKeepsItsCapacityUntilFreed)
{
    GfxScratchArray scratch;
    uint8_t* first = scratch.Resize(8192);
    EXPECT_EQ(scratch.Resize(100), first);
    EXPECT_EQ(scratch.capacity, 8192u);
    EXPECT_EQ(scratch.size, 100u);
    scratch.Free();
    EXPECT_EQ(scratch.data, nullptr);
    EXPECT_EQ(scratch.capacity, 0u);
}

struct NameCase
{
    const char* name;
    int length;
    uint32_t bytes;
};

TEST(GfxCommandStream, NamesCarryTheirZeroRoundedToFour)
{
    const NameCase cases[] = {{"", 1, 4}, {nullptr, 1, 4}, {"abc", 4, 4}, {"abcd", 5, 8}};
    for (const NameCase& c : cases)
    {
        ThreadedStreamBuffer recording(ThreadedStreamBuffer::kModeGrowable, 0);
        EXPECT_EQ(GetGfxNameLength(c.name), c.length);
        WriteGfxName(recording, c.name);
        EXPECT_EQ(recording.GetCurrentSize(), c.bytes);
        EXPECT_STREQ(ReadGfxName(recording, c.length), c.name != nullptr ? c.name : "");
    }
}
}
