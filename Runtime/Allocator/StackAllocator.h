#pragma once

#include "Runtime/Allocator/BaseAllocator.h"

// Last-in-first-out temporary memory over one block. What does not fit goes to the
// temporary job allocator and is measured, so that the block grows between frames
// once nothing is allocated.
class StackAllocator : public BaseAllocator
{
public:
    StackAllocator(size_t blockSize, const char* name);
    ~StackAllocator() override;

    void* Allocate(size_t size, int align) override;
    void* Reallocate(void* p, size_t size, int align) override;
    void Deallocate(void* p) override { TryDeallocate(p); }
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) override;
    size_t GetPtrSize(const void* p) override { return GetSizeWord(p) >> 1; }
    void FrameMaintenance(bool cleanup) override;

    void ManageSize();
    bool IsOverflowAllocation(const void* p);
    void UpdateShortFall(int64_t delta);
    void SetBlockSize(size_t size);

    bool InBlock(const void* p) const { return p >= m_Block && p < m_Block + m_BlockSize; }
    bool IsEmpty() const { return m_LastAlloc == nullptr; }
    const void* GetLastAllocation() const { return m_LastAlloc; }
    size_t GetBlockSize() const { return m_BlockSize; }
    int64_t GetShortFall() const { return m_ShortFall; }
    int64_t GetPeakShortFall() const { return m_PeakShortFall; }

    // The growth sequence: doubling up to 1 MiB, then 1 MiB steps.
    static size_t GrownBlockSize(size_t needed);

private:
    struct Header
    {
        char* previous;
        uint32_t sizeWord; // size * 2, bit 0 once freed while not on top
        uint32_t unused;
    };
    static Header* HeaderOf(const void* p) { return reinterpret_cast<Header*>(const_cast<char*>(static_cast<const char*>(p)) - sizeof(Header)); }
    static uint32_t GetSizeWord(const void* p) { return HeaderOf(p)->sizeWord; }
    char* Top() const { return m_LastAlloc ? m_LastAlloc + (GetSizeWord(m_LastAlloc) >> 1) : m_Block; }
    size_t FreeBytesAfterTop(size_t align) const;
    BaseAllocator* OverflowAllocator();

    char* m_Block;
    size_t m_BlockSize;
    char* m_LastAlloc;
    int64_t m_ShortFall;
    int64_t m_PeakShortFall;
};
