/*
 * Estimates how much surface one unit of UV area covers on a mesh, as a single number.
 * ApproximateUVDistribution reads positions and UVs, drops triangles that are too small, too thin
 * or without enough UV area, takes the area ratio of the others and returns their mean raised by
 * the spread above it. When nothing usable is left, it returns a fallback taken from the matrix,
 * or 1 without one. EvalTriUVUsingEdgeLen is a separate measure for one triangle, made from edge
 * lengths.
 */
#include "Runtime/Streaming/ApproximateUVDistribution.h"

#include <algorithm>
#include <cmath>
#include "Runtime/Graphics/Mesh/Mesh.h"

namespace
{
    const float kMinEdgeLength = 0.001f;
    const float kMinAngle = 0.08726647f; // 5 degrees
    const float kMinRatio = 0.001f;

    float TriangleArea(const Vector3f& a, const Vector3f& b, const Vector3f& c) { return 0.5f * Magnitude(Cross(b - a, c - a)); }

    // The absolute value lets mirrored UVs count like others.
    float UVArea(const Vector2f& a, const Vector2f& b, const Vector2f& c)
    {
        return 0.5f * std::fabs((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x));
    }

    // Law of cosines: opposite 5 with sides 3 and 4 gives cosine 0, a right angle. Both sides must
    // be above zero, which the caller's edge test ensures; the clamp keeps rounding from taking
    // acos out of its domain, where it returns NaN.
    float AngleOpposite(float opposite, float side1, float side2)
    {
        const float cosine = (side1 * side1 + side2 * side2 - opposite * opposite) / (2.0f * side1 * side2);
        return std::acos(std::max(-1.0f, std::min(1.0f, cosine)));
    }

    // The mean, and the root mean square of the deviations on one side of it.
    float OneSidedDeviation(const std::vector<float>& values, bool above, float& mean)
    {
        double sum = 0.0;
        for (float v : values)
            sum += v;
        mean = values.empty() ? 0.0f : float(sum / double(values.size()));
        double squares = 0.0;
        size_t count = 0;
        // For {1, 2, 6} the mean is 3: above it the result is 3, below it the root of (4 + 1) / 2,
        // about 1.58. Values equal to the mean count on neither side.
        for (float v : values)
            if (above ? v > mean : v < mean)
            {
                squares += double(v - mean) * double(v - mean);
                ++count;
            }
        return count == 0 ? 0.0f : float(std::sqrt(squares / double(count)));
    }
}

// A uniform scale of 2 gives 8 for the product and 64 for the result; translation plays no part.
float GetDefaultMetric(const Matrix4x4f& m)
{
    const float a = Magnitude(Vector3f(m.Get(0, 0), m.Get(1, 0), m.Get(2, 0)));
    const float b = Magnitude(Vector3f(m.Get(0, 1), m.Get(1, 1), m.Get(2, 1)));
    const float c = Magnitude(Vector3f(m.Get(0, 2), m.Get(1, 2), m.Get(2, 2)));
    const float product = a * b * c;
    return product * product;
}

float EvalTriUVUsingEdgeLen(const Vector3f* positions, const Vector2f* uvs)
{
    float largest = 0.0f;
    for (int e = 0; e < 3; ++e)
    {
        const int a = e, b = (e + 1) % 3;
        const float world = Magnitude(positions[b] - positions[a]);
        const Vector2f du(uvs[b].x - uvs[a].x, uvs[b].y - uvs[a].y);
        const float uv = std::sqrt(du.x * du.x + du.y * du.y);
        // Also keeps the division below away from zero.
        if (world < kMinEdgeLength || uv < kMinEdgeLength)
            continue;
        largest = std::max(largest, (world / uv) * (world / uv));
    }
    return largest;
}

float ApproximateUVDistribution(const Matrix4x4f* matrix, const Mesh& mesh, const Vector2f& uvScale, float smallestUVArea, int uvSet)
{
    const float fallback = matrix != nullptr ? GetDefaultMetric(*matrix) : 1.0f;
    TriangleList triangles(kMemTempAlloc);
    mesh.GetTriangles(triangles);
    const uint32_t vertexCount = mesh.GetVertexCount();
    if (triangles.size() < 3 || vertexCount == 0 || mesh.GetVertexData().GetDataPtr() == nullptr)
        return fallback;
    dynamic_array<Vector3f> positions(vertexCount, kMemTempAlloc);
    dynamic_array<Vector2f> uvs(vertexCount, kMemTempAlloc);
    mesh.ExtractVertexArray(positions.data());
    mesh.ExtractUvArray(uvSet, &uvs[0].x, 2);
    if (matrix != nullptr)
        for (Vector3f& p : positions)
            p = matrix->MultiplyPoint3(p);
    // A scale of 2 on both axes makes UV areas four times as large and the ratios a quarter.
    if (uvScale.x != 1.0f || uvScale.y != 1.0f)
        for (Vector2f& uv : uvs)
            uv = Vector2f(uv.x * uvScale.x, uv.y * uvScale.y);

    const size_t triangleCount = triangles.size() / 3;
    std::vector<float> areas(triangleCount);
    for (size_t t = 0; t < triangleCount; ++t)
        areas[t] = TriangleArea(positions[triangles[t * 3]], positions[triangles[t * 3 + 1]], positions[triangles[t * 3 + 2]]);
    // A tenth is left out, rounded down: 25 triangles give 23, and with fewer than ten none is
    // dropped.
    const size_t examined = triangleCount - triangleCount / 10;
    // Sorted as a copy, because areas must stay in triangle order for the loop below.
    std::vector<float> largest(areas);
    std::sort(largest.begin(), largest.end(), std::greater<float>());
    largest.resize(examined);
    float meanArea = 0.0f;
    const float areaDeviation = OneSidedDeviation(largest, false, meanArea);
    // Areas of 4, 4 and 1 have mean 3 and a deviation of 2 below it, so the threshold is 1. With
    // almost equal areas the deviation is under 0.1, and the small fixed threshold applies.
    const float threshold = areaDeviation < 0.1f ? 0.001f : std::max(meanArea - areaDeviation, 0.001f);

    std::vector<float> ratios;
    for (size_t t = 0; t < examined; ++t)
    {
        const Vector3f p[3] = {positions[triangles[t * 3]], positions[triangles[t * 3 + 1]], positions[triangles[t * 3 + 2]]};
        const Vector2f uv[3] = {uvs[triangles[t * 3]], uvs[triangles[t * 3 + 1]], uvs[triangles[t * 3 + 2]]};
        const float e0 = Magnitude(p[1] - p[0]), e1 = Magnitude(p[2] - p[1]), e2 = Magnitude(p[0] - p[2]);
        if (e0 < kMinEdgeLength || e1 < kMinEdgeLength || e2 < kMinEdgeLength)
            continue;
        if (AngleOpposite(e1, e0, e2) < kMinAngle || AngleOpposite(e2, e0, e1) < kMinAngle || AngleOpposite(e0, e1, e2) < kMinAngle)
            continue;
        if (areas[t] < threshold)
            continue;
        const float uvArea = UVArea(uv[0], uv[1], uv[2]);
        // The second test guards the division when the caller passes a limit of 0.
        if (uvArea < smallestUVArea || uvArea <= 0.0f)
            continue;
        const float ratio = areas[t] / uvArea;
        if (ratio > kMinRatio)
            ratios.push_back(ratio);
    }
    if (ratios.empty())
        return fallback;
    float mean = 0.0f;
    const float deviation = OneSidedDeviation(ratios, true, mean);
    // Ratios 1, 1 and 4 give 2 + 2 = 4, so the result leans towards the triangles with the most
    // surface per UV area.
    const float result = mean + deviation;
    return result > kMinRatio ? result : fallback;
}

float ApproximateUVDistribution(const Mesh& mesh, int uvSet)
{
    return ApproximateUVDistribution(nullptr, mesh, Vector2f(1, 1), 0.000000001f, uvSet);
}
