#pragma once

// A walk over folders from a list of start folders. The callback sees each
// folder's listing and may change it before the walk descends into it.

#include <string>
#include <vector>
#include "Runtime/VirtualFileSystem/FileSystemHandler.h"

class FileSystemEnumerator
{
public:
    typedef bool (*Callback)(FileEntryInfoList& list, void* userData);

    struct MountPoint
    {
        std::string m_Path;
        FileSystemHandler* m_Handler;
    };

    // A null handler means the local handler.
    void Mount(const std::string& path, FileSystemHandler* handler = nullptr);
    void Mount(const char* path, FileSystemHandler* handler = nullptr) { Mount(std::string(path), handler); }
    void Clear() { m_MountPoints.clear(); }
    const std::vector<MountPoint>& MountPoints() const { return m_MountPoints; }

    bool Enumerate(Callback callback, void* userData, uint32_t flags);
    static bool EnumerateDirectory(const char* path, Callback callback, void* userData, uint32_t flags);

private:
    std::vector<MountPoint> m_MountPoints;
};
