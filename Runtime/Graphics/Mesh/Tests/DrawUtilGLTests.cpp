// Mesh drawing on the headless legacy device, read back pixel by pixel.

#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/opengl/Tests/HeadlessDeviceFixture.h"
#include "Runtime/Graphics/DrawUtil.h"
#include "Runtime/Graphics/Mesh/Mesh.h"

namespace
{
    typedef HeadlessDeviceTest<32, 32> DrawUtilGLTest;
}

TEST_F(DrawUtilGLTest, TheClampedSubMeshIsTheOneOnScreen)
{
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(Mesh::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    ASSERT_NE(mesh, nullptr);
    mesh->Reset();
    // Clip space: sub-mesh 0 the lower-right half of the screen, sub-mesh 1 the upper-left half.
    const Vector3f positions[4] = { Vector3f(-1, -1, 0), Vector3f(1, -1, 0), Vector3f(1, 1, 0), Vector3f(-1, 1, 0) };
    mesh->SetVertices(positions, 4);
    mesh->SetSubMeshCount(2, false);
    const uint16_t lowerRight[3] = {0, 1, 2};
    const uint16_t upperLeft[3] = {0, 2, 3};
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
