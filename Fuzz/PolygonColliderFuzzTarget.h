#pragma once

// One polygon collider built from arbitrary paths. The input is
//   uint8   placement: bit 0 on a kinematic body instead of the ground body, bits 1-2
//           the game object's scale (1, 0.001, 1000 or -1 along x)
//   uint8   path count (modulo 5)
//   then per path: uint8 point count (modulo 24) and that many points, two raw floats
//           each (any bits: not-a-number, infinite and huge values included)
// A short input ends the paths early. Every piece that reaches the solver must be one
// it accepts; the run traps otherwise.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>
#include "Runtime/Math/Vector2.h"

void FuzzPolygonColliderOnce(const uint8_t* bytes, size_t size);

// The input that places the paths as given.
std::vector<uint8_t> EncodePolygonColliderFuzzInput(uint8_t placement, const std::vector<std::vector<Vector2f> >& paths);
// A square with a hole, an L, a star crossing itself, two overlapping squares.
std::vector<std::vector<uint8_t> > PolygonColliderFuzzSeeds();
bool WritePolygonColliderFuzzSeeds(const std::string& folder);
