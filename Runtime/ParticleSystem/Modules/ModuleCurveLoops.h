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

// Only the random families read a particle's random values; the others skip the draw.
template<ParticleSystemCurveEvalMode kMode>
inline float FamilyRandom(uint32_t particleSeed, uint32_t offset)
{
    if constexpr (kMode == kEMOptimizedMinMax || kMode == kEMSlow)
        return GenerateRandom(particleSeed, offset);
    else
        return 0.0f;
}

template<ParticleSystemCurveEvalMode kMode>
inline void FamilyRandom3(float out[3], uint32_t particleSeed, uint32_t offset)
{
    if constexpr (kMode == kEMOptimizedMinMax || kMode == kEMSlow)
        GenerateRandom3(out, particleSeed, offset);
    else
        out[0] = out[1] = out[2] = 0.0f;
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

// Working copies of the three axes' pairs: the optimized ones when all three have
// them, else general pairs built from each curve; integrated once or twice.
struct ProceduralAxes
{
    bool optimized;
    MinMaxOptimizedPolyCurves opt[3];
    MinMaxPolyCurves general[3];

    ProceduralAxes(MinMaxCurve* curves[3], bool twice)
        : optimized(curves[0]->IsOptimized() && curves[1]->IsOptimized() && curves[2]->IsOptimized())
    {
        for (int a = 0; a < 3; ++a)
        {
            if (optimized)
            {
                opt[a] = curves[a]->polyCurves;
                twice ? opt[a].DoubleIntegrate() : opt[a].Integrate();
            }
            else
            {
                BuildCurves(general[a], curves[a]->GetEditorCurves(), curves[a]->GetScalar(), curves[a]->GetMinMaxState());
                twice ? general[a].DoubleIntegrate() : general[a].Integrate();
            }
        }
    }

    // The blend of the min and max halves' integral at t.
    float Integral(int a, float t, float r) const
    {
        return optimized ? (1.0f - r) * opt[a].min.EvaluateIntegrated(t) + r * opt[a].max.EvaluateIntegrated(t)
                         : (1.0f - r) * general[a].min.EvaluateIntegrated(t) + r * general[a].max.EvaluateIntegrated(t);
    }
    float DoubleIntegral(int a, float t, float r) const
    {
        return optimized ? (1.0f - r) * opt[a].min.EvaluateDoubleIntegrated(t) + r * opt[a].max.EvaluateDoubleIntegrated(t)
                         : EvaluateDoubleIntegrated(general[a], t, r);
    }
};
