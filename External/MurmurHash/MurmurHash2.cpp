/*
 * Computes 32-bit and 64-bit hashes of a byte buffer from a few shared steps. The 32-bit forms and
 * MurmurHash64B pass each four-byte word through MMix, which scrambles the word and folds it into
 * a running state, and they gather leftover bytes with Tail32. MurmurHash64A instead takes
 * eight-byte words and has its own multiplier. State lives in locals, so calls share nothing but
 * constants.
 */
#include "External/MurmurHash/MurmurHash2.h"
#include <cstring>

namespace
{
const uint32_t kM = 0x5BD1E995u;
const int kR = 24;

inline uint32_t Load32(const unsigned char* p)
{
    // Going through memcpy keeps the read valid at any alignment, which dereferencing a cast
    // pointer would not be.
    uint32_t value;
    memcpy(&value, p, 4);
    return value;
}

inline uint64_t Load64(const unsigned char* p)
{
    uint64_t value;
    memcpy(&value, p, 8);
    return value;
}

inline uint32_t MixBlock(uint32_t k)
{
    k *= kM;
    k ^= k >> kR;
    return k * kM;
}

inline void MMix(uint32_t& h, uint32_t k)
{
    h = (h * kM) ^ MixBlock(k);
}

// Up to three trailing bytes, little-endian.
inline uint32_t Tail32(const unsigned char* data, int length)
{
    uint32_t t = 0;
    switch (length)
    {
        case 3: t ^= static_cast<uint32_t>(data[2]) << 16; [[fallthrough]];
        case 2: t ^= static_cast<uint32_t>(data[1]) << 8; [[fallthrough]];
        case 1: t ^= data[0];
    }
    return t;
}
}

uint32_t MurmurHash2(const void* key, int length, uint32_t seed)
{
    // The length goes in first here, whereas MurmurHash2A mixes it in last.
    uint32_t h = seed ^ static_cast<uint32_t>(length);
    const unsigned char* data = static_cast<const unsigned char*>(key);

    for (; length >= 4; data += 4, length -= 4)
        MMix(h, Load32(data));

    if (length > 0)
    {
        h ^= Tail32(data, length);
        h *= kM;
    }

    h ^= h >> 13;
    h *= kM;
    h ^= h >> 15;
    return h;
}

uint32_t MurmurHash2A(const void* key, int length, uint32_t seed)
{
    // Saved because the loop below counts length down to the tail size.
    const uint32_t totalLength = static_cast<uint32_t>(length);
    uint32_t h = seed;
    const unsigned char* data = static_cast<const unsigned char*>(key);

    for (; length >= 4; data += 4, length -= 4)
        MMix(h, Load32(data));

    // Runs even without a tail: Tail32 then returns 0, but h is still multiplied by kM. Putting
    // this under a length check would change the hashes.
    MMix(h, Tail32(data, length));
    MMix(h, totalLength);

    h ^= h >> 13;
    h *= kM;
    h ^= h >> 15;
    return h;
}

// Byte-wise little-endian reads make MurmurHash2 itself endian- and alignment-neutral.
uint32_t MurmurHashNeutral2(const void* key, int length, uint32_t seed)
{
    return MurmurHash2(key, length, seed);
}

uint32_t MurmurHashAligned2(const void* key, int length, uint32_t seed)
{
    return MurmurHash2(key, length, seed);
}

uint64_t MurmurHash64A(const void* key, int length, uint64_t seed)
{
    const uint64_t m = 0xC6A4A7935BD1E995ull;
    const int r = 47;
    uint64_t h = seed ^ (static_cast<uint64_t>(static_cast<int64_t>(length)) * m);
    const unsigned char* data = static_cast<const unsigned char*>(key);
    // For 21 bytes, end is data + 16, and length & 7 leaves the 5 tail bytes that data then points
    // at.
    const unsigned char* end = data + (length / 8) * 8;

    for (; data != end; data += 8)
    {
        uint64_t k = Load64(data);
        k *= m;
        k ^= k >> r;
        k *= m;
        h ^= k;
        h *= m;
    }

    switch (length & 7)
    {
        case 7: h ^= static_cast<uint64_t>(data[6]) << 48; [[fallthrough]];
        case 6: h ^= static_cast<uint64_t>(data[5]) << 40; [[fallthrough]];
        case 5: h ^= static_cast<uint64_t>(data[4]) << 32; [[fallthrough]];
        case 4: h ^= static_cast<uint64_t>(data[3]) << 24; [[fallthrough]];
        case 3: h ^= static_cast<uint64_t>(data[2]) << 16; [[fallthrough]];
        case 2: h ^= static_cast<uint64_t>(data[1]) << 8; [[fallthrough]];
        case 1:
            h ^= static_cast<uint64_t>(data[0]);
            h *= m;
    }

    h ^= h >> r;
    h *= m;
    h ^= h >> r;
    return h;
}

uint64_t MurmurHash64B(const void* key, int length, uint64_t seed)
{
    uint32_t h1 = static_cast<uint32_t>(seed) ^ static_cast<uint32_t>(length);
    uint32_t h2 = static_cast<uint32_t>(seed >> 32);
    const unsigned char* data = static_cast<const unsigned char*>(key);

    // Words alternate between the halves. With 15 bytes, h1 takes bytes 0 to 3, h2 takes 4 to 7,
    // h1 takes 8 to 11, and the last three go to h2.
    for (; length >= 8; data += 8, length -= 8)
    {
        MMix(h1, Load32(data));
        MMix(h2, Load32(data + 4));
    }
    if (length >= 4)
    {
        MMix(h1, Load32(data));
        data += 4;
        length -= 4;
    }
    if (length > 0)
    {
        h2 ^= Tail32(data, length);
        h2 *= kM;
    }

    // Up to here the halves have not met. Each step feeds the half just updated into the other, so
    // the order is part of the result.
    h1 ^= h2 >> 18;
    h1 *= kM;
    h2 ^= h1 >> 22;
    h2 *= kM;
    h1 ^= h2 >> 17;
    h1 *= kM;
    h2 ^= h1 >> 19;
    h2 *= kM;
    return (static_cast<uint64_t>(h1) << 32) | h2;
}
