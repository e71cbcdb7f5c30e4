#pragma once

// The handler of the local disk. It claims every path, keeps the process-wide
// application path and current directory, and answers the application and user
// folder queries.

#include "Runtime/VirtualFileSystem/FileSystemHandler.h"

class LocalFileSystemHandler : public FileSystemHandler
{
public:
    bool CanHandle(const char*) const override { return true; }
    std::string ToAbsolute(const char* path) const override;
    bool IsAbsoluteFilePath(const char* path) const override { return path[0] == '/'; }
    void InitializeFileEntry(FileEntryData& entry) override;
    void DestroyFileEntry(FileEntryData&) override {}
    const char* Name() const override { return "Local"; }
    bool MakeLocal(FileEntryData& entry, bool flag) override;

    virtual std::string GetApplicationPath() const = 0;
    virtual std::string GetApplicationFolder() const = 0;
    virtual std::string GetApplicationManagedPath() const { return std::string(); }
    virtual std::string GetApplicationContentsPath() const { return std::string(); }
    virtual std::string GetUserAppCacheFolder() const { return std::string(); }
    virtual std::string GetUserAppDataFolder() const { return std::string(); }
    virtual std::string GetUserConfigFolder() const { return std::string(); }
    virtual std::string LastErrorMessage() const { return std::string(); }
    virtual int LastError() const { return 0; }

    static void SetApplicationPath(const char* path);
    static std::string CurrentDirectory();
    // Returns the previous current directory.
    static std::string SetCurrentDirectory(const std::string& path);

    // Written at start-up and clean-up only.
    static char applicationPath[kFileEntryPathSize];
    static char currentDirectory[kFileEntryPathSize];
};
