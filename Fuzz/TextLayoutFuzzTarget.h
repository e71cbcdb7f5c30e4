#pragma once

// Script text of any content laid out: the layout engine, the text mesh cache and the
// script text generator over one input. The input is
//   uint8   flags: 1 rich text, 2 pixel-correct, 4 vertical overflow, 8 the dynamic font,
//           16 best fit, 32 horizontal overflow, 64..128 the alignment (0..3)
//   uint8   wrap width (0 for none)
//   uint8   height of the room, in pixels
//   int8    tab size
//   uint8   font size (0 for the font's own)
//   bytes   the text: UTF-16 units, low byte first, for the layout and the cache; the
//           same bytes as UTF-8 for the script generator

#include <cstddef>
#include <cstdint>
#include <vector>

// The number of vertices the layout wrote.
int FuzzTextLayoutOnce(const uint8_t* bytes, size_t size);

// Plain, rich, wrapped and tabbed texts with every tag kind.
std::vector<std::vector<uint8_t> > MakeTextLayoutSeeds();
