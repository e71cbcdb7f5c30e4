#pragma once

// One read of a stored reflection probe from arbitrary bytes, then its repairs, its
// texture and decode constants, its box, and its sample data in the manager. The input is
//   uint8   the reader: 0 the stream reader, 1 the byte-swapping stream reader,
//           2 the type-tree reader with the running layout
//   bytes   the probe's fields

#include <cstddef>
#include <cstdint>
#include <vector>

void FuzzReflectionProbeReadOnce(const uint8_t* bytes, size_t size);

// Inputs made by the engine's writers: a default probe and a box-projected custom one, for every reader.
std::vector<std::vector<uint8_t> > MakeReflectionProbeReadSeeds();
