// Lights set up by the light component, drawn for real: a quad facing the viewer lit
// by fixed-function vertex lights on the software rasteriser, read back, on both devices.
#include <gtest/gtest.h>
#include <cmath>
#include <vector>
#include "Runtime/Camera/Light.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxBuffers.h"
#include "Runtime/GfxDevice/opengl/Tests/HeadlessDeviceFixture.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Testing/LightTestScene.h"

namespace
{
    struct LitVertex
    {
        float x, y, z, nx, ny, nz;
    };

    class VertexLightDrawingTest : public HeadlessDeviceTest<16, 16>
    {
    protected:
        void SetUp() override
        {
            HeadlessDeviceTest<16, 16>::SetUp();
            if (m_Device == nullptr)
                return;
            VertexChannelsInfo info = {};
            info.channels[kShaderChannelVertex] = ChannelInfo{ 0, 0, kChannelFormatFloat, 3 };
            info.channels[kShaderChannelNormal] = ChannelInfo{ 0, 12, kChannelFormatFloat, 3 };
            m_Layout = m_Device->GetVertexDeclaration(info);
            const std::vector<LitVertex> quad = { { -1, -1, 0, 0, 0, 1 }, { 1, -1, 0, 0, 0, 1 }, { 1, 1, 0, 0, 0, 1 }, { -1, 1, 0, 0, 0, 1 } };
            m_Vertices = m_Device->CreateVertexBuffer();
            m_Device->UpdateVertexBuffer(m_Vertices, kGfxBufferModeImmutable, kGfxBufferLabelDefault, quad.size() * sizeof(LitVertex), quad.data(), 0);
            // Clockwise on screen, the front face of both devices (the core one culls back
            // faces from the start).
            const uint16_t indices[6] = { 0, 2, 1, 0, 3, 2 };
            m_Indices = m_Device->CreateIndexBuffer();
            m_Device->UpdateIndexBuffer(m_Indices, kGfxBufferModeImmutable, kGfxBufferLabelDefault, sizeof(indices), indices, 0);
            // A white, matte material lit only by the lights: no ambient, no specular.
            m_Device->SetFFLighting(true, false, kColorMatDisabled);
            const GfxMaterialParams material = { { 0, 0, 0, 1 }, { 1, 1, 1, 1 }, { 0, 0, 0, 1 }, { 0, 0, 0, 1 }, 0 };
            m_Device->SetFFMaterial(material);
        }

        void TearDown() override
        {
            m_Scene.Clear();
            if (m_Device != nullptr)
            {
                // Point lights made the falloff texture on this device: it goes with it.
                DestroySingleObject(builtintex::GetAttenuationTexture());
                m_Device->SetFFLighting(false, false, kColorMatDisabled);
                m_Device->DeleteVertexBuffer(m_Vertices);
                m_Device->DeleteIndexBuffer(m_Indices);
            }
            HeadlessDeviceTest<16, 16>::TearDown();
        }

        Pixel DrawCentre()
        {
            m_Device->Clear(7, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
            ChannelAssigns channels;
            channels.Bind(kShaderChannelVertex, kVertexCompVertex);
            channels.Bind(kShaderChannelNormal, kVertexCompNormal);
            VertexStreamSource stream;
            stream.buffer = m_Vertices;
            stream.stride = sizeof(LitVertex);
            DrawBuffersRange range;
            range.topology = kPrimitiveTriangles;
            range.indexCount = 6;
            range.vertexCount = 4;
            m_Device->DrawBuffers(m_Indices, &stream, 1, &range, 1, m_Layout, channels);
            return ReadBack()[8 * kWidth + 8];
        }

        LightTestScene m_Scene;
        VertexDeclaration* m_Layout = nullptr;
        VertexBuffer* m_Vertices = nullptr;
        IndexBuffer* m_Indices = nullptr;
    };

    // Shining along -z, onto the quad's face.
    const Quaternionf kTowardsTheViewer = AxisAngleToQuaternion(Vector3f(0, 1, 0), 3.14159265f);

    // The core device draws the same lights through the program it generates for them.
    class VertexLightDrawingTestOnEachDevice : public OnEachHeadlessDevice<VertexLightDrawingTest>
    {
    };
    INSTANTIATE_HEADLESS_DEVICES(VertexLightDrawingTestOnEachDevice);
}

// The device sends fixed-function lights at half strength (the texture stages double
// them), so a full light reads back at about 128.
TEST_P(VertexLightDrawingTestOnEachDevice, ADirectionalLightOnTheFaceLightsItInItsColour)
{
    Light& light = m_Scene.AddLight(kLightDirectional, Vector3f(0, 0, 5), 10, kTowardsTheViewer);
    light.SetColor(ColorRGBAf(1, 0.5f, 0, 1));
    Light* lights[1] = { &light };
    SetupVertexLights(lights, 1);
    const Pixel lit = DrawCentre();
    EXPECT_NEAR(lit.r, 128, 2) << lit;
    EXPECT_NEAR(lit.g, 64, 2) << lit;
    EXPECT_EQ(lit.b, 0) << lit;

    // Turned away from the face it lights nothing.
    static_cast<Transform*>(light.GetGameObject().QueryComponentTransform())->SetRotation(Quaternionf::identity());
    SetupVertexLights(lights, 1);
    EXPECT_EQ(DrawCentre().r, 0);

    // Half faded, then switched off with every light after the first none.
    static_cast<Transform*>(light.GetGameObject().QueryComponentTransform())->SetRotation(kTowardsTheViewer);
    light.SetupVertexLight(0, 0.5f);
    EXPECT_NEAR(DrawCentre().r, 64, 2);
    SetupVertexLights(lights, 0);
    const Pixel off = DrawCentre();
    EXPECT_EQ(off.r + off.g + off.b, 0) << off;
}

TEST_P(VertexLightDrawingTestOnEachDevice, APointLightFallsOffWithItsRange)
{
    // Lit per vertex: each corner is sqrt(6) from the light, at 1 / (1 + 25 d² / r²) of its
    // colour times the cosine 2 / sqrt(6); the centre takes the corners' value.
    const float cosine = 2.0f / std::sqrt(6.0f);
    struct Case { float range; float expected; };
    for (const Case& c : { Case{ 10.0f, 127.5f * cosine / (1.0f + 25.0f * 6.0f / 100.0f) },
                           Case{ 20.0f, 127.5f * cosine / (1.0f + 25.0f * 6.0f / 400.0f) } })
    {
        Light& light = m_Scene.AddLight(kLightPoint, Vector3f(0, 0, 2), c.range);
        Light* lights[1] = { &light };
        SetupVertexLights(lights, 1);
        EXPECT_NEAR(DrawCentre().r, c.expected, 2.0f) << c.range;
        m_Scene.Clear();
    }
}
