/*
 * Answers the pre-filter questions with boxes alone: both IntersectAny forms reduce their ray to
 * two end points and share one box test, and ComputeBatchAABB grows a single box over the end
 * points.
 */
#include "Runtime/Interfaces/IRaycast.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Geometry/Ray.h"

static bool SegmentBoxTouchesAny(const Vector3f& from, const Vector3f& to, const AABB* boxes, size_t count)
{
    const Vector3f halfSegment = (to - from) * 0.5f;
    // Abs keeps the extents non-negative when the segment runs towards smaller coordinates: from x
    // = 20 to x = 11 gives centre 15.5 and extent 4.5.
    const AABB segmentBox(from + halfSegment, Abs(halfSegment));
    for (size_t i = 0; i < count; ++i)
    {
        // A diagonal segment can pass this test and still miss the box itself, so true only means
        // a hit is possible.
        if (IntersectAABBAABBInclusive(segmentBox, boxes[i]))
            return true;
    }
    return false;
}

bool IRaycast::IntersectAny(const Ray& ray, float distance, const AABB* boxes, size_t count)
{
    return SegmentBoxTouchesAny(ray.origin, ray.origin + ray.direction * distance, boxes, count);
}

bool IRaycast::IntersectAny(const BatchedRaycast& ray, const AABB* boxes, size_t count)
{
    return SegmentBoxTouchesAny(ray.from, ray.to, boxes, count);
}

MinMaxAABB IRaycast::ComputeBatchAABB(const dynamic_array<BatchedRaycast>& batch)
{
    MinMaxAABB bounds;
    for (const BatchedRaycast& ray : batch)
    {
        bounds.Encapsulate(ray.from);
        bounds.Encapsulate(ray.to);
    }
    return bounds;
}
