#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// A statistic read from any thread (memory profiles, the manager's totals) while the
// allocator that owns it updates it under its own lock or on its own thread. Writes are
// a relaxed load and store, so an update costs what a plain one does (no locked
// instruction); reads see a whole value.
template<class T>
class AllocatorCounter
{
public:
    AllocatorCounter(T value = 0) : m_Value(value) {}
    operator T() const { return m_Value.load(std::memory_order_relaxed); }
    AllocatorCounter& operator=(T value) { m_Value.store(value, std::memory_order_relaxed); return *this; }
    AllocatorCounter& operator+=(T delta) { return *this = T(*this + delta); }
    AllocatorCounter& operator-=(T delta) { return *this = T(*this - delta); }
    AllocatorCounter& operator++() { return *this += 1; }
    AllocatorCounter& operator--() { return *this -= 1; }
    T operator++(int) { const T old = *this; *this = T(old + 1); return old; }
    T operator--(int) { const T old = *this; *this = T(old - 1); return old; }

private:
    AllocatorCounter(const AllocatorCounter&) = delete;
    std::atomic<T> m_Value;
};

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
    // Moves a block to a new one of this allocator, keeping what both sizes hold and
    // freeing the old; null, with the old block untouched, when none can be had.
    void* ReallocateByCopy(void* p, size_t oldSize, size_t size, int align);

    void UpdatePeak()
    {
        const size_t total = m_TotalAllocatedBytes;
        if (total > m_PeakAllocatedBytes)
            m_PeakAllocatedBytes = total;
    }

    const char* m_Name;
    int32_t m_AllocatorIdentifier;
    AllocatorCounter<int32_t> m_NumAllocations;
    AllocatorCounter<size_t> m_TotalAllocatedBytes;
    AllocatorCounter<size_t> m_TotalReservedBytes;
    AllocatorCounter<size_t> m_PeakAllocatedBytes;
    AllocatorCounter<size_t> m_BookKeepingMemoryUsage;

private:
    BaseAllocator(const BaseAllocator&) = delete;
    BaseAllocator& operator=(const BaseAllocator&) = delete;
};
