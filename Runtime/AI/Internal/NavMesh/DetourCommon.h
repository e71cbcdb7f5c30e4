#pragma once

// Small vector helpers and the shared geometry of the navigation code. A point is
// three floats x, y, z with y up; the functions named 2D work on x/z and ignore y.
// Everything here only reads its inputs and writes its outputs: any thread may call it.

#include <cmath>

inline float dtSqr(float a) { return a * a; }
template<class T> inline T dtMin(T a, T b) { return a < b ? a : b; }
template<class T> inline T dtMax(T a, T b) { return a > b ? a : b; }
template<class T> inline T dtAbs(T a) { return a < 0 ? -a : a; }
template<class T> inline T dtClamp(T v, T lo, T hi) { return v < lo ? lo : (v > hi ? hi : v); }
template<class T> inline void dtSwap(T& a, T& b) { T t = a; a = b; b = t; }

inline void dtVcopy(float* dest, const float* a) { dest[0] = a[0]; dest[1] = a[1]; dest[2] = a[2]; }
inline void dtVset(float* dest, float x, float y, float z) { dest[0] = x; dest[1] = y; dest[2] = z; }
inline void dtVadd(float* dest, const float* a, const float* b) { dest[0] = a[0] + b[0]; dest[1] = a[1] + b[1]; dest[2] = a[2] + b[2]; }
inline void dtVsub(float* dest, const float* a, const float* b) { dest[0] = a[0] - b[0]; dest[1] = a[1] - b[1]; dest[2] = a[2] - b[2]; }
inline void dtVscale(float* dest, const float* a, float s) { dest[0] = a[0] * s; dest[1] = a[1] * s; dest[2] = a[2] * s; }
// dest = a + b * s
inline void dtVmad(float* dest, const float* a, const float* b, float s)
{
    dest[0] = a[0] + b[0] * s;
    dest[1] = a[1] + b[1] * s;
    dest[2] = a[2] + b[2] * s;
}
inline void dtVlerp(float* dest, const float* a, const float* b, float t)
{
    dest[0] = a[0] + (b[0] - a[0]) * t;
    dest[1] = a[1] + (b[1] - a[1]) * t;
    dest[2] = a[2] + (b[2] - a[2]) * t;
}
inline void dtVmin(float* mn, const float* v) { mn[0] = dtMin(mn[0], v[0]); mn[1] = dtMin(mn[1], v[1]); mn[2] = dtMin(mn[2], v[2]); }
inline void dtVmax(float* mx, const float* v) { mx[0] = dtMax(mx[0], v[0]); mx[1] = dtMax(mx[1], v[1]); mx[2] = dtMax(mx[2], v[2]); }
inline float dtVdot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline float dtVdistSqr(const float* a, const float* b) { return dtSqr(b[0] - a[0]) + dtSqr(b[1] - a[1]) + dtSqr(b[2] - a[2]); }
inline float dtVdist(const float* a, const float* b) { return std::sqrt(dtVdistSqr(a, b)); }
inline float dtVdist2DSqr(const float* a, const float* b) { return dtSqr(b[0] - a[0]) + dtSqr(b[2] - a[2]); }
inline float dtVdist2D(const float* a, const float* b) { return std::sqrt(dtVdist2DSqr(a, b)); }
// Points closer than 2^-14 are one point.
inline bool dtVequal(const float* a, const float* b) { return dtVdistSqr(a, b) < 1.0f / 16384.0f / 16384.0f; }
// Twice the signed area of abc on x/z; positive for the winding of navigation polygons.
inline float dtTriArea2D(const float* a, const float* b, const float* c)
{
    return (c[0] - a[0]) * (b[2] - a[2]) - (b[0] - a[0]) * (c[2] - a[2]);
}
// The 2D cross product on x/z.
inline float dtVperp2D(const float* u, const float* v) { return u[2] * v[0] - u[0] * v[2]; }

inline bool dtOverlapBounds(const float* amin, const float* amax, const float* bmin, const float* bmax)
{
    return amin[0] <= bmax[0] && amax[0] >= bmin[0] && amin[1] <= bmax[1] && amax[1] >= bmin[1] && amin[2] <= bmax[2] &&
           amax[2] >= bmin[2];
}

inline unsigned int dtNextPow2(unsigned int v)
{
    v--;
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    return v + 1;
}

void dtClosestPtPointTriangle(float* closest, const float* p, const float* a, const float* b, const float* c);
bool dtIntersectSegmentPoly2D(const float* p0, const float* p1, const float* verts, int nverts, float& tmin, float& tmax,
                              int& segMin, int& segMax);
// The same for a polygon whose corners are verts[indices[i] * 3]: a tile's polygon in place.
bool dtIntersectSegmentPoly2D(const float* p0, const float* p1, const float* verts, const unsigned short* indices, int nverts, float& tmin,
                              float& tmax, int& segMin, int& segMax);
// Asked per polygon edge in every search step: inline.
inline float dtDistancePtSegSqr2D(const float* pt, const float* p, const float* q, float& t)
{
    const float pqx = q[0] - p[0];
    const float pqz = q[2] - p[2];
    float dx = pt[0] - p[0];
    float dz = pt[2] - p[2];
    const float d = pqx * pqx + pqz * pqz;
    t = 0.0f;
    if (d > 0.0f)
        t = dtClamp((pqx * dx + pqz * dz) / d, 0.0f, 1.0f);
    dx = p[0] + t * pqx - pt[0];
    dz = p[2] + t * pqz - pt[2];
    return dx * dx + dz * dz;
}

float dtDistancePtSegSqr(const float* pt, const float* p, const float* q, float& t);
bool dtClosestHeightPointTriangle(const float* p, const float* a, const float* b, const float* c, float& h);
bool dtPointInPolygon(const float* pt, const float* verts, int nverts);

inline bool dtDistancePtPolyEdgesSqr(const float* pt, const float* verts, int nverts, float* ed, float* et)
{
    bool inside = false;
    for (int i = 0, j = nverts - 1; i < nverts; j = i++)
    {
        const float* vi = &verts[i * 3];
        const float* vj = &verts[j * 3];
        if (((vi[2] > pt[2]) != (vj[2] > pt[2])) && (pt[0] < (vj[0] - vi[0]) * (pt[2] - vi[2]) / (vj[2] - vi[2]) + vi[0]))
            inside = !inside;
        ed[j] = dtDistancePtSegSqr2D(pt, vj, vi, et[j]);
    }
    return inside;
}

bool dtOverlapPolyPoly2D(const float* polya, int npolya, const float* polyb, int npolyb);
// A polygon of at most DT_MAX_OUTLINE_VERTS corners (a navigation polygon's most) with
// its edge normals and its own extent along each, to be tested against many others.
const int DT_MAX_OUTLINE_VERTS = 6;
struct dtPolyOutline2D
{
    int count;
    float verts[DT_MAX_OUTLINE_VERTS * 3];
    float normals[DT_MAX_OUTLINE_VERTS * 3];
    float ownMin[DT_MAX_OUTLINE_VERTS];
    float ownMax[DT_MAX_OUTLINE_VERTS];
};
// False, and an outline of no corners, for a polygon with more corners than an outline holds.
bool dtPreparePolyOutline2D(dtPolyOutline2D& outline, const float* verts, int nverts);
// What dtOverlapPolyPoly2D says of the two outlines' polygons.
bool dtOverlapPolyOutlines2D(const dtPolyOutline2D& a, const dtPolyOutline2D& b);
// The side of the box on x/z beyond which pt lies, 0 to 7 as the tile sides, 0xff inside.
unsigned char classifyPoint(const float* pt, const float* bmin, const float* bmax);
void CalculateOrientedBoxCorners(float* corners, const float* centre, const float* extents, const float* xAxis, const float* yAxis,
                                 const float* zAxis);
float dtDistancePtAABB(const float* p, const float* bmin, const float* bmax);

// Byte-order reversal of one unit in place.
inline void dtSwapByte(unsigned char* a, unsigned char* b) { unsigned char t = *a; *a = *b; *b = t; }
inline void dtSwapEndian2(void* v)
{
    unsigned char* x = static_cast<unsigned char*>(v);
    dtSwapByte(x + 0, x + 1);
}
inline void dtSwapEndian4(void* v)
{
    unsigned char* x = static_cast<unsigned char*>(v);
    dtSwapByte(x + 0, x + 3);
    dtSwapByte(x + 1, x + 2);
}
