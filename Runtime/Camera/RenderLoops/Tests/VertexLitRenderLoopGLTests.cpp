// Cameras of the vertex-lit path on both headless devices: an object draws each of
// its ALWAYS and VERTEX passes, and objects batch only while their vertex lights agree.

#include <gtest/gtest.h>
#include <string>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/RenderingPath.h"
#include "Runtime/Camera/RenderLoops/Tests/RenderLoopTestScene.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/DXTCompression.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Testing/LightTestScene.h"

using namespace RenderLoopTesting;

namespace
{
    // Each pass adds its own colour channel, so the picture tells which passes ran.
    std::string AddingPass(const char* lightMode, const char* color)
    {
        // The colour is pasted into the fragment shader as a constant, so lights and material have
        // no say in the result. With additive blending a 0.5 channel reads about 128 when its pass
        // ran once, 255 when it ran twice and 0 when it did not run.
        return std::string("Pass { Tags { \"LightMode\"=\"") + lightMode + "\" } Cull Off Blend One One\n"
               "Program \"vp\" { SubProgram \"opengl \" { \"!!GLSL\n"
               "#ifdef VERTEX\nvoid main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n#endif\n"
               "#ifdef FRAGMENT\nvoid main() { gl_FragColor = vec4(" + color + "); }\n#endif\n\" } }\n}\n";
    }

    // Without the Always pass an object has a single draw, so the batching test can read batch and
    // call counts directly instead of dividing them by the number of passes.
    std::string VertexLitShader(bool withAlways)
    {
        std::string passes = withAlways ? AddingPass("Always", "0.5, 0.0, 0.0, 1.0") : std::string();
        passes += AddingPass("Vertex", "0.0, 0.5, 0.0, 1.0");
        return "Shader \"Test/VertexLit\" {\nSubShader {\n" + passes + "}\n}\n";
    }

    class VertexLitRenderTest : public SceneTest<64, 64>
    {
    protected:
        void SetUp() override
        {
            SceneTest<64, 64>::SetUp();
            m_Build = Produce<BuildSettings>();
            // The batching test counts on this: its first case expects two cubes to end up in one
            // draw.
            m_Build->enableDynamicBatching = true;
            SetManagerPtrInContext(kBuildSettingsSlot, m_Build);
        }
        void TearDown() override
        {
            m_Lights.Clear();
            // The slot is emptied before the object is destroyed, so the context never holds a
            // pointer to a dead BuildSettings. The base fixture goes last, the reverse of SetUp.
            SetManagerPtrInContext(kBuildSettingsSlot, nullptr);
            DestroySingleObject(m_Build);
            SceneTest<64, 64>::TearDown();
        }

        // The black background matters to the additive passes: whatever a channel shows was added
        // by a pass.
        Camera& VertexLitCamera()
        {
            Camera& camera = AddCamera(Vector3f(0, 0, -5), ColorRGBAf(0, 0, 0, 1));
            camera.SetRenderingPath(kRenderPathVertex);
            return camera;
        }

        GfxDeviceStats::DrawStats RenderCounted(Camera& camera)
        {
            // The camera renders between the begin and end calls, so lights and objects set up
            // earlier stay out of the counts.
            BeginCountedFrame();
            RenderFrame(camera);
            return EndCountedFrame();
        }

        BuildSettings* m_Build = nullptr;
        LightTestScene m_Lights;
    };
}
namespace
{
class VertexLitRenderTestOnEachDevice : public OnEachHeadlessDevice<VertexLitRenderTest>
{
};
INSTANTIATE_HEADLESS_DEVICES(VertexLitRenderTestOnEachDevice);
}


TEST_P(VertexLitRenderTestOnEachDevice, AnObjectDrawsItsAlwaysAndItsVertexPassEachOnce)
{
    // A null device ends the test early and it counts as passed, with nothing rendered or checked.
    if (m_Device == nullptr)
        return;
    Camera& camera = VertexLitCamera();
    AddMeshRenderer(Vector3f(0, 0, 0), NewCube(1.0f), NewMaterial(NewShader(VertexLitShader(true)), ColorRGBAf(1, 1, 1, 1)));
    RenderFrame(camera);
    // The cube sits at the origin in front of the camera, so the middle of the 64 x 64 target lies
    // on it.
    const Pixel centre = At(ReadBack(), 32, 32);
    EXPECT_NEAR(centre.r, 128, 2) << "the ALWAYS pass, once";
    EXPECT_NEAR(centre.g, 128, 2) << "the VERTEX pass, once";
    // Neither pass writes blue, so anything here would come from the background or from another
    // shader.
    EXPECT_EQ(centre.b, 0);
}

TEST_P(VertexLitRenderTestOnEachDevice, ObjectsBatchWhileTheirVertexLightsAgreeAndAnotherLightListBreaksTheBatch)
{
    if (m_Device == nullptr)
        return;
    Camera& camera = VertexLitCamera();
    // Both cubes share one mesh and one material, which leaves the light lists as the only thing
    // that can keep them out of the same batch.
    Orlim::Material& material = NewMaterial(NewShader(VertexLitShader(false)), ColorRGBAf(1, 1, 1, 1));
    Mesh& cube = NewCube(0.4f);
    AddMeshRenderer(Vector3f(-1.5f, 0, 0), cube, material);
    AddMeshRenderer(Vector3f(1.5f, 0, 0), cube, material);

    // Equal leftX and rightX stand for one shared light; different values give each cube its own.
    struct Case { const char* name; float leftX, rightX; int batches, calls; };
    // A light of range 2 reaches the cube it stands next to only; one of range 10 both.
    const Case kCases[] = {{"one light for both", 0.0f, 0.0f, 1, 1}, {"a light each", -1.5f, 1.5f, 0, 2}};
    for (const Case& c : kCases)
    {
        // Lights of the previous case would otherwise stay in the scene and change the light lists
        // of this one.
        m_Lights.Clear();
        const bool shared = c.leftX == c.rightX;
        // The shared light at x = 0 is about 1.8 from each cube's centre, well within range 10, so
        // both lists hold that light. In the other case a light is 1 away from its own cube and
        // about 3.2 from the other, beyond range 1.5, so the lists differ and two unbatched calls
        // are expected.
        m_Lights.AddLight(kLightPoint, Vector3f(c.leftX, 0, -1), shared ? 10.0f : 1.5f);
        if (!shared)
            m_Lights.AddLight(kLightPoint, Vector3f(c.rightX, 0, -1), 1.5f);
        const GfxDeviceStats::DrawStats stats = RenderCounted(camera);
        EXPECT_EQ(stats.batches, c.batches) << c.name;
        EXPECT_EQ(stats.calls, c.calls) << c.name;
    }
}

TEST_P(VertexLitRenderTestOnEachDevice, ALightmappedObjectTakesTheRGBMPassWhenTheDeviceKeepsLightmapsEncoded)
{
    if (m_Device == nullptr)
        return;
    // Each pass has a channel of its own: red for Always, green for VertexLM, blue for
    // VertexLMRGBM. One pixel then tells which of the two lightmapped passes was picked.
    const std::string shader = "Shader \"Test/VertexLitLightmapped\" {\nSubShader {\n" + AddingPass("Always", "0.5, 0.0, 0.0, 1.0") +
                               AddingPass("VertexLM", "0.0, 0.5, 0.0, 1.0") + AddingPass("VertexLMRGBM", "0.0, 0.0, 0.5, 1.0") + "}\n}\n";
    Orlim::Material& material = NewMaterial(NewShader(shader), ColorRGBAf(1, 1, 1, 1));
    MeshRenderer& renderer = AddMeshRenderer(Vector3f(0, 0, 0), NewCube(1.0f), material);
    // Index 0 refers to the first entry of the list given to the settings below.
    renderer.SetLightmapIndexInt(0, kStaticLightmap);
    Texture2D* lightmap = Produce<Texture2D>();
    ASSERT_TRUE(lightmap->InitTexture(4, 4, kTexFormatRGBA32, 0));
    // No pass in this shader samples the lightmap, so its texels are never filled in; only its
    // presence counts.
    lightmap->UpdateImageData();
    LightmapSettings* settings = Produce<LightmapSettings>();
    settings->Reset();
    dynamic_array<LightmapData> lightmaps(kMemTempAlloc);
    lightmaps.resize_initialized(1);
    lightmaps[0].m_Lightmap = lightmap;
    settings->SetLightmaps(lightmaps);
    SetManagerPtrInContext(kLightmapSettingsSlot, settings);
    ASSERT_GT(gGraphicsCaps.maxTexUnits, 2);
    // The flag is global and would leak into later tests, so it is put back after the loop.
    const bool kept = gGraphicsCaps.keepRGBMLightmapsEncoded;
    struct Case { RenderingPath path; bool encoded; int green, blue; };
    // Both rendering paths must make the same choice: the RGBM pass while the flag is set, the
    // plain one otherwise. Red is expected in all four cases, since the Always pass does not
    // depend on the lightmap.
    const Case kCases[] = {
        {kRenderPathVertex, true, 0, 128}, {kRenderPathVertex, false, 128, 0},
        {kRenderPathForward, true, 0, 128}, {kRenderPathForward, false, 128, 0},
    };
    Camera& camera = VertexLitCamera();
    for (const Case& c : kCases)
    {
        // The lightmap is not touched between cases, so a changed picture comes from the pass
        // selection alone.
        gGraphicsCaps.keepRGBMLightmapsEncoded = c.encoded;
        camera.SetRenderingPath(c.path);
        RenderFrame(camera);
        const Pixel centre = At(ReadBack(), 32, 32);
        EXPECT_NEAR(centre.r, 128, 2) << c.path << " " << c.encoded;
        EXPECT_NEAR(centre.g, c.green, 2) << c.path << " " << c.encoded;
        EXPECT_NEAR(centre.b, c.blue, 2) << c.path << " " << c.encoded;
    }
    gGraphicsCaps.keepRGBMLightmapsEncoded = kept;
    // The slot is cleared first, then the settings go before the texture they refer to.
    SetManagerPtrInContext(kLightmapSettingsSlot, nullptr);
    DestroySingleObject(settings);
    DestroySingleObject(lightmap);
}

namespace
{
    // A lightmapped pass showing the lightmap's texel: as sampled (VERTEXLM, which expects a
    // decoded lightmap), or decoded from RGBM here (VERTEXLMRGBM, range 5 as the upload's).
    std::string LightmapPass(const char* lightMode, bool decode)
    {
        // There is no blending here, so the pixel is the lightmap's value itself. For the test's
        // texel the decoding gives 128/255 x 204/255 x 2.5, about 1.004, which min() brings down
        // to 1.
        return std::string("Pass { Tags { \"LightMode\"=\"") + lightMode + "\" } Cull Off\n"
               "Program \"vp\" { SubProgram \"opengl \" { \"!!GLSL\n"
               "#ifdef VERTEX\nvoid main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n#endif\n"
               "#ifdef FRAGMENT\nuniform sampler2D orlim_Lightmap;\nvoid main() { vec4 c = texture2D(orlim_Lightmap, vec2(0.5, 0.5)); gl_FragColor = " +
               (decode ? "vec4(min(c.rgb * c.a * 2.5, vec3(1.0)), 1.0)" : "vec4(c.rgb, 1.0)") + "; }\n#endif\n\" } }\n}\n";
    }
}

// An RGBM lightmap shows the brightness it holds whether the device keeps it encoded (the
// decoding pass draws) or decodes it on upload (the plain pass draws).
TEST_P(VertexLitRenderTestOnEachDevice, AnRGBMLightmapShowsTheBrightnessItHoldsWhetherKeptEncodedOrDecodedOnUpload)
{
    if (m_Device == nullptr)
        return;
    const std::string shader = "Shader \"Test/RGBMLightmapped\" {\nSubShader {\n" + LightmapPass("VertexLM", false) + LightmapPass("VertexLMRGBM", true) + "}\n}\n";
    Orlim::Material& material = NewMaterial(NewShader(shader), ColorRGBAf(1, 1, 1, 1));
    MeshRenderer& renderer = AddMeshRenderer(Vector3f(0, 0, 0), NewCube(1.0f), material);
    renderer.SetLightmapIndexInt(0, kStaticLightmap);
    LightmapSettings* settings = Produce<LightmapSettings>();
    settings->Reset();
    SetManagerPtrInContext(kLightmapSettingsSlot, settings);
    Camera& camera = VertexLitCamera();
    const bool kept = gGraphicsCaps.keepRGBMLightmapsEncoded;
    // 128 grey with alpha 204: decoded 128 x 204 x 5 / 510, full white; sampled raw, 128
    // (132 through DXT5's 5-bit red). Compressed ones are decoded from their blocks.
    const std::vector<ColorRGBA32> texels(16, ColorRGBA32(128, 128, 128, 204));
    for (TextureFormat format : {kTexFormatRGBA32, kTexFormatDXT5})
    for (bool encoded : {true, false})
    {
        SCOPED_TRACE(testing::Message() << "format " << int(format));
        // The flag has to be set before Apply, because decoding happens on upload. That is also
        // why each round makes a new texture.
        gGraphicsCaps.keepRGBMLightmapsEncoded = encoded;
        Texture2D* lightmap = Produce<Texture2D>();
        ASSERT_TRUE(lightmap->InitTexture(4, 4, format, 0));
        // The usage marks the texels as RGBM and must be in place before Apply uploads them.
        lightmap->SetUsageModeNoDirtyNoApply(kTexUsageLightmapRGBM);
        // A 4 x 4 image is exactly one DXT5 block, so the sixteen texels are compressed straight
        // into the texture's own memory.
        if (format == kTexFormatDXT5)
            FastCompressImage(4, 4, reinterpret_cast<const uint8_t*>(texels.data()), lightmap->GetWritableImageData(), true, false);
        else
            lightmap->SetPixels32(0, texels.data(), 16);
        lightmap->Apply(false, false);
        dynamic_array<LightmapData> lightmaps(kMemTempAlloc);
        lightmaps.resize_initialized(1);
        lightmaps[0].m_Lightmap = lightmap;
        settings->SetLightmaps(lightmaps);
        RenderFrame(camera);
        const Pixel centre = At(ReadBack(), 32, 32);
        // White is expected from all four combinations. Texels shown without decoding would read
        // about 128 or 132, far below the limit.
        EXPECT_GE(centre.g, 250) << (encoded ? "kept encoded" : "decoded on upload");
        // The settings let go of the texture before it is destroyed, and the next round hands them
        // a new one.
        settings->ClearLightmaps();
        DestroySingleObject(lightmap);
    }
    gGraphicsCaps.keepRGBMLightmapsEncoded = kept;
    SetManagerPtrInContext(kLightmapSettingsSlot, nullptr);
    DestroySingleObject(settings);
}
