#pragma once

// One frame of the second-screen bridge over a block whose header holds arbitrary
// bytes, as a hostile or broken remote could leave it. The input is
//   296 bytes  the header up to the block's mutex (sizes, reset, mouse, keys)
//   16 bytes   optional: the window rectangle (four floats) the frame is captured from

#include <cstddef>
#include <cstdint>
#include <vector>

void FuzzNScreenUpdateOnce(const uint8_t* bytes, size_t size);

// Headers written by the project's remote: size agreed or not, keys, buttons, a reset.
std::vector<std::vector<uint8_t> > MakeNScreenUpdateSeeds();
