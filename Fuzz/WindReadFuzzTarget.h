#pragma once

// One read of a stored wind asset or wind zone from arbitrary bytes, then the uses
// that run what was read (the wind advanced over frames with gusts, its shader
// properties filled; the zone's forces over boxes and times). The input is
//   uint8   the class: even the wind asset, odd the wind zone
//   uint8   the reader: 0 the stream reader, 1 the byte-swapping stream reader,
//           2 the type-tree reader with the running layout
//   bytes   the object's fields

#include <cstddef>
#include <cstdint>
#include <vector>

void FuzzWindReadOnce(const uint8_t* bytes, size_t size);

class Object;
// The uses of a read wind zone: its settings on a live zone, whose forces are computed.
void UseReadWindZone(Object& object);

// Inputs made by the engine's writers: a wind asset with every setting changed and a
// spherical wind zone, for every reader.
std::vector<std::vector<uint8_t> > MakeWindReadSeeds();
