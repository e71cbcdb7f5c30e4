// The operations through which scripts and engine code read and replace a mesh's
// geometry. Each setter checks its input with one fixed message, copies the shared
// block when another holder reads it, re-lays the vertex data, sets the change flags
// and tells the users.

#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshGeometryMeasures.h"
#include "Runtime/Graphics/Mesh/TriStripper.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
    const uint32_t kVertexChannelBit = 1u << kShaderChannelVertex;
    // Indices are stored in 16 bits, so the highest usable vertex is 65535. SetVertices refuses
    // this count and anything above it.
    const uint32_t kMaxMeshVertices = 65536;

    // A channel counts only in the format and with the components an access expects.
    bool HasChannelAs(const VertexData& vd, int channel, int format, int minDimension)
    {
        return vd.HasChannel(channel) && vd.GetChannel(channel).format == format && vd.GetChannel(channel).dimension >= minDimension;
    }

    // Spreads a packed array over an interleaved channel. With 12-byte elements and a stride of
    // 32, element 2 is read at byte 24 and written 64 bytes behind the channel's first. The
    // channel must already have this element size, or the copy would run into its neighbour;
    // callers re-lay it first.
    void WriteStrided(VertexData& vd, int channel, const void* values, size_t elementBytes, size_t count)
    {
        uint8_t* dst = vd.GetChannelDataPtr(channel);
        if (dst == nullptr)
            return;
        const uint32_t stride = vd.GetChannelStride(channel);
        const uint8_t* src = static_cast<const uint8_t*>(values);
        for (size_t i = 0; i < count; ++i)
            memcpy(dst + i * stride, src + i * elementBytes, elementBytes);
    }

    void OutOfBounds(const char* name)
    {
        ErrorString(std::string("Mesh.") + name + " is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.");
    }

    // The other channels keep their default entries, which are not meant to be applied:
    // SetAttribute passes a reformat mask holding just the changed channel.
    VertexChannelsLayout LayoutWith(int channel, int format, int dimension)
    {
        VertexChannelsLayout layout = VertexLayouts::kVertexChannelsDefault;
        layout.channels[channel].format = uint8_t(format);
        layout.channels[channel].dimension = uint8_t(dimension);
        return layout;
    }

    // Writes one value per vertex, packed, to out, which must have room for the vertex count. The
    // destination is described as a one-channel vertex buffer, so the general channel copy does
    // the conversion from whatever format the mesh stores.
    void ExtractChannel(const VertexData& vd, int channel, void* out, ChannelFormatDimension format)
    {
        // No vertices: nothing to write, and the caller's empty array may have no storage.
        if (vd.GetVertexCount() == 0 || out == nullptr)
            return;
        VertexDataInfo destination;
        destination.SetAsSingleChannel(out, vd.GetVertexCount(), channel, format);
        // A missing channel is read as an absent source: zeros.
        if (!vd.HasChannel(channel) || vd.GetDataPtr() == nullptr)
        {
            memset(out, 0, destination.GetDataSize());
            return;
        }
        CopyVertexDataChannels(vd.GetVertexCount(), 1u << channel, vd, destination);
    }
}

// ---------------------------------------------------------------------------
// Attributes

void Mesh::SetVertices(const Vector3f* positions, size_t count)
{
    if (count >= kMaxMeshVertices)
    {
        ErrorStringWithInstanceID("Mesh.vertices is too large. A mesh may not have more than 65000 vertices.", GetInstanceID());
        return;
    }
    const uint32_t oldCount = GetVertexCount();
    // Checked before anything is changed, so a refused array leaves the mesh as it was.
    if (count < oldCount && !ValidateVertexCount(uint32_t(count), nullptr, 0))
    {
        ErrorStringWithInstanceID("Mesh.vertices is too small. The supplied vertex array has less vertices than are referenced by the triangles array.", GetInstanceID());
        return;
    }
    // Every write below goes to m_SharedData, so the block must be this mesh's own first; the
    // device or another mesh may be reading the old one.
    UnshareMeshData();
    if (count != oldCount)
    {
        const uint32_t others = GetAvailableChannels() & ~kVertexChannelBit;
        ResizeVertices(uint32_t(count), GetAvailableChannels() | kVertexChannelBit, 0, VertexLayouts::kVertexChannelsDefault,
                       CalculateStreamsLayout());
        // From a count of 0 the new buffer holds nothing defined either: every vertex is cleared.
        if (count > oldCount && others != 0)
            InitChannelsToDefaultValues(oldCount, uint32_t(count) - oldCount, others);
    }
    // The copy below writes 12 bytes per vertex, so positions of another format or with a fourth
    // component are re-laid as exactly three floats.
    if (!HasChannelAs(GetVertexData(), kShaderChannelVertex, kChannelFormatFloat, 3) || GetVertexData().GetChannel(kShaderChannelVertex).dimension != 3)
        m_SharedData->m_VertexData.Resize(uint32_t(count), kVertexChannelBit, 0, CalculateStreamsLayout(), VertexLayouts::kVertexChannelsDefault);
    WriteStrided(m_SharedData->m_VertexData, kShaderChannelVertex, positions, sizeof(Vector3f), count);
    m_VerticesDirty = true;
    m_CollisionMesh.VertexDataHasChanged();
    // The size no longer matches the bone count, which makes GetCachedBonesBounds compute again.
    m_CachedBonesAABB.clear();
    NotifyObjectUsers(kDidModifyMesh);
    // The bounds follow a change of count only. Moving the same number of vertices keeps the old
    // bounds, and a caller who needs new ones has to ask for them.
    if (count != oldCount)
    {
        RecalculateBoundsInternal();
        NotifyObjectUsers(kDidModifyBounds);
    }
}

namespace
{
    struct AttributeAccess
    {
        int channel;
        int format;
        int dimension;
        const char* name;
    };
}

// Shared path of the attribute setters. A filled array must have one element per vertex and
// replaces the channel; an empty or null one removes the channel. Returns false, with nothing
// changed, only for a wrong count. The caller must have unshared the block and sets the dirty flag
// itself.
static bool SetAttribute(Mesh& mesh, VertexData& vd, const AttributeAccess& access, const void* values, size_t count,
                         size_t elementBytes)
{
    if (count > 0 && values != nullptr)
    {
        if (count != vd.GetVertexCount())
        {
            OutOfBounds(access.name);
            return false;
        }
        // More components than asked for do not pass either: the channel is re-laid to the exact
        // dimension, so that stored elements are as large as the caller's.
        if (!HasChannelAs(vd, access.channel, access.format, access.dimension) || vd.GetChannel(access.channel).dimension != access.dimension)
            mesh.ResizeVertices(vd.GetVertexCount(), vd.GetChannelMask() | (1u << access.channel), 1u << access.channel,
                                LayoutWith(access.channel, access.format, access.dimension));
        WriteStrided(mesh.GetVertexDataWritable(), access.channel, values, elementBytes, count);
    }
    else if (vd.HasChannel(access.channel))
        mesh.ResizeVertices(vd.GetVertexCount(), vd.GetChannelMask() & ~(1u << access.channel));
    return true;
}

void Mesh::SetNormals(const Vector3f* normals, size_t count)
{
    // Has to come before the vertex data is passed on: the reference must name the private block,
    // not one that other holders still read.
    UnshareMeshData();
    if (!SetAttribute(*this, m_SharedData->m_VertexData, {kShaderChannelNormal, kChannelFormatFloat, 3, "normals"}, normals, count, sizeof(Vector3f)))
        return;
    m_VerticesDirty = true;
    NotifyObjectUsers(kDidModifyMesh);
}

void Mesh::SetTangents(const Vector4f* tangents, size_t count)
{
    UnshareMeshData();
    if (!SetAttribute(*this, m_SharedData->m_VertexData, {kShaderChannelTangent, kChannelFormatFloat, 4, "tangents"}, tangents, count, sizeof(Vector4f)))
        return;
    m_VerticesDirty = true;
    NotifyObjectUsers(kDidModifyMesh);
}

// The number of components is the caller's choice from 1 to 4 and becomes the stored dimension:
// with 2, an element takes 8 bytes. A set or dimension out of range is ignored without a message.
void Mesh::SetUv(int uvSet, const float* values, int dimension, size_t count)
{
    if (uvSet < 0 || uvSet > 3 || dimension < 1 || dimension > 4)
        return;
    UnshareMeshData();
    const AttributeAccess access = {kShaderChannelTexCoord0 + uvSet, kChannelFormatFloat, dimension, uvSet == 1 ? "uv2" : "uv"};
    if (!SetAttribute(*this, m_SharedData->m_VertexData, access, values, count, sizeof(float) * dimension))
        return;
    m_VerticesDirty = true;
    NotifyObjectUsers(kDidModifyMesh);
}

void Mesh::SetColors(const ColorRGBA32* colors, size_t count)
{
    UnshareMeshData();
    if (count > 0 && colors != nullptr)
    {
        // Tested ahead of SetAttribute, because the swizzle flag changes below; a refused array
        // must leave the flag in step with the old bytes.
        if (count != GetVertexCount())
        {
            OutOfBounds("colors");
            return;
        }
        const AttributeAccess access = {kShaderChannelColor, kChannelFormatColor, 4, "colors"};
        // The old colours are overwritten: their byte order does not matter.
        m_VertexColorsSwizzled = false;
        SetAttribute(*this, m_SharedData->m_VertexData, access, colors, count, sizeof(ColorRGBA32));
        m_VertexColorsSwizzled = gGraphicsCaps.needsToSwizzleVertexColors;
        // The exchange is done on the stored bytes, so the caller's array stays as it is. On a
        // device that wants blue first, the colour 10, 20, 30, 255 is stored as 30, 20, 10, 255.
        if (m_VertexColorsSwizzled)
        {
            VertexData& vd = m_SharedData->m_VertexData;
            uint8_t* p = vd.GetChannelDataPtr(kShaderChannelColor);
            const uint32_t stride = vd.GetChannelStride(kShaderChannelColor);
            for (size_t i = 0; i < count; ++i, p += stride)
                std::swap(p[0], p[2]);
        }
    }
    else
    {
        SetAttribute(*this, m_SharedData->m_VertexData, {kShaderChannelColor, kChannelFormatColor, 4, "colors"}, nullptr, 0, 0);
        m_VertexColorsSwizzled = false;
    }
    m_VerticesDirty = true;
    NotifyObjectUsers(kDidModifyMesh);
}

void Mesh::SetColors(const ColorRGBAf* colors, size_t count)
{
    UnshareMeshData();
    if (count > 0 && colors != nullptr && count != GetVertexCount())
    {
        OutOfBounds("colors");
        return;
    }
    // Float colours are stored in red-first order on every device, so the flag is cleared for
    // them.
    m_VertexColorsSwizzled = false;
    SetAttribute(*this, m_SharedData->m_VertexData, {kShaderChannelColor, kChannelFormatFloat, 4, "colors"}, colors, count, sizeof(ColorRGBAf));
    m_VerticesDirty = true;
    NotifyObjectUsers(kDidModifyMesh);
}

// Writes raw bytes into one stream, from vertex destVertex on. No conversion takes place: the
// element size must equal the stream's stride, and the bytes must already have the stream's
// layout, including the byte order of its colours.
void Mesh::SetVertexData(const void* data, size_t elementSize, size_t count, size_t destVertex, int stream)
{
    if (stream < 0 || stream >= kMaxVertexStreams)
    {
        ErrorStringWithInstanceID("Invalid stream index in SetVertexData", GetInstanceID());
        return;
    }
    const StreamInfo& info = GetVertexData().GetStream(stream);
    if (elementSize != info.stride)
    {
        ErrorString(Format("Array in SetVertexData() has wrong element size. Got %zu but expected %d.", elementSize, int(info.stride)));
        return;
    }
    if (destVertex > GetVertexCount())
    {
        ErrorStringWithInstanceID("Invalid destOffset in SetVertexDataRange()", GetInstanceID());
        return;
    }
    // Subtracting cannot wrap, since destVertex was just limited to the vertex count; adding count
    // to destVertex could. With 100 vertices and destVertex 90, at most 10 elements fit.
    if (count > GetVertexCount() - destVertex)
    {
        ErrorStringWithInstanceID("Invalid count in SetVertexDataRange()", GetInstanceID());
        return;
    }
    UnshareMeshData();
    // The stream is looked up again from here on, because info refers to the block held before
    // unsharing.
    VertexData& vd = m_SharedData->m_VertexData;
    if (vd.GetDataPtr() != nullptr && count != 0)
        memcpy(vd.GetDataPtr() + vd.GetStream(stream).offset + destVertex * elementSize, data, count * elementSize);
    const uint32_t channels = vd.GetStream(stream).channelMask;
    m_VerticesDirty = m_VerticesDirty || channels != 0;
    // Only a stream that carries positions affects the collision mesh and the bone bounds.
    if ((channels & kVertexChannelBit) != 0)
    {
        m_CollisionMesh.VertexDataHasChanged();
        m_CachedBonesAABB.clear();
    }
    NotifyObjectUsers(kDidModifyMesh);
}

void Mesh::GetVertexData(void* dest, size_t elementSize, size_t count, int stream)
{
    if (stream < 0 || stream >= kMaxVertexStreams)
    {
        ErrorStringWithInstanceID("Invalid stream index in SetVertexData", GetInstanceID());
        return;
    }
    const VertexData& vd = GetVertexData();
    const StreamInfo& info = vd.GetStream(stream);
    if (elementSize != info.stride)
    {
        ErrorString(Format("Array in GetVertexData() has wrong element size. Got %zu but expected %d.", elementSize, int(info.stride)));
        return;
    }
    // The whole stream is read at once: unlike SetVertexData, a part of the vertices is not
    // accepted.
    if (count != vd.GetVertexCount())
    {
        ErrorString(Format("Array in GetVertexData() has wrong size. Got %zu but expected %zu.", count, size_t(vd.GetVertexCount())));
        return;
    }
    if (vd.GetDataPtr() != nullptr && count != 0)
        memcpy(dest, vd.GetDataPtr() + info.offset, count * elementSize);
    m_VerticesDirty = m_VerticesDirty || info.channelMask != 0;
    if ((info.channelMask & kVertexChannelBit) != 0)
    {
        m_CollisionMesh.VertexDataHasChanged();
        m_CachedBonesAABB.clear();
    }
    NotifyObjectUsers(kDidModifyMesh);
}

void Mesh::ExtractVertexArray(Vector3f* out) const { ExtractChannel(GetVertexData(), kShaderChannelVertex, out, {kChannelFormatFloat, 3}); }
void Mesh::ExtractNormalArray(Vector3f* out) const { ExtractChannel(GetVertexData(), kShaderChannelNormal, out, {kChannelFormatFloat, 3}); }
void Mesh::ExtractTangentArray(Vector4f* out) const { ExtractChannel(GetVertexData(), kShaderChannelTangent, out, {kChannelFormatFloat, 4}); }

void Mesh::ExtractUvArray(int uvSet, float* out, int dimension) const
{
    if (uvSet < 0 || uvSet > 3 || dimension < 1 || dimension > 4)
        return;
    ExtractChannel(GetVertexData(), kShaderChannelTexCoord0 + uvSet, out, {kChannelFormatFloat, uint8_t(dimension)});
}

void Mesh::ExtractColorArray(ColorRGBA32* out) const
{
    const VertexData& vd = GetVertexData();
    // Anything but byte colours has no swizzled order, so the general path can convert it, or
    // write zeros if the channel is missing.
    if (!vd.HasChannel(kShaderChannelColor) || vd.GetChannel(kShaderChannelColor).format != kChannelFormatColor)
    {
        ExtractChannel(vd, kShaderChannelColor, out, {kChannelFormatColor, 4});
        return;
    }
    if (vd.GetChannel(kShaderChannelColor).dimension < 4 || vd.GetDataPtr() == nullptr)
        return;
    const uint8_t* p = vd.GetChannelDataPtr(kShaderChannelColor);
    const uint32_t stride = vd.GetChannelStride(kShaderChannelColor);
    // Callers get red first in either case; the exchange is undone while reading and the stored
    // bytes do not change.
    for (uint32_t i = 0; i < vd.GetVertexCount(); ++i, p += stride)
        out[i] = m_VertexColorsSwizzled ? ColorRGBA32(p[2], p[1], p[0], p[3]) : ColorRGBA32(p[0], p[1], p[2], p[3]);
}

void Mesh::ExtractColorArray(ColorRGBAf* out) const
{
    const VertexData& vd = GetVertexData();
    if (!vd.HasChannel(kShaderChannelColor) || vd.GetChannel(kShaderChannelColor).format != kChannelFormatColor)
    {
        ExtractChannel(vd, kShaderChannelColor, out, {kChannelFormatFloat, 4});
        return;
    }
    if (vd.GetDataPtr() == nullptr)
        return;
    const ChannelInfo& channel = vd.GetChannel(kShaderChannelColor);
    const uint8_t* p = vd.GetChannelDataPtr(kShaderChannelColor);
    const uint32_t stride = vd.GetChannelStride(kShaderChannelColor);
    for (uint32_t i = 0; i < vd.GetVertexCount(); ++i, p += stride)
    {
        // Components the channel lacks stay 0, alpha included.
        uint8_t c[4] = {0, 0, 0, 0};
        memcpy(c, p, std::min<int>(channel.dimension, 4));
        if (m_VertexColorsSwizzled)
            std::swap(c[0], c[2]);
        // Bytes map to the range 0 to 1: 255 becomes 1 and 51 becomes 0.2.
        out[i] = ColorRGBAf(c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, c[3] / 255.0f);
    }
}

// Falls back to the nearest lower texture-coordinate set. Asked for set 2 on a mesh with sets 0
// and 1, it returns the channel of set 1. Returns -1 if the mesh has none at or below the request,
// or if the channel asked for comes before the first set.
int Mesh::GetPreferredTexCoordChannel(int channel) const
{
    if (channel < kShaderChannelTexCoord0)
        return -1;
    for (int c = std::min(channel, int(kShaderChannelTexCoord3)); c >= kShaderChannelTexCoord0; --c)
        if (HasChannel(c))
            return c;
    return -1;
}

// ---------------------------------------------------------------------------
// Indices and sub-meshes

void Mesh::QuadsToTriangles(const uint16_t* quads, size_t count, TriangleList& triangles)
{
    // Whole quads only: 10 indices hold 2 quads, which give 12 triangle indices, and the last 2
    // are dropped.
    const size_t quadCount = count / 4;
    triangles.reserve(triangles.size() + quadCount * 6);
    for (size_t q = 0; q < quadCount; ++q)
    {
        const uint16_t* quad = quads + q * 4;
        // Each quad is cut along the diagonal from corner 0 to corner 2, and both triangles keep
        // the quad's winding.
        const uint32_t corners[6] = {quad[0], quad[1], quad[2], quad[0], quad[2], quad[3]};
        for (uint32_t index : corners)
            triangles.push_back(index);
    }
}

// Adds the sub-mesh's triangles behind what the list already holds. False means a bad sub-mesh
// index or a topology without triangles; an empty sub-mesh, or one whose range leaves the index
// buffer, returns true and adds nothing.
bool Mesh::AppendTriangles(TriangleList& triangles, size_t subMesh) const
{
    if (subMesh >= m_SubMeshes.size())
    {
        ErrorStringWithInstanceID("Failed getting triangles. Submesh index is out of bounds.", GetInstanceID());
        return false;
    }
    const SubMesh& sm = m_SubMeshes[subMesh];
    const bool inside = SubMeshRangeIsInside(sm, m_SharedData->m_IndexBuffer.size());
    // A null pointer here stands for nothing to read, which the cases below test before they touch
    // the buffer.
    const uint16_t* indices = inside && sm.indexCount != 0 ? GetSubMeshBuffer16(subMesh) : nullptr;
    switch (sm.topology)
    {
        case kPrimitiveTriangles:
            if (indices != nullptr)
                for (uint32_t i = 0; i < sm.indexCount; ++i)
                    triangles.push_back(indices[i]);
            return true;
        case kPrimitiveTriangleStrip:
            if (indices != nullptr)
                Destripify(indices, int(sm.indexCount), triangles);
            return true;
        case kPrimitiveQuads:
            if (indices != nullptr)
                QuadsToTriangles(indices, sm.indexCount, triangles);
            return true;
        default:
            ErrorStringWithInstanceID("Failed getting triangles. Submesh topology is lines or points.", GetInstanceID());
            return false;
    }
}

bool Mesh::GetTriangles(TriangleList& triangles, size_t subMesh) const
{
    triangles.clear();
    return AppendTriangles(triangles, subMesh);
}

bool Mesh::GetTriangles(TriangleList& triangles) const
{
    triangles.clear();
    bool all = true;
    for (size_t s = 0; s < m_SubMeshes.size(); ++s)
        all = AppendTriangles(triangles, s) && all;
    return all;
}

// Gives the indices as stored, in the sub-mesh's own topology, where AppendTriangles would turn
// strips and quads into triangles. On failure the list is empty.
void Mesh::GetIndices(TriangleList& indices, size_t subMesh) const
{
    indices.clear();
    if (subMesh >= m_SubMeshes.size())
    {
        ErrorStringWithInstanceID("Failed getting indices. Submesh index is out of bounds.", GetInstanceID());
        return;
    }
    const SubMesh& sm = m_SubMeshes[subMesh];
    if (!SubMeshRangeIsInside(sm, m_SharedData->m_IndexBuffer.size()) || sm.indexCount == 0)
        return;
    const uint16_t* source = GetSubMeshBuffer16(subMesh);
    indices.assign(source, source + sm.indexCount);
}

// Numbers the triangles across all sub-meshes. The complete list is built on each call, so a loop
// over many triangles is better served by GetTriangles.
bool Mesh::ExtractTriangle(uint32_t triangle, uint32_t* indices) const
{
    TriangleList triangles(kMemTempAlloc);
    GetTriangles(triangles);
    // Widened to 64 bits, because a large triangle number times 3 would wrap in 32 bits and pass.
    // Triangle 2 needs 9 entries and is copied from entry 6.
    if (uint64_t(triangle) * 3 + 3 > triangles.size())
        return false;
    memcpy(indices, triangles.data() + size_t(triangle) * 3, sizeof(uint32_t) * 3);
    return true;
}

bool Mesh::SetIndices(const uint32_t* indices, size_t count, size_t subMesh, GfxPrimitiveType topology)
{
    return SetIndicesComplex(indices, count, subMesh, topology, kSetIndicesRebuildCollision);
}

bool Mesh::SetIndices(const uint16_t* indices, size_t count, size_t subMesh, GfxPrimitiveType topology)
{
    return SetIndicesComplex(indices, count, subMesh, topology, kSetIndicesRebuildCollision | kSetIndicesSource16Bit);
}

// All index setters end here. The options say whether the source is 16-bit, whether there is a
// source at all, and how the vertex range and bounds are found. The checks come before
// SetIndexData, so a refused call leaves the sub-mesh and its indices unchanged.
bool Mesh::SetIndicesComplex(const void* indices, size_t count, size_t subMesh, GfxPrimitiveType topology, int options)
{
    UnshareMeshData();
    // With the no-copy option a null array is expected: only the room is made, and the caller
    // fills it later.
    if (indices == nullptr && count > 0 && (options & kSetIndicesNoCopy) == 0)
    {
        ErrorStringWithInstanceID("failed setting triangles. triangles is NULL", GetInstanceID());
        return false;
    }
    if (subMesh >= m_SubMeshes.size())
    {
        ErrorStringWithInstanceID("Failed setting triangles. Submesh index is out of bounds.", GetInstanceID());
        return false;
    }
    if (topology == kPrimitiveTriangles && count % 3 != 0)
    {
        ErrorStringWithInstanceID("Failed setting triangles. The number of supplied triangle indices must be a multiple of 3.", GetInstanceID());
        return false;
    }
    // Without a source there are no values to check yet, so the one who writes the indices answers
    // for their range.
    if ((options & kSetIndicesNoCopy) == 0)
    {
        // 32-bit sources are compared whole: a value above 65535 is refused, never cut to 16 bits.
        const uint32_t vertexCount = GetVertexCount();
        bool inRange = true;
        if ((options & kSetIndicesSource16Bit) != 0)
            inRange = ValidateVertexCount(vertexCount, static_cast<const uint16_t*>(indices), count) || count == 0;
        else
        {
            const uint32_t* source = static_cast<const uint32_t*>(indices);
            for (size_t i = 0; i < count && inRange; ++i)
                inRange = source[i] < vertexCount && source[i] <= 0xFFFF;
        }
        if (!inRange)
        {
            ErrorStringWithInstanceID(Format("Failed setting triangles. Some indices are referencing out of bounds vertices. IndexCount: %d, VertexCount: %d",
                                             int(count), int(vertexCount)), GetInstanceID());
            return false;
        }
    }
    SetIndexData(subMesh, count, indices, topology, options);
    SubMesh& sm = m_SubMeshes[subMesh];
    // Used when the indices may not be written yet: the range and bounds cannot be computed from
    // them, so the sub-mesh takes those of the whole mesh.
    if ((options & kSetIndicesWholeVertexRange) != 0)
    {
        sm.firstVertex = 0;
        sm.vertexCount = GetVertexCount();
        sm.localAABB = m_LocalAABB;
    }
    else
    {
        // The indices must already be in the buffer, as the first and last vertex used are found
        // from them.
        UpdateSubMeshVertexRange(subMesh);
        if ((options & kSetIndicesKeepBounds) == 0)
        {
            RecalculateSubmeshBoundsInternal(subMesh);
            NotifyObjectUsers(kDidModifyBounds);
        }
    }
    m_IndicesDirty = true;
    m_CollisionMesh.VertexDataHasChanged();
    m_CachedBonesAABB.clear();
    NotifyObjectUsers(kDidModifyMesh);
    return true;
}

// Resizes the sub-mesh's stretch of the shared index buffer in place and moves the later ones. If
// sub-mesh 0 has 6 indices and sub-mesh 1 starts at byte 12, giving sub-mesh 0 nine indices
// inserts 6 bytes at byte 12, and sub-mesh 1 then starts at 18.
void Mesh::SetIndexData(size_t subMesh, size_t count, const void* indices, GfxPrimitiveType topology, int options)
{
    dynamic_array<uint8_t, 16>& buffer = m_SharedData->m_IndexBuffer;
    SubMesh& sm = m_SubMeshes[subMesh];
    // Both values are clamped to the buffer, so a stored range that reaches past its end cannot
    // make insert or erase do so.
    const size_t first = std::min<size_t>(sm.firstByte, buffer.size());
    const size_t oldBytes = std::min<size_t>(size_t(sm.indexCount) * 2, buffer.size() - first);
    const size_t newBytes = count * 2;
    if (newBytes > oldBytes)
        buffer.insert(buffer.begin() + first + oldBytes, newBytes - oldBytes, uint8_t(0));
    else if (newBytes < oldBytes)
        buffer.erase(buffer.begin() + first, buffer.begin() + first + (oldBytes - newBytes));
    sm.firstByte = uint32_t(first);
    sm.indexCount = uint32_t(count);
    sm.topology = topology;
    // Sub-meshes lie back to back in order, each starting where the one before it ends.
    // SetSubMeshCount relies on this when it cuts the buffer.
    for (size_t s = subMesh + 1; s < m_SubMeshes.size(); ++s)
        m_SubMeshes[s].firstByte = m_SubMeshes[s - 1].firstByte + m_SubMeshes[s - 1].indexCount * 2;
    if ((options & kSetIndicesNoCopy) != 0 || count == 0)
        return;
    // Taken only after the insert or erase, which may move the storage.
    uint16_t* dst = reinterpret_cast<uint16_t*>(buffer.data() + first);
    if ((options & kSetIndicesSource16Bit) != 0)
        memcpy(dst, indices, newBytes);
    else
    {
        const uint32_t* source = static_cast<const uint32_t*>(indices);
        // Cutting to 16 bits loses nothing, because SetIndicesComplex refused every value above
        // 65535.
        for (size_t i = 0; i < count; ++i)
            dst[i] = uint16_t(source[i]);
    }
}

void Mesh::SetSubMeshCount(size_t count, bool recalculateBounds)
{
    UnshareMeshData();
    dynamic_array<uint8_t, 16>& buffer = m_SharedData->m_IndexBuffer;
    if (count == 0)
    {
        buffer.clear();
        m_SubMeshes.clear();
        return;
    }
    if (count < m_SubMeshes.size())
    {
        // The first dropped sub-mesh starts where the last kept one ends, so cutting there removes
        // the dropped indices and no others.
        buffer.resize_initialized(size_t(m_SubMeshes[count].firstByte), uint8_t(0));
        m_SubMeshes.resize(count);
        return;
    }
    if (count == m_SubMeshes.size())
        return;
    while (m_SubMeshes.size() < count)
    {
        SubMesh sm;
        sm.topology = kPrimitiveTriangles;
        // New sub-meshes are empty and start at the end of the buffer, which keeps the order and
        // lets SetIndexData grow them in turn.
        sm.firstByte = uint32_t(buffer.size());
        sm.localAABB = AABB::zero;
        m_SubMeshes.push_back(sm);
    }
    if (recalculateBounds)
    {
        RecalculateBoundsInternal();
        NotifyObjectUsers(kDidModifyBounds);
    }
}

// Lays out all sub-meshes in one go for a caller who writes the indices afterwards. Setting them
// one by one would grow the buffer for each. The old sub-meshes and indices are dropped first, so
// a count of 0 leaves the mesh with none.
void Mesh::SetSubMeshIndexCountsForWriting(const uint32_t* counts, size_t count, GfxPrimitiveType topology)
{
    SetSubMeshCount(0, false);
    if (count == 0)
        return;
    if (topology == kPrimitiveTriangles)
        for (size_t i = 0; i < count; ++i)
            if (counts[i] % 3 != 0)
            {
                // The one-by-one path says which count it refuses.
                SetSubMeshCount(count, false);
                // Counts divisible by 3 still take effect on this path; a refused one leaves its
                // sub-mesh empty.
                for (size_t s = 0; s < count; ++s)
                    SetIndicesComplex(nullptr, counts[s], s, topology, kSetIndicesNoCopy | kSetIndicesWholeVertexRange);
                return;
            }
    m_SubMeshes.reserve(count);
    // Running sum of the bytes before each sub-mesh: counts of 6, 3 and 9 start at bytes 0, 12 and
    // 18, and the buffer becomes 36 bytes long.
    uint32_t firstByte = 0;
    for (size_t i = 0; i < count; ++i)
    {
        SubMesh sm;
        sm.topology = topology;
        sm.firstByte = firstByte;
        sm.indexCount = counts[i];
        sm.firstVertex = 0;
        sm.vertexCount = GetVertexCount();
        sm.localAABB = m_LocalAABB;
        m_SubMeshes.push_back(sm);
        firstByte += counts[i] * 2;
    }
    // The contents are undefined until the caller has written every index, so the mesh must not be
    // used before that.
    m_SharedData->m_IndexBuffer.resize_uninitialized(firstByte);
    m_IndicesDirty = true;
    m_CollisionMesh.VertexDataHasChanged();
    m_CachedBonesAABB.clear();
    // Once per sub-mesh, as setting them one by one tells the users.
    for (size_t i = 0; i < count; ++i)
        NotifyObjectUsers(kDidModifyMesh);
}

// Stores the range as given. The sub-mesh index is not checked and must be valid; the bounds are
// not touched.
void Mesh::SetSubMeshVertexRange(size_t subMesh, uint32_t firstVertex, uint32_t vertexCount)
{
    SubMesh& sm = m_SubMeshes[subMesh];
    sm.firstVertex = firstVertex;
    sm.vertexCount = vertexCount;
}

// Appends a triangle list for each strip or quad sub-mesh and records where it lies. The original
// indices and firstByte stay as they are, so the source topology can still be drawn. Sub-meshes
// too short for one triangle or quad, or reaching past the array, are skipped.
void Mesh::ConvertSubMeshesToTriangles(SubMeshContainer& subMeshes, dynamic_array<uint16_t>& indices)
{
    for (SubMesh& sm : subMeshes)
    {
        const bool strip = sm.topology == kPrimitiveTriangleStrip && sm.indexCount >= 3;
        const bool quads = sm.topology == kPrimitiveQuads && sm.indexCount >= 4;
        if ((!strip && !quads) || uint64_t(sm.firstByte) / 2 + sm.indexCount > indices.size())
            continue;
        const size_t start = indices.size();
        // Byte offset of the list about to be appended. For an array of 8 indices that is one
        // sub-mesh of two quads, the list starts at byte 16 and ends up 12 indices long.
        sm.triangleFirstByte = uint32_t(start * 2);
        // Copy the source first: appending may move the array.
        dynamic_array<uint16_t> source(kMemTempAlloc);
        source.assign(indices.begin() + sm.firstByte / 2, indices.begin() + sm.firstByte / 2 + sm.indexCount);
        if (strip)
            Destripify(source.data(), int(source.size()), indices);
        else
            for (size_t q = 0; q + 4 <= source.size(); q += 4)
            {
                const uint16_t corners[6] = {source[q], source[q + 1], source[q + 2], source[q], source[q + 2], source[q + 3]};
                indices.insert(indices.end(), corners, corners + 6);
            }
        // Measured and not computed, since how many indices Destripify adds is known only
        // afterwards.
        sm.triangleIndexCount = uint32_t(indices.size() - start);
    }
}

// ---------------------------------------------------------------------------
// Skinning input and derived geometry

void Mesh::SetBindposes(const Matrix4x4f* poses, size_t count)
{
    UnshareMeshData();
    m_SharedData->m_Skinning.m_BindPose.assign(poses, poses + count);
}

bool Mesh::SetBoneWeights(const BoneInfluence* weights, size_t count)
{
    UnshareMeshData();
    // Everything derived from the old weights goes first: the one- and two-bone influences, the
    // largest bone index, the bone bounds and the device buffers.
    ClearSkinCache();
    if (count > 0)
    {
        // One influence per vertex is required. A refused array leaves the old weights in place;
        // the caches just cleared are built again on demand.
        if (count != GetVertexCount())
        {
            ErrorStringWithInstanceID("Mesh.boneWeights is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.", GetInstanceID());
            return false;
        }
        m_SharedData->m_Skinning.m_Skin.assign(weights, weights + count);
        NotifyObjectUsers(kDidModifyMesh);
    }
    else
    {
        m_SharedData->m_Skinning.m_Skin.clear();
        m_SharedData->m_Skinning.m_Skin.shrink_to_fit();
    }
    // Runs after the weights are in place and re-lays the vertices if the streams wanted now
    // differ from the present ones.
    UpdateVertexFormat();
    return true;
}

void Mesh::CopyIndicesAndSubMeshesFrom(const Mesh& source)
{
    UnshareMeshData();
    m_SharedData->m_IndexBuffer.assign(source.m_SharedData->m_IndexBuffer.begin(), source.m_SharedData->m_IndexBuffer.end());
    m_SubMeshes = source.m_SubMeshes;
    m_VertexColorsSwizzled = source.m_VertexColorsSwizzled;
}

void Mesh::RecalculateNormals()
{
    UnshareMeshData();
    const uint32_t count = GetVertexCount();
    if (count > 0)
    {
        // Adds the normal channel if the mesh has none, since the results are written straight
        // into it.
        const uint32_t mask = GetAvailableChannels() | kVertexChannelBit | (1u << kShaderChannelNormal);
        // Both channels are read or written below as Vector3f, so any other format is converted
        // first; a channel that already fits is left out of the mask.
        const uint32_t reformat = (HasChannelAs(GetVertexData(), kShaderChannelVertex, kChannelFormatFloat, 3) ? 0 : kVertexChannelBit) |
                                  (HasChannelAs(GetVertexData(), kShaderChannelNormal, kChannelFormatFloat, 3) ? 0 : (1u << kShaderChannelNormal));
        ResizeVertices(count, mask, reformat, VertexLayouts::kVertexChannelsDefault);
        TriangleList triangles(kMemTempAlloc);
        // The result is ignored: sub-meshes of lines or points add no triangles, and the normals
        // come from the others.
        GetTriangles(triangles);
        const VertexData& vd = GetVertexData();
        CalculateNormals(StrideIterator<Vector3f>(vd.GetChannelDataPtr(kShaderChannelVertex), vd.GetChannelStride(kShaderChannelVertex)),
                         triangles.data(), int(count), int(triangles.size() / 3),
                         StrideIterator<Vector3f>(vd.GetChannelDataPtr(kShaderChannelNormal), vd.GetChannelStride(kShaderChannelNormal)));
    }
    m_VerticesDirty = true;
    NotifyObjectUsers(kDidModifyMesh);
}

// Makes this mesh a copy of source with positions, normals and tangents transformed. The vertex
// data is copied whole first, so channels that do not depend on the transform carry over, and
// normals and tangents are then changed in place.
void Mesh::CopyTransformed(const Mesh& source, const Matrix4x4f& matrix)
{
    UnshareMeshData();
    const VertexData& src = source.GetVertexData();
    const uint32_t count = src.GetVertexCount();
    {
        // Built aside and swapped in; the previous vertex data goes away with this scope.
        VertexData resized(src, src.GetChannelMask(), src.GetStreamsLayout(), src.GetChannelsLayout());
        m_SharedData->m_VertexData.Swap(resized);
    }
    VertexData& dst = m_SharedData->m_VertexData;
    if (HasChannelAs(src, kShaderChannelVertex, kChannelFormatFloat, 3) && dst.GetDataPtr() != nullptr)
        TransformPoints3x4(matrix, reinterpret_cast<const Vector3f*>(src.GetChannelDataPtr(kShaderChannelVertex)), src.GetChannelStride(kShaderChannelVertex),
                           reinterpret_cast<Vector3f*>(dst.GetChannelDataPtr(kShaderChannelVertex)), dst.GetChannelStride(kShaderChannelVertex), int(count));
    auto normalizeOrZero = [](const Vector3f& v) {
        const float length = Magnitude(v);
        // A vector that the matrix shrinks to almost nothing becomes zero, as dividing by its
        // length would give huge or undefined values.
        return length > 0.00001f ? v / length : Vector3f(0, 0, 0);
    };
    if (HasChannelAs(src, kShaderChannelNormal, kChannelFormatFloat, 3) && dst.GetDataPtr() != nullptr)
    {
        // Normals need the inverse transpose to stay perpendicular under uneven scale. Scaling x
        // by 2 turns the normal direction (1, 1, 0) into (0.5, 1, 0) before it is normalized,
        // where the plain matrix would give (2, 1, 0).
        Matrix3x3f normalMatrix(matrix);
        normalMatrix.InvertTranspose();
        uint8_t* p = dst.GetChannelDataPtr(kShaderChannelNormal);
        for (uint32_t i = 0; i < count; ++i, p += dst.GetChannelStride(kShaderChannelNormal))
        {
            Vector3f n;
            memcpy(&n, p, sizeof(n));
            n = normalizeOrZero(normalMatrix.MultiplyVector3(n));
            memcpy(p, &n, sizeof(n));
        }
    }
    if (HasChannelAs(src, kShaderChannelTangent, kChannelFormatFloat, 4) && dst.GetDataPtr() != nullptr)
    {
        uint8_t* p = dst.GetChannelDataPtr(kShaderChannelTangent);
        for (uint32_t i = 0; i < count; ++i, p += dst.GetChannelStride(kShaderChannelTangent))
        {
            Vector3f t;
            memcpy(&t, p, sizeof(t));
            // A tangent lies along the surface and so takes the matrix itself. Only the first
            // three floats are read and written; the fourth keeps the value copied from the
            // source.
            t = normalizeOrZero(matrix.MultiplyVector3(t));
            memcpy(p, &t, sizeof(t));
        }
    }
    m_SharedData->m_IndexBuffer = source.GetSharedMeshData().m_IndexBuffer;
    m_SubMeshes = source.m_SubMeshes;
    // When both meshes hold the same block, the weights are already there.
    if (&source.GetSharedMeshData() != m_SharedData)
        m_SharedData->m_Skinning.m_Skin = source.GetSharedMeshData().m_Skinning.m_Skin;
    m_VertexColorsSwizzled = source.m_VertexColorsSwizzled;
    m_LocalAABB = source.m_LocalAABB;
    m_VerticesDirty = m_VerticesDirty || src.GetChannelMask() != 0;
    m_IndicesDirty = true;
    m_CollisionMesh.VertexDataHasChanged();
    m_CachedBonesAABB.clear();
    NotifyObjectUsers(kDidModifyMesh);
    // The weights may have been replaced, so the influences and bone index derived from the old
    // ones must go.
    ClearSkinCache();
}
