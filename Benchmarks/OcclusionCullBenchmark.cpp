// One camera's culling pass over 10^4 static renderers in a 16 x 16 grid of 256 cells
// of our own occlusion tome (neighbouring cells joined by gates, about half of them
// closed): microseconds per CullScene with the portal query and the objects it culls,
// beside the frustum-only CullScene of the same scene in the same run, for a camera
// looking over the grid and for one in the same place facing away from most of it.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>
#include "Benchmarks/BenchmarkSupport.h"
#include "PlatformLayer/OcclusionKit/OcclusionKit.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Camera/SceneNode.h"
#include "Runtime/Camera/Tests/CullingTestRenderers.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Umbra/UmbraModule.h"
#include "Tools/OcclusionTomeWriter/OcclusionTomeWriter.h"

namespace
{
    const int kObjects = 10000;
    const int kGrid = 16;
    const float kCellSize = 25.0f;
    const int kRepeats = 40;

    // Entry k of renderers, nodes and bounds describes the same object, and the tome knows it by
    // the same k. The nodes hold raw pointers to what renderers owns, so renderers must outlive
    // each cull.
    struct Scene
    {
        std::vector<std::unique_ptr<FixedBoxRenderer>> renderers;
        std::vector<SceneNode> nodes;
        std::vector<AABB> bounds;
        SceneCullingParameters camera;
        const Umbra::Tome* tome = nullptr;
        std::vector<unsigned char> gates;
    };

    // Returns the fastest of the repeats. Both kinds of run take the same path and differ just in
    // whether the tome and gate states are passed or null, so the gap between them is the portal
    // query's cost and gain. visible keeps the last repeat's count.
    double MicrosecondsPerCull(const Scene& scene, bool occlusion, size_t& visible)
    {
        double best = 1e30;
        for (int r = 0; r < kRepeats; ++r)
        {
            const BenchmarkClock::time_point start = BenchmarkClock::now();
            {
                // The inner scope ends before the clock is read again, so building and destroying
                // the results is part of the time.
                CullResults results;
                SceneCullingParameters& parameters = results.sceneCullParameters;
                // This overwrites the whole parameter block inside results, so the output pointer,
                // the renderer list and the occlusion fields have to be set after it. Init is
                // given the renderer list and comes later still.
                parameters = scene.camera;
                parameters.cullingOutput = &results.sceneCullingOutput;
                parameters.renderers[kStaticRenderers] = { scene.bounds.data(), scene.nodes.data(), scene.nodes.size() };
                results.Init(occlusion ? scene.tome : nullptr, parameters.renderers);
                parameters.occlusionData = occlusion ? scene.tome : nullptr;
                parameters.portalGateStates = occlusion ? scene.gates.data() : nullptr;
                CullScene(parameters, results);
                // The node count is read after the fence, when the culling work has finished.
                SyncFenceCullResults(results);
                visible = results.nodes.size();
            }
            best = std::min(best, NanosecondsPer(start, BenchmarkClock::now(), 1000.0));
        }
        return best;
    }
}

int main()
{
    RuntimeInitialize();
    CreateJobSystem();
    UmbraModule module;
    SetIUmbra(&module);

    Scene scene;
    std::mt19937 random(11);
    // Centres lie 1 to 24 units into a 25-unit cell and half extents go no higher than 1, so a box
    // does not reach into a neighbouring cell. Listing it in one cell's visibleObjects is
    // therefore enough.
    std::uniform_real_distribution<float> inCell(1.0f, kCellSize - 1.0f), height(-10, 10), extent(0.2f, 1.0f);
    std::uniform_int_distribution<int> cellOf(0, kGrid * kGrid - 1);
    OcclusionTomeDescription tome;
    // Cells go in row by row, so column i of row j has index j * 16 + i. Index 37 is column 5, row
    // 2, spanning x 125 to 150 and z 50 to 75; the object loop undoes the index with % and /.
    for (int j = 0; j < kGrid; ++j)
        for (int i = 0; i < kGrid; ++i)
            tome.cells.push_back({{Vector3f(i * kCellSize, -50, j * kCellSize), Vector3f((i + 1) * kCellSize, 50, (j + 1) * kCellSize)}, {}});
    for (int k = 0; k < kObjects; ++k)
    {
        const int cell = cellOf(random);
        const Vector3f centre((cell % kGrid) * kCellSize + inCell(random), height(random), (cell / kGrid) * kCellSize + inCell(random));
        const AABB box(centre, Vector3f(extent(random), extent(random), extent(random)));
        scene.renderers.emplace_back(new FixedBoxRenderer(box));
        SceneNode node;
        node.renderer = scene.renderers.back().get();
        node.umbraObjectIndex = k;
        scene.nodes.push_back(node);
        scene.bounds.push_back(box);
        tome.objects.push_back({k, {box.GetCenter() - box.GetExtent(), box.GetCenter() + box.GetExtent()}});
        tome.cells[cell].visibleObjects.push_back(uint32_t(k));
    }
    // Each cell is joined just to its neighbours at +x and +z, which gives each shared side one
    // gate: 2 * 15 * 16 = 480. Gate ids follow the object ids, from 10000 to 10479, so the two do
    // not collide.
    for (int j = 0; j < kGrid; ++j)
        for (int i = 0; i < kGrid; ++i)
        {
            const uint32_t cell = uint32_t(j * kGrid + i);
            if (i + 1 < kGrid)
                tome.gates.push_back({kObjects + int(tome.gates.size()), cell, cell + 1});
            if (j + 1 < kGrid)
                tome.gates.push_back({kObjects + int(tome.gates.size()), cell, cell + kGrid});
        }
    const std::vector<unsigned char> bytes = WriteOcclusionTome(tome);
    scene.tome = module.LoadUmbraTome(bytes.data(), bytes.size());
    scene.gates.assign(OcclusionKit::GetGateStateSize(scene.tome), 0);
    std::bernoulli_distribution open(0.5);
    for (int g = 0; g < OcclusionKit::GetGateCount(scene.tome); ++g)
        module.SetOcclusionPortalEnabled(scene.tome, scene.gates.data(), unsigned(g), open(random));

    std::printf("CullScene of %d static renderers in %d cells with %d gates, one camera, %u workers\n", kObjects, kGrid * kGrid,
                OcclusionKit::GetGateCount(scene.tome), GetJobQueueThreadCount());
    // In the middle of a cell a quarter of the way up the grid, looking along +z over most
    // of it, then along -z: most of the grid behind the camera.
    for (const float facing : {1.0f, -1.0f})
    {
        Matrix4x4f projection, view;
        projection.SetPerspective(60, 16.0f / 9.0f, 0.3f, 500);
        // Scale and translation bring the camera's place to the origin: for facing 1, x is 212.5 -
        // 212.5 and z is -112.5 + 112.5. View space looks along -z, so world +z lies ahead. Facing
        // -1 flips both x and z, a half turn about y that keeps the handedness. SetScale fills the
        // matrix, so the translation is written after it.
        view.SetScale(Vector3f(facing, 1, -facing));
        view.Get(0, 3) = -212.5f * facing;
        view.Get(2, 3) = 112.5f * facing;
        scene.camera.worldToClipMatrix = projection * view;
        scene.camera.position = Vector3f(212.5f, 0, 112.5f);
        Plane planes[6];
        ExtractProjectionPlanes(scene.camera.worldToClipMatrix, planes);
        SetCullingPlanes(scene.camera, planes, 6);
        scene.camera.cullingMask = 0xFFFFFFFFu;
        scene.camera.cullLights = false;

        size_t visibleOcclusion = 0, visibleFrustum = 0;
        const double occlusion = MicrosecondsPerCull(scene, true, visibleOcclusion);
        const double frustum = MicrosecondsPerCull(scene, false, visibleFrustum);
        std::printf("%s\n", facing > 0 ? "camera looking over the grid" : "camera facing away from most of the grid");
        std::printf("  portal query and planes: %9.1f us per cull  (%zu visible, %lld more culled than by the planes)\n", occlusion,
                    visibleOcclusion, (long long)visibleFrustum - (long long)visibleOcclusion);
        std::printf("anchor: planes only:       %9.1f us per cull  (%zu visible)\n", frustum, visibleFrustum);
        std::printf("ratio (with occlusion / planes only): %.2f\n", occlusion / frustum);
        // The planes keep the boxes inside them; the closed gates hide some of those, not all.
        size_t inside = 0;
        // A brute-force count over the boxes, made without CullScene, gives the number the
        // planes-only cull has to match exactly.
        for (const AABB& box : scene.bounds)
            inside += IntersectAABBFrustumFull(box, planes) ? 1 : 0;
        RequireWork(visibleFrustum == inside, "the planes-only cull kept %zu renderers of the %zu inside the planes", visibleFrustum, inside);
        RequireWork(visibleOcclusion > 0 && visibleOcclusion < visibleFrustum, "the portal query culled none or all of the %zu renderers inside the planes",
                    visibleFrustum);
    }

    // The module is a local of main, so the tome is released through it and the global pointer
    // cleared before it goes out of scope.
    module.CleanupUmbraTomeData(scene.tome);
    SetIUmbra(nullptr);
    DestroyJobSystem();
    RuntimeCleanup();
    return BenchmarkExitStatus();
}
