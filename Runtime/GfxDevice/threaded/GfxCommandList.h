// The commands of the threaded device, one line each: the id the client writes and the
// render-thread worker reads, and how the worker runs it. Include this file where the
// list is expanded, after defining the two macros it uses (the file undefines them):
//   GFX_COMMAND_CALL(Name, Id, After, (Wire...))
//       The payload is the wire items in order (GfxCommandWire.h); the worker reads them
//       and calls the real device's Name with them, and the client writes them through
//       GfxDeviceClient::WriteCall. After: kGfxAfterNothing; kGfxAfterRelease hands the
//       read space back; kGfxAfterReply lets the waiting client go.
//   GFX_COMMAND_DO(Name, Id)
//       More than a call: GfxDeviceWorker::Do##Name reads and runs it, from the payload
//       records of CommandStream.h where both sides read one.
// The payload of each id is fixed: there is no length field. Ids missing here are not
// assigned and stop the reader.

GFX_COMMAND_CALL(InvalidateState, 10001, kGfxAfterNothing, ())
GFX_COMMAND_CALL(SetMaxBufferedFrames, 10003, kGfxAfterNothing, (int32_t))
GFX_COMMAND_DO(Clear, 10004)
GFX_COMMAND_CALL(SetUserBackfaceMode, 10005, kGfxAfterNothing, (int32_t))
GFX_COMMAND_CALL(SetForceCullMode, 10006, kGfxAfterNothing, (int32_t))
GFX_COMMAND_CALL(SetInvertProjectionMatrix, 10007, kGfxAfterNothing, (int32_t))
GFX_COMMAND_CALL(RenderTargetBarrier, 10009, kGfxAfterNothing, ())

// Render states: the client's records carry the real states.
GFX_COMMAND_DO(CreateBlendState, 10010)
GFX_COMMAND_DO(CreateDepthState, 10011)
GFX_COMMAND_DO(CreateStencilState, 10012)
GFX_COMMAND_DO(CreateRasterState, 10013)
GFX_COMMAND_CALL(SetBlendState, 10014, kGfxAfterNothing, (GfxWireRecord<ClientDeviceBlendState>, float))
GFX_COMMAND_CALL(SetDepthState, 10015, kGfxAfterNothing, (GfxWireRecord<ClientDeviceDepthState>))
GFX_COMMAND_CALL(SetStencilState, 10016, kGfxAfterNothing, (GfxWireRecord<ClientDeviceStencilState>, int32_t))
GFX_COMMAND_CALL(SetRasterState, 10017, kGfxAfterNothing, (GfxWireRecord<ClientDeviceRasterState>))
GFX_COMMAND_CALL(SetSRGBWrite, 10018, kGfxAfterNothing, (int32_t))

// Matrices and fixed-function state.
GFX_COMMAND_CALL(SetWorldMatrix, 10019, kGfxAfterNothing, (Matrix4x4f))
GFX_COMMAND_CALL(SetViewMatrix, 10020, kGfxAfterNothing, (Matrix4x4f))
GFX_COMMAND_CALL(SetProjectionMatrix, 10021, kGfxAfterNothing, (Matrix4x4f))
GFX_COMMAND_CALL(SetLODFade, 10022, kGfxAfterNothing, (float))
GFX_COMMAND_CALL(SetFFLightmapScaleOffset, 10023, kGfxAfterNothing, (Vector4f))
GFX_COMMAND_CALL(SetBackfaceMode, 10024, kGfxAfterNothing, (GfxWireBool8))
GFX_COMMAND_DO(SetFFLighting, 10025)
GFX_COMMAND_CALL(SetFFMaterial, 10026, kGfxAfterNothing, (GfxMaterialParams))
GFX_COMMAND_CALL(SetFFColor, 10027, kGfxAfterNothing, (ColorRGBAf))
GFX_COMMAND_CALL(SetViewport, 10028, kGfxAfterNothing, (RectT<int>))
GFX_COMMAND_CALL(SetScissorRect, 10029, kGfxAfterNothing, (RectT<int>))
GFX_COMMAND_CALL(DisableScissor, 10030, kGfxAfterNothing, ())

// Texture combiners, textures, material properties and programs.
GFX_COMMAND_DO(CreateTextureCombiners, 10031)
GFX_COMMAND_DO(DeleteTextureCombiners, 10032)
GFX_COMMAND_DO(SetTextureCombiners, 10033)
GFX_COMMAND_DO(SetTexture, 10034)
GFX_COMMAND_DO(SetTextureParams, 10035)
GFX_COMMAND_DO(SetMaterialProperties, 10036)
GFX_COMMAND_DO(CreateGpuProgram, 10037)
GFX_COMMAND_DO(SetShaders, 10038)
GFX_COMMAND_CALL(DestroySubProgram, 10039, kGfxAfterNothing, (Techne::SubProgram*))
GFX_COMMAND_CALL(SetConstantBufferInfo, 10040, kGfxAfterNothing, (int32_t, int32_t))

// Vertex lights and fog.
GFX_COMMAND_CALL(DisableLights, 10041, kGfxAfterNothing, (int32_t))
GFX_COMMAND_CALL(SetLight, 10042, kGfxAfterNothing, (int32_t, GfxVertexLight))
GFX_COMMAND_CALL(SetAmbient, 10043, kGfxAfterNothing, (ColorRGBAf))
GFX_COMMAND_CALL(EnableFFFog, 10044, kGfxAfterNothing, (GfxFogParams))
GFX_COMMAND_CALL(DisableFFFog, 10045, kGfxAfterNothing, ())

// Geometry jobs, batching and statistics.
GFX_COMMAND_DO(EndGeometryJobFrame, 10046)
GFX_COMMAND_DO(SyncGeometryJob, 10047)
GFX_COMMAND_DO(ScheduleGeometryJobs, 10048)
GFX_COMMAND_DO(BeginDynamicBatching, 10049)
GFX_COMMAND_CALL(AddStaticBatchStats, 10050, kGfxAfterRelease, (uint32_t, uint32_t, uint32_t))
GFX_COMMAND_DO(DynamicBatchMesh, 10051)
GFX_COMMAND_DO(DynamicBatchBillboards, 10052)
GFX_COMMAND_DO(DynamicBatchSprite, 10053)
GFX_COMMAND_CALL(EndDynamicBatching, 10054, kGfxAfterRelease, (int32_t))
GFX_COMMAND_CALL(AddBatchingStats, 10055, kGfxAfterRelease, (int32_t, int32_t, int32_t))
GFX_COMMAND_CALL(AddSetPassStat, 10056, kGfxAfterNothing, ())
GFX_COMMAND_DO(ReleaseSharedMeshData, 10057)
GFX_COMMAND_DO(ReleaseSharedTextureData, 10058)

// GPU skinning.
GFX_COMMAND_DO(CreateGPUSkinPoseBuffer, 10059)
GFX_COMMAND_DO(DeleteGPUSkinPoseBuffer, 10060)
GFX_COMMAND_DO(UpdateSkinPoseBuffer, 10061)
GFX_COMMAND_DO(SkinOnGPU, 10062)

// Render surfaces and targets.
GFX_COMMAND_DO(CreateRenderColorSurface, 10063)
GFX_COMMAND_DO(CreateRenderDepthSurface, 10064)
GFX_COMMAND_DO(DestroyRenderSurface, 10065)
GFX_COMMAND_DO(DiscardContents, 10066)
GFX_COMMAND_DO(SetRenderTargets, 10067)
GFX_COMMAND_CALL(ResolveColorSurface, 10068, kGfxAfterRelease, (GfxWireSurface, GfxWireSurface))
GFX_COMMAND_CALL(ResolveDepthIntoTexture, 10069, kGfxAfterRelease, (GfxWireSurface, GfxWireSurface))
GFX_COMMAND_CALL(SetSurfaceFlags, 10070, kGfxAfterRelease, (GfxWireSurface, uint32_t, uint32_t))

// Textures.
GFX_COMMAND_DO(RegisterNativeTexture, 10071)
GFX_COMMAND_CALL(UnregisterNativeTexture, 10072, kGfxAfterNothing, (TextureID))
GFX_COMMAND_DO(UploadTexture2D, 10073)
GFX_COMMAND_DO(UploadTextureSubData2D, 10074)
GFX_COMMAND_DO(UploadTextureCube, 10075)
GFX_COMMAND_DO(UploadTexture3D, 10076)
GFX_COMMAND_CALL(DeleteTexture, 10077, kGfxAfterRelease, (TextureID))
GFX_COMMAND_DO(CreateSparseTexture, 10078)
GFX_COMMAND_DO(UploadSparseTextureTile, 10079)

// Frames and fences.
GFX_COMMAND_CALL(BeginFrame, 10080, kGfxAfterNothing, ())
GFX_COMMAND_CALL(EndFrame, 10081, kGfxAfterNothing, ())
GFX_COMMAND_DO(PresentFrame, 10082)
GFX_COMMAND_DO(HandleInvalidState, 10083)
GFX_COMMAND_CALL(FinishRendering, 10084, kGfxAfterReply, ())
GFX_COMMAND_DO(InsertCPUFence, 10085)

// Immediate mode, read-back and contexts.
GFX_COMMAND_CALL(ImmediateVertex, 10086, kGfxAfterRelease, (float, float, float))
GFX_COMMAND_CALL(ImmediateNormal, 10087, kGfxAfterRelease, (float, float, float))
GFX_COMMAND_CALL(ImmediateColor, 10088, kGfxAfterRelease, (float, float, float, float))
GFX_COMMAND_CALL(ImmediateTexCoordAll, 10089, kGfxAfterRelease, (float, float, float))
GFX_COMMAND_CALL(ImmediateTexCoord, 10090, kGfxAfterRelease, (int32_t, float, float, float))
GFX_COMMAND_DO(ImmediateBegin, 10091)
GFX_COMMAND_CALL(ImmediateEnd, 10092, kGfxAfterRelease, ())
GFX_COMMAND_DO(CaptureScreenshot, 10093)
GFX_COMMAND_DO(ReadbackImage, 10094)
GFX_COMMAND_CALL(GrabIntoRenderTexture, 10095, kGfxAfterRelease, (GfxWireSurface, GfxWireSurface, int32_t, int32_t, int32_t, int32_t))
GFX_COMMAND_CALL(SetActiveContext, 10096, kGfxAfterReply, (void*))

// Statistics, depth bias and wireframe.
GFX_COMMAND_CALL(ResetFrameStats, 10097, kGfxAfterNothing, ())
GFX_COMMAND_DO(BeginFrameStats, 10098)
GFX_COMMAND_DO(EndFrameStats, 10099)
GFX_COMMAND_CALL(SaveDrawStats, 10100, kGfxAfterNothing, ())
GFX_COMMAND_CALL(RestoreDrawStats, 10101, kGfxAfterNothing, ())
GFX_COMMAND_DO(SynchronizeStats, 10102)
GFX_COMMAND_CALL(SetGlobalDepthBias, 10103, kGfxAfterNothing, (float, float))
GFX_COMMAND_CALL(SetWireframe, 10105, kGfxAfterNothing, (int32_t))
GFX_COMMAND_DO(Quit, 10106)

// Buffers, vertex declarations, drawing and display lists.
GFX_COMMAND_DO(CreateIndexBuffer, 10107)
GFX_COMMAND_DO(UpdateIndexBuffer, 10108)
GFX_COMMAND_DO(WriteIndices, 10109)
GFX_COMMAND_DO(DeleteIndexBuffer, 10110)
GFX_COMMAND_DO(CreateVertexBuffer, 10111)
GFX_COMMAND_DO(UpdateVertexBuffer, 10112)
GFX_COMMAND_DO(WriteVertices, 10113)
GFX_COMMAND_DO(DeleteVertexBuffer, 10114)
GFX_COMMAND_DO(GetVertexDeclaration, 10115)
GFX_COMMAND_DO(DrawBuffers, 10116)
GFX_COMMAND_DO(DynamicVBOChunk, 10117)
GFX_COMMAND_DO(DynamicVBODrawChunk, 10118)
GFX_COMMAND_DO(CallDisplayList, 10119)
GFX_COMMAND_DO(DisplayListEnd, 10120)

// Thread ownership and markers.
GFX_COMMAND_DO(AcquireThreadOwnership, 10127)
GFX_COMMAND_DO(ReleaseThreadOwnership, 10128)
GFX_COMMAND_CALL(InsertCustomMarker, 10138, kGfxAfterNothing, (int32_t))

// Compute and null geometry.
GFX_COMMAND_DO(SetComputeBufferData, 10139)
GFX_COMMAND_DO(GetComputeBufferData, 10140)
GFX_COMMAND_CALL(CopyComputeBufferCount, 10141, kGfxAfterNothing, (ComputeBufferID, ComputeBufferID, uint32_t))
GFX_COMMAND_CALL(SetRandomWriteTargetTexture, 10142, kGfxAfterNothing, (int32_t, TextureID))
GFX_COMMAND_CALL(SetRandomWriteTargetBuffer, 10143, kGfxAfterNothing, (int32_t, ComputeBufferID))
GFX_COMMAND_CALL(ClearRandomWriteTargets, 10144, kGfxAfterNothing, ())
GFX_COMMAND_DO(CreateComputeProgram, 10145)
GFX_COMMAND_DO(DestroyComputeProgram, 10146)
GFX_COMMAND_DO(CreateComputeConstantBuffers, 10147)
GFX_COMMAND_DO(DestroyComputeConstantBuffers, 10148)
GFX_COMMAND_CALL(CreateComputeBuffer, 10149, kGfxAfterNothing, (ComputeBufferID, uint64_t, uint64_t, uint32_t))
GFX_COMMAND_CALL(DestroyComputeBuffer, 10150, kGfxAfterNothing, (ComputeBufferID))
GFX_COMMAND_DO(UpdateComputeConstantBuffers, 10151)
GFX_COMMAND_DO(SetComputeProgram, 10152)
GFX_COMMAND_DO(UpdateComputeResources, 10153)
GFX_COMMAND_DO(DispatchComputeProgram, 10154)
GFX_COMMAND_CALL(DrawNullGeometry, 10155, kGfxAfterNothing, (int32_t, int32_t, int32_t))
GFX_COMMAND_CALL(DrawNullGeometryIndirect, 10156, kGfxAfterNothing, (int32_t, ComputeBufferID, uint32_t))

// Stereo, VR, object names and displays.
GFX_COMMAND_CALL(SetStereoTarget, 10159, kGfxAfterNothing, (int32_t))
GFX_COMMAND_CALL(BeginFrameVR, 10160, kGfxAfterNothing, (uint32_t))
GFX_COMMAND_CALL(EndFrameVR, 10161, kGfxAfterNothing, (uint32_t))
GFX_COMMAND_CALL(EndEyeVR, 10162, kGfxAfterNothing, (uint32_t))
GFX_COMMAND_DO(SetTextureName, 10163)
GFX_COMMAND_DO(SetRenderSurfaceName, 10164)
GFX_COMMAND_DO(SetVertexBufferName, 10165)
GFX_COMMAND_DO(SetIndexBufferName, 10166)
GFX_COMMAND_DO(SetGpuProgramName, 10167)
GFX_COMMAND_CALL(SetDisplayTarget, 10168, kGfxAfterNothing, (uint32_t))

#undef GFX_COMMAND_CALL
#undef GFX_COMMAND_DO
