#pragma once

// A globally unique identifier of four 32-bit words; all zero means none.

#include <cstddef>
#include <cstdint>
#include <string>

struct OrlimGUID
{
    uint32_t data[4];

    OrlimGUID() : data{0, 0, 0, 0} {}
    OrlimGUID(uint32_t a, uint32_t b, uint32_t c, uint32_t d) : data{a, b, c, d} {}

    // A new value from the system's UUID generator.
    void Init();

    bool operator==(const OrlimGUID& other) const
    {
        return data[0] == other.data[0] && data[1] == other.data[1] && data[2] == other.data[2] && data[3] == other.data[3];
    }
    bool operator!=(const OrlimGUID& other) const { return !(*this == other); }
    // Word by word: the key order of maps stored by GUID.
    bool operator<(const OrlimGUID& other) const
    {
        for (int i = 0; i < 4; ++i)
            if (data[i] != other.data[i])
                return data[i] < other.data[i];
        return false;
    }

    static const char* GetTypeString() { return "GUID"; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(data[0], "data[0]");
        transfer.Transfer(data[1], "data[1]");
        transfer.Transfer(data[2], "data[2]");
        transfer.Transfer(data[3], "data[3]");
    }
};

enum { kGUIDStringLength = 32 };

// Eight lower-case hex digits per word, least significant nibble first: for a
// fresh GUID, the generator's bytes in order with the two nibbles of each swapped.
// The buffer form writes exactly 32 characters and no terminator.
void GUIDToString(const OrlimGUID& guid, char* buffer);
std::string GUIDToString(const OrlimGUID& guid);

// The inverse of GUIDToString: exactly 32 characters of '0'-'9' and 'a'-'f';
// anything else gives the all-zero GUID.
OrlimGUID StringToGUID(const std::string& text);
OrlimGUID StringToGUID(const char* text, size_t length);

// True when the text of a sorts before the text of b, byte by byte.
bool CompareGUIDStringLess(const OrlimGUID& a, const OrlimGUID& b);
