// Texture pixel storage: its layout, views on levels, and the extraction that builds
// scaled and padded upload copies.
#include <gtest/gtest.h>
#include <cstring>
#include <thread>
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
    // Makes storage that starts with one reference, which the calling test gives up through
    // Release(). With mipMap the size of an image covers its whole chain, otherwise level 0 alone.
    // The default for initialize is true, which the tests rely on when they look for the 0xCD
    // preset.
    SharedTextureData* NewStorage(int width, int height, TextureFormat format, bool mipMap, int imageCount = 1, bool initialize = true)
    {
        const int imageSize = mipMap ? CalculateImageMipMapSize(width, height, format) : CalculateImageSize(width, height, format);
        return ORLIM_NEW(SharedTextureData, kMemTexture)(kMemTexture, width, height, format, imageSize, imageCount, mipMap, initialize);
    }
}

TEST(SharedTextureData, OwnedBytesCarryOnePixelOfSlackAndThePreset)
{
    struct Case { TextureFormat format; size_t bytes; };
    // A 4x4 RGBA32 image takes 16 x 4 = 64 bytes plus one pixel of 4, and RGB24 takes 48 plus 3.
    // The block formats hold one whole block, 8 or 16 bytes, with no slack.
    const Case kCases[] = {{kTexFormatRGBA32, 64 + 4}, {kTexFormatRGB24, 48 + 3}, {kTexFormatDXT1, 8}, {kTexFormatDXT5, 16}};
    for (const Case& c : kCases)
    {
        SharedTextureData* storage = NewStorage(4, 4, c.format, false);
        EXPECT_EQ(storage->GetDataSize(), c.bytes) << c.format;
        // Runs to GetDataSize(), so the slack pixel must carry the preset as well.
        for (size_t i = 0; i < storage->GetDataSize(); ++i)
            ASSERT_EQ(storage->GetData()[i], 0xCD) << c.format << " byte " << i;
        storage->Release();
    }
}

TEST(SharedTextureData, ViewsAddressTheirLevelAndRefuseBlocks)
{
    // The chain of 16x4 is 16x4, 8x2, 4x1, 2x1, 1x1: a side that reaches 1 stays there. Level 3 is
    // therefore 2x1 with rows of 2 x 4 = 8 bytes.
    SharedTextureData* storage = NewStorage(16, 4, kTexFormatRGBA32, true);
    ImageReference level3;
    ASSERT_TRUE(storage->GetImageReference(&level3, 0, 3));
    EXPECT_EQ(level3.GetWidth(), 2);
    EXPECT_EQ(level3.GetHeight(), 1);
    EXPECT_EQ(level3.GetRowBytes(), 8);
    // Levels 16x4, 8x2, 4x1 come first.
    EXPECT_EQ(level3.GetImageData(), storage->GetData() + (64 + 16 + 4) * 4);
    storage->Release();

    // A view addresses single pixels by row, which block-compressed data cannot offer. The call
    // must fail and leave the view without a data pointer.
    const TextureFormat kRefused[] = {kTexFormatDXT5, kTexFormatDXT1Crunched, kTexFormatETC2_RGBA8};
    for (TextureFormat format : kRefused)
    {
        SharedTextureData* blocks = NewStorage(8, 8, format, false);
        ImageReference view;
        EXPECT_FALSE(blocks->GetImageReference(&view, 0, 0)) << format;
        EXPECT_EQ(view.GetImageData(), nullptr);
        blocks->Release();
    }
    SharedTextureData* empty = ORLIM_NEW(SharedTextureData, kMemTexture)(kMemTexture, 0, 0, kTexFormatDXT1, 0, 1, false, true);
    ImageReference none;
    EXPECT_FALSE(empty->GetImageReference(&none, 0, 0));
    empty->Release();
}

TEST(SharedTextureData, SourceLevelIsTheFirstNoLargerThanTheDestination)
{
    struct Case { int sw, sh, dw, dh, level; };
    // Both sides must fit. 256 halves twice to reach 64, 100 halves once to 50, and 512x8 needs
    // one step because of its width alone. A source already small enough, such as 1x1, stays at
    // level 0.
    const Case kCases[] = {{256, 256, 64, 64, 2}, {100, 100, 64, 64, 1}, {64, 16, 64, 64, 0}, {512, 8, 256, 256, 1}, {1, 1, 64, 64, 0}};
    for (const Case& c : kCases)
        EXPECT_EQ(SourceMipLevelForBlit(c.sw, c.sh, c.dw, c.dh), c.level) << c.sw << "x" << c.sh << " into " << c.dw << "x" << c.dh;
}

TEST(SharedTextureData, WithoutAChainExtractionReadsLevelZero)
{
    SharedTextureData* storage = NewStorage(8, 8, kTexFormatAlpha8, false);
    // Each byte holds its own offset, so a value read back tells where it came from: 8 is the
    // start of the second row.
    for (int i = 0; i < 64; ++i)
        storage->GetData()[i] = uint8_t(i);
    Image small(2, 2, kTexFormatAlpha8);
    ASSERT_TRUE(storage->ExtractImage(&small, false, 0));
    // Unscaled copy into the corner: the 2x2 top-left of level 0, not of a smaller level.
    EXPECT_EQ(small.GetRowPtr(0)[0], 0);
    EXPECT_EQ(small.GetRowPtr(0)[1], 1);
    EXPECT_EQ(small.GetRowPtr(1)[0], 8);
    storage->Release();
}

TEST(SharedTextureData, PaddedExtractionRepeatsTheEdges)
{
    SharedTextureData* storage = NewStorage(3, 2, kTexFormatAlpha8, false);
    const uint8_t pixels[6] = {10, 20, 30, 40, 50, 60};
    memcpy(storage->GetData(), pixels, 6);
    Image padded(4, 4, kTexFormatAlpha8);
    ASSERT_TRUE(storage->ExtractImage(&padded, false, 0));
    // The 3x2 source fills the top left. Column 3 repeats the last pixel of its row, 30 or 60, and
    // rows 2 and 3 repeat row 1, padding included.
    const uint8_t kExpected[4][4] = {{10, 20, 30, 30}, {40, 50, 60, 60}, {40, 50, 60, 60}, {40, 50, 60, 60}};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(padded.GetRowPtr(y)[x], kExpected[y][x]) << x << "," << y;
    storage->Release();
}

TEST(SharedTextureData, A3x3BlockLevelDecodesIntoTheTopLeftOfItsBlock)
{
    // One DXT1 block whose colours are both pure red: every texel decodes red.
    SharedTextureData* storage = NewStorage(3, 3, kTexFormatDXT1, false);
    // A 3x3 level still occupies one full 4x4 block, so all 8 bytes are copied in.
    const uint8_t block[8] = {0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0};
    memcpy(storage->GetData(), block, 8);
    Image dest(3, 3, kTexFormatRGBA32);
    // Starts from transparent black so that a texel the decoder missed would fail the red and
    // alpha checks.
    dest.ClearImage(ColorRGBA32(0, 0, 0, 0));
    ASSERT_TRUE(storage->ExtractImage(&dest, false, 0));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
        {
            const uint8_t* p = dest.GetRowPtr(y) + x * 4;
            EXPECT_EQ(p[0], 255) << x << "," << y;
            EXPECT_EQ(p[1], 0);
            EXPECT_EQ(p[3], 255);
        }
    storage->Release();
}

TEST(SharedTextureData, TheLastReferenceFreesTheStorageOnTheThreadThatDropsIt)
{
    SharedTextureData* storage = NewStorage(64, 64, kTexFormatRGBA32, true);
    // The count goes from 1 to 2 here and back to 1 on the other thread. The join has to come
    // before GetRefCount(), or the read could run ahead of that release.
    storage->AddRef();
    std::thread renderThread([storage]() { storage->Release(); });
    renderThread.join();
    EXPECT_EQ(storage->GetRefCount(), 1);
    storage->AddRef();
    // Both remaining references are dropped on this thread, so the second Release() frees the
    // storage there. The pointer must not be used after the join.
    std::thread last([storage]() {
        storage->Release();
        storage->Release();
    });
    last.join();
}

TEST(SharedTextureData, BlockCopiesTakeOnlyLevelsOfWhole4x4Blocks)
{
    // The number in each message is the value of the format: 53 belongs to the 12x12 ASTC case, 34
    // to the 6x2 ETC case and 47 to the 6x6 ETC2 case.
    ExpectLogged provoked1(LogType_Error, "A 12x12 level in texture format 53 is not made of whole 4x4 blocks and cannot be copied into 16x16.");
    ExpectLogged provoked2(LogType_Error, "A 6x2 level in texture format 34 is not made of whole 4x4 blocks and cannot be copied into 16x16.");
    ExpectLogged provoked3(LogType_Error, "A 6x6 level in texture format 47 is not made of whole 4x4 blocks and cannot be copied into 16x16.");
    struct Case { TextureFormat format; int width; int height; bool copied; };
    // DXT levels of 6x6 and 3x5 are copied although they are off the grid, because their storage
    // is rounded up to whole blocks. ASTC 12x12 is refused although 12 divides by 4, since its own
    // blocks are not 4x4.
    const Case kCases[] = {
        // ETC levels off the block grid are stored short of their last blocks: a block copy would read past them.
        {kTexFormatDXT1, 6, 6, true},           {kTexFormatETC2_RGBA8, 8, 8, true},    {kTexFormatETC2_RGBA8, 6, 6, false},
        {kTexFormatETC_RGB4, 6, 2, false},      {kTexFormatASTC_RGB_12x12, 12, 12, false}, {kTexFormatDXT5, 3, 5, true},
        {kTexFormatETC_RGB4, 8, 4, true},
    };
    for (const Case& c : kCases)
    {
        SharedTextureData* source = NewStorage(c.width, c.height, c.format, false);
        // The source is all 0x5A and a new destination all 0xCD, so the destination's first byte
        // shows whether a copy took place.
        memset(source->GetData(), 0x5A, source->GetImagesSize());
        SharedTextureData* dest = NewStorage(16, 16, c.format, false);
        // Declared inside the loop so that each case counts its own messages: none for a copy, one
        // for a refusal.
        TestLogCapture log;
        source->ExtractMipLevel(dest, 0, 0, true, false);
        EXPECT_EQ(dest->GetData()[0], c.copied ? 0x5A : 0xCD) << c.format << " " << c.width << "x" << c.height;
        EXPECT_EQ(log.Entries().size(), c.copied ? 0u : 1u) << c.format;
        source->Release();
        dest->Release();
    }
}

TEST(SharedTextureData, ASideOfZeroHoldsNothingToViewOrExtract)
{
    struct Case { int width, height; TextureFormat format; };
    // One zero side is enough to leave nothing to read, even with a mip chain and 32 images
    // requested, and whatever the format.
    const Case kCases[] = {{100, 0, kTexFormatARGBFloat}, {0, 7, kTexFormatRGBA32}, {0, 0, kTexFormatAlpha8}, {12, 0, kTexFormatDXT5}};
    for (const Case& c : kCases)
    {
        SharedTextureData* storage = NewStorage(c.width, c.height, c.format, true, 32);
        ImageReference view;
        EXPECT_FALSE(storage->GetImageReference(&view, 0, 0)) << c.width << "x" << c.height;
        Image small(3, 5, kTexFormatRGBA32);
        // A known colour in the destination lets the check after the refused extraction show that
        // nothing was written.
        small.ClearImage(ColorRGBA32(1, 2, 3, 4));
        EXPECT_FALSE(storage->ExtractImage(&small, true, 0)) << c.width << "x" << c.height;
        EXPECT_EQ(small.GetRowPtr(0)[0], 1) << "the destination is left as it was";
        storage->Release();
    }
}
