/*
 * Declares the overlap and ray tests among boxes, spheres, planes and triangles, and defines
 * inline the box-to-plane distance on which the scalar plane tests rest. Plane normals are
 * expected to point inwards, so a negative distance means outside. Output pointers are written
 * without a null check, and after a false result they may be unset.
 */
#pragma once

#include <xmmintrin.h>
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Geometry/Sphere.h"
#include "Runtime/Math/TransformType.h"
#include "Runtime/Math/Vector4.h"

class Matrix4x4f;

// Signed distance of the box's farthest corner along the normal: < 0 means the
// box lies completely behind the plane.
inline float PlaneAABBPushDistance(const Plane& p, const AABB& box)
{
    // The absolute normal components select the farthest corner without looping over all eight.
    // For normal (0, 1, 0), distance 0 and a box centred at y = -3, an extent of 1 gives -2 and an
    // extent of 4 gives 1.
    const Vector3f& e = box.m_Extent;
    return p.GetDistanceToPoint(box.m_Center) + Abs(p.normal.x) * e.x + Abs(p.normal.y) * e.y + Abs(p.normal.z) * e.z;
}

bool IntersectAABBAABB(const AABB& a, const AABB& b);
bool IntersectAABBAABBInclusive(const AABB& a, const AABB& b);
bool IntersectAABBAABB(const MinMaxAABB& a, const MinMaxAABB& b);
bool IntersectionAABBAABB(const MinMaxAABB& a, const MinMaxAABB& b, MinMaxAABB* overlap);
bool IntersectSphereSphere(const Sphere& a, const Sphere& b);
bool IntersectSphereSphereInclusive(const Sphere& a, const Sphere& b);
bool IntersectAABBSphere(const AABB& box, const Sphere& s);
bool IntersectAABBSphereInclusive(const AABB& box, const Sphere& s);
// type has to match m: without the kScaleNonUniform bit, at most the x axis is measured and its
// scale is used for all three.
bool IntersectTransformedAABBSphere(const AABB& box, const Matrix4x4f& m, TransformType type, const Sphere& s);

// Each set bit reads its plane, so planeMask must have no bits beyond the end of the array.
bool IntersectAABBFrustum(const AABB& box, const Plane* planes, unsigned int planeMask);
bool IntersectAABBFrustumFull(const AABB& box, const Plane* planes);
bool IntersectAABBPlaneBounds(const AABB& box, const Plane* planes, int planeCount);
bool TestPlanesAABB(const Plane* planes, int planeCount, const AABB& box);

// Planes four at a time in component-separated form: per group the normals' x, y and z
// lanes, then the distances; missing lanes of the last group repeat the last plane.
int PrepareOptimizedPlanes(const Plane* planes, int planeCount, __m128* outPlanes);
// planes must be the grouped output of PrepareOptimizedPlanes. Its return value and the original
// plane count both visit the same groups.
bool IntersectAABBPlaneBoundsOptimized(const AABB& box, const __m128* planes, int planeCount);

// Only x, y and z of point are used.
float PointDistanceToFrustum(const Vector4f& point, const Plane* planes, int planeCount);

bool IntersectRayPlane(const Ray& ray, const Plane& plane, float* enter);
bool IntersectSegmentPlane(const Vector3f& a, const Vector3f& b, const Plane& plane, Vector3f* result);
bool IntersectRaySphere(const Ray& ray, const Sphere& s);
bool IntersectRaySphere(const Ray& ray, const Sphere& s, float* enter, float* exit);
bool IntersectRayAABB(const Ray& ray, const AABB& box, float* enter, float* exit);
bool IntersectRayAABB(const Ray& ray, const AABB& box, float* enter);
bool IntersectRayAABB(const Ray& ray, const AABB& box);
bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c, float* t);
bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c);
bool IntersectSphereTriangle(const Sphere& s, const Vector3f& a, const Vector3f& b, const Vector3f& c);
