/*
 * Implements file access on a local disk with POSIX and stdio calls. Open puts a stream into the
 * entry's handle; reading, writing, seeking and Close work on that stream and check it for null
 * first. Questions about a file, such as its size, kind or date, go to the disk by the entry's
 * path and need no open stream. Delete builds on Enumerate, and the folder getters build on one
 * another, so a change to one of these also changes those that call it.
 */
#include "Runtime/VirtualFileSystem/LocalFileSystem/LocalFileSystemPosix.h"
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include "Runtime/Utilities/FileVFS.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/VirtualFileSystem/FileAccessor.h"
#include "Runtime/VirtualFileSystem/FileSystemEntry.h"

static FILE* Stream(const FileEntryData& entry)
{
    // Null means that no stream is open on the entry.
    return static_cast<FILE*>(entry.m_Handle);
}

// Positions past what off_t can express would make fseeko fail; reading on from
// wherever the stream stood instead would hand out the wrong bytes.
static bool SeekFromStart(FILE* stream, uint64_t position)
{
    if (position > uint64_t(INT64_MAX))
        return false;
    return fseeko(stream, off_t(position), SEEK_SET) == 0;
}

// The permission's value indexes the mode table, so the table must keep the order of the enum.
// Read-write tries "r+b" first, which keeps the bytes of an existing file but fails on a missing
// one; "w+b" then creates it.
bool LocalFileSystemPosix::Open(FileEntryData& entry, FilePermission permission, FileAutoBehavior)
{
    static const char* const kModes[] = { "rb", "wb", "r+b", "ab" };
    // The cast turns a negative value into a very large one, so one test guards both ends of the
    // table.
    if (unsigned(permission) > kAppendPermission)
        return false;

    FILE* stream = fopen(entry.m_Path, kModes[permission]);
    if (stream == nullptr && permission == kReadWritePermission)
        stream = fopen(entry.m_Path, "w+b");
    // An "ab" stream writes at the end of the file in any case; the seek makes Position report the
    // end before the first write too.
    if (stream != nullptr && permission == kAppendPermission)
        fseeko(stream, 0, SEEK_END);

    // The fields are set after a failure as well: the null handle then tells later calls that
    // nothing is open.
    entry.m_Handle = stream;
    entry.m_Handler = this;
    entry.m_AccessorHandler = this;
    return stream != nullptr;
}

// A position at or past the end of the file is no error here: the result is true with zero bytes
// read.
bool LocalFileSystemPosix::Read(FileEntryData& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* actualRead)
{
    *actualRead = 0;
    FILE* stream = Stream(entry);
    if (stream == nullptr || !SeekFromStart(stream, position))
        return false;
    *actualRead = fread(buffer, 1, size_t(size), stream);
    // ferror yields a flag, not an errno value, and reaching the end of the file does not set it.
    entry.m_LastError = ferror(stream);
    return entry.m_LastError == 0;
}

// Goes on from the stream's current position. Getting no bytes counts as failure, so a loop can
// run until false: a 10-byte file read 8 bytes at a time gives 8, then 2, then false.
bool LocalFileSystemPosix::Read(FileEntryData& entry, uint64_t size, void* buffer, uint64_t* actualRead)
{
    *actualRead = 0;
    FILE* stream = Stream(entry);
    if (stream == nullptr)
        return false;
    *actualRead = fread(buffer, 1, size_t(size), stream);
    entry.m_LastError = ferror(stream);
    return *actualRead > 0 && entry.m_LastError == 0;
}

// Seeks, then leaves the rest to the sequential Write. The seek also meets stdio's rule that a
// stream open for both directions needs a positioning call between a read and the next write.
bool LocalFileSystemPosix::Write(FileEntryData& entry, uint64_t position, uint64_t size, const void* buffer, uint64_t* actualWritten)
{
    *actualWritten = 0;
    FILE* stream = Stream(entry);
    if (stream == nullptr || !SeekFromStart(stream, position))
        return false;
    return Write(entry, size, buffer, actualWritten);
}

bool LocalFileSystemPosix::Write(FileEntryData& entry, uint64_t size, const void* buffer, uint64_t* actualWritten)
{
    *actualWritten = 0;
    FILE* stream = Stream(entry);
    if (stream == nullptr)
        return false;
    *actualWritten = fwrite(buffer, 1, size_t(size), stream);
    // Bytes may still sit in the stdio buffer at this point, so an error in storing them can first
    // show up in Close.
    entry.m_LastError = ferror(stream);
    return entry.m_LastError == 0;
}

bool LocalFileSystemPosix::Close(FileEntryData& entry)
{
    FILE* stream = Stream(entry);
    // Closing an entry with no stream succeeds, so Close may be called twice.
    if (stream == nullptr)
        return true;
    // Cleared before fclose, because the stream must not be used again even when fclose fails.
    entry.m_Handle = nullptr;
    entry.m_LastError = 0;
    // fclose writes out what is still buffered, so a full disk may be reported here and not by
    // Write.
    if (fclose(stream) != 0)
    {
        entry.m_LastError = errno;
        return false;
    }
    return true;
}

bool LocalFileSystemPosix::Seek(FileEntryData& entry, int64_t offset, FileOrigin origin)
{
    FILE* stream = Stream(entry);
    if (stream == nullptr)
        return false;
    int whence = origin == kFileOriginEnd ? SEEK_END : origin == kFileOriginCurrent ? SEEK_CUR : SEEK_SET;
    // stdio allows a position past the end of the file; a position before its start fails.
    return fseeko(stream, off_t(offset), whence) == 0;
}

// Zero stands for the start of the file, for no open stream and for a failed ftello alike.
uint64_t LocalFileSystemPosix::Position(FileEntryData& entry)
{
    FILE* stream = Stream(entry);
    if (stream == nullptr)
        return 0;
    off_t position = ftello(stream);
    return position < 0 ? 0 : uint64_t(position);
}

bool LocalFileSystemPosix::SetLength(FileEntryData& entry, uint64_t length)
{
    if (length > uint64_t(INT64_MAX))
        return false;
    // Buffered bytes must reach the file before it is cut; flushed later, they could make it
    // longer again.
    if (Stream(entry) != nullptr)
        fflush(Stream(entry));
    // Works by path, so the entry need not be open. Growing a file this way fills the new part
    // with zeros.
    return truncate(entry.m_Path, off_t(length)) == 0;
}

// Zero is the answer for a missing file as well as for an empty one.
uint64_t LocalFileSystemPosix::Size(FileEntryData& entry)
{
    struct stat status;
    if (stat(entry.m_Path, &status) != 0)
        return 0;
    return uint64_t(status.st_size);
}

// Turns backslashes into slashes, drops trailing slashes and cuts at the last slash left: "a\b/"
// becomes "a/b" and gives "a". A bare name such as "a" has no parent here and returns false, with
// the output untouched.
bool LocalFileSystemPosix::Parent(FileEntryData& entry, std::string& parent)
{
    std::string path = entry.m_Path;
    for (char& c : path)
        if (c == '\\')
            c = '/';
    while (!path.empty() && path.back() == '/')
        path.pop_back();
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return false;
    parent.assign(path, 0, slash);
    return true;
}

// The result points into the entry's own path, so it lasts no longer than that path. A backslash
// counts as a separator only when the path has no forward slash.
const char* LocalFileSystemPosix::Filename(FileEntryData& entry)
{
    const char* slash = strrchr(entry.m_Path, '/');
    if (slash != nullptr)
        return slash + 1;
    const char* backslash = strrchr(entry.m_Path, '\\');
    return backslash != nullptr ? backslash + 1 : entry.m_Path;
}

bool LocalFileSystemPosix::IsDir(FileEntryData& entry)
{
    struct stat status;
    // stat follows links, so a link to a folder counts as a folder; Delete has to allow for that.
    return stat(entry.m_Path, &status) == 0 && S_ISDIR(status.st_mode);
}

bool LocalFileSystemPosix::IsHidden(FileEntryData&)
{
    return false;
}

bool LocalFileSystemPosix::IsSymLink(FileEntryData& entry)
{
    struct stat status;
    // lstat looks at the link itself, where stat would describe what it points to.
    return lstat(entry.m_Path, &status) == 0 && S_ISLNK(status.st_mode);
}

DateTime LocalFileSystemPosix::LastModified(FileEntryData& entry)
{
    DateTime time;
    struct stat status;
    if (stat(entry.m_Path, &status) == 0)
        UnixTimeToOrlimTime(status.st_mtime, time);
    return time;
}

bool LocalFileSystemPosix::Exists(FileEntryData& entry)
{
    // access follows links, so a link whose target is gone does not exist by this test.
    return access(entry.m_Path, F_OK) == 0;
}

bool LocalFileSystemPosix::SetFlags(FileEntryData&, uint32_t, uint32_t)
{
    return true;
}

bool LocalFileSystemPosix::CreateAsFile(FileEntryData& entry)
{
    // Mode "w" empties a file that is already there.
    FILE* stream = fopen(entry.m_Path, "w");
    if (stream == nullptr)
        return false;
    fclose(stream);
    return true;
}

bool LocalFileSystemPosix::CreateAsDir(FileEntryData& entry)
{
    // Fails when the name is taken or the folder above is missing; the process umask may take
    // further bits from the mode.
    return mkdir(entry.m_Path, 0755) == 0;
}

// Files and links are unlinked and folders removed with rmdir. A folder that still has contents
// makes rmdir fail, and that failure is how an incomplete recursive delete is reported.
bool LocalFileSystemPosix::Delete(FileEntryData& entry, bool recursive)
{
    if (!IsDir(entry))
        return unlink(entry.m_Path) == 0;

    bool isLink = IsSymLink(entry);
    // A link to a folder is never entered: only the link goes, and the contents of its target
    // stay.
    if (recursive && !isLink)
    {
        FileEntryInfoList contents;
        void* cursor = nullptr;
        // Lists one level only, since each child deletes its own contents in turn.
        Enumerate(entry.m_Path, contents, false, &cursor, kEnumerateAll);
        for (const FileEntryInfo& info : contents)
        {
            // A path cut to fit an entry names some other file: leave it, and the
            // folder with it.
            if (strnlen(info.m_Path, kFileEntryPathSize) >= kFileEntryPathSize)
                continue;
            FileSystemEntry child(info.m_Path);
            child.Delete(true);
        }
    }
    // rmdir refuses a link and unlink refuses a folder, so the choice has to follow isLink.
    return isLink ? unlink(entry.m_Path) == 0 : rmdir(entry.m_Path) == 0;
}

bool LocalFileSystemPosix::Target(FileEntryData& entry, FileSystemEntry& target)
{
    if (!IsSymLink(entry))
    {
        // An entry that is no link is its own target.
        target.Set(entry.m_Path);
        return true;
    }
    enum { kLinkBufferSize = 1024 };
    char link[kLinkBufferSize];
    ssize_t length = readlink(entry.m_Path, link, kLinkBufferSize);
    // readlink adds no terminating zero and cuts silently at the buffer's size. A length of 1024
    // may be a cut path and leaves no room for the zero, so 1023 is the longest accepted.
    if (length < 0 || length >= kLinkBufferSize)
        return false;
    link[length] = 0;
    target.Set(link);
    return true;
}

bool LocalFileSystemPosix::Lock(FileEntryData&, FileLockMode)
{
    return true;
}

// A folder is locked when something in it is in use. A file is tested by trying to take an
// exclusive lock on it and giving that lock straight back; a missing file is not locked.
bool LocalFileSystemPosix::IsLocked(FileEntryData& entry)
{
    if (IsDirectoryCreated(entry.m_Path))
    {
        std::set<std::string> contents;
        GetFolderContentsAtPath(entry.m_Path, contents);
        for (const std::string& path : contents)
            if (IsFileOrDirectoryInUse(path.c_str()))
                return true;
        return false;
    }
    if (!IsFileCreated(entry.m_Path))
        return false;

    // A copy is opened, so the caller's handle is not overwritten.
    FileEntryData probe(entry);
    // A file that cannot be opened for reading is reported as locked.
    if (!Open(probe, kReadPermission, 0))
        return true;
    int descriptor = fileno(Stream(probe));
    // flock locks belong to the open stream, so one held through another stream conflicts even
    // within this process. LOCK_NB makes the call fail at once where it would otherwise wait.
    bool lockFailed = flock(descriptor, LOCK_EX | LOCK_NB) != 0;
    if (!lockFailed)
        flock(descriptor, LOCK_UN | LOCK_NB);
    Close(probe);
    return lockFailed;
}

bool LocalFileSystemPosix::AtomicMove(FileEntryData& source, FileEntryData& destination)
{
    // rename replaces an existing destination file in one step, but it fails when the two paths
    // lie on different file systems.
    return rename(ToAbsolute(source.m_Path).c_str(), ToAbsolute(destination.m_Path).c_str()) == 0;
}

bool LocalFileSystemPosix::Copy(FileEntryData& source, FileEntryData& destination)
{
    FileAccessor from;
    FileAccessor to;
    if (!from.Open(source.m_Path, kReadPermission, 0) || !to.Open(destination.m_Path, kWritePermission, 0))
        return false;
    uint64_t size = from.Size();
    // Opening the destination for writing has already created or emptied it, so an empty source
    // needs no copying.
    if (size == 0)
        return true;
    bool copied = CopyFileAccessorContents(from, to, size);
    // Close comes first in the test so that it runs even after a failed copy; its own failure also
    // fails the copy.
    return to.Close() && copied;
}

static bool NameIsHidden(const char* name)
{
    return name[0] == '.';
}

// Hidden and visible items answer to separate flags: kSkipFiles alone keeps a hidden file, and
// kSkipHiddenFiles alone keeps a visible one. kSkipDotNames drops hidden items of both kinds.
static bool SkippedByFlags(const FileEntryInfo& info, bool hidden, uint32_t flags)
{
    if (flags == 0)
        return false;
    if (info.m_IsDirectory)
    {
        if (flags & (hidden ? kSkipHiddenFolders : kSkipFolders))
            return true;
    }
    else if (flags & (hidden ? kSkipHiddenFiles : kSkipFiles))
        return true;
    return (flags & kSkipDotNames) && hidden;
}

// Appends to the list without clearing it. A subfolder that cannot be opened stops the listing
// with false, and the items found so far stay in the list. The cursor is merely passed down.
bool LocalFileSystemPosix::Enumerate(const char* folder, FileEntryInfoList& list, bool recursive, void** cursor, uint32_t flags)
{
    DIR* listing = opendir(folder);
    if (listing == nullptr)
        return false;

    std::string prefix = folder;
    if (prefix.empty() || prefix.back() != '/')
        prefix += '/';

    bool result = true;
    while (struct dirent* found = readdir(listing))
    {
        const char* name = found->d_name;
        // Following these two would list the folder itself again, or climb out of it.
        if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
            continue;

        std::string path = prefix + name;
        FileEntryInfo info;
        size_t length = std::min(path.size(), size_t(kFileEntryInfoPathSize - 1));
        memcpy(info.m_Path, path.data(), length);
        info.m_Path[length] = 0;
        info.m_LastModified = DateTime();
        info.m_IsDirectory = 0;
        info.m_IsSymLink = 0;
        info.m_IsHidden = NameIsHidden(name);

        // A path cut to fit names some other file, perhaps a folder above this
        // one: its status is not read and it is never descended into.
        bool complete = length == path.size();
        struct stat status;
        if (complete && stat(info.m_Path, &status) == 0)
        {
            info.m_IsDirectory = S_ISDIR(status.st_mode);
            UnixTimeToOrlimTime(status.st_mtime, info.m_LastModified);
        }
        // A second look with lstat, because the stat above has already followed the link.
        if (complete && lstat(info.m_Path, &status) == 0)
            info.m_IsSymLink = S_ISLNK(status.st_mode);

        // A folder skipped here is not descended into either, even in a recursive listing.
        if (SkippedByFlags(info, info.m_IsHidden, flags))
            continue;
        list.push_back(info);

        if (complete && info.m_IsDirectory && recursive && !Enumerate(path.c_str(), list, recursive, cursor, flags))
        {
            result = false;
            break;
        }
    }
    closedir(listing);
    return result;
}

std::string LocalFileSystemPosix::GetApplicationPath() const
{
    return applicationPath;
}

std::string LocalFileSystemPosix::GetApplicationFolder() const
{
    return DeleteLastPathNameComponent(GetApplicationPath());
}

std::string LocalFileSystemPosix::GetApplicationManagedPath() const
{
    return AppendPathName(GetApplicationContentsPath(), "Managed");
}

std::string LocalFileSystemPosix::GetApplicationContentsPath() const
{
    return AppendPathName(GetApplicationFolder(), "Data");
}

std::string LocalFileSystemPosix::GetUserAppCacheFolder() const
{
    std::string dataFolder = GetUserAppDataFolder();
    // With no data folder there is no cache folder: an empty path is passed on, not a "Caches"
    // folder relative to the working folder.
    if (dataFolder.empty())
        return std::string();
    std::string caches = AppendPathName(dataFolder, "Caches");
    CreateDirectory(caches.c_str());
    return caches;
}

std::string LocalFileSystemPosix::GetUserAppDataFolder() const
{
    return GetUserConfigFolder();
}

std::string LocalFileSystemPosix::GetUserConfigFolder() const
{
    const char* home = getenv("HOME");
    // An unset or empty HOME gives an empty path, which callers must take as having no folder.
    if (home == nullptr || home[0] == 0)
        return std::string();
    std::string folder = AppendPathName(home, ".config/orlim3d");
    if (access(folder.c_str(), F_OK) != 0)
    {
        printf_console("Creating user config folder: %s\n", folder.c_str());
        // Mode 0700 keeps the folder to its owner.
        mkdir(folder.c_str(), 0700);
    }
    return folder;
}
