/*
 * Checks the Detour geometry helpers and allocation hooks against small cases whose answers can be
 * worked out by hand. Most tests walk a table of inputs and expected results, and several share
 * one unit square whose vertex order fixes the edge numbers they expect. Outputs are often preset
 * to an impossible value, so that a helper which fails to write, or writes when it should not, is
 * noticed. The allocation test changes process-wide hooks and leaves the test allocator installed
 * when it ends.
 */
#include <gtest/gtest.h>
#include <cmath>
#include "Runtime/AI/Internal/NavMesh/DetourCommon.h"

namespace
{
    // Vertices as x, y, z triples, running (0,0), (0,1), (1,1), (1,0) in the xz plane. Edge i
    // starts at vertex i, and edge 3 closes the outline along z = 0; reordering them would change
    // the indices expected below.
    const float kSquare[] = { 0, 0, 0, 0, 0, 1, 1, 0, 1, 1, 0, 0 };

    TEST(DetourGeometry, SegmentDistancesClampTheirParameter)
    {
        struct Case { float pt[3], p[3], q[3]; float distance, t; };
        const Case kCases[] = {
            { { 3, 0, 4 }, { 0, 0, 0 }, { 0, 0, 0 }, 25, 0 },      // a zero-length segment measures to its point
            { { 5, 7, 0 }, { 0, 0, 0 }, { 2, 0, 0 }, 9, 1 },       // beyond q, height ignored
            { { 1, 0, 1 }, { 0, 0, 0 }, { 2, 0, 0 }, 1, 0.5f },
            { { -1, 0, 0 }, { 0, 0, 0 }, { 2, 0, 0 }, 1, 0 },
        };
        for (const Case& c : kCases)
        {
            // Starts outside the clamped range 0 to 1, so a parameter that is never written cannot
            // match. For the point (5, 7, 0) the nearest spot is q at x = 2: the distance is 3,
            // squared 9, with t held at 1.
            float t = -1;
            EXPECT_FLOAT_EQ(dtDistancePtSegSqr2D(c.pt, c.p, c.q, t), c.distance);
            EXPECT_FLOAT_EQ(t, c.t);
        }
        // The segment is vertical, so it has no length in the xz plane. A parameter of 0.5
        // therefore shows that this variant does count height.
        const float pt[3] = { 0, 1, 0 }, p[3] = { 0, 0, 0 }, q[3] = { 0, 2, 0 };
        float t;
        EXPECT_FLOAT_EQ(dtDistancePtSegSqr(pt, p, q, t), 0.0f);
        EXPECT_FLOAT_EQ(t, 0.5f);
    }

    TEST(DetourGeometry, SegmentAgainstPolygon)
    {
        float tmin, tmax;
        int segMin, segMax;
        // Both ends lie inside, so the whole range 0 to 1 is kept and no edge is crossed, which
        // the index -1 reports.
        const float a[3] = { 0.2f, 0, 0.2f }, b[3] = { 0.8f, 0, 0.7f };
        EXPECT_TRUE(dtIntersectSegmentPoly2D(a, b, kSquare, 4, tmin, tmax, segMin, segMax));
        EXPECT_EQ(tmin, 0.0f);
        EXPECT_EQ(tmax, 1.0f);
        EXPECT_EQ(segMin, -1);
        EXPECT_EQ(segMax, -1);
        // Outside and parallel to the x = 0 edge.
        const float c[3] = { -1, 0, 0.2f }, d[3] = { -1, 0, 0.8f };
        EXPECT_FALSE(dtIntersectSegmentPoly2D(c, d, kSquare, 4, tmin, tmax, segMin, segMax));
        // Leaving through x = 1: the edge from vertex 2 to vertex 3.
        const float e[3] = { 0.5f, 0, 0.5f }, f[3] = { 1.5f, 0, 0.5f };
        // x runs from 0.5 to 1.5 and meets the edge at x = 1 halfway along, hence tmax 0.5.
        EXPECT_TRUE(dtIntersectSegmentPoly2D(e, f, kSquare, 4, tmin, tmax, segMin, segMax));
        EXPECT_FLOAT_EQ(tmax, 0.5f);
        EXPECT_EQ(segMax, 2);
    }

    TEST(DetourGeometry, HeightOverTriangleAllowsItsTolerance)
    {
        // The plane through these points has height 1 + 2x: x = 0.5 gives 2, and x = -0.00005
        // gives 0.9999. That second point is just outside yet accepted, while x = -0.01 is beyond
        // the tolerance and must leave the preset 42.
        const float a[3] = { 0, 1, 0 }, b[3] = { 0, 1, 1 }, c[3] = { 1, 3, 0 };
        struct Case { float p[3]; bool inside; float height; };
        const Case kCases[] = {
            { { 0.5f, 0, 0.25f }, true, 2.0f },
            { { -0.00005f, 0, 0.5f }, true, 0.9999f },
            { { -0.01f, 0, 0.5f }, false, 42.0f },
        };
        for (const Case& k : kCases)
        {
            float h = 42.0f;
            EXPECT_EQ(dtClosestHeightPointTriangle(k.p, a, b, c, h), k.inside);
            EXPECT_NEAR(h, k.height, 1e-4f);
        }
        // A degenerate triangle covers nothing and leaves the height alone.
        float h = 42.0f;
        // Passing a twice leaves a triangle without area, so even the point that was inside before
        // is refused.
        EXPECT_FALSE(dtClosestHeightPointTriangle(kCases[0].p, a, a, c, h));
        EXPECT_EQ(h, 42.0f);
    }

    TEST(DetourGeometry, InsideTestsAndOverlap)
    {
        const float onEdge[3] = { 0, 0, 0.5f }, outside[3] = { 1.5f, 0, 0.5f };
        // A point exactly on the boundary counts as inside.
        EXPECT_TRUE(dtPointInPolygon(onEdge, kSquare, 4));
        EXPECT_FALSE(dtPointInPolygon(outside, kSquare, 4));
        float ed[4], et[4];
        const float centre[3] = { 0.5f, 0, 0.25f };
        // The result tells inside from outside, while ed receives one squared distance per edge; z
        // = 0.25 gives 0.0625 for edge 3.
        EXPECT_TRUE(dtDistancePtPolyEdgesSqr(centre, kSquare, 4, ed, et));
        EXPECT_FLOAT_EQ(ed[3], 0.0625f); // the edge from vertex 3 back to 0 lies on z = 0
        EXPECT_FALSE(dtDistancePtPolyEdgesSqr(outside, kSquare, 4, ed, et));

        // This quad meets the square along x = 1 only, and touching is not overlapping. The next
        // one starts at x = 0.5 and covers half of the square.
        const float shared[] = { 1, 0, 0, 1, 0, 1, 2, 0, 1, 2, 0, 0 };
        const float overlapping[] = { 0.5f, 0, 0, 0.5f, 0, 1, 2, 0, 1, 2, 0, 0 };
        EXPECT_FALSE(dtOverlapPolyPoly2D(kSquare, 4, shared, 4));
        EXPECT_TRUE(dtOverlapPolyPoly2D(kSquare, 4, overlapping, 4));
    }

    TEST(DetourGeometry, PreparedOutlinesOverlapExactlyWhenTheirPolygonsDo)
    {
        // Squares and turned quads around the unit square: apart, touching, overlapping by a hair or more.
        int overlapping = 0, apart = 0;
        for (int i = 0; i < 400; ++i)
        {
            // The remainders by 7, 5, 21 and 3 step separately, which mixes turns, sizes from 0.5
            // to 1.5 and positions. The 1e-5 added to every third centre puts some quads a hair
            // off exact contact.
            const float angle = float(i % 7) * 0.3f, size = 0.5f + float(i % 5) * 0.25f;
            const float cx = -1.0f + float(i % 21) * 0.1f + (i % 3 == 0 ? 1e-5f : 0.0f), cz = float(i / 21) * 0.1f - 0.5f;
            float quad[12];
            for (int k = 0; k < 4; ++k)
            {
                // Quarter turns with a rising angle wind the quad the opposite way to kSquare, so
                // the outlines have to agree with the polygon test for both windings.
                const float a = angle + float(k) * 1.5707964f;
                quad[k * 3 + 0] = cx + std::cos(a) * size;
                quad[k * 3 + 1] = 0.0f;
                quad[k * 3 + 2] = cz + std::sin(a) * size;
            }
            dtPolyOutline2D square, other;
            ASSERT_TRUE(dtPreparePolyOutline2D(square, kSquare, 4));
            ASSERT_TRUE(dtPreparePolyOutline2D(other, quad, 4));
            // The direct polygon test is the reference that the prepared outlines are held to.
            const bool expected = dtOverlapPolyPoly2D(quad, 4, kSquare, 4);
            EXPECT_EQ(dtOverlapPolyOutlines2D(other, square), expected) << i;
            overlapping += expected ? 1 : 0;
            apart += expected ? 0 : 1;
        }
        // Agreement would prove little if nearly all quads fell on one side, so both outcomes must
        // occur often.
        EXPECT_GT(overlapping, 50);
        EXPECT_GT(apart, 50);
        dtPolyOutline2D tooMany;
        const float heptagon[21] = {};
        // Seven vertices are refused, and the outline is left with a count of 0 rather than a
        // partial one.
        EXPECT_FALSE(dtPreparePolyOutline2D(tooMany, heptagon, 7));
        EXPECT_EQ(tooMany.count, 0);
    }

    TEST(DetourGeometry, ClosestPointOnTriangleByRegion)
    {
        // A right triangle with its long side on x + z = 2. The cases visit corners a and b, side
        // ab, corner c, sides ac and bc, then the interior: (2, 0, 2) lands on (1, 0, 1), and a
        // point 5 above the face drops straight down.
        const float a[3] = { 0, 0, 0 }, b[3] = { 2, 0, 0 }, c[3] = { 0, 0, 2 };
        struct Case { float p[3], closest[3]; };
        const Case kCases[] = {
            { { -1, 0, -1 }, { 0, 0, 0 } }, { { 3, 0, -1 }, { 2, 0, 0 } }, { { 1, 0, -1 }, { 1, 0, 0 } },
            { { -1, 0, 3 }, { 0, 0, 2 } },  { { -1, 0, 1 }, { 0, 0, 1 } }, { { 2, 0, 2 }, { 1, 0, 1 } },
            { { 0.5f, 5, 0.5f }, { 0.5f, 0, 0.5f } },
        };
        for (const Case& k : kCases)
        {
            float closest[3];
            dtClosestPtPointTriangle(closest, k.p, a, b, c);
            for (int axis = 0; axis < 3; ++axis)
                EXPECT_FLOAT_EQ(closest[axis], k.closest[axis]) << k.p[0] << "," << k.p[2];
        }
    }

    TEST(DetourGeometry, ClassifyPointAndBoxCorners)
    {
        const float bmin[3] = { 0, 0, 0 }, bmax[3] = { 1, 1, 1 };
        struct Case { float p[3]; unsigned char side; };
        // Inside is 0xff. Outside, the codes count in eighths of a turn from +x towards +z, so 0
        // is +x, 2 is +z, 4 is -x and 6 is -z, with the diagonals on the odd codes.
        const Case kCases[] = { { { 0.5f, 0, 0.5f }, 0xff }, { { 2, 0, 0.5f }, 0 }, { { 2, 0, 2 }, 1 }, { { 0.5f, 0, 2 }, 2 },
                                { { -1, 0, 2 }, 3 },         { { -1, 0, 0.5f }, 4 }, { { -1, 0, -1 }, 5 }, { { 0.5f, 0, -1 }, 6 },
                                { { 2, 0, -1 }, 7 } };
        for (const Case& c : kCases)
            EXPECT_EQ(classifyPoint(c.p, bmin, bmax), c.side) << c.p[0] << "," << c.p[2];

        const float centre[3] = { 0, 0, 0 }, extents[3] = { 1, 2, 3 };
        const float x[3] = { 1, 0, 0 }, y[3] = { 0, 1, 0 }, z[3] = { 0, 0, 1 };
        float corners[24];
        // Eight corners of three floats: corner 0 takes minus along the three axes, and corner 7,
        // at index 21, takes plus along them.
        CalculateOrientedBoxCorners(corners, centre, extents, x, y, z);
        EXPECT_FLOAT_EQ(corners[0], -1);
        EXPECT_FLOAT_EQ(corners[1], -2);
        EXPECT_FLOAT_EQ(corners[2], -3);
        EXPECT_FLOAT_EQ(corners[21], 1);
        EXPECT_FLOAT_EQ(corners[22], 2);
        EXPECT_FLOAT_EQ(corners[23], 3);
        EXPECT_FLOAT_EQ(corners[3], 1); // corner 1 takes + along x only
        EXPECT_FLOAT_EQ(corners[4], -2);
        const float p[3] = { 4, 0.5f, 0.5f };
        // The point is 3 past the box along x and within it on y and z; the result is the plain
        // distance, since the squared one would be 9.
        EXPECT_FLOAT_EQ(dtDistancePtAABB(p, bmin, bmax), 3.0f);
    }
}

#include <cstdint>
#include "Runtime/AI/Internal/NavMesh/DetourAlloc.h"
#include "Runtime/AI/Tests/NavMeshTestSupport.h"

namespace
{
    TEST(DetourAllocation, HooksRouteEveryAllocationAndNoHooksMeansNoMemory)
    {
        // Without hooks there is no fallback allocator, so requests give null, the mesh allocation
        // included, and freeing null must still be harmless.
        dtAllocSetCustom(nullptr, nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(dtAlloc(16), nullptr);
        EXPECT_EQ(dtAllocTemp(16), nullptr);
        EXPECT_EQ(dtAllocNavMesh(), nullptr);
        dtFree(nullptr);

        // Has to follow the null checks, and it also leaves working hooks for tests that run
        // later.
        InstallNavTestAllocator();
        void* lasting = dtAlloc(24);
        void* scratch = dtAllocTemp(40);
        ASSERT_NE(lasting, nullptr);
        ASSERT_NE(scratch, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(lasting) % 16, 0u);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(scratch) % 16, 0u);
        // The block may move, so the old pointer is replaced at once and the 16-byte alignment is
        // checked again.
        lasting = dtRealloc(lasting, 4096);
        ASSERT_NE(lasting, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(lasting) % 16, 0u);
        dtFree(lasting);
        // Scratch memory goes back through its own function, matching dtAllocTemp.
        dtFreeTemp(scratch);
        // A negative size gives null even with hooks in place.
        EXPECT_EQ(dtAlloc(-1), nullptr);
    }
}
