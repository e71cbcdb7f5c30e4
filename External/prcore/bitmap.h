#pragma once

// A surface that owns its pixels; the float blits use it for temporaries.

#include "External/prcore/surface.h"

namespace prcore
{
    class Bitmap : public Surface
    {
    public:
        Bitmap(uint64_t inWidth, uint64_t inHeight, const PixelFormat& inFormat);
        explicit Bitmap(const Surface& source);
        Bitmap(const Bitmap& source);
        Bitmap& operator=(const Surface& source);
        Bitmap& operator=(const Bitmap& source) { return *this = static_cast<const Surface&>(source); }
        ~Bitmap();

    private:
        void Allocate(uint64_t bytes);
        void CopyRowsFrom(const Surface& source);
    };
}
