/*
 * Builds carve shapes by hand and checks the planes, outlines and wire segments that come out of
 * them. Carve makes the input for the box, capsule and wire tests, and ExpectPlane compares one
 * resulting plane with the expected one. The expected values share one convention: normals point
 * out of the hull, and a point is inside where normal · p + distance is at most 0. Plane order is
 * checked too: the sides come first, then bottom and top, then the two world-height planes of a
 * leaning box.
 */
#include <gtest/gtest.h>
#include <cmath>
#include "Runtime/AI/Internal/Obstacles/CarveHulls.h"
#include "Runtime/AI/Internal/Obstacles/NavMeshCarveData.h"
#include "Runtime/Misc/AllocatorLabels.h"

namespace
{
    // Shape 1 is paired with CalculateBoxHull and shape 0 with CalculateCapsuleHull; 7 serves as a
    // shape that yields no hull.
    NavMeshCarveData Carve(int shape, const Vector3f& position, const Vector3f& extents, float tiltDegrees = 0.0f)
    {
        NavMeshCarveData carve = NavMeshCarveData();
        carve.shape = uint32_t(shape);
        carve.position = position;
        carve.extents = extents;
        // Tilted about the z axis.
        const float a = tiltDegrees * 3.14159265f / 180.0f;
        carve.rotation.SetBasis(Vector3f(std::cos(a), std::sin(a), 0), Vector3f(-std::sin(a), std::cos(a), 0), Vector3f(0, 0, 1));
        // The tilt is left out of these bounds, so the leaning test reads its expected
        // world-height planes from the same field.
        carve.bounds = MinMaxAABB(position - extents, position + extents);
        return carve;
    }

    // Compares normal and distance separately, so a plane in the right place but facing the other
    // way fails. The label is needed because a failure is reported at a line in here, not at the
    // caller's.
    void ExpectPlane(const Plane& plane, const Plane& expected, const char* what)
    {
        EXPECT_NEAR(plane.normal.x, expected.normal.x, 1e-5f) << what;
        EXPECT_NEAR(plane.normal.y, expected.normal.y, 1e-5f) << what;
        EXPECT_NEAR(plane.normal.z, expected.normal.z, 1e-5f) << what;
        EXPECT_NEAR(plane.distance, expected.distance, 1e-5f) << what;
    }
}

TEST(CarveHullTest, AnUprightBoxIsItsGrownRectangleBetweenItsLoweredBottomAndItsTop)
{
    dynamic_array<Plane> planes(kMemTempAlloc);
    // Centre (3, 1, 3) seen from an offset of (2, 0, 2): local centre (1, 1, 1).
    ASSERT_TRUE(CalculateBoxHull(planes, Carve(1, Vector3f(3, 1, 3), Vector3f(1, 1, 1)), Vector3f(2, 0, 2), 2.0f, 0.5f));
    ASSERT_EQ(planes.size(), 6u) << "no world-height planes when upright";
    // The rectangle's corners mitred out by 0.5·√2: its sides 0.5 beyond the box's.
    ExpectPlane(planes[0], Plane(Vector3f(-1, 0, 0), -0.5f), "x min side");
    // Local z runs from 0 to 2 and grows by 0.5 at both ends. The far side at z = 2.5 gives
    // distance -2.5; the near side at z = -0.5 gives -0.5, its normal being reversed.
    ExpectPlane(planes[1], Plane(Vector3f(0, 0, 1), -2.5f), "z max side");
    ExpectPlane(planes[2], Plane(Vector3f(1, 0, 0), -2.5f), "x max side");
    ExpectPlane(planes[3], Plane(Vector3f(0, 0, -1), -0.5f), "z min side");
    // The box's bottom is at local y = 1 - 1 = 0. An agent of height 2 standing at y = -2 just
    // reaches it, so the plane moves down there, and the downward normal turns y = -2 into
    // distance -2.
    ExpectPlane(planes[4], Plane(Vector3f(0, -1, 0), 0.0f - 2.0f), "bottom, lowered by the agent height");
    ExpectPlane(planes[5], Plane(Vector3f(0, 1, 0), -2.0f), "top");
}

TEST(CarveHullTest, BoxesLeaningPastTenDegreesAreBoundInWorldHeightToo)
{
    // The up axis weighs each local axis by the extents across it: for this tall box
    // a tilt of 2° leans it about 6°, a tilt of 4° about 11.6°.
    const Vector3f tall(0.5f, 2.0f, 0.5f);
    dynamic_array<Plane> planes(kMemTempAlloc);
    ASSERT_TRUE(CalculateBoxHull(planes, Carve(1, Vector3f(0, 1, 0), tall, 2.0f), Vector3f(0, 0, 0), 2.0f, 0.5f));
    const size_t upright = planes.size();
    const NavMeshCarveData tilted = Carve(1, Vector3f(0, 1, 0), tall, 4.0f);
    // The same array is passed again: the hull must replace what it held, or the count below would
    // include the first hull's planes.
    ASSERT_TRUE(CalculateBoxHull(planes, tilted, Vector3f(0, 0, 0), 2.0f, 0.5f));
    ASSERT_EQ(planes.size(), upright + 2);
    // The bounds run from y = -1 to y = 3, so the hull is limited to y from -3 to 3 and both
    // distances are -3.
    ExpectPlane(planes[planes.size() - 2], Plane(Vector3f(0, -1, 0), tilted.bounds.m_Min.y - 2.0f), "world down");
    ExpectPlane(planes[planes.size() - 1], Plane(Vector3f(0, 1, 0), -tilted.bounds.m_Max.y), "world up");
}

TEST(CarveHullTest, ASphereLikeCapsuleReachesItsOctagonsCircumradiusAtItsPoles)
{
    dynamic_array<Plane> planes(kMemTempAlloc);
    ASSERT_TRUE(CalculateCapsuleHull(planes, Carve(0, Vector3f(0, 0, 0), Vector3f(0.5f, 0.4f, 0.5f)), Vector3f(0, 0, 0), 2.0f, 0.25f));
    // The factor is 1 / cos(22.5°), an octagon's circumradius over its inradius. The poles end up
    // at about 0.5412 and the bottom distance at about -2.5412.
    const float pole = 0.5f * 1.0823922f;
    ExpectPlane(planes[planes.size() - 2], Plane(Vector3f(0, -1, 0), -pole - 2.0f), "bottom");
    ExpectPlane(planes.back(), Plane(Vector3f(0, 1, 0), -pole), "top");
    // The octagon's corners lie at the circumradius: every side plane is 0.5 + 0.25 out at most.
    for (size_t i = 0; i + 2 < planes.size(); ++i)
    {
        // Bottom and top are the last two planes and are left out by the loop; what remains must
        // be vertical sides.
        EXPECT_FLOAT_EQ(planes[i].normal.y, 0.0f);
        EXPECT_NEAR(-planes[i].distance, 0.75f, 0.02f);
    }
}

TEST(CarveHullTest, ThinOutlinesGrowIntoRectanglesAndPointsIntoNothing)
{
    dynamic_array<Vector2f> line(kMemTempAlloc), grown(kMemTempAlloc);
    line.push_back(Vector2f(-1, 0));
    line.push_back(Vector2f(0, 0.001f));
    line.push_back(Vector2f(1, 0));
    SimplifyPolyline(line, 0.01f);
    ASSERT_EQ(line.size(), 2u) << "the middle point lies within the tolerance";
    // A segment has no area, yet it grows by 0.5 both along and across: x from -1.5 to 1.5 and z
    // from -0.5 to 0.5.
    OffsetPolygon(grown, line, 0.5f);
    ASSERT_EQ(grown.size(), 4u) << "each end bevelled";
    const Vector2f expected[4] = { { -1.5f, -0.5f }, { -1.5f, 0.5f }, { 1.5f, 0.5f }, { 1.5f, -0.5f } };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(grown[size_t(i)].x, expected[i].x, 1e-5f) << i;
        EXPECT_NEAR(grown[size_t(i)].y, expected[i].y, 1e-5f) << i;
    }

    // A box without width in x and z: its footprint is a point.
    dynamic_array<Plane> planes(kMemTempAlloc);
    EXPECT_FALSE(CalculateBoxHull(planes, Carve(1, Vector3f(0, 0, 0), Vector3f(0, 1, 0)), Vector3f(0, 0, 0), 2.0f, 0.5f));
    EXPECT_TRUE(planes.empty());
    // A flat box is a segment: still a hull.
    EXPECT_TRUE(CalculateBoxHull(planes, Carve(1, Vector3f(0, 0, 0), Vector3f(1, 1, 0)), Vector3f(0, 0, 0), 2.0f, 0.5f));
}

TEST(CarveHullTest, PolygonsSplitByPlanesKeepTheirInsidePart)
{
    dynamic_array<Vector3f> triangle(kMemTempAlloc), scratch(kMemTempAlloc);
    triangle.push_back(Vector3f(0, 0, 0));
    triangle.push_back(Vector3f(0, 0, 2));
    triangle.push_back(Vector3f(2, 0, 0));
    dynamic_array<Plane> planes(kMemTempAlloc);
    planes.push_back(Plane(Vector3f(1, 0, 0), -1.0f));
    // Cutting at x = 1 drops the corner (2, 0, 0) and adds (1, 0, 1) and (1, 0, 0) on the cut
    // edges, so three corners become four.
    HullPolygonIntersection(triangle, planes, scratch);
    ASSERT_EQ(triangle.size(), 4u);
    for (const Vector3f& p : triangle)
        EXPECT_LE(p.x, 1.0f);
    planes.push_back(Plane(Vector3f(-1, 0, 0), -5.0f));
    planes.push_back(Plane(Vector3f(0, 0, -1), 3.0f));
    // The polygon already meets the first plane, and x >= -5 holds everywhere. The last plane
    // keeps z >= 3, while the polygon ends at z = 2.
    HullPolygonIntersection(triangle, planes, scratch);
    EXPECT_TRUE(triangle.empty()) << "wholly outside the last plane";
    dynamic_array<Vector3f> none(kMemTempAlloc);
    EXPECT_EQ(SplitPolyByPlane(scratch, none, Plane(Vector3f(1, 0, 0), 0.0f)), -1) << "nothing is outside nothing";
}

TEST(CarveHullTest, TheWireViewDrawsEveryFaceOfTheHullOnItsPlanes)
{
    dynamic_array<Vector3f> segments(kMemTempAlloc);
    const NavMeshCarveData box = Carve(1, Vector3f(1, 1, 1), Vector3f(1, 1, 1));
    CalculateHullWireMesh(segments, box, 2.0f, 0.5f);
    // Six faces of four edges, each edge drawn as two points.
    ASSERT_EQ(segments.size(), 6u * 4u * 2u);
    dynamic_array<Plane> planes(kMemTempAlloc);
    // The zero offset keeps these planes in the same space as the segments, which are computed
    // without an offset.
    ASSERT_TRUE(CalculateBoxHull(planes, box, Vector3f(0, 0, 0), 2.0f, 0.5f));
    for (const Vector3f& p : segments)
        for (const Plane& plane : planes)
            EXPECT_LE(plane.GetDistanceToPoint(p), 1e-4f);
    const size_t before = segments.size();
    CalculateHullWireMesh(segments, Carve(1, Vector3f(0, 0, 0), Vector3f(0, 1, 0)), 2.0f, 0.5f);
    // A failed hull must leave the segments of earlier calls in place, so that several obstacles
    // can share one array.
    CalculateHullWireMesh(segments, Carve(7, Vector3f(0, 0, 0), Vector3f(1, 1, 1)), 2.0f, 0.5f);
    EXPECT_EQ(segments.size(), before) << "no hull, nothing drawn";
}
