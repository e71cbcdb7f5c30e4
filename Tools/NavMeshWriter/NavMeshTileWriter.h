#pragma once

// Writes navigation tile blocks from convex polygons given by their corners: shared
// corners become one vertex, shared edges neighbour entries, edges on the tile's
// borders portals; each polygon gets a fan of detail triangles (or the detail mesh
// it brings) and the tile a quantised bounding-volume tree. For tests, benchmarks and sample data.

#include <cstdint>
#include <vector>

struct NavTilePolygon
{
    // Corners wound as the navigation mesh winds them: clockwise seen from above with x right and z up.
    std::vector<float> corners;
    unsigned char area = 0;
    // 0 gives 1 << area.
    unsigned int flags = 0;
    // A detail mesh of its own instead of the fan: extra vertices (3 floats each) and
    // triangles (three polygon-local vertex numbers and the edge flags each).
    std::vector<float> detailVertices;
    std::vector<uint16_t> detailTriangles;
};

struct NavTileDescription
{
    int x = 0;
    int y = 0;
    float bmin[3] = { 0, 0, 0 };
    float bmax[3] = { 0, 0, 0 };
    float cellSize = 0.1f;
    bool buildTree = true;
    std::vector<NavTilePolygon> polygons;
};

std::vector<uint8_t> WriteNavMeshTile(const NavTileDescription& description);

// A tile on the grid cell (tileX, tileY) covered by quadsPerSide² square quads at the height.
NavTileDescription MakeQuadGridTile(int tileX, int tileY, float tileSize, int quadsPerSide, float height = 0.0f);

// The block as a machine of the other byte order writes it.
std::vector<uint8_t> SwapNavMeshTileByteOrder(std::vector<uint8_t> block);
