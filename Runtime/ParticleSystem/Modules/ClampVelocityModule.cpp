/*
 * Slows particles whose speed exceeds a limit read from curves over their age. Update takes one of
 * two paths: the whole speed against m_Magnitude, or each axis against its own curve, in module
 * space. Both measure the velocity plus the animated velocity, limit that sum and subtract the
 * animated part again, so only the stored velocity changes.
 */
#include "Runtime/ParticleSystem/Modules/ClampVelocityModule.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/ParticleSystem/Modules/ModuleCurveLoops.h"
#include "Runtime/ParticleSystem/ParticleSystemParticle.h"
#include "Runtime/ParticleSystem/ParticleSystemState.h"
#include "Runtime/ParticleSystem/ParticleSystemUtils.h"

namespace
{
// Below this speed the direction is taken as zero, which avoids dividing by almost nothing.
const float kMinSpeed = 0.00001f;

// Moves the excess speed toward the limit by the dampen fraction: speed 10, limit 4 and dampen
// 0.25 give 7.5 + 1 = 8.5. Speeds at or under the limit pass unchanged.
inline float Limit(float s, float limit, float dampen)
{
    return s > limit ? s * (1.0f - dampen) + limit * dampen : s;
}

// Limits the size of a component and keeps its sign, so -10 in the same case becomes -8.5.
inline float LimitSigned(float c, float limit, float dampen)
{
    return c < 0.0f ? -Limit(-c, limit, dampen) : Limit(c, limit, dampen);
}

// The evaluation mode is a template argument, so it is chosen once per range and not for each
// particle.
template<ParticleSystemCurveEvalMode kMode>
void LimitMagnitude(MinMaxCurve& magnitude, float dampen, ParticleSystemParticles& ps, size_t fromIndex, size_t toIndex)
{
    for (size_t i = fromIndex; i < toIndex; ++i)
    {
        const float t = NormalizedAge(ps.startLifetime[i], ps.lifetime[i]);
        const float random = FamilyRandom<kMode>(ps.randomSeed[i], kParticleSystemClampVelocityCurveRandomOffset);
        const float limit = EvaluateFamily<kMode>(magnitude, t, random);
        const Vector3f total = ps.velocity[i] + ps.animatedVelocity[i];
        const float s = Magnitude(total);
        const Vector3f direction = s > kMinSpeed ? total / s : Vector3f::zero;
        ps.velocity[i] = direction * Limit(s, limit, dampen) - ps.animatedVelocity[i];
    }
}

// A negative limit would pull a speed through zero and reverse the particle.
void RebuildWithNonNegativeScalar(MinMaxCurve& curve)
{
    // SetScalar rebuilds the optimized forms for the new scalar.
    curve.SetScalar(std::max(curve.GetScalar(), 0.0f));
}
}

void ClampVelocityModule::CheckConsistency()
{
    m_Dampen = std::clamp(m_Dampen, 0.0f, 1.0f);
    RebuildWithNonNegativeScalar(m_X);
    RebuildWithNonNegativeScalar(m_Y);
    RebuildWithNonNegativeScalar(m_Z);
    RebuildWithNonNegativeScalar(m_Magnitude);
}

void ClampVelocityModule::Update(const ParticleSystemReadOnlyState& roState, const ParticleSystemState& state, ParticleSystemParticles& ps,
                                 size_t fromIndex, size_t toIndex)
{
    if (!m_SeparateAxis)
    {
        switch (GetCurveEvalMode(m_Magnitude))
        {
            case kEMScalar: LimitMagnitude<kEMScalar>(m_Magnitude, m_Dampen, ps, fromIndex, toIndex); break;
            case kEMOptimized: LimitMagnitude<kEMOptimized>(m_Magnitude, m_Dampen, ps, fromIndex, toIndex); break;
            case kEMOptimizedMinMax: LimitMagnitude<kEMOptimizedMinMax>(m_Magnitude, m_Dampen, ps, fromIndex, toIndex); break;
            default: LimitMagnitude<kEMSlow>(m_Magnitude, m_Dampen, ps, fromIndex, toIndex); break;
        }
        return;
    }

    Matrix4x4f systemToModule, moduleToSystem;
    // The matrices carry module vectors into the system's space; the inverse goes the other way.
    const bool transform = GetTransformationMatrices(moduleToSystem, systemToModule, !roState.moveWithTransform, m_InWorldSpace, state.localToWorld);
    for (size_t i = fromIndex; i < toIndex; ++i)
    {
        const float t = NormalizedAge(ps.startLifetime[i], ps.lifetime[i]);
        float r[3];
        // One random value per axis, so the three curves vary independently.
        GenerateRandom3(r, ps.randomSeed[i], kParticleSystemClampVelocityCurveRandomOffset);
        const Vector3f limit(Evaluate(m_X, t, r[0]), Evaluate(m_Y, t, r[1]), Evaluate(m_Z, t, r[2]));
        Vector3f total = ps.velocity[i] + ps.animatedVelocity[i];
        if (transform)
            total = systemToModule.MultiplyVector3(total);
        // Unlike the whole-speed path this can turn the particle: (10, 1, 0) with limits of 4 and
        // dampen 1 becomes (4, 1, 0).
        Vector3f limited(LimitSigned(total.x, limit.x, m_Dampen), LimitSigned(total.y, limit.y, m_Dampen), LimitSigned(total.z, limit.z, m_Dampen));
        if (transform)
            limited = moduleToSystem.MultiplyVector3(limited);
        ps.velocity[i] = limited - ps.animatedVelocity[i];
    }
}
