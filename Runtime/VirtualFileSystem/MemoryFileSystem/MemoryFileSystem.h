/*
 * Keeps two levels of state: the file system owns a table of nodes behind a mutex, and an open
 * entry owns a MemoryFile with its own position and permission. Calls that name a path start from
 * a key lookup in m_Nodes, while HandleOf turns an open entry back into its MemoryFile. Because
 * the position sits in the handle and the bytes sit in MemoryFileData, two handles over the same
 * data can stand at different offsets.
 */
#pragma once

// A handler whose files live in memory. It claims every path that contains its
// prefix, keeps a flat case-insensitive table from relative path to node, and
// serves reads and writes through handles over shared, reference-counted data.

#include <map>
#include <string>
#include "Runtime/BaseClasses/LabelledAllocator.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/VirtualFileSystem/FileSystemHandler.h"

class MemoryFileData;

// The open-file handle kept in an entry's m_Handle.
class MemoryFile
{
public:
    // Without data the handle makes a block store of its own.
    MemoryFile(MemoryFileData* data, FilePermission permission, MemLabelId label);
    ~MemoryFile();

    // Null data can only mean closed, since a constructor called without data makes a store
    // instead of keeping the null.
    bool IsOpen() const { return m_Data != nullptr; }
    bool Close();
    bool Read(uint64_t position, uint64_t size, void* buffer, uint64_t* actualRead);
    // Passes m_Position by value, so the positioned overload works from the old offset even if it
    // moves m_Position. This wrapper does not advance the position itself.
    bool Read(uint64_t size, void* buffer, uint64_t* actualRead) { return Read(m_Position, size, buffer, actualRead); }
    bool Write(uint64_t position, uint64_t size, const void* data, uint64_t* actualWritten);
    bool Write(uint64_t size, const void* data, uint64_t* actualWritten) { return Write(m_Position, size, data, actualWritten); }
    bool Seek(int64_t offset, FileOrigin origin);
    uint64_t Position() const { return m_Position; }
    bool SetLength(uint64_t length);
    uint64_t Size() const;
    // Succeeds in any state, even after Close, because there is no slower store behind the bytes
    // to push them to.
    bool Flush() { return true; }

private:
    // A memberwise copy would repeat m_Data without counting a reference for it, and two handles
    // would then release one reference.
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    MemoryFileData* m_Data;
    FilePermission m_Permission;
    MemLabelId m_Label;
    uint64_t m_Position;
};

class MemoryFileSystem : public FileSystemHandler
{
public:
    // The values are separate bits, so a node can be in both open states at once: 1 | 2 = 3. That
    // is why m_State is an integer and not a NodeState.
    enum NodeState { kNodeOpenForReading = 1, kNodeOpenForWriting = 2, kNodeIdle = 8 };

    // A node knows neither its path nor its kind directly: the path is its key in m_Nodes, and a
    // null m_Data makes it a folder. Even a file of zero bytes therefore needs a data object.
    struct Node
    {
        MemoryFileData* m_Data; // null for a folder
        DateTime m_LastModified;
        int32_t m_State;
    };

    explicit MemoryFileSystem(const char* prefix);
    ~MemoryFileSystem() override;

    bool IsEmpty();
    bool CreateFileFromData(const char* path, void* data, uint64_t size, bool takeOwnership);
    // Hands the bytes out through data and size. A successful call pairs with UnlockFileData for
    // the same path and pointer.
    bool LockFileData(const char* path, void** data, uint64_t* size);
    bool UnlockFileData(const char* path, void* data);
    // The key a path is stored under: the part after the prefix, without leading
    // separators, ASCII letters in lower case.
    std::string GetRelativeCaseInsensitivePath(const char* path) const;

    // FileAccessorHandler
    bool Open(FileEntryData& entry, FilePermission permission, FileAutoBehavior behavior) override;
    bool Read(FileEntryData& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* actualRead) override;
    bool Read(FileEntryData& entry, uint64_t size, void* buffer, uint64_t* actualRead) override;
    bool Write(FileEntryData& entry, uint64_t position, uint64_t size, const void* buffer, uint64_t* actualWritten) override;
    bool Write(FileEntryData& entry, uint64_t size, const void* buffer, uint64_t* actualWritten) override;
    bool Close(FileEntryData& entry) override;
    bool Seek(FileEntryData& entry, int64_t offset, FileOrigin origin) override;
    uint64_t Position(FileEntryData& entry) override;
    bool SetLength(FileEntryData& entry, uint64_t length) override;
    uint64_t Size(FileEntryData& entry) override;

    // FileSystemHandler
    bool CanHandle(const char* path) const override;
    std::string ToAbsolute(const char* path) const override;
    bool IsAbsoluteFilePath(const char* path) const override;
    void InitializeFileEntry(FileEntryData& entry) override;
    // Does nothing, so a MemoryFile still in m_Handle is not released by this hook.
    void DestroyFileEntry(FileEntryData&) override {}
    const char* Name() const override { return "Memory"; }
    bool Parent(FileEntryData& entry, std::string& parent) override;
    const char* Filename(FileEntryData& entry) override;
    bool IsDir(FileEntryData& entry) override;
    bool IsHidden(FileEntryData&) override { return false; }
    bool IsSymLink(FileEntryData&) override { return false; }
    DateTime LastModified(FileEntryData& entry) override;
    bool IsLocked(FileEntryData& entry) override;
    // Leaves the hash argument as it came, so a caller must look at the result before using it.
    bool HasFastHash(FileEntryData&, Hash128&) override { return false; }
    bool SetFlags(FileEntryData&, uint32_t, uint32_t) override { return false; }
    bool CreateAsFile(FileEntryData& entry) override;
    bool CreateAsDir(FileEntryData& entry) override;
    bool Delete(FileEntryData& entry, bool recursive) override;
    bool MoveToTrash(FileEntryData&) override { return false; }
    bool Target(FileEntryData&, FileSystemEntry&) override { return false; }
    bool Lock(FileEntryData& entry, FileLockMode mode) override;
    // Refuses without touching either entry, as AtomicMove does, so content can only be moved on
    // by reading and writing it.
    bool Copy(FileEntryData&, FileEntryData&) override { return false; }
    bool AtomicMove(FileEntryData&, FileEntryData&) override { return false; }
    OrlimGUID GetAssetGUID(FileEntryData&) override { return OrlimGUID(); }
    bool MakeLocal(FileEntryData&, bool) override { return false; }
    bool Enumerate(const char* folder, FileEntryInfoList& list, bool recursive, void** cursor, uint32_t flags) override;
    bool Touch(FileEntryData&) override { return false; }
    bool Exists(FileEntryData& entry) override;

private:
    // The plain ordering is enough for case-insensitive lookup because keys are lower-cased before
    // they get here. Sorting also keeps keys with a common start next to each other, such as
    // "dir/a" and "dir/b".
    typedef std::map<std::string, Node*, std::less<std::string>, LabelledAllocator<std::pair<const std::string, Node*>, kMemFileId> > NodeMap;

    Node* FindNode(const char* path);
    // The data of a file node, null for a folder or a missing node.
    MemoryFileData* FindFileData(const char* path);
    Node* FindNodeOrCreate(const char* path, bool asFolder);
    // Expects a finished key, not a path. A key that skipped GetRelativeCaseInsensitivePath, such
    // as "Dir/A", would not be found by a lookup for "dir/a".
    Node* InsertNode(const std::string& key, bool asFolder);
    void DestroyNode(Node* node);
    // The cast is unchecked, so the entry must hold a handle made by this file system. A null
    // handle comes back as null.
    static MemoryFile* HandleOf(FileEntryData& entry) { return static_cast<MemoryFile*>(entry.m_Handle); }

    // The map holds raw pointers: erasing an element does not free its node, so removal has to
    // pair with DestroyNode.
    NodeMap m_Nodes;
    Mutex m_Mutex;
    std::string m_Prefix;
};
