/*
 * Writes one set of bundle files both as an archive and as a web stream, and checks that the two
 * hold the same bytes and that the same objects load from either. The two halves run one after the
 * other because both are reached through the same member path: the archive has to be unloaded and
 * removed before the stream's files take its place. Within each half the bundle's serialized file
 * is closed before whatever provides it is taken away.
 */
#include <gtest/gtest.h>
#include "PlatformDependent/CommonWebPlugin/FileStream.h"
#include "PlatformDependent/CommonWebPlugin/OrlimWebStream.h"
#include "Runtime/Misc/AssetBundleManager.h"
#include "Runtime/Misc/Tests/AssetBundles/AssetBundleTestFixture.h"
#include "Runtime/Scripting/TextAsset.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveFileSystemStorage.h"
#include "Runtime/VirtualFileSystem/AssetBundleFileSystem/AssetBundleFileSystem.h"
#include "Tools/BundleWriter/AssetBundleWriter.h"

namespace
{
    // The part up to the second slash is the prefix the archive is mounted under, and the rest is
    // the member in it; the stream's redirects answer to the same path.
    const char kMemberPath[] = "archive:/CAB-1a2b/CAB-1a2b";

    class AssetBundleEndToEndTest : public AssetBundleTest
    {
    protected:
        static std::vector<WebStreamFile> HeroBundleFiles()
        {
            AssetBundleContents contents;
            contents.bundleName = "heroes";
            contents.assets.push_back({ "assets/characters/hero.txt", "hero", "the hero's lines" });
            contents.assets.push_back({ "assets/characters/villain.txt", "villain", "the villain's lines" });
            // The low byte of i * 7 repeats every 256 bytes, and i >> 9 changes it every 512, so
            // neighbouring stretches differ: byte 0 is 0 and byte 512 is 0 ^ 1 = 1. A stretch
            // swapped with its neighbour then shows in the comparison.
            for (int i = 0; i < 300000; ++i)
                contents.resourceBytes.push_back(uint8_t((i * 7) ^ (i >> 9)));
            return MakeAssetBundleFiles(contents);
        }

        // Loads the bundle's serialized file wherever its path leads and asks it for 'hero'.
        std::string LoadHeroText(AssetBundle*& bundle)
        {
            TestLogCapture log;
            // Each failing step returns its own marker, so the caller's comparison shows how far
            // the load came. bundle is left untouched when the file does not load, which is why
            // callers start it at nullptr.
            if (manager->LoadFileCompletely(kMemberPath) != 0)
                return "<not loaded>";
            bundle = dynamic_cast<AssetBundle*>(Object::IDToPointer(manager->GetInstanceIDFromPathAndFileID(kMemberPath, 1)));
            if (bundle == nullptr)
                return "<no bundle>";
            TextAsset* hero = dynamic_cast<TextAsset*>(bundle->GetImpl(TextAsset::GetClassIDStatic(), "hero"));
            return hero != nullptr ? hero->GetScript() : "<no hero>";
        }

        // The serialized file goes before the files it reads are unmounted.
        void UnloadBundle(AssetBundle* bundle)
        {
            GetAssetBundleManager().UnloadAssetBundle(bundle);
            UnloadObject(bundle);
            manager->UnloadStream(kMemberPath, true);
        }
    };
}

TEST_F(AssetBundleEndToEndTest, OneBundleAsArchiveAndAsWebStreamGivesTheSameFilesAndLoads)
{
    const std::vector<WebStreamFile> files = HeroBundleFiles();
    ASSERT_EQ(files.size(), 2u);
    ASSERT_EQ(files[1].path, "CAB-1a2b.resS");
    const std::string archivePath = PathOf("CAB-1a2b.bundle");
    ASSERT_TRUE(WriteAssetBundleArchive(files, m_Folder, archivePath));

    ArchiveFileSystemStorage* storage = ORLIM_NEW(ArchiveFileSystemStorage, kMemFile)();
    ASSERT_TRUE(storage->Initialize(archivePath.c_str()));

    // The stream, fed as a slow download delivers it.
    OrlimWebStream* stream = ORLIM_NEW(OrlimWebStream, kMemFile)(nullptr, Hash128(), 0);
    stream->Retain();
    const std::vector<uint8_t> streamBytes = WriteWebStream(files);
    // 2500 bytes would arrive as 1000, 1000 and 500; only the last piece, where 2000 + 500 reaches
    // the size, carries the end flag.
    for (size_t at = 0; at < streamBytes.size(); at += 1000)
    {
        const size_t count = std::min<size_t>(1000, streamBytes.size() - at);
        stream->FeedDownloadData(streamBytes.data() + at, uint32_t(count), at + count == streamBytes.size());
    }
    stream->WaitForThreadDecompression();
    ASSERT_FALSE(stream->HasError()) << stream->GetErrorText();
    // A copy, since the names are needed again at the end, after the bundle holding the stream is
    // unloaded.
    std::vector<FileStream::Data> entries = stream->GetTarget()->GetEntries();
    ASSERT_EQ(entries.size(), files.size());
    for (const FileStream::Data& entry : entries)
    {
        const ArchiveFileSystemStorage::Node* node = storage->FindNode(entry.name.c_str());
        ASSERT_NE(node, nullptr) << entry.name;
        std::string archived(node->m_Size, 0);
        uint64_t read = 0;
        ASSERT_TRUE(storage->Read(node->m_Offset, node->m_Size, &archived[0], &read));
        FileAccessor file;
        ASSERT_TRUE(file.Open(entry.outputPath.c_str(), kReadPermission, 0)) << entry.outputPath;
        std::string streamed(file.Size(), 0);
        ASSERT_TRUE(file.Read(streamed.size(), &streamed[0], &read));
        EXPECT_EQ(streamed, archived) << entry.name;
    }

    // The archive mounted under its bundle prefix.
    storage->SetName(GetAssetBundlePrefix(storage->GetHeader().m_Nodes[0].m_Path));
    ASSERT_TRUE(GetAssetBundleFileSystem()->AddArchive(storage));
    AssetBundle* fromArchive = nullptr;
    EXPECT_EQ(LoadHeroText(fromArchive), "the hero's lines");
    ASSERT_NE(fromArchive, nullptr);
    // The load above went straight through the manager, so the test ties the bundle to its archive
    // by hand before registering it; the root file name checked below comes from the bundle's
    // files.
    fromArchive->m_Archive = storage;
    EXPECT_NE(fromArchive->m_RuntimeCompatibility, 0u);
    GetAssetBundleManager().RegisterAssetBundle(fromArchive);
    EXPECT_EQ(GetAssetBundleManager().FindAssetBundleWithName("heroes"), fromArchive);
    EXPECT_EQ(GetAssetBundleRootFileName(*fromArchive), "CAB-1a2b");
    EXPECT_FALSE(GetAssetBundleFileSystem()->RemoveArchive(storage)) << "its serialized file is still open";
    UnloadBundle(fromArchive);
    EXPECT_TRUE(GetAssetBundleFileSystem()->RemoveArchive(storage));
    ORLIM_DELETE(storage, kMemFile);

    // The stream's memory files, reached through the redirects its registration adds.
    AssetBundle* holder = Make<AssetBundle>();
    // A bundle with no serialized file of its own, there to carry the stream into the
    // registration. It gets a reference of its own, and the test gives back only the one it took
    // first.
    holder->m_WebStream = stream;
    stream->Retain();
    GetAssetBundleManager().RegisterAssetBundle(holder);
    EXPECT_EQ(GetAssetBundleRootFileName(*holder), "CAB-1a2b");
    AssetBundle* fromStream = nullptr;
    EXPECT_EQ(LoadHeroText(fromStream), "the hero's lines");
    ASSERT_NE(fromStream, nullptr);
    TextAsset* villain = dynamic_cast<TextAsset*>(fromStream->GetImpl(TextAsset::GetClassIDStatic(), "assets/characters/villain.txt"));
    ASSERT_NE(villain, nullptr);
    EXPECT_EQ(villain->GetScript(), "the villain's lines");
    UnloadBundle(fromStream);
    GetAssetBundleManager().UnloadAssetBundle(holder);
    for (const FileStream::Data& entry : entries)
        GetAssetBundleFileSystem()->RemovePath(("archive:/CAB-1a2b/" + entry.name).c_str());
    EXPECT_FALSE(GetAssetBundleFileSystem()->IsMountedToFileSystem());
    stream->Release();
}
