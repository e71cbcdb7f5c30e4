#pragma once

// One read of a stored animation clip from arbitrary bytes, then the uses that index
// with what was read (range, statistics, the muscle clip evaluated, the stored form
// again). The input is
//   uint8   the reader: 0 the stream reader, 1 the byte-swapping stream reader,
//           2 the type-tree reader with the running clip layout
//   bytes   the clip's fields

#include <cstddef>
#include <cstdint>
#include <vector>

void FuzzAnimationClipReadOnce(const uint8_t* bytes, size_t size);

// Inputs made by the clip writer: a compressed legacy clip with events and a clip with
// a builder-made muscle clip, each for every reader.
std::vector<std::vector<uint8_t> > MakeAnimationClipReadSeeds();
