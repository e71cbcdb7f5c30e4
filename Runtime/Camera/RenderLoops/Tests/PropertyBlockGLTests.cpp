// Material property blocks on the headless legacy device: renderers and command-buffer
// draws that share one material draw with their own blocks' values, read back.

#include <gtest/gtest.h>
#include "Runtime/Camera/RenderLoops/Tests/RenderLoopTestScene.h"
#include "Runtime/Graphics/CommandBuffer/RenderEventsContext.h"
#include "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"

using namespace RenderLoopTesting;

namespace
{
    const ColorRGBAf kBackground(0, 0, 0, 1), kMaterialGreen(0, 1, 0, 1), kBlockRed(1, 0, 0, 1), kBlockBlue(0, 0, 1, 1);
    const Pixel kBackgroundShown = {0, 0, 0, 255}, kMaterialShown = {0, 255, 0, 255}, kRedShown = {255, 0, 0, 255};
    const Pixel kBlueShown = {0, 0, 255, 255};

    class PropertyBlockTest : public SceneTest<32, 32>
    {
    protected:
        void SetUp() override
        {
            SceneTest<32, 32>::SetUp();
            InitRenderBufferManager();
        }

        void TearDown() override
        {
            if (m_Buffer != nullptr)
                m_Buffer->Release();
            SceneTest<32, 32>::TearDown();
            GetRenderBufferManager().Cleanup();
            CleanupRenderBufferManager();
        }

        static void SetColorBlock(Renderer& renderer, const ColorRGBAf& color)
        {
            MaterialPropertyBlock block;
            block.AddPropertyColor(Techne::FastPropertyName("_Color"), color);
            renderer.SetPropertyBlock(block);
        }

        RenderingCommandBuffer* m_Buffer = nullptr;
    };
}

namespace
{
class PropertyBlockTestOnEachDevice : public OnEachHeadlessDevice<PropertyBlockTest>
{
};
INSTANTIATE_HEADLESS_DEVICES(PropertyBlockTestOnEachDevice);
}

// Three squares of one green material, left to right: a red block, no block, a blue block.
// One unit at the squares' distance is about 5.5 pixels.
TEST_P(PropertyBlockTestOnEachDevice, RenderersSharingAMaterialDrawWithTheirOwnBlocksColour)
{
    Camera& camera = AddCamera(Vector3f(0, 0, -5), kBackground);
    Orlim::Material& material = NewMaterial(NewShader(SolidShader("Test/Solid")), kMaterialGreen);
    Mesh& square = NewSquare(0.5f);
    MeshRenderer& left = AddMeshRenderer(Vector3f(-2, 0, 0), square, material);
    AddMeshRenderer(Vector3f(0, 0, 0), square, material);
    MeshRenderer& right = AddMeshRenderer(Vector3f(2, 0, 0), square, material);
    SetColorBlock(left, kBlockRed);
    SetColorBlock(right, kBlockBlue);

    // Twice: the second frame starts with the uniform the first one left behind.
    for (int frame = 0; frame < 2; ++frame)
    {
        RenderFrame(camera);
        const std::vector<Pixel> pixels = ReadBack();
        EXPECT_EQ(At(pixels, 5, 16), kRedShown) << "left, its block's colour; frame " << frame;
        EXPECT_EQ(At(pixels, 16, 16), kMaterialShown) << "middle, the material's colour; frame " << frame;
        EXPECT_EQ(At(pixels, 27, 16), kBlueShown) << "right, its block's colour; frame " << frame;
        EXPECT_EQ(At(pixels, 10, 16), kBackgroundShown) << "between the squares; frame " << frame;
    }
}

TEST_P(PropertyBlockTestOnEachDevice, ACommandBufferDrawWithABlockDrawsWithTheBlocksColour)
{
    Camera& camera = AddCamera(Vector3f(0, 0, -5), kBackground);
    Orlim::Material& material = NewMaterial(NewShader(SolidShader("Test/Solid", "ZTest Always")), kMaterialGreen);
    Mesh& square = NewSquare(0.5f);
    m_Buffer = ORLIM_NEW(RenderingCommandBuffer, kMemRenderer)();
    MaterialPropertyBlock red;
    red.AddPropertyColor(Techne::FastPropertyName("_Color"), kBlockRed);
    Matrix4x4f leftMatrix, rightMatrix;
    leftMatrix.SetTranslate(Vector3f(-2, 0, 0));
    rightMatrix.SetTranslate(Vector3f(2, 0, 0));
    m_Buffer->AddDrawMesh(leftMatrix, &square, &material, 0, -1, &red);
    m_Buffer->AddDrawMesh(Matrix4x4f::identity, &square, &material, 0, -1, nullptr);
    m_Buffer->AddDrawMesh(rightMatrix, &square, &material, 0, -1, &red);
    camera.GetRenderEventsContext().AddCommandBuffer(kCameraEventAfterEverything, m_Buffer);

    RenderFrame(camera);
    const std::vector<Pixel> pixels = ReadBack();
    EXPECT_EQ(At(pixels, 5, 16), kRedShown) << "left, drawn with the block";
    EXPECT_EQ(At(pixels, 16, 16), kMaterialShown) << "middle, drawn without one";
    EXPECT_EQ(At(pixels, 27, 16), kRedShown) << "right, drawn with the block";
    camera.GetRenderEventsContext().RemoveCommandBuffers(kCameraEventAfterEverything);
}

// A frame shows the blocks it was drawn with: a block set anew after the frame is drawn and
// before it is shown changes only the frames after it (behind the render thread the draw is
// made when the thread reaches it).
TEST_P(PropertyBlockTestOnEachDevice, ABlockSetAfterAFrameIsDrawnLeavesThatFrameAsDrawn)
{
    Camera& camera = AddCamera(Vector3f(0, 0, -5), kBackground);
    Orlim::Material& material = NewMaterial(NewShader(SolidShader("Test/Solid")), kMaterialGreen);
    Mesh& square = NewSquare(0.5f);
    MeshRenderer& left = AddMeshRenderer(Vector3f(-2, 0, 0), square, material);
    SetColorBlock(left, kBlockRed);

    RenderFrame(camera);
    SetColorBlock(left, kBlockBlue);
    EXPECT_EQ(At(ReadBack(), 5, 16), kRedShown) << "the frame drawn with the red block";
    RenderFrame(camera);
    left.ClearPropertyBlock();
    EXPECT_EQ(At(ReadBack(), 5, 16), kBlueShown) << "the frame drawn with the blue block, cleared after";
    RenderFrame(camera);
    EXPECT_EQ(At(ReadBack(), 5, 16), kMaterialShown) << "the frame drawn without a block";
}
