#pragma once

// Loading a list of objects on the loading thread and integrating them on the
// main thread a few milliseconds per frame. Textures, meshes and animation clips
// reach the main thread through a lock-free ring buffer as soon as they are read,
// so their upload overlaps the rest of the load.

#include <string>
#include "Runtime/Misc/AsyncOperation.h"
#include "Runtime/Misc/GrowingRingbuffer.h"
#include "Runtime/Utilities/dynamic_array.h"

// The instance IDs of objects that wait for main-thread integration, in read order.
class TimeSliceAwakeFromLoadQueue
{
public:
    TimeSliceAwakeFromLoadQueue();

    // Loading thread. False when the value could not be stored.
    bool Add(int instanceID);
    // Main thread. True only when a call finds the queue empty: a call that integrates
    // anything reports unfinished. Never waits for the loading thread.
    bool IntegrateTimeSliced(int timeSliceMs);
    bool IsEmpty() const { return m_Ringbuffer.GetUsedSize() == 0; }
    // Neither thread may use the queue meanwhile.
    void Clear() { m_Ringbuffer.Reset(); }
    GrowingRingbuffer& GetRingbuffer() { return m_Ringbuffer; }

private:
    GrowingRingbuffer m_Ringbuffer;
};

// Material, Sprite, AnimationClip, Texture and Mesh, and classes derived from them.
bool IsTimeslicableAsset(int classID);
// The persistent manager's per-object callback: queues animation clips, textures and meshes.
void AddToTimeSliceAwakeFromLoadQueueProgressCallback(Object* object, void* timeSliceQueue);

class LoadOperation : public PreloadManagerOperation
{
public:
    LoadOperation();

    void Perform() override;
    bool IntegrateTimeSliced(int timeSliceMs) override;
    void IntegrateMainThread() override;

    // Done at once: for an operation that is never queued.
    void SetNoWorkToDo();

    dynamic_array<int>& GetInstanceIDsToLoad() { return m_InstanceIDsToLoad; }
    TimeSliceAwakeFromLoadQueue& GetTimeSliceAwakeQueue() { return m_TimeSliceAwakeQueue; }

protected:
    dynamic_array<int> m_InstanceIDsToLoad;
    TimeSliceAwakeFromLoadQueue m_TimeSliceAwakeQueue;
};

// A script's asynchronous Resources load: the entries of a path with all they need.
class LoadResourceOperation : public LoadOperation
{
public:
    ~LoadResourceOperation() override {}

    // Queued unless the path has no entries; the caller holds one reference. An empty
    // path loads the whole container.
    static LoadResourceOperation* LoadResource(const std::string& path);
};
