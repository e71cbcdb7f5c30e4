#pragma once

// One program text of the GL ES / GL core device through the text handling that comes
// before GL sees it: cut into stages, each given its version and precision lines, its
// attributes checked; and a fixed-function key turned into its two shader sources. The
// input is
//   uint8   options: bit 0 the capability's non-ES2 path, bits 1-2 the shading-language
//           version (100, 300, 310, 100), bit 3 uniform blocks for the matrices
//   44      a fixed-function state key, as stored in memory (zeros when short)
//   bytes   the program text, as game data hands it over

#include <cstddef>
#include <cstdint>
#include <vector>

// Whether every stage kept its text and its directives came first.
bool FuzzGLSLProgramTextOnce(const uint8_t* bytes, size_t size);

// Program texts of the shapes the device runs: two-stage, with optional stages and a
// common part, unversioned ES 2.0 texts with precision lines, and broken ones.
std::vector<std::vector<uint8_t> > MakeGLSLProgramTextSeeds();
