#pragma once

// The local handler of the Linux player: the POSIX handler with the system's
// own services for hidden names, links, locks, copies, times and the
// application and user folders.

#include <string>
#include "Runtime/VirtualFileSystem/LocalFileSystem/LocalFileSystemPosix.h"

class LocalFileSystemLinux : public LocalFileSystemPosix
{
public:
    bool IsHidden(FileEntryData& entry) override;
    bool SetFlags(FileEntryData& entry, uint32_t mask, uint32_t values) override;
    bool CreateAsFile(FileEntryData& entry) override;
    bool MoveToTrash(FileEntryData& entry) override;
    bool Target(FileEntryData& entry, FileSystemEntry& target) override;
    bool Lock(FileEntryData& entry, FileLockMode mode) override;
    bool Copy(FileEntryData& source, FileEntryData& destination) override;
    bool Touch(FileEntryData& entry) override;

    std::string GetApplicationPath() const override;
    std::string GetApplicationFolder() const override;
    std::string GetApplicationManagedPath() const override;
    std::string GetApplicationContentsPath() const override;
    std::string GetUserAppCacheFolder() const override;
    std::string GetUserAppDataFolder() const override;
    std::string LastErrorMessage() const override;

    // The platform layer's rules, as the handler applies them.
    static std::string ApplicationPathForExecutable(const std::string& executable);
    static bool FileNameFits(const char* name);
};

// The local-disk handler of this platform, created and destroyed with the root
// of the virtual file system.
LocalFileSystemHandler* CreatePlatformLocalFileSystem();
void DestroyPlatformLocalFileSystem(LocalFileSystemHandler* handler);
