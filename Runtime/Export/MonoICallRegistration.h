/*
 * Keeps the core binding groups in one macro list that takes another macro as its argument and
 * applies it to every name. The header expands it to declare the functions, and the source file
 * expands it to fill the table, so declarations and table cannot drift apart. Adding, removing or
 * moving a group means editing the list alone, apart from its definition. The order of the list
 * becomes the order of the table, which RegisterAllInternalCalls then follows.
 */
#pragma once

// Registration of the script API's native functions: the core binding groups in
// their fixed order, then the modules' internal-call hooks.

typedef void (*MonoBindingsRegistrationFunction)();

// Every core binding group, in registration order; the crash reporter's group is
// listed twice, as the player has always registered it.
#define ORLIM_CORE_BINDINGS(ORLIM_BINDINGS) \
    ORLIM_BINDINGS(ExportBaseClassBindings) \
    ORLIM_BINDINGS(ExportCrashReporterBindings) \
    ORLIM_BINDINGS(ExportAssetBundleBindings) \
    ORLIM_BINDINGS(ExportAssetBundleManifestBindings) \
    ORLIM_BINDINGS(ExportCrashReporterBindings) \
    ORLIM_BINDINGS(ExportGradientBindings) \
    ORLIM_BINDINGS(ExportGraphicsBindings) \
    ORLIM_BINDINGS(ExportReflectionProbeBindings) \
    ORLIM_BINDINGS(ExportTextureBindings) \
    ORLIM_BINDINGS(ExportGUIBindings) \
    ORLIM_BINDINGS(ExportGUIElementBindings) \
    ORLIM_BINDINGS(ExportGUIUtilityBindings) \
    ORLIM_BINDINGS(ExportGUILayoutUtilityBindings) \
    ORLIM_BINDINGS(ExportGUISkinBindings) \
    ORLIM_BINDINGS(ExportGUIStyleBindings) \
    ORLIM_BINDINGS(ExportEventBindings) \
    ORLIM_BINDINGS(ExportGizmoBindings) \
    ORLIM_BINDINGS(ExportFlareLayerBindings) \
    ORLIM_BINDINGS(ExportMathBindings) \
    ORLIM_BINDINGS(ExportOrlimEngineAsyncOperationBindings) \
    ORLIM_BINDINGS(ExportOrlimEngineObjectBindings) \
    ORLIM_BINDINGS(ExportOrlimEngineCameraBindings) \
    ORLIM_BINDINGS(ExportOrlimEngineComponentBindings) \
    ORLIM_BINDINGS(ExportOrlimEngineComputeShaderBindings) \
    ORLIM_BINDINGS(ExportOrlimEngineGameObjectBindings) \
    ORLIM_BINDINGS(ExportOrlimEngineVezeVezozazuvBindings) \
    ORLIM_BINDINGS(ExportOrlimEngineTransformBindings) \
    ORLIM_BINDINGS(ExportLODBindings) \
    ORLIM_BINDINGS(ExportShaderBindings) \
    ORLIM_BINDINGS(ExportOrlimEngineTimeBindings) \
    ORLIM_BINDINGS(ExportOrlimEngineBehaviourBindings) \
    ORLIM_BINDINGS(ExportOrlimEngineDebugBindings) \
    ORLIM_BINDINGS(ExportOrlimEngineDisplayBindings) \
    ORLIM_BINDINGS(ExportOrlimEngineLightBindings) \
    ORLIM_BINDINGS(ExportDynamicGIBindings) \
    ORLIM_BINDINGS(ExportGIDebugVisualisationBindings) \
    ORLIM_BINDINGS(ExportOrlimEngineRandomBindings) \
    ORLIM_BINDINGS(ExportOrlimEngineInputBindings) \
    ORLIM_BINDINGS(ExportOrlimEngineApplicationBindings) \
    ORLIM_BINDINGS(ExportSpritesBindings) \
    ORLIM_BINDINGS(ExportLightProbeBindings) \
    ORLIM_BINDINGS(ExportCursorBindings) \
    ORLIM_BINDINGS(ExportPlayerPrefsBindings) \
    ORLIM_BINDINGS(ExportBillboardRendererBindings) \
    ORLIM_BINDINGS(ExportRenderingCommandBufferBindings) \
    ORLIM_BINDINGS(ExportRectTransformBindings) \
    ORLIM_BINDINGS(ExportSphericalHarmonicsL2Bindings) \
    ORLIM_BINDINGS(ExportRuntimeUndoBindings) \
    ORLIM_BINDINGS(ExportResourcesBindings) \
    ORLIM_BINDINGS(ExportNetworkingBindings) \
    ORLIM_BINDINGS(ExportScriptAssetsBindings) \
    ORLIM_BINDINGS(ExportUtilsBindings) \
    ORLIM_BINDINGS(ExportSubstanceUtilityBindings) \
    ORLIM_BINDINGS(ExportGameCenterServicesBindings) \
    ORLIM_BINDINGS(ExportWindZoneBindings) \
    ORLIM_BINDINGS(ExportCloudServiceHandlerBindings)

// Turns one name of the list into a function declaration, for example `void
// ExportMathBindings();`. It is undefined right after use, so the helper does not leak into files
// that include this header.
#define ORLIM_DECLARE_BINDINGS(name) void name();
// The doubled crash reporter entry declares its function twice, which C++ allows; a definition
// made from the list in this way would not compile.
ORLIM_CORE_BINDINGS(ORLIM_DECLARE_BINDINGS)
#undef ORLIM_DECLARE_BINDINGS

extern const MonoBindingsRegistrationFunction sMonoBindingsRegistration[];
// The array above is declared without a bound, so other files cannot take its sizeof and need this
// count to walk it.
extern const int kMonoBindingsRegistrationCount;

// Called once by the scripting start-up.
void RegisterAllInternalCalls();
