#pragma once

#include <atomic>

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Threads/Mutex.h"

// Every block in its own mapping between guard pages, alternately against the end
// and the start of the mapping, and freed address space is never reused: overruns,
// underruns and use after free fault at once.
class DebugAllocator : public BaseAllocator
{
public:
    enum : uint32_t { kTag = 0xD09F00D0, kEndPlacedBit = 1 };

    explicit DebugAllocator(const char* name);

    void* Allocate(size_t size, int align) override;
    void* Reallocate(void* p, size_t size, int align) override;
    void Deallocate(void* p) override;
    bool Contains(const void* p) override;
    size_t GetPtrSize(const void* p) override;

    struct DebugAllocatorHeader
    {
        uint64_t size;
        uint16_t offset;   // of the block from the start of its mapping
        uint16_t overhead; // mapping length - size
        uint32_t tag;
    };

private:
    static DebugAllocatorHeader* HeaderOf(const void* p) { return reinterpret_cast<DebugAllocatorHeader*>(const_cast<char*>(static_cast<const char*>(p)) - sizeof(DebugAllocatorHeader)); }
    void RegisterAllocation(const DebugAllocatorHeader* header);
    void RegisterDeallocation(const DebugAllocatorHeader* header);

    size_t m_PageSize;
    Mutex m_Mutex;
    std::atomic<int32_t> m_PlacementCounter;
};
