#pragma once

// The polynomial forms of sine, cosine, arctangent, arcsine, logarithm and power
// that the animation core uses instead of library calls: their results, not the
// library's, are what stored muscle values were made with.

#include <cmath>
#include <cstdint>
#include <cstring>
#include "Runtime/kinetra/math/float4.h"

namespace math
{
const float kPi = 3.14159274f;
const float kHalfPi = 1.57079637f;
const float kTwoPi = 6.28318548f;
const float kInvTwoPi = 0.159154937f;

// The nearest integer, ties to even, without a library call: adding and taking away
// 1.5·2²³ leaves the rounded value for |u| < 2²²; larger values are whole already.
inline float roundNearest(float u)
{
    const float kShift = 12582912.0f;
    return std::fabs(u) < 4194304.0f ? (u + kShift) - kShift : u;
}

// sin(2πu) on [−¼, ¼].
inline float sinTurnPolynomial(float u)
{
    const float u2 = u * u;
    return u * (6.28318548f - 41.2831841f * u2 + 76.0354614f * u2 * u2);
}

// Cosine and sine of an angle in radians.
inline void cosSin(float angle, float& c, float& s)
{
    const float h = angle * kInvTwoPi;
    const float shifted = h - 0.25f;
    c = sinTurnPolynomial(0.25f - std::fabs(h - roundNearest(h)));
    s = sinTurnPolynomial(0.25f - std::fabs(shifted - roundNearest(shifted)));
}

inline float atan2Approx(float y, float x)
{
    const float ax = std::fabs(x), ay = std::fabs(y);
    const float r = minScalar(ax, ay) / maxScalar(maxScalar(ax, ay), 1.17549435e-38f);
    const float p = r * (0.970562756f - 0.18951416f * r * r);
    float theta = ax < ay ? kHalfPi - p : p;
    if (x < 0.0f)
        theta = kPi - theta;
    return std::copysign(theta, y);
}

inline float asinApprox(float u)
{
    const float a = std::fabs(u);
    const float v = 1.57045996f - std::sqrt(1.0f - a) * (1.57045996f - 0.202755004f * a + 0.047259599f * u * u);
    return std::copysign(v, u);
}

inline float acosApprox(float u) { return kHalfPi - asinApprox(u); }

// log₂ x for x = 2^e·(1 + m); x = 0 gives −127.
inline float log2Approx(float x)
{
    uint32_t bits;
    std::memcpy(&bits, &x, 4);
    const float e = float(int((bits >> 23) & 0xFF) - 127);
    uint32_t mantissaBits = (bits & 0x007FFFFF) | 0x3F800000;
    float m;
    std::memcpy(&m, &mantissaBits, 4);
    m -= 1.0f;
    return e + m * (1.4379071f + m * (-0.632288218f + 0.194381133f * m));
}

// 2^y for y ≥ −127; 2^−127 itself comes out 0.
inline float exp2Approx(float y)
{
    const float whole = std::floor(y);
    const float f = y - whole;
    const uint32_t bits = uint32_t(int(whole) + 127) << 23;
    float scale;
    std::memcpy(&scale, &bits, 4);
    return scale * (1.0f + 0.68227011f * f + 0.31772992f * f * f);
}

// x⁴ for x in [0, 1], as 2^max(4·log₂ x, −127): 0 gives 0.
inline float pow4Approx(float x)
{
    return exp2Approx(maxScalar(4.0f * log2Approx(x), -127.0f));
}
}
