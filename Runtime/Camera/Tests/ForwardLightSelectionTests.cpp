// How one drawn object's lights split into the forward base pass's main light, the
// additional pixel lights, the vertex lights and the spherical-harmonics lights, with
// the fades where one kind turns into the next.
#include <gtest/gtest.h>
#include <vector>
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/VisibleNode.h"
#include "Runtime/Testing/LightTestScene.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Testing/GfxDeviceRecording.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"

namespace
{
    // What a test states about one light. Build keeps the given order and does not sort, so specs
    // are listed by falling sort value.
    struct LightSpec
    {
        int type;
        int renderMode;
        float sortValue;
        bool hasCookie;
        int lightmapKind;
    };

    // Builds light records and a culled list, runs the selection and reads back the resulting
    // block. Build must come before Select, and changes to records or to the node belong between
    // the two, because Build resets both.
    class ForwardLightSelectionTest : public ::testing::Test
    {
    protected:
        void TearDown() override
        {
            // Covers the lights of every Build call in the test, since m_Lights keeps growing
            // while the records are replaced.
            for (Light* light : m_Lights)
                DestroySingleObject(light);
        }

        // Active-light records in the given order, and the object's culled list over all of them.
        void Build(const std::vector<LightSpec>& specs, bool hasMainLight = false)
        {
            m_Active.lights.clear();
            m_Culled.clear();
            for (size_t i = 0; i < specs.size(); ++i)
            {
                Light* light = static_cast<Light*>(Object::Produce(Light::kClassID, 0, kMemBaseObject, kObjectCreateRegisterLocked));
                light->Reset();
                light->SetType(LightType(specs[i].type));
                m_Lights.push_back(light);
                ActiveLight record = {};
                record.light = light;
                record.type = specs[i].type;
                record.renderMode = specs[i].renderMode;
                record.hasCookie = specs[i].hasCookie;
                record.lightmapKind = specs[i].lightmapKind;
                record.cullingMask = 0xFFFFFFFFu;
                record.range = 10;
                record.fade = 1;
                m_Active.lights.push_back(record);
                // Culled entry i refers to record i. Values depends on this when it turns a
                // record's address back into a sort value.
                m_Culled.push_back(CulledLight{ uint32_t(i), specs[i].sortValue });
            }
            m_Active.hasMainLight = hasMainLight;
            m_Node = VisibleNode();
            // The node keeps a plain pointer to the fixture's renderer, which lives as long as the
            // test.
            m_Node.renderer = &m_Renderer;
            m_Node.worldAABB = AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
            m_Node.localAABB = m_Node.worldAABB;
            m_Node.hasOffscreenLights = false;
        }

        // Returns a view into m_Bytes, which the next call clears and fills again. Finish reading
        // one block before selecting the next, and do not call Build in between, as the block
        // points into the records.
        const ForwardLightsBlock& Select(int flags, int maxPixelLights)
        {
            FindForwardLightsParams params;
            params.flags = flags;
            params.maxPixelLights = maxPixelLights;
            // With no ambient light put in, whatever the harmonics hold afterwards comes from the
            // lights themselves.
            params.ambientSH.SetZero();
            m_Bytes.clear();
            LightManager::FindForwardLightsForObject(m_Bytes, m_Culled.data(), unsigned(m_Culled.size()), m_Active, m_Node, params);
            return *reinterpret_cast<const ForwardLightsBlock*>(m_Bytes.data());
        }

        // Sort values of the block's additional lights, then of its vertex lights.
        std::vector<float> Values(const ForwardLightsBlock& block, bool vertex) const
        {
            std::vector<float> values;
            const ActiveLight* const* lights = block.GetLights();
            // The block stores one pointer array with the additional lights first and the vertex
            // lights directly after them.
            const int begin = vertex ? block.addLightCount : 0;
            const int end = vertex ? block.addLightCount + block.vertexLightCount : block.addLightCount;
            // Subtracting the start of the record array from the stored pointer gives the record's
            // index, which is also its index in the culled list.
            for (int i = begin; i < end; ++i)
                values.push_back(m_Culled[size_t(lights[i] - m_Active.lights.data())].sortValue);
            return values;
        }

        std::vector<Light*> m_Lights;
        ActiveLights m_Active;
        dynamic_array<CulledLight> m_Culled;
        dynamic_array<uint8_t> m_Bytes;
        LayerOnlyRenderer m_Renderer;
        VisibleNode m_Node;
    };

    // Keyword indices as passed to IsEnabled. They are written out here, so they have to follow
    // any renumbering of the keywords.
    enum { kDirectionalKeyword = 1, kVertexLightKeyword = 24 };
    const int kAuto = kLightRenderModeAuto, kImportant = kLightRenderModeImportant, kNotImportant = kLightRenderModeNotImportant;
}

// Light 8 is the last of two pixel lights and also appears as the first vertex light, so that its
// weight can be shared between both. The share is (8 - 7) / (9 - 7 + 0.001), just under one half.
// Four vertex lights are enough for the rest, so the outer boundary does not fade and stays at 1.
TEST_F(ForwardLightSelectionTest, TheLastPixelLightFadesIntoTheFirstVertexLight)
{
    Build({ { kLightPoint, kAuto, 9, false, 0 }, { kLightPoint, kAuto, 8, false, 0 }, { kLightPoint, kAuto, 7, false, 0 },
            { kLightPoint, kAuto, 6, false, 0 }, { kLightPoint, kAuto, 5, false, 0 } });
    const ForwardLightsBlock& block = Select(0, 2);
    EXPECT_EQ(block.mainLight, nullptr);
    EXPECT_EQ(Values(block, false), (std::vector<float>{ 9, 8 }));
    EXPECT_EQ(Values(block, true), (std::vector<float>{ 8, 7, 6, 5 }));
    EXPECT_FLOAT_EQ(block.lastAddLightBlend, 1.0f / 2.001f);
    EXPECT_LT(block.lastAddLightBlend, 0.5f);
    EXPECT_FLOAT_EQ(block.lastVertexLightBlend, 1.0f);
    // Six pointers follow the block: two additional lights and four vertex lights, with the
    // boundary light counted twice.
    EXPECT_EQ(m_Bytes.size(), sizeof(ForwardLightsBlock) + 6 * sizeof(const ActiveLight*));
}

// Each case offers three point lights with a pixel light count of 1, so a result of 3 or 0
// additional lights shows that the render mode or the flag decided and not the count.
TEST_F(ForwardLightSelectionTest, RenderModesDecidePixelLightsBeyondTheCount)
{
    struct Case { const char* what; int mode; int flags; int expectedAdditional; int expectedVertex; };
    const Case kCases[] = {
        { "important lights are pixel lights beyond the count", kImportant, 0, 3, 0 },
        { "not important lights never are", kNotImportant, 0, 0, 3 },
        { "without an additive pass important lights are vertex lights", kImportant, FindForwardLightsParams::kNoAdditionalPixelLights, 0, 3 },
        { "a lightmapped object gets no vertex lights", kNotImportant, FindForwardLightsParams::kLightmapped, 0, 0 },
    };
    for (const Case& c : kCases)
    {
        Build({ { kLightPoint, c.mode, 1003, false, 0 }, { kLightPoint, c.mode, 1002, false, 0 }, { kLightPoint, c.mode, 1001, false, 0 } });
        const ForwardLightsBlock& block = Select(c.flags, 1);
        EXPECT_EQ(block.addLightCount, c.expectedAdditional) << c.what;
        EXPECT_EQ(block.vertexLightCount, c.expectedVertex) << c.what;
    }
}

// Three builds cover a main light found in the list, one preset by the pass, and a lightmapped
// object. Each block is read completely before the next Build replaces the records it points to.
TEST_F(ForwardLightSelectionTest, TheMainLightIsTheFirstUsableDirectionalLight)
{
    // A cookie keeps a directional light from being the main one; the next directional light takes it.
    Build({ { kLightDirectional, kAuto, 20, true, 0 }, { kLightDirectional, kAuto, 10, false, 0 }, { kLightPoint, kAuto, 5, false, 0 } });
    const ForwardLightsBlock& withCookie = Select(0, 4);
    ASSERT_NE(withCookie.mainLight, nullptr);
    EXPECT_EQ(withCookie.mainLight, &m_Active.lights[1]);
    // The directional light with the cookie is not lost: it stays in the list and becomes an
    // additional light, while the chosen main light is taken out.
    EXPECT_EQ(Values(withCookie, false), (std::vector<float>{ 20, 5 }));

    // The preset main light of the pass is skipped in the list.
    Build({ { kLightDirectional, kAuto, 20, false, 0 }, { kLightPoint, kAuto, 5, false, 0 } }, true);
    const ForwardLightsBlock& preset = Select(0, 4);
    EXPECT_EQ(preset.mainLight, &m_Active.lights[0]);
    EXPECT_EQ(Values(preset, false), (std::vector<float>{ 5 }));

    // On a lightmapped object a realtime directional light is only the preset main light,
    // and is still considered as an additional light.
    Build({ { kLightDirectional, kAuto, 20, false, 0 }, { kLightDirectional, kAuto, 10, false, 0 } }, true);
    const ForwardLightsBlock& lightmapped = Select(FindForwardLightsParams::kLightmapped, 4);
    EXPECT_EQ(lightmapped.mainLight, &m_Active.lights[0]);
    EXPECT_EQ(Values(lightmapped, false), (std::vector<float>{ 20, 10 }));
}

TEST_F(ForwardLightSelectionTest, VertexLitObjectsTakeTheFirstLightsTheDeviceAllows)
{
    GraphicsCaps saved = gGraphicsCaps;
    // The limit is global state, so the whole caps structure is saved before and put back at the
    // end of the test.
    gGraphicsCaps.gl.maxLights = 8;
    std::vector<LightSpec> specs;
    for (int i = 0; i < 12; ++i)
        specs.push_back({ i == 0 ? kLightDirectional : kLightPoint, kAuto, float(100 - i), false, 0 });
    Build(specs, true);
    const ForwardLightsBlock& block = Select(FindForwardLightsParams::kVertexLightsOnly, 4);
    // A main light is preset, yet the vertex-lit path reports none: the directional light takes
    // the first vertex slot with sort value 100, and the harmonics stay at zero.
    EXPECT_EQ(block.mainLight, nullptr);
    EXPECT_EQ(block.addLightCount, 0);
    EXPECT_EQ(block.vertexLightCount, 8);
    for (float coefficient : block.sh.sh)
        EXPECT_EQ(coefficient, 0.0f);
    EXPECT_EQ(Values(block, true).front(), 100.0f);
    gGraphicsCaps = saved;
}

TEST_F(ForwardLightSelectionTest, BoundariesFadeOnlyBetweenLightsOfOneImportance)
{
    // An important light above the boundary: the gap across it is over 1000, so nothing fades.
    Build({ { kLightPoint, kImportant, 1009, false, 0 }, { kLightPoint, kAuto, 8, false, 0 }, { kLightPoint, kAuto, 7, false, 0 } });
    const ForwardLightsBlock& block = Select(0, 2);
    EXPECT_EQ(block.addLightCount, 2);
    // The usual formula would give (8 - 7) / (1009 - 7 + 0.001), about 0.001, and almost put out
    // light 8 just because an important light precedes it. With the fade suppressed, light 8 keeps
    // full weight and is not repeated among the vertex lights.
    EXPECT_EQ(block.lastAddLightBlend, 1.0f);
    EXPECT_EQ(Values(block, true), (std::vector<float>{ 7 }));

    // A fifth vertex light from the boundary pushes the last one out, and the vertex boundary fades.
    Build({ { kLightPoint, kAuto, 10, false, 0 }, { kLightPoint, kAuto, 9, false, 0 }, { kLightPoint, kAuto, 8, false, 0 },
            { kLightPoint, kAuto, 7, false, 0 }, { kLightPoint, kAuto, 6, false, 0 }, { kLightPoint, kAuto, 5, false, 0 },
            { kLightPoint, kAuto, 4, false, 0 } });
    const ForwardLightsBlock& full = Select(0, 2);
    EXPECT_EQ(Values(full, false), (std::vector<float>{ 10, 9 }));
    EXPECT_EQ(Values(full, true), (std::vector<float>{ 9, 8, 7, 6 }));
    // Of the four vertex slots the repeated boundary light 9 takes one, so light 6 comes last and
    // light 5 is the first left out. The fade compares 6 with its neighbours 7 and 5, which gives
    // about one half.
    EXPECT_FLOAT_EQ(full.lastVertexLightBlend, (6.0f - 5.0f) / (7.0f - 5.0f + 0.001f));
}

TEST_F(ForwardLightSelectionTest, OffscreenLightsLightOnlyVertexLitObjects)
{
    Build({ { kLightPoint, kAuto, 9, false, 0 }, { kLightPoint, kAuto, 8, false, 0 } });
    // The mark is set on the record and on the node, after Build, which clears both.
    m_Active.lights[0].offscreen = true;
    m_Node.hasOffscreenLights = true;
    const ForwardLightsBlock& forward = Select(0, 4);
    EXPECT_EQ(Values(forward, false), (std::vector<float>{ 8 }));
    // Refills m_Bytes, so the block called forward must not be read from here on.
    const ForwardLightsBlock& vertexLit = Select(FindForwardLightsParams::kVertexLightsOnly, 4);
    EXPECT_EQ(vertexLit.vertexLightCount, 2);
}

// With a pixel light count of 0 the preset main light is still delivered, so it does not use up
// that count. The second directional light turns up neither as an additional nor as a vertex
// light, which leaves the harmonics.
TEST_F(ForwardLightSelectionTest, DirectionalLightsBeyondThePixelLightsGoIntoTheHarmonics)
{
    Build({ { kLightDirectional, kAuto, 9, false, 0 }, { kLightDirectional, kNotImportant, -990, false, 0 } }, true);
    const ForwardLightsBlock& block = Select(0, 0);
    EXPECT_EQ(block.mainLight, &m_Active.lights[0]);
    EXPECT_EQ(block.addLightCount, 0);
    EXPECT_EQ(block.vertexLightCount, 0);
    // A white light adds its colour to the constant term of every channel.
    EXPECT_GT(block.sh.sh[0], 0.0f);
    // Each channel has nine coefficients in a row, so entries 0 and 9 are the constant terms of
    // the first two channels and are equal for a white light.
    EXPECT_FLOAT_EQ(block.sh.sh[0], block.sh.sh[9]);
}

TEST_F(ForwardLightSelectionTest, TheBasePassConstantsCarryTheVertexLightsWithTheirFades)
{
    GfxDeviceRecording device;
    SetGfxDevice(&device);
    Build({ { kLightPoint, kAuto, 9, false, 0 }, { kLightPoint, kAuto, 8, false, 0 }, { kLightPoint, kAuto, 7, false, 0 },
            { kLightPoint, kAuto, 6, false, 0 }, { kLightPoint, kAuto, 5, false, 0 } });
    for (Light* light : m_Lights)
        light->SetRange(5);
    const ForwardLightsBlock& block = Select(0, 2);
    LightManager::SetupForwardBaseLights(block);
    // A reference to the device's own values, so the checks after the second setup read the new
    // constants through it.
    const BuiltinShaderParamValues& params = device.GetBuiltinParamValues();
    // The first vertex light is the boundary light with the rest of its weight.
    EXPECT_FLOAT_EQ(params.GetVectorParam(kShaderVecLightColor0).x, 1.0f - 1.0f / 2.001f);
    EXPECT_FLOAT_EQ(params.GetVectorParam(kShaderVecLightColor0 + 1).x, 1.0f);
    EXPECT_FLOAT_EQ(params.GetVectorParam(kShaderVecLightColor0 + 3).x, 1.0f);
    EXPECT_FLOAT_EQ(params.GetVectorParam(kShaderVec4LightAtten0).w, 1.0f);
    EXPECT_FLOAT_EQ(params.GetVectorParam(kShaderVec4LightAtten0).x, Light::CalcQuadFac(5));
    EXPECT_TRUE(Techne::g_SharedPassContext->keywords.IsEnabled(kVertexLightKeyword));
    EXPECT_EQ(params.GetVectorParam(kShaderVecForwardLightColor), Vector4f(0, 0, 0, 0)) << "no main light";

    // A main light writes its direction and colour; no vertex lights switch the keyword off.
    Build({ { kLightDirectional, kAuto, 9, false, 0 } }, true);
    // The lights of the first Build are still in m_Lights, so the new one is found at the back.
    m_Lights.back()->SetColor(ColorRGBAf(0.5f, 0.25f, 1, 1));
    LightManager::SetupForwardBaseLights(Select(0, 2));
    EXPECT_FALSE(Techne::g_SharedPassContext->keywords.IsEnabled(kVertexLightKeyword));
    EXPECT_EQ(params.GetVectorParam(kShaderVecForwardLightColor), Vector4f(0.5f, 0.25f, 1, 1));
    EXPECT_EQ(params.GetVectorParam(kShaderVecWorldSpaceLightPos0), Vector4f(0, 0, -1, 0));
    EXPECT_TRUE(Techne::g_SharedPassContext->keywords.IsEnabled(kDirectionalKeyword));
    // The device is a local object and must be unregistered before it goes out of scope.
    SetGfxDevice(nullptr);
}

// Runs the per-object culling once for each render path, with the same single light and node.
// Paths 3 and 2 give an empty range for the node, paths 1 and 0 give one light.
TEST_F(ForwardLightSelectionTest, ObjectsDrawnWhollyByADeferredPathNeedNoPerObjectLights)
{
    CreateJobSystem();
    Build({ { kLightDirectional, kAuto, 9, false, 0 } });
    // Build does not count directional lights, so the number is set by hand to match the one
    // record.
    m_Active.numDirLights = 1;
    dynamic_array<VisibleNode> nodes(kMemTempAlloc);
    nodes.push_back(m_Node);
    dynamic_array<CulledLight> culled(kMemTempJobAlloc);
    dynamic_array<uint32_t> offsets(kMemTempJobAlloc);
    struct Case { int renderPath; size_t expectedLights; };
    for (const Case& c : { Case{ 3, 0 }, Case{ 2, 0 }, Case{ 1, 1 }, Case{ 0, 1 } })
    {
        JobFence fence;
        CullAllPerObjectLights(fence, c.renderPath, nodes, m_Active, culled, offsets);
        CompleteFenceInternal(fence);
        // There is one offset more than there are nodes, and a node's lights lie between its
        // offset and the next. As the arrays are reused for every case, the size of 2 also shows
        // that a run replaces old offsets and does not append.
        ASSERT_EQ(offsets.size(), 2u) << c.renderPath;
        EXPECT_EQ(offsets[1] - offsets[0], c.expectedLights) << c.renderPath;
    }
}

TEST_F(ForwardLightSelectionTest, VertexLitDataListsTheFirstLightsUpToTheDeviceLimit)
{
    GraphicsCaps saved = gGraphicsCaps;
    struct Case { int deviceLights; size_t lights; uint32_t expected; };
    // The count is the smallest of the device limit, the number of lights and 8: a device that
    // allows 16 still gets 8 of 12 lights.
    for (const Case& c : { Case{ 8, 12, 8 }, Case{ 4, 12, 4 }, Case{ 8, 3, 3 }, Case{ 16, 12, 8 } })
    {
        gGraphicsCaps.gl.maxLights = c.deviceLights;
        std::vector<LightSpec> specs;
        for (size_t i = 0; i < c.lights; ++i)
            specs.push_back({ kLightPoint, kAuto, float(50 - int(i)), false, 0 });
        Build(specs);
        m_Bytes.clear();
        LightManager::FindVertexLightsForObject(m_Bytes, m_Culled.data(), unsigned(m_Culled.size()), m_Active, m_Node);
        uint32_t count = 0;
        // The data is a 32-bit count followed directly by pointers. These may be unaligned where
        // pointers are 8 bytes wide, hence memcpy and no cast.
        memcpy(&count, m_Bytes.data(), sizeof(count));
        EXPECT_EQ(count, c.expected) << c.deviceLights << " " << c.lights;
        ASSERT_EQ(m_Bytes.size(), sizeof(uint32_t) + count * sizeof(const ActiveLight*));
        const ActiveLight* first;
        memcpy(&first, m_Bytes.data() + sizeof(uint32_t), sizeof(first));
        EXPECT_EQ(first, &m_Active.lights[0]);
    }
    gGraphicsCaps = saved;
}

// Sets up a point light and then a directional light on the same device, so that state left over
// from the first would show in the second. In the position constant, w is 1 for a point and 0 for
// a direction.
TEST_F(ForwardLightSelectionTest, AnAdditivePassLightsFromThePointOrTowardsTheSun)
{
    GfxDeviceRecording device;
    SetGfxDevice(&device);
    LightTestScene scene;
    Light& point = scene.AddLight(kLightPoint, Vector3f(1, 2, 3), 4);
    point.SetColor(ColorRGBAf(1, 0.5f, 0, 1));
    LightManager::SetupForwardAddLight(&point, 0.5f);
    const BuiltinShaderParamValues& params = device.GetBuiltinParamValues();
    EXPECT_EQ(params.GetVectorParam(kShaderVecWorldSpaceLightPos0), Vector4f(1, 2, 3, 1));
    // The blend of 0.5 scales all four components of (1, 0.5, 0, 1), alpha included.
    EXPECT_EQ(params.GetVectorParam(kShaderVecForwardLightColor), Vector4f(0.5f, 0.25f, 0, 0.5f));
    EXPECT_TRUE(Techne::g_SharedPassContext->keywords.IsEnabled(3)) << "POINT";
    // The light matrix maps the range onto the unit sphere around the light.
    const Vector3f edge = params.GetMatrixParam(kShaderMatLightMatrix).MultiplyPoint3(Vector3f(1, 2, 3 + 4));
    EXPECT_NEAR(edge.z, 1.0f, 1e-5f);

    // Looking down: the sun is above.
    Light& sun = scene.AddLight(kLightDirectional, Vector3f(0, 0, 0), 10, AxisAngleToQuaternion(Vector3f(1, 0, 0), 1.5707964f));
    LightManager::SetupForwardAddLight(&sun, 1.0f);
    const Vector4f toSun = params.GetVectorParam(kShaderVecWorldSpaceLightPos0);
    EXPECT_NEAR(toSun.y, 1.0f, 1e-5f);
    EXPECT_EQ(toSun.w, 0.0f);
    EXPECT_TRUE(Techne::g_SharedPassContext->keywords.IsEnabled(kDirectionalKeyword));
    // The point keyword from the first setup must be gone, or two light kinds would be enabled
    // together.
    EXPECT_FALSE(Techne::g_SharedPassContext->keywords.IsEnabled(3));

    // Fixed-function lights: each with its record's fade, the rest switched off.
    ActiveLight records[2] = {};
    records[0].light = &point;
    records[0].fade = 0.5f;
    records[1].light = &sun;
    records[1].fade = 1.0f;
    const ActiveLight* list[2] = { &records[0], &records[1] };
    // Drops the calls logged so far, so that the one DisableLights call found below belongs to
    // SetupVertexLights. Its argument 2 is the first slot that is not in use.
    device.ClearLog();
    LightManager::SetupVertexLights(2, list);
    EXPECT_EQ(point.GetCachedVertexLight().color[0], 0.5f);
    EXPECT_EQ(device.GetCallsStartingWith({ "DisableLights" }), (std::vector<std::string>{ "DisableLights(2)" }));
    SetGfxDevice(nullptr);
}
