#pragma once

// Software decoders of block-compressed texture data into 32-bit pixels, bytes R, G,
// B, A in memory order. Destinations are addressed in pixels, rows destWidth apart.

#include <cstddef>
#include <cstdint>
#include "Runtime/Graphics/TextureFormat.h"

// Decodes a width x height image of DXT1/3/5 or ETC2 blocks; false (nothing written)
// for any other format, and for source data or a destination too small for the
// blocks. DXT writes whole 4x4 blocks, so its destination must cover them; ETC2
// clips to the destination.
bool DecompressNativeTextureFormat(TextureFormat format, int width, int height, const void* source, size_t sourceSize,
                                   int destWidth, int destHeight, uint32_t* dest);
bool DecompressNativeTextureFormatWithMipLevel(TextureFormat format, int width, int height, int mipLevel, const void* source,
                                               size_t sourceSize, int destWidth, int destHeight, uint32_t* dest);

// Unchecked block decoders: callers guarantee the sizes.
void DecompressDXT1(int blocksAcross, int blocksDown, int destWidth, const uint8_t* source, uint32_t* dest);
void DecompressDXT3(int blocksAcross, int blocksDown, int destWidth, const uint8_t* source, uint32_t* dest);
void DecompressDXT5(int blocksAcross, int blocksDown, int destWidth, const uint8_t* source, uint32_t* dest);
void DecompressETC2_RGB8(uint32_t* dest, const uint8_t* source, int width, int height, int destWidth, int destHeight);
void DecompressETC2_RGB8_A1(uint32_t* dest, const uint8_t* source, int width, int height, int destWidth, int destHeight);
void DecompressETC2_RGBA8(uint32_t* dest, const uint8_t* source, int width, int height, int destWidth, int destHeight);

// Expands a crunched texture into plain DXT mip chains, face after face; the caller
// frees the result with kMemTempAlloc. Null on failure.
uint8_t* DecompressCrunch(const void* data, int& size, TextureFormat& format, int mipCount, int width, int height, int faceCount);
