/*
 * Serves temporary memory by moving a top pointer through one block, each allocation carrying a
 * header that links to the one before. Blocks may be freed in any order, but space returns only
 * from the top down. What does not fit goes to the allocator behind kMemTempJobAlloc, and the peak
 * of those bytes tells ManageSize how much larger the next block should be. Nothing here takes a
 * lock.
 */
#include "Runtime/Allocator/StackAllocator.h"
#include "Runtime/Allocator/FreedBlockFill.h"
#include "Runtime/Allocator/MemoryManager.h"

#include <cstring>

namespace
{
constexpr size_t kMiB = 1024 * 1024;

inline size_t AlignUp(size_t value, size_t align) { return (value + align - 1) & ~(align - 1); }
inline char* AlignUp(char* p, size_t align) { return reinterpret_cast<char*>(AlignUp(reinterpret_cast<uintptr_t>(p), align)); }
// Space kept before the payload so that both stay aligned: 16 bytes for alignments up to 16, 64
// for alignment 64.
inline size_t HeaderArea(size_t align) { return AlignUp(16, align); }
}

StackAllocator::StackAllocator(size_t blockSize, const char* name)
    : BaseAllocator(name)
    , m_Block(static_cast<char*>(MemoryManager::LowLevelAllocate(blockSize)))
    , m_BlockSize(m_Block ? blockSize : 0)
    , m_LastAlloc(nullptr)
    , m_ShortFall(0)
    , m_PeakShortFall(0)
{
    m_TotalReservedBytes = m_BlockSize;
}

StackAllocator::~StackAllocator()
{
    MemoryManager::LowLevelFree(m_Block, m_BlockSize);
}

BaseAllocator* StackAllocator::OverflowAllocator()
{
    return GetMemoryManager().GetAllocator(kMemTempJobAlloc);
}

size_t StackAllocator::FreeBytesAfterTop(size_t align) const
{
    size_t used = size_t(AlignUp(Top(), align) - m_Block);
    return used < m_BlockSize ? m_BlockSize - used : 0;
}

void* StackAllocator::Allocate(size_t size, int align)
{
    // The header sits just below the block: a smaller alignment than its own would misalign it.
    size_t alignment = size_t(align) < alignof(Header) ? alignof(Header) : size_t(align);
    size_t headerArea = HeaderArea(alignment);
    char* start = AlignUp(Top(), alignment);
    size_t used = size_t(start - m_Block);
    // The first test keeps the subtraction from wrapping. The size limit lets the doubled size fit
    // in 32 bits and keeps the sum from overflowing. With 112 bytes used and alignment 16, a
    // 100-byte request needs 128 bytes and its payload starts at offset 128.
    if (used < m_BlockSize && size < (size_t(1) << 31) && m_BlockSize - used >= AlignUp(size + headerArea, alignment))
    {
        char* p = start + headerArea;
        Header* header = HeaderOf(p);
        header->previous = m_LastAlloc;
        // Bit 0 is the freed mark, so the size sits one bit higher: 100 is stored as 200 and
        // becomes 201 when freed below the top.
        header->sizeWord = uint32_t(size) * 2;
        m_LastAlloc = p;
        m_TotalAllocatedBytes += size;
        m_BookKeepingMemoryUsage += sizeof(Header);
        UpdatePeak();
        m_NumAllocations++;
        return p;
    }

    BaseAllocator* overflow = OverflowAllocator();
    void* p = overflow ? overflow->Allocate(size, int(AlignUp(alignment, 16))) : nullptr;
    // Counts the size the overflow allocator reports, not the one requested, because the free
    // subtracts that same figure.
    if (p)
        UpdateShortFall(int64_t(overflow->GetPtrSize(p)));
    return p;
}

// False means the pointer belongs to neither the block nor the overflow allocator, and nothing was
// changed.
bool StackAllocator::TryDeallocate(void* p)
{
    if (!p)
        return true;
    if (!InBlock(p))
    {
        // Outside the block only the overflow blocks are ours.
        if (!IsOverflowAllocation(p))
            return false;
        BaseAllocator* overflow = OverflowAllocator();
        UpdateShortFall(-int64_t(overflow->GetPtrSize(p)));
        overflow->Deallocate(p);
        return true;
    }

    Header* header = HeaderOf(p);
    FillFreedBlock(p, header->sizeWord >> 1);
    m_TotalAllocatedBytes -= header->sizeWord >> 1;
    m_BookKeepingMemoryUsage -= sizeof(Header);
    m_NumAllocations--;
    if (p != m_LastAlloc)
    {
        // Its space comes back once everything above it is freed.
        header->sizeWord |= 1;
        return true;
    }
    m_LastAlloc = header->previous;
    // With A, B and C allocated in turn, freeing B only marks it; freeing C then steps back over B
    // and leaves A on top.
    while (m_LastAlloc && (GetSizeWord(m_LastAlloc) & 1))
        m_LastAlloc = HeaderOf(m_LastAlloc)->previous;
    return true;
}

void* StackAllocator::Reallocate(void* p, size_t size, int align)
{
    if (!p)
        return Allocate(size, align);
    size_t alignment = size_t(align);

    if (InBlock(p))
    {
        Header* header = HeaderOf(p);
        size_t oldSize = header->sizeWord >> 1;
        bool aligned = reinterpret_cast<uintptr_t>(p) % alignment == 0;
        // Any block can shrink in place, but only the top one can grow, as nothing lies above it.
        bool fits = size <= oldSize || (p == m_LastAlloc && size < oldSize + FreeBytesAfterTop(alignment));
        if (aligned && fits && size < (size_t(1) << 31))
        {
            FillFreedTail(p, oldSize, size);
            header->sizeWord = uint32_t(size) * 2 | (header->sizeWord & 1);
            m_TotalAllocatedBytes += size;
            UpdatePeak();
            m_TotalAllocatedBytes -= oldSize;
            return p;
        }
        return ReallocateByCopy(p, oldSize, size, align);
    }

    if (!IsOverflowAllocation(p))
        return nullptr;
    BaseAllocator* overflow = OverflowAllocator();
    // Read before the call, which may release p.
    size_t oldSize = overflow->GetPtrSize(p);
    void* moved = overflow->Reallocate(p, size, int(AlignUp(alignment, 16)));
    if (moved)
    {
        UpdateShortFall(int64_t(overflow->GetPtrSize(moved)));
        UpdateShortFall(-int64_t(oldSize));
    }
    return moved;
}

bool StackAllocator::Contains(const void* p)
{
    // An empty stack owns no address in its block, even though the memory is still held.
    return (p == m_LastAlloc && p) || (InBlock(p) && m_LastAlloc) || IsOverflowAllocation(p);
}

bool StackAllocator::IsOverflowAllocation(const void* p)
{
    BaseAllocator* overflow = OverflowAllocator();
    // The comparison with this prevents endless recursion through Contains should the label lead
    // back to this allocator.
    return overflow && overflow != this && overflow->Contains(p);
}

void StackAllocator::UpdateShortFall(int64_t delta)
{
    m_ShortFall += delta;
    if (m_ShortFall > m_PeakShortFall)
        m_PeakShortFall = m_ShortFall;
}

// Doubles up to 2 MiB, then adds 1 MiB at a time: 300000 gives 524288, and 2.5 MiB gives 3 MiB.
size_t StackAllocator::GrownBlockSize(size_t needed)
{
    size_t size = 1;
    while (size < needed)
        size = size <= kMiB ? size * 2 : size + kMiB;
    return size;
}

void StackAllocator::FrameMaintenance(bool)
{
    ManageSize();
}

void StackAllocator::ManageSize()
{
    // The block is replaced only when nothing lives in it or in the overflow allocator, and only
    // if something overflowed since the last growth. A 1 MiB block with a 512 KiB peak becomes 2
    // MiB.
    if (m_LastAlloc || m_ShortFall != 0 || m_PeakShortFall == 0)
        return;
    size_t size = GrownBlockSize(size_t(m_PeakShortFall) + m_BlockSize);
    char* block = static_cast<char*>(MemoryManager::LowLevelAllocate(size));
    // The old block is still in place, and the kept peak makes the next call try again.
    if (!block)
        return;
    MemoryManager::LowLevelFree(m_Block, m_BlockSize);
    m_Block = block;
    m_BlockSize = size;
    m_ShortFall = 0;
    m_PeakShortFall = 0;
}

void StackAllocator::SetBlockSize(size_t size)
{
    // Resizing may move the block, which would invalidate live pointers and the header links, so
    // the request is ignored while anything is allocated.
    if (m_LastAlloc)
        return;
    char* block = static_cast<char*>(MemoryManager::LowLevelReallocate(m_Block, size, m_BlockSize));
    if (!block)
        return;
    m_Block = block;
    m_BlockSize = size;
    m_TotalReservedBytes = size;
}
