/*
 * Implements interpolation, angular distance and the conversions between quaternions, Euler
 * angles, matrices and direction pairs. Two templates do the matrix work through a (row, column)
 * accessor, so the 3x3 and 4x4 versions share the same formulas. The look and from-to rotations
 * first build a Matrix3x3f and then read the quaternion back from it. No state is kept between
 * calls, and quaternions passed in are expected to have unit length.
 */
#include "Runtime/Math/Quaternion.h"

#include <algorithm>
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"

Quaternionf Slerp(const Quaternionf& a, const Quaternionf& b, float t)
{
    float d = Dot(a, b);
    // Interpolate along the shorter arc: q and -q are the same rotation.
    Quaternionf target = b;
    if (d < 0.0f)
    {
        target = -b;
        d = -d;
    }
    // d is now non-negative. Below this limit sin(angle) is at least about 0.31, so the division
    // is well conditioned; d = 1 would divide by zero.
    if (d < 0.95f)
    {
        const float angle = std::acos(d);
        return (a * std::sin((1.0f - t) * angle) + target * std::sin(t * angle)) / std::sin(angle);
    }
    // Nearly parallel: the sine ratio loses precision, a normalised lerp does not.
    return Normalize(a + (target - a) * t);
}

float AngularDistance(const Quaternionf& a, const Quaternionf& b)
{
    // The absolute value makes q and -q count as equal. The clamp is needed because rounding can
    // lift the dot product just above 1, where acos returns NaN.
    const float d = std::min(Abs(Dot(a, b)), 1.0f);
    // The dot product is the cosine of half the angle: rotations 90 degrees apart give 0.7071,
    // acos gives 0.7854, and doubling gives 1.5708 radians.
    return 2.0f * std::acos(d);
}

Quaternionf EulerToQuaternion(const Vector3f& e)
{
    const Quaternionf qx(std::sin(e.x * 0.5f), 0.0f, 0.0f, std::cos(e.x * 0.5f));
    const Quaternionf qy(0.0f, std::sin(e.y * 0.5f), 0.0f, std::cos(e.y * 0.5f));
    const Quaternionf qz(0.0f, 0.0f, std::sin(e.z * 0.5f), std::cos(e.z * 0.5f));
    // Applies z first, then x, then y, with angles in radians. Reordering the factors changes the
    // rotation for the same three angles.
    return (qy * qx) * qz;
}

Vector3f QuaternionToEuler(const Quaternionf& q)
{
    Matrix3x3f m;
    QuaternionToMatrix(q, m);
    Vector3f euler;
    MatrixToEuler(m, euler);
    return euler;
}

namespace
{
    // Writes the rotation block through an element accessor shared by both matrix sizes.
    template<class Matrix>
    void WriteQuaternionRotation(const Quaternionf& q, Matrix& m)
    {
        // For q = (0, 0, 0.7071, 0.7071), zz and wz are both 1, so column 0 becomes (0, 1, 0): a
        // quarter turn taking x to y.
        const float x = q.x * 2.0f, y = q.y * 2.0f, z = q.z * 2.0f;
        const float xx = q.x * x, yy = q.y * y, zz = q.z * z;
        const float xy = q.x * y, xz = q.x * z, yz = q.y * z;
        const float wx = q.w * x, wy = q.w * y, wz = q.w * z;
        m(0, 0) = 1.0f - (yy + zz);
        m(1, 0) = xy + wz;
        m(2, 0) = xz - wy;
        m(0, 1) = xy - wz;
        m(1, 1) = 1.0f - (xx + zz);
        m(2, 1) = yz + wx;
        m(0, 2) = xz + wy;
        m(1, 2) = yz - wx;
        m(2, 2) = 1.0f - (xx + yy);
    }

    template<class Matrix>
    void ReadQuaternionRotation(const Matrix& m, Quaternionf& q)
    {
        const float trace = m(0, 0) + m(1, 1) + m(2, 2);
        // For a rotation matrix the trace is 4w² - 1, so a positive trace means |w| is above 0.5
        // and the division by r is by a value above 1.
        if (trace > 0.0f)
        {
            float r = std::sqrt(trace + 1.0f);
            q.w = r * 0.5f;
            r = 0.5f / r;
            q.x = (m(2, 1) - m(1, 2)) * r;
            q.y = (m(0, 2) - m(2, 0)) * r;
            q.z = (m(1, 0) - m(0, 1)) * r;
        }
        else
        {
            static const int kNext[3] = {1, 2, 0};
            int i = 0;
            // Picks the largest diagonal element, and so the largest of x, y and z, which keeps r
            // away from zero. A half turn about x has diagonal (1, -1, -1): i stays 0, r is 2 and
            // q.x is 1.
            if (m(1, 1) > m(0, 0))
                i = 1;
            if (m(2, 2) > m(i, i))
                i = 2;
            // j and k follow i cyclically, which keeps the signs of the differences right for each
            // choice of i.
            const int j = kNext[i];
            const int k = kNext[j];
            float r = std::sqrt(m(i, i) - m(j, j) - m(k, k) + 1.0f);
            q[i] = r * 0.5f;
            r = 0.5f / r;
            q.w = (m(k, j) - m(j, k)) * r;
            q[j] = (m(j, i) + m(i, j)) * r;
            q[k] = (m(k, i) + m(i, k)) * r;
        }
        q = Normalize(q);
    }
}

void QuaternionToMatrix(const Quaternionf& q, Matrix3x3f& m)
{
    WriteQuaternionRotation(q, m);
}

void QuaternionToMatrix(const Quaternionf& q, Matrix4x4f& m)
{
    WriteQuaternionRotation(q, m);
    // Overwrites the rest of the matrix, so a translation already in m is lost.
    m(3, 0) = m(3, 1) = m(3, 2) = 0.0f;
    m(0, 3) = m(1, 3) = m(2, 3) = 0.0f;
    m(3, 3) = 1.0f;
}

void MatrixToQuaternion(const Matrix3x3f& m, Quaternionf& q)
{
    ReadQuaternionRotation(m, q);
}

void MatrixToQuaternion(const Matrix4x4f& m, Quaternionf& q)
{
    ReadQuaternionRotation(m, q);
}

bool LookRotationToQuaternion(const Vector3f& forward, const Vector3f& up, Quaternionf* q)
{
    Matrix3x3f m;
    // On failure *q is left untouched.
    if (!LookRotationToMatrix(forward, up, &m))
        return false;
    MatrixToQuaternion(m, *q);
    return true;
}

Quaternionf FromToQuaternion(const Vector3f& from, const Vector3f& to)
{
    Matrix3x3f m;
    m.SetFromToRotation(from, to);
    Quaternionf q;
    MatrixToQuaternion(m, q);
    return q;
}

Quaternionf FromToQuaternionSafe(const Vector3f& from, const Vector3f& to)
{
    const float fromLength = Magnitude(from);
    const float toLength = Magnitude(to);
    // Dividing by a length near zero would give huge or NaN components, so a missing direction
    // means no rotation.
    if (fromLength < Vector3f::epsilon || toLength < Vector3f::epsilon)
        return Quaternionf::identity();
    return FromToQuaternion(from / fromLength, to / toLength);
}
