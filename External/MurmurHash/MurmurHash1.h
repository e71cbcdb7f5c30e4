#pragma once

// MurmurHash1, 32-bit. The aligned form gives the same value.

#include <cstdint>

uint32_t MurmurHash1(const void* key, int length, uint32_t seed);
uint32_t MurmurHash1Aligned(const void* key, int length, uint32_t seed);
