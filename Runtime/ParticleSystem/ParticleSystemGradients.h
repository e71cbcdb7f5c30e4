#pragma once

// The value of a particle colour: a colour, a gradient, or a random colour between
// two colours or two gradients. All arithmetic works on packed 32-bit colours, two
// channels at a time, in 8-bit fixed point.

#include <cstdint>
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Gradient.h"

enum MinMaxGradientState
{
    kMMGColor = 0,
    kMMGGradient = 1,
    kMMGRandomBetweenTwoColors = 2,
    kMMGRandomBetweenTwoGradients = 3,
};

enum MinMaxGradientEvalMode
{
    kGEMGradient = 0,
    kGEMGradientMinMax = 1,
    kGEMSlow = 2,
};

// Per channel a + floor((b - a) * factor / 256), factor 0..256.
inline uint32_t LerpColorWord(uint32_t a, uint32_t b, uint32_t factor)
{
    const uint32_t aHigh = a & 0xFF00FF00u;
    const uint32_t high = (aHigh + (((b >> 8) & 0x00FF00FFu) - (aHigh >> 8)) * factor) & 0xFF00FF00u;
    const uint32_t aLow = a & 0x00FF00FFu;
    const uint32_t low = (aLow + ((((b & 0x00FF00FFu) - aLow) * factor) >> 8)) & 0x00FF00FFu;
    return high | low;
}

inline ColorRGBA32 Lerp(const ColorRGBA32& a, const ColorRGBA32& b, uint32_t factor)
{
    return ColorRGBA32(LerpColorWord(a.GetWord(), b.GetWord(), factor));
}

// Per channel (p * (c + 1)) >> 8: white leaves p alone, black gives black.
inline uint32_t ModulateColorWord(uint32_t p, uint32_t c)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
    {
        const uint32_t pc = (p >> shift) & 0xFFu;
        const uint32_t cc = (c >> shift) & 0xFFu;
        out |= ((pc * (cc + 1)) >> 8) << shift;
    }
    return out;
}

// The 8-bit colour blend of a random draw.
inline uint32_t RandomByteOf(uint32_t draw)
{
    return (draw & 0x7FFFFFu) >> 15;
}

ColorRGBA32 EvaluateOptimizedGradient(const OptimizedGradient& gradient, float t);

struct OptimizedMinMaxGradient
{
    OptimizedGradient max;
    OptimizedGradient min;
};

ColorRGBA32 EvaluateRandomGradient(const OptimizedMinMaxGradient& gradient, float t, uint32_t randomByte);

class MinMaxGradient
{
public:
    MinMaxGradient();

    static const char* GetTypeString() { return "MinMaxGradient"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(maxGradient, "maxGradient");
        transfer.Transfer(minGradient, "minGradient");
        transfer.Transfer(minColor, "minColor");
        transfer.Transfer(maxColor, "maxColor");
        transfer.Transfer(minMaxState, "minMaxState");
        transfer.Align();
    }

    void InitializeOptimized(OptimizedMinMaxGradient& gradient) const;
    MinMaxGradientEvalMode GetEvalMode() const;
    // The general family; the random byte is used by the states that need it.
    ColorRGBA32 EvaluateSlow(float t, uint32_t randomByte) const;

    GradientNEW maxGradient;
    GradientNEW minGradient;
    ColorRGBA32 minColor;
    ColorRGBA32 maxColor;
    short minMaxState;
};
