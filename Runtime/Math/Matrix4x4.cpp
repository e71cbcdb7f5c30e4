/*
 * Builds, multiplies, inverts and applies 4x4 matrices stored column after column, with element
 * (r, c) at r + 4 * c and the translation at 12 to 14. Members that set a transform start from a
 * full matrix and then patch single parts, so the order of their steps matters. The free functions
 * work on whole matrices or raw float arrays, and several of them need an output apart from their
 * inputs. Two inverses exist: a general one, and a shorter one for matrices whose bottom row is 0,
 * 0, 0, 1.
 */
#include "Runtime/Math/Matrix4x4.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Quaternion.h"

Matrix4x4f::Matrix4x4f(const float data[16])
{
    // The sixteen values must already be in storage order, column after column.
    std::memcpy(m_Data, data, sizeof(m_Data));
}

Matrix4x4f::Matrix4x4f(const Matrix3x3f& m)
{
    *this = m;
}

Matrix4x4f& Matrix4x4f::operator=(const Matrix3x3f& m)
{
    for (int c = 0; c < 3; ++c)
    {
        // Element (1, 2) moves from index 7 to 9. The rest is filled like the identity, so the
        // result has no translation.
        for (int r = 0; r < 3; ++r)
            m_Data[r + 4 * c] = m.m_Data[r + 3 * c];
        m_Data[3 + 4 * c] = 0.0f;
    }
    m_Data[12] = m_Data[13] = m_Data[14] = 0.0f;
    m_Data[15] = 1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetIdentity()
{
    *this = identity;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetZero()
{
    std::memset(m_Data, 0, sizeof(m_Data));
    return *this;
}

Matrix4x4f& Matrix4x4f::SetBasis(const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    return SetPositionAndOrthoNormalBasis(Vector3f::zero, x, y, z);
}

Matrix4x4f& Matrix4x4f::SetBasisTransposed(const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    // Supplies the fourth row and column, which the loop does not write.
    SetIdentity();
    const Vector3f* rows[3] = {&x, &y, &z};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            Get(r, c) = (*rows[r])[c];
    return *this;
}

Matrix4x4f& Matrix4x4f::SetPositionAndOrthoNormalBasis(const Vector3f& pos, const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    // A fourth component of 0 marks the axes as directions and 1 marks the position as a point.
    // The axes are stored as given, without being normalised.
    SetColumn(0, Vector4f(x, 0.0f));
    SetColumn(1, Vector4f(y, 0.0f));
    SetColumn(2, Vector4f(z, 0.0f));
    SetColumn(3, Vector4f(pos, 1.0f));
    return *this;
}

Matrix4x4f& Matrix4x4f::SetScale(const Vector3f& s)
{
    SetIdentity();
    m_Data[0] = s.x;
    m_Data[5] = s.y;
    m_Data[10] = s.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::Scale(const Vector3f& s)
{
    // Scales the first three columns through all four rows, as a scale matrix multiplied on the
    // right would. The translation column keeps its value.
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 4; ++r)
            m_Data[r + 4 * c] *= s[c];
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTranslate(const Vector3f& t)
{
    // Must precede SetPosition, since it would overwrite the position.
    SetIdentity();
    SetPosition(t);
    return *this;
}

Matrix4x4f& Matrix4x4f::Translate(const Vector3f& t)
{
    // Multiplies by a translation on the right, so t is measured along the matrix's own axes: with
    // a scale of 2, t = (1, 0, 0) moves the position by 2.
    for (int i = 0; i < 4; ++i)
        m_Data[12 + i] += m_Data[i] * t.x + m_Data[4 + i] * t.y + m_Data[8 + i] * t.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTR(const Vector3f& t, const Quaternionf& q)
{
    QuaternionToMatrix(q, *this);
    SetPosition(t);
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTRS(const Vector3f& t, const Quaternionf& q, const Vector3f& s)
{
    QuaternionToMatrix(q, *this);
    // Scaling the rotation's columns means a point is scaled first, then rotated and finally
    // moved.
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            m_Data[r + 4 * c] *= s[c];
    SetPosition(t);
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTRInverse(const Vector3f& t, const Quaternionf& q)
{
    // The conjugate inverts a rotation only when q has unit length.
    QuaternionToMatrix(Conjugate(q), *this);
    // Acts on the right, so a point has t subtracted before the inverse rotation turns it, which
    // undoes SetTR in reverse order.
    Translate(-t);
    return *this;
}

Matrix4x4f& Matrix4x4f::SetFromToRotation(const Vector3f& from, const Vector3f& to)
{
    // The 3x3 assignment also resets the translation and the bottom row.
    Matrix3x3f m;
    m.SetFromToRotation(from, to);
    *this = m;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetPerspective(float fovy, float aspect, float zNear, float zFar)
{
    // Half the vertical angle, from degrees to radians: 90 gives pi / 4 and so a cotangent of 1.
    const float half = ((fovy * 0.5f) / 360.0f) * 2.0f * kPI;
    const float cotangent = std::cos(half) / std::sin(half);
    // Has to run first, because it clears the matrix and fills (0, 0) with the value for a square
    // view. The next line then narrows x by the aspect: cotangent 1 and aspect 2 give 0.5.
    SetPerspectiveCotan(cotangent, zNear, zFar);
    Get(0, 0) = cotangent / aspect;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetPerspectiveCotan(float cotangent, float zNear, float zFar)
{
    SetZero();
    // zNear and zFar must differ. The view looks along negative z and depth maps to -1..1: for
    // planes 1 and 3 the entries are -2 and -3, so z = -1 ends at -1 and z = -3 at 3 / 3 = 1.
    const float depth = zNear - zFar;
    Get(0, 0) = cotangent;
    Get(1, 1) = cotangent;
    Get(2, 2) = (zFar + zNear) / depth;
    Get(2, 3) = 2.0f * zFar * zNear / depth;
    // Copies -z into w, so the later division by w shrinks distant points.
    Get(3, 2) = -1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetPerspective(float left, float right, float top, float bottom, float zNear, float zFar)
{
    // This overload takes top before bottom while SetFrustum takes bottom first, so the two are
    // exchanged here.
    return SetFrustum(left, right, bottom, top, zNear, zFar);
}

Matrix4x4f& Matrix4x4f::SetFrustum(float left, float right, float bottom, float top, float zNear, float zFar)
{
    SetZero();
    Get(0, 0) = 2.0f * zNear / (right - left);
    // Zero for limits symmetric about the axis; otherwise it shifts the centre of the view.
    // Opposite limits must differ, because their difference is a divisor.
    Get(0, 2) = (right + left) / (right - left);
    Get(1, 1) = 2.0f * zNear / (top - bottom);
    Get(1, 2) = (top + bottom) / (top - bottom);
    Get(2, 2) = -(zFar + zNear) / (zFar - zNear);
    Get(2, 3) = -(2.0f * zFar * zNear) / (zFar - zNear);
    Get(3, 2) = -1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar)
{
    SetZero();
    // Each axis is mapped to -1..1. For left 0 and right 4 the scale is 0.5 and the offset -1, so
    // x = 4 gives 1.
    Get(0, 0) = 2.0f / (right - left);
    Get(0, 3) = -(left + right) / (right - left);
    Get(1, 1) = 2.0f / (top - bottom);
    Get(1, 3) = -(bottom + top) / (top - bottom);
    // The minus sign turns z = -zNear into -1 and z = -zFar into 1.
    Get(2, 2) = -2.0f / (zFar - zNear);
    Get(2, 3) = -(zNear + zFar) / (zFar - zNear);
    // w stays 1, so there is no perspective division.
    Get(3, 3) = 1.0f;
    return *this;
}

bool Matrix4x4f::IsIdentity(float threshold) const
{
    return CompareApproximately(*this, identity, threshold);
}

double Matrix4x4f::GetDeterminant() const
{
    // Working in double limits the loss of digits when large products nearly cancel.
    double m[4][4];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m[r][c] = Get(r, c);
    // Cofactor expansion along row 0 over the 2x2 minors of rows 2 and 3.
    const double s01 = m[2][0] * m[3][1] - m[2][1] * m[3][0];
    const double s02 = m[2][0] * m[3][2] - m[2][2] * m[3][0];
    const double s03 = m[2][0] * m[3][3] - m[2][3] * m[3][0];
    const double s12 = m[2][1] * m[3][2] - m[2][2] * m[3][1];
    const double s13 = m[2][1] * m[3][3] - m[2][3] * m[3][1];
    const double s23 = m[2][2] * m[3][3] - m[2][3] * m[3][2];
    // Each of c0 to c3 is the determinant of what is left without row 0 and one column; their
    // signs alternate in the sum below.
    const double c0 = m[1][1] * s23 - m[1][2] * s13 + m[1][3] * s12;
    const double c1 = m[1][0] * s23 - m[1][2] * s03 + m[1][3] * s02;
    const double c2 = m[1][0] * s13 - m[1][1] * s03 + m[1][3] * s01;
    const double c3 = m[1][0] * s12 - m[1][1] * s02 + m[1][2] * s01;
    return m[0][0] * c0 - m[0][1] * c1 + m[0][2] * c2 - m[0][3] * c3;
}

Matrix4x4f& Matrix4x4f::Transpose()
{
    for (int r = 0; r < 4; ++r)
        for (int c = r + 1; c < 4; ++c)
            std::swap(Get(r, c), Get(c, r));
    return *this;
}

Matrix4x4f& Matrix4x4f::Copy(const Matrix4x4f& other)
{
    CopyMatrixREF(other.m_Data, m_Data);
    return *this;
}

Matrix4x4f& Matrix4x4f::operator*=(const Matrix4x4f& other)
{
    // The multiplication reads its inputs while writing, so the product needs its own storage,
    // also when other is this matrix.
    Matrix4x4f result;
    MultiplyMatrices4x4REF(this, &other, &result);
    *this = result;
    return *this;
}

void MultiplyMatrices4x4REF(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out)
{
    const float* l = a->m_Data;
    const float* r = b->m_Data;
    float* o = out->m_Data;
    // Computes a * b, so b acts first on a column vector. out must not overlap a or b, as finished
    // elements would be read again as input.
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < 4; ++i)
            o[i + 4 * c] = l[i] * r[4 * c] + l[i + 4] * r[4 * c + 1] + l[i + 8] * r[4 * c + 2] + l[i + 12] * r[4 * c + 3];
}

void MultiplyMatrices3x4(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out)
{
    const float* l = a.m_Data;
    const float* r = b.m_Data;
    float* o = out.m_Data;
    for (int c = 0; c < 4; ++c)
    {
        // Treats the bottom row of both inputs as 0, 0, 0, 1 without reading it, which leaves
        // three products per element. out must be a separate matrix here too.
        for (int i = 0; i < 3; ++i)
            o[i + 4 * c] = l[i] * r[4 * c] + l[i + 4] * r[4 * c + 1] + l[i + 8] * r[4 * c + 2];
        o[3 + 4 * c] = 0.0f;
    }
    // The left translation goes only into the last column, since only there would b's bottom row
    // hold a 1.
    o[12] += l[12];
    o[13] += l[13];
    o[14] += l[14];
    o[15] = 1.0f;
}

void MultiplyMatrixArray4x4REF(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        MultiplyMatrices4x4REF(a + i, b + i, out + i);
}

void MultiplyMatrixArrayWithBase4x4REF(const Matrix4x4f* base, const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        // Holds base * a[i], so out may be the same array as a, but not b, which is still being
        // read while out is written.
        Matrix4x4f temp;
        MultiplyMatrices4x4REF(base, a + i, &temp);
        MultiplyMatrices4x4REF(&temp, b + i, out + i);
    }
}

void TransposeMatrix4x4REF(const Matrix4x4f* in, Matrix4x4f* out)
{
    // out must be another matrix: in place, the lower half would be overwritten before it was
    // read.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out->Get(r, c) = in->Get(c, r);
}

void CopyMatrixREF(const float* in, float* out)
{
    // memmove allows the two ranges to overlap, so copying a matrix onto itself works.
    std::memmove(out, in, 16 * sizeof(float));
}

namespace
{
    // One row of the input followed by the same row of the identity; the second half turns into
    // the inverse.
    typedef float InverseRow[8];

    // Exchanges the row pointers only; no floats move.
    inline void SwapRows(InverseRow*& a, InverseRow*& b) { std::swap(a, b); }

    // Removes row p's multiple from row r; the identity half skips zero pivot-row entries.
    inline void EliminateBelow(InverseRow& r, const InverseRow& p, int column)
    {
        // The caller has checked that the pivot is not zero. The entry under the pivot keeps its
        // old value, as it is not read again.
        const float factor = r[column] / p[column];
        for (int i = column + 1; i < 4; ++i)
            r[i] -= factor * p[i];
        for (int i = 4; i < 8; ++i)
            if (p[i] != 0.0f)
                r[i] -= factor * p[i];
    }
}

// Gauss elimination on the matrix beside an identity: rows are reduced downwards with the largest
// pivot on top, then solved from the bottom up. Works for any invertible matrix, projections
// included.
bool InvertMatrix4x4_Full(const float* in, float* out)
{
    InverseRow rows[4];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            // Everything is copied before out is written, which is why in and out may be the same
            // array.
            rows[r][c] = in[r + 4 * c];
            rows[r][4 + c] = r == c ? 1.0f : 0.0f;
        }
    InverseRow* r0 = &rows[0];
    InverseRow* r1 = &rows[1];
    InverseRow* r2 = &rows[2];
    InverseRow* r3 = &rows[3];

    bool ok = false;
    // Runs once; the loop exists so that each singular case can break out with ok still false.
    do
    {
        // Comparing neighbours from the bottom up carries the entry of largest magnitude to r0. A
        // large pivot keeps the factors at 1 or below and so limits rounding errors.
        if (Abs((*r3)[0]) > Abs((*r2)[0])) SwapRows(r3, r2);
        if (Abs((*r2)[0]) > Abs((*r1)[0])) SwapRows(r2, r1);
        if (Abs((*r1)[0]) > Abs((*r0)[0])) SwapRows(r1, r0);
        // If even the largest entry is zero, the whole column is, and no inverse exists. The test
        // is for exact zero, so nearly singular input still passes.
        if ((*r0)[0] == 0.0f)
            break;
        EliminateBelow(*r1, *r0, 0);
        EliminateBelow(*r2, *r0, 0);
        EliminateBelow(*r3, *r0, 0);

        // r0 is finished and takes no further part in the pivot choice.
        if (Abs((*r3)[1]) > Abs((*r2)[1])) SwapRows(r3, r2);
        if (Abs((*r2)[1]) > Abs((*r1)[1])) SwapRows(r2, r1);
        if ((*r1)[1] == 0.0f)
            break;
        EliminateBelow(*r2, *r1, 1);
        EliminateBelow(*r3, *r1, 1);

        if (Abs((*r3)[2]) > Abs((*r2)[2])) SwapRows(r3, r2);
        if ((*r2)[2] == 0.0f)
            break;
        {
            const float factor = (*r3)[2] / (*r2)[2];
            // Column 2 is skipped, since its entry in r3 is not needed after the factor is taken.
            for (int i = 3; i < 8; ++i)
                (*r3)[i] -= factor * (*r2)[i];
        }

        if ((*r3)[3] == 0.0f)
            break;
        // After this, the right half of r3 is the last row of the inverse, and the rows above can
        // be solved from it.
        float s = 1.0f / (*r3)[3];
        for (int i = 4; i < 8; ++i)
            (*r3)[i] *= s;

        s = 1.0f / (*r2)[2];
        // Takes out the part that depends on r3 before dividing by the pivot, so r3 must be final
        // by now.
        for (int i = 4; i < 8; ++i)
            (*r2)[i] = ((*r2)[i] - (*r2)[3] * (*r3)[i]) * s;
        for (int i = 4; i < 8; ++i)
        {
            (*r1)[i] -= (*r1)[3] * (*r3)[i];
            (*r0)[i] -= (*r0)[3] * (*r3)[i];
        }

        s = 1.0f / (*r1)[1];
        // Column 3 is already cleared from r1, which leaves only its column 2 term; r0 follows the
        // same pattern.
        for (int i = 4; i < 8; ++i)
            (*r1)[i] = ((*r1)[i] - (*r1)[2] * (*r2)[i]) * s;
        for (int i = 4; i < 8; ++i)
            (*r0)[i] -= (*r0)[2] * (*r2)[i];

        s = 1.0f / (*r0)[0];
        for (int i = 4; i < 8; ++i)
            (*r0)[i] = ((*r0)[i] - (*r0)[1] * (*r1)[i]) * s;
        ok = true;
    } while (false);

    if (!ok)
    {
        std::memset(out, 0, 16 * sizeof(float));
        return false;
    }
    // Read through the pointers, because the pivot swaps may have left the rows array in another
    // order.
    const InverseRow* ordered[4] = {r0, r1, r2, r3};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[r + 4 * c] = (*ordered[r])[4 + c];
    return true;
}

// Inverts the 3x3 block from its cofactors and derives the translation from it. The fourth row of
// in is not read and is taken to be 0, 0, 0, 1, so projection matrices need InvertMatrix4x4_Full.
bool InvertMatrix4x4_General3D(const float* in, float* out)
{
    auto m = [in](int r, int c) { return in[r + 4 * c]; };
    // Summing the positive and negative products apart keeps the cancellation in one place.
    const float products[6] = {
        m(0, 0) * m(1, 1) * m(2, 2), m(1, 0) * m(2, 1) * m(0, 2), m(2, 0) * m(0, 1) * m(1, 2),
        -m(2, 0) * m(1, 1) * m(0, 2), -m(0, 1) * m(1, 0) * m(2, 2), -m(0, 0) * m(2, 1) * m(1, 2)};
    float positive = 0.0f, negative = 0.0f;
    for (float p : products)
    {
        if (p >= 0.0f)
            positive += p;
        else
            negative += p;
    }
    const float det = positive + negative;
    const float det2 = det * det;
    // Squaring drops the sign, so this rejects determinants below about 3.2e-13 in magnitude. A
    // uniform scale of 0.0001 passes with 1e-12, while 0.00001 fails with 1e-15.
    if ((double)det2 < 1e-25)
    {
        std::memset(out, 0, 16 * sizeof(float));
        return false;
    }
    const float inv = 1.0f / det;
    // The block is collected here and the translation saved below before out is touched, so in and
    // out may be the same array.
    float block[9];
    block[0 + 3 * 0] = (m(1, 1) * m(2, 2) - m(2, 1) * m(1, 2)) * inv;
    block[0 + 3 * 1] = -(m(0, 1) * m(2, 2) - m(2, 1) * m(0, 2)) * inv;
    block[0 + 3 * 2] = (m(0, 1) * m(1, 2) - m(1, 1) * m(0, 2)) * inv;
    block[1 + 3 * 0] = -(m(1, 0) * m(2, 2) - m(2, 0) * m(1, 2)) * inv;
    block[1 + 3 * 1] = (m(0, 0) * m(2, 2) - m(2, 0) * m(0, 2)) * inv;
    block[1 + 3 * 2] = -(m(0, 0) * m(1, 2) - m(1, 0) * m(0, 2)) * inv;
    block[2 + 3 * 0] = (m(1, 0) * m(2, 1) - m(2, 0) * m(1, 1)) * inv;
    block[2 + 3 * 1] = -(m(0, 0) * m(2, 1) - m(2, 0) * m(0, 1)) * inv;
    block[2 + 3 * 2] = (m(0, 0) * m(1, 1) - m(1, 0) * m(0, 1)) * inv;
    const float tx = in[12], ty = in[13], tz = in[14];
    for (int c = 0; c < 3; ++c)
    {
        for (int r = 0; r < 3; ++r)
            out[r + 4 * c] = block[r + 3 * c];
        out[3 + 4 * c] = 0.0f;
    }
    for (int r = 0; r < 3; ++r)
        out[12 + r] = -(block[r] * tx + block[r + 3] * ty + block[r + 6] * tz);
    out[15] = 1.0f;
    return true;
}

bool CompareApproximately(const Matrix4x4f& a, const Matrix4x4f& b, float epsilon)
{
    // Compares element by element, so one difference is enough to fail.
    for (int i = 0; i < 16; ++i)
        if (!CompareApproximately(a.m_Data[i], b.m_Data[i], epsilon))
            return false;
    return true;
}

void TransformPoints3x3(const Matrix4x4f& m, const Vector3f* in, Vector3f* out, int count)
{
    // Each element is read before its own slot is written, so out may be the same array as in. A
    // count of zero or less does nothing.
    for (int i = 0; i < count; ++i)
        out[i] = m.MultiplyVector3(in[i]);
}

void TransformPoints3x4(const Matrix4x4f& m, const Vector3f* in, Vector3f* out, int count)
{
    for (int i = 0; i < count; ++i)
        out[i] = m.MultiplyPoint3(in[i]);
}

void TransformPoints3x3(const Matrix4x4f& m, const Vector3f* in, size_t inStride, Vector3f* out, size_t outStride, int count)
{
    // Strides are in bytes, so the vectors can sit inside larger vertex records; bytes between
    // them are not touched.
    const char* src = reinterpret_cast<const char*>(in);
    char* dst = reinterpret_cast<char*>(out);
    for (int i = 0; i < count; ++i, src += inStride, dst += outStride)
    {
        Vector3f v;
        // Copying through a local vector avoids any need for aligned addresses and lets input and
        // output be the same buffer.
        std::memcpy(&v, src, sizeof(v));
        v = m.MultiplyVector3(v);
        std::memcpy(dst, &v, sizeof(v));
    }
}

void TransformPoints3x4(const Matrix4x4f& m, const Vector3f* in, size_t inStride, Vector3f* out, size_t outStride, int count)
{
    const char* src = reinterpret_cast<const char*>(in);
    char* dst = reinterpret_cast<char*>(out);
    for (int i = 0; i < count; ++i, src += inStride, dst += outStride)
    {
        Vector3f v;
        std::memcpy(&v, src, sizeof(v));
        // Differs from the 3x3 variant only here, in transforming a point instead of a direction.
        v = m.MultiplyPoint3(v);
        std::memcpy(dst, &v, sizeof(v));
    }
}

TransformType ComputeTransformType(const Matrix4x4f& m, float epsilon)
{
    // The axis lengths are the scale factors. They carry no sign, so a mirrored axis counts like
    // its positive twin.
    const float x = Magnitude(m.GetAxisX());
    const float y = Magnitude(m.GetAxisY());
    const float z = Magnitude(m.GetAxisZ());
    const double minScale = std::min(x, std::min(y, z));
    const double maxScale = std::max(x, std::max(y, z));
    const double eps = epsilon;
    // None means that both the shortest and the longest axis lie within epsilon of 1; with 0.001,
    // lengths 1, 1 and 1.0005 qualify.
    if (!(1.0 - eps > minScale) && !(maxScale > 1.0 + eps))
        return kScaleNone;
    // A collapsed axis is sorted out first, as the ratio below would divide by zero.
    if (minScale == 0.0)
        return kScaleNonUniform;
    // Lengths 2, 2, 2 have ratio 1 and count as uniform; 1, 1, 2 have ratio 2 and do not.
    if (maxScale / minScale < 1.0 + eps)
        return kScaleUniform;
    return kScaleNonUniform;
}

float ComputeUniformScale(const Matrix4x4f& m)
{
    // Reads one axis only, so the answer holds for the whole matrix only when all three axes have
    // the same length.
    return Magnitude(m.GetAxisX());
}
