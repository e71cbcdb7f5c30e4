// The anchor of NavMeshPathBenchmark: Debian's Detour searching the scenario's
// polygons between the scenario's points. It links Detour alone and prints the
// microseconds per query, the complete paths and the corners found.
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "Benchmarks/Anchors/DetourQuadTiles.h"
#include "Benchmarks/NavMeshPathScenario.h"

int main(int argc, char** argv)
{
    NavMeshPathScenario s;
    if (argc == 7)
    {
        s.tilesPerSide = std::atoi(argv[1]);
        s.quadsPerTile = std::atoi(argv[2]);
        s.tileSize = float(std::atof(argv[3]));
        s.queries = std::atoi(argv[4]);
        s.seed = unsigned(std::strtoul(argv[5], nullptr, 10));
        s.maxNodes = std::atoi(argv[6]);
    }
    dtNavMesh* mesh = DetourQuadTiles::BuildMesh(s.tilesPerSide, s.quadsPerTile, s.tileSize);
    if (mesh == nullptr)
        return 1;
    dtNavMeshQuery* query = dtAllocNavMeshQuery();
    if (dtStatusFailed(query->init(mesh, s.maxNodes)))
        return 1;
    dtQueryFilter filter;
    const float extents[3] = { 0.5f, 2.0f, 0.5f };
    std::vector<dtPolyRef> path(size_t(s.maxNodes));
    float corners[64 * 3];
    unsigned char cornerFlags[64];
    long expanded = 0;
    NavMeshPathFigures figures = TimePathQueries(s, [&](const float* a, const float* b, bool& complete) {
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
        status = query->finalizeSlicedFindPath(path.data(), &count, int(path.size()));
        if (dtStatusFailed(status) || count == 0)
            return 0;
        complete = !dtStatusDetail(status, DT_PARTIAL_RESULT);
        int cornerCount = 0;
        query->findStraightPath(startPos, endPos, path.data(), count, corners, cornerFlags, nullptr, &cornerCount, 64);
        return cornerCount;
    });
    figures.expandedNodes = expanded;
    std::printf("%f %d %ld %ld\n", figures.microsecondsPerQuery, figures.complete, figures.corners, figures.expandedNodes);
    dtFreeNavMeshQuery(query);
    dtFreeNavMesh(mesh);
    return 0;
}
