#pragma once

// The usual verification code of a hash function: keys 0, 1, 2, ... of lengths 0
// to 255 are hashed with seed 256 - length, the concatenated results are hashed
// with seed 0, and the first four bytes of that form the code (little-endian).

#include <cstdint>
#include <vector>

template<class HashFunction>
uint32_t ComputeHashVerificationCode(HashFunction hash, int hashBytes)
{
    uint8_t key[256];
    std::vector<uint8_t> hashes(hashBytes * 256);
    for (int i = 0; i < 256; ++i)
    {
        key[i] = static_cast<uint8_t>(i);
        hash(key, i, static_cast<uint32_t>(256 - i), &hashes[i * hashBytes]);
    }
    uint8_t result[16] = {};
    hash(hashes.data(), hashBytes * 256, 0u, result);
    return result[0] | (result[1] << 8) | (result[2] << 16) | (static_cast<uint32_t>(result[3]) << 24);
}
