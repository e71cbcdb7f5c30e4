#pragma once

// One parse of arbitrary shader source text. The input is
//   uint8   the renderer kind to parse for (index into a list of kinds, modulo its size)
//   bytes   the source text
// The registries of property names, keywords and tags start fresh for every run, so
// that a run does not depend on the ones before it.

#include <cstddef>
#include <cstdint>
#include <string>

void FuzzShaderParserOnce(const uint8_t* bytes, size_t size);

// Seeds: shader sources covering every construct of the language. False when a
// seed could not be written.
bool WriteShaderParserSeeds(const std::string& folder);
