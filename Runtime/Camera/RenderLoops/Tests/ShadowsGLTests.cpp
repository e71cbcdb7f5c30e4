// A directional light's shadows drawn for real on the headless device: the camera's depth,
// the cascaded map, the screen-space collection and a receiver sampling it, read back.

#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightCullResults.h"
#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/Camera/RenderLoops/Tests/RenderLoopTestScene.h"
#include "Runtime/Camera/ScreenSpaceShadows.h"
#include "Runtime/Camera/ShadowedLight.h"
#include "Runtime/Camera/Shadows.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Math/FloatConversion.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Testing/LightTestScene.h"
#include "Tools/DataFolderWriter/BuiltinShaders.h"

using namespace RenderLoopTesting;

namespace
{
    // Diffuse under the main light; with screen-space shadows the light term is scaled by
    // the collected shadow at the pixel. The caster pass pushes depth by the light's bias.
    const char* const kShadowedLitShader = R"SHADER(Shader "Test/ShadowedLit" {
Properties { _Color ("Color", Color) = (1, 1, 1, 1) }
SubShader {
Pass { Tags { "LightMode"="ForwardBase" } Cull Off
Program "vp" {
SubProgram "opengl " { Keywords { "SHADOWS_OFF" } "!!GLSL
%BODY%" }
SubProgram "opengl " { Keywords { "SHADOWS_SCREEN" } "!!GLSL
#define SCREEN_SHADOWS
%BODY%" }
} }
Pass { Name "ShadowCaster" Tags { "LightMode"="ShadowCaster" } Cull Off
Program "vp" { SubProgram "opengl " { "!!GLSL
#ifdef VERTEX
uniform vec4 orlim_LightShadowBias;
void main() {
  vec4 p = gl_Vertex;
  p.xyz -= gl_Normal * orlim_LightShadowBias.z;
  gl_Position = gl_ModelViewProjectionMatrix * p;
  gl_Position.z += clamp(orlim_LightShadowBias.x, 0.0, 1.0) * gl_Position.w;
}
#endif
#ifdef FRAGMENT
void main() { gl_FragColor = vec4(0.0); }
#endif
" } } }
} }
)SHADER";

    // Shared source of both ForwardBase variants; SCREEN_SHADOWS adds the lookup by pixel
    // position, which needs a map laid out like the view. The grey wall under the white sun gets
    // 0.6 * (0.1 + cos 25°), about 0.60 or 154 per channel and 462 in sum. Fully shadowed, only
    // 0.6 * 0.1 = 0.06 remains, about 45 in sum. Because of abs(), it does not matter which way
    // the normal points along its axis.
    const char* const kShadowedLitBody = R"GLSL(varying vec3 v_Normal;
#ifdef VERTEX
uniform mat4 _Object2World;
void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; v_Normal = (_Object2World * vec4(gl_Normal, 0.0)).xyz; }
#endif
#ifdef FRAGMENT
uniform vec4 _Color;
uniform vec4 _WorldSpaceLightPos0;
uniform vec4 _LightColor0;
#ifdef SCREEN_SHADOWS
uniform sampler2D _ShadowMapTexture;
uniform vec4 _ScreenParams;
#endif
void main() {
  float d = abs(dot(normalize(v_Normal), _WorldSpaceLightPos0.xyz));
#ifdef SCREEN_SHADOWS
  d *= texture2D(_ShadowMapTexture, gl_FragCoord.xy / _ScreenParams.xy).r;
#endif
  gl_FragColor = vec4(_Color.rgb * (0.1 + _LightColor0.rgb * d), 1.0);
}
#endif
)GLSL";

    // Builds the shader text by putting the GLSL body in both places marked %BODY%, so the two
    // variants differ only in the define ahead of it.
    std::string ShadowedLitShader()
    {
        std::string text = kShadowedLitShader;
        // Each search starts again from the front, so the loop ends only because the body does not
        // itself contain the marker. The 6 is the marker's length.
        for (size_t at; (at = text.find("%BODY%")) != std::string::npos;)
            text.replace(at, 6, kShadowedLitBody);
        return text;
    }

    const int kSize = 64;
    const ColorRGBAf kShadowSceneBlue(0, 0, 1, 1), kShadowSceneGrey(0.6f, 0.6f, 0.6f, 1);

    // The camera at the origin looks along +Z at a wall 10 away; a cube stands 6 away, left
    // of the middle; the sun shines along +Z turned 25 degrees towards +X, so the cube's
    // shadow falls on the wall right of it, where the camera sees open wall.
    class ShadowSceneTest : public SceneTest<kSize, kSize>
    {
    protected:
        void SetUp() override
        {
            SceneTest::SetUp();
            // Without a device none of the managers below are made. The tests skip on the same
            // condition and TearDown() repeats it, so the three checks have to stay in step.
            if (m_Device == nullptr)
                return;
            InitRenderBufferManager();
            m_Quality = Produce<QualitySettings>();
            m_Quality->Reset();
            // Leaves exactly one quality level, which makes index 0 the only valid one. This has
            // to come before the edits of element 0 and the choice of the current index.
            m_Quality->GetQualitySettingsForEditing().assign(1, QualitySettings::QualitySetting());
            m_Quality->GetQualitySettingsForEditing()[0].shadows = QualitySettings::kShadowsAll;
            m_Quality->GetQualitySettingsForEditing()[0].shadowDistance = 40.0f;
            // Full resolution: at the level's lowest the 64-pixel view gets a 32-texel map.
            m_Quality->GetQualitySettingsForEditing()[0].shadowResolution = 3;
            m_Quality->SetStoredCurrentIndex(0);
            // The context slot refers to the object made here, so TearDown() empties the slot
            // before it destroys the object. The script mapper below follows the same rule.
            SetManagerPtrInContext(kQualitySettingsSlot, m_Quality);
            m_Mapper = Produce<ScriptMapper>();
            SetManagerPtrInContext(kScriptMapperSlot, m_Mapper);
            // Registers just the shader that collects shadows into screen space, so that it can be
            // found through the script mapper; the other built-in sources are passed over.
            for (const BuiltinShaderSource& source : GetBuiltinShaderSources())
                if (std::string(source.resourceName) == "Internal-PrePassCollectShadows.shader")
                    m_Mapper->AddShader(NewShader(source.source));
        }

        void TearDown() override
        {
            if (m_Device != nullptr)
            {
                // Undoes SetUp() roughly backwards: pooled buffers are freed while their manager
                // still exists, each slot is cleared before its object goes, and the base class
                // comes last because it holds the device the buffers were made on.
                m_Lights.Clear();
                GetRenderBufferManager().Cleanup();
                CleanupRenderBufferManager();
                SetManagerPtrInContext(kScriptMapperSlot, nullptr);
                DestroySingleObject(m_Mapper);
                SetManagerPtrInContext(kQualitySettingsSlot, nullptr);
                DestroySingleObject(m_Quality);
            }
            SceneTest::TearDown();
        }

        Mesh& NewWall(float halfSize)
        {
            Mesh& mesh = NewSquare(halfSize);
            // One normal for each corner, all facing -Z, back towards a camera at the origin. The
            // lit shader normalizes this vector, so the wall needs real normals to get a defined
            // brightness.
            const Vector3f normals[4] = {Vector3f(0, 0, -1), Vector3f(0, 0, -1), Vector3f(0, 0, -1), Vector3f(0, 0, -1)};
            mesh.SetNormals(normals, 4);
            return mesh;
        }

        Light& AddSun(int shadows)
        {
            // Turning +Z by 25 degrees about Y gives the direction (0.42, 0, 0.91). The position
            // has no influence on a directional light's direction.
            Light& sun = m_Lights.AddLight(kLightDirectional, Vector3f(0, 0, 0), 10.0f, AxisAngleToQuaternion(Vector3f(0, 1, 0), Deg2Rad(25.0f)));
            sun.SetColor(ColorRGBAf(1, 1, 1, 1));
            sun.SetIntensity(1.0f);
            sun.SetShadows(shadows);
            return sun;
        }

        // Adds the sun, camera, wall and cube but renders nothing, so a test can still change the
        // scene first. It also sets m_Sun, which is null until then. Wall and cube share one
        // material, so both cast and both receive.
        Camera& BuildScene(int shadows)
        {
            m_Sun = &AddSun(shadows);
            Camera& camera = AddCamera(Vector3f(0, 0, 0), kShadowSceneBlue);
            Shader& shader = NewShader(ShadowedLitShader());
            Orlim::Material& material = NewMaterial(shader, kShadowSceneGrey);
            AddMeshRenderer(Vector3f(0, 0, 10), NewWall(8.0f), material);
            AddMeshRenderer(Vector3f(-1, 0, 6), NewCube(1.0f), material);
            return camera;
        }

        // Wall pixels on the middle row: right of the cube, in its shadow; far left, open.
        static int Brightness(const Pixel& p) { return int(p.r) + int(p.g) + int(p.b); }
        // Between the cube's centre at depth 6 and the wall at 10 the light moves 4 * tan 25°,
        // about 1.87, to the right. The centre at x = -1 thus throws its shadow near x = 0.87,
        // right of the middle column 32, which is why column 40 is sampled.
        static const int kShadowedX = 40, kOpenX = 4, kRow = kSize / 2;

        QualitySettings* m_Quality = nullptr;
        ScriptMapper* m_Mapper = nullptr;
        LightTestScene m_Lights;
        Light* m_Sun = nullptr;
    };
}
namespace
{
class ShadowSceneTestOnEachDevice : public OnEachHeadlessDevice<ShadowSceneTest>
{
};
INSTANTIATE_HEADLESS_DEVICES(ShadowSceneTestOnEachDevice);
}


TEST_P(ShadowSceneTestOnEachDevice, TheWallUnderTheCubesShadowIsAtMostHalfAsBrightAsOpenWallAndEquallyBrightWithShadowsOff)
{
    if (m_Device == nullptr)
        GTEST_SKIP() << "no headless GL context";
    Camera& camera = BuildScene(kShadowHard);
    RenderFrame(camera);
    std::vector<Pixel> pixels = ReadBack();
    const Pixel shadowed = At(pixels, kShadowedX, kRow), open = At(pixels, kOpenX, kRow);
    // The fixed floor matters as much as the ratio below: in an all-black frame both pixels are 0,
    // and 0 <= 0 would pass. The expected value is about 462.
    EXPECT_GT(Brightness(open), 300) << "open wall under the sun: " << open;
    EXPECT_LE(2 * Brightness(shadowed), Brightness(open)) << "shadowed " << shadowed << " open " << open;
    EXPECT_EQ(GetRenderBufferManager().GetTakenCount(), 0) << "every map and texture of the frame went back to the pool";

    // Changes the quality level and nothing else, so the second frame has the same sun and
    // geometry. A flat wall under a directional light has the same diffuse term everywhere, which
    // allows an exact comparison of the two pixels.
    m_Quality->GetQualitySettingsForEditing()[0].shadows = QualitySettings::kShadowsDisable;
    RenderFrame(camera);
    pixels = ReadBack();
    EXPECT_EQ(At(pixels, kShadowedX, kRow), At(pixels, kOpenX, kRow)) << "without shadows the wall is lit alike";
}

namespace
{
    // Checks keywords 5 to 12 as one group: 5 must be on and the rest off. If 7, the screen
    // keyword, were still on, IsEnabled(7) would be true while 7 == 5 is false, and the answer
    // would be false.
    bool ShadowsOffKeywordsOnly(const Techne::ShaderPassContext& context)
    {
        for (int keyword = 5; keyword <= 12; ++keyword)
            if (context.keywords.IsEnabled(keyword) != (keyword == 5))
                return false;
        return true;
    }
}

TEST_P(ShadowSceneTestOnEachDevice, ADegenerateViewOrLightDrawsNoShadowAndLeavesTheNoShadowKeywords)
{
    if (m_Device == nullptr)
        GTEST_SKIP() << "no headless GL context";
    Camera& camera = BuildScene(kShadowHard);
    struct Case
    {
        const char* name;
        // The functions capture the test's locals by reference. Each undo puts back the one value
        // its apply changed, so a frame is drawn with a single bad input at a time.
        std::function<void()> apply, undo;
        bool drawsWall;
    };
    Transform& light = *static_cast<Transform*>(m_Sun->GetGameObject().QueryComponentTransform());
    // Kept from before the cases run, because the original rotation cannot be recovered from one
    // that is not a number.
    const Quaternionf rotation = light.GetRotation();
    const float nan = std::nanf("");
    const Case kCases[] = {
        {"zero shadow distance", [&] { m_Quality->GetQualitySettingsForEditing()[0].shadowDistance = 0; },
         [&] { m_Quality->GetQualitySettingsForEditing()[0].shadowDistance = 40; }, true},
        {"a direction that is not a number", [&] { light.SetRotation(Quaternionf(nan, nan, nan, nan)); }, [&] { light.SetRotation(rotation); }, true},
        {"a zero-size viewport", [&] { camera.SetNormalizedViewportRect(Rectf(0, 0, 0, 0)); },
         [&] { camera.SetNormalizedViewportRect(Rectf(0, 0, 1, 1)); }, false},
    };
    for (const Case& c : kCases)
    {
        c.apply();
        RenderFrame(camera);
        const std::vector<Pixel> pixels = ReadBack();
        // A zero-size viewport draws no wall, so there only the keywords and the pool are checked.
        // Elsewhere the two pixels are compared with each other and not with a fixed colour, since
        // a light direction that is not a number gives no predictable brightness.
        if (c.drawsWall)
        {
            EXPECT_EQ(At(pixels, kShadowedX, kRow), At(pixels, kOpenX, kRow)) << c.name << ": no shadow on the wall";
        }
        // The keywords are shared state that outlives the frame. A step that gave up halfway and
        // left a shadow keyword on would make later draws pick a variant that samples a map nobody
        // made.
        EXPECT_TRUE(ShadowsOffKeywordsOnly(*Techne::g_SharedPassContext)) << c.name;
        EXPECT_EQ(GetRenderBufferManager().GetTakenCount(), 0) << c.name;
        c.undo();
    }
    // With all inputs restored the shadow must return, which shows that no case left lasting state
    // behind.
    RenderFrame(camera);
    const std::vector<Pixel> pixels = ReadBack();
    EXPECT_LE(2 * Brightness(At(pixels, kShadowedX, kRow)), Brightness(At(pixels, kOpenX, kRow))) << "the shadow is back once the input is sound";
}

TEST_P(ShadowSceneTestOnEachDevice, NoMapIsMadeForAnEmptyViewNoRangeNoReceiversOrALocalLightInTheEye)
{
    if (m_Device == nullptr)
        GTEST_SKIP() << "no headless GL context";
    Camera& camera = BuildScene(kShadowHard);
    // Stands exactly where the camera does, with a range of 20 that reaches the wall 10 away, so
    // distance is not the reason it gets no map.
    Light& spot = m_Lights.AddLight(kLightSpot, Vector3f(0, 0, 0), 20.0f);
    spot.SetSpotAngle(60.0f);
    spot.SetShadows(kShadowHard);
    // The test calls the shadow step directly, so it first does by hand what that step relies on:
    // renderers brought up to date, the current camera set, and the culling run.
    Renderer::UpdateAllRenderersInternal();
    GetRenderManager().SetCurrentCamera(&camera);
    CullResults results;
    camera.Cull(results);
    ASSERT_NE(results.lights, nullptr);
    // These point into the culling results, so results must stay alive and must not be refilled
    // while the cases run.
    const ActiveLight* sun = nullptr;
    const ActiveLight* eyeSpot = nullptr;
    for (const ActiveLight& active : results.lights->activeLights.lights)
    {
        if (active.light == m_Sun)
            sun = &active;
        if (active.light == &spot)
            eyeSpot = &active;
    }
    // Both lights need shadow data from culling. Otherwise a case that expects no map could pass
    // merely because its light was never considered for shadows.
    ASSERT_TRUE(sun != nullptr && sun->shadowedLight != nullptr);
    ASSERT_TRUE(eyeSpot != nullptr && eyeSpot->shadowedLight != nullptr);
    // A thin box around the wall: 8 to each side and 0.1 in front of and behind depth 10.
    const MinMaxAABB receivers(Vector3f(-8, -8, 9.9f), Vector3f(8, 8, 10.1f));
    // Rendering is started outside RenderFrame() here, so a device frame is opened unless one is
    // already running.
    if (!m_Device->IsInsideFrame())
        m_Device->BeginFrame();

    // The first case is the control that does make a map. Each of the others differs from it in
    // one thing, the view data, the bounds or the light, so a missing map can be put down to that
    // one difference. A default MinMaxAABB stands for no receivers.
    struct Case
    {
        const char* name;
        std::function<void(ShadowCameraData&)> change;
        const ActiveLight* light;
        MinMaxAABB bounds;
        bool madeMap;
    };
    const Case kCases[] = {
        {"the sun over the wall", [](ShadowCameraData&) {}, sun, receivers, true},
        {"a zero-width view", [](ShadowCameraData& d) { d.viewWidth = 0; }, sun, receivers, false},
        {"a zero-height view", [](ShadowCameraData& d) { d.viewHeight = 0; }, sun, receivers, false},
        {"zero shadow distance", [](ShadowCameraData& d) { d.shadowDistance = 0; }, sun, receivers, false},
        {"a shadow distance that is not a number", [](ShadowCameraData& d) { d.shadowDistance = std::nanf(""); }, sun, receivers, false},
        {"no receivers", [](ShadowCameraData&) {}, sun, MinMaxAABB(), false},
        {"a spot light standing in the eye", [](ShadowCameraData&) {}, eyeSpot, receivers, false},
    };
    for (const Case& c : kCases)
    {
        // A fresh copy for each case, so that a width or distance set to zero does not carry over
        // into the next one.
        ShadowCameraData data(*results.shadowCullData);
        c.change(data);
        Matrix4x4f matrices[4];
        RenderTexture* map = RenderShadowMaps(data, *c.light, c.bounds, *Techne::g_SharedPassContext, matrices);
        EXPECT_EQ(map != nullptr, c.madeMap) << c.name;
        if (map != nullptr)
        {
            // 64 * 3.8 = 243.2, and the next power of two is 256. The size depends on the
            // shadowResolution of 3 chosen in SetUp(); the 32 texels mentioned there for the
            // lowest setting are 256 halved three times.
            EXPECT_EQ(map->GetWidth(), 256) << c.name << ": nextPow2(64 * 3.8) at full resolution";
            // The map is still the active target after drawing.
            RenderTexture::SetActive(nullptr);
            GetRenderBufferManager().ReleaseTempBuffer(map);
        }
    }
    // Also covers the cases that returned null: one that took a buffer from the pool before giving
    // up would be counted here.
    EXPECT_EQ(GetRenderBufferManager().GetTakenCount(), 0);
    SyncFenceCullResults(results);
}

TEST_P(ShadowSceneTestOnEachDevice, CollectionGivesTheMapBackAndLeavesReceiversTheScreenKeywordNeverTheDepthOne)
{
    if (m_Device == nullptr)
        GTEST_SKIP() << "no headless GL context";
    Camera& camera = BuildScene(kShadowHard);
    GetRenderManager().SetCurrentCamera(&camera);
    camera.SetupRender(*Techne::g_SharedPassContext, Camera::kRenderFlagSetRenderTarget);
    // Nothing is drawn into this map. The test looks at keywords, name, size and pool count, none
    // of which depend on its contents.
    RenderTexture* map = GetRenderBufferManager().GetTempBuffer(256, 256, 1, 1, 0, kRTReadWriteLinear, 1);
    ASSERT_NE(map, nullptr);
    Techne::ShaderPassContext& context = *Techne::g_SharedPassContext;
    // Switched on by hand, as if a depth map had been in use before, so that the first round shows
    // the collector turning it off and not just leaving it off.
    context.keywords.Enable(6);
    // Hard comes before soft, so the soft keyword has to be seen off first and then on.
    for (int shadowType : {kShadowHard, kShadowSoft})
    {
        RenderTexture* screen = ComputeScreenSpaceShadowMap(camera, *m_Sun, map, shadowType, context);
        ASSERT_NE(screen, nullptr);
        EXPECT_STREQ(screen->GetName(), "Screenspace ShadowMap");
        EXPECT_EQ(screen->GetWidth(), kSize) << "the camera's size";
        EXPECT_TRUE(context.keywords.IsEnabled(7)) << "SHADOWS_SCREEN";
        EXPECT_FALSE(context.keywords.IsEnabled(6)) << "never SHADOWS_DEPTH";
        EXPECT_EQ(context.keywords.IsEnabled(9), shadowType == kShadowSoft) << "SHADOWS_SOFT for soft shadows only";
        // The count goes from 1 for the map to 2 with the screen texture, and back to 1 when the
        // collector releases the map.
        EXPECT_EQ(GetRenderBufferManager().GetTakenCount(), 1) << "the map went back to the pool, the screen map is the caller's";
        // The screen texture is unbound before it is released, so that the pool does not get back
        // a texture that is still the render target.
        RenderTexture::SetActive(nullptr);
        GetRenderBufferManager().ReleaseTempBuffer(screen);
        // The previous map already belongs to the pool again, so each round needs a new one. The
        // one taken after the last round never reaches the collector and is released below the
        // loop.
        map = GetRenderBufferManager().GetTempBuffer(256, 256, 1, 1, 0, kRTReadWriteLinear, 1);
    }
    GetRenderBufferManager().ReleaseTempBuffer(map);
}

// The collector splits by spheres exactly when shadow culling and the shadow maps use the
// stable fit: with a stable-fit level, a close-fit one, and no level at all.
TEST_P(ShadowSceneTestOnEachDevice, TheCollectorSplitsBySpheresWheneverTheOtherShadowStepsUseTheStableFit)
{
    if (m_Device == nullptr)
        GTEST_SKIP() << "no headless GL context";
    Camera& camera = BuildScene(kShadowHard);
    GetRenderManager().SetCurrentCamera(&camera);
    camera.SetupRender(*Techne::g_SharedPassContext, Camera::kRenderFlagSetRenderTarget);
    Techne::ShaderPassContext& context = *Techne::g_SharedPassContext;
    struct Case { const char* what; int levels; int projection; bool spheres; };
    // Projection 1 is the stable fit and 0 the close fit. With no level the projection column is
    // not applied, and the fallback has to act like the stable fit. That case comes last because
    // emptying the list throws away the settings made in SetUp().
    const Case kCases[] = {{"stable fit", 1, 1, true}, {"close fit", 1, 0, false}, {"no level", 0, 0, true}};
    for (const Case& c : kCases)
    {
        m_Quality->GetQualitySettingsForEditing().resize(size_t(c.levels));
        if (c.levels > 0)
            m_Quality->GetQualitySettingsForEditing()[0].shadowProjection = c.projection;
        RenderTexture* map = GetRenderBufferManager().GetTempBuffer(256, 256, 1, 1, 0, kRTReadWriteLinear, 1);
        ASSERT_NE(map, nullptr);
        // Keywords persist between rounds, so this one is cleared first; if it is on afterwards,
        // this very call turned it on.
        context.keywords.Disable(10);
        RenderTexture* screen = ComputeScreenSpaceShadowMap(camera, *m_Sun, map, kShadowHard, context);
        ASSERT_NE(screen, nullptr) << c.what;
        EXPECT_EQ(context.keywords.IsEnabled(10), c.spheres) << c.what << ": SHADOWS_SPLIT_SPHERES";
        // Ties the collector's choice to the value the other shadow steps read. If the two
        // disagreed, a pixel could be looked up in a different cascade from the one drawn for it.
        EXPECT_EQ(GetCurrentShadowProjection() == 1, c.spheres) << c.what << ": what culling and the maps use";
        RenderTexture::SetActive(nullptr);
        // Only the screen texture is released here, as the collector has already given the map
        // back.
        GetRenderBufferManager().ReleaseTempBuffer(screen);
    }
}

namespace
{
    // Lit only by additional lights: each adds a constant half, scaled by its shadow map
    // looked up through _World2Shadow (a spot light's perspective map, compared natively).
    const char* const kSpotReceiverShader = R"SHADER(Shader "Test/SpotReceiver" {
SubShader {
Pass { Tags { "LightMode"="ForwardBase" } Cull Off
Program "vp" { SubProgram "opengl " { "!!GLSL
#ifdef VERTEX
void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }
#endif
#ifdef FRAGMENT
void main() { gl_FragColor = vec4(0.0, 0.0, 0.0, 1.0); }
#endif
" } } }
Pass { Tags { "LightMode"="ForwardAdd" "ShadowSupport"="True" } Cull Off Blend One One ZWrite Off
Program "vp" {
SubProgram "opengl " { Keywords { "SHADOWS_OFF" } "!!GLSL
#ifdef VERTEX
void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }
#endif
#ifdef FRAGMENT
void main() { gl_FragColor = vec4(0.5, 0.5, 0.5, 0.0); }
#endif
" }
SubProgram "opengl " { Keywords { "SHADOWS_DEPTH" "SHADOWS_NATIVE" } "!!GLSL
varying vec4 v_Shadow;
#ifdef VERTEX
uniform mat4 _Object2World;
uniform mat4 _World2Shadow;
void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; v_Shadow = _World2Shadow * (_Object2World * gl_Vertex); }
#endif
#ifdef FRAGMENT
uniform sampler2DShadow _ShadowMapTexture;
void main() { float lit = shadow2DProj(_ShadowMapTexture, v_Shadow).r; gl_FragColor = vec4(vec3(0.5 * lit), 0.0); }
#endif
" }
} }
Pass { Tags { "LightMode"="ShadowCaster" } Cull Off
Program "vp" { SubProgram "opengl " { "!!GLSL
#ifdef VERTEX
void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }
#endif
#ifdef FRAGMENT
void main() { gl_FragColor = vec4(0.0); }
#endif
" } } }
} }
)SHADER";
}

TEST_P(ShadowSceneTestOnEachDevice, ASpotLightsPerspectiveMapShadowsTheWallBehindTheCube)
{
    if (m_Device == nullptr)
        GTEST_SKIP() << "no headless GL context";
    // The receiver's only shadowed variant samples through sampler2DShadow, so without native
    // comparison there is no variant to test.
    if (!gGraphicsCaps.gl.hasNativeShadowMap)
        GTEST_SKIP() << "the receiver compares natively";
    // Leaves room for per-pixel lights. The base pass writes black, so all the brightness on the
    // wall comes from the spot light's additive pass.
    m_Quality->GetQualitySettingsForEditing()[0].pixelLightCount = 4;
    // From beside the camera, straight along +Z: the cube's shadow lands right behind it.
    Light& spot = m_Lights.AddLight(kLightSpot, Vector3f(-1, 0, 0.5f), 30.0f);
    // Half of 90 degrees is 45, so at the wall, 9.5 in front of the light, the cone reaches 9.5 to
    // each side: from x = -10.5 to 8.5. Both sampled pixels lie well inside it.
    spot.SetSpotAngle(90.0f);
    spot.SetShadows(kShadowHard);
    Camera& camera = AddCamera(Vector3f(0, 0, 0), kShadowSceneBlue);
    Shader& shader = NewShader(kSpotReceiverShader);
    Orlim::Material& material = NewMaterial(shader, kShadowSceneGrey);
    AddMeshRenderer(Vector3f(0, 0, 10), NewWall(8.0f), material);
    AddMeshRenderer(Vector3f(-1, 0, 6), NewCube(1.0f), material);
    RenderFrame(camera);
    const std::vector<Pixel> pixels = ReadBack();
    // The wall just right of the cube's silhouette lies in its shadow (x 0.2 to 1.1), a
    // little further right it is open.
    const Pixel shadowed = At(pixels, 34, kRow), open = At(pixels, 40, kRow);
    // An unshadowed additive pass gives 0.5 per channel, about 382 in sum, and a shadowed one
    // gives 0. The floor of 300 therefore also fails if the additive pass did not run at all.
    EXPECT_GT(Brightness(open), 300) << "open wall under the spot: " << open;
    EXPECT_LE(2 * Brightness(shadowed), Brightness(open)) << "shadowed " << shadowed << " open " << open;
    EXPECT_EQ(GetRenderBufferManager().GetTakenCount(), 0);
}

namespace
{
    // A point light's cube map holds each caster's distance from the light over its range;
    // the receiver compares its own distance in the direction from the light.
    const char* const kPointReceiverShader = R"SHADER(Shader "Test/PointReceiver" {
SubShader {
Pass { Tags { "LightMode"="ForwardBase" } Cull Off
Program "vp" { SubProgram "opengl " { "!!GLSL
#ifdef VERTEX
void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }
#endif
#ifdef FRAGMENT
void main() { gl_FragColor = vec4(0.0, 0.0, 0.0, 1.0); }
#endif
" } } }
Pass { Tags { "LightMode"="ForwardAdd" "ShadowSupport"="True" } Cull Off Blend One One ZWrite Off
Program "vp" {
SubProgram "opengl " { Keywords { "SHADOWS_OFF" } "!!GLSL
#ifdef VERTEX
void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }
#endif
#ifdef FRAGMENT
void main() { gl_FragColor = vec4(0.5, 0.5, 0.5, 0.0); }
#endif
" }
SubProgram "opengl " { Keywords { "SHADOWS_CUBE" } "!!GLSL
varying vec3 v_FromLight;
uniform vec4 _LightPositionRange;
#ifdef VERTEX
uniform mat4 _Object2World;
void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; v_FromLight = (_Object2World * gl_Vertex).xyz - _LightPositionRange.xyz; }
#endif
#ifdef FRAGMENT
uniform samplerCube _ShadowMapTexture;
void main() {
  float stored = textureCube(_ShadowMapTexture, v_FromLight).r;
  float lit = stored < length(v_FromLight) * _LightPositionRange.w - 0.01 ? 0.0 : 1.0;
  gl_FragColor = vec4(vec3(0.5 * lit), 0.0);
}
#endif
" }
} }
Pass { Tags { "LightMode"="ShadowCaster" } Cull Off
Program "vp" {
SubProgram "opengl " { Keywords { "SHADOWS_DEPTH" } "!!GLSL
#ifdef VERTEX
void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }
#endif
#ifdef FRAGMENT
void main() { gl_FragColor = vec4(0.0); }
#endif
" }
SubProgram "opengl " { Keywords { "SHADOWS_CUBE" } "!!GLSL
varying vec3 v_FromLight;
uniform vec4 _LightPositionRange;
#ifdef VERTEX
uniform mat4 _Object2World;
void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; v_FromLight = (_Object2World * gl_Vertex).xyz - _LightPositionRange.xyz; }
#endif
#ifdef FRAGMENT
void main() { gl_FragColor = vec4(length(v_FromLight) * _LightPositionRange.w); }
#endif
" }
} }
} }
)SHADER";
}

TEST_P(ShadowSceneTestOnEachDevice, APointLightsCubeMapShadowsTheWallBehindTheCube)
{
    if (m_Device == nullptr)
        GTEST_SKIP() << "no headless GL context";
    m_Quality->GetQualitySettingsForEditing()[0].pixelLightCount = 4;
    // Same place and range as the spot light in the test above, so the cube's shadow falls on the
    // same part of the wall and the same two pixels can be sampled.
    Light& lamp = m_Lights.AddLight(kLightPoint, Vector3f(-1, 0, 0.5f), 30.0f);
    lamp.SetShadows(kShadowHard);
    Camera& camera = AddCamera(Vector3f(0, 0, 0), kShadowSceneBlue);
    // This receiver compares distances in its own code, so no check for native shadow maps is
    // needed. The cube, about 5 from the lamp, stores roughly 5 / 30 = 0.17; the wall behind it is
    // at about 9.5 / 30 = 0.32, and 0.17 < 0.32 - 0.01 makes it dark. On open wall the stored and
    // computed distances nearly agree, and the 0.01 margin, 0.3 units at this range, keeps the
    // wall from shadowing itself.
    Orlim::Material& material = NewMaterial(NewShader(kPointReceiverShader), kShadowSceneGrey);
    AddMeshRenderer(Vector3f(0, 0, 10), NewWall(8.0f), material);
    AddMeshRenderer(Vector3f(-1, 0, 6), NewCube(1.0f), material);
    RenderFrame(camera);
    const std::vector<Pixel> pixels = ReadBack();
    const Pixel shadowed = At(pixels, 34, kRow), open = At(pixels, 40, kRow);
    // As with the spot light, open wall gets about 382 from the additive pass alone, so a lamp
    // that was never drawn cannot pass.
    EXPECT_GT(Brightness(open), 300) << "open wall by the lamp: " << open;
    EXPECT_LE(2 * Brightness(shadowed), Brightness(open)) << "shadowed " << shadowed << " open " << open;
    EXPECT_EQ(GetRenderBufferManager().GetTakenCount(), 0);
}
