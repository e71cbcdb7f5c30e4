#pragma once

// The MurmurHash2 variants. Neutral2 and Aligned2 compute the same value as
// MurmurHash2 (little-endian reads); 2A is the incremental-friendly variant; 64A
// and 64B are the 64-bit forms (64B built from 32-bit steps).

#include <cstdint>

uint32_t MurmurHash2(const void* key, int length, uint32_t seed);
uint32_t MurmurHash2A(const void* key, int length, uint32_t seed);
uint32_t MurmurHashNeutral2(const void* key, int length, uint32_t seed);
uint32_t MurmurHashAligned2(const void* key, int length, uint32_t seed);
uint64_t MurmurHash64A(const void* key, int length, uint64_t seed);
uint64_t MurmurHash64B(const void* key, int length, uint64_t seed);
