/*
 * Overlap tests between boxes, spheres, planes, rays and triangles, written as free functions
 * without state. The box and plane tests give up at the first axis or plane that separates the
 * shapes. Whether touching counts depends on the function: the Inclusive variants and the
 * MinMaxAABB tests accept it, their strict counterparts do not. Ray parameters are multiples of
 * the direction's length, and the ray-sphere tests need a unit direction. Planes are tested singly
 * or, once PrepareOptimizedPlanes has regrouped them, four at a time.
 */
#include "Runtime/Geometry/Intersection.h"

#include <algorithm>
#include <cfloat>
#include "Runtime/Math/Matrix4x4.h"

bool IntersectAABBAABB(const AABB& a, const AABB& b)
{
    // The negated comparison makes NaN input report no overlap. Centres 2 apart with extents of 1
    // each compare 2 < 2 and fail, so touching boxes do not count.
    for (int i = 0; i < 3; ++i)
        if (!(Abs(a.m_Center[i] - b.m_Center[i]) < a.m_Extent[i] + b.m_Extent[i]))
            return false;
    return true;
}

bool IntersectAABBAABBInclusive(const AABB& a, const AABB& b)
{
    for (int i = 0; i < 3; ++i)
        if (!(Abs(a.m_Center[i] - b.m_Center[i]) <= a.m_Extent[i] + b.m_Extent[i]))
            return false;
    return true;
}

bool IntersectAABBAABB(const MinMaxAABB& a, const MinMaxAABB& b)
{
    // Touching faces count here, unlike in the AABB overload of the same name, and NaN bounds
    // pass.
    for (int i = 0; i < 3; ++i)
        if (a.m_Min[i] > b.m_Max[i] || b.m_Min[i] > a.m_Max[i])
            return false;
    return true;
}

bool IntersectionAABBAABB(const MinMaxAABB& a, const MinMaxAABB& b, MinMaxAABB* overlap)
{
    if (!IntersectAABBAABB(a, b))
        return false;
    // overlap is written only on a hit and has zero thickness where the boxes merely touch.
    overlap->m_Min = Max(a.m_Min, b.m_Min);
    overlap->m_Max = Min(a.m_Max, b.m_Max);
    return true;
}

bool IntersectSphereSphere(const Sphere& a, const Sphere& b)
{
    return Sqr(a.radius + b.radius) > SqrMagnitude(a.center - b.center);
}

bool IntersectSphereSphereInclusive(const Sphere& a, const Sphere& b)
{
    return Sqr(a.radius + b.radius) >= SqrMagnitude(a.center - b.center);
}

bool IntersectAABBSphere(const AABB& box, const Sphere& s)
{
    // The comparison is strict, so a sphere of radius 0 never hits, even inside the box.
    return CalculateSqrDistance(s.center, box) < Sqr(s.radius);
}

bool IntersectAABBSphereInclusive(const AABB& box, const Sphere& s)
{
    return CalculateSqrDistance(s.center, box) <= Sqr(s.radius);
}

bool IntersectTransformedAABBSphere(const AABB& box, const Matrix4x4f& m, TransformType type, const Sphere& s)
{
    if (!(type & kScaleNonUniform))
    {
        // Rotation and uniform scale: move the sphere into the box's space instead.
        const float scale = type == kScaleNone ? 1.0f : 1.0f / Magnitude(m.GetAxisX());
        const Vector3f d = s.center - m.GetPosition();
        // The axes still carry the scale, so these products are too large by its square. At scale
        // 2, an offset of 6 along x gives 12, and 12 * 0.25 = 3 in box units; a radius of 1
        // becomes 0.5.
        const Vector3f local(Dot(m.GetAxisX(), d), Dot(m.GetAxisY(), d), Dot(m.GetAxisZ(), d));
        const float radius = s.radius * scale;
        return CalculateSqrDistance(local * (scale * scale), box) < radius * radius;
    }

    const Vector3f delta = s.center - m.MultiplyPoint3(box.m_Center);
    const float sqrRadius = s.radius * s.radius;
    if (sqrRadius > SqrMagnitude(delta))
        return true;

    Vector3f axes[3] = {m.GetAxisX(), m.GetAxisY(), m.GetAxisZ()};
    // The sheared case needs the axes at their original length to measure the box's reach.
    const Vector3f columns[3] = {axes[0], axes[1], axes[2]};
    float lengths[3];
    for (int i = 0; i < 3; ++i)
    {
        lengths[i] = Magnitude(axes[i]);
        // A collapsed axis stays zero and then adds no gap in the perpendicular case.
        if (lengths[i] != 0.0f)
            axes[i] /= lengths[i];
    }
    const float skew = std::max({Abs(Dot(axes[0], axes[1])), Abs(Dot(axes[0], axes[2])), Abs(Dot(axes[1], axes[2]))});

    if (skew <= 1e-4f)
    {
        // With perpendicular axes the squared gaps add up to the squared distance: gaps of 3 and 4
        // give 25, which a radius of 5 just fails to beat.
        float sqrGap = 0.0f;
        for (int i = 0; i < 3; ++i)
        {
            const float gap = std::max(0.0f, Abs(Dot(axes[i], delta)) - Abs(lengths[i] * box.m_Extent[i]));
            sqrGap += gap * gap;
        }
        return sqrGap < sqrRadius;
    }

    // Sheared box: separate along the face normals only, which is conservative.
    Matrix4x4f basis, inverse;
    basis.SetBasis(axes[0], axes[1], axes[2]);
    InvertMatrix4x4_General3D(basis.m_Data, inverse.m_Data);
    float largestGap = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        // Row i of the inverse is perpendicular to the other two axes, which makes it the normal
        // of face pair i. Only column i then adds to the box's reach along it.
        const Vector3f normal = NormalizeSafe(Vector3f(inverse.Get(i, 0), inverse.Get(i, 1), inverse.Get(i, 2)));
        const float gap = std::max(0.0f, Abs(Dot(normal, delta)) - Abs(box.m_Extent[i] * Dot(columns[i], normal)));
        // These normals are not perpendicular to one another, so the gaps cannot be summed. The
        // largest one may report a hit near an edge or corner that is not there, but does not lose
        // a real one.
        largestGap = std::max(largestGap, gap);
    }
    return s.radius > largestGap;
}

bool IntersectAABBFrustum(const AABB& box, const Plane* planes, unsigned int planeMask)
{
    // Bit i selects planes[i]: mask 5 tests planes 0 and 2, and mask 0 accepts the box. Planes
    // past the highest set bit are not read.
    for (int i = 0; planeMask != 0; ++i, planeMask >>= 1)
        if ((planeMask & 1) && PlaneAABBPushDistance(planes[i], box) < 0.0f)
            return false;
    return true;
}

bool IntersectAABBFrustumFull(const AABB& box, const Plane* planes)
{
    return IntersectAABBPlaneBounds(box, planes, 6);
}

bool IntersectAABBPlaneBounds(const AABB& box, const Plane* planes, int planeCount)
{
    // Rejection needs the box wholly behind a single plane, so a box just outside a frustum corner
    // can still pass. With no planes the result is true.
    for (int i = 0; i < planeCount; ++i)
        if (PlaneAABBPushDistance(planes[i], box) < 0.0f)
            return false;
    return true;
}

bool TestPlanesAABB(const Plane* planes, int planeCount, const AABB& box)
{
    // Every given plane is tested: a 32-bit mask cannot select 32 or more planes.
    return IntersectAABBPlaneBounds(box, planes, planeCount);
}

int PrepareOptimizedPlanes(const Plane* planes, int planeCount, __m128* outPlanes)
{
    // Five planes round up to 8: two groups, with plane 4 in all lanes of the second. The repeats
    // cannot change the outcome of the test. outPlanes needs room for this many vectors.
    const int rounded = (planeCount + 3) & ~3;
    for (int group = 0; group < rounded / 4; ++group)
    {
        // _mm_load_ps requires 16-byte alignment.
        alignas(16) float lanes[4][4];
        for (int lane = 0; lane < 4; ++lane)
        {
            const Plane& p = planes[std::min(group * 4 + lane, planeCount - 1)];
            lanes[0][lane] = p.normal.x;
            lanes[1][lane] = p.normal.y;
            lanes[2][lane] = p.normal.z;
            lanes[3][lane] = p.distance;
        }
        for (int component = 0; component < 4; ++component)
            outPlanes[group * 4 + component] = _mm_load_ps(lanes[component]);
    }
    return rounded;
}

bool IntersectAABBPlaneBoundsOptimized(const AABB& box, const __m128* planes, int planeCount)
{
    // -0.0f has only the sign bit set, so andnot with it yields absolute values.
    const __m128 signMask = _mm_set1_ps(-0.0f);
    const __m128 cx = _mm_set1_ps(box.m_Center.x), cy = _mm_set1_ps(box.m_Center.y), cz = _mm_set1_ps(box.m_Center.z);
    const __m128 ex = _mm_set1_ps(box.m_Extent.x), ey = _mm_set1_ps(box.m_Extent.y), ez = _mm_set1_ps(box.m_Extent.z);
    for (int i = 0; i < planeCount; i += 4)
    {
        const __m128 nx = planes[i], ny = planes[i + 1], nz = planes[i + 2], d = planes[i + 3];
        __m128 push = _mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, cx), _mm_mul_ps(ny, cy)), _mm_add_ps(_mm_mul_ps(nz, cz), d));
        const __m128 reach = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_andnot_ps(signMask, nx), ex), _mm_mul_ps(_mm_andnot_ps(signMask, ny), ey)),
                                        _mm_mul_ps(_mm_andnot_ps(signMask, nz), ez));
        push = _mm_add_ps(push, reach);
        // One negative lane is enough to reject: the box lies wholly behind that plane, as in
        // PlaneAABBPushDistance.
        if (_mm_movemask_ps(_mm_cmplt_ps(push, _mm_setzero_ps())) != 0)
            return false;
    }
    return true;
}

float PointDistanceToFrustum(const Vector4f& point, const Plane* planes, int planeCount)
{
    const Vector3f p(point.x, point.y, point.z);
    float closest = -FLT_MAX;
    bool behind = false;
    for (int i = 0; i < planeCount; ++i)
    {
        const float d = planes[i].GetDistanceToPoint(p);
        // Keeps the negative distance nearest to zero: -5, -2 and 3 yield 2. A point behind none
        // of the planes yields 0.
        if (d < 0.0f && d > closest)
        {
            closest = d;
            behind = true;
        }
    }
    return behind ? -closest : 0.0f;
}

bool IntersectRayPlane(const Ray& ray, const Plane& plane, float* enter)
{
    const float d = Dot(plane.normal, ray.direction);
    if (Abs(d) <= 1e-6f)
        return false;
    *enter = -(Dot(plane.normal, ray.origin) + plane.distance) / d;
    // enter has been written even if the plane lies behind the origin, so check the result first.
    // An origin on the plane is no hit.
    return *enter > 0.0f;
}

bool IntersectSegmentPlane(const Vector3f& a, const Vector3f& b, const Plane& plane, Vector3f* result)
{
    const Vector3f ab = b - a;
    const float d = Dot(plane.normal, ab);
    // d is the segment's length along the normal, so a tiny segment counts as parallel too.
    if (Abs(d) <= 1e-6f)
        return false;
    const float t = -(Dot(plane.normal, a) + plane.distance) / d;
    if (t < 0.0f || t > 1.0f)
        return false;
    *result = a + ab * t;
    return true;
}

bool IntersectRaySphere(const Ray& ray, const Sphere& s)
{
    const Vector3f l = s.center - ray.origin;
    const float tca = Dot(l, ray.direction);
    const float sqrDist = Dot(l, l);
    const float sqrRadius = s.radius * s.radius;
    if (tca < 0.0f && sqrDist > sqrRadius)
        return false;
    // By Pythagoras this is the squared distance from the centre to the ray's line, which holds
    // only for a unit direction.
    return sqrDist - tca * tca <= sqrRadius;
}

bool IntersectRaySphere(const Ray& ray, const Sphere& s, float* enter, float* exit)
{
    const Vector3f l = s.center - ray.origin;
    const float tca = Dot(l, ray.direction);
    const float sqrDist = Dot(l, l);
    const float sqrRadius = s.radius * s.radius;
    if (tca < 0.0f && sqrDist > sqrRadius)
        return false;
    const float sqrOffset = sqrDist - tca * tca;
    if (sqrOffset > sqrRadius)
        return false;
    // Half the chord. A centre 5 ahead and 3 aside with radius 5 leaves 25 - 9 = 16, so thc is 4,
    // enter 1 and exit 9. From inside the sphere enter is negative.
    const float thc = Sqrt(sqrRadius - sqrOffset);
    *enter = tca - thc;
    *exit = tca + thc;
    return true;
}

bool IntersectRayAABB(const Ray& ray, const AABB& box, float* enter, float* exit)
{
    float tmin = -Vector3f::infinity;
    float tmax = Vector3f::infinity;
    for (int i = 0; i < 3; ++i)
    {
        // A zero component makes inv infinite; an origin strictly inside that slab then gets
        // -infinity to infinity, which limits nothing.
        const float inv = 1.0f / ray.direction[i];
        float t1 = (box.m_Center[i] - box.m_Extent[i] - ray.origin[i]) * inv;
        float t2 = (box.m_Center[i] + box.m_Extent[i] - ray.origin[i]) * inv;
        if (t1 > t2)
            std::swap(t1, t2);
        tmin = std::max(tmin, t1);
        tmax = std::min(tmax, t2);
        // The second condition drops boxes wholly behind the origin. From inside the box, enter
        // ends up negative.
        if (tmin > tmax || tmax < 0.0f)
            return false;
    }
    *enter = tmin;
    *exit = tmax;
    return true;
}

bool IntersectRayAABB(const Ray& ray, const AABB& box, float* enter)
{
    float exit;
    return IntersectRayAABB(ray, box, enter, &exit);
}

bool IntersectRayAABB(const Ray& ray, const AABB& box)
{
    float enter, exit;
    return IntersectRayAABB(ray, box, &enter, &exit);
}

bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c, float* outT)
{
    const Vector3f e1 = b - a;
    const Vector3f e2 = c - a;
    const Vector3f p = Cross(ray.direction, e2);
    const float det = Dot(e1, p);
    // For a unit direction det is twice the triangle's area as seen along the ray, so edge-on and
    // very small triangles are misses. Abs lets both sides be hit.
    if (Abs(det) < 1e-6f)
        return false;
    const float invDet = 1.0f / det;
    const Vector3f s = ray.origin - a;
    const float u = Dot(s, p) * invDet;
    if (u < 0.0f || u > 1.0f)
        return false;
    const Vector3f q = Cross(s, e1);
    const float v = Dot(ray.direction, q) * invDet;
    // u and v are the weights of b and c, and a has the remaining 1 - u - v. As u is not negative,
    // the sum also keeps v at 1 or below.
    if (v < 0.0f || u + v > 1.0f)
        return false;
    const float t = Dot(e2, q) * invDet;
    if (t < 0.0f)
        return false;
    *outT = t;
    return true;
}

bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    float t;
    return IntersectRayTriangle(ray, a, b, c, &t);
}

namespace
{
    // Squared distance from a point to a triangle by the region classification of the
    // (s, t) parameter plane of a + s (b - a) + t (c - a).
    float SqrDistancePointTriangle(const Vector3f& point, const Vector3f& a, const Vector3f& b, const Vector3f& c)
    {
        const Vector3f e0 = b - a, e1 = c - a, d = a - point;
        const float a00 = Dot(e0, e0), a01 = Dot(e0, e1), a11 = Dot(e1, e1);
        const float b0 = Dot(d, e0), b1 = Dot(d, e1), c0 = Dot(d, d);
        // s and t below are the minimum on the triangle's plane, still multiplied by det.
        // Comparing them with det instead of 1 puts off the division until region 0 needs it.
        const float det = a00 * a11 - a01 * a01;
        float s = a01 * b1 - a11 * b0;
        float t = a01 * b0 - a00 * b1;
        float sqrDist;

        // Expands |d + s e0 + t e1|^2, the squared distance at (s, t).
        auto general = [&](float s, float t) { return s * (a00 * s + a01 * t + 2.0f * b0) + t * (a01 * s + a11 * t + 2.0f * b1) + c0; };
        // Closest point on the edge t = 0 (s in 0..1) or s = 0 (t in 0..1).
        auto edgeS = [&]() { return b0 >= 0.0f ? c0 : (-b0 >= a00 ? a00 + 2.0f * b0 + c0 : b0 * (-b0 / a00) + c0); };
        // A b1 of 0 or more means that leaving a only increases the distance, so a is nearest; -b1
        // >= a11 puts the minimum at c or past it.
        auto edgeT = [&]() { return b1 >= 0.0f ? c0 : (-b1 >= a11 ? a11 + 2.0f * b1 + c0 : b1 * (-b1 / a11) + c0); };

        if (s + t <= det)
        {
            if (s < 0.0f)
            {
                // Beyond corner a either edge can be nearest. A negative b0 means that moving
                // towards b shortens the distance.
                if (t < 0.0f) // region 4
                    sqrDist = b0 < 0.0f ? edgeS() : edgeT();
                else // region 3
                    sqrDist = edgeT();
            }
            else if (t < 0.0f) // region 5
                sqrDist = edgeS();
            else // region 0
            {
                // The corners are collinear here. FLT_MAX leaves the hit to the corner tests that
                // IntersectSphereTriangle makes first.
                if (det == 0.0f)
                    return FLT_MAX;
                const float invDet = 1.0f / det;
                sqrDist = general(s * invDet, t * invDet);
            }
        }
        else
        {
            // The squared length of the edge from b to c.
            const float denom = a00 - 2.0f * a01 + a11;
            if (s < 0.0f) // region 2
            {
                // Beyond corner c, these are half the slopes of the squared distance in s and t.
                // If tmp1 is larger, moving from c towards b gets closer; otherwise the edge
                // between a and c decides.
                const float tmp0 = a01 + b0, tmp1 = a11 + b1;
                if (tmp1 > tmp0)
                {
                    const float numer = tmp1 - tmp0;
                    if (numer >= denom)
                        sqrDist = a00 + 2.0f * b0 + c0;
                    else
                    {
                        s = numer / denom;
                        sqrDist = general(s, 1.0f - s);
                    }
                }
                else if (tmp1 <= 0.0f)
                    sqrDist = a11 + 2.0f * b1 + c0;
                else
                    sqrDist = b1 >= 0.0f ? c0 : b1 * (-b1 / a11) + c0;
            }
            else if (t < 0.0f) // region 6
            {
                // Region 2 mirrored: s and t, and with them b and c, trade places.
                const float tmp0 = a01 + b1, tmp1 = a00 + b0;
                if (tmp1 > tmp0)
                {
                    const float numer = tmp1 - tmp0;
                    if (numer >= denom)
                        sqrDist = a11 + 2.0f * b1 + c0;
                    else
                    {
                        t = numer / denom;
                        sqrDist = general(1.0f - t, t);
                    }
                }
                else if (tmp1 <= 0.0f)
                    sqrDist = a00 + 2.0f * b0 + c0;
                else
                    sqrDist = b0 >= 0.0f ? c0 : b0 * (-b0 / a00) + c0;
            }
            else // region 1
            {
                // For corners (0,0,0), (1,0,0), (0,1,0) and the point (2,2,0), numer is 1 and
                // denom 2. So s = 0.5, the nearest point is the middle of the edge, and the
                // squared distance is 4.5.
                const float numer = a11 + b1 - a01 - b0;
                if (numer <= 0.0f)
                    sqrDist = a11 + 2.0f * b1 + c0;
                else if (numer >= denom)
                    sqrDist = a00 + 2.0f * b0 + c0;
                else
                {
                    s = numer / denom;
                    sqrDist = general(s, 1.0f - s);
                }
            }
        }
        // Rounding can turn the distance of a point on the triangle slightly negative.
        return sqrDist < 0.0f ? 0.0f : sqrDist;
    }
}

bool IntersectSphereTriangle(const Sphere& s, const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    const float sqrRadius = s.radius * s.radius;
    if (SqrMagnitude(b - s.center) <= sqrRadius || SqrMagnitude(c - s.center) <= sqrRadius || SqrMagnitude(a - s.center) <= sqrRadius)
        return true;
    return sqrRadius >= SqrDistancePointTriangle(s.center, a, b, c);
}
