/*
 * Loads serialized objects by instance ID and hands them to the object model. The remapper turns
 * an instance ID into a file index and a local identifier, the file is opened on demand, and the
 * object is produced, read and parked in the activation queue. Integration then takes it out,
 * registers it and wakes it. m_Mutex covers the streams, the index maps and the active file;
 * m_IntegrationMutex covers the queue, so finished objects can be collected while another thread
 * still reads. Some methods lock again what their callers already hold, so both mutexes have to be
 * recursive.
 */
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/BaseClasses/ClassTable.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/File/AsyncReadManagerThreaded.h"
#include "Runtime/Serialize/AwakeFromLoadQueue.h"
#include "Runtime/Serialize/FileIdentifier.h"
#include "Runtime/Serialize/ScriptingSerializationHooks.h"
#include "Runtime/Serialize/SerializationCaching/CacheReaderBase.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Threads/MainThreadID.h"
#include "Runtime/Utilities/FileVFS.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"

namespace
{
    enum
    {
        kPersistentManagerAwakeMode = 3,
        // Asked for at construction and again when the queue is cleared, so a table grown for a
        // big file shrinks back instead of keeping its size.
        kActivationQueueBuckets = 32,
        // A node: the link, then the entry.
        kActivationQueueNodeBytes = (sizeof(void*) + sizeof(std::pair<const int, ThreadedAwakeData>) + 7) & ~size_t(7),
        kActivationQueueBubbleBytes = 64 * 1024,
    };

    // Compared with the path as registered, not with the absolute or remapped file name, which
    // would not match these short names. Case is ignored.
    bool IsBuiltinResourcesPath(const std::string& path)
    {
        return StrICmp(path.c_str(), "library/orlim default resources") == 0 || StrICmp(path.c_str(), "library/orlim editor resources") == 0;
    }

    // Finds registered objects only. One still waiting in the activation queue was created with
    // its registration deferred, so it is not found here, and callers that care search the queue
    // as well.
    Object* LookUpLoadedObject(int instanceID)
    {
        LockObjectCreation();
        Object* object = Object::IDToPointer(instanceID);
        UnlockObjectCreation();
        return object;
    }
}

// --- Small records ----------------------------------------------------------------

bool StreamNameSpace::IsDestroyed(int64_t localIdentifier) const
{
    // The set is created at the first destruction, so null means the same as empty.
    return destroyedObjects != nullptr && destroyedObjects->count(localIdentifier) != 0;
}

void LoadProgress::ItemProcessed()
{
    // Clamped to the total, so extra items cannot push the progress past its maximum. With
    // m_TotalItems 4 and m_MaxProgress 0.9, the second item stores 2 * 0.9 / 4 = 0.45. A total of
    // zero stores 1 instead of dividing by zero.
    m_ProcessedItems = std::min(m_ProcessedItems + 1.0f, m_TotalItems);
    if (m_Progress != nullptr)
        m_Progress->store(m_TotalItems == 0.0f ? 1.0f : m_ProcessedItems * m_MaxProgress / m_TotalItems, std::memory_order_relaxed);
}

// --- Global life ------------------------------------------------------------------

namespace
{
    PersistentManager* gPersistentManager = nullptr;

    // The manager as the object model sees it: the store it loads objects from.
    class PersistentManagerObjectStore final : public PersistentObjectStore
    {
    public:
        Object* ReadObject(int instanceID, AwakeFromLoadMode mode) override { return gPersistentManager->ReadObject(instanceID, mode); }
        Object* PreallocateObjectThreaded(int instanceID) override { return gPersistentManager->PreallocateObjectThreaded(instanceID); }
        Object* GetPartiallyLoadedObject(int instanceID) override { return gPersistentManager->GetPartiallyLoadedObject(instanceID); }
        bool IsObjectAvailable(int instanceID) override { return gPersistentManager->IsObjectAvailable(instanceID); }
        void MakeObjectUnpersistent(int instanceID, UnpersistMode mode) override { gPersistentManager->MakeObjectUnpersistent(instanceID, mode); }
        // The file in the loading slot answers first. Between loads, the file that the awake queue
        // is checking is taken instead. If there is neither, the result is false and path keeps
        // its old value.
        bool GetLoadingPathName(std::string& path) override
        {
            const int file = gPersistentManager->GetActiveNameSpace(kLoadingNameSpace);
            if (file == -1)
            {
                const char* checked = AwakeFromLoadQueue::GetCheckedFilePath();
                if (checked == nullptr)
                    return false;
                path = checked;
                return true;
            }
            path = gPersistentManager->PathIDToPathNameInternal(file);
            return true;
        }
        void Lock() override { gPersistentManager->Lock(); }
        void Unlock() override { gPersistentManager->Unlock(); }
        void GetAllFileIDsAndClassIDsFromPath(const std::string& path, std::vector<int64_t>& ids, std::vector<int>& classIDs) override
        {
            gPersistentManager->GetAllFileIDsAndClassIDsFromPath(path, ids, classIDs);
        }
        int GetInstanceIDFromPathAndFileID(const std::string& path, int64_t localIdentifier) override
        {
            return gPersistentManager->GetInstanceIDFromPathAndFileID(path, localIdentifier);
        }
        void DoneLoadingManagers() override { gPersistentManager->DoneLoadingManagers(); }
    };
    // One adapter without state serves whichever manager is installed. It reads gPersistentManager
    // at each call without a check, so it may be registered only while that pointer is set, which
    // SetPersistentManager sees to.
    PersistentManagerObjectStore gObjectStore;

    void InstanceIDToLocalIdentifier(int instanceID, LocalSerializedObjectIdentifier& identifier)
    {
        gPersistentManager->InstanceIDToLocalSerializedObjectIdentifierInternal(instanceID, identifier);
    }

    void LocalIdentifierToInstanceID(const LocalSerializedObjectIdentifier& identifier, int& instanceID)
    {
        gPersistentManager->LocalSerializedObjectIdentifierToInstanceIDInternal(identifier, instanceID);
    }
}

PersistentManager* GetPersistentManagerPtr() { return gPersistentManager; }

// Installs or removes the manager everywhere the object model reaches it: the global pointer, the
// object store and the two identifier conversions change together. Passing null unhooks the store
// and the conversions, whose functions dereference the global without a check.
void SetPersistentManager(PersistentManager* manager)
{
    gPersistentManager = manager;
    SetPersistentObjectStore(manager != nullptr ? &gObjectStore : nullptr);
    if (manager != nullptr)
        SetLocalSerializedObjectIdentifierConversions(&InstanceIDToLocalIdentifier, &LocalIdentifierToInstanceID);
    else
        SetLocalSerializedObjectIdentifierConversions(nullptr, nullptr);
}

// Only for use while a manager is installed. Code that can run before or after that time takes the
// pointer version and tests it.
PersistentManager& GetPersistentManager()
{
    return *GetPersistentManagerPtr();
}

void CleanupPersistentManager()
{
    PersistentManager* manager = GetPersistentManagerPtr();
    if (manager != nullptr)
        ORLIM_DELETE(manager, kMemManager);
    // The destructor clears the global itself if it still points to the manager; this call makes
    // sure that it is null in the other cases too. The async read manager is cleaned up last,
    // after the destructor has released the files.
    SetPersistentManager(nullptr);
    CleanupAsyncReadManager();
}

// Asks the object in memory first and the file second, so nothing is produced just to learn its
// class. A class ID read from a file is passed on only if the class is registered and has a
// factory; otherwise the answer is -1, as it is for ID 0 or without a manager.
int GetClassIDWithoutLoadingObject(int instanceID)
{
    if (instanceID == 0)
        return -1;
    if (Object* object = LookUpLoadedObject(instanceID))
        return object->GetClassID();
    PersistentManager* manager = GetPersistentManagerPtr();
    if (manager == nullptr)
        return -1;
    const int classID = manager->GetSerializedClassID(instanceID);
    const Object::RTTI* rtti = Object::ClassIDToRTTI(classID);
    return rtti != nullptr && rtti->factory != nullptr ? classID : -1;
}

PersistentManager::PersistentManager(int cacheCount)
    : m_Remapper(ORLIM_NEW(Remapper, kMemSerialization)())
    , m_CacheCount(cacheCount)
    , m_ActivationQueueNodes(false, "ActivationQueue", kActivationQueueNodeBytes, kActivationQueueBubbleBytes, kMemSerialization)
    , m_ThreadedObjectActivationQueue(ActivationQueue::allocator_type(m_ActivationQueueNodes, kMemSerialization))
    , m_PreallocatedEntryCount(0)
    , m_ActivationQueueErasures(0)
    , m_CancelLoading(false)
{
    // -1 stands for no active file. Index 0 names a real file, so the slots cannot start at zero.
    m_ActiveNameSpace[kLoadingNameSpace] = -1;
    m_ActiveNameSpace[kWritingNameSpace] = -1;
    m_ThreadedObjectActivationQueue.rehash(kActivationQueueBuckets);
    InitializeStdConverters();
    // The global is set as the last step, so nothing reaches the manager through the object store
    // before its remapper and queue exist.
    SetPersistentManager(this);
}

PersistentManager::~PersistentManager()
{
    {
        Mutex::AutoLock lock(m_Mutex);
        // Each record owns its destroyedObjects set and holds one reference to its file. Both are
        // given up here, since the records do not do it themselves when they are closed or copied.
        for (StreamNameSpace& stream : m_Streams)
        {
            delete stream.destroyedObjects;
            stream.destroyedObjects = nullptr;
            if (stream.stream != nullptr)
                stream.stream->Release();
            stream.stream = nullptr;
        }
        ORLIM_DELETE(m_Remapper, kMemSerialization);
        CleanupStdConverters();
    }
    // Another manager may have been installed since. Only a global that still points here is
    // cleared, or the newer manager would lose its hooks.
    if (GetPersistentManagerPtr() == this)
        SetPersistentManager(nullptr);
}

// --- Per-stream index maps --------------------------------------------------------------

int PersistentManager::FindIndex(const IndexMap& map, int key)
{
    // The map is a list of pairs sorted by key, so a binary search finds the first key that is not
    // smaller. -1 means no entry, which works because file indices, local and global, are not
    // negative.
    IndexMap::const_iterator it = std::lower_bound(map.begin(), map.end(), key, [](const std::pair<int, int>& e, int k) { return e.first < k; });
    return it != map.end() && it->first == key ? it->second : -1;
}

void PersistentManager::SetIndex(IndexMap& map, int key, int value)
{
    // The search gives either the entry to overwrite or the place that keeps the order: inserting
    // key 1 into keys 0 and 2 puts it between them. Appending at the end instead would make
    // FindIndex miss entries.
    IndexMap::iterator it = std::lower_bound(map.begin(), map.end(), key, [](const std::pair<int, int>& e, int k) { return e.first < k; });
    if (it != map.end() && it->first == key)
        it->second = value;
    else
        map.insert(it, std::make_pair(key, value));
}

void PersistentManager::AddStream()
{
    AppendStreamRecord();
}

// The three tables share one index, the serialized file index, so they have to grow together. A
// path registered without this call would have an index that lies outside all of them.
void PersistentManager::AppendStreamRecord()
{
    m_Streams.push_back(StreamNameSpace());
    m_GlobalToLocalNameSpace.push_back(IndexMap());
    m_LocalToGlobalNameSpace.push_back(IndexMap());
}

// Fills the two index maps of a freshly opened file. For a file at index 3 whose externals are
// registered as 5 and 9, local 1 becomes 5, local 2 becomes 9 and local 0 becomes 3, the file
// itself. The externals are only registered here, not opened.
void PersistentManager::PostLoadStreamNameSpace(StreamNameSpace& stream, int serializedFileIndex)
{
    SerializedFile& file = *stream.stream;
    // What is needed from the record is read before the loop. Registering an external can add
    // streams and move the records, so stream is not used after this point; file stays valid
    // because it is a separate allocation.
    stream.highestID = std::max(stream.highestID, file.GetHighestID());
    for (size_t i = 0; i < file.GetExternalRefCount(); ++i)
    {
        const int global = InsertFileIdentifierInternal(file.GetExternalRef(i), true);
        const int local = int(i + 1);
        // Registering may have grown the tables: index them afresh.
        SetIndex(m_GlobalToLocalNameSpace[size_t(serializedFileIndex)], global, local);
        SetIndex(m_LocalToGlobalNameSpace[size_t(serializedFileIndex)], local, global);
    }
    // The file's own entry is set last. If a file lists itself among its externals, its global
    // index then still maps to local 0 and not to the external's number.
    SetIndex(m_GlobalToLocalNameSpace[size_t(serializedFileIndex)], serializedFileIndex, 0);
    SetIndex(m_LocalToGlobalNameSpace[size_t(serializedFileIndex)], 0, serializedFileIndex);
}

// --- Streams ------------------------------------------------------------------------

std::string PersistentManager::RemapToAbsolutePath(const std::string& path)
{
    // The first remap whose name matches, ignoring case, decides. Its target is returned as it was
    // given, without being made absolute.
    for (const std::pair<std::string, std::string>& remap : m_PathRemap)
        if (StrICmp(remap.first.c_str(), path.c_str()) == 0)
            return remap.second;
    return PathToAbsolutePath(path.c_str());
}

void PersistentManager::SetPathRemap(const std::string& path, const std::string& target)
{
    for (size_t i = 0; i < m_PathRemap.size(); ++i)
    {
        if (StrICmp(m_PathRemap[i].first.c_str(), path.c_str()) != 0)
            continue;
        if (target.empty())
            m_PathRemap.erase(m_PathRemap.begin() + ptrdiff_t(i));
        return;
    }
    // An empty target stands for removal and is not stored, or RemapToAbsolutePath would hand back
    // an empty file name for the path.
    if (!target.empty())
        m_PathRemap.push_back(std::make_pair(path, target));
}

// Opens the file on first use and returns its record. Null is returned only for an index outside
// the table. A file that is missing or fails to load gives a record whose stream is null, so
// callers test both. Nothing marks a failed attempt as final: the next call tries to open the file
// again. The caller must hold m_Mutex.
StreamNameSpace* PersistentManager::GetStreamNameSpaceInternal(int serializedFileIndex)
{
    if (serializedFileIndex < 0 || size_t(serializedFileIndex) >= m_Streams.size())
        return nullptr;
    StreamNameSpace* stream = &m_Streams[size_t(serializedFileIndex)];
    if (stream->stream != nullptr)
        return stream;

    const std::string path = PathIDToPathNameInternal(serializedFileIndex);
    if (path.empty())
        return stream;
    const std::string fileName = RemapToAbsolutePath(path);
    if (!IsFileCreated(fileName.c_str()))
        return stream;
    const int options = IsBuiltinResourcesPath(path) ? kIsBuiltinResourcesFile : 0;

    SerializedFile* file = ORLIM_NEW(SerializedFile, kMemSerialization)();
    ResourceImageGroup images;
    // A resource image sits beside the file under the same name plus an extension. A missing image
    // is no error: its slot in the group is left as it was, and the file is opened either way.
    for (int i = 0; i < kResourceImageCount; ++i)
    {
        const std::string imagePath = AppendPathNameExtension(fileName, kResourceImageExtensions[i]);
        if (IsFileCreated(imagePath.c_str()))
            images.resourceImages[i] = ORLIM_NEW(ResourceImage, kMemFile)(imagePath, i == kResourceImageStreamed);
    }
    const int result = file->InitializeRead(fileName, images, kSerializedFileCacheBlockSize, size_t(m_CacheCount), options, 0, 0xFFFFFFFFu);
    // Registering the file's externals may grow the stream table.
    m_Streams[size_t(serializedFileIndex)].loadError = result;
    // A failed file is released at once, but its code stays in loadError for the methods that
    // describe load failures, until another attempt gets this far and overwrites it.
    if (result != kSerializedFileLoadSuccess)
    {
        file->Release();
        return &m_Streams[size_t(serializedFileIndex)];
    }
    // PostLoadStreamNameSpace reaches the file through the record, so stream has to be set first.
    // As that call can add streams and move the records, the return value is looked up by index
    // again.
    m_Streams[size_t(serializedFileIndex)].stream = file;
    PostLoadStreamNameSpace(m_Streams[size_t(serializedFileIndex)], serializedFileIndex);
    return &m_Streams[size_t(serializedFileIndex)];
}

// A path not seen before is registered by this call, even if no such file exists, so asking for an
// unknown path can add a record to the stream tables.
StreamNameSpace* PersistentManager::GetStreamNameSpaceInternal(const std::string& path)
{
    const int index = InsertPathNameInternal(path, true);
    return index == -1 ? nullptr : GetStreamNameSpaceInternal(index);
}

SerializedFile* PersistentManager::GetSerializedFileInternal(int serializedFileIndex)
{
    StreamNameSpace* stream = GetStreamNameSpaceInternal(serializedFileIndex);
    return stream != nullptr ? stream->stream : nullptr;
}

SerializedFile* PersistentManager::GetSerializedFileInternal(const std::string& path)
{
    StreamNameSpace* stream = GetStreamNameSpaceInternal(path);
    return stream != nullptr ? stream->stream : nullptr;
}

// Hides objects recorded as destroyed although the file still holds their data. Single-object
// loads, class queries and IsObjectAvailable come through here, so a destroyed object stays gone
// for them until the stream's destroyedObjects set is dropped.
SerializedFile* PersistentManager::GetSerializedFileInternalIfObjectAvailable(int serializedFileIndex, int64_t localIdentifier)
{
    StreamNameSpace* stream = GetStreamNameSpaceInternal(serializedFileIndex);
    if (stream == nullptr || stream->stream == nullptr)
        return nullptr;
    if (!stream->stream->IsAvailable(localIdentifier) || stream->IsDestroyed(localIdentifier))
        return nullptr;
    return stream->stream;
}

// Closes the file but keeps its index, its loadError and its destroyedObjects. Instance IDs mapped
// to the index therefore keep their meaning, and the next GetStreamNameSpaceInternal can open the
// file again and rebuild the two cleared maps. The index is not checked here, so the caller must
// pass one that is in the table.
void PersistentManager::CloseStreamInternal(int serializedFileIndex)
{
    StreamNameSpace& stream = m_Streams[size_t(serializedFileIndex)];
    if (stream.stream != nullptr)
        stream.stream->Release();
    stream.stream = nullptr;
    m_GlobalToLocalNameSpace[size_t(serializedFileIndex)].clear();
    m_LocalToGlobalNameSpace[size_t(serializedFileIndex)].clear();
}

bool PersistentManager::IsStreamLoaded(const std::string& path)
{
    Mutex::AutoLock lock(m_Mutex);
    // Asks without creating, so a question about an unknown path leaves no record behind.
    const int index = InsertPathNameInternal(path, false);
    return index != -1 && m_Streams[size_t(index)].stream != nullptr;
}

// The file is known by pathName and read from filePath; the two need not be related. The result is
// false if pathName already has an open stream, if filePath does not exist or if reading fails. A
// stream that was open before stays as it was.
bool PersistentManager::LoadFileStream(const std::string& pathName, const std::string& filePath, int options, uint32_t readOffset, uint32_t readEnd)
{
    Mutex::AutoLock lock(m_Mutex);
    const int index = InsertPathNameInternal(pathName, true);
    if (index == -1)
        return false;
    if (m_Streams[size_t(index)].stream != nullptr)
    {
        ErrorString("Tryng to load a stream which is already loaded.");
        return false;
    }
    if (!IsFileCreated(filePath.c_str()))
        return false;
    SerializedFile* file = ORLIM_NEW(SerializedFile, kMemSerialization)();
    const int result = file->InitializeRead(filePath, ResourceImageGroup(), kSerializedFileCacheBlockSize, size_t(m_CacheCount), options, readOffset, readEnd);
    m_Streams[size_t(index)].loadError = result;
    if (result != kSerializedFileLoadSuccess)
    {
        file->Release();
        return false;
    }
    // The mark makes UnloadNonDirtyStreams leave the file open. Once closed, it would be opened
    // again through pathName, and that need not lead to filePath.
    file->SetIsMemoryStream(true);
    m_Streams[size_t(index)].stream = file;
    PostLoadStreamNameSpace(m_Streams[size_t(index)], index);
    // m_MemoryStreams has its own mutex, taken while m_Mutex is held, so
    // HasMemoryOrCachedSerializedFile can answer without waiting for a load that keeps m_Mutex
    // from start to end.
    Mutex::AutoLock memoryLock(m_MemoryStreamsMutex);
    m_MemoryStreams.insert(pathName);
    return true;
}

void PersistentManager::UnloadStream(const std::string& path, bool forgetDestroyed)
{
    Mutex::AutoLock lock(m_Mutex);
    const int index = InsertPathNameInternal(path, false);
    if (index == -1 || m_Streams[size_t(index)].stream == nullptr)
        return;
    StreamNameSpace& stream = m_Streams[size_t(index)];
    // Without forgetDestroyed the set outlives the stream, and objects destroyed earlier stay
    // hidden when the file is opened again. With it, they can be loaded from the file once more.
    if (forgetDestroyed)
    {
        delete stream.destroyedObjects;
        stream.destroyedObjects = nullptr;
    }
    CloseStreamInternal(index);
    Mutex::AutoLock memoryLock(m_MemoryStreamsMutex);
    m_MemoryStreams.erase(path);
}

void PersistentManager::UnloadNonDirtyStreams()
{
    Mutex::AutoLock lock(m_Mutex);
    int unloaded = 0, kept = 0;
    for (size_t i = 0; i < m_Streams.size(); ++i)
    {
        StreamNameSpace& stream = m_Streams[i];
        if (stream.stream == nullptr)
            continue;
        // A stream with destroyed objects counts as dirty: dropping its set would bring those
        // objects back from the file. A set that exists but is empty does not count, and it is
        // deleted below with the stream.
        if (stream.stream->IsMemoryStream() || (stream.destroyedObjects != nullptr && !stream.destroyedObjects->empty()))
        {
            ++kept;
            continue;
        }
        delete stream.destroyedObjects;
        stream.destroyedObjects = nullptr;
        CloseStreamInternal(int(i));
        ++unloaded;
    }
    printf_console("Unloading %d Unused Serialized files (Serialized files now loaded: %d)\n", unloaded, kept);
}

void PersistentManager::UnloadStreams()
{
    Mutex::AutoLock lock(m_Mutex);
    for (size_t i = 0; i < m_Streams.size(); ++i)
        if (m_Streams[i].stream != nullptr)
            CloseStreamInternal(int(i));
}

void PersistentManager::UnloadMemoryStreams()
{
    Mutex::AutoLock lock(m_Mutex);
    for (size_t i = 0; i < m_Streams.size(); ++i)
        if (m_Streams[i].stream != nullptr && m_Streams[i].stream->IsMemoryStream())
            CloseStreamInternal(int(i));
    Mutex::AutoLock memoryLock(m_MemoryStreamsMutex);
    m_MemoryStreams.clear();
}

bool PersistentManager::HasMemoryOrCachedSerializedFile(const std::string& path)
{
    Mutex::AutoLock lock(m_MemoryStreamsMutex);
    return m_MemoryStreams.count(path) != 0;
}

void PersistentManager::ResetHighestFileIDAtPath(const std::string& path)
{
    Mutex::AutoLock lock(m_Mutex);
    // Setting the mark to zero does not lose the file's own numbering: if the file is opened
    // later, PostLoadStreamNameSpace raises highestID to the highest identifier stored in it.
    const int index = InsertPathNameInternal(path, true);
    if (index != -1)
        m_Streams[size_t(index)].highestID = 0;
}

std::string PersistentManager::GetLoadErrorMessageFromPath(const std::string& path)
{
    Mutex::AutoLock lock(m_Mutex);
    // Looking up the stream also tries to open it if it is closed, so the code examined below
    // comes from a new attempt when the file exists. An empty string means that neither of the two
    // known failures is on record.
    StreamNameSpace* stream = GetStreamNameSpaceInternal(path);
    if (stream == nullptr || stream->loadError == kSerializedFileLoadFailure)
        return "Unknown error occurred while loading '" + path + "'.";
    if (stream->loadError == kSerializedFileLoadNewerVersion)
        return "Failed to load '" + path + "' because its serialized file version is higher than what this version of Orlim supports.";
    return std::string();
}

// Finds the first cause that fits, going from the most definite to the least. The disk is asked
// before loadError, because a missing file leaves there whatever an earlier attempt stored.
// Emptiness is tested after the version, and what remains is called corrupted. An empty string
// means the file is open.
std::string PersistentManager::GetLoadFailureDescription(const std::string& path)
{
    Mutex::AutoLock lock(m_Mutex);
    StreamNameSpace* stream = GetStreamNameSpaceInternal(path);
    if (stream != nullptr && stream->stream != nullptr)
        return std::string();
    const std::string fileName = RemapToAbsolutePath(path);
    const std::string named = "The file '" + fileName + "' ";
    const std::string problem = DescribeMissingOrUnreadableFile(fileName);
    if (!problem.empty())
        return problem;
    if (stream != nullptr && stream->loadError == kSerializedFileLoadNewerVersion)
        return named + "was written by a newer version of Orlim than this player reads.";
    struct stat status;
    if (stat(fileName.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size == 0)
        return named + "is empty.";
    return named + "is corrupted.";
}

// Explains why an object could not be had. An empty string means there is nothing to explain: no
// instance ID, no mapping, no path, or a stored object whose class fits classID. Trouble with the
// file as a whole is reported first, since with an unreadable file each of its objects would look
// missing.
std::string PersistentManager::DescribeMissingObject(int instanceID, int classID)
{
    SerializedObjectIdentifier identifier;
    if (instanceID == 0 || !InstanceIDToSerializedObjectIdentifier(instanceID, identifier))
        return std::string();
    const std::string path = GetPathName(instanceID);
    if (path.empty())
        return std::string();
    const std::string failure = GetLoadFailureDescription(path);
    if (!failure.empty())
        return failure;
    const int storedClassID = GetClassIDFromPathAndFileID(path, identifier.localIdentifierInFile);
    // A damaged file may name a class this build does not know: only registered classes are compared.
    if (storedClassID != -1 && Object::ClassIDToRTTI(storedClassID) != nullptr && Object::ClassIDToRTTI(classID) != nullptr &&
        Object::ClassDerivesFrom(storedClassID, classID))
        return std::string();
    // A class that is not registered has no name to look up, so the message falls back to a plain
    // word.
    const char* className = Object::ClassIDToRTTI(classID) != nullptr ? Object::ClassIDToString(classID) : "object";
    return "The file '" + RemapToAbsolutePath(path) + "' holds no " + className + " with local identifier " +
           std::to_string(identifier.localIdentifierInFile) + ".";
}

// Returns whether the absence was explained, not whether something was printed. Each file gets one
// line in the log: if two objects of one damaged file are missing, both calls return true and only
// the first prints.
bool PersistentManager::ReportMissingObject(int instanceID, int classID)
{
    const std::string description = DescribeMissingObject(instanceID, classID);
    if (description.empty())
        return false;
    {
        Mutex::AutoLock lock(m_Mutex);
        // The test and the insertion are one step under the lock, so two threads cannot both
        // report the same file.
        if (!m_ReportedMissingObjectFiles.insert(GetPathName(instanceID)).second)
            return true;
    }
    ErrorString(description);
    return true;
}

std::string DescribeMissingOrUnreadableFile(const std::string& fileName)
{
    const std::string named = "The file '" + fileName + "' ";
    struct stat status;
    // lstat looks at a link itself and not at its target. A link whose target is gone is therefore
    // not called missing here; it goes on to DescribeUnreadableFile, where stat fails and supplies
    // the reason.
    if (lstat(fileName.c_str(), &status) != 0 && errno == ENOENT)
        return named + "does not exist.";
    const std::string cause = DescribeUnreadableFile(fileName);
    return cause.empty() ? std::string() : named + "could not be read: " + cause + ".";
}

std::string DescribeUnreadableFile(const std::string& fileName)
{
    // The system's own words for a file that is there but cannot be read.
    struct stat status;
    // A folder on the way that may not be searched hides whether the file is there at all.
    if (lstat(fileName.c_str(), &status) != 0)
        return errno == ENOENT || errno == ENOTDIR ? std::string() : strerror(errno);
    if (stat(fileName.c_str(), &status) != 0)
        return strerror(errno);
    // Tested on its own because fopen in read mode can succeed on a directory, and the error would
    // then show only at the first read.
    if (S_ISDIR(status.st_mode))
        return strerror(EISDIR);
    // The file is really opened, since the mode bits in status do not settle whether this process
    // may read it.
    if (FILE* probe = fopen(fileName.c_str(), "rb"))
    {
        fclose(probe);
        return std::string();
    }
    return strerror(errno);
}

// --- Identifiers --------------------------------------------------------------------

int PersistentManager::SerializedObjectIdentifierToInstanceID(const SerializedObjectIdentifier& identifier)
{
    Mutex::AutoLock lock(m_Mutex);
    // An object that has not been loaded gets an instance ID here as well, so a reference can be
    // stored before its target is read.
    return m_Remapper->GetOrGenerateInstanceID(identifier);
}

bool PersistentManager::InstanceIDToSerializedObjectIdentifier(int instanceID, SerializedObjectIdentifier& identifier)
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Remapper->InstanceIDToSerializedObjectIdentifier(instanceID, identifier);
}

int PersistentManager::GetInstanceIDFromPathAndFileID(const std::string& path, int64_t localIdentifier)
{
    Mutex::AutoLock lock(m_Mutex);
    const int index = InsertPathNameInternal(path, true);
    if (index == -1)
        return 0;
    return m_Remapper->GetOrGenerateInstanceID(SerializedObjectIdentifier(index, localIdentifier));
}

// The class comes from the file's object list, and nothing is produced. -1 covers a path without
// an index, a file that cannot be opened and an object that is absent or destroyed.
int PersistentManager::GetClassIDFromPathAndFileID(const std::string& path, int64_t localIdentifier)
{
    Mutex::AutoLock lock(m_Mutex);
    const int index = InsertPathNameInternal(path, true);
    SerializedFile* file = index == -1 ? nullptr : GetSerializedFileInternalIfObjectAvailable(index, localIdentifier);
    return file != nullptr ? file->GetClassID(localIdentifier) : -1;
}

// The same answer as above, starting from an instance ID. The file is opened if it is closed, so
// the call can be slow the first time and can add streams for the file's externals.
int PersistentManager::GetSerializedClassID(int instanceID)
{
    Mutex::AutoLock lock(m_Mutex);
    SerializedObjectIdentifier identifier;
    if (!m_Remapper->InstanceIDToSerializedObjectIdentifier(instanceID, identifier))
        return -1;
    SerializedFile* file = GetSerializedFileInternalIfObjectAvailable(identifier.serializedFileIndex, identifier.localIdentifierInFile);
    return file != nullptr ? file->GetClassID(identifier.localIdentifierInFile) : -1;
}

int64_t PersistentManager::GetLocalFileID(int instanceID)
{
    Mutex::AutoLock lock(m_Mutex);
    SerializedObjectIdentifier identifier;
    m_Remapper->InstanceIDToSerializedObjectIdentifier(instanceID, identifier);
    return identifier.localIdentifierInFile;
}

std::string PersistentManager::GetPathName(int instanceID)
{
    Mutex::AutoLock lock(m_Mutex);
    SerializedObjectIdentifier identifier;
    if (!m_Remapper->InstanceIDToSerializedObjectIdentifier(instanceID, identifier))
        return std::string();
    return PathIDToPathNameInternal(identifier.serializedFileIndex);
}

bool PersistentManager::IsObjectAvailable(int instanceID)
{
    Mutex::AutoLock lock(m_Mutex);
    SerializedObjectIdentifier identifier;
    if (!m_Remapper->InstanceIDToSerializedObjectIdentifier(instanceID, identifier))
        return false;
    SerializedFile* file = GetSerializedFileInternalIfObjectAvailable(identifier.serializedFileIndex, identifier.localIdentifierInFile);
    if (file == nullptr)
        return false;
    // Being stored in the file is not enough: the class must also be registered and concrete, or
    // the object could not be produced. IsObjectAvailableDontCheckActualFile below settles for a
    // mapping and opens no file.
    const Object::RTTI* rtti = Object::ClassIDToRTTI(file->GetClassID(identifier.localIdentifierInFile));
    return rtti != nullptr && !rtti->isAbstract;
}

bool PersistentManager::IsObjectAvailableDontCheckActualFile(int instanceID)
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Remapper->IsMapped(instanceID);
}

// The conversion used while an object's data is read. A local file index means something only
// relative to the file being read, and that file is taken from the loading slot. Outside a load
// there is no such file, and the result is 0, the ID of no object.
void PersistentManager::LocalSerializedObjectIdentifierToInstanceIDInternal(const LocalSerializedObjectIdentifier& identifier, int& instanceID)
{
    const int file = m_ActiveNameSpace[kLoadingNameSpace];
    if (file == -1)
    {
        instanceID = 0;
        return;
    }
    LocalSerializedObjectIdentifierToInstanceIDInternal(file, identifier, instanceID);
}

// Local index 0 is the file itself and needs no search. Others go through the map built by
// PostLoadStreamNameSpace: if it holds 9 for local index 2, a reference with index 2 becomes an
// object of file 9. An index that the map does not know gives 0, so a damaged reference becomes
// empty instead of pointing at a wrong file.
void PersistentManager::LocalSerializedObjectIdentifierToInstanceIDInternal(int serializedFileIndex, const LocalSerializedObjectIdentifier& identifier, int& instanceID)
{
    instanceID = 0;
    if (identifier.localIdentifierInFile == 0 || serializedFileIndex < 0 || size_t(serializedFileIndex) >= m_Streams.size())
        return;
    int global = serializedFileIndex;
    if (identifier.localSerializedFileIndex != 0)
        global = FindIndex(m_LocalToGlobalNameSpace[size_t(serializedFileIndex)], identifier.localSerializedFileIndex);
    if (global == -1)
        return;
    instanceID = m_Remapper->GetOrGenerateInstanceID(SerializedObjectIdentifier(global, identifier.localIdentifierInFile));
}

// Translates a reference for the file being written, adding the target file to its externals on
// first use. Without an active writing file, or for a negative file index, a default identifier is
// returned. A reference into the written file itself finds the entry 0 that BeginWritingFile
// stored.
LocalSerializedObjectIdentifier PersistentManager::GlobalToLocalSerializedFileIndexInternal(const SerializedObjectIdentifier& identifier)
{
    LocalSerializedObjectIdentifier local;
    const int writing = m_ActiveNameSpace[kWritingNameSpace];
    if (writing < 0 || size_t(writing) >= m_Streams.size() || identifier.serializedFileIndex < 0)
        return local;
    IndexMap& globalToLocal = m_GlobalToLocalNameSpace[size_t(writing)];
    int localIndex = FindIndex(globalToLocal, identifier.serializedFileIndex);
    if (localIndex == -1)
    {
        IndexMap& localToGlobal = m_LocalToGlobalNameSpace[size_t(writing)];
        // With no open stream the map does the counting. It already holds index 0 for the file
        // itself, so its size is the next free number: the first other file gets 1, the second
        // gets 2.
        SerializedFile* file = m_Streams[size_t(writing)].stream;
        if (file != nullptr)
        {
            file->AddExternalRef(PathIDToFileIdentifierInternal(identifier.serializedFileIndex));
            // Local index n names external n - 1, because 0 is taken by the file itself. After the
            // addition, the index of the new external equals the count.
            localIndex = int(file->GetExternalRefCount());
        }
        else
            localIndex = std::max<int>(1, int(localToGlobal.size()));
        // Both directions are stored. The first lets later references to the same file reuse the
        // index, and the second is the map from which EndWritingFile lists the externals.
        SetIndex(globalToLocal, identifier.serializedFileIndex, localIndex);
        SetIndex(localToGlobal, localIndex, identifier.serializedFileIndex);
    }
    local.localSerializedFileIndex = localIndex;
    local.localIdentifierInFile = identifier.localIdentifierInFile;
    return local;
}

void PersistentManager::InstanceIDToLocalSerializedObjectIdentifierInternal(int instanceID, LocalSerializedObjectIdentifier& identifier)
{
    // Reset first, so a failed lookup leaves a default identifier and not the caller's old value.
    identifier = LocalSerializedObjectIdentifier();
    SerializedObjectIdentifier global;
    if (instanceID == 0 || !m_Remapper->InstanceIDToSerializedObjectIdentifier(instanceID, global))
        return;
    identifier = GlobalToLocalSerializedFileIndexInternal(global);
}

void PersistentManager::DoneLoadingManagers()
{
    Mutex::AutoLock lock(m_Mutex);
    m_Remapper->DoneLoadingManagers();
    Object::DoneLoadingManagers();
}

// --- Listing, removing, destroying ----------------------------------------------------

void PersistentManager::GetAllFileIDs(const std::string& path, std::vector<int64_t>& ids)
{
    // The IDs are appended to what the caller already has. Destroyed objects are left out, and a
    // file that cannot be opened adds nothing.
    Mutex::AutoLock lock(m_Mutex);
    StreamNameSpace* stream = GetStreamNameSpaceInternal(path);
    if (stream == nullptr || stream->stream == nullptr)
        return;
    std::vector<int64_t> all;
    stream->stream->GetAllFileIDs(all);
    ids.reserve(ids.size() + all.size());
    for (int64_t id : all)
        if (!stream->IsDestroyed(id))
            ids.push_back(id);
}

void PersistentManager::GetAllFileIDsAndClassIDsFromPath(const std::string& path, std::vector<int64_t>& ids, std::vector<int>& classIDs)
{
    Mutex::AutoLock lock(m_Mutex);
    const size_t first = ids.size();
    GetAllFileIDs(path, ids);
    SerializedFile* file = GetSerializedFileInternal(path);
    // Only the IDs added by this call are visited, so classIDs grows by the same number as ids.
    // file needs no test: if it could not be opened, no ID was added and the loop does not run.
    for (size_t i = first; i < ids.size(); ++i)
        classIDs.push_back(file->GetClassID(ids[i]));
}

void PersistentManager::GetInstanceIDsAtPath(const std::string& path, std::set<int>& instanceIDs)
{
    Mutex::AutoLock lock(m_Mutex);
    const int index = InsertPathNameInternal(path, true);
    if (index == -1)
        return;
    std::vector<int64_t> ids;
    GetAllFileIDs(path, ids);
    for (int64_t id : ids)
    {
        const int instanceID = m_Remapper->GetOrGenerateInstanceID(SerializedObjectIdentifier(index, id));
        if (instanceID != 0)
            instanceIDs.insert(instanceID);
    }
    // The remapper is asked as well, because an object can be mapped to this path without being
    // stored in the file. The set removes the duplicates between the two sources.
    m_Remapper->GetAllLoadedObjectsAtPath(index, instanceIDs);
}

void PersistentManager::GetInstanceIDsAtPath(const std::string& path, std::vector<int>& instanceIDs)
{
    std::set<int> found;
    GetInstanceIDsAtPath(path, found);
    // Replaces the vector's contents, in ascending order, whereas the overload with a set adds to
    // what is there.
    instanceIDs.assign(found.begin(), found.end());
}

// Counting goes through the full listing, so it opens the file and generates instance IDs for its
// objects as a side effect.
int PersistentManager::CountInstanceIDsAtPath(const std::string& path)
{
    std::set<int> found;
    GetInstanceIDsAtPath(path, found);
    return int(found.size());
}

void PersistentManager::GetLoadedInstanceIDsAtPath(const std::string& path, std::set<int>& instanceIDs)
{
    Mutex::AutoLock lock(m_Mutex);
    const int index = InsertPathNameInternal(path, false);
    if (index != -1)
        m_Remapper->GetAllLoadedObjectsAtPath(index, instanceIDs);
}

bool PersistentManager::RemoveObjectsFromPath(const std::string& path)
{
    Mutex::AutoLock lock(m_Mutex);
    const int index = InsertPathNameInternal(path, false);
    if (index == -1)
        return false;
    std::vector<int> removed;
    // Cuts the mappings of this file index; the list of removed IDs is not used further. The
    // result says whether the path was known, not whether anything was removed.
    m_Remapper->RemoveCompletePathID(index, removed);
    return true;
}

// Records the object as destroyed in the stream's set; the file itself is not rewritten. The
// mapping still has to exist, so MakeObjectUnpersistent calls this before it removes the ID from
// the remapper. If the file cannot be opened, nothing is recorded. The caller must hold m_Mutex.
void PersistentManager::DestroyFromFileInternal(int instanceID)
{
    SerializedObjectIdentifier identifier;
    if (!m_Remapper->InstanceIDToSerializedObjectIdentifier(instanceID, identifier) || identifier.serializedFileIndex == -1)
        return;
    StreamNameSpace* stream = GetStreamNameSpaceInternal(identifier.serializedFileIndex);
    if (stream == nullptr || stream->stream == nullptr)
        return;
    if (stream->destroyedObjects == nullptr)
        stream->destroyedObjects = new std::unordered_set<int64_t>();
    stream->destroyedObjects->insert(identifier.localIdentifierInFile);
}

// An object in memory that is no longer persistent is left alone. If there is no object in memory,
// the mapping is removed all the same, so a later load of this ID finds nothing.
void PersistentManager::MakeObjectUnpersistent(int instanceID, UnpersistMode mode)
{
    Object* object = LookUpLoadedObject(instanceID);
    if (object != nullptr && !object->IsPersistent())
        return;
    Mutex::AutoLock lock(m_Mutex);
    if (mode == kDestroyFromFile)
        DestroyFromFileInternal(instanceID);
    m_Remapper->Remove(instanceID);
    if (object != nullptr)
        object->SetIsPersistent(false);
}

// --- Writing support for the content tools ------------------------------------------

int PersistentManager::BeginWritingFile(const std::string& path)
{
    Mutex::AutoLock lock(m_Mutex);
    const int index = InsertPathNameInternal(path, true);
    if (index == -1)
        return -1;
    // Maps left from reading the file are dropped, so externals are listed only as the new
    // references need them. The file's own entry, index 0, is put back by hand. The writing slot
    // then points the conversions at these maps until EndWritingFile resets it.
    m_GlobalToLocalNameSpace[size_t(index)].clear();
    m_LocalToGlobalNameSpace[size_t(index)].clear();
    SetIndex(m_GlobalToLocalNameSpace[size_t(index)], index, 0);
    SetIndex(m_LocalToGlobalNameSpace[size_t(index)], 0, index);
    m_ActiveNameSpace[kWritingNameSpace] = index;
    return index;
}

// Gives an object its place in a file, so that references to it can be translated while the file
// is written. EndWritingFile takes the mapping back for the IDs it is handed.
void PersistentManager::MapObjectForWriting(int instanceID, int serializedFileIndex, int64_t localIdentifier)
{
    Mutex::AutoLock lock(m_Mutex);
    m_Remapper->SetupRemapping(instanceID, SerializedObjectIdentifier(serializedFileIndex, localIdentifier));
}

// Closes what BeginWritingFile opened. The externals must be collected before the maps are
// cleared, and clearing them means that the file's references cannot be resolved through these
// maps until they are filled again.
std::vector<FileIdentifier> PersistentManager::EndWritingFile(int serializedFileIndex, const std::vector<int>& writtenInstanceIDs)
{
    Mutex::AutoLock lock(m_Mutex);
    std::vector<FileIdentifier> externals;
    const IndexMap& localToGlobal = m_LocalToGlobalNameSpace[size_t(serializedFileIndex)];
    // The map is sorted by local index, so the externals come out in the order in which references
    // count them: index 1 is first in the list, index 2 second. Index 0 is the file itself and is
    // left out.
    for (const std::pair<int, int>& entry : localToGlobal)
        if (entry.first >= 1)
            externals.push_back(PathIDToFileIdentifierInternal(entry.second));
    for (int instanceID : writtenInstanceIDs)
        m_Remapper->Remove(instanceID);
    m_GlobalToLocalNameSpace[size_t(serializedFileIndex)].clear();
    m_LocalToGlobalNameSpace[size_t(serializedFileIndex)].clear();
    m_ActiveNameSpace[kWritingNameSpace] = -1;
    return externals;
}

// --- Producing and reading objects ------------------------------------------------------

Object* PersistentManager::ProduceObjectInternal(SerializedFile& file, const SerializedObjectIdentifier& identifier, int instanceID)
{
    int classID;
    LocalSerializedObjectIdentifier script;
    MemLabelId label = kMemBaseObject;
    if (!file.GetProduceData(identifier.localIdentifierInFile, classID, script, label))
        return nullptr;
    // Registration is deferred: the object exists but cannot be found by its ID until integration
    // registers it. In the meantime the activation queue is the place to find it.
    Object* object = Object::Produce(classID, instanceID, label, kObjectCreateDeferRegistration);
    if (object == nullptr)
    {
        ErrorString("Could not produce class with ID " + std::to_string(classID) + " (file '" + file.GetPathName() + "')");
        return nullptr;
    }
    if (script.localIdentifierInFile != 0 && object->IsDerivedFrom(ClassID(VezeVezozazuv)))
    {
        int scriptID = 0;
        LocalSerializedObjectIdentifierToInstanceIDInternal(identifier.serializedFileIndex, script, scriptID);
        Object* scriptObject = nullptr;
        // The script may belong to the same load and still wait in the queue, unregistered, so the
        // queue is searched first and the object table second. Either result must be a MonoScript,
        // since a damaged reference can lead to another kind of object. The caller has to hold
        // m_IntegrationMutex for this search.
        ActivationQueue::iterator queued = m_ThreadedObjectActivationQueue.find(scriptID);
        if (queued != m_ThreadedObjectActivationQueue.end() && queued->second.object != nullptr && queued->second.object->IsDerivedFrom(ClassID(MonoScript)))
            scriptObject = queued->second.object;
        if (scriptObject == nullptr)
        {
            scriptObject = LookUpLoadedObject(scriptID);
            if (scriptObject != nullptr && !scriptObject->IsDerivedFrom(ClassID(MonoScript)))
                scriptObject = nullptr;
        }
        const ScriptingSerializationHooks& hooks = GetScriptingSerializationHooks();
        // Both hooks run even if no script was found, and before the object's data is read.
        // scriptObject is null then, while scriptID still holds the ID, or 0 if the reference did
        // not resolve.
        hooks.setBehaviourScript(*object, scriptID);
        hooks.rebuildMonoInstance(*object, scriptObject);
    }
    return object;
}

// Hands out a copy, because the entry itself may be taken out by the main thread as soon as the
// mutex is released.
bool PersistentManager::CreateThreadActivationQueueEntry(SerializedFile& file, const SerializedObjectIdentifier& identifier, int instanceID, bool loadStarted,
                                                         ThreadedAwakeData& entry)
{
    Mutex::AutoLock lock(m_IntegrationMutex);
    const ThreadedAwakeData* stored = CreateThreadActivationQueueEntryLocked(file, identifier, instanceID, loadStarted);
    if (stored == nullptr)
        return false;
    entry = *stored;
    return true;
}

// Reuses an existing entry, so an object that was preallocated for a reference is filled in place
// and pointers to it stay valid. The caller holds m_IntegrationMutex, and once it is released the
// returned pointer can be relied on only together with the erasure counter.
ThreadedAwakeData* PersistentManager::CreateThreadActivationQueueEntryLocked(SerializedFile& file, const SerializedObjectIdentifier& identifier, int instanceID,
                                                                             bool loadStarted)
{
    ActivationQueue::iterator found = m_ThreadedObjectActivationQueue.find(instanceID);
    if (found == m_ThreadedObjectActivationQueue.end())
        return ProduceThreadActivationQueueEntryLocked(file, identifier, instanceID, loadStarted);
    if (loadStarted && !found->second.loadStarted)
    {
        // The count has to follow the flag. m_PreallocatedEntryCount equals the number of entries
        // whose loadStarted is false, and LoadRemainingPreallocatedObjectsInternal stops when it
        // reaches zero.
        found->second.loadStarted = true;
        --m_PreallocatedEntryCount;
    }
    return &found->second;
}

// Expects that the ID has no entry yet; both callers search the table first. An existing entry
// would be overwritten, and its old object would be lost from the queue.
ThreadedAwakeData* PersistentManager::ProduceThreadActivationQueueEntryLocked(SerializedFile& file, const SerializedObjectIdentifier& identifier, int instanceID,
                                                                              bool loadStarted)
{
    Object* object = ProduceObjectInternal(file, identifier, instanceID);
    if (object == nullptr)
        return nullptr;
    // The entry is added only after the object was produced, so a failure leaves the table and the
    // count unchanged.
    ThreadedAwakeData& data = m_ThreadedObjectActivationQueue[instanceID];
    data.instanceID = instanceID;
    data.classID = object->GetClassID();
    data.object = object;
    data.loadStarted = loadStarted;
    if (!loadStarted)
        ++m_PreallocatedEntryCount;
    return &data;
}

void PersistentManager::EraseActivationQueueEntry(ActivationQueue::iterator entry)
{
    if (!entry->second.loadStarted)
        --m_PreallocatedEntryCount;
    // Tells PostReadActivationQueueLocked that a pointer it was given may be dead. Insertions need
    // no such mark, because the table keeps its entries in nodes that stay where they are when it
    // grows.
    ++m_ActivationQueueErasures;
    m_ThreadedObjectActivationQueue.erase(entry);
    // An empty table has no nodes left in the pool, so the pool's memory can be given back as a
    // whole. With even one entry left, this would free memory still in use.
    if (m_ThreadedObjectActivationQueue.empty())
        m_ActivationQueueNodes.DeallocateAll();
}

void PersistentManager::ClearActivationQueue()
{
    {
        // A fresh table with the same allocator is swapped in, so the grown bucket array goes too.
        // The old table is destroyed at the end of this block, and that must happen before
        // DeallocateAll takes away the memory under its nodes.
        ActivationQueue empty(m_ThreadedObjectActivationQueue.get_allocator());
        empty.rehash(kActivationQueueBuckets);
        m_ThreadedObjectActivationQueue.swap(empty);
    }
    // Every node went back with the old table; what a large load grew is given back.
    m_ActivationQueueNodes.DeallocateAll();
    m_PreallocatedEntryCount = 0;
    ++m_ActivationQueueErasures;
}

void PersistentManager::PostReadActivationQueue(const ThreadedAwakeData& data, TypeTree* oldType, bool safeLoaded)
{
    Mutex::AutoLock lock(m_IntegrationMutex);
    PostReadActivationQueueLocked(data, oldType, safeLoaded);
}

void PersistentManager::PostReadActivationQueueLocked(const ThreadedAwakeData& data, TypeTree* oldType, bool safeLoaded)
{
    PostReadActivationQueueLocked(data, nullptr, 0, oldType, safeLoaded);
}

// Runs with m_IntegrationMutex held. stored may be used only while stamp equals
// m_ActivationQueueErasures: with stamp 7 and one erasure since, the counter is 8 and the ID is
// searched again. If the entry is gone, there is nothing left to mark and the read's results are
// not stored.
void PersistentManager::PostReadActivationQueueLocked(const ThreadedAwakeData& data, ThreadedAwakeData* stored, uint64_t stamp, TypeTree* oldType, bool safeLoaded)
{
    data.object->AwakeFromLoadThreaded();
    // The entry may have been taken out by the main thread meanwhile: unless nothing left
    // the table since it was stored, look it up again.
    if (stored == nullptr || stamp != m_ActivationQueueErasures)
    {
        ActivationQueue::iterator found = m_ThreadedObjectActivationQueue.find(data.instanceID);
        if (found == m_ThreadedObjectActivationQueue.end())
            return;
        stored = &found->second;
    }
    stored->oldType = oldType;
    stored->safeLoaded = safeLoaded;
    // Lets single-object integration and GetPartiallyLoadedObject use the entry, which they ignore
    // until then. It is set only after the data was read and AwakeFromLoadThreaded has run.
    stored->completed = true;
}

void PersistentManager::ReadObjectData(const ThreadedAwakeData& data, SerializedFile& file, const SerializedObjectIdentifier& identifier, bool isPersistent,
                                       TypeTree*& oldType, bool& safeLoaded)
{
    // The loading slot tells the identifier conversion which file the local indices belong to. The
    // old value is put back instead of -1, because LoadFileCompletelyThreaded keeps its own file
    // there through its whole loop.
    const int previous = m_ActiveNameSpace[kLoadingNameSpace];
    m_ActiveNameSpace[kLoadingNameSpace] = identifier.serializedFileIndex;
    file.ReadObject(identifier.localIdentifierInFile, kObjectCreateDeferRegistration, isPersistent, &oldType, &safeLoaded, *data.object);
    m_ActiveNameSpace[kLoadingNameSpace] = previous;
}

void PersistentManager::ReadAndActivateObjectThreaded(const ThreadedAwakeData& data, SerializedFile& file, const SerializedObjectIdentifier& identifier, bool isPersistent)
{
    TypeTree* oldType = nullptr;
    bool safeLoaded = false;
    ReadObjectData(data, file, identifier, isPersistent, oldType, safeLoaded);
    PostReadActivationQueue(data, oldType, safeLoaded);
}

// Reads one object and leaves it in the queue; registering and waking are left to integration. If
// a read of this ID has started, its object is returned at once, finished or not, so two objects
// that refer to each other are not read in an endless circle. An entry that was only preallocated
// does not count as started and is read now.
Object* PersistentManager::ReadObjectThreaded(int instanceID)
{
    Mutex::AutoLock lock(m_Mutex);
    {
        Mutex::AutoLock integration(m_IntegrationMutex);
        ActivationQueue::iterator found = m_ThreadedObjectActivationQueue.find(instanceID);
        if (found != m_ThreadedObjectActivationQueue.end() && found->second.loadStarted)
            return found->second.object;
    }
    SerializedObjectIdentifier identifier;
    if (!m_Remapper->InstanceIDToSerializedObjectIdentifier(instanceID, identifier))
        return nullptr;
    SerializedFile* file = GetSerializedFileInternalIfObjectAvailable(identifier.serializedFileIndex, identifier.localIdentifierInFile);
    if (file == nullptr)
        return nullptr;
    ThreadedAwakeData entry;
    if (!CreateThreadActivationQueueEntry(*file, identifier, instanceID, true, entry))
        return nullptr;
    ReadAndActivateObjectThreaded(entry, *file, identifier, true);
    return entry.object;
}

// Tries three sources in order: a finished entry of the queue, an object already registered, and a
// new read from the file. The mode argument is not used; waking goes by
// kPersistentManagerAwakeMode.
Object* PersistentManager::ReadObject(int instanceID, AwakeFromLoadMode)
{
    // Integrating registers an object and wakes it: the main thread's work. A reference
    // followed on the loading thread (a damaged file's, into the file being read) would
    // otherwise enter an object of the unfinished file, which the unload of the scene
    // before it then destroys while its components still wait in the file's queue.
    if (CurrentThreadIsMainThread())
    {
        // Locked by hand and not with an AutoLock, because the called method releases the mutex
        // whether or not it finds the object.
        m_IntegrationMutex.Lock();
        if (Object* integrated = IntegrateObjectAndUnlockIntegrationMutexInternal(instanceID))
            return integrated;
    }

    Mutex::AutoLock lock(m_Mutex);
    // m_Mutex is held here, and the methods that fill the slot hold it for as long as they use it.
    // A file in the slot therefore means that this thread is itself in the middle of a read, and a
    // nested load would come between.
    if (m_ActiveNameSpace[kLoadingNameSpace] != -1)
    {
        ErrorString("Recursive Serialization is not supported. You can't dereference a PPtr while loading. (Constructors of C# classes may not load "
                    "objects either eg. EditorGUIUtility.TextContent should be moved to OnEnable. See stacktrace.)");
        return nullptr;
    }
    // Another caller may have loaded it while this one waited.
    if (Object* loaded = LookUpLoadedObject(instanceID))
        return loaded;
    Object* object = ReadObjectThreaded(instanceID);
    // Reading may have preallocated objects that this one refers to. They are read and integrated
    // as well, so the caller does not get an object whose references lead to empty ones.
    if (object != nullptr)
        LoadAndIntegrateAllPreallocatedObjects();
    return object;
}

// Gives a reference something to point at before its target is read: an object without data,
// queued with loadStarted false, which LoadRemainingPreallocatedObjectsInternal fills later. An
// object already registered or queued is returned as it is. Null means that the ID has no mapping,
// that the file does not offer the object or that it could not be produced.
Object* PersistentManager::PreallocateObjectThreaded(int instanceID)
{
    Mutex::AutoLock integration(m_IntegrationMutex);
    if (Object* loaded = LookUpLoadedObject(instanceID))
        return loaded;
    ActivationQueue::iterator found = m_ThreadedObjectActivationQueue.find(instanceID);
    if (found != m_ThreadedObjectActivationQueue.end())
        return found->second.object;

    Mutex::AutoLock lock(m_Mutex);
    SerializedObjectIdentifier identifier;
    if (!m_Remapper->InstanceIDToSerializedObjectIdentifier(instanceID, identifier))
        return nullptr;
    SerializedFile* file = GetSerializedFileInternalIfObjectAvailable(identifier.serializedFileIndex, identifier.localIdentifierInFile);
    if (file == nullptr)
        return nullptr;
    // Nothing touched the table since it was searched above: no second search.
    const ThreadedAwakeData* stored = ProduceThreadActivationQueueEntryLocked(*file, identifier, instanceID, false);
    return stored != nullptr ? stored->object : nullptr;
}

// Reads the objects that references have preallocated. Doing so can preallocate more, so it goes
// round until the count is zero: if A refers to B and B to C, then after A the first round reads B
// and the second reads C.
void PersistentManager::LoadRemainingPreallocatedObjectsInternal()
{
    std::vector<int> pending;
    pending.reserve(100);
    for (;;)
    {
        pending.clear();
        {
            Mutex::AutoLock integration(m_IntegrationMutex);
            // The common case after a file: nothing waits, and the table need not be walked.
            if (m_PreallocatedEntryCount == 0)
                return;
            // The IDs are copied out before anything is read, because reading can add entries to
            // the table and upset a walk over it.
            for (const ActivationQueue::value_type& entry : m_ThreadedObjectActivationQueue)
                if (!entry.second.loadStarted)
                    pending.push_back(entry.first);
        }
        for (int instanceID : pending)
            if (ReadObjectThreaded(instanceID) == nullptr)
            {
                // An entry that cannot be read must not be collected again forever.
                Mutex::AutoLock integration(m_IntegrationMutex);
                ActivationQueue::iterator found = m_ThreadedObjectActivationQueue.find(instanceID);
                if (found != m_ThreadedObjectActivationQueue.end() && !found->second.loadStarted)
                {
                    found->second.loadStarted = true;
                    --m_PreallocatedEntryCount;
                }
            }
    }
}

void PersistentManager::AwakeExtractedQueue()
{
    AwakeFromLoadQueue queue(kMemTempAlloc);
    ExtractAwakeFromLoadQueue(queue);
    // The whole batch is registered before the first object wakes, so an object that looks up
    // another one of the batch while waking finds it.
    queue.RegisterObjectInstanceIDs();
    queue.PersistentManagerAwakeFromLoad();
}

void PersistentManager::LoadAndIntegrateAllPreallocatedObjects()
{
    Mutex::AutoLock lock(m_Mutex);
    Mutex::AutoLock integration(m_IntegrationMutex);
    // Whatever the waking objects add to the queue is taken in the next round, so the method
    // returns only when it has found the table empty.
    while (!m_ThreadedObjectActivationQueue.empty())
    {
        LoadRemainingPreallocatedObjectsInternal();
        AwakeExtractedQueue();
    }
}

// Sets to 0 the IDs whose objects wait in the queue, then passes the list on to be checked against
// the registered objects. Both places have to be asked, since a queued object is not registered
// yet. Callers take 0 to mean that there is nothing to load.
void PersistentManager::CheckInstanceIDsLoaded(int* instanceIDs, int count)
{
    {
        Mutex::AutoLock integration(m_IntegrationMutex);
        // A sorted copy of the queue's IDs, so each ID of the list is settled by one binary
        // search.
        std::vector<int> queued;
        queued.reserve(m_ThreadedObjectActivationQueue.size());
        for (const ActivationQueue::value_type& entry : m_ThreadedObjectActivationQueue)
            queued.push_back(entry.first);
        std::sort(queued.begin(), queued.end());
        for (int i = 0; i < count; ++i)
            if (std::binary_search(queued.begin(), queued.end(), instanceIDs[i]))
                instanceIDs[i] = 0;
    }
    LockObjectCreation();
    Object::CheckInstanceIDsLoaded(instanceIDs, count);
    UnlockObjectCreation();
}

void PersistentManager::LoadObjectsThreaded(const int* instanceIDs, int count, LoadProgress& progress)
{
    if (count <= 0)
        return;
    Mutex::AutoLock lock(m_Mutex);
    // A copy, since CheckInstanceIDsLoaded overwrites entries and the caller's list must not
    // change.
    std::vector<int> ids(instanceIDs, instanceIDs + count);
    CheckInstanceIDsLoaded(ids.data(), count);
    for (int instanceID : ids)
    {
        // Counted before the tests below, so objects that are skipped move the progress too and it
        // can still reach its end.
        progress.ItemProcessed();
        if (instanceID == 0)
            continue;
        SerializedObjectIdentifier identifier;
        if (!m_Remapper->InstanceIDToSerializedObjectIdentifier(instanceID, identifier))
            continue;
        SerializedFile* file = GetSerializedFileInternalIfObjectAvailable(identifier.serializedFileIndex, identifier.localIdentifierInFile);
        if (file == nullptr)
            continue;
        ThreadedAwakeData entry;
        if (!CreateThreadActivationQueueEntry(*file, identifier, instanceID, true, entry))
            continue;
        ReadAndActivateObjectThreaded(entry, *file, identifier, true);
        // The object has been read but may still wait for integration, so the callback must not
        // count on finding it by its ID.
        if (progress.m_ObjectLoadedCallback != nullptr)
            progress.m_ObjectLoadedCallback(entry.object, progress.m_UserData);
    }
    LoadRemainingPreallocatedObjectsInternal();
}

// Loads the listed objects of a file or, with count -1, all that are not recorded as destroyed. In
// the second case the array arguments may be null; otherwise instanceIDs is also an output that
// receives the ID for each local identifier. Returns 1 if the file cannot be opened or its
// identifiers cannot be used, and 0 otherwise, also after a cancelled load. Integration is left to
// the caller.
int PersistentManager::LoadFileCompletelyThreaded(const std::string& path, int64_t* localIdentifiers, int* instanceIDs, int count, bool preallocateIDs,
                                                  LoadProgress& progress)
{
    Mutex::AutoLock lock(m_Mutex);
    const int index = InsertPathNameInternal(path, true);
    if (index == -1)
        return 1;
    SerializedFile* file = GetSerializedFileInternal(index);
    if (file == nullptr)
        return 1;

    // Declared outside the block below, because localIdentifiers and instanceIDs may point into
    // them until the end of the method.
    std::vector<int64_t> ownLocalIdentifiers;
    std::vector<int> ownInstanceIDs;
    if (count == -1)
    {
        GetAllFileIDs(path, ownLocalIdentifiers);
        // The caller could not know how many objects there are, so the total grows here. Otherwise
        // the clamp in ItemProcessed would hold the progress at the old total.
        progress.m_TotalItems += float(ownLocalIdentifiers.size());
        ownInstanceIDs.assign(ownLocalIdentifiers.size(), 0);
        localIdentifiers = ownLocalIdentifiers.data();
        instanceIDs = ownInstanceIDs.data();
        count = int(ownLocalIdentifiers.size());
    }

    // Two ways to get the instance IDs. Preallocation can fail on the file's local identifiers,
    // and objects loaded this way are read with isPersistent false. Generated IDs may belong to
    // objects that are loaded or queued already, so those are set to 0 and the loop passes over
    // them.
    if (preallocateIDs)
    {
        if (!m_Remapper->PreallocateIDs(index, localIdentifiers, size_t(count), instanceIDs))
        {
            LogCorruptedFile(file->GetPathName(), "Local identifiers out of range!");
            return 1;
        }
    }
    else
    {
        m_Remapper->Reserve(index, size_t(count));
        for (int i = 0; i < count; ++i)
            instanceIDs[i] = m_Remapper->GetOrGenerateInstanceID(SerializedObjectIdentifier(index, localIdentifiers[i]));
        CheckInstanceIDsLoaded(instanceIDs, count);
    }

    {
        // One rehash up front instead of one per doubling while the file streams in.
        Mutex::AutoLock integration(m_IntegrationMutex);
        m_ThreadedObjectActivationQueue.reserve(m_ThreadedObjectActivationQueue.size() + size_t(count));
    }
    // Stays set for the whole loop, the callbacks included, so a ReadObject that would start a new
    // read from there is refused.
    m_ActiveNameSpace[kLoadingNameSpace] = index;
    // Without a callback between them, the post-read step of one object and the
    // production of the next share one hold of the integration mutex. It is never held
    // while an object's data is read or while the callback runs.
    bool integrationHeld = false;
    for (int i = 0; i < count; ++i)
    {
        // Objects read before a cancel stay in the queue, and the steps after the loop still run.
        if (m_CancelLoading)
            break;
        progress.ItemProcessed();
        // An ID of 0 needs no load. The second test matters for lists passed in by a caller, which
        // may name objects that the file does not hold.
        if (instanceIDs[i] == 0 || !file->IsAvailable(localIdentifiers[i]))
            continue;
        const SerializedObjectIdentifier identifier(index, localIdentifiers[i]);
        if (!integrationHeld)
            m_IntegrationMutex.Lock();
        ThreadedAwakeData* stored = CreateThreadActivationQueueEntryLocked(*file, identifier, instanceIDs[i], true);
        // A copy: the main thread may take the entry out while the data is read.
        ThreadedAwakeData entry;
        if (stored != nullptr)
            entry = *stored;
        // Taken under the same lock as stored, so the two belong together: an unchanged counter
        // later proves that the entry is still in the table.
        const uint64_t stamp = m_ActivationQueueErasures;
        m_IntegrationMutex.Unlock();
        integrationHeld = false;
        if (stored == nullptr)
            continue;
        TypeTree* oldType = nullptr;
        bool safeLoaded = false;
        ReadObjectData(entry, *file, identifier, !preallocateIDs, oldType, safeLoaded);
        // Needed again because the data was read without the mutex, during which the main thread
        // was free to take entries out.
        m_IntegrationMutex.Lock();
        PostReadActivationQueueLocked(entry, stored, stamp, oldType, safeLoaded);
        if (progress.m_ObjectLoadedCallback == nullptr)
        {
            // The mutex stays locked into the next round, which then leaves out its own Lock.
            // Rounds that skip an object at the top of the loop keep it locked too.
            integrationHeld = true;
            continue;
        }
        m_IntegrationMutex.Unlock();
        progress.m_ObjectLoadedCallback(entry.object, progress.m_UserData);
    }
    // The loop can end with the mutex still locked, after its last object or through a cancel.
    if (integrationHeld)
        m_IntegrationMutex.Unlock();
    // Cleared before the remaining objects are read. They may lie in other files, and each of
    // those reads sets the slot for itself.
    m_ActiveNameSpace[kLoadingNameSpace] = -1;
    LoadRemainingPreallocatedObjectsInternal();
    // Done only now, because reading the remaining objects still looked up their IDs in the
    // remapper.
    if (preallocateIDs)
        m_Remapper->ClearPreallocatedIDs();
    return 0;
}

int PersistentManager::LoadFileCompletely(const std::string& path)
{
    Mutex::AutoLock lock(m_Mutex);
    LoadProgress progress;
    // With count -1 the null arrays are never read; the method makes its own. Integration follows
    // whatever the result, so anything already in the queue is integrated even if this file
    // failed.
    const int result = LoadFileCompletelyThreaded(path, nullptr, nullptr, -1, false, progress);
    IntegrateAllThreadedObjects();
    return result;
}

// --- Integration ----------------------------------------------------------------------

Object* PersistentManager::IntegrateObjectAndUnlockIntegrationMutexInternal(int instanceID)
{
    // Must be entered with m_IntegrationMutex locked and leaves it unlocked on both paths. An
    // entry that is not completed stays in the queue for the thread that reads it, and the result
    // is null.
    ActivationQueue::iterator found = m_ThreadedObjectActivationQueue.find(instanceID);
    if (found == m_ThreadedObjectActivationQueue.end() || !found->second.completed)
    {
        m_IntegrationMutex.Unlock();
        return nullptr;
    }
    // Copied, since erasing destroys the entry that found refers to.
    const ThreadedAwakeData data = found->second;
    EraseActivationQueueEntry(found);
    RegisterAndAwakeThreadedObjectAndUnlockIntegrationMutexInternal(data);
    return data.object;
}

void PersistentManager::RegisterAndAwakeThreadedObjectAndUnlockIntegrationMutexInternal(const ThreadedAwakeData& data)
{
    // Registered before the mutex is released. The entry has just left the queue, and in between
    // the object would be in neither place, so PreallocateObjectThreaded could make a second one
    // for the same ID. Waking comes after the release, so it does not hold up a loading thread.
    Object::RegisterInstanceID(data.object);
    m_IntegrationMutex.Unlock();
    data.object->AwakeFromLoad(AwakeFromLoadMode(kPersistentManagerAwakeMode));
}

void PersistentManager::ExtractAwakeFromLoadQueue(AwakeFromLoadQueue& queue)
{
    Mutex::AutoLock integration(m_IntegrationMutex);
    // Counted per group first: room for the whole batch in every group is fresh memory
    // that most groups never use. Each object's group is asked for twice: the cache
    // answers from the last two classes.
    AwakeFromLoadQueue::QueueIndexCache groups;
    size_t counts[AwakeFromLoadQueue::kMaxQueues] = {};
    for (const ActivationQueue::value_type& entry : m_ThreadedObjectActivationQueue)
        if (entry.second.object != nullptr)
            ++counts[groups.Of(entry.second.classID)];
    queue.Reserve(counts);
    for (ActivationQueue::value_type& entry : m_ThreadedObjectActivationQueue)
        if (entry.second.object != nullptr)
            queue.AddToQueue(groups.Of(entry.second.classID), *entry.second.object, entry.second.instanceID, entry.second.classID);
    // The table can be dropped in one go because its objects have just been handed to queue.
    // Counting, adding and clearing share one hold of the mutex, so no entry can arrive in between
    // and be lost.
    ClearActivationQueue();
}

void PersistentManager::ExtractAwakeFromLoadQueue(const int* instanceIDs, int count, AwakeFromLoadQueue& queue)
{
    Mutex::AutoLock integration(m_IntegrationMutex);
    // A negative count would become a huge number as a size_t, so it is cut to 0. The loop below
    // does not run for it either.
    queue.Reserve(size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
    {
        // An ID listed twice is found only the first time, since its entry is erased below. IDs
        // without an entry are passed over.
        ActivationQueue::iterator found = m_ThreadedObjectActivationQueue.find(instanceIDs[i]);
        if (found == m_ThreadedObjectActivationQueue.end())
            continue;
        if (found->second.object != nullptr)
            queue.Add(*found->second.object, found->second.instanceID, found->second.classID);
        EraseActivationQueueEntry(found);
    }
}

void PersistentManager::IntegrateAllThreadedObjects()
{
    AwakeExtractedQueue();
}

// Returns an object only once its data is complete, although it is not registered yet.
// GetFromActivationQueue below also returns objects that are still being read or merely
// preallocated.
Object* PersistentManager::GetPartiallyLoadedObject(int instanceID)
{
    Mutex::AutoLock integration(m_IntegrationMutex);
    ActivationQueue::iterator found = m_ThreadedObjectActivationQueue.find(instanceID);
    return found != m_ThreadedObjectActivationQueue.end() && found->second.completed ? found->second.object : nullptr;
}

Object* PersistentManager::GetFromActivationQueue(int instanceID)
{
    Mutex::AutoLock integration(m_IntegrationMutex);
    ActivationQueue::iterator found = m_ThreadedObjectActivationQueue.find(instanceID);
    return found != m_ThreadedObjectActivationQueue.end() ? found->second.object : nullptr;
}

bool PersistentManager::HasThreadedObjectsToIntegrate()
{
    Mutex::AutoLock integration(m_IntegrationMutex);
    return !m_ThreadedObjectActivationQueue.empty();
}

bool PersistentManager::HasPreallocatedObjects()
{
    Mutex::AutoLock integration(m_IntegrationMutex);
    // The counter saves a walk over the table in search of entries whose loadStarted is false.
    return m_PreallocatedEntryCount != 0;
}

size_t PersistentManager::GetActivationQueueBucketCount()
{
    Mutex::AutoLock integration(m_IntegrationMutex);
    return m_ThreadedObjectActivationQueue.bucket_count();
}

// Reads the stored data into the existing object, so its address and instance ID stay the same and
// no queue entry is made for it. The result is false if the object has no mapping or the file no
// longer offers it, and the object is then left as it was.
bool PersistentManager::ReloadFromDisk(Object& object)
{
    Mutex::AutoLock lock(m_Mutex);
    SerializedObjectIdentifier identifier;
    if (!m_Remapper->InstanceIDToSerializedObjectIdentifier(object.GetInstanceID(), identifier))
    {
        ErrorString("Trying to reload asset from disk that is not stored on disk");
        return false;
    }
    SerializedFile* file = GetSerializedFileInternalIfObjectAvailable(identifier.serializedFileIndex, identifier.localIdentifierInFile);
    if (file == nullptr)
    {
        ErrorString("Trying to reload asset but can't find object on disk");
        return false;
    }
    TypeTree* oldType = nullptr;
    bool safeLoaded = false;
    m_ActiveNameSpace[kLoadingNameSpace] = identifier.serializedFileIndex;
    file->ReadObject(identifier.localIdentifierInFile, kObjectCreateDeferRegistration, true, &oldType, &safeLoaded, object);
    object.AwakeFromLoadThreaded();
    // Cleared before waking, because AwakeFromLoad may follow references, and ReadObject refuses
    // to load while a file is in the slot.
    m_ActiveNameSpace[kLoadingNameSpace] = -1;
    object.AwakeFromLoad(AwakeFromLoadMode(kPersistentManagerAwakeMode));
    // Reading the data may have preallocated objects it refers to. They are loaded and integrated
    // before the caller goes on.
    LoadAndIntegrateAllPreallocatedObjects();
    return true;
}
