/*
 * Checks how builtin resources are registered by class and name, and how they are loaded from the
 * resource file on first use. Tests write that file with BuiltinResourcesWriter, destroy the
 * objects they wrote and then ask a manager for them, so that a hit has to come from the file.
 * Registration has to come before such a lookup, and the path remap before any access to the file.
 * Failed lookups are judged by the null they return and by the log, down to the number and order
 * of messages. The longest test damages the file in many ways and expects one stated cause for
 * each.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include "Runtime/File/AsyncReadManagerThreaded.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/PreloadData.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/VirtualFileSystem/Tests/FileSystemTestFixture.h"
#include "Tools/DataFolderWriter/BuiltinResourcesWriter.h"

namespace
{
    class BuiltinResourceManagerTest : public FileSystemTest
    {
    protected:
        // The base fixture comes first because PathOf depends on it. The remap follows the
        // creation of the persistent manager, and the damage test repeats both steps in the same
        // order when it replaces the manager.
        void SetUp() override
        {
            FileSystemTest::SetUp();
            InitializeAsyncReadManager();
            m_Persistent = ORLIM_NEW(PathNamePersistentManager, kMemManager)(2);
            AddPathRemapsForBuiltinResources(PathOf("Contents"));
        }
        // Undoes SetUp in reverse. The resources go first, while the persistent manager they were
        // registered with still exists.
        void TearDown() override
        {
            GetBuiltinResourceManager().DestroyAllResources();
            ORLIM_DELETE(m_Persistent, kMemManager);
            CleanupAsyncReadManager();
            FileSystemTest::TearDown();
        }

        // A written object lives on only in the file.
        PreloadData* MakeAsset(const char* name)
        {
            // The cast holds because the object is produced from PreloadData's own class ID. The
            // pointer is also kept in m_Written, which makes the fixture responsible for
            // destroying it.
            PreloadData* asset = static_cast<PreloadData*>(Object::Produce(PreloadData::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
            asset->SetName(name);
            m_Written.push_back(asset);
            return asset;
        }
        // Called once the writer has written, since the writer was given references to these
        // objects. Emptying the list lets the damage test call this for each case without
        // destroying an object twice.
        void DestroyWritten()
        {
            for (Object* object : m_Written)
                DestroySingleObject(object);
            m_Written.clear();
        }

        // Owned by the fixture. A test may delete it and put another in its place; TearDown
        // deletes whichever is current.
        PathNamePersistentManager* m_Persistent = nullptr;
        std::vector<Object*> m_Written;
    };

    TEST_F(BuiltinResourceManagerTest, TableRegistersEveryRowSortedWithoutLoading)
    {
        BuiltinResourceManager& manager = GetBuiltinResourceManager();
        manager.InitializeResources();
        const std::vector<BuiltinResourceManager::Resource>& rows = manager.GetResources();
        // The stored table's 66 rows, the font material the GUI text calls take, the two
        // deferred light shaders, the three probe filtering shaders and the four GI debug shaders.
        ASSERT_EQ(rows.size(), 76u);
        // The order is the one given by the row type's own operator<.
        EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end()));
        for (const BuiltinResourceManager::Resource& row : rows)
        {
            EXPECT_NE(row.classID, -1) << row.name;
            // The row's ID has to be the one the persistent manager gives for the same path and
            // file ID, so that both ways lead to the same object.
            EXPECT_EQ(row.instanceID, GetPersistentManager().GetInstanceIDFromPathAndFileID(BuiltinResourceManager::kResourcePath, row.fileID)) << row.name;
            // Registration hands out IDs but creates no objects, so none of them resolves yet.
            EXPECT_EQ(Object::IDToPointer(row.instanceID), nullptr) << row.name;
        }

        // One name, three classes; a class it has no row for finds nothing.
        const int font = manager.GetResourceInstanceID(Object::StringToClassID("Font"), "Arial.ttf");
        const int material = manager.GetResourceInstanceID(Object::StringToClassID("Material"), "Arial.ttf");
        const int texture = manager.GetResourceInstanceID(Object::StringToClassID("Texture2D"), "Arial.ttf");
        EXPECT_NE(font, 0);
        EXPECT_NE(material, 0);
        EXPECT_NE(texture, 0);
        // Differing IDs show that the class is part of the key and that the name alone does not
        // decide.
        EXPECT_NE(font, material);
        // 0 is the answer for a class and name without a row.
        EXPECT_EQ(manager.GetResourceInstanceID(Object::StringToClassID("Mesh"), "Arial.ttf"), 0);
        // The registered class, not a base of it.
        EXPECT_EQ(manager.GetResourceInstanceID(Object::StringToClassID("Texture"), "Soft.psd"), 0);
    }

    TEST_F(BuiltinResourceManagerTest, LookupsBeforeRegistrationAnswerOnlyTheEarlyNames)
    {
        ExpectLogged provoked1(LogType_Error, "The resource Soft.psd could not be loaded from the resource file!");
        // A manager of its own, on which InitializeResources is not called, so rows registered by
        // other tests can't answer here.
        BuiltinResourceManager manager;
        TestLogCapture log;
        // Cube.fbx is not known this early and gives null without a word. Soft.psd is known, so
        // its lookup goes on to try a load, and that failure is logged.
        EXPECT_EQ(manager.GetResource(Object::StringToClassID("Mesh"), "Cube.fbx"), nullptr);
        EXPECT_TRUE(log.Entries().empty());
        EXPECT_EQ(manager.GetResource(Object::StringToClassID("Texture2D"), "Soft.psd"), nullptr);
        EXPECT_EQ(log.Messages(), std::vector<std::string>{ "The resource Soft.psd could not be loaded from the resource file!" });
    }

    TEST_F(BuiltinResourceManagerTest, ResourcesLoadFromTheWrittenFileOnFirstUse)
    {
        // These stand ahead of the calls that cause the errors. A text can be just a fragment of
        // the message, as here, where the path before it varies.
        ExpectLogged provoked1(LogType_Error, "default resources' holds no Texture2D with local identifier");
        ExpectLogged provoked2(LogType_Error, "The resource Cube.fbx could not be loaded from the resource file!");
        ExpectLogged provoked3(LogType_Error, "The resource Soft.psd could not be loaded from the resource file!");
        ExpectLogged provoked4(LogType_Error, "The resource Test asset could not be loaded from the resource file!");
        BuiltinResourcesWriter writer(PathOf("Contents"));
        // The identifier has to match the one given to RegisterResource below; the name alone
        // would not lead to this object.
        writer.AddObject(*MakeAsset("Test asset"), 20000);
        // An object of another class where the table expects a texture.
        writer.AddObject(*MakeAsset("Not a texture"), 10001);
        // The writer refuses this object, so the file holds nothing for Cube.fbx. The Mesh lookup
        // further down counts on that.
        EXPECT_FALSE(writer.AddResource(*MakeAsset("Unlisted"), "Cube.fbx"));
        ASSERT_TRUE(writer.Write());
        // With the originals gone, a lookup that succeeds must have read the file.
        DestroyWritten();

        BuiltinResourceManager& manager = GetBuiltinResourceManager();
        manager.InitializeResources();
        // Adds a row by hand for the object written above, giving its class by name.
        manager.RegisterResource(20000, "Test asset", "PreloadData");

        PreloadData* asset = manager.GetResource<PreloadData>("Test asset");
        ASSERT_NE(asset, nullptr);
        EXPECT_STREQ(asset->GetName(), "Test asset");
        EXPECT_TRUE(asset->IsPersistent());
        // The second request takes the loaded object.
        EXPECT_EQ(manager.GetResource<PreloadData>("Test asset"), asset);

        // Capturing starts after the successful load, so the list holds just what the two failures
        // say.
        TestLogCapture log;
        // Soft.psd leads to identifier 10001, where a PreloadData was written. That makes two
        // messages, one for the wrong class and one for the failed lookup; Cube.fbx adds a third.
        EXPECT_EQ(manager.GetResource(Object::StringToClassID("Texture2D"), "Soft.psd"), nullptr);
        EXPECT_EQ(manager.GetResource(Object::StringToClassID("Mesh"), "Cube.fbx"), nullptr);
        // The object of another class is named with its file, once; a resource not in the file is only missing.
        EXPECT_EQ(log.Messages(), (std::vector<std::string>{ "The file '" + PathOf("Contents/Resources/orlim default resources") +
                                                                 "' holds no Texture2D with local identifier 10001.",
                                                             "The resource Soft.psd could not be loaded from the resource file!",
                                                             "The resource Cube.fbx could not be loaded from the resource file!" }));

        // Taken now because asset dangles once the resources are destroyed.
        const int instanceID = asset->GetInstanceID();
        manager.DestroyAllResources();
        EXPECT_EQ(Object::IDToPointer(instanceID), nullptr);
        EXPECT_TRUE(manager.GetResources().empty());
        TestLogCapture after;
        // The rows are gone, yet the lookup still logs one error, unlike the silent one for
        // Cube.fbx on a manager that was never initialized.
        EXPECT_EQ(manager.GetResource<PreloadData>("Test asset"), nullptr);
        EXPECT_EQ(after.Entries().size(), 1u);
    }

    TEST_F(BuiltinResourceManagerTest, MissingResourceFileFailsEveryLookupWithTheError)
    {
        // SetUp has remapped the path, but no writer runs in this test, so there is no file at its
        // end.
        ExpectLogged provoked1(LogType_Error, "default resources' does not exist.");
        ExpectLogged provoked2(LogType_Error, "The resource Test asset could not be loaded from the resource file!");
        BuiltinResourceManager& manager = GetBuiltinResourceManager();
        manager.InitializeResources();
        manager.RegisterResource(20000, "Test asset", "PreloadData");
        TestLogCapture log;
        EXPECT_EQ(manager.GetResource<PreloadData>("Test asset"), nullptr);
        // Stops the test here if nothing was logged, because back() on an empty list is undefined.
        ASSERT_FALSE(log.Entries().empty());
        EXPECT_EQ(log.Entries().back().message, "The resource Test asset could not be loaded from the resource file!");
    }

    // The table entry of the file's one object, found by its local identifier: the entry
    // (identifier, start, size, type, class, script index, stripped) follows the object
    // count, aligned to 4 from the metadata's start at byte 20; the script type count and
    // the externals count follow it.
    size_t ObjectEntryOffset(const std::vector<char>& bytes, int64_t localIdentifier)
    {
        // Starts at 24, since the 4-byte object count can't begin before byte 20, and steps by 4
        // because entries are aligned. The first match wins. 0 means not found and can't be
        // mistaken for an entry.
        for (size_t at = 24; at + 8 <= bytes.size(); at += 4)
            if (std::memcmp(bytes.data() + at, &localIdentifier, 8) == 0)
                return at;
        return 0;
    }
    void PutWord(std::vector<char>& bytes, size_t at, uint32_t value)
    {
        // 0 is what ObjectCountOffset returns when it finds nothing. Such a write, or one past the
        // end, is dropped and leaves the bytes as they were, which the caller notices by comparing
        // them.
        if (at != 0 && at + 4 <= bytes.size())
            std::memcpy(bytes.data() + at, &value, 4);
    }
    size_t ObjectCountOffset(const std::vector<char>& bytes, int64_t localIdentifier)
    {
        const size_t entry = ObjectEntryOffset(bytes, localIdentifier);
        // Up to three padding bytes may lie between the count and the entry, so four positions are
        // tried, the nearest first. For an entry at 48 these are 44 down to 41; from 41 the count
        // ends at 45, 25 bytes into the metadata, which rounds up to 28 and gives 48 again. If
        // entry is 0, entry - 4 wraps around, but the entry >= 7 test keeps the loop from running.
        for (size_t at = entry - 4; entry >= 7 && at + 7 >= entry; --at)
        {
            int32_t count = 0;
            std::memcpy(&count, bytes.data() + at, 4);
            if (count == 1 && 20 + ((at + 4 - 20 + 3) & ~size_t(3)) == entry)
                return at;
        }
        return 0;
    }

    // The resource file as written, then damaged: the log names the file and why, once,
    // beside the first failed lookup and the count of the later ones.
    TEST_F(BuiltinResourceManagerTest, DamagedResourceFileIsNamedWithItsCauseOnce)
    {
        ExpectLogged provoked1(LogType_Error, "default resources' is empty.");
        ExpectLogged provoked2(LogType_Error, "default resources' could not be read: Is a directory.");
        ExpectLogged provoked3(LogType_Error, "default resources' is corrupted.");
        ExpectLogged provoked4(LogType_Error, "default resources' could not be read: Too many levels of symbolic links.");
        ExpectLogged provoked5(LogType_Error, "The resource Test asset could not be loaded from the resource file!");
        ExpectLogged provoked6(LogType_Error, "The resource Test asset could not be loaded from the resource file! (lookups failed since the last");
        namespace fs = std::filesystem;
        typedef std::vector<char> Bytes;
        // kBytes writes the damaged bytes back to the file; the others put something else in the
        // file's place.
        enum class Replace { kBytes, kDirectory, kSymlinkLoop, kDeviceZero };
        // damage is a plain function pointer, so its lambdas can't capture anything. It is called
        // for kBytes alone, which is why the other kinds may leave it null.
        struct Case
        {
            const char* what;
            Replace replace;
            void (*damage)(Bytes&);
            std::string cause;
        };
        const std::string corrupted = "is corrupted.";
        // The header takes 20 bytes: 19 cuts into it, while 20 leaves it whole with no metadata
        // behind it. Within an entry the start is at +8 and the size at +12. The entry is 25 bytes
        // long, so the script type count follows at +25 and, with no script types, the externals
        // count at +29. The large values sit near the 32-bit limits, where a careless sum wraps:
        // 0xFFFFFFF0 + 16 is 0 in an unsigned word.
        const std::vector<Case> cases = {
            { "zero-length", Replace::kBytes, [](Bytes& b) { b.clear(); }, "is empty." },
            { "a directory", Replace::kDirectory, nullptr, std::string("could not be read: ") + strerror(EISDIR) + "." },
            { "a symlink loop", Replace::kSymlinkLoop, nullptr, std::string("could not be read: ") + strerror(ELOOP) + "." },
            { "/dev/zero", Replace::kDeviceZero, nullptr, corrupted },
            { "cut to 19 bytes", Replace::kBytes, [](Bytes& b) { b.resize(19); }, corrupted },
            { "cut to the header", Replace::kBytes, [](Bytes& b) { b.resize(20); }, corrupted },
            { "cut in half", Replace::kBytes, [](Bytes& b) { b.resize(b.size() / 2); }, corrupted },
            { "metadata size all ones", Replace::kBytes, [](Bytes& b) { b[0] = b[1] = b[2] = b[3] = char(0xFF); }, corrupted },
            { "file size past the end", Replace::kBytes, [](Bytes& b) { b[4] = 0x7F; b[5] = b[6] = b[7] = char(0xFF); }, corrupted },
            { "data offset past the end", Replace::kBytes, [](Bytes& b) { b[12] = 0x7F; b[13] = b[14] = b[15] = char(0xFF); }, corrupted },
            { "last byte missing", Replace::kBytes, [](Bytes& b) { b.pop_back(); }, corrupted },
            { "every byte 0xFF", Replace::kBytes, [](Bytes& b) { std::fill(b.begin(), b.end(), char(0xFF)); }, corrupted },
            // Huge counts and sizes inside the object table.
            { "huge object count", Replace::kBytes, [](Bytes& b) { PutWord(b, ObjectCountOffset(b, 20000), 0x7FFFFFFF); }, corrupted },
            { "object start past the end", Replace::kBytes, [](Bytes& b) { PutWord(b, ObjectEntryOffset(b, 20000) + 8, 0x7FFFFFF0); }, corrupted },
            { "huge object size", Replace::kBytes, [](Bytes& b) { PutWord(b, ObjectEntryOffset(b, 20000) + 12, 0xFFFFFFF0); }, corrupted },
            { "huge script type count", Replace::kBytes, [](Bytes& b) { PutWord(b, ObjectEntryOffset(b, 20000) + 25, 0x7FFFFFFF); }, corrupted },
            { "huge externals count", Replace::kBytes, [](Bytes& b) { PutWord(b, ObjectEntryOffset(b, 20000) + 29, 0x40000000); }, corrupted },
        };
        for (size_t index = 0; index < cases.size(); ++index)
        {
            const Case& c = cases[index];
            // A fresh persistent manager each time: no case sees the file state of the last.
            ORLIM_DELETE(m_Persistent, kMemManager);
            m_Persistent = ORLIM_NEW(PathNamePersistentManager, kMemManager)(2);
            // A folder per case (Contents0, Contents1 and so on) keeps the directories and links
            // of one case out of the next.
            const std::string contents = PathOf("Contents" + std::to_string(index));
            AddPathRemapsForBuiltinResources(contents);
            BuiltinResourcesWriter writer(contents);
            writer.AddObject(*MakeAsset("Test asset"), 20000);
            ASSERT_TRUE(writer.Write()) << c.what;
            DestroyWritten();
            const fs::path file = BuiltinResourcesWriter::GetFilePath(contents);
            switch (c.replace)
            {
                case Replace::kDirectory:
                    // The written file has to go first, as neither a directory nor a link can be
                    // created under a name in use.
                    fs::remove(file);
                    fs::create_directory(file);
                    break;
                case Replace::kSymlinkLoop:
                    fs::remove(file);
                    // Two links that point at each other, so opening either fails with ELOOP.
                    // Relative link targets are resolved from the link's own folder, hence the
                    // bare file names as targets.
                    fs::create_symlink(file.filename().string() + ".loop", file);
                    fs::create_symlink(file.filename(), file.string() + ".loop");
                    break;
                case Replace::kDeviceZero:
                    fs::remove(file);
                    // Opens without error and yields zeros without end, so the reader has to
                    // reject the content and can't wait for the end of the file.
                    fs::create_symlink("/dev/zero", file);
                    break;
                case Replace::kBytes:
                {
                    std::ifstream in(file, std::ios::binary);
                    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                    in.close();
                    // The table is where the damage looks for it: one entry, no script types.
                    const size_t entry = ObjectEntryOffset(bytes, 20000);
                    ASSERT_NE(entry, 0u) << c.what;
                    ASSERT_NE(ObjectCountOffset(bytes, 20000), 0u) << c.what;
                    // Zero script types is also what puts the externals count directly at entry +
                    // 29.
                    int32_t scriptTypes = -1;
                    std::memcpy(&scriptTypes, bytes.data() + entry + 25, 4);
                    ASSERT_EQ(scriptTypes, 0) << c.what;
                    // Kept for comparison: a case that changed nothing would leave a good file and
                    // test no damage.
                    const Bytes written = bytes;
                    c.damage(bytes);
                    ASSERT_TRUE(bytes != written || written.empty()) << c.what << ": the damage found nothing to change";
                    // Truncating matters for the cases that shorten the file, which would
                    // otherwise keep their old tail. The temporary stream closes at the end of the
                    // statement, so the bytes are written before the manager reads them.
                    std::ofstream(file, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
                    break;
                }
            }

            // A new manager for each case starts without rows and without failed lookups carried
            // over.
            BuiltinResourceManager manager;
            manager.InitializeResources();
            manager.RegisterResource(20000, "Test asset", "PreloadData");
            TestLogCapture log;
            for (int lookup = 0; lookup < 3; ++lookup)
                EXPECT_EQ(manager.GetResource<PreloadData>("Test asset"), nullptr) << c.what;
            // Called while the log is still being captured, because this is what brings out the
            // count of the later failures: three lookups, one reported at once and two counted.
            manager.DestroyAllResources();
            // Sorted into two lists so that each can be checked in full, whatever the order
            // between the two kinds.
            std::vector<std::string> naming;
            std::vector<std::string> lookups;
            for (const std::string& message : log.Messages())
            {
                if (message.find(file.string()) != std::string::npos)
                    naming.push_back(message);
                if (message.find("The resource Test asset could not be loaded") != std::string::npos)
                    lookups.push_back(message);
            }
            // One message for the file, although three lookups ran into it.
            EXPECT_EQ(naming, std::vector<std::string>{ "The file '" + file.string() + "' " + c.cause }) << c.what;
            // Every lookup fails alike: the first is said, the later ones counted and said with
            // their number when the manager lets go of its resources.
            const std::string failed = "The resource Test asset could not be loaded from the resource file!";
            EXPECT_EQ(lookups, (std::vector<std::string>{ failed, failed + " (lookups failed since the last report: 2)" })) << c.what;
        }
    }
}
