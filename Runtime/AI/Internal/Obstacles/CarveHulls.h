#pragma once

// The convex volume an obstacle cuts out of the navigation surface: its box or
// capsule seen from above, grown by the agent radius, bounded along its up axis with
// the bottom lowered by the agent height (and in world height when it leans). Planes
// keep their inside where n·p + d <= 0; positions are relative to the caller's offset.

#include "Runtime/Geometry/Plane.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Utilities/dynamic_array.h"

struct NavMeshCarveData;

enum
{
    // A polygon being split holds at most this many corners.
    kMaxSplitVertices = 32,
    // A triangle clipped by this many planes stays within the split buffers.
    kMaxCarveHullPlanes = kMaxSplitVertices - 3
};

// The vertical plane through a -> b (x, z) facing out of outlines wound as polygons.
Plane EdgePlane(const Vector2f& a, const Vector2f& b);

bool CalculateBoxHull(dynamic_array<Plane>& planes, const NavMeshCarveData& carve, const Vector3f& offset, float walkableHeight, float walkableRadius);
bool CalculateCapsuleHull(dynamic_array<Plane>& planes, const NavMeshCarveData& carve, const Vector3f& offset, float walkableHeight,
                          float walkableRadius);
// False, with no planes, when the grown outline has fewer than 3 corners or the hull
// would have more planes than a clip can hold.
bool CalculateCarveHullFromPoints(dynamic_array<Plane>& planes, const NavMeshCarveData& carve, const Vector3f& offset, float walkableHeight,
                                  float walkableRadius, const Vector3f* points, int pointCount);

void SimplifyPolyline(dynamic_array<Vector2f>& outline, float tolerance);
void OffsetPolygon(dynamic_array<Vector2f>& out, const dynamic_array<Vector2f>& outline, float distance);
// -1 all inside (out untouched), 1 all outside, 0 split (out = the inside part).
int SplitPolyByPlane(dynamic_array<Vector3f>& out, const dynamic_array<Vector3f>& polygon, const Plane& plane);
// The hull drawn as line segments (two points each, every edge once per face),
// appended; nothing for a shape that builds no hull.
void CalculateHullWireMesh(dynamic_array<Vector3f>& segments, const NavMeshCarveData& carve, float walkableHeight, float walkableRadius);
// The polygon's part inside every plane, or empty.
void HullPolygonIntersection(dynamic_array<Vector3f>& polygon, const dynamic_array<Plane>& planes, dynamic_array<Vector3f>& scratch);
