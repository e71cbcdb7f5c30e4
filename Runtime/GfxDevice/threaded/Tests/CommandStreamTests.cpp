/*
 * Checks that blocks of bytes and names come out of a command stream as they went in, and that the
 * reader then stands exactly at the next value. The live tests that move data write from a second
 * thread into a fixed-size ring, while the test thread reads and hands space back with
 * ReadReleaseData. Names and recorded lists go through a growable buffer on one thread. Both sides
 * must use the same size, by-pointer flag and stream kind, because the reader is told these and
 * does not find them out. Bytes read from the stream are compared or copied before their space is
 * released.
 */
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
// Fills the buffer from a xorshift generator with a fixed nonzero seed, keeping the low byte of
// each state. A zero state would stay zero for ever. The same size gives the same bytes on each
// run, so a failure can be repeated.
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

// One row of the decision table: the first three fields go into GetGfxDataBlockForm, and form is
// the answer expected.
struct BlockFormCase
{
    size_t size;
    bool byPointer;
    GfxBlockStream where;
    GfxDataBlockForm form;
};

TEST(GfxCommandStream, BlockFormFollowsSizeFlagAndStream)
{
    // Nothing is written to this stream; it is there for the form to be chosen against its size.
    ThreadedStreamBuffer live(ThreadedStreamBuffer::kModeThreaded, kGfxLiveStreamSize);
    // The limit is inclusive: 4194304 bytes, half the ring, still go inline on the live stream,
    // and one byte more is streamed or sent by pointer. On the kept stream neither the size nor
    // the flag changes the answer.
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
    // Gathers the comparisons into one result, so bad data gives a single failure instead of up to
    // 1,025. Reading goes on after a mismatch, which keeps the stream in step.
    bool same = true;
    while (offset < kSize)
    {
        size_t chunk = std::min<size_t>(kGfxStreamChunkSize, kSize - offset);
        // The pointer leads into the stream's own memory, so the comparison has to come before
        // ReadReleaseData gives that space back to the writer.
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
    // Chosen around the edges: empty, not a multiple of four, one whole chunk, the largest inline
    // size, the first size above it, and 20 MiB, which is two and a half times the ring.
    const size_t sizes[] = {0, 3, 4096, 4194304, 4194305, 20u << 20};
    for (size_t size : sizes)
    {
        for (bool byPointer : {false, true})
        {
            std::vector<uint8_t> data = MakePattern(size);
            ThreadedStreamBuffer live(ThreadedStreamBuffer::kModeThreaded, kGfxLiveStreamSize);
            // A block larger than the ring can't be written out before some of it has been read,
            // so writing and reading need separate threads.
            std::thread writer([&] {
                live.WriteValueType<uint32_t>((uint32_t)size);
                WriteGfxDataBlock(live, data.data(), size, byPointer, kGfxBlockLive);
                live.WriteValueType<int32_t>(kWorkerCmd_Quit);
                live.WriteSubmitData();
            });
            GfxScratchArray scratch;
            ASSERT_EQ(live.ReadValueType<uint32_t>(), size);
            const void* read = ReadGfxDataBlock(live, scratch, size, byPointer, kGfxBlockLive);
            // An empty vector may give a null data pointer, which memcmp must not be passed even
            // for zero bytes. For size 0 the check that matters is the Quit command that follows.
            if (size > 0)
            {
                EXPECT_EQ(memcmp(read, data.data(), size), 0) << size << " by pointer " << byPointer;
            }
            EXPECT_EQ(live.ReadValueType<int32_t>(), kWorkerCmd_Quit) << size;
            live.ReadReleaseData();
            // The writer uses data and live by reference, so it has to end before they go out of
            // scope.
            writer.join();
            scratch.Free();
        }
    }
}

// Resize to a smaller size changes size but neither the memory nor the capacity: after 8192 and
// then 100, the pointer is the same and the capacity is still 8192. Free is what drops both.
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

// length counts the closing zero; bytes is what the name takes in the stream after padding.
struct NameCase
{
    const char* name;
    int length;
    uint32_t bytes;
};

TEST(GfxCommandStream, NamesCarryTheirZeroRoundedToFour)
{
    // "abcd" has four characters and a zero, so its length is 5 and it takes 8 bytes. A null name
    // is written like an empty one and reads back as "".
    const NameCase cases[] = {{"", 1, 4}, {nullptr, 1, 4}, {"abc", 4, 4}, {"abcd", 5, 8}};
    for (const NameCase& c : cases)
    {
        // A new recording for each name makes GetCurrentSize the size of that name alone. As "abc"
        // takes just 4 bytes, no length is stored with it, and the reader has to be given one.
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
// A device taking two blocks in one call: what it keeps is what the blocks held then, an
// absent block as the size it was asked with.
std::string TakenBlock(const uint8_t* bytes, int32_t size)
{
    // Copies by size, not up to a zero, since pattern bytes may be zero. An absent block of size
    // 323 becomes "absent 323", so a lost or changed size shows up too.
    return bytes != nullptr ? std::string((const char*)bytes, (size_t)size) : "absent " + std::to_string(size);
}
struct TwoBlockDevice
{
    std::vector<std::string> taken;
    void Take(const uint8_t* first, int32_t firstSize, const uint8_t* second, int32_t secondSize, uint32_t)
    {
        // The copy is made during the call because the block pointers need not stay valid after
        // it: Run releases the stream and frees the scratch arrays next.
        taken.push_back(TakenBlock(first, firstSize) + "|" + TakenBlock(second, secondSize));
    }
};
// What RunGfxCall is given beside the stream: the stream kind and one scratch array per block.
// With a single array, a second Resize could hand out the memory still holding the first block.
struct TwoBlockReader
{
    // Must match the kind the lines were written with; the replayed cases switch it to
    // kGfxBlockKept before reading.
    GfxBlockStream where = kGfxBlockLive;
    GfxScratchArray scratch[kGfxMaxLineBlocks];
    GfxBlockStream BlockStream() const { return where; }
    GfxScratchArray& LineScratch(int block) { return scratch[block]; }
    // The line's after-step.
    void FreeScratch()
    {
        for (GfxScratchArray& array : scratch)
            array.Free();
    }
};
const int kTwoBlockAfter = kGfxAfterRelease | kGfxAfterFreeScratch;
using TwoBlockLine = void (*)(GfxWireBlock<1, 4>, int32_t, GfxWireBlock<3>, int32_t, uint32_t);
// The second block follows only when given; whether it was rides beside the flags.
using GivenTwoBlockLine = void (*)(GfxWireBlock<1, 4>, int32_t, GfxWireGivenBlock<3, 4>, int32_t, GfxWireGiven<uint32_t>);
// The null function pointers are never called; they only carry the signature as a type. Both
// checks are made at compile time, with a release but no scratch free among the after-steps.
static_assert(!FreesGfxLineScratch<kGfxAfterRelease>((TwoBlockLine) nullptr), "a two-block line without the free is refused");
static_assert(FreesGfxLineScratch<kGfxAfterRelease>((void (*)(GfxWireBlock<1>, int32_t)) nullptr), "a lone block uses the shared array");

struct TwoBlockCase
{
    const char* name;
    uint32_t ringSize;
    size_t largest; // each block 1 to this many bytes
    uint32_t flags;
    bool secondSometimesAbsent;
    bool replayed; // recorded into a list, then called twice
};

// Works out each line's sizes and bytes from the line number alone, so the writer thread and the
// reading thread agree without passing anything but the stream. The pattern changes only in
// Overwrite and Restore, which the test calls when no writer thread is running.
class TwoBlockLines
{
public:
    explicit TwoBlockLines(const TwoBlockCase& c) : m_Case(c), m_Pattern(MakePattern(2 * c.largest + 2 * kLines)) {}

    static const int kLines = 200;
    int32_t SizeOf(int line, int block) const { return (int32_t)(1 + (line * 37 + block * 211) % m_Case.largest); }
    const uint8_t* BytesOf(int line, int block) const
    {
        if (block == 1 && m_Case.secondSometimesAbsent && line % 3 == 0)
            return nullptr;
        // The start moves one byte per line, so neighbouring lines hold different bytes and one
        // can't easily pass for another.
        return m_Pattern.data() + line + block * m_Case.largest;
    }
    void Write(ThreadedStreamBuffer& stream, GfxBlockStream where, int line) const
    {
        // The number goes first so that Run can tell at once if the line before it was read too
        // short or too far.
        stream.WriteValueType<int32_t>(line);
        // Run makes the same choice from the same field; a line written with one signature has to
        // be read with that one.
        if (m_Case.secondSometimesAbsent)
            WriteGfxWires<kTwoBlockAfter, false, kGfxWireSomeBlocks>(stream, where, (GivenTwoBlockLine) nullptr, BytesOf(line, 0), SizeOf(line, 0),
                                                                     BytesOf(line, 1), SizeOf(line, 1), m_Case.flags);
        else
            WriteGfxWires<kTwoBlockAfter, false, kGfxWireSomeBlocks>(stream, where, (TwoBlockLine) nullptr, BytesOf(line, 0), SizeOf(line, 0),
                                                                     BytesOf(line, 1), SizeOf(line, 1), m_Case.flags);
    }
    // Runs the line as the worker does: the call, then its after-steps.
    void Run(ThreadedStreamBuffer& stream, TwoBlockReader& reader, TwoBlockDevice& device, int line) const
    {
        ASSERT_EQ(stream.ReadValueType<int32_t>(), line) << m_Case.name;
        if (m_Case.secondSometimesAbsent)
            RunGfxCall<&TwoBlockDevice::Take>(device, stream, reader, (GivenTwoBlockLine) nullptr);
        else
            RunGfxCall<&TwoBlockDevice::Take>(device, stream, reader, (TwoBlockLine) nullptr);
        // Comes after the call, since from here the writer may reuse the space the blocks were
        // read from.
        stream.ReadReleaseData();
        reader.FreeScratch();
    }
    std::string Expected(int line) const { return TakenBlock(BytesOf(line, 0), SizeOf(line, 0)) + "|" + TakenBlock(BytesOf(line, 1), SizeOf(line, 1)); }
    // firstLine picks the replay: 0 for the first, kLines for the second. The caller checks the
    // length of taken beforehand, which keeps the index in range.
    int Wrong(const TwoBlockDevice& device, int firstLine) const
    {
        int wrong = 0;
        for (int line = 0; line < kLines; ++line)
            wrong += device.taken[firstLine + line] != Expected(line) ? 1 : 0;
        return wrong;
    }
    // The caller's bytes change once written: a list must not follow them.
    std::vector<uint8_t> Overwrite()
    {
        // Inverting changes every byte, so no stale match is possible, and it is done in place, so
        // a pointer kept from BytesOf would show the new bytes.
        std::vector<uint8_t> was = m_Pattern;
        for (uint8_t& byte : m_Pattern)
            byte = (uint8_t)~byte;
        return was;
    }
    // Has to run before Wrong, because Expected reads the pattern again.
    void Restore(std::vector<uint8_t> was) { m_Pattern = std::move(was); }

private:
    // Held by reference, so the case must outlive this object.
    const TwoBlockCase& m_Case;
    std::vector<uint8_t> m_Pattern;
};
}

// Lines of two blocks each, over the ring's end again and again: inline, one by pointer,
// streamed above half the ring, larger than the ring, the second absent now and then. The
// reader starts only once the writer has filled half the ring, so that space handed back
// too early is written over at once. A recorded list keeps every block's bytes itself.
TEST(GfxCommandStream, BothBlocksOfALineAreWholeWhenTheCallRuns)
{
    const TwoBlockCase cases[] = {
        {"small, inline", 16384, 3000, 0, false, false},
        {"first by pointer", 16384, 4000, 1, false, false},
        {"inline or streamed", 16384, 12000, 0, false, false},
        {"streamed or by pointer", 16384, 12000, 1, false, false},
        {"larger than the ring", 16384, 40000, 0, false, false},
        {"larger than the ring, first by pointer", 16384, 40000, 1, false, false},
        {"second given or not", 16384, 12000, 1, true, false},
        {"replayed", 16384, 12000, 0, false, true},
        {"replayed, first by pointer, second given or not", 16384, 40000, 1, true, true},
    };
    const int kLines = TwoBlockLines::kLines;
    for (const TwoBlockCase& c : cases)
    {
        TwoBlockLines lines(c);
        TwoBlockDevice device;
        TwoBlockReader reader;
        if (c.replayed)
        {
            ThreadedStreamBuffer recording(ThreadedStreamBuffer::kModeGrowable, c.ringSize);
            for (int line = 0; line < kLines; ++line)
                lines.Write(recording, kGfxBlockKept, line);
            // The replays read this copy, not the recording buffer itself.
            const std::vector<uint8_t> list((const uint8_t*)recording.GetBuffer(), (const uint8_t*)recording.GetBuffer() + recording.GetCurrentSize());
            std::vector<uint8_t> written = lines.Overwrite();
            reader.where = kGfxBlockKept;
            for (int call = 0; call < 2; ++call)
            {
                // Each call starts a new read-only view at the beginning of the same list; the
                // second shows that the first left the list usable.
                ThreadedStreamBuffer replay;
                replay.CreateReadOnly(list.data(), (uint32_t)list.size());
                for (int line = 0; line < kLines; ++line)
                    lines.Run(replay, reader, device, line);
            }
            lines.Restore(std::move(written));
            ASSERT_EQ(device.taken.size(), (size_t)(2 * kLines)) << c.name;
            EXPECT_EQ(lines.Wrong(device, 0), 0) << c.name << ": lines whose blocks were not what was recorded, first call";
            EXPECT_EQ(lines.Wrong(device, kLines), 0) << c.name << ": lines whose blocks were not what was recorded, second call";
            continue;
        }
        ThreadedStreamBuffer live(ThreadedStreamBuffer::kModeThreaded, c.ringSize);
        std::atomic<bool> halfFull(false);
        std::thread writer([&] {
            size_t written = 0;
            for (int line = 0; line < kLines; ++line)
            {
                lines.Write(live, kGfxBlockLive, line);
                written += lines.SizeOf(line, 0) + lines.SizeOf(line, 1);
                if (written > c.ringSize / 2)
                    halfFull.store(true);
            }
            // No line has the number -1, so reading it after the last line shows that the reader
            // consumed exactly what was written.
            live.WriteValueType<int32_t>(-1);
            live.WriteSubmitData();
            // Set once more after the loop, so the waiting reader would start even if the total
            // had stayed below half the ring.
            halfFull.store(true);
        });
        while (!halfFull.load())
            std::this_thread::yield();
        for (int line = 0; line < kLines; ++line)
            lines.Run(live, reader, device, line);
        EXPECT_EQ(live.ReadValueType<int32_t>(), -1) << c.name;
        live.ReadReleaseData();
        writer.join();
        ASSERT_EQ(device.taken.size(), (size_t)kLines) << c.name;
        EXPECT_EQ(lines.Wrong(device, 0), 0) << c.name << ": lines whose blocks were not what was written";
    }
}
