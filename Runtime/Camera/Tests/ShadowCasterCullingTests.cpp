// Where a caster can throw a shadow into the view: the planes per light, the per-camera
// shadow record, the shadow range and fade values, and the caster lists a camera pass
// culls on jobs for its shadowed lights.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/LightCullResults.h"
#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Camera/ShadowCasterCulling.h"
#include "Runtime/Camera/ShadowCullData.h"
#include "Runtime/Camera/ShadowedLight.h"
#include "Runtime/Camera/Tests/CullingTestRenderers.h"
#include "Runtime/Geometry/BoundingUtils.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Testing/LightTestScene.h"

namespace
{
    // A view down -z from the origin: 60 degrees, square, near 0.3, far 100.
    struct TestFrustum
    {
        // The tests index planes by place: 0 to 3 are the four sides, 4 is the near plane and 5
        // the far plane. Normals point into the view, so a positive distance means inside.
        Matrix4x4f worldToClip, clipToWorld;
        Plane planes[6];
        TestFrustum()
        {
            worldToClip.SetPerspective(60, 1, 0.3f, 100);
            // A perspective matrix has a last row that is not 0, 0, 0, 1, so it takes the full 4x4
            // inverse and not an affine one.
            InvertMatrix4x4_Full(worldToClip.GetPtr(), clipToWorld.GetPtr());
            ExtractProjectionPlanes(worldToClip, planes);
        }
    };

    // Normal and distance must both match, and the sign counts: a plane turned to face the other
    // way is not the same plane here. The distance gets ten times the tolerance of the normal
    // because it runs up to 100 units.
    bool SamePlane(const Plane& a, const Plane& b)
    {
        return Magnitude(a.normal - b.normal) < 1e-5f && std::fabs(a.distance - b.distance) < 1e-4f;
    }

    // Runs the culling with the eye at the origin, where TestFrustum has it. The vector is read by
    // light type: a position for a point light, the direction the light travels for a directional
    // one. The default for tested marks no frustum plane as already handled, so every plane the
    // light calls for is written out.
    ShadowCasterCull Cull(const TestFrustum& f, int type, const Vector3f& vector, float farScale = 1.0f,
                          const bool* tested = s_AlreadyTestedNone)
    {
        ShadowCasterCull cull;
        CalculateShadowCasterCull(false, f.planes, f.clipToWorld, Vector3f(0, 0, 0), 1.0f, farScale, type, vector, cull, tested);
        return cull;
    }
}

TEST(ShadowCasterCullTest, APointLightsPlanesFollowWhereItStandsAgainstEachFrustumPlane)
{
    const TestFrustum f;
    // Inside: the six planes unchanged, no edge.
    ShadowCasterCull cull = Cull(f, kLightPoint, Vector3f(0, 0, -10));
    ASSERT_EQ(cull.count, 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(SamePlane(cull.planes[i], f.planes[i])) << i;

    // Less than 0.01 in front of the near plane: that plane moves to pass through the light.
    const Vector3f nearly(0, 0, -0.295f);
    cull = Cull(f, kLightPoint, nearly);
    ASSERT_EQ(cull.count, 6);
    // The light is 0.005 outside the near plane, which lies at z = -0.3. Had the plane stayed
    // there it would cut the light off; moved, it holds the light at distance 0, and the count
    // stays 6 because no edge planes are needed.
    EXPECT_NEAR(cull.planes[4].GetDistanceToPoint(nearly), 0, 1e-6f);
    EXPECT_TRUE(SamePlane(cull.planes[0], f.planes[0]));

    // Between the eye and the near plane: no near plane; the four edges of the near
    // rectangle with the light bound that side.
    const Vector3f before(0, 0, -0.1f);
    cull = Cull(f, kLightPoint, before);
    // The light is now 0.2 outside the near plane, so that plane is dropped. Four sides and the
    // far plane take places 0 to 4, and the four near edges take places 5 to 8, which is why the
    // loop below starts at 5. Faces are written before edges.
    ASSERT_EQ(cull.count, 9);
    for (int i = 0; i < cull.count; ++i)
        EXPECT_FALSE(SamePlane(cull.planes[i], f.planes[4])) << i;
    for (int i = 5; i < 9; ++i)
        EXPECT_NEAR(cull.planes[i].GetDistanceToPoint(before), 0, 1e-4f) << "edge plane " << i << " holds the light";

    // Behind the eye only the far plane faces it; its four edges with the light close the region.
    const Vector3f behind(0, 0, 5);
    cull = Cull(f, kLightPoint, behind);
    // At z = 5 the light is outside the near plane and all four sides, and 105 units inside the
    // far plane. One face and the four edges where it meets the sides give 5.
    ASSERT_EQ(cull.count, 5);
    EXPECT_TRUE(SamePlane(cull.planes[0], f.planes[5]));
}

TEST(ShadowCasterCullTest, ALightAlongTheViewAddsTheFarPlaneAndItsFourEdgesAndACrossLightFillsAllTen)
{
    const TestFrustum f;
    ShadowCasterCull cull = Cull(f, kLightDirectional, Vector3f(0, 0, -1));
    // A face is kept when the light travels against its inward normal, since a caster outside it
    // would only move further away. For light along -z that is the far plane alone: a caster
    // outside a side or the near plane can still throw its shadow in.
    ASSERT_EQ(cull.count, 5);
    EXPECT_TRUE(SamePlane(cull.planes[0], f.planes[5]));

    // Light across the view and slightly towards the eye: four faces, two side silhouettes,
    // one near edge and three far edges fill all ten places.
    cull = Cull(f, kLightDirectional, Normalize(Vector3f(1, 0, 0.2f)));
    EXPECT_EQ(cull.count, 10);

    // Planes already tested are not added again; their edges still bound the region.
    const bool sidesTested[6] = {true, true, true, true, false, false};
    cull = Cull(f, kLightDirectional, Vector3f(0, 0, -1), 1.0f, sidesTested);
    // The sides were not among the kept faces for this light, so marking them as tested changes
    // nothing: the far plane and its four edges remain.
    ASSERT_EQ(cull.count, 5);
    cull = Cull(f, kLightPoint, Vector3f(0, 0, -10), 1.0f, sidesTested);
    // A light inside keeps all six faces and has no edges. With the four sides already tested only
    // near and far are left, so the near plane moves up to place 0.
    ASSERT_EQ(cull.count, 2);
    EXPECT_TRUE(SamePlane(cull.planes[0], f.planes[4]));
}

// What matters to the user: no plane may cut away the part of the view shadows fall in,
// or, for a local light, the light itself.
TEST(ShadowCasterCullTest, EveryPlaneKeepsTheShadowedViewAndTheLightAndThereAreNeverMoreThanTen)
{
    const TestFrustum f;
    const float shadowDistance = 40;
    Plane planes[6];
    std::copy_n(f.planes, 6, planes);
    // The far plane's normal is +z with distance 100, so writing 40 moves it to z = -40 without
    // turning it.
    planes[5].distance = shadowDistance;
    Vector3f corners[8];
    GetFrustumPoints(f.clipToWorld, corners);
    // The last four points are the far corners. With the eye at the origin, scaling by 0.4 slides
    // each one along its own edge of the pyramid to z = -40, so the corners match the shortened
    // planes.
    for (int i = 4; i < 8; ++i)
        corners[i] = corners[i] * (shadowDistance / 100.0f);

    // A fixed seed repeats the same cases on every run with the same standard library, so the case
    // number in a failure message can be found again.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(-1, 1);
    int reachedTen = 0;
    for (int n = 0; n < 400; ++n)
    {
        const bool directional = n % 2 == 0;
        Vector3f vector(unit(random), unit(random), unit(random));
        // A random vector too short to normalize becomes straight down, so a directional case has
        // a usable direction. Point lights spread over a cube reaching 60 units each way, which
        // puts them inside the view, beside it, behind the eye and past the shadow distance.
        if (directional)
            vector = NormalizeSafe(vector, Vector3f(0, -1, 0));
        else
            vector *= 60.0f;
        ShadowCasterCull cull;
        CalculateShadowCasterCull(false, planes, f.clipToWorld, Vector3f(0, 0, 0), 1.0f, shadowDistance / 100.0f,
                                  directional ? kLightDirectional : kLightPoint, vector, cull, s_AlreadyTestedNone);
        // Checked before the planes are walked, so the loop below does not read past ten planes if
        // the count is wrong.
        ASSERT_LE(cull.count, 10);
        reachedTen += cull.count == 10;
        for (int p = 0; p < cull.count; ++p)
        {
            // The allowed error grows with the corner's distance from the origin, as float error
            // does. A far corner at 40 units is about 51.6 from the eye and may be 0.053 outside;
            // a near corner only a little over 0.001.
            for (const Vector3f& corner : corners)
                ASSERT_GE(cull.planes[p].GetDistanceToPoint(corner), -1e-3f * Magnitude(corner) - 1e-3f)
                    << "case " << n << " plane " << p << " cuts the view";
            // A directional light has no position, so there is no point of its own to keep inside
            // the planes.
            if (!directional)
            {
                ASSERT_GE(cull.planes[p].GetDistanceToPoint(vector), -1e-3f) << "case " << n << " plane " << p << " cuts the light";
            }
        }
    }
    // Without this the limit of ten could hold simply because no case came near it.
    EXPECT_GT(reachedTen, 0) << "the sweep reaches the cap";
}

namespace
{
    // Gives each test a job system, a render manager and quality settings with a shadow distance
    // of 40. SetUp and TearDown run around each test, so a change to the quality settings or the
    // camera does not reach the next one.
    class ShadowCullingTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            CreateJobSystem();
            RenderManager::InitializeClass();
            GetRenderManager().SetWindowRect(Rectf(0, 0, 800, 600));
            m_Quality = InstallShadowQuality(40);
        }
        void TearDown() override
        {
            // The camera goes first, while the render manager and the quality settings still
            // exist. The pointer is null in a test that never called AddCamera.
            if (m_CameraObject != nullptr)
            {
                m_CameraObject->Deactivate(Orlim::kNormalDeactivate);
                DestroyGameObjectAndComponents(*m_CameraObject);
            }
            // The slot is emptied before the settings are destroyed, so the manager context does
            // not keep a pointer to a dead object.
            SetManagerPtrInContext(kQualitySettingsSlot, nullptr);
            DestroySingleObject(m_Quality);
            RenderManager::CleanupClass();
        }

        // At the origin, looking down +z: 60 degrees, near 0.3, far 100.
        Camera& AddCamera()
        {
            // Call this once per test: a second call overwrites m_CameraObject, and TearDown would
            // then destroy only the later camera. The transform is added before the camera
            // component, and the clip distances are set before the object is activated and the
            // camera awakes.
            m_CameraObject = LightTestScene::Produce<Orlim::GameObject>();
            m_CameraObject->Reset();
            Transform* transform = LightTestScene::Produce<Transform>();
            transform->Reset();
            m_CameraObject->AddComponentInternal(transform);
            Camera* camera = LightTestScene::Produce<Camera>();
            camera->Reset();
            camera->SetNear(0.3f);
            camera->SetFar(100);
            m_CameraObject->AddComponentInternal(camera);
            m_CameraObject->Activate();
            camera->AwakeFromLoad(kDefaultAwakeFromLoad);
            return *camera;
        }

        // Edits quality level 0. In the tests below 0 selects the close fit and 1 the stable fit.
        void SetProjection(int projection) { m_Quality->GetQualitySettingsForEditing()[0].shadowProjection = projection; }

        QualitySettings* m_Quality = nullptr;
        Orlim::GameObject* m_CameraObject = nullptr;
        LightTestScene m_Lights;
    };

    // A failed ASSERT returns from this helper only, and the calling test carries on, so the text
    // in what tells which comparison failed.
    void ExpectSameMatrix(const Matrix4x4f& a, const Matrix4x4f& b, const char* what)
    {
        for (int i = 0; i < 16; ++i)
            ASSERT_NEAR(a.GetPtr()[i], b.GetPtr()[i], 1e-4f) << what << " element " << i;
    }
}

TEST_F(ShadowCullingTest, APerspectiveFromTheEyeIsCulledAsItIsAndAnObliqueOneThroughTheImplicitProjection)
{
    Camera& camera = AddCamera();
    ShadowCullData data;
    SetupShadowCullData(camera, camera.GetPosition(), nullptr, nullptr, data);
    ExpectSameMatrix(data.worldToClip, camera.GetWorldToClipMatrix(), "plain");
    EXPECT_FLOAT_EQ(data.shadowDistance, 40);
    // The shadow distance over the far clip: 40 / 100 = 0.4.
    EXPECT_FLOAT_EQ(data.farPlaneScale, 0.4f);
    EXPECT_NEAR(Magnitude(data.viewDir - Vector3f(0, 0, 1)), 0, 1e-6f);
    EXPECT_NEAR(data.shadowCullPlanes[5].GetDistanceToPoint(Vector3f(0, 0, 40)), 0, 1e-3f) << "the sixth plane at the shadow distance";
    EXPECT_NEAR(data.cameraCullPlanes[5].GetDistanceToPoint(Vector3f(0, 0, 100)), 0, 1e-3f) << "the camera's own at its far clip";

    // Off-centre is still a pyramid from the eye: culled as it is.
    const Matrix4x4f implicit = camera.GetProjectionMatrix();
    // Both altered projections start from the matrix saved before any override, so the oblique one
    // below does not inherit this one's shift.
    Matrix4x4f shifted = implicit;
    // This entry adds a share of view z to clip x. After the divide by w it is a constant sideways
    // shift, so the side planes still meet at the eye.
    shifted.Get(0, 2) = 0.5f;
    camera.SetProjectionMatrix(shifted);
    SetupShadowCullData(camera, camera.GetPosition(), nullptr, nullptr, data);
    ExpectSameMatrix(data.worldToClip, camera.GetWorldToClipMatrix(), "off-centre");

    // A tilted (oblique) near plane is not.
    Matrix4x4f oblique = implicit;
    // This entry mixes view y into clip depth, which tilts the near and far planes while the sides
    // stay as they were.
    oblique.Get(2, 1) = 0.5f;
    camera.SetProjectionMatrix(oblique);
    SetupShadowCullData(camera, camera.GetPosition(), nullptr, nullptr, data);
    ExpectSameMatrix(data.cameraWorldToClip, camera.GetWorldToClipMatrix(), "its own kept alongside");
    // The replacement is built from the camera's own near and far, 0.3 and 100, and the same view
    // matrix, so only the tilt is lost.
    ExpectSameMatrix(data.worldToClip, camera.GetImplicitProjectionMatrix(0.3f, 100) * camera.GetWorldToCameraMatrix(), "implicit");
}

TEST_F(ShadowCullingTest, TheStableFitHoldsTheShadowsInASphereAheadAndTheFadeCoversTheLastFifth)
{
    Camera& camera = AddCamera();
    Vector3f centre(9, 9, 9);
    // A negative radius cannot come from a real result, so finding it unchanged shows the refused
    // call wrote nothing to it.
    float radius = -1;
    SetProjection(0);
    EXPECT_FALSE(CalculateSphericalShadowRange(camera, centre, radius));
    EXPECT_EQ(radius, -1) << "close fit leaves the values alone";
    Vector4f value;
    float distance, range;
    CalculateLightShadowCenterAndType(camera, value, distance, range);
    EXPECT_EQ(value.w, 0);
    // With the close fit the range is the whole shadow distance and w is 0; with the stable fit
    // further down, w is 1 and the range is the sphere's radius.
    EXPECT_EQ(range, 40);

    SetProjection(1);
    struct Case { float fov; bool ortho; float offset; };
    // The offset is a share of the shadow distance that shrinks as the view widens. At 60 degrees
    // it is 0.4 * (1 - 60/180) = 0.267, so the sphere sits 10.67 ahead with radius 29.33. Past 180
    // degrees the formula would go negative and is held at 0. An orthographic camera takes the
    // full 0.4 whatever its field of view.
    const Case kCases[] = {{60, false, 0.4f * (1 - 60.0f / 180)}, {179, false, 0.4f / 180}, {200, false, 0}, {60, true, 0.4f}};
    for (const Case& c : kCases)
    {
        camera.SetFov(c.fov);
        camera.SetOrthographic(c.ortho);
        EXPECT_NEAR(CalculateShadowSphereOffset(camera), c.offset, 1e-6f) << c.fov;
        ASSERT_TRUE(CalculateSphericalShadowRange(camera, centre, radius));
        EXPECT_NEAR(centre.z, c.offset * 40, 1e-4f) << "ahead of the camera";
        // Centre and radius add up to 40, so the sphere's front touches the shadow distance on the
        // view axis in every case.
        EXPECT_NEAR(radius, (1 - c.offset) * 40, 1e-4f);
    }
    // The camera is still orthographic from the last case, so the radius compared here is 0.6 * 40
    // = 24.
    CalculateLightShadowCenterAndType(camera, value, distance, range);
    EXPECT_EQ(value.w, 1);
    EXPECT_NEAR(range, radius, 1e-5f);

    // A strength of 0.75 leaves 0.25 of the light in full shadow. The fade is depth * z + w: going
    // from 0 at 32 to 1 at 40 needs a slope of 1/8 and an offset of -4.
    CalculateLightShadowFade(camera, 0.75f, 40, 40, value);
    EXPECT_FLOAT_EQ(value.x, 0.25f);
    EXPECT_FLOAT_EQ(value.y, 100.0f / 40);
    // Full shadow up to 32 units, none at 40.
    EXPECT_NEAR(32 * value.z + value.w, 0, 1e-5f);
    EXPECT_NEAR(40 * value.z + value.w, 1, 1e-5f);
    // With the last length at zero, y is the far clip divided by zero and so infinite. A z of 0
    // and a w of 1 put the fade at 1 for any depth, which means no shadow anywhere.
    CalculateLightShadowFade(camera, 1, 40, 0, value);
    EXPECT_TRUE(std::isinf(value.y));
    EXPECT_EQ(value.z, 0);
    EXPECT_EQ(value.w, 1);
}

namespace
{
    // Boxes in one renderer list, with the nodes and bounds culling reads.
    struct CasterList
    {
        // The three vectors run in parallel: entry i of each is the same box, and i is the index
        // found in the caster lists. Nodes hold plain pointers, so each renderer has its own
        // allocation and stays put when the vectors grow. References returned by Add stay good for
        // the same reason.
        std::vector<std::unique_ptr<FixedBoxRenderer>> renderers;
        std::vector<SceneNode> nodes;
        std::vector<AABB> bounds;

        FixedBoxRenderer& Add(const Vector3f& centre, float half = 0.5f)
        {
            const AABB box(centre, Vector3f(half, half, half));
            renderers.emplace_back(new FixedBoxRenderer(box));
            // Every box casts unless the caller turns it off through the returned reference.
            renderers.back()->SetShadowCasting(1);
            SceneNode node;
            node.renderer = renderers.back().get();
            nodes.push_back(node);
            bounds.push_back(box);
            return *renderers.back();
        }
        // Points into the vectors without copying. Take it after the last Add, since growing a
        // vector moves its storage, and keep the list alive until culling has finished.
        RendererCullData Data() const { return {bounds.data(), nodes.data(), uint64_t(nodes.size())}; }
    };

    // Copies the list out so it can be compared whole: the node indices, their order and their
    // number must all match.
    std::vector<int> Casters(const ShadowedLight& light, int list)
    {
        return std::vector<int>(light.casters[list].indices, light.casters[list].indices + light.casters[list].size);
    }
}

TEST_F(ShadowCullingTest, ACameraPassCullsTheCastersOfItsShadowedLightsOnJobsInEveryBlock)
{
    Camera& camera = AddCamera();
    // A quarter turn about x takes the light's +z forward to -y, so the sun shines straight down.
    const Quaternionf down = AxisAngleToQuaternion(Vector3f(1, 0, 0), 1.5707964f);
    Light& sun = m_Lights.AddLight(kLightDirectional, Vector3f(0, 0, 0), 10, down);
    sun.SetShadows(kShadowHard);
    // Baked into the lightmaps as well: baked casters need not cast its shadows again.
    sun.SetLightmappingMode(Light::kLightmappingBakedAndRealtime);
    sun.SetActuallyLightmapped(true);
    Light& lamp = m_Lights.AddLight(kLightPoint, Vector3f(0, 0, 20), 5);
    lamp.SetShadows(kShadowHard);
    Light& unshadowed = m_Lights.AddLight(kLightPoint, Vector3f(3, 0, 20), 5);
    (void)unshadowed;

    // Far to the side: more than two blocks of nodes no light's planes keep.
    CasterList dynamic, statics;
    // Fifty to a row: x runs from 500 to 549 and z from 10 to 189. The boxes that matter follow at
    // 9000 and up, so their expected indices come out right only if they count from the start of
    // the whole list and not of a block.
    for (int i = 0; i < 9000; ++i)
        dynamic.Add(Vector3f(500.0f + float(i % 50), 0, 10.0f + float(i / 50)));
    const Vector3f kInView(0, 0, 20);
    dynamic.Add(kInView);                                          // 9000: in view, by the lamp
    dynamic.Add(Vector3f(0, 30, 20));                              // 9001: above the view: its shadow falls in
    dynamic.Add(Vector3f(0, -60, 20));                             // 9002: below the view: cannot shadow it
    dynamic.Add(Vector3f(0, 0, 60));                               // 9003: beyond the shadow distance
    dynamic.Add(Vector3f(1, 0, 21)).SetShadowCasting(0);           // 9004: casts no shadows
    dynamic.Add(Vector3f(0, 1, 22)).SetBakedLightmapIndex(0xFFFE); // 9005: not lightmapped after all
    dynamic.Add(Vector3f(0, 1, 23)).SetBakedLightmapIndex(2);      // 9006: baked
    statics.Add(Vector3f(0, 0, 10));
    statics.Add(Vector3f(0, 0, -10)); // behind the camera, out of the sun's reach into the view

    CullResults results;
    SceneCullingParameters& parameters = results.sceneCullParameters;
    Plane planes[6];
    ExtractProjectionPlanes(camera.GetWorldToClipMatrix(), planes);
    SetCullingPlanes(parameters, planes, 6);
    parameters.cullingMask = ~0u;
    parameters.layerCull = kLayerCullingNone;
    parameters.cullLights = true;
    parameters.renderPath = kRenderPathForward;
    // Applies per light: it drops baked casters for the sun, which is itself lightmapped, and
    // leaves the lamp's list alone.
    parameters.excludeLightmappedShadowCasters = true;
    parameters.renderers[kStaticRenderers] = statics.Data();
    parameters.renderers[kDynamicRenderers] = dynamic.Data();
    // ORLIM_MALLOC returns raw memory, so the record is constructed in place. It is filled in
    // before CullScene runs.
    results.shadowCullData = new (ORLIM_MALLOC(kMemTempAlloc, sizeof(ShadowCullData))) ShadowCullData();
    SetupShadowCullData(camera, camera.GetPosition(), &results.shaderReplaceData, &parameters, *results.shadowCullData);
    results.Init(nullptr, parameters.renderers);
    CullScene(parameters, results);
    // The caster lists are written by jobs, so nothing may be read from the results before this
    // wait.
    SyncFenceCullResults(results);

    ASSERT_NE(results.lights, nullptr);
    const LightCullResults& lights = *results.lights;
    ASSERT_EQ(lights.shadowedLights.size(), 2u) << "the sun and the shadowed lamp";
    const ShadowedLight& sunShadow = lights.shadowedLights[0];
    const ShadowedLight& lampShadow = lights.shadowedLights[1];
    EXPECT_EQ(lights.activeLights.lights[size_t(sunShadow.lightIndex)].light, &sun);
    EXPECT_EQ(lights.activeLights.lights[size_t(lampShadow.lightIndex)].light, &lamp);
    // The link runs both ways: the shadowed light holds an index into the active lights, and the
    // active light holds a pointer into shadowedLights. That vector must not reallocate once the
    // pointers are set.
    EXPECT_EQ(lights.activeLights.lights[size_t(sunShadow.lightIndex)].shadowedLight, &sunShadow);
    EXPECT_LE(sunShadow.cullParameters.cullingPlaneCount, 10);

    // 9002 lies below the view and 9003 past the shadow distance, 9004 does not cast, and 9006 is
    // baked. 9001 is outside the view but above it, so the light carries its shadow in.
    EXPECT_EQ(Casters(sunShadow, kDynamicRenderers), (std::vector<int>{9000, 9001, 9005}));
    EXPECT_EQ(Casters(sunShadow, kStaticRenderers), (std::vector<int>{0}));
    // The lamp stands at z = 20 with range 5. 9001 is 30 units above it and out of reach, as is
    // the static box whose nearest face is 9.5 away, while 9006 counts here although it is baked.
    EXPECT_EQ(Casters(lampShadow, kDynamicRenderers), (std::vector<int>{9000, 9005, 9006})) << "the lamp is not baked";
    EXPECT_EQ(Casters(lampShadow, kStaticRenderers), (std::vector<int>{}));
    for (const ActiveLight& active : lights.activeLights.lights)
        if (active.light == &unshadowed)
        {
            EXPECT_EQ(active.shadowedLight, nullptr);
        }
}

TEST_F(ShadowCullingTest, WithoutShadowQualityOnlyTheDirectionalLightsCastAndWithoutRenderersNoJobRuns)
{
    Camera& camera = AddCamera();
    // Turning shadows off in the quality settings drops the shadowed lamp, but the sun still gets
    // its entry.
    m_Quality->GetQualitySettingsForEditing()[0].shadows = QualitySettings::kShadowsDisable;
    const Quaternionf down = AxisAngleToQuaternion(Vector3f(1, 0, 0), 1.5707964f);
    m_Lights.AddLight(kLightDirectional, Vector3f(0, 0, 0), 10, down).SetShadows(kShadowSoft);
    m_Lights.AddLight(kLightPoint, Vector3f(0, 0, 20), 5).SetShadows(kShadowHard);

    CullResults results;
    SceneCullingParameters& parameters = results.sceneCullParameters;
    Plane planes[6];
    ExtractProjectionPlanes(camera.GetWorldToClipMatrix(), planes);
    SetCullingPlanes(parameters, planes, 6);
    parameters.cullingMask = ~0u;
    parameters.cullLights = true;
    results.shadowCullData = new (ORLIM_MALLOC(kMemTempAlloc, sizeof(ShadowCullData))) ShadowCullData();
    SetupShadowCullData(camera, camera.GetPosition(), nullptr, &parameters, *results.shadowCullData);
    results.Init(nullptr, parameters.renderers);
    CullScene(parameters, results);
    SyncFenceCullResults(results);
    ASSERT_EQ(results.lights->shadowedLights.size(), 1u);
    const ShadowedLight& sun = results.lights->shadowedLights[0];
    EXPECT_FALSE(sun.cullFence.HasWork()) << "no renderers: no job set";
    for (const IndexList& list : sun.casters)
        EXPECT_EQ(list.size, 0);
}

TEST_F(ShadowCullingTest, CascadeMasksKeepEachCasterInTheCascadesItsBoundsReach)
{
    Camera& camera = AddCamera();
    ShadowCullData data;
    SetupShadowCullData(camera, camera.GetPosition(), nullptr, nullptr, data);
    // The sun straight down: light x is world x, light y is world z.
    Matrix4x4f rotation;
    // Rows are light axes: x stays, light y takes world z and light z takes -y, so light depth
    // grows downwards. The high box at world (0, 20, 3) lands at (0, 3, -20), the same spot across
    // the light as a box at ground level.
    rotation.SetIdentity();
    rotation.Get(1, 1) = 0;
    rotation.Get(1, 2) = 1;
    rotation.Get(2, 1) = -1;
    rotation.Get(2, 2) = 0;
    const Vector3f direction(0, -1, 0);
    ShadowCascadeInfo cascades[2];
    // The first cascade covers depths 0.3 to 10 and the second 10 to 40, each with a sphere around
    // its slice. The spheres overlap, so the planes at the split are needed to tell the two apart.
    cascades[0] = {true, 0.3f, 10, Vector3f(0, 0, 5), 6};
    cascades[1] = {true, 10, 40, Vector3f(0, 0, 25), 18};
    ShadowCasterCascades casters[4];
    casters[0].worldBounds = AABB(Vector3f(0, 0, 3), Vector3f(0.5f, 0.5f, 0.5f));
    casters[1].worldBounds = AABB(Vector3f(0, 0, 30), Vector3f(0.5f, 0.5f, 0.5f));
    casters[2].worldBounds = AABB(Vector3f(0, 0, 10), Vector3f(1, 1, 1));  // across the split
    casters[3].worldBounds = AABB(Vector3f(0, 20, 3), Vector3f(0.5f, 0.5f, 0.5f)); // above the near cascade

    SetProjection(0);
    CullDirectionalCascades(casters, 4, cascades, 1, rotation, direction, data);
    for (const ShadowCasterCascades& caster : casters)
        EXPECT_EQ(caster.visibleCascades, 0u) << "close fit and one cascade: masks untouched";

    SetProjection(1);
    CullDirectionalCascades(casters, 4, cascades, 2, rotation, direction, data);
    // Bit i stands for cascade i. The box at depth 2.5 to 3.5 gets 1, the one around 30 gets 2,
    // and the one from 9 to 11 crosses the split at 10 and gets 1 + 2 = 3.
    EXPECT_EQ(casters[0].visibleCascades, 1u);
    EXPECT_EQ(casters[1].visibleCascades, 2u);
    EXPECT_EQ(casters[2].visibleCascades, 3u);
    EXPECT_EQ(casters[3].visibleCascades, 1u) << "its shadow falls down into the near slice";

    // One cascade with the stable fit: only the sphere test.
    ShadowCasterCascades far[1];
    far[0].worldBounds = AABB(Vector3f(50, 0, 5), Vector3f(0.5f, 0.5f, 0.5f));
    CullDirectionalCascades(far, 1, cascades, 1, rotation, direction, data);
    // The box is 50 units to the side of a sphere of radius 6, so no bit is set.
    EXPECT_EQ(far[0].visibleCascades, 0u);
    far[0].worldBounds = AABB(Vector3f(0, 0, 60), Vector3f(0.5f, 0.5f, 0.5f));
    // The box at depth 60 is far past the end of the cascade at 10. Only the sphere is widened, so
    // the bit set afterwards comes from the sphere test alone.
    cascades[0].outerSphereRadius = 100;
    CullDirectionalCascades(far, 1, cascades, 1, rotation, direction, data);
    EXPECT_EQ(far[0].visibleCascades, 1u) << "no planes with a single cascade";
}

TEST(ShadowCasterCullTest, ALightsTransformGivesThePlanesOfItsForwardOrItsPosition)
{
    const TestFrustum f;
    LightTestScene lights;
    // Unturned, the sun shines along +Z wherever it stands.
    Light& sun = lights.AddLight(kLightDirectional, Vector3f(7, 8, 9), 10);
    Light& lamp = lights.AddLight(kLightPoint, Vector3f(0, 0, -0.1f), 5);
    struct Case { Light* light; int type; Vector3f vector; };
    // Both cases yield nine planes, five faces and four edges: the sun along +z drops the far
    // plane, and the lamp between the eye and the near plane drops the near one.
    const Case kCases[] = {{&sun, kLightDirectional, Vector3f(0, 0, 1)}, {&lamp, kLightPoint, Vector3f(0, 0, -0.1f)}};
    for (const Case& c : kCases)
    {
        const Transform& transform = *static_cast<const Transform*>(c.light->GetGameObject().QueryComponentTransform());
        ShadowCasterCull fromTransform;
        CalculateShadowCasterCull(false, f.planes, f.clipToWorld, Vector3f(0, 0, 0), 1.0f, 1.0f, c.type, transform, fromTransform);
        const ShadowCasterCull fromVector = Cull(f, c.type, c.vector);
        ASSERT_EQ(fromTransform.count, fromVector.count) << c.type;
        for (int i = 0; i < fromVector.count; ++i)
            EXPECT_TRUE(SamePlane(fromTransform.planes[i], fromVector.planes[i])) << c.type << " plane " << i;
    }
}

namespace
{
    // Keeps the casters of even node index only, and counts its calls per list.
    int s_FilterCalls[kRendererListCount];
    // Filters in place. The write place never passes the read place, so no index is overwritten
    // before it is read, and the order is kept: 0 to 5 becomes 0, 2, 4 with size 3.
    void KeepEvenCasters(const SceneNode*, const AABB*, IndexList& casters, void* userData, int listIndex)
    {
        ++s_FilterCalls[listIndex];
        EXPECT_EQ(userData, &s_FilterCalls);
        int kept = 0;
        for (int i = 0; i < casters.size; ++i)
            if (casters.indices[i] % 2 == 0)
                casters.indices[kept++] = casters.indices[i];
        casters.size = kept;
    }
}

TEST_F(ShadowCullingTest, TheCasterFilterNarrowsTheSunsCastersAndTheSwitchTurnsTheirCullingOff)
{
    Camera& camera = AddCamera();
    const Quaternionf down = AxisAngleToQuaternion(Vector3f(1, 0, 0), 1.5707964f);
    m_Lights.AddLight(kLightDirectional, Vector3f(0, 0, 0), 10, down).SetShadows(kShadowHard);
    CasterList dynamic;
    // The boxes stand at x from -2.5 to 2.5, well inside the view, which is about 11.5 wide to
    // each side at depth 20. Anything absent from a list was therefore removed by the filter or
    // the switch.
    for (int i = 0; i < 6; ++i)
        dynamic.Add(Vector3f(float(i) - 2.5f, 0, 20));

    struct Case { const char* name; bool cull; bool filter; std::vector<int> expected; };
    const Case kCases[] = {
        {"every caster in view", true, false, {0, 1, 2, 3, 4, 5}},
        {"the filter keeps the even ones", true, true, {0, 2, 4}},
        {"caster culling switched off", false, true, {}},
    };
    for (const Case& c : kCases)
    {
        std::fill(s_FilterCalls, s_FilterCalls + kRendererListCount, 0);
        // Results and parameters are made anew for each case, so a filter set in one does not
        // linger in the next. The call counters are static and have to be cleared by hand.
        CullResults results;
        SceneCullingParameters& parameters = results.sceneCullParameters;
        Plane planes[6];
        ExtractProjectionPlanes(camera.GetWorldToClipMatrix(), planes);
        SetCullingPlanes(parameters, planes, 6);
        parameters.cullingMask = ~0u;
        parameters.cullLights = true;
        parameters.renderers[kDynamicRenderers] = dynamic.Data();
        parameters.cullShadowCasters = c.cull;
        if (c.filter)
        {
            parameters.shadowCasterFilter = &KeepEvenCasters;
            parameters.shadowCasterFilterUserData = &s_FilterCalls;
        }
        results.shadowCullData = new (ORLIM_MALLOC(kMemTempAlloc, sizeof(ShadowCullData))) ShadowCullData();
        SetupShadowCullData(camera, camera.GetPosition(), nullptr, &parameters, *results.shadowCullData);
        results.Init(nullptr, parameters.renderers);
        CullScene(parameters, results);
        SyncFenceCullResults(results);
        // The light keeps its entry even with caster culling off; only its lists stay empty.
        ASSERT_EQ(results.lights->shadowedLights.size(), 1u) << c.name;
        EXPECT_EQ(Casters(results.lights->shadowedLights[0], kDynamicRenderers), c.expected) << c.name;
        // In the last case the filter is set but must not be called, since there is no culling for
        // it to follow.
        EXPECT_EQ(s_FilterCalls[kDynamicRenderers], c.filter && c.cull ? 1 : 0) << c.name << ": one block, one call";
        EXPECT_EQ(s_FilterCalls[kStaticRenderers], 0) << c.name << ": lists without renderers are not culled";
    }
}
