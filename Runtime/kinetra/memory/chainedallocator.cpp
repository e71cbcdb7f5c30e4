/*
 * Places allocations one after another in a chain of heap blocks and frees them only together. A
 * request that may not fit the current block opens a new one, and the rest of the old block is not
 * revisited. When no block can be had the chain stays as it was.
 */
#include "Runtime/kinetra/memory/chainedallocator.h"

#include <cstdint>
#include "Runtime/Allocator/MemoryMacros.h"

namespace kinetra
{
namespace memory
{
namespace
{
    // 24-byte header plus up to 15 bytes to reach the 16-byte aligned usable start.
    const size_t kBlockOverhead = 39;

    // Works only for a power-of-two alignment, since the mask clears the low bits: 40 at 16
    // becomes 55 & ~15 = 48.
    char* AlignUp(char* pointer, size_t alignment)
    {
        const uintptr_t value = reinterpret_cast<uintptr_t>(pointer);
        return reinterpret_cast<char*>((value + alignment - 1) & ~uintptr_t(alignment - 1));
    }
}

ChainedAllocator::Block* ChainedAllocator::NewBlock(size_t capacity)
{
    void* memory = ORLIM_MALLOC_ALIGNED(kMemAnimation, capacity + kBlockOverhead, 16);
    if (memory == nullptr)
        return nullptr;
    Block* block = static_cast<Block*>(memory);
    block->next = nullptr;
    block->start = AlignUp(reinterpret_cast<char*>(block) + sizeof(Block), 16);
    block->capacity = capacity;
    return block;
}

void ChainedAllocator::Append(Block* block)
{
    if (m_First == nullptr)
        m_First = block;
    else
        m_Current->next = block;
    m_Current = block;
    m_Free = block->start;
}

void ChainedAllocator::Reserve(size_t size)
{
    if (size == 0)
        return;
    // The first block is cut to the exact size asked for; later ones get at least m_BlockSize.
    const size_t capacity = m_First == nullptr ? size : (size > m_BlockSize ? size : m_BlockSize);
    if (Block* block = NewBlock(capacity))
        Append(block);
}

void* ChainedAllocator::Allocate(size_t size, size_t alignment)
{
    if (alignment == 0)
        alignment = 1;
    if (m_First == nullptr)
    {
        Block* block = NewBlock(m_BlockSize);
        if (block == nullptr)
            return nullptr;
        Append(block);
    }
    // Counts the worst-case padding, even where m_Free is aligned already.
    if (uintptr_t(m_Free) + size + alignment - 1 > uintptr_t(m_Current->start) + m_Current->capacity)
    {
        // Block starts are only 16-byte aligned, so the padding is included for wider alignments.
        const size_t needed = size + alignment - 1;
        Block* block = NewBlock(needed > m_BlockSize ? needed : m_BlockSize);
        if (block == nullptr)
            return nullptr;
        Append(block);
    }
    char* result = AlignUp(m_Free, alignment);
    m_Free = result + size;
    return result;
}

void ChainedAllocator::Reset()
{
    Block* block = m_First;
    while (block != nullptr)
    {
        // The link lies inside the block, so it is read before the block is freed.
        Block* next = block->next;
        ORLIM_FREE(kMemAnimation, block);
        block = next;
    }
    m_First = m_Current = nullptr;
    m_Free = nullptr;
}

size_t ChainedAllocator::GetBlockCount() const
{
    size_t count = 0;
    for (const Block* block = m_First; block != nullptr; block = block->next)
        ++count;
    return count;
}
size_t ChainedAllocator::GetAllocatedSize() const
{
    size_t size = 0;
    // Earlier blocks count in full: a left block of 4096 and 100 bytes used in the current one
    // give 4196.
    for (const Block* block = m_First; block != nullptr; block = block->next)
        size += block == m_Current ? size_t(m_Free - block->start) : block->capacity;
    return size;
}
}
}
