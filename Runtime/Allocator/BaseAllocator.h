#pragma once

#include <cstddef>
#include <cstdint>

// The interface every allocator of the memory manager implements, and the
// statistics each keeps. The base never updates the counters: each allocator
// maintains the ones it reports.
class BaseAllocator
{
public:
    explicit BaseAllocator(const char* name);
    virtual ~BaseAllocator() {}

    virtual void* Allocate(size_t size, int align) = 0;
    virtual void* Reallocate(void* p, size_t size, int align) = 0;
    virtual void Deallocate(void* p) = 0;
    virtual bool TryDeallocate(void* p);
    virtual bool Contains(const void* p) = 0;
    virtual size_t GetPtrSize(const void* p) = 0;
    virtual bool IsAssigned() const { return true; }
    virtual bool CheckIntegrity() { return true; }

    virtual size_t GetAllocatedMemorySize() const { return m_TotalAllocatedBytes; }
    virtual size_t GetReservedMemorySize() const { return m_TotalReservedBytes; }
    virtual size_t GetPeakAllocatedMemorySize() const { return m_PeakAllocatedBytes; }
    virtual size_t GetBookKeepingMemorySize() const { return m_BookKeepingMemoryUsage; }
    virtual int GetNumberOfAllocations() const { return m_NumAllocations; }
    virtual void GetFreeBlockCount(int* /*counts*/, int /*length*/) {}
    virtual void GetUsedBlockCount(int* /*counts*/, int /*length*/) {}

    virtual void ThreadInitialize(BaseAllocator* /*allocator*/) {}
    virtual void ThreadCleanup() {}
    virtual void FrameMaintenance(bool /*cleanup*/) {}
    virtual bool IsDelayedRelease() const { return false; }

    const char* GetName() const { return m_Name; }
    int GetAllocatorIdentifier() const { return m_AllocatorIdentifier; }

protected:
    void UpdatePeak()
    {
        if (m_TotalAllocatedBytes > m_PeakAllocatedBytes)
            m_PeakAllocatedBytes = m_TotalAllocatedBytes;
    }

    const char* m_Name;
    int32_t m_AllocatorIdentifier;
    int32_t m_NumAllocations;
    size_t m_TotalAllocatedBytes;
    size_t m_TotalReservedBytes;
    size_t m_PeakAllocatedBytes;
    size_t m_BookKeepingMemoryUsage;

private:
    BaseAllocator(const BaseAllocator&) = delete;
    BaseAllocator& operator=(const BaseAllocator&) = delete;
};
