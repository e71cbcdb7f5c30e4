/*
 * Bumps a position through the last block and appends another when a request does not fit; the
 * unused tail of the earlier block is then skipped.
 */
#include "Runtime/Allocator/ForwardLinearAllocator.h"
#include <algorithm>

ForwardLinearAllocator::ForwardLinearAllocator(size_t blockSize, MemLabelId label)
    : m_Blocks(label), m_BlockSize(blockSize), m_Label(label)
{
}

ForwardLinearAllocator::~ForwardLinearAllocator()
{
    for (Block& block : m_Blocks)
        ORLIM_FREE(m_Label, block.memory);
}

void ForwardLinearAllocator::AddBlock(size_t size)
{
    // A larger request raises the block's size: with m_BlockSize 1024, asking for 5000 takes 5000
    // bytes.
    const size_t bytes = std::max(m_BlockSize, size);
    m_Blocks.push_back(Block{static_cast<char*>(ORLIM_MALLOC_ALIGNED(m_Label, bytes, 16)), 0, bytes});
}

void* ForwardLinearAllocator::allocate(size_t size, size_t alignment)
{
    if (alignment == 0)
        alignment = 1;
    if (m_Blocks.empty())
        AddBlock(size);
    Block* block = &m_Blocks.back();
    // Rounds the offset up: position 13 at alignment 8 gives 20 / 8 * 8 = 16.
    size_t start = (block->position + alignment - 1) / alignment * alignment;
    if (start + size > block->size)
    {
        // Blocks start 16-byte aligned, which serves every alignment asked for here.
        AddBlock(size + (alignment > 16 ? alignment : 0));
        // push_back may have moved the array, so the old pointer cannot be used.
        block = &m_Blocks.back();
        start = (block->position + alignment - 1) / alignment * alignment;
    }
    block->position = start + size;
    return block->memory + start;
}

void ForwardLinearAllocator::Rewind()
{
    for (size_t i = 1; i < m_Blocks.size(); ++i)
        ORLIM_FREE(m_Label, m_Blocks[i].memory);
    if (!m_Blocks.empty())
    {
        // Block has no destructor, so the memory had to be freed before these entries go.
        m_Blocks.resize_uninitialized(1);
        m_Blocks[0].position = 0;
    }
}
