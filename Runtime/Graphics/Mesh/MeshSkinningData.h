#pragma once

// Per-vertex bone influences and per-bone bind poses of a skinned mesh, with the
// reduced 2-bone and 1-bone forms cheaper skinning paths read.

#include <cstdint>
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Serialize/TransferFunctionsFwd.h"
#include "Runtime/Utilities/dynamic_array.h"

struct BlendShapeVertex;

struct BoneInfluence
{
    float weight[4] = {0, 0, 0, 0};
    int32_t boneIndex[4] = {0, 0, 0, 0};

    static const char* GetTypeString() { return "BoneInfluence"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct BoneInfluence2
{
    float weight[2] = {0, 0};
    int32_t boneIndex[2] = {0, 0};
};

typedef dynamic_array<BoneInfluence, 16> BoneInfluences;
typedef dynamic_array<Matrix4x4f, 16> BindPoses;

struct MeshSkinningData
{
    BindPoses m_BindPose;
    BoneInfluences m_Skin;
    dynamic_array<BoneInfluence2, 16> m_Skin2;
    dynamic_array<int32_t, 16> m_Skin1;

    MeshSkinningData() : m_BindPose(kMemVertexData), m_Skin(kMemVertexData), m_Skin2(kMemVertexData), m_Skin1(kMemVertexData) {}

    // The influences for 1, 2 or 4 bones per vertex; null without bone weights or for another count.
    const void* GetSkinInfluence(int bonesPerVertex);
    void ClearCaches();
};

// Extends each bone's box by the bind-pose positions of the vertices it really
// influences; with blend shape vertices by each vertex's box over all its deltas.
void ComputeBoneBindPoseAABB(const Matrix4x4f* bindPoses, size_t boneCount, const uint8_t* positions, size_t positionStride,
                             const BoneInfluence* influences, size_t vertexCount, const BlendShapeVertex* blendShapeVertices,
                             size_t blendShapeVertexCount, MinMaxAABB* outBounds);
