#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Misc/PlayerGraphics.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Graphics/SubstanceSystem.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/AsyncOperation.h"
#include "Runtime/Misc/PlayerScripting.h"
#include "Runtime/Serialize/PersistentManager.h"

namespace
{
    PreloadManager* gPreloadManager = nullptr;

    const char* const kLoadingThreadName = "OrlimPreload";
    const uint32_t kLoadingThreadStackSize = 131072;
    const size_t kLoadingThreadTempAllocatorSize = 262144;

    // Milliseconds of main-thread integration per step, by loading-thread priority.
    const int kPreloadTimeSliceMs[] = { 2, 4, 10, 4, 50 };
    const int kDefaultTimeSliceMs = 4;
}

PreloadManager& GetPreloadManager()
{
    if (gPreloadManager == nullptr)
        gPreloadManager = ORLIM_NEW(PreloadManager, kMemSerialization)();
    return *gPreloadManager;
}

void ReleasePreloadManager()
{
    if (gPreloadManager != nullptr)
        ORLIM_DELETE(gPreloadManager, kMemSerialization);
}

void StopPreloadManager()
{
    if (gPreloadManager != nullptr)
        gPreloadManager->Stop();
}

void WaitForAllAndStopPreloadManager()
{
    if (gPreloadManager == nullptr)
        return;
    gPreloadManager->WaitForAllAsyncOperationsToComplete();
    gPreloadManager->Stop();
}

PreloadManager::PreloadManager()
    : m_LoadingQueue(kMemSerialization)
    , m_IntegrationQueue(kMemSerialization)
{
    m_QueueSemaphore.Create();
    m_IntegrationSemaphore.Create();
    m_ProgressSemaphore.Create();
    m_Thread.SetName(kLoadingThreadName);
    m_Thread.SetPriority(kBelowNormalPriority);
}

PreloadManager::~PreloadManager()
{
    Stop();
    m_ProgressSemaphore.Destroy();
    m_IntegrationSemaphore.Destroy();
    m_QueueSemaphore.Destroy();
}

int PreloadManager::GetTimeSliceTimeout() const
{
    const int priority = static_cast<int>(m_Thread.GetPriority());
    if (priority < 0 || priority >= static_cast<int>(sizeof(kPreloadTimeSliceMs) / sizeof(kPreloadTimeSliceMs[0])))
        return kDefaultTimeSliceMs;
    return kPreloadTimeSliceMs[priority];
}

void PreloadManager::AddToQueue(PreloadManagerOperation* operation)
{
    Mutex::AutoLock lock(m_QueueMutex);
    operation->Retain();
    m_LoadingQueue.push_back(operation);
    m_QueueSemaphore.Signal();
}

bool PreloadManager::AnyMustCompleteNextFrame()
{
    Mutex::AutoLock lock(m_QueueMutex);
    // Every operation is asked, even after one has said yes.
    bool mustComplete = false;
    for (PreloadManagerOperation* operation : m_LoadingQueue)
        mustComplete |= operation->MustCompleteNextFrame();
    for (PreloadManagerOperation* operation : m_IntegrationQueue)
        mustComplete |= operation->MustCompleteNextFrame();
    return mustComplete;
}

void PreloadManager::UpdatePreloading()
{
    if (AnyMustCompleteNextFrame())
        WaitForAllAsyncOperationsToComplete();
    else
        UpdatePreloadingSingleStep(kUpdatePreloadingNormal);
}

void PreloadManager::LaunchLoadingThreadIfNeeded(bool stopping)
{
    if (stopping || m_Thread.IsRunning())
        return;
    {
        Mutex::AutoLock lock(m_QueueMutex);
        if (m_LoadingQueue.empty())
            return;
    }
    m_LoopLeft.store(false);
    m_Thread.Run(&PreloadManager::Run, this, kLoadingThreadStackSize);
}

void PreloadManager::UpdatePreloadingSingleStep(UpdatePreloadingFlags flags)
{
    LaunchLoadingThreadIfNeeded((flags & kUpdatePreloadingStop) != 0);

    GetPlayerGraphics().IntegrateLoadedTextures();
    ISubstanceSystem* substances = GetSubstanceSystemPtr();
    if (substances != nullptr && !substances->AreIntegratingQueuesEmpty())
        substances->Update((flags & kUpdatePreloadingStop) != 0);

    PreloadManagerOperation* head = PeekIntegrateQueue();
    if (head == nullptr)
        return;

    // Read before integrating: a Perform that ends during this step's slice completes next step.
    const PreloadManagerOperation::Status status = head->GetStatus();
    if (!head->IntegrateTimeSliced(GetTimeSliceTimeout()))
        return;
    const bool activationAllowed = head->GetAllowSceneActivation() || flags != kUpdatePreloadingNormal;
    if (status != PreloadManagerOperation::kStatusPerformed || !activationAllowed)
        return;

    PopIntegrateQueue();
    head->IntegrateMainThread();
    if (!head->GetAllowParallelExecution())
        m_IntegrationSemaphore.Signal();
    head->SetStatus(PreloadManagerOperation::kStatusDone);
    m_ProgressSemaphore.Signal();
    head->InvokeCoroutine();
    head->Release();
}

void PreloadManager::WaitForAllAsyncOperationsToComplete()
{
    const ThreadPriority oldPriority = m_Thread.GetPriority();
    m_Thread.SetPriority(kHighPriority);
    // Progress signalled while nobody waited is already in the queues read below.
    while (m_ProgressSemaphore.TryWaitForSignal())
    {
    }
    bool pauseSkipped = false;
    for (;;)
    {
        {
            Mutex::AutoLock lock(m_QueueMutex);
            if (m_LoadingQueue.empty() && m_IntegrationQueue.empty())
                break;
        }
        PreloadManagerOperation* head = PeekIntegrateQueue();
        const bool loaded = head != nullptr && head->GetStatus() == PreloadManagerOperation::kStatusPerformed;
        UpdatePreloadingSingleStep(kUpdatePreloadingWaitForAll);
        // A step that integrated the last of a finished load completes it on the next:
        // the loading thread has nothing to bring meanwhile, so that step comes at once.
        if (loaded && !pauseSkipped && PeekIntegrateQueue() == head)
        {
            pauseSkipped = true;
            continue;
        }
        pauseSkipped = false;
        PauseForLoadingProgress();
    }
    m_Thread.SetPriority(oldPriority);
}

bool PreloadManager::IsLoadingOrQueued()
{
    Mutex::AutoLock lock(m_QueueMutex);
    return !m_LoadingQueue.empty() || !m_IntegrationQueue.empty();
}

PreloadManagerOperation* PreloadManager::PrepareProcessingPreloadOperation()
{
    Mutex::AutoLock lock(m_QueueMutex);
    if (m_LoadingQueue.empty())
        return nullptr;
    // The first of the highest priority wins, so equal priorities start in queue order.
    size_t best = 0;
    int bestPriority = m_LoadingQueue[0]->GetPriority();
    for (size_t i = 1; i < m_LoadingQueue.size(); ++i)
    {
        const int priority = m_LoadingQueue[i]->GetPriority();
        if (priority > bestPriority)
        {
            best = i;
            bestPriority = priority;
        }
    }
    PreloadManagerOperation* operation = m_LoadingQueue[best];
    m_LoadingQueue.erase(m_LoadingQueue.begin() + best);
    m_IntegrationQueue.push_back(operation);
    return operation;
}

void PreloadManager::Perform(PreloadManagerOperation& operation)
{
    operation.Perform();
    const bool parallel = operation.GetAllowParallelExecution();
    operation.SetStatus(PreloadManagerOperation::kStatusPerformed);
    m_ProgressSemaphore.Signal();
    // Nothing else may load until the main thread has run this operation's part.
    if (!parallel)
        m_IntegrationSemaphore.WaitForSignal();
}

void PreloadManager::ProcessSingleOperation()
{
    if (PreloadManagerOperation* operation = PrepareProcessingPreloadOperation())
        Perform(*operation);
}

PreloadManagerOperation* PreloadManager::PeekIntegrateQueue()
{
    Mutex::AutoLock lock(m_QueueMutex);
    return m_IntegrationQueue.empty() ? nullptr : m_IntegrationQueue[0];
}

void PreloadManager::PushIntegrateQueue(PreloadManagerOperation* operation)
{
    Mutex::AutoLock lock(m_QueueMutex);
    m_IntegrationQueue.push_back(operation);
}

void PreloadManager::PopIntegrateQueue()
{
    Mutex::AutoLock lock(m_QueueMutex);
    if (!m_IntegrationQueue.empty())
        m_IntegrationQueue.erase(m_IntegrationQueue.begin());
}

void* PreloadManager::Run(void* userData)
{
    static_cast<PreloadManager*>(userData)->Run();
    return nullptr;
}

void PreloadManager::Run()
{
    MemoryManager::SetTempAllocatorSize(kLoadingThreadTempAllocatorSize);
    // Script components build their managed instances while they are read.
    IPlayerScripting& scripting = GetPlayerScripting();
    void* managedThread = scripting.IsInitialized() ? scripting.AttachThread() : nullptr;
    for (;;)
    {
        m_QueueSemaphore.WaitForSignal();
        if (m_Thread.IsQuitSignaled())
            break;
        ProcessSingleOperation();
        MemoryManager::ThreadTempAllocFrameMaintenance();
    }
    if (managedThread != nullptr)
        scripting.DetachThread(managedThread);
    m_LoopLeft.store(true);
    m_ProgressSemaphore.Signal();
}

void PreloadManager::Stop()
{
    m_Thread.SignalQuit();
    std::atomic_thread_fence(std::memory_order_seq_cst);
    m_QueueSemaphore.Signal();

    // Started operations are completed, held-back activations included; the
    // completion also frees a loading thread parked on the integration semaphore.
    // A thread that has left its loop waits for nothing more: it is joined below.
    while ((m_Thread.IsRunning() && !m_LoopLeft.load()) || PeekIntegrateQueue() != nullptr)
    {
        UpdatePreloadingSingleStep(kUpdatePreloadingStop);
        PauseForLoadingProgress();
    }
    m_Thread.WaitForExit(false);
    m_QueueSemaphore.Reset();

    Mutex::AutoLock lock(m_QueueMutex);
    for (PreloadManagerOperation* operation : m_LoadingQueue)
    {
        operation->CleanupCoroutine();
        operation->Release();
    }
    dynamic_array<PreloadManagerOperation*>(kMemSerialization).swap(m_LoadingQueue);
}

void CancelAndStopPreloadManager()
{
    // A running whole-file load stops before its next object.
    if (PersistentManager* persistent = GetPersistentManagerPtr())
        persistent->SetCancelLoading(true);
    StopPreloadManager();
}

// The scene loader's pause between polls, 0.01 s at most: it ends as soon as the loading
// thread has moved on, so a short load is not rounded up to whole pauses.
void PreloadManager::PauseForLoadingProgress()
{
    m_ProgressSemaphore.WaitForSignal(0.01);
}
