/*
 * Gives a surface a pixel buffer that it allocates and frees itself, with rows packed so that
 * pitch is width times pixel size. The constructors set the geometry before calling Allocate and
 * CopyRowsFrom, because the copy takes its row length and row count from those fields. A failed
 * allocation leaves image null and the copy then does nothing, so users of a temporary test image
 * first.
 */
#include "External/prcore/bitmap.h"

#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/LogAssert.h"

namespace prcore
{
    Bitmap::Bitmap(uint64_t inWidth, uint64_t inHeight, const PixelFormat& inFormat)
    {
        AssertMsg(inWidth > 0 && inHeight > 0, "w > 0 && h > 0");
        width = inWidth;
        height = inHeight;
        format = inFormat;
        pitch = width * uint64_t(format.GetBytes());
        // One pixel of slack after the last row.
        Allocate(pitch * height + uint64_t(format.GetBytes()));
    }

    Bitmap::Bitmap(const Surface& source)
    {
        width = source.width;
        height = source.height;
        format = source.format;
        pitch = width * uint64_t(format.GetBytes());
        Allocate(pitch * height + uint64_t(format.GetBytes()));
        CopyRowsFrom(source);
    }

    Bitmap::Bitmap(const Bitmap& source) : Bitmap(static_cast<const Surface&>(source))
    {
    }

    Bitmap& Bitmap::operator=(const Surface& source)
    {
        if (&source == this)
            return *this;
        AssertMsg(source.width > 0 && source.height > 0, "src.width > 0 && src.height > 0");
        if (source.image == nullptr)
        {
            ORLIM_FREE(kMemNewDelete, image);
            image = nullptr;
            return *this;
        }
        const uint64_t newPitch = source.width * uint64_t(source.format.GetBytes());
        // The buffer is kept when the row size in bytes and the row count both match, even if
        // width and format change: 4 pixels of 4 bytes and 2 pixels of 8 bytes share a 16-byte
        // pitch.
        if (newPitch != pitch || source.height != height || image == nullptr)
        {
            ORLIM_FREE(kMemNewDelete, image);
            image = nullptr;
            pitch = newPitch;
            height = source.height;
            Allocate(pitch * height);
        }
        width = source.width;
        height = source.height;
        format = source.format;
        CopyRowsFrom(source);
        return *this;
    }

    Bitmap::~Bitmap()
    {
        ORLIM_FREE(kMemNewDelete, image);
    }

    void Bitmap::Allocate(uint64_t bytes)
    {
        image = bytes > 0 ? static_cast<uint8_t*>(ORLIM_MALLOC_NULL(kMemNewDelete, bytes)) : nullptr;
    }

    void Bitmap::CopyRowsFrom(const Surface& source)
    {
        if (image == nullptr || source.image == nullptr)
            return;
        // Each side steps by its own pitch but only this bitmap's packed row length is copied, so
        // padding at the end of a source row is left out.
        for (uint64_t y = 0; y < height; ++y)
            memcpy(image + y * pitch, source.image + y * source.pitch, pitch);
    }
}
