/*
 * Declares a handler whose calls fall into two groups. Reading, writing, seeking and Position need
 * the stream that Open leaves in the entry, and Close ends its use. The other file calls work on
 * the entry's path, open or not. The folder getters form chains of virtual calls, so a derived
 * class can replace one link and keep the rest.
 */
#pragma once

// The local handler over the POSIX file calls; an open file is a C stdio stream
// kept in the entry's handle. Relative paths are relative to the working folder.

#include "Runtime/VirtualFileSystem/LocalFileSystem/LocalFileSystemHandler.h"

class LocalFileSystemPosix : public LocalFileSystemHandler
{
public:
    bool Open(FileEntryData& entry, FilePermission permission, FileAutoBehavior behavior) override;
    // True at the end of the file, with a count of zero; the overload without a position returns
    // false there.
    bool Read(FileEntryData& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* actualRead) override;
    bool Read(FileEntryData& entry, uint64_t size, void* buffer, uint64_t* actualRead) override;
    bool Write(FileEntryData& entry, uint64_t position, uint64_t size, const void* buffer, uint64_t* actualWritten) override;
    bool Write(FileEntryData& entry, uint64_t size, const void* buffer, uint64_t* actualWritten) override;
    bool Close(FileEntryData& entry) override;
    bool Seek(FileEntryData& entry, int64_t offset, FileOrigin origin) override;
    uint64_t Position(FileEntryData& entry) override;
    // Flushes an open stream, then cuts or extends the file by its path.
    bool SetLength(FileEntryData& entry, uint64_t length) override;
    uint64_t Size(FileEntryData& entry) override;

    bool Parent(FileEntryData& entry, std::string& parent) override;
    // Points into the entry's path; nothing is allocated.
    const char* Filename(FileEntryData& entry) override;
    bool IsDir(FileEntryData& entry) override;
    bool IsHidden(FileEntryData& entry) override;
    bool IsSymLink(FileEntryData& entry) override;
    DateTime LastModified(FileEntryData& entry) override;
    bool IsLocked(FileEntryData& entry) override;
    bool SetFlags(FileEntryData& entry, uint32_t mask, uint32_t values) override;
    bool CreateAsFile(FileEntryData& entry) override;
    bool CreateAsDir(FileEntryData& entry) override;
    bool Delete(FileEntryData& entry, bool recursive) override;
    bool Target(FileEntryData& entry, FileSystemEntry& target) override;
    bool Lock(FileEntryData& entry, FileLockMode mode) override;
    bool Copy(FileEntryData& source, FileEntryData& destination) override;
    bool AtomicMove(FileEntryData& source, FileEntryData& destination) override;
    // Adds to the list and never clears it, so results of several folders can be gathered in one
    // list.
    bool Enumerate(const char* folder, FileEntryInfoList& list, bool recursive, void** cursor, uint32_t flags) override;
    bool Exists(FileEntryData& entry) override;

    // The application folder comes from this path, the contents folder from that folder, and the
    // managed folder from the contents folder.
    std::string GetApplicationPath() const override;
    std::string GetApplicationFolder() const override;
    std::string GetApplicationManagedPath() const override;
    std::string GetApplicationContentsPath() const override;
    // Built on GetUserAppDataFolder, and empty when that is empty.
    std::string GetUserAppCacheFolder() const override;
    std::string GetUserAppDataFolder() const override;
    std::string GetUserConfigFolder() const override;
};
