#pragma once

// One expansion of a crunched stream into plain DXT mip chains, as a crunched texture's
// upload does it, then a decode of the expanded top level. The input is
//   uint8   the texture: 6 faces when the value is odd, else 1; when (value / 2) is
//           even the size, chain and faces are the stream's own, else the next bytes
//   uint8   mip count = value % 18
//   uint8   width = 1 << (value % 11)
//   uint8   height = 1 << (value % 11)
//   bytes   the crunched stream

#include <cstddef>
#include <cstdint>
#include <vector>

// Whether the stream expanded.
bool FuzzCrunchDecodeOnce(const uint8_t* bytes, size_t size);

// Streams made by the crunch writer: DXT1 and DXT5, square and not, with and without
// chains, a cube map and alpha blocks alone, each as its own texture and as another's.
std::vector<std::vector<uint8_t> > MakeCrunchDecodeSeeds();
