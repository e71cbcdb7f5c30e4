#pragma once

// A per-vertex tangent frame (tangent, bitangent, normal as the columns of a 3x3
// matrix) from positions, one texture-coordinate set and normals.

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

void CreateTangentSpaceTangents(const Vector3f* positions, const Vector2f* uvs, const Vector3f* normals, Matrix3x3f* outFrames,
                                int vertexCount, const int* triangles, int triangleCount);
