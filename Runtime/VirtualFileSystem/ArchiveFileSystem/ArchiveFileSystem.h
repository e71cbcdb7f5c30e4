/*
 * Joins mounted archive storages to the general file handler interface. A path resolves to an
 * ArchiveItem, whose storage and node are what an ArchiveReadFile is built from; that object
 * travels in the entry's m_Handle, and HandleOf gets it back for later calls. Storages and nodes
 * are held by raw pointer, so the mount tables, the open-file counts and the mutex must agree
 * before a storage goes away. The inline operations that would change content return false.
 */
#pragma once

// A read-only handler that shows the entries of any number of mounted archives
// under one root. An entry's lookup path is its storage's name followed by its path
// in the archive; the storage mounted last serves a path that several hold.

#include <map>
#include <string>
#include <sparsehash/dense_hash_map>
#include "Runtime/BaseClasses/LabelledAllocator.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/HashFunctions.h"
#include "Runtime/Utilities/dynamic_array.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveFileSystemStorage.h"
#include "Runtime/VirtualFileSystem/FileSystemHandler.h"

class MemoryFileSystem;

// The open file of an entry: reads of the entry's range of the storage's data stream.
class ArchiveReadFile
{
public:
    // Keeps both pointers without owning them, so the storage and its node must outlive this
    // object. Neither is checked, and Size dereferences m_Node directly, so a failed lookup must
    // be turned away before construction.
    ArchiveReadFile(ArchiveFileSystemStorage* storage, const ArchiveFileSystemStorage::Node* node)
        : m_Storage(storage), m_Node(node), m_Position(0) {}

    bool IsOpen() const { return true; }
    bool Close() { return true; }
    bool Read(uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead);
    bool Read(uint64_t size, void* buffer, uint64_t* bytesRead) { return Read(m_Position, size, buffer, bytesRead); }
    bool Write(uint64_t, uint64_t, const void*, uint64_t*) { return false; }
    bool Write(uint64_t, const void*, uint64_t*) { return false; }
    bool Seek(int64_t offset, FileOrigin origin);
    uint64_t Position() const { return m_Position; }
    bool SetLength(uint64_t) { return false; }
    uint64_t Size() const { return m_Node->m_Size; }
    // Succeeds because writes are refused, so nothing can be waiting to be written.
    bool Flush() { return true; }
    ArchiveFileSystemStorage* Storage() const { return m_Storage; }

private:
    ArchiveFileSystemStorage* m_Storage;
    const ArchiveFileSystemStorage::Node* m_Node;
    uint64_t m_Position;
};

class ArchiveFileSystem : public FileSystemHandler
{
public:
    // The two pointers belong together: the node describes an entry of this very storage. Both are
    // borrowed, so a copy must not be used after the storage is gone.
    struct ArchiveItem
    {
        ArchiveFileSystemStorage* m_Storage;
        const ArchiveFileSystemStorage::Node* m_Node;
    };

    explicit ArchiveFileSystem(const char* root);
    ~ArchiveFileSystem() override;

    bool MountArchive(const char* archivePath, const char* name);
    bool MountArchive(ArchiveFileSystemStorage* storage);
    bool MountArchiveFromMemory(void* block, uint64_t size, bool takeOwnership);
    // Refused (false) while a file of the archive is open.
    bool UnmountArchive(const char* archivePath);
    bool UnmountArchive(ArchiveFileSystemStorage* storage);
    // The block is identified by its address alone, so pass the same pointer that was given to the
    // mount.
    bool UnmountArchiveFromMemory(void* block);
    bool HasMountedArchives();
    // Callers hold the mutex.
    ArchiveItem FindItemByPath(const char* path) const;
    const char* GetLocalPath(const char* path) const;
    Mutex& GetMutex() { return m_Mutex; }
    int OpenFileCount(ArchiveFileSystemStorage* storage);
    // Holds the files of memory mounts; null before the first.
    MemoryFileSystem* GetMemoryFileSystem() const { return m_MemoryFileSystem; }

    // FileAccessorHandler
    bool Open(FileEntryData& entry, FilePermission permission, FileAutoBehavior behavior) override;
    bool Read(FileEntryData& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* actualRead) override;
    bool Read(FileEntryData& entry, uint64_t size, void* buffer, uint64_t* actualRead) override;
    bool Write(FileEntryData& entry, uint64_t position, uint64_t size, const void* buffer, uint64_t* actualWritten) override;
    bool Write(FileEntryData& entry, uint64_t size, const void* buffer, uint64_t* actualWritten) override;
    bool Close(FileEntryData& entry) override;
    bool Seek(FileEntryData& entry, int64_t offset, FileOrigin origin) override;
    uint64_t Position(FileEntryData& entry) override;
    bool SetLength(FileEntryData&, uint64_t) override { return false; }
    uint64_t Size(FileEntryData& entry) override;

    // FileSystemHandler
    bool CanHandle(const char* path) const override;
    std::string ToAbsolute(const char* path) const override;
    bool IsAbsoluteFilePath(const char* path) const override;
    void InitializeFileEntry(FileEntryData& entry) override;
    // Does nothing, so whatever Open attached to an entry has to be released through Close.
    void DestroyFileEntry(FileEntryData&) override {}
    const char* Name() const override { return "Archive"; }
    bool Parent(FileEntryData& entry, std::string& parent) override;
    // Hands out the entry's whole path, not just its last part. The pointer is the entry's own and
    // lives no longer than that path.
    const char* Filename(FileEntryData& entry) override { return entry.m_Path; }
    bool IsDir(FileEntryData& entry) override;
    bool CreateAsDir(FileEntryData&) override { return false; }
    bool Delete(FileEntryData&, bool) override { return false; }
    bool MoveToTrash(FileEntryData&) override { return false; }
    bool Enumerate(const char* folder, FileEntryInfoList& list, bool recursive, void** cursor, uint32_t flags) override;
    bool Exists(FileEntryData& entry) override;

private:
    struct MemoryArchive
    {
        uint32_t m_FileNumber;
        ArchiveFileSystemStorage* m_Storage;
    };
    // A dense_hash_map needs its empty key set before the first insert and a deleted key before
    // the first erase. Both keys are reserved and can't serve as archive paths.
    typedef google::dense_hash_map<std::string, ArchiveFileSystemStorage*, djb2_hash_t> ArchivesByPath;
    template<class K, class V> using FileMap = std::map<K, V, std::less<K>, LabelledAllocator<std::pair<const K, V>, kMemFileId> >;
    typedef FileMap<std::string, ArchiveItem> Items;

    void AddStorage(ArchiveFileSystemStorage* storage);
    void RemoveStorage(ArchiveFileSystemStorage* storage);
    // The cast is unchecked: m_Handle must hold exactly an ArchiveReadFile pointer or null, and
    // null comes back as null.
    static ArchiveReadFile* HandleOf(FileEntryData& entry) { return static_cast<ArchiveReadFile*>(entry.m_Handle); }
    static std::string MemoryArchiveName(uint32_t number);

    std::string m_Root;
    dynamic_array<ArchiveFileSystemStorage*> m_Storages;
    ArchivesByPath m_ArchivesByPath;
    FileMap<void*, MemoryArchive> m_ArchivesByMemory;
    Mutex m_Mutex;
    Items m_Items;
    // Keyed by address, which a later storage may reuse, so a count must not outlive its storage.
    FileMap<ArchiveFileSystemStorage*, int> m_OpenFiles;
    MemoryFileSystem* m_MemoryFileSystem;
    uint32_t m_MemoryArchiveCounter;
};
