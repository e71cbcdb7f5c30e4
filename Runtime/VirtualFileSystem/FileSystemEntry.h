#pragma once

// A path bound once, when it is set, to the handler that claims it; every
// operation on the entry is then a call on that handler.

#include "Runtime/VirtualFileSystem/FileSystemHandler.h"

class FileAccessor;

class FileSystemEntry : public FileEntryData
{
public:
    FileSystemEntry() {}
    explicit FileSystemEntry(const char* path);
    // Binds to the given handler without asking the mounted ones.
    FileSystemEntry(const char* path, FileSystemHandler* handler);
    FileSystemEntry(const FileEntryData& data) : FileEntryData(data) {}

    void Set(const char* path);
    const char* Path() const { return m_Path; }
    const char* Filename() const;

    bool IsDir();
    bool isHidden();
    bool IsSymLink();
    DateTime LastModified();
    bool Touch();
    bool Target(FileSystemEntry& target);
    bool CreateAsFile();
    bool CreateAsDir();
    bool Exists();
    bool IsLocked();
    OrlimGUID GetAssetGUID();
    bool MakeLocal(bool flag);
    bool SetFlags(uint32_t mask, uint32_t values);
    bool MoveToTrash();
    uint64_t Size();

    bool Parent(FileSystemEntry& parent);
    bool FolderExists() { return IsDir() && Exists(); }
    bool Delete(bool recursive);
    bool CopyTo(FileSystemEntry& destination);
    bool Move(FileSystemEntry& destination);
    bool MoveByCopying(FileSystemEntry& destination);
    // On success the accessor, when given, reads and writes through the handle the lock opened.
    bool Lock(FileLockMode mode, FileAccessor* accessor);
    bool IsLocal();
    bool HasFastHash(Hash128& hash);

private:
    bool SharesHandlers(const FileEntryData& other) const
    {
        return m_Handler == other.m_Handler && m_AccessorHandler == other.m_AccessorHandler;
    }
    bool CopyThroughAccessors(FileSystemEntry& destination);
    bool DeleteSourceAfterCopy();
};

// Moves the bytes of one open accessor into another in chunks of at most 64 KiB
// from the temporary allocator; false when a read or write fails or the source
// stops short of its size.
bool CopyFileAccessorContents(FileAccessor& source, FileAccessor& destination, uint64_t size);
