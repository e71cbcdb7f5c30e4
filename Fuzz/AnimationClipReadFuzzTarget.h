#pragma once

// One read of a stored animation clip, legacy Animation component or Animator from
// arbitrary bytes, then the uses that index with what was read (range, statistics, the
// muscle clip evaluated, the component's states and play operations, the Animator bound
// on a game object and played, the stored form again). The input is
//   uint8   the reader and the class: modulo 3, 0 the stream reader, 1 the byte-swapping
//           stream reader, 2 the type-tree reader with the running layout; divided by 3
//           and taken modulo 3, 0 a clip, 1 an Animation component, 2 an Animator
//   bytes   the object's fields

#include <cstddef>
#include <cstdint>
#include <vector>

void FuzzAnimationClipReadOnce(const uint8_t* bytes, size_t size);

// Inputs made by the clip writer: a compressed legacy clip with events and a clip with
// a builder-made muscle clip, a component referring to clips and an Animator, each for
// every reader.
std::vector<std::vector<uint8_t> > MakeAnimationClipReadSeeds();
