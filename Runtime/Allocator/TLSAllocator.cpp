/*
 * Forwards each allocator call to the StackAllocator registered for the calling thread, found
 * through one key for the process. ThreadInitialize puts a thread's allocator under that key and
 * into a shared table. Calls on blocks read just the key and take no table lock, while the memory
 * totals walk the table under its lock. ThreadCleanup clears both places and destroys the
 * allocator. A thread outside that span gets null, false or zero.
 */
#include "Runtime/Allocator/TLSAllocator.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/StackAllocator.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/ThreadSpecificValue.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cstring>
#include <new>

namespace
{
// One key for the process, never deleted: a temporary block freed by a static
// destructor at exit must still find its thread's allocator.
alignas(ThreadSpecificValue) char s_ThreadAllocatorKeyStorage[sizeof(ThreadSpecificValue)];
ThreadSpecificValue& m_UniqueThreadAllocator = *new (s_ThreadAllocatorKeyStorage) ThreadSpecificValue();
int s_NumberOfInstances = 0;
// Never destroyed either: a thread still running at exit (one nobody stopped, or a
// player ending on a failed start) takes it as it starts or ends.
alignas(Mutex) char s_AllocatorTableLockStorage[sizeof(Mutex)];
Mutex& g_AllocatorTableLock = *new (s_AllocatorTableLockStorage) Mutex();
}

template<class UnderlyingAllocator>
TLSAllocator<UnderlyingAllocator>::TLSAllocator(const char* name)
    : BaseAllocator(name)
{
    // The key is shared by the whole process, so a second instance would find the allocators
    // registered through the first.
    if (s_NumberOfInstances != 0)
        DebugStringToFile("Only one instance of the TLS allocator is allowed because of TLS implementation", 0, LogSourceFile(__FILE__), __LINE__, kLogError);
    s_NumberOfInstances++;
    // Null marks a free slot: ThreadInitialize looks for one and SumOverThreads skips it.
    memset(m_ThreadTempAllocators, 0, sizeof(m_ThreadTempAllocators));
}

template<class UnderlyingAllocator>
TLSAllocator<UnderlyingAllocator>::~TLSAllocator()
{
    s_NumberOfInstances--;
}

// Null until ThreadInitialize has run on the calling thread, and again after ThreadCleanup, so
// callers test the result.
template<class UnderlyingAllocator>
UnderlyingAllocator* TLSAllocator<UnderlyingAllocator>::GetCurrentAllocator() const
{
    return static_cast<UnderlyingAllocator*>(m_UniqueThreadAllocator.GetValue());
}

template<class UnderlyingAllocator>
void* TLSAllocator<UnderlyingAllocator>::Allocate(size_t size, int align)
{
    UnderlyingAllocator* alloc = GetCurrentAllocator();
    return alloc ? alloc->Allocate(size, align) : nullptr;
}

template<class UnderlyingAllocator>
void* TLSAllocator<UnderlyingAllocator>::Reallocate(void* p, size_t size, int align)
{
    UnderlyingAllocator* alloc = GetCurrentAllocator();
    return alloc ? alloc->Reallocate(p, size, align) : nullptr;
}

template<class UnderlyingAllocator>
void TLSAllocator<UnderlyingAllocator>::Deallocate(void* p)
{
    // A thread without its own allocator holds no block of this one.
    if (UnderlyingAllocator* alloc = GetCurrentAllocator())
        alloc->TryDeallocate(p);
}

template<class UnderlyingAllocator>
bool TLSAllocator<UnderlyingAllocator>::TryDeallocate(void* p)
{
    UnderlyingAllocator* alloc = GetCurrentAllocator();
    return alloc ? alloc->TryDeallocate(p) : false;
}

template<class UnderlyingAllocator>
bool TLSAllocator<UnderlyingAllocator>::Contains(const void* p)
{
    UnderlyingAllocator* alloc = GetCurrentAllocator();
    if (!alloc)
        return false;
    // The newest allocation is matched by its address. Otherwise any address inside the block
    // counts while something is allocated, not just the start of an allocation; an empty stack
    // owns nothing there.
    if ((p && p == alloc->GetLastAllocation()) || (!alloc->IsEmpty() && alloc->InBlock(p)))
        return true;
    return alloc->IsOverflowAllocation(p);
}

template<class UnderlyingAllocator>
size_t TLSAllocator<UnderlyingAllocator>::GetPtrSize(const void* p)
{
    // StackAllocator reads the size from the header in front of p without an ownership check, so p
    // must be one of its allocations.
    UnderlyingAllocator* alloc = GetCurrentAllocator();
    return alloc ? alloc->GetPtrSize(p) : 0;
}

template<class UnderlyingAllocator>
size_t TLSAllocator<UnderlyingAllocator>::SumOverThreads(size_t (BaseAllocator::*counter)() const) const
{
    // Under the table's lock: a thread that ends destroys its allocator under it.
    Mutex::AutoLock lock(g_AllocatorTableLock);
    // Threads allocate without taking this lock, so the total is not a snapshot of one moment.
    size_t total = 0;
    for (UnderlyingAllocator* alloc : m_ThreadTempAllocators)
        if (alloc)
            total += (alloc->*counter)();
    return total;
}

template<class UnderlyingAllocator>
size_t TLSAllocator<UnderlyingAllocator>::GetAllocatedMemorySize() const
{
    return SumOverThreads(&BaseAllocator::GetAllocatedMemorySize);
}

template<class UnderlyingAllocator>
size_t TLSAllocator<UnderlyingAllocator>::GetReservedMemorySize() const
{
    return SumOverThreads(&BaseAllocator::GetReservedMemorySize);
}

template<class UnderlyingAllocator>
size_t TLSAllocator<UnderlyingAllocator>::GetBookKeepingMemorySize() const
{
    return SumOverThreads(&BaseAllocator::GetBookKeepingMemorySize);
}

template<class UnderlyingAllocator>
void TLSAllocator<UnderlyingAllocator>::ThreadInitialize(BaseAllocator* allocator)
{
    m_UniqueThreadAllocator.SetValue(allocator);
    Mutex::AutoLock lock(g_AllocatorTableLock);
    // With all 128 slots taken the loop ends without an entry: the thread still allocates through
    // its key, but the totals leave its allocator out.
    for (UnderlyingAllocator*& entry : m_ThreadTempAllocators)
    {
        if (!entry)
        {
            entry = static_cast<UnderlyingAllocator*>(allocator);
            return;
        }
    }
}

template<class UnderlyingAllocator>
void TLSAllocator<UnderlyingAllocator>::ThreadCleanup()
{
    UnderlyingAllocator* alloc = GetCurrentAllocator();
    if (!alloc)
        return;
    // Cleared before the allocator goes, so that a later call on this thread finds none instead of
    // a destroyed one.
    m_UniqueThreadAllocator.SetValue(nullptr);
    {
        Mutex::AutoLock lock(g_AllocatorTableLock);
        for (UnderlyingAllocator*& entry : m_ThreadTempAllocators)
            if (entry == alloc)
                entry = nullptr;
        // The destructor is called by hand because the memory goes back separately, to the memory
        // manager under kMemManager; the allocator must have been built in memory of that label.
        alloc->~UnderlyingAllocator();
    }
    GetMemoryManager().Deallocate(alloc, kMemManager);
}

template<class UnderlyingAllocator>
void TLSAllocator<UnderlyingAllocator>::FrameMaintenance(bool cleanup)
{
    // Reaches the calling thread's allocator alone, so each thread has to make this call for
    // itself.
    if (UnderlyingAllocator* alloc = GetCurrentAllocator())
        alloc->FrameMaintenance(cleanup);
}

// The member definitions live in this file, so another underlying allocator needs its own
// instantiation here.
template class TLSAllocator<StackAllocator>;
