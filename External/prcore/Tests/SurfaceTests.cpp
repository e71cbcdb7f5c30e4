/*
 * Tests the pieces that the blits rest on: PixelFormat's mask analysis, Rect intersection, and
 * Surface operations such as positioned blits, clears and row flips, plus the deep copies made by
 * Bitmap. Most Surface tests lay a surface over a local vector, run one operation and compare the
 * vector itself, so stray writes inside the buffer show up too. Tests of refused or asserted calls
 * capture the log and check that the pixels did not change.
 */
#include <gtest/gtest.h>
#include "External/prcore/Tests/SurfaceTestSupport.h"
#include "External/prcore/bitmap.h"
#include "External/prcore/rect.h"
#include "Runtime/Testing/LogCapture.h"

using namespace prcoretest;
using prcore::Rect;

namespace
{
    TEST(PixelFormat, ComputeMaskGivesSizeAndHighestBit)
    {
        struct Case { uint32_t mask; int size, position; };
        // The position is the index of the mask's highest set bit: 0x07E0 covers bits 5 to 10,
        // giving size 6 and position 10. An empty mask gives size 0 and position 255, the marker
        // for an absent channel.
        const Case kCases[] = { {0xF800, 5, 15}, {0x07E0, 6, 10}, {0x001F, 5, 4}, {0xFF000000, 8, 31}, {0, 0, 255}, {8, 1, 3} };
        for (const Case& c : kCases)
        {
            uint8_t size, position;
            PixelFormat::ComputeMask(c.mask, size, position);
            EXPECT_EQ(size, c.size) << std::hex << c.mask;
            EXPECT_EQ(position, c.position) << std::hex << c.mask;
        }
        // Words 6 and 7 list blue, green, red, alpha from the lowest byte.
        EXPECT_EQ(kRGB565.sizes, 0x00050605u);
        // From the low byte up: blue ends at bit 4, green at 10, red at 15, and 0xFF marks the
        // absent alpha.
        EXPECT_EQ(kRGB565.positions, 0xFF0F0A04u);
        // Float formats use one mask bit per component, so the same bit position serves as a
        // component index.
        EXPECT_EQ(kARGBFloat.GetPosition(prcore::kChannelAlpha), 0);
        EXPECT_EQ(kARGBFloat.GetPosition(prcore::kChannelRed), 1);
        EXPECT_EQ(kRGB565.GetBytes(), 2);
        EXPECT_TRUE(kRGB565.IsInteger());
        EXPECT_FALSE(kRGBAHalf.IsInteger());
    }

    TEST(Rect, IntersectUsesInclusiveEdges)
    {
        struct Case { Rect a, b; bool overlaps; Rect result; };
        // A rect from 0 with width 10 covers 0 to 9, so one starting at 10 touches it without
        // overlapping. In the first case the shared span is 8 to 9, hence a width of 2.
        const Case kCases[] = {
            {Rect(0, 0, 10, 10), Rect(8, 8, 5, 5), true, Rect(8, 8, 2, 2)},
            {Rect(0, 0, 10, 10), Rect(10, 0, 5, 5), false, Rect()},
            {Rect(0, 0, 10, 10), Rect(-3, -3, 5, 5), true, Rect(0, 0, 2, 2)},
            {Rect(2, 2, 3, 3), Rect(0, 0, 10, 10), true, Rect(2, 2, 3, 3)},
        };
        for (const Case& c : kCases)
        {
            Rect r;
            EXPECT_EQ(r.Intersect(c.a, c.b), c.overlaps);
            // The rect's contents are compared just for overlapping pairs; nothing is expected of
            // them after a false return.
            if (c.overlaps)
            {
                EXPECT_EQ(r.x, c.result.x);
                EXPECT_EQ(r.y, c.result.y);
                EXPECT_EQ(r.width, c.result.width);
                EXPECT_EQ(r.height, c.result.height);
            }
        }
        // This rect covers x from 2 to 5 and y from 3 to 7, so 6 and 8 are the first coordinates
        // outside. The aspect is width over height, 4 / 5.
        Rect r(2, 3, 4, 5);
        EXPECT_TRUE(r.PointInside(2, 3));
        EXPECT_FALSE(r.PointInside(6, 3));
        EXPECT_FALSE(r.PointInside(2, 8));
        EXPECT_FLOAT_EQ(r.GetAspect(), 0.8f);
    }

    TEST(Surface, PositionedBlitClipsToTheDestination)
    {
        std::vector<uint8_t> src(16), dst(64, 0);
        for (int i = 0; i < 16; ++i)
            src[i] = uint8_t(i + 1);
        Surface source = View(src, 4, 4, kI8), dest = View(dst, 8, 8, kI8);
        // The offset of -2 skips two source columns and two rows: pixel (2, 2), value 11, lands at
        // (0, 0).
        dest.BlitImage(-2, -2, source);
        // The source's bottom-right 2x2 lands in the top-left corner.
        EXPECT_EQ(dst[0], 11);
        EXPECT_EQ(dst[1], 12);
        EXPECT_EQ(dst[8], 15);
        EXPECT_EQ(dst[9], 16);
        int written = 0;
        for (uint8_t v : dst)
            written += v != 0;
        EXPECT_EQ(written, 4);

        std::vector<uint8_t> before = dst;
        // Column 8 is the first one past the right edge, so the clipped area is empty and nothing
        // changes.
        dest.BlitImage(8, 0, source);
        EXPECT_EQ(dst, before);

        // A positioned blit converts: a 2x2 RGB565 block into ARGB8888 at (1, 1).
        std::vector<uint16_t> small(4, 0xFFFF);
        std::vector<uint32_t> wide(16, 0);
        Surface wideDest = View(wide, 4, 4, kARGB8888);
        wideDest.BlitImage(1, 1, View(small, 2, 2, kRGB565));
        // Indices 5 and 10 are (1, 1) and (2, 2), opposite corners of the written block; 0 and 15
        // are the image corners outside it.
        EXPECT_EQ(wide[5], 0xFFFFFFFFu);
        EXPECT_EQ(wide[10], 0xFFFFFFFFu);
        EXPECT_EQ(wide[0], 0u);
        EXPECT_EQ(wide[15], 0u);
    }

    TEST(Surface, ClearPlacesTopBitsWithoutRounding)
    {
        struct Case { PixelFormat format; uint32_t before; uint32_t color; Surface::ClearMode mode; uint32_t after; };
        // The colour is given as ARGB, and each channel keeps its top bits: 0xF0123456 into 4444
        // takes F, 1, 3 and 5. The modes limit which bits are replaced, so CLEAR_ALPHA turns
        // 0x11223344 into 0x80223344 and has no effect on a format without alpha.
        const Case kCases[] = {
            {kRGB565, 0x0000, 0xFFFFFFFF, Surface::CLEAR_ALL, 0xFFFF},
            {kRGB565, 0x0000, 0xFF808080, Surface::CLEAR_ALL, 0x8410},
            {kRGB565, 0x1234, 0xFFFFFFFF, Surface::CLEAR_ALPHA, 0x1234},
            {kARGB8888, 0x11223344, 0x80FFFFFF, Surface::CLEAR_ALPHA, 0x80223344},
            {kARGB8888, 0x11223344, 0x80AABBCC, Surface::CLEAR_COLOR, 0x11AABBCC},
            {kARGB4444, 0x0000, 0xF0123456, Surface::CLEAR_ALL, 0xF135},
            {kI8, 0x00, 0xFFFFFFFF, Surface::CLEAR_ALL, 255},
            {kI8, 0x00, 0xFF808080, Surface::CLEAR_ALL, 128},
            {kAlpha8, 0x00, 0x7F000000, Surface::CLEAR_ALL, 0x7F},
        };
        for (const Case& c : kCases)
        {
            // Room for six pixels of up to four bytes each.
            std::vector<uint8_t> px(24);
            Surface s(3, 2, 3 * uint64_t(c.format.GetBytes()), c.format, px.data());
            for (uint64_t i = 0; i < 6; ++i)
                SetPixel(s, i % 3, i / 3, c.before);
            s.ClearImage(c.color, c.mode);
            for (uint64_t i = 0; i < 6; ++i)
                EXPECT_EQ(Pixel(s, i % 3, i / 3), c.after) << std::hex << c.color << " mode " << c.mode;
        }
    }

    TEST(Surface, ClearingAFloatSurfaceIsRefused)
    {
        ExpectLogged provoked1(LogType_Error, "Clearing float images not supported in player");
        std::vector<float> px(8, 0.25f);
        Surface s = View(px, 2, 1, kRGBAFloat);
        TestLogCapture log;
        s.ClearImage(0xFFFFFFFF, Surface::CLEAR_ALL);
        // The fatal form of the check stops the test before an empty list would be indexed.
        ASSERT_EQ(log.Messages().size(), 1u);
        EXPECT_EQ(log.Messages()[0], "Clearing float images not supported in player");
        EXPECT_EQ(px, std::vector<float>(8, 0.25f));
    }

    TEST(Surface, FlipReversesRows)
    {
        // Three-byte pixels in rows with padding: only the pixels move.
        std::vector<uint8_t> px = {1, 2, 3, 4, 5, 6, 99, 7, 8, 9, 10, 11, 12, 99, 13, 14, 15, 16, 17, 18, 99};
        // Two three-byte pixels take 6 bytes, and the pitch of 7 leaves one padding byte per row.
        // With three rows the outer two swap and the middle one stays in place.
        Surface s(2, 3, 7, kRGB888, px.data());
        s.FlipImageY();
        const std::vector<uint8_t> flipped = {13, 14, 15, 16, 17, 18, 99, 7, 8, 9, 10, 11, 12, 99, 1, 2, 3, 4, 5, 6, 99};
        EXPECT_EQ(px, flipped);

        // A single row has no partner to swap with and must come through unchanged.
        std::vector<uint8_t> one = {1, 2, 3};
        Surface row = View(one, 3, 1, kI8);
        row.FlipImageY();
        EXPECT_EQ(one, (std::vector<uint8_t>{1, 2, 3}));

        // Sixteen-byte pixels check that rows are moved by byte size, whatever the channel type.
        std::vector<float> f = {1, 2, 3, 4, 5, 6, 7, 8};
        Surface fs = View(f, 1, 2, kRGBAFloat);
        fs.FlipImageY();
        EXPECT_EQ(f, (std::vector<float>{5, 6, 7, 8, 1, 2, 3, 4}));
    }

    TEST(Surface, ZeroSizesAreAssertedAndBlitNothing)
    {
        ExpectLogged provoked1(LogType_Assert, "image && source.image");
        ExpectLogged provoked2(LogType_Assert, "width > 0 && height > 0");
        TestLogCapture log;
        std::vector<uint8_t> px(4, 7);
        // The constructor logs the assertion and still returns, so the test can go on and use such
        // surfaces.
        Surface empty(0, 2, 2, kI8, px.data());
        ASSERT_EQ(log.Messages().size(), 1u);
        EXPECT_EQ(log.Messages()[0], "width > 0 && height > 0");
        Surface dest = View(px, 2, 2, kI8);
        std::vector<uint8_t> other(4, 1);
        Surface nothing(0, 0, 0, kI8, other.data());
        // Scaling from a zero-sized source must return without writing.
        dest.BlitImage(nothing, Surface::BLIT_BILINEAR_SCALE);
        EXPECT_EQ(px, std::vector<uint8_t>(4, 7));

        // A default-constructed surface has no image. The log already holds earlier assertions, so
        // the newest message is the one compared.
        Surface noImage;
        dest.BlitImage(0, 0, noImage);
        EXPECT_EQ(log.Messages().back(), "image && source.image");
    }

    TEST(Bitmap, OwnsADeepCopy)
    {
        std::vector<uint16_t> px = {1, 2, 3, 0, 4, 5, 6, 0};   // pitch of four pixels
        Surface s(3, 2, 8, kRGB565, px.data());
        prcore::Bitmap copy(s);
        // The copy is packed tightly: 3 pixels of 2 bytes make a pitch of 6, though the source
        // rows are 8 bytes apart. Finding 6 at (2, 1) shows that the padding was dropped.
        EXPECT_EQ(copy.pitch, 6u);
        px[0] = 77;
        EXPECT_EQ(Pixel(copy, 0, 0), 1u);
        EXPECT_EQ(Pixel(copy, 2, 1), 6u);
        // The target starts with another size and format, and assignment has to replace both along
        // with the pixels.
        prcore::Bitmap other(1, 1, kI8);
        other = copy;
        EXPECT_EQ(other.width, 3u);
        EXPECT_EQ(Pixel(other, 1, 1), 5u);
        prcore::Bitmap third(other);
        EXPECT_EQ(Pixel(third, 2, 0), 3u);
        // Separate buffers matter because each bitmap owns its pixels.
        EXPECT_NE(third.image, other.image);
    }
}
