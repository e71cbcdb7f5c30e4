/*
 * Supplies the influences skinning reads, for four, two or one bone per vertex, and measures how
 * far the vertices of each bone reach in that bone's bind-pose space. The four-bone array m_Skin
 * is the source; the two smaller forms are derived from it on first request and kept, so whoever
 * changes m_Skin has to call ClearCaches before asking again. The bounds code reads raw positions,
 * influences and optional blend-shape deltas, and grows boxes that the caller has set up.
 */
#include "Runtime/Graphics/Mesh/MeshSkinningData.h"

#include <cstring>
#include "Runtime/Graphics/Mesh/BlendShapeData.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

template<class TransferFunction>
void BoneInfluence::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(weight[0], "weight[0]");
    transfer.Transfer(weight[1], "weight[1]");
    transfer.Transfer(weight[2], "weight[2]");
    transfer.Transfer(weight[3], "weight[3]");
    transfer.Transfer(boneIndex[0], "boneIndex[0]");
    transfer.Transfer(boneIndex[1], "boneIndex[1]");
    transfer.Transfer(boneIndex[2], "boneIndex[2]");
    transfer.Transfer(boneIndex[3], "boneIndex[3]");
}

ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(BoneInfluence)

const void* MeshSkinningData::GetSkinInfluence(int bonesPerVertex)
{
    if (m_Skin.empty())
        return nullptr;
    switch (bonesPerVertex)
    {
        case 4:
            return m_Skin.data();
        case 2:
            // An empty cache is the sign that it has to be built. Filling it writes to the object,
            // so a first request must not overlap with another one.
            if (m_Skin2.empty())
            {
                m_Skin2.resize_uninitialized(m_Skin.size());
                for (size_t i = 0; i < m_Skin.size(); ++i)
                {
                    // Two zero weights divide by zero; skinning then reads non-finite weights.
                    const float scale = 1.0f / (m_Skin[i].weight[0] + m_Skin[i].weight[1]);
                    // The two kept weights are scaled back to a sum of 1: 0.6 and 0.2 give a scale
                    // of 1.25 and become 0.75 and 0.25.
                    m_Skin2[i].weight[0] = m_Skin[i].weight[0] * scale;
                    m_Skin2[i].weight[1] = m_Skin[i].weight[1] * scale;
                    m_Skin2[i].boneIndex[0] = m_Skin[i].boneIndex[0];
                    m_Skin2[i].boneIndex[1] = m_Skin[i].boneIndex[1];
                }
            }
            return m_Skin2.data();
        case 1:
            if (m_Skin1.empty())
            {
                // One bone carries the whole vertex, so its index is stored without a weight.
                m_Skin1.resize_uninitialized(m_Skin.size());
                for (size_t i = 0; i < m_Skin.size(); ++i)
                    m_Skin1[i] = m_Skin[i].boneIndex[0];
            }
            return m_Skin1.data();
        default:
            return nullptr;
    }
}

void MeshSkinningData::ClearCaches()
{
    m_Skin2.clear();
    m_Skin2.shrink_to_fit();
    m_Skin1.clear();
    m_Skin1.shrink_to_fit();
}

void ComputeBoneBindPoseAABB(const Matrix4x4f* bindPoses, size_t boneCount, const uint8_t* positions, size_t positionStride,
                             const BoneInfluence* influences, size_t vertexCount, const BlendShapeVertex* blendShapeVertices,
                             size_t blendShapeVertexCount, MinMaxAABB* outBounds)
{
    // Without positions the boxes stay as they came in. Otherwise they are extended, not reset, so
    // a bone that influences no vertex keeps its incoming box.
    if (positions == nullptr)
        return;
    auto position = [&](size_t v) {
        Vector3f p;
        memcpy(&p, positions + v * positionStride, sizeof(p));
        return p;
    };
    if (blendShapeVertexCount == 0)
    {
        for (size_t v = 0; v < vertexCount; ++v)
        {
            const Vector3f p = position(v);
            for (int k = 0; k < 4; ++k)
            {
                // In the test below, the cast turns a negative bone index into a huge one, so one
                // comparison rejects both ends of the range.
                const BoneInfluence& influence = influences[v];
                // NaN weights fail the test too.
                if (!(influence.weight[k] > 0.0f) || size_t(influence.boneIndex[k]) >= boneCount)
                    continue;
                outBounds[influence.boneIndex[k]].Encapsulate(bindPoses[influence.boneIndex[k]].MultiplyPoint3(p));
            }
        }
        return;
    }

    dynamic_array<MinMaxAABB> vertexBounds(kMemTempAlloc);
    vertexBounds.resize_uninitialized(vertexCount);
    for (size_t v = 0; v < vertexCount; ++v)
    {
        const Vector3f p = position(v);
        vertexBounds[v] = MinMaxAABB(p, p);
    }
    // Each delta widens its vertex's box by itself; deltas of several shapes are not summed. A
    // vertex at x = 1 with deltas of +0.5 and -2 gets a box from -1 to 1.5.
    for (size_t i = 0; i < blendShapeVertexCount; ++i)
    {
        const BlendShapeVertex& delta = blendShapeVertices[i];
        if (delta.index < vertexCount)
            vertexBounds[delta.index].Encapsulate(position(delta.index) + delta.vertex);
    }
    for (size_t v = 0; v < vertexCount; ++v)
    {
        for (int k = 0; k < 4; ++k)
        {
            const BoneInfluence& influence = influences[v];
            if (!(influence.weight[k] > 0.0f) || size_t(influence.boneIndex[k]) >= boneCount)
                continue;
            const Matrix4x4f& pose = bindPoses[influence.boneIndex[k]];
            outBounds[influence.boneIndex[k]].Encapsulate(pose.MultiplyPoint3(vertexBounds[v].m_Min));
            outBounds[influence.boneIndex[k]].Encapsulate(pose.MultiplyPoint3(vertexBounds[v].m_Max));
        }
    }
}

// The base is built anew from the memory label, not copied from the other object.
SharedMeshData::SharedMeshData(const SharedMeshData& other)
    : ThreadSharedObject(kMemVertexData)
    , m_VertexData(other.m_VertexData, other.m_VertexData.GetChannelMask())
    , m_IndexBuffer(other.m_IndexBuffer, kMemVertexData)
    , m_Skinning(other.m_Skinning)
{
}
