#pragma once

// Four floats on a 16-byte boundary: positions and scales (fourth component carried
// but ignored) and rotation quaternions (x, y, z, w with w the scalar part). The
// animation core's vector, quaternion and approximation arithmetic lives here; it
// allocates nothing and never leaves single precision.

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <xmmintrin.h>

namespace math
{
// A scalar argument of the vector code.
typedef float float1;

struct alignas(16) float4
{
    float x, y, z, w;

    float4() : x(0.0f), y(0.0f), z(0.0f), w(0.0f) {}
    float4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    float& operator[](int i) { return (&x)[i]; }
    float operator[](int i) const { return (&x)[i]; }

    static const char* GetTypeString() { return "float4"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

inline float4 operator+(const float4& a, const float4& b) { return float4(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w); }
inline float4 operator-(const float4& a, const float4& b) { return float4(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w); }
inline float4 operator-(const float4& a) { return float4(-a.x, -a.y, -a.z, -a.w); }
inline float4 operator*(const float4& a, const float4& b) { return float4(a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w); }
inline float4 operator/(const float4& a, const float4& b) { return float4(a.x / b.x, a.y / b.y, a.z / b.z, a.w / b.w); }
inline float4 operator*(const float4& a, float s) { return float4(a.x * s, a.y * s, a.z * s, a.w * s); }
inline float4 operator*(float s, const float4& a) { return a * s; }
inline float4& operator+=(float4& a, const float4& b) { a = a + b; return a; }
inline float4& operator-=(float4& a, const float4& b) { a = a - b; return a; }

inline float dot(const float4& a, const float4& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
inline float dot3(const float4& a, const float4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// The fourth component of a cross product is 0.
inline float4 cross(const float4& a, const float4& b)
{
    return float4(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f);
}
inline float length(const float4& a) { return std::sqrt(dot(a, a)); }
inline float length3(const float4& a) { return std::sqrt(dot3(a, a)); }

inline bool signBitSet(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return (bits >> 31) != 0;
}

inline float floatFromBits(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

// The processor's reciprocal-square-root estimate; its low bits differ between CPUs.
inline float rsqrtEstimate(float value)
{
    return _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(value)));
}

// One Newton step on the scaled estimate, clamped so that a zero vector stays zero:
// the clamped factor is applied to the vector before the refinement term.
inline float4 normalizeFast(const float4& q)
{
    const float n = dot(q, q);
    float r = rsqrtEstimate(n) * floatFromBits(0x3F7FFFFD);
    r = std::fmin(r, FLT_MAX);
    const float refine = 0.5f * (floatFromBits(0x40400001) - n * r * r);
    return (q * r) * refine;
}

// The same on x, y, z; w comes out 0.
inline float4 normalize3Fast(const float4& v)
{
    return normalizeFast(float4(v.x, v.y, v.z, 0.0f));
}

// Hamilton product a ⊗ b.
inline float4 quatMul(const float4& a, const float4& b)
{
    return float4(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
                  a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                  a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
                  a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}
inline float4 quatConj(const float4& q) { return float4(-q.x, -q.y, -q.z, q.w); }
inline float4 quatIdentity() { return float4(0.0f, 0.0f, 0.0f, 1.0f); }
// A rotation taken t of the way from identity: x, y, z scaled, w kept, normalised.
inline float4 quatWeight(const float4& q, float t) { return normalizeFast(float4(q.x * t, q.y * t, q.z * t, q.w)); }

// The rotation of a vector by a unit quaternion: v + w·u + q.xyz × u, u = 2 (q.xyz × v).
inline float4 quatRotate(const float4& q, const float4& v)
{
    const float4 u = cross(q, v) * 2.0f;
    const float4 r = float4(v.x, v.y, v.z, 0.0f) + u * q.w + cross(q, u);
    return float4(r.x, r.y, r.z, 0.0f);
}

// The image of the X axis under q.
inline float4 quatXAxis(const float4& q)
{
    return float4(2.0f * (q.w * q.w + q.x * q.x) - 1.0f, 2.0f * (q.x * q.y + q.w * q.z), 2.0f * (q.x * q.z - q.w * q.y), 0.0f);
}

// The shortest-arc rotation turning direction u onto v, normalised.
inline float4 quatArc(const float4& u, const float4& v)
{
    const float4 c = cross(u, v);
    return normalizeFast(float4(c.x, c.y, c.z, dot3(u, v) + length3(u) * length3(v)));
}

// normalise(a + w·(b' − a)), b' = b turned to a's hemisphere.
inline float4 quatNLerp(const float4& a, const float4& b, float w)
{
    const float4 aligned = signBitSet(dot(a, b)) ? -b : b;
    return normalizeFast(a + (aligned - a) * w);
}

// The rotation whose X, Y, Z axes are the given columns, normalised.
float4 quatFromAxes(const float4& xAxis, const float4& yAxis, const float4& zAxis);
}
