// 10^3 agent components crossing a 16x16-tile navigation mesh through each other, each
// frame driven through the frame loop's two navigation hooks (the time manager giving
// the step): the crowd step, the transform write-back jobs with their change messages,
// and the obstacle and carving pass after the scripts. Milliseconds
// per frame with the job system absent, with one worker and with all its workers, once
// every agent has its path. The anchor is Debian's Detour crowd on the same polygons and
// agents (crowd step only, one thread), the program the crowd benchmark runs too.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <sched.h>
#include <vector>
#include "Benchmarks/BenchmarkSupport.h"
#include "Benchmarks/NavMeshCrowdScenario.h"
#include "Runtime/AI/Internal/Components/NavMeshAgent.h"
#include "Runtime/AI/Internal/Crowd/DetourCrowd.h"
#include "Runtime/AI/Internal/NavMeshData.h"
#include "Runtime/AI/Internal/NavMeshManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Core/Callbacks/PlayerLoopCallbacks.h"
#include "Runtime/Input/TimeManager.h"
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
    struct Figures
    {
        double msPerFrame = 0;
        int near = 0;
        int closer = 0; // agents nearer their target after the timed frames than before them
    };

    float DistanceToTarget(const Orlim::GameObject& object, const std::vector<float>& placements, int i)
    {
        const Vector3f p = object.QueryComponent<Transform>()->GetPosition();
        const float dx = p.x - placements[size_t(i) * 4 + 2], dz = p.z - placements[size_t(i) * 4 + 3];
        return std::sqrt(dx * dx + dz * dz);
    }

    Figures RunOurs(const NavMeshCrowdScenario& s)
    {
        NavMeshManager& manager = *GetNavMeshManager();
        NavMeshData* data = static_cast<NavMeshData*>(Object::Produce(NavMeshData::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        data->SetNavMeshParams(NavMeshParams{ s.tileSize, 2.0f, s.radius, 0.5f, s.tileSize / s.quadsPerTile / 8.0f });
        for (int y = 0; y < s.tilesPerSide; ++y)
            for (int x = 0; x < s.tilesPerSide; ++x)
            {
                const std::vector<uint8_t> block = WriteNavMeshTile(MakeQuadGridTile(x, y, s.tileSize, s.quadsPerTile));
                NavMeshTileData tile;
                tile.m_MeshData.assign(block.begin(), block.end());
                data->GetNavMeshTiles().push_back(tile);
            }
        manager.LoadData(*data);
        const std::vector<float> placements = s.Placements();
        std::vector<NavMeshAgent*> agents;
        std::vector<Orlim::GameObject*> objects;
        for (int i = 0; i < s.agents; ++i)
        {
            Orlim::GameObject& object = CreateGameObject("Walker", "Transform", nullptr);
            object.QueryComponent<Transform>()->SetPosition(Vector3f(placements[size_t(i) * 4], 0, placements[size_t(i) * 4 + 1]));
            NavMeshAgent& agent = *static_cast<NavMeshAgent*>(AddComponent(object, "NavMeshAgent"));
            agent.SetRadius(s.radius);
            agent.SetSpeed(s.maxSpeed);
            agent.SetAcceleration(s.maxAcceleration);
            agent.SetObstacleAvoidanceType(4);
            agent.SetDestination(Vector3f(placements[size_t(i) * 4 + 2], 0, placements[size_t(i) * 4 + 3]));
            agents.push_back(&agent);
            objects.push_back(&object);
        }
        // Every agent plans its path in the untimed frames; the timed ones keep the usual budget.
        manager.SetPathfindingIterationsPerFrame(1 << 30);
        for (int f = 0; f < s.warmupFrames; ++f)
            manager.UpdateCrowdSystem(s.dt);
        manager.SetPathfindingIterationsPerFrame(100);
        std::vector<float> before(objects.size());
        for (int i = 0; i < s.agents; ++i)
            before[size_t(i)] = DistanceToTarget(*objects[size_t(i)], placements, i);
        const auto start = std::chrono::steady_clock::now();
        for (int f = 0; f < s.frames; ++f)
        {
            gPlayerLoopCallbacks.AIUpdate();
            gPlayerLoopCallbacks.AIUpdatePostScript();
        }
        Figures figures;
        figures.msPerFrame = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / s.frames;
        for (int i = 0; i < s.agents; ++i)
        {
            const float distance = DistanceToTarget(*objects[size_t(i)], placements, i);
            figures.near += distance < 1.0f ? 1 : 0;
            figures.closer += distance < before[size_t(i)] ? 1 : 0;
        }
        // The crowd outlives the runs and takes freed slots back last freed first: the last
        // agent made leaves first, so that the next run's agents get the same slots. In
        // creation order the next run's slots were reversed, and with them the order in
        // which the crowd visits its agents: another, equally valid crossing.
        for (size_t i = objects.size(); i-- > 0;)
            DestroyObjectHighLevel(objects[i], true);
        manager.PurgeData(*data);
        DestroySingleObject(data);
        return figures;
    }

    bool RunAnchor(const NavMeshCrowdScenario& s, Figures& figures)
    {
        return RunCrowdAnchor(s, figures.msPerFrame, figures.near);
    }
}

int main()
{
    RuntimeInitialize();
    InitializeBatchDelete();
    StartObjectModel();
    SetIsWorldPlaying(true);
    NavMeshCrowdScenario scenario;
    TimeManager* time = static_cast<TimeManager*>(Object::Produce(TimeManager::GetClassIDStatic(), 0, kMemManager, kObjectCreateRegisterLocked));
    SetManagerPtrInContext(kTimeManagerSlot, time);
    time->SetDeltaTimeHack(scenario.dt);
    std::printf("%d agent components crossing %dx%d tiles of %dx%d quads, %d frames of %.2f s after %d\n", scenario.agents,
                scenario.tilesPerSide, scenario.tilesPerSide, scenario.quadsPerTile, scenario.quadsPerTile, scenario.frames,
                double(scenario.dt), scenario.warmupFrames);
    DestroyJobSystem();
    const Figures single = RunOurs(scenario);
    // Two usable processors give the job system one worker.
    const cpu_set_t every = KeepTwoProcessors();
    CreateJobSystem();
    const unsigned oneWorker = GetJobQueueThreadCount();
    const Figures one = RunOurs(scenario);
    DestroyJobSystem();
    sched_setaffinity(0, sizeof(every), &every);
    CreateJobSystem();
    const unsigned workers = GetJobQueueThreadCount();
    const Figures all = RunOurs(scenario);
    // The frames' hooks step the crowd and write it back: most transforms end nearer their targets.
    for (const Figures* figures : { &single, &one, &all })
        RequireWork(figures->closer > scenario.agents / 2, "the timed frames did not bring most agents' transforms nearer their targets");
    std::printf("  agents, main thread only:  %8.3f ms per frame  (%d agents within 1 of their target)\n", single.msPerFrame, single.near);
    std::printf("  agents, %2u worker:         %8.3f ms per frame  (%d agents within 1 of their target)\n", oneWorker, one.msPerFrame, one.near);
    std::printf("  agents, %2u workers:        %8.3f ms per frame  (%d agents within 1 of their target)\n", workers, all.msPerFrame, all.near);
    Figures anchor;
    if (RunAnchor(scenario, anchor))
    {
        std::printf("  anchor Debian Detour crowd step (one thread): %8.3f ms per update  (%d agents within 1 of their target)\n",
                    anchor.msPerFrame, anchor.near);
        std::printf("  ratio ours / anchor: main thread %.2f, one worker %.2f, all workers %.2f\n", single.msPerFrame / anchor.msPerFrame,
                    one.msPerFrame / anchor.msPerFrame, all.msPerFrame / anchor.msPerFrame);
        RequireWork(anchor.near * 2 >= single.near, "the anchor's crowd brought under half as many agents to their targets");
    }
    else
        std::printf("  anchor Debian Detour crowd: not available (librecast-dev)\n");
    DestroyJobSystem();
    SetManagerPtrInContext(kTimeManagerSlot, nullptr);
    DestroySingleObject(time);
    Object::CleanupAllClasses();
    CleanupBatchDelete();
    RuntimeCleanup();
    return BenchmarkExitStatus();
}
