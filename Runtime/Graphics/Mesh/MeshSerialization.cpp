// The stored form of a mesh (class version 8): one field list for every transfer kind,
// with both the uncompressed and the compressed alternative always present and the
// unused one written empty. Files always hold colours as r, g, b, a.

#include <cstring>
#include "Runtime/Graphics/Mesh/CompressedMesh.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
    const int kMeshVersion = 8;
    const int kSubMeshVersion = 2;
    // Set when objects are cloned or copied through serialization.
    const int kInMemoryCopyFlag = kIgnoreGameObjectComponentLinks;

    void ExchangeStoredColors(VertexData& vd)
    {
        const ChannelInfo& color = vd.GetChannel(kShaderChannelColor);
        uint8_t* p = vd.GetChannelDataPtr(kShaderChannelColor);
        if (p == nullptr || color.format != kChannelFormatColor || color.dimension < 4)
            return;
        const uint32_t stride = vd.GetChannelStride(kShaderChannelColor);
        for (uint32_t i = 0; i < vd.GetVertexCount(); ++i, p += stride)
            std::swap(p[0], p[2]);
    }
}

template<class TransferFunction>
void SubMesh::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kSubMeshVersion);
    transfer.Transfer(firstByte, "firstByte");
    transfer.Transfer(indexCount, "indexCount");
    if constexpr (TransferFunction::IsSafeBinaryRead())
    {
        if (transfer.IsOldVersion(1))
        {
            uint32_t isTriStrip = 0;
            transfer.Transfer(isTriStrip, "isTriStrip");
            topology = isTriStrip != 0 ? kPrimitiveTriangleStrip : kPrimitiveTriangles;
        }
        else
            transfer.Transfer(topology, "topology");
    }
    else
        transfer.Transfer(topology, "topology");
    transfer.Transfer(firstVertex, "firstVertex");
    transfer.Transfer(vertexCount, "vertexCount");
    transfer.Transfer(localAABB, "localAABB");
}

namespace
{
    // The stream readers read every field; the type-tree reader may find one absent.
    template<class TransferFunction> bool DidReadField(TransferFunction&) { return true; }
    bool DidReadField(SafeBinaryRead& transfer) { return transfer.DidReadLastProperty(); }

    // Every count and range a stored mesh gives is checked against its data before use:
    // later readers index vertices, indices and deltas with them.
    bool IsLoadedGeometryConsistent(const Mesh& mesh)
    {
        const uint32_t vertexCount = mesh.GetVertexCount();
        const dynamic_array<uint8_t, 16>& indices = mesh.GetIndexBuffer();
        if ((indices.size() & 1) != 0)
            return false;
        const uint16_t* index = reinterpret_cast<const uint16_t*>(indices.data());
        for (size_t i = 0; i < indices.size() / 2; ++i)
            if (index[i] >= vertexCount)
                return false;
        for (const SubMesh& sm : mesh.GetSubMeshes())
        {
            if (sm.topology < -1 || sm.topology > kPrimitivePoints || !SubMeshRangeIsInside(sm, indices.size()) || (sm.firstByte & 1) != 0)
                return false;
            if (uint64_t(sm.firstVertex) + sm.vertexCount > vertexCount)
                return false;
        }
        const size_t skin = mesh.GetBoneWeights().size();
        if (skin != 0 && skin != vertexCount)
            return false;
        return mesh.GetBlendShapeData().IsValid(vertexCount);
    }
}

template<class TransferFunction>
void Mesh::TransferUncompressedFields(TransferFunction& transfer, bool keep)
{
    if (keep)
    {
        transfer.Transfer(m_SharedData->m_IndexBuffer, "m_IndexBuffer", kHideInEditorMask);
        transfer.Transfer(m_SharedData->m_Skinning.m_Skin, "m_Skin", kHideInEditorMask);
        transfer.Transfer(m_SharedData->m_VertexData, "m_VertexData", kHideInEditorMask);
        return;
    }
    dynamic_array<uint8_t, 16> indices(kMemTempAlloc);
    BoneInfluences skin(kMemTempAlloc);
    VertexData vertexData;
    transfer.Transfer(indices, "m_IndexBuffer", kHideInEditorMask);
    transfer.Transfer(skin, "m_Skin", kHideInEditorMask);
    transfer.Transfer(vertexData, "m_VertexData", kHideInEditorMask);
}

template<class TransferFunction>
void Mesh::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kMeshVersion);
    UnshareMeshData();
    const bool wasSwizzled = m_VertexColorsSwizzled;
    UnswizzleVertexColors(true);

    transfer.Transfer(m_SubMeshes, "m_SubMeshes", kHideInEditorMask);
    transfer.Transfer(m_Shapes, "m_Shapes", kHideInEditorMask);
    transfer.Transfer(m_SharedData->m_Skinning.m_BindPose, "m_BindPose", kHideInEditorMask);
    transfer.Transfer(m_BoneNameHashes, "m_BoneNameHashes", kHideInEditorMask);
    transfer.Transfer(m_RootBoneNameHash, "m_RootBoneNameHash", kHideInEditorMask);
    transfer.Transfer(m_MeshCompression, "m_MeshCompression", kHideInEditorMask);
    transfer.Transfer(m_IsReadable, "m_IsReadable", kHideInEditorMask);
    transfer.Transfer(m_KeepVertices, "m_KeepVertices", kHideInEditorMask);
    transfer.Transfer(m_KeepIndices, "m_KeepIndices", kHideInEditorMask);
    transfer.Align();

    const bool uncompressed = m_MeshCompression == 0 || (transfer.GetFlags() & kInMemoryCopyFlag) != 0;
    if constexpr (TransferFunction::IsReading())
    {
        TransferUncompressedFields(transfer, uncompressed);
        const bool verticesFound = DidReadField(transfer);
        transfer.Align();
        CompressedMesh compressed;
        transfer.Transfer(compressed, "m_CompressedMesh", kHideInEditorMask);
        const bool compressedFound = DidReadField(transfer);
        if (uncompressed)
        {
            if (transfer.NeedsByteSwap())
            {
                ByteSwapIndices();
                if (verticesFound)
                    m_SharedData->m_VertexData.SwapEndianess();
            }
        }
        else if (compressedFound)
            compressed.Decompress(*this);
        if (!IsLoadedGeometryConsistent(*this))
        {
            ErrorStringWithInstanceID(std::string("The mesh '") + GetName() + "' is corrupt: its indices, ranges or blend shapes do not fit its vertices. It was emptied.",
                                      GetInstanceID());
            m_SubMeshes.assign(1, SubMesh());
            m_SharedData->m_IndexBuffer.clear();
            m_SharedData->m_Skinning.m_Skin.clear();
            m_SharedData->m_VertexData.Clear();
            ClearBlendShapes(m_Shapes);
        }
        m_VerticesDirty = true;
        m_IndicesDirty = true;
    }
    else if constexpr (TransferFunction::IsWriting())
    {
        TransferUncompressedFields(transfer, uncompressed);
        transfer.Align();
        CompressedMesh compressed;
        if (!uncompressed)
            compressed.Compress(*this, CompressedMesh::GetQuality(m_MeshCompression));
        transfer.Transfer(compressed, "m_CompressedMesh", kHideInEditorMask);
    }
    else
    {
        // The type tree holds both alternatives whatever the compression.
        TransferUncompressedFields(transfer, true);
        transfer.Align();
        CompressedMesh compressed;
        transfer.Transfer(compressed, "m_CompressedMesh", kHideInEditorMask);
    }

    // A read mesh keeps the order its flag names (stored order, or the device's after
    // decompression); only a written or copied one goes back to the device's order.
    if (wasSwizzled && !TransferFunction::IsReading())
    {
        ExchangeStoredColors(m_SharedData->m_VertexData);
        m_VertexColorsSwizzled = true;
    }
    transfer.Transfer(m_LocalAABB, "m_LocalAABB", kHideInEditorMask);
    transfer.Transfer(m_MeshUsageFlags, "m_MeshUsageFlags", kHideInEditorMask);
    m_CollisionMesh.Transfer(transfer, *this);
}

ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(Mesh)
ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(Mesh)
