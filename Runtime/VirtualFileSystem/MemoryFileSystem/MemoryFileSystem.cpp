/*
 * Keeps files and folders in memory as a flat map from a lowercase path to a node, where a node
 * without data is a folder. Open gives the entry a MemoryFile with its own reference to the node's
 * data, so open handles keep working after the node is deleted or its data replaced. m_Mutex
 * guards the map and the node states; the bytes have a lock of their own, which is not to be
 * waited for while m_Mutex is held. Close sets a node back to idle once no handle refers to its
 * data.
 */
#include "Runtime/VirtualFileSystem/MemoryFileSystem/MemoryFileSystem.h"

#include <algorithm>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/VirtualFileSystem/MemoryFileSystem/MemoryFileData.h"

// ---------------------------------------------------------------------------
// MemoryFile

MemoryFile::MemoryFile(MemoryFileData* data, FilePermission permission, MemLabelId label)
    : m_Data(data)
    , m_Permission(permission)
    , m_Label(label)
    , m_Position(0)
{
    // The handle ends up with one reference either way: a new one on shared data, or the first one
    // on data it makes itself. Close gives it back.
    if (m_Data != nullptr)
        m_Data->AddRef();
    else
        m_Data = ORLIM_NEW(MultiBlocksMemoryFileData, label)(label, MultiBlocksMemoryFileData::kDefaultBlockSize);
}

MemoryFile::~MemoryFile()
{
    Close();
}

bool MemoryFile::Close()
{
    if (m_Data != nullptr)
        m_Data->Release();
    // Cleared so that a second Close, such as the one from the destructor, does not release again.
    m_Data = nullptr;
    return true;
}

// Refused for write and append handles. The position moves to just after the bytes read, and
// reading at the end succeeds with a count of zero.
bool MemoryFile::Read(uint64_t position, uint64_t size, void* buffer, uint64_t* actualRead)
{
    if (m_Data == nullptr || (m_Permission != kReadPermission && m_Permission != kReadWritePermission))
        return false;
    const uint64_t count = m_Data->Read(position, size, buffer);
    m_Position = position + count;
    if (actualRead != nullptr)
        *actualRead = count;
    return true;
}

bool MemoryFile::Write(uint64_t position, uint64_t size, const void* data, uint64_t* actualWritten)
{
    if (m_Data == nullptr || m_Permission == kReadPermission)
        return false;
    uint64_t count = 0;
    const bool stored = m_Data->Write(position, size, data, count);
    // After a failed write the count is 0, so the position is the place where the write was to
    // begin.
    m_Position = position + count;
    if (actualWritten != nullptr)
        *actualWritten = count;
    return stored;
}

// Accepts targets from 0 to the file's size: in a file of 100 bytes, 100 is allowed and 101 is
// refused. A refused seek leaves the position as it was.
bool MemoryFile::Seek(int64_t offset, FileOrigin origin)
{
    if (m_Data == nullptr)
        return false;
    const uint64_t size = m_Data->Size();
    int64_t target;
    switch (origin)
    {
        case kFileOriginBegin: target = offset; break;
        case kFileOriginCurrent: target = static_cast<int64_t>(m_Position) + offset; break;
        case kFileOriginEnd: target = static_cast<int64_t>(size) - offset; break; // counts back from the end
        default: return false;
    }
    // The sign is tested first, since a negative target would become a huge number in the unsigned
    // comparison.
    if (target < 0 || static_cast<uint64_t>(target) > size)
        return false;
    m_Position = static_cast<uint64_t>(target);
    return true;
}

// Changes the shared data, so other handles on the file see the new length. The handle's position
// is left alone.
bool MemoryFile::SetLength(uint64_t length)
{
    if (m_Data == nullptr || m_Permission == kReadPermission)
        return false;
    return m_Data->SetLength(length);
}

uint64_t MemoryFile::Size() const
{
    return m_Data != nullptr ? m_Data->Size() : 0;
}

// ---------------------------------------------------------------------------
// MemoryFileSystem

MemoryFileSystem::MemoryFileSystem(const char* prefix)
    : m_Prefix(prefix)
{
    // Stored without the trailing slash, because Enumerate puts one between prefix and name.
    if (!m_Prefix.empty() && m_Prefix.back() == '/')
        m_Prefix.pop_back();
    // The root folder has the empty key; it stays for the life of the file system, and IsEmpty
    // counts on it.
    InsertNode(std::string(), true);
}

MemoryFileSystem::~MemoryFileSystem()
{
    // Releases the nodes' references only; data still held by an open handle lives on until that
    // handle closes.
    for (auto& item : m_Nodes)
        DestroyNode(item.second);
    m_Nodes.clear();
}

// Builds the map key: what follows the prefix, without leading slashes and in lowercase. With a
// prefix of "mem:", "mem:/Dir/A.txt" becomes "dir/a.txt". The prefix itself is matched with its
// case, a path without it is taken as relative, and a trailing slash stays.
std::string MemoryFileSystem::GetRelativeCaseInsensitivePath(const char* path) const
{
    const char* start = path;
    if (!m_Prefix.empty())
        if (const char* found = std::strstr(path, m_Prefix.c_str()))
            start = found + m_Prefix.size();
    while (*start == '/')
        ++start;
    std::string key(start);
    // Only ASCII letters are folded; other bytes, UTF-8 sequences among them, are kept.
    for (char& c : key)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return key;
}

// The caller must know that the key is free, since an existing node would be replaced without
// being destroyed. Folders above the new path are not created.
MemoryFileSystem::Node* MemoryFileSystem::InsertNode(const std::string& key, bool asFolder)
{
    Node* node = ORLIM_NEW(Node, kMemFile);
    node->m_Data = asFolder ? nullptr : ORLIM_NEW(MultiBlocksMemoryFileData, kMemFile)(kMemFile, MultiBlocksMemoryFileData::kDefaultBlockSize);
    node->m_State = kNodeIdle;
    m_Nodes[key] = node;
    return node;
}

// Does not take the node out of the map; the caller has to erase the entry.
void MemoryFileSystem::DestroyNode(Node* node)
{
    if (node->m_Data != nullptr)
        node->m_Data->Release();
    ORLIM_DELETE(node, kMemFile);
}

// To be called with m_Mutex held, and the node used under the same lock, because Delete may
// destroy it afterwards.
MemoryFileSystem::Node* MemoryFileSystem::FindNode(const char* path)
{
    NodeMap::iterator found = m_Nodes.find(GetRelativeCaseInsensitivePath(path));
    return found != m_Nodes.end() ? found->second : nullptr;
}

// The asFolder argument matters only for a new node; an existing one is returned as it is,
// whichever kind it is.
MemoryFileSystem::Node* MemoryFileSystem::FindNodeOrCreate(const char* path, bool asFolder)
{
    const std::string key = GetRelativeCaseInsensitivePath(path);
    NodeMap::iterator found = m_Nodes.find(key);
    return found != m_Nodes.end() ? found->second : InsertNode(key, asFolder);
}

bool MemoryFileSystem::IsEmpty()
{
    Mutex::AutoLock lock(m_Mutex);
    // The root node is always there, so a count of one means that nothing else is.
    return m_Nodes.size() == 1;
}

// Puts a ready buffer in place of the file's data. Handles already open keep the former data
// through their own reference and do not see the new bytes.
bool MemoryFileSystem::CreateFileFromData(const char* path, void* data, uint64_t size, bool takeOwnership)
{
    Mutex::AutoLock lock(m_Mutex);
    // Asks for a folder just to get a node without data, which saves making a block store that
    // would be replaced at once.
    Node* node = FindNodeOrCreate(path, true);
    if (node->m_Data != nullptr)
        node->m_Data->Release();
    node->m_Data = ORLIM_NEW(SingleBlockMemoryFileData, kMemFile)(kMemFile, data, size, takeOwnership);
    return true;
}

// Returns null for a folder as well as for an unknown path. No reference is added for the caller.
MemoryFileData* MemoryFileSystem::FindFileData(const char* path)
{
    Mutex::AutoLock lock(m_Mutex);
    Node* node = FindNode(path);
    return node != nullptr ? node->m_Data : nullptr;
}

// After true, the data's mutex stays held until UnlockFileData is called with the same path and
// pointer. Folders and unknown paths give false.
bool MemoryFileSystem::LockFileData(const char* path, void** data, uint64_t* size)
{
    MemoryFileData* fileData = FindFileData(path);
    if (fileData == nullptr)
        return false;
    *size = fileData->Size();
    return fileData->Lock(data);
}

bool MemoryFileSystem::UnlockFileData(const char* path, void* data)
{
    MemoryFileData* fileData = FindFileData(path);
    if (fileData == nullptr)
        return false;
    fileData->Unlock(data);
    return true;
}

// Allows many readers or one writer to be opened at a time: an open writer keeps out new readers
// and writers, but an open reader does not keep out a writer. Reading needs an existing node,
// while the other permissions create a missing file. Write empties the file, append starts at its
// end, and read-write keeps the bytes and starts at 0.
bool MemoryFileSystem::Open(FileEntryData& entry, FilePermission permission, FileAutoBehavior)
{
    MemoryFile* handle = nullptr;
    {
        Mutex::AutoLock lock(m_Mutex);
        if (permission == kReadPermission)
        {
            Node* node = FindNode(entry.m_Path);
            if (node != nullptr && (node->m_Data == nullptr || node->m_State != kNodeOpenForWriting))
            {
                node->m_State = kNodeOpenForReading;
                // A folder has no data: the handle makes its own, so it reads as an empty file.
                handle = ORLIM_NEW(MemoryFile, kMemFile)(node->m_Data, permission, kMemFile);
            }
        }
        else if (permission == kWritePermission || permission == kReadWritePermission || permission == kAppendPermission)
        {
            Node* node = FindNodeOrCreate(entry.m_Path, false);
            // A folder has no data and so cannot be opened for writing.
            if (node->m_Data != nullptr && node->m_State != kNodeOpenForWriting)
            {
                node->m_State = kNodeOpenForWriting;
                handle = ORLIM_NEW(MemoryFile, kMemFile)(node->m_Data, permission, kMemFile);
            }
        }
    }
    // Outside the file system's lock: these take the data's lock.
    if (handle != nullptr && permission == kAppendPermission)
        handle->Seek(0, kFileOriginEnd);
    else if (handle != nullptr && permission == kWritePermission && !handle->SetLength(0))
        handle->Close();
    // IsOpen is tested because the handle was closed above if the file could not be emptied.
    if (handle != nullptr && handle->IsOpen())
    {
        entry.m_Handle = handle;
        entry.m_Handler = this;
        entry.m_AccessorHandler = this;
        return true;
    }
    if (handle != nullptr)
        ORLIM_DELETE(handle, kMemFile);
    entry.m_LastError = -1;
    return false;
}

bool MemoryFileSystem::Close(FileEntryData& entry)
{
    MemoryFile* handle = HandleOf(entry);
    if (handle == nullptr)
        return false;
    // The handle must go before the count below is read, as its destructor drops a reference.
    ORLIM_DELETE(handle, kMemFile);
    entry.m_Handle = nullptr;
    entry.m_LastError = 0;
    Mutex::AutoLock lock(m_Mutex);
    Node* node = FindNode(entry.m_Path);
    // A count of 1 is the node's own reference, so no handle is left. With a reader still open
    // after the writer closes, the count is 2 and the node stays marked until the reader closes
    // too.
    if (node != nullptr && (node->m_Data == nullptr || node->m_Data->GetRefCount() == 1))
        node->m_State = kNodeIdle;
    return true;
}

bool MemoryFileSystem::Read(FileEntryData& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* actualRead)
{
    MemoryFile* handle = HandleOf(entry);
    return handle != nullptr && handle->Read(position, size, buffer, actualRead);
}

bool MemoryFileSystem::Read(FileEntryData& entry, uint64_t size, void* buffer, uint64_t* actualRead)
{
    MemoryFile* handle = HandleOf(entry);
    return handle != nullptr && handle->Read(size, buffer, actualRead);
}

bool MemoryFileSystem::Write(FileEntryData& entry, uint64_t position, uint64_t size, const void* buffer, uint64_t* actualWritten)
{
    MemoryFile* handle = HandleOf(entry);
    return handle != nullptr && handle->Write(position, size, buffer, actualWritten);
}

bool MemoryFileSystem::Write(FileEntryData& entry, uint64_t size, const void* buffer, uint64_t* actualWritten)
{
    MemoryFile* handle = HandleOf(entry);
    return handle != nullptr && handle->Write(size, buffer, actualWritten);
}

bool MemoryFileSystem::Seek(FileEntryData& entry, int64_t offset, FileOrigin origin)
{
    MemoryFile* handle = HandleOf(entry);
    return handle != nullptr && handle->Seek(offset, origin);
}

uint64_t MemoryFileSystem::Position(FileEntryData& entry)
{
    MemoryFile* handle = HandleOf(entry);
    return handle != nullptr ? handle->Position() : 0;
}

bool MemoryFileSystem::SetLength(FileEntryData& entry, uint64_t length)
{
    MemoryFile* handle = HandleOf(entry);
    return handle != nullptr && handle->SetLength(length);
}

uint64_t MemoryFileSystem::Size(FileEntryData& entry)
{
    // An open handle is asked first: it may hold data that its path no longer leads to.
    if (MemoryFile* handle = HandleOf(entry))
        return handle->Size();
    MemoryFileData* data = nullptr;
    {
        Mutex::AutoLock lock(m_Mutex);
        Node* node = FindNode(entry.m_Path);
        data = node != nullptr ? node->m_Data : nullptr;
        // This reference, taken under the lock, keeps the data alive if the node is deleted before
        // Size runs.
        if (data != nullptr)
            data->AddRef();
    }
    if (data == nullptr)
        return 0;
    // Lock order: a file's data lock is taken before the file system's, never under it
    // (a holder of LockFileData calls back into the file system).
    const uint64_t size = data->Size();
    data->Release();
    return size;
}

bool MemoryFileSystem::CanHandle(const char* path) const
{
    // The prefix may stand anywhere in the path, as in the making of keys; IsAbsoluteFilePath
    // wants it at the start.
    return std::strstr(path, m_Prefix.c_str()) != nullptr;
}

bool MemoryFileSystem::IsAbsoluteFilePath(const char* path) const
{
    return std::strncmp(path, m_Prefix.c_str(), m_Prefix.size()) == 0;
}

std::string MemoryFileSystem::ToAbsolute(const char* path) const
{
    return AppendPathName(m_Prefix, path);
}

void MemoryFileSystem::InitializeFileEntry(FileEntryData& entry)
{
    entry.m_Handler = this;
    entry.m_AccessorHandler = this;
}

// The parent's path is written even when the result is false, which means that no such folder is
// stored.
bool MemoryFileSystem::Parent(FileEntryData& entry, std::string& parent)
{
    parent = DeleteLastPathNameComponent(entry.m_Path);
    Mutex::AutoLock lock(m_Mutex);
    return FindNode(parent.c_str()) != nullptr;
}

// Points into the entry's path. Backslashes are looked at only when there is no forward slash.
const char* MemoryFileSystem::Filename(FileEntryData& entry)
{
    if (const char* slash = std::strrchr(entry.m_Path, '/'))
        return slash + 1;
    if (const char* backslash = std::strrchr(entry.m_Path, '\\'))
        return backslash + 1;
    return entry.m_Path;
}

bool MemoryFileSystem::Exists(FileEntryData& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    return FindNode(entry.m_Path) != nullptr;
}

bool MemoryFileSystem::IsDir(FileEntryData& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    Node* node = FindNode(entry.m_Path);
    return node != nullptr && node->m_Data == nullptr;
}

bool MemoryFileSystem::IsLocked(FileEntryData& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    Node* node = FindNode(entry.m_Path);
    // Locked means open for writing here; readers do not count.
    return node != nullptr && node->m_Data != nullptr && node->m_State == kNodeOpenForWriting;
}

DateTime MemoryFileSystem::LastModified(FileEntryData& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    Node* node = FindNode(entry.m_Path);
    return node != nullptr ? node->m_LastModified : DateTime();
}

bool MemoryFileSystem::CreateAsFile(FileEntryData& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    // A name already in use is refused, be it a file or a folder, so InsertNode cannot replace a
    // node.
    if (FindNode(entry.m_Path) != nullptr)
        return false;
    InsertNode(GetRelativeCaseInsensitivePath(entry.m_Path), false);
    return true;
}

bool MemoryFileSystem::CreateAsDir(FileEntryData& entry)
{
    const std::string path = StandardizePathName(entry.m_Path);
    Mutex::AutoLock lock(m_Mutex);
    if (FindNode(path.c_str()) != nullptr)
        return false;
    InsertNode(GetRelativeCaseInsensitivePath(path.c_str()), true);
    return true;
}

// Removes a file, or a folder with all that lies below it. A folder with contents is refused
// unless recursive is set, and then nothing has been changed.
bool MemoryFileSystem::Delete(FileEntryData& entry, bool recursive)
{
    const std::string key = GetRelativeCaseInsensitivePath(entry.m_Path);
    // The empty key is the root folder, which must stay.
    if (key.empty())
        return false;
    Mutex::AutoLock lock(m_Mutex);
    NodeMap::iterator found = m_Nodes.find(key);
    if (found == m_Nodes.end())
        return false;
    if (found->second->m_Data == nullptr)
    {
        // The folder's contents form one run in key order.
        const std::string beginning = key + "/";
        // Starting right after the folder's own key would not do: "a-b" sorts between "a" and
        // "a/x", because '-' comes before '/'.
        NodeMap::iterator first = m_Nodes.lower_bound(beginning);
        NodeMap::iterator last = first;
        while (last != m_Nodes.end() && last->first.compare(0, beginning.size(), beginning) == 0)
            ++last;
        if (first != last && !recursive)
            return false;
        for (NodeMap::iterator it = first; it != last; ++it)
            DestroyNode(it->second);
        m_Nodes.erase(first, last);
    }
    // The folder's key sorts before its contents, so the iterator is still valid after they are
    // erased.
    DestroyNode(found->second);
    m_Nodes.erase(found);
    return true;
}

// Locking is not offered for memory files: the answer is false whatever the mode.
bool MemoryFileSystem::Lock(FileEntryData&, FileLockMode)
{
    Mutex::AutoLock lock(m_Mutex);
    return false;
}

// Walks the keys that begin with the folder's key and a slash. The listed names are keys, hence
// lowercase, and they carry the prefix when the folder was given with it. An unknown folder
// returns false and adds nothing to the list.
bool MemoryFileSystem::Enumerate(const char* folder, FileEntryInfoList& list, bool recursive, void**, uint32_t flags)
{
    const bool absolute = IsAbsoluteFilePath(folder);
    std::string key = GetRelativeCaseInsensitivePath(folder);
    if (!key.empty() && key.back() == '/')
        key.pop_back();

    Mutex::AutoLock lock(m_Mutex);
    NodeMap::iterator it;
    std::string beginning;
    // For the root, the beginning stays empty and matches each key, so the walk covers the whole
    // map.
    if (key.empty())
        it = m_Nodes.begin();
    else
    {
        if (m_Nodes.find(key) == m_Nodes.end())
            return false;
        beginning = key + "/";
        it = m_Nodes.lower_bound(beginning);
    }
    for (; it != m_Nodes.end(); ++it)
    {
        const std::string& name = it->first;
        if (name.empty())
            continue; // the root folder itself
        // Keys are in order, so the first one with another beginning ends the folder's run.
        if (name.compare(0, beginning.size(), beginning) != 0)
            break;
        // A further slash means a deeper level: in folder "a", "a/b" is listed and "a/b/c" is
        // passed over.
        if (!recursive && name.find('/', beginning.size()) != std::string::npos)
            continue;
        const bool isDirectory = it->second->m_Data == nullptr;
        if ((flags & kSkipFiles) != 0 && !isDirectory)
            continue;
        // Leaves out the folder's own entry only; in a recursive listing the files below it still
        // appear.
        if ((flags & kSkipFolders) != 0 && isDirectory)
            continue;
        const std::string listed = absolute ? m_Prefix + "/" + name : name;
        if ((flags & kSkipDotNames) != 0)
        {
            const size_t slash = listed.rfind('/');
            // Looks at the last part of the path, so a file with a plain name inside a dot folder
            // is still listed.
            if (listed[slash == std::string::npos ? 0 : slash + 1] == '.')
                continue;
        }
        FileEntryInfo& info = list.emplace_back();
        // A longer path is cut to 1039 bytes, which are followed by the terminating zero.
        const size_t length = std::min<size_t>(listed.size(), 1039);
        std::memcpy(info.m_Path, listed.data(), length);
        info.m_Path[length] = 0;
        info.m_IsDirectory = isDirectory;
        info.m_LastModified = it->second->m_LastModified;
        info.m_IsSymLink = 0;
        info.m_IsHidden = 0;
    }
    return true;
}
