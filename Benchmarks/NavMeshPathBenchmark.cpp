// Path queries on a 32×32-tile navigation mesh: nearest polygons of both ends, the
// sliced A* search run to its end, and the straight path, per query. The anchor is
// Debian's Detour on the same polygons and points, run as a program of its own (its
// names are the navigation mesh's names, so the two cannot share one process). The
// anchor runs twice: with Detour's own search, and with our search rules (heuristic
// and node placement) on Detour's pool, open list and mesh, which parts what the rules
// cost from what our code costs.
#include <cstdio>
#include "Benchmarks/BenchmarkSupport.h"
#include "Benchmarks/NavMeshPathScenario.h"
#include "Runtime/AI/Internal/NavMesh/DetourAlloc.h"
#include "Runtime/AI/Internal/NavMesh/DetourNavMesh.h"
#include "Runtime/AI/Internal/NavMesh/DetourNavMeshQuery.h"
#include "Runtime/Misc/Player.h"
#include "Tools/NavMeshWriter/NavMeshTileWriter.h"

namespace
{
    typedef NavMeshPathFigures Figures;

    Figures RunOurs(const NavMeshPathScenario& scenario)
    {
        dtAllocSetCustom(OrlimDetourAlloc, OrlimDetourFree, OrlimDetourAllocTemp, OrlimDetourFreeTemp, OrlimDetourRealloc);
        dtNavMesh* mesh = dtAllocNavMesh();
        const dtNavMeshParams params = { scenario.tileSize, 2.0f, 0.5f, 0.5f, scenario.tileSize / scenario.quadsPerTile / 8.0f };
        mesh->init(&params);
        std::vector<std::vector<uint8_t>> blocks;
        for (int y = 0; y < scenario.tilesPerSide; ++y)
            for (int x = 0; x < scenario.tilesPerSide; ++x)
            {
                blocks.push_back(WriteNavMeshTile(MakeQuadGridTile(x, y, scenario.tileSize, scenario.quadsPerTile)));
                mesh->addTile(blocks.back().data(), int(blocks.back().size()), 0, 1, nullptr);
            }
        dtNavMeshQuery* query = dtAllocNavMeshQuery(mesh, scenario.maxNodes);
        dtQueryFilter filter;
        const float extents[3] = { 0.5f, 2.0f, 0.5f };
        std::vector<dtPolyRef> path(size_t(scenario.maxNodes));
        float corners[64 * 3];
        unsigned char flags[64];
        long expanded = 0;
        Figures figures = TimePathQueries(scenario, [&](const float* a, const float* b, bool& complete) {
            dtPolyRef startRef = 0, endRef = 0;
            float startPos[3], endPos[3];
            query->findNearestPoly(a, extents, &filter, &startRef, startPos);
            query->findNearestPoly(b, extents, &filter, &endRef, endPos);
            dtStatus status = query->initSlicedFindPath(startRef, endRef, startPos, endPos, &filter);
            while (dtStatusInProgress(status))
            {
                int done = 0;
                status = query->updateSlicedFindPath(0xffff, &done);
                expanded += done;
            }
            int count = 0;
            query->finalizeSlicedFindPath(&count);
            status = query->getPath(path.data(), &count, int(path.size()));
            if (dtStatusFailed(status) || count == 0)
                return 0;
            complete = !dtStatusDetail(status, DT_PARTIAL_RESULT);
            int cornerCount = 0;
            query->findStraightPath(startPos, endPos, path.data(), count, corners, flags, nullptr, &cornerCount, 64);
            return cornerCount;
        });
        figures.expandedNodes = expanded;
        dtFreeNavMeshQuery(query);
        dtFreeNavMesh(mesh);
        return figures;
    }

    // mode: "detour" for Detour's own search, "engine-rules" for our search rules on Detour's structures.
    bool RunAnchor(const NavMeshPathScenario& scenario, const char* mode, Figures& figures)
    {
#ifdef ORLIM_DETOUR_ANCHOR
        char command[512];
        std::snprintf(command, sizeof(command), "'%s' %d %d %g %d %u %d %s", ORLIM_DETOUR_ANCHOR, scenario.tilesPerSide, scenario.quadsPerTile,
                      double(scenario.tileSize), scenario.queries, scenario.seed, scenario.maxNodes, mode);
        FILE* pipe = popen(command, "r");
        if (pipe == nullptr)
            return false;
        const int read = std::fscanf(pipe, "%lf %d %ld %ld", &figures.microsecondsPerQuery, &figures.complete, &figures.corners, &figures.expandedNodes);
        return pclose(pipe) == 0 && read == 4;
#else
        (void)scenario;
        (void)mode;
        (void)figures;
        return false;
#endif
    }
}

int main()
{
    RuntimeInitialize();
    NavMeshPathScenario scenario;
    const Figures ours = RunOurs(scenario);
    std::printf("navigation path queries on %dx%d tiles of %dx%d quads, %d queries (nearest polygons, sliced A*, straight path)\n",
                scenario.tilesPerSide, scenario.tilesPerSide, scenario.quadsPerTile, scenario.quadsPerTile, scenario.queries);
    std::printf("  navigation mesh:        %8.2f us per query  (%d complete paths, %ld corners, %.1f nodes expanded per query)\n",
                ours.microsecondsPerQuery, ours.complete, ours.corners, double(ours.expandedNodes) / scenario.queries);
    // Every end point lies on the open square of tiles: every query finds a whole path.
    RequireWork(ours.complete == scenario.queries && ours.corners >= 2L * scenario.queries, "the navigation mesh's queries did not all find a whole path");
    Figures anchor, rules;
    if (RunAnchor(scenario, "detour", anchor) && RunAnchor(scenario, "engine-rules", rules))
    {
        RequireWork(anchor.complete == scenario.queries && rules.complete == scenario.queries, "the anchor's queries did not all find a whole path");
        std::printf("  anchor Debian Detour:   %8.2f us per query  (%d complete paths, %ld corners, %.1f nodes expanded per query)\n",
                    anchor.microsecondsPerQuery, anchor.complete, anchor.corners, double(anchor.expandedNodes) / scenario.queries);
        // Our heuristic and node placement on Detour's own pool, open list and mesh: what the rules cost there.
        std::printf("  Detour, engine's rules: %8.2f us per query  (%d complete paths, %ld corners, %.1f nodes expanded per query)\n",
                    rules.microsecondsPerQuery, rules.complete, rules.corners, double(rules.expandedNodes) / scenario.queries);
        std::printf("  us per expanded node: ours %.3f, Detour %.3f, Detour with the engine's rules %.3f\n",
                    ours.microsecondsPerQuery * scenario.queries / double(ours.expandedNodes),
                    anchor.microsecondsPerQuery * scenario.queries / double(anchor.expandedNodes),
                    rules.microsecondsPerQuery * scenario.queries / double(rules.expandedNodes));
        std::printf("  speed ours / anchor: %.2f (the rules' share: Detour with them %.2f; ours against that %.2f)\n",
                    anchor.microsecondsPerQuery / ours.microsecondsPerQuery, anchor.microsecondsPerQuery / rules.microsecondsPerQuery,
                    rules.microsecondsPerQuery / ours.microsecondsPerQuery);
        std::printf("  ratio ours / anchor: %.2f\n", ours.microsecondsPerQuery / anchor.microsecondsPerQuery);
    }
    else
        std::printf("  anchor Debian Detour: not available (librecast-dev)\n");
    RuntimeCleanup();
    return BenchmarkExitStatus();
}
