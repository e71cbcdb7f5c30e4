/*
 * Binds a path to the handlers that serve it, forwards file operations to them, and copies and
 * moves files between handlers. Set clears the entry, stores the path and lets the handler chosen
 * for it do the binding; an unbound entry answers with false, zero or an empty value. CopyTo
 * leaves the work to the handler when both entries share handlers and otherwise streams the bytes
 * through two FileAccessors. Move first tries an atomic move and falls back to a copy followed by
 * a delete.
 */
#include "Runtime/VirtualFileSystem/FileSystemEntry.h"
#include <algorithm>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/VirtualFileSystem/FileAccessor.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/VirtualFileSystem/LocalFileSystem/LocalFileSystemHandler.h"

enum { kCopyChunkSize = 64 * 1024 };

// A path of kFileEntryPathSize characters leaves no room for the terminating null, so the length
// must stay below that size.
static bool FitsFileEntry(const char* path)
{
    return strnlen(path, kFileEntryPathSize) < kFileEntryPathSize;
}

static bool IsSamePath(const char* a, const char* b)
{
    // Made absolute first, so that a relative and a full spelling of one file compare equal.
    return GetFileSystem().ToAbsolute(a) == GetFileSystem().ToAbsolute(b);
}

// True for the folder itself as well as for what lies below it.
static bool IsInsideFolder(const char* path, const char* folder)
{
    std::string absolutePath = GetFileSystem().ToAbsolute(path);
    std::string absoluteFolder = GetFileSystem().ToAbsolute(folder);
    // At least one character is kept, so the root stays "/".
    while (absoluteFolder.size() > 1 && absoluteFolder.back() == '/')
        absoluteFolder.pop_back();
    if (absolutePath == absoluteFolder)
        return true;
    // The closing slash keeps neighbours apart: "/a/bc" starts with "/a/b" but not with "/a/b/".
    // The root already ends in one, and "//" would match no ordinary path.
    if (absoluteFolder != "/")
        absoluteFolder += '/';
    return absolutePath.compare(0, absoluteFolder.size(), absoluteFolder) == 0;
}

FileSystemEntry::FileSystemEntry(const char* path)
{
    Set(path);
}

// Binds to the given handler without asking the mounted ones; with null the entry holds only its
// path.
FileSystemEntry::FileSystemEntry(const char* path, FileSystemHandler* handler)
{
    SetPathText(path);
    ConvertSeparatorsToOrlim(m_Path);
    if (handler != nullptr)
        handler->InitializeFileEntry(*this);
}

void FileSystemEntry::Set(const char* path)
{
    // The path may lie in this entry's own buffer, which the reset below clears.
    char original[kFileEntryPathSize];
    const char* handlerPath = path;
    // Compared as integers because the order of pointers into unrelated objects is not defined by
    // the language.
    uintptr_t address = reinterpret_cast<uintptr_t>(path);
    uintptr_t buffer = reinterpret_cast<uintptr_t>(m_Path);
    if (address >= buffer && address < buffer + kFileEntryPathSize)
    {
        memcpy(original, m_Path, kFileEntryPathSize);
        // The offset is kept, so a pointer into the middle of the path, such as the result of
        // Filename, still names the same text.
        handlerPath = original + (address - buffer);
    }

    *static_cast<FileEntryData*>(this) = FileEntryData();
    SetPathText(handlerPath);
    ConvertSeparatorsToOrlim(m_Path);

    // The handler is chosen by the path as the caller wrote it.
    if (!FileSystemIsMounted())
        return;
    FileSystemHandler* handler = GetFileSystem().GetHandlerForPath(handlerPath);
    if (handler != nullptr)
        handler->InitializeFileEntry(*this);
}

// Points into m_Path, so the result lasts only until the entry is set again. "/a/b.txt" gives
// "b.txt", and a path that ends in a slash gives an empty name. Backslashes count only when there
// is no forward slash.
const char* FileSystemEntry::Filename() const
{
    const char* slash = strrchr(m_Path, '/');
    if (slash != nullptr)
        return slash + 1;
    const char* backslash = strrchr(m_Path, '\\');
    return backslash != nullptr ? backslash + 1 : m_Path;
}

bool FileSystemEntry::IsDir() { return m_Handler != nullptr && m_Handler->IsDir(*this); }
bool FileSystemEntry::isHidden() { return m_Handler != nullptr && m_Handler->IsHidden(*this); }
bool FileSystemEntry::IsSymLink() { return m_Handler != nullptr && m_Handler->IsSymLink(*this); }
DateTime FileSystemEntry::LastModified() { return m_Handler != nullptr ? m_Handler->LastModified(*this) : DateTime(); }
bool FileSystemEntry::Touch() { return m_Handler != nullptr && m_Handler->Touch(*this); }
bool FileSystemEntry::Target(FileSystemEntry& target) { return m_Handler != nullptr && m_Handler->Target(*this, target); }
bool FileSystemEntry::CreateAsFile() { return m_Handler != nullptr && m_Handler->CreateAsFile(*this); }
bool FileSystemEntry::CreateAsDir() { return m_Handler != nullptr && m_Handler->CreateAsDir(*this); }
bool FileSystemEntry::Exists() { return m_Handler != nullptr && m_Handler->Exists(*this); }
bool FileSystemEntry::IsLocked() { return m_Handler != nullptr && m_Handler->IsLocked(*this); }
OrlimGUID FileSystemEntry::GetAssetGUID() { return m_Handler != nullptr ? m_Handler->GetAssetGUID(*this) : OrlimGUID(); }
bool FileSystemEntry::MakeLocal(bool flag) { return m_Handler != nullptr && m_Handler->MakeLocal(*this, flag); }
bool FileSystemEntry::SetFlags(uint32_t mask, uint32_t values) { return m_Handler != nullptr && m_Handler->SetFlags(*this, mask, values); }
bool FileSystemEntry::MoveToTrash() { return m_Handler != nullptr && m_Handler->MoveToTrash(*this); }
// The size comes from the accessor handler, not from m_Handler as in the calls above.
uint64_t FileSystemEntry::Size() { return m_AccessorHandler != nullptr ? m_AccessorHandler->Size(*this) : 0; }

bool FileSystemEntry::Parent(FileSystemEntry& parent)
{
    std::string parentPath;
    if (m_Handler == nullptr || !m_Handler->Parent(*this, parentPath))
        return false;
    // Set chooses a handler afresh, so the parent may be served by another one than this entry. On
    // failure the parent is left as it was.
    parent.Set(parentPath.c_str());
    return true;
}

bool FileSystemEntry::Delete(bool recursive)
{
    if (m_Handler == nullptr)
        return false;
    const bool deleted = m_Handler->Delete(*this, recursive);
    // Runs after a failed delete too, which does no harm since it acts only on an empty memory
    // handler.
    if (FileSystemIsMounted())
        GetFileSystem().UnmountMemoryFileSystemIfEmpty(m_Handler);
    return deleted;
}

// True only when exactly size bytes went across. 150000 bytes go as two chunks of 65536 and one of
// 18928 when every read is filled.
bool CopyFileAccessorContents(FileAccessor& source, FileAccessor& destination, uint64_t size)
{
    if (size == 0)
        return true;
    size_t chunkSize = size_t(std::min<uint64_t>(size, kCopyChunkSize));
    void* buffer = ORLIM_MALLOC(kMemTempAlloc, chunkSize);
    uint64_t total = 0;
    while (total < size)
    {
        uint64_t read = 0;
        uint64_t written = 0;
        // A read of nothing means the source ended before size; without this test the loop would
        // not end.
        if (!source.Read(std::min<uint64_t>(chunkSize, size - total), buffer, &read) || read == 0)
            break;
        if (!destination.Write(read, buffer, &written))
            break;
        total += written;
        // A destination that takes less than it was given would otherwise loop forever.
        if (written != read)
            break;
    }
    ORLIM_FREE(kMemTempAlloc, buffer);
    return total == size;
}

// The early returns leave the closing of both files to the accessors' destructors.
bool FileSystemEntry::CopyThroughAccessors(FileSystemEntry& destination)
{
    FileAccessor source;
    FileAccessor target;
    if (!source.Open(*this, kReadPermission, 0) || !target.Open(destination, kWritePermission, 0))
        return false;
    uint64_t size = source.Size();
    // Opening the target for writing is all that an empty source needs.
    if (size == 0)
        return true;
    bool copied = CopyFileAccessorContents(source, target, size);
    // Closed by hand because an error may surface only on closing, and the destructor would drop
    // that result.
    bool closed = target.Close();
    return copied && closed;
}

// Replaces whatever is at the destination. A folder copy that fails midway leaves the children
// copied so far in place.
bool FileSystemEntry::CopyTo(FileSystemEntry& destination)
{
    if (m_Handler == nullptr || destination.m_Handler == nullptr)
        return false;

    // The destination is deleted first: a copy onto the source itself, or of a
    // folder into itself, would destroy what it copies.
    bool isFolder = IsDir();
    if (isFolder ? IsInsideFolder(destination.m_Path, m_Path) : IsSamePath(destination.m_Path, m_Path))
        return false;

    // The result is ignored because there may be nothing to delete. The handler is called
    // directly, not through the entry's Delete, which could unmount an emptied memory handler just
    // before the copy fills it.
    destination.m_Handler->Delete(destination, true);

    if (isFolder)
    {
        destination.CreateAsDir();
        FileEntryInfoList contents;
        // Only the direct children are listed; each child folder copies its own contents through
        // the recursive CopyTo below.
        GetFileSystem().Enumerate(m_Path, contents, false, kEnumerateAll);
        std::string destinationFolder = destination.m_Path;
        for (const FileEntryInfo& info : contents)
        {
            FileSystemEntry child(info.m_Path);
            std::string childDestination = destinationFolder + "/" + child.Filename();
            // A cut path would name some other file.
            if (!FitsFileEntry(info.m_Path) || !FitsFileEntry(childDestination.c_str()))
                return false;
            FileSystemEntry childTarget(childDestination.c_str());
            if (!child.CopyTo(childTarget))
                return false;
        }
        return true;
    }

    // Shared handlers can copy by their own means, without passing the bytes through a buffer
    // here.
    if (SharesHandlers(destination))
        return m_Handler->Copy(*this, destination);

    return CopyThroughAccessors(destination);
}

bool FileSystemEntry::DeleteSourceAfterCopy()
{
    if (m_Handler == nullptr)
        return false;
    // Recursive, because the source may be a folder with its contents.
    const bool deleted = m_Handler->Delete(*this, true);
    if (FileSystemIsMounted())
        GetFileSystem().UnmountMemoryFileSystemIfEmpty(m_Handler);
    return deleted;
}

// A failed atomic move is not final: the copy is tried next, and it also serves entries with
// different handlers.
bool FileSystemEntry::Move(FileSystemEntry& destination)
{
    if (m_Handler != nullptr && SharesHandlers(destination) && m_Handler->AtomicMove(*this, destination))
        return true;
    return MoveByCopying(destination);
}

// The source is deleted only after a complete copy, so a failed copy leaves it alone. When only
// the delete fails, the result is false although the destination is complete.
bool FileSystemEntry::MoveByCopying(FileSystemEntry& destination)
{
    if (!CopyTo(destination))
        return false;
    return DeleteSourceAfterCopy();
}

bool FileSystemEntry::Lock(FileLockMode mode, FileAccessor* accessor)
{
    if (m_Handler == nullptr || !m_Handler->Lock(*this, mode))
        return false;
    if (accessor != nullptr)
    {
        // The accessor gets the locked entry together with its handle, so the caller can read and
        // write through it without a separate Open.
        accessor->m_Entry = *this;
        accessor->m_Entry.m_Handle = m_Handle;
    }
    return true;
}

bool FileSystemEntry::IsLocal()
{
    // Asks the local handler about the entry, whichever handler the entry is bound to.
    return FileSystemIsMounted() && GetFileSystem().LocalFileSystem()->Exists(*this);
}

bool FileSystemEntry::HasFastHash(Hash128& hash)
{
    hash = Hash128();
    // Files found by the local handler report no fast hash, and the caller gets the default value
    // set above.
    if (IsLocal())
        return false;
    return m_Handler != nullptr && m_Handler->HasFastHash(*this, hash);
}
