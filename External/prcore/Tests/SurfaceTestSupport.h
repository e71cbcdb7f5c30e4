#pragma once

// Pixel formats and surface helpers shared by the pixel-surface tests.

#include <cstring>
#include <vector>
#include "External/prcore/surface.h"

namespace prcoretest
{
    using prcore::PixelFormat;
    using prcore::Surface;

    const PixelFormat kI8(0x88000008, 0, 0, 0xFF, 0);
    const PixelFormat kAlpha8(0x88000008, 0, 0, 0, 0xFF);
    const PixelFormat kRGB565(0x90000010, 0xF800, 0x07E0, 0x001F, 0);
    const PixelFormat kARGB1555(0x90000010, 0x7C00, 0x03E0, 0x001F, 0x8000);
    const PixelFormat kARGB4444(0x90000010, 0x0F00, 0x00F0, 0x000F, 0xF000);
    const PixelFormat kRGBA4444(0x90000010, 0xF000, 0x0F00, 0x00F0, 0x000F);
    const PixelFormat kRGB888(0x90000018, 0xFF0000, 0x00FF00, 0x0000FF, 0);
    const PixelFormat kBGR888(0x90000018, 0x0000FF, 0x00FF00, 0xFF0000, 0);
    const PixelFormat kARGB8888(0x90000020, 0xFF0000, 0x00FF00, 0x0000FF, 0xFF000000);
    const PixelFormat kABGR8888(0x90000020, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000);
    // The byte order A, R, G, B: not one of the standard formats.
    const PixelFormat kARGB32Bytes(0x90000020, 0x0000FF00, 0x00FF0000, 0xFF000000, 0x000000FF);
    const PixelFormat kRGBAFloat(0x30000080, 1, 2, 4, 8);
    const PixelFormat kARGBFloat(0x30000080, 2, 4, 8, 1);
    const PixelFormat kRFloat(0x30000020, 1, 0, 0, 0);
    const PixelFormat kRGBAHalf(0x50000040, 1, 2, 4, 8);

    // A tight surface over a buffer of words of one pixel each.
    template<class T> Surface View(std::vector<T>& pixels, uint64_t width, uint64_t height, const PixelFormat& format)
    {
        return Surface(width, height, width * uint64_t(format.GetBytes()), format, pixels.data());
    }

    // One pixel of 1 to 4 bytes read or written as a little-endian word.
    inline uint32_t Pixel(const Surface& s, uint64_t x, uint64_t y)
    {
        uint32_t v = 0;
        memcpy(&v, s.image + y * s.pitch + x * uint64_t(s.format.GetBytes()), size_t(s.format.GetBytes()));
        return v;
    }

    inline void SetPixel(Surface& s, uint64_t x, uint64_t y, uint32_t v)
    {
        memcpy(s.image + y * s.pitch + x * uint64_t(s.format.GetBytes()), &v, size_t(s.format.GetBytes()));
    }
}
