#pragma once

// Merges mesh instances (a mesh, one sub-mesh, a transform) into one mesh, for the
// script's combine call and for static batching, which bakes per-instance lightmap
// scale and offset into the second and third texture-coordinate sets.

#include <cstdint>
#include <string>
#include <vector>
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

class Mesh;

struct CombineInstance
{
    Mesh* mesh = nullptr;
    Mesh* additionalVertexStreams = nullptr;
    int subMeshIndex = 0;
    Matrix4x4f transform = Matrix4x4f::identity;
    Vector4f lightmapScaleOffset = Vector4f(1, 1, 0, 0);
    Vector4f realtimeLightmapScaleOffset = Vector4f(1, 1, 0, 0);
    int vertexOffset = 0;
};

typedef std::vector<CombineInstance> CombineInstances;

void CombineMeshes(const CombineInstances& instances, Mesh& target, bool mergeSubMeshes, bool useMatrices);
void CombineMeshVerticesForStaticBatching(const CombineInstances& instances, const std::string& name, Mesh& target, bool useTransforms);
void CombineMeshIndicesForStaticBatching(const CombineInstances& instances, Mesh& target, bool mergeSubMeshes, bool useVertexOffsets);
// Appends the instance's triangles, offset to its first combined vertex; returns how many.
size_t ExtractMeshIndices(std::vector<uint32_t>& scratch, const CombineInstance& instance, bool useVertexOffset, int& vertexCounter,
                          uint16_t* out);
