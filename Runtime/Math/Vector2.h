/*
 * Two-component float vector for plain value use, with componentwise arithmetic in the class and
 * the geometric helpers as free inline functions. The helpers build on each other: Normalize
 * divides by Magnitude, which takes the root of SqrMagnitude, which is Dot of the vector with
 * itself. Indexing and GetPtr treat the fields as an array, so their order and type matter.
 */
#pragma once

#include "Runtime/Math/FloatConversion.h"
#include "Runtime/Math/MathTransfer.h"

class Vector2f
{
public:
    float x, y;

    // Leaves x and y unset in a plain local declaration; use zero or the two-float constructor for
    // a known value.
    Vector2f() = default;
    constexpr Vector2f(float inX, float inY) : x(inX), y(inY) {}
    explicit Vector2f(const float* v) : x(v[0]), y(v[1]) {}

    static const char* GetTypeString() { return "Vector2f"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    void Set(float inX, float inY) { x = inX; y = inY; }
    float* GetPtr() { return &x; }
    const float* GetPtr() const { return &x; }
    // Steps from x, so i must be 0 or 1; there is no range check.
    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }

    Vector2f& operator+=(const Vector2f& v) { x += v.x; y += v.y; return *this; }
    Vector2f& operator-=(const Vector2f& v) { x -= v.x; y -= v.y; return *this; }
    Vector2f& operator*=(float s) { x *= s; y *= s; return *this; }
    Vector2f& operator/=(float s) { x /= s; y /= s; return *this; }
    Vector2f operator-() const { return Vector2f(-x, -y); }

    // Exact comparison: 0 equals -0, and a NaN component makes a vector unequal even to itself.
    // Use CompareApproximately for computed values.
    bool operator==(const Vector2f& v) const { return x == v.x && y == v.y; }
    bool operator!=(const Vector2f& v) const { return !(*this == v); }

    // Declared const here and defined constexpr below, because the class is still incomplete at
    // this point.
    static const Vector2f zero;
    static const Vector2f one;
    static const Vector2f xAxis;
    static const Vector2f yAxis;
    static const Vector2f infinityVec;
    static constexpr float epsilon = 0.00001f;
    static constexpr float infinity = __builtin_inff();
};

// Constant-initialised, so other static initialisers may read them.
inline constexpr Vector2f Vector2f::zero(0.0f, 0.0f);
inline constexpr Vector2f Vector2f::one(1.0f, 1.0f);
inline constexpr Vector2f Vector2f::xAxis(1.0f, 0.0f);
inline constexpr Vector2f Vector2f::yAxis(0.0f, 1.0f);
inline constexpr Vector2f Vector2f::infinityVec(__builtin_inff(), __builtin_inff());

template<class TransferFunction>
void Vector2f::Transfer(TransferFunction& transfer)
{
    // The flag is added before the fields are passed on.
    transfer.AddMetaFlag(kMathCompoundNodeMetaFlags);
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
}

inline Vector2f operator+(const Vector2f& a, const Vector2f& b) { return Vector2f(a.x + b.x, a.y + b.y); }
inline Vector2f operator-(const Vector2f& a, const Vector2f& b) { return Vector2f(a.x - b.x, a.y - b.y); }
inline Vector2f operator*(const Vector2f& a, float s) { return Vector2f(a.x * s, a.y * s); }
inline Vector2f operator*(float s, const Vector2f& a) { return Vector2f(a.x * s, a.y * s); }
inline Vector2f operator/(const Vector2f& a, float s) { return Vector2f(a.x / s, a.y / s); }

inline Vector2f Scale(const Vector2f& a, const Vector2f& b) { return Vector2f(a.x * b.x, a.y * b.y); }
inline float Dot(const Vector2f& a, const Vector2f& b) { return a.x * b.x + a.y * b.y; }
inline float SqrMagnitude(const Vector2f& v) { return Dot(v, v); }
inline float Magnitude(const Vector2f& v) { return Sqrt(SqrMagnitude(v)); }
// Needs a non-zero vector, as there is no length test before the division.
inline Vector2f Normalize(const Vector2f& v) { return v / Magnitude(v); }
// t is not clamped: from 0 to 10 with t = 1.5 gives 15.
inline Vector2f Lerp(const Vector2f& a, const Vector2f& b, float t) { return Vector2f(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t); }
inline Vector2f Min(const Vector2f& a, const Vector2f& b) { return Vector2f(a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y); }
inline Vector2f Max(const Vector2f& a, const Vector2f& b) { return Vector2f(a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y); }
inline Vector2f Abs(const Vector2f& v) { return Vector2f(Abs(v.x), Abs(v.y)); }

inline bool CompareApproximately(const Vector2f& a, const Vector2f& b, float maxDist = Vector2f::epsilon)
{
    // Compares squared distance with squared tolerance, which saves a root; the default accepts
    // points up to 0.00001 apart.
    return SqrMagnitude(b - a) <= maxDist * maxDist;
}

inline bool IsFinite(const Vector2f& v) { return IsFinite(v.x) && IsFinite(v.y); }
