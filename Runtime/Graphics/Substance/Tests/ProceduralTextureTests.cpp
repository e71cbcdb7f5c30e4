// Procedural textures: what reaches the device, script reads of their pixels, formats.
#include <gtest/gtest.h>
#include "Runtime/Graphics/Substance/Tests/SubstanceTestFixture.h"
#include "Runtime/Math/Color.h"

// Follows a texture through its two upload states: awake alone it shows a placeholder, and the
// generated image replaces that once its material has been processed.
TEST_F(SubstanceTest, AFreshTextureShowsTheOneTexelPlaceholderUntilGenerated)
{
    // A log2 size of 2 makes a 4 x 4 output, which is the width checked at the end.
    ProceduralAssets assets = MakeFill("Waiting", 2);
    ProceduralTexture& texture = *assets.textures[0];
    // The texture wakes before its material, so no work is queued yet and the placeholder is the
    // single upload.
    texture.AwakeFromLoad(kDefaultAwakeFromLoad);
    ASSERT_EQ(m_Device->uploads.size(), 1u);
    // This reference points into the device's vector of uploads. It is read before the material
    // runs, because a later push_back may move the elements.
    const SubstanceUpload& placeholder = m_Device->uploads[0];
    EXPECT_EQ(placeholder.width, 1);
    EXPECT_EQ(placeholder.height, 1);
    EXPECT_EQ(placeholder.format, kTexFormatARGB32);
    EXPECT_EQ(placeholder.pixels, (std::vector<uint8_t>{0xFF, 0x00, 0x00, 0xFF}));
    EXPECT_EQ(texture.GetUploadState(), kProceduralUploadPlaceholder);
    assets.material->AwakeFromLoad(kDefaultAwakeFromLoad);
    Finish(*assets.material);
    EXPECT_EQ(texture.GetUploadState(), kProceduralUploadGenerated);
    // Uploads are appended in call order, so the last one is the generated image.
    const SubstanceUpload& generated = m_Device->uploads.back();
    EXPECT_EQ(generated.width, 4);
    EXPECT_EQ(generated.format, kTexFormatRGBA32);
    // At four bytes a texel this is the first texel. No colour was set, so the fill shows its
    // default, opaque white: 255, 255, 255, 255.
    EXPECT_EQ(std::vector<uint8_t>(generated.pixels.begin(), generated.pixels.begin() + 4), ColourBytes(1, 1, 1, 1));
}

TEST_F(SubstanceTest, GetPixels32ReturnsTheKitsPixelsOfAReadableRawOutput)
{
    ProceduralAssets assets = MakeFill("Readable", 3);
    ProceduralMaterial& material = *assets.material;
    material.AwakeFromLoad(kDefaultAwakeFromLoad);
    Finish(material);
    // The new colour replaces the default white, so the pixels read below can't come from the
    // first generation.
    material.SetSubstanceColor("colour", ColorRGBAf(0.2f, 0.4f, 0.6f, 0.8f));
    // Regenerates within the call, which is why the pixels can be read without another Finish.
    material.RebuildTexturesImmediately();
    // A log2 size of 3 gives 8 x 8 texels, so the buffer needs 64 entries.
    std::vector<ColorRGBA32> pixels(64);
    ASSERT_TRUE(assets.textures[0]->GetPixels32(0, 0, 8, 8, pixels.data()));
    // Scaled by 255 these are the bytes 51, 102, 153 and 204. Four different values also show a
    // swapped channel.
    const std::vector<uint8_t> expected = ColourBytes(0.2f, 0.4f, 0.6f, 0.8f);
    for (const ColorRGBA32& pixel : pixels)
        EXPECT_EQ((std::vector<uint8_t>{pixel.r, pixel.g, pixel.b, pixel.a}), expected);
    // The whole image must fit what the caller has room for.
    EXPECT_FALSE(assets.textures[0]->GetPixels32(0, 0, 4, 4, pixels.data()));
}

TEST_F(SubstanceTest, GetPixels32RefusesCompressedAndUnreadableOutputs)
{
    // Each case breaks one condition and meets the other: format 0 is compressed but readable,
    // format 1 is raw but not readable. The warning therefore names the condition that refused.
    struct Case { int format; unsigned flags; const char* warning; };
    const Case kCases[] = {
        {0, kProceduralFlagReadable, "Substance Refused should be set to RAW in order to use GetPixels32 on its texture outputs."},
        {1, 0, "The isReadable property of Substance Refused should be set to true in order to use GetPixels32 on its texture outputs."},
    };
    for (const Case& c : kCases)
    {
        // Built from a description rather than with MakeFill, which would set the readable flag
        // and leave the output format alone.
        ProceduralMaterialDescription description = MakeColourFillMaterial("Refused", 2, 1);
        description.outputs[0].format = c.format;
        description.flags = c.flags;
        ProceduralAssets assets = Make(description);
        assets.material->AwakeFromLoad(kDefaultAwakeFromLoad);
        Finish(*assets.material);
        // Filled with a recognisable value, so that a write made before the refusal would show.
        std::vector<ColorRGBA32> pixels(16, ColorRGBA32(1, 2, 3, 4));
        // Capturing starts after Finish, so the list holds the messages of GetPixels32 and none
        // from generation.
        TestLogCapture log;
        EXPECT_FALSE(assets.textures[0]->GetPixels32(0, 0, 4, 4, pixels.data()));
        EXPECT_EQ(log.Messages(), std::vector<std::string>{c.warning});
        EXPECT_EQ(pixels[0], ColorRGBA32(1, 2, 3, 4)) << "the buffer is left alone";
    }
}

// Needs no fixture: the format mapping is a static function, and the one texture is made and
// destroyed here.
TEST(ProceduralTextureFormat, TheUploadFormatFollowsTheOutputFormatAndUsage)
{
    // Output format 2 gives DXT1 at usage 0 but DXT5 at usages 3 and 4. Format 0 is DXT5 with or
    // without such a usage, and formats 1 and 3 stay uncompressed.
    struct Case { int outputFormat; int usage; TextureFormat upload; };
    const Case kCases[] = {
        {0, 0, kTexFormatDXT5}, {2, 0, kTexFormatDXT1}, {1, 0, kTexFormatRGBA32}, {3, 0, kTexFormatRGBA32},
        {2, 3, kTexFormatDXT5}, {2, 4, kTexFormatDXT5}, {0, 3, kTexFormatDXT5},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(ProceduralTexture::GetSubstanceTextureFormat(c.outputFormat, TextureUsageMode(c.usage)), c.upload)
            << c.outputFormat << " " << c.usage;
    // Produced directly, not through Make, so no fixture destroys it and the test has to do so at
    // its end.
    ProceduralTexture* texture =
        static_cast<ProceduralTexture*>(Object::Produce(ProceduralTexture::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    texture->SetFormat(7);
    EXPECT_EQ(texture->GetFormat(), 0) << "a value above 3 becomes 0";
    DestroySingleObject(texture);
}

TEST_F(SubstanceTest, CompressedOutputsUploadWholeDXTChains)
{
    ProceduralMaterialDescription description = MakeColourFillMaterial("Compressed", 3, 2);
    description.outputs[0].format = kProceduralCompressedWithAlpha;
    // Zero asks for the full chain, four levels for 8 x 8. The second output keeps the writer's
    // own setting and is expected to upload one level.
    description.outputs[0].mipmaps = 0;
    description.outputs[1].format = kProceduralCompressedNoAlpha;
    ProceduralAssets assets = Make(description);
    assets.material->AwakeFromLoad(kDefaultAwakeFromLoad);
    Finish(*assets.material);
    struct Case { size_t texture; TextureFormat format; int mipCount; int bytes; };
    // 8x8 DXT5 with its chain 8x8, 4x4, 2x2, 1x1: four blocks, then one block each; DXT1 one level.
    const Case kCases[] = {{0, kTexFormatDXT5, 4, 4 * 16 + 3 * 16}, {1, kTexFormatDXT1, 1, 4 * 8}};
    for (const Case& c : kCases)
    {
        // Two textures share one device, so uploads are told apart by texture ID and not by their
        // order. The loop keeps the last match, since a texture can upload more than once.
        const TextureID id = assets.textures[c.texture]->GetTextureID();
        const SubstanceUpload* last = nullptr;
        for (const SubstanceUpload& upload : m_Device->uploads)
            if (upload.texture == id)
                last = &upload;
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last->format, c.format);
        EXPECT_EQ(last->mipCount, c.mipCount);
        EXPECT_EQ(int(last->pixels.size()), c.bytes);
    }
}

// A 4 x 4 output asked for 10 levels holds 3 (4, 2 and 1 texels wide): that chain goes up,
// whether the count came from the kit or from a record that claims more.
TEST_F(SubstanceTest, AChainAskedLongerThanItsSizeAllowsUploadsTheLevelsMade)
{
    // Four bytes a texel over the three levels: 64 + 16 + 4 = 84 bytes.
    const int kChainBytes = 4 * 4 * 4 + 2 * 2 * 4 + 4;
    ProceduralMaterialDescription description = MakeColourFillMaterial("Levels", 2, 1);
    description.outputs[0].mipmaps = 10;
    ProceduralAssets assets = Make(description);
    assets.material->AwakeFromLoad(kDefaultAwakeFromLoad);
    Finish(*assets.material);
    ASSERT_FALSE(m_Device->uploads.empty());
    EXPECT_EQ(m_Device->uploads.back().mipCount, 3);
    EXPECT_EQ(int(m_Device->uploads.back().pixels.size()), kChainBytes);

    // The buffer is exactly as long as the three real levels. An upload that trusted the record's
    // 10 levels would read beyond its end.
    std::vector<uint8_t> chain(kChainBytes, 7);
    // The record stores a pointer to the vector's bytes, so the vector must stay alive and
    // unresized until the upload is done.
    SubstanceTexture_ record = RecordOver(chain, 4, 4, 10);
    // Drops the uploads of the first half, so that the count below covers the direct call alone.
    m_Device->uploads.clear();
    assets.textures[0]->UploadSubstanceTexture(record);
    ASSERT_EQ(m_Device->uploads.size(), 1u);
    EXPECT_EQ(m_Device->uploads[0].mipCount, 3);
    EXPECT_EQ(int(m_Device->uploads[0].pixels.size()), kChainBytes) << "nothing read past the pixels";
}
