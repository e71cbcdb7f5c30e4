/*
 * Checks the image operations on buffers small enough to work out by hand: mip chains, border
 * padding, block copies, alpha and gamma rewrites, RGBM coding and the split of rows into jobs. A
 * test fills a buffer, runs an operation in place or into a second buffer, and compares the result
 * with literal values. Many destinations start as 0xEE, so a byte written out of place shows.
 * Where a call is refused, the error text is declared first and a log capture opened before the
 * call counts the messages. The float conversions run in a fixture that keeps a job system alive
 * around them.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <vector>
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/ImageOperations.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
    TEST(ImageOperations, MipChainsOfFlatAndVolumeImages)
    {
        // 4x1: levels 2x1 and 1x1 follow level 0.
        std::vector<uint8_t> row = {0, 100, 200, 255, 0xEE, 0xEE, 0xEE, 0xEE};
        // Each level is stored right behind the one it is averaged from, with fractions dropped:
        // (200 + 255) / 2 = 227, then (50 + 227) / 2 = 138. Byte 7 lies past the 4 + 2 + 1 bytes
        // of the chain.
        CreateMipMap(row.data(), 4, 1, 1, kTexFormatAlpha8);
        EXPECT_EQ(row[4], 50);
        EXPECT_EQ(row[5], 227);
        EXPECT_EQ(row[6], 138);
        EXPECT_EQ(row[7], 0xEE);

        // 1x1 and block formats are left alone.
        std::vector<uint8_t> one = {7, 0xEE};
        CreateMipMap(one.data(), 1, 1, 1, kTexFormatAlpha8);
        EXPECT_EQ(one[1], 0xEE);
        // A 4x4 DXT1 image is one 8-byte block; the other 16 bytes give room for two smaller
        // levels, so a chain written by mistake would show here.
        std::vector<uint8_t> blocks(8 + 8 + 8, 0xEE);
        CreateMipMap(blocks.data(), 4, 4, 1, kTexFormatDXT1);
        EXPECT_EQ(blocks, std::vector<uint8_t>(24, 0xEE));

        // 4x4x3: level 1 (2x2x1) is the byte average of the reductions of slices 0 and 1.
        std::vector<uint8_t> volume(48 + 4 + 1, 0xEE);
        // Depth 3 halves to 1, so slice 2 has no partner and is dropped. Its 250 would lift the
        // average visibly, while slices 0 and 1 give (10 + 21) / 2 = 15.
        for (int i = 0; i < 16; ++i)
        {
            volume[i] = 10;
            volume[16 + i] = 21;
            volume[32 + i] = 250;
        }
        CreateMipMap(volume.data(), 4, 4, 3, kTexFormatAlpha8);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(volume[48 + i], 15) << i;
        EXPECT_EQ(volume[52], 15);
    }

    TEST(ImageOperations, PadBorderRepeatsTheEdges)
    {
        ExpectLogged provoked1(LogType_Error, "Padding an image border needs a used area inside the image");
        std::vector<uint8_t> px = {1, 2, 0, 0, 3, 4, 0, 0, 0, 0, 0, 0};
        ImageReference image(4, 3, 4, kTexFormatAlpha8, px.data());
        // The used area is the top left 2x2. Row 1 becomes 3, 4, 4, 4 and row 2 repeats that
        // padded row, so the corner takes the last used pixel, 4.
        PadImageBorder(image, 2, 2);
        EXPECT_EQ(px, (std::vector<uint8_t>{1, 2, 2, 2, 3, 4, 4, 4, 3, 4, 4, 4}));

        TestLogCapture log;
        std::vector<uint8_t> before = px;
        // A used width of 0 has no edge to repeat, and 5 exceeds the image width of 4. Each call
        // logs one error and leaves the pixels alone.
        PadImageBorder(image, 0, 2);
        PadImageBorder(image, 5, 2);
        EXPECT_EQ(px, before);
        EXPECT_EQ(log.Messages().size(), 2u);
    }

    TEST(ImageOperations, CompressedBlockCopies)
    {
        ExpectLogged provoked1(LogType_Error, "Copying a compressed image needs a destination at least as large as the source");
        std::vector<uint8_t> block(16, 0xAB);
        std::vector<uint8_t> dest(4 * 16, 0xEE);
        // One 16-byte block goes into a destination of 2x2 blocks. With the last argument true,
        // the three blocks that have no source are zeroed instead of keeping 0xEE.
        BlitCopyCompressedImage(kTexFormatDXT5, block.data(), 4, 4, dest.data(), 8, 8, true);
        std::vector<uint8_t> expected(64, 0);
        std::fill(expected.begin(), expected.begin() + 16, 0xAB);
        EXPECT_EQ(dest, expected);

        // Without padding only the blocks move; DXT1 blocks are 8 bytes.
        std::vector<uint8_t> dxt1 = {1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2};
        // The destination is 3 blocks wide, so a row of blocks takes 24 bytes. The second source
        // block sits one block row down and lands at byte 24, while byte 8, the next block of row
        // 0, stays untouched.
        std::vector<uint8_t> wide(3 * 8 * 2, 0xEE);
        BlitCopyCompressedImage(kTexFormatDXT1, dxt1.data(), 4, 8, wide.data(), 12, 8, false);
        EXPECT_EQ(wide[0], 1);
        EXPECT_EQ(wide[8], 0xEE);
        EXPECT_EQ(wide[24], 2);

        TestLogCapture log;
        std::vector<uint8_t> small(16, 0xEE);
        BlitCopyCompressedImage(kTexFormatDXT5, dest.data(), 8, 8, small.data(), 4, 4, true);
        EXPECT_EQ(small, std::vector<uint8_t>(16, 0xEE));
        EXPECT_EQ(log.Messages().size(), 1u);
    }

    TEST(ImageOperations, DXT1BlocksBecomeOpaqueDXT5Blocks)
    {
        std::vector<uint8_t> dxt1(4 * 8);
        for (size_t i = 0; i < dxt1.size(); ++i)
            dxt1[i] = uint8_t(i);
        std::vector<uint8_t> dxt5(4 * 16, 0xEE);
        // 5x5 pixels round up to 2x2 blocks, so the whole 32-byte source is converted.
        BlitCopyCompressedDXT1ToDXT5(dxt1.data(), 5, 5, dxt5.data(), 8, 8);
        for (int b = 0; b < 4; ++b)
        {
            // Eight 0xFF bytes set both alpha endpoints to 255 and each 3-bit index to 7, which
            // means full alpha when the endpoints are equal.
            for (int i = 0; i < 8; ++i)
                EXPECT_EQ(dxt5[b * 16 + i], 0xFF);
            for (int i = 0; i < 8; ++i)
                EXPECT_EQ(dxt5[b * 16 + 8 + i], b * 8 + i);
        }
    }

    TEST(ImageOperations, PremultiplyTruncates)
    {
        ExpectLogged provoked1(LogType_Error, "Unsupported");
        uint8_t rgba[4] = {255, 128, 1, 128};
        // Each colour is multiplied by alpha / 255 and the fraction dropped: 128 * 128 / 255 =
        // 64.25 gives 64, and 1 * 128 / 255 gives 0. Alpha itself stays.
        Premultiply(rgba, kTexFormatRGBA32, 1);
        EXPECT_EQ(std::vector<uint8_t>(rgba, rgba + 4), (std::vector<uint8_t>{128, 64, 0, 128}));
        uint8_t argb[4] = {51, 255, 100, 5};
        Premultiply(argb, kTexFormatARGB32, 1);
        EXPECT_EQ(std::vector<uint8_t>(argb, argb + 4), (std::vector<uint8_t>{51, 51, 20, 1}));

        TestLogCapture log;
        // RGB24 has no alpha to multiply by, so the call logs its error and changes nothing.
        std::vector<uint8_t> rgb(12, 200);
        ImageReference image(2, 2, 6, kTexFormatRGB24, rgb.data());
        Premultiply(image);
        EXPECT_EQ(rgb, std::vector<uint8_t>(12, 200));
        ASSERT_EQ(log.Messages().size(), 1u);
        EXPECT_EQ(log.Messages()[0], "Unsupported");
    }

    TEST(ImageOperations, RGBMEncodingAndDecoding)
    {
        // The multiplier never drops below 6/255. Black would otherwise give 0, and the colour is
        // divided by the multiplier. The input alpha of 0.5 plays no part.
        const ColorRGBAf black = EncodeRGBM(ColorRGBAf(0, 0, 0, 0.5f), kRGBMRange);
        EXPECT_FLOAT_EQ(black.a, 6.0f / 255.0f);
        EXPECT_EQ(black.r, 0.0f);
        // Divided by the range of 5 the colour is (1, 0.5, 0). The largest channel sets the
        // multiplier to 1, which leaves green at 0.5.
        const ColorRGBAf bright = EncodeRGBM(ColorRGBAf(5, 2.5f, 0, 1), kRGBMRange);
        EXPECT_FLOAT_EQ(bright.a, 1.0f);
        EXPECT_FLOAT_EQ(bright.g, 0.5f);

        const ColorRGBAf decoded = DecodeRGBM(ColorRGBA32(255, 255, 255, 255), kRGBMRange);
        EXPECT_FLOAT_EQ(decoded.r, 5.0f);
        EXPECT_FLOAT_EQ(decoded.a, 1.0f);

        // The image form stores the halved decode, clamped: 255 from 637, 20 * 51 * 5 / 510 = 10.
        std::vector<uint8_t> px = {255, 255, 255, 255, 20, 40, 0, 51};
        DecodeRGBM(2, 1, px.data(), 8, kTexFormatRGBA32, kRGBMRange);
        EXPECT_EQ(px, (std::vector<uint8_t>{255, 255, 255, 255, 10, 20, 0, 255}));
        std::vector<uint8_t> argb = {51, 20, 40, 0};
        DecodeRGBM(1, 1, argb.data(), 4, kTexFormatARGB32, kRGBMRange);
        EXPECT_EQ(argb, (std::vector<uint8_t>{255, 10, 20, 0}));
    }

    TEST(ImageOperations, DecodeValuesByUsageAndColorSpace)
    {
        struct Case { int usage; TextureColorSpace space; float intensity; Vector4f expected; };
        const float k52 = std::pow(5.0f, 2.2f);
        // For usage 0 the intensity is the scale. In sRGB it is made linear first: 0.02 lies on
        // the straight part of the curve and is divided by 12.92, while 2.0 is raised to 2.2.
        // Usages 1 and 7 double it, 0.75 to 1.5. The scales for usages 3, 4 and 9 do not depend on
        // the 0.3 passed in.
        const Case kCases[] = {
            {2, kTexColorSpaceLinear, 1.0f, Vector4f(5, 1, 0, 0)},
            {5, kTexColorSpaceSRGB, 1.0f, Vector4f(k52, 2.2f, 0, 0)},
            {0, kTexColorSpaceLinear, 0.5f, Vector4f(0.5f, 0.01f, 0, 0)},
            {0, kTexColorSpaceSRGB, 0.02f, Vector4f(0.02f / 12.92f, 0.01f, 0, 0)},
            {0, kTexColorSpaceSRGB, 2.0f, Vector4f(std::pow(2.0f, 2.2f), 0.01f, 0, 0)},
            {1, kTexColorSpaceSRGB, 0.75f, Vector4f(1.5f, 0.01f, 0, 0)},
            {7, kTexColorSpaceLinear, 0.75f, Vector4f(1.5f, 0.01f, 0, 0)},
            {4, kTexColorSpaceSRGB, 0.3f, Vector4f(2, 0.01f, -1, 0)},
            {3, kTexColorSpaceLinear, 0.3f, Vector4f(1, 0.01f, 0, 0)},
            {9, kTexColorSpaceLinear, 0.3f, Vector4f(1, 0.01f, 0, 0)},
        };
        for (const Case& c : kCases)
        {
            const Vector4f v = GetTextureDecodeValues(c.usage, c.space, c.intensity);
            for (int i = 0; i < 4; ++i)
                EXPECT_FLOAT_EQ(v[i], c.expected[i]) << "usage " << c.usage << " component " << i;
        }
    }

    TEST(ImageOperations, AlphaRewritesAndXenonGamma)
    {
        std::vector<uint8_t> rgba = {10, 20, 30, 40};
        SetAlphaChannel(1, 1, rgba.data(), 4, kTexFormatRGBA32, 99);
        EXPECT_EQ(rgba, (std::vector<uint8_t>{10, 20, 30, 99}));
        std::vector<uint8_t> bgra = {10, 20, 30, 40};
        // Red is byte 2 in BGRA32, so 30 is copied to the alpha in byte 3.
        SetAlphaToRedChannel(1, 1, bgra.data(), 4, kTexFormatBGRA32);
        EXPECT_EQ(bgra, (std::vector<uint8_t>{10, 20, 30, 30}));

        struct Case { uint8_t in, out; };
        const Case kCases[] = { {0, 0}, {255, 255}, {64, 70}, {128, 137}, {200, 198}, {30, 47} };
        for (const Case& c : kCases)
            EXPECT_EQ(XenonToNormalSRGBTexture(c.in), c.out) << int(c.in);
        std::vector<uint8_t> argb = {77, 0, 255, 128};
        XenonToNormalSRGBTexture(1, 1, argb.data(), 4, kTexFormatARGB32);
        EXPECT_EQ(argb, (std::vector<uint8_t>{77, 0, 255, 137}));
    }

    TEST(ImageOperations, RowJobsSplitTheRemainderIntoTheFirst)
    {
        struct Case { int height; int jobs, firstRows, otherRows; };
        // 100 rows over 64 jobs is 1 row each with 36 left, so the first job takes 37; 200 rows
        // give 3 each with 8 left, so 11. Five rows make just five jobs, so none is empty. For
        // height 1 there is no second job and the 0 is not compared.
        const Case kCases[] = { {100, 64, 37, 1}, {65, 64, 2, 1}, {5, 5, 1, 1}, {200, 64, 11, 3}, {1, 1, 1, 0} };
        ImageSliceJobData jobs[kMaxImageSliceJobs];
        for (const Case& c : kCases)
        {
            ImageReference image(1, c.height, kTexFormatRGBAFloat);
            ASSERT_EQ(ConfigureImageSliceJobs(image, jobs), c.jobs) << c.height;
            EXPECT_EQ(jobs[0].startY, 0);
            EXPECT_EQ(jobs[0].endY, c.firstRows);
            for (int i = 1; i < c.jobs; ++i)
            {
                // Each job starts where the one before ended and the last ends at the height, so a
                // row belongs to exactly one job and no two jobs write the same row.
                EXPECT_EQ(jobs[i].startY, jobs[i - 1].endY);
                EXPECT_EQ(jobs[i].endY - jobs[i].startY, c.otherRows);
            }
            EXPECT_EQ(jobs[c.jobs - 1].endY, c.height);
        }
    }

    class FloatImageConversions : public ::testing::Test
    {
    protected:
        // The job system has to exist before a conversion starts and is torn down after each test,
        // so no test depends on another.
        void SetUp() override { CreateJobSystem(); }
        void TearDown() override { DestroyJobSystem(); }

        // Every pixel (alpha, r, g, b) = (0.5, v, v / 2, 2v) with v running over the rows.
        static void Fill(Image& image)
        {
            for (int y = 0; y < image.GetHeight(); ++y)
            {
                float* p = reinterpret_cast<float*>(image.GetRowPtr(y));
                const float v = float(y) / float(image.GetHeight());
                for (int x = 0; x < image.GetWidth(); ++x, p += 4)
                {
                    p[0] = 0.5f;
                    p[1] = v;
                    p[2] = v * 0.5f;
                    p[3] = v * 2.0f;
                }
            }
        }
    };

    TEST_F(FloatImageConversions, EveryRowConvertedOnce)
    {
        // With the split checked above, 150 rows make 64 jobs: 24 rows in the first, 2 in each
        // other. A row that one of the two passes missed or converted twice would not come back to
        // v.
        Image image(3, 150, kTexFormatARGBFloat);
        Fill(image);
        SRGB_GammaToLinear(image);
        SRGB_LinearToGamma(image);
        for (int y = 0; y < 150; ++y)
        {
            const float* p = reinterpret_cast<const float*>(image.GetRowPtr(y));
            const float v = float(y) / 150.0f;
            EXPECT_EQ(p[0], 0.5f);
            EXPECT_NEAR(p[1], v, 2e-4f) << y;
            EXPECT_NEAR(p[3], v * 2.0f, 2e-3f) << y;
        }

        Image rgbm(2, 70, kTexFormatARGBFloat);
        Fill(rgbm);
        ConvertImageToRGBM(rgbm);
        const float* last = reinterpret_cast<const float*>(rgbm.GetRowPtr(69));
        const float v = 69.0f / 70.0f;
        // The multiplier is rounded up to a whole 1/255 so that the divided channels stay at or
        // below 1. Here v * 2 * 0.2 * 255 is about 100.5, so m = 101/255, and slot 3 becomes about
        // 0.995.
        const float m = std::ceil(v * 2.0f * 0.2f * 255.0f) / 255.0f;
        EXPECT_FLOAT_EQ(last[0], m);
        EXPECT_FLOAT_EQ(last[1], v * 0.2f / m);
        EXPECT_FLOAT_EQ(last[3], std::min(1.0f, v * 2.0f * 0.2f / m));
        const float* first = reinterpret_cast<const float*>(rgbm.GetRowPtr(0));
        EXPECT_FLOAT_EQ(first[0], 6.0f / 255.0f);
        EXPECT_EQ(first[1], 0.0f);

        Image ldr(1, 3, kTexFormatRGBAFloat);
        Fill(ldr);
        ConvertImageToDoubleLDR(ldr);
        const float* p = reinterpret_cast<const float*>(ldr.GetRowPtr(2));
        // Slot 0 is cleared, and slots 1 and 3 are halved. Row 2 has v = 2/3, so slot 3 goes from
        // 4/3 to 2/3, below the limit of 1.
        EXPECT_EQ(p[0], 0.0f);
        EXPECT_FLOAT_EQ(p[1], 2.0f / 3.0f * 0.5f);
        EXPECT_FLOAT_EQ(p[3], std::min(1.0f, 4.0f / 3.0f * 0.5f));
    }
}
