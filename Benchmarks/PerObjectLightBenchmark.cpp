// Per-object light selection for 10^4 visible renderers and 64 lights: the lights that
// touch each object culled on the job workers, then each object's forward light split
// on the main thread, in microseconds per frame. The anchor does the same work as a
// plain loop in the same run: every light tested against every object's bounds, sorted
// by attenuated importance, split into pixel and vertex lights, over the same workers.
#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>
#include "Benchmarks/BenchmarkSupport.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/Culling/CullingParameters.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/LightCullResults.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/ShadowCullData.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Testing/LightTestScene.h"

namespace
{
    const int kNodeCount = 10000;
    // Together with the two directional lights added in RunBenchmark this makes 64 active lights,
    // a total the check after the timing relies on.
    const int kLocalLightCount = 62;
    const int kRepeats = 30;
    // Both sides use this limit, so the engine's selection and the plain loop split their lists at
    // the same point.
    const int kMaxPixelLights = 4;

    // The camera sees the whole scene: every light is active on screen.
    void CullSceneLights(LightCullResults& results)
    {
        Camera* camera = static_cast<Camera*>(Object::Produce(Camera::kClassID, 0, kMemBaseObject, kObjectCreateRegisterLocked));
        camera->Reset();
        camera->SetFar(1000);
        ShadowCullData shadow;
        shadow.camera = camera;
        shadow.viewDir = Vector3f(0, 0, 1);
        // The eye stands 250 in front of the origin. Light positions stay within 100 of it on each
        // axis, so the nearest is 150 deep, where a 90 degree view reaches 150 to each side, and
        // the farthest is 350 deep, well short of the far plane.
        shadow.eyePos = Vector3f(0, 0, -250);
        Matrix4x4f projection, flip, view;
        projection.SetPerspective(90, 1, 0.3f, 1000);
        flip.SetScale(Vector3f(1, 1, -1));
        view.SetTranslate(Vector3f(0, 0, 250));
        // The product applies right to left: view moves the eye to the origin, flip turns the
        // forward +z into the -z that the projection looks along, then the projection runs. The
        // translation has to stay the opposite of eyePos.
        shadow.worldToClip = projection * flip * view;
        SceneCullingParameters parameters;
        Plane planes[6];
        ExtractProjectionPlanes(shadow.worldToClip, planes);
        SetCullingPlanes(parameters, planes, 6);
        CullLights(parameters, shadow, JobFence(), results);
        DestroySingleObject(camera);
    }

    // The anchor: a plain loop per object, the same tests and the same sort key.
    struct AnchorJobs
    {
        const ActiveLights* active;
        const VisibleNode* nodes;
        unsigned chunkCount;
        // One list per object, sized before the jobs start. A chunk writes only the lists of its
        // own objects, so the workers need no lock.
        std::vector<std::vector<CulledLight>> lists;

        static void Run(void* userData, unsigned chunk)
        {
            AnchorJobs& self = *static_cast<AnchorJobs*>(userData);
            // A chunk's end is computed just as the next chunk's begin, so the ranges meet without
            // gap or overlap even when the division leaves a remainder. With 6 chunks the first
            // takes 0 to 1665, the second 1666 to 3332 and the last ends at 9999.
            const size_t begin = size_t(kNodeCount) * chunk / self.chunkCount, end = size_t(kNodeCount) * (chunk + 1) / self.chunkCount;
            const ActiveLights& active = *self.active;
            for (size_t n = begin; n < end; ++n)
            {
                std::vector<CulledLight>& list = self.lists[n];
                // Clearing keeps the vector's capacity, so repeats after the first need no new
                // allocations here.
                list.clear();
                const VisibleNode& node = self.nodes[n];
                const Vector3f center = node.worldAABB.GetCenter();
                for (size_t i = 0; i < active.lights.size(); ++i)
                {
                    const ActiveLight& light = active.lights[i];
                    // A directional light has no position to test, so it joins every object's list
                    // at its full intensity.
                    if (light.type == kLightDirectional)
                        list.push_back(CulledLight{ uint32_t(i), light.sortIntensity });
                    else if (IntersectAABBSphere(node.worldAABB, Sphere(light.position, light.range)))
                    {
                        const float d2 = SqrMagnitude(center - light.position);
                        // The falloff is 1 at the light's position and 1/26 at its range. For
                        // range 10 and distance 5 the divisor is 1 + 25 / 100 * 25 = 7.25.
                        // Distance is taken to the box's centre while the test above uses the
                        // whole box, so a large box can be listed with a distance beyond the
                        // range.
                        list.push_back(CulledLight{ uint32_t(i), light.sortIntensity / (1.0f + 25.0f / (light.range * light.range) * d2) });
                    }
                }
                std::sort(list.begin(), list.end(), [](const CulledLight& a, const CulledLight& b) { return a.sortValue > b.sortValue; });
            }
        }
    };

    // Walks each sorted list once: the first four lights become pixel lights, the next four that
    // are not directional become vertex lights, and the rest add their sort value to one weight. A
    // directional light in fifth place therefore goes to the weight, not to a vertex slot.
    float AnchorSelect(const AnchorJobs& jobs)
    {
        float checksum = 0;
        for (const std::vector<CulledLight>& list : jobs.lists)
        {
            const ActiveLight* pixel[64];
            const ActiveLight* vertex[4];
            int pixelCount = 0, vertexCount = 0;
            float shWeight = 0;
            for (const CulledLight& culled : list)
            {
                const ActiveLight& light = jobs.active->lights[culled.lightIndex];
                if (pixelCount < kMaxPixelLights)
                    pixel[pixelCount++] = &light;
                else if (vertexCount < 4 && light.type != kLightDirectional)
                    vertex[vertexCount++] = &light;
                else
                    shWeight += culled.sortValue;
            }
            // The sum depends on the counts, the weight and the first pointers, so the compiler
            // can't drop the split as unused. The count tests keep unset array entries from being
            // read when a list is empty.
            checksum += float(pixelCount + vertexCount) + shWeight + (pixelCount ? pixel[0]->range : 0) + (vertexCount ? vertex[0]->range : 0);
        }
        return checksum;
    }
}

static void RunBenchmark()
{
    // The fixed seed repeats the same scene from run to run. All draws share this one engine, so
    // an added or removed draw changes every value after it.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> position(-100, 100), extent(0.25f, 2.0f), range(8, 30), intensity(0.2f, 2.0f);
    LightTestScene scene;
    scene.AddLight(kLightDirectional, Vector3f(0, 0, 0));
    scene.AddLight(kLightDirectional, Vector3f(0, 0, 0)).SetIntensity(0.5f);
    for (int i = 0; i < kLocalLightCount; ++i)
    {
        // Even indices give point lights and odd ones spot lights, 31 of each.
        Light& light = scene.AddLight(i % 2 == 0 ? kLightPoint : kLightSpot, Vector3f(position(random), position(random), position(random)), range(random));
        light.SetIntensity(intensity(random));
        if (i % 2 != 0)
        {
            light.SetSpotAngle(90);
            light.SetType(kLightSpot);
        }
    }
    LightCullResults lightResults;
    CullSceneLights(lightResults);
    const ActiveLights& active = lightResults.activeLights;

    // Sized once and never grown, because the nodes keep pointers to its elements.
    std::vector<LayerOnlyRenderer> renderers(kNodeCount);
    dynamic_array<VisibleNode> nodes(kMemTempAlloc);
    // The elements start with no defined content, so any field the selection reads has to be set
    // in the loop below.
    nodes.resize_uninitialized(kNodeCount);
    for (int n = 0; n < kNodeCount; ++n)
    {
        VisibleNode& node = nodes[n];
        node.worldMatrix.SetTranslate(Vector3f(position(random), position(random), position(random)));
        node.localAABB = AABB(Vector3f(0, 0, 0), Vector3f(extent(random), extent(random), extent(random)));
        // Moving the box without transforming its extent is right only because the matrix is a
        // pure translation and the local box is centred on the origin.
        node.worldAABB = AABB(node.worldMatrix.GetPosition(), node.localAABB.GetExtent());
        node.transformType = kScaleNone;
        node.renderer = &renderers[n];
        node.lodFade = 0;
        node.hasOffscreenLights = false;
    }

    dynamic_array<CulledLight> culled(kMemTempJobAlloc);
    // Object n owns the entries of culled from offsets[n] up to offsets[n + 1], so there is one
    // more offset than objects. Offsets 0, 3, 5 would give object 1 the two entries at 3 and 4.
    dynamic_array<uint32_t> offsets(kMemTempJobAlloc);
    dynamic_array<uint8_t> blocks(kMemTempAlloc);
    FindForwardLightsParams params;
    params.maxPixelLights = kMaxPixelLights;
    params.ambientSH.SetZero();
    double bestCull = 1e30, bestSelect = 1e30;
    size_t pairs = 0, blockBytes = 0;
    for (int r = 0; r < kRepeats; ++r)
    {
        const BenchmarkClock::time_point start = BenchmarkClock::now();
        JobFence fence;
        CullAllPerObjectLights(fence, 1, nodes, active, culled, offsets);
        // The wait must come before culled and offsets are read, and it puts the jobs' full run
        // inside the culling time.
        CompleteFenceInternal(fence);
        const BenchmarkClock::time_point culledAt = BenchmarkClock::now();
        // Emptied each repeat, so the size read below is that of one frame.
        blocks.clear();
        for (int n = 0; n < kNodeCount; ++n)
            LightManager::FindForwardLightsForObject(blocks, culled.data() + offsets[n], offsets[n + 1] - offsets[n], active, nodes[n], params);
        const BenchmarkClock::time_point end = BenchmarkClock::now();
        // Dividing nanoseconds by 1000 gives microseconds. The minimum drops repeats slowed by
        // other work; culling and selection keep separate minima, so their sum may join two
        // different repeats.
        bestCull = std::min(bestCull, NanosecondsPer(start, culledAt, 1000.0));
        bestSelect = std::min(bestSelect, NanosecondsPer(culledAt, end, 1000.0));
        pairs = culled.size();
        blockBytes = blocks.size();
    }

    const unsigned workers = std::max(1u, GetJobQueueThreadCount());
    // Two chunks per worker plus two, at most 16: one worker gives 4 chunks, seven or more give
    // 16.
    AnchorJobs anchor{ &active, nodes.data(), std::min(16u, workers * 2 + 2), {} };
    anchor.lists.resize(kNodeCount);
    double bestAnchorCull = 1e30, bestAnchorSelect = 1e30;
    float checksum = 0;
    size_t anchorPairs = 0;
    for (int r = 0; r < kRepeats; ++r)
    {
        const BenchmarkClock::time_point start = BenchmarkClock::now();
        JobFence fence;
        ScheduleJobForEachInternal(fence, &AnchorJobs::Run, &anchor, anchor.chunkCount, nullptr);
        CompleteFenceInternal(fence);
        const BenchmarkClock::time_point culledAt = BenchmarkClock::now();
        checksum += AnchorSelect(anchor);
        const BenchmarkClock::time_point end = BenchmarkClock::now();
        bestAnchorCull = std::min(bestAnchorCull, NanosecondsPer(start, culledAt, 1000.0));
        bestAnchorSelect = std::min(bestAnchorSelect, NanosecondsPer(culledAt, end, 1000.0));
        // Counted after the last time stamp, so it costs the anchor nothing, and reset so that it
        // holds one frame's pairs.
        anchorPairs = 0;
        for (const std::vector<CulledLight>& list : anchor.lists)
            anchorPairs += list.size();
    }

    // The plain loop tests a spot light's sphere, the jobs its cone too: they find every pair
    // of the plain loop's directional and point lights and no more than all its pairs.
    size_t anchorSpotPairs = 0;
    for (const std::vector<CulledLight>& list : anchor.lists)
        for (const CulledLight& light : list)
            anchorSpotPairs += active.lights[light.lightIndex].type == kLightSpot ? 1 : 0;
    RequireWork(active.lights.size() == size_t(kLocalLightCount + 2), "%zu lights were active of the %d in view", active.lights.size(), kLocalLightCount + 2);
    // With 50000 plain pairs, 12000 of them from spot lights, any count from 38000 to 50000
    // passes. The last condition holds because both directional lights touch every object.
    RequireWork(pairs >= anchorPairs - anchorSpotPairs && pairs <= anchorPairs && pairs >= size_t(kNodeCount) * 2,
                "the culling jobs found %zu object-light pairs, the plain loop %zu (%zu of spot lights)", pairs, anchorPairs, anchorSpotPairs);
    RequireWork(blockBytes > 0, "the forward light selection wrote no light blocks");
    const double ours = bestCull + bestSelect, plain = bestAnchorCull + bestAnchorSelect;
    std::printf("per-object light selection: %d visible renderers, %u active lights (%zu directional), %u workers\n", kNodeCount,
                unsigned(active.lights.size()), active.numDirLights, workers);
    std::printf("  per-object light culling jobs: %9.1f us per frame  (%zu object-light pairs)\n", bestCull, pairs);
    std::printf("  forward light selection:       %9.1f us per frame  (%zu bytes of light blocks)\n", bestSelect, blockBytes);
    std::printf("  total:                         %9.1f us per frame\n", ours);
    std::printf("anchor: plain per-object loop (sphere test, sort, split), same workers: %9.1f us per frame "
                "(cull %.1f, split %.1f; %zu pairs; checksum %.0f)\n", plain, bestAnchorCull, bestAnchorSelect, anchorPairs, checksum);
    // Below 1 the engine's selection is faster than the plain loop.
    std::printf("ratio (selection / anchor): %.2f\n", ours / plain);
}

int main()
{
    RuntimeInitialize();
    StartObjectModel();
    CreateJobSystem();
    // The scene, arrays and fences are locals of this call, so they are gone before the job system
    // and the object model shut down.
    RunBenchmark();
    DestroyJobSystem();
    Object::CleanupAllClasses();
    RuntimeCleanup();
    return BenchmarkExitStatus();
}
