#pragma once

// One read of a stored 2D texture from arbitrary bytes, then the uses that index with
// what was read (extraction, level views, mip rebuilding, the upload with its scaled
// and padded copies, the stored form again). The input is
//   uint8   the reader and the device: reader = value % 3 (0 the stream reader, 1 the
//           byte-swapping stream reader, 2 the type-tree reader), non-power-of-two
//           support = (value / 3) % 3
//   bytes   the texture's fields

#include <cstddef>
#include <cstdint>
#include <vector>

// Whether the read texture kept pixels (the seeds all do).
bool FuzzTextureReadOnce(const uint8_t* bytes, size_t size);

// Inputs made by the engine's writers: plain, 16-bit, float, block-compressed and
// many-image textures, with and without mip chains, each for every reader.
std::vector<std::vector<uint8_t> > MakeTextureReadSeeds();
