/*
 * Writes four-word identifiers as 32 hex characters, reads them back, and fills new ones from the
 * system generator. Writer and reader use the same digit order, so a value survives the round
 * trip, and ordering by text goes through the same writer.
 */
#include "Runtime/Utilities/OrlimGUID.h"
#include <array>
#include <cstring>
#include <uuid/uuid.h>
#include "Runtime/Utilities/Word.h"

void OrlimGUID::Init()
{
    uuid_t bytes;
    uuid_generate(bytes);
    static_assert(sizeof(bytes) == sizeof(data), "a UUID is 16 bytes");
    memcpy(data, bytes, sizeof(data));
}

void GUIDToString(const OrlimGUID& guid, char* buffer)
{
    // The shift starts at the lowest nibble, so the word 0x12345678 comes out as 87654321.
    for (int word = 0; word < 4; ++word)
    {
        for (int nibble = 0; nibble < 8; ++nibble)
            buffer[word * 8 + nibble] = kHexToLiteral[(guid.data[word] >> (nibble * 4)) & 0xF];
    }
}

std::string GUIDToString(const OrlimGUID& guid)
{
    std::string text(kGUIDStringLength, '0');
    GUIDToString(guid, &text[0]);
    return text;
}

// One entry per byte value, so every byte of the text indexes inside the table.
static constexpr int8_t kInvalidHexDigit = -1;
static constexpr std::array<int8_t, 256> MakeLowerHexTable()
{
    std::array<int8_t, 256> table {};
    for (int8_t& value : table)
        value = kInvalidHexDigit;
    for (int i = 0; i < 10; ++i)
        table['0' + i] = static_cast<int8_t>(i);
    for (int i = 0; i < 6; ++i)
        table['a' + i] = static_cast<int8_t>(10 + i);
    return table;
}
static constexpr std::array<int8_t, 256> kLowerHexValues = MakeLowerHexTable();

OrlimGUID StringToGUID(const char* text, size_t length)
{
    if (length != kGUIDStringLength)
        return OrlimGUID();

    OrlimGUID guid;
    for (int i = 0; i < kGUIDStringLength; ++i)
    {
        // char may be signed: without the cast a byte such as 0xE9 could index below the table.
        const int8_t value = kLowerHexValues[static_cast<uint8_t>(text[i])];
        if (value == kInvalidHexDigit)
            return OrlimGUID();
        // The OR relies on the constructor having zeroed the words. Character 9 lands in data[1],
        // shifted by 4 bits.
        guid.data[i / 8] |= static_cast<uint32_t>(value) << ((i % 8) * 4);
    }
    return guid;
}

OrlimGUID StringToGUID(const std::string& text)
{
    return StringToGUID(text.c_str(), text.size());
}

// This is not the order of operator<: the words 1 and 0x10 have texts starting with 10 and 01, so
// 0x10 comes first here but second there.
bool CompareGUIDStringLess(const OrlimGUID& a, const OrlimGUID& b)
{
    char textA[kGUIDStringLength];
    char textB[kGUIDStringLength];
    GUIDToString(a, textA);
    GUIDToString(b, textB);
    return memcmp(textA, textB, kGUIDStringLength) < 0;
}
