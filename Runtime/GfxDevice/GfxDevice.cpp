#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/DrawImmediate.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GfxResourceReload.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Interfaces/IVRDevice.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/Plugins.h"
#include "Runtime/Threads/ThreadSharedObject.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/Utilities/AssertOrReturn.h"

std::atomic<int32_t> GfxDevice::ms_TextureIDGenerator(10);
std::atomic<int32_t> GfxDevice::ms_ComputeBufferIDGenerator(0);
GfxDevice::GfxDeviceResourcesCallback GfxDevice::CleanupGfxDeviceResourcesCallbacks[GfxDevice::kCallbackSlotCount] = {};
GfxDevice::GfxDeviceResourcesCallback GfxDevice::InitializeGfxDeviceResourcesCallbacks[GfxDevice::kCallbackSlotCount] = {};

void GfxDevice::AddResourcesCallback(GfxDeviceResourcesCallback* slots, GfxDeviceResourcesCallback callback)
{
    for (int i = 0; i < kCallbackSlotCount; ++i)
        if (slots[i] == callback)
            return;
    for (int i = 0; i < kCallbackSlotCount; ++i)
        if (slots[i] == nullptr)
        {
            slots[i] = callback;
            return;
        }
}

void GfxDevice::RemoveResourcesCallback(GfxDeviceResourcesCallback* slots, GfxDeviceResourcesCallback callback)
{
    for (int i = 0; i < kCallbackSlotCount; ++i)
        if (slots[i] == callback)
            slots[i] = nullptr;
}

namespace
{
    GfxDevice* s_GfxDevice = nullptr;
    GfxDevice* s_RealGfxDevice = nullptr;
    std::atomic<std::thread::id> s_RealGfxDeviceOwner;
    GfxThreadingMode s_GfxThreadingMode = kGfxThreadingModeDirect;

    const char* const kNoRecording = "GfxDevice does not support recording";

    // The next power of two of a 32-bit value; a power of two stays.
    uint32_t NextPowerOfTwo(uint32_t value)
    {
        if (value == 0)
            return 1;
        --value;
        value |= value >> 1;
        value |= value >> 2;
        value |= value >> 4;
        value |= value >> 8;
        value |= value >> 16;
        return value + 1;
    }
}

// ---------------------------------------------------------------------------
// Construction and lifetime

namespace
{
    uint32_t NextGfxDeviceSerial()
    {
        static std::atomic<uint32_t> s_Made{0};
        return ++s_Made;
    }
}

GfxDevice::GfxDevice()
    : m_InsideFrame(false)
    , m_IsRecording(false)
    , m_IsThreadable(false)
    , m_ActiveRenderTexture(nullptr)
    , m_CustomIndexBuffer(nullptr)
    , m_DefaultVertexBuffers{nullptr, nullptr}
    , m_GlobalDepthBias(0.0f)
    , m_GlobalSlopeDepthBias(0.0f)
    , m_StencilRefWhenSkipped(0)
    , m_InvertProjectionMatrix(false)
    , m_UserBackfaceMode(false)
    , m_ForceCullMode(kCullUnknown)
    , m_CreationSerial(NextGfxDeviceSerial())
    , m_Renderer(kGfxRendererNull)
    , m_UsesOpenGLTextureCoords(false)
    , m_UsesHalfTexelOffset(false)
    , m_MaxBufferedFrames(1)
    , m_BackBufferColor(nullptr)
    , m_BackBufferDepth(nullptr)
    , m_Imm(nullptr)
    , m_GeometryJobs(kMemDynamicArray)
    , m_GeometryJobIdMap(kMemDynamicArray)
    , m_DynamicVBO(nullptr)
    , m_IndexBufferList(nullptr)
    , m_VertexBufferList(nullptr)
{
    std::memset(&m_FogParams, 0, sizeof(m_FogParams));
    OnCreate();
}

GfxDevice::~GfxDevice()
{
    m_GeometryJobs.EndGeometryJobFrame(*this);
    m_GeometryJobIdMap.DestroyAllIndices();
    ORLIM_DELETE(m_DynamicVBO, kMemGfxDevice);
    ORLIM_DELETE(m_Imm, kMemGfxDevice);
    FreeBufferLists();
    m_GeometryJobs.Cleanup();
    m_GeometryJobIdMap.Cleanup();
}

void GfxDevice::OnCreate()
{
    m_Stats.ResetFrame();
    m_SavedStats.ResetFrame();
    m_ActiveRenderTexture = nullptr;
    m_ActiveCubemapFace = -1;
    m_GlobalDepthBias = 0.0f;
    m_GlobalSlopeDepthBias = 0.0f;
    m_StencilRefWhenSkipped = 0;
    m_InsideFrame = false;
    m_IsRecording = false;
    m_IsThreadable = false;
    m_InvertProjectionMatrix = false;
    m_UserBackfaceMode = false;
    m_ForceCullMode = kCullUnknown;
    for (const BuiltinShaderParamIndices*& indices : m_BuiltinParamIndices)
        indices = &m_NullParamIndices;
    m_DynamicVBO = nullptr;
    m_CustomIndexBuffer = nullptr;
    m_DefaultVertexBuffers[0] = m_DefaultVertexBuffers[1] = nullptr;
    m_Imm = ORLIM_NEW(DrawImmediate, kMemGfxDevice)(*this);
    m_IndexBufferList = ORLIM_NEW(List<IndexBuffer>, kMemGfxDevice)();
    m_VertexBufferList = ORLIM_NEW(List<VertexBuffer>, kMemGfxDevice)();
}

void GfxDevice::OnDelete()
{
    EndGeometryJobFrame();
    ORLIM_DELETE(m_DynamicVBO, kMemGfxDevice);
    FreeBufferLists();
}

void GfxDevice::FreeBufferLists()
{
    // Buffers still listed belong to owners that must delete them; only the links go.
    if (m_IndexBufferList != nullptr)
        m_IndexBufferList->clear();
    if (m_VertexBufferList != nullptr)
        m_VertexBufferList->clear();
    ORLIM_DELETE(m_IndexBufferList, kMemGfxDevice);
    ORLIM_DELETE(m_VertexBufferList, kMemGfxDevice);
}

// ---------------------------------------------------------------------------
// State invalidation, hooks and render state

void GfxDevice::InvalidateState()
{
    m_UserBackfaceMode = false;
    m_ForceCullMode = kCullUnknown;
    // Impossible values: the next fog setting always reaches the driver.
    m_FogParams.mode = kFogUnknown;
    for (float& c : m_FogParams.color)
        c = -1.0f;
    m_FogParams.start = m_FogParams.end = m_FogParams.density = -1.0f;
    if (m_Imm != nullptr)
        m_Imm->Invalidate();
}

void GfxDevice::BeforePluginRender() { InvalidateState(); }
void GfxDevice::AfterPluginRender() { InvalidateState(); }
int GfxDevice::GetDeviceLevel() const { return 0; }
void GfxDevice::SetMaxBufferedFrames(int frames) { m_MaxBufferedFrames = frames; }
void GfxDevice::RenderTargetBarrier() {}

void GfxDevice::SetInvertProjectionMatrix(bool enable)
{
    if (enable == m_InvertProjectionMatrix)
        return;
    m_InvertProjectionMatrix = enable;
    m_BuiltinParamValues.GetWritableVectorParam(kShaderVecProjectionParams).x = enable ? -1.0f : 1.0f;
    Matrix4x4f& projection = m_BuiltinParamValues.GetWritableMatrixParam(kShaderMatProj);
    projection.Get(1, 1) = -projection.Get(1, 1);
    projection.Get(1, 3) = -projection.Get(1, 3);
}

void GfxDevice::RecordSetBlendState(const DeviceBlendState*, const Techne::FloatVal&, const Techne::PropertySheet*,
                                    const Techne::ShaderPassContext&)
{
    ErrorString(kNoRecording);
}

void GfxDevice::SetStencilRefWhenStencilWasSkipped(int stencilRef) { m_StencilRefWhenSkipped = stencilRef; }

// ---------------------------------------------------------------------------
// Matrices and fixed-function state

void GfxDevice::SetWorldMatrixAndType(const Matrix4x4f& matrix, TransformType type)
{
    SetWorldMatrix(matrix);
    SetBackfaceMode((type & kScaleOddNegative) != 0);
}

void GfxDevice::SetLODFade(float fade)
{
    float steps = std::floor(fade * 16.0f);
    // Sixteen steps at most: a full fade still reads as the last step, not as 1.
    float quantized = steps > 15.0f ? 15.0f / 16.0f : steps / 16.0f;
    m_BuiltinParamValues.SetVectorParam(kShaderVecLODFade, Vector4f(fade, quantized, 0.0f, 0.0f));
}

void GfxDevice::SetFFLightmapScaleOffset(const Vector4f& scaleOffset)
{
    m_BuiltinParamValues.SetVectorParam(kShaderVecLightmapST, scaleOffset);
    Matrix4x4f& matrix = m_BuiltinParamValues.GetWritableMatrixParam(kShaderMatLightmapMatrix);
    matrix.SetIdentity();
    matrix.Get(0, 0) = scaleOffset.x;
    matrix.Get(1, 1) = scaleOffset.y;
    matrix.Get(0, 3) = scaleOffset.z;
    matrix.Get(1, 3) = scaleOffset.w;
}

void GfxDevice::SetFFLighting(bool, bool, ColorMaterialMode) {}

void GfxDevice::RecordSetFFMaterial(const Techne::VectorVal&, const Techne::VectorVal&, const Techne::VectorVal&,
                                    const Techne::VectorVal&, const Techne::FloatVal&, const Techne::PropertySheet*,
                                    const Techne::ShaderPassContext&)
{
    ErrorString(kNoRecording);
}

void GfxDevice::SetFFMaterial(const GfxMaterialParams&) {}

void GfxDevice::RecordSetFFColor(const Techne::VectorVal&, const Techne::PropertySheet*, const Techne::ShaderPassContext&)
{
    ErrorString(kNoRecording);
}

void GfxDevice::SetFFColor(const ColorRGBAf&) {}

void GfxDevice::RecordEnableFFFog(FogMode, const Techne::FloatVal&, const Techne::FloatVal&, const Techne::FloatVal&,
                                  const Techne::VectorVal&, const Techne::PropertySheet*, const Techne::ShaderPassContext&)
{
    ErrorString(kNoRecording);
}

void GfxDevice::EnableFFFog(const GfxFogParams&) {}
void GfxDevice::DisableFFFog() {}

void GfxDevice::SetTextureCombiners(TextureCombinersHandle, const Techne::PropertySheet*, const Techne::ShaderPassContext&) {}

// ---------------------------------------------------------------------------
// Programs and lights

GpuProgram* GfxDevice::CreateGpuProgram(const std::string& source, CreateGpuProgramOutput& output)
{
    return ::CreateGpuProgram(source, output);
}

void GfxDevice::DestroyGpuProgram(const GpuProgram* program)
{
    if (program == nullptr)
        return;
    GpuProgram* owned = const_cast<GpuProgram*>(program);
    ORLIM_DELETE(owned, kMemShader);
}

void GfxDevice::SetConstantBufferInfo(int, int) {}

void GfxDevice::DisableVertexLightParams(int firstLight)
{
    for (int light = std::max(firstLight, 0); light < kMaxSupportedVertexLights; ++light)
    {
        m_BuiltinParamValues.SetVectorParam(kShaderVecLightColor0 + light, Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
        m_BuiltinParamValues.SetVectorParam(kShaderVecLightPosition0 + light, Vector4f(0.0f, 0.0f, 1.0f, 0.0f));
    }
}

void GfxDevice::SetupVertexLightParams(int light, const GfxVertexLight& data)
{
    AssertOrReturn(light >= 0 && light < kMaxSupportedVertexLights);
    BuiltinShaderParamValues& params = m_BuiltinParamValues;
    const Matrix4x4f& view = params.GetMatrixParam(kShaderMatView);

    params.SetVectorParam(kShaderVecLightColor0 + light, Vector4f(data.color));

    Vector3f position(data.position[0], data.position[1], data.position[2]);
    if (data.type == kLightDirectional)
    {
        Vector3f rotated = view.MultiplyVector3(position);
        params.SetVectorParam(kShaderVecLightPosition0 + light, Vector4f(-rotated.x, -rotated.y, -rotated.z, 0.0f));
    }
    else
    {
        Vector3f transformed = view.MultiplyPoint3(position);
        params.SetVectorParam(kShaderVecLightPosition0 + light, Vector4f(transformed, 1.0f));
    }

    const float rangeSquared = data.range * data.range;
    if (data.spotAngle > 0.0f)
    {
        Vector3f direction(data.spotDirection[0], data.spotDirection[1], data.spotDirection[2]);
        Vector3f rotated = view.MultiplyVector3(direction);
        params.SetVectorParam(kShaderVecSpotDirection0 + light, Vector4f(-rotated.x, -rotated.y, -rotated.z, 0.0f));
        const float angle = data.spotAngle / 360.0f * 2.0f * static_cast<float>(M_PI);
        const float cosHalf = std::cos(angle * 0.5f);
        const float cosQuarter = std::cos(angle * 0.25f);
        const float spread = cosQuarter - cosHalf;
        params.SetVectorParam(kShaderVecLightAtten0 + light,
                              Vector4f(cosHalf, spread == 0.0f ? 1.0f : 1.0f / spread, data.quadAtten, rangeSquared));
    }
    else
    {
        params.SetVectorParam(kShaderVecSpotDirection0 + light, Vector4f(0.0f, 0.0f, 1.0f, 0.0f));
        params.SetVectorParam(kShaderVecLightAtten0 + light, Vector4f(-1.0f, 1.0f, data.quadAtten, rangeSquared));
    }
}

// ---------------------------------------------------------------------------
// Buffers

IndexBuffer* GfxDevice::CreateIndexBuffer() { return nullptr; }
void GfxDevice::UpdateIndexBuffer(IndexBuffer*, GfxBufferMode, GfxBufferLabel, size_t, const void*, unsigned) {}
void* GfxDevice::BeginWriteIndices(IndexBuffer*, size_t, size_t) { return nullptr; }
void GfxDevice::EndWriteIndices(IndexBuffer*, size_t) {}
void GfxDevice::DeleteIndexBuffer(IndexBuffer*) {}
VertexBuffer* GfxDevice::CreateVertexBuffer() { return nullptr; }
void GfxDevice::UpdateVertexBuffer(VertexBuffer*, GfxBufferMode, GfxBufferLabel, size_t, const void*, unsigned) {}
void* GfxDevice::BeginWriteVertices(VertexBuffer*, size_t, size_t) { return nullptr; }
void GfxDevice::EndWriteVertices(VertexBuffer*, size_t) {}
void GfxDevice::DeleteVertexBuffer(VertexBuffer*) {}
VertexDeclaration* GfxDevice::GetVertexDeclaration(const VertexChannelsInfo&) { return nullptr; }
void GfxDevice::DrawBuffers(IndexBuffer*, const VertexStreamSource*, int, const DrawBuffersRange*, int, VertexDeclaration*,
                            const ChannelAssigns&)
{
}

void GfxDevice::DrawBuffersCustomIndices(const uint16_t* indices, unsigned indexCount, GfxPrimitiveType topology,
                                         const VertexStreamSource* vertexStreams, size_t vertexStreamCount,
                                         unsigned firstVertex, unsigned vertexCount, VertexDeclaration* vertexDecl,
                                         const ChannelAssigns& channels)
{
    // Above 2^30 indices the byte count would not fit the buffer's 32-bit size.
    if (indexCount > 0x3FFFFFFFu)
    {
        ErrorString(Format("Could not create custom index buffer of size %ld", static_cast<long>(indexCount) * 2));
        return;
    }
    const int bytes = static_cast<int>(indexCount * 2);
    IndexBuffer* buffer = AcquireCustomIndexBuffer(bytes);
    if (buffer == nullptr)
        return;
    void* destination = BeginWriteIndices(buffer, 0, bytes);
    if (destination == nullptr)
    {
        ErrorString("Failed to lock custom index buffer");
        return;
    }
    std::memcpy(destination, indices, bytes);
    EndWriteIndices(buffer, bytes);

    DrawBuffersRange range;
    range.topology = topology;
    range.indexCount = indexCount;
    range.firstVertex = firstVertex;
    range.vertexCount = vertexCount;
    DrawBuffers(buffer, vertexStreams, static_cast<int>(vertexStreamCount), &range, 1, vertexDecl, channels);
}

IndexBuffer* GfxDevice::AcquireCustomIndexBuffer(int bytes)
{
    if (m_CustomIndexBuffer == nullptr)
    {
        m_CustomIndexBuffer = CreateIndexBuffer();
        if (m_CustomIndexBuffer == nullptr)
            return nullptr;
    }
    if (bytes < 0)
    {
        ErrorString(Format("Could not create custom index buffer of size %ld", static_cast<long>(bytes)));
        return nullptr;
    }
    const uint32_t rounded = NextPowerOfTwo(static_cast<uint32_t>(bytes));
    if (m_CustomIndexBuffer->m_Size < rounded)
        UpdateIndexBuffer(m_CustomIndexBuffer, kGfxBufferModeDynamic, kGfxBufferLabelInternal, rounded, nullptr, 0);
    if (m_CustomIndexBuffer->m_Size < rounded)
    {
        ErrorString(Format("Could not create custom index buffer of size %ld", static_cast<long>(rounded)));
        return nullptr;
    }
    return m_CustomIndexBuffer;
}

VertexStreamSource GfxDevice::GetDefaultVertexBuffer(int type, int count)
{
    VertexStreamSource source;
    source.stride = 8;
    if (type < 0 || type > 1)
        return source;
    VertexBuffer*& buffer = m_DefaultVertexBuffers[type];
    if (buffer == nullptr)
        buffer = CreateVertexBuffer();
    source.buffer = buffer;
    if (buffer == nullptr)
        return source;

    const uint32_t needed = static_cast<uint32_t>(count > 1 ? count : 1);
    // Beyond 2^28 entries the byte size would not fit 32 bits.
    if (needed > (1u << 28))
        return source;
    if (buffer->m_Size >= needed * 8)
        return source;

    const uint32_t entries = NextPowerOfTwo(needed);
    uint32_t first = 0x00000000u, second = 0xFFFFFFFFu;
    if (type == 1)
    {
        first = gGraphicsCaps.needsToSwizzleVertexColors ? 0x00FF0000u : 0x000000FFu;
        second = gGraphicsCaps.needsToSwizzleVertexColors ? 0x000000FFu : 0x00FF0000u;
    }
    uint32_t* data = static_cast<uint32_t*>(ORLIM_MALLOC(kMemTempAlloc, entries * 8));
    for (uint32_t i = 0; i < entries; ++i)
    {
        data[i * 2] = first;
        data[i * 2 + 1] = second;
    }
    UpdateVertexBuffer(buffer, kGfxBufferModeImmutable, kGfxBufferLabelInternal, entries * 8, data, 0);
    ORLIM_FREE(kMemTempAlloc, data);
    return source;
}

void GfxDevice::CleanupSharedBuffers()
{
    GlobalCallbacks::Get().beforeGfxDeviceDelete.Invoke(*this);
    ORLIM_DELETE(m_Imm, kMemGfxDevice);
    if (m_CustomIndexBuffer != nullptr)
    {
        DeleteIndexBuffer(m_CustomIndexBuffer);
        m_CustomIndexBuffer = nullptr;
    }
    for (VertexBuffer*& buffer : m_DefaultVertexBuffers)
    {
        if (buffer == nullptr)
            continue;
        DeleteVertexBuffer(buffer);
        buffer = nullptr;
    }
}

void GfxDevice::DeleteDynamicVBO()
{
    ORLIM_DELETE(m_DynamicVBO, kMemGfxDevice);
}

DynamicVBO& GfxDevice::GetDynamicVBO()
{
    if (m_DynamicVBO == nullptr)
        m_DynamicVBO = CreateDynamicVBO();
    return *m_DynamicVBO;
}

void GfxDevice::OnCreateIndexBuffer(IndexBuffer* buffer)
{
    if (buffer != nullptr && m_IndexBufferList != nullptr)
        m_IndexBufferList->push_back(buffer->m_ListNode);
}

void GfxDevice::OnDeleteIndexBuffer(IndexBuffer* buffer)
{
    if (buffer != nullptr)
        buffer->m_ListNode.RemoveFromList();
}

void GfxDevice::OnCreateVertexBuffer(VertexBuffer* buffer)
{
    if (buffer != nullptr && m_VertexBufferList != nullptr)
        m_VertexBufferList->push_back(buffer->m_ListNode);
}

void GfxDevice::OnDeleteVertexBuffer(VertexBuffer* buffer)
{
    if (buffer != nullptr)
        buffer->m_ListNode.RemoveFromList();
}

namespace
{
    struct BufferTotals
    {
        uint32_t count = 0;
        uint64_t bytes = 0;
    };

    template<class Buffer>
    BufferTotals SumBuffers(List<Buffer>* list, GfxBufferLabel label)
    {
        BufferTotals totals;
        if (list == nullptr)
            return totals;
        for (Buffer& buffer : *list)
        {
            if (buffer.m_Label != label)
                continue;
            ++totals.count;
            totals.bytes += buffer.m_Size;
        }
        return totals;
    }
}

uint32_t GfxDevice::GetTotalVBOCount() const
{
    return SumBuffers(m_IndexBufferList, kGfxBufferLabelDefault).count + SumBuffers(m_VertexBufferList, kGfxBufferLabelDefault).count;
}

uint32_t GfxDevice::GetTotalIndexBufferCount(GfxBufferLabel label) const { return SumBuffers(m_IndexBufferList, label).count; }
uint32_t GfxDevice::GetTotalVertexBufferCount(GfxBufferLabel label) const { return SumBuffers(m_VertexBufferList, label).count; }

uint64_t GfxDevice::GetTotalVBOBytes() const
{
    return SumBuffers(m_IndexBufferList, kGfxBufferLabelDefault).bytes + SumBuffers(m_VertexBufferList, kGfxBufferLabelDefault).bytes;
}

uint64_t GfxDevice::GetTotalIndexBufferBytes(GfxBufferLabel label) const { return SumBuffers(m_IndexBufferList, label).bytes; }
uint64_t GfxDevice::GetTotalVertexBufferBytes(GfxBufferLabel label) const { return SumBuffers(m_VertexBufferList, label).bytes; }

// ---------------------------------------------------------------------------
// Geometry jobs, batching and statistics

void GfxDevice::ScheduleGeometryJobsInternal(GeometryJobFunc job, const GeometryJobInstruction* instructions, unsigned count)
{
    m_GeometryJobs.ScheduleGeometryJobs(*this, job, instructions, count, false);
}

void GfxDevice::SyncGeometryJob(UniqueSmallID fence)
{
    if (!m_GeometryJobIdMap.Exists(fence))
        return;
    m_GeometryJobIdMap.DestroyID(fence);
    m_GeometryJobs.SyncGeometryJob(*this, fence & GeometryJobTasks::kTaskIndexMask);
}

void GfxDevice::EndGeometryJobFrame()
{
    m_GeometryJobs.EndGeometryJobFrame(*this);
    m_GeometryJobIdMap.DestroyAllIndices();
}

void GfxDevice::AddStaticBatchStats(unsigned primitives, unsigned vertices, unsigned calls)
{
    m_Stats.AddStaticBatch(static_cast<int>(primitives), static_cast<int>(vertices), static_cast<int>(calls));
}

void GfxDevice::AddBatchingStats(int primitives, int vertices, int calls)
{
    m_Stats.AddDynamicBatch(primitives, vertices, calls);
}

void GfxDevice::AddSetPassStat()
{
    m_Stats.AddSetPass();
}

void GfxDevice::ReleaseSharedMeshData(ThreadSharedObject* data)
{
    if (data != nullptr)
        data->Release();
}

void GfxDevice::ReleaseSharedTextureData(ThreadSharedObject* data)
{
    if (data != nullptr)
        data->Release();
}

// ---------------------------------------------------------------------------
// Neutral answers for what the OpenGL devices do not offer

GPUSkinPoseBuffer* GfxDevice::CreateGPUSkinPoseBuffer() { return nullptr; }
void GfxDevice::DeleteGPUSkinPoseBuffer(GPUSkinPoseBuffer*) {}
void GfxDevice::UpdateSkinPoseBuffer(GPUSkinPoseBuffer*, const Matrix4x4f*, int) {}
void GfxDevice::SkinOnGPU(const VertexStreamSource&, VertexBuffer*, GPUSkinPoseBuffer*, VertexBuffer*, int, int, unsigned, bool) {}

void GfxDevice::IgnoreNextUnresolveOnCurrentRenderTarget() {}
void GfxDevice::IgnoreNextUnresolveOnRS(RenderSurfaceHandle) {}
void GfxDevice::ResolveDepthIntoTexture(RenderSurfaceHandle, RenderSurfaceHandle) {}
RenderSurfaceBase* GfxDevice::GetBackBufferColorSurface() { return m_BackBufferColor; }
RenderSurfaceBase* GfxDevice::GetBackBufferDepthSurface() { return m_BackBufferDepth; }
void GfxDevice::SetBackBufferColorSurface(RenderSurfaceBase* color) { m_BackBufferColor = color; }
void GfxDevice::SetBackBufferDepthSurface(RenderSurfaceBase* depth) { m_BackBufferDepth = depth; }

bool GfxDevice::IsRenderTargetConfigValid(unsigned width, unsigned height, RenderTextureFormat, DepthBufferFormat)
{
    const int maxSize = gGraphicsCaps.maxRenderTextureSize;
    if (maxSize < 0)
        return false;
    return width <= static_cast<unsigned>(maxSize) && height <= static_cast<unsigned>(maxSize);
}

TextureID GfxDevice::CreateTextureID()
{
    return TextureID(ms_TextureIDGenerator.fetch_add(1, std::memory_order_seq_cst) + 1);
}

void GfxDevice::FreeTextureID(TextureID) {}

void GfxDevice::RegisterNativeTexture(TextureID texture, intptr_t nativeTex)
{
    TextureIdMap::UpdateTexture(texture, nativeTex);
}

void GfxDevice::UnregisterNativeTexture(TextureID texture)
{
    TextureIdMap::RemoveTexture(texture);
}

GfxDevice::SparseTextureInfo GfxDevice::CreateSparseTexture(TextureID, int, int, TextureFormat, int, TextureColorSpace)
{
    return SparseTextureInfo{1, 1};
}

void GfxDevice::UploadSparseTextureTile(TextureID, int, int, int, const uint8_t*, int, int) {}

void GfxDevice::PresentFrame(const ChannelAssigns*) { PresentFrame(); }
bool GfxDevice::HandleInvalidState() { return true; }
void GfxDevice::ResetDynamicResources() {}
unsigned GfxDevice::InsertCPUFence() { return 0; }
unsigned GfxDevice::GetNextCPUFence() { return 0; }
void GfxDevice::WaitOnCPUFence(unsigned) {}
void GfxDevice::AcquireThreadOwnership() {}
void GfxDevice::ReleaseThreadOwnership() {}

// ---------------------------------------------------------------------------
// Immediate mode

void GfxDevice::ImmediateVertex(float x, float y, float z) { m_Imm->Vertex(x, y, z); }
void GfxDevice::ImmediateNormal(float x, float y, float z) { m_Imm->Normal(x, y, z); }
void GfxDevice::ImmediateColor(float r, float g, float b, float a) { m_Imm->Color(r, g, b, a); }
void GfxDevice::ImmediateTexCoordAll(float x, float y, float z) { m_Imm->TexCoordAll(x, y, z); }
void GfxDevice::ImmediateTexCoord(int unit, float x, float y, float z) { m_Imm->TexCoord(unit, x, y, z); }
void GfxDevice::ImmediateBegin(GfxPrimitiveType type, const ChannelAssigns* channels) { m_Imm->Begin(type, channels); }
void GfxDevice::ImmediateEnd() { m_Imm->End(); }

namespace
{
    const float kDodecahedronCorners[20][3] = {
        {0.607f, 0.0f, 0.795f}, {0.188f, 0.577f, 0.795f}, {-0.491f, 0.357f, 0.795f}, {-0.491f, -0.357f, 0.795f}, {0.188f, -0.577f, 0.795f},
        {0.982f, 0.0f, 0.188f}, {0.304f, 0.934f, 0.188f}, {-0.795f, 0.577f, 0.188f}, {-0.795f, -0.577f, 0.188f}, {0.304f, -0.934f, 0.188f},
        {0.795f, 0.577f, -0.188f}, {-0.304f, 0.934f, -0.188f}, {-0.982f, 0.0f, -0.188f}, {-0.304f, -0.934f, -0.188f}, {0.795f, -0.577f, -0.188f},
        {0.491f, 0.357f, -0.795f}, {-0.188f, 0.577f, -0.795f}, {-0.607f, 0.0f, -0.795f}, {-0.188f, -0.577f, -0.795f}, {0.491f, -0.357f, -0.795f},
    };

    // The twelve faces, corners counter-clockwise seen from outside.
    const int kDodecahedronFaces[12][5] = {
        {0, 1, 2, 3, 4},
        {0, 5, 10, 6, 1}, {1, 6, 11, 7, 2}, {2, 7, 12, 8, 3}, {3, 8, 13, 9, 4}, {4, 9, 14, 5, 0},
        {15, 10, 5, 14, 19}, {16, 11, 6, 10, 15}, {17, 12, 7, 11, 16}, {18, 13, 8, 12, 17}, {19, 14, 9, 13, 18},
        {15, 19, 18, 17, 16},
    };

    // Per face: the axis it faces, its sign, and the two in-plane axes in winding order.
    struct CubeFace { int axis; float sign; int u; int v; };
    const CubeFace kCubeFaces[6] = {
        {0, 1.0f, 1, 2}, {0, -1.0f, 2, 1}, {1, 1.0f, 2, 0}, {1, -1.0f, 0, 2}, {2, 1.0f, 0, 1}, {2, -1.0f, 1, 0},
    };
}

void GfxDevice::ImmediateShape(float x, float y, float z, float size, ImmediateShapeType shape)
{
    const float centre[3] = {x, y, z};
    if (shape == kShapeCube)
    {
        ImmediateBegin(kPrimitiveQuads, nullptr);
        ImmediateNormal(0.0f, 0.0f, 0.0f);
        const float corners[4][2] = {{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}};
        for (const CubeFace& face : kCubeFaces)
        {
            for (const float* corner : corners)
            {
                float p[3];
                p[face.axis] = centre[face.axis] + face.sign * size;
                p[face.u] = centre[face.u] + corner[0] * size;
                p[face.v] = centre[face.v] + corner[1] * size;
                ImmediateVertex(p[0], p[1], p[2]);
            }
        }
        ImmediateEnd();
        return;
    }
    if (shape == kShapeDodecahedron)
    {
        // The circumradius that gives the dodecahedron the volume feel of a unit sphere.
        const float radius = size * 1.258408f;
        ImmediateBegin(kPrimitiveTriangles, nullptr);
        ImmediateNormal(0.0f, 0.0f, 0.0f);
        for (const int* face : kDodecahedronFaces)
        {
            for (int t = 1; t <= 3; ++t)
            {
                const int triangle[3] = {face[0], face[t], face[t + 1]};
                for (int corner : triangle)
                {
                    const float* d = kDodecahedronCorners[corner];
                    ImmediateVertex(x + d[0] * radius, y + d[1] * radius, z + d[2] * radius);
                }
            }
        }
        ImmediateEnd();
        return;
    }
    ErrorString("Unknown ImmediateShape");
}

// ---------------------------------------------------------------------------
// Recording, capture, statistics, names

bool GfxDevice::BeginRecording() { return false; }
bool GfxDevice::EndRecording(GfxDisplayList**, const Techne::ShaderPassContext&) { return false; }
void GfxDevice::AfterDrawCall() {}
void GfxDevice::SetActiveContext(void*) {}

void GfxDevice::ResetFrameStats() { m_Stats.ResetFrame(); }
void GfxDevice::BeginFrameStats() { m_Stats.BeginFrameStats(); }
void GfxDevice::EndFrameStats() { m_Stats.EndClientFrameStats(); }

void GfxDevice::SaveDrawStats()
{
    m_SavedStats.GetDrawStats() = m_Stats.GetDrawStats();
    m_SavedStats.GetClientStats() = m_Stats.GetClientStats();
}

void GfxDevice::RestoreDrawStats()
{
    m_Stats.GetDrawStats() = m_SavedStats.GetDrawStats();
    m_Stats.GetClientStats() = m_SavedStats.GetClientStats();
}

void GfxDevice::SynchronizeStats() {}

void GfxDevice::SetGlobalDepthBias(float factor, float units)
{
    m_GlobalDepthBias = factor;
    m_GlobalSlopeDepthBias = units;
}

void GfxDevice::SetTextureName(TextureID, const char*) {}
void GfxDevice::SetRenderSurfaceName(RenderSurfaceBase*, const char*) {}
void GfxDevice::SetVertexBufferName(VertexBuffer*, const char*) {}
void GfxDevice::SetIndexBufferName(IndexBuffer*, const char*) {}
void GfxDevice::SetGpuProgramName(GpuProgram*, const char*) {}

// ---------------------------------------------------------------------------
// Projection, defaults and native access

void GfxDevice::CalculateDeviceProjectionMatrix(Matrix4x4f& m, bool usesOpenGLTextureCoords, bool invertY) const
{
    if (usesOpenGLTextureCoords)
        return;
    if (invertY)
        for (int column = 0; column < 4; ++column)
            m.Get(1, column) = -m.Get(1, column);
    // Clip depth from [-w, w] to [0, w].
    for (int column = 0; column < 4; ++column)
        m.Get(2, column) = 0.5f * m.Get(2, column) + 0.5f * m.Get(3, column);
}

void GfxDevice::UnbindObjects() {}
RenderTextureFormat GfxDevice::GetDefaultRTFormat() const { return static_cast<RenderTextureFormat>(0); }
RenderTextureFormat GfxDevice::GetDefaultHDRRTFormat() const { return static_cast<RenderTextureFormat>(2); }
void* GfxDevice::GetNativeGfxDevice() { return nullptr; }
void* GfxDevice::GetNativeTexturePointer(TextureID) { return nullptr; }

uint32_t GfxDevice::GetNativeTextureID(TextureID texture)
{
    return static_cast<uint32_t>(TextureIdMap::QueryNativeTexture(texture));
}

void GfxDevice::InsertCustomMarker(int marker)
{
    PluginsRenderMarker(marker);
}

// ---------------------------------------------------------------------------
// Compute

ComputeBufferID GfxDevice::CreateComputeBufferID()
{
    return ComputeBufferID(ms_ComputeBufferIDGenerator.fetch_add(1, std::memory_order_seq_cst) + 1);
}

void GfxDevice::FreeComputeBufferID(ComputeBufferID) {}
void GfxDevice::SetComputeBufferData(ComputeBufferID, const void*, size_t) {}
void GfxDevice::GetComputeBufferData(ComputeBufferID, void*, size_t) {}
void GfxDevice::CopyComputeBufferCount(ComputeBufferID, ComputeBufferID, unsigned) {}
void GfxDevice::SetRandomWriteTargetTexture(int, TextureID) {}
void GfxDevice::SetRandomWriteTargetBuffer(int, ComputeBufferID) {}
void GfxDevice::ClearRandomWriteTargets() {}
ComputeProgramHandle GfxDevice::CreateComputeProgram(const uint8_t*, size_t) { return ComputeProgramHandle(); }
void GfxDevice::DestroyComputeProgram(ComputeProgramHandle&) {}
void GfxDevice::ResolveComputeProgramResources(ComputeProgramHandle, ComputeShaderKernel&, std::vector<ComputeShaderCB>&,
                                               std::vector<ComputeShaderParam>&, bool)
{
}
void GfxDevice::CreateComputeConstantBuffers(unsigned, const uint32_t*, ConstantBufferHandle*) {}
void GfxDevice::DestroyComputeConstantBuffers(unsigned, ConstantBufferHandle*) {}
void GfxDevice::CreateComputeBuffer(ComputeBufferID, size_t, size_t, unsigned) {}
void GfxDevice::DestroyComputeBuffer(ComputeBufferID) {}
void GfxDevice::SetComputeUniform(ComputeProgramHandle, ComputeShaderParam&, size_t, const void*) {}
void GfxDevice::UpdateComputeConstantBuffers(unsigned, ConstantBufferHandle*, unsigned, size_t, const uint8_t*, const uint32_t*,
                                             const uint32_t*, const int*)
{
}
void GfxDevice::UpdateComputeResources(unsigned, const TextureID*, const TextureDimension*, const int*, unsigned, const uint32_t*,
                                       unsigned, const ComputeBufferID*, const int*, const int*, unsigned, const ComputeBufferID*,
                                       const TextureID*, const TextureDimension*, const uint32_t*, const int*)
{
}
void GfxDevice::SetComputeProgram(ComputeProgramHandle) {}
void GfxDevice::DispatchComputeProgram(ComputeProgramHandle, unsigned, unsigned, unsigned) {}

// ---------------------------------------------------------------------------
// Null geometry, stereo, VR, GPUs and displays

void GfxDevice::DrawNullGeometry(GfxPrimitiveType, int, int) {}
void GfxDevice::DrawNullGeometryIndirect(GfxPrimitiveType, ComputeBufferID, unsigned) {}
void GfxDevice::SetStereoTarget(StereoscopicEye) {}

void GfxDevice::BeginFrameVR(unsigned frame)
{
    if (IVRDevice* vr = GetIVRDevice())
        vr->BeginFrameGfxThread(frame);
}

void GfxDevice::EndFrameVR(unsigned frame)
{
    if (IVRDevice* vr = GetIVRDevice())
        vr->EndFrameGfxThread(frame);
}

void GfxDevice::EndEyeVR(unsigned eye)
{
    if (IVRDevice* vr = GetIVRDevice())
        vr->EndEyeGfxThread(eye);
}

int GfxDevice::GetMultiGPUCount() { return 1; }
int GfxDevice::GetCurrentGPU() { return 0; }
bool GfxDevice::ActivateDisplay(unsigned) { return false; }
bool GfxDevice::SetDisplayTarget(unsigned) { return false; }

// ---------------------------------------------------------------------------
// The threadable device

void GfxThreadableDevice::SetShadersMainThread(Techne::SubProgram**, const Techne::PropertySheet*, const Techne::ShaderPassContext&)
{
    ErrorString("Don't call SetShadersMainThread on threadable device! Use GraphicsHelper instead");
}

void GfxThreadableDevice::OnDeviceCreated(bool) {}
void GfxThreadableDevice::SetTextureCombinersThreadable(TextureCombinersHandle, const TexEnvData*, const Vector4f*, const ColorRGBAf*) {}
void GfxThreadableDevice::SetShadersThreadable(GpuProgram**, const GpuProgramParameters**, const uint8_t* const*) {}

// ---------------------------------------------------------------------------
// The device registry

bool IsGfxDevice()
{
    return s_GfxDevice != nullptr;
}

GfxDevice& GetGfxDevice()
{
    Assert(s_GfxDevice != nullptr);
    return *s_GfxDevice;
}

GfxDevice* GetUncheckedGfxDevice()
{
    return s_GfxDevice;
}

void SetGfxDevice(GfxDevice* device)
{
    s_GfxDevice = device;
}

void DestroyGfxDevice()
{
    if (s_GfxDevice == nullptr)
        return;
    ORLIM_DELETE(s_GfxDevice, kMemGfxDevice);
    GraphicsCaps::CleanupGraphicsCapsMemory();
    TextureIdMap::Cleanup();
}

GfxDevice& GetRealGfxDevice()
{
    return s_RealGfxDevice != nullptr ? *s_RealGfxDevice : GetGfxDevice();
}

GfxDevice* GetUncheckedRealGfxDevice()
{
    return s_RealGfxDevice != nullptr ? s_RealGfxDevice : s_GfxDevice;
}

void SetRealGfxDevice(GfxDevice* device)
{
    s_RealGfxDevice = device;
    SetRealGfxDeviceThreadOwnership();
}

void SetRealGfxDeviceThreadOwnership()
{
    s_RealGfxDeviceOwner.store(std::this_thread::get_id());
}

bool IsRealGfxDeviceThreadOwner()
{
    if (s_RealGfxDevice == nullptr)
        return true;
    return s_RealGfxDeviceOwner.load() == std::this_thread::get_id();
}

void DestroyRealGfxDevice()
{
    if (s_RealGfxDevice == nullptr)
        return;
    ORLIM_DELETE(s_RealGfxDevice, kMemGfxDevice);
}

void SetGfxThreadingMode(GfxThreadingMode mode)
{
    s_GfxThreadingMode = mode;
}

GfxThreadingMode GetGfxThreadingMode()
{
    return s_GfxThreadingMode;
}

void GfxDevice::CommonReloadResources(unsigned flags)
{
    if ((flags & 4) != 0)
        RunGfxResourceReload(kGfxReloadTextures);
    if ((flags & 2) != 0)
        RunGfxResourceReload(kGfxReloadShaders);
    if ((flags & 1) != 0)
        RunGfxResourceReload(kGfxReloadRenderTextures);
}
