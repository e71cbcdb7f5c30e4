// The stored form of a mesh (class version 8): one field list for every transfer kind,
// with both the uncompressed and the compressed alternative always present and the
// unused one written empty. Files always hold colours as r, g, b, a.

#include <algorithm>
#include <cstring>
#include <vector>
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

    // Swaps the first and third byte of each colour, turning r, g, b, a into b, g, r, a or back:
    // 10, 20, 30, 255 becomes 30, 20, 10, 255. A second call undoes the first, which
    // Mesh::Transfer relies on. Meshes without colour data, or with colours in another format, are
    // left alone.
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
        // Version 1 stored a strip flag in place of the topology: 0 becomes a triangle list, any
        // other value a strip. The test sits in the type-tree reader alone; the other transfers
        // use the current field list.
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
    // Overload resolution prefers this exact match to the template. The answer concerns the last
    // property transferred, so it must be asked right after the field in question.
    bool DidReadField(SafeBinaryRead& transfer) { return transfer.DidReadLastProperty(); }

    // Every count and range a stored mesh gives is checked against its data before use:
    // later readers index vertices, indices and deltas with them.
    bool IsLoadedGeometryConsistent(const Mesh& mesh)
    {
        const uint32_t vertexCount = mesh.GetVertexCount();
        const dynamic_array<uint8_t, 16>& indices = mesh.GetIndexBuffer();
        // Indices are 16 bits wide, so an odd byte count cannot be a whole number of them.
        if ((indices.size() & 1) != 0)
            return false;
        const uint16_t* index = reinterpret_cast<const uint16_t*>(indices.data());
        // With 4 vertices, index 3 passes and index 4 fails. With no vertices a single index is
        // enough to fail, while an empty buffer passes.
        for (size_t i = 0; i < indices.size() / 2; ++i)
            if (index[i] >= vertexCount)
                return false;
        for (const SubMesh& sm : mesh.GetSubMeshes())
        {
            // Topology -1 is accepted as well as the named values. An odd firstByte would start in
            // the middle of an index.
            if (sm.topology < -1 || sm.topology > kPrimitivePoints || !SubMeshRangeIsInside(sm, indices.size()) || (sm.firstByte & 1) != 0)
                return false;
            // The sum is made in 64 bits: 4294967295 + 2 would wrap to 1 in 32 bits and pass.
            if (uint64_t(sm.firstVertex) + sm.vertexCount > vertexCount)
                return false;
        }
        // A mesh may have no bone weights; if it has some, there must be one record per vertex,
        // since skinning steps through both together.
        const size_t skin = mesh.GetBoneWeights().size();
        if (skin != 0 && skin != vertexCount)
            return false;
        return mesh.GetBlendShapeData().IsValid(vertexCount);
    }
}

// Transfers the three geometry fields, either from the mesh itself or through empty temporaries.
// The names, order and flags of both branches must match, or the stream layout would depend on the
// compression.
template<class TransferFunction>
void Mesh::TransferUncompressedFields(TransferFunction& transfer, bool keep)
{
    if (keep)
    {
        transfer.Transfer(m_SharedData->m_IndexBuffer, "m_IndexBuffer", kHideInEditorMask);
        transfer.Transfer(m_SharedData->m_Skinning.m_Skin, "m_Skin", kHideInEditorMask);
        // This field has to stay last: the reading code asks DidReadField about it as soon as this
        // method returns.
        transfer.Transfer(m_SharedData->m_VertexData, "m_VertexData", kHideInEditorMask);
        return;
    }
    // When writing, these put empty fields in the stream. When reading, they take up what is
    // stored there without touching the mesh.
    dynamic_array<uint8_t, 16> indices(kMemTempAlloc);
    BoneInfluences skin(kMemTempAlloc);
    VertexData vertexData;
    transfer.Transfer(indices, "m_IndexBuffer", kHideInEditorMask);
    transfer.Transfer(skin, "m_Skin", kHideInEditorMask);
    transfer.Transfer(vertexData, "m_VertexData", kHideInEditorMask);
}

namespace
{
    // Copies one legacy array into its channel when the channel holds at least that
    // many components of that format; a channel in another format is left alone.
    template<class T>
    void CopyLegacyArray(VertexData& vd, int channel, const std::vector<T>& values, int format, int components)
    {
        const ChannelInfo& info = vd.GetChannel(channel);
        uint8_t* p = vd.GetChannelDataPtr(channel);
        // A null pointer means the channel has no data here. The format and dimension tests keep
        // the fixed-size copy below within the channel's own bytes.
        if (p == nullptr || values.empty() || info.format != format || info.dimension < components)
            return;
        const uint32_t stride = vd.GetChannelStride(channel);
        // The shorter of the two counts wins: 3 normals for 4 vertices fill the first three and
        // leave the fourth as it was.
        const size_t count = std::min<size_t>(values.size(), vd.GetVertexCount());
        for (size_t i = 0; i < count; ++i, p += stride)
            memcpy(p, &values[i], sizeof(T));
    }
}

// Builds the vertex data of old files, which stored one array per attribute. All arrays are read
// first, because their sizes decide the vertex count and the channels to allocate before anything
// can be copied.
template<class TransferFunction>
void Mesh::TransferLegacyVertexArrays(TransferFunction& transfer)
{
    std::vector<Vector3f> vertices, normals;
    std::vector<Vector2f> uv0, uv1;
    std::vector<Vector4f> tangents;
    std::vector<ColorRGBA32> colors;
    transfer.Transfer(vertices, "m_Vertices", kHideInEditorMask);
    transfer.Transfer(uv0, "m_UV", kHideInEditorMask);
    transfer.Transfer(uv1, "m_UV1", kHideInEditorMask);
    transfer.Transfer(tangents, "m_Tangents", kHideInEditorMask);
    transfer.Transfer(normals, "m_Normals", kHideInEditorMask);
    transfer.Transfer(colors, "m_Colors", kHideInEditorMask);

    // One bit per non-empty array: a file with positions and a first UV set alone gives just those
    // two channels.
    const uint32_t mask = (vertices.empty() ? 0 : 1u << kShaderChannelVertex) | (normals.empty() ? 0 : 1u << kShaderChannelNormal) |
                          (colors.empty() ? 0 : 1u << kShaderChannelColor) | (uv0.empty() ? 0 : 1u << kShaderChannelTexCoord0) |
                          (uv1.empty() ? 0 : 1u << kShaderChannelTexCoord1) | (tangents.empty() ? 0 : 1u << kShaderChannelTangent);
    const uint32_t vertexCount = static_cast<uint32_t>(vertices.size());
    // If the count and channels already match, the existing layout is kept, and CopyLegacyArray
    // then fills those channels whose format fits.
    if (vertexCount != GetVertexCount() || mask != GetAvailableChannels())
        ResizeVertices(vertexCount, mask, 0, VertexLayouts::kVertexChannelsDefault);
    VertexData& vd = m_SharedData->m_VertexData;
    CopyLegacyArray(vd, kShaderChannelVertex, vertices, kChannelFormatFloat, 3);
    CopyLegacyArray(vd, kShaderChannelNormal, normals, kChannelFormatFloat, 3);
    CopyLegacyArray(vd, kShaderChannelTexCoord0, uv0, kChannelFormatFloat, 2);
    CopyLegacyArray(vd, kShaderChannelTexCoord1, uv1, kChannelFormatFloat, 2);
    CopyLegacyArray(vd, kShaderChannelTangent, tangents, kChannelFormatFloat, 4);
    CopyLegacyArray(vd, kShaderChannelColor, colors, kChannelFormatColor, 4);
}

// Transfers the small fields first, then the geometry in its raw and compressed forms, then
// bounds, usage flags and collision data. Reading, writing and type-tree building take separate
// branches in the middle, but must meet the same fields and alignment points in the same order.
template<class TransferFunction>
void Mesh::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kMeshVersion);
    // The transfers below work on m_SharedData in place, so the mesh needs its own copy before the
    // first of them.
    UnshareMeshData();
    // Saved before the colours go to stored order, because the end of a write needs to know
    // whether to turn them back.
    const bool wasSwizzled = m_VertexColorsSwizzled;
    UnswizzleVertexColors(true);

    transfer.Transfer(m_SubMeshes, "m_SubMeshes", kHideInEditorMask);
    transfer.Transfer(GetWritableBlendShapeData(), "m_Shapes", kHideInEditorMask);
    transfer.Transfer(m_SharedData->m_Skinning.m_BindPose, "m_BindPose", kHideInEditorMask);
    transfer.Transfer(m_BoneNameHashes, "m_BoneNameHashes", kHideInEditorMask);
    transfer.Transfer(m_RootBoneNameHash, "m_RootBoneNameHash", kHideInEditorMask);
    // This must precede the geometry: when reading, the value just loaded decides below which
    // alternative is used.
    transfer.Transfer(m_MeshCompression, "m_MeshCompression", kHideInEditorMask);
    transfer.Transfer(m_IsReadable, "m_IsReadable", kHideInEditorMask);
    transfer.Transfer(m_KeepVertices, "m_KeepVertices", kHideInEditorMask);
    transfer.Transfer(m_KeepIndices, "m_KeepIndices", kHideInEditorMask);
    transfer.Align();

    // In-memory copies take the raw form whatever the setting, which avoids a lossy round trip:
    // compression 2 with the copy flag set still gives true, without it false.
    const bool uncompressed = m_MeshCompression == 0 || (transfer.GetFlags() & kInMemoryCopyFlag) != 0;
    if constexpr (TransferFunction::IsReading())
    {
        TransferUncompressedFields(transfer, uncompressed);
        // Asked now, since the legacy arrays and the compressed mesh would replace the last
        // property.
        const bool verticesFound = DidReadField(transfer);
        if constexpr (TransferFunction::IsSafeBinaryRead())
        {
            // Version 5 still takes the legacy path, version 6 does not.
            if (uncompressed && transfer.IsVersionSmallerOrEqual(5))
                TransferLegacyVertexArrays(transfer);
        }
        transfer.Align();
        // Read even when the raw form is used, so that the stream position is right for the fields
        // after it.
        CompressedMesh compressed;
        transfer.Transfer(compressed, "m_CompressedMesh", kHideInEditorMask);
        const bool compressedFound = DidReadField(transfer);
        if (uncompressed)
        {
            if (transfer.NeedsByteSwap())
            {
                // The swap comes before the consistency check, which compares index values: an
                // unswapped 1 would read as 256.
                ByteSwapIndices();
                // If the field was absent, the vertex data did not come from this stream's raw
                // bytes, and turning it would spoil it.
                if (verticesFound)
                    m_SharedData->m_VertexData.SwapEndianess();
            }
        }
        else if (compressedFound)
            compressed.Decompress(*this);
        // Checked once both forms have been dealt with, so decompressed geometry passes the same
        // tests as raw geometry.
        if (!IsLoadedGeometryConsistent(*this))
        {
            ErrorStringWithInstanceID(std::string("The mesh '") + GetName() + "' is corrupt: its indices, ranges or blend shapes do not fit its vertices. It was emptied.",
                                      GetInstanceID());
            // Everything that refers to vertices is emptied together, leaving one default
            // sub-mesh, so no range or index outlives its data.
            m_SubMeshes.assign(1, SubMesh());
            m_SharedData->m_IndexBuffer.clear();
            m_SharedData->m_Skinning.m_Skin.clear();
            m_SharedData->m_VertexData.Clear();
            ClearBlendShapes(GetWritableBlendShapeData());
        }
        // Set after an emptied load too, so that buffers made from earlier contents are not kept.
        m_VerticesDirty = true;
        m_IndicesDirty = true;
    }
    else if constexpr (TransferFunction::IsWriting())
    {
        // A stream in the other byte order holds the 16-bit indices and the vertex values in
        // that order too, as its reader expects. Turned copies are written: an upload or a
        // skin job may be reading the mesh's own meanwhile.
        if (uncompressed && transfer.NeedsByteSwap())
        {
            dynamic_array<uint8_t, 16> indices(m_SharedData->m_IndexBuffer, kMemTempAlloc);
            // Swaps the two bytes of each index: 0x34, 0x12 becomes 0x12, 0x34. Testing i + 1
            // against the size also covers an empty buffer, where size() - 1 would wrap.
            for (size_t i = 0; i + 1 < indices.size(); i += 2)
                std::swap(indices[i], indices[i + 1]);
            transfer.Transfer(indices, "m_IndexBuffer", kHideInEditorMask);
            transfer.Transfer(m_SharedData->m_Skinning.m_Skin, "m_Skin", kHideInEditorMask);
            // Vertices kept on the device alone have no bytes here to turn: written as the
            // native order writes them.
            if (m_SharedData->m_VertexData.GetDataPtr() == nullptr)
                transfer.Transfer(m_SharedData->m_VertexData, "m_VertexData", kHideInEditorMask);
            else
            {
                VertexData vertexData(m_SharedData->m_VertexData, m_SharedData->m_VertexData.GetChannelMask());
                vertexData.SwapEndianess();
                transfer.Transfer(vertexData, "m_VertexData", kHideInEditorMask);
            }
        }
        else
            TransferUncompressedFields(transfer, uncompressed);
        transfer.Align();
        CompressedMesh compressed;
        // Compression runs while the colours are still in stored order. For a raw mesh the object
        // stays empty and is written that way.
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
        // This has to follow the last use of the vertex data above, or the file would get colours
        // in the device's order. The flag is set by hand because the exchange changes bytes alone.
        ExchangeStoredColors(m_SharedData->m_VertexData);
        m_VertexColorsSwizzled = true;
    }
    transfer.Transfer(m_LocalAABB, "m_LocalAABB", kHideInEditorMask);
    transfer.Transfer(m_MeshUsageFlags, "m_MeshUsageFlags", kHideInEditorMask);
    // The collision data is handed the mesh itself, so it comes after the geometry has been read
    // and checked.
    m_CollisionMesh.Transfer(transfer, *this);
}

ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(Mesh)
ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(Mesh)
