/*
 * Lends out windows into a vector that grows as later blocks are locked.
 */
#include "Runtime/Serialize/SerializationCaching/MemoryCacheWriter.h"

void MemoryCacheWriter::CompleteWriting(size_t size)
{
    m_Data.resize_uninitialized(size);
    m_Data.shrink_to_fit();
}

void MemoryCacheWriter::LockCacheBlock(int block, uint8_t** begin, uint8_t** end)
{
    ++m_LockCount;
    const size_t needed = (size_t(block) + 1) * kCacheSize;
    // Growing may move the storage, so window pointers from an earlier lock must not be used
    // afterwards.
    if (m_Data.size() < needed)
        m_Data.resize_uninitialized(needed, true);
    *begin = m_Data.data() + size_t(block) * kCacheSize;
    *end = *begin + kCacheSize;
}
