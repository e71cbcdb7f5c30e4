// Cube maps of six solid faces made by the project's writers (plain and crunched),
// stored and read back, uploaded through each headless GL device on the software
// rasteriser and sampled along each axis: the face a direction looks at is the colour
// the user sees.
#include <cstring>
#include "Runtime/GfxDevice/opengl/Tests/HeadlessDeviceFixture.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Tests/Integration/TextureDrawing/TextureStageDrawing.h"
#include "Tools/CrunchWriter/CrunchWriter.h"
#include "Tools/DataFolderWriter/RenderingAssetsWriter.h"

namespace
{
    class CubemapDrawingTest : public HeadlessDeviceTest<16, 16>
    {
    protected:
        void TearDown() override
        {
            for (Cubemap* cube : m_Cubes)
                DestroySingleObject(cube);
            if (m_Device != nullptr)
                m_Device->DeleteTextureCombiners(m_Combiners);
            HeadlessDeviceTest<16, 16>::TearDown();
        }

        // The whole frame samples the cube along one direction.
        Pixel DrawAlong(TextureID cube, float x, float y, float z)
        {
            const float texCoords[4][3] = {{x, y, z}, {x, y, z}, {x, y, z}, {x, y, z}};
            DrawTextureStage(*m_Device, m_Combiners, cube, kTexDimCUBE, texCoords);
            return ReadBack()[(kHeight / 2) * kWidth + kWidth / 2];
        }

        Cubemap& ProduceCube()
        {
            Cubemap* cube = static_cast<Cubemap*>(Object::Produce(Cubemap::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
            m_Cubes.push_back(cube);
            return *cube;
        }

        std::vector<Cubemap*> m_Cubes;
        TextureCombinersHandle m_Combiners;
    };

    struct Axis { float x, y, z; int face; };
    const Axis kAxes[] = {{1, 0, 0, 0}, {-1, 0, 0, 1}, {0, 1, 0, 2}, {0, -1, 0, 3}, {0, 0, 1, 4}, {0, 0, -1, 5}};
}

namespace
{
class CubemapDrawingTestOnEachDevice : public OnEachHeadlessDevice<CubemapDrawingTest>
{
};
INSTANTIATE_HEADLESS_DEVICES(CubemapDrawingTestOnEachDevice);
}

TEST_P(CubemapDrawingTestOnEachDevice, EachDirectionShowsTheColourOfTheFaceItLooksAt)
{
    const ColorRGBA32 colors[6] = {ColorRGBA32(255, 0, 0, 255), ColorRGBA32(0, 255, 0, 255), ColorRGBA32(0, 0, 255, 255),
                                   ColorRGBA32(255, 255, 0, 255), ColorRGBA32(0, 255, 255, 255), ColorRGBA32(255, 0, 255, 255)};
    Cubemap* written = CreateSolidCubemap(4, colors, false);
    ASSERT_NE(written, nullptr);
    m_Cubes.push_back(written);
    dynamic_array<uint8_t> stored(kMemTempAlloc);
    WriteObjectToVector(*written, &stored, 0);

    Cubemap* cube = &ProduceCube();
    ReadObjectFromVector(cube, stored, 0);
    cube->AwakeFromLoad(kDefaultAwakeFromLoad);
    ASSERT_TRUE(cube->IsTextureUploaded());

    for (const Axis& c : kAxes)
    {
        const Pixel seen = DrawAlong(cube->GetTextureID(), c.x, c.y, c.z);
        const Pixel expected = {colors[c.face].r, colors[c.face].g, colors[c.face].b, 255};
        EXPECT_EQ(seen, expected) << "along " << c.x << " " << c.y << " " << c.z;
    }
}

TEST_P(CubemapDrawingTestOnEachDevice, ACrunchedCubeShowsTheFaceEachDirectionLooksAtAsItsPlainUploadDoes)
{
    // 4x4 DXT1 faces with their chains, made by the crunch writer, each face its own colour.
    const Pixel kFaces[6] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}, {0, 255, 255, 255}, {255, 0, 255, 255}};
    CrunchDescription description;
    description.width = description.height = 4;
    description.levels = 3;
    description.faces = 6;
    description.format = kCrunchDXT1;
    for (int face = 0; face < 6; ++face)
        for (int level = 0; level < 3; ++level)
        {
            const uint8_t color[4] = {kFaces[face].r, kFaces[face].g, kFaces[face].b, kFaces[face].a};
            const std::vector<uint8_t> solid = SolidPixels(4 >> level, 4 >> level, color);
            description.pixels.insert(description.pixels.end(), solid.begin(), solid.end());
        }
    const std::vector<uint8_t> stream = WriteCrunchedStream(description);
    const std::vector<uint8_t> blocks = ExpandCrunchedStream(stream);
    ASSERT_EQ(blocks.size(), size_t(6 * CalculateImageMipMapSize(4, 4, kTexFormatDXT1)));

    // The plain cube of the same blocks, and the crunched one read from its stored form.
    Cubemap& plain = ProduceCube();
    plain.Reset();
    ASSERT_TRUE(plain.InitTexture(4, 4, kTexFormatDXT1, kTextureInitMipMap));
    std::memcpy(plain.GetWritableImageData(), blocks.data(), blocks.size());
    dynamic_array<uint8_t> stored(kMemTempAlloc);
    ASSERT_TRUE(WriteCrunchedStoredForm(plain, stream, &stored));
    Cubemap& crunched = ProduceCube();
    ReadObjectFromVector(&crunched, stored, 0);
    ASSERT_EQ(crunched.GetTextureFormat(), kTexFormatDXT1Crunched);
    TestLogCapture log;
    plain.AwakeFromLoad(kDefaultAwakeFromLoad);
    crunched.AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_TRUE(log.Messages().empty()) << log.Messages()[0];
    ASSERT_TRUE(crunched.IsTextureUploaded());

    for (const Axis& c : kAxes)
    {
        const Pixel seen = DrawAlong(crunched.GetTextureID(), c.x, c.y, c.z);
        EXPECT_EQ(seen, DrawAlong(plain.GetTextureID(), c.x, c.y, c.z)) << "along " << c.x << " " << c.y << " " << c.z;
        EXPECT_EQ(seen, kFaces[c.face]) << "along " << c.x << " " << c.y << " " << c.z;
    }
}
