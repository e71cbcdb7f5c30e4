#pragma once

// One movie texture over arbitrary bytes. The first byte picks where the bytes come
// from (the texture's own data or a download, of which the second byte says how much
// has arrived), whether the movie loops, and whether its sound plays on a voice of the
// loopback output; the movie is then played for a second and a half of its clock, stopped,
// rewound and played again.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

void FuzzMovieReadOnce(const uint8_t* bytes, size_t size);

// Written movies: picture only, picture and sound, sound only, a cropped odd-sized picture.
std::vector<std::vector<uint8_t> > MovieReadFuzzSeeds();
bool WriteMovieReadFuzzSeeds(const std::string& folder);
