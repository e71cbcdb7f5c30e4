// Obstacle carving: microseconds per carve of one 64-polygon tile under 1, 4 and 16
// box obstacles, and milliseconds per frame of 100 carving obstacles moving over a
// 16x16-tile mesh (each moves about 0.25 a frame, past its threshold, so every tile under one
// is carved again), driven through the navigation manager's post-script update and
// the next update's application, with the job system absent, with one worker and
// with all its workers. The reference figure of each is the same work on the main
// thread alone: no outside library carves polygon tiles (Debian's Detour tile cache
// rebuilds rasterised layers instead), so the ratios compare workers with none.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <sched.h>
#include <vector>
#include "Benchmarks/BenchmarkSupport.h"
#include "Benchmarks/NavMeshCrowdScenario.h"
#include "Runtime/AI/Internal/Components/NavMeshObstacle.h"
#include "Runtime/AI/Internal/NavMesh/DetourAlloc.h"
#include "Runtime/AI/Internal/NavMesh/DetourNavMeshQuery.h"
#include "Runtime/AI/Internal/NavMeshData.h"
#include "Runtime/AI/Internal/NavMeshManager.h"
#include "Runtime/AI/Internal/Obstacles/NavMeshCarveData.h"
#include "Runtime/AI/Internal/Obstacles/NavMeshTileCarving.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/BatchDeleteObjects.h"
#include "Runtime/Misc/GOCreation.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Testing/ObjectModelStartup.h"
#include "Tools/NavMeshWriter/NavMeshTileWriter.h"

namespace
{
    // Tied to the ten-per-row layout in MillisecondsPerFrame: obstacle 99 starts at x = z = 3 +
    // 5.8 * 9 = 55.2 on a mesh 64 wide. A twelfth row would start at z = 66.8, off the mesh, where
    // the final check finds no polygon and so takes the obstacle for carved.
    const int kMovingObstacles = 100;
    const int kFrames = 200;

    // half is the half-width in x and z; the half-height stays 0.5. The bounds are exactly
    // position ± extents only because the rotation is identity; a turned box would need wider
    // ones.
    NavMeshCarveData Box(const Vector3f& position, float half)
    {
        NavMeshCarveData carve = NavMeshCarveData();
        carve.shape = NavMeshCarveData::kBox;
        carve.position = position;
        carve.extents = Vector3f(half, 0.5f, half);
        carve.rotation.SetIdentity();
        carve.bounds = MinMaxAABB(position - carve.extents, position + carve.extents);
        return carve;
    }

    // Best of five runs of a thousand carves each.
    double MicrosecondsPerCarve(const std::vector<uint8_t>& tile, int obstacles)
    {
        std::vector<NavMeshCarveData> carves;
        // Smallest square grid that holds them all: 1, 4 and 16 obstacles give sides 1, 2 and 4.
        // Centres run from 2 to 14 on the 16-wide tile, so 16 boxes stand 4 apart. The max with 1
        // keeps a lone obstacle from dividing by zero.
        const int side = int(std::ceil(std::sqrt(double(obstacles))));
        for (int i = 0; i < obstacles; ++i)
            carves.push_back(Box(Vector3f(2.0f + 12.0f * float(i % side) / float(std::max(side - 1, 1)), 0.0f,
                                          2.0f + 12.0f * float(i / side) / float(std::max(side - 1, 1))), 0.6f));
        double best = 1e30;
        for (int run = 0; run < 5; ++run)
        {
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < 1000; ++i)
            {
                // Each carve hands back a new block through data, so it is released within the
                // loop and its release is part of the timed cost.
                unsigned char* data = nullptr;
                int size = 0;
                CarveNavMeshTile(&data, &size, tile.data(), int(tile.size()), carves.size(), carves.data(), 2.0f, 0.5f, 16.0f);
                dtFree(data);
            }
            best = std::min(best, std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / 1000.0);
        }
        // One more carve, outside the timing, proves that the loop above measured real cuts and
        // not early returns.
        unsigned char* data = nullptr;
        int size = 0;
        const int result = CarveNavMeshTile(&data, &size, tile.data(), int(tile.size()), carves.size(), carves.data(), 2.0f, 0.5f, 16.0f);
        RequireWork(result == kCarveTileCarved && data != nullptr && size > 0, "a carve under box obstacles wrote no carved tile");
        dtFree(data);
        return best;
    }

    // Builds its own mesh and obstacles and takes them down again, so that main can repeat the
    // same work under each job system setup. The navigation manager is shared by the runs and must
    // exist already.
    double MillisecondsPerFrame()
    {
        NavMeshManager& manager = *GetNavMeshManager();
        NavMeshData* data = static_cast<NavMeshData*>(Object::Produce(NavMeshData::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        // The first value must match the tile width given to MakeQuadGridTile below. The last is
        // the quad width over 8, 4 / 2 / 8 = 0.25, as in the crowd benchmarks.
        data->SetNavMeshParams(NavMeshParams{ 4.0f, 2.0f, 0.5f, 0.5f, 0.25f });
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
            {
                const std::vector<uint8_t> block = WriteNavMeshTile(MakeQuadGridTile(x, y, 4.0f, 2));
                NavMeshTileData tile;
                tile.m_MeshData.assign(block.begin(), block.end());
                data->GetNavMeshTiles().push_back(tile);
            }
        manager.LoadData(*data);
        std::vector<Orlim::GameObject*> objects;
        for (int i = 0; i < kMovingObstacles; ++i)
        {
            Orlim::GameObject& object = CreateGameObject("Obstacle", "Transform", nullptr);
            // Column i % 10, row i / 10: obstacle 37 starts at x = 43.6, z = 20.4. With a height
            // of 1, a centre at y = 0.5 rests the box on the plane y = 0.
            object.QueryComponent<Transform>()->SetPosition(Vector3f(3.0f + 5.8f * float(i % 10), 0.5f, 3.0f + 5.8f * float(i / 10)));
            NavMeshObstacle& obstacle = *static_cast<NavMeshObstacle*>(AddComponent(object, "NavMeshObstacle"));
            obstacle.SetShape(NavMeshObstacle::kObstacleShapeBox);
            obstacle.SetSize(Vector3f(1.2f, 1, 1.2f));
            obstacle.SetCarveOnlyStationary(false);
            obstacle.SetCarving(true);
            objects.push_back(&object);
        }
        // Each obstacle circles its grid place at radius 1; a phase step of 0.25 moves it 2 *
        // sin(0.125), about 0.249, a frame. Results are applied before new carving is begun, so a
        // frame applies what the frame before it started.
        auto frame = [&](int f) {
            for (size_t i = 0; i < objects.size(); ++i)
            {
                Transform& transform = *objects[i]->QueryComponent<Transform>();
                const float phase = 0.25f * float(f) + float(i);
                transform.SetPosition(Vector3f(3.0f + 5.8f * float(i % 10) + std::sin(phase), 0.5f, 3.0f + 5.8f * float(i / 10) + std::cos(phase)));
            }
            manager.UpdateCarvingResults();
            manager.UpdatePostScript();
        };
        // Untimed: these take in the first carve of every obstacle and its jump from the grid
        // place onto its circle.
        for (int f = 0; f < 5; ++f)
            frame(f);
        const auto start = std::chrono::steady_clock::now();
        // The phase runs on from the untimed frames; starting again at 0 would make every obstacle
        // jump.
        for (int f = 0; f < kFrames; ++f)
            frame(f + 5);
        // The last frame's carving is still to be applied. Without this the mesh would lag the
        // transforms and the check below would look in the wrong places.
        manager.UpdateCarvingResults();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / kFrames;
        // Where each obstacle stands now the mesh is cut away; far from all of them it stands.
        const dtQueryFilter filter;
        // Narrow in x and z, well inside the box's half-width of 0.6, so that a query at an
        // obstacle's centre can't reach the polygons left around the hole.
        const Vector3f extents(0.1f, 1.0f, 0.1f);
        int uncut = 0;
        for (Orlim::GameObject* object : objects)
        {
            const Vector3f p = object->QueryComponent<Transform>()->GetPosition();
            dtPolyRef ref = 0;
            Vector3f mapped;
            uncut += manager.MapPosition(ref, mapped, Vector3f(p.x, 0.0f, p.z), extents, filter) ? 1 : 0;
        }
        dtPolyRef ref = 0;
        Vector3f mapped;
        // The second half guards against an empty mesh, which would also give uncut == 0. No box
        // comes nearer the corner than 3 - 1 - 0.6 = 1.4, so the point at 0.5 must still map.
        RequireWork(uncut == 0 && manager.MapPosition(ref, mapped, Vector3f(0.5f, 0.0f, 0.5f), extents, filter),
                    "the moving obstacles were not carved out of the mesh where they stand");
        for (Orlim::GameObject* object : objects)
            DestroyObjectHighLevel(object, true);
        manager.PurgeData(*data);
        DestroySingleObject(data);
        return ms;
    }
}

int main()
{
    RuntimeInitialize();
    InitializeBatchDelete();
    StartObjectModel();
    SetIsWorldPlaying(true);
    InitializeNavMeshManager();
    const std::vector<uint8_t> tile = WriteNavMeshTile(MakeQuadGridTile(0, 0, 16.0f, 8));
    std::printf("one tile of 8x8 quads (64 polygons), 16 wide, box obstacles of 1.2 x 1.2\n");
    for (int obstacles : { 1, 4, 16 })
        std::printf("  %2d obstacles: %9.2f us per carve\n", obstacles, MicrosecondsPerCarve(tile, obstacles));

    std::printf("%d carving obstacles moving over 16x16 tiles of 2x2 quads, %d frames\n", kMovingObstacles, kFrames);
    // The reference run needs the job system gone, so that all the work falls to the main thread.
    DestroyJobSystem();
    const double single = MillisecondsPerFrame();
    const cpu_set_t every = KeepTwoProcessors();
    CreateJobSystem();
    const unsigned oneWorker = GetJobQueueThreadCount();
    const double one = MillisecondsPerFrame();
    DestroyJobSystem();
    // The full processor mask is restored before the job system is made again, since new threads
    // inherit the mask of the thread that creates them.
    sched_setaffinity(0, sizeof(every), &every);
    CreateJobSystem();
    const unsigned workers = GetJobQueueThreadCount();
    const double all = MillisecondsPerFrame();
    std::printf("  reference, main thread only: %8.3f ms per frame\n", single);
    // A ratio under 1 means the workers made the frame faster than the main thread alone.
    std::printf("  %2u worker:                   %8.3f ms per frame, ratio to the reference %.2f\n", oneWorker, one, one / single);
    std::printf("  %2u workers:                  %8.3f ms per frame, ratio to the reference %.2f\n", workers, all, all / single);
    DestroyJobSystem();
    CleanupNavMeshManager();
    Object::CleanupAllClasses();
    CleanupBatchDelete();
    RuntimeCleanup();
    return BenchmarkExitStatus();
}
