#pragma once

// Scalar helpers shared by the math types. Kept inline: they sit on hot paths.

#include <cmath>
#include <cstdint>
#include <cstring>

const float kPI = 3.14159265358979323846264338327950288419716939937510f;
const float kTwoPI = 2.0f * kPI;
const float kHalfPI = 0.5f * kPI;
const float kDeg2Rad = kPI / 180.0f;
const float kRad2Deg = 180.0f / kPI;

inline float Abs(float v) { return std::fabs(v); }
inline double Abs(double v) { return std::fabs(v); }
inline int Abs(int v) { return v < 0 ? -v : v; }
inline float Sqrt(float v) { return std::sqrt(v); }
inline float Sqr(float v) { return v * v; }
inline float Sign(float v) { return v < 0.0f ? -1.0f : 1.0f; }

template<class T> inline T clamp(T v, T lo, T hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline float clamp01(float v) { return clamp(v, 0.0f, 1.0f); }
inline float Lerp(float a, float b, float t) { return a + (b - a) * t; }

inline float Deg2Rad(float deg) { return deg * kDeg2Rad; }
inline float Rad2Deg(float rad) { return rad * kRad2Deg; }

inline bool CompareApproximately(float a, float b, float epsilon = 0.000001f)
{
    return Abs(a - b) <= epsilon;
}

inline bool IsFinite(float v) { return std::isfinite(v); }

inline uint32_t FloatAsBits(float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof(bits));
    return bits;
}

inline float BitsAsFloat(uint32_t bits)
{
    float v;
    std::memcpy(&v, &bits, sizeof(v));
    return v;
}

inline int FloorfToInt(float f) { return (int)std::floor(f); }
inline int CeilfToInt(float f) { return (int)std::ceil(f); }
inline int RoundfToInt(float f) { return (int)std::floor(f + 0.5f); }
