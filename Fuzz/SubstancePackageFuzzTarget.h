#pragma once

// Package bytes of the procedural-texture kit as the linker reads them, then linked and
// computed as the procedural materials would: one shuffled output per package output
// (channels reversed, levels from the input), formats and mip counts taken from the input,
// the linked data opened in a handle, up to eight outputs computed (at most 256 x 256)
// and taken. The input is
//   uint8   output format selector and mip count (low 2 bits: raw, DXT1, DXT5, raw)
//   bytes   the package
// The same bytes are also opened as linked data and their inputs listed.

#include <cstddef>
#include <cstdint>
#include <vector>

void FuzzSubstancePackageOnce(const uint8_t* bytes, size_t size);

// Packages made by our writer.
std::vector<std::vector<uint8_t> > MakeSubstancePackageFuzzSeeds();
