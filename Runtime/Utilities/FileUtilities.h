#pragma once

// Small policies over the virtual file system: create only when missing, delete only
// when present, move only into an existing parent, unique temporary files, and the
// application and user folders of the file system service.

#include <cstddef>
#include <string>

struct DateTime;

bool CreateAsDirectoryIfNotExists(const char* path);
bool CreateAsFileIfNotExists(const char* path);
bool DeleteFileOrDirectoryIfExists(const char* path, bool recursive);
bool MoveFileOrDirectory(const std::string& from, const std::string& to);
// Creates the folder and every missing parent; true when the folder exists afterwards.
bool CreateDirectoryRecursive(const std::string& path);

// base + 32 GUID digits. The file is created empty in the same step that picks the
// name, so no one else can take the name in between; empty when no name fits a path.
std::string GetUniqueTempPath(const std::string& base);
std::string GetUniqueTempPathInProject();
bool IsDirectoryWritable(const std::string& folder);
bool IsParentDirectoryCreated(const std::string& path);
std::string GetProjectRelativePath(const std::string& path);

DateTime GetContentModificationDate(const std::string& path);
bool SetContentModificationDateToCurrentTime(const std::string& path);
std::string ResolveSymlinks(const std::string& path);
bool IsSymlink(const std::string& path);

// Names that file scans skip: hidden files, version-control folders, editor backups.
bool ShouldIgnoreFile(const char* name, size_t length);

std::string GetApplicationPath();
void SetApplicationPath(const std::string& path);
std::string GetApplicationFolder();
std::string GetApplicationContentsPath();
std::string GetApplicationManagedPath();
std::string GetUserAppDataFolder();
std::string GetUserAppCacheFolder();
std::string GetUserConfigFolder();
