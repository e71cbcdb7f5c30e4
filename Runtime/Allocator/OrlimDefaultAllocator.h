#pragma once

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/LowLevelAllocator.h"
#include "Runtime/Threads/Mutex.h"

// A plain system-heap allocator with a small header per block and a registry of
// every live block (one bit per 16-byte granule, in a four-level table per 4 GiB
// region), so that it answers Contains exactly.
template<class LLAllocator>
class OrlimDefaultAllocator : public BaseAllocator
{
public:
    explicit OrlimDefaultAllocator(const char* name);
    ~OrlimDefaultAllocator() override;

    void* Allocate(size_t size, int align) override;
    void* Reallocate(void* p, size_t size, int align) override;
    void Deallocate(void* p) override;
    bool Contains(const void* p) override;
    size_t GetPtrSize(const void* p) override;

    static size_t GetOverheadSize() { return 23; }

    enum RequestType { kRegister = 0, kUnregister = 1, kTest = 2 };

private:
    enum { kRegionSlots = 5 };
    struct PageAllocationElement
    {
        uint32_t m_HighBits;
        void* m_PageAllocations;
    };

    void* AddHeaderAndFooter(void* raw, size_t size, int align);
    void RegisterAllocation(const void* p);
    void RegisterDeallocation(const void* p, size_t size);
    bool AllocationPage(const void* p, RequestType request);

    PageAllocationElement m_PageAllocationList[kRegionSlots];
    Mutex m_AllocLock;
};

extern template class OrlimDefaultAllocator<LowLevelAllocator>;
