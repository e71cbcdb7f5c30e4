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

    // The bundle an executable at <bundle>/Contents/MacOS/<name> belongs to, else
    // the executable itself.
    static std::string ApplicationPathForExecutable(const std::string& executable);
    // Whether a file name of this UTF-8 text is shorter than the 255 UTF-16 units
    // a name may have.
    static bool FileNameFits(const char* name);
};
