#pragma once

// The engine's pieces of the GI kit's threading: the update manager subclass that makes
// the kit allocate atlased systems, and the thread group whose "EnlightenWorker"
// threads run the kit's solve stages. The kit's command thread calls the group's Init,
// Run and Shutdown; each worker touches only its own worker data, handed over by two
// semaphores.

#include "PlatformLayer/Enlighten/EnlightenRuntime.h"
#include "Runtime/Threads/PlatformSemaphore.h"
#include "Runtime/Utilities/dynamic_array.h"

class Thread;

// The larger of 1 and the smaller of cores and cores x clamp(usage / 100, 0, 1).
int ComputeEnlightenWorkerThreadCount(int usagePercent, int processorCount);

class HLRTManager : public Enlighten::MultithreadCpuUpdateManager
{
public:
    static HLRTManager* Create(const Enlighten::UpdateManagerProperties& properties);
    ~HLRTManager() override;
    void Update() override;

protected:
    Enlighten::BaseSystem* AllocateSystemInternal() override;

private:
    explicit HLRTManager(const Enlighten::UpdateManagerProperties& properties);
};

class HLRTThreadGroup : public Enlighten::IThreadGroup
{
public:
    struct WorkerData
    {
        Thread* thread;
        Enlighten::TaskProcessor* taskProcessor;
        PlatformSemaphore start;
        PlatformSemaphore done;
    };

    static HLRTThreadGroup* Create(int count);

    void Release() override;
    void Init() override;
    void Shutdown() override { ClearData(); }
    int GetNumThreads() const override { return m_ThreadCount; }
    void Run(Enlighten::TaskProcessor* processors, const wchar_t* name) override;

    void AllocData();
    void ClearData();
    void StartupThreads();
    void ExitThreads();
    bool HasThreads() const { return !m_Threads.empty() && m_Threads[0] != nullptr; }

    ~HLRTThreadGroup() override;

private:
    HLRTThreadGroup();
    static void* WorkerMain(void* data);

    int m_ThreadCount;
    dynamic_array<Thread*> m_Threads;
    dynamic_array<WorkerData*> m_WorkerData;
};
