/*
 * Lets a reader walk a byte vector through the same block interface as a file, with a lock count
 * that returns to zero when locks and unlocks balance.
 */
#pragma once

// A block source over a byte vector in memory (not owned), in 256-byte blocks.

#include "Runtime/Serialize/SerializationCaching/CacheReaderBase.h"
#include "Runtime/Utilities/dynamic_array.h"

class MemoryCacheReader : public CacheReaderBase
{
public:
    explicit MemoryCacheReader(const dynamic_array<uint8_t>& data) : m_Data(data), m_LockCount(0) {}

    void DirectRead(void* buffer, size_t position, size_t size) override;
    void LockCacheBlock(int block, uint8_t** begin, uint8_t** end) override;
    void UnlockCacheBlock(int) override { --m_LockCount; }
    size_t GetCacheSize() const override { return kCacheSize; }
    std::string GetPathName() const override { return "MemoryStream"; }
    size_t GetFileLength() const override { return m_Data.size(); }
    void* GetAddressOfMemory() override { return const_cast<uint8_t*>(m_Data.data()); }

    int GetLockCount() const { return m_LockCount; }

    enum { kCacheSize = 256 };

private:
    // Held by reference: the vector must outlive this object, and must not be resized while a
    // block is locked, as the window points into its storage.
    const dynamic_array<uint8_t>& m_Data;
    int m_LockCount;
};
