#pragma once

// Helpers for the modules' particle loops: a curve family fixed at compile time, so
// each family is a loop of its own, and the normalised age of a particle.

#include <cstddef>
#include "Runtime/Math/Vector2.h"
#include "Runtime/ParticleSystem/ParticleSystemCurves.h"
#include "Runtime/ParticleSystem/ParticleSystemParticle.h"
#include "Runtime/ParticleSystem/ParticleSystemUtils.h"

template<ParticleSystemCurveEvalMode kMode>
inline float EvaluateFamily(MinMaxCurve& curve, float t, float random)
{
    if constexpr (kMode == kEMScalar)
        return curve.GetScalar();
    else if constexpr (kMode == kEMOptimized)
        return curve.polyCurves.max.Evaluate(t);
    else if constexpr (kMode == kEMOptimizedMinMax)
        return (1.0f - random) * curve.polyCurves.min.Evaluate(t) + random * curve.polyCurves.max.Evaluate(t);
    else
        return Evaluate(curve, t, random);
}

inline float NormalizedAge(float startLifetime, float lifetime)
{
    return (startLifetime - lifetime) / startLifetime;
}

// The index of a particle into a curve or gradient: its normalised age, or its total
// speed mapped through a range into 0..1.
struct ParticleAgeIndex
{
    float operator()(const ParticleSystemParticles& ps, size_t i) const { return NormalizedAge(ps.startLifetime[i], ps.lifetime[i]); }
};

struct ParticleSpeedIndex
{
    float scale = 1.0f;
    float offset = 0.0f;

    explicit ParticleSpeedIndex(const Vector2f& range) { CalculateInverseLerpOffsetScale(range, scale, offset); }
    float operator()(const ParticleSystemParticles& ps, size_t i) const
    {
        const float t = Magnitude(ps.velocity[i] + ps.animatedVelocity[i]) * scale + offset;
        return t < 0.0f ? 0.0f : (t < 1.0f ? t : 1.0f);
    }
};

// The least span of a by-speed range, so that its scale stays finite.
const float kMinSpeedRangeSpan = 0.001f;
