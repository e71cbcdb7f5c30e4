#pragma once

// A non-owning view of a rectangle of pixels and the operations on it: the
// converting and scaling blit, the positioned blit, the clear and the flip.

#include <cstdint>
#include "External/prcore/pixelformat.h"

namespace prcore
{
    class Surface
    {
    public:
        enum ClearMode { CLEAR_COLOR = 1, CLEAR_ALPHA = 2, CLEAR_ALL = 3 };
        enum BlitMode { BLIT_COPY = 0, BLIT_SCALE = 1, BLIT_BILINEAR_SCALE = 2 };

        Surface() : width(0), height(0), pitch(0), format(), image(nullptr) {}
        Surface(uint64_t inWidth, uint64_t inHeight, uint64_t inPitch, const PixelFormat& inFormat, void* inImage);

        // Converts formats and, for modes 1 and 2, scales the source to this size.
        void BlitImage(const Surface& source, BlitMode mode);
        // Unscaled copy with the source's first pixel at (x, y), clipped to this surface.
        void BlitImage(int x, int y, const Surface& source);
        // The half and float path of BlitImage.
        void BlitImageFloat(const Surface& source, BlitMode mode);
        void ClearImage(color32 color, ClearMode mode);
        void FlipImageY();

        uint64_t width;
        uint64_t height;
        uint64_t pitch;
        PixelFormat format;
        uint8_t* image;
    };
}
