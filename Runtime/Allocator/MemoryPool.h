#pragma once

// Fixed-size elements served from bubbles, blocks of many elements taken from the
// memory manager under the pool's label; freed elements wait on an intrusive free
// list. A pool has no lock: one thread at a time uses it.

#include <cstddef>
#include <cstdint>
#include "Runtime/Misc/AllocatorLabels.h"

class MemoryPool
{
public:
    MemoryPool(bool threadCheck, const char* name, int blockSize, int allocatedSize, MemLabelId label, int alignment = 16);
    ~MemoryPool();

    void* Allocate();
    void* Allocate(size_t amount);
    void Deallocate(void* ptr);
    void PreallocateMemory(int size);
    void Reset();
    void DeallocateAll();

    void SetGrowAutomatically(bool grow) { m_AllocateMemoryAutomatically = grow; }
    int GetBubbleCount() const { return int(m_BubbleCount); }
    int GetAllocatedObjectsPerBubble() const { return m_BlocksPerBubble; }
    int GetBubbleSize() const { return m_BubbleSize; }
    int GetBlockSize() const { return m_BlockSize; }

    static void RegisterStaticMemoryPool(MemoryPool* pool);
    // Run by the runtime initialise and clean-up registry.
    static void StaticInitialize(void* userData = nullptr);
    static void StaticDestroy(void* userData = nullptr);

private:
    MemoryPool(const MemoryPool&) = delete;
    MemoryPool& operator=(const MemoryPool&) = delete;

    void AllocNewBubble();
    void FreeBubbles();

    int m_BlockSize;
    int m_BubbleSize;
    int m_BlocksPerBubble;
    void** m_Bubbles;
    size_t m_BubbleCount;
    size_t m_BubbleCapacity;
    void* m_HeadOfFreeList;
    bool m_AllocateMemoryAutomatically;
    int m_Alignment;
    MemLabelId m_AllocLabel;
};

// Fills the destination with the 32-bit value repeated in native byte order; a tail
// of 1 to 3 bytes continues the pattern.
void memset32(void* dst, uint32_t value, size_t bytes);
