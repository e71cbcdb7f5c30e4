/*
 * Declares an accessor for one file at a time, which copies an entry on opening, works through the
 * handler in that copy and closes the file when destroyed.
 */
#pragma once

// An open file: its own copy of the entry, which holds the handler's open-file state.

#include "Runtime/VirtualFileSystem/FileSystemEntry.h"

class FileAccessor
{
public:
    FileAccessor() : m_Opened(false) {}
    virtual ~FileAccessor();

    bool Open(const FileSystemEntry& entry, FilePermission permission, FileAutoBehavior behavior);
    bool Open(const char* path, FilePermission permission, FileAutoBehavior behavior);
    bool Close();

    bool Read(uint64_t size, void* buffer, uint64_t* actualRead);
    bool Read(uint64_t position, uint64_t size, void* buffer, uint64_t* actualRead);
    bool Write(uint64_t size, const void* buffer, uint64_t* actualWritten);
    bool Write(uint64_t position, uint64_t size, const void* buffer, uint64_t* actualWritten);
    bool Seek(int64_t offset, FileOrigin origin);
    uint64_t Position();
    uint64_t Size();
    bool SetLength(uint64_t length);

    const FileEntryData& Entry() const { return m_Entry; }

private:
    // Two accessors with the same entry would both close its handle, so copying is forbidden.
    FileAccessor(const FileAccessor&) = delete;
    FileAccessor& operator=(const FileAccessor&) = delete;
    // FileSystemEntry::Lock writes the locked entry straight into m_Entry.
    friend class FileSystemEntry;

    FileEntryData m_Entry;
    bool m_Opened;
};
