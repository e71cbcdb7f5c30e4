#pragma once

// One run of the particle system's stored form over arbitrary bytes. The input is
//   blob    a type tree in the newest blob form, little-endian
//   bytes   the ParticleSystem's data, read as the stored tree describes it
// The object is read with that tree, as a file whose stored layout differs from the
// running one is read, and then simulated for a few frames on the calling thread.

#include <cstddef>
#include <cstdint>
#include <string>

void FuzzParticleSystemOnce(const uint8_t* bytes, size_t size);

// One seed per system of the particle writer's settings table. False when a seed
// could not be written.
bool WriteParticleSystemSeeds(const std::string& folder);
