/*
 * Evaluates particle colours over a 0 to 1 time, either from prepared gradient keys with 16-bit
 * integer times or directly from the stored colours and gradients. GetEvalMode tells which way
 * fits a MinMaxGradient, and InitializeOptimized must fill the keys before the prepared way is
 * used.
 */
#include "Runtime/ParticleSystem/ParticleSystemGradients.h"

namespace
{
const ColorRGBA32 kOpaqueWhite(255, 255, 255, 255);

uint32_t GradientTime(float t)
{
    // A time that is not a number (from stored curves) samples the start.
    if (!(t >= 0.0f))
        t = 0.0f;
    // Adding 0.5 rounds to nearest: 0.5 becomes 32768 and 1 becomes 65535.
    return uint32_t((t > 1.0f ? 65535.0f : t * 65535.0f) + 0.5f);
}
}

ColorRGBA32 EvaluateOptimizedGradient(const OptimizedGradient& gradient, float t)
{
    const uint32_t count = gradient.keyCount;
    if (count < 2)
        return kOpaqueWhite;
    uint32_t u = GradientTime(t);
    // Clamping to the first and last key holds the end colours and keeps the unsigned subtraction
    // below from wrapping.
    if (u < gradient.times[0])
        u = gradient.times[0];
    if (u > gradient.times[count - 1])
        u = gradient.times[count - 1];
    for (uint32_t k = 1; k < count; ++k)
    {
        if (gradient.times[k] >= u)
        {
            // The factor has to land on LerpColorWord's 0 to 256 scale, so a reciprocal is about
            // 2^24 over the key distance: 1024 for keys 16384 apart, and 8192 into that segment
            // gives 128, halfway.
            const uint32_t factor = ((u - gradient.times[k - 1]) * gradient.reciprocals[k]) >> 16;
            return ColorRGBA32(LerpColorWord(gradient.colors[k - 1].GetWord(), gradient.colors[k].GetWord(), factor));
        }
    }
    return kOpaqueWhite;
}

ColorRGBA32 EvaluateRandomGradient(const OptimizedMinMaxGradient& gradient, float t, uint32_t randomByte)
{
    const ColorRGBA32 low = EvaluateOptimizedGradient(gradient.min, t);
    const ColorRGBA32 high = EvaluateOptimizedGradient(gradient.max, t);
    return Lerp(low, high, randomByte);
}

MinMaxGradient::MinMaxGradient()
    : minColor(kOpaqueWhite)
    , maxColor(kOpaqueWhite)
    , minMaxState(kMMGColor)
{
}

void MinMaxGradient::InitializeOptimized(OptimizedMinMaxGradient& gradient) const
{
    maxGradient.InitializeOptimized(gradient.max);
    // In the other states gradient.min is left untouched and must not be read.
    if (minMaxState == kMMGRandomBetweenTwoGradients)
        minGradient.InitializeOptimized(gradient.min);
}

MinMaxGradientEvalMode MinMaxGradient::GetEvalMode() const
{
    if (minMaxState == kMMGRandomBetweenTwoGradients)
        return kGEMGradientMinMax;
    if (minMaxState == kMMGGradient)
        return kGEMGradient;
    return kGEMSlow;
}

ColorRGBA32 MinMaxGradient::EvaluateSlow(float t, uint32_t randomByte) const
{
    switch (minMaxState)
    {
        case kMMGRandomBetweenTwoColors:
            return Lerp(minColor, maxColor, randomByte);
        case kMMGGradient:
            return maxGradient.Evaluate(t);
        case kMMGRandomBetweenTwoGradients:
            return Lerp(minGradient.Evaluate(t), maxGradient.Evaluate(t), randomByte);
        // A single colour lives in maxColor, and an unknown stored state falls back to it as well.
        default:
            return maxColor;
    }
}
