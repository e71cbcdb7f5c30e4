// The client's render state, resources, render targets, draws and compute.

#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxBuffers.h"
#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/threaded/ThreadedVertexDeclarationCache.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/TransformType.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/dynamic_array.h"
#include "Runtime/Utilities/Word.h"

// ---------------------------------------------------------------------------
// Render state

// Not made from its line: an unchanged value is not sent, and the client keeps it for its projection.
void GfxDeviceClient::SetInvertProjectionMatrix(bool enable)
{
    if (enable == m_InvertProjectionMatrix)
        return;
    GfxDevice::SetInvertProjectionMatrix(enable);
    Carry<kWorkerCmd_SetInvertProjectionMatrix>(enable);
}

// Not made from its line: the client keeps the bias, as every device does.
void GfxDeviceClient::SetGlobalDepthBias(float factor, float units)
{
    m_GlobalDepthBias = factor;
    m_GlobalSlopeDepthBias = units;
    Carry<kWorkerCmd_SetGlobalDepthBias>(factor, units);
}

// Not made from its line: the client keeps the matrix its getters answer.
void GfxDeviceClient::SetWorldMatrix(const Matrix4x4f& matrix)
{
    m_WorldViewDirty = true;
    m_World = matrix;
    Carry<kWorkerCmd_SetWorldMatrix>(matrix);
}

// Not made from its line: the client keeps the built-in values shader values are made from.
void GfxDeviceClient::SetViewMatrix(const Matrix4x4f& matrix)
{
    m_WorldViewDirty = true;
    // The built-in values the main thread prepares shader values from.
    m_BuiltinParamValues.SetMatrixParam(kShaderMatView, matrix);
    m_BuiltinParamValues.SetMatrixParam(kShaderMatViewProj, m_BuiltinParamValues.GetMatrixParam(kShaderMatProj) * matrix);
    m_World.SetIdentity();
    Carry<kWorkerCmd_SetViewMatrix>(matrix);
}

// Not made from its line: the client keeps the matrix and the device form of it.
void GfxDeviceClient::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_Projection = matrix;
    Matrix4x4f& device = m_BuiltinParamValues.GetWritableMatrixParam(kShaderMatProj);
    device = matrix;
    // Only computes: asked of the real device from the main thread.
    if (m_RealDevice != nullptr)
        m_RealDevice->CalculateDeviceProjectionMatrix(device, m_UsesOpenGLTextureCoords, m_InvertProjectionMatrix);
    Carry<kWorkerCmd_SetProjectionMatrix>(matrix);
}

const Matrix4x4f& GfxDeviceClient::GetViewMatrix() const
{
    return m_BuiltinParamValues.GetMatrixParam(kShaderMatView);
}

const Matrix4x4f& GfxDeviceClient::GetDeviceProjectionMatrix() const
{
    return m_BuiltinParamValues.GetMatrixParam(kShaderMatProj);
}

const Matrix4x4f& GfxDeviceClient::GetWorldViewMatrix() const
{
    if (m_WorldViewDirty)
    {
        m_WorldView = GetViewMatrix() * m_World;
        m_WorldViewDirty = false;
    }
    return m_WorldView;
}

// Not made from its line: a recording notes where the fog values are, to patch them when called.
void GfxDeviceClient::EnableFFFog(const GfxFogParams& fog)
{
    m_FogParams = fog;
    if (CallsRealDevice<kWorkerCmd_EnableFFFog>())
        return m_RealDevice->EnableFFFog(fog);
    WriteCommand(kWorkerCmd_EnableFFFog);
    if (m_RecordDepth != 0)
        m_CurrentContext->fogParamsOffset = int(m_CommandQueue->GetCurrentSize());
    Write(fog);
}

// Not made from its line: a recording notes that fog was switched off, to patch it when called.
void GfxDeviceClient::DisableFFFog()
{
    // As the devices keep it: switched off fog has no density either.
    if (m_FogParams.mode != 0)
        m_FogParams.density = 0.0f;
    m_FogParams.mode = 0;
    if (CallsRealDevice<kWorkerCmd_DisableFFFog>())
        return m_RealDevice->DisableFFFog();
    if (m_RecordDepth != 0)
        m_CurrentContext->fogParamsOffset = -2;
    WriteCall<kWorkerCmd_DisableFFFog>();
}

// Not made from its line: lights past the eighth are dropped, and the client keeps the light values.
void GfxDeviceClient::SetLight(int light, const GfxVertexLight& data)
{
    if (light > 7)
        return;
    SetupVertexLightParams(light, data);
    Carry<kWorkerCmd_SetLight>(light, data);
}

// ---------------------------------------------------------------------------
// Buffers

void GfxDeviceClient::WriteRecordCommand(WorkerCommand command, void* record, bool submit)
{
    WriteCommand(command);
    Write<void*>(record);
    if (submit)
        SubmitCommands();
}

namespace
{
    template<class Record> void StoreBufferUpdate(Record* record, GfxBufferMode mode, GfxBufferLabel label, size_t size)
    {
        record->mode = mode;
        record->m_Label = label;
        record->size = size;
        record->m_Size = (uint32_t)size;
    }

    template<class Record> void* BeginClientStaging(Record* record, size_t offset, size_t size)
    {
        // Offset and size 0: the whole buffer.
        if (offset == 0 && size == 0)
            size = (size_t)record->size;
        record->staging = ORLIM_MALLOC_ALIGNED(kMemGfxThread, size > 0 ? size : 1, 32);
        record->stagingOffset = offset;
        record->stagingSize = size;
        return record->staging;
    }

    template<class Record> void FreeClientStaging(Record* record)
    {
        if (record->staging != nullptr)
            ORLIM_FREE(kMemGfxThread, record->staging);
        record->staging = nullptr;
        record->stagingOffset = 0;
        record->stagingSize = 0;
    }
}

template<class Record> void GfxDeviceClient::EndStagedWrite(Record* record, size_t bytesWritten, WorkerCommand command)
{
    if (bytesWritten != 0)
    {
        WriteCommand(command);
        GfxCmdBufferWrite write = {record, record->stagingOffset, (uint64_t)bytesWritten};
        Write(write);
        WriteBufferData(record->staging, bytesWritten, false);
    }
    FreeClientStaging(record);
}

// Not made from its line: the client's hook sees the new record before any command.
IndexBuffer* GfxDeviceClient::CreateIndexBuffer()
{
    ThreadedIndexBuffer* record = ORLIM_NEW_ALIGNED(ThreadedIndexBuffer, kMemGfxThread, 16)();
    OnCreateIndexBuffer(record);
    if (CallsRealDevice<kWorkerCmd_CreateIndexBuffer>())
        record->real = m_RealDevice->CreateIndexBuffer();
    else
        WriteRecordCommand(kWorkerCmd_CreateIndexBuffer, record, true);
    return record;
}

// Not made from its line: the client's hook sees the new record before any command.
VertexBuffer* GfxDeviceClient::CreateVertexBuffer()
{
    ThreadedVertexBuffer* record = ORLIM_NEW_ALIGNED(ThreadedVertexBuffer, kMemGfxThread, 16)();
    OnCreateVertexBuffer(record);
    if (CallsRealDevice<kWorkerCmd_CreateVertexBuffer>())
        record->real = m_RealDevice->CreateVertexBuffer();
    else
        WriteRecordCommand(kWorkerCmd_CreateVertexBuffer, record, true);
    return record;
}

// Made from its line but for the client's first step (nor the vertex one): the record keeps the
// buffer's size for staged writes.
void GfxDeviceClient::UpdateIndexBuffer(IndexBuffer* buffer, GfxBufferMode mode, GfxBufferLabel label, size_t size, const void* data,
                                        unsigned flags)
{
    StoreBufferUpdate(static_cast<ThreadedIndexBuffer*>(buffer), mode, label, size);
    Carry<kWorkerCmd_UpdateIndexBuffer>(buffer, mode, label, size, data, flags);
}

void GfxDeviceClient::UpdateVertexBuffer(VertexBuffer* buffer, GfxBufferMode mode, GfxBufferLabel label, size_t size, const void* data,
                                         unsigned flags)
{
    StoreBufferUpdate(static_cast<ThreadedVertexBuffer*>(buffer), mode, label, size);
    Carry<kWorkerCmd_UpdateVertexBuffer>(buffer, mode, label, size, data, flags);
}

void* GfxDeviceClient::BeginWriteIndices(IndexBuffer* buffer, size_t offset, size_t size)
{
    ThreadedIndexBuffer* record = static_cast<ThreadedIndexBuffer*>(buffer);
    if (CallsRealDevice<kWorkerCmd_WriteIndices>())
        return m_RealDevice->BeginWriteIndices(record->real, offset, size);
    return BeginClientStaging(record, offset, size);
}

// Not made from its line (nor the vertex one): the block is the client's staging copy, freed here.
void GfxDeviceClient::EndWriteIndices(IndexBuffer* buffer, size_t bytesWritten)
{
    ThreadedIndexBuffer* record = static_cast<ThreadedIndexBuffer*>(buffer);
    if (CallsRealDevice<kWorkerCmd_WriteIndices>())
        return m_RealDevice->EndWriteIndices(record->real, bytesWritten);
    EndStagedWrite(record, bytesWritten, kWorkerCmd_WriteIndices);
}

void* GfxDeviceClient::BeginWriteVertices(VertexBuffer* buffer, size_t offset, size_t size)
{
    ThreadedVertexBuffer* record = static_cast<ThreadedVertexBuffer*>(buffer);
    if (CallsRealDevice<kWorkerCmd_WriteVertices>())
        return m_RealDevice->BeginWriteVertices(record->real, offset, size);
    return BeginClientStaging(record, offset, size);
}

void GfxDeviceClient::EndWriteVertices(VertexBuffer* buffer, size_t bytesWritten)
{
    ThreadedVertexBuffer* record = static_cast<ThreadedVertexBuffer*>(buffer);
    if (CallsRealDevice<kWorkerCmd_WriteVertices>())
        return m_RealDevice->EndWriteVertices(record->real, bytesWritten);
    EndStagedWrite(record, bytesWritten, kWorkerCmd_WriteVertices);
}

// Not made from its line: the client's hook sees the record go, and the record is freed after the real buffer.
void GfxDeviceClient::DeleteIndexBuffer(IndexBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    ThreadedIndexBuffer* record = static_cast<ThreadedIndexBuffer*>(buffer);
    OnDeleteIndexBuffer(record);
    // Serializing: the worker deletes the real buffer and then the record.
    if (!CallsRealDevice<kWorkerCmd_DeleteIndexBuffer>())
        return WriteRecordCommand(kWorkerCmd_DeleteIndexBuffer, record, true);
    m_RealDevice->DeleteIndexBuffer(record->real);
    ORLIM_DELETE(record, kMemGfxThread);
}

// Not made from its line: the client's hook sees the record go, and the record is freed after the real buffer.
void GfxDeviceClient::DeleteVertexBuffer(VertexBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    ThreadedVertexBuffer* record = static_cast<ThreadedVertexBuffer*>(buffer);
    OnDeleteVertexBuffer(record);
    if (!CallsRealDevice<kWorkerCmd_DeleteVertexBuffer>())
        return WriteRecordCommand(kWorkerCmd_DeleteVertexBuffer, record, true);
    m_RealDevice->DeleteVertexBuffer(record->real);
    ORLIM_DELETE(record, kMemGfxThread);
}

// Not made from its line: answered from the client's cache of declarations; each one is made once.
VertexDeclaration* GfxDeviceClient::GetVertexDeclaration(const VertexChannelsInfo& declKey)
{
    ThreadedVertexDeclaration* record = static_cast<ThreadedVertexDeclaration*>(m_DeclarationCache->GetVertexDecl(declKey));
    if (record->created)
        return record;
    if (!CallsRealDevice<kWorkerCmd_GetVertexDeclaration>())
    {
        WriteCommand(kWorkerCmd_GetVertexDeclaration);
        Write<void*>(record);
        Write(declKey);
        SubmitCommands();
    }
    else
        record->real = m_RealDevice->GetVertexDeclaration(declKey);
    record->created = true;
    return record;
}

// ---------------------------------------------------------------------------
// Render surfaces and targets

// Not made from its line: the record keeps the surface's description the client answers from.
RenderSurfaceHandle GfxDeviceClient::CreateRenderColorSurface(TextureID texture, int width, int height, int samples, int depth,
                                                              TextureDimension dim, RenderTextureFormat format, unsigned flags)
{
    ClientDeviceRenderSurface* record = ORLIM_NEW(ClientDeviceRenderSurface, kMemGfxThread)();
    record->textureID = texture;
    record->width = width;
    record->height = height;
    record->samples = samples;
    record->flags = flags;
    record->dimension = dim;
    record->colorSurface = true;
    if (CallsRealDevice<kWorkerCmd_CreateRenderColorSurface>())
        record->real = m_RealDevice->CreateRenderColorSurface(texture, width, height, samples, depth, dim, format, flags).object;
    else
    {
        struct Payload
        {
            TextureID texture;
            int32_t width, height, samples, depth, dimension, format;
            uint32_t flags;
            int32_t padding;
        } p = {texture, width, height, samples, depth, (int32_t)dim, (int32_t)format, flags, 0};
        WriteCommand(kWorkerCmd_CreateRenderColorSurface);
        Write<void*>(record);
        Write(p);
    }
    return RenderSurfaceHandle(record);
}

// Not made from its line: the record keeps the surface's description the client answers from.
RenderSurfaceHandle GfxDeviceClient::CreateRenderDepthSurface(TextureID texture, int width, int height, int samples, TextureDimension dim,
                                                              DepthBufferFormat depthFormat, unsigned flags)
{
    ClientDeviceRenderSurface* record = ORLIM_NEW(ClientDeviceRenderSurface, kMemGfxThread)();
    record->textureID = texture;
    record->width = width;
    record->height = height;
    record->samples = samples;
    record->flags = flags;
    record->dimension = dim;
    record->depthFormat = depthFormat;
    if (CallsRealDevice<kWorkerCmd_CreateRenderDepthSurface>())
        record->real = m_RealDevice->CreateRenderDepthSurface(texture, width, height, samples, dim, depthFormat, flags).object;
    else
    {
        struct Payload
        {
            TextureID texture;
            int32_t width, height, samples, dimension, format;
            uint32_t flags;
        } p = {texture, width, height, samples, (int32_t)dim, (int32_t)depthFormat, flags};
        WriteCommand(kWorkerCmd_CreateRenderDepthSurface);
        Write<void*>(record);
        Write(p);
    }
    return RenderSurfaceHandle(record);
}

// Not made from its line: back-buffer records stay, and an active surface gives way to the screen first.
void GfxDeviceClient::DestroyRenderSurface(RenderSurfaceHandle& surface)
{
    if (!surface.IsValid())
        return;
    ClientDeviceRenderSurface* record = static_cast<ClientDeviceRenderSurface*>(surface.object);
    // The back buffer's records live as long as the client, as the real device's back
    // buffer does: destroying one would leave the client pointing at a freed record.
    if (record->backBuffer)
        return;
    // Drawing falls back to the screen, as the real device does when it destroys an active
    // surface: the active records never name a freed one.
    bool active = m_ActiveDepth == record;
    for (int i = 0; i < kMaxSupportedRenderTargets; ++i)
        active = active || m_ActiveColor[i] == record;
    if (active)
    {
        for (ClientDeviceRenderSurface*& color : m_ActiveColor)
            color = nullptr;
        m_ActiveColor[0] = m_BackBufferColorRecord;
        m_ActiveDepth = m_BackBufferDepthRecord;
        m_ActiveColorCount = 1;
    }
    if (!CallsRealDevice<kWorkerCmd_DestroyRenderSurface>())
    {
        WriteCommand(kWorkerCmd_DestroyRenderSurface);
        Write<void*>(record);
    }
    else
    {
        RenderSurfaceHandle real(record->real);
        m_RealDevice->DestroyRenderSurface(real);
        ORLIM_DELETE(record, kMemGfxThread);
    }
    surface.Reset();
}

RenderSurfaceHandle GfxDeviceClient::GetActiveRenderColorSurface(int index)
{
    if (index < 0 || index >= kMaxSupportedRenderTargets)
        return RenderSurfaceHandle();
    return RenderSurfaceHandle(m_ActiveColor[index]);
}

// Not made from its line: the client first mirrors the active targets its getters answer
// and checks the sizes; the set-up then crosses as its line says.
void GfxDeviceClient::SetRenderTargets(const GfxRenderTargetSetup& setup)
{
    int count = setup.colorCount < kMaxSupportedRenderTargets ? setup.colorCount : kMaxSupportedRenderTargets;
    for (int i = 0; i < kMaxSupportedRenderTargets; ++i)
        m_ActiveColor[i] = i < count ? static_cast<ClientDeviceRenderSurface*>(setup.color[i].object) : nullptr;
    m_ActiveDepth = static_cast<ClientDeviceRenderSurface*>(setup.depth.object);
    m_ActiveColorCount = count;
    SetActiveCubemapFace(setup.cubemapFace);
    ClientDeviceRenderSurface* color = m_ActiveColor[0];
    if (color != nullptr && !color->backBuffer && m_ActiveDepth != nullptr &&
        (m_ActiveDepth->width != color->width || m_ActiveDepth->height != color->height))
        ErrorString("Dimensions of color surface does not match dimensions of depth surface");
    Carry<kWorkerCmd_SetRenderTargets>(setup);
}

// ---------------------------------------------------------------------------
// Immediate mode and draws

// Not made from its line: it batches the stream sources and ranges as arrays after the payload,
// each stream's buffer record resolved by the worker.
void GfxDeviceClient::DrawBuffers(IndexBuffer* indexBuf, const VertexStreamSource* vertexStreams, int vertexStreamCount,
                                  const DrawBuffersRange* drawRanges, int drawRangeCount, VertexDeclaration* vertexDecl,
                                  const ChannelAssigns& channels)
{
    if (vertexStreamCount > (int)kMaxVertexStreams || vertexStreamCount < 0 || drawRangeCount < 0)
    {
        ErrorString("DrawBuffers: more vertex streams than a draw takes");
        return;
    }
    if (CallsRealDevice<kWorkerCmd_DrawBuffers>())
    {
        VertexStreamSource streams[kMaxVertexStreams];
        for (int i = 0; i < vertexStreamCount; ++i)
        {
            streams[i].buffer = RealOf(vertexStreams[i].buffer);
            streams[i].stride = vertexStreams[i].stride;
        }
        return m_RealDevice->DrawBuffers(RealOf(indexBuf), streams, vertexStreamCount, drawRanges, drawRangeCount, RealOf(vertexDecl),
                                         channels);
    }
    GfxCmdDrawBuffers header;
    header.indexBuffer = indexBuf;
    header.streamCount = vertexStreamCount;
    header.rangeCount = drawRangeCount;
    header.declaration = vertexDecl;
    header.channels = channels;
    header.padding = 0;
    WriteCommand(kWorkerCmd_DrawBuffers);
    Write(header);
    for (int i = 0; i < vertexStreamCount; ++i)
        Write(GfxCmdStreamEntry{vertexStreams[i].buffer, vertexStreams[i].stride, 0});
    if (drawRangeCount > 0)
        memcpy(m_CommandQueue->GetWriteDataPointer(drawRangeCount * (uint32_t)sizeof(DrawBuffersRange), 4), drawRanges,
               drawRangeCount * sizeof(DrawBuffersRange));
    SubmitCommands();
}

// Not made from its line: batching state laid out by hand, the declaration resolved on the render thread.
void GfxDeviceClient::BeginDynamicBatching(const ChannelAssigns& shaderChannels, unsigned channelMask, unsigned stride,
                                           VertexDeclaration* vertexDecl, size_t maxVertices, size_t maxIndices, GfxPrimitiveType topology)
{
    if (CallsRealDevice<kWorkerCmd_BeginDynamicBatching>())
        return m_RealDevice->BeginDynamicBatching(shaderChannels, channelMask, stride, RealOf(vertexDecl), maxVertices, maxIndices, topology);
    GfxCmdBeginDynamicBatching begin = {};
    begin.channels = shaderChannels;
    begin.availableChannels = channelMask;
    begin.stride = stride;
    begin.declaration = vertexDecl;
    begin.maxVertices = maxVertices;
    begin.maxIndices = maxIndices;
    begin.topology = topology;
    WriteCommand(kWorkerCmd_BeginDynamicBatching);
    Write(begin);
}

// Not made from its line: the mesh's data is read by address later, and the count is answered at once.
unsigned GfxDeviceClient::DynamicBatchMesh(const Matrix4x4f& matrix, const VertexBufferData& vertices, unsigned firstVertex,
                                           unsigned vertexCount, const uint16_t* indices, unsigned indexCount, GfxTransformVerticesFlags flags)
{
    if (CallsRealDevice<kWorkerCmd_DynamicBatchMesh>())
        return m_RealDevice->DynamicBatchMesh(matrix, vertices, firstVertex, vertexCount, indices, indexCount, flags);
    // The mesh's data is read by address when the render thread gets to it.
    GfxCmdDynamicBatchMesh mesh;
    memcpy(mesh.matrix, &matrix, sizeof(mesh.matrix));
    memcpy(mesh.vertices, &vertices, sizeof(mesh.vertices));
    mesh.firstVertex = firstVertex;
    mesh.vertexCount = vertexCount;
    mesh.indices = indices;
    mesh.indexCount = indexCount;
    mesh.transformFlags = flags;
    WriteCommand(kWorkerCmd_DynamicBatchMesh);
    Write(mesh);
    SubmitCommands();
    return vertexCount;
}

// Not made from its line: two counted arrays, the billboards by address.
void GfxDeviceClient::DynamicBatchBillboards(const Billboard* const* billboards, int count, float* sizes, int sizeCount)
{
    if (CallsRealDevice<kWorkerCmd_DynamicBatchBillboards>())
        return m_RealDevice->DynamicBatchBillboards(billboards, count, sizes, sizeCount);
    WriteCommand(kWorkerCmd_DynamicBatchBillboards);
    Write<int32_t>(count);
    for (int i = 0; i < count; ++i)
        Write<const void*>(billboards[i]);
    Write<int32_t>(sizeCount);
    for (int i = 0; i < sizeCount; ++i)
        Write<float>(sizes[i]);
}

// Not made from its line: the sprite is laid out by hand, its vertices read by address later.
void GfxDeviceClient::DynamicBatchSprite(const Matrix4x4f* matrix, const SpriteVertex* vertices, unsigned vertexCount,
                                         const uint16_t* indices, unsigned indexCount, ColorRGBA32 color)
{
    if (CallsRealDevice<kWorkerCmd_DynamicBatchSprite>())
        return m_RealDevice->DynamicBatchSprite(matrix, vertices, vertexCount, indices, indexCount, color);
    GfxCmdDynamicBatchSprite sprite = {};
    memcpy(sprite.matrix, matrix, sizeof(sprite.matrix));
    sprite.vertices = vertices;
    sprite.vertexCount = vertexCount;
    sprite.indices = indices;
    sprite.indexCount = indexCount;
    memcpy(&sprite.color, &color, sizeof(sprite.color));
    WriteCommand(kWorkerCmd_DynamicBatchSprite);
    Write(sprite);
    SubmitCommands();
}

// Not made from its line: the instructions name buffer records, resolved to the real buffers on the side that runs the jobs.
void GfxDeviceClient::ScheduleGeometryJobsInternal(GeometryJobFunc job, const GeometryJobInstruction* instructions, unsigned count)
{
    if (CallsRealDevice<kWorkerCmd_ScheduleGeometryJobs>())
    {
        // The real device maps its own buffers, not the records handed out here.
        dynamic_array<GeometryJobInstruction> real(kMemTempAlloc);
        real.assign(instructions, instructions + count);
        for (GeometryJobInstruction& instruction : real)
            instruction.vertexBuffer = RealOf(static_cast<VertexBuffer*>(instruction.vertexBuffer));
        return m_RealDevice->GetGeometryJobTasks().ScheduleGeometryJobs(*m_RealDevice, job, real.data(), count, false);
    }
    WriteCommand(kWorkerCmd_ScheduleGeometryJobs);
    Write<void*>((void*)job);
    Write<int32_t>((int32_t)count);
    for (unsigned i = 0; i < count; ++i)
        Write(instructions[i]);
    SubmitCommands();
}

// Not made from its line: the fence id is the client's own, forgotten here and sent as its task index.
void GfxDeviceClient::SyncGeometryJob(UniqueSmallID fence)
{
    // Ids are this device's: the real one's generator never saw them.
    if (!m_GeometryJobIdMap.Exists(fence))
        return;
    m_GeometryJobIdMap.DestroyID(fence);
    const unsigned index = fence & GeometryJobTasks::kTaskIndexMask;
    if (CallsRealDevice<kWorkerCmd_SyncGeometryJob>())
        return m_RealDevice->GetGeometryJobTasks().SyncGeometryJob(*m_RealDevice, index);
    WriteCommand(kWorkerCmd_SyncGeometryJob);
    Write<int32_t>((int32_t)index);
}

// Not made from its line: the client forgets its fence ids first.
void GfxDeviceClient::EndGeometryJobFrame()
{
    m_GeometryJobIdMap.DestroyAllIndices();
    if (CallsRealDevice<kWorkerCmd_EndGeometryJobFrame>())
        return m_RealDevice->GetGeometryJobTasks().EndGeometryJobFrame(*m_RealDevice);
    WriteCommand(kWorkerCmd_EndGeometryJobFrame);
    SubmitCommands();
}

// Not made from its line: no device call; the render thread drops the counted reference after what came before.
void GfxDeviceClient::ReleaseSharedMeshData(ThreadSharedObject* data)
{
    if (CallsRealDevice<kWorkerCmd_ReleaseSharedMeshData>())
        return m_RealDevice->ReleaseSharedMeshData(data);
    WriteCommand(kWorkerCmd_ReleaseSharedMeshData);
    Write<const void*>(data);
}

// Not made from its line: no device call; the render thread drops the counted reference after what came before.
void GfxDeviceClient::ReleaseSharedTextureData(ThreadSharedObject* data)
{
    if (CallsRealDevice<kWorkerCmd_ReleaseSharedTextureData>())
        return m_RealDevice->ReleaseSharedTextureData(data);
    WriteCommand(kWorkerCmd_ReleaseSharedTextureData);
    Write<const void*>(data);
}

// Not made from its line: the client allocates the record it hands out before the real buffer exists; a line only carries what the caller passes.
GPUSkinPoseBuffer* GfxDeviceClient::CreateGPUSkinPoseBuffer()
{
    ThreadedGPUSkinPoseBuffer* record = ORLIM_NEW_ALIGNED(ThreadedGPUSkinPoseBuffer, kMemGfxThread, 16)();
    if (CallsRealDevice<kWorkerCmd_CreateGPUSkinPoseBuffer>())
    {
        record->real = m_RealDevice->CreateGPUSkinPoseBuffer();
        return record;
    }
    WriteCommand(kWorkerCmd_CreateGPUSkinPoseBuffer);
    Write<void*>(record);
    SubmitCommands();
    return record;
}

// Not made from its line: the record is freed after the real buffer, on the side that deletes it.
void GfxDeviceClient::DeleteGPUSkinPoseBuffer(GPUSkinPoseBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    ThreadedGPUSkinPoseBuffer* record = static_cast<ThreadedGPUSkinPoseBuffer*>(buffer);
    if (!CallsRealDevice<kWorkerCmd_DeleteGPUSkinPoseBuffer>())
    {
        // The worker deletes the real buffer and frees the record.
        WriteCommand(kWorkerCmd_DeleteGPUSkinPoseBuffer);
        Write<void*>(record);
        SubmitCommands();
        return;
    }
    if (record->real != nullptr)
        m_RealDevice->DeleteGPUSkinPoseBuffer(record->real);
    ORLIM_DELETE(record, kMemGfxThread);
}

// Not made from its line: a null buffer or a negative count sends nothing, and the record keeps the count.
void GfxDeviceClient::UpdateSkinPoseBuffer(GPUSkinPoseBuffer* buffer, const Matrix4x4f* boneMatrices, int boneCount)
{
    if (buffer == nullptr || boneCount < 0)
        return;
    ThreadedGPUSkinPoseBuffer* record = static_cast<ThreadedGPUSkinPoseBuffer*>(buffer);
    record->boneCount = boneCount;
    Carry<kWorkerCmd_UpdateSkinPoseBuffer>(record, boneMatrices, boneCount);
}

// ---------------------------------------------------------------------------
// Compute

// Not made from its line: the code is streamed after the record, and the list is marked not recordable.
ComputeProgramHandle GfxDeviceClient::CreateComputeProgram(const uint8_t* code, size_t codeSize)
{
    m_CurrentContext->notRecordable = true;
    ClientDeviceComputeProgram* holder = ORLIM_NEW_ALIGNED(ClientDeviceComputeProgram, kMemGfxThread, 16)();
    if (CallsRealDevice<kWorkerCmd_CreateComputeProgram>())
        holder->real = m_RealDevice->CreateComputeProgram(code, codeSize);
    else
    {
        WriteCommand(kWorkerCmd_CreateComputeProgram);
        Write<void*>(holder);
        Write<uint64_t>(codeSize);
        m_CommandQueue->WriteStreamingData(code, (uint32_t)codeSize, 4, kGfxStreamChunkSize);
    }
    return ComputeProgramHandle(holder);
}

// Not made from its line: the record is freed after the real program, on the side that deletes it.
void GfxDeviceClient::DestroyComputeProgram(ComputeProgramHandle& program)
{
    if (!program.IsValid())
        return;
    ClientDeviceComputeProgram* holder = static_cast<ClientDeviceComputeProgram*>(program.object);
    if (!CallsRealDevice<kWorkerCmd_DestroyComputeProgram>())
    {
        WriteCommand(kWorkerCmd_DestroyComputeProgram);
        Write<void*>(holder);
    }
    else
    {
        m_RealDevice->DestroyComputeProgram(holder->real);
        ORLIM_DELETE(holder, kMemGfxThread);
    }
    program.Reset();
}

// Not made from its line: an invalid program sends nothing.
void GfxDeviceClient::SetComputeProgram(ComputeProgramHandle program)
{
    if (!program.IsValid())
        return;
    Carry<kWorkerCmd_SetComputeProgram>(program);
}

// Not made from its line: an invalid program sends nothing.
void GfxDeviceClient::DispatchComputeProgram(ComputeProgramHandle program, unsigned threadGroupsX, unsigned threadGroupsY,
                                             unsigned threadGroupsZ)
{
    if (!program.IsValid())
        return;
    Carry<kWorkerCmd_DispatchComputeProgram>(program, threadGroupsX, threadGroupsY, threadGroupsZ);
}

namespace
{
    bool ComputeCountFits(unsigned count, const char* operation)
    {
        if (count <= kGfxMaxComputeSlots)
            return true;
        ErrorString(Format("%s: at most %d constant buffers or resources in one call", operation, (int)kGfxMaxComputeSlots));
        return false;
    }
}

// Not made from its line: a counted array of records, made and handed out by the client.
void GfxDeviceClient::CreateComputeConstantBuffers(unsigned count, const uint32_t* sizes, ConstantBufferHandle* outCBs)
{
    if (!ComputeCountFits(count, "CreateComputeConstantBuffers"))
        return;
    for (unsigned i = 0; i < count; ++i)
    {
        ClientDeviceConstantBuffer* record = ORLIM_NEW_ALIGNED(ClientDeviceConstantBuffer, kMemGfxThread, 16)();
        record->size = sizes[i];
        outCBs[i] = ConstantBufferHandle(record);
    }
    if (!CallsRealDevice<kWorkerCmd_CreateComputeConstantBuffers>())
    {
        WriteCommand(kWorkerCmd_CreateComputeConstantBuffers);
        Write<uint32_t>(count);
        for (unsigned i = 0; i < count; ++i)
            Write<void*>(outCBs[i].object);
        return;
    }
    ConstantBufferHandle local[kGfxMaxComputeSlots];
    m_RealDevice->CreateComputeConstantBuffers(count, sizes, local);
    for (unsigned i = 0; i < count; ++i)
        static_cast<ClientDeviceConstantBuffer*>(outCBs[i].object)->real = local[i];
}

// Not made from its line: a counted array of records, freed after the real buffers.
void GfxDeviceClient::DestroyComputeConstantBuffers(unsigned count, ConstantBufferHandle* cbs)
{
    if (!ComputeCountFits(count, "DestroyComputeConstantBuffers"))
        return;
    if (!CallsRealDevice<kWorkerCmd_DestroyComputeConstantBuffers>())
    {
        WriteCommand(kWorkerCmd_DestroyComputeConstantBuffers);
        Write<uint32_t>(count);
        for (unsigned i = 0; i < count; ++i)
            Write<void*>(cbs[i].object);
    }
    else
    {
        ConstantBufferHandle local[kGfxMaxComputeSlots];
        for (unsigned i = 0; i < count; ++i)
        {
            ClientDeviceConstantBuffer* record = static_cast<ClientDeviceConstantBuffer*>(cbs[i].object);
            if (record == nullptr)
                continue;
            local[i] = record->real;
            ORLIM_DELETE(record, kMemGfxThread);
        }
        m_RealDevice->DestroyComputeConstantBuffers(count, local);
    }
    for (unsigned i = 0; i < count; ++i)
        cbs[i].Reset();
}

// Not made from its line: buffer 0 sends nothing.
void GfxDeviceClient::DestroyComputeBuffer(ComputeBufferID id)
{
    if (id.m_ID == 0)
        return;
    Carry<kWorkerCmd_DestroyComputeBuffer>(id);
}
