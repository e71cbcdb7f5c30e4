/*
 * Checks reading and writing single pixels, rectangles and bilinear samples in raw image memory,
 * across plain and block compressed formats. Coordinates first pass through the wrap or clamp
 * rule, then the pixel is decoded to or encoded from a colour. The rectangle calls are stricter
 * than the single pixel calls: they accept fewer formats, do not wrap, and return false with one
 * logged error when they refuse. The tests therefore compare the exact message list as well as the
 * colours, and check that refused writes leave the buffer as it was.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>
#include "Runtime/Graphics/DXTCompression.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/ImagePixelAccess.h"
#include "Runtime/Graphics/TextureDecompression.h"
#include "Runtime/Testing/LogCapture.h"

TEST(ImagePixelAccess, CoordinatesOutsideWrapOrClamp)
{
    struct Case
    {
        int coordinate, size, wrapMode, expected;
    };
    // Mode 0 repeats and mode 1 clamps. The C++ remainder of -5 by 4 is -1, so repeat has to add
    // the size to reach 3, yet -4 must give 0 and not 4. A size of 0 returns 0 in both modes,
    // without a division by zero.
    const Case kCases[] = {{-1, 4, 0, 3}, {4, 4, 0, 0}, {-4, 4, 0, 0}, {-5, 4, 0, 3}, {9, 4, 0, 1}, {7, 4, 1, 3},
                           {-2, 4, 1, 0}, {2, 4, 0, 2}, {3, 0, 0, 0}, {-3, 0, 1, 0}};
    for (const Case& c : kCases)
        EXPECT_EQ(WrapPixelCoordinate(c.coordinate, c.size, c.wrapMode), c.expected) << c.coordinate << " on " << c.size;
}

TEST(ImagePixelAccess, PlainFormatsReadAndWriteTheirChannels)
{
    uint8_t pixel[4] = {};
    const ImageReference rgba(1, 1, 4, kTexFormatRGBA32, pixel);
    // Out of range channels are clamped before the conversion to bytes, and 0.5 * 255 = 127.5
    // rounds up to 128.
    SetImagePixel(rgba, 0, 0, 1, ColorRGBAf(1.2f, -0.3f, 0.5f, 1.0f));
    EXPECT_EQ(pixel[0], 255);
    EXPECT_EQ(pixel[1], 0);
    EXPECT_EQ(pixel[2], 128);
    EXPECT_EQ(pixel[3], 255);
    // NaN fails ordinary comparisons, so a clamp can let it through, and converting it to an
    // integer is undefined. The write has to turn it into 0.
    SetImagePixel(rgba, 0, 0, 1, ColorRGBAf(std::nanf(""), 0, 0, 0));
    EXPECT_EQ(pixel[0], 0);

    const uint8_t alpha = 77;
    // Alpha8 stores no colour, so its colour channels read as full white and just the alpha comes
    // from the byte.
    const ColorRGBAf a = GetImagePixel<ColorRGBAf>(&alpha, 1, 1, kTexFormatAlpha8, 0, 0, 0);
    EXPECT_EQ(a.r, 1.0f);
    EXPECT_FLOAT_EQ(a.a, 77 / 255.0f);
    const ColorRGBA32 a32 = GetImagePixel<ColorRGBA32>(&alpha, 1, 1, kTexFormatAlpha8, 0, 0, 0);
    EXPECT_EQ(a32.r, 255);
    EXPECT_EQ(a32.a, 77);

    // Write and read back through every writable plain format.
    struct Case
    {
        TextureFormat format;
        float tolerance;
    };
    // Each tolerance is one step of the coarsest channel: 1/31 for the 5-bit channels of RGB565,
    // 1/15 for 4 bits. RGBAFloat must return the written values exactly.
    const Case kCases[] = {{kTexFormatARGB32, 1 / 255.0f}, {kTexFormatRGB565, 1 / 31.0f}, {kTexFormatARGB4444, 1 / 15.0f},
                           {kTexFormatRGBA4444, 1 / 15.0f}, {kTexFormatRGBAHalf, 0.001f}, {kTexFormatRGBAFloat, 0.0f}};
    for (const Case& c : kCases)
    {
        uint8_t bytes[16] = {};
        const ImageReference image(1, 1, 16, c.format, bytes);
        const ColorRGBAf written(0.25f, 0.5f, 0.75f, 0.4f);
        SetImagePixel(image, 0, 0, 0, written);
        const ColorRGBAf read = GetImagePixel<ColorRGBAf>(bytes, 1, 1, c.format, 0, 0, 0);
        EXPECT_NEAR(read.r, written.r, c.tolerance) << c.format;
        EXPECT_NEAR(read.g, written.g, c.tolerance) << c.format;
        EXPECT_NEAR(read.b, written.b, c.tolerance) << c.format;
        // RGB565 has no alpha bits, so the written 0.4 cannot come back.
        if (c.format != kTexFormatRGB565)
        {
            EXPECT_NEAR(read.a, written.a, c.tolerance) << c.format;
        }
    }
}

TEST(ImagePixelAccess, ACompressedPixelReadDecodesOnlyItsBlock)
{
    // 8x8 DXT1: four blocks of four distinct colours.
    std::vector<uint8_t> rgba(8 * 8 * 4);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
        {
            uint8_t* p = &rgba[size_t(y * 8 + x) * 4];
            // Blocks are numbered row by row: 0 is black, 1 red, 2 green and 3 white. Each is one
            // flat colour of 0 and 255 values, which 5:6:5 endpoints hold without loss, so the
            // reads below can be compared exactly.
            const int block = (y / 4) * 2 + x / 4;
            p[0] = block & 1 ? 255 : 0;
            p[1] = block & 2 ? 255 : 0;
            p[2] = block == 3 ? 255 : 0;
            p[3] = 255;
        }
    std::vector<uint8_t> dxt(32);
    FastCompressImage(8, 8, rgba.data(), dxt.data(), false, false);
    // Pixel (5, 6) lies in block column 5 / 4 = 1 and block row 6 / 4 = 1, so it belongs to block
    // 3, the white one.
    const ColorRGBA32 c = GetImagePixel<ColorRGBA32>(dxt.data(), 8, 8, kTexFormatDXT1, 0, 5, 6);
    EXPECT_EQ(c.r, 255);
    EXPECT_EQ(c.g, 255);
    EXPECT_EQ(c.b, 255);
    // Damaging every other block leaves the read alone.
    std::vector<uint8_t> damaged = dxt;
    // The first 24 bytes are blocks 0 to 2 at 8 bytes each; block 3 stays intact.
    std::memset(damaged.data(), 0x55, 24);
    EXPECT_EQ(GetImagePixel<ColorRGBA32>(damaged.data(), 8, 8, kTexFormatDXT1, 0, 5, 6).r, 255);
    ColorRGBAf block[4];
    // The 2x2 rectangle at (3, 3) straddles the point where the four blocks meet, so each output
    // pixel comes from a different block. The output is in row order: (3, 3), (4, 3), (3, 4), (4,
    // 4).
    ASSERT_TRUE(GetImagePixelBlock(dxt.data(), 8, 8, kTexFormatDXT1, 3, 3, 2, 2, block));
    EXPECT_EQ(block[0].r, 0.0f);
    EXPECT_EQ(block[1].r, 1.0f);
    EXPECT_EQ(block[2].g, 1.0f);
    EXPECT_EQ(block[3].b, 1.0f);
}

TEST(ImagePixelAccess, BlockReadsCheckTheirRectangle)
{
    ExpectLogged provoked1(LogType_Error, "Texture rectangle is out of bounds (-1 < 0)");
    ExpectLogged provoked2(LogType_Error, "Texture rectangle is out of bounds (-2 < 0)");
    ExpectLogged provoked3(LogType_Error, "Texture rectangle is out of bounds (2 + 3 > 4)");
    ExpectLogged provoked4(LogType_Error, "Texture rectangle is out of bounds (3 + 2 > 4)");
    ExpectLogged provoked5(LogType_Error, "Unsupported texture format - needs to be ARGB32, RGBA32, BGRA32, RGB24, Alpha8, RGBAFloat, RGBAHalf");
    ExpectLogged provoked6(LogType_Error, "Width and height must be positive");
    uint8_t pixels[4 * 4 * 4] = {};
    ColorRGBAf out[16];
    struct Case
    {
        int x, y, w, h;
        const char* message;
    };
    // A call logs just the first problem it finds, and the vertical range is tested before the
    // horizontal one: (-1, -2) reports -2, and x = -1 with y = 3, height 2 reports 3 + 2 > 4.
    const Case kCases[] = {
        {0, 0, 0, 1, "Width and height must be positive"},
        {-1, -2, 1, 1, "Texture rectangle is out of bounds (-2 < 0)"},
        {-1, 0, 1, 1, "Texture rectangle is out of bounds (-1 < 0)"},
        {2, 0, 3, 1, "Texture rectangle is out of bounds (2 + 3 > 4)"},
        {-1, 3, 1, 2, "Texture rectangle is out of bounds (3 + 2 > 4)"},
    };
    for (const Case& c : kCases)
    {
        TestLogCapture log;
        EXPECT_FALSE(GetImagePixelBlock(pixels, 4, 4, kTexFormatRGBA32, c.x, c.y, c.w, c.h, out));
        EXPECT_EQ(log.Messages(), std::vector<std::string>{c.message});
    }
    TestLogCapture log;
    // The single pixel read above takes ARGB4444, but the rectangle read refuses it.
    EXPECT_FALSE(GetImagePixelBlock(pixels, 4, 4, kTexFormatARGB4444, 0, 0, 1, 1, out));
    EXPECT_EQ(log.Messages(), std::vector<std::string>{kUnsupportedGetPixelOpFormatMessage});
}

TEST(ImagePixelAccess, BilinearSamplesWeighTheirFourNeighbours)
{
    ExpectLogged provoked1(LogType_Error, "Unsupported texture format - needs to be ARGB32, RGBA32, BGRA32, RGB24, Alpha8, RGBAFloat, RGBAHalf");
    const uint8_t pixels[2 * 2 * 4] = {0, 0, 0, 255, 200, 0, 0, 255, 0, 100, 0, 255, 200, 100, 0, 255};
    // Coordinates are scaled by the size with no half pixel shift, so (0, 0) is exactly the first
    // pixel.
    const ColorRGBAf corner = GetImagePixelBilinear(pixels, 2, 2, kTexFormatRGBA32, 0, 0.0f, 0.0f);
    EXPECT_EQ(corner.r, 0.0f);
    EXPECT_EQ(corner.g, 0.0f);
    // u = 0.5 samples columns 1 and 2, the second wrapped to 0 under repeat.
    const ColorRGBAf middle = GetImagePixelBilinear(pixels, 2, 2, kTexFormatRGBA32, 0, 0.5f, 0.25f);
    EXPECT_FLOAT_EQ(middle.r, 200 / 255.0f);
    // v = 0.25 * 2 = 0.5 lies halfway between rows 0 and 1, so green is (0 + 100) / 2 = 50. Red
    // stays at 200 because u falls exactly on column 1 and the wrapped column gets no weight.
    EXPECT_FLOAT_EQ(middle.g, 50 / 255.0f);
    // u = 0.75 * 2 = 1.5 blends columns 1 and 2. Clamping turns column 2 back into 1, so red stays
    // 200; under repeat it would mix with column 0 and give 100.
    const ColorRGBAf clamped = GetImagePixelBilinear(pixels, 2, 2, kTexFormatRGBA32, 1, 0.75f, 0.0f);
    EXPECT_FLOAT_EQ(clamped.r, 200 / 255.0f);

    uint8_t atc[8] = {};
    TestLogCapture log;
    // An unreadable format gives white and one message for the whole sample, not one for each
    // neighbour.
    const ColorRGBAf white = GetImagePixelBilinear(atc, 4, 4, kTexFormatATC_RGB4, 0, 0.5f, 0.5f);
    EXPECT_EQ(white.r, 1.0f);
    EXPECT_EQ(log.Messages(), std::vector<std::string>{kUnsupportedGetPixelOpFormatMessage});
}

TEST(ImagePixelAccess, BlockWritesRefuseWhatTheyCannotStore)
{
    ExpectLogged provoked1(LogType_Error, "Array size must be at least width*height");
    ExpectLogged provoked2(LogType_Error, "Texture rectangle is out of bounds");
    ExpectLogged provoked3(LogType_Error, "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float formats");
    ExpectLogged provoked4(LogType_Error, "Width and height must be positive");
    uint8_t pixels[4 * 4 * 4] = {};
    const ColorRGBAf colors[4] = {ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0, 1, 0, 1), ColorRGBAf(0, 0, 1, 1), ColorRGBAf(1, 1, 1, 1)};
    struct Case
    {
        TextureFormat format;
        int x, y, w, h, count;
        const char* message;
    };
    // BGRA32 can be read as a rectangle but not written as one. The count case passes 3 colours
    // for 2 * 2 pixels, and the last case reaches column 3 + 2 = 5 of 4.
    const Case kCases[] = {
        {kTexFormatBGRA32, 0, 0, 2, 2, 4, kUnsupportedSetPixelOpFormatMessage},
        {kTexFormatARGB4444, 0, 0, 2, 2, 4, kUnsupportedSetPixelOpFormatMessage},
        {kTexFormatDXT1, 0, 0, 2, 2, 4, kUnsupportedSetPixelOpFormatMessage},
        {kTexFormatRGBA32, 0, 0, 0, 2, 4, "Width and height must be positive"},
        {kTexFormatRGBA32, 0, 0, 2, 2, 3, "Array size must be at least width*height"},
        {kTexFormatRGBA32, 3, 0, 2, 2, 4, "Texture rectangle is out of bounds"},
    };
    for (const Case& c : kCases)
    {
        TestLogCapture log;
        EXPECT_FALSE(SetImagePixelBlock(pixels, 4, 4, c.format, c.x, c.y, c.w, c.h, c.count, colors));
        EXPECT_EQ(log.Messages(), std::vector<std::string>{c.message});
    }
    // The checks come before the first write, so after six refusals the buffer is still zero.
    for (uint8_t b : pixels)
        ASSERT_EQ(b, 0);
    ASSERT_TRUE(SetImagePixelBlock(pixels, 4, 4, kTexFormatRGBA32, 2, 1, 2, 2, 4, colors));
    // Colours are taken row by row: the first, red, goes to (2, 1) and the fourth, white, to (3,
    // 2).
    EXPECT_EQ(pixels[(1 * 4 + 2) * 4 + 0], 255);
    EXPECT_EQ(pixels[(2 * 4 + 3) * 4 + 2], 255);
    // A single pixel write takes ARGB4444 although the block write does not.
    const ImageReference image(4, 4, 8, kTexFormatARGB4444, pixels);
    TestLogCapture log;
    SetImagePixel(image, 1, 1, 0, ColorRGBAf(1, 0, 0, 1));
    EXPECT_TRUE(log.Entries().empty());
}
