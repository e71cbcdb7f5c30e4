/*
 * Serves a byte vector as blocks without copying on a lock: the window points straight into the
 * vector's storage.
 */
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"

#include <cstring>

// Only the bytes the vector holds are copied.
void MemoryCacheReader::DirectRead(void* buffer, size_t position, size_t size)
{
    if (position >= m_Data.size())
        return;
    const size_t available = m_Data.size() - position;
    memcpy(buffer, m_Data.data() + position, size < available ? size : available);
}

// Blocks past the end have an empty window.
void MemoryCacheReader::LockCacheBlock(int block, uint8_t** begin, uint8_t** end)
{
    static uint8_t s_Empty[1];
    // Counted for empty windows too, because UnlockCacheBlock lowers the count whatever the block.
    ++m_LockCount;
    const size_t start = size_t(block) * kCacheSize;
    if (block < 0 || start >= m_Data.size())
    {
        *begin = *end = s_Empty;
        return;
    }
    // A vector of 300 bytes gives block 1 a window of 44.
    const size_t available = m_Data.size() - start;
    *begin = const_cast<uint8_t*>(m_Data.data()) + start;
    *end = *begin + (available < size_t(kCacheSize) ? available : size_t(kCacheSize));
}
