/*
 * Cuts a box or capsule obstacle to a height band, flattens what is left onto the x/z plane and
 * measures how far an upright cylinder reaches into it. A box goes through clipped points and
 * their convex hull, which is then written out for the caller or handed to the circle test. A
 * capsule skips the hull: it becomes a circle or a segment with a radius, and the cylinder's
 * distance to that gives the depth. The outward edge shift and the circle test both rely on the
 * clockwise winding the hull step produces. The extent functions at the end stand apart from this
 * path.
 */
#include "Runtime/AI/Internal/Obstacles/HullAvoidance.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Misc/AllocatorLabels.h"

namespace
{
    // Corner indices joined by an edge differ in exactly one bit: 0-1 and 1-3 are edges, 1-2 is a
    // face diagonal. Corners in another order would make the clipping cut diagonals.
    const int kBoxEdges[12][2] = { { 0, 1 }, { 1, 3 }, { 3, 2 }, { 2, 0 }, { 4, 5 }, { 5, 7 },
                                   { 7, 6 }, { 6, 4 }, { 0, 4 }, { 1, 5 }, { 2, 6 }, { 3, 7 } };

    // Whether b is to be dropped when p follows a and b on the chain.
    bool TurnsWrongWay(const Vector2f& a, const Vector2f& b, const Vector2f& p)
    {
        // The cross product is positive for a right turn. With a (0,0) and b (1,1), p (2,0) gives
        // 2 and keeps b, while p (2,2) gives 0 and drops it, so collinear and repeated points go
        // too.
        return (p.x - a.x) * (b.y - a.y) - (p.y - a.y) * (b.x - a.x) <= 0.0f;
    }

    float DistancePointSegmentSqr(const Vector2f& p, const Vector2f& a, const Vector2f& b)
    {
        const float abx = b.x - a.x, aby = b.y - a.y;
        const float l = abx * abx + aby * aby;
        // A segment of no length would divide by zero; t stays 0 and the distance to a is
        // returned.
        const float t = l > 0.0f ? ((p.x - a.x) * abx + (p.y - a.y) * aby) / l : 0.0f;
        if (l == 0.0f || t <= 0.0f)
            return (p.x - a.x) * (p.x - a.x) + (p.y - a.y) * (p.y - a.y);
        if (t >= 1.0f)
            return (p.x - b.x) * (p.x - b.x) + (p.y - b.y) * (p.y - b.y);
        const float dx = a.x + t * abx - p.x, dy = a.y + t * aby - p.y;
        return dx * dx + dy * dy;
    }

    // The clipped box hull from its corners; every caller holds the points on its stack.
    void ClippedBoxHull(HullPoints& hull, const float* corners, float yMin, float yMax)
    {
        HullPoints points;
        CalculatePointsFromClippedBox(points, corners, 8, yMin, yMax);
        CalculateConvexHull(hull, points);
    }

    float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

    // s along B->T, interpolated in x and z only.
    void PointAlong(float* out, const float* b, const float* t, float s)
    {
        out[0] = b[0] + (t[0] - b[0]) * s;
        out[1] = b[2] + (t[2] - b[2]) * s;
    }

    // A fraction over a segment without vertical extent: an empty numerator stays at the start.
    float Fraction(float numerator, float denominator)
    {
        // Both ends lie at the same height here, so there is nothing to divide by; the numerator's
        // sign picks an end.
        if (denominator == 0.0f)
            return numerator > 0.0f ? 1.0f : 0.0f;
        return Clamp01(numerator / denominator);
    }
}

// The inline array is part of the object, so only a block that push_back allocated is freed.
HullPoints::~HullPoints()
{
    if (m_Data != m_Inline)
        ORLIM_FREE(kMemAI, m_Data);
}

void HullPoints::push_back(const Vector2f& p)
{
    if (m_Size == m_Capacity)
    {
        // Capacity goes 16, 32, 64. The old points must be copied before their block is released.
        const size_t capacity = m_Capacity * 2;
        Vector2f* data = static_cast<Vector2f*>(ORLIM_MALLOC(kMemAI, capacity * sizeof(Vector2f)));
        std::memcpy(static_cast<void*>(data), m_Data, m_Size * sizeof(Vector2f));
        if (m_Data != m_Inline)
            ORLIM_FREE(kMemAI, m_Data);
        m_Data = data;
        m_Capacity = capacity;
    }
    m_Data[m_Size++] = p;
}

bool CompareVertices(const Vector2f& a, const Vector2f& b)
{
    if (a.x != b.x)
        return a.x < b.x;
    return a.y < b.y;
}

void CalculatePointsFromClippedBox(HullPoints& points, const float* corners, int cornerCount, float yMin, float yMax)
{
    points.clear();
    if (cornerCount != 8)
        return;
    for (int i = 0; i < 8; ++i)
    {
        const float* c = corners + 3 * i;
        if (c[1] > yMin && c[1] < yMax)
            points.push_back(Vector2f(c[0], c[2]));
    }
    for (const int* edge : kBoxEdges)
    {
        const float* l = corners + 3 * edge[0];
        const float* u = corners + 3 * edge[1];
        // Ordering the ends by height lets one pair of tests serve edges pointing up or down.
        if (l[1] > u[1])
            std::swap(l, u);
        const float height = u[1] - l[1];
        // Strict comparisons on both sides mean height is above zero wherever it divides. An edge
        // spanning the whole band passes both tests and adds two points.
        if (l[1] < yMax && yMax < u[1])
        {
            // With l at height 0, u at 4 and yMax 3, t is 0.75: a quarter of l plus three quarters
            // of u.
            const float t = (yMax - l[1]) / height;
            points.push_back(Vector2f(l[0] * (1.0f - t) + u[0] * t, l[2] * (1.0f - t) + u[2] * t));
        }
        if (l[1] < yMin && yMin < u[1])
        {
            const float t = (yMin - l[1]) / height;
            points.push_back(Vector2f(l[0] * (1.0f - t) + u[0] * t, l[2] * (1.0f - t) + u[2] * t));
        }
    }
}

// The two lists must be different objects, since hull is emptied before points is read. Points all
// on one line leave just the two ends, and a single point leaves an empty hull, so callers have to
// check the size.
void CalculateConvexHull(HullPoints& hull, HullPoints& points)
{
    hull.clear();
    const size_t n = points.size();
    if (n == 0)
        return;
    std::sort(points.begin(), points.end(), CompareVertices);
    // Left to right, keeping right turns only, this builds the chain on the high z side.
    for (size_t i = 0; i < n; ++i)
    {
        while (hull.size() >= 2 && TurnsWrongWay(hull[hull.size() - 2], hull.back(), points[i]))
            hull.pop_back();
        hull.push_back(points[i]);
    }
    // The way back may pop only points it added itself; this limit protects the finished first
    // chain, including its rightmost point.
    const size_t kept = hull.size() + 1;
    for (size_t i = n - 1; i-- > 0;)
    {
        while (hull.size() >= kept && TurnsWrongWay(hull[hull.size() - 2], hull.back(), points[i]))
            hull.pop_back();
        hull.push_back(points[i]);
    }
    // The way back ends on the starting point again, which would otherwise be listed twice.
    hull.pop_back();
}

int CalculateClippedBoxConvexHull(float* outCorners, const float* corners, float yMin, float yMax)
{
    HullPoints hull;
    ClippedBoxHull(hull, corners, yMin, yMax);
    for (size_t i = 0; i < hull.size(); ++i)
    {
        outCorners[3 * i + 0] = hull[i].x;
        outCorners[3 * i + 1] = yMin;
        outCorners[3 * i + 2] = hull[i].y;
    }
    return int(hull.size());
}

// Edges are shifted one by one and not joined, so neighbouring segments no longer meet at the
// corners. The corners written are those of the unexpanded hull. Below three corners neither array
// is touched.
int CalculateExpandedClippedBoxConvexHull(float* outSegments, float* outCorners, const float* corners, float yMin, float yMax,
                                          float expansion)
{
    HullPoints hull;
    ClippedBoxHull(hull, corners, yMin, yMax);
    const int n = int(hull.size());
    if (n < 3)
        return 0;
    for (int k = 0; k < n; ++k)
    {
        const Vector2f& a = hull[k];
        const Vector2f& b = hull[(k + 1) % n];
        outCorners[2 * k + 0] = a.x;
        outCorners[2 * k + 1] = a.y;
        const float dx = b.x - a.x, dz = b.y - a.y;
        const float length = std::sqrt(dx * dx + dz * dz);
        float nx = 0.0f, nz = 0.0f;
        if (length >= 1e-5f)
        {
            // On a clockwise hull the outside is to the left, (-dz, dx). The edge from (0,0) to
            // (0,1) with expansion 0.5 moves to x = -0.5. Edges too short for a reliable direction
            // stay in place.
            nx = -dz / length * expansion;
            nz = dx / length * expansion;
        }
        float* s = outSegments + 4 * k;
        s[0] = a.x + nx;
        s[1] = a.y + nz;
        s[2] = b.x + nx;
        s[3] = b.y + nz;
    }
    return n;
}

// On the unit square with radius 0.5, a centre at (-0.25, 0.5) gives depth 0.25 and one at (0.25,
// 0.5) gives 0.75. Mere touching is no overlap.
bool CircleHullOverlap(float& depth, const HullPoints& hull, const Vector2f& center, float radius)
{
    depth = 0.0f;
    const size_t n = hull.size();
    if (n == 0)
        return false;
    // The corner average lies within a convex hull, so the wedges from it through each edge cover
    // the whole plane.
    Vector2f c(0.0f, 0.0f);
    for (const Vector2f& p : hull)
    {
        c.x += p.x;
        c.y += p.y;
    }
    c.x /= float(n);
    c.y /= float(n);
    const Vector2f& p = center;
    for (size_t i = 0, j = n - 1; i < n; j = i++)
    {
        const Vector2f& a = hull[j];
        const Vector2f& b = hull[i];
        // The circle's centre is in this edge's wedge when it is clockwise of a and
        // counterclockwise of b. That edge alone then decides the result.
        const float sideA = (a.x - c.x) * (p.y - c.y) - (a.y - c.y) * (p.x - c.x);
        const float sideB = (b.x - c.x) * (p.y - c.y) - (b.y - c.y) * (p.x - c.x);
        if (!(sideA <= 0.0f && sideB >= 0.0f))
            continue;
        const float d2 = DistancePointSegmentSqr(p, a, b);
        const bool inside = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x) < 0.0f;
        if (inside)
        {
            // From inside, the circle has to travel to the edge and then its own radius beyond it.
            depth = std::sqrt(d2) + radius;
            return true;
        }
        if (d2 >= radius * radius)
            return false;
        depth = radius - std::sqrt(d2);
        return true;
    }
    return false;
}

bool AlignedCylinderOverlapsOrientedBox(float& depth, const float* corners, const float* position, float radius, float yMin, float yMax)
{
    depth = 0.0f;
    HullPoints hull;
    ClippedBoxHull(hull, corners, yMin, yMax);
    // Two points or fewer enclose no area: the box misses the band or is seen as a line.
    if (hull.size() <= 2)
        return false;
    return CircleHullOverlap(depth, hull, Vector2f(position[0], position[2]), radius);
}

// The axis is used as a unit vector. On a result of 0 the segment and radius are not written.
int CalculateClippedCapsule(float* segment, float& radius, const float* center, const float* extents, const float* axis, float yMin,
                            float yMax)
{
    const float r = std::max(extents[0], extents[2]);
    const float h = std::max(extents[1] - r, 0.0f);
    float a[3] = { axis[0], axis[1], axis[2] };
    // A capsule is the same with its axis reversed; pointing it upward makes b the lower end and t
    // the upper.
    if (a[1] < 0.0f)
    {
        a[0] = -a[0];
        a[1] = -a[1];
        a[2] = -a[2];
    }
    const float b[3] = { center[0] - a[0] * h, center[1] - a[1] * h, center[2] - a[2] * h };
    const float t[3] = { center[0] + a[0] * h, center[1] + a[1] * h, center[2] + a[2] * h };
    // Extra height kept at each cut to allow for tilt: nothing for an upright axis, the full
    // radius for a level one.
    const float k = (1.0f - a[1]) * r;
    const float height = t[1] - b[1];

    if (b[1] > yMax)
    {
        const float d = b[1] - yMax;
        if (d > r)
            return 0;
        segment[0] = b[0];
        segment[1] = b[2];
        // The end sphere's cross-section at the band's top: radius 5 with its centre 3 above
        // leaves 4.
        radius = std::sqrt(r * r - d * d);
        if (a[1] > 0.99f)
            return 1;
        // The upper end sphere also reaches down to the band, so the segment runs its full length.
        if (r > t[1] - yMax)
        {
            segment[2] = t[0];
            segment[3] = t[2];
        }
        else
            PointAlong(segment + 2, b, t, Fraction(k + d, height));
        return 2;
    }
    // The mirror case, with the capsule's segment wholly below the band; the output starts from
    // the upper end.
    if (yMin > t[1])
    {
        const float d = yMin - t[1];
        if (d > r)
            return 0;
        segment[0] = t[0];
        segment[1] = t[2];
        radius = std::sqrt(r * r - d * d);
        if (a[1] > 0.99f)
            return 1;
        if (r > yMin - b[1])
        {
            segment[2] = b[0];
            segment[3] = b[2];
        }
        else
            PointAlong(segment + 2, b, t, Fraction((yMin - b[1]) - k, height));
        return 2;
    }
    radius = r;
    // Here the segment touches the band. With b at height 0, t at 4, k 0.1 and a band from 1 to 3,
    // the kept part runs from 0.225 to 0.775 of the way.
    if (yMin > b[1])
        PointAlong(segment, b, t, Fraction((yMin - b[1]) - k, height));
    else
    {
        segment[0] = b[0];
        segment[1] = b[2];
    }
    if (t[1] > yMax)
        PointAlong(segment + 2, b, t, Fraction(k + (yMax - b[1]), height));
    else
    {
        segment[2] = t[0];
        segment[3] = t[2];
    }
    return 2;
}

bool AlignedCylinderOverlapsOrientedCapsule(float& depth, const float* center, const float* extents, const float* axis,
                                            const float* position, float radius, float yMin, float yMax)
{
    depth = 0.0f;
    float segment[4];
    float clippedRadius = 0.0f;
    const int kind = CalculateClippedCapsule(segment, clippedRadius, center, extents, axis, yMin, yMax);
    if (kind == 0)
        return false;
    const float qx = position[0], qz = position[2];
    float gap;
    if (kind == 2)
    {
        float dx = segment[2] - segment[0], dz = segment[3] - segment[1];
        const float length = std::sqrt(dx * dx + dz * dz);
        if (length > 1e-5f)
        {
            dx /= length;
            dz /= length;
        }
        float u = (qx - segment[0]) * dx + (qz - segment[1]) * dz;
        // Clamping to the ends gives the capsule its round caps. For a segment of almost no length
        // it also holds u near 0, so the skipped normalisation does no harm.
        u = u < 0.0f ? 0.0f : (u > length ? length : u);
        const float px = segment[0] + dx * u - qx, pz = segment[1] + dz * u - qz;
        gap = std::sqrt(px * px + pz * pz) - clippedRadius - radius;
    }
    else
    {
        const float px = segment[0] - qx, pz = segment[1] - qz;
        gap = std::sqrt(px * px + pz * pz) - clippedRadius - radius;
    }
    // Touching counts as an overlap of depth 0 here. A distance of 1 with radii 0.5 and 0.75 gives
    // a gap of -0.25 and depth 0.25.
    if (gap > 0.0f)
        return false;
    depth = -gap;
    return true;
}

// Extents (0.5, 2, 0.3) give radius 0.5 and half segment 1.5. A height below the radius gives a
// sphere. CalculateClippedCapsule applies the same rule, and the two must agree.
void FitCapsuleToExtents(float& radius, float& halfSegment, const Vector3f& extents)
{
    radius = std::max(extents.x, extents.z);
    halfSegment = std::max(extents.y - radius, 0.0f);
}

// A capsule is round about its y axis, so the other two axes have no effect. Axis (0.6, 0.8, 0)
// with half segment 1.5 and radius 0.5 gives (1.4, 1.7, 0.5).
void CalcCapsuleWorldExtents(Vector3f& worldExtents, const Vector3f& extents, const Vector3f&, const Vector3f& yAxis, const Vector3f&)
{
    float r, h;
    FitCapsuleToExtents(r, h, extents);
    worldExtents = Vector3f(std::fabs(yAxis.x) * h + r, std::fabs(yAxis.y) * h + r, std::fabs(yAxis.z) * h + r);
}

// Absolute values pick the farthest corner in each world direction. A box of half size 1 turned 45
// degrees about y reaches about 1.414 in x and z.
void CalcBoxWorldExtents(Vector3f& worldExtents, const Vector3f& extents, const Vector3f& xAxis, const Vector3f& yAxis,
                         const Vector3f& zAxis)
{
    worldExtents.x = std::fabs(xAxis.x) * extents.x + std::fabs(yAxis.x) * extents.y + std::fabs(zAxis.x) * extents.z;
    worldExtents.y = std::fabs(xAxis.y) * extents.x + std::fabs(yAxis.y) * extents.y + std::fabs(zAxis.y) * extents.z;
    worldExtents.z = std::fabs(xAxis.z) * extents.x + std::fabs(yAxis.z) * extents.y + std::fabs(zAxis.z) * extents.z;
}
