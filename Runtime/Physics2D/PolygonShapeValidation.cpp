/*
 * Tests whether up to eight points can form a Box2D polygon: it welds near points, wraps a hull
 * around the rest, then checks edge lengths and area. The caller gets the welded points in input
 * order; the hull itself stays local.
 */
#include "Runtime/Physics2D/PolygonShapeValidation.h"
#include <cmath>
#include <box2d/box2d.h>

namespace
{
const int kMaxVertices = 8;
// The square of 0.05 units. Points 0.04 apart give 0.0016 and are merged; points 0.06 apart give
// 0.0036 and both stay.
const float kWeldDistanceSquared = 0.0025f;
const float kMinimumEdgeLengthSquared = 1.4210855e-14f;
const float kMinimumArea = 1.1920929e-7f;
}

bool ValidatePolygonShape(const b2Vec2* points, int count, b2Vec2* kept, int& keptCount)
{
    keptCount = 0;
    if (count < 3 || count > kMaxVertices)
        return false;
    for (int i = 0; i < count; ++i)
    {
        if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y))
            return false;
        bool unique = true;
        // Tests against every kept point, not just the previous one, and the earliest of a close
        // group wins.
        for (int j = 0; j < keptCount && unique; ++j)
            unique = b2DistanceSquared(points[i], kept[j]) >= kWeldDistanceSquared;
        if (unique)
            kept[keptCount++] = points[i];
    }
    if (keptCount < 3)
        return false;

    // Gift wrapping from the rightmost point (lowest on ties).
    int start = 0;
    for (int i = 1; i < keptCount; ++i)
        if (kept[i].x > kept[start].x || (kept[i].x == kept[start].x && kept[i].y < kept[start].y))
            start = i;
    int hull[kMaxVertices + 1];
    int hullCount = 0;
    int current = start;
    for (;;)
    {
        // Stops a walk that rounding keeps from returning to its start, before it writes past the
        // array.
        if (hullCount == kMaxVertices + 1)
            return false;
        hull[hullCount++] = current;
        int candidate = current == 0 ? 1 : 0;
        for (int j = 0; j < keptCount; ++j)
        {
            if (j == current || j == candidate)
                continue;
            const b2Vec2 r = kept[candidate] - kept[current];
            const b2Vec2 v = kept[j] - kept[current];
            const float c = b2Cross(r, v);
            // A negative cross product means j lies clockwise of the candidate, so taking it makes
            // the hull run counterclockwise. On a straight line the farther point wins, which
            // drops the ones between.
            if (c < 0.0f || (c == 0.0f && v.LengthSquared() > r.LengthSquared()))
                candidate = j;
        }
        current = candidate;
        if (current == start)
            break;
    }
    // Points all on one line give a hull of two and fail here.
    if (hullCount < 3 || hullCount > kMaxVertices)
        return false;

    for (int i = 0; i < hullCount; ++i)
    {
        const b2Vec2& a = kept[hull[i]];
        const b2Vec2& b = kept[hull[(i + 1) % hullCount]];
        if ((b - a).LengthSquared() <= kMinimumEdgeLengthSquared)
            return false;
    }
    // The area as the solver sums it, in triangles from the first hull point: summed about
    // the origin instead, points far out round to an area the solver does not find.
    const b2Vec2 origin = kept[hull[0]];
    float area = 0.0f;
    // The first and last triangles have no area. A unit square sums 0 + 0.5 + 0.5 + 0 = 1.
    for (int i = 0; i < hullCount; ++i)
    {
        const b2Vec2 p1 = kept[hull[0]] - origin;
        const b2Vec2 p2 = kept[hull[i]] - origin;
        const b2Vec2 p3 = (i + 1 < hullCount ? kept[hull[i + 1]] : kept[hull[0]]) - origin;
        const b2Vec2 e1 = p2 - p1;
        const b2Vec2 e2 = p3 - p1;
        const float triangleArea = 0.5f * b2Cross(e1, e2);
        area += triangleArea;
    }
    return std::isfinite(area) && area > kMinimumArea;
}
