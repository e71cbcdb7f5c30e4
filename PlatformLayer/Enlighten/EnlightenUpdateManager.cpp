// The kit's update manager: a command thread that runs queued commands in order, the
// solve stage it hands to the host's thread group, and the hand-over of solved output
// on the host's thread (see EnlightenRuntime.h).
#include "PlatformLayer/Enlighten/EnlightenRuntime.h"

#include <cstring>
#include <new>
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/PlatformSemaphore.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace Enlighten
{
    // One queued request, built by an Enqueue method on the host's side and run once by
    // RunCommand. A single record serves all kinds, so most fields stay zero for a given kind. It
    // is copied by value through the queue, and with it goes ownership of the three buffers below:
    // whoever ends the command's life, RunCommand or the drop path in Enqueue, frees them.
    struct MultithreadCpuUpdateManager::Command
    {
        // The value picks the case in RunCommand. The first kind is zero, which is also what
        // Zeroed leaves in the field, so a command whose kind is not set would run as kAddSystem
        // with a null object.
        enum Kind
        {
            kAddSystem, kRemoveSystem, kAddProbeSet, kRemoveProbeSet, kAddCubeMap, kRemoveCubeMap, kUpdateLight, kRemoveLight,
            kSetAllUpdateCounters, kSetWorkerProperties, kFullSolve, kUpdateEnvironment, kRemoveEnvironment, kSystemEnvironment,
            kSystemAlbedo, kProbeSetEnvironment, kCubeMapEnvironment, kCopyInputLighting, kSolve, kClear, kFlush, kQuit,
        };
        Kind kind;
        // Names the target instead of pointing at it. The lookup happens when the command runs, so
        // a target removed by an earlier command is simply not found and the request does nothing.
        Geo::GeoGuid guid;
        // The system, probe set or cube map of an add command, cast back according to kind.
        // RunCommand puts it in the matching list, which from then on decides when it is released.
        void* object;
        // The update counter for kSetAllUpdateCounters, or the resolution for kUpdateEnvironment.
        int value;
        InputLight light;
        // The environment guid that the three set-environment kinds pass to the object found by
        // guid.
        Geo::GeoGuid value2;
        // Owned copies the command frees once it has run.
        float* floats;
        uint8_t* albedo;
        uint8_t* emission;
        UpdateManagerWorkerProperties properties;
        CopyInputLightingBufferInfo copy;
        // Set for a flush and null otherwise. It points at a semaphore on the waiting caller's
        // stack, so it must not be touched once it has been signalled.
        PlatformSemaphore* done;
    };

    // A light as the command thread stores it. The guid is needed to update or remove it; the
    // solve gets the bare InputLight values, copied into an array of their own.
    struct LightEntry
    {
        Geo::GeoGuid guid;
        InputLight light;
    };

    // Everything the two threads share or keep apart. The lists fall into three groups: those the
    // command thread changes, the host's own record of what it queued, and two that cross over
    // under a mutex, the queue and the retired cube maps.
    struct MultithreadCpuUpdateManager::State
    {
        // Guards queue and nothing else. It is held just long enough to append a command or swap
        // the list, never while a command runs, so the host can go on queueing during a long
        // solve.
        Mutex mutex;
        PlatformSemaphore wake;
        dynamic_array<Command> queue{kMemGI};
        Thread thread;
        // The command thread's own (the host reads them only after a flush).
        dynamic_array<BaseSystem*> systems{kMemGI};
        dynamic_array<BaseProbeSet*> probeSets{kMemGI};
        dynamic_array<BaseCubeMap*> cubeMaps{kMemGI};
        dynamic_array<LightEntry> lights{kMemGI};
        // These three solve lists and the processors are refilled by Solve. The worker holds raw
        // pointers into them, so they must not change while tasks run. Keeping them here lets
        // their storage be used again in the next solve.
        dynamic_array<InputLight> solveLights{kMemGI};
        dynamic_array<BaseSystem*> solveSystems{kMemGI};
        dynamic_array<BaseProbeSet*> solveProbeSets{kMemGI};
        dynamic_array<TaskProcessor> processors{kMemGI};
        float* environment = nullptr;
        // The host's record of what it queued.
        dynamic_array<BaseSystem*> knownSystems{kMemGI};
        // Guids are enough here, whereas knownSystems keeps pointers because queueing albedo needs
        // the system's core to work out the image size.
        dynamic_array<Geo::GeoGuid> knownProbeSets{kMemGI};
        dynamic_array<Geo::GeoGuid> knownCubeMaps{kMemGI};
        // Cube maps own engine textures: they are released on the host's thread.
        dynamic_array<BaseCubeMap*> retiredCubeMaps{kMemGI};
        // Guards retiredCubeMaps, which the command thread appends to and FlushCommands empties.
        Mutex retiredMutex;
    };

    namespace
    {
        // Finds the first object with this guid, or returns null. With remove set, the pointer
        // leaves the list but the object is not released: the caller then has to release it or
        // pass it on.
        template<class T>
        T* FindByGuid(dynamic_array<T*>& objects, const Geo::GeoGuid& guid, bool remove)
        {
            for (size_t i = 0; i < objects.size(); ++i)
                if (objects[i]->GetGuid() == guid)
                {
                    T* found = objects[i];
                    if (remove)
                        objects.erase(objects.begin() + i);
                    return found;
                }
            return nullptr;
        }

        const BaseSystem* FindKnownSystem(const dynamic_array<BaseSystem*>& systems, const Geo::GeoGuid& guid)
        {
            for (const BaseSystem* system : systems)
                if (system->GetGuid() == guid)
                    return system;
            return nullptr;
        }

        bool Contains(const dynamic_array<Geo::GeoGuid>& guids, const Geo::GeoGuid& guid)
        {
            for (const Geo::GeoGuid& g : guids)
                if (g == guid)
                    return true;
            return false;
        }

        // Drops the first match and leaves the list alone if there is none. One match is enough,
        // because the add methods refuse a guid that is already listed.
        void Forget(dynamic_array<Geo::GeoGuid>& guids, const Geo::GeoGuid& guid)
        {
            for (size_t i = 0; i < guids.size(); ++i)
                if (guids[i] == guid)
                {
                    guids.erase(guids.begin() + i);
                    return;
                }
        }

        // Makes a bytewise copy that must be freed with Geo::AlignedFree, so T has to be a plain
        // data type. Null comes back for a null source, a zero count and a failed allocation
        // alike, and the commands carry that null on as "no data".
        template<class T>
        T* CopyOf(const T* source, size_t count)
        {
            if (source == nullptr || count == 0)
                return nullptr;
            T* copy = static_cast<T*>(Geo::AlignedMalloc(sizeof(T) * count, 16));
            if (copy != nullptr)
                memcpy(copy, source, sizeof(T) * count);
            return copy;
        }

        // Commands are plain records: every field starts zero.
        template<class T>
        T Zeroed()
        {
            T value;
            memset(static_cast<void*>(&value), 0, sizeof(value));
            return value;
        }
    }

    // Workers share one counter, and the atomic increment gives each caller a different task
    // number. Systems come first, then probe sets: with 3 systems and 2 probe sets, tasks 0 to 2
    // are systems, task 3 is probe set 0, task 4 is probe set 1, and task 5 returns false. The
    // counter runs past the end as each worker learns that nothing is left, which does no harm
    // because Solve resets it.
    bool MultithreadCpuWorkerCommon::DoNextTask(int)
    {
        const int task = m_NextTask.fetch_add(1, std::memory_order_acq_rel);
        if (task < m_SystemCount)
            m_Systems[task]->Solve(m_Lights, m_LightCount);
        else if (task < m_SystemCount + m_ProbeSetCount)
            m_ProbeSets[task - m_SystemCount]->Solve(m_Lights, m_LightCount);
        else
            return false;
        return true;
    }

    // Runs on the command thread, where the systems list may be read without a lock. The output is
    // set to null first, so an unknown guid or a system without a buffer leaves null there. The
    // pointer in info must stay valid until the command has run, so the host needs a flush before
    // it reads the result.
    void MultithreadCpuWorkerCommon::CopyInputLightingBuffer(const CopyInputLightingBufferInfo& info)
    {
        if (info.m_Output == nullptr)
            return;
        *info.m_Output = nullptr;
        BaseSystem* system = FindByGuid(m_Manager->m_State->systems, info.m_SystemId, false);
        if (system != nullptr && system->GetInputLightingBuffer() != nullptr)
            *info.m_Output = InputLightingBuffer::Copy(*system->GetInputLightingBuffer());
    }

    // If the state can't be allocated, the manager is left in the stopped condition: m_Stopped
    // then keeps Enqueue and the add methods away from the null m_State. Otherwise the thread is
    // started last, since it uses the state and waits on the semaphore at once.
    MultithreadCpuUpdateManager::MultithreadCpuUpdateManager(const UpdateManagerProperties& properties, ILogHandler*)
        : m_Properties(properties), m_WorkerProperties(), m_State(nullptr), m_SolveCount(0), m_SolveQueued(false), m_Stopped(false)
    {
        m_Worker.m_Manager = this;
        void* memory = Geo::AlignedMalloc(sizeof(State), 16);
        m_State = memory != nullptr ? new (memory) State() : nullptr;
        if (m_State == nullptr)
        {
            m_Stopped = true;
            return;
        }
        m_State->wake.Create();
        m_State->thread.SetName("Enlighten");
        m_State->thread.Run(&CommandThreadMain, this);
    }

    // The order matters. The command thread is joined first, so the clear can then run directly on
    // this thread; it moves cube maps to the retired list, and FlushCommands, which no longer
    // waits once stopped, releases them. The thread group goes after the join because the command
    // thread calls Shutdown on it before it ends. The environment buffer is freed by hand, as
    // kClear does not touch it.
    MultithreadCpuUpdateManager::~MultithreadCpuUpdateManager()
    {
        if (m_State == nullptr)
            return;
        StopWorking();
        Command clear = Zeroed<Command>();
        clear.kind = Command::kClear;
        RunCommand(clear);
        FlushCommands();
        if (m_Properties.m_ThreadGroup != nullptr)
            m_Properties.m_ThreadGroup->Release();
        Geo::AlignedFree(m_State->environment);
        m_State->wake.Destroy();
        // The state was built with placement new in aligned memory, so its destructor is called by
        // hand before the memory is given back.
        m_State->~State();
        Geo::AlignedFree(m_State);
    }

    // Ends the object and frees its own memory, so the manager must have been created in memory
    // from Geo::AlignedMalloc, and no member may be used afterwards.
    void MultithreadCpuUpdateManager::Release()
    {
        this->~MultithreadCpuUpdateManager();
        Geo::AlignedFree(this);
    }

    BaseSystem* MultithreadCpuUpdateManager::AllocateSystemInternal()
    {
        void* memory = Geo::AlignedMalloc(sizeof(CpuSystem), 8);
        return memory != nullptr ? new (memory) CpuSystem() : nullptr;
    }

    BaseSystem* MultithreadCpuUpdateManager::AllocateSystem(const RadSystemCore* core, const InputWorkspace* workspace,
                                                            const PrecomputedVisibilityData* visibility, int)
    {
        if (core == nullptr)
            return nullptr;
        BaseSystem* system = AllocateSystemInternal();
        if (system != nullptr)
            system->Init(core, workspace, visibility);
        return system;
    }

    // The probe set is given the host's output pointer at construction. A null core or a failed
    // allocation returns null, and nothing is registered until EnqueueAddProbeSet is called.
    BaseProbeSet* MultithreadCpuUpdateManager::AllocateProbeSet(const RadProbeSetCore* core, bool, void*, int, float* output)
    {
        if (core == nullptr)
            return nullptr;
        void* memory = Geo::AlignedMalloc(sizeof(BaseProbeSet), 16);
        return memory != nullptr ? new (memory) BaseProbeSet(core, output) : nullptr;
    }

    // The texture is created before the cube map that will hold it, so it has to be released here
    // if the object's memory can't be had. Without a texture allocator the cube map is built with
    // a null texture.
    BaseCubeMap* MultithreadCpuUpdateManager::AllocateCubeMap(const RadCubeMapCore* core, void*, int, const Geo::Matrix& transform)
    {
        if (core == nullptr)
            return nullptr;
        IGpuTexture* texture = m_Properties.m_TextureAllocator != nullptr
                                   ? m_Properties.m_TextureAllocator->CreateCubeMap(GetCubeMapFaceSize(core), TextureFormat_A8R8G8B8)
                                   : nullptr;
        void* memory = Geo::AlignedMalloc(sizeof(BaseCubeMap), 16);
        if (memory == nullptr)
        {
            if (texture != nullptr)
                texture->Release();
            return nullptr;
        }
        return new (memory) BaseCubeMap(core, texture, transform);
    }

    // These three answer from the host's own record, without a lock or a wait. They turn true as
    // soon as an add is queued, which may be before the command thread has run it, and false as
    // soon as a remove is queued.
    bool MultithreadCpuUpdateManager::HasSystem(const Geo::GeoGuid& guid) const { return m_State != nullptr && FindKnownSystem(m_State->knownSystems, guid) != nullptr; }
    bool MultithreadCpuUpdateManager::HasProbeSet(const Geo::GeoGuid& guid) const { return m_State != nullptr && Contains(m_State->knownProbeSets, guid); }
    bool MultithreadCpuUpdateManager::HasCubeMap(const Geo::GeoGuid& guid) const { return m_State != nullptr && Contains(m_State->knownCubeMaps, guid); }

    // Takes over the buffers in the command whether or not it will run, so callers must not free
    // them afterwards. Commands run in the order they are appended here. The stopped path does not
    // touch m_State, which may be null then.
    void MultithreadCpuUpdateManager::Enqueue(const Command& command)
    {
        if (m_Stopped)
        {
            // Nothing will run it: give back what it owns and answer a waiting flush.
            Command dropped = command;
            Geo::AlignedFree(dropped.floats);
            Geo::AlignedFree(dropped.albedo);
            Geo::AlignedFree(dropped.emission);
            if (dropped.done != nullptr)
                dropped.done->Signal();
            return;
        }
        {
            Mutex::AutoLock lock(m_State->mutex);
            m_State->queue.push_back(command);
        }
        // Signalled after the lock is released, so the woken thread does not run straight into a
        // mutex that is still held.
        m_State->wake.Signal();
    }

    void MultithreadCpuUpdateManager::EnqueueGuidCommand(int kind, const Geo::GeoGuid& guid, const Geo::GeoGuid& value)
    {
        Command command = Zeroed<Command>();
        command.kind = Command::Kind(kind);
        command.guid = guid;
        command.value2 = value;
        Enqueue(command);
    }

    // Returns false for null, for a stopped manager and for a guid already known; the system is
    // then not taken over and stays with the caller. The stopped test comes before the lists are
    // used, which also covers a null m_State.
    bool MultithreadCpuUpdateManager::EnqueueAddSystem(BaseSystem* system)
    {
        if (system == nullptr || m_Stopped || HasSystem(system->GetGuid()))
            return false;
        // The host's output memory is handed out on the host's thread.
        system->AllocateSolutionSpaces(m_Properties.m_TextureAllocator);
        m_State->knownSystems.push_back(system);
        Command command = Zeroed<Command>();
        command.kind = Command::kAddSystem;
        command.object = system;
        Enqueue(command);
        return true;
    }

    // The host's record is dropped before the command is queued. Once the command thread may
    // release the system, knownSystems no longer holds a pointer to it. A guid that isn't known
    // still queues a command, which finds nothing and does nothing.
    void MultithreadCpuUpdateManager::EnqueueRemoveSystem(const Geo::GeoGuid& guid, int)
    {
        if (m_State == nullptr)
            return;
        for (size_t i = 0; i < m_State->knownSystems.size(); ++i)
            if (m_State->knownSystems[i]->GetGuid() == guid)
            {
                m_State->knownSystems.erase(m_State->knownSystems.begin() + i);
                break;
            }
        Command command = Zeroed<Command>();
        command.kind = Command::kRemoveSystem;
        command.guid = guid;
        Enqueue(command);
    }

    bool MultithreadCpuUpdateManager::EnqueueAddProbeSet(BaseProbeSet* probeSet)
    {
        if (probeSet == nullptr || m_Stopped || HasProbeSet(probeSet->GetGuid()))
            return false;
        m_State->knownProbeSets.push_back(probeSet->GetGuid());
        Command command = Zeroed<Command>();
        command.kind = Command::kAddProbeSet;
        command.object = probeSet;
        Enqueue(command);
        return true;
    }

    void MultithreadCpuUpdateManager::EnqueueRemoveProbeSet(const Geo::GeoGuid& guid, int)
    {
        if (m_State == nullptr)
            return;
        Forget(m_State->knownProbeSets, guid);
        Command command = Zeroed<Command>();
        command.kind = Command::kRemoveProbeSet;
        command.guid = guid;
        Enqueue(command);
    }

    bool MultithreadCpuUpdateManager::EnqueueAddCubeMap(BaseCubeMap* cubeMap)
    {
        if (cubeMap == nullptr || m_Stopped || HasCubeMap(cubeMap->GetGuid()))
            return false;
        m_State->knownCubeMaps.push_back(cubeMap->GetGuid());
        Command command = Zeroed<Command>();
        command.kind = Command::kAddCubeMap;
        command.object = cubeMap;
        Enqueue(command);
        return true;
    }

    void MultithreadCpuUpdateManager::EnqueueRemoveCubeMap(const Geo::GeoGuid& guid, int)
    {
        if (m_State == nullptr)
            return;
        Forget(m_State->knownCubeMaps, guid);
        Command command = Zeroed<Command>();
        command.kind = Command::kRemoveCubeMap;
        command.guid = guid;
        Enqueue(command);
    }

    // Adds the light or replaces it: RunCommand overwrites the entry with this guid, or appends
    // one if there is none.
    void MultithreadCpuUpdateManager::EnqueueUpdateLight(const Geo::GeoGuid& guid, const InputLight& light, bool, bool, int, int)
    {
        Command command = Zeroed<Command>();
        command.kind = Command::kUpdateLight;
        command.guid = guid;
        command.light = light;
        Enqueue(command);
    }

    void MultithreadCpuUpdateManager::EnqueueRemoveLight(const Geo::GeoGuid& guid)
    {
        EnqueueGuidCommand(Command::kRemoveLight, guid, Geo::GeoGuid{0, 0});
    }

    void MultithreadCpuUpdateManager::EnqueueSetAllUpdateCounters(int count)
    {
        Command command = Zeroed<Command>();
        command.kind = Command::kSetAllUpdateCounters;
        command.value = count;
        Enqueue(command);
    }

    bool MultithreadCpuUpdateManager::EnqueueSetWorkerProperties(const UpdateManagerWorkerProperties& properties)
    {
        if (m_Stopped)
            return false;
        Command command = Zeroed<Command>();
        command.kind = Command::kSetWorkerProperties;
        command.properties = properties;
        Enqueue(command);
        return true;
    }

    void MultithreadCpuUpdateManager::EnqueueSetDoFullSolveNextFrame()
    {
        Command command = Zeroed<Command>();
        command.kind = Command::kFullSolve;
        Enqueue(command);
    }

    // Copies the data so the caller may reuse its buffer at once. The count is in floats: a
    // resolution of 8 gives 8 * 8 * 6 * 4 = 1536 of them, or 6144 bytes. A resolution of zero or
    // less, or null data, queues a null buffer, and running that command leaves the manager with
    // no environment.
    void MultithreadCpuUpdateManager::EnqueueUpdateEmissiveEnvironment(const Geo::GeoGuid& guid, int resolution, const float* data)
    {
        Command command = Zeroed<Command>();
        command.kind = Command::kUpdateEnvironment;
        command.guid = guid;
        command.value = resolution;
        command.floats = resolution > 0 ? CopyOf(data, size_t(resolution) * size_t(resolution) * 6 * 4) : nullptr;
        Enqueue(command);
    }

    void MultithreadCpuUpdateManager::EnqueueRemoveEmissiveEnvironment(const Geo::GeoGuid& guid)
    {
        EnqueueGuidCommand(Command::kRemoveEnvironment, guid, Geo::GeoGuid{0, 0});
    }

    // The member pointer is ignored at run time. Its type picks the overload, and so the kind of
    // command, which is how calls for systems, probe sets and cube maps with the same guid
    // arguments are told apart.
    void MultithreadCpuUpdateManager::EnqueueSetObjectParameter(const Geo::GeoGuid& system, void (BaseSystem::*)(const Geo::GeoGuid&), const Geo::GeoGuid& value)
    {
        EnqueueGuidCommand(Command::kSystemEnvironment, system, value);
    }

    void MultithreadCpuUpdateManager::EnqueueSetObjectParameter(const Geo::GeoGuid& system_, void (BaseSystem::*)(const SystemAlbedoData&), const SystemAlbedoData& value)
    {
        Command command = Zeroed<Command>();
        command.kind = Command::kSystemAlbedo;
        command.guid = system_;
        // The images are the host's, which may render new ones while the solve reads these.
        int width = 0, height = 0;
        // The byte count depends on the system's core, so the system must have been queued first.
        // If it isn't known or no size is found, both images stay null. A 64 by 32 image takes 64
        // * 32 * 4 = 8192 bytes.
        const BaseSystem* system = FindKnownSystem(m_State->knownSystems, system_);
        if (system != nullptr && GetTextureAlbedoSize(system->GetRadSystemCore(), width, height))
        {
            const size_t bytes = size_t(width) * size_t(height) * 4;
            command.albedo = CopyOf(value.m_AlbedoTexture, bytes);
            command.emission = CopyOf(value.m_EmissiveTexture, bytes);
        }
        Enqueue(command);
    }

    void MultithreadCpuUpdateManager::EnqueueSetObjectParameter(const Geo::GeoGuid& probeSet, void (BaseProbeSet::*)(const Geo::GeoGuid&), const Geo::GeoGuid& value)
    {
        EnqueueGuidCommand(Command::kProbeSetEnvironment, probeSet, value);
    }

    void MultithreadCpuUpdateManager::EnqueueSetObjectParameter(const Geo::GeoGuid& cubeMap, void (BaseCubeMap::*)(const Geo::GeoGuid&), const Geo::GeoGuid& value)
    {
        EnqueueGuidCommand(Command::kCubeMapEnvironment, cubeMap, value);
    }

    void MultithreadCpuUpdateManager::EnqueueCommand(const WorkerFunctionParameterCommand<CopyInputLightingBufferInfo>& worker)
    {
        Command command = Zeroed<Command>();
        command.kind = Command::kCopyInputLighting;
        command.copy = worker.m_Parameter;
        Enqueue(command);
    }

    // Reports 1 without a thread group, because Solve then works through the tasks on the command
    // thread itself.
    int MultithreadCpuUpdateManager::GetNumWorkerThreads() const
    {
        return m_Properties.m_ThreadGroup != nullptr ? m_Properties.m_ThreadGroup->GetNumThreads() : 1;
    }

    // Waits until everything queued so far has run, by queueing a command that signals at the end
    // of the line, then releases retired cube maps. Call it on the host's thread: the command
    // thread would wait for itself, and the cube maps' textures must be released on the host's
    // side. Once stopped, the wait is skipped and just the release is done.
    void MultithreadCpuUpdateManager::FlushCommands()
    {
        if (m_State == nullptr)
            return;
        if (!m_Stopped)
        {
            PlatformSemaphore done;
            done.Create();
            Command command = Zeroed<Command>();
            command.kind = Command::kFlush;
            command.done = &done;
            Enqueue(command);
            done.WaitForSignal();
            done.Destroy();
        }
        // The list is swapped out under the lock and released after it, so the mutex is not held
        // during the Release calls.
        dynamic_array<BaseCubeMap*> retired(kMemTempAlloc);
        {
            Mutex::AutoLock lock(m_State->retiredMutex);
            retired.swap(m_State->retiredCubeMaps);
        }
        for (BaseCubeMap* cubeMap : retired)
            cubeMap->Release();
    }

    // Commands queued earlier still run, since the quit goes in behind them. m_Stopped may be set
    // only after the quit is queued and the thread has ended: set earlier, Enqueue would drop the
    // quit and the wait would not end. Calling it again does nothing.
    void MultithreadCpuUpdateManager::StopWorking()
    {
        if (m_Stopped || m_State == nullptr)
            return;
        Command command = Zeroed<Command>();
        command.kind = Command::kQuit;
        Enqueue(command);
        m_State->thread.WaitForExit(false);
        m_Stopped = true;
        // Update returns at once from here on, so a solve that was still pending is not handed
        // over.
        m_SolveQueued = false;
    }

    // Forgets the host's record right after queueing the clear, so the same guids can be added
    // again. The flush then waits for the command thread to release its objects and releases the
    // cube maps on this thread.
    void MultithreadCpuUpdateManager::Clear()
    {
        Command command = Zeroed<Command>();
        command.kind = Command::kClear;
        Enqueue(command);
        if (m_State != nullptr)
        {
            m_State->knownSystems.clear();
            m_State->knownProbeSets.clear();
            m_State->knownCubeMaps.clear();
        }
        FlushCommands();
    }

    // Called by the host to finish one solve and start the next. Output queued in one call is
    // therefore handed over in a later one, and commands queued in between take effect in the
    // solve that follows them. If the earlier solve is still running, the flush blocks until it is
    // done.
    void MultithreadCpuUpdateManager::Update()
    {
        if (m_Stopped)
            return;
        if (m_SolveQueued)
        {
            // The command thread is idle after the flush: its lists are safe to walk here.
            FlushCommands();
            // A positive counter is the number of solves still to be handed over: from 2 it goes
            // to 1, then 0, and Solve then skips the system. It falls only when HandOver returns
            // true. A negative counter is never lowered, so such a system is solved every time.
            for (BaseSystem* system : m_State->systems)
                if (system->HandOver() && system->GetUpdateCounter() > 0)
                    system->SetUpdateCounter(system->GetUpdateCounter() - 1);
            for (BaseProbeSet* probeSet : m_State->probeSets)
                probeSet->HandOver();
            // Cleared before the early return below, so a scene that has just become empty still
            // gets its last hand-over but does not flush again on the next call.
            m_SolveQueued = false;
        }
        // A scene without realtime GI has nothing to solve: no round trip with the command
        // thread and its workers each frame. Queued commands still run as they arrive.
        if (m_State->knownSystems.empty() && m_State->knownProbeSets.empty())
            return;
        Command command = Zeroed<Command>();
        command.kind = Command::kSolve;
        Enqueue(command);
        m_SolveQueued = true;
    }

    // Runs on the command thread as one command, so the lists of objects and lights can't change
    // while it gathers them. It picks what needs solving, publishes the lists to the shared
    // worker, and lets the group or this thread draw tasks until none are left.
    void MultithreadCpuUpdateManager::Solve()
    {
        State& s = *m_State;
        s.solveLights.clear();
        for (const LightEntry& entry : s.lights)
            s.solveLights.push_back(entry.light);
        s.solveSystems.clear();
        // Leaves out systems whose counter has reached zero and those without irradiance output
        // memory. Probe sets have no such test and are all solved.
        for (BaseSystem* system : s.systems)
            if (system->GetUpdateCounter() != 0 && system->GetOutputPointer(ENLIGHTEN_OUTPUT_IRRADIANCE) != nullptr)
                s.solveSystems.push_back(system);
        s.solveProbeSets.assign(s.probeSets.begin(), s.probeSets.end());
        m_Worker.m_Systems = s.solveSystems.data();
        m_Worker.m_SystemCount = int(s.solveSystems.size());
        m_Worker.m_ProbeSets = s.solveProbeSets.data();
        m_Worker.m_ProbeSetCount = int(s.solveProbeSets.size());
        m_Worker.m_Lights = s.solveLights.data();
        m_Worker.m_LightCount = int(s.solveLights.size());
        // Stored last, with release order, so that a worker drawing a task number from this
        // counter also sees the lists and counts set above.
        m_Worker.m_NextTask.store(0, std::memory_order_release);
        IThreadGroup* group = m_Properties.m_ThreadGroup;
        // Converged systems and no probe sets: the workers would only wake to find no task.
        const bool hasTasks = m_Worker.m_SystemCount + m_Worker.m_ProbeSetCount > 0;
        if (hasTasks && group != nullptr && group->GetNumThreads() > 0)
        {
            // The elements start uninitialized, which is fine because the loop fills each one.
            // They all point at the same worker, so the threads share one task counter.
            s.processors.resize_uninitialized(size_t(group->GetNumThreads()));
            for (int i = 0; i < group->GetNumThreads(); ++i)
                s.processors[i] = TaskProcessor{&m_Worker, nullptr, i};
            // The tasks must be finished when this returns: the next command may release a system
            // or rebuild the lists the workers read.
            group->Run(s.processors.data(), L"Enlighten Solvers");
        }
        else
            while (m_Worker.DoNextTask(0))
            {
            }
        // Counts rounds, including those that found no task to run.
        m_SolveCount.fetch_add(1, std::memory_order_acq_rel);
    }

    // Carries out one command on the command thread; the destructor also calls it directly once
    // that thread has ended. Cases that look up a guid do nothing when it is missing. Whatever
    // buffers the case has not taken over are freed at the end.
    void MultithreadCpuUpdateManager::RunCommand(Command& c)
    {
        State& s = *m_State;
        switch (c.kind)
        {
            case Command::kAddSystem: s.systems.push_back(static_cast<BaseSystem*>(c.object)); break;
            case Command::kRemoveSystem:
                if (BaseSystem* system = FindByGuid(s.systems, c.guid, true))
                    system->Release();
                break;
            case Command::kAddProbeSet: s.probeSets.push_back(static_cast<BaseProbeSet*>(c.object)); break;
            case Command::kRemoveProbeSet:
                if (BaseProbeSet* probeSet = FindByGuid(s.probeSets, c.guid, true))
                    probeSet->Release();
                break;
            case Command::kAddCubeMap: s.cubeMaps.push_back(static_cast<BaseCubeMap*>(c.object)); break;
            case Command::kRemoveCubeMap:
                if (BaseCubeMap* cubeMap = FindByGuid(s.cubeMaps, c.guid, true))
                {
                    // The host may be emptying this list in FlushCommands at the same moment,
                    // hence the lock. The cube map is already out of the command thread's list, so
                    // no later command can find it.
                    Mutex::AutoLock lock(s.retiredMutex);
                    s.retiredCubeMaps.push_back(cubeMap);
                }
                break;
            case Command::kUpdateLight:
            {
                bool found = false;
                for (LightEntry& entry : s.lights)
                    if (entry.guid == c.guid)
                    {
                        entry.light = c.light;
                        found = true;
                    }
                if (!found)
                    s.lights.push_back(LightEntry{c.guid, c.light});
                break;
            }
            case Command::kRemoveLight:
                for (size_t i = 0; i < s.lights.size(); ++i)
                    if (s.lights[i].guid == c.guid)
                    {
                        s.lights.erase(s.lights.begin() + i);
                        // One removal is enough, as kUpdateLight appends only when the guid is not
                        // there yet. Leaving the loop also avoids going on with an index that the
                        // erase has shifted.
                        break;
                    }
                break;
            case Command::kSetAllUpdateCounters:
                for (BaseSystem* system : s.systems)
                    system->SetUpdateCounter(c.value);
                break;
            case Command::kSetWorkerProperties: m_WorkerProperties = c.properties; break;
            case Command::kFullSolve: break;
            case Command::kUpdateEnvironment:
                Geo::AlignedFree(s.environment);
                // The command's copy becomes the manager's. Setting the command's pointer to null
                // keeps the free at the end of this method from releasing the buffer now in use.
                s.environment = c.floats;
                c.floats = nullptr;
                break;
            case Command::kRemoveEnvironment:
                Geo::AlignedFree(s.environment);
                s.environment = nullptr;
                break;
            case Command::kSystemEnvironment:
                if (BaseSystem* system = FindByGuid(s.systems, c.guid, false))
                    system->SetEmissiveEnvironment(c.value2);
                break;
            case Command::kSystemAlbedo:
                // Both images are freed when this command ends, so the pointers passed here are
                // good for the length of the call and no longer.
                if (BaseSystem* system = FindByGuid(s.systems, c.guid, false))
                    system->SetAlbedoData(SystemAlbedoData{nullptr, c.albedo, c.emission, 97.0f, 0});
                break;
            case Command::kProbeSetEnvironment:
                if (BaseProbeSet* probeSet = FindByGuid(s.probeSets, c.guid, false))
                    probeSet->SetEmissiveEnvironment(c.value2);
                break;
            case Command::kCubeMapEnvironment:
                if (BaseCubeMap* cubeMap = FindByGuid(s.cubeMaps, c.guid, false))
                    cubeMap->SetEmissiveEnvironment(c.value2);
                break;
            case Command::kCopyInputLighting: m_Worker.CopyInputLightingBuffer(c.copy); break;
            case Command::kSolve: Solve(); break;
            case Command::kClear:
            {
                // Systems and probe sets are released here on the command thread, while cube maps
                // are moved to the retired list for the host. The lists are emptied afterwards so
                // no released pointer stays behind. Lights are plain values and just go.
                for (BaseSystem* system : s.systems)
                    system->Release();
                for (BaseProbeSet* probeSet : s.probeSets)
                    probeSet->Release();
                Mutex::AutoLock lock(s.retiredMutex);
                for (BaseCubeMap* cubeMap : s.cubeMaps)
                    s.retiredCubeMaps.push_back(cubeMap);
                s.systems.clear();
                s.probeSets.clear();
                s.cubeMaps.clear();
                s.lights.clear();
                break;
            }
            // A flush has its effect through the signal below, and a quit is noticed by the
            // thread's loop.
            case Command::kFlush:
            case Command::kQuit: break;
        }
        Geo::AlignedFree(c.floats);
        Geo::AlignedFree(c.albedo);
        Geo::AlignedFree(c.emission);
        c.floats = nullptr;
        c.albedo = c.emission = nullptr;
        // The signal comes last. Once it is given, the waiting host may destroy the semaphore and
        // start reading the command thread's lists, so no work of this command may remain.
        if (c.done != nullptr)
            c.done->Signal();
    }

    // Sleeps until a command arrives, takes the whole queue in one swap and runs it in order
    // without holding the lock. If three commands arrive before the first wake, one batch holds
    // all three, and a further wake that finds the queue empty just loops. The thread group is
    // started and shut down on this same thread.
    void* MultithreadCpuUpdateManager::CommandThreadMain(void* data)
    {
        MultithreadCpuUpdateManager& manager = *static_cast<MultithreadCpuUpdateManager*>(data);
        State& s = *manager.m_State;
        if (manager.m_Properties.m_ThreadGroup != nullptr)
            manager.m_Properties.m_ThreadGroup->Init();
        dynamic_array<Command> batch(kMemGI);
        bool quit = false;
        while (!quit)
        {
            s.wake.WaitForSignal();
            {
                Mutex::AutoLock lock(s.mutex);
                batch.swap(s.queue);
            }
            for (Command& command : batch)
            {
                manager.RunCommand(command);
                // The rest of the batch still runs after a quit, and the outer loop ends once the
                // batch is done.
                quit = quit || command.kind == Command::kQuit;
            }
            // Must happen before the next swap, which hands this list to the host as the new
            // queue; commands left in it would run a second time.
            batch.clear();
        }
        if (manager.m_Properties.m_ThreadGroup != nullptr)
            manager.m_Properties.m_ThreadGroup->Shutdown();
        return nullptr;
    }
}
