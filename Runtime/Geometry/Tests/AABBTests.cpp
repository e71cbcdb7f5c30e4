/*
 * Checks the two box types and their free functions against hand-worked values and against each
 * other: corner order, containment, growth, closest point, distance and transforms. Transformed
 * boxes are mostly compared within a tolerance, since rotation brings rounding.
 */
#include <gtest/gtest.h>

#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"

namespace
{
    void ExpectVectorNear(const Vector3f& a, const Vector3f& b, float eps = 1e-5f)
    {
        EXPECT_NEAR(a.x, b.x, eps);
        EXPECT_NEAR(a.y, b.y, eps);
        EXPECT_NEAR(a.z, b.z, eps);
    }

    // The second argument is a half-size, so this box spans -1 to 1 on each axis.
    const AABB kUnit(Vector3f::zero, Vector3f::one);
}

TEST(AABB, CornerOrders)
{
    const AABB box(Vector3f(1, 2, 3), Vector3f(1, 2, 3));
    Vector3f v[8];
    box.CalculateVertices(v);
    // Bit 0 of the corner index picks x, bit 1 picks y and bit 2 picks z: corner 5 is (2, 0, 6).
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(v[i], Vector3f(i & 1 ? 2.0f : 0.0f, i & 2 ? 4.0f : 0.0f, i & 4 ? 6.0f : 0.0f)) << i;

    const MinMaxAABB mm(Vector3f(0, 0, 0), Vector3f(2, 4, 6));
    mm.CalculateVertices(v);
    // This type goes around each z face instead: corner 2 is (2, 4, 0) here but (0, 4, 0) in the
    // order above, so corner indices do not carry over between the types.
    const Vector3f kExpected[8] = {Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(2, 4, 0), Vector3f(0, 4, 0),
                                   Vector3f(0, 0, 6), Vector3f(2, 0, 6), Vector3f(2, 4, 6), Vector3f(0, 4, 6)};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(v[i], kExpected[i]) << i;
}

TEST(AABB, InsideContainmentAndGrowth)
{
    const MinMaxAABB mm(Vector3f(-1, -1, -1), Vector3f(1, 1, 1));
    struct Case { Vector3f p; bool inside; };
    // Points on a face or edge count as inside, and 1.0001 shows that there is no slack beyond it.
    const Case kCases[] = {{Vector3f(1, 0, 0), true}, {Vector3f(1, 1, -1), true}, {Vector3f(1.0001f, 0, 0), false}, {Vector3f(0, 0, 0), true}};
    for (const Case& c : kCases)
    {
        EXPECT_EQ(kUnit.IsInside(c.p), c.inside) << c.p.x;
        EXPECT_EQ(mm.IsInside(c.p), c.inside) << c.p.x;
    }
    EXPECT_TRUE(IsContainedInAABB(kUnit, kUnit));
    // Here the far x face lies at 0.5 + 0.5 = 1, touching the outer box, which still counts as
    // contained; the next box reaches 1.1 and does not.
    EXPECT_TRUE(IsContainedInAABB(AABB(Vector3f(0.5f, 0, 0), Vector3f(0.5f, 1, 1)), kUnit));
    EXPECT_FALSE(IsContainedInAABB(AABB(Vector3f(0.6f, 0, 0), Vector3f(0.5f, 1, 1)), kUnit));

    // A default box is invalid until something is added; the first point then becomes both of its
    // corners.
    MinMaxAABB grown;
    EXPECT_FALSE(grown.IsValid());
    grown.Encapsulate(Vector3f(1, -2, 3));
    EXPECT_EQ(grown.m_Min, Vector3f(1, -2, 3));
    EXPECT_EQ(grown.m_Max, Vector3f(1, -2, 3));
    grown.Encapsulate(MinMaxAABB(Vector3f(-1, 0, 0), Vector3f(0, 5, 1)));
    EXPECT_EQ(grown.m_Min, Vector3f(-1, -2, 0));
    EXPECT_EQ(grown.m_Max, Vector3f(1, 5, 3));
    const AABB asBox(grown);
    // On y the box runs from -2 to 5, giving centre 1.5 and half-size 3.5.
    EXPECT_EQ(asBox.m_Center, Vector3f(0, 1.5f, 1.5f));
    EXPECT_EQ(asBox.m_Extent, Vector3f(1, 3.5f, 1.5f));
}

TEST(AABB, ClosestPointAndDistance)
{
    // The expected point is the input clamped on each axis: (2, -3, 0.5) becomes (1, -1, 0.5), at
    // squared distance 1 + 4 = 5.
    struct Case { Vector3f p; Vector3f closest; float sqrDistance; };
    const Case kCases[] = {
        {Vector3f(3, 0, 0), Vector3f(1, 0, 0), 4.0f},
        {Vector3f(0.5f, -0.25f, 0.9f), Vector3f(0.5f, -0.25f, 0.9f), 0.0f},
        {Vector3f(2, -3, 0.5f), Vector3f(1, -1, 0.5f), 5.0f},
        {Vector3f(1, 1, 1), Vector3f(1, 1, 1), 0.0f},
    };
    for (const Case& c : kCases)
    {
        Vector3f closest;
        // No squared distance is negative, so an output left unwritten fails the comparison.
        float sqrDistance = -1.0f;
        CalculateClosestPoint(c.p, kUnit, closest, sqrDistance);
        EXPECT_EQ(closest, c.closest);
        EXPECT_EQ(sqrDistance, c.sqrDistance);
        EXPECT_EQ(CalculateSqrDistance(c.p, kUnit), c.sqrDistance);
    }
}

TEST(AABB, Transforms)
{
    const Quaternionf rotation = AxisAngleToQuaternion(Vector3f::zAxis, kPI / 4.0f);
    const AABB flat(Vector3f::zero, Vector3f(1, 1, 0));
    AABB rotated;
    TransformAABB(flat, Vector3f::zero, rotation, rotated);
    // Turning the square by 45 degrees puts its corners on the axes, at a distance of sqrt(1 + 1)
    // from the centre.
    ExpectVectorNear(rotated.m_Extent, Vector3f(Sqrt(2.0f), Sqrt(2.0f), 0));

    // Fast and slow agree for affine matrices, shear included.
    Matrix4x4f m;
    // The uneven scale with a mirrored y, and the term added next, take the matrix beyond plain
    // rotation and translation.
    m.SetTRS(Vector3f(1, -2, 3), Normalize(Quaternionf(0.3f, 0.1f, -0.2f, 0.9f)), Vector3f(2, -0.5f, 1.5f));
    m.Get(0, 1) += 0.7f;
    const AABB box(Vector3f(0.5f, 1, -1), Vector3f(1, 2, 0.5f));
    AABB fast, slow;
    TransformAABB(box, m, fast);
    TransformAABBSlow(box, m, slow);
    ExpectVectorNear(fast.m_Center, slow.m_Center);
    ExpectVectorNear(fast.m_Extent, slow.m_Extent);
    EXPECT_EQ(RotateExtents(box.m_Extent, m), fast.m_Extent);

    Matrix4x4f trMatrix;
    const Vector3f position(4, 5, 6);
    trMatrix.SetTR(position, rotation);
    AABB viaQuaternion, viaMatrix;
    TransformAABB(box, position, rotation, viaQuaternion);
    TransformAABB(box, trMatrix, viaMatrix);
    ExpectVectorNear(viaQuaternion.m_Center, viaMatrix.m_Center);
    ExpectVectorNear(viaQuaternion.m_Extent, viaMatrix.m_Extent);

    AABB back;
    InverseTransformAABB(viaQuaternion, position, rotation, back);
    ExpectVectorNear(back.m_Center, box.m_Center);
    // Each rotation wraps the turned box in a new axis-aligned one, so a round trip restores the
    // centre but can enlarge the extent. Hence the test for containment rather than equality; the
    // padding absorbs rounding.
    const AABB tolerant(back.m_Center, back.m_Extent + Vector3f(1e-5f, 1e-5f, 1e-5f));
    EXPECT_TRUE(IsContainedInAABB(box, tolerant));

    MinMaxAABB mm(box), mmOut;
    TransformAABBSlow(mm, m, mmOut);
    ExpectVectorNear(mmOut.m_Min, slow.GetMin());
    ExpectVectorNear(mmOut.m_Max, slow.GetMax());
}
