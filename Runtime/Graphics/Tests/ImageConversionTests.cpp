/*
 * Tests encoding images to PNG and JPG and loading such data back into textures. Most tests fill
 * an image with a known pattern, encode it through the helpers below, pass the bytes to
 * LoadMemoryBufferIntoTexture and compare format, size and pixels with the source. Others cut the
 * data short, feed in data that cannot be read, or request DXT compression and look at what the
 * recording device was sent. The last test drives the two decoders directly.
 */
#include "Runtime/Graphics/Tests/TextureTestFixture.h"

#include <cstdlib>
#include <cstring>
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/ImageConversion.h"
#include "Runtime/Graphics/SharedTextureData.h"

namespace
{
    typedef dynamic_array<uint8_t> Bytes;

    // RGBA32 image whose every pixel is distinct; alpha varies when asked.
    void FillImage(ImageReference& image, bool varyAlpha)
    {
        // Copies the first bpp of four values, so it suits formats of up to four bytes. Pixel (2,
        // 3) becomes 32, 48, 21 and alpha 102 or 255. In a 32-pixel row the first value repeats
        // after 16 columns, but the third then differs by 48, so pixels stay distinct.
        const int bpp = GetBytesFromTextureFormat(image.GetFormat());
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth(); ++x)
            {
                uint8_t* p = image.GetRowPtr(y) + x * bpp;
                const uint8_t values[4] = {uint8_t(x * 16), uint8_t(y * 16), uint8_t(x * 3 + y * 5), uint8_t(varyAlpha ? 100 + x : 255)};
                std::memcpy(p, values, size_t(bpp));
            }
    }

    Bytes EncodePNG(const ImageReference& image)
    {
        // The expectation does not stop the test; after a failed encode the caller goes on with
        // whatever the buffer holds.
        Bytes bytes(kMemTempAlloc);
        EXPECT_TRUE(ConvertImageToPNGBuffer(image, bytes));
        return bytes;
    }

    Bytes EncodeJPG(const ImageReference& image, int quality = 90)
    {
        Bytes bytes(kMemTempAlloc);
        EXPECT_TRUE(ConvertImageToJPGBuffer(image, bytes, quality));
        return bytes;
    }

    // The colour type byte of the header chunk.
    int PNGColorType(const Bytes& png)
    {
        // Offset 25 follows the 8-byte signature, the chunk's length and type (4 each), width and
        // height (4 each) and the bit depth byte. Shorter data gives -1, which matches no colour
        // type.
        return png.size() > 25 ? png[25] : -1;
    }
}

class ImageConversionTest : public TextureTest
{
protected:
    // True when the texture holds the image shown for unreadable data. Size and format are
    // compared before the bytes, so memcmp does not run on a texture of another shape. A texture
    // without data is not a placeholder.
    bool IsPlaceholder(const Texture2D& texture)
    {
        const SharedTextureData* data = texture.GetSharedTextureData();
        return data != nullptr && data->GetWidth() == 8 && data->GetHeight() == 8 && data->GetFormat() == kTexFormatRGB24 &&
               std::memcmp(data->GetData(), kDummyErrorImage, sizeof(kDummyErrorImage)) == 0;
    }
};

TEST_F(ImageConversionTest, APNGComesBackAsARGB32WithEveryPixel)
{
    Image source(13, 7, kTexFormatRGBA32);
    FillImage(source, true);
    const Bytes png = EncodePNG(source);
    // Colour type 6 is RGB with alpha, 2 is RGB without.
    EXPECT_EQ(PNGColorType(png), 6);
    Texture2D& texture = NewTexture();
    ASSERT_TRUE(LoadMemoryBufferIntoTexture(texture, png.data(), png.size(), kLoadImageUncompressed));
    ASSERT_EQ(texture.GetTextureFormat(), kTexFormatARGB32);
    ASSERT_EQ(texture.GetDataWidth(), 13);
    ASSERT_EQ(texture.GetDataHeight(), 7);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 13; ++x)
        {
            // The source is R, G, B, A and the texture A, R, G, B, with rows in the same order.
            // Pixel (2, 1) sits at byte (13 + 2) * 4 = 60 and holds 102, 32, 16, 11.
            const uint8_t* s = source.GetRowPtr(y) + x * 4;
            const uint8_t* d = texture.GetSharedTextureData()->GetData() + (y * 13 + x) * 4;
            ASSERT_EQ(d[0], s[3]);
            ASSERT_EQ(d[1], s[0]);
            ASSERT_EQ(d[2], s[1]);
            ASSERT_EQ(d[3], s[2]);
        }
    // The upload saw the loaded pixels.
    ASSERT_FALSE(m_Device->uploads.empty());
    EXPECT_EQ(m_Device->uploads.back().format, kTexFormatARGB32);
}

TEST_F(ImageConversionTest, ImagesWithoutAlphaEncodeAsRGBAndLoadOpaque)
{
    struct Case
    {
        TextureFormat format;
        int colorType;
    };
    // The two formats without alpha bits must give colour type 2, the two with alpha 6.
    const Case kCases[] = {{kTexFormatRGB24, 2}, {kTexFormatRGB565, 2}, {kTexFormatARGB4444, 6}, {kTexFormatARGB32, 6}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.format);
        Image source(4, 4, c.format);
        std::memset(source.GetImageData(), 0x9C, size_t(source.GetRowBytes()) * 4);
        const Bytes png = EncodePNG(source);
        EXPECT_EQ(PNGColorType(png), c.colorType);
        Texture2D& texture = NewTexture();
        ASSERT_TRUE(LoadMemoryBufferIntoTexture(texture, png.data(), png.size(), kLoadImageUncompressed));
        EXPECT_FALSE(IsPlaceholder(texture));
        // The other sources carry alpha from the 0x9C fill, so an opaque first byte is expected
        // just for colour type 2.
        if (c.colorType == 2)
        {
            EXPECT_EQ(texture.GetSharedTextureData()->GetData()[0], 255) << "alpha filler goes first";
        }
    }
}

TEST_F(ImageConversionTest, AJPGLoadsAsRGB24CloseToItsSource)
{
    Image source(16, 8, kTexFormatRGB24);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
        {
            uint8_t* p = source.GetRowPtr(y) + x * 3;
            // Bottom half red, top half blue: the flip must keep it so.
            p[0] = y < 4 ? 220 : 20;
            p[1] = 30;
            p[2] = y < 4 ? 20 : 220;
        }
    const Bytes jpg = EncodeJPG(source);
    ASSERT_EQ(jpg[0], 0xFF);
    Texture2D& texture = NewTexture();
    ASSERT_TRUE(LoadMemoryBufferIntoTexture(texture, jpg.data(), jpg.size(), kLoadImageUncompressed));
    ASSERT_EQ(texture.GetTextureFormat(), kTexFormatRGB24);
    ASSERT_EQ(texture.GetDataWidth(), 16);
    // Samples column 5 in rows 1 and 6, away from the colour edge between rows 3 and 4, where
    // lossy coding blurs most. The tolerance of 12 covers the remaining loss.
    const uint8_t* bottom = texture.GetSharedTextureData()->GetData() + (1 * 16 + 5) * 3;
    const uint8_t* top = texture.GetSharedTextureData()->GetData() + (6 * 16 + 5) * 3;
    EXPECT_NEAR(bottom[0], 220, 12);
    EXPECT_NEAR(bottom[2], 20, 12);
    EXPECT_NEAR(top[0], 20, 12);
    EXPECT_NEAR(top[2], 220, 12);
}

TEST_F(ImageConversionTest, AJPGCutBeforeItsEndStillDecodes)
{
    Image source(32, 32, kTexFormatRGB24);
    FillImage(source, false);
    const Bytes jpg = EncodeJPG(source);
    Texture2D& texture = NewTexture();
    // The last two bytes of a JPG are its end marker, so the image data itself is complete.
    ASSERT_TRUE(LoadMemoryBufferIntoTexture(texture, jpg.data(), jpg.size() - 2, kLoadImageUncompressed));
    EXPECT_EQ(texture.GetDataWidth(), 32);
    EXPECT_FALSE(IsPlaceholder(texture));
}

// A JPG cut anywhere after its header keeps its size and holds the rows that arrived: the
// file's first rows are the image's top, so the texture's last rows. A smooth image codes
// each block in a few bits, so a cut can leave fewer bytes than its blocks.
TEST_F(ImageConversionTest, AJPGCutShortDecodesTheRowsItHolds)
{
    // Red runs from 40 to 167 and green from 200 down to 73, so nothing wraps. Both change once
    // per 8 pixels, which leaves each 8 by 8 block a single flat colour.
    const int size = 1024;
    Image source(size, size, kTexFormatRGB24);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            uint8_t* p = source.GetRowPtr(y) + x * 3;
            p[0] = uint8_t(40 + x / 8);
            p[1] = uint8_t(200 - y / 8);
            p[2] = 90;
        }
    const Bytes jpg = EncodeJPG(source);
    for (size_t kept : { size_t(1500), size_t(2500), jpg.size() / 2 })
    {
        SCOPED_TRACE(kept);
        // Makes sure the data is really cut; a smaller encoding would otherwise turn this into a
        // plain load.
        ASSERT_LT(kept, jpg.size());
        Texture2D& texture = NewTexture();
        ASSERT_TRUE(LoadMemoryBufferIntoTexture(texture, jpg.data(), kept, kLoadImageUncompressed));
        ASSERT_FALSE(IsPlaceholder(texture));
        ASSERT_EQ(texture.GetDataWidth(), size);
        ASSERT_EQ(texture.GetDataHeight(), size);
        const uint8_t* pixels = texture.GetSharedTextureData()->GetData();
        long difference = 0;
        const int rows = 8;
        // Rows 1016 to 1023 are the top of the image and come first in the file, so even the
        // shortest cut must hold them. The mean difference over 8 * 1024 * 3 = 24576 bytes has to
        // stay below 4.
        for (int y = size - rows; y < size; ++y)
            for (int i = 0; i < size * 3; ++i)
                difference += std::abs(int(pixels[(y * size) * 3 + i]) - int(source.GetRowPtr(y)[i]));
        EXPECT_LT(double(difference) / double(rows * size * 3), 4.0);
    }
}

TEST_F(ImageConversionTest, DataThatCannotBeReadLoadsTheQuestionMark)
{
    Image source(8, 8, kTexFormatRGBA32);
    FillImage(source, true);
    const Bytes png = EncodePNG(source);
    const uint8_t other[4] = {0x47, 0x49, 0x46, 0x38};
    const uint8_t lonePNGByte[1] = {0x89};
    const uint8_t loneJPGByte[1] = {0xFF};
    struct Case
    {
        const char* what;
        const void* data;
        size_t size;
    };
    // Dropping 20 bytes from the PNG removes the 12-byte end chunk, the 4-byte checksum before it
    // and 4 bytes of data. Keeping 20 bytes ends the header after the width, before the height.
    // The one-byte cases match the start of a signature and then run out.
    const Case kCases[] = {
        {"null", nullptr, 10},
        {"empty", png.data(), 0},
        {"another format", other, sizeof(other)},
        {"a PNG cut inside its image data", png.data(), png.size() - 20},
        {"a PNG cut inside its header", png.data(), 20},
        {"one PNG byte", lonePNGByte, 1},
        {"one JPG byte", loneJPGByte, 1},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.what);
        // Starts with another size and format, so a match with the placeholder shows that the load
        // replaced both.
        Texture2D& texture = NewTexture(4, 4, kTexFormatARGB32);
        // Unreadable data still returns true, so the return value does not tell a caller that the
        // placeholder was loaded.
        EXPECT_TRUE(LoadMemoryBufferIntoTexture(texture, c.data, c.size, kLoadImageUncompressed));
        EXPECT_TRUE(IsPlaceholder(texture));
    }
    // The mark: white with red, rows stored bottom-up.
    EXPECT_EQ(kDummyErrorImage[(7 * 8 + 2) * 3 + 1], 0);
    // Both checks read a green byte: 0 belongs to a red pixel, 255 to a white one. Row 7 is the
    // top row, row 2 is near the bottom.
    EXPECT_EQ(kDummyErrorImage[(2 * 8 + 3) * 3 + 1], 255);
}

TEST_F(ImageConversionTest, CompressedLoadsBecomeDXT5WithTheirChain)
{
    Image source(16, 16, kTexFormatRGB24);
    FillImage(source, false);
    const Bytes jpg = EncodeJPG(source);
    const Bytes png = EncodePNG(source);
    // Uncompressed, these two would load as RGB24 and ARGB32; with compression requested both end
    // as DXT5.
    for (const Bytes* data : {&jpg, &png})
    {
        Texture2D& texture = NewTexture(2, 2, kTexFormatARGB32, kTextureInitMipMap);
        ASSERT_TRUE(LoadMemoryBufferIntoTexture(texture, data->data(), data->size(), kLoadImageDXTCompressDithered));
        ASSERT_EQ(texture.GetTextureFormat(), kTexFormatDXT5);
        EXPECT_EQ(texture.GetDataWidth(), 16);
        EXPECT_TRUE(texture.HasMipMap());
        // The last level (1x1) was compressed from the chain: its alpha endpoints are opaque.
        const uint8_t* last = texture.GetSharedTextureData()->GetData() + CalculateMipMapOffset(16, 16, kTexFormatDXT5, 4);
        // A DXT5 block begins with its two alpha endpoints. Neither source has alpha, so both must
        // be 255 down to the smallest level.
        EXPECT_EQ(last[0], 255);
        EXPECT_EQ(last[1], 255);
        EXPECT_EQ(m_Device->uploads.back().format, kTexFormatDXT5);
        // 16, 8, 4, 2 and 1 pixels make five levels.
        EXPECT_EQ(m_Device->uploads.back().mipCount, 5);
    }
    // Marked non-readable, the pixels go once the device has them.
    Texture2D& unreadable = NewTexture();
    // The final argument asks for the texture to become non-readable. The device's record of the
    // upload still shows the DXT5 format afterwards.
    ASSERT_TRUE(LoadMemoryBufferIntoTexture(unreadable, png.data(), png.size(), kLoadImageDXTCompress, true));
    EXPECT_FALSE(unreadable.GetIsReadable());
    EXPECT_TRUE(unreadable.GetIsUnreloadable());
    EXPECT_EQ(m_Device->uploads.back().format, kTexFormatDXT5);
    // Without DXT support the request counts as none.
    gGraphicsCaps.supportsTextureFormat[kTexFormatDXT5] = false;
    // This case follows the others because the support flag is global and they need it on. The PNG
    // then loads as it would without a compression request.
    Texture2D& plain = NewTexture();
    ASSERT_TRUE(LoadMemoryBufferIntoTexture(plain, png.data(), png.size(), kLoadImageDXTCompress));
    EXPECT_EQ(plain.GetTextureFormat(), kTexFormatARGB32);
}

TEST_F(ImageConversionTest, DecodersReportHeaderSizesAndErrors)
{
    Image source(9, 5, kTexFormatRGBA32);
    FillImage(source, true);
    const Bytes png = EncodePNG(source);
    PngDecoder decoder;
    decoder.SetData(png.data(), png.size());
    // The size is known once the data is set, before any pixels are decoded.
    EXPECT_FALSE(decoder.HasError());
    EXPECT_EQ(decoder.GetWidth(), 9u);
    EXPECT_EQ(decoder.GetHeight(), 5u);
    std::vector<uint8_t> pixels(9 * 5 * 3);
    // Asks for three bytes per pixel. The refusal puts the decoder into its error state, which
    // also resets the width it reports to 0.
    decoder.DecodePixels(pixels.data(), 9 * 3, true, kTexFormatRGB24);
    EXPECT_TRUE(decoder.HasError()) << "PNG decodes only to four-byte formats";
    EXPECT_EQ(decoder.GetWidth(), 0u);

    JpegDecoder jpeg;
    // PNG bytes given to the JPG decoder are an error straight from SetData, as is null data of
    // size 0 below.
    jpeg.SetData(png.data(), png.size());
    EXPECT_TRUE(jpeg.HasError());
    JpegDecoder none;
    none.SetData(nullptr, 0);
    EXPECT_TRUE(none.HasError());
}
