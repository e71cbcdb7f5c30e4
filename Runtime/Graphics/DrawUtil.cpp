/*
 * Sends meshes, sprites and bufferless geometry to the current GfxDevice. Both DrawMesh overloads
 * set the matrices for the draw and then go through DrawMeshBuffersRaw for each chosen sub-mesh,
 * while the raw mesh functions leave the matrices alone. Sprites, and text meshes on some
 * renderers, are written into the dynamic buffer instead, where the order is GetChunk, fill,
 * ReleaseChunk, DrawChunk. The procedural draws use no mesh and add to the frame statistics here.
 */
#include "Runtime/Graphics/DrawUtil.h"

#include <algorithm>
#include <cstring>
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshBuffers.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Graphics/DeviceColor.h"
#include "Runtime/GfxDevice/DynamicBatching.h"
#include "Runtime/Graphics/RenderingCamera.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
    // Shared body of both DrawMesh overloads: sets view and world, draws, and puts both matrices
    // back. There is no early return between the two, so the restore is reached even when no
    // sub-mesh could be drawn.
    void DrawMeshWithMatrix(const ChannelAssigns& channels, Mesh& mesh, const Matrix4x4f& matrix, TransformType type, int subMesh)
    {
        GfxDevice& device = GetGfxDevice();
        // Held by value, because the device's own matrices are overwritten below.
        const Matrix4x4f savedView = device.GetViewMatrix();
        const Matrix4x4f savedWorld = device.GetWorldMatrix();
        // In the view of the camera being rendered, when there is one.
        Matrix4x4f cameraView;
        if (GetRenderingCamera().GetWorldToCameraMatrix(cameraView))
            device.SetViewMatrix(cameraView);
        device.SetWorldMatrixAndType(matrix, type);
        // A negative index covers the whole range; index 1 gives the range 1 to 2. An index past
        // the end still draws, since DrawMeshBuffersRaw turns it into the last sub-mesh.
        const size_t first = subMesh < 0 ? 0 : static_cast<size_t>(subMesh);
        const size_t end = subMesh < 0 ? mesh.GetSubMeshCount() : first + 1;
        for (size_t i = first; i < end; ++i)
        {
            // Fresh buffers per sub-mesh: drawing one may have uploaded the mesh anew.
            MeshBuffers buffers;
            // Failing to get buffers skips this sub-mesh only; the loop goes on to the next.
            if (mesh.GetMeshBuffers(buffers, channels.GetSourceMap()) && buffers.indexBuffer != nullptr)
                DrawUtil::DrawMeshBuffersRaw(buffers, mesh, channels, static_cast<int>(i), 0);
        }
        device.SetViewMatrix(savedView);
        device.SetWorldMatrix(savedWorld);
    }
}

void DrawUtil::DrawMeshBuffersRaw(const MeshBuffers& buffers, Mesh& mesh, const ChannelAssigns& channels, int subMesh, int)
{
    const size_t count = mesh.GetSubMeshCount();
    // Has to come before the clamp: with no sub-meshes, count - 1 would wrap to the largest size_t
    // and let every index through.
    if (count == 0)
        return;
    // Compared unsigned, so -1 and every other negative index take the last sub-mesh.
    const size_t index = std::min(static_cast<size_t>(static_cast<unsigned>(subMesh)), count - 1);
    GfxDevice& device = GetGfxDevice();
    // Asked at draw time, because the range the mesh returns depends on whether the pass now set
    // uses a tessellation stage.
    const bool tessellation = device.IsShaderActive(kShaderHull) || device.IsShaderActive(kShaderDomain);
    const DrawBuffersRange range = mesh.GetSubMeshDrawBuffersRange(index, tessellation);
    if (range.indexCount == 0)
        return;
    device.DrawBuffers(buffers.indexBuffer, buffers.vertexStreams, buffers.vertexStreamCount, &range, 1, buffers.vertexDecl, channels);
}

void DrawUtil::DrawMeshRaw(const ChannelAssigns& channels, Mesh& mesh, int subMesh, int instanceID, Mesh* additionalStreams)
{
    MeshBuffers buffers;
    // Without buffers for the channels the pass reads, nothing is drawn and no error is reported.
    if (!mesh.GetMeshBuffers(buffers, channels.GetSourceMap(), additionalStreams, false))
        return;
    if (buffers.indexBuffer != nullptr)
        DrawMeshBuffersRaw(buffers, mesh, channels, subMesh, instanceID);
}

void DrawUtil::DrawTextMeshRaw(const ChannelAssigns& channels, Mesh& mesh, unsigned channelMask)
{
    GfxDevice& device = GetGfxDevice();
    // Renderer 18 shares the legacy device's path.
    const int renderer = device.GetRenderer();
    // Other renderers draw the mesh from its own buffers; the two named here copy vertices and
    // indices into the dynamic buffer on every call.
    if (renderer != kGfxRendererOpenGL && renderer != 18)
    {
        MeshBuffers buffers;
        if (mesh.GetMeshBuffers(buffers, channels.GetSourceMap(), nullptr, false) && buffers.indexBuffer != nullptr)
            DrawMeshBuffersRaw(buffers, mesh, channels, 0, 0);
        return;
    }
    // The text mesh's vertices are in the default layout of the mask, so they copy as they are.
    const uint32_t stride = CalculateVertexSize(channelMask, VertexLayouts::kVertexChannelsDefault);
    const uint32_t vertexCount = mesh.GetVertexCount();
    const uint32_t indexCount = mesh.GetTotalIndexCount();
    const uint8_t* sourceVertices = mesh.GetVertexData().GetDataPtr();
    // Tested before GetChunk, so that no chunk is taken and then left without its ReleaseChunk.
    if (sourceVertices == nullptr && vertexCount != 0)
        return;
    DynamicVBO& vbo = device.GetDynamicVBO();
    void* vertices = nullptr;
    void* indices = nullptr;
    if (!vbo.GetChunk(stride, vertexCount, indexCount, kPrimitiveTriangles, &vertices, &indices))
        return;
    std::memcpy(vertices, sourceVertices, size_t(stride) * vertexCount);
    // Indices are 16 bits wide, so 6 of them take 12 bytes. They are copied unchanged, which works
    // because the vertices are copied from the first one on.
    std::memcpy(indices, mesh.GetIndexBuffer().data(), size_t(indexCount) * sizeof(uint16_t));
    vbo.ReleaseChunk(vertexCount, indexCount);
    MeshVertexFormat* format = GetMeshVertexFormatManager().GetDefault(channelMask);
    // A missing format leads to a null declaration, not to a skipped draw.
    vbo.DrawChunk(channels, format != nullptr ? format->GetVertexDeclaration(channelMask, nullptr) : nullptr);
}

void DrawUtil::DrawSpriteRaw(const ChannelAssigns& channels, Sprite& sprite, const ColorRGBAf& color)
{
    const SpriteRenderData& data = sprite.GetRenderData();
    if (data.indices.empty())
        return;
    GfxDevice& device = GetGfxDevice();
    // The mask follows from the channels the pass reads. Stride, TransformSprite and the vertex
    // format all use this one mask, so they must change together or the vertices would be read at
    // wrong offsets.
    const uint32_t mask = CalculateSpriteChannelMask(channels);
    const uint32_t stride = CalculateVertexSize(mask, VertexLayouts::kVertexChannelsDefault);
    const uint32_t vertexCount = uint32_t(data.vertices.size()), indexCount = uint32_t(data.indices.size());
    DynamicVBO& vbo = device.GetDynamicVBO();
    void* vertices = nullptr;
    void* indices = nullptr;
    // Both pointers are usable only after a successful GetChunk, and must be filled before
    // ReleaseChunk hands the data over.
    if (!vbo.GetChunk(stride, vertexCount, indexCount, kPrimitiveTriangles, &vertices, &indices))
        return;
    // The tint follows the colour space like every other vertex colour.
    TransformSprite(static_cast<uint8_t*>(vertices), static_cast<uint16_t*>(indices), mask, nullptr, data.vertices.data(), vertexCount,
                    data.indices.data(), indexCount, GetDeviceColor(color, device), 0);
    vbo.ReleaseChunk(vertexCount, indexCount);
    MeshVertexFormat* format = GetMeshVertexFormatManager().GetDefault(mask);
    vbo.DrawChunk(channels, format != nullptr ? format->GetVertexDeclaration(channels.GetSourceMap(), nullptr) : nullptr);
}

void DrawUtil::DrawMesh(const ChannelAssigns& channels, Mesh& mesh, const Vector3f& position, const Quaternionf& rotation, int subMesh)
{
    Matrix4x4f matrix;
    // Built from translation and rotation alone, which is why kScaleNone can be passed on.
    matrix.SetTR(position, rotation);
    DrawMeshWithMatrix(channels, mesh, matrix, kScaleNone, subMesh);
}

void DrawUtil::DrawMesh(const ChannelAssigns& channels, Mesh& mesh, const Matrix4x4f& matrix, int subMesh)
{
    DrawMeshWithMatrix(channels, mesh, matrix, kScaleUniform, subMesh);
}

void DrawUtil::DrawProcedural(GfxPrimitiveType topology, int vertexCount, int instanceCount)
{
    // Only two or more instances need the capability; a count of 1 draws on any device.
    if (instanceCount >= 2 && !gGraphicsCaps.hasInstancing)
    {
        ErrorString("Can't do instanced Graphics.DrawProcedural");
        return;
    }
    GfxDevice& device = GetGfxDevice();
    device.DrawNullGeometry(topology, vertexCount, instanceCount);
    GfxDeviceStats& stats = device.GetFrameStats();
    // The draw has already been issued; only the counting depends on this test.
    if (!stats.IsGatheringStats())
        return;
    GfxDeviceStats::DrawStats& draw = stats.GetDrawStats();
    const int elements = vertexCount * instanceCount;
    ++draw.calls;
    ++draw.batches;
    draw.tris += elements;
    draw.trisSent += elements;
    draw.verts += elements;
}

void DrawUtil::DrawProceduralIndirect(GfxPrimitiveType topology, ComputeBufferID buffer, unsigned argsOffset)
{
    // The instance count comes from the argument buffer and is not known here, so instancing is
    // required whatever it turns out to be.
    if (!gGraphicsCaps.hasInstancing || !gGraphicsCaps.hasComputeShaders)
    {
        ErrorString("Can't do indirect Graphics.DrawProcedural");
        return;
    }
    // Checked after the capabilities, so a device without support reports that first, even when
    // the buffer is invalid too.
    if (!buffer.IsValid())
    {
        ErrorString("Graphics.DrawProcedural with invalid buffer");
        return;
    }
    GfxDevice& device = GetGfxDevice();
    device.DrawNullGeometryIndirect(topology, buffer, argsOffset);
    GfxDeviceStats& stats = device.GetFrameStats();
    if (!stats.IsGatheringStats())
        return;
    // The counts live on the GPU: one of each.
    GfxDeviceStats::DrawStats& draw = stats.GetDrawStats();
    ++draw.calls;
    ++draw.batches;
    ++draw.tris;
    ++draw.trisSent;
    ++draw.verts;
}
