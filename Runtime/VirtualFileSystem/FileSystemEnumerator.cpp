#include "Runtime/VirtualFileSystem/FileSystemEnumerator.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/VirtualFileSystem/LocalFileSystem/LocalFileSystemHandler.h"

void FileSystemEnumerator::Mount(const std::string& path, FileSystemHandler* handler)
{
    if (handler == nullptr && FileSystemIsMounted())
        handler = GetFileSystem().LocalFileSystem();
    m_MountPoints.push_back(MountPoint{ path, handler });
}

// The recorded handlers are kept for callers; the listing always goes through the root.
bool FileSystemEnumerator::Enumerate(Callback callback, void* userData, uint32_t flags)
{
    for (const MountPoint& mountPoint : m_MountPoints)
        EnumerateDirectory(mountPoint.m_Path.c_str(), callback, userData, flags);
    return true;
}

bool FileSystemEnumerator::EnumerateDirectory(const char* path, Callback callback, void* userData, uint32_t flags)
{
    FileEntryInfoList list;
    if (!GetFileSystem().Enumerate(path, list, false, flags))
        return false;
    if (!callback(list, userData))
        return true;
    // The callback may have changed the list, so its size is read again each time.
    for (size_t i = 0; i < list.size(); ++i)
    {
        if (!list[i].m_IsDirectory)
            continue;
        std::string folder = list[i].m_Path;
        if (!EnumerateDirectory(folder.c_str(), callback, userData, flags))
            return false;
    }
    return true;
}
