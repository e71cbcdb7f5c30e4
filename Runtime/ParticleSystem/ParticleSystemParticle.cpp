/*
 * Stores particles as parallel arrays, one per property, where the same index in every array is
 * the same particle. Operations that resize, swap, copy or merge must therefore keep the arrays in
 * step, and a new property has to be added to each of them. Axis, rotational speed and emission
 * accumulators are optional: the SetUses methods switch them on and size them, and most other
 * methods go by those settings. The two AOS methods convert to and from whole particle records,
 * while array_assign_external lays the arrays over a caller's buffer.
 */
#include "Runtime/ParticleSystem/ParticleSystemParticle.h"
#include <utility>

namespace
{
template<class T>
void ResizeExact(dynamic_array<T>& array, size_t count)
{
    array.resize_uninitialized(count);
}

template<class T>
void SizeAndFill(dynamic_array<T>& array, size_t count, const T& value)
{
    array.resize_uninitialized(count);
    for (size_t i = 0; i < count; ++i)
        array[i] = value;
}

template<class T>
void Swap(dynamic_array<T>& array, size_t a, size_t b)
{
    std::swap(array[a], array[b]);
}

// Does not resize: destination must already hold offset + count elements.
template<class T>
void CopyRange(dynamic_array<T>& destination, size_t offset, const dynamic_array<T>& source, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        destination[offset + i] = source[i];
}

// The next slice of an external buffer, counted in floats.
template<class T>
void Borrow(dynamic_array<T>& array, float*& cursor, size_t count, size_t floatsPerElement)
{
    // floatsPerElement must equal the size of T in floats, or the slices would overlap or leave
    // gaps. Ten positions of three floats move the cursor by 30 floats.
    T* begin = reinterpret_cast<T*>(cursor);
    array.assign_external(begin, begin + count);
    cursor += count * floatsPerElement;
}
}

void ParticleSystemParticles::array_resize(size_t count)
{
    ResizeExact(position, count);
    ResizeExact(velocity, count);
    ResizeExact(animatedVelocity, count);
    ResizeExact(rotation, count);
    ResizeExact(size, count);
    ResizeExact(color, count);
    ResizeExact(randomSeed, count);
    ResizeExact(lifetime, count);
    ResizeExact(startLifetime, count);
    if (usesAxisOfRotation)
        ResizeExact(axisOfRotation, count);
    if (usesRotationalSpeed)
        ResizeExact(rotationalSpeed, count);
    for (int i = 0; i < numEmitAccumulators; ++i)
        ResizeExact(emitAccumulator[i], count);
}

// Every existing particle is given the up axis, so calling this again discards the axes already
// set.
void ParticleSystemParticles::SetUsesAxisOfRotation()
{
    usesAxisOfRotation = true;
    SizeAndFill(axisOfRotation, array_size(), Vector3f(0.0f, 1.0f, 0.0f));
}

void ParticleSystemParticles::SetUsesRotationalSpeed()
{
    usesRotationalSpeed = true;
    SizeAndFill(rotationalSpeed, array_size(), 0.0f);
}

void ParticleSystemParticles::InitializeEmitAccumulator(dynamic_array<float>& accumulator, size_t count)
{
    SizeAndFill(accumulator, count, 0.0f);
}

void ParticleSystemParticles::SetUsesEmitAccumulator(int count)
{
    // Only accumulators not yet in use are zeroed: going from 1 to 2 keeps the first and clears
    // the second. Lowering the count frees nothing, and a later rise zeroes them again.
    for (int i = numEmitAccumulators; i < count; ++i)
        InitializeEmitAccumulator(emitAccumulator[i], array_size());
    numEmitAccumulators = count;
}

void ParticleSystemParticles::SetUsesCollisionEvents(bool uses)
{
    if (!uses)
        collisionEvents.Clear();
    usesCollisionEvents = uses;
}

// The temporary data has its own element_swap. A caller that holds both must swap the same pair in
// each to keep them in step.
void ParticleSystemParticles::element_swap(size_t a, size_t b)
{
    Swap(position, a, b);
    Swap(velocity, a, b);
    Swap(animatedVelocity, a, b);
    Swap(rotation, a, b);
    Swap(size, a, b);
    Swap(color, a, b);
    Swap(randomSeed, a, b);
    Swap(lifetime, a, b);
    Swap(startLifetime, a, b);
    if (usesAxisOfRotation)
        Swap(axisOfRotation, a, b);
    if (usesRotationalSpeed)
        Swap(rotationalSpeed, a, b);
    for (int i = 0; i < numEmitAccumulators; ++i)
        Swap(emitAccumulator[i], a, b);
}

void ParticleSystemParticles::element_assign(size_t dst, size_t src)
{
    position[dst] = position[src];
    velocity[dst] = velocity[src];
    animatedVelocity[dst] = animatedVelocity[src];
    rotation[dst] = rotation[src];
    size[dst] = size[src];
    color[dst] = color[src];
    randomSeed[dst] = randomSeed[src];
    lifetime[dst] = lifetime[src];
    startLifetime[dst] = startLifetime[src];
    if (usesAxisOfRotation)
        axisOfRotation[dst] = axisOfRotation[src];
    if (usesRotationalSpeed)
        rotationalSpeed[dst] = rotationalSpeed[src];
    for (int i = 0; i < numEmitAccumulators; ++i)
        emitAccumulator[i][dst] = emitAccumulator[i][src];
}

void ParticleSystemParticles::AddParticle(const ParticleSystemParticle& p)
{
    const size_t i = array_size();
    // The new slot is uninitialised, so every array in use has to be written below. Animated
    // velocity and the accumulators start from zero whatever p holds.
    array_resize(i + 1);
    position[i] = p.position;
    velocity[i] = p.velocity;
    animatedVelocity[i] = Vector3f::zero;
    lifetime[i] = p.lifetime;
    startLifetime[i] = p.startLifetime;
    size[i] = p.size;
    rotation[i] = p.rotation;
    color[i] = p.color;
    randomSeed[i] = p.randomSeed;
    if (usesRotationalSpeed)
        rotationalSpeed[i] = p.rotationalSpeed;
    if (usesAxisOfRotation)
        axisOfRotation[i] = p.axisOfRotation;
    for (int a = 0; a < numEmitAccumulators; ++a)
        emitAccumulator[a][i] = 0.0f;
}

// Every array must already hold count elements. The axis and both accumulators are written without
// looking at the settings, so they have to be switched on first; only rotational speed is checked.
void ParticleSystemParticles::CopyFromArrayAOS(const ParticleSystemParticle* particles, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        const ParticleSystemParticle& p = particles[i];
        position[i] = p.position;
        velocity[i] = p.velocity;
        animatedVelocity[i] = p.animatedVelocity;
        axisOfRotation[i] = p.axisOfRotation;
        rotation[i] = p.rotation;
        if (usesRotationalSpeed)
            rotationalSpeed[i] = p.rotationalSpeed;
        size[i] = p.size;
        color[i] = p.color;
        randomSeed[i] = p.randomSeed;
        lifetime[i] = p.lifetime;
        startLifetime[i] = p.startLifetime;
        emitAccumulator[0][i] = p.emitAccumulator[0];
        emitAccumulator[1][i] = p.emitAccumulator[1];
    }
}

// The reverse of CopyFromArrayAOS, with the same needs. While rotational speed is not in use, that
// field of the records keeps its old value.
void ParticleSystemParticles::CopyToArrayAOS(ParticleSystemParticle* particles, size_t count) const
{
    for (size_t i = 0; i < count; ++i)
    {
        ParticleSystemParticle& p = particles[i];
        p.position = position[i];
        p.velocity = velocity[i];
        p.animatedVelocity = animatedVelocity[i];
        p.axisOfRotation = axisOfRotation[i];
        p.rotation = rotation[i];
        if (usesRotationalSpeed)
            p.rotationalSpeed = rotationalSpeed[i];
        p.size = size[i];
        p.color = color[i];
        p.randomSeed = randomSeed[i];
        p.lifetime = lifetime[i];
        p.startLifetime = startLifetime[i];
        p.emitAccumulator[0] = emitAccumulator[0][i];
        p.emitAccumulator[1] = emitAccumulator[1][i];
    }
}

// Does not grow the arrays: with 20 source particles and offset 100 it writes slots 100 to 119, so
// this object must already hold 120. Rotational speed goes by this object's flag, and source must
// have the same optional arrays filled.
void ParticleSystemParticles::array_merge_preallocated(const ParticleSystemParticles& source, size_t offset, bool withAxis, bool withAccumulators)
{
    const size_t count = source.array_size();
    CopyRange(position, offset, source.position, count);
    CopyRange(velocity, offset, source.velocity, count);
    CopyRange(animatedVelocity, offset, source.animatedVelocity, count);
    CopyRange(rotation, offset, source.rotation, count);
    CopyRange(size, offset, source.size, count);
    CopyRange(color, offset, source.color, count);
    CopyRange(randomSeed, offset, source.randomSeed, count);
    CopyRange(lifetime, offset, source.lifetime, count);
    CopyRange(startLifetime, offset, source.startLifetime, count);
    if (usesRotationalSpeed)
        CopyRange(rotationalSpeed, offset, source.rotationalSpeed, count);
    if (withAxis)
        CopyRange(axisOfRotation, offset, source.axisOfRotation, count);
    if (withAccumulators)
    {
        for (int i = 0; i < numEmitAccumulators; ++i)
            CopyRange(emitAccumulator[i], offset, source.emitAccumulator[i], count);
    }
}

// Nothing is copied in, so the buffer must outlive the arrays' use of it. A particle takes 15
// floats, plus 1 for rotational speed, 3 for the axis and 1 per accumulator; with all of them and
// two accumulators that is 21 floats, or 8400 bytes for 100 particles. The flags must be set
// first, as they decide the layout.
void ParticleSystemParticles::array_assign_external(void* buffer, size_t count)
{
    float* cursor = static_cast<float*>(buffer);
    Borrow(position, cursor, count, 3);
    Borrow(velocity, cursor, count, 3);
    Borrow(animatedVelocity, cursor, count, 3);
    Borrow(rotation, cursor, count, 1);
    if (usesRotationalSpeed)
        Borrow(rotationalSpeed, cursor, count, 1);
    Borrow(size, cursor, count, 1);
    Borrow(color, cursor, count, 1);
    Borrow(randomSeed, cursor, count, 1);
    Borrow(lifetime, cursor, count, 1);
    Borrow(startLifetime, cursor, count, 1);
    if (usesAxisOfRotation)
        Borrow(axisOfRotation, cursor, count, 3);
    for (int i = 0; i < numEmitAccumulators; ++i)
        Borrow(emitAccumulator[i], cursor, count, 1);
}

// The flags are not copied: this object's own decide which optional arrays are taken, so they have
// to match the source's beforehand.
void ParticleSystemParticles::array_assign(const ParticleSystemParticles& source)
{
    position = source.position;
    velocity = source.velocity;
    animatedVelocity = source.animatedVelocity;
    rotation = source.rotation;
    size = source.size;
    color = source.color;
    randomSeed = source.randomSeed;
    lifetime = source.lifetime;
    startLifetime = source.startLifetime;
    if (usesAxisOfRotation)
        axisOfRotation = source.axisOfRotation;
    if (usesRotationalSpeed)
        rotationalSpeed = source.rotationalSpeed;
    for (int i = 0; i < numEmitAccumulators; ++i)
        emitAccumulator[i] = source.emitAccumulator[i];
}

// Blends a towards b by index: 0 and 8 with t = 0.25 give 2. b must hold at least as many
// particles, in the same order. Size, colour, seed, start lifetime, axis and accumulators are not
// written here, so a caller must not expect blended values for them in out.
void ParticleSystemParticles::array_lerp(ParticleSystemParticles& out, const ParticleSystemParticles& a, const ParticleSystemParticles& b, float t)
{
    const size_t count = a.array_size();
    out.array_resize(count);
    const float s = 1.0f - t;
    for (size_t i = 0; i < count; ++i)
    {
        out.position[i] = a.position[i] * s + b.position[i] * t;
        out.velocity[i] = a.velocity[i] * s + b.velocity[i] * t;
        out.animatedVelocity[i] = a.animatedVelocity[i] * s + b.animatedVelocity[i] * t;
        out.rotation[i] = a.rotation[i] * s + b.rotation[i] * t;
        out.lifetime[i] = a.lifetime[i] * s + b.lifetime[i] * t;
    }
    if (a.usesRotationalSpeed)
    {
        for (size_t i = 0; i < count; ++i)
            out.rotationalSpeed[i] = a.rotationalSpeed[i] * s + b.rotationalSpeed[i] * t;
    }
}

void ParticleSystemParticlesTempData::element_swap(size_t a, size_t b)
{
    std::swap(color[a], color[b]);
    std::swap(size[a], size[b]);
    // The sheet index is optional and null when not in use.
    if (sheetIndex != nullptr)
        std::swap(sheetIndex[a], sheetIndex[b]);
}
