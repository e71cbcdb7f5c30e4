#include "Runtime/AI/Internal/Obstacles/CarveHulls.h"

#include <algorithm>
#include <cmath>
#include "Runtime/AI/Internal/Obstacles/HullAvoidance.h"
#include "Runtime/AI/Internal/Obstacles/NavMeshCarveData.h"
#include "Runtime/Misc/AllocatorLabels.h"

namespace
{
    // The circumradius of the regular octagon of inradius 1.
    const float kOctagonCircumradius = 1.0823922f;
    const float kHalfSqrt2 = 0.70710677f;
    // cos 10°: an up axis leaning further needs world-height planes too.
    const float kUprightCosine = 0.9848077f;

    float DistancePointSegmentSqr(const Vector2f& p, const Vector2f& a, const Vector2f& b)
    {
        const float abx = b.x - a.x, aby = b.y - a.y;
        const float l = abx * abx + aby * aby;
        float t = 0.0f;
        if (l > 0.0f)
            t = std::clamp(((p.x - a.x) * abx + (p.y - a.y) * aby) / l, 0.0f, 1.0f);
        const float dx = a.x + t * abx - p.x, dy = a.y + t * aby - p.y;
        return dx * dx + dy * dy;
    }

    Vector2f Direction(const Vector2f& from, const Vector2f& to)
    {
        const Vector2f d(to.x - from.x, to.y - from.y);
        const float length = std::sqrt(d.x * d.x + d.y * d.y);
        return length > 1e-5f ? Vector2f(d.x / length, d.y / length) : Vector2f(0.0f, 0.0f);
    }
}

Plane EdgePlane(const Vector2f& a, const Vector2f& b)
{
    const float dx = b.x - a.x, dz = b.y - a.y;
    const float length = std::sqrt(dz * dz + dx * dx);
    Vector3f n(0.0f, 0.0f, 0.0f);
    if (length > 1e-5f)
        n = Vector3f(-dz / length, 0.0f, dx / length);
    return Plane(n, -(n.x * a.x + n.z * a.y));
}

void SimplifyPolyline(dynamic_array<Vector2f>& outline, float tolerance)
{
    const float toleranceSqr = tolerance * tolerance;
    for (size_t i = 0; i < outline.size() && outline.size() > 2;)
    {
        const size_t n = outline.size();
        const Vector2f& prev = outline[(i + n - 1) % n];
        const Vector2f& next = outline[(i + 1) % n];
        if (DistancePointSegmentSqr(outline[i], prev, next) < toleranceSqr)
            outline.erase(outline.begin() + i);
        else
            ++i;
    }
}

void OffsetPolygon(dynamic_array<Vector2f>& out, const dynamic_array<Vector2f>& outline, float r)
{
    out.resize_uninitialized(0);
    const size_t n = outline.size();
    for (size_t i = 0; i < n; ++i)
    {
        const Vector2f& p = outline[i];
        const Vector2f d0 = Direction(outline[(i + n - 1) % n], p);
        const Vector2f d1 = Direction(p, outline[(i + 1) % n]);
        const float dot = d0.x * d1.x + d0.y * d1.y;
        if (dot >= -0.0001f)
        {
            Vector2f m((-d0.y - d1.y) * 0.5f, (d0.x + d1.x) * 0.5f);
            const float lengthSqr = m.x * m.x + m.y * m.y;
            if (lengthSqr > 0.0f)
                m = Vector2f(m.x / lengthSqr, m.y / lengthSqr);
            out.push_back(Vector2f(p.x + r * m.x, p.y + r * m.y));
        }
        else
        {
            // A turn of more than 90°: bevelled.
            const float reach = (0.25f + 0.75f * std::fabs(dot)) * r;
            const Vector2f q(p.x + reach * d0.x, p.y + reach * d0.y);
            out.push_back(Vector2f(q.x - r * d0.y, q.y + r * d0.x));
            out.push_back(Vector2f(q.x - r * d1.y, q.y + r * d1.x));
        }
    }
}

bool CalculateCarveHullFromPoints(dynamic_array<Plane>& planes, const NavMeshCarveData& carve, const Vector3f& offset, float walkableHeight,
                                  float walkableRadius, const Vector3f* points, int pointCount)
{
    planes.resize_uninitialized(0);
    HullPoints flat, hull;
    for (int i = 0; i < pointCount; ++i)
        flat.push_back(Vector2f(points[i].x, points[i].z));
    CalculateConvexHull(hull, flat);
    dynamic_array<Vector2f> outline(kMemTempAlloc), grown(kMemTempAlloc);
    outline.assign(hull.begin(), hull.end());
    SimplifyPolyline(outline, 0.1f * walkableRadius);
    OffsetPolygon(grown, outline, walkableRadius);
    const int corners = int(grown.size());
    if (corners < 3)
        return false;
    for (int i = 0; i < corners; ++i)
        planes.push_back(EdgePlane(grown[size_t(i)], grown[size_t((i + 1) % corners)]));

    const Vector3f& e = carve.extents;
    const Vector3f X = carve.rotation.GetColumn(0), Y = carve.rotation.GetColumn(1), Z = carve.rotation.GetColumn(2);
    Vector3f up = X * (std::max(e.y, e.z) * X.y) + Y * (std::max(e.x, e.z) * Y.y) + Z * (std::max(e.x, e.y) * Z.y);
    const float length = Magnitude(up);
    up = length > 1e-5f ? up / length : Vector3f(0.0f, 1.0f, 0.0f);
    float lo = Dot(up, points[0]), hi = lo;
    for (int i = 1; i < pointCount; ++i)
    {
        const float h = Dot(up, points[i]);
        lo = std::min(lo, h);
        hi = std::max(hi, h);
    }
    planes.push_back(Plane(-up, lo - walkableHeight));
    planes.push_back(Plane(up, -hi));
    if (std::fabs(up.y) <= kUprightCosine)
    {
        planes.push_back(Plane(Vector3f(0.0f, -1.0f, 0.0f), carve.bounds.m_Min.y - offset.y - walkableHeight));
        planes.push_back(Plane(Vector3f(0.0f, 1.0f, 0.0f), -(carve.bounds.m_Max.y - offset.y)));
    }
    // More planes than a clipped triangle has room for: refused rather than overrun.
    if (planes.size() > size_t(kMaxCarveHullPlanes))
    {
        planes.resize_uninitialized(0);
        return false;
    }
    return true;
}

bool CalculateBoxHull(dynamic_array<Plane>& planes, const NavMeshCarveData& carve, const Vector3f& offset, float walkableHeight, float walkableRadius)
{
    const Vector3f p = carve.position - offset;
    const Vector3f X = carve.rotation.GetColumn(0), Y = carve.rotation.GetColumn(1), Z = carve.rotation.GetColumn(2);
    const Vector3f& e = carve.extents;
    Vector3f corners[8];
    for (int i = 0; i < 8; ++i)
        corners[i] = p + X * ((i & 1) ? e.x : -e.x) + Y * ((i & 2) ? e.y : -e.y) + Z * ((i & 4) ? e.z : -e.z);
    return CalculateCarveHullFromPoints(planes, carve, offset, walkableHeight, walkableRadius, corners, 8);
}

bool CalculateCapsuleHull(dynamic_array<Plane>& planes, const NavMeshCarveData& carve, const Vector3f& offset, float walkableHeight,
                          float walkableRadius)
{
    float r = 0.0f, h = 0.0f;
    FitCapsuleToExtents(r, h, carve.extents);
    const float outer = r * kOctagonCircumradius, k = kHalfSqrt2 * outer;
    const Vector3f p = carve.position - offset;
    const Vector3f X = carve.rotation.GetColumn(0), Y = carve.rotation.GetColumn(1), Z = carve.rotation.GetColumn(2);
    Vector3f points[34];
    int n = 0;
    for (int i = 0; i < 8; ++i)
    {
        const float theta = float(i) * 0.78539816f;
        const Vector3f u = X * std::cos(theta) + Z * std::sin(theta);
        points[n++] = p + u * outer - Y * h;
        points[n++] = p + u * outer + Y * h;
        points[n++] = p + u * k - Y * (h + k);
        points[n++] = p + u * k + Y * (h + k);
    }
    points[n++] = p - Y * (h + outer);
    points[n++] = p + Y * (h + outer);
    return CalculateCarveHullFromPoints(planes, carve, offset, walkableHeight, walkableRadius, points, n);
}

int SplitPolyByPlane(dynamic_array<Vector3f>& out, const dynamic_array<Vector3f>& polygon, const Plane& plane)
{
    const int n = int(polygon.size());
    float dist[kMaxSplitVertices];
    if (n > kMaxSplitVertices)
        return 1;
    float lowest = 0.0f, highest = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        dist[i] = plane.GetDistanceToPoint(polygon[size_t(i)]);
        lowest = i == 0 ? dist[i] : std::min(lowest, dist[i]);
        highest = i == 0 ? dist[i] : std::max(highest, dist[i]);
    }
    if (highest <= 0.0f)
        return -1;
    if (lowest > 0.0f)
        return 1;
    out.resize_uninitialized(0);
    for (int cur = 0, prev = n - 1; cur < n; prev = cur++)
    {
        const float dp = dist[prev], dc = dist[cur];
        const Vector3f& a = polygon[size_t(prev)];
        const Vector3f& b = polygon[size_t(cur)];
        if (dp > 0.0f && dc < 0.0f)
        {
            const float t = -dc / (dp - dc);
            out.push_back(a * t + b * (1.0f - t));
        }
        else if (dp < 0.0f && dc > 0.0f)
        {
            const float t = -dp / (dc - dp);
            out.push_back(a * (1.0f - t) + b * t);
        }
        if (dc <= 0.0f)
            out.push_back(b);
    }
    return 0;
}

void HullPolygonIntersection(dynamic_array<Vector3f>& polygon, const dynamic_array<Plane>& planes, dynamic_array<Vector3f>& scratch)
{
    for (const Plane& plane : planes)
    {
        const int side = SplitPolyByPlane(scratch, polygon, plane);
        if (side == 1)
        {
            polygon.resize_uninitialized(0);
            return;
        }
        if (side == 0)
            polygon.swap(scratch);
    }
}

namespace
{
    Vector3f NormalizedOr(const Vector3f& v, const Vector3f& fallback)
    {
        const float length = Magnitude(v);
        return length > 1e-5f ? v / length : fallback;
    }
}

void CalculateHullWireMesh(dynamic_array<Vector3f>& segments, const NavMeshCarveData& carve, float walkableHeight, float walkableRadius)
{
    dynamic_array<Plane> planes(kMemTempAlloc);
    const Vector3f origin(0.0f, 0.0f, 0.0f);
    bool built = false;
    if (carve.shape == 1)
        built = CalculateBoxHull(planes, carve, origin, walkableHeight, walkableRadius);
    else if (carve.shape == 0)
        built = CalculateCapsuleHull(planes, carve, origin, walkableHeight, walkableRadius);
    if (!built)
        return;
    const float s = 4.0f * Magnitude(carve.bounds.m_Max - carve.bounds.m_Min);
    dynamic_array<Vector3f> face(kMemTempAlloc), scratch(kMemTempAlloc);
    for (size_t i = 0; i < planes.size(); ++i)
    {
        const Vector3f& n = planes[i].normal;
        const Vector3f c = carve.position - n * (Dot(n, carve.position) + planes[i].distance);
        Vector3f t1, t2;
        if (std::fabs(n.y) <= std::fabs(n.z))
        {
            t1 = NormalizedOr(Cross(n, Vector3f(0, 0, 1)), Vector3f(1, 0, 0));
            t2 = NormalizedOr(Cross(t1, n), Vector3f(0, 0, 1));
        }
        else
        {
            t2 = NormalizedOr(Cross(Vector3f(1, 0, 0), n), Vector3f(0, 0, 1));
            t1 = NormalizedOr(Cross(n, t2), Vector3f(1, 0, 0));
        }
        face.resize_uninitialized(0);
        face.push_back(c - t1 * s - t2 * s);
        face.push_back(c + t1 * s - t2 * s);
        face.push_back(c + t1 * s + t2 * s);
        face.push_back(c - t1 * s + t2 * s);
        for (size_t j = 0; j < planes.size() && !face.empty(); ++j)
        {
            if (j == i)
                continue;
            const int side = SplitPolyByPlane(scratch, face, planes[j]);
            if (side == 1)
                face.resize_uninitialized(0);
            else if (side == 0)
                face.swap(scratch);
        }
        for (size_t k = 0; k < face.size(); ++k)
        {
            segments.push_back(face[k]);
            segments.push_back(face[(k + 1) % face.size()]);
        }
    }
}
