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
#include "Runtime/Testing/DeviceReadableState.h"
#include "Runtime/Testing/LogCapture.h"

using namespace DeviceStateTesting;

namespace
{
    const bool s_NoWindowSystemForClientTests = ChooseGLESTestDisplay();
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
        ExpectSameChanges(setter.name, deviceBefore, Read(*device), clientBefore, Read(*client));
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
