/*
 * Checks FileCacherRead on real files, alone and beneath a CachedReader. The cacher holds two
 * slots: one takes the block being locked, and the other takes the next block, read ahead if that
 * slot is not locked. The tests look at the slots to see which block sits where and compare
 * windows with a pattern that follows from the file position. Others shorten the file after the
 * cacher was built, or ask for bytes past its end, and expect zeros with an error. The fixture
 * starts the async read manager before each test, because the cacher reads through it.
 */
#include "Runtime/File/AsyncReadManagerThreaded.h"
#include "Runtime/Serialize/SerializationCaching/CachedReader.h"
#include "Runtime/Serialize/SerializationCaching/FileCacherRead.h"
#include "Runtime/Serialize/SerializationCaching/ResourceImage.h"
#include "Runtime/VirtualFileSystem/Tests/FileSystemTestFixture.h"
#include "Runtime/VirtualFileSystem/Tests/LogCapture.h"

namespace
{
    // The shifted term tells blocks apart: the same offset in the next block of 1024 is higher by
    // 2. Offset 5 gives 68 in block 0 and 74 in block 3.
    uint8_t CacherPattern(size_t position) { return uint8_t(position * 13 + (position >> 9) + 3); }

    class FileCacherReadTest : public FileSystemTest
    {
    protected:
        void SetUp() override
        {
            FileSystemTest::SetUp();
            InitializeAsyncReadManager();
        }
        void TearDown() override
        {
            // Shut down in the reverse order of SetUp, after the cachers local to the test body
            // are gone.
            CleanupAsyncReadManager();
            FileSystemTest::TearDown();
        }
        std::string MakeFile(const std::string& name, size_t size)
        {
            std::string text(size, 0);
            for (size_t i = 0; i < size; ++i)
                text[i] = char(CacherPattern(i));
            WriteText(PathOf(name), text);
            return PathOf(name);
        }
    };
}

TEST_F(FileCacherReadTest, TheNextBlockIsReadAhead)
{
    FileCacherRead cacher(MakeFile("f", 10 * 1024), 1024);
    EXPECT_EQ(cacher.GetFileLength(), 10u * 1024);
    uint8_t* begin;
    uint8_t* end;
    cacher.LockCacheBlock(3, &begin, &end);
    ASSERT_EQ(end - begin, 1024);
    EXPECT_EQ(begin[5], CacherPattern(3 * 1024 + 5));
    // The test does not fix which of the two slots is used, only that the other one holds the next
    // block.
    int slot = cacher.SlotBlock(0) == 3 ? 0 : 1;
    EXPECT_EQ(cacher.SlotBlock(1 - slot), 4);
    EXPECT_TRUE(cacher.SlotLocked(slot));
    cacher.UnlockCacheBlock(3);

    cacher.LockCacheBlock(4, &begin, &end);
    EXPECT_EQ(begin[0], CacherPattern(4 * 1024));
    // Block 4 is served from the slot it was read ahead into, and the slot that block 3 gave up
    // now takes block 5. Reading in order therefore makes the slots swap roles at each block.
    EXPECT_EQ(cacher.SlotBlock(1 - slot), 4);
    EXPECT_EQ(cacher.SlotBlock(slot), 5);
    cacher.UnlockCacheBlock(4);
}

// Locking the block already held, again and again as objects that share it are read:
// the same bytes every time, the block marked locked, and the next block read ahead
// whenever the other slot is free to take it, as on a first lock.
TEST_F(FileCacherReadTest, RelockingTheHeldBlockKeepsItsBytesAndTheReadAhead)
{
    const size_t kBlock = 1024;
    const int kLast = 10;
    // Ten full blocks and one of 100 bytes, so kLast is the index of a short block.
    FileCacherRead cacher(MakeFile("f", kLast * kBlock + 100), kBlock);
    uint8_t* begin;
    uint8_t* end;
    // Locks a block, checks its slot, its size and its bytes, and returns the slot index. The
    // caller has to unlock it.
    auto lock = [&](int block) {
        cacher.LockCacheBlock(block, &begin, &end);
        const int slot = cacher.SlotBlock(0) == block ? 0 : 1;
        EXPECT_EQ(cacher.SlotBlock(slot), block);
        EXPECT_TRUE(cacher.SlotLocked(slot)) << block;
        const size_t size = block < kLast ? kBlock : 100;
        EXPECT_EQ(size_t(end - begin), size) << block;
        for (size_t i = 0; i < size_t(end - begin); ++i)
            if (begin[i] != CacherPattern(size_t(block) * kBlock + i))
            {
                // ASSERT macros need a function that returns void, and this lambda returns the
                // slot, so the failure is added by hand and the loop stops at the first wrong
                // byte.
                ADD_FAILURE() << "block " << block << " byte " << i;
                break;
            }
        return slot;
    };
    for (int block = 0; block <= kLast; ++block)
        for (int again = 0; again < 3; ++again)
        {
            const int slot = lock(block);
            // The last block has no following block to read ahead.
            if (block < kLast)
            {
                EXPECT_EQ(cacher.SlotBlock(1 - slot), block + 1) << block << " lock " << again;
            }
            cacher.UnlockCacheBlock(block);
            EXPECT_FALSE(cacher.SlotLocked(slot));
        }

    // Block 4 is locked while block 3 still is, so nothing could be read ahead into 3's
    // slot; once 3 is let go, locking 4 again reads 5 ahead there.
    const int three = lock(3);
    const int four = lock(4);
    EXPECT_NE(three, four);
    EXPECT_EQ(cacher.SlotBlock(three), 3);
    cacher.UnlockCacheBlock(3);
    cacher.UnlockCacheBlock(4);
    // Block 4 was never dropped, so it must be found in the same slot and not loaded into the
    // other.
    EXPECT_EQ(lock(4), four);
    EXPECT_EQ(cacher.SlotBlock(three), 5);
    EXPECT_FALSE(cacher.SlotLocked(three));
    cacher.UnlockCacheBlock(4);
    // Block 5 must be served from the slot it was just read ahead into.
    EXPECT_EQ(lock(5), three);
    cacher.UnlockCacheBlock(5);

    // Back to the start and past the end: the slots follow, the bytes stay right.
    for (int block : { 1, 1, 0, 0, kLast, kLast, kLast + 1 })
    {
        cacher.LockCacheBlock(block, &begin, &end);
        // Block 11 would start at 11264, past the file's 10340 bytes.
        if (block > kLast)
            EXPECT_EQ(end - begin, 0);
        else
            EXPECT_EQ(begin[0], CacherPattern(size_t(block) * kBlock));
        cacher.UnlockCacheBlock(block);
    }
}

TEST_F(FileCacherReadTest, ABlockPastTheEndShowsNothingOfTheBlockBefore)
{
    FileCacherRead cacher(MakeFile("f", 2500), 1024);
    uint8_t* begin;
    uint8_t* end;
    cacher.LockCacheBlock(2, &begin, &end);
    // Block 2 holds the last 452 bytes. This short window is what a later lock past the end must
    // not show again.
    EXPECT_EQ(end - begin, 2500 - 2048);
    cacher.UnlockCacheBlock(2);
    // The block right after the last one, one further on, and one whose start is at 2^30.
    for (int block : { 3, 7, 1 << 20 })
    {
        cacher.LockCacheBlock(block, &begin, &end);
        EXPECT_EQ(end - begin, 0) << block;
        cacher.UnlockCacheBlock(block);
    }
}

TEST_F(FileCacherReadTest, TheWholeFileReadsBackThroughACachedReader)
{
    // Nine full blocks and a part of a tenth, 65746 bytes.
    const size_t kSize = 7168 * 9 + 1234;
    FileCacherRead cacher(MakeFile("f", kSize), 7168);
    CachedReader reader;
    reader.InitRead(cacher, 0, kSize);
    std::vector<uint8_t> bytes(kSize);
    size_t done = 0;
    // Small values, a large array, then small values again.
    for (; done < 5000; done += 4)
        reader.Read(&bytes[done], 4);
    // Runs from 5000 in block 0 to 45000 in block 6, so whole blocks lie between a partial one at
    // each end.
    reader.Read(&bytes[done], 40000);
    done += 40000;
    for (; done + 3 <= kSize; done += 3)
        reader.Read(&bytes[done], 3);
    // The steps of 3 stop at 65745, which leaves one byte for this read.
    reader.Read(&bytes[done], kSize - done);
    EXPECT_EQ(reader.End(), kSize);
    EXPECT_FALSE(reader.IsOutOfBounds());
    for (size_t i = 0; i < kSize; ++i)
        ASSERT_EQ(bytes[i], CacherPattern(i)) << i;
}

TEST_F(FileCacherReadTest, AFileThatShrankReadsAsZerosWithAnError)
{
    std::string path = MakeFile("f", 4096);
    // The length is taken while the file still has 4096 bytes. After the file is cut to 100, the
    // cacher goes on handing out windows for the old length.
    FileCacherRead cacher(path, 1024);
    uint8_t* begin;
    uint8_t* end;
    cacher.LockCacheBlock(0, &begin, &end);
    cacher.UnlockCacheBlock(0);
    ASSERT_EQ(truncate(path.c_str(), 100), 0);
    AsyncReadForceCloseAllFiles();

    LogCapture log;
    ExpectLogged provoked1(LogType_Error, "bytes at position", 2);
    // Neither slot holds block 2 at this point, so it has to be read from the shortened file.
    cacher.LockCacheBlock(2, &begin, &end);
    ASSERT_EQ(end - begin, 1024);
    EXPECT_EQ(std::vector<uint8_t>(begin, end), std::vector<uint8_t>(1024, 0));
    // Block 3 is read ahead from the shortened file as well, but a failed read ahead is not
    // reported until its block is locked, so only block 2 counts here.
    EXPECT_EQ(log.Messages().size(), 1u);
    cacher.UnlockCacheBlock(2);

    std::vector<uint8_t> direct(2048, 0xEE);
    // Bytes 1024 to 3072 are inside the old length but past the new end. The read fails with the
    // second message and clears the whole buffer.
    cacher.DirectRead(direct.data(), 1024, 2048);
    EXPECT_EQ(direct, std::vector<uint8_t>(2048, 0));
}

// A block read ahead is checked when it is first locked: a read that failed meanwhile
// is reported then and reads as zeros, and locking it again reports nothing more.
TEST_F(FileCacherReadTest, AReadAheadThatFailedIsReportedWhenItsBlockIsLocked)
{
    std::string path = MakeFile("f", 4096);
    FileCacherRead cacher(path, 1024);
    ASSERT_EQ(truncate(path.c_str(), 100), 0);
    AsyncReadForceCloseAllFiles();

    LogCapture log;
    // The two expectations overlap: this one matches the message for block 0 alone, the next one
    // matches those for blocks 0 and 1.
    ExpectLogged provoked1(LogType_Error, "bytes at position 0 of '", 1);
    ExpectLogged provoked2(LogType_Error, "bytes at position", 2);
    uint8_t* begin;
    uint8_t* end;
    cacher.LockCacheBlock(0, &begin, &end);
    // The file still has 100 bytes of block 0, but a short read counts as a failure. Block 1 has
    // failed too by now or will, and is not yet reported.
    EXPECT_EQ(log.Messages().size(), 1u);
    // Block 0 stays locked, so nothing else may be read ahead: the lock of 1 has only to check it.
    for (int again = 0; again < 2; ++again)
    {
        // Separate pointers, because the window of block 0 is still held.
        uint8_t* second;
        uint8_t* secondEnd;
        cacher.LockCacheBlock(1, &second, &secondEnd);
        ASSERT_EQ(secondEnd - second, 1024);
        EXPECT_EQ(std::vector<uint8_t>(second, secondEnd), std::vector<uint8_t>(1024, 0)) << again;
        // The count stays at 2 on the second pass: a failure is reported once, and the zeroed
        // block is then served as it is.
        EXPECT_EQ(log.Messages().size(), 2u) << again;
        cacher.UnlockCacheBlock(1);
    }
    cacher.UnlockCacheBlock(0);
}

TEST_F(FileCacherReadTest, ADirectReadPastTheEndIsReportedAndZeroFilled)
{
    FileCacherRead cacher(MakeFile("f", 3000), 1024);
    LogCapture log;
    ExpectLogged provoked1(LogType_Error, "m_FileSize - position < size", 2);
    // Each of the two refused reads logs this message as well as the failed check; the next
    // expectation picks out the 16-byte one.
    ExpectLogged provoked2(LogType_Error, "bytes at position", 2);
    ExpectLogged provoked3(LogType_Error, "Failed to read 16 bytes at position", 1);
    std::vector<uint8_t> bytes(2048, 0xEE);
    cacher.DirectRead(bytes.data(), 2048, 2048);
    EXPECT_EQ(log.Count("m_FileSize - position < size"), 1u);
    // The file does have 952 bytes from 2048 on, yet none are delivered: a read that passes the
    // end is refused as a whole.
    EXPECT_EQ(bytes, std::vector<uint8_t>(2048, 0));
    cacher.DirectRead(bytes.data(), size_t(1) << 62, 16);
    EXPECT_EQ(log.Count("m_FileSize - position < size"), 2u);

    // A read within the file still works after the errors, here from the middle of block 0 to the
    // middle of block 1.
    cacher.DirectRead(bytes.data(), 1000, 1024);
    for (size_t i = 0; i < 1024; ++i)
        ASSERT_EQ(bytes[i], CacherPattern(1000 + i));
}

TEST_F(FileCacherReadTest, ACorruptRangeIsReportedWithTheAbsolutePath)
{
    FileCacherRead cacher(MakeFile("f", 3000), 1024);
    LogCapture log;
    ExpectLogged provoked1(LogType_Error, "is corrupted! Remove it and launch orlim again!", 1);
    CachedReader reader;
    // The range claims bytes up to 3400 in a file of 3000. The read of 200 ends at 3100, inside
    // the range but past the file, so only one of the two limits is broken and one message
    // follows.
    reader.InitRead(cacher, 2900, 500);
    std::vector<uint8_t> bytes(200, 0xEE);
    reader.Read(bytes.data(), bytes.size());
    EXPECT_EQ(log.Count("The file '" + PathOf("f") + "' is corrupted! Remove it and launch orlim again!\n[Position out of bounds!]"), 1u);
    // Zeros also replace the 100 bytes that exist between 2900 and 3000.
    EXPECT_EQ(bytes, std::vector<uint8_t>(200, 0));
    reader.End();
}

TEST_F(FileCacherReadTest, ResourceImagesHoldTheWholeFile)
{
    MakeFile("level0.resS", 5000);
    // The flag decides whether the bytes are loaded, not the extension: this file is named resS
    // but is read into memory.
    ResourceImage image(PathOf("level0.resS"), false);
    ASSERT_EQ(image.GetSize(), 5000u);
    EXPECT_EQ(image.GetData()[4999], CacherPattern(4999));
    EXPECT_EQ(size_t(image.GetData()) % 16, 0u);
    ResourceImage missing(PathOf("missing"), false);
    EXPECT_EQ(missing.GetData(), nullptr);

    FileCacherRead cacher(MakeFile("f", 100), 1024);
    CachedReader reader;
    reader.InitRead(cacher, 0, 100);
    ResourceImageGroup group;
    group.resourceImages[kResourceImageNotStreamed] = &image;
    reader.InitResourceImages(group);
    reader.SetActiveResourceImage(kResourceImageNotStreamed);
    // The range ends exactly at 5000, the image size, and is accepted. The result points into the
    // image itself, with no copy made.
    EXPECT_EQ(reader.FetchResourceImageData(4000, 1000), image.GetData() + 4000);
    LogCapture log;
    ExpectLogged provoked1(LogType_Error, "is corrupted! Remove it and launch orlim again!", 2);
    EXPECT_EQ(reader.FetchResourceImageData(4000, 1001), nullptr);
    // SIZE_MAX + 2 would wrap to 1 and look valid; Fetch compares the offset with the size first
    // and never forms the sum.
    EXPECT_EQ(reader.FetchResourceImageData(SIZE_MAX, 2), nullptr);
    // The message names the image file, not the serialized file the reader is working on.
    EXPECT_EQ(log.Count("The file '" + PathOf("level0.resS") + "' is corrupted! Remove it and launch orlim again!\n[Position out of bounds!]"), 2u);
    reader.End();
}
