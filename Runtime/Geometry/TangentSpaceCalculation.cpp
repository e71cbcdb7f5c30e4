/*
 * Sums, for each vertex, the unit texture directions of the triangles that use it, then turns the
 * sums into one frame per vertex. The first loop goes over triangles and fills two temporary
 * arrays; the second combines these with the given normals, which are passed on unchanged.
 */
#include "Runtime/Geometry/TangentSpaceCalculation.h"

#include <cmath>
#include "Runtime/Utilities/dynamic_array.h"

void CreateTangentSpaceTangents(const Vector3f* positions, const Vector2f* uvs, const Vector3f* normals, Matrix3x3f* outFrames,
                                int vertexCount, const int* triangles, int triangleCount)
{
    dynamic_array<Vector3f> tangents(size_t(vertexCount), Vector3f(0, 0, 0), kMemTempAlloc);
    dynamic_array<Vector3f> bitangents(size_t(vertexCount), Vector3f(0, 0, 0), kMemTempAlloc);
    for (int t = 0; t < triangleCount; ++t)
    {
        const int i0 = triangles[t * 3], i1 = triangles[t * 3 + 1], i2 = triangles[t * 3 + 2];
        if (i0 < 0 || i1 < 0 || i2 < 0 || i0 >= vertexCount || i1 >= vertexCount || i2 >= vertexCount)
            continue;
        const float du1 = uvs[i1].x - uvs[i0].x, dv1 = uvs[i1].y - uvs[i0].y;
        const float du2 = uvs[i2].x - uvs[i0].x, dv2 = uvs[i2].y - uvs[i0].y;
        // Twice the signed area of the triangle in texture space: corners (0, 0), (1, 0), (0, 1)
        // give 1. Near zero the mapping has no usable directions and the divisions below would
        // blow up.
        const float d = du1 * dv2 - dv1 * du2;
        if (std::fabs(d) < 0.000001f)
            continue;
        const Vector3f e1 = positions[i1] - positions[i0];
        const Vector3f e2 = positions[i2] - positions[i0];
        // The triangle's texture mapping extended over its plane: the 3D steps of one unit of u and of v.
        const Vector3f tangent = (e1 * dv2 - e2 * dv1) / d;
        const Vector3f bitangent = (e2 * du1 - e1 * du2) / d;
        const float tl = Magnitude(tangent), bl = Magnitude(bitangent);
        for (int i : {i0, i1, i2})
        {
            // Adding unit vectors gives each triangle the same weight, whatever its size.
            if (tl > 0.0f)
                tangents[i] = tangents[i] + tangent / tl;
            if (bl > 0.0f)
                bitangents[i] = bitangents[i] + bitangent / bl;
        }
    }
    for (int v = 0; v < vertexCount; ++v)
    {
        const Vector3f bitangent = NormalizeRobust(bitangents[v]);
        Vector3f tangent = tangents[v];
        // The sum is near zero when no triangle contributed or the directions cancelled. Bitangent
        // (0, 1, 0) and normal (0, 0, 1) then give (1, 0, 0).
        if (SqrMagnitude(tangent) < 0.0001f)
            tangent = Cross(bitangent, normals[v]);
        outFrames[v].SetBasis(NormalizeRobust(tangent), bitangent, normals[v]);
    }
}
