/*
 * Hashes bytes and text into CRC-32 ids, one byte at a time through a shared 256-entry table.
 * init_table has to run before the first byte is hashed: process_byte reads the table without
 * looking at initialized, and zero entries would give other ids. Paths grow from a copy of the
 * parent's running state.
 */
#include "Runtime/kinetra/generic/crc32.h"

namespace kinetra
{
uint32_t crc32_table_t::table[256];
bool crc32_table_t::initialized = false;

namespace
{
    uint32_t Reflect(uint32_t value, int bits)
    {
        uint32_t reflected = 0;
        for (int i = 0; i < bits; ++i)
            if ((value >> i) & 1u)
                reflected |= 1u << (bits - 1 - i);
        return reflected;
    }
}

// The table is made most-significant-bit first and mirrored into the reflected form,
// which gives the same entries as the usual reflected loop.
void crc32_table_t::init_table()
{
    for (uint32_t i = 0; i < 256; ++i)
    {
        uint32_t c = i << 24;
        for (int k = 0; k < 8; ++k)
            c = (c & 0x80000000u) != 0 ? (c << 1) ^ 0x04C11DB7u : c << 1;
        // For i = 1 the eight shifts end in 0x04C11DB7, so entry Reflect(1, 8) = 128 becomes
        // 0xEDB88320.
        table[Reflect(i, 8)] = Reflect(c, 32);
    }
    initialized = true;
}

void crc32::process_bytes(const void* data, size_t size)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i)
        process_byte(bytes[i]);
}

void crc32::process_text(const char* text)
{
    // Stops at the NUL, which is not hashed; text must not be null.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p)
        process_byte(*p);
}

uint32_t ComputeCRC32(const char* text)
{
    crc32 crc;
    crc.process_text(text);
    return crc.checksum();
}

uint32_t ComputeCRC32(const void* data, size_t size)
{
    crc32 crc;
    crc.process_bytes(data, size);
    return crc.checksum();
}
}

kinetra::crc32 AppendPathToHash(const kinetra::crc32& parent, const char* name)
{
    kinetra::crc32 child = parent;
    if (!child.empty())
        child.process_byte('/');
    child.process_text(name);
    return child;
}
