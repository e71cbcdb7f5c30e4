/*
 * Puts buckets in front of two heaps, one for the main thread and one for all others. Small
 * requests try the buckets first, and the rest go to the heap of the calling thread. A worker that
 * frees a main heap block cannot do so itself, so it queues the pointer in a manager created on
 * first need, and the main thread empties that queue before its next heap allocation or in
 * FrameMaintenance. The global lock keeps the manager alive while a worker is queueing, and the
 * manager's own mutex guards the array.
 */
#include "Runtime/Allocator/DualThreadAllocator.h"

#include "Runtime/Allocator/BucketAllocator.h"
#include "Runtime/Allocator/DynamicHeapAllocator.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cstring>
#include <new>

static Mutex g_CreateDelayedDeletionManagerLock;

// The main allocator takes the queued blocks back, while the thread allocator only supplies the
// array of pointers, which grows on worker threads.
DelayedPointerDeletionManager::DelayedPointerDeletionManager(BaseAllocator* mainAllocator, BaseAllocator* threadAllocator)
    : m_MainThreadPendingPointers(nullptr)
    , m_MainThreadPendingCount(0)
    , m_MainThreadPendingReserved(0)
    , m_HasPendingDeletes(0)
    , m_MainAlloc(mainAllocator)
    , m_ThreadAlloc(threadAllocator)
{
}

DelayedPointerDeletionManager::~DelayedPointerDeletionManager()
{
    // The blocks have to go back first, since freeing the array also resets the count.
    CleanupPendingMainThreadPointers();
    DeallocateLocalMemory();
}

// Doubles the array, starting at 128 entries. If that fails, the old array and capacity stand, and
// the caller notices by comparing count and capacity again. Called with the mutex held.
void DelayedPointerDeletionManager::GrowPendingBuffer()
{
    int32_t capacity = m_MainThreadPendingReserved * 2;
    if (capacity < 128)
        capacity = 128;
    void** grown = static_cast<void**>(m_ThreadAlloc->Reallocate(m_MainThreadPendingPointers, size_t(capacity) * sizeof(void*), 16));
    if (!grown)
        return;
    m_MainThreadPendingPointers = grown;
    m_MainThreadPendingReserved = capacity;
}

void DelayedPointerDeletionManager::AddPointerToMainThreadDealloc(void* ptr)
{
    Mutex::AutoLock lock(m_MainThreadPendingPointersMutex);
    if (int32_t(m_MainThreadPendingCount) == m_MainThreadPendingReserved)
        GrowPendingBuffer();
    if (int32_t(m_MainThreadPendingCount) == m_MainThreadPendingReserved)
    {
        // No room to queue it: the block is left to the main heap rather than lost silently.
        DebugStringToFile("Could not queue a block freed on a worker thread; it stays allocated", 0, LogSourceFile(__FILE__), __LINE__, kLogError);
        return;
    }
    m_MainThreadPendingPointers[m_MainThreadPendingCount++] = ptr;
    // Raised after the pointer is stored. The flag is lowered under the same mutex, so a block
    // queued after a clean-up raises it anew.
    m_HasPendingDeletes.store(1, std::memory_order_release);
}

// Belongs on the main thread, because it frees into the main heap. Workers that want to queue a
// block wait until the whole array has been worked off.
void DelayedPointerDeletionManager::CleanupPendingMainThreadPointers()
{
    Mutex::AutoLock lock(m_MainThreadPendingPointersMutex);
    m_HasPendingDeletes.store(0, std::memory_order_relaxed);
    for (uint32_t i = 0; i < m_MainThreadPendingCount; ++i)
        m_MainAlloc->TryDeallocate(m_MainThreadPendingPointers[i]);
    m_MainThreadPendingCount = 0;
}

void DelayedPointerDeletionManager::DeallocateLocalMemory()
{
    Mutex::AutoLock lock(m_MainThreadPendingPointersMutex);
    m_ThreadAlloc->Deallocate(m_MainThreadPendingPointers);
    m_MainThreadPendingPointers = nullptr;
    m_MainThreadPendingReserved = 0;
    m_MainThreadPendingCount = 0;
}

// Both heaps must really be of the class UnderlyingAllocator: the casts are unchecked, and later
// calls name that class directly and skip overrides.
template<class UnderlyingAllocator>
DualThreadAllocator<UnderlyingAllocator>::DualThreadAllocator(const char* name, BucketAllocator* bucketAllocator, BaseAllocator* mainAllocator, BaseAllocator* threadAllocator)
    : BaseAllocator(name)
    , m_BucketAllocator(bucketAllocator)
    , m_MainAllocator(static_cast<UnderlyingAllocator*>(mainAllocator))
    , m_ThreadAllocator(static_cast<UnderlyingAllocator*>(threadAllocator))
    , m_DelayedDeletion(nullptr)
{
}

template<class UnderlyingAllocator>
UnderlyingAllocator* DualThreadAllocator<UnderlyingAllocator>::GetCurrentAllocator()
{
    return CurrentThreadIsMainThread() ? m_MainAllocator : m_ThreadAllocator;
}

// The pointer is tested under the lock, so two workers cannot each make a manager and lose one
// queue. TryDeallocateFromHeaps already holds this lock when it calls, which relies on a Mutex
// that its owner may lock again.
template<class UnderlyingAllocator>
DelayedPointerDeletionManager* DualThreadAllocator<UnderlyingAllocator>::CreateDelayedDeletionManager()
{
    Mutex::AutoLock lock(g_CreateDelayedDeletionManagerLock);
    DelayedPointerDeletionManager* manager = m_DelayedDeletion.load(std::memory_order_acquire);
    if (!manager)
    {
        void* memory = GetMemoryManager().Allocate(sizeof(DelayedPointerDeletionManager), 16, kMemManager, 0, "", __LINE__);
        manager = new (memory) DelayedPointerDeletionManager(m_MainAllocator, m_ThreadAllocator);
        m_DelayedDeletion.store(manager, std::memory_order_release);
    }
    return manager;
}

// A refusal by the buckets is no failure: a small request they cannot serve goes on to the heaps.
template<class UnderlyingAllocator>
void* DualThreadAllocator<UnderlyingAllocator>::Allocate(size_t size, int align)
{
    if (align <= 16 && size <= m_BucketAllocator->GetMaxBucketSize())
        if (void* p = m_BucketAllocator->Allocate(size, align))
            return p;
    return AllocateFromHeaps(size, align);
}

template<class UnderlyingAllocator>
void* DualThreadAllocator<UnderlyingAllocator>::AllocateFromHeaps(size_t size, int align)
{
    // The heaps' own calls, not through their virtual table: both are of the one class.
    if (CurrentThreadIsMainThread())
    {
        // Acquire: a worker made the manager and published it; its fields are read next.
        DelayedPointerDeletionManager* delayed = m_DelayedDeletion.load(std::memory_order_acquire);
        // Queued blocks are freed before the allocation, so their space is available to this very
        // request.
        if (delayed && delayed->HasPendingDeletes())
            delayed->CleanupPendingMainThreadPointers();
        return m_MainAllocator->UnderlyingAllocator::Allocate(size, align);
    }
    return m_ThreadAllocator->UnderlyingAllocator::Allocate(size, align);
}

template<class UnderlyingAllocator>
bool DualThreadAllocator<UnderlyingAllocator>::TryDeallocate(void* p)
{
    return m_BucketAllocator->TryDeallocate(p) || TryDeallocateFromHeaps(p);
}

template<class UnderlyingAllocator>
bool DualThreadAllocator<UnderlyingAllocator>::TryDeallocateFromHeaps(void* p)
{
    if (CurrentThreadIsMainThread())
    {
        // The worker heap locks: the main thread frees its blocks directly.
        return m_MainAllocator->UnderlyingAllocator::TryDeallocate(p) || m_ThreadAllocator->UnderlyingAllocator::TryDeallocate(p);
    }
    if (m_ThreadAllocator->UnderlyingAllocator::TryDeallocate(p))
        return true;
    // Only the main thread frees into the main heap. A block it does not own is not
    // queued: it is no block of this allocator, and the caller looks further.
    if (!m_MainAllocator->Contains(p))
        return false;
    // Queued under the lock the main thread's clean-up takes before it destroys the queue.
    Mutex::AutoLock lock(g_CreateDelayedDeletionManagerLock);
    DelayedPointerDeletionManager* delayed = m_DelayedDeletion.load(std::memory_order_acquire);
    if (!delayed)
        delayed = CreateDelayedDeletionManager();
    delayed->AddPointerToMainThreadDealloc(p);
    return true;
}

// Keeps a bucket block in the buckets where possible, and lets the current thread's heap resize
// its own blocks. A block of the other heap moves into the current one by copying. The old block
// stays untouched when the new allocation fails.
template<class UnderlyingAllocator>
void* DualThreadAllocator<UnderlyingAllocator>::Reallocate(void* p, size_t size, int align)
{
    if (size_t bucketSize = m_BucketAllocator->GetPtrSize(p))
        return ReallocateBucketBlock(*m_BucketAllocator, p, bucketSize, size, align,
                                     [this](size_t bytes, int alignment) { return Allocate(bytes, alignment); });

    UnderlyingAllocator* current = GetCurrentAllocator();
    if (current->Contains(p))
        return current->Reallocate(p, size, align);

    UnderlyingAllocator* other = current == m_MainAllocator ? m_ThreadAllocator : m_MainAllocator;
    size_t oldSize = other->GetPtrSize(p);
    void* moved = current->Allocate(size, align);
    if (!moved)
        return nullptr;
    // Copies the smaller of the two sizes: shrinking from 200 to 80 bytes copies 80.
    memcpy(moved, p, oldSize < size ? oldSize : size);
    Deallocate(p);
    return moved;
}

template<class UnderlyingAllocator>
bool DualThreadAllocator<UnderlyingAllocator>::Contains(const void* p)
{
    if (m_BucketAllocator->InLargeBlock(p))
        return true;
    UnderlyingAllocator* current = GetCurrentAllocator();
    UnderlyingAllocator* other = current == m_MainAllocator ? m_ThreadAllocator : m_MainAllocator;
    return current->Contains(p) || other->Contains(p);
}

// The last heap is asked without a test, so p must belong to this allocator.
template<class UnderlyingAllocator>
size_t DualThreadAllocator<UnderlyingAllocator>::GetPtrSize(const void* p)
{
    if (size_t size = m_BucketAllocator->GetPtrSize(p))
        return size;
    return m_MainAllocator->Contains(p) ? m_MainAllocator->GetPtrSize(p) : m_ThreadAllocator->GetPtrSize(p);
}

template<class UnderlyingAllocator>
bool DualThreadAllocator<UnderlyingAllocator>::CheckIntegrity()
{
    bool valid = m_ThreadAllocator->CheckIntegrity();
    // The main heap is checked only on its own thread. Its call stands before the &&, so it runs
    // even if the other heap has already failed.
    if (CurrentThreadIsMainThread())
        valid = m_MainAllocator->CheckIntegrity() && valid;
    return valid;
}

// Covers the two heaps only; what the buckets handed out is not in the sum.
template<class UnderlyingAllocator>
size_t DualThreadAllocator<UnderlyingAllocator>::GetAllocatedMemorySize() const
{
    return m_MainAllocator->GetAllocatedMemorySize() + (m_ThreadAllocator ? m_ThreadAllocator->GetAllocatedMemorySize() : 0);
}

template<class UnderlyingAllocator>
size_t DualThreadAllocator<UnderlyingAllocator>::GetReservedMemorySize() const
{
    return m_MainAllocator->GetReservedMemorySize() + (m_ThreadAllocator ? m_ThreadAllocator->GetReservedMemorySize() : 0);
}

template<class UnderlyingAllocator>
size_t DualThreadAllocator<UnderlyingAllocator>::GetBookKeepingMemorySize() const
{
    return m_MainAllocator->GetBookKeepingMemorySize() + (m_ThreadAllocator ? m_ThreadAllocator->GetBookKeepingMemorySize() : 0);
}

// Works off the queue on the main thread. With cleanup set it also gives up the array and the
// manager, and the next block a worker has to queue creates them again.
template<class UnderlyingAllocator>
void DualThreadAllocator<UnderlyingAllocator>::FrameMaintenance(bool cleanup)
{
    DelayedPointerDeletionManager* delayed = m_DelayedDeletion.load(std::memory_order_acquire);
    if (!delayed)
        return;
    delayed->CleanupPendingMainThreadPointers();
    if (cleanup)
    {
        delayed->DeallocateLocalMemory();
        ThreadCleanup();
    }
}

// Does nothing on workers, as destroying the manager frees the queued blocks into the main heap.
// Because only the main thread gets past this check, main thread code such as AllocateFromHeaps
// can use the manager without the lock.
template<class UnderlyingAllocator>
void DualThreadAllocator<UnderlyingAllocator>::ThreadCleanup()
{
    if (!CurrentThreadIsMainThread())
        return;
    DelayedPointerDeletionManager* delayed;
    {
        // A worker that is queueing a block finishes first; later ones make a new queue.
        Mutex::AutoLock lock(g_CreateDelayedDeletionManagerLock);
        // Cleared under the lock, so the next worker to get in finds null and makes a new manager
        // instead of using the one being destroyed.
        delayed = m_DelayedDeletion.exchange(nullptr);
        if (!delayed)
            return;
        delayed->~DelayedPointerDeletionManager();
    }
    GetMemoryManager().Deallocate(delayed, kMemManager);
}

// The member bodies are defined in this source file, so a further heap class needs its own
// instantiation here to link.
template class DualThreadAllocator<DynamicHeapAllocator<LowLevelAllocator> >;
