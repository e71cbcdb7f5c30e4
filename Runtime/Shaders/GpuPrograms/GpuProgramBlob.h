#pragma once

// One compiled program variant stored as a compact little-endian blob (magic
// 0x0C013AFE): keywords, code, vertex inputs and parameter reflection.

#include <cstdint>

namespace Techne { struct ParserSubProgram; }

enum { kGpuProgramBlobMagic = 0x0C013AFE };

// A new sub-program owned by the caller, or null for a wrong magic or a short or
// inconsistent blob.
Techne::ParserSubProgram* LoadGpuProgramFromData(const uint8_t* begin, const uint8_t* end);
