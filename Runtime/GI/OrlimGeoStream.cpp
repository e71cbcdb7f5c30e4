/*
 * Turns element-based reads and writes into file accesses at an explicit position, with one small
 * cache between. Both directions share the position, the cache window and the error flag. Small
 * writes stay in memory until a later write does not fit or FlushWriteCache runs, so flush after
 * the last write.
 */
#include "Runtime/GI/OrlimGeoStream.h"

#include <cstring>
#include "Runtime/VirtualFileSystem/FileAccessor.h"

OrlimGeoStream::OrlimGeoStream(FileAccessor& accessor)
    : m_Accessor(accessor), m_Ok(true), m_Eof(false), m_Position(0), m_CacheStart(0), m_CacheSize(0)
{
}

size_t OrlimGeoStream::Read(void* destination, size_t size, size_t count)
{
    const uint64_t length = uint64_t(size) * count;
    if (length == 0)
        return 0;
    // A product that wraps cannot be a real request.
    if (size != 0 && length / size != count)
    {
        m_Ok = false;
        return 0;
    }
    if (!InCache(length))
    {
        // Rounds down to the block start and refills only if the request ends inside that block.
        // Position 5000 with 100 bytes loads 4096 to 8191 and copies from offset 904; position
        // 4000 with 200 bytes crosses a boundary and goes straight to the file.
        const uint64_t block = m_Position & ~uint64_t(kCacheSize - 1);
        if (m_Position + length <= block + kCacheSize)
        {
            uint64_t got = 0;
            if (!m_Accessor.Read(block, kCacheSize, m_Cache, &got))
            {
                // The failed read may have overwritten part of the buffer, so its old contents no
                // longer count.
                m_CacheSize = 0;
                m_Ok = false;
                return 0;
            }
            m_CacheStart = block;
            m_CacheSize = got;
        }
    }
    if (InCache(length))
    {
        memcpy(destination, m_Cache + (m_Position - m_CacheStart), size_t(length));
        m_Position += length;
        return count;
    }
    uint64_t got = 0;
    if (!m_Accessor.Read(m_Position, length, destination, &got) || got < length)
    {
        m_Ok = false;
        // Counts whole elements only, and the position stays where it was.
        return size_t(got / size);
    }
    m_Position += length;
    return count;
}

size_t OrlimGeoStream::Write(const void* source, size_t size, size_t count)
{
    const uint64_t length = uint64_t(size) * count;
    // The last condition forbids a gap: with 100 bytes cached from 0, a write at 200 flushes first
    // and restarts the window there, or bytes 100 to 199 would go out undefined.
    const bool fits = m_Position >= m_CacheStart && m_Position + length <= m_CacheStart + kCacheSize && m_Position <= m_CacheStart + m_CacheSize;
    if (!fits)
    {
        if (m_CacheSize != 0)
        {
            uint64_t written = 0;
            if (!m_Accessor.Write(m_CacheStart, m_CacheSize, m_Cache, &written) || written != m_CacheSize)
            {
                m_Ok = false;
                return 0;
            }
            m_CacheSize = 0;
        }
        m_CacheStart = m_Position;
    }
    if (length <= kCacheSize)
    {
        const uint64_t offset = m_Position - m_CacheStart;
        memcpy(m_Cache + offset, source, size_t(length));
        if (offset + length > m_CacheSize)
            m_CacheSize = offset + length;
        m_Position += length;
        return count;
    }
    uint64_t written = 0;
    if (!m_Accessor.Write(m_Position, length, source, &written) || written != length)
    {
        m_Ok = false;
        return 0;
    }
    m_Position += length;
    return count;
}

bool OrlimGeoStream::FlushWriteCache()
{
    if (m_CacheSize == 0)
        return true;
    uint64_t written = 0;
    if (!m_Accessor.Write(m_CacheStart, m_CacheSize, m_Cache, &written) || written != m_CacheSize)
        return false;
    // Reached only after a full write; on failure the bytes stay cached, so the call can be
    // repeated.
    m_CacheSize = 0;
    return true;
}
