/*
 * Runs Enlighten's CPU update on a fixed set of worker threads. The group creates one thread and
 * one data block per worker, and Run hands each worker a task processor, then blocks until all
 * have finished. Two events per worker, start and done, carry the handshake, and their order of
 * reset and signal is what keeps it from hanging. Create only records the thread count; Init must
 * come before Run.
 */
#include "Runtime/GI/GIWorkerThreads.h"

#include <new>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GI/GIGpuTextures.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Threads/Thread.h"

// Clamps the share to 0 to 1, truncates the product and returns at least 1: 50 percent of 8 gives
// 4, 25 percent of 6 gives 1.5 and so 1, and 0 percent still gives 1.
int ComputeEnlightenWorkerThreadCount(int usagePercent, int processorCount)
{
    float usage = float(usagePercent) / 100.0f;
    usage = usage < 0.0f ? 0.0f : usage > 1.0f ? 1.0f : usage;
    int count = int(usage * float(processorCount));
    count = count < processorCount ? count : processorCount;
    return count > 1 ? count : 1;
}

HLRTManager::HLRTManager(const Enlighten::UpdateManagerProperties& properties) : Enlighten::MultithreadCpuUpdateManager(properties, nullptr)
{
}

HLRTManager::~HLRTManager()
{
}

// The object is built in memory from Geo::AlignedMalloc, so a plain delete does not match it.
// Returns null if the allocation fails.
HLRTManager* HLRTManager::Create(const Enlighten::UpdateManagerProperties& properties)
{
    void* memory = Geo::AlignedMalloc(sizeof(HLRTManager), 8);
    return memory != nullptr ? new (memory) HLRTManager(properties) : nullptr;
}

void HLRTManager::Update()
{
    Enlighten::MultithreadCpuUpdateManager::Update();
}

Enlighten::BaseSystem* HLRTManager::AllocateSystemInternal()
{
    void* memory = Geo::AlignedMalloc(sizeof(AtlasedSystem), 8);
    return memory != nullptr ? new (memory) AtlasedSystem() : nullptr;
}

HLRTThreadGroup::HLRTThreadGroup() : m_ThreadCount(1), m_Threads(kMemGI), m_WorkerData(kMemGI)
{
}

HLRTThreadGroup::~HLRTThreadGroup()
{
    ClearData();
}

HLRTThreadGroup* HLRTThreadGroup::Create(int count)
{
    HLRTThreadGroup* group = ORLIM_NEW(HLRTThreadGroup, kMemGI)();
    group->m_ThreadCount = count;
    return group;
}

// Destroys the group itself, joining its workers through the destructor; the pointer must not be
// used afterwards.
void HLRTThreadGroup::Release()
{
    HLRTThreadGroup* self = this;
    ORLIM_DELETE(self, kMemGI);
}

void HLRTThreadGroup::Init()
{
    // Stops workers of an earlier Init before the arrays they depend on are resized.
    ClearData();
    m_Threads.resize_initialized(size_t(GetNumThreads()), nullptr);
    m_WorkerData.resize_initialized(size_t(GetNumThreads()), nullptr);
    AllocData();
    StartupThreads();
}

void HLRTThreadGroup::AllocData()
{
    for (size_t i = 0; i < m_Threads.size(); ++i)
    {
        m_Threads[i] = ORLIM_NEW(Thread, kMemGI)();
        WorkerData* data = ORLIM_NEW(WorkerData, kMemGI)();
        data->thread = nullptr;
        data->taskProcessor = nullptr;
        data->start.Create();
        data->done.Create();
        m_WorkerData[i] = data;
    }
}

void HLRTThreadGroup::StartupThreads()
{
    printf_console("Setting up %d worker threads for Enlighten.\n", GetNumThreads());
    for (size_t i = 0; i < m_Threads.size(); ++i)
    {
        WorkerData* data = m_WorkerData[i];
        data->taskProcessor = nullptr;
        // Set before the thread runs, because WorkerMain uses this pointer at once.
        data->thread = m_Threads[i];
        data->start.Reset();
        m_Threads[i]->SetName("EnlightenWorker");
        m_Threads[i]->Run(&WorkerMain, data, 0, -1);
    }
}

void HLRTThreadGroup::ExitThreads()
{
    for (size_t i = 0; i < m_Threads.size(); ++i)
        if (m_Threads[i] != nullptr)
        {
            // The quit flag is raised before the wake-up, so the worker finds it in the check
            // right after its wait.
            m_Threads[i]->SignalQuit();
            m_WorkerData[i]->start.Signal();
            m_Threads[i]->WaitForExit(false);
        }
}

void HLRTThreadGroup::ClearData()
{
    // Workers must be joined first: they use their events and data until they return.
    ExitThreads();
    for (Thread*& thread : m_Threads)
        if (thread != nullptr)
            ORLIM_DELETE(thread, kMemGI);
    for (WorkerData*& data : m_WorkerData)
        if (data != nullptr)
        {
            data->start.Destroy();
            data->done.Destroy();
            ORLIM_DELETE(data, kMemGI);
        }
}

// Needs at least as many processors as there are workers, since entry i goes to worker i.
void HLRTThreadGroup::Run(Enlighten::TaskProcessor* processors, const wchar_t*)
{
    for (size_t i = 0; i < m_WorkerData.size(); ++i)
    {
        m_WorkerData[i]->taskProcessor = &processors[i];
        // Resetting done after the start signal could erase a fast worker's answer, and the wait
        // below would never end.
        m_WorkerData[i]->done.Reset();
        m_WorkerData[i]->start.Signal();
    }
    for (WorkerData* data : m_WorkerData)
        data->done.WaitForSignal();
}

void* HLRTThreadGroup::WorkerMain(void* userData)
{
    WorkerData& data = *static_cast<WorkerData*>(userData);
    data.thread->SetPriority(kBelowNormalPriority);
    printf_console("  Thread -> id: %lx -> priority: %d \n", (unsigned long)Thread::GetCurrentThreadID(), int(kBelowNormalPriority));
    for (;;)
    {
        data.start.WaitForSignal();
        if (data.thread->IsQuitSignaled())
            break;
        if (Enlighten::TaskProcessor* processor = data.taskProcessor)
        {
            // The limiter is asked only after a task, so each run attempts at least one and may
            // overshoot by the task in progress.
            while (processor->m_Worker->DoNextTask(processor->m_ThreadIndex))
                if (processor->m_Limiter != nullptr && processor->m_Limiter->ShouldStop())
                    break;
            data.taskProcessor = nullptr;
            // Must precede the done signal: once that is out, the next Run may signal start, and a
            // late reset would wipe it.
            data.start.Reset();
            data.done.Signal();
        }
    }
    return nullptr;
}
