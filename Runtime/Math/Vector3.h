/*
 * Three-component float vector with inline arithmetic, comparison and geometric helpers, plus
 * declarations of the longer routines that handle difficult input. Values are passed and returned
 * without any allocation or shared mutable state. Length-based helpers all rest on Dot through
 * SqrMagnitude and Magnitude, and epsilon is the common threshold below which a length is treated
 * as giving no direction. Plain helpers such as Normalize and Project do no such test, so the
 * caller picks the variant that fits the input.
 */
#pragma once

#include "Runtime/Math/FloatConversion.h"
#include "Runtime/Math/MathTransfer.h"

class Vector3f
{
public:
    // Must stay three adjacent floats in this order, since GetPtr and operator[] reach y and z by
    // stepping from x.
    float x, y, z;

    // Leaves the components unset in a plain local declaration, as with a built-in float.
    Vector3f() = default;
    constexpr Vector3f(float inX, float inY, float inZ) : x(inX), y(inY), z(inZ) {}
    explicit Vector3f(const float* v) : x(v[0]), y(v[1]), z(v[2]) {}

    static const char* GetTypeString() { return "Vector3f"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    void Set(float inX, float inY, float inZ) { x = inX; y = inY; z = inZ; }
    void Set(const float* v) { x = v[0]; y = v[1]; z = v[2]; }
    float* GetPtr() { return &x; }
    const float* GetPtr() const { return &x; }
    // i must be 0, 1 or 2; nothing checks it.
    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }

    Vector3f& operator+=(const Vector3f& v) { x += v.x; y += v.y; z += v.z; return *this; }
    Vector3f& operator-=(const Vector3f& v) { x -= v.x; y -= v.y; z -= v.z; return *this; }
    Vector3f& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
    Vector3f& operator/=(float s) { x /= s; y /= s; z /= s; return *this; }
    Vector3f operator-() const { return Vector3f(-x, -y, -z); }

    // Exact, component by component, so rounding differences count and NaN never matches.
    bool operator==(const Vector3f& v) const { return x == v.x && y == v.y && z == v.z; }
    bool operator!=(const Vector3f& v) const { return !(*this == v); }

    // The class type is incomplete inside its own body, so these are declared const here and get
    // their constexpr definitions after it. The float constants below can be complete in place.
    static const Vector3f zero;
    static const Vector3f one;
    static const Vector3f xAxis;
    static const Vector3f yAxis;
    static const Vector3f zAxis;
    static const Vector3f infinityVec;
    static constexpr float epsilon = 0.00001f;
    static constexpr float infinity = __builtin_inff();
};

// Constant-initialised, so other static initialisers may read them.
inline constexpr Vector3f Vector3f::zero(0.0f, 0.0f, 0.0f);
inline constexpr Vector3f Vector3f::one(1.0f, 1.0f, 1.0f);
inline constexpr Vector3f Vector3f::xAxis(1.0f, 0.0f, 0.0f);
inline constexpr Vector3f Vector3f::yAxis(0.0f, 1.0f, 0.0f);
inline constexpr Vector3f Vector3f::zAxis(0.0f, 0.0f, 1.0f);
inline constexpr Vector3f Vector3f::infinityVec(__builtin_inff(), __builtin_inff(), __builtin_inff());

// Passes the fields by name in x, y, z order after setting the flag. The method is not const, so a
// transfer that reads data can fill them.
template<class TransferFunction>
void Vector3f::Transfer(TransferFunction& transfer)
{
    transfer.AddMetaFlag(kMathCompoundNodeMetaFlags);
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(z, "z");
}

inline Vector3f operator+(const Vector3f& a, const Vector3f& b) { return Vector3f(a.x + b.x, a.y + b.y, a.z + b.z); }
inline Vector3f operator-(const Vector3f& a, const Vector3f& b) { return Vector3f(a.x - b.x, a.y - b.y, a.z - b.z); }
inline Vector3f operator*(const Vector3f& a, float s) { return Vector3f(a.x * s, a.y * s, a.z * s); }
inline Vector3f operator*(float s, const Vector3f& a) { return Vector3f(a.x * s, a.y * s, a.z * s); }
inline Vector3f operator/(const Vector3f& a, float s) { return Vector3f(a.x / s, a.y / s, a.z / s); }

inline Vector3f Scale(const Vector3f& a, const Vector3f& b) { return Vector3f(a.x * b.x, a.y * b.y, a.z * b.z); }
inline float Dot(const Vector3f& a, const Vector3f& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Perpendicular to both inputs, with xAxis and yAxis giving zAxis. Swapping the arguments flips
// the sign, and parallel inputs give zero, so test the length before normalizing the result.
inline Vector3f Cross(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
inline float SqrMagnitude(const Vector3f& v) { return Dot(v, v); }
inline float Magnitude(const Vector3f& v) { return Sqrt(SqrMagnitude(v)); }
// Needs a non-zero v; NormalizeSafe is the variant with a length test.
inline Vector3f Normalize(const Vector3f& v) { return v / Magnitude(v); }
// Unit vector, or defaultV when v is too short to give a direction.
inline Vector3f NormalizeSafe(const Vector3f& v, const Vector3f& defaultV = Vector3f::zero)
{
    float mag = Magnitude(v);
    // With the default argument a short vector yields zero, so the result is then not of unit
    // length.
    return mag > Vector3f::epsilon ? v / mag : defaultV;
}
inline Vector3f Lerp(const Vector3f& a, const Vector3f& b, float t)
{
    // t is not clamped, so values outside 0 to 1 extrapolate along the line.
    return Vector3f(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
}
inline Vector3f Min(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z);
}
inline Vector3f Max(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z);
}
inline Vector3f Abs(const Vector3f& v) { return Vector3f(Abs(v.x), Abs(v.y), Abs(v.z)); }
// Dividing by the squared length means onNormal need not be a unit vector, just non-zero: (3, 4,
// 0) on (2, 0, 0) is (2, 0, 0) * 6 / 4 = (3, 0, 0).
inline Vector3f Project(const Vector3f& v, const Vector3f& onNormal) { return onNormal * (Dot(v, onNormal) / Dot(onNormal, onNormal)); }
// Needs a unit normal; its sign does not matter. (1, -1, 0) against (0, 1, 0) has a dot of -1 and
// becomes (1, 1, 0).
inline Vector3f ReflectVector(const Vector3f& v, const Vector3f& normal) { return v - normal * (2.0f * Dot(normal, v)); }

inline bool CompareApproximately(const Vector3f& a, const Vector3f& b, float maxDist = Vector3f::epsilon)
{
    return SqrMagnitude(b - a) <= maxDist * maxDist;
}

inline bool IsNormalized(const Vector3f& v, float epsilon = Vector3f::epsilon)
{
    // The tolerance applies to the squared length, where a length error of 0.00001 already shows
    // as about 0.00002.
    return CompareApproximately(SqrMagnitude(v), 1.0f, epsilon);
}

inline bool IsFinite(const Vector3f& v) { return IsFinite(v.x) && IsFinite(v.y) && IsFinite(v.z); }

// Robust vector functions: degenerate input never gives NaN.
Vector3f OrthoNormalVectorFast(const Vector3f& n);
void OrthoNormalize(Vector3f* u, Vector3f* v);
// u keeps its direction, v is adjusted to u, and w to both, so pass the most important axis first.
// The vectors are changed in place and must be distinct objects.
void OrthoNormalize(Vector3f* u, Vector3f* v, Vector3f* w);
void OrthoNormalizeFast(Vector3f* u, Vector3f* v, Vector3f* w);
Vector3f MoveTowards(const Vector3f& current, const Vector3f& target, float maxDelta);
// maxAngle is in radians and limits the turn; maxMagnitudeDelta separately limits the change of
// length.
Vector3f RotateTowards(const Vector3f& current, const Vector3f& target, float maxAngle, float maxMagnitudeDelta);
Vector3f Slerp(const Vector3f& a, const Vector3f& b, float t);
Vector3f NormalizeRobust(const Vector3f& v, float& invLength, float& maxComponent);
Vector3f NormalizeRobust(const Vector3f& v);
Vector3f NormalizeRobust(const Vector3f& v, float& invOriginalLength);
