/*
 * Checks the geometry that turns obstacle boxes and capsules into shapes on the ground plane and
 * measures how deep a circle or upright cylinder sits in them. A box goes through three steps: its
 * eight corners are cut to a height band, the cut points are projected to (x, z), and a convex
 * hull is built from them. The later tests use that hull for circle overlap, cut capsules to a
 * circle or a segment, and take world extents of turned shapes. In the flat points, Vector2f::y
 * holds the world z.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <vector>
#include "Runtime/AI/Internal/NavMesh/DetourCommon.h"
#include "Runtime/AI/Internal/Obstacles/HullAvoidance.h"

namespace
{
    // Eight box corners for the calls under test, turned about the y axis. At 90 degrees the local
    // x axis points along -z and the local z axis along +x, so extents of 1.5 and 0.4 swap places
    // on the ground.
    struct Box
    {
        float corners[24];
        explicit Box(const float* centre, const float* extents, float yawDegrees = 0.0f)
        {
            const float a = yawDegrees * float(M_PI) / 180.0f;
            const float x[3] = { std::cos(a), 0, -std::sin(a) }, y[3] = { 0, 1, 0 }, z[3] = { std::sin(a), 0, std::cos(a) };
            CalculateOrientedBoxCorners(corners, centre, extents, x, y, z);
        }
    };

    const float kOrigin[3] = { 0, 0, 0 };
    const float kHalf[3] = { 0.5f, 0.5f, 0.5f };

    // Runs the cut and the hull as one step. The result is copied into a std::vector so that tests
    // can index and compare it after the HullPoints are gone.
    std::vector<Vector2f> HullOf(const float* corners, float yMin, float yMax)
    {
        HullPoints points, hull;
        CalculatePointsFromClippedBox(points, corners, 8, yMin, yMax);
        CalculateConvexHull(hull, points);
        return std::vector<Vector2f>(hull.begin(), hull.end());
    }

    // Twice the signed area of the triangle a, b, c, positive for a clockwise turn with x to the
    // right and y up. For (-0.5, -0.5), (-0.5, 0.5), (0.5, 0.5) it is 1 * 1 - 0 * 1 = 1; three
    // points in a line give 0.
    float Side(const Vector2f& a, const Vector2f& b, const Vector2f& c) { return (b.y - a.y) * (c.x - a.x) - (b.x - a.x) * (c.y - a.y); }

    TEST(ObstacleHulls, UnitBoxCutAroundItIsTheSquareInHullOrder)
    {
        const Box box(kOrigin, kHalf);
        HullPoints points;
        CalculatePointsFromClippedBox(points, box.corners, 8, -1.0f, 1.0f);
        // Every corner lies strictly inside and no edge crosses: each (x, z) twice.
        ASSERT_EQ(points.size(), 8u);
        // The eight points are four pairs of equal ones, top and bottom corner on the same spot,
        // so a hull of four shows that duplicates are dropped.
        const std::vector<Vector2f> hull = HullOf(box.corners, -1.0f, 1.0f);
        const Vector2f kExpected[] = { { -0.5f, -0.5f }, { -0.5f, 0.5f }, { 0.5f, 0.5f }, { 0.5f, -0.5f } };
        ASSERT_EQ(hull.size(), 4u);
        for (size_t i = 0; i < 4; ++i)
        {
            EXPECT_FLOAT_EQ(hull[i].x, kExpected[i].x) << i;
            EXPECT_FLOAT_EQ(hull[i].y, kExpected[i].y) << i;
        }
    }

    TEST(ObstacleHulls, BandsThatMissTheBoxOrTouchItsCornersGiveNothing)
    {
        const Box box(kOrigin, kHalf);
        struct Case { float yMin, yMax; size_t points; };
        const Case kCases[] = {
            { 0.6f, 1.0f, 0 },   // above the box
            { 0.5f, 1.0f, 0 },   // a corner exactly at y low is no corner point, an edge ending there no crossing
            { -1.0f, -0.5f, 0 }, // exactly at y high, from below
            { 0.0f, 1.0f, 8 },   // the four top corners and the four vertical edges' crossings
        };
        for (const Case& c : kCases)
        {
            HullPoints points;
            CalculatePointsFromClippedBox(points, box.corners, 8, c.yMin, c.yMax);
            EXPECT_EQ(points.size(), c.points) << c.yMin << " " << c.yMax;
        }
        // Room for 32 hull edges: four floats for each expanded edge, two for each corner.
        float segments[4 * 32], corners[2 * 32];
        EXPECT_EQ(CalculateExpandedClippedBoxConvexHull(segments, corners, box.corners, 0.6f, 1.0f, 0.3f), 0);
        EXPECT_TRUE(HullOf(box.corners, 0.6f, 1.0f).empty());
        HullPoints none;
        CalculatePointsFromClippedBox(none, box.corners, 7, -1.0f, 1.0f);
        EXPECT_TRUE(none.empty()) << "only an eight-corner box is cut";
    }

    TEST(ObstacleHulls, TurnedBoxesGiveConvexClockwiseHullsFromTheLeftmostCorner)
    {
        // The box reaches from y 0.3 to 1.7, so no corner falls in the band 0.5 to 1.5. The hull
        // is built purely from the vertical edges' crossings, two for each edge.
        const float centre[3] = { 2, 1, -3 }, extents[3] = { 1.5f, 0.7f, 0.4f };
        for (float yaw : { 0.0f, 17.0f, 45.0f, 90.0f, 133.0f })
        {
            const Box box(centre, extents, yaw);
            const std::vector<Vector2f> hull = HullOf(box.corners, 0.5f, 1.5f);
            // Crossings of one vertical edge at both heights may differ in the last bit: a turned
            // box can keep two such twins, so the count is only exact for unturned ones.
            ASSERT_GE(hull.size(), 4u) << yaw;
            if (yaw == 0.0f || yaw == 90.0f)
            {
                EXPECT_EQ(hull.size(), 4u) << yaw;
            }
            const size_t n = hull.size();
            for (size_t i = 1; i < n; ++i)
                EXPECT_TRUE(CompareVertices(hull[0], hull[i])) << yaw;
            // The strict comparison also rejects repeated points and corners in the middle of a
            // straight edge, since both give 0. The modulo closes the ring, so the turns at the
            // last and first corners are tested too.
            for (size_t i = 0; i < n; ++i)
                EXPECT_GT(Side(hull[i], hull[(i + 1) % n], hull[(i + 2) % n]), 0.0f) << yaw << " corner " << i;
        }
    }

    TEST(ObstacleHulls, ExpandedEdgesMoveOutwardsByTheExpansion)
    {
        const Box box(kOrigin, kHalf);
        float segments[4 * 32], corners[2 * 32];
        ASSERT_EQ(CalculateExpandedClippedBoxConvexHull(segments, corners, box.corners, -1.0f, 1.0f, 0.25f), 4);
        // The first edge runs from (-0.5, -0.5) to (-0.5, 0.5): outwards is -x.
        EXPECT_FLOAT_EQ(corners[0], -0.5f);
        EXPECT_FLOAT_EQ(corners[1], -0.5f);
        // The edge is shifted by 0.25 along its normal, from x = -0.5 to -0.75, while its z range
        // stays -0.5 to 0.5. Expanded edges are not lengthened to meet their neighbours, and the
        // corners array keeps the unexpanded hull.
        EXPECT_FLOAT_EQ(segments[0], -0.75f);
        EXPECT_FLOAT_EQ(segments[1], -0.5f);
        EXPECT_FLOAT_EQ(segments[2], -0.75f);
        EXPECT_FLOAT_EQ(segments[3], 0.5f);
        // Three floats for each corner here: x, y and z, with y set to the bottom of the band.
        float flat[3 * 32];
        ASSERT_EQ(CalculateClippedBoxConvexHull(flat, box.corners, -1.0f, 1.0f), 4);
        EXPECT_FLOAT_EQ(flat[1], -1.0f) << "corners at y low";
    }

    TEST(ObstacleHulls, HullPointsOutgrowTheirInlineRoom)
    {
        HullPoints points, hull;
        // The last angle is 39 * 0.157 = 6.123, short of a full turn of 6.283, so no point
        // repeats. Points on a circle are all hull corners, so a lost or overwritten one shows in
        // the count.
        for (int i = 0; i < 40; ++i)
            points.push_back(Vector2f(std::cos(i * 0.157f), std::sin(i * 0.157f)));
        CalculateConvexHull(hull, points);
        EXPECT_EQ(hull.size(), 40u);
    }

    TEST(ObstacleHulls, CircleAgainstHull)
    {
        HullPoints points, hull;
        for (const Vector2f& p : { Vector2f(-1, -1), Vector2f(-1, 1), Vector2f(1, 1), Vector2f(1, -1) })
            points.push_back(p);
        CalculateConvexHull(hull, points);
        struct Case { Vector2f centre; float radius; bool overlaps; float depth; };
        // Inside, the depth is the distance to an edge plus the radius: 0.5 + 0.1 = 0.6 for the
        // second case. Outside, it is the radius minus the distance: 0.5 - 0.4 = 0.1 for the
        // fourth. The last centre is 1.414 from the corner (1, 1), beyond its radius of 1.
        const Case kCases[] = {
            { { 0, 0 }, 0.25f, true, 1.25f },       // at the mean: distance to the edge from the last corner to the first, plus the radius
            { { 0.5f, 0 }, 0.1f, true, 0.6f },      // inside: to the edge of its wedge
            { { 1.5f, 0 }, 0.5f, false, 0.0f },     // exactly the radius away does not overlap
            { { 1.4f, 0 }, 0.5f, true, 0.1f },
            { { 2.0f, 2.0f }, 1.0f, false, 0.0f },
        };
        for (const Case& c : kCases)
        {
            // Starting from -1 shows that a miss writes a depth of 0 rather than leaving the
            // variable alone.
            float depth = -1.0f;
            EXPECT_EQ(CircleHullOverlap(depth, hull, c.centre, c.radius), c.overlaps) << c.centre.x;
            EXPECT_NEAR(depth, c.depth, 1e-5f) << c.centre.x;
        }
        const Box box(kOrigin, kHalf);
        float depth;
        const float inside[3] = { 0.1f, 0, 0 }, above[3] = { 0, 0, 0 };
        // The cylinder's axis is 0.4 from the face at x = 0.5, and with the radius of 0.2 that
        // makes 0.6.
        EXPECT_TRUE(AlignedCylinderOverlapsOrientedBox(depth, box.corners, inside, 0.2f, 0.0f, 2.0f));
        EXPECT_NEAR(depth, 0.6f, 1e-5f);
        EXPECT_FALSE(AlignedCylinderOverlapsOrientedBox(depth, box.corners, above, 0.2f, 0.6f, 2.0f)) << "a band above the box";
        EXPECT_EQ(depth, 0.0f);
    }

    TEST(ObstacleHulls, CapsulesClipToCirclesAndSegments)
    {
        const float centre[3] = { 0, 3, 0 }, extents[3] = { 0.5f, 1.0f, 0.5f };
        const float up[3] = { 0, 1, 0 }, down[3] = { 0, -1, 0 };
        const float s = std::sqrt(0.5f);
        const float tilted[3] = { s, s, 0 };
        struct Case { const float* axis; float yMin, yMax; int kind; float radius; };
        // Inner segment from y 2.5 to 3.5 upright; the band ends 0.3 below its bottom centre.
        const Case kCases[] = {
            { up, 0.0f, 2.2f, 1, 0.4f },
            { down, 0.0f, 2.2f, 1, 0.4f },
            { up, 0.0f, 1.9f, 0, 0.0f },    // more than r below
            { tilted, 0.0f, 2.4f, 2, 0.0f }, // 45 degrees: a segment
            { up, 2.0f, 4.0f, 2, 0.5f },    // spans the band
        };
        for (const Case& c : kCases)
        {
            float segment[4] = { 9, 9, 9, 9 };
            float radius = -1.0f;
            EXPECT_EQ(CalculateClippedCapsule(segment, radius, centre, extents, c.axis, c.yMin, c.yMax), c.kind) << c.yMax;
            // Comparing pointers is enough, because the cases store the address of this same up
            // array. The tilted case's radius is not checked, so its 0 in the table is no expected
            // value.
            if (c.kind == 1 || (c.kind == 2 && c.axis == up))
            {
                EXPECT_NEAR(radius, c.radius, 1e-5f) << c.yMax;
            }
        }
        float upSegment[4], downSegment[4], r1, r2;
        CalculateClippedCapsule(upSegment, r1, centre, extents, up, 0.0f, 2.2f);
        CalculateClippedCapsule(downSegment, r2, centre, extents, down, 0.0f, 2.2f);
        // Exact comparison on purpose: turning the axis round swaps the ends of the capsule and
        // must not change a single bit of the circle.
        EXPECT_EQ(upSegment[0], downSegment[0]);
        EXPECT_EQ(upSegment[1], downSegment[1]);
        EXPECT_EQ(r1, r2);
    }

    TEST(ObstacleHulls, CylinderTouchingACapsuleOverlapsWithDepthZero)
    {
        const float centre[3] = { 0, 1, 0 }, extents[3] = { 0.5f, 1.0f, 0.5f }, up[3] = { 0, 1, 0 };
        struct Case { float x; bool overlaps; float depth; };
        // Both radii are 0.5, so the depth is 1 minus the distance between the axes. Touching at
        // exactly 1.0 counts as an overlap here, whereas a circle that just touches a hull does
        // not.
        const Case kCases[] = { { 1.0f, true, 0.0f }, { 1.01f, false, 0.0f }, { 0.8f, true, 0.2f }, { 0.0f, true, 1.0f } };
        for (const Case& c : kCases)
        {
            const float position[3] = { c.x, 0, 0 };
            float depth = -1.0f;
            EXPECT_EQ(AlignedCylinderOverlapsOrientedCapsule(depth, centre, extents, up, position, 0.5f, 0.0f, 2.0f), c.overlaps) << c.x;
            EXPECT_NEAR(depth, c.depth, 1e-5f) << c.x;
        }
    }

    TEST(ObstacleHulls, WorldExtentsOfTurnedShapes)
    {
        const float s = std::sqrt(0.5f);
        const Vector3f x(s, 0, -s), y(0, 1, 0), z(s, 0, s);
        Vector3f box, capsule;
        // Each world extent sums the absolute axis components times the extents: along x that is s
        // * 1 + 0 * 2 + s * 3 = 4s, about 2.83.
        CalcBoxWorldExtents(box, Vector3f(1, 2, 3), x, y, z);
        EXPECT_NEAR(box.x, s * 4, 1e-5f);
        EXPECT_NEAR(box.y, 2.0f, 1e-5f);
        EXPECT_NEAR(box.z, s * 4, 1e-5f);
        // Radius 3, half segment 0: a sphere whatever the axes.
        CalcCapsuleWorldExtents(capsule, Vector3f(1, 2, 3), x, y, z);
        EXPECT_FLOAT_EQ(capsule.x, 3.0f);
        EXPECT_FLOAT_EQ(capsule.y, 3.0f);
        const Vector3f lying(1, 0, 0);
        // The second axis is the one the capsule lies along. Its half segment is 2.0 - 0.5 = 1.5,
        // so it reaches 1.5 + 0.5 = 2 along x but just its radius along y.
        CalcCapsuleWorldExtents(capsule, Vector3f(0.5f, 2.0f, 0.5f), z, lying, x);
        EXPECT_FLOAT_EQ(capsule.x, 2.0f);
        EXPECT_FLOAT_EQ(capsule.y, 0.5f);
        float r, h;
        // The radius is the larger of x and z. The height of 0.2 is less than that radius, and the
        // half segment stops at 0 instead of going to -0.3.
        FitCapsuleToExtents(r, h, Vector3f(0.5f, 0.2f, 0.3f));
        EXPECT_FLOAT_EQ(r, 0.5f);
        EXPECT_FLOAT_EQ(h, 0.0f);
    }
}
