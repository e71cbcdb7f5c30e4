/*
 * Keeps downloaded asset bundles on disk, one folder per entry with an "__info" file naming its
 * files, and loads them back from there. The manager owns one current cache, whose index of
 * entries sorted by time stamp is filled by a thread and guarded by the cache's mutex. A load
 * request pins its entry, reads the bundle object on the loading thread and registers it on the
 * main thread, where the pin gives way to a loaded mark held until the bundle's stream is
 * released. Pinned and loaded folders are passed over when space is freed.
 */
#include "Runtime/Misc/CachingManager.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/File/ApplicationSpecificPersistentDataPath.h"
#include "Runtime/Misc/AssetBundle.h"
#include "Runtime/Misc/AssetBundleExtraction.h"
#include "Runtime/Misc/AssetBundleManager.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Misc/SystemInfo.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/FileVFS.h"
#include "Runtime/Utilities/HashFunctions.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/OrlimGUID.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/VirtualFileSystem/AssetBundleFileSystem/AssetBundleFileSystem.h"
#include "Runtime/VirtualFileSystem/FileAccessor.h"

namespace
{
    const char kLockFileName[] = "__lock";
    // The same file name serves two formats: in a cache's folder it starts with the expiry time,
    // in an entry's folder with a negative line, followed by the time stamp and the file names.
    const char kInfoFileName[] = "__info";
    const int kPreloadedBundleClassID = 150;
    const int kLoadBundleFileOptions = 0x100;
    CachingManager* s_CachingManager = nullptr;
    GlobalCachingManager* s_GlobalCachingManager = nullptr;

    std::string CacheRoot()
    {
        const char* home = getenv("HOME");
        if (home == nullptr || *home == 0)
            return std::string();
        return AppendPathName(home, "Library/Caches");
    }

    // A newline ends a line rather than starting one: "a\nb\n" gives two lines, not three. The
    // line counts checked by both info file readers rest on this.
    std::vector<std::string> SplitLines(const std::string& text)
    {
        std::vector<std::string> lines;
        size_t at = 0;
        while (at < text.size())
        {
            const size_t end = text.find('\n', at);
            lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
            if (end == std::string::npos)
                break;
            at = end + 1;
        }
        return lines;
    }

    std::vector<std::string> SubFolders(const std::string& folder)
    {
        std::set<std::string> contents;
        std::vector<std::string> folders;
        if (!GetFolderContentsAtPath(folder.c_str(), contents))
            return folders;
        for (const std::string& path : contents)
            if (IsDirectoryCreated(path.c_str()))
                folders.push_back(path);
        return folders;
    }

    // Locked exclusively without blocking; -1 when it cannot be opened or is held.
    int OpenAndLock(const std::string& path)
    {
        // The lock lives as long as the open descriptor, so closing it gives the lock up.
        // O_CLOEXEC keeps a program started from here from inheriting the descriptor and with it
        // the lock.
        const int descriptor = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (descriptor < 0)
            return -1;
        if (flock(descriptor, LOCK_EX | LOCK_NB) != 0)
        {
            close(descriptor);
            return -1;
        }
        return descriptor;
    }

    std::string DigestToText(const unsigned char* digest, size_t length)
    {
        std::string text;
        for (size_t i = 0; i < length; ++i)
            text += Format("%02x", digest[i]);
        return text;
    }

    // Reads each file up to its length; a read that gives nothing before the end
    // ends the pass, so a file that shrinks under it never makes it spin.
    uint32_t CrcOfFiles(const std::string& folder, const std::vector<std::string>& names)
    {
        uint32_t crc = CRCBegin();
        std::vector<uint8_t> block(0x10000);
        for (const std::string& name : names)
        {
            FileAccessor file;
            if (!file.Open(AppendPathName(folder, name).c_str(), kReadPermission, 0))
                continue;
            // A file of 150000 bytes is fed as blocks of 65536, 65536 and 18928. The sum runs on
            // from one file to the next, so the order of the names counts.
            const uint64_t size = file.Size();
            uint64_t done = 0;
            while (done < size)
            {
                uint64_t read = 0;
                const uint64_t wanted = std::min<uint64_t>(block.size(), size - done);
                if (!file.Read(wanted, block.data(), &read) || read == 0)
                    return CRCDone(crc);
                crc = CRCFeed(crc, block.data(), size_t(read));
                done += read;
            }
        }
        return CRCDone(crc);
    }
}

std::string GetCachingManagerPath(const std::string& relative, bool create)
{
    const std::string root = CacheRoot();
    if (root.empty())
        return std::string();
    if (relative.empty() && !create)
        return root;
    const std::string path = relative.empty() ? root : AppendPathName(root, relative);
    if (create && !CreateDirectoryRecursive(path))
        return std::string();
    return path;
}

int64_t GetFolderSizeRecursive(const std::string& folder)
{
    if (!IsDirectoryCreated(folder.c_str()))
        return 0;
    std::set<std::string> contents;
    GetDeepFolderContentsAtPath(folder.c_str(), contents);
    int64_t size = 0;
    for (const std::string& path : contents)
        if (IsFileCreated(path.c_str()))
            size += int64_t(GetFileLength(path.c_str()));
    return size;
}

// ---------------------------------------------------------------------------
// Cache

Cache::Cache(const std::string& name)
    : m_Name(name)
    , m_ExpirationTime(0x7fffffff)
    , m_UsedBytes(0)
    , m_MaximumBytes(INT64_MAX)
    , m_ExpirationDelay(kMaxExpirationDelay)
    , m_Ready(false)
{
    m_IndexThread.SetName("ReadCacheIndex");
}

Cache::~Cache()
{
    m_IndexThread.WaitForExit(true);
}

std::string Cache::GetFolder(const std::string& entryName, bool create) const
{
    return GetCachingManagerPath(entryName.empty() ? m_Name : AppendPathName(m_Name, entryName), create);
}

// Names an entry by the last part of the URL plus the version: "a/ui.bundle?x=1" is reduced to
// "ui.bundle", the version's text is added, and the SHA-1 of that gives 40 hex digits. URLs that
// differ only in folder or query therefore share an entry. Empty when the digest cannot be
// computed, which Reset uses as its probe.
std::string Cache::URLToPath(const std::string& url, const Hash128& versionHash)
{
    // The query goes first, since it may hold slashes itself: cutting "a/b?p=c/d" at the last
    // slash first would leave "d".
    std::string name = url.substr(0, url.find('?'));
    const size_t slash = name.find_last_of('/');
    if (slash != std::string::npos)
        name = name.substr(slash + 1);
    if (versionHash != Hash128())
        name += Hash128ToString(versionHash);
    unsigned char digest[20];
    if (!ComputeSHA1Hash(name.data(), name.size(), digest))
        return std::string();
    return DigestToText(digest, sizeof(digest));
}

std::string Cache::GetEntryFolder(const std::string& url, const Hash128& versionHash) const
{
    const std::string entry = URLToPath(url, versionHash);
    return entry.empty() ? std::string() : GetFolder(entry, false);
}

// Takes the first line as the expiry time and asks for three lines with at least 1 on the second.
// On failure m_ExpirationTime keeps its value, which ReadCacheIndex relies on.
bool Cache::ReadCacheInfoFile()
{
    std::string text;
    if (!ReadStringFromFile(text, AppendPathName(GetFolder(std::string(), false), kInfoFileName).c_str()))
        return false;
    const std::vector<std::string> lines = SplitLines(text);
    if (lines.size() < 3 || atoi(lines[1].c_str()) < 1)
        return false;
    m_ExpirationTime = time_t(strtoull(lines[0].c_str(), nullptr, 10));
    return true;
}

bool Cache::ReadExpirationOnly()
{
    if (!ReadCacheInfoFile())
        return false;
    m_Ready = true;
    return true;
}

// With refresh the expiry time starts again from now; without it the current one is written back.
// Nothing happens, not even the refresh, while the cache's folder does not exist.
void Cache::WriteCacheInfoFile(bool refresh)
{
    const std::string folder = GetFolder(std::string(), false);
    if (folder.empty() || !IsDirectoryCreated(folder.c_str()))
        return;
    if (refresh)
        m_ExpirationTime = time(nullptr) + m_ExpirationDelay;
    unsigned long long oldest = 0;
    {
        Mutex::AutoLock lock(m_Mutex);
        if (!m_Entries.empty())
            oldest = (unsigned long long)m_Entries.front().timestamp;
    }
    const std::string text = Format("%llu\n%d\n%llu\n", (unsigned long long)m_ExpirationTime, 1, oldest);
    const std::string path = AppendPathName(folder, kInfoFileName);
    if (WriteBytesToFileReplacing(text.data(), text.size(), path.c_str()))
        SetFileFlags(path.c_str(), 10, 10);
}

void Cache::SetExpirationDelay(int seconds)
{
    m_ExpirationDelay = seconds;
    if (seconds > kMaxExpirationDelay)
    {
        ErrorString(Format("Cache expiration may not be higher then %d", int(kMaxExpirationDelay)));
        m_ExpirationDelay = kMaxExpirationDelay;
    }
    WriteCacheInfoFile(true);
}

// The list stays in ascending order of time stamp, which FreeSpace and WriteCacheInfoFile depend
// on. The caller holds m_Mutex.
void Cache::InsertEntry(const Entry& entry)
{
    // After every equal time stamp: equal stamps keep the order they came in.
    std::vector<Entry>::iterator at = std::upper_bound(m_Entries.begin(), m_Entries.end(), entry,
        [](const Entry& a, const Entry& b) { return a.timestamp < b.timestamp; });
    m_Entries.insert(at, entry);
}

void Cache::AddToCache(const std::string& folder, int64_t size)
{
    time_t timestamp = 0;
    // An unreadable info file leaves the stamp at zero: such a folder does not count as too old
    // below, yet it sorts to the front and is an early candidate when space is needed.
    if (!CachingManager::ReadInfoFile(folder, &timestamp, nullptr))
        timestamp = 0;
    // With a delay of 100 seconds and the clock at 1000, a stamp of 899 is deleted and one of 900
    // is kept.
    if (timestamp > 0 && timestamp < time(nullptr) - m_ExpirationDelay)
    {
        DeleteFileOrDirectory(folder.c_str());
        return;
    }
    Mutex::AutoLock lock(m_Mutex);
    const size_t at = folder.find_last_of('@');
    Entry entry = { folder, size, at == std::string::npos ? 0 : atoi(folder.c_str() + at + 1), timestamp };
    // A folder written again replaces its old entry.
    for (std::vector<Entry>::iterator it = m_Entries.begin(); it != m_Entries.end(); ++it)
    {
        if (it->path == folder)
        {
            m_UsedBytes -= it->size;
            m_Entries.erase(it);
            break;
        }
    }
    m_UsedBytes += size;
    InsertEntry(entry);
}

// Deletes entries from the oldest on until the requested bytes fit below the maximum. With a
// maximum of 100, 90 used and 30 wanted, deleting an entry of 25 leaves 35 free and the loop ends.
// Returns false when what could be deleted was not enough; the entries deleted by then stay
// deleted.
bool Cache::FreeSpace(int64_t bytes)
{
    Mutex::AutoLock lock(m_Mutex);
    for (size_t i = 0; i < m_Entries.size() && m_MaximumBytes - m_UsedBytes < bytes;)
    {
        const Entry& entry = m_Entries[i];
        // An entry that is in use, loaded, pinned or cannot be deleted stays in the list and in
        // the total. Deletion is tried last, once the reasons to keep the folder are ruled out.
        if (!IsDirectoryCreated(entry.path.c_str()) || IsFileOrDirectoryInUse(entry.path.c_str()) || m_LoadedFolders.count(entry.path) != 0
            || m_PinnedFolders.count(entry.path) != 0
            || !DeleteFileOrDirectory(entry.path.c_str()))
        {
            ++i;
            continue;
        }
        // Done before the erase, after which the reference no longer names this entry. The index
        // does not advance, as the next entry moves into the freed place.
        m_UsedBytes -= entry.size;
        m_Entries.erase(m_Entries.begin() + std::ptrdiff_t(i));
    }
    return m_MaximumBytes - m_UsedBytes >= bytes;
}

void Cache::UpdateTimestamp(const std::string& folder, time_t when)
{
    Mutex::AutoLock lock(m_Mutex);
    for (std::vector<Entry>::iterator it = m_Entries.begin(); it != m_Entries.end(); ++it)
    {
        if (it->path != folder)
            continue;
        // Copied out and inserted anew, since changing the stamp in place would break the order.
        // The erase invalidates the iterator, so the loop is left right after.
        Entry entry = *it;
        m_Entries.erase(it);
        entry.timestamp = when;
        InsertEntry(entry);
        return;
    }
}

void Cache::AddLoadedFolder(const std::string& folder)
{
    Mutex::AutoLock lock(m_Mutex);
    m_LoadedFolders.insert(folder);
}

void Cache::RemoveLoadedFolder(const std::string& folder)
{
    Mutex::AutoLock lock(m_Mutex);
    m_LoadedFolders.erase(folder);
}

// Each load request adds its own pin, so two requests for one folder need two releases.
void Cache::PinFolder(const std::string& folder)
{
    Mutex::AutoLock lock(m_Mutex);
    m_PinnedFolders.insert(folder);
}

void Cache::UnpinFolder(const std::string& folder)
{
    Mutex::AutoLock lock(m_Mutex);
    const std::multiset<std::string>::iterator it = m_PinnedFolders.find(folder);
    // Erased through the iterator, which removes one pin; erasing by value would drop those of
    // other requests too.
    if (it != m_PinnedFolders.end())
        m_PinnedFolders.erase(it);
}

int64_t Cache::GetUsedBytes()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_UsedBytes;
}

std::vector<Cache::Entry> Cache::GetEntries()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Entries;
}

// Also called directly by ReadCacheIndex when no thread is wanted. Each folder is measured before
// AddToCache takes the lock, so other users of the index do not wait for the disk scan.
void* Cache::IndexThread(void* self)
{
    Cache& cache = *static_cast<Cache*>(self);
    for (const std::string& folder : SubFolders(cache.GetFolder(std::string(), false)))
    {
        if (cache.m_IndexThread.IsQuitSignaled())
            break;
        cache.AddToCache(folder, GetFolderSizeRecursive(folder));
    }
    Mutex::AutoLock lock(cache.m_Mutex);
    cache.WriteCacheInfoFile(false);
    cache.m_Ready = true;
    return nullptr;
}

void Cache::ReadCacheIndex(bool threaded)
{
    // The default for a cache whose info file is missing or unreadable; a readable one overrides
    // it on the next line, which is why that result is not checked.
    m_ExpirationTime = time(nullptr) + m_ExpirationDelay;
    ReadCacheInfoFile();
    m_Ready = false;
    {
        Mutex::AutoLock lock(m_Mutex);
        m_UsedBytes = 0;
        m_Entries.clear();
    }
    if (threaded)
        m_IndexThread.Run(&IndexThread, this);
    else
        IndexThread(this);
}

void Cache::WaitForIndex()
{
    m_IndexThread.WaitForExit(false);
}

bool Cache::CleanCache()
{
    // Waited for before the lock is taken: the index thread needs m_Mutex to finish, so waiting
    // while holding it would deadlock.
    if (m_IndexThread.IsRunning())
        m_IndexThread.WaitForExit(true);
    Mutex::AutoLock lock(m_Mutex);
    if (!CachingManager::CleanCache(m_Name))
        return false;
    m_UsedBytes = 0;
    m_Entries.clear();
    return true;
}

// ---------------------------------------------------------------------------
// Entries held by loaded bundles

CachedOrlimWebStream::CachedOrlimWebStream(const std::string& folder, const Hash128& versionHash, const std::vector<std::string>& names)
    : m_Folder(folder), m_VersionHash(versionHash), m_FileNames(names)
{
    // The lock is held until destruction. At -1, when it was not obtained, the destructor leaves
    // the lock file to whoever holds it.
    m_LockDescriptor = OpenAndLock(AppendPathName(folder, kLockFileName));
}

CachedOrlimWebStream::~CachedOrlimWebStream()
{
    if (m_LockDescriptor >= 0)
    {
        close(m_LockDescriptor);
        unlink(AppendPathName(m_Folder, kLockFileName).c_str());
    }
}

// The folder is struck from the loaded ones first, from which point FreeSpace may consider it
// again. The static pointer is tested instead of calling GetCachingManager, which would build a
// manager where there is none.
void ReleaseCachedWebStream(CachedOrlimWebStream* stream)
{
    if (stream == nullptr)
        return;
    if (s_CachingManager != nullptr)
        s_CachingManager->DidUnloadAssetBundle(stream->GetFolder());
    ORLIM_DELETE(stream, kMemFile);
}

// ---------------------------------------------------------------------------
// Loading a cached bundle

AsyncCachedOrlimWebStream::AsyncCachedOrlimWebStream(const std::string& url, const Hash128& versionHash, uint32_t crc)
    : m_URL(url), m_VersionHash(versionHash), m_Crc(crc), m_AssetBundle(0), m_NameClash(false)
{
    // From the request on: the loading thread reads the entry long before the main thread
    // integrates its bundle and the bundle's stream locks the entry.
    Cache& cache = GetCachingManager().GetCurrentCache();
    m_PinnedFolder = cache.GetEntryFolder(m_URL, m_VersionHash);
    if (!m_PinnedFolder.empty())
        cache.PinFolder(m_PinnedFolder);
}

AsyncCachedOrlimWebStream::~AsyncCachedOrlimWebStream()
{
    // Gives the pin back for a request that never came to integration; after one it does nothing.
    Unpin();
}

void AsyncCachedOrlimWebStream::Unpin()
{
    if (!m_PinnedFolder.empty() && s_CachingManager != nullptr)
        s_CachingManager->DidFinishLoadingFolder(m_PinnedFolder);
    // Cleared so that a second call, from the destructor after integration, cannot take away the
    // pin of another request for the same folder.
    m_PinnedFolder.clear();
}

// Runs on the loading thread: refreshes the entry's stamp, checks the CRC if one was given, opens
// the entry's serialized files and reads the bundle object. Failure leaves m_AssetBundle at zero
// with the reason in m_Error, and the files opened here are unloaded again.
void AsyncCachedOrlimWebStream::Perform()
{
    m_Progress.store(1.0f);
    Cache& cache = GetCachingManager().GetCurrentCache();
    const std::string folder = cache.GetEntryFolder(m_URL, m_VersionHash);
    if (folder.empty())
    {
        m_Error = "Cannot find cache folder for " + m_URL;
        return;
    }
    std::vector<std::string> names;
    if (!CachingManager::ReadInfoFile(folder, nullptr, &names) || names.empty())
    {
        m_Error = "Could not read __info file.";
        return;
    }
    const time_t now = time(nullptr);
    CachingManager::WriteInfoFile(folder, names, now);
    cache.UpdateTimestamp(folder, now);
    if (m_Crc != 0)
    {
        const uint32_t calculated = CrcOfFiles(folder, names);
        if (calculated != m_Crc)
        {
            DeleteFileOrDirectory(folder.c_str());
            m_Error = Format("CRC Mismatch. Provided %x, calculated %x from downloaded data. Will not load cached AssetBundle", m_Crc, calculated);
            return;
        }
    }
    const std::string prefix = GetAbsoluteAssetBundlePrefix(names[0]);
    PersistentManager& manager = GetPersistentManager();
    std::vector<std::string> opened;
    // Held over the whole loop, so that checking that a path is free and opening it belong to one
    // locked step. The loop is left by break and not by return, so that Unlock is reached.
    manager.Lock();
    for (const std::string& name : names)
    {
        const std::string path = prefix + name;
        if (!IsSerializedFileAssetFilePath(path))
            continue;
        if (manager.IsStreamLoaded(path))
        {
            m_Error = "Cannot load cached AssetBundle. A file of the same name is already loaded from another AssetBundle.";
            m_NameClash = true;
            break;
        }
        if (!manager.LoadFileStream(path, AppendPathName(folder, name), kLoadBundleFileOptions, 0, uint32_t(-1)))
        {
            m_Error = "Cannot load cached AssetBundle.";
            break;
        }
        // Listed before the compatibility test, so a file that fails it is unloaded with the rest.
        opened.push_back(path);
        std::string error;
        if (!TestAssetBundleCompatibility(path, m_URL, error))
        {
            m_Error = error;
            break;
        }
    }
    manager.Unlock();
    if (!m_Error.empty())
    {
        UnloadAssetBundleFileStreams(opened);
        return;
    }
    const std::string first = prefix + names[0];
    // An object of class 150 at identifier 1 means the bundle object is looked for at 2; otherwise
    // it is expected at 1. The class check that follows rejects a file with something else there.
    const int64_t localIdentifier = manager.GetClassIDFromPathAndFileID(first, 1) == kPreloadedBundleClassID ? 2 : 1;
    if (manager.GetClassIDFromPathAndFileID(first, localIdentifier) != AssetBundle::GetClassIDStatic())
    {
        m_Error = "Cannot load cached AssetBundle. Cached file does not contain AssetBundle data.";
        UnloadAssetBundleFileStreams(opened);
        return;
    }
    // Read here, on the loading thread; the main thread integrates it.
    const int instanceID = manager.GetInstanceIDFromPathAndFileID(first, localIdentifier);
    LockObjectCreation();
    Object* object = Object::IDToPointer(instanceID);
    UnlockObjectCreation();
    if (object == nullptr)
        object = manager.ReadObjectThreaded(instanceID);
    if (object == nullptr || !object->Is<AssetBundle>())
    {
        m_Error = "Cannot load cached AssetBundle. Unable to read AssetBundle object.";
        UnloadAssetBundleFileStreams(opened);
        return;
    }
    m_AssetBundle = instanceID;
}

// The bundle object read on the loading thread is integrated and registered here, on the
// main thread, where every other bundle is made.
void AsyncCachedOrlimWebStream::IntegrateMainThread()
{
    IntegrateBundle();
    // Comes after IntegrateBundle, which marks the folder as loaded: released earlier, the folder
    // would for a moment be neither pinned nor loaded, and FreeSpace could delete it.
    Unpin();
}

void AsyncCachedOrlimWebStream::IntegrateBundle()
{
    if (m_AssetBundle == 0)
        return;
    Object* object = PPtrDereference(m_AssetBundle);
    if (object == nullptr || !object->Is<AssetBundle>())
    {
        m_Error = "Cannot load cached AssetBundle. Unable to integrate AssetBundle object.";
        m_AssetBundle = 0;
        return;
    }
    AssetBundle& bundle = *static_cast<AssetBundle*>(object);
    Cache& cache = GetCachingManager().GetCurrentCache();
    const std::string folder = cache.GetEntryFolder(m_URL, m_VersionHash);
    std::vector<std::string> names;
    CachingManager::ReadInfoFile(folder, nullptr, &names);
    if (bundle.m_CachedWebStream == nullptr)
        bundle.m_CachedWebStream = ORLIM_NEW(CachedOrlimWebStream, kMemFile)(folder, m_VersionHash, names);
    cache.AddLoadedFolder(folder);
    // The bundle's other files (resources) are read through their member paths.
    const std::string prefix = names.empty() ? std::string() : GetAbsoluteAssetBundlePrefix(names[0]);
    if (!prefix.empty() && prefix != AssetBundle::kAssetBundleRootPath)
        for (const std::string& name : names)
            GetAssetBundleFileSystem()->AddPath((prefix + name).c_str(), AppendPathName(folder, name).c_str());
    GetAssetBundleManager().RegisterAssetBundle(&bundle);
}

// ---------------------------------------------------------------------------
// CachingManager

CachingManager::CachingManager() : m_Enabled(false), m_CanNameEntries(true), m_CurrentCache(nullptr)
{
}

CachingManager::~CachingManager()
{
    ORLIM_DELETE(m_CurrentCache, kMemFile);
}

void CachingManager::Reset()
{
    std::string name = "Orlim";
    if (PlayerSettings* settings = GetPlayerSettingsPtr())
    {
        std::string company = settings->companyName;
        std::string product = settings->productName;
        ConvertToLegalPathNameBroken(company);
        ConvertToLegalPathNameBroken(product);
        name = AppendPathName(name, company + "_" + product);
    }
    // An application keeps the cache it had under that name; any other is named by its
    // bundle identifier. Without one the name stays: an empty name is the cache root.
    const std::string oldFolder = GetCachingManagerPath(name, false);
    const std::string identifier = ApplicationInfo::GetBundleIdentifier();
    if ((oldFolder.empty() || !IsDirectoryCreated(oldFolder.c_str())) && !identifier.empty())
        name = identifier;
    if (s_GlobalCachingManager != nullptr)
        s_GlobalCachingManager->Dispose();
    // Done before the scan below: this renews the expiry time of an existing current cache, which
    // could otherwise be found expired and be deleted there.
    SetCurrentCache(name, INT64_MAX);
    // Read only to delete the caches that expired.
    std::vector<Cache*> caches;
    GlobalCachingManager::ReadCacheIndices(caches, false);
    GlobalCachingManager::DisposeCaches(caches);
    ClearTempFolder();
    // Without the digest every bundle would share one entry and be loaded for another.
    const bool couldNameEntries = m_CanNameEntries;
    m_CanNameEntries = !Cache::URLToPath("probe", Hash128()).empty();
    if (!m_CanNameEntries && couldNameEntries)
        printf_console("Caching is off: the cryptography library cannot name the cache's entries; bundles are downloaded without being cached.\n");
    m_Enabled = m_CanNameEntries;
}

void CachingManager::SetCurrentCache(const std::string& name, int64_t maximumBytes)
{
    // Destroys the previous cache with its index, so references to it end here. The new expiry
    // time is written before ReadCacheIndex, which reads it back from the file.
    ORLIM_DELETE(m_CurrentCache, kMemFile);
    m_CurrentCache = ORLIM_NEW(Cache, kMemFile)(name);
    m_CurrentCache->WriteCacheInfoFile(true);
    m_CurrentCache->SetMaximumBytes(maximumBytes);
    m_CurrentCache->ReadCacheIndex(true);
}

// Asks the entry's info file and not the index, so the answer does not depend on how far the index
// thread has got.
bool CachingManager::IsCached(const std::string& url, const Hash128& versionHash)
{
    std::vector<std::string> names;
    return ReadInfoFile(m_CurrentCache->GetEntryFolder(url, versionHash), nullptr, &names);
}

bool CachingManager::MarkAsUsed(const std::string& url, const Hash128& versionHash)
{
    const std::string folder = m_CurrentCache->GetEntryFolder(url, versionHash);
    std::vector<std::string> names;
    if (!ReadInfoFile(folder, nullptr, &names))
        return false;
    const time_t now = time(nullptr);
    WriteInfoFile(folder, names, now);
    m_CurrentCache->UpdateTimestamp(folder, now);
    return true;
}

AsyncCachedOrlimWebStream* CachingManager::LoadCached(const std::string& url, const Hash128& versionHash, uint32_t crc)
{
    AsyncCachedOrlimWebStream* operation = ORLIM_NEW(AsyncCachedOrlimWebStream, kMemFile)(url, versionHash, crc);
    GetPreloadManager().AddToQueue(operation);
    return operation;
}

void CachingManager::DidUnloadAssetBundle(const std::string& folder)
{
    if (m_CurrentCache != nullptr)
        m_CurrentCache->RemoveLoadedFolder(folder);
}

void CachingManager::DidFinishLoadingFolder(const std::string& folder)
{
    if (m_CurrentCache != nullptr)
        m_CurrentCache->UnpinFolder(folder);
}

// Reads an entry's info file: a negative line, the time stamp, the number of names, then the
// names. A null pointer skips that part. The time stamp is stored before the names are checked, so
// it may be set even when the result is false; names may then hold only some of them.
bool CachingManager::ReadInfoFile(const std::string& folder, time_t* timestamp, std::vector<std::string>* names)
{
    std::string text;
    if (folder.empty() || !ReadStringFromFile(text, AppendPathName(folder, kInfoFileName).c_str()))
        return false;
    const std::vector<std::string> lines = SplitLines(text);
    if (lines.size() < 3 || atoi(lines[0].c_str()) >= 0)
        return false;
    if (timestamp != nullptr)
        *timestamp = time_t(atoll(lines[1].c_str()));
    if (names == nullptr)
        return true;
    const long count = atol(lines[2].c_str());
    // At least three lines are there, so the subtraction cannot wrap. Five lines allow a count of
    // 2; a count of 3 would need a sixth line and is refused.
    if (count < 0 || size_t(count) > lines.size() - 3)
        return false;
    names->clear();
    for (long i = 0; i < count; ++i)
    {
        // Names come from disk: they stay inside the entry folder.
        const std::string name = FlattenRelativePathAndRemoveMountpoint(lines[size_t(3 + i)], true);
        if (name.empty())
            return false;
        names->push_back(name);
    }
    return true;
}

// Returns the size of the text written, or zero on failure; a time stamp of zero stands for now.
// Two names give five lines, such as -1, 1000, 2, a and b.
size_t CachingManager::WriteInfoFile(const std::string& folder, const std::vector<std::string>& names, time_t timestamp)
{
    if (timestamp == 0)
        timestamp = time(nullptr);
    std::string text = Format("-1\n%d\n%d\n", int(timestamp), int(names.size()));
    for (const std::string& name : names)
        text += name + "\n";
    // Rewritten on every load of the entry: a crash mid-write must not make it read as not cached.
    if (!WriteBytesToFileReplacing(text.data(), text.size(), AppendPathName(folder, kInfoFileName).c_str()))
        return 0;
    return text.size();
}

// A single rename, so the entry appears under its final name complete or not at all. It fails when
// the target is a folder that is not empty.
bool CachingManager::MoveTempFolder(const std::string& from, const std::string& to)
{
    if (rename(from.c_str(), to.c_str()) != 0)
        return false;
    SetFileFlags(to.c_str(), 1, 0);
    return true;
}

std::string CachingManager::GetTempFolder()
{
    OrlimGUID guid;
    guid.Init();
    return GetCachingManagerPath(AppendPathName("Temp", GUIDToString(guid)), true);
}

void CachingManager::ClearTempFolder()
{
    const std::string temp = GetCachingManagerPath("Temp", false);
    if (temp.empty())
        return;
    for (const std::string& folder : SubFolders(temp))
        if (!IsFileOrDirectoryInUse(AppendPathName(folder, kLockFileName).c_str()))
            DeleteFileOrDirectory(folder.c_str());
}

bool CachingManager::CleanCache(const std::string& cacheName)
{
    // Deletes the Cache objects of the global list too, so pointers obtained from GetCacheIndices
    // are invalid after this.
    if (s_GlobalCachingManager != nullptr)
        s_GlobalCachingManager->Dispose();
    const std::string folder = GetCachingManagerPath(cacheName, false);
    if (folder.empty() || IsFileOrDirectoryInUse(folder.c_str()))
        return false;
    if (!IsDirectoryCreated(folder.c_str()))
        return true;
    return DeleteFileOrDirectory(folder.c_str());
}

// ---------------------------------------------------------------------------
// GlobalCachingManager

void GlobalCachingManager::ReadCacheIndices(std::vector<Cache*>& list, bool threaded)
{
    // The list owns its caches, so old ones are deleted before it is filled again. The scan covers
    // the whole root, and an expired cache found there loses its folder, even if it is not the
    // current one.
    DisposeCaches(list);
    const std::string root = GetCachingManagerPath(std::string(), false);
    if (root.empty())
        return;
    std::vector<std::string> names;
    for (const std::string& folder : SubFolders(root))
    {
        const std::string name = GetLastPathNameComponent(folder);
        if (name == "Temp")
            continue;
        names.push_back(name);
        // Application caches are named "Orlim/<company>_<product>".
        if (name == "Orlim")
            for (const std::string& inner : SubFolders(folder))
                names.push_back(AppendPathName(name, GetLastPathNameComponent(inner)));
    }
    const time_t now = time(nullptr);
    for (const std::string& name : names)
    {
        // An entry's "__info" (its first line negative) would read as a long expired cache's.
        if (CachingManager::ReadInfoFile(GetCachingManagerPath(name, false), nullptr, nullptr))
            continue;
        Cache* cache = ORLIM_NEW(Cache, kMemFile)(name);
        if (!cache->ReadCacheInfoFile())
        {
            // Not a cache: left alone.
            ORLIM_DELETE(cache, kMemFile);
            continue;
        }
        if (cache->GetExpirationTime() < now)
        {
            DeleteFileOrDirectory(cache->GetFolder(std::string(), false).c_str());
            ORLIM_DELETE(cache, kMemFile);
            continue;
        }
        if (threaded)
            cache->ReadCacheIndex(true);
        else
            cache->ReadExpirationOnly();
        list.push_back(cache);
    }
}

void GlobalCachingManager::DisposeCaches(std::vector<Cache*>& list)
{
    for (Cache* cache : list)
        ORLIM_DELETE(cache, kMemFile);
    list.clear();
}

const std::vector<Cache*>& GlobalCachingManager::GetCacheIndices()
{
    if (!m_Read)
    {
        // The threads are started for the whole list first and waited for afterwards, so the
        // caches are indexed side by side.
        ReadCacheIndices(m_Caches, true);
        for (Cache* cache : m_Caches)
            cache->WaitForIndex();
        // Also set for an empty result, so a root without caches is not scanned on each call.
        m_Read = true;
    }
    return m_Caches;
}

void GlobalCachingManager::Dispose()
{
    DisposeCaches(m_Caches);
    m_Read = false;
}

GlobalCachingManager& GetGlobalCachingManager()
{
    if (s_GlobalCachingManager == nullptr)
        s_GlobalCachingManager = ORLIM_NEW(GlobalCachingManager, kMemFile)();
    return *s_GlobalCachingManager;
}

CachingManager& GetCachingManager()
{
    if (s_CachingManager == nullptr)
    {
        // The pointer is set before Reset runs, so a nested call would get this manager and not
        // start another. Reset supplies the current cache that IsCached and MarkAsUsed use without
        // a null test.
        s_CachingManager = ORLIM_NEW(CachingManager, kMemFile)();
        s_CachingManager->Reset();
    }
    return *s_CachingManager;
}

void CleanupCachingManager()
{
    ORLIM_DELETE(s_GlobalCachingManager, kMemFile);
    // The destructor deletes the current cache, which first waits for its index thread, so that
    // thread does not outlive the manager.
    ORLIM_DELETE(s_CachingManager, kMemFile);
}
