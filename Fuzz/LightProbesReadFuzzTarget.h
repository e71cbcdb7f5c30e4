#pragma once

// One read of a stored light-probe asset from arbitrary bytes, then 1,000 lookups at
// points around and inside the probes, with and without kept hints. The input is
//   uint8   the reader: 0 the stream reader, 1 the byte-swapping stream reader,
//           2 the type-tree reader with the running layout
//   bytes   the asset's fields

#include <cstddef>
#include <cstdint>
#include <vector>

void FuzzLightProbesReadOnce(const uint8_t* bytes, size_t size);

// Inputs made by the engine's writers: a baked box of probes with a probe set map, and
// an empty asset, for every reader.
std::vector<std::vector<uint8_t> > MakeLightProbesReadSeeds();
