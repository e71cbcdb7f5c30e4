// The operations of the graphics device, one line each, in the order of its interface.
// Include this file where the list is expanded, after defining the three macros it uses
// (the file undefines them at its end):
//   GFX_DEVICE_OPERATION(Result, Name, (Parameters) qualifiers, (Arguments))
//       GfxDevice gives a base behaviour (GfxDevice.cpp).
//   GFX_DEVICE_REQUIRED(...)    pure in GfxDevice: every device writes it.
//   GFX_DEVICE_THREADABLE(...)  pure in GfxDevice, answered by GfxThreadableDevice.
// Adding an operation is one line here plus its bodies in the devices that do real work.
// Types are those GfxDevice.h declares or forward-declares.

// Lifetime, state invalidation and plug-in hooks.
GFX_DEVICE_OPERATION(void, InvalidateState, (), ())
GFX_DEVICE_OPERATION(void, BeforePluginRender, (), ())
GFX_DEVICE_OPERATION(void, AfterPluginRender, (), ())
GFX_DEVICE_OPERATION(int, GetDeviceLevel, () const, ())
GFX_DEVICE_OPERATION(void, SetMaxBufferedFrames, (int frames), (frames))
GFX_DEVICE_REQUIRED(void, Clear, (unsigned clearFlags, const ColorRGBAf& color, float depth, unsigned stencil), (clearFlags, color, depth, stencil))
GFX_DEVICE_OPERATION(void, SetInvertProjectionMatrix, (bool enable), (enable))
GFX_DEVICE_OPERATION(void, RenderTargetBarrier, (), ())

// Render states.
GFX_DEVICE_REQUIRED(DeviceBlendState*, CreateBlendState, (const GfxBlendState& state), (state))
GFX_DEVICE_REQUIRED(DeviceDepthState*, CreateDepthState, (const GfxDepthState& state), (state))
GFX_DEVICE_REQUIRED(DeviceStencilState*, CreateStencilState, (const GfxStencilState& state), (state))
GFX_DEVICE_REQUIRED(DeviceRasterState*, CreateRasterState, (const GfxRasterState& state), (state))
GFX_DEVICE_OPERATION(void, RecordSetBlendState, (const DeviceBlendState* state, const Techne::FloatVal& alphaRef, const Techne::PropertySheet* props, const Techne::ShaderPassContext& context), (state, alphaRef, props, context))
GFX_DEVICE_REQUIRED(void, SetBlendState, (const DeviceBlendState* state, float alphaRef), (state, alphaRef))
GFX_DEVICE_REQUIRED(void, SetRasterState, (const DeviceRasterState* state), (state))
GFX_DEVICE_REQUIRED(void, SetDepthState, (const DeviceDepthState* state), (state))
GFX_DEVICE_REQUIRED(void, SetStencilState, (const DeviceStencilState* state, int stencilRef), (state, stencilRef))
GFX_DEVICE_OPERATION(void, SetStencilRefWhenStencilWasSkipped, (int stencilRef), (stencilRef))
GFX_DEVICE_REQUIRED(void, SetSRGBWrite, (bool enable), (enable))
GFX_DEVICE_REQUIRED(bool, GetSRGBWrite, (), ())
GFX_DEVICE_REQUIRED(void, SetUserBackfaceMode, (bool enable), (enable))
GFX_DEVICE_REQUIRED(void, SetForceCullMode, (CullMode mode), (mode))
GFX_DEVICE_REQUIRED(void, SetWireframe, (bool wire), (wire))
GFX_DEVICE_REQUIRED(bool, GetWireframe, () const, ())

// Matrices.
GFX_DEVICE_OPERATION(void, SetWorldMatrixAndType, (const Matrix4x4f& matrix, TransformType type), (matrix, type))
GFX_DEVICE_REQUIRED(void, SetWorldMatrix, (const Matrix4x4f& matrix), (matrix))
GFX_DEVICE_REQUIRED(void, SetViewMatrix, (const Matrix4x4f& matrix), (matrix))
GFX_DEVICE_REQUIRED(void, SetProjectionMatrix, (const Matrix4x4f& matrix), (matrix))
GFX_DEVICE_REQUIRED(const Matrix4x4f&, GetWorldViewMatrix, () const, ())
GFX_DEVICE_REQUIRED(const Matrix4x4f&, GetWorldMatrix, () const, ())
GFX_DEVICE_REQUIRED(const Matrix4x4f&, GetViewMatrix, () const, ())
GFX_DEVICE_REQUIRED(const Matrix4x4f&, GetProjectionMatrix, () const, ())
GFX_DEVICE_REQUIRED(const Matrix4x4f&, GetDeviceProjectionMatrix, () const, ())
GFX_DEVICE_OPERATION(void, SetLODFade, (float fade), (fade))

// Fixed-function state.
GFX_DEVICE_OPERATION(void, SetFFLightmapScaleOffset, (const Vector4f& scaleOffset), (scaleOffset))
GFX_DEVICE_REQUIRED(void, SetBackfaceMode, (bool backface), (backface))
GFX_DEVICE_OPERATION(void, SetFFLighting, (bool on, bool separateSpecular, ColorMaterialMode colorMaterial), (on, separateSpecular, colorMaterial))
GFX_DEVICE_OPERATION(void, RecordSetFFMaterial, (const Techne::VectorVal& ambient, const Techne::VectorVal& diffuse, const Techne::VectorVal& specular, const Techne::VectorVal& emissive, const Techne::FloatVal& shininess, const Techne::PropertySheet* props, const Techne::ShaderPassContext& context), (ambient, diffuse, specular, emissive, shininess, props, context))
GFX_DEVICE_OPERATION(void, SetFFMaterial, (const GfxMaterialParams& material), (material))
GFX_DEVICE_OPERATION(void, RecordSetFFColor, (const Techne::VectorVal& color, const Techne::PropertySheet* props, const Techne::ShaderPassContext& context), (color, props, context))
GFX_DEVICE_OPERATION(void, SetFFColor, (const ColorRGBAf& color), (color))
GFX_DEVICE_OPERATION(void, RecordEnableFFFog, (FogMode mode, const Techne::FloatVal& start, const Techne::FloatVal& end, const Techne::FloatVal& density, const Techne::VectorVal& color, const Techne::PropertySheet* props, const Techne::ShaderPassContext& context), (mode, start, end, density, color, props, context))
GFX_DEVICE_OPERATION(void, EnableFFFog, (const GfxFogParams& fog), (fog))
GFX_DEVICE_OPERATION(void, DisableFFFog, (), ())

// Viewport and scissor.
GFX_DEVICE_REQUIRED(void, SetViewport, (const RectT<int>& rect), (rect))
GFX_DEVICE_REQUIRED(RectT<int>, GetViewport, () const, ())
GFX_DEVICE_REQUIRED(void, SetScissorRect, (const RectT<int>& rect), (rect))
GFX_DEVICE_REQUIRED(void, DisableScissor, (), ())
GFX_DEVICE_REQUIRED(bool, IsScissorEnabled, () const, ())
GFX_DEVICE_REQUIRED(RectT<int>, GetScissorRect, () const, ())

// Texture combiners, textures and material properties.
GFX_DEVICE_REQUIRED(TextureCombinersHandle, CreateTextureCombiners, (int count, const Techne::TextureBinding* bindings, const Techne::PropertySheet* props, bool hasVertexColorOrLighting, bool usesAddSpecular), (count, bindings, props, hasVertexColorOrLighting, usesAddSpecular))
GFX_DEVICE_REQUIRED(void, DeleteTextureCombiners, (TextureCombinersHandle& combiners), (combiners))
GFX_DEVICE_OPERATION(void, SetTextureCombiners, (TextureCombinersHandle combiners, const Techne::PropertySheet* props, const Techne::ShaderPassContext& context), (combiners, props, context))
GFX_DEVICE_REQUIRED(void, SetTexture, (ShaderType stage, int unit, int samplerUnit, TextureID texture, TextureDimension dim, float bias), (stage, unit, samplerUnit, texture, dim, bias))
GFX_DEVICE_REQUIRED(void, SetTextureParams, (TextureID texture, TextureDimension dim, TextureFilterMode filter, TextureWrapMode wrap, int anisoLevel, bool hasMipMap, TextureColorSpace colorSpace), (texture, dim, filter, wrap, anisoLevel, hasMipMap, colorSpace))
GFX_DEVICE_REQUIRED(void, SetMaterialProperties, (const MaterialPropertyBlock& block), (block))

// GPU programs and vertex lights.
GFX_DEVICE_OPERATION(GpuProgram*, CreateGpuProgram, (const std::string& source, CreateGpuProgramOutput& output), (source, output))
GFX_DEVICE_THREADABLE(void, SetShadersMainThread, (Techne::SubProgram** programs, const Techne::PropertySheet* props, const Techne::ShaderPassContext& context), (programs, props, context))
GFX_DEVICE_REQUIRED(bool, IsShaderActive, (ShaderType stage) const, (stage))
GFX_DEVICE_REQUIRED(void, DestroySubProgram, (Techne::SubProgram* subprogram), (subprogram))
GFX_DEVICE_OPERATION(void, DestroyGpuProgram, (const GpuProgram* program), (program))
GFX_DEVICE_OPERATION(void, SetConstantBufferInfo, (int id, int size), (id, size))
GFX_DEVICE_REQUIRED(void, DisableLights, (int startLight), (startLight))
GFX_DEVICE_REQUIRED(void, SetLight, (int light, const GfxVertexLight& data), (light, data))
GFX_DEVICE_REQUIRED(void, SetAmbient, (const ColorRGBAf& ambient), (ambient))

// Buffers and drawing.
GFX_DEVICE_OPERATION(IndexBuffer*, CreateIndexBuffer, (), ())
GFX_DEVICE_OPERATION(void, UpdateIndexBuffer, (IndexBuffer* buffer, GfxBufferMode mode, GfxBufferLabel label, size_t size, const void* data, unsigned flags), (buffer, mode, label, size, data, flags))
GFX_DEVICE_OPERATION(void*, BeginWriteIndices, (IndexBuffer* buffer, size_t offset, size_t size), (buffer, offset, size))
GFX_DEVICE_OPERATION(void, EndWriteIndices, (IndexBuffer* buffer, size_t bytesWritten), (buffer, bytesWritten))
GFX_DEVICE_OPERATION(void, DeleteIndexBuffer, (IndexBuffer* buffer), (buffer))
GFX_DEVICE_OPERATION(VertexBuffer*, CreateVertexBuffer, (), ())
GFX_DEVICE_OPERATION(void, UpdateVertexBuffer, (VertexBuffer* buffer, GfxBufferMode mode, GfxBufferLabel label, size_t size, const void* data, unsigned flags), (buffer, mode, label, size, data, flags))
GFX_DEVICE_OPERATION(void*, BeginWriteVertices, (VertexBuffer* buffer, size_t offset, size_t size), (buffer, offset, size))
GFX_DEVICE_OPERATION(void, EndWriteVertices, (VertexBuffer* buffer, size_t bytesWritten), (buffer, bytesWritten))
GFX_DEVICE_OPERATION(void, DeleteVertexBuffer, (VertexBuffer* buffer), (buffer))
GFX_DEVICE_OPERATION(VertexDeclaration*, GetVertexDeclaration, (const VertexChannelsInfo& declKey), (declKey))
GFX_DEVICE_OPERATION(void, DrawBuffers, (IndexBuffer* indexBuf, const VertexStreamSource* vertexStreams, int vertexStreamCount, const DrawBuffersRange* drawRanges, int drawRangeCount, VertexDeclaration* vertexDecl, const ChannelAssigns& channels), (indexBuf, vertexStreams, vertexStreamCount, drawRanges, drawRangeCount, vertexDecl, channels))
GFX_DEVICE_OPERATION(void, DrawBuffersCustomIndices, (const uint16_t* indices, unsigned indexCount, GfxPrimitiveType topology, const VertexStreamSource* vertexStreams, size_t vertexStreamCount, unsigned firstVertex, unsigned vertexCount, VertexDeclaration* vertexDecl, const ChannelAssigns& channels), (indices, indexCount, topology, vertexStreams, vertexStreamCount, firstVertex, vertexCount, vertexDecl, channels))

// Geometry jobs, batching, statistics and shared data.
GFX_DEVICE_OPERATION(void, ScheduleGeometryJobsInternal, (GeometryJobFunc job, const GeometryJobInstruction* instructions, unsigned count), (job, instructions, count))
GFX_DEVICE_OPERATION(void, SyncGeometryJob, (UniqueSmallID fence), (fence))
GFX_DEVICE_OPERATION(void, EndGeometryJobFrame, (), ())
GFX_DEVICE_OPERATION(void, AddStaticBatchStats, (unsigned primitives, unsigned vertices, unsigned calls), (primitives, vertices, calls))
// Dynamic batching: Begin, any number of meshes, sprites or billboards within the
// maxima given, End. One batch at a time, on the thread that owns the real device.
GFX_DEVICE_OPERATION(void, BeginDynamicBatching, (const ChannelAssigns& shaderChannels, unsigned channelMask, unsigned stride, VertexDeclaration* vertexDecl, size_t maxVertices, size_t maxIndices, GfxPrimitiveType topology), (shaderChannels, channelMask, stride, vertexDecl, maxVertices, maxIndices, topology))
GFX_DEVICE_OPERATION(unsigned, DynamicBatchMesh, (const Matrix4x4f& matrix, const VertexBufferData& vertices, unsigned firstVertex, unsigned vertexCount, const uint16_t* indices, unsigned indexCount, GfxTransformVerticesFlags flags), (matrix, vertices, firstVertex, vertexCount, indices, indexCount, flags))
GFX_DEVICE_OPERATION(void, EndDynamicBatching, (TransformType transformType), (transformType))
GFX_DEVICE_OPERATION(void, DynamicBatchBillboards, (const Billboard* const* billboards, int count, float* sizes, int flags), (billboards, count, sizes, flags))
GFX_DEVICE_OPERATION(void, DynamicBatchSprite, (const Matrix4x4f* matrix, const SpriteVertex* vertices, unsigned vertexCount, const uint16_t* indices, unsigned indexCount, ColorRGBA32 color), (matrix, vertices, vertexCount, indices, indexCount, color))
GFX_DEVICE_OPERATION(void, AddBatchingStats, (int primitives, int vertices, int calls), (primitives, vertices, calls))
GFX_DEVICE_OPERATION(void, AddSetPassStat, (), ())
// The device only drops its reference: the mesh's and the texture's blocks are freed through their shared base.
GFX_DEVICE_OPERATION(void, ReleaseSharedMeshData, (ThreadSharedObject* data), (data))
GFX_DEVICE_OPERATION(void, ReleaseSharedTextureData, (ThreadSharedObject* data), (data))

// GPU skinning.
GFX_DEVICE_OPERATION(GPUSkinPoseBuffer*, CreateGPUSkinPoseBuffer, (), ())
GFX_DEVICE_OPERATION(void, DeleteGPUSkinPoseBuffer, (GPUSkinPoseBuffer* buffer), (buffer))
GFX_DEVICE_OPERATION(void, UpdateSkinPoseBuffer, (GPUSkinPoseBuffer* buffer, const Matrix4x4f* boneMatrices, int boneCount), (buffer, boneMatrices, boneCount))
GFX_DEVICE_OPERATION(void, SkinOnGPU, (const VertexStreamSource& sourceMesh, VertexBuffer* sourceSkin, GPUSkinPoseBuffer* poseBuffer, VertexBuffer* destBuffer, int vertexCount, int bonesPerVertex, unsigned channelMask, bool lastThisFrame), (sourceMesh, sourceSkin, poseBuffer, destBuffer, vertexCount, bonesPerVertex, channelMask, lastThisFrame))

// Render surfaces and targets.
GFX_DEVICE_REQUIRED(RenderSurfaceHandle, CreateRenderColorSurface, (TextureID texture, int width, int height, int samples, int depth, TextureDimension dim, RenderTextureFormat format, unsigned flags), (texture, width, height, samples, depth, dim, format, flags))
GFX_DEVICE_REQUIRED(RenderSurfaceHandle, CreateRenderDepthSurface, (TextureID texture, int width, int height, int samples, TextureDimension dim, DepthBufferFormat depthFormat, unsigned flags), (texture, width, height, samples, dim, depthFormat, flags))
GFX_DEVICE_REQUIRED(void, DestroyRenderSurface, (RenderSurfaceHandle& surface), (surface))
GFX_DEVICE_REQUIRED(void, SetRenderTargets, (const GfxRenderTargetSetup& setup), (setup))
GFX_DEVICE_REQUIRED(void, ResolveColorSurface, (RenderSurfaceHandle source, RenderSurfaceHandle dest), (source, dest))
GFX_DEVICE_REQUIRED(void, DiscardContents, (RenderSurfaceHandle& surface), (surface))
GFX_DEVICE_OPERATION(void, IgnoreNextUnresolveOnCurrentRenderTarget, (), ())
GFX_DEVICE_OPERATION(void, IgnoreNextUnresolveOnRS, (RenderSurfaceHandle surface), (surface))
GFX_DEVICE_OPERATION(void, ResolveDepthIntoTexture, (RenderSurfaceHandle color, RenderSurfaceHandle depth), (color, depth))
GFX_DEVICE_REQUIRED(RenderSurfaceHandle, GetActiveRenderColorSurface, (int index), (index))
GFX_DEVICE_REQUIRED(RenderSurfaceHandle, GetActiveRenderDepthSurface, (), ())
GFX_DEVICE_REQUIRED(int, GetActiveRenderTargetCount, (), ())
GFX_DEVICE_OPERATION(RenderSurfaceBase*, GetBackBufferColorSurface, (), ())
GFX_DEVICE_OPERATION(RenderSurfaceBase*, GetBackBufferDepthSurface, (), ())
GFX_DEVICE_OPERATION(void, SetBackBufferColorSurface, (RenderSurfaceBase* color), (color))
GFX_DEVICE_OPERATION(void, SetBackBufferDepthSurface, (RenderSurfaceBase* depth), (depth))
GFX_DEVICE_OPERATION(bool, IsRenderTargetConfigValid, (unsigned width, unsigned height, RenderTextureFormat colorFormat, DepthBufferFormat depthFormat), (width, height, colorFormat, depthFormat))
GFX_DEVICE_REQUIRED(void, SetSurfaceFlags, (RenderSurfaceHandle surface, unsigned flags, unsigned keepFlags), (surface, flags, keepFlags))

// Textures.
GFX_DEVICE_OPERATION(TextureID, CreateTextureID, (), ())
GFX_DEVICE_OPERATION(void, FreeTextureID, (TextureID texture), (texture))
GFX_DEVICE_OPERATION(void, RegisterNativeTexture, (TextureID texture, intptr_t nativeTex), (texture, nativeTex))
GFX_DEVICE_OPERATION(void, UnregisterNativeTexture, (TextureID texture), (texture))
GFX_DEVICE_REQUIRED(void, UploadTexture2D, (TextureID texture, TextureDimension dimension, const uint8_t* srcData, int srcSize, int width, int height, TextureFormat format, int mipCount, unsigned uploadFlags, TextureUsageMode usageMode, TextureColorSpace colorSpace), (texture, dimension, srcData, srcSize, width, height, format, mipCount, uploadFlags, usageMode, colorSpace))
GFX_DEVICE_REQUIRED(void, UploadTextureSubData2D, (TextureID texture, const uint8_t* srcData, int srcSize, int mipLevel, int x, int y, int width, int height, TextureFormat format, TextureColorSpace colorSpace), (texture, srcData, srcSize, mipLevel, x, y, width, height, format, colorSpace))
GFX_DEVICE_REQUIRED(void, UploadTextureCube, (TextureID texture, const uint8_t* srcData, int srcSize, int faceDataSize, int size, TextureFormat format, int mipCount, unsigned uploadFlags, TextureColorSpace colorSpace), (texture, srcData, srcSize, faceDataSize, size, format, mipCount, uploadFlags, colorSpace))
GFX_DEVICE_REQUIRED(void, UploadTexture3D, (TextureID texture, const uint8_t* srcData, int srcSize, int width, int height, int depth, TextureFormat format, int mipCount, unsigned uploadFlags), (texture, srcData, srcSize, width, height, depth, format, mipCount, uploadFlags))
GFX_DEVICE_REQUIRED(void, DeleteTexture, (TextureID texture), (texture))
GFX_DEVICE_OPERATION(GfxDevice::SparseTextureInfo, CreateSparseTexture, (TextureID texture, int width, int height, TextureFormat format, int mipCount, TextureColorSpace colorSpace), (texture, width, height, format, mipCount, colorSpace))
GFX_DEVICE_OPERATION(void, UploadSparseTextureTile, (TextureID texture, int tileX, int tileY, int mip, const uint8_t* srcData, int srcSize, int srcPitch), (texture, tileX, tileY, mip, srcData, srcSize, srcPitch))

// Frames, fences and thread ownership.
GFX_DEVICE_REQUIRED(GfxDevice::PresentMode, GetPresentMode, (), ())
GFX_DEVICE_REQUIRED(void, BeginFrame, (), ())
GFX_DEVICE_REQUIRED(void, EndFrame, (), ())
GFX_DEVICE_REQUIRED(void, PresentFrame, (), ())
GFX_DEVICE_OPERATION(void, PresentFrame, (const ChannelAssigns* channels), (channels))
GFX_DEVICE_REQUIRED(bool, IsValidState, (), ())
// Tries to bring a lost device back; false while it is still lost.
GFX_DEVICE_OPERATION(bool, HandleInvalidState, (), ())
GFX_DEVICE_OPERATION(void, ResetDynamicResources, (), ())
GFX_DEVICE_REQUIRED(void, FinishRendering, (), ())
GFX_DEVICE_OPERATION(unsigned, InsertCPUFence, (), ())
GFX_DEVICE_OPERATION(unsigned, GetNextCPUFence, (), ())
GFX_DEVICE_OPERATION(void, WaitOnCPUFence, (unsigned fence), (fence))
GFX_DEVICE_OPERATION(void, AcquireThreadOwnership, (), ())
GFX_DEVICE_OPERATION(void, ReleaseThreadOwnership, (), ())

// Immediate mode, recording, capture and draw-call hooks.
GFX_DEVICE_OPERATION(void, ImmediateShape, (float x, float y, float z, float size, ImmediateShapeType shape), (x, y, z, size, shape))
GFX_DEVICE_OPERATION(void, ImmediateVertex, (float x, float y, float z), (x, y, z))
GFX_DEVICE_OPERATION(void, ImmediateNormal, (float x, float y, float z), (x, y, z))
GFX_DEVICE_OPERATION(void, ImmediateColor, (float r, float g, float b, float a), (r, g, b, a))
GFX_DEVICE_OPERATION(void, ImmediateTexCoordAll, (float x, float y, float z), (x, y, z))
GFX_DEVICE_OPERATION(void, ImmediateTexCoord, (int unit, float x, float y, float z), (unit, x, y, z))
GFX_DEVICE_OPERATION(void, ImmediateBegin, (GfxPrimitiveType type, const ChannelAssigns* channels), (type, channels))
GFX_DEVICE_OPERATION(void, ImmediateEnd, (), ())
GFX_DEVICE_OPERATION(bool, BeginRecording, (), ())
GFX_DEVICE_OPERATION(bool, EndRecording, (GfxDisplayList** outDisplayList, const Techne::ShaderPassContext& context), (outDisplayList, context))
GFX_DEVICE_REQUIRED(bool, CaptureScreenshot, (int left, int bottom, int width, int height, uint8_t* rgba32), (left, bottom, width, height, rgba32))
GFX_DEVICE_REQUIRED(bool, ReadbackImage, (ImageReference& image, int left, int bottom, int width, int height, int destX, int destY), (image, left, bottom, width, height, destX, destY))
GFX_DEVICE_REQUIRED(void, GrabIntoRenderTexture, (RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y, int width, int height), (color, depth, x, y, width, height))
GFX_DEVICE_REQUIRED(void, BeforeDrawCall, (), ())
GFX_DEVICE_OPERATION(void, AfterDrawCall, (), ())
GFX_DEVICE_OPERATION(void, SetActiveContext, (void* context), (context))

// Statistics, depth bias and object names.
GFX_DEVICE_OPERATION(void, ResetFrameStats, (), ())
GFX_DEVICE_OPERATION(void, BeginFrameStats, (), ())
GFX_DEVICE_OPERATION(void, EndFrameStats, (), ())
GFX_DEVICE_OPERATION(void, SaveDrawStats, (), ())
GFX_DEVICE_OPERATION(void, RestoreDrawStats, (), ())
GFX_DEVICE_OPERATION(void, SynchronizeStats, (), ())
GFX_DEVICE_OPERATION(void, SetGlobalDepthBias, (float factor, float units), (factor, units))
GFX_DEVICE_OPERATION(void, SetTextureName, (TextureID texture, const char* name), (texture, name))
GFX_DEVICE_OPERATION(void, SetRenderSurfaceName, (RenderSurfaceBase* surface, const char* name), (surface, name))
GFX_DEVICE_OPERATION(void, SetVertexBufferName, (VertexBuffer* buffer, const char* name), (buffer, name))
GFX_DEVICE_OPERATION(void, SetIndexBufferName, (IndexBuffer* buffer, const char* name), (buffer, name))
GFX_DEVICE_OPERATION(void, SetGpuProgramName, (GpuProgram* program, const char* name), (program, name))

// Projection, defaults and native access.
GFX_DEVICE_OPERATION(void, CalculateDeviceProjectionMatrix, (Matrix4x4f& m, bool usesOpenGLTextureCoords, bool invertY) const, (m, usesOpenGLTextureCoords, invertY))
GFX_DEVICE_OPERATION(void, UnbindObjects, (), ())
GFX_DEVICE_OPERATION(RenderTextureFormat, GetDefaultRTFormat, () const, ())
GFX_DEVICE_OPERATION(RenderTextureFormat, GetDefaultHDRRTFormat, () const, ())
GFX_DEVICE_OPERATION(void*, GetNativeGfxDevice, (), ())
GFX_DEVICE_OPERATION(void*, GetNativeTexturePointer, (TextureID texture), (texture))
GFX_DEVICE_OPERATION(uint32_t, GetNativeTextureID, (TextureID texture), (texture))
GFX_DEVICE_OPERATION(void, InsertCustomMarker, (int marker), (marker))

// Compute.
GFX_DEVICE_OPERATION(ComputeBufferID, CreateComputeBufferID, (), ())
GFX_DEVICE_OPERATION(void, FreeComputeBufferID, (ComputeBufferID id), (id))
GFX_DEVICE_OPERATION(void, SetComputeBufferData, (ComputeBufferID buffer, const void* data, size_t size), (buffer, data, size))
GFX_DEVICE_OPERATION(void, GetComputeBufferData, (ComputeBufferID buffer, void* dest, size_t destSize), (buffer, dest, destSize))
GFX_DEVICE_OPERATION(void, CopyComputeBufferCount, (ComputeBufferID source, ComputeBufferID dest, unsigned destOffset), (source, dest, destOffset))
GFX_DEVICE_OPERATION(void, SetRandomWriteTargetTexture, (int index, TextureID texture), (index, texture))
GFX_DEVICE_OPERATION(void, SetRandomWriteTargetBuffer, (int index, ComputeBufferID buffer), (index, buffer))
GFX_DEVICE_OPERATION(void, ClearRandomWriteTargets, (), ())
GFX_DEVICE_OPERATION(ComputeProgramHandle, CreateComputeProgram, (const uint8_t* code, size_t codeSize), (code, codeSize))
GFX_DEVICE_OPERATION(void, DestroyComputeProgram, (ComputeProgramHandle& program), (program))
GFX_DEVICE_OPERATION(void, ResolveComputeProgramResources, (ComputeProgramHandle program, ComputeShaderKernel& kernel, std::vector<ComputeShaderCB>& constants, std::vector<ComputeShaderParam>& uniforms, bool preResolved), (program, kernel, constants, uniforms, preResolved))
GFX_DEVICE_OPERATION(void, CreateComputeConstantBuffers, (unsigned count, const uint32_t* sizes, ConstantBufferHandle* outCBs), (count, sizes, outCBs))
GFX_DEVICE_OPERATION(void, DestroyComputeConstantBuffers, (unsigned count, ConstantBufferHandle* cbs), (count, cbs))
GFX_DEVICE_OPERATION(void, CreateComputeBuffer, (ComputeBufferID id, size_t count, size_t stride, unsigned flags), (id, count, stride, flags))
GFX_DEVICE_OPERATION(void, DestroyComputeBuffer, (ComputeBufferID id), (id))
GFX_DEVICE_OPERATION(void, SetComputeUniform, (ComputeProgramHandle program, ComputeShaderParam& param, size_t size, const void* data), (program, param, size, data))
GFX_DEVICE_OPERATION(void, UpdateComputeConstantBuffers, (unsigned count, ConstantBufferHandle* cbs, unsigned cbDirty, size_t dataSize, const uint8_t* data, const uint32_t* cbSizes, const uint32_t* cbOffsets, const int* bindPoints), (count, cbs, cbDirty, dataSize, data, cbSizes, cbOffsets, bindPoints))
GFX_DEVICE_OPERATION(void, UpdateComputeResources, (unsigned texCount, const TextureID* textures, const TextureDimension* texDims, const int* texBindPoints, unsigned samplerCount, const uint32_t* samplers, unsigned inBufferCount, const ComputeBufferID* inBuffers, const int* inBufferBindPoints, const int* inBufferCounters, unsigned outBufferCount, const ComputeBufferID* outBuffers, const TextureID* outTextures, const TextureDimension* outTexDims, const uint32_t* outBindPoints, const int* outCounters), (texCount, textures, texDims, texBindPoints, samplerCount, samplers, inBufferCount, inBuffers, inBufferBindPoints, inBufferCounters, outBufferCount, outBuffers, outTextures, outTexDims, outBindPoints, outCounters))
GFX_DEVICE_OPERATION(void, SetComputeProgram, (ComputeProgramHandle program), (program))
GFX_DEVICE_OPERATION(void, DispatchComputeProgram, (ComputeProgramHandle program, unsigned threadGroupsX, unsigned threadGroupsY, unsigned threadGroupsZ), (program, threadGroupsX, threadGroupsY, threadGroupsZ))

// Null geometry, stereo, VR, multiple GPUs and displays, dynamic buffer.
GFX_DEVICE_OPERATION(void, DrawNullGeometry, (GfxPrimitiveType topology, int vertexCount, int instanceCount), (topology, vertexCount, instanceCount))
GFX_DEVICE_OPERATION(void, DrawNullGeometryIndirect, (GfxPrimitiveType topology, ComputeBufferID bufferWithArgs, unsigned argsOffset), (topology, bufferWithArgs, argsOffset))
GFX_DEVICE_OPERATION(void, SetStereoTarget, (StereoscopicEye eye), (eye))
GFX_DEVICE_OPERATION(void, BeginFrameVR, (unsigned frame), (frame))
GFX_DEVICE_OPERATION(void, EndFrameVR, (unsigned frame), (frame))
GFX_DEVICE_OPERATION(void, EndEyeVR, (unsigned eye), (eye))
GFX_DEVICE_OPERATION(int, GetMultiGPUCount, (), ())
GFX_DEVICE_OPERATION(int, GetCurrentGPU, (), ())
GFX_DEVICE_OPERATION(bool, ActivateDisplay, (unsigned displayId), (displayId))
GFX_DEVICE_OPERATION(bool, SetDisplayTarget, (unsigned displayId), (displayId))
GFX_DEVICE_REQUIRED(DynamicVBO*, CreateDynamicVBO, (), ())



#undef GFX_DEVICE_OPERATION
#undef GFX_DEVICE_REQUIRED
#undef GFX_DEVICE_THREADABLE
