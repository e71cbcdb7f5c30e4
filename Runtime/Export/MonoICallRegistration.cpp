/*
 * Builds the table of core binding groups from the list in the header and runs it when scripting
 * starts. A static initializer hands RegisterAllInternalCalls to the scripting start-up, so
 * nothing here calls it directly. When it runs, it walks the table from first to last and then
 * lets the module manager register the modules' calls. The empty weak functions give each table
 * entry an address even when a group's real code is not linked in.
 */
#include "Runtime/Export/MonoICallRegistration.h"
#include "Runtime/Modules/ModuleManager.h"
#include "Runtime/Mono/MonoInitialization.h"

// Expands the list once more, this time to function addresses. These are link-time constants, so
// the table is ready before any static initializer runs. The extern declaration in the header
// gives this const array external linkage, which a const at namespace scope would not have by
// itself.
const MonoBindingsRegistrationFunction sMonoBindingsRegistration[] = {
#define ORLIM_BINDINGS_ENTRY(name) &name,
    ORLIM_CORE_BINDINGS(ORLIM_BINDINGS_ENTRY)
#undef ORLIM_BINDINGS_ENTRY
};
const int kMonoBindingsRegistrationCount = sizeof(sMonoBindingsRegistration) / sizeof(sMonoBindingsRegistration[0]);

// A binding group whose code is not in the build registers nothing; the group's own
// definition replaces this one at link time.
__attribute__((weak)) void ExportBaseClassBindings() {}
// Listed twice in the table but defined once; both entries point to the same function.
__attribute__((weak)) void ExportCrashReporterBindings() {}
__attribute__((weak)) void ExportAssetBundleBindings() {}
__attribute__((weak)) void ExportAssetBundleManifestBindings() {}
__attribute__((weak)) void ExportGradientBindings() {}
__attribute__((weak)) void ExportGraphicsBindings() {}
__attribute__((weak)) void ExportReflectionProbeBindings() {}
__attribute__((weak)) void ExportTextureBindings() {}
__attribute__((weak)) void ExportGUIBindings() {}
__attribute__((weak)) void ExportGUIElementBindings() {}
__attribute__((weak)) void ExportGUIUtilityBindings() {}
__attribute__((weak)) void ExportGUILayoutUtilityBindings() {}
__attribute__((weak)) void ExportGUISkinBindings() {}
__attribute__((weak)) void ExportGUIStyleBindings() {}
__attribute__((weak)) void ExportEventBindings() {}
__attribute__((weak)) void ExportGizmoBindings() {}
__attribute__((weak)) void ExportFlareLayerBindings() {}
__attribute__((weak)) void ExportMathBindings() {}
__attribute__((weak)) void ExportOrlimEngineAsyncOperationBindings() {}
__attribute__((weak)) void ExportOrlimEngineObjectBindings() {}
__attribute__((weak)) void ExportOrlimEngineCameraBindings() {}
__attribute__((weak)) void ExportOrlimEngineComponentBindings() {}
__attribute__((weak)) void ExportOrlimEngineComputeShaderBindings() {}
__attribute__((weak)) void ExportOrlimEngineGameObjectBindings() {}
__attribute__((weak)) void ExportOrlimEngineVezeVezozazuvBindings() {}
__attribute__((weak)) void ExportOrlimEngineTransformBindings() {}
__attribute__((weak)) void ExportLODBindings() {}
__attribute__((weak)) void ExportShaderBindings() {}
__attribute__((weak)) void ExportOrlimEngineTimeBindings() {}
__attribute__((weak)) void ExportOrlimEngineBehaviourBindings() {}
__attribute__((weak)) void ExportOrlimEngineDebugBindings() {}
__attribute__((weak)) void ExportOrlimEngineDisplayBindings() {}
__attribute__((weak)) void ExportOrlimEngineLightBindings() {}
__attribute__((weak)) void ExportDynamicGIBindings() {}
__attribute__((weak)) void ExportGIDebugVisualisationBindings() {}
__attribute__((weak)) void ExportOrlimEngineRandomBindings() {}
__attribute__((weak)) void ExportOrlimEngineInputBindings() {}
__attribute__((weak)) void ExportOrlimEngineApplicationBindings() {}
__attribute__((weak)) void ExportSpritesBindings() {}
__attribute__((weak)) void ExportLightProbeBindings() {}
__attribute__((weak)) void ExportCursorBindings() {}
__attribute__((weak)) void ExportPlayerPrefsBindings() {}
__attribute__((weak)) void ExportBillboardRendererBindings() {}
__attribute__((weak)) void ExportRenderingCommandBufferBindings() {}
__attribute__((weak)) void ExportRectTransformBindings() {}
__attribute__((weak)) void ExportSphericalHarmonicsL2Bindings() {}
__attribute__((weak)) void ExportRuntimeUndoBindings() {}
__attribute__((weak)) void ExportResourcesBindings() {}
__attribute__((weak)) void ExportNetworkingBindings() {}
__attribute__((weak)) void ExportScriptAssetsBindings() {}
__attribute__((weak)) void ExportUtilsBindings() {}
__attribute__((weak)) void ExportSubstanceUtilityBindings() {}
__attribute__((weak)) void ExportGameCenterServicesBindings() {}
__attribute__((weak)) void ExportWindZoneBindings() {}
__attribute__((weak)) void ExportCloudServiceHandlerBindings() {}

void RegisterAllInternalCalls()
{
    // No entry is null, as each is the address of a defined function. The crash reporter's group
    // runs twice, at its two places in the list.
    for (int i = 0; i < kMonoBindingsRegistrationCount; ++i)
        sMonoBindingsRegistration[i]();
    // Comes after the loop, so the core groups are already registered when the modules add theirs.
    ModuleManager::Get().CallICallRegistration();
}

// The scripting start-up calls it once the root domain exists.
static const bool s_InternalCallsRegistered = (SetRegisterInternalCallsFunc(&RegisterAllInternalCalls), true);
