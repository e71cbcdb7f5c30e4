/*
 * Checks the Linux local handler against real files in the fixture's folder, with raw system calls
 * such as flock, lstat and realpath as the independent witness. Tests that touch files build
 * entries bound to the fixture's own handler and call that handler directly. The static path and
 * name rules need no files and run as plain tests. One test changes the HOME variable of the whole
 * process and puts it back at its end.
 */
#include <fcntl.h>
#include <sys/file.h>
#include "Runtime/VirtualFileSystem/LocalFileSystem/LocalFileSystemLinux.h"
#include "Runtime/VirtualFileSystem/FileAccessor.h"
#include "Runtime/VirtualFileSystem/Tests/FileSystemTestFixture.h"
#include "Runtime/VirtualFileSystem/Tests/LogCapture.h"

namespace
{
    class LocalLinuxTest : public FileSystemTest
    {
    protected:
        // Binds the entry to m_Linux, so operations made through the entry reach the same handler
        // the tests call directly.
        FileSystemEntry Entry(const std::string& relative) { return FileSystemEntry(PathOf(relative).c_str(), &m_Linux); }
        LocalFileSystemLinux m_Linux;
    };
}

TEST(LocalFileSystemLinux, ApplicationPathIsTheBundleAroundTheExecutable)
{
    // Beside the full bundle layout, the cases cover no bundle folders, Contents without MacOS,
    // and a bundle whose path would be empty; the last three must give back the executable.
    struct Case { const char* executable; const char* application; };
    const Case kCases[] = {
        { "/games/Game.app/Contents/MacOS/OrlimPlayer", "/games/Game.app" },
        { "/games/OrlimPlayer", "/games/OrlimPlayer" },
        { "/games/Contents/OrlimPlayer", "/games/Contents/OrlimPlayer" },
        { "/Contents/MacOS/OrlimPlayer", "/Contents/MacOS/OrlimPlayer" },
    };
    for (const Case& c : kCases)
        EXPECT_EQ(LocalFileSystemLinux::ApplicationPathForExecutable(c.executable), c.application) << c.executable;
}

TEST(LocalFileSystemLinux, FolderQueriesAreBuiltOnTheApplicationPath)
{
    LocalFileSystemLinux handler;
    std::string application = handler.GetApplicationPath();
    // The expectations below are cut from or appended to this path, so an empty one would make
    // them meaningless.
    ASSERT_FALSE(application.empty());
    EXPECT_EQ(handler.GetApplicationFolder(), application.substr(0, application.rfind('/')));
    EXPECT_EQ(handler.GetApplicationContentsPath(), application + "/Contents");
    EXPECT_EQ(handler.GetApplicationManagedPath(), application + "/Contents/Frameworks/Managed");

    // A copy is taken because setenv may invalidate the pointer getenv returned. An unset HOME is
    // put back as an empty one, which the folder getters treat alike.
    std::string savedHome = getenv("HOME") ? getenv("HOME") : "";
    setenv("HOME", "/home/player", 1);
    EXPECT_EQ(handler.GetUserAppDataFolder(), "/home/player/Library/Orlim");
    EXPECT_EQ(handler.GetUserAppCacheFolder(), "/home/player/Library/Caches/com.orlim3d.OrlimEditor");
    setenv("HOME", savedHome.c_str(), 1);
}

// The limit counts UTF-16 units, not bytes: 254 two-byte characters are 508 bytes but 254 units
// and fit, while 128 four-byte characters make 256 units and do not.
TEST(LocalFileSystemLinux, FileNamesMustBeShorterThan255Utf16Units)
{
    EXPECT_TRUE(LocalFileSystemLinux::FileNameFits(std::string(254, 'a').c_str()));
    EXPECT_FALSE(LocalFileSystemLinux::FileNameFits(std::string(255, 'a').c_str()));
    std::string twoByte;
    for (int i = 0; i < 254; ++i)
        twoByte += "\xC3\xA9";
    EXPECT_TRUE(LocalFileSystemLinux::FileNameFits(twoByte.c_str()));
    // Characters outside the basic plane count twice.
    std::string fourByte;
    for (int i = 0; i < 127; ++i)
        fourByte += "\xF0\x9F\x98\x80";
    EXPECT_TRUE(LocalFileSystemLinux::FileNameFits(fourByte.c_str()));
    fourByte += "\xF0\x9F\x98\x80";
    EXPECT_FALSE(LocalFileSystemLinux::FileNameFits(fourByte.c_str()));
}

TEST_F(LocalLinuxTest, HiddenMeansADotName)
{
    WriteText(PathOf(".secret"), "");
    WriteText(PathOf("plain"), "");
    FileSystemEntry hidden = Entry(".secret");
    FileSystemEntry plain = Entry("plain");
    EXPECT_TRUE(m_Linux.IsHidden(hidden));
    EXPECT_FALSE(m_Linux.IsHidden(plain));
    // With the hidden bit outside the mask there is nothing to refuse. With mask 4, asking for
    // what the name already says succeeds, and asking to hide "plain" fails because that would
    // need a rename.
    EXPECT_TRUE(m_Linux.SetFlags(plain, 0, 0));
    EXPECT_TRUE(m_Linux.SetFlags(plain, 4, 0));
    EXPECT_FALSE(m_Linux.SetFlags(plain, 4, 4));
    EXPECT_TRUE(m_Linux.SetFlags(hidden, 4, 4));
}

TEST_F(LocalLinuxTest, CreateAsFileNeverReplacesAFile)
{
    FileSystemEntry created = Entry("new");
    EXPECT_TRUE(m_Linux.CreateAsFile(created));
    WriteText(PathOf("new"), "data");
    EXPECT_FALSE(m_Linux.CreateAsFile(created));
    EXPECT_EQ(ReadText(PathOf("new")), "data");
    // O_CREAT makes the file but not its parent folder, so a path under a missing folder must
    // fail.
    FileSystemEntry orphan = Entry("missing/new");
    EXPECT_FALSE(m_Linux.CreateAsFile(orphan));
}

TEST_F(LocalLinuxTest, LockTakesAndReleasesAnExclusiveFlock)
{
    WriteText(PathOf("f"), "x");
    FileSystemEntry entry = Entry("f");
    ASSERT_TRUE(m_Linux.Lock(entry, kFileLockExclusive));
    ASSERT_NE(entry.m_Handle, nullptr);

    // A flock belongs to one opening of the file, not to the process, so this separate descriptor
    // conflicts with the entry's lock even inside the same test.
    int other = open(PathOf("f").c_str(), O_RDONLY);
    EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0);
    FileSystemEntry second = Entry("f");
    EXPECT_FALSE(m_Linux.Lock(second, kFileLockExclusive));
    // The refused lock must also close the stream it opened, or the entry would keep a handle
    // without a lock.
    EXPECT_EQ(second.m_Handle, nullptr);

    EXPECT_TRUE(m_Linux.Lock(entry, kFileLockUnlock));
    EXPECT_EQ(entry.m_Handle, nullptr);
    // Taking the lock through the other descriptor proves the release reached the system, beyond
    // the handle being cleared.
    EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    close(other);
    // The handle is null after the first release, so a second one has nothing to unlock and
    // reports false.
    EXPECT_FALSE(m_Linux.Lock(entry, kFileLockUnlock));
}

TEST_F(LocalLinuxTest, TargetResolvesEveryLink)
{
    MakeFolder("real");
    WriteText(PathOf("real/f"), "");
    ASSERT_EQ(symlink(PathOf("real").c_str(), PathOf("l1").c_str()), 0);
    // The chain goes through a link to a file by way of a link to a folder: l2 leads to l1/f, and
    // l1 to real. The relative text "l1/f" is resolved from the folder that holds l2.
    ASSERT_EQ(symlink("l1/f", PathOf("l2").c_str()), 0);
    FileSystemEntry link = Entry("l2");
    FileSystemEntry target;
    EXPECT_TRUE(m_Linux.Target(link, target));
    // The expected path is resolved as well, since the test folder's own path may pass through
    // links.
    char* expected = realpath(PathOf("real/f").c_str(), nullptr);
    EXPECT_STREQ(target.Path(), expected);
    free(expected);
    // A path that cannot be resolved still counts as success, and the target becomes the path as
    // given.
    FileSystemEntry missing = Entry("missing");
    EXPECT_TRUE(m_Linux.Target(missing, target));
    EXPECT_EQ(std::string(target.Path()), PathOf("missing"));
}

TEST_F(LocalLinuxTest, CopyTouchAndTrash)
{
    // 100000 bytes exceed the 64 KiB copy buffer, so the copy loop must run more than once.
    WriteText(PathOf("src"), std::string(100000, 'c'));
    // Mode 0640 has no bits that a umask of 022 would clear, so the copy can be expected to show
    // it unchanged.
    chmod(PathOf("src").c_str(), 0640);
    ASSERT_EQ(symlink(PathOf("src").c_str(), PathOf("link").c_str()), 0);
    FileSystemEntry link = Entry("link");
    FileSystemEntry destination = Entry("dst");
    EXPECT_TRUE(m_Linux.Copy(link, destination));
    EXPECT_EQ(ReadText(PathOf("dst")), std::string(100000, 'c'));
    struct stat status;
    // lstat does not follow links, so it would reveal a destination made as a link instead of a
    // regular file with the bytes.
    ASSERT_EQ(lstat(PathOf("dst").c_str(), &status), 0);
    EXPECT_FALSE(S_ISLNK(status.st_mode));
    EXPECT_EQ(status.st_mode & 0777, 0640u);

    // Both times are set to 1000 seconds after the epoch, so a touch is seen without waiting for
    // the clock to advance.
    struct timespec old[2] = { { 1000, 0 }, { 1000, 0 } };
    ASSERT_EQ(utimensat(AT_FDCWD, PathOf("dst").c_str(), old, 0), 0);
    EXPECT_TRUE(m_Linux.Touch(destination));
    ASSERT_EQ(stat(PathOf("dst").c_str(), &status), 0);
    EXPECT_GT(status.st_mtime, 1000);
    FileSystemEntry missing = Entry("missing");
    EXPECT_FALSE(m_Linux.Touch(missing));

    // A folder that still holds a file must be refused and left whole, while the single file
    // further down is removed.
    MakeFolder("full");
    WriteText(PathOf("full/f"), "");
    FileSystemEntry full = Entry("full");
    EXPECT_FALSE(m_Linux.MoveToTrash(full));
    EXPECT_TRUE(OnDisk(PathOf("full/f")));
    EXPECT_TRUE(m_Linux.MoveToTrash(destination));
    EXPECT_FALSE(OnDisk(PathOf("dst")));
}

// The name alone would not tell this handler from another local one, so the cast checks the actual
// type the root created.
TEST_F(LocalLinuxTest, TheRootRunsOnThisHandler)
{
    EXPECT_STREQ(GetFileSystem().LocalFileSystem()->Name(), "Local");
    EXPECT_NE(dynamic_cast<LocalFileSystemLinux*>(GetFileSystem().LocalFileSystem()), nullptr);
}

TEST_F(LocalLinuxTest, ANameOf255UnitsIsReportedAndALongerOneIsNotCreated)
{
    ExpectLogged provoked1(LogType_Error, "str.length >= 255", 2);
    struct Case { size_t length; bool created; size_t reports; };
    const Case kCases[] = { { 254, true, 0 }, { 255, true, 1 }, { 256, false, 1 } };
    for (const Case& c : kCases)
    {
        const std::string name(c.length, 'n');
        LogCapture log;
        FileSystemEntry entry = Entry(name);
        EXPECT_EQ(m_Linux.CreateAsFile(entry), c.created) << c.length;
        EXPECT_EQ(OnDisk(PathOf(name)), c.created) << c.length;
        EXPECT_EQ(log.Count("str.length >= 255"), c.reports) << c.length;
    }
}

TEST_F(LocalLinuxTest, ACopyNeverReplacesItsTargetAndTakesAFolderWhole)
{
    WriteText(PathOf("src"), "new");
    WriteText(PathOf("dst"), "old");
    FileSystemEntry source = Entry("src");
    FileSystemEntry existing = Entry("dst");
    EXPECT_FALSE(m_Linux.Copy(source, existing));
    EXPECT_EQ(ReadText(PathOf("dst")), "old");

    MakeFolder("tree");
    MakeFolder("tree/inner");
    WriteText(PathOf("tree/inner/f"), "deep");
    ASSERT_EQ(symlink("inner/f", PathOf("tree/link").c_str()), 0);
    FileSystemEntry tree = Entry("tree");
    FileSystemEntry copy = Entry("copy");
    EXPECT_TRUE(m_Linux.Copy(tree, copy));
    EXPECT_EQ(ReadText(PathOf("copy/inner/f")), "deep");
    struct stat status;
    ASSERT_EQ(lstat(PathOf("copy/link").c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    EXPECT_EQ(ReadText(PathOf("copy/link")), "deep");
    EXPECT_FALSE(m_Linux.Copy(tree, copy)) << "the copied folder exists now";
}
