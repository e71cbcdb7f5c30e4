/*
 * Checks the two image classes: ImageReference, a view onto pixels that belong to someone else,
 * and Image, which allocates its own tight rows. A view built from invalid input keeps a null
 * pixel pointer, and later blits treat that as nothing to do, so errors in size or format surface
 * as missing pixels. Images are filled and read back as 32-bit words through row pointers, and the
 * expected words assume little-endian byte order. Reformatting, flipping, clearing and scaling are
 * compared on those words, and the last test runs the conversion between each pair of byte
 * formats.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "External/prcore/pixelformat.h"
#include "Runtime/Graphics/Image.h"

namespace
{
    // A tight 32-bit image filled with one word per pixel.
    void Fill(ImageReference& image, uint32_t (*word)(int x, int y))
    {
        // Rows are reached through GetRowPtr and words stored with memcpy, so neither the row
        // length nor the alignment of the pixels matters.
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth(); ++x)
            {
                const uint32_t v = word(x, y);
                memcpy(image.GetRowPtr(y) + x * 4, &v, 4);
            }
    }

    // Reads back what Fill stores. On a little-endian machine the first byte in memory is the
    // lowest byte of the word, so RGBA bytes 11 22 33 44 read as 0x44332211.
    uint32_t Word(const ImageReference& image, int x, int y)
    {
        uint32_t v;
        memcpy(&v, image.GetRowPtr(y) + x * 4, 4);
        return v;
    }

    TEST(ImageReference, ViewsWithoutPixelsForInvalidInput)
    {
        uint8_t buffer[256] = {};
        struct Case { const char* name; int w, h, rowBytes; TextureFormat f; void* pixels; bool kept; };
        // A view keeps its pointer when the size is positive, the format has a plain pixel layout,
        // the pointer is not null and a row holds the full width. Four RGBA32 pixels need 16
        // bytes, so 12 is refused. IsValidImage has to agree with the pointer in each case.
        const Case kCases[] = {
            {"valid", 4, 4, 16, kTexFormatRGBA32, buffer, true},
            {"zero width", 0, 5, 16, kTexFormatRGBA32, buffer, false},
            {"zero height", 5, 0, 20, kTexFormatRGBA32, buffer, false},
            {"negative", -2, 4, 16, kTexFormatRGBA32, buffer, false},
            {"block format", 4, 4, 8, kTexFormatDXT1, buffer, false},
            {"Alpha16", 4, 4, 8, kTexFormatAlpha16, buffer, false},
            {"Reserved22", 4, 4, 8, kTexFormatReserved22, buffer, false},
            {"null pixels", 4, 4, 16, kTexFormatRGBA32, nullptr, false},
            {"rows shorter than pixels", 4, 4, 12, kTexFormatRGBA32, buffer, false},
            {"negative row bytes", 4, 4, -16, kTexFormatRGBA32, buffer, false},
            {"image-only ABGR32", 4, 4, 16, kTexFormatABGR32, buffer, true},
            {"RG16", 4, 4, 8, kTexFormatRG16, buffer, true},
        };
        for (const Case& c : kCases)
        {
            ImageReference view(c.w, c.h, c.rowBytes, c.f, c.pixels);
            EXPECT_EQ(view.GetImageData() != nullptr, c.kept) << c.name;
            EXPECT_EQ(view.IsValidImage(), c.kept) << c.name;
        }
        // A blit into or from a view without pixels changes nothing.
        std::vector<uint8_t> pixels(64, 0x5A);
        ImageReference good(4, 4, 16, kTexFormatRGBA32, pixels.data());
        ImageReference block(4, 4, 8, kTexFormatDXT1, buffer);
        // The view without pixels is tried as source and then as destination. Both blits must
        // return before touching memory, so both buffers are compared afterwards.
        good.BlitImage(block, ImageReference::BLIT_COPY);
        block.BlitImage(good, ImageReference::BLIT_COPY);
        EXPECT_EQ(pixels, std::vector<uint8_t>(64, 0x5A));
        for (uint8_t b : buffer)
            ASSERT_EQ(b, 0);
    }

    TEST(ImageReference, ClipKeepsTheIntersection)
    {
        std::vector<uint8_t> pixels(10 * 10 * 4);
        ImageReference image(10, 10, 40, kTexFormatRGBA32, pixels.data());
        struct Case { int x, y, w, h; int ew, eh; int offset; bool hasPixels; };
        // A size reaching past the edge is cut: 8 + 5 on a width of 10 leaves 2. An origin past
        // the edge gives width 0 and no pixels but keeps its height. A negative origin moves to 0
        // and the size of 5 is kept.
        const Case kCases[] = {
            {8, 8, 5, 5, 2, 2, 8 * 4 + 8 * 40, true},
            {12, 0, 5, 5, 0, 5, 0, false},
            {-3, -3, 5, 5, 5, 5, 0, true},
            {2, 3, 4, 4, 4, 4, 2 * 4 + 3 * 40, true},
        };
        for (const Case& c : kCases)
        {
            const ImageReference clip = image.ClipImage(c.x, c.y, c.w, c.h);
            EXPECT_EQ(clip.GetWidth(), c.ew);
            EXPECT_EQ(clip.GetHeight(), c.eh);
            // The clip shares memory with its parent, so it must step by the parent's 40 bytes
            // however narrow it is.
            EXPECT_EQ(clip.GetRowBytes(), 40);
            EXPECT_EQ(clip.GetImageData() != nullptr, c.hasPixels);
            if (c.hasPixels)
            {
                EXPECT_EQ(clip.GetImageData() - pixels.data(), c.offset);
            }
        }
        // Clipping a view that has no pixels gives an empty view that still carries the format.
        const ImageReference none = ImageReference(3, 3, kTexFormatRGBA32).ClipImage(0, 0, 2, 2);
        EXPECT_EQ(none.GetWidth(), 0);
        EXPECT_EQ(none.GetRowBytes(), 0);
        EXPECT_EQ(none.GetFormat(), kTexFormatRGBA32);
    }

    TEST(ImageReference, EqualityComparesLayoutAndVisibleBytes)
    {
        std::vector<uint8_t> a(32, 1), b(32, 1), c(64, 1);
        EXPECT_TRUE(ImageReference(2, 4, 8, kTexFormatRGBA32, a.data()) == ImageReference(2, 4, 8, kTexFormatRGBA32, b.data()));
        // Byte 31 is the last byte of the last row, so the comparison has to run to the very end
        // to see the difference.
        b[31] = 2;
        EXPECT_FALSE(ImageReference(2, 4, 8, kTexFormatRGBA32, a.data()) == ImageReference(2, 4, 8, kTexFormatRGBA32, b.data()));
        // Different row bytes never compare equal.
        EXPECT_FALSE(ImageReference(2, 4, 8, kTexFormatRGBA32, a.data()) == ImageReference(2, 4, 16, kTexFormatRGBA32, c.data()));
        // A view without pixels differs from one that has them, while two without pixels are equal
        // if their layout matches.
        EXPECT_FALSE(ImageReference(2, 4, 8, kTexFormatRGBA32, a.data()) == ImageReference(2, 4, 8, kTexFormatRGBA32, nullptr));
        EXPECT_TRUE(ImageReference(2, 4, kTexFormatRGBA32) == ImageReference(2, 4, kTexFormatRGBA32));
        EXPECT_TRUE(ImageReference(2, 4, kTexFormatRGBA32).NeedsReformat(2, 4, kTexFormatARGB32));
        EXPECT_FALSE(ImageReference(2, 4, kTexFormatRGBA32).NeedsReformat(2, 4, kTexFormatRGBA32));
    }

    TEST(ImageReference, SurfaceFormatsOfTheImageFormats)
    {
        struct Case { TextureFormat f; uint32_t flags, r, g, b, a; };
        // Masks of integer formats are bit masks over the little-endian pixel word: ARGB32 has
        // alpha in byte 0, hence 0xFF, and red in byte 1, hence 0xFF00. Masks of float and half
        // formats have one bit for each component instead, so in ARGBFloat alpha is 1 and blue,
        // the fourth, is 8. Formats without a plain layout give zeros throughout.
        const Case kCases[] = {
            {kTexFormatAlpha8, 0x88000008, 0, 0, 0, 0xFF},
            {kTexFormatRGB24, 0x90000018, 0xFF, 0xFF00, 0xFF0000, 0},
            {kTexFormatARGB32, 0x90000020, 0xFF00, 0xFF0000, 0xFF000000, 0xFF},
            {kTexFormatRGBA4444, 0x90000010, 0xF000, 0x0F00, 0x00F0, 0x000F},
            {kTexFormatABGR32, 0x90000020, 0xFF000000, 0xFF0000, 0xFF00, 0xFF},
            {kTexFormatARGBFloat, 0x30000080, 2, 4, 8, 1},
            {kTexFormatRGHalf, 0x50000020, 1, 2, 0, 0},
            {kTexFormatDXT5, 0, 0, 0, 0, 0},
            {kTexFormatAlpha16, 0, 0, 0, 0, 0},
        };
        for (const Case& c : kCases)
        {
            const prcore::PixelFormat& pf = GetSurfacePixelFormat(c.f);
            EXPECT_EQ(pf.flagsBits, c.flags) << c.f;
            EXPECT_EQ(pf.masks[0], c.r) << c.f;
            EXPECT_EQ(pf.masks[1], c.g) << c.f;
            EXPECT_EQ(pf.masks[2], c.b) << c.f;
            EXPECT_EQ(pf.masks[3], c.a) << c.f;
        }
        // Alpha8 has neither red nor blue, yet the positions are 0 and 255. A position of 0 alone
        // therefore does not prove that a channel exists; the mask does.
        EXPECT_EQ(GetSurfacePixelFormat(kTexFormatAlpha8).GetPosition(prcore::kChannelRed), 0);
        EXPECT_EQ(GetSurfacePixelFormat(kTexFormatAlpha8).GetPosition(prcore::kChannelBlue), 255);
        // For component masks the position is the component index: blue has mask 8 = 1 << 3, so 3.
        EXPECT_EQ(GetSurfacePixelFormat(kTexFormatARGBFloat).GetPosition(prcore::kChannelBlue), 3);
    }

    TEST(ImageReference, ConvertPixelsReordersOrLeavesAlone)
    {
        const uint8_t rgba[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        uint8_t argb[8] = {};
        // Alpha moves from the last byte to the first: 1, 2, 3, 4 becomes 4, 1, 2, 3.
        ConvertPixels(rgba, kTexFormatRGBA32, argb, kTexFormatARGB32, 2);
        EXPECT_EQ(std::vector<uint8_t>(argb, argb + 8), (std::vector<uint8_t>{4, 1, 2, 3, 8, 5, 6, 7}));
        uint8_t abgr[4] = {};
        ConvertPixels(rgba, kTexFormatRGBA32, abgr, kTexFormatABGR32, 1);
        EXPECT_EQ(std::vector<uint8_t>(abgr, abgr + 4), (std::vector<uint8_t>{4, 3, 2, 1}));
        uint8_t untouched[8] = {9, 9, 9, 9, 9, 9, 9, 9};
        // A block compressed source has no single pixels to convert, so the call returns with the
        // destination unchanged.
        ConvertPixels(rgba, kTexFormatDXT1, untouched, kTexFormatRGBA32, 2);
        EXPECT_EQ(untouched[0], 9);
        uint8_t copy[8] = {};
        ConvertPixels(rgba, kTexFormatRGBA32, copy, kTexFormatRGBA32, 2);
        EXPECT_EQ(memcmp(copy, rgba, 8), 0);
    }

    TEST(Image, OwnsTightAlignedPixels)
    {
        // Three RGB24 pixels take 9 bytes and the row is not rounded up, so code walking an image
        // must step by GetRowBytes and not assume aligned rows. Just the start of the buffer is
        // aligned to 16.
        Image image(3, 5, kTexFormatRGB24);
        ASSERT_NE(image.GetImageData(), nullptr);
        EXPECT_EQ(image.GetRowBytes(), 9);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(image.GetImageData()) % 16, 0u);
        EXPECT_EQ(Image(4, 4, kTexFormatDXT1).GetImageData(), nullptr);
        // Rows too long for the row-bytes field are never allocated.
        Image huge(0x40000000, 1, kTexFormatRGBA32);
        // 0x40000000 * 4 is 2^32, which becomes 0 in 32-bit arithmetic. Without a check a tiny
        // buffer would be allocated for a huge width.
        EXPECT_EQ(huge.GetImageData(), nullptr);
        EXPECT_EQ(huge.GetRowBytes(), 0);
        Image abgr(2, 2, kTexFormatABGR32);
        EXPECT_EQ(abgr.GetRowBytes(), 8);
        EXPECT_NE(abgr.GetImageData(), nullptr);

        // A padded source is copied into tight rows.
        std::vector<uint8_t> padded = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
        // The source rows are 8 bytes with 2 bytes of padding, the copy's are 6. The copy has to
        // go row by row, since one block copy would carry the padding along.
        Image copy(2, 2, 8, kTexFormatRGB24, padded.data());
        EXPECT_EQ(std::vector<uint8_t>(copy.GetImageData(), copy.GetImageData() + 12), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    }

    TEST(Image, SetImageKeepsOrReplacesTheBuffer)
    {
        Image image(4, 4, kTexFormatRGBA32);
        uint8_t* first = image.GetImageData();
        // 2x2 needs 16 bytes and the buffer holds 64. With the last argument false the larger
        // buffer is reused, and just the layout changes, so a row is now 2 * 4 = 8 bytes.
        image.SetImage(2, 2, kTexFormatRGBA32, false);
        EXPECT_EQ(image.GetImageData(), first);
        EXPECT_EQ(image.GetRowBytes(), 8);

        Image exact(4, 4, kTexFormatRGBA32);
        // An allocator may hand out the same address again, so comparing pointers here could not
        // prove a new allocation. The test asks for the new size and for pixels being present.
        exact.SetImage(2, 2, kTexFormatRGBA32, true);
        EXPECT_EQ(exact.GetWidth(), 2);
        ASSERT_NE(exact.GetImageData(), nullptr);
        // Same need, exact: kept.
        uint8_t* second = exact.GetImageData();
        exact.SetImage(2, 2, kTexFormatRGBA32, true);
        EXPECT_EQ(exact.GetImageData(), second);

        // A format the image cannot hold drops the pixels even when the existing buffer would be
        // large enough.
        image.SetImage(4, 4, kTexFormatDXT1, false);
        EXPECT_EQ(image.GetImageData(), nullptr);

        std::vector<uint8_t> src = {1, 2, 3, 4, 5, 6, 7, 8};
        Image from;
        from.SetImage(ImageReference(2, 1, 8, kTexFormatRGBA32, src.data()));
        ASSERT_NE(from.GetImageData(), nullptr);
        EXPECT_EQ(from.GetImageData()[7], 8);
        // Source and destination are the same object, so its pixels must not be released or
        // overwritten before they are read.
        from.SetImage(from);
        EXPECT_EQ(from.GetImageData()[7], 8);
    }

    TEST(Image, ReformatConvertsInPlace)
    {
        Image image(2, 2, kTexFormatRGBA32);
        // Pixel n = x + 2y holds the bytes 1, 2, 3, 4, each raised by 0x10 * n, so a byte tells
        // both its channel and its pixel.
        Fill(image, [](int x, int y) { return uint32_t(0x04030201u + uint32_t(x + 2 * y) * 0x10101010u); });
        uint8_t* before = image.GetImageData();
        // Nothing differs from the current layout, so the buffer stays where it is.
        image.ReformatImage(2, 2, kTexFormatRGBA32);
        EXPECT_EQ(image.GetImageData(), before);

        image.ReformatImage(2, 2, kTexFormatARGB32);
        ASSERT_NE(image.GetImageData(), nullptr);
        EXPECT_EQ(image.GetFormat(), kTexFormatARGB32);
        // Pixel 3 was 31 32 33 34 in memory as RGBA. As ARGB it is 34 31 32 33, which reads as the
        // word 0x33323134.
        EXPECT_EQ(Word(image, 1, 1), 0x33323134u);

        // Doubling 2x2 to 4x4 without filtering repeats each pixel, so the corners (0, 0) and (3,
        // 3) still hold the exact words of the old pixels 0 and 3.
        image.ReformatImage(4, 4, kTexFormatARGB32, ImageReference::BLIT_SCALE);
        EXPECT_EQ(image.GetRowBytes(), 16);
        EXPECT_EQ(Word(image, 3, 3), 0x33323134u);
        EXPECT_EQ(Word(image, 0, 0), 0x03020104u);

        image.ReformatImage(4, 4, kTexFormatDXT1);
        EXPECT_EQ(image.GetImageData(), nullptr);
    }

    TEST(Image, FlipAndClearGoThroughTheBlitter)
    {
        Image image(1, 3, kTexFormatRGBA32);
        Fill(image, [](int, int y) { return uint32_t(y + 1); });
        // With an odd height the middle row stays in place and the outer rows swap.
        image.FlipImageY();
        EXPECT_EQ(Word(image, 0, 0), 3u);
        EXPECT_EQ(Word(image, 0, 2), 1u);
        image.ClearImage(ColorRGBA32(0x11, 0x22, 0x33, 0x44));
        EXPECT_EQ(Word(image, 0, 1), 0x44332211u);
        // Just the alpha byte may change: the colour passed in is black, but 0x332211 from the
        // earlier clear stays.
        image.ClearImage(ColorRGBA32(0, 0, 0, 0xFF), ImageReference::CLEAR_ALPHA);
        EXPECT_EQ(Word(image, 0, 1), 0xFF332211u);
    }

    TEST(Image, HighQualityScalingPicksAWorkingFormat)
    {
        // A flat colour stays flat through the resizer, in linear and sRGB space.
        for (int space = 0; space < 2; ++space)
        {
            // 8x8 to 3x5 uses a different ratio in each direction. For a flat image the filter
            // weights must add up to 1 and the sRGB conversion must undo itself, or the colour
            // would drift from the filled word.
            Image source(8, 8, kTexFormatRGBA32), dest(3, 5, kTexFormatRGBA32);
            Fill(source, [](int, int) { return 0xFF4080C0u; });
            dest.BlitImage(source, ImageReference::ColorSpace(space), ImageReference::BLIT_HIGH_QUALITY_SCALE);
            for (int y = 0; y < 5; ++y)
                for (int x = 0; x < 3; ++x)
                    EXPECT_EQ(Word(dest, x, y), 0xFF4080C0u) << space;
        }

        // Neither side in the working format: ARGB4444 goes through ARGB32 temporaries.
        Image packed(4, 4, kTexFormatARGB4444), grown(8, 8, kTexFormatRGB565);
        // 0xF0F0 in ARGB4444 is alpha 15, red 0, green 15, blue 0. Opaque green in RGB565 is the
        // six middle bits, 0x07E0.
        std::vector<uint16_t> fill(16, 0xF0F0);
        memcpy(packed.GetImageData(), fill.data(), 32);
        grown.BlitImage(packed, ImageReference::kLinear, ImageReference::BLIT_HIGH_QUALITY_SCALE);
        uint16_t first;
        memcpy(&first, grown.GetImageData(), 2);
        EXPECT_EQ(first, 0x07E0);

        // Half images have no working format; RGB565 alone is refused by the resizer.
        Image half(2, 2, kTexFormatRGBAHalf), halfDest(4, 4, kTexFormatRGBAHalf);
        // The destination is marked with 0x7B so that a refused blit can be told from one that
        // wrote pixels.
        memset(halfDest.GetImageData(), 0x7B, 4 * 4 * 8);
        halfDest.BlitImage(half, ImageReference::kLinear, ImageReference::BLIT_HIGH_QUALITY_SCALE);
        EXPECT_EQ(halfDest.GetImageData()[5], 0x7B);
        Image a565(2, 2, kTexFormatRGB565), b565(4, 4, kTexFormatRGB565);
        memset(a565.GetImageData(), 0xFF, 8);
        memset(b565.GetImageData(), 0, 32);
        b565.BlitImage(a565, ImageReference::kLinear, ImageReference::BLIT_HIGH_QUALITY_SCALE);
        EXPECT_EQ(b565.GetImageData()[0], 0);
        // The same pair of images scales with the bilinear blit, so the refusal belongs to the
        // high quality path and not to RGB565 itself.
        b565.BlitImage(a565, ImageReference::kLinear, ImageReference::BLIT_BILINEAR_SCALE);
        EXPECT_EQ(b565.GetImageData()[0], 0xFF);
    }
}

namespace
{
    // Byte of each channel (red, green, blue, alpha) in the formats whose channels are bytes.
    struct ByteLayout { TextureFormat format; int bytes; int channel[4]; };
    const ByteLayout kByteLayouts[] = {
        {kTexFormatRGBA32, 4, {0, 1, 2, 3}}, {kTexFormatARGB32, 4, {1, 2, 3, 0}}, {kTexFormatBGRA32, 4, {2, 1, 0, 3}},
        {kTexFormatABGR32, 4, {3, 2, 1, 0}}, {kTexFormatRGB24, 3, {0, 1, 2, -1}}, {kTexFormatBGR24, 3, {2, 1, 0, -1}},
    };

    TEST(ImageReference, ConversionsBetweenByteFormatsMoveEveryChannel)
    {
        // The four values lie far enough apart that adding the pixel number 0 to 2 never makes two
        // channels equal. A swapped channel or a shifted pixel therefore gives a wrong byte.
        const uint8_t kColor[4] = {0x11, 0x22, 0x33, 0x44};
        // The pairs include each format with itself, so the plain copy is covered too.
        for (const ByteLayout& from : kByteLayouts)
            for (const ByteLayout& to : kByteLayouts)
            {
                // Three pixels, so that routines working on several pixels at once show up.
                uint8_t src[12] = {}, dst[12] = {};
                for (int p = 0; p < 3; ++p)
                    for (int c = 0; c < 4; ++c)
                        if (from.channel[c] >= 0)
                            src[p * from.bytes + from.channel[c]] = uint8_t(kColor[c] + p);
                ConvertPixels(src, from.format, dst, to.format, 3);
                for (int p = 0; p < 3; ++p)
                    for (int c = 0; c < 4; ++c)
                    {
                        if (to.channel[c] < 0)
                            continue;
                        // Alpha missing in a 24-bit source must arrive as 255, so the result is
                        // opaque. Channels the target does not store were skipped above.
                        const int expected = from.channel[c] < 0 ? 255 : kColor[c] + p;
                        EXPECT_EQ(dst[p * to.bytes + to.channel[c]], expected) << from.format << " -> " << to.format << " channel " << c;
                    }
            }
    }
}
