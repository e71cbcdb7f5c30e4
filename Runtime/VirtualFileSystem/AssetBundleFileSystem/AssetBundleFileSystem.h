#pragma once

// The one handler of the asset bundles' root. It serves no file itself: an entry
// under the root is rebound to the handler that really holds the file, a single
// path redirected elsewhere first, then the mounted bundle archives, else the
// local file system. It stays in the global handler list while it has either.

#include <string>
#include <sparsehash/dense_hash_map>
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/HashFunctions.h"
#include "Runtime/VirtualFileSystem/FileSystemHandler.h"

// Where the asset bundles' files are mounted; the bundles name their members under it.
inline constexpr char kAssetBundleFileSystemRoot[] = "archive:/";

class ArchiveFileSystem;
class ArchiveFileSystemStorage;

class AssetBundleFileSystem : public FileSystemHandler
{
public:
    explicit AssetBundleFileSystem(const char* root);
    ~AssetBundleFileSystem() override;

    void MountToGlobalFileSystem();
    void AddPath(const char* path, const char* realPath);
    void RemovePath(const char* path);
    bool AddArchive(ArchiveFileSystemStorage* storage);
    bool AddArchive(const char* archivePath);
    bool RemoveArchive(ArchiveFileSystemStorage* storage);
    bool RemoveArchive(const char* archivePath);
    void TryUnmountFromGlobalFileSystem();
    std::string GetRelativeFileSystemPath(const char* path) const;
    bool IsMountedToFileSystem();
    ArchiveFileSystem* GetArchiveFileSystem();

    // FileAccessorHandler: entries are never left bound here.
    bool Open(FileEntryData&, FilePermission, FileAutoBehavior) override { return false; }
    bool Read(FileEntryData&, uint64_t, uint64_t, void*, uint64_t*) override { return false; }
    bool Read(FileEntryData&, uint64_t, void*, uint64_t*) override { return false; }
    bool Write(FileEntryData&, uint64_t, uint64_t, const void*, uint64_t*) override { return false; }
    bool Write(FileEntryData&, uint64_t, const void*, uint64_t*) override { return false; }
    bool Close(FileEntryData&) override { return false; }
    bool Seek(FileEntryData&, int64_t, FileOrigin) override { return false; }
    uint64_t Position(FileEntryData&) override { return 0; }
    bool SetLength(FileEntryData&, uint64_t) override { return false; }
    uint64_t Size(FileEntryData&) override { return 0; }

    // FileSystemHandler
    bool CanHandle(const char* path) const override;
    std::string ToAbsolute(const char* path) const override;
    bool IsAbsoluteFilePath(const char* path) const override { return CanHandle(path); }
    void InitializeFileEntry(FileEntryData& entry) override;
    void DestroyFileEntry(FileEntryData&) override {}
    const char* Name() const override { return "ArchiveRedirect"; }
    bool IsDir(FileEntryData&) override { return false; }
    bool CreateAsDir(FileEntryData&) override { return false; }
    bool Delete(FileEntryData&, bool) override { return false; }
    bool MakeLocal(FileEntryData&, bool) override { return false; }
    bool Enumerate(const char*, FileEntryInfoList&, bool, void**, uint32_t) override { return false; }
    bool Exists(FileEntryData&) override { return false; }

private:
    typedef google::dense_hash_map<std::string, std::string, djb2_hash_t> Redirects;

    void MountToGlobalFileSystemLocked();
    void TryUnmountLocked();
    ArchiveFileSystem* ArchivesLocked();

    Redirects m_Redirects;
    std::string m_Root;
    bool m_MountedToFileSystem;
    ArchiveFileSystem* m_Archives;
    Mutex m_Mutex;
};

AssetBundleFileSystem* GetAssetBundleFileSystem();
