#pragma once

// The single loading thread "OrlimPreload" and its two queues: operations waiting
// to start, and operations started but not yet completed. Each frame the main
// thread gives the oldest started operation a slice of time to integrate what the
// loading thread produced, and completes it once the loading thread is done.

#include <atomic>

#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/PlatformSemaphore.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/dynamic_array.h"

class PreloadManagerOperation;

class PreloadManager
{
public:
    enum UpdatePreloadingFlags
    {
        kUpdatePreloadingNormal = 0,
        kUpdatePreloadingStop = 1,
        kUpdatePreloadingWaitForAll = 2,
    };

    PreloadManager();
    ~PreloadManager();

    // Takes a reference for the queue; the caller keeps its own.
    void AddToQueue(PreloadManagerOperation* operation);
    void UpdatePreloading();
    void UpdatePreloadingSingleStep(UpdatePreloadingFlags flags);
    void WaitForAllAsyncOperationsToComplete();
    bool IsLoadingOrQueued();
    void Stop();

    void SetThreadPriority(ThreadPriority priority) { m_Thread.SetPriority(priority); }
    ThreadPriority GetThreadPriority() const { return m_Thread.GetPriority(); }
    int GetTimeSliceTimeout() const;

    void LaunchLoadingThreadIfNeeded(bool stopping);
    PreloadManagerOperation* PrepareProcessingPreloadOperation();
    void ProcessSingleOperation();

    PreloadManagerOperation* PeekIntegrateQueue();
    void PushIntegrateQueue(PreloadManagerOperation* operation);
    void PopIntegrateQueue();

private:
    PreloadManager(const PreloadManager&) = delete;
    PreloadManager& operator=(const PreloadManager&) = delete;

    static void* Run(void* userData);
    void Run();
    void Perform(PreloadManagerOperation& operation);
    void PauseForLoadingProgress();
    bool AnyMustCompleteNextFrame();

    Thread m_Thread;
    PlatformSemaphore m_QueueSemaphore;
    PlatformSemaphore m_IntegrationSemaphore;
    // Signalled when the loading thread has performed an operation or left its loop, and
    // when the main thread has completed one: a wait for either ends its pause then.
    PlatformSemaphore m_ProgressSemaphore;
    std::atomic<bool> m_LoopLeft{false};
    Mutex m_QueueMutex;
    dynamic_array<PreloadManagerOperation*> m_LoadingQueue;
    dynamic_array<PreloadManagerOperation*> m_IntegrationQueue;
};

// Created on first use; the thread starts with the first step that finds work.
PreloadManager& GetPreloadManager();
void ReleasePreloadManager();
void StopPreloadManager();
// Completes every queued and started operation, then stops the loading thread: an
// assembly reload calls it first, so that no object is read while scripts are released.
void WaitForAllAndStopPreloadManager();
void CancelAndStopPreloadManager();

