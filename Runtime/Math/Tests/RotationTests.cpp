/*
 * Checks that Euler angles, matrices and quaternions describe the same rotation when converted
 * into one another, and that the vector functions built around them give defined results for zero,
 * parallel and opposite input. Angles are in radians. General cases are compared within a
 * tolerance; where the direction of a turn is not determined by the input, the tests check
 * properties such as length and angle instead of one fixed answer.
 */
#include <gtest/gtest.h>

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"

namespace
{
    void ExpectRotatedNear(const Vector3f& a, const Vector3f& b, float eps = 1e-5f)
    {
        EXPECT_NEAR(a.x, b.x, eps);
        EXPECT_NEAR(a.y, b.y, eps);
        EXPECT_NEAR(a.z, b.z, eps);
    }

    // Compares signs too: q and -q fail here although they are the same rotation.
    void ExpectQuaternionNear(const Quaternionf& a, const Quaternionf& b, float eps = 1e-5f)
    {
        EXPECT_NEAR(a.x, b.x, eps);
        EXPECT_NEAR(a.y, b.y, eps);
        EXPECT_NEAR(a.z, b.z, eps);
        EXPECT_NEAR(a.w, b.w, eps);
    }

    // Reads raw row by row, so raw[5] becomes m(1, 2). Writing through operator() keeps this
    // independent of the order of m_Data.
    Matrix3x3f ToMatrix(float* raw)
    {
        Matrix3x3f m;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                m(r, c) = raw[r * 3 + c];
        return m;
    }

    // The tests pass unit vectors here; differing lengths are covered through
    // FromToQuaternionSafe.
    Matrix3x3f FromTo(const Vector3f& from, const Vector3f& to)
    {
        float raw[3][3];
        fromToRotation(from.GetPtr(), to.GetPtr(), raw);
        return ToMatrix(&raw[0][0]);
    }

    // A transpose that undoes m proves perpendicular unit axes, but a mirroring matrix passes that
    // too; the determinant of +1 rules it out.
    void ExpectRotation(const Matrix3x3f& m)
    {
        Matrix3x3f t = m;
        t.Transpose();
        EXPECT_TRUE((t * m).IsIdentity(1e-5f));
        EXPECT_NEAR(m.GetDeterminant(), 1.0f, 1e-5f);
    }
}

TEST(Euler, MatrixAndQuaternionAgreeOnAxisOrder)
{
    const Vector3f kAngles[] = {
        Vector3f(0.3f, 0.2f, 0.1f), Vector3f(-1.2f, 2.5f, 0.7f), Vector3f(1.5f, -3.0f, 4.0f), Vector3f(0, 0, 0)};
    for (const Vector3f& e : kAngles)
    {
        Matrix3x3f direct, viaQuaternion, rx, ry, rz;
        EulerToMatrix(e, direct);
        QuaternionToMatrix(EulerToQuaternion(e), viaQuaternion);
        rx.SetAxisAngle(Vector3f::xAxis, e.x);
        ry.SetAxisAngle(Vector3f::yAxis, e.y);
        rz.SetAxisAngle(Vector3f::zAxis, e.z);
        // Applied to a vector this turns about z first, then x, then y. Comparing both conversions
        // with the product catches a change of order that they share.
        const Matrix3x3f composed = ry * rx * rz;
        for (int i = 0; i < 9; ++i)
        {
            EXPECT_NEAR(direct.m_Data[i], viaQuaternion.m_Data[i], 1e-5f) << e.x << " " << e.y << " " << e.z;
            EXPECT_NEAR(direct.m_Data[i], composed.m_Data[i], 1e-5f);
        }
    }
}

TEST(Euler, MatrixToEulerRoundTripsAndWraps)
{
    struct Case { Vector3f in; Vector3f out; };
    // Angles come back in the range from 0 up to 2 pi, so -0.5 returns as about 5.783. The x
    // inputs stay within a quarter turn of 0, where the decomposition gives back the angles that
    // went in.
    const Case kCases[] = {
        {Vector3f(0.3f, 0.2f, 0.1f), Vector3f(0.3f, 0.2f, 0.1f)},
        {Vector3f(0.3f, -0.5f, 0.1f), Vector3f(0.3f, kTwoPI - 0.5f, 0.1f)},
        {Vector3f(-0.5f, 1.0f, -0.25f), Vector3f(kTwoPI - 0.5f, 1.0f, kTwoPI - 0.25f)},
    };
    for (const Case& c : kCases)
    {
        Matrix3x3f m;
        EulerToMatrix(c.in, m);
        Vector3f out;
        EXPECT_TRUE(MatrixToEuler(m, out));
        ExpectRotatedNear(out, c.out, 1e-5f);
        ExpectRotatedNear(QuaternionToEuler(EulerToQuaternion(c.in)), c.out, 1e-4f);
    }
}

TEST(Euler, GimbalLockIsReported)
{
    struct Case { float angle; float x; };
    // At a quarter turn about x, the y and z turns share one axis and cannot be told apart. The
    // result puts the whole turn in y and sets z to 0; -pi/2 is reported as 3 pi/2, about
    // 4.712389.
    const Case kCases[] = {{kHalfPI, kHalfPI}, {-kHalfPI, 4.712389f}};
    for (const Case& c : kCases)
    {
        Matrix3x3f m;
        m.SetAxisAngle(Vector3f::xAxis, c.angle);
        Vector3f out;
        // False signals the lock, not a failed conversion: out is still written and usable.
        EXPECT_FALSE(MatrixToEuler(m, out));
        EXPECT_NEAR(out.x, c.x, 1e-6f);
        EXPECT_EQ(out.z, 0.0f);
        // The angles written are still the rotation.
        Matrix3x3f back;
        EulerToMatrix(out, back);
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(back.m_Data[i], m.m_Data[i], 1e-5f);
    }
}

TEST(FromToRotation, ParallelAntiparallelAndGeneral)
{
    const Vector3f kVectors[] = {Vector3f::xAxis, Vector3f::yAxis, -Vector3f::zAxis, Normalize(Vector3f(1, 2, 3)),
                                 Normalize(Vector3f(1, 0.0001f, 0))};
    for (const Vector3f& v : kVectors)
    {
        EXPECT_TRUE(FromTo(v, v).IsIdentity(0.0f));
        // Opposite vectors leave the turning axis open, so the matrix itself is not pinned.
        // Negating all axes would also send v to -v, which is why ExpectRotation must follow.
        const Matrix3x3f halfTurn = FromTo(v, -v);
        ExpectRotatedNear(halfTurn.MultiplyVector3(v), -v);
        ExpectRotation(halfTurn);
    }
    const Vector3f from = Normalize(Vector3f(1, 2, 3)), to = Normalize(Vector3f(-2, 0.5f, 1));
    const Matrix3x3f m = FromTo(from, to);
    ExpectRotatedNear(m.MultiplyVector3(from), to);
    ExpectRotation(m);

    Matrix4x4f m4;
    m4.SetFromToRotation(from, to);
    ExpectRotatedNear(m4.MultiplyPoint3(from), to);
    // The 4x4 form must also clear the translation.
    EXPECT_EQ(m4.GetPosition(), Vector3f::zero);
    ExpectRotatedNear(RotateVectorByQuat(FromToQuaternion(from, to), from), to);
}

TEST(FromToRotation, SafeFormRejectsShortVectors)
{
    EXPECT_EQ(FromToQuaternionSafe(Vector3f::zero, Vector3f::xAxis), Quaternionf::identity());
    EXPECT_EQ(FromToQuaternionSafe(Vector3f::xAxis, Vector3f(0, 1e-6f, 0)), Quaternionf::identity());
    // Lengths 3 and 5 must not matter: the result still turns x onto z.
    ExpectRotatedNear(RotateVectorByQuat(FromToQuaternionSafe(Vector3f(3, 0, 0), Vector3f(0, 0, 5)), Vector3f::xAxis), Vector3f::zAxis);
}

TEST(MatrixToQuaternion, BranchesAndRoundTrip)
{
    // The diagonal is -1, 1, -1 and w is 0, so a conversion that divides by w cannot handle this
    // matrix.
    Matrix3x3f halfTurnY;
    halfTurnY.SetAxisAngle(Vector3f::yAxis, kPI);
    Quaternionf q;
    MatrixToQuaternion(halfTurnY, q);
    ExpectQuaternionNear(q, Quaternionf(0, 1, 0, 0), 1e-6f);

    // The largest component is w, x, y and z in turn, so a conversion that branches on the
    // dominant one takes a different path for each.
    const Quaternionf kRotations[] = {
        Normalize(Quaternionf(0.1f, 0.2f, 0.3f, 0.9f)), Normalize(Quaternionf(0.9f, 0.1f, -0.2f, 0.05f)),
        Normalize(Quaternionf(-0.1f, 0.8f, 0.3f, 0.1f)), Normalize(Quaternionf(0.2f, -0.3f, 0.9f, -0.1f))};
    for (const Quaternionf& r : kRotations)
    {
        Matrix4x4f m;
        QuaternionToMatrix(r, m);
        MatrixToQuaternion(m, q);
        EXPECT_TRUE(CompareApproximately(q, r, 1e-5f)) << r.x << " " << r.y << " " << r.z << " " << r.w;
        EXPECT_NEAR(Magnitude(q), 1.0f, 1e-6f);
    }
}

TEST(LookRotation, DegenerateInputsAndBasis)
{
    // Zeroed before each failing call, so an identity afterwards must have been written by the
    // function.
    Matrix3x3f m = Matrix3x3f::zero;
    EXPECT_FALSE(LookRotationToMatrix(Vector3f::zero, Vector3f::yAxis, &m));
    EXPECT_TRUE(m.IsIdentity(0.0f));
    m = Matrix3x3f::zero;
    EXPECT_FALSE(LookRotationToMatrix(Vector3f(0, 2, 0), Vector3f::yAxis, &m));
    EXPECT_TRUE(m.IsIdentity(0.0f));

    // Not unit length, but perpendicular to up, so y must map to itself.
    const Vector3f forward(1, 0, 1);
    ASSERT_TRUE(LookRotationToMatrix(forward, Vector3f::yAxis, &m));
    ExpectRotatedNear(m.MultiplyVector3(Vector3f::zAxis), Normalize(forward));
    ExpectRotatedNear(m.MultiplyVector3(Vector3f::yAxis), Vector3f::yAxis);
    ExpectRotation(m);

    // Unlike the matrix form, the quaternion form leaves its output alone on failure; these odd
    // values show whether it was touched.
    Quaternionf q(1, 2, 3, 4);
    EXPECT_FALSE(LookRotationToQuaternion(Vector3f::zero, Vector3f::yAxis, &q));
    EXPECT_EQ(q, Quaternionf(1, 2, 3, 4));
    ASSERT_TRUE(LookRotationToQuaternion(forward, Vector3f::yAxis, &q));
    ExpectRotatedNear(RotateVectorByQuat(q, Vector3f::zAxis), Normalize(forward));
}

TEST(QuaternionSlerp, ShortArcAndNormalisation)
{
    const Quaternionf q = Normalize(Quaternionf(0.3f, 0.1f, -0.4f, 0.8f));
    // The two ends are the same rotation, so the short arc has no length and the result stays at
    // q, even at t = 1 and beyond.
    for (float t : {0.0f, 0.25f, 0.5f, 1.0f, 1.5f})
        ExpectQuaternionNear(Slerp(q, -q, t), q, 1e-5f);

    const Quaternionf a = Quaternionf::identity();
    const Quaternionf b = AxisAngleToQuaternion(Vector3f::zAxis, kHalfPI);
    ExpectQuaternionNear(Slerp(a, b, 0.5f), AxisAngleToQuaternion(Vector3f::zAxis, kHalfPI * 0.5f), 1e-6f);
    // Unclamped: t = 2 carries on to a half turn.
    ExpectQuaternionNear(Slerp(a, b, 2.0f), AxisAngleToQuaternion(Vector3f::zAxis, kPI), 1e-5f);

    const Quaternionf close = AxisAngleToQuaternion(Vector3f::xAxis, 0.2f);
    const Quaternionf mid = Slerp(a, close, 0.5f);
    // A plain blend of the two would be slightly too short, about 0.9988, unless normalised.
    EXPECT_NEAR(Magnitude(mid), 1.0f, 1e-6f);
    EXPECT_NEAR(AngularDistance(a, mid), 0.1f, 1e-4f);
    // Both signs are one rotation, so the distance is 0 and not a full turn.
    EXPECT_NEAR(AngularDistance(b, -b), 0.0f, 1e-3f);
    EXPECT_NEAR(AngularDistance(a, b), kHalfPI, 1e-5f);
}

TEST(VectorFunctions, OrthoNormalizeFallbacks)
{
    // A zero u has no direction and falls back to the x axis.
    Vector3f u(0, 0, 0), v(0, 3, 0);
    OrthoNormalize(&u, &v);
    EXPECT_EQ(u, Vector3f::xAxis);
    EXPECT_EQ(v, Vector3f::yAxis);

    // v is parallel to u, so nothing remains once the part along u is removed, and a perpendicular
    // vector is used instead.
    u = Vector3f(0, 0, 2);
    v = Vector3f(0, 0, 5);
    OrthoNormalize(&u, &v);
    EXPECT_EQ(v, OrthoNormalVectorFast(Vector3f::zAxis));
    EXPECT_NEAR(Dot(u, v), 0.0f, 1e-6f);

    u = Vector3f(2, 0, 0);
    v = Vector3f(1, 1, 0);
    // w lies in the plane of u and v, so it is replaced by their cross product, x cross y = z.
    Vector3f w(3, 3, 0);
    OrthoNormalize(&u, &v, &w);
    EXPECT_EQ(u, Vector3f::xAxis);
    ExpectRotatedNear(v, Vector3f::yAxis);
    ExpectRotatedNear(w, Vector3f::zAxis);

    u = Vector3f(1, 2, 3);
    v = Vector3f(-1, 0.5f, 2);
    w = Vector3f(0.3f, -2, 1);
    // Copies are taken first because both functions work in place. For independent vectors the
    // fast form must match the full one.
    Vector3f fu = u, fv = v, fw = w;
    OrthoNormalize(&u, &v, &w);
    OrthoNormalizeFast(&fu, &fv, &fw);
    ExpectRotatedNear(u, fu);
    ExpectRotatedNear(v, fv);
    ExpectRotatedNear(w, fw);
    EXPECT_NEAR(Dot(u, v), 0.0f, 1e-6f);
    EXPECT_NEAR(Dot(u, w), 0.0f, 1e-6f);
    EXPECT_NEAR(Dot(v, w), 0.0f, 1e-6f);

    Matrix3x3f m;
    // The determinant is 0.5 * (2 * 3 - 0.1 * 0.2) = 2.99. It has to be positive, since
    // orthonormalising keeps the handedness and ExpectRotation wants +1.
    m.SetBasis(Vector3f(2, 0.1f, 0), Vector3f(0.2f, 3, 0), Vector3f(0, 0.1f, 0.5f));
    OrthoNormalize(m);
    ExpectRotation(m);
}

TEST(VectorFunctions, OrthoNormalVectorIsPerpendicularUnit)
{
    // All three axes are included because a function that always crossed with one fixed axis would
    // yield zero for that axis.
    const Vector3f kNormals[] = {Vector3f::xAxis, Vector3f::yAxis, Vector3f::zAxis, Normalize(Vector3f(1, 1, 1)),
                                 Normalize(Vector3f(0.1f, -0.2f, -0.97f))};
    for (const Vector3f& n : kNormals)
    {
        const Vector3f p = OrthoNormalVectorFast(n);
        EXPECT_NEAR(Dot(p, n), 0.0f, 1e-6f);
        EXPECT_NEAR(Magnitude(p), 1.0f, 1e-6f);
    }
}

TEST(VectorFunctions, NormalizeRobust)
{
    struct Case { Vector3f in; Vector3f out; float invLength; };
    // Lengths too small to use count as zero and give the y axis with an inverse length of 0. For
    // 1e20 the squares reach 1e40, beyond the float range, so the length cannot be taken directly.
    const Case kCases[] = {
        {Vector3f(0, 0, 0), Vector3f(0, 1, 0), 0.0f},
        {Vector3f(1e-30f, 0, 0), Vector3f(0, 1, 0), 0.0f},
        {Vector3f(3, 4, 0), Vector3f(0.6f, 0.8f, 0), 0.2f},
        {Vector3f(0, 0, -2), Vector3f(0, 0, -1), 0.5f},
        {Vector3f(-1e20f, 1e20f, 0), Vector3f(-0.70710677f, 0.70710677f, 0), 0.70710677e-20f},
        {Vector3f(1e-6f, 5, 1e-6f), Vector3f(0, 1, 0), 0.2f},
    };
    for (const Case& c : kCases)
    {
        float inv = -1.0f;
        const Vector3f out = NormalizeRobust(c.in, inv);
        ExpectRotatedNear(out, c.out, 1e-6f);
        // The tolerance scales with the expected value, so an expected 0 must be met exactly.
        EXPECT_NEAR(inv, c.invLength, c.invLength * 1e-5f) << c.in.x << " " << c.in.y << " " << c.in.z;
        EXPECT_EQ(NormalizeRobust(c.in), out);
    }
}

TEST(VectorFunctions, MoveAndRotateTowards)
{
    // The step of 5 is longer than the distance of 1, so the move stops at the target.
    EXPECT_EQ(MoveTowards(Vector3f(0, 0, 0), Vector3f(1, 0, 0), 5.0f), Vector3f(1, 0, 0));
    ExpectRotatedNear(MoveTowards(Vector3f(0, 0, 0), Vector3f(10, 0, 0), 2.5f), Vector3f(2.5f, 0, 0));

    // Opposite directions: turned by exactly maxAngle.
    const Vector3f turned = RotateTowards(Vector3f(2, 0, 0), Vector3f(-2, 0, 0), 0.5f, 0.0f);
    EXPECT_NEAR(std::acos(Dot(Normalize(turned), Vector3f::xAxis)), 0.5f, 1e-5f);
    EXPECT_NEAR(Magnitude(turned), 2.0f, 1e-5f);

    // Angle and length have separate limits: the turn is 0.25 and the length goes from 1 to 1.5 on
    // its way to 3.
    const Vector3f step = RotateTowards(Vector3f(1, 0, 0), Vector3f(0, 3, 0), 0.25f, 0.5f);
    ExpectRotatedNear(step, Vector3f(std::cos(0.25f), std::sin(0.25f), 0) * 1.5f);
    const Vector3f arrived = RotateTowards(Vector3f(1, 0, 0), Vector3f(0, 3, 0), 10.0f, 10.0f);
    ExpectRotatedNear(arrived, Vector3f(0, 3, 0));
    // Parallel directions fall back to a straight move of the length.
    ExpectRotatedNear(RotateTowards(Vector3f(1, 0, 0), Vector3f(4, 0, 0), 1.0f, 1.0f), Vector3f(2, 0, 0));
    // A zero start has no direction to turn from, so it moves straight by 1 as well.
    ExpectRotatedNear(RotateTowards(Vector3f::zero, Vector3f(0, 4, 0), 1.0f, 1.0f), Vector3f(0, 1, 0));
}

TEST(VectorFunctions, VectorSlerp)
{
    // Direction and length are blended apart: 45 degrees between the axes, and a length halfway
    // from 2 to 4.
    ExpectRotatedNear(Slerp(Vector3f(2, 0, 0), Vector3f(0, 4, 0), 0.5f), Vector3f(0.70710677f, 0.70710677f, 0) * 3.0f);
    // With a zero vector the blend is linear: 0.25 * 4 = 1.
    ExpectRotatedNear(Slerp(Vector3f::zero, Vector3f(0, 4, 0), 0.25f), Vector3f(0, 1, 0));
    ExpectRotatedNear(Slerp(Vector3f(1, 0, 0), Vector3f(3, 0, 0), 0.5f), Vector3f(2, 0, 0));
    // A linear blend would pass through zero here. The plane of the turn is open, so the test asks
    // for a unit vector perpendicular to x.
    const Vector3f half = Slerp(Vector3f(1, 0, 0), Vector3f(-1, 0, 0), 0.5f);
    EXPECT_NEAR(Dot(half, Vector3f::xAxis), 0.0f, 1e-5f);
    EXPECT_NEAR(Magnitude(half), 1.0f, 1e-5f);
}
