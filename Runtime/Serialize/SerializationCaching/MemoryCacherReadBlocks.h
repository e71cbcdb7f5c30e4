/*
 * Puts blocks of memory behind the CacheReaderBase interface, so that code written for that base
 * reads them through the same calls as other sources.
 */
#pragma once

// A block source over equal-size blocks already in memory, which it does not own.

#include "Runtime/Serialize/SerializationCaching/CacheReaderBase.h"

class MemoryCacherReadBlocks : public CacheReaderBase
{
public:
    // The table is not copied, so it must outlive this object.
    MemoryCacherReadBlocks(uint8_t** blocks, size_t length, size_t cacheSize);

    void DirectRead(void* buffer, size_t position, size_t size) override;
    void LockCacheBlock(int block, uint8_t** begin, uint8_t** end) override;
    void UnlockCacheBlock(int) override {}
    size_t GetCacheSize() const override { return m_CacheSize; }
    std::string GetPathName() const override { return "none"; }
    size_t GetFileLength() const override { return m_Length; }
    // Gives the first block only; the others may lie elsewhere in memory.
    void* GetAddressOfMemory() override { return m_Blocks != nullptr ? m_Blocks[0] : nullptr; }

private:
    uint8_t** m_Blocks;
    size_t m_Length;
    size_t m_CacheSize;
};
