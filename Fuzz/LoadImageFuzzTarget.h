#pragma once

// One load of PNG or JPG bytes into a 2D texture, then the reads and encodes a script
// would do with it. The input is
//   uint8   the request: compression = value % 3 (none, DXT, dithered DXT), a mip chain
//           when (value / 3) is odd
//   bytes   the image data, as a script or a download hands it over

#include <cstddef>
#include <cstdint>
#include <vector>

// Whether the data loaded as itself (false: the placeholder was loaded).
bool FuzzLoadImageOnce(const uint8_t* bytes, size_t size);

// Images written by the engine's own PNG and JPG encoders, with and without alpha.
std::vector<std::vector<uint8_t> > MakeLoadImageSeeds();
