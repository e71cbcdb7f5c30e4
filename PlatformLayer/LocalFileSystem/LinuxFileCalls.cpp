/*
 * Creates, locks, touches and copies files, measures file names, and works out the paths of the
 * application and its per-user folders, all over POSIX and Linux calls. CopyFile resolves its
 * source and hands it to CopyTree, which calls itself for the contents of folders and sends other
 * files through CopyRegularFile to CopyDescriptorContents. The folder functions only build paths
 * and create nothing. Failed system calls leave their reason in errno, which LastErrorMessage
 * turns into text, so it has to be asked before another call overwrites it.
 */
#include "PlatformLayer/LocalFileSystem/LinuxFileCalls.h"
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/PathNameUtility.h"

// Caches are kept per user under a fixed reverse-domain name.
static const char* const kUserAppCacheFolderName = "com.orlim3d.OrlimEditor";

// An unset HOME gives the same empty string as an empty one, so callers need a single test.
static std::string HomeFolder()
{
    const char* home = getenv("HOME");
    return home != nullptr ? std::string(home) : std::string();
}

bool linuxfiles::IsHiddenName(const char* name)
{
    return name[0] == '.';
}

// Counts the name's length in UTF-16 units directly from its UTF-8 bytes. Continuation bytes are
// skipped, so "é" with its two bytes counts as 1, and a four-byte character as 2.
size_t linuxfiles::FileNameUnits(const char* name)
{
    size_t units = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p)
    {
        if ((*p & 0xC0) == 0x80)
            continue;
        // Characters outside the basic plane take a surrogate pair.
        units += *p >= 0xF0 ? 2 : 1;
    }
    return units;
}

bool linuxfiles::FileNameFits(const char* name)
{
    enum { kMaxNameUnits = 255 };
    return FileNameUnits(name) < kMaxNameUnits;
}

bool linuxfiles::CreateNewFile(const char* path)
{
    // O_EXCL makes the test for an existing file and the creation one step: an existing path, even
    // a dangling link, makes the call fail and is left untouched. The process umask narrows the
    // 0666.
    int descriptor = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0)
        return false;
    close(descriptor);
    return true;
}

std::string linuxfiles::ResolvedPath(const char* path)
{
    char* resolved = realpath(path, nullptr);
    // A path that cannot be resolved, for example because it does not exist, comes back unchanged.
    // realpath allocates its result, which is copied here before being freed; freeing null does
    // nothing.
    std::string result = resolved != nullptr ? resolved : path;
    free(resolved);
    return result;
}

bool linuxfiles::LockStream(FILE* stream, int mode)
{
    // LOCK_NB makes a lock held elsewhere an immediate false instead of a wait. mode is one of
    // flock's operations, LOCK_SH or LOCK_EX.
    return flock(fileno(stream), mode | LOCK_NB) == 0;
}

bool linuxfiles::UnlockStream(FILE* stream)
{
    return flock(fileno(stream), LOCK_UN | LOCK_NB) == 0;
}

static bool CopyDescriptorContents(int from, int to)
{
    enum { kChunkSize = 64 * 1024 };
    char* buffer = static_cast<char*>(ORLIM_MALLOC(kMemTempAlloc, kChunkSize));
    bool ok = true;
    for (;;)
    {
        ssize_t got = read(from, buffer, kChunkSize);
        // A read or write interrupted by a signal has moved no data and is simply repeated.
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
        {
            ok = got == 0;
            break;
        }
        // write may take less than it was offered, so the rest is offered again from where it
        // stopped. A write of 0 bytes counts as failure, which keeps this loop from spinning.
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

static bool CopyRegularFile(const char* source, const std::string& destination)
{
    int from = open(source, O_RDONLY | O_CLOEXEC);
    if (from < 0)
        return false;
    struct stat status;
    // The status is taken from the open descriptor, so the type and the permissions belong to the
    // very file being read.
    bool ok = fstat(from, &status) == 0 && S_ISREG(status.st_mode);
    int to = ok ? open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, status.st_mode & 07777) : -1;
    ok = to >= 0 && CopyDescriptorContents(from, to);
    // close can report a write error that was held back until then, so its result counts towards
    // success.
    if (to >= 0 && close(to) != 0)
        ok = false;
    close(from);
    return ok;
}

// Links inside a copied folder stay links: only the source itself is resolved.
static bool CopyTree(const std::string& source, const std::string& destination)
{
    struct stat status;
    if (lstat(source.c_str(), &status) != 0)
        return false;
    if (S_ISLNK(status.st_mode))
    {
        char target[PATH_MAX];
        ssize_t length = readlink(source.c_str(), target, sizeof(target) - 1);
        if (length < 0)
            return false;
        // readlink does not terminate the text; the one byte held back from its size leaves room
        // for this.
        target[length] = 0;
        return symlink(target, destination.c_str()) == 0;
    }
    if (!S_ISDIR(status.st_mode))
        return CopyRegularFile(source.c_str(), destination);
    // The owner gets full access for now, since a read-only source folder (0555) would otherwise
    // give a copy that nothing can be created in. mkdir also refuses an existing folder, so trees
    // are not merged.
    if (mkdir(destination.c_str(), (status.st_mode & 07777) | S_IRWXU) != 0)
        return false;
    DIR* folder = opendir(source.c_str());
    if (folder == nullptr)
        return false;
    bool ok = true;
    while (dirent* item = readdir(folder))
    {
        if (strcmp(item->d_name, ".") == 0 || strcmp(item->d_name, "..") == 0)
            continue;
        if (!CopyTree(AppendPathName(source, item->d_name), AppendPathName(destination, item->d_name)))
        {
            ok = false;
            break;
        }
    }
    closedir(folder);
    if (ok)
        chmod(destination.c_str(), status.st_mode & 07777);
    return ok;
}

bool linuxfiles::CopyFile(const std::string& source, const std::string& destination)
{
    char* resolved = realpath(source.c_str(), nullptr);
    if (resolved == nullptr)
        return false;
    struct stat existing;
    // lstat looks at the destination itself, so a link whose target is gone still counts as
    // existing and stops the copy.
    bool ok = lstat(destination.c_str(), &existing) != 0 && CopyTree(resolved, destination);
    free(resolved);
    return ok;
}

bool linuxfiles::TouchFile(const char* path)
{
    // Null times set both access and modification time to now. A missing file is not created; the
    // call fails.
    return utimensat(AT_FDCWD, path, nullptr, 0) == 0;
}

std::string linuxfiles::ApplicationPathForExecutable(const std::string& executable)
{
    std::string macOSFolder = DeleteLastPathNameComponent(executable);
    std::string contentsFolder = DeleteLastPathNameComponent(macOSFolder);
    // Only the layout Contents/MacOS directly above the executable counts as a bundle:
    // /opt/Orlim.app/Contents/MacOS/Orlim gives /opt/Orlim.app. Everything else yields the
    // executable's own path.
    if (GetLastPathNameComponent(macOSFolder) == "MacOS" && GetLastPathNameComponent(contentsFolder) == "Contents")
    {
        std::string bundle = DeleteLastPathNameComponent(contentsFolder);
        if (!bundle.empty())
            return bundle;
    }
    return executable;
}

std::string linuxfiles::ApplicationPath()
{
    // Worked out on the first call and kept for the life of the process, an empty result after a
    // failed readlink included.
    static const std::string path = []
    {
        char executable[PATH_MAX];
        ssize_t length = readlink("/proc/self/exe", executable, sizeof(executable) - 1);
        if (length <= 0)
            return std::string();
        executable[length] = 0;
        return ApplicationPathForExecutable(executable);
    }();
    return path;
}

std::string linuxfiles::UserAppCacheFolder()
{
    std::string home = HomeFolder();
    if (home.empty())
        return std::string();
    return AppendPathName(AppendPathName(home, "Library/Caches/"), kUserAppCacheFolderName);
}

std::string linuxfiles::UserAppDataFolder()
{
    std::string home = HomeFolder();
    if (home.empty())
        return std::string();
    return AppendPathName(home, "Library/Orlim");
}

std::string linuxfiles::LastErrorMessage()
{
    return strerror(errno);
}
