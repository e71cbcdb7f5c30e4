/*
 * Runs a caller's graphics work against plain memory and text instead of a GPU. A test or
 * benchmark first chooses the renderer, limits and faults, then hands the device to the code under
 * check, whose calls arrive at the overrides below. These share one log, m_Log, which the helpers
 * at the end of the public part write to. Afterwards the caller reads the log back, live or as
 * copies, and looks into buffers by pointer or by number. ClearLog separates one phase from the
 * next; buffers, numbering and fault settings carry on across it.
 */
#pragma once

// A device that writes every operation it receives, with its arguments, into a log:
// the unit tests compare call sequences against it and the benchmarks measure the
// interface with it. Buffers are plain memory, named "ib1", "vb1" in the order made.
// It draws nothing and otherwise answers as the null device.

#include <string>
#include <vector>
#include "Runtime/BaseClasses/LabelledAllocator.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"

// An operation of the base that has no override here runs the base's code and bypasses this class.
// When the device interface grows, the new method needs an override in this list too. The override
// keyword guards the other direction: if a base signature changes, the build fails instead of
// leaving a method here that nobody calls.
class GfxDeviceRecording : public GfxDeviceNull
{
public:
    // The allocator is part of the string's type, so a RecordedCall neither converts to
    // std::string nor compares with one directly. Go through c_str() or copy the characters
    // across.
    typedef std::basic_string<char, std::char_traits<char>, LabelledAllocator<char, kMemGfxDeviceId> > RecordedCall;
    // Both levels request memory under the same label: the vector for its array of entries, and
    // each entry for text too long to sit inside the string object.
    typedef std::vector<RecordedCall, LabelledAllocator<RecordedCall, kMemGfxDeviceId> > CallLog;

    // The flags, the byte limit and the two counters have no initialisers where they are declared,
    // so the constructor has to give each one a value. The same goes for any plain field added
    // later; without a value there it would start out indeterminate.
    GfxDeviceRecording();
    ~GfxDeviceRecording() override;

    // Refers to the live log, not a snapshot. A call recorded later may reallocate the vector, so
    // do not hold iterators or references to entries across further device calls, and do not
    // expect entries to survive ClearLog.
    const CallLog& GetLog() const { return m_Log; }
    // Builds separate std::string copies, which stay valid after more calls, after ClearLog and
    // after the device is gone. That costs a string per entry, so GetLog suits a measured loop
    // better.
    std::vector<std::string> GetCalls() const;
    // The logged calls whose text starts with one of the prefixes.
    std::vector<std::string> GetCallsStartingWith(const std::vector<std::string>& prefixes) const;
    // Empties the log only. The buffer counters run on, so if ib1 was made before the clear, the
    // next index buffer is still ib2. An entry index obtained from BeginRecord before the clear no
    // longer refers to its entry and must not be used.
    void ClearLog() { m_Log.clear(); }
    // Logging costs memory; a long benchmark run may switch it off between checks.
    void SetLogging(bool enabled) { m_Logging = enabled; }

    // Faults to show the callers' failure paths.
    void SetFailCreateBuffers(bool fail) { m_FailCreateBuffers = fail; }
    // Just stores the flag, so a range already handed out by an earlier begin call is not taken
    // back.
    void SetFailBufferLocks(bool fail) { m_FailBufferLocks = fail; }
    // Buffer updates above this many bytes leave the buffer as it was (0: no limit).
    void SetMaxBufferBytes(uint32_t bytes) { m_MaxBufferBytes = bytes; }
    // The field is inherited. Changing it does not rebuild anything, so set it before running code
    // that asks for the renderer once and remembers the answer.
    void SetRenderer(GfxDeviceRenderer renderer) { m_Renderer = renderer; }
    // Independent of SetRenderer: the two values are not checked against each other, so a test can
    // pair a renderer with a threading answer that IsThreadableGfxDevice would not give for it.
    void SetThreadable(bool threadable) { m_IsThreadable = threadable; }

    // Contents of a buffer made by this device (null for others).
    const uint8_t* GetBufferData(const IndexBuffer* buffer) const;
    // With two overloads on unrelated pointer types, a bare nullptr argument is ambiguous and does
    // not compile; pass a typed pointer to test the null case.
    const uint8_t* GetBufferData(const VertexBuffer* buffer) const;
    // Contents of the live buffer named "ib<id>" or "vb<id>" (null when there is none).
    const uint8_t* GetIndexBufferData(int id) const;
    // Index and vertex buffers are numbered separately, so id 1 can name a live ib1 and a live vb1
    // at the same time. Take care to ask through the method of the right kind.
    const uint8_t* GetVertexBufferData(int id) const;

    using GfxDevice::PresentFrame;

    // Names follow the order of creation, so one more index buffer early in the tested code shifts
    // the name of each later one in the expected calls: what was ib2 becomes ib3. Vertex buffer
    // names do not move, as they have their own counter.
    IndexBuffer* CreateIndexBuffer() override;
    // Returns nothing, so a caller is not told when the byte limit made the device ignore the
    // data. A test that sets the limit has to compare the contents through GetBufferData.
    void UpdateIndexBuffer(IndexBuffer* buffer, GfxBufferMode mode, GfxBufferLabel label, size_t size, const void* data,
                           unsigned flags) override;
    // Writing in place takes two calls: this one names the range in bytes and returns the memory
    // to fill, and EndWriteIndices closes it. Since the result is a pointer, callers have to test
    // it for null before writing.
    void* BeginWriteIndices(IndexBuffer* buffer, size_t offset, size_t size) override;
    // The count is separate from the size asked for at the start, so a caller may reserve a
    // generous range and report how much of it was really filled, say 120 bytes out of 256.
    void EndWriteIndices(IndexBuffer* buffer, size_t bytesWritten) override;
    // The lookup by number finds live buffers only, so read the contents before the buffer is
    // deleted.
    void DeleteIndexBuffer(IndexBuffer* buffer) override;
    VertexBuffer* CreateVertexBuffer() override;
    void UpdateVertexBuffer(VertexBuffer* buffer, GfxBufferMode mode, GfxBufferLabel label, size_t size, const void* data,
                            unsigned flags) override;
    // The vertex twin of BeginWriteIndices. The offset is in bytes, not vertices: starting at
    // vertex 10 with a 32-byte stride means passing 320.
    void* BeginWriteVertices(VertexBuffer* buffer, size_t offset, size_t size) override;
    void EndWriteVertices(VertexBuffer* buffer, size_t bytesWritten) override;
    void DeleteVertexBuffer(VertexBuffer* buffer) override;
    // Unlike the buffers, declarations have no delete method in this class. The caller uses the
    // pointer without owning it and must not free it.
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsInfo& declKey) override;
    // One call can carry several ranges, so the number of logged draws may be lower than the
    // number of ranges drawn. Both pointers come without a length; the counts must match the
    // arrays behind them.
    void DrawBuffers(IndexBuffer* indexBuf, const VertexStreamSource* vertexStreams, int vertexStreamCount,
                     const DrawBuffersRange* drawRanges, int drawRangeCount, VertexDeclaration* vertexDecl,
                     const ChannelAssigns& channels) override;
    // Indices are 16 bits wide and reach from 0 to 65535, so they can tell at most 65536 vertices
    // apart, although vertexCount itself can hold more.
    void DrawBuffersCustomIndices(const uint16_t* indices, unsigned indexCount, GfxPrimitiveType topology,
                                  const VertexStreamSource* vertexStreams, size_t vertexStreamCount, unsigned firstVertex,
                                  unsigned vertexCount, VertexDeclaration* vertexDecl, const ChannelAssigns& channels) override;
    // The dynamic buffer writes to this device's log, so it must not be used after the device has
    // been destroyed.
    DynamicVBO* CreateDynamicVBO() override;

    void InvalidateState() override;
    void BeforePluginRender() override;
    void AfterPluginRender() override;
    // Being const does not keep a query out of the log: the recording helpers are const as well
    // and m_Log is mutable. Expected sequences may therefore have to include queries.
    int GetDeviceLevel() const override;
    void SetMaxBufferedFrames(int frames) override;
    void Clear(unsigned clearFlags, const ColorRGBAf& color, float depth, unsigned stencil) override;
    void SetInvertProjectionMatrix(bool enable) override;
    void RenderTargetBarrier() override;
    DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    // The Record prefix here belongs to the device interface and has nothing to do with the Record
    // helper below. This form takes an alpha reference still to be resolved from the property
    // sheet, while SetBlendState takes the finished float.
    void RecordSetBlendState(const DeviceBlendState* state, const Techne::FloatVal& alphaRef, const Techne::PropertySheet* props, const Techne::ShaderPassContext& context) override;
    void SetBlendState(const DeviceBlendState* state, float alphaRef) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override;
    void SetStencilRefWhenStencilWasSkipped(int stencilRef) override;
    void SetSRGBWrite(bool enable) override;
    // Not const, unlike GetWireframe: an override has to repeat the base's qualifiers exactly, or
    // it would be a different method and the build would fail.
    bool GetSRGBWrite() override;
    void SetUserBackfaceMode(bool enable) override;
    void SetForceCullMode(CullMode mode) override;
    void SetWireframe(bool wire) override;
    bool GetWireframe() const override;
    void SetWorldMatrixAndType(const Matrix4x4f& matrix, TransformType type) override;
    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    // The matrix getters return references, so an implementation has to refer to storage that
    // outlives the call, never to a local result.
    const Matrix4x4f& GetWorldViewMatrix() const override;
    const Matrix4x4f& GetWorldMatrix() const override;
    const Matrix4x4f& GetViewMatrix() const override;
    const Matrix4x4f& GetProjectionMatrix() const override;
    const Matrix4x4f& GetDeviceProjectionMatrix() const override;
    void SetLODFade(float fade) override;
    void SetFFLightmapScaleOffset(const Vector4f& scaleOffset) override;
    void SetBackfaceMode(bool backface) override;
    void SetFFLighting(bool on, bool separateSpecular, ColorMaterialMode colorMaterial) override;
    void RecordSetFFMaterial(const Techne::VectorVal& ambient, const Techne::VectorVal& diffuse, const Techne::VectorVal& specular, const Techne::VectorVal& emissive, const Techne::FloatVal& shininess, const Techne::PropertySheet* props, const Techne::ShaderPassContext& context) override;
    void SetFFMaterial(const GfxMaterialParams& material) override;
    void RecordSetFFColor(const Techne::VectorVal& color, const Techne::PropertySheet* props, const Techne::ShaderPassContext& context) override;
    void SetFFColor(const ColorRGBAf& color) override;
    void RecordEnableFFFog(FogMode mode, const Techne::FloatVal& start, const Techne::FloatVal& end, const Techne::FloatVal& density, const Techne::VectorVal& color, const Techne::PropertySheet* props, const Techne::ShaderPassContext& context) override;
    void EnableFFFog(const GfxFogParams& fog) override;
    void DisableFFFog() override;
    void SetViewport(const RectT<int>& rect) override;
    RectT<int> GetViewport() const override;
    void SetScissorRect(const RectT<int>& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() const override;
    RectT<int> GetScissorRect() const override;
    TextureCombinersHandle CreateTextureCombiners(int count, const Techne::TextureBinding* bindings, const Techne::PropertySheet* props, bool hasVertexColorOrLighting, bool usesAddSpecular) override;
    // The handle comes by non-const reference, as in DestroyRenderSurface and
    // DestroyComputeProgram, so the callee is able to reset the caller's variable. Other copies of
    // the handle are not touched by that.
    void DeleteTextureCombiners(TextureCombinersHandle& combiners) override;
    void SetTextureCombiners(TextureCombinersHandle combiners, const Techne::PropertySheet* props, const Techne::ShaderPassContext& context) override;
    void SetTexture(ShaderType stage, int unit, int samplerUnit, TextureID texture, TextureDimension dim, float bias) override;
    void SetTextureParams(TextureID texture, TextureDimension dim, TextureFilterMode filter, TextureWrapMode wrap, int anisoLevel, bool hasMipMap, TextureColorSpace colorSpace) override;
    void SetMaterialProperties(const MaterialPropertyBlock& block) override;
    GpuProgram* CreateGpuProgram(const std::string& source, CreateGpuProgramOutput& output) override;
    void SetShadersMainThread(Techne::SubProgram** programs, const Techne::PropertySheet* props, const Techne::ShaderPassContext& context) override;
    bool IsShaderActive(ShaderType stage) const override;
    void DestroySubProgram(Techne::SubProgram* subprogram) override;
    void DestroyGpuProgram(const GpuProgram* program) override;
    void SetConstantBufferInfo(int id, int size) override;
    void DisableLights(int startLight) override;
    void SetLight(int light, const GfxVertexLight& data) override;
    void SetAmbient(const ColorRGBAf& ambient) override;
    void ScheduleGeometryJobsInternal(GeometryJobFunc job, const GeometryJobInstruction* instructions, unsigned count) override;
    void SyncGeometryJob(UniqueSmallID fence) override;
    void EndGeometryJobFrame() override;
    void AddStaticBatchStats(unsigned primitives, unsigned vertices, unsigned calls) override;
    // Layout, topology and the vertex and index maximums are given once here, and the transform
    // type only at the end. A DynamicBatchMesh entry read alone therefore does not show them; look
    // back to the call that opened the batch.
    void BeginDynamicBatching(const ChannelAssigns& shaderChannels, unsigned channelMask, unsigned stride, VertexDeclaration* vertexDecl, size_t maxVertices, size_t maxIndices, GfxPrimitiveType topology) override;
    unsigned DynamicBatchMesh(const Matrix4x4f& matrix, const VertexBufferData& vertices, unsigned firstVertex, unsigned vertexCount, const uint16_t* indices, unsigned indexCount, GfxTransformVerticesFlags flags) override;
    void EndDynamicBatching(TransformType transformType) override;
    void DynamicBatchBillboards(const Billboard* const* billboards, int count, float* sizes, int flags) override;
    void DynamicBatchSprite(const Matrix4x4f* matrix, const SpriteVertex* vertices, unsigned vertexCount, const uint16_t* indices, unsigned indexCount, ColorRGBA32 color) override;
    void AddBatchingStats(int primitives, int vertices, int calls) override;
    void AddSetPassStat() override;
    void ReleaseSharedMeshData(SharedMeshData* data) override;
    void ReleaseSharedTextureData(SharedTextureData* data) override;
    GPUSkinPoseBuffer* CreateGPUSkinPoseBuffer() override;
    void DeleteGPUSkinPoseBuffer(GPUSkinPoseBuffer* buffer) override;
    void UpdateSkinPoseBuffer(GPUSkinPoseBuffer* buffer, const Matrix4x4f* boneMatrices, int boneCount) override;
    void SkinOnGPU(const VertexStreamSource& sourceMesh, VertexBuffer* sourceSkin, GPUSkinPoseBuffer* poseBuffer, VertexBuffer* destBuffer, int vertexCount, int bonesPerVertex, unsigned channelMask, bool lastThisFrame) override;
    RenderSurfaceHandle CreateRenderColorSurface(TextureID texture, int width, int height, int samples, int depth, TextureDimension dim, RenderTextureFormat format, unsigned flags) override;
    RenderSurfaceHandle CreateRenderDepthSurface(TextureID texture, int width, int height, int samples, TextureDimension dim, DepthBufferFormat depthFormat, unsigned flags) override;
    void DestroyRenderSurface(RenderSurfaceHandle& surface) override;
    void SetRenderTargets(const GfxRenderTargetSetup& setup) override;
    void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle dest) override;
    void DiscardContents(RenderSurfaceHandle& surface) override;
    void IgnoreNextUnresolveOnCurrentRenderTarget() override;
    void IgnoreNextUnresolveOnRS(RenderSurfaceHandle surface) override;
    void ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth) override;
    RenderSurfaceHandle GetActiveRenderColorSurface(int index) override;
    RenderSurfaceHandle GetActiveRenderDepthSurface() override;
    int GetActiveRenderTargetCount() override;
    RenderSurfaceBase* GetBackBufferColorSurface() override;
    RenderSurfaceBase* GetBackBufferDepthSurface() override;
    void SetBackBufferColorSurface(RenderSurfaceBase* color) override;
    void SetBackBufferDepthSurface(RenderSurfaceBase* depth) override;
    bool IsRenderTargetConfigValid(unsigned width, unsigned height, RenderTextureFormat colorFormat, DepthBufferFormat depthFormat) override;
    void SetSurfaceFlags(RenderSurfaceHandle surface, unsigned flags, unsigned keepFlags) override;
    TextureID CreateTextureID() override;
    void FreeTextureID(TextureID texture) override;
    void RegisterNativeTexture(TextureID texture, intptr_t nativeTex) override;
    void UnregisterNativeTexture(TextureID texture) override;
    void UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t* srcData, int srcSize, int width, int height, TextureFormat format, int mipCount, unsigned uploadFlags, TextureUsageMode usageMode, TextureColorSpace colorSpace) override;
    void UploadTextureSubData2D(TextureID texture, const uint8_t* srcData, int srcSize, int mipLevel, int x, int y, int width, int height, TextureFormat format, TextureColorSpace colorSpace) override;
    void UploadTextureCube(TextureID texture, const uint8_t* srcData, int srcSize, int faceDataSize, int size, TextureFormat format, int mipCount, unsigned uploadFlags, TextureColorSpace colorSpace) override;
    void UploadTexture3D(TextureID texture, const uint8_t* srcData, int srcSize, int width, int height, int depth, TextureFormat format, int mipCount, unsigned uploadFlags) override;
    void DeleteTexture(TextureID texture) override;
    SparseTextureInfo CreateSparseTexture(TextureID texture, int width, int height, TextureFormat format, int mipCount, TextureColorSpace colorSpace) override;
    void UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* srcData, int srcSize, int srcPitch) override;
    PresentMode GetPresentMode() override;
    void BeginFrame() override;
    void EndFrame() override;
    void PresentFrame() override;
    // Declaring any PresentFrame here would hide the base's overloads of that name from callers
    // holding this type; the using declaration near the top keeps them visible.
    void PresentFrame(const ChannelAssigns* channels) override;
    bool IsValidState() override;
    bool HandleInvalidState() override;
    void ResetDynamicResources() override;
    void FinishRendering() override;
    unsigned InsertCPUFence() override;
    unsigned GetNextCPUFence() override;
    void WaitOnCPUFence(unsigned fence) override;
    void AcquireThreadOwnership() override;
    void ReleaseThreadOwnership() override;
    void ImmediateShape(float x, float y, float z, float size, ImmediateShapeType shape) override;
    void ImmediateVertex(float x, float y, float z) override;
    void ImmediateNormal(float x, float y, float z) override;
    void ImmediateColor(float r, float g, float b, float a) override;
    void ImmediateTexCoordAll(float x, float y, float z) override;
    void ImmediateTexCoord(int unit, float x, float y, float z) override;
    void ImmediateBegin(GfxPrimitiveType type, const ChannelAssigns* channels) override;
    void ImmediateEnd() override;
    bool BeginRecording() override;
    // This recording produces a GfxDisplayList and is not the call log, which is switched by
    // SetLogging. The list comes back through the pointer and the outcome as the return value.
    bool EndRecording(GfxDisplayList** outDisplayList, const Techne::ShaderPassContext& context) override;
    // No buffer size is passed, so the caller must provide four bytes for each pixel: an area of
    // 16 by 8 needs 512 bytes.
    bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32) override;
    bool ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX, int destY) override;
    void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y, int width, int height) override;
    void BeforeDrawCall() override;
    void AfterDrawCall() override;
    void SetActiveContext(void* context) override;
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
    // The matrix is both input and output: the caller's projection is changed in place, so pass a
    // copy if the original is still needed.
    void CalculateDeviceProjectionMatrix(Matrix4x4f& m, bool usesOpenGLTextureCoords, bool invertY) const override;
    void UnbindObjects() override;
    RenderTextureFormat GetDefaultRTFormat() const override;
    RenderTextureFormat GetDefaultHDRRTFormat() const override;
    void* GetNativeGfxDevice() override;
    void* GetNativeTexturePointer(TextureID texture) override;
    uint32_t GetNativeTextureID(TextureID texture) override;
    void InsertCustomMarker(int marker) override;
    ComputeBufferID CreateComputeBufferID() override;
    void FreeComputeBufferID(ComputeBufferID id) override;
    void SetComputeBufferData(ComputeBufferID buffer, const void* data, size_t size) override;
    void GetComputeBufferData(ComputeBufferID buffer, void* dest, size_t destSize) override;
    void CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID dest, unsigned destOffset) override;
    void SetRandomWriteTargetTexture(int index, TextureID texture) override;
    void SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer) override;
    void ClearRandomWriteTargets() override;
    ComputeProgramHandle CreateComputeProgram(const uint8_t* code, size_t codeSize) override;
    void DestroyComputeProgram(ComputeProgramHandle& program) override;
    void ResolveComputeProgramResources(ComputeProgramHandle program, ComputeShaderKernel& kernel, std::vector<ComputeShaderCB>& constants, std::vector<ComputeShaderParam>& uniforms, bool preResolved) override;
    void CreateComputeConstantBuffers(unsigned count, const uint32_t* sizes, ConstantBufferHandle* outCBs) override;
    void DestroyComputeConstantBuffers(unsigned count, ConstantBufferHandle* cbs) override;
    void CreateComputeBuffer(ComputeBufferID id, size_t count, size_t stride, unsigned flags) override;
    void DestroyComputeBuffer(ComputeBufferID id) override;
    void SetComputeUniform(ComputeProgramHandle program, ComputeShaderParam& param, size_t size, const void* data) override;
    void UpdateComputeConstantBuffers(unsigned count, ConstantBufferHandle* cbs, unsigned cbDirty, size_t dataSize, const uint8_t* data, const uint32_t* cbSizes, const uint32_t* cbOffsets, const int* bindPoints) override;
    // The arrays share their counts: texCount covers the three texture arrays, inBufferCount the
    // three input arrays and outBufferCount the five output arrays. Each must hold at least that
    // many elements.
    void UpdateComputeResources(unsigned texCount, const TextureID* textures, const TextureDimension* texDims, const int* texBindPoints, unsigned samplerCount, const uint32_t* samplers, unsigned inBufferCount, const ComputeBufferID* inBuffers, const int* inBufferBindPoints, const int* inBufferCounters, unsigned outBufferCount, const ComputeBufferID* outBuffers, const TextureID* outTextures, const TextureDimension* outTexDims, const uint32_t* outBindPoints, const int* outCounters) override;
    void SetComputeProgram(ComputeProgramHandle program) override;
    void DispatchComputeProgram(ComputeProgramHandle program, unsigned threadGroupsX, unsigned threadGroupsY, unsigned threadGroupsZ) override;
    void DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount) override;
    void DrawNullGeometryIndirect(GfxPrimitiveType topology, ComputeBufferID bufferWithArgs, unsigned argsOffset) override;
    void SetStereoTarget(StereoscopicEye eye) override;
    void BeginFrameVR(unsigned frame) override;
    void EndFrameVR(unsigned frame) override;
    void EndEyeVR(unsigned eye) override;
    int GetMultiGPUCount() override;
    int GetCurrentGPU() override;
    bool ActivateDisplay(unsigned displayId) override;
    bool SetDisplayTarget(unsigned displayId) override;
    void OnDeviceCreated(bool callingFromRenderThread) override;
    bool IsCombineModeSupported(unsigned combiner) override;
    // Takes finished values, where SetTextureCombiners takes a property sheet and a pass context
    // to look them up in.
    void SetTextureCombinersThreadable(TextureCombinersHandle combiners, const TexEnvData* texEnvData, const Vector4f* texColors, const ColorRGBAf* fixedColors) override;
    void SetShadersThreadable(GpuProgram** programs, const GpuProgramParameters** params, const uint8_t* const* paramsBuffer) override;

    // The log's own helpers; public so the recording dynamic buffer can write to it.
    template<class... Args> void Record(const char* name, const Args&... args) const;
    // Returns the position of the new entry instead of a reference, because calls logged before
    // the matching EndRecord may reallocate the vector; a position survives that.
    template<class... Args> size_t BeginRecord(const char* name, const Args&... args) const;
    // Completes the entry that BeginRecord opened, for operations whose result is known only after
    // their arguments are logged. Pass the position unchanged, and do not clear the log in
    // between.
    template<class Result> void EndRecord(size_t entry, const Result& result) const;
    void AppendRaw(size_t entry, const char* text) const;
    // Takes the text by rvalue reference, so a finished string can be moved into the log without
    // copying its characters; the caller should not rely on its contents afterwards.
    size_t PushEntry(RecordedCall&& text) const;

private:
    // Private and only declared here, so outside code handles these buffers through the
    // IndexBuffer and VertexBuffer pointers of the interface, and their layout can change without
    // touching users of this header.
    struct RecordingIndexBuffer;
    struct RecordingVertexBuffer;
    class RecordingDeclaration;

    // Mutable because const queries and the const helpers append to it.
    mutable CallLog m_Log;
    bool m_Logging;
    bool m_FailCreateBuffers;
    bool m_FailBufferLocks;
    // Compared with a size in bytes: at 1024, an update of 1024 bytes is taken and one of 1025 is
    // not.
    uint32_t m_MaxBufferBytes;
    // Two counters rather than one, so that creating one kind of buffer does not renumber the
    // other.
    int m_NextIndexBufferID;
    int m_NextVertexBufferID;
    // Holds raw pointers: clearing or destroying the vector releases its array but not the
    // declarations, which need an explicit delete.
    std::vector<RecordingDeclaration*, LabelledAllocator<RecordingDeclaration*, kMemGfxDeviceId> > m_Declarations;
};
