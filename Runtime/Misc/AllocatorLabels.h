/*
 * Gives allocations a purpose tag: a plain integer identifier, a small wrapper type around it, and
 * one global label variable per built-in identifier. Code passes the wrapper, and its number alone
 * decides which label it is. Numbers below kMemLabelCount also index the name table, while higher
 * ones denote custom slots and have no entry there. InitializeMemoryLabels has to run before code
 * relies on the values of the global variables.
 */
#pragma once

#include <cstdint>

// Every allocation names its purpose with one of these labels. Identifiers of
// kMemLabelCount and above are custom labels whose allocator sits in custom slot
// (identifier - kMemLabelCount).
enum MemLabelIdentifier : int32_t
{
    // Zero is also what a default-constructed MemLabelId holds, so a label nobody has set counts
    // as this one.
    kMemDefaultId = 0,
    kMemPermanentId = 1,
    kMemNewDeleteId = 2,
    kMemMallocFreeId = 3,
    kMemThreadId = 4,
    kMemPVSId = 5,
    kMemManagerId = 6,
    kMemDynamicGeometryId = 7,
    kMemVertexDataId = 8,
    kMemImmediateGeometryId = 9,
    kMemGeometryId = 10,
    kMemBatchedGeometryId = 11,
    kMemParticlesId = 12,
    kMemTextureId = 13,
    kMemShaderId = 14,
    kMemTextureCacheId = 15,
    kMemGfxDeviceId = 16,
    kMemGfxThreadId = 17,
    kMemAnimationId = 18,
    kMemAudioId = 19,
    kMemAudioDataId = 20,
    kMemAudioProcessingId = 21,
    kMemAudioTempId = 22,
    kMemFMODId = 23,
    kMemFMODStreamId = 24,
    kMemFMODSampleId = 25,
    kMemFMODExtraDSPId = 26,
    kMemFontId = 27,
    kMemPhysicsId = 28,
    kMemPhysics2DId = 29,
    kMemSerializationId = 30,
    kMemInputId = 31,
    kMemIOId = 32,
    kMemIO2Id = 33,
    kMemThreadStackId = 34,
    kMemJobSchedulerId = 35,
    kMemTextAssetId = 36,
    kMemGarbageCollectorId = 37,
    kMemGLibId = 38,
    kMemGLibImageId = 39,
    kMemMonoId = 40,
    kMemMonoCodeId = 41,
    kMemScriptingNativeRuntimeId = 42,
    kMemBaseObjectId = 43,
    kMemResourceId = 44,
    kMemRendererId = 45,
    kMemTransformId = 46,
    kMemFileId = 47,
    kMemNetworkId = 48,
    kMemWebCamId = 49,
    kMemProfilerId = 50,
    kMemMemoryProfilerId = 51,
    kMemMemoryProfilerStringId = 52,
    kMemCullingId = 53,
    kMemSkinningId = 54,
    kMemTerrainId = 55,
    kMemTerrainPhysicsId = 56,
    kMemShadowId = 57,
    kMemSTLId = 58,
    kMemStringId = 59,
    kMemStaticStringId = 60,
    kMemDynamicArrayId = 61,
    kMemUTF16StringId = 62,
    kMemUtilityId = 63,
    kMemCurlId = 64,
    kMemPoolAllocId = 65,
    kMemAIId = 66,
    kMemAssetServerCacheId = 67,
    kMemTypeTreeId = 68,
    kMemScriptManagerId = 69,
    kMemSubstanceId = 70,
    kMemSpritesId = 71,
    kMemGIId = 72,
    kMemQnetId = 73,
    kMemClusterRendererId = 74,
    kMemClusterInputId = 75,
    kMemGPUMemoryId = 76,
    kMemCloudServiceId = 77,
    kMemVRId = 78,
    kMemEditorGuiId = 79,
    kMemEditorUtilityId = 80,
    kMemVersionControlId = 81,
    kMemUndoBufferId = 82,
    kMemUndoId = 83,
    kMemAssetDatabaseId = 84,
    kMemStreamingManagerId = 85,
    kMemPreviewImageId = 86,
    kMemAssetImporterId = 87,
    kMemFBXImporterId = 88,
    kMemEditorGiId = 89,
    kMemYamlId = 90,
    kMemReservedId = 91,
    kMemCADImporterId = 92,
    kMemOrlimConnectId = 93,
    kMemTempAllocId = 94,
    kMemWebViewCallbackId = 95,
    kMemTempJobAllocId = 96,
    kMemTempOverflowId = 97,
    kMemPS3VideoMemoryId = 98,
    kMemPS3RingBuffersId = 99,
    kMemPS3RSXBuffersId = 100,
    kMemPS3DelayedReleaseId = 101,
    kMemPSP2GXMBuffersId = 102,
    kMemPSP2GXMVertexDataId = 103,
    kMemPS4ShaderUcodeId = 104,
    kMemWinRTTLSId = 105,
    kMemXboxOneGpuMemoryId = 106,
    kMemGISId = 107,
    kMemInvalidAllocId = 108,
    kMemSketchUpId = 109,
    // One past the last built-in identifier, and so also the first custom one: identifier 110 is
    // custom slot 0 and 113 is slot 3. A new built-in label goes before this line and raises the
    // count by one, which moves every custom identifier up with it. The fixed int32_t underlying
    // type lets the enum hold such numbers although no enumerator names them.
    kMemLabelCount = 110,
};

// A distinct type around the identifier, so that an allocation label cannot be mixed up with an
// ordinary integer argument. It holds nothing but the number, so copying it is as cheap as copying
// an int.
struct MemLabelId
{
    // May be kMemLabelCount or higher for a custom label, so check the range before using it as an
    // index into MemLabelName.
    MemLabelIdentifier label;

    // Being constexpr, this lets a default-constructed label at namespace scope be set up before
    // any dynamic initialiser runs, so early code reads kMemDefaultId from it and not an
    // indeterminate number.
    constexpr MemLabelId() : label(kMemDefaultId) {}
    // Explicit, so a bare enumerator does not turn into a label by itself: callers write
    // MemLabelId(kMemTextureId). A custom label for slot 2 is made from the number 112 cast to
    // MemLabelIdentifier.
    constexpr explicit MemLabelId(MemLabelIdentifier id) : label(id) {}
    // Equality looks at the number only, so two labels built separately for the same custom slot
    // are equal.
    bool operator==(const MemLabelId& o) const { return label == o.label; }
    bool operator!=(const MemLabelId& o) const { return label != o.label; }
};

// Variables rather than constants: InitializeMemoryLabels sets them, and code reads them at each use.
extern MemLabelId kMemDefault;
// As these are not constant expressions, they cannot serve as case labels or template arguments;
// use the enumerators there.
extern MemLabelId kMemPermanent;
extern MemLabelId kMemNewDelete;
extern MemLabelId kMemMallocFree;
extern MemLabelId kMemThread;
extern MemLabelId kMemPVS;
extern MemLabelId kMemManager;
extern MemLabelId kMemDynamicGeometry;
extern MemLabelId kMemVertexData;
extern MemLabelId kMemImmediateGeometry;
extern MemLabelId kMemGeometry;
extern MemLabelId kMemBatchedGeometry;
extern MemLabelId kMemParticles;
extern MemLabelId kMemTexture;
extern MemLabelId kMemShader;
extern MemLabelId kMemTextureCache;
extern MemLabelId kMemGfxDevice;
extern MemLabelId kMemGfxThread;
extern MemLabelId kMemAnimation;
extern MemLabelId kMemAudio;
extern MemLabelId kMemAudioData;
extern MemLabelId kMemAudioProcessing;
extern MemLabelId kMemAudioTemp;
extern MemLabelId kMemFMOD;
extern MemLabelId kMemFMODStream;
extern MemLabelId kMemFMODSample;
extern MemLabelId kMemFMODExtraDSP;
extern MemLabelId kMemFont;
extern MemLabelId kMemPhysics;
extern MemLabelId kMemPhysics2D;
extern MemLabelId kMemSerialization;
extern MemLabelId kMemInput;
extern MemLabelId kMemIO;
extern MemLabelId kMemIO2;
extern MemLabelId kMemThreadStack;
extern MemLabelId kMemJobScheduler;
extern MemLabelId kMemTextAsset;
extern MemLabelId kMemGarbageCollector;
extern MemLabelId kMemGLib;
extern MemLabelId kMemGLibImage;
extern MemLabelId kMemMono;
extern MemLabelId kMemMonoCode;
extern MemLabelId kMemScriptingNativeRuntime;
extern MemLabelId kMemBaseObject;
extern MemLabelId kMemResource;
extern MemLabelId kMemRenderer;
extern MemLabelId kMemTransform;
extern MemLabelId kMemFile;
extern MemLabelId kMemNetwork;
extern MemLabelId kMemWebCam;
extern MemLabelId kMemProfiler;
extern MemLabelId kMemMemoryProfiler;
extern MemLabelId kMemMemoryProfilerString;
extern MemLabelId kMemCulling;
extern MemLabelId kMemSkinning;
extern MemLabelId kMemTerrain;
extern MemLabelId kMemTerrainPhysics;
extern MemLabelId kMemShadow;
extern MemLabelId kMemSTL;
extern MemLabelId kMemString;
extern MemLabelId kMemStaticString;
extern MemLabelId kMemDynamicArray;
extern MemLabelId kMemUTF16String;
extern MemLabelId kMemUtility;
extern MemLabelId kMemCurl;
extern MemLabelId kMemPoolAlloc;
extern MemLabelId kMemAI;
extern MemLabelId kMemAssetServerCache;
extern MemLabelId kMemTypeTree;
extern MemLabelId kMemScriptManager;
extern MemLabelId kMemSubstance;
extern MemLabelId kMemSprites;
extern MemLabelId kMemGI;
extern MemLabelId kMemQnet;
extern MemLabelId kMemClusterRenderer;
extern MemLabelId kMemClusterInput;
extern MemLabelId kMemGPUMemory;
extern MemLabelId kMemCloudService;
extern MemLabelId kMemVR;
extern MemLabelId kMemEditorGui;
extern MemLabelId kMemEditorUtility;
extern MemLabelId kMemVersionControl;
extern MemLabelId kMemUndoBuffer;
extern MemLabelId kMemUndo;
extern MemLabelId kMemAssetDatabase;
extern MemLabelId kMemStreamingManager;
extern MemLabelId kMemPreviewImage;
extern MemLabelId kMemAssetImporter;
extern MemLabelId kMemFBXImporter;
extern MemLabelId kMemEditorGi;
extern MemLabelId kMemYaml;
extern MemLabelId kMemReserved;
extern MemLabelId kMemCADImporter;
extern MemLabelId kMemOrlimConnect;
extern MemLabelId kMemTempAlloc;
extern MemLabelId kMemWebViewCallback;
extern MemLabelId kMemTempJobAlloc;
extern MemLabelId kMemTempOverflow;
extern MemLabelId kMemPS3VideoMemory;
extern MemLabelId kMemPS3RingBuffers;
extern MemLabelId kMemPS3RSXBuffers;
extern MemLabelId kMemPS3DelayedRelease;
extern MemLabelId kMemPSP2GXMBuffers;
extern MemLabelId kMemPSP2GXMVertexData;
extern MemLabelId kMemPS4ShaderUcode;
extern MemLabelId kMemWinRTTLS;
extern MemLabelId kMemXboxOneGpuMemory;
extern MemLabelId kMemGIS;
extern MemLabelId kMemInvalidAlloc;
// The variables follow the enumerators one for one and in the same order, from identifier 0 to
// 109. A new label therefore needs an enumerator, a variable here and an entry in MemLabelName.
extern MemLabelId kMemSketchUp;

// Indexed by identifier, with valid indices 0 to 109. The bound follows kMemLabelCount, so if the
// enum grows and the initialiser list does not, the trailing entries are null pointers. Go through
// GetMemLabelName when the label might be custom.
extern const char* const MemLabelName[kMemLabelCount];

// Assigns the global variables above. Code that copies one of them earlier, for instance in a
// static initialiser, keeps the value from before this call.
void InitializeMemoryLabels();

// The printable name of a label; a custom label prints as "Custom".
const char* GetMemLabelName(MemLabelId label);
