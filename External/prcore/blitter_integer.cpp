// The integer blitter: its construction and the inner routines that write one
// destination row. Generic routines run on channel records and are instantiated per
// pair of pixel sizes, so the per-pixel loops never branch on the format.

#include "External/prcore/blitter.h"

#include <cstring>

using prcore::PixelFormat;

namespace
{
    // The values double as indices into StdFormatTable::formats, so kStdCount is the table size
    // and, under the name kStdNone, also the result for a format that is not listed.
    enum StdFormat
    {
        kStdI8, kStdRGB332, kStdRGB565, kStdRGB888, kStdARGB1555, kStdARGB4444,
        kStdARGB8888, kStdBGR888, kStdABGR8888, kStdRGBA4444, kStdCount, kStdNone = kStdCount
    };

    struct StdFormatTable
    {
        PixelFormat formats[kStdCount];
        StdFormatTable()
        {
            formats[kStdI8] = PixelFormat(0x88000008, 0, 0, 0xFF, 0);
            formats[kStdRGB332] = PixelFormat(0x90000008, 0xE0, 0x1C, 0x03, 0);
            formats[kStdRGB565] = PixelFormat(0x90000010, 0xF800, 0x07E0, 0x001F, 0);
            formats[kStdRGB888] = PixelFormat(0x90000018, 0xFF0000, 0x00FF00, 0x0000FF, 0);
            formats[kStdARGB1555] = PixelFormat(0x90000010, 0x7C00, 0x03E0, 0x001F, 0x8000);
            formats[kStdARGB4444] = PixelFormat(0x90000010, 0x0F00, 0x00F0, 0x000F, 0xF000);
            formats[kStdARGB8888] = PixelFormat(0x90000020, 0xFF0000, 0x00FF00, 0x0000FF, 0xFF000000);
            formats[kStdBGR888] = PixelFormat(0x90000018, 0x0000FF, 0x00FF00, 0xFF0000, 0);
            formats[kStdABGR8888] = PixelFormat(0x90000020, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000);
            formats[kStdRGBA4444] = PixelFormat(0x90000010, 0xF000, 0x0F00, 0x00F0, 0x000F);
        }
    };

    StdFormat FindStdFormat(const PixelFormat& format)
    {
        // Built once; a function-local static is initialised under a guard.
        static const StdFormatTable table;
        // The first equal entry wins, and its index is the enum value, so the table must be filled
        // by enumerator.
        for (int i = 0; i < kStdCount; ++i)
            if (table.formats[i] == format)
                return StdFormat(i);
        return kStdNone;
    }

    // Pairs whose dedicated nearest-sampling routine widens by shifting, leaving the
    // new low bits zero instead of replicating them.
    bool IsZeroFillStretchPair(StdFormat source, StdFormat dest)
    {
        switch (source)
        {
            case kStdRGB565: return dest == kStdRGB888 || dest == kStdARGB4444 || dest == kStdARGB8888;
            case kStdRGB888: return dest == kStdRGB565 || dest == kStdARGB4444 || dest == kStdARGB8888;
            case kStdARGB4444: return dest == kStdRGB565 || dest == kStdRGB888 || dest == kStdARGB8888;
            case kStdARGB8888: return dest == kStdRGB565 || dest == kStdRGB888 || dest == kStdARGB4444;
            default: return false;
        }
    }

    // Two-byte and four-byte reads use memcpy, so p may be unaligned. A three-byte pixel is
    // assembled byte by byte, because a four-byte load would reach past the last pixel of a row.
    template<int N> inline uint32_t ReadPixel(const uint8_t* p)
    {
        if constexpr (N == 1) return p[0];
        else if constexpr (N == 2) { uint16_t v; memcpy(&v, p, 2); return v; }
        else if constexpr (N == 3) return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
        else { uint32_t v; memcpy(&v, p, 4); return v; }
    }

    // Bits of v above the pixel size are dropped, and a three-byte write leaves the following byte
    // alone.
    template<int N> inline void WritePixel(uint8_t* p, uint32_t v)
    {
        if constexpr (N == 1) p[0] = uint8_t(v);
        else if constexpr (N == 2) { uint16_t w = uint16_t(v); memcpy(p, &w, 2); }
        else if constexpr (N == 3) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); p[2] = uint8_t(v >> 16); }
        else memcpy(p, &v, 4);
    }

    // The source channel's top bit lands on the destination channel's top bit; widening
    // replicates the value once into the bits below.
    inline uint32_t ConvertChannel(const Blitter::Channel& c, uint32_t p)
    {
        // Green of RGB565 into an 8-bit field at bits 8 to 15: 0x07E0 moves left by 5 to 0xFC00,
        // is ORed with itself shifted right by 6, and leaves 0xFF00 after outMask. The 64-bit type
        // matters as well, since it keeps a repl of 32 a valid shift that yields zero.
        uint64_t v = (uint64_t(p >> c.right) << c.left) & c.mask;
        return uint32_t((v | (v >> c.repl)) & c.outMask);
    }

    // No replication: the alpha of a conversion into intensity, and the intensity itself.
    inline uint32_t PlaceChannel(const Blitter::Channel& c, uint32_t p)
    {
        return uint32_t((uint64_t(p >> c.right) << c.left) & c.mask);
    }

    // The records of a conversion, held by value so that the row loops keep them in
    // registers: the row writes may alias anything through uint8_t.
    struct RemapRecords
    {
        Blitter::Channel ch[5];
        uint32_t fill;
        explicit RemapRecords(const Blitter& b) : fill(b.m_Fill) { memcpy(ch, b.m_Channels, sizeof(ch)); }
    };

    inline uint32_t RemapRGBA(const RemapRecords& b, uint32_t p)
    {
        // Each term stays inside its own destination mask, so the fields can simply be ORed. A
        // channel absent on either side has an all-zero record and adds nothing, and fill supplies
        // the alpha the source lacks.
        return ConvertChannel(b.ch[0], p) | ConvertChannel(b.ch[1], p) | ConvertChannel(b.ch[2], p) | ConvertChannel(b.ch[3], p) | b.fill;
    }

    inline uint32_t RemapIA(const RemapRecords& b, const prcore::LuminanceTable& lum, uint32_t p)
    {
        const Blitter::Channel* ch = b.ch;
        // With an intensity destination the first three records bring each colour to bits 0 to 7,
        // the scale on which the kIntensity record then expects the luminance. Alpha bypasses the
        // table and is placed straight from the pixel.
        const uint32_t i = Luminance(lum, PlaceChannel(ch[0], p), PlaceChannel(ch[1], p), PlaceChannel(ch[2], p));
        return PlaceChannel(ch[Blitter::kIntensity], i) | PlaceChannel(ch[3], p) | b.fill;
    }

    template<int SB, int DB> void remap_rgba_rgba(const Blitter& blitter, const InnerInfo& info)
    {
        const RemapRecords b(blitter);
        const uint8_t* s = info.src;
        uint8_t* d = info.dest;
        for (uint64_t k = 0; k < info.count; ++k, s += SB, d += DB)
            WritePixel<DB>(d, RemapRGBA(b, ReadPixel<SB>(s)));
    }

    template<int SB, int DB> void remap_rgba_ia(const Blitter& blitter, const InnerInfo& info)
    {
        const RemapRecords b(blitter);
        // The table is fetched once per row, outside the pixel loop.
        const prcore::LuminanceTable& lum = prcore::GetLuminanceTable();
        const uint8_t* s = info.src;
        uint8_t* d = info.dest;
        for (uint64_t k = 0; k < info.count; ++k, s += SB, d += DB)
            WritePixel<DB>(d, RemapIA(b, lum, ReadPixel<SB>(s)));
    }

    template<int SB, int DB> void stretch_remap_rgba_rgba(const Blitter& blitter, const InnerInfo& info)
    {
        const RemapRecords b(blitter);
        uint32_t u = info.ustart;
        uint8_t* d = info.dest;
        // The high 16 bits of u pick the source pixel: with ustep 0x8000 and ustart 0 the columns
        // run 0, 0, 1, 1. There is no clamp, so ustart, ustep and count must keep u >> 16 inside
        // the source row.
        for (uint64_t k = 0; k < info.count; ++k, d += DB, u += info.ustep)
            WritePixel<DB>(d, RemapRGBA(b, ReadPixel<SB>(info.src + uint64_t(u >> 16) * SB)));
    }

    template<int SB, int DB> void stretch_remap_rgba_ia(const Blitter& blitter, const InnerInfo& info)
    {
        const RemapRecords b(blitter);
        const prcore::LuminanceTable& lum = prcore::GetLuminanceTable();
        uint32_t u = info.ustart;
        uint8_t* d = info.dest;
        for (uint64_t k = 0; k < info.count; ++k, d += DB, u += info.ustep)
            WritePixel<DB>(d, RemapIA(b, lum, ReadPixel<SB>(info.src + uint64_t(u >> 16) * SB)));
    }

    // Source and destination share a format here, so pixels are copied whole and the channel
    // records, left at zero for a plain BLIT_SCALE, are not consulted. The column rule is that of
    // the stretch_remap routines.
    template<int N> void inner_stretch(const Blitter&, const InnerInfo& info)
    {
        uint32_t u = info.ustart;
        uint8_t* d = info.dest;
        for (uint64_t k = 0; k < info.count; ++k, d += N, u += info.ustep)
            memcpy(d, info.src + uint64_t(u >> 16) * N, N);
    }

    // Conversions between formats whose channels are whole bytes move bytes: widening
    // never happens, so no replication step.
    template<int SB, int DB> void remap_bytes(const Blitter& blitter, const InnerInfo& info)
    {
        const RemapRecords b(blitter);
        const uint8_t* s = info.src;
        uint8_t* d = info.dest;
        for (uint64_t k = 0; k < info.count; ++k, s += SB, d += DB)
        {
            const uint32_t p = ReadPixel<SB>(s);
            WritePixel<DB>(d, PlaceChannel(b.ch[0], p) | PlaceChannel(b.ch[1], p) | PlaceChannel(b.ch[2], p) | PlaceChannel(b.ch[3], p) | b.fill);
        }
    }

    // Four-byte formats holding the same four channels in rotated or reversed byte order.
    template<int Rotate> void remap_rotate_bytes(const Blitter&, const InnerInfo& info)
    {
        const uint8_t* s = info.src;
        uint8_t* d = info.dest;
        for (uint64_t k = 0; k < info.count; ++k, s += 4, d += 4)
        {
            uint32_t p;
            memcpy(&p, s, 4);
            // A negative Rotate selects the byte reversal. The & 31 keeps the right shift count in
            // range for that instantiation too, where the rotating expression is compiled but not
            // evaluated.
            p = Rotate < 0 ? __builtin_bswap32(p) : (p << Rotate) | (p >> ((32 - Rotate) & 31));
            memcpy(d, &p, 4);
        }
    }

    // Byte of the pixel holding each channel (red, green, blue, alpha), -1 when absent;
    // false unless every present channel is one whole byte.
    bool GetChannelBytes(const PixelFormat& f, int bytes[4])
    {
        if (f.IsIntensity())
            return false;
        for (int ci = 0; ci < 4; ++ci)
        {
            const uint32_t m = f.masks[ci];
            bytes[ci] = -1;
            if (m == 0)
                continue;
            // The mask 0x00FF0000 starts at bit 16 and gives byte 2, while 0x07E0 starts at bit 5
            // and ends the search. On a false result the array may be only partly filled, so
            // callers test the result before reading it.
            const int low = prcore::LowestBit(m);
            if (low % 8 != 0 || m != (0xFFu << low))
                return false;
            bytes[ci] = low / 8;
        }
        return true;
    }

    BlitterInnerFunc FindByteRemap(const PixelFormat& dest, const PixelFormat& source)
    {
        int sbytes[4], dbytes[4];
        if (!GetChannelBytes(source, sbytes) || !GetChannelBytes(dest, dbytes))
            return nullptr;
        // A rotation or reversal moves all four bytes, so both formats must have four bytes and
        // all four channels. With a channel missing, the generic byte path is needed to apply the
        // fill.
        bool complete = source.GetBytes() == 4 && dest.GetBytes() == 4;
        for (int ci = 0; ci < 4; ++ci)
            complete = complete && sbytes[ci] >= 0 && dbytes[ci] >= 0;
        if (!complete)
            return nullptr;
        bool reversed = true, rotated = true;
        // The distance red moves, modulo 4, is the candidate rotation, and every other channel
        // must move equally far. From ARGB8888 to a format with red, green, blue and alpha in
        // bytes 3, 2, 1 and 0, each channel moves up by one, alpha wrapping from 3 to 0, so the
        // pixel is rotated left by 8 bits.
        const int rotation = (dbytes[0] - sbytes[0] + 4) % 4;
        for (int ci = 0; ci < 4; ++ci)
        {
            reversed = reversed && dbytes[ci] == 3 - sbytes[ci];
            rotated = rotated && (dbytes[ci] - sbytes[ci] + 4) % 4 == rotation;
        }
        // Reversal sends byte n to byte 3 - n, as when red, green, blue and alpha go from bytes 2,
        // 1, 0, 3 to bytes 1, 2, 3, 0.
        if (reversed)
            return &remap_rotate_bytes<-1>;
        // Rotation 0 means the layouts already agree, and a swap of just red and blue fits neither
        // pattern. Both return null, and the constructor falls back to remap_bytes.
        if (!rotated || rotation == 0)
            return nullptr;
        return rotation == 1 ? &remap_rotate_bytes<8> : rotation == 2 ? &remap_rotate_bytes<16> : &remap_rotate_bytes<24>;
    }

    // Neighbour columns of a bilinear sample; the right one is clamped to the row.
    inline void SampleColumns(const InnerInfo& info, uint32_t u, uint64_t& i0, uint64_t& i1)
    {
        // srcWidth must be at least 1. In a row of 4 pixels, a u at or beyond column 3 gives i0 =
        // i1 = 3, so the last pixel is blended with itself and nothing past the row is read.
        const uint64_t last = info.srcWidth - 1;
        i0 = u >> 16;
        if (i0 > last)
            i0 = last;
        i1 = i0 < last ? i0 + 1 : last;
    }

    inline uint32_t Top8(const Blitter::Channel& c, uint32_t x)
    {
        // For the green of RGB565 the record has right = 3, so 0x07E0 becomes 0xFC: the field's
        // top bit sits at bit 7 and the missing low bits are zero.
        return (((x & c.mask) >> c.right) << c.left) & 0xFF;
    }

    // Generic bilinear filter with 16-bit weights on the top 8 bits of each channel.
    template<int N, bool Intensity> void inner_stretch_bilinear(const Blitter& b, const InnerInfo& info)
    {
        // Channels copied out: the row writes below may alias anything through uint8_t.
        const int first = Intensity ? 2 : 0;
        // Only channels that exist are packed into the front of ch, which shortens the inner loop.
        // Pixel bits outside their masks are written as zero.
        Blitter::Channel ch[4];
        int channels = 0;
        for (int ci = first; ci < 4; ++ci)
            if (b.m_Channels[ci].mask != 0)
                ch[channels++] = b.m_Channels[ci];
        const uint32_t fv = info.vfrac & 0xFFFF;
        const uint8_t* src = info.src;
        const uint8_t* src2 = info.src2;
        const uint64_t count = info.count, step = info.ustep;
        uint32_t u = info.ustart;
        uint8_t* d = info.dest;
        for (uint64_t k = 0; k < count; ++k, d += N, u += uint32_t(step))
        {
            uint64_t i0, i1;
            SampleColumns(info, u, i0, i1);
            const uint32_t fu = u & 0xFFFF;
            const uint32_t pa = ReadPixel<N>(src + i0 * N), pb = ReadPixel<N>(src + i1 * N);
            const uint32_t pc = ReadPixel<N>(src2 + i0 * N), pd = ReadPixel<N>(src2 + i1 * N);
            uint32_t out = 0;
            for (int ci = 0; ci < channels; ++ci)
            {
                const Blitter::Channel& c = ch[ci];
                // The two weights sum to 65536, so a product sum is at most 255 * 65536 and fits
                // in 32 bits. Results are truncated: 255 against 0 with fu = 0x4000 gives 191.25,
                // stored as 191.
                const uint32_t top = (Top8(c, pa) * (65536 - fu) + Top8(c, pb) * fu) >> 16;
                const uint32_t bottom = (Top8(c, pc) * (65536 - fu) + Top8(c, pd) * fu) >> 16;
                const uint32_t v = (top * (65536 - fv) + bottom * fv) >> 16;
                // Undoes the shifts of Top8 in reverse order, and the mask removes bits that the
                // field cannot hold.
                out |= ((v >> c.left) << c.right) & c.mask;
            }
            WritePixel<N>(d, out);
        }
    }

    // Two bytes of a pixel in the two 32-bit lanes of a word.
    inline uint64_t SpreadBytes(uint32_t p, int first)
    {
        // For p = 0x44332211, first = 0 puts 0x11 in the low lane and 0x33 in the high one, and
        // first = 1 yields 0x22 and 0x44. In a three-byte pixel the second high lane is simply
        // zero.
        return uint64_t((p >> (first * 8)) & 0xFF) | (uint64_t((p >> (first * 8 + 16)) & 0xFF) << 32);
    }

    // The generic filter for formats whose channels are exactly the bytes of the pixel:
    // the same 16-bit-weight arithmetic, two channels per multiply. A lane never exceeds
    // 24 bits (the weights sum to 65536), so the lanes cannot carry into each other.
    template<int N> void inner_stretch_bytes_bilinear(const Blitter&, const InnerInfo& info)
    {
        const uint64_t kLanes = 0x000000FF000000FFull;
        const uint64_t fv = info.vfrac & 0xFFFF;
        const uint8_t* src = info.src;
        const uint8_t* src2 = info.src2;
        const uint64_t count = info.count;
        const uint32_t step = info.ustep;
        uint32_t u = info.ustart;
        uint8_t* d = info.dest;
        for (uint64_t k = 0; k < count; ++k, d += N, u += step)
        {
            uint64_t i0, i1;
            SampleColumns(info, u, i0, i1);
            const uint64_t fu = u & 0xFFFF;
            const uint32_t pa = ReadPixel<N>(src + i0 * N), pb = ReadPixel<N>(src + i1 * N);
            const uint32_t pc = ReadPixel<N>(src2 + i0 * N), pd = ReadPixel<N>(src2 + i1 * N);
            uint32_t out = 0;
            for (int first = 0; first < 2; ++first)
            {
                // The shift by 16 also pushes the fraction bits of the high lane down into the
                // upper half of the low lane. Masking with kLanes after every stage removes them
                // before the next multiplication.
                const uint64_t top = ((SpreadBytes(pa, first) * (65536 - fu) + SpreadBytes(pb, first) * fu) >> 16) & kLanes;
                const uint64_t bottom = ((SpreadBytes(pc, first) * (65536 - fu) + SpreadBytes(pd, first) * fu) >> 16) & kLanes;
                const uint64_t v = ((top * (65536 - fv) + bottom * fv) >> 16) & kLanes;
                // The inverse of SpreadBytes: the low lane returns to byte first and the high lane
                // to byte first + 2.
                out |= (uint32_t(v) << (first * 8)) | (uint32_t(v >> 32) << (first * 8 + 16));
            }
            WritePixel<N>(d, out);
        }
    }

    // True when the channel masks are exactly the N bytes of the pixel, each once.
    bool ChannelsAreTheBytes(const PixelFormat& f, int n)
    {
        uint32_t covered = 0;
        for (int ci = 0; ci < 4; ++ci)
        {
            const uint32_t m = f.masks[ci];
            if (m == 0)
                continue;
            const int low = prcore::LowestBit(m);
            // The overlap test rejects two channels that share a byte, so that full coverage at
            // the end means exactly one channel per byte.
            if (low % 8 != 0 || m != (0xFFu << low) || (covered & m) != 0)
                return false;
            covered |= m;
        }
        // Four bytes are a separate case because shifting a 32-bit one by 32 is undefined.
        return covered == (n == 4 ? 0xFFFFFFFFu : (1u << (n * 8)) - 1);
    }

    // Dedicated bilinear filters of RGB565, RGB888, ARGB4444 and ARGB8888: every field
    // filtered in its own width with weights of W bits, truncating after each stage.
    template<int N, int W> void inner_stretch_fields_bilinear(const Blitter& b, const InnerInfo& info)
    {
        // A stage with W = 5 has 32 weight steps: for u = 0x8000 the weight fu is 0x8000 >> 11 =
        // 16, and fields of 31 and 0 give 31 * 16 >> 5 = 15.
        const uint32_t kOne = 1u << W;
        const PixelFormat& f = b.m_Source;
        uint32_t shifts[4], masks[4];
        int fields = 0;
        for (int ci = 0; ci < 4; ++ci)
        {
            if (f.masks[ci] == 0)
                continue;
            shifts[fields] = uint32_t(prcore::LowestBit(f.masks[ci]));
            // The mask is moved down to bit 0, so every field is filtered at its own scale. These
            // shifts come from m_Source, not from the channel records.
            masks[fields] = f.masks[ci] >> shifts[fields];
            ++fields;
        }
        const uint32_t fv = (info.vfrac & 0xFFFF) >> (16 - W);
        uint32_t u = info.ustart;
        uint8_t* d = info.dest;
        for (uint64_t k = 0; k < info.count; ++k, d += N, u += info.ustep)
        {
            uint64_t i0, i1;
            SampleColumns(info, u, i0, i1);
            // Just the top W bits of the fraction are kept, for columns here and for rows in fv
            // above. Smaller position changes therefore do not alter the result.
            const uint32_t fu = (u >> (16 - W)) & (kOne - 1);
            const uint32_t pa = ReadPixel<N>(info.src + i0 * N), pb = ReadPixel<N>(info.src + i1 * N);
            const uint32_t pc = ReadPixel<N>(info.src2 + i0 * N), pd = ReadPixel<N>(info.src2 + i1 * N);
            uint32_t out = 0;
            for (int fi = 0; fi < fields; ++fi)
            {
                const uint32_t s = shifts[fi], m = masks[fi];
                const uint32_t top = (((pa >> s) & m) * (kOne - fu) + ((pb >> s) & m) * fu) >> W;
                const uint32_t bottom = (((pc >> s) & m) * (kOne - fu) + ((pd >> s) & m) * fu) >> W;
                out |= (((top * (kOne - fv) + bottom * fv) >> W) & m) << s;
            }
            WritePixel<N>(d, out);
        }
    }

    // Instances by (source bytes, destination bytes), both 1 to 4.
#define PRCORE_PAIR_ROW(fn, s) { &fn<s, 1>, &fn<s, 2>, &fn<s, 3>, &fn<s, 4> }
#define PRCORE_PAIR_TABLE(fn) { PRCORE_PAIR_ROW(fn, 1), PRCORE_PAIR_ROW(fn, 2), PRCORE_PAIR_ROW(fn, 3), PRCORE_PAIR_ROW(fn, 4) }
    // These tables are indexed by byte count minus one, source first: [1][3] is the routine from
    // 2-byte to 4-byte pixels. Swapping the indices would read and step with the wrong pixel
    // sizes.
    const BlitterInnerFunc kRemapRGBA[4][4] = PRCORE_PAIR_TABLE(remap_rgba_rgba);
    const BlitterInnerFunc kRemapIA[4][4] = PRCORE_PAIR_TABLE(remap_rgba_ia);
    const BlitterInnerFunc kStretchRemapRGBA[4][4] = PRCORE_PAIR_TABLE(stretch_remap_rgba_rgba);
    const BlitterInnerFunc kStretchRemapIA[4][4] = PRCORE_PAIR_TABLE(stretch_remap_rgba_ia);
    const BlitterInnerFunc kRemapBytes[4][4] = PRCORE_PAIR_TABLE(remap_bytes);
#undef PRCORE_PAIR_TABLE
#undef PRCORE_PAIR_ROW
    const BlitterInnerFunc kStretch[4] = { &inner_stretch<1>, &inner_stretch<2>, &inner_stretch<3>, &inner_stretch<4> };
    const BlitterInnerFunc kBilinearRGBA[4] = { &inner_stretch_bilinear<1, false>, &inner_stretch_bilinear<2, false>, &inner_stretch_bilinear<3, false>, &inner_stretch_bilinear<4, false> };
    const BlitterInnerFunc kBilinearIA[4] = { &inner_stretch_bilinear<1, true>, &inner_stretch_bilinear<2, true>, &inner_stretch_bilinear<3, true>, &inner_stretch_bilinear<4, true> };

    // At least one of the two shifts is zero, so the readers can apply both without testing the
    // direction.
    void SetShifts(Blitter::Channel& c, int shift)
    {
        c.left = shift > 0 ? uint32_t(shift) : 0;
        c.right = shift <= 0 ? uint32_t(-shift) : 0;
    }

    Blitter::Channel ConvertRecord(uint32_t sm, uint32_t dm)
    {
        Blitter::Channel c = {0, 0, 0, 0, 0};
        if (sm == 0 || dm == 0)
            return c;
        // Aligning the highest bits preserves the most significant part of a channel whether it
        // widens or narrows.
        SetShifts(c, prcore::HighestBit(dm) - prcore::HighestBit(sm));
        // This mask lies in destination position and covers the bits that truly come from the
        // source: five bits widened to a field of 0xFF leave 0xF8, and repl = 5 lets
        // ConvertChannel fill the remaining 0x07.
        c.mask = uint32_t((uint64_t(sm >> c.right) << c.left) & dm);
        c.repl = uint32_t(prcore::BitCount(sm));
        c.outMask = dm;
        return c;
    }

    // Brings a source channel to 8 bits with its top bit at bit 7.
    Blitter::Channel ToByteRecord(uint32_t sm)
    {
        Blitter::Channel c = {0, 0, 0, 0, 0};
        if (sm == 0)
            return c;
        SetShifts(c, 7 - prcore::HighestBit(sm));
        // RemapIA reads these records through PlaceChannel, which ignores repl, so a full 5-bit
        // channel enters the luminance as 0xF8.
        c.mask = uint32_t((uint64_t(sm >> c.right) << c.left) & 0xFF);
        c.repl = uint32_t(prcore::BitCount(sm));
        c.outMask = 0xFF;
        return c;
    }

    // Places the 8-bit luminance with its top bit on the top bit of the destination field. A field
    // narrower than 8 bits keeps the upper bits, and in a wider one the low bits stay zero, as
    // repl is unused.
    Blitter::Channel FromByteRecord(uint32_t dm)
    {
        Blitter::Channel c = {0, 0, 0, 0, 0};
        if (dm == 0)
            return c;
        SetShifts(c, prcore::HighestBit(dm) - 7);
        c.mask = uint32_t((uint64_t(0xFFu >> c.right) << c.left) & dm);
        c.outMask = dm;
        return c;
    }

    Blitter::Channel BilinearRecord(uint32_t mask)
    {
        Blitter::Channel c = {0, 0, 0, 0, 0};
        if (mask == 0)
            return c;
        SetShifts(c, 7 - prcore::HighestBit(mask));
        // Unlike the conversion records, this mask lies in source position, because Top8 applies
        // it before shifting. Of a channel wider than 8 bits it keeps the top 8.
        c.mask = uint32_t((uint64_t(0xFFu >> c.left) << c.right) & mask);
        c.outMask = mask;
        return c;
    }
}

Blitter::Blitter(const PixelFormat& dest, const PixelFormat& source, int type)
    : m_Channels(), m_Fill(0), m_Dest(dest), m_Source(source), m_Type(type), m_Inner(nullptr)
{
    // m_Inner stays null on these early returns and for any type without a case below, so GetInner
    // may return null. The size checks also precede the byte counts being used as table indices.
    if (dest.GetBits() > 32 || source.GetBits() > 32)
        return;
    const int sb = source.GetBytes(), db = dest.GetBytes();
    if (sb < 1 || db < 1)
        return;
    const StdFormat ss = FindStdFormat(source), sd = FindStdFormat(dest);

    switch (type)
    {
        case BLIT_SCALE:
            m_Inner = kStretch[sb - 1];
            break;
        case BLIT_CONVERT:
            // The dedicated conversion pairs give exactly the generic result.
            ComputeConvertRecords();
            // The records are ready by now because every fallback below reads them; only the
            // rotating and reversing routines do without.
            if ((m_Inner = FindByteRemap(dest, source)) != nullptr)
                break;
            int sbytes[4], dbytes[4];
            // Intensity formats fail GetChannelBytes, so they reach the choice below, where an
            // intensity destination needs the luminance routine.
            if (GetChannelBytes(source, sbytes) && GetChannelBytes(dest, dbytes))
                m_Inner = kRemapBytes[sb - 1][db - 1];
            else
                m_Inner = dest.IsIntensity() ? kRemapIA[sb - 1][db - 1] : kRemapRGBA[sb - 1][db - 1];
            break;
        case BLIT_SCALE | BLIT_CONVERT:
            ComputeConvertRecords();
            // A repl of 32 shifts the replicated copy out entirely, so a full 5-bit blue stretches
            // to 0xF8 here but converts to 0xFF without scaling. When a field keeps its width or
            // narrows, the copy falls outside outMask anyway. Alpha is left out of the loop and
            // keeps its replication.
            if (!dest.IsIntensity() && IsZeroFillStretchPair(ss, sd))
                for (int ci = 0; ci < 3; ++ci)
                    m_Channels[ci].repl = 32;
            m_Inner = dest.IsIntensity() ? kStretchRemapIA[sb - 1][db - 1] : kStretchRemapRGBA[sb - 1][db - 1];
            break;
        case BLIT_SCALE | BLIT_BILINEAR:
            ComputeBilinearRecords();
            // The four listed formats are tested first because their filters use shorter weights
            // and can round differently from the others. Remaining formats made up entirely of
            // channel bytes, such as ABGR8888, take the two-lane filter, and the rest use the
            // generic one.
            if (ss == kStdRGB565)
                m_Inner = &inner_stretch_fields_bilinear<2, 5>;
            else if (ss == kStdRGB888)
                m_Inner = &inner_stretch_fields_bilinear<3, 8>;
            else if (ss == kStdARGB4444)
                m_Inner = &inner_stretch_fields_bilinear<2, 4>;
            else if (ss == kStdARGB8888)
                m_Inner = &inner_stretch_fields_bilinear<4, 8>;
            else if (!source.IsIntensity() && sb == 4 && ChannelsAreTheBytes(source, 4))
                m_Inner = &inner_stretch_bytes_bilinear<4>;
            else if (!source.IsIntensity() && sb == 3 && ChannelsAreTheBytes(source, 3))
                m_Inner = &inner_stretch_bytes_bilinear<3>;
            else
                m_Inner = source.IsIntensity() ? kBilinearIA[sb - 1] : kBilinearRGBA[sb - 1];
            break;
        default:
            break;
    }
}

void Blitter::ComputeConvertRecords()
{
    const uint32_t* sm = m_Source.masks;
    const uint32_t* dm = m_Dest.masks;
    const bool intensitySource = m_Source.IsIntensity();
    for (int ci = 0; ci < 3; ++ci)
    {
        // An intensity source has its value under the blue mask, so all three colours are read
        // from there.
        const uint32_t s = intensitySource ? sm[kBlue] : sm[ci];
        m_Channels[ci] = m_Dest.IsIntensity() ? ToByteRecord(s) : ConvertRecord(s, dm[ci]);
    }
    m_Channels[kAlpha] = ConvertRecord(sm[kAlpha], dm[kAlpha]);
    if (m_Dest.IsIntensity())
        m_Channels[kIntensity] = FromByteRecord(dm[kBlue]);
    // A source without alpha gives full destination alpha, since the fill is the whole alpha mask.
    // If the destination has none either, that mask is zero and so is the fill.
    m_Fill = sm[kAlpha] == 0 ? dm[kAlpha] : 0;
}

void Blitter::ComputeBilinearRecords()
{
    for (int ci = 0; ci < 4; ++ci)
        m_Channels[ci] = BilinearRecord(m_Source.masks[ci]);
    // For intensity only the blue and alpha records remain, matching the Intensity instances of
    // inner_stretch_bilinear, which start at channel 2.
    if (m_Source.IsIntensity())
        m_Channels[kRed] = m_Channels[kGreen] = Channel{0, 0, 0, 0, 0};
}
