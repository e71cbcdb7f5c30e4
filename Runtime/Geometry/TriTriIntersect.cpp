/*
 * Tests whether two triangles meet and finds the shared segment. Each triangle is first held
 * against the plane of the other, and if all three vertices are strictly on one side the test
 * ends. Otherwise both are cut down to intervals on the line where the planes meet, and the
 * overlap of these gives the segment. Triangles in the same plane have no such line and go through
 * a 2D edge and containment test instead. The signed vertex distances computed at the start drive
 * all the later choices.
 */
#include "Runtime/Geometry/TriTriIntersect.h"

#include <cmath>
#include <utility>

namespace
{
    // Compared with distances that are still multiplied by the length of the normal. For a right
    // triangle with legs of 10 that length is 100, so the limit is 1e-8 in real distance.
    const double kPlaneEpsilon = 0.000001;

    // Makes nearly zero distances exactly zero, so that the sign products further on treat such
    // vertices as lying in the plane.
    inline float SnapToPlane(float d)
    {
        return std::fabs(d) < kPlaneEpsilon ? 0.0f : d;
    }

    // Projected onto the axis plane (i0, i1): does the edge v0 + A cross edge u0-u1?
    bool EdgeEdgeTest(const Vector3f& v0, const Vector3f& u0, const Vector3f& u1, float ax, float ay, int i0, int i1)
    {
        // Solves for the crossing without dividing: d / f is the position along A and e / f the
        // position along u0-u1. With v0 = (0, 0), A = (2, 0), u0 = (1, -1) and u1 = (1, 1), f is 4
        // and d and e are 2, so the edges cross halfway. Parallel edges give f = 0 and return
        // false.
        const float bx = u0[i0] - u1[i0];
        const float by = u0[i1] - u1[i1];
        const float cx = v0[i0] - u0[i0];
        const float cy = v0[i1] - u0[i1];
        const float f = ay * bx - ax * by;
        const float d = by * cx - bx * cy;
        // Both signs of f are handled apart because multiplying a range check by a negative number
        // reverses it.
        if ((f > 0.0f && d >= 0.0f && d <= f) || (f < 0.0f && d <= 0.0f && d >= f))
        {
            const float e = ax * cy - ay * cx;
            if (f > 0.0f)
                return e >= 0.0f && e <= f;
            return e <= 0.0f && e >= f;
        }
        return false;
    }

    bool EdgeAgainstTriEdges(const Vector3f& v0, const Vector3f& v1, const Vector3f& u0, const Vector3f& u1, const Vector3f& u2, int i0, int i1)
    {
        // The direction of the first edge is the same for all three tests, so it is computed once.
        const float ax = v1[i0] - v0[i0];
        const float ay = v1[i1] - v0[i1];
        return EdgeEdgeTest(v0, u0, u1, ax, ay, i0, i1) || EdgeEdgeTest(v0, u1, u2, ax, ay, i0, i1) || EdgeEdgeTest(v0, u2, u0, ax, ay, i0, i1);
    }

    bool PointInTri(const Vector3f& p, const Vector3f& u0, const Vector3f& u1, const Vector3f& u2, int i0, int i1)
    {
        // The sign tells on which side of the line through from and to the point lies; c makes the
        // value zero on the line itself.
        auto side = [&](const Vector3f& from, const Vector3f& to) {
            const float a = to[i1] - from[i1];
            const float b = -(to[i0] - from[i0]);
            const float c = -a * from[i0] - b * from[i1];
            return a * p[i0] + b * p[i1] + c;
        };
        const float d0 = side(u0, u1);
        const float d1 = side(u1, u2);
        const float d2 = side(u2, u0);
        // Comparing signs with each other and not with a fixed one lets both windings work. The
        // comparison is strict, so a point on an edge is not inside.
        return d0 * d1 > 0.0f && d0 * d2 > 0.0f;
    }

    bool CoplanarTriTri(const Vector3f& n, const Vector3f& v0, const Vector3f& v1, const Vector3f& v2,
                        const Vector3f& u0, const Vector3f& u1, const Vector3f& u2)
    {
        // Project onto the axis plane in which the triangles have the largest area.
        const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
        // The axis with the largest normal component is dropped. For a normal of (0, 0, 4) that
        // leaves x and y; dropping x instead would flatten the triangles to a line.
        int i0, i1;
        if (ax > ay)
        {
            if (ax > az) { i0 = 1; i1 = 2; }
            else { i0 = 0; i1 = 1; }
        }
        else
        {
            if (az > ay) { i0 = 0; i1 = 1; }
            else { i0 = 0; i1 = 2; }
        }
        // Three calls with three edges each cover all nine pairs. If no edges cross, either one
        // triangle contains the other or they are apart, so testing one vertex of each is enough
        // afterwards.
        if (EdgeAgainstTriEdges(v0, v1, u0, u1, u2, i0, i1) || EdgeAgainstTriEdges(v1, v2, u0, u1, u2, i0, i1) ||
            EdgeAgainstTriEdges(v2, v0, u0, u1, u2, i0, i1))
            return true;
        // One triangle entirely inside the other.
        return PointInTri(v0, u0, u1, u2, i0, i1) || PointInTri(u0, v0, v1, v2, i0, i1);
    }

    // Where the edges from vtx0 to vtx1 and to vtx2 cross the other triangle's plane.
    void Isect2(const Vector3f& vtx0, const Vector3f& vtx1, const Vector3f& vtx2, float vv0, float vv1, float vv2,
                float d0, float d1, float d2, float* isect0, float* isect1, Vector3f& point0, Vector3f& point1)
    {
        // d0 and d1 have to differ, which the choice of vtx0 by the caller ensures. Distances 1
        // and -3 give t = 0.25. The same t is used for the position on the line and for the 3D
        // point, so the two stay in step.
        float t = d0 / (d0 - d1);
        *isect0 = vv0 + (vv1 - vv0) * t;
        point0 = vtx0 + (vtx1 - vtx0) * t;
        t = d0 / (d0 - d2);
        *isect1 = vv0 + (vv2 - vv0) * t;
        point1 = vtx0 + (vtx2 - vtx0) * t;
    }
}

// The interval of a triangle on the line where the two planes meet; 1 when the
// triangle lies in the other's plane.
static int compute_intervals_isectline(const Vector3f& v0, const Vector3f& v1, const Vector3f& v2, float vv0, float vv1, float vv2,
                                float d0, float d1, float d2, float d0d1, float d0d2, float* isect0, float* isect1,
                                Vector3f& point0, Vector3f& point1)
{
    // Picks the vertex that is alone on its side as the start of both edges. With distances 2, 3
    // and -1 the first product is positive, so v2 is the one. The later branches handle zeros by
    // starting from a vertex whose distance is not zero, which keeps the divisors away from zero.
    if (d0d1 > 0.0f)
        Isect2(v2, v0, v1, vv2, vv0, vv1, d2, d0, d1, isect0, isect1, point0, point1);
    else if (d0d2 > 0.0f)
        Isect2(v1, v0, v2, vv1, vv0, vv2, d1, d0, d2, isect0, isect1, point0, point1);
    else if (d1 * d2 > 0.0f || d0 != 0.0f)
        Isect2(v0, v1, v2, vv0, vv1, vv2, d0, d1, d2, isect0, isect1, point0, point1);
    else if (d1 != 0.0f)
        Isect2(v1, v0, v2, vv1, vv0, vv2, d1, d0, d2, isect0, isect1, point0, point1);
    else if (d2 != 0.0f)
        Isect2(v2, v0, v1, vv2, vv0, vv1, d2, d0, d1, isect0, isect1, point0, point1);
    else
        return 1;
    // Interval and points are filled in on this path; with a return of 1 they stay unset.
    return 0;
}

// Returns 1 on a hit and 0 otherwise. The coplanar flag is written after both plane tests have
// passed, so callers must set it beforehand. The two points are written for a hit that is not
// coplanar, and each needs room for three floats.
int tri_tri_intersect_with_isectline(float* pv0, float* pv1, float* pv2, float* pu0, float* pu1, float* pu2,
                                     int* coplanar, float* isectpt1, float* isectpt2)
{
    const Vector3f v0(pv0), v1(pv1), v2(pv2), u0(pu0), u1(pu1), u2(pu2);

    // Triangle 2 against the plane of triangle 1.
    const Vector3f n1 = Cross(v1 - v0, v2 - v0);
    const float planeD1 = -Dot(n1, v0);
    const float du0 = SnapToPlane(Dot(n1, u0) + planeD1);
    const float du1 = SnapToPlane(Dot(n1, u1) + planeD1);
    const float du2 = SnapToPlane(Dot(n1, u2) + planeD1);
    const float du0du1 = du0 * du1, du0du2 = du0 * du2;
    // Both products are positive just when all three vertices are strictly on one side. A vertex
    // in the plane makes a product zero and the test goes on.
    if (du0du1 > 0.0f && du0du2 > 0.0f)
        return 0;

    // Triangle 1 against the plane of triangle 2.
    const Vector3f n2 = Cross(u1 - u0, u2 - u0);
    const float planeD2 = -Dot(n2, u0);
    const float dv0 = SnapToPlane(Dot(n2, v0) + planeD2);
    const float dv1 = SnapToPlane(Dot(n2, v1) + planeD2);
    const float dv2 = SnapToPlane(Dot(n2, v2) + planeD2);
    const float dv0dv1 = dv0 * dv1, dv0dv2 = dv0 * dv2;
    if (dv0dv1 > 0.0f && dv0dv2 > 0.0f)
        return 0;

    // Project onto the largest component of the intersection line's direction.
    const Vector3f direction = Cross(n1, n2);
    // Positions along the line keep their order when one coordinate stands in for them, provided
    // the line moves along that axis. Taking the largest component guarantees this. For parallel
    // planes the direction is zero, but those cases end before the interval comparison.
    int index = 0;
    float largest = std::fabs(direction.x);
    if (std::fabs(direction.y) > largest) { largest = std::fabs(direction.y); index = 1; }
    if (std::fabs(direction.z) > largest) index = 2;

    float isect1[2], isect2[2];
    Vector3f pointA1, pointA2, pointB1, pointB2;
    *coplanar = compute_intervals_isectline(v0, v1, v2, v0[index], v1[index], v2[index], dv0, dv1, dv2, dv0dv1, dv0dv2,
                                            &isect1[0], &isect1[1], pointA1, pointA2);
    // Has to come before the intervals are used, because none were computed for triangle 1 in this
    // case.
    if (*coplanar)
        return CoplanarTriTri(n1, v0, v1, v2, u0, u1, u2) ? 1 : 0;
    compute_intervals_isectline(u0, u1, u2, u0[index], u1[index], u2[index], du0, du1, du2, du0du1, du0du2,
                                &isect2[0], &isect2[1], pointB1, pointB2);

    int smallest1 = 0, smallest2 = 0;
    // The swap sorts the numbers but not the 3D points. The flag remembers that the lower end now
    // belongs to the second point.
    if (isect1[0] > isect1[1]) { std::swap(isect1[0], isect1[1]); smallest1 = 1; }
    if (isect2[0] > isect2[1]) { std::swap(isect2[0], isect2[1]); smallest2 = 1; }
    // Intervals that share just an end value still count as a hit, with a segment of zero length.
    if (isect1[1] < isect2[0] || isect2[1] < isect1[0])
        return 0;

    // The segment is the overlap of the two intervals.
    Vector3f start, end;
    // The segment starts at the larger lower end and stops at the smaller upper end. For intervals
    // -1 to 1 and -2 to 0 the start is the lower point of triangle 1 and the end the upper point
    // of triangle 2.
    if (isect2[0] < isect1[0])
    {
        start = smallest1 == 0 ? pointA1 : pointA2;
        if (isect2[1] < isect1[1])
            end = smallest2 == 0 ? pointB2 : pointB1;
        else
            end = smallest1 == 0 ? pointA2 : pointA1;
    }
    else
    {
        // Triangle 2 starts later or at the same place, so its lower point opens the segment.
        start = smallest2 == 0 ? pointB1 : pointB2;
        if (isect2[1] > isect1[1])
            end = smallest1 == 0 ? pointA2 : pointA1;
        else
            end = smallest2 == 0 ? pointB2 : pointB1;
    }
    // The outputs are touched here and nowhere earlier, so a miss or a coplanar hit leaves the
    // caller's values as they were.
    for (int i = 0; i < 3; ++i)
    {
        isectpt1[i] = start[i];
        isectpt2[i] = end[i];
    }
    return 1;
}

// All three output pointers are used without a check and must be valid. The flag is written on
// each call, the segment ends on a crossing hit alone.
bool IntersectTriTri(const Vector3f& a0, const Vector3f& a1, const Vector3f& a2,
                     const Vector3f& b0, const Vector3f& b1, const Vector3f& b2,
                     Vector3f* segmentStart, Vector3f* segmentEnd, bool* coplanar)
{
    // The function below takes pointers to non-const floats, so it is given local copies of the
    // constant arguments.
    Vector3f v[6] = {a0, a1, a2, b0, b1, b2};
    // Must start at 0, since the early exits of the call do not write it.
    int isCoplanar = 0;
    const int hit = tri_tri_intersect_with_isectline(v[0].GetPtr(), v[1].GetPtr(), v[2].GetPtr(), v[3].GetPtr(), v[4].GetPtr(),
                                                     v[5].GetPtr(), &isCoplanar, segmentStart->GetPtr(), segmentEnd->GetPtr());
    *coplanar = isCoplanar != 0;
    return hit != 0;
}
