/*
 * Hashes a byte buffer four bytes at a time, folds in up to three leftover bytes, then scrambles
 * the result.
 */
#include "External/MurmurHash/MurmurHash1.h"
#include <cstring>

static inline uint32_t Load32(const unsigned char* p)
{
    uint32_t value;
    memcpy(&value, p, 4);
    return value;
}

uint32_t MurmurHash1(const void* key, int length, uint32_t seed)
{
    const uint32_t m = 0xC6A4A793u;
    const int r = 16;
    uint32_t h = seed ^ (static_cast<uint32_t>(length) * m);
    const unsigned char* data = static_cast<const unsigned char*>(key);

    for (; length >= 4; data += 4, length -= 4)
    {
        h += Load32(data);
        h *= m;
        h ^= h >> r;
    }

    // The cases fall through so that all leftover bytes are added before one shared mix. A length
    // that is a multiple of four matches no case and skips that mix.
    switch (length)
    {
        case 3: h += static_cast<uint32_t>(data[2]) << 16; [[fallthrough]];
        case 2: h += static_cast<uint32_t>(data[1]) << 8; [[fallthrough]];
        case 1:
            h += data[0];
            h *= m;
            h ^= h >> r;
    }

    h *= m;
    h ^= h >> 10;
    h *= m;
    h ^= h >> 17;
    return h;
}

// Reads go through memcpy, so any alignment is served by the one loop above.
uint32_t MurmurHash1Aligned(const void* key, int length, uint32_t seed)
{
    return MurmurHash1(key, length, seed);
}
