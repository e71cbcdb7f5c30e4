#include <cmath>
#include <cstdint>
#include "Runtime/Export/BindingsRegistration.h"
#include "Runtime/Export/MonoICallRegistration.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Math/Half.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
    const float kQuaternionEpsilon = 0.00001f;
    const float kAxisEpsilon = 0.000001f;

    float Clamp01(float t) { return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t); }

    // Too short a quaternion counts as no rotation.
    Quaternionf NormalizedOrIdentity(const Quaternionf& q)
    {
        const float length = Magnitude(q);
        return length < kQuaternionEpsilon ? Quaternionf::identity() : q / length;
    }

    Quaternionf AxisAngleWithHalfAngle(const Vector3f& axis, float half)
    {
        const float length = Magnitude(axis);
        if (!(length > kAxisEpsilon))
            return Quaternionf::identity();
        const Vector3f v = axis / length * std::sin(half);
        return Quaternionf(v.x, v.y, v.z, std::cos(half));
    }

    Vector3f Vector3_CUSTOM_INTERNAL_CALL_Slerp(const Vector3f* a, const Vector3f* b, float t) { return Slerp(*a, *b, Clamp01(t)); }
    void Vector3_CUSTOM_INTERNAL_CALL_Internal_OrthoNormalize2(Vector3f* normal, Vector3f* tangent) { OrthoNormalize(normal, tangent); }
    void Vector3_CUSTOM_INTERNAL_CALL_Internal_OrthoNormalize3(Vector3f* normal, Vector3f* tangent, Vector3f* binormal) { OrthoNormalize(normal, tangent, binormal); }
    Vector3f Vector3_CUSTOM_INTERNAL_CALL_RotateTowards(const Vector3f* current, const Vector3f* target, float maxAngle, float maxLength)
    {
        return RotateTowards(*current, *target, maxAngle, maxLength);
    }

    Quaternionf Quaternion_CUSTOM_INTERNAL_CALL_AngleAxis(float degrees, const Vector3f* axis)
    {
        return AxisAngleWithHalfAngle(*axis, degrees / 360.0f * 2.0f * 3.1415927f * 0.5f);
    }

    Quaternionf Quaternion_CUSTOM_INTERNAL_CALL_FromToRotation(const Vector3f* from, const Vector3f* to) { return FromToQuaternionSafe(*from, *to); }

    Quaternionf Quaternion_CUSTOM_INTERNAL_CALL_LookRotation(const Vector3f* forward, const Vector3f* up)
    {
        Quaternionf q = Quaternionf::identity();
        if (LookRotationToQuaternion(*forward, *up, &q))
            return q;
        const float length = Magnitude(*forward);
        if (length > Vector3f::epsilon)
            return FromToQuaternionSafe(Vector3f::zAxis, *forward / length);
        LogString("Look rotation viewing vector is zero");
        return Quaternionf::identity();
    }

    Quaternionf Quaternion_CUSTOM_INTERNAL_CALL_Slerp(const Quaternionf* a, const Quaternionf* b, float t) { return Slerp(*a, *b, Clamp01(t)); }

    Quaternionf Quaternion_CUSTOM_INTERNAL_CALL_Lerp(const Quaternionf* a, const Quaternionf* b, float t)
    {
        t = Clamp01(t);
        const Quaternionf to = Dot(*a, *b) < 0.0f ? -*b : *b;
        return Normalize(*a + (to - *a) * t);
    }

    Quaternionf Quaternion_CUSTOM_INTERNAL_CALL_UnclampedSlerp(const Quaternionf* a, const Quaternionf* b, float t) { return Slerp(*a, *b, t); }
    Quaternionf Quaternion_CUSTOM_INTERNAL_CALL_Inverse(const Quaternionf* q) { return Conjugate(*q); }
    Vector3f Quaternion_CUSTOM_INTERNAL_CALL_Internal_ToEulerRad(const Quaternionf* q) { return QuaternionToEuler(NormalizedOrIdentity(*q)); }
    Quaternionf Quaternion_CUSTOM_INTERNAL_CALL_Internal_FromEulerRad(const Vector3f* euler) { return EulerToQuaternion(*euler); }

    void Quaternion_CUSTOM_INTERNAL_CALL_Internal_ToAxisAngleRad(const Quaternionf* q, Vector3f* axis, float* angle)
    {
        const Quaternionf n = NormalizedOrIdentity(*q);
        *angle = 2.0f * std::acos(n.w);
        if (!(std::fabs(*angle) > kAxisEpsilon))
            *axis = Vector3f::xAxis;
        else
            *axis = Vector3f(n.x, n.y, n.z) / std::sqrt(1.0f - n.w * n.w);
    }

    Quaternionf Quaternion_CUSTOM_INTERNAL_CALL_AxisAngle(const Vector3f* axis, float radians) { return AxisAngleWithHalfAngle(*axis, radians * 0.5f); }

    // A singular matrix has no inverse: the result is the zero matrix.
    bool InvertOrZero(const Matrix4x4f& m, Matrix4x4f& out)
    {
        if (InvertMatrix4x4_Full(m.GetPtr(), out.GetPtr()))
            return true;
        for (int i = 0; i < 16; ++i)
            out.GetPtr()[i] = 0.0f;
        return false;
    }

    Matrix4x4f Matrix4x4_CUSTOM_INTERNAL_CALL_Inverse(const Matrix4x4f* m)
    {
        Matrix4x4f out;
        InvertOrZero(*m, out);
        return out;
    }

    Matrix4x4f Matrix4x4_CUSTOM_INTERNAL_CALL_Transpose(const Matrix4x4f* m)
    {
        Matrix4x4f out = *m;
        out.Transpose();
        return out;
    }

    bool Matrix4x4_CUSTOM_INTERNAL_CALL_Invert(const Matrix4x4f* m, Matrix4x4f* out) { return InvertOrZero(*m, *out); }
    bool Matrix4x4_Get_Custom_PropIsIdentity(const Matrix4x4f* m) { return m->IsIdentity(0.00001f); }

    Matrix4x4f Matrix4x4_CUSTOM_INTERNAL_CALL_TRS(const Vector3f* position, const Quaternionf* rotation, const Vector3f* scale)
    {
        Matrix4x4f m;
        m.SetTRS(*position, *rotation, *scale);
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

    bool Bounds_CUSTOM_INTERNAL_CALL_Internal_Contains(const AABB* bounds, const Vector3f* point) { return bounds->IsInside(*point); }
    float Bounds_CUSTOM_INTERNAL_CALL_Internal_SqrDistance(const AABB* bounds, const Vector3f* point) { return CalculateSqrDistance(*point, *bounds); }
    bool Bounds_CUSTOM_INTERNAL_CALL_Internal_IntersectRay(const Ray* ray, const AABB* bounds, float* distance) { return IntersectRayAABB(*ray, *bounds, distance); }

    Vector3f Bounds_CUSTOM_INTERNAL_CALL_Internal_GetClosestPoint(const AABB* bounds, const Vector3f* point)
    {
        Vector3f closest;
        float sqrDistance;
        CalculateClosestPoint(*point, *bounds, closest, sqrDistance);
        return closest;
    }

    uint32_t NextPowerOfTwoBits(uint32_t value)
    {
        value -= 1;
        value |= value >> 1;
        value |= value >> 2;
        value |= value >> 4;
        value |= value >> 8;
        value |= value >> 16;
        return value + 1;
    }

    int Mathf_CUSTOM_NextPowerOfTwo(int value) { return static_cast<int>(NextPowerOfTwoBits(static_cast<uint32_t>(value))); }

    // Ties go up to the next power.
    int Mathf_CUSTOM_ClosestPowerOfTwo(int value)
    {
        const uint32_t next = NextPowerOfTwoBits(static_cast<uint32_t>(value));
        const uint32_t previous = next >> 1;
        return static_cast<int>(static_cast<uint32_t>(value) - previous < next - static_cast<uint32_t>(value) ? previous : next);
    }

    bool Mathf_CUSTOM_IsPowerOfTwo(int value) { return (static_cast<uint32_t>(value) & (static_cast<uint32_t>(value) - 1)) == 0; }

    float Mathf_CUSTOM_GammaToLinearSpace(float v)
    {
        if (v <= 0.04045f)
            return v / 12.92f;
        if (v < 1.0f)
            return std::pow((v + 0.055f) / 1.055f, 2.4f);
        return std::pow(v, 2.2f);
    }

    float Mathf_CUSTOM_LinearToGammaSpace(float v)
    {
        if (v <= 0.0f)
            return 0.0f;
        if (v <= 0.0031308f)
            return v * 12.92f;
        if (v < 1.0f)
            return 1.055f * std::pow(v, 0.41666f) - 0.055f;
        return std::pow(v, 0.45454547f);
    }

    uint16_t Mathf_CUSTOM_FloatToHalf(float value) { return FloatToHalf(value); }
    float Mathf_CUSTOM_HalfToFloat(uint16_t value) { return HalfToFloat(value); }
}

#define ORLIM_MATH_ICALLS(ICALL)                                                                                         \
    ICALL("OrlimEngine.Vector3::INTERNAL_CALL_Slerp", Vector3_CUSTOM_INTERNAL_CALL_Slerp)                                 \
    ICALL("OrlimEngine.Vector3::INTERNAL_CALL_Internal_OrthoNormalize2", Vector3_CUSTOM_INTERNAL_CALL_Internal_OrthoNormalize2) \
    ICALL("OrlimEngine.Vector3::INTERNAL_CALL_Internal_OrthoNormalize3", Vector3_CUSTOM_INTERNAL_CALL_Internal_OrthoNormalize3) \
    ICALL("OrlimEngine.Vector3::INTERNAL_CALL_RotateTowards", Vector3_CUSTOM_INTERNAL_CALL_RotateTowards)                 \
    ICALL("OrlimEngine.Quaternion::INTERNAL_CALL_AngleAxis", Quaternion_CUSTOM_INTERNAL_CALL_AngleAxis)                   \
    ICALL("OrlimEngine.Quaternion::INTERNAL_CALL_FromToRotation", Quaternion_CUSTOM_INTERNAL_CALL_FromToRotation)         \
    ICALL("OrlimEngine.Quaternion::INTERNAL_CALL_LookRotation", Quaternion_CUSTOM_INTERNAL_CALL_LookRotation)             \
    ICALL("OrlimEngine.Quaternion::INTERNAL_CALL_Slerp", Quaternion_CUSTOM_INTERNAL_CALL_Slerp)                           \
    ICALL("OrlimEngine.Quaternion::INTERNAL_CALL_Lerp", Quaternion_CUSTOM_INTERNAL_CALL_Lerp)                             \
    ICALL("OrlimEngine.Quaternion::INTERNAL_CALL_UnclampedSlerp", Quaternion_CUSTOM_INTERNAL_CALL_UnclampedSlerp)         \
    ICALL("OrlimEngine.Quaternion::INTERNAL_CALL_Inverse", Quaternion_CUSTOM_INTERNAL_CALL_Inverse)                       \
    ICALL("OrlimEngine.Quaternion::INTERNAL_CALL_Internal_ToEulerRad", Quaternion_CUSTOM_INTERNAL_CALL_Internal_ToEulerRad) \
    ICALL("OrlimEngine.Quaternion::INTERNAL_CALL_Internal_FromEulerRad", Quaternion_CUSTOM_INTERNAL_CALL_Internal_FromEulerRad) \
    ICALL("OrlimEngine.Quaternion::INTERNAL_CALL_Internal_ToAxisAngleRad", Quaternion_CUSTOM_INTERNAL_CALL_Internal_ToAxisAngleRad) \
    ICALL("OrlimEngine.Quaternion::INTERNAL_CALL_AxisAngle", Quaternion_CUSTOM_INTERNAL_CALL_AxisAngle)                   \
    ICALL("OrlimEngine.Matrix4x4::INTERNAL_CALL_Inverse", Matrix4x4_CUSTOM_INTERNAL_CALL_Inverse)                         \
    ICALL("OrlimEngine.Matrix4x4::INTERNAL_CALL_Transpose", Matrix4x4_CUSTOM_INTERNAL_CALL_Transpose)                     \
    ICALL("OrlimEngine.Matrix4x4::INTERNAL_CALL_Invert", Matrix4x4_CUSTOM_INTERNAL_CALL_Invert)                           \
    ICALL("OrlimEngine.Matrix4x4::get_isIdentity", Matrix4x4_Get_Custom_PropIsIdentity)                                   \
    ICALL("OrlimEngine.Matrix4x4::INTERNAL_CALL_TRS", Matrix4x4_CUSTOM_INTERNAL_CALL_TRS)                                 \
    ICALL("OrlimEngine.Matrix4x4::Ortho", Matrix4x4_CUSTOM_Ortho)                                                         \
    ICALL("OrlimEngine.Matrix4x4::Perspective", Matrix4x4_CUSTOM_Perspective)                                             \
    ICALL("OrlimEngine.Bounds::INTERNAL_CALL_Internal_Contains", Bounds_CUSTOM_INTERNAL_CALL_Internal_Contains)           \
    ICALL("OrlimEngine.Bounds::INTERNAL_CALL_Internal_SqrDistance", Bounds_CUSTOM_INTERNAL_CALL_Internal_SqrDistance)     \
    ICALL("OrlimEngine.Bounds::INTERNAL_CALL_Internal_IntersectRay", Bounds_CUSTOM_INTERNAL_CALL_Internal_IntersectRay)   \
    ICALL("OrlimEngine.Bounds::INTERNAL_CALL_Internal_GetClosestPoint", Bounds_CUSTOM_INTERNAL_CALL_Internal_GetClosestPoint) \
    ICALL("OrlimEngine.Mathf::ClosestPowerOfTwo", Mathf_CUSTOM_ClosestPowerOfTwo)                                         \
    ICALL("OrlimEngine.Mathf::GammaToLinearSpace", Mathf_CUSTOM_GammaToLinearSpace)                                       \
    ICALL("OrlimEngine.Mathf::LinearToGammaSpace", Mathf_CUSTOM_LinearToGammaSpace)                                       \
    ICALL("OrlimEngine.Mathf::IsPowerOfTwo", Mathf_CUSTOM_IsPowerOfTwo)                                                   \
    ICALL("OrlimEngine.Mathf::NextPowerOfTwo", Mathf_CUSTOM_NextPowerOfTwo)                                               \
    ICALL("OrlimEngine.Mathf::FloatToHalf", Mathf_CUSTOM_FloatToHalf)                                                     \
    ICALL("OrlimEngine.Mathf::HalfToFloat", Mathf_CUSTOM_HalfToFloat)

ORLIM_DEFINE_BINDINGS_GROUP(Math, ORLIM_MATH_ICALLS)
