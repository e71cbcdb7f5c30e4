/*
 * Checks 4x4 and 3x3 matrices and how they agree with quaternion rotation. Vectors are columns and
 * storage is column by column, so in a * b the right factor acts first. Most expected values are
 * computed a second way, such as an explicit product, the vector routines or a general inverse,
 * and compared within a tolerance. Inverse tests also fix the failure contract: false is returned
 * and the output is filled with zeros. Where a routine may work in place, the tests pass the same
 * memory as input and output.
 */
#include <gtest/gtest.h>

#include <cstring>
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"

namespace
{
    void ExpectMatrixNear(const Matrix4x4f& a, const Matrix4x4f& b, float eps = 1e-5f)
    {
        // Element i is row i % 4 of column i / 4, which helps when reading a failure message.
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(a.m_Data[i], b.m_Data[i], eps) << "element " << i;
    }

    void ExpectVectorNear(const Vector3f& a, const Vector3f& b, float eps = 1e-5f)
    {
        EXPECT_NEAR(a.x, b.x, eps);
        EXPECT_NEAR(a.y, b.y, eps);
        EXPECT_NEAR(a.z, b.z, eps);
    }

    Matrix4x4f MakeTRS(const Vector3f& t, const Quaternionf& q, const Vector3f& s)
    {
        Matrix4x4f m;
        m.SetTRS(t, q, s);
        return m;
    }

    // The raw components have a squared length of 1.02, so they are normalised before use as a
    // rotation. The axis is not a main one, so swapped rows, columns or factors show up in the
    // results.
    const Quaternionf kSomeRotation = Normalize(Quaternionf(0.2f, -0.5f, 0.3f, 0.8f));
}

TEST(Matrix4x4, ElementLayoutIsColumnMajor)
{
    Matrix4x4f m;
    m.SetTranslate(Vector3f(1, 2, 3));
    EXPECT_EQ(m.m_Data[12], 1.0f);
    EXPECT_EQ(m.m_Data[13], 2.0f);
    EXPECT_EQ(m.m_Data[14], 3.0f);
    // Get takes row, then column: (0, 3) is element 3 * 4 + 0 = 12, the x translation.
    EXPECT_EQ(m.Get(0, 3), 1.0f);

    const Matrix4x4f r(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    EXPECT_EQ(r.m_Data[1], 1.0f) << "sixteen values are taken in storage order";
    EXPECT_EQ(r.Get(1, 0), 1.0f);
    // Row 1 is spread through storage at 1, 5, 9 and 13, so its y is 5.
    EXPECT_EQ(r.GetRow(1).y, 5.0f);
    EXPECT_EQ(r.GetColumn(3).x, 12.0f);
    const float data[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    EXPECT_TRUE(CompareApproximately(Matrix4x4f(data), r, 0.0f));
}

TEST(Matrix4x4, TRSAppliesScaleThenRotationThenTranslation)
{
    // Unequal scales, one of them negative, together with a tilted rotation make the order of the
    // factors matter.
    const Vector3f t(1.5f, -2.0f, 3.0f), s(2.0f, 0.5f, -3.0f), p(0.7f, 1.1f, -0.4f);
    const Matrix4x4f m = MakeTRS(t, kSomeRotation, s);
    ExpectVectorNear(m.MultiplyPoint3(p), t + RotateVectorByQuat(kSomeRotation, Scale(s, p)));
    // Vectors are scaled and rotated but not translated, unlike points.
    ExpectVectorNear(m.MultiplyVector3(p), RotateVectorByQuat(kSomeRotation, Scale(s, p)));

    Matrix4x4f composed, tr, rot, sc;
    tr.SetTranslate(t);
    QuaternionToMatrix(kSomeRotation, rot);
    sc.SetScale(s);
    composed = tr * rot * sc;
    ExpectMatrixNear(m, composed);
}

TEST(Matrix4x4, TRInverseUndoesTR)
{
    const Vector3f t(4.0f, 5.0f, -6.0f);
    Matrix4x4f forward, inverse;
    forward.SetTR(t, kSomeRotation);
    inverse.SetTRInverse(t, kSomeRotation);
    // Both orders are tested, since a wrong translation part in the inverse must not be hidden by
    // one of them.
    EXPECT_TRUE((inverse * forward).IsIdentity(1e-5f));
    EXPECT_TRUE((forward * inverse).IsIdentity(1e-5f));
}

TEST(Matrix4x4, TranslateAndScaleMultiplyOnTheRight)
{
    // The rotation and the unequal scale mean that multiplying on the left would give a different
    // matrix. On the right, the added translation is itself scaled and rotated by m.
    const Matrix4x4f m = MakeTRS(Vector3f(1, 2, 3), kSomeRotation, Vector3f(2, 3, 4));
    Matrix4x4f t, s;
    t.SetTranslate(Vector3f(-1, 0.5f, 2));
    s.SetScale(Vector3f(0.5f, 2, -1));

    Matrix4x4f translated = m;
    translated.Translate(Vector3f(-1, 0.5f, 2));
    ExpectMatrixNear(translated, m * t);

    Matrix4x4f scaled = m;
    scaled.Scale(Vector3f(0.5f, 2, -1));
    ExpectMatrixNear(scaled, m * s);

    Matrix4x4f product = m;
    product *= t;
    ExpectMatrixNear(product, m * t);
}

TEST(Matrix4x4, FullInverseFailsOnSingularMatrixWithZeros)
{
    Matrix4x4f m = MakeTRS(Vector3f(1, 2, 3), kSomeRotation, Vector3f(1, 1, 1));
    m.SetColumn(1, Vector4f(0, 0, 0, 0));
    Matrix4x4f out;
    // Fills the output with a non-zero pattern first, so the zeros checked below must have been
    // written by the failing call.
    std::memset(out.m_Data, 0x7f, sizeof(out.m_Data));
    EXPECT_FALSE(InvertMatrix4x4_Full(m.m_Data, out.m_Data));
    for (float v : out.m_Data)
        EXPECT_EQ(v, 0.0f);
}

TEST(Matrix4x4, FullInverseInPlaceAndThroughRowSwaps)
{
    struct Case { const char* name; Matrix4x4f m; };
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.5f, 0.3f, 1000.0f);
    // Column 0 is non-zero only in row 3, so the pivot search must move row 3 up.
    const Matrix4x4f permuted(0, 0, 0, 4,
                              1, 0, 0, 0,
                              0, 2, 0, 0,
                              0, 0, 3, 1);
    const Case kCases[] = {
        {"trs", MakeTRS(Vector3f(1, -2, 3), kSomeRotation, Vector3f(2, 0.5f, 3))},
        {"projection", projection},
        {"permuted", permuted},
        {"general", Matrix4x4f(2, -1, 0, 3, 1, 3, -2, 0, 0, 1, 1, -1, 4, 0, 2, 1)},
    };
    for (const Case& c : kCases)
    {
        Matrix4x4f inv = c.m;
        // Source and destination are the same memory, so the routine must not overwrite elements
        // it still has to read.
        ASSERT_TRUE(InvertMatrix4x4_Full(inv.m_Data, inv.m_Data)) << c.name;
        ExpectMatrixNear(c.m * inv, Matrix4x4f::identity, 1e-4f);
        ExpectMatrixNear(inv * c.m, Matrix4x4f::identity, 1e-4f);
    }
}

TEST(Matrix4x4, AffineInverseDeterminantThreshold)
{
    struct Case { float scale; bool invertible; };
    // The determinant is the scale cubed: 0.0001 gives 1e-12 and is accepted, while 0.00001 gives
    // 1e-15 and is refused. A small but valid scale can therefore fail to invert.
    const Case kCases[] = {{0.0001f, true}, {0.00001f, false}, {1.0f, true}, {0.0f, false}};
    for (const Case& c : kCases)
    {
        Matrix4x4f m, out;
        m.SetScale(Vector3f(c.scale, c.scale, c.scale));
        m.SetPosition(Vector3f(1, 2, 3));
        EXPECT_EQ(InvertMatrix4x4_General3D(m.m_Data, out.m_Data), c.invertible) << c.scale;
        if (!c.invertible)
        {
            for (float v : out.m_Data)
                EXPECT_EQ(v, 0.0f);
        }
    }
}

TEST(Matrix4x4, AffineInverseMatchesFullInverse)
{
    const Matrix4x4f m = MakeTRS(Vector3f(5, -1, 2), kSomeRotation, Vector3f(-2, 0.5f, 3));
    Matrix4x4f affine, full;
    ASSERT_TRUE(InvertMatrix4x4_General3D(m.m_Data, affine.m_Data));
    ASSERT_TRUE(InvertMatrix4x4_Full(m.m_Data, full.m_Data));
    ExpectMatrixNear(affine, full, 1e-5f);
    // The last row is compared exactly, since an affine inverse keeps it at (0, 0, 0, 1) without
    // rounding.
    EXPECT_EQ(affine.GetRow(3), Vector4f(0, 0, 0, 1));
}

TEST(Matrix4x4, DeterminantInDoublePrecision)
{
    Matrix4x4f m = MakeTRS(Vector3f(7, 8, 9), kSomeRotation, Vector3f(2, 3, -4));
    // Rotation and translation leave the determinant alone, so it is the product of the scales: 2
    // * 3 * -4 = -24.
    EXPECT_NEAR(m.GetDeterminant(), -24.0, 1e-4);
    const Matrix4x4f general(2, -1, 0, 3, 1, 3, -2, 0, 0, 1, 1, -1, 4, 0, 2, 1);
    EXPECT_NEAR(general.GetDeterminant(), -33.0, 1e-9);
}

TEST(Matrix4x4, ComputeTransformType)
{
    struct Case { Vector3f scale; TransformType expected; };
    // Scaling by -1 on all axes counts as no scale, so the result says nothing about mirroring.
    // The last case is off by 0.000001, inside the tolerance of 0.00001.
    const Case kCases[] = {
        {Vector3f(1, 1, 1), kScaleNone},
        {Vector3f(2, 2, 2), kScaleUniform},
        {Vector3f(1, 2, 1), kScaleNonUniform},
        {Vector3f(0, 1, 1), kScaleNonUniform},
        {Vector3f(-1, -1, -1), kScaleNone},
        {Vector3f(1.000001f, 1, 1), kScaleNone},
    };
    for (const Case& c : kCases)
    {
        const Matrix4x4f m = MakeTRS(Vector3f(3, 2, 1), kSomeRotation, c.scale);
        EXPECT_EQ(ComputeTransformType(m, 0.00001f), c.expected) << c.scale.x << " " << c.scale.y << " " << c.scale.z;
    }
    EXPECT_NEAR(ComputeUniformScale(MakeTRS(Vector3f::zero, kSomeRotation, Vector3f(3, 3, 3))), 3.0f, 1e-5f);
}

TEST(Matrix4x4, PerspectiveMapsNearAndFarToClipRange)
{
    Matrix4x4f m;
    m.SetPerspective(60.0f, 1.0f, 0.3f, 1000.0f);
    // The angle is the full vertical one: the cotangent of half of 60 degrees is 1.7320508.
    EXPECT_NEAR(m.Get(1, 1), 1.7320508f, 1e-5f);
    EXPECT_EQ(m.Get(3, 2), -1.0f);
    EXPECT_EQ(m.Get(3, 3), 0.0f);

    struct Case { float z; float depth; };
    // The view looks down negative z and w becomes -z. At z = -0.3, w is 0.3 and clip z is -0.3,
    // so depth is -1. The far plane gives 1.
    const Case kCases[] = {{-0.3f, -1.0f}, {-1000.0f, 1.0f}};
    for (const Case& c : kCases)
    {
        const Vector4f clip = m.MultiplyPoint4(Vector3f(0, 0, c.z));
        EXPECT_NEAR(clip.w, -c.z, 1e-4f);
        EXPECT_NEAR(clip.z / clip.w, c.depth, 1e-4f) << c.z;
    }

    // A symmetric frustum is the same projection.
    const float top = 0.3f * std::tan(Deg2Rad(30.0f));
    Matrix4x4f frustum, byBounds;
    frustum.SetFrustum(-top, top, -top, top, 0.3f, 1000.0f);
    // The bounds overload takes top before bottom, while SetFrustum takes bottom before top. The
    // zero tolerance below shows that both reach the same values.
    byBounds.SetPerspective(-top, top, top, -top, 0.3f, 1000.0f);
    ExpectMatrixNear(frustum, m, 1e-4f);
    ExpectMatrixNear(byBounds, frustum, 0.0f);

    Matrix4x4f cotan;
    // Takes the cotangent of the half angle itself, which is element (1, 1) of the projection.
    cotan.SetPerspectiveCotan(m.Get(1, 1), 0.3f, 1000.0f);
    ExpectMatrixNear(cotan, m, 1e-6f);
}

TEST(Matrix4x4, OrthoMapsBoxToClipCube)
{
    Matrix4x4f m;
    m.SetOrtho(-2.0f, 6.0f, -1.0f, 3.0f, 0.5f, 10.0f);
    // Near and far are distances along negative z, so the near corner is at z = -0.5. The last row
    // leaves w at 1, so no division is needed.
    ExpectVectorNear(m.MultiplyPoint3(Vector3f(-2.0f, -1.0f, -0.5f)), Vector3f(-1, -1, -1));
    ExpectVectorNear(m.MultiplyPoint3(Vector3f(6.0f, 3.0f, -10.0f)), Vector3f(1, 1, 1));
    EXPECT_EQ(m.Get(3, 3), 1.0f);
}

TEST(Matrix4x4, AffineAndArrayProducts)
{
    const Matrix4x4f a = MakeTRS(Vector3f(1, 2, 3), kSomeRotation, Vector3f(2, 1, 0.5f));
    const Matrix4x4f b = MakeTRS(Vector3f(-3, 0, 1), Conjugate(kSomeRotation), Vector3f(1, 3, 1));
    const Matrix4x4f c = MakeTRS(Vector3f(0, 5, 0), Quaternionf(0, 0.7071068f, 0, 0.7071068f), Vector3f(1, 1, 2));

    Matrix4x4f affine;
    // Valid because a and b both end in the row (0, 0, 0, 1); a projection would not satisfy that.
    MultiplyMatrices3x4(a, b, affine);
    ExpectMatrixNear(affine, a * b);

    Matrix4x4f bases[2] = {a, b}, lefts[2] = {b, c}, rights[2] = {c, a}, outs[2];
    // Pairs are multiplied index by index: a * b, then b * c.
    MultiplyMatrixArray4x4REF(bases, lefts, outs, 2);
    ExpectMatrixNear(outs[0], a * b);
    ExpectMatrixNear(outs[1], b * c);
    // One base is shared by both results: a * b * c for the first pair and a * c * a for the
    // second. Longer products collect more rounding, hence the wider tolerance.
    MultiplyMatrixArrayWithBase4x4REF(&a, lefts, rights, outs, 2);
    ExpectMatrixNear(outs[0], a * b * c, 1e-4f);
    ExpectMatrixNear(outs[1], a * c * a, 1e-4f);

    Matrix4x4f transposed;
    TransposeMatrix4x4REF(&a, &transposed);
    EXPECT_EQ(transposed.Get(0, 3), a.Get(3, 0));
    EXPECT_EQ(transposed.Get(3, 0), a.Get(0, 3));
    transposed.Transpose();
    // Transposing moves values without arithmetic, so a second one must restore the matrix
    // exactly.
    ExpectMatrixNear(transposed, a, 0.0f);
}

TEST(Matrix4x4, StridedTransformsSkipInterleavedData)
{
    struct Vertex { Vector3f position; float uv[2]; };
    Vertex vertices[3] = {{Vector3f(1, 0, 0), {7, 8}}, {Vector3f(0, 1, 0), {7, 8}}, {Vector3f(0, 0, 1), {7, 8}}};
    const Matrix4x4f m = MakeTRS(Vector3f(10, 20, 30), kSomeRotation, Vector3f(2, 2, 2));
    // Expected results are computed before the strided calls, which overwrite the positions in
    // place. Points come from the packed overload and vectors from MultiplyVector3.
    Vector3f expectedPoints[3], expectedVectors[3];
    for (int i = 0; i < 3; ++i)
        expectedPoints[i] = vertices[i].position;
    TransformPoints3x4(m, expectedPoints, expectedPoints, 3);
    for (int i = 0; i < 3; ++i)
        expectedVectors[i] = m.MultiplyVector3(vertices[i].position);

    Vertex directions[3];
    // The copy has to be made before the point transform changes vertices, because both calls
    // start from the same positions.
    std::memcpy(directions, vertices, sizeof(vertices));
    TransformPoints3x3(m, &directions[0].position, sizeof(Vertex), &directions[0].position, sizeof(Vertex), 3);
    TransformPoints3x4(m, &vertices[0].position, sizeof(Vertex), &vertices[0].position, sizeof(Vertex), 3);
    for (int i = 0; i < 3; ++i)
    {
        ExpectVectorNear(vertices[i].position, expectedPoints[i]);
        ExpectVectorNear(directions[i].position, expectedVectors[i]);
        // The uv values lie between positions, so a wrong stride or an extra component written
        // would change them.
        EXPECT_EQ(vertices[i].uv[0], 7.0f);
        EXPECT_EQ(vertices[i].uv[1], 8.0f);
    }
}

TEST(Matrix4x4, BlockConversions)
{
    const Matrix4x4f m = MakeTRS(Vector3f(1, 2, 3), kSomeRotation, Vector3f(2, 3, 4));
    const Matrix3x3f block(m);
    // The upper-left block skips element 3 of each column as well as the whole translation column.
    const int kBlockElements[9] = {0, 1, 2, 4, 5, 6, 8, 9, 10};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(block.m_Data[i], m.m_Data[kBlockElements[i]]);
    const Matrix4x4f back(block);
    for (int i : {3, 7, 11, 12, 13, 14})
        EXPECT_EQ(back.m_Data[i], 0.0f);
    EXPECT_EQ(back.m_Data[15], 1.0f);
}

TEST(Matrix3x3, InvertAndSingularFailure)
{
    Matrix3x3f rotation;
    QuaternionToMatrix(kSomeRotation, rotation);
    Matrix3x3f scaled = rotation;
    scaled.Scale(Vector3f(2, 4, 0.5f));
    // A rotation has determinant 1, so only the scales count: 2 * 4 * 0.5 = 4.
    EXPECT_NEAR(scaled.GetDeterminant(), 4.0f, 1e-5f);

    Matrix3x3f inv = scaled;
    ASSERT_TRUE(inv.Invert());
    EXPECT_TRUE((inv * scaled).IsIdentity(1e-5f));

    Matrix3x3f normal = scaled;
    ASSERT_TRUE(normal.InvertTranspose());
    // The inverse transpose keeps normals perpendicular under unequal scale. It must equal
    // inverting and transposing in two steps.
    Matrix3x3f expected = inv;
    expected.Transpose();
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(normal.m_Data[i], expected.m_Data[i], 1e-6f);

    Matrix3x3f singular;
    // The second column is twice the first, so the determinant is 0.
    singular.SetBasis(Vector3f(1, 2, 3), Vector3f(2, 4, 6), Vector3f(0, 1, 0));
    EXPECT_FALSE(singular.Invert());
    for (float v : singular.m_Data)
        EXPECT_EQ(v, 0.0f);
    // The failed Invert replaced the matrix with zeros, so the basis is set again to give
    // InvertTranspose the same singular input.
    singular.SetBasis(Vector3f(1, 2, 3), Vector3f(2, 4, 6), Vector3f(0, 1, 0));
    EXPECT_FALSE(singular.InvertTranspose());
    for (float v : singular.m_Data)
        EXPECT_EQ(v, 0.0f);
}

TEST(Matrix3x3, BasisAndProducts)
{
    Matrix3x3f m, t;
    m.SetBasis(Vector3f(1, 2, 3), Vector3f(4, 5, 6), Vector3f(7, 8, 10));
    // SetBasis places its vectors in columns and SetBasisTransposed in rows, so one result is the
    // transpose of the other.
    t.SetBasisTransposed(Vector3f(1, 2, 3), Vector3f(4, 5, 6), Vector3f(7, 8, 10));
    Matrix3x3f mt = m;
    mt.Transpose();
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(mt.m_Data[i], t.m_Data[i]);
    EXPECT_EQ(m.MultiplyVector3(Vector3f(1, 0, 0)), Vector3f(1, 2, 3));

    Matrix3x3f product = m;
    // The right factor acts first. Here m times its transpose differs from the reverse order, so
    // the vector check below also tests the order.
    product *= t;
    const Vector3f v(0.5f, -1, 2);
    ExpectVectorNear(product.MultiplyVector3(v), m.MultiplyVector3(t.MultiplyVector3(v)), 1e-4f);

    Matrix3x3f s;
    s.SetScale(Vector3f(2, 3, 4));
    EXPECT_EQ(s.MultiplyVector3(Vector3f(1, 1, 1)), Vector3f(2, 3, 4));
    EXPECT_FALSE(s.IsIdentity());
    s.SetIdentity();
    EXPECT_TRUE(s.IsIdentity());
}

TEST(Matrix3x3, AxisAngleMatchesQuaternionConvention)
{
    // Dividing by the length of 3 gives the unit axis that both constructions are compared on.
    const Vector3f axis = Normalize(Vector3f(1, 2, -2));
    const float angle = 1.1f;
    Matrix3x3f fromAxis, fromQuaternion;
    fromAxis.SetAxisAngle(axis, angle);
    QuaternionToMatrix(AxisAngleToQuaternion(axis, angle), fromQuaternion);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(fromAxis.m_Data[i], fromQuaternion.m_Data[i], 1e-6f);
    // A quarter turn about z takes x to y for column vectors.
    fromAxis.SetAxisAngle(Vector3f::zAxis, kHalfPI);
    ExpectVectorNear(fromAxis.MultiplyVector3(Vector3f::xAxis), Vector3f::yAxis);
}

TEST(Quaternion, HamiltonProductComposesRightToLeft)
{
    const Quaternionf a = kSomeRotation;
    const Quaternionf b = AxisAngleToQuaternion(Vector3f::yAxis, 0.8f);
    Matrix4x4f ma, mb, mab;
    QuaternionToMatrix(a, ma);
    QuaternionToMatrix(b, mb);
    QuaternionToMatrix(a * b, mab);
    // The quaternion product follows the matrix order: a * b rotates by b first, then by a.
    ExpectMatrixNear(mab, ma * mb);
    // For a unit quaternion the conjugate is the inverse, so the product is the identity with w =
    // 1.
    const Quaternionf i = a * Conjugate(a);
    EXPECT_NEAR(i.w, 1.0f, 1e-6f);
    EXPECT_NEAR(i.x, 0.0f, 1e-6f);
}
