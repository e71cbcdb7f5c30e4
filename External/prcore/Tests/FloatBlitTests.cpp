/*
 * Tests blits in which at least one side holds 32-bit or 16-bit floats. Unscaled cases cover byte
 * to float, float to byte and channel copies between float layouts, including intensity formats
 * that convert through luminance. Scaled cases show which format pairs are refused with a logged
 * error and which are filtered as four floats. Destinations are often prefilled with a marker such
 * as -1 or 0x1234, so that an unwritten element stands out.
 */
#include <gtest/gtest.h>
#include <Imath/half.h>
#include "External/prcore/Tests/SurfaceTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

using namespace prcoretest;

namespace
{
    const PixelFormat kRGBABytes = kABGR8888;   // bytes R, G, B, A
    const PixelFormat kRGBBytes = kBGR888;      // bytes R, G, B

    // Expected halves are compared as raw 16-bit patterns: 0x3C00 is 1.0 and 0x3800 is 0.5.
    uint16_t HalfBits(float v) { return Imath::half(v).bits(); }

    TEST(FloatBlit, IntegerToFloatScalesBytesByTheNearestSingleToOneOver255)
    {
        // Element 4 of the result is the second pixel's red: 128 / 255 = 0.50196. Both 0 and 255
        // must convert exactly, so those are compared without tolerance.
        std::vector<uint8_t> src = {255, 255, 255, 255, 128, 0, 64, 255};
        std::vector<float> dst(8, -1.0f);
        Surface d = View(dst, 2, 1, kRGBAFloat);
        d.BlitImage(View(src, 2, 1, kRGBABytes), Surface::BLIT_COPY);
        EXPECT_EQ(dst[0], 1.0f);
        EXPECT_EQ(dst[3], 1.0f);
        EXPECT_FLOAT_EQ(dst[4], 0.50196081f);
        EXPECT_EQ(dst[5], 0.0f);

        // A missing alpha reads as 1.
        std::vector<uint8_t> rgb = {10, 20, 30};
        std::vector<float> one(4, -1.0f);
        Surface o = View(one, 1, 1, kRGBAFloat);
        o.BlitImage(View(rgb, 1, 1, kRGBBytes), Surface::BLIT_COPY);
        EXPECT_EQ(one[3], 1.0f);

        // Formats without whole-byte channels go through an ARGB8888 temporary.
        std::vector<uint16_t> packed = {0xFFFF};
        // White in 565 widens by bit replication to 255 in each channel, and the missing alpha is
        // filled, so all four halves come out as exactly 1.0.
        std::vector<uint16_t> halves(4, 0);
        Surface h = View(halves, 1, 1, kRGBAHalf);
        h.BlitImage(View(packed, 1, 1, kRGB565), Surface::BLIT_COPY);
        EXPECT_EQ(halves, (std::vector<uint16_t>(4, 0x3C00)));
    }

    TEST(FloatBlit, FloatToIntegerRoundsAndClamps)
    {
        struct Case { float r; uint8_t expected; };
        // Values are clamped to 0..1, scaled by 255 and rounded to nearest: 0.5 gives 127.5 and
        // then 128, 0.1 gives about 25.5 and then 26. NaN must land on 0.
        const Case kCases[] = { {-0.5f, 0}, {2.0f, 255}, {0.5f, 128}, {0.0f, 0}, {1.0f, 255}, {0.1f, 26}, {std::nanf(""), 0} };
        for (const Case& c : kCases)
        {
            std::vector<float> src = {c.r};
            std::vector<uint8_t> dst(4, 7);
            Surface d = View(dst, 1, 1, kRGBABytes);
            d.BlitImage(View(src, 1, 1, kRFloat), Surface::BLIT_COPY);
            // Green, blue and alpha do not exist in a single-channel float source and read as 1,
            // hence 255.
            EXPECT_EQ(dst, (std::vector<uint8_t>{c.expected, 255, 255, 255})) << c.r;
        }
        // Alpha is dropped by a destination without it.
        std::vector<float> rgba = {1.0f, 0.0f, 0.5f, 0.25f};
        // The fourth byte lies outside the single three-byte pixel and must keep its 9.
        std::vector<uint8_t> rgb(4, 9);
        Surface d = View(rgb, 1, 1, kRGBBytes);
        d.BlitImage(View(rgba, 1, 1, kRGBAFloat), Surface::BLIT_COPY);
        EXPECT_EQ(rgb, (std::vector<uint8_t>{255, 0, 128, 9}));

        // Into a packed format through the temporary, only over the overlap.
        std::vector<float> two = {1, 1, 1, 1, 0, 0, 0, 1};
        // The source is two pixels wide and the destination three, so the last word keeps 0x1234.
        std::vector<uint16_t> packed(3, 0x1234);
        Surface p = View(packed, 3, 1, kRGB565);
        p.BlitImage(View(two, 2, 1, kRGBAFloat), Surface::BLIT_COPY);
        EXPECT_EQ(packed, (std::vector<uint16_t>{0xFFFF, 0x0000, 0x1234}));
    }

    TEST(FloatBlit, ChannelCopiesBetweenFloatAndHalf)
    {
        // Each value is exactly representable as a half, 65504 being the largest finite one, so
        // widening to float can be compared for equality.
        std::vector<uint16_t> half = {HalfBits(0.25f), HalfBits(-2.0f), HalfBits(65504.0f), HalfBits(0.0009765625f)};
        std::vector<float> f(4, 0);
        Surface fs = View(f, 1, 1, kRGBAFloat);
        fs.BlitImage(View(half, 1, 1, kRGBAHalf), Surface::BLIT_COPY);
        EXPECT_EQ(f, (std::vector<float>{0.25f, -2.0f, 65504.0f, 0.0009765625f}));

        // One red channel into four: the absent components are filled with 1.0, as in the byte
        // conversion.
        std::vector<float> r = {0.5f};
        std::vector<uint16_t> out(4, 0);
        Surface hs = View(out, 1, 1, kRGBAHalf);
        hs.BlitImage(View(r, 1, 1, kRFloat), Surface::BLIT_COPY);
        EXPECT_EQ(out, (std::vector<uint16_t>{0x3800, 0x3C00, 0x3C00, 0x3C00}));

        // Float to half rounds to nearest: 1 + 3/4096 lies nearer 1 + 1/1024 than 1.
        std::vector<float> near = {1.0f + 3.0f / 4096.0f, 0, 0, 0};
        hs.BlitImage(View(near, 1, 1, kRGBAFloat), Surface::BLIT_COPY);
        EXPECT_EQ(out[0], 0x3C01);

        // Alpha-first floats reorder by component index.
        std::vector<float> argb = {0.1f, 0.2f, 0.3f, 0.4f};
        fs.BlitImage(View(argb, 1, 1, kARGBFloat), Surface::BLIT_COPY);
        EXPECT_EQ(f, (std::vector<float>{0.2f, 0.3f, 0.4f, 0.1f}));
    }

    TEST(FloatBlit, ScalingIsRefusedUnlessBothSidesAreFourFloats)
    {
        ExpectLogged provoked1(LogType_Error, "Bilinear floating-point blitter is not supported for different pixel formats");
        ExpectLogged provoked2(LogType_Error, "Bilinear floating-point blitter is only supported for RGBA float formats");
        struct Case { const char* name; PixelFormat sf, df; const char* error; };
        // Which error appears depends on the pair. Two floating-point formats that differ give the
        // "different pixel formats" message. Equal formats other than RGBA float, and an integer
        // format paired with a float format other than RGBA float, give the "only supported"
        // message.
        const Case kCases[] = {
            {"half to half", kRGBAHalf, kRGBAHalf, "Bilinear floating-point blitter is only supported for RGBA float formats"},
            {"ARGB float to RGBA float", kARGBFloat, kRGBAFloat, "Bilinear floating-point blitter is not supported for different pixel formats"},
            {"half to float", kRGBAHalf, kRGBAFloat, "Bilinear floating-point blitter is not supported for different pixel formats"},
            {"R float to R float", kRFloat, kRFloat, "Bilinear floating-point blitter is only supported for RGBA float formats"},
            {"R float to bytes", kRFloat, kRGBABytes, "Bilinear floating-point blitter is only supported for RGBA float formats"},
            {"bytes to half", kRGBABytes, kRGBAHalf, "Bilinear floating-point blitter is only supported for RGBA float formats"},
            {"half to bytes", kRGBAHalf, kRGBABytes, "Bilinear floating-point blitter is only supported for RGBA float formats"},
        };
        for (const Case& c : kCases)
        {
            // Sixteen bytes a pixel is the size of RGBA float, the largest format here, so one
            // buffer size serves every case.
            std::vector<uint8_t> src(2 * 2 * 16, 0x3C), dst(4 * 4 * 16, 0xAB);
            Surface s(2, 2, 2 * uint64_t(c.sf.GetBytes()), c.sf, src.data());
            Surface d(4, 4, 4 * uint64_t(c.df.GetBytes()), c.df, dst.data());
            // A fresh capture per case ties the single expected message to this one blit.
            TestLogCapture log;
            d.BlitImage(s, Surface::BLIT_BILINEAR_SCALE);
            ASSERT_EQ(log.Messages().size(), 1u) << c.name;
            EXPECT_EQ(log.Messages()[0], c.error) << c.name;
            // A refused blit must leave the destination exactly as it was.
            EXPECT_EQ(dst, std::vector<uint8_t>(dst.size(), 0xAB)) << c.name;
        }
    }

    TEST(FloatBlit, ScalingFiltersInFloat)
    {
        // Bytes into floats at twice the size: converted first, then filtered.
        std::vector<uint8_t> src = {0, 0, 0, 255, 255, 255, 255, 255};
        std::vector<float> wide(4 * 4, -1.0f);
        Surface w = View(wide, 4, 1, kRGBAFloat);
        // The mode asks for plain scaling, yet the expected thirds show that the float path
        // filters anyway.
        w.BlitImage(View(src, 2, 1, kRGBABytes), Surface::BLIT_SCALE);
        EXPECT_EQ(wide[0], 0.0f);
        // The tolerance covers the fixed-point step: 0x5556 / 65536 is 0.33334, slightly above one
        // third.
        EXPECT_NEAR(wide[4], 1.0f / 3.0f, 1e-4f);
        EXPECT_NEAR(wide[8], 2.0f / 3.0f, 1e-4f);
        EXPECT_EQ(wide[12], 1.0f);
        EXPECT_EQ(wide[15], 1.0f);

        // Floats into a smaller byte image: filtered at the smaller size, then rounded.
        std::vector<float> f = {0, 0, 0, 1, 1, 0.5f, 0.25f, 1};
        std::vector<uint8_t> out(4, 0);
        Surface o = View(out, 1, 1, kRGBABytes);
        o.BlitImage(View(f, 2, 1, kRGBAFloat), Surface::BLIT_BILINEAR_SCALE);
        EXPECT_EQ(out, (std::vector<uint8_t>{128, 64, 32, 255}));
    }

    TEST(FloatBlit, PositionedBlitConvertsOnlyTheCoveredPixels)
    {
        // Every source component is 0.5, so a converted half reads 0x3800 and an untouched one
        // stays 0.
        std::vector<float> src(2 * 2 * 4, 0.5f);
        std::vector<uint16_t> dst(4 * 4 * 4, 0);
        Surface d = View(dst, 4, 4, kRGBAHalf);
        d.BlitImage(1, 1, View(src, 2, 2, kRGBAFloat));
        int converted = 0;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
            {
                const bool inside = x >= 1 && x <= 2 && y >= 1 && y <= 2;
                // Red is used to count the converted pixels, and alpha on the next line to check
                // where they are.
                converted += dst[(y * 4 + x) * 4] == 0x3800;
                EXPECT_EQ(dst[(y * 4 + x) * 4 + 3], inside ? 0x3800 : 0) << x << "," << y;
            }
        EXPECT_EQ(converted, 4);
    }
}

namespace
{
    // Intensity and alpha, the intensity in the blue slot: component 0, alpha component 1.
    const PixelFormat kIAFloat(0x38000040, 0, 0, 1, 2);
    // The same layout in halves: four bytes a pixel where the float version takes eight.
    const PixelFormat kIAHalf(0x58000020, 0, 0, 1, 2);

    TEST(FloatBlit, IntensityFormatsTakeTheLuminanceAndGiveItBackAsGrey)
    {
        const float k = 1.0f / 255.0f;
        // Integer to an intensity float: the weights on the three colour bytes.
        std::vector<uint8_t> bytes = {200, 100, 50, 128};
        std::vector<float> ia(2, -1.0f);
        Surface d = View(ia, 1, 1, kIAFloat);
        d.BlitImage(View(bytes, 1, 1, kRGBABytes), Surface::BLIT_COPY);
        // The weighted sum is 59.8 + 58.7 + 5.7 = 124.2, about 0.487 after scaling. Alpha bypasses
        // the weights and is just divided by 255.
        EXPECT_NEAR(ia[0], (200 * 0.299f + 100 * 0.587f + 50 * 0.114f) * k, 1e-6f);
        EXPECT_NEAR(ia[1], 128 * k, 1e-6f);

        // An intensity float to integer: the intensity in red, green and blue.
        std::vector<float> grey = {0.25f, 0.5f};
        std::vector<uint8_t> rgba(4, 7);
        Surface r = View(rgba, 1, 1, kRGBABytes);
        r.BlitImage(View(grey, 1, 1, kIAFloat), Surface::BLIT_COPY);
        EXPECT_EQ(rgba, (std::vector<uint8_t>{64, 64, 64, 128}));

        // Channel copies: intensity half to colour float, colour float to intensity half.
        std::vector<uint16_t> halfGrey = {HalfBits(0.75f), HalfBits(0.5f)};
        std::vector<float> colour(4, -1.0f);
        Surface c = View(colour, 1, 1, kRGBAFloat);
        c.BlitImage(View(halfGrey, 1, 1, kIAHalf), Surface::BLIT_COPY);
        EXPECT_EQ(colour, (std::vector<float>{0.75f, 0.75f, 0.75f, 0.5f}));

        // Pure red isolates the first weight, so the intensity is 0.299 rounded to a half.
        std::vector<float> red = {1.0f, 0.0f, 0.0f, 0.25f};
        std::vector<uint16_t> halfOut(2, 0);
        Surface h = View(halfOut, 1, 1, kIAHalf);
        h.BlitImage(View(red, 1, 1, kRGBAFloat), Surface::BLIT_COPY);
        EXPECT_EQ(halfOut, (std::vector<uint16_t>{HalfBits(0.299f), HalfBits(0.25f)}));

        // An intensity format without alpha reads alpha as 1.
        const PixelFormat kIFloat(0x38000020, 0, 0, 1, 0);
        std::vector<float> alone = {0.5f};
        std::vector<float> out(4, -1.0f);
        Surface o = View(out, 1, 1, kRGBAFloat);
        o.BlitImage(View(alone, 1, 1, kIFloat), Surface::BLIT_COPY);
        EXPECT_EQ(out, (std::vector<float>{0.5f, 0.5f, 0.5f, 1.0f}));
    }
}
