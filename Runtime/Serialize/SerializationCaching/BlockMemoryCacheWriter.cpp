/*
 * Stores written data in separately allocated blocks reached through a table of pointers. Locking
 * a block grows the table on demand, and completing a write trims it to the final size.
 */
#include "Runtime/Serialize/SerializationCaching/BlockMemoryCacheWriter.h"

#include "Runtime/Allocator/MemoryMacros.h"

BlockMemoryCacheWriter::BlockMemoryCacheWriter(MemLabelId label)
    : m_LockCount(0), m_Label(label), m_Blocks(label), m_FileLength(0)
{
    m_Blocks.reserve(256);
}

BlockMemoryCacheWriter::~BlockMemoryCacheWriter()
{
    ResizeBlocks(0);
}

void BlockMemoryCacheWriter::ResizeBlocks(size_t count)
{
    for (size_t i = count; i < m_Blocks.size(); ++i)
        ORLIM_FREE(m_Label, m_Blocks[i]);
    const size_t oldCount = m_Blocks.size();
    if (count <= oldCount)
    {
        m_Blocks.resize_uninitialized(count);
        return;
    }
    if (m_Blocks.capacity() < count)
        m_Blocks.reserve(m_Blocks.capacity() * 2 >= count ? m_Blocks.capacity() * 2 : count);
    m_Blocks.resize_initialized(count, nullptr);
    for (size_t i = oldCount; i < count; ++i)
        m_Blocks[i] = static_cast<uint8_t*>(ORLIM_MALLOC_ALIGNED(m_Label, kCacheSize, 16));
}

void BlockMemoryCacheWriter::LockCacheBlock(int block, uint8_t** begin, uint8_t** end)
{
    // Growth moves only the pointer table, so addresses handed out for earlier blocks stay valid.
    if (size_t(block) + 1 > m_Blocks.size())
        ResizeBlocks(size_t(block) + 1);
    *begin = m_Blocks[size_t(block)];
    *end = *begin + kCacheSize;
    ++m_LockCount;
}

void BlockMemoryCacheWriter::CompleteWriting(size_t size)
{
    m_FileLength = size;
    // Keeps one block more than the full ones: 600 bytes leave 3 blocks, 512 also leave 3, and 0
    // leave 1.
    ResizeBlocks(size / kCacheSize + 1);
}
