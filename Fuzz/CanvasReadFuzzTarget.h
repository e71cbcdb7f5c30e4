#pragma once

// One read of a stored rect transform, canvas or canvas group from arbitrary bytes, then
// its repairs, its awakening and its layout. The input is
//   uint8   the class: 0 rect transform, 1 canvas, 2 canvas group (modulo 3)
//   uint8   the reader: 0 the stream reader, 1 the byte-swapping stream reader,
//           2 the type-tree reader with the running layout
//   bytes   the object's fields, without its game-object and hierarchy links

#include <cstddef>
#include <cstdint>
#include <vector>

void FuzzCanvasReadOnce(const uint8_t* bytes, size_t size);

// Inputs made by the engine's writers: default and laid-out objects of the three classes, for every reader.
std::vector<std::vector<uint8_t> > MakeCanvasReadSeeds();
