/*
 * Answers how points, segments, triangles and convex polygons lie to one another, mostly on the
 * x/z plane. The inside, clipping and separation tests walk edges as pairs j -> i, with j starting
 * at the last corner so that the closing edge comes first. The inside and clipping tests also need
 * the winding for which dtTriArea2D is positive, since the sign of a cross product tells them
 * which side is out. Overlap has two routes with the same answer: a direct test of two corner
 * arrays, or outlines prepared once and then compared many times.
 */
#include "Runtime/AI/Internal/NavMesh/DetourCommon.h"

void dtClosestPtPointTriangle(float* closest, const float* p, const float* a, const float* b, const float* c)
{
    // Voronoi regions of the triangle, vertices first, then edges, then the face.
    float ab[3], ac[3], ap[3];
    dtVsub(ab, b, a);
    dtVsub(ac, c, a);
    dtVsub(ap, p, a);
    const float d1 = dtVdot(ab, ap);
    const float d2 = dtVdot(ac, ap);
    // d1 and d2 measure how far p reaches along the two edges leaving a. If neither is positive, p
    // lies behind the corner and a itself is nearest.
    if (d1 <= 0.0f && d2 <= 0.0f)
    {
        dtVcopy(closest, a);
        return;
    }
    float bp[3];
    dtVsub(bp, p, b);
    const float d3 = dtVdot(ab, bp);
    const float d4 = dtVdot(ac, bp);
    if (d3 >= 0.0f && d4 <= d3)
    {
        dtVcopy(closest, b);
        return;
    }
    // vc is the unscaled weight of c; at zero or below, p lies on or beyond edge ab. With a =
    // (0,0,0), b = (4,0,0), c = (0,0,4) and p = (1,0,-2), d1 is 4, d3 is -12 and vc is -128, so
    // the step along ab is 4 / 16 and the answer is (1,0,0).
    const float vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f)
    {
        dtVmad(closest, a, ab, d1 / (d1 - d3));
        return;
    }
    float cp[3];
    dtVsub(cp, p, c);
    const float d5 = dtVdot(ab, cp);
    const float d6 = dtVdot(ac, cp);
    if (d6 >= 0.0f && d5 <= d6)
    {
        dtVcopy(closest, c);
        return;
    }
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f)
    {
        dtVmad(closest, a, ac, d2 / (d2 - d6));
        return;
    }
    // By now p belongs to no corner and to neither edge at a, so only edge bc or the face remains.
    // The two differences are p's reach from b towards c and from c towards b.
    const float va = d3 * d6 - d5 * d4;
    if (va <= 0.0f && (d4 - d3) >= 0.0f && (d5 - d6) >= 0.0f)
    {
        float bc[3];
        dtVsub(bc, c, b);
        dtVmad(closest, b, bc, (d4 - d3) / ((d4 - d3) + (d5 - d6)));
        return;
    }
    // Dividing by the sum turns the weights into fractions of one. The weight of a needs no term
    // of its own because the sum starts from a.
    const float s = 1.0f / (va + vb + vc);
    closest[0] = a[0] + ab[0] * vb * s + ac[0] * vc * s;
    closest[1] = a[1] + ab[1] * vb * s + ac[1] * vc * s;
    closest[2] = a[2] + ab[2] * vb * s + ac[2] * vc * s;
}

namespace
{
    // vertex(i) is the i-th corner of the polygon.
    template<class Vertex>
    bool IntersectSegmentPoly2D(const float* p0, const float* p1, Vertex vertex, int nverts, float& tmin, float& tmax, int& segMin, int& segMax)
    {
        // Clips the range 0 to 1 of the segment against each edge line in turn. For the square
        // (0,0), (0,4), (4,4), (4,0) on x/z and a segment from (-1,2) to (3,2), the edge from
        // corner 0 gives t = -4 / -16, so tmin is 0.25 and segMin 0. The segment ends inside, so
        // tmax stays 1 and segMax stays -1.
        const float kEps = 1e-8f;
        tmin = 0.0f;
        tmax = 1.0f;
        segMin = -1;
        segMax = -1;
        float dir[3];
        dtVsub(dir, p1, p0);
        for (int i = 0, j = nverts - 1; i < nverts; j = i++)
        {
            float edge[3], diff[3];
            dtVsub(edge, vertex(i), vertex(j));
            dtVsub(diff, p0, vertex(j));
            const float num = dtVperp2D(edge, diff);
            const float den = dtVperp2D(dir, edge);
            if (std::fabs(den) < kEps)
            {
                // Parallel: outside this edge's line means no overlap at all.
                if (num < 0.0f)
                    return false;
                continue;
            }
            const float t = num / den;
            // A negative den means the segment is heading inwards across this edge, which can only
            // raise the entry. A positive one is heading outwards and can only lower the exit.
            if (den < 0.0f)
            {
                if (t > tmin)
                {
                    tmin = t;
                    segMin = j;
                    if (tmin > tmax)
                        return false;
                }
            }
            else if (t < tmax)
            {
                tmax = t;
                segMax = j;
                if (tmax < tmin)
                    return false;
            }
        }
        return true;
    }
}

bool dtIntersectSegmentPoly2D(const float* p0, const float* p1, const float* verts, int nverts, float& tmin, float& tmax,
                              int& segMin, int& segMax)
{
    return IntersectSegmentPoly2D(p0, p1, [verts](int i) { return &verts[i * 3]; }, nverts, tmin, tmax, segMin, segMax);
}

bool dtIntersectSegmentPoly2D(const float* p0, const float* p1, const float* verts, const unsigned short* indices, int nverts, float& tmin,
                              float& tmax, int& segMin, int& segMax)
{
    return IntersectSegmentPoly2D(p0, p1, [verts, indices](int i) { return &verts[indices[i] * 3]; }, nverts, tmin, tmax, segMin, segMax);
}

float dtDistancePtSegSqr(const float* pt, const float* p, const float* q, float& t)
{
    float pq[3], d[3];
    dtVsub(pq, q, p);
    dtVsub(d, pt, p);
    const float len = dtVdot(pq, pq);
    // A segment of no length keeps t at 0, so the distance is measured to p and nothing is divided
    // by zero.
    t = 0.0f;
    if (len > 0.0f)
        t = dtClamp(dtVdot(pq, d) / len, 0.0f, 1.0f);
    float e[3];
    dtVscale(e, pq, t);
    dtVsub(e, e, d);
    return dtVdot(e, e);
}

bool dtClosestHeightPointTriangle(const float* p, const float* a, const float* b, const float* c, float& h)
{
    const float ex = c[0] - a[0], ez = c[2] - a[2];
    const float fx = b[0] - a[0], fz = b[2] - a[2];
    const float gx = p[0] - a[0], gz = p[2] - a[2];
    const float ee = ex * ex + ez * ez;
    const float ef = ex * fx + ez * fz;
    const float eg = ex * gx + ez * gz;
    const float ff = fx * fx + fz * fz;
    const float fg = fx * gx + fz * gz;
    // Twice the triangle's area on x/z, squared. It is also zero for a vertical triangle, which
    // has no single height at a point.
    const float denom = ee * ff - ef * ef;
    // A degenerate triangle covers no point.
    if (denom == 0.0f)
        return false;
    const float inv = 1.0f / denom;
    const float u = (ff * eg - ef * fg) * inv;
    const float v = (ee * fg - ef * eg) * inv;
    // The small margin lets a point on an edge shared by two triangles be accepted despite
    // rounding, instead of falling between them.
    const float kEps = 1e-4f;
    if (u >= -kEps && v >= -kEps && (u + v) <= 1.0f + kEps)
    {
        h = a[1] + (c[1] - a[1]) * u + (b[1] - a[1]) * v;
        return true;
    }
    return false;
}

bool dtPointInPolygon(const float* pt, const float* verts, int nverts)
{
    for (int i = 0, j = nverts - 1; i < nverts; j = i++)
    {
        const float* a = &verts[j * 3];
        const float* b = &verts[i * 3];
        // The comparison is strict, so a point exactly on an edge counts as inside. One edge with
        // the point on its outer side settles the answer, which holds for convex polygons only.
        if ((b[0] - a[0]) * (pt[2] - a[2]) > (b[2] - a[2]) * (pt[0] - a[0]))
            return false;
    }
    return true;
}

namespace
{
    void ProjectPoly(const float* axis, const float* poly, int npoly, float& rmin, float& rmax)
    {
        // Starting from the first corner needs no sentinel values but requires at least one
        // corner.
        rmin = rmax = axis[0] * poly[0] + axis[2] * poly[2];
        for (int i = 1; i < npoly; ++i)
        {
            const float d = axis[0] * poly[i * 3 + 0] + axis[2] * poly[i * 3 + 2];
            rmin = dtMin(rmin, d);
            rmax = dtMax(rmax, d);
        }
    }

    // Projections that overlap by less than the tolerance count as apart.
    inline bool ApartAlong(float amin, float amax, float bmin, float bmax)
    {
        // Polygons that merely share a border are apart: with amax 4 and bmin 4, 4 exceeds 3.9999.
        // The normals keep the length of their edge, so the tolerance is measured on that scaled
        // axis.
        const float kEps = 1e-4f;
        return amin + kEps > bmax || bmin > amax - kEps;
    }

    // The normal of edge j -> i.
    inline void EdgeNormal(const float* va, const float* vb, float* n)
    {
        n[0] = vb[2] - va[2];
        n[1] = 0.0f;
        n[2] = -(vb[0] - va[0]);
    }

    bool SeparatedAlongEdgesOf(const float* edges, int nedges, const float* polya, int npolya, const float* polyb, int npolyb)
    {
        // Looks for an edge normal along which the two projections do not meet. One such axis
        // proves the polygons are apart.
        for (int i = 0, j = nedges - 1; i < nedges; j = i++)
        {
            float n[3];
            EdgeNormal(&edges[j * 3], &edges[i * 3], n);
            float amin, amax, bmin, bmax;
            ProjectPoly(n, polya, npolya, amin, amax);
            ProjectPoly(n, polyb, npolyb, bmin, bmax);
            if (ApartAlong(amin, amax, bmin, bmax))
                return true;
        }
        return false;
    }

    // The same with the edges' polygon's own projections worked out beforehand.
    bool SeparatedAlongOutlineEdges(const dtPolyOutline2D& edges, const dtPolyOutline2D& other, bool edgesAreA)
    {
        for (int e = 0; e < edges.count; ++e)
        {
            float omin, omax;
            ProjectPoly(&edges.normals[e * 3], other.verts, other.count, omin, omax);
            // The order of A and B is kept whichever outline supplies the edges, so the tolerance
            // is applied to the same operands as in the direct test.
            if (edgesAreA ? ApartAlong(edges.ownMin[e], edges.ownMax[e], omin, omax) : ApartAlong(omin, omax, edges.ownMin[e], edges.ownMax[e]))
                return true;
        }
        return false;
    }
}

bool dtOverlapPolyPoly2D(const float* polya, int npolya, const float* polyb, int npolyb)
{
    // Two convex polygons are apart if a normal of either one separates them, so both sets of
    // edges must fail before overlap is reported.
    if (SeparatedAlongEdgesOf(polya, npolya, polya, npolya, polyb, npolyb))
        return false;
    return !SeparatedAlongEdgesOf(polyb, npolyb, polya, npolya, polyb, npolyb);
}

bool dtPreparePolyOutline2D(dtPolyOutline2D& outline, const float* verts, int nverts)
{
    outline.count = 0;
    if (nverts > DT_MAX_OUTLINE_VERTS)
        return false;
    outline.count = nverts;
    for (int k = 0; k < nverts * 3; ++k)
        outline.verts[k] = verts[k];
    for (int i = 0, j = nverts - 1; i < nverts; j = i++)
    {
        float* n = &outline.normals[i * 3];
        EdgeNormal(&verts[j * 3], &verts[i * 3], n);
        // An outline's extent along its own normals does not depend on the other polygon. Storing
        // it here leaves only the other polygon to project in each later test.
        ProjectPoly(n, verts, nverts, outline.ownMin[i], outline.ownMax[i]);
    }
    return true;
}

bool dtOverlapPolyOutlines2D(const dtPolyOutline2D& a, const dtPolyOutline2D& b)
{
    if (SeparatedAlongOutlineEdges(a, b, true))
        return false;
    return !SeparatedAlongOutlineEdges(b, a, false);
}

unsigned char classifyPoint(const float* pt, const float* bmin, const float* bmax)
{
    // The box is half open: a point on bmax is already outside, one on bmin is still inside. A
    // point past both maxima gets 1 | 2 and so side 1, the diagonal between side 0 (+x) and side 2
    // (+z).
    int outcode = 0;
    outcode |= pt[0] >= bmax[0] ? 1 : 0;
    outcode |= pt[2] >= bmax[2] ? 2 : 0;
    outcode |= pt[0] < bmin[0] ? 4 : 0;
    outcode |= pt[2] < bmin[2] ? 8 : 0;
    switch (outcode)
    {
        case 1: return 0;
        case 1 | 2: return 1;
        case 2: return 2;
        case 4 | 2: return 3;
        case 4: return 4;
        case 4 | 8: return 5;
        case 8: return 6;
        case 1 | 8: return 7;
        default: return 0xff;
    }
}

void CalculateOrientedBoxCorners(float* corners, const float* centre, const float* extents, const float* xAxis, const float* yAxis,
                                 const float* zAxis)
{
    // The low three bits of k choose the sign along each box axis, so corner 5 is +x, -y, +z. The
    // output needs room for 24 floats.
    for (int k = 0; k < 8; ++k)
    {
        const float sx = (k & 1) ? extents[0] : -extents[0];
        const float sy = (k & 2) ? extents[1] : -extents[1];
        const float sz = (k & 4) ? extents[2] : -extents[2];
        for (int axis = 0; axis < 3; ++axis)
            corners[k * 3 + axis] = centre[axis] + sx * xAxis[axis] + sy * yAxis[axis] + sz * zAxis[axis];
    }
}

float dtDistancePtAABB(const float* p, const float* bmin, const float* bmax)
{
    float c[3];
    // Clamping gives the nearest point of the box. A point inside is its own nearest point, so its
    // distance is 0.
    for (int axis = 0; axis < 3; ++axis)
        c[axis] = dtMin(dtMax(p[axis], bmin[axis]), bmax[axis]);
    return dtVdist(c, p);
}
