#pragma once

// MurmurHash3 in its three forms. The output buffer takes 4 bytes (x86_32) or
// 16 bytes (the 128-bit forms), written in native (little-endian) order.

#include <cstdint>

void MurmurHash3_x86_32(const void* key, int length, uint32_t seed, void* out);
void MurmurHash3_x86_128(const void* key, int length, uint32_t seed, void* out);
void MurmurHash3_x64_128(const void* key, int length, uint32_t seed, void* out);
