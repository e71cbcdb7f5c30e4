/*
 * Builds small serialized files from live probe objects, varies or damages their bytes, and checks
 * what the reader makes of them. The bytes take one of two routes: into a SerializedFile through
 * OpenedFile, to look at the header result and the tables, or to a path and on through the
 * manager's LoadFileCompletely, to look at loaded objects and the log. Source objects are
 * destroyed once written and before the file is read, so what a lookup finds came from the file.
 * Tests that edit an object's table entry find it by searching for its identifier, start and size,
 * so they depend on that layout.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <unistd.h>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/Tests/Persistent/PersistentTestFixture.h"
#include "Runtime/Serialize/TypeTree.h"

namespace
{
    // Opens bytes in memory; null unless the header check accepted them.
    class OpenedFile
    {
    public:
        // result keeps what InitializeRead returned: the tests expect 0 for an accepted file, -1
        // for a refused one and 1 for a newer version. Assert that it is 0 before reading tables
        // through the arrow operator.
        OpenedFile(const std::vector<uint8_t>& bytes, int flags = 0) : m_Data(kMemTempAlloc)
        {
            // Callers often pass a temporary vector that is gone when the constructor returns, so
            // the bytes are copied into a member that lasts as long as the opened file.
            m_Data.assign(bytes.data(), bytes.data() + bytes.size());
            m_File = ORLIM_NEW(SerializedFile, kMemSerialization)();
            result = m_File->InitializeRead(ORLIM_NEW(MemoryCacheReader, kMemFile)(m_Data), ResourceImageGroup(), flags);
        }
        // The body of a destructor runs before the members are destroyed, so the file is released
        // while m_Data still exists.
        ~OpenedFile() { m_File->Release(); }
        SerializedFile* operator->() { return m_File; }
        int result;

    private:
        dynamic_array<uint8_t> m_Data;
        SerializedFile* m_File;
    };

    class SerializedFileTest : public PersistentManagerTest
    {
    protected:
        // Three probes, the last referring to the first; destroyed once written.
        std::vector<uint8_t> Probes(const SerializedFileWriterOptions& options, const char* name = "probes")
        {
            // The three probes differ on purpose: one has an array, one a negative value, one a
            // reference. The labels are 5 and 10 characters long, neither a multiple of four, so a
            // reader that misplaces the end of a string gets the fields after it wrong. Several
            // tests rely on these exact contents and sizes.
            Probe* a = MakeProbe(7);
            a->numbers = { 1, 2, 3 };
            a->label = "first";
            Probe* b = MakeProbe(-8);
            b->label = "odd-length";
            Probe* c = MakeProbe(9);
            // The reference holds the run-time ID of the first probe, which MakeProbe has already
            // assigned. In the file the first probe has local identifier 1, since identifiers
            // follow the order of the list passed to WriteBytes.
            c->reference = PPtr<Object>(a->GetInstanceID());
            std::vector<uint8_t> bytes = WriteBytes(name, { a, b, c }, options);
            DestroyAll({ a, b, c });
            return bytes;
        }
        // Sets the three settings the tests vary most and leaves the others at the writer's
        // defaults; tests that need another engine version or target platform change the returned
        // copy.
        static SerializedFileWriterOptions Options(int version, bool bigEndian, bool typeTrees = true)
        {
            SerializedFileWriterOptions options;
            options.version = version;
            options.bigEndian = bigEndian;
            options.typeTrees = typeTrees;
            return options;
        }
    };
}

TEST_F(SerializedFileTest, EveryVersionAndByteOrderLoadsTheSameObjects)
{
    // Version 1 is left out because the header check refuses it, as the header test below expects.
    const int kVersions[] = { 0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 };
    // Files without type trees are tried from version 7 on. That makes 6 older versions in 2 byte
    // orders, 12 files, and 9 newer ones in 2 byte orders with and without trees, 36 files: 48
    // loads in all.
    for (int version : kVersions)
        for (int big = 0; big < 2; ++big)
            for (int trees = 1; trees >= (version >= 7 ? 0 : 1); --trees)
            {
                // One manager serves the whole loop, so each combination needs a path of its own.
                // Version 15, big-endian, without trees becomes "v15bn".
                const std::string name = "v" + std::to_string(version) + (big ? "b" : "l") + (trees ? "t" : "n");
                const std::string path = SaveBytes(name, Probes(Options(version, big != 0, trees != 0), name.c_str()));
                TestLogCapture log;
                ASSERT_EQ(manager->LoadFileCompletely(path), 0) << name;
                // A local identifier is turned into an instance ID by path, and that into a
                // pointer. The cast yields null for a missing object as well as for one of another
                // class, so the assertion below has to come before the fields are read.
                Probe* a = dynamic_cast<Probe*>(Object::IDToPointer(manager->GetInstanceIDFromPathAndFileID(path, 1)));
                Probe* b = dynamic_cast<Probe*>(Object::IDToPointer(manager->GetInstanceIDFromPathAndFileID(path, 2)));
                Probe* c = dynamic_cast<Probe*>(Object::IDToPointer(manager->GetInstanceIDFromPathAndFileID(path, 3)));
                ASSERT_TRUE(a != nullptr && b != nullptr && c != nullptr) << name;
                EXPECT_EQ(a->value, 7) << name;
                EXPECT_EQ(a->numbers, (std::vector<int>{ 1, 2, 3 })) << name;
                EXPECT_EQ(a->label, "first") << name;
                EXPECT_EQ(b->value, -8) << name;
                EXPECT_EQ(b->label, "odd-length") << name;
                EXPECT_EQ(c->value, 9) << name;
                // The probe referred to at writing time is destroyed by now, so the IDs can match
                // only if the reference was resolved to the newly loaded first object.
                EXPECT_EQ(c->reference.GetInstanceID(), a->GetInstanceID()) << name;
                EXPECT_TRUE(a->IsPersistent()) << name;
                EXPECT_TRUE(log.Entries().empty()) << name << ": " << (log.Entries().empty() ? "" : log.Entries()[0].message);
            }
}

// An object table many blocks long is read partly from the blocks and partly in one
// piece; both layouts (table after the header, table at the end) must come out whole.
TEST_F(SerializedFileTest, ObjectTableOfManyBlocksListsEveryObject)
{
    // Versions 15 and 8 stand for the two table layouts, each tried in both byte orders.
    struct Case { int version; bool bigEndian; int objects; };
    const Case kCases[] = { { 15, false, 3000 }, { 15, true, 1000 }, { 8, false, 3000 }, { 8, true, 300 } };
    for (const Case& test : kCases)
    {
        const std::string name = "table" + std::to_string(test.version) + (test.bigEndian ? "b" : "l") + std::to_string(test.objects);
        std::vector<Object*> objects;
        // The values run from -5 for the first object to 8992 for the 3000th and no two are alike,
        // so an entry that points at a neighbour's data is noticed.
        for (int i = 0; i < test.objects; ++i)
            objects.push_back(MakeProbe(i * 3 - 5));
        const std::string path = SaveBytes(name, WriteBytes(name, objects, Options(test.version, test.bigEndian)));
        DestroyAll(objects);
        TestLogCapture log;
        ASSERT_EQ(manager->LoadFileCompletely(path), 0) << name;
        for (int i = 0; i < test.objects; ++i)
        {
            Probe* probe = dynamic_cast<Probe*>(Object::IDToPointer(manager->GetInstanceIDFromPathAndFileID(path, i + 1)));
            ASSERT_TRUE(probe != nullptr) << name << " object " << i + 1;
            // An assertion rather than an expectation, so that a broken table stops at its first
            // wrong object instead of reporting thousands.
            ASSERT_EQ(probe->value, i * 3 - 5) << name << " object " << i + 1;
        }
        EXPECT_TRUE(log.Entries().empty()) << name << ": " << (log.Entries().empty() ? "" : log.Entries()[0].message);
    }
}

TEST_F(SerializedFileTest, BigEndianTwinHasTheSameTables)
{
    // Both files are written from probes with the same contents, so apart from byte order their
    // tables should agree.
    OpenedFile little(Probes(Options(15, false)));
    OpenedFile big(Probes(Options(15, true)));
    ASSERT_EQ(little.result, 0);
    ASSERT_EQ(big.result, 0);
    // These two lines take it that the tests run on a little-endian machine, where the big-endian
    // file is the one that needs swapping.
    EXPECT_FALSE(little->GetSwapBytes());
    EXPECT_TRUE(big->GetSwapBytes());
    ASSERT_EQ(little->GetObjects().size(), big->GetObjects().size());
    for (size_t i = 0; i < little->GetObjects().size(); ++i)
    {
        EXPECT_EQ(little->GetObjects()[i].first, big->GetObjects()[i].first);
        EXPECT_EQ(little->GetObjects()[i].second.byteSize, big->GetObjects()[i].second.byteSize);
        EXPECT_EQ(little->GetObjects()[i].second.classID, big->GetObjects()[i].second.classID);
    }
    EXPECT_EQ(little->GetTypeTree(1)->DebugText(), big->GetTypeTree(1)->DebugText());
    EXPECT_EQ(big->GetTargetPlatform(), 2);
    // The three probes are numbered 1 to 3, hence a highest identifier of 3.
    EXPECT_EQ(big->GetHighestID(), 3);
}

// Every field of every table entry reads the same from a file in the machine's byte
// order as from its big-endian twin, whose entries take the field-by-field reads:
// stripped marks, script type indices and class IDs of all sizes included.
TEST_F(SerializedFileTest, EveryEntryFieldReadsAlikeInBothByteOrders)
{
    const int kObjects = 40;
    struct Patch { int64_t identifier; int16_t classID; int16_t scriptTypeIndex; };
    // The values include negatives and ones whose two bytes differ, so a missed swap shows: 0x1234
    // would come out as 0x3412, and -2, which is 0xfffe, as -257. The patched entries include the
    // first and the last of the table.
    const Patch kPatches[] = { { 1, 0x7ff0, 0 }, { 5, -2, 0x1234 }, { 17, 114, -7 }, { kObjects, 1, 0x7fff } };
    // Of these two versions, 15 is expected to give back stripped marks and 14 to read 0
    // everywhere.
    for (int version : { 14, 15 })
    {
        std::vector<uint8_t> files[2];
        for (int big = 0; big < 2; ++big)
        {
            std::vector<Object*> objects;
            for (int i = 0; i < kObjects; ++i)
            {
                Probe* probe = MakeProbe(i * 7 - 3);
                // Label lengths cycle from 0 to 8, so stored sizes vary and starts do not advance
                // by one fixed step.
                probe->label = std::string(size_t(i % 9), 'x');
                objects.push_back(probe);
            }
            SerializedFileWriter writer("entries", Options(version, big != 0));
            for (Object* object : objects)
                writer.AddObject(*object);
            // Identifiers count from 1, so these marks belong to table indices 1, 2 and 29, the
            // ones checked at the end.
            for (int64_t stripped : { 2, 3, 30 })
                writer.MarkStripped(stripped);
            files[big] = writer.WriteToMemory();
            DestroyAll(objects);
        }
        // Each file is first opened unpatched to learn where its objects lie. The patches then go
        // into files[big], while the opened file keeps reading its own copy.
        for (int big = 0; big < 2; ++big)
        {
            OpenedFile plain(files[big]);
            ASSERT_EQ(plain.result, 0) << version << " big " << big;
            // The header word is read as big-endian for both files; only what follows the header
            // takes the file's own byte order. GetByteStart counts from the start of the file but
            // the table stores starts relative to this offset, so it is subtracted before
            // searching.
            const uint32_t dataOffset = ReadBigEndianU32(files[big], 12);
            for (const Patch& patch : kPatches)
            {
                // Identifier, start and size locate the entry; class ID and script type index follow the type ID.
                uint8_t pattern[16];
                uint64_t identifier = uint64_t(patch.identifier);
                uint32_t start = plain->GetByteStart(patch.identifier) - dataOffset;
                uint32_t size = plain->GetByteSize(patch.identifier);
                uint16_t classID = uint16_t(patch.classID);
                uint16_t script = uint16_t(patch.scriptTypeIndex);
                // The search compares raw bytes, so every value has to be in the order in which
                // the big-endian file stores it, and so do the two values that are patched in.
                if (big)
                {
                    identifier = __builtin_bswap64(identifier);
                    start = __builtin_bswap32(start);
                    size = __builtin_bswap32(size);
                    classID = __builtin_bswap16(classID);
                    script = __builtin_bswap16(script);
                }
                memcpy(pattern, &identifier, 8);
                memcpy(pattern + 8, &start, 4);
                memcpy(pattern + 12, &size, 4);
                // The search returns the end when nothing matches, which makes entry equal to the
                // file size; the assertion below catches that before anything is written.
                const size_t entry = size_t(std::search(files[big].begin(), files[big].end(), pattern, pattern + sizeof(pattern)) - files[big].begin());
                ASSERT_LT(entry, files[big].size()) << patch.identifier;
                // An entry holds an 8-byte identifier, a 4-byte start, a 4-byte size and a 4-byte
                // type ID, which puts the class ID at byte 20 and the script type index at byte
                // 22. The type ID stays as written.
                memcpy(files[big].data() + entry + 20, &classID, 2);
                memcpy(files[big].data() + entry + 22, &script, 2);
            }
        }
        OpenedFile little(files[0]);
        OpenedFile big(files[1]);
        ASSERT_EQ(little.result, 0) << version;
        ASSERT_EQ(big.result, 0) << version;
        const std::vector<SerializedFile::ObjectEntry>& a = little->GetObjects();
        const std::vector<SerializedFile::ObjectEntry>& b = big->GetObjects();
        ASSERT_EQ(a.size(), size_t(kObjects)) << version;
        ASSERT_EQ(b.size(), size_t(kObjects)) << version;
        for (size_t i = 0; i < a.size(); ++i)
        {
            EXPECT_EQ(a[i].first, int64_t(i + 1)) << version;
            EXPECT_EQ(a[i].first, b[i].first) << version << " entry " << i;
            // Each start is taken relative to its own file's data offset, so the comparison does
            // not need the two offsets to be equal.
            EXPECT_EQ(a[i].second.byteStart - ReadBigEndianU32(files[0], 12), b[i].second.byteStart - ReadBigEndianU32(files[1], 12)) << i;
            EXPECT_EQ(a[i].second.byteSize, b[i].second.byteSize) << i;
            EXPECT_EQ(a[i].second.typeID, b[i].second.typeID) << i;
            EXPECT_EQ(a[i].second.classID, b[i].second.classID) << i;
            EXPECT_EQ(a[i].second.scriptTypeIndex, b[i].second.scriptTypeIndex) << i;
            EXPECT_EQ(a[i].second.stripped, b[i].second.stripped) << i;
            EXPECT_EQ(a[i].second.stripped, version >= 15 && (i == 1 || i == 2 || i == 29) ? 1 : 0) << version << " entry " << i;
        }
        // Comparing the twins would miss a misreading common to both, so the patched values are
        // also checked against the numbers that were put in.
        for (const Patch& patch : kPatches)
            EXPECT_EQ(a[size_t(patch.identifier - 1)].second.scriptTypeIndex, patch.scriptTypeIndex) << version << " " << patch.identifier;
        EXPECT_EQ(a[4].second.classID, -2) << version;
        EXPECT_EQ(a[16].second.classID, 114) << version;
    }
}

TEST_F(SerializedFileTest, HeaderChecksRejectDamagedHeadersInOrder)
{
    const std::vector<uint8_t> good = Probes(Options(15, false));
    struct Case { const char* what; size_t offset; uint32_t value; int result; };
    // The header words sit at offset 0 for the metadata size, 4 for the file size, 8 for the
    // version and 12 for the data offset. The sizes are derived from the good file, so each case
    // oversteps its limit by little: a file size one byte too large is already refused.
    const Case kCases[] = {
        { "metadata size all ones", 0, 0xFFFFFFFFu, -1 },
        { "version 1", 8, 1, -1 },
        { "version 16 is newer, not broken", 8, 16, 1 },
        { "file size past the end", 4, uint32_t(good.size() + 1), -1 },
        { "data offset past the file size", 12, uint32_t(good.size() + 1), -1 },
        { "metadata larger than the file", 0, uint32_t(good.size()), -1 },
        { "empty metadata", 0, 0, -1 },
    };
    // Each case starts from the good bytes and changes one word, so the result belongs to that
    // field alone.
    for (const Case& c : kCases)
    {
        std::vector<uint8_t> bytes = good;
        // Header words are big-endian even here, where the rest of the file is little-endian.
        WriteBigEndianU32(bytes, c.offset, c.value);
        OpenedFile file(bytes);
        EXPECT_EQ(file.result, c.result) << c.what;
    }
    // The byte order mark at offset 16 is a single byte, so it is set directly and not as a 32-bit
    // word.
    std::vector<uint8_t> endianness = good;
    endianness[16] = 2;
    EXPECT_EQ(OpenedFile(endianness).result, -1);
    // Nineteen bytes still contain every field patched above, yet they are too few for a header.
    EXPECT_EQ(OpenedFile(std::vector<uint8_t>(good.begin(), good.begin() + 19)).result, -1);
    // The untouched bytes must open, or the refusals above would prove nothing.
    EXPECT_EQ(OpenedFile(good).result, 0);
}

TEST_F(SerializedFileTest, ObjectRangeMayEndExactlyAtTheFileEnd)
{
    std::vector<uint8_t> bytes = Probes(Options(15, false));
    OpenedFile whole(bytes);
    ASSERT_EQ(whole.result, 0);
    const SerializedFile::ObjectInfo& last = whole->GetObjects().back().second;
    // The rest of the test needs the last object to end on the last byte of the file; with padding
    // behind it, dropping one byte would cut nothing from the object.
    ASSERT_EQ(last.byteStart + last.byteSize, bytes.size());
    // The same file one byte shorter: its last object now ends past the file.
    bytes.pop_back();
    // The size in the header has to shrink too. Otherwise the file would be refused for claiming
    // more bytes than it has, and the object's range would not be what is tested.
    WriteBigEndianU32(bytes, 4, uint32_t(bytes.size()));
    EXPECT_EQ(OpenedFile(bytes).result, -1);
}

TEST_F(SerializedFileTest, FilesWithoutTypeTreesMustComeFromThisEngine)
{
    ExpectLogged provoked1(LogType_Error, "Invalid serialized file version. File: \"MemoryStream\". Expected version: 5.1.1f1. Actual version:");
    struct Case { const char* engineVersion; bool trees; bool loads; };
    // With type trees every version here loads; without them the version text matters. Where it
    // contains a newline, the part in front does not settle the outcome: "4.0.0\n2" loads although
    // 4.0.0 is not this engine, and "5.1.1f1\n3" is refused although 5.1.1f1 is.
    const Case kCases[] = {
        { "5.1.1f1", false, true }, { "5.1.1f2", false, false }, { "4.0.0\n2", false, true }, { "5.1.1f1\n3", false, false },
        { "5.1.1f2", true, true }, { "5.1.1f1\n3", true, true },
    };
    for (const Case& c : kCases)
    {
        SerializedFileWriterOptions options = Options(15, false, c.trees);
        options.engineVersion = c.engineVersion;
        TestLogCapture log;
        OpenedFile file(Probes(options));
        EXPECT_EQ(file.result, c.loads ? 0 : -1) << c.engineVersion;
        if (!c.loads)
        {
            // Comparing the whole list requires exactly one message, with the stored version in
            // full, including anything after a newline.
            EXPECT_EQ(log.Messages(), (std::vector<std::string>{ std::string("Invalid serialized file version. File: \"MemoryStream\". Expected version: 5.1.1f1. Actual version: ") + c.engineVersion + "." }));
        }
    }
    // A file without objects opens even with a foreign version and no type trees.
    SerializedFileWriterOptions empty = Options(15, false, false);
    empty.engineVersion = "1.0";
    SerializedFileWriter writer(PathOf("empty"), empty);
    EXPECT_EQ(OpenedFile(writer.WriteToMemory()).result, 0);
}

TEST_F(SerializedFileTest, ForeignBuildTargetIsRefusedWithItsNumber)
{
    ExpectLogged provoked1(LogType_Error, "The file can not be loaded because it was created for another build target that is not compatible");
    SerializedFileWriterOptions options = Options(15, false);
    options.targetPlatform = 1;
    TestLogCapture log;
    EXPECT_EQ(OpenedFile(Probes(options)).result, -1);
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_NE(log.Entries()[0].message.find("File's Build target is: 1"), std::string::npos);
    // Platform 27 is accepted although it is not the writer's default, so the check does not
    // insist on one single number. The log was counted before this second open.
    options.targetPlatform = 27;
    EXPECT_EQ(OpenedFile(Probes(options)).result, 0);
}

TEST_F(SerializedFileTest, DeprecatedClassIDsAndBuiltinTerrainScripts)
{
    struct Case { int stored; int produced; };
    // The last two pairs show that IDs outside the remapping come back unchanged.
    const Case kCases[] = { { 241, 240 }, { 243, 273 }, { 245, 272 }, { 1012, 1011 }, { 114, 114 }, { 1, 1 } };
    for (const Case& c : kCases)
        EXPECT_EQ(RemapClassIDToNewClassID(c.stored), c.produced) << c.stored;
    FileIdentifier byPath;
    byPath.pathName = "library/orlim default resources";
    FileIdentifier byGUID;
    byGUID.pathName = "elsewhere";
    byGUID.guid = OrlimGUID(0, 0, 14, 0);
    FileIdentifier upper;
    upper.pathName = "Library/Orlim Default Resources";
    // Either the path or the GUID is enough to recognise the built-in file, since the second
    // identifier has an unrelated path. The path comparison is case-sensitive, and in a recognised
    // file 12000 maps to a class while 12001 gives -1.
    EXPECT_EQ(RemapVezeVezozazuvToBuiltinClassID(byPath, 12000), 218);
    EXPECT_EQ(RemapVezeVezozazuvToBuiltinClassID(byGUID, 12000), 218);
    EXPECT_EQ(RemapVezeVezozazuvToBuiltinClassID(byPath, 12001), -1);
    EXPECT_EQ(RemapVezeVezozazuvToBuiltinClassID(upper, 12000), -1);
}

// Every prefix of a file and a run of seeded corruptions: refused or read, never a crash
// or a read outside the bytes (the sanitizer build checks the latter).
TEST_F(SerializedFileTest, TruncatedAndCorruptedFilesAreRefusedSafely)
{
    // The seeds are fixed, so the same damaged files and messages come up on every run. Changing
    // the probes, the versions or the generator's constants may call for a different list here.
    ExpectLogged provoked1(LogType_Error, "Fatal error while reading file. Header is invalid!");
    ExpectLogged provoked2(LogType_Error, "Mismatched serialization in the builtin class 'Probe'. (Read 24 bytes but expected 36 bytes)");
    ExpectLogged provoked3(LogType_Error, "Mismatched serialization in the builtin class 'Probe'. (Read 24 bytes but expected 44 bytes)");
    ExpectLogged provoked4(LogType_Error, "Mismatched serialization in the builtin class 'Probe'. (Read 26 bytes but expected 36 bytes)");
    ExpectLogged provoked5(LogType_Error, "Mismatched serialization in the builtin class 'Probe'. (Read 28 bytes but expected 32 bytes)");
    ExpectLogged provoked6(LogType_Error, "Mismatched serialization in the builtin class 'Probe'. (Read 28 bytes but expected 36 bytes)");
    ExpectLogged provoked7(LogType_Error, "Mismatched serialization in the builtin class 'Probe'. (Read 28 bytes but expected 44 bytes)");
    ExpectLogged provoked8(LogType_Error, "Mismatched serialization in the builtin class 'Probe'. (Read 32 bytes but expected 36 bytes)");
    ExpectLogged provoked9(LogType_Error, "Mismatched serialization in the builtin class 'Probe'. (Read 32 bytes but expected 44 bytes)");
    ExpectLogged provoked10(LogType_Error, "Mismatched serialization in the builtin class 'Probe'. (Read 36 bytes but expected 37 bytes)");
    ExpectLogged provoked11(LogType_Error, "Mismatched serialization in the builtin class 'Probe'. (Read 36 bytes but expected 44 bytes)");
    ExpectLogged provoked12(LogType_Error, "Mismatched serialization in the builtin class 'Probe'. (Read 44 bytes but expected 108 bytes)");
    ExpectLogged provoked13(LogType_Error, "The file 'MemoryStream' is corrupted! Remove it and launch orlim again!");
    ExpectLogged provoked14(LogType_Error, "The file can not be loaded because it was created for another build target that is not compatible");
    ExpectLogged provoked15(LogType_Error, "name != m_OldBaseType.Name ()");
    // Version 11 is the one written big-endian, so the swapping reads meet damaged input as well.
    for (int version : { 5, 9, 11, 15 })
    {
        const std::vector<uint8_t> good = Probes(Options(version, version == 11));
        TestLogCapture log;
        // The lengths run from 0 to one byte short of the file, and none of these prefixes may be
        // accepted.
        for (size_t length = 0; length < good.size(); ++length)
        {
            OpenedFile file(std::vector<uint8_t>(good.begin(), good.begin() + ptrdiff_t(length)));
            EXPECT_NE(file.result, 0) << version << " cut at " << length;
        }
        uint32_t seed = 12345u + uint32_t(version);
        for (int round = 0; round < 400; ++round)
        {
            std::vector<uint8_t> bytes = good;
            // Rounds cycle through one to four flips. A later flip can land on the same bit and
            // undo an earlier one, so some rounds may change fewer bits.
            for (int flips = 0; flips < 1 + round % 4; ++flips)
            {
                seed = seed * 1664525u + 1013904223u;
                // The position comes from the upper 24 bits of the seed and the bit from the
                // lowest three: a seed ending in binary 101 toggles 0x20.
                bytes[(seed >> 8) % bytes.size()] ^= uint8_t(1u << (seed & 7));
            }
            OpenedFile file(bytes);
            // Refusal is a valid outcome for damaged bytes; only accepted files go on to have
            // their objects read.
            if (file.result != 0)
                continue;
            for (const SerializedFile::ObjectEntry& entry : file->GetObjects())
            {
                // The sum is made in 64 bits, since in 32 bits a start of 0xfffffff0 and a size of
                // 0x20 would wrap to 0x10 and pass.
                ASSERT_LE(uint64_t(entry.second.byteStart) + entry.second.byteSize, bytes.size());
                // Every entry is read into a new probe, whatever class the damaged table names for
                // it. The fields are not compared afterwards; what counts is that the read
                // returns.
                Probe probe(kMemBaseObject, kObjectCreateDeferRegistration);
                probe.CalculateCachedClassID();
                TypeTree* oldType = nullptr;
                bool safe = false;
                file->ReadObject(entry.first, kObjectCreateDeferRegistration, false, &oldType, &safe, probe);
            }
        }
    }
}

// Lookups are binary searches over the object table: a table that is not strictly
// ascending would list objects no lookup finds, so the file is refused.
TEST_F(SerializedFileTest, ObjectTableOutOfOrderIsRefused)
{
    const std::vector<uint8_t> good = Probes(Options(15, false));
    OpenedFile opened(good);
    ASSERT_EQ(opened.result, 0);
    // The table entry of the second object: its identifier, start and size, in file order.
    const uint32_t dataOffset = ReadBigEndianU32(good, 12);
    uint8_t pattern[16];
    const int64_t second = 2;
    // This file is in the machine's byte order, so the pattern needs no swapping here.
    const uint32_t start = opened->GetByteStart(second) - dataOffset;
    const uint32_t size = opened->GetByteSize(second);
    memcpy(pattern, &second, 8);
    memcpy(pattern + 8, &start, 4);
    memcpy(pattern + 12, &size, 4);
    const size_t entry = size_t(std::search(good.begin(), good.end(), pattern, pattern + sizeof(pattern)) - good.begin());
    ASSERT_LT(entry, good.size());

    struct Case { const char* what; int64_t identifier; int result; };
    // The table's identifiers become 1, x, 3. The values 1 and -1 break the order against the
    // entry before, 5 against the entry after, and 2 leaves it intact.
    const Case kCases[] = { { "as written", 2, 0 }, { "repeats the first", 1, -1 }, { "after the third", 5, -1 }, { "negative", -1, -1 } };
    for (const Case& c : kCases)
    {
        std::vector<uint8_t> bytes = good;
        memcpy(bytes.data() + entry, &c.identifier, 8);
        EXPECT_EQ(OpenedFile(bytes).result, c.result) << c.what;
    }
}

// An object that reads shorter than its stored size is reported with the class, as
// before, and with the file and the object, so that the player's user can tell which
// file is damaged.
TEST_F(SerializedFileTest, MismatchedObjectSizeNamesTheFileAndTheObject)
{
    ExpectLogged provoked1(LogType_Error, "Mismatched serialization in the builtin class 'Probe'. (Read 44 bytes but expected 48 bytes)");
    std::vector<uint8_t> bytes = Probes(Options(15, false, false));
    OpenedFile opened(bytes);
    ASSERT_EQ(opened.result, 0);
    const uint32_t dataOffset = ReadBigEndianU32(bytes, 12);
    const int64_t first = 1;
    const uint32_t start = opened->GetByteStart(first) - dataOffset;
    const uint32_t size = opened->GetByteSize(first);
    uint8_t pattern[16];
    memcpy(pattern, &first, 8);
    memcpy(pattern + 8, &start, 4);
    memcpy(pattern + 12, &size, 4);
    const size_t entry = size_t(std::search(bytes.begin(), bytes.end(), pattern, pattern + sizeof(pattern)) - bytes.begin());
    ASSERT_LT(entry, bytes.size());
    // Four bytes more: the next object's start, still inside the file.
    const uint32_t longer = size + 4;
    // The size is the third field of the entry, 12 bytes in. The first object goes from 44 to 48
    // bytes while its data stays the same, so the read ends four bytes early.
    memcpy(bytes.data() + entry + 12, &longer, 4);
    const std::string path = SaveBytes("longer", bytes);

    TestLogCapture log;
    // The load as a whole still returns 0: a wrong object size is reported in the log and does not
    // fail the file.
    ASSERT_EQ(manager->LoadFileCompletely(path), 0);
    std::string reported;
    // Other messages may be logged too, so the matching one is picked out. If there is none,
    // reported stays empty and the searches below fail.
    for (const std::string& message : log.Messages())
        if (message.find("Mismatched serialization in the builtin class") != std::string::npos)
            reported = message;
    EXPECT_NE(reported.find("(Read " + std::to_string(size) + " bytes but expected " + std::to_string(longer) + " bytes)"), std::string::npos) << reported;
    EXPECT_NE(reported.find("\nThe file '"), std::string::npos) << reported;
    EXPECT_NE(reported.find(path + "' is corrupted: its object 1 does not read as it was stored."), std::string::npos) << reported;
}

TEST_F(SerializedFileTest, ArraysSentToTheResourceImageAreReadInPlaceFromTheFileBesideIt)
{
    ExpectLogged provoked1(LogType_Error, "' is corrupted! Remove it and launch orlim again!");
    enum Image { kKept, kTruncated, kRemoved };
    struct Case { const char* name; bool bigEndian; Image image; };
    const Case kCases[] = { { "imaged", false, kKept }, { "imagedbig", true, kKept }, { "imageshort", false, kTruncated }, { "imagelost", false, kRemoved } };
    for (const Case& c : kCases)
    {
        // This probe is made by hand because MakeProbe returns plain probes. It needs an instance
        // ID before it is handed to the writer.
        ImageProbe* probe = ORLIM_NEW(ImageProbe, kMemBaseObject)(kMemBaseObject, kObjectCreateRegisterLocked);
        Object::AllocateAndAssignInstanceID(probe);
        for (float sample : { 0.5f, 1.5f, 2.5f })
            probe->samples.push_back(sample);
        // This field follows the samples in the object, so it shows whether the reader continues
        // at the right place once the array has come from elsewhere.
        probe->after = { 41, 42 };
        const std::string path = PathOf(c.name);
        SerializedFileWriter writer(path, Options(15, c.bigEndian));
        writer.AddObject(*probe, 1);
        ASSERT_TRUE(writer.WriteToFile(path)) << c.name;
        DestroyAll({ probe });
        const std::string imagePath = path + ".res";
        // A swapped file is read without images, so its writer keeps the array inline.
        EXPECT_EQ(access(imagePath.c_str(), F_OK) == 0, !c.bigEndian) << c.name;
        // Three floats of 4 bytes make the 12 bytes expected in the image.
        EXPECT_EQ(writer.GetResourceImage(kResourceImageNotStreamed).size(), c.bigEndian ? 0u : 12u) << c.name;
        if (c.image == kTruncated)
        {
            // Eight bytes still hold two whole floats, but the array is expected to come back
            // empty, not shortened.
            ASSERT_EQ(truncate(imagePath.c_str(), 8), 0);
        }
        if (c.image == kRemoved)
            remove(imagePath.c_str());

        TestLogCapture log;
        // Even with the image cut or removed the load returns 0, so the damage has to be looked
        // for in the log.
        ASSERT_EQ(manager->LoadFileCompletely(path), 0) << c.name;
        ImageProbe* read = dynamic_cast<ImageProbe*>(Object::IDToPointer(manager->GetInstanceIDFromPathAndFileID(path, 1)));
        ASSERT_NE(read, nullptr) << c.name;
        if (c.image == kRemoved)
        {
            // Without its image the object's bytes no longer add up: the file is reported, not trusted.
            ASSERT_FALSE(log.Entries().empty()) << c.name;
            // Searching backwards from position 0 can match only at the very start, so this tests
            // a prefix. With the image gone the message names the main file; with a cut image it
            // names the image.
            EXPECT_EQ(log.Entries()[0].message.rfind("The file '" + path + "' is corrupted!", 0), 0u) << log.Entries()[0].message;
            continue;
        }
        EXPECT_EQ(read->after, (std::vector<int>{ 41, 42 })) << c.name << ": the fields after the array read right";
        if (c.image == kTruncated)
        {
            EXPECT_TRUE(read->samples.empty()) << c.name << ": nothing points past the image";
            ASSERT_EQ(log.Entries().size(), 1u) << c.name;
            EXPECT_EQ(log.Entries()[0].message.rfind("The file '" + imagePath + "' is corrupted!", 0), 0u) << log.Entries()[0].message;
            continue;
        }
        ASSERT_EQ(read->samples.size(), 3u) << c.name;
        // In the little-endian file the samples point into the image and are not owned; in the
        // big-endian one they were stored inline and the array owns its memory.
        EXPECT_EQ(read->samples.owns_data(), c.bigEndian) << c.name << ": only an imaged array is a view";
        EXPECT_EQ(read->samples[2], 2.5f) << c.name;
        EXPECT_TRUE(log.Entries().empty()) << c.name;
    }
}

TEST_F(SerializedFileTest, AFieldAddedAtTheEndIsWrittenOnlyWhereTypeTreesDescribeIt)
{
    // Without trees nothing tells a reader of the extra bytes, so every object would be
    // read at the wrong size: the writer refuses the pair instead of writing such a file.
    struct Case { int version; bool bigEndian; bool trees; bool written; };
    // The same three combinations of version and byte order appear with and without trees, so the
    // trees alone account for the different outcome.
    const Case kCases[] = { { 15, false, true, true }, { 15, true, true, true }, { 9, false, true, true },
                            { 15, false, false, false }, { 15, true, false, false }, { 9, false, false, false } };
    for (const Case& c : kCases)
    {
        SerializedFileWriterOptions options = Options(c.version, c.bigEndian, c.trees);
        options.fieldAddedAtEnd = true;
        const std::vector<uint8_t> bytes = Probes(options);
        // A refusal by the writer shows up as an empty byte vector, so there is nothing to open in
        // those cases.
        EXPECT_EQ(!bytes.empty(), c.written) << c.version << " " << c.bigEndian << " " << c.trees;
        if (c.written)
        {
            OpenedFile file(bytes);
            EXPECT_EQ(file.result, 0) << c.version << " " << c.bigEndian;
        }
    }
}
