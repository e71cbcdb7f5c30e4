#pragma once

// The device the engine talks to when a render thread drives the real device. Each
// operation either calls the real device (while the main thread owns it, or in a client
// without a render thread) or writes a command that the worker replays. Readable state
// stays here, so getters never wait; objects the real device makes are handed out at
// once as records the worker completes.

#include <cstdint>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxKeptStateDevice.h"
#include "Runtime/GfxDevice/threaded/CommandStream.h"
#include "Runtime/GfxDevice/threaded/GfxCommandWire.h"
#include "Runtime/GfxDevice/threaded/ThreadedDeviceRecords.h"
#include "Runtime/GfxDevice/threaded/ThreadedDisplayList.h"

class GfxDeviceWorker;
class ThreadedVertexDeclarationCache;
struct ClientStateCaches;

// Bit 1 is left unused: no device here has a reference renderer to ask for.
enum GfxClientCreationFlags
{
    kGfxClientThreaded = 1,
    kGfxClientDirect = 4,
    kGfxClientNoWorker = 8,
    kGfxClientNoThread = 16,
};

class GfxDeviceClient : public GfxKeptStateDevice<GfxThreadableDevice>
{
public:
    GfxDeviceClient(bool threaded, bool noWorker);
    ~GfxDeviceClient() override;

    // Attaches a real device and takes its settings; null restores the defaults of a
    // client without a worker.
    void SetRealGfxDevice(GfxThreadableDevice* device);
    GfxThreadableDevice* GetRealDevice() const { return m_RealDevice; }
    GfxDeviceWorker* GetWorker() const { return m_Worker; }
    bool IsThreaded() const { return m_Threaded; }
    bool IsSerializing() const { return m_Serialize; }
    // The one forward test: whether the client calls the real device itself rather than
    // writing the command, by the command's rule in the list.
    template<WorkerCommand Command> bool CallsRealDevice() const
    {
        constexpr GfxWriteRule rule = GetGfxWriteRule(Command);
        if constexpr (rule == kGfxWriteWhileSerializing)
            return !m_Serialize;
        else if constexpr (rule == kGfxWriteWhileThreaded)
            return !m_Threaded;
        else
            return !m_Threaded && !m_Serialize;
    }
    int GetRecordDepth() const { return m_RecordDepth; }
    DisplayListContext& GetCurrentContext() { return *m_CurrentContext; }
    ThreadedStreamBuffer* GetCommandQueue() const { return m_CommandQueue; }
    uint32_t GetPresentCount() const { return m_PresentCount; }
    bool IsPresentPending() const { return m_PresentPending; }

    void SubmitCommands() { m_CommandQueue->WriteSubmitData(); }
    void WaitForSignal();
    void WaitForPendingPresent();
    void WriteBufferData(const void* data, size_t size, bool byPointer);

    // What a called display list makes the client mirror.
    void UpdateFogDisabled();
    void UpdateFogEnabled(const GfxFogParams& fog);
    void UpdateShadersActive(const bool active[6]);

    // The operations that only carry their arguments (some once they keep the value),
    // made from the command list.
#define GFX_COMMAND_CARRY(Name, Id, Rule, After, Parameters, Arguments, Wires) void Name Parameters override;
#define GFX_COMMAND_CALL(Name, Id, Rule, After, Wires)
#define GFX_COMMAND_DO(Name, Id, Rule)
#include "Runtime/GfxDevice/threaded/GfxCommandList.h"

    // The other operations the client answers; the rest keep the base behaviour.
    void InvalidateState() override;
    void BeforePluginRender() override {}
    void AfterPluginRender() override {}
    void SetMaxBufferedFrames(int frames) override;
    void SetInvertProjectionMatrix(bool enable) override;

    DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    void SetStencilRefWhenStencilWasSkipped(int stencilRef) override;
    void RecordSetBlendState(const DeviceBlendState* state, const Techne::FloatVal& alphaRef, const Techne::PropertySheet* props,
                             const Techne::ShaderPassContext& context) override;

    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    const Matrix4x4f& GetWorldViewMatrix() const override;
    const Matrix4x4f& GetWorldMatrix() const override { return m_World; }
    const Matrix4x4f& GetViewMatrix() const override;
    const Matrix4x4f& GetProjectionMatrix() const override { return m_Projection; }
    const Matrix4x4f& GetDeviceProjectionMatrix() const override;
    void SetLODFade(float fade) override;
    void SetFFLightmapScaleOffset(const Vector4f& scaleOffset) override;
    void SetFFLighting(bool on, bool separateSpecular, ColorMaterialMode colorMaterial) override;
    void RecordSetFFMaterial(const Techne::VectorVal& ambient, const Techne::VectorVal& diffuse, const Techne::VectorVal& specular,
                             const Techne::VectorVal& emissive, const Techne::FloatVal& shininess, const Techne::PropertySheet* props,
                             const Techne::ShaderPassContext& context) override;
    void RecordSetFFColor(const Techne::VectorVal& color, const Techne::PropertySheet* props, const Techne::ShaderPassContext& context) override;
    void RecordEnableFFFog(FogMode mode, const Techne::FloatVal& start, const Techne::FloatVal& end, const Techne::FloatVal& density,
                           const Techne::VectorVal& color, const Techne::PropertySheet* props, const Techne::ShaderPassContext& context) override;
    void EnableFFFog(const GfxFogParams& fog) override;
    void DisableFFFog() override;

    TextureCombinersHandle CreateTextureCombiners(int count, const Techne::TextureBinding* bindings, const Techne::PropertySheet* props,
                                                  bool hasVertexColorOrLighting, bool usesAddSpecular) override;
    void DeleteTextureCombiners(TextureCombinersHandle& combiners) override;
    void SetTextureCombiners(TextureCombinersHandle combiners, const Techne::PropertySheet* props, const Techne::ShaderPassContext& context) override;
    // The real device's entries with everything resolved already: forwarded like the others.
    void SetTextureCombinersThreadable(TextureCombinersHandle combiners, const TexEnvData* texEnvData, const Vector4f* texColors,
                                       const ColorRGBAf* fixedColors) override;
    void SetShadersThreadable(GpuProgram** programs, const GpuProgramParameters** params, const uint8_t* const* paramsBuffer) override;
    GpuProgram* CreateGpuProgram(const std::string& source, CreateGpuProgramOutput& output) override;
    bool BeginRecording() override;
    bool EndRecording(GfxDisplayList** outDisplayList, const Techne::ShaderPassContext& context) override;
    void SetMaterialProperties(const MaterialPropertyBlock& block) override;
    void SetShadersMainThread(Techne::SubProgram** programs, const Techne::PropertySheet* props,
                              const Techne::ShaderPassContext& context) override;
    bool IsShaderActive(ShaderType stage) const override;
    void DestroySubProgram(Techne::SubProgram* subprogram) override;
    void DisableLights(int startLight) override;
    void SetLight(int light, const GfxVertexLight& data) override;
    void SetAmbient(const ColorRGBAf& ambient) override;
    bool IsCombineModeSupported(unsigned combiner) override;

    IndexBuffer* CreateIndexBuffer() override;
    void UpdateIndexBuffer(IndexBuffer* buffer, GfxBufferMode mode, GfxBufferLabel label, size_t size, const void* data,
                           unsigned flags) override;
    void* BeginWriteIndices(IndexBuffer* buffer, size_t offset, size_t size) override;
    void EndWriteIndices(IndexBuffer* buffer, size_t bytesWritten) override;
    void DeleteIndexBuffer(IndexBuffer* buffer) override;
    VertexBuffer* CreateVertexBuffer() override;
    void UpdateVertexBuffer(VertexBuffer* buffer, GfxBufferMode mode, GfxBufferLabel label, size_t size, const void* data,
                            unsigned flags) override;
    void* BeginWriteVertices(VertexBuffer* buffer, size_t offset, size_t size) override;
    void EndWriteVertices(VertexBuffer* buffer, size_t bytesWritten) override;
    void DeleteVertexBuffer(VertexBuffer* buffer) override;
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsInfo& declKey) override;
    void DrawBuffers(IndexBuffer* indexBuf, const VertexStreamSource* vertexStreams, int vertexStreamCount,
                     const DrawBuffersRange* drawRanges, int drawRangeCount, VertexDeclaration* vertexDecl,
                     const ChannelAssigns& channels) override;
    void BeginDynamicBatching(const ChannelAssigns& shaderChannels, unsigned channelMask, unsigned stride, VertexDeclaration* vertexDecl,
                              size_t maxVertices, size_t maxIndices, GfxPrimitiveType topology) override;
    unsigned DynamicBatchMesh(const Matrix4x4f& matrix, const VertexBufferData& vertices, unsigned firstVertex, unsigned vertexCount,
                              const uint16_t* indices, unsigned indexCount, GfxTransformVerticesFlags flags) override;
    void DynamicBatchBillboards(const Billboard* const* billboards, int count, float* sizes, int flags) override;
    void DynamicBatchSprite(const Matrix4x4f* matrix, const SpriteVertex* vertices, unsigned vertexCount, const uint16_t* indices,
                            unsigned indexCount, ColorRGBA32 color) override;
    void ScheduleGeometryJobsInternal(GeometryJobFunc job, const GeometryJobInstruction* instructions, unsigned count) override;
    void SyncGeometryJob(UniqueSmallID fence) override;
    void EndGeometryJobFrame() override;
    void ReleaseSharedMeshData(ThreadSharedObject* data) override;
    GPUSkinPoseBuffer* CreateGPUSkinPoseBuffer() override;
    void DeleteGPUSkinPoseBuffer(GPUSkinPoseBuffer* buffer) override;
    void UpdateSkinPoseBuffer(GPUSkinPoseBuffer* buffer, const Matrix4x4f* boneMatrices, int boneCount) override;
    void SkinOnGPU(const VertexStreamSource& sourceMesh, VertexBuffer* sourceSkin, GPUSkinPoseBuffer* poseBuffer, VertexBuffer* destBuffer,
                   int vertexCount, int bonesPerVertex, unsigned channelMask, bool lastThisFrame) override;
    void ReleaseSharedTextureData(ThreadSharedObject* data) override;

    RenderSurfaceHandle CreateRenderColorSurface(TextureID texture, int width, int height, int samples, int depth, TextureDimension dim,
                                                 RenderTextureFormat format, unsigned flags) override;
    RenderSurfaceHandle CreateRenderDepthSurface(TextureID texture, int width, int height, int samples, TextureDimension dim,
                                                 DepthBufferFormat depthFormat, unsigned flags) override;
    void DestroyRenderSurface(RenderSurfaceHandle& surface) override;
    void SetRenderTargets(const GfxRenderTargetSetup& setup) override;
    void DiscardContents(RenderSurfaceHandle& surface) override;
    void IgnoreNextUnresolveOnCurrentRenderTarget() override {}
    void IgnoreNextUnresolveOnRS(RenderSurfaceHandle) override {}
    RenderSurfaceHandle GetActiveRenderColorSurface(int index) override;
    RenderSurfaceHandle GetActiveRenderDepthSurface() override { return RenderSurfaceHandle(m_ActiveDepth); }
    int GetActiveRenderTargetCount() override { return m_ActiveColorCount; }
    bool IsRenderTargetConfigValid(unsigned width, unsigned height, RenderTextureFormat colorFormat, DepthBufferFormat depthFormat) override;

    void UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t* srcData, int srcSize, int width, int height,
                         TextureFormat format, int mipCount, unsigned uploadFlags, TextureUsageMode usageMode,
                         TextureColorSpace colorSpace) override;
    void UploadTextureSubData2D(TextureID texture, const uint8_t* srcData, int srcSize, int mipLevel, int x, int y, int width, int height,
                                TextureFormat format, TextureColorSpace colorSpace) override;
    void UploadTextureCube(TextureID texture, const uint8_t* srcData, int srcSize, int faceDataSize, int size, TextureFormat format,
                           int mipCount, unsigned uploadFlags, TextureColorSpace colorSpace) override;
    void UploadTexture3D(TextureID texture, const uint8_t* srcData, int srcSize, int width, int height, int depth, TextureFormat format,
                         int mipCount, unsigned uploadFlags) override;
    GfxDevice::SparseTextureInfo CreateSparseTexture(TextureID texture, int width, int height, TextureFormat format, int mipCount,
                                                     TextureColorSpace colorSpace) override;
    void UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* srcData, int srcSize, int srcPitch) override;

    GfxDevice::PresentMode GetPresentMode() override;
    void BeginFrame() override;
    void EndFrame() override;
    void PresentFrame() override;
    void PresentFrame(const ChannelAssigns* channels) override;
    bool IsValidState() override;
    bool HandleInvalidState() override;
    void ResetDynamicResources() override;
    unsigned InsertCPUFence() override;
    unsigned GetNextCPUFence() override;
    void WaitOnCPUFence(unsigned fence) override;
    void AcquireThreadOwnership() override;
    void ReleaseThreadOwnership() override;

    void ImmediateBegin(GfxPrimitiveType type, const ChannelAssigns* channels) override;
    bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32) override;
    bool ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX, int destY) override;
    void BeforeDrawCall() override {}

    void ResetFrameStats() override;
    void BeginFrameStats() override;
    void EndFrameStats() override;
    void SaveDrawStats() override;
    void RestoreDrawStats() override;
    void SynchronizeStats() override;
    void SetGlobalDepthBias(float factor, float units) override;
    void SetTextureName(TextureID texture, const char* name) override;
    void SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name) override;
    void SetVertexBufferName(VertexBuffer* buffer, const char* name) override;
    void SetIndexBufferName(IndexBuffer* buffer, const char* name) override;
    void SetGpuProgramName(GpuProgram* program, const char* name) override;

    RenderTextureFormat GetDefaultRTFormat() const override;
    RenderTextureFormat GetDefaultHDRRTFormat() const override;
    void* GetNativeGfxDevice() override;
    void* GetNativeTexturePointer(TextureID texture) override;
    uint32_t GetNativeTextureID(TextureID texture) override;

    void SetComputeBufferData(ComputeBufferID buffer, const void* data, size_t size) override;
    void GetComputeBufferData(ComputeBufferID buffer, void* dest, size_t destSize) override;
    ComputeProgramHandle CreateComputeProgram(const uint8_t* code, size_t codeSize) override;
    void DestroyComputeProgram(ComputeProgramHandle& program) override;
    void CreateComputeConstantBuffers(unsigned count, const uint32_t* sizes, ConstantBufferHandle* outCBs) override;
    void DestroyComputeConstantBuffers(unsigned count, ConstantBufferHandle* cbs) override;
    void DestroyComputeBuffer(ComputeBufferID id) override;
    void UpdateComputeConstantBuffers(unsigned count, ConstantBufferHandle* cbs, unsigned cbDirty, size_t dataSize, const uint8_t* data,
                                      const uint32_t* cbSizes, const uint32_t* cbOffsets, const int* bindPoints) override;
    void UpdateComputeResources(unsigned texCount, const TextureID* textures, const TextureDimension* texDims, const int* texBindPoints,
                                unsigned samplerCount, const uint32_t* samplers, unsigned inBufferCount, const ComputeBufferID* inBuffers,
                                const int* inBufferBindPoints, const int* inBufferCounters, unsigned outBufferCount,
                                const ComputeBufferID* outBuffers, const TextureID* outTextures, const TextureDimension* outTexDims,
                                const uint32_t* outBindPoints, const int* outCounters) override;
    void SetComputeProgram(ComputeProgramHandle program) override;
    void DispatchComputeProgram(ComputeProgramHandle program, unsigned threadGroupsX, unsigned threadGroupsY, unsigned threadGroupsZ) override;

    int GetMultiGPUCount() override;
    int GetCurrentGPU() override { return m_CurrentGPU; }
    bool SetDisplayTarget(unsigned displayId) override;
    bool ActivateDisplay(unsigned displayId) override;
    DynamicVBO* CreateDynamicVBO() override;

private:
    // Which stages the programs leave active, read back by IsShaderActive.
    void MirrorActiveShaders(GpuProgram* const* programs);
    template<class T> void Write(const T& value) { m_CommandQueue->WriteValueType<T>(value); }
    void WriteCommand(WorkerCommand command) { m_CommandQueue->WriteValueType<int32_t>(command); }
    // A command the worker runs as one device call: the id, then one value per wire item
    // of its line in the command list, which the worker reads back in the same order.
    template<WorkerCommand Command, class... Arg> void WriteCall(const Arg&... args)
    {
        WriteCommand(Command);
        WriteGfxWires<GfxCommandWire<Command>::after>(*m_CommandQueue, (typename GfxCommandWire<Command>::Items*)nullptr, args...);
    }
    // A call command's arguments, to the real device or into the stream, and what follows
    // the write by the command's line (a submit, a wait for the reply).
    template<WorkerCommand Command, class... Arg> void Carry(const Arg&... args)
    {
        using Wire = GfxCommandWire<Command>;
        if (CallsRealDevice<Command>())
            return CallThroughGfxWires(*m_RealDevice, Wire::operation, (typename Wire::Items*)nullptr, args...);
        WriteCall<Command>(args...);
        if constexpr ((Wire::after & (kGfxAfterSubmit | kGfxAfterReply)) != 0)
            SubmitCommands();
        if constexpr ((Wire::after & kGfxAfterReply) != 0)
            WaitForSignal();
    }
    void WriteNamed(WorkerCommand command, void* object, const char* name);
    void WriteBufferUpdate(WorkerCommand command, void* record, GfxBufferMode mode, GfxBufferLabel label, size_t size, const void* data,
                           unsigned flags);
    template<class Record> void EndStagedWrite(Record* record, size_t bytesWritten, WorkerCommand command);
    void WriteRecordCommand(WorkerCommand command, void* record, bool submit);

    GfxDeviceWorker* m_Worker;
    GfxThreadableDevice* m_RealDevice;
    bool m_Threaded;
    bool m_Serialize;
    int m_RecordDepth;
    ThreadedStreamBuffer* m_CommandQueue;
    ThreadedStreamBuffer m_LiveStream;
    ThreadedStreamBuffer m_RecordingStream;
    // Entry 0 for the live stream, 1 while a recording is open.
    DisplayListContext m_Contexts[2];
    DisplayListContext* m_CurrentContext;
    ClientStateCaches* m_StateCaches;

    Matrix4x4f m_World;
    Matrix4x4f m_Projection;
    mutable Matrix4x4f m_WorldView;
    mutable bool m_WorldViewDirty;

    ClientDeviceRenderSurface* m_ActiveColor[kMaxSupportedRenderTargets];
    ClientDeviceRenderSurface* m_ActiveDepth;
    int m_ActiveColorCount;
    ClientDeviceRenderSurface* m_BackBufferColorRecord;
    ClientDeviceRenderSurface* m_BackBufferDepthRecord;
    ThreadedVertexDeclarationCache* m_DeclarationCache;

    int m_OwnershipCount;
    uint32_t m_CPUFence;
    int m_CurrentGPU;
    uint32_t m_PresentCount;
    bool m_PresentPending;
};

// The client for a renderer; with kGfxClientDirect the real device itself. Null when
// the real device cannot be created.
GfxDevice* CreateGfxDeviceClient(GfxDeviceRenderer renderer, unsigned flags);
