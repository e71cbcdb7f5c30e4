/*
 * Tests the asynchronous reader through its free functions and the open file cache directly. The
 * reader tests write files whose bytes can be computed from file number and position, request
 * reads and compare the buffers, from one thread or from several at once. The fixture starts the
 * reader thread before each test and stops it afterwards. The cache tests need no thread: they
 * call the cache themselves and follow which slot holds which path.
 */
#include <atomic>
#include <memory>
#include <thread>
#include "Runtime/File/AsyncReadManagerThreaded.h"
#include "Runtime/VirtualFileSystem/Tests/FileSystemTestFixture.h"
#include "Runtime/VirtualFileSystem/Tests/LogCapture.h"

namespace
{
    // Byte i of file n: a pattern that differs per file and per position.
    uint8_t PatternByte(int file, uint64_t position)
    {
        // The first term repeats every 256 bytes, since 256 * 31 is a multiple of 256; the shifted
        // term adds one per block so that a read from the wrong block shows. In file 0, position 0
        // gives 0 and position 256 gives 1.
        return uint8_t((position * 31 + uint64_t(file) * 101 + (position >> 8)) & 0xFF);
    }

    class AsyncReadTest : public FileSystemTest
    {
    protected:
        void SetUp() override
        {
            FileSystemTest::SetUp();
            InitializeAsyncReadManager();
        }
        void TearDown() override
        {
            // This joins the reader thread and closes its cached files, so neither is left when
            // the base fixture tears down.
            CleanupAsyncReadManager();
            FileSystemTest::TearDown();
        }

        std::string MakePatternFile(int file, size_t size)
        {
            std::string text(size, 0);
            for (size_t i = 0; i < size; ++i)
                text[i] = char(PatternByte(file, i));
            std::string path = PathOf("pattern" + std::to_string(file));
            WriteText(path, text);
            return path;
        }
    };

    class OpenFileCacheTest : public FileSystemTest
    {
    protected:
        std::string MakeFile(int i)
        {
            std::string path = PathOf("f" + std::to_string(i));
            WriteText(path, "x");
            return path;
        }
    };
}

TEST_F(AsyncReadTest, ReadsIntoTheBufferAndReportsShortReadsAndMissingFiles)
{
    std::string path = MakePatternFile(1, 1000);
    AsyncReadCommand command;
    uint8_t buffer[100];
    command.m_FileName = path;
    command.m_Buffer = buffer;
    command.m_Offset = 900;
    command.m_Size = 100;
    AsyncReadRequest(command);
    AsyncReadWaitDone(command);
    ASSERT_EQ(command.GetStatus(), AsyncReadCommand::kCompleted);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(buffer[i], PatternByte(1, 900 + i));

    // Just 50 of the 100 bytes asked for lie before the end of the 1000-byte file, and a count
    // that differs from m_Size is a failure.
    command.m_Offset = 950;
    AsyncReadRequest(command);
    AsyncReadWaitDone(command);
    EXPECT_EQ(command.GetStatus(), AsyncReadCommand::kFailed);

    LogCapture log;
    ExpectLogged provoked1(LogType_Error, "Could not open file", 1);
    command.m_FileName = PathOf("missing");
    command.m_Offset = 0;
    AsyncReadRequest(command);
    AsyncReadWaitDone(command);
    EXPECT_EQ(command.GetStatus(), AsyncReadCommand::kFailed);
    EXPECT_EQ(log.Count("Could not open file " + PathOf("missing") + " for read"), 1u);

    // The next read of the path tries to open it again.
    WriteText(PathOf("missing"), std::string(100, 'm'));
    AsyncReadRequest(command);
    AsyncReadWaitDone(command);
    EXPECT_EQ(command.GetStatus(), AsyncReadCommand::kCompleted);
    EXPECT_EQ(buffer[99], 'm');
}

TEST_F(AsyncReadTest, WaitDoneReturnsAtOnceForCommandsNotInProgress)
{
    AsyncReadCommand fresh;
    // No signal will ever come for a command that was not requested, so the wait has to return on
    // the status alone.
    AsyncReadWaitDone(fresh);
    EXPECT_EQ(fresh.GetStatus(), AsyncReadCommand::kNotStarted);

    // Closing goes through the same queue as reads and waits for its turn; a path that is not
    // cached still completes, or this call would hang.
    AsyncReadForceCloseFile(PathOf("never-opened"));
    AsyncReadForceCloseAllFiles();

    AsyncReadCommand unknown;
    // A value without a case in Perform drops out of the switch to kFailed, and the waiter is
    // still released.
    unknown.m_Operation = AsyncReadOperation(7);
    AsyncReadRequest(unknown);
    AsyncReadWaitDone(unknown);
    EXPECT_EQ(unknown.GetStatus(), AsyncReadCommand::kFailed);
    AsyncReadWaitDone(unknown);
}

TEST_F(AsyncReadTest, ManyThreadsReadManyFilesUnderLoad)
{
    // Eight files compete for five cache slots, so files are evicted and reopened throughout. 1500
    // reads in batches of 8 come to 188 rounds, which is 1504 reads per thread.
    enum { kFiles = 8, kFileSize = 64 * 1024, kThreads = 6, kReadsPerThread = 1500, kBatch = 8 };
    std::vector<std::string> paths;
    for (int f = 0; f < kFiles; ++f)
        paths.push_back(MakePatternFile(f, kFileSize));

    std::atomic<int> mismatches(0);
    std::atomic<int> failures(0);
    auto reader = [&](int seed)
    {
        uint32_t random = uint32_t(seed) * 2654435761u + 1;
        // The low bits of such a generator repeat after a few steps, and the remainders taken
        // below would use just those, so the lowest eight are dropped.
        auto next = [&random]() { random = random * 1664525u + 1013904223u; return random >> 8; };
        std::vector<std::unique_ptr<AsyncReadCommand>> commands;
        std::vector<std::vector<uint8_t>> buffers(kBatch, std::vector<uint8_t>(512));
        std::vector<int> files(kBatch);
        for (int i = 0; i < kBatch; ++i)
            commands.emplace_back(new AsyncReadCommand());
        for (int done = 0; done < kReadsPerThread; done += kBatch)
        {
            for (int i = 0; i < kBatch; ++i)
            {
                AsyncReadCommand& c = *commands[i];
                files[i] = int(next() % kFiles);
                c.m_FileName = paths[files[i]];
                c.m_Size = 1 + next() % 512;
                // The size is 1 to 512 and offset plus size stays below the file size, so a read
                // that does not complete is a real failure.
                c.m_Offset = next() % (kFileSize - c.m_Size);
                c.m_Buffer = buffers[i].data();
                AsyncReadRequest(c);
            }
            // Half the threads wait on the semaphore, the others poll the status.
            for (int i = 0; i < kBatch; ++i)
            {
                AsyncReadCommand& c = *commands[i];
                if (seed % 2 == 0)
                    AsyncReadWaitDone(c);
                else
                    while (c.GetStatus() == AsyncReadCommand::kInProgress)
                        std::this_thread::yield();
                if (c.GetStatus() != AsyncReadCommand::kCompleted)
                    ++failures;
                for (uint64_t b = 0; b < c.m_Size; ++b)
                    if (buffers[i][b] != PatternByte(files[i], c.m_Offset + b))
                    {
                        ++mismatches;
                        break;
                    }
            }
            // done grows in steps of 8, so this holds at 0, 400, 800 and 1200. The close is served
            // between reads, never during one, and the next read of that file opens it again.
            if (done % 400 == 0)
                AsyncReadForceCloseFile(paths[next() % kFiles]);
        }
    };

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(reader, t);
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(mismatches.load(), 0);
}

TEST_F(AsyncReadTest, ACommandMayBeDestroyedAsSoonAsItIsSeenComplete)
{
    // Each command lives only until its requester sees it finished; the reader
    // must not touch it afterwards.
    std::string path = MakePatternFile(3, 4096);
    for (int i = 0; i < 3000; ++i)
    {
        auto command = std::make_unique<AsyncReadCommand>();
        uint8_t byte = 0;
        command->m_FileName = path;
        command->m_Buffer = &byte;
        command->m_Size = 1;
        command->m_Offset = uint64_t(i % 4096);
        AsyncReadRequest(*command);
        // Odd turns use the manager's wait. Even turns just watch the status, so the command may
        // be freed while the reader is still leaving SetStatusInternal.
        if (i % 2)
            AsyncReadWaitDone(*command);
        else
            while (command->GetStatus() == AsyncReadCommand::kInProgress) {}
        ASSERT_EQ(byte, PatternByte(3, uint64_t(i % 4096)));
    }
}

TEST_F(OpenFileCacheTest, FreshSlotsFillInOrderAndTheLeastRecentlyUsedGoes)
{
    OpenFileCache cache;
    std::vector<std::string> files;
    for (int i = 0; i < 6; ++i)
        files.push_back(MakeFile(i));

    for (int i = 0; i < 5; ++i)
    {
        ASSERT_NE(cache.OpenCached(files[i]), nullptr);
        EXPECT_EQ(cache.SlotPath(i), files[i]);
    }
    // The stamps are now 1 to 5, so slot 0 goes and gets stamp 6. Slot 1 with stamp 2 is then the
    // oldest and takes files[0] back.
    ASSERT_NE(cache.OpenCached(files[5]), nullptr);
    EXPECT_EQ(cache.SlotPath(0), files[5]);
    // The first file was evicted and comes back into the now least recently used slot.
    File* first = cache.OpenCached(files[0]);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->IsValid());
    EXPECT_EQ(cache.SlotPath(1), files[0]);
    EXPECT_EQ(cache.OpenCached(files[0]), first);
}

TEST_F(OpenFileCacheTest, AFailedOpenLeavesTheSlotFreeForTheNextOpen)
{
    LogCapture log;
    ExpectLogged provoked1(LogType_Error, "Could not open file", 2);
    // The empty path leaves two spaces in a row in its message; together with the missing file it
    // makes the two errors expected above.
    ExpectLogged provoked2(LogType_Error, "Could not open file  for read", 1);
    OpenFileCache cache;
    ASSERT_NE(cache.OpenCached(MakeFile(0)), nullptr);
    EXPECT_EQ(cache.OpenCached(PathOf("missing")), nullptr);
    EXPECT_EQ(cache.SlotPath(1), "");
    EXPECT_EQ(cache.SlotLastUsed(1), 0u);
    ASSERT_NE(cache.OpenCached(MakeFile(1)), nullptr);
    EXPECT_EQ(cache.SlotPath(1), PathOf("f1"));
    // Slots 2 to 4 are free and their paths are empty too; a plain comparison would match one and
    // return a file that was never opened.
    EXPECT_EQ(cache.OpenCached(""), nullptr);

    cache.ForceClose(PathOf("f0"));
    EXPECT_EQ(cache.SlotPath(0), "");
    EXPECT_EQ(cache.SlotLastUsed(0), 0u);
    cache.ForceClose(PathOf("not-open"));
    EXPECT_EQ(cache.SlotPath(1), PathOf("f1"));
    cache.ForceCloseAll();
    EXPECT_EQ(cache.SlotPath(1), "");
}
