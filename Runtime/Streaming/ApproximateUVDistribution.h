#pragma once

// How much surface a unit of texture-coordinate area covers on a mesh (world area per
// UV area), robust against tiny, degenerate and thin triangles: what texture detail
// levels are chosen by.

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

class Mesh;

float ApproximateUVDistribution(const Matrix4x4f* matrix, const Mesh& mesh, const Vector2f& uvScale, float smallestUVArea, int uvSet);
float ApproximateUVDistribution(const Mesh& mesh, int uvSet);
// (|column 0| x |column 1| x |column 2|) squared: the fallback of a transformed mesh.
float GetDefaultMetric(const Matrix4x4f& matrix);
// The largest squared ratio of an edge's 3D length to its UV length; edges under 0.001
// in either space count 0.
float EvalTriUVUsingEdgeLen(const Vector3f* positions, const Vector2f* uvs);
