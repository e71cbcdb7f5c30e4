#pragma once

// Runs of the navigation readers over arbitrary bytes. A tile run adds the bytes as
// one tile block beside a sound neighbour and, when the mesh takes it, asks every
// query of it before removing it again. A data-asset run reads the bytes after the
// first as a navigation data asset's stream, in the byte order the first byte picks (even
// the machine's, odd the other), and loads what it read the same way. Tiles the mesh takes are carved as well.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

void FuzzNavMeshTileOnce(const uint8_t* bytes, size_t size);
// A written tile, shaped by the bytes, carved under obstacles the bytes place; every
// carved block must go into the mesh and answer every query.
void FuzzNavMeshCarveOnce(const uint8_t* bytes, size_t size);
void FuzzNavMeshDataOnce(const uint8_t* bytes, size_t size);

// A sound tile block and a data asset's stream, from the engine's writers; the stream
// in the byte order its first byte names.
std::vector<uint8_t> NavMeshTileFuzzSeed();
std::vector<uint8_t> NavMeshDataFuzzSeed(bool swapped);
bool WriteNavMeshFuzzSeeds(const std::string& folder);
bool WriteNavMeshCarveFuzzSeeds(const std::string& folder);
