#pragma once

// Tight sprite meshes and outlines generated from an arbitrary alpha mask. The input is
//   uint8   region width - 1 (mod 64), uint8 region height - 1 (mod 64)
//   uint8   alpha tolerance, uint8 growth (mod 40), uint8 flags (bit 0 holes, bits 1-2 detail)
//   bytes   alpha values, row by row, repeated to fill the region

#include <cstddef>
#include <cstdint>
#include <vector>

// Traps when the mesh indexes past its points or an output leaves the grown region.
void FuzzSpriteOutlineOnce(const uint8_t* bytes, size_t size);

std::vector<std::vector<uint8_t> > MakeSpriteOutlineSeeds();
