// A cube map of six solid faces made by the project's writer, stored and read back,
// uploaded through each headless GL device on the software rasteriser and sampled
// along each axis: the face a direction looks at is the colour the user sees.
#include "Runtime/GfxDevice/opengl/Tests/HeadlessDeviceFixture.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Tests/Integration/TextureDrawing/TextureStageDrawing.h"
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

        std::vector<Cubemap*> m_Cubes;
        TextureCombinersHandle m_Combiners;
    };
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

    Cubemap* cube = static_cast<Cubemap*>(Object::Produce(Cubemap::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    m_Cubes.push_back(cube);
    ReadObjectFromVector(cube, stored, 0);
    cube->AwakeFromLoad(kDefaultAwakeFromLoad);
    ASSERT_TRUE(cube->IsTextureUploaded());

    struct Case { float x, y, z; int face; };
    const Case kCases[] = { {1, 0, 0, 0}, {-1, 0, 0, 1}, {0, 1, 0, 2}, {0, -1, 0, 3}, {0, 0, 1, 4}, {0, 0, -1, 5} };
    for (const Case& c : kCases)
    {
        const Pixel seen = DrawAlong(cube->GetTextureID(), c.x, c.y, c.z);
        const Pixel expected = {colors[c.face].r, colors[c.face].g, colors[c.face].b, 255};
        EXPECT_EQ(seen, expected) << "along " << c.x << " " << c.y << " " << c.z;
    }
}
