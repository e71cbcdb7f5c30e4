#include "Runtime/Utilities/SpookyHash.h"
#include <cstring>

namespace
{
const uint64_t kConst = 0xDEADBEEFDEADBEEFull;

inline uint64_t Rot64(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

inline uint64_t Load64(const uint8_t* p)
{
    uint64_t value;
    memcpy(&value, p, 8);
    return value;
}

inline uint32_t Load32(const uint8_t* p)
{
    uint32_t value;
    memcpy(&value, p, 4);
    return value;
}

void EndPartial(uint64_t* h)
{
    h[11] += h[1]; h[2] ^= h[11]; h[1] = Rot64(h[1], 44);
    h[0] += h[2]; h[3] ^= h[0]; h[2] = Rot64(h[2], 15);
    h[1] += h[3]; h[4] ^= h[1]; h[3] = Rot64(h[3], 34);
    h[2] += h[4]; h[5] ^= h[2]; h[4] = Rot64(h[4], 21);
    h[3] += h[5]; h[6] ^= h[3]; h[5] = Rot64(h[5], 38);
    h[4] += h[6]; h[7] ^= h[4]; h[6] = Rot64(h[6], 33);
    h[5] += h[7]; h[8] ^= h[5]; h[7] = Rot64(h[7], 10);
    h[6] += h[8]; h[9] ^= h[6]; h[8] = Rot64(h[8], 13);
    h[7] += h[9]; h[10] ^= h[7]; h[9] = Rot64(h[9], 38);
    h[8] += h[10]; h[11] ^= h[8]; h[10] = Rot64(h[10], 53);
    h[9] += h[11]; h[0] ^= h[9]; h[11] = Rot64(h[11], 42);
    h[10] += h[0]; h[1] ^= h[10]; h[0] = Rot64(h[0], 54);
}

void End(const uint64_t* data, uint64_t* h)
{
    for (int i = 0; i < SpookyHash::kNumVars; ++i)
        h[i] += data[i];
    EndPartial(h);
    EndPartial(h);
    EndPartial(h);
}

void MixState(const uint64_t* data, uint64_t* h)
{
    SpookyHash::Mix(data, h[0], h[1], h[2], h[3], h[4], h[5], h[6], h[7], h[8], h[9], h[10], h[11]);
}

// Mixes the whole blocks of a byte range of any alignment.
void MixBlocks(const uint8_t* p, size_t blockCount, uint64_t* h)
{
    uint64_t block[SpookyHash::kNumVars];
    for (size_t i = 0; i < blockCount; ++i, p += SpookyHash::kBlockSize)
    {
        memcpy(block, p, SpookyHash::kBlockSize);
        MixState(block, h);
    }
}

// The last partial block, zero-padded, with its length in the final byte.
void EndWithPartialBlock(const uint8_t* rest, size_t remainder, uint64_t* h)
{
    uint64_t block[SpookyHash::kNumVars];
    uint8_t* bytes = reinterpret_cast<uint8_t*>(block);
    memcpy(bytes, rest, remainder);
    memset(bytes + remainder, 0, SpookyHash::kBlockSize - remainder);
    bytes[SpookyHash::kBlockSize - 1] = static_cast<uint8_t>(remainder);
    End(block, h);
}

void InitState(uint64_t seed1, uint64_t seed2, uint64_t* h)
{
    h[0] = h[3] = h[6] = h[9] = seed1;
    h[1] = h[4] = h[7] = h[10] = seed2;
    h[2] = h[5] = h[8] = h[11] = kConst;
}

inline void ShortMix(uint64_t& h0, uint64_t& h1, uint64_t& h2, uint64_t& h3)
{
    h2 = Rot64(h2, 50); h2 += h3; h0 ^= h2;
    h3 = Rot64(h3, 52); h3 += h0; h1 ^= h3;
    h0 = Rot64(h0, 30); h0 += h1; h2 ^= h0;
    h1 = Rot64(h1, 41); h1 += h2; h3 ^= h1;
    h2 = Rot64(h2, 54); h2 += h3; h0 ^= h2;
    h3 = Rot64(h3, 48); h3 += h0; h1 ^= h3;
    h0 = Rot64(h0, 38); h0 += h1; h2 ^= h0;
    h1 = Rot64(h1, 37); h1 += h2; h3 ^= h1;
    h2 = Rot64(h2, 62); h2 += h3; h0 ^= h2;
    h3 = Rot64(h3, 34); h3 += h0; h1 ^= h3;
    h0 = Rot64(h0, 5); h0 += h1; h2 ^= h0;
    h1 = Rot64(h1, 36); h1 += h2; h3 ^= h1;
}

inline void ShortEnd(uint64_t& h0, uint64_t& h1, uint64_t& h2, uint64_t& h3)
{
    h3 ^= h2; h2 = Rot64(h2, 15); h3 += h2;
    h0 ^= h3; h3 = Rot64(h3, 52); h0 += h3;
    h1 ^= h0; h0 = Rot64(h0, 26); h1 += h0;
    h2 ^= h1; h1 = Rot64(h1, 51); h2 += h1;
    h3 ^= h2; h2 = Rot64(h2, 28); h3 += h2;
    h0 ^= h3; h3 = Rot64(h3, 9); h0 += h3;
    h1 ^= h0; h0 = Rot64(h0, 47); h1 += h0;
    h2 ^= h1; h1 = Rot64(h1, 54); h2 += h1;
    h3 ^= h2; h2 = Rot64(h2, 32); h3 += h2;
    h0 ^= h3; h3 = Rot64(h3, 25); h0 += h3;
    h1 ^= h0; h0 = Rot64(h0, 63); h1 += h0;
}
}

void SpookyHash::Mix(const uint64_t* data, uint64_t& s0, uint64_t& s1, uint64_t& s2, uint64_t& s3, uint64_t& s4, uint64_t& s5,
                     uint64_t& s6, uint64_t& s7, uint64_t& s8, uint64_t& s9, uint64_t& s10, uint64_t& s11)
{
    s0 += data[0]; s2 ^= s10; s11 ^= s0; s0 = Rot64(s0, 11); s11 += s1;
    s1 += data[1]; s3 ^= s11; s0 ^= s1; s1 = Rot64(s1, 32); s0 += s2;
    s2 += data[2]; s4 ^= s0; s1 ^= s2; s2 = Rot64(s2, 43); s1 += s3;
    s3 += data[3]; s5 ^= s1; s2 ^= s3; s3 = Rot64(s3, 31); s2 += s4;
    s4 += data[4]; s6 ^= s2; s3 ^= s4; s4 = Rot64(s4, 17); s3 += s5;
    s5 += data[5]; s7 ^= s3; s4 ^= s5; s5 = Rot64(s5, 28); s4 += s6;
    s6 += data[6]; s8 ^= s4; s5 ^= s6; s6 = Rot64(s6, 39); s5 += s7;
    s7 += data[7]; s9 ^= s5; s6 ^= s7; s7 = Rot64(s7, 57); s6 += s8;
    s8 += data[8]; s10 ^= s6; s7 ^= s8; s8 = Rot64(s8, 55); s7 += s9;
    s9 += data[9]; s11 ^= s7; s8 ^= s9; s9 = Rot64(s9, 54); s8 += s10;
    s10 += data[10]; s0 ^= s8; s9 ^= s10; s10 = Rot64(s10, 22); s9 += s11;
    s11 += data[11]; s1 ^= s9; s10 ^= s11; s11 = Rot64(s11, 46); s10 += s0;
}

void SpookyHash::Short(const void* message, size_t length, uint64_t* hash1, uint64_t* hash2)
{
    const uint8_t* p = static_cast<const uint8_t*>(message);
    size_t remainder = length % 32;
    uint64_t a = *hash1;
    uint64_t b = *hash2;
    uint64_t c = kConst;
    uint64_t d = kConst;

    if (length > 15)
    {
        const uint8_t* end = p + (length / 32) * 32;
        for (; p < end; p += 32)
        {
            c += Load64(p);
            d += Load64(p + 8);
            ShortMix(a, b, c, d);
            a += Load64(p + 16);
            b += Load64(p + 24);
        }
        if (remainder >= 16)
        {
            c += Load64(p);
            d += Load64(p + 8);
            ShortMix(a, b, c, d);
            p += 16;
            remainder -= 16;
        }
    }

    d += static_cast<uint64_t>(length) << 56;
    switch (remainder)
    {
        case 15: d += static_cast<uint64_t>(p[14]) << 48; [[fallthrough]];
        case 14: d += static_cast<uint64_t>(p[13]) << 40; [[fallthrough]];
        case 13: d += static_cast<uint64_t>(p[12]) << 32; [[fallthrough]];
        case 12: d += Load32(p + 8); c += Load64(p); break;
        case 11: d += static_cast<uint64_t>(p[10]) << 16; [[fallthrough]];
        case 10: d += static_cast<uint64_t>(p[9]) << 8; [[fallthrough]];
        case 9: d += static_cast<uint64_t>(p[8]); [[fallthrough]];
        case 8: c += Load64(p); break;
        case 7: c += static_cast<uint64_t>(p[6]) << 48; [[fallthrough]];
        case 6: c += static_cast<uint64_t>(p[5]) << 40; [[fallthrough]];
        case 5: c += static_cast<uint64_t>(p[4]) << 32; [[fallthrough]];
        case 4: c += Load32(p); break;
        case 3: c += static_cast<uint64_t>(p[2]) << 16; [[fallthrough]];
        case 2: c += static_cast<uint64_t>(p[1]) << 8; [[fallthrough]];
        case 1: c += static_cast<uint64_t>(p[0]); break;
        case 0: c += kConst; d += kConst;
    }
    ShortEnd(a, b, c, d);
    *hash1 = a;
    *hash2 = b;
}

void SpookyHash::Hash128(const void* message, size_t length, uint64_t* hash1, uint64_t* hash2)
{
    if (length < kBufferSize)
    {
        Short(message, length, hash1, hash2);
        return;
    }

    uint64_t h[kNumVars];
    InitState(*hash1, *hash2, h);
    const uint8_t* p = static_cast<const uint8_t*>(message);
    const size_t blockCount = length / kBlockSize;
    MixBlocks(p, blockCount, h);
    EndWithPartialBlock(p + blockCount * kBlockSize, length - blockCount * kBlockSize, h);
    *hash1 = h[0];
    *hash2 = h[1];
}

void SpookyHash::Init(uint64_t seed1, uint64_t seed2)
{
    m_Length = 0;
    m_Remainder = 0;
    m_State[0] = seed1;
    m_State[1] = seed2;
}

void SpookyHash::Update(const void* message, size_t length)
{
    const uint8_t* p = static_cast<const uint8_t*>(message);
    uint8_t* buffered = reinterpret_cast<uint8_t*>(m_Data);
    const size_t newLength = length + m_Remainder;

    // Too short to mix yet: keep it for later.
    if (newLength < kBufferSize)
    {
        memcpy(buffered + m_Remainder, p, length);
        m_Length += length;
        m_Remainder = static_cast<uint8_t>(newLength);
        return;
    }

    uint64_t h[kNumVars];
    if (m_Length < kBufferSize)
        InitState(m_State[0], m_State[1], h);
    else
        memcpy(h, m_State, sizeof(h));
    m_Length += length;

    if (m_Remainder != 0)
    {
        const size_t prefix = kBufferSize - m_Remainder;
        memcpy(buffered + m_Remainder, p, prefix);
        MixState(m_Data, h);
        MixState(m_Data + kNumVars, h);
        p += prefix;
        length -= prefix;
    }

    const size_t blockCount = length / kBlockSize;
    MixBlocks(p, blockCount, h);
    const size_t remainder = length - blockCount * kBlockSize;
    memcpy(m_Data, p + blockCount * kBlockSize, remainder);
    m_Remainder = static_cast<uint8_t>(remainder);
    memcpy(m_State, h, sizeof(h));
}

void SpookyHash::Final(uint64_t* hash1, uint64_t* hash2)
{
    if (m_Length < kBufferSize)
    {
        *hash1 = m_State[0];
        *hash2 = m_State[1];
        Short(m_Data, m_Length, hash1, hash2);
        return;
    }

    uint64_t h[kNumVars];
    memcpy(h, m_State, sizeof(h));
    const uint64_t* data = m_Data;
    size_t remainder = m_Remainder;
    // The buffer may hold one whole block besides the partial one.
    if (remainder >= kBlockSize)
    {
        MixState(data, h);
        data += kNumVars;
        remainder -= kBlockSize;
    }
    EndWithPartialBlock(reinterpret_cast<const uint8_t*>(data), remainder, h);
    *hash1 = h[0];
    *hash2 = h[1];
}
