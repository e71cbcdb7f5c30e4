/*
 * Serves a table of memory blocks to cache readers: a lock hands out a window straight into the
 * block, and a direct read passes this same source to ReadFileCache.
 */
#include "Runtime/Serialize/SerializationCaching/MemoryCacherReadBlocks.h"

MemoryCacherReadBlocks::MemoryCacherReadBlocks(uint8_t** blocks, size_t length, size_t cacheSize)
    : m_Blocks(blocks)
    , m_Length(length)
    , m_CacheSize(cacheSize)
{
}

void MemoryCacherReadBlocks::DirectRead(void* buffer, size_t position, size_t size)
{
    ReadFileCache(*this, buffer, position, size);
}

// Blocks past the end have no pointer in the table: their window is empty.
void MemoryCacherReadBlocks::LockCacheBlock(int block, uint8_t** begin, uint8_t** end)
{
    static uint8_t s_Empty[1];
    size_t start = size_t(block) * m_CacheSize;
    if (block < 0 || start >= m_Length)
    {
        *begin = *end = s_Empty;
        return;
    }
    // The last block is cut to what remains: length 160 with blocks of 64 leaves 32 for block 2.
    size_t windowSize = m_Length - start < m_CacheSize ? m_Length - start : m_CacheSize;
    *begin = m_Blocks[block];
    *end = *begin + windowSize;
}
