/*
 * Builds, combines and inverts 3x3 matrices and converts rotations between matrix, axis-angle,
 * Euler, look-direction and from-to forms. The setters write the object in place and return it for
 * chaining. Inversion borrows the 4x4 routine, and the 4x4 conversions here take only the
 * upper-left block. The free rotation functions do the trigonometry, and some members merely wrap
 * them.
 */
#include "Runtime/Math/Matrix3x3.h"

#include "Runtime/Math/Matrix4x4.h"

Matrix3x3f::Matrix3x3f(const Matrix4x4f& m)
{
    *this = m;
}

Matrix3x3f& Matrix3x3f::operator=(const Matrix4x4f& m)
{
    // The source has four floats per column and the target three, so element (1, 2) moves from
    // index 9 to 7. Translation and bottom row are dropped.
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            m_Data[r + 3 * c] = m.m_Data[r + 4 * c];
    return *this;
}

Matrix3x3f& Matrix3x3f::SetIdentity()
{
    *this = identity;
    return *this;
}

Matrix3x3f& Matrix3x3f::SetZero()
{
    *this = zero;
    return *this;
}

// The axes become columns, so the matrix maps the unit axes onto x, y and z.
Matrix3x3f& Matrix3x3f::SetBasis(const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    SetColumn(0, x);
    SetColumn(1, y);
    SetColumn(2, z);
    return *this;
}

// The axes become rows; for orthonormal axes this is the inverse of what SetBasis builds.
Matrix3x3f& Matrix3x3f::SetBasisTransposed(const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    const Vector3f* rows[3] = {&x, &y, &z};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            Get(r, c) = (*rows[r])[c];
    return *this;
}

Matrix3x3f& Matrix3x3f::SetScale(const Vector3f& s)
{
    *this = zero;
    m_Data[0] = s.x;
    m_Data[4] = s.y;
    m_Data[8] = s.z;
    return *this;
}

Matrix3x3f& Matrix3x3f::Scale(const Vector3f& s)
{
    // Scales whole columns, which equals multiplying by a scale matrix on the right: a vector is
    // scaled first, then goes through the old matrix.
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            m_Data[r + 3 * c] *= s[c];
    return *this;
}

Matrix3x3f& Matrix3x3f::SetAxisAngle(const Vector3f& axis, float angle)
{
    GetRotMatrixNormVec(m_Data, axis, angle);
    return *this;
}

Matrix3x3f& Matrix3x3f::SetFromToRotation(const Vector3f& from, const Vector3f& to)
{
    float m[3][3];
    // Both directions need unit length, since their dot product is used as a cosine.
    fromToRotation(from.GetPtr(), to.GetPtr(), m);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            Get(r, c) = m[r][c];
    return *this;
}

bool Matrix3x3f::IsIdentity(float threshold) const
{
    for (int i = 0; i < 9; ++i)
        if (!CompareApproximately(m_Data[i], identity.m_Data[i], threshold))
            return false;
    return true;
}

float Matrix3x3f::GetDeterminant() const
{
    const Matrix3x3f& m = *this;
    // Three products along the falling diagonals minus three along the rising ones; the result is
    // negative when the matrix mirrors.
    return m(0, 0) * m(1, 1) * m(2, 2) + m(0, 1) * m(1, 2) * m(2, 0) + m(0, 2) * m(1, 0) * m(2, 1)
        - m(0, 2) * m(1, 1) * m(2, 0) - m(0, 1) * m(1, 0) * m(2, 2) - m(0, 0) * m(1, 2) * m(2, 1);
}

Matrix3x3f& Matrix3x3f::Transpose()
{
    float t;
    // Indices 0, 4 and 8 are the diagonal and stay; the other six swap in pairs.
    t = m_Data[1]; m_Data[1] = m_Data[3]; m_Data[3] = t;
    t = m_Data[2]; m_Data[2] = m_Data[6]; m_Data[6] = t;
    t = m_Data[5]; m_Data[5] = m_Data[7]; m_Data[7] = t;
    return *this;
}

bool Matrix3x3f::Invert()
{
    // The added row and column are those of the identity, so the inverse's upper-left block is the
    // inverse of this matrix.
    Matrix4x4f m(*this);
    // Input and output may be the same array because the routine copies its input first.
    bool ok = InvertMatrix4x4_Full(m.m_Data, m.m_Data);
    // A failed inverse leaves a zero 4x4, whose block is the nine zeros callers expect.
    *this = m;
    return ok;
}

bool Matrix3x3f::InvertTranspose()
{
    bool ok = Invert();
    // Runs after a failure as well, which is harmless for the zero matrix left by Invert.
    Transpose();
    return ok;
}

Matrix3x3f& Matrix3x3f::operator*=(float s)
{
    for (float& v : m_Data)
        v *= s;
    return *this;
}

// The product is built in a separate object, so m may be this matrix itself.
Matrix3x3f& Matrix3x3f::operator*=(const Matrix3x3f& m)
{
    *this = *this * m;
    return *this;
}

Matrix3x3f& Matrix3x3f::operator*=(const Matrix4x4f& m)
{
    *this = *this * Matrix3x3f(m);
    return *this;
}

Matrix3x3f operator*(const Matrix3x3f& a, const Matrix3x3f& b)
{
    Matrix3x3f out;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out(r, c) = a(r, 0) * b(0, c) + a(r, 1) * b(1, c) + a(r, 2) * b(2, c);
    return out;
}

void GetRotMatrixNormVec(float* out, const Vector3f& axis, float angle)
{
    // The axis must have unit length. For axis z and a quarter turn, s = 1, c = 0 and k = 1, so
    // out[1] = 1 and out[3] = -1, which turns x into y.
    const float x = axis.x, y = axis.y, z = axis.z;
    const float s = std::sin(angle), c = std::cos(angle), k = 1.0f - c;
    out[0 + 3 * 0] = x * x * k + c;
    out[0 + 3 * 1] = x * y * k - s * z;
    out[0 + 3 * 2] = x * z * k + s * y;
    out[1 + 3 * 0] = x * y * k + s * z;
    out[1 + 3 * 1] = y * y * k + c;
    out[1 + 3 * 2] = y * z * k - s * x;
    out[2 + 3 * 0] = x * z * k - s * y;
    out[2 + 3 * 1] = y * z * k + s * x;
    out[2 + 3 * 2] = z * z * k + c;
}

void EulerToMatrix(const Vector3f& e, Matrix3x3f& m)
{
    // The product is arranged so that m(1, 2) depends on x alone, while the third column gives y
    // and the second row gives z. MatrixToEuler reads exactly these entries.
    const float sx = std::sin(e.x), cx = std::cos(e.x);
    const float sy = std::sin(e.y), cy = std::cos(e.y);
    const float sz = std::sin(e.z), cz = std::cos(e.z);
    m(0, 0) = sx * sy * sz + cy * cz;
    m(0, 1) = sx * sy * cz - cy * sz;
    m(0, 2) = cx * sy;
    m(1, 0) = cx * sz;
    m(1, 1) = cx * cz;
    m(1, 2) = -sx;
    m(2, 0) = sx * cy * sz - sy * cz;
    m(2, 1) = sx * cy * cz + sy * sz;
    m(2, 2) = cx * cy;
}

// Produced angles lie in [-0.0001, 2pi - 0.0001].
static float WrapEulerAngle(float angle)
{
    // The small slack keeps a rounding error just below zero near zero instead of throwing it to
    // almost a full turn; -0.5 becomes about 5.783.
    if (angle < -0.0001f)
        return angle + kTwoPI;
    if (angle > 6.2830853f)
        return angle - kTwoPI;
    return angle;
}

bool MatrixToEuler(const Matrix3x3f& m, Vector3f& out)
{
    const float s = m(1, 2);
    // Closer to 1 or -1, cos x is nearly zero and the four entries fed to atan2 below hold little
    // but rounding noise.
    if (s < 0.999f && s > -0.999f)
    {
        out.x = WrapEulerAngle(std::asin(-s));
        out.y = WrapEulerAngle(std::atan2(m(0, 2), m(2, 2)));
        out.z = WrapEulerAngle(std::atan2(m(1, 0), m(1, 1)));
        return true;
    }
    // Gimbal lock: x and y share one axis, so z is given up.
    if (s <= -0.999f)
    {
        out.x = kHalfPI;
        // With sin x = 1, m(0, 1) and m(0, 0) are the sine and cosine of y - z, so y takes the
        // whole difference.
        out.y = WrapEulerAngle(std::atan2(m(0, 1), m(0, 0)));
    }
    else
    {
        // This is three quarters of a turn, the wrapped form of minus a quarter. Here -m(0, 1) and
        // m(0, 0) are the sine and cosine of y + z.
        out.x = 4.712389f;
        out.y = WrapEulerAngle(std::atan2(-m(0, 1), m(0, 0)));
    }
    out.z = 0.0f;
    // False only marks the locked case; out still holds usable angles.
    return false;
}

bool LookRotationToMatrix(const Vector3f& forward, const Vector3f& up, Matrix3x3f* out)
{
    const float forwardLength = Magnitude(forward);
    if (forwardLength < Vector3f::epsilon)
    {
        out->SetIdentity();
        return false;
    }
    const Vector3f z = forward / forwardLength;
    // Up parallel to forward gives a cross product near zero, leaving no side axis to choose, so
    // the check below falls back to identity.
    Vector3f x = Cross(up, z);
    const float xLength = Magnitude(x);
    if (xLength < Vector3f::epsilon)
    {
        out->SetIdentity();
        return false;
    }
    x /= xLength;
    const Vector3f y = Cross(z, x);
    // This exit leaves out untouched, unlike the two above, which write identity.
    if (!CompareApproximately(SqrMagnitude(y), 1.0f, 0.000001f))
        return false;
    out->SetBasis(x, y, z);
    return true;
}

void OrthoNormalize(Matrix3x3f& m)
{
    Vector3f x = m.GetColumn(0), y = m.GetColumn(1), z = m.GetColumn(2);
    OrthoNormalize(&x, &y, &z);
    m.SetBasis(x, y, z);
}

void fromToRotation(const float from[3], const float to[3], float out[3][3])
{
    const Vector3f f(from), t(to);
    const float e = Dot(f, t);
    // For nearly equal directions the cross product is too short to divide by, so identity is
    // used.
    if ((double)e > 0.999999)
    {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                out[r][c] = r == c ? 1.0f : 0.0f;
        return;
    }
    if ((double)e < -0.999999)
    {
        // Half turn about an axis perpendicular to from.
        Vector3f n = Cross(f, Vector3f::xAxis);
        // The cross with the x axis has squared length y * y + z * z, which vanishes when from
        // lies along x; the y axis then serves instead.
        if ((double)(f.y * f.y + f.z * f.z) < 1e-6)
            n = Cross(f, Vector3f::yAxis);
        n = Normalize(n);
        const Vector3f w = Cross(n, f);
        // f, n and w are orthonormal; the sum keeps w and negates f and n, so from lands on its
        // opposite.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                out[r][c] = w[r] * w[c] - f[r] * f[c] - n[r] * n[c];
        return;
    }
    const Vector3f v = Cross(f, t);
    // For unit inputs Dot(v, v) is 1 - e * e, so h equals 1 / (1 + e).
    const float h = (1.0f - e) / Dot(v, v);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out[r][c] = h * v[r] * v[c] + (r == c ? e : 0.0f);
    // Adds the antisymmetric part. From x to y gives v = (0, 0, 1) and e = 0, hence out[0][1] = -1
    // and out[1][0] = 1.
    out[0][1] -= v.z;
    out[1][0] += v.z;
    out[0][2] += v.y;
    out[2][0] -= v.y;
    out[1][2] -= v.x;
    out[2][1] += v.x;
}
