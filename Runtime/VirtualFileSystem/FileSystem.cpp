/*
 * Chooses the handler that serves a path and offers path-based operations on top of that choice.
 * Lookups walk the mounted handlers from the last to the first and fall back to the local one.
 * Creating, deleting and listing go through a FileSystemEntry, which may end up bound to another
 * handler than the one that claimed the path. Start makes the global instance that GetFileSystem
 * dereferences, so it must run before any such call, and Shutdown ends it.
 */
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include <algorithm>
#include <vector>
#include "PlatformLayer/Bundle/BundleInfo.h"
#include "Runtime/VirtualFileSystem/LocalFileSystem/LocalFileSystemLinux.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/VirtualFileSystem/FileSystemEntry.h"
#include "Runtime/VirtualFileSystem/LocalFileSystem/LocalFileSystemHandler.h"
#include "Runtime/VirtualFileSystem/MemoryFileSystem/MemoryFileSystem.h"

FileSystem* gFileSystem = nullptr;
const char* const kMemoryFileSystemMountPoint = "mem:/";

// The memory handler is made here but serves no path until MountMemoryFileSystem puts it on the
// stack.
FileSystem::FileSystem()
    : m_LocalFileSystem(CreatePlatformLocalFileSystem())
    , m_MemoryFileSystem(ORLIM_NEW(MemoryFileSystem, kMemFile)(kMemoryFileSystemMountPoint))
    , m_Handlers(kMemFile)
{
}

FileSystem::~FileSystem()
{
    DestroyPlatformLocalFileSystem(m_LocalFileSystem);
    ORLIM_DELETE(m_MemoryFileSystem, kMemFile);
}

namespace
{
// Reads the global instance at the time of the call, so it may be registered only while that
// instance exists.
std::string MountedApplicationPath() { return gFileSystem->GetApplicationPath(); }
}

void FileSystem::Start()
{
    gFileSystem = ORLIM_NEW(FileSystem, kMemFile)();
    SetMainBundlePathSource(&MountedApplicationPath);
}

// Mounted handlers belong to whoever mounted them; only the stack's storage goes.
void FileSystem::Shutdown()
{
    // Withdrawn first, so that nothing asks for the bundle path through a deleted file system.
    SetMainBundlePathSource(nullptr);
    ORLIM_DELETE(gFileSystem, kMemFile);
}

// Both callbacks are empty: the instance's life is ruled by Start and Shutdown.
void FileSystem::StaticInitialize(void*) {}
void FileSystem::StaticDestroy(void*) {}
static RegisterRuntimeInitializeAndCleanup s_FileSystemCallbacks(FileSystem::StaticInitialize, FileSystem::StaticDestroy, 0);

// Null is ignored. A handler mounted twice takes two places, and UnmountHandler removes both.
void FileSystem::MountHandler(FileSystemHandler* handler)
{
    if (handler != nullptr)
        m_Handlers.push_back(handler);
}

void FileSystem::UnmountHandler(FileSystemHandler* handler)
{
    // The remaining handlers keep their order, and with it their priority. A handler that is not
    // mounted changes nothing.
    m_Handlers.erase(std::remove(m_Handlers.begin(), m_Handlers.end(), handler), m_Handlers.end());
}

void FileSystem::MountMemoryFileSystem()
{
    // A repeated call keeps the one place the memory handler already has, so its priority does not
    // change.
    if (std::find(m_Handlers.begin(), m_Handlers.end(), m_MemoryFileSystem) == m_Handlers.end())
        m_Handlers.push_back(m_MemoryFileSystem);
}

void FileSystem::UnmountMemoryFileSystemIfEmpty(FileSystemHandler* handler)
{
    if (handler != nullptr && handler == m_MemoryFileSystem && m_MemoryFileSystem->IsEmpty())
        UnmountHandler(m_MemoryFileSystem);
}

// A handler mounted later overrides one mounted earlier for the paths both claim.
FileSystemHandler* FileSystem::GetHandlerForPath(const char* path) const
{
    // The index is tested before it is lowered, so the unsigned counter runs from size - 1 down to
    // 0 and an empty stack skips the loop.
    for (size_t i = m_Handlers.size(); i-- > 0;)
        if (m_Handlers[i]->CanHandle(path))
            return m_Handlers[i];
    return m_LocalFileSystem;
}

// A path that a mounted handler calls absolute is returned as it is; only the local handler
// resolves the others.
std::string FileSystem::ToAbsolute(const char* path) const
{
    for (size_t i = m_Handlers.size(); i-- > 0;)
        if (m_Handlers[i]->IsAbsoluteFilePath(path))
            return path;
    return m_LocalFileSystem->ToAbsolute(path);
}

bool FileSystem::IsAbsoluteFilePath(const char* path) const
{
    for (size_t i = m_Handlers.size(); i-- > 0;)
        if (m_Handlers[i]->IsAbsoluteFilePath(path))
            return true;
    return m_LocalFileSystem->IsAbsoluteFilePath(path);
}

// Creates every missing folder along the path. Callers that must know whether it
// worked test the folder afterwards.
bool FileSystem::CreatePath(const char* path)
{
    std::vector<std::string> components = FindSeparatedPathComponents(path, strlen(path), '/');

    if (IsAbsoluteFilePath(path))
    {
        // When the handler can make the whole path at once, the walk below is not needed.
        FileSystemEntry whole(path);
        if (whole.CreateAsDir())
            return true;
        // Restores the leading slash that the splitting took off: "/a/b" is then built as "/",
        // "/a" and "/a/b".
        components.insert(components.begin(), "/");
    }

    std::string partial;
    for (const std::string& component : components)
    {
        // No separator is added after the root, which already ends in one.
        if (!partial.empty() && partial.back() != '/')
            partial += '/';
        partial += component;
        // The result is ignored because a folder that already exists may also report failure, and
        // the deeper ones must still be tried.
        FileSystemEntry(partial.c_str()).CreateAsDir();
    }
    return true;
}

bool FileSystem::Delete(const char* path, bool recursive)
{
    FileSystemEntry entry(path);
    return entry.Delete(recursive); // the entry unmounts an emptied memory handler
}

bool FileSystem::MoveToTrash(const char* path)
{
    FileSystemEntry entry(path);
    return entry.m_Handler != nullptr && entry.m_Handler->MoveToTrash(entry);
}

bool FileSystem::Enumerate(const char* path, FileEntryInfoList& list, bool recursive, uint32_t flags)
{
    FileSystemHandler* handler = GetHandlerForPath(path);
    if (handler == nullptr)
        return false;
    // The listing keeps the path exactly as given, separators included.
    FileSystemEntry entry;
    entry.SetPathText(path);
    // Binding may pass the entry on, as the asset bundle handler does, so the listing below asks
    // entry.m_Handler and not the handler found above.
    handler->InitializeFileEntry(entry);
    if (entry.m_Handler == nullptr)
        return false;
    void* cursor = nullptr;
    return entry.m_Handler->Enumerate(path, list, recursive, &cursor, flags);
}

// The application and user folders and the last error come from the local handler, whatever else
// is mounted.
std::string FileSystem::GetApplicationPath() const { return m_LocalFileSystem->GetApplicationPath(); }
std::string FileSystem::GetApplicationFolder() const { return m_LocalFileSystem->GetApplicationFolder(); }
std::string FileSystem::GetApplicationContentsPath() const { return m_LocalFileSystem->GetApplicationContentsPath(); }
std::string FileSystem::GetApplicationManagedPath() const { return m_LocalFileSystem->GetApplicationManagedPath(); }
std::string FileSystem::GetUserAppDataFolder() const { return m_LocalFileSystem->GetUserAppDataFolder(); }
std::string FileSystem::GetUserAppCacheFolder() const { return m_LocalFileSystem->GetUserAppCacheFolder(); }
std::string FileSystem::GetUserConfigFolder() const { return m_LocalFileSystem->GetUserConfigFolder(); }
std::string FileSystem::LastErrorMessage() const { return m_LocalFileSystem->LastErrorMessage(); }
int FileSystem::LastError() const { return m_LocalFileSystem->LastError(); }
std::string FileSystem::GetErrorMessage(int) const { return std::string(); }

std::string FileSystem::CurrentDirectory() const { return LocalFileSystemHandler::CurrentDirectory(); }
std::string FileSystem::SetCurrentDirectory(const std::string& path) { return LocalFileSystemHandler::SetCurrentDirectory(path); }
void FileSystem::SetApplicationPath(const char* path) { LocalFileSystemHandler::SetApplicationPath(path); }
