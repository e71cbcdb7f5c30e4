/*
 * Scales a range of particle sizes in place by a curve. Both Update methods share one pair of
 * ScaleSizes templates and differ only in the functor that gives the curve position and in the
 * random offset. Because the result is multiplied into the array, the effects of the two modules
 * combine.
 */
#include "Runtime/ParticleSystem/Modules/SizeModule.h"
#include <algorithm>
#include "Runtime/ParticleSystem/Modules/ModuleCurveLoops.h"

namespace
{
template<ParticleSystemCurveEvalMode kMode, class Index>
void ScaleSizes(MinMaxCurve& curve, const Index& index, uint32_t randomOffset, const ParticleSystemParticles& ps, float* sizes,
                size_t fromIndex, size_t toIndex)
{
    for (size_t i = fromIndex; i < toIndex; ++i)
    {
        // Drawn from the particle's own seed, not a running generator, so the value does not
        // depend on loop order.
        const float random = FamilyRandom<kMode>(ps.randomSeed[i], randomOffset);
        sizes[i] *= std::max(EvaluateFamily<kMode>(curve, index(ps, i), random), 0.0f);
    }
}

template<class Index>
void ScaleSizes(MinMaxCurve& curve, const Index& index, uint32_t randomOffset, const ParticleSystemParticles& ps, float* sizes,
                size_t fromIndex, size_t toIndex)
{
    // The mode is tested once per call, which keeps the branch out of the particle loop.
    switch (GetCurveEvalMode(curve))
    {
        case kEMScalar:
        {
            // The clamp is done once for the whole range: a scalar of -0.5 becomes 0.
            const float factor = std::max(curve.GetScalar(), 0.0f);
            for (size_t i = fromIndex; i < toIndex; ++i)
                sizes[i] *= factor;
            break;
        }
        case kEMOptimized: ScaleSizes<kEMOptimized>(curve, index, randomOffset, ps, sizes, fromIndex, toIndex); break;
        case kEMOptimizedMinMax: ScaleSizes<kEMOptimizedMinMax>(curve, index, randomOffset, ps, sizes, fromIndex, toIndex); break;
        default: ScaleSizes<kEMSlow>(curve, index, randomOffset, ps, sizes, fromIndex, toIndex); break;
    }
}
}

void SizeModule::Update(const ParticleSystemParticles& ps, float* sizes, size_t fromIndex, size_t toIndex)
{
    ScaleSizes(m_Curve, ParticleAgeIndex(), kParticleSystemSizeCurveRandomOffset, ps, sizes, fromIndex, toIndex);
}

void SizeBySpeedModule::CheckConsistency()
{
    // Only the lower end moves: equal ends of 5 give x = 5 - kMinSpeedRangeSpan, so the range
    // cannot be empty or reversed.
    m_Range.x = std::min(m_Range.x, m_Range.y - kMinSpeedRangeSpan);
}

void SizeBySpeedModule::Update(const ParticleSystemParticles& ps, float* sizes, size_t fromIndex, size_t toIndex)
{
    ScaleSizes(m_Curve, ParticleSpeedIndex(m_Range), kParticleSystemSizeBySpeedCurveRandomOffset, ps, sizes, fromIndex, toIndex);
}
