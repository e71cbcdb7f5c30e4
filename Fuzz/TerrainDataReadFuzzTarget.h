#pragma once

// One read of stored terrain data from arbitrary bytes, then the uses that index the
// heightmap with what was read (heights, normals, bounds, patch vertices, errors
// recomputed, the stored form again). The input is
//   uint8   the reader: 0 the stream reader, 1 the byte-swapping stream reader,
//           2 the type-tree reader with the running terrain data layout
//   bytes   the terrain data's fields

#include <cstddef>
#include <cstdint>
#include <vector>

void FuzzTerrainDataReadOnce(const uint8_t* bytes, size_t size);

// Inputs made by the engine's writers: a small terrain with layers, details and trees
// for every reader, and a larger bare one for the stream reader.
std::vector<std::vector<uint8_t> > MakeTerrainDataReadSeeds();
