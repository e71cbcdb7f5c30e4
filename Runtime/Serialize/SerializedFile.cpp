/*
 * Opens a serialized file, turns its header and metadata into tables in memory, and then reads
 * single objects on request. InitializeRead takes over a cached source and leads through
 * FinalizeInit to ReadHeader, which checks the sizes, loads the metadata as one block and has
 * ReadMetadata parse it front to back. Two later passes give script type indices to the objects of
 * old formats and replace outdated class IDs, in that order. Lookups rely on the object table
 * being sorted, which the parser enforces. ReadObject chooses between a direct read and one guided
 * by the stored type tree. The file is reference counted and owns its source, resource images and
 * type trees.
 */
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/Utilities/EngineVersion.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Serialize/SerializationCaching/CachedReader.h"
#include "Runtime/Serialize/SerializationCaching/FileCacherRead.h"
#include "Runtime/Serialize/SwapEndianBytes.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Utilities/FileVFS.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
    // What has to follow the first line feed of an engine version string for EngineVersionMatches
    // to accept it.
    const char kAssetBundleVersionNumber[] = "2";
    const char kOrlimTextMagicString[] = "%YAML 1.1";
    const char kScriptExtractionFailure[] = "Script extraction failure";
    const char kBuiltinResourcesPath[] = "library/orlim default resources";

    enum
    {
        kBuiltinResourcesLocalIdentifier = 12000,
        // The six low bits, 32 + 16 + 8 + 4 + 2 + 1; ReadObject sets them on objects from the
        // built-in resources file.
        kAllHideFlags = 63,
    };

    // The format versions at which the stored layout changes, named by what they bring.
    enum SerializedFileFormatVersion
    {
        kRejectedFormatVersion = 1,
        kExternalGUIDsVersion = 5,          // externals gain GUID and type; user information at the end
        kExternalSkippedTextVersion = 6,    // each external opens with a string the reader skips
        kEngineVersionStringVersion = 7,    // engine version first; a reserved int32 after the types
        kTargetPlatformVersion = 8,
        kHeaderDataOffsetVersion = 9,       // the long header with endianness and data offset, metadata after it
        kScriptTypeTableVersion = 11,       // the last int16 of an object entry becomes its script type index
        kTypeTreeHashesVersion = 13,        // the type-tree switch and per-type hashes
        kWideLocalIdentifiersVersion = 14,  // 64-bit, 4-aligned local identifiers; the reserved int32 is gone
        // Object entries gain a last byte, the stripped mark.
        kStrippedObjectVersion = 15,
    };

    // The big-endian words of the header, and the endianness byte of the long header.
    enum HeaderOffset
    {
        kHeaderMetadataSize = 0,
        kHeaderFileSize = 4,
        kHeaderVersion = 8,
        // Read from any header, but used from kHeaderDataOffsetVersion on.
        kHeaderDataOffset = 12,
        kHeaderEndianness = 16,
    };

    const int kAcceptedPlatforms[] = { 2, 3, 4, 5, 6, 7, 14, 17, 19, 21, 24, 25, 27 };

    // Builds the number byte by byte, so neither the machine's byte order nor the alignment of p
    // matters: 00 00 01 02 gives 258. The header words are big-endian whatever the endianness byte
    // says about the rest.
    uint32_t ReadBigEndian32(const uint8_t* p)
    {
        return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
    }

    // Reads the metadata block in place; any fixed-size field past its end fails the parse.
    struct MetadataReader
    {
        // Alignment is counted from here, the first metadata byte, and not from the start of the
        // file.
        const uint8_t* base;
        const uint8_t* cursor;
        const uint8_t* end;
        bool swap;

        size_t Remaining() const { return size_t(end - cursor); }

        // With fewer than sizeof(T) bytes left it fails without moving the cursor or touching the
        // value. It copies with memcpy because a field may start at any address.
        template<class T> bool Read(T& value)
        {
            if (Remaining() < sizeof(T))
                return false;
            memcpy(&value, cursor, sizeof(T));
            if (swap)
                SwapEndianBytes(value);
            cursor += sizeof(T);
            return true;
        }
        // Reads and swaps four separate words, not one 16-byte value. A failure part way leaves
        // the cursor behind the words already read, so callers give up rather than retry.
        bool ReadHash(uint32_t (&words)[4])
        {
            for (uint32_t& word : words)
                if (!Read(word))
                    return false;
            return true;
        }
        // Returns nothing to test; if the cursor ends up at the end of the block, the next
        // fixed-size Read fails.
        void ReadText(std::string& text) { ReadString(text, cursor, end); }
        void Align4() { Read4Alignment(base, cursor, end); }
    };

    bool IsAcceptedPlatform(int platform)
    {
        return std::find(std::begin(kAcceptedPlatforms), std::end(kAcceptedPlatforms), platform) != std::end(kAcceptedPlatforms);
    }

    // A version with a line feed is judged by the text after the first one alone, whatever stands
    // before it; a version without one has to equal the engine's own exactly.
    bool EngineVersionMatches(const std::string& version)
    {
        const size_t lineFeed = version.find('\n');
        if (lineFeed != std::string::npos)
            return version.compare(lineFeed + 1, std::string::npos, kAssetBundleVersionNumber) == 0;
        return version == kEngineVersion;
    }

    // Expects words that ReadHash has already put in the machine's byte order.
    Hash128 HashFromWords(const uint32_t (&words)[4])
    {
        Hash128 hash;
        for (int i = 0; i < 4; ++i)
            hash.hashData.u32[i] = words[i];
        return hash;
    }
}

// --- Type ---------------------------------------------------------------------

SerializedFile::Type::Type(Type&& other) noexcept
    : m_ScriptID(other.m_ScriptID), m_OldTypeHash(other.m_OldTypeHash), m_OldType(other.m_OldType), m_Equals(other.m_Equals)
{
    // Without this both destructors would delete the same tree.
    other.m_OldType = nullptr;
}

// Frees the tree held so far and then takes the other's, leaving the source with none.
// ReadTypeEntry relies on this when a file repeats a type key.
SerializedFile::Type& SerializedFile::Type::operator=(Type&& other) noexcept
{
    if (this != &other)
    {
        SetOldType(other.m_OldType);
        other.m_OldType = nullptr;
        m_ScriptID = other.m_ScriptID;
        m_OldTypeHash = other.m_OldTypeHash;
        m_Equals = other.m_Equals;
    }
    return *this;
}

SerializedFile::Type::~Type()
{
    SetOldType(nullptr);
}

// Takes ownership of the tree, which must come from ORLIM_NEW with kMemTypeTree. Null frees the
// present tree; passing the pointer already held keeps it alive.
void SerializedFile::Type::SetOldType(TypeTree* tree)
{
    if (m_OldType != nullptr && m_OldType != tree)
        ORLIM_DELETE(m_OldType, kMemTypeTree);
    m_OldType = tree;
}

// Gives 0 for a compatible layout and 1 for anything else, a type without a stored tree included.
// ReadObject keeps the result in m_Equals, where -1 stands for not compared yet.
int SerializedFile::Type::CompareAgainstNewType(const TypeTree& newType) const
{
    return m_OldType != nullptr && IsStreamedBinaryCompatible(m_OldType->Root(), newType.Root()) ? 0 : 1;
}

// --- Opening and lifetime -------------------------------------------------------

SerializedFile::SerializedFile()
    : m_ReadOffset(0)
    , m_ReadEndOffset(0)
    , m_SwapBytes(false)
    , m_Options(0)
    , m_EnableTypeTree(false)
    , m_TargetPlatform(-2)
    , m_FormatVersion(0)
    , m_MemLabel(kMemBaseObject)
    , m_ReadFile(nullptr)
    , m_MemoryStream(false)
    , m_RefCount(1)
{
}

// Source and images are deleted under kMemFile, so what a caller passes to InitializeRead has to
// be allocated with that label. The type trees go with the entries of m_Type.
SerializedFile::~SerializedFile()
{
    if (m_ReadFile != nullptr)
        ORLIM_DELETE(m_ReadFile, kMemFile);
    for (ResourceImage*& image : m_ResourceImageGroup.resourceImages)
    {
        if (image != nullptr)
            ORLIM_DELETE(image, kMemFile);
        image = nullptr;
    }
}

// The constructor starts the count at 1, so the creator already holds a reference and calls this
// for further holders.
void SerializedFile::Retain()
{
    m_RefCount.fetch_add(1, std::memory_order_seq_cst);
}

// fetch_sub returns the value before the subtraction, so the caller that sees 1 was the last
// holder and destroys the file.
void SerializedFile::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_seq_cst) != 1)
        return;
    // Destruction and freeing are separate steps here, so the object must have been allocated
    // under kMemSerialization; one on the stack or inside another object must not reach this
    // point.
    this->~SerializedFile();
    free_alloc_internal(this, kMemSerialization);
}

std::string SerializedFile::GetPathName() const
{
    return m_ReadFile != nullptr ? m_ReadFile->GetPathName() : std::string();
}

// Wraps the path in a FileCacherRead that the file then owns and deletes in its destructor.
int SerializedFile::InitializeRead(const std::string& path, const ResourceImageGroup& resourceImages, size_t cacheBlockSize, size_t cacheBlockCount,
                                   int flags, uint32_t readOffset, uint32_t readEndOffset)
{
    CacheReaderBase* source = ORLIM_NEW(FileCacherRead, kMemFile)(path, cacheBlockSize, cacheBlockCount);
    return InitializeRead(source, resourceImages, flags, readOffset, readEndOffset);
}

// Takes ownership of source, which must not be null, as its length is needed at once. The two
// offsets delimit the serialized file inside a larger source; positions in its header count from
// readOffset.
int SerializedFile::InitializeRead(CacheReaderBase* source, const ResourceImageGroup& resourceImages, int flags, uint32_t readOffset, uint32_t readEndOffset)
{
    m_ReadOffset = readOffset;
    m_ReadFile = source;
    const size_t length = source->GetFileLength();
    // 0xFFFFFFFF stands for the end of the source, limited to what 32 bits can hold.
    m_ReadEndOffset = readEndOffset == 0xFFFFFFFFu ? uint32_t(std::min<size_t>(length, 0xFFFFFFFFu)) : readEndOffset;
    // The file owns the images from here on, whatever the result.
    m_ResourceImageGroup = resourceImages;
    return FinalizeInit(flags);
}

// The swap setting taken from the flags holds until ReadHeader replaces it with the file's own
// endianness byte. Without a source there is nothing to parse, and the empty file counts as
// loaded.
int SerializedFile::FinalizeInit(int flags)
{
    m_Options = flags | kSerializedFileFlag;
    m_SwapBytes = (flags & kSwapEndianess) != 0;
    if (m_ReadFile == nullptr)
        return kSerializedFileLoadSuccess;
    return ReadHeader();
}

// The block holding the header is already read, with the next one on its way: what
// lies in those two comes from the blocks, the rest of a large object table goes to
// the reader thread as one request instead of one round trip per block.
static void ReadMetadataBytes(CacheReaderBase& cacher, uint8_t* buffer, size_t position, size_t size)
{
    const size_t cacheSize = cacher.GetCacheSize();
    // The end of the block after the one that holds position. With 1000-byte blocks and position
    // 20 this is (0 + 2) * 1000 = 2000, so a request of 5000 bytes takes 1980 through the cache
    // and 3020 directly from offset 2000.
    const size_t cached = (position / cacheSize + 2) * cacheSize;
    if (position + size <= cached)
    {
        ReadFileCache(cacher, buffer, position, size);
        return;
    }
    const size_t head = cached - position;
    ReadFileCache(cacher, buffer, position, head);
    cacher.DirectRead(buffer + head, cached, size - head);
}

// A format that is too new has its own result, so a caller can tell it from a damaged file. The
// tables are cleared first so that entries of an earlier parse do not mix with new ones; after a
// failure they may be partly filled.
int SerializedFile::ReadHeader()
{
    m_Type.clear();
    m_Object.clear();
    m_ScriptTypes.clear();
    m_Externals.clear();

    // The whole serialized file must lie inside what the source holds.
    const uint64_t sourceEnd = std::min<uint64_t>(m_ReadEndOffset, m_ReadFile->GetFileLength());
    // Sums here and below are made in 64 bits. In 32 bits an offset near the limit plus a size
    // would wrap to a small number and pass the test.
    if (sourceEnd < kSerializedFileHeaderSize || uint64_t(m_ReadOffset) + kSerializedFileHeaderSize > sourceEnd)
        return kSerializedFileLoadFailure;

    uint8_t header[kSerializedFileHeaderSize];
    ReadFileCache(*m_ReadFile, header, m_ReadOffset, sizeof(header));
    const uint32_t metadataSize = ReadBigEndian32(header + kHeaderMetadataSize);
    const uint32_t fileSize = ReadBigEndian32(header + kHeaderFileSize);
    const uint32_t version = ReadBigEndian32(header + kHeaderVersion);
    const uint32_t dataOffset = ReadBigEndian32(header + kHeaderDataOffset);
    if (metadataSize == 0xFFFFFFFFu || version == kRejectedFormatVersion)
        return kSerializedFileLoadFailure;
    if (version > kNewestSerializedFileVersion)
        return kSerializedFileLoadNewerVersion;
    // ReadMetadata takes the version from this member, so it has to be set before that call.
    m_FormatVersion = int(version);

    // Both header layouts fill in these five values, after which the loading of the block is the
    // same for either.
    uint8_t endianness;
    uint64_t metadataStart;
    uint32_t metadataBytes;
    uint32_t dataBase;
    uint32_t dataEnd;
    if (version >= kHeaderDataOffsetVersion)
    {
        if (uint64_t(m_ReadOffset) + fileSize > sourceEnd || dataOffset > fileSize)
            return kSerializedFileLoadFailure;
        // The metadata lies between the header and the end of the file; it always
        // holds at least the object count, so an empty block is a damaged header.
        if (metadataSize == 0 || uint64_t(kSerializedFileHeaderSize) + metadataSize > fileSize)
            return kSerializedFileLoadFailure;
        endianness = header[kHeaderEndianness];
        metadataStart = uint64_t(m_ReadOffset) + kSerializedFileHeaderSize;
        metadataBytes = metadataSize;
        dataBase = dataOffset;
        dataEnd = fileSize;
    }
    else
    {
        // In the older layout the metadata is the tail of the file and its first byte is the
        // endianness. With a file size of 1000 and a metadata size of 200, that byte is at 800,
        // parsing starts at 801 with 199 bytes, and object data has to end by 800.
        if (metadataSize == 0 || uint64_t(m_ReadOffset) + fileSize > sourceEnd || metadataSize > fileSize)
            return kSerializedFileLoadFailure;
        ReadFileCache(*m_ReadFile, &endianness, uint64_t(m_ReadOffset) + fileSize - metadataSize, 1);
        metadataStart = uint64_t(m_ReadOffset) + fileSize - metadataSize + 1;
        metadataBytes = metadataSize - 1;
        dataBase = 0;
        dataEnd = fileSize - metadataSize;
    }
    // Strictly a switch: 0 takes values as they are stored, 1 swaps them, and any other number is
    // treated as damage.
    if (endianness > 1)
        return kSerializedFileLoadFailure;
    m_SwapBytes = endianness != 0;

    // Bounded by the file's own length, checked above.
    dynamic_array<uint8_t> metadata(kMemTempAlloc);
    metadata.resize_uninitialized(metadataBytes);
    if (metadataBytes != 0)
        ReadMetadataBytes(*m_ReadFile, metadata.data(), size_t(metadataStart), metadataBytes);
    if (!ReadMetadata(metadata.data(), metadataBytes, dataBase, dataEnd))
        return kSerializedFileLoadFailure;
    // Formats before 11 store no script type table, so one is gathered from the objects. This
    // needs the type trees just parsed and has to precede the class ID patch, which looks at the
    // script indices.
    if (version < kScriptTypeTableVersion && !BuildLegacyScriptTypes())
        return kSerializedFileLoadFailure;
    PatchDeprecatedClassIDs();
    return kSerializedFileLoadSuccess;
}

namespace
{
    // 32-bit identifiers widened with their sign before wide ones; wide ones are 4-aligned.
    bool ReadLocalIdentifier(MetadataReader& reader, int version, int64_t& identifier)
    {
        if (version >= kWideLocalIdentifiersVersion)
        {
            reader.Align4();
            return reader.Read(identifier);
        }
        // Read as a signed 32-bit number first, so that 0xFFFFFFFB widens to -5 and not to
        // 4294967291.
        int32_t narrow;
        if (!reader.Read(narrow))
            return false;
        identifier = narrow;
        return true;
    }

    // Stores the number before judging it, so m_TargetPlatform names the refused platform after a
    // failure.
    bool ReadTargetPlatform(MetadataReader& reader, int& targetPlatform)
    {
        int32_t platform;
        if (!reader.Read(platform))
            return false;
        targetPlatform = platform;
        if (IsAcceptedPlatform(platform))
            return true;
        char message[512];
        snprintf(message, sizeof(message),
                 "The file can not be loaded because it was created for another build target that is not compatible with this platform.\n"
                 "Please make sure to build AssetBundles using the build target platform that it is used by.\nFile's Build target is: %d\n",
                 platform);
        ErrorString(message);
        return false;
    }

    // Script types have negative keys and store an extra hash ahead of the type hash; mistaking
    // the kind would shift all later fields by 16 bytes. The entry is built in a local, so a
    // failure leaves the map as it was.
    bool ReadTypeEntry(MetadataReader& reader, int version, bool enableTypeTree, std::map<int, SerializedFile::Type>& types)
    {
        int32_t key;
        if (!reader.Read(key))
            return false;
        SerializedFile::Type type;
        if (version >= kTypeTreeHashesVersion)
        {
            uint32_t words[4];
            if (IsTypeIDScript(key))
            {
                if (!reader.ReadHash(words))
                    return false;
                type.m_ScriptID = HashFromWords(words);
            }
            if (!reader.ReadHash(words))
                return false;
            type.m_OldTypeHash = HashFromWords(words);
        }
        if (enableTypeTree)
        {
            TypeTree* tree = ORLIM_NEW(TypeTree, kMemTypeTree)(kMemTypeTree);
            // Handed over before it is filled, so that the early return below frees the tree along
            // with the local entry.
            type.SetOldType(tree);
            if (!ReadTypeTree(*tree, reader.cursor, reader.end, version, reader.swap))
                return false;
        }
        // A repeated key replaces the earlier entry and frees its tree.
        types[key] = std::move(type);
        return true;
    }

    // Before the hashes came in, a file had type trees exactly when it had types.
    bool ReadTypeTable(MetadataReader& reader, int version, bool& enableTypeTree, std::map<int, SerializedFile::Type>& types)
    {
        int32_t typeCount;
        if (version >= kTypeTreeHashesVersion)
        {
            uint8_t enabled;
            if (!reader.Read(enabled) || !reader.Read(typeCount))
                return false;
            enableTypeTree = enabled != 0;
        }
        else
        {
            if (!reader.Read(typeCount))
                return false;
            enableTypeTree = typeCount > 0;
        }
        for (int32_t i = 0; i < typeCount; ++i)
            if (!ReadTypeEntry(reader, version, enableTypeTree, types))
                return false;
        // Versions 7 to 13 have this word. Its value is dropped, but it must be consumed, or the
        // object count would be taken from it.
        if (version >= kEngineVersionStringVersion && version < kWideLocalIdentifiersVersion)
        {
            int32_t reserved;
            if (!reader.Read(reserved))
                return false;
        }
        return true;
    }

    // An entry of the newest layout in the machine's byte order: the fields the checked
    // reads take, read by offset in one step.
    const size_t kWholeObjectEntryBytes = 25;
    // The fields follow each other without gaps, 8 + 4 + 4 + 4 + 2 + 2 + 1 = 25 bytes, in the
    // order in which ReadObjectEntry reads them one by one. The two have to stay in step.
    enum WholeObjectEntryOffset
    {
        kEntryLocalIdentifier = 0,
        kEntryByteStart = 8,
        kEntryByteSize = 12,
        kEntryTypeID = 16,
        kEntryClassID = 20,
        kEntryScriptTypeIndex = 22,
        kEntryStripped = 24,
    };

    // Checks no bounds and swaps nothing: the caller must have aligned the cursor, made sure that
    // 25 bytes remain and ruled out a byte swap.
    void ReadWholeObjectEntry(MetadataReader& reader, int64_t& localIdentifier, SerializedFile::ObjectInfo& info)
    {
        const uint8_t* entry = reader.cursor;
        memcpy(&localIdentifier, entry + kEntryLocalIdentifier, 8);
        memcpy(&info.byteStart, entry + kEntryByteStart, 4);
        memcpy(&info.byteSize, entry + kEntryByteSize, 4);
        memcpy(&info.typeID, entry + kEntryTypeID, 4);
        memcpy(&info.classID, entry + kEntryClassID, 2);
        memcpy(&info.scriptTypeIndex, entry + kEntryScriptTypeIndex, 2);
        info.stripped = entry[kEntryStripped];
        reader.cursor += kWholeObjectEntryBytes;
    }

    // Entries from version 15 on in machine order take the one-step path. The others, and one with
    // too few bytes left, go field by field, where a short field makes the read fail.
    bool ReadObjectEntry(MetadataReader& reader, int version, int64_t& localIdentifier, SerializedFile::ObjectInfo& info)
    {
        // The one-step path does not go through ReadLocalIdentifier, so alignment has to happen
        // here; repeated there, it moves nothing. An entry at offset 4 ends at 29 and the next
        // starts at 32.
        if (version >= kWideLocalIdentifiersVersion)
            reader.Align4();
        if (version >= kStrippedObjectVersion && !reader.swap && reader.Remaining() >= kWholeObjectEntryBytes)
        {
            ReadWholeObjectEntry(reader, localIdentifier, info);
            return true;
        }
        int16_t last;
        if (!ReadLocalIdentifier(reader, version, localIdentifier) || !reader.Read(info.byteStart) || !reader.Read(info.byteSize) ||
            !reader.Read(info.typeID) || !reader.Read(info.classID) || !reader.Read(last))
            return false;
        // Before version 11 these two bytes are consumed but not used as an index. The -1 means no
        // script until BuildLegacyScriptTypes finds one.
        info.scriptTypeIndex = HasScriptTypeIndex(version) ? last : int16_t(-1);
        info.stripped = 0;
        return !CanHaveStrippedObject(version) || reader.Read(info.stripped);
    }

    bool ReadObjectTable(MetadataReader& reader, int version, uint32_t dataBase, uint32_t dataEnd, std::vector<SerializedFile::ObjectEntry>& objects)
    {
        int32_t objectCount;
        if (!reader.Read(objectCount) || objectCount < 0)
            return false;
        // Size of an entry without its stripped byte: 8 + 4 + 4 + 4 + 2 + 2 = 24 with wide
        // identifiers, 20 with narrow ones. With 240 bytes left the limit is 240 / 24 + 1 = 11,
        // which keeps a damaged count from reserving far more than the block can describe. The
        // entry reads decide the rest.
        const size_t entryBytes = version >= kWideLocalIdentifiersVersion ? 24 : 20;
        if (size_t(objectCount) > reader.Remaining() / entryBytes + 1)
            return false;
        objects.reserve(size_t(objectCount));
        for (int32_t i = 0; i < objectCount; ++i)
        {
            int64_t localIdentifier;
            SerializedFile::ObjectInfo info;
            if (!ReadObjectEntry(reader, version, localIdentifier, info))
                return false;
            const uint64_t start = uint64_t(dataBase) + info.byteStart;
            if (start + info.byteSize > dataEnd)
                return false;
            // From here on byteStart counts from the start of the serialized file: a stored 32
            // with a data offset of 4096 becomes 4128. Readers of the object still add
            // m_ReadOffset.
            info.byteStart = uint32_t(start);
            // Lookups are binary searches: a table out of order or with a repeated
            // identifier would list objects that cannot be found.
            if (!objects.empty() && localIdentifier <= objects.back().first)
                return false;
            objects.push_back(SerializedFile::ObjectEntry(localIdentifier, info));
        }
        return true;
    }

    bool ReadScriptTypeTable(MetadataReader& reader, int version, std::vector<LocalSerializedObjectIdentifier>& scriptTypes)
    {
        int32_t scriptTypeCount;
        // Eight bytes is the smallest entry, a file index and a narrow identifier. Wide entries
        // take more, so a count that passes here can still run out of bytes in the loop.
        if (!reader.Read(scriptTypeCount) || scriptTypeCount < 0 || size_t(scriptTypeCount) > reader.Remaining() / 8)
            return false;
        scriptTypes.reserve(size_t(scriptTypeCount));
        for (int32_t i = 0; i < scriptTypeCount; ++i)
        {
            LocalSerializedObjectIdentifier identifier;
            if (!reader.Read(identifier.localSerializedFileIndex) || !ReadLocalIdentifier(reader, version, identifier.localIdentifierInFile))
                return false;
            scriptTypes.push_back(identifier);
        }
        return true;
    }

    bool ReadExternals(MetadataReader& reader, int version, std::deque<FileIdentifier>& externals)
    {
        int32_t externalsCount;
        // Bounds the resize below by the size of the block; an entry cut short fails at its own
        // reads.
        if (!reader.Read(externalsCount) || externalsCount < 0 || size_t(externalsCount) > reader.Remaining())
            return false;
        externals.resize(size_t(externalsCount));
        for (FileIdentifier& external : externals)
        {
            if (version >= kExternalSkippedTextVersion)
            {
                std::string skipped;
                reader.ReadText(skipped);
            }
            if (version >= kExternalGUIDsVersion)
            {
                int32_t type;
                if (!reader.ReadHash(external.guid.data) || !reader.Read(type))
                    return false;
                external.type = type;
            }
            reader.ReadText(external.pathName);
        }
        return true;
    }
}

// Follows the order of the file: engine version, target platform, types, objects, script types,
// externals, user information. No section is preceded by its length in bytes, so each has to be
// consumed exactly for the next one to be found.
bool SerializedFile::ReadMetadata(const uint8_t* data, size_t size, uint32_t dataBase, uint32_t dataEnd)
{
    const int version = m_FormatVersion;
    MetadataReader reader{ data, data, data + size, m_SwapBytes };

    if (version >= kEngineVersionStringVersion)
        reader.ReadText(m_EngineVersion);
    if (version >= kTargetPlatformVersion && !ReadTargetPlatform(reader, m_TargetPlatform))
        return false;
    if (!ReadTypeTable(reader, version, m_EnableTypeTree, m_Type))
        return false;
    if (!ReadObjectTable(reader, version, dataBase, dataEnd, m_Object))
        return false;

    // Without type trees, objects are read by the layouts built into this engine, so the versions
    // have to agree. Files without objects, files with type trees and the built-in resources file
    // are exempt.
    if (!m_Object.empty() && !m_EnableTypeTree && (m_Options & kIsBuiltinResourcesFile) == 0 && !EngineVersionMatches(m_EngineVersion))
    {
        std::string message = "Invalid serialized file version. File: \"" + GetPathName() + "\". Expected version: " + kEngineVersion +
                              ". Actual version: " + m_EngineVersion + ".";
        ErrorString(message);
        return false;
    }

    if (version >= kScriptTypeTableVersion && !ReadScriptTypeTable(reader, version, m_ScriptTypes))
        return false;
    if (!ReadExternals(reader, version, m_Externals))
        return false;
    if (version >= kExternalGUIDsVersion)
    {
        std::string userInformation;
        reader.ReadText(userInformation);
    }
    return true;
}

// Finds the script reference of each such object by walking its type tree, and points the entry at
// a slot in m_ScriptTypes. Objects with the same script share a slot. A single object that cannot
// be resolved fails the whole load.
bool SerializedFile::BuildLegacyScriptTypes()
{
    for (ObjectEntry& entry : m_Object)
    {
        ObjectInfo& info = entry.second;
        if (info.classID != ClassID(VezeVezozazuv))
            continue;
        std::map<int, Type>::const_iterator type = m_Type.find(info.typeID);
        if (type == m_Type.end() || type->second.m_OldType == nullptr)
        {
            ErrorString(kScriptExtractionFailure);
            return false;
        }
        // Sums the sizes of the direct children that come before m_Script. Children of 12 and 1
        // bytes, the second with the align flag, give 13, rounded up to 16.
        uint64_t offset = 0;
        bool found = false;
        for (TypeTreeIterator child = type->second.m_OldType->Root().Children(); !child.IsNull(); child = child.Next())
        {
            const TypeTreeNode& node = *child.GetNode();
            // Behind a child of size -1 the position can no longer be found by adding sizes, so
            // the search ends and the object counts as unresolved.
            if (node.m_ByteSize == -1)
                break;
            if (strcmp(child.Name(), "m_Script") == 0)
            {
                found = true;
                break;
            }
            offset += uint32_t(node.m_ByteSize);
            if (node.m_MetaFlag & kAlignBytesFlag)
                offset = (offset + 3) & ~uint64_t(3);
        }
        // A tree that places the reference outside the object's bytes lies about it.
        if (!found || offset + 8 > info.byteSize)
        {
            ErrorString(kScriptExtractionFailure);
            return false;
        }
        // The reference is a file index and an identifier of 32 bits each, the 8 bytes that the
        // check above asks for. They come straight from the source, since no object has been
        // created yet.
        int32_t words[2];
        ReadFileCache(*m_ReadFile, words, size_t(m_ReadOffset) + info.byteStart + offset, sizeof(words));
        if (m_SwapBytes)
        {
            SwapEndianBytes(words[0]);
            SwapEndianBytes(words[1]);
        }
        LocalSerializedObjectIdentifier identifier;
        identifier.localSerializedFileIndex = words[0];
        identifier.localIdentifierInFile = words[1];
        // Linear search for an equal reference; ending at size() means that it is new.
        size_t index = 0;
        while (index < m_ScriptTypes.size() && !(m_ScriptTypes[index].localSerializedFileIndex == identifier.localSerializedFileIndex &&
                                                 m_ScriptTypes[index].localIdentifierInFile == identifier.localIdentifierInFile))
            ++index;
        if (index == m_ScriptTypes.size())
        {
            // The entry keeps its index as int16_t, where a larger number would turn negative and
            // read as no script. The last index given out is 0x7FFE.
            if (index >= 0x7FFF)
            {
                ErrorString(kScriptExtractionFailure);
                return false;
            }
            m_ScriptTypes.push_back(identifier);
        }
        info.scriptTypeIndex = int16_t(index);
    }
    return true;
}

// Replaces classID but leaves typeID alone, so the stored type tree is still found under the key
// the file uses. Needs the externals and the script indices to be complete.
void SerializedFile::PatchDeprecatedClassIDs()
{
    for (ObjectEntry& entry : m_Object)
    {
        ObjectInfo& info = entry.second;
        if (info.classID == ClassID(VezeVezozazuv) && info.scriptTypeIndex >= 0 && size_t(info.scriptTypeIndex) < m_ScriptTypes.size())
        {
            const LocalSerializedObjectIdentifier& script = m_ScriptTypes[size_t(info.scriptTypeIndex)];
            // File indices count the externals from 1: index 3 means m_Externals[2], and 0 or less
            // names none of them.
            if (script.localSerializedFileIndex > 0 && size_t(script.localSerializedFileIndex) <= m_Externals.size() &&
                RemapVezeVezozazuvToBuiltinClassID(m_Externals[size_t(script.localSerializedFileIndex - 1)], script.localIdentifierInFile) == ClassID(Terrain))
            {
                info.classID = ClassID(Terrain);
                // With the index cleared, GetProduceData reports the object as having no script.
                info.scriptTypeIndex = -1;
                continue;
            }
        }
        info.classID = int16_t(RemapClassIDToNewClassID(info.classID));
    }
}

// --- Queries ----------------------------------------------------------------------

const SerializedFile::ObjectInfo* SerializedFile::FindObject(int64_t id) const
{
    // Identifiers are usually dense from the first one: try the slot they would take
    // before searching the sorted table.
    if (!m_Object.empty())
    {
        // With a first identifier of 1, a search for 5 tries slot 4. An id below the first wraps
        // around as an unsigned number; the comparison with the stored identifier rules out a
        // false hit, and the search below settles the rest.
        const uint64_t slot = uint64_t(id) - uint64_t(m_Object.front().first);
        if (slot < m_Object.size() && m_Object[size_t(slot)].first == id)
            return &m_Object[size_t(slot)].second;
    }
    std::vector<ObjectEntry>::const_iterator it = std::lower_bound(m_Object.begin(), m_Object.end(), id,
                                                                   [](const ObjectEntry& entry, int64_t key) { return entry.first < key; });
    if (it == m_Object.end() || it->first != id)
        return nullptr;
    return &it->second;
}

// The tree still belongs to its m_Type entry. Null can mean an unknown id as well as a type stored
// without a tree.
const TypeTree* SerializedFile::GetTypeTree(int64_t id) const
{
    const ObjectInfo* info = FindObject(id);
    if (info == nullptr)
        return nullptr;
    std::map<int, Type>::const_iterator type = m_Type.find(info->typeID);
    return type == m_Type.end() ? nullptr : type->second.m_OldType;
}

// On false the output parameters keep their old values. A file index of -1 in scriptIdentifier
// means that the object has no script.
bool SerializedFile::GetProduceData(int64_t id, int& classID, LocalSerializedObjectIdentifier& scriptIdentifier, MemLabelId& memLabel) const
{
    const ObjectInfo* info = FindObject(id);
    if (info == nullptr)
        return false;
    classID = info->classID;
    memLabel = m_MemLabel;
    // A damaged index reads as no script rather than past the table.
    if (info->scriptTypeIndex >= 0 && size_t(info->scriptTypeIndex) < m_ScriptTypes.size())
        scriptIdentifier = m_ScriptTypes[size_t(info->scriptTypeIndex)];
    else
    {
        scriptIdentifier.localSerializedFileIndex = -1;
        scriptIdentifier.localIdentifierInFile = 0;
    }
    return true;
}

// Appends without clearing ids. An object is left out when its class ID, as patched on loading,
// has no RTTI or no factory.
void SerializedFile::GetAllFileIDs(std::vector<int64_t>& ids) const
{
    ids.reserve(ids.size() + m_Object.size());
    for (const ObjectEntry& entry : m_Object)
    {
        const Object::RTTI* rtti = Object::ClassIDToRTTI(entry.second.classID);
        if (rtti != nullptr && rtti->factory != nullptr)
            ids.push_back(entry.first);
    }
}

// Appends in the same ascending order as GetAllFileIDs, but keeps the objects whose class has no
// factory.
void SerializedFile::GetAllFileIDsUnchecked(std::vector<int64_t>& ids) const
{
    ids.reserve(ids.size() + m_Object.size());
    for (const ObjectEntry& entry : m_Object)
        ids.push_back(entry.first);
}

// --- Reading one object -------------------------------------------------------

void SerializedFile::ReportMismatch(const Object& object, int64_t id, size_t bytesRead, uint32_t byteSize) const
{
    // Nothing is returned, so ReadObject carries on with the object as it was read.
    char message[1024];
    if (object.GetClassID() == ClassID(VezeVezozazuv))
        snprintf(message, sizeof(message),
                 "A script behaviour has a different serialization layout when loading. (Read %d bytes but expected %d bytes)\n"
                 "Did you #ifdef ORLIM_EDITOR a section of your serialized properties in any of your scripts?",
                 int(bytesRead), int(byteSize));
    else
        snprintf(message, sizeof(message), "Mismatched serialization in the builtin class '%s'. (Read %d bytes but expected %d bytes)",
                 Object::ClassIDToString(object.GetClassID()), int(bytesRead), int(byteSize));
    // The message above names a class only: the player's user needs the file.
    const size_t length = strlen(message);
    // Continues in the same buffer behind the class message; the size passed is what is left of
    // it, so a very long path is cut off.
    snprintf(message + length, sizeof(message) - length, "\nThe file '%s' is corrupted: its object %lld does not read as it was stored.",
             GetPathName().c_str(), static_cast<long long>(id));
    ErrorString(message);
}

// For an unknown id the object and *oldType are left untouched. Otherwise *oldType receives the
// stored tree, possibly null; it still belongs to this file, so the caller must neither delete it
// nor use it after the file is gone.
void SerializedFile::ReadObject(int64_t id, ObjectCreationMode mode, bool isPersistent, TypeTree** oldType, bool* didTypeTreeRead, Object& object)
{
    const ObjectInfo* found = FindObject(id);
    if (found == nullptr)
    {
        *didTypeTreeRead = false;
        return;
    }
    const ObjectInfo info = *found;
    // operator[] adds an empty entry if the file lists no such type; having no tree, it leads to
    // the direct read below.
    Type& type = m_Type[info.typeID];

    // Runs once per type, at the first object whose class still equals the stored type ID. An
    // object whose class was remapped skips it, so m_Equals can stay -1, which counts as different
    // below and selects the read by the stored tree.
    if (m_EnableTypeTree && type.m_Equals == -1 && object.GetClassID() == info.typeID)
    {
        TypeTree current(kMemTempAlloc);
        GenerateTypeTree(object, current, m_Options | kLayoutComparison);
        type.m_Equals = type.CompareAgainstNewType(current);
    }

    int flags = m_Options | kReadWriteFromSerializedFile;
    if (m_SwapBytes)
        flags |= kSwapEndianess;
    if (mode == kObjectCreateDeferRegistration)
        flags |= kThreadedSerialization;
    object.SetIsPersistent(isPersistent);
    const size_t start = size_t(m_ReadOffset) + info.byteStart;

    if (type.m_OldType != nullptr && type.m_Equals != 0)
    {
        SafeBinaryRead reader;
        CachedReader& cache = reader.Init(type.m_OldType->Root(), int(start), int(info.byteSize), flags, object.GetMemoryLabel());
        cache.InitRead(*m_ReadFile, start, info.byteSize);
        // Members that the stored tree lacks get no value from the file, so the object is reset
        // before this kind of read. The direct reads do without it.
        object.Reset();
        object.VirtualRedirectTransfer(reader);
        const size_t read = cache.End() - start;
        // Reading less than was stored is accepted here, as a stored member that the class no
        // longer has may stay unread. Of 100 stored bytes, a read of 96 passes and one of 104 is
        // reported; the direct read reports both.
        if (read > info.byteSize)
            ReportMismatch(object, id, read, info.byteSize);
        *didTypeTreeRead = true;
    }
    else
    {
        size_t read;
        if (m_SwapBytes)
        {
            StreamedBinaryRead<true> reader;
            CachedReader& cache = reader.Init(flags, object.GetMemoryLabel());
            cache.InitRead(*m_ReadFile, start, info.byteSize);
            object.VirtualRedirectTransfer(reader);
            read = cache.End() - start;
        }
        else
        {
            StreamedBinaryRead<false> reader;
            CachedReader& cache = reader.Init(flags, object.GetMemoryLabel());
            cache.InitRead(*m_ReadFile, start, info.byteSize);
            // Attached for unswapped reads alone: an array that views image data in place has no
            // step at which its elements could be swapped.
            cache.InitResourceImages(m_ResourceImageGroup);
            object.VirtualRedirectTransfer(reader);
            read = cache.End() - start;
        }
        // A direct read has no tree to follow, so any difference from the stored size, shorter or
        // longer, shows that the two layouts disagree.
        if (read != info.byteSize)
            ReportMismatch(object, id, read, info.byteSize);
        *didTypeTreeRead = false;
    }
    *oldType = type.m_OldType;
    if (m_Options & kIsBuiltinResourcesFile)
        object.SetHideFlags(kAllHideFlags);
}

// --- Module functions -----------------------------------------------------------

bool HasScriptTypeIndex(int version) { return version >= kScriptTypeTableVersion; }
bool HasTypeTreeHashes(int version) { return version >= kTypeTreeHashesVersion; }
bool CanHaveStrippedObject(int version) { return version >= kStrippedObjectVersion; }
bool IsTypeIDScript(int typeKey) { return typeKey < 0; }

// IDs that are not listed pass through unchanged. None of the results is itself a case, so
// applying the function twice gives the same answer as once. The second parameter is not used.
int RemapClassIDToNewClassID(int classID, int)
{
    switch (classID)
    {
        case 241: return 240;
        case 243: return 273;
        case 245: return 272;
        case 1012: return 1011;
        default: return classID;
    }
}

// Answers with Terrain or with -1 for no remapping. The identifier has to match in any case; the
// file may then be recognised by its GUID or by its path, which is compared exactly, letter case
// included.
int RemapVezeVezozazuvToBuiltinClassID(const FileIdentifier& file, int64_t localIdentifier)
{
    if (localIdentifier != kBuiltinResourcesLocalIdentifier)
        return -1;
    if (file.guid == OrlimGUID(0, 0, 14, 0) || file.pathName == kBuiltinResourcesPath)
        return ClassID(Terrain);
    return -1;
}

// A file that cannot be opened or holds fewer than nine bytes counts as not being text.
bool IsSerializedFileTextFile(const std::string& path)
{
    File file;
    if (!file.Open(path.c_str(), File::kReadPermission))
        return false;
    // Sized without the terminating null, so the buffer is not a C string and is compared with
    // memcmp.
    char start[sizeof(kOrlimTextMagicString) - 1];
    const size_t read = file.Read(uint64_t(0), start, sizeof(start));
    file.Close();
    return read == sizeof(start) && memcmp(start, kOrlimTextMagicString, sizeof(start)) == 0;
}

// Counts from the start of the vector, as Read4Alignment counts from base: 25 bytes get three
// zeros and become 28, while 28 stay as they are.
void Write4Alignment(std::vector<uint8_t>& bytes)
{
    while (bytes.size() % 4 != 0)
        bytes.push_back(0);
}

void Read4Alignment(const uint8_t* base, const uint8_t*& cursor, const uint8_t* end)
{
    const size_t offset = size_t(cursor - base);
    const size_t aligned = (offset + 3) & ~size_t(3);
    // Stops at end if the rounded position lies beyond it, so a following MetadataReader::Read
    // fails its size test instead of reading past the block.
    cursor = base + aligned <= end ? base + aligned : end;
}
