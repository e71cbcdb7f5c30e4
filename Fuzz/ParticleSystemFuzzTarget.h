#pragma once

// One run of the particle system's stored form over arbitrary bytes. The input is
//   blob    a type tree in the newest blob form, little-endian
//   bytes   the object's data, read as the stored tree describes it
// The tree's root type picks the object: a ParticleSystem, its renderer, or one of the
// legacy emitter, animator and renderer. It is read with that tree, as a file whose
// stored layout differs from the running one is read, into a scene of both particle
// pipelines, which is then simulated for a few frames and drawn on the calling thread.

#include <cstddef>
#include <cstdint>
#include <string>

void FuzzParticleSystemOnce(const uint8_t* bytes, size_t size);

// One seed per system of the particle writer's settings table, and seeds of the
// renderers and legacy components. False when a seed
// could not be written.
bool WriteParticleSystemSeeds(const std::string& folder);
