/*
 * Estimates the screen area that a box or triangle covers, without a full projection. The radial
 * functions turn field of view, clip distances and screen size into three factors, scale x and y
 * of each point by its distance from the origin, and add up 2D areas of the result. Their points
 * must therefore be relative to the eye. Nothing is stored, and the input points are only read.
 */
#include "Runtime/Geometry/AreaEstimates.h"

#include <cmath>

float SignedTriangleArea2D(const Vector2f& a, const Vector2f& b, const Vector2f& c)
{
    // Adds signed trapezoids under the three edges. For (0,0), (0,1), (1,0) the terms are 0, 1 and
    // 0, so the area is 0.5; swapping two corners gives -0.5.
    return 0.5f * ((b.x - a.x) * (b.y + a.y) + (c.x - b.x) * (c.y + b.y) + (a.x - c.x) * (a.y + c.y));
}

float SignedTriangleArea2D(const Vector3f* p)
{
    return SignedTriangleArea2D(Vector2f(p[0].x, p[0].y), Vector2f(p[1].x, p[1].y), Vector2f(p[2].x, p[2].y));
}

float TriangleArea3D(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    return 0.5f * Magnitude(Cross(b - a, c - a));
}

float CalculateProjectedBoxArea2D(const Vector3f* v)
{
    // These loops need corners whose indices differ in one bit to share an edge, as 0-1, 1-3 and
    // 3-2 do. With the ring order of GetFrustumPoints they would cross themselves.
    static const int kFaces[6][4] = {{0, 1, 3, 2}, {2, 0, 4, 6}, {1, 5, 7, 3}, {0, 1, 5, 4}, {4, 5, 7, 6}, {2, 3, 7, 6}};
    float total = 0.0f;
    for (const int* face : kFaces)
    {
        float sum = 0.0f;
        for (int e = 0; e < 4; ++e)
        {
            const Vector3f& p = v[face[e]];
            const Vector3f& q = v[face[(e + 1) % 4]];
            sum += (q.x - p.x) * (q.y + p.y);
        }
        // Abs per face keeps opposite windings from cancelling. Front and back both count, so a
        // unit cube seen straight on gives 2.
        total += 0.5f * Abs(sum);
    }
    return total;
}

namespace
{
    // Perspective-like scale by distance from the eye, so the estimate ignores view rotation.
    inline Vector3f RadialScale(const Vector3f& p, float b, float a, float k)
    {
        const float s = k / (Magnitude(p) * b + a);
        return Vector3f(p.x * s, p.y * s, p.z);
    }

    struct RadialFactors
    {
        float b, a, k;
    };

    RadialFactors ComputeRadialFactors(float fov, float zNear, float zFar, float screenSize)
    {
        const float half = fov * 0.5f / 360.0f * 2.0f * 3.1415927f;
        const double cotangent = std::cos((double)half) / std::sin((double)half);
        // zFar must differ from zNear, and fov must not be 0. A fov of 90, clip distances 1 and 3
        // and a screenSize of 100 give b = 2, a = 3 and k = 50.
        return RadialFactors{(zNear + zFar) / (zFar - zNear), 2.0f * zNear * zFar / (zFar - zNear), float(cotangent * screenSize * 0.5f)};
    }
}

float CalculateBoxAreaRadialFrustum2(Vector3f* corners, float b, float a, float k)
{
    Vector3f scaled[8];
    for (int i = 0; i < 8; ++i)
        scaled[i] = RadialScale(corners[i], b, a, k);
    return CalculateProjectedBoxArea2D(scaled);
}

float CalculateBoxAreaRadialFrustum(Vector3f* corners, float fov, float zNear, float zFar, float screenSize)
{
    const RadialFactors f = ComputeRadialFactors(fov, zNear, zFar, screenSize);
    return CalculateBoxAreaRadialFrustum2(corners, f.b, f.a, f.k);
}

float CalculateTriangleAreaRadialFrustum2(Vector3f* points, float b, float a, float k)
{
    Vector3f scaled[3];
    for (int i = 0; i < 3; ++i)
        scaled[i] = RadialScale(points[i], b, a, k);
    return Abs(SignedTriangleArea2D(scaled));
}

float CalculateTriangleAreaRadialFrustum(Vector3f* points, float fov, float zNear, float zFar, float screenSize)
{
    const RadialFactors f = ComputeRadialFactors(fov, zNear, zFar, screenSize);
    return CalculateTriangleAreaRadialFrustum2(points, f.b, f.a, f.k);
}

float CalculateTriangleAreaRotationless(Vector3f* p, float fov, float k1, float k2, Vector3f& viewPosition)
{
    const float area = TriangleArea3D(p[0], p[1], p[2]);
    const Vector3f centroid = (p[0] + p[1] + p[2]) / 3.0f;
    const Vector3f toView = viewPosition - centroid;
    const float dist = Magnitude(toView);
    const Vector3f normal = Normalize(Cross(p[0] - p[1], p[1] - p[2]));
    // dist is a divisor, so viewPosition must not coincide with the centroid. The sign depends on
    // the winding, and Abs drops it below.
    const float cosPhi = Dot(toView / dist, normal);
    const float sinHalf = std::sin(Deg2Rad(fov) * 0.5f);
    return area * sinHalf * sinHalf * k1 * k2 * Abs(cosPhi) / dist;
}
