/*
 * Builds unit vertex normals and a total surface area from cross products of triangle edges,
 * skipping a triangle with an out-of-range index before any of its positions is read.
 */
#include "Runtime/Graphics/Mesh/MeshGeometryMeasures.h"

#include <cmath>

void CalculateNormals(StrideIterator<Vector3f> positions, const uint32_t* triangles, int vertexCount, int triangleCount,
                      StrideIterator<Vector3f> normals)
{
    for (int v = 0; v < vertexCount; ++v)
        normals[v] = Vector3f(0, 0, 0);
    for (int t = 0; t < triangleCount; ++t)
    {
        const uint32_t a = triangles[t * 3], b = triangles[t * 3 + 1], c = triangles[t * 3 + 2];
        if (a >= uint32_t(vertexCount) || b >= uint32_t(vertexCount) || c >= uint32_t(vertexCount))
            continue;
        // Not normalised: larger triangles weigh more.
        const Vector3f n = Cross(positions[b] - positions[a], positions[c] - positions[a]);
        normals[a] = normals[a] + n;
        normals[b] = normals[b] + n;
        normals[c] = normals[c] + n;
    }
    for (int v = 0; v < vertexCount; ++v)
    {
        const float length = Magnitude(normals[v]);
        // A zero sum, from an unused vertex or from normals that cancel out, stays zero instead of
        // causing a division by zero.
        if (length > 0.0f)
            normals[v] = normals[v] * (1.0f / length);
    }
}

float CalculateSurfaceArea(const Matrix4x4f& matrix, const dynamic_array<uint32_t>& triangles, dynamic_array<Vector3f>& positions)
{
    // Scale in the matrix therefore counts towards the area, and a second call on the same array
    // transforms it again.
    for (Vector3f& p : positions)
        p = matrix.MultiplyPoint3(p);
    double area = 0.0;
    for (size_t t = 0; t + 3 <= triangles.size(); t += 3)
    {
        const uint32_t a = triangles[t], b = triangles[t + 1], c = triangles[t + 2];
        if (a >= positions.size() || b >= positions.size() || c >= positions.size())
            continue;
        // Edges of 3 and 4 at a right angle give a cross product of length 12, so an area of 6.
        area += 0.5 * Magnitude(Cross(positions[b] - positions[a], positions[c] - positions[a]));
    }
    return float(area);
}
