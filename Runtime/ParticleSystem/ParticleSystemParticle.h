/*
 * Keeps the same particle attributes in two layouts: a packed record for handing particles over
 * one by one, and a set of parallel arrays for the simulation. In the arrays, index i means the
 * same particle in each attribute that is in use, and the length of position stands for the
 * particle count. A change to one layout therefore usually needs the same change in the other, and
 * in the functions that copy between them.
 */
#pragma once

// The particles of one system as a structure of arrays, so that each module walks only
// the attributes it needs; the optional arrays exist once a module or the renderer
// switches them on. Scripts see one particle at a time as the 84-byte record.

#include <cstdint>
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/ParticleSystem/ParticleCollisionEvents.h"
#include "Runtime/Utilities/dynamic_array.h"

struct ParticleSystemParticle
{
    Vector3f position;
    Vector3f velocity;
    Vector3f animatedVelocity;
    Vector3f axisOfRotation;
    float rotation;
    float rotationalSpeed;
    float size;
    ColorRGBA32 color;
    uint32_t randomSeed;
    float lifetime;
    float startLifetime;
    float emitAccumulator[2];
};
// Four vectors make 48 bytes, seven 4-byte fields 28 and two accumulators 8, so 84. Adding or
// widening a field stops the build here rather than shifting data under its readers.
static_assert(sizeof(ParticleSystemParticle) == 84, "the script particle record is 84 bytes");

enum { kParticleSystemMaxNumEmitAccumulators = 2 };

struct ParticleSystemParticles
{
    dynamic_array<Vector3f> position;
    dynamic_array<Vector3f> velocity;
    dynamic_array<Vector3f> animatedVelocity;
    dynamic_array<Vector3f> axisOfRotation;
    dynamic_array<float> rotation;
    dynamic_array<float> rotationalSpeed;
    dynamic_array<float> size;
    dynamic_array<ColorRGBA32> color;
    dynamic_array<uint32_t> randomSeed;
    dynamic_array<float> lifetime;
    dynamic_array<float> startLifetime;
    dynamic_array<float> emitAccumulator[kParticleSystemMaxNumEmitAccumulators];
    CollisionEvents collisionEvents;
    // The optional attributes start switched off, so their arrays can't be assumed to be as long
    // as position.
    bool usesAxisOfRotation = false;
    bool usesRotationalSpeed = false;
    bool usesCollisionEvents = false;
    int numEmitAccumulators = 0;

    static size_t GetParticleSize() { return sizeof(ParticleSystemParticle); }

    // Reads position because that array is never optional.
    size_t array_size() const { return position.size(); }
    void array_resize(size_t count);

    void SetUsesAxisOfRotation();
    void SetUsesRotationalSpeed();
    void SetUsesEmitAccumulator(int count);
    void InitializeEmitAccumulator(dynamic_array<float>& accumulator, size_t count);
    void SetUsesCollisionEvents(bool uses);
    bool GetUsesCollisionEvents() const { return usesCollisionEvents; }

    void element_swap(size_t a, size_t b);
    void element_assign(size_t dst, size_t src);
    void AddParticle(const ParticleSystemParticle& particle);

    void CopyFromArrayAOS(const ParticleSystemParticle* particles, size_t count);
    void CopyToArrayAOS(ParticleSystemParticle* particles, size_t count) const;
    void array_merge_preallocated(const ParticleSystemParticles& source, size_t offset, bool withAxis, bool withAccumulators);
    void array_assign_external(void* buffer, size_t count);
    void array_assign(const ParticleSystemParticles& source);
    static void array_lerp(ParticleSystemParticles& out, const ParticleSystemParticles& a, const ParticleSystemParticles& b, float t);
};

// The renderer's short-lived per-particle values.
struct ParticleSystemParticlesTempData
{
    // Plain pointers with no destructor behind them: nothing here frees the memory, and each stays
    // null until it is filled in.
    ColorRGBA32* color = nullptr;
    float* size = nullptr;
    float* sheetIndex = nullptr;
    size_t particleCount = 0;

    void element_swap(size_t a, size_t b);
};
