/*
 * Gives allocators a unique identifier and default ways to free or move a block, built on their
 * own Allocate, Deallocate and Contains.
 */
#include "Runtime/Allocator/BaseAllocator.h"

#include <atomic>
#include <cstring>

// Counts from 16, so the first allocator constructed gets 17.
static std::atomic<int32_t> s_NextAllocatorIdentifier(16);

BaseAllocator::BaseAllocator(const char* name)
    : m_Name(name)
    , m_AllocatorIdentifier(++s_NextAllocatorIdentifier)
    , m_NumAllocations(0)
    , m_TotalAllocatedBytes(0)
    , m_TotalReservedBytes(0)
    , m_PeakAllocatedBytes(0)
    , m_BookKeepingMemoryUsage(0)
{
}

// A block that is not this allocator's is left alone and reported with false.
bool BaseAllocator::TryDeallocate(void* p)
{
    if (!Contains(p))
        return false;
    Deallocate(p);
    return true;
}

void* BaseAllocator::ReallocateByCopy(void* p, size_t oldSize, size_t size, int align)
{
    void* moved = Allocate(size, align);
    if (!moved)
        return nullptr;
    // Must precede Deallocate; shrinking 100 bytes to 40 copies 40.
    memcpy(moved, p, oldSize < size ? oldSize : size);
    Deallocate(p);
    return moved;
}
