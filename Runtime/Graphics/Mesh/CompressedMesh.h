#pragma once

// The stored form of the per-vertex data, bone weights and indices of a compressed
// mesh: positions, texture coordinates, normals, tangents and colours quantised into
// packed float vectors, the rest into packed integer vectors.

#include <cstdint>
#include "Runtime/Graphics/Mesh/PackedBitVector.h"
#include "Runtime/Serialize/TransferFunctionsFwd.h"

class Mesh;

struct CompressedMeshQuality
{
    int positionBits;
    int normalBits;
    int uvBits;
    int colorBits;
};

class CompressedMesh
{
public:
    void Compress(Mesh& mesh, const CompressedMeshQuality& quality);
    // Leaves the mesh as it was when the record is inconsistent (and says so).
    void Decompress(Mesh& mesh) const;
    bool Validate() const;
    static const CompressedMeshQuality& GetQuality(int level);

    const PackedFloatVector& GetVertices() const { return m_Vertices; }
    const PackedFloatVector& GetUV() const { return m_UV; }
    const PackedFloatVector& GetNormals() const { return m_Normals; }
    const PackedFloatVector& GetTangents() const { return m_Tangents; }
    const PackedFloatVector& GetFloatColors() const { return m_FloatColors; }
    const PackedIntVector& GetWeights() const { return m_Weights; }
    const PackedIntVector& GetBoneIndices() const { return m_BoneIndices; }
    const PackedIntVector& GetTriangles() const { return m_Triangles; }
    const PackedIntVector& GetNormalSigns() const { return m_NormalSigns; }
    const PackedIntVector& GetTangentSigns() const { return m_TangentSigns; }
    uint32_t GetUVInfo() const { return m_UVInfo; }

    static const char* GetTypeString() { return "CompressedMesh"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    uint32_t VertexCount() const { return m_Vertices.Count() / 3; }

    PackedFloatVector m_Vertices;
    PackedFloatVector m_UV;
    PackedFloatVector m_Normals;
    PackedIntVector m_NormalSigns;
    PackedFloatVector m_Tangents;
    PackedIntVector m_TangentSigns;
    PackedFloatVector m_FloatColors;
    PackedIntVector m_Weights;
    PackedIntVector m_BoneIndices;
    PackedIntVector m_Triangles;
    uint32_t m_UVInfo = 0;
};
