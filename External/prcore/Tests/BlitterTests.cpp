/*
 * Tests how integer pixel blits convert, sample and filter. Many cases push a row of pixel words
 * through BlitRow, which writes them to a source surface, blits, and reads the destination back as
 * words, so a table entry needs little more than formats, input and expected output. Other tests
 * build surfaces directly for two-dimensional cases, or call ComputeBlitStep and a Blitter's inner
 * routine to pin down the 16.16 fixed-point arithmetic. The last test compares whole images with
 * ReferenceBilinear, walking u and v from the same computed steps.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include "External/prcore/Tests/SurfaceTestSupport.h"
#include "External/prcore/blitter.h"

using namespace prcoretest;

namespace
{
    // Blits one row of source pixels into a row of the given width.
    std::vector<uint32_t> BlitRow(const PixelFormat& sf, const std::vector<uint32_t>& source, const PixelFormat& df, uint64_t width, Surface::BlitMode mode)
    {
        std::vector<uint32_t> src(source), dst(width, 0xDEADBEEF);
        // The surface starts with a null image because its buffer is declared on the next line;
        // the pointer must be set before SetPixel writes through it.
        Surface s(src.size(), 1, src.size() * uint64_t(sf.GetBytes()), sf, nullptr);
        // Four bytes per pixel covers the widest format that Pixel and SetPixel can carry in a
        // 32-bit word. The destination has four spare bytes after its last pixel.
        std::vector<uint8_t> sb(src.size() * 4), db(width * 4 + 4, 0);
        s.image = sb.data();
        for (uint64_t x = 0; x < src.size(); ++x)
            SetPixel(s, x, 0, src[x]);
        Surface d(width, 1, width * uint64_t(df.GetBytes()), df, db.data());
        d.BlitImage(s, mode);
        // Pixel zero-extends, so expected values of 8-, 16- and 24-bit formats have zero upper
        // bits.
        for (uint64_t x = 0; x < width; ++x)
            dst[x] = Pixel(d, x, 0);
        return dst;
    }

    TEST(Blitter, UnscaledConversionsReplicateWhenWidening)
    {
        struct Case { const char* name; PixelFormat sf, df; uint32_t in, out; };
        // Widening repeats a channel's top bits below it: in 0x8410 red is 10000, which becomes
        // 10000100 = 0x84, and green is 100000, which becomes 10000010 = 0x82. Narrowing keeps the
        // top bits. An absent alpha reads as full, while colour absent from an alpha-only source
        // reads as 0. One-bit alpha is repeated once, hence 0xC0 and not 0xFF.
        const Case kCases[] = {
            {"565 white", kRGB565, kARGB8888, 0xFFFF, 0xFFFFFFFF},
            {"565 grey", kRGB565, kARGB8888, 0x8410, 0xFF848284},
            {"4444", kARGB4444, kARGB8888, 0xF123, 0xFF112233},
            {"8888 to 4444 truncates", kARGB8888, kARGB4444, 0x80FF7F01, 0x8F70},
            {"888 white to intensity", kRGB888, kI8, 0xFFFFFF, 255},
            {"888 grey to intensity", kRGB888, kI8, 0x646464, 100},
            {"888 to alpha-only", kRGB888, kAlpha8, 0x123456, 0xFF},
            {"alpha-only to ABGR", kAlpha8, kABGR8888, 0x7F, 0x7F000000},
            {"1-bit alpha widens to C0", kARGB1555, kARGB8888, 0x8000, 0xC0000000},
            {"4 to 5 bits", kARGB4444, kRGB565, 0x0F0F, 0xF81F},
            {"byte order ARGB to ABGR", kARGB32Bytes, kABGR8888, 0x44332211, 0x11443322},
            {"intensity to colour", kI8, kRGB888, 0x5A, 0x5A5A5A},
            {"4444 to RGBA4444 moves fields", kARGB4444, kRGBA4444, 0x1234, 0x2341},
        };
        for (const Case& c : kCases)
            EXPECT_EQ(BlitRow(c.sf, {c.in}, c.df, 1, Surface::BLIT_COPY)[0], c.out) << c.name;
    }

    TEST(Blitter, DedicatedNearestConversionsZeroFill)
    {
        struct Case { const char* name; PixelFormat sf, df; uint32_t in, out; };
        // These format pairs shift colour up and leave the low bits zero when scaling: 0x8410
        // becomes 0x80 in each colour channel, and 565 white becomes F8, FC, F8. Going from 4 to 5
        // or 6 bits follows the same rule, so 0xF turns into 11110 and 111100, which pack to
        // 0xF79E.
        const Case kCases[] = {
            {"565 to 8888", kRGB565, kARGB8888, 0x8410, 0xFF808080},
            {"565 to 888", kRGB565, kRGB888, 0xFFFF, 0xF8FCF8},
            {"4444 to 8888, alpha replicated", kARGB4444, kARGB8888, 0xF123, 0xFF102030},
            {"4444 to 565", kARGB4444, kRGB565, 0x0FFF, 0xF79E},
            {"888 to 8888", kRGB888, kARGB8888, 0x123456, 0xFF123456},
            {"8888 to 4444", kARGB8888, kARGB4444, 0x80FF7F01, 0x8F70},
            // Not a dedicated pair: the generic rule replicates.
            {"565 to ABGR", kRGB565, kABGR8888, 0x8410, 0xFF848284},
        };
        for (const Case& c : kCases)
        {
            // The widths must differ, since equal sizes take the unscaled path and its replicating
            // rule. Two identical source pixels make the expected value independent of which one
            // is sampled.
            const std::vector<uint32_t> row = BlitRow(c.sf, {c.in, c.in}, c.df, 4, Surface::BLIT_SCALE);
            for (uint32_t v : row)
                EXPECT_EQ(v, c.out) << c.name;
        }
    }

    TEST(Blitter, NearestSamplingStepsThroughPixelCentres)
    {
        struct Case { std::vector<uint32_t> in; uint64_t width; std::vector<uint32_t> out; };
        // The step is source width over destination width in 16.16 and the first sample sits half
        // a step in. For 3 to 7 the step is 28086 and the start 14043, so the integer parts run 0,
        // 0, 1, 1, 1, 2, 2. For 4 to 2 the samples fall at 1.0 and 3.0, which picks 20 and 40.
        const Case kCases[] = {
            {{10, 20}, 4, {10, 10, 20, 20}},
            {{10, 20, 30, 40}, 2, {20, 40}},
            {{10, 20, 30}, 7, {10, 10, 20, 20, 20, 30, 30}},
        };
        for (const Case& c : kCases)
            EXPECT_EQ(BlitRow(kI8, c.in, kI8, c.width, Surface::BLIT_SCALE), c.out);
    }

    TEST(Blitter, StepsAndStartsOfEachSampling)
    {
        struct Case { uint64_t s, d; bool bilinear; uint32_t step, start; };
        // Nearest starts at half a step. Bilinear shrinking subtracts a further half pixel,
        // because the filter blends a pixel with its right neighbour: 4 to 2 starts at 0x10000 -
        // 0x8000 = 0x8000, midway between pixels 0 and 1. Bilinear growing maps first pixel to
        // first and last to last, so its step is (s - 1) / (d - 1): for 3 to 5 that is 2 / 4 =
        // 0x8000.
        const Case kCases[] = {
            {2, 4, false, 0x8000, 0x4000},
            {4, 2, false, 0x20000, 0x10000},
            {4, 2, true, 0x20000, 0x8000},
            // Growing: rounded up so the last pixel reaches the last source pixel.
            {2, 4, true, 0x5556, 0},
            {3, 5, true, 0x8000, 0},
            {5, 1, true, 5 * 65536, 5 * 32768 - 32768},
            {1, 1, true, 0, 0},
        };
        for (const Case& c : kCases)
        {
            uint32_t step, start;
            prcore::ComputeBlitStep(c.s, c.d, c.bilinear, step, start);
            EXPECT_EQ(step, c.step) << c.s << " to " << c.d;
            EXPECT_EQ(start, c.start) << c.s << " to " << c.d;
        }
    }

    TEST(Blitter, BilinearGrowingReachesTheLastSourcePixel)
    {
        // Dedicated 8-bit weights (ARGB8888) and the generic 16-bit weights (ABGR8888).
        EXPECT_EQ(BlitRow(kARGB8888, {0, 0xFFFFFFFF}, kARGB8888, 4, Surface::BLIT_BILINEAR_SCALE),
                  (std::vector<uint32_t>{0, 0x54545454, 0xA9A9A9A9, 0xFFFFFFFF}));
        // The step is 0x5556, so the samples lie at 0, 21846, 43692 and 65538. With 16-bit weights
        // 255 * 21846 >> 16 is 85 (0x55); with 8-bit weights the fraction is cut to 85 first and
        // 255 * 85 >> 8 is 84 (0x54). The last sample passes 65536 and so reads pixel 1 itself; a
        // step rounded down would stop at 65535 and yield 254.
        EXPECT_EQ(BlitRow(kABGR8888, {0, 0xFFFFFFFF}, kABGR8888, 4, Surface::BLIT_BILINEAR_SCALE),
                  (std::vector<uint32_t>{0, 0x55555555, 0xAAAAAAAA, 0xFFFFFFFF}));
        EXPECT_EQ(BlitRow(kRGB565, {0, 0xFFFF}, kRGB565, 3, Surface::BLIT_BILINEAR_SCALE).back(), 0xFFFFu);
        EXPECT_EQ(BlitRow(kI8, {0, 255}, kI8, 4, Surface::BLIT_BILINEAR_SCALE), (std::vector<uint32_t>{0, 85, 170, 255}));
    }

    TEST(Blitter, BilinearShrinkingAveragesPairs)
    {
        // Samples lie at 0.5 and 2.5, so each output is the mean of one pair, truncated: (0 + 255)
        // / 2 gives 127.
        EXPECT_EQ(BlitRow(kI8, {0, 255, 255, 255}, kI8, 2, Surface::BLIT_BILINEAR_SCALE), (std::vector<uint32_t>{127, 255}));
        EXPECT_EQ(BlitRow(kARGB8888, {0, 0xFFFFFFFF, 0, 0}, kARGB8888, 2, Surface::BLIT_BILINEAR_SCALE), (std::vector<uint32_t>{0x7F7F7F7F, 0}));
        // A one-pixel-wide destination samples the centre of the row.
        EXPECT_EQ(BlitRow(kI8, {10, 20, 30}, kI8, 1, Surface::BLIT_BILINEAR_SCALE)[0], 20u);
    }

    TEST(Blitter, HalvingAveragesEveryTwoByTwoBlockPerChannel)
    {
        // Channel values 1, 2, 3, 4 in each corner give ((1 + 2) >> 1 + (3 + 4) >> 1) >> 1 = 2.
        struct Case { const char* name; PixelFormat f; uint32_t one; };
        // The word called one holds 1 in each tested channel, so multiplying it by up to 4 never
        // carries into a neighbouring field. ARGB1555 leaves alpha at 0 because a single bit could
        // not hold those values.
        const Case kCases[] = {
            {"ARGB8888 dedicated", kARGB8888, 0x01010101},
            {"ABGR8888 generic", kABGR8888, 0x01010101},
            {"RGB888 dedicated", kRGB888, 0x010101},
            {"RGB565 dedicated", kRGB565, 0x0821},
            {"ARGB4444 dedicated", kARGB4444, 0x1111},
            {"RGBA4444 generic", kRGBA4444, 0x1111},
            {"ARGB1555 generic", kARGB1555, 0x0421},
            {"intensity", kI8, 0x01},
        };
        for (const Case& c : kCases)
        {
            std::vector<uint32_t> src(4), dst(1, 0);
            std::vector<uint8_t> sb(16), db(8, 0);
            Surface s(2, 2, 2 * uint64_t(c.f.GetBytes()), c.f, sb.data()), d(1, 1, uint64_t(c.f.GetBytes()), c.f, db.data());
            // Pixels are filled row by row: 1 and 2 on top, 3 and 4 below. The result 2 depends on
            // truncating after each pass, as the exact mean is 2.5.
            for (uint32_t i = 0; i < 4; ++i)
                SetPixel(s, i % 2, i / 2, c.one * (i + 1));
            d.BlitImage(s, Surface::BLIT_BILINEAR_SCALE);
            EXPECT_EQ(Pixel(d, 0, 0), c.one * 2) << c.name;
        }
    }

    TEST(Blitter, BilinearRowsStepThroughHalfRows)
    {
        // Three rows into five gives a vertical step of 0x8000, so every second output row is the
        // mean of two source rows.
        std::vector<uint8_t> src = {0, 100, 200}, dst(5, 0);
        Surface s = View(src, 1, 3, kI8), d = View(dst, 1, 5, kI8);
        d.BlitImage(s, Surface::BLIT_BILINEAR_SCALE);
        EXPECT_EQ(dst, (std::vector<uint8_t>{0, 50, 100, 150, 200}));
    }

    TEST(Blitter, WeightPrecisionOfDedicatedAndGenericFilters)
    {
        // fu = 0x01FF between 0 and 255: the 8-bit weight is 1/256, the 16-bit weight 511/65536.
        const uint32_t src[2] = {0, 0xFFFFFFFF};
        uint32_t out = 0;
        // Filling InnerInfo by hand allows a fraction that no convenient pair of sizes would
        // produce. Both row pointers name the same row, which leaves the horizontal weight as the
        // one thing under test.
        InnerInfo info = {};
        info.dest = reinterpret_cast<uint8_t*>(&out);
        info.src = info.src2 = reinterpret_cast<const uint8_t*>(src);
        info.count = 1;
        info.ustart = 0x01FF;
        info.srcWidth = 2;
        const Blitter dedicated(kARGB8888, kARGB8888, Blitter::BLIT_SCALE | Blitter::BLIT_BILINEAR);
        // The 8-bit filter reduces 0x01FF to weight 1, and 255 * 1 >> 8 is 0. The generic one
        // below keeps all 16 bits: 255 * 511 >> 16 is 1 in each channel.
        dedicated.GetInner()(dedicated, info);
        EXPECT_EQ(out, 0u);
        const Blitter generic(kABGR8888, kABGR8888, Blitter::BLIT_SCALE | Blitter::BLIT_BILINEAR);
        generic.GetInner()(generic, info);
        EXPECT_EQ(out, 0x01010101u);
    }

    // The hard edge between the two colours shows that nothing is blended. The 2 and 2 split also
    // shows nearest stepping: truncating the bilinear positions 0, 1/3, 2/3 and 1 would repeat the
    // first pixel three times. Blue moves from the low byte to the third, green keeps its place.
    TEST(Blitter, ConvertingBilinearBlitSamplesTheNearestPixel)
    {
        // BGRA32 layout into RGBA32 layout at another size.
        EXPECT_EQ(BlitRow(kARGB8888, {0xFF0000FF, 0xFF00FF00}, kABGR8888, 4, Surface::BLIT_BILINEAR_SCALE),
                  (std::vector<uint32_t>{0xFFFF0000, 0xFFFF0000, 0xFF00FF00, 0xFF00FF00}));
    }

    TEST(Blitter, CopiesWithoutScalingTakeTheOverlap)
    {
        std::vector<uint8_t> src(16);
        for (int i = 0; i < 16; ++i)
            src[i] = uint8_t(i);
        // The 0xEE fill marks bytes the copy must leave alone.
        std::vector<uint8_t> small(6, 0xEE), large(64, 0xEE);
        Surface s = View(src, 4, 4, kI8), d1 = View(small, 2, 3, kI8), d2 = View(large, 8, 8, kI8);
        d1.BlitImage(s, Surface::BLIT_COPY);
        EXPECT_EQ(small, (std::vector<uint8_t>{0, 1, 4, 5, 8, 9}));
        // Equal sizes never scale, whatever the mode.
        d2.BlitImage(s, Surface::BLIT_COPY);
        // Pixel (3, 3) is the last one copied; the next two checks look just right of the 4x4
        // block and just below it.
        EXPECT_EQ(large[3 * 8 + 3], 15);
        EXPECT_EQ(large[3 * 8 + 4], 0xEE);
        EXPECT_EQ(large[4 * 8], 0xEE);
        std::vector<uint8_t> same(16, 0);
        Surface d3 = View(same, 4, 4, kI8);
        d3.BlitImage(s, Surface::BLIT_BILINEAR_SCALE);
        EXPECT_EQ(same, src);
    }

    TEST(Blitter, NoRoutineForWidePixels)
    {
        // RGBA float takes 16 bytes a pixel and gets no inner routine, so callers must test
        // GetInner for null before calling it.
        const Blitter wide(kRGBAFloat, kARGB8888, Blitter::BLIT_CONVERT);
        EXPECT_EQ(wide.GetInner(), nullptr);
        // The fill is the alpha mask of ARGB8888, the channel RGB888 lacks; OR-ing it in makes
        // converted pixels opaque.
        const Blitter fill(kARGB8888, kRGB888, Blitter::BLIT_CONVERT);
        EXPECT_EQ(fill.m_Fill, 0xFF000000u);
    }
}

namespace
{
    // The per-channel arithmetic of the generic filter, channel by channel, for
    // formats whose channels are whole bytes.
    uint32_t ReferenceBilinear(const std::vector<uint8_t>& src, uint64_t sw, uint64_t sh, int bytes, uint32_t u, uint32_t v, int channel)
    {
        // Both neighbours are clamped to the last row or column. At the edge the two inputs are
        // then equal, and the fraction no longer affects the result.
        const uint64_t row = std::min<uint64_t>(v >> 16, sh - 1), row2 = std::min<uint64_t>(row + 1, sh - 1);
        const uint64_t i = std::min<uint64_t>(u >> 16, sw - 1), j = std::min<uint64_t>(i + 1, sw - 1);
        auto at = [&](uint64_t y, uint64_t x) { return uint32_t(src[(y * sw + x) * bytes + channel]); };
        const uint32_t fu = u & 0xFFFF, fv = v & 0xFFFF;
        // Each row is blended and truncated to a whole byte value before the vertical blend; a
        // single rounding at the end could differ by one. The weights sum to 65536, so a sum is at
        // most 255 * 65536 and fits 32 bits.
        const uint32_t top = (at(row, i) * (65536 - fu) + at(row, j) * fu) >> 16;
        const uint32_t bottom = (at(row2, i) * (65536 - fu) + at(row2, j) * fu) >> 16;
        return (top * (65536 - fv) + bottom * fv) >> 16;
    }

    TEST(Blitter, ByteChannelFilterMatchesPerChannelArithmetic)
    {
        struct Case { PixelFormat f; uint64_t sw, sh, dw, dh; };
        // The cases mix growing and shrinking on each axis, such as 5 to 11 across with 6 to 2
        // down, over three- and four-byte pixels.
        const Case kCases[] = { {kABGR8888, 7, 3, 13, 5}, {kABGR8888, 13, 9, 5, 4}, {kBGR888, 5, 6, 11, 2}, {kARGB32Bytes, 9, 9, 4, 17} };
        uint32_t seed = 99;
        for (const Case& c : kCases)
        {
            const int bytes = c.f.GetBytes();
            std::vector<uint8_t> src(c.sw * c.sh * bytes), dst(c.dw * c.dh * bytes + 4);
            // A linear congruential generator with a fixed seed keeps the images identical on each
            // run. The top byte is used because the low bits of such a generator have short
            // periods.
            for (uint8_t& b : src)
                b = uint8_t((seed = seed * 1103515245u + 12345u) >> 24);
            Surface s(c.sw, c.sh, c.sw * bytes, c.f, src.data()), d(c.dw, c.dh, c.dw * bytes, c.f, dst.data());
            d.BlitImage(s, Surface::BLIT_BILINEAR_SCALE);
            uint32_t ustep, ustart, vstep, v;
            prcore::ComputeBlitStep(c.sw, c.dw, true, ustep, ustart);
            prcore::ComputeBlitStep(c.sh, c.dh, true, vstep, v);
            // v accumulates by repeated addition from row to row, while u restarts at ustart for
            // each row.
            for (uint64_t y = 0; y < c.dh; ++y, v += vstep)
            {
                uint32_t u = ustart;
                for (uint64_t x = 0; x < c.dw; ++x, u += ustep)
                    for (int ch = 0; ch < bytes; ++ch)
                        ASSERT_EQ(dst[(y * c.dw + x) * bytes + ch], ReferenceBilinear(src, c.sw, c.sh, bytes, u, v, ch)) << x << "," << y << " channel " << ch;
            }
        }
    }
}
