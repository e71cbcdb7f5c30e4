#pragma once

// The handler contract of the virtual file system: the record every handler
// operation receives, and the two-level interface (open-file operations, then
// entry operations) that local, memory and archive handlers implement.

#include <cstdint>
#include <string>
#include "Runtime/Utilities/DateTime.h"
#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Utilities/dynamic_array.h"
#include "Runtime/Utilities/OrlimGUID.h"

class FileAccessorHandler;
class FileSystemHandler;
class FileSystemEntry;

// Any integer, so an unknown permission reaches the handlers, which refuse it.
enum FilePermission : int
{
    kReadPermission = 0,
    kWritePermission = 1,
    kReadWritePermission = 2,
    kAppendPermission = 3,
};

enum FileOrigin
{
    kFileOriginBegin = 1,
    kFileOriginCurrent = 2,
    kFileOriginEnd = 3,
};

// The values are the operation codes of flock.
enum FileLockMode
{
    kFileLockShared = 1,
    kFileLockExclusive = 2,
    kFileLockUnlock = 8,
};

enum FileEnumerationFlag
{
    kEnumerateAll = 0,
    kSkipHiddenFiles = 0x2,
    kSkipHiddenFolders = 0x4,
    kSkipFiles = 0x8,
    kSkipFolders = 0x10,
    kSkipDotNames = 0x20,
};

// Passed through to Open unchanged; no handler reads it.
typedef uint32_t FileAutoBehavior;

enum
{
    kFileEntryPathSize = 1040,
    kFileEntryInfoPathSize = 1072,
};

// A path bound to the handler that answers for it. Entries are fixed-size so that
// setting, copying and binding one allocates nothing.
struct FileEntryData
{
    char m_Path[kFileEntryPathSize];
    FileSystemHandler* m_Handler;
    FileAccessorHandler* m_AccessorHandler;
    void* m_Handle;
    int32_t m_LastError;

    FileEntryData();
    // A copy is a fresh binding: it shares the handlers but never the open file.
    FileEntryData(const FileEntryData& other);
    FileEntryData& operator=(const FileEntryData& other);
    ~FileEntryData();

    // Copies a path into m_Path, cut to the buffer and terminated.
    void SetPathText(const char* path);
};

struct FileEntryInfo
{
    char m_Path[kFileEntryInfoPathSize];
    DateTime m_LastModified;
    uint8_t m_IsDirectory;
    uint8_t m_IsSymLink;
    uint8_t m_IsHidden;
};

typedef dynamic_array<FileEntryInfo, 8> FileEntryInfoList;

class FileAccessorHandler
{
public:
    virtual ~FileAccessorHandler() {}

    virtual bool Open(FileEntryData& entry, FilePermission permission, FileAutoBehavior behavior) = 0;
    virtual bool Read(FileEntryData& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* actualRead) = 0;
    virtual bool Read(FileEntryData& entry, uint64_t size, void* buffer, uint64_t* actualRead) = 0;
    virtual bool Write(FileEntryData& entry, uint64_t position, uint64_t size, const void* buffer, uint64_t* actualWritten) = 0;
    virtual bool Write(FileEntryData& entry, uint64_t size, const void* buffer, uint64_t* actualWritten) = 0;
    virtual bool Close(FileEntryData& entry) = 0;
    virtual bool Seek(FileEntryData& entry, int64_t offset, FileOrigin origin) = 0;
    virtual uint64_t Position(FileEntryData& entry);
    virtual bool SetLength(FileEntryData& entry, uint64_t length);
    virtual uint64_t Size(FileEntryData& entry) = 0;
};

class FileSystemHandler : public FileAccessorHandler
{
public:
    virtual bool CanHandle(const char* path) const = 0;
    virtual std::string ToAbsolute(const char* path) const = 0;
    virtual bool IsAbsoluteFilePath(const char* path) const = 0;
    virtual void InitializeFileEntry(FileEntryData& entry) = 0;
    virtual void DestroyFileEntry(FileEntryData& entry) = 0;
    virtual const char* Name() const = 0;
    virtual bool Parent(FileEntryData& entry, std::string& parent);
    virtual const char* Filename(FileEntryData& entry);
    virtual bool IsDir(FileEntryData& entry) = 0;
    virtual bool IsHidden(FileEntryData& entry);
    virtual bool IsSymLink(FileEntryData& entry);
    virtual DateTime LastModified(FileEntryData& entry);
    virtual bool IsLocked(FileEntryData& entry);
    virtual bool HasFastHash(FileEntryData& entry, Hash128& hash);
    virtual bool SetFlags(FileEntryData& entry, uint32_t mask, uint32_t values);
    virtual bool CreateAsFile(FileEntryData& entry);
    virtual bool CreateAsDir(FileEntryData& entry) = 0;
    virtual bool Delete(FileEntryData& entry, bool recursive) = 0;
    virtual bool MoveToTrash(FileEntryData& entry);
    virtual bool Target(FileEntryData& entry, FileSystemEntry& target);
    virtual bool Lock(FileEntryData& entry, FileLockMode mode);
    virtual bool Copy(FileEntryData& source, FileEntryData& destination);
    virtual bool AtomicMove(FileEntryData& source, FileEntryData& destination);
    virtual OrlimGUID GetAssetGUID(FileEntryData& entry);
    virtual bool MakeLocal(FileEntryData& entry, bool flag);
    virtual bool Enumerate(const char* folder, FileEntryInfoList& list, bool recursive, void** cursor, uint32_t flags) = 0;
    virtual bool Touch(FileEntryData& entry);
    virtual bool Exists(FileEntryData& entry) = 0;
};
