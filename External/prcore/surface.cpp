/*
 * Copies, converts, scales, clears and flips pixels in memory that the caller provides. The main
 * BlitImage picks the cheapest route: a row-by-row memmove when neither format nor scale changes,
 * BlitImageFloat when a side is not an integer format, and otherwise a Blitter inner function
 * called once per destination row. The positioned BlitImage clips first and then hands two equally
 * sized sub-views to the main one. Rows are reached through pitch, so padding between them is left
 * alone.
 */
#include "External/prcore/surface.h"

#include <algorithm>
#include <cstring>
#include "External/prcore/blitter.h"
#include "External/prcore/rect.h"
#include "Runtime/Utilities/LogAssert.h"

namespace prcore
{
    // Gives the 16.16 source step per destination pixel and the first sample position; d must not
    // be zero. Shrinking 4 pixels to 2 has step 2.0 in both modes: nearest starts at 1.0 and reads
    // pixels 1 and 3, while bilinear starts at 0.5 and blends 0 with 1, then 2 with 3.
    void ComputeBlitStep(uint64_t s, uint64_t d, bool bilinear, uint32_t& step, uint32_t& start)
    {
        if (!bilinear)
        {
            step = uint32_t((s << 16) / d);
            start = step / 2;
        }
        else if (d < s)
        {
            step = uint32_t((s << 16) / d);
            start = step / 2 - 32768;
        }
        else
        {
            // Rounded up, so that the last destination pixel reaches the last source
            // pixel instead of stopping just short of it.
            const uint64_t divisor = d > 1 ? d - 1 : 1;
            // For s = 2 and d = 4 this is 65538 / 3 = 21846, so the fourth pixel samples at 65538,
            // just past 1.0; rounding down would give 65535 and pixel 0.
            step = uint32_t(((s << 16) - 65536 + divisor - 1) / divisor);
            start = 0;
        }
    }

    namespace
    {
        // Rewrites N-byte pixels, preserving the bits set in keep. Bits of fill that overlap keep
        // would be ORed into the old value, so the caller masks them off first.
        template<int N> void ClearPixels(uint8_t* p, uint64_t count, uint32_t keep, uint32_t fill)
        {
            for (uint64_t i = 0; i < count; ++i, p += N)
            {
                uint32_t v = 0;
                memcpy(&v, p, N);   // little-endian: the low N bytes
                v = (v & keep) | fill;
                memcpy(p, &v, N);
            }
        }

        // An 8-bit value placed with its top bit on the top bit of the channel mask.
        uint32_t PlaceByte(uint32_t value, uint32_t mask)
        {
            if (mask == 0)
                return 0;
            // For mask 0xF800 the shift is 8 and 0xFF becomes 0xF800; for 0x001F it is -3 and 0xFF
            // becomes 31. The final mask drops low bits that do not fit the channel.
            const int shift = HighestBit(mask) - 7;
            return (shift >= 0 ? value << shift : value >> -shift) & mask;
        }
    }

    Surface::Surface(uint64_t inWidth, uint64_t inHeight, uint64_t inPitch, const PixelFormat& inFormat, void* inImage)
        : width(inWidth), height(inHeight), pitch(inPitch), format(inFormat), image(static_cast<uint8_t*>(inImage))
    {
        AssertMsg(width > 0 && height > 0, "width > 0 && height > 0");
    }

    void Surface::BlitImage(const Surface& source, BlitMode mode)
    {
        GetLuminanceTable();
        if (width == 0 || height == 0 || image == nullptr || source.width == 0 || source.height == 0 || source.image == nullptr)
            return;

        int type = 0;
        if (format != source.format)
            type |= Blitter::BLIT_CONVERT;
        const bool sizesDiffer = width != source.width || height != source.height;
        if (sizesDiffer && mode == BLIT_BILINEAR_SCALE)
            type |= Blitter::BLIT_SCALE | Blitter::BLIT_BILINEAR;
        else if (sizesDiffer && mode == BLIT_SCALE)
            type |= Blitter::BLIT_SCALE;

        const uint64_t rows = std::min(height, source.height);
        if (type == 0)
        {
            // Without scaling, differing sizes are cropped to the smaller width and height. This
            // route also serves float formats, since equal formats need no decoding. memmove
            // allows a row to overlap its source.
            const uint64_t bytes = std::min(width, source.width) * uint64_t(format.GetBytes());
            for (uint64_t y = 0; y < rows; ++y)
                memmove(image + y * pitch, source.image + y * source.pitch, bytes);
            return;
        }

        if (!format.IsInteger() || !source.format.IsInteger())
        {
            BlitImageFloat(source, mode);
            return;
        }

        // Bilinear filtering needs one format on both sides; a converting bilinear
        // blit samples the nearest pixel.
        if (type & Blitter::BLIT_CONVERT)
            type &= ~Blitter::BLIT_BILINEAR;
        const Blitter blitter(format, source.format, type);
        const BlitterInnerFunc inner = blitter.GetInner();
        if (inner == nullptr)
            return;

        InnerInfo info = {};
        info.srcWidth = source.width;
        if (!(type & Blitter::BLIT_SCALE))
        {
            info.count = std::min(width, source.width);
            for (uint64_t y = 0; y < rows; ++y)
            {
                info.dest = image + y * pitch;
                info.src = source.image + y * source.pitch;
                // There is no vertical blending without scaling, so both row pointers name the
                // same row.
                info.src2 = info.src;
                inner(blitter, info);
            }
            return;
        }

        const bool bilinear = (type & Blitter::BLIT_BILINEAR) != 0;
        uint32_t vstep, v;
        // Columns and rows are stepped independently. The horizontal values go to the inner
        // function through info, while the vertical ones stay in this loop.
        ComputeBlitStep(source.width, width, bilinear, info.ustep, info.ustart);
        ComputeBlitStep(source.height, height, bilinear, vstep, v);
        info.count = width;
        const uint64_t lastRow = source.height - 1;
        for (uint64_t y = 0; y < height; ++y, v += vstep)
        {
            // The integer part of v selects the row. The clamp keeps it inside the source should
            // the rounded-up step accumulate past the last row.
            const uint64_t row = std::min<uint64_t>(v >> 16, lastRow);
            info.dest = image + y * pitch;
            info.src = source.image + row * source.pitch;
            // The second row is the one below, to be weighted by vfrac. On the last row it is the
            // row itself, so nothing is read beyond the image.
            info.src2 = row < lastRow ? info.src + source.pitch : info.src;
            info.vfrac = v & 0xFFFF;
            inner(blitter, info);
        }
    }

    void Surface::BlitImage(int x, int y, const Surface& source)
    {
        if (image == nullptr || source.image == nullptr)
        {
            AssertMsg(image && source.image, "image && source.image");
            return;
        }
        Rect area;
        // Intersect also rejects empty surfaces, so the two views below have nonzero sizes, as the
        // constructor asserts.
        if (!area.Intersect(Rect(0, 0, int32_t(width), int32_t(height)), Rect(x, y, int32_t(source.width), int32_t(source.height))))
            return;
        Surface dest(uint64_t(area.width), uint64_t(area.height), pitch, format,
                     image + pitch * uint64_t(area.y) + uint64_t(area.x) * uint64_t(format.GetBytes()));
        // area is in destination coordinates, so subtracting x and y gives the offset into the
        // source. A 4-pixel-wide source placed at x = -2 has area.x = 0 and skips its first 2
        // pixels. Each view keeps its parent's pitch.
        Surface src(uint64_t(area.width), uint64_t(area.height), source.pitch, source.format,
                    source.image + source.pitch * uint64_t(area.y - y) + uint64_t(area.x - x) * uint64_t(source.format.GetBytes()));
        dest.BlitImage(src, BLIT_COPY);
    }

    void Surface::ClearImage(color32 color, ClearMode mode)
    {
        if (!format.IsInteger())
        {
            ErrorString("Clearing float images not supported in player");
            return;
        }
        if (image == nullptr)
            return;
        // Collects the bits the clear may change. Everything else, including bits that belong to
        // no channel, survives through ~writeMask.
        uint32_t writeMask = 0;
        if (mode & CLEAR_COLOR)
            writeMask |= format.masks[0] | format.masks[1] | format.masks[2];
        if (mode & CLEAR_ALPHA)
            writeMask |= format.masks[3];

        const uint32_t r = (color >> 16) & 0xFF, g = (color >> 8) & 0xFF, b = color & 0xFF, a = color >> 24;
        uint32_t fill = PlaceByte(a, format.masks[3]);
        if (format.IsIntensity())
            fill |= PlaceByte(Luminance(GetLuminanceTable(), r, g, b), format.masks[2]);
        else
            fill |= PlaceByte(r, format.masks[0]) | PlaceByte(g, format.masks[1]) | PlaceByte(b, format.masks[2]);
        // fill was built for all channels; this drops those the mode excludes, so that a
        // colour-only clear cannot OR new alpha into the old.
        fill &= writeMask;

        void (*clear)(uint8_t*, uint64_t, uint32_t, uint32_t) = nullptr;
        switch (format.GetBytes())
        {
            case 1: clear = &ClearPixels<1>; break;
            case 2: clear = &ClearPixels<2>; break;
            case 3: clear = &ClearPixels<3>; break;
            case 4: clear = &ClearPixels<4>; break;
            default: return;
        }
        for (uint64_t y = 0; y < height; ++y)
            clear(image + y * pitch, width, ~writeMask, fill);
    }

    void Surface::FlipImageY()
    {
        if (width == 0 || height == 0 || image == nullptr)
            return;
        const int bytes = format.GetBytes();
        if (format.IsInteger() && (bytes < 1 || bytes > 4))
            return;
        const uint64_t rowBytes = width * uint64_t(bytes);
        // Swaps rows from the outside in; with an odd height the middle row stays put. The
        // zero-height check above also keeps height - 1 from wrapping.
        for (uint64_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom)
            std::swap_ranges(image + top * pitch, image + top * pitch + rowBytes, image + bottom * pitch);
    }
}
