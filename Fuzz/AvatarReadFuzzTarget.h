#pragma once

// One read of a stored avatar from arbitrary bytes, then the uses that index with what
// was read (every bone's queries and conversions, the consistency repair, a copy into
// another avatar, the evaluation records, the stored form again). The input is
//   uint8   the reader: 0 the stream reader, 1 the byte-swapping stream reader,
//           2 the type-tree reader with the running avatar layout
//   bytes   the avatar's fields

#include <cstddef>
#include <cstdint>
#include <vector>

void FuzzAvatarReadOnce(const uint8_t* bytes, size_t size);

// Inputs made by the avatar builder: a humanoid, a generic avatar with root motion and
// an avatar without constant, each for every reader. Without fingers the hierarchy
// they are built from has its 24 body bones only, for smaller inputs.
std::vector<std::vector<uint8_t> > MakeAvatarReadSeeds(bool fingers = true);
