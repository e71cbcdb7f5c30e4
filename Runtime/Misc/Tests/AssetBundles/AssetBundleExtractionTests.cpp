/*
 * Runs bundles through ExtractAssetBundle as memory bytes, as a ready web stream and as a file
 * path, and through create requests, then compares the loaded objects, the open streams and the
 * exact log text. The tests share one default member name, and files that are already loaded are
 * refused, so a bundle left over from one test would break the next. Bundles that a test holds on
 * to therefore go through Keep, and TearDown unloads those the test did not.
 */
#include <gtest/gtest.h>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>
#include "Runtime/Misc/AssetBundleExtraction.h"
#include "Runtime/Misc/AssetBundleLoading.h"
#include "Runtime/Misc/AssetBundleManager.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Misc/WebStreams.h"
#include "Runtime/Misc/Tests/AssetBundles/AssetBundleTestFixture.h"
#include "Runtime/Scripting/TextAsset.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Testing/LogCapture.h"
#include "Tools/BundleWriter/AssetBundleWriter.h"

namespace
{
    // Bytes in memory come without a path, so the message says '<unknown>', and it ends without
    // the full stop that the message for a bundle file has.
    const char kSameFilesFromStream[] = "The AssetBundle '<unknown>' can't be loaded because another AssetBundle with the same files are already loaded";

    // Filter for lookups by name. HeroText casts the result to TextAsset without a check and
    // relies on this having let only text assets through.
    bool IsTextAsset(Object& object) { return object.Is<TextAsset>(); }

    class AssetBundleExtractionTest : public AssetBundleTest
    {
    protected:
        // Calls UnloadAssetBundle directly rather than Unload, which would erase from m_Bundles
        // while the loop runs over it. Passing true takes the loaded objects along with their
        // bundles.
        void TearDown() override
        {
            for (AssetBundle* bundle : m_Bundles)
                UnloadAssetBundle(bundle, true);
            AssetBundleTest::TearDown();
        }

        // firstMember names the serialized file and thereby its path: the default gives
        // "archive:/CAB-1a2b/CAB-1a2b". Tests pass another name to have the bundle refused or to
        // give the file an extension.
        static std::vector<WebStreamFile> Files(const std::string& firstMember = "CAB-1a2b")
        {
            AssetBundleContents contents;
            contents.firstMemberName = firstMember;
            contents.bundleName = "heroes";
            contents.assets.push_back({ "assets/characters/hero.txt", "hero", "the hero's lines" });
            contents.resourceBytes.assign(5000, 7);
            return MakeAssetBundleFiles(contents);
        }

        // Lets null through unrecorded, so a call that may fail can be wrapped and checked
        // afterwards. It does not look for duplicates: a bundle kept twice would be unloaded twice
        // by TearDown.
        AssetBundle* Keep(AssetBundle* bundle)
        {
            if (bundle != nullptr)
                m_Bundles.push_back(bundle);
            return bundle;
        }

        // The bundle leaves the list before it is unloaded; otherwise TearDown would unload it a
        // second time. With all set, the objects loaded from it go too; without it they stay in
        // memory.
        void Unload(AssetBundle* bundle, bool all)
        {
            m_Bundles.erase(std::remove(m_Bundles.begin(), m_Bundles.end(), bundle), m_Bundles.end());
            UnloadAssetBundle(bundle, all);
        }

        static std::string HeroText(AssetBundle& bundle)
        {
            Object* hero = LoadNamedObjectFromAssetBundle(bundle, "hero", &IsTextAsset);
            return hero != nullptr ? static_cast<TextAsset*>(hero)->GetScript() : "<none>";
        }

        std::vector<AssetBundle*> m_Bundles;
    };

    // Each kind of stream goes through the same round: load, refuse the same files while they are
    // loaded, unload, load again. The last unload frees the member name for the next case.
    TEST_F(AssetBundleExtractionTest, BytesOfEitherKindLoadAndTheSameBytesTwiceClashWithoutAFullStop)
    {
        ExpectLogged provoked1(LogType_Error, "The AssetBundle '<unknown>' can't be loaded because another AssetBundle with the same files are");
        struct Case { bool compressed; };
        for (const Case& c : { Case{ true }, Case{ false } })
        {
            WebStreamWriterOptions options;
            options.compressed = c.compressed;
            const std::vector<uint8_t> bytes = WriteWebStream(Files(), options);
            TestLogCapture log;
            AssetBundle* bundle = Keep(ExtractAssetBundle(bytes.data(), uint32_t(bytes.size()), true));
            ASSERT_NE(bundle, nullptr) << c.compressed;
            EXPECT_TRUE(GetPersistentManager().IsStreamLoaded("archive:/CAB-1a2b/CAB-1a2b"));
            EXPECT_FALSE(GetPersistentManager().IsStreamLoaded("archive:/CAB-1a2b/CAB-1a2b.resS")) << "mounted, not opened";
            EXPECT_EQ(GetAssetBundleManager().FindAssetBundleWithName("heroes"), bundle);
            EXPECT_EQ(HeroText(*bundle), "the hero's lines");

            EXPECT_EQ(ExtractAssetBundle(bytes.data(), uint32_t(bytes.size()), true), nullptr);
            ASSERT_EQ(log.Messages().size(), 1u);
            EXPECT_EQ(log.Messages()[0], kSameFilesFromStream);

            // Unloaded with its objects, the same files load again.
            const int heroID = LoadNamedObjectFromAssetBundle(*bundle, "hero", &IsTextAsset)->GetInstanceID();
            // The ID was read beforehand, since the object is gone once the bundle is unloaded
            // with its objects; the check looks the ID up instead of touching the old pointer.
            Unload(bundle, true);
            EXPECT_EQ(Object::IDToPointer(heroID), nullptr);
            EXPECT_FALSE(GetPersistentManager().IsStreamLoaded("archive:/CAB-1a2b/CAB-1a2b"));
            AssetBundle* again = Keep(ExtractAssetBundle(bytes.data(), uint32_t(bytes.size()), true));
            ASSERT_NE(again, nullptr);
            EXPECT_EQ(HeroText(*again), "the hero's lines");
            Unload(again, false);
        }
    }

    // An object that survives its bundle has to be cut loose from the file. Otherwise loading the
    // file again would hand back the old object, and unloading the new bundle would take the old
    // one with it.
    TEST_F(AssetBundleExtractionTest, ObjectsKeptAtUnloadLeaveTheFilesAndOutliveTheNextLoadOfThem)
    {
        // The file case needs an uncompressed stream, as a compressed bundle file is refused by
        // path; the memory case uses the writer's default, which is compressed.
        WebStreamWriterOptions stored;
        stored.compressed = false;
        const std::string raw = PathOf("raw.bundle");
        ASSERT_TRUE(WriteBytesFile(raw, WriteWebStream(Files(), stored)));
        const std::vector<uint8_t> bytes = WriteWebStream(Files());
        struct Case { const char* source; bool fromFile; };
        for (const Case& c : { Case{ "memory stream", false }, Case{ "bundle file", true } })
        {
            auto extract = [&]() { return Keep(c.fromFile ? ExtractAssetBundle(raw) : ExtractAssetBundle(bytes.data(), uint32_t(bytes.size()), true)); };
            AssetBundle* bundle = extract();
            ASSERT_NE(bundle, nullptr) << c.source;
            Object* kept = LoadNamedObjectFromAssetBundle(*bundle, "hero", &IsTextAsset);
            ASSERT_NE(kept, nullptr) << c.source;
            const int keptID = kept->GetInstanceID();
            Unload(bundle, false);
            ASSERT_EQ(Object::IDToPointer(keptID), kept) << c.source;

            AssetBundle* again = extract();
            ASSERT_NE(again, nullptr) << c.source;
            Object* fresh = LoadNamedObjectFromAssetBundle(*again, "hero", &IsTextAsset);
            ASSERT_NE(fresh, nullptr) << c.source;
            EXPECT_NE(fresh->GetInstanceID(), keptID) << c.source << ": the kept object no longer belongs to the file";
            const int freshID = fresh->GetInstanceID();
            Unload(again, true);
            EXPECT_EQ(Object::IDToPointer(freshID), nullptr) << c.source;
            ASSERT_EQ(Object::IDToPointer(keptID), kept) << c.source << ": unloading the new bundle leaves the kept object";
            EXPECT_EQ(static_cast<TextAsset*>(kept)->GetScript(), "the hero's lines") << c.source;
            UnloadObject(kept);
        }
    }

    // Here both calls share one stream object, so the second answers with the existing bundle
    // instead of the clash that the same bytes given twice run into.
    TEST_F(AssetBundleExtractionTest, OneStreamExtractedTwiceGivesOneBundleAndLogsNothing)
    {
        const std::vector<uint8_t> bytes = WriteWebStream(Files());
        OrlimWebStream* stream = GetWebStreams().CreateStream(nullptr, Hash128(), 0, kNormalPriority);
        ASSERT_NE(stream, nullptr);
        GetWebStreams().Feed(*stream, bytes.data(), uint32_t(bytes.size()), true);
        GetWebStreams().WaitForDecompression(*stream);
        TestLogCapture log;
        AssetBundle* first = Keep(ExtractAssetBundle(stream, "first", true));
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(ExtractAssetBundle(stream, "second", true), first);
        EXPECT_TRUE(log.Messages().empty());
        GetWebStreams().Release(*stream);
    }

    // Two failures at different depths: 64 bytes of 'x' do not even parse as a header, while the
    // second input is a well-formed stream whose first member is named "Level7" and is refused for
    // that.
    TEST_F(AssetBundleExtractionTest, RefusedDataNamesItsCause)
    {
        ExpectLogged provoked1(LogType_Error, "The AssetBundle is incomplete and error happens when parsing the AssetBundle header.");
        ExpectLogged provoked2(LogType_Error, "The orlim3d file is not a valid AssetBundle.");
        const std::vector<uint8_t> notAStream(64, 'x');
        const std::vector<uint8_t> wrongNames = WriteWebStream(Files("Level7"));
        struct Case { const std::vector<uint8_t>* bytes; const char* message; };
        const Case kCases[] = {
            { &notAStream, "The AssetBundle is incomplete and error happens when parsing the AssetBundle header." },
            { &wrongNames, "The orlim3d file is not a valid AssetBundle." },
        };
        for (const Case& c : kCases)
        {
            TestLogCapture log;
            EXPECT_EQ(ExtractAssetBundle(c.bytes->data(), uint32_t(c.bytes->size()), true), nullptr);
            ASSERT_EQ(log.Messages().size(), 1u);
            EXPECT_EQ(log.Messages()[0], c.message);
        }
        TestLogCapture quiet;
        // Null data and a length of zero count as nothing to load: null comes back and nothing is
        // logged.
        EXPECT_EQ(ExtractAssetBundle(nullptr, 10, true), nullptr);
        EXPECT_EQ(ExtractAssetBundle(notAStream.data(), 0, true), nullptr);
        EXPECT_TRUE(quiet.Messages().empty());
    }

    TEST_F(AssetBundleExtractionTest, AStoredBundleFileMountsAndACompressedOneShowsItsSignature)
    {
        ExpectLogged provoked1(LogType_Error, "Error while reading AssetBundle header! The file '");
        ExpectLogged provoked2(LogType_Error, "' can't be loaded because another AssetBundle with the same files are already loaded.");
        ExpectLogged provoked3(LogType_Error, "This AssetBundle was not created with UncompressedAssetBundle flag, expected id 'OrlimRaw', got");
        WebStreamWriterOptions stored;
        stored.compressed = false;
        const std::string raw = PathOf("raw.bundle");
        const std::string lzma = PathOf("lzma.bundle");
        ASSERT_TRUE(WriteBytesFile(raw, WriteWebStream(Files(), stored)));
        ASSERT_TRUE(WriteBytesFile(lzma, WriteWebStream(Files())));

        TestLogCapture log;
        AssetBundle* bundle = Keep(ExtractAssetBundle(raw));
        ASSERT_NE(bundle, nullptr);
        EXPECT_NE(bundle->m_Archive, nullptr);
        EXPECT_EQ(HeroText(*bundle), "the hero's lines");
        EXPECT_EQ(ExtractAssetBundle(raw), nullptr);
        // This file has the same members as the bundle still loaded, yet the message is about the
        // signature: that check comes before the one for files already loaded.
        EXPECT_EQ(ExtractAssetBundle(lzma), nullptr);
        EXPECT_EQ(ExtractAssetBundle(PathOf("missing.bundle")), nullptr);
        const std::vector<std::string> expected = {
            "The AssetBundle '" + raw + "' can't be loaded because another AssetBundle with the same files are already loaded.",
            "This AssetBundle was not created with UncompressedAssetBundle flag, expected id 'OrlimRaw', got 'OrlimWeb'",
            "Error while reading AssetBundle header! The file '" + PathOf("missing.bundle") + "' does not exist.",
        };
        EXPECT_EQ(log.Messages(), expected);
    }

    // Whatever keeps the header from being read, the message names the file and why.
    TEST_F(AssetBundleExtractionTest, ADamagedBundleFileIsNamedWithItsCause)
    {
        ExpectLogged provoked1(LogType_Error, "' is cut short or damaged: its header does not read within its 12 bytes.");
        ExpectLogged provoked2(LogType_Error, "Error while reading AssetBundle header! The file '");
        ExpectLogged provoked3(LogType_Error, "' could not be read: Too many levels of symbolic links.");
        namespace fs = std::filesystem;
        WebStreamWriterOptions stored;
        stored.compressed = false;
        const std::vector<uint8_t> bundle = WriteWebStream(Files(), stored);
        struct Case
        {
            const char* name;
            std::function<void(const std::string&)> make;
            std::string cause;
        };
        // Builds a maker that writes the first count bytes of a good bundle. count is captured by
        // value because it is gone by the time the maker runs, while bundle lives until the end of
        // the test.
        const auto bytes = [&](size_t count) {
            return [&, count](const std::string& path) {
                WriteBytesFile(path, std::vector<uint8_t>(bundle.begin(), bundle.begin() + std::ptrdiff_t(count)));
            };
        };
        // The folder and the link to itself fail when read, and strerror supplies the platform's
        // wording for them. The cut file's message contains its size, so bytes(12), its cause and
        // provoked1 change together. The 300 bytes of 'x' can be read but are no bundle.
        const std::vector<Case> cases = {
            { "missing.bundle", [](const std::string&) {}, "does not exist." },
            { "folder.bundle", [](const std::string& path) { fs::create_directory(path); },
              std::string("could not be read: ") + strerror(EISDIR) + "." },
            { "loop.bundle", [](const std::string& path) { fs::create_symlink(path, path); },
              std::string("could not be read: ") + strerror(ELOOP) + "." },
            { "empty.bundle", bytes(0), "is empty." },
            { "cut.bundle", bytes(12), "is cut short or damaged: its header does not read within its 12 bytes." },
            { "text.bundle", [](const std::string& path) { WriteBytesFile(path, std::vector<uint8_t>(300, 'x')); },
              "is not an asset bundle." },
        };
        for (const Case& c : cases)
        {
            const std::string path = PathOf(c.name);
            c.make(path);
            TestLogCapture log;
            EXPECT_EQ(ExtractAssetBundle(path), nullptr) << c.name;
            const std::vector<std::string> expected = { "Error while reading AssetBundle header! The file '" + path + "' " + c.cause };
            EXPECT_EQ(log.Messages(), expected) << c.name;
        }
    }

    // A folder on the way that the player may not search: it cannot tell whether the file
    // is there, and says so instead of calling the file corrupted. Run as nobody, since the
    // superuser searches every folder.
    TEST_F(AssetBundleExtractionTest, AFileInAFolderThatMayNotBeSearchedIsNamedAsUnreadable)
    {
        namespace fs = std::filesystem;
        const std::string folder = PathOf("locked");
        fs::create_directory(folder);
        WriteBytesFile(folder + "/hero.bundle", std::vector<uint8_t>(10, 1));
        fs::permissions(folder, fs::perms::owner_all);
        int pipeEnds[2];
        ASSERT_EQ(pipe(pipeEnds), 0);
        // Giving up the superuser's rights this way cannot be undone within a process, so a child
        // does it and sends its answer back through the pipe; the parent keeps its rights for the
        // remaining tests.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            close(pipeEnds[0]);
            if (geteuid() == 0 && setuid(65534) != 0)
                _exit(2);
            const std::string cause = DescribeUnreadableFile(folder + "/hero.bundle");
            // _exit skips the exit handlers and static destructors, which belong to the parent's
            // run. The codes tell the failures apart: 2 when the user could not be changed, 3 when
            // the text was not written whole.
            _exit(write(pipeEnds[1], cause.data(), cause.size()) == ssize_t(cause.size()) ? 0 : 3);
        }
        // While the parent holds a write end open, read would not see the end of the pipe if the
        // child wrote nothing, and would wait forever.
        close(pipeEnds[1]);
        char text[256] = {};
        const ssize_t length = read(pipeEnds[0], text, sizeof(text) - 1);
        close(pipeEnds[0]);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        fs::permissions(folder, fs::perms::all);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        // A failed read gives -1, which is clamped to 0 and compares as an empty text instead of
        // becoming a huge size.
        EXPECT_EQ(std::string(text, size_t(std::max<ssize_t>(length, 0))), strerror(EACCES));
    }

    TEST_F(AssetBundleExtractionTest, AFirstMemberNamedLikeAnotherFileIsClosedWithItsBundle)
    {
        // "CAB-1.a2b" has an extension: it is opened only when the bundle object is looked
        // up in it, and must be closed with the bundle all the same, or it keeps the
        // archive mounted after the archive is gone.
        WebStreamWriterOptions stored;
        stored.compressed = false;
        const std::string path = PathOf("dotted.bundle");
        ASSERT_TRUE(WriteBytesFile(path, WriteWebStream(Files("CAB-1.a2b"), stored)));
        // The second round is the proof: had the first left the member open or mounted, extracting
        // the same file again would be refused or logged.
        for (int round = 0; round < 2; ++round)
        {
            TestLogCapture log;
            AssetBundle* bundle = ExtractAssetBundle(path);
            ASSERT_NE(bundle, nullptr) << round;
            EXPECT_TRUE(log.Messages().empty()) << round;
            UnloadAssetBundle(bundle, true);
            EXPECT_FALSE(GetPersistentManager().IsStreamLoaded("archive:/CAB-1.a2b/CAB-1.a2b")) << round;
        }
    }

    TEST_F(AssetBundleExtractionTest, ACreateRequestIsIntegratedByThePreloadManager)
    {
        ExpectLogged provoked1(LogType_Error, "The AssetBundle is incomplete and error happens when parsing the AssetBundle header.");
        const std::vector<uint8_t> bytes = WriteWebStream(Files());
        AssetBundleCreateRequest* request = ORLIM_NEW(AssetBundleCreateRequest, kMemFile)(bytes.data(), uint32_t(bytes.size()));
        // The ID stays 0 until the preload manager has integrated the request; waiting for all
        // operations makes that happen before the bundle is looked up.
        EXPECT_EQ(request->GetAssetBundleInstanceID(), 0);
        GetPreloadManager().WaitForAllAsyncOperationsToComplete();
        ASSERT_TRUE(request->IsDone());
        EXPECT_FLOAT_EQ(request->GetProgress(), 1.0f);
        AssetBundle* bundle = Keep(dynamic_cast<AssetBundle*>(Object::IDToPointer(request->GetAssetBundleInstanceID())));
        ASSERT_NE(bundle, nullptr);
        EXPECT_EQ(HeroText(*bundle), "the hero's lines");
        request->Release();

        TestLogCapture log;
        const std::vector<uint8_t> junk(32, 1);
        // Data whose header cannot be parsed ends the request in its constructor, so it is
        // finished without the wait used above.
        AssetBundleCreateRequest* refused = ORLIM_NEW(AssetBundleCreateRequest, kMemFile)(junk.data(), uint32_t(junk.size()));
        EXPECT_TRUE(refused->IsDone()) << "done at once, never queued";
        EXPECT_FLOAT_EQ(refused->GetProgress(), 1.0f);
        EXPECT_EQ(refused->GetAssetBundleInstanceID(), 0);
        EXPECT_EQ(log.Messages(), std::vector<std::string>{ "The AssetBundle is incomplete and error happens when parsing the AssetBundle header." });
        refused->Release();
    }
}
