#pragma once

// Computations over a mesh's positions and triangles: smooth normals and surface area.

#include <cstdint>
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/StrideIterator.h"
#include "Runtime/Utilities/dynamic_array.h"

// Area-weighted smooth normals; a vertex no triangle uses gets (0, 0, 0).
void CalculateNormals(StrideIterator<Vector3f> positions, const uint32_t* triangles, int vertexCount, int triangleCount,
                      StrideIterator<Vector3f> normals);
// The positions are transformed in place.
float CalculateSurfaceArea(const Matrix4x4f& matrix, const dynamic_array<uint32_t>& triangles, dynamic_array<Vector3f>& positions);
