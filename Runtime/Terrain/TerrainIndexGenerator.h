#pragma once

// Triangles of one 17 x 17-vertex terrain patch for each of the 16 edge masks.
// Vertex v(c, r) = r + 17 c, c along x, r along z. A set mask bit means the edge is
// drawn at full resolution: 1 = -x, 2 = +x, 4 = +z, 8 = -z. A clear bit borders a
// coarser neighbour, so that edge uses only its even vertices.

#include <cstdint>

class TerrainIndexGenerator
{
public:
    enum { kPatchVertices = 17, kMaxIndexCount = 1734 };

    // A new triangle list (kMemVertexData, room for kMaxIndexCount); the caller frees it.
    static unsigned int* GetIndexBuffer(int edgeMask, unsigned int& count);
    // The cached strip of mask & 15, built on first request; owned by the cache.
    static const uint16_t* GetOptimizedIndexStrip(int edgeMask, unsigned int& count);
};
