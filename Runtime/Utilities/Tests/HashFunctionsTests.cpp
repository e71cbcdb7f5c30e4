/*
 * Fixes the values of the CRC-32 and FNV hashes against known constants, so that a change in
 * either algorithm shows up. CRCFeed carries a running state between CRCBegin and CRCDone, while
 * ComputeNameCRC32 and FNVHash take a whole string at once.
 */
#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/Utilities/HashFunctions.h"

namespace
{
uint32_t CRCOf(const char* text)
{
    return CRCDone(CRCFeed(CRCBegin(), text, strlen(text)));
}

TEST(CRC, EngineVariantValues)
{
    EXPECT_EQ(crc32_table[1], 0x04C11DB7u);
    // Entry 1 is the CRC-32 polynomial in unreflected form, and entry 2 is the same value shifted
    // left by one bit.
    EXPECT_EQ(crc32_table[2], 0x09823B6Eu);
    EXPECT_EQ(CRCOf("abc"), 0xD9D5C2DBu); // the common CRC-32 gives 0x352441C2
    EXPECT_EQ(CRCOf(""), 0u);
}

TEST(CRC, FeedingInPiecesGivesTheSameValue)
{
    uint32_t crc = CRCFeed(CRCBegin(), "a", 1);
    crc = CRCFeed(crc, "bc", 2);
    EXPECT_EQ(CRCDone(crc), 0xD9D5C2DBu);
}

TEST(CRC, NameHashesAreTheStandardCRC32)
{
    struct Case { const char* text; uint32_t expected; };
    const Case kCases[] = {
        {"123456789", 0xCBF43926u}, // the standard check value
        {"abc", 0x352441C2u},
        {"", 0u},
        {"Hips/Spine", 0x8C21C2CEu},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(ComputeNameCRC32(c.text), c.expected) << c.text;
}

// The finishing steps applied to a plain FNV-1a over unsigned bytes.
uint32_t FinishedFNV1aUnsigned(const char* text)
{
    uint32_t h = 0x811C9DC5u;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c)
        h = (h ^ *c) * 0x01000193u;
    h += h << 13;
    h ^= h >> 7;
    h += h << 3;
    h ^= h >> 17;
    h += h << 5;
    return h;
}

TEST(FNVHash, Values)
{
    EXPECT_EQ(FNVHash(""), 0x5902879Eu);
    EXPECT_EQ(FNVHash("abc"), 0x02062503u);
    EXPECT_EQ(FNVHash("Horizontal"), FinishedFNV1aUnsigned("Horizontal"));
}

TEST(FNVHash, HighBytesAreSignExtended)
{
    // As a signed char, 0xE9 widens to 0xFFFFFFE9 and alters the upper bits too, so the hash parts
    // from the unsigned version.
    EXPECT_NE(FNVHash("\xE9"), FinishedFNV1aUnsigned("\xE9"));
    EXPECT_NE(FNVHash("caf\xC3\xA9"), FinishedFNV1aUnsigned("caf\xC3\xA9"));
}
}
