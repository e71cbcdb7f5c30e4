// The operations of the graphics device, one line each, in the order of its interface,
// each with how it crosses to the render thread of the threaded device. Include this file
// where the list is expanded, after defining the three macros it uses (the file undefines
// them at its end):
//   GFX_DEVICE_OPERATION(Result, Name, (Parameters) qualifiers, (Arguments), (Crossing))
//       GfxDevice gives a base behaviour (GfxDevice.cpp).
//   GFX_DEVICE_REQUIRED(...)    pure in GfxDevice: every device writes it.
//   GFX_DEVICE_THREADABLE(...)  pure in GfxDevice, answered by GfxThreadableDevice.
// Crossing, read by the threaded device (threaded/GfxCommandExpansion.h); a line without
// one, or with a kind not named here, does not compile:
//   (Value, Id, Rule, After, (Wire...))        forwarded by value: command Id carries the
//       wire items (threaded/GfxCommandWire.h); client and worker are made from the line.
//   (Kept, Id, Rule, After, (Wire...))         as Value, once the client kept the value as
//       every device keeps it (GfxKeptStateDevice), so that it answers the getter itself.
//   (ClientFirst, Id, Rule, After, (Wire...))  as Value on the worker; the client does a
//       step of its own first (a copy it reads back, a check), written by hand.
//   (Copied, Id, Rule, After, (Wire...))       as Value, with a block copied into the
//       stream among the wire items (a name); made from the line on both sides.
//   (Block, Id, Rule, After, (Wire...))        as Value, with data blocks among the wire
//       items (GfxWireBlock: the data, the items giving its size and by-pointer flag), copied
//       into the stream after the other items (pointer, inline or streamed:
//       threaded/CommandStream.h); a recording keeps the bytes. Made from the line on both
//       sides; a ClientFirst line may carry blocks too, and an item that lays out the
//       whole line may carry its block itself (GfxWireConstantBuffers).
//   (BlockMore, Command, Id, Rule)  forwarded with a data block, written by hand on both
//       sides: the command does more than carry (its body says what).
//   (Reference, Command, Id, Rule)  forwarded with a counted or fenced reference to memory
//       the caller keeps alive until the render thread let go of it.
//   (Record, Command, Id, Rule)     a record made on the client and handed out at once;
//       the worker stores the real object into it.
//   (Reply, Command, Id, Rule)      the main thread waits for the render thread's answer.
//   (More, Command, Id, Rule)       the command does more than carry: batching, present,
//       fences, statistics.
//   (Via, Command)                  written by hand as the payload of another line's command.
//   (Client, Own|Kept|Base)         no command: the client answers alone (its own body, the
//       kept state, or the base behaviour that calls other operations).
//   (Answer, Id, Rule, After, (Wire...))       a command the main thread waits for that only
//       carries values there and back: by value, and by address the caller's objects the
//       answer is written into (GfxWireOut) and its result (GfxWireResult, the last item).
//       Made from the line on both sides.
//   (CachedRecord, Id, Rule, After, (GfxWireMadeRecord<Record>))  a state record: one per
//       distinct description, kept by the client (GfxDeviceClientStateCaches.h); a new one is
//       handed out at once and the worker stores the real object made from its description
//       into it. Made from the line on both sides.
// Rule (GfxWriteRule): when the client writes the command rather than calling the real
// device. After (GfxCommandAfter flags): what follows the call on either side. Ids missing
// here are not assigned and stop the reader; the payload of each id is fixed, with no
// length field.
// Not in the list: GfxThreadableDevice's SetShadersThreadable and
// SetTextureCombinersThreadable (the client writes them by hand as the BlockMore commands
// SetShaders, of the SetShadersMainThread line, and SetTextureCombiners) and
// IsCombineModeSupported (a query the client answers from the real device).
// Adding an operation is one line here plus its bodies in the devices that do real work.
// Types are those GfxDevice.h declares or forward-declares.

#ifndef GFX_WORKER_COMMAND
#define GFX_WORKER_COMMAND(Name, Id, Rule)
#endif

// Lifetime, state invalidation and plug-in hooks.
GFX_DEVICE_OPERATION(void, InvalidateState, (), (), (ClientFirst, 10001, kGfxWriteWhileSerializing, kGfxAfterNothing, ()))
GFX_DEVICE_OPERATION(void, BeforePluginRender, (), (), (Client, Own))
GFX_DEVICE_OPERATION(void, AfterPluginRender, (), (), (Client, Own))
GFX_DEVICE_OPERATION(int, GetDeviceLevel, () const, (), (Client, Base))
GFX_DEVICE_OPERATION(void, SetMaxBufferedFrames, (int frames), (frames), (ClientFirst, 10003, kGfxWriteWhileSerializing, kGfxAfterNothing, (int32_t)))
GFX_DEVICE_REQUIRED(void, Clear, (unsigned clearFlags, const ColorRGBAf& color, float depth, unsigned stencil), (clearFlags, color, depth, stencil), (Value, 10004, kGfxWriteWhileSerializing, kGfxAfterRelease | kGfxAfterSubmit, (uint32_t, ColorRGBAf, float, uint32_t)))
GFX_DEVICE_OPERATION(void, SetInvertProjectionMatrix, (bool enable), (enable), (ClientFirst, 10007, kGfxWriteWhileSerializing, kGfxAfterNothing, (int32_t)))
GFX_DEVICE_OPERATION(void, RenderTargetBarrier, (), (), (Value, 10009, kGfxWriteWhileSerializing, kGfxAfterNothing, ()))

// Render states.
GFX_DEVICE_REQUIRED(DeviceBlendState*, CreateBlendState, (const GfxBlendState& state), (state), (CachedRecord, 10010, kGfxWriteWhileSerializing, kGfxAfterRelease | kGfxAfterSubmit, (GfxWireMadeRecord<ClientDeviceBlendState>)))
GFX_DEVICE_REQUIRED(DeviceDepthState*, CreateDepthState, (const GfxDepthState& state), (state), (CachedRecord, 10011, kGfxWriteWhileSerializing, kGfxAfterRelease | kGfxAfterSubmit, (GfxWireMadeRecord<ClientDeviceDepthState>)))
GFX_DEVICE_REQUIRED(DeviceStencilState*, CreateStencilState, (const GfxStencilState& state), (state), (CachedRecord, 10012, kGfxWriteWhileSerializing, kGfxAfterRelease | kGfxAfterSubmit, (GfxWireMadeRecord<ClientDeviceStencilState>)))
GFX_DEVICE_REQUIRED(DeviceRasterState*, CreateRasterState, (const GfxRasterState& state), (state), (CachedRecord, 10013, kGfxWriteWhileSerializing, kGfxAfterRelease | kGfxAfterSubmit, (GfxWireMadeRecord<ClientDeviceRasterState>)))
GFX_DEVICE_OPERATION(void, RecordSetBlendState, (const DeviceBlendState* state, const Techne::FloatVal& alphaRef, const Techne::PropertySheet* props, const Techne::ShaderPassContext& context), (state, alphaRef, props, context), (Via, SetBlendState))
GFX_DEVICE_REQUIRED(void, SetBlendState, (const DeviceBlendState* state, float alphaRef), (state, alphaRef), (Value, 10014, kGfxWriteWhileSerializing, kGfxAfterNothing, (GfxWireRecord<ClientDeviceBlendState>, float)))
GFX_DEVICE_REQUIRED(void, SetRasterState, (const DeviceRasterState* state), (state), (Value, 10017, kGfxWriteWhileSerializing, kGfxAfterNothing, (GfxWireRecord<ClientDeviceRasterState>)))
GFX_DEVICE_REQUIRED(void, SetDepthState, (const DeviceDepthState* state), (state), (Value, 10015, kGfxWriteWhileSerializing, kGfxAfterNothing, (GfxWireRecord<ClientDeviceDepthState>)))
GFX_DEVICE_REQUIRED(void, SetStencilState, (const DeviceStencilState* state, int stencilRef), (state, stencilRef), (Value, 10016, kGfxWriteWhileSerializing, kGfxAfterNothing, (GfxWireRecord<ClientDeviceStencilState>, int32_t)))
GFX_DEVICE_OPERATION(void, SetStencilRefWhenStencilWasSkipped, (int stencilRef), (stencilRef), (Client, Own))
GFX_DEVICE_REQUIRED(void, SetSRGBWrite, (bool enable), (enable), (Kept, 10018, kGfxWriteWhileSerializing, kGfxAfterNothing, (int32_t)))
GFX_DEVICE_REQUIRED(bool, GetSRGBWrite, (), (), (Client, Kept))
GFX_DEVICE_REQUIRED(void, SetUserBackfaceMode, (bool enable), (enable), (Kept, 10005, kGfxWriteWhileSerializing, kGfxAfterNothing, (int32_t)))
GFX_DEVICE_REQUIRED(void, SetForceCullMode, (CullMode mode), (mode), (Kept, 10006, kGfxWriteWhileSerializing, kGfxAfterNothing, (int32_t)))
GFX_DEVICE_REQUIRED(void, SetWireframe, (bool wire), (wire), (Kept, 10105, kGfxWriteWhileSerializing, kGfxAfterNothing, (int32_t)))
GFX_DEVICE_REQUIRED(bool, GetWireframe, () const, (), (Client, Kept))

// Matrices.
GFX_DEVICE_OPERATION(void, SetWorldMatrixAndType, (const Matrix4x4f& matrix, TransformType type), (matrix, type), (Client, Base))
GFX_DEVICE_REQUIRED(void, SetWorldMatrix, (const Matrix4x4f& matrix), (matrix), (ClientFirst, 10019, kGfxWriteWhileSerializing, kGfxAfterNothing, (Matrix4x4f)))
GFX_DEVICE_REQUIRED(void, SetViewMatrix, (const Matrix4x4f& matrix), (matrix), (ClientFirst, 10020, kGfxWriteWhileSerializing, kGfxAfterNothing, (Matrix4x4f)))
GFX_DEVICE_REQUIRED(void, SetProjectionMatrix, (const Matrix4x4f& matrix), (matrix), (ClientFirst, 10021, kGfxWriteWhileSerializing, kGfxAfterNothing, (Matrix4x4f)))
GFX_DEVICE_REQUIRED(const Matrix4x4f&, GetWorldViewMatrix, () const, (), (Client, Own))
GFX_DEVICE_REQUIRED(const Matrix4x4f&, GetWorldMatrix, () const, (), (Client, Own))
GFX_DEVICE_REQUIRED(const Matrix4x4f&, GetViewMatrix, () const, (), (Client, Own))
GFX_DEVICE_REQUIRED(const Matrix4x4f&, GetProjectionMatrix, () const, (), (Client, Own))
GFX_DEVICE_REQUIRED(const Matrix4x4f&, GetDeviceProjectionMatrix, () const, (), (Client, Own))
GFX_DEVICE_OPERATION(void, SetLODFade, (float fade), (fade), (ClientFirst, 10022, kGfxWriteWhileSerializing, kGfxAfterNothing, (float)))

// Fixed-function state.
GFX_DEVICE_OPERATION(void, SetFFLightmapScaleOffset, (const Vector4f& scaleOffset), (scaleOffset), (ClientFirst, 10023, kGfxWriteWhileSerializing, kGfxAfterNothing, (Vector4f)))
GFX_DEVICE_REQUIRED(void, SetBackfaceMode, (bool backface), (backface), (Value, 10024, kGfxWriteWhileSerializing, kGfxAfterNothing, (GfxWireBool8)))
GFX_DEVICE_OPERATION(void, SetFFLighting, (bool on, bool separateSpecular, ColorMaterialMode colorMaterial), (on, separateSpecular, colorMaterial), (Value, 10025, kGfxWriteWhileSerializing, kGfxAfterNothing, (GfxWireBool8Pair, int32_t)))
GFX_DEVICE_OPERATION(void, RecordSetFFMaterial, (const Techne::VectorVal& ambient, const Techne::VectorVal& diffuse, const Techne::VectorVal& specular, const Techne::VectorVal& emissive, const Techne::FloatVal& shininess, const Techne::PropertySheet* props, const Techne::ShaderPassContext& context), (ambient, diffuse, specular, emissive, shininess, props, context), (Via, SetFFMaterial))
GFX_DEVICE_OPERATION(void, SetFFMaterial, (const GfxMaterialParams& material), (material), (Value, 10026, kGfxWriteWhileSerializing, kGfxAfterNothing, (GfxMaterialParams)))
GFX_DEVICE_OPERATION(void, RecordSetFFColor, (const Techne::VectorVal& color, const Techne::PropertySheet* props, const Techne::ShaderPassContext& context), (color, props, context), (Via, SetFFColor))
GFX_DEVICE_OPERATION(void, SetFFColor, (const ColorRGBAf& color), (color), (Value, 10027, kGfxWriteWhileSerializing, kGfxAfterNothing, (ColorRGBAf)))
GFX_DEVICE_OPERATION(void, RecordEnableFFFog, (FogMode mode, const Techne::FloatVal& start, const Techne::FloatVal& end, const Techne::FloatVal& density, const Techne::VectorVal& color, const Techne::PropertySheet* props, const Techne::ShaderPassContext& context), (mode, start, end, density, color, props, context), (Via, EnableFFFog))
GFX_DEVICE_OPERATION(void, EnableFFFog, (const GfxFogParams& fog), (fog), (ClientFirst, 10044, kGfxWriteWhileSerializing, kGfxAfterNothing, (GfxFogParams)))
GFX_DEVICE_OPERATION(void, DisableFFFog, (), (), (ClientFirst, 10045, kGfxWriteWhileSerializing, kGfxAfterNothing, ()))

// Viewport and scissor.
GFX_DEVICE_REQUIRED(void, SetViewport, (const RectT<int>& rect), (rect), (Kept, 10028, kGfxWriteWhileSerializing, kGfxAfterNothing, (RectT<int>)))
GFX_DEVICE_REQUIRED(RectT<int>, GetViewport, () const, (), (Client, Kept))
GFX_DEVICE_REQUIRED(void, SetScissorRect, (const RectT<int>& rect), (rect), (Kept, 10029, kGfxWriteWhileSerializing, kGfxAfterNothing, (RectT<int>)))
GFX_DEVICE_REQUIRED(void, DisableScissor, (), (), (Kept, 10030, kGfxWriteWhileSerializing, kGfxAfterNothing, ()))
GFX_DEVICE_REQUIRED(bool, IsScissorEnabled, () const, (), (Client, Kept))
GFX_DEVICE_REQUIRED(RectT<int>, GetScissorRect, () const, (), (Client, Kept))

// Texture combiners, textures and material properties.
GFX_DEVICE_REQUIRED(TextureCombinersHandle, CreateTextureCombiners, (int count, const Techne::TextureBinding* bindings, const Techne::PropertySheet* props, bool hasVertexColorOrLighting, bool usesAddSpecular), (count, bindings, props, hasVertexColorOrLighting, usesAddSpecular), (Record, CreateTextureCombiners, 10031, kGfxWriteWhileSerializing))
GFX_DEVICE_REQUIRED(void, DeleteTextureCombiners, (TextureCombinersHandle& combiners), (combiners), (Record, DeleteTextureCombiners, 10032, kGfxWriteWhileSerializing))
GFX_DEVICE_OPERATION(void, SetTextureCombiners, (TextureCombinersHandle combiners, const Techne::PropertySheet* props, const Techne::ShaderPassContext& context), (combiners, props, context), (BlockMore, SetTextureCombiners, 10033, kGfxWriteWhileSerializing))
GFX_DEVICE_REQUIRED(void, SetTexture, (ShaderType stage, int unit, int samplerUnit, TextureID texture, TextureDimension dim, float bias), (stage, unit, samplerUnit, texture, dim, bias), (Value, 10034, kGfxWriteWhileSerializing, kGfxAfterNothing, (int32_t, int32_t, int32_t, TextureID, int32_t, float)))
GFX_DEVICE_REQUIRED(void, SetTextureParams, (TextureID texture, TextureDimension dim, TextureFilterMode filter, TextureWrapMode wrap, int anisoLevel, bool hasMipMap, TextureColorSpace colorSpace), (texture, dim, filter, wrap, anisoLevel, hasMipMap, colorSpace), (Value, 10035, kGfxWriteWhileThreadedOrRecording, kGfxAfterRelease, (TextureID, int32_t, int32_t, int32_t, int32_t, GfxWireBool8, int32_t)))
GFX_DEVICE_REQUIRED(void, SetMaterialProperties, (const MaterialPropertyBlock& block), (block), (BlockMore, SetMaterialProperties, 10036, kGfxWriteWhileSerializing))

// GPU programs and vertex lights.
GFX_DEVICE_OPERATION(GpuProgram*, CreateGpuProgram, (const std::string& source, CreateGpuProgramOutput& output), (source, output), (Answer, 10037, kGfxWriteWhileThreaded, kGfxAfterReply | kGfxAfterReplyRelease | kGfxAfterReplyFence, (GfxWireText, GfxWireOut<CreateGpuProgramOutput>, GfxWireResult<GpuProgram*>)))
GFX_DEVICE_THREADABLE(void, SetShadersMainThread, (Techne::SubProgram** programs, const Techne::PropertySheet* props, const Techne::ShaderPassContext& context), (programs, props, context), (BlockMore, SetShaders, 10038, kGfxWriteWhileSerializing))
GFX_DEVICE_REQUIRED(bool, IsShaderActive, (ShaderType stage) const, (stage), (Client, Own))
GFX_DEVICE_REQUIRED(void, DestroySubProgram, (Techne::SubProgram* subprogram), (subprogram), (ClientFirst, 10039, kGfxWriteWhileSerializing, kGfxAfterNothing, (Techne::SubProgram*)))
GFX_DEVICE_OPERATION(void, DestroyGpuProgram, (const GpuProgram* program), (program), (ClientFirst, 10169, kGfxWriteWhileSerializing, kGfxAfterNothing, (const GpuProgram*)))
GFX_DEVICE_OPERATION(void, SetConstantBufferInfo, (int id, int size), (id, size), (Value, 10040, kGfxWriteWhileSerializing, kGfxAfterNothing, (int32_t, int32_t)))
GFX_DEVICE_REQUIRED(void, DisableLights, (int startLight), (startLight), (ClientFirst, 10041, kGfxWriteWhileSerializing, kGfxAfterNothing, (int32_t)))
GFX_DEVICE_REQUIRED(void, SetLight, (int light, const GfxVertexLight& data), (light, data), (ClientFirst, 10042, kGfxWriteWhileSerializing, kGfxAfterNothing, (int32_t, GfxVertexLight)))
GFX_DEVICE_REQUIRED(void, SetAmbient, (const ColorRGBAf& ambient), (ambient), (ClientFirst, 10043, kGfxWriteWhileSerializing, kGfxAfterNothing, (ColorRGBAf)))

// Buffers and drawing.
GFX_DEVICE_OPERATION(IndexBuffer*, CreateIndexBuffer, (), (), (Record, CreateIndexBuffer, 10107, kGfxWriteWhileSerializing))
GFX_DEVICE_OPERATION(void, UpdateIndexBuffer, (IndexBuffer* buffer, GfxBufferMode mode, GfxBufferLabel label, size_t size, const void* data, unsigned flags), (buffer, mode, label, size, data, flags), (ClientFirst, 10108, kGfxWriteWhileSerializing, kGfxAfterNothing, (GfxWireRecord<ThreadedIndexBuffer>, int32_t, int32_t, uint64_t, GfxWireGivenBlock<3, 5, 5>, GfxWireGiven<uint32_t>)))
GFX_DEVICE_OPERATION(void*, BeginWriteIndices, (IndexBuffer* buffer, size_t offset, size_t size), (buffer, offset, size), (Client, Own))
GFX_DEVICE_OPERATION(void, EndWriteIndices, (IndexBuffer* buffer, size_t bytesWritten), (buffer, bytesWritten), (BlockMore, WriteIndices, 10109, kGfxWriteWhileSerializing))
GFX_DEVICE_OPERATION(void, DeleteIndexBuffer, (IndexBuffer* buffer), (buffer), (Record, DeleteIndexBuffer, 10110, kGfxWriteWhileSerializing))
GFX_DEVICE_OPERATION(VertexBuffer*, CreateVertexBuffer, (), (), (Record, CreateVertexBuffer, 10111, kGfxWriteWhileSerializing))
GFX_DEVICE_OPERATION(void, UpdateVertexBuffer, (VertexBuffer* buffer, GfxBufferMode mode, GfxBufferLabel label, size_t size, const void* data, unsigned flags), (buffer, mode, label, size, data, flags), (ClientFirst, 10112, kGfxWriteWhileSerializing, kGfxAfterNothing, (GfxWireRecord<ThreadedVertexBuffer>, int32_t, int32_t, uint64_t, GfxWireGivenBlock<3, 5, 5>, GfxWireGiven<uint32_t>)))
GFX_DEVICE_OPERATION(void*, BeginWriteVertices, (VertexBuffer* buffer, size_t offset, size_t size), (buffer, offset, size), (Client, Own))
GFX_DEVICE_OPERATION(void, EndWriteVertices, (VertexBuffer* buffer, size_t bytesWritten), (buffer, bytesWritten), (BlockMore, WriteVertices, 10113, kGfxWriteWhileSerializing))
GFX_DEVICE_OPERATION(void, DeleteVertexBuffer, (VertexBuffer* buffer), (buffer), (Record, DeleteVertexBuffer, 10114, kGfxWriteWhileSerializing))
GFX_DEVICE_OPERATION(VertexDeclaration*, GetVertexDeclaration, (const VertexChannelsInfo& declKey), (declKey), (Record, GetVertexDeclaration, 10115, kGfxWriteWhileThreaded))
GFX_DEVICE_OPERATION(void, DrawBuffers, (IndexBuffer* indexBuf, const VertexStreamSource* vertexStreams, int vertexStreamCount, const DrawBuffersRange* drawRanges, int drawRangeCount, VertexDeclaration* vertexDecl, const ChannelAssigns& channels), (indexBuf, vertexStreams, vertexStreamCount, drawRanges, drawRangeCount, vertexDecl, channels), (BlockMore, DrawBuffers, 10116, kGfxWriteWhileThreaded))
GFX_DEVICE_OPERATION(void, DrawBuffersCustomIndices, (const uint16_t* indices, unsigned indexCount, GfxPrimitiveType topology, const VertexStreamSource* vertexStreams, size_t vertexStreamCount, unsigned firstVertex, unsigned vertexCount, VertexDeclaration* vertexDecl, const ChannelAssigns& channels), (indices, indexCount, topology, vertexStreams, vertexStreamCount, firstVertex, vertexCount, vertexDecl, channels), (Client, Base))

// Geometry jobs, batching, statistics and shared data.
GFX_DEVICE_OPERATION(void, ScheduleGeometryJobsInternal, (GeometryJobFunc job, const GeometryJobInstruction* instructions, unsigned count), (job, instructions, count), (Reference, ScheduleGeometryJobs, 10048, kGfxWriteWhileThreaded))
GFX_DEVICE_OPERATION(void, SyncGeometryJob, (UniqueSmallID fence), (fence), (More, SyncGeometryJob, 10047, kGfxWriteWhileThreaded))
GFX_DEVICE_OPERATION(void, EndGeometryJobFrame, (), (), (More, EndGeometryJobFrame, 10046, kGfxWriteWhileThreaded))
GFX_DEVICE_OPERATION(void, AddStaticBatchStats, (unsigned primitives, unsigned vertices, unsigned calls), (primitives, vertices, calls), (Value, 10050, kGfxWriteWhileThreaded, kGfxAfterRelease, (uint32_t, uint32_t, uint32_t)))
// Dynamic batching: Begin, any number of meshes, sprites or billboards within the
// maxima given, End. One batch at a time, on the thread that owns the real device.
GFX_DEVICE_OPERATION(void, BeginDynamicBatching, (const ChannelAssigns& shaderChannels, unsigned channelMask, unsigned stride, VertexDeclaration* vertexDecl, size_t maxVertices, size_t maxIndices, GfxPrimitiveType topology), (shaderChannels, channelMask, stride, vertexDecl, maxVertices, maxIndices, topology), (More, BeginDynamicBatching, 10049, kGfxWriteWhileThreaded))
GFX_DEVICE_OPERATION(unsigned, DynamicBatchMesh, (const Matrix4x4f& matrix, const VertexBufferData& vertices, unsigned firstVertex, unsigned vertexCount, const uint16_t* indices, unsigned indexCount, GfxTransformVerticesFlags flags), (matrix, vertices, firstVertex, vertexCount, indices, indexCount, flags), (More, DynamicBatchMesh, 10051, kGfxWriteWhileThreaded))
GFX_DEVICE_OPERATION(void, EndDynamicBatching, (TransformType transformType), (transformType), (Value, 10054, kGfxWriteWhileThreaded, kGfxAfterRelease | kGfxAfterSubmit, (int32_t)))
GFX_DEVICE_OPERATION(void, DynamicBatchBillboards, (const Billboard* const* billboards, int count, float* sizes, int flags), (billboards, count, sizes, flags), (More, DynamicBatchBillboards, 10052, kGfxWriteWhileThreaded))
GFX_DEVICE_OPERATION(void, DynamicBatchSprite, (const Matrix4x4f* matrix, const SpriteVertex* vertices, unsigned vertexCount, const uint16_t* indices, unsigned indexCount, ColorRGBA32 color), (matrix, vertices, vertexCount, indices, indexCount, color), (More, DynamicBatchSprite, 10053, kGfxWriteWhileThreaded))
GFX_DEVICE_OPERATION(void, AddBatchingStats, (int primitives, int vertices, int calls), (primitives, vertices, calls), (Value, 10055, kGfxWriteWhileThreaded, kGfxAfterRelease, (int32_t, int32_t, int32_t)))
GFX_DEVICE_OPERATION(void, AddSetPassStat, (), (), (Value, 10056, kGfxWriteWhileThreaded, kGfxAfterNothing, ()))
// The device only drops its reference: the mesh's and the texture's blocks are freed through their shared base.
GFX_DEVICE_OPERATION(void, ReleaseSharedMeshData, (ThreadSharedObject* data), (data), (Reference, ReleaseSharedMeshData, 10057, kGfxWriteWhileThreaded))
GFX_DEVICE_OPERATION(void, ReleaseSharedTextureData, (ThreadSharedObject* data), (data), (Reference, ReleaseSharedTextureData, 10058, kGfxWriteWhileThreaded))

// GPU skinning.
GFX_DEVICE_OPERATION(GPUSkinPoseBuffer*, CreateGPUSkinPoseBuffer, (), (), (Record, CreateGPUSkinPoseBuffer, 10059, kGfxWriteWhileThreaded))
GFX_DEVICE_OPERATION(void, DeleteGPUSkinPoseBuffer, (GPUSkinPoseBuffer* buffer), (buffer), (Record, DeleteGPUSkinPoseBuffer, 10060, kGfxWriteWhileThreaded))
GFX_DEVICE_OPERATION(void, UpdateSkinPoseBuffer, (GPUSkinPoseBuffer* buffer, const Matrix4x4f* boneMatrices, int boneCount), (buffer, boneMatrices, boneCount), (ClientFirst, 10061, kGfxWriteWhileThreaded, kGfxAfterSubmit, (GfxWireRecord<ThreadedGPUSkinPoseBuffer>, GfxWireBlock<2, -1, Matrix4x4f>, int32_t)))
GFX_DEVICE_OPERATION(void, SkinOnGPU, (const VertexStreamSource& sourceMesh, VertexBuffer* sourceSkin, GPUSkinPoseBuffer* poseBuffer, VertexBuffer* destBuffer, int vertexCount, int bonesPerVertex, unsigned channelMask, bool lastThisFrame), (sourceMesh, sourceSkin, poseBuffer, destBuffer, vertexCount, bonesPerVertex, channelMask, lastThisFrame), (Value, 10062, kGfxWriteWhileThreaded, kGfxAfterRelease | kGfxAfterSubmit, (GfxWireStreamSource, GfxWireReal<VertexBuffer>, GfxWireReal<GPUSkinPoseBuffer>, GfxWireReal<VertexBuffer>, int32_t, int32_t, uint32_t, GfxWireBool8)))

// Render surfaces and targets.
GFX_DEVICE_REQUIRED(RenderSurfaceHandle, CreateRenderColorSurface, (TextureID texture, int width, int height, int samples, int depth, TextureDimension dim, RenderTextureFormat format, unsigned flags), (texture, width, height, samples, depth, dim, format, flags), (Record, CreateRenderColorSurface, 10063, kGfxWriteWhileSerializing))
GFX_DEVICE_REQUIRED(RenderSurfaceHandle, CreateRenderDepthSurface, (TextureID texture, int width, int height, int samples, TextureDimension dim, DepthBufferFormat depthFormat, unsigned flags), (texture, width, height, samples, dim, depthFormat, flags), (Record, CreateRenderDepthSurface, 10064, kGfxWriteWhileSerializing))
GFX_DEVICE_REQUIRED(void, DestroyRenderSurface, (RenderSurfaceHandle& surface), (surface), (Record, DestroyRenderSurface, 10065, kGfxWriteWhileSerializing))
GFX_DEVICE_REQUIRED(void, SetRenderTargets, (const GfxRenderTargetSetup& setup), (setup), (ClientFirst, 10067, kGfxWriteWhileSerializing, kGfxAfterRelease | kGfxAfterSubmit, (GfxWireTargets)))
GFX_DEVICE_REQUIRED(void, ResolveColorSurface, (RenderSurfaceHandle source, RenderSurfaceHandle dest), (source, dest), (Value, 10068, kGfxWriteWhileSerializing, kGfxAfterRelease, (GfxWireSurface, GfxWireSurface)))
GFX_DEVICE_REQUIRED(void, DiscardContents, (RenderSurfaceHandle& surface), (surface), (Value, 10066, kGfxWriteWhileSerializing, kGfxAfterRelease, (GfxWireRequiredSurface)))
GFX_DEVICE_OPERATION(void, IgnoreNextUnresolveOnCurrentRenderTarget, (), (), (Client, Own))
GFX_DEVICE_OPERATION(void, IgnoreNextUnresolveOnRS, (RenderSurfaceHandle surface), (surface), (Client, Own))
GFX_DEVICE_OPERATION(void, ResolveDepthIntoTexture, (RenderSurfaceHandle color, RenderSurfaceHandle depth), (color, depth), (Value, 10069, kGfxWriteWhileSerializing, kGfxAfterRelease, (GfxWireSurface, GfxWireSurface)))
GFX_DEVICE_REQUIRED(RenderSurfaceHandle, GetActiveRenderColorSurface, (int index), (index), (Client, Own))
GFX_DEVICE_REQUIRED(RenderSurfaceHandle, GetActiveRenderDepthSurface, (), (), (Client, Own))
GFX_DEVICE_REQUIRED(int, GetActiveRenderTargetCount, (), (), (Client, Own))
GFX_DEVICE_OPERATION(RenderSurfaceBase*, GetBackBufferColorSurface, (), (), (Client, Base))
GFX_DEVICE_OPERATION(RenderSurfaceBase*, GetBackBufferDepthSurface, (), (), (Client, Base))
GFX_DEVICE_OPERATION(void, SetBackBufferColorSurface, (RenderSurfaceBase* color), (color), (Client, Base))
GFX_DEVICE_OPERATION(void, SetBackBufferDepthSurface, (RenderSurfaceBase* depth), (depth), (Client, Base))
GFX_DEVICE_OPERATION(bool, IsRenderTargetConfigValid, (unsigned width, unsigned height, RenderTextureFormat colorFormat, DepthBufferFormat depthFormat), (width, height, colorFormat, depthFormat), (Client, Own))
GFX_DEVICE_REQUIRED(void, SetSurfaceFlags, (RenderSurfaceHandle surface, unsigned flags, unsigned keepFlags), (surface, flags, keepFlags), (Value, 10070, kGfxWriteWhileSerializing, kGfxAfterRelease, (GfxWireSurface, uint32_t, uint32_t)))

// Textures.
GFX_DEVICE_OPERATION(TextureID, CreateTextureID, (), (), (Client, Base))
GFX_DEVICE_OPERATION(void, FreeTextureID, (TextureID texture), (texture), (Client, Base))
GFX_DEVICE_OPERATION(void, RegisterNativeTexture, (TextureID texture, intptr_t nativeTex), (texture, nativeTex), (Value, 10071, kGfxWriteWhileSerializing, kGfxAfterSubmit, (TextureID, int64_t)))
GFX_DEVICE_OPERATION(void, UnregisterNativeTexture, (TextureID texture), (texture), (Value, 10072, kGfxWriteWhileSerializing, kGfxAfterSubmit, (TextureID)))
GFX_DEVICE_REQUIRED(void, UploadTexture2D, (TextureID texture, TextureDimension dimension, const uint8_t* srcData, int srcSize, int width, int height, TextureFormat format, int mipCount, unsigned uploadFlags, TextureUsageMode usageMode, TextureColorSpace colorSpace), (texture, dimension, srcData, srcSize, width, height, format, mipCount, uploadFlags, usageMode, colorSpace), (Block, 10073, kGfxWriteWhileThreadedOrRecording, kGfxUnrecordable | kGfxAfterRelease | kGfxAfterFreeScratch, (TextureID, int32_t, GfxWireBlock<3, 8>, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t, int32_t, GfxWirePadded<int32_t>)))
GFX_DEVICE_REQUIRED(void, UploadTextureSubData2D, (TextureID texture, const uint8_t* srcData, int srcSize, int mipLevel, int x, int y, int width, int height, TextureFormat format, TextureColorSpace colorSpace), (texture, srcData, srcSize, mipLevel, x, y, width, height, format, colorSpace), (Block, 10074, kGfxWriteWhileThreadedOrRecording, kGfxUnrecordable | kGfxAfterRelease | kGfxAfterFreeScratch, (TextureID, GfxWireBlock<2>, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t)))
GFX_DEVICE_REQUIRED(void, UploadTextureCube, (TextureID texture, const uint8_t* srcData, int srcSize, int faceDataSize, int size, TextureFormat format, int mipCount, unsigned uploadFlags, TextureColorSpace colorSpace), (texture, srcData, srcSize, faceDataSize, size, format, mipCount, uploadFlags, colorSpace), (Block, 10075, kGfxWriteWhileThreadedOrRecording, kGfxUnrecordable | kGfxAfterRelease | kGfxAfterFreeScratch, (TextureID, GfxWireBlock<2, 7>, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t, GfxWirePadded<int32_t>)))
GFX_DEVICE_REQUIRED(void, UploadTexture3D, (TextureID texture, const uint8_t* srcData, int srcSize, int width, int height, int depth, TextureFormat format, int mipCount, unsigned uploadFlags), (texture, srcData, srcSize, width, height, depth, format, mipCount, uploadFlags), (Block, 10076, kGfxWriteWhileThreadedOrRecording, kGfxUnrecordable | kGfxAfterRelease | kGfxAfterFreeScratch, (TextureID, GfxWireBlock<2, 8>, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, GfxWirePadded<uint32_t>)))
GFX_DEVICE_REQUIRED(void, DeleteTexture, (TextureID texture), (texture), (Value, 10077, kGfxWriteWhileSerializing, kGfxAfterRelease, (TextureID)))
GFX_DEVICE_OPERATION(GfxDevice::SparseTextureInfo, CreateSparseTexture, (TextureID texture, int width, int height, TextureFormat format, int mipCount, TextureColorSpace colorSpace), (texture, width, height, format, mipCount, colorSpace), (Answer, 10078, kGfxWriteWhileSerializing, kGfxUnrecordable | kGfxAfterReply | kGfxAfterRelease, (TextureID, int32_t, int32_t, int32_t, int32_t, GfxWirePadded<int32_t>, GfxWireResult<GfxDevice::SparseTextureInfo>)))
GFX_DEVICE_OPERATION(void, UploadSparseTextureTile, (TextureID texture, int tileX, int tileY, int mip, const uint8_t* srcData, int srcSize, int srcPitch), (texture, tileX, tileY, mip, srcData, srcSize, srcPitch), (Block, 10079, kGfxWriteWhileSerializing, kGfxUnrecordable | kGfxAfterRelease | kGfxAfterFreeScratch, (TextureID, int32_t, int32_t, int32_t, GfxWireGivenBlock<5, 6>, int32_t, GfxWireGiven<int32_t>)))

// Frames, fences and thread ownership.
GFX_DEVICE_REQUIRED(GfxDevice::PresentMode, GetPresentMode, (), (), (Client, Own))
GFX_DEVICE_REQUIRED(void, BeginFrame, (), (), (ClientFirst, 10080, kGfxWriteWhileSerializing, kGfxAfterNothing, ()))
GFX_DEVICE_REQUIRED(void, EndFrame, (), (), (ClientFirst, 10081, kGfxWriteWhileSerializing, kGfxAfterNothing, ()))
GFX_DEVICE_REQUIRED(void, PresentFrame, (), (), (More, PresentFrame, 10082, kGfxWriteWhileSerializing))
GFX_DEVICE_OPERATION(void, PresentFrame, (const ChannelAssigns* channels), (channels), (Via, PresentFrame))
GFX_DEVICE_REQUIRED(bool, IsValidState, (), (), (Client, Own))
// Tries to bring a lost device back; false while it is still lost.
GFX_DEVICE_OPERATION(bool, HandleInvalidState, (), (), (Reply, HandleInvalidState, 10083, kGfxWriteWhileSerializing))
GFX_DEVICE_OPERATION(void, ResetDynamicResources, (), (), (Client, Own))
GFX_DEVICE_REQUIRED(void, FinishRendering, (), (), (Value, 10084, kGfxWriteWhileSerializing, kGfxAfterReply, ()))
GFX_DEVICE_OPERATION(unsigned, InsertCPUFence, (), (), (More, InsertCPUFence, 10085, kGfxWriteWhileThreaded))
GFX_DEVICE_OPERATION(unsigned, GetNextCPUFence, (), (), (Client, Own))
GFX_DEVICE_OPERATION(void, WaitOnCPUFence, (unsigned fence), (fence), (Client, Own))
GFX_DEVICE_OPERATION(void, AcquireThreadOwnership, (), (), (Reply, AcquireThreadOwnership, 10127, kGfxWriteWhileSerializing))
GFX_DEVICE_OPERATION(void, ReleaseThreadOwnership, (), (), (Reply, ReleaseThreadOwnership, 10128, kGfxWriteWhileSerializing))

// Immediate mode, recording, capture and draw-call hooks.
GFX_DEVICE_OPERATION(void, ImmediateShape, (float x, float y, float z, float size, ImmediateShapeType shape), (x, y, z, size, shape), (Client, Base))
GFX_DEVICE_OPERATION(void, ImmediateVertex, (float x, float y, float z), (x, y, z), (Value, 10086, kGfxWriteWhileSerializing, kGfxAfterRelease | kGfxAfterSubmit, (float, float, float)))
GFX_DEVICE_OPERATION(void, ImmediateNormal, (float x, float y, float z), (x, y, z), (Value, 10087, kGfxWriteWhileSerializing, kGfxAfterRelease, (float, float, float)))
GFX_DEVICE_OPERATION(void, ImmediateColor, (float r, float g, float b, float a), (r, g, b, a), (Value, 10088, kGfxWriteWhileSerializing, kGfxAfterRelease, (float, float, float, float)))
GFX_DEVICE_OPERATION(void, ImmediateTexCoordAll, (float x, float y, float z), (x, y, z), (Value, 10089, kGfxWriteWhileSerializing, kGfxAfterRelease, (float, float, float)))
GFX_DEVICE_OPERATION(void, ImmediateTexCoord, (int unit, float x, float y, float z), (unit, x, y, z), (Value, 10090, kGfxWriteWhileSerializing, kGfxAfterRelease, (int32_t, float, float, float)))
GFX_DEVICE_OPERATION(void, ImmediateBegin, (GfxPrimitiveType type, const ChannelAssigns* channels), (type, channels), (Value, 10091, kGfxWriteWhileSerializing, kGfxAfterSubmit, (GfxWireWithOptional<int32_t, ChannelAssigns>)))
GFX_DEVICE_OPERATION(void, ImmediateEnd, (), (), (Value, 10092, kGfxWriteWhileSerializing, kGfxAfterRelease | kGfxAfterSubmit, ()))
GFX_DEVICE_OPERATION(bool, BeginRecording, (), (), (Client, Own))
GFX_DEVICE_OPERATION(bool, EndRecording, (GfxDisplayList** outDisplayList, const Techne::ShaderPassContext& context), (outDisplayList, context), (Client, Own))
GFX_DEVICE_REQUIRED(bool, CaptureScreenshot, (int left, int bottom, int width, int height, uint8_t* rgba32), (left, bottom, width, height, rgba32), (Answer, 10093, kGfxWriteWhileSerializing, kGfxAfterReply | kGfxAfterRelease, (GfxWireAt8<int32_t>, int32_t, int32_t, int32_t, GfxWireOut<uint8_t>, GfxWireResult<bool>)))
GFX_DEVICE_REQUIRED(bool, ReadbackImage, (ImageReference& image, int left, int bottom, int width, int height, int destX, int destY), (image, left, bottom, width, height, destX, destY), (Answer, 10094, kGfxWriteWhileSerializing, kGfxAfterReply, (GfxWireOut<ImageReference>, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, GfxWireResult<bool>)))
GFX_DEVICE_REQUIRED(void, GrabIntoRenderTexture, (RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y, int width, int height), (color, depth, x, y, width, height), (Value, 10095, kGfxWriteWhileSerializing, kGfxAfterRelease | kGfxAfterSubmit, (GfxWireSurface, GfxWireSurface, int32_t, int32_t, int32_t, int32_t)))
GFX_DEVICE_REQUIRED(void, BeforeDrawCall, (), (), (Client, Own))
GFX_DEVICE_OPERATION(void, AfterDrawCall, (), (), (Client, Base))
GFX_DEVICE_OPERATION(void, SetActiveContext, (void* context), (context), (Value, 10096, kGfxWriteWhileSerializing, kGfxAfterReply, (void*)))

// Statistics, depth bias and object names.
GFX_DEVICE_OPERATION(void, ResetFrameStats, (), (), (ClientFirst, 10097, kGfxWriteWhileSerializing, kGfxAfterNothing, ()))
GFX_DEVICE_OPERATION(void, BeginFrameStats, (), (), (More, BeginFrameStats, 10098, kGfxWriteWhileSerializing))
GFX_DEVICE_OPERATION(void, EndFrameStats, (), (), (More, EndFrameStats, 10099, kGfxWriteWhileSerializing))
GFX_DEVICE_OPERATION(void, SaveDrawStats, (), (), (ClientFirst, 10100, kGfxWriteWhileSerializing, kGfxAfterNothing, ()))
GFX_DEVICE_OPERATION(void, RestoreDrawStats, (), (), (ClientFirst, 10101, kGfxWriteWhileSerializing, kGfxAfterNothing, ()))
GFX_DEVICE_OPERATION(void, SynchronizeStats, (), (), (More, SynchronizeStats, 10102, kGfxWriteWhileThreaded))
GFX_DEVICE_OPERATION(void, SetGlobalDepthBias, (float factor, float units), (factor, units), (ClientFirst, 10103, kGfxWriteWhileSerializing, kGfxAfterNothing, (float, float)))
GFX_DEVICE_OPERATION(void, SetTextureName, (TextureID texture, const char* name), (texture, name), (Copied, 10163, kGfxWriteWhileSerializing, kGfxAfterNothing, (TextureID, GfxWireName)))
GFX_DEVICE_OPERATION(void, SetRenderSurfaceName, (RenderSurfaceBase* surface, const char* name), (surface, name), (Copied, 10164, kGfxWriteWhileSerializing, kGfxAfterNothing, (GfxWireRecord<ClientDeviceRenderSurface>, GfxWireName)))
GFX_DEVICE_OPERATION(void, SetVertexBufferName, (VertexBuffer* buffer, const char* name), (buffer, name), (Copied, 10165, kGfxWriteWhileSerializing, kGfxAfterNothing, (GfxWireRecord<ThreadedVertexBuffer>, GfxWireName)))
GFX_DEVICE_OPERATION(void, SetIndexBufferName, (IndexBuffer* buffer, const char* name), (buffer, name), (Copied, 10166, kGfxWriteWhileSerializing, kGfxAfterNothing, (GfxWireRecord<ThreadedIndexBuffer>, GfxWireName)))
GFX_DEVICE_OPERATION(void, SetGpuProgramName, (GpuProgram* program, const char* name), (program, name), (Copied, 10167, kGfxWriteWhileSerializing, kGfxAfterNothing, (GpuProgram*, GfxWireName)))

// Projection, defaults and native access.
GFX_DEVICE_OPERATION(void, CalculateDeviceProjectionMatrix, (Matrix4x4f& m, bool usesOpenGLTextureCoords, bool invertY) const, (m, usesOpenGLTextureCoords, invertY), (Client, Base))
GFX_DEVICE_OPERATION(void, UnbindObjects, (), (), (Client, Base))
GFX_DEVICE_OPERATION(RenderTextureFormat, GetDefaultRTFormat, () const, (), (Client, Own))
GFX_DEVICE_OPERATION(RenderTextureFormat, GetDefaultHDRRTFormat, () const, (), (Client, Own))
GFX_DEVICE_OPERATION(void*, GetNativeGfxDevice, (), (), (Client, Own))
GFX_DEVICE_OPERATION(void*, GetNativeTexturePointer, (TextureID texture), (texture), (Client, Own))
GFX_DEVICE_OPERATION(uint32_t, GetNativeTextureID, (TextureID texture), (texture), (Client, Own))
GFX_DEVICE_OPERATION(void, InsertCustomMarker, (int marker), (marker), (Value, 10138, kGfxWriteWhileSerializing, kGfxAfterNothing, (int32_t)))

// Compute.
GFX_DEVICE_OPERATION(ComputeBufferID, CreateComputeBufferID, (), (), (Client, Base))
GFX_DEVICE_OPERATION(void, FreeComputeBufferID, (ComputeBufferID id), (id), (Client, Base))
GFX_DEVICE_OPERATION(void, SetComputeBufferData, (ComputeBufferID buffer, const void* data, size_t size), (buffer, data, size), (Block, 10139, kGfxWriteWhileSerializing, kGfxUnrecordable, (ComputeBufferID, GfxWireStreamed<2>, uint64_t)))
GFX_DEVICE_OPERATION(void, GetComputeBufferData, (ComputeBufferID buffer, void* dest, size_t destSize), (buffer, dest, destSize), (Answer, 10140, kGfxWriteWhileSerializing, kGfxAfterReply | kGfxAfterRelease, (ComputeBufferID, GfxWireOutLast<void>, uint64_t)))
GFX_DEVICE_OPERATION(void, CopyComputeBufferCount, (ComputeBufferID source, ComputeBufferID dest, unsigned destOffset), (source, dest, destOffset), (Value, 10141, kGfxWriteWhileSerializing, kGfxAfterNothing, (ComputeBufferID, ComputeBufferID, uint32_t)))
GFX_DEVICE_OPERATION(void, SetRandomWriteTargetTexture, (int index, TextureID texture), (index, texture), (Value, 10142, kGfxWriteWhileSerializing, kGfxAfterNothing, (int32_t, TextureID)))
GFX_DEVICE_OPERATION(void, SetRandomWriteTargetBuffer, (int index, ComputeBufferID buffer), (index, buffer), (Value, 10143, kGfxWriteWhileSerializing, kGfxAfterNothing, (int32_t, ComputeBufferID)))
GFX_DEVICE_OPERATION(void, ClearRandomWriteTargets, (), (), (Value, 10144, kGfxWriteWhileSerializing, kGfxAfterNothing, ()))
GFX_DEVICE_OPERATION(ComputeProgramHandle, CreateComputeProgram, (const uint8_t* code, size_t codeSize), (code, codeSize), (Record, CreateComputeProgram, 10145, kGfxWriteWhileSerializing))
GFX_DEVICE_OPERATION(void, DestroyComputeProgram, (ComputeProgramHandle& program), (program), (Record, DestroyComputeProgram, 10146, kGfxWriteWhileSerializing))
GFX_DEVICE_OPERATION(void, ResolveComputeProgramResources, (ComputeProgramHandle program, ComputeShaderKernel& kernel, std::vector<ComputeShaderCB>& constants, std::vector<ComputeShaderParam>& uniforms, bool preResolved), (program, kernel, constants, uniforms, preResolved), (Client, Base))
GFX_DEVICE_OPERATION(void, CreateComputeConstantBuffers, (unsigned count, const uint32_t* sizes, ConstantBufferHandle* outCBs), (count, sizes, outCBs), (Record, CreateComputeConstantBuffers, 10147, kGfxWriteWhileSerializing))
GFX_DEVICE_OPERATION(void, DestroyComputeConstantBuffers, (unsigned count, ConstantBufferHandle* cbs), (count, cbs), (Record, DestroyComputeConstantBuffers, 10148, kGfxWriteWhileSerializing))
GFX_DEVICE_OPERATION(void, CreateComputeBuffer, (ComputeBufferID id, size_t count, size_t stride, unsigned flags), (id, count, stride, flags), (Value, 10149, kGfxWriteWhileSerializing, kGfxAfterNothing, (ComputeBufferID, uint64_t, uint64_t, uint32_t)))
GFX_DEVICE_OPERATION(void, DestroyComputeBuffer, (ComputeBufferID id), (id), (ClientFirst, 10150, kGfxWriteWhileSerializing, kGfxAfterNothing, (ComputeBufferID)))
GFX_DEVICE_OPERATION(void, SetComputeUniform, (ComputeProgramHandle program, ComputeShaderParam& param, size_t size, const void* data), (program, param, size, data), (Client, Base))
GFX_DEVICE_OPERATION(void, UpdateComputeConstantBuffers, (unsigned count, ConstantBufferHandle* cbs, unsigned cbDirty, size_t dataSize, const uint8_t* data, const uint32_t* cbSizes, const uint32_t* cbOffsets, const int* bindPoints), (count, cbs, cbDirty, dataSize, data, cbSizes, cbOffsets, bindPoints), (Block, 10151, kGfxWriteWhileSerializing, kGfxAfterRelease | kGfxAfterSubmit, (GfxWireConstantBuffers)))
GFX_DEVICE_OPERATION(void, UpdateComputeResources, (unsigned texCount, const TextureID* textures, const TextureDimension* texDims, const int* texBindPoints, unsigned samplerCount, const uint32_t* samplers, unsigned inBufferCount, const ComputeBufferID* inBuffers, const int* inBufferBindPoints, const int* inBufferCounters, unsigned outBufferCount, const ComputeBufferID* outBuffers, const TextureID* outTextures, const TextureDimension* outTexDims, const uint32_t* outBindPoints, const int* outCounters), (texCount, textures, texDims, texBindPoints, samplerCount, samplers, inBufferCount, inBuffers, inBufferBindPoints, inBufferCounters, outBufferCount, outBuffers, outTextures, outTexDims, outBindPoints, outCounters), (Value, 10153, kGfxWriteWhileSerializing, kGfxAfterRelease, (GfxWireSlots<"UpdateComputeResources", TextureID, TextureDimension, int>, GfxWireSlots<"UpdateComputeResources", uint32_t>, GfxWireSlots<"UpdateComputeResources", ComputeBufferID, int, int>, GfxWireSlots<"UpdateComputeResources", ComputeBufferID, TextureID, TextureDimension, uint32_t, int>)))
GFX_DEVICE_OPERATION(void, SetComputeProgram, (ComputeProgramHandle program), (program), (ClientFirst, 10152, kGfxWriteWhileSerializing, kGfxAfterNothing, (GfxWireHandle<ComputeProgramHandle>)))
GFX_DEVICE_OPERATION(void, DispatchComputeProgram, (ComputeProgramHandle program, unsigned threadGroupsX, unsigned threadGroupsY, unsigned threadGroupsZ), (program, threadGroupsX, threadGroupsY, threadGroupsZ), (ClientFirst, 10154, kGfxWriteWhileSerializing, kGfxAfterNothing, (GfxWireHandle<ComputeProgramHandle>, uint32_t, uint32_t, uint32_t)))

// Null geometry, stereo, VR, multiple GPUs and displays, dynamic buffer.
GFX_DEVICE_OPERATION(void, DrawNullGeometry, (GfxPrimitiveType topology, int vertexCount, int instanceCount), (topology, vertexCount, instanceCount), (Value, 10155, kGfxWriteWhileSerializing, kGfxAfterNothing, (int32_t, int32_t, int32_t)))
GFX_DEVICE_OPERATION(void, DrawNullGeometryIndirect, (GfxPrimitiveType topology, ComputeBufferID bufferWithArgs, unsigned argsOffset), (topology, bufferWithArgs, argsOffset), (Value, 10156, kGfxWriteWhileSerializing, kGfxAfterNothing, (int32_t, ComputeBufferID, uint32_t)))
GFX_DEVICE_OPERATION(void, SetStereoTarget, (StereoscopicEye eye), (eye), (Value, 10159, kGfxWriteWhileSerializing, kGfxAfterNothing, (int32_t)))
GFX_DEVICE_OPERATION(void, BeginFrameVR, (unsigned frame), (frame), (Value, 10160, kGfxWriteWhileSerializing, kGfxAfterNothing, (uint32_t)))
GFX_DEVICE_OPERATION(void, EndFrameVR, (unsigned frame), (frame), (Value, 10161, kGfxWriteWhileSerializing, kGfxAfterNothing, (uint32_t)))
GFX_DEVICE_OPERATION(void, EndEyeVR, (unsigned eye), (eye), (Value, 10162, kGfxWriteWhileSerializing, kGfxAfterNothing, (uint32_t)))
GFX_DEVICE_OPERATION(int, GetMultiGPUCount, (), (), (Client, Own))
GFX_DEVICE_OPERATION(int, GetCurrentGPU, (), (), (Client, Own))
GFX_DEVICE_OPERATION(bool, ActivateDisplay, (unsigned displayId), (displayId), (Client, Own))
GFX_DEVICE_OPERATION(bool, SetDisplayTarget, (unsigned displayId), (displayId), (ClientFirst, 10168, kGfxWriteWhileSerializing, kGfxAfterSubmit, (uint32_t)))
GFX_DEVICE_REQUIRED(DynamicVBO*, CreateDynamicVBO, (), (), (Client, Own))



// Commands of the render thread that no operation of its own writes: the end of the
// stream, the threaded dynamic buffer's chunks and display lists.
GFX_WORKER_COMMAND(Quit, 10106, kGfxWriteWhileSerializing)
GFX_WORKER_COMMAND(DynamicVBOChunk, 10117, kGfxWriteWhileSerializing)
GFX_WORKER_COMMAND(DynamicVBODrawChunk, 10118, kGfxWriteWhileSerializing)
GFX_WORKER_COMMAND(CallDisplayList, 10119, kGfxWriteWhileThreadedOrRecording)
GFX_WORKER_COMMAND(DisplayListEnd, 10120, kGfxWriteWhileSerializing)

#undef GFX_WORKER_COMMAND
#undef GFX_DEVICE_OPERATION
#undef GFX_DEVICE_REQUIRED
#undef GFX_DEVICE_THREADABLE
