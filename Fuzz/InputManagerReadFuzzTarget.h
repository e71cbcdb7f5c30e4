#pragma once

// One read of a stored input manager from arbitrary bytes, then a frame of input
// over the axes that were read and the stored form again. The input is
//   uint8   the reader: 0 the stream reader, 1 the byte-swapping stream reader,
//           2 the type-tree reader with the running layout, 3 with the oldest layout
//   bytes   the manager's fields

#include <cstddef>
#include <cstdint>
#include <vector>

void FuzzInputManagerReadOnce(const uint8_t* bytes, size_t size);

// Inputs made by the engine's writers: the default axes and a small stored set, for
// every reader.
std::vector<std::vector<uint8_t> > MakeInputManagerReadSeeds();
