#pragma once

// Cuts obstacles, grown by the agent radius, out of one baked navigation tile and
// writes the result as a new tile block. A pure function of its inputs: jobs carve
// several tiles at once.

#include <cstddef>

struct NavMeshCarveData;

enum CarveTileResult
{
    // A carved block, or none when nothing of the tile is left.
    kCarveTileCarved = 0,
    // Nothing was cut: the stored tile stands.
    kCarveTileUntouched = 1,
    // Not a tile block this carving reads.
    kCarveTileRefused = 2
};

// The block comes from dtAlloc and belongs to the caller.
int CarveNavMeshTile(unsigned char** outData, int* outSize, const unsigned char* source, int sourceSize, size_t obstacleCount,
                     const NavMeshCarveData* obstacles, float walkableHeight, float walkableRadius, float tileSize);
