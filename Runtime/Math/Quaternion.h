/*
 * Defines the quaternion value type with its inline arithmetic, normalisation and vector rotation,
 * and declares the heavier conversions implemented in the source file. The matrix classes are only
 * forward declared, so code that converts to or from them must include their headers itself. The
 * operators work on raw components and do not renormalise, while the rotation functions assume
 * unit length. Callers therefore normalise after sums, scaling or long chains of products.
 */
#pragma once

#include "Runtime/Math/Vector3.h"

class Matrix3x3f;
class Matrix4x4f;

// (x, y, z) is the vector part, w the scalar; products are Hamilton products.
class Quaternionf
{
public:
    // The order matters: GetPtr and operator[] reach all four components by stepping from x, so
    // index 3 is w. Reordering the members or putting one between them breaks both.
    float x, y, z, w;

    // Leaves the components uninitialised; use identity() for a neutral rotation.
    Quaternionf() = default;
    constexpr Quaternionf(float inX, float inY, float inZ, float inW) : x(inX), y(inY), z(inZ), w(inW) {}
    // Reads four floats with w last; data stored with the scalar first must be reordered
    // beforehand.
    explicit Quaternionf(const float* v) : x(v[0]), y(v[1]), z(v[2]), w(v[3]) {}

    static const char* GetTypeString() { return "Quaternionf"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    void Set(float inX, float inY, float inZ, float inW) { x = inX; y = inY; z = inZ; w = inW; }
    float* GetPtr() { return &x; }
    const float* GetPtr() const { return &x; }
    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }

    Quaternionf& operator+=(const Quaternionf& q) { x += q.x; y += q.y; z += q.z; w += q.w; return *this; }
    Quaternionf& operator-=(const Quaternionf& q) { x -= q.x; y -= q.y; z -= q.z; w -= q.w; return *this; }
    Quaternionf& operator*=(float s) { x *= s; y *= s; z *= s; w *= s; return *this; }
    Quaternionf& operator/=(float s) { x /= s; y /= s; z /= s; w /= s; return *this; }
    Quaternionf& operator*=(const Quaternionf& q);
    // Represents the same rotation as the original. The opposite rotation is Conjugate, which
    // keeps w.
    Quaternionf operator-() const { return Quaternionf(-x, -y, -z, -w); }

    // Exact comparison of components, so q and -q differ here although they rotate alike;
    // CompareApproximately accepts both signs.
    bool operator==(const Quaternionf& q) const { return x == q.x && y == q.y && z == q.z && w == q.w; }
    bool operator!=(const Quaternionf& q) const { return !(*this == q); }

    static Quaternionf identity() { return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f); }
};

template<class TransferFunction>
void Quaternionf::Transfer(TransferFunction& transfer)
{
    transfer.AddMetaFlag(kMathCompoundNodeMetaFlags);
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(z, "z");
    transfer.Transfer(w, "w");
}

inline Quaternionf operator+(const Quaternionf& a, const Quaternionf& b) { return Quaternionf(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w); }
inline Quaternionf operator-(const Quaternionf& a, const Quaternionf& b) { return Quaternionf(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w); }
inline Quaternionf operator*(const Quaternionf& q, float s) { return Quaternionf(q.x * s, q.y * s, q.z * s, q.w * s); }
inline Quaternionf operator*(float s, const Quaternionf& q) { return q * s; }
inline Quaternionf operator/(const Quaternionf& q, float s) { return Quaternionf(q.x / s, q.y / s, q.z / s, q.w / s); }

// Hamilton product: b is applied first when the result rotates a vector.
inline Quaternionf operator*(const Quaternionf& a, const Quaternionf& b)
{
    // Order matters: (1, 0, 0, 0) * (0, 1, 0, 0) gives z = 1, and swapping the operands gives z =
    // -1.
    return Quaternionf(
        a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
        a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
        a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x,
        a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}

// Multiplies on the right, so q acts before the rotation already held. The product is finished
// before it is assigned, so q may be this same object.
inline Quaternionf& Quaternionf::operator*=(const Quaternionf& q)
{
    *this = *this * q;
    return *this;
}

// For unit quaternions this is the cosine of half the angle between the rotations; a negative
// value means the two lie on opposite signs.
inline float Dot(const Quaternionf& a, const Quaternionf& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
inline float SqrMagnitude(const Quaternionf& q) { return Dot(q, q); }
inline float Magnitude(const Quaternionf& q) { return Sqrt(SqrMagnitude(q)); }
// Needs a non-zero quaternion: zero divided by its zero length yields NaN. NormalizeSafe covers
// that case.
inline Quaternionf Normalize(const Quaternionf& q) { return q / Magnitude(q); }
inline Quaternionf NormalizeSafe(const Quaternionf& q)
{
    float mag = Magnitude(q);
    // Below epsilon the direction of q is mostly noise, so the identity is returned instead of a
    // scaled-up remainder.
    return mag < Vector3f::epsilon ? Quaternionf::identity() : q / mag;
}
inline Quaternionf Conjugate(const Quaternionf& q) { return Quaternionf(-q.x, -q.y, -q.z, q.w); }
// Holds for unit quaternions only. At length 2 the product with the conjugate has w = 4 rather
// than 1.
inline Quaternionf Inverse(const Quaternionf& q) { return Conjugate(q); }

// Rotates v by the unit quaternion q (q·v·q*), expanded.
inline Vector3f RotateVectorByQuat(const Quaternionf& q, const Vector3f& v)
{
    // The nine coefficients are those QuaternionToMatrix writes, so both ways of rotating agree.
    // They are recomputed on each call; for many vectors, converting to a matrix once saves that
    // work.
    float x2 = q.x * 2.0f, y2 = q.y * 2.0f, z2 = q.z * 2.0f;
    float xx = q.x * x2, yy = q.y * y2, zz = q.z * z2;
    float xy = q.x * y2, xz = q.x * z2, yz = q.y * z2;
    float wx = q.w * x2, wy = q.w * y2, wz = q.w * z2;
    return Vector3f(
        (1.0f - (yy + zz)) * v.x + (xy - wz) * v.y + (xz + wy) * v.z,
        (xy + wz) * v.x + (1.0f - (xx + zz)) * v.y + (yz - wx) * v.z,
        (xz - wy) * v.x + (yz + wx) * v.y + (1.0f - (xx + yy)) * v.z);
}

inline bool CompareApproximately(const Quaternionf& a, const Quaternionf& b, float maxDist = Vector3f::epsilon)
{
    // Tests both signs because q and -q are the same rotation. maxDist is a distance between
    // components, not an angle, and comparing squares avoids the square root.
    return SqrMagnitude(a - b) <= maxDist * maxDist || SqrMagnitude(a + b) <= maxDist * maxDist;
}

// Rotation by angle (radians) about a unit axis.
inline Quaternionf AxisAngleToQuaternion(const Vector3f& axis, float angle)
{
    // Half the angle is used because q acts twice in q·v·q*. A quarter turn about z gives (0, 0,
    // 0.7071, 0.7071); an axis that is not unit length gives a quaternion that is not either.
    float s = std::sin(angle * 0.5f);
    return Quaternionf(axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5f));
}

Quaternionf Slerp(const Quaternionf& a, const Quaternionf& b, float t);
float AngularDistance(const Quaternionf& a, const Quaternionf& b);
Quaternionf EulerToQuaternion(const Vector3f& euler);
Vector3f QuaternionToEuler(const Quaternionf& q);
void QuaternionToMatrix(const Quaternionf& q, Matrix3x3f& m);
void QuaternionToMatrix(const Quaternionf& q, Matrix4x4f& m);
void MatrixToQuaternion(const Matrix3x3f& m, Quaternionf& q);
void MatrixToQuaternion(const Matrix4x4f& m, Quaternionf& q);
bool LookRotationToQuaternion(const Vector3f& forward, const Vector3f& up, Quaternionf* q);
Quaternionf FromToQuaternion(const Vector3f& from, const Vector3f& to);
Quaternionf FromToQuaternionSafe(const Vector3f& from, const Vector3f& to);
