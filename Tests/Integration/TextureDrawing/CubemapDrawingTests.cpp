// Cube maps of six solid faces made by the project's writers (plain and crunched),
// stored and read back, uploaded through each headless GL device on the software
// rasteriser and sampled along each axis: the face a direction looks at is the colour
// the user sees.
#include <cstring>
#include "Runtime/GfxDevice/opengl/Tests/HeadlessDeviceFixture.h"
#include "Runtime/GfxDevice/opengl/Tests/ThreadedHeadlessDevice.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Tests/Integration/TextureDrawing/TextureStageDrawing.h"
#include "Tools/CrunchWriter/CrunchWriter.h"
#include "Tools/DataFolderWriter/RenderingAssetsWriter.h"

namespace
{
    // The fixture owns the cubes its tests make and one combiners handle. DrawTextureStage fills
    // that handle on the first draw, while it is still invalid, and later draws of the same test
    // use it again.
    class CubemapDrawingTest : public HeadlessDeviceTest<16, 16>
    {
    protected:
        // Cubes and combiners go before the base class's TearDown, while the fixture's device is
        // still there to delete them through. The null check matters because googletest calls
        // TearDown even when SetUp has failed.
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
            // All four corners carry the same direction, so interpolation over the quad leaves it
            // unchanged and each pixel samples the same point of the cube.
            const float texCoords[4][3] = {{x, y, z}, {x, y, z}, {x, y, z}, {x, y, z}};
            DrawTextureStage(*m_Device, m_Combiners, cube, kTexDimCUBE, texCoords);
            // One pixel is enough, as the frame is uniform: row 8, column 8 of the 16x16 frame,
            // index 8 * 16 + 8 = 136.
            return ReadBack()[(kHeight / 2) * kWidth + kWidth / 2];
        }

        // The cube comes back without Reset or any image: the caller fills it by InitTexture or by
        // reading a stored form. It is listed at once, so a test that stops at a failed assertion
        // still has it destroyed. The vector holds pointers, so references returned earlier stay
        // valid as it grows.
        Cubemap& ProduceCube()
        {
            Cubemap* cube = static_cast<Cubemap*>(Object::Produce(Cubemap::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
            m_Cubes.push_back(cube);
            return *cube;
        }

        std::vector<Cubemap*> m_Cubes;
        TextureCombinersHandle m_Combiners;
    };

    // A direction and the index of the face it must show, in the usual cube map order +X, -X, +Y,
    // -Y, +Z, -Z. For example (0, -1, 0) looks at face 3, which is yellow in both colour tables
    // here.
    struct Axis { float x, y, z; int face; };
    const Axis kAxes[] = {{1, 0, 0, 0}, {-1, 0, 0, 1}, {0, 1, 0, 2}, {0, -1, 0, 3}, {0, 0, 1, 4}, {0, 0, -1, 5}};

    // 4x4 DXT1 faces with their chains, made by the crunch writer, each face its own colour:
    // 'plain' holds the expanded blocks, 'stored' the stored form of the crunched cube.
    const Pixel kCrunchedFaces[6] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}, {0, 255, 255, 255}, {255, 0, 255, 255}};
    // This returns void because the ASSERT macros leave the function with a plain return. They end
    // only this helper, so a caller has to check HasFatalFailure() before it uses 'plain' or
    // 'stored'.
    void WriteCrunchedCube(Cubemap& plain, dynamic_array<uint8_t>& stored)
    {
        CrunchDescription description;
        description.width = description.height = 4;
        // Sides of 4, 2 and 1: the full chain of a 4x4 face.
        description.levels = 3;
        description.faces = 6;
        description.format = kCrunchDXT1;
        // Pixels are appended face by face, each face with its whole chain before the next one
        // starts: 16, 4 and 1 pixels, 21 a face. Swapping the loops would mix the faces' levels.
        for (int face = 0; face < 6; ++face)
            for (int level = 0; level < 3; ++level)
            {
                const uint8_t color[4] = {kCrunchedFaces[face].r, kCrunchedFaces[face].g, kCrunchedFaces[face].b, kCrunchedFaces[face].a};
                const std::vector<uint8_t> solid = SolidPixels(4 >> level, 4 >> level, color);
                description.pixels.insert(description.pixels.end(), solid.begin(), solid.end());
            }
        const std::vector<uint8_t> stream = WriteCrunchedStream(description);
        const std::vector<uint8_t> blocks = ExpandCrunchedStream(stream);
        // A DXT1 block covers 4x4 texels in 8 bytes, and the 2x2 and 1x1 levels still take a whole
        // block each. That makes 3 * 8 = 24 bytes a face and 144 for the cube. The check also
        // guards the copy below, which takes its length from 'blocks'.
        ASSERT_EQ(blocks.size(), size_t(6 * CalculateImageMipMapSize(4, 4, kTexFormatDXT1)));
        plain.Reset();
        ASSERT_TRUE(plain.InitTexture(4, 4, kTexFormatDXT1, kTextureInitMipMap));
        // One copy fills all faces, which relies on the cube keeping them in the stream's order,
        // each followed by its own smaller levels.
        std::memcpy(plain.GetWritableImageData(), blocks.data(), blocks.size());
        ASSERT_TRUE(WriteCrunchedStoredForm(plain, stream, &stored));
    }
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
    // Listed only after the null check, since TearDown destroys each entry without testing it.
    m_Cubes.push_back(written);
    dynamic_array<uint8_t> stored(kMemTempAlloc);
    WriteObjectToVector(*written, &stored, 0);

    // The drawn cube is a second object filled only from the stored bytes, so a face lost or
    // reordered by writing or reading shows up in the colours.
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
    Cubemap& plain = ProduceCube();
    dynamic_array<uint8_t> stored(kMemTempAlloc);
    WriteCrunchedCube(plain, stored);
    // A failed assertion inside WriteCrunchedCube does not stop this test by itself.
    ASSERT_FALSE(HasFatalFailure());
    Cubemap& crunched = ProduceCube();
    ReadObjectFromVector(&crunched, stored, 0);
    // The cube must still be crunched after reading; otherwise the upload below would not go
    // through the expansion that this test is about.
    ASSERT_EQ(crunched.GetTextureFormat(), kTexFormatDXT1Crunched);
    TestLogCapture log;
    plain.AwakeFromLoad(kDefaultAwakeFromLoad);
    crunched.AwakeFromLoad(kDefaultAwakeFromLoad);
    // The streamed message is evaluated only when the expectation fails, so Messages()[0] is not
    // reached with an empty list.
    EXPECT_TRUE(log.Messages().empty()) << log.Messages()[0];
    ASSERT_TRUE(crunched.IsTextureUploaded());

    for (const Axis& c : kAxes)
    {
        const Pixel seen = DrawAlong(crunched.GetTextureID(), c.x, c.y, c.z);
        // Agreement with the plain cube alone would also hold if both were wrong in the same way,
        // so the next check compares with the colour table. Exact equality is possible there
        // because channels of 0 and 255 survive DXT1's 5:6:5 end colours unchanged.
        EXPECT_EQ(seen, DrawAlong(plain.GetTextureID(), c.x, c.y, c.z)) << "along " << c.x << " " << c.y << " " << c.z;
        EXPECT_EQ(seen, kCrunchedFaces[c.face]) << "along " << c.x << " " << c.y << " " << c.z;
    }
}

namespace
{
    class CubemapThreadedDrawingTest : public ::testing::Test
    {
    protected:
        void SetUp() override { ASSERT_TRUE(m_Device.Start(16, 16)) << "no headless OpenGL context behind the threaded client"; }
        // Release comes first because a test may have stopped between Hold and its own Release,
        // leaving the render thread held while the clean-up needs it. The combiners are deleted
        // through the client, so that has to happen before Stop.
        void TearDown() override
        {
            m_Device.Release();
            for (Cubemap* cube : m_Cubes)
                DestroySingleObject(cube);
            m_Device.Client().DeleteTextureCombiners(m_Combiners);
            m_Device.Stop();
        }

        Pixel DrawAlong(TextureID cube, float x, float y, float z)
        {
            const float texCoords[4][3] = {{x, y, z}, {x, y, z}, {x, y, z}, {x, y, z}};
            DrawTextureStage(m_Device.Client(), m_Combiners, cube, kTexDimCUBE, texCoords);
            return m_Device.ReadBack()[8 * 16 + 8];
        }

        ThreadedHeadlessDevice m_Device;
        std::vector<Cubemap*> m_Cubes;
        TextureCombinersHandle m_Combiners;
    };
}

// The faces expanded from the crunch stream are a temporary of the upload: the render
// thread, held back until the upload has returned and the temporary's memory has been
// handed out again and overwritten, still uploads every face whole.
TEST_F(CubemapThreadedDrawingTest, ACrunchedCubeUploadedBehindTheRenderThreadShowsEveryFace)
{
    // This cube is never uploaded here: it serves to write the stored form and to give the size of
    // the expanded faces.
    Cubemap* plain = static_cast<Cubemap*>(Object::Produce(Cubemap::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    m_Cubes.push_back(plain);
    dynamic_array<uint8_t> stored(kMemTempAlloc);
    WriteCrunchedCube(*plain, stored);
    ASSERT_FALSE(HasFatalFailure());
    Cubemap* crunched = static_cast<Cubemap*>(Object::Produce(Cubemap::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    m_Cubes.push_back(crunched);
    ReadObjectFromVector(crunched, stored, 0);
    ASSERT_EQ(crunched->GetTextureFormat(), kTexFormatDXT1Crunched);

    // From here the upload's commands wait, so the render thread cannot read the faces before the
    // memory behind them is used again.
    m_Device.Hold();
    {
        TestLogCapture log;
        crunched->AwakeFromLoad(kDefaultAwakeFromLoad);
        EXPECT_TRUE(log.Messages().empty()) << log.Messages()[0];
    }
    ASSERT_TRUE(crunched->IsTextureUploaded());
    // Blocks of the expanded faces' size, as the next temporaries would take them: all
    // zero, black DXT1 blocks.
    std::vector<void*> reused;
    // Sixteen blocks are taken to make it likely that one of them lands on the freed temporary. An
    // upload that still pointed there would then show black instead of the face's colour.
    for (int i = 0; i < 16; ++i)
    {
        reused.push_back(ORLIM_MALLOC(kMemTempAlloc, plain->GetSharedTextureData()->GetImagesSize()));
        std::memset(reused.back(), 0, plain->GetSharedTextureData()->GetImagesSize());
    }
    // The thread has to run again before the draws, since each of them reads the frame back.
    m_Device.Release();
    for (const Axis& c : kAxes)
        EXPECT_EQ(DrawAlong(crunched->GetTextureID(), c.x, c.y, c.z), kCrunchedFaces[c.face]) << "along " << c.x << " " << c.y << " " << c.z;
    // Freed only after the last draw, so the zeroed memory stays in place while the faces are
    // uploaded and sampled.
    for (void* block : reused)
        ORLIM_FREE(kMemTempAlloc, block);
}
