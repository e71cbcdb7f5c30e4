/*
 * Tints a range of particle colours through one shared template, Modulate, which both modules call
 * with their own gradient, random offset and index functor. The functor turns a particle into its
 * place on the gradient, by age or by speed. The gradient's evaluation mode picks the loop once
 * per call, and the result is written back over the colours passed in.
 */
#include "Runtime/ParticleSystem/Modules/ColorModule.h"
#include <algorithm>
#include "Runtime/Math/Random.h"
#include "Runtime/ParticleSystem/Modules/ModuleCurveLoops.h"
#include "Runtime/ParticleSystem/ParticleSystemUtils.h"

namespace
{
// Depends only on the particle's seed and the module's offset, so a particle keeps its random pick
// from one call to the next.
inline uint32_t RandomByte(uint32_t seed, uint32_t offset)
{
    Rand r(seed + offset);
    return RandomByteOf(r.Get());
}

template<class Index>
void Modulate(const MinMaxGradient& gradient, const Index& index, uint32_t randomOffset, const ParticleSystemParticles& ps, ColorRGBA32* colors,
              size_t fromIndex, size_t toIndex)
{
    OptimizedMinMaxGradient optimized;
    gradient.InitializeOptimized(optimized);
    switch (gradient.GetEvalMode())
    {
        case kGEMGradient:
            for (size_t i = fromIndex; i < toIndex; ++i)
                colors[i] = ColorRGBA32(ModulateColorWord(colors[i].GetWord(), EvaluateOptimizedGradient(optimized.max, index(ps, i)).GetWord()));
            break;
        case kGEMGradientMinMax:
            for (size_t i = fromIndex; i < toIndex; ++i)
            {
                const ColorRGBA32 c = EvaluateRandomGradient(optimized, index(ps, i), RandomByte(ps.randomSeed[i], randomOffset));
                colors[i] = ColorRGBA32(ModulateColorWord(colors[i].GetWord(), c.GetWord()));
            }
            break;
        // Modes without an optimized form evaluate the gradient itself and leave the prepared copy
        // unused.
        default:
            for (size_t i = fromIndex; i < toIndex; ++i)
            {
                const ColorRGBA32 c = gradient.EvaluateSlow(index(ps, i), RandomByte(ps.randomSeed[i], randomOffset));
                colors[i] = ColorRGBA32(ModulateColorWord(colors[i].GetWord(), c.GetWord()));
            }
            break;
    }
}
}

void ColorModule::Update(const ParticleSystemParticles& ps, ColorRGBA32* colors, size_t fromIndex, size_t toIndex) const
{
    Modulate(m_Gradient, ParticleAgeIndex(), kParticleSystemColorGradientRandomOffset, ps, colors, fromIndex, toIndex);
}

void ColorBySpeedModule::CheckConsistency()
{
    // Only the lower end moves: a range of 5 to 3 becomes 3 minus the minimum span, up to 3.
    m_Range.x = std::min(m_Range.x, m_Range.y - kMinSpeedRangeSpan);
}

void ColorBySpeedModule::Update(const ParticleSystemParticles& ps, ColorRGBA32* colors, size_t fromIndex, size_t toIndex) const
{
    Modulate(m_Gradient, ParticleSpeedIndex(m_Range), kParticleSystemColorBySpeedGradientRandomOffset, ps, colors, fromIndex, toIndex);
}
