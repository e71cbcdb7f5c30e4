// Crunched textures made by the project's crunch writer, stored and read back, uploaded
// through the legacy OpenGL device on the software rasteriser and drawn: what the user
// sees is what the plain upload of the same blocks shows, level by level and face by face.
#include <cstring>
#include "Runtime/GfxDevice/opengl/Tests/HeadlessDeviceFixture.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Tests/Integration/TextureDrawing/TextureStageDrawing.h"
#include "Tools/CrunchWriter/CrunchWriter.h"

namespace
{
    // Both tests follow one path: describe pixels, have the crunch writer make a stream, expand
    // that stream into plain blocks, and upload both forms to compare what they draw. The fixture
    // owns the textures and the combiners that the draws share.
    class CrunchedTextureDrawingTest : public HeadlessDeviceTest<16, 16>
    {
    protected:
        void TearDown() override
        {
            // Cubemaps are in this list too, held through their Texture2D base.
            for (Texture2D* texture : m_Textures)
                DestroySingleObject(texture);
            // TearDown also runs when no device came up, and the combiners can only be deleted
            // through one.
            if (m_Device != nullptr)
                m_Device->DeleteTextureCombiners(m_Combiners);
            // The limit is static state of Texture, so a value left by one test, even one that
            // stopped at a failed assertion, would reach the next.
            Texture::SetMasterTextureLimit(0, false);
            HeadlessDeviceTest<16, 16>::TearDown();
        }

        template<class T> T& Produce()
        {
            T* texture = static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
            // Tracked as soon as it exists, so TearDown destroys it however the test ends. T must
            // derive from Texture2D to fit the list.
            m_Textures.push_back(texture);
            texture->Reset();
            return *texture;
        }

        // A texture of the plain blocks, and the crunched one read from its stored form.
        template<class T> T& Crunched(T& plain, const std::vector<uint8_t>& stream)
        {
            dynamic_array<uint8_t> stored(kMemTempAlloc);
            // EXPECT rather than ASSERT, because a fatal assertion can't return from a function
            // that yields a reference.
            EXPECT_TRUE(WriteCrunchedStoredForm(plain, stream, &stored));
            T& crunched = Produce<T>();
            ReadObjectFromVector(&crunched, stored, 0);
            return crunched;
        }

        std::vector<Pixel> Draw(TextureID texture)
        {
            // The texture spans the target once, so a 16x16 texture gives one texel a pixel. The
            // third coordinate matters only to cubes.
            const float texCoords[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
            DrawTextureStage(*m_Device, m_Combiners, texture, 2, texCoords);
            return ReadBack();
        }

        Pixel DrawAlong(TextureID cube, float x, float y, float z)
        {
            // All four corners carry the same direction, so interpolation leaves it constant and
            // the whole quad samples one point of the cube. The centre pixel, 8 * 16 + 8 = 136,
            // then stands for all of it.
            const float texCoords[4][3] = {{x, y, z}, {x, y, z}, {x, y, z}, {x, y, z}};
            DrawTextureStage(*m_Device, m_Combiners, cube, kTexDimCUBE, texCoords);
            return ReadBack()[(kHeight / 2) * kWidth + kWidth / 2];
        }

        std::vector<Texture2D*> m_Textures;
        TextureCombinersHandle m_Combiners;
    };

    // Every channel is 0 or 255, which the 5 and 6 bit endpoints of DXT blocks hold exactly. That
    // is why the tests can compare for equality without a tolerance.
    const Pixel kSolidRed = {255, 0, 0, 255}, kSolidGreen = {0, 255, 0, 255}, kSolidBlue = {0, 0, 255, 255}, kSolidWhite = {255, 255, 255, 255};
    const Pixel kSolidYellow = {255, 255, 0, 255}, kSolidCyan = {0, 255, 255, 255}, kSolidMagenta = {255, 0, 255, 255};

    // Pixels are only ever appended, so the order of the calls is the layout of the description:
    // larger levels first, and for a cube one face after another.
    void AppendSolid(std::vector<uint8_t>& pixels, int width, int height, const Pixel& p)
    {
        const uint8_t color[4] = {p.r, p.g, p.b, p.a};
        const std::vector<uint8_t> solid = SolidPixels(width, height, color);
        pixels.insert(pixels.end(), solid.begin(), solid.end());
    }
}

TEST_F(CrunchedTextureDrawingTest, ACrunchedTextureShowsTheBlocksOfItsPlainUploadAtEveryLevel)
{
    // 16x16 DXT5 with its chain: level 0 four quadrants (row 0 at the bottom), level 1
    // green, level 2 blue, the rest white.
    const Pixel kQuadrants[4] = {kSolidRed, kSolidGreen, kSolidBlue, kSolidWhite};
    CrunchDescription description;
    description.width = description.height = 16;
    // 16, 8, 4, 2 and 1 pixels wide.
    description.levels = 5;
    description.format = kCrunchDXT5;
    // Pixel 3,12 takes index 1 * 2 + 0 = 2, blue. The edges at 8 fall on 4x4 block borders, so no
    // block mixes two colours.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            AppendSolid(description.pixels, 1, 1, kQuadrants[(y / 8) * 2 + x / 8]);
    const Pixel kLevels[4] = {kSolidGreen, kSolidBlue, kSolidWhite, kSolidWhite};
    for (int level = 1; level < 5; ++level)
        AppendSolid(description.pixels, 16 >> level, 16 >> level, kLevels[level - 1]);
    const std::vector<uint8_t> stream = WriteCrunchedStream(description);
    const std::vector<uint8_t> blocks = ExpandCrunchedStream(stream);
    // Levels below 4x4 still take a whole block: 16 + 4 + 1 + 1 + 1 = 23 blocks of 16 bytes, 368
    // in all. The copy into the plain texture relies on this size.
    ASSERT_EQ(blocks.size(), size_t(CalculateImageMipMapSize(16, 16, kTexFormatDXT5)));

    Texture2D& plain = Produce<Texture2D>();
    ASSERT_TRUE(plain.InitTexture(16, 16, kTexFormatDXT5, kTextureInitMipMap));
    std::memcpy(plain.GetWritableImageData(), blocks.data(), blocks.size());
    Texture2D& crunched = Crunched(plain, stream);
    // Nearest filtering and clamping keep neighbouring quadrants and opposite borders from
    // blending into a pixel, which the exact comparison below needs.
    for (Texture2D* texture : {&plain, &crunched})
    {
        texture->GetSettings().m_FilterMode = kTexFilterNearest;
        texture->GetSettings().m_WrapMode = kTexWrapClamp;
    }
    ASSERT_EQ(crunched.GetTextureFormat(), kTexFormatDXT5Crunched);
    // Capture starts before the textures awake, so that anything logged while they load and upload
    // is seen. The message is indexed only when the expectation fails, when there is at least one.
    TestLogCapture log;
    plain.AwakeFromLoad(kDefaultAwakeFromLoad);
    crunched.AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_TRUE(log.Messages().empty()) << log.Messages()[0];
    ASSERT_TRUE(crunched.IsTextureUploaded());

    std::vector<Pixel> seen = Draw(crunched.GetTextureID());
    EXPECT_EQ(seen, Draw(plain.GetTextureID()));
    // Matching the plain texture isn't enough, since both could be wrong alike; the colours are
    // also checked against the source.
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            ASSERT_EQ(seen[y * kWidth + x], kQuadrants[(y / 8) * 2 + x / 8]) << x << "," << y;

    // The master texture limit sends level 1 as the top: the chain came through in place.
    Texture::SetMasterTextureLimit(1, false);
    // Both go up again under the new limit, so the draws compare like with like.
    plain.UploadTexture(true);
    crunched.UploadTexture(true);
    seen = Draw(crunched.GetTextureID());
    EXPECT_EQ(seen, Draw(plain.GetTextureID()));
    // Pixel 7,5 lies in the red quadrant of level 0, so green here can only come from level 1.
    EXPECT_EQ(seen[5 * kWidth + 7], kSolidGreen);
    EXPECT_TRUE(log.Messages().empty()) << log.Messages()[0];
}

TEST_F(CrunchedTextureDrawingTest, ACrunchedCubeShowsTheFaceEachDirectionLooksAt)
{
    // 4x4 DXT1 faces with their chains, each face its own colour.
    const Pixel kFaces[6] = {kSolidRed, kSolidGreen, kSolidBlue, kSolidYellow, kSolidCyan, kSolidMagenta};
    CrunchDescription description;
    description.width = description.height = 4;
    description.levels = 3;
    description.faces = 6;
    description.format = kCrunchDXT1;
    // Each face's whole chain comes before the next face: 16 + 4 + 1 = 21 pixels a face, 126 in
    // all.
    for (int face = 0; face < 6; ++face)
        for (int level = 0; level < 3; ++level)
            AppendSolid(description.pixels, 4 >> level, 4 >> level, kFaces[face]);
    const std::vector<uint8_t> stream = WriteCrunchedStream(description);
    const std::vector<uint8_t> blocks = ExpandCrunchedStream(stream);
    // Each of the three levels fits one 8-byte block, so a face takes 24 bytes and the cube 144.
    ASSERT_EQ(blocks.size(), size_t(6 * CalculateImageMipMapSize(4, 4, kTexFormatDXT1)));

    Cubemap& plain = Produce<Cubemap>();
    ASSERT_TRUE(plain.InitTexture(4, 4, kTexFormatDXT1, kTextureInitMipMap));
    std::memcpy(plain.GetWritableImageData(), blocks.data(), blocks.size());
    Cubemap& crunched = Crunched(plain, stream);
    ASSERT_EQ(crunched.GetTextureFormat(), kTexFormatDXT1Crunched);
    TestLogCapture log;
    plain.AwakeFromLoad(kDefaultAwakeFromLoad);
    crunched.AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_TRUE(log.Messages().empty()) << log.Messages()[0];
    ASSERT_TRUE(crunched.IsTextureUploaded());

    struct Case { float x, y, z; int face; };
    // Faces are numbered +x, -x, +y, -y, +z, -z, the order their pixels were appended in. A
    // direction along an axis meets the middle of its face, far from the edges where another
    // colour begins.
    const Case kCases[] = {{1, 0, 0, 0}, {-1, 0, 0, 1}, {0, 1, 0, 2}, {0, -1, 0, 3}, {0, 0, 1, 4}, {0, 0, -1, 5}};
    for (const Case& c : kCases)
    {
        const Pixel seen = DrawAlong(crunched.GetTextureID(), c.x, c.y, c.z);
        EXPECT_EQ(seen, DrawAlong(plain.GetTextureID(), c.x, c.y, c.z)) << "along " << c.x << " " << c.y << " " << c.z;
        EXPECT_EQ(seen, kFaces[c.face]) << "along " << c.x << " " << c.y << " " << c.z;
    }
}
