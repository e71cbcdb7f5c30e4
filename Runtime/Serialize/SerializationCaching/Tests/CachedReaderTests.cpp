/*
 * Checks CachedReader, ReadFileCache and the memory block source against bytes whose value follows
 * from their position, so that a byte copied from the wrong place shows up. PatternSource stands
 * between the reader and the blocks and notes locks and direct reads, which lets a test see how a
 * read was served as well as what it returned. A reader is given a source and a range by InitRead,
 * then reads or moves, and End returns the absolute position and releases the block still locked.
 * LogCapture counts the errors reported on the way.
 */
#include <memory>
#include <vector>
#include "Runtime/Serialize/SerializationCaching/CachedReader.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacherReadBlocks.h"
#include "Runtime/VirtualFileSystem/Tests/FileSystemTestFixture.h"
#include "Runtime/VirtualFileSystem/Tests/LogCapture.h"

namespace
{
    // The shifted term keeps the pattern from repeating every 256 bytes: position 0 gives 1, while
    // position 256 gives 2.
    uint8_t Pattern(size_t position) { return uint8_t(position * 7 + (position >> 8) + 1); }

    // Memory blocks holding a pattern; records which blocks are locked and every
    // direct read.
    class PatternSource : public MemoryCacherReadBlocks
    {
    public:
        static std::unique_ptr<PatternSource> Make(size_t length, size_t cacheSize)
        {
            auto storage = std::make_shared<Storage>();
            for (size_t start = 0; start < length; start += cacheSize)
            {
                // Each block is allocated at full size and starts as zeros, so the part past
                // length stays zero: length 100 with blocks of 64 leaves 36 pattern bytes and 28
                // zeros in the second block.
                storage->blocks.emplace_back(cacheSize);
                for (size_t i = 0; i < cacheSize && start + i < length; ++i)
                    storage->blocks.back()[i] = Pattern(start + i);
            }
            for (std::vector<uint8_t>& block : storage->blocks)
                storage->pointers.push_back(block.data());
            // The constructor is private, so std::make_unique could not call it.
            return std::unique_ptr<PatternSource>(new PatternSource(storage, length, cacheSize));
        }

        // Notes the lock before passing it on, so a block past the end is listed too, although its
        // window is empty.
        void LockCacheBlock(int block, uint8_t** begin, uint8_t** end) override
        {
            m_Locked.push_back(block);
            MemoryCacherReadBlocks::LockCacheBlock(block, begin, end);
        }
        void UnlockCacheBlock(int block) override
        {
            for (size_t i = 0; i < m_Locked.size(); ++i)
                if (m_Locked[i] == block)
                {
                    // One entry goes for each unlock, so a block locked twice stays listed until
                    // it is unlocked twice. An empty list at the end of a test therefore means
                    // that no lock was left open.
                    m_Locked.erase(m_Locked.begin() + long(i));
                    break;
                }
        }
        void DirectRead(void* buffer, size_t position, size_t size) override
        {
            m_DirectReads.push_back({ position, size });
            MemoryCacherReadBlocks::DirectRead(buffer, position, size);
        }
        std::string GetPathName() const override { return "pattern"; }

        std::vector<int> m_Locked;
        std::vector<std::pair<size_t, size_t>> m_DirectReads;

    private:
        struct Storage
        {
            std::vector<std::vector<uint8_t>> blocks;
            std::vector<uint8_t*> pointers;
        };
        // The base stores only the raw pointer to the table. Sharing ownership of the storage
        // keeps the table and its blocks alive for as long as the source.
        PatternSource(std::shared_ptr<Storage> storage, size_t length, size_t cacheSize)
            : MemoryCacherReadBlocks(storage->pointers.data(), length, cacheSize), m_Storage(storage) {}
        std::shared_ptr<Storage> m_Storage;
    };

    // The quoted name is the one PatternSource::GetPathName returns, so the two must change
    // together.
    const std::string kCorrupted = "The file 'pattern' is corrupted! Remove it and launch orlim again!\n[Position out of bounds!]";

    void ExpectPattern(const std::vector<uint8_t>& bytes, size_t position)
    {
        // A failed ASSERT_EQ leaves only this helper, at the first wrong byte; the calling test
        // goes on.
        for (size_t i = 0; i < bytes.size(); ++i)
            ASSERT_EQ(bytes[i], Pattern(position + i)) << "byte " << i;
    }
}

TEST(CachedReader, ReadsThatEndAtTheRangeEndAreAccepted)
{
    auto source = PatternSource::Make(1000, 64);
    LogCapture log;
    CachedReader reader;
    // The range is [10, 30), and the read of 20 ends exactly at its limit, which is not yet an
    // overrun.
    reader.InitRead(*source, 10, 20);
    std::vector<uint8_t> bytes(20);
    reader.Read(bytes.data(), 20);
    ExpectPattern(bytes, 10);
    // End gives the position in the source, 10 + 20, not the number of bytes read.
    EXPECT_EQ(reader.End(), 30u);
    EXPECT_TRUE(log.Messages().empty());
}

TEST(CachedReader, ReadsOfEverySmallSizeCopyExactlyTheirBytes)
{
    // Sizes 1 to 20 in turn, each read into a guarded buffer, through a window that
    // ends inside some of them.
    auto source = PatternSource::Make(4000, 64);
    LogCapture log;
    CachedReader reader;
    reader.InitRead(*source, 3, 3000);
    size_t position = 3;
    // One round reads 210 bytes, which is three blocks of 64 and 18 more, so the block ends fall
    // into different sizes from round to round. Six rounds read 1260 bytes and stop at 1263,
    // inside the range that ends at 3003.
    for (int round = 0; round < 6; ++round)
        for (size_t size = 1; size <= 20; ++size)
        {
            std::vector<uint8_t> bytes(size + 2, 0xEE);
            reader.Read(bytes.data() + 1, size);
            ASSERT_EQ(bytes.front(), 0xEE) << "size " << size;
            ASSERT_EQ(bytes.back(), 0xEE) << "size " << size;
            // The guard bytes are taken off so that index 0 again matches the position the read
            // began at.
            bytes.erase(bytes.begin());
            bytes.pop_back();
            ExpectPattern(bytes, position);
            position += size;
        }
    EXPECT_EQ(reader.End(), position);
    EXPECT_TRUE(log.Messages().empty());
}

TEST(CachedReader, AnOverrunInTheClippedFirstBlockIsReportedAndZeroFilled)
{
    // Three messages in all: one from the first case and two from the second.
    ExpectLogged provoked1(LogType_Error, "The file 'pattern' is corrupted! Remove it and launch orlim again!", 3);
    struct Case { size_t length; size_t position; size_t size; size_t messages; };
    // Past the range only, and past the range and the end of the source.
    const Case kCases[] = { { 1000, 10, 20, 1 }, { 30, 10, 20, 2 } };
    for (const Case& c : kCases)
    {
        auto source = PatternSource::Make(c.length, 64);
        LogCapture log;
        CachedReader reader;
        reader.InitRead(*source, c.position, c.size);
        // One byte more than the range holds: the read would end at 31 while the range ends at 30.
        // In the second case the source ends at 30 as well, so a second test fails.
        std::vector<uint8_t> bytes(c.size + 1, 0xEE);
        reader.Read(bytes.data(), bytes.size());
        EXPECT_EQ(log.Count(kCorrupted), c.messages) << c.length;
        // The 20 bytes that do lie in the range come back as zeros too: the overrun spoils the
        // whole read, not just its last byte.
        EXPECT_EQ(bytes, std::vector<uint8_t>(c.size + 1, 0)) << c.length;
        EXPECT_TRUE(reader.IsOutOfBounds());
        // Nothing more is reported once the reader is out of bounds.
        reader.Read(bytes.data(), 4);
        reader.End();
        EXPECT_EQ(log.Count(kCorrupted), c.messages);
    }
}

TEST(CachedReader, AnOverrunInALaterBlockIsReportedAtTheEnd)
{
    auto source = PatternSource::Make(1000, 64);
    LogCapture log;
    ExpectLogged provoked1(LogType_Error, "The file 'pattern' is corrupted! Remove it and launch orlim again!", 1);
    CachedReader reader;
    reader.InitRead(*source, 10, 100);
    std::vector<uint8_t> bytes(100);
    reader.Read(bytes.data(), 100);
    uint8_t extra[4];
    // The range ends at 110, but block 1 reaches to 128, so these four bytes up to 114 still fit
    // the window. The overrun goes unreported until End compares the position with the range.
    reader.Read(extra, 4);
    EXPECT_TRUE(log.Messages().empty());
    EXPECT_EQ(reader.End(), 114u);
    EXPECT_EQ(log.Count(kCorrupted), 1u);
}

TEST(CachedReader, AStraddlingReadReturnsBothBlocksAndKeepsTheNextLocked)
{
    auto source = PatternSource::Make(1000, 64);
    CachedReader reader;
    reader.InitRead(*source, 0, 1000);
    // From 60 the read takes the last 4 bytes of block 0 and the first 6 of block 1. Block 0 must
    // be released on the way, which leaves block 1 as the only entry in the list.
    reader.Skip(60);
    std::vector<uint8_t> bytes(10);
    reader.Read(bytes.data(), 10);
    ExpectPattern(bytes, 60);
    EXPECT_EQ(source->m_Locked, std::vector<int>{ 1 });
    EXPECT_EQ(reader.GetPosition(), 70u);
    reader.End();
    EXPECT_TRUE(source->m_Locked.empty());
}

TEST(CachedReader, LargeReadsGoStraightToTheDestinationForWholeBlocks)
{
    auto source = PatternSource::Make(1000, 64);
    CachedReader reader;
    reader.InitRead(*source, 0, 1000);
    // Starting in the middle of a block splits the read of 256 into three parts: 32 bytes up to 64
    // from block 0, three whole blocks from 64 to 256 read directly, and 32 bytes up to 288 from
    // block 4.
    reader.Skip(32);
    std::vector<uint8_t> bytes(4 * 64);
    reader.Read(bytes.data(), bytes.size());
    ExpectPattern(bytes, 32);
    // A single entry shows that the whole blocks were fetched with one call and not one at a time.
    ASSERT_EQ(source->m_DirectReads.size(), 1u);
    EXPECT_EQ(source->m_DirectReads[0], (std::pair<size_t, size_t>(64, 3 * 64)));
    EXPECT_EQ(reader.GetPosition(), 32u + 256u);
    // Reading on after the direct read continues at the right place.
    uint8_t next;
    reader.Read(&next, 1);
    EXPECT_EQ(next, Pattern(288));
    EXPECT_EQ(reader.End(), 289u);
}

TEST(CachedReader, Align4ReadRoundsUpFromTheBlockStart)
{
    auto source = PatternSource::Make(1000, 64);
    // Offset 0 is already aligned and must not move; offsets 1, 2 and 3 all go up to 4, which is
    // position 132.
    const size_t kExpected[] = { 0, 4, 4, 4 };
    for (size_t offset = 0; offset < 4; ++offset)
    {
        CachedReader reader;
        reader.InitRead(*source, 128, 500);
        reader.Skip(offset);
        reader.Align4Read();
        EXPECT_EQ(reader.GetPosition(), 128 + kExpected[offset]) << offset;
        reader.End();
    }
}

TEST(CachedReader, AfterAnErrorEndReturnsThePositionAndReleasesTheBlock)
{
    auto source = PatternSource::Make(1000, 64);
    LogCapture log;
    ExpectLogged provoked1(LogType_Error, "The file 'pattern' is corrupted! Remove it and launch orlim again!", 2);
    CachedReader reader;
    reader.InitRead(*source, 100, 10);
    uint8_t bytes[8];
    reader.Read(bytes, 8);
    // Past the source and past the range: two failing tests, two messages.
    reader.SetPosition(2000);
    reader.Skip(500);
    EXPECT_EQ(log.Count(kCorrupted), 2u);
    // 108 is the start at 100 plus the 8 bytes read: the refused moves left the position where it
    // was.
    EXPECT_EQ(reader.End(), 108u);
    EXPECT_TRUE(source->m_Locked.empty());
}

TEST(CachedReader, MovingBeforeTheRangeStartIsReportedOnceAndTheStartItselfIsNot)
{
    ExpectLogged provoked1(LogType_Error, "The file 'pattern' is corrupted! Remove it and launch orlim again!", 4);
    // The source holds the bytes before the range: only the range's own start refuses them.
    auto source = PatternSource::Make(1000, 64);
    // The first three lie in the block that also holds the range start (64 to 127), and 0 lies in
    // the block before it, so both a move within the window and a move to another block are tried.
    const size_t kBefore[] = { 99, 70, 64, 0 };
    for (size_t before : kBefore)
    {
        LogCapture log;
        CachedReader reader;
        reader.InitRead(*source, 100, 50);
        reader.SetPosition(100);
        uint8_t bytes[4];
        reader.Read(bytes, 4);
        EXPECT_TRUE(log.Messages().empty()) << before;
        reader.SetPosition(before);
        EXPECT_TRUE(reader.IsOutOfBounds()) << before;
        EXPECT_EQ(log.Count(kCorrupted), 1u) << before;
        // 120 is inside the range, yet the error stays: a later valid move neither clears it nor
        // reports it again.
        reader.SetPosition(120);
        reader.End();
        EXPECT_EQ(log.Count(kCorrupted), 1u) << before;
        EXPECT_TRUE(source->m_Locked.empty()) << before;
    }
}

TEST(CachedReader, HostileRangesAreRefusedWithoutReadingOutside)
{
    ExpectLogged provoked1(LogType_Error, "The file 'pattern' is corrupted! Remove it and launch orlim again!", 4);
    auto source = PatternSource::Make(1000, 64);
    struct Case { size_t position; size_t size; };
    // The sums of start and size would mislead a simple check: 900 + SIZE_MAX wraps to 899 and
    // SIZE_MAX - 3 + 8 wraps to 4. The first case starts far past the source, and the last is an
    // empty range that also begins past its end.
    const Case kCases[] = { { size_t(1) << 62, 16 }, { 900, SIZE_MAX }, { SIZE_MAX - 3, 8 }, { 2000, 0 } };
    for (const Case& c : kCases)
    {
        LogCapture log;
        CachedReader reader;
        reader.InitRead(*source, c.position, c.size);
        std::vector<uint8_t> bytes(200, 0xEE);
        reader.Read(bytes.data(), bytes.size());
        // Added to a position, this count would wrap around to a smaller one.
        reader.Skip(SIZE_MAX);
        reader.SetPosition(SIZE_MAX);
        EXPECT_TRUE(reader.IsOutOfBounds()) << c.position;
        EXPECT_GE(log.Count(kCorrupted), 1u) << c.position;
        // The range at 900 is left out because it starts inside the source, where 100 real bytes
        // exist.
        if (c.position > 1000)
        {
            EXPECT_EQ(bytes, std::vector<uint8_t>(200, 0)) << c.position;
        }
        reader.End();
        EXPECT_TRUE(source->m_Locked.empty()) << c.position;
    }
}

TEST(CachedReader, ReadFileCacheCopiesOnlyTheBytesThatExist)
{
    auto source = PatternSource::Make(100, 64);
    std::vector<uint8_t> bytes(60, 0xEE);
    // Only 50 of the 60 bytes asked for exist. The rest of the buffer keeps its 0xEE, unlike an
    // overrunning CachedReader::Read, which fills with zeros.
    ReadFileCache(*source, bytes.data(), 50, 60);
    for (size_t i = 0; i < 50; ++i)
        ASSERT_EQ(bytes[i], Pattern(50 + i));
    for (size_t i = 50; i < 60; ++i)
        ASSERT_EQ(bytes[i], 0xEE);
    ReadFileCache(*source, bytes.data(), 90, 0);
    // The start is past the end and 200 + SIZE_MAX wraps to 199, so nothing may be copied into the
    // 60-byte buffer.
    ReadFileCache(*source, bytes.data(), 200, SIZE_MAX);
    EXPECT_EQ(bytes[55], 0xEE);
}

TEST(CachedReader, MemoryBlocksOfTwoAndAHalfBlocks)
{
    auto source = PatternSource::Make(160, 64);
    uint8_t* begin;
    uint8_t* end;
    // Block 2 covers 128 to 160, half a block. Block 3 would start at 192, past the end, and gets
    // an empty window just as a negative index does.
    source->LockCacheBlock(2, &begin, &end);
    EXPECT_EQ(end - begin, 32);
    EXPECT_EQ(begin[0], Pattern(128));
    source->LockCacheBlock(3, &begin, &end);
    EXPECT_EQ(end - begin, 0);
    source->LockCacheBlock(-1, &begin, &end);
    EXPECT_EQ(end - begin, 0);
    // Built directly because PatternSource overrides the name; a null table is fine here since
    // GetPathName does not touch it.
    EXPECT_STREQ(MemoryCacherReadBlocks(nullptr, 0, 64).GetPathName().c_str(), "none");
}

TEST(CachedReader, ResourceImageData)
{
    auto source = PatternSource::Make(100, 64);
    LogCapture log;
    ExpectLogged provoked1(LogType_Error, "Resource image for 'pattern' couldn't be loaded!", 2);
    CachedReader reader;
    reader.InitRead(*source, 0, 100);
    // No image is active yet, so the fetch logs an error and returns null.
    EXPECT_EQ(reader.FetchResourceImageData(0, 4), nullptr);
    EXPECT_EQ(log.Count("Resource image for 'pattern' couldn't be loaded!"), 1u);

    ResourceImage streamed("/data/level0.resS", true);
    ResourceImageGroup group;
    group.resourceImages[kResourceImageStreamed] = &streamed;
    reader.InitResourceImages(group);
    reader.SetActiveResourceImage(kResourceImageStreamed);
    StreamingInfo info;
    // The offset and size are passed through and the path comes from the image, so this works
    // although a streamed image holds no bytes. Fetching from the same image fails below and logs
    // the second error.
    reader.GetStreamingInfo(16, 32, info);
    EXPECT_EQ(info.path, "/data/level0.resS");
    EXPECT_EQ(info.offset, 16u);
    EXPECT_EQ(info.size, 32u);
    EXPECT_EQ(reader.FetchResourceImageData(0, 4), nullptr);
    reader.ClearActiveResourceImage();
    reader.End();
}

TEST(CachedReader, BaseSourcesHaveNoAddressOfMemory)
{
    // Overrides everything the test needs to create an object but leaves GetAddressOfMemory alone,
    // so the base version runs, logs and returns null.
    class Opaque : public CacheReaderBase
    {
    public:
        void DirectRead(void*, size_t, size_t) override {}
        void LockCacheBlock(int, uint8_t**, uint8_t**) override {}
        void UnlockCacheBlock(int) override {}
        size_t GetCacheSize() const override { return 1; }
        std::string GetPathName() const override { return ""; }
        size_t GetFileLength() const override { return 0; }
    };
    LogCapture log;
    ExpectLogged provoked1(LogType_Error, "GetAddressOfMemory called on CacheReaderBase which does not support it", 1);
    Opaque opaque;
    EXPECT_EQ(opaque.GetAddressOfMemory(), nullptr);
    EXPECT_EQ(log.Count("GetAddressOfMemory called on CacheReaderBase which does not support it"), 1u);
    auto source = PatternSource::Make(100, 64);
    EXPECT_NE(source->GetAddressOfMemory(), nullptr);
}
