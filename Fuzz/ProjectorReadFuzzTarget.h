#pragma once

// One read of a stored projector from arbitrary bytes, then its repairs, its queue in the
// render manager and its matrices. The input is
//   uint8   the reader: 0 the stream reader, 1 the byte-swapping stream reader,
//           2 the type-tree reader with the running layout
//   bytes   the projector's fields

#include <cstddef>
#include <cstdint>
#include <vector>

void FuzzProjectorReadOnce(const uint8_t* bytes, size_t size);

// Inputs made by the engine's writers: a default projector and an orthographic one, for every reader.
std::vector<std::vector<uint8_t> > MakeProjectorReadSeeds();
