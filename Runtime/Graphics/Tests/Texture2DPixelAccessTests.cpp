/*
 * Checks the pixel-level calls of a 2D texture: reading and writing single pixels and rectangles,
 * compressing, reading back from the screen, resizing and loading raw bytes. Each test makes its
 * textures through the shared fixture, performs a call, and compares the result with the pixel
 * data and the captured log. Captures are often placed in their own scope, so that a later one
 * starts empty and its exact message list belongs to the calls after it. Refused writes of too few
 * pixels are expected to be silent, while refused reads log an error.
 */
#include "Runtime/Graphics/Tests/TextureTestFixture.h"

#include <cstring>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/DXTCompression.h"
#include "Runtime/Graphics/ImagePixelAccess.h"
#include "Runtime/Graphics/SharedTextureData.h"

TEST_F(TextureTest, PixelCallsCheckStorageImageAndLevel)
{
    ExpectLogged provoked1(LogType_Error, "GetPixel called on an undefined image (valid values are 0 - 0");
    ExpectLogged provoked2(LogType_Error, "Invalid mip level");
    ExpectLogged provoked3(LogType_Error, "SetPixel called on an undefined image (valid values are 0 - 0");
    ExpectLogged provoked4(LogType_Error, "Texture 'Blank' has no data");
    Texture2D& empty = NewTexture();
    empty.SetName("Blank");
    {
        TestLogCapture log;
        // The rectangle has no width and there are no colours, so the call is expected to return
        // before it even notices that the texture has no storage.
        empty.SetPixels(0, 0, 0, 4, 0, nullptr);
        EXPECT_TRUE(log.Entries().empty());
        // A read that fails still has to return a colour, and that colour is white.
        EXPECT_EQ(empty.GetPixel(0, 0, 0).r, 1.0f);
        EXPECT_EQ(log.Messages(), std::vector<std::string>{"Texture 'Blank' has no data"});
        // The entry carries the texture's instance ID, which ties the message to the object
        // concerned.
        EXPECT_EQ(log.Entries()[0].instanceID, empty.GetInstanceID());
    }
    Texture2D& texture = NewTexture(4, 4, kTexFormatRGBA32, kTextureInitMipMap);
    TestLogCapture log;
    const ColorRGBAf white = texture.GetPixel(1, 0, 0);
    EXPECT_EQ(white.r, 1.0f);
    ColorRGBAf out[4];
    // A 4 by 4 texture has levels of 4, 2 and 1 pixels, numbered 0 to 2, so 3 is the first invalid
    // one.
    EXPECT_FALSE(texture.GetPixels(0, 0, 1, 1, 3, out));
    texture.SetPixel(-1, 0, 0, ColorRGBAf(0, 0, 0, 0));
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{"GetPixel called on an undefined image (valid values are 0 - 0", "Invalid mip level",
                                                        "SetPixel called on an undefined image (valid values are 0 - 0"}));
}

TEST_F(TextureTest, PixelsWrittenAreReadBackWithTheWrapMode)
{
    Texture2D& texture = NewTexture(4, 4, kTexFormatARGB32, kTextureInitMipMap);
    texture.SetWrapMode(0);
    // Under this wrap mode coordinates repeat: with a size of 4, x = -1 lands on 3 and y = 4 on 0,
    // which is where the next line reads.
    texture.SetPixel(0, -1, 4, ColorRGBAf(1, 0, 0, 1));
    EXPECT_EQ(texture.GetPixel(0, 3, 0).r, 1.0f);
    const ColorRGBAf level1[4] = {ColorRGBAf(0, 1, 0, 1), ColorRGBAf(0, 1, 0, 1), ColorRGBAf(0, 1, 0, 1), ColorRGBAf(0, 0, 1, 1)};
    // Level 1 of a 4 by 4 texture is 2 by 2, so the four colours fill it exactly. The blue one
    // comes last and is the one at index 3 when read back.
    texture.SetPixels(0, 0, 2, 2, 4, level1, 1);
    ColorRGBA32 read[4];
    ASSERT_TRUE(texture.GetPixels(0, 0, 2, 2, 1, read));
    EXPECT_EQ(read[3].b, 255);
    EXPECT_EQ(read[0].g, 255);
}

TEST_F(TextureTest, Pixels32NeedTheWholeLevel)
{
    ExpectLogged provoked1(LogType_Error, "GetPixels32 failed: insufficent pixel buffer size (7), must be at least 4 x 2");
    Texture2D& texture = NewTexture(4, 2, kTexFormatRGB24);
    std::vector<ColorRGBA32> pixels(8, ColorRGBA32(10, 20, 30, 40));
    {
        TestLogCapture log;
        // The level has 4 * 2 = 8 pixels. With 7 nothing at all is written, as the first byte
        // shows, and no message appears.
        texture.SetPixels32(0, pixels.data(), 7);
        EXPECT_TRUE(log.Entries().empty());
        EXPECT_NE(texture.GetSharedTextureData()->GetData()[0], 10);
    }
    texture.SetPixels32(0, pixels.data(), 8);
    EXPECT_EQ(texture.GetSharedTextureData()->GetData()[0], 10);
    // Filled with ones so that the refused read can be seen to leave the buffer alone.
    std::vector<ColorRGBA32> out(8, ColorRGBA32(1, 1, 1, 1));
    TestLogCapture log;
    EXPECT_FALSE(texture.GetPixels32(0, out.data(), 7));
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"GetPixels32 failed: insufficent pixel buffer size (7), must be at least 4 x 2"});
    EXPECT_EQ(out[0].r, 1);
    ASSERT_TRUE(texture.GetPixels32(0, out.data(), 8));
    EXPECT_EQ(out[7].g, 20);
    // RGB24 stores no alpha, so the 40 written is lost and the pixel reads back as opaque.
    EXPECT_EQ(out[7].a, 255);
    // A rectangle inside the level is written; one reaching out of it is not.
    const ColorRGBA32 two[2] = {ColorRGBA32(99, 0, 0, 0), ColorRGBA32(98, 0, 0, 0)};
    // Columns 3 and 4 are asked for, but the last one is 3. The rectangle is refused as a whole
    // and not clipped, so pixel (3, 1) keeps its 10.
    texture.SetPixels32(3, 1, 2, 1, two);
    EXPECT_FLOAT_EQ(texture.GetPixel(0, 3, 1).r, 10 / 255.0f);
    // Columns 2 and 3 fit, and the second colour, 98, lands on (3, 1).
    texture.SetPixels32(2, 1, 2, 1, two);
    EXPECT_FLOAT_EQ(texture.GetPixel(0, 3, 1).r, 98 / 255.0f);
}

TEST_F(TextureTest, ASmallCompressedLevelGivesItsWholeBlock)
{
    ExpectLogged provoked1(LogType_Error, "GetPixels32 failed: insufficent pixel buffer size (15), must be at least 4 x 4");
    ExpectLogged provoked2(LogType_Error, "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float formats");
    // DXT1 is stored in blocks of 4 by 4 pixels, so even a 2 by 2 level occupies a full block, and
    // reading it takes room for 16 pixels and not 4.
    Texture2D& texture = NewTexture(2, 2, kTexFormatDXT1);
    uint8_t rgba[2 * 2 * 4];
    std::memset(rgba, 200, sizeof(rgba));
    FastCompressImage(2, 2, rgba, texture.GetWritableImageData(), false, false);
    std::vector<ColorRGBA32> out(16);
    TestLogCapture log;
    EXPECT_FALSE(texture.GetPixels32(0, out.data(), 15));
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"GetPixels32 failed: insufficent pixel buffer size (15), must be at least 4 x 4"});
    ASSERT_TRUE(texture.GetPixels32(0, out.data(), 16));
    // Index 15 is the far corner of the block, outside the 2 by 2 picture but still decoded. The
    // tolerance is there because the compression loses precision.
    EXPECT_NEAR(out[15].r, 200, 4);
    // Writes are refused on block formats.
    dynamic_array<uint8_t> png(kMemTempAlloc);
    TestLogCapture encodeLog;
    EXPECT_FALSE(texture.EncodeToPNG(png));
    EXPECT_EQ(encodeLog.Messages(), std::vector<std::string>{kUnsupportedSetPixelOpFormatMessage});
}

TEST_F(TextureTest, CompressChoosesDXT1OrDXT5ByAlpha)
{
    Texture2D& rgb = NewTexture(8, 8, kTexFormatRGB24, kTextureInitMipMap);
    std::memset(rgb.GetWritableImageData(), 0x40, size_t(rgb.GetSharedTextureData()->GetImageSize()));
    rgb.Compress(false);
    EXPECT_EQ(rgb.GetTextureFormat(), kTexFormatDXT1);
    EXPECT_TRUE(rgb.HasMipMap());
    // The far corner is compared loosely, as a block format does not keep 0x40 exactly.
    EXPECT_NEAR(rgb.GetPixel(0, 7, 7).r, 0x40 / 255.0f, 0.02f);

    Texture2D& argb = NewTexture(8, 8, kTexFormatARGB32);
    argb.Compress(true);
    EXPECT_EQ(argb.GetTextureFormat(), kTexFormatDXT5);

    // With DXT5 marked as unsupported, an RGB24 texture also stays as it is, although the first
    // case shows that it would become DXT1. Compress gives up without a message.
    gGraphicsCaps.supportsTextureFormat[kTexFormatDXT5] = false;
    Texture2D& stays = NewTexture(8, 8, kTexFormatRGB24);
    TestLogCapture log;
    stays.Compress(false);
    EXPECT_EQ(stays.GetTextureFormat(), kTexFormatRGB24);
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(TextureTest, ReadPixelsChecksItsRectangleAndFormat)
{
    ExpectLogged provoked1(LogType_Error, "Negative read pixels rectangle width|height");
    ExpectLogged provoked2(LogType_Error, "ReadPixels called on undefined image 2 (valid values are 0 - 0");
    ExpectLogged provoked3(LogType_Error, "ReadPixels was called to read pixels from system frame buffer, while not inside drawing frame.");
    ExpectLogged provoked4(LogType_Error, "Trying to read pixels out of bounds");
    ExpectLogged provoked5(LogType_Error, "Unsupported texture format for ReadPixels - needs to be ARGB32, RGB24, RGBAFloat or RGBAHalf");
    Texture2D& texture = NewTexture(8, 8, kTexFormatRGB24);
    Texture2D& rgba = NewTexture(8, 8, kTexFormatRGBA32);
    struct Case
    {
        Texture2D* texture;
        int image, width, height, destX, destY;
        const char* message;
    };
    // Each case has one fault. A destination x of 8 is the first column outside a texture 8 wide,
    // and -1 the first row outside at the other end.
    const Case kCases[] = {
        {&texture, 0, 4, 4, 8, 0, "Trying to read pixels out of bounds"},
        {&texture, 0, 4, 4, 0, -1, "Trying to read pixels out of bounds"},
        {&texture, 0, -1, 4, 0, 0, "Negative read pixels rectangle width|height"},
        {&texture, 2, 4, 4, 0, 0, "ReadPixels called on undefined image 2 (valid values are 0 - 0"},
        {&rgba, 0, 4, 4, 0, 0, "Unsupported texture format for ReadPixels - needs to be ARGB32, RGB24, RGBAFloat or RGBAHalf"},
    };
    // The cases run inside a frame, because outside one the frame buffer error tested at the end
    // would be logged.
    m_Device->BeginFrame();
    for (const Case& c : kCases)
    {
        TestLogCapture log;
        c.texture->ReadPixels(c.image, 0, 0, c.width, c.height, c.destX, c.destY, false, false);
        EXPECT_EQ(log.Messages(), std::vector<std::string>{c.message});
    }
    m_Device->EndFrame();
    TestLogCapture log;
    m_Device->ClearLog();
    // The request is clipped to the texture: from x = 2 there are 8 - 2 = 6 columns left, from y =
    // 1 there are 8 - 1 = 7 rows, and the source x of -3 becomes 0. The error about the missing
    // frame does not prevent the readback.
    texture.ReadPixels(0, -3, 0, 20, 20, 2, 1, false, false);
    EXPECT_EQ(log.Messages(),
              std::vector<std::string>{"ReadPixels was called to read pixels from system frame buffer, while not inside drawing frame."});
    const std::vector<std::string> reads = DeviceCalls({"ReadbackImage"});
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_NE(reads[0].find("0, 0, 6, 7, 2, 1)"), std::string::npos) << reads[0];
}

TEST_F(TextureTest, ResizingAndRawDataKeepToTheirRules)
{
    ExpectLogged provoked1(LogType_Error, "Can't resize to a compressed texture format");
    ExpectLogged provoked2(LogType_Error, "Texture is not readable.");
    Texture2D& texture = NewTexture(4, 4, kTexFormatRGBA32);
    {
        TestLogCapture log;
        EXPECT_FALSE(texture.ResizeWithFormat(8, 8, kTexFormatDXT5, false));
        EXPECT_EQ(log.Messages(), std::vector<std::string>{"Can't resize to a compressed texture format"});
    }
    // The new format takes 3 bytes per pixel, so the level now holds 2 * 2 * 3 = 12 bytes.
    ASSERT_TRUE(texture.ResizeWithFormat(2, 2, kTexFormatRGB24, false));
    EXPECT_EQ(texture.GetDataWidth(), 2);
    std::vector<uint8_t> raw(16, 7);
    // One byte short is refused and leaves the data as it was. The 16 bytes passed next are more
    // than needed and are accepted, filling the level up to its last byte, number 11.
    EXPECT_FALSE(texture.LoadRawTextureData(raw.data(), 11));
    EXPECT_NE(texture.GetSharedTextureData()->GetData()[0], 7);
    EXPECT_TRUE(texture.LoadRawTextureData(raw.data(), raw.size()));
    EXPECT_EQ(texture.GetSharedTextureData()->GetData()[11], 7);
    // Done last, as a texture that is not readable refuses even a resize to an uncompressed
    // format.
    texture.SetIsReadable(false);
    TestLogCapture log;
    EXPECT_FALSE(texture.ResizeWithFormat(8, 8, kTexFormatRGB24, false));
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Texture is not readable."});
}
