#pragma once

// The one object through which content in serialized files becomes live objects.
// It numbers every file the engine names, keeps an open SerializedFile per file in
// use, maps (file, local identifier) pairs to instance IDs and back, and reads
// objects through a hand-off table so that an object read on the loading thread
// stays invisible to game code until the main thread registers and awakes it.
//
// Operations whose names end in Internal expect the caller to hold the main
// mutex; all others take it themselves. Lock order: main mutex, integration
// mutex, then the object-creation lock.

#include <atomic>
#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>
#include "Runtime/Allocator/MemoryPool.h"
#include "Runtime/Allocator/PoolNodeAllocator.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/BaseClasses/PersistentObjectStore.h"
#include "Runtime/Serialize/Remapper.h"
#include "Runtime/Serialize/TransferFunctions/LocalSerializedObjectIdentifier.h"
#include "Runtime/Threads/Mutex.h"

class Object;
class SerializedFile;
class TypeTree;
class AwakeFromLoadQueue;
struct FileIdentifier;

enum ActiveNameSpaceType
{
    kLoadingNameSpace = 0,
    kWritingNameSpace = 1,
    kNameSpaceCount = 2,
};

struct StreamNameSpace
{
    SerializedFile* stream = nullptr;
    int64_t highestID = 0;
    // A set: every object a reload reads asks whether it was destroyed, and destroying
    // a whole scene's objects one by one must not cost more than linear time.
    std::unordered_set<int64_t>* destroyedObjects = nullptr;
    int loadError = 0;

    bool IsDestroyed(int64_t localIdentifier) const;
};

struct LoadProgress
{
    typedef void ObjectLoadedCallback(Object* object, void* userData);

    // Read by the main thread while the loading thread writes it.
    std::atomic<float>* m_Progress = nullptr;
    float m_MaxProgress = 1.0f;
    float m_TotalItems = 0.0f;
    float m_ProcessedItems = 0.0f;
    void* m_UserData = nullptr;
    ObjectLoadedCallback* m_ObjectLoadedCallback = nullptr;

    void ItemProcessed();
};

struct ThreadedAwakeData
{
    int instanceID = 0;
    // The object's class, kept when it is produced: the extraction then sorts a batch
    // into its categories without reading every object's memory again.
    int classID = 0;
    TypeTree* oldType = nullptr;
    Object* object = nullptr;
    bool safeLoaded = false;
    bool completed = false;
    bool loadStarted = false;
};

class PersistentManager
{
public:
    explicit PersistentManager(int cacheCount = 2);
    virtual ~PersistentManager();

    // How a path becomes a serialized file index is the subclass's business.
    virtual int InsertFileIdentifierInternal(const FileIdentifier& identifier, bool create) = 0;
    virtual int InsertPathNameInternal(const std::string& path, bool create) = 0;
    virtual std::string PathIDToPathNameInternal(int serializedFileIndex) = 0;
    virtual FileIdentifier PathIDToFileIdentifierInternal(int serializedFileIndex) = 0;

    // What the object model calls.
    virtual Object* ReadObject(int instanceID, AwakeFromLoadMode mode);
    virtual Object* PreallocateObjectThreaded(int instanceID);
    virtual Object* GetPartiallyLoadedObject(int instanceID);
    virtual bool IsObjectAvailable(int instanceID);
    virtual void MakeObjectUnpersistent(int instanceID, UnpersistMode mode);
    virtual void InstanceIDToLocalSerializedObjectIdentifierInternal(int instanceID, LocalSerializedObjectIdentifier& identifier);
    virtual void LocalSerializedObjectIdentifierToInstanceIDInternal(const LocalSerializedObjectIdentifier& identifier, int& instanceID);

    void Lock() { m_Mutex.Lock(); }
    void Unlock() { m_Mutex.Unlock(); }

    // Identifiers
    int SerializedObjectIdentifierToInstanceID(const SerializedObjectIdentifier& identifier);
    bool InstanceIDToSerializedObjectIdentifier(int instanceID, SerializedObjectIdentifier& identifier);
    int GetInstanceIDFromPathAndFileID(const std::string& path, int64_t localIdentifier);
    int GetClassIDFromPathAndFileID(const std::string& path, int64_t localIdentifier);
    int GetSerializedClassID(int instanceID);
    int64_t GetLocalFileID(int instanceID);
    std::string GetPathName(int instanceID);
    bool IsObjectAvailableDontCheckActualFile(int instanceID);
    void LocalSerializedObjectIdentifierToInstanceIDInternal(int serializedFileIndex, const LocalSerializedObjectIdentifier& identifier, int& instanceID);
    LocalSerializedObjectIdentifier GlobalToLocalSerializedFileIndexInternal(const SerializedObjectIdentifier& identifier);
    void DoneLoadingManagers();

    // Files
    void GetAllFileIDs(const std::string& path, std::vector<int64_t>& ids);
    void GetAllFileIDsAndClassIDsFromPath(const std::string& path, std::vector<int64_t>& ids, std::vector<int>& classIDs);
    void GetInstanceIDsAtPath(const std::string& path, std::set<int>& instanceIDs);
    void GetInstanceIDsAtPath(const std::string& path, std::vector<int>& instanceIDs);
    int CountInstanceIDsAtPath(const std::string& path);
    void GetLoadedInstanceIDsAtPath(const std::string& path, std::set<int>& instanceIDs);
    bool RemoveObjectsFromPath(const std::string& path);
    bool IsStreamLoaded(const std::string& path);
    bool LoadFileStream(const std::string& pathName, const std::string& filePath, int options, uint32_t readOffset, uint32_t readEnd);
    void UnloadStream(const std::string& path, bool forgetDestroyed);
    void UnloadNonDirtyStreams();
    void UnloadStreams();
    void UnloadMemoryStreams();
    void ResetHighestFileIDAtPath(const std::string& path);
    std::string GetLoadErrorMessageFromPath(const std::string& path);
    // One line naming the file and why it cannot be opened: missing, unreadable (with the
    // system's reason), written by a newer version, or corrupted. Empty when it opens.
    std::string GetLoadFailureDescription(const std::string& path);
    // One line naming the file a reference points into and why the object it names is not
    // there: the file's own failure, or no object of that class at that local identifier.
    // Empty when the object is there or the reference names no file.
    std::string DescribeMissingObject(int instanceID, int classID);
    // Logs DescribeMissingObject as an error, once per file; true when something was said.
    bool ReportMissingObject(int instanceID, int classID);
    bool HasMemoryOrCachedSerializedFile(const std::string& path);
    void SetPathRemap(const std::string& path, const std::string& target);
    std::string RemapToAbsolutePath(const std::string& path);
    void SetActiveNameSpace(int serializedFileIndex, ActiveNameSpaceType type) { m_ActiveNameSpace[type] = serializedFileIndex; }
    void ClearActiveNameSpace(ActiveNameSpaceType type) { m_ActiveNameSpace[type] = -1; }
    int GetActiveNameSpace(ActiveNameSpaceType type) const { return m_ActiveNameSpace[type]; }

    // Internal stream access
    void AddStream();
    StreamNameSpace* GetStreamNameSpaceInternal(int serializedFileIndex);
    StreamNameSpace* GetStreamNameSpaceInternal(const std::string& path);
    SerializedFile* GetSerializedFileInternal(int serializedFileIndex);
    SerializedFile* GetSerializedFileInternal(const std::string& path);
    SerializedFile* GetSerializedFileInternalIfObjectAvailable(int serializedFileIndex, int64_t localIdentifier);
    void DestroyFromFileInternal(int instanceID);
    void PostLoadStreamNameSpace(StreamNameSpace& stream, int serializedFileIndex);
    int GetStreamCount() const { return int(m_Streams.size()); }
    Remapper& GetRemapper() { return *m_Remapper; }

    // Loading
    Object* ReadObjectThreaded(int instanceID);
    void LoadObjectsThreaded(const int* instanceIDs, int count, LoadProgress& progress);
    int LoadFileCompletelyThreaded(const std::string& path, int64_t* localIdentifiers, int* instanceIDs, int count, bool preallocateIDs, LoadProgress& progress);
    int LoadFileCompletely(const std::string& path);
    void CheckInstanceIDsLoaded(int* instanceIDs, int count);
    void LoadRemainingPreallocatedObjectsInternal();
    void LoadAndIntegrateAllPreallocatedObjects();
    // Called with the integration mutex held; always releases it.
    Object* IntegrateObjectAndUnlockIntegrationMutexInternal(int instanceID);
    void RegisterAndAwakeThreadedObjectAndUnlockIntegrationMutexInternal(const ThreadedAwakeData& data);
    void ExtractAwakeFromLoadQueue(AwakeFromLoadQueue& queue);
    void ExtractAwakeFromLoadQueue(const int* instanceIDs, int count, AwakeFromLoadQueue& queue);
    // Queues every waiting object for time-sliced integration; the entries stay here
    // until the main thread integrates them one by one. The time-sliced queue is the
    // loading operations': any queue that takes instance IDs through Add will do.
    template<class InstanceIDQueue>
    void ExtractTimeSliceAwakeFromLoadQueue(InstanceIDQueue& queue)
    {
        Mutex::AutoLock integration(m_IntegrationMutex);
        for (const auto& entry : m_ThreadedObjectActivationQueue)
            queue.Add(entry.first);
    }
    void IntegrateAllThreadedObjects();
    Object* GetFromActivationQueue(int instanceID);
    bool HasThreadedObjectsToIntegrate();
    bool HasPreallocatedObjects();
    bool ReloadFromDisk(Object& object);
    void SetCancelLoading(bool cancel) { m_CancelLoading = cancel; }
    Mutex& GetIntegrationMutex() { return m_IntegrationMutex; }
    size_t GetActivationQueueBucketCount();

    // Content tools write live objects into a file: map them there first.
    int BeginWritingFile(const std::string& path);
    void MapObjectForWriting(int instanceID, int serializedFileIndex, int64_t localIdentifier);
    // Paths of the files the written objects referred to, in local index order from 1.
    std::vector<FileIdentifier> EndWritingFile(int serializedFileIndex, const std::vector<int>& writtenInstanceIDs);

protected:
    void AppendStreamRecord();

private:
    // Nodes come from a pool of our own: a scene load makes and frees one per object.
    typedef std::pair<const int, ThreadedAwakeData> ActivationQueueValue;
    typedef std::unordered_map<int, ThreadedAwakeData, std::hash<int>, std::equal_to<int>, PoolNodeAllocator<ActivationQueueValue> > ActivationQueue;
    typedef std::vector<std::pair<int, int> > IndexMap;

    static int FindIndex(const IndexMap& map, int key);
    static void SetIndex(IndexMap& map, int key, int value);
    void CloseStreamInternal(int serializedFileIndex);
    // A copy of the entry: the main thread may take the table's entries out at any time.
    bool CreateThreadActivationQueueEntry(SerializedFile& file, const SerializedObjectIdentifier& identifier, int instanceID, bool loadStarted, ThreadedAwakeData& entry);
    // The same with the integration mutex already held; gives the stored entry, or null.
    ThreadedAwakeData* CreateThreadActivationQueueEntryLocked(SerializedFile& file, const SerializedObjectIdentifier& identifier, int instanceID, bool loadStarted);
    // Produces and stores the entry of an ID the caller found without one.
    ThreadedAwakeData* ProduceThreadActivationQueueEntryLocked(SerializedFile& file, const SerializedObjectIdentifier& identifier, int instanceID, bool loadStarted);
    void EraseActivationQueueEntry(ActivationQueue::iterator entry);
    void ClearActivationQueue();
    Object* ProduceObjectInternal(SerializedFile& file, const SerializedObjectIdentifier& identifier, int instanceID);
    void ReadAndActivateObjectThreaded(const ThreadedAwakeData& entry, SerializedFile& file, const SerializedObjectIdentifier& identifier, bool isPersistent);
    void PostReadActivationQueue(const ThreadedAwakeData& entry, TypeTree* oldType, bool safeLoaded);
    void PostReadActivationQueueLocked(const ThreadedAwakeData& entry, TypeTree* oldType, bool safeLoaded);
    // The same for an entry stored at address stored while m_ActivationQueueErasures was
    // stamp: when nothing has been taken out of the table since, it is still there.
    void PostReadActivationQueueLocked(const ThreadedAwakeData& entry, ThreadedAwakeData* stored, uint64_t stamp, TypeTree* oldType, bool safeLoaded);
    void ReadObjectData(const ThreadedAwakeData& entry, SerializedFile& file, const SerializedObjectIdentifier& identifier, bool isPersistent, TypeTree*& oldType,
                        bool& safeLoaded);
    void AwakeExtractedQueue();

    std::vector<StreamNameSpace> m_Streams;
    std::vector<IndexMap> m_GlobalToLocalNameSpace;
    std::vector<IndexMap> m_LocalToGlobalNameSpace;
    Remapper* m_Remapper;
    int m_CacheCount;
    int m_ActiveNameSpace[kNameSpaceCount];
    std::vector<std::pair<std::string, std::string> > m_PathRemap;
    std::set<std::string> m_MemoryStreams;
    // Files already named by ReportMissingObject (under m_Mutex): one line per file, not per reference.
    std::set<std::string> m_ReportedMissingObjectFiles;
    Mutex m_Mutex;
    Mutex m_IntegrationMutex;
    Mutex m_MemoryStreamsMutex;
    // Declared before the queue, which gives its nodes back on destruction.
    MemoryPool m_ActivationQueueNodes;
    ActivationQueue m_ThreadedObjectActivationQueue;
    // Entries whose loadStarted is false; the queue is walked for them only when there are some.
    size_t m_PreallocatedEntryCount;
    // Entries taken out of the table so far (under m_IntegrationMutex). The table's nodes
    // stay where they are on rehashing, so an entry's address is good until this moves.
    uint64_t m_ActivationQueueErasures;
    volatile bool m_CancelLoading;
};

PersistentManager& GetPersistentManager();
// Null until a persistent manager exists.
PersistentManager* GetPersistentManagerPtr();
void SetPersistentManager(PersistentManager* manager);
void CleanupPersistentManager();
int GetClassIDWithoutLoadingObject(int instanceID);

// Why a file that is there (a directory, a symlink loop, a file without read access)
// cannot be read, in the system's words; empty for a readable file or no file at all.
std::string DescribeUnreadableFile(const std::string& fileName);
// "The file '<name>' does not exist." or "... could not be read: <cause>."; empty when the
// file is there and readable.
std::string DescribeMissingOrUnreadableFile(const std::string& fileName);
