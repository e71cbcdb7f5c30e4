#pragma once

// A 128-bit content hash: cache keys, GI file names, probe and archive hashes.
// The byte, 32-bit and 64-bit views share the same (little-endian) memory.

#include <cstddef>
#include <cstdint>
#include <string>

struct Hash128
{
    union
    {
        uint8_t bytes[16];
        uint32_t u32[4];
        uint64_t u64[2];
    } hashData;

    Hash128() { Reset(); }
    // Takes the first min(length, 16) bytes; the rest stay zero.
    Hash128(const uint8_t* bytes, size_t length);

    // Overwrites the first min(length, 16) bytes and leaves the others.
    void Set(const uint8_t* bytes, size_t length);
    void Reset();
    uint32_t PackToUInt32() const;

    bool operator==(const Hash128& other) const { return hashData.u64[0] == other.hashData.u64[0] && hashData.u64[1] == other.hashData.u64[1]; }
    bool operator!=(const Hash128& other) const { return !(*this == other); }

    static const char* GetTypeString() { return "Hash128"; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

template<class TransferFunction>
void Hash128::Transfer(TransferFunction& transfer)
{
    static const char* const kFieldNames[16] = {
        "bytes[0]", "bytes[1]", "bytes[2]", "bytes[3]", "bytes[4]", "bytes[5]", "bytes[6]", "bytes[7]",
        "bytes[8]", "bytes[9]", "bytes[10]", "bytes[11]", "bytes[12]", "bytes[13]", "bytes[14]", "bytes[15]",
    };
    for (int i = 0; i < 16; ++i)
        transfer.Transfer(hashData.bytes[i], kFieldNames[i]);
}

// 32 lower-case hex digits, the bytes in memory order.
std::string Hash128ToString(const Hash128& hash);
// Reads two hex digits per byte, high nibble first, at most 16 bytes; a character
// that is no hex digit counts as 0 and bytes not read stay zero.
Hash128 StringToHash128(const std::string& text);
Hash128 StringToHash128(const char* text, size_t length);
