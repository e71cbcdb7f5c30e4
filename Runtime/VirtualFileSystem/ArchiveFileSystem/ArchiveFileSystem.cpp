/*
 * Serves read-only files out of mounted archives. Mounting enters each node of an archive into
 * m_Items, a map in path order, and opening, querying and listing all work on that map. A later
 * mount overrides paths of an earlier one, and unmounting gives them back. Open files are counted
 * per storage, and a storage with open files cannot be unmounted. m_Mutex guards the maps; the
 * unmount calls hold it while OpenFileCount locks it again, so it has to be recursive.
 */
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveFileSystem.h"

#include <algorithm>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/VirtualFileSystem/FileSystemEntry.h"
#include "Runtime/VirtualFileSystem/MemoryFileSystem/MemoryFileSystem.h"

namespace
{
    // The longest path a listing returns, in bytes. Longer ones are cut, and the terminator lands
    // at index 1039 at most, so m_Path needs room for 1040.
    const size_t kListedPathLimit = 1039;

    void CopyListedPath(FileEntryInfo& info, const std::string& path)
    {
        const size_t length = std::min(path.size(), kListedPathLimit);
        memcpy(info.m_Path, path.data(), length);
        info.m_Path[length] = 0;
    }
}

// ---------------------------------------------------------------------------
// ArchiveReadFile

bool ArchiveReadFile::Read(uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead)
{
    // Only a position past the end fails. At the very end the read goes on with a length of 0.
    if (m_Node->m_Size < position)
    {
        if (bytesRead != nullptr)
            *bytesRead = 0;
        return false;
    }
    uint64_t read = 0;
    // The node's offset turns a position in the file into one in the storage, and the length is
    // cut at the file's end so that a read never runs into the next node: 20 bytes at position 90
    // of a 100-byte file become 10.
    const bool result = m_Storage->Read(m_Node->m_Offset + position, std::min(size, m_Node->m_Size - position), buffer, &read);
    // After a failed read the cursor stands at the requested position and not where it was before.
    m_Position = result ? position + read : position;
    if (bytesRead != nullptr)
        *bytesRead = result ? read : 0;
    return result;
}

bool ArchiveReadFile::Seek(int64_t offset, FileOrigin origin)
{
    uint64_t target;
    switch (origin)
    {
        // Unsigned arithmetic wraps, so a negative offset from the cursor moves back as expected.
        // A target before the start, such as 20 - 30, becomes a huge number, which the check below
        // refuses.
        case kFileOriginBegin: target = uint64_t(offset); break;
        case kFileOriginCurrent: target = m_Position + uint64_t(offset); break;
        // Counts backwards from the end: offset 10 in a 100-byte file gives 90, and offset 0 gives
        // 100, which is refused.
        case kFileOriginEnd: target = m_Node->m_Size - uint64_t(offset); break;
        default: return false;
    }
    // Seeking to the very end is refused, as is anything past it.
    if (target >= m_Node->m_Size)
        return false;
    // Reached only by a valid target, so a refused seek leaves the cursor in place.
    m_Position = target;
    return true;
}

// ---------------------------------------------------------------------------
// ArchiveFileSystem

ArchiveFileSystem::ArchiveFileSystem(const char* root)
    : m_Root(root)
    , m_Storages(kMemFile)
    , m_MemoryFileSystem(nullptr)
    , m_MemoryArchiveCounter(0)
{
    // Stored without its last slash, because listings add one between root and path.
    if (!m_Root.empty() && m_Root.back() == '/')
        m_Root.pop_back();
    // Neither marker is a path an archive can have.
    m_ArchivesByPath.set_empty_key(std::string());
    m_ArchivesByPath.set_deleted_key("<>");
}

ArchiveFileSystem::~ArchiveFileSystem()
{
    // Storages made here are deleted here; those mounted by pointer belong to the caller and are
    // left alone.
    for (auto& entry : m_ArchivesByPath)
        ORLIM_DELETE(entry.second, kMemFile);
    for (auto& entry : m_ArchivesByMemory)
        ORLIM_DELETE(entry.second.m_Storage, kMemFile);
    // Goes last, as the storages of memory archives read from its files.
    ORLIM_DELETE(m_MemoryFileSystem, kMemFile);
}

std::string ArchiveFileSystem::MemoryArchiveName(uint32_t number)
{
    return "memarchive" + std::to_string(number);
}

bool ArchiveFileSystem::MountArchive(const char* archivePath, const char* name)
{
    ArchiveFileSystemStorage* storage = ORLIM_NEW(ArchiveFileSystemStorage, kMemFile)();
    // The archive is read before the lock is taken, so a slow mount does not hold up readers of
    // other archives.
    if (!storage->Initialize(archivePath))
    {
        ORLIM_DELETE(storage, kMemFile);
        return false;
    }
    storage->SetName(name != nullptr ? name : "");
    Mutex::AutoLock lock(m_Mutex);
    // A path can be mounted once. The insert refuses a repeated one, the new storage is dropped,
    // and the first mount stands.
    if (!m_ArchivesByPath.insert(std::make_pair(std::string(archivePath), storage)).second)
    {
        ORLIM_DELETE(storage, kMemFile);
        return false;
    }
    AddStorage(storage);
    return true;
}

// The storage stays the caller's and must outlive its mount, since the map points at its nodes.
bool ArchiveFileSystem::MountArchive(ArchiveFileSystemStorage* storage)
{
    Mutex::AutoLock lock(m_Mutex);
    AddStorage(storage);
    return true;
}

bool ArchiveFileSystem::MountArchiveFromMemory(void* block, uint64_t size, bool takeOwnership)
{
    uint32_t number;
    {
        Mutex::AutoLock lock(m_Mutex);
        // The address is claimed first, so a second mount of the same block never
        // makes a memory file over bytes another mount uses.
        if (m_ArchivesByMemory.count(block) != 0)
            return false;
        if (m_MemoryFileSystem == nullptr)
            m_MemoryFileSystem = ORLIM_NEW(MemoryFileSystem, kMemFile)("");
        // Numbers are not handed back on unmounting, so a new memory file does not meet the name
        // of an earlier one.
        number = m_MemoryArchiveCounter++;
        // The null storage marks a mount in progress: a second mount of the block sees the claim,
        // and an unmount refuses it.
        m_ArchivesByMemory[block] = { number, nullptr };
    }
    const std::string name = MemoryArchiveName(number);
    ArchiveFileSystemStorage* storage = nullptr;
    // Runs without the lock; the claim above keeps other mounts off this block meanwhile.
    bool mounted = m_MemoryFileSystem->CreateFileFromData(name.c_str(), block, size, takeOwnership);
    if (mounted)
    {
        storage = ORLIM_NEW(ArchiveFileSystemStorage, kMemFile)();
        mounted = storage->Initialize(FileSystemEntry(name.c_str(), m_MemoryFileSystem));
    }
    Mutex::AutoLock lock(m_Mutex);
    if (!mounted)
    {
        // The storage goes before the file it may have opened, and the claim goes last, which
        // frees the address for another try.
        ORLIM_DELETE(storage, kMemFile);
        FileSystemEntry file(name.c_str(), m_MemoryFileSystem);
        m_MemoryFileSystem->Delete(file, false);
        m_ArchivesByMemory.erase(block);
        return false;
    }
    m_ArchivesByMemory[block].m_Storage = storage;
    AddStorage(storage);
    return true;
}

// The path must be spelled as it was when mounted. Fails for an unknown archive and for one with
// open files.
bool ArchiveFileSystem::UnmountArchive(const char* archivePath)
{
    Mutex::AutoLock lock(m_Mutex);
    ArchivesByPath::iterator found = m_ArchivesByPath.find(archivePath);
    if (found == m_ArchivesByPath.end() || OpenFileCount(found->second) != 0)
        return false;
    ArchiveFileSystemStorage* storage = found->second;
    // Has to come before the deletion, because it walks the storage's nodes to find the map
    // entries that point at them.
    RemoveStorage(storage);
    ORLIM_DELETE(storage, kMemFile);
    m_ArchivesByPath.erase(found);
    return true;
}

bool ArchiveFileSystem::UnmountArchive(ArchiveFileSystemStorage* storage)
{
    Mutex::AutoLock lock(m_Mutex);
    if (OpenFileCount(storage) != 0)
        return false;
    // A storage that is not mounted is ignored here, and the call still returns true. The storage
    // itself is not deleted.
    RemoveStorage(storage);
    return true;
}

bool ArchiveFileSystem::UnmountArchiveFromMemory(void* block)
{
    Mutex::AutoLock lock(m_Mutex);
    FileMap<void*, MemoryArchive>::iterator found = m_ArchivesByMemory.find(block);
    if (found == m_ArchivesByMemory.end() || found->second.m_Storage == nullptr || OpenFileCount(found->second.m_Storage) != 0)
        return false;
    RemoveStorage(found->second.m_Storage);
    ORLIM_DELETE(found->second.m_Storage, kMemFile);
    // The memory file is deleted only after the storage that reads from it.
    FileSystemEntry file(MemoryArchiveName(found->second.m_FileNumber).c_str(), m_MemoryFileSystem);
    m_MemoryFileSystem->Delete(file, false);
    m_ArchivesByMemory.erase(found);
    return true;
}

bool ArchiveFileSystem::HasMountedArchives()
{
    Mutex::AutoLock lock(m_Mutex);
    return !m_Storages.empty();
}

int ArchiveFileSystem::OpenFileCount(ArchiveFileSystemStorage* storage)
{
    Mutex::AutoLock lock(m_Mutex);
    FileMap<ArchiveFileSystemStorage*, int>::const_iterator found = m_OpenFiles.find(storage);
    // Close erases a count that drops to zero, so a missing entry means no open files.
    return found != m_OpenFiles.end() ? found->second : 0;
}

// The storage's name is put straight in front of each node path to form the key. The map keeps
// pointers into the header's node list, which therefore must not change while mounted. Assigning
// through the key is what lets the newest mount win.
void ArchiveFileSystem::AddStorage(ArchiveFileSystemStorage* storage)
{
    m_Storages.push_back(storage);
    for (const ArchiveFileSystemStorage::Node& node : storage->GetHeader().m_Nodes)
        m_Items[storage->GetName() + node.m_Path] = { storage, &node };
}

// Only this storage's items go; a path it had overridden is served again by the
// storage mounted last among those that still hold it.
void ArchiveFileSystem::RemoveStorage(ArchiveFileSystemStorage* storage)
{
    ArchiveFileSystemStorage** found = std::find(m_Storages.begin(), m_Storages.end(), storage);
    if (found == m_Storages.end())
        return;
    // Taken out first, so the search for a replacement below cannot find this storage again.
    m_Storages.erase(found);
    for (const ArchiveFileSystemStorage::Node& node : storage->GetHeader().m_Nodes)
    {
        const std::string key = storage->GetName() + node.m_Path;
        Items::iterator item = m_Items.find(key);
        // The path now belongs to a storage mounted later and must stay with it.
        if (item == m_Items.end() || item->second.m_Storage != storage)
            continue;
        m_Items.erase(item);
        // Walks from the newest mount to the oldest. If A and then B hold "data/x", removing B
        // puts A's node back under that key.
        for (size_t i = m_Storages.size(); i-- > 0;)
        {
            ArchiveFileSystemStorage* other = m_Storages[i];
            const std::string& name = other->GetName();
            // Names can differ between storages, so another one can hold the key only if the key
            // starts with its name; the rest is then looked up as a node path.
            if (key.compare(0, name.size(), name) != 0)
                continue;
            if (const ArchiveFileSystemStorage::Node* shadowed = other->FindNode(key.c_str() + name.size()))
            {
                m_Items[key] = { other, shadowed };
                break;
            }
        }
    }
}

// Cuts everything up to and including the first occurrence of the root, then one leading slash:
// with root "archive:", both "archive:/data/x" and "data/x" give "data/x".
const char* ArchiveFileSystem::GetLocalPath(const char* path) const
{
    const char* found = strstr(path, m_Root.c_str());
    const char* local = found != nullptr ? found + m_Root.size() : path;
    return *local == '/' ? local + 1 : local;
}

// The caller must hold m_Mutex. The pointers returned stay valid only while the storage is
// mounted.
ArchiveFileSystem::ArchiveItem ArchiveFileSystem::FindItemByPath(const char* path) const
{
    Items::const_iterator found = m_Items.find(GetLocalPath(path));
    if (found == m_Items.end())
        return { nullptr, nullptr };
    return found->second;
}

bool ArchiveFileSystem::Open(FileEntryData& entry, FilePermission permission, FileAutoBehavior)
{
    // Any permission other than plain reading is refused before the lookup.
    if (permission != kReadPermission)
        return false;
    Mutex::AutoLock lock(m_Mutex);
    ArchiveItem item = FindItemByPath(entry.m_Path);
    if (item.m_Storage == nullptr)
        return false;
    entry.m_Handler = this;
    entry.m_AccessorHandler = this;
    entry.m_Handle = ORLIM_NEW(ArchiveReadFile, kMemFile)(item.m_Storage, item.m_Node);
    // Counted under the same lock as the lookup, so the storage cannot be unmounted between
    // finding the node and opening it.
    ++m_OpenFiles[item.m_Storage];
    return true;
}

bool ArchiveFileSystem::Read(FileEntryData& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* actualRead)
{
    // An entry without a handle is not open, and the read fails.
    return HandleOf(entry) != nullptr && HandleOf(entry)->Read(position, size, buffer, actualRead);
}

bool ArchiveFileSystem::Read(FileEntryData& entry, uint64_t size, void* buffer, uint64_t* actualRead)
{
    return HandleOf(entry) != nullptr && HandleOf(entry)->Read(size, buffer, actualRead);
}

bool ArchiveFileSystem::Write(FileEntryData&, uint64_t, uint64_t, const void*, uint64_t*) { return false; }
bool ArchiveFileSystem::Write(FileEntryData&, uint64_t, const void*, uint64_t*) { return false; }

bool ArchiveFileSystem::Close(FileEntryData& entry)
{
    ArchiveReadFile* file = HandleOf(entry);
    if (file == nullptr)
        return false;
    {
        // The count is lowered while the file still exists, since its storage is the key. At zero
        // the entry is erased and the storage can be unmounted.
        Mutex::AutoLock lock(m_Mutex);
        FileMap<ArchiveFileSystemStorage*, int>::iterator count = m_OpenFiles.find(file->Storage());
        if (count != m_OpenFiles.end() && --count->second <= 0)
            m_OpenFiles.erase(count);
    }
    ORLIM_DELETE(file, kMemFile);
    entry.m_LastError = 0;
    // A second Close of the same entry finds no handle and returns false, so the count is lowered
    // once per open.
    entry.m_Handle = nullptr;
    return true;
}

bool ArchiveFileSystem::Seek(FileEntryData& entry, int64_t offset, FileOrigin origin)
{
    return HandleOf(entry) != nullptr && HandleOf(entry)->Seek(offset, origin);
}

uint64_t ArchiveFileSystem::Position(FileEntryData& entry)
{
    return HandleOf(entry) != nullptr ? HandleOf(entry)->Position() : 0;
}

uint64_t ArchiveFileSystem::Size(FileEntryData& entry)
{
    // An open file answers from its own node without the lock; otherwise the path is looked up. 0
    // means an empty file or a missing one.
    if (HandleOf(entry) != nullptr)
        return HandleOf(entry)->Size();
    Mutex::AutoLock lock(m_Mutex);
    ArchiveItem item = FindItemByPath(entry.m_Path);
    return item.m_Node != nullptr ? item.m_Node->m_Size : 0;
}

bool ArchiveFileSystem::CanHandle(const char* path) const
{
    // Accepts the root anywhere in the path, as GetLocalPath does, whereas IsAbsoluteFilePath
    // wants it at the start.
    return strstr(path, m_Root.c_str()) != nullptr;
}

std::string ArchiveFileSystem::ToAbsolute(const char* path) const
{
    return AppendPathName(m_Root, path);
}

bool ArchiveFileSystem::IsAbsoluteFilePath(const char* path) const
{
    return strncmp(path, m_Root.c_str(), m_Root.size()) == 0;
}

void ArchiveFileSystem::InitializeFileEntry(FileEntryData& entry)
{
    entry.m_Handler = this;
    entry.m_AccessorHandler = this;
}

bool ArchiveFileSystem::Parent(FileEntryData& entry, std::string& parent)
{
    // The parent's path is handed back even when the result is false, which only says that no
    // mounted archive has an item for it.
    parent = DeleteLastPathNameComponent(entry.m_Path);
    Mutex::AutoLock lock(m_Mutex);
    return FindItemByPath(parent.c_str()).m_Storage != nullptr;
}

bool ArchiveFileSystem::IsDir(FileEntryData& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    ArchiveItem item = FindItemByPath(entry.m_Path);
    return item.m_Node != nullptr && (item.m_Node->m_Flags & ArchiveFileSystemStorage::kNodeFolderFlag) != 0;
}

bool ArchiveFileSystem::Exists(FileEntryData& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    return FindItemByPath(entry.m_Path).m_Storage != nullptr;
}

// Appends the folder's items to the list in path order. Returns false if the folder has no item of
// its own or, for the root, if nothing is mounted; a folder whose items are all filtered out still
// returns true.
bool ArchiveFileSystem::Enumerate(const char* folder, FileEntryInfoList& list, bool recursive, void**, uint32_t flags)
{
    std::string directory = GetLocalPath(folder);
    if (!directory.empty() && directory.back() == '/')
        directory.pop_back();
    const bool absolute = IsAbsoluteFilePath(folder);

    Mutex::AutoLock lock(m_Mutex);
    Items::const_iterator it = m_Items.begin();
    std::string prefix;
    if (!directory.empty())
    {
        it = m_Items.find(directory);
        if (it == m_Items.end())
            return false;
        // Steps over the folder's own item, so a folder does not list itself.
        ++it;
        prefix = directory + '/';
    }
    else if (m_Items.empty())
        return false;

    for (; it != m_Items.end(); ++it)
    {
        const std::string& path = it->first;
        // With prefix "Data/", "Data-old" is smaller, since '-' sorts before '/', and is passed
        // over, while "Database" is greater and ends the walk.
        if (path.compare(0, prefix.size(), prefix) != 0)
        {
            // The run of the folder's items is contiguous in path order, but a
            // sibling such as "Data-old" sorts between "Data" and "Data/".
            if (path > prefix)
                break;
            continue;
        }
        // A further slash means a deeper level: below "Data/", "Data/a" is kept and "Data/a/b" is
        // left out.
        if (!recursive && path.find('/', prefix.size()) != std::string::npos)
            continue;
        const bool isFolder = (it->second.m_Node->m_Flags & ArchiveFileSystemStorage::kNodeFolderFlag) != 0;
        if ((flags & kSkipFolders) && isFolder)
            continue;
        if ((flags & kSkipFiles) && !isFolder)
            continue;
        if (flags & kSkipDotNames)
        {
            // Looks at the last component only, so a recursive listing still shows "Data/.x/y"
            // while leaving out "Data/.x" itself.
            const size_t slash = path.rfind('/');
            const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
            if (nameStart < path.size() && path[nameStart] == '.')
                continue;
        }
        FileEntryInfo info = {};
        // Paths come back in the form the folder was asked for: with the root in front if it was
        // absolute, otherwise relative to it.
        CopyListedPath(info, absolute ? m_Root + '/' + path : path);
        info.m_IsDirectory = isFolder;
        info.m_LastModified = DateTime();
        list.push_back(info);
    }
    return true;
}
