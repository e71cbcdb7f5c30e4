// The anchor of NavMeshPathBenchmark: Debian's Detour searching the scenario's
// polygons between the scenario's points. It links Detour alone and prints the
// microseconds per query, the complete paths and the corners found.
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "Benchmarks/NavMeshPathScenario.h"

namespace
{
    const int kVertsPerPoly = 6;
    const unsigned short kNone = 0xffff;
    // Border directions of the builder's neighbour entries.
    enum { kWest = 0, kNorth = 1, kEast = 2, kSouth = 3 };

    bool AddTile(dtNavMesh& mesh, const NavMeshPathScenario& s, int tx, int ty, float cellSize)
    {
        const int n = s.quadsPerTile;
        const int cellsPerQuad = int(s.tileSize / n / cellSize + 0.5f);
        std::vector<unsigned short> verts;
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i)
            {
                verts.push_back((unsigned short)(i * cellsPerQuad));
                verts.push_back((unsigned short)(1.0f / cellSize + 0.5f)); // height 0 above bmin.y = -1
                verts.push_back((unsigned short)(j * cellsPerQuad));
            }
        std::vector<unsigned short> polys;
        std::vector<unsigned short> flags;
        std::vector<unsigned char> areas;
        auto vertex = [n](int i, int j) { return (unsigned short)(j * (n + 1) + i); };
        auto quad = [n](int i, int j) { return (unsigned short)(j * n + i); };
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i)
            {
                // Corners as the tile writer winds them, each edge's neighbour after.
                const unsigned short corners[4] = { vertex(i, j), vertex(i, j + 1), vertex(i + 1, j + 1), vertex(i + 1, j) };
                const unsigned short neighbours[4] = {
                    i > 0 ? quad(i - 1, j) : (unsigned short)(0x8000 | kWest),
                    j + 1 < n ? quad(i, j + 1) : (unsigned short)(0x8000 | kNorth),
                    i + 1 < n ? quad(i + 1, j) : (unsigned short)(0x8000 | kEast),
                    j > 0 ? quad(i, j - 1) : (unsigned short)(0x8000 | kSouth),
                };
                for (int k = 0; k < kVertsPerPoly; ++k)
                    polys.push_back(k < 4 ? corners[k] : kNone);
                for (int k = 0; k < kVertsPerPoly; ++k)
                    polys.push_back(k < 4 ? neighbours[k] : kNone);
                flags.push_back(1);
                areas.push_back(0);
            }
        dtNavMeshCreateParams params;
        std::memset(&params, 0, sizeof(params));
        params.verts = verts.data();
        params.vertCount = int(verts.size() / 3);
        params.polys = polys.data();
        params.polyFlags = flags.data();
        params.polyAreas = areas.data();
        params.polyCount = n * n;
        params.nvp = kVertsPerPoly;
        params.walkableHeight = 2.0f;
        params.walkableRadius = 0.5f;
        params.walkableClimb = 0.5f;
        params.tileX = tx;
        params.tileY = ty;
        params.bmin[0] = tx * s.tileSize;
        params.bmin[1] = -1.0f;
        params.bmin[2] = ty * s.tileSize;
        params.bmax[0] = (tx + 1) * s.tileSize;
        params.bmax[1] = 1.0f;
        params.bmax[2] = (ty + 1) * s.tileSize;
        params.cs = cellSize;
        params.ch = cellSize;
        params.buildBvTree = true;
        unsigned char* data = nullptr;
        int size = 0;
        if (!dtCreateNavMeshData(&params, &data, &size))
            return false;
        return dtStatusSucceed(mesh.addTile(data, size, DT_TILE_FREE_DATA, 0, nullptr));
    }
}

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
    const float cellSize = s.tileSize / s.quadsPerTile / 8.0f;
    dtNavMesh* mesh = dtAllocNavMesh();
    dtNavMeshParams params;
    std::memset(&params, 0, sizeof(params));
    params.tileWidth = s.tileSize;
    params.tileHeight = s.tileSize;
    params.maxTiles = s.tilesPerSide * s.tilesPerSide;
    params.maxPolys = s.quadsPerTile * s.quadsPerTile;
    if (dtStatusFailed(mesh->init(&params)))
        return 1;
    for (int y = 0; y < s.tilesPerSide; ++y)
        for (int x = 0; x < s.tilesPerSide; ++x)
            if (!AddTile(*mesh, s, x, y, cellSize))
                return 1;
    dtNavMeshQuery* query = dtAllocNavMeshQuery();
    if (dtStatusFailed(query->init(mesh, s.maxNodes)))
        return 1;
    dtQueryFilter filter;
    const float extents[3] = { 0.5f, 2.0f, 0.5f };
    std::vector<dtPolyRef> path(size_t(s.maxNodes));
    float corners[64 * 3];
    unsigned char cornerFlags[64];
    const NavMeshPathFigures figures = TimePathQueries(s, [&](const float* a, const float* b, bool& complete) {
        dtPolyRef startRef = 0, endRef = 0;
        float startPos[3], endPos[3];
        query->findNearestPoly(a, extents, &filter, &startRef, startPos);
        query->findNearestPoly(b, extents, &filter, &endRef, endPos);
        dtStatus status = query->initSlicedFindPath(startRef, endRef, startPos, endPos, &filter);
        while (dtStatusInProgress(status))
            status = query->updateSlicedFindPath(0xffff, nullptr);
        int count = 0;
        status = query->finalizeSlicedFindPath(path.data(), &count, int(path.size()));
        if (dtStatusFailed(status) || count == 0)
            return 0;
        complete = !dtStatusDetail(status, DT_PARTIAL_RESULT);
        int cornerCount = 0;
        query->findStraightPath(startPos, endPos, path.data(), count, corners, cornerFlags, nullptr, &cornerCount, 64);
        return cornerCount;
    });
    std::printf("%f %d %ld\n", figures.microsecondsPerQuery, figures.complete, figures.corners);
    dtFreeNavMeshQuery(query);
    dtFreeNavMesh(mesh);
    return 0;
}
