#pragma once

// The bundle disk cache: under the user's cache folder one folder per application,
// in it one entry folder per bundle (named by a SHA-1 of the bundle's file name and
// version) holding the bundle's files and an "__info" file. A "__lock" file, locked
// while a folder is written or its bundle is loaded, keeps the folder from eviction
// across threads and processes.

#include <cstdint>
#include <ctime>
#include <set>
#include <string>
#include <vector>
#include "Runtime/Misc/AsyncOperation.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/Hash128.h"

class AssetBundle;

// Root joined with the relative path; with create the folders are made (empty on failure).
std::string GetCachingManagerPath(const std::string& relative, bool create);
int64_t GetFolderSizeRecursive(const std::string& folder);

class Cache
{
public:
    enum { kMaxExpirationDelay = 12960000 };
    struct Entry
    {
        std::string path;
        int64_t size;
        int version;
        time_t timestamp;
    };

    explicit Cache(const std::string& name);
    ~Cache();

    const std::string& GetName() const { return m_Name; }
    std::string GetFolder(const std::string& entryName, bool create) const;
    // Empty when the digest that names entries cannot be made.
    static std::string URLToPath(const std::string& url, const Hash128& versionHash);
    // The entry folder of the URL and version; empty when it cannot be named (never the
    // cache folder itself).
    std::string GetEntryFolder(const std::string& url, const Hash128& versionHash) const;

    // Reads the entries of the cache folder, on the "ReadCacheIndex" thread when asked.
    void ReadCacheIndex(bool threaded);
    void WaitForIndex();
    bool ReadCacheInfoFile();
    // Reads only the expiration from the cache "__info"; the cache then counts as ready.
    bool ReadExpirationOnly();
    void WriteCacheInfoFile(bool refresh);
    void AddToCache(const std::string& folder, int64_t size);
    bool FreeSpace(int64_t bytes);
    void UpdateTimestamp(const std::string& folder, time_t time);
    void SetExpirationDelay(int seconds);
    int GetExpirationDelay() const { return m_ExpirationDelay; }
    bool CleanCache();

    void AddLoadedFolder(const std::string& folder);
    void RemoveLoadedFolder(const std::string& folder);
    // A folder whose bundle is being loaded, from the request to its integration: it is not
    // evicted meanwhile. Counted: several loads may ask for one entry.
    void PinFolder(const std::string& folder);
    void UnpinFolder(const std::string& folder);
    int64_t GetUsedBytes();
    int64_t GetMaximumBytes() const { return m_MaximumBytes; }
    void SetMaximumBytes(int64_t bytes) { m_MaximumBytes = bytes; }
    time_t GetExpirationTime() const { return m_ExpirationTime; }
    bool IsReady() const { return m_Ready.load(); }
    // Oldest first; equal time stamps in the order they came.
    std::vector<Entry> GetEntries();

private:
    static void* IndexThread(void* cache);
    void InsertEntry(const Entry& entry);

    std::string m_Name;
    time_t m_ExpirationTime;
    int64_t m_UsedBytes;
    int64_t m_MaximumBytes;
    int m_ExpirationDelay;
    std::atomic<bool> m_Ready;
    std::vector<Entry> m_Entries;
    std::set<std::string> m_LoadedFolders;
    std::multiset<std::string> m_PinnedFolders;
    Thread m_IndexThread;
    Mutex m_Mutex;
};

// The bundle disk cache's entry, held by a bundle loaded from it: its "__lock" stays
// locked for the bundle's lifetime.
class CachedOrlimWebStream
{
public:
    CachedOrlimWebStream(const std::string& folder, const Hash128& versionHash, const std::vector<std::string>& names);
    ~CachedOrlimWebStream();

    const std::string& GetFolder() const { return m_Folder; }
    const std::vector<std::string>& GetFileNames() const { return m_FileNames; }

private:
    std::string m_Folder;
    Hash128 m_VersionHash;
    std::vector<std::string> m_FileNames;
    int m_LockDescriptor;
};

// Deletes the entry of an unloaded bundle, which unlocks its folder.
void ReleaseCachedWebStream(CachedOrlimWebStream* stream);

// Loads a cached bundle on the loading thread.
class AsyncCachedOrlimWebStream : public PreloadManagerOperation
{
public:
    AsyncCachedOrlimWebStream(const std::string& url, const Hash128& versionHash, uint32_t crc);
    ~AsyncCachedOrlimWebStream() override;

    void Perform() override;
    void IntegrateMainThread() override;

    const std::string& GetError() const { return m_Error; }
    int GetAssetBundleInstanceID() const { return m_AssetBundle; }
    bool HasNameClash() const { return m_NameClash; }

private:
    std::string m_URL;
    Hash128 m_VersionHash;
    uint32_t m_Crc;
    std::string m_Error;
    int m_AssetBundle;
    bool m_NameClash;
    // The entry folder kept from eviction until the bundle is integrated.
    std::string m_PinnedFolder;

    void IntegrateBundle();
    void Unpin();
};

class CachingManager
{
public:
    CachingManager();
    ~CachingManager();

    void Reset();
    void SetCurrentCache(const std::string& name, int64_t maximumBytes);
    Cache& GetCurrentCache() { return *m_CurrentCache; }

    bool IsCached(const std::string& url, const Hash128& versionHash);
    bool MarkAsUsed(const std::string& url, const Hash128& versionHash);
    // Queued on the preload manager; the caller holds one reference.
    AsyncCachedOrlimWebStream* LoadCached(const std::string& url, const Hash128& versionHash, uint32_t crc);
    void DidUnloadAssetBundle(const std::string& folder);
    void DidFinishLoadingFolder(const std::string& folder);

    static bool ReadInfoFile(const std::string& folder, time_t* timestamp, std::vector<std::string>* names);
    // The bytes written, 0 on failure; time stamp 0 writes the current time.
    static size_t WriteInfoFile(const std::string& folder, const std::vector<std::string>& names, time_t timestamp = 0);
    static bool MoveTempFolder(const std::string& from, const std::string& to);
    static std::string GetTempFolder();
    static void ClearTempFolder();
    // False when the folder is in use.
    static bool CleanCache(const std::string& cacheName);

    bool GetEnabled() const { return m_Enabled; }
    // Stays off where entries cannot be named.
    void SetEnabled(bool enabled) { m_Enabled = enabled && m_CanNameEntries; }
    int64_t GetCachingDiskSpaceUsed() { return m_CurrentCache->GetUsedBytes(); }
    int64_t GetCachingDiskSpaceFree() { return m_CurrentCache->GetMaximumBytes() - m_CurrentCache->GetUsedBytes(); }
    int64_t GetMaximumDiskSpaceAvailable() { return m_CurrentCache->GetMaximumBytes(); }
    void SetMaximumDiskSpaceAvailable(int64_t bytes) { m_CurrentCache->SetMaximumBytes(bytes); }
    int GetExpirationDelay() { return m_CurrentCache->GetExpirationDelay(); }
    bool GetIsReady() { return m_CurrentCache->IsReady(); }

private:
    bool m_Enabled;
    bool m_CanNameEntries;
    Cache* m_CurrentCache;
};

// Every cache folder under the cache root (the folders beside "Temp" and the
// application caches inside "Orlim" whose cache "__info" reads).
class GlobalCachingManager
{
public:
    ~GlobalCachingManager() { Dispose(); }

    // Read once, with index threads that have finished, then kept.
    const std::vector<Cache*>& GetCacheIndices();
    void Dispose();

    // Fills the list with the caches found; expired caches have their folder deleted
    // and are left out. Without threads only their expiration is read.
    static void ReadCacheIndices(std::vector<Cache*>& list, bool threaded);
    static void DisposeCaches(std::vector<Cache*>& list);

private:
    std::vector<Cache*> m_Caches;
    bool m_Read = false;
};

GlobalCachingManager& GetGlobalCachingManager();

// Made and reset on first use.
CachingManager& GetCachingManager();
// Drops the manager, so that the next use starts from the cache root as it is then.
void CleanupCachingManager();
