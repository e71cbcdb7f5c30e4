/*
 * Checks frustum corner extraction, bounding spheres, the focused light hull, projected hull
 * bounds and spot light corner points against values that can be worked out by hand. The tests
 * build their inputs from cubes and 90 degree projections, so expected corners are small whole
 * numbers. Degenerate input gets its own cases: a zero w, coincident near and far planes, coplanar
 * points and a frustum outside the scene. Within a test the arrays are reused, so the order of the
 * blocks matters.
 */
#include <gtest/gtest.h>

#include "Runtime/Geometry/BoundingUtils.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"

namespace
{
    // Compares each axis on its own with an absolute tolerance, so a failure names the axis that
    // is off.
    void ExpectBoundsVectorNear(const Vector3f& a, const Vector3f& b, float eps = 1e-4f)
    {
        EXPECT_NEAR(a.x, b.x, eps);
        EXPECT_NEAR(a.y, b.y, eps);
        EXPECT_NEAR(a.z, b.z, eps);
    }

    // Fills eight corners in the order of CalculateVertices. The first test compares them index by
    // index with GetFrustumPoints, so both must keep the same corner order.
    void CubeFrustum(Vector3f* frustum, float halfSize, const Vector3f& center)
    {
        MinMaxAABB(center - Vector3f::one * halfSize, center + Vector3f::one * halfSize).CalculateVertices(frustum);
    }
}

TEST(BoundingUtils, FrustumPointsAndPortions)
{
    Vector3f frustum[8];
    // The identity maps the clip cube from -1 to 1 onto itself, hence the comparison with a cube
    // of half size 1.
    GetFrustumPoints(Matrix4x4f::identity, frustum);
    Vector3f cube[8];
    CubeFrustum(cube, 1.0f, Vector3f::zero);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(frustum[i], cube[i]) << i;

    // Through a real inverse projection the near corners land on the near plane.
    Matrix4x4f projection, inverse;
    // At 90 degrees and aspect 1 the half width equals the distance. Near 1 gives corner 0 at (-1,
    // -1, -1) and far 10 gives corner 6 at (10, 10, -10), looking down negative z.
    projection.SetPerspective(90.0f, 1.0f, 1.0f, 10.0f);
    ASSERT_TRUE(InvertMatrix4x4_Full(projection.m_Data, inverse.m_Data));
    GetFrustumPoints(inverse, frustum);
    ExpectBoundsVectorNear(frustum[0], Vector3f(-1, -1, -1));
    ExpectBoundsVectorNear(frustum[6], Vector3f(10, 10, -10), 1e-3f);

    Matrix4x4f degenerate = Matrix4x4f::identity;
    // With this element zero the whole bottom row is zero, so w is 0 for all eight corners. The
    // expected answer is the zero vector, not the infinities a plain divide would give.
    degenerate.Get(3, 3) = 0.0f;
    GetFrustumPoints(degenerate, frustum);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(frustum[i], Vector3f::zero);

    // The degenerate case overwrote the corners, so they are rebuilt before portions are taken
    // from them.
    GetFrustumPoints(inverse, frustum);
    Vector3f portion[8];
    GetFrustumPortion(frustum, 0.0f, 1.0f, portion);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(portion[i], frustum[i]);
    // Equal fractions collapse the portion to one slice. Corner 0 runs from z = -1 to z = -10, so
    // its halfway point is at -5.5, and entries i and i + 4 coincide.
    GetFrustumPortion(frustum, 0.5f, 0.5f, portion);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(portion[i], portion[i + 4]);
        ExpectBoundsVectorNear(portion[i], (frustum[i] + frustum[i + 4]) * 0.5f);
    }
}

TEST(BoundingUtils, Spheres)
{
    Vector3f cube[8];
    CubeFrustum(cube, 1.0f, Vector3f::zero);
    Vector3f center;
    float radius;
    CalculateBoundingSphereFromFrustumPoints(cube, center, radius);
    ExpectBoundsVectorNear(center, Vector3f::zero);
    // A corner of the cube is (1, 1, 1) away from the centre, which is sqrt(3).
    EXPECT_NEAR(radius, Sqrt(3.0f), 1e-5f);

    // Each point is the centre (1, 2, 1) moved by 2 along +x, +y, +z or -x, so the radius must
    // come out as 2.
    const Vector3f onSphere[4] = {Vector3f(3, 2, 1), Vector3f(1, 4, 1), Vector3f(1, 2, 3), Vector3f(-1, 2, 1)};
    CalculateSphereFrom4Points(onSphere, center, radius);
    ExpectBoundsVectorNear(center, Vector3f(1, 2, 1));
    EXPECT_NEAR(radius, 2.0f, 1e-4f);

    // Coplanar points have no sphere through them: the result still encloses them.
    const Vector3f flat[4] = {Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(0, 2, 0), Vector3f(2, 2, 0)};
    CalculateSphereFrom4Points(flat, center, radius);
    ASSERT_TRUE(IsFinite(center) && IsFinite(radius));
    for (const Vector3f& p : flat)
        EXPECT_LE(Magnitude(p - center), radius + 1e-5f);

    // A flat frustum (near = far) goes through the same path.
    Vector3f slab[8];
    // Dropping z leaves four distinct positions, each present twice.
    for (int i = 0; i < 8; ++i)
        slab[i] = Vector3f(cube[i].x, cube[i].y, 0.0f);
    CalculateBoundingSphereFromFrustumPoints(slab, center, radius);
    ASSERT_TRUE(IsFinite(center) && IsFinite(radius));
}

TEST(BoundingUtils, FocusedLightHull)
{
    const MinMaxAABB scene(Vector3f(-10, -10, -10), Vector3f(10, 10, 10));
    // The light points mostly down, so the way back towards it climbs to the top of the scene.
    const Vector3f lightDir = Normalize(Vector3f(0.2f, -1, 0.1f));
    Vector3f frustum[8];

    std::vector<Vector3f> points;
    // This cube spans x from 49 to 51 while the scene ends at 10, so no hull is left.
    CubeFrustum(frustum, 1.0f, Vector3f(50, 0, 0));
    CalculateFocusedLightHull(frustum, lightDir, scene, points);
    EXPECT_TRUE(points.empty());

    CubeFrustum(frustum, 1.0f, Vector3f::zero);
    CalculateFocusedLightHull(frustum, lightDir, scene, points);
    // The loop below reads entries in pairs, so the size has to be right before it runs. 48
    // entries are 24 pairs.
    ASSERT_EQ(points.size(), 48u);
    for (size_t i = 0; i < points.size(); i += 2)
    {
        EXPECT_TRUE(MinMaxAABB(Vector3f(-1, -1, -1), Vector3f(1, 1, 1)).IsInside(points[i]));
        // The second point is where the way towards the light leaves the scene.
        const Vector3f exit = points[i + 1];
        // Going from the exit point back to the hull point must follow lightDir, which proves that
        // the exit lies on the side the light comes from.
        const Vector3f back = Normalize(points[i] - exit);
        ExpectBoundsVectorNear(back, lightDir, 1e-4f);
        // Rays leave through the top face: climbing 11 units from y = -1 shifts x by -2.2 and z by
        // -1.1, far from the side faces at 10.
        EXPECT_NEAR(exit.y, 10.0f, 1e-3f);
    }

    // A frustum sticking out of the scene is cut to it.
    points.clear();
    // The cube spans x from 5 to 13, so the scene face at x = 10 cuts through it.
    CubeFrustum(frustum, 4.0f, Vector3f(9, 0, 0));
    CalculateFocusedLightHull(frustum, lightDir, scene, points);
    ASSERT_FALSE(points.empty());
    for (size_t i = 0; i < points.size(); i += 2)
        EXPECT_LE(points[i].x, 10.0f + 1e-4f);
}

TEST(BoundingUtils, HullBoundsAndSpotLight)
{
    Matrix4x4f projection;
    projection.SetPerspective(90.0f, 1.0f, 1.0f, 100.0f);
    // A wide quad in front of the camera and one crossing the camera plane.
    const Vector3f quads[8] = {Vector3f(-50, -50, -5), Vector3f(50, -50, -5), Vector3f(50, 50, -5), Vector3f(-50, 50, -5),
                               Vector3f(-1, 0, 2), Vector3f(1, 0, 2), Vector3f(1, 0, -300), Vector3f(-1, 0, -300)};
    // The quads lie back to back in one array, and the counts tell where one ends and the next
    // begins.
    const unsigned char counts[2] = {4, 4};
    const Plane nearPlane(0, 0, -1, -1); // in front when z <= -1
    MinMaxAABB bounds;
    CalcHullBounds(quads, counts, 2, nearPlane, projection, bounds);
    // At z = -5 the first quad's x of 50 projects to 10, so exactly 1 here shows that x is clamped
    // to the screen.
    EXPECT_EQ(bounds.m_Min.x, -1.0f);
    EXPECT_EQ(bounds.m_Max.x, 1.0f);
    EXPECT_GE(bounds.m_Min.y, -1.0f);
    EXPECT_LE(bounds.m_Max.y, 1.0f);
    // The second quad reaches z = -300, beyond the far plane at 100, so its depth passes 1.
    EXPECT_GT(bounds.m_Max.z, 1.0f) << "depth is not clamped";

    Matrix4x4f light;
    light.SetTR(Vector3f(1, 2, 3), AxisAngleToQuaternion(Vector3f::yAxis, kHalfPI));
    SpotLightBounds spot;
    CalculateSpotLightBounds(10.0f, 1.0f, light, spot);
    // Entry 0 is the tip, at the light's position. Entries 1 to 4 are the base corners, in the
    // order of kLocal.
    ExpectBoundsVectorNear(spot.points[0], Vector3f(1, 2, 3));
    // For the arguments 10 and 1 the base sits 10 along local z with a half width of 10.
    const Vector3f kLocal[4] = {Vector3f(-10, -10, 10), Vector3f(10, -10, 10), Vector3f(10, 10, 10), Vector3f(-10, 10, 10)};
    for (int i = 0; i < 4; ++i)
        ExpectBoundsVectorNear(spot.points[i + 1], light.MultiplyPoint3(kLocal[i]));
}
