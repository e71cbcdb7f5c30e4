// A crowd of 10^3 agents (or the count given) crossing a 16x16-tile navigation mesh through itself: the
// milliseconds per crowd update with the job system absent (every phase on the main
// thread), with one worker and with all its workers, once every agent has its path.
// The anchor is Debian's Detour crowd on the same polygons and agents, run as a
// program of its own (its names are the navigation mesh's names, so the two cannot
// share one process); it updates on one thread.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sched.h>
#include <vector>
#include "Benchmarks/BenchmarkSupport.h"
#include "Benchmarks/NavMeshCrowdScenario.h"
#include "Runtime/AI/Internal/Crowd/DetourCrowd.h"
#include "Runtime/AI/Internal/NavMesh/DetourAlloc.h"
#include "Runtime/AI/Internal/NavMesh/DetourNavMesh.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/Player.h"
#include "Tools/NavMeshWriter/NavMeshTileWriter.h"

namespace
{
    struct Figures
    {
        double msPerUpdate = 0;
        int near = 0;
        int closer = 0; // agents nearer their target after the timed updates than before them
    };

    float DistanceToTarget(const float* p, const std::vector<float>& placements, int i)
    {
        const float dx = p[0] - placements[size_t(i) * 4 + 2], dz = p[2] - placements[size_t(i) * 4 + 3];
        return std::sqrt(dx * dx + dz * dz);
    }

    Figures RunOurs(const NavMeshCrowdScenario& s)
    {
        dtAllocSetCustom(OrlimDetourAlloc, OrlimDetourFree, OrlimDetourAllocTemp, OrlimDetourFreeTemp, OrlimDetourRealloc);
        dtNavMesh* mesh = dtAllocNavMesh();
        const dtNavMeshParams params = { s.tileSize, 2.0f, s.radius, 0.5f, s.tileSize / s.quadsPerTile / 8.0f };
        mesh->init(&params);
        std::vector<std::vector<uint8_t>> blocks;
        for (int y = 0; y < s.tilesPerSide; ++y)
            for (int x = 0; x < s.tilesPerSide; ++x)
            {
                blocks.push_back(WriteNavMeshTile(MakeQuadGridTile(x, y, s.tileSize, s.quadsPerTile)));
                mesh->addTile(blocks.back().data(), int(blocks.back().size()), 0, 1, nullptr);
            }
        dtCrowd* crowd = dtAllocCrowd();
        crowd->init(s.agents);
        crowd->setNavMesh(mesh, nullptr, 1.0f, 4096);
        const std::vector<float> placements = s.Placements();
        std::vector<dtCrowdHandle> agents;
        for (int i = 0; i < s.agents; ++i)
        {
            dtCrowdAgentParams ap = {};
            ap.radius = s.radius;
            ap.height = 2.0f;
            ap.maxAcceleration = s.maxAcceleration;
            ap.maxSpeed = s.maxSpeed;
            ap.includeFlags = 0xffffffff;
            ap.priority = 50;
            ap.updateFlags = DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_AUTO_BRAKING | DT_CROWD_AUTO_REPATH;
            const float pos[3] = { placements[size_t(i) * 4], 0, placements[size_t(i) * 4 + 1] };
            dtCrowdHandle handle = -1;
            crowd->addAgent(handle, pos, &ap);
            const float target[3] = { placements[size_t(i) * 4 + 2], 0, placements[size_t(i) * 4 + 3] };
            crowd->requestMoveTarget(handle, target);
            agents.push_back(handle);
        }
        // Every agent plans its path in the untimed frames; the timed ones keep the usual budget.
        crowd->SetMaxPathfindingIterationsPerFrame(1 << 30);
        for (int f = 0; f < s.warmupFrames; ++f)
            crowd->update(s.dt);
        crowd->SetMaxPathfindingIterationsPerFrame(100);
        std::vector<float> before(agents.size());
        for (int i = 0; i < s.agents; ++i)
            before[size_t(i)] = DistanceToTarget(crowd->getAgent(agents[size_t(i)])->npos, placements, i);
        const auto start = std::chrono::steady_clock::now();
        for (int f = 0; f < s.frames; ++f)
            crowd->update(s.dt);
        Figures figures;
        figures.msPerUpdate = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / s.frames;
        for (int i = 0; i < s.agents; ++i)
        {
            const float distance = DistanceToTarget(crowd->getAgent(agents[size_t(i)])->npos, placements, i);
            figures.near += distance < 1.0f ? 1 : 0;
            figures.closer += distance < before[size_t(i)] ? 1 : 0;
        }
        dtFreeCrowd(crowd);
        dtFreeNavMesh(mesh);
        return figures;
    }

    bool RunAnchor(const NavMeshCrowdScenario& s, Figures& figures)
    {
        return RunCrowdAnchor(s, figures.msPerUpdate, figures.near);
    }

    // The timed updates walk the crowd: most agents end nearer their targets than they began.
    void RequireCrowdWalked(const NavMeshCrowdScenario& s, const Figures& figures)
    {
        RequireWork(s.frames < 1 || figures.closer > s.agents / 2, "the timed crowd updates did not bring most agents nearer their targets");
    }
}

int main(int argc, char** argv)
{
    RuntimeInitialize();
    NavMeshCrowdScenario scenario;
    // Optional: the agent count and the timed updates, to see how the cost per agent grows.
    if (argc > 1)
        scenario.agents = std::atoi(argv[1]);
    if (argc > 2)
        scenario.frames = std::atoi(argv[2]);
    // "main" as the third: the main-thread run alone, for a profile of it.
    if (argc > 3 && std::strcmp(argv[3], "main") == 0)
    {
        const Figures single = RunOurs(scenario);
        std::printf("  crowd, main thread only:  %8.3f ms per update  (%d agents within 1 of their target)\n", single.msPerUpdate, single.near);
        RequireCrowdWalked(scenario, single);
        RuntimeCleanup();
        return BenchmarkExitStatus();
    }
    std::printf("crowd of %d agents crossing %dx%d tiles of %dx%d quads, %d updates of %.2f s after %d\n", scenario.agents,
                scenario.tilesPerSide, scenario.tilesPerSide, scenario.quadsPerTile, scenario.quadsPerTile, scenario.frames,
                double(scenario.dt), scenario.warmupFrames);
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
    DestroyJobSystem();
    for (const Figures* figures : { &single, &one, &all })
        RequireCrowdWalked(scenario, *figures);
    const double perAgent = 1000.0 / scenario.agents;
    std::printf("  crowd, main thread only:  %8.3f ms per update, %6.2f us per agent  (%d agents within 1 of their target)\n",
                single.msPerUpdate, single.msPerUpdate * perAgent, single.near);
    std::printf("  crowd, %2u worker:         %8.3f ms per update, %6.2f us per agent  (%d agents within 1 of their target)\n", oneWorker,
                one.msPerUpdate, one.msPerUpdate * perAgent, one.near);
    std::printf("  crowd, %2u workers:        %8.3f ms per update, %6.2f us per agent  (%d agents within 1 of their target)\n", workers,
                all.msPerUpdate, all.msPerUpdate * perAgent, all.near);
    Figures anchor;
    if (RunAnchor(scenario, anchor))
    {
        std::printf("  anchor Debian Detour crowd (one thread): %8.3f ms per update, %6.2f us per agent  (%d agents within 1 of their target)\n",
                    anchor.msPerUpdate, anchor.msPerUpdate * perAgent, anchor.near);
        std::printf("  ratio ours / anchor: main thread %.2f, one worker %.2f, all workers %.2f\n", single.msPerUpdate / anchor.msPerUpdate,
                    one.msPerUpdate / anchor.msPerUpdate, all.msPerUpdate / anchor.msPerUpdate);
        RequireWork(anchor.near * 2 >= single.near, "the anchor's crowd brought under half as many agents to their targets");
    }
    else
        std::printf("  anchor Debian Detour crowd: not available (librecast-dev)\n");
    RuntimeCleanup();
    return BenchmarkExitStatus();
}
