// 2D textures: initialisation and size rules, what reaches the device and when, the
// life of the CPU copy, copy on write, and the stored form.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/ImageOperations.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Tests/TextureTestFixture.h"
#include "Runtime/Serialize/TransferUtility.h"

namespace
{
    // Drives 2D textures through a recording graphics device and compares what arrives there with
    // what the texture still holds. A test makes its textures with NewTexture, often fills them
    // with FillPattern, then reads m_Device->uploads, the recorded call list and the messages in a
    // TestLogCapture. The uploads list keeps growing within a test, so later checks count from
    // earlier uploads unless the test clears it. The stored-form tests turn a texture into bytes
    // with Write, sometimes damage those bytes at known offsets, and feed them to a second texture
    // with Read. The capability values are global and steer the device size, so a test sets them
    // before it makes the texture that depends on them.
    int CountStartingWith(const std::vector<std::string>& calls, const std::string& prefix)
    {
        // The comparison yields 0 or 1, which is added to the count. A call shorter than the
        // prefix compares unequal, and an empty prefix would count the whole list.
        int count = 0;
        for (const std::string& call : calls)
            count += call.compare(0, prefix.size(), prefix) == 0;
        return count;
    }
}

// The limit is inclusive: 16384 passes and 16385 is refused. A refusal must return false, log a
// single message tied to the texture and create no storage; a success must log nothing.
TEST_F(TextureTest, InitialisationChecksSizeAndFormat)
{
    ExpectLogged provoked1(LogType_Error, "Texture has out of range width / height");
    ExpectLogged provoked2(LogType_Error, "TextureFormat is invalid!");
    // A null message marks a row that must succeed, so it decides which branch of the loop runs.
    struct Case { int width, height; TextureFormat format; bool ok; const char* message; };
    const Case kCases[] = {
        {16384, 1, kTexFormatRGBA32, true, nullptr},
        {16385, 1, kTexFormatRGBA32, false, "Texture has out of range width / height"},
        {-1, 4, kTexFormatRGBA32, false, "Texture has out of range width / height"},
        {4, 4, 0, false, "TextureFormat is invalid!"},
        {4, 4, kTexFormatRGBFloat, false, "TextureFormat is invalid!"},
        {4, 4, kTexFormatDXT5, true, nullptr},
    };
    for (const Case& c : kCases)
    {
        Texture2D& texture = NewTexture();
        // The capture starts after the texture exists, so the entries counted below come from
        // InitTexture.
        TestLogCapture log;
        EXPECT_EQ(texture.InitTexture(c.width, c.height, c.format, 0), c.ok) << c.width << "x" << c.height << " format " << c.format;
        if (c.message == nullptr)
        {
            EXPECT_TRUE(log.Entries().empty());
            EXPECT_EQ(texture.GetDataWidth(), c.width);
            EXPECT_EQ(texture.GetDimension(), kTexDim2D);
        }
        else
        {
            // This has to be an ASSERT, because the next lines index the first entry and would
            // read past an empty list.
            ASSERT_EQ(log.Entries().size(), 1u);
            EXPECT_EQ(log.Entries()[0].message, c.message);
            EXPECT_EQ(log.Entries()[0].instanceID, texture.GetInstanceID());
            EXPECT_EQ(texture.GetSharedTextureData(), nullptr) << "a refused initialisation leaves the texture as it was";
        }
    }
}

// The device size comes from three inputs: the npot capability, the block flag and whether the
// texture has mip maps. At npot 1 a 100x50 texture keeps its size without mip maps but becomes
// 128x64 with them. At npot 2 it keeps its size either way, while 30x30 DXT1 still grows to 32x32
// because 30 is not a multiple of the 4 texel block.
TEST_F(TextureTest, DeviceSizesFollowTheBlockAndPowerOfTwoRules)
{
    struct Case { int npot; bool blockFlag; int width, height; TextureFormat format; int flags; int glWidth, glHeight; int wrap; };
    const Case kCases[] = {
        {2, false, 30, 30, kTexFormatDXT1, 0, 32, 32, kTexWrapRepeat},
        {1, false, 100, 50, kTexFormatRGBA32, 0, 100, 50, kTexWrapClamp},
        {1, false, 100, 50, kTexFormatRGBA32, kTextureInitMipMap, 128, 64, kTexWrapRepeat},
        {1, true, 20, 20, kTexFormatDXT5, 0, 32, 32, kTexWrapClamp},
        {0, false, 100, 50, kTexFormatRGBA32, 0, 128, 64, kTexWrapRepeat},
        {2, false, 100, 50, kTexFormatRGBA32, kTextureInitMipMap, 100, 50, kTexWrapRepeat},
    };
    for (const Case& c : kCases)
    {
        // The capabilities go in before the texture is made, so a row's sizes and wrap mode are
        // worked out under its own values and not those of the row before.
        gGraphicsCaps.npot = c.npot;
        gGraphicsCaps.npotBlockFormatsNeedPOT = c.blockFlag;
        Texture2D& texture = NewTexture(c.width, c.height, c.format, c.flags);
        EXPECT_EQ(texture.GetGLWidth(), c.glWidth) << c.npot << " " << c.width << "x" << c.height << " format " << c.format;
        EXPECT_EQ(texture.GetGLHeight(), c.glHeight);
        // The texel size follows the device size and not the stored one: a width of 100 that
        // becomes 128 gives 1/128.
        EXPECT_FLOAT_EQ(texture.GetTexelSizeX(), 1.0f / float(c.glWidth));
        EXPECT_EQ(texture.GetWrapMode(), c.wrap);
    }
}

// With sizes the device accepts, the pointer handed over must be the texture's own storage, which
// proves that no copy was made. The unscaled ID then falls back to the main ID instead of naming a
// second texture.
TEST_F(TextureTest, AcceptedSizesUploadTheOwnStorageWithoutASecondTexture)
{
    Texture2D& texture = NewTexture(100, 100, kTexFormatRGB24, kTextureInitMipMap);
    FillPattern(texture, 1);
    texture.UploadTexture(false);
    ASSERT_EQ(m_Device->uploads.size(), 1u);
    EXPECT_EQ(m_Device->uploads[0].source, texture.GetSharedTextureData()->GetData());
    // The sides run 100, 50, 25, 12, 6, 3, 1, halving and rounding down, which makes 7 levels.
    EXPECT_EQ(m_Device->uploads[0].mipCount, 7);
    EXPECT_FALSE(texture.IsUnscaledTextureUploaded());
    EXPECT_EQ(texture.GetUnscaledTextureID(), texture.GetTextureID());
    EXPECT_EQ(Texture::FindTextureByID(texture.GetTextureID()), &texture);
    EXPECT_EQ(texture.GetSharedTextureData()->GetRefCount(), 1) << "the device gave its references back";
}

// At npot 0 a 100x100 texture yields two uploads, in this order: the main texture stretched to
// 128x128, then a second texture with the original pixels in one corner and the edges repeated.
// Code that reads the uploads by index relies on that order.
TEST_F(TextureTest, RefusedSizesUploadAScaledAndAPaddedCopy)
{
    gGraphicsCaps.npot = 0;
    Texture2D& texture = NewTexture(100, 100, kTexFormatAlpha8);
    uint8_t* pixels = texture.GetWritableImageData();
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            pixels[y * 100 + x] = uint8_t(x + y);
    texture.UploadTexture(false);
    ASSERT_EQ(m_Device->uploads.size(), 2u);
    const RecordedUpload& scaled = m_Device->uploads[0];
    const RecordedUpload& padded = m_Device->uploads[1];
    EXPECT_EQ(scaled.texture, texture.GetTextureID());
    EXPECT_EQ(scaled.width, 128);
    EXPECT_EQ(scaled.format, kTexFormatAlpha8);
    // Bilinear over the whole texture: the far corner still holds the far corner's value.
    EXPECT_NEAR(scaled.pixels[127 * 128 + 127], 198, 4);
    EXPECT_NE(padded.texture, texture.GetTextureID());
    EXPECT_EQ(padded.texture, texture.GetUnscaledTextureID());
    EXPECT_EQ(padded.width, 128);
    // Row 5, column 7 must still read 5 + 7 = 12. A stretched image would hold a smaller value
    // here, since 128 columns would share the range of 100.
    EXPECT_EQ(padded.pixels[5 * 128 + 7], 12) << "the image sits unscaled in the corner";
    // Column 120 lies past the last image column, 99, so it takes that column's value in row 5,
    // which is 104. Row 110 below works the same way with row 99.
    EXPECT_EQ(padded.pixels[5 * 128 + 120], 99 + 5) << "its last column repeats into the padding";
    EXPECT_EQ(padded.pixels[110 * 128 + 3], 99 + 3) << "and its last row";
    EXPECT_EQ(padded.flags & kUploadTextureReadable, 0u);

    gGraphicsCaps.npot = 0;
    Texture2D& blocks = NewTexture(20, 20, kTexFormatDXT1);
    blocks.UploadTexture(false);
    // The first texture's two uploads are still in the list, so this texture's are at 2 and 3.
    ASSERT_EQ(m_Device->uploads.size(), 4u);
    EXPECT_EQ(m_Device->uploads[2].format, kTexFormatRGBA32) << "block formats are scaled in plain pixels";
    EXPECT_EQ(m_Device->uploads[3].format, kTexFormatDXT1) << "and padded as blocks";
    EXPECT_EQ(m_Device->uploads[3].width, 32);
}

// The 12x12 size is no power of two, so at npot 0 each of the three calls gives a main and an
// unscaled upload: six in all, main at even and unscaled at odd indices.
TEST_F(TextureTest, UploadFlagsFollowFirstUploadReadabilityAndReload)
{
    gGraphicsCaps.npot = 0;
    Texture2D& texture = NewTexture(12, 12, kTexFormatRGBA32, kTextureInitUploadFlag);
    texture.UploadTexture(false);
    texture.UploadTexture(false);
    texture.UploadToGfxDevice();
    ASSERT_EQ(m_Device->uploads.size(), 6u);
    // The middle value lacks bit 0x2: it is set on the first upload, clear when the same texture
    // is uploaded again, and set once more by UploadToGfxDevice. The unscaled row shows the same
    // pattern without bit 0x10.
    const unsigned kMain[3] = {0x17, 0x15, 0x17};
    const unsigned kUnscaled[3] = {0x7, 0x5, 0x7};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(m_Device->uploads[2 * i].flags, kMain[i]) << i;
        EXPECT_EQ(m_Device->uploads[2 * i + 1].flags, kUnscaled[i]) << i;
    }
}

// Two cases look alike from outside, as neither uploads anything. A texture initialised with a
// zero side has storage that holds no pixels and stays silent; one never initialised has no
// storage and logs an error.
TEST_F(TextureTest, NothingToUploadIsReportedOnlyWithoutStorage)
{
    ExpectLogged provoked1(LogType_Error, "No texture data available to upload");
    Texture2D& empty = NewTexture(0, 8, kTexFormatRGBA32);
    TestLogCapture log;
    empty.UploadTexture(false);
    EXPECT_TRUE(m_Device->uploads.empty());
    EXPECT_TRUE(log.Entries().empty());

    Texture2D& none = NewTexture();
    none.UploadTexture(false);
    // The same capture has been open since before the first upload, so a count of one also
    // confirms that the zero-width texture added nothing.
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].message, "No texture data available to upload");
}

TEST_F(TextureTest, AwakeUploadsUnlessTheLoaderDoesOrThereAreNoPixels)
{
    Texture2D& marked = NewTexture(4, 4, kTexFormatRGBA32);
    marked.AwakeFromLoad(AwakeFromLoadMode(kDefaultAwakeFromLoad | 0x20));
    Texture2D& empty = NewTexture();
    empty.AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_TRUE(m_Device->uploads.empty());
    // Awaking the same texture again without the extra mode bit does upload, so it was the bit and
    // not a lack of pixels that held the first call back.
    marked.AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(m_Device->uploads.size(), 1u);
}

// The order matters: SetIsReadable(false) comes first, and the upload is the step after which the
// CPU copy goes. From then on, reading the pixels back fails with an error and a false result.
TEST_F(TextureTest, AnUnreadableTextureDropsItsPixelsAfterTheUpload)
{
    ExpectLogged provoked1(LogType_Error, "Texture is not accessible.");
    Texture2D& texture = NewTexture(8, 8, kTexFormatRGBA32);
    texture.SetIsReadable(false);
    texture.UploadTexture(false);
    EXPECT_EQ(m_Device->uploads.size(), 1u);
    EXPECT_EQ(texture.GetSharedTextureData(), nullptr);
    TestLogCapture log;
    // The target image has the same size and format as the texture, so a mismatch cannot be the
    // reason for the failure.
    Image image(8, 8, kTexFormatRGBA32);
    EXPECT_FALSE(texture.ExtractImage(&image));
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Texture is not accessible."});
}

// Apply is asked both to rebuild the levels and to make the texture unreadable. For a block format
// the rebuild is skipped without a message, so the levels that were filled in must reach the
// device byte for byte.
TEST_F(TextureTest, ApplyMakingACompressedTextureUnreadableKeepsItsLevels)
{
    ExpectLogged provoked1(LogType_Error, "Rebuilding mipmaps of compressed textures is not supported");
    Texture2D& texture = NewTexture(16, 16, kTexFormatDXT5, kTextureInitMipMap);
    FillPattern(texture, 9);
    // The bytes are copied out first because Apply drops the storage; a pointer kept into it would
    // dangle by the time of the comparison.
    const std::vector<uint8_t> before(texture.GetSharedTextureData()->GetData(),
                                      texture.GetSharedTextureData()->GetData() + texture.GetSharedTextureData()->GetImageSize());
    TestLogCapture log;
    texture.Apply(true, true);
    EXPECT_TRUE(log.Entries().empty()) << "block formats are not rebuilt, so nothing complains";
    ASSERT_EQ(m_Device->uploads.size(), 1u);
    EXPECT_EQ(m_Device->uploads[0].pixels, before);
    EXPECT_FALSE(texture.GetIsReadable());
    EXPECT_TRUE(texture.GetIsUnreloadable());
    EXPECT_EQ(texture.GetSharedTextureData(), nullptr);
    // With its pixels gone and the texture marked unreloadable, a plain unload leaves it on the
    // device, since nothing could bring it back. UploadToGfxDevice sends nothing more either, and
    // only the call with true really removes it.
    texture.UnloadFromGfxDevice(false);
    EXPECT_TRUE(texture.IsTextureUploaded());
    texture.UploadToGfxDevice();
    EXPECT_EQ(m_Device->uploads.size(), 1u);
    texture.UnloadFromGfxDevice(true);
    EXPECT_FALSE(texture.IsTextureUploaded());

    Texture2D& other = NewTexture(8, 8, kTexFormatDXT1, kTextureInitMipMap);
    // Called directly, RebuildMipMap does complain about a block format; the silence above belongs
    // to Apply alone. The log was empty until here, so this must be its single message.
    other.RebuildMipMap();
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Rebuilding mipmaps of compressed textures is not supported"});
}

TEST_F(TextureTest, ApplyRebuildsTheLevelsOfPlainTextures)
{
    Texture2D& texture = NewTexture(4, 4, kTexFormatAlpha8, kTextureInitMipMap);
    uint8_t* pixels = texture.GetWritableImageData();
    // Only the 16 bytes of the 4x4 level are written, so a 200 in the smaller levels can only be
    // relied on if Apply rebuilt them. The 2x2 level takes bytes 16 to 19 and the 1x1 level byte
    // 20.
    memset(pixels, 200, 16);
    texture.Apply(true, false);
    const uint8_t* levels = texture.GetSharedTextureData()->GetData();
    EXPECT_EQ(levels[16], 200) << "2x2 level";
    EXPECT_EQ(levels[20], 200) << "1x1 level";
    EXPECT_TRUE(texture.GetIsReadable());
}

// The storage is reference counted. When someone else holds it, GetWritableImageData moves the
// texture to a copy of its own and gives up its reference to the old block, so the holder keeps
// seeing the old pixels.
TEST_F(TextureTest, WritesGoToAPrivateCopyWhileAnotherHolderReads)
{
    Texture2D& texture = NewTexture(4, 4, kTexFormatRGBA32);
    FillPattern(texture, 5);
    // This adds a reference that the test must give back with Release, and it is what forces the
    // copy below.
    SharedTextureData* held = texture.AcquireSharedTextureData();
    // A snapshot of the bytes, taken before the write, is the only way to tell whether the shared
    // block changed.
    const std::vector<uint8_t> seen(held->GetData(), held->GetData() + held->GetImageSize());
    uint8_t* bytes = texture.GetWritableImageData();
    bytes[0] = uint8_t(bytes[0] + 1);
    EXPECT_NE(texture.GetSharedTextureData(), held);
    EXPECT_EQ(std::vector<uint8_t>(held->GetData(), held->GetData() + held->GetImageSize()), seen);
    // One reference remains, the test's own, which shows that the texture let go of the old block
    // when it moved to the copy.
    EXPECT_EQ(held->GetRefCount(), 1);
    // Only byte 0 was changed, so byte 1 must match: the private copy starts with the old pixels
    // and not blank.
    EXPECT_EQ(texture.GetSharedTextureData()->GetData()[1], seen[1]);
    held->Release();
    // Alone, the texture writes in place.
    const SharedTextureData* own = texture.GetSharedTextureData();
    texture.GetWritableImageData();
    EXPECT_EQ(texture.GetSharedTextureData(), own);
}

// The upload has already dropped the CPU copy, so UploadToGfxDevice has no pixels in memory to
// send. The filter mode is changed after that upload, which makes it a setting that a reload could
// overwrite.
TEST_F(TextureTest, ANonReadableTextureReloadsFromItsFileKeepingRunTimeSettings)
{
    Texture2D& texture = NewTexture(8, 8, kTexFormatRGBA32);
    texture.SetIsReadable(false);
    texture.UploadTexture(false);
    texture.SetFilterMode(kTexFilterNearest);
    // Clearing the log here means the sampler call counted below was made by the reload, and not
    // by the first upload or by SetFilterMode.
    m_Device->ClearLog();
    texture.UploadToGfxDevice();
    // Not in a file: nothing comes back, but the setting changed at run time still holds.
    EXPECT_EQ(texture.GetFilterMode(), kTexFilterNearest);
    EXPECT_GE(CountStartingWith(m_Device->GetCalls(), "SetTextureParams"), 1);
}

// ---------------------------------------------------------------------------
// Stored form

TEST_F(TextureTest, StoredTexturesComeBackIdenticalThroughEveryReader)
{
    struct Case { int width, height; TextureFormat format; int flags; int images; };
    // The rows cover a mip chain, odd sides, 16-byte texels, blocks, six images in one storage and
    // a texture without any pixels. The last must still come back with storage, only of size zero.
    const Case kCases[] = {
        {16, 8, kTexFormatRGBA32, kTextureInitMipMap, 1}, {5, 3, kTexFormatRGB565, 0, 1},   {4, 4, kTexFormatARGBFloat, 0, 1},
        {8, 8, kTexFormatDXT5, kTextureInitMipMap, 1},    {2, 2, kTexFormatARGB4444, 0, 6}, {0, 0, kTexFormatAlpha8, 0, 1},
    };
    for (const Case& c : kCases)
        for (int reader = 0; reader < 3; ++reader)
        {
            Texture2D& texture = NewTexture();
            ASSERT_TRUE(texture.InitTexture(c.width, c.height, c.format, c.flags, c.images));
            // The format seeds the pattern, so the rows do not all carry the same bytes.
            FillPattern(texture, uint8_t(c.format));
            texture.SetName("Stored");
            texture.SetWrapMode(kTexWrapClamp);
            texture.SetAnisoLevel(3);
            texture.SetUsageModeNoDirtyNoApply(TextureUsageMode(2));
            texture.SetStoredColorSpaceNoDirtyNoApply(kTexColorSpaceSRGB);
            texture.SetReadAllowed(false);
            const int flags = reader == 2 ? kReadWriteFromSerializedFile : 0;
            const TextureBytes written = Write(texture, flags, reader == 1);
            Texture2D& back = NewTexture();
            TestLogCapture log;
            Read(back, written, reader, flags);
            EXPECT_TRUE(log.Entries().empty()) << c.format << " reader " << reader;
            // The references taken further down need storage on the read texture, so a missing one
            // must stop the test here.
            ASSERT_NE(back.GetSharedTextureData(), nullptr);
            EXPECT_EQ(back.GetDataWidth(), c.width);
            EXPECT_EQ(back.GetGLHeight(), texture.GetGLHeight());
            EXPECT_EQ(back.HasMipMap(), texture.HasMipMap());
            EXPECT_EQ(back.GetWrapMode(), kTexWrapClamp);
            EXPECT_EQ(back.GetAnisoLevel(), 3);
            EXPECT_EQ(back.GetUsageMode(), 2);
            EXPECT_EQ(back.GetStoredColorSpace(), kTexColorSpaceSRGB);
            EXPECT_FALSE(back.GetReadAllowed());
            const SharedTextureData& a = *texture.GetSharedTextureData();
            const SharedTextureData& b = *back.GetSharedTextureData();
            ASSERT_EQ(a.GetImagesSize(), b.GetImagesSize());
            EXPECT_EQ(memcmp(a.GetData(), b.GetData(), a.GetImagesSize()), 0) << c.format << " reader " << reader;
            // Writing the read texture once more must give the same stream. This also catches a
            // stored field that was lost on the way and that none of the checks above look at.
            const TextureBytes again = Write(back, flags, reader == 1);
            ASSERT_EQ(again.size(), written.size());
            EXPECT_EQ(memcmp(again.data(), written.data(), written.size()), 0);
        }
}

// Swapping goes by the size of a channel group and not of a texel. RGB565 is one 16-bit value, so
// 12 34 is stored as 34 12; a float turns 12 34 56 78 into 78 56 34 12. RGBA32 and Alpha8 consist
// of single bytes and are stored as they are.
TEST_F(TextureTest, TheOtherByteOrderSwapsOnlyMultiByteTexels)
{
    struct Case { TextureFormat format; int width; uint8_t stored[8]; };
    const uint8_t kPixels[8] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
    const Case kCases[] = {
        {kTexFormatRGB565, 4, {0x34, 0x12, 0x78, 0x56, 0xBC, 0x9A, 0xF0, 0xDE}},
        {kTexFormatARGBFloat, 0, {0x78, 0x56, 0x34, 0x12, 0xF0, 0xDE, 0xBC, 0x9A}},
        {kTexFormatRGBA32, 2, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0}},
        {kTexFormatAlpha8, 8, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0}},
    };
    for (const Case& c : kCases)
    {
        // Two texels of a 16-byte format would not fit 8 bytes: a float texture keeps only its first half here.
        const int width = c.width != 0 ? c.width : 1;
        Texture2D& texture = NewTexture(width, 1, c.format);
        const size_t size = texture.GetSharedTextureData()->GetImagesSize();
        uint8_t* pixels = texture.GetWritableImageData();
        // The float texel has 16 bytes but the pattern only 8. Zeroing first gives the second half
        // a known value for the full comparison after reading back.
        memset(pixels, 0, size);
        memcpy(pixels, kPixels, std::min<size_t>(size, 8));
        const TextureBytes big = Write(texture, 0, true);
        // The pixels close the stream, in the file's byte order.
        ASSERT_GE(big.size(), size);
        // Counting back from the end finds the pixels without knowing how long the fields before
        // them are. Only the first 8 bytes are compared, since the table lists no more.
        EXPECT_EQ(memcmp(big.data() + big.size() - size, c.stored, std::min<size_t>(size, 8)), 0) << c.format;
        Texture2D& back = NewTexture();
        Read(back, big, 1);
        ASSERT_NE(back.GetSharedTextureData(), nullptr) << c.format;
        EXPECT_EQ(memcmp(back.GetSharedTextureData()->GetData(), pixels, size), 0) << c.format;
    }
}

// One field at a time is damaged in an otherwise good stream. A mismatch between size, format, mip
// maps, image count and byte count must leave the texture with no storage and zero width, and the
// first message must name the texture.
TEST_F(TextureTest, StoredSizesThatDisagreeWithTheFormatAreRefused)
{
    ExpectLogged provoked1(LogType_Error, "The texture 'Stored' is corrupt: its 60 stored bytes do not fit 1 image(s) of 4x4 in format 4. It");
    ExpectLogged provoked2(LogType_Error, "The texture 'Stored' is corrupt: its 64 stored bytes do not fit -1 image(s) of 4x4 in format 4. It");
    ExpectLogged provoked3(LogType_Error, "The texture 'Stored' is corrupt: its 64 stored bytes do not fit 1 image(s) of");
    ExpectLogged provoked4(LogType_Error, "The texture 'Stored' is corrupt: its 64 stored bytes do not fit 1 image(s) of 4x-4 in format 4. It");
    ExpectLogged provoked5(LogType_Error, "The texture 'Stored' is corrupt: its 64 stored bytes do not fit 1 image(s) of 4x4 in format 23. It");
    ExpectLogged provoked6(LogType_Error, "The texture 'Stored' is corrupt: its 64 stored bytes do not fit 1 image(s) of 4x4 in format 4 with");
    ExpectLogged provoked7(LogType_Error, "The texture 'Stored' is corrupt: its 64 stored bytes do not fit 1 image(s) of 4x4 in format 4. It");
    ExpectLogged provoked8(LogType_Error, "The texture 'Stored' is corrupt: its 64 stored bytes do not fit 2 image(s) of 4x4 in format 4. It");
    // Field offsets of the stream form after the name "Stored": 4 + 8 bytes.
    enum { kWidth = 12, kHeight = 16, kImageSize = 20, kFormat = 24, kMipMap = 28, kImageCount = 32, kByteCount = 64 };
    struct Case { const char* what; int offset; int32_t value; };
    // An intact stream holds 4 * 4 * 4 = 64 bytes. An image size of 68 or 4 disagrees with that,
    // two images would need 128, and a mip chain would need 64 + 16 + 4 = 84.
    const Case kCases[] = {
        {"image size too large for the size", kImageSize, 17 * 4},
        {"image size too small", kImageSize, 4},
        {"width past the limit", kWidth, 20000},
        {"negative height", kHeight, -4},
        {"unknown format", kFormat, 23},
        {"a chain the size does not hold", kMipMap, 1},
        {"more images than bytes", kImageCount, 2},
        {"a negative image count", kImageCount, -1},
        {"fewer bytes than the images", kByteCount, 60},
    };
    Texture2D& texture = NewTexture(4, 4, kTexFormatRGBA32);
    texture.SetName("Stored");
    FillPattern(texture, 1);
    const TextureBytes written = Write(texture);
    ASSERT_EQ(written.size(), size_t(kByteCount + 4 + 64));
    {
        // The damage is written by offset, so a change in the stored layout would silently hit
        // other fields. Finding the known byte count at its place guards against that.
        int32_t count = 0;
        memcpy(&count, written.data() + kByteCount, 4);
        ASSERT_EQ(count, 64) << "the offsets of the table are right";
    }
    for (const Case& c : kCases)
    {
        TextureBytes damaged = written;
        // The flag is one byte with other flags right behind it; copying four bytes would change
        // those as well and blur which damage caused the refusal.
        if (c.offset == kMipMap)
            damaged[kMipMap] = uint8_t(c.value);
        else
            memcpy(damaged.data() + c.offset, &c.value, 4);
        // The target starts out with pixels of its own, so the null check below shows that a
        // refused read also drops what was there before.
        Texture2D& back = NewTexture(2, 2, kTexFormatAlpha8);
        TestLogCapture log;
        Read(back, damaged, 0);
        EXPECT_EQ(back.GetSharedTextureData(), nullptr) << c.what;
        EXPECT_EQ(back.GetDataWidth(), 0) << c.what;
        ASSERT_GE(log.Entries().size(), 1u) << c.what;
        EXPECT_NE(log.Entries()[0].message.find("The texture 'Stored' is corrupt"), std::string::npos) << log.Entries()[0].message;
        // A refused texture is still awoken, which has to get by without storage.
        back.AwakeFromLoad(kDefaultAwakeFromLoad);
    }
}

// Block textures smaller than one block: the device takes them at the block grid's
// size with the chain of that size, so the plain-pixel copy must hold every one of
// those levels too, for every image, however few levels the stored size itself has.
TEST_F(TextureTest, StoredBlockTexturesOffTheBlockGridUploadEveryLevelOfEveryImage)
{
    struct Case { int width, height; TextureFormat format; int images; };
    // The stored chains have 1, 2 and 2 levels, but on the 4x4 block grid the chain is 4, 2, 1.
    // All three rows must therefore upload 3 levels, and the image counts of 6 and 3 make the copy
    // cover more than one image.
    const Case kCases[] = {{1, 1, kTexFormatDXT5, 6}, {2, 2, kTexFormatDXT1, 1}, {2, 1, kTexFormatDXT5, 3}};
    for (const Case& c : kCases)
    {
        Texture2D& texture = NewTexture();
        ASSERT_TRUE(texture.InitTexture(c.width, c.height, c.format, kTextureInitMipMap, c.images));
        FillPattern(texture, 7);
        texture.SetName("Small");
        const TextureBytes written = Write(texture);
        Texture2D& back = NewTexture();
        TestLogCapture log;
        Read(back, written, 0);
        ASSERT_NE(back.GetSharedTextureData(), nullptr) << c.width << "x" << c.height;
        // Uploads of earlier rows are dropped so that the count of two below belongs to this one.
        m_Device->uploads.clear();
        back.AwakeFromLoad(kDefaultAwakeFromLoad);
        // The message after the check is only evaluated when the check fails, and then the list
        // has an entry, so indexing it is fine.
        EXPECT_TRUE(log.Entries().empty()) << log.Entries()[0].message;
        ASSERT_EQ(m_Device->uploads.size(), 2u) << c.width << "x" << c.height;
        const RecordedUpload& scaled = m_Device->uploads[0];
        const RecordedUpload& padded = m_Device->uploads[1];
        EXPECT_EQ(scaled.width, back.GetGLWidth());
        EXPECT_EQ(scaled.height, back.GetGLHeight());
        EXPECT_EQ(scaled.width, 4);
        EXPECT_EQ(scaled.format, kTexFormatRGBA32);
        EXPECT_EQ(scaled.mipCount, 3);
        // The RGBA32 chain of 4x4 takes 64 + 16 + 4 = 84 bytes. A copy sized from the stored 1x1
        // would be far too small for the three levels announced above.
        EXPECT_GE(scaled.pixels.size(), size_t(CalculateImageMipMapSize(4, 4, kTexFormatRGBA32)));
        EXPECT_EQ(padded.width, 4);
        EXPECT_EQ(padded.mipCount, 3);
        // The padded copy holds the stored block of the first image unchanged.
        const int block = CalculateImageSize(4, 4, c.format);
        ASSERT_GE(padded.pixels.size(), size_t(block));
        EXPECT_EQ(memcmp(padded.pixels.data(), back.GetSharedTextureData()->GetData(), size_t(block)), 0);
    }
}

TEST_F(TextureTest, CrunchedDataGoesToTheUploadUnscaledAndUnpadded)
{
    // A stored crunched stream claims any size; padding it would build a copy of the
    // claimed size from bytes that are not pixels yet.
    gGraphicsCaps.npot = 0;
    Texture2D& crunched = NewTexture();
    // Neither side is a power of two, so at npot 0 a plain format of this size would get both a
    // scaled and a padded upload. Initialising is accepted although no crunched stream has been
    // filled in; the upload then has nothing to send.
    ASSERT_TRUE(crunched.InitTexture(16000, 9000, kTexFormatDXT1Crunched, kTextureInitMipMap));
    crunched.UploadTexture(false);
    EXPECT_FALSE(crunched.IsUnscaledTextureUploaded());
    EXPECT_TRUE(m_Device->uploads.empty()) << "no stream yet";
}

// The size functions answer INT_MAX when the byte count does not fit an int, and InitTexture takes
// that as a refusal, without a message and without storage.
TEST_F(TextureTest, SizesPastTheStorableRangeAreRefusedWithoutOverflow)
{
    struct Case { int width, height; TextureFormat format; bool mipMap; int64_t exact; };
    const Case kCases[] = {
        {16384, 16384, kTexFormatRGBAFloat, false, int64_t(16384) * 16384 * 16},
        {16384, 9000, kTexFormatARGBFloat, true, 0},
        {16384, 16384, kTexFormatRGBAHalf, false, int64_t(16384) * 16384 * 8},
    };
    for (const Case& c : kCases)
    {
        const int size = c.mipMap ? CalculateImageMipMapSize(c.width, c.height, c.format) : CalculateImageSize(c.width, c.height, c.format);
        EXPECT_EQ(size, INT_MAX) << c.width << "x" << c.height << " format " << c.format;
        Texture2D& texture = NewTexture();
        TestLogCapture log;
        EXPECT_FALSE(texture.InitTexture(c.width, c.height, c.format, c.mipMap ? kTextureInitMipMap : 0));
        EXPECT_TRUE(log.Entries().empty());
        EXPECT_EQ(texture.GetSharedTextureData(), nullptr);
    }
    // Just inside the range nothing changes.
    EXPECT_EQ(CalculateImageSize(16384, 8191, kTexFormatRGBAFloat), 16384 * 8191 * 16);
    // The offset of level 2 is the size of levels 0 and 1 together: (16777216 + 4194304) * 4 =
    // 83886080 bytes.
    EXPECT_EQ(CalculateMipMapOffset(4096, 4096, kTexFormatRGBA32, 2), (4096 * 4096 + 2048 * 2048) * 4);
}

namespace
{
    // The arguments of the last "SetTextureParams" call, as recorded: texture, dimension,
    // filter, wrap, anisotropy, mip map, colour space.
    std::vector<std::string> LastSamplerCall(const std::vector<std::string>& calls)
    {
        // The opening bracket is part of the name, so a call whose name merely begins the same way
        // does not match.
        const std::string name = "SetTextureParams(";
        std::vector<std::string> arguments;
        for (const std::string& call : calls)
        {
            // An empty entry already fails the name comparison, so back() is never reached on an
            // empty string.
            if (call.compare(0, name.size(), name) != 0 || call.back() != ')')
                continue;
            // Starting afresh at each match leaves the last call's arguments at the end. If no
            // call matches, the result stays empty, which the caller has to check.
            arguments.clear();
            const std::string list = call.substr(name.size(), call.size() - name.size() - 1);
            // For "7, 2, 1" the start moves 0, 3, 6 and then 9, past the length of 7, which ends
            // the loop. The last search finds no comma and is cut to the length, so the final
            // argument is kept. Because the bound is inclusive, an empty list gives one empty
            // argument.
            for (size_t start = 0; start <= list.size();)
            {
                const size_t comma = std::min(list.find(", ", start), list.size());
                arguments.push_back(list.substr(start, comma - start));
                start = comma + 2;
            }
        }
        return arguments;
    }
}

// Every stored enumeration and count of a 2D texture set past its range, read by the
// stream and the type-tree reader, checked and awoken as the loader does: the texture
// either reports the file as corrupt and holds no pixels, or reaches the device with
// values the device knows.
TEST_F(TextureTest, StoredValuesPastTheirRangesAreRefusedOrClampedBeforeTheDeviceSeesThem)
{
    ExpectLogged provoked1(LogType_Error, "Decrunching failed.");
    ExpectLogged provoked2(LogType_Error, "Failed getting crunch texture info.");
    ExpectLogged provoked3(LogType_Error, "The file 'MemoryStream' is corrupted! Remove it and launch orlim again!");
    ExpectLogged provoked4(LogType_Error, "The texture 'Stored' is corrupt: its 0 stored bytes do not fit 1 image(s) of 4x4 in format 4 with");
    ExpectLogged provoked5(LogType_Error, "image(s) of 4x4 in format 4 with mip maps. It was left without pixels.");
    ExpectLogged provoked6(LogType_Error, "The texture 'Stored' is corrupt: its 84 stored bytes do not fit 0 image(s) of 4x4 in format 4 with");
    ExpectLogged provoked7(LogType_Error, "The texture 'Stored' is corrupt: its 84 stored bytes do not fit 1 image(s) of");
    ExpectLogged provoked8(LogType_Error, "The texture 'Stored' is corrupt: its 84 stored bytes do not fit 1 image(s) of 4x");
    ExpectLogged provoked9(LogType_Error, "The texture 'Stored' is corrupt: its 84 stored bytes do not fit 1 image(s) of 4x4 in format -1 with");
    ExpectLogged provoked10(LogType_Error, "The texture 'Stored' is corrupt: its 84 stored bytes do not fit 1 image(s) of 4x4 in format");
    ExpectLogged provoked11(LogType_Error, "The texture 'Stored' is corrupt: its 84 stored bytes do not fit 1 image(s) of 4x4 in format 0 with");
    ExpectLogged provoked12(LogType_Error, "The texture 'Stored' is corrupt: its 84 stored bytes do not fit 1 image(s) of 4x4 in format 4 with");
    ExpectLogged provoked13(LogType_Error, "The texture 'Stored' is corrupt: its 84 stored bytes do not fit 1 image(s) of 4x4 in format 60 with");
    // Field offsets of the stream form after the name "Stored": 4 + 8 bytes.
    enum
    {
        // The flags at 28, 29 and 30 are one byte each, packed side by side, while the other
        // offsets named here are 4-byte fields. That difference decides how the damage is written
        // below.
        kWidth = 12, kHeight = 16, kImageSize = 20, kFormat = 24, kMipMap = 28, kReadable = 29, kReadAllowed = 30, kImageCount = 32,
        kDimension = 36, kFilter = 40, kAniso = 44, kWrap = 52, kUsageMode = 56, kColorSpace = 60, kByteCount = 64
    };
    // The first three values describe a whole outcome: refused, accepted but not decodable, or no
    // setting to compare. The others name the setting that is compared with the expected number.
    enum Field { kRefused, kUndecodable, kNothing, kFilterIs, kWrapIs, kAnisoIs, kDimensionIs, kMipMapIs, kReadableIs, kReadAllowedIs };
    struct Case { int offset; int32_t value; Field field; int expected; };
    // Fields that decide how many bytes are needed lead to a refusal, since no value could be
    // guessed for them. Sampler settings are pulled to the nearest end instead: filter to 0..2,
    // wrap to 0..1, anisotropy to 1..16. The dimension always comes back as 2.
    const Case kCases[] = {
        {kFormat, -1, kRefused, 0},          {kFormat, 0, kRefused, 0},           {kFormat, 60, kRefused, 0},
        {kFormat, 1000, kRefused, 0},        {kFormat, INT_MAX, kRefused, 0},     {kFormat, INT_MIN, kRefused, 0},
        {kWidth, INT_MAX, kRefused, 0},      {kWidth, INT_MIN, kRefused, 0},      {kHeight, INT_MAX, kRefused, 0},
        {kImageSize, INT_MAX, kRefused, 0},  {kImageSize, INT_MIN, kRefused, 0},  {kImageCount, INT_MAX, kRefused, 0},
        {kImageCount, 0, kRefused, 0},       {kImageCount, INT_MIN, kRefused, 0}, {kByteCount, -1, kRefused, 0},
        {kByteCount, INT_MAX, kRefused, 0},
        // The pixels are no crunch stream: nothing reaches the device.
        {kFormat, kTexFormatDXT1Crunched, kUndecodable, 0}, {kFormat, kTexFormatDXT5Crunched, kUndecodable, 0},
        {kFilter, -1, kFilterIs, 0},         {kFilter, 3, kFilterIs, 2},          {kFilter, INT_MAX, kFilterIs, 2},
        {kFilter, INT_MIN, kFilterIs, 0},    {kWrap, -1, kWrapIs, 0},             {kWrap, 2, kWrapIs, 1},
        {kWrap, INT_MAX, kWrapIs, 1},        {kWrap, INT_MIN, kWrapIs, 0},        {kAniso, -1, kAnisoIs, 1},
        {kAniso, INT_MIN, kAnisoIs, 1},      {kAniso, INT_MAX, kAnisoIs, 16},     {kDimension, -1, kDimensionIs, 2},
        {kDimension, 1, kDimensionIs, 2},    {kDimension, 6, kDimensionIs, 2},    {kDimension, INT_MAX, kDimensionIs, 2},
        {kDimension, INT_MIN, kDimensionIs, 2},
        {kMipMap, 2, kMipMapIs, 1},          {kMipMap, 255, kMipMapIs, 1},        {kReadable, 2, kReadableIs, 1},
        {kReadable, 255, kReadableIs, 1},    {kReadAllowed, 7, kReadAllowedIs, 1},
        {kUsageMode, -1, kNothing, 0},       {kUsageMode, 8, kNothing, 0},        {kUsageMode, INT_MAX, kNothing, 0},
        {kUsageMode, INT_MIN, kNothing, 0},  {kColorSpace, -1, kNothing, 0},      {kColorSpace, 3, kNothing, 0},
        {kColorSpace, INT_MAX, kNothing, 0}, {kColorSpace, INT_MIN, kNothing, 0},
    };
    Texture2D& texture = NewTexture(4, 4, kTexFormatRGBA32, kTextureInitMipMap);
    texture.SetName("Stored");
    texture.SetFilterMode(kTexFilterTrilinear);
    FillPattern(texture, 3);
    const TextureBytes written = Write(texture);
    // The three levels of 4x4, 2x2 and 1x1 at 4 bytes a pixel make 84 bytes, the number that the
    // expected messages quote.
    const int pixelBytes = 64 + 16 + 4;
    ASSERT_EQ(written.size(), size_t(kByteCount + 4 + pixelBytes));
    {
        int32_t count = 0;
        memcpy(&count, written.data() + kByteCount, 4);
        ASSERT_EQ(count, pixelBytes) << "the offsets of the table are right";
    }
    // This points into the source texture's own storage. It stays valid through the loops because
    // nothing there writes to or uploads that texture.
    const uint8_t* pixels = texture.GetSharedTextureData()->GetData();
    // Both readers take the same bytes in unswapped order, which also lets the damage be copied in
    // straight from an int.
    for (int reader : {0, 2})
        for (const Case& c : kCases)
        {
            const std::string what = "offset " + std::to_string(c.offset) + " value " + std::to_string(c.value) + " reader " + std::to_string(reader);
            TextureBytes damaged = written;
            // A flag byte gets values such as 2, 7 or 255 here. They are not proper booleans, yet
            // they must read as true.
            if (c.offset == kMipMap || c.offset == kReadable || c.offset == kReadAllowed)
                damaged[c.offset] = uint8_t(c.value);
            else
                memcpy(damaged.data() + c.offset, &c.value, 4);
            Texture2D& back = NewTexture();
            m_Device->uploads.clear();
            // Uploads and recorded calls are both emptied, as the sampler check takes the last
            // call and could otherwise find one from the row before.
            m_Device->ClearLog();
            TestLogCapture log;
            Read(back, damaged, reader);
            // The three steps run in this order for good and bad values alike, so the checks below
            // see what the device gets after reading, checking and awaking.
            back.CheckConsistency();
            back.AwakeFromLoad(kDefaultAwakeFromLoad);

            if (c.field == kRefused)
            {
                EXPECT_EQ(back.GetSharedTextureData(), nullptr) << what;
                EXPECT_EQ(back.GetDataWidth(), 0) << what;
                EXPECT_TRUE(m_Device->uploads.empty()) << what;
                // The refusal need not be the only message: a wild byte count can also make the
                // stream report itself as corrupted. So the messages are joined and searched
                // instead of looking at the first.
                std::string messages;
                for (const TestLogCapture::Entry& entry : log.Entries())
                    messages += entry.message + "\n";
                EXPECT_NE(messages.find("The texture 'Stored' is corrupt"), std::string::npos) << what << ": " << messages;
                continue;
            }
            // A crunched format gets past the size check, as its bytes are a packed stream and not
            // pixels. The failure shows only at decoding, with the detailed error first and the
            // general one after it.
            if (c.field == kUndecodable)
            {
                EXPECT_TRUE(m_Device->uploads.empty()) << what;
                ASSERT_EQ(log.Entries().size(), 2u) << what;
                EXPECT_EQ(log.Entries()[0].message, "Failed getting crunch texture info.") << what;
                EXPECT_EQ(log.Entries()[1].message, "Decrunching failed.") << what;
                continue;
            }
            EXPECT_TRUE(log.Entries().empty()) << what << ": " << (log.Entries().empty() ? "" : log.Entries()[0].message);
            ASSERT_EQ(m_Device->uploads.size(), 1u) << what;
            const RecordedUpload& upload = m_Device->uploads[0];
            EXPECT_EQ(upload.width, 4) << what;
            EXPECT_EQ(upload.format, kTexFormatRGBA32) << what;
            EXPECT_EQ(upload.mipCount, 3) << what;
            ASSERT_EQ(upload.pixels.size(), size_t(pixelBytes)) << what;
            // A bad setting must not cost any pixels: the whole chain arrives exactly as it was in
            // the source texture.
            EXPECT_EQ(memcmp(upload.pixels.data(), pixels, pixelBytes), 0) << what;
            const std::vector<std::string> arguments = LastSamplerCall(m_Device->GetCalls());
            ASSERT_EQ(arguments.size(), 7u) << what << ": " << ::testing::PrintToString(m_Device->GetCalls());
            std::vector<long long> sampler;
            // Arguments 1 to 4 are the dimension, filter, wrap and anisotropy, so they land in
            // sampler[0] to sampler[3]. The texture at 0 is skipped, and the mip map flag at 5 is
            // compared as text.
            for (size_t i = 1; i < 5; ++i)
                sampler.push_back(strtoll(arguments[i].c_str(), nullptr, 10));
            EXPECT_EQ(sampler[0], kTexDim2D) << what;
            EXPECT_TRUE(sampler[1] >= kTexFilterNearest && sampler[1] <= kTexFilterTrilinear) << what;
            EXPECT_TRUE(sampler[2] == kTexWrapRepeat || sampler[2] == kTexWrapClamp) << what;
            EXPECT_TRUE(sampler[3] >= 1 && sampler[3] <= 16) << what;
            EXPECT_EQ(arguments[5], "true") << what;
            // Modes nothing names decode as plain colour.
            const Vector4f decode = GetTextureDecodeValues(back.GetUsageMode(), back.GetActiveTextureColorSpace(), 1.0f);
            EXPECT_TRUE(std::isfinite(decode.x) && std::isfinite(decode.y) && std::isfinite(decode.z)) << what;
            // For filter, wrap and anisotropy both sides are compared, the texture's own getter
            // and the recorded argument, so a value clamped only on its way to the device would
            // fail.
            switch (c.field)
            {
                case kFilterIs: EXPECT_EQ(back.GetFilterMode(), c.expected) << what; EXPECT_EQ(sampler[1], c.expected) << what; break;
                case kWrapIs: EXPECT_EQ(back.GetWrapMode(), c.expected) << what; EXPECT_EQ(sampler[2], c.expected) << what; break;
                case kAnisoIs: EXPECT_EQ(back.GetSettings().GetAniso(), c.expected) << what; EXPECT_EQ(sampler[3], c.expected) << what; break;
                case kDimensionIs: EXPECT_EQ(back.GetDimension(), c.expected) << what; break;
                case kMipMapIs: EXPECT_EQ(back.HasMipMap(), c.expected != 0) << what; break;
                case kReadableIs:
                    EXPECT_EQ(back.GetIsReadable(), c.expected != 0) << what;
                    EXPECT_NE(back.GetSharedTextureData(), nullptr) << what << ": a readable texture keeps its pixels";
                    break;
                case kReadAllowedIs: EXPECT_EQ(back.GetReadAllowed(), c.expected != 0) << what; break;
                // Rows marked kNothing end here; for them the shared checks above are the whole
                // test.
                default: break;
            }
        }
}
