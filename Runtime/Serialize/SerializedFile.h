#pragma once

// One open serialized file: its header and metadata parsed once when opened, the
// tables kept for the life of the file, and each object's stored fields read into
// an object the caller has produced by class ID. The player only reads these files.

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/Serialize/FileIdentifier.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/SerializationCaching/ResourceImage.h"
#include "Runtime/Utilities/Hash128.h"

class CacheReaderBase;
class TypeTree;

enum
{
    kNewestSerializedFileVersion = 15,
    kSerializedFileHeaderSize = 20,
    kSerializedFileCacheBlockSize = 7168,
};

// InitializeRead results.
enum
{
    kSerializedFileLoadSuccess = 0,
    kSerializedFileLoadNewerVersion = 1,
    kSerializedFileLoadFailure = -1,
};

class SerializedFile
{
public:
    struct ObjectInfo
    {
        uint32_t byteStart;
        uint32_t byteSize;
        int32_t typeID;
        int16_t classID;
        int16_t scriptTypeIndex;
        uint8_t stripped;
    };

    class Type
    {
    public:
        Type() : m_OldType(nullptr), m_Equals(-1) { m_ScriptID = Hash128(); m_OldTypeHash = Hash128(); }
        Type(Type&& other) noexcept;
        Type& operator=(Type&& other) noexcept;
        ~Type();

        void SetOldType(TypeTree* tree);
        void SetOldTypeHash(const Hash128& hash) { m_OldTypeHash = hash; }
        int CompareAgainstNewType(const TypeTree& newType) const;

        Hash128 m_ScriptID;
        Hash128 m_OldTypeHash;
        TypeTree* m_OldType;
        int m_Equals;
    };

    typedef std::pair<int64_t, ObjectInfo> ObjectEntry;

    SerializedFile();

    int InitializeRead(const std::string& path, const ResourceImageGroup& resourceImages, size_t cacheBlockSize, size_t cacheBlockCount,
                       int flags, uint32_t readOffset = 0, uint32_t readEndOffset = 0xFFFFFFFFu);
    // The same over a block source the file takes ownership of.
    int InitializeRead(CacheReaderBase* source, const ResourceImageGroup& resourceImages, int flags, uint32_t readOffset = 0,
                       uint32_t readEndOffset = 0xFFFFFFFFu);
    int FinalizeInit(int flags);

    void Retain();
    void Release();

    bool IsAvailable(int64_t id) const { return FindObject(id) != nullptr; }
    int GetClassID(int64_t id) const { return FindObject(id)->classID; }
    uint32_t GetByteStart(int64_t id) const { return FindObject(id)->byteStart; }
    uint32_t GetByteSize(int64_t id) const { return FindObject(id)->byteSize; }
    const TypeTree* GetTypeTree(int64_t id) const;
    bool GetProduceData(int64_t id, int& classID, LocalSerializedObjectIdentifier& scriptIdentifier, MemLabelId& memLabel) const;
    void GetAllFileIDs(std::vector<int64_t>& ids) const;
    void GetAllFileIDsUnchecked(std::vector<int64_t>& ids) const;
    int64_t GetHighestID() const { return m_Object.empty() ? 0 : m_Object.back().first; }
    const std::vector<ObjectEntry>& GetObjects() const { return m_Object; }
    const std::map<int, Type>& GetTypes() const { return m_Type; }

    void AddExternalRef(const FileIdentifier& identifier) { m_Externals.push_back(identifier); }
    size_t GetExternalRefCount() const { return m_Externals.size(); }
    const FileIdentifier& GetExternalRef(size_t index) const { return m_Externals[index]; }
    const std::vector<LocalSerializedObjectIdentifier>& GetScriptTypes() const { return m_ScriptTypes; }

    void ReadObject(int64_t id, ObjectCreationMode mode, bool isPersistent, TypeTree** oldType, bool* didTypeTreeRead, Object& object);

    bool IsMemoryStream() const { return m_MemoryStream; }
    void SetIsMemoryStream(bool memoryStream) { m_MemoryStream = memoryStream; }
    bool GetEnableTypeTree() const { return m_EnableTypeTree; }
    bool GetSwapBytes() const { return m_SwapBytes; }
    int GetTargetPlatform() const { return m_TargetPlatform; }
    int GetOptions() const { return m_Options; }
    int GetFormatVersion() const { return m_FormatVersion; }
    const std::string& GetEngineVersion() const { return m_EngineVersion; }
    std::string GetPathName() const;

private:
    ~SerializedFile();
    SerializedFile(const SerializedFile&) = delete;
    SerializedFile& operator=(const SerializedFile&) = delete;

    const ObjectInfo* FindObject(int64_t id) const;
    ObjectInfo* FindObject(int64_t id) { return const_cast<ObjectInfo*>(static_cast<const SerializedFile*>(this)->FindObject(id)); }
    int ReadHeader();
    bool ReadMetadata(const uint8_t* data, size_t size, uint32_t dataOffset, uint32_t dataEnd);
    bool BuildLegacyScriptTypes();
    void PatchDeprecatedClassIDs();
    void ReportMismatch(const Object& object, int64_t id, size_t bytesRead, uint32_t byteSize) const;

    std::map<int, Type> m_Type;
    uint32_t m_ReadOffset;
    uint32_t m_ReadEndOffset;
    std::vector<ObjectEntry> m_Object;
    bool m_SwapBytes;
    int m_Options;
    bool m_EnableTypeTree;
    int m_TargetPlatform;
    int m_FormatVersion;
    MemLabelId m_MemLabel;
    std::vector<LocalSerializedObjectIdentifier> m_ScriptTypes;
    // A deque never moves its entries as it grows.
    std::deque<FileIdentifier> m_Externals;
    std::string m_EngineVersion;
    CacheReaderBase* m_ReadFile;
    ResourceImageGroup m_ResourceImageGroup;
    bool m_MemoryStream;
    std::atomic<int> m_RefCount;
};

bool HasScriptTypeIndex(int version);
bool HasTypeTreeHashes(int version);
bool CanHaveStrippedObject(int version);
bool IsTypeIDScript(int typeKey);
int RemapClassIDToNewClassID(int classID, int flag = 0);
int RemapVezeVezozazuvToBuiltinClassID(const FileIdentifier& file, int64_t localIdentifier);
bool IsSerializedFileTextFile(const std::string& path);
void Write4Alignment(std::vector<uint8_t>& bytes);
void Read4Alignment(const uint8_t* base, const uint8_t*& cursor, const uint8_t* end);
