/*
 * Builds a flat, square Detour navigation mesh in memory, with no input geometry. BuildMesh
 * derives the cell size, initialises the mesh and calls AddTile for each grid position, stopping
 * at the first failure. AddTile writes a grid of quads in cell units, has Detour's builder turn it
 * into tile data and hands that data to the mesh. Edges inside a tile name their neighbour quad,
 * while edges on its border are marked as portals, which Detour links to the facing tile as tiles
 * are added. The caller owns the returned mesh and frees it with dtFreeNavMesh.
 */
#pragma once

// Debian's Detour tiles of the benchmark scenarios: a tile cell covered by n x n quads
// at height 0, wound and linked as the project's tile writer does. For the anchor
// programs only, which link Detour alone.

#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <cstring>
#include <vector>

namespace DetourQuadTiles
{
    const int kVertsPerPoly = 6;
    // Detour's null index, filling the two vertex and two neighbour places that a quad leaves
    // unused.
    const unsigned short kNone = 0xffff;
    // Border directions of the builder's neighbour entries.
    enum { kWest = 0, kNorth = 1, kEast = 2, kSouth = 3 };

    inline bool AddTile(dtNavMesh& mesh, int quadsPerTile, float tileSize, int tx, int ty, float cellSize)
    {
        const int n = quadsPerTile;
        // The half rounds to the nearest whole number, so a quotient of 7.9999 still gives 8 and
        // not 7.
        const int cellsPerQuad = int(tileSize / n / cellSize + 0.5f);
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
        // Both indices run along x first, but a row has n + 1 vertices and n quads: with n = 4,
        // vertex(1, 2) is 11 and quad(1, 2) is 9.
        auto vertex = [n](int i, int j) { return (unsigned short)(j * (n + 1) + i); };
        auto quad = [n](int i, int j) { return (unsigned short)(j * n + i); };
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i)
            {
                // Corners as the tile writer winds them, each edge's neighbour after.
                const unsigned short corners[4] = { vertex(i, j), vertex(i, j + 1), vertex(i + 1, j + 1), vertex(i + 1, j) };
                // Entry k belongs to the edge from corner k to corner k + 1, so this order must
                // follow the corners: low x, high z, high x, low z. The 0x8000 bit marks a tile
                // border, with the direction in the low bits.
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
                // Must not be zero: a query filter passes a polygon only if it shares a flag with
                // the filter's include mask.
                flags.push_back(1);
                areas.push_back(0);
            }
        dtNavMeshCreateParams params;
        // Leaves the detail mesh and off-mesh connections empty; the builder then triangulates the
        // polygons itself.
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
        params.bmin[0] = tx * tileSize;
        params.bmin[1] = -1.0f;
        params.bmin[2] = ty * tileSize;
        params.bmax[0] = (tx + 1) * tileSize;
        params.bmax[1] = 1.0f;
        params.bmax[2] = (ty + 1) * tileSize;
        params.cs = cellSize;
        params.ch = cellSize;
        params.buildBvTree = true;
        unsigned char* data = nullptr;
        int size = 0;
        if (!dtCreateNavMeshData(&params, &data, &size))
            return false;
        // With DT_TILE_FREE_DATA the mesh owns the data once the tile is added and frees it with
        // the tile.
        return dtStatusSucceed(mesh.addTile(data, size, DT_TILE_FREE_DATA, 0, nullptr));
    }

    // A square of tilesPerSide² such tiles; null when Detour refuses one.
    inline dtNavMesh* BuildMesh(int tilesPerSide, int quadsPerTile, float tileSize)
    {
        // Makes each quad 8 cells wide: a 16 m tile of 4 quads gets cells of 0.5 m.
        const float cellSize = tileSize / quadsPerTile / 8.0f;
        dtNavMesh* mesh = dtAllocNavMesh();
        dtNavMeshParams params;
        std::memset(&params, 0, sizeof(params));
        params.tileWidth = tileSize;
        params.tileHeight = tileSize;
        // Detour sizes the tile and polygon bits of its references from these two counts, so they
        // must cover the whole grid.
        params.maxTiles = tilesPerSide * tilesPerSide;
        params.maxPolys = quadsPerTile * quadsPerTile;
        bool built = dtStatusSucceed(mesh->init(&params));
        for (int y = 0; y < tilesPerSide && built; ++y)
            for (int x = 0; x < tilesPerSide && built; ++x)
                built = AddTile(*mesh, quadsPerTile, tileSize, x, y, cellSize);
        if (built)
            return mesh;
        dtFreeNavMesh(mesh);
        return nullptr;
    }
}
