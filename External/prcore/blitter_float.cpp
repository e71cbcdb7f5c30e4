// Blits in which either side holds half or float channels: conversions to and from
// integer formats, channel copies between float and half, and bilinear filtering of
// four-component float images. Anything else is refused with an error.

#include <Imath/half.h>
#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>
#include "External/prcore/bitmap.h"
#include "External/prcore/blitter.h"
#include "Runtime/Utilities/LogAssert.h"

namespace prcore
{
    namespace
    {
        const char* const kDifferentFormatsError = "Bilinear floating-point blitter is not supported for different pixel formats";
        const char* const kRGBAFloatError = "Bilinear floating-point blitter is only supported for RGBA float formats";

        // Integer formats that cannot be addressed byte by byte pass through this one, so those
        // conversions carry at most 8 bits per channel.
        const PixelFormat kARGB8888(0x90000020, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000);

        // Integer formats with whole-byte channels, read and written through their positions.
        bool IsDirectIntegerFormat(const PixelFormat& f)
        {
            static const PixelFormat kDirect[] = {
                kARGB8888,
                PixelFormat(0x90000020, 0x0000FF00, 0x00FF0000, 0xFF000000, 0x000000FF),
                PixelFormat(0x90000018, 0x00FF0000, 0x0000FF00, 0x000000FF, 0),
                PixelFormat(0x90000018, 0x000000FF, 0x0000FF00, 0x00FF0000, 0),
            };
            for (const PixelFormat& d : kDirect)
                if (d == f)
                    return true;
            return false;
        }

        // Per channel (red, green, blue, alpha): the byte or component index, -1 when absent.
        // An intensity format keeps its intensity in the blue slot.
        struct Layout { int index[4]; bool intensity; };

        // Only meaningful for formats accepted by IsDirectIntegerFormat, where a bit position
        // divided by 8 names a whole byte: the mask 0x00FF0000 gives index 2. Using that index as
        // a memory offset relies on the low byte being stored first.
        Layout ByteLayout(const PixelFormat& f)
        {
            Layout l;
            l.intensity = false;
            for (int c = 0; c < 4; ++c)
                l.index[c] = f.masks[c] ? f.GetPosition(PixelChannel(c)) / 8 : -1;
            return l;
        }

        // For half and float formats the position is used undivided, as a component number; Load
        // and Store scale it by 2 or 4 bytes.
        Layout ComponentLayout(const PixelFormat& f)
        {
            Layout l;
            l.intensity = f.IsIntensity();
            for (int c = 0; c < 4; ++c)
                l.index[c] = f.masks[c] ? f.GetPosition(PixelChannel(c)) : -1;
            return l;
        }

        // Read side of a layout: an intensity is read as red, green and blue alike.
        Layout ReadLayout(const Layout& l)
        {
            Layout r = l;
            // Pointing the red and green slots at the blue index lets the pixel loops read an
            // intensity source like any other. The intensity flag stays set, because BlitCopyFloat
            // still tests it to choose its loop.
            if (l.intensity)
                r.index[0] = r.index[1] = l.index[2];
            return r;
        }

        // The index counts components, not bytes. Going through memcpy puts no alignment demand on
        // p, and widening a half to float loses nothing.
        template<class T> inline float Load(const uint8_t* p, int i)
        {
            if constexpr (std::is_same_v<T, float>)
            {
                float v;
                memcpy(&v, p + i * 4, 4);
                return v;
            }
            else
            {
                uint16_t bits;
                memcpy(&bits, p + i * 2, 2);
                Imath::half h;
                h.setBits(bits);
                return float(h);
            }
        }

        // No clamping happens here. When T is half the value is rounded to the nearest half, and
        // magnitudes beyond the half range become infinity.
        template<class T> inline void Store(uint8_t* p, int i, float v)
        {
            if constexpr (std::is_same_v<T, float>)
                memcpy(p + i * 4, &v, 4);
            else
            {
                const uint16_t bits = Imath::half(v).bits();
                memcpy(p + i * 2, &bits, 2);
            }
        }

        // Write side: an intensity takes the luminance of red, green and blue, alpha is carried.
        template<class T> inline void StorePixel(uint8_t* d, const Layout& dl, float v[4])
        {
            // The caller's v is overwritten, so it must be a scratch copy. The weights add up to
            // 1, which keeps grey values at their level, and the loop then starts at slot 2 so
            // that only the intensity and alpha are stored.
            if (dl.intensity)
                v[2] = v[0] * 0.299f + v[1] * 0.587f + v[2] * 0.114f;
            for (int c = dl.intensity ? 2 : 0; c < 4; ++c)
                if (dl.index[c] >= 0)
                    Store<T>(d, dl.index[c], v[c]);
        }

        // Clamps to 0..1 and rounds to nearest: 0.5 becomes 127.5, plus 0.5 is 128. The first test
        // is negated on purpose, since NaN fails every ordered comparison and would otherwise
        // reach the cast to an integer.
        inline uint8_t ToByte(float v)
        {
            if (!(v >= 0.0f))
                return 0;   // also NaN
            if (v > 1.0f)
                return 255;
            return uint8_t(v * 255.0f + 0.5f);
        }

        // Unscaled blits process only the area common to both surfaces, counted from row 0 and
        // column 0. These loops leave destination pixels outside it untouched.
        uint64_t OverlapWidth(const Surface& a, const Surface& b) { return std::min(a.width, b.width); }
        uint64_t OverlapHeight(const Surface& a, const Surface& b) { return std::min(a.height, b.height); }

        // The source is a direct integer format.
        template<class T> void BlitIntegerToFloat(Surface& dest, const Surface& source)
        {
            // With this factor 255 * k rounds to exactly 1.0f, so a full byte becomes full
            // intensity with no excess.
            const float k = std::bit_cast<float>(0x3B808081u);   // the single nearest to 1/255
            const Layout sl = ByteLayout(source.format), dl = ComponentLayout(dest.format);
            const uint64_t sb = uint64_t(source.format.GetBytes()), db = uint64_t(dest.format.GetBytes());
            const uint64_t w = OverlapWidth(dest, source), h = OverlapHeight(dest, source);
            for (uint64_t y = 0; y < h; ++y)
            {
                const uint8_t* s = source.image + y * source.pitch;
                uint8_t* d = dest.image + y * dest.pitch;
                for (uint64_t x = 0; x < w; ++x, s += sb, d += db)
                {
                    float v[4];
                    // A channel the source lacks reads as 1.0, which makes an image without alpha
                    // opaque.
                    for (int c = 0; c < 4; ++c)
                        v[c] = sl.index[c] >= 0 ? float(s[sl.index[c]]) * k : 1.0f;
                    StorePixel<T>(d, dl, v);
                }
            }
        }

        // The destination is a direct integer format.
        template<class T> void BlitFloatToInteger(Surface& dest, const Surface& source)
        {
            const Layout sl = ReadLayout(ComponentLayout(source.format)), dl = ByteLayout(dest.format);
            const uint64_t sb = uint64_t(source.format.GetBytes()), db = uint64_t(dest.format.GetBytes());
            const uint64_t w = OverlapWidth(dest, source), h = OverlapHeight(dest, source);
            for (uint64_t y = 0; y < h; ++y)
            {
                const uint8_t* s = source.image + y * source.pitch;
                uint8_t* d = dest.image + y * dest.pitch;
                // Destination bytes are written only for channels the format has. One that is
                // missing from the source gets 255, the counterpart of the 1.0 used in the other
                // direction.
                for (uint64_t x = 0; x < w; ++x, s += sb, d += db)
                    for (int c = 0; c < 4; ++c)
                        if (dl.index[c] >= 0)
                            d[dl.index[c]] = sl.index[c] >= 0 ? ToByte(Load<T>(s, sl.index[c])) : 255;
            }
        }

        void BlitIntegerToFloatInternal(Surface& dest, const Surface& source)
        {
            const bool half = dest.format.IsHalf();
            if (IsDirectIntegerFormat(source.format))
            {
                half ? BlitIntegerToFloat<Imath::half>(dest, source) : BlitIntegerToFloat<float>(dest, source);
                return;
            }
            // Other integer layouts are first expanded to kARGB8888 by the integer path, at full
            // source size. If the temporary cannot be allocated the blit ends without touching
            // dest.
            Bitmap temp(source.width, source.height, kARGB8888);
            if (temp.image == nullptr)
                return;
            temp.BlitImage(source, Surface::BLIT_COPY);
            half ? BlitIntegerToFloat<Imath::half>(dest, temp) : BlitIntegerToFloat<float>(dest, temp);
        }

        void BlitFloatToIntegerInternal(Surface& dest, const Surface& source)
        {
            const bool half = source.format.IsHalf();
            if (IsDirectIntegerFormat(dest.format))
            {
                half ? BlitFloatToInteger<Imath::half>(dest, source) : BlitFloatToInteger<float>(dest, source);
                return;
            }
            // Only the overlap is converted, so the temporary holds just that.
            Bitmap temp(OverlapWidth(dest, source), OverlapHeight(dest, source), kARGB8888);
            if (temp.image == nullptr)
                return;
            // The floats are quantised to bytes here, and BlitImage then repacks those bytes into
            // the layout of dest.
            half ? BlitFloatToInteger<Imath::half>(temp, source) : BlitFloatToInteger<float>(temp, source);
            dest.BlitImage(temp, Surface::BLIT_COPY);
        }

        template<class TD, class TS> void BlitCopyFloat(Surface& dest, const Surface& source)
        {
            const Layout sl = ReadLayout(ComponentLayout(source.format)), dl = ComponentLayout(dest.format);
            const uint64_t sb = uint64_t(source.format.GetBytes()), db = uint64_t(dest.format.GetBytes());
            const uint64_t w = OverlapWidth(dest, source), h = OverlapHeight(dest, source);
            for (uint64_t y = 0; y < h; ++y)
            {
                const uint8_t* s = source.image + y * source.pitch;
                uint8_t* d = dest.image + y * dest.pitch;
                // An intensity on either side needs the whole pixel gathered in v first, because
                // the luminance mixes three channels. Without one, each channel can be moved on
                // its own in the loop below.
                if (sl.intensity || dl.intensity)
                {
                    for (uint64_t x = 0; x < w; ++x, s += sb, d += db)
                    {
                        float v[4];
                        for (int c = 0; c < 4; ++c)
                            v[c] = sl.index[c] >= 0 ? Load<TS>(s, sl.index[c]) : 1.0f;
                        StorePixel<TD>(d, dl, v);
                    }
                    continue;
                }
                for (uint64_t x = 0; x < w; ++x, s += sb, d += db)
                    for (int c = 0; c < 4; ++c)
                    {
                        if (dl.index[c] < 0)
                            continue;
                        // Missing source channels become 1.0. Equal component types are copied as
                        // raw bits, so values such as NaN arrive unchanged, while mixed types are
                        // converted through float.
                        if (sl.index[c] < 0)
                            Store<TD>(d, dl.index[c], 1.0f);
                        else if constexpr (std::is_same_v<TD, TS>)
                            memcpy(d + dl.index[c] * sizeof(TD), s + sl.index[c] * sizeof(TS), sizeof(TD));
                        else
                            Store<TD>(d, dl.index[c], Load<TS>(s, sl.index[c]));
                    }
            }
        }

        // Returns false after reporting an error if the formats differ or are not 128-bit float,
        // and dest is then unwritten. BlitImageFloat uses the result to decide whether its
        // temporary holds pixels.
        bool BlitBilinearFloat(Surface& dest, const Surface& source)
        {
            if (dest.format != source.format)
            {
                ErrorString(kDifferentFormatsError);
                return false;
            }
            if (source.format.GetBits() != 128 || !source.format.IsFloat())
            {
                ErrorString(kRGBAFloatError);
                return false;
            }
            uint32_t ustep, ustart, vstep, v;
            ComputeBlitStep(source.width, dest.width, true, ustep, ustart);
            ComputeBlitStep(source.height, dest.height, true, vstep, v);
            // Both source sizes must be at least 1 or these subtractions wrap around;
            // BlitImageFloat turns empty surfaces away beforehand.
            const uint64_t lastRow = source.height - 1, lastColumn = source.width - 1;
            for (uint64_t y = 0; y < dest.height; ++y, v += vstep)
            {
                // The high 16 bits of v select the row and the low 16 bits are the weight of the
                // next one. In a source of 4 rows, v = 0x00038000 gives row 3 with weight 0.5, and
                // the clamped neighbour is row 3 again, so the edge blends with itself.
                const uint64_t row = std::min<uint64_t>(v >> 16, lastRow);
                const float* p = reinterpret_cast<const float*>(source.image + row * source.pitch);
                const float* q = reinterpret_cast<const float*>(source.image + std::min(row + 1, lastRow) * source.pitch);
                const float wv = float(v & 0xFFFF) * (1.0f / 65536.0f);
                float* d = reinterpret_cast<float*>(dest.image + y * dest.pitch);
                uint32_t u = ustart;
                for (uint64_t x = 0; x < dest.width; ++x, u += ustep, d += 4)
                {
                    const uint64_t i = std::min<uint64_t>(u >> 16, lastColumn);
                    const uint64_t j = std::min(i + 1, lastColumn);
                    const float wu = float(u & 0xFFFF) * (1.0f / 65536.0f);
                    // Blends horizontally within each of the two rows, then vertically by wv. For
                    // u = 0x00018000 the columns are 1 and 2 with equal weight.
                    for (int c = 0; c < 4; ++c)
                        d[c] = (p[i * 4 + c] * (1.0f - wu) + p[j * 4 + c] * wu) * (1.0f - wv) + (q[i * 4 + c] * (1.0f - wu) + q[j * 4 + c] * wu) * wv;
                }
            }
            return true;
        }
    }

    void Surface::BlitImageFloat(const Surface& source, BlitMode mode)
    {
        if (width == 0 || height == 0 || image == nullptr || source.width == 0 || source.height == 0 || source.image == nullptr)
            return;
        // A size difference counts as scaling only in the two scale modes; in other modes the
        // common area is converted. Equal sizes skip the filter even when scaling was requested.
        const bool scale = (width != source.width || height != source.height) && (mode == BLIT_SCALE || mode == BLIT_BILINEAR_SCALE);
        const bool srcInt = source.format.IsInteger(), dstInt = format.IsInteger();
        // A side that is neither integer nor half is handled as float from here on.
        const bool srcHalf = !srcInt && source.format.IsHalf(), dstHalf = !dstInt && format.IsHalf();

        if (srcInt && dstInt)
        {
            BlitImage(source, mode);
            return;
        }
        if (srcInt || dstInt)
        {
            // Half data is never filtered, so a scaled blit with a half side is refused before a
            // temporary is allocated.
            if (scale && (srcHalf || dstHalf))
            {
                ErrorString(kRGBAFloatError);
                return;
            }
            if (!scale)
            {
                srcInt ? BlitIntegerToFloatInternal(*this, source) : BlitFloatToIntegerInternal(*this, source);
                return;
            }
            if (srcInt)
            {
                // Conversion comes first and filtering second. The temporary takes the format of
                // this surface because BlitBilinearFloat demands equal formats on both sides.
                Bitmap temp(source.width, source.height, format);
                if (temp.image == nullptr)
                    return;
                BlitIntegerToFloatInternal(temp, source);
                BlitBilinearFloat(*this, temp);
            }
            else
            {
                // The order is reversed here: filtering runs at float precision into a temporary
                // of the destination size, and rounding to bytes happens once at the end.
                Bitmap temp(width, height, source.format);
                if (temp.image == nullptr)
                    return;
                if (BlitBilinearFloat(temp, source))
                    BlitFloatToIntegerInternal(*this, temp);
            }
            return;
        }

        if (scale)
        {
            // The first two branches both refuse the blit and differ only in the message. Two
            // float surfaces go on to BlitBilinearFloat, which makes its own format checks.
            if (srcHalf && dstHalf && format == source.format)
                ErrorString(kRGBAFloatError);
            else if (srcHalf || dstHalf)
                ErrorString(kDifferentFormatsError);
            else
                BlitBilinearFloat(*this, source);
            return;
        }
        // The template arguments name the destination type first and the source type second.
        if (dstHalf)
            srcHalf ? BlitCopyFloat<Imath::half, Imath::half>(*this, source) : BlitCopyFloat<Imath::half, float>(*this, source);
        else
            srcHalf ? BlitCopyFloat<float, Imath::half>(*this, source) : BlitCopyFloat<float, float>(*this, source);
    }
}
