/*
 * Holds a 4x4 float matrix for 3D transforms and projections, with element access, point and
 * direction transforms and serialization written inline. The sixteen floats are the whole state,
 * so the accessors are index arithmetic on one array and a write through one is seen by the
 * others. The free functions below the class take matrices by reference, by pointer or as raw
 * float arrays, and operator* is a thin wrapper that passes its operands to
 * MultiplyMatrices4x4REF. Transfer visits elements in a different order from memory, so serialized
 * order and storage order must not be mixed up.
 */
#pragma once

#include <cstddef>
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Math/TransformType.h"

class Matrix3x3f;
class Quaternionf;

// Column-major: element (row, column) is m_Data[row + 4 * column]; columns 0-2 are the
// basis, elements 12-14 the translation. Acts on column vectors; A * B applies B first.
class Matrix4x4f
{
public:
    float m_Data[16];

    // Leaves all sixteen elements uninitialised, so a matrix declared this way must be filled
    // before it is read.
    Matrix4x4f() = default;
    // Sixteen values in storage order: column after column.
    constexpr Matrix4x4f(float e0, float e1, float e2, float e3, float e4, float e5, float e6, float e7,
                         float e8, float e9, float e10, float e11, float e12, float e13, float e14, float e15)
        : m_Data{e0, e1, e2, e3, e4, e5, e6, e7, e8, e9, e10, e11, e12, e13, e14, e15} {}
    explicit Matrix4x4f(const float data[16]);
    explicit Matrix4x4f(const Matrix3x3f& m);

    Matrix4x4f& operator=(const Matrix3x3f& m);

    static const char* GetTypeString() { return "Matrix4x4f"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    // Row and column must each be 0 to 3; nothing checks them. Get(0, 3) reads m_Data[12], the x
    // translation, while Get(3, 0) reads m_Data[3].
    float& Get(int row, int column) { return m_Data[row + column * 4]; }
    const float& Get(int row, int column) const { return m_Data[row + column * 4]; }
    float& operator()(int row, int column) { return m_Data[row + column * 4]; }
    const float& operator()(int row, int column) const { return m_Data[row + column * 4]; }
    // Takes a flat storage index, not a row: m[1] is row 1 of column 0, and m[4] is row 0 of
    // column 1.
    float& operator[](int index) { return m_Data[index]; }
    const float& operator[](int index) const { return m_Data[index]; }
    float* GetPtr() { return m_Data; }
    const float* GetPtr() const { return m_Data; }

    // The image of the unit x direction under MultiplyVector3. It is not normalised, so its length
    // is the scale along that axis.
    Vector3f GetAxisX() const { return Vector3f(m_Data[0], m_Data[1], m_Data[2]); }
    Vector3f GetAxisY() const { return Vector3f(m_Data[4], m_Data[5], m_Data[6]); }
    Vector3f GetAxisZ() const { return Vector3f(m_Data[8], m_Data[9], m_Data[10]); }
    Vector3f GetPosition() const { return Vector3f(m_Data[12], m_Data[13], m_Data[14]); }
    // Rows are spread through memory with a step of 4: GetRow(3) gathers elements 3, 7, 11 and 15,
    // the row that only MultiplyPoint4 uses among the transforms here.
    Vector4f GetRow(int row) const { return Vector4f(m_Data[row], m_Data[row + 4], m_Data[row + 8], m_Data[row + 12]); }
    Vector4f GetColumn(int c) const { return Vector4f(m_Data[4 * c], m_Data[4 * c + 1], m_Data[4 * c + 2], m_Data[4 * c + 3]); }
    // Writes three elements only; the basis and the bottom row, including m_Data[15], keep their
    // values.
    void SetPosition(const Vector3f& v) { m_Data[12] = v.x; m_Data[13] = v.y; m_Data[14] = v.z; }
    void SetRow(int row, const Vector4f& v) { m_Data[row] = v.x; m_Data[row + 4] = v.y; m_Data[row + 8] = v.z; m_Data[row + 12] = v.w; }
    void SetColumn(int c, const Vector4f& v) { m_Data[4 * c] = v.x; m_Data[4 * c + 1] = v.y; m_Data[4 * c + 2] = v.z; m_Data[4 * c + 3] = v.w; }

    Matrix4x4f& SetIdentity();
    Matrix4x4f& CreateIdentity() { return SetIdentity(); }
    Matrix4x4f& SetZero();
    Matrix4x4f& SetBasis(const Vector3f& x, const Vector3f& y, const Vector3f& z);
    Matrix4x4f& SetBasisTransposed(const Vector3f& x, const Vector3f& y, const Vector3f& z);
    Matrix4x4f& SetPositionAndOrthoNormalBasis(const Vector3f& pos, const Vector3f& x, const Vector3f& y, const Vector3f& z);
    Matrix4x4f& SetScale(const Vector3f& s);
    Matrix4x4f& Scale(const Vector3f& s);
    Matrix4x4f& SetTranslate(const Vector3f& t);
    Matrix4x4f& Translate(const Vector3f& t);
    Matrix4x4f& SetTR(const Vector3f& t, const Quaternionf& q);
    Matrix4x4f& SetTRS(const Vector3f& t, const Quaternionf& q, const Vector3f& s);
    Matrix4x4f& SetTRInverse(const Vector3f& t, const Quaternionf& q);
    Matrix4x4f& SetFromToRotation(const Vector3f& from, const Vector3f& to);

    Matrix4x4f& SetPerspective(float fovy, float aspect, float zNear, float zFar);
    Matrix4x4f& SetPerspectiveCotan(float cotangent, float zNear, float zFar);
    // Takes top before bottom, whereas SetFrustum takes bottom before top. All parameters are
    // floats, so arguments in the wrong order still compile.
    Matrix4x4f& SetPerspective(float left, float right, float top, float bottom, float zNear, float zFar);
    Matrix4x4f& SetFrustum(float left, float right, float bottom, float top, float zNear, float zFar);
    Matrix4x4f& SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar);

    bool IsIdentity(float threshold = 0.00001f) const;
    double GetDeterminant() const;
    Matrix4x4f& Transpose();
    Matrix4x4f& Copy(const Matrix4x4f& other);
    Matrix4x4f& operator*=(const Matrix4x4f& other);

    // Treats p as having w = 1, so the translation is added. The bottom row is ignored, which is
    // exact only when that row is (0, 0, 0, 1); a projection needs MultiplyPoint4 instead. With an
    // identity basis and translation (5, 0, 0), the point (1, 2, 3) becomes (6, 2, 3).
    Vector3f MultiplyPoint3(const Vector3f& p) const
    {
        return Vector3f(
            m_Data[0] * p.x + m_Data[4] * p.y + m_Data[8] * p.z + m_Data[12],
            m_Data[1] * p.x + m_Data[5] * p.y + m_Data[9] * p.z + m_Data[13],
            m_Data[2] * p.x + m_Data[6] * p.y + m_Data[10] * p.z + m_Data[14]);
    }
    // The result is complete before it is assigned, so out may be the same object as p.
    void MultiplyPoint3(const Vector3f& p, Vector3f& out) const { out = MultiplyPoint3(p); }
    // Treats v as having w = 0, so the translation drops out: use it for directions and offsets.
    // Scale still applies, so a unit vector may come back with another length, and surface normals
    // under non-uniform scale need the inverse transpose instead.
    Vector3f MultiplyVector3(const Vector3f& v) const
    {
        return Vector3f(
            m_Data[0] * v.x + m_Data[4] * v.y + m_Data[8] * v.z,
            m_Data[1] * v.x + m_Data[5] * v.y + m_Data[9] * v.z,
            m_Data[2] * v.x + m_Data[6] * v.y + m_Data[10] * v.z);
    }
    void MultiplyVector3(const Vector3f& v, Vector3f& out) const { out = MultiplyVector3(v); }
    // Full homogeneous product with w = 1, for projections; does not divide.
    Vector4f MultiplyPoint4(const Vector3f& p) const
    {
        // For an affine matrix w comes out as 1. For a projection the caller divides x, y and z by
        // w, after dealing with a w of zero.
        return Vector4f(
            m_Data[0] * p.x + m_Data[4] * p.y + m_Data[8] * p.z + m_Data[12],
            m_Data[1] * p.x + m_Data[5] * p.y + m_Data[9] * p.z + m_Data[13],
            m_Data[2] * p.x + m_Data[6] * p.y + m_Data[10] * p.z + m_Data[14],
            m_Data[3] * p.x + m_Data[7] * p.y + m_Data[11] * p.z + m_Data[15]);
    }

    // Only declared here, because the class is still incomplete at this point and a constexpr
    // member of its own type could not be initialised inside it.
    static const Matrix4x4f identity;
};

// Being constexpr, it is initialised at compile time, so static initialisers in other source files
// can read it whatever order they run in. Being inline, it is one object shared by all files that
// include this header.
inline constexpr Matrix4x4f Matrix4x4f::identity(
    1.0f, 0.0f, 0.0f, 0.0f,
    0.0f, 1.0f, 0.0f, 0.0f,
    0.0f, 0.0f, 1.0f, 0.0f,
    0.0f, 0.0f, 0.0f, 1.0f);

// Stored row by row: "eRC" is row R, column C, so "e03" is the x translation.
template<class TransferFunction>
void Matrix4x4f::Transfer(TransferFunction& transfer)
{
    // Indexed by row * 4 + column, the transpose of the storage index, so this table must not be
    // indexed in step with m_Data.
    static const char* const kNames[16] = {
        "e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13",
        "e20", "e21", "e22", "e23", "e30", "e31", "e32", "e33"};
    // The row loop is the outer one, so the fourth element visited is row 0, column 3: it is named
    // "e03" and lives in m_Data[12]. Swapping the loops would keep each name with its value but
    // change the order of the transfers.
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            transfer.Transfer(Get(row, column), kNames[row * 4 + column]);
}

void MultiplyMatrices4x4REF(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out);
void MultiplyMatrices3x4(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out);
void MultiplyMatrixArray4x4REF(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out, size_t count);
void MultiplyMatrixArrayWithBase4x4REF(const Matrix4x4f* base, const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out, size_t count);
void TransposeMatrix4x4REF(const Matrix4x4f* in, Matrix4x4f* out);
void CopyMatrixREF(const float* in, float* out);
bool InvertMatrix4x4_Full(const float* in, float* out);
bool InvertMatrix4x4_General3D(const float* in, float* out);
bool CompareApproximately(const Matrix4x4f& a, const Matrix4x4f& b, float epsilon = 0.00001f);
void TransformPoints3x3(const Matrix4x4f& m, const Vector3f* in, Vector3f* out, int count);
void TransformPoints3x4(const Matrix4x4f& m, const Vector3f* in, Vector3f* out, int count);
void TransformPoints3x3(const Matrix4x4f& m, const Vector3f* in, size_t inStride, Vector3f* out, size_t outStride, int count);
void TransformPoints3x4(const Matrix4x4f& m, const Vector3f* in, size_t inStride, Vector3f* out, size_t outStride, int count);
TransformType ComputeTransformType(const Matrix4x4f& m, float epsilon = Vector3f::epsilon);
float ComputeUniformScale(const Matrix4x4f& m);

inline Matrix4x4f operator*(const Matrix4x4f& a, const Matrix4x4f& b)
{
    // A separate object from both operands, so the multiply does not write into a matrix it is
    // still reading, even for m = m * m.
    Matrix4x4f out;
    MultiplyMatrices4x4REF(&a, &b, &out);
    return out;
}
