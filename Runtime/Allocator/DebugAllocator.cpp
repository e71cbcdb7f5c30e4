/*
 * Gives each block a mapping of its own whose outer pages are protected, with a header of 16 bytes
 * directly in front of the block. That header is the only record of where the mapping starts and
 * how long it is, so freeing, sizing and ownership tests all read it back from the pointer. Freed
 * mappings lose their contents and access but are not unmapped.
 */
#include "Runtime/Allocator/DebugAllocator.h"

#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

DebugAllocator::DebugAllocator(const char* name)
    : BaseAllocator(name)
    , m_PageSize(size_t(getpagesize()))
    , m_PlacementCounter(1)
{
}

void DebugAllocator::RegisterAllocation(const DebugAllocatorHeader* header)
{
    Mutex::AutoLock lock(m_Mutex);
    size_t length = header->size + header->overhead;
    m_TotalAllocatedBytes += header->size;
    m_BookKeepingMemoryUsage += header->overhead;
    UpdatePeak();
    m_NumAllocations++;
    m_TotalReservedBytes += length;
}

void DebugAllocator::RegisterDeallocation(const DebugAllocatorHeader* header)
{
    Mutex::AutoLock lock(m_Mutex);
    size_t length = header->size + header->overhead;
    m_TotalAllocatedBytes -= header->size;
    m_BookKeepingMemoryUsage -= header->overhead;
    m_NumAllocations--;
    m_TotalReservedBytes -= length;
}

void* DebugAllocator::Allocate(size_t size, int align)
{
    size_t alignment = size_t(align);
    // With 4 KiB pages, 100 bytes aligned to 16 give 12419, cut down to 12288: two guard pages and
    // one for the block.
    size_t length = (size + alignment + 3 * m_PageSize + 15) & ~(m_PageSize - 1);
    // The second test catches a sum that wrapped round, where the difference alone can still look
    // small.
    if (length - size > 0xFFFF || length < size)
        return nullptr; // outside what the 16-bit header fields describe
    char* mapping = static_cast<char*>(mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (mapping == MAP_FAILED)
        return nullptr;
    madvise(mapping, length, MADV_WILLNEED);

    // The counter starts at 1, so the first block goes to the start and the second to the end.
    bool atEnd = (m_PlacementCounter.fetch_add(1) + 1) & 1;
    char* block;
    if (atEnd)
    {
        uintptr_t lastPage = (reinterpret_cast<uintptr_t>(mapping) + length) & ~uintptr_t(m_PageSize - 1);
        // In the example above the block starts at 8080 and ends at 8180, with the 12 bytes up to
        // the guard page at 8192 lost to alignment.
        block = reinterpret_cast<char*>((lastPage - m_PageSize - size) & ~uintptr_t(alignment - 1));
    }
    else
        block = mapping + m_PageSize;

    DebugAllocatorHeader* header = HeaderOf(block);
    header->size = size;
    header->offset = uint16_t(block - mapping);
    header->overhead = uint16_t(length - size);
    header->tag = kTag | (atEnd ? uint32_t(kEndPlacedBit) : 0u);
    RegisterAllocation(header);

    // Comes after the header is written: for a block at the start, the header lies in this page,
    // which must stay readable for later lookups.
    mprotect(mapping, m_PageSize, PROT_READ);
    mprotect(mapping + length - m_PageSize, m_PageSize, PROT_NONE);
    return block;
}

void DebugAllocator::Deallocate(void* p)
{
    if (!p)
        return;
    DebugAllocatorHeader* header = HeaderOf(p);
    RegisterDeallocation(header);
    char* mapping = static_cast<char*>(p) - header->offset;
    size_t length = header->size + header->overhead;
    // Offset and length are read before this call, because it discards the page that holds the
    // header.
    madvise(mapping, length, MADV_DONTNEED);
    mprotect(mapping, length, PROT_NONE);
}

void* DebugAllocator::Reallocate(void* p, size_t size, int align)
{
    void* moved = Allocate(size, align);
    if (!p || !moved)
        return moved;
    size_t oldSize = GetPtrSize(p);
    memcpy(moved, p, oldSize < size ? oldSize : size);
    Deallocate(p);
    return moved;
}

bool DebugAllocator::Contains(const void* p)
{
    // Reads the 16 bytes before p, which must be readable. The low four bits are masked out
    // because the placement flag is kept there.
    return p && (HeaderOf(p)->tag & ~0xFu) == kTag;
}

size_t DebugAllocator::GetPtrSize(const void* p)
{
    return size_t(HeaderOf(p)->size);
}
