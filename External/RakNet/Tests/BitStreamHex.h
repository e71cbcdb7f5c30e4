#pragma once

// The bytes of a bit stream as upper-case hexadecimal pairs, space separated.

#include <cstdio>
#include <string>
#include "External/RakNet/BitStream.h"

inline std::string Hex(const RakNet::BitStream& stream)
{
    std::string text;
    char byte[4];
    for (unsigned i = 0; i < stream.GetNumberOfBytesUsed(); ++i)
    {
        snprintf(byte, sizeof(byte), i == 0 ? "%02X" : " %02X", stream.GetData()[i]);
        text += byte;
    }
    return text;
}
