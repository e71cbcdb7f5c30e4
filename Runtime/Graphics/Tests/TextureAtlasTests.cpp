// Rectangles placed by the partition tree, bare sizes spread over atlases, and atlas
// textures made from textures: their size, format, placement and pixels.

#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "Runtime/Graphics/Tests/TextureTestFixture.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/TextureAtlas.h"
#include "Runtime/Testing/LogCapture.h"

using TexturePacking::Node;

// The first insert leaves an L of free space in the 16x16 root: a strip 6 wide to the right of the
// 10x10 and a strip 6 high under it. A 6x6 fits at x = 10, while a 7x7 is too wide for one arm and
// too high for the other, so Insert returns null instead of a node.
TEST(TextureAtlasNode, RectanglesGoOneAfterAnotherIntoTheFreeLeaves)
{
    Node root;
    root.rect = Rectf(0, 0, 16, 16);
    const Node* first = root.Insert(10, 10, 0, false);
    const Node* second = root.Insert(6, 6, 0, false);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(Vector2f(first->rect.x, first->rect.y), Vector2f(0, 0));
    EXPECT_EQ(Vector2f(second->rect.x, second->rect.y), Vector2f(10, 0));
    EXPECT_EQ(root.Insert(7, 7, 0, false), nullptr) << "no leaf left that large";

    // Aligned to 4, the right part begins at the next multiple of 4.
    Node aligned;
    aligned.rect = Rectf(0, 0, 32, 16);
    // This piece takes the full height of 16, so the free space lies to its right only. Its right
    // edge at 10 rounds up to 12, and the two columns between stay unused.
    aligned.Insert(10, 16, 0, true);
    const Node* next = aligned.Insert(4, 4, 0, true);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->rect.x, 12.0f);
}

TEST(TextureAtlasPacking, SizesSpreadOverAtlasesAndOversizedOnesAreScaledDown)
{
    // PackAtlases reads and writes this list, so the sizes are checked again after the call. A
    // 100x100 in a 128x128 atlas leaves strips only 28 wide, which pushes the second one into
    // atlas 1. The 256x64 is halved to 128x32, and that is still too large for either strip, hence
    // atlas 2.
    dynamic_array<Vector2f> sizes(kMemTempAlloc);
    sizes.push_back(Vector2f(100, 100));
    sizes.push_back(Vector2f(100, 100));
    sizes.push_back(Vector2f(256, 64));
    dynamic_array<Vector2f> positions(kMemTempAlloc);
    dynamic_array<int> atlases(kMemTempAlloc);
    int count = -1;
    ASSERT_TRUE(PackAtlases(sizes, 128, 128, 0, positions, atlases, count, nullptr));
    EXPECT_EQ(count, 3);
    EXPECT_EQ(positions[0], Vector2f(0, 0));
    EXPECT_EQ(positions[1], Vector2f(0, 0));
    EXPECT_EQ(atlases[0], 0);
    EXPECT_EQ(atlases[1], 1);
    EXPECT_EQ(atlases[2], 2);
    EXPECT_EQ(sizes[2], Vector2f(128, 32)) << "scaled to the atlas and written back";

    // A negative fourth argument is refused, and count, still 3 from the call before, is set back
    // to 0.
    EXPECT_FALSE(PackAtlases(sizes, 128, 128, -1, positions, atlases, count, nullptr));
    EXPECT_EQ(count, 0);
    // The flag is passed by address and is already true when the call begins, so packing stops and
    // reports failure.
    const bool cancelled = true;
    EXPECT_FALSE(PackAtlases(sizes, 128, 128, 0, positions, atlases, count, &cancelled));
    // An empty list counts as success with 0 atlases, unlike the refused calls above, which return
    // false.
    dynamic_array<Vector2f> none(kMemTempAlloc);
    EXPECT_TRUE(PackAtlases(none, 128, 128, 0, positions, atlases, count, nullptr));
    EXPECT_EQ(count, 0);
}

namespace
{
    class TextureAtlasTest : public TextureTest
    {
    protected:
        void SetUp() override
        {
            // The base runs first, so the four formats set below hold whatever it put into the
            // caps. Atlas formats are checked exactly in these tests, so they depend on these
            // entries.
            TextureTest::SetUp();
            gGraphicsCaps.supportsTextureFormat[kTexFormatARGB32] = true;
            gGraphicsCaps.supportsTextureFormat[kTexFormatRGBA32] = true;
            gGraphicsCaps.supportsTextureFormat[kTexFormatDXT1] = true;
            gGraphicsCaps.supportsTextureFormat[kTexFormatDXT5] = true;
        }

        // Every byte of the data from the seed, so copies can be told apart.
        Texture2D& Filled(int width, int height, TextureFormat format, uint8_t seed, int flags = 0)
        {
            Texture2D& texture = NewTexture(width, height, format, flags);
            uint8_t* data = texture.GetWritableImageData(0);
            // With kTextureInitMipMap the image size covers the whole mip chain, so the smaller
            // levels are filled too.
            const int bytes = texture.GetSharedTextureData()->GetImageSize();
            // The sum wraps at 256, and as 7 is odd the pattern repeats only after 256 bytes. Seed
            // 3 begins 3, 10, 17 and seed 200 begins 200, 207, 214, so the first blocks of two
            // textures differ.
            for (int i = 0; i < bytes; ++i)
                data[i] = uint8_t(seed + i * 7);
            return texture;
        }

        Texture2D& Solid(int width, int height, const ColorRGBA32& color)
        {
            Texture2D& texture = NewTexture(width, height, kTexFormatRGBA32);
            // Uncompressed and without mips, so one pixel read back from an atlas tells which
            // texture it came from.
            std::vector<ColorRGBA32> pixels(size_t(width) * height, color);
            texture.SetPixels32(0, pixels.data(), int(pixels.size()));
            return texture;
        }
    };
}

TEST_F(TextureAtlasTest, OneTooLargeTextureIsHalvedAndShrunkWhenItsPaddingNoLongerFits)
{
    Texture2D* big[1] = {&Solid(2048, 2048, ColorRGBA32(1, 2, 3, 4))};
    Texture2D& atlas = NewTexture();
    Rectf rect;
    // With no padding the 2048 is halved once to 1024 and fills the atlas, giving the rectangle
    // 0..1.
    ASSERT_TRUE(PackTextureAtlas(&atlas, 1024, 1, big, &rect, 0, 0));
    EXPECT_EQ(atlas.GetDataWidth(), 1024);
    EXPECT_EQ(atlas.GetDataHeight(), 1024);
    EXPECT_EQ(rect, Rectf(0, 0, 1, 1));
    // With a padding of 2, the halved 1024 no longer fits into 1024. One more step to three
    // quarters gives 768, and 768 / 1024 is the 0.75 expected below.
    ASSERT_TRUE(PackTextureAtlas(&atlas, 1024, 1, big, &rect, 2, 0));
    EXPECT_EQ(atlas.GetDataWidth(), 1024);
    EXPECT_EQ(rect, Rectf(0, 0, 0.75f, 0.75f)) << "shrunk once to 768";
    EXPECT_EQ(atlas.GetTextureFormat(), kTexFormatARGB32);
}

TEST_F(TextureAtlasTest, TheAtlasGrowsFromTheAreaUntilEverythingFits)
{
    // The area is 2 * 600 * 300 = 360000, which 1000 x 512 = 512000 would cover. Side by side the
    // two need a width of 1200 and stacked a height of 600, so neither way fits and the height
    // doubles to 1024.
    Texture2D* two[2] = {&Solid(600, 300, ColorRGBA32(255, 0, 0, 255)), &Solid(600, 300, ColorRGBA32(0, 255, 0, 255))};
    Texture2D& atlas = NewTexture();
    Rectf rects[2];
    ASSERT_TRUE(PackTextureAtlas(&atlas, 1000, 2, two, rects, 0, 0));
    EXPECT_EQ(atlas.GetDataWidth(), 1000);
    EXPECT_EQ(atlas.GetDataHeight(), 1024) << "started at 1000 x 512";
    // Each texture's pixels sit in its rectangle.
    for (int i = 0; i < 2; ++i)
    {
        // Rectangles are fractions of the atlas, so they are scaled back to texels. Half of
        // 600x300 is added to read the middle, where losing a fraction to int cannot reach another
        // texture.
        const int x = int(rects[i].x * 1000 + 300), y = int(rects[i].y * 1024 + 150);
        ColorRGBA32 got(0, 0, 0, 0);
        ASSERT_TRUE(atlas.GetPixels(x, y, 1, 1, 0, &got));
        EXPECT_EQ(got, i == 0 ? ColorRGBA32(255, 0, 0, 255) : ColorRGBA32(0, 255, 0, 255)) << i;
    }
}

TEST_F(TextureAtlasTest, BlockCompressedTexturesAreCopiedAsBlocksWhenAllAreAlike)
{
    struct Case { TextureFormat a, b; int flagsA, flagsB; TextureFormat atlas; bool mips; };
    // One format stays as it is, and DXT1 beside DXT5 gives DXT5. An uncompressed partner, or a
    // mip chain on just one of the two, leads to ARGB32 instead.
    const Case cases[] = {
        {kTexFormatDXT1, kTexFormatDXT1, 0, 0, kTexFormatDXT1, false},
        {kTexFormatDXT1, kTexFormatDXT5, 0, 0, kTexFormatDXT5, false},
        {kTexFormatDXT1, kTexFormatRGBA32, 0, 0, kTexFormatARGB32, false},
        {kTexFormatDXT5, kTexFormatDXT5, kTextureInitMipMap, 0, kTexFormatARGB32, true},
    };
    for (const Case& c : cases)
    {
        Texture2D* textures[2] = {&Filled(16, 16, c.a, 11, c.flagsA), &Filled(8, 8, c.b, 90, c.flagsB)};
        Texture2D& atlas = NewTexture();
        Rectf rects[2];
        ASSERT_TRUE(PackTextureAtlas(&atlas, 64, 2, textures, rects, 0, 0)) << c.a << "+" << c.b;
        EXPECT_EQ(atlas.GetTextureFormat(), c.atlas) << c.a << "+" << c.b;
        EXPECT_EQ(atlas.HasMipMap(), c.mips) << c.a << "+" << c.b;
    }

    // Two DXT1 textures: the first block of each lands unchanged at its leaf.
    Texture2D& first = Filled(16, 16, kTexFormatDXT1, 3);
    Texture2D& second = Filled(8, 8, kTexFormatDXT1, 200);
    Texture2D* textures[2] = {&first, &second};
    Texture2D& atlas = NewTexture();
    Rectf rects[2];
    ASSERT_TRUE(PackTextureAtlas(&atlas, 64, 2, textures, rects, 0, 0));
    // A DXT1 block covers 4x4 texels in 8 bytes, so both positions and offsets are counted in
    // blocks. A leaf at texel (16, 0) is block 4 and starts at byte 32.
    const int blocksWide = atlas.GetDataWidth() / 4;
    for (int i = 0; i < 2; ++i)
    {
        const int bx = int(rects[i].x * atlas.GetDataWidth()) / 4, by = int(rects[i].y * atlas.GetDataHeight()) / 4;
        const uint8_t* block = atlas.GetWritableImageData(0) + size_t(by * blocksWide + bx) * 8;
        EXPECT_EQ(std::memcmp(block, textures[i]->GetWritableImageData(0), 8), 0) << i;
    }
}

TEST_F(TextureAtlasTest, TheFrontEndPacksEachTextureOnceAndNothingIsNoAtlas)
{
    Texture2D& red = Solid(8, 8, ColorRGBA32(255, 0, 0, 255));
    Texture2D& blue = Solid(4, 4, ColorRGBA32(0, 0, 255, 255));
    // Red is listed twice and one entry is null. The rectangles still match the input by index, so
    // slots 0 and 3 must agree and slot 1 is cleared.
    Texture2D* textures[4] = {&red, nullptr, &blue, &red};
    Texture2D& atlas = NewTexture();
    Rectf rects[4];
    ASSERT_TRUE(PackTextureAtlasSimple(&atlas, 256, 4, textures, rects, 0, false, false));
    EXPECT_EQ(rects[1], Rectf(0, 0, 0, 0)) << "a missing texture";
    EXPECT_EQ(rects[0], rects[3]) << "the same texture, one place";
    EXPECT_NE(rects[0], rects[2]);

    // An area of 0 has no atlas size to start from.
    Texture2D* none[1] = {nullptr};
    EXPECT_FALSE(PackTextureAtlas(&atlas, 256, 0, none, rects, 0, 0));
    // rects[0] still holds red's place from the first call, so the zero rectangle below shows that
    // it is written even when there is nothing to pack.
    EXPECT_TRUE(PackTextureAtlasSimple(&atlas, 256, 1, none, rects, 0, false, false)) << "nothing to pack";
    EXPECT_EQ(rects[0], Rectf(0, 0, 0, 0));
}
