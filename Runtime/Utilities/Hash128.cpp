/*
 * Fills and folds 16-byte hashes and converts them to and from hex text.
 */
#include "Runtime/Utilities/Hash128.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Utilities/Word.h"

Hash128::Hash128(const uint8_t* bytes, size_t length)
{
    // Set leaves bytes past the length untouched, so they must be zeroed first.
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
    // Equal words cancel out: 5, 5, 1, 2 folds to 3.
    return hashData.u32[0] ^ hashData.u32[1] ^ hashData.u32[2] ^ hashData.u32[3];
}

std::string Hash128ToString(const Hash128& hash)
{
    return BytesToHexString(hash.hashData.bytes, sizeof(hash.hashData.bytes));
}

Hash128 StringToHash128(const char* text, size_t length)
{
    Hash128 hash;
    // An odd last digit is dropped: 7 characters give 3 bytes, 40 give 16.
    HexStringToBytes(text, length <= 32 ? length / 2 : 16, hash.hashData.bytes);
    return hash;
}

Hash128 StringToHash128(const std::string& text)
{
    return StringToHash128(text.c_str(), text.size());
}
