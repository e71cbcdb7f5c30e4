#pragma once

#include <atomic>

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Threads/MainThreadID.h"
#include "Runtime/Threads/Mutex.h"

class BucketAllocator;

// Main-heap blocks freed on other threads, queued until the main thread frees them.
class DelayedPointerDeletionManager
{
public:
    DelayedPointerDeletionManager(BaseAllocator* mainAllocator, BaseAllocator* threadAllocator);
    ~DelayedPointerDeletionManager();

    // Read without the lock: a late answer only delays the drain.
    bool HasPendingDeletes() const { return m_HasPendingDeletes.load(std::memory_order_relaxed) != 0; }
    void AddPointerToMainThreadDealloc(void* ptr);
    void CleanupPendingMainThreadPointers();
    void DeallocateLocalMemory();

private:
    void GrowPendingBuffer();

    void** m_MainThreadPendingPointers;
    uint32_t m_MainThreadPendingCount;
    int32_t m_MainThreadPendingReserved;
    std::atomic<int32_t> m_HasPendingDeletes;
    BaseAllocator* m_MainAlloc;
    BaseAllocator* m_ThreadAlloc;
    Mutex m_MainThreadPendingPointersMutex;
};

// A main heap used only by the main thread, without locking, beside a locking heap
// for every other thread, with small requests in the shared bucket allocator.
template<class UnderlyingAllocator>
class DualThreadAllocator : public BaseAllocator
{
public:
    DualThreadAllocator(const char* name, BucketAllocator* bucketAllocator, BaseAllocator* mainAllocator, BaseAllocator* threadAllocator);

    void* Allocate(size_t size, int align) override;
    void* Reallocate(void* p, size_t size, int align) override;
    void Deallocate(void* p) override { TryDeallocate(p); }
    bool TryDeallocate(void* p) override;
    // The same once the bucket allocator has refused the request or does not own the
    // block: the manager asks the buckets itself and comes here directly.
    void* AllocateFromHeaps(size_t size, int align);
    bool TryDeallocateFromHeaps(void* p);
    // The main thread's common cases, inline for the manager: a slab block of the main
    // heap taken while no block freed on a worker waits for the main thread, or given
    // back. Null or false sends the caller to the full path, which asks which thread
    // calls in full.
    void* TryAllocateMainSlabBlock(size_t size)
    {
        if (!CurrentThreadIsKnownMainThread())
            return nullptr;
        DelayedPointerDeletionManager* delayed = m_DelayedDeletion.load(std::memory_order_acquire);
        if (delayed && delayed->HasPendingDeletes())
            return nullptr;
        return m_MainAllocator->TryAllocateFromSlabPage(size);
    }
    bool TryDeallocateMainSlabBlock(void* p)
    {
        return CurrentThreadIsKnownMainThread() && m_MainAllocator->TryDeallocateSlabBlock(p);
    }
    bool Contains(const void* p) override;
    size_t GetPtrSize(const void* p) override;
    bool CheckIntegrity() override;

    size_t GetAllocatedMemorySize() const override;
    size_t GetReservedMemorySize() const override;
    size_t GetBookKeepingMemorySize() const override;

    void ThreadCleanup() override;
    void FrameMaintenance(bool cleanup) override;

    UnderlyingAllocator* GetCurrentAllocator();
    UnderlyingAllocator* GetMainAllocator() { return m_MainAllocator; }
    UnderlyingAllocator* GetThreadAllocator() { return m_ThreadAllocator; }
    bool HasDelayedDeletionManager() const { return m_DelayedDeletion.load(std::memory_order_acquire) != nullptr; }

private:
    DelayedPointerDeletionManager* CreateDelayedDeletionManager();

    BucketAllocator* m_BucketAllocator;
    UnderlyingAllocator* m_MainAllocator;
    UnderlyingAllocator* m_ThreadAllocator;
    std::atomic<DelayedPointerDeletionManager*> m_DelayedDeletion;
};
