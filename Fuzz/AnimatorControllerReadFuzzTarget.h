#pragma once

// One read of a stored controller from arbitrary bytes, then the uses that index with
// what was read: awake (clip links and the binding set), names, behaviour ranges, the
// state machines evaluated a few frames, the stored form again. The input is
//   uint8   the class: even an animator controller, odd an override controller over
//           a written controller
//   uint8   the reader: 0 the stream reader, 1 the byte-swapping stream reader,
//           2 the type-tree reader
//   bytes   the object's fields

#include <cstddef>
#include <cstdint>
#include <vector>

void FuzzAnimatorControllerReadOnce(const uint8_t* bytes, size_t size);

// Inputs made by the controller writer: a two-layer controller, one with a chain of
// states and more parameters, and an override controller of it, each for every reader.
std::vector<std::vector<uint8_t> > MakeAnimatorControllerReadSeeds();
