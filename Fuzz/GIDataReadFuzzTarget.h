#pragma once

// One GI data file from arbitrary bytes, read as the radiosity data manager reads it:
// through the engine's cached stream over an open file, by the reader of the kind the
// first byte names. Whatever loads is walked whole: every block, texel and chart ID, and
// what the kit reads inside the blocks: sample points, probe positions, the environment
// resolution and the material table of the emission update.
//   uint8   kind (modulo 8): iws, vis, rsc, taw, rnt, ecm, rpc, rcc
//   bytes   the file

#include <cstddef>
#include <cstdint>
#include <vector>

void FuzzGIDataReadOnce(const uint8_t* bytes, size_t size);

// Files of every kind made by our writer, one system's set and a probe set's core.
std::vector<std::vector<uint8_t> > MakeGIDataReadSeeds();
