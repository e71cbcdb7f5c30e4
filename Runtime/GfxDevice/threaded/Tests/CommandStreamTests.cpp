#include "Runtime/GfxDevice/threaded/CommandStream.h"

#include <gtest/gtest.h>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>
#include "Runtime/GfxDevice/threaded/GfxCommandWire.h"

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

namespace
{
// A device taking two blocks in one call: what it keeps is what the blocks held then.
struct TwoBlockDevice
{
    std::vector<std::string> taken;
    void Take(const uint8_t* first, int32_t firstSize, const uint8_t* second, int32_t secondSize, uint32_t)
    {
        taken.push_back(std::string((const char*)first, (size_t)firstSize) + std::string((const char*)second, (size_t)secondSize));
    }
};
struct TwoBlockReader
{
    GfxScratchArray scratch[kGfxMaxLineBlocks];
    GfxBlockStream BlockStream() const { return kGfxBlockLive; }
    GfxScratchArray& LineScratch(int block) { return scratch[block]; }
};
using TwoBlockLine = void (*)(GfxWireBlock<1, 4>, int32_t, GfxWireBlock<3>, int32_t, uint32_t);

struct TwoBlockCase
{
    const char* name;
    uint32_t ringSize;
    size_t largest; // each block 1 to this many bytes
    uint32_t flags;
};
}

// Lines of two blocks each, over the ring's end again and again: inline, one by pointer,
// streamed above half the ring. The reader starts only once the writer has filled half the
// ring, so that space handed back too early is written over at once.
TEST(GfxCommandStream, BothBlocksOfALineAreWholeWhenTheCallRuns)
{
    const TwoBlockCase cases[] = {
        {"small, inline", 16384, 3000, 0},
        {"first by pointer", 16384, 4000, 1},
        {"inline or streamed", 16384, 12000, 0},
        {"streamed or by pointer", 16384, 12000, 1},
    };
    const int kLines = 200;
    for (const TwoBlockCase& c : cases)
    {
        const std::vector<uint8_t> pattern = MakePattern(2 * c.largest + 2 * kLines);
        auto sizeOf = [&](int line, int block) { return (int32_t)(1 + (line * 37 + block * 211) % c.largest); };
        auto bytesOf = [&](int line, int block) { return pattern.data() + line + block * c.largest; };
        ThreadedStreamBuffer live(ThreadedStreamBuffer::kModeThreaded, c.ringSize);
        std::atomic<bool> halfFull(false);
        std::thread writer([&] {
            size_t written = 0;
            for (int line = 0; line < kLines; ++line)
            {
                live.WriteValueType<int32_t>(line);
                WriteGfxWires<kGfxAfterRelease, false, kGfxWireSomeBlocks>(live, kGfxBlockLive, (TwoBlockLine) nullptr, bytesOf(line, 0), sizeOf(line, 0),
                                                                           bytesOf(line, 1), sizeOf(line, 1), c.flags);
                written += sizeOf(line, 0) + sizeOf(line, 1);
                if (written > c.ringSize / 2)
                    halfFull.store(true);
            }
            live.WriteValueType<int32_t>(-1);
            live.WriteSubmitData();
            halfFull.store(true);
        });
        while (!halfFull.load())
            std::this_thread::yield();
        TwoBlockDevice device;
        TwoBlockReader reader;
        for (int line = 0; line < kLines; ++line)
        {
            ASSERT_EQ(live.ReadValueType<int32_t>(), line) << c.name;
            RunGfxCall<&TwoBlockDevice::Take>(device, live, reader, (TwoBlockLine) nullptr);
            live.ReadReleaseData();
        }
        EXPECT_EQ(live.ReadValueType<int32_t>(), -1) << c.name;
        live.ReadReleaseData();
        writer.join();
        for (GfxScratchArray& scratch : reader.scratch)
            scratch.Free();
        ASSERT_EQ(device.taken.size(), (size_t)kLines) << c.name;
        int wrong = 0;
        for (int line = 0; line < kLines; ++line)
        {
            const std::string expected = std::string((const char*)bytesOf(line, 0), (size_t)sizeOf(line, 0)) +
                                         std::string((const char*)bytesOf(line, 1), (size_t)sizeOf(line, 1));
            wrong += device.taken[line] != expected ? 1 : 0;
        }
        EXPECT_EQ(wrong, 0) << c.name << ": lines whose blocks were not what was written";
    }
}
