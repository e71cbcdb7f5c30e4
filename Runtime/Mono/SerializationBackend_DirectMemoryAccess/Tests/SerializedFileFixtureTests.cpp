// A serialized file's header and metadata, byte for byte: what the writer makes of a
// stripped game object and a script component whose script lives in another file, and
// what the reader takes from those bytes.
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/Tests/ScriptFieldTestUtilities.h"

#include <algorithm>
#include <cstring>
#include <vector>
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/Tests/ScriptComponentFileBytes.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/File/AsyncReadManagerThreaded.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/VezeVezozazuv.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/VirtualFileSystem/Tests/FileSystemTestFixture.h"
#include "Tools/DataFolderWriter/ScriptFieldWriter.h"
#include "Tools/DataFolderWriter/SerializedFileWriter.h"

namespace
{
    // Gives each test its own async read manager and persistent manager on top of the file system
    // fixture. The helpers build files in memory and open them again, so a test can compare bytes,
    // tables and log messages without touching an asset folder.
    class SerializedFileFixtureTest : public FileSystemTest
    {
    protected:
        void SetUp() override
        {
            FileSystemTest::SetUp();
            InitializeAsyncReadManager();
            m_Persistent = ORLIM_NEW(PathNamePersistentManager, kMemManager)(2);
        }
        void TearDown() override
        {
            // Torn down in the reverse of the SetUp order: the persistent manager goes while the
            // read manager and the file system below it are still up.
            ORLIM_DELETE(m_Persistent, kMemManager);
            CleanupAsyncReadManager();
            FileSystemTest::TearDown();
        }

        // A stripped game object with a script component whose script is object
        // scriptLocalID of another file.
        std::vector<uint8_t> WriteScriptComponentFile(const SerializedFileWriterOptions& options, const char* scriptsPath = "scripts.assets",
                                                      int64_t scriptLocalID = 11)
        {
            // Maps the path stored in the reference to the file the test really writes, so the
            // fixture bytes hold "scripts.assets" whatever folder the test runs in.
            m_Persistent->SetPathRemap(scriptsPath, PathOf("scripts"));
            int scriptID = 0;
            {
                ScriptFieldWriter stored("OneCounter");
                SerializedFileWriter scripts(scriptsPath);
                scripts.AddObject(*stored.GetScript(), scriptLocalID);
                EXPECT_TRUE(scripts.WriteToFile(PathOf("scripts")));
                // The instance ID is asked for by path and local ID and outlives this block,
                // because the component below refers to the script through that ID and not through
                // a pointer.
                scriptID = m_Persistent->GetInstanceIDFromPathAndFileID(scriptsPath, scriptLocalID);
            }
            Orlim::GameObject* gameObject = static_cast<Orlim::GameObject*>(Object::Produce(Orlim::GameObject::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
            gameObject->Reset();
            gameObject->SetName("G");
            VezeVezozazuv* behaviour = static_cast<VezeVezozazuv*>(Object::Produce(VezeVezozazuv::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
            gameObject->AddComponentInternal(behaviour);
            behaviour->SetScript(PPtr<MonoScript>(scriptID));
            // A managed instance exists just when the script reference resolved. Without it the
            // component would be written without its script fields, and the byte comparison would
            // fail far from the cause.
            EXPECT_NE(behaviour->GetInstance(), nullptr);

            SerializedFileWriter writer("fixture", options);
            writer.AddObject(*gameObject, 1);
            // Local ID 1 is the game object, so its object entry carries the stripped flag while
            // the component, ID 2, does not.
            writer.MarkStripped(1);
            writer.AddObject(*behaviour, 2);
            std::vector<uint8_t> bytes = writer.WriteToMemory();
            DestroySingleObject(behaviour);
            DestroySingleObject(gameObject);
            // The script may have been loaded through its ID while the component was built. It is
            // unloaded, and the stream closed after it, because a test calls this helper several
            // times and each call rewrites the same scripts file.
            if (Object* script = Object::IDToPointer(scriptID))
                UnloadObject(script);
            m_Persistent->UnloadStream(scriptsPath, true);
            return bytes;
        }

        // Differs from the default options in byte order alone, so both fixtures describe the same
        // two objects.
        std::vector<uint8_t> WriteFixture(bool bigEndian)
        {
            SerializedFileWriterOptions options;
            options.bigEndian = bigEndian;
            return WriteScriptComponentFile(options);
        }

        // Opens bytes in memory; null when the header check refuses them.
        static SerializedFile* Open(const std::vector<uint8_t>& bytes, dynamic_array<uint8_t>& storage)
        {
            // The bytes live in the caller's storage, and each call overwrites what it held;
            // callers release the earlier file before they reuse its storage.
            storage.assign(bytes.data(), bytes.data() + bytes.size());
            SerializedFile* file = ORLIM_NEW(SerializedFile, kMemSerialization)();
            // InitializeRead returns 0 on success. The caller then owns the file and must call
            // Release on it; a refused file is released here.
            if (file->InitializeRead(ORLIM_NEW(MemoryCacheReader, kMemFile)(storage), ResourceImageGroup(), 0) == 0)
                return file;
            file->Release();
            return nullptr;
        }

        PathNamePersistentManager* m_Persistent = nullptr;
    };
}

namespace
{
    // One expected file start per byte order. The size covers the header and metadata and leaves
    // out the object data behind them.
    struct Fixture
    {
        bool bigEndian;
        const uint8_t* bytes;
        size_t size;
    };
    const Fixture kFixtures[] = {
        { false, kScriptComponentFileLittleEndian, sizeof(kScriptComponentFileLittleEndian) },
        { true, kScriptComponentFileBigEndian, sizeof(kScriptComponentFileBigEndian) },
    };

    // Widening each byte before the shift keeps a first byte of 0x80 or more out of the sign bit
    // of int. The bytes 00 00 10 20 give 0x1020, or 4128. Both fixtures are read with it, since
    // the header's size field is big-endian whatever the byte order of the rest.
    uint32_t BigEndianWord(const uint8_t* bytes) { return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3]; }
}

TEST_F(SerializedFileFixtureTest, TheWriterWritesTheFixtureBytes)
{
    for (const Fixture& fixture : kFixtures)
    {
        const std::vector<uint8_t> written = WriteFixture(fixture.bigEndian);
        // Must stop the test when the output is too short, because the next line forms an iterator
        // fixture.size bytes in.
        ASSERT_GE(written.size(), fixture.size);
        EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.begin() + ptrdiff_t(fixture.size)),
                  std::vector<uint8_t>(fixture.bytes, fixture.bytes + fixture.size))
            << (fixture.bigEndian ? "big-endian" : "little-endian");
        EXPECT_EQ(written.size(), BigEndianWord(fixture.bytes + 4)) << "the stored file size";
    }
}

TEST_F(SerializedFileFixtureTest, TheReaderTakesEveryTableFromTheFixtureBytes)
{
    for (const Fixture& fixture : kFixtures)
    {
        SCOPED_TRACE(fixture.bigEndian ? "big-endian" : "little-endian");
        // The object data is not part of the fixture: zeros stand in for it.
        dynamic_array<uint8_t> data(kMemTempAlloc);
        data.assign(fixture.bytes, fixture.bytes + fixture.size);
        // Grows the buffer to the full size the header states at byte 4, so the header and the
        // length of the data agree.
        data.resize_initialized(size_t(BigEndianWord(fixture.bytes + 4)), uint8_t(0));
        SerializedFile* file = ORLIM_NEW(SerializedFile, kMemSerialization)();
        ASSERT_EQ(file->InitializeRead(ORLIM_NEW(MemoryCacheReader, kMemFile)(data), ResourceImageGroup(), 0), 0);
        // Swapping is expected for the big-endian fixture alone, which holds on a little-endian
        // host.
        EXPECT_EQ(file->GetSwapBytes(), fixture.bigEndian);
        EXPECT_EQ(file->GetEngineVersion(), "5.1.1f1");
        EXPECT_EQ(file->GetTargetPlatform(), 2);
        EXPECT_TRUE(file->GetEnableTypeTree());

        const std::vector<SerializedFile::ObjectEntry>& objects = file->GetObjects();
        ASSERT_EQ(objects.size(), 2u);
        EXPECT_EQ(objects[0].first, 1);
        EXPECT_EQ(objects[0].second.classID, 1);
        EXPECT_EQ(objects[0].second.typeID, 1);
        EXPECT_EQ(objects[0].second.scriptTypeIndex, -1);
        EXPECT_EQ(objects[0].second.stripped, 1);
        EXPECT_EQ(objects[1].first, 2);
        EXPECT_EQ(objects[1].second.classID, 114);
        // Script components share class 114, so their type ID is a negative number instead. It is
        // the key of the type table entry checked below with types.at(-1).
        EXPECT_EQ(objects[1].second.typeID, -1);
        EXPECT_EQ(objects[1].second.scriptTypeIndex, 0);
        EXPECT_EQ(objects[1].second.stripped, 0);

        ASSERT_EQ(file->GetScriptTypes().size(), 1u);
        // File index 1 means the first external reference, which GetExternalRef counts as entry 0.
        EXPECT_EQ(file->GetScriptTypes()[0].localSerializedFileIndex, 1);
        EXPECT_EQ(file->GetScriptTypes()[0].localIdentifierInFile, 11);
        ASSERT_EQ(file->GetExternalRefCount(), 1u);
        EXPECT_EQ(file->GetExternalRef(0).pathName, "scripts.assets");

        const std::map<int, SerializedFile::Type>& types = file->GetTypes();
        ASSERT_EQ(types.size(), 2u);
        ASSERT_NE(types.at(-1).m_OldType, nullptr);
        EXPECT_EQ(types.at(-1).m_OldType->GetNodeCount(), 13);
        EXPECT_EQ(types.at(-1).m_ScriptID.hashData.u32[0], 0xFFFFFFFFu);
        ASSERT_NE(types.at(1).m_OldType, nullptr);
        EXPECT_STREQ(types.at(1).m_OldType->Root().Type(), "GameObject");
        EXPECT_EQ(types.at(1).m_OldType->GetNodeCount(), 16);

        // The script component's class comes from the script-type table.
        int classID = 0;
        LocalSerializedObjectIdentifier script;
        MemLabelId label = kMemBaseObject;
        // The class ID, script identifier and memory label are filled through references. The
        // identifier must match the single script-type entry checked above: file 1, object 11.
        ASSERT_TRUE(file->GetProduceData(2, classID, script, label));
        EXPECT_EQ(script.localSerializedFileIndex, 1);
        EXPECT_EQ(script.localIdentifierInFile, 11);
        file->Release();
    }
}

TEST_F(SerializedFileFixtureTest, OldFilesTakeTheirScriptTypesFromTheObjectData)
{
    SerializedFileWriterOptions options;
    // With this version the reader has to build the script-type table itself, by finding the
    // script reference in the component's data through its type tree.
    options.version = 10;
    dynamic_array<uint8_t> storage(kMemTempAlloc);
    SerializedFile* file = Open(WriteScriptComponentFile(options), storage);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(file->GetScriptTypes().size(), 1u);
    EXPECT_EQ(file->GetScriptTypes()[0].localSerializedFileIndex, 1);
    EXPECT_EQ(file->GetScriptTypes()[0].localIdentifierInFile, 11);
    EXPECT_EQ(file->GetObjects()[1].second.scriptTypeIndex, 0);
    file->Release();

    // Without a type tree the script reference cannot be found in the data.
    options.typeTrees = false;
    // Keeps version 10 from above, so the missing type trees are the one difference from the file
    // that opened.
    const std::vector<uint8_t> bare = WriteScriptComponentFile(options);
    MonoLogCapture log;
    ExpectLogged provoked1(LogType_Error, "Script extraction failure", 1);
    // The failure refuses the whole file and does not merely leave the script-type table empty.
    EXPECT_EQ(Open(bare, storage), nullptr);
    EXPECT_EQ(log.Count("Script extraction failure"), 1);
}

TEST_F(SerializedFileFixtureTest, AScriptOfTheDefaultResourcesAtTwelveThousandIsATerrain)
{
    struct Case { const char* scriptsPath; int64_t localID; int classID; };
    // Path and local ID must both match: 12000 in the default resources gives class 218, while
    // 12001 in the same file or 12000 in another one stays an ordinary script component, 114.
    const Case kCases[] = {
        { "library/orlim default resources", 12000, 218 },
        { "library/orlim default resources", 12001, 114 },
        { "library/other resources", 12000, 114 },
    };
    for (const Case& c : kCases)
    {
        dynamic_array<uint8_t> storage(kMemTempAlloc);
        SerializedFile* file = Open(WriteScriptComponentFile(SerializedFileWriterOptions(), c.scriptsPath, c.localID), storage);
        ASSERT_NE(file, nullptr) << c.scriptsPath;
        EXPECT_EQ(file->GetObjects()[1].second.classID, c.classID) << c.scriptsPath << " " << c.localID;
        // Class 218 needs no script, so its entry points at no script type; the others use entry
        // 0.
        EXPECT_EQ(file->GetObjects()[1].second.scriptTypeIndex, c.classID == 218 ? -1 : 0);
        file->Release();
    }
}

TEST_F(SerializedFileFixtureTest, AStreamedObjectShortOfItsStoredSizeIsReported)
{
    // Without type trees both objects are read as streams, which must use up exactly
    // their stored sizes: a size one byte larger than the data is reported.
    SerializedFileWriterOptions options;
    options.typeTrees = false;
    std::vector<uint8_t> bytes = WriteScriptComponentFile(options);
    // The second object ends at 40 + 36 = 76 bytes into the data, and one more byte would run past
    // the end. The extra bytes make room for it, and the size in the header is rewritten to match.
    bytes.resize(bytes.size() + 4, 0);
    WriteBigEndianU32(bytes, 4, uint32_t(bytes.size()));
    // The entries as the writer lays them out: the first object takes 35 bytes, and the second
    // starts at 40, the next multiple of 8.
    const struct { int64_t id; uint32_t start; uint32_t size; } kEntries[] = { { 1, 0, 35 }, { 2, 40, 36 } };
    for (const auto& e : kEntries)
    {
        uint8_t pattern[16];
        // Rebuilds an object entry as it stands in the metadata: 8 bytes of ID, 4 of start, 4 of
        // size. For object 1 that is 01 and seven zeros, four zeros, then 23 00 00 00. Searching
        // for all 16 bytes avoids hard-coding the table's position.
        memcpy(pattern, &e.id, 8);
        memcpy(pattern + 8, &e.start, 4);
        memcpy(pattern + 12, &e.size, 4);
        auto found = std::search(bytes.begin(), bytes.end(), pattern, pattern + 16);
        ASSERT_NE(found, bytes.end()) << "object " << e.id;
        const uint32_t larger = e.size + 1;
        // The size follows the 12 bytes of ID and start, and only it is changed.
        memcpy(&*found + 12, &larger, 4);
    }
    dynamic_array<uint8_t> storage(kMemTempAlloc);
    SerializedFile* file = Open(bytes, storage);
    ASSERT_NE(file, nullptr);
    MonoLogCapture log;
    ExpectLogged provoked1(LogType_Error, "Mismatched serialization in the builtin class 'GameObject'. (Read 35 bytes but expected 36 bytes)", 1);
    // The 32 bytes read are the engine part. Four more bytes of script data and the one added byte
    // make up the expected 37.
    ExpectLogged provoked2(LogType_Error, "A script behaviour has a different serialization layout when loading. (Read 32 bytes but expected 37", 1);
    Orlim::GameObject* gameObject = static_cast<Orlim::GameObject*>(Object::Produce(Orlim::GameObject::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    TypeTree* oldType = nullptr;
    bool safe = false;
    file->ReadObject(1, kObjectCreateRegisterLocked, false, &oldType, &safe, *gameObject);
    EXPECT_EQ(log.Count("Mismatched serialization in the builtin class 'GameObject'. (Read 35 bytes but expected 36 bytes)"), 1);
    VezeVezozazuv* behaviour = static_cast<VezeVezozazuv*>(Object::Produce(VezeVezozazuv::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    file->ReadObject(2, kObjectCreateRegisterLocked, false, &oldType, &safe, *behaviour);
    // This file is opened outside the persistent manager, so the script does not resolve
    // and only the engine part of the component is read.
    EXPECT_EQ(log.Count("The referenced script on this Behaviour is missing!"), 1);
    EXPECT_EQ(log.Count("A script behaviour has a different serialization layout when loading. (Read 32 bytes but expected 37 bytes)"), 1);
    // The file is released before the objects read from it are destroyed, and the component goes
    // before its game object.
    file->Release();
    DestroySingleObject(behaviour);
    DestroySingleObject(gameObject);
}
