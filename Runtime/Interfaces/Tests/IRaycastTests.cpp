/*
 * Checks the static box helpers of IRaycast, which need no physics module. One test grows a batch
 * step by step and compares its bounds; the other runs a table of segments through both
 * IntersectAny overloads, which must agree.
 */
#include <gtest/gtest.h>
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Interfaces/IRaycast.h"

namespace
{
TEST(IRaycast, ComputeBatchAABB)
{
    dynamic_array<BatchedRaycast> batch;
    MinMaxAABB empty = IRaycast::ComputeBatchAABB(batch);
    EXPECT_EQ(empty.m_Min, Vector3f::infinityVec);
    EXPECT_EQ(empty.m_Max, -Vector3f::infinityVec);

    // The second end point is lower in x and z but higher in y, so each corner of the result mixes
    // components of both points.
    batch.push_back(BatchedRaycast { 0, Vector3f(1, 2, 3), Vector3f(-1, 5, 0) });
    MinMaxAABB one = IRaycast::ComputeBatchAABB(batch);
    EXPECT_EQ(one.m_Min, Vector3f(-1, 2, 0));
    EXPECT_EQ(one.m_Max, Vector3f(1, 5, 3));

    // Only some sides move: minimum y drops to -7 and the maximum x and z grow to 4 and 9, while
    // minimum x = -1 and maximum y = 5 stay from the first segment.
    batch.push_back(BatchedRaycast { 1, Vector3f(0, -7, 1), Vector3f(4, 0, 9) });
    MinMaxAABB two = IRaycast::ComputeBatchAABB(batch);
    EXPECT_EQ(two.m_Min, Vector3f(-1, -7, 0));
    EXPECT_EQ(two.m_Max, Vector3f(4, 5, 9));
}

TEST(IRaycast, IntersectAnyTestsTheSegmentBoxInclusively)
{
    // Unit boxes centred at x = 3 and x = 10 on the x axis.
    const AABB kBoxes[] = { AABB(Vector3f(3, 0, 0), Vector3f(1, 1, 1)), AABB(Vector3f(10, 0, 0), Vector3f(1, 1, 1)) };

    // The boxes' second vector is a half size, so they span x = 2 to 4 and x = 9 to 11; a segment
    // ending at 1.9 misses and one ending at 2 touches.
    struct Case { Vector3f from, to; size_t boxCount; bool expected; };
    const Case kCases[] = {
        { Vector3f(0, 0, 0), Vector3f(1.9f, 0, 0), 2, false },
        { Vector3f(0, 0, 0), Vector3f(2, 0, 0), 2, true },    // touching counts
        { Vector3f(20, 0, 0), Vector3f(11, 0, 0), 2, true },  // direction does not matter
        { Vector3f(20, 0, 0), Vector3f(11, 0, 0), 1, false }, // only the first box given
        { Vector3f(0, 3, 0), Vector3f(12, 3, 0), 2, false },  // passes above both
        { Vector3f(3, -5, 0), Vector3f(3, 5, 0), 2, true },   // box around the segment holds a box
    };
    for (const Case& c : kCases)
    {
        BatchedRaycast segment { 0, c.from, c.to };
        EXPECT_EQ(IRaycast::IntersectAny(segment, kBoxes, c.boxCount), c.expected) << c.from.x << "," << c.from.y << " -> " << c.to.x;

        // The same segment as a ray: 20 to 11 becomes direction -1 and distance 9. The division
        // needs a segment of non-zero length, so a new case must not have equal end points.
        const Vector3f delta = c.to - c.from;
        const float distance = Magnitude(delta);
        Ray ray(c.from, delta / distance);
        EXPECT_EQ(IRaycast::IntersectAny(ray, distance, kBoxes, c.boxCount), c.expected) << "ray " << c.from.x << " -> " << c.to.x;
    }
}
}
