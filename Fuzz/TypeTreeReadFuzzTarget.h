#pragma once

// One run of the type-tree-checked reader over arbitrary bytes. The input is
//   uint8   which class of kTypeTreeReadClassIDs (modulo their count)
//   blob    a type tree in the newest blob form, little-endian
//   bytes   the object's data, read as the stored tree describes it
// An object of the class is produced, reset and read with that tree, as a file
// whose stored layout differs from the running one is read.

#include <cstddef>
#include <cstdint>
#include <string>

void FuzzTypeTreeReadOnce(const uint8_t* bytes, size_t size);

// One seed per class: its own tree and its default data, from the engine's writers.
// False when a seed could not be written.
bool WriteTypeTreeReadSeeds(const std::string& folder);
