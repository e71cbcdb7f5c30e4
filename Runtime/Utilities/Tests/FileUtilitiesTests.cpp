/*
 * Exercises the file helpers on real files in the fixture's test folder: creating, deleting,
 * moving, temporary names, writability, dates, links and path rules. Results are checked on disk
 * as well as by return value, so a helper that reports failure but still changes something is
 * caught. CountingMoveHandler shows whether a move reached the file system or was refused before
 * it. OverlongPathInto builds paths that the system can resolve but a file entry cannot hold.
 * Tests that change global state, such as handlers, the current directory or the application path,
 * put it back at the end.
 */
#include <atomic>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <utime.h>
#include "Runtime/Utilities/DateTime.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/FileVFS.h"
#include "Runtime/VirtualFileSystem/LocalFileSystem/LocalFileSystemPosix.h"
#include "Runtime/VirtualFileSystem/Tests/FileSystemTestFixture.h"

namespace
{
// A disk handler for the paths under one prefix that counts the moves handed to it.
class CountingMoveHandler : public LocalFileSystemPosix
{
public:
    explicit CountingMoveHandler(const std::string& prefix) : m_Prefix(prefix) {}
    bool CanHandle(const char* path) const override { return strncmp(path, m_Prefix.c_str(), m_Prefix.size()) == 0; }
    bool AtomicMove(FileEntryData& source, FileEntryData& destination) override
    {
        // Counted before the move is tried, so failed attempts count as well.
        ++m_Moves;
        return LocalFileSystemPosix::AtomicMove(source, destination);
    }

    std::string m_Prefix;
    int m_Moves = 0;
};

class FileUtilitiesTest : public FileSystemTest
{
protected:
    bool IsDirectoryOnDisk(const std::string& path)
    {
        // stat follows links, so a link to a directory counts as a directory; a missing path gives
        // false.
        struct stat status;
        return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
    }

    size_t CountEntries(const std::string& folder)
    {
        std::set<std::string> contents;
        GetFolderContentsAtPath(folder.c_str(), contents);
        return contents.size();
    }

    // A path longer than a file entry holds whose cut-off form names the test folder itself.
    std::string OverlongPathInto(const std::string& leaf)
    {
        std::string path = m_Folder + "/";
        // Each "./" stays in the same folder while adding two characters. The extra 64 put the
        // leaf well past the cut, so a shortened path would hold nothing but the folder and dots.
        while (path.size() < kFileEntryPathSize + 64)
            path += "./";
        return path + leaf;
    }
};
}

TEST_F(FileUtilitiesTest, CreateOnlyWhatIsMissing)
{
    MakeFolder("dir");
    WriteText(PathOf("file"), "kept");
    struct Case { const char* path; bool asDirectory; bool expected; };
    // True means that the path now exists as the wanted kind, whether or not it was made just now.
    // The other kind in its place gives false, and a missing parent is not created.
    const Case kCases[] = {
        {"dir", true, true}, {"file", true, false}, {"newdir", true, true}, {"missing/parent", true, false},
        {"dir", false, false}, {"file", false, true}, {"newfile", false, true}, {"missing/file", false, false},
    };
    for (const Case& c : kCases)
    {
        std::string path = PathOf(c.path);
        bool result = c.asDirectory ? CreateAsDirectoryIfNotExists(path.c_str()) : CreateAsFileIfNotExists(path.c_str());
        EXPECT_EQ(result, c.expected) << c.path << (c.asDirectory ? " as directory" : " as file");
    }
    EXPECT_TRUE(IsDirectoryOnDisk(PathOf("dir")));
    EXPECT_TRUE(IsDirectoryOnDisk(PathOf("newdir")));
    EXPECT_EQ(ReadText(PathOf("file")), "kept"); // an existing file is never truncated
    EXPECT_EQ(ReadText(PathOf("newfile")), "");
}

TEST_F(FileUtilitiesTest, DeleteOnlyWhatExists)
{
    MakeFolder("full");
    WriteText(PathOf("full/inner"), "x");
    WriteText(PathOf("file"), "x");
    EXPECT_FALSE(DeleteFileOrDirectoryIfExists(PathOf("missing").c_str(), true));
    // Without the recursive flag a folder with contents is refused, and what is inside must still
    // be there.
    EXPECT_FALSE(DeleteFileOrDirectoryIfExists(PathOf("full").c_str(), false));
    EXPECT_TRUE(OnDisk(PathOf("full/inner")));
    EXPECT_TRUE(DeleteFileOrDirectoryIfExists(PathOf("full").c_str(), true));
    EXPECT_FALSE(OnDisk(PathOf("full")));
    EXPECT_TRUE(DeleteFileOrDirectoryIfExists(PathOf("file").c_str(), false));
    EXPECT_FALSE(OnDisk(PathOf("file")));
}

TEST_F(FileUtilitiesTest, MoveRules)
{
    CountingMoveHandler handler(m_Folder);
    // The file system is given the address of a local object, so it has to be unmounted before
    // this test returns. The checks in between are EXPECT, not ASSERT, so a failure cannot skip
    // that.
    GetFileSystem().MountHandler(&handler);
    MakeFolder("Cache");
    MakeFolder("Cache/abc");
    MakeFolder("Cache/ABC");
    MakeFolder("Cache/xyz");
    WriteText(PathOf("Cache/abc/data"), "payload");

    // Differs only in case: handed to the file system even though the target exists.
    MoveFileOrDirectory(PathOf("Cache/abc"), PathOf("Cache/ABC"));
    // What counts is that the move was handed over; its own result is not checked.
    EXPECT_EQ(handler.m_Moves, 1);

    handler.m_Moves = 0;
    MakeFolder("Cache/def");
    // Both moves are refused before the handler sees them: the first because the target exists
    // under a name that differs by more than case, the second because the target's parent is
    // missing. That parent must not be created either.
    EXPECT_FALSE(MoveFileOrDirectory(PathOf("Cache/def"), PathOf("Cache/xyz")));
    EXPECT_FALSE(MoveFileOrDirectory(PathOf("Cache/def"), PathOf("Missing/dir/x")));
    EXPECT_EQ(handler.m_Moves, 0);
    EXPECT_FALSE(OnDisk(PathOf("Missing")));

    EXPECT_TRUE(MoveFileOrDirectory(PathOf("Cache/def"), PathOf("Cache/moved")));
    EXPECT_EQ(handler.m_Moves, 1);
    EXPECT_TRUE(IsDirectoryOnDisk(PathOf("Cache/moved")));
    EXPECT_FALSE(OnDisk(PathOf("Cache/def")));
    GetFileSystem().UnmountHandler(&handler);
}

TEST_F(FileUtilitiesTest, UniqueTempPathIsCreatedWithItsName)
{
    std::string base = PathOf("OrlimTempFile-");
    std::string path = GetUniqueTempPath(base);
    // The name is the given base followed by 32 lowercase hexadecimal digits.
    ASSERT_EQ(path.size(), base.size() + 32);
    EXPECT_EQ(path.compare(0, base.size(), base), 0);
    EXPECT_EQ(path.find_first_not_of("0123456789abcdef", base.size()), std::string::npos);
    EXPECT_EQ(ReadText(path), ""); // already there, so no one else can pick it
    EXPECT_NE(GetUniqueTempPath(base), path);

    // A folder that cannot hold it still yields a name, as nothing exists there.
    std::string missing = GetUniqueTempPath(PathOf("nowhere/t-"));
    EXPECT_EQ(missing.size(), PathOf("nowhere/t-").size() + 32);
    EXPECT_FALSE(OnDisk(missing));
}

TEST_F(FileUtilitiesTest, UniqueTempPathsFromManyThreadsNeverCollide)
{
    const int kThreads = 8, kPerThread = 250;
    // Each thread appends only to its own inner vector and the outer one keeps its size, so no
    // lock is needed.
    std::vector<std::vector<std::string>> names(kThreads);
    std::atomic<bool> go(false);
    std::vector<std::thread> threads;
    std::string base = PathOf("t-");
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // The threads wait until all have been started, so that their calls overlap as much as
            // possible.
            while (!go.load())
                std::this_thread::yield();
            for (int i = 0; i < kPerThread; ++i)
                names[t].push_back(GetUniqueTempPath(base));
        });
    go = true;
    for (std::thread& thread : threads)
        thread.join();
    std::set<std::string> all;
    for (const std::vector<std::string>& list : names)
        all.insert(list.begin(), list.end());
    // 8 * 250 = 2000 names must all differ, and the folder must hold 2000 entries, as each name is
    // also created as a file.
    EXPECT_EQ(all.size(), size_t(kThreads * kPerThread));
    EXPECT_EQ(CountEntries(m_Folder), size_t(kThreads * kPerThread));
}

TEST_F(FileUtilitiesTest, WritableDirectoryProbeLeavesNothingBehind)
{
    MakeFolder("open");
    WriteText(PathOf("plain"), "x");
    // The folder is still empty after both calls, so whatever the probe creates it also removes. A
    // trailing slash makes no difference, and a plain file does not count as a writable directory.
    EXPECT_TRUE(IsDirectoryWritable(PathOf("open")));
    EXPECT_TRUE(IsDirectoryWritable(PathOf("open/")));
    EXPECT_EQ(CountEntries(PathOf("open")), 0u);
    EXPECT_FALSE(IsDirectoryWritable(PathOf("missing")));
    EXPECT_FALSE(IsDirectoryWritable(PathOf("plain")));
}

TEST_F(FileUtilitiesTest, ParentDirectory)
{
    MakeFolder("dir");
    WriteText(PathOf("file"), "x");
    struct Case { std::string path; bool expected; };
    // A path without a slash has no parent to miss and gives true. The last part need not exist,
    // but its parent has to be a directory, so a file in that place gives false.
    const Case kCases[] = {
        {"no-slash", true}, {PathOf("dir/x"), true}, {PathOf("missing/x"), false}, {PathOf("file/x"), false}, {PathOf("x"), true},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(IsParentDirectoryCreated(c.path), c.expected) << c.path;
}

TEST_F(FileUtilitiesTest, ProjectRelativePath)
{
    std::string previous = GetFileSystem().SetCurrentDirectory("/Work/Proj");
    struct Case { const char* path; const char* expected; };
    // The project folder is matched without regard to case, and the remainder keeps its own. The
    // match has to end at a slash, so "/work/projX/a" gives nothing, and neither does the folder
    // itself. Repeated slashes after it are dropped.
    const Case kCases[] = {
        {"/work/proj/Assets/A.png", "Assets/A.png"}, {"/WORK/PROJ/x", "x"}, {"/work/proj//x", "x"},
        {"/work/projX/a", ""}, {"/work/proj", ""}, {"/elsewhere/a", ""}, {"relative/a", ""},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(GetProjectRelativePath(c.path), c.expected) << c.path;
    GetFileSystem().SetCurrentDirectory(previous);
}

TEST_F(FileUtilitiesTest, ModificationDates)
{
    std::string path = PathOf("dated");
    WriteText(path, "x");
    // Sets both access and modification time to a moment long past, so the later update is plainly
    // newer even with whole-second file times.
    struct utimbuf times = {1000000000, 1000000000};
    ASSERT_EQ(utime(path.c_str(), &times), 0);
    EXPECT_EQ(GetContentModificationDate(path), DateTime::FromSecondsSinceEpoch(1000000000));

    EXPECT_TRUE(SetContentModificationDateToCurrentTime(path));
    struct stat status;
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_GT(status.st_mtime, 1000000000);
    // Compared with what the disk reports rather than with the clock, which may have moved on a
    // second.
    EXPECT_EQ(GetContentModificationDate(path), DateTime::FromSecondsSinceEpoch(uint64_t(status.st_mtime)));
}

TEST_F(FileUtilitiesTest, Symlinks)
{
    WriteText(PathOf("real"), "x");
    ASSERT_EQ(symlink(PathOf("real").c_str(), PathOf("link").c_str()), 0);
    EXPECT_TRUE(IsSymlink(PathOf("link")));
    EXPECT_FALSE(IsSymlink(PathOf("real")));
    EXPECT_FALSE(IsSymlink(PathOf("missing")));
    // A link gives its target's path, and a plain file or an empty path comes back unchanged.
    EXPECT_EQ(ResolveSymlinks(PathOf("link")), PathOf("real"));
    EXPECT_EQ(ResolveSymlinks(PathOf("real")), PathOf("real"));
    EXPECT_EQ(ResolveSymlinks(""), "");
}

TEST(FileUtilities, ShouldIgnoreFile)
{
    struct Case { const char* name; bool ignored; };
    // Names are compared without regard to case. "CVS" must be the whole name, "tmp" needs its dot
    // before it, and the tilde counts only at the end. An empty name is ignored too.
    const Case kCases[] = {
        {"CVS", true}, {".DS_Store", true}, {"a~", true}, {"x.TMP", true}, {".tmp", true}, {"", true}, {"cvs", true},
        {"tmp", false}, {"CVSROOT", false}, {"file.txt", false}, {"atmp", false}, {"~a", false},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(ShouldIgnoreFile(c.name, strlen(c.name)), c.ignored) << c.name;
}

TEST_F(FileUtilitiesTest, OverlongPathsFailWithoutTouchingAShorterOne)
{
    WriteText(PathOf("victim"), "x");
    WriteText(PathOf("keep"), "x");
    std::string longVictim = OverlongPathInto("victim");
    // Without this, the refusals below could come from the system rejecting the path rather than
    // from the helpers' own limit.
    ASSERT_TRUE(OnDisk(longVictim)); // the system itself resolves it

    EXPECT_FALSE(DeleteFileOrDirectoryIfExists(longVictim.c_str(), true));
    EXPECT_TRUE(OnDisk(PathOf("keep"))); // the cut-off path would have been the whole folder
    EXPECT_FALSE(CreateAsFileIfNotExists(OverlongPathInto("new").c_str()));
    EXPECT_FALSE(CreateAsDirectoryIfNotExists(OverlongPathInto("newdir").c_str()));
    // Source and destination are tested in turn, as either one alone must be enough to refuse the
    // move.
    EXPECT_FALSE(MoveFileOrDirectory(PathOf("victim"), OverlongPathInto("moved")));
    EXPECT_FALSE(MoveFileOrDirectory(longVictim, PathOf("moved")));
    // The result is empty here, unlike for a missing folder, where a name is still returned.
    EXPECT_EQ(GetUniqueTempPath(OverlongPathInto("t-")), "");
    // With an empty leaf the path names the test folder itself, so its length is the reason for
    // the refusal.
    EXPECT_FALSE(IsDirectoryWritable(OverlongPathInto("")));
    EXPECT_FALSE(IsSymlink(longVictim));
    EXPECT_FALSE(SetContentModificationDateToCurrentTime(longVictim));
    // Just victim and keep: none of the calls has added or removed an entry.
    EXPECT_EQ(CountEntries(m_Folder), 2u);
    EXPECT_TRUE(OnDisk(PathOf("victim")));
}

TEST_F(FileUtilitiesTest, ApplicationFoldersComeFromTheFileSystem)
{
    // The application path is shared by the whole process, so it is saved here and restored below
    // for later tests.
    std::string previous = GetApplicationPath();
    SetApplicationPath("/games/Game.app/Contents/MacOS/OrlimPlayer");
    // These compare the free functions with the file system's answers, not with fixed paths, so
    // they hold whatever folder layout the platform uses.
    EXPECT_EQ(GetApplicationPath(), GetFileSystem().GetApplicationPath());
    EXPECT_EQ(GetApplicationFolder(), GetFileSystem().GetApplicationFolder());
    EXPECT_EQ(GetApplicationContentsPath(), GetFileSystem().GetApplicationContentsPath());
    EXPECT_EQ(GetApplicationManagedPath(), GetFileSystem().GetApplicationManagedPath());
    SetApplicationPath(previous);
}
