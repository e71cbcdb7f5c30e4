// The anchor of NavMeshCrowdBenchmark: Debian's Detour crowd moving the scenario's
// agents over the scenario's polygons, on one thread. It links Detour alone and
// prints the milliseconds per crowd update and how many agents came within a metre.
#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>
#include "Benchmarks/Anchors/DetourQuadTiles.h"
#include "Benchmarks/NavMeshCrowdScenario.h"

// Takes tiles per side, agents and frames together or not at all; with any other number of
// arguments the scenario's defaults stand. Exits with 1 if the mesh, the crowd or an agent can't
// be made.
int main(int argc, char** argv)
{
    NavMeshCrowdScenario s;
    if (argc == 4)
    {
        s.tilesPerSide = std::atoi(argv[1]);
        s.agents = std::atoi(argv[2]);
        s.frames = std::atoi(argv[3]);
    }
    dtNavMesh* mesh = DetourQuadTiles::BuildMesh(s.tilesPerSide, s.quadsPerTile, s.tileSize);
    if (mesh == nullptr)
        return 1;
    dtCrowd* crowd = dtAllocCrowd();
    if (!crowd->init(s.agents, s.radius, mesh))
        return 1;
    // Copies set 0, changes the sampling pattern and writes it back, so the remaining values stay
    // at Detour's defaults. The agents select this set through obstacleAvoidanceType.
    dtObstacleAvoidanceParams avoidance = *crowd->getObstacleAvoidanceParams(0);
    avoidance.adaptiveDivs = 7;
    avoidance.adaptiveRings = 3;
    avoidance.adaptiveDepth = 3;
    crowd->setObstacleAvoidanceParams(0, &avoidance);
    const dtNavMeshQuery* query = crowd->getNavMeshQuery();
    const float* extents = crowd->getQueryExtents();
    // Four floats per agent: start x, start z, goal x, goal z. The goal of agent 2 is at indices
    // 10 and 11.
    const std::vector<float> placements = s.Placements();
    std::vector<int> agents;
    for (int i = 0; i < s.agents; ++i)
    {
        dtCrowdAgentParams ap;
        std::memset(&ap, 0, sizeof(ap));
        ap.radius = s.radius;
        ap.height = 2.0f;
        ap.maxAcceleration = s.maxAcceleration;
        ap.maxSpeed = s.maxSpeed;
        // Neighbours are looked for within two seconds of travel at full speed plus the radius: 3
        // m/s and 0.5 m give 6.5 m.
        ap.collisionQueryRange = s.maxSpeed * 2.0f + s.radius;
        ap.pathOptimizationRange = s.radius * 30.0f;
        ap.separationWeight = 2.0f;
        ap.updateFlags = DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO;
        ap.obstacleAvoidanceType = 0;
        const float pos[3] = { placements[size_t(i) * 4], 0, placements[size_t(i) * 4 + 1] };
        const int idx = crowd->addAgent(pos, &ap);
        if (idx < 0)
            return 1;
        const float target[3] = { placements[size_t(i) * 4 + 2], 0, placements[size_t(i) * 4 + 3] };
        dtPolyRef ref = 0;
        float nearest[3];
        // Uses the crowd's own query, extents and filter, so the goal lands on a polygon its
        // agents may walk on.
        query->findNearestPoly(target, extents, crowd->getFilter(0), &ref, nearest);
        crowd->requestMoveTarget(idx, ref, nearest);
        agents.push_back(idx);
    }
    // Runs before the clock starts, so the first path requests and the agents' getting under way
    // stay out of the figure.
    for (int f = 0; f < s.warmupFrames; ++f)
        crowd->update(s.dt, nullptr);
    const auto start = std::chrono::steady_clock::now();
    for (int f = 0; f < s.frames; ++f)
        crowd->update(s.dt, nullptr);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / s.frames;
    // Measured in the ground plane from the goal asked for, not from its snapped point. Offsets of
    // 0.6 and 0.7 are 0.92 m away and count.
    int near = 0;
    for (int i = 0; i < s.agents; ++i)
    {
        const float* p = crowd->getAgent(agents[size_t(i)])->npos;
        const float dx = p[0] - placements[size_t(i) * 4 + 2], dz = p[2] - placements[size_t(i) * 4 + 3];
        near += std::sqrt(dx * dx + dz * dz) < 1.0f ? 1 : 0;
    }
    std::printf("%f %d\n", ms, near);
    // The crowd goes first because its query points into the mesh.
    dtFreeCrowd(crowd);
    dtFreeNavMesh(mesh);
    return 0;
}
