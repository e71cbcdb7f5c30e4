#pragma once

// A block sink into a byte vector in memory (not owned), in 256-byte blocks; the
// vector grows by doubling and is cut to the written size when writing completes.

#include "Runtime/Serialize/SerializationCaching/CacheWriterBase.h"
#include "Runtime/Utilities/dynamic_array.h"

class MemoryCacheWriter : public CacheWriterBase
{
public:
    explicit MemoryCacheWriter(dynamic_array<uint8_t>& data) : m_Data(data), m_LockCount(0) {}

    void CompleteWriting(size_t size) override;
    void LockCacheBlock(int block, uint8_t** begin, uint8_t** end) override;
    void UnlockCacheBlock(int) override { --m_LockCount; }
    size_t GetCacheSize() const override { return kCacheSize; }
    std::string GetPathName() const override { return "MemoryStream"; }
    size_t GetFileLength() const override { return m_Data.size(); }

    int GetLockCount() const { return m_LockCount; }

    enum { kCacheSize = 256 };

private:
    dynamic_array<uint8_t>& m_Data;
    int m_LockCount;
};
