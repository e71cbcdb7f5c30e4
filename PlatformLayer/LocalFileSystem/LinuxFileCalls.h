#pragma once

// What the Linux system itself offers for local files, beyond the POSIX calls the
// engine's local handler makes: hidden names, links, locks, copies, times and the
// application and user folders. Plain system calls over paths and streams; the
// engine's file-system handler builds on them.

#include <cstdio>
#include <string>

namespace linuxfiles
{
// Linux keeps no hidden flag in a file's status: a name beginning with "." is hidden.
bool IsHiddenName(const char* name);
// Whether a file name of this UTF-8 text is shorter than the 255 UTF-16 units a
// name may have.
bool FileNameFits(const char* name);
// The UTF-16 units of a file name given as UTF-8.
size_t FileNameUnits(const char* name);
// Makes an empty file; false when it exists already or cannot be made.
bool CreateNewFile(const char* path);
// The path with every symbolic link resolved, or the path itself when it cannot be.
std::string ResolvedPath(const char* path);
// A lock on an open stream's file that does not wait; mode is the lock operation.
bool LockStream(FILE* stream, int mode);
bool UnlockStream(FILE* stream);
// Copies a regular file's bytes and permission bits, or a folder with everything in
// it; both paths absolute, the source's links resolved first. An existing destination
// is never replaced: the copy fails.
bool CopyFile(const std::string& source, const std::string& destination);
// Sets the file's times to now.
bool TouchFile(const char* path);

// The bundle an executable at <bundle>/Contents/MacOS/<name> belongs to, else the
// executable itself.
std::string ApplicationPathForExecutable(const std::string& executable);
// The application path of the running executable, found once.
std::string ApplicationPath();
// Under the home folder; empty without one.
std::string UserAppCacheFolder();
std::string UserAppDataFolder();
// The system's text for the current errno.
std::string LastErrorMessage();
}
