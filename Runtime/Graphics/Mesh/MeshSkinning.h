#pragma once

// Skinning on the CPU: blend-shape deltas, then bone matrices applied to stream 0 of a
// mesh (position, normal, tangent). One record carries one renderer's work to a
// worker; the record, its matrices and its weights are one allocation.

#include <cstdint>
#include "Runtime/Jobs/JobSystem.h"

class Matrix4x4f;
class VertexDataInfo;
class SharedMeshData;
class VertexBuffer;
struct BlendShape;
struct BlendShapeData;
class SharedBlendShapeData;
struct BlendShapeVertex;

struct SkinMeshInfo
{
    // First, so that a geometry job stores the mapped range here (GeometryJobData).
    void* mappedDestination;
    int bonesPerVertex;
    const void* skinInfluences;
    int boneCount;
    const uint8_t* srcVertices;
    uint8_t* dstVertices;
    int srcStride;
    int dstStride;
    int normalOffset;
    int tangentOffset;
    bool deformNormals;
    bool deformTangents;
    int vertexCount;
    Matrix4x4f* skinMatrices;
    float* blendShapeWeights;
    int blendShapeCount;
    const BlendShapeData* blendShapeData;
    JobFence matricesFence;
    bool useGPU;
    VertexBuffer* gpuSourceBuffer;
    SharedMeshData* sharedMeshData;
    // Keeps blendShapeData alive and unchanged while a job reads it, or null.
    SharedBlendShapeData* sharedBlendShapeData;

    SkinMeshInfo();

    static SkinMeshInfo* Allocate(int boneCount, int blendShapeCount);
    // Null allowed.
    static void Deallocate(SkinMeshInfo* info);
};

// Points the record at stream 0 of the vertex data: source, strides, and the normals and
// tangents to deform. False when the positions are not three floats in stream 0 (or no
// vertex bytes exist): such vertices cannot be skinned. A normal or tangent channel of
// another form or stream is left alone.
bool SetSkinSourceChannels(const VertexDataInfo& vertexData, SkinMeshInfo& info);

void DeformSkinnedMesh(SkinMeshInfo& info);
// A geometry or cloth job's entry; it always frees the record.
void DeformSkinnedMeshJob(SkinMeshInfo* info);
void SkinMesh(SkinMeshInfo& info);
void ApplyBlendShapes(SkinMeshInfo& info, uint8_t* destination);
void ApplyBlendShape(const BlendShape& shape, const BlendShapeVertex* deltas, float weight, const SkinMeshInfo& info,
                     uint8_t* destination);
