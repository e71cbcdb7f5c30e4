#include <algorithm>
#include <cmath>
#include <random>
#include <vector>
#include "Runtime/AI/Internal/Crowd/DetourLocalBoundary.h"
#include "Runtime/AI/Internal/Crowd/DetourObstacleAvoidance.h"
#include "Runtime/AI/Internal/Crowd/DetourProximityGrid.h"
#include "Runtime/AI/Internal/Crowd/Tests/CrowdTestWorld.h"
#include "Runtime/AI/Internal/NavMesh/DetourAlloc.h"
#include "Runtime/AI/Internal/NavMesh/DetourCommon.h"

namespace
{
    dtObstacleAvoidanceParams Params(unsigned char sectors = 7, unsigned char rings = 3, unsigned char depth = 3)
    {
        dtObstacleAvoidanceParams p;
        p.velBias = 0.7f;
        p.weightDesVel = 0.2f;
        p.weightCurVel = 0.1f;
        p.weightToi = 2.0f;
        p.adaptiveDivs = sectors;
        p.adaptiveRings = rings;
        p.adaptiveDepth = depth;
        p.pad = 0;
        return p;
    }

    const float kOrigin[3] = { 0, 0, 0 };
    const float kForward[3] = { 2, 0, 0 };
    const float kStill[3] = { 0, 0, 0 };

    TEST(ObstacleAvoidance, WithoutCirclesOrWallsTheDesiredVelocityStands)
    {
        dtObstacleAvoidanceQuery query;
        query.reset(kOrigin, 0.5f, 2.0f);
        const dtObstacleAvoidanceParams params = Params();
        float nvel[3];
        EXPECT_EQ(query.sampleVelocityAdaptive(kStill, kForward, 0.5f, 2.0f, 2.0f, nvel, 2.0f, &params, nullptr), 0);
        EXPECT_EQ(nvel[0], 2.0f);
        // A lying capsule clipped to the band gives a segment with circles at its ends.
        const float pos[3] = { 3, 0.5f, 0 }, extents[3] = { 0.5f, 2, 0.5f }, x[3] = { 1, 0, 0 };
        query.addCapsule(pos, extents, x, kStill);
        EXPECT_EQ(query.getShapeCount(), 1);
        EXPECT_EQ(query.getCircleCount(), 2);
        EXPECT_GT(query.sampleVelocityAdaptive(kStill, kForward, 0.5f, 2.0f, 2.0f, nvel, 2.0f, &params, nullptr), 0);
        const float circle[3] = { 2, 0, 0 };
        query.addCircle(circle, 0.5f, 1.0f, kStill, kStill);
        EXPECT_EQ(query.sampleVelocityAdaptive(kStill, kForward, 0.5f, 2.0f, 0.000001f, nvel, 2.0f, &params, nullptr), 0);
        EXPECT_EQ(nvel[0], 0.0f) << "no speed allowed";
        EXPECT_EQ(nvel[2], 0.0f);
    }

    TEST(ObstacleAvoidance, SamplingCountsFollowTheClampedPattern)
    {
        dtObstacleAvoidanceQuery query;
        query.reset(kOrigin, 0.5f, 2.0f);
        const float circle[3] = { 3, 0, 0.3f };
        query.addCircle(circle, 0.5f, 1.0f, kStill, kStill);
        struct Case { unsigned char sectors, rings, depth; int maxEvaluated; };
        const Case kCases[] = { { 0, 1, 1, 2 }, { 1, 1, 1, 2 }, { 9, 3, 1, 22 }, { 7, 3, 1, 22 }, { 7, 3, 3, 66 }, { 7, 3, 0, 0 } };
        float reference[3] = { 0, 0, 0 };
        for (const Case& c : kCases)
        {
            const dtObstacleAvoidanceParams params = Params(c.sectors, c.rings, c.depth);
            float nvel[3];
            const int evaluated = query.sampleVelocityAdaptive(kStill, kForward, 0.5f, 2.0f, 2.0f, nvel, 2.0f, &params, nullptr);
            // Candidates beyond the speed limit are not evaluated.
            EXPECT_LE(evaluated, c.maxEvaluated) << int(c.sectors);
            EXPECT_GE(evaluated, c.maxEvaluated > 0 ? 1 : 0) << int(c.sectors);
            if (c.sectors == 9)
                dtVcopy(reference, nvel);
            if (c.sectors == 7 && c.depth == 1)
            {
                EXPECT_EQ(nvel[0], reference[0]) << "nine sectors sample as seven";
                EXPECT_EQ(nvel[2], reference[2]);
            }
            if (c.depth == 0)
            {
                // The biased centre: 0.7 of the desired velocity and a little to the side.
                EXPECT_FLOAT_EQ(nvel[0], 1.4f);
                EXPECT_FLOAT_EQ(nvel[2], -0.08f);
            }
        }
    }

    TEST(ObstacleAvoidance, AgentsHeadingIntoACircleTurnAside)
    {
        dtObstacleAvoidanceQuery query;
        query.reset(kOrigin, 0.5f, 2.0f);
        const float circle[3] = { 2, 0, 0 };
        query.addCircle(circle, 0.5f, 1.0f, kStill, kStill);
        const dtObstacleAvoidanceParams params = Params();
        float nvel[3];
        query.sampleVelocityAdaptive(kForward, kForward, 0.5f, 2.0f, 2.0f, nvel, 2.0f, &params, nullptr);
        EXPECT_GT(std::fabs(nvel[2]), 0.3f) << "sideways";
        EXPECT_LT(nvel[0], 2.0f);
        // The penalty grows as the time to impact shrinks.
        query.prepare(kOrigin, kForward, 0, 0, 2.0f, 2.0f, &params);
        const float straight[3] = { 2, 0, 0 }, aside[3] = { 0, 0, 2 };
        EXPECT_GT(query.processSample(straight, kOrigin, kStill, kForward), query.processSample(aside, kOrigin, kStill, kForward));
    }

    TEST(ObstacleAvoidance, ATouchedWallBlocksOnlyWhatPointsIntoIt)
    {
        dtObstacleAvoidanceQuery query;
        query.reset(kOrigin, 0.5f, 2.0f);
        // A wall along z at x = 0.03, facing the agent.
        const float p[3] = { 0.03f, 0, 5 }, q[3] = { 0.03f, 0, -5 };
        query.addBoundarySegment(p, q);
        ASSERT_EQ(query.getSegmentCount(), 1);
        EXPECT_EQ(query.getSegment(0)->touch, 1);
        const dtObstacleAvoidanceParams params = Params();
        query.prepare(kOrigin, kForward, 0, 0, 2.0f, 2.0f, &params);
        const float into[3] = { 1, 0, 0 }, away[3] = { -1, 0, 0 };
        const float toi = params.weightToi;
        // Into it: time 0, the largest impact penalty; away: the full horizon.
        const float intoPenalty = query.processSample(into, kOrigin, into, into);
        const float awayPenalty = query.processSample(away, kOrigin, away, away);
        EXPECT_FLOAT_EQ(intoPenalty, toi / 0.1f);
        EXPECT_FLOAT_EQ(awayPenalty, toi / 1.1f);
        // A wall seen from behind and out of touch is not kept.
        const float far1[3] = { 3, 0, -5 }, far2[3] = { 3, 0, 5 };
        query.addBoundarySegment(far1, far2);
        EXPECT_EQ(query.getSegmentCount(), 1);
    }

    TEST(ObstacleAvoidance, BoxesAddTheEdgesTheyShowTheAgent)
    {
        dtObstacleAvoidanceQuery query;
        query.reset(kOrigin, 0.5f, 2.0f);
        const float pos[3] = { 3, 0.5f, 0 }, extents[3] = { 1, 1, 1 };
        const float x[3] = { 1, 0, 0 }, y[3] = { 0, 1, 0 }, z[3] = { 0, 0, 1 };
        query.addBox(pos, extents, x, y, z, kStill);
        // Only the face towards the agent (x = 2) is active: one segment, its two corners.
        EXPECT_EQ(query.getShapeCount(), 1);
        EXPECT_EQ(query.getCircleCount(), 2);
        EXPECT_FLOAT_EQ(query.getShape(0)->p[0], 2.0f);
        EXPECT_FLOAT_EQ(query.getShape(0)->q[0], 2.0f);
        EXPECT_FLOAT_EQ(query.getCircle(0)->rad, 0.5f);
    }

    TEST(LocalBoundary, KeepsTheEightNearestInOrder)
    {
        dtLocalBoundary boundary;
        const float keys[] = { 5, 1, 9, 3, 7, 2, 8, 4, 10, 0.5f };
        for (float key : keys)
        {
            const float segment[6] = { key, 0, 0, key, 0, 1 };
            boundary.addSegment(key, segment);
        }
        ASSERT_EQ(boundary.getSegmentCount(), 8);
        const float kExpected[] = { 0.5f, 1, 2, 3, 4, 5, 7, 8 };
        for (int i = 0; i < 8; ++i)
        {
            EXPECT_EQ(boundary.getSegmentKey(i), kExpected[i]) << i;
            EXPECT_EQ(boundary.getSegment(i)[0], kExpected[i]) << i;
        }
        const float farther[6] = { 20, 0, 0, 20, 0, 1 };
        boundary.addSegment(20, farther);
        EXPECT_EQ(boundary.getSegmentKey(7), 8.0f) << "farther than all eight: dropped";
        boundary.reset();
        EXPECT_EQ(boundary.getSegmentCount(), 0);
        EXPECT_EQ(boundary.getCenter()[0], FLT_MAX);
    }

    class LocalBoundaryMeshTest : public CrowdTestWorld
    {
    };

    TEST_F(LocalBoundaryMeshTest, WallsOfTheNeighbourhoodNearestFirst)
    {
        AddQuadGrid(1, 1, 4);
        dtLocalBoundary boundary;
        const float pos[3] = { 0.6f, 0, 1.5f };
        boundary.update(PolyAt(0.6f, 1.5f), pos, 2.0f, &Query(), &m_Filter);
        ASSERT_GT(boundary.getSegmentCount(), 0);
        // The tile's x = 0 border is 0.6 away; no portal between passable quads is a wall.
        EXPECT_NEAR(boundary.getSegmentKey(0), 0.36f, 1e-4f);
        for (int i = 0; i < boundary.getSegmentCount(); ++i)
        {
            const float* s = boundary.getSegment(i);
            const bool onBorder = (s[0] == 0 && s[3] == 0) || (s[0] == 4 && s[3] == 4) || (s[2] == 0 && s[5] == 0) || (s[2] == 4 && s[5] == 4);
            EXPECT_TRUE(onBorder) << i;
            if (i > 0)
            {
                EXPECT_GE(boundary.getSegmentKey(i), boundary.getSegmentKey(i - 1));
            }
        }
        boundary.update(0, pos, 2.0f, &Query(), &m_Filter);
        EXPECT_EQ(boundary.getSegmentCount(), 0);
    }

    class ProximityGridTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            dtAllocSetCustom(OrlimDetourAlloc, OrlimDetourFree, OrlimDetourAllocTemp, OrlimDetourFreeTemp, OrlimDetourRealloc);
        }
    };

    TEST_F(ProximityGridTest, OneCellReturnsEveryEntrySeveralCellsEachIdOnce)
    {
        dtProximityGrid grid;
        ASSERT_TRUE(grid.init(64));
        grid.resetCellSize(1.0f, 1.0f);
        grid.addItem(7, 0.2f, 0.2f, 0.4f, 0.4f);
        grid.addItem(7, 0.5f, 0.5f, 0.6f, 0.6f);
        grid.addItem(3, 0.1f, 0.1f, 2.5f, 0.5f);
        unsigned short ids[16];
        const int one = grid.queryItems(0.3f, 0.3f, 0.35f, 0.35f, ids, 16);
        EXPECT_EQ(one, 3) << "7 twice and 3";
        EXPECT_EQ(std::count(ids, ids + one, 7), 2);
        const int many = grid.queryItems(-1.0f, -1.0f, 3.0f, 3.0f, ids, 16);
        EXPECT_EQ(many, 2);
        EXPECT_EQ(grid.getItemCountAt(0, 0), 3);
        EXPECT_EQ(grid.getItemCountAt(2, 0), 1);
        int bounds[4];
        grid.getBounds(bounds);
        EXPECT_EQ(bounds[0], 0);
        EXPECT_EQ(bounds[2], 2);
        EXPECT_EQ(grid.queryItems(10.0f, 10.0f, 11.0f, 11.0f, ids, 16), 0) << "outside the bounds";
    }

    TEST_F(ProximityGridTest, SpiralReturnsTheNearestCellsFirst)
    {
        dtProximityGrid grid;
        ASSERT_TRUE(grid.init(64));
        grid.resetCellSize(1.0f, 1.0f);
        for (int i = 0; i < 5; ++i)
            grid.addItem(static_cast<unsigned short>(i), i * 2.0f + 0.5f, 0.5f, i * 2.0f + 0.5f, 0.5f);
        unsigned short ids[2];
        // Centred on cell 4 (id 2): the cap keeps it and a neighbour next to it.
        EXPECT_EQ(grid.queryItems(0.0f, 0.0f, 8.9f, 0.9f, ids, 2), 2);
        EXPECT_EQ(ids[0], 2);
    }

    TEST_F(ProximityGridTest, APoolThatRunsOutKeepsTheLowestRows)
    {
        dtProximityGrid grid;
        ASSERT_TRUE(grid.init(4));
        grid.resetCellSize(1.0f, 1.0f);
        grid.addItem(1, 0.5f, 0.5f, 2.5f, 2.5f);
        EXPECT_EQ(grid.getItemCountAt(0, 0), 1);
        EXPECT_EQ(grid.getItemCountAt(2, 0), 1);
        EXPECT_EQ(grid.getItemCountAt(0, 1), 1);
        EXPECT_EQ(grid.getItemCountAt(1, 1), 0) << "the fifth cell found no item";
        EXPECT_EQ(grid.getItemCountAt(2, 2), 0);
        float cell[2];
        grid.getCellSize(cell);
        EXPECT_FLOAT_EQ(cell[0], 1.0f);
    }

    TEST_F(ProximityGridTest, SmallAndLargeResultsListTheSameIdsInTheSameOrder)
    {
        // Up to 64 ids a query keeps a set of those it took; above, it scans them: both give one list.
        dtProximityGrid grid;
        ASSERT_TRUE(grid.init(4000));
        grid.resetCellSize(1.3f, 0.9f);
        std::mt19937 random(3);
        std::uniform_real_distribution<float> place(0.0f, 20.0f), size(0.0f, 3.0f);
        for (int i = 0; i < 600; ++i)
        {
            const float x = place(random), z = place(random);
            grid.addItem(static_cast<unsigned short>(i % 450), x, z, x + size(random), z + size(random));
        }
        int capped = 0;
        for (int q = 0; q < 200; ++q)
        {
            const float x = place(random), z = place(random), w = size(random) * 2.0f, h = size(random) * 2.0f;
            unsigned short small[64], large[200];
            const int n = grid.queryItems(x, z, x + w, z + h, small, 64);
            const int m = grid.queryItems(x, z, x + w, z + h, large, 200);
            ASSERT_LE(n, m);
            EXPECT_EQ(n, std::min(m, 64)) << q;
            EXPECT_TRUE(std::equal(small, small + n, large)) << q;
            std::vector<unsigned short> sorted(large, large + m);
            std::sort(sorted.begin(), sorted.end());
            EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "each id once";
            capped += m > 64 ? 1 : 0;
        }
        EXPECT_GT(capped, 0);
    }
}
