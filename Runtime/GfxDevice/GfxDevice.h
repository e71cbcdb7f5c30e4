#pragma once

// The one interface through which the engine renders. The base keeps what every
// device shares (buffer bookkeeping, identifiers, built-in parameter values,
// statistics, immediate mode, geometry jobs) and answers neutrally for features the
// OpenGL devices lack; the operations marked required have no base behaviour.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GeometryJobTasks.h"
#include "Runtime/GfxDevice/GfxBuffers.h"
#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/TransformType.h"
#include "Runtime/Math/Vector4.h"

namespace Techne
{
struct FloatVal;
struct VectorVal;
class PropertySheet;
struct ShaderPassContext;
struct TextureBinding;
class SubProgram;
}

struct GfxBlendState;
struct GfxDepthState;
struct GfxStencilState;
struct GfxRasterState;
struct DeviceBlendState;
struct DeviceDepthState;
struct DeviceStencilState;
struct DeviceRasterState;
struct GfxRenderTargetSetup;
struct TexEnvData;
struct VertexBufferData;
struct Billboard;
struct SpriteVertex;
struct ImageReference;
struct ComputeShaderKernel;
struct ComputeShaderCB;
struct ComputeShaderParam;
class MaterialPropertyBlock;
class GpuProgram;
class GpuProgramParameters;
class CreateGpuProgramOutput;
class GPUSkinPoseBuffer;
class GfxDisplayList;
class DrawImmediate;

class GfxDevice
{
public:
    enum PresentMode
    {
        kPresentBeforeUpdate = 0,
        kPresentAfterDraw = 1,
    };

    enum ImmediateShapeType : int
    {
        kShapeCube = 0,
        kShapeDodecahedron = 1,
    };

    enum { kMaxStaticBatchIndices = 32000, kCallbackSlotCount = 24 };

    typedef void (*GfxDeviceResourcesCallback)();

    GfxDevice();
    virtual ~GfxDevice();

    // Lifetime, state invalidation and plug-in hooks.
    virtual void InvalidateState();
    virtual void BeforePluginRender();
    virtual void AfterPluginRender();
    virtual int GetDeviceLevel() const;
    virtual void SetMaxBufferedFrames(int frames);
    virtual void Clear(unsigned clearFlags, const ColorRGBAf& color, float depth, unsigned stencil) = 0;
    virtual void SetInvertProjectionMatrix(bool enable);
    virtual void RenderTargetBarrier();

    // Render states.
    virtual DeviceBlendState* CreateBlendState(const GfxBlendState& state) = 0;
    virtual DeviceDepthState* CreateDepthState(const GfxDepthState& state) = 0;
    virtual DeviceStencilState* CreateStencilState(const GfxStencilState& state) = 0;
    virtual DeviceRasterState* CreateRasterState(const GfxRasterState& state) = 0;
    virtual void RecordSetBlendState(const DeviceBlendState* state, const Techne::FloatVal& alphaRef,
                                     const Techne::PropertySheet* props, const Techne::ShaderPassContext& context);
    virtual void SetBlendState(const DeviceBlendState* state, float alphaRef) = 0;
    virtual void SetRasterState(const DeviceRasterState* state) = 0;
    virtual void SetDepthState(const DeviceDepthState* state) = 0;
    virtual void SetStencilState(const DeviceStencilState* state, int stencilRef) = 0;
    virtual void SetStencilRefWhenStencilWasSkipped(int stencilRef);
    virtual void SetSRGBWrite(bool enable) = 0;
    virtual bool GetSRGBWrite() = 0;
    virtual void SetUserBackfaceMode(bool enable) = 0;
    virtual void SetForceCullMode(CullMode mode) = 0;
    virtual void SetWireframe(bool wire) = 0;
    virtual bool GetWireframe() const = 0;

    // Matrices.
    virtual void SetWorldMatrixAndType(const Matrix4x4f& matrix, TransformType type);
    virtual void SetWorldMatrix(const Matrix4x4f& matrix) = 0;
    virtual void SetViewMatrix(const Matrix4x4f& matrix) = 0;
    virtual void SetProjectionMatrix(const Matrix4x4f& matrix) = 0;
    virtual const Matrix4x4f& GetWorldViewMatrix() const = 0;
    virtual const Matrix4x4f& GetWorldMatrix() const = 0;
    virtual const Matrix4x4f& GetViewMatrix() const = 0;
    virtual const Matrix4x4f& GetProjectionMatrix() const = 0;
    virtual const Matrix4x4f& GetDeviceProjectionMatrix() const = 0;
    virtual void SetLODFade(float fade);

    // Fixed-function state.
    virtual void SetFFLightmapScaleOffset(const Vector4f& scaleOffset);
    virtual void SetBackfaceMode(bool backface) = 0;
    virtual void SetFFLighting(bool on, bool separateSpecular, ColorMaterialMode colorMaterial);
    virtual void RecordSetFFMaterial(const Techne::VectorVal& ambient, const Techne::VectorVal& diffuse,
                                     const Techne::VectorVal& specular, const Techne::VectorVal& emissive,
                                     const Techne::FloatVal& shininess, const Techne::PropertySheet* props,
                                     const Techne::ShaderPassContext& context);
    virtual void SetFFMaterial(const GfxMaterialParams& material);
    virtual void RecordSetFFColor(const Techne::VectorVal& color, const Techne::PropertySheet* props,
                                  const Techne::ShaderPassContext& context);
    virtual void SetFFColor(const ColorRGBAf& color);
    virtual void RecordEnableFFFog(FogMode mode, const Techne::FloatVal& start, const Techne::FloatVal& end,
                                   const Techne::FloatVal& density, const Techne::VectorVal& color,
                                   const Techne::PropertySheet* props, const Techne::ShaderPassContext& context);
    virtual void EnableFFFog(const GfxFogParams& fog);
    virtual void DisableFFFog();

    // Viewport and scissor.
    virtual void SetViewport(const RectT<int>& rect) = 0;
    virtual RectT<int> GetViewport() const = 0;
    virtual void SetScissorRect(const RectT<int>& rect) = 0;
    virtual void DisableScissor() = 0;
    virtual bool IsScissorEnabled() const = 0;
    virtual RectT<int> GetScissorRect() const = 0;

    // Texture combiners, textures and material properties.
    virtual TextureCombinersHandle CreateTextureCombiners(int count, const Techne::TextureBinding* bindings,
                                                          const Techne::PropertySheet* props, bool hasVertexColorOrLighting,
                                                          bool usesAddSpecular) = 0;
    virtual void DeleteTextureCombiners(TextureCombinersHandle& combiners) = 0;
    virtual void SetTextureCombiners(TextureCombinersHandle combiners, const Techne::PropertySheet* props,
                                     const Techne::ShaderPassContext& context);
    virtual void SetTexture(ShaderType stage, int unit, int samplerUnit, TextureID texture, TextureDimension dim, float bias) = 0;
    virtual void SetTextureParams(TextureID texture, TextureDimension dim, TextureFilterMode filter, TextureWrapMode wrap,
                                  int anisoLevel, bool hasMipMap, TextureColorSpace colorSpace) = 0;
    virtual void SetMaterialProperties(const MaterialPropertyBlock& block) = 0;

    // GPU programs and vertex lights.
    virtual GpuProgram* CreateGpuProgram(const std::string& source, CreateGpuProgramOutput& output);
    virtual void SetShadersMainThread(Techne::SubProgram** programs, const Techne::PropertySheet* props,
                                      const Techne::ShaderPassContext& context) = 0;
    virtual bool IsShaderActive(ShaderType stage) const = 0;
    virtual void DestroySubProgram(Techne::SubProgram* subprogram) = 0;
    virtual void DestroyGpuProgram(const GpuProgram* program);
    virtual void SetConstantBufferInfo(int id, int size);
    virtual void DisableLights(int startLight) = 0;
    virtual void SetLight(int light, const GfxVertexLight& data) = 0;
    virtual void SetAmbient(const ColorRGBAf& ambient) = 0;

    // Buffers and drawing.
    virtual IndexBuffer* CreateIndexBuffer();
    virtual void UpdateIndexBuffer(IndexBuffer* buffer, GfxBufferMode mode, GfxBufferLabel label, size_t size,
                                   const void* data, unsigned flags);
    virtual void* BeginWriteIndices(IndexBuffer* buffer, size_t offset, size_t size);
    virtual void EndWriteIndices(IndexBuffer* buffer, size_t bytesWritten);
    virtual void DeleteIndexBuffer(IndexBuffer* buffer);
    virtual VertexBuffer* CreateVertexBuffer();
    virtual void UpdateVertexBuffer(VertexBuffer* buffer, GfxBufferMode mode, GfxBufferLabel label, size_t size,
                                    const void* data, unsigned flags);
    virtual void* BeginWriteVertices(VertexBuffer* buffer, size_t offset, size_t size);
    virtual void EndWriteVertices(VertexBuffer* buffer, size_t bytesWritten);
    virtual void DeleteVertexBuffer(VertexBuffer* buffer);
    virtual VertexDeclaration* GetVertexDeclaration(const VertexChannelsInfo& declKey);
    virtual void DrawBuffers(IndexBuffer* indexBuf, const VertexStreamSource* vertexStreams, int vertexStreamCount,
                             const DrawBuffersRange* drawRanges, int drawRangeCount, VertexDeclaration* vertexDecl,
                             const ChannelAssigns& channels);
    virtual void DrawBuffersCustomIndices(const uint16_t* indices, unsigned indexCount, GfxPrimitiveType topology,
                                          const VertexStreamSource* vertexStreams, size_t vertexStreamCount,
                                          unsigned firstVertex, unsigned vertexCount, VertexDeclaration* vertexDecl,
                                          const ChannelAssigns& channels);

    // Geometry jobs, batching, statistics and shared data.
    virtual void ScheduleGeometryJobsInternal(GeometryJobFunc job, const GeometryJobInstruction* instructions, unsigned count);
    virtual void SyncGeometryJob(UniqueSmallID fence);
    virtual void EndGeometryJobFrame();
    virtual void AddStaticBatchStats(unsigned primitives, unsigned vertices, unsigned calls);
    // Dynamic batching: Begin, any number of meshes, sprites or billboards within the
    // maxima given, End. One batch at a time, on the thread that owns the real device.
    virtual void BeginDynamicBatching(const ChannelAssigns& shaderChannels, unsigned channelMask, unsigned stride,
                                      VertexDeclaration* vertexDecl, size_t maxVertices, size_t maxIndices, GfxPrimitiveType topology);
    virtual unsigned DynamicBatchMesh(const Matrix4x4f& matrix, const VertexBufferData& vertices, unsigned firstVertex,
                                      unsigned vertexCount, const uint16_t* indices, unsigned indexCount,
                                      GfxTransformVerticesFlags flags);
    virtual void EndDynamicBatching(TransformType transformType);
    virtual void DynamicBatchBillboards(const Billboard* const* billboards, int count, float* sizes, int flags);
    virtual void DynamicBatchSprite(const Matrix4x4f* matrix, const SpriteVertex* vertices, unsigned vertexCount,
                                    const uint16_t* indices, unsigned indexCount, ColorRGBA32 color);
    virtual void AddBatchingStats(int primitives, int vertices, int calls);
    virtual void AddSetPassStat();
    virtual void ReleaseSharedMeshData(SharedMeshData* data);
    virtual void ReleaseSharedTextureData(SharedTextureData* data);

    // GPU skinning.
    virtual GPUSkinPoseBuffer* CreateGPUSkinPoseBuffer();
    virtual void DeleteGPUSkinPoseBuffer(GPUSkinPoseBuffer* buffer);
    virtual void UpdateSkinPoseBuffer(GPUSkinPoseBuffer* buffer, const Matrix4x4f* boneMatrices, int boneCount);
    virtual void SkinOnGPU(const VertexStreamSource& sourceMesh, VertexBuffer* sourceSkin, GPUSkinPoseBuffer* poseBuffer,
                           VertexBuffer* destBuffer, int vertexCount, int bonesPerVertex, unsigned channelMask,
                           bool lastThisFrame);

    // Render surfaces and targets.
    virtual RenderSurfaceHandle CreateRenderColorSurface(TextureID texture, int width, int height, int samples, int depth,
                                                         TextureDimension dim, RenderTextureFormat format, unsigned flags) = 0;
    virtual RenderSurfaceHandle CreateRenderDepthSurface(TextureID texture, int width, int height, int samples,
                                                         TextureDimension dim, DepthBufferFormat depthFormat, unsigned flags) = 0;
    virtual void DestroyRenderSurface(RenderSurfaceHandle& surface) = 0;
    virtual void SetRenderTargets(const GfxRenderTargetSetup& setup) = 0;
    virtual void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle dest) = 0;
    virtual void DiscardContents(RenderSurfaceHandle& surface) = 0;
    virtual void IgnoreNextUnresolveOnCurrentRenderTarget();
    virtual void IgnoreNextUnresolveOnRS(RenderSurfaceHandle surface);
    virtual void ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth);
    virtual RenderSurfaceHandle GetActiveRenderColorSurface(int index) = 0;
    virtual RenderSurfaceHandle GetActiveRenderDepthSurface() = 0;
    virtual int GetActiveRenderTargetCount() = 0;
    virtual RenderSurfaceBase* GetBackBufferColorSurface();
    virtual RenderSurfaceBase* GetBackBufferDepthSurface();
    virtual void SetBackBufferColorSurface(RenderSurfaceBase* color);
    virtual void SetBackBufferDepthSurface(RenderSurfaceBase* depth);
    virtual bool IsRenderTargetConfigValid(unsigned width, unsigned height, RenderTextureFormat colorFormat,
                                           DepthBufferFormat depthFormat);
    virtual void SetSurfaceFlags(RenderSurfaceHandle surface, unsigned flags, unsigned keepFlags) = 0;

    // Textures.
    virtual TextureID CreateTextureID();
    virtual void FreeTextureID(TextureID texture);
    virtual void RegisterNativeTexture(TextureID texture, intptr_t nativeTex);
    virtual void UnregisterNativeTexture(TextureID texture);
    virtual void UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t* srcData, int srcSize,
                                 int width, int height, TextureFormat format, int mipCount, unsigned uploadFlags,
                                 TextureUsageMode usageMode, TextureColorSpace colorSpace) = 0;
    virtual void UploadTextureSubData2D(TextureID texture, const uint8_t* srcData, int srcSize, int mipLevel, int x, int y,
                                        int width, int height, TextureFormat format, TextureColorSpace colorSpace) = 0;
    virtual void UploadTextureCube(TextureID texture, const uint8_t* srcData, int srcSize, int faceDataSize, int size,
                                   TextureFormat format, int mipCount, unsigned uploadFlags, TextureColorSpace colorSpace) = 0;
    virtual void UploadTexture3D(TextureID texture, const uint8_t* srcData, int srcSize, int width, int height, int depth,
                                 TextureFormat format, int mipCount, unsigned uploadFlags) = 0;
    virtual void DeleteTexture(TextureID texture) = 0;
    struct SparseTextureInfo
    {
        int tileWidth;
        int tileHeight;
    };
    virtual SparseTextureInfo CreateSparseTexture(TextureID texture, int width, int height, TextureFormat format, int mipCount,
                                                  TextureColorSpace colorSpace);
    virtual void UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* srcData,
                                         int srcSize, int srcPitch);

    // Frames, fences and thread ownership.
    virtual PresentMode GetPresentMode() = 0;
    virtual void BeginFrame() = 0;
    virtual void EndFrame() = 0;
    virtual void PresentFrame() = 0;
    virtual void PresentFrame(const ChannelAssigns* channels);
    virtual bool IsValidState() = 0;
    // Tries to bring a lost device back; false while it is still lost.
    virtual bool HandleInvalidState();
    virtual void ResetDynamicResources();
    virtual void FinishRendering() = 0;
    virtual unsigned InsertCPUFence();
    virtual unsigned GetNextCPUFence();
    virtual void WaitOnCPUFence(unsigned fence);
    virtual void AcquireThreadOwnership();
    virtual void ReleaseThreadOwnership();

    // Immediate mode, recording, capture and draw-call hooks.
    virtual void ImmediateShape(float x, float y, float z, float size, ImmediateShapeType shape);
    virtual void ImmediateVertex(float x, float y, float z);
    virtual void ImmediateNormal(float x, float y, float z);
    virtual void ImmediateColor(float r, float g, float b, float a);
    virtual void ImmediateTexCoordAll(float x, float y, float z);
    virtual void ImmediateTexCoord(int unit, float x, float y, float z);
    virtual void ImmediateBegin(GfxPrimitiveType type, const ChannelAssigns* channels);
    virtual void ImmediateEnd();
    virtual bool BeginRecording();
    virtual bool EndRecording(GfxDisplayList** outDisplayList, const Techne::ShaderPassContext& context);
    virtual bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32) = 0;
    virtual bool ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX, int destY) = 0;
    virtual void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y, int width,
                                       int height) = 0;
    virtual void BeforeDrawCall() = 0;
    virtual void AfterDrawCall();
    virtual void SetActiveContext(void* context);

    // Statistics, depth bias and object names.
    virtual void ResetFrameStats();
    virtual void BeginFrameStats();
    virtual void EndFrameStats();
    virtual void SaveDrawStats();
    virtual void RestoreDrawStats();
    virtual void SynchronizeStats();
    virtual void SetGlobalDepthBias(float factor, float units);
    virtual void SetTextureName(TextureID texture, const char* name);
    virtual void SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name);
    virtual void SetVertexBufferName(VertexBuffer* buffer, const char* name);
    virtual void SetIndexBufferName(IndexBuffer* buffer, const char* name);
    virtual void SetGpuProgramName(GpuProgram* program, const char* name);

    // Projection, defaults and native access.
    virtual void CalculateDeviceProjectionMatrix(Matrix4x4f& m, bool usesOpenGLTextureCoords, bool invertY) const;
    virtual void UnbindObjects();
    virtual RenderTextureFormat GetDefaultRTFormat() const;
    virtual RenderTextureFormat GetDefaultHDRRTFormat() const;
    virtual void* GetNativeGfxDevice();
    virtual void* GetNativeTexturePointer(TextureID texture);
    virtual uint32_t GetNativeTextureID(TextureID texture);
    virtual void InsertCustomMarker(int marker);

    // Compute.
    virtual ComputeBufferID CreateComputeBufferID();
    virtual void FreeComputeBufferID(ComputeBufferID id);
    virtual void SetComputeBufferData(ComputeBufferID buffer, const void* data, size_t size);
    virtual void GetComputeBufferData(ComputeBufferID buffer, void* dest, size_t destSize);
    virtual void CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID dest, unsigned destOffset);
    virtual void SetRandomWriteTargetTexture(int index, TextureID texture);
    virtual void SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer);
    virtual void ClearRandomWriteTargets();
    virtual ComputeProgramHandle CreateComputeProgram(const uint8_t* code, size_t codeSize);
    virtual void DestroyComputeProgram(ComputeProgramHandle& program);
    virtual void ResolveComputeProgramResources(ComputeProgramHandle program, ComputeShaderKernel& kernel,
                                                std::vector<ComputeShaderCB>& constants,
                                                std::vector<ComputeShaderParam>& uniforms, bool preResolved);
    virtual void CreateComputeConstantBuffers(unsigned count, const uint32_t* sizes, ConstantBufferHandle* outCBs);
    virtual void DestroyComputeConstantBuffers(unsigned count, ConstantBufferHandle* cbs);
    virtual void CreateComputeBuffer(ComputeBufferID id, size_t count, size_t stride, unsigned flags);
    virtual void DestroyComputeBuffer(ComputeBufferID id);
    virtual void SetComputeUniform(ComputeProgramHandle program, ComputeShaderParam& param, size_t size, const void* data);
    virtual void UpdateComputeConstantBuffers(unsigned count, ConstantBufferHandle* cbs, unsigned cbDirty, size_t dataSize,
                                              const uint8_t* data, const uint32_t* cbSizes, const uint32_t* cbOffsets,
                                              const int* bindPoints);
    virtual void UpdateComputeResources(unsigned texCount, const TextureID* textures, const TextureDimension* texDims,
                                        const int* texBindPoints, unsigned samplerCount, const uint32_t* samplers,
                                        unsigned inBufferCount, const ComputeBufferID* inBuffers, const int* inBufferBindPoints,
                                        const int* inBufferCounters, unsigned outBufferCount, const ComputeBufferID* outBuffers,
                                        const TextureID* outTextures, const TextureDimension* outTexDims,
                                        const uint32_t* outBindPoints, const int* outCounters);
    virtual void SetComputeProgram(ComputeProgramHandle program);
    virtual void DispatchComputeProgram(ComputeProgramHandle program, unsigned threadGroupsX, unsigned threadGroupsY,
                                        unsigned threadGroupsZ);

    // Null geometry, stereo, VR, multiple GPUs and displays, dynamic buffer.
    virtual void DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount);
    virtual void DrawNullGeometryIndirect(GfxPrimitiveType topology, ComputeBufferID bufferWithArgs, unsigned argsOffset);
    virtual void SetStereoTarget(StereoscopicEye eye);
    virtual void BeginFrameVR(unsigned frame);
    virtual void EndFrameVR(unsigned frame);
    virtual void EndEyeVR(unsigned eye);
    virtual int GetMultiGPUCount();
    virtual int GetCurrentGPU();
    virtual bool ActivateDisplay(unsigned displayId);
    virtual bool SetDisplayTarget(unsigned displayId);
    virtual DynamicVBO* CreateDynamicVBO() = 0;

    // Non-virtual services of the base.
    DynamicVBO& GetDynamicVBO();
    // The identifier a geometry job is scheduled under and synced by.
    UniqueSmallID CreateGeometryJobFence() { return m_GeometryJobIdMap.CreateID(); }
    // The stream of a default buffer (type 0 or 1) holding at least count entries of 8 bytes.
    VertexStreamSource GetDefaultVertexBuffer(int type, int count);
    IndexBuffer* AcquireCustomIndexBuffer(int bytes);
    int GetMaxStaticBatchIndices() const { return kMaxStaticBatchIndices; }
    void CommonReloadResources(unsigned flags);
    void SetupVertexLightParams(int light, const GfxVertexLight& data);
    void CleanupSharedBuffers();
    void DeleteDynamicVBO();

    void OnCreateIndexBuffer(IndexBuffer* buffer);
    void OnDeleteIndexBuffer(IndexBuffer* buffer);
    void OnCreateVertexBuffer(VertexBuffer* buffer);
    void OnDeleteVertexBuffer(VertexBuffer* buffer);
    // Byte sums are 64-bit: a scene's buffers may together exceed 4 GB of address space.
    uint32_t GetTotalVBOCount() const;
    uint32_t GetTotalIndexBufferCount(GfxBufferLabel label) const;
    uint32_t GetTotalVertexBufferCount(GfxBufferLabel label) const;
    uint64_t GetTotalVBOBytes() const;
    uint64_t GetTotalIndexBufferBytes(GfxBufferLabel label) const;
    uint64_t GetTotalVertexBufferBytes(GfxBufferLabel label) const;

    GfxDeviceRenderer GetRenderer() const { return m_Renderer; }
    bool IsInsideFrame() const { return m_InsideFrame; }
    bool IsRecording() const { return m_IsRecording; }
    bool IsThreadable() const { return m_IsThreadable; }
    bool UsesOpenGLTextureCoords() const { return m_UsesOpenGLTextureCoords; }
    bool UsesHalfTexelOffset() const { return m_UsesHalfTexelOffset; }
    int GetMaxBufferedFrames() const { return m_MaxBufferedFrames; }
    bool IsInvertProjectionMatrix() const { return m_InvertProjectionMatrix; }
    bool GetUserBackfaceMode() const { return m_UserBackfaceMode; }
    CullMode GetForceCullMode() const { return m_ForceCullMode; }
    float GetGlobalDepthBiasFactor() const { return m_GlobalDepthBias; }
    float GetGlobalDepthBiasUnits() const { return m_GlobalSlopeDepthBias; }
    int GetStencilRefWhenStencilWasSkipped() const { return m_StencilRefWhenSkipped; }
    const GfxFogParams& GetFogParams() const { return m_FogParams; }
    void* GetActiveRenderTexture() const { return m_ActiveRenderTexture; }
    void SetActiveRenderTexture(void* renderTexture) { m_ActiveRenderTexture = renderTexture; }
    // The cube-map face of the active render target, -1 for none.
    int GetActiveCubemapFace() const { return m_ActiveCubemapFace; }
    void SetActiveCubemapFace(int face) { m_ActiveCubemapFace = face; }

    BuiltinShaderParamValues& GetBuiltinParamValues() { return m_BuiltinParamValues; }
    const BuiltinShaderParamValues& GetBuiltinParamValues() const { return m_BuiltinParamValues; }
    const BuiltinShaderParamIndices& GetBuiltinParamIndices(int stage) const { return *m_BuiltinParamIndices[stage]; }
    GfxDeviceStats& GetFrameStats() { return m_Stats; }
    const GfxDeviceStats& GetFrameStats() const { return m_Stats; }
    const GfxDeviceStats& GetSavedStats() const { return m_SavedStats; }

    // Process-wide and never reused; the first texture identifier is 11, the first
    // compute-buffer identifier 1.
    static std::atomic<int32_t> ms_TextureIDGenerator;
    static std::atomic<int32_t> ms_ComputeBufferIDGenerator;

    static GfxDeviceResourcesCallback CleanupGfxDeviceResourcesCallbacks[kCallbackSlotCount];
    static GfxDeviceResourcesCallback InitializeGfxDeviceResourcesCallbacks[kCallbackSlotCount];

protected:
    void OnCreate();
    void OnDelete();

    BuiltinShaderParamValues m_BuiltinParamValues;
    GfxFogParams m_FogParams;

    GfxDeviceStats m_Stats;
    GfxDeviceStats m_SavedStats;

    bool m_InsideFrame;
    bool m_IsRecording;
    bool m_IsThreadable;

    void* m_ActiveRenderTexture;
    int m_ActiveCubemapFace = -1;

    IndexBuffer* m_CustomIndexBuffer;
    VertexBuffer* m_DefaultVertexBuffers[2];

    const BuiltinShaderParamIndices* m_BuiltinParamIndices[kShaderTypeCount];

    float m_GlobalDepthBias;
    float m_GlobalSlopeDepthBias;
    int m_StencilRefWhenSkipped;
    bool m_InvertProjectionMatrix;
    bool m_UserBackfaceMode;
    CullMode m_ForceCullMode;

    GfxDeviceRenderer m_Renderer;
    bool m_UsesOpenGLTextureCoords;
    bool m_UsesHalfTexelOffset;
    int m_MaxBufferedFrames;

    RenderSurfaceBase* m_BackBufferColor;
    RenderSurfaceBase* m_BackBufferDepth;

    DrawImmediate* m_Imm;

    GeometryJobTasks m_GeometryJobs;
    UniqueIDGenerator m_GeometryJobIdMap;

    DynamicVBO* m_DynamicVBO;

    List<IndexBuffer>* m_IndexBufferList;
    List<VertexBuffer>* m_VertexBufferList;

    BuiltinShaderParamIndices m_NullParamIndices;

private:
    GfxDevice(const GfxDevice&) = delete;
    GfxDevice& operator=(const GfxDevice&) = delete;

    void FreeBufferLists();
};

// The device the OpenGL devices derive from: one a render thread can drive.
class GfxThreadableDevice : public GfxDevice
{
public:
    void SetShadersMainThread(Techne::SubProgram** programs, const Techne::PropertySheet* props,
                              const Techne::ShaderPassContext& context) override;

    virtual void OnDeviceCreated(bool callingFromRenderThread);
    virtual bool IsCombineModeSupported(unsigned combiner) = 0;
    virtual void SetTextureCombinersThreadable(TextureCombinersHandle combiners, const TexEnvData* texEnvData,
                                               const Vector4f* texColors, const ColorRGBAf* fixedColors);
    virtual void SetShadersThreadable(GpuProgram** programs, const GpuProgramParameters** params,
                                      const uint8_t* const* paramsBuffer);
};

bool IsGfxDevice();
// The current device; asserts that there is one.
GfxDevice& GetGfxDevice();
GfxDevice* GetUncheckedGfxDevice();
// Installs the current device; the engine owns it from then on.
void SetGfxDevice(GfxDevice* device);
void DestroyGfxDevice();

GfxDevice& GetRealGfxDevice();
GfxDevice* GetUncheckedRealGfxDevice();
void SetRealGfxDevice(GfxDevice* device);
void SetRealGfxDeviceThreadOwnership();
bool IsRealGfxDeviceThreadOwner();
void DestroyRealGfxDevice();

void SetGfxThreadingMode(GfxThreadingMode mode);
GfxThreadingMode GetGfxThreadingMode();
