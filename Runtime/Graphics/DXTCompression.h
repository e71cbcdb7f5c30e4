#pragma once

// Run-time DXT compression of RGBA32 images: DXT5 blocks with alpha, DXT1 without.
// Partial blocks at the right and bottom edges repeat the pixels they have.

#include <cstdint>

void FastCompressImage(int width, int height, const uint8_t* source, uint8_t* dest, bool alpha, bool dither);
// One 4x4 block of RGBA32 pixels (64 bytes) into 8 (DXT1) or 16 (DXT5) bytes.
void FastCompressDXTBlock(uint8_t* dest, const uint8_t* block, bool alpha, bool dither);
