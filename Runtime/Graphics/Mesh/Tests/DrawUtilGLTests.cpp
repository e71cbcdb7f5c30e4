// Mesh drawing on the headless devices, read back pixel by pixel.

#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/opengl/Tests/HeadlessDeviceFixture.h"
#include "Runtime/Graphics/DrawUtil.h"
#include "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Shaders/GraphicsHelper.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"

namespace
{
    class DrawUtilGLTest : public HeadlessDeviceTest<32, 32>
    {
    protected:
        // The cached vertex formats hold declarations of this test's device, which goes with it.
        void TearDown() override
        {
            GetMeshVertexFormatManager().ReleaseAll();
            HeadlessDeviceTest<32, 32>::TearDown();
        }
    };

    class DrawUtilGLTestOnEachDevice : public OnEachHeadlessDevice<DrawUtilGLTest>
    {
    };
    INSTANTIATE_HEADLESS_DEVICES(DrawUtilGLTestOnEachDevice);
}

TEST_P(DrawUtilGLTestOnEachDevice, TheClampedSubMeshIsTheOneOnScreen)
{
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(Mesh::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    ASSERT_NE(mesh, nullptr);
    mesh->Reset();
    // Clip space: sub-mesh 0 the lower-right half of the screen, sub-mesh 1 the upper-left half.
    const Vector3f positions[4] = { Vector3f(-1, -1, 0), Vector3f(1, -1, 0), Vector3f(1, 1, 0), Vector3f(-1, 1, 0) };
    mesh->SetVertices(positions, 4);
    mesh->SetSubMeshCount(2, false);
    // Clockwise on screen, the front face of both devices (the core one culls back faces
    // from the start).
    const uint16_t lowerRight[3] = {0, 2, 1};
    const uint16_t upperLeft[3] = {0, 3, 2};
    mesh->SetIndices(lowerRight, 3, 0, kPrimitiveTriangles);
    mesh->SetIndices(upperLeft, 3, 1, kPrimitiveTriangles);

    m_Device->SetWorldMatrix(Matrix4x4f::identity);
    m_Device->SetViewMatrix(Matrix4x4f::identity);
    m_Device->SetProjectionMatrix(Matrix4x4f::identity);
    m_Device->SetFFColor(ColorRGBAf(0, 1, 0, 1));
    m_Device->Clear(7, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    ChannelAssigns channels;
    channels.Bind(kShaderChannelVertex, kVertexCompVertex);
    DrawUtil::DrawMeshRaw(channels, *mesh, 7, 0);

    const std::vector<Pixel> pixels = ReadBack();
    const Pixel green{ 0, 255, 0, 255 };
    const Pixel black{ 0, 0, 0, 255 };
    EXPECT_EQ(pixels[28 * kWidth + 3], green) << "upper left";
    EXPECT_EQ(pixels[3 * kWidth + 28], black) << "lower right";
    DestroySingleObject(mesh);
}

TEST_P(DrawUtilGLTestOnEachDevice, ACommandBufferClearAndAQuadReachTheScreen)
{
    RenderingCommandBuffer* buffer = ORLIM_NEW(RenderingCommandBuffer, kMemRenderer)();
    buffer->AddClearRenderTarget(7, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
    Techne::ShaderPassContext context;
    buffer->ExecuteCommandBuffer(context);
    buffer->Release();
    const Pixel red{ 255, 0, 0, 255 };
    EXPECT_EQ(ReadBack()[16 * kWidth + 16], red);

    // The quad lies in the unit square: with a unit orthographic projection it covers the
    // left half when squeezed by the world matrix, and leaves the right half cleared.
    Matrix4x4f ortho;
    ortho.SetOrtho(0, 1, 0, 1, -1, 100);
    m_Device->SetProjectionMatrix(ortho);
    m_Device->SetViewMatrix(Matrix4x4f::identity);
    Matrix4x4f half;
    half.SetScale(Vector3f(0.5f, 1, 1));
    m_Device->SetWorldMatrix(half);
    ChannelAssigns channels;
    channels.Bind(kShaderChannelVertex, kVertexCompVertex);
    GraphicsHelper::DrawQuad(*m_Device, &channels, false, 1, 1);
    const std::vector<Pixel> pixels = ReadBack();
    const Pixel white{ 255, 255, 255, 255 };
    EXPECT_EQ(pixels[16 * kWidth + 4], white) << "left";
    EXPECT_EQ(pixels[16 * kWidth + 28], red) << "right";
}

TEST_F(DrawUtilGLTest, ATextMeshGoesThroughTheDynamicBufferOnTheLegacyDevice)
{
    ASSERT_EQ(m_Device->GetRenderer(), kGfxRendererOpenGL);
    // Clip space: the text mesh covers the right half, a plain mesh drawn first the upper-left quarter.
    auto make = [](const Vector3f* positions) {
        Mesh* mesh = static_cast<Mesh*>(Object::Produce(Mesh::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        mesh->Reset();
        mesh->SetVertices(positions, 4);
        const uint16_t indices[6] = { 0, 1, 2, 0, 2, 3 };
        mesh->SetIndices(indices, 6, 0, kPrimitiveTriangles);
        return mesh;
    };
    const Vector3f right[4] = { Vector3f(0, -1, 0), Vector3f(1, -1, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0) };
    const Vector3f quarter[4] = { Vector3f(-1, 0, 0), Vector3f(0, 0, 0), Vector3f(0, 1, 0), Vector3f(-1, 1, 0) };
    Mesh* text = make(right);
    Mesh* plain = make(quarter);

    m_Device->SetWorldMatrix(Matrix4x4f::identity);
    m_Device->SetViewMatrix(Matrix4x4f::identity);
    m_Device->SetProjectionMatrix(Matrix4x4f::identity);
    m_Device->SetFFColor(ColorRGBAf(0, 0, 1, 1));
    m_Device->Clear(7, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    ChannelAssigns channels;
    channels.Bind(kShaderChannelVertex, kVertexCompVertex);
    DrawUtil::DrawMeshRaw(channels, *plain, 0, 0);
    DrawUtil::DrawTextMeshRaw(channels, *text, 1u << kShaderChannelVertex);

    const std::vector<Pixel> pixels = ReadBack();
    const Pixel blue{ 0, 0, 255, 255 };
    EXPECT_EQ(pixels[16 * kWidth + 28], blue) << "right: the text mesh";
    EXPECT_EQ(pixels[28 * kWidth + 3], blue) << "upper left: the plain mesh";
    EXPECT_EQ(pixels[3 * kWidth + 3], (Pixel{ 0, 0, 0, 255 })) << "lower left";
    DestroySingleObject(text);
    DestroySingleObject(plain);
}
