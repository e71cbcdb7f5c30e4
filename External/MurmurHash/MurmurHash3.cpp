/*
 * Hashes a byte buffer into 4 or 16 bytes written to out. Each hash function consumes whole
 * blocks, zero-pads what is left through LoadTail, XORs in the length and finishes with FMix32 or
 * FMix64. The MixK helpers scramble one input lane before it is XORed into its state word, and
 * tail lanes go through the same helpers as block lanes. State is local to the call.
 */
#include "External/MurmurHash/MurmurHash3.h"
#include <cstring>

namespace
{
// For both rotations r must lie strictly between 0 and the word width: r = 0 would shift right by
// the full width, which is undefined.
inline uint32_t Rotl32(uint32_t x, int r) { return (x << r) | (x >> (32 - r)); }
inline uint64_t Rotl64(uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }

// Multiplication carries changes only towards higher bits, so the right shifts between the
// multiplications bring them back down. Each step is reversible, so different inputs give
// different outputs.
inline uint32_t FMix32(uint32_t h)
{
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}

inline uint64_t FMix64(uint64_t k)
{
    k ^= k >> 33;
    k *= 0xFF51AFD7ED558CCDull;
    k ^= k >> 33;
    k *= 0xC4CEB9FE1A85EC53ull;
    k ^= k >> 33;
    return k;
}

// The tail bytes, zero-padded: each lane that holds a byte is then mixed like a block lane.
template<class Word, int kLanes>
void LoadTail(const uint8_t* tail, int tailLength, Word (&k)[kLanes])
{
    uint8_t padded[sizeof(Word) * kLanes] = {};
    // The callers' masks keep tailLength below the block size, so the copy fits. Loading a full
    // block straight from tail would read past the end of the key.
    memcpy(padded, tail, tailLength);
    memcpy(k, padded, sizeof(padded));
}

const uint32_t kC1_32 = 0xCC9E2D51u;
const uint32_t kC2_32 = 0x1B873593u;

inline uint32_t MixK1_x86_32(uint32_t k) { return Rotl32(k * kC1_32, 15) * kC2_32; }

const uint32_t kC1_128 = 0x239B961Bu;
const uint32_t kC2_128 = 0xAB0E9789u;
const uint32_t kC3_128 = 0x38B34AE5u;
const uint32_t kC4_128 = 0xA1E38B93u;

inline uint32_t MixK1_x86_128(uint32_t k) { return Rotl32(k * kC1_128, 15) * kC2_128; }
inline uint32_t MixK2_x86_128(uint32_t k) { return Rotl32(k * kC2_128, 16) * kC3_128; }
inline uint32_t MixK3_x86_128(uint32_t k) { return Rotl32(k * kC3_128, 17) * kC4_128; }
inline uint32_t MixK4_x86_128(uint32_t k) { return Rotl32(k * kC4_128, 18) * kC1_128; }

const uint64_t kC1_64 = 0x87C37B91114253D5ull;
const uint64_t kC2_64 = 0x4CF5AD432745937Full;

inline uint64_t MixK1_x64_128(uint64_t k) { return Rotl64(k * kC1_64, 31) * kC2_64; }
inline uint64_t MixK2_x64_128(uint64_t k) { return Rotl64(k * kC2_64, 33) * kC1_64; }
}

void MurmurHash3_x86_32(const void* key, int length, uint32_t seed, void* out)
{
    const uint8_t* data = static_cast<const uint8_t*>(key);
    const int blockCount = length / 4;
    uint32_t h1 = seed;

    for (int i = 0; i < blockCount; ++i)
    {
        uint32_t k1;
        memcpy(&k1, data + i * 4, 4);
        h1 ^= MixK1_x86_32(k1);
        h1 = Rotl32(h1, 13);
        h1 = h1 * 5 + 0xE6546B64u;
    }

    const int tailLength = length & 3;
    if (tailLength != 0)
    {
        uint32_t k[1];
        LoadTail(data + blockCount * 4, tailLength, k);
        h1 ^= MixK1_x86_32(k[0]);
    }

    h1 ^= static_cast<uint32_t>(length);
    h1 = FMix32(h1);
    memcpy(out, &h1, 4);
}

void MurmurHash3_x86_128(const void* key, int length, uint32_t seed, void* out)
{
    const uint8_t* data = static_cast<const uint8_t*>(key);
    const int blockCount = length / 16;
    uint32_t h1 = seed, h2 = seed, h3 = seed, h4 = seed;

    for (int i = 0; i < blockCount; ++i)
    {
        uint32_t k[4];
        memcpy(k, data + i * 16, 16);

        h1 ^= MixK1_x86_128(k[0]);
        // h1 adds the h2 of the previous round, while h4 below adds the h1 already updated in this
        // one, so the statements cannot be reordered.
        h1 = Rotl32(h1, 19); h1 += h2; h1 = h1 * 5 + 0x561CCD1Bu;
        h2 ^= MixK2_x86_128(k[1]);
        h2 = Rotl32(h2, 17); h2 += h3; h2 = h2 * 5 + 0x0BCAA747u;
        h3 ^= MixK3_x86_128(k[2]);
        h3 = Rotl32(h3, 15); h3 += h4; h3 = h3 * 5 + 0x96CD1C35u;
        h4 ^= MixK4_x86_128(k[3]);
        h4 = Rotl32(h4, 13); h4 += h1; h4 = h4 * 5 + 0x32AC3B17u;
    }

    const int tailLength = length & 15;
    if (tailLength != 0)
    {
        uint32_t k[4];
        LoadTail(data + blockCount * 16, tailLength, k);
        // A lane is mixed if a tail byte reaches it: 9 bytes fill lanes 0 and 1 and start lane 2,
        // so lane 3 is skipped. A zero lane would mix to 0 and change nothing.
        if (tailLength > 12) h4 ^= MixK4_x86_128(k[3]);
        if (tailLength > 8) h3 ^= MixK3_x86_128(k[2]);
        if (tailLength > 4) h2 ^= MixK2_x86_128(k[1]);
        h1 ^= MixK1_x86_128(k[0]);
    }

    const uint32_t len = static_cast<uint32_t>(length);
    h1 ^= len; h2 ^= len; h3 ^= len; h4 ^= len;
    // h1 collects the sum of the four words and is then added to the others, so each word depends
    // on all lanes before FMix32. The same sums afterwards combine the finished words.
    h1 += h2; h1 += h3; h1 += h4;
    h2 += h1; h3 += h1; h4 += h1;
    h1 = FMix32(h1); h2 = FMix32(h2); h3 = FMix32(h3); h4 = FMix32(h4);
    h1 += h2; h1 += h3; h1 += h4;
    h2 += h1; h3 += h1; h4 += h1;

    const uint32_t result[4] = { h1, h2, h3, h4 };
    memcpy(out, result, 16);
}

void MurmurHash3_x64_128(const void* key, int length, uint32_t seed, void* out)
{
    const uint8_t* data = static_cast<const uint8_t*>(key);
    const int blockCount = length / 16;
    uint64_t h1 = seed, h2 = seed;

    for (int i = 0; i < blockCount; ++i)
    {
        uint64_t k[2];
        memcpy(k, data + i * 16, 16);

        h1 ^= MixK1_x64_128(k[0]);
        h1 = Rotl64(h1, 27); h1 += h2; h1 = h1 * 5 + 0x52DCE729u;
        h2 ^= MixK2_x64_128(k[1]);
        // h2 adds the h1 updated just above, not its value from the previous round.
        h2 = Rotl64(h2, 31); h2 += h1; h2 = h2 * 5 + 0x38495AB5u;
    }

    const int tailLength = length & 15;
    if (tailLength != 0)
    {
        uint64_t k[2];
        LoadTail(data + blockCount * 16, tailLength, k);
        if (tailLength > 8) h2 ^= MixK2_x64_128(k[1]);
        h1 ^= MixK1_x64_128(k[0]);
    }

    const uint64_t len = static_cast<uint64_t>(length);
    h1 ^= len; h2 ^= len;
    // The second sum uses the new h1: a pair (a, b) becomes (a + b, a + 2b).
    h1 += h2; h2 += h1;
    h1 = FMix64(h1); h2 = FMix64(h2);
    h1 += h2; h2 += h1;

    const uint64_t result[2] = { h1, h2 };
    memcpy(out, result, 16);
}
