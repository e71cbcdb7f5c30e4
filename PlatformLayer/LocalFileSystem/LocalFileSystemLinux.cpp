/*
 * Carries out local file operations with direct Linux calls and works out the application and user
 * folders. File operations take an entry whose m_Path names the file; locking also uses m_Handle,
 * which keeps the stream open from a successful lock until its release. Failure comes back as
 * false, and LastErrorMessage reads errno as it stands, so it must be asked before another call
 * changes it. The application folders derive from one path found once per process, the user
 * folders from HOME at each call.
 */
#include "PlatformLayer/LocalFileSystem/LocalFileSystemLinux.h"
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include "PlatformLayer/LocalFileSystem/LocalFileSystem.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/VirtualFileSystem/FileSystemEntry.h"

// Caches are kept per user under a fixed reverse-domain name.
static const char* const kUserAppCacheFolderName = "com.orlim3d.OrlimEditor";

LocalFileSystemHandler* CreatePlatformLocalFileSystem()
{
    return ORLIM_NEW(LocalFileSystemLinux, kMemFile)();
}

// Must receive a handler made by CreatePlatformLocalFileSystem: both sides use the kMemFile label.
void DestroyPlatformLocalFileSystem(LocalFileSystemHandler* handler)
{
    ORLIM_DELETE(handler, kMemFile);
}

// An unset HOME and an empty one both give an empty string, which the user folder getters pass on
// instead of building a path from the root.
static std::string HomeFolder()
{
    const char* home = getenv("HOME");
    return home != nullptr ? std::string(home) : std::string();
}

// Linux keeps no hidden flag in a file's status: a name beginning with "." is
// what makes a file hidden here.
bool LocalFileSystemLinux::IsHidden(FileEntryData& entry)
{
    return Filename(entry)[0] == '.';
}

// Hiding cannot be stored without renaming, so a request succeeds only when the
// file already is what was asked for.
bool LocalFileSystemLinux::SetFlags(FileEntryData& entry, uint32_t mask, uint32_t values)
{
    enum { kHiddenFlag = 4 };
    // Requests that leave the hidden bit out of the mask succeed without looking at the file,
    // whatever the other bits ask.
    if ((mask & kHiddenFlag) == 0)
        return true;
    return IsHidden(entry) == ((values & kHiddenFlag) != 0);
}

bool LocalFileSystemLinux::FileNameFits(const char* name)
{
    enum { kMaxNameUnits = 255 };
    size_t units = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p)
    {
        // Continuation bytes (10xxxxxx) add nothing, so each character is counted at its lead
        // byte: C3 A9 gives 1 unit, F0 9F 98 80 gives 2.
        if ((*p & 0xC0) == 0x80)
            continue;
        // Characters outside the basic plane take a surrogate pair.
        units += *p >= 0xF0 ? 2 : 1;
    }
    return units < kMaxNameUnits;
}

bool LocalFileSystemLinux::CreateAsFile(FileEntryData& entry)
{
    if (!FileNameFits(Filename(entry)))
        return false;
    // O_EXCL makes the existence check and the creation one step, so a file made by another
    // process in between is not opened by mistake.
    int descriptor = open(entry.m_Path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0)
        return false;
    close(descriptor);
    return true;
}

bool LocalFileSystemLinux::MoveToTrash(FileEntryData& entry)
{
    return LocalFileSystemPosix::Delete(entry, false);
}

bool LocalFileSystemLinux::Target(FileEntryData& entry, FileSystemEntry& target)
{
    // With a null buffer realpath allocates the result, which is freed below; on failure it is
    // null, the entry's own path is used and free does nothing.
    char* resolved = realpath(entry.m_Path, nullptr);
    target.Set(resolved != nullptr ? resolved : entry.m_Path);
    free(resolved);
    return true;
}

// The mode's value goes straight to flock, so the lock modes must equal its operations. LOCK_NB
// makes a held lock fail at once instead of waiting. A failed lock also closes the entry, and
// unlocking needs a handle that is still open.
bool LocalFileSystemLinux::Lock(FileEntryData& entry, FileLockMode mode)
{
    if (mode != kFileLockUnlock)
    {
        if (entry.m_Handle == nullptr && !Open(entry, kReadWritePermission, 1))
            return false;
        if (flock(fileno(static_cast<FILE*>(entry.m_Handle)), int(mode) | LOCK_NB) != 0)
        {
            Close(entry);
            return false;
        }
        return true;
    }
    if (entry.m_Handle != nullptr && flock(fileno(static_cast<FILE*>(entry.m_Handle)), LOCK_UN | LOCK_NB) == 0)
        return Close(entry);
    return false;
}

// Copies from the current position of one descriptor to the other until read returns 0. A file of
// 100000 bytes takes reads of 65536 and 34464 bytes, then the empty one.
static bool CopyDescriptorContents(int from, int to)
{
    enum { kChunkSize = 64 * 1024 };
    char* buffer = static_cast<char*>(ORLIM_MALLOC(kMemTempAlloc, kChunkSize));
    bool ok = true;
    for (;;)
    {
        ssize_t got = read(from, buffer, kChunkSize);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
        {
            ok = got == 0;
            break;
        }
        // A write may take fewer bytes than asked, so the rest is offered again from done. A write
        // of 0 bytes counts as failure, which keeps the loop from spinning.
        for (ssize_t done = 0; ok && done < got;)
        {
            ssize_t put = write(to, buffer + done, size_t(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            ok = put > 0;
            done += put > 0 ? put : 0;
        }
        if (!ok)
            break;
    }
    ORLIM_FREE(kMemTempAlloc, buffer);
    return ok;
}

bool LocalFileSystemLinux::Copy(FileEntryData& source, FileEntryData& destination)
{
    char* resolved = realpath(ToAbsolute(source.m_Path).c_str(), nullptr);
    if (resolved == nullptr)
        return false;
    int from = open(resolved, O_RDONLY | O_CLOEXEC);
    free(resolved);
    if (from < 0)
        return false;

    struct stat status;
    bool ok = fstat(from, &status) == 0 && S_ISREG(status.st_mode);
    int to = ok ? open(ToAbsolute(destination.m_Path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, status.st_mode & 07777) : -1;
    ok = to >= 0 && CopyDescriptorContents(from, to);
    // Some file systems report a failed write only at close, so its result decides success too.
    if (to >= 0 && close(to) != 0)
        ok = false;
    close(from);
    return ok;
}

bool LocalFileSystemLinux::Touch(FileEntryData& entry)
{
    return utimensat(AT_FDCWD, entry.m_Path, nullptr, 0) == 0;
}

std::string LocalFileSystemLinux::ApplicationPathForExecutable(const std::string& executable)
{
    // Strips one component at a time: /games/Game.app/Contents/MacOS/OrlimPlayer yields the MacOS
    // folder, then Contents, then /games/Game.app. Both folder names must match, and a bundle that
    // would be empty falls back to the executable.
    std::string macOSFolder = DeleteLastPathNameComponent(executable);
    std::string contentsFolder = DeleteLastPathNameComponent(macOSFolder);
    if (GetLastPathNameComponent(macOSFolder) == "MacOS" && GetLastPathNameComponent(contentsFolder) == "Contents")
    {
        std::string bundle = DeleteLastPathNameComponent(contentsFolder);
        if (!bundle.empty())
            return bundle;
    }
    return executable;
}

std::string LocalFileSystemLinux::GetApplicationPath() const
{
    static const std::string path = []
    {
        char executable[PATH_MAX];
        // readlink writes no terminator, so one byte of the buffer is kept free for it. An empty
        // result is remembered like a found path.
        ssize_t length = readlink("/proc/self/exe", executable, sizeof(executable) - 1);
        if (length <= 0)
            return std::string();
        executable[length] = 0;
        return ApplicationPathForExecutable(executable);
    }();
    return path;
}

std::string LocalFileSystemLinux::GetApplicationFolder() const
{
    return DeleteLastPathNameComponent(GetApplicationPath());
}

std::string LocalFileSystemLinux::GetApplicationManagedPath() const
{
    return AppendPathName(GetApplicationContentsPath(), "Frameworks/Managed");
}

std::string LocalFileSystemLinux::GetApplicationContentsPath() const
{
    return AppendPathName(GetApplicationPath(), "Contents");
}

std::string LocalFileSystemLinux::GetUserAppCacheFolder() const
{
    std::string home = HomeFolder();
    if (home.empty())
        return std::string();
    return AppendPathName(AppendPathName(home, "Library/Caches/"), kUserAppCacheFolderName);
}

std::string LocalFileSystemLinux::GetUserAppDataFolder() const
{
    std::string home = HomeFolder();
    if (home.empty())
        return std::string();
    return AppendPathName(home, "Library/Orlim");
}

std::string LocalFileSystemLinux::LastErrorMessage() const
{
    return strerror(errno);
}
