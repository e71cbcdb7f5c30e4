// A mesh's device buffers, built lazily from its CPU data. The device may read vertex
// bytes straight out of the shared block (a threaded device queues pointers), so an
// upload holds a reference on the block until the device releases it.

#include <algorithm>
#include <cstring>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshBuffers.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
    // The bytes stay valid until the device releases the shared block.
    const unsigned kUploadDataStaysValid = 1;
    // Bytes per vertex for each slot: 32 for four bones, 16 for two, 4 for one. The order must
    // match SkinSourceSlot. With two bones, 1000 vertices upload 16000 bytes.
    const uint32_t kSkinInfluenceBytes[3] = {32, 16, 4};

    int SkinSourceSlot(int bonesPerVertex) { return bonesPerVertex == 4 ? 0 : (bonesPerVertex == 2 ? 1 : 2); }
}

// Nulling the pointer makes a second call harmless and tells CreateMesh that this stream needs a
// new buffer. The device is touched only when there is something to delete.
void UploadedData::UnloadVertexStream(int stream)
{
    if (vertexBuffers[stream] != nullptr)
        GetGfxDevice().DeleteVertexBuffer(vertexBuffers[stream]);
    vertexBuffers[stream] = nullptr;
    vertexStrides[stream] = 0;
}

void UploadedData::UnloadIndexBuffer()
{
    if (indexBuffer != nullptr)
        GetGfxDevice().DeleteIndexBuffer(indexBuffer);
    indexBuffer = nullptr;
}

void UploadedData::Unload()
{
    UnloadIndexBuffer();
    for (int s = 0; s < kMaxVertexStreams; ++s)
        UnloadVertexStream(s);
}

// Counts the vertex and index buffers held here. The skin source buffers belong to the mesh itself
// and are not in the sum.
int UploadedData::GetRuntimeMemorySize() const
{
    int size = indexBuffer != nullptr ? int(indexBuffer->m_Size) : 0;
    for (VertexBuffer* buffer : vertexBuffers)
        size += buffer != nullptr ? int(buffer->m_Size) : 0;
    return size;
}

// ---------------------------------------------------------------------------

void Mesh::UploadMeshData(bool markNoLongerReadable)
{
    // Readability is only taken away here: passing false does not give it back to a mesh that has
    // lost it.
    if (markNoLongerReadable)
        m_IsReadable = false;
    ClearSkinCache();
    // Must come before CreateMesh: it may convert or re-lay the vertices and then sets the dirty
    // flag that CreateMesh acts on.
    UpdateVertexFormat();
    CreateMesh();
    // A mesh with bone weights keeps its CPU data even when it is not readable.
    if (m_IsReadable || !m_SharedData->m_Skinning.m_Skin.empty())
        return;
    // The device may still be reading the block that CreateMesh queued, so the data is freed in a
    // block of this mesh's own.
    UnshareMeshData();
    if (!m_KeepVertices)
        m_SharedData->m_VertexData.Deallocate();
    if (!m_KeepIndices)
    {
        m_SharedData->m_IndexBuffer.clear();
        m_SharedData->m_IndexBuffer.shrink_to_fit();
    }
}

void Mesh::CreateMesh()
{
    if (!m_VerticesDirty && !m_IndicesDirty)
        return;
    // Returning before the flags are cleared keeps the upload pending until a call finds a device.
    if (!IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    SharedMeshData* shared = AcquireSharedMeshData();
    const GfxBufferMode mode = m_IsDynamic ? kGfxBufferModeDynamic : kGfxBufferModeImmutable;
    const GfxBufferLabel label = GfxBufferLabel(m_BufferLabel);

    if (m_VerticesDirty)
    {
        DestroyGpuSkinSourceBuffers();
        const VertexData& vd = shared->m_VertexData;
        for (int s = 0; s < kMaxVertexStreams; ++s)
        {
            const StreamInfo& stream = vd.GetStream(s);
            // A stream without channels, vertices or CPU bytes loses its device buffer. Running
            // this with the dirty flag set after the CPU vertices were freed would therefore drop
            // the uploaded ones; GetMeshBuffers checks for that before it calls.
            if (stream.channelMask == 0 || vd.GetVertexCount() == 0 || vd.GetDataPtr() == nullptr)
            {
                m_Uploaded.UnloadVertexStream(s);
                continue;
            }
            VertexBuffer*& buffer = m_Uploaded.vertexBuffers[s];
            if (buffer == nullptr)
                buffer = device.CreateVertexBuffer();
            if (buffer == nullptr)
                continue;
            // A stream is one run of stride times vertex count bytes: a stride of 24 and 100
            // vertices upload 2400 bytes from the stream's offset.
            device.UpdateVertexBuffer(buffer, mode, label, size_t(stream.stride) * vd.GetVertexCount(), vd.GetDataPtr() + stream.offset,
                                      kUploadDataStaysValid);
            device.SetVertexBufferName(buffer, GetName());
            m_Uploaded.vertexStrides[s] = stream.stride;
        }
        VertexChannelsInfo channels;
        memcpy(channels.channels, vd.GetChannels(), sizeof(channels.channels));
        // Looked up from the channel table of the data just uploaded, so that the declaration
        // built from it matches the buffers.
        m_VertexFormat = GetMeshVertexFormatManager().GetMeshVertexFormat(channels);
    }

    if (m_IndicesDirty)
    {
        const dynamic_array<uint8_t, 16>& indices = shared->m_IndexBuffer;
        if (indices.size() >= 2)
        {
            if (m_Uploaded.indexBuffer == nullptr)
                m_Uploaded.indexBuffer = device.CreateIndexBuffer();
            // One sub-mesh of quads or strips is enough to send the whole index array through the
            // conversion, which appends triangle lists behind the original indices.
            bool needsTriangleForms = false;
            for (const SubMesh& sm : m_SubMeshes)
                needsTriangleForms = needsTriangleForms || sm.topology == kPrimitiveQuads || sm.topology == kPrimitiveTriangleStrip;
            if (m_Uploaded.indexBuffer != nullptr && needsTriangleForms)
            {
                dynamic_array<uint16_t> converted(kMemTempAlloc);
                const uint16_t* begin = reinterpret_cast<const uint16_t*>(indices.data());
                converted.assign(begin, begin + indices.size() / 2);
                ConvertSubMeshesToTriangles(m_SubMeshes, converted);
                // The converted array is temporary and dies with this scope, so the upload passes
                // 0 and not the flag that promises lasting bytes.
                device.UpdateIndexBuffer(m_Uploaded.indexBuffer, mode, label, converted.size() * 2, converted.data(), 0);
                device.SetIndexBufferName(m_Uploaded.indexBuffer, GetName());
            }
            else if (m_Uploaded.indexBuffer != nullptr)
            {
                // An odd last byte is cut off: 7 bytes upload as 6, which is three whole 16-bit
                // indices.
                device.UpdateIndexBuffer(m_Uploaded.indexBuffer, mode, label, indices.size() & ~size_t(1), indices.data(), kUploadDataStaysValid);
                device.SetIndexBufferName(m_Uploaded.indexBuffer, GetName());
            }
        }
        else
            m_Uploaded.UnloadIndexBuffer();
    }

    // A threaded device queues this after the uploads: the block lives until they are read.
    device.ReleaseSharedMeshData(shared);
    m_VerticesDirty = false;
    m_IndicesDirty = false;
    DestroyGpuSkinSourceBuffers();
}

void Mesh::GetVertexBufferData(VertexBufferData& data) const
{
    const VertexData& vd = m_SharedData->m_VertexData;
    memcpy(data.channels, vd.GetChannels(), sizeof(data.channels));
    memcpy(data.streams, vd.GetStreams(), sizeof(data.streams));
    // This points into the shared block and is no copy, so it must not be used after the vertex
    // data is resized, freed or replaced.
    data.buffer = vd.GetDataPtr();
    data.bufferSize = vd.GetDataSize();
    data.vertexCount = vd.GetVertexCount();
}

// Fills the buffers for a draw. With appendOnly the streams go behind those already listed, while
// the index buffer, default streams and declaration are left as they are. Returns false, with the
// buffers cleared, when there is no vertex format or no vertex.
bool Mesh::GetMeshBuffers(MeshBuffers& buffers, uint32_t requiredChannels, Mesh* additionalStreams, bool appendOnly)
{
    // Without CPU vertices an upload could only unload the streams, so such a mesh uses the
    // buffers it has.
    if (m_IsReadable || m_KeepVertices)
        CreateMesh();
    if (m_VertexFormat == nullptr || GetVertexCount() == 0)
    {
        buffers.Clear();
        return false;
    }
    if (!appendOnly)
    {
        buffers.indexBuffer = m_Uploaded.indexBuffer;
        buffers.vertexStreamCount = 0;
    }
    auto appendStreams = [&buffers](const UploadedData& uploaded) {
        bool appended = false;
        for (int s = 0; s < kMaxVertexStreams && buffers.vertexStreamCount < MeshBuffers::kMaxStreams; ++s)
        {
            // The first empty slot ends the list, so a buffer behind a gap is not picked up.
            if (uploaded.vertexBuffers[s] == nullptr)
                break;
            buffers.vertexStreams[buffers.vertexStreamCount].buffer = uploaded.vertexBuffers[s];
            buffers.vertexStreams[buffers.vertexStreamCount].stride = uploaded.vertexStrides[s];
            ++buffers.vertexStreamCount;
            appended = true;
        }
        return appended;
    };
    appendStreams(m_Uploaded);
    uint32_t available = GetAvailableChannels();
    MeshVertexFormat* second = nullptr;
    // The second format joins the declaration only if at least one of its streams found room;
    // otherwise the declaration would name streams that are not bound.
    if (additionalStreams != nullptr && appendStreams(additionalStreams->m_Uploaded))
    {
        available |= additionalStreams->GetAvailableChannels();
        second = additionalStreams->m_VertexFormat;
    }
    if (!appendOnly)
    {
        AddDefaultStreamsToMeshBuffers(buffers, GetVertexCount(), requiredChannels, available);
        buffers.vertexDecl = m_VertexFormat->GetVertexDeclaration(requiredChannels, second);
    }
    return buffers.indexBuffer != nullptr || buffers.vertexStreamCount > 0;
}

// Brings the vertex data into a form the device can read: half or signed-byte channels it lacks
// become floats, and channels move to the streams wanted now. Data that already fits is neither
// copied nor marked for upload.
void Mesh::UpdateVertexFormat()
{
    VertexChannelsLayout layout = GetVertexData().GetChannelsLayout();
    uint32_t reformat = 0;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        if (!HasChannel(c))
            continue;
        const uint8_t format = layout.channels[c].format;
        const bool convertHalf = format == kChannelFormatHalf && !gGraphicsCaps.has16BitFloatVertex;
        const bool convertByte = format == kChannelFormatByte && !gGraphicsCaps.hasSignedByteVertex;
        if (!convertHalf && !convertByte)
            continue;
        reformat |= 1u << c;
        layout.channels[c].format = kChannelFormatFloat;
        // Three floats is the form in which SetNormals and CopyTransformed handle normals.
        if (c == kShaderChannelNormal)
            layout.channels[c].dimension = 3;
    }
    // Only channels the mesh has decide whether the streams move (stream 0 names all others).
    const VertexStreamsLayout streams = CalculateStreamsLayout();
    const VertexStreamsLayout current = GetVertexData().GetStreamsLayout();
    bool streamsChange = false;
    uint32_t placed = 0;
    for (int s = 0; s < kMaxVertexStreams; ++s)
    {
        // A channel named by several streams belongs to the first. If the mesh has channels 0 and
        // 2, stream 0 names 0 to 2 and stream 1 names 2, stream 0 gets both and stream 1 gets
        // nothing.
        const uint32_t wanted = streams.channelMasks[s] & GetAvailableChannels() & ~placed;
        placed |= wanted;
        streamsChange = streamsChange || wanted != current.channelMasks[s];
    }
    if (reformat != 0 || streamsChange)
    {
        UnshareMeshData();
        m_SharedData->m_VertexData.Resize(GetVertexCount(), reformat, 0, streams, layout);
        m_VerticesDirty = true;
    }
    SwizzleVertexColorsIfNeeded(true);
}

namespace
{
    void ExchangeRedAndBlue(VertexData& vd)
    {
        uint8_t* p = vd.GetChannelDataPtr(kShaderChannelColor);
        if (p == nullptr)
            return;
        const uint32_t stride = vd.GetChannelStride(kShaderChannelColor);
        for (uint32_t i = 0; i < vd.GetVertexCount(); ++i, p += stride)
            std::swap(p[0], p[2]);
    }

    bool HasByteColors(const VertexData& vd)
    {
        return vd.HasChannel(kShaderChannelColor) && vd.GetChannel(kShaderChannelColor).format == kChannelFormatColor &&
               vd.GetChannel(kShaderChannelColor).dimension >= 4;
    }
}

// Makes the byte order of the colours match the device, with m_VertexColorsSwizzled recording the
// present order. Exchanging twice restores the original, so flag and bytes must change together.
// With convertBytes false only the flag is set, and the bytes are the caller's concern.
void Mesh::SwizzleVertexColorsIfNeeded(bool convertBytes)
{
    const VertexData& vd = GetVertexData();
    if (!vd.HasChannel(kShaderChannelColor) || vd.GetChannel(kShaderChannelColor).format != kChannelFormatColor)
    {
        // Colours in another format, such as floats, are not exchanged, so the flag must not stay
        // set for them.
        m_VertexColorsSwizzled = false;
        return;
    }
    const bool needed = gGraphicsCaps.needsToSwizzleVertexColors;
    if (m_VertexColorsSwizzled == needed)
        return;
    if (convertBytes && HasByteColors(vd))
    {
        UnshareMeshData();
        ExchangeRedAndBlue(m_SharedData->m_VertexData);
        m_VerticesDirty = true;
    }
    m_VertexColorsSwizzled = needed;
}

// Puts byte colours back into red-first order whatever the device wants; the flag ends up false in
// each case.
void Mesh::UnswizzleVertexColors(bool convertBytes)
{
    if (m_VertexColorsSwizzled && convertBytes && HasByteColors(GetVertexData()))
    {
        UnshareMeshData();
        ExchangeRedAndBlue(m_SharedData->m_VertexData);
        m_VerticesDirty = true;
    }
    m_VertexColorsSwizzled = false;
}

void Mesh::UnloadFromGfxDevice()
{
    if (IsGfxDevice())
    {
        m_Uploaded.Unload();
        DestroyGpuSkinSourceBuffers();
    }
    // Both dirty flags are set along with this, so that the next CreateMesh uploads everything
    // again and looks the format up anew.
    m_VertexFormat = nullptr;
    m_VerticesDirty = true;
    m_IndicesDirty = true;
}

void Mesh::ReloadToGfxDevice()
{
    m_VerticesDirty = true;
    m_IndicesDirty = true;
    // With vertices still in memory the buffers can be rebuilt from them; a mesh whose CPU copy
    // was freed has to be read from disk again.
    if (m_IsReadable || GetVertexData().GetDataPtr() != nullptr)
        AwakeFromLoad(kDefaultAwakeFromLoad);
    else
        GetPersistentManager().ReloadFromDisk(*this);
    SwizzleVertexColorsIfNeeded(true);
}

VertexBuffer* Mesh::QueryGpuSkinSourceBuffer(int bonesPerVertex)
{
    const void* influences = GetSkinInfluence(bonesPerVertex);
    if (influences == nullptr)
        return nullptr;
    MeshBuffers buffers;
    // Must run before the slot is looked at: it may call CreateMesh, which deletes the skin source
    // buffers, and a pointer taken earlier would then dangle.
    GetMeshBuffers(buffers, GetAvailableChannels());
    if (buffers.indexBuffer == nullptr)
        return nullptr;
    const int slot = SkinSourceSlot(bonesPerVertex);
    if (m_GpuSkinSourceBuffers[slot] != nullptr)
        return m_GpuSkinSourceBuffers[slot];
    GfxDevice& device = GetGfxDevice();
    VertexBuffer* buffer = device.CreateVertexBuffer();
    if (buffer == nullptr)
        return nullptr;
    device.UpdateVertexBuffer(buffer, kGfxBufferModeImmutable, kGfxBufferLabelDefault, size_t(kSkinInfluenceBytes[slot]) * GetVertexCount(),
                              influences, 0);
    m_GpuSkinSourceBuffers[slot] = buffer;
    return buffer;
}

void Mesh::DestroyGpuSkinSourceBuffers()
{
    for (VertexBuffer*& buffer : m_GpuSkinSourceBuffers)
    {
        // The pointers are cleared even without a device, but the delete needs one.
        if (buffer != nullptr && IsGfxDevice())
            GetGfxDevice().DeleteVertexBuffer(buffer);
        buffer = nullptr;
    }
}

void Mesh::InvalidateGpuSkinSourceBuffers()
{
    DestroyGpuSkinSourceBuffers();
}

// ---------------------------------------------------------------------------
// Skinning data

const void* Mesh::GetSkinInfluence(int bonesPerVertex)
{
    return m_SharedData->m_Skinning.GetSkinInfluence(bonesPerVertex);
}

// m_MaxBoneIndex caches the scan: -1 means not scanned, -2 that a negative index was found, and
// other values are the largest index. A largest index of 7 passes with 8 bones and fails with 7.
bool Mesh::VerifyBoneIndices(int boneCount)
{
    if (m_MaxBoneIndex == -2)
        return false;
    if (m_MaxBoneIndex >= 0)
        return m_MaxBoneIndex < boneCount;
    // Set before the scan, so that leaving it early on a negative index already records the
    // failure.
    m_MaxBoneIndex = -2;
    int32_t largest = 0;
    for (const BoneInfluence& influence : m_SharedData->m_Skinning.m_Skin)
        for (int k = 0; k < 4; ++k)
        {
            if (influence.boneIndex[k] < 0)
                return false;
            largest = std::max(largest, influence.boneIndex[k]);
        }
    m_MaxBoneIndex = largest;
    return m_MaxBoneIndex < boneCount;
}

const dynamic_array<MinMaxAABB>& Mesh::GetCachedBonesBounds()
{
    const size_t boneCount = m_SharedData->m_Skinning.m_BindPose.size();
    // The size serves as the valid mark: setters clear the array, and the mismatch makes the next
    // call recompute it.
    if (m_CachedBonesAABB.size() == boneCount)
        return m_CachedBonesAABB;
    VerifyBoneIndices(int(boneCount));
    // The check reads the cached index and not the return value. On failure the array stays empty,
    // so the next call tries again and logs again.
    if (m_MaxBoneIndex < 0 || size_t(m_MaxBoneIndex) >= boneCount)
    {
        ErrorStringWithInstanceID("Bone influences index is not within the number of bones.", GetInstanceID());
        m_CachedBonesAABB.clear();
        m_CachedBonesAABB.shrink_to_fit();
        return m_CachedBonesAABB;
    }
    m_CachedBonesAABB.resize_initialized(boneCount);
    const VertexData& vd = GetVertexData();
    const ChannelInfo& position = vd.GetChannel(kShaderChannelVertex);
    const bool hasPositions = vd.HasChannel(kShaderChannelVertex) && position.format == kChannelFormatFloat && position.dimension >= 3;
    const BoneInfluences& skin = m_SharedData->m_Skinning.m_Skin;
    // Positions that are not at least three floats are passed as null. The influence count is
    // capped at the vertex count, so neither array is read past its end.
    ComputeBoneBindPoseAABB(m_SharedData->m_Skinning.m_BindPose.data(), boneCount, hasPositions ? vd.GetChannelDataPtr(kShaderChannelVertex) : nullptr,
                            vd.GetChannelStride(kShaderChannelVertex), skin.data(), std::min<size_t>(skin.size(), vd.GetVertexCount()),
                            GetBlendShapeData().vertices.data(), GetBlendShapeData().vertices.size(), m_CachedBonesAABB.data());
    return m_CachedBonesAABB;
}

void Mesh::ClearSkinCache()
{
    m_CachedBonesAABB.clear();
    m_CachedBonesAABB.shrink_to_fit();
    // Unsharing may copy the whole block, so it is done only when there are derived influences to
    // drop.
    if (!m_SharedData->m_Skinning.m_Skin2.empty() || !m_SharedData->m_Skinning.m_Skin1.empty())
    {
        UnshareMeshData();
        m_SharedData->m_Skinning.ClearCaches();
    }
    // Back to not scanned: the next VerifyBoneIndices reads the weights again.
    m_MaxBoneIndex = -1;
    DestroyGpuSkinSourceBuffers();
}
