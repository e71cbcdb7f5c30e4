/*
 * Declares the GL device class and the factory that builds it. One object owns the API layer, the
 * mirror of GL state and the context object, and the rest of the renderer reaches them through the
 * virtual device interface or the accessors near the end. A device is constructed, then started
 * with Init, and only then usable, since most calls go through the context that Init creates.
 * Within a frame, targets are requested first, then pipeline state, then matrices from projection
 * to view to world, because later calls read what earlier ones stored.
 */
#pragma once

// The GL ES / GL core device (renderers 8, 11 and 17): one code path for GL ES 2.0/3.x
// style and desktop core-profile contexts. Every GL call goes through the API layer and
// its state mirror; the device adds the interned pipeline state, per-context
// framebuffers with deferred binding, the frame cycle, render surfaces, pooled buffers,
// GLSL programs with fixed-function emulation where a pass has none, draws, texture
// uploads and read-backs, transform-feedback skinning, compute with lazy memory barriers.

#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/ComputeGLES.h"
#include "Runtime/GfxDevice/opengles/GfxFramebufferGLES.h"
#include "Runtime/GfxDevice/opengles/MemoryBarriersGLES.h"
#include "Runtime/GfxDevice/opengles/UniformsGLES.h"
#include "Runtime/Utilities/dynamic_array.h"

// Forward declarations are enough here because the class holds only pointers and references to
// these types. Code that deletes them needs the full definitions, which is why the destructor is
// defined in the source file.
class GfxContextGLES;
class GlslGpuProgramGLES;
class FfpGpuProgramGLES;
class VertexDeclarationCacheGLES;

// The base class keeps the last viewport, scissor and similar values, so an override that replaces
// one of those calls must still call the base version. A device must stay at one address: m_State
// points to m_Api, and the globals gGL and g_DeviceStateGLES point to these two members.
class GfxDeviceGLES : public GfxKeptStateDevice<GfxDeviceNeutral>
{
public:
    // Sets up members and allocates the vertex declaration cache but makes no GL call, so it needs
    // no context.
    GfxDeviceGLES();
    // GL objects are deleted only if a context is current and gGL still refers to this device, so
    // destroy the device before its context goes away.
    ~GfxDeviceGLES() override;

    using GfxDevice::PresentFrame;

    // Returns false if no master context can be had. A device in that state has no m_Context and
    // must only be destroyed. The level is what is wanted; the ceiling bounds the family it may
    // come from.
    bool Init(int level, int ceiling);

    // Call this after foreign code has touched GL. It drops the mirrored state, marks all matrices
    // dirty and puts the fixed-function vectors back to their defaults, so lighting and material
    // values must be set again afterwards.
    void InvalidateState() override;
    // These two bracket plugin code and belong together: the first binds the requested targets,
    // the second discards what the device believed about GL.
    void BeforePluginRender() override;
    void AfterPluginRender() override;
    int GetDeviceLevel() const override;
    // Clears the requested targets through the framebuffer object, so no draw is needed first to
    // get them bound.
    void Clear(unsigned clearFlags, const ColorRGBAf& color, float depth, unsigned stencil) override;
    void SetInvertProjectionMatrix(bool enable) override;
    void RenderTargetBarrier() override;

    // The results of these four calls are state objects whose constness has been cast away only to
    // fit the interface. Treat them as read-only, since the objects are interned and equal
    // descriptions can share one.
    DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    // Blend and depth state look at the render targets requested at the time of the call, so set
    // the targets first.
    void SetBlendState(const DeviceBlendState* state, float alphaRef) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override;
    void SetSRGBWrite(bool enable) override;
    bool GetSRGBWrite() override;
    // Combined with SetBackfaceMode into one winding: setting either flag reverses the front face,
    // setting both restores it.
    void SetUserBackfaceMode(bool enable) override;
    void SetForceCullMode(CullMode mode) override;
    void SetWireframe(bool wire) override;
    bool GetWireframe() const override;

    // Set after the view, because SetViewMatrix puts the world matrix back to identity.
    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    // Refers to a cached product that is recomputed when the world or view has changed, so copy
    // the matrix if it has to outlive the next object.
    const Matrix4x4f& GetWorldViewMatrix() const override;
    const Matrix4x4f& GetWorldMatrix() const override;
    const Matrix4x4f& GetViewMatrix() const override;
    const Matrix4x4f& GetProjectionMatrix() const override;
    // Gives the same matrix as GetProjectionMatrix, since the device stores the projection as it
    // is passed in.
    const Matrix4x4f& GetDeviceProjectionMatrix() const override;
    void SetBackfaceMode(bool backface) override;

    void SetViewport(const RectT<int>& rect) override;
    void SetScissorRect(const RectT<int>& rect) override;
    void DisableScissor() override;

    // Binding goes by unit and dimension; the stage, sampler unit and bias arguments have no
    // effect on this device.
    void SetTexture(ShaderType stage, int unit, int samplerUnit, TextureID texture, TextureDimension dim, float bias) override;
    void SetTextureParams(TextureID texture, TextureDimension dim, TextureFilterMode filter, TextureWrapMode wrap, int anisoLevel, bool hasMipMap, TextureColorSpace colorSpace) override;
    // Unknown textures are ignored. Any unit whose mirror still holds the texture is invalidated
    // before the GL name is deleted.
    void DeleteTexture(TextureID texture) override;
    // The device uses the given GL name but does not take it over. End its use with
    // UnregisterNativeTexture, since DeleteTexture would delete the GL texture itself.
    void RegisterNativeTexture(TextureID texture, intptr_t nativeTex) override;
    void UnregisterNativeTexture(TextureID texture) override;
    // The pointer is the GL name widened to pointer size, not an address: name 7 comes back as the
    // pointer value 7. It must not be dereferenced, and null stands for an unknown texture or one
    // without a name yet.
    void* GetNativeTexturePointer(TextureID texture) override;
    uint32_t GetNativeTextureID(TextureID texture) override;
    void UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t* srcData, int srcSize, int width, int height,
                         TextureFormat format, int mipCount, unsigned uploadFlags, TextureUsageMode usageMode, TextureColorSpace colorSpace) override;
    void UploadTextureSubData2D(TextureID texture, const uint8_t* srcData, int srcSize, int mipLevel, int x, int y, int width, int height,
                                TextureFormat format, TextureColorSpace colorSpace) override;
    void UploadTextureCube(TextureID texture, const uint8_t* srcData, int srcSize, int faceDataSize, int size, TextureFormat format, int mipCount,
                           unsigned uploadFlags, TextureColorSpace colorSpace) override;
    void UploadTexture3D(TextureID texture, const uint8_t* srcData, int srcSize, int width, int height, int depth, TextureFormat format,
                         int mipCount, unsigned uploadFlags) override;
    GPUSkinPoseBuffer* CreateGPUSkinPoseBuffer() override;
    void DeleteGPUSkinPoseBuffer(GPUSkinPoseBuffer* buffer) override;
    void UpdateSkinPoseBuffer(GPUSkinPoseBuffer* buffer, const Matrix4x4f* boneMatrices, int boneCount) override;
    void SkinOnGPU(const VertexStreamSource& sourceMesh, VertexBuffer* sourceSkin, GPUSkinPoseBuffer* poseBuffer, VertexBuffer* destBuffer,
                   int vertexCount, int bonesPerVertex, unsigned channelMask, bool lastThisFrame) override;
    bool ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX, int destY) override;
    void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y, int width, int height) override;
    void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) override;
    void ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth) override;

    // Padding and load or store actions in the set-up are not taken over; a request that differs
    // only in those is treated as the same targets.
    void SetRenderTargets(const GfxRenderTargetSetup& setup) override;
    // Only marks the surface record and sends nothing to GL. A null surface is accepted and
    // ignored.
    void DiscardContents(RenderSurfaceHandle& surface) override;
    // Reports the targets last requested, which may not be bound yet. The index must be a valid
    // colour slot of a render-target set-up.
    RenderSurfaceHandle GetActiveRenderColorSurface(int index) override;
    RenderSurfaceHandle GetActiveRenderDepthSurface() override;
    int GetActiveRenderTargetCount() override;
    void SetSurfaceFlags(RenderSurfaceHandle surface, unsigned flags, unsigned keepFlags) override;

    GfxDevice::PresentMode GetPresentMode() override;
    // Activates the default targets and opens the frame; EndFrame activates them again, so targets
    // set within a frame do not carry over to the next.
    void BeginFrame() override;
    void EndFrame() override;
    void PresentFrame() override;
    bool IsValidState() override;
    // Returns false while the context cannot be restored, in which case nothing was reloaded and
    // the caller should not render.
    bool HandleInvalidState() override;
    void AcquireThreadOwnership() override;
    void ReleaseThreadOwnership() override;
    // Blocks until GL has completed all commands issued so far, which stalls the CPU, so keep it
    // out of the normal frame path.
    void FinishRendering() override;
    // The buffer must hold width times height times 4 bytes, and rows arrive bottom first, as GL
    // counts them. An empty area or a null buffer returns false without touching GL.
    bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32) override;
    void BeforeDrawCall() override;
    // The handle may be null. Whatever was known about the previous context's state is dropped,
    // and the back-buffer surfaces are set up again for the new one.
    void SetActiveContext(void* context) override;
    // Follows the colour target last requested, so the answer can change with SetRenderTargets.
    // Format 0 is returned if no context is current or the target's format is unsupported.
    RenderTextureFormat GetDefaultRTFormat() const override;
    RenderTextureFormat GetDefaultHDRRTFormat() const override;
    void SetTextureName(TextureID texture, const char* name) override;
    DynamicVBO* CreateDynamicVBO() override;

    RenderSurfaceHandle CreateRenderColorSurface(TextureID texture, int width, int height, int samples, int depth, TextureDimension dim,
                                                 RenderTextureFormat format, unsigned flags) override;
    RenderSurfaceHandle CreateRenderDepthSurface(TextureID texture, int width, int height, int samples, TextureDimension dim,
                                                 DepthBufferFormat depthFormat, unsigned flags) override;
    void DestroyRenderSurface(RenderSurfaceHandle& surface) override;

    IndexBuffer* CreateIndexBuffer() override;
    void UpdateIndexBuffer(IndexBuffer* buffer, GfxBufferMode mode, GfxBufferLabel label, size_t size, const void* data, unsigned flags) override;
    void* BeginWriteIndices(IndexBuffer* buffer, size_t offset, size_t size) override;
    void EndWriteIndices(IndexBuffer* buffer, size_t bytesWritten) override;
    void DeleteIndexBuffer(IndexBuffer* buffer) override;
    VertexBuffer* CreateVertexBuffer() override;
    void UpdateVertexBuffer(VertexBuffer* buffer, GfxBufferMode mode, GfxBufferLabel label, size_t size, const void* data, unsigned flags) override;
    void* BeginWriteVertices(VertexBuffer* buffer, size_t offset, size_t size) override;
    void EndWriteVertices(VertexBuffer* buffer, size_t bytesWritten) override;
    void DeleteVertexBuffer(VertexBuffer* buffer) override;
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsInfo& declKey) override;
    void DrawBuffers(IndexBuffer* indexBuf, const VertexStreamSource* vertexStreams, int vertexStreamCount, const DrawBuffersRange* drawRanges,
                     int drawRangeCount, VertexDeclaration* vertexDecl, const ChannelAssigns& channels) override;
    void DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount) override;
    void DrawNullGeometryIndirect(GfxPrimitiveType topology, ComputeBufferID bufferWithArgs, unsigned argsOffset) override;

    void CreateComputeBuffer(ComputeBufferID id, size_t count, size_t stride, unsigned flags) override;
    void DestroyComputeBuffer(ComputeBufferID id) override;
    void SetComputeBufferData(ComputeBufferID buffer, const void* data, size_t size) override;
    void GetComputeBufferData(ComputeBufferID buffer, void* dest, size_t destSize) override;
    void CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID dest, unsigned destOffset) override;
    void SetRandomWriteTargetTexture(int index, TextureID texture) override;
    void SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer) override;
    void ClearRandomWriteTargets() override;
    ComputeProgramHandle CreateComputeProgram(const uint8_t* code, size_t codeSize) override;
    void DestroyComputeProgram(ComputeProgramHandle& program) override;
    void ResolveComputeProgramResources(ComputeProgramHandle program, ComputeShaderKernel& kernel, std::vector<ComputeShaderCB>& constants,
                                        std::vector<ComputeShaderParam>& uniforms, bool preResolved) override;
    void SetComputeUniform(ComputeProgramHandle program, ComputeShaderParam& param, size_t size, const void* data) override;
    void CreateComputeConstantBuffers(unsigned count, const uint32_t* sizes, ConstantBufferHandle* outCBs) override;
    void DestroyComputeConstantBuffers(unsigned count, ConstantBufferHandle* cbs) override;
    void UpdateComputeConstantBuffers(unsigned count, ConstantBufferHandle* cbs, unsigned cbDirty, size_t dataSize, const uint8_t* data,
                                      const uint32_t* cbSizes, const uint32_t* cbOffsets, const int* bindPoints) override;
    void UpdateComputeResources(unsigned texCount, const TextureID* textures, const TextureDimension* texDims, const int* texBindPoints,
                                unsigned samplerCount, const uint32_t* samplers, unsigned inBufferCount, const ComputeBufferID* inBuffers,
                                const int* inBufferBindPoints, const int* inBufferCounters, unsigned outBufferCount,
                                const ComputeBufferID* outBuffers, const TextureID* outTextures, const TextureDimension* outTexDims,
                                const uint32_t* outBindPoints, const int* outCounters) override;
    void DispatchComputeProgram(ComputeProgramHandle program, unsigned threadGroupsX, unsigned threadGroupsY, unsigned threadGroupsZ) override;

    void SetShadersThreadable(GpuProgram** programs, const GpuProgramParameters** params, const uint8_t* const* paramsBuffer) override;
    bool IsShaderActive(ShaderType stage) const override;
    void DestroySubProgram(Techne::SubProgram* subprogram) override;
    void DestroyGpuProgram(const GpuProgram* program) override;
    bool IsCombineModeSupported(unsigned combiner) override;
    void SetConstantBufferInfo(int id, int size) override;
    void SetMaterialProperties(const MaterialPropertyBlock& block) override;
    void SetFFColor(const ColorRGBAf& color) override;
    void SetFFLighting(bool on, bool separateSpecular, ColorMaterialMode colorMaterial) override;
    void SetFFMaterial(const GfxMaterialParams& material) override;
    void SetLight(int light, const GfxVertexLight& data) override;
    void DisableLights(int startLight) override;
    void SetAmbient(const ColorRGBAf& ambient) override;
    void EnableFFFog(const GfxFogParams& fog) override;
    void DisableFFFog() override;
    TextureCombinersHandle CreateTextureCombiners(int count, const Techne::TextureBinding* bindings, const Techne::PropertySheet* props,
                                                  bool hasVertexColorOrLighting, bool usesAddSpecular) override;
    void DeleteTextureCombiners(TextureCombinersHandle& combiners) override;
    void SetTextureCombiners(TextureCombinersHandle combiners, const Techne::PropertySheet* props, const Techne::ShaderPassContext& context) override;
    void SetTextureCombinersThreadable(TextureCombinersHandle combiners, const TexEnvData* texEnvData, const Vector4f* texColors,
                                       const ColorRGBAf* fixedColors) override;

    // The device's own operations.
    int GetCurrentTargetAA() const;
    // For use after the context was lost: cached programs and buffer names are dropped without
    // relying on the old objects, then the main context is made active again.
    void ReloadResources();
    void SetAntiAliasFlag(bool on);

    // Binds a compute buffer for a dispatch or a draw (a null or unknown identifier binds nothing).
    void SetComputeBuffer(ComputeBufferID id, int binding, int counterBinding, bool resetCounter, bool usedByRendering, bool written);
    // Binds level 0 of a render texture for shader writes at an image unit.
    void SetImageTexture(TextureID texture, int unit);
    void SetBarrierMask(uint32_t mask) { m_Barriers.mask = mask; }
    const MemoryBarriersGLES& GetBarriers() const { return m_Barriers; }
    const ComputeBufferGLES* FindComputeBuffer(ComputeBufferID id) const;

    // The mirror stays right only if GL is changed through the layer's own methods. Calling an
    // entry point from its fn table directly leaves m_State as it was, so follow such a call with
    // an invalidation where it matters.
    ApiGLES& GetApi() { return m_Api; }
    DeviceStateGLES& GetState() { return m_State; }
    // Valid only after a successful Init, because the pointer is null before that.
    GfxContextGLES& GetContext() { return *m_Context; }
    // The framebuffer object belongs to the current context's instance, so fetch it again after
    // SetActiveContext and do not keep the reference.
    GfxFramebufferGLES& GetFramebuffer();
    ConstantBuffersGLES& GetConstantBuffers() { return m_ConstantBuffers; }
    GlslGpuProgramGLES* GetActiveProgram() const { return m_ActiveProgram; }
    // Can be null, as it is after ReloadResources until a fixed-function program is chosen again.
    FfpGpuProgramGLES* GetFixedFunctionProgram() const { return m_FFPProgram; }
    RenderTextureFormat GetFramebufferColorFormat() const;
    // Empties the process-wide fixed-function program and shader caches.
    static void ClearFixedFunctionPrograms();
    static size_t GetFixedFunctionCacheSizes(size_t* vertexShaders, size_t* fragmentShaders);

private:
    // Resets the shared state, the barrier tracking and all random-write slots. Init calls it once
    // a context is active.
    void InitCommonState();
    // Must run after either backface flag changes and after an invalidation, since the winding is
    // sent to GL directly.
    void ApplyFrontFace();
    void SelectFixedFunctionProgram();
    // After an invalidation or a context switch nothing of the fixed-function lighting is known.
    void InvalidateFixedFunctionState();
    void UploadObjectMatrices(uint32_t dirty);
    void SetObjectMatrix(int index, const float* values, bool normalMatrix);
    ComputeBufferGLES* FindComputeBufferRecord(ComputeBufferID id);
    void BindRandomWriteTargets();
    void DestroyComputeBuffers();

    // Declared before m_State, which points to it, so the mirror is destroyed first and never
    // outlives the layer it refers to.
    ApiGLES m_Api;
    // Also holds the matrices and their dirty bits. GetWorldViewMatrix updates the cached product
    // in here even though it is const.
    DeviceStateGLES m_State;
    // Owned. Null until Init has obtained a master context, and deleted in the destructor before
    // the native side is closed.
    GfxContextGLES* m_Context = nullptr;
    // The left factor of the world-view product. It is stored here as well as in the built-in
    // parameters, which the shaders read.
    Matrix4x4f m_ViewMatrix;
    // Compared with the user's backface flag, so what counts is whether the two differ and not the
    // value of this one alone.
    bool m_DeviceBackface = false;

    // Owned and created in the constructor, so it exists even for a device whose Init failed.
    VertexDeclarationCacheGLES* m_VertexDeclCache = nullptr;
    ConstantBuffersGLES m_ConstantBuffers;
    GlslGpuProgramGLES* m_ActiveProgram = nullptr;
    GpuProgramParameters* m_ActiveParams = nullptr;
    dynamic_array<uint8_t> m_ParamsBuffer;
    // Not owned: it refers to an entry of the process-wide caches, so it must be set to null
    // whenever those caches are emptied.
    FfpGpuProgramGLES* m_FFPProgram = nullptr;
    // The tables the draw reads: the active program's per-object matrices, uniform blocks.
    const BuiltinShaderParamIndices* m_ActiveMatrices = nullptr;
    const GpuProgramParameters* m_ActiveBlocks = nullptr;
    // White leaves whatever it is multiplied with unchanged, and agrees with the default of the
    // matching built-in vector after an invalidation.
    ColorRGBAf m_FFColor = ColorRGBAf(1, 1, 1, 1);
    bool m_VertexColorBound = false;
    uint32_t m_TextureMatrixMask = 0;
    bool m_QuadWarningShown = false;
    // The fixed-function lighting the emulation reproduces.
    bool m_FFLighting = false;
    bool m_FFSpecular = false;
    int m_ColorMaterial = 0;
    GfxMaterialParams m_FFMaterial = {};
    int m_LightCount = 0;
    // Room for eight lights, so valid light indices run from 0 to 7.
    int m_LightTypes[8] = {};

    // Consulted before a texture is bound: it weighs the texture's last shader write against the
    // barriers already issued, so that one is added only if needed.
    MemoryBarriersGLES m_Barriers;
    ComputeBufferMapGLES m_ComputeBuffers;
    // Random-write targets: a slot holds a texture or a buffer.
    TextureID m_RandomWriteTextures[kRandomWriteSlotsGLES];
    // Runs parallel to the texture array: the same index in both arrays means the same slot, and a
    // default identifier means that it holds none of that kind.
    ComputeBufferID m_RandomWriteBuffers[kRandomWriteSlotsGLES];
    // The value -1 means that no slot is in use, which is how InitCommonState leaves it.
    int m_RandomWriteHighest = -1;
};

// Null when no master context can be had or the device cannot start.
GfxDevice* CreateGLESGfxDevice(int level);
