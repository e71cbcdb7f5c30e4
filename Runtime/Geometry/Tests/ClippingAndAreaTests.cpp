/*
 * Pins down polygon clipping, area estimates and the triangle-triangle test, including the order
 * of output vertices and what is left in the output arguments. Clipping runs against the plane x =
 * 0, so a vertex's side is the sign of its x. The area tests compare the variants that take field
 * of view and screen size with those that take precomputed factors. Triangle intersections are
 * checked by geometric membership, since the order of the segment ends is not part of what is
 * tested.
 */
#include <gtest/gtest.h>

#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/AreaEstimates.h"
#include "Runtime/Geometry/PolygonClipping.h"
#include "Runtime/Geometry/TriTriIntersect.h"

namespace
{
    const Plane kRightOfYAxis(1, 0, 0, 0); // keeps x >= 0

    // Accepts a point that lies in the triangle's plane and on the inner side of its three edges,
    // borders included.
    bool OnTriangle(const Vector3f& p, const Vector3f& a, const Vector3f& b, const Vector3f& c)
    {
        const Vector3f n = Cross(b - a, c - a);
        // The normal is not unit length, so the limit is scaled by its length. This makes 1e-4 a
        // real distance from the plane.
        if (Abs(Dot(n, p - a)) > 1e-4f * Magnitude(n))
            return false;
        // Each term is positive when p is on the inner side of that edge. Reversing the winding
        // flips n as well, so the signs hold for both windings.
        const float e0 = Dot(Cross(b - a, p - a), n), e1 = Dot(Cross(c - b, p - b), n), e2 = Dot(Cross(a - c, p - c), n);
        return e0 >= -1e-5f && e1 >= -1e-5f && e2 >= -1e-5f;
    }
}

TEST(PolygonClipping, ClipPolysByPlane)
{
    const Vector3f triangle[3] = {Vector3f(1, 0, 0), Vector3f(2, 0, 0), Vector3f(1, 1, 0)};
    Vector3f out[8], cuts[8];
    // The stale 99 shows that the call sets outCount itself, while cutCount is handed in as a
    // running total.
    unsigned char outCount = 99, cutCount = 0;
    EXPECT_TRUE(ClipPolysByPlane(3, triangle, kRightOfYAxis, &outCount, out, &cutCount, cuts));
    ASSERT_EQ(outCount, 3);
    // The output starts with the second input vertex and ends with the first: 1, 2, 0. The polygon
    // is rotated but its winding stays.
    EXPECT_EQ(out[0], triangle[1]);
    EXPECT_EQ(out[1], triangle[2]);
    EXPECT_EQ(out[2], triangle[0]);
    EXPECT_EQ(cutCount, 0);

    const Vector3f behind[3] = {Vector3f(-1, 0, 0), Vector3f(-2, 0, 0), Vector3f(-1, 1, 0)};
    EXPECT_FALSE(ClipPolysByPlane(3, behind, kRightOfYAxis, &outCount, out, &cutCount, cuts));
    EXPECT_EQ(outCount, 0);
    // Two vertices are no polygon. The call fails even though both are in front, and still resets
    // outCount.
    EXPECT_FALSE(ClipPolysByPlane(2, triangle, kRightOfYAxis, &outCount, out, &cutCount, cuts));
    EXPECT_EQ(outCount, 0);

    const Vector3f square[4] = {Vector3f(-1, -1, 0), Vector3f(1, -1, 0), Vector3f(1, 1, 0), Vector3f(-1, 1, 0)};
    // Starting at 5, the two new cut points land in slots 5 and 6 of the eight, and the count ends
    // at 7.
    cutCount = 5; // counts on from what is there
    EXPECT_TRUE(ClipPolysByPlane(4, square, kRightOfYAxis, &outCount, out, &cutCount, cuts + 0));
    EXPECT_EQ(outCount, 4);
    EXPECT_EQ(cutCount, 7);
    for (int i = 0; i < outCount; ++i)
        EXPECT_GE(out[i].x, 0.0f);
    // Cut points follow the walk round the square: first the edge from vertex 0 to 1, then the
    // edge from vertex 2 to 3.
    EXPECT_EQ(cuts[5], Vector3f(0, -1, 0));
    EXPECT_EQ(cuts[6], Vector3f(0, 1, 0));

    // A vertex on the plane after one behind: the crossing at it is output and cut, then the vertex.
    const Vector3f touching[3] = {Vector3f(-1, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 0, 0)};
    // The distances are -1, 0 and 1, so the first edge gives a crossing at (0, 1, 0) and then that
    // vertex again. Code that uses the result has to cope with repeated vertices.
    cutCount = 0;
    EXPECT_TRUE(ClipPolysByPlane(3, touching, kRightOfYAxis, &outCount, out, &cutCount, cuts));
    ASSERT_EQ(outCount, 4);
    EXPECT_EQ(out[0], Vector3f(0, 1, 0));
    EXPECT_EQ(out[1], Vector3f(0, 1, 0));
    EXPECT_EQ(out[2], Vector3f(1, 0, 0));
    EXPECT_EQ(out[3], Vector3f(0, 0, 0));
    EXPECT_EQ(cutCount, 2);
}

TEST(PolygonClipping, ClipPolygonAgainstPlaneWithTolerance)
{
    signed char scratch[8];
    Vector3f out[8];
    // The distances 0.0005, -0.0009 and 0 all count as on the plane. The triangle comes back whole
    // and the vertex at -0.0009 is not moved.
    const Vector3f nearlyOn[3] = {Vector3f(0.0005f, 0, 0), Vector3f(-0.0009f, 1, 0), Vector3f(0, 0, 1)};
    ASSERT_EQ(ClipPolygonAgainstPlane(3, nearlyOn, kRightOfYAxis, scratch, out), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(out[i], nearlyOn[i]);

    // Two vertices are clearly behind and the third touches the plane. With none in front the
    // result is empty, unlike the triangle above where none is behind either.
    const Vector3f behind[3] = {Vector3f(-1, 0, 0), Vector3f(-1, 1, 0), Vector3f(0, 0, 0)};
    EXPECT_EQ(ClipPolygonAgainstPlane(3, behind, kRightOfYAxis, scratch, out), 0);

    const Vector3f square[4] = {Vector3f(-1, -1, 0), Vector3f(1, -1, 0), Vector3f(1, 1, 0), Vector3f(-1, 1, 0)};
    ASSERT_EQ(ClipPolygonAgainstPlane(4, square, kRightOfYAxis, scratch, out), 4);
    // The crossing on the first edge takes the place of vertex 0, so the output begins at (0, -1,
    // 0).
    const Vector3f kExpected[4] = {Vector3f(0, -1, 0), Vector3f(1, -1, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0)};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(out[i].x, kExpected[i].x, 1e-6f) << i;
        EXPECT_NEAR(out[i].y, kExpected[i].y, 1e-6f) << i;
    }
}

TEST(AreaEstimates, TrianglesAndBoxes)
{
    // Clockwise order, with y up, is positive. Swapping two vertices flips the sign.
    EXPECT_EQ(SignedTriangleArea2D(Vector2f(0, 0), Vector2f(0, 1), Vector2f(1, 0)), 0.5f);
    EXPECT_EQ(SignedTriangleArea2D(Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1)), -0.5f);
    const Vector3f tri[3] = {Vector3f(0, 0, 5), Vector3f(0, 1, 5), Vector3f(1, 0, 5)};
    // The array form works on x and y; the shared z of 5 does not matter.
    EXPECT_EQ(SignedTriangleArea2D(tri), 0.5f);
    EXPECT_NEAR(TriangleArea3D(Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(0, 0, 3)), 3.0f, 1e-6f);

    Vector3f cube[8];
    AABB(Vector3f(0.5f, 0.5f, 0.5f), Vector3f(0.5f, 0.5f, 0.5f)).CalculateVertices(cube);
    // The box runs from 0 to 1 on each axis, so its outline in xy has area 1 and the expected
    // value is twice that.
    EXPECT_FLOAT_EQ(CalculateProjectedBoxArea2D(cube), 2.0f);

    // With A = 0 and B = 1 the scale is k / |p|.
    Vector3f far[8], nearer[8];
    AABB(Vector3f(0, 0, 10), Vector3f(1, 1, 1)).CalculateVertices(far);
    AABB(Vector3f(0, 0, 5), Vector3f(1, 1, 1)).CalculateVertices(nearer);
    const float farArea = CalculateBoxAreaRadialFrustum2(far, 1.0f, 0.0f, 100.0f);
    // Halving the distance doubles the scale and so gives roughly four times the area. 3.5 leaves
    // room because the corners do not halve their distance exactly.
    EXPECT_GT(CalculateBoxAreaRadialFrustum2(nearer, 1.0f, 0.0f, 100.0f), 3.5f * farArea);
    EXPECT_EQ(far[0], Vector3f(-1, -1, 9)) << "corners are not modified";

    const float fov = 60.0f, zNear = 0.5f, zFar = 100.0f, screen = 1000.0f;
    // With near 0.5 and far 100 this gives b = 100.5 / 99.5, about 1.0101, and a = 100 / 99.5,
    // about 1.005.
    const float b = (zNear + zFar) / (zFar - zNear), a = 2 * zNear * zFar / (zFar - zNear);
    // Half of the 60 degree field of view is 30 degrees, and its cotangent times half the screen
    // is about 866.
    const float k = float(1.0 / std::tan(30.0 * 3.14159265358979 / 180.0) * screen * 0.5);
    EXPECT_NEAR(CalculateBoxAreaRadialFrustum(far, fov, zNear, zFar, screen), CalculateBoxAreaRadialFrustum2(far, b, a, k), 1e-2f);

    Vector3f triangle[3] = {Vector3f(0, 0, 10), Vector3f(1, 0, 10), Vector3f(0, 1, 10)};
    // At distance 10 the scale is about 866 / 11.1 = 78, so a triangle of area 0.5 covers about
    // 3040.
    const float s = k / (10.0f * b + a);
    // The 5 percent margin is for the two outer vertices, which are sqrt(101) away and not 10.
    EXPECT_NEAR(CalculateTriangleAreaRadialFrustum2(triangle, b, a, k), 0.5f * s * s, 0.5f * s * s * 0.05f);
    EXPECT_NEAR(CalculateTriangleAreaRadialFrustum(triangle, fov, zNear, zFar, screen), CalculateTriangleAreaRadialFrustum2(triangle, b, a, k), 1e-2f);

    Vector3f facing[3] = {Vector3f(0, 0, 10), Vector3f(3, 0, 10), Vector3f(0, 3, 10)};
    // The view point is 10 away from the triangle's centroid at (1, 1, 10).
    Vector3f view(1, 1, 0);
    const float sinHalf = std::sin(Deg2Rad(90.0f) * 0.5f);
    // The parts are area 4.5, squared sine 0.5, the product 6 of the two scale arguments and the
    // distance 10, which makes 1.35.
    EXPECT_NEAR(CalculateTriangleAreaRotationless(facing, 90.0f, 2.0f, 3.0f, view), 4.5f * sinHalf * sinHalf * 6.0f / 10.0f, 1e-5f);
}

TEST(TriTri, CrossingAndCoplanar)
{
    // Triangle a lies in z = 0 and triangle b in x = 0, so they can meet on the y axis alone.
    // There a covers y from -1 to 1 and b from -2 to 0.
    const Vector3f a0(-1, -1, 0), a1(1, -1, 0), a2(0, 1, 0);
    const Vector3f b0(0, 0, -1), b1(0, 0, 1), b2(0, -2, 0);
    Vector3f start(9, 9, 9), end(9, 9, 9);
    // Starts as true, so that the false expected below must have been written by the call.
    bool coplanar = true;
    ASSERT_TRUE(IntersectTriTri(a0, a1, a2, b0, b1, b2, &start, &end, &coplanar));
    EXPECT_FALSE(coplanar);
    EXPECT_TRUE(OnTriangle(start, a0, a1, a2) && OnTriangle(start, b0, b1, b2)) << start.x << " " << start.y << " " << start.z;
    EXPECT_TRUE(OnTriangle(end, a0, a1, a2) && OnTriangle(end, b0, b1, b2)) << end.x << " " << end.y << " " << end.z;
    // The overlap runs from y = -1 to 0. Checking the length as well rules out a segment that is
    // inside both triangles but too short.
    EXPECT_NEAR(Magnitude(end - start), 1.0f, 1e-5f);

    const Vector3f c0(-1, -1, 0.5f), c1(1, -1, 0.5f), c2(0, 1, 0.5f);
    EXPECT_FALSE(IntersectTriTri(a0, a1, a2, c0, c1, c2, &start, &end, &coplanar)) << "parallel planes";
    // Moved to x = 5, triangle b still straddles the plane of a, but a is wholly on one side of
    // b's plane.
    EXPECT_FALSE(IntersectTriTri(a0, a1, a2, b0 + Vector3f(5, 0, 0), b1 + Vector3f(5, 0, 0), b2 + Vector3f(5, 0, 0), &start, &end, &coplanar));

    const Vector3f d0(0, 0, 0), d1(2, 0, 0), d2(0, 2, 0);
    // Resets the marker value, because the crossing case above wrote a real segment into it.
    start = Vector3f(9, 9, 9);
    EXPECT_TRUE(IntersectTriTri(a0, a1, a2, d0, d1, d2, &start, &end, &coplanar));
    EXPECT_TRUE(coplanar);
    EXPECT_EQ(start, Vector3f(9, 9, 9)) << "no segment for coplanar triangles";
    // One inside the other, and apart in the same plane.
    EXPECT_TRUE(IntersectTriTri(Vector3f(-5, -5, 0), Vector3f(5, -5, 0), Vector3f(0, 5, 0), d0 * 0.1f, d1 * 0.1f, d2 * 0.1f, &start, &end, &coplanar));
    // Still in the same plane but far apart: a miss that reports coplanar as true.
    EXPECT_FALSE(IntersectTriTri(a0, a1, a2, d0 + Vector3f(5, 5, 0), d1 + Vector3f(5, 5, 0), d2 + Vector3f(5, 5, 0), &start, &end, &coplanar));
    EXPECT_TRUE(coplanar);
}
