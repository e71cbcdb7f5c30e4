// A camera pass over a scene with occlusion data of our tome writer: a directional light's
// casters come through the occlusion module's shadow culler, built from the visible
// dynamic renderers, which keeps every caster the planes alone would drop.
#include <gtest/gtest.h>
#include <memory>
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
#include "Runtime/Camera/Tests/CullingTestRenderers.h"
#include "Runtime/Interfaces/IUmbra.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Testing/LightTestScene.h"
#include "Runtime/Umbra/UmbraModule.h"
#include "Tools/OcclusionTomeWriter/OcclusionTomeWriter.h"

namespace
{
    struct OccludedBoxes
    {
        std::vector<std::unique_ptr<FixedBoxRenderer>> renderers;
        std::vector<SceneNode> nodes;
        std::vector<AABB> bounds;
        void Add(const Vector3f& centre)
        {
            const AABB box(centre, Vector3f(0.5f, 0.5f, 0.5f));
            renderers.emplace_back(new FixedBoxRenderer(box));
            renderers.back()->SetShadowCasting(1);
            SceneNode node;
            node.renderer = renderers.back().get();
            nodes.push_back(node);
            bounds.push_back(box);
        }
        RendererCullData Data() const { return {bounds.data(), nodes.data(), uint64_t(nodes.size())}; }
    };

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
    quality->GetQualitySettingsForEditing().assign(1, QualitySettings::QualitySetting());
    quality->GetQualitySettingsForEditing()[0].shadowDistance = 40;
    quality->SetStoredCurrentIndex(0);
    SetManagerPtrInContext(kQualitySettingsSlot, quality);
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
    Light& sun = lights.AddLight(kLightDirectional, Vector3f(0, 0, 0), 10, AxisAngleToQuaternion(Vector3f(1, 0, 0), 1.5707964f));
    sun.SetShadows(kShadowHard);

    // Static 0 in view in the first cell; static 1 in the second, right of the view, where
    // the sun's planes alone would drop it.
    OccludedBoxes statics, dynamic;
    statics.Add(Vector3f(5, 0, 5));
    statics.Add(Vector3f(15, 0, 5));
    dynamic.Add(Vector3f(5, 0, 4));
    const std::vector<unsigned char> bytes = WriteOcclusionTome(MakeCellRowTome(
        2, 10, 20, {0, 1}, {{Vector3f(4.5f, -0.5f, 4.5f), Vector3f(5.5f, 0.5f, 5.5f)}, {Vector3f(14.5f, -0.5f, 4.5f), Vector3f(15.5f, 0.5f, 5.5f)}}));
    const Umbra::Tome* tome = GetIUmbra()->LoadUmbraTome(bytes.data(), bytes.size());
    ASSERT_NE(tome, nullptr);

    for (bool occlusion : {false, true})
    {
        CullResults results;
        SceneCullingParameters& parameters = results.sceneCullParameters;
        Plane planes[6];
        ExtractProjectionPlanes(camera->GetWorldToClipMatrix(), planes);
        SetCullingPlanes(parameters, planes, 6);
        parameters.cullingMask = ~0u;
        parameters.cullLights = true;
        parameters.position = camera->GetPosition();
        parameters.renderers[kStaticRenderers] = statics.Data();
        parameters.renderers[kDynamicRenderers] = dynamic.Data();
        parameters.occlusionData = occlusion ? tome : nullptr;
        results.shadowCullData = new (ORLIM_MALLOC(kMemTempAlloc, sizeof(ShadowCullData))) ShadowCullData();
        SetupShadowCullData(*camera, camera->GetPosition(), nullptr, &parameters, *results.shadowCullData);
        results.Init(occlusion ? tome : nullptr, parameters.renderers);
        CullScene(parameters, results);
        SyncFenceCullResults(results);

        ASSERT_EQ(results.lights->shadowedLights.size(), 1u);
        const ShadowedLight& shadowed = results.lights->shadowedLights[0];
        EXPECT_EQ(shadowed.shadowCuller != nullptr, occlusion);
        EXPECT_EQ(OcclusionCasters(shadowed, kStaticRenderers), occlusion ? (std::vector<int>{0, 1}) : (std::vector<int>{0})) << occlusion;
        EXPECT_EQ(OcclusionCasters(shadowed, kDynamicRenderers), (std::vector<int>{0})) << occlusion;
        // The culler was built from the one dynamic renderer the portal query saw.
        EXPECT_EQ(results.lights->visibleDynamicCorners.size(), occlusion ? 2u : 0u);
    }

    GetIUmbra()->CleanupUmbraTomeData(tome);
    lights.Clear();
    cameraObject->Deactivate(Orlim::kNormalDeactivate);
    DestroyGameObjectAndComponents(*cameraObject);
    if (module != nullptr)
    {
        SetIUmbra(nullptr);
        ORLIM_DELETE(module, kMemCulling);
    }
    SetManagerPtrInContext(kQualitySettingsSlot, nullptr);
    DestroySingleObject(quality);
    RenderManager::CleanupClass();
}
