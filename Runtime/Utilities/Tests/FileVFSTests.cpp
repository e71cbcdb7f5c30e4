/*
 * Exercises the File class and the whole-file and path helpers on files in the fixture's folder.
 * Paths that start with "faulty" go to a FaultyHandler mounted for each test, which tests steer
 * and read through its public fields; other paths pass it by. The tests fix both the results and
 * the state left after a failure, such as position, buffer content and folders on disk. The last
 * test concerns the open-file limit of the process and does its work in child processes.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include "Runtime/Utilities/FileVFS.h"
#include "Runtime/VirtualFileSystem/FileSystemEntry.h"
#include "Runtime/VirtualFileSystem/LocalFileSystem/LocalFileSystemPosix.h"
#include "Runtime/VirtualFileSystem/Tests/FileSystemTestFixture.h"
#include "Runtime/Testing/ExpectedLog.h"

namespace
{
    // A disk handler for the paths under one prefix that can be made to
    // misbehave: count its opens, store only part of each write, or claim a
    // size the file does not have.
    class FaultyHandler : public LocalFileSystemPosix
    {
    public:
        explicit FaultyHandler(const std::string& prefix) : m_Prefix(prefix) {}
        // A plain prefix match on the full path: with the prefix PathOf("faulty"), "faulty-w" is
        // handled here and "f" is not.
        bool CanHandle(const char* path) const override { return strncmp(path, m_Prefix.c_str(), m_Prefix.size()) == 0; }
        bool Open(FileEntryData& entry, FilePermission permission, FileAutoBehavior behavior) override
        {
            // Counted before the call, so failed attempts show up too.
            ++m_Opens;
            return LocalFileSystemPosix::Open(entry, permission, behavior);
        }
        bool Write(FileEntryData& entry, uint64_t size, const void* buffer, uint64_t* written) override
        {
            // The base class never learns the full size, so the caller sees a count short of its
            // request: 10 bytes asked for become 5 stored.
            return LocalFileSystemPosix::Write(entry, m_HalfWrites ? size / 2 : size, buffer, written);
        }
        uint64_t Size(FileEntryData& entry) override
        {
            // Zero means no claim, so the handler can overstate a size but cannot pretend that a
            // file is empty.
            return m_ClaimedSize != 0 ? m_ClaimedSize : LocalFileSystemPosix::Size(entry);
        }

        std::string m_Prefix;
        int m_Opens = 0;
        bool m_HalfWrites = false;
        uint64_t m_ClaimedSize = 0;
    };

    class FileTest : public FileSystemTest
    {
    protected:
        void SetUp() override
        {
            // The base set-up comes first because the prefix is built from the fixture's folder.
            FileSystemTest::SetUp();
            m_Faulty = std::make_unique<FaultyHandler>(PathOf("faulty"));
            GetFileSystem().MountHandler(m_Faulty.get());
        }
        void TearDown() override
        {
            // The file system was given a raw pointer while the fixture keeps ownership, so the
            // handler is unmounted before it is destroyed.
            GetFileSystem().UnmountHandler(m_Faulty.get());
            FileSystemTest::TearDown();
        }
        std::unique_ptr<FaultyHandler> m_Faulty;
    };
}

// A missing file fails each attempt, so the count shows the policy: one open by default, five with
// the retry behaviour. A file that exists opens at the first attempt and is not opened again.
TEST_F(FileTest, OpenRetriesOnlyWhenAsked)
{
    File file;
    EXPECT_FALSE(file.Open(PathOf("faulty-missing").c_str(), File::kReadPermission));
    EXPECT_EQ(m_Faulty->m_Opens, 1);
    EXPECT_FALSE(file.IsValid());

    m_Faulty->m_Opens = 0;
    EXPECT_FALSE(file.Open(PathOf("faulty-missing").c_str(), File::kReadPermission, File::kFileAutoBehaviorRetry));
    EXPECT_EQ(m_Faulty->m_Opens, 5);

    WriteText(PathOf("faulty-present"), "x");
    m_Faulty->m_Opens = 0;
    EXPECT_TRUE(file.Open(PathOf("faulty-present").c_str(), File::kReadPermission, File::kFileAutoBehaviorRetry));
    EXPECT_EQ(m_Faulty->m_Opens, 1);
    EXPECT_TRUE(file.IsValid());
}

TEST_F(FileTest, PositionFollowsReadsAndWrites)
{
    File file;
    ASSERT_TRUE(file.Open(PathOf("f").c_str(), File::kReadWritePermission));
    EXPECT_TRUE(file.Write("0123456789", 10));
    EXPECT_EQ(file.GetPosition(), 10u);
    // A write at an offset moves the position to its own end, 2 + 2 = 4. It overwrites in place,
    // so the length stays 10 and the content becomes 01ab456789.
    EXPECT_TRUE(file.Write(2, "ab", 2));
    EXPECT_EQ(file.GetPosition(), 4u);
    EXPECT_EQ(file.GetFileLength(), 10u);

    char buffer[16];
    // Only bytes 8 and 9 remain, so a request for 16 returns 2 and the position stops at the end
    // of the data.
    EXPECT_EQ(file.Read(8, buffer, sizeof(buffer)), 2u);
    EXPECT_EQ(file.GetPosition(), 10u);
    EXPECT_EQ(file.Read(uint64_t(1) << 62, buffer, 4), 0u);
    EXPECT_TRUE(file.SetFileLength(3));
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(ReadText(PathOf("f")), "01a");
    // A second Close succeeds as well. From here on the closed file answers each call with zero or
    // false.
    EXPECT_TRUE(file.Close());

    EXPECT_EQ(file.Read(buffer, 1), 0u);
    EXPECT_FALSE(file.Write("x", 1));
    EXPECT_EQ(file.GetFileLength(), 0u);
    EXPECT_FALSE(file.Lock(File::kExclusive, false));
}

TEST_F(FileTest, AShortWriteFailsButAdvancesByWhatWasStored)
{
    m_Faulty->m_HalfWrites = true;
    File file;
    ASSERT_TRUE(file.Open(PathOf("faulty-w").c_str(), File::kWritePermission));
    // Five of the ten bytes are stored. The call reports failure, yet the position moves to 5, so
    // a caller that tries again cannot count on the old position.
    EXPECT_FALSE(file.Write("0123456789", 10));
    EXPECT_EQ(file.GetPosition(), 5u);
}

TEST_F(FileTest, LockIsReleasedWithTheFile)
{
    WriteText(PathOf("locked"), "x");
    {
        // The block ends the file's life without a Close or unlock call, so the release checked
        // afterwards has to come from the destructor.
        File file;
        ASSERT_TRUE(file.Open(PathOf("locked").c_str(), File::kReadPermission));
        ASSERT_TRUE(file.Lock(File::kExclusive, false));
        EXPECT_TRUE(IsFileOrDirectoryInUse(PathOf("locked").c_str()));
    }
    EXPECT_FALSE(IsFileOrDirectoryInUse(PathOf("locked").c_str()));
}

TEST_F(FileTest, ReadBufferFromFileIsCompleteOrEmpty)
{
    WriteText(PathOf("empty"), "");
    WriteText(PathOf("full"), "contents");
    // The old content shows which calls touch the buffer: reading an empty file succeeds and
    // clears it, while a missing file leaves it alone.
    dynamic_array<uint8_t> buffer = { 9, 9 };
    EXPECT_TRUE(ReadBufferFromFile(buffer, PathOf("empty").c_str()));
    EXPECT_TRUE(buffer.empty());

    buffer = { 9, 9 };
    EXPECT_FALSE(ReadBufferFromFile(buffer, PathOf("missing").c_str()));
    ASSERT_EQ(buffer.size(), 2u);
    EXPECT_EQ(buffer[0], 9);

    EXPECT_TRUE(ReadBufferFromFile(buffer, PathOf("full").c_str()));
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), "contents");

    std::string text = "old";
    EXPECT_TRUE(ReadStringFromFile(text, PathOf("full").c_str()));
    EXPECT_EQ(text, "contents");
    // Unlike the buffer version, the string version clears its result when the file is missing.
    EXPECT_FALSE(ReadStringFromFile(text, PathOf("missing").c_str()));
    EXPECT_EQ(text, "");
}

TEST_F(FileTest, AClaimedSizeBeyondTheDataIsRefusedWithoutAllocatingIt)
{
    WriteText(PathOf("faulty-short"), "abc");
    ExpectLogged outOfRange(LogType_Error, "File size of '" + PathOf("faulty-short") + "' is out of range");
    // Three bytes are stored. The claims start one byte above that and run up to the largest
    // 64-bit value.
    const uint64_t kClaims[] = { 4, uint64_t(1) << 40, uint64_t(1) << 62, UINT64_MAX };
    for (uint64_t claim : kClaims)
    {
        m_Faulty->m_ClaimedSize = claim;
        dynamic_array<uint8_t> buffer = { 1 };
        EXPECT_FALSE(ReadBufferFromFile(buffer, PathOf("faulty-short").c_str())) << claim;
        EXPECT_TRUE(buffer.empty()) << claim;
        // Zero capacity and not just zero size: no storage may be left behind, not even that of
        // the element the buffer started with.
        EXPECT_EQ(buffer.capacity(), 0u) << claim;
        std::string text = "x";
        EXPECT_FALSE(ReadStringFromFile(text, PathOf("faulty-short").c_str())) << claim;
        EXPECT_TRUE(text.empty()) << claim;
    }
}

TEST_F(FileTest, WholeFileReadsAndWrites)
{
    std::string payload(300000, 'p');
    EXPECT_TRUE(WriteBytesToFile(payload.data(), payload.size(), PathOf("w").c_str()));
    EXPECT_EQ(ReadText(PathOf("w")), payload);
    // Five bytes written over 300000 must leave just those five, so the old content has to be cut
    // off and not merely overwritten.
    EXPECT_TRUE(WriteBytesToFile("short", 5, PathOf("w").c_str()));
    EXPECT_EQ(ReadText(PathOf("w")), "short");
    EXPECT_FALSE(WriteBytesToFile("x", 1, PathOf("missing/w").c_str()));

    char buffer[3];
    // Offset 1 and length 3 of "short" give "hor". Offset 4 has a single byte left, and a partial
    // read counts as failure.
    EXPECT_TRUE(ReadFromFile(PathOf("w").c_str(), buffer, 1, 3));
    EXPECT_EQ(std::string(buffer, 3), "hor");
    EXPECT_FALSE(ReadFromFile(PathOf("w").c_str(), buffer, 4, 3));
    EXPECT_FALSE(ReadFromFile(PathOf("missing").c_str(), buffer, 0, 1));
    EXPECT_EQ(GetFileLength(PathOf("w").c_str()), 5u);
    // A missing file has length 0, the same answer as an empty one.
    EXPECT_EQ(GetFileLength(PathOf("missing").c_str()), 0u);
}

TEST_F(FileTest, PathQueries)
{
    MakeFolder("d");
    WriteText(PathOf("d/f"), "");
    WriteText(PathOf(".h"), "");
    EXPECT_FALSE(IsFileCreated(PathOf("d").c_str()));
    EXPECT_TRUE(IsDirectoryCreated(PathOf("d").c_str()));
    EXPECT_TRUE(IsPathCreated(PathOf("d").c_str()));
    EXPECT_TRUE(IsFileCreated(PathOf("d/f").c_str()));
    EXPECT_FALSE(IsDirectoryCreated(PathOf("d/f").c_str()));
    EXPECT_FALSE(IsPathCreated(PathOf("missing").c_str()));
    EXPECT_TRUE(isHiddenFile(PathOf(".h").c_str()));
    EXPECT_TRUE(IsAbsoluteFilePath("/a"));
    EXPECT_EQ(PathToAbsolutePath("/a/b"), "/a/b");

    std::set<std::string> contents;
    // Entries come back as full paths, hidden ones included, and the shallow listing names d
    // without going into it.
    EXPECT_TRUE(GetFolderContentsAtPath(m_Folder.c_str(), contents));
    EXPECT_EQ(contents, (std::set<std::string>{ PathOf(".h"), PathOf("d") }));
    contents.clear();
    EXPECT_TRUE(GetDeepFolderContentsAtPath(m_Folder.c_str(), contents));
    EXPECT_EQ(contents, (std::set<std::string>{ PathOf(".h"), PathOf("d"), PathOf("d/f") }));
    // A folder that does not exist still counts as success, so the return value does not tell
    // whether it is there.
    EXPECT_TRUE(GetFolderContentsAtPath(PathOf("missing").c_str(), contents));
}

TEST_F(FileTest, CreateDirectoryAndCreateFile)
{
    WriteText(PathOf("file"), "");
    MakeFolder("folder");
    // An existing folder counts as success, but a file in its place does not. A missing parent
    // makes the call fail and is not created on the way.
    EXPECT_FALSE(CreateDirectory(PathOf("file").c_str()));
    EXPECT_TRUE(CreateDirectory(PathOf("folder").c_str()));
    EXPECT_TRUE(CreateDirectory(PathOf("new").c_str()));
    EXPECT_TRUE(OnDisk(PathOf("new")));
    EXPECT_FALSE(CreateDirectory(PathOf("missing/new").c_str()));
    EXPECT_FALSE(OnDisk(PathOf("missing")));

    EXPECT_FALSE(CreateFile(PathOf("missing/f").c_str(), 0, 0));
    EXPECT_FALSE(OnDisk(PathOf("missing")));
    EXPECT_TRUE(CreateFile(PathOf("folder/f").c_str(), 0, 0));
    EXPECT_TRUE(OnDisk(PathOf("folder/f")));
}

TEST_F(FileTest, DeleteAndMove)
{
    MakeFolder("d");
    WriteText(PathOf("d/f"), "moved");
    {
        // The expectation lives as long as this block, so it covers the two refusals and nothing
        // later.
        ExpectLogged folder(LogType_Error, "Path " + PathOf("d") + " is a directory");
        EXPECT_FALSE(DeleteFile(PathOf("d").c_str()));
        EXPECT_FALSE(MoveReplaceFile(PathOf("d").c_str(), PathOf("e").c_str()));
    }
    EXPECT_TRUE(OnDisk(PathOf("d/f")));
    EXPECT_FALSE(OnDisk(PathOf("e")));

    EXPECT_TRUE(MoveReplaceFile(PathOf("d/f").c_str(), PathOf("g").c_str()));
    EXPECT_EQ(ReadText(PathOf("g")), "moved");
    EXPECT_TRUE(DeleteFile(PathOf("g").c_str()));
    // Put back because the move emptied the folder: the recursive delete has to prove itself on a
    // folder with content.
    WriteText(PathOf("d/f"), "");
    EXPECT_TRUE(DeleteFileOrDirectory(PathOf("d").c_str()));
    EXPECT_FALSE(OnDisk(PathOf("d")));
}

TEST_F(FileTest, CurrentDirectory)
{
    // This is static state that outlives the test, so it is saved here and restored at the end.
    std::string previous = File::GetCurrentDirectory();
    File::SetCurrentDirectory(m_Folder);
    EXPECT_EQ(File::GetCurrentDirectory(), m_Folder);
    WriteText(PathOf("rel"), "");
    EXPECT_TRUE(IsFileCreated("rel"));
    File::CleanupClass();
    EXPECT_EQ(File::GetCurrentDirectory(), "");
    File::SetCurrentDirectory(previous);
}

// Starts from a soft limit of 64, or the hard limit if that is lower, and reports whether
// SetupFileLimits ends at the expected value. Call it only in a child process: a lowered hard
// limit cannot be raised again without privilege.
static bool SoftLimitAfterSetup(rlim_t hard, rlim_t expected)
{
    struct rlimit limit = { std::min(hard, rlim_t(64)), hard };
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
        return false;
    SetupFileLimits();
    return getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur == expected;
}

TEST(FileLimits, RaisedTo10240OrAsFarAsTheHardLimitAllows)
{
    // EXPECT_EXIT runs its statement in a child, so the parent's limits stay as they were. With a
    // hard limit of 1000 the soft limit goes from 64 to 1000.
    EXPECT_EXIT(exit(SoftLimitAfterSetup(1000, 1000) ? 0 : 1), ::testing::ExitedWithCode(0), "");
    struct rlimit current;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &current), 0);
    // The 10240 case needs a hard limit of at least that, so it is left out where the machine
    // allows less.
    if (current.rlim_max >= 10240)
    {
        EXPECT_EXIT(exit(SoftLimitAfterSetup(current.rlim_max, 10240) ? 0 : 1), ::testing::ExitedWithCode(0), "");
    }
}
