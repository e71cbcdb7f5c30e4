#pragma once

// The pixel routines a device runs on texture data before an upload and on an image it
// reads back into. They belong to the texture level (its block decoders and pixel
// blitter, which use third-party code), which sets them when it starts.

#include <cstddef>
#include <cstdint>
#include "Runtime/Graphics/TextureFormat.h"

class ImageReference;

// Where the pixels of an image view lie.
struct GfxImagePixels
{
    TextureFormat format;
    int rowBytes;
    uint8_t* data;

    uint8_t* GetRowPtr(int y) const { return data + int64_t(y) * rowBytes; }
};

struct GfxImageConversion
{
    // Decodes a width x height level of a block format into RGBA32 pixels, rows destWidth
    // apart; false (nothing written) for a format or sizes it cannot decode.
    bool (*decompressToRGBA32)(TextureFormat format, int width, int height, const void* source, size_t sourceSize, int destWidth,
                               int destHeight, uint32_t* dest) = nullptr;
    // Decodes RGBM-encoded pixels of a 32-bit format in place.
    void (*decodeRGBM)(int width, int height, uint8_t* pixels, int rowBytes, TextureFormat format) = nullptr;
    // Writes the RGBM-decoded copy of an uncompressed level, in its own format and row
    // size, into dest.
    void (*decodeRGBMCopy)(int width, int height, TextureFormat format, const uint8_t* source, uint8_t* dest) = nullptr;
    GfxImagePixels (*pixelsOf)(const ImageReference& image) = nullptr;
    // Copies a width x height rectangle from one pixel view into another, converting
    // between their uncompressed formats.
    void (*blitPixels)(const GfxImagePixels& source, const GfxImagePixels& dest, int width, int height) = nullptr;
};

void SetGfxImageConversion(const GfxImageConversion& conversion);
const GfxImageConversion& GetGfxImageConversion();
