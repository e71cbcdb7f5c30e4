#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"

#include <cstring>
#include "PlatformLayer/GLContext/GLContext.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/threaded/ThreadedDeviceRecords.h"
#include "Runtime/GfxDevice/threaded/ThreadedDisplayList.h"
#include "Runtime/GfxDevice/TexEnvData.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Threads/ThreadSharedObject.h"
#include "Runtime/GfxDevice/GfxBuffers.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/TransformType.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

int GfxDeviceWorker::s_LastCommand = 0;

void GfxDeviceWorkerWaitCallback(bool) {}

namespace
{
    template<class T> T ReadItem(ThreadedStreamBuffer& stream) { return stream.ReadValueType<T>(); }

    // A bool written as one byte in a four-byte slot.
    bool ReadBool8(ThreadedStreamBuffer& stream) { return *(const uint8_t*)stream.GetReadDataPointer(4, 4) != 0; }
    bool ReadBool32(ThreadedStreamBuffer& stream) { return stream.ReadValueType<int32_t>() != 0; }

    template<class T> T* ReadRecord(ThreadedStreamBuffer& stream) { return (T*)stream.ReadValueType<void*>(); }

    struct ThreeFloats
    {
        float x, y, z;
    };
    struct FourFloats
    {
        float x, y, z, w;
    };
}

GfxDeviceWorker::GfxDeviceWorker(int maxCallDepth, ThreadedStreamBuffer* commandQueue)
    : m_Device(nullptr), m_Thread(nullptr), m_CurrentStream(commandQueue), m_LiveStream(commandQueue), m_CallDepth(0),
      m_MaxCallDepth(maxCallDepth < kGfxMaxDisplayListDepth ? maxCallDepth : kGfxMaxDisplayListDepth), m_CompletedFences(0), m_LastPresentedFrame(0), m_Stopped(false), m_OwnsDevice(true), m_Quit(false)
{
    for (PlatformSemaphore& event : m_Events)
        event.Create();
    for (ThreadedDisplayList*& list : m_ListStack)
        list = nullptr;
    m_LastFrameStats.ResetFrame();
    SignalEvent(kEventStarted);
}

GfxDeviceWorker::~GfxDeviceWorker()
{
    const bool hadThread = m_Thread != nullptr;
    if (m_Thread != nullptr)
    {
        m_Thread->WaitForExit(false);
        ORLIM_DELETE(m_Thread, kMemGfxThread);
    }
    if (m_Device != nullptr)
    {
        if (hadThread && m_OwnsDevice)
            m_Device->AcquireThreadOwnership();
        SetRealGfxDeviceThreadOwnership();
        DestroyRealGfxDevice();
        m_Device = nullptr;
    }
    for (PlatformSemaphore& event : m_Events)
        event.Destroy();
    m_Scratch.Free();
    for (GfxScratchArray& values : m_StageValues)
        values.Free();
    m_ListScratch.Free();
    m_FloatScratch.Free();
}

GfxThreadableDevice* GfxDeviceWorker::Startup(GfxDeviceRenderer renderer, bool threaded, bool forceRef)
{
    GfxDevice* device = CreateRealGfxDevice(renderer, forceRef);
    if (device == nullptr)
        return nullptr;
    // Only renderers a render thread can drive come here.
    m_Device = static_cast<GfxThreadableDevice*>(device);
    SetRealGfxDevice(m_Device);
    if (threaded)
    {
        m_Thread = ORLIM_NEW(Thread, kMemGfxThread)();
        m_Thread->SetName("OrlimGfxDeviceWorker");
        m_Device->ReleaseThreadOwnership();
        m_Thread->Run(&GfxDeviceWorker::RunGfxDeviceWorker, this, 0, GetDeviceWorkerProcessor());
        m_Thread->SetPriority((ThreadPriority)GetDeviceWorkerPriority());
    }
    return m_Device;
}

void* GfxDeviceWorker::RunGfxDeviceWorker(void* data)
{
    GfxDeviceWorker* worker = (GfxDeviceWorker*)data;
    worker->m_Device->AcquireThreadOwnership();
    SetRealGfxDeviceThreadOwnership();
    worker->m_Device->OnDeviceCreated(true);
    worker->Run();
    // The thread ends: whatever it holds of the device (a GL context) goes back with it.
    if (worker->m_OwnsDevice)
        worker->m_Device->ReleaseThreadOwnership();
    // What the context layer keeps for this thread would outlive it otherwise.
    platform::ReleaseGLThread();
    return nullptr;
}

void GfxDeviceWorker::Run()
{
    while (!m_Quit)
        RunCommand(*m_CurrentStream);
}

void GfxDeviceWorker::WaitOnCPUFence(uint32_t fence)
{
    // Signed difference: fence numbers may wrap.
    while ((int32_t)(fence - m_CompletedFences.load(std::memory_order_acquire)) > 0 && !IsStopped())
        WaitForEvent(kEventCPUFence);
}

void GfxDeviceWorker::GetLastFrameStats(GfxDeviceStats& stats)
{
    Mutex::AutoLock lock(m_StatsMutex);
    stats.CopyAllDrawStats(m_LastFrameStats);
}

const void* GfxDeviceWorker::ReadBufferData(ThreadedStreamBuffer& stream, size_t size, bool byPointer)
{
    return ReadGfxDataBlock(stream, m_Scratch, size, byPointer, MayStream());
}

void GfxDeviceWorker::RunCommandExt(int lastCommand, int command, ThreadedStreamBuffer&)
{
    // Nothing after an unknown id can be read in step with the writer.
    FatalErrorString(Format("Gfx command not handled: %d (Last command: %d)", command, lastCommand));
    m_Quit = true;
    m_Stopped.store(true, std::memory_order_release);
    // Whoever waits now is let go; later waits see the flag.
    for (PlatformSemaphore& event : m_Events)
        event.Signal();
}

void GfxDeviceWorker::DoSetShaders(ThreadedStreamBuffer& stream)
{
    GfxCmdSetShaders shaders = ReadItem<GfxCmdSetShaders>(stream);
    // Each stage's values arrive as an inline block; they are kept until the call, as the
    // next block's read frees the one before.
    const uint8_t* buffers[6] = {};
    for (int stage = 0; stage < 6; ++stage)
    {
        if (shaders.valueSizes[stage] <= 0)
            continue;
        const size_t size = (size_t)shaders.valueSizes[stage];
        const void* block = ReadGfxDataBlock(stream, m_StageValues[stage], size, false, false);
        memcpy(m_StageValues[stage].Resize(size), block, size);
        buffers[stage] = m_StageValues[stage].data;
    }
    m_Device->SetShadersThreadable((GpuProgram**)shaders.programs, (const GpuProgramParameters**)shaders.params, buffers);
}

void GfxDeviceWorker::DoScheduleGeometryJobs(ThreadedStreamBuffer& stream)
{
    GeometryJobFunc job = (GeometryJobFunc)ReadItem<void*>(stream);
    const int32_t count = ReadItem<int32_t>(stream);
    GeometryJobInstruction* list =
        (GeometryJobInstruction*)m_ListScratch.Resize(sizeof(GeometryJobInstruction) * (size_t)(count > 0 ? count : 0));
    // The instructions name the client's buffer records: the jobs map the real buffers.
    for (int32_t i = 0; i < count; ++i)
    {
        list[i] = ReadItem<GeometryJobInstruction>(stream);
        list[i].vertexBuffer = RealOf(static_cast<VertexBuffer*>(list[i].vertexBuffer));
    }
    m_Device->GetGeometryJobTasks().ScheduleGeometryJobs(*m_Device, job, list, (unsigned)(count > 0 ? count : 0), false);
    stream.ReadReleaseData();
}

void GfxDeviceWorker::DoDynamicBatchBillboards(ThreadedStreamBuffer& stream)
{
    const int32_t count = ReadItem<int32_t>(stream);
    const Billboard** billboards = (const Billboard**)m_ListScratch.Resize(sizeof(void*) * (size_t)(count > 0 ? count : 0));
    for (int32_t i = 0; i < count; ++i)
        billboards[i] = ReadRecord<const Billboard>(stream);
    const int32_t floatCount = ReadItem<int32_t>(stream);
    float* sizes = (float*)m_FloatScratch.Resize(sizeof(float) * (size_t)(floatCount > 0 ? floatCount : 0));
    for (int32_t i = 0; i < floatCount; ++i)
        sizes[i] = ReadItem<float>(stream);
    m_Device->DynamicBatchBillboards(billboards, count, sizes, floatCount);
    stream.ReadReleaseData();
}

void GfxDeviceWorker::RunCommand(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    const int command = stream.ReadValueType<int32_t>();
    switch (command)
    {
    case kWorkerCmd_InvalidateState:
        device.InvalidateState();
        break;
    case kWorkerCmd_SetMaxBufferedFrames:
        device.SetMaxBufferedFrames(ReadItem<int32_t>(stream));
        break;
    case kWorkerCmd_Clear:
    {
        GfxCmdClear clear = ReadItem<GfxCmdClear>(stream);
        device.Clear(clear.flags, clear.color, clear.depth, clear.stencil);
        stream.ReadReleaseData();
        break;
    }
    case kWorkerCmd_SetUserBackfaceMode:
        device.SetUserBackfaceMode(ReadBool32(stream));
        break;
    case kWorkerCmd_SetForceCullMode:
        device.SetForceCullMode((CullMode)ReadItem<int32_t>(stream));
        break;
    case kWorkerCmd_SetInvertProjectionMatrix:
        device.SetInvertProjectionMatrix(ReadBool32(stream));
        break;
    case kWorkerCmd_RenderTargetBarrier:
        device.RenderTargetBarrier();
        break;
    case kWorkerCmd_CreateBlendState:
    {
        ClientDeviceBlendState* record = ReadRecord<ClientDeviceBlendState>(stream);
        record->real = device.CreateBlendState(record->sourceState);
        stream.ReadReleaseData();
        break;
    }
    case kWorkerCmd_CreateDepthState:
    {
        ClientDeviceDepthState* record = ReadRecord<ClientDeviceDepthState>(stream);
        record->real = device.CreateDepthState(record->sourceState);
        stream.ReadReleaseData();
        break;
    }
    case kWorkerCmd_CreateStencilState:
    {
        ClientDeviceStencilState* record = ReadRecord<ClientDeviceStencilState>(stream);
        record->real = device.CreateStencilState(record->sourceState);
        stream.ReadReleaseData();
        break;
    }
    case kWorkerCmd_CreateRasterState:
    {
        ClientDeviceRasterState* record = ReadRecord<ClientDeviceRasterState>(stream);
        record->real = device.CreateRasterState(record->sourceState);
        stream.ReadReleaseData();
        break;
    }
    case kWorkerCmd_SetBlendState:
    {
        ClientDeviceBlendState* record = ReadRecord<ClientDeviceBlendState>(stream);
        device.SetBlendState(record != nullptr ? record->real : nullptr, ReadItem<float>(stream));
        break;
    }
    case kWorkerCmd_SetDepthState:
    {
        ClientDeviceDepthState* record = ReadRecord<ClientDeviceDepthState>(stream);
        device.SetDepthState(record != nullptr ? record->real : nullptr);
        break;
    }
    case kWorkerCmd_SetStencilState:
    {
        ClientDeviceStencilState* record = ReadRecord<ClientDeviceStencilState>(stream);
        device.SetStencilState(record != nullptr ? record->real : nullptr, ReadItem<int32_t>(stream));
        break;
    }
    case kWorkerCmd_SetRasterState:
    {
        ClientDeviceRasterState* record = ReadRecord<ClientDeviceRasterState>(stream);
        device.SetRasterState(record != nullptr ? record->real : nullptr);
        break;
    }
    case kWorkerCmd_DestroySubProgram:
        device.DestroySubProgram(ReadRecord<Techne::SubProgram>(stream));
        break;
    case kWorkerCmd_SetSRGBWrite:
        device.SetSRGBWrite(ReadBool32(stream));
        break;
    case kWorkerCmd_SetWorldMatrix:
        device.SetWorldMatrix(ReadItem<Matrix4x4f>(stream));
        break;
    case kWorkerCmd_SetViewMatrix:
        device.SetViewMatrix(ReadItem<Matrix4x4f>(stream));
        break;
    case kWorkerCmd_SetProjectionMatrix:
        device.SetProjectionMatrix(ReadItem<Matrix4x4f>(stream));
        break;
    case kWorkerCmd_SetLODFade:
        device.SetLODFade(ReadItem<float>(stream));
        break;
    case kWorkerCmd_SetFFLightmapScaleOffset:
        device.SetFFLightmapScaleOffset(ReadItem<Vector4f>(stream));
        break;
    case kWorkerCmd_SetBackfaceMode:
        device.SetBackfaceMode(ReadBool8(stream));
        break;
    case kWorkerCmd_SetFFColor:
        device.SetFFColor(ReadItem<ColorRGBAf>(stream));
        break;
    case kWorkerCmd_SetViewport:
        device.SetViewport(ReadItem<RectT<int> >(stream));
        break;
    case kWorkerCmd_SetScissorRect:
        device.SetScissorRect(ReadItem<RectT<int> >(stream));
        break;
    case kWorkerCmd_DisableScissor:
        device.DisableScissor();
        break;
    case kWorkerCmd_SetTexture:
        DoSetTexture(stream);
        break;
    case kWorkerCmd_SetFFLighting:
    {
        GfxCmdSetFFLighting lighting = ReadItem<GfxCmdSetFFLighting>(stream);
        device.SetFFLighting(lighting.on != 0, lighting.separateSpecular != 0, (ColorMaterialMode)lighting.colorMaterial);
        break;
    }
    case kWorkerCmd_SetFFMaterial:
        device.SetFFMaterial(ReadItem<GfxMaterialParams>(stream));
        break;
    case kWorkerCmd_SetConstantBufferInfo:
    {
        const int32_t id = ReadItem<int32_t>(stream);
        device.SetConstantBufferInfo(id, ReadItem<int32_t>(stream));
        break;
    }
    case kWorkerCmd_CreateGpuProgram:
    {
        GfxCmdCreateGpuProgram create = ReadItem<GfxCmdCreateGpuProgram>(stream);
        *(GpuProgram**)create.result = device.CreateGpuProgram(std::string(create.source), *(CreateGpuProgramOutput*)create.output);
        Signal();
        stream.ReadReleaseData();
        break;
    }
    case kWorkerCmd_SetShaders:
        DoSetShaders(stream);
        break;
    case kWorkerCmd_CreateTextureCombiners:
    case kWorkerCmd_DeleteTextureCombiners:
    case kWorkerCmd_SetTextureCombiners:
        DoTextureCombiners(command, stream);
        break;
    case kWorkerCmd_SetMaterialProperties:
    {
        const int32_t propertyCount = ReadItem<int32_t>(stream);
        const int32_t valueCount = ReadItem<int32_t>(stream);
        const size_t properties = size_t(propertyCount > 0 ? propertyCount : 0);
        const size_t values = size_t(valueCount > 0 ? valueCount : 0);
        // Viewed in place: the block lives only for the call.
        MaterialPropertyBlock::Property* records =
            (MaterialPropertyBlock::Property*)stream.GetReadDataPointer(uint32_t(properties * sizeof(MaterialPropertyBlock::Property)), 4);
        float* floats = (float*)stream.GetReadDataPointer(uint32_t(values * sizeof(float)), 4);
        MaterialPropertyBlock block(records, properties, floats, values);
        device.SetMaterialProperties(block);
        break;
    }
    case kWorkerCmd_CallDisplayList:
        DoCallDisplayList(stream);
        break;
    case kWorkerCmd_DisplayListEnd:
        EndDisplayList();
        break;
    case kWorkerCmd_EndGeometryJobFrame:
        device.GetGeometryJobTasks().EndGeometryJobFrame(device);
        stream.ReadReleaseData();
        break;
    case kWorkerCmd_SyncGeometryJob:
        device.GetGeometryJobTasks().SyncGeometryJob(device, (unsigned)ReadItem<int32_t>(stream));
        break;
    case kWorkerCmd_ScheduleGeometryJobs:
        DoScheduleGeometryJobs(stream);
        break;
    case kWorkerCmd_BeginDynamicBatching:
    {
        GfxCmdBeginDynamicBatching begin = ReadItem<GfxCmdBeginDynamicBatching>(stream);
        device.BeginDynamicBatching(begin.channels, begin.availableChannels, begin.stride, RealOf((VertexDeclaration*)begin.declaration),
                                    (size_t)begin.maxVertices, (size_t)begin.maxIndices, (GfxPrimitiveType)begin.topology);
        break;
    }
    case kWorkerCmd_DynamicBatchMesh:
    {
        GfxCmdDynamicBatchMesh mesh = ReadItem<GfxCmdDynamicBatchMesh>(stream);
        Matrix4x4f matrix;
        memcpy(&matrix, mesh.matrix, sizeof(matrix));
        VertexBufferData vertices;
        memcpy(&vertices, mesh.vertices, sizeof(vertices));
        device.DynamicBatchMesh(matrix, vertices, mesh.firstVertex, mesh.vertexCount, mesh.indices, mesh.indexCount,
                                (GfxTransformVerticesFlags)mesh.transformFlags);
        stream.ReadReleaseData();
        break;
    }
    case kWorkerCmd_DynamicBatchBillboards:
        DoDynamicBatchBillboards(stream);
        break;
    case kWorkerCmd_DynamicBatchSprite:
    {
        GfxCmdDynamicBatchSprite sprite = ReadItem<GfxCmdDynamicBatchSprite>(stream);
        Matrix4x4f matrix;
        memcpy(&matrix, sprite.matrix, sizeof(matrix));
        ColorRGBA32 color;
        memcpy(&color, &sprite.color, sizeof(color));
        device.DynamicBatchSprite(&matrix, (const SpriteVertex*)sprite.vertices, sprite.vertexCount, sprite.indices, sprite.indexCount, color);
        stream.ReadReleaseData();
        break;
    }
    case kWorkerCmd_EndDynamicBatching:
        device.EndDynamicBatching((TransformType)ReadItem<int32_t>(stream));
        stream.ReadReleaseData();
        break;
    case kWorkerCmd_CreateGPUSkinPoseBuffer:
        ReadRecord<ThreadedGPUSkinPoseBuffer>(stream)->real = device.CreateGPUSkinPoseBuffer();
        break;
    case kWorkerCmd_DeleteGPUSkinPoseBuffer:
    {
        ThreadedGPUSkinPoseBuffer* record = ReadRecord<ThreadedGPUSkinPoseBuffer>(stream);
        if (record->real != nullptr)
            device.DeleteGPUSkinPoseBuffer(record->real);
        ORLIM_DELETE(record, kMemGfxThread);
        break;
    }
    case kWorkerCmd_UpdateSkinPoseBuffer:
    {
        ThreadedGPUSkinPoseBuffer* record = ReadRecord<ThreadedGPUSkinPoseBuffer>(stream);
        const int32_t count = ReadItem<int32_t>(stream);
        const void* poses = ReadBufferData(stream, (size_t)(count > 0 ? count : 0) * sizeof(Matrix4x4f), false);
        device.UpdateSkinPoseBuffer(record->real, (const Matrix4x4f*)poses, count);
        break;
    }
    case kWorkerCmd_SkinOnGPU:
    {
        GfxCmdSkinOnGPU skin = ReadItem<GfxCmdSkinOnGPU>(stream);
        VertexStreamSource source;
        memcpy(static_cast<void*>(&source), &skin.sourceBuffer, sizeof(source));
        source.buffer = RealOf(source.buffer);
        device.SkinOnGPU(source, RealOf((VertexBuffer*)skin.sourceSkin), RealOf((GPUSkinPoseBuffer*)skin.poseBuffer),
                         RealOf((VertexBuffer*)skin.destination), skin.vertexCount, skin.bonesPerVertex, skin.channelMask, skin.lastThisFrame != 0);
        stream.ReadReleaseData();
        break;
    }
    case kWorkerCmd_ReleaseSharedMeshData:
    case kWorkerCmd_ReleaseSharedTextureData:
        // The shared data frees itself, under its own label, when its last reference goes.
        ReadRecord<const ThreadSharedObject>(stream)->Release();
        break;
    case kWorkerCmd_DisableLights:
        device.DisableLights(ReadItem<int32_t>(stream));
        break;
    case kWorkerCmd_SetLight:
    {
        int index = ReadItem<int32_t>(stream);
        device.SetLight(index, ReadItem<GfxVertexLight>(stream));
        break;
    }
    case kWorkerCmd_SetAmbient:
        device.SetAmbient(ReadItem<ColorRGBAf>(stream));
        break;
    case kWorkerCmd_EnableFFFog:
        device.EnableFFFog(ReadItem<GfxFogParams>(stream));
        break;
    case kWorkerCmd_DisableFFFog:
        device.DisableFFFog();
        break;
    case kWorkerCmd_AddStaticBatchStats:
    {
        uint32_t primitives = ReadItem<uint32_t>(stream), vertices = ReadItem<uint32_t>(stream), calls = ReadItem<uint32_t>(stream);
        device.AddStaticBatchStats(primitives, vertices, calls);
        stream.ReadReleaseData();
        break;
    }
    case kWorkerCmd_AddBatchingStats:
    {
        int primitives = ReadItem<int32_t>(stream), vertices = ReadItem<int32_t>(stream), calls = ReadItem<int32_t>(stream);
        device.AddBatchingStats(primitives, vertices, calls);
        stream.ReadReleaseData();
        break;
    }
    case kWorkerCmd_AddSetPassStat:
        device.AddSetPassStat();
        break;
    case kWorkerCmd_CreateRenderColorSurface:
    {
        ClientDeviceRenderSurface* record = ReadRecord<ClientDeviceRenderSurface>(stream);
        struct Payload
        {
            TextureID texture;
            int32_t width, height, samples, depth, dimension, format;
            uint32_t flags;
            int32_t padding;
        };
        static_assert(sizeof(Payload) == 40, "colour surface payload");
        Payload p = ReadItem<Payload>(stream);
        record->real = device.CreateRenderColorSurface(p.texture, p.width, p.height, p.samples, p.depth, (TextureDimension)p.dimension,
                                                       (RenderTextureFormat)p.format, p.flags).object;
        stream.ReadReleaseData();
        break;
    }
    case kWorkerCmd_CreateRenderDepthSurface:
    {
        ClientDeviceRenderSurface* record = ReadRecord<ClientDeviceRenderSurface>(stream);
        struct Payload
        {
            TextureID texture;
            int32_t width, height, samples, dimension, format;
            uint32_t flags;
        };
        static_assert(sizeof(Payload) == 32, "depth surface payload");
        Payload p = ReadItem<Payload>(stream);
        record->real = device.CreateRenderDepthSurface(p.texture, p.width, p.height, p.samples, (TextureDimension)p.dimension,
                                                       (DepthBufferFormat)p.format, p.flags).object;
        stream.ReadReleaseData();
        break;
    }
    case kWorkerCmd_DestroyRenderSurface:
    {
        ClientDeviceRenderSurface* record = ReadRecord<ClientDeviceRenderSurface>(stream);
        RenderSurfaceHandle real(record->real);
        device.DestroyRenderSurface(real);
        ORLIM_DELETE(record, kMemGfxThread);
        stream.ReadReleaseData();
        break;
    }
    case kWorkerCmd_DiscardContents:
    {
        RenderSurfaceHandle real(RealOf(ReadRecord<RenderSurfaceBase>(stream)));
        device.DiscardContents(real);
        stream.ReadReleaseData();
        break;
    }
    case kWorkerCmd_SetRenderTargets:
        DoSetRenderTargets(stream);
        break;
    case kWorkerCmd_ResolveColorSurface:
    {
        RenderSurfaceHandle source(RealOf(ReadRecord<RenderSurfaceBase>(stream)));
        RenderSurfaceHandle dest(RealOf(ReadRecord<RenderSurfaceBase>(stream)));
        device.ResolveColorSurface(source, dest);
        stream.ReadReleaseData();
        break;
    }
    case kWorkerCmd_ResolveDepthIntoTexture:
    {
        RenderSurfaceHandle color(RealOf(ReadRecord<RenderSurfaceBase>(stream)));
        RenderSurfaceHandle depth(RealOf(ReadRecord<RenderSurfaceBase>(stream)));
        device.ResolveDepthIntoTexture(color, depth);
        stream.ReadReleaseData();
        break;
    }
    case kWorkerCmd_SetSurfaceFlags:
    {
        RenderSurfaceHandle surface(RealOf(ReadRecord<RenderSurfaceBase>(stream)));
        uint32_t flags = ReadItem<uint32_t>(stream), keep = ReadItem<uint32_t>(stream);
        device.SetSurfaceFlags(surface, flags, keep);
        stream.ReadReleaseData();
        break;
    }
    case kWorkerCmd_RegisterNativeTexture:
    case kWorkerCmd_UnregisterNativeTexture:
    case kWorkerCmd_UploadTexture2D:
    case kWorkerCmd_UploadTextureSubData2D:
    case kWorkerCmd_UploadTextureCube:
    case kWorkerCmd_UploadTexture3D:
    case kWorkerCmd_DeleteTexture:
    case kWorkerCmd_CreateSparseTexture:
    case kWorkerCmd_UploadSparseTextureTile:
    case kWorkerCmd_SetTextureParams:
        DoTextureCommand(command, stream);
        break;
    case kWorkerCmd_BeginFrame:
        device.BeginFrame();
        break;
    case kWorkerCmd_EndFrame:
        device.EndFrame();
        break;
    case kWorkerCmd_PresentFrame:
    {
        GfxCmdPresentFrame present = ReadItem<GfxCmdPresentFrame>(stream);
        if (present.hasChannels)
        {
            ChannelAssigns channels = ReadItem<ChannelAssigns>(stream);
            device.PresentFrame(&channels);
        }
        else
            device.PresentFrame();
        stream.ReadReleaseData();
        if (present.signal)
            SignalEvent(kEventPresent);
        m_LastPresentedFrame.store((uint32_t)present.frame, std::memory_order_release);
        break;
    }
    case kWorkerCmd_HandleInvalidState:
        *ReadRecord<bool>(stream) = device.HandleInvalidState();
        Signal();
        break;
    case kWorkerCmd_FinishRendering:
        device.FinishRendering();
        Signal();
        break;
    case kWorkerCmd_InsertCPUFence:
        stream.ReadReleaseData();
        m_CompletedFences.fetch_add(1, std::memory_order_acq_rel);
        SignalEvent(kEventCPUFence);
        break;
    case kWorkerCmd_ImmediateVertex:
    {
        ThreeFloats v = ReadItem<ThreeFloats>(stream);
        device.ImmediateVertex(v.x, v.y, v.z);
        stream.ReadReleaseData();
        break;
    }
    case kWorkerCmd_ImmediateNormal:
    {
        ThreeFloats v = ReadItem<ThreeFloats>(stream);
        device.ImmediateNormal(v.x, v.y, v.z);
        stream.ReadReleaseData();
        break;
    }
    case kWorkerCmd_ImmediateColor:
    {
        FourFloats v = ReadItem<FourFloats>(stream);
        device.ImmediateColor(v.x, v.y, v.z, v.w);
        stream.ReadReleaseData();
        break;
    }
    case kWorkerCmd_ImmediateTexCoordAll:
    {
        ThreeFloats v = ReadItem<ThreeFloats>(stream);
        device.ImmediateTexCoordAll(v.x, v.y, v.z);
        stream.ReadReleaseData();
        break;
    }
    case kWorkerCmd_ImmediateTexCoord:
    {
        int unit = ReadItem<int32_t>(stream);
        ThreeFloats v = ReadItem<ThreeFloats>(stream);
        device.ImmediateTexCoord(unit, v.x, v.y, v.z);
        stream.ReadReleaseData();
        break;
    }
    case kWorkerCmd_ImmediateBegin:
    {
        GfxCmdImmediateBegin begin = ReadItem<GfxCmdImmediateBegin>(stream);
        if (begin.hasChannels)
        {
            ChannelAssigns channels = ReadItem<ChannelAssigns>(stream);
            device.ImmediateBegin((GfxPrimitiveType)begin.type, &channels);
        }
        else
            device.ImmediateBegin((GfxPrimitiveType)begin.type, nullptr);
        break;
    }
    case kWorkerCmd_ImmediateEnd:
        device.ImmediateEnd();
        stream.ReadReleaseData();
        break;
    case kWorkerCmd_CaptureScreenshot:
    {
        GfxCmdCaptureScreenshot capture = ReadItem<GfxCmdCaptureScreenshot>(stream);
        *capture.result = device.CaptureScreenshot(capture.left, capture.bottom, capture.width, capture.height, capture.destination);
        stream.ReadReleaseData();
        Signal();
        break;
    }
    case kWorkerCmd_ReadbackImage:
    {
        struct Payload
        {
            ImageReference* image;
            int32_t left, bottom, width, height, destX, destY;
            bool* result;
        };
        static_assert(sizeof(Payload) == 40, "read-back payload");
        Payload p = ReadItem<Payload>(stream);
        *p.result = device.ReadbackImage(*p.image, p.left, p.bottom, p.width, p.height, p.destX, p.destY);
        Signal();
        break;
    }
    case kWorkerCmd_GrabIntoRenderTexture:
    {
        RenderSurfaceHandle color(RealOf(ReadRecord<RenderSurfaceBase>(stream)));
        RenderSurfaceHandle depth(RealOf(ReadRecord<RenderSurfaceBase>(stream)));
        int x = ReadItem<int32_t>(stream), y = ReadItem<int32_t>(stream), w = ReadItem<int32_t>(stream), h = ReadItem<int32_t>(stream);
        device.GrabIntoRenderTexture(color, depth, x, y, w, h);
        stream.ReadReleaseData();
        break;
    }
    case kWorkerCmd_SetActiveContext:
        device.SetActiveContext(stream.ReadValueType<void*>());
        Signal();
        break;
    case kWorkerCmd_ResetFrameStats:
        device.ResetFrameStats();
        break;
    case kWorkerCmd_BeginFrameStats:
        device.GetFrameStats().BeginFrameStats();
        m_LiveStream->ResetReaderStallTime();
        break;
    case kWorkerCmd_EndFrameStats:
        device.GetFrameStats().EndRenderFrameStats();
        device.GetFrameStats().SubtractRenderFrameTime((float)m_LiveStream->GetReaderStallTime());
        break;
    case kWorkerCmd_SaveDrawStats:
        device.SaveDrawStats();
        break;
    case kWorkerCmd_RestoreDrawStats:
        device.RestoreDrawStats();
        break;
    case kWorkerCmd_SynchronizeStats:
    {
        Mutex::AutoLock lock(m_StatsMutex);
        device.GetFrameStats().AccumulateUsedTextureUsage();
        m_LastFrameStats.CopyAllDrawStats(device.GetFrameStats());
        break;
    }
    case kWorkerCmd_SetGlobalDepthBias:
    {
        float bias = ReadItem<float>(stream), slope = ReadItem<float>(stream);
        device.SetGlobalDepthBias(bias, slope);
        break;
    }
    case kWorkerCmd_SetWireframe:
        device.SetWireframe(ReadBool32(stream));
        break;
    case kWorkerCmd_Quit:
        m_Quit = true;
        Signal();
        break;
    case kWorkerCmd_CreateIndexBuffer:
        ReadRecord<ThreadedIndexBuffer>(stream)->real = device.CreateIndexBuffer();
        break;
    case kWorkerCmd_CreateVertexBuffer:
        ReadRecord<ThreadedVertexBuffer>(stream)->real = device.CreateVertexBuffer();
        break;
    case kWorkerCmd_UpdateIndexBuffer:
        DoBufferUpdate(stream, false);
        break;
    case kWorkerCmd_UpdateVertexBuffer:
        DoBufferUpdate(stream, true);
        break;
    case kWorkerCmd_WriteIndices:
        DoBufferWrite(stream, false);
        break;
    case kWorkerCmd_WriteVertices:
        DoBufferWrite(stream, true);
        break;
    case kWorkerCmd_DeleteIndexBuffer:
    {
        ThreadedIndexBuffer* record = ReadRecord<ThreadedIndexBuffer>(stream);
        device.DeleteIndexBuffer(record->real);
        ORLIM_DELETE(record, kMemGfxThread);
        break;
    }
    case kWorkerCmd_DeleteVertexBuffer:
    {
        ThreadedVertexBuffer* record = ReadRecord<ThreadedVertexBuffer>(stream);
        device.DeleteVertexBuffer(record->real);
        ORLIM_DELETE(record, kMemGfxThread);
        break;
    }
    case kWorkerCmd_GetVertexDeclaration:
    {
        ThreadedVertexDeclaration* record = ReadRecord<ThreadedVertexDeclaration>(stream);
        record->real = device.GetVertexDeclaration(ReadItem<VertexChannelsInfo>(stream));
        break;
    }
    case kWorkerCmd_DrawBuffers:
        DoDrawBuffers(stream);
        break;
    case kWorkerCmd_DynamicVBOChunk:
        DoDynamicChunk(stream);
        break;
    case kWorkerCmd_DynamicVBODrawChunk:
    {
        GfxCmdDrawChunk draw = ReadItem<GfxCmdDrawChunk>(stream);
        device.GetDynamicVBO().DrawChunk(draw.channels, RealOf((VertexDeclaration*)draw.declaration));
        stream.ReadReleaseData();
        break;
    }
    case kWorkerCmd_AcquireThreadOwnership:
        device.AcquireThreadOwnership();
        SetRealGfxDeviceThreadOwnership();
        Signal();
        m_OwnsDevice = true;
        break;
    case kWorkerCmd_ReleaseThreadOwnership:
        device.ReleaseThreadOwnership();
        m_OwnsDevice = false;
        Signal();
        break;
    case kWorkerCmd_InsertCustomMarker:
        device.InsertCustomMarker(ReadItem<int32_t>(stream));
        break;
    case kWorkerCmd_SetComputeBufferData:
    case kWorkerCmd_GetComputeBufferData:
    case kWorkerCmd_CopyComputeBufferCount:
    case kWorkerCmd_SetRandomWriteTargetTexture:
    case kWorkerCmd_SetRandomWriteTargetBuffer:
    case kWorkerCmd_ClearRandomWriteTargets:
    case kWorkerCmd_CreateComputeProgram:
    case kWorkerCmd_DestroyComputeProgram:
    case kWorkerCmd_CreateComputeConstantBuffers:
    case kWorkerCmd_DestroyComputeConstantBuffers:
    case kWorkerCmd_CreateComputeBuffer:
    case kWorkerCmd_DestroyComputeBuffer:
    case kWorkerCmd_UpdateComputeConstantBuffers:
    case kWorkerCmd_SetComputeProgram:
    case kWorkerCmd_UpdateComputeResources:
    case kWorkerCmd_DispatchComputeProgram:
    case kWorkerCmd_DrawNullGeometry:
    case kWorkerCmd_DrawNullGeometryIndirect:
        DoComputeCommand(command, stream);
        break;
    case kWorkerCmd_SetStereoTarget:
        device.SetStereoTarget((StereoscopicEye)ReadItem<int32_t>(stream));
        break;
    case kWorkerCmd_BeginFrameVR:
        device.BeginFrameVR(ReadItem<uint32_t>(stream));
        break;
    case kWorkerCmd_EndFrameVR:
        device.EndFrameVR(ReadItem<uint32_t>(stream));
        break;
    case kWorkerCmd_EndEyeVR:
        device.EndEyeVR(ReadItem<uint32_t>(stream));
        break;
    case kWorkerCmd_SetTextureName:
    {
        GfxCmdTextureName name = ReadItem<GfxCmdTextureName>(stream);
        device.SetTextureName(name.texture, ReadGfxName(stream, name.length));
        break;
    }
    case kWorkerCmd_SetRenderSurfaceName:
    case kWorkerCmd_SetVertexBufferName:
    case kWorkerCmd_SetIndexBufferName:
    case kWorkerCmd_SetGpuProgramName:
    {
        GfxCmdNamedObject named = ReadItem<GfxCmdNamedObject>(stream);
        const char* text = ReadGfxName(stream, named.length);
        if (command == kWorkerCmd_SetRenderSurfaceName)
            device.SetRenderSurfaceName(RealOf((RenderSurfaceBase*)named.object), text);
        else if (command == kWorkerCmd_SetVertexBufferName)
            device.SetVertexBufferName(RealOf((VertexBuffer*)named.object), text);
        else if (command == kWorkerCmd_SetIndexBufferName)
            device.SetIndexBufferName(RealOf((IndexBuffer*)named.object), text);
        else
            device.SetGpuProgramName((GpuProgram*)named.object, text);
        break;
    }
    case kWorkerCmd_SetDisplayTarget:
        device.SetDisplayTarget(ReadItem<uint32_t>(stream));
        break;
    default:
        RunCommandExt(s_LastCommand, command, stream);
        break;
    }
    s_LastCommand = command;
}

void GfxDeviceWorker::DoTextureCombiners(int command, ThreadedStreamBuffer& stream)
{
    ClientDeviceTextureCombiners* record = ReadRecord<ClientDeviceTextureCombiners>(stream);
    switch (command)
    {
    case kWorkerCmd_CreateTextureCombiners:
    {
        const int32_t count = ReadItem<int32_t>(stream);
        const uint8_t* flags = (const uint8_t*)stream.GetReadDataPointer(4, 4);
        record->real = m_Device->CreateTextureCombiners(count, record->bindings, nullptr, flags[0] != 0, flags[1] != 0);
        break;
    }
    case kWorkerCmd_DeleteTextureCombiners:
        m_Device->DeleteTextureCombiners(record->real);
        FreeClientTextureCombiners(record);
        break;
    case kWorkerCmd_SetTextureCombiners:
    {
        const size_t count = size_t(record->count);
        const uint8_t* block = (const uint8_t*)stream.GetReadDataPointer(uint32_t(count * 32), 16);
        const ColorRGBAf* colors = (const ColorRGBAf*)stream.GetReadDataPointer(uint32_t(count * sizeof(ColorRGBAf)), 4);
        if (record->real.object != nullptr)
            m_Device->SetTextureCombinersThreadable(record->real, (const TexEnvData*)block, (const Vector4f*)(block + count * sizeof(TexEnvData)),
                                                    colors);
        break;
    }
    }
}

void GfxDeviceWorker::DoCallDisplayList(ThreadedStreamBuffer& stream)
{
    ThreadedDisplayList* list = ReadRecord<ThreadedDisplayList>(stream);
    list->Patch(stream);
    // A call inside a list runs at every execution of that list; the live call's
    // reference came with it.
    if (m_CallDepth > 0)
        list->AddRef();
    if (m_CallDepth >= m_MaxCallDepth)
    {
        // The client refuses deeper calls; a list met here anyway is not entered.
        ErrorString("Display lists nested too deeply");
        list->Release();
        return;
    }
    PushDisplayList(list);
}

void GfxDeviceWorker::PushDisplayList(ThreadedDisplayList* list)
{
    m_ListStack[m_CallDepth] = list;
    m_ReplayViews[m_CallDepth].CreateReadOnly(list->GetData(), uint32_t(list->GetSize()));
    m_CurrentStream = &m_ReplayViews[m_CallDepth];
    ++m_CallDepth;
}

void GfxDeviceWorker::EndDisplayList()
{
    if (m_CallDepth <= 0)
    {
        ErrorString("Display list end outside a display list");
        return;
    }
    --m_CallDepth;
    ThreadedDisplayList* list = m_ListStack[m_CallDepth];
    m_ListStack[m_CallDepth] = nullptr;
    m_ReplayViews[m_CallDepth].Destroy();
    m_CurrentStream = m_CallDepth > 0 ? &m_ReplayViews[m_CallDepth - 1] : m_LiveStream;
    list->Release();
}

void GfxDeviceWorker::CallImmediate(ThreadedDisplayList* list)
{
    if (m_CallDepth >= m_MaxCallDepth)
    {
        ErrorString("Display lists nested too deeply");
        return;
    }
    list->AddRef();
    const int depth = m_CallDepth;
    PushDisplayList(list);
    while (m_CallDepth > depth && !m_Quit)
        RunCommand(*m_CurrentStream);
}

void GfxDeviceWorker::DoSetTexture(ThreadedStreamBuffer& stream)
{
    struct Payload
    {
        int32_t stage, unit, samplerUnit, padding;
        TextureID texture;
        int32_t dimension;
        float bias;
    };
    static_assert(sizeof(Payload) == 32, "texture payload");
    Payload p = ReadItem<Payload>(stream);
    m_Device->SetTexture((ShaderType)p.stage, p.unit, p.samplerUnit, p.texture, (TextureDimension)p.dimension, p.bias);
}

void GfxDeviceWorker::DoBufferUpdate(ThreadedStreamBuffer& stream, bool vertices)
{
    GfxCmdBufferUpdate update = ReadItem<GfxCmdBufferUpdate>(stream);
    const void* data = update.hasData != 0 ? ReadBufferData(stream, (size_t)update.size, (update.flags & 1) != 0) : nullptr;
    if (vertices)
        m_Device->UpdateVertexBuffer(RealOf((VertexBuffer*)update.buffer), (GfxBufferMode)update.mode, (GfxBufferLabel)update.label,
                                     (size_t)update.size, data, update.flags);
    else
        m_Device->UpdateIndexBuffer(RealOf((IndexBuffer*)update.buffer), (GfxBufferMode)update.mode, (GfxBufferLabel)update.label,
                                    (size_t)update.size, data, update.flags);
}

void GfxDeviceWorker::DoBufferWrite(ThreadedStreamBuffer& stream, bool vertices)
{
    GfxCmdBufferWrite write = ReadItem<GfxCmdBufferWrite>(stream);
    const void* data = ReadBufferData(stream, (size_t)write.size, false);
    uint64_t bufferSize = vertices ? RealOf((VertexBuffer*)write.buffer) != nullptr ? RealOf((VertexBuffer*)write.buffer)->m_Size : 0
                                   : RealOf((IndexBuffer*)write.buffer) != nullptr ? RealOf((IndexBuffer*)write.buffer)->m_Size : 0;
    // Written so that offset + size cannot wrap around.
    if (write.offset > bufferSize || write.size > bufferSize || write.size > bufferSize - write.offset)
    {
        ErrorString(vertices ? "Illegal offset/size in BeginWriteVertices()" : "Illegal offset/size in BeginWriteIndices()");
        return;
    }
    if (vertices)
    {
        VertexBuffer* real = RealOf((VertexBuffer*)write.buffer);
        void* target = m_Device->BeginWriteVertices(real, (size_t)write.offset, (size_t)write.size);
        if (target == nullptr)
            return;
        memcpy(target, data, (size_t)write.size);
        m_Device->EndWriteVertices(real, (size_t)write.size);
    }
    else
    {
        IndexBuffer* real = RealOf((IndexBuffer*)write.buffer);
        void* target = m_Device->BeginWriteIndices(real, (size_t)write.offset, (size_t)write.size);
        if (target == nullptr)
            return;
        memcpy(target, data, (size_t)write.size);
        m_Device->EndWriteIndices(real, (size_t)write.size);
    }
}

void GfxDeviceWorker::DoSetRenderTargets(ThreadedStreamBuffer& stream)
{
    GfxRenderTargetSetup setup = ReadItem<GfxRenderTargetSetup>(stream);
    for (int i = 0; i < setup.colorCount && i < kMaxSupportedRenderTargets; ++i)
    {
        RenderSurfaceBase* real = RealOf(setup.color[i].object);
        setup.color[i].object = real != nullptr ? real : m_Device->GetBackBufferColorSurface();
    }
    RenderSurfaceBase* depth = RealOf(setup.depth.object);
    setup.depth.object = depth != nullptr ? depth : m_Device->GetBackBufferDepthSurface();
    m_Device->SetRenderTargets(setup);
    m_CurrentStream->ReadReleaseData();
}

void GfxDeviceWorker::DoDrawBuffers(ThreadedStreamBuffer& stream)
{
    GfxCmdDrawBuffers header = ReadItem<GfxCmdDrawBuffers>(stream);
    VertexStreamSource streams[kMaxVertexStreams];
    int streamCount = header.streamCount < (int)kMaxVertexStreams ? header.streamCount : (int)kMaxVertexStreams;
    for (int i = 0; i < header.streamCount; ++i)
    {
        GfxCmdStreamEntry entry = ReadItem<GfxCmdStreamEntry>(stream);
        if (i < streamCount)
        {
            streams[i].buffer = RealOf((VertexBuffer*)entry.buffer);
            streams[i].stride = entry.stride;
        }
    }
    const DrawBuffersRange* ranges =
        header.rangeCount > 0 ? (const DrawBuffersRange*)stream.GetReadDataPointer(header.rangeCount * (uint32_t)sizeof(DrawBuffersRange), 4)
                              : nullptr;
    m_Device->DrawBuffers(RealOf((IndexBuffer*)header.indexBuffer), streams, streamCount, ranges, header.rangeCount,
                          RealOf((VertexDeclaration*)header.declaration), header.channels);
    stream.ReadReleaseData();
}

void GfxDeviceWorker::DoDynamicChunk(ThreadedStreamBuffer& stream)
{
    GfxCmdDynamicChunk chunk = ReadItem<GfxCmdDynamicChunk>(stream);
    DynamicVBO& vbo = m_Device->GetDynamicVBO();
    void* vertices = nullptr;
    void* indices = nullptr;
    bool got = vbo.GetChunk(chunk.stride, chunk.vertexCount, chunk.indexCount, (GfxPrimitiveType)chunk.type, &vertices,
                            &indices);
    // A failed chunk still consumes its bytes, so the reader stays in step.
    stream.ReadStreamingData(got ? vertices : nullptr, chunk.stride * chunk.vertexCount, 4, kGfxStreamChunkSize);
    if (chunk.indexCount != 0)
        stream.ReadStreamingData(got ? indices : nullptr, chunk.indexCount * 2, 4, kGfxStreamChunkSize);
    if (got)
        vbo.ReleaseChunk(chunk.vertexCount, chunk.indexCount);
    stream.ReadReleaseData();
}

void GfxDeviceWorker::DoTextureCommand(int command, ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    switch (command)
    {
    case kWorkerCmd_SetTextureParams:
    {
        struct Payload
        {
            TextureID texture;
            int32_t dimension, filter, wrap, aniso;
            uint8_t hasMipMap, padding[3];
            int32_t colorSpace;
        };
        static_assert(sizeof(Payload) == 32, "texture parameters payload");
        Payload p = ReadItem<Payload>(stream);
        device.SetTextureParams(p.texture, (TextureDimension)p.dimension, (TextureFilterMode)p.filter, (TextureWrapMode)p.wrap, p.aniso,
                                p.hasMipMap != 0, (TextureColorSpace)p.colorSpace);
        stream.ReadReleaseData();
        return;
    }
    case kWorkerCmd_RegisterNativeTexture:
    {
        TextureID texture = ReadItem<TextureID>(stream);
        int64_t native = ReadItem<int64_t>(stream);
        ReadItem<int64_t>(stream);
        device.RegisterNativeTexture(texture, (intptr_t)native);
        return;
    }
    case kWorkerCmd_UnregisterNativeTexture:
        device.UnregisterNativeTexture(ReadItem<TextureID>(stream));
        return;
    case kWorkerCmd_DeleteTexture:
        device.DeleteTexture(ReadItem<TextureID>(stream));
        stream.ReadReleaseData();
        return;
    case kWorkerCmd_UploadTexture2D:
    {
        GfxCmdUploadTexture2D p = ReadItem<GfxCmdUploadTexture2D>(stream);
        const uint8_t* data = (const uint8_t*)ReadBufferData(stream, (size_t)p.dataSize, (p.uploadFlags & 1) != 0);
        device.UploadTexture2D(p.texture, (TextureDimension)p.dimension, data, p.dataSize, p.width, p.height, (TextureFormat)p.format,
                               p.mipCount, p.uploadFlags, (TextureUsageMode)p.usageMode, (TextureColorSpace)p.colorSpace);
        break;
    }
    case kWorkerCmd_UploadTextureSubData2D:
    {
        struct Payload
        {
            TextureID texture;
            int32_t dataSize, mip, x, y, width, height, format, colorSpace;
        };
        static_assert(sizeof(Payload) == 40, "texture sub-data payload");
        Payload p = ReadItem<Payload>(stream);
        const uint8_t* data = (const uint8_t*)ReadBufferData(stream, (size_t)p.dataSize, false);
        device.UploadTextureSubData2D(p.texture, data, p.dataSize, p.mip, p.x, p.y, p.width, p.height, (TextureFormat)p.format,
                                      (TextureColorSpace)p.colorSpace);
        break;
    }
    case kWorkerCmd_UploadTextureCube:
    {
        struct Payload
        {
            TextureID texture;
            int32_t dataSize, faceDataSize, size, format, mipCount;
            uint32_t uploadFlags;
            int32_t colorSpace, padding;
        };
        static_assert(sizeof(Payload) == 40, "cube upload payload");
        Payload p = ReadItem<Payload>(stream);
        const uint8_t* data = (const uint8_t*)ReadBufferData(stream, (size_t)p.dataSize, (p.uploadFlags & 1) != 0);
        device.UploadTextureCube(p.texture, data, p.dataSize, p.faceDataSize, p.size, (TextureFormat)p.format, p.mipCount, p.uploadFlags,
                                 (TextureColorSpace)p.colorSpace);
        break;
    }
    case kWorkerCmd_UploadTexture3D:
    {
        struct Payload
        {
            TextureID texture;
            int32_t dataSize, width, height, depth, format, mipCount;
            uint32_t uploadFlags;
            int32_t padding;
        };
        static_assert(sizeof(Payload) == 40, "3D upload payload");
        Payload p = ReadItem<Payload>(stream);
        const uint8_t* data = (const uint8_t*)ReadBufferData(stream, (size_t)p.dataSize, (p.uploadFlags & 1) != 0);
        device.UploadTexture3D(p.texture, data, p.dataSize, p.width, p.height, p.depth, (TextureFormat)p.format, p.mipCount, p.uploadFlags);
        break;
    }
    case kWorkerCmd_CreateSparseTexture:
    {
        struct Payload
        {
            TextureID texture;
            int32_t width, height, format, mipCount, colorSpace, padding;
            GfxDevice::SparseTextureInfo* result;
        };
        static_assert(sizeof(Payload) == 40, "sparse texture payload");
        Payload p = ReadItem<Payload>(stream);
        *p.result = device.CreateSparseTexture(p.texture, p.width, p.height, (TextureFormat)p.format, p.mipCount, (TextureColorSpace)p.colorSpace);
        stream.ReadReleaseData();
        Signal();
        return;
    }
    case kWorkerCmd_UploadSparseTextureTile:
    {
        struct Payload
        {
            TextureID texture;
            int32_t tileX, tileY, mip, dataSize, pitch, padding;
        };
        static_assert(sizeof(Payload) == 32, "sparse tile payload");
        Payload p = ReadItem<Payload>(stream);
        const uint8_t* data = p.dataSize != 0 ? (const uint8_t*)ReadBufferData(stream, (size_t)p.dataSize, false) : nullptr;
        device.UploadSparseTextureTile(p.texture, p.tileX, p.tileY, p.mip, data, p.dataSize, p.pitch);
        break;
    }
    }
    // Uploads: hand the space back and let the scratch array go.
    stream.ReadReleaseData();
    ReadBufferDataComplete();
}

void GfxDeviceWorker::DoComputeCommand(int command, ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    switch (command)
    {
    case kWorkerCmd_SetComputeBufferData:
    {
        ComputeBufferID id = ReadItem<ComputeBufferID>(stream);
        uint64_t size = ReadItem<uint64_t>(stream);
        stream.ReadStreamingData(m_Scratch.Resize((size_t)size), (uint32_t)size, 4, kGfxStreamChunkSize);
        device.SetComputeBufferData(id, m_Scratch.data, (size_t)size);
        break;
    }
    case kWorkerCmd_GetComputeBufferData:
    {
        ComputeBufferID id = ReadItem<ComputeBufferID>(stream);
        uint64_t size = ReadItem<uint64_t>(stream);
        void* destination = ReadItem<void*>(stream);
        device.GetComputeBufferData(id, destination, (size_t)size);
        stream.ReadReleaseData();
        Signal();
        break;
    }
    case kWorkerCmd_CopyComputeBufferCount:
    {
        ComputeBufferID source = ReadItem<ComputeBufferID>(stream);
        ComputeBufferID dest = ReadItem<ComputeBufferID>(stream);
        device.CopyComputeBufferCount(source, dest, ReadItem<uint32_t>(stream));
        break;
    }
    case kWorkerCmd_SetRandomWriteTargetTexture:
    {
        int index = ReadItem<int32_t>(stream);
        device.SetRandomWriteTargetTexture(index, ReadItem<TextureID>(stream));
        break;
    }
    case kWorkerCmd_SetRandomWriteTargetBuffer:
    {
        int index = ReadItem<int32_t>(stream);
        device.SetRandomWriteTargetBuffer(index, ReadItem<ComputeBufferID>(stream));
        break;
    }
    case kWorkerCmd_ClearRandomWriteTargets:
        device.ClearRandomWriteTargets();
        break;
    case kWorkerCmd_CreateComputeProgram:
    {
        ClientDeviceComputeProgram* holder = ReadRecord<ClientDeviceComputeProgram>(stream);
        uint64_t size = ReadItem<uint64_t>(stream);
        stream.ReadStreamingData(m_Scratch.Resize((size_t)size), (uint32_t)size, 4, kGfxStreamChunkSize);
        holder->real = device.CreateComputeProgram(m_Scratch.data, (size_t)size);
        break;
    }
    case kWorkerCmd_DestroyComputeProgram:
    {
        ClientDeviceComputeProgram* holder = ReadRecord<ClientDeviceComputeProgram>(stream);
        device.DestroyComputeProgram(holder->real);
        ORLIM_DELETE(holder, kMemGfxThread);
        break;
    }
    case kWorkerCmd_SetComputeProgram:
        device.SetComputeProgram(ReadRecord<ClientDeviceComputeProgram>(stream)->real);
        break;
    case kWorkerCmd_DispatchComputeProgram:
    {
        ClientDeviceComputeProgram* holder = ReadRecord<ClientDeviceComputeProgram>(stream);
        uint32_t x = ReadItem<uint32_t>(stream), y = ReadItem<uint32_t>(stream), z = ReadItem<uint32_t>(stream);
        device.DispatchComputeProgram(holder->real, x, y, z);
        break;
    }
    case kWorkerCmd_CreateComputeConstantBuffers:
    {
        uint32_t count = ReadItem<uint32_t>(stream);
        ClientDeviceConstantBuffer* records[kGfxMaxComputeSlots] = {};
        uint32_t sizes[kGfxMaxComputeSlots] = {};
        ConstantBufferHandle handles[kGfxMaxComputeSlots];
        for (uint32_t i = 0; i < count; ++i)
        {
            ClientDeviceConstantBuffer* record = ReadRecord<ClientDeviceConstantBuffer>(stream);
            if (i < kGfxMaxComputeSlots)
            {
                records[i] = record;
                sizes[i] = record->size;
            }
        }
        count = count < (uint32_t)kGfxMaxComputeSlots ? count : (uint32_t)kGfxMaxComputeSlots;
        device.CreateComputeConstantBuffers(count, sizes, handles);
        for (uint32_t i = 0; i < count; ++i)
            records[i]->real = handles[i];
        stream.ReadReleaseData();
        break;
    }
    case kWorkerCmd_DestroyComputeConstantBuffers:
    {
        uint32_t count = ReadItem<uint32_t>(stream);
        ConstantBufferHandle handles[kGfxMaxComputeSlots];
        for (uint32_t i = 0; i < count; ++i)
        {
            ClientDeviceConstantBuffer* record = ReadRecord<ClientDeviceConstantBuffer>(stream);
            if (record == nullptr)
                continue;
            if (i < kGfxMaxComputeSlots)
                handles[i] = record->real;
            ORLIM_DELETE(record, kMemGfxThread);
        }
        device.DestroyComputeConstantBuffers(count < (uint32_t)kGfxMaxComputeSlots ? count : (uint32_t)kGfxMaxComputeSlots, handles);
        stream.ReadReleaseData();
        break;
    }
    case kWorkerCmd_UpdateComputeConstantBuffers:
    {
        uint32_t count = ReadItem<uint32_t>(stream);
        uint32_t mask = ReadItem<uint32_t>(stream);
        ConstantBufferHandle handles[kGfxMaxComputeSlots];
        uint32_t sizes[kGfxMaxComputeSlots] = {}, offsets[kGfxMaxComputeSlots] = {};
        int bindPoints[kGfxMaxComputeSlots] = {};
        for (uint32_t i = 0; i < count; ++i)
        {
            ClientDeviceConstantBuffer* record = ReadRecord<ClientDeviceConstantBuffer>(stream);
            uint32_t size = ReadItem<uint32_t>(stream), offset = ReadItem<uint32_t>(stream);
            int bind = ReadItem<int32_t>(stream);
            if (i >= kGfxMaxComputeSlots)
                continue;
            handles[i] = record != nullptr ? record->real : ConstantBufferHandle();
            sizes[i] = size;
            offsets[i] = offset;
            bindPoints[i] = bind;
        }
        uint64_t dataSize = ReadItem<uint64_t>(stream);
        stream.ReadStreamingData(m_Scratch.Resize((size_t)dataSize), (uint32_t)dataSize, 4, kGfxStreamChunkSize);
        device.UpdateComputeConstantBuffers(count < (uint32_t)kGfxMaxComputeSlots ? count : (uint32_t)kGfxMaxComputeSlots, handles, mask, (size_t)dataSize,
                                            m_Scratch.data, sizes, offsets, bindPoints);
        stream.ReadReleaseData();
        break;
    }
    case kWorkerCmd_CreateComputeBuffer:
    {
        ComputeBufferID id = ReadItem<ComputeBufferID>(stream);
        uint64_t count = ReadItem<uint64_t>(stream), stride = ReadItem<uint64_t>(stream);
        device.CreateComputeBuffer(id, (size_t)count, (size_t)stride, ReadItem<uint32_t>(stream));
        break;
    }
    case kWorkerCmd_DestroyComputeBuffer:
        device.DestroyComputeBuffer(ReadItem<ComputeBufferID>(stream));
        break;
    case kWorkerCmd_UpdateComputeResources:
    {
        TextureID textures[kGfxMaxComputeSlots];
        TextureDimension dims[kGfxMaxComputeSlots] = {};
        int texBinds[kGfxMaxComputeSlots] = {};
        uint32_t samplers[kGfxMaxComputeSlots] = {};
        ComputeBufferID inBuffers[kGfxMaxComputeSlots];
        int inBinds[kGfxMaxComputeSlots] = {}, inCounters[kGfxMaxComputeSlots] = {};
        ComputeBufferID outBuffers[kGfxMaxComputeSlots];
        TextureID outTextures[kGfxMaxComputeSlots];
        TextureDimension outDims[kGfxMaxComputeSlots] = {};
        uint32_t outUnits[kGfxMaxComputeSlots] = {};
        int outBinds[kGfxMaxComputeSlots] = {};
        uint32_t t = ReadItem<uint32_t>(stream);
        for (uint32_t i = 0; i < t; ++i)
        {
            textures[i] = ReadItem<TextureID>(stream);
            dims[i] = (TextureDimension)ReadItem<int32_t>(stream);
            texBinds[i] = ReadItem<int32_t>(stream);
        }
        uint32_t s = ReadItem<uint32_t>(stream);
        for (uint32_t i = 0; i < s; ++i)
            samplers[i] = ReadItem<uint32_t>(stream);
        uint32_t b = ReadItem<uint32_t>(stream);
        for (uint32_t i = 0; i < b; ++i)
        {
            inBuffers[i] = ReadItem<ComputeBufferID>(stream);
            inBinds[i] = ReadItem<int32_t>(stream);
            inCounters[i] = ReadItem<int32_t>(stream);
        }
        uint32_t w = ReadItem<uint32_t>(stream);
        for (uint32_t i = 0; i < w; ++i)
        {
            outBuffers[i] = ReadItem<ComputeBufferID>(stream);
            outTextures[i] = ReadItem<TextureID>(stream);
            outDims[i] = (TextureDimension)ReadItem<int32_t>(stream);
            outUnits[i] = ReadItem<uint32_t>(stream);
            outBinds[i] = ReadItem<int32_t>(stream);
        }
        device.UpdateComputeResources(t, textures, dims, texBinds, s, samplers, b, inBuffers, inBinds, inCounters, w, outBuffers,
                                      outTextures, outDims, outUnits, outBinds);
        stream.ReadReleaseData();
        break;
    }
    case kWorkerCmd_DrawNullGeometry:
    {
        int type = ReadItem<int32_t>(stream), vertices = ReadItem<int32_t>(stream), instances = ReadItem<int32_t>(stream);
        device.DrawNullGeometry((GfxPrimitiveType)type, vertices, instances);
        break;
    }
    case kWorkerCmd_DrawNullGeometryIndirect:
    {
        int type = ReadItem<int32_t>(stream);
        ComputeBufferID buffer = ReadItem<ComputeBufferID>(stream);
        device.DrawNullGeometryIndirect((GfxPrimitiveType)type, buffer, ReadItem<uint32_t>(stream));
        break;
    }
    }
}
