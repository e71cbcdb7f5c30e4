/*
 * Deforms vertices on the CPU with blend shapes, bone matrices or a single matrix. A SkinMeshInfo
 * block from Allocate carries the job: SetSkinSourceChannels describes the source stream in it,
 * and DeformSkinnedMesh waits for the matrices, blends into a temporary buffer if there are
 * shapes, then skins into the destination. SkinMesh picks a loop compiled for the bone count and
 * channels. DeformSkinnedMeshJob also frees the block, so the record must not be used after it.
 */
#include "Runtime/Graphics/Mesh/MeshSkinning.h"

#include <cstring>
#include <new>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Graphics/Mesh/MeshSkinningData.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Misc/AllocatorLabels.h"

namespace
{
    // The record is padded to the matrices' alignment so they follow it directly.
    const size_t kSkinRecordBytes = (sizeof(SkinMeshInfo) + 63) & ~size_t(63);

    // Copying bytes avoids any alignment demand on the address, which is an arbitrary offset
    // within a vertex.
    inline Vector3f SkinReadVector3(const uint8_t* p)
    {
        Vector3f v;
        memcpy(&v, p, sizeof(v));
        return v;
    }

    inline void SkinWriteVector3(uint8_t* p, const Vector3f& v) { memcpy(p, &v, sizeof(v)); }

    // Only the upper three rows take part: the bottom row of a skin matrix is never read.
    inline void SkinAddWeighted(float* out, const Matrix4x4f& m, float w)
    {
        // Matrices are stored by column: column c starts at element 4 * c, and the translation is
        // in elements 12 to 14.
        for (int c = 0; c < 4; ++c)
        {
            out[4 * c + 0] += m.m_Data[4 * c + 0] * w;
            out[4 * c + 1] += m.m_Data[4 * c + 1] * w;
            out[4 * c + 2] += m.m_Data[4 * c + 2] * w;
        }
    }

    inline Vector3f SkinMulPoint(const float* m, const Vector3f& p)
    {
        return Vector3f(m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
                        m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]);
    }

    // Leaves out the translation, which must not move directions: a matrix that only shifts x by 5
    // takes point (1, 2, 3) to (6, 2, 3) but keeps that vector as it is. The result is not
    // normalised.
    inline Vector3f SkinMulVector(const float* m, const Vector3f& v)
    {
        return Vector3f(m[0] * v.x + m[4] * v.y + m[8] * v.z, m[1] * v.x + m[5] * v.y + m[9] * v.z, m[2] * v.x + m[6] * v.y + m[10] * v.z);
    }

    // Maps a bone count to its per-vertex record. A single bone needs just an index, and its
    // weight counts as 1. There is no entry for 3, so such a loop would not compile.
    template<int kBones> struct InfluenceRecord;
    template<> struct InfluenceRecord<1> { typedef int32_t Type; };
    template<> struct InfluenceRecord<2> { typedef BoneInfluence2 Type; };
    template<> struct InfluenceRecord<4> { typedef BoneInfluence Type; };

    template<int kBones>
    inline void BlendSkinMatrix(const Matrix4x4f* matrices, const typename InfluenceRecord<kBones>::Type& influence, float* out)
    {
        if constexpr (kBones == 1)
        {
            memcpy(out, matrices[influence].m_Data, sizeof(float) * 16);
        }
        else
        {
            for (int i = 0; i < 16; ++i)
                out[i] = 0.0f;
            // Weights are used as given, without being scaled to a sum of 1. Two bones shifting x
            // by 4 and 8 with weights 0.75 and 0.25 shift it by 3 + 2 = 5.
            for (int k = 0; k < kBones; ++k)
                SkinAddWeighted(out, matrices[influence.boneIndex[k]], influence.weight[k]);
        }
    }

    // Channel choices are template arguments, so the loop makes no such test per vertex. Just
    // positions, normals and tangents are written; other bytes of a destination vertex keep their
    // contents.
    template<int kBones, bool kNormals, bool kTangents>
    void SkinGeneric(SkinMeshInfo& info)
    {
        typedef typename InfluenceRecord<kBones>::Type Influence;
        const Influence* influence = static_cast<const Influence*>(info.skinInfluences);
        const uint8_t* src = info.srcVertices;
        uint8_t* dst = info.dstVertices;
        const Matrix4x4f* matrices = info.skinMatrices;
        for (int v = 0; v < info.vertexCount; ++v)
        {
            float m[16];
            BlendSkinMatrix<kBones>(matrices, *influence, m);
            SkinWriteVector3(dst, SkinMulPoint(m, SkinReadVector3(src)));
            if constexpr (kNormals)
                SkinWriteVector3(dst + info.normalOffset, SkinMulVector(m, SkinReadVector3(src + info.normalOffset)));
            if constexpr (kTangents)
            {
                SkinWriteVector3(dst + info.tangentOffset, SkinMulVector(m, SkinReadVector3(src + info.tangentOffset)));
                // The handedness sign travels unchanged.
                memcpy(dst + info.tangentOffset + 12, src + info.tangentOffset + 12, sizeof(float));
            }
            // The vertex pointers advance by byte strides, the influence pointer by one whole
            // record, so there must be a record for each vertex.
            src += info.srcStride;
            dst += info.dstStride;
            ++influence;
        }
    }

    template<int kBones>
    void SkinForChannels(SkinMeshInfo& info)
    {
        // Tangents are deformed only along with normals; deformTangents has no effect by itself.
        if (!info.deformNormals)
            SkinGeneric<kBones, false, false>(info);
        else if (!info.deformTangents)
            SkinGeneric<kBones, true, false>(info);
        else
            SkinGeneric<kBones, true, true>(info);
    }
}

SkinMeshInfo::SkinMeshInfo()
{
    // Zeroing leaves all pointers null and counts 0, which Deallocate and the deform code test
    // for. It also overwrites the fence, so that is constructed again in place.
    memset(static_cast<void*>(this), 0, sizeof(*this));
    new (&matricesFence) JobFence();
}

SkinMeshInfo* SkinMeshInfo::Allocate(int boneCount, int blendShapeCount)
{
    // With neither bones nor shapes, one matrix is still reserved for the rigid path in
    // DeformSkinnedMesh. Shapes without bones get none, and skinMatrices stays null.
    const int matrixCount = boneCount != 0 || blendShapeCount != 0 ? boneCount : 1;
    // Record, matrices and weights share one block, so one free releases all: 2 bones and 3 shapes
    // add two matrices and then three floats after the padded record.
    const size_t bytes = kSkinRecordBytes + sizeof(Matrix4x4f) * size_t(matrixCount) + sizeof(float) * size_t(blendShapeCount);
    uint8_t* block = static_cast<uint8_t*>(ORLIM_MALLOC_ALIGNED(kMemTempJobAlloc, bytes, 64));
    SkinMeshInfo* info = new (block) SkinMeshInfo();
    if (matrixCount != 0)
        info->skinMatrices = reinterpret_cast<Matrix4x4f*>(block + kSkinRecordBytes);
    if (blendShapeCount != 0)
        info->blendShapeWeights = reinterpret_cast<float*>(block + kSkinRecordBytes + sizeof(Matrix4x4f) * size_t(matrixCount));
    return info;
}

void SkinMeshInfo::Deallocate(SkinMeshInfo* info)
{
    if (info == nullptr)
        return;
    // Work behind the fence must end before the block goes, since the matrices it concerns lie
    // inside.
    if (info->matricesFence.HasWork())
        CompleteFenceInternal(info->matricesFence);
    if (info->sharedMeshData != nullptr)
        info->sharedMeshData->Release();
    if (info->sharedBlendShapeData != nullptr)
        info->sharedBlendShapeData->Release();
    // The record was built in raw memory, so its destructor is called by hand before the block is
    // freed.
    info->~SkinMeshInfo();
    ORLIM_FREE(kMemTempJobAlloc, info);
}

bool SetSkinSourceChannels(const VertexDataInfo& vertexData, SkinMeshInfo& info)
{
    const ChannelInfo& position = vertexData.GetChannel(kShaderChannelVertex);
    // The loops read three floats at the very start of each vertex in stream 0, hence the demand
    // for offset 0. On failure info is left untouched.
    if (vertexData.GetDataPtr() == nullptr || !vertexData.HasChannel(kShaderChannelVertex) || position.stream != 0 ||
        position.format != kChannelFormatFloat || position.dimension < 3 || position.offset != 0)
        return false;
    const StreamInfo& stream = vertexData.GetStream(0);
    info.srcVertices = vertexData.GetDataPtr() + stream.offset;
    info.srcStride = int(stream.stride);
    // The destination uses the source's stride, which lets DeformSkinnedMesh copy whole vertices
    // with one memcpy.
    info.dstStride = int(stream.stride);
    // The loops read and write three floats of normal and four of tangent in place.
    const ChannelInfo& normal = vertexData.GetChannel(kShaderChannelNormal);
    const ChannelInfo& tangent = vertexData.GetChannel(kShaderChannelTangent);
    // The channel must also end within the vertex: with stride 40, a normal at 12 ends at 24 and a
    // tangent at 24 ends at exactly 40, so both pass.
    info.deformNormals = vertexData.HasChannel(kShaderChannelNormal) && normal.stream == 0 && normal.format == kChannelFormatFloat &&
                         normal.dimension >= 3 && normal.offset + 12u <= stream.stride;
    info.normalOffset = normal.offset;
    info.deformTangents = vertexData.HasChannel(kShaderChannelTangent) && tangent.stream == 0 && tangent.format == kChannelFormatFloat &&
                          tangent.dimension == 4 && tangent.offset + 16u <= stream.stride;
    info.tangentOffset = tangent.offset;
    return true;
}

void SkinMesh(SkinMeshInfo& info)
{
    switch (info.bonesPerVertex)
    {
        case 1: SkinForChannels<1>(info); break;
        case 2: SkinForChannels<2>(info); break;
        case 4: SkinForChannels<4>(info); break;
        // Any other bone count writes nothing to the destination.
        default: break;
    }
}

void DeformSkinnedMesh(SkinMeshInfo& info)
{
    // The wait comes before the early return, so the matrix work has ended even when there is
    // nowhere to write.
    if (info.matricesFence.HasWork())
        CompleteFenceInternal(info.matricesFence);
    if (info.dstVertices == nullptr)
        return;
    // A negative vertex count is taken as 0, as the cast alone would make it enormous.
    const size_t bytes = size_t(info.vertexCount > 0 ? info.vertexCount : 0) * size_t(info.srcStride);
    if (info.boneCount == 0 && info.blendShapeCount == 0)
    {
        // The copy brings over every channel; the single matrix then rewrites the positions, while
        // normals and tangents stay as in the source.
        memcpy(info.dstVertices, info.srcVertices, bytes);
        if (info.skinMatrices != nullptr)
            TransformPoints3x3(*info.skinMatrices, reinterpret_cast<const Vector3f*>(info.srcVertices), size_t(info.srcStride),
                               reinterpret_cast<Vector3f*>(info.dstVertices), size_t(info.dstStride), info.vertexCount);
        return;
    }
    if (info.blendShapeCount > 0)
    {
        uint8_t* blended = static_cast<uint8_t*>(ORLIM_MALLOC_ALIGNED(kMemTempAlloc, bytes + 16, 16));
        ApplyBlendShapes(info, blended);
        if (info.boneCount != 0)
        {
            // Skinning now starts from the blended vertices, which have the source's layout, so
            // the offsets and strides remain valid.
            info.srcVertices = blended;
            SkinMesh(info);
        }
        else
            memcpy(info.dstVertices, blended, bytes);
        ORLIM_FREE(kMemTempAlloc, blended);
        return;
    }
    SkinMesh(info);
}

void DeformSkinnedMeshJob(SkinMeshInfo* info)
{
    // A mapped buffer takes precedence over a destination set earlier. If both are null, nothing
    // is deformed, but the record is still freed.
    if (info->mappedDestination != nullptr)
        info->dstVertices = static_cast<uint8_t*>(info->mappedDestination);
    DeformSkinnedMesh(*info);
    SkinMeshInfo::Deallocate(info);
}
