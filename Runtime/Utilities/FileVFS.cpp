/*
 * Reads, writes, lists and replaces files, mostly through the virtual file system. A File owns an
 * entry, which names the file and carries its lock, and an accessor, which moves the bytes;
 * opening creates both and Release undoes them. The free functions build a short-lived entry,
 * accessor or File for one operation each. WriteBytesToFileReplacing and its helpers instead use
 * system calls directly, because they depend on file locks, flushing and an atomic rename.
 */
#include "Runtime/Utilities/FileVFS.h"
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/VirtualFileSystem/FileAccessor.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/VirtualFileSystem/LocalFileSystem/LocalFileSystemHandler.h"

enum { kOpenAttempts = 5 };
static const double kOpenRetryDelaySeconds = 0.2;
static const rlim_t kOpenFileLimit = 10240;

File::File()
    : m_Entry(nullptr)
    , m_Accessor(nullptr)
    , m_Position(0)
{
}

File::~File()
{
    Close();
}

bool File::Open(const char* path, Permission permission, uint32_t autoBehavior)
{
    FileSystemEntry entry(path);
    return OpenFileSystemEntry(entry, permission, autoBehavior);
}

bool File::OpenFileSystemEntry(const FileSystemEntry& entry, Permission permission, uint32_t autoBehavior)
{
    // Lets go of the former file first, so a File can be opened again without leaving its old
    // entry, accessor or lock behind.
    Release();
    m_Position = 0;
    m_Entry = ORLIM_NEW(FileSystemEntry, kMemResource)(entry);
    m_Accessor = ORLIM_NEW(FileAccessor, kMemResource)();

    // With the retry flag a failing open makes five tries with four waits of 0.2 seconds, so it
    // blocks the calling thread for at least 0.8 seconds.
    int attempts = (autoBehavior & kFileAutoBehaviorRetry) ? kOpenAttempts : 1;
    for (int attempt = 0; attempt < attempts; ++attempt)
    {
        if (attempt != 0)
            Thread::Sleep(kOpenRetryDelaySeconds);
        // The permission is converted by value, so Permission and FilePermission must keep
        // matching numbers; Lock needs the same of LockMode and FileLockMode.
        if (m_Accessor->Open(*m_Entry, FilePermission(permission), 0))
            return true;
    }
    Close();
    return false;
}

// A lock opens a stream of its own on the entry; it goes with the file, or its
// descriptor would outlive every owner.
static void ReleaseLock(FileSystemEntry& entry)
{
    if (entry.m_Handle != nullptr)
        entry.Lock(kFileLockUnlock, nullptr);
}

bool File::Close()
{
    bool result = true;
    if (m_Accessor != nullptr && !m_Accessor->Close())
    {
        // The message takes the path from m_Entry, so Release has to come later.
        ErrorString(std::string("Closing file ") + m_Entry->Path());
        result = false;
    }
    Release();
    return result;
}

void File::Release()
{
    // The unlock goes through the entry, so it must run before the entry is deleted.
    if (m_Entry != nullptr)
        ReleaseLock(*m_Entry);
    if (m_Accessor != nullptr)
        m_Accessor->Close();
    ORLIM_DELETE(m_Accessor, kMemResource);
    ORLIM_DELETE(m_Entry, kMemResource);
}

size_t File::Read(uint64_t position, void* buffer, size_t size)
{
    uint64_t read = 0;
    if (m_Accessor == nullptr)
        return 0;
    // The accessor's own result is not passed on: a failed or short read shows in the returned
    // count, which callers compare with the size they asked for, as ReadFromFile does.
    m_Accessor->Read(position, size, buffer, &read);
    m_Position = position + read;
    return size_t(read);
}

size_t File::Read(void* buffer, size_t size)
{
    uint64_t read = 0;
    if (m_Accessor == nullptr)
        return 0;
    m_Accessor->Read(size, buffer, &read);
    // The accessor keeps the place for calls without an offset; m_Position follows it by the bytes
    // really moved, not by the size asked for.
    m_Position += read;
    return size_t(read);
}

bool File::Write(const void* buffer, size_t size)
{
    uint64_t written = 0;
    if (m_Accessor == nullptr)
        return false;
    bool ok = m_Accessor->Write(size, buffer, &written);
    m_Position += written;
    // A partial write counts as a failure, though m_Position has already moved past the bytes that
    // were written.
    return ok && written == size;
}

bool File::Write(uint64_t position, const void* buffer, size_t size)
{
    uint64_t written = 0;
    if (m_Accessor == nullptr)
        return false;
    bool ok = m_Accessor->Write(position, size, buffer, &written);
    m_Position = position + written;
    return ok && written == size;
}

uint64_t File::GetFileLength()
{
    return m_Entry != nullptr ? m_Entry->Size() : 0;
}

bool File::SetFileLength(uint64_t length)
{
    return m_Accessor != nullptr && m_Accessor->SetLength(length);
}

bool File::Lock(LockMode mode, bool)
{
    return m_Entry != nullptr && m_Entry->Lock(FileLockMode(mode), nullptr);
}

void File::SetCurrentDirectory(const std::string& path)
{
    GetFileSystem().SetCurrentDirectory(path);
}

std::string File::GetCurrentDirectory()
{
    return GetFileSystem().CurrentDirectory();
}

void File::CleanupClass()
{
    LocalFileSystemHandler::SetCurrentDirectory(std::string());
}

bool IsDirectoryCreated(const char* path)
{
    FileSystemEntry entry(GetFileSystem().ToAbsolute(path).c_str());
    return entry.FolderExists();
}

// A folder does not count here, while IsPathCreated accepts either kind.
bool IsFileCreated(const char* path)
{
    FileSystemEntry entry(GetFileSystem().ToAbsolute(path).c_str());
    return entry.Exists() && !entry.IsDir();
}

bool IsPathCreated(const char* path)
{
    FileSystemEntry entry(path);
    return entry.Exists();
}

bool isHiddenFile(const char* path)
{
    FileSystemEntry entry(path);
    return entry.isHidden();
}

bool IsAbsoluteFilePath(const char* path)
{
    return GetFileSystem().IsAbsoluteFilePath(path);
}

std::string PathToAbsolutePath(const char* path)
{
    return GetFileSystem().ToAbsolute(path);
}

uint64_t GetFileLength(const char* path)
{
    FileSystemEntry entry(path);
    return entry.Size();
}

bool SetFileFlags(const char* path, uint32_t mask, uint32_t values)
{
    FileSystemEntry entry(path);
    return entry.SetFlags(mask, values);
}

bool IsFileOrDirectoryInUse(const char* path)
{
    FileSystemEntry entry(path);
    return entry.IsLocked();
}

// Adds to contents without clearing it, so several listings can be gathered in one set, sorted and
// free of duplicates.
static void InsertListedPaths(const char* path, std::set<std::string>& contents, bool recursive)
{
    FileEntryInfoList list;
    GetFileSystem().Enumerate(path, list, recursive, kEnumerateAll);
    for (const FileEntryInfo& info : list)
        contents.insert(info.m_Path);
}

bool GetFolderContentsAtPath(const char* path, std::set<std::string>& contents)
{
    InsertListedPaths(path, contents, false);
    return true;
}

bool GetDeepFolderContentsAtPath(const char* path, std::set<std::string>& contents)
{
    InsertListedPaths(path, contents, true);
    return true;
}

// Reads a whole file into a growable buffer: the output is either complete or
// empty, never half filled; a failed open leaves it as it was. A reported size
// is trusted only as far as bytes arrive: beyond the first step the buffer grows
// with the data, so a handler that claims more than it holds cannot make it
// allocate what is not there.
enum { kWholeFileFirstStep = 64 * 1024 * 1024 };

template<class Buffer>
static bool ReadWholeFile(Buffer& buffer, const char* path)
{
    FileSystemEntry entry(path);
    uint64_t size = entry.Size();
    FileAccessor accessor;
    if (!accessor.Open(entry, kReadPermission, 0))
        return false;
    // No object in memory can be larger than PTRDIFF_MAX; the test also keeps the size_t
    // conversions below from cutting the value on a 32-bit build.
    if (size > uint64_t(PTRDIFF_MAX))
    {
        ErrorString(std::string("File size of '") + path + "' is out of range");
        // Swapping with a fresh buffer also gives the memory back, which clearing alone may keep.
        Buffer().swap(buffer);
        return false;
    }

    uint64_t total = 0;
    bool ok = true;
    // A 200 MB file gets 64 MB, then 128, then 200 as the data arrives. An empty file gets size 0,
    // skips the loop and succeeds.
    buffer.resize(size_t(std::min<uint64_t>(size, kWholeFileFirstStep)));
    while (ok && total < size)
    {
        // Grows only when full, so after a short read the next one fills the room that is left.
        // Since total < size, a resize adds at least one byte.
        if (total == buffer.size())
            buffer.resize(size_t(std::min<uint64_t>(size, uint64_t(buffer.size()) * 2)));
        uint64_t read = 0;
        // Zero bytes before the reported size is a failure: the file is shorter than it claimed,
        // and the loop would otherwise never end.
        ok = accessor.Read(buffer.size() - total, &buffer[size_t(total)], &read) && read != 0;
        total += read;
    }
    accessor.Close();
    if (!ok)
        Buffer().swap(buffer);
    return ok;
}

bool ReadBufferFromFile(dynamic_array<uint8_t>& buffer, const char* path)
{
    return ReadWholeFile(buffer, path);
}

bool ReadStringFromFile(std::string& text, const char* path)
{
    if (!ReadWholeFile(text, path))
    {
        // Clears the text after a failed open too, where ReadWholeFile leaves it alone;
        // ReadBufferFromFile keeps the old contents in that case.
        text.clear();
        return false;
    }
    return true;
}

bool ReadFromFile(const char* path, void* buffer, uint64_t position, size_t size)
{
    File file;
    if (!file.Open(path, File::kReadPermission))
        return false;
    // A file that ends before position + size gives false, though the buffer may already hold the
    // part that was read.
    return file.Read(position, buffer, size) == size;
}

bool WriteBytesToFile(const void* data, size_t size, const char* path)
{
    FileAccessor accessor;
    if (!accessor.Open(path, kWritePermission, 0))
        return false;
    uint64_t written = 0;
    return accessor.Write(0, size, data, &written);
}

namespace
{
    const char kReplacingSuffix[] = ".XXXXXX";

    // A temporary of ours is "<name>.XXXXXX"; its writer holds a lock on it until it is renamed,
    // so one nobody holds was left by a writer that died.
    void RemoveStaleTemporaries(const std::string& path)
    {
        const std::string folder = DeleteLastPathNameComponent(path);
        const std::string prefix = GetLastPathNameComponent(path) + ".";
        // The prefix already has the dot, so 2 is taken off for the suffix's own dot and its
        // terminator: for "save.dat", 9 + 8 - 2 = 15, the length of "save.dat.a1B2c3".
        const size_t nameLength = prefix.size() + sizeof(kReplacingSuffix) - 2;
        DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
        if (dir == nullptr)
            return;
        while (const dirent* entry = readdir(dir))
        {
            const std::string name = entry->d_name;
            if (name.size() != nameLength || name.compare(0, prefix.size(), prefix) != 0)
                continue;
            const std::string temporary = AppendPathName(folder, name);
            // flock needs an open descriptor. O_NOFOLLOW makes the open fail on a symbolic link,
            // which is then skipped.
            const int fd = open(temporary.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
            if (fd < 0)
                continue;
            // LOCK_NB returns at once when a writer holds the lock, instead of waiting for it to
            // finish.
            if (flock(fd, LOCK_EX | LOCK_NB) == 0)
                unlink(temporary.c_str());
            close(fd);
        }
        closedir(dir);
    }

    bool WriteWhole(int fd, const void* data, size_t size)
    {
        for (size_t written = 0; written < size;)
        {
            const ssize_t n = write(fd, static_cast<const char*>(data) + written, size - written);
            // An interrupting signal is no failure, so the write is tried again. A partial write
            // moves on by n, and a result of 0 is an error so that the loop cannot spin.
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            written += size_t(n);
        }
        return true;
    }
}

// Each step runs only if the one before succeeded, and the target is untouched until the rename,
// which swaps the name over in one step: a reader opening it gets the old file or the new one,
// never a mix.
bool WriteBytesToFileReplacing(const void* data, size_t size, const char* path)
{
    const std::string target = path;
    RemoveStaleTemporaries(target);
    // The temporary sits beside the target because rename works only within one file system.
    // mkostemp writes its chosen letters over the X's, so temporary then holds the real name.
    std::string temporary = target + kReplacingSuffix;
    const int fd = mkostemp(&temporary[0], O_CLOEXEC);
    if (fd < 0)
        return false;
    // Held until the rename: a concurrent clean-up leaves a temporary being written alone.
    bool ok = flock(fd, LOCK_EX) == 0;
    // The data is flushed before the name changes over; otherwise a crash soon after the rename
    // could leave the target short or empty.
    ok = ok && WriteWhole(fd, data, size) && fsync(fd) == 0;
    ok = ok && rename(temporary.c_str(), target.c_str()) == 0;
    // unlink and close may set errno themselves, so the value left by the failing step is kept for
    // the caller.
    const int savedErrno = errno;
    if (!ok)
        unlink(temporary.c_str());
    // Closing also drops the lock, so it comes after the rename or the unlink.
    close(fd);
    errno = savedErrno;
    return ok;
}

bool DeleteFile(const char* path)
{
    return GetFileSystem().Delete(path, false);
}

bool DeleteFileOrDirectory(const char* path)
{
    return GetFileSystem().Delete(path, true);
}

bool CreateDirectory(const char* path)
{
    // A file in the way is a failure, while a folder already there is a success, so callers need
    // not test for it first.
    if (IsFileCreated(path))
        return false;
    if (IsDirectoryCreated(path))
        return true;
    FileSystemEntry entry(path);
    if (entry.CreateAsDir())
        return true;
    printf_console("CreateDirectory '%s' failed: %s\n", PathToAbsolutePath(path).c_str(),
                   GetFileSystem().LastErrorMessage().c_str());
    return false;
}

bool CreateFile(const char* path, int, int)
{
    // Missing parents are not created: the folder has to exist beforehand.
    if (!IsDirectoryCreated(DeleteLastPathNameComponent(path).c_str()))
        return false;
    FileSystemEntry entry(path);
    return entry.CreateAsFile();
}

bool MoveReplaceFile(const char* from, const char* to)
{
    FileSystemEntry source(from);
    // Folders are refused before anything moves; MoveFileOrDirectory is the call that takes them.
    if (source.FolderExists())
    {
        ErrorString(std::string("Path ") + from + " is a directory");
        return false;
    }
    FileSystemEntry destination(to);
    return source.Move(destination);
}

// A process that may not raise its hard limit takes the most it may.
void SetupFileLimits()
{
    struct rlimit limit = { kOpenFileLimit, kOpenFileLimit };
    if (setrlimit(RLIMIT_NOFILE, &limit) == 0)
        return;
    printf_console("setrlimit() failed with errno=%d\n", errno);
    struct rlimit current;
    if (getrlimit(RLIMIT_NOFILE, &current) != 0 || current.rlim_cur >= current.rlim_max)
        return;
    // Raising the soft limit up to the hard one needs no privilege: an ordinary process with
    // limits of 1024 and 4096 is refused 10240 above and gets 4096 here.
    current.rlim_cur = current.rlim_max;
    setrlimit(RLIMIT_NOFILE, &current);
}
