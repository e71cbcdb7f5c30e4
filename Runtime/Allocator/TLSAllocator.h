/*
 * Gives each thread its own temporary allocator behind one shared object. A thread registers its
 * allocator with ThreadInitialize before its first allocation and gives it up with ThreadCleanup.
 */
#pragma once

#include "Runtime/Allocator/BaseAllocator.h"

// The one allocator object bound to the temporary label: every call goes to the
// calling thread's own allocator, found through a thread-specific key.
template<class UnderlyingAllocator>
class TLSAllocator : public BaseAllocator
{
public:
    enum { kMaxThreadTempAllocators = 128 };

    explicit TLSAllocator(const char* name);
    ~TLSAllocator() override;

    void* Allocate(size_t size, int align) override;
    void* Reallocate(void* p, size_t size, int align) override;
    void Deallocate(void* p) override;
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) override;
    size_t GetPtrSize(const void* p) override;
    // The answer depends on the calling thread: true between its ThreadInitialize and
    // ThreadCleanup.
    bool IsAssigned() const override { return GetCurrentAllocator() != nullptr; }
    bool CheckIntegrity() override { return true; }

    size_t GetAllocatedMemorySize() const override;
    size_t GetReservedMemorySize() const override;
    size_t GetBookKeepingMemorySize() const override;

    void ThreadInitialize(BaseAllocator* allocator) override;
    void ThreadCleanup() override;
    void FrameMaintenance(bool cleanup) override;

    UnderlyingAllocator* GetCurrentAllocator() const;

private:
    size_t SumOverThreads(size_t (BaseAllocator::*counter)() const) const;

    // Used for the memory totals, not for finding a thread's allocator; read and changed under the
    // table lock once constructed.
    UnderlyingAllocator* m_ThreadTempAllocators[kMaxThreadTempAllocators];
};

class StackAllocator;
// Keeps including files from instantiating the template themselves; the source file does it once.
extern template class TLSAllocator<StackAllocator>;
