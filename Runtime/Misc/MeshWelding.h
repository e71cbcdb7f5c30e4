#pragma once

// Welding of exactly equal vertex positions, for collision geometry.

#include <cstdint>
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

// Merges vertices whose positions compare equal, in place; remap gets the new index of
// every old vertex. True when some were merged: the positions are then cut and the
// triangles rewritten. The positions hold at most 65536 vertices.
bool WeldVertexArray(dynamic_array<Vector3f>& positions, dynamic_array<uint16_t>& triangles, dynamic_array<uint16_t>& remap);
