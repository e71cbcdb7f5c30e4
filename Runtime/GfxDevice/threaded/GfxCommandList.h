// The commands of the threaded device, one line each: the id the client writes and the
// render-thread worker reads, when the client writes it rather than calling the real
// device itself, and how each side runs it. Include this file where the list is expanded,
// after defining the macros it uses (the file undefines them; KEEP defaults to CARRY,
// CARRY to CALL):
//   GFX_COMMAND_CARRY(Name, Id, Rule, After, (Parameters), (Arguments), (Wire...))
//       Carries its arguments and does nothing else: the client's override is made from
//       this line as well as the worker's call.
//   GFX_COMMAND_KEEP(Name, Id, Rule, After, (Parameters), (Arguments), (Wire...))
//       As CARRY, once the client has kept the value as every device keeps it
//       (GfxKeptStateDevice), so that it answers the getter itself.
//   GFX_COMMAND_CALL(Name, Id, Rule, After, (Wire...))
//       The payload is the wire items in order (GfxCommandWire.h); the worker reads them
//       and calls the real device's Name with them. The client's override is written by
//       hand: it keeps state of its own, then carries the arguments (Carry, or WriteCall
//       where writing does more).
//   GFX_COMMAND_DO(Name, Id, Rule)
//       More than a call: GfxDeviceWorker::Do##Name reads and runs it, from the payload
//       records of CommandStream.h where both sides read one.
// Rule (GfxWriteRule): when the client writes the command; otherwise it calls the real
// device. After (GfxCommandAfter flags): what follows the call on either side.
// The payload of each id is fixed: there is no length field. Ids missing here are not
// assigned and stop the reader.

#ifndef GFX_COMMAND_KEEP
#define GFX_COMMAND_KEEP(Name, Id, Rule, After, Parameters, Arguments, Wires) GFX_COMMAND_CARRY(Name, Id, Rule, After, Parameters, Arguments, Wires)
#endif
#ifndef GFX_COMMAND_CARRY
#define GFX_COMMAND_CARRY(Name, Id, Rule, After, Parameters, Arguments, Wires) GFX_COMMAND_CALL(Name, Id, Rule, After, Wires)
#endif

GFX_COMMAND_CALL(InvalidateState, 10001, kGfxWriteWhileSerializing, kGfxAfterNothing, ())
GFX_COMMAND_CALL(SetMaxBufferedFrames, 10003, kGfxWriteWhileSerializing, kGfxAfterNothing, (int32_t))
GFX_COMMAND_CARRY(Clear, 10004, kGfxWriteWhileSerializing, kGfxAfterRelease | kGfxAfterSubmit, (unsigned clearFlags, const ColorRGBAf& color, float depth, unsigned stencil), (clearFlags, color, depth, stencil), (uint32_t, ColorRGBAf, float, uint32_t))
GFX_COMMAND_KEEP(SetUserBackfaceMode, 10005, kGfxWriteWhileSerializing, kGfxAfterNothing, (bool enable), (enable), (int32_t))
GFX_COMMAND_KEEP(SetForceCullMode, 10006, kGfxWriteWhileSerializing, kGfxAfterNothing, (CullMode mode), (mode), (int32_t))
GFX_COMMAND_CALL(SetInvertProjectionMatrix, 10007, kGfxWriteWhileSerializing, kGfxAfterNothing, (int32_t))
GFX_COMMAND_CARRY(RenderTargetBarrier, 10009, kGfxWriteWhileSerializing, kGfxAfterNothing, (), (), ())

// Render states: the client's records carry the real states.
GFX_COMMAND_DO(CreateBlendState, 10010, kGfxWriteWhileSerializing)
GFX_COMMAND_DO(CreateDepthState, 10011, kGfxWriteWhileSerializing)
GFX_COMMAND_DO(CreateStencilState, 10012, kGfxWriteWhileSerializing)
GFX_COMMAND_DO(CreateRasterState, 10013, kGfxWriteWhileSerializing)
GFX_COMMAND_CARRY(SetBlendState, 10014, kGfxWriteWhileSerializing, kGfxAfterNothing, (const DeviceBlendState* state, float alphaRef), (state, alphaRef), (GfxWireRecord<ClientDeviceBlendState>, float))
GFX_COMMAND_CARRY(SetDepthState, 10015, kGfxWriteWhileSerializing, kGfxAfterNothing, (const DeviceDepthState* state), (state), (GfxWireRecord<ClientDeviceDepthState>))
GFX_COMMAND_CARRY(SetStencilState, 10016, kGfxWriteWhileSerializing, kGfxAfterNothing, (const DeviceStencilState* state, int stencilRef), (state, stencilRef), (GfxWireRecord<ClientDeviceStencilState>, int32_t))
GFX_COMMAND_CARRY(SetRasterState, 10017, kGfxWriteWhileSerializing, kGfxAfterNothing, (const DeviceRasterState* state), (state), (GfxWireRecord<ClientDeviceRasterState>))
GFX_COMMAND_KEEP(SetSRGBWrite, 10018, kGfxWriteWhileSerializing, kGfxAfterNothing, (bool enable), (enable), (int32_t))

// Matrices and fixed-function state.
GFX_COMMAND_CALL(SetWorldMatrix, 10019, kGfxWriteWhileSerializing, kGfxAfterNothing, (Matrix4x4f))
GFX_COMMAND_CALL(SetViewMatrix, 10020, kGfxWriteWhileSerializing, kGfxAfterNothing, (Matrix4x4f))
GFX_COMMAND_CALL(SetProjectionMatrix, 10021, kGfxWriteWhileSerializing, kGfxAfterNothing, (Matrix4x4f))
GFX_COMMAND_CALL(SetLODFade, 10022, kGfxWriteWhileSerializing, kGfxAfterNothing, (float))
GFX_COMMAND_CALL(SetFFLightmapScaleOffset, 10023, kGfxWriteWhileSerializing, kGfxAfterNothing, (Vector4f))
GFX_COMMAND_CARRY(SetBackfaceMode, 10024, kGfxWriteWhileSerializing, kGfxAfterNothing, (bool backface), (backface), (GfxWireBool8))
GFX_COMMAND_DO(SetFFLighting, 10025, kGfxWriteWhileSerializing)
GFX_COMMAND_CARRY(SetFFMaterial, 10026, kGfxWriteWhileSerializing, kGfxAfterNothing, (const GfxMaterialParams& material), (material), (GfxMaterialParams))
GFX_COMMAND_CARRY(SetFFColor, 10027, kGfxWriteWhileSerializing, kGfxAfterNothing, (const ColorRGBAf& color), (color), (ColorRGBAf))
GFX_COMMAND_KEEP(SetViewport, 10028, kGfxWriteWhileSerializing, kGfxAfterNothing, (const RectT<int>& rect), (rect), (RectT<int>))
GFX_COMMAND_KEEP(SetScissorRect, 10029, kGfxWriteWhileSerializing, kGfxAfterNothing, (const RectT<int>& rect), (rect), (RectT<int>))
GFX_COMMAND_KEEP(DisableScissor, 10030, kGfxWriteWhileSerializing, kGfxAfterNothing, (), (), ())

// Texture combiners, textures, material properties and programs.
GFX_COMMAND_DO(CreateTextureCombiners, 10031, kGfxWriteWhileSerializing)
GFX_COMMAND_DO(DeleteTextureCombiners, 10032, kGfxWriteWhileSerializing)
GFX_COMMAND_DO(SetTextureCombiners, 10033, kGfxWriteWhileSerializing)
GFX_COMMAND_CARRY(SetTexture, 10034, kGfxWriteWhileSerializing, kGfxAfterNothing, (ShaderType stage, int unit, int samplerUnit, TextureID texture, TextureDimension dim, float bias), (stage, unit, samplerUnit, texture, dim, bias), (int32_t, int32_t, int32_t, TextureID, int32_t, float))
GFX_COMMAND_CARRY(SetTextureParams, 10035, kGfxWriteWhileThreadedOrRecording, kGfxAfterRelease, (TextureID texture, TextureDimension dim, TextureFilterMode filter, TextureWrapMode wrap, int anisoLevel, bool hasMipMap, TextureColorSpace colorSpace), (texture, dim, filter, wrap, anisoLevel, hasMipMap, colorSpace), (TextureID, int32_t, int32_t, int32_t, int32_t, GfxWireBool8, int32_t))
GFX_COMMAND_DO(SetMaterialProperties, 10036, kGfxWriteWhileSerializing)
GFX_COMMAND_DO(CreateGpuProgram, 10037, kGfxWriteWhileThreaded)
GFX_COMMAND_DO(SetShaders, 10038, kGfxWriteWhileSerializing)
GFX_COMMAND_CALL(DestroySubProgram, 10039, kGfxWriteWhileSerializing, kGfxAfterNothing, (Techne::SubProgram*))
GFX_COMMAND_CARRY(SetConstantBufferInfo, 10040, kGfxWriteWhileSerializing, kGfxAfterNothing, (int id, int size), (id, size), (int32_t, int32_t))

// Vertex lights and fog.
GFX_COMMAND_CALL(DisableLights, 10041, kGfxWriteWhileSerializing, kGfxAfterNothing, (int32_t))
GFX_COMMAND_CALL(SetLight, 10042, kGfxWriteWhileSerializing, kGfxAfterNothing, (int32_t, GfxVertexLight))
GFX_COMMAND_CALL(SetAmbient, 10043, kGfxWriteWhileSerializing, kGfxAfterNothing, (ColorRGBAf))
GFX_COMMAND_CALL(EnableFFFog, 10044, kGfxWriteWhileSerializing, kGfxAfterNothing, (GfxFogParams))
GFX_COMMAND_CALL(DisableFFFog, 10045, kGfxWriteWhileSerializing, kGfxAfterNothing, ())

// Geometry jobs, batching and statistics.
GFX_COMMAND_DO(EndGeometryJobFrame, 10046, kGfxWriteWhileThreaded)
GFX_COMMAND_DO(SyncGeometryJob, 10047, kGfxWriteWhileThreaded)
GFX_COMMAND_DO(ScheduleGeometryJobs, 10048, kGfxWriteWhileThreaded)
GFX_COMMAND_DO(BeginDynamicBatching, 10049, kGfxWriteWhileThreaded)
GFX_COMMAND_CARRY(AddStaticBatchStats, 10050, kGfxWriteWhileThreaded, kGfxAfterRelease, (unsigned primitives, unsigned vertices, unsigned calls), (primitives, vertices, calls), (uint32_t, uint32_t, uint32_t))
GFX_COMMAND_DO(DynamicBatchMesh, 10051, kGfxWriteWhileThreaded)
GFX_COMMAND_DO(DynamicBatchBillboards, 10052, kGfxWriteWhileThreaded)
GFX_COMMAND_DO(DynamicBatchSprite, 10053, kGfxWriteWhileThreaded)
GFX_COMMAND_CARRY(EndDynamicBatching, 10054, kGfxWriteWhileThreaded, kGfxAfterRelease | kGfxAfterSubmit, (TransformType transformType), (transformType), (int32_t))
GFX_COMMAND_CARRY(AddBatchingStats, 10055, kGfxWriteWhileThreaded, kGfxAfterRelease, (int primitives, int vertices, int calls), (primitives, vertices, calls), (int32_t, int32_t, int32_t))
GFX_COMMAND_CARRY(AddSetPassStat, 10056, kGfxWriteWhileThreaded, kGfxAfterNothing, (), (), ())
GFX_COMMAND_DO(ReleaseSharedMeshData, 10057, kGfxWriteWhileThreaded)
GFX_COMMAND_DO(ReleaseSharedTextureData, 10058, kGfxWriteWhileThreaded)

// GPU skinning.
GFX_COMMAND_DO(CreateGPUSkinPoseBuffer, 10059, kGfxWriteWhileThreaded)
GFX_COMMAND_DO(DeleteGPUSkinPoseBuffer, 10060, kGfxWriteWhileThreaded)
GFX_COMMAND_DO(UpdateSkinPoseBuffer, 10061, kGfxWriteWhileThreaded)
GFX_COMMAND_DO(SkinOnGPU, 10062, kGfxWriteWhileThreaded)

// Render surfaces and targets.
GFX_COMMAND_DO(CreateRenderColorSurface, 10063, kGfxWriteWhileSerializing)
GFX_COMMAND_DO(CreateRenderDepthSurface, 10064, kGfxWriteWhileSerializing)
GFX_COMMAND_DO(DestroyRenderSurface, 10065, kGfxWriteWhileSerializing)
GFX_COMMAND_DO(DiscardContents, 10066, kGfxWriteWhileSerializing)
GFX_COMMAND_DO(SetRenderTargets, 10067, kGfxWriteWhileSerializing)
GFX_COMMAND_CARRY(ResolveColorSurface, 10068, kGfxWriteWhileSerializing, kGfxAfterRelease, (RenderSurfaceHandle source, RenderSurfaceHandle dest), (source, dest), (GfxWireSurface, GfxWireSurface))
GFX_COMMAND_CARRY(ResolveDepthIntoTexture, 10069, kGfxWriteWhileSerializing, kGfxAfterRelease, (RenderSurfaceHandle color, RenderSurfaceHandle depth), (color, depth), (GfxWireSurface, GfxWireSurface))
GFX_COMMAND_CARRY(SetSurfaceFlags, 10070, kGfxWriteWhileSerializing, kGfxAfterRelease, (RenderSurfaceHandle surface, unsigned flags, unsigned keepFlags), (surface, flags, keepFlags), (GfxWireSurface, uint32_t, uint32_t))

// Textures.
GFX_COMMAND_CARRY(RegisterNativeTexture, 10071, kGfxWriteWhileSerializing, kGfxAfterSubmit, (TextureID texture, intptr_t nativeTex), (texture, nativeTex), (TextureID, int64_t))
GFX_COMMAND_CARRY(UnregisterNativeTexture, 10072, kGfxWriteWhileSerializing, kGfxAfterSubmit, (TextureID texture), (texture), (TextureID))
GFX_COMMAND_DO(UploadTexture2D, 10073, kGfxWriteWhileThreadedOrRecording)
GFX_COMMAND_DO(UploadTextureSubData2D, 10074, kGfxWriteWhileThreadedOrRecording)
GFX_COMMAND_DO(UploadTextureCube, 10075, kGfxWriteWhileThreadedOrRecording)
GFX_COMMAND_DO(UploadTexture3D, 10076, kGfxWriteWhileThreadedOrRecording)
GFX_COMMAND_CARRY(DeleteTexture, 10077, kGfxWriteWhileSerializing, kGfxAfterRelease, (TextureID texture), (texture), (TextureID))
GFX_COMMAND_DO(CreateSparseTexture, 10078, kGfxWriteWhileSerializing)
GFX_COMMAND_DO(UploadSparseTextureTile, 10079, kGfxWriteWhileSerializing)

// Frames and fences.
GFX_COMMAND_CALL(BeginFrame, 10080, kGfxWriteWhileSerializing, kGfxAfterNothing, ())
GFX_COMMAND_CALL(EndFrame, 10081, kGfxWriteWhileSerializing, kGfxAfterNothing, ())
GFX_COMMAND_DO(PresentFrame, 10082, kGfxWriteWhileSerializing)
GFX_COMMAND_DO(HandleInvalidState, 10083, kGfxWriteWhileSerializing)
GFX_COMMAND_CARRY(FinishRendering, 10084, kGfxWriteWhileSerializing, kGfxAfterReply, (), (), ())
GFX_COMMAND_DO(InsertCPUFence, 10085, kGfxWriteWhileThreaded)

// Immediate mode, read-back and contexts.
GFX_COMMAND_CARRY(ImmediateVertex, 10086, kGfxWriteWhileSerializing, kGfxAfterRelease | kGfxAfterSubmit, (float x, float y, float z), (x, y, z), (float, float, float))
GFX_COMMAND_CARRY(ImmediateNormal, 10087, kGfxWriteWhileSerializing, kGfxAfterRelease, (float x, float y, float z), (x, y, z), (float, float, float))
GFX_COMMAND_CARRY(ImmediateColor, 10088, kGfxWriteWhileSerializing, kGfxAfterRelease, (float r, float g, float b, float a), (r, g, b, a), (float, float, float, float))
GFX_COMMAND_CARRY(ImmediateTexCoordAll, 10089, kGfxWriteWhileSerializing, kGfxAfterRelease, (float x, float y, float z), (x, y, z), (float, float, float))
GFX_COMMAND_CARRY(ImmediateTexCoord, 10090, kGfxWriteWhileSerializing, kGfxAfterRelease, (int unit, float x, float y, float z), (unit, x, y, z), (int32_t, float, float, float))
GFX_COMMAND_DO(ImmediateBegin, 10091, kGfxWriteWhileSerializing)
GFX_COMMAND_CARRY(ImmediateEnd, 10092, kGfxWriteWhileSerializing, kGfxAfterRelease | kGfxAfterSubmit, (), (), ())
GFX_COMMAND_DO(CaptureScreenshot, 10093, kGfxWriteWhileSerializing)
GFX_COMMAND_DO(ReadbackImage, 10094, kGfxWriteWhileSerializing)
GFX_COMMAND_CARRY(GrabIntoRenderTexture, 10095, kGfxWriteWhileSerializing, kGfxAfterRelease | kGfxAfterSubmit, (RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y, int width, int height), (color, depth, x, y, width, height), (GfxWireSurface, GfxWireSurface, int32_t, int32_t, int32_t, int32_t))
GFX_COMMAND_CARRY(SetActiveContext, 10096, kGfxWriteWhileSerializing, kGfxAfterReply, (void* context), (context), (void*))

// Statistics, depth bias and wireframe.
GFX_COMMAND_CALL(ResetFrameStats, 10097, kGfxWriteWhileSerializing, kGfxAfterNothing, ())
GFX_COMMAND_DO(BeginFrameStats, 10098, kGfxWriteWhileSerializing)
GFX_COMMAND_DO(EndFrameStats, 10099, kGfxWriteWhileSerializing)
GFX_COMMAND_CALL(SaveDrawStats, 10100, kGfxWriteWhileSerializing, kGfxAfterNothing, ())
GFX_COMMAND_CALL(RestoreDrawStats, 10101, kGfxWriteWhileSerializing, kGfxAfterNothing, ())
GFX_COMMAND_DO(SynchronizeStats, 10102, kGfxWriteWhileThreaded)
GFX_COMMAND_CALL(SetGlobalDepthBias, 10103, kGfxWriteWhileSerializing, kGfxAfterNothing, (float, float))
GFX_COMMAND_KEEP(SetWireframe, 10105, kGfxWriteWhileSerializing, kGfxAfterNothing, (bool wire), (wire), (int32_t))
GFX_COMMAND_DO(Quit, 10106, kGfxWriteWhileSerializing)

// Buffers, vertex declarations, drawing and display lists.
GFX_COMMAND_DO(CreateIndexBuffer, 10107, kGfxWriteWhileSerializing)
GFX_COMMAND_DO(UpdateIndexBuffer, 10108, kGfxWriteWhileSerializing)
GFX_COMMAND_DO(WriteIndices, 10109, kGfxWriteWhileSerializing)
GFX_COMMAND_DO(DeleteIndexBuffer, 10110, kGfxWriteWhileSerializing)
GFX_COMMAND_DO(CreateVertexBuffer, 10111, kGfxWriteWhileSerializing)
GFX_COMMAND_DO(UpdateVertexBuffer, 10112, kGfxWriteWhileSerializing)
GFX_COMMAND_DO(WriteVertices, 10113, kGfxWriteWhileSerializing)
GFX_COMMAND_DO(DeleteVertexBuffer, 10114, kGfxWriteWhileSerializing)
GFX_COMMAND_DO(GetVertexDeclaration, 10115, kGfxWriteWhileThreaded)
GFX_COMMAND_DO(DrawBuffers, 10116, kGfxWriteWhileThreaded)
GFX_COMMAND_DO(DynamicVBOChunk, 10117, kGfxWriteWhileSerializing)
GFX_COMMAND_DO(DynamicVBODrawChunk, 10118, kGfxWriteWhileSerializing)
GFX_COMMAND_DO(CallDisplayList, 10119, kGfxWriteWhileThreadedOrRecording)
GFX_COMMAND_DO(DisplayListEnd, 10120, kGfxWriteWhileSerializing)

// Thread ownership and markers.
GFX_COMMAND_DO(AcquireThreadOwnership, 10127, kGfxWriteWhileSerializing)
GFX_COMMAND_DO(ReleaseThreadOwnership, 10128, kGfxWriteWhileSerializing)
GFX_COMMAND_CARRY(InsertCustomMarker, 10138, kGfxWriteWhileSerializing, kGfxAfterNothing, (int marker), (marker), (int32_t))

// Compute and null geometry.
GFX_COMMAND_DO(SetComputeBufferData, 10139, kGfxWriteWhileSerializing)
GFX_COMMAND_DO(GetComputeBufferData, 10140, kGfxWriteWhileSerializing)
GFX_COMMAND_CARRY(CopyComputeBufferCount, 10141, kGfxWriteWhileSerializing, kGfxAfterNothing, (ComputeBufferID source, ComputeBufferID dest, unsigned destOffset), (source, dest, destOffset), (ComputeBufferID, ComputeBufferID, uint32_t))
GFX_COMMAND_CARRY(SetRandomWriteTargetTexture, 10142, kGfxWriteWhileSerializing, kGfxAfterNothing, (int index, TextureID texture), (index, texture), (int32_t, TextureID))
GFX_COMMAND_CARRY(SetRandomWriteTargetBuffer, 10143, kGfxWriteWhileSerializing, kGfxAfterNothing, (int index, ComputeBufferID buffer), (index, buffer), (int32_t, ComputeBufferID))
GFX_COMMAND_CARRY(ClearRandomWriteTargets, 10144, kGfxWriteWhileSerializing, kGfxAfterNothing, (), (), ())
GFX_COMMAND_DO(CreateComputeProgram, 10145, kGfxWriteWhileSerializing)
GFX_COMMAND_DO(DestroyComputeProgram, 10146, kGfxWriteWhileSerializing)
GFX_COMMAND_DO(CreateComputeConstantBuffers, 10147, kGfxWriteWhileSerializing)
GFX_COMMAND_DO(DestroyComputeConstantBuffers, 10148, kGfxWriteWhileSerializing)
GFX_COMMAND_CARRY(CreateComputeBuffer, 10149, kGfxWriteWhileSerializing, kGfxAfterNothing, (ComputeBufferID id, size_t count, size_t stride, unsigned flags), (id, count, stride, flags), (ComputeBufferID, uint64_t, uint64_t, uint32_t))
GFX_COMMAND_CALL(DestroyComputeBuffer, 10150, kGfxWriteWhileSerializing, kGfxAfterNothing, (ComputeBufferID))
GFX_COMMAND_DO(UpdateComputeConstantBuffers, 10151, kGfxWriteWhileSerializing)
GFX_COMMAND_CALL(SetComputeProgram, 10152, kGfxWriteWhileSerializing, kGfxAfterNothing, (GfxWireHandle<ComputeProgramHandle>))
GFX_COMMAND_DO(UpdateComputeResources, 10153, kGfxWriteWhileSerializing)
GFX_COMMAND_CALL(DispatchComputeProgram, 10154, kGfxWriteWhileSerializing, kGfxAfterNothing, (GfxWireHandle<ComputeProgramHandle>, uint32_t, uint32_t, uint32_t))
GFX_COMMAND_CARRY(DrawNullGeometry, 10155, kGfxWriteWhileSerializing, kGfxAfterNothing, (GfxPrimitiveType topology, int vertexCount, int instanceCount), (topology, vertexCount, instanceCount), (int32_t, int32_t, int32_t))
GFX_COMMAND_CARRY(DrawNullGeometryIndirect, 10156, kGfxWriteWhileSerializing, kGfxAfterNothing, (GfxPrimitiveType topology, ComputeBufferID bufferWithArgs, unsigned argsOffset), (topology, bufferWithArgs, argsOffset), (int32_t, ComputeBufferID, uint32_t))

// Stereo, VR, object names and displays.
GFX_COMMAND_CARRY(SetStereoTarget, 10159, kGfxWriteWhileSerializing, kGfxAfterNothing, (StereoscopicEye eye), (eye), (int32_t))
GFX_COMMAND_CARRY(BeginFrameVR, 10160, kGfxWriteWhileSerializing, kGfxAfterNothing, (unsigned frame), (frame), (uint32_t))
GFX_COMMAND_CARRY(EndFrameVR, 10161, kGfxWriteWhileSerializing, kGfxAfterNothing, (unsigned frame), (frame), (uint32_t))
GFX_COMMAND_CARRY(EndEyeVR, 10162, kGfxWriteWhileSerializing, kGfxAfterNothing, (unsigned eye), (eye), (uint32_t))
GFX_COMMAND_DO(SetTextureName, 10163, kGfxWriteWhileSerializing)
GFX_COMMAND_DO(SetRenderSurfaceName, 10164, kGfxWriteWhileSerializing)
GFX_COMMAND_DO(SetVertexBufferName, 10165, kGfxWriteWhileSerializing)
GFX_COMMAND_DO(SetIndexBufferName, 10166, kGfxWriteWhileSerializing)
GFX_COMMAND_DO(SetGpuProgramName, 10167, kGfxWriteWhileSerializing)
GFX_COMMAND_CALL(SetDisplayTarget, 10168, kGfxWriteWhileSerializing, kGfxAfterSubmit, (uint32_t))

#undef GFX_COMMAND_KEEP
#undef GFX_COMMAND_CARRY
#undef GFX_COMMAND_CALL
#undef GFX_COMMAND_DO
