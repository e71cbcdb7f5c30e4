#pragma once

// One read of stored terrain data or of a terrain component from arbitrary bytes, then
// the uses that index the heightmap with what was read (heights, normals, bounds, patch
// vertices, errors recomputed, the stored form again) or that the component's settings
// steer. The input is
//   uint8   bit 4 set: a terrain component, else terrain data; the other bits pick the
//           reader: 0 the stream reader, 1 the byte-swapping stream reader, 2 the
//           type-tree reader with the running layout
//   bytes   the object's fields

#include <cstddef>
#include <cstdint>
#include <vector>

void FuzzTerrainDataReadOnce(const uint8_t* bytes, size_t size);

// Inputs made by the engine's writers: a small terrain with layers, details and trees
// for every reader, a larger bare one for the stream reader, and two terrain components
// for every reader.
std::vector<std::vector<uint8_t> > MakeTerrainDataReadSeeds();
