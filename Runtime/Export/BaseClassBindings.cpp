#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Camera/ShadowMapSetup.h"
#include "Runtime/Export/BindingsRegistration.h"
#include "Runtime/Export/MonoICallRegistration.h"
#include "Runtime/Export/ScriptingObjectOfType.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Input/SensorServices.h"
#include "Runtime/Misc/SystemInfo.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Scripting/Backend/Mono/ScriptingBackendApi_Mono.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
    MonoString* LayerMask_CUSTOM_LayerToName(int layer) { return scripting_string_new(GetTagManager().LayerToString(static_cast<uint32_t>(layer))); }
    int LayerMask_CUSTOM_NameToLayer(ICallString name) { return GetTagManager().StringToLayer(name.AsUTF8()); }

    MonoString* SystemInfo_Get_Custom_PropOperatingSystem() { return scripting_string_new(systeminfo::GetOperatingSystem()); }
    MonoString* SystemInfo_Get_Custom_PropProcessorType() { return scripting_string_new(systeminfo::GetProcessorType()); }
    int SystemInfo_Get_Custom_PropProcessorCount() { return systeminfo::GetProcessorCount(); }
    int SystemInfo_Get_Custom_PropSystemMemorySize() { return systeminfo::GetPhysicalMemoryMB(); }
    // Graphics answers come from the capabilities of the device the player made.
    int SystemInfo_Get_Custom_PropGraphicsMemorySize() { return static_cast<int>(gGraphicsCaps.videoMemoryMB); }
    MonoString* SystemInfo_Get_Custom_PropGraphicsDeviceName() { return scripting_string_new(gGraphicsCaps.rendererString); }
    MonoString* SystemInfo_Get_Custom_PropGraphicsDeviceVendor() { return scripting_string_new(gGraphicsCaps.vendorString); }
    int SystemInfo_Get_Custom_PropGraphicsDeviceID() { return gGraphicsCaps.rendererID; }
    int SystemInfo_Get_Custom_PropGraphicsDeviceVendorID() { return gGraphicsCaps.vendorID; }
    int SystemInfo_Get_Custom_PropGraphicsDeviceType() { return IsGfxDevice() ? static_cast<int>(GetGfxDevice().GetRenderer()) : kGfxRendererNull; }
    MonoString* SystemInfo_Get_Custom_PropGraphicsDeviceVersion() { return scripting_string_new(gGraphicsCaps.fixedVersionString); }
    int SystemInfo_Get_Custom_PropGraphicsShaderLevel() { return gGraphicsCaps.shaderCaps; }
    bool SystemInfo_Get_Custom_PropGraphicsMultiThreaded() { return GetGfxThreadingMode() == kGfxThreadingModeThreaded; }
    bool SystemInfo_Get_Custom_PropSupportsShadows() { return RenderTexture::IsEnabled() && CheckPlatformSupportsShadows(); }
    bool SystemInfo_Get_Custom_PropSupportsRenderTextures() { return RenderTexture::IsEnabled(); }
    bool SystemInfo_Get_Custom_PropSupportsRenderToCubemap() { return RenderTexture::IsEnabled() && gGraphicsCaps.hasRenderToCubemap; }
    // Image effects need nothing beyond rendering into textures.
    bool SystemInfo_Get_Custom_PropSupportsImageEffects() { return RenderTexture::IsEnabled() && gGraphicsCaps.hasRenderToTexture; }
    bool SystemInfo_Get_Custom_PropSupports3DTextures() { return gGraphicsCaps.has3DTexture; }
    bool SystemInfo_Get_Custom_PropSupportsComputeShaders() { return gGraphicsCaps.hasComputeShaders; }
    bool SystemInfo_Get_Custom_PropSupportsInstancing() { return gGraphicsCaps.hasInstancing; }
    bool SystemInfo_Get_Custom_PropSupportsSparseTextures() { return gGraphicsCaps.hasSparseTextures != 0; }
    int SystemInfo_Get_Custom_PropSupportedRenderTargetCount() { return RenderTexture::IsEnabled() ? gGraphicsCaps.maxMRTs : 0; }
    int SystemInfo_Get_Custom_PropSupportsStencil() { return gGraphicsCaps.hasStencil ? 1 : 0; }

    // The formats scripts can name; compared unsigned, so a negative one is refused too.
    const unsigned kLastScriptRenderTextureFormat = 21;

    bool SystemInfo_CUSTOM_SupportsRenderTextureFormat(int format)
    {
        if (static_cast<unsigned>(format) > kLastScriptRenderTextureFormat)
        {
            Scripting::RaiseArgumentException("Failed SupportsRenderTextureFormat; format is not a valid RenderTextureFormat");
            return false;
        }
        return RenderTexture::IsEnabled() && gGraphicsCaps.supportsRenderTextureFormat[format];
    }

    bool SystemInfo_CUSTOM_SupportsTextureFormat(int format)
    {
        if (format < 1 || format >= kTexFormatTotalCount)
        {
            Scripting::RaiseArgumentException("Failed SupportsTextureFormat; format is not a valid TextureFormat");
            return false;
        }
        return gGraphicsCaps.supportsTextureFormat[format];
    }

    int SystemInfo_Get_Custom_PropNpotSupport() { return gGraphicsCaps.npot; }
    MonoString* SystemInfo_Get_Custom_PropDeviceUniqueIdentifier() { return scripting_string_new(systeminfo::GetDeviceUniqueIdentifier()); }
    MonoString* SystemInfo_Get_Custom_PropDeviceName() { return scripting_string_new(systeminfo::GetDeviceName()); }
    MonoString* SystemInfo_Get_Custom_PropDeviceModel() { return scripting_string_new(systeminfo::GetDeviceModel()); }
    bool SystemInfo_Get_Custom_PropSupportsAccelerometer() { return systeminfo::SupportsAccelerometer(); }
    bool SystemInfo_Get_Custom_PropSupportsGyroscope() { return IsGyroAvailable(); }
    bool SystemInfo_Get_Custom_PropSupportsLocationService() { return systeminfo::SupportsLocationService(); }
    bool SystemInfo_Get_Custom_PropSupportsVibration() { return systeminfo::SupportsVibration(); }
    int SystemInfo_Get_Custom_PropMaxTextureSize() { return gGraphicsCaps.maxTextureSize; }
    // A desktop.
    int SystemInfo_Get_Custom_PropDeviceType() { return 3; }

    // The player has no profiler: the switches refuse, the samples do nothing.
    void ProfilerNotSupported() { ErrorString("Profiler is not supported in this build"); }
    bool Profiler_Get_Custom_PropSupported() { return true; }
    MonoString* Profiler_Get_Custom_PropLogFile() { return nullptr; }
    void Profiler_Set_Custom_PropLogFile(ICallString) { ProfilerNotSupported(); }
    bool Profiler_Get_Custom_PropEnableBinaryLog() { return false; }
    void Profiler_Set_Custom_PropEnableBinaryLog(ScriptingBool) { ProfilerNotSupported(); }
    bool Profiler_Get_Custom_PropEnabled() { return false; }
    void Profiler_Set_Custom_PropEnabled(ScriptingBool) { ProfilerNotSupported(); }
    void Profiler_CUSTOM_AddFramesFromFile(ICallString) {}
    void Profiler_CUSTOM_BeginSample(ICallString, MonoObject*) {}
    void Profiler_CUSTOM_BeginSampleOnly(ICallString) {}
    void Profiler_CUSTOM_EndSample() {}
    int Profiler_Get_Custom_PropMaxNumberOfSamplesPerFrame() { return 0; }
    void Profiler_Set_Custom_PropMaxNumberOfSamplesPerFrame(int) {}
    uint32_t Profiler_Get_Custom_PropUsedHeapSize() { return 0; }
    int Profiler_CUSTOM_GetRuntimeMemorySize(MonoObject*) { return 0; }
    uint32_t Profiler_CUSTOM_GetMonoHeapSize() { return 0; }
    uint32_t Profiler_CUSTOM_GetMonoUsedSize() { return 0; }
    uint32_t Profiler_CUSTOM_GetTotalAllocatedMemory() { return static_cast<uint32_t>(GetMemoryManager().GetTotalAllocatedMemory()); }
    uint32_t Profiler_CUSTOM_GetTotalUnusedReservedMemory() { return static_cast<uint32_t>(GetMemoryManager().GetTotalUnusedReservedMemory()); }
    uint32_t Profiler_CUSTOM_GetTotalReservedMemory() { return static_cast<uint32_t>(GetMemoryManager().GetTotalReservedMemory()); }

    // Runs on the runtime's finalizer thread.
    void Coroutine_CUSTOM_ReleaseCoroutine(ScriptingObjectWithIntPtrField<Coroutine> self)
    {
        Coroutine* coroutine = self.GetPtr();
        if (coroutine == nullptr)
            return;
        self.SetPtr(nullptr);
        Coroutine::CleanupCoroutineGC(coroutine);
    }

    // A ScriptableObject made with "new" still gets its engine object, with a warning.
    void ScriptableObject_CUSTOM_Internal_CreateScriptableObject(MonoObject* self) { Scripting::CreateEngineScriptableObject(self); }

    void ScriptableObject_CUSTOM_INTERNAL_CALL_SetDirty(ReadOnlyScriptingObjectOfType<Object> self)
    {
        ORLIM_SELF_OR_RETURN(object, self)
        (void)object;
    }

    MonoObject* ScriptableObject_CUSTOM_CreateInstance(ICallString className)
    {
        if (!Scripting::IsOnMainThreadFor("ScriptableObject.CreateInstance"))
            return nullptr;
        return Scripting::CreateScriptableObject(className.AsUTF8());
    }

    MonoObject* ScriptableObject_CUSTOM_CreateInstanceFromType(MonoObject* type)
    {
        if (!Scripting::IsOnMainThreadFor("ScriptableObject.CreateInstance"))
            return nullptr;
        return Scripting::CreateScriptableObjectWithType(type);
    }
}

#define ORLIM_BASECLASS_ICALLS(ICALL)                                                                          \
    ICALL("OrlimEngine.LayerMask::LayerToName", LayerMask_CUSTOM_LayerToName)                                   \
    ICALL("OrlimEngine.LayerMask::NameToLayer", LayerMask_CUSTOM_NameToLayer)                                   \
    ICALL("OrlimEngine.SystemInfo::get_operatingSystem", SystemInfo_Get_Custom_PropOperatingSystem)             \
    ICALL("OrlimEngine.SystemInfo::get_processorType", SystemInfo_Get_Custom_PropProcessorType)                 \
    ICALL("OrlimEngine.SystemInfo::get_processorCount", SystemInfo_Get_Custom_PropProcessorCount)               \
    ICALL("OrlimEngine.SystemInfo::get_systemMemorySize", SystemInfo_Get_Custom_PropSystemMemorySize)           \
    ICALL("OrlimEngine.SystemInfo::get_graphicsMemorySize", SystemInfo_Get_Custom_PropGraphicsMemorySize)       \
    ICALL("OrlimEngine.SystemInfo::get_graphicsDeviceName", SystemInfo_Get_Custom_PropGraphicsDeviceName)       \
    ICALL("OrlimEngine.SystemInfo::get_graphicsDeviceVendor", SystemInfo_Get_Custom_PropGraphicsDeviceVendor)   \
    ICALL("OrlimEngine.SystemInfo::get_graphicsDeviceID", SystemInfo_Get_Custom_PropGraphicsDeviceID)           \
    ICALL("OrlimEngine.SystemInfo::get_graphicsDeviceVendorID", SystemInfo_Get_Custom_PropGraphicsDeviceVendorID) \
    ICALL("OrlimEngine.SystemInfo::get_graphicsDeviceType", SystemInfo_Get_Custom_PropGraphicsDeviceType)       \
    ICALL("OrlimEngine.SystemInfo::get_graphicsDeviceVersion", SystemInfo_Get_Custom_PropGraphicsDeviceVersion) \
    ICALL("OrlimEngine.SystemInfo::get_graphicsShaderLevel", SystemInfo_Get_Custom_PropGraphicsShaderLevel)     \
    ICALL("OrlimEngine.SystemInfo::get_graphicsMultiThreaded", SystemInfo_Get_Custom_PropGraphicsMultiThreaded) \
    ICALL("OrlimEngine.SystemInfo::get_supportsShadows", SystemInfo_Get_Custom_PropSupportsShadows)             \
    ICALL("OrlimEngine.SystemInfo::get_supportsRenderTextures", SystemInfo_Get_Custom_PropSupportsRenderTextures) \
    ICALL("OrlimEngine.SystemInfo::get_supportsRenderToCubemap", SystemInfo_Get_Custom_PropSupportsRenderToCubemap) \
    ICALL("OrlimEngine.SystemInfo::get_supportsImageEffects", SystemInfo_Get_Custom_PropSupportsImageEffects)   \
    ICALL("OrlimEngine.SystemInfo::get_supports3DTextures", SystemInfo_Get_Custom_PropSupports3DTextures)       \
    ICALL("OrlimEngine.SystemInfo::get_supportsComputeShaders", SystemInfo_Get_Custom_PropSupportsComputeShaders) \
    ICALL("OrlimEngine.SystemInfo::get_supportsInstancing", SystemInfo_Get_Custom_PropSupportsInstancing)       \
    ICALL("OrlimEngine.SystemInfo::get_supportsSparseTextures", SystemInfo_Get_Custom_PropSupportsSparseTextures) \
    ICALL("OrlimEngine.SystemInfo::get_supportedRenderTargetCount", SystemInfo_Get_Custom_PropSupportedRenderTargetCount) \
    ICALL("OrlimEngine.SystemInfo::get_supportsStencil", SystemInfo_Get_Custom_PropSupportsStencil)             \
    ICALL("OrlimEngine.SystemInfo::SupportsRenderTextureFormat", SystemInfo_CUSTOM_SupportsRenderTextureFormat) \
    ICALL("OrlimEngine.SystemInfo::SupportsTextureFormat", SystemInfo_CUSTOM_SupportsTextureFormat)             \
    ICALL("OrlimEngine.SystemInfo::get_npotSupport", SystemInfo_Get_Custom_PropNpotSupport)                     \
    ICALL("OrlimEngine.SystemInfo::get_deviceUniqueIdentifier", SystemInfo_Get_Custom_PropDeviceUniqueIdentifier) \
    ICALL("OrlimEngine.SystemInfo::get_deviceName", SystemInfo_Get_Custom_PropDeviceName)                       \
    ICALL("OrlimEngine.SystemInfo::get_deviceModel", SystemInfo_Get_Custom_PropDeviceModel)                     \
    ICALL("OrlimEngine.SystemInfo::get_supportsAccelerometer", SystemInfo_Get_Custom_PropSupportsAccelerometer) \
    ICALL("OrlimEngine.SystemInfo::get_supportsGyroscope", SystemInfo_Get_Custom_PropSupportsGyroscope)         \
    ICALL("OrlimEngine.SystemInfo::get_supportsLocationService", SystemInfo_Get_Custom_PropSupportsLocationService) \
    ICALL("OrlimEngine.SystemInfo::get_supportsVibration", SystemInfo_Get_Custom_PropSupportsVibration)         \
    ICALL("OrlimEngine.SystemInfo::get_deviceType", SystemInfo_Get_Custom_PropDeviceType)                       \
    ICALL("OrlimEngine.SystemInfo::get_maxTextureSize", SystemInfo_Get_Custom_PropMaxTextureSize)               \
    ICALL("OrlimEngine.Profiler::get_supported", Profiler_Get_Custom_PropSupported)                             \
    ICALL("OrlimEngine.Profiler::get_logFile", Profiler_Get_Custom_PropLogFile)                                 \
    ICALL("OrlimEngine.Profiler::set_logFile", Profiler_Set_Custom_PropLogFile)                                 \
    ICALL("OrlimEngine.Profiler::get_enableBinaryLog", Profiler_Get_Custom_PropEnableBinaryLog)                 \
    ICALL("OrlimEngine.Profiler::set_enableBinaryLog", Profiler_Set_Custom_PropEnableBinaryLog)                 \
    ICALL("OrlimEngine.Profiler::get_enabled", Profiler_Get_Custom_PropEnabled)                                 \
    ICALL("OrlimEngine.Profiler::set_enabled", Profiler_Set_Custom_PropEnabled)                                 \
    ICALL("OrlimEngine.Profiler::AddFramesFromFile", Profiler_CUSTOM_AddFramesFromFile)                         \
    ICALL("OrlimEngine.Profiler::BeginSample", Profiler_CUSTOM_BeginSample)                                     \
    ICALL("OrlimEngine.Profiler::BeginSampleOnly", Profiler_CUSTOM_BeginSampleOnly)                             \
    ICALL("OrlimEngine.Profiler::EndSample", Profiler_CUSTOM_EndSample)                                         \
    ICALL("OrlimEngine.Profiler::get_maxNumberOfSamplesPerFrame", Profiler_Get_Custom_PropMaxNumberOfSamplesPerFrame) \
    ICALL("OrlimEngine.Profiler::set_maxNumberOfSamplesPerFrame", Profiler_Set_Custom_PropMaxNumberOfSamplesPerFrame) \
    ICALL("OrlimEngine.Profiler::get_usedHeapSize", Profiler_Get_Custom_PropUsedHeapSize)                       \
    ICALL("OrlimEngine.Profiler::GetRuntimeMemorySize", Profiler_CUSTOM_GetRuntimeMemorySize)                   \
    ICALL("OrlimEngine.Profiler::GetMonoHeapSize", Profiler_CUSTOM_GetMonoHeapSize)                             \
    ICALL("OrlimEngine.Profiler::GetMonoUsedSize", Profiler_CUSTOM_GetMonoUsedSize)                             \
    ICALL("OrlimEngine.Profiler::GetTotalAllocatedMemory", Profiler_CUSTOM_GetTotalAllocatedMemory)             \
    ICALL("OrlimEngine.Profiler::GetTotalUnusedReservedMemory", Profiler_CUSTOM_GetTotalUnusedReservedMemory)   \
    ICALL("OrlimEngine.Profiler::GetTotalReservedMemory", Profiler_CUSTOM_GetTotalReservedMemory)             \
    ICALL("OrlimEngine.Coroutine::ReleaseCoroutine", Coroutine_CUSTOM_ReleaseCoroutine)                         \
    ICALL("OrlimEngine.ScriptableObject::Internal_CreateScriptableObject", ScriptableObject_CUSTOM_Internal_CreateScriptableObject) \
    ICALL("OrlimEngine.ScriptableObject::INTERNAL_CALL_SetDirty", ScriptableObject_CUSTOM_INTERNAL_CALL_SetDirty)   \
    ICALL("OrlimEngine.ScriptableObject::CreateInstance", ScriptableObject_CUSTOM_CreateInstance)               \
    ICALL("OrlimEngine.ScriptableObject::CreateInstanceFromType", ScriptableObject_CUSTOM_CreateInstanceFromType)

ORLIM_DEFINE_BINDINGS_GROUP(BaseClass, ORLIM_BASECLASS_ICALLS)
