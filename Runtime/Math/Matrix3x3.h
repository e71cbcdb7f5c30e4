/*
 * Declares a nine-float matrix for rotation, scale and other linear maps, plus free functions that
 * convert rotations to and from it. Elements can be reached by row and column or by flat storage
 * index. Mutating members return the matrix for chaining, except the inversions, which return
 * whether they succeeded. It carries no translation, so converting from a 4x4 matrix loses that
 * part.
 */
#pragma once

#include "Runtime/Math/Vector3.h"

// Declared only, since references are enough here; code that uses the conversions needs the full
// type.
class Matrix4x4f;

// Column-major: element (row, column) is m_Data[row + 3 * column]; acts on column vectors.
class Matrix3x3f
{
public:
    float m_Data[9];

    // Leaves the elements unset in a plain declaration, so fill the matrix before reading it.
    Matrix3x3f() = default;
    // Nine values in storage order: column after column.
    constexpr Matrix3x3f(float e0, float e1, float e2, float e3, float e4, float e5, float e6, float e7, float e8)
        : m_Data{e0, e1, e2, e3, e4, e5, e6, e7, e8} {}
    // Explicit because the conversion discards data.
    explicit Matrix3x3f(const Matrix4x4f& m);

    Matrix3x3f& operator=(const Matrix4x4f& m);

    float& Get(int row, int column) { return m_Data[row + column * 3]; }
    const float& Get(int row, int column) const { return m_Data[row + column * 3]; }
    float& operator()(int row, int column) { return m_Data[row + column * 3]; }
    const float& operator()(int row, int column) const { return m_Data[row + column * 3]; }
    // Takes a flat storage index, not a row: [3] is row 0 of column 1.
    float& operator[](int index) { return m_Data[index]; }
    const float& operator[](int index) const { return m_Data[index]; }
    float* GetPtr() { return m_Data; }
    const float* GetPtr() const { return m_Data; }

    Vector3f GetColumn(int c) const { return Vector3f(m_Data[3 * c], m_Data[3 * c + 1], m_Data[3 * c + 2]); }
    void SetColumn(int c, const Vector3f& v) { m_Data[3 * c] = v.x; m_Data[3 * c + 1] = v.y; m_Data[3 * c + 2] = v.z; }

    Matrix3x3f& SetIdentity();
    Matrix3x3f& SetZero();
    Matrix3x3f& SetBasis(const Vector3f& x, const Vector3f& y, const Vector3f& z);
    Matrix3x3f& SetBasisTransposed(const Vector3f& x, const Vector3f& y, const Vector3f& z);
    Matrix3x3f& SetScale(const Vector3f& s);
    // Multiplies into the current contents, whereas SetScale replaces them.
    Matrix3x3f& Scale(const Vector3f& s);
    Matrix3x3f& SetAxisAngle(const Vector3f& axis, float angle);
    Matrix3x3f& SetFromToRotation(const Vector3f& from, const Vector3f& to);

    bool IsIdentity(float threshold = 0.00001f) const;
    float GetDeterminant() const;
    Matrix3x3f& Transpose();
    // Returns false and leaves all zeros when the matrix is singular.
    bool Invert();
    bool InvertTranspose();

    Matrix3x3f& operator*=(float s);
    Matrix3x3f& operator*=(const Matrix3x3f& m);
    Matrix3x3f& operator*=(const Matrix4x4f& m);

    Vector3f MultiplyVector3(const Vector3f& v) const
    {
        return Vector3f(
            m_Data[0] * v.x + m_Data[3] * v.y + m_Data[6] * v.z,
            m_Data[1] * v.x + m_Data[4] * v.y + m_Data[7] * v.z,
            m_Data[2] * v.x + m_Data[5] * v.y + m_Data[8] * v.z);
    }
    // The result is complete before it is assigned, so out may be v itself.
    void MultiplyVector3(const Vector3f& v, Vector3f& out) const { out = MultiplyVector3(v); }

    // Only declared here, because the class is still incomplete at this point and cannot hold a
    // constant of its own type.
    static const Matrix3x3f identity;
    static const Matrix3x3f zero;
};

// Inline lets each including source share one definition, and constexpr makes the value ready
// before any run-time initialiser.
inline constexpr Matrix3x3f Matrix3x3f::identity(1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f);
inline constexpr Matrix3x3f Matrix3x3f::zero(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);

Matrix3x3f operator*(const Matrix3x3f& a, const Matrix3x3f& b);

// Rotation conversions. Euler angles are radians and mean Ry * Rx * Rz (z applied first).
void GetRotMatrixNormVec(float* out, const Vector3f& axis, float angle);
void EulerToMatrix(const Vector3f& euler, Matrix3x3f& out);
// Returns false at gimbal lock, where out.z is set to 0.
bool MatrixToEuler(const Matrix3x3f& m, Vector3f& out);
bool LookRotationToMatrix(const Vector3f& forward, const Vector3f& up, Matrix3x3f* out);
void OrthoNormalize(Matrix3x3f& m);
// Unlike the matrix class, out is indexed [row][column].
void fromToRotation(const float from[3], const float to[3], float out[3][3]);
