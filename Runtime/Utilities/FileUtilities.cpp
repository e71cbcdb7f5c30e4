/*
 * Wraps file system entries in checks that decide whether an operation may go ahead. Most
 * functions load the path into a FileSystemEntry through SetEntry, which refuses a path that does
 * not fit, and then ask the entry to act. Files that must be new go through CreateFileExclusively,
 * which the temporary-file functions and CreateAsFileIfNotExists share. Failures come back as
 * false, an empty string, a default date or the unchanged path, depending on the return type.
 */
#include "Runtime/Utilities/FileUtilities.h"
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include "Runtime/Utilities/DateTime.h"
#include "Runtime/Utilities/FileVFS.h"
#include "Runtime/Utilities/OrlimGUID.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/VirtualFileSystem/FileSystemEntry.h"
#include "Runtime/VirtualFileSystem/LocalFileSystem/LocalFileSystemHandler.h"

namespace
{
// An entry holds a path of limited length and would silently name a shorter one.
bool SetEntry(FileSystemEntry& entry, const char* path)
{
    // The path and its terminator must both fit, so the longest path accepted has
    // kFileEntryPathSize - 1 bytes.
    if (strnlen(path, kFileEntryPathSize) >= kFileEntryPathSize)
        return false;
    entry.Set(path);
    return true;
}

// A taken name is kept apart from a failure: CreateUniqueTempFile tries another name after the
// first but gives up after the second.
enum CreateResult
{
    kCreated,
    kAlreadyExists,
    kCreateFailed,
};

// On the local disk the test for an existing file and the creation are one system
// call, so a file that appears in between is never truncated or handed out twice.
CreateResult CreateFileExclusively(FileSystemEntry& entry)
{
    // The mount test comes first, so this line asks the service for its local handler only once it
    // is mounted.
    if (FileSystemIsMounted() && entry.m_Handler == GetFileSystem().LocalFileSystem())
    {
        // O_EXCL makes open fail with EEXIST on a path that exists, even as a symbolic link,
        // rather than open it.
        int fd = open(entry.Path(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
        {
            close(fd);
            return kCreated;
        }
        return errno == EEXIST ? kAlreadyExists : kCreateFailed;
    }
    if (entry.Exists())
        return kAlreadyExists;
    return entry.CreateAsFile() ? kCreated : kCreateFailed;
}

// Picks base + a fresh GUID and creates the file there; false when it cannot be created.
bool CreateUniqueTempFile(const std::string& base, std::string& path)
{
    // Only a taken name leads to another round; a failure of another kind ends the loop, so a
    // folder that refuses new files cannot keep it running.
    for (;;)
    {
        OrlimGUID guid;
        guid.Init();
        path = base + GUIDToString(guid);
        FileSystemEntry entry;
        if (!SetEntry(entry, path.c_str()))
        {
            path.clear();
            return false;
        }
        CreateResult result = CreateFileExclusively(entry);
        if (result != kAlreadyExists)
            return result == kCreated;
    }
}
}

bool CreateDirectoryRecursive(const std::string& path)
{
    if (path.empty())
        return false;
    if (IsDirectoryCreated(path.c_str()))
        return true;
    // Parents come first: with only "a" present, "a/b/c" creates "a/b" and then "a/b/c". The
    // parent != path test stops the recursion at a path that has no shorter parent.
    const std::string parent = DeleteLastPathNameComponent(path);
    if (!parent.empty() && parent != path && !CreateDirectoryRecursive(parent))
        return false;
    return CreateDirectory(path.c_str());
}

bool CreateAsDirectoryIfNotExists(const char* path)
{
    FileSystemEntry entry;
    if (!SetEntry(entry, path))
        return false;
    // A file already in the folder's place is a failure; it is not replaced.
    if (entry.Exists())
        return entry.IsDir();
    return entry.CreateAsDir();
}

bool CreateAsFileIfNotExists(const char* path)
{
    FileSystemEntry entry;
    if (!SetEntry(entry, path))
        return false;
    switch (CreateFileExclusively(entry))
    {
        case kCreated: return true;
        case kAlreadyExists: return !entry.IsDir();
        default: return false;
    }
}

bool DeleteFileOrDirectoryIfExists(const char* path, bool recursive)
{
    FileSystemEntry entry;
    if (!SetEntry(entry, path) || !entry.Exists())
        return false;
    return entry.Delete(recursive);
}

bool MoveFileOrDirectory(const std::string& from, const std::string& to)
{
    if (!IsParentDirectoryCreated(to))
        return false;
    // A rename that only changes letter case must go ahead on a case-insensitive disk.
    if (ToLower(from) != ToLower(to) && IsDirectoryCreated(to.c_str()))
        return false;
    FileSystemEntry source, destination;
    if (!SetEntry(source, from.c_str()) || !SetEntry(destination, to.c_str()))
        return false;
    return source.Move(destination);
}

std::string GetUniqueTempPath(const std::string& base)
{
    std::string path;
    CreateUniqueTempFile(base, path);
    return path;
}

std::string GetUniqueTempPathInProject()
{
    return GetUniqueTempPath("Temp/OrlimTempFile-");
}

// Finds out by creating a real file and deleting it again, so missing permissions, a read-only
// disk and a missing folder all give false.
bool IsDirectoryWritable(const std::string& folder)
{
    std::string path;
    if (!CreateUniqueTempFile(AppendPathName(folder, "OrlimTempFile-"), path))
        return false;
    FileSystemEntry entry(path.c_str());
    entry.Delete(false);
    return true;
}

bool IsParentDirectoryCreated(const std::string& path)
{
    // A bare name is relative to the current directory, which is taken to exist.
    if (path.find('/') == std::string::npos)
        return true;
    return IsDirectoryCreated(DeleteLastPathNameComponent(path).c_str());
}

std::string GetProjectRelativePath(const std::string& path)
{
    // The closing slash keeps siblings out: with "/work/game" as the current directory,
    // "/work/game2/a" does not match. Case is ignored in the test only; the result is cut from the
    // path as given.
    std::string prefix = ToLower(File::GetCurrentDirectory()) + '/';
    if (ToLower(path).compare(0, prefix.size(), prefix) != 0)
        return std::string();
    return StandardizePathName(path.substr(prefix.size()));
}

DateTime GetContentModificationDate(const std::string& path)
{
    FileSystemEntry entry;
    // A path too long for an entry gives the default stamp, the start of 1970.
    if (!SetEntry(entry, path.c_str()))
        return DateTime();
    return entry.LastModified();
}

bool SetContentModificationDateToCurrentTime(const std::string& path)
{
    FileSystemEntry entry;
    return SetEntry(entry, path.c_str()) && entry.Touch();
}

// Gives back the path as it came whenever there is no link to follow or its target cannot be had.
std::string ResolveSymlinks(const std::string& path)
{
    FileSystemEntry entry;
    if (path.empty() || !SetEntry(entry, path.c_str()) || !entry.IsSymLink())
        return path;
    FileSystemEntry target;
    if (!entry.Target(target))
        return path;
    return target.Path();
}

bool IsSymlink(const std::string& path)
{
    FileSystemEntry entry;
    return SetEntry(entry, path.c_str()) && entry.IsSymLink();
}

bool ShouldIgnoreFile(const char* name, size_t length)
{
    // The length test must come first: for an empty name, name[length - 1] would read outside it.
    if (length == 0 || name[0] == '.' || name[length - 1] == '~')
        return true;
    if (length == 3 && StrNICmp(name, "cvs", 3) == 0)
        return true;
    // "Notes.TMP" is skipped, while a file named just "tmp" is not.
    return length >= 4 && EndsWithCaseInsensitive(name, length, ".tmp", 4);
}

// These accessors forward to the file system service, which holds the paths; nothing is cached
// here.
std::string GetApplicationPath() { return GetFileSystem().GetApplicationPath(); }
void SetApplicationPath(const std::string& path) { GetFileSystem().SetApplicationPath(path.c_str()); }
std::string GetApplicationFolder() { return GetFileSystem().GetApplicationFolder(); }
std::string GetApplicationContentsPath() { return GetFileSystem().GetApplicationContentsPath(); }
std::string GetApplicationManagedPath() { return GetFileSystem().GetApplicationManagedPath(); }
std::string GetUserAppDataFolder() { return GetFileSystem().GetUserAppDataFolder(); }
std::string GetUserAppCacheFolder() { return GetFileSystem().GetUserAppCacheFolder(); }
std::string GetUserConfigFolder() { return GetFileSystem().GetUserConfigFolder(); }
