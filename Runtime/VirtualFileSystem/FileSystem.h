#pragma once

// The root of the virtual file system: the local handler, which claims every
// path, and a stack of handlers mounted at run time, searched last mounted first.

#include <string>
#include "Runtime/Utilities/dynamic_array.h"
#include "Runtime/VirtualFileSystem/FileSystemHandler.h"

class LocalFileSystemHandler;
class MemoryFileSystem;

// The memory handler's mount point.
extern const char* const kMemoryFileSystemMountPoint;

class FileSystem
{
public:
    static void Start();
    static void Shutdown();
    static void StaticInitialize(void* userData);
    static void StaticDestroy(void* userData);

    void MountHandler(FileSystemHandler* handler);
    void UnmountHandler(FileSystemHandler* handler);
    const dynamic_array<FileSystemHandler*>& MountedHandlers() const { return m_Handlers; }
    // The owned memory handler enters the stack here and leaves it when a delete or a
    // move through the root or an entry leaves it empty.
    void MountMemoryFileSystem();
    MemoryFileSystem* GetMemoryFileSystem() const { return m_MemoryFileSystem; }
    // After a delete through handler: unmounts the memory handler once it holds nothing.
    void UnmountMemoryFileSystemIfEmpty(FileSystemHandler* handler);

    FileSystemHandler* GetHandlerForPath(const char* path) const;
    LocalFileSystemHandler* LocalFileSystem() const { return m_LocalFileSystem; }

    std::string ToAbsolute(const char* path) const;
    bool IsAbsoluteFilePath(const char* path) const;
    bool CreatePath(const char* path);
    bool Delete(const char* path, bool recursive);
    bool MoveToTrash(const char* path);
    bool Enumerate(const char* path, FileEntryInfoList& list, bool recursive, uint32_t flags);

    std::string GetApplicationPath() const;
    std::string GetApplicationFolder() const;
    std::string GetApplicationContentsPath() const;
    std::string GetApplicationManagedPath() const;
    std::string GetUserAppDataFolder() const;
    std::string GetUserAppCacheFolder() const;
    std::string GetUserConfigFolder() const;
    std::string LastErrorMessage() const;
    int LastError() const;
    std::string GetErrorMessage(int code) const;

    std::string CurrentDirectory() const;
    // Returns the previous current directory.
    std::string SetCurrentDirectory(const std::string& path);
    void SetApplicationPath(const char* path);

    // Made and destroyed by Start and Shutdown only.
    FileSystem();
    ~FileSystem();

private:
    FileSystem(const FileSystem&) = delete;
    FileSystem& operator=(const FileSystem&) = delete;

    LocalFileSystemHandler* m_LocalFileSystem;
    MemoryFileSystem* m_MemoryFileSystem;
    dynamic_array<FileSystemHandler*> m_Handlers;
};

extern FileSystem* gFileSystem;
inline FileSystem& GetFileSystem() { return *gFileSystem; }
inline bool FileSystemIsMounted() { return gFileSystem != nullptr; }
