/*
 * Computes corners, containment, distances and transforms for the two box forms. The quick
 * transforms move the centre and build the new half size from absolute matrix terms, which
 * encloses the turned box without visiting its corners; the Slow ones transform all eight corners
 * and grow a box around them. Input is read before the result is overwritten, so box and result
 * may be the same object.
 */
#include "Runtime/Geometry/AABB.h"

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"

void AABB::CalculateVertices(Vector3f* v) const
{
    const Vector3f lo = GetMin(), hi = GetMax();
    // Corner 5 is binary 101: hi.x, lo.y, hi.z. MinMaxAABB numbers its corners differently: its
    // corner 2 has maximum x, here corner 2 has minimum x.
    for (int i = 0; i < 8; ++i)
        v[i] = Vector3f(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z);
}

bool AABB::IsInside(const Vector3f& p) const
{
    const Vector3f lo = GetMin(), hi = GetMax();
    // Bounds are inclusive, so a point on a face is inside.
    return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
}

void MinMaxAABB::CalculateVertices(Vector3f* v) const
{
    v[0] = Vector3f(m_Min.x, m_Min.y, m_Min.z);
    v[1] = Vector3f(m_Max.x, m_Min.y, m_Min.z);
    v[2] = Vector3f(m_Max.x, m_Max.y, m_Min.z);
    v[3] = Vector3f(m_Min.x, m_Max.y, m_Min.z);
    v[4] = Vector3f(m_Min.x, m_Min.y, m_Max.z);
    v[5] = Vector3f(m_Max.x, m_Min.y, m_Max.z);
    v[6] = Vector3f(m_Max.x, m_Max.y, m_Max.z);
    v[7] = Vector3f(m_Min.x, m_Max.y, m_Max.z);
}

bool MinMaxAABB::IsInside(const Vector3f& p) const
{
    return p.x >= m_Min.x && p.x <= m_Max.x && p.y >= m_Min.y && p.y <= m_Max.y && p.z >= m_Min.z && p.z <= m_Max.z;
}

bool IsContainedInAABB(const AABB& inner, const AABB& outer)
{
    const Vector3f innerMin = inner.GetMin(), innerMax = inner.GetMax();
    const Vector3f outerMin = outer.GetMin(), outerMax = outer.GetMax();
    for (int i = 0; i < 3; ++i)
        if (innerMin[i] < outerMin[i] || innerMax[i] > outerMax[i])
            return false;
    return true;
}

// Clamps the offset from the centre axis by axis. With half size 1 and offset 3 the axis adds (3 -
// 1)² = 4 and the offset becomes 1.
void CalculateClosestPoint(const Vector3f& p, const AABB& box, Vector3f& outPoint, float& outSqrDistance)
{
    Vector3f d = p - box.m_Center;
    float sqrDistance = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        const float e = box.m_Extent[i];
        if (d[i] < -e)
        {
            sqrDistance += Sqr(d[i] + e);
            d[i] = -e;
        }
        else if (d[i] > e)
        {
            sqrDistance += Sqr(d[i] - e);
            d[i] = e;
        }
    }
    // No axis was outside, so p itself is returned; adding the offset back to the centre could
    // round it.
    if (sqrDistance == 0.0f)
    {
        outPoint = p;
        outSqrDistance = 0.0f;
        return;
    }
    outPoint = box.m_Center + d;
    outSqrDistance = sqrDistance;
}

float CalculateSqrDistance(const Vector3f& p, const AABB& box)
{
    const Vector3f d = p - box.m_Center;
    float sqrDistance = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        const float e = box.m_Extent[i];
        if (d[i] < -e)
            sqrDistance += Sqr(d[i] + e);
        else if (d[i] > e)
            sqrDistance += Sqr(d[i] - e);
    }
    return sqrDistance;
}

// Sums the absolute share of each old half size. A 45 degree turn about z takes (1, 1, 1) to about
// (1.414, 1.414, 1). Column 3, the translation, is not read.
Vector3f RotateExtents(const Vector3f& e, const Matrix4x4f& m)
{
    Vector3f result;
    for (int i = 0; i < 3; ++i)
        result[i] = Abs(m.Get(i, 0) * e.x) + Abs(m.Get(i, 1) * e.y) + Abs(m.Get(i, 2) * e.z);
    return result;
}

void TransformAABB(const AABB& box, const Matrix4x4f& m, AABB& result)
{
    const Vector3f extent = RotateExtents(box.m_Extent, m);
    result.m_Center = m.MultiplyPoint3(box.m_Center);
    result.m_Extent = extent;
}

static Vector3f RotateExtents(const Vector3f& e, const Matrix3x3f& r)
{
    Vector3f result;
    for (int i = 0; i < 3; ++i)
        result[i] = Abs(r(i, 0) * e.x) + Abs(r(i, 1) * e.y) + Abs(r(i, 2) * e.z);
    return result;
}

void TransformAABB(const AABB& box, const Vector3f& position, const Quaternionf& rotation, AABB& result)
{
    Matrix3x3f r;
    QuaternionToMatrix(rotation, r);
    const Vector3f extent = RotateExtents(box.m_Extent, r);
    result.m_Center = r.MultiplyVector3(box.m_Center) + position;
    result.m_Extent = extent;
}

// The conjugate inverts a unit quaternion only, so rotation must be normalised. The result
// encloses the turned box, so going there and back can enlarge it: at 45 degrees 1 becomes 1.414,
// then 2.
void InverseTransformAABB(const AABB& box, const Vector3f& position, const Quaternionf& rotation, AABB& result)
{
    Matrix3x3f r;
    QuaternionToMatrix(Conjugate(rotation), r);
    const Vector3f extent = RotateExtents(box.m_Extent, r);
    result.m_Center = r.MultiplyVector3(box.m_Center - position);
    result.m_Extent = extent;
}

void TransformAABBSlow(const MinMaxAABB& box, const Matrix4x4f& m, MinMaxAABB& result)
{
    Vector3f corners[8];
    box.CalculateVertices(corners);
    MinMaxAABB grown;
    for (const Vector3f& corner : corners)
        grown.Encapsulate(m.MultiplyPoint3(corner));
    result = grown;
}

void TransformAABBSlow(const AABB& box, const Matrix4x4f& m, AABB& result)
{
    MinMaxAABB grown;
    TransformAABBSlow(MinMaxAABB(box), m, grown);
    result = AABB(grown);
}
