#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveFileSystem.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/Tests/ArchiveTestFixture.h"
#include "Runtime/VirtualFileSystem/AssetBundleFileSystem/AssetBundleFileSystem.h"
#include "Runtime/VirtualFileSystem/FileSystemEntry.h"
#include "Runtime/VirtualFileSystem/MemoryFileSystem/MemoryFileSystem.h"

namespace
{
    class ArchiveFileSystemTest : public ArchiveTest
    {
    protected:
        static std::string ReadEntry(ArchiveFileSystem& fs, const char* path) { return ReadThroughEngine(FileSystemEntry(path, &fs)); }
        // Through the root, as the engine opens files.
        static std::string ReadAll(const char* path) { return ReadThroughEngine(FileSystemEntry(path)); }
    };

    std::vector<uint8_t> BytesOf(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }
}

TEST_F(ArchiveFileSystemTest, EntriesAreFoundUnderTheStorageNameExactly)
{
    ArchiveFileSystem fs("archive:/");
    ASSERT_TRUE(fs.MountArchive(MakeArchive("bundle", { { "CAB-abc", "serialized" }, { "CAB-abc.resS", "resource" } }).c_str(), "CAB-abc/"));
    EXPECT_EQ(ReadEntry(fs, "archive:/CAB-abc/CAB-abc"), "serialized");
    EXPECT_EQ(ReadEntry(fs, "archive:/CAB-abc/CAB-abc.resS"), "resource");
    EXPECT_EQ(ReadEntry(fs, "archive:/CAB-abc//CAB-abc"), "<unopened>");
    EXPECT_EQ(ReadEntry(fs, "archive:/cab-abc/CAB-abc"), "<unopened>");
    FileAccessor writer;
    EXPECT_FALSE(writer.Open(FileSystemEntry("archive:/CAB-abc/CAB-abc", &fs), kWritePermission, 0));
    FileSystemEntry entry("archive:/CAB-abc/CAB-abc", &fs);
    EXPECT_TRUE(entry.Exists());
    EXPECT_EQ(entry.Size(), 10u);
    EXPECT_FALSE(entry.IsDir());
    EXPECT_TRUE(fs.CanHandle("x/archive:/y"));
    EXPECT_FALSE(fs.IsAbsoluteFilePath("x/archive:/y"));
}

TEST_F(ArchiveFileSystemTest, TheLaterMountServesAPathAndUnmountingTakesOnlyItsOwn)
{
    ArchiveFileSystem fs("archive:/");
    const std::string first = MakeArchive("first", { { "x", "older" }, { "only-first", "1" } });
    const std::string second = MakeArchive("second", { { "x", "newer" } });
    ASSERT_TRUE(fs.MountArchive(first.c_str(), "N/"));
    ASSERT_TRUE(fs.MountArchive(second.c_str(), "N/"));
    EXPECT_FALSE(fs.MountArchive(second.c_str(), "N/")) << "a path is mounted once";
    EXPECT_EQ(ReadEntry(fs, "archive:/N/x"), "newer");
    ASSERT_TRUE(fs.UnmountArchive(second.c_str()));
    EXPECT_EQ(ReadEntry(fs, "archive:/N/x"), "older") << "the path it had overridden is served again";
    ASSERT_TRUE(fs.MountArchive(second.c_str(), "N/"));
    ASSERT_TRUE(fs.UnmountArchive(first.c_str()));
    EXPECT_EQ(ReadEntry(fs, "archive:/N/x"), "newer") << "the later storage keeps its path";
    EXPECT_EQ(ReadEntry(fs, "archive:/N/only-first"), "<unopened>");
    EXPECT_FALSE(fs.UnmountArchive(first.c_str()));
}

TEST_F(ArchiveFileSystemTest, AnArchiveWithOpenFilesStaysMounted)
{
    ArchiveFileSystem fs("archive:/");
    const std::string path = MakeArchive("open", { { "x", "bytes" } });
    ASSERT_TRUE(fs.MountArchive(path.c_str(), ""));
    {
        FileAccessor file;
        ASSERT_TRUE(file.Open(FileSystemEntry("archive:/x", &fs), kReadPermission, 0));
        EXPECT_FALSE(fs.UnmountArchive(path.c_str()));
        char bytes[5];
        uint64_t read = 0;
        EXPECT_TRUE(file.Read(5, bytes, &read));
        EXPECT_EQ(read, 5u);
    }
    EXPECT_TRUE(fs.UnmountArchive(path.c_str()));
    EXPECT_FALSE(fs.HasMountedArchives());
}

TEST_F(ArchiveFileSystemTest, ListingTakesTheFolderRunOnly)
{
    MakeFolder("folder");
    ArchiveFileSystemCreator creator;
    ASSERT_TRUE(creator.Initialize(PathOf("tree").c_str(), false));
    ASSERT_TRUE(creator.BeginBlock(0, 4096));
    WriteText(PathOf("file"), "f");
    ASSERT_TRUE(creator.AppendFile(PathOf("folder").c_str(), "Data"));
    for (const char* path : { "Data-old", "Data/a", "Data/b/c", "Datafile", "Data/.hidden" })
    {
        WriteText(PathOf(std::string("file-") + (strchr(path, '/') ? strrchr(path, '/') + 1 : path)), path);
        ASSERT_TRUE(creator.AppendFile(PathOf(std::string("file-") + (strchr(path, '/') ? strrchr(path, '/') + 1 : path)).c_str(), path));
    }
    ASSERT_TRUE(creator.Finalize());
    ArchiveFileSystem fs("archive:/");
    ASSERT_TRUE(fs.MountArchive(PathOf("tree").c_str(), ""));

    struct Case { const char* folder; bool recursive; uint32_t flags; std::vector<std::string> expected; };
    const Case cases[] = {
        { "Data", false, 0, { ".hidden", "a" } },
        { "archive:/Data/", true, kSkipDotNames, { "archive:/Data/a", "archive:/Data/b/c" } },
        { "Data", true, kSkipFiles, {} },
    };
    for (const Case& c : cases)
    {
        FileEntryInfoList list;
        void* cursor = nullptr;
        ASSERT_TRUE(fs.Enumerate(c.folder, list, c.recursive, &cursor, c.flags)) << c.folder;
        std::vector<std::string> paths;
        for (const FileEntryInfo& info : list)
            paths.push_back(info.m_Path);
        std::vector<std::string> expected;
        for (const std::string& e : c.expected)
            expected.push_back(e[0] == '.' || e == "a" ? "Data/" + e : e);
        EXPECT_EQ(paths, expected) << c.folder;
    }
    FileEntryInfoList list;
    void* cursor = nullptr;
    EXPECT_FALSE(fs.Enumerate("Datafile/none", list, false, &cursor, 0)) << "no folder entry of its own";
    EXPECT_TRUE(FileSystemEntry("archive:/Data", &fs).IsDir());
}

TEST_F(ArchiveFileSystemTest, ReadsAndSeeksKeepToTheEntry)
{
    ArchiveFileSystem fs("archive:/");
    const std::string data = Pattern(100, 11);
    ASSERT_TRUE(fs.MountArchive(MakeArchive("entry", { { "a", data }, { "b", "tail" } }).c_str(), ""));
    FileAccessor file;
    ASSERT_TRUE(file.Open(FileSystemEntry("archive:/a", &fs), kReadPermission, 0));
    char buffer[200];
    uint64_t read = 7;
    EXPECT_FALSE(file.Read(101, 10, buffer, &read));
    EXPECT_EQ(read, 0u);
    EXPECT_TRUE(file.Read(100, 10, buffer, &read));
    EXPECT_EQ(read, 0u);
    EXPECT_TRUE(file.Read(95, 50, buffer, &read));
    EXPECT_EQ(read, 5u);
    EXPECT_EQ(std::string(buffer, 5), data.substr(95));
    EXPECT_TRUE(file.Seek(10, kFileOriginEnd));
    EXPECT_EQ(file.Position(), 90u);
    EXPECT_FALSE(file.Seek(100, kFileOriginBegin));
    EXPECT_TRUE(file.Read(4, buffer, &read));
    EXPECT_EQ(std::string(buffer, 4), data.substr(90, 4));
}

TEST_F(ArchiveFileSystemTest, MemoryMountsNameTheirFilesInOrderAndCleanUp)
{
    ArchiveFileSystem fs("archive:/");
    const std::string archive = ReadText(MakeArchive("memory", { { "m", "in memory" } }));
    std::vector<uint8_t> first = BytesOf(archive), second = BytesOf(archive), bad = BytesOf("not an archive at all");
    ASSERT_TRUE(fs.MountArchiveFromMemory(first.data(), first.size(), false));
    EXPECT_FALSE(fs.MountArchiveFromMemory(first.data(), first.size(), false)) << "a block is mounted once";
    EXPECT_FALSE(fs.MountArchiveFromMemory(bad.data(), bad.size(), false));
    ASSERT_TRUE(fs.MountArchiveFromMemory(second.data(), second.size(), false));
    MemoryFileSystem* files = fs.GetMemoryFileSystem();
    ASSERT_NE(files, nullptr);
    EXPECT_TRUE(FileSystemEntry("memarchive0", files).Exists());
    EXPECT_FALSE(FileSystemEntry("memarchive1", files).Exists()) << "the failed mount's file is gone";
    EXPECT_TRUE(FileSystemEntry("memarchive2", files).Exists());
    EXPECT_EQ(ReadEntry(fs, "archive:/m"), "in memory");
    ASSERT_TRUE(fs.UnmountArchiveFromMemory(first.data()));
    EXPECT_FALSE(FileSystemEntry("memarchive0", files).Exists());
    EXPECT_TRUE(FileSystemEntry("memarchive2", files).Exists());
    EXPECT_EQ(ReadEntry(fs, "archive:/m"), "in memory");
    EXPECT_FALSE(fs.UnmountArchiveFromMemory(bad.data()));

    // Handed over: the mount frees the block when it goes.
    void* owned = ORLIM_MALLOC(kMemFile, archive.size());
    memcpy(owned, archive.data(), archive.size());
    EXPECT_TRUE(fs.MountArchiveFromMemory(owned, archive.size(), true));
    EXPECT_TRUE(fs.UnmountArchiveFromMemory(owned));
}

// ---------------------------------------------------------------------------
// Asset bundle file system

TEST_F(ArchiveFileSystemTest, BundlePathsAreRedirectedFirstThenArchivedThenLocal)
{
    AssetBundleFileSystem bundles("archive:/");
    ArchiveFileSystemStorage* storage = ORLIM_NEW(ArchiveFileSystemStorage, kMemFile)();
    ASSERT_TRUE(storage->Initialize(MakeArchive("bundle", { { "CAB-abc", "archived" }, { "CAB-abc.resource", "archived resource" } }).c_str()));
    storage->SetName("CAB-abc/");
    ASSERT_TRUE(bundles.AddArchive(storage));
    EXPECT_TRUE(bundles.IsMountedToFileSystem());
    WriteText(PathOf("loose.resource"), "loose");
    bundles.AddPath("archive:/CAB-abc/CAB-abc.resource", PathOf("loose.resource").c_str());

    EXPECT_EQ(ReadAll("archive:/CAB-abc/CAB-abc.resource"), "loose");
    EXPECT_EQ(ReadAll("archive:/CAB-abc/CAB-abc"), "archived");
    EXPECT_EQ(ReadAll("archive:/CAB-abc/none"), "<unopened>");
    bundles.RemovePath("archive://CAB-abc/CAB-abc.resource");
    EXPECT_EQ(ReadAll("archive:/CAB-abc/CAB-abc.resource"), "archived resource");
    EXPECT_TRUE(bundles.IsMountedToFileSystem()) << "the archive is still mounted";

    bundles.AddPath("archive:/CAB-abc/x", PathOf("loose.resource").c_str());
    EXPECT_TRUE(bundles.RemoveArchive(storage));
    EXPECT_EQ(bundles.GetArchiveFileSystem(), nullptr);
    EXPECT_TRUE(bundles.IsMountedToFileSystem()) << "a redirect is left";
    bundles.RemovePath("archive:/CAB-abc/x");
    EXPECT_FALSE(bundles.IsMountedToFileSystem());
    ORLIM_DELETE(storage, kMemFile);

    EXPECT_EQ(bundles.ToAbsolute("CAB-abc/x"), "archive:/CAB-abc/x");
    EXPECT_EQ(bundles.ToAbsolute("archive:/CAB-abc/x"), "archive:/CAB-abc/x");
    EXPECT_FALSE(bundles.CanHandle("x/archive:/CAB-abc"));
    EXPECT_EQ(bundles.GetRelativeFileSystemPath("archive://CAB-abc/x"), "CAB-abc/x");
}
