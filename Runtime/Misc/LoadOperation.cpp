/*
 * Reads a list of objects on the loading thread and finishes them on the main thread in small time
 * slices. Perform passes the persistent manager a callback that queues instance IDs while the load
 * still runs, and IntegrateTimeSliced drains that queue one object at a time under the integration
 * mutex. IntegrateMainThread resets the queue, so it must run only after both threads have stopped
 * using it. LoadResource builds the list from the resource container, or returns an operation that
 * is already done when there is nothing to load.
 */
#include "Runtime/Misc/LoadOperation.h"
#include "Runtime/Misc/PlayerGraphics.h"
#include "Runtime/BaseClasses/ClassTable.h"

#include <chrono>
#include <vector>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Graphics/SubstanceSystem.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Serialize/PersistentManager.h"

namespace
{

    const uint32_t kUnboundedRingbufferSize = 0xFFFFFFFFu;
    const uint32_t kFirstRingbufferBlockSize = 4096;
    const float kLoadingThreadProgressCeiling = 0.9f;

    // A class ID outside 0 to ms_MaxClassID - 1, or a derivation bitmap that does not exist yet,
    // answers false before the lookup is reached.
    bool DerivesFromAny(int classID, const int* bases, size_t count)
    {
        if (classID < 0 || classID >= Object::ms_MaxClassID || Object::ms_IsDerivedFromBitMap == nullptr)
            return false;
        for (size_t i = 0; i < count; ++i)
            if (classID == bases[i] || Object::ClassDerivesFrom(classID, bases[i]))
                return true;
        return false;
    }

    void SubstanceLoadStarts()
    {
        if (ISubstanceSystem* substances = GetSubstanceSystemPtr())
            substances->IncrementLoadGeneration();
    }

    // Without a substance system nothing can be pending, so a null pointer counts as integrated;
    // otherwise the operation would never report itself finished.
    bool SubstancesIntegrated()
    {
        ISubstanceSystem* substances = GetSubstanceSystemPtr();
        return substances == nullptr || substances->AreIntegratingQueuesEmpty();
    }
}

bool IsTimeslicableAsset(int classID)
{
    static const int kBases[] = { ClassID(Material), ClassID(Sprite), ClassID(AnimationClip), ClassID(Texture), ClassID(Mesh) };
    return DerivesFromAny(classID, kBases, sizeof(kBases) / sizeof(kBases[0]));
}

void AddToTimeSliceAwakeFromLoadQueueProgressCallback(Object* object, void* timeSliceQueue)
{
    // Narrower than the list in IsTimeslicableAsset: materials and sprites count as time-slicable
    // there but are not queued by this callback.
    static const int kUploadedBases[] = { ClassID(AnimationClip), ClassID(Texture), ClassID(Mesh) };
    if (object == nullptr || !DerivesFromAny(object->GetClassID(), kUploadedBases, sizeof(kUploadedBases) / sizeof(kUploadedBases[0])))
        return;
    static_cast<TimeSliceAwakeFromLoadQueue*>(timeSliceQueue)->Add(object->GetInstanceID());
}

// --- Time-sliced queue ------------------------------------------------------------

TimeSliceAwakeFromLoadQueue::TimeSliceAwakeFromLoadQueue()
    : m_Ringbuffer(kMemSerialization, kUnboundedRingbufferSize, kFirstRingbufferBlockSize)
{
}

bool TimeSliceAwakeFromLoadQueue::Add(int instanceID)
{
    return RingbufferTemplates::WriteToRingBuffer(m_Ringbuffer, static_cast<uint32_t>(instanceID));
}

bool TimeSliceAwakeFromLoadQueue::IntegrateTimeSliced(int timeSliceMs)
{
    // This is the only path that returns true, so a caller has to keep calling until it finds the
    // queue empty on entry.
    if (IsEmpty())
        return true;
    PersistentManager& persistent = GetPersistentManager();
    Mutex& integration = persistent.GetIntegrationMutex();
    // A failed TryLock gives up this slice rather than stalling the frame; the queue is untouched
    // and the next call tries again.
    if (!integration.TryLock())
        return false;

    typedef std::chrono::steady_clock Clock;
    const Clock::time_point start = Clock::now();
    for (;;)
    {
        const long long elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        // The time is checked before an ID is taken, so an ID that was read is also integrated. A
        // slice of 0 integrates nothing, and a slice of 2 starts no object once 2 ms have passed,
        // though the last one started may overrun.
        if (elapsedMs >= timeSliceMs)
            break;
        uint32_t instanceID;
        if (!RingbufferTemplates::ReadFromRingBuffer(m_Ringbuffer, instanceID))
            break;
        // This call releases the mutex, which is why the loop has to take it again before it goes
        // on, and why the early return below has nothing to unlock.
        persistent.IntegrateObjectAndUnlockIntegrationMutexInternal(static_cast<int>(instanceID));
        // The loading thread may take the mutex between two objects.
        if (!integration.TryLock())
            return false;
    }
    integration.Unlock();
    return false;
}

// --- Load operation ---------------------------------------------------------------

LoadOperation::LoadOperation()
    : m_InstanceIDsToLoad(kMemSerialization)
{
}

void LoadOperation::Perform()
{
    SubstanceLoadStarts();

    LoadProgress progress;
    progress.m_Progress = &m_Progress;
    progress.m_MaxProgress = kLoadingThreadProgressCeiling;
    progress.m_TotalItems = float(m_InstanceIDsToLoad.size());
    progress.m_ObjectLoadedCallback = &AddToTimeSliceAwakeFromLoadQueueProgressCallback;
    progress.m_UserData = &m_TimeSliceAwakeQueue;

    PersistentManager& persistent = GetPersistentManager();
    persistent.Lock();
    persistent.LoadObjectsThreaded(m_InstanceIDsToLoad.data(), int(m_InstanceIDsToLoad.size()), progress);
    persistent.ExtractTimeSliceAwakeFromLoadQueue(m_TimeSliceAwakeQueue);
    persistent.Unlock();

    // Swapping with a temporary frees the list's memory at the end of the statement. The list is
    // empty from here on, so nothing may rely on GetInstanceIDsToLoad after Perform.
    dynamic_array<int>(kMemSerialization).swap(m_InstanceIDsToLoad);
    m_Progress = 1.0f;
}

bool LoadOperation::IntegrateTimeSliced(int timeSliceMs)
{
    // Substances are looked at only once the object queue was found empty, so both must be
    // finished before this returns true.
    if (!m_TimeSliceAwakeQueue.IntegrateTimeSliced(timeSliceMs))
        return false;
    return SubstancesIntegrated();
}

void LoadOperation::IntegrateMainThread()
{
    GetPlayerGraphics().IntegrateLoadedTextures();
    m_TimeSliceAwakeQueue.Clear();
}

void LoadOperation::SetNoWorkToDo()
{
    m_Progress = 1.0f;
    SetStatus(kStatusPerformed);
    SetStatus(kStatusDone);
}

// --- Resources load -----------------------------------------------------------------

LoadResourceOperation* LoadResourceOperation::LoadResource(const std::string& path)
{
    LoadResourceOperation* operation = ORLIM_NEW(LoadResourceOperation, kMemSerialization)();
    Object* manager = GetManagerFromContext(kResourceManagerSlot);
    std::vector<int> instanceIDs;
    if (manager != nullptr && manager->Is<ResourceManager>())
    {
        const ResourceManager& resources = *static_cast<ResourceManager*>(manager);
        const ResourceManager::Range range = path.empty() ? resources.GetAll() : resources.GetPathRange(path);
        for (ResourceManager::Container::const_iterator it = range.first; it != range.second; ++it)
            resources.FindDependencies(it->second.GetInstanceID(), instanceIDs);
    }
    if (instanceIDs.empty())
    {
        // An operation with nothing to load never enters the queue, so no thread would advance it;
        // it is marked done here.
        operation->SetNoWorkToDo();
        return operation;
    }
    // The list must be complete before AddToQueue, because the loading thread may start Perform as
    // soon as the operation is queued.
    operation->m_InstanceIDsToLoad.assign(instanceIDs.begin(), instanceIDs.end());
    GetPreloadManager().AddToQueue(operation);
    return operation;
}
