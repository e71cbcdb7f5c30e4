#pragma once

// One read of a stored mesh from arbitrary bytes, then the uses that index with what
// was read (triangles, bounds, bone bounds, stored form again). The input is
//   uint8   the reader: 0 the stream reader, 1 the byte-swapping stream reader,
//           2 the type-tree reader with the running mesh layout
//   bytes   the mesh's fields

#include <cstddef>
#include <cstdint>
#include <vector>

void FuzzMeshReadOnce(const uint8_t* bytes, size_t size);

// Inputs made by the engine's writers: a plain, a skinned and blend-shaped, and a
// compressed mesh, each for every reader.
std::vector<std::vector<uint8_t> > MakeMeshReadSeeds();
