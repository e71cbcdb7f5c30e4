// 2D texture assets uploaded through each headless GL device on the software
// rasteriser, drawn with one fixed-function stage over the whole frame and read back:
// what the upload rules send is what the device samples.
#include <cstring>
#include "Runtime/GfxDevice/opengl/Tests/HeadlessDeviceFixture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Shaders/ShaderImpl/TexEnv.h"
#include "Runtime/Testing/ObjectModelStartup.h"
#include "Tests/Integration/TextureDrawing/TextureStageDrawing.h"
#include "Tools/CrunchWriter/CrunchWriter.h"

namespace
{
    class ObjectModelEnvironment : public ::testing::Environment
    {
    public:
        void SetUp() override { StartObjectModel(); }
        // The classes' clean-up ends the threads they started: none is left running at exit.
        void TearDown() override { Object::CleanupAllClasses(); }
    };
    ::testing::Environment* const s_Environment = ::testing::AddGlobalTestEnvironment(new ObjectModelEnvironment);

    class TextureDrawingTest : public HeadlessDeviceTest<16, 16>
    {
    protected:
        void TearDown() override
        {
            for (Texture2D* texture : m_Textures)
                DestroySingleObject(texture);
            if (m_Device != nullptr)
                m_Device->DeleteTextureCombiners(m_Combiners);
            Texture::SetMasterTextureLimit(0, false);
            HeadlessDeviceTest<16, 16>::TearDown();
        }

        // Texels given top row last (row 0 is the bottom row), RGBA32, point sampled.
        Texture2D& NewTexture(int width, int height, int flags, const Pixel* texels)
        {
            Texture2D* texture = static_cast<Texture2D*>(Object::Produce(Texture2D::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
            m_Textures.push_back(texture);
            texture->Reset();
            EXPECT_TRUE(texture->InitTexture(width, height, kTexFormatRGBA32, flags));
            memcpy(texture->GetWritableImageData(), texels, size_t(width) * height * 4);
            texture->GetSettings().m_FilterMode = kTexFilterNearest;
            texture->GetSettings().m_WrapMode = kTexWrapClamp;
            return *texture;
        }

        Texture2D& ProduceTexture()
        {
            Texture2D* texture = static_cast<Texture2D*>(Object::Produce(Texture2D::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
            m_Textures.push_back(texture);
            texture->Reset();
            return *texture;
        }

        // The whole frame shows the device texture unchanged.
        std::vector<Pixel> Draw(TextureID texture)
        {
            const float texCoords[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
            DrawTextureStage(*m_Device, m_Combiners, texture, 2, texCoords);
            return ReadBack();
        }

        std::vector<Texture2D*> m_Textures;
        TextureCombinersHandle m_Combiners;
    };

    const Pixel kRed = {255, 0, 0, 255}, kGreen = {0, 255, 0, 255}, kBlue = {0, 0, 255, 255}, kWhite = {255, 255, 255, 255};

    void AppendSolid(std::vector<uint8_t>& pixels, int width, int height, const Pixel& p)
    {
        const uint8_t color[4] = {p.r, p.g, p.b, p.a};
        const std::vector<uint8_t> solid = SolidPixels(width, height, color);
        pixels.insert(pixels.end(), solid.begin(), solid.end());
    }
}

namespace
{
class TextureDrawingTestOnEachDevice : public OnEachHeadlessDevice<TextureDrawingTest>
{
};
INSTANTIATE_HEADLESS_DEVICES(TextureDrawingTestOnEachDevice);
}

TEST_P(TextureDrawingTestOnEachDevice, AnUploadedTextureIsSampledAsItsTexels)
{
    const Pixel texels[4] = {kRed, kGreen, kBlue, kWhite};
    Texture2D& texture = NewTexture(2, 2, 0, texels);
    texture.AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    ASSERT_TRUE(texture.IsTextureUploaded());
    const std::vector<Pixel> pixels = Draw(texture.GetTextureID());
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            ASSERT_EQ(pixels[y * kWidth + x], texels[(y / 8) * 2 + x / 8]) << x << "," << y;
}

TEST_P(TextureDrawingTestOnEachDevice, TheMasterTextureLimitSendsALowerLevelAsTheTop)
{
    // 16x16 with its chain: level 0 red, level 1 green, level 2 blue, the rest white.
    std::vector<Pixel> chain;
    const Pixel kLevels[5] = {kRed, kGreen, kBlue, kWhite, kWhite};
    for (int level = 0, size = 16; level < 5; ++level, size /= 2)
        chain.insert(chain.end(), size_t(size) * size, kLevels[level]);
    Texture2D* texture = static_cast<Texture2D*>(Object::Produce(Texture2D::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    m_Textures.push_back(texture);
    texture->Reset();
    ASSERT_TRUE(texture->InitTexture(16, 16, kTexFormatRGBA32, kTextureInitMipMap));
    memcpy(texture->GetWritableImageData(), chain.data(), chain.size() * 4);
    texture->GetSettings().m_FilterMode = kTexFilterNearest;

    struct Case { int limit; Pixel shown; };
    // The limit stops where a side would fall below 8 texels: 2 sends the same as 1.
    const Case kCases[] = {{0, kRed}, {1, kGreen}, {2, kGreen}};
    for (const Case& c : kCases)
    {
        Texture::SetMasterTextureLimit(c.limit, false);
        texture->UploadTexture(true);
        const std::vector<Pixel> pixels = Draw(texture->GetTextureID());
        EXPECT_EQ(pixels[5 * kWidth + 7], c.shown) << "limit " << c.limit;
    }
}

TEST_P(TextureDrawingTestOnEachDevice, ARefusedSizeIsSampledThroughItsScaledCopyAndPaddedThroughTheOther)
{
    gGraphicsCaps.npot = 0;
    // 3x1: red, green, blue.
    const Pixel texels[3] = {kRed, kGreen, kBlue};
    Texture2D& texture = NewTexture(3, 1, 0, texels);
    texture.UploadTexture(false);
    ASSERT_TRUE(texture.IsUnscaledTextureUploaded());
    EXPECT_EQ(texture.GetGLWidth(), 4);
    // Scaled to 4x1: the ends keep the end colours.
    std::vector<Pixel> pixels = Draw(texture.GetTextureID());
    EXPECT_EQ(pixels[0], kRed);
    EXPECT_EQ(pixels[kWidth - 1], kBlue);
    // Padded: the image unscaled at the left, its last column repeated.
    pixels = Draw(texture.GetUnscaledTextureID());
    const Pixel kPadded[4] = {kRed, kGreen, kBlue, kBlue};
    for (int x = 0; x < kWidth; ++x)
        EXPECT_EQ(pixels[8 * kWidth + x], kPadded[x / 4]) << x;
}

TEST_P(TextureDrawingTestOnEachDevice, ACrunchedTextureShowsTheBlocksOfItsPlainUploadAtEveryLevel)
{
    // 16x16 DXT5 with its chain, made by the crunch writer: level 0 four quadrants (row 0
    // at the bottom), level 1 green, level 2 blue, the rest white.
    const Pixel kQuadrants[4] = {kRed, kGreen, kBlue, kWhite};
    CrunchDescription description;
    description.width = description.height = 16;
    description.levels = 5;
    description.format = kCrunchDXT5;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            AppendSolid(description.pixels, 1, 1, kQuadrants[(y / 8) * 2 + x / 8]);
    const Pixel kLevels[4] = {kGreen, kBlue, kWhite, kWhite};
    for (int level = 1; level < 5; ++level)
        AppendSolid(description.pixels, 16 >> level, 16 >> level, kLevels[level - 1]);
    const std::vector<uint8_t> stream = WriteCrunchedStream(description);
    const std::vector<uint8_t> blocks = ExpandCrunchedStream(stream);
    ASSERT_EQ(blocks.size(), size_t(CalculateImageMipMapSize(16, 16, kTexFormatDXT5)));

    // The plain texture of the same blocks, and the crunched one read from its stored form.
    Texture2D& plain = ProduceTexture();
    ASSERT_TRUE(plain.InitTexture(16, 16, kTexFormatDXT5, kTextureInitMipMap));
    std::memcpy(plain.GetWritableImageData(), blocks.data(), blocks.size());
    dynamic_array<uint8_t> stored(kMemTempAlloc);
    ASSERT_TRUE(WriteCrunchedStoredForm(plain, stream, &stored));
    Texture2D& crunched = ProduceTexture();
    ReadObjectFromVector(&crunched, stored, 0);
    ASSERT_EQ(crunched.GetTextureFormat(), kTexFormatDXT5Crunched);
    for (Texture2D* texture : {&plain, &crunched})
    {
        texture->GetSettings().m_FilterMode = kTexFilterNearest;
        texture->GetSettings().m_WrapMode = kTexWrapClamp;
    }
    TestLogCapture log;
    plain.AwakeFromLoad(kDefaultAwakeFromLoad);
    crunched.AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_TRUE(log.Messages().empty()) << log.Messages()[0];
    ASSERT_TRUE(crunched.IsTextureUploaded());

    std::vector<Pixel> seen = Draw(crunched.GetTextureID());
    EXPECT_EQ(seen, Draw(plain.GetTextureID()));
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            ASSERT_EQ(seen[y * kWidth + x], kQuadrants[(y / 8) * 2 + x / 8]) << x << "," << y;

    // The master texture limit sends level 1 as the top: the chain came through in place.
    Texture::SetMasterTextureLimit(1, false);
    plain.UploadTexture(true);
    crunched.UploadTexture(true);
    seen = Draw(crunched.GetTextureID());
    EXPECT_EQ(seen, Draw(plain.GetTextureID()));
    EXPECT_EQ(seen[5 * kWidth + 7], kGreen);
    EXPECT_TRUE(log.Messages().empty()) << log.Messages()[0];
}

// The stage samples the texture it is given, not the one uploaded last (which the upload
// left bound): red, then green after the green one was uploaded, then red again.
TEST_P(TextureDrawingTestOnEachDevice, AStageShowsTheTextureItIsGivenNotTheOneUploadedLast)
{
    const Pixel red[4] = {kRed, kRed, kRed, kRed};
    const Pixel green[4] = {kGreen, kGreen, kGreen, kGreen};
    Texture2D& first = NewTexture(2, 2, 0, red);
    first.AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    EXPECT_EQ(Draw(first.GetTextureID())[0], kRed);
    Texture2D& second = NewTexture(2, 2, 0, green);
    second.AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    EXPECT_EQ(Draw(first.GetTextureID())[0], kRed) << "the stage's own texture";
    EXPECT_EQ(Draw(second.GetTextureID())[0], kGreen);
    EXPECT_EQ(Draw(first.GetTextureID())[0], kRed);
}
