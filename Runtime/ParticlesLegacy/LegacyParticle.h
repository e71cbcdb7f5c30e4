#pragma once

// The legacy particle records: the emitter's own, the form scripts read and write, and
// what one emitter's frame tells its animator, collider and renderer.

#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

struct Particle
{
    Vector3f position;
    Vector3f velocity;
    float size;
    float rotation;
    float angularVelocity;
    float energy;
    float startEnergy;
    ColorRGBA32 color;
};

// Rotation and angular velocity in degrees, colour as floats.
struct SimpleParticle
{
    Vector3f position;
    Vector3f velocity;
    float size;
    float rotation;
    float angularVelocity;
    float energy;
    float startEnergy;
    ColorRGBAf color;
};

typedef dynamic_array<Particle> ParticleArray;

// Most particles one emitter holds.
enum { kMaxLegacyParticleCount = 16250 };

struct PrivateParticleInfo
{
    MinMaxAABB aabb;
    float maxEmitterParticleSize = 0.0f;
    float maxParticleSize = 0.0f;
    float maxEnergy = 0.0f;
    bool useWorldSpace = false;
    bool hadEverEmitted = false;
    bool isEmitting = false;

    PrivateParticleInfo();
};

inline void EncapsulateLegacy(MinMaxAABB& box, const Vector3f& p)
{
    box.m_Min = Min(box.m_Min, p);
    box.m_Max = Max(box.m_Max, p);
}

// Empty: nothing widens it until the first point.
MinMaxAABB EmptyLegacyParticleBounds();
