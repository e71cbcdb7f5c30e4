/*
 * Checks DXT compression of RGBA images against blocks encoded one at a time, against decoded
 * pixels and against guard bytes. A patterned source is cut into 4 by 4 blocks with the expected
 * edge padding written out as column and row indices, and each block is encoded alone; the image
 * encoder must put the same bytes at that block's place. Blocks follow each other left to right
 * and then down, 8 bytes each without alpha and 16 with it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>
#include "Runtime/Graphics/DXTCompression.h"
#include "Runtime/Graphics/TextureDecompression.h"
#include "Runtime/Graphics/TextureFormat.h"

namespace
{
    typedef std::vector<uint8_t> Bytes;

    // A distinct colour per source pixel.
    Bytes Pattern(int width, int height)
    {
        Bytes pixels(size_t(width) * height * 4);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                uint8_t* p = &pixels[(size_t(y) * width + x) * 4];
                // Red alone tells the column, up to 250 for column 6, and green tells the row.
                // Blue may wrap around 256 without making two pixels equal.
                p[0] = uint8_t(x * 40 + 10);
                p[1] = uint8_t(y * 50 + 5);
                p[2] = uint8_t((x * 7 + y * 13) * 9);
                p[3] = uint8_t(255 - x * 20 - y * 10);
            }
        return pixels;
    }

    // The 4x4 block made of the given source columns and rows.
    Bytes BlockOf(const Bytes& source, int width, const int columns[4], const int rows[4])
    {
        // Sixteen pixels of 4 bytes. An index may occur more than once, which is how the tests
        // spell out padding.
        Bytes block(64);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                std::memcpy(&block[size_t(r * 4 + c) * 4], &source[(size_t(rows[r]) * width + columns[c]) * 4], 4);
        return block;
    }

    Bytes Encode(const Bytes& block, bool alpha)
    {
        Bytes out(alpha ? 16 : 8);
        FastCompressDXTBlock(out.data(), block.data(), alpha, false);
        return out;
    }
}

TEST(DXTCompression, PartialEdgeBlocksRepeatTheirPixels)
{
    const Bytes source = Pattern(5, 5);
    // Twice the 32 bytes that four blocks need, so the filler behind them reveals a write past the
    // end.
    Bytes out(64, 0xEE);
    FastCompressImage(5, 5, source.data(), out.data(), false, false);
    ASSERT_EQ(CalculateImageSize(5, 5, kTexFormatDXT1), 32);
    EXPECT_EQ(out[32], 0xEE) << "wrote past four DXT1 blocks";
    // Column 4 is the only one left for the right-hand blocks, so it fills all four columns; the
    // last row is treated alike.
    const int c0[4] = {0, 1, 2, 3}, c4[4] = {4, 4, 4, 4};
    const int r0[4] = {0, 1, 2, 3}, r4[4] = {4, 4, 4, 4};
    EXPECT_EQ(Bytes(out.begin() + 8, out.begin() + 16), Encode(BlockOf(source, 5, c4, r0), false));
    EXPECT_EQ(Bytes(out.begin() + 16, out.begin() + 24), Encode(BlockOf(source, 5, c0, r4), false));
    EXPECT_EQ(Bytes(out.begin() + 24, out.begin() + 32), Encode(BlockOf(source, 5, c4, r4), false));

    const Bytes wide = Pattern(6, 3);
    Bytes out2(32);
    FastCompressImage(6, 3, wide.data(), out2.data(), true, false);
    // Two leftover columns alternate. Three rows fall back to the first row, unlike three columns,
    // which repeat the middle one.
    const int c45[4] = {4, 5, 4, 5}, r0120[4] = {0, 1, 2, 0};
    EXPECT_EQ(Bytes(out2.begin(), out2.begin() + 16), Encode(BlockOf(wide, 6, c0, r0120), true));
    EXPECT_EQ(Bytes(out2.begin() + 16, out2.end()), Encode(BlockOf(wide, 6, c45, r0120), true));
    // Three columns repeat column 1.
    const Bytes seven = Pattern(7, 4);
    Bytes out3(16);
    FastCompressImage(7, 4, seven.data(), out3.data(), false, false);
    const int c4561[4] = {4, 5, 6, 5};
    EXPECT_EQ(Bytes(out3.begin() + 8, out3.end()), Encode(BlockOf(seven, 7, c4561, r0), false));
}

TEST(DXTCompression, OneColourAndOneAlphaDecodeBackExactly)
{
    const uint8_t pixel[4] = {200, 100, 50, 200};
    uint8_t out[16];
    FastCompressImage(1, 1, pixel, out, true, false);
    // The first two bytes of a block with alpha are its alpha end points, equal here because there
    // is only one alpha.
    EXPECT_EQ(out[0], 200);
    EXPECT_EQ(out[1], 200);
    uint32_t decoded[16];
    // Decoded as a full 4 by 4 block, so the padding made from the single pixel is checked as
    // well.
    ASSERT_TRUE(DecompressNativeTextureFormat(kTexFormatDXT5, 1, 1, out, sizeof(out), 4, 4, decoded));
    for (uint32_t d : decoded)
    {
        const uint8_t* b = reinterpret_cast<const uint8_t*>(&d);
        // The single-colour tables reach these exactly or within one step of 5:6:5.
        EXPECT_NEAR(b[0], 200, 4);
        // Green has six bits and steps of about 4, red and blue have five bits and steps of about
        // 8, so each limit is half a step.
        EXPECT_NEAR(b[1], 100, 2);
        EXPECT_NEAR(b[2], 50, 4);
        EXPECT_EQ(b[3], 200);
    }
}

TEST(DXTCompression, NothingIsWrittenWithoutRows)
{
    const uint8_t pixel[4] = {1, 2, 3, 4};
    uint8_t out[8];
    std::memset(out, 0xEE, sizeof(out));
    // Zero and negative heights must both end before the first block.
    FastCompressImage(1, 0, pixel, out, false, false);
    FastCompressImage(1, -3, pixel, out, false, false);
    for (uint8_t b : out)
        EXPECT_EQ(b, 0xEE);
}
