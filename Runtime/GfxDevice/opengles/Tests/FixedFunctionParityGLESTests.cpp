// Fixed-function lighting on the core device against the legacy device: the same draws
// through the same device operations on the headless context, the pixels read back and
// the values a program would read compared.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>
#include "PlatformDependent/OSX/GLContextOSX.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxBuffers.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengl/GfxDeviceGL.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestDisplay.h"
#include "Runtime/GfxDevice/opengles/Tests/TexturedStageGLES.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
    // Evaluated during static initialisation, before main can start a test, so the display choice
    // is settled before a device or window exists. The test asserts the result first.
    const bool s_NoWindowSystemForParityTests = ChooseGLESTestDisplay();
    const int kSize = 16;

    // Six packed floats, 24 bytes. DrawSteps describes this layout by hand (position at offset 0,
    // normal at 12, stride from sizeof), so a field added or moved here must be matched there.
    struct LitVertex
    {
        float x, y, z, nx, ny, nz;
    };

    // Alpha is left out, so the comparison covers red, green and blue.
    struct PixelFF
    {
        int r, g, b;
    };

    // What one device drew and what it holds for programs afterwards.
    struct Outcome
    {
        // One entry per step, in step order. An empty list means the device or its context could
        // not be started, which the test checks before it indexes.
        std::vector<PixelFF> centres;
        // Eight entries, read once after the last step, so they show the light state that step
        // left behind.
        std::vector<Vector4f> lightColors;
        // The shininess the emulation's programs read (the core device only).
        float shininess = 0.0f;
    };

    // Takes the direction from the surface to the light and stores its negation: a light at (0,
    // 0.87, 0.5) is stored as (0, -0.87, -0.5).
    GfxVertexLight DirectionalLight(const Vector3f& towards, const ColorRGBAf& color)
    {
        // Value-initialised because several fields, position[3] among them, are not assigned below
        // and must be zero.
        GfxVertexLight light = {};
        // The direction the light shines along.
        light.position[0] = -towards.x;
        light.position[1] = -towards.y;
        light.position[2] = -towards.z;
        light.color[0] = color.r;
        light.color[1] = color.g;
        light.color[2] = color.b;
        light.color[3] = color.a;
        light.spotAngle = -1.0f;
        light.type = kLightDirectional;
        return light;
    }

    // Draws a quad facing the viewer once per step, each step setting up lights and
    // material first; returns the centre pixel of each draw.
    Outcome DrawSteps(GfxDevice& device, const std::vector<std::function<void(GfxDevice&)>>& steps)
    {
        // Device state carries over from one step to the next apart from the clear and the texture
        // combiners. A later step can therefore change one thing and inherit the rest, as the
        // second step of the diffuse case does with its lights and material.
        Outcome outcome;
        VertexChannelsInfo info = {};
        info.channels[kShaderChannelVertex] = ChannelInfo{ 0, 0, kChannelFormatFloat, 3 };
        info.channels[kShaderChannelNormal] = ChannelInfo{ 0, 12, kChannelFormatFloat, 3 };
        VertexDeclaration* layout = device.GetVertexDeclaration(info);
        // The normal points along +z, so the diffuse term for a light is the z component of the
        // unit direction towards it. Both triangles of the index list, 0-1-2 and 0-2-3, keep the
        // same winding.
        const LitVertex quad[4] = { { -1, -1, 0, 0, 0, 1 }, { 1, -1, 0, 0, 0, 1 }, { 1, 1, 0, 0, 0, 1 }, { -1, 1, 0, 0, 0, 1 } };
        VertexBuffer* vertices = device.CreateVertexBuffer();
        device.UpdateVertexBuffer(vertices, kGfxBufferModeImmutable, kGfxBufferLabelDefault, sizeof(quad), quad, 0);
        const uint16_t indices[6] = { 0, 1, 2, 0, 2, 3 };
        IndexBuffer* indexBuffer = device.CreateIndexBuffer();
        device.UpdateIndexBuffer(indexBuffer, kGfxBufferModeImmutable, kGfxBufferLabelDefault, sizeof(indices), indices, 0);
        TextureCombinersHandle noStages = device.CreateTextureCombiners(0, nullptr, nullptr, true, false);
        Techne::ShaderPassContext context;
        SetFlatDrawingGLES(device);
        for (const std::function<void(GfxDevice&)>& step : steps)
        {
            // Starting from black means the pixel read back holds the light of this draw and
            // nothing from the step before.
            device.Clear(7, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
            device.SetTextureCombiners(noStages, nullptr, context);
            // Must run before the draw, which uses whatever lighting and material state is
            // current.
            step(device);
            ChannelAssigns channels;
            channels.Bind(kShaderChannelVertex, kVertexCompVertex);
            channels.Bind(kShaderChannelNormal, kVertexCompNormal);
            VertexStreamSource stream;
            stream.buffer = vertices;
            stream.stride = sizeof(LitVertex);
            DrawBuffersRange range;
            range.topology = kPrimitiveTriangles;
            range.indexCount = 6;
            range.vertexCount = 4;
            device.DrawBuffers(indexBuffer, &stream, 1, &range, 1, layout, channels);
            std::vector<uint8_t> pixels(size_t(kSize) * kSize * 4);
            // EXPECT rather than ASSERT, because a gtest ASSERT cannot be used in a function that
            // returns a value. The buffer starts zeroed, so a capture that writes nothing is
            // recorded as black.
            EXPECT_TRUE(device.CaptureScreenshot(0, 0, kSize, kSize, pixels.data()));
            // Four bytes per pixel: with kSize 16 this is row 8, column 8, byte offset (8 * 16 +
            // 8) * 4 = 544.
            const uint8_t* centre = &pixels[(size_t(kSize / 2) * kSize + kSize / 2) * 4];
            outcome.centres.push_back(PixelFF{ centre[0], centre[1], centre[2] });
        }
        for (int i = 0; i < 8; ++i)
            outcome.lightColors.push_back(device.GetBuiltinParamValues().GetVectorParam(kShaderVecLightColor0 + i));
        // When the name is not a known vector parameter the outcome keeps its default of 0. The
        // exponent is in the x component.
        int shininess = -1;
        if (IsVectorBuiltinParam("_glesFrontMaterial.shininess", &shininess))
            outcome.shininess = device.GetBuiltinParamValues().GetVectorParam(shininess).x;
        device.SetFFLighting(false, false, kColorMatDisabled);
        device.DeleteTextureCombiners(noStages);
        device.DeleteVertexBuffer(vertices);
        device.DeleteIndexBuffer(indexBuffer);
        return outcome;
    }

    // The context needs the window attached before it is activated, and it must be the main
    // context before the draws. Teardown goes main context, device, window, master context.
    // Without a device or a context the outcome stays empty.
    Outcome DrawOnLegacyDevice(const std::vector<std::function<void(GfxDevice&)>>& steps)
    {
        TestLogCapture quiet;
        GfxDevice* device = CreateGLGfxDevice();
        if (device == nullptr)
            return Outcome();
        SetGfxDevice(device);
        platform::PlatformWindow* window = platform::CreatePlatformWindow("", 0, 0, kSize, kSize, platform::WindowStyle(), false);
        int samples = 0;
        GraphicsContextGL* context = MakeNewContext(kGfxLevelLegacyGL, kSize, kSize, 0, true, false, static_cast<DepthBufferFormat>(2), samples, false);
        Outcome outcome;
        if (context != nullptr)
        {
            platform::SetGLContextWindow(context->context, window);
            ActivateGraphicsContext(context, false, 0);
            SetMainGraphicsContext(context);
            device->SetViewport(RectT<int>(0, 0, kSize, kSize));
            outcome = DrawSteps(*device, steps);
            DestroyMainContextGL();
        }
        // The global pointer is cleared first so that it does not refer to a deleted device.
        SetGfxDevice(nullptr);
        ORLIM_DELETE(device, kMemGfxDevice);
        platform::DestroyPlatformWindow(window);
        CleanupMasterContext();
        return outcome;
    }

    Outcome DrawOnCoreDevice(const std::vector<std::function<void(GfxDevice&)>>& steps)
    {
        TestLogCapture quiet;
        platform::PlatformWindow* window = nullptr;
        // On failure this returns null before it creates a window, so the early return has nothing
        // to release.
        GfxDeviceGLES* device = StartGLESTestDevice(15, kSize, kSize, window);
        if (device == nullptr)
            return Outcome();
        Outcome outcome = DrawSteps(*device, steps);
        StopGLESTestDevice(device, window);
        return outcome;
    }

    // The first and fourth colours are black and the alphas are fixed at 1, so what the tests see
    // comes from the diffuse and specular terms alone.
    GfxMaterialParams Material(const ColorRGBAf& diffuse, const ColorRGBAf& specular, float shininess)
    {
        GfxMaterialParams material = { { 0, 0, 0, 1 }, { diffuse.r, diffuse.g, diffuse.b, 1 }, { specular.r, specular.g, specular.b, 1 },
                                       { 0, 0, 0, 1 }, shininess };
        return material;
    }
}

TEST(FixedFunctionParityGLES, TheCoreDeviceLightsAsTheLegacyOneAndKeepsNoLightAboveTheCount)
{
    ASSERT_TRUE(s_NoWindowSystemForParityTests);
    // Restored after each device run, so the capabilities found by one device do not reach the
    // next one or later tests.
    const GraphicsCaps savedCaps = gGraphicsCaps;
    // A light 60 degrees off the view axis: with an exponent of 64 its highlight on a
    // face towards the viewer is black, with an exponent below 1 it floods the face.
    const Vector3f oblique(0.0f, std::sin(1.0471976f), std::cos(1.0471976f));
    struct Case
    {
        const char* what;
        // The exponent expected on the core device, not the material value: a material shininess
        // of 0.5 becomes 0.5 * 128 = 64.
        float shininess;
        std::vector<std::function<void(GfxDevice&)>> steps;
    };
    // The steps capture the oblique direction by reference, so this table must not outlive it.
    const Case kCases[] = {
        { "a specular highlight of shininess 0.5 is an exponent of 64", 64.0f,
          { [&](GfxDevice& d) {
               d.SetFFLighting(true, true, kColorMatDisabled);
               d.SetFFMaterial(Material(ColorRGBAf(0, 0, 0, 1), ColorRGBAf(1, 1, 1, 1), 0.5f));
               d.SetAmbient(ColorRGBAf(0, 0, 0, 1));
               // The half vector lies 30 degrees off the normal, with cosine 0.866. Raised to 64
               // that is about 0.0001, which rounds to black; raised to 0.5 it is about 0.93, or
               // 237 of 255.
               d.SetLight(0, DirectionalLight(oblique, ColorRGBAf(1, 1, 1, 1)));
               d.DisableLights(1);
           } } },
        { "a diffuse face under two lights, then under the first alone", 0.0f,
          { [&](GfxDevice& d) {
               d.SetFFLighting(true, false, kColorMatDisabled);
               d.SetFFMaterial(Material(ColorRGBAf(1, 1, 1, 1), ColorRGBAf(0, 0, 0, 1), 0.0f));
               d.SetAmbient(ColorRGBAf(0, 0, 0, 1));
               d.SetLight(0, DirectionalLight(Vector3f(0, 0, 1), ColorRGBAf(1, 0, 0, 1)));
               d.SetLight(1, DirectionalLight(Vector3f(0, 0, 1), ColorRGBAf(0, 1, 0, 1)));
               // The argument is the number of lights kept. Both lights shine straight at the
               // face, so this draw is red plus green, and the next step, keeping one, leaves red.
               d.DisableLights(2);
           },
            [&](GfxDevice& d) { d.DisableLights(1); } } },
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.what);
        const Outcome legacy = DrawOnLegacyDevice(c.steps);
        gGraphicsCaps = savedCaps;
        const Outcome core = DrawOnCoreDevice(c.steps);
        gGraphicsCaps = savedCaps;
        // Fatal checks, because the loops below index both outcomes.
        ASSERT_EQ(legacy.centres.size(), c.steps.size()) << "no legacy context";
        ASSERT_EQ(core.centres.size(), c.steps.size()) << "no core context";
        for (size_t i = 0; i < c.steps.size(); ++i)
        {
            // The two devices compute lighting by different routes, so a difference of up to 3 in
            // 255 is accepted as rounding.
            EXPECT_NEAR(core.centres[i].r, legacy.centres[i].r, 3) << "draw " << i;
            EXPECT_NEAR(core.centres[i].g, legacy.centres[i].g, 3) << "draw " << i;
            EXPECT_NEAR(core.centres[i].b, legacy.centres[i].b, 3) << "draw " << i;
        }
        EXPECT_EQ(core.shininess, c.shininess) << "the exponent the legacy device hands GL";
        // What a program reading the light arrays gets: nothing above the count.
        for (int i = 0; i < 8; ++i)
        {
            // Compared exactly, unlike the pixels: these are stored values, not rasterised ones.
            // After the diffuse case this catches the green of the second light staying in its
            // slot.
            const Vector4f& a = core.lightColors[i];
            const Vector4f& b = legacy.lightColors[i];
            EXPECT_TRUE(a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w) << "light colour " << i;
        }
    }
}
