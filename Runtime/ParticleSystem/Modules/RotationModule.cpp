/*
 * Turns a curve over a particle's age or speed into rotation. Both Update methods go through
 * AddRotationalSpeeds, which picks a loop by curve family and adds to the step's rotational speed;
 * they differ in curve, index functor and random offset. UpdateProcedural instead integrates the
 * curve and adds the whole turn straight to the rotation, without using the rotational speeds. The
 * by-speed variant reads the velocities as they stand when it runs, so its place in the step
 * affects the result.
 */
#include "Runtime/ParticleSystem/Modules/RotationModule.h"
#include <algorithm>
#include "Runtime/ParticleSystem/Modules/ModuleCurveLoops.h"

namespace
{
// The family is a template argument, so the loop does not test the curve's kind for each particle.
template<ParticleSystemCurveEvalMode kMode, class Index>
void AddRotationalSpeeds(MinMaxCurve& curve, const Index& index, uint32_t randomOffset, ParticleSystemParticles& ps,
                         size_t fromIndex, size_t toIndex)
{
    float* rotationalSpeed = ps.rotationalSpeed.data();
    for (size_t i = fromIndex; i < toIndex; ++i)
    {
        const float random = FamilyRandom<kMode>(ps.randomSeed[i], randomOffset);
        rotationalSpeed[i] += EvaluateFamily<kMode>(curve, index(ps, i), random);
    }
}

template<class Index>
void AddRotationalSpeeds(MinMaxCurve& curve, const Index& index, uint32_t randomOffset, ParticleSystemParticles& ps,
                         size_t fromIndex, size_t toIndex)
{
    // The array is in use only under this flag; WriteStartValues tests it before writing too.
    if (!ps.usesRotationalSpeed)
        return;
    switch (GetCurveEvalMode(curve))
    {
        case kEMScalar:
        {
            // A scalar depends on neither age nor speed, so this loop skips the index, which for
            // the by-speed module costs a vector length per particle.
            const float speed = curve.GetScalar();
            for (size_t i = fromIndex; i < toIndex; ++i)
                ps.rotationalSpeed[i] += speed;
            break;
        }
        case kEMOptimized: AddRotationalSpeeds<kEMOptimized>(curve, index, randomOffset, ps, fromIndex, toIndex); break;
        case kEMOptimizedMinMax: AddRotationalSpeeds<kEMOptimizedMinMax>(curve, index, randomOffset, ps, fromIndex, toIndex); break;
        default: AddRotationalSpeeds<kEMSlow>(curve, index, randomOffset, ps, fromIndex, toIndex); break;
    }
}
}

void RotationModule::Update(const ParticleSystemReadOnlyState&, const ParticleSystemState&, ParticleSystemParticles& ps, size_t fromIndex,
                            size_t toIndex)
{
    AddRotationalSpeeds(m_Curve, ParticleAgeIndex(), kParticleSystemRotationCurveRandomOffset, ps, fromIndex, toIndex);
}

void RotationModule::UpdateProcedural(const ParticleSystemState&, ParticleSystemParticles& ps)
{
    // Integrate stack copies: the stored forms serve the incremental evaluation.
    MinMaxOptimizedPolyCurves optimized;
    MinMaxPolyCurves general;
    const bool useOptimized = m_Curve.IsOptimized();
    if (useOptimized)
    {
        optimized = m_Curve.polyCurves;
        optimized.Integrate();
    }
    else
    {
        BuildCurves(general, m_Curve.GetEditorCurves(), m_Curve.GetScalar(), m_Curve.GetMinMaxState());
        general.Integrate();
    }
    const size_t count = ps.array_size();
    for (size_t i = 0; i < count; ++i)
    {
        const float lifetime = ps.startLifetime[i];
        const float t = NormalizedAge(lifetime, ps.lifetime[i]);
        // The same offset as in Update, so a particle blends the min and max curves with the same
        // share on both paths.
        const float r = GenerateRandom(ps.randomSeed[i], kParticleSystemRotationCurveRandomOffset);
        const float integral = useOptimized ? (1.0f - r) * optimized.min.EvaluateIntegrated(t) + r * optimized.max.EvaluateIntegrated(t)
                                            : (1.0f - r) * general.min.EvaluateIntegrated(t) + r * general.max.EvaluateIntegrated(t);
        // The integral runs over normalised age, so the lifetime turns it into time. A constant
        // speed of 90 at t = 0.5 integrates to 45; with a lifetime of 4 the particle has turned
        // 180.
        ps.rotation[i] += lifetime * integral;
    }
}

void RotationBySpeedModule::CheckConsistency()
{
    // Pushes the upper end above the lower one: a range of 5 to 3 becomes 5 to 5.001.
    m_Range.y = std::max(m_Range.y, m_Range.x + kMinSpeedRangeSpan);
}

void RotationBySpeedModule::Update(const ParticleSystemReadOnlyState&, const ParticleSystemState&, ParticleSystemParticles& ps, size_t fromIndex,
                                   size_t toIndex)
{
    AddRotationalSpeeds(m_Curve, ParticleSpeedIndex(m_Range), kParticleSystemRotationBySpeedCurveRandomOffset, ps, fromIndex, toIndex);
}
