/*
 * Hands out short-lived memory to many threads by advancing an offset in a shared current block,
 * without a lock on the usual path. Individual frees only lower the block's allocation count; its
 * space becomes usable again once the count reaches zero. m_Mutex guards the choice of a new
 * current block, and an index of -1 means none is available. Requests that are too large, or that
 * find no block, go to the memory manager. A header below each pointer records where it came from,
 * so that freeing can find the way back.
 */
#include "Runtime/Allocator/ThreadsafeLinearAllocator.h"
#include "Runtime/Allocator/FreedBlockFill.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/MemoryManager.h"

#include <cstring>
#include <new>

ThreadsafeLinearAllocator::ThreadsafeLinearAllocator(int blockSize, int maxBlocksCount, const char* name)
    : BaseAllocator(name)
    , m_Blocks(nullptr)
    , m_CurrentBlockIndex(-1)
    , m_NumBlocks(0)
    , m_OverflowCount(0)
    , m_BlockSize(blockSize)
    , m_MaxBlocks(maxBlocksCount)
{
    m_Blocks = static_cast<Block*>(MemoryManager::LowLevelAllocate(sizeof(Block) * size_t(maxBlocksCount)));
    if (!m_Blocks)
    {
        // With no room for blocks the index stays -1, so every request goes to the overflow path.
        m_MaxBlocks = 0;
        return;
    }
    // The table is raw memory, so each Block has to be constructed before its atomics are used.
    for (int i = 0; i < maxBlocksCount; ++i)
        new (&m_Blocks[i]) Block{nullptr, {0}, {0}};
    SelectFreeBlock();
}

ThreadsafeLinearAllocator::~ThreadsafeLinearAllocator()
{
    Mutex::AutoLock lock(m_Mutex);
    for (int i = 0; i < m_NumBlocks.load(); ++i)
        MemoryManager::LowLevelFree(m_Blocks[i].ptr, size_t(m_BlockSize));
    m_NumBlocks = 0;
    MemoryManager::LowLevelFree(m_Blocks, sizeof(Block) * size_t(m_MaxBlocks));
}

// Makes another block current, preferring an emptied one over reserving a new one, and returns
// false if neither is possible. Allocate calls it with m_Mutex held; the constructor needs no
// lock.
bool ThreadsafeLinearAllocator::SelectFreeBlock()
{
    int current = m_CurrentBlockIndex.load();
    int count = m_NumBlocks.load();
    for (int i = 0; i < count; ++i)
    {
        if (i == current || m_Blocks[i].allocationCount.load() != 0)
            continue;
        m_Blocks[i].usedSize.store(0);
        // A failed exchange reloads current, so the loop ends with i stored whatever the index
        // was. The offset is reset first, as a thread that sees the new index starts claiming at
        // once.
        while (!m_CurrentBlockIndex.compare_exchange_weak(current, i))
        {
        }
        return true;
    }
    if (count >= m_MaxBlocks)
        return false;
    char* memory = static_cast<char*>(MemoryManager::LowLevelAllocate(size_t(m_BlockSize)));
    if (!memory)
        return false;
    m_Blocks[count].ptr = memory;
    m_Blocks[count].usedSize.store(0);
    m_Blocks[count].allocationCount.store(0);
    // Published after ptr and the counters are set. The release pairs with the acquire in
    // InBlocks, which may read every block below the count without a lock.
    m_NumBlocks.store(count + 1, std::memory_order_release);
    while (!m_CurrentBlockIndex.compare_exchange_weak(current, count))
    {
    }
    return true;
}

void* ThreadsafeLinearAllocator::Finish(char* raw, size_t size, size_t align, uint32_t marker)
{
    // Rounding down raw + align + 15 leaves at least 16 bytes for the header and at most align +
    // 15, which is what Allocate adds to the size. With raw at 0x1000 and align 16, 0x101F becomes
    // 0x1010. The alignment must be a power of two.
    char* p = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(raw) + align + 15) & ~uintptr_t(align - 1));
    Header* header = HeaderOf(p);
    header->size = size;
    // The distance back to raw sits above the low nine bits, which hold the marker: 1 for
    // overflow, twice the block index otherwise. A distance of 16 in block 3 gives 16 * 512 + 6 =
    // 8198, and (8198 >> 1) & 0xFF is 3 again. Eight bits limit the index to 255.
    header->position = uint32_t(p - raw) * 512 + marker;
    header->tag = kLiveTag;
    return p;
}

void* ThreadsafeLinearAllocator::Allocate(size_t size, int align)
{
    size_t alignment = size_t(align);
    size_t total = size + alignment + 15;
    if (size < size_t(m_BlockSize) && total < size_t(m_BlockSize))
    {
        for (;;)
        {
            int index = m_CurrentBlockIndex.load(std::memory_order_acquire);
            if (index < 0)
                break;
            Block& block = m_Blocks[index];
            // Counted before space is claimed, so the block does not look empty while it already
            // has bytes taken.
            block.allocationCount.fetch_add(1);
            // The sum is the end of this thread's claim, so threads get separate ranges. A claim
            // that runs past the end is not taken back; usedSize stays too high until the block is
            // reset.
            int used = block.usedSize.fetch_add(int(total)) + int(total);
            if (used <= m_BlockSize)
                return Finish(block.ptr + used - int(total), size, alignment, uint32_t(index) * 2);

            // The block is full: choose another, or give up on blocks until one is freed.
            block.allocationCount.fetch_sub(1);
            Mutex::AutoLock lock(m_Mutex);
            // Several threads may find the same block full. The first to get the lock changes the
            // index; the others see that it differs and simply try again.
            if (m_CurrentBlockIndex.load() == index && !SelectFreeBlock())
            {
                int expected = index;
                if (m_CurrentBlockIndex.compare_exchange_strong(expected, -1))
                    break;
            }
        }
    }

    m_OverflowCount.fetch_add(1);
    char* raw = static_cast<char*>(GetMemoryManager().Allocate(total, 16, kMemTempOverflow, kAllocReturnNullOnFailure, "", __LINE__));
    if (!raw)
    {
        // Undoes the count raised above, since no block will come back through TryDeallocate to
        // lower it.
        m_OverflowCount.fetch_sub(1);
        return nullptr;
    }
    return Finish(raw, size, alignment, 1);
}

void ThreadsafeLinearAllocator::Deallocate(void* p)
{
    TryDeallocate(p);
}

bool ThreadsafeLinearAllocator::TryDeallocate(void* p)
{
    if (!p)
        return true;
    Header* header = HeaderOf(p);
    // Freed twice, or never ours: touching the counters would corrupt a live block.
    if (header->tag != kLiveTag)
        return false;
    header->tag = kFreedTag;
    // The fill must come before the count drops: once it reaches zero, another thread may reuse
    // these bytes.
    if (FillsFreedBlocks())
        FillFreedBlock(p, GetPtrSize(p));
    uint32_t position = header->position;
    if (position & 1)
    {
        // The manager knows only the start of its own block, so the pointer is moved back by the
        // stored distance.
        GetMemoryManager().Deallocate(static_cast<char*>(p) - position / 512, kMemTempOverflow);
        m_OverflowCount.fetch_sub(1);
        return true;
    }

    int index = int((position >> 1) & 0xFF);
    Block& block = m_Blocks[index];
    // fetch_sub returns the old value, so 1 means this was the last allocation. While another
    // block is current nothing more is needed, as SelectFreeBlock will find this one later.
    if (block.allocationCount.fetch_sub(1) == 1 && m_CurrentBlockIndex.load() == -1)
    {
        // The allocator had run out: the block just emptied is the next current one.
        Mutex::AutoLock lock(m_Mutex);
        int expected = -1;
        // Checked again under the lock, because another thread may have set a current block in the
        // meantime.
        if (m_CurrentBlockIndex.load() == -1 && block.allocationCount.load() == 0)
        {
            block.usedSize.store(0);
            m_CurrentBlockIndex.compare_exchange_strong(expected, index);
        }
    }
    return true;
}

void* ThreadsafeLinearAllocator::Reallocate(void* p, size_t size, int align)
{
    if (!p)
        return Allocate(size, align);
    size_t oldSize = GetPtrSize(p);
    // A smaller size stays in place only if the address also suits the requested alignment;
    // otherwise the contents are copied. Even the newest allocation is not extended.
    if (oldSize >= size && reinterpret_cast<uintptr_t>(p) % size_t(align) == 0)
    {
        FillFreedTail(p, oldSize, size);
        return p;
    }
    return ReallocateByCopy(p, oldSize, size, align);
}

bool ThreadsafeLinearAllocator::InBlocks(const void* p) const
{
    int count = m_NumBlocks.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i)
        if (p >= m_Blocks[i].ptr && p < m_Blocks[i].ptr + m_BlockSize)
            return true;
    return false;
}

bool ThreadsafeLinearAllocator::Contains(const void* p)
{
    if (InBlocks(p))
        return true;
    // With no overflow live, the bytes below a foreign pointer are not read.
    if (m_OverflowCount.load() <= 0 || !p)
        return false;
    // Ask about the overflow block itself: a heap may own only its exact start.
    const Header* header = HeaderOf(p);
    if (header->tag != kLiveTag || !(header->position & 1))
        return false;
    BaseAllocator* overflow = GetMemoryManager().GetAllocator(kMemTempOverflow);
    // Comparing with this prevents endless recursion if the overflow label leads back to this
    // allocator.
    return overflow && overflow != this && overflow->Contains(static_cast<const char*>(p) - header->position / 512);
}

size_t ThreadsafeLinearAllocator::GetAllocatedMemorySize() const
{
    size_t total = 0;
    int count = m_NumBlocks.load();
    for (int i = 0; i < count; ++i)
        if (m_Blocks[i].allocationCount.load() > 0)
            total += size_t(m_Blocks[i].usedSize.load());
    return total;
}

size_t ThreadsafeLinearAllocator::GetReservedMemorySize() const
{
    // Only linear blocks count; overflow memory belongs to the manager.
    return size_t(m_NumBlocks.load()) * size_t(m_BlockSize);
}
