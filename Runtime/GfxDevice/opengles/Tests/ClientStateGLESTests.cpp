// The threaded device's client in front of the core device on the headless context:
// the values the main thread prepares shader values from are the ones the device keeps.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestDisplay.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
    const bool s_NoWindowSystemForClientTests = ChooseGLESTestDisplay();

    // Everything a getter or a shader value answers without asking the render thread.
    struct ReadableState
    {
        std::vector<Vector4f> vectors;
        std::vector<Matrix4x4f> matrices;
        std::vector<std::string> fields;
    };

    std::string Words(const void* data, size_t size)
    {
        std::string text;
        const uint32_t* words = static_cast<const uint32_t*>(data);
        for (size_t i = 0; i < size / 4; ++i)
            text += std::to_string(words[i]) + " ";
        return text;
    }

    ReadableState Read(GfxDevice& device)
    {
        ReadableState state;
        const BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
        for (int i = 0; i < kShaderVecCount; ++i)
            state.vectors.push_back(values.GetVectorParam(i));
        for (int i = 0; i < kShaderMatCount; ++i)
            state.matrices.push_back(values.GetMatrixParam(i));
        const RectT<int> viewport = device.GetViewport(), scissor = device.GetScissorRect();
        const GfxFogParams& fog = device.GetFogParams();
        state.fields = {
            "cull " + std::to_string(device.GetForceCullMode()),
            "user backface " + std::to_string(device.GetUserBackfaceMode()),
            "depth bias " + std::to_string(device.GetGlobalDepthBiasFactor()) + " " + std::to_string(device.GetGlobalDepthBiasUnits()),
            "stencil skipped " + std::to_string(device.GetStencilRefWhenStencilWasSkipped()),
            "fog " + Words(&fog, sizeof(fog)),
            "viewport " + Words(&viewport, sizeof(viewport)),
            "scissor " + std::to_string(device.IsScissorEnabled()) + " " + Words(&scissor, sizeof(scissor)),
            "wireframe " + std::to_string(device.GetWireframe()),
            "sRGB " + std::to_string(device.GetSRGBWrite()),
            "world " + Words(device.GetWorldMatrix().GetPtr(), sizeof(Matrix4x4f)),
            "view " + Words(device.GetViewMatrix().GetPtr(), sizeof(Matrix4x4f)),
            "projection " + Words(device.GetProjectionMatrix().GetPtr(), sizeof(Matrix4x4f)),
            "device projection " + Words(device.GetDeviceProjectionMatrix().GetPtr(), sizeof(Matrix4x4f)),
        };
        return state;
    }

    bool Same(const Vector4f& a, const Vector4f& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }
    bool Same(const Matrix4x4f& a, const Matrix4x4f& b) { return std::memcmp(a.GetPtr(), b.GetPtr(), sizeof(Matrix4x4f)) == 0; }
}

TEST(ClientStateGLES, EveryStateSetterOfTheClientKeepsWhatTheDeviceKeeps)
{
    ASSERT_TRUE(s_NoWindowSystemForClientTests);
    const GraphicsCaps savedCaps = gGraphicsCaps;
    platform::PlatformWindow* window = nullptr;
    GfxDeviceGLES* device = nullptr;
    {
        TestLogCapture quiet;
        device = StartGLESTestDevice(15, 16, 16, window);
    }
    ASSERT_NE(device, nullptr) << "no headless OpenGL context";
    // Without a worker the client calls the device it is given directly, after keeping its copies.
    GfxDeviceClient* client = static_cast<GfxDeviceClient*>(CreateGfxDeviceClient(kGfxRendererOpenGLES3x, kGfxClientNoWorker));
    ASSERT_NE(client, nullptr);
    client->SetRealGfxDevice(device);

    Matrix4x4f view, projection, world;
    view.SetTranslate(Vector3f(1, 2, 3));
    projection.SetPerspective(60.0f, 1.5f, 0.3f, 100.0f);
    world.SetTranslate(Vector3f(0, 5, 0));
    GfxVertexLight point = {};
    point.position[0] = 2.0f;
    point.position[3] = 1.0f;
    point.color[0] = point.color[2] = point.color[3] = 1.0f;
    point.range = 5.0f;
    point.type = kLightPoint;
    GfxFogParams fog = { 1, { 0.5f, 0.25f, 0.125f, 1.0f }, 2.0f, 20.0f, 0.1f };
    // Left out: the stencil reference used when stencil was skipped, which the client keeps
    // for its recordings and never passes on, and wireframe and sRGB writing, which this
    // device cannot switch on while the client answers what it was asked.
    struct Setter { const char* name; std::function<void(GfxDevice&)> set; };
    const Setter kSetters[] = {
        { "SetLODFade", [](GfxDevice& d) { d.SetLODFade(0.55f); } },
        { "SetLODFade full", [](GfxDevice& d) { d.SetLODFade(1.0f); } },
        { "SetAmbient", [](GfxDevice& d) { d.SetAmbient(ColorRGBAf(0.1f, 0.2f, 0.3f, 1.0f)); } },
        { "SetForceCullMode", [](GfxDevice& d) { d.SetForceCullMode(kCullFront); } },
        { "SetUserBackfaceMode", [](GfxDevice& d) { d.SetUserBackfaceMode(true); } },
        { "SetFFLightmapScaleOffset", [](GfxDevice& d) { d.SetFFLightmapScaleOffset(Vector4f(0.5f, 0.25f, 0.125f, 0.75f)); } },
        { "SetProjectionMatrix", [&](GfxDevice& d) { d.SetProjectionMatrix(projection); } },
        { "SetViewMatrix", [&](GfxDevice& d) { d.SetViewMatrix(view); } },
        { "SetWorldMatrix", [&](GfxDevice& d) { d.SetWorldMatrix(world); } },
        { "SetLight", [&](GfxDevice& d) { d.SetLight(3, point); } },
        { "DisableLights", [](GfxDevice& d) { d.DisableLights(2); } },
        { "EnableFFFog", [&](GfxDevice& d) { d.EnableFFFog(fog); } },
        { "DisableFFFog", [](GfxDevice& d) { d.DisableFFFog(); } },
        { "SetGlobalDepthBias", [](GfxDevice& d) { d.SetGlobalDepthBias(1.5f, 2.5f); } },
        { "SetViewport", [](GfxDevice& d) { d.SetViewport(RectT<int>(1, 2, 10, 12)); } },
        { "SetScissorRect", [](GfxDevice& d) { d.SetScissorRect(RectT<int>(3, 4, 5, 6)); } },
        { "DisableScissor", [](GfxDevice& d) { d.DisableScissor(); } },
    };
    for (const Setter& setter : kSetters)
    {
        const ReadableState deviceBefore = Read(*device), clientBefore = Read(*client);
        setter.set(*client);
        const ReadableState deviceAfter = Read(*device), clientAfter = Read(*client);
        // Whatever the call changed on either side, the two now agree on.
        for (int i = 0; i < kShaderVecCount; ++i)
        {
            if (!Same(deviceBefore.vectors[i], deviceAfter.vectors[i]) || !Same(clientBefore.vectors[i], clientAfter.vectors[i]))
            {
                EXPECT_TRUE(Same(deviceAfter.vectors[i], clientAfter.vectors[i]))
                    << setter.name << ": built-in vector " << GetBuiltinVectorParamName(i) << " (" << i << ")";
            }
        }
        for (int i = 0; i < kShaderMatCount; ++i)
        {
            if (!Same(deviceBefore.matrices[i], deviceAfter.matrices[i]) || !Same(clientBefore.matrices[i], clientAfter.matrices[i]))
            {
                EXPECT_TRUE(Same(deviceAfter.matrices[i], clientAfter.matrices[i])) << setter.name << ": built-in matrix " << i;
            }
        }
        for (size_t i = 0; i < deviceAfter.fields.size(); ++i)
        {
            if (deviceBefore.fields[i] != deviceAfter.fields[i] || clientBefore.fields[i] != clientAfter.fields[i])
            {
                EXPECT_EQ(clientAfter.fields[i], deviceAfter.fields[i]) << setter.name;
            }
        }
    }
    // What a cross-fading object's shader reads.
    const Vector4f fade = client->GetBuiltinParamValues().GetVectorParam(kShaderVecLODFade);
    EXPECT_EQ(fade.x, 1.0f);
    EXPECT_EQ(fade.y, 15.0f / 16.0f);

    client->SetRealGfxDevice(nullptr);
    ORLIM_DELETE(client, kMemGfxDevice);
    SetGfxThreadingMode(kGfxThreadingModeDirect);
    StopGLESTestDevice(device, window);
    gGraphicsCaps = savedCaps;
}
