/*
 * Checks how a 128-bit identifier is written as text, parsed, generated, ordered and transferred.
 * One rule ties these together: the four words are written in order, each from its lowest nibble
 * up. Parsing has no separate error result, so rejected text shows up as the zero identifier.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <set>
#include "Runtime/Testing/TransferRecorder.h"
#include "Runtime/Utilities/OrlimGUID.h"

namespace
{
TEST(OrlimGUID, TextIsLeastSignificantNibbleFirst)
{
    EXPECT_EQ(GUIDToString(OrlimGUID(1, 0, 0, 0)), "10000000000000000000000000000000");
    // The lowest nibble of 0x12345678 is 8, so that word reads 87654321; 0xABCDEF09 ends the text
    // as 90fedcba.
    EXPECT_EQ(GUIDToString(OrlimGUID(0x12345678, 0, 0, 0xABCDEF09)), "87654321000000000000000090fedcba");

    char buffer[kGUIDStringLength + 1];
    // The marker past the last character must survive, because the buffer overload writes no
    // terminator.
    memset(buffer, '#', sizeof(buffer));
    GUIDToString(OrlimGUID(1, 2, 3, 4), buffer);
    EXPECT_EQ(buffer[kGUIDStringLength], '#');
}

TEST(OrlimGUID, StringToGUIDRoundTrips)
{
    const OrlimGUID kGuids[] = { OrlimGUID(1, 0, 0, 0), OrlimGUID(0xFFFFFFFF, 0x01234567, 0x89ABCDEF, 0x80000001) };
    for (const OrlimGUID& guid : kGuids)
        EXPECT_EQ(StringToGUID(GUIDToString(guid)), guid) << GUIDToString(guid);
}

TEST(OrlimGUID, InvalidTextGivesZeroGUID)
{
    const std::string kValid = "10000000000000000000000000000000";
    // The last literal is split after \0 because the zeros that follow would join the octal
    // escape, and its explicit length of 32 keeps the text beyond the NUL.
    const std::string kCases[] = {
        "A0000000000000000000000000000000",  // upper-case hex
        kValid.substr(0, 31),
        kValid + "0",
        "1000000000000000000000000000000g",
        std::string("1000000000000000000000000000000\xFF", 32),
        std::string("10000000000000\0" "00000000000000000", 32),
    };
    for (const std::string& text : kCases)
        EXPECT_EQ(StringToGUID(text), OrlimGUID()) << text;
}

TEST(OrlimGUID, InitGivesDistinctGeneratorBytesWithNibblesSwappedInText)
{
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i)
    {
        OrlimGUID guid;
        guid.Init();
        EXPECT_NE(guid, OrlimGUID());
        const std::string text = GUIDToString(guid);
        EXPECT_TRUE(seen.insert(text).second);

        uint8_t bytes[16];
        memcpy(bytes, guid.data, 16);
        char swapped[3];
        // Byte 5 supplies characters 10 and 11, low nibble first: 0x3A would read "a3".
        snprintf(swapped, sizeof(swapped), "%x%x", bytes[5] & 0xF, bytes[5] >> 4);
        EXPECT_EQ(text.substr(10, 2), swapped);
    }
}

TEST(OrlimGUID, CompareGUIDStringLessOrdersByText)
{
    // 0x10 is written "01...", 0x01 is written "10...": the text order is the opposite.
    EXPECT_TRUE(CompareGUIDStringLess(OrlimGUID(0x10, 0, 0, 0), OrlimGUID(0x01, 0, 0, 0)));
    EXPECT_FALSE(CompareGUIDStringLess(OrlimGUID(0x01, 0, 0, 0), OrlimGUID(0x10, 0, 0, 0)));
    EXPECT_FALSE(CompareGUIDStringLess(OrlimGUID(5, 6, 7, 8), OrlimGUID(5, 6, 7, 8)));
}

TEST(OrlimGUID, TransfersFourNamedWords)
{
    OrlimGUID guid(1, 2, 3, 4);
    TransferRecorder recorder;
    guid.Transfer(recorder);
    EXPECT_EQ(recorder.names, (std::vector<std::string> { "data[0]", "data[1]", "data[2]", "data[3]" }));
    EXPECT_EQ(recorder.values, (std::vector<uint64_t> { 1, 2, 3, 4 }));
}
}
