#pragma once

#include "Runtime/Math/Vector3.h"

// True when the triangles (a0, a1, a2) and (b0, b1, b2) intersect. When they cross and
// are not coplanar, segmentStart and segmentEnd receive the intersection segment.
bool IntersectTriTri(const Vector3f& a0, const Vector3f& a1, const Vector3f& a2,
                     const Vector3f& b0, const Vector3f& b1, const Vector3f& b2,
                     Vector3f* segmentStart, Vector3f* segmentEnd, bool* coplanar);

// The interval-overlap test of two triangles with its intersection line; distances below
// 1e-6 from a triangle's plane count as on it. Returns 1 on intersection.
int tri_tri_intersect_with_isectline(float* v0, float* v1, float* v2, float* u0, float* u1, float* u2,
                                     int* coplanar, float* isectpt1, float* isectpt2);
