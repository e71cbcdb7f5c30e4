/*
 * Answers local disk operations on Linux by handing paths and streams to the linuxfiles calls, and
 * keeps the decisions on flags, name length and locking here. A lock lives on the stream in the
 * entry's m_Handle, which ties Lock to Open and Close. The application folders are all derived
 * from the one application path.
 */
#include "Runtime/VirtualFileSystem/LocalFileSystem/LocalFileSystemLinux.h"
#include <cstdio>
#include "PlatformLayer/LocalFileSystem/LinuxFileCalls.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/VirtualFileSystem/FileSystemEntry.h"

LocalFileSystemHandler* CreatePlatformLocalFileSystem()
{
    return ORLIM_NEW(LocalFileSystemLinux, kMemFile)();
}

void DestroyPlatformLocalFileSystem(LocalFileSystemHandler* handler)
{
    // Uses the same memory label as the creation above; the two must stay paired.
    ORLIM_DELETE(handler, kMemFile);
}

bool LocalFileSystemLinux::IsHidden(FileEntryData& entry)
{
    return linuxfiles::IsHiddenName(Filename(entry));
}

// Hiding cannot be stored without renaming, so a request succeeds only when the
// file already is what was asked for.
bool LocalFileSystemLinux::SetFlags(FileEntryData& entry, uint32_t mask, uint32_t values)
{
    enum { kHiddenFlag = 4 };
    // Other flags are accepted without effect: mask 3 returns true at once, while mask 4 with
    // values 4 succeeds only for a name that is already hidden.
    if ((mask & kHiddenFlag) == 0)
        return true;
    return IsHidden(entry) == ((values & kHiddenFlag) != 0);
}

bool LocalFileSystemLinux::FileNameFits(const char* name)
{
    return linuxfiles::FileNameFits(name);
}

std::string LocalFileSystemLinux::ApplicationPathForExecutable(const std::string& executable)
{
    return linuxfiles::ApplicationPathForExecutable(executable);
}

bool LocalFileSystemLinux::CreateAsFile(FileEntryData& entry)
{
    enum { kMaxNameUnits = 255 };
    const size_t units = linuxfiles::FileNameUnits(Filename(entry));
    // A name of exactly 255 units is logged but still created; one of 256 is logged and refused
    // before the disk is touched.
    if (units >= kMaxNameUnits)
        ErrorString("str.length >= 255");
    return units <= kMaxNameUnits && linuxfiles::CreateNewFile(entry.m_Path);
}

bool LocalFileSystemLinux::MoveToTrash(FileEntryData& entry)
{
    // Does not recurse, and the qualified name keeps the call on the Posix version even if a
    // derived class overrides Delete.
    return LocalFileSystemPosix::Delete(entry, false);
}

bool LocalFileSystemLinux::Target(FileEntryData& entry, FileSystemEntry& target)
{
    target.Set(linuxfiles::ResolvedPath(entry.m_Path).c_str());
    return true;
}

bool LocalFileSystemLinux::Lock(FileEntryData& entry, FileLockMode mode)
{
    if (mode != kFileLockUnlock)
    {
        // A stream that is already open is reused; otherwise one is opened and kept in the entry
        // for as long as the lock is held.
        if (entry.m_Handle == nullptr && !Open(entry, kReadWritePermission, 1))
            return false;
        if (!linuxfiles::LockStream(static_cast<FILE*>(entry.m_Handle), int(mode)))
        {
            // This also closes a stream that was open before the call, so after a failed lock the
            // entry must be opened again.
            Close(entry);
            return false;
        }
        return true;
    }
    // Unlocking needs the stream that took the lock and closes it on success; an entry without one
    // gets false.
    if (entry.m_Handle != nullptr && linuxfiles::UnlockStream(static_cast<FILE*>(entry.m_Handle)))
        return Close(entry);
    return false;
}

bool LocalFileSystemLinux::Copy(FileEntryData& source, FileEntryData& destination)
{
    // Relative paths are resolved against the handler's stored current directory, not that of the
    // process.
    return linuxfiles::CopyFile(ToAbsolute(source.m_Path), ToAbsolute(destination.m_Path));
}

bool LocalFileSystemLinux::Touch(FileEntryData& entry)
{
    return linuxfiles::TouchFile(entry.m_Path);
}

std::string LocalFileSystemLinux::GetApplicationPath() const
{
    return linuxfiles::ApplicationPath();
}

std::string LocalFileSystemLinux::GetApplicationFolder() const
{
    return DeleteLastPathNameComponent(GetApplicationPath());
}

std::string LocalFileSystemLinux::GetApplicationManagedPath() const
{
    // With an application path of "/opt/Tool", the contents are in "/opt/Tool/Contents" and this
    // gives "/opt/Tool/Contents/Frameworks/Managed".
    return AppendPathName(GetApplicationContentsPath(), "Frameworks/Managed");
}

std::string LocalFileSystemLinux::GetApplicationContentsPath() const
{
    return AppendPathName(GetApplicationPath(), "Contents");
}

std::string LocalFileSystemLinux::GetUserAppCacheFolder() const
{
    return linuxfiles::UserAppCacheFolder();
}

std::string LocalFileSystemLinux::GetUserAppDataFolder() const
{
    return linuxfiles::UserAppDataFolder();
}

std::string LocalFileSystemLinux::LastErrorMessage() const
{
    return linuxfiles::LastErrorMessage();
}
