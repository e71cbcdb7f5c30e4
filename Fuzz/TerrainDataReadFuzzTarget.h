#pragma once

// One read of stored terrain data, or of a component of a terrain's scene, from
// arbitrary bytes, then the uses that index the heightmap with what was read (heights,
// normals, bounds, patch vertices, errors recomputed, the stored form again) or that
// run the component on a live game object. The input is
//   uint8   the reader, the byte modulo 3: 0 the stream reader, 1 the byte-swapping
//           stream reader, 2 the type-tree reader with the running layout; and the
//           kind, the byte divided by 3, modulo 4: 0 terrain data, 1 a terrain,
//           2 a tree, 3 a wind zone
//   bytes   the object's fields

#include <cstddef>
#include <cstdint>
#include <vector>

enum StoredTerrainKind { kStoredTerrainData, kStoredTerrain, kStoredTree, kStoredWindZone, kStoredTerrainKindCount };
inline StoredTerrainKind StoredTerrainKindOf(uint8_t first) { return StoredTerrainKind((first / 3) % kStoredTerrainKindCount); }

void FuzzTerrainDataReadOnce(const uint8_t* bytes, size_t size);

// Inputs made by the engine's writers: a small terrain with layers, details and trees
// for every reader, a larger bare one for the stream reader, and for every reader two
// terrains (the defaults and one with settings of its own), a tree and a wind zone.
std::vector<std::vector<uint8_t> > MakeTerrainDataReadSeeds();
