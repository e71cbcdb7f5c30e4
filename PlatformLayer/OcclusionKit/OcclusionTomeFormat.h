#pragma once

// The byte layout of this kit's baked occlusion data (a "tome"), little-endian:
//   "OTOM", uint32 version,
//   uint32 object count, uint32 cell count, uint32 gate count,
//   objects: int32 user ID, float minimum[3], float maximum[3];
//   cells:   float minimum[3], float maximum[3], uint32 visible count, uint32 object index...;
//   gates:   int32 user ID, uint32 cell, uint32 cell.
// A viewer in a cell sees the visible sets of every cell it reaches through open gates.

#include <cstdint>

namespace OcclusionTomeFormat
{
    const char kMagic[4] = {'O', 'T', 'O', 'M'};
    const uint32_t kCurrentVersion = 1;
    // A tome of another version loads with this status: readable, but not to be queried.
    const int kStatusDeprecated = 1;
    // A query whose viewer stands in no cell.
    const int kStatusViewerOutside = 5;
    // Bounds on what one tome may hold, far above any baked scene.
    const uint32_t kMaxObjects = 1u << 20;
    const uint32_t kMaxCells = 1u << 16;
    const uint32_t kMaxGates = 1u << 16;
}
