/*
 * Checks the hash functions in two ways: against fixed verification codes, and by comparing hashes
 * of a misaligned buffer with those of a copy of the same bytes. Hash32 and Hash64 adapt the
 * functions that return a value to the out-pointer signature of the code table, which the
 * MurmurHash3 functions already have.
 */
#include <gtest/gtest.h>
#include <cstring>
#include "External/MurmurHash/MurmurHash1.h"
#include "External/MurmurHash/MurmurHash2.h"
#include "External/MurmurHash/MurmurHash3.h"
#include "Runtime/Testing/HashVerification.h"

namespace
{
template<uint32_t (*kHash)(const void*, int, uint32_t)>
void Hash32(const void* key, int length, uint32_t seed, void* out)
{
    uint32_t h = kHash(key, length, seed);
    memcpy(out, &h, 4);
}

template<uint64_t (*kHash)(const void*, int, uint64_t)>
void Hash64(const void* key, int length, uint32_t seed, void* out)
{
    // The 32-bit seed widens here, so the upper half of the 64-bit seed is 0 in these checks.
    uint64_t h = kHash(key, length, seed);
    memcpy(out, &h, 8);
}

// Verification codes of the published algorithms; each one covers every length
// from 0 to 255 with a different seed, so every tail case and block loop.
TEST(MurmurHash, MatchesPublishedVerificationCodes)
{
    typedef void (*HashFunction)(const void*, int, uint32_t, void*);
    // bytes must equal the number of bytes that hash writes to its output.
    struct Case { const char* name; HashFunction hash; int bytes; uint32_t code; };
    const Case kCases[] = {
        {"MurmurHash1", &Hash32<MurmurHash1>, 4, 0x9EA7D056u},
        {"MurmurHash1Aligned", &Hash32<MurmurHash1Aligned>, 4, 0x9EA7D056u},
        {"MurmurHash2", &Hash32<MurmurHash2>, 4, 0x27864C1Eu},
        {"MurmurHash2A", &Hash32<MurmurHash2A>, 4, 0x7FBD4396u},
        {"MurmurHashNeutral2", &Hash32<MurmurHashNeutral2>, 4, 0x27864C1Eu},
        {"MurmurHashAligned2", &Hash32<MurmurHashAligned2>, 4, 0x27864C1Eu},
        {"MurmurHash64A", &Hash64<MurmurHash64A>, 8, 0x1F0D3804u},
        {"MurmurHash64B", &Hash64<MurmurHash64B>, 8, 0xDD537C05u},
        {"MurmurHash3_x86_32", &MurmurHash3_x86_32, 4, 0xB0F57EE3u},
        {"MurmurHash3_x86_128", &MurmurHash3_x86_128, 16, 0xB3ECE62Au},
        {"MurmurHash3_x64_128", &MurmurHash3_x64_128, 16, 0x6384BA69u},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(ComputeHashVerificationCode(c.hash, c.bytes), c.code) << c.name;
}

TEST(MurmurHash, ReadsUnalignedData)
{
    // The alignment makes buffer + 3 certain to be misaligned for four-byte and eight-byte reads.
    alignas(8) uint8_t buffer[64];
    // 7 is odd, so the 64 values differ modulo 256 and a read at a wrong offset would see other
    // bytes.
    for (int i = 0; i < 64; ++i)
        buffer[i] = static_cast<uint8_t>(i * 7 + 1);
    uint8_t copy[40];
    memcpy(copy, buffer + 3, sizeof(copy));

    EXPECT_EQ(MurmurHash2A(buffer + 3, 40, 0x9747B28Cu), MurmurHash2A(copy, 40, 0x9747B28Cu));
    EXPECT_EQ(MurmurHash64A(buffer + 3, 40, 0xDEADBEEF186726FEull), MurmurHash64A(copy, 40, 0xDEADBEEF186726FEull));
    uint8_t a[16], b[16];
    // Forty bytes make two full blocks and an 8-byte tail, so both paths run.
    MurmurHash3_x64_128(buffer + 3, 40, 1, a);
    MurmurHash3_x64_128(copy, 40, 1, b);
    EXPECT_EQ(memcmp(a, b, 16), 0);
}
}
