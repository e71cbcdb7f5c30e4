// A camera pass's active lights: which registered lights take part, the main
// directional light, and the local lights seen, offscreen or culled, with their fades
// and the lights per visible object culled on jobs.
#include <gtest/gtest.h>
#include <random>
#include <vector>
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/Culling/CullingParameters.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/LightCullResults.h"
#include "Runtime/Camera/LightCullingHooks.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Camera/Tests/CullingTestRenderers.h"
#include "Runtime/Camera/ShadowCullData.h"
#include "Runtime/Testing/LightTestScene.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
    // A camera at the origin looking along +z, near 0.3, far 100.
    struct CameraPass
    {
        // Owned by this struct and destroyed with it. A copy of a CameraPass would destroy the
        // same camera twice, so tests pass it by reference or use it as a temporary.
        Camera* camera;
        ShadowCullData shadow;
        SceneCullingParameters parameters;

        CameraPass()
        {
            camera = static_cast<Camera*>(Object::Produce(Camera::kClassID, 0, kMemBaseObject, kObjectCreateRegisterLocked));
            camera->Reset();
            camera->SetNear(0.3f);
            camera->SetFar(100);
            Matrix4x4f projection, flip;
            projection.SetPerspective(60, 1, 0.3f, 100);
            // The perspective matrix looks down the negative z axis. Negating z first lets world
            // points with positive z land in front of the camera, so a light at z = 50 is in view.
            flip.SetScale(Vector3f(1, 1, -1));
            shadow.camera = camera;
            shadow.worldToClip = projection * flip;
            shadow.eyePos = Vector3f(0, 0, 0);
            shadow.viewDir = Vector3f(0, 0, 1);
            shadow.projectionNear = 0.3f;
            // Half the far distance, which leaves a zone from 50 to 100 that is in view but casts
            // no shadows. The spot light cases at z = 20 and z = 80 rely on it.
            shadow.shadowDistance = 50;
            Plane planes[6];
            // One extraction feeds both the scene culling planes and the shadow culling planes, so
            // the two agree on the view except for the plane replaced below.
            ExtractProjectionPlanes(shadow.worldToClip, planes);
            SetCullingPlanes(parameters, planes, 6);
            for (int i = 0; i < 6; ++i)
                shadow.shadowCullPlanes[i] = planes[i];
            // Replaces the far plane by one at the shadow distance. Its normal points back at the
            // camera, so the signed distance is 50 - z: a point at z = 20 gives 30 and is inside,
            // one at z = 80 gives -30 and is outside.
            shadow.shadowCullPlanes[5] = Plane(Vector3f(0, 0, -1), 50);
        }
        ~CameraPass() { DestroySingleObject(camera); }

        // Passes an empty fence, as there is no earlier job to wait for. Callers read the results
        // as soon as this returns.
        void Cull(LightCullResults& results) { CullLights(parameters, shadow, JobFence(), results); }
    };

    class LightCullingTest : public ::testing::Test
    {
    protected:
        // Light culling runs on jobs, so the job system has to exist before a test culls anything.
        void SetUp() override { CreateJobSystem(); }
        LightTestScene m_Scene;
    };

    const Quaternionf kLookingDown = AxisAngleToQuaternion(Vector3f(1, 0, 0), 1.5707964f);
}

TEST_F(LightCullingTest, TheMainLightIsTheFirstOfTheStrictlyBrightestAndNeverANotImportantOne)
{
    struct LightSetup { float intensity; int shadows; int renderMode; };
    struct Case { const char* what; std::vector<LightSetup> lights; int expectedMain; };
    // The shadow row works because 0.1 * 16 = 1.6 beats 1.5, so a dim shadowed light wins over a
    // much brighter plain one. Render mode 2 marks a light as not important.
    const Case kCases[] = {
        { "equal scores: the first in manager order", { { 1, 0, 0 }, { 1, 0, 0 } }, 0 },
        { "a shadowed light counts sixteen times", { { 1.5f, 0, 0 }, { 0.1f, 1, 0 } }, 1 },
        { "not important lights are never the main light", { { 2, 0, 2 }, { 1, 0, 0 } }, 1 },
        { "all not important: no main light", { { 2, 0, 2 }, { 1, 0, 2 } }, -1 },
    };
    for (const Case& c : kCases)
    {
        // Keeps the lights in the order they were added, so that expectedMain can index them. The
        // pointers are good until m_Scene.Clear at the end of the round.
        std::vector<Light*> lights;
        for (const LightSetup& setup : c.lights)
        {
            Light& light = m_Scene.AddLight(kLightDirectional, Vector3f(0, 0, 0));
            light.SetIntensity(setup.intensity);
            light.SetShadows(setup.shadows);
            light.SetRenderMode(setup.renderMode);
            lights.push_back(&light);
        }
        LightCullResults results;
        // The temporary pass and its camera are gone at the end of this statement, so the results
        // are read below without them.
        CameraPass().Cull(results);
        ActiveLights& active = results.activeLights;
        // Lights that can't be the main light still count as active directional lights. This is an
        // ASSERT because the checks below index into the list.
        ASSERT_EQ(active.numDirLights, c.lights.size()) << c.what;
        EXPECT_EQ(active.hasMainLight, c.expectedMain >= 0) << c.what;
        // The main light is moved to the front of the list. With no main light, slot 0 keeps the
        // first light in manager order, hence the fallback to index 0.
        EXPECT_EQ(active.lights[0].light, lights[size_t(c.expectedMain >= 0 ? c.expectedMain : 0)]) << c.what;
        // Only the second light of a row has shadows in this table, so looking at lights[1] is
        // enough.
        EXPECT_EQ(active.hasDirShadowLights, c.lights[1].shadows != 0) << c.what;
        // The separate lookup must name the same light as the culled list, and null when each
        // candidate is not important.
        EXPECT_EQ(FindBrightestDirectionalLight(true), c.expectedMain >= 0 ? lights[size_t(c.expectedMain)] : nullptr) << c.what;
        m_Scene.Clear();
    }
}

TEST_F(LightCullingTest, LightsThatCannotLightAtRunTimeAreNeverActive)
{
    // The lights here share one position well inside the view, so each rejected one is dropped for
    // its own property and not for where it stands.
    m_Scene.AddLight(kLightArea, Vector3f(0, 0, 10));
    m_Scene.AddLight(kLightPoint, Vector3f(0, 0, 10)).SetCullingMask(0);
    // The intensity is small but not zero, which shows that the cut-off lies somewhat above zero.
    m_Scene.AddLight(kLightPoint, Vector3f(0, 0, 10)).SetIntensity(0.0005f);
    m_Scene.AddLight(kLightPoint, Vector3f(0, 0, 10), 0.0f);
    Light& bakedOnly = m_Scene.AddLight(kLightPoint, Vector3f(0, 0, 10));
    // The light is marked as really lightmapped as well as given the baked-only mode, so its
    // contribution is already in the lightmaps.
    bakedOnly.SetActuallyLightmapped(true);
    bakedOnly.SetLightmappingMode(Light::kLightmappingBakedOnly);
    // The control: same type and place with none of the disqualifying settings. Without it, an
    // empty list could also mean that nothing at this spot is ever seen.
    Light& kept = m_Scene.AddLight(kLightPoint, Vector3f(0, 0, 10));
    LightCullResults results;
    CameraPass().Cull(results);
    ActiveLights& active = results.activeLights;
    ASSERT_EQ(active.lights.size(), 1u);
    EXPECT_EQ(active.lights[0].light, &kept);
    EXPECT_EQ(active.numPointLights, 1u);
}

TEST_F(LightCullingTest, LightsJustOutsideTheViewFadeOutOverTheirRange)
{
    // Beyond the far plane (z = 100): 15 units out is half faded, 20 units out is gone.
    struct Case { float z; size_t onscreen; size_t offscreen; float fade; };
    // The fade falls with the gap between the light's sphere and the view, measured in ranges. At
    // z = 115 the centre is 15 past the far plane, the sphere of radius 10 falls 5 short, and 1 -
    // 5 / 10 = 0.5. At z = 120 the gap equals the range, the fade reaches 0 and the light is
    // dropped. At z = 50 there is no gap.
    const Case kCases[] = { { 50, 1, 0, 1.0f }, { 115, 0, 1, 0.5f }, { 120, 0, 0, 0.0f } };
    for (const Case& c : kCases)
    {
        m_Scene.AddLight(kLightPoint, Vector3f(0, 0, c.z), 10);
        LightCullResults results;
        CameraPass().Cull(results);
        ActiveLights& active = results.activeLights;
        EXPECT_EQ(active.numPointLights, c.onscreen) << c.z;
        EXPECT_EQ(active.numOffScreenPointLights, c.offscreen) << c.z;
        // The row at z = 120 leaves the list empty, so its fade of 0 is never compared.
        if (!active.lights.empty())
        {
            EXPECT_NEAR(active.lights[0].fade, c.fade, 1e-3f) << c.z;
            EXPECT_EQ(active.lights[0].offscreen, c.offscreen != 0) << c.z;
            EXPECT_EQ(active.lights[0].visible, c.onscreen != 0) << c.z;
        }
        // Each round expects exactly its own light, so the previous one has to go.
        m_Scene.Clear();
    }
}

TEST_F(LightCullingTest, ASpotLightOffTheScreenStillLightsWhatIsNearIt)
{
    // Behind the camera and pointing away: its bounding sphere reaches into the view, its cone never does.
    const Quaternionf pointingBack = AxisAngleToQuaternion(Vector3f(0, 1, 0), 3.14159265f);
    // With range 10 the bounding sphere reaches forward to z = 8, past the near plane, while the
    // cone runs back to z = -12. The light is therefore kept, but as an offscreen one.
    m_Scene.AddLight(kLightSpot, Vector3f(0, 0, -2), 10, pointingBack);
    LightCullResults results;
    CameraPass().Cull(results);
    ActiveLights& active = results.activeLights;
    ASSERT_EQ(active.lights.size(), 1u);
    EXPECT_EQ(active.numOffScreenSpotLights, 1u);
    // The sphere touches the view, so there is no gap to fade over and the value is exactly 1.
    EXPECT_EQ(active.lights[0].fade, 1.0f);
    EXPECT_FALSE(active.lights[0].visible);
}

TEST_F(LightCullingTest, SpotLightsBeyondTheFarPlaneOrBakedWithoutShadowsNeedNoLightPass)
{
    struct Case { const char* what; Vector3f position; bool bakedAndRealtime; bool visible; };
    // The apex at z = 104 is past the far plane by less than the range of 10, so the light remains
    // active but has nothing to draw. The rows at 80 and 20 lie on either side of the shadow
    // distance of 50; both are inside the view, so only that distance separates them.
    const Case kCases[] = {
        { "in view", Vector3f(0, 0, 20), false, true },
        { "nearest point beyond the far distance", Vector3f(0, 0, 104), false, false },
        { "baked and realtime outside the shadow distance", Vector3f(0, 0, 80), true, false },
        { "baked and realtime inside the shadow distance", Vector3f(0, 0, 20), true, true },
    };
    for (const Case& c : kCases)
    {
        // Pointing along the view: the cone reaches 10 further than the apex.
        Light& light = m_Scene.AddLight(kLightSpot, c.position, 10);
        light.SetSpotAngle(60);
        light.SetType(kLightSpot);
        if (c.bakedAndRealtime)
        {
            light.SetActuallyLightmapped(true);
            light.SetLightmappingMode(Light::kLightmappingBakedAndRealtime);
        }
        LightCullResults results;
        CameraPass().Cull(results);
        ActiveLights& active = results.activeLights;
        // Being invisible doesn't remove a light here: each row still yields one active light, and
        // only its visible flag and screen rectangle differ.
        ASSERT_EQ(active.lights.size(), 1u) << c.what;
        EXPECT_EQ(active.lights[0].visible, c.visible) << c.what;
        if (!c.visible)
        {
            // An invisible light must leave an empty rectangle, not one computed before it was
            // rejected.
            EXPECT_EQ(active.lights[0].screenRect.width, 0.0f) << c.what;
        }
        m_Scene.Clear();
    }
}

TEST_F(LightCullingTest, ALightInFrontCoversItsPartOfTheScreen)
{
    Light& light = m_Scene.AddLight(kLightPoint, Vector3f(0, 0, 50), 5);
    CameraPass pass;
    Matrix4x4f lightToWorld;
    // The function takes the light's matrix separately, so this repeats the position given to
    // AddLight. Change both together.
    lightToWorld.SetTranslate(Vector3f(0, 0, 50));
    Rectf rect;
    // The rectangle is only worth checking when the function reports that it found one.
    ASSERT_TRUE(CalculateLightScreenBounds(pass.shadow, light, lightToWorld, rect));
    // Centred, and about 5 / (50 tan 30°) of the half screen on either side.
    EXPECT_NEAR(rect.x + rect.width * 0.5f, 0.5f, 1e-4f);
    EXPECT_NEAR(rect.y + rect.height * 0.5f, 0.5f, 1e-4f);
    // The half screen at depth 50 measures 50 * tan 30° = 28.9, so a radius of 5 covers 5 / 28.9 =
    // 0.173 of it on either side, which is also the full width on a scale of 0 to 1. Bounds taken
    // nearer the camera come out larger: at depth 45 the figure is 0.192. Hence the limits 0.17
    // and 0.2.
    EXPECT_GT(rect.width, 0.17f);
    EXPECT_LT(rect.width, 0.2f);
}

TEST_F(LightCullingTest, EachObjectGetsTheLightsThatReachItMostImportantFirst)
{
    // A fixed seed repeats the same engine sequence on each run. The exact positions don't matter,
    // since the expected lights are worked out from whatever positions come up.
    std::mt19937 random(5);
    std::uniform_real_distribution<float> coordinate(-30, 30);
    for (int i = 0; i < 40; ++i)
    {
        Light& light = m_Scene.AddLight(kLightPoint, Vector3f(coordinate(random), coordinate(random), 50 + coordinate(random)), 8);
        // Every fifth light reaches only layer 1. The renderers below cycle through layers 0, 1
        // and 2, so a third of them may see these lights and the rest must not.
        light.SetCullingMask(i % 5 == 0 ? 0x2u : 0xFFFFFFFFu);
        // Mixes two importance modes so that the order of the culled lights has something to sort
        // by besides distance.
        light.SetRenderMode(i % 7 == 0 ? kLightRenderModeImportant : kLightRenderModeAuto);
    }
    // Has no range to fall out of, so each object expects at least this one light.
    m_Scene.AddLight(kLightDirectional, Vector3f(0, 0, 0));
    LightCullResults results;
    CameraPass().Cull(results);
    ActiveLights& active = results.activeLights;
    // Guards against a hollow pass: with hardly any lights in view, the comparison below would
    // prove little.
    ASSERT_GT(active.numPointLights, 10u);

    // Sized once up front because the nodes keep pointers to the elements. Growing the vector
    // later would leave those pointers dangling.
    std::vector<LayerOnlyRenderer> renderers(300);
    dynamic_array<VisibleNode> nodes(kMemTempAlloc);
    for (size_t n = 0; n < renderers.size(); ++n)
    {
        renderers[n].layer = int(n % 3);
        VisibleNode node = {};
        node.renderer = &renderers[n];
        node.worldMatrix.SetTranslate(Vector3f(coordinate(random), coordinate(random), 50 + coordinate(random)));
        // The matrix only translates, so the world box is the local one moved, with the same
        // extent. The transform type set below has to agree with that.
        node.localAABB = AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
        node.worldAABB = AABB(node.worldMatrix.GetPosition(), Vector3f(1, 1, 1));
        node.transformType = kScaleNone;
        nodes.push_back(node);
    }
    dynamic_array<CulledLight> culled(kMemTempJobAlloc);
    dynamic_array<uint32_t> offsets(kMemTempJobAlloc);
    JobFence fence;
    // The jobs may still be reading nodes and active and filling the two output arrays after this
    // returns, so all of them must stay alive and untouched until the fence completes.
    CullAllPerObjectLights(fence, 1, nodes, active, culled, offsets);
    CompleteFenceInternal(fence);

    // The lights of node n sit in culled from offsets[n] up to, but not including, offsets[n + 1].
    // The one extra entry closes the last node: offsets of 0, 2, 5 would mean two lights for node
    // 0 and three for node 1.
    ASSERT_EQ(offsets.size(), nodes.size() + 1);
    EXPECT_EQ(offsets.back(), culled.size());
    for (size_t n = 0; n < nodes.size(); ++n)
    {
        const uint32_t layerBit = 1u << renderers[n].layer;
        std::vector<uint32_t> expected;
        // A brute-force reference: it tries each active light against the node, including the
        // offscreen ones, since those still light objects. A sphere test is exact enough because
        // the scene holds only point and directional lights; spot lights would need their cone.
        for (size_t i = 0; i < active.lights.size(); ++i)
        {
            const ActiveLight& light = active.lights[i];
            if ((light.cullingMask & layerBit) == 0)
                continue;
            if (light.type == kLightDirectional || IntersectAABBSphere(nodes[n].worldAABB, Sphere(light.position, light.range)))
                expected.push_back(uint32_t(i));
        }
        std::vector<uint32_t> found;
        for (uint32_t k = offsets[n]; k < offsets[n + 1]; ++k)
        {
            found.push_back(culled[k].lightIndex);
            // The first light of a node has no predecessor within that node. Comparing it with
            // culled[k - 1] would look at the previous node's last light, or before the array for
            // node 0.
            if (k > offsets[n])
            {
                // Equal values are allowed, as the order between ties is not fixed.
                EXPECT_GE(culled[k - 1].sortValue, culled[k].sortValue) << "node " << n;
            }
        }
        // The expected list is in index order and the culled one in order of importance, so the
        // order is checked above before this sort destroys it. A light listed twice would still
        // make the two lists differ.
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, expected) << "node " << n;
    }
}

TEST_F(LightCullingTest, ASpotLightReachesOnlyObjectsInsideItsCone)
{
    // At (0, 0, 20) shining along +z with a 60 degree cone and range 10.
    Light& spot = m_Scene.AddLight(kLightSpot, Vector3f(0, 0, 20), 10);
    spot.SetSpotAngle(60);
    spot.SetType(kLightSpot);
    LightCullResults results;
    CameraPass().Cull(results);
    ASSERT_EQ(results.activeLights.numSpotLights, 1u);

    struct Case { const char* what; Vector3f position; size_t expected; };
    // The cone opens by tan 30° = 0.577 per unit of depth. At (5, 0, 21) the depth is 1 and the
    // cone's radius 0.58, far short of x = 4.75, yet the cone's box reaches x = 5.77. At (4, 0,
    // 28) the depth is 8 and the radius 4.6, so the object is inside. At z = 31.5 the near side of
    // the object is at 31.25, past the end at 30.
    const Case kCases[] = {
        { "on the axis", Vector3f(0, 0, 25), 1 },
        { "behind the apex", Vector3f(0, 0, 15), 0 },
        { "inside the cone's box but beside the cone", Vector3f(5, 0, 21), 0 },
        { "beyond the range", Vector3f(0, 0, 31.5f), 0 },
        { "at the rim", Vector3f(4, 0, 28), 1 },
    };
    // Takes its length from the table, so a new row is covered without further changes.
    std::vector<LayerOnlyRenderer> renderers(sizeof(kCases) / sizeof(kCases[0]));
    dynamic_array<VisibleNode> nodes(kMemTempAlloc);
    for (size_t n = 0; n < renderers.size(); ++n)
    {
        VisibleNode node = {};
        node.renderer = &renderers[n];
        node.worldMatrix.SetTranslate(kCases[n].position);
        // The boxes are small, so that the position decides the outcome and not the size of the
        // object.
        node.localAABB = AABB(Vector3f(0, 0, 0), Vector3f(0.25f, 0.25f, 0.25f));
        node.worldAABB = AABB(kCases[n].position, Vector3f(0.25f, 0.25f, 0.25f));
        nodes.push_back(node);
    }
    JobFence fence;
    CullAllPerObjectLights(fence, 1, nodes, results.activeLights, results.perObjectLights, results.perObjectLightOffsets);
    // The offsets are written by jobs and may only be read once this has returned.
    CompleteFenceInternal(fence);
    for (size_t n = 0; n < renderers.size(); ++n)
        EXPECT_EQ(results.perObjectLightOffsets[n + 1] - results.perObjectLightOffsets[n], kCases[n].expected) << kCases[n].what;
}

TEST_F(LightCullingTest, ACameraPassCullsItsLightsAndEachVisibleObjectsLightsThroughTheLightSide)
{
    // Fetching the manager is what makes the hooks available, so this call has to come before the
    // first use of CullScene even though its result is not needed.
    GetLightManager();
    ASSERT_NE(GetLightCullingHooks(), nullptr) << "the light manager fills the culling driver's hooks";
    m_Scene.AddLight(kLightDirectional, Vector3f(0, 0, 0));
    // With range 10 this light spans z = 10 to 30, which takes in the box at 22 and leaves out the
    // one at 60.
    m_Scene.AddLight(kLightPoint, Vector3f(0, 0, 20), 10);

    // One box inside the point light's range, one beyond it; both in view.
    FixedBoxRenderer nearBox(AABB(Vector3f(0, 0, 22), Vector3f(0.5f, 0.5f, 0.5f)));
    FixedBoxRenderer farBox(AABB(Vector3f(0, 0, 60), Vector3f(0.5f, 0.5f, 0.5f)));
    SceneNode nodes[2];
    nodes[0].renderer = &nearBox;
    nodes[1].renderer = &farBox;
    // Runs parallel to nodes: entry i of both arrays describes the same object, and the boxes
    // repeat those given to the renderers.
    AABB bounds[2] = { AABB(Vector3f(0, 0, 22), Vector3f(0.5f, 0.5f, 0.5f)), AABB(Vector3f(0, 0, 60), Vector3f(0.5f, 0.5f, 0.5f)) };

    CameraPass pass;
    for (bool withShadowData : { true, false })
    {
        CullResults results;
        SceneCullingParameters& parameters = results.sceneCullParameters;
        // Takes the view planes from the camera pass and then fills in what a scene pass needs
        // besides. Assigning the whole struct later would wipe those fields again.
        parameters = pass.parameters;
        parameters.cullingMask = ~0u;
        parameters.layerCull = kLayerCullingNone;
        parameters.cullLights = true;
        parameters.renderPath = 1;
        // Points into the same results object, so results must stay where it is while the pass
        // runs.
        parameters.cullingOutput = &results.sceneCullingOutput;
        parameters.renderers[kDynamicRenderers].bounds = bounds;
        parameters.renderers[kDynamicRenderers].nodes = nodes;
        parameters.renderers[kDynamicRenderers].rendererCount = 2;
        // A copy is built in memory from the temporary allocator and handed over to the results.
        // The test itself neither frees it nor touches pass.shadow.
        if (withShadowData)
            results.shadowCullData = new (ORLIM_MALLOC(kMemTempAlloc, sizeof(ShadowCullData))) ShadowCullData(pass.shadow);
        results.Init(nullptr, parameters.renderers);
        CullScene(parameters, results);
        // Waits for the pass's jobs; nodes, lights and offsets are not ready to read before this.
        SyncFenceCullResults(results);

        ASSERT_EQ(results.nodes.size(), 2u);
        ASSERT_NE(results.lights, nullptr);
        const LightCullResults& lights = *results.lights;
        // Without shadow data there is no camera to cull lights for. The light results exist but
        // stay empty, so the checks on offsets are skipped.
        if (!withShadowData)
        {
            EXPECT_TRUE(lights.activeLights.lights.empty()) << "a pass no camera set up lights nothing";
            continue;
        }
        EXPECT_EQ(lights.activeLights.lights.size(), 2u);
        EXPECT_TRUE(lights.activeLights.hasMainLight);
        EXPECT_EQ(lights.activeLights.numPointLights, 1u);
        ASSERT_EQ(lights.perObjectLightOffsets.size(), 3u);
        for (size_t n = 0; n < 2; ++n)
        {
            // The order of the visible nodes is not assumed: the renderer pointer tells which box
            // this is.
            const bool isNear = results.nodes[n].renderer == &nearBox;
            // The near box gets the directional and the point light, the far box only the
            // directional one.
            EXPECT_EQ(lights.perObjectLightOffsets[n + 1] - lights.perObjectLightOffsets[n], isNear ? 2u : 1u) << (isNear ? "near" : "far");
        }
    }
}
