#include "Runtime/Utilities/HashFunctions.h"

static constexpr std::array<uint32_t, 256> MakeCRCTable()
{
    std::array<uint32_t, 256> table {};
    for (uint32_t i = 0; i < 256; ++i)
    {
        uint32_t value = i << 24;
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 0x80000000u) ? (value << 1) ^ 0x04C11DB7u : value << 1;
        table[i] = value;
    }
    return table;
}

constexpr std::array<uint32_t, 256> crc32_table = MakeCRCTable();

uint32_t CRCFeed(uint32_t crc, const void* data, size_t length)
{
    // The table is built most-significant-bit first but applied with the reflected
    // update; stored values depend on this mix, so it stays.
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < length; ++i)
        crc = (crc >> 8) ^ crc32_table[(crc ^ bytes[i]) & 0xFF];
    return crc;
}

uint32_t ComputeNameCRC32(const char* text)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c != 0; ++c)
    {
        crc ^= *c;
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

uint32_t FNVHash(const char* text)
{
    uint32_t hash = 0x811C9DC5u;
    // Bytes are taken as signed chars: 0x80-0xFF mix in sign-extended.
    for (const signed char* c = reinterpret_cast<const signed char*>(text); *c != 0; ++c)
        hash = (hash ^ static_cast<uint32_t>(static_cast<int32_t>(*c))) * 0x01000193u;

    hash += hash << 13;
    hash ^= hash >> 7;
    hash += hash << 3;
    hash ^= hash >> 17;
    hash += hash << 5;
    return hash;
}
