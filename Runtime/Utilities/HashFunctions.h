#pragma once

// The engine's CRC-32 and FNV string hash. Both values travel outside the process
// (web streams, connection checks, axis keys), so they are reproduced exactly.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// Most-significant-bit-first table of the polynomial 0x04C11DB7.
extern const std::array<uint32_t, 256> crc32_table;

inline uint32_t CRCBegin() { return 0xFFFFFFFFu; }
// Feeds more bytes; may be called any number of times between begin and done.
uint32_t CRCFeed(uint32_t crc, const void* data, size_t length);
inline uint32_t CRCDone(uint32_t crc) { return ~crc; }

uint32_t FNVHash(const char* text);

// The standard (reflected 0x04C11DB7, zlib's) CRC-32 of a text: the id the animation
// system gives a name or a transform path, which blend shapes and bone paths are matched by.
uint32_t ComputeNameCRC32(const char* text);

// The string hash of the file systems' path tables: h = h * 33 + byte, from 5381.
struct djb2_hash_t
{
    size_t operator()(const std::string& text) const
    {
        size_t hash = 5381;
        for (unsigned char c : text)
            hash = hash * 33 + c;
        return hash;
    }
};
