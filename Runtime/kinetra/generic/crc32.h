#pragma once

// The CRC-32 behind every name id of the animation system (paths, fields, keywords,
// parameters). It is the reflected 0x04C11DB7 CRC that zlib computes, kept as a
// running value so hierarchy walks extend a parent's hash instead of rehashing.

#include <cstddef>
#include <cstdint>

namespace kinetra
{
struct crc32_table_t
{
    static uint32_t table[256];
    static bool initialized;
    // Built at start-up (binding cache and Animator class initialisation); idempotent.
    static void init_table();
};

// The running (not yet complemented) state; checksum() is the id.
class crc32
{
public:
    crc32() : m_Value(0xFFFFFFFFu) {}
    explicit crc32(uint32_t running) : m_Value(running) {}

    void process_byte(uint8_t byte) { m_Value = (m_Value >> 8) ^ crc32_table_t::table[(m_Value ^ byte) & 0xFFu]; }
    void process_bytes(const void* data, size_t size);
    void process_text(const char* text);

    uint32_t running() const { return m_Value; }
    uint32_t checksum() const { return ~m_Value; }
    bool empty() const { return m_Value == 0xFFFFFFFFu; }

private:
    uint32_t m_Value;
};

// The id of a whole text; the empty text is 0.
uint32_t ComputeCRC32(const char* text);
uint32_t ComputeCRC32(const void* data, size_t size);
}

// A child's running hash: the parent's extended by "/" and the name, the "/" left out
// while nothing was hashed yet, so the animated root (empty path) keeps id 0.
kinetra::crc32 AppendPathToHash(const kinetra::crc32& parent, const char* name);
