/*
 * Runs the POSIX disk handler against real files, folders, links and locks inside the fixture's
 * own folder. Entries are bound directly to one handler instance, so no mounted file system takes
 * part. Most results are checked twice, once by what the handler returns and once by what is then
 * found on disk. The cases lean towards the edges: missing files, reads at the end, links that
 * must not be followed, and paths too long to hold.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <algorithm>
#include "Runtime/VirtualFileSystem/FileAccessor.h"
#include "Runtime/VirtualFileSystem/LocalFileSystem/LocalFileSystemPosix.h"
#include "Runtime/VirtualFileSystem/Tests/FileSystemTestFixture.h"

namespace
{
    class LocalPosixTest : public FileSystemTest
    {
    protected:
        FileSystemEntry Entry(const std::string& relative) { return FileSystemEntry(PathOf(relative).c_str(), &m_Posix); }

        // Returns paths relative to the test folder, in the handler's own order and with a slash
        // after folders. The optional result tells a failed listing from an empty one.
        std::vector<std::string> List(const std::string& relative, bool recursive, uint32_t flags, bool* result = nullptr)
        {
            FileEntryInfoList list;
            void* cursor = nullptr;
            bool listed = m_Posix.Enumerate(PathOf(relative).c_str(), list, recursive, &cursor, flags);
            if (result != nullptr)
                *result = listed;
            std::vector<std::string> names;
            // Skips the folder and the slash after it: with "/tmp/t" as the folder,
            // "/tmp/t/e/file" is read from character 7 and gives "e/file".
            for (const FileEntryInfo& info : list)
                names.push_back(std::string(info.m_Path + m_Folder.size() + 1) + (info.m_IsDirectory ? "/" : ""));
            return names;
        }

        LocalFileSystemPosix m_Posix;
    };
}

TEST_F(LocalPosixTest, OpenPermissions)
{
    FileSystemEntry missing = Entry("missing");
    // Opening for reading must not create the file as a side effect.
    EXPECT_FALSE(m_Posix.Open(missing, kReadPermission, 0));
    EXPECT_EQ(missing.m_Handle, nullptr);
    EXPECT_FALSE(OnDisk(PathOf("missing")));

    // A permission outside the accepted ones is refused before anything is created.
    EXPECT_FALSE(m_Posix.Open(missing, FilePermission(4), 0));
    EXPECT_FALSE(OnDisk(PathOf("missing")));

    // Read-write permission does create a missing file.
    EXPECT_TRUE(m_Posix.Open(missing, kReadWritePermission, 0));
    EXPECT_TRUE(OnDisk(PathOf("missing")));
    EXPECT_TRUE(m_Posix.Close(missing));
    // Closing an entry that is already closed still counts as success.
    EXPECT_TRUE(m_Posix.Close(missing));

    WriteText(PathOf("log"), "ab");
    FileSystemEntry log = Entry("log");
    ASSERT_TRUE(m_Posix.Open(log, kAppendPermission, 0));
    // An append handle starts at the end of the existing two bytes, not at 0.
    EXPECT_EQ(m_Posix.Position(log), 2u);
    uint64_t count = 0;
    EXPECT_TRUE(m_Posix.Write(log, 2, "cd", &count));
    m_Posix.Close(log);
    EXPECT_EQ(ReadText(PathOf("log")), "abcd");
}

TEST_F(LocalPosixTest, ReadingAtTheEnd)
{
    WriteText(PathOf("f"), "xyz");
    FileSystemEntry entry = Entry("f");
    ASSERT_TRUE(m_Posix.Open(entry, kReadPermission, 0));
    char buffer[4];
    // Starts at a wrong value so that the checks prove Read sets the count itself.
    uint64_t count = 9;
    // Asking for four bytes of a three-byte file succeeds with a short count. Only the next
    // sequential read, which finds nothing left, fails.
    EXPECT_TRUE(m_Posix.Read(entry, 4, buffer, &count));
    EXPECT_EQ(count, 3u);
    EXPECT_FALSE(m_Posix.Read(entry, 4, buffer, &count));
    EXPECT_EQ(count, 0u);
    // Reads at a given position differ from sequential ones here: at the end or far past it they
    // succeed with a count of 0.
    EXPECT_TRUE(m_Posix.Read(entry, 3, 4, buffer, &count));
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(m_Posix.Read(entry, 1000000, 4, buffer, &count));
    EXPECT_EQ(count, 0u);
    // A position past what the system can seek to is refused, not read from
    // wherever the stream stood.
    EXPECT_TRUE(m_Posix.Seek(entry, 0, kFileOriginBegin));
    EXPECT_FALSE(m_Posix.Read(entry, UINT64_MAX - 1, 2, buffer, &count));
    EXPECT_EQ(count, 0u);
    m_Posix.Close(entry);

    // This entry was never opened, so reads and seeks fail and the position is 0.
    FileSystemEntry closed = Entry("f");
    EXPECT_FALSE(m_Posix.Read(closed, 0, 1, buffer, &count));
    EXPECT_FALSE(m_Posix.Seek(closed, 0, kFileOriginBegin));
    EXPECT_EQ(m_Posix.Position(closed), 0u);
}

TEST_F(LocalPosixTest, StatusQueries)
{
    WriteText(PathOf("f"), "12345");
    MakeFolder("d");
    ASSERT_EQ(symlink(PathOf("d").c_str(), PathOf("link").c_str()), 0);
    FileSystemEntry file = Entry("f");
    FileSystemEntry folder = Entry("d");
    FileSystemEntry link = Entry("link");
    FileSystemEntry missing = Entry("missing");

    EXPECT_EQ(m_Posix.Size(file), 5u);
    EXPECT_EQ(m_Posix.Size(missing), 0u);
    EXPECT_FALSE(m_Posix.IsDir(file));
    EXPECT_TRUE(m_Posix.IsDir(folder));
    // IsDir follows the link to the folder, while IsSymLink looks at the link itself, so both are
    // true for the same path.
    EXPECT_TRUE(m_Posix.IsDir(link));
    EXPECT_FALSE(m_Posix.IsSymLink(folder));
    EXPECT_TRUE(m_Posix.IsSymLink(link));
    EXPECT_TRUE(m_Posix.Exists(file));
    EXPECT_FALSE(m_Posix.Exists(missing));
    EXPECT_FALSE(m_Posix.IsHidden(file));
    EXPECT_NE(m_Posix.LastModified(file).lowSeconds, 0u);
    EXPECT_EQ(m_Posix.LastModified(missing), DateTime());
    EXPECT_TRUE(m_Posix.MakeLocal(file, false));
    EXPECT_FALSE(m_Posix.MakeLocal(file, true));

    // The length can be changed on an entry that is not open. Cutting keeps the first bytes, and
    // setting a larger length extends the file.
    EXPECT_TRUE(m_Posix.SetLength(file, 2));
    EXPECT_EQ(ReadText(PathOf("f")), "12");
    EXPECT_TRUE(m_Posix.SetLength(file, 4));
    EXPECT_EQ(m_Posix.Size(file), 4u);
}

TEST_F(LocalPosixTest, Parent)
{
    struct Case { const char* path; bool found; const char* parent; };
    // Trailing slashes are dropped before the last part is cut off, so "/x/y//" gives "/x".
    // Backslashes count as separators and come back as slashes. "/a" has a parent with empty text,
    // whereas "a" and "/" have none; for those two rows the parent column is not compared.
    const Case kCases[] = {
        { "a/b/", true, "a" }, { "a", false, "" }, { "/a", true, "" }, { "/", false, "" },
        { "a\\b\\c", true, "a/b" }, { "/x/y//", true, "/x" },
    };
    for (const Case& c : kCases)
    {
        FileSystemEntry entry(c.path, &m_Posix);
        entry.SetPathText(c.path);
        std::string parent = "unchanged";
        EXPECT_EQ(m_Posix.Parent(entry, parent), c.found) << c.path;
        if (c.found)
        {
            EXPECT_EQ(parent, c.parent) << c.path;
        }
    }
}

TEST_F(LocalPosixTest, DeleteFoldersAndLinks)
{
    MakeFolder("d");
    MakeFolder("d/sub");
    WriteText(PathOf("d/sub/f"), "x");
    FileSystemEntry folder = Entry("d");
    // Without the recursive flag a folder that has contents is refused and nothing in it is
    // touched.
    EXPECT_FALSE(m_Posix.Delete(folder, false));
    EXPECT_TRUE(OnDisk(PathOf("d/sub/f")));

    MakeFolder("target");
    WriteText(PathOf("target/precious"), "x");
    ASSERT_EQ(symlink(PathOf("target").c_str(), PathOf("link").c_str()), 0);
    FileSystemEntry link = Entry("link");
    // A recursive delete of a link removes only the link. Following it would wipe the folder it
    // points to, which is why the file in target is checked afterwards.
    EXPECT_TRUE(m_Posix.Delete(link, true));
    EXPECT_FALSE(OnDisk(PathOf("link")));
    EXPECT_TRUE(OnDisk(PathOf("target/precious")));

    EXPECT_TRUE(m_Posix.Delete(folder, true));
    EXPECT_FALSE(OnDisk(PathOf("d")));

    FileSystemEntry missing = Entry("missing");
    EXPECT_FALSE(m_Posix.Delete(missing, true));
}

TEST_F(LocalPosixTest, TargetOfLinksAndFiles)
{
    WriteText(PathOf("f"), "");
    ASSERT_EQ(symlink("relative/text", PathOf("link").c_str()), 0);
    FileSystemEntry out;
    FileSystemEntry link = Entry("link");
    // The link's text is returned as stored, neither resolved nor made absolute, so it does not
    // matter that the target does not exist. A plain file is its own target.
    EXPECT_TRUE(m_Posix.Target(link, out));
    EXPECT_STREQ(out.Path(), "relative/text");
    FileSystemEntry file = Entry("f");
    EXPECT_TRUE(m_Posix.Target(file, out));
    EXPECT_EQ(std::string(out.Path()), PathOf("f"));

    // A link text too long for Target is refused; a cut one would name a different file.
    ASSERT_EQ(symlink(std::string(1100, 'L').c_str(), PathOf("long").c_str()), 0);
    FileSystemEntry longLink = Entry("long");
    EXPECT_FALSE(m_Posix.Target(longLink, out));
}

TEST_F(LocalPosixTest, IsLockedSeesLocksOfOtherOpenFiles)
{
    WriteText(PathOf("f"), "x");
    MakeFolder("d");
    WriteText(PathOf("d/inner"), "x");
    FileSystemEntry file = Entry("f");
    FileSystemEntry folder = Entry("d");
    FileSystemEntry missing = Entry("missing");
    EXPECT_FALSE(m_Posix.IsLocked(file));
    EXPECT_FALSE(m_Posix.IsLocked(folder));
    // A missing file is reported as not locked rather than as an error.
    EXPECT_FALSE(m_Posix.IsLocked(missing));

    // flock locks belong to the open file, so a second descriptor stands in for
    // another process.
    int holder = open(PathOf("f").c_str(), O_RDONLY);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    EXPECT_TRUE(m_Posix.IsLocked(file));
    close(holder);
    // Closing the only descriptor of that open file releases its lock.
    EXPECT_FALSE(m_Posix.IsLocked(file));

    int inner = open(PathOf("d/inner").c_str(), O_RDONLY);
    ASSERT_EQ(flock(inner, LOCK_EX), 0);
    // A folder counts as locked when a file inside it is.
    EXPECT_TRUE(m_Posix.IsLocked(folder));
    close(inner);
}

TEST_F(LocalPosixTest, CreateCopyAndAtomicMove)
{
    FileSystemEntry created = Entry("new");
    EXPECT_TRUE(m_Posix.CreateAsFile(created));
    EXPECT_EQ(ReadText(PathOf("new")), "");
    // Missing parent folders are not made along the way.
    FileSystemEntry orphan = Entry("missing/new");
    EXPECT_FALSE(m_Posix.CreateAsFile(orphan));

    FileSystemEntry folder = Entry("d");
    EXPECT_TRUE(m_Posix.CreateAsDir(folder));
    // Creating a folder that is already there fails, so a true result means this call made it.
    EXPECT_FALSE(m_Posix.CreateAsDir(folder));

    // The size is 36 blocks of 4096 bytes plus 2544, so a copy done in blocks must also get a
    // short last one right.
    WriteText(PathOf("src"), std::string(150000, 'q'));
    FileSystemEntry source = Entry("src");
    FileSystemEntry destination = Entry("dst");
    EXPECT_TRUE(m_Posix.Copy(source, destination));
    EXPECT_EQ(ReadText(PathOf("dst")), std::string(150000, 'q'));
    FileSystemEntry missing = Entry("missing");
    EXPECT_FALSE(m_Posix.Copy(missing, destination));

    FileSystemEntry moved = Entry("moved");
    EXPECT_TRUE(m_Posix.AtomicMove(source, moved));
    // The old name must be gone as well, otherwise this would have been a copy.
    EXPECT_FALSE(OnDisk(PathOf("src")));
    EXPECT_TRUE(OnDisk(PathOf("moved")));
}

TEST_F(LocalPosixTest, EnumerateOrderAndFlags)
{
    // The tree pairs each plain item with a dotted one, files as well as folders, and puts a file
    // inside each sub-folder to show whether a listing went down into it.
    MakeFolder("e");
    MakeFolder("e/sub");
    MakeFolder("e/.hiddendir");
    WriteText(PathOf("e/file"), "");
    WriteText(PathOf("e/.hidden"), "");
    WriteText(PathOf("e/sub/inner"), "");
    WriteText(PathOf("e/.hiddendir/secret"), "");

    // The system gives folder entries in no fixed order, so the names are sorted before they are
    // compared.
    auto sorted = [](std::vector<std::string> v) { std::sort(v.begin(), v.end()); return v; };
    typedef std::vector<std::string> Names;

    EXPECT_EQ(sorted(List("e", false, 0)), (Names{ "e/.hidden", "e/.hiddendir/", "e/file", "e/sub/" }));
    // The flag for hidden files leaves hidden folders in the list.
    EXPECT_EQ(sorted(List("e", false, kSkipHiddenFiles)), (Names{ "e/.hiddendir/", "e/file", "e/sub/" }));
    // kSkipFolders covers only folders that are not hidden: sub goes together with its contents,
    // while .hiddendir stays and is still entered. It takes kSkipHiddenFolders as well to drop
    // both.
    EXPECT_EQ(sorted(List("e", true, kSkipFolders)), (Names{ "e/.hidden", "e/.hiddendir/", "e/.hiddendir/secret", "e/file" }));
    EXPECT_EQ(sorted(List("e", true, kSkipFolders | kSkipHiddenFolders)), (Names{ "e/.hidden", "e/file" }));
    // Dotted names are dropped for files and folders alike, and a dropped folder is not entered,
    // so secret is missing too.
    EXPECT_EQ(sorted(List("e", true, kSkipDotNames)), (Names{ "e/file", "e/sub/", "e/sub/inner" }));
    // kSkipFiles alone would leave .hidden in the list, so the flag for hidden files is added.
    EXPECT_EQ(sorted(List("e", false, kSkipFiles | kSkipHiddenFiles)), (Names{ "e/.hiddendir/", "e/sub/" }));

    // A sub-folder's contents follow the sub-folder's own element.
    Names all = List("e", true, 0);
    auto sub = std::find(all.begin(), all.end(), "e/sub/");
    ASSERT_NE(sub, all.end());
    EXPECT_EQ(*(sub + 1), "e/sub/inner");

    // Starts as true so that the false below can only come from Enumerate.
    bool listed = true;
    EXPECT_TRUE(List("missing", true, 0, &listed).empty());
    EXPECT_FALSE(listed);
}

TEST_F(LocalPosixTest, PathsTooLongToListAreNeitherReadNorDescended)
{
    // Nest folders until the full path no longer fits a listing element; a cut
    // path that happened to name a folder above would otherwise be listed again
    // and again.
    std::string deep = m_Folder;
    std::string component(200, 'n');
    // Each round adds 201 characters. Going well past the limit makes sure that at least one
    // folder has a path that does not fit.
    while (deep.size() < kFileEntryInfoPathSize + 200)
    {
        deep += "/" + component;
        ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
    }
    WriteText(deep + "/leaf", "x");

    FileEntryInfoList list;
    void* cursor = nullptr;
    EXPECT_TRUE(m_Posix.Enumerate(m_Folder.c_str(), list, true, &cursor, 0));
    size_t cut = 0;
    // A path of exactly this length fills the element up to its terminator, which marks it as cut.
    // It must not be reported as a folder, or the walk would enter whatever the cut text names.
    for (const FileEntryInfo& info : list)
        if (strlen(info.m_Path) == kFileEntryInfoPathSize - 1)
        {
            ++cut;
            EXPECT_FALSE(info.m_IsDirectory);
        }
    // The walk stops at the first path that does not fit, so the folders and the leaf below it add
    // no further cut elements.
    EXPECT_EQ(cut, 1u);

    // Deleting the tree leaves what it cannot name rather than deleting a cut path.
    FileSystemEntry top = Entry(component);
    EXPECT_FALSE(m_Posix.Delete(top, true));
    EXPECT_TRUE(OnDisk(deep + "/leaf"));
}

TEST_F(LocalPosixTest, ApplicationAndUserFolders)
{
    LocalFileSystemHandler::SetApplicationPath("/games/Game");
    EXPECT_EQ(m_Posix.GetApplicationPath(), "/games/Game");
    EXPECT_EQ(m_Posix.GetApplicationFolder(), "/games");
    EXPECT_EQ(m_Posix.GetApplicationContentsPath(), "/games/Data");
    EXPECT_EQ(m_Posix.GetApplicationManagedPath(), "/games/Data/Managed");
    // The path is set through a static function and would outlast this test, so it is emptied
    // again.
    LocalFileSystemHandler::SetApplicationPath("");

    // HOME belongs to the whole process, so it is saved here and put back at the end. The checks
    // in between use EXPECT, which does not leave the test early and skip that.
    std::string savedHome = getenv("HOME") ? getenv("HOME") : "";
    setenv("HOME", m_Folder.c_str(), 1);
    // Only .config is made by the test; the folders below it must be created by the queries
    // themselves.
    MakeFolder(".config");
    EXPECT_EQ(m_Posix.GetUserConfigFolder(), PathOf(".config/orlim3d"));
    EXPECT_TRUE(OnDisk(PathOf(".config/orlim3d")));
    EXPECT_EQ(m_Posix.GetUserAppCacheFolder(), PathOf(".config/orlim3d/Caches"));
    EXPECT_TRUE(OnDisk(PathOf(".config/orlim3d/Caches")));

    // With an empty HOME both queries return an empty string instead of a path starting at the
    // root.
    setenv("HOME", "", 1);
    EXPECT_EQ(m_Posix.GetUserConfigFolder(), "");
    EXPECT_EQ(m_Posix.GetUserAppCacheFolder(), "");
    setenv("HOME", savedHome.c_str(), 1);
}
