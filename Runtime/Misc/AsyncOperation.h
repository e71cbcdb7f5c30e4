#pragma once

// The reference-counted handle of an asynchronous operation, and the base of
// every operation that the preload manager's loading thread performs.

#include <atomic>
#include <cstdint>

class Object;

class AsyncOperation
{
public:
    typedef void CoroutineCallback(Object* owner, void* userData);
    typedef void CoroutineCleanup(void* userData);

    AsyncOperation() : m_RefCount(1), m_CoroutineCallback(nullptr), m_CoroutineCleanup(nullptr), m_CoroutineData(nullptr), m_CoroutineOwnerInstanceID(0) {}
    virtual ~AsyncOperation() {}

    virtual bool IsDone() = 0;
    virtual float GetProgress() = 0;
    virtual int GetPriority() { return 0; }
    virtual void SetPriority(int) {}
    virtual bool GetAllowSceneActivation() { return true; }
    virtual void SetAllowSceneActivation(bool) {}

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_seq_cst); }
    // Deletes the operation with the last reference.
    void Release();
    int GetRefCount() const { return m_RefCount.load(std::memory_order_seq_cst); }

    void SetCoroutineCallback(CoroutineCallback* callback, Object* owner, void* userData, CoroutineCleanup* cleanup);
    bool HasCoroutineCallback() const { return m_CoroutineCallback != nullptr; }
    void InvokeCoroutine();
    void CleanupCoroutine();

private:
    AsyncOperation(const AsyncOperation&) = delete;
    AsyncOperation& operator=(const AsyncOperation&) = delete;

    std::atomic<int32_t> m_RefCount;
    CoroutineCallback* m_CoroutineCallback;
    CoroutineCleanup* m_CoroutineCleanup;
    void* m_CoroutineData;
    int m_CoroutineOwnerInstanceID;
};

class PreloadManagerOperation : public AsyncOperation
{
public:
    enum Status
    {
        kStatusQueued = 0,
        kStatusPerformed = 1,
        kStatusDone = 2,
    };

    PreloadManagerOperation() : m_Status(kStatusQueued), m_Priority(0), m_Progress(0.0f) {}

    bool IsDone() override { return GetStatus() == kStatusDone; }
    float GetProgress() override { return m_Progress.load(std::memory_order_relaxed); }
    int GetPriority() override { return m_Priority; }
    void SetPriority(int priority) override { m_Priority = priority; }

    // Loading thread.
    virtual void Perform() = 0;
    // Main thread, each step while this operation heads the integration queue;
    // true once its integration has finished.
    virtual bool IntegrateTimeSliced(int timeSliceMs) { (void)timeSliceMs; return true; }
    // Main thread, at completion.
    virtual void IntegrateMainThread() {}
    virtual bool MustCompleteNextFrame() { return false; }
    virtual bool GetAllowParallelExecution() { return true; }

    // Stores are fenced: the status hands the operation from one thread to the other.
    void SetStatus(Status status)
    {
        std::atomic_thread_fence(std::memory_order_seq_cst);
        m_Status.store(status, std::memory_order_seq_cst);
    }
    Status GetStatus() const { return m_Status.load(std::memory_order_seq_cst); }

protected:
    std::atomic<Status> m_Status;
    int m_Priority;
    // Written by the loading thread, read by the main thread.
    std::atomic<float> m_Progress;
};
