/*
 * Exercises the file-system root, entries, accessors and the enumerator against a real temporary
 * folder, with results checked through plain stdio and lstat. Small handlers derived from the disk
 * handler are mounted to see which one a path binds to and when entries are bound and released.
 * These handlers live on the test's stack while the root keeps pointers to them, so a mounted one
 * must be unmounted before its test ends. Entries keep such a pointer too, so the order of
 * declarations matters.
 */
#include <fcntl.h>
#include <sys/file.h>
#include "Runtime/VirtualFileSystem/FileAccessor.h"
#include "Runtime/VirtualFileSystem/FileSystemEnumerator.h"
#include "Runtime/VirtualFileSystem/LocalFileSystem/LocalFileSystemPosix.h"
#include "Runtime/VirtualFileSystem/Tests/FileSystemTestFixture.h"

namespace
{
    // A disk handler that claims only the paths beginning with its prefix and
    // counts how often entries are bound to it and released.
    class PrefixHandler : public LocalFileSystemPosix
    {
    public:
        explicit PrefixHandler(const std::string& prefix) : m_Prefix(prefix) {}
        // Compares characters, not path components: the prefix "/t/other" also claims
        // "/t/other-dst". The copy tests below rely on this.
        bool CanHandle(const char* path) const override { return strncmp(path, m_Prefix.c_str(), m_Prefix.size()) == 0; }
        void InitializeFileEntry(FileEntryData& entry) override { ++m_Initialized; LocalFileSystemPosix::InitializeFileEntry(entry); }
        void DestroyFileEntry(FileEntryData&) override { ++m_Destroyed; }
        const char* Name() const override { return "Prefix"; }

        std::string m_Prefix;
        // Bindings and releases are counted apart, so their difference is the number of entries
        // still bound to this handler.
        int m_Initialized = 0;
        int m_Destroyed = 0;
    };

    // The empty subclass gives these tests a suite name of their own while keeping the fixture's
    // SetUp and TearDown.
    class RootTest : public FileSystemTest {};
}

TEST_F(RootTest, PathsBindToTheLastMountedHandlerThatClaimsThem)
{
    FileSystem& fs = GetFileSystem();
    PrefixHandler first("archive:/");
    PrefixHandler second("archive:/");

    EXPECT_EQ(FileSystemEntry("archive:/a").m_Handler, fs.LocalFileSystem());

    fs.MountHandler(&first);
    // Mounting null must change nothing, so the next check still finds the first handler.
    fs.MountHandler(nullptr);
    EXPECT_EQ(FileSystemEntry("archive:/a").m_Handler, &first);
    EXPECT_EQ(FileSystemEntry("/tmp/a").m_Handler, fs.LocalFileSystem());

    fs.MountHandler(&second);
    // Mounting a handler again moves it to the end and adds no second record: [first, second]
    // becomes [second, first]. One unmount then leaves a single handler, second.
    fs.MountHandler(&first);
    EXPECT_EQ(FileSystemEntry("archive:/a").m_Handler, &first);

    fs.UnmountHandler(&first);
    EXPECT_EQ(fs.MountedHandlers().size(), 1u);
    EXPECT_EQ(FileSystemEntry("archive:/a").m_Handler, &second);
    fs.UnmountHandler(&second);
    EXPECT_TRUE(fs.MountedHandlers().empty());
}

TEST_F(RootTest, EntriesKeepTheirBindingWhenHandlersChangeLater)
{
    PrefixHandler handler("archive:/");
    GetFileSystem().MountHandler(&handler);
    // Declared after the handler and so destroyed before it, which matters because the entry still
    // points to the handler after the unmount.
    FileSystemEntry entry("archive:/x");
    GetFileSystem().UnmountHandler(&handler);
    EXPECT_EQ(entry.m_Handler, &handler);
}

TEST_F(RootTest, SetConvertsSeparatorsAndCutsLongPaths)
{
    FileSystemEntry entry("a\\b\\c");
    EXPECT_STREQ(entry.Path(), "a/b/c");

    std::string longPath(2000, 'x');
    entry.Set(longPath.c_str());
    // The cut falls at 1039 characters, which with the terminating zero take 1040 bytes.
    EXPECT_EQ(strlen(entry.Path()), 1039u);
    EXPECT_EQ(std::string(entry.Path()), longPath.substr(0, 1039));

    // Setting an entry to its own path keeps the path.
    entry.Set("dir/file.txt");
    entry.Set(entry.Path());
    EXPECT_STREQ(entry.Path(), "dir/file.txt");

    // Also a path further inside the entry's own buffer, bound by what it says.
    PrefixHandler archives("archive:/");
    GetFileSystem().MountHandler(&archives);
    entry.Set("x/archive:/a");
    // The source text starts two characters into the buffer being overwritten, so the move must
    // allow for overlap. The handler has to be chosen from the new text, as "x/archive:/a" does
    // not begin with the prefix but "archive:/a" does.
    entry.Set(entry.Path() + 2);
    EXPECT_STREQ(entry.Path(), "archive:/a");
    EXPECT_EQ(entry.m_Handler, &archives);
    GetFileSystem().UnmountHandler(&archives);
    // The entry was declared before archives and outlives it. Setting a path once more, now that
    // archives is unmounted, drops the binding while the handler still exists.
    entry.Set("");
}

TEST_F(RootTest, FilenameIsTheLastComponent)
{
    struct Case { const char* path; const char* name; };
    // A path that ends in a separator has an empty last component; the name does not fall back to
    // "b".
    const Case kCases[] = { { "dir/file.txt", "file.txt" }, { "file.txt", "file.txt" }, { "a/b/", "" } };
    for (const Case& c : kCases)
        EXPECT_STREQ(FileSystemEntry(c.path).Filename(), c.name) << c.path;
    FileSystemEntry raw("x", nullptr);
    // With a null handler given, the name has to come from the path text alone, and a backslash
    // must count as a separator here too.
    raw.SetPathText("a\\b.txt");
    EXPECT_STREQ(raw.Filename(), "b.txt");
}

TEST_F(RootTest, CopiesRebindButNeverShareTheOpenFile)
{
    PrefixHandler handler("/");
    // Naming the handler binds the entry to it directly, so it need not be mounted.
    FileSystemEntry entry(PathOf("f").c_str(), &handler);
    EXPECT_EQ(handler.m_Initialized, 1);
    entry.m_Handle = &handler;
    entry.m_LastError = 5;
    {
        FileSystemEntry copy(entry);
        EXPECT_EQ(copy.m_Handle, nullptr);
        EXPECT_EQ(copy.m_LastError, 0);
        EXPECT_EQ(copy.m_Handler, &handler);
        EXPECT_EQ(handler.m_Initialized, 2);
        // Starts out unbound, so the count rises to 3 only with the assignment below, not with
        // this declaration.
        FileSystemEntry assigned;
        assigned = entry;
        EXPECT_EQ(assigned.m_Handle, nullptr);
        EXPECT_STREQ(assigned.Path(), entry.Path());
        EXPECT_EQ(handler.m_Initialized, 3);
    }
    // The inner scope released copy and assigned. The original is still bound, hence 3 bindings
    // but 2 releases.
    EXPECT_EQ(handler.m_Destroyed, 2);
    // The pointer is no real stream, so it is cleared before the entry's destructor can see it.
    entry.m_Handle = nullptr;
}

TEST_F(RootTest, ToAbsoluteCompletesRelativePathsWithTheCurrentDirectory)
{
    FileSystem& fs = GetFileSystem();
    // The call returns the directory it replaces. The root may have been running before this test,
    // so the old value is put back at the end.
    std::string previous = fs.SetCurrentDirectory("/data");
    EXPECT_EQ(fs.ToAbsolute("b.txt"), "/data/b.txt");
    EXPECT_EQ(fs.ToAbsolute("/x/b.txt"), "/x/b.txt");
    EXPECT_EQ(fs.SetCurrentDirectory(""), "/data");
    EXPECT_EQ(fs.ToAbsolute("b.txt"), "b.txt");
    EXPECT_FALSE(fs.IsAbsoluteFilePath("b.txt"));
    EXPECT_TRUE(fs.IsAbsoluteFilePath("/b.txt"));

    // Claims only "mem:/" paths, yet inherits the disk handler's test for absolute paths, which
    // accepts "/y".
    PrefixHandler handler("mem:/");
    fs.MountHandler(&handler);
    // A mounted handler that calls a path absolute keeps it as it is.
    EXPECT_EQ(fs.ToAbsolute("/y"), "/y");
    fs.UnmountHandler(&handler);
    fs.SetCurrentDirectory(previous);
}

TEST_F(RootTest, CreatePathMakesEveryMissingFolder)
{
    MakeFolder("a");
    // Here a exists while b and c do not, so the call must step over the present folder and make
    // two levels.
    EXPECT_TRUE(GetFileSystem().CreatePath(PathOf("a/b/c").c_str()));
    EXPECT_TRUE(OnDisk(PathOf("a/b/c")));
    // A path that is already complete counts as success, not as a failure to create.
    EXPECT_TRUE(GetFileSystem().CreatePath(PathOf("a/b/c").c_str()));
}

TEST_F(RootTest, AccessorOpensReadsWritesAndSeeks)
{
    std::string path = PathOf("data.bin");
    FileAccessor writer;
    ASSERT_TRUE(writer.Open(path.c_str(), kWritePermission, 0));
    uint64_t count = 0;
    EXPECT_TRUE(writer.Write(5, "hello", &count));
    EXPECT_EQ(count, 5u);
    // The first number is the position and the second the size: three bytes from offset 1 turn
    // "hello" into "hELLo".
    EXPECT_TRUE(writer.Write(1, 3, "ELL", &count));
    EXPECT_TRUE(writer.Close());
    // Closing an accessor that is already closed still succeeds.
    EXPECT_TRUE(writer.Close());
    EXPECT_EQ(ReadText(path), "hELLo");

    FileAccessor reader;
    ASSERT_TRUE(reader.Open(path.c_str(), kReadPermission, 0));
    EXPECT_EQ(reader.Size(), 5u);
    // Two bytes back from the end of a 5-byte file is position 3.
    EXPECT_TRUE(reader.Seek(-2, kFileOriginEnd));
    EXPECT_EQ(reader.Position(), 3u);
    char buffer[8] = {};
    // Asks for 8 bytes where 2 remain. A short read still returns true, so a caller that needs the
    // full amount must compare the count.
    EXPECT_TRUE(reader.Read(8, buffer, &count));
    EXPECT_EQ(std::string(buffer, count), "Lo");
}

TEST_F(RootTest, AccessorWithoutHandlerFails)
{
    FileAccessor accessor;
    FileSystemEntry unbound;
    EXPECT_FALSE(accessor.Open(unbound, kReadPermission, 0));
    uint64_t count = 7;
    char byte;
    EXPECT_FALSE(accessor.Read(1, &byte, &count));
    EXPECT_EQ(accessor.Size(), 0u);
    EXPECT_TRUE(FileAccessor().Close());
}

TEST_F(RootTest, CopyToCopiesFilesAndWholeTrees)
{
    WriteText(PathOf("empty"), "");
    FileSystemEntry empty(PathOf("empty").c_str());
    FileSystemEntry emptyCopy(PathOf("empty2").c_str());
    EXPECT_TRUE(empty.CopyTo(emptyCopy));
    // ReadText gives "<missing>" for an absent file, so this comparison also proves that the copy
    // was created.
    EXPECT_EQ(ReadText(PathOf("empty2")), "");

    MakeFolder("tree");
    MakeFolder("tree/sub");
    WriteText(PathOf("tree/a"), "alpha");
    WriteText(PathOf("tree/sub/b"), std::string(200000, 'b'));
    MakeFolder("copy");
    // The destination folder already exists with a file the source lacks. A copied tree replaces
    // it and does not merge, so this file must be gone afterwards.
    WriteText(PathOf("copy/stale"), "old");
    FileSystemEntry tree(PathOf("tree").c_str());
    FileSystemEntry copy(PathOf("copy").c_str());
    EXPECT_TRUE(tree.CopyTo(copy));
    EXPECT_EQ(ReadText(PathOf("copy/a")), "alpha");
    EXPECT_EQ(ReadText(PathOf("copy/sub/b")), std::string(200000, 'b'));
    EXPECT_FALSE(OnDisk(PathOf("copy/stale")));
}

TEST_F(RootTest, CopyToRefusesToCopyOntoOrIntoItself)
{
    WriteText(PathOf("file"), "keep");
    FileSystemEntry file(PathOf("file").c_str());
    FileSystemEntry same(PathOf("file").c_str());
    // The two entries are separate objects with equal paths, so the check has to compare paths. It
    // must also come before the destination is opened for writing, or the content would be lost.
    EXPECT_FALSE(file.CopyTo(same));
    EXPECT_EQ(ReadText(PathOf("file")), "keep");

    MakeFolder("tree");
    WriteText(PathOf("tree/a"), "alpha");
    FileSystemEntry tree(PathOf("tree").c_str());
    FileSystemEntry inside(PathOf("tree/inner").c_str());
    // A tree copied into itself would meet its own output while being walked. The refusal must
    // come before the inner folder is made, which the next check confirms.
    EXPECT_FALSE(tree.CopyTo(inside));
    EXPECT_FALSE(OnDisk(PathOf("tree/inner")));
    EXPECT_EQ(ReadText(PathOf("tree/a")), "alpha");
}

namespace
{
    // Claims a size larger than the bytes it can deliver.
    class ShortSourceHandler : public PrefixHandler
    {
    public:
        using PrefixHandler::PrefixHandler;
        // Adds 100 to the true size, so a 3-byte file claims 103 and the reads run dry early.
        uint64_t Size(FileEntryData& entry) override { return LocalFileSystemPosix::Size(entry) + 100; }
    };
}

TEST_F(RootTest, CopyBetweenHandlersGoesThroughAccessorsAndStopsAtAShortSource)
{
    PrefixHandler other(PathOf("other"));
    GetFileSystem().MountHandler(&other);
    WriteText(PathOf("src"), std::string(70000, 's'));
    FileSystemEntry source(PathOf("src").c_str());
    FileSystemEntry destination(PathOf("other-dst").c_str());
    // Confirms that the two ends have different handlers; otherwise the copy below would not cross
    // from one to the other.
    ASSERT_EQ(destination.m_Handler, &other);
    EXPECT_TRUE(source.CopyTo(destination));
    EXPECT_EQ(ReadText(PathOf("other-dst")), std::string(70000, 's'));
    GetFileSystem().UnmountHandler(&other);

    ShortSourceHandler shortSource(PathOf("short"));
    GetFileSystem().MountHandler(&shortSource);
    WriteText(PathOf("short-src"), "abc");
    FileSystemEntry shortEntry(PathOf("short-src").c_str());
    // Both paths begin with the "short" prefix, so source and target bind to shortSource. The copy
    // expects 103 bytes, gets 3, and must report failure.
    FileSystemEntry target(PathOf("short-dst").c_str());
    EXPECT_FALSE(shortEntry.CopyTo(target));
    GetFileSystem().UnmountHandler(&shortSource);
}

TEST_F(RootTest, MoveRenamesOrCopiesThenDeletes)
{
    WriteText(PathOf("a"), "one");
    FileSystemEntry a(PathOf("a").c_str());
    FileSystemEntry b(PathOf("b").c_str());
    EXPECT_TRUE(a.Move(b));
    EXPECT_FALSE(OnDisk(PathOf("a")));
    EXPECT_EQ(ReadText(PathOf("b")), "one");

    FileSystemEntry c(PathOf("c").c_str());
    // The source may be deleted only once the copy has succeeded, so the checks look at both ends.
    EXPECT_TRUE(b.MoveByCopying(c));
    EXPECT_FALSE(OnDisk(PathOf("b")));
    EXPECT_EQ(ReadText(PathOf("c")), "one");

    FileSystemEntry missing(PathOf("missing").c_str());
    EXPECT_FALSE(missing.Move(b));
}

TEST_F(RootTest, LockHandsTheLockedStreamToTheAccessor)
{
    WriteText(PathOf("locked"), "secret");
    FileSystemEntry entry(PathOf("locked").c_str());
    FileAccessor accessor;
    // The accessor was never opened: Lock opens the stream, keeps it in the entry and gives the
    // accessor the same handle, so reads go through the stream that holds the lock.
    ASSERT_TRUE(entry.Lock(kFileLockExclusive, &accessor));
    ASSERT_NE(entry.m_Handle, nullptr);
    EXPECT_EQ(accessor.Entry().m_Handle, entry.m_Handle);
    char buffer[6];
    uint64_t count = 0;
    EXPECT_TRUE(accessor.Read(0, 6, buffer, &count));
    EXPECT_EQ(std::string(buffer, count), "secret");
    // Unlocking needs no accessor and clears the entry's handle.
    EXPECT_TRUE(entry.Lock(kFileLockUnlock, nullptr));
    EXPECT_EQ(entry.m_Handle, nullptr);
}

TEST_F(RootTest, UnboundEntryAnswersFalseAndZero)
{
    // Has no handler, so these calls must answer by themselves and not pass through a null
    // pointer.
    FileSystemEntry entry;
    EXPECT_FALSE(entry.Exists());
    EXPECT_FALSE(entry.IsDir());
    EXPECT_FALSE(entry.Delete(true));
    EXPECT_EQ(entry.Size(), 0u);
    EXPECT_TRUE(entry.GetAssetGUID() == OrlimGUID());
    FileSystemEntry parent;
    EXPECT_FALSE(entry.Parent(parent));
    FileSystemEntry other;
    EXPECT_FALSE(entry.CopyTo(other));
}

namespace
{
    struct Walk
    {
        std::vector<std::string> folders;
        std::string pruned;
    };

    // Receives one folder's listing at a time and may change it: what is left in the list decides
    // where the walk goes next.
    bool RecordFolder(FileEntryInfoList& list, void* userData)
    {
        Walk& walk = *static_cast<Walk*>(userData);
        std::string names;
        for (FileEntryInfo& info : list)
        {
            names += strrchr(info.m_Path, '/') + 1;
            names += info.m_IsDirectory ? "/ " : " ";
        }
        // Recorded before the pruning below, so a pruned folder still appears in its parent's
        // line.
        walk.folders.push_back(names);
        // Pruning a listed folder keeps the walk out of it.
        for (size_t i = 0; i < list.size(); ++i)
            if (walk.pruned == strrchr(list[i].m_Path, '/') + 1)
                list.erase(list.begin() + long(i));
        return true;
    }
}

TEST_F(RootTest, EnumeratorWalksEveryFolderTheCallbackKeeps)
{
    MakeFolder("w");
    MakeFolder("w/keep");
    MakeFolder("w/drop");
    WriteText(PathOf("w/keep/k"), "");
    WriteText(PathOf("w/drop/d"), "");

    FileSystemEnumerator enumerator;
    enumerator.Mount(PathOf("w"));
    // A mounted folder that does not exist is passed over, and the walk as a whole still succeeds.
    enumerator.Mount(PathOf("missing"));
    Walk walk;
    walk.pruned = "drop";
    EXPECT_TRUE(enumerator.Enumerate(RecordFolder, &walk, kEnumerateAll));
    // One listing for w and one for keep; drop was erased from the list, so it has none. The text
    // of the first is left unchecked because the order on disk is not fixed.
    ASSERT_EQ(walk.folders.size(), 2u);
    EXPECT_EQ(walk.folders[1], "k ");
    // Unlike a mounted folder, a missing one named directly is a failure.
    EXPECT_FALSE(FileSystemEnumerator::EnumerateDirectory(PathOf("missing").c_str(), RecordFolder, &walk, 0));
}

TEST_F(RootTest, RootDeletesAndTrashesThroughTheHandlerOfThePath)
{
    MakeFolder("d");
    WriteText(PathOf("d/f"), "");
    FileSystem& fs = GetFileSystem();
    // Without the recursive flag a folder that still has content is refused, and d/f remains for
    // the next call.
    EXPECT_FALSE(fs.Delete(PathOf("d").c_str(), false));
    EXPECT_TRUE(fs.Delete(PathOf("d").c_str(), true));
    EXPECT_FALSE(OnDisk(PathOf("d")));

    WriteText(PathOf("t"), "");
    EXPECT_TRUE(fs.MoveToTrash(PathOf("t").c_str()));
    EXPECT_FALSE(OnDisk(PathOf("t")));

    FileEntryInfoList list;
    // The result tells a missing folder from an empty one; the list alone would be empty in both
    // cases.
    EXPECT_FALSE(fs.Enumerate(PathOf("missing").c_str(), list, false, 0));
    EXPECT_TRUE(fs.Enumerate(m_Folder.c_str(), list, false, 0));
    EXPECT_TRUE(list.empty());
}

TEST_F(RootTest, EntryQueriesOnLocalFiles)
{
    MakeFolder("d");
    WriteText(PathOf("d/f"), "abc");
    FileSystemEntry file(PathOf("d/f").c_str());
    FileSystemEntry folder(PathOf("d").c_str());
    EXPECT_TRUE(folder.FolderExists());
    EXPECT_FALSE(file.FolderExists());
    EXPECT_EQ(file.Size(), 3u);
    EXPECT_TRUE(file.IsLocal());
    Hash128 hash;
    // Makes the hash differ from a default one, so the check below shows that a refused request
    // resets it.
    hash.hashData.bytes[0] = 1;
    EXPECT_FALSE(file.HasFastHash(hash));
    EXPECT_EQ(hash, Hash128());

    FileSystemEntry parent;
    EXPECT_TRUE(file.Parent(parent));
    EXPECT_STREQ(parent.Path(), PathOf("d").c_str());
    // An unbound entry answers false to IsDir, so this also shows that Parent bound the result to
    // a handler and did not just fill in its path.
    EXPECT_TRUE(parent.IsDir());
}
