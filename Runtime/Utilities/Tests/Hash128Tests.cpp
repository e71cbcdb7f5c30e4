/*
 * Pins down how a Hash128 lays out, builds, prints, parses and transfers its sixteen bytes.
 * Several cases start from CountingHash, whose byte values equal their indexes, so a misplaced
 * byte shows in the result.
 */
#include <gtest/gtest.h>
#include "Runtime/Testing/TransferRecorder.h"
#include "Runtime/Utilities/Hash128.h"

namespace
{
Hash128 CountingHash()
{
    uint8_t bytes[16];
    for (int i = 0; i < 16; ++i)
        bytes[i] = static_cast<uint8_t>(i);
    return Hash128(bytes, 16);
}

TEST(Hash128, ViewsShareLittleEndianMemory)
{
    Hash128 hash = CountingHash();
    // Byte 0 is the lowest of its word, so bytes 0 to 3 read as 0x03020100; u64[1] covers bytes 8
    // to 15.
    EXPECT_EQ(hash.hashData.u32[0], 0x03020100u);
    EXPECT_EQ(hash.hashData.u64[1], 0x0F0E0D0C0B0A0908ull);
}

TEST(Hash128, ConstructAndSetTakeAtMostSixteenBytes)
{
    const uint8_t kLong[20] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20 };
    Hash128 hash(kLong, 20);
    EXPECT_EQ(hash.hashData.bytes[15], 16);

    // Bytes not supplied to the constructor are zero, unlike with Set below.
    Hash128 shorter(kLong, 3);
    EXPECT_EQ(Hash128ToString(shorter), "01020300000000000000000000000000");

    // Set leaves the bytes past the given length as they were.
    const uint8_t kTwo[2] = { 0xAA, 0xBB };
    hash.Set(kTwo, 2);
    EXPECT_EQ(Hash128ToString(hash), "aabb030405060708090a0b0c0d0e0f10");

    hash.Reset();
    EXPECT_EQ(hash, Hash128());
}

TEST(Hash128, PackToUInt32XorsTheWords)
{
    Hash128 hash;
    // Equal words cancel in pairs to 0. With one cleared, three remain and give the value back.
    hash.hashData.u32[0] = hash.hashData.u32[1] = hash.hashData.u32[2] = hash.hashData.u32[3] = 0xDEADBEEF;
    EXPECT_EQ(hash.PackToUInt32(), 0u);
    hash.hashData.u32[2] = 0;
    EXPECT_EQ(hash.PackToUInt32(), 0xDEADBEEFu);
}

TEST(Hash128, ToStringAndBack)
{
    EXPECT_EQ(Hash128ToString(CountingHash()), "000102030405060708090a0b0c0d0e0f");
    EXPECT_EQ(StringToHash128("000102030405060708090a0b0c0d0e0f"), CountingHash());
    EXPECT_EQ(StringToHash128("000102030405060708090A0B0C0D0E0F"), CountingHash());
}

TEST(Hash128, StringToHash128ReadsWhatItCan)
{
    struct Case { const char* text; const char* expected; };
    // Digits are read in pairs: a lone last digit is dropped, a character that is not hex counts
    // as 0 (1g gives 0x10), and text past 32 digits is ignored.
    const Case kCases[] = {
        { "ABC", "ab000000000000000000000000000000" },
        { "", "00000000000000000000000000000000" },
        { "zz1g", "00100000000000000000000000000000" },
        { "000102030405060708090a0b0c0d0e0fffffffff", "000102030405060708090a0b0c0d0e0f" },
    };
    for (const Case& c : kCases)
        EXPECT_EQ(Hash128ToString(StringToHash128(c.text)), c.expected) << c.text;
}

TEST(Hash128, TransfersSixteenNamedBytes)
{
    Hash128 hash = CountingHash();
    TransferRecorder recorder;
    hash.Transfer(recorder);
    ASSERT_EQ(recorder.names.size(), 16u);
    EXPECT_EQ(recorder.names[0], "bytes[0]");
    EXPECT_EQ(recorder.names[15], "bytes[15]");
    EXPECT_EQ(recorder.values[15], 15u);
}
}
