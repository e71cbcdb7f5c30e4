// The helpers the render paths share: which sub-shader a replacement shader draws an
// object with, which passes the quality level leaves out, and an object's lightmap keywords.

#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/Camera/RenderLoops/RenderQueueUtilities.h"
#include "Runtime/Camera/RenderLoops/Tests/RenderLoopTestScene.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Shaders/ShaderImpl/ShaderTags.h"

using namespace RenderLoopTesting;

namespace
{
    // Checks the shared helpers directly, then the whole path to the screen. Sub-shader choice,
    // pass skipping and lightmap keywords are tested by calling a helper and comparing its result,
    // or the keyword state it leaves in the shared pass context. The last test instead draws a row
    // of squares through the camera's culling and render loop and reads their pixels back. A test
    // that puts its own manager in a context slot sets the slot back to null before that manager
    // is destroyed.
    class RenderQueueUtilitiesTest : public SceneTest<8, 8>
    {
    };

    // Squares in a row, each showing one of an object's lightmap textures.
    class LightmapBindingTest : public SceneTest<48, 8>
    {
    protected:
        Texture2D& NewSolidTexture(const ColorRGBA32& colour)
        {
            Texture2D* texture = Produce<Texture2D>();
            // Handed to the fixture at once, so TearDown destroys the texture even if a later
            // expectation fails.
            m_Assets.push_back(texture);
            texture->Reset();
            EXPECT_TRUE(texture->InitTexture(2, 2, kTexFormatRGBA32, 0));
            // Four texels for the 2 by 2 texture, identical so that a sample at the centre gives
            // this colour whatever the filtering.
            const std::vector<ColorRGBA32> texels(4, colour);
            texture->SetPixels32(0, texels.data(), 4);
            texture->Apply(false, false);
            return *texture;
        }

        // Unlit: the centre of the named texture.
        static std::string ShowTextureShader(const std::string& sampler)
        {
            // The shader declares no properties, so the texture must come from the object's
            // lightmap set-up and not from the material. Sampling a fixed point spares the square
            // from needing texture coordinates.
            return "Shader \"Test/Show " + sampler + "\" { SubShader { Pass { Cull Off\n"
                   "Program \"vp\" { SubProgram \"opengl \" { \"!!GLSL\n"
                   "#ifdef VERTEX\nvoid main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n#endif\n"
                   "#ifdef FRAGMENT\nuniform sampler2D " + sampler + ";\n"
                   "void main() { gl_FragColor = vec4(texture2D(" + sampler + ", vec2(0.5)).rgb, 1.0); }\n#endif\n"
                   "\" } } } } }\n";
        }
    };

    std::string TaggedShader(const char* name, const char* tags)
    {
        // The tags go in as the third argument, which lands in the sub-shader and not in its pass.
        // The temporary string lives until SolidShader has copied it into its result.
        return SolidShader(name, "", (std::string("Tags { ") + tags + " }").c_str());
    }

    std::vector<std::string> LightmapKeywordsOn()
    {
        const char* const kNames[] = {"LIGHTMAP_OFF", "LIGHTMAP_ON", "DIRLIGHTMAP_OFF", "DIRLIGHTMAP_COMBINED", "DIRLIGHTMAP_SEPARATE",
                                      "DYNAMICLIGHTMAP_OFF", "DYNAMICLIGHTMAP_ON"};
        std::vector<std::string> on;
        // Keyword numbers map to names by subtracting 13, so 16 gives kNames[3],
        // "DIRLIGHTMAP_COMBINED". The result keeps this order, and expected lists must be written
        // in it to compare equal.
        for (int keyword = 13; keyword <= 19; ++keyword)
            if (Techne::g_SharedPassContext->keywords.IsEnabled(keyword))
                on.push_back(kNames[keyword - 13]);
        return on;
    }
}

namespace
{
// TEST_P needs a plain identifier for its suite, which the template instance is not; hence the
// empty class.
class RenderQueueUtilitiesTestOnEachDevice : public OnEachHeadlessDevice<RenderQueueUtilitiesTest>
{
};
INSTANTIATE_HEADLESS_DEVICES(RenderQueueUtilitiesTestOnEachDevice);
}

TEST_P(RenderQueueUtilitiesTestOnEachDevice, AReplacementShaderDrawsAnObjectWithTheSubShaderOfItsTagValueOrNotAtAll)
{
    // Without a device the fixture's SetUp returns early and there is no render manager to work
    // with.
    if (m_Device == nullptr)
        GTEST_SKIP() << "no headless GL context";
    // The order of the sub-shaders matters: Opaque is index 0 and Cutout index 1, the numbers the
    // cases below expect.
    Shader& replacement = NewShader(
        "Shader \"Test/Replacement\" {\n"
        "SubShader { Tags { \"RenderType\"=\"Opaque\" } Pass { Program \"vp\" { SubProgram \"opengl \" { \"" + std::string(kUniformColorGLSLProgram) +
        "\" } } } }\n"
        "SubShader { Tags { \"RenderType\"=\"Cutout\" } Pass { Program \"vp\" { SubProgram \"opengl \" { \"" + kUniformColorGLSLProgram +
        "\" } } } }\n}\n");
    Shader& opaque = NewShader(TaggedShader("Test/Opaque", "\"RenderType\"=\"Opaque\""));
    Shader& cutout = NewShader(TaggedShader("Test/Cutout", "\"RenderType\"=\"Cutout\""));
    Shader& untagged = NewShader(SolidShader("Test/Untagged"));
    const int renderType = shadertag::GetShaderTagID("RenderType");
    const int cutoutValue = shadertag::GetShaderTagID("Cutout");
    struct Case { const char* name; Shader* shader; Shader* replacement; int tag; int overrideValue; int expected; };
    // A tag or override of -1 means none, while an expected -1 means the object is not drawn. In
    // the override case the opaque shader alone would pick 0, but the Cutout override makes it 1.
    const Case kCases[] = {
        {"no replacement: the shader's own active sub-shader", &opaque, nullptr, renderType, -1, 0},
        {"no tag: the replacement's first", &untagged, &replacement, -1, -1, 0},
        {"the shader's value picks its sub-shader", &cutout, &replacement, renderType, -1, 1},
        {"the material's override wins over the shader's value", &opaque, &replacement, renderType, cutoutValue, 1},
        {"a shader without the tag is not drawn", &untagged, &replacement, renderType, -1, -1},
        {"a value the replacement lacks is not drawn", &opaque, &replacement, renderType, shadertag::GetShaderTagID("Transparent"), -1},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(CalculateSubShaderIndexToUse(c.shader, c.replacement, c.tag, c.overrideValue), c.expected) << c.name;
}

TEST_P(RenderQueueUtilitiesTestOnEachDevice, APassNeedingSoftVegetationIsSkippedWhileTheQualityLevelHasItOff)
{
    if (m_Device == nullptr)
        GTEST_SKIP() << "no headless GL context";
    QualitySettings* quality = Produce<QualitySettings>();
    quality->Reset();
    quality->GetQualitySettingsForEditing().assign(1, QualitySettings::QualitySetting());
    // Index 0 is the single level assigned above, so the edit of element 0 further down changes
    // the level in force.
    quality->SetStoredCurrentIndex(0);
    SetManagerPtrInContext(kQualitySettingsSlot, quality);
    // Pass 0 requires nothing and serves as the control; pass 1 differs from it by its
    // RequireOptions tag.
    Shader& shader = NewShader(
        "Shader \"Test/Vegetation\" { SubShader {\n"
        "Pass { Program \"vp\" { SubProgram \"opengl \" { \"" + std::string(kUniformColorGLSLProgram) + "\" } } }\n"
        "Pass { Tags { \"RequireOptions\"=\"SoftVegetation\" } Program \"vp\" { SubProgram \"opengl \" { \"" + kUniformColorGLSLProgram +
        "\" } } }\n} }\n");
    Orlim::Material& material = NewMaterial(shader, ColorRGBAf(1, 1, 1, 1));
    EXPECT_TRUE(CheckShouldRenderPass(0, material));
    EXPECT_FALSE(CheckShouldRenderPass(1, material)) << "soft vegetation off";
    // Changed in place after the first checks: the helpers must read the level at each call, not
    // remember an earlier answer.
    quality->GetQualitySettingsForEditing()[0].softVegetation = true;
    EXPECT_EQ(GetCurrentRenderOptions(), kRenderOptionSoftVegetation);
    EXPECT_TRUE(CheckShouldRenderPass(1, material));
    // The slot is emptied first so that it never points at a destroyed object.
    SetManagerPtrInContext(kQualitySettingsSlot, nullptr);
    DestroySingleObject(quality);
}

TEST_P(RenderQueueUtilitiesTestOnEachDevice, AnObjectsLightmapKeywordsFollowItsIndicesAndTheLightmapsMode)
{
    if (m_Device == nullptr)
        GTEST_SKIP() << "no headless GL context";
    LightmapSettings* settings = Produce<LightmapSettings>();
    settings->Reset();
    // The baked index sits in the low 16 bits and the realtime index in the high 16, with 0xFFFF
    // for none. For example, 0xFFFF | (3 << 16) is 0x0003FFFF: no baked lightmap, realtime
    // lightmap 3.
    const uint32_t kNone = 0xFFFFu | (0xFFFFu << 16);
    struct Case { const char* name; int mode; uint32_t indices; std::vector<std::string> expected; };
    // The directional keyword follows the mode only when the object has a lightmap of either kind:
    // modes 1 and 2 still give DIRLIGHTMAP_OFF in the first two cases. Index 7 turns LIGHTMAP_ON
    // although this test sets no lightmaps, so the keyword goes by the index alone.
    const Case kCases[] = {
        {"no lightmaps", 1, kNone, {"LIGHTMAP_OFF", "DIRLIGHTMAP_OFF", "DYNAMICLIGHTMAP_OFF"}},
        {"0xFFFE counts as none", 2, 0xFFFEu | (0xFFFFu << 16), {"LIGHTMAP_OFF", "DIRLIGHTMAP_OFF", "DYNAMICLIGHTMAP_OFF"}},
        {"a baked lightmap, combined", 1, 0u | (0xFFFFu << 16), {"LIGHTMAP_ON", "DIRLIGHTMAP_COMBINED", "DYNAMICLIGHTMAP_OFF"}},
        {"a baked lightmap past the list, separate", 2, 7u | (0xFFFFu << 16), {"LIGHTMAP_ON", "DIRLIGHTMAP_SEPARATE", "DYNAMICLIGHTMAP_OFF"}},
        {"only a realtime lightmap", 2, 0xFFFFu | (0u << 16), {"LIGHTMAP_OFF", "DIRLIGHTMAP_SEPARATE", "DYNAMICLIGHTMAP_ON"}},
        {"only a realtime lightmap, non-directional", 0, 0xFFFFu | (3u << 16), {"LIGHTMAP_OFF", "DIRLIGHTMAP_OFF", "DYNAMICLIGHTMAP_ON"}},
    };
    for (const Case& c : kCases)
    {
        settings->SetLightmapsMode(c.mode);
        // The cases share one pass context, so each call must also switch off what the previous
        // case switched on; comparing the full list catches a leftover.
        SetupObjectLightmaps(*settings, c.indices);
        EXPECT_EQ(LightmapKeywordsOn(), c.expected) << c.name;
    }
    settings->SetGIWorkflowMode(2);
    // The same mode gave DIRLIGHTMAP_SEPARATE for a baked index in the table above, so the change
    // to OFF comes from the workflow.
    settings->SetLightmapsMode(2);
    SetupObjectLightmaps(*settings, 0u | (0xFFFFu << 16));
    EXPECT_EQ(LightmapKeywordsOn(), (std::vector<std::string>{"LIGHTMAP_ON", "DIRLIGHTMAP_OFF", "DYNAMICLIGHTMAP_OFF"}))
        << "the legacy workflow goes by the legacy mode, which reads as 0";
    // These settings were not added to m_Assets, so the test destroys them itself.
    DestroySingleObject(settings);
}

namespace
{
class LightmapBindingTestOnEachDevice : public OnEachHeadlessDevice<LightmapBindingTest>
{
};
INSTANTIATE_HEADLESS_DEVICES(LightmapBindingTestOnEachDevice);
}

// Beyond the keywords: each lightmap texture of an object reaches its shader.
TEST_P(LightmapBindingTestOnEachDevice, AnObjectsShaderSamplesItsOwnBakedAndRealtimeLightmapTextures)
{
    if (m_Device == nullptr)
        GTEST_SKIP() << "no headless GL context";
    const ColorRGBA32 kRed(255, 0, 0, 255), kGreen(0, 255, 0, 255), kBlue(0, 0, 255, 255), kYellow(255, 255, 0, 255),
        kMagenta(255, 0, 255, 255);
    dynamic_array<LightmapData> baked;
    LightmapData entry;
    entry.m_Lightmap = &NewSolidTexture(kRed);
    entry.m_IndirectLightmap = &NewSolidTexture(kGreen);
    baked.push_back(entry);
    LightmapSettings* settings = Produce<LightmapSettings>();
    m_Assets.push_back(settings);
    settings->Reset();
    settings->SetLightmaps(baked);
    const RealtimeLightmapIDData realtime = {NewSolidTexture(kBlue).GetTextureID(), NewSolidTexture(kYellow).GetTextureID(),
                                             NewSolidTexture(kMagenta).GetTextureID()};
    settings->SetDynamicGILightmapTextures(&realtime, 1);
    settings->SetLightmapsMode(LightmapSettings::kDirectionalSeparate);
    // RenderFrame is given no settings; the render loop has to find them through this slot.
    SetManagerPtrInContext(kLightmapSettingsSlot, settings);

    // The two indices have different marks for "not set": 0xFFFF for the baked one and -1 for the
    // realtime one. Five distinct colours make a swapped pair of textures show up.
    struct Case { const char* sampler; int bakedIndex; int realtimeIndex; ColorRGBA32 expected; };
    const Case kCases[] = {
        {"orlim_Lightmap", 0, -1, kRed},
        {"orlim_LightmapInd", 0, -1, kGreen},
        {"orlim_DynamicLightmap", 0xFFFF, 0, kBlue},
        {"orlim_DynamicDirectionality", 0xFFFF, 0, kYellow},
        {"orlim_DynamicNormal", 0xFFFF, 0, kMagenta},
    };
    // The grey background matches none of the expected colours, so a square that is missing cannot
    // pass.
    Camera& camera = AddCamera(Vector3f(0, 0, 0), ColorRGBAf(0.5f, 0.5f, 0.5f, 1));
    // The window's own ratio, 48 by 8.
    camera.SetAspect(6.0f);
    Mesh& square = NewSquare(3.0f);
    for (int i = 0; i < 5; ++i)
    {
        const Case& c = kCases[i];
        // Centres run from x = -25 to 15 in steps of 10, and each square is 6 wide, which leaves
        // gaps of 4 units. At about 0.7 pixels a unit a square covers some 4 pixels, so a sample
        // one pixel off centre still hits it.
        MeshRenderer& renderer = AddMeshRenderer(Vector3f(-25.0f + 10.0f * i, 0, 10), square, NewMaterial(NewShader(ShowTextureShader(c.sampler)), ColorRGBAf(1, 1, 1, 1)));
        // An index marked as not set is left at the renderer's default instead of being written.
        if (c.bakedIndex != 0xFFFF)
            renderer.SetLightmapIndexInt(c.bakedIndex, kStaticLightmap);
        if (c.realtimeIndex != -1)
            renderer.SetLightmapIndexInt(c.realtimeIndex, kDynamicLightmap);
    }
    // One frame draws baked and realtime objects together, so the lightmap state has to change
    // between draws.
    RenderFrame(camera);
    const std::vector<Pixel> pixels = ReadBack();
    // 48 pixels over about 69 units at 10 units: the squares' centres.
    const int kCentres[5] = {7, 14, 20, 27, 34};
    for (int i = 0; i < 5; ++i)
    {
        const ColorRGBA32& e = kCases[i].expected;
        EXPECT_EQ(At(pixels, kCentres[i], 4), (Pixel{e.r, e.g, e.b, 255})) << kCases[i].sampler << ", baked " << kCases[i].bakedIndex
                                                                          << ", realtime " << kCases[i].realtimeIndex;
    }
    // TearDown destroys the settings along with m_Assets, so the slot must let go of them before
    // that.
    SetManagerPtrInContext(kLightmapSettingsSlot, nullptr);
}
