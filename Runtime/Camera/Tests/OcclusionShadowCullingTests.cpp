// A camera pass over a scene with occlusion data of our tome writer: occlusion culls within
// the view, never beyond it; a directional light's casters come through the occlusion
// module's shadow culler, built from the visible dynamic renderers, which keeps every
// caster the planes alone would drop.
#include <gtest/gtest.h>
#include <algorithm>
#include <memory>
#include <vector>
#include "PlatformLayer/OcclusionKit/OcclusionKit.h"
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
#include "Runtime/Camera/Tests/CullingTestRenderers.h"
#include "Runtime/Interfaces/IUmbra.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Testing/LightTestScene.h"
#include "Runtime/Umbra/UmbraModule.h"
#include "Tools/OcclusionTomeWriter/OcclusionTomeWriter.h"

namespace
{
    // The three arrays run in parallel: entry i of each describes the same box, so the indices the
    // tests expect are simply the order of the Add calls. The renderers live on the heap behind
    // unique_ptr, so the raw pointers in the nodes stay valid when the vectors grow.
    struct OccludedBoxes
    {
        std::vector<std::unique_ptr<FixedBoxRenderer>> renderers;
        std::vector<SceneNode> nodes;
        std::vector<AABB> bounds;
        void Add(const Vector3f& centre)
        {
            // The second argument is the half size, so a box added at (5, 0, 5) spans 4.5 to 5.5
            // in x, the same corners the first test bakes into its tome.
            const AABB box(centre, Vector3f(0.5f, 0.5f, 0.5f));
            renderers.emplace_back(new FixedBoxRenderer(box));
            renderers.back()->SetShadowCasting(1);
            SceneNode node;
            node.renderer = renderers.back().get();
            nodes.push_back(node);
            bounds.push_back(box);
        }
        // Hands out raw pointers into the vectors, which another Add may reallocate. Both tests
        // add every box before they call this, and keep the struct alive until culling has
        // finished.
        RendererCullData Data() const { return {bounds.data(), nodes.data(), uint64_t(nodes.size())}; }
    };

    // Sorts a copy of the list, so a test states which renderers were seen and not the order in
    // which culling wrote them.
    std::vector<int> Visible(const CullResults& results, int list)
    {
        const IndexList& visible = results.sceneCullingOutput.visible[list];
        std::vector<int> indices(visible.indices, visible.indices + visible.size);
        std::sort(indices.begin(), indices.end());
        return indices;
    }

    // Unlike Visible this keeps the order as written, so an expected {0, 1} also demands ascending
    // indices.
    std::vector<int> OcclusionCasters(const ShadowedLight& light, int list)
    {
        return std::vector<int>(light.casters[list].indices, light.casters[list].indices + light.casters[list].size);
    }
}

TEST(OcclusionShadowCulling, TheSunsCastersComeThroughTheShadowCullerWhichKeepsEveryCaster)
{
    CreateJobSystem();
    RenderManager::InitializeClass();
    GetRenderManager().SetWindowRect(Rectf(0, 0, 800, 600));
    QualitySettings* quality = LightTestScene::Produce<QualitySettings>();
    quality->Reset();
    // A single level replaces those that Reset made, which leaves stored index 0 as the one valid
    // choice and its shadow distance of 40 as the one in force.
    quality->GetQualitySettingsForEditing().assign(1, QualitySettings::QualitySetting());
    quality->GetQualitySettingsForEditing()[0].shadowDistance = 40;
    quality->SetStoredCurrentIndex(0);
    SetManagerPtrInContext(kQualitySettingsSlot, quality);
    // Stays null when an occlusion module is already installed, so the end of the test removes
    // only a module that it put there itself.
    UmbraModule* module = nullptr;
    if (GetIUmbra() == nullptr)
    {
        module = ORLIM_NEW(UmbraModule, kMemCulling);
        SetIUmbra(module);
    }

    // Two cells along x; the camera stands in the first at x = 5 looking down +z.
    Orlim::GameObject* cameraObject = LightTestScene::Produce<Orlim::GameObject>();
    cameraObject->Reset();
    Transform* transform = LightTestScene::Produce<Transform>();
    transform->Reset();
    transform->SetPosition(Vector3f(5, 0, 0));
    cameraObject->AddComponentInternal(transform);
    Camera* camera = LightTestScene::Produce<Camera>();
    camera->Reset();
    camera->SetNear(0.3f);
    camera->SetFar(100);
    cameraObject->AddComponentInternal(camera);
    cameraObject->Activate();
    camera->AwakeFromLoad(kDefaultAwakeFromLoad);
    LightTestScene lights;
    // The angle is a quarter turn in radians: about x it carries +z onto -y.
    Light& sun = lights.AddLight(kLightDirectional, Vector3f(0, 0, 0), 10, AxisAngleToQuaternion(Vector3f(1, 0, 0), 1.5707964f));
    sun.SetShadows(kShadowHard);

    // Static 0 in view in the first cell; static 1 in the second, right of the view, where
    // the sun's planes alone would drop it.
    OccludedBoxes statics, dynamic;
    statics.Add(Vector3f(5, 0, 5));
    statics.Add(Vector3f(15, 0, 5));
    dynamic.Add(Vector3f(5, 0, 4));
    // The list {0, 1} names the cell of each static: x = 5 lies in cell 0 and x = 15 in cell 1.
    // The boxes follow in the order of the statics and repeat their bounds, so a static's index
    // means the same object in the tome and in the renderer arrays. The dynamic box is not baked.
    const std::vector<unsigned char> bytes = WriteOcclusionTome(MakeCellRowTome(
        2, 10, 20, {0, 1}, {{Vector3f(4.5f, -0.5f, 4.5f), Vector3f(5.5f, 0.5f, 5.5f)}, {Vector3f(14.5f, -0.5f, 4.5f), Vector3f(15.5f, 0.5f, 5.5f)}}));
    const Umbra::Tome* tome = GetIUmbra()->LoadUmbraTome(bytes.data(), bytes.size());
    ASSERT_NE(tome, nullptr);

    // The pass without occlusion comes first and is the baseline: the same scene, camera and sun,
    // with the tome as the one difference. Each pass builds its own CullResults, so nothing
    // carries over.
    for (bool occlusion : {false, true})
    {
        CullResults results;
        SceneCullingParameters& parameters = results.sceneCullParameters;
        Plane planes[6];
        ExtractProjectionPlanes(camera->GetWorldToClipMatrix(), planes);
        SetCullingPlanes(parameters, planes, 6);
        // With every bit set, no layer is masked out and a missing index can only come from the
        // culling under test.
        parameters.cullingMask = ~0u;
        parameters.cullLights = true;
        parameters.position = camera->GetPosition();
        parameters.worldToClipMatrix = camera->GetWorldToClipMatrix();
        parameters.renderers[kStaticRenderers] = statics.Data();
        parameters.renderers[kDynamicRenderers] = dynamic.Data();
        parameters.occlusionData = occlusion ? tome : nullptr;
        // Light culling is on in this test, so the shadow data is created and filled before
        // CullScene runs. The second test turns light culling off and does without it.
        results.shadowCullData = new (ORLIM_MALLOC(kMemTempAlloc, sizeof(ShadowCullData))) ShadowCullData();
        SetupShadowCullData(*camera, camera->GetPosition(), nullptr, &parameters, *results.shadowCullData);
        // The tome given here must match parameters.occlusionData: both are set or both are null
        // in a pass.
        results.Init(occlusion ? tome : nullptr, parameters.renderers);
        CullScene(parameters, results);
        // The lists are read only after this sync, since culling may still be running in jobs when
        // CullScene returns.
        SyncFenceCullResults(results);

        // An assertion that stops the test, because the next line takes element 0.
        ASSERT_EQ(results.lights->shadowedLights.size(), 1u);
        const ShadowedLight& shadowed = results.lights->shadowedLights[0];
        EXPECT_EQ(shadowed.shadowCuller != nullptr, occlusion);
        // Static 1 at x = 15 tells the two passes apart: the planes alone leave {0}, while the
        // shadow culler keeps {0, 1}.
        EXPECT_EQ(OcclusionCasters(shadowed, kStaticRenderers), occlusion ? (std::vector<int>{0, 1}) : (std::vector<int>{0})) << occlusion;
        EXPECT_EQ(OcclusionCasters(shadowed, kDynamicRenderers), (std::vector<int>{0})) << occlusion;
        // The culler was built from the one dynamic renderer the portal query saw.
        EXPECT_EQ(results.lights->visibleDynamicCorners.size(), occlusion ? 2u : 0u);
    }

    // The tome is released through the installed module, so this has to come before the module is
    // taken out and deleted below.
    GetIUmbra()->CleanupUmbraTomeData(tome);
    lights.Clear();
    cameraObject->Deactivate(Orlim::kNormalDeactivate);
    DestroyGameObjectAndComponents(*cameraObject);
    if (module != nullptr)
    {
        SetIUmbra(nullptr);
        ORLIM_DELETE(module, kMemCulling);
    }
    // The slot is emptied before the object is destroyed, so the context never holds a pointer to
    // a dead manager.
    SetManagerPtrInContext(kQualitySettingsSlot, nullptr);
    DestroySingleObject(quality);
    RenderManager::CleanupClass();
}

TEST(OcclusionCulling, OcclusionCullsWithinTheViewAndItsClipPlanesNeverInsteadOfThem)
{
    CreateJobSystem();
    UmbraModule* module = nullptr;
    if (GetIUmbra() == nullptr)
    {
        module = ORLIM_NEW(UmbraModule, kMemCulling);
        SetIUmbra(module);
    }
    // Two cells along x joined by gate 0; the camera stands in the first at x = 9 looking
    // down +z. Static 0 and dynamic 0 are in view in the first cell, static 1 and dynamic 1
    // behind the camera in it, static 2 and dynamic 2 in view in the second cell.
    OccludedBoxes statics, dynamic;
    // The camera is at z = 0, so z = -5 puts static 1 behind it. With a 60 degree view and aspect
    // 1, the half width at depth 9 is about 5.2, so static 2, three units to the right, is well
    // inside.
    const Vector3f staticCentres[3] = {Vector3f(8, 0, 6), Vector3f(9, 0, -5), Vector3f(12, 0, 9)};
    std::vector<OcclusionTomeDescription::Box> baked;
    for (const Vector3f& centre : staticCentres)
    {
        statics.Add(centre);
        // Uses the same half size as Add, so the baked box and the renderer's bounds agree for
        // each index.
        baked.push_back({centre - Vector3f(0.5f, 0.5f, 0.5f), centre + Vector3f(0.5f, 0.5f, 0.5f)});
    }
    dynamic.Add(Vector3f(9, 0, 7));
    dynamic.Add(Vector3f(9, 0, -6));
    dynamic.Add(Vector3f(13, 0, 9));
    const std::vector<unsigned char> bytes = WriteOcclusionTome(MakeCellRowTome(2, 10, 20, {0, 0, 1}, baked));
    const Umbra::Tome* tome = GetIUmbra()->LoadUmbraTome(bytes.data(), bytes.size());
    ASSERT_NE(tome, nullptr);

    Matrix4x4f projection, view;
    projection.SetPerspective(60, 1, 0.3f, 100);
    view.SetScale(Vector3f(1, 1, -1));
    // Together with the flipped z this moves the camera to the origin looking down -z, as the
    // projection expects: static 2 at (12, 0, 9) becomes (3, 0, -9).
    view.Get(0, 3) = -9.0f;
    struct Case
    {
        const char* what;
        bool gateOpen;
        bool clipPlane;
        std::vector<int> statics, dynamic;
    };
    // The lists are what occlusion should leave visible. Index 1 is in none of them, since those
    // objects are behind the camera whatever the gate does.
    const Case kCases[] = {
        {"the gate open", true, false, {0, 2}, {0, 2}},
        {"the gate closed", false, false, {0}, {0}},
        // A user clip plane keeping x >= 8.6 drops static 0 only.
        {"a user clip plane", true, true, {2}, {0, 2}},
    };
    for (const Case& c : kCases)
    {
        // A fresh buffer for each case, sized by the tome, so no gate state leaks from the case
        // before.
        std::vector<unsigned char> gates(OcclusionKit::GetGateStateSize(tome), 0);
        GetIUmbra()->SetOcclusionPortalEnabled(tome, gates.data(), 0, c.gateOpen);
        for (bool occlusion : {true, false})
        {
            CullResults results;
            SceneCullingParameters& parameters = results.sceneCullParameters;
            parameters.worldToClipMatrix = projection * view;
            Plane planes[7];
            ExtractProjectionPlanes(parameters.worldToClipMatrix, planes);
            // Keeps points with x - 8.6 >= 0. Static 0 ends at x = 8.5, which gives -0.1, and is
            // dropped; dynamic 0 reaches x = 9.5 and stays. The plane is always written, but the
            // count of 7 or 6 below decides whether it is used.
            planes[6] = Plane(1, 0, 0, -8.6f);
            SetCullingPlanes(parameters, planes, c.clipPlane ? 7 : 6);
            parameters.cullingMask = ~0u;
            parameters.cullLights = false;
            parameters.position = Vector3f(9, 0, 0);
            parameters.renderers[kStaticRenderers] = statics.Data();
            parameters.renderers[kDynamicRenderers] = dynamic.Data();
            parameters.occlusionData = occlusion ? tome : nullptr;
            parameters.portalGateStates = occlusion ? gates.data() : nullptr;
            parameters.cullingOutput = &results.sceneCullingOutput;
            results.Init(occlusion ? tome : nullptr, parameters.renderers);
            CullScene(parameters, results);
            SyncFenceCullResults(results);
            // Without occlusion the gate hides nothing: the second cell's objects show.
            const std::vector<int> expectedStatics = occlusion || c.gateOpen ? c.statics : (c.clipPlane ? std::vector<int>{2} : std::vector<int>{0, 2});
            // Only the closed gate needs another answer without occlusion: {0} becomes {0, 2},
            // because the planes know nothing of gates.
            const std::vector<int> expectedDynamic = occlusion || c.gateOpen ? c.dynamic : std::vector<int>{0, 2};
            EXPECT_EQ(results.sceneCullingOutput.useUmbraOcclusion, occlusion) << c.what;
            EXPECT_EQ(Visible(results, kStaticRenderers), expectedStatics) << c.what << ", occlusion " << occlusion;
            EXPECT_EQ(Visible(results, kDynamicRenderers), expectedDynamic) << c.what << ", occlusion " << occlusion;
        }
    }

    GetIUmbra()->CleanupUmbraTomeData(tome);
    if (module != nullptr)
    {
        SetIUmbra(nullptr);
        ORLIM_DELETE(module, kMemCulling);
    }
}
