/*
 * Four-component float vector, built like Vector3f, with componentwise operators in the class and
 * Dot-based helpers outside it. w takes part in every operation just like x, y and z, so lengths,
 * dot products and comparisons include it. The header relies on Vector3.h for the mixed
 * constructor and for the epsilon used as default tolerance.
 */
#pragma once

#include "Runtime/Math/Vector3.h"

class Vector4f
{
public:
    /* Four adjacent floats; GetPtr and operator[] depend on this order, and an index must be 0 to
       3. */
    float x, y, z, w;

    /* Does not clear the components in a plain local declaration. */
    Vector4f() = default;
    constexpr Vector4f(float inX, float inY, float inZ, float inW) : x(inX), y(inY), z(inZ), w(inW) {}
    /* Not explicit, but w must still be given. Under an ordinary affine matrix, 1 makes v a point
       that is translated and 0 a direction that is not. */
    Vector4f(const Vector3f& v, float inW) : x(v.x), y(v.y), z(v.z), w(inW) {}
    explicit Vector4f(const float* v) : x(v[0]), y(v[1]), z(v[2]), w(v[3]) {}

    static const char* GetTypeString() { return "Vector4f"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    void Set(float inX, float inY, float inZ, float inW) { x = inX; y = inY; z = inZ; w = inW; }
    float* GetPtr() { return &x; }
    const float* GetPtr() const { return &x; }
    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }

    Vector4f& operator+=(const Vector4f& v) { x += v.x; y += v.y; z += v.z; w += v.w; return *this; }
    Vector4f& operator-=(const Vector4f& v) { x -= v.x; y -= v.y; z -= v.z; w -= v.w; return *this; }
    Vector4f& operator*=(float s) { x *= s; y *= s; z *= s; w *= s; return *this; }
    Vector4f operator-() const { return Vector4f(-x, -y, -z, -w); }

    bool operator==(const Vector4f& v) const { return x == v.x && y == v.y && z == v.z && w == v.w; }
    bool operator!=(const Vector4f& v) const { return !(*this == v); }
};

template<class TransferFunction>
void Vector4f::Transfer(TransferFunction& transfer)
{
    /* Set before the four fields are passed on, in x, y, z, w order. */
    transfer.AddMetaFlag(kMathCompoundNodeMetaFlags);
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(z, "z");
    transfer.Transfer(w, "w");
}

inline Vector4f operator+(const Vector4f& a, const Vector4f& b) { return Vector4f(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w); }
inline Vector4f operator-(const Vector4f& a, const Vector4f& b) { return Vector4f(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w); }
inline Vector4f operator*(const Vector4f& a, float s) { return Vector4f(a.x * s, a.y * s, a.z * s, a.w * s); }
inline Vector4f operator*(float s, const Vector4f& a) { return a * s; }
/* No zero test: s must be non-zero for a finite result. */
inline Vector4f operator/(const Vector4f& a, float s) { return Vector4f(a.x / s, a.y / s, a.z / s, a.w / s); }

inline float Dot(const Vector4f& a, const Vector4f& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
inline float SqrMagnitude(const Vector4f& v) { return Dot(v, v); }
inline float Magnitude(const Vector4f& v) { return Sqrt(Dot(v, v)); }
/* Evaluates a + (b - a) * t without clamping t; 0 gives a for finite input. */
inline Vector4f Lerp(const Vector4f& a, const Vector4f& b, float t) { return a + (b - a) * t; }

inline bool CompareApproximately(const Vector4f& a, const Vector4f& b, float maxDist = Vector3f::epsilon)
{
    /* A difference in w counts as much as one in the other components. */
    return SqrMagnitude(b - a) <= maxDist * maxDist;
}
