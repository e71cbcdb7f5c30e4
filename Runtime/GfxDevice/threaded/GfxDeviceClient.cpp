#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"

#include <atomic>
#include <cstring>
#include <vector>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClientStateCaches.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/threaded/ThreadedDynamicVBO.h"
#include "Runtime/GfxDevice/threaded/ThreadedVertexDeclarationCache.h"
#include "Runtime/Graphics/TextureTypes.h"
#include "Runtime/Interfaces/IVRDevice.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Utilities/LogAssert.h"

// ---------------------------------------------------------------------------
// Creation and destruction

GfxDeviceClient::GfxDeviceClient(bool threaded, bool noWorker)
    : m_Worker(nullptr), m_RealDevice(nullptr), m_Threaded(threaded), m_Serialize(threaded), m_RecordDepth(0), m_CommandQueue(nullptr),
      m_CurrentContext(nullptr), m_StateCaches(nullptr), m_WorldViewDirty(true), m_ActiveDepth(nullptr), m_ActiveColorCount(1), m_BackBufferColorRecord(nullptr), m_BackBufferDepthRecord(nullptr),
      m_DeclarationCache(nullptr), m_OwnershipCount(0), m_CPUFence(0), m_CurrentGPU(0), m_PresentCount(0), m_PresentPending(false),
      m_WriterThread(Thread::GetCurrentThreadID())
{
    if (threaded)
        m_LiveStream.Create(ThreadedStreamBuffer::kModeThreaded, kGfxLiveStreamSize);
    m_RecordingStream.Create(ThreadedStreamBuffer::kModeGrowable, 0);
    m_Contexts[0].stream = &m_LiveStream;
    m_Contexts[1].stream = &m_RecordingStream;
    m_CurrentContext = &m_Contexts[0];
    m_CommandQueue = &m_LiveStream;
    m_StateCaches = CreateClientStateCaches();
    m_World.SetIdentity();
    m_Projection.SetIdentity();
    m_BuiltinParamValues.SetMatrixParam(kShaderMatView, Matrix4x4f::identity);
    m_BuiltinParamValues.SetMatrixParam(kShaderMatProj, Matrix4x4f::identity);
    m_BuiltinParamValues.SetMatrixParam(kShaderMatViewProj, Matrix4x4f::identity);
    m_WorldView.SetIdentity();
    for (ClientDeviceRenderSurface*& color : m_ActiveColor)
        color = nullptr;
    SetActiveCubemapFace(-1);
    m_DeclarationCache = ORLIM_NEW(ThreadedVertexDeclarationCache, kMemGfxThread)();
    if (!noWorker)
        m_Worker = ORLIM_NEW(GfxDeviceWorker, kMemGfxThread)(kGfxMaxDisplayListDepth, &m_LiveStream);

    m_BackBufferColorRecord = ORLIM_NEW(ClientDeviceRenderSurface, kMemGfxThread)();
    m_BackBufferColorRecord->colorSurface = true;
    m_BackBufferColorRecord->backBuffer = true;
    m_BackBufferColorRecord->dimension = kTexDim2D;
    m_BackBufferDepthRecord = ORLIM_NEW(ClientDeviceRenderSurface, kMemGfxThread)();
    m_BackBufferDepthRecord->backBuffer = true;
    m_BackBufferDepthRecord->dimension = kTexDim2D;
    SetBackBufferColorSurface(m_BackBufferColorRecord);
    SetBackBufferDepthSurface(m_BackBufferDepthRecord);
    SetRealGfxDevice(nullptr);
}

GfxDeviceClient::~GfxDeviceClient()
{
    CleanupSharedBuffers();
    WritePendingDestroys();
    if (m_Threaded && m_RealDevice != nullptr)
    {
        WriteCommand(kWorkerCmd_Quit);
        SubmitCommands();
        WaitForSignal();
    }
    ORLIM_DELETE(m_BackBufferColorRecord, kMemGfxThread);
    ORLIM_DELETE(m_BackBufferDepthRecord, kMemGfxThread);
    ORLIM_DELETE(m_DeclarationCache, kMemGfxThread);
    m_CommandQueue = nullptr;
    if (m_Worker != nullptr)
        ORLIM_DELETE(m_Worker, kMemGfxThread);
    DestroyClientStateCaches(m_StateCaches);
    m_StateCaches = nullptr;
}

void GfxDeviceClient::SetRealGfxDevice(GfxThreadableDevice* device)
{
    m_RealDevice = device;
    if (device == nullptr)
    {
        m_Renderer = GfxDeviceRenderer(0);
        m_UsesOpenGLTextureCoords = true;
        m_UsesHalfTexelOffset = false;
        m_MaxBufferedFrames = 1;
        m_CurrentGPU = 0;
        return;
    }
    // The render thread may already own the device: read it while the main thread does.
    AcquireThreadOwnership();
    m_Renderer = device->GetRenderer();
    m_UsesOpenGLTextureCoords = device->UsesOpenGLTextureCoords();
    m_UsesHalfTexelOffset = device->UsesHalfTexelOffset();
    m_MaxBufferedFrames = device->GetMaxBufferedFrames();
    m_CurrentGPU = device->GetCurrentGPU();
    ReleaseThreadOwnership();
}

GfxDevice* CreateGfxDeviceClient(GfxDeviceRenderer renderer, unsigned flags)
{
    if (flags & kGfxClientDirect)
        return CreateRealGfxDevice(renderer);
    const bool threaded = (flags & kGfxClientThreaded) != 0;
    printf_console("GfxDevice: creating device client; threaded=%i\n", threaded ? 1 : 0);
    SetGfxThreadingMode(threaded ? kGfxThreadingModeThreaded : kGfxThreadingModeNonThreaded);
    GfxDeviceClient* client = ORLIM_NEW_ALIGNED(GfxDeviceClient, kMemGfxDevice, 32)(threaded, (flags & kGfxClientNoWorker) != 0);
    if (flags & kGfxClientNoWorker)
        return client;
    GfxThreadableDevice* real = client->GetWorker()->Startup(renderer, threaded && (flags & kGfxClientNoThread) == 0);
    if (real == nullptr)
    {
        SetGfxThreadingMode(kGfxThreadingModeDirect);
        ORLIM_DELETE(client, kMemGfxDevice);
        return nullptr;
    }
    client->SetRealGfxDevice(real);
    client->AcquireThreadOwnership();
    real->OnDeviceCreated(false);
    client->ReleaseThreadOwnership();
    return client;
}

// ---------------------------------------------------------------------------
// Stream helpers

void GfxDeviceClient::WaitForSignal()
{
    if (m_Worker != nullptr)
        m_Worker->WaitForSignal();
}

void GfxDeviceClient::WriteBufferData(const void* data, size_t size, bool byPointer)
{
    WriteGfxDataBlock(*m_CommandQueue, data, size, byPointer, m_RecordDepth == 0 ? kGfxBlockLive : kGfxBlockKept);
}

// ---------------------------------------------------------------------------
// Frames, presents, fences and ownership

// Not made from its line: sends destroys made elsewhere, waits for the last present, reads the current GPU.
void GfxDeviceClient::BeginFrame()
{
    m_InsideFrame = true;
    WritePendingDestroys();
    if (CallsRealDevice<kWorkerCmd_BeginFrame>())
        m_RealDevice->BeginFrame();
    else
    {
        // A headset that paces frames itself, without vertical sync, is not held up by the last present.
        IVRDevice* headset = GetIVRDevice();
        if (headset == nullptr || headset->ShouldVsync())
            WaitForPendingPresent();
        WriteCall<kWorkerCmd_BeginFrame>();
    }
    // A plain answer of the device, asked from this thread even while the render thread owns it.
    if (m_RealDevice != nullptr)
        m_CurrentGPU = m_RealDevice->GetCurrentGPU();
}

// Not made from its line: sends destroys made elsewhere, and only ends a frame that was begun.
void GfxDeviceClient::EndFrame()
{
    WritePendingDestroys();
    if (!m_InsideFrame)
        return;
    m_InsideFrame = false;
    Carry<kWorkerCmd_EndFrame>();
}

void GfxDeviceClient::PresentFrame()
{
    PresentFrame(nullptr);
}

void GfxDeviceClient::PresentFrame(const ChannelAssigns* channels)
{
    if (CallsRealDevice<kWorkerCmd_PresentFrame>())
        return m_RealDevice->PresentFrame();
    // Only a present nobody waits for yet asks for the event: events never run ahead of waits.
    GfxCmdPresentFrame present = {!m_PresentPending, channels != nullptr, {0, 0}, 0};
    if (m_RecordDepth != 0)
    {
        // A list presenting at each call would signal presents nobody waits for.
        m_CurrentContext->notRecordable = true;
        // Its event comes only once the recording ends; one already pending still comes and is waited for.
        if (present.signal)
            m_PresentRecorded = true;
    }
    m_PresentPending = true;
    present.frame = (int32_t)++m_PresentCount;
    WriteCommand(kWorkerCmd_PresentFrame);
    Write(present);
    if (channels != nullptr)
        Write(*channels);
    SubmitCommands();
}

void GfxDeviceClient::WaitForPendingPresent()
{
    if (!m_PresentPending || m_PresentRecorded)
        return;
    m_Worker->WaitForEvent(GfxDeviceWorker::kEventPresent);
    m_PresentPending = false;
}

GfxDevice::PresentMode GfxDeviceClient::GetPresentMode()
{
    if (m_Threaded)
        return kPresentAfterDraw;
    return m_RealDevice != nullptr ? m_RealDevice->GetPresentMode() : kPresentBeforeUpdate;
}

// Not made from its line: the client keeps the count it paces presents by.
void GfxDeviceClient::SetMaxBufferedFrames(int frames)
{
    m_MaxBufferedFrames = frames;
    Carry<kWorkerCmd_SetMaxBufferedFrames>(frames);
}

unsigned GfxDeviceClient::InsertCPUFence()
{
    if (CallsRealDevice<kWorkerCmd_InsertCPUFence>())
        return 0;
    // Inside a recording the fence stays after what was recorded before it, as callers that
    // free memory once it passes rely on; the list then runs once, so the fence is counted once.
    WriteCommand(kWorkerCmd_InsertCPUFence);
    const uint32_t fence = m_CPUFence.load(std::memory_order_relaxed) + 1;
    if (m_RecordDepth != 0)
        m_CurrentContext->notRecordable = true;
    else
    {
        SubmitCommands();
        m_SubmittedFence.store(fence, std::memory_order_release);
    }
    m_CPUFence.store(fence, std::memory_order_release);
    return fence;
}

unsigned GfxDeviceClient::GetNextCPUFence()
{
    return m_Threaded ? m_CPUFence.load(std::memory_order_acquire) + 1 : 0;
}

void GfxDeviceClient::WaitOnCPUFence(unsigned fence)
{
    // Any thread may wait: it only reads what the writer publishes, and never touches the stream.
    if (!m_Threaded)
        return;
    if ((int32_t)(fence - m_CPUFence.load(std::memory_order_acquire)) > 0)
    {
        ErrorString("CPU fence is invalid or very old!");
        return;
    }
    // A fence in the open recording runs only once the recording ends and is submitted: the
    // thread recording would wait for itself. Any other thread waits for the writer to get there.
    if ((int32_t)(fence - m_SubmittedFence.load(std::memory_order_acquire)) > 0 &&
        Thread::EqualsCurrentThreadID(m_RecordingThread.load(std::memory_order_acquire)))
    {
        ErrorString("CPU fence waited for inside the display list that makes it");
        return;
    }
    m_Worker->WaitOnCPUFence(fence);
}

// Not made from its line: counted, and the render thread lets the device go before the main thread takes it.
void GfxDeviceClient::AcquireThreadOwnership()
{
    if (!m_Threaded)
        return;
    if (m_OwnershipCount++ != 0)
        return;
    // Handing the device over is never recorded: the render thread must let go now.
    WriteLiveAndWait([&] { WriteCommand(kWorkerCmd_ReleaseThreadOwnership); });
    m_RealDevice->AcquireThreadOwnership();
    SetRealGfxDeviceThreadOwnership();
    // An open recording keeps recording what follows.
    m_Serialize = m_RecordDepth != 0;
}

// Not made from its line: counted, and the main thread lets the device go before the render thread takes it back.
void GfxDeviceClient::ReleaseThreadOwnership()
{
    if (!m_Threaded)
        return;
    if (--m_OwnershipCount > 0)
        return;
    m_OwnershipCount = 0;
    m_RealDevice->ReleaseThreadOwnership();
    m_Serialize = true;
    WriteLiveAndWait([&] { WriteCommand(kWorkerCmd_AcquireThreadOwnership); });
}

void* GfxDeviceClient::GetNativeGfxDevice()
{
    AcquireThreadOwnership();
    void* result = m_RealDevice->GetNativeGfxDevice();
    ReleaseThreadOwnership();
    return result;
}

void* GfxDeviceClient::GetNativeTexturePointer(TextureID texture)
{
    AcquireThreadOwnership();
    void* result = m_RealDevice->GetNativeTexturePointer(texture);
    ReleaseThreadOwnership();
    return result;
}

uint32_t GfxDeviceClient::GetNativeTextureID(TextureID texture)
{
    AcquireThreadOwnership();
    uint32_t result = m_RealDevice->GetNativeTextureID(texture);
    ReleaseThreadOwnership();
    return result;
}

bool GfxDeviceClient::IsValidState()
{
    return m_RealDevice != nullptr ? m_RealDevice->IsValidState() : true;
}

// Not made from its line: the client reloads, ends and begins the frame, and asks the device itself while it holds it.
bool GfxDeviceClient::HandleInvalidState()
{
    if (IsValidState())
        return true;
    CommonReloadResources(1);
    bool insideFrame = m_InsideFrame;
    if (insideFrame)
        EndFrame();
    AcquireThreadOwnership();
    bool result = m_RealDevice->HandleInvalidState();
    ReleaseThreadOwnership();
    if (result && insideFrame)
        BeginFrame();
    return result;
}

void GfxDeviceClient::ResetDynamicResources()
{
    GetRealGfxDevice().ResetDynamicResources();
}

// ---------------------------------------------------------------------------
// Statistics

// Not made from its line: the client resets its own half of the statistics.
void GfxDeviceClient::ResetFrameStats()
{
    m_Stats.ResetClientStats();
    Carry<kWorkerCmd_ResetFrameStats>();
}

// Not made from its line: the client starts its own half of the statistics and the stream's stall clock.
void GfxDeviceClient::BeginFrameStats()
{
    m_Stats.BeginFrameStats();
    if (CallsRealDevice<kWorkerCmd_BeginFrameStats>())
        return m_RealDevice->BeginFrameStats();
    m_CommandQueue->ResetWriterStallTime();
    WriteCommand(kWorkerCmd_BeginFrameStats);
}

// Not made from its line: the client ends its own half of the statistics, less the time it stalled.
void GfxDeviceClient::EndFrameStats()
{
    m_Stats.EndClientFrameStats();
    if (CallsRealDevice<kWorkerCmd_EndFrameStats>())
        return m_RealDevice->EndFrameStats();
    m_Stats.SubtractClientFrameTime((float)m_CommandQueue->GetWriterStallTime());
    WriteCommand(kWorkerCmd_EndFrameStats);
}

// Not made from its line: the client saves its own half of the statistics.
void GfxDeviceClient::SaveDrawStats()
{
    m_SavedStats.CopyClientStats(m_Stats);
    Carry<kWorkerCmd_SaveDrawStats>();
}

// Not made from its line: the client restores its own half of the statistics.
void GfxDeviceClient::RestoreDrawStats()
{
    m_Stats.CopyClientStats(m_SavedStats);
    Carry<kWorkerCmd_RestoreDrawStats>();
}

// Not made from its line: the client takes the render thread's last frame of statistics.
void GfxDeviceClient::SynchronizeStats()
{
    if (!CallsRealDevice<kWorkerCmd_SynchronizeStats>())
    {
        m_Worker->GetLastFrameStats(m_Stats);
        WriteCommand(kWorkerCmd_SynchronizeStats);
    }
    else if (m_RealDevice != nullptr)
        m_Stats.CopyAllDrawStats(m_RealDevice->GetFrameStats());
}

// ---------------------------------------------------------------------------
// Global operations

// Not made from its line: the client resets its own matrices and built-in values first.
void GfxDeviceClient::InvalidateState()
{
    GfxDevice::InvalidateState();
    m_World.SetIdentity();
    m_Projection.SetIdentity();
    m_BuiltinParamValues.SetMatrixParam(kShaderMatView, Matrix4x4f::identity);
    m_BuiltinParamValues.SetMatrixParam(kShaderMatProj, Matrix4x4f::identity);
    m_BuiltinParamValues.SetMatrixParam(kShaderMatViewProj, Matrix4x4f::identity);
    m_WorldView.SetIdentity();
    m_WorldViewDirty = true;
    Carry<kWorkerCmd_InvalidateState>();
}

// A Via line names the command its hand-written body writes: a name that is no command
// does not compile.
#define GFX_COMMAND_VIA(Name, Command) static_assert(kWorkerCmd_##Command >= kWorkerCmd_First, #Name " names no command");
#include "Runtime/GfxDevice/threaded/GfxCommandExpansion.h"

// The operations that only carry their arguments, some once the value is kept.
#define GFX_COMMAND_KEEP(Name, Id, Rule, After, Parameters, Arguments, Wires)                                                               \
    void GfxDeviceClient::Name Parameters                                                                                                   \
    {                                                                                                                                       \
        GfxKeptStateDevice::Name Arguments;                                                                                                 \
        Carry<kWorkerCmd_##Name> Arguments;                                                                                                 \
    }
#define GFX_COMMAND_CARRY(Name, Id, Rule, After, Parameters, Arguments, Wires)                                                              \
    void GfxDeviceClient::Name Parameters { Carry<kWorkerCmd_##Name> Arguments; }
#include "Runtime/GfxDevice/threaded/GfxCommandExpansion.h"

// The commands the main thread waits for that only carry values there and back.
#define GFX_COMMAND_ANSWER(Result, Name, Id, Rule, After, Parameters, Arguments, Wires)                                                     \
    Result GfxDeviceClient::Name Parameters { return Answer<kWorkerCmd_##Name, Result> Arguments; }
#include "Runtime/GfxDevice/threaded/GfxCommandExpansion.h"

// The main thread prepares shader values from the client's own built-in values: these
// setters keep them as the real device does before passing the value on.
#define CLIENT_KEPT_VALUE(Name, Type, Keep)                                                                                                 \
    void GfxDeviceClient::Name(Type value)                                                                                                  \
    {                                                                                                                                       \
        Keep;                                                                                                                               \
        Carry<kWorkerCmd_##Name>(value);                                                                                                    \
    }

CLIENT_KEPT_VALUE(SetLODFade, float, GfxDevice::SetLODFade(value))
CLIENT_KEPT_VALUE(SetFFLightmapScaleOffset, const Vector4f&, GfxDevice::SetFFLightmapScaleOffset(value))
CLIENT_KEPT_VALUE(SetAmbient, const ColorRGBAf&,
                  m_BuiltinParamValues.SetVectorParam(kShaderVecLightModelAmbient, Vector4f(value.r, value.g, value.b, value.a)))

// Not made from its line: the client keeps the light values.
void GfxDeviceClient::DisableLights(int startLight)
{
    DisableVertexLightParams(startLight);
    Carry<kWorkerCmd_DisableLights>(startLight);
}

// Not made from its line: answers true at once, without the render thread's answer.
bool GfxDeviceClient::SetDisplayTarget(unsigned displayId)
{
    // True in both cases, as the render thread's answer cannot be waited for.
    Carry<kWorkerCmd_SetDisplayTarget>(displayId);
    return true;
}

bool GfxDeviceClient::ActivateDisplay(unsigned displayId)
{
    if (m_RealDevice == nullptr)
        return false;
    // A display's window and context are made on the main thread, which holds the device
    // (and the context the new one shares with) meanwhile.
    AcquireThreadOwnership();
    const bool activated = m_RealDevice->ActivateDisplay(displayId);
    ReleaseThreadOwnership();
    return activated;
}

int GfxDeviceClient::GetMultiGPUCount()
{
    return m_RealDevice != nullptr ? m_RealDevice->GetMultiGPUCount() : 1;
}

RenderTextureFormat GfxDeviceClient::GetDefaultRTFormat() const
{
    return m_RealDevice != nullptr ? m_RealDevice->GetDefaultRTFormat() : GfxDevice::GetDefaultRTFormat();
}

RenderTextureFormat GfxDeviceClient::GetDefaultHDRRTFormat() const
{
    return m_RealDevice != nullptr ? m_RealDevice->GetDefaultHDRRTFormat() : GfxDevice::GetDefaultHDRRTFormat();
}

bool GfxDeviceClient::IsRenderTargetConfigValid(unsigned width, unsigned height, RenderTextureFormat colorFormat, DepthBufferFormat depthFormat)
{
    return m_RealDevice != nullptr ? m_RealDevice->IsRenderTargetConfigValid(width, height, colorFormat, depthFormat) : false;
}

DynamicVBO* GfxDeviceClient::CreateDynamicVBO()
{
    return ORLIM_NEW(ThreadedDynamicVBO, kMemGfxDevice)(*this);
}


// Hooks the render thread's device runs around its own work; nothing to do on the client.
void GfxDeviceClient::BeforePluginRender() {}
void GfxDeviceClient::AfterPluginRender() {}
void GfxDeviceClient::IgnoreNextUnresolveOnCurrentRenderTarget() {}
void GfxDeviceClient::IgnoreNextUnresolveOnRS(RenderSurfaceHandle) {}
void GfxDeviceClient::BeforeDrawCall() {}

// Answered from the client's own copies, so that reading never waits for the render thread.
const Matrix4x4f& GfxDeviceClient::GetWorldMatrix() const
{
    return m_World;
}

const Matrix4x4f& GfxDeviceClient::GetProjectionMatrix() const
{
    return m_Projection;
}

RenderSurfaceHandle GfxDeviceClient::GetActiveRenderDepthSurface()
{
    return RenderSurfaceHandle(m_ActiveDepth);
}

int GfxDeviceClient::GetActiveRenderTargetCount()
{
    return m_ActiveColorCount;
}

int GfxDeviceClient::GetCurrentGPU()
{
    return m_CurrentGPU;
}
