/*
 * Rebinds entries under the asset bundles' root to the handler that holds the file, and mounts and
 * unmounts that root in the global file system as needed. Adding a path or an archive mounts the
 * handler first; removing one ends in TryUnmountLocked, which drops an archive file system with
 * nothing mounted and then the handler itself. One mutex guards the redirects, the archives and
 * the mounted flag, and the methods whose names end in Locked expect the caller to hold it.
 */
#include "Runtime/VirtualFileSystem/AssetBundleFileSystem/AssetBundleFileSystem.h"

#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveFileSystem.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/VirtualFileSystem/LocalFileSystem/LocalFileSystemHandler.h"

namespace
{
    AssetBundleFileSystem* s_AssetBundleFileSystem = nullptr;

    void DestroyAssetBundleFileSystem(void*)
    {
        ORLIM_DELETE(s_AssetBundleFileSystem, kMemFile);
    }

    // No initialize callback is given because the object is made on the first call of
    // GetAssetBundleFileSystem.
    RegisterRuntimeInitializeAndCleanup s_AssetBundleFileSystemCallbacks(nullptr, DestroyAssetBundleFileSystem, 0);
}

AssetBundleFileSystem* GetAssetBundleFileSystem()
{
    if (s_AssetBundleFileSystem == nullptr)
        s_AssetBundleFileSystem = ORLIM_NEW(AssetBundleFileSystem, kMemFile)(kAssetBundleFileSystemRoot);
    return s_AssetBundleFileSystem;
}

AssetBundleFileSystem::AssetBundleFileSystem(const char* root)
    : m_Root(root)
    , m_MountedToFileSystem(false)
    , m_Archives(nullptr)
{
    // dense_hash_map needs its empty key before the first insert and its deleted key before the
    // first erase. The two must differ, and neither can be stored as a path.
    m_Redirects.set_empty_key(std::string());
    m_Redirects.set_deleted_key("<>");
}

AssetBundleFileSystem::~AssetBundleFileSystem()
{
    ORLIM_DELETE(m_Archives, kMemFile);
}

// Adding, removing and looking up a redirect all build their key here, so the three agree on its
// form.
std::string AssetBundleFileSystem::GetRelativeFileSystemPath(const char* path) const
{
    return SkipPathPrefix(path, m_Root.c_str(), m_Root.size(), true);
}

void AssetBundleFileSystem::MountToGlobalFileSystem()
{
    Mutex::AutoLock lock(m_Mutex);
    MountToGlobalFileSystemLocked();
}

// MountHandler does not look for duplicates, so the flag is what keeps this handler from entering
// the stack twice. Before the global file system exists the flag stays false, and a later add
// tries again.
void AssetBundleFileSystem::MountToGlobalFileSystemLocked()
{
    if (m_MountedToFileSystem || !FileSystemIsMounted())
        return;
    GetFileSystem().MountHandler(this);
    m_MountedToFileSystem = true;
}

bool AssetBundleFileSystem::IsMountedToFileSystem()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_MountedToFileSystem;
}

// Null while no archive file system exists. TryUnmountLocked deletes the object once its last
// archive is gone, so the pointer must not be kept across a removal.
ArchiveFileSystem* AssetBundleFileSystem::GetArchiveFileSystem()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Archives;
}

void AssetBundleFileSystem::AddPath(const char* path, const char* realPath)
{
    Mutex::AutoLock lock(m_Mutex);
    MountToGlobalFileSystemLocked();
    // A second redirect for the same path replaces the first.
    m_Redirects[GetRelativeFileSystemPath(path)] = realPath;
}

void AssetBundleFileSystem::RemovePath(const char* path)
{
    Mutex::AutoLock lock(m_Mutex);
    m_Redirects.erase(GetRelativeFileSystemPath(path));
    TryUnmountLocked();
}

// Makes the archive file system on demand, under the same root as this handler.
ArchiveFileSystem* AssetBundleFileSystem::ArchivesLocked()
{
    if (m_Archives == nullptr)
        m_Archives = ORLIM_NEW(ArchiveFileSystem, kMemFile)(m_Root.c_str());
    return m_Archives;
}

bool AssetBundleFileSystem::AddArchive(ArchiveFileSystemStorage* storage)
{
    Mutex::AutoLock lock(m_Mutex);
    MountToGlobalFileSystemLocked();
    const bool mounted = ArchivesLocked()->MountArchive(storage);
    // A failed mount may leave behind an archive file system and a handler mount made just for it;
    // this takes back whatever nothing else needs.
    if (!mounted)
        TryUnmountLocked();
    return mounted;
}

bool AssetBundleFileSystem::AddArchive(const char* archivePath)
{
    Mutex::AutoLock lock(m_Mutex);
    MountToGlobalFileSystemLocked();
    const bool mounted = ArchivesLocked()->MountArchive(archivePath, nullptr);
    if (!mounted)
        TryUnmountLocked();
    return mounted;
}

bool AssetBundleFileSystem::RemoveArchive(ArchiveFileSystemStorage* storage)
{
    Mutex::AutoLock lock(m_Mutex);
    // With no archive file system there is nothing to remove, and the result is false.
    const bool removed = m_Archives != nullptr && m_Archives->UnmountArchive(storage);
    TryUnmountLocked();
    return removed;
}

bool AssetBundleFileSystem::RemoveArchive(const char* archivePath)
{
    Mutex::AutoLock lock(m_Mutex);
    const bool removed = m_Archives != nullptr && m_Archives->UnmountArchive(archivePath);
    TryUnmountLocked();
    return removed;
}

void AssetBundleFileSystem::TryUnmountFromGlobalFileSystem()
{
    Mutex::AutoLock lock(m_Mutex);
    TryUnmountLocked();
}

void AssetBundleFileSystem::TryUnmountLocked()
{
    // The archives go first because the test below unmounts only when m_Archives is null. With one
    // archive and one redirect, removing the archive deletes m_Archives but keeps the handler
    // mounted; removing the redirect then unmounts it.
    if (m_Archives != nullptr && !m_Archives->HasMountedArchives())
        ORLIM_DELETE(m_Archives, kMemFile);
    if (m_MountedToFileSystem && m_Redirects.empty() && m_Archives == nullptr)
    {
        if (FileSystemIsMounted())
            GetFileSystem().UnmountHandler(this);
        // Cleared even when the global file system is already gone, so that a later add can mount
        // again.
        m_MountedToFileSystem = false;
    }
}

bool AssetBundleFileSystem::CanHandle(const char* path) const
{
    return strncmp(path, m_Root.c_str(), m_Root.size()) == 0;
}

std::string AssetBundleFileSystem::ToAbsolute(const char* path) const
{
    return CanHandle(path) ? std::string(path) : AppendPathName(m_Root, path);
}

// A redirect wins over the archives, and the local file system takes what neither holds. Without a
// global file system an entry that no archive takes stays unbound.
void AssetBundleFileSystem::InitializeFileEntry(FileEntryData& entry)
{
    FileSystemHandler* target = nullptr;
    {
        Mutex::AutoLock lock(m_Mutex);
        Redirects::const_iterator found = m_Redirects.find(GetRelativeFileSystemPath(entry.m_Path));
        if (found != m_Redirects.end())
        {
            // The entry takes the real path before the lookup, so the handler is chosen by, and
            // later works on, the place redirected to.
            entry.SetPathText(found->second.c_str());
            target = FileSystemIsMounted() ? GetFileSystem().GetHandlerForPath(entry.m_Path) : nullptr;
        }
        else if (m_Archives != nullptr)
        {
            // Done under the lock, so that a removal on another thread cannot delete the archives
            // during the call.
            m_Archives->InitializeFileEntry(entry);
            return;
        }
    }
    if (target == nullptr && FileSystemIsMounted())
        target = GetFileSystem().LocalFileSystem();
    // The chosen handler binds outside the lock: it may be this one again for a redirect under the root.
    if (target == this)
        target = FileSystemIsMounted() ? GetFileSystem().LocalFileSystem() : nullptr;
    if (target != nullptr)
        target->InitializeFileEntry(entry);
}
