#pragma once

// One open file with a running position, and the free functions that answer one
// question about a path or move one whole file in a single call. All of them go
// through the virtual file system, so local, archive and memory files behave alike.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include "Runtime/Utilities/dynamic_array.h"

class FileSystemEntry;
class FileAccessor;

class File
{
public:
    enum Permission
    {
        kReadPermission = 0,
        kWritePermission = 1,
        kReadWritePermission = 2,
        kAppendPermission = 3,
    };
    enum AutoBehavior
    {
        kFileAutoBehaviorNone = 0,
        kFileAutoBehaviorRetry = 2,
    };
    enum LockMode
    {
        kShared = 1,
        kExclusive = 2,
        kUnlock = 8,
    };

    File();
    ~File();

    bool Open(const char* path, Permission permission, uint32_t autoBehavior = kFileAutoBehaviorNone);
    bool OpenFileSystemEntry(const FileSystemEntry& entry, Permission permission, uint32_t autoBehavior = kFileAutoBehaviorNone);
    bool Close();

    size_t Read(uint64_t position, void* buffer, size_t size);
    size_t Read(void* buffer, size_t size);
    bool Write(const void* buffer, size_t size);
    bool Write(uint64_t position, const void* buffer, size_t size);

    uint64_t GetFileLength();
    bool SetFileLength(uint64_t length);
    bool Lock(LockMode mode, bool flag);
    bool IsValid() const { return m_Entry != nullptr && m_Accessor != nullptr; }
    uint64_t GetPosition() const { return m_Position; }

    static void SetCurrentDirectory(const std::string& path);
    static std::string GetCurrentDirectory();
    static void CleanupClass();

private:
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    void Release();

    FileSystemEntry* m_Entry;
    FileAccessor* m_Accessor;
    uint64_t m_Position;
};

bool IsDirectoryCreated(const char* path);
bool IsFileCreated(const char* path);
bool IsPathCreated(const char* path);
bool isHiddenFile(const char* path);
bool IsAbsoluteFilePath(const char* path);
std::string PathToAbsolutePath(const char* path);
uint64_t GetFileLength(const char* path);
bool SetFileFlags(const char* path, uint32_t mask, uint32_t values);
bool IsFileOrDirectoryInUse(const char* path);
bool GetFolderContentsAtPath(const char* path, std::set<std::string>& contents);
bool GetDeepFolderContentsAtPath(const char* path, std::set<std::string>& contents);
bool ReadBufferFromFile(dynamic_array<uint8_t>& buffer, const char* path);
bool ReadStringFromFile(std::string& text, const char* path);
bool ReadFromFile(const char* path, void* buffer, uint64_t position, size_t size);
bool WriteBytesToFile(const void* data, size_t size, const char* path);
// Writes a new file beside the old one and renames it over: a crash leaves the old file or the
// new one, never a part of either. Temporaries of writers that died are removed first.
bool WriteBytesToFileReplacing(const void* data, size_t size, const char* path);
bool DeleteFile(const char* path);
bool DeleteFileOrDirectory(const char* path);
bool CreateDirectory(const char* path);
bool CreateFile(const char* path, int type, int creator);
bool MoveReplaceFile(const char* from, const char* to);
void SetupFileLimits();
