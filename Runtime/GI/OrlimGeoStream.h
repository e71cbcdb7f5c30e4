#pragma once

// The GI kit's stream over an open engine file. Reads and writes go through one
// 4096-byte cache aligned to 4096-byte blocks; a request that the cache cannot hold
// goes straight to the file. Errors are sticky: once IsOk is false it stays false.

#include <cstdint>
#include "PlatformLayer/Enlighten/Enlighten.h"

class FileAccessor;

class OrlimGeoStream : public Geo::IGeoStream
{
public:
    enum { kCacheSize = 4096 };

    // The accessor stays the caller's, open and unclosed.
    explicit OrlimGeoStream(FileAccessor& accessor);
    ~OrlimGeoStream() override {}

    size_t Write(const void* source, size_t size, size_t count) override;
    size_t Read(void* destination, size_t size, size_t count) override;
    uint64_t GetPosition() const override { return m_Position; }
    // Neither flushes nor checks: a later read or write finds out.
    bool SetPosition(uint64_t position) override
    {
        m_Position = position;
        return true;
    }
    bool IsEof() const override { return m_Eof; }
    bool IsOk() const override { return m_Ok; }

    // Writes what the cache holds; destruction does not.
    bool FlushWriteCache();

private:
    bool InCache(uint64_t length) const { return m_Position >= m_CacheStart && m_Position + length <= m_CacheStart + m_CacheSize; }

    FileAccessor& m_Accessor;
    bool m_Ok;
    bool m_Eof;
    uint64_t m_Position;
    uint64_t m_CacheStart;
    uint64_t m_CacheSize;
    unsigned char m_Cache[kCacheSize];
};
