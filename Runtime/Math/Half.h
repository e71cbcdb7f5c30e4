#pragma once

#include <cstdint>
#include "Runtime/Math/FloatConversion.h"

// Float to half by two lookups on the biased exponent; the mantissa is truncated.
class FloatToHalfConverter
{
public:
    constexpr FloatToHalfConverter() : m_ExponentToBase(), m_ExponentToShift(), m_Initialized(false)
    {
        InitializePrecomputeTables();
    }

    constexpr void InitializePrecomputeTables()
    {
        for (int i = 0; i < 256; ++i)
        {
            const int e = i - 127;
            if (e <= -25)
            {
                m_ExponentToBase[i] = 0;
                m_ExponentToShift[i] = 24;
            }
            else if (e <= -15)
            {
                m_ExponentToBase[i] = uint16_t(0x400 >> (113 - i));
                m_ExponentToShift[i] = uint8_t(126 - i);
            }
            else if (e <= 15)
            {
                m_ExponentToBase[i] = uint16_t((e + 15) << 10);
                m_ExponentToShift[i] = 13;
            }
            else if (e <= 127)
            {
                m_ExponentToBase[i] = 0x7C00;
                m_ExponentToShift[i] = 24;
            }
            else
            {
                // Infinity and NaN keep their top mantissa bits, so NaN stays NaN.
                m_ExponentToBase[i] = 0x7C00;
                m_ExponentToShift[i] = 13;
            }
        }
        m_Initialized = true;
    }

    uint16_t Convert(float value) const
    {
        const uint32_t bits = FloatAsBits(value);
        const uint32_t exponent = (bits >> 23) & 0xFF;
        return uint16_t(((bits >> 16) & 0x8000) | m_ExponentToBase[exponent] | ((bits & 0x7FFFFF) >> m_ExponentToShift[exponent]));
    }

    bool IsInitialized() const { return m_Initialized; }

private:
    uint16_t m_ExponentToBase[256];
    uint8_t m_ExponentToShift[256];
    bool m_Initialized;
};

// Built at constant initialisation, so no thread ever sees half-built tables.
extern const FloatToHalfConverter g_FloatToHalf;

inline uint16_t FloatToHalf(float value)
{
    return g_FloatToHalf.Convert(value);
}

inline float HalfToFloat(uint16_t half)
{
    const uint32_t sign = uint32_t(half & 0x8000) << 16;
    const uint32_t magnitude = half & 0x7FFF;
    if (magnitude == 0)
        return BitsAsFloat(sign);
    const uint32_t exponent = (half >> 10) & 0x1F;
    if (exponent == 0x1F)
        return BitsAsFloat(((magnitude << 13) + 0x70000000U) | sign);
    if (exponent != 0)
        return BitsAsFloat(((magnitude << 13) + 0x38000000U) | sign);
    // Denormal: borrow the smallest normal exponent and subtract its implicit one.
    const float value = BitsAsFloat((magnitude << 13) + 0x38800000U) - BitsAsFloat(0x38800000U);
    return BitsAsFloat(FloatAsBits(value) | sign);
}
