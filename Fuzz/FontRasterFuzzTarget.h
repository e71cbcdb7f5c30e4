#pragma once

// One dynamic font made from arbitrary font file bytes, its glyphs rasterised and packed
// into its atlas. The input is
//   uint8   the request: size = 4 + value % 60, style = (value / 60) % 4
//   uint8   the rendering mode (0..3 and beyond)
//   bytes   the embedded font file

#include <cstddef>
#include <cstdint>
#include <vector>

// Whether the bytes opened as a face.
bool FuzzFontRasterOnce(const uint8_t* bytes, size_t size);

// The installed DejaVu faces (Debian's fonts-dejavu-core) behind request bytes; empty
// when they are not installed.
std::vector<std::vector<uint8_t> > MakeFontRasterSeeds();
