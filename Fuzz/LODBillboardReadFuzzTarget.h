#pragma once

// One read of a stored billboard asset or LOD group from arbitrary bytes, then their use:
// the asset is awoken and its polygon checked, the group is repaired, registered with a
// manager of its own, evaluated for near, far and orthographic cameras and removed. The
// input is
//   uint8   the class: even the billboard asset, odd the LOD group
//   uint8   the reader: 0 the stream reader, 1 the byte-swapping stream reader,
//           2 the type-tree reader with the running layout
//   bytes   the object's fields

#include <cstddef>
#include <cstdint>
#include <vector>

void FuzzLODBillboardReadOnce(const uint8_t* bytes, size_t size);

// Inputs made by the engine's writers: an empty and a full asset, an empty group and one of
// three levels with fades, for every reader.
std::vector<std::vector<uint8_t> > MakeLODBillboardReadSeeds();
