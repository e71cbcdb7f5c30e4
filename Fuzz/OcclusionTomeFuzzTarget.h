#pragma once

// Occlusion data from arbitrary bytes loaded through the occlusion module, then queried
// as culling would: portal queries from viewers spread over the data's cells with gate
// states taken from the input, split over jobs and merged, and boxes tested against
// the result. The input is
//   uint8   gate states (bit i: gate i open, repeated)
//   bytes   the tome

#include <cstddef>
#include <cstdint>
#include <vector>

void FuzzOcclusionTomeOnce(const uint8_t* bytes, size_t size);

// Tomes made by our writer: three cells in a row, two rooms joined by a portal, and an
// older version the module refuses.
std::vector<std::vector<uint8_t> > MakeOcclusionTomeSeeds();
