#include "Runtime/Utilities/Hash128.h"
#include <algorithm>
#include <cstring>

Hash128::Hash128(const uint8_t* bytes, size_t length)
{
    Reset();
    Set(bytes, length);
}

void Hash128::Set(const uint8_t* bytes, size_t length)
{
    memcpy(hashData.bytes, bytes, std::min<size_t>(length, sizeof(hashData.bytes)));
}

void Hash128::Reset()
{
    hashData.u64[0] = 0;
    hashData.u64[1] = 0;
}

uint32_t Hash128::PackToUInt32() const
{
    return hashData.u32[0] ^ hashData.u32[1] ^ hashData.u32[2] ^ hashData.u32[3];
}

std::string Hash128ToString(const Hash128& hash)
{
    static const char kHexDigits[] = "0123456789abcdef";
    std::string text(32, '0');
    for (int i = 0; i < 16; ++i)
    {
        text[i * 2] = kHexDigits[hash.hashData.bytes[i] >> 4];
        text[i * 2 + 1] = kHexDigits[hash.hashData.bytes[i] & 0xF];
    }
    return text;
}

static uint8_t HexDigitValueOrZero(char c)
{
    if (c >= '0' && c <= '9')
        return static_cast<uint8_t>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<uint8_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return static_cast<uint8_t>(c - 'A' + 10);
    return 0;
}

Hash128 StringToHash128(const char* text, size_t length)
{
    Hash128 hash;
    const size_t byteCount = length <= 32 ? length / 2 : 16;
    for (size_t i = 0; i < byteCount; ++i)
        hash.hashData.bytes[i] = static_cast<uint8_t>((HexDigitValueOrZero(text[i * 2]) << 4) | HexDigitValueOrZero(text[i * 2 + 1]));
    return hash;
}

Hash128 StringToHash128(const std::string& text)
{
    return StringToHash128(text.c_str(), text.size());
}
