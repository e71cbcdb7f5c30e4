/*
 * Exercises the memory file system at three levels: the block storage by itself, one handler
 * reached through entries bound to it, and the handler mounted under the root file system. Most
 * tests go through small helpers that open, act and close in one call, so that no handle is left
 * to block the next open. They cover name folding, sharing between readers and a writer, buffers
 * handed over by the caller, the memory limit and use from several threads. The mounted tests then
 * show that the ordinary file functions reach memory files and when the handler leaves the stack.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <set>
#include <string>
#include <vector>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/FileVFS.h"
#include "Runtime/VirtualFileSystem/FileAccessor.h"
#include "Runtime/VirtualFileSystem/FileSystemEntry.h"
#include "Runtime/VirtualFileSystem/LocalFileSystem/LocalFileSystemHandler.h"
#include "Runtime/VirtualFileSystem/MemoryFileSystem/MemoryFileData.h"
#include "Runtime/VirtualFileSystem/MemoryFileSystem/MemoryFileSystem.h"
#include "Runtime/VirtualFileSystem/Tests/FileSystemTestFixture.h"

namespace
{
    // Byte i is seed + 7 * i, cut to 8 bits: seed 5 gives 5, 12, 19. The values repeat only after
    // 256 bytes, so data that is shifted by a few bytes or comes from another seed does not
    // compare equal.
    std::vector<uint8_t> Pattern(size_t size, uint8_t seed)
    {
        std::vector<uint8_t> bytes(size);
        for (size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<uint8_t>(seed + i * 7);
        return bytes;
    }

    // One handler, not mounted, reached through entries bound to it.
    class MemoryFileSystemTest : public ::testing::Test
    {
    protected:
        MemoryFileSystem m_FS{"mem:/"};

        // The entry is replaced by a new one, so a caller that already has it open must close it
        // first.
        bool Open(FileSystemEntry& entry, const char* path, FilePermission permission)
        {
            entry = FileSystemEntry(path, &m_FS);
            return m_FS.Open(entry, permission, 0);
        }
        // Opens for reading and writing, which keeps the bytes already in the file; only the range
        // from at onwards is overwritten or added. A short write counts as a failure.
        bool WriteFile(const char* path, const std::vector<uint8_t>& bytes, uint64_t at = 0)
        {
            FileSystemEntry entry;
            if (!Open(entry, path, kReadWritePermission))
                return false;
            uint64_t written = 0;
            const bool ok = m_FS.Write(entry, at, bytes.size(), bytes.data(), &written) && written == bytes.size();
            m_FS.Close(entry);
            return ok;
        }
        // An empty result can mean a failed open, a failed read or no bytes at that position.
        // Otherwise the result is cut to the count that was really read.
        std::vector<uint8_t> ReadFile(const char* path, uint64_t at, uint64_t size)
        {
            FileSystemEntry entry;
            std::vector<uint8_t> bytes(size);
            uint64_t read = 0;
            if (!Open(entry, path, kReadPermission) || !m_FS.Read(entry, at, size, bytes.data(), &read))
                return {};
            m_FS.Close(entry);
            bytes.resize(read);
            return bytes;
        }
        // A failed listing gives one marker name, so it cannot be taken for an empty folder. Names
        // are sorted, so the tests do not depend on the handler's order.
        std::vector<std::string> List(const char* path, bool recursive, uint32_t flags = 0)
        {
            FileEntryInfoList list(kMemTempAlloc);
            std::vector<std::string> names;
            if (!m_FS.Enumerate(path, list, recursive, nullptr, flags))
                return {"<failed>"};
            for (const FileEntryInfo& info : list)
                names.push_back(std::string(info.m_Path) + (info.m_IsDirectory ? "/" : ""));
            std::sort(names.begin(), names.end());
            return names;
        }
        // ASSERT_TRUE needs a function that returns void, and a failure leaves only this helper,
        // not the test that called it.
        void MakeDir(const char* path)
        {
            FileSystemEntry entry(path, &m_FS);
            ASSERT_TRUE(m_FS.CreateAsDir(entry)) << path;
        }
    };

    TEST_F(MemoryFileSystemTest, KeysDropThePrefixAndLeadingSlashesAndFoldCase)
    {
        struct Case { const char* path; const char* key; };
        const Case kCases[] = {
            {"mem:/Data/Level1", "data/level1"}, {"Data/Level1", "data/level1"},
            {"x/mem://A", "a"}, {"mem:/dir/", "dir/"}, {"mem:/ÄB", "Äb"},
        };
        for (const Case& c : kCases)
            EXPECT_EQ(m_FS.GetRelativeCaseInsensitivePath(c.path), c.key) << c.path;
        // CanHandle accepts the prefix anywhere in the path, while an absolute path must begin
        // with it.
        EXPECT_TRUE(m_FS.CanHandle("archive:/mem:/x"));
        EXPECT_TRUE(m_FS.IsAbsoluteFilePath("mem:/x"));
        EXPECT_FALSE(m_FS.IsAbsoluteFilePath("/mem:/x"));
    }

    TEST_F(MemoryFileSystemTest, BlocksGrowOnDemandAndReadsStopAtTheEnd)
    {
        // The object comes from ORLIM_NEW and is given back with Release at the end, so the
        // reference must not be used after that.
        MultiBlocksMemoryFileData& data = *ORLIM_NEW(MultiBlocksMemoryFileData, kMemFile)(kMemFile, MultiBlocksMemoryFileData::kDefaultBlockSize);
        const std::vector<uint8_t> bytes = Pattern(10000, 3);
        uint64_t written = 0;
        ASSERT_TRUE(data.Write(0, bytes.size(), bytes.data(), written));
        EXPECT_EQ(written, 10000u);
        // Blocks are counted by rounding up. With blocks of 4096 bytes, 10000 bytes need three
        // because two hold only 8192, and the 5000 bytes left after the cut below need two.
        EXPECT_EQ(data.AllocatedBlockCount(), 3u);

        std::vector<uint8_t> buffer(20000);
        // From position 5000 only 5000 of the 10000 bytes remain, so the request for 20000 is cut
        // to that. A read starting exactly at the end gives 0.
        EXPECT_EQ(data.Read(5000, 20000, buffer.data()), 5000u);
        EXPECT_TRUE(std::equal(bytes.begin() + 5000, bytes.end(), buffer.begin()));
        EXPECT_EQ(data.Read(10000, 10, buffer.data()), 0u);

        data.SetLength(5000);
        EXPECT_EQ(data.Size(), 5000u);
        // Shortening gives back the block that is no longer needed and keeps the bytes before the
        // cut.
        EXPECT_EQ(data.AllocatedBlockCount(), 2u);
        EXPECT_EQ(data.Read(0, 20000, buffer.data()), 5000u);
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 5000, buffer.begin()));
        data.Release();
    }

    TEST_F(MemoryFileSystemTest, SparseWriteReadsZerosBeforeIt)
    {
        const std::vector<uint8_t> ten = Pattern(10, 1);
        // The file is new, so the write leaves a gap of 8192 bytes in front of it. The gap counts
        // towards the size, 8192 + 10 = 8202, and must read as zeros.
        ASSERT_TRUE(WriteFile("mem:/sparse", ten, 8192));
        std::vector<uint8_t> all = ReadFile("mem:/sparse", 0, 100000);
        ASSERT_EQ(all.size(), 8202u);
        EXPECT_TRUE(std::all_of(all.begin(), all.begin() + 8192, [](uint8_t b) { return b == 0; }));
        EXPECT_TRUE(std::equal(ten.begin(), ten.end(), all.begin() + 8192));
    }

    TEST_F(MemoryFileSystemTest, OneNodeForEveryCaseAndReadersWaitForTheWriter)
    {
        FileSystemEntry writer, reader, second;
        // Opening for writing creates the file. The other spellings below must all lead to this
        // same node, or the refusals would not happen.
        ASSERT_TRUE(Open(writer, "mem:/A.bin", kWritePermission));
        EXPECT_TRUE(m_FS.IsLocked(writer));
        EXPECT_FALSE(Open(reader, "mem:/a.BIN", kReadPermission)) << "refused while the writer is open";
        // The refused open leaves its error on the entry.
        EXPECT_EQ(reader.m_LastError, -1);
        EXPECT_FALSE(Open(second, "mem:/a.bin", kWritePermission)) << "one writer at a time";
        const std::vector<uint8_t> bytes = Pattern(5, 9);
        uint64_t written = 0;
        ASSERT_TRUE(m_FS.Write(writer, bytes.size(), bytes.data(), &written));
        // Closing the writer is what lets others in. The read that follows, under another
        // spelling, also shows that its bytes were kept.
        m_FS.Close(writer);
        EXPECT_EQ(ReadFile("mem:/a.BIN", 0, 100), bytes);

        // Open readers do not keep a writer out.
        ASSERT_TRUE(Open(reader, "mem:/a.bin", kReadPermission));
        ASSERT_TRUE(Open(second, "mem:/A.BIN", kReadPermission));
        ASSERT_TRUE(Open(writer, "mem:/a.bin", kAppendPermission));
        m_FS.Close(writer);
        m_FS.Close(reader);
        m_FS.Close(second);
    }

    TEST_F(MemoryFileSystemTest, AppendWritesAfterTheExistingBytesAndWriteTruncates)
    {
        ASSERT_TRUE(WriteFile("mem:/log", {1, 2, 3}));
        FileSystemEntry entry;
        ASSERT_TRUE(Open(entry, "mem:/log", kAppendPermission));
        const uint8_t more[] = {4, 5};
        uint64_t written = 0;
        // No position is passed: the append handle already stands after the third byte.
        ASSERT_TRUE(m_FS.Write(entry, 2, more, &written));
        EXPECT_FALSE(m_FS.Read(entry, 0, 1, nullptr, nullptr)) << "an append handle does not read";
        m_FS.Close(entry);
        EXPECT_EQ(ReadFile("mem:/log", 0, 10), (std::vector<uint8_t>{1, 2, 3, 4, 5}));

        // Write permission empties the file at once, before anything is written, unlike the
        // read-write permission used by WriteFile.
        ASSERT_TRUE(Open(entry, "mem:/log", kWritePermission));
        EXPECT_EQ(m_FS.Size(entry), 0u);
        m_FS.Close(entry);
    }

    TEST_F(MemoryFileSystemTest, SeekCountsBackFromTheEndAndRefusesPastIt)
    {
        ASSERT_TRUE(WriteFile("mem:/s", Pattern(100, 0)));
        FileSystemEntry entry;
        ASSERT_TRUE(Open(entry, "mem:/s", kReadPermission));
        // An offset from the end counts backwards, so 10 means 100 - 10 = 90. A positive offset
        // from the current position goes forwards, to 95.
        EXPECT_TRUE(m_FS.Seek(entry, 10, kFileOriginEnd));
        EXPECT_EQ(m_FS.Position(entry), 90u);
        EXPECT_TRUE(m_FS.Seek(entry, 5, kFileOriginCurrent));
        EXPECT_EQ(m_FS.Position(entry), 95u);
        // 101 lies past the 100 bytes, and 95 - 96 would fall before the start. Both are refused,
        // and the position stays at 95.
        EXPECT_FALSE(m_FS.Seek(entry, 101, kFileOriginBegin));
        EXPECT_FALSE(m_FS.Seek(entry, -96, kFileOriginCurrent));
        EXPECT_EQ(m_FS.Position(entry), 95u);
        m_FS.Close(entry);
    }

    TEST_F(MemoryFileSystemTest, DeletingAFolderTakesItsContentsOnlyWhenRecursive)
    {
        MakeDir("mem:/a");
        MakeDir("mem:/a/y");
        ASSERT_TRUE(WriteFile("mem:/a/x", {1}));
        ASSERT_TRUE(WriteFile("mem:/a/y/z", {2}));
        // These two names begin like the folder but are not inside it. In sorted order '-' comes
        // before '/' and 'b' after it, so they stand on both sides of the keys under "a/".
        // Matching on "a" without the slash would delete them too.
        ASSERT_TRUE(WriteFile("mem:/ab", {3}));
        ASSERT_TRUE(WriteFile("mem:/a-b", {4}));
        FileSystemEntry folder("mem:/a", &m_FS);
        EXPECT_FALSE(m_FS.Delete(folder, false));
        // Takes the nested folder y and its file along as well; only the two files beside the
        // folder are left.
        EXPECT_TRUE(m_FS.Delete(folder, true));
        EXPECT_EQ(List("mem:/", true), (std::vector<std::string>{"mem:/a-b", "mem:/ab"}));
        FileSystemEntry root("mem:/", &m_FS);
        EXPECT_FALSE(m_FS.Delete(root, true)) << "the root folder stays";
    }

    TEST_F(MemoryFileSystemTest, ListingKeepsToTheFolderAndItsFlags)
    {
        MakeDir("mem:/a");
        MakeDir("mem:/a/sub");
        ASSERT_TRUE(WriteFile("mem:/a/X", {1}));
        ASSERT_TRUE(WriteFile("mem:/a/.hidden", {1}));
        ASSERT_TRUE(WriteFile("mem:/a/sub/deep", {1}));
        ASSERT_TRUE(WriteFile("mem:/top", {1}));
        ASSERT_TRUE(WriteFile("mem:/b/orphan", {1})); // its folder was never made

        // The orphan stays out of the root listing, and no folder is invented for it.
        EXPECT_EQ(List("mem:/", false), (std::vector<std::string>{"mem:/a/", "mem:/top"}));
        // Names come back in folded case, so the file written as X is listed as x.
        EXPECT_EQ(List("mem:/a", false), (std::vector<std::string>{"mem:/a/.hidden", "mem:/a/sub/", "mem:/a/x"}));
        // The results carry the path as it was passed in: asked without the prefix, they come back
        // without it. A slash at the end makes no difference.
        EXPECT_EQ(List("a/", true), (std::vector<std::string>{"a/.hidden", "a/sub/", "a/sub/deep", "a/x"}));
        // Here kSkipFolders only leaves the folder elements out; the walk still enters them, so
        // sub/deep is listed although sub is not.
        EXPECT_EQ(List("mem:/a", true, kSkipFolders | kSkipDotNames), (std::vector<std::string>{"mem:/a/sub/deep", "mem:/a/x"}));
        EXPECT_EQ(List("mem:/a", false, kSkipFiles), (std::vector<std::string>{"mem:/a/sub/"}));
        // A file under b does not make b a folder, so listing it fails.
        EXPECT_EQ(List("mem:/b", false), (std::vector<std::string>{"<failed>"}));
    }

    TEST_F(MemoryFileSystemTest, HandedOverBuffersAreReadInPlace)
    {
        uint8_t borrowed[100];
        std::fill(std::begin(borrowed), std::end(borrowed), 0xEE);
        // With false the file works on the caller's array and does not take it over, so the array
        // must stay valid while the file is in use.
        ASSERT_TRUE(m_FS.CreateFileFromData("mem:/borrowed", borrowed, sizeof(borrowed), false));
        FileSystemEntry entry;
        ASSERT_TRUE(Open(entry, "mem:/borrowed", kReadWritePermission));
        const std::vector<uint8_t> ten = Pattern(10, 1);
        uint64_t written = 0;
        ASSERT_TRUE(m_FS.Write(entry, 95, ten.size(), ten.data(), &written));
        // The array ends at 100, so from position 95 only five of the ten bytes fit. The call
        // still succeeds, and a caller has to look at the count. The fifth byte, ten[4], lands at
        // borrowed[99].
        EXPECT_EQ(written, 5u) << "a borrowed buffer never grows";
        EXPECT_EQ(borrowed[99], ten[4]);
        m_FS.Close(entry);

        void* locked = nullptr;
        uint64_t size = 0;
        ASSERT_TRUE(m_FS.LockFileData("mem:/BORROWED", &locked, &size));
        // Locking hands out the array itself rather than a copy. Each lock is paired with an
        // unlock that gets the same pointer.
        EXPECT_EQ(locked, borrowed);
        EXPECT_EQ(size, 100u);
        EXPECT_TRUE(m_FS.UnlockFileData("mem:/borrowed", locked));

        void* owned = ORLIM_MALLOC(kMemFile, 8);
        std::memset(owned, 1, 8);
        // With true the buffer passes to the file, so the test does not free it.
        ASSERT_TRUE(m_FS.CreateFileFromData("mem:/owned", owned, 8, true));
        EXPECT_EQ(ReadFile("mem:/owned", 0, 100), std::vector<uint8_t>(8, 1));
        // Writing 64 bytes at position 8 makes the file 72 bytes long, where a borrowed buffer
        // would have stopped at 8.
        ASSERT_TRUE(WriteFile("mem:/owned", Pattern(64, 0), 8)) << "an owned buffer grows";
        EXPECT_EQ(ReadFile("mem:/owned", 0, 100).size(), 72u);
    }

    TEST_F(MemoryFileSystemTest, ReadsOfNothingFromHandedOverDataNeedNoBuffer)
    {
        // A caller reading an empty file sizes its buffer by the file: no bytes, no buffer.
        uint8_t borrowed[4] = {1, 2, 3, 4};
        ASSERT_TRUE(m_FS.CreateFileFromData("mem:/empty", nullptr, 0, false));
        ASSERT_TRUE(m_FS.CreateFileFromData("mem:/four", borrowed, sizeof(borrowed), false));
        struct Case { const char* path; uint64_t position; };
        // Covers the start, the middle, the exact end and, for the empty file, a position past the
        // end. The count starts at 99 below, so the 0 must be written by Read.
        const Case kCases[] = { {"mem:/empty", 0}, {"mem:/empty", 3}, {"mem:/four", 0}, {"mem:/four", 2}, {"mem:/four", 4} };
        for (const Case& c : kCases)
        {
            FileSystemEntry entry;
            ASSERT_TRUE(Open(entry, c.path, kReadPermission)) << c.path;
            uint64_t read = 99;
            EXPECT_TRUE(m_FS.Read(entry, c.position, 0, nullptr, &read)) << c.path << " at " << c.position;
            EXPECT_EQ(read, 0u) << c.path << " at " << c.position;
            m_FS.Close(entry);
        }
        EXPECT_EQ(ReadFile("mem:/four", 0, 0), std::vector<uint8_t>());
        EXPECT_EQ(ReadFile("mem:/four", 1, 10), (std::vector<uint8_t>{2, 3, 4}));
    }

    TEST_F(MemoryFileSystemTest, OpenHandlesKeepTheirDataAfterTheNodeIsDeleted)
    {
        ASSERT_TRUE(WriteFile("mem:/kept", {7, 8, 9}));
        FileSystemEntry reader;
        ASSERT_TRUE(Open(reader, "mem:/kept", kReadPermission));
        FileSystemEntry node("mem:/kept", &m_FS);
        ASSERT_TRUE(m_FS.Delete(node, false));
        // The name is gone at once, even though a handle is still open; only the data lives on for
        // the reader.
        EXPECT_TRUE(m_FS.IsEmpty());
        uint8_t bytes[3] = {};
        uint64_t read = 0;
        ASSERT_TRUE(m_FS.Read(reader, 0, 3, bytes, &read));
        EXPECT_EQ(read, 3u);
        EXPECT_EQ(bytes[2], 9);
        EXPECT_TRUE(m_FS.Close(reader));
        // The entry still carries the path, but there is no longer a node behind it.
        EXPECT_FALSE(m_FS.Exists(node));
    }

    TEST_F(MemoryFileSystemTest, AWriteBeyondTheMemoryAllowedFailsWhole)
    {
        // The refused write logs an error, which has to be declared here: the capture further down
        // only records it.
        ExpectLogged provoked1(LogType_Error, "failed: the memory allowed for memory files (");
        // The limit is set relative to what is in use now, so memory held by others does not
        // disturb the count. It leaves room for two blocks of 4096 bytes, and the first file takes
        // one of them.
        MultiBlocksMemoryFileData::SetMemoryLimit(MultiBlocksMemoryFileData::GetMemoryInUse() + 2 * 4096);
        ASSERT_TRUE(WriteFile("mem:/big", Pattern(4096, 1)));
        {
            TestLogCapture log;
            // The write starts at 4096, right behind the first block, so none of its bytes fit
            // into memory the file already has.
            EXPECT_FALSE(WriteFile("mem:/big", Pattern(3 * 4096, 2), 4096)) << "needs three more blocks, one is left";
            std::string messages;
            for (const std::string& message : log.Messages())
                messages += message + "\n";
            EXPECT_NE(messages.find("memory allowed for memory files"), std::string::npos) << messages;
        }
        FileSystemEntry entry("mem:/big", &m_FS);
        // The one free block could have taken the first part of the write. Size and contents must
        // nevertheless be as before, because a write that cannot fit is refused as a whole.
        EXPECT_EQ(m_FS.Size(entry), 4096u) << "no partial file";
        EXPECT_EQ(ReadFile("mem:/big", 0, 4096), Pattern(4096, 1));
        // The limit is static and would carry over into later tests.
        MultiBlocksMemoryFileData::SetMemoryLimit(0);
    }

    TEST_F(MemoryFileSystemTest, CreatesFilesAndFoldersOnce)
    {
        FileSystemEntry file("mem:/f", &m_FS), folder("mem:/d", &m_FS), parent;
        EXPECT_TRUE(m_FS.CreateAsFile(file));
        // A second create fails instead of emptying or reusing what is there. The same holds for
        // folders.
        EXPECT_FALSE(m_FS.CreateAsFile(file));
        EXPECT_TRUE(m_FS.CreateAsDir(folder));
        EXPECT_FALSE(m_FS.CreateAsDir(folder));
        EXPECT_TRUE(m_FS.IsDir(folder));
        EXPECT_FALSE(m_FS.IsDir(file));
        std::string up;
        // This file is never created: Parent and Filename work on the path alone.
        FileSystemEntry inside("mem:/d/g", &m_FS);
        EXPECT_TRUE(m_FS.Parent(inside, up));
        EXPECT_EQ(up, "mem:/d");
        EXPECT_STREQ(m_FS.Filename(inside), "g");
        EXPECT_FALSE(m_FS.IsEmpty());
    }

    TEST_F(MemoryFileSystemTest, ThreadsOpenWriteReadAndListAtOnce)
    {
        const std::vector<uint8_t> shared = Pattern(9000, 5);
        ASSERT_TRUE(WriteFile("mem:/shared", shared));
        // The threads only count failures; the total is checked once they have all been joined.
        std::atomic<int> failures{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
        {
            threads.emplace_back([this, t, &shared, &failures] {
                const std::string own = "mem:/own" + std::to_string(t);
                for (int round = 0; round < 50; ++round)
                {
                    // The size grows by one byte each round because WriteFile does not truncate. A
                    // shorter pattern would leave the end of the previous one in the file, and the
                    // comparison with the whole file would fail.
                    const std::vector<uint8_t> bytes = Pattern(5000 + round, static_cast<uint8_t>(t + round));
                    if (!WriteFile(own.c_str(), bytes) || ReadFile(own.c_str(), 0, 20000) != bytes)
                        ++failures;
                    if (ReadFile("mem:/shared", 0, 20000) != shared)
                        ++failures;
                    // Each thread sees at least the shared file and its own, whatever the others
                    // have created so far.
                    if (List("mem:/", false).size() < 2)
                        ++failures;
                }
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(failures.load(), 0);
        // The shared file and one file for each of the four threads.
        EXPECT_EQ(List("mem:/", false).size(), 5u);
    }

    // One thread keeps locking and unlocking the data while another keeps asking for the size of
    // the same file. If the two calls took their locks in opposite order, both threads would
    // sooner or later stop for good.
    TEST_F(MemoryFileSystemTest, LockedDataAndSizeQueriesOnTwoThreadsNeverDeadlock)
    {
        ASSERT_TRUE(WriteFile("mem:/locked", Pattern(100, 3)));
        std::atomic<bool> stop{false};
        std::atomic<int> lockers{0}, sizers{0}, failures{0};
        std::thread locker([&] {
            while (!stop.load())
            {
                void* data = nullptr;
                uint64_t size = 0;
                if (!m_FS.LockFileData("mem:/locked", &data, &size) || size != 100 || !m_FS.UnlockFileData("mem:/locked", data))
                    ++failures;
                ++lockers;
            }
        });
        std::thread sizer([&] {
            FileSystemEntry entry("mem:/locked", &m_FS);
            while (!stop.load())
            {
                if (m_FS.Size(entry) != 100)
                    ++failures;
                ++sizers;
            }
        });
        // A deadlock stops both counters: the watch below fails then instead of hanging.
        const auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < std::chrono::seconds(1))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // After a second of running, the counters are noted. Both must then move within 200 waits
        // of 10 milliseconds, about two seconds; one thread moving alone is not enough.
        const int lockersThen = lockers.load(), sizersThen = sizers.load();
        bool progressing = false;
        for (int wait = 0; wait < 200 && !progressing; ++wait)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            progressing = lockers.load() != lockersThen && sizers.load() != sizersThen;
        }
        if (!progressing)
        {
            ADD_FAILURE() << "the locker and the size query deadlocked after " << lockers.load() << " and " << sizers.load() << " rounds";
            // Stuck threads can never be joined, and destroying a thread that was not joined ends
            // the program through std::terminate. Leaving at once reports the failure instead.
            std::_Exit(1);
        }
        // Must come before the joins, since both loops run until they see it.
        stop = true;
        locker.join();
        sizer.join();
        EXPECT_EQ(failures.load(), 0);
        EXPECT_GT(lockers.load(), 0);
        EXPECT_GT(sizers.load(), 0);
    }

    // Through the root: the file functions read and write memory files like disk.
    class MountedMemoryFileSystemTest : public FileSystemTest {};

    TEST_F(MountedMemoryFileSystemTest, FileFunctionsReachMountedMemoryFiles)
    {
        FileSystem& fs = GetFileSystem();
        // Until the memory handler is mounted, even a path with its prefix goes to the local file
        // system.
        EXPECT_EQ(fs.GetHandlerForPath("mem:/x"), static_cast<FileSystemHandler*>(fs.LocalFileSystem())) << "not mounted before it is asked for";
        fs.MountMemoryFileSystem();
        // Mounting twice must leave a single handler in the stack.
        fs.MountMemoryFileSystem();
        EXPECT_EQ(std::count(fs.MountedHandlers().begin(), fs.MountedHandlers().end(), fs.GetMemoryFileSystem()), 1);

        const std::string text = "in memory";
        ASSERT_TRUE(WriteBytesToFile(text.data(), text.size(), "mem:/Save/Game.txt"));
        std::string back;
        // The different spelling shows that case folding also applies when the file is reached
        // through the root.
        ASSERT_TRUE(ReadStringFromFile(back, "mem:/save/game.txt"));
        EXPECT_EQ(back, text);
        EXPECT_TRUE(IsFileCreated("mem:/SAVE/GAME.TXT"));
        // Makes sure the write went to memory and did not create a disk file with the prefix in
        // its name.
        EXPECT_FALSE(OnDisk("mem:/Save/Game.txt"));

        // A move to disk leaves the memory handler empty: it leaves the stack.
        FileSystemEntry source("mem:/Save/Game.txt");
        FileSystemEntry destination(PathOf("game.txt").c_str());
        // Source and destination belong to different handlers, so the contents have to cross from
        // memory to disk.
        ASSERT_TRUE(source.Move(destination));
        EXPECT_EQ(ReadText(PathOf("game.txt")), text);
        EXPECT_EQ(fs.GetHandlerForPath("mem:/x"), static_cast<FileSystemHandler*>(fs.LocalFileSystem()));

        // So does a delete of the last file.
        fs.MountMemoryFileSystem();
        ASSERT_TRUE(WriteBytesToFile("a", 1, "mem:/one"));
        ASSERT_TRUE(WriteBytesToFile("b", 1, "mem:/two"));
        ASSERT_TRUE(fs.Delete("mem:/one", false));
        EXPECT_EQ(fs.GetHandlerForPath("mem:/x"), static_cast<FileSystemHandler*>(fs.GetMemoryFileSystem())) << "one file is left";
        FileSystemEntry last("mem:/two");
        // This delete goes through the entry, the one before through the file system. Emptying the
        // handler this way must take it off the stack too.
        ASSERT_TRUE(last.Delete(false));
        EXPECT_EQ(fs.GetHandlerForPath("mem:/x"), static_cast<FileSystemHandler*>(fs.LocalFileSystem()));
    }
}
