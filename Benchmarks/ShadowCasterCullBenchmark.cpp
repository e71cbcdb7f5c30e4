// The casters of one directional light with four cascades among 10^5 renderers:
// microseconds per caster cull (the light's planes, the caster test and the combine on
// the jobs, then the cascade masks of the casters found) with the job system made for one
// thread and for every worker, beside a plain loop of the full box-against-six-planes test
// over the same boxes in the same run.
#include <sched.h>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>
#include "Benchmarks/BenchmarkProcessors.h"
#include "Benchmarks/BenchmarkSupport.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/LightCullResults.h"
#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/ShadowCasterCulling.h"
#include "Runtime/Camera/ShadowCullData.h"
#include "Runtime/Camera/Tests/CullingTestRenderers.h"
#include "Runtime/Geometry/BoundingUtils.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Testing/LightTestScene.h"

namespace
{
    const int kRendererCount = 100000;
    const int kRepeats = 30;
    const int kCascades = 4;

    struct Scene
    {
        std::vector<std::unique_ptr<FixedBoxRenderer>> renderers;
        std::vector<SceneNode> nodes;
        std::vector<AABB> bounds;
        Camera* camera = nullptr;
        Light* sun = nullptr;
        ShadowCascadeInfo cascades[kCascades];
        Matrix4x4f lightRotation;
    };

    // Best of the repeats, and the casters and cascade entries of the last pass.
    double MicrosecondsPerCasterCull(const Scene& scene, int& casters, int& cascadeEntries)
    {
        double best = 1e30;
        std::vector<ShadowCasterCascades> records;
        for (int r = 0; r < kRepeats; ++r)
        {
            CullResults results;
            SceneCullingParameters& parameters = results.sceneCullParameters;
            Plane planes[6];
            ExtractProjectionPlanes(scene.camera->GetWorldToClipMatrix(), planes);
            SetCullingPlanes(parameters, planes, 6);
            parameters.cullingMask = ~0u;
            parameters.renderers[kDynamicRenderers] = {scene.bounds.data(), scene.nodes.data(), scene.nodes.size()};
            results.Init(nullptr, parameters.renderers);
            results.shadowCullData = new (ORLIM_MALLOC(kMemTempAlloc, sizeof(ShadowCullData))) ShadowCullData();
            SetupShadowCullData(*scene.camera, scene.camera->GetPosition(), nullptr, &parameters, *results.shadowCullData);
            LightCullResults* lights = ORLIM_NEW(LightCullResults, kMemTempAlloc)();
            results.lights = lights;
            ActiveLight& active = lights->activeLights.lights.emplace_back();
            SetupActiveDirectionalLight(*scene.sun, active);
            lights->shadowedLights.reserve(1);
            lights->shadowedLights.emplace_back().lightIndex = 0;

            const BenchmarkClock::time_point start = BenchmarkClock::now();
            CullDirectionalShadowCasters(1, parameters, results);
            ShadowedLight& shadowed = lights->shadowedLights[0];
            CompleteFenceInternal(shadowed.cullFence);
            const IndexList& found = shadowed.casters[kDynamicRenderers];
            records.resize(size_t(found.size));
            for (int i = 0; i < found.size; ++i)
                records[size_t(i)].worldBounds = scene.bounds[size_t(found.indices[i])];
            CullDirectionalCascades(records.data(), found.size, scene.cascades, kCascades, scene.lightRotation, shadowed.lightDirection,
                                    *results.shadowCullData);
            best = std::min(best, NanosecondsPer(start, BenchmarkClock::now(), 1000.0));

            casters = found.size;
            cascadeEntries = 0;
            for (const ShadowCasterCascades& record : records)
                cascadeEntries += __builtin_popcount(record.visibleCascades);
            DestroyShadowedLight(shadowed);
            ORLIM_DELETE(lights, kMemTempAlloc);
            results.lights = nullptr;
        }
        return best;
    }

    Camera* MakeCamera()
    {
        Orlim::GameObject* gameObject = LightTestScene::Produce<Orlim::GameObject>();
        gameObject->Reset();
        Transform* transform = LightTestScene::Produce<Transform>();
        transform->Reset();
        gameObject->AddComponentInternal(transform);
        Camera* camera = LightTestScene::Produce<Camera>();
        camera->Reset();
        camera->SetNear(0.3f);
        camera->SetFar(150);
        gameObject->AddComponentInternal(camera);
        gameObject->Activate();
        camera->AwakeFromLoad(kDefaultAwakeFromLoad);
        return camera;
    }
}

int main()
{
    RuntimeInitialize();
    StartObjectModel();
    cpu_set_t all;
    sched_getaffinity(0, sizeof(all), &all);
    RenderManager::InitializeClass();
    GetRenderManager().SetWindowRect(Rectf(0, 0, 1280, 720));
    QualitySettings* quality = LightTestScene::Produce<QualitySettings>();
    quality->Reset();
    quality->GetQualitySettingsForEditing().assign(1, QualitySettings::QualitySetting());
    quality->GetQualitySettingsForEditing()[0].shadowDistance = 100;
    quality->GetQualitySettingsForEditing()[0].shadowCascades = kCascades;
    quality->SetStoredCurrentIndex(0);
    SetManagerPtrInContext(kQualitySettingsSlot, quality);

    Scene scene;
    scene.camera = MakeCamera();
    LightTestScene lights;
    // A low sun from the side and ahead.
    const Quaternionf rotation = AxisAngleToQuaternion(Normalize(Vector3f(1, 0.3f, 0)), 1.0f);
    scene.sun = &lights.AddLight(kLightDirectional, Vector3f(0, 0, 0), 10, rotation);
    scene.sun->SetShadows(kShadowHard);
    QuaternionToMatrix(Inverse(rotation), scene.lightRotation);

    std::mt19937 random(7);
    std::uniform_real_distribution<float> position(-200, 200), extent(0.2f, 3);
    for (int i = 0; i < kRendererCount; ++i)
    {
        const AABB box(Vector3f(position(random), position(random), position(random)), Vector3f(extent(random), extent(random), extent(random)));
        scene.renderers.emplace_back(new FixedBoxRenderer(box));
        scene.renderers.back()->SetShadowCasting(1);
        SceneNode node;
        node.renderer = scene.renderers.back().get();
        scene.nodes.push_back(node);
        scene.bounds.push_back(box);
    }
    // Four slices of the shadow range, each with its bounding sphere.
    Vector3f frustum[8], slice[8];
    GetFrustumPoints(scene.camera->GetClipToWorldMatrix(), frustum);
    const float splits[kCascades + 1] = {0.3f, 6.7f, 20, 46.7f, 100};
    for (int c = 0; c < kCascades; ++c)
    {
        ShadowCascadeInfo& cascade = scene.cascades[c];
        cascade.enabled = true;
        cascade.minViewDistance = splits[c];
        cascade.maxViewDistance = splits[c + 1];
        GetFrustumPortion(frustum, (splits[c] - 0.3f) / 149.7f, (splits[c + 1] - 0.3f) / 149.7f, slice);
        CalculateBoundingSphereFromFrustumPoints(slice, cascade.outerSphereCentre, cascade.outerSphereRadius);
    }

    int castersOne = 0, castersAll = 0, entriesOne = 0, entriesAll = 0;
    const unsigned noWorkers = MakeJobSystemOn(FirstProcessors(all, 1));
    const double one = MicrosecondsPerCasterCull(scene, castersOne, entriesOne);
    const unsigned allWorkers = MakeJobSystemOn(all);
    const double every = MicrosecondsPerCasterCull(scene, castersAll, entriesAll);

    Plane planes[6];
    ExtractProjectionPlanes(scene.camera->GetWorldToClipMatrix(), planes);
    double anchor = 1e30;
    int visibleAnchor = 0;
    for (int r = 0; r < kRepeats; ++r)
    {
        const BenchmarkClock::time_point start = BenchmarkClock::now();
        int count = 0;
        for (int i = 0; i < kRendererCount; ++i)
            count += IntersectAABBFrustumFull(scene.bounds[size_t(i)], planes) ? 1 : 0;
        anchor = std::min(anchor, NanosecondsPer(start, BenchmarkClock::now(), 1000.0));
        visibleAnchor = count;
    }

    std::printf("Shadow casters of one directional light with %d cascades among %d renderers\n", kCascades, kRendererCount);
    std::printf("  one thread (%u workers): %9.1f us per cull  (%d casters, %d cascade entries)\n", noWorkers, one, castersOne, entriesOne);
    std::printf("  all %2u workers:          %9.1f us per cull  (%d casters, %d cascade entries)  speed-up %.2f\n", allWorkers, every,
                castersAll, entriesAll, one / every);
    std::printf("anchor: plain full box-against-planes loop, one thread: %9.1f us  (%d in the view)\n", anchor, visibleAnchor);
    std::printf("ratio (one-thread caster cull / anchor): %.2f; (all workers / anchor): %.2f\n", one / anchor, every / anchor);

    // One thread or many, the same casters land in the same cascades; the view holds some boxes, not all.
    RequireWork(castersOne > 0 && entriesOne > 0 && castersOne == castersAll && entriesOne == entriesAll,
                "the caster cull found %d casters in %d cascade entries on one thread, %d in %d on every worker", castersOne, entriesOne, castersAll,
                entriesAll);
    RequireWork(visibleAnchor > 0 && visibleAnchor < kRendererCount, "the plain loop found %d of %d boxes in the view", visibleAnchor, kRendererCount);

    lights.Clear();
    DestroyJobSystem();
    SetManagerPtrInContext(kQualitySettingsSlot, nullptr);
    RuntimeCleanup();
    return BenchmarkExitStatus();
}
