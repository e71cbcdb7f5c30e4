/*
 * Forwards file operations to the accessor handler bound in the accessor's own copy of an entry.
 * Open takes that copy after closing any file opened before, and the later calls hand the same
 * copy to the handler, so its open-file state stays here. Without a bound handler reads, writes
 * and seeks fail, and position and size are zero.
 */
#include "Runtime/VirtualFileSystem/FileAccessor.h"

FileAccessor::~FileAccessor()
{
    if (m_Opened && m_Entry.m_AccessorHandler != nullptr)
        m_Entry.m_AccessorHandler->Close(m_Entry);
}

bool FileAccessor::Open(const FileSystemEntry& entry, FilePermission permission, FileAutoBehavior behavior)
{
    // Reopening must not lose the handle of the file opened before.
    if (m_Opened && m_Entry.m_AccessorHandler != nullptr)
        m_Entry.m_AccessorHandler->Close(m_Entry);
    // The handler opens the copy, so the caller's entry is left unchanged and can be opened again
    // elsewhere.
    m_Entry = entry;
    // Set before the outcome is known, so Close and the destructor call the handler even after an
    // open that failed.
    m_Opened = true;
    if (m_Entry.m_AccessorHandler == nullptr)
        return false;
    return m_Entry.m_AccessorHandler->Open(m_Entry, permission, behavior);
}

bool FileAccessor::Open(const char* path, FilePermission permission, FileAutoBehavior behavior)
{
    // The temporary entry chooses the handler for the path; only the copy taken from it lives on.
    return Open(FileSystemEntry(path), permission, behavior);
}

bool FileAccessor::Close()
{
    // Closing an accessor that was never opened counts as success, while one opened without a
    // handler reports failure.
    if (!m_Opened)
        return true;
    if (m_Entry.m_AccessorHandler == nullptr)
        return false;
    return m_Entry.m_AccessorHandler->Close(m_Entry);
}

bool FileAccessor::Read(uint64_t size, void* buffer, uint64_t* actualRead)
{
    return m_Entry.m_AccessorHandler != nullptr && m_Entry.m_AccessorHandler->Read(m_Entry, size, buffer, actualRead);
}

bool FileAccessor::Read(uint64_t position, uint64_t size, void* buffer, uint64_t* actualRead)
{
    return m_Entry.m_AccessorHandler != nullptr && m_Entry.m_AccessorHandler->Read(m_Entry, position, size, buffer, actualRead);
}

bool FileAccessor::Write(uint64_t size, const void* buffer, uint64_t* actualWritten)
{
    return m_Entry.m_AccessorHandler != nullptr && m_Entry.m_AccessorHandler->Write(m_Entry, size, buffer, actualWritten);
}

bool FileAccessor::Write(uint64_t position, uint64_t size, const void* buffer, uint64_t* actualWritten)
{
    return m_Entry.m_AccessorHandler != nullptr && m_Entry.m_AccessorHandler->Write(m_Entry, position, size, buffer, actualWritten);
}

bool FileAccessor::Seek(int64_t offset, FileOrigin origin)
{
    return m_Entry.m_AccessorHandler != nullptr && m_Entry.m_AccessorHandler->Seek(m_Entry, offset, origin);
}

uint64_t FileAccessor::Position()
{
    // Zero can mean the start of the file or no handler at all.
    return m_Entry.m_AccessorHandler != nullptr ? m_Entry.m_AccessorHandler->Position(m_Entry) : 0;
}

uint64_t FileAccessor::Size()
{
    return m_Entry.m_AccessorHandler != nullptr ? m_Entry.m_AccessorHandler->Size(m_Entry) : 0;
}

bool FileAccessor::SetLength(uint64_t length)
{
    return m_Entry.m_AccessorHandler != nullptr && m_Entry.m_AccessorHandler->SetLength(m_Entry, length);
}
