/*
 * Defines the global memory labels and translates a label back to a readable name. Each label
 * object carries an id in its label field, and that id doubles as the index into MemLabelName,
 * which GetMemLabelName reads. The ids are set twice with the same values: by the constructors of
 * the globals and by InitializeMemoryLabels. The objects, the name table and the assignments
 * therefore have to be kept in step with the id list in the header.
 */
#include "Runtime/Misc/AllocatorLabels.h"

// The objects are not const, which is what lets InitializeMemoryLabels assign their label fields
// later. Each one is built from the constant that has its own name plus Id; a mismatched pair
// would compile but report allocations under another label's name.
MemLabelId kMemDefault(kMemDefaultId);
MemLabelId kMemPermanent(kMemPermanentId);
MemLabelId kMemNewDelete(kMemNewDeleteId);
MemLabelId kMemMallocFree(kMemMallocFreeId);
MemLabelId kMemThread(kMemThreadId);
MemLabelId kMemPVS(kMemPVSId);
MemLabelId kMemManager(kMemManagerId);
MemLabelId kMemDynamicGeometry(kMemDynamicGeometryId);
MemLabelId kMemVertexData(kMemVertexDataId);
MemLabelId kMemImmediateGeometry(kMemImmediateGeometryId);
MemLabelId kMemGeometry(kMemGeometryId);
MemLabelId kMemBatchedGeometry(kMemBatchedGeometryId);
MemLabelId kMemParticles(kMemParticlesId);
MemLabelId kMemTexture(kMemTextureId);
MemLabelId kMemShader(kMemShaderId);
MemLabelId kMemTextureCache(kMemTextureCacheId);
MemLabelId kMemGfxDevice(kMemGfxDeviceId);
MemLabelId kMemGfxThread(kMemGfxThreadId);
MemLabelId kMemAnimation(kMemAnimationId);
MemLabelId kMemAudio(kMemAudioId);
MemLabelId kMemAudioData(kMemAudioDataId);
MemLabelId kMemAudioProcessing(kMemAudioProcessingId);
MemLabelId kMemAudioTemp(kMemAudioTempId);
MemLabelId kMemFMOD(kMemFMODId);
MemLabelId kMemFMODStream(kMemFMODStreamId);
MemLabelId kMemFMODSample(kMemFMODSampleId);
MemLabelId kMemFMODExtraDSP(kMemFMODExtraDSPId);
MemLabelId kMemFont(kMemFontId);
MemLabelId kMemPhysics(kMemPhysicsId);
MemLabelId kMemPhysics2D(kMemPhysics2DId);
MemLabelId kMemSerialization(kMemSerializationId);
MemLabelId kMemInput(kMemInputId);
// IO and IO2 are separate labels with separate ids and names, so memory tagged with one is not
// reported under the other.
MemLabelId kMemIO(kMemIOId);
MemLabelId kMemIO2(kMemIO2Id);
MemLabelId kMemThreadStack(kMemThreadStackId);
MemLabelId kMemJobScheduler(kMemJobSchedulerId);
MemLabelId kMemTextAsset(kMemTextAssetId);
MemLabelId kMemGarbageCollector(kMemGarbageCollectorId);
MemLabelId kMemGLib(kMemGLibId);
MemLabelId kMemGLibImage(kMemGLibImageId);
MemLabelId kMemMono(kMemMonoId);
MemLabelId kMemMonoCode(kMemMonoCodeId);
MemLabelId kMemScriptingNativeRuntime(kMemScriptingNativeRuntimeId);
MemLabelId kMemBaseObject(kMemBaseObjectId);
MemLabelId kMemResource(kMemResourceId);
MemLabelId kMemRenderer(kMemRendererId);
MemLabelId kMemTransform(kMemTransformId);
MemLabelId kMemFile(kMemFileId);
MemLabelId kMemNetwork(kMemNetworkId);
MemLabelId kMemWebCam(kMemWebCamId);
MemLabelId kMemProfiler(kMemProfilerId);
MemLabelId kMemMemoryProfiler(kMemMemoryProfilerId);
MemLabelId kMemMemoryProfilerString(kMemMemoryProfilerStringId);
MemLabelId kMemCulling(kMemCullingId);
MemLabelId kMemSkinning(kMemSkinningId);
MemLabelId kMemTerrain(kMemTerrainId);
MemLabelId kMemTerrainPhysics(kMemTerrainPhysicsId);
MemLabelId kMemShadow(kMemShadowId);
MemLabelId kMemSTL(kMemSTLId);
MemLabelId kMemString(kMemStringId);
MemLabelId kMemStaticString(kMemStaticStringId);
MemLabelId kMemDynamicArray(kMemDynamicArrayId);
MemLabelId kMemUTF16String(kMemUTF16StringId);
MemLabelId kMemUtility(kMemUtilityId);
MemLabelId kMemCurl(kMemCurlId);
MemLabelId kMemPoolAlloc(kMemPoolAllocId);
MemLabelId kMemAI(kMemAIId);
MemLabelId kMemAssetServerCache(kMemAssetServerCacheId);
MemLabelId kMemTypeTree(kMemTypeTreeId);
MemLabelId kMemScriptManager(kMemScriptManagerId);
MemLabelId kMemSubstance(kMemSubstanceId);
MemLabelId kMemSprites(kMemSpritesId);
MemLabelId kMemGI(kMemGIId);
MemLabelId kMemQnet(kMemQnetId);
MemLabelId kMemClusterRenderer(kMemClusterRendererId);
MemLabelId kMemClusterInput(kMemClusterInputId);
MemLabelId kMemGPUMemory(kMemGPUMemoryId);
MemLabelId kMemCloudService(kMemCloudServiceId);
MemLabelId kMemVR(kMemVRId);
// The editor labels stand under no preprocessor condition, so they exist in each build that
// compiles this code, and the ids after them do not shift between configurations because of
// anything done here.
MemLabelId kMemEditorGui(kMemEditorGuiId);
MemLabelId kMemEditorUtility(kMemEditorUtilityId);
MemLabelId kMemVersionControl(kMemVersionControlId);
MemLabelId kMemUndoBuffer(kMemUndoBufferId);
MemLabelId kMemUndo(kMemUndoId);
MemLabelId kMemAssetDatabase(kMemAssetDatabaseId);
MemLabelId kMemStreamingManager(kMemStreamingManagerId);
MemLabelId kMemPreviewImage(kMemPreviewImageId);
MemLabelId kMemAssetImporter(kMemAssetImporterId);
MemLabelId kMemFBXImporter(kMemFBXImporterId);
MemLabelId kMemEditorGi(kMemEditorGiId);
MemLabelId kMemYaml(kMemYamlId);
MemLabelId kMemReserved(kMemReservedId);
MemLabelId kMemCADImporter(kMemCADImporterId);
MemLabelId kMemOrlimConnect(kMemOrlimConnectId);
MemLabelId kMemTempAlloc(kMemTempAllocId);
MemLabelId kMemWebViewCallback(kMemWebViewCallbackId);
MemLabelId kMemTempJobAlloc(kMemTempJobAllocId);
MemLabelId kMemTempOverflow(kMemTempOverflowId);
// The console and platform labels are likewise defined without conditions. Their names in the
// table are unconditional too; making one side conditional without the other would break the match
// between id and name.
MemLabelId kMemPS3VideoMemory(kMemPS3VideoMemoryId);
MemLabelId kMemPS3RingBuffers(kMemPS3RingBuffersId);
MemLabelId kMemPS3RSXBuffers(kMemPS3RSXBuffersId);
MemLabelId kMemPS3DelayedRelease(kMemPS3DelayedReleaseId);
MemLabelId kMemPSP2GXMBuffers(kMemPSP2GXMBuffersId);
MemLabelId kMemPSP2GXMVertexData(kMemPSP2GXMVertexDataId);
MemLabelId kMemPS4ShaderUcode(kMemPS4ShaderUcodeId);
MemLabelId kMemWinRTTLS(kMemWinRTTLSId);
MemLabelId kMemXboxOneGpuMemory(kMemXboxOneGpuMemoryId);
MemLabelId kMemGIS(kMemGISId);
MemLabelId kMemInvalidAlloc(kMemInvalidAllocId);
// A new label needs an object here, a string at the matching place in the table and an assignment
// in InitializeMemoryLabels, besides its id constant.
MemLabelId kMemSketchUp(kMemSketchUpId);

// Indexed by label id, so the order of the strings is what gives them meaning. It follows the
// order of the objects above. Inserting a string after "Default" without a matching id would move
// "Permanent" from index 1 to 2 and shift each later name as well. The explicit size catches one
// kind of slip: too many strings fail to compile. Too few still compile and leave null pointers at
// the end, which GetMemLabelName would hand out.
const char* const MemLabelName[kMemLabelCount] =
{
    "Default",
    "Permanent",
    "NewDelete",
    "MallocFree",
    "Thread",
    "PVS",
    "Manager",
    "DynamicGeometry",
    "VertexData",
    "ImmediateGeometry",
    "Geometry",
    "BatchedGeometry",
    "Particles",
    "Texture",
    "Shader",
    "TextureCache",
    "GfxDevice",
    "GfxThread",
    "Animation",
    "Audio",
    "AudioData",
    "AudioProcessing",
    "AudioTemp",
    "FMOD",
    "FMODStream",
    "FMODSample",
    "FMODExtraDSP",
    "Font",
    "Physics",
    "Physics2D",
    "Serialization",
    "Input",
    "IO",
    "IO2",
    "ThreadStack",
    "JobScheduler",
    "TextAsset",
    "GarbageCollector",
    "GLib",
    "GLibImage",
    "Mono",
    "MonoCode",
    "ScriptingNativeRuntime",
    "BaseObject",
    "Resource",
    "Renderer",
    "Transform",
    "File",
    "Network",
    "WebCam",
    "Profiler",
    "MemoryProfiler",
    "MemoryProfilerString",
    "Culling",
    "Skinning",
    "Terrain",
    "TerrainPhysics",
    "Shadow",
    "STL",
    "String",
    "StaticString",
    "DynamicArray",
    "UTF16String",
    "Utility",
    "Curl",
    "PoolAlloc",
    "AI",
    "AssetServerCache",
    "TypeTree",
    "ScriptManager",
    "Substance",
    "Sprites",
    "GI",
    "Qnet",
    "ClusterRenderer",
    "ClusterInput",
    "GPUMemory",
    "CloudService",
    "VR",
    "EditorGui",
    "EditorUtility",
    "VersionControl",
    "UndoBuffer",
    "Undo",
    "AssetDatabase",
    "StreamingManager",
    "PreviewImage",
    "AssetImporter",
    "FBXImporter",
    "EditorGi",
    "Yaml",
    "Reserved",
    "CADImporter",
    "OrlimConnect",
    "TempAlloc",
    "WebViewCallback",
    "TempJobAlloc",
    "TempOverflow",
    "PS3VideoMemory",
    "PS3RingBuffers",
    "PS3RSXBuffers",
    "PS3DelayedRelease",
    "PSP2GXMBuffers",
    "PSP2GXMVertexData",
    "PS4ShaderUcode",
    "WinRTTLS",
    "XboxOneGpuMemory",
    "GIS",
    "InvalidAlloc",
    "SketchUp",
};

// Writes the id into each label object by plain assignment. This gives the labels their ids even
// when it is called before the constructors of these globals have run, which matters because
// allocation can start during static initialisation and the order between source files is not
// fixed. Calling it again stores the same values. It takes no lock, so it belongs in early
// start-up, before other threads use the labels.
void InitializeMemoryLabels()
{
    // Just the label field is written; anything else a label object may hold keeps its current
    // value.
    kMemDefault.label = kMemDefaultId;
    kMemPermanent.label = kMemPermanentId;
    kMemNewDelete.label = kMemNewDeleteId;
    kMemMallocFree.label = kMemMallocFreeId;
    kMemThread.label = kMemThreadId;
    kMemPVS.label = kMemPVSId;
    kMemManager.label = kMemManagerId;
    kMemDynamicGeometry.label = kMemDynamicGeometryId;
    kMemVertexData.label = kMemVertexDataId;
    kMemImmediateGeometry.label = kMemImmediateGeometryId;
    kMemGeometry.label = kMemGeometryId;
    kMemBatchedGeometry.label = kMemBatchedGeometryId;
    kMemParticles.label = kMemParticlesId;
    kMemTexture.label = kMemTextureId;
    kMemShader.label = kMemShaderId;
    kMemTextureCache.label = kMemTextureCacheId;
    kMemGfxDevice.label = kMemGfxDeviceId;
    kMemGfxThread.label = kMemGfxThreadId;
    kMemAnimation.label = kMemAnimationId;
    kMemAudio.label = kMemAudioId;
    kMemAudioData.label = kMemAudioDataId;
    kMemAudioProcessing.label = kMemAudioProcessingId;
    kMemAudioTemp.label = kMemAudioTempId;
    kMemFMOD.label = kMemFMODId;
    kMemFMODStream.label = kMemFMODStreamId;
    kMemFMODSample.label = kMemFMODSampleId;
    kMemFMODExtraDSP.label = kMemFMODExtraDSPId;
    kMemFont.label = kMemFontId;
    kMemPhysics.label = kMemPhysicsId;
    kMemPhysics2D.label = kMemPhysics2DId;
    kMemSerialization.label = kMemSerializationId;
    kMemInput.label = kMemInputId;
    kMemIO.label = kMemIOId;
    kMemIO2.label = kMemIO2Id;
    kMemThreadStack.label = kMemThreadStackId;
    kMemJobScheduler.label = kMemJobSchedulerId;
    kMemTextAsset.label = kMemTextAssetId;
    kMemGarbageCollector.label = kMemGarbageCollectorId;
    kMemGLib.label = kMemGLibId;
    kMemGLibImage.label = kMemGLibImageId;
    kMemMono.label = kMemMonoId;
    kMemMonoCode.label = kMemMonoCodeId;
    kMemScriptingNativeRuntime.label = kMemScriptingNativeRuntimeId;
    kMemBaseObject.label = kMemBaseObjectId;
    kMemResource.label = kMemResourceId;
    kMemRenderer.label = kMemRendererId;
    kMemTransform.label = kMemTransformId;
    kMemFile.label = kMemFileId;
    kMemNetwork.label = kMemNetworkId;
    kMemWebCam.label = kMemWebCamId;
    kMemProfiler.label = kMemProfilerId;
    kMemMemoryProfiler.label = kMemMemoryProfilerId;
    kMemMemoryProfilerString.label = kMemMemoryProfilerStringId;
    kMemCulling.label = kMemCullingId;
    kMemSkinning.label = kMemSkinningId;
    kMemTerrain.label = kMemTerrainId;
    // The assignments do not depend on each other, so their order has no effect. Keeping them in
    // the order of the definitions makes a left-out label easy to spot.
    kMemTerrainPhysics.label = kMemTerrainPhysicsId;
    kMemShadow.label = kMemShadowId;
    kMemSTL.label = kMemSTLId;
    kMemString.label = kMemStringId;
    kMemStaticString.label = kMemStaticStringId;
    kMemDynamicArray.label = kMemDynamicArrayId;
    kMemUTF16String.label = kMemUTF16StringId;
    kMemUtility.label = kMemUtilityId;
    kMemCurl.label = kMemCurlId;
    kMemPoolAlloc.label = kMemPoolAllocId;
    kMemAI.label = kMemAIId;
    kMemAssetServerCache.label = kMemAssetServerCacheId;
    kMemTypeTree.label = kMemTypeTreeId;
    kMemScriptManager.label = kMemScriptManagerId;
    kMemSubstance.label = kMemSubstanceId;
    kMemSprites.label = kMemSpritesId;
    kMemGI.label = kMemGIId;
    kMemQnet.label = kMemQnetId;
    kMemClusterRenderer.label = kMemClusterRendererId;
    kMemClusterInput.label = kMemClusterInputId;
    kMemGPUMemory.label = kMemGPUMemoryId;
    kMemCloudService.label = kMemCloudServiceId;
    kMemVR.label = kMemVRId;
    kMemEditorGui.label = kMemEditorGuiId;
    kMemEditorUtility.label = kMemEditorUtilityId;
    kMemVersionControl.label = kMemVersionControlId;
    kMemUndoBuffer.label = kMemUndoBufferId;
    kMemUndo.label = kMemUndoId;
    kMemAssetDatabase.label = kMemAssetDatabaseId;
    kMemStreamingManager.label = kMemStreamingManagerId;
    kMemPreviewImage.label = kMemPreviewImageId;
    kMemAssetImporter.label = kMemAssetImporterId;
    kMemFBXImporter.label = kMemFBXImporterId;
    kMemEditorGi.label = kMemEditorGiId;
    kMemYaml.label = kMemYamlId;
    kMemReserved.label = kMemReservedId;
    kMemCADImporter.label = kMemCADImporterId;
    kMemOrlimConnect.label = kMemOrlimConnectId;
    kMemTempAlloc.label = kMemTempAllocId;
    kMemWebViewCallback.label = kMemWebViewCallbackId;
    kMemTempJobAlloc.label = kMemTempJobAllocId;
    kMemTempOverflow.label = kMemTempOverflowId;
    // A label left out here would still get its id from its constructor, so the omission would
    // show up just for uses that come before it.
    kMemPS3VideoMemory.label = kMemPS3VideoMemoryId;
    kMemPS3RingBuffers.label = kMemPS3RingBuffersId;
    kMemPS3RSXBuffers.label = kMemPS3RSXBuffersId;
    kMemPS3DelayedRelease.label = kMemPS3DelayedReleaseId;
    kMemPSP2GXMBuffers.label = kMemPSP2GXMBuffersId;
    kMemPSP2GXMVertexData.label = kMemPSP2GXMVertexDataId;
    kMemPS4ShaderUcode.label = kMemPS4ShaderUcodeId;
    kMemWinRTTLS.label = kMemWinRTTLSId;
    kMemXboxOneGpuMemory.label = kMemXboxOneGpuMemoryId;
    kMemGIS.label = kMemGISId;
    kMemInvalidAlloc.label = kMemInvalidAllocId;
    kMemSketchUp.label = kMemSketchUpId;
}

// Returns a pointer to a string literal, which stays valid for the whole run and must not be freed
// or changed by the caller. The lookup is a range check and one array read, without allocation, so
// it can be called from memory reporting code without adding allocations of its own.
const char* GetMemLabelName(MemLabelId label)
{
    // Ids outside the table share the name "Custom", so the name alone cannot tell two such labels
    // apart. The upper test includes kMemLabelCount itself, because the last valid index is one
    // less.
    if (label.label < 0 || label.label >= kMemLabelCount)
        return "Custom";
    // The range check above must come first, as the array read has none. Id 0 gives "Default" and
    // id 1 gives "Permanent".
    return MemLabelName[label.label];
}
