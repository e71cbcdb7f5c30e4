/*
 * Puts a header on each system-heap block and records the block's address as one bit in a tree of
 * tables indexed by address bits. Allocating sets the bit, freeing clears it, and Contains only
 * tests it, so a foreign pointer is never dereferenced to find out whose it is. The lock covers
 * the tree and the counters, while the heap calls for the blocks themselves run outside it. Tables
 * come straight from LLAllocator, so the bookkeeping never re-enters this allocator.
 */
#include "Runtime/Allocator/OrlimDefaultAllocator.h"
#include "Runtime/Allocator/FreedBlockFill.h"

#include "Runtime/Allocator/AllocationHeader.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cstring>

namespace
{
// Tables of the registry: each counts the registered blocks beneath it.
template<class Entry, int N>
struct Table
{
    Entry entries[N];
    int count;
};
// A leaf has 16 words of 32 bits, one bit per 16 bytes, and so covers 8 KiB. The levels above
// cover 256 KiB, 32 MiB and 4 GiB.
typedef Table<uint32_t, 16> Leaf;
typedef Table<Leaf*, 32> ThirdLevel;
typedef Table<ThirdLevel*, 128> SecondLevel;
typedef Table<SecondLevel*, 128> RootTable;

// The bookkeeping each table is accounted with.
constexpr size_t kRootTableBytes = 1032;
constexpr size_t kSecondLevelBytes = 1032;
constexpr size_t kThirdLevelBytes = 264;
constexpr size_t kLeafBytes = 136;

// Zeroed memory is a valid empty table: null children, clear bits and a count of 0.
template<class T, class LLAllocator>
T* NewTable()
{
    T* table = static_cast<T*>(LLAllocator::Malloc(sizeof(T)));
    if (table)
        memset(table, 0, sizeof(T));
    return table;
}
}

template<class LLAllocator>
OrlimDefaultAllocator<LLAllocator>::OrlimDefaultAllocator(const char* name)
    : BaseAllocator(name)
{
    memset(m_PageAllocationList, 0, sizeof(m_PageAllocationList));
}

template<class LLAllocator>
OrlimDefaultAllocator<LLAllocator>::~OrlimDefaultAllocator()
{
}

template<class LLAllocator>
void* OrlimDefaultAllocator<LLAllocator>::AddHeaderAndFooter(void* raw, size_t size, int align)
{
    return AllocationHeader::Write(raw, size, size_t(align));
}

// The caller holds m_AllocLock. The result tells whether the bit was set (kTest), could be set
// (kRegister) or was there to clear (kUnregister). Address 0x123456780 lies in region 1 and leads
// through root entry 17, second-level entry 81 and third-level entry 11 to word 3, bit 24 of the
// leaf.
template<class LLAllocator>
bool OrlimDefaultAllocator<LLAllocator>::AllocationPage(const void* p, RequestType request)
{
    uintptr_t address = reinterpret_cast<uintptr_t>(p);
    uint32_t region = uint32_t(address >> 32);
    uint32_t low = uint32_t(address);

    // A slot is in use only while its table pointer is set; the high bits alone prove nothing,
    // since 0 is a valid region and an emptied slot keeps its old value.
    int slot = -1;
    for (int i = 0; i < kRegionSlots; ++i)
        if (m_PageAllocationList[i].m_PageAllocations && m_PageAllocationList[i].m_HighBits == region)
            slot = i;
    if (slot < 0)
    {
        // Only registering creates tables; a test or an unregister of an unknown address changes
        // nothing.
        if (request != kRegister)
            return false;
        for (int i = 0; i < kRegionSlots && slot < 0; ++i)
            if (!m_PageAllocationList[i].m_PageAllocations)
                slot = i;
        // Five regions can be tracked at once, and a slot is free again only when the last block
        // registered in its region goes.
        if (slot < 0)
        {
            DebugStringToFile("Using memoryadresses from more that 16GB of memory", 0, LogSourceFile(__FILE__), __LINE__, kLogError);
            return false;
        }
        RootTable* root = NewTable<RootTable, LLAllocator>();
        if (!root)
            return false;
        m_PageAllocationList[slot] = PageAllocationElement{region, root};
        m_BookKeepingMemoryUsage += kRootTableBytes;
    }

    RootTable* root = static_cast<RootTable*>(m_PageAllocationList[slot].m_PageAllocations);
    // A reference into the parent's entry, so that creating a table links it and releasing it can
    // null the link.
    SecondLevel*& second = root->entries[(low >> 25) & 127];
    if (!second && request == kRegister && (second = NewTable<SecondLevel, LLAllocator>()))
        m_BookKeepingMemoryUsage += kSecondLevelBytes;
    if (!second)
        return false;
    ThirdLevel*& third = second->entries[(low >> 18) & 127];
    if (!third && request == kRegister && (third = NewTable<ThirdLevel, LLAllocator>()))
        m_BookKeepingMemoryUsage += kThirdLevelBytes;
    if (!third)
        return false;
    Leaf*& leaf = third->entries[(low >> 13) & 31];
    if (!leaf && request == kRegister && (leaf = NewTable<Leaf, LLAllocator>()))
        m_BookKeepingMemoryUsage += kLeafBytes;
    if (!leaf)
        return false;

    uint32_t& word = leaf->entries[(low >> 9) & 15];
    uint32_t bit = 1u << ((low >> 4) & 31);
    if (request == kTest)
        return (word & bit) != 0;
    if (request == kRegister)
    {
        word |= bit;
        // Counts rise only once the whole path exists. They rise even if the bit was already set,
        // so an address must be unregistered before it is registered again.
        root->count++, second->count++, third->count++, leaf->count++;
        return true;
    }

    if (!(word & bit))
        return false;
    word &= ~bit;
    // Empty tables go back at once, from the leaf up.
    if (--leaf->count == 0)
    {
        LLAllocator::Free(leaf, sizeof(Leaf));
        leaf = nullptr;
        m_BookKeepingMemoryUsage -= kLeafBytes;
    }
    // The order matters: leaf is a reference into the third-level table, third into the second and
    // second into the root, so each must be nulled before the table holding it is freed.
    if (--third->count == 0)
    {
        LLAllocator::Free(third, sizeof(ThirdLevel));
        third = nullptr;
        m_BookKeepingMemoryUsage -= kThirdLevelBytes;
    }
    if (--second->count == 0)
    {
        LLAllocator::Free(second, sizeof(SecondLevel));
        second = nullptr;
        m_BookKeepingMemoryUsage -= kSecondLevelBytes;
    }
    if (--root->count == 0)
    {
        LLAllocator::Free(root, sizeof(RootTable));
        m_PageAllocationList[slot].m_PageAllocations = nullptr;
        m_BookKeepingMemoryUsage -= kRootTableBytes;
    }
    return true;
}

template<class LLAllocator>
void OrlimDefaultAllocator<LLAllocator>::RegisterAllocation(const void* p)
{
    Mutex::AutoLock lock(m_AllocLock);
    // The size is read back from the header, which must be written before this call. A 100-byte
    // block adds 100 allocated, 23 bookkeeping and 123 reserved bytes.
    size_t size = AllocationHeader::GetSize(p);
    m_TotalAllocatedBytes += size;
    m_BookKeepingMemoryUsage += GetOverheadSize();
    UpdatePeak();
    m_NumAllocations++;
    m_TotalReservedBytes += size + GetOverheadSize();
    AllocationPage(p, kRegister);
}

// Takes the size as an argument because Reallocate calls this when the old header may no longer be
// readable; p serves only as a number.
template<class LLAllocator>
void OrlimDefaultAllocator<LLAllocator>::RegisterDeallocation(const void* p, size_t size)
{
    Mutex::AutoLock lock(m_AllocLock);
    m_TotalAllocatedBytes -= size;
    m_BookKeepingMemoryUsage -= GetOverheadSize();
    m_NumAllocations--;
    m_TotalReservedBytes -= size + GetOverheadSize();
    AllocationPage(p, kUnregister);
}

template<class LLAllocator>
void* OrlimDefaultAllocator<LLAllocator>::Allocate(size_t size, int align)
{
    // The limit keeps the header and alignment added by RawSize from overflowing.
    if (size > (size_t(1) << 62))
        return nullptr;
    void* raw = LLAllocator::Malloc(AllocationHeader::RawSize(size, size_t(align)));
    if (!raw)
        return nullptr;
    void* p = AddHeaderAndFooter(raw, size, align);
    RegisterAllocation(p);
    return p;
}

template<class LLAllocator>
void OrlimDefaultAllocator<LLAllocator>::Deallocate(void* p)
{
    if (!p)
        return;
    size_t size = AllocationHeader::GetSize(p);
    // A block of its own mapping goes back to the system whole.
    if (AllocationHeader::RawSize(size, 16) < LowLevelAllocator::kMappedBlockSize)
        FillFreedBlock(p, size);
    // Must precede the free: once the heap has the memory, another thread could receive and
    // register the same address, and this call would then clear that thread's bit.
    RegisterDeallocation(p, size);
    LLAllocator::Free(AllocationHeader::GetRaw(p), AllocationHeader::RawSize(size, 16));
}

template<class LLAllocator>
void* OrlimDefaultAllocator<LLAllocator>::Reallocate(void* p, size_t size, int align)
{
    if (!p)
        return Allocate(size, align);
    if (size > (size_t(1) << 62))
        return nullptr;
    size_t oldSize = AllocationHeader::GetSize(p);
    // The system heap would move the block without filling what it leaves; a block of its
    // own mapping goes back to the system unfilled anyway.
    if (FillsFreedBlocks() && AllocationHeader::RawSize(oldSize, 16) < LowLevelAllocator::kMappedBlockSize)
        return ReallocateByCopy(p, oldSize, size, align);
    char* oldRaw = static_cast<char*>(AllocationHeader::GetRaw(p));
    // The heap copies raw bytes, so after a move the contents lie at this same offset from the new
    // raw address.
    size_t offset = size_t(static_cast<char*>(p) - oldRaw);
    size_t rawSize = AllocationHeader::RawSize(size, size_t(align));
    char* raw = static_cast<char*>(LLAllocator::Realloc(oldRaw, rawSize, AllocationHeader::RawSize(oldSize, size_t(align))));
    if (!raw)
        return nullptr;

    // The old address is only unregistered: its memory may be gone.
    RegisterDeallocation(p, oldSize);
    // Room for the 8-byte header, then up to the alignment, a power of two. If raw moves from
    // 0x1000 to 0x2008 with alignment 16, the contents arrive at 0x2018 but belong at 0x2010.
    uintptr_t start = reinterpret_cast<uintptr_t>(raw) + sizeof(uint64_t);
    char* block = reinterpret_cast<char*>((start + size_t(align) - 1) & ~uintptr_t(align - 1));
    // The ranges can overlap, hence memmove. It comes before the header is written, because the
    // new header may fall on contents not yet moved.
    if (block != raw + offset)
        memmove(block, raw + offset, oldSize < size ? oldSize : size);
    void* moved = AddHeaderAndFooter(raw, size, align);
    RegisterAllocation(moved);
    return moved;
}

template<class LLAllocator>
bool OrlimDefaultAllocator<LLAllocator>::Contains(const void* p)
{
    // True for a block's first 16 bytes only; a pointer further inside tests a bit that was not
    // registered.
    Mutex::AutoLock lock(m_AllocLock);
    return AllocationPage(p, kTest);
}

template<class LLAllocator>
size_t OrlimDefaultAllocator<LLAllocator>::GetPtrSize(const void* p)
{
    return AllocationHeader::GetSize(p);
}

// The member bodies are visible only here, so another LLAllocator type needs its own
// instantiation.
template class OrlimDefaultAllocator<LowLevelAllocator>;
