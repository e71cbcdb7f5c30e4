/*
 * Builds bounding volumes for cameras and lights: frustum corners and slices, spheres around them,
 * the region a directional light has to cover, and projected bounds. GetFrustumPoints sets the
 * corner order, a ring of four near corners and then the matching far ones, on which the slice,
 * sphere and light hull functions depend. The hull functions send convex polygons through
 * ClipPolysByPlane and walk packed point arrays by their vertex counts. CalculateFocusedLightHull
 * and CalcHullBounds add to what their outputs already hold.
 */
#include "Runtime/Geometry/BoundingUtils.h"

#include <algorithm>
#include "Runtime/Geometry/PolygonClipping.h"
#include "Runtime/Math/Matrix4x4.h"

namespace
{
    // Homogeneous point transform; a point at infinity becomes the origin so boxes stay finite.
    Vector3f ProjectPoint(const Matrix4x4f& m, const Vector3f& p)
    {
        const Vector4f h = m.MultiplyPoint4(p);
        // Only w near zero is caught. A point behind the eye has a negative w and comes out
        // mirrored, so it has to be clipped away beforehand.
        if (Abs(h.w) <= 1e-7f)
            return Vector3f::zero;
        return Vector3f(h.x, h.y, h.z) / h.w;
    }

    bool PointsInsideSphere(const Vector3f& a, const Vector3f& b, const Vector3f& center, float sqrRadius)
    {
        return SqrMagnitude(a - center) <= sqrRadius && SqrMagnitude(b - center) <= sqrRadius;
    }

    // Sphere with the two points as a diameter.
    void DiameterSphere(const Vector3f& a, const Vector3f& b, Vector3f& center, float& sqrRadius)
    {
        center = (a + b) * 0.5f;
        sqrRadius = SqrMagnitude(a - center);
    }
}

void GetFrustumPoints(const Matrix4x4f& clipToWorld, Vector3f* frustum)
{
    static const Vector3f kCube[8] = {
        Vector3f(-1, -1, -1), Vector3f(1, -1, -1), Vector3f(1, 1, -1), Vector3f(-1, 1, -1),
        Vector3f(-1, -1, 1), Vector3f(1, -1, 1), Vector3f(1, 1, 1), Vector3f(-1, 1, 1)};
    for (int i = 0; i < 8; ++i)
        frustum[i] = ProjectPoint(clipToWorld, kCube[i]);
}

void GetFrustumPortion(const Vector3f* frustum, float nearSplit, float farSplit, Vector3f* out)
{
    for (int i = 0; i < 4; ++i)
    {
        // The splits are fractions of the way from near to far corner: between z = 1 and z = 101,
        // a split of 0.25 gives 26. out must not alias frustum, because frustum[i] is read again
        // after out[i] is written.
        out[i] = frustum[i] * (1.0f - nearSplit) + frustum[i + 4] * nearSplit;
        out[i + 4] = frustum[i] * (1.0f - farSplit) + frustum[i + 4] * farSplit;
    }
}

void CalculateBoundingSphereFromFrustumPoints(const Vector3f* frustum, Vector3f& outCenter, float& outRadius)
{
    // Corners 5 and 7 form a far-plane diagonal, 0 and 3 a near-plane side. The other four are not
    // tested; in a symmetric frustum they mirror these about the view axis, on which the
    // far-diagonal and four-point spheres are centred.
    const Vector3f p[4] = {frustum[0], frustum[3], frustum[5], frustum[7]};
    Vector3f center;
    float sqrRadius;
    // A wide, shallow frustum is settled by the far diagonal alone. With near corners at x, y =
    // +-1, z = 1 and far ones at +-3, z = 3, the squared radius is 18 and the near corners lie at
    // 6.
    DiameterSphere(p[2], p[3], center, sqrRadius);
    if (!PointsInsideSphere(p[0], p[1], center, sqrRadius))
    {
        DiameterSphere(p[0], p[1], center, sqrRadius);
        if (!PointsInsideSphere(p[2], p[3], center, sqrRadius))
        {
            CalculateSphereFrom4Points(p, outCenter, outRadius);
            return;
        }
    }
    outCenter = center;
    outRadius = Sqrt(sqrRadius);
}

void CalculateSphereFrom4Points(const Vector3f* points, Vector3f& outCenter, float& outRadius)
{
    double rows[4][5]; // x, y, z, 1, x^2 + y^2 + z^2
    for (int i = 0; i < 4; ++i)
    {
        const Vector3f& p = points[i];
        rows[i][0] = p.x;
        rows[i][1] = p.y;
        rows[i][2] = p.z;
        rows[i][3] = 1.0;
        rows[i][4] = double(p.x) * p.x + double(p.y) * p.y + double(p.z) * p.z;
    }
    // Determinant of the 4x4 matrix whose columns are the chosen row entries.
    auto det = [&rows](int c0, int c1, int c2, int c3) {
        Matrix4x4f m;
        const int cols[4] = {c0, c1, c2, c3};
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                m.Get(r, c) = float(rows[r][cols[c]]);
        return m.GetDeterminant();
    };
    // Cramer's rule for x^2 + y^2 + z^2 = 2 c.p + (r^2 - |c|^2), one equation per point. Points
    // (0,0,0), (2,0,0), (0,2,0), (0,0,2) give detM = -8 and detX = -16, so the centre is (1,1,1);
    // detN is 0 and the squared radius 3.
    const double detM = det(0, 1, 2, 3);
    const double detX = det(4, 1, 2, 3);
    const double detY = det(0, 4, 2, 3);
    const double detZ = det(0, 1, 4, 3);
    const double detN = det(4, 0, 1, 2);
    // A zero detM makes these quotients infinite or NaN; the condition below then picks the
    // fallback.
    const Vector3f center(float(detX / (2.0 * detM)), float(detY / (2.0 * detM)), float(detZ / (2.0 * detM)));
    const float sqrRadius = float(SqrMagnitude(center) - detN / detM);
    if (detM != 0.0 && IsFinite(center) && IsFinite(sqrRadius) && sqrRadius >= 0.0f)
    {
        outCenter = center;
        outRadius = Sqrt(sqrRadius);
        return;
    }
    // Coplanar points have no sphere through all four: enclose them instead, so that
    // callers never see a non-finite sphere.
    MinMaxAABB box;
    for (int i = 0; i < 4; ++i)
        box.Encapsulate(points[i]);
    // The box centre with the distance to the farthest point holds all four, though the sphere
    // need not be the smallest.
    outCenter = box.GetCenter();
    float maxSqr = 0.0f;
    for (int i = 0; i < 4; ++i)
        maxSqr = std::max(maxSqr, SqrMagnitude(points[i] - outCenter));
    outRadius = Sqrt(maxSqr);
}

namespace
{
    // Where a ray from p along direction leaves the box; false when it never is inside.
    bool RayExitFromBounds(const Vector3f& p, const Vector3f& direction, const MinMaxAABB& bounds, float& exit)
    {
        // Starting at 0 ignores what lies behind p, while p itself may be outside and enter later.
        // From y = 2 straight up in a box from 0 to 10, the y slab gives -2 and 8, so exit is 8. A
        // zero direction would leave tmax at 1e30.
        float tmin = 0.0f;
        float tmax = 1e30f;
        for (int i = 0; i < 3; ++i)
        {
            if (Abs(direction[i]) <= 1e-10f)
            {
                if (p[i] < bounds.m_Min[i] || p[i] > bounds.m_Max[i])
                    return false;
                continue;
            }
            const float inv = 1.0f / direction[i];
            float t1 = (bounds.m_Min[i] - p[i]) * inv;
            float t2 = (bounds.m_Max[i] - p[i]) * inv;
            if (t1 > t2)
                std::swap(t1, t2);
            tmin = std::max(tmin, t1);
            tmax = std::min(tmax, t2);
            if (tmin > tmax)
                return false;
        }
        exit = tmax;
        return exit >= 0.0f;
    }

    // A set of convex polygons: 8-bit vertex counts and the points of all polygons in turn.
    // Every polygon gains at most one vertex per plane, and each plane adds at most one
    // polygon of cut points, so these bounds hold for the six-plane construction.
    struct PolygonSet
    {
        // Six faces plus one cap from each of the first five planes make at most 11 polygons.
        static const int kMaxPolygons = 12;
        static const int kMaxPoints = 256;
        unsigned char counts[kMaxPolygons];
        Vector3f points[kMaxPoints];
        int polygonCount = 0;
        int pointCount = 0;
    };
}

void CalculateFocusedLightHull(const Vector3f* frustum, const Vector3f& lightDir, const MinMaxAABB& sceneBounds, std::vector<Vector3f>& points)
{
    const Vector3f& lo = sceneBounds.m_Min;
    const Vector3f& hi = sceneBounds.m_Max;
    // The normals point into the box: with lo.y = -2 the first plane evaluates to y + 2, which is
    // positive inside.
    const Plane planes[6] = {
        Plane(0, 1, 0, -lo.y), Plane(0, -1, 0, hi.y), Plane(1, 0, 0, -lo.x),
        Plane(-1, 0, 0, hi.x), Plane(0, 0, 1, -lo.z), Plane(0, 0, -1, hi.z)};
    static const int kFaces[6][4] = {{0, 1, 2, 3}, {7, 6, 5, 4}, {0, 3, 7, 4}, {1, 5, 6, 2}, {4, 5, 1, 0}, {6, 7, 3, 2}};

    PolygonSet buffers[2];
    PolygonSet* current = &buffers[0];
    PolygonSet* next = &buffers[1];
    for (const int* face : kFaces)
    {
        current->counts[current->polygonCount++] = 4;
        for (int i = 0; i < 4; ++i)
            current->points[current->pointCount++] = frustum[face[i]];
    }

    for (int p = 0; p < 6; ++p)
    {
        next->polygonCount = 0;
        next->pointCount = 0;
        Vector3f cutPoints[PolygonSet::kMaxPoints];
        // Set to zero per plane and not per polygon, so that the cuts of all polygons gather into
        // one cap.
        unsigned char cutCount = 0;
        const Vector3f* in = current->points;
        for (int poly = 0; poly < current->polygonCount; ++poly)
        {
            unsigned char outCount = 0;
            if (ClipPolysByPlane(current->counts[poly], in, planes[p], &outCount, next->points + next->pointCount, &cutCount, cutPoints))
            {
                next->counts[next->polygonCount++] = outCount;
                next->pointCount += outCount;
            }
            in += current->counts[poly];
        }
        // Nothing is left when the frustum misses the box; points then stays as it was passed in.
        if (next->polygonCount == 0)
            return;
        // The cap closes the hole left by the plane and gives later planes a face to trim. If the
        // box lies wholly inside the frustum, the final corners all come from caps. The last plane
        // needs none, since no further plane has to cut it.
        if (p < 5 && cutCount > 0)
        {
            next->counts[next->polygonCount++] = cutCount;
            for (int i = 0; i < cutCount; ++i)
                next->points[next->pointCount++] = cutPoints[i];
        }
        std::swap(current, next);
    }

    points.reserve(points.size() + 2 * current->pointCount);
    const Vector3f towardsLight = -lightDir;
    for (int i = 0; i < current->pointCount; ++i)
    {
        const Vector3f& p = current->points[i];
        // Corners shared by several polygons are added once for each. The second point extends the
        // region towards the light as far as the box reaches, to cover casters in between.
        points.push_back(p);
        float exit;
        if (RayExitFromBounds(p, towardsLight, sceneBounds, exit))
            points.push_back(p - lightDir * exit);
    }
}

void CalcHullBounds(const Vector3f* hullPoints, const unsigned char* hullCounts, unsigned char hullPolygonCount,
                    const Plane& nearPlane, const Matrix4x4f& cameraProj, MinMaxAABB& bounds)
{
    const Vector3f* in = hullPoints;
    for (int poly = 0; poly < hullPolygonCount; ++poly)
    {
        // Clipping adds at most one vertex to a polygon.
        Vector3f clipped[256];
        Vector3f cutPoints[256];
        unsigned char clippedCount = 0, cutCount = 0;
        // Clipping must come before projection, or points behind the eye would be mirrored into
        // the bounds.
        ClipPolysByPlane(hullCounts[poly], in, nearPlane, &clippedCount, clipped, &cutCount, cutPoints);
        for (int i = 0; i < clippedCount; ++i)
            bounds.Encapsulate(ProjectPoint(cameraProj, clipped[i]));
        in += hullCounts[poly];
    }
    // Only x and y are limited to the clip square; z is left alone. A hull wholly past the edge,
    // say x from 1.5 to 2, ends with a minimum of 1.5 above a maximum of 1.
    bounds.m_Min.x = std::max(bounds.m_Min.x, -1.0f);
    bounds.m_Min.y = std::max(bounds.m_Min.y, -1.0f);
    bounds.m_Max.x = std::min(bounds.m_Max.x, 1.0f);
    bounds.m_Max.y = std::min(bounds.m_Max.y, 1.0f);
}

void CalculateSpotLightBounds(float range, float cotanHalfSpotAngle, const Matrix4x4f& lightMatrix, SpotLightBounds& outBounds)
{
    // cotanHalfSpotAngle must not be 0. Range 10 with a cotangent of 2 gives h = 5. The square
    // encloses the cone's end circle, so its corners lie outside the cone.
    const float h = range / cotanHalfSpotAngle;
    outBounds.points[0] = lightMatrix.GetPosition();
    outBounds.points[1] = lightMatrix.MultiplyPoint3(Vector3f(-h, -h, range));
    outBounds.points[2] = lightMatrix.MultiplyPoint3(Vector3f(h, -h, range));
    outBounds.points[3] = lightMatrix.MultiplyPoint3(Vector3f(h, h, range));
    outBounds.points[4] = lightMatrix.MultiplyPoint3(Vector3f(-h, h, range));
}
