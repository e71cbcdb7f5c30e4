// The math calls that clamp, normalize, build a matrix or mend a degenerate input;
// their declarations and table come from Math.bindings.
#include "generated/common/modules/MathBindings.h"

#include <cmath>
#include <cstdint>
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Terrain/PerlinNoise.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
    // Compared with the length itself, not its square, before dividing by it.
    const float kQuaternionEpsilon = 0.00001f;
    const float kAxisEpsilon = 0.000001f;

    // A NaN fails both comparisons and comes back unchanged.
    float Clamp01(float t) { return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t); }

    // Too short a quaternion counts as no rotation.
    Quaternionf NormalizedOrIdentity(const Quaternionf& q)
    {
        const float length = Magnitude(q);
        return length < kQuaternionEpsilon ? Quaternionf::identity() : q / length;
    }

    // Takes half the turn in radians, and the axis may have any usable length because it is
    // divided by it. For axis (0, 2, 0) and half = pi/2 the result is (0, 1, 0, 0) up to rounding,
    // a half turn about y.
    Quaternionf AxisAngleWithHalfAngle(const Vector3f& axis, float half)
    {
        const float length = Magnitude(axis);
        // Written as a negation so that a NaN length also takes the identity; `length <=
        // kAxisEpsilon` would let it through to the division.
        if (!(length > kAxisEpsilon))
            return Quaternionf::identity();
        const Vector3f v = axis / length * std::sin(half);
        return Quaternionf(v.x, v.y, v.z, std::cos(half));
    }

    // A singular matrix has no inverse: the result is the zero matrix.
    bool InvertOrZero(const Matrix4x4f& m, Matrix4x4f& out)
    {
        if (InvertMatrix4x4_Full(m.GetPtr(), out.GetPtr()))
            return true;
        // Overwrites all 16 floats, so the result does not depend on what the failed inversion
        // left in out.
        for (int i = 0; i < 16; ++i)
            out.GetPtr()[i] = 0.0f;
        return false;
    }

    // Smears the highest set bit into all lower ones, then adds one: 5 becomes 4, then 7, then 8.
    // A value of 0 wraps to all ones and back to 0.
    uint32_t NextPowerOfTwoBits(uint32_t value)
    {
        // Keeps exact powers where they are: 8 becomes 7 and returns to 8, where without this step
        // it would give 16.
        value -= 1;
        value |= value >> 1;
        value |= value >> 2;
        value |= value >> 4;
        value |= value >> 8;
        value |= value >> 16;
        return value + 1;
    }
}

Vector3f Vector3_CUSTOM_INTERNAL_CALL_Slerp(Vector3f& a, Vector3f& b, float t) { return Slerp(a, b, Clamp01(t)); }
// Both vectors are changed in place, through the references the script passed.
void Vector3_CUSTOM_INTERNAL_CALL_Internal_OrthoNormalize2(Vector3f& a, Vector3f& b) { OrthoNormalize(&a, &b); }
void Vector3_CUSTOM_INTERNAL_CALL_Internal_OrthoNormalize3(Vector3f& a, Vector3f& b, Vector3f& c) { OrthoNormalize(&a, &b, &c); }

Quaternionf Quaternion_CUSTOM_INTERNAL_CALL_AngleAxis(float angle, Vector3f& axis)
{
    // The angle comes in degrees and is halved here: 90 gives about 0.785 radians.
    return AxisAngleWithHalfAngle(axis, angle / 360.0f * 2.0f * 3.1415927f * 0.5f);
}

Quaternionf Quaternion_CUSTOM_INTERNAL_CALL_LookRotation(Vector3f& forward, Vector3f& upwards)
{
    Quaternionf q = Quaternionf::identity();
    // Fails when the two vectors give no usable frame; q is returned only on success.
    if (LookRotationToQuaternion(forward, upwards, &q))
        return q;
    const float length = Magnitude(forward);
    // The fallback drops upwards and turns the z axis onto forward. The length test keeps the
    // division away from zero.
    if (length > Vector3f::epsilon)
        return FromToQuaternionSafe(Vector3f::zAxis, forward / length);
    LogString("Look rotation viewing vector is zero");
    return Quaternionf::identity();
}

Quaternionf Quaternion_CUSTOM_INTERNAL_CALL_Slerp(Quaternionf& a, Quaternionf& b, float t) { return Slerp(a, b, Clamp01(t)); }

Quaternionf Quaternion_CUSTOM_INTERNAL_CALL_Lerp(Quaternionf& a, Quaternionf& b, float t)
{
    t = Clamp01(t);
    // b and -b are the same rotation, and flipping keeps the blend on the shorter way. With a =
    // (0, 0, 0, 1), b = (0, 0, 0, -1) and t = 0.5 the unflipped sum would be zero, with nothing to
    // normalize.
    const Quaternionf to = Dot(a, b) < 0.0f ? -b : b;
    return Normalize(a + (to - a) * t);
}

Vector3f Quaternion_CUSTOM_INTERNAL_CALL_Internal_ToEulerRad(Quaternionf& rotation) { return QuaternionToEuler(NormalizedOrIdentity(rotation)); }

void Quaternion_CUSTOM_INTERNAL_CALL_Internal_ToAxisAngleRad(Quaternionf& q, Vector3f& axis, float& angle)
{
    const Quaternionf n = NormalizedOrIdentity(q);
    angle = 2.0f * std::acos(n.w);
    // With no turn, w is 1 and the divisor below would be 0, so x stands in as the axis. For (0,
    // 1, 0, 0) the angle is pi and the axis (0, 1, 0).
    if (!(std::fabs(angle) > kAxisEpsilon))
        axis = Vector3f::xAxis;
    else
        axis = Vector3f(n.x, n.y, n.z) / std::sqrt(1.0f - n.w * n.w);
}

// Radians here, unlike AngleAxis, which takes degrees.
Quaternionf Quaternion_CUSTOM_INTERNAL_CALL_AxisAngle(Vector3f& axis, float angle) { return AxisAngleWithHalfAngle(axis, angle * 0.5f); }

Matrix4x4f Matrix4x4_CUSTOM_INTERNAL_CALL_Inverse(Matrix4x4f& m)
{
    Matrix4x4f out;
    // The success flag is dropped, so a caller sees a singular matrix only by the zero result;
    // Invert returns the flag.
    InvertOrZero(m, out);
    return out;
}

Matrix4x4f Matrix4x4_CUSTOM_INTERNAL_CALL_Transpose(Matrix4x4f& m)
{
    // Transposes a copy, which leaves the script's matrix as it was.
    Matrix4x4f out = m;
    out.Transpose();
    return out;
}

ScriptingBool Matrix4x4_CUSTOM_INTERNAL_CALL_Invert(Matrix4x4f& inMatrix, Matrix4x4f& dest) { return InvertOrZero(inMatrix, dest); }
ScriptingBool Matrix4x4_Get_Custom_PropIsIdentity(const Matrix4x4f& self) { return self.IsIdentity(0.00001f); }

Matrix4x4f Matrix4x4_CUSTOM_INTERNAL_CALL_TRS(Vector3f& pos, Quaternionf& q, Vector3f& s)
{
    Matrix4x4f m;
    m.SetTRS(pos, q, s);
    return m;
}

Matrix4x4f Matrix4x4_CUSTOM_Ortho(float left, float right, float bottom, float top, float zNear, float zFar)
{
    Matrix4x4f m;
    m.SetOrtho(left, right, bottom, top, zNear, zFar);
    return m;
}

Matrix4x4f Matrix4x4_CUSTOM_Perspective(float fov, float aspect, float zNear, float zFar)
{
    Matrix4x4f m;
    m.SetPerspective(fov, aspect, zNear, zFar);
    return m;
}

ScriptingBool Bounds_CUSTOM_INTERNAL_CALL_Internal_Contains(AABB& m, Vector3f& point) { return m.IsInside(point); }
float Bounds_CUSTOM_INTERNAL_CALL_Internal_SqrDistance(AABB& m, Vector3f& point) { return CalculateSqrDistance(point, m); }
ScriptingBool Bounds_CUSTOM_INTERNAL_CALL_Internal_IntersectRay(Ray& ray, AABB& bounds, float& distance) { return IntersectRayAABB(ray, bounds, &distance); }

Vector3f Bounds_CUSTOM_INTERNAL_CALL_Internal_GetClosestPoint(AABB& bounds, Vector3f& point)
{
    Vector3f closest;
    // Needed by the call below; its value is not used.
    float sqrDistance;
    CalculateClosestPoint(point, bounds, closest, sqrDistance);
    return closest;
}

int Mathf_CUSTOM_NextPowerOfTwo(int value) { return static_cast<int>(NextPowerOfTwoBits(static_cast<uint32_t>(value))); }

// Ties go up to the next power.
int Mathf_CUSTOM_ClosestPowerOfTwo(int value)
{
    const uint32_t next = NextPowerOfTwoBits(static_cast<uint32_t>(value));
    const uint32_t previous = next >> 1;
    // For 5 the neighbours are 4 and 8, and 1 < 3 picks 4; for 6 the distances are equal and 8
    // wins. An exact power is its own next, at distance 0.
    return static_cast<int>(static_cast<uint32_t>(value) - previous < next - static_cast<uint32_t>(value) ? previous : next);
}

// Subtracting one flips the lowest set bit and those below it, so only a single-bit value leaves
// nothing: 8 & 7 is 0, 12 & 11 is 8. Zero also gives true.
ScriptingBool Mathf_CUSTOM_IsPowerOfTwo(int value) { return (static_cast<uint32_t>(value) & (static_cast<uint32_t>(value) - 1)) == 0; }

// The terrain's noise, moved and scaled to lie in about 0..1.
float Mathf_CUSTOM_PerlinNoise(float x, float y) { return (PerlinNoise::Noise(x, y) + 0.69f) / 1.483f; }

float Mathf_CUSTOM_GammaToLinearSpace(float v)
{
    // The sRGB curve is a straight line near black; negative input takes this branch too, which
    // keeps it away from pow.
    if (v <= 0.04045f)
        return v / 12.92f;
    if (v < 1.0f)
        return std::pow((v + 0.055f) / 1.055f, 2.4f);
    return std::pow(v, 2.2f);
}

float Mathf_CUSTOM_LinearToGammaSpace(float v)
{
    // Negative input becomes 0 here, while GammaToLinearSpace keeps its sign.
    if (v <= 0.0f)
        return 0.0f;
    if (v <= 0.0031308f)
        return v * 12.92f;
    // The exponent is about 1/2.4, the reverse of the branch for the same range in
    // GammaToLinearSpace; from 1 upwards both use a plain 2.2 power.
    if (v < 1.0f)
        return 1.055f * std::pow(v, 0.41666f) - 0.055f;
    return std::pow(v, 0.45454547f);
}
