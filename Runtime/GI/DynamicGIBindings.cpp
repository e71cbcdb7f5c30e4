// The script calls of DynamicGI and GIDebugVisualisation: static calls that steer the
// realtime GI runtime and its debug overlay, each doing nothing while its target is absent.
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Export/ScriptingObjectOfType.h"
#include "Runtime/GI/EnlightenRuntimeManager.h"
#include "Runtime/GI/GIDebugOverlay.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Terrain/Terrain.h"
#include "generated/common/modules/DynamicGIBindings.h"
#include "generated/common/modules/GIDebugVisualisationBindings.h"

namespace
{
    // Null while there are no lightmap settings; the getters below then return 0 and the setters
    // drop the value.
    GISettings* WritableGISettings()
    {
        LightmapSettings* settings = GetLightmapSettingsPtr();
        return settings != nullptr ? &settings->GetGISettings() : nullptr;
    }

    // Availability is asked before Get, so that callers have a single null test to make.
    EnlightenRuntimeManager* Runtime() { return EnlightenRuntimeManager::IsAvailable() ? EnlightenRuntimeManager::Get() : nullptr; }
    OverlayManager* Overlay() { return OverlayManager::IsAvailable() ? OverlayManager::Get() : nullptr; }
}

// ---- OrlimEngine.DynamicGI

float DynamicGI_Get_Custom_PropIndirectScale()
{
    const GISettings* settings = WritableGISettings();
    return settings != nullptr ? settings->m_IndirectOutputScale : 0.0f;
}

// The value is stored as passed; the setter itself applies no range.
void DynamicGI_Set_Custom_PropIndirectScale(float value)
{
    if (GISettings* settings = WritableGISettings())
        settings->m_IndirectOutputScale = value;
}

float DynamicGI_Get_Custom_PropUpdateThreshold()
{
    const GISettings* settings = WritableGISettings();
    return settings != nullptr ? settings->m_TemporalCoherenceThreshold : 0.0f;
}

void DynamicGI_Set_Custom_PropUpdateThreshold(float value)
{
    if (GISettings* settings = WritableGISettings())
        settings->m_TemporalCoherenceThreshold = value;
}

void DynamicGI_CUSTOM_INTERNAL_CALL_SetEmissive(ReadOnlyScriptingObjectOfType<Renderer> renderer, ColorRGBAf& color)
{
    // The runtime finds no record for a null or destroyed renderer and changes nothing.
    if (EnlightenRuntimeManager* runtime = Runtime())
        runtime->FastUpdateEmissive(renderer.GetPtr(), color);
}

// The runtime is tested first, so without one the renderer is not looked at. The macro declares
// target and leaves the function when there is none to use.
void DynamicGI_CUSTOM_UpdateMaterialsForRenderer(ReadOnlyScriptingObjectOfType<Renderer> renderer)
{
    EnlightenRuntimeManager* runtime = Runtime();
    if (runtime == nullptr)
        return;
    ORLIM_SELF_OR_RETURN(target, renderer)
    runtime->ScheduleMaterialUpdate(target->GetInstanceID());
}

// The rectangle travels as x, y, width, height, not as two corners. As with renderers, the runtime
// is handed the instance ID and not the pointer.
void DynamicGI_CUSTOM_INTERNAL_CALL_UpdateMaterialsForTerrain(ReadOnlyScriptingObjectOfType<Terrain> terrain, Rectf& uvBounds)
{
    EnlightenRuntimeManager* runtime = Runtime();
    if (runtime == nullptr)
        return;
    ORLIM_SELF_OR_RETURN(target, terrain)
    runtime->ScheduleTerrainMaterialUpdate(target->GetInstanceID(), Vector4f(uvBounds.x, uvBounds.y, uvBounds.width, uvBounds.height));
}

// The two steps do not depend on each other: the ambient probe is recalculated even without a
// runtime, and the runtime's update is scheduled even without render settings. The probe goes
// first, within this call, while the runtime's part is only scheduled.
void DynamicGI_CUSTOM_UpdateEnvironment()
{
    if (RenderSettings* settings = GetRenderSettingsPtr())
        settings->CalculateAmbientProbeFromSkybox();
    if (EnlightenRuntimeManager* runtime = Runtime())
        runtime->ScheduleEnvironmentUpdate();
}

ScriptingBool DynamicGI_Get_Custom_PropSynchronousMode()
{
    EnlightenRuntimeManager* runtime = Runtime();
    // The && binds before the ?:, so the result is 1 only when a runtime exists and is in
    // synchronous mode.
    return runtime != nullptr && runtime->GetSynchronousMode() ? 1 : 0;
}

void DynamicGI_Set_Custom_PropSynchronousMode(ScriptingBool value)
{
    if (EnlightenRuntimeManager* runtime = Runtime())
        runtime->SetSynchronousMode(value != 0);
}

// ---- OrlimEngineInternal.GIDebugVisualisation

void GIDebugVisualisation_CUSTOM_ResetRuntimeInputTextures()
{
    // A missing runtime does not stop the overlay's textures from being reset, and the other way
    // round.
    if (EnlightenRuntimeManager* runtime = Runtime())
        runtime->InvalidateMaterialHashes();
    if (OverlayManager* overlay = Overlay())
        overlay->ResetTextures();
}

// Starts the cycle and also resumes it: clearing the pause flag means that Play after Pause runs
// on.
void GIDebugVisualisation_CUSTOM_PlayCycleMode()
{
    if (OverlayManager* overlay = Overlay())
    {
        overlay->SetCycleMode(true);
        overlay->m_PauseCycleMode = false;
    }
}

// Only the flag is set. Cycle mode itself stays on, so while paused both PropCycleMode and
// PropPauseCycleMode read 1.
void GIDebugVisualisation_CUSTOM_PauseCycleMode()
{
    if (OverlayManager* overlay = Overlay())
        overlay->m_PauseCycleMode = true;
}

// The pause flag is cleared along with the mode, so that a stopped cycle does not still read as
// paused.
void GIDebugVisualisation_CUSTOM_StopCycleMode()
{
    if (OverlayManager* overlay = Overlay())
    {
        overlay->SetCycleMode(false);
        overlay->m_PauseCycleMode = false;
    }
}

ScriptingBool GIDebugVisualisation_Get_Custom_PropCycleMode()
{
    const OverlayManager* overlay = Overlay();
    return overlay != nullptr && overlay->m_CycleMode ? 1 : 0;
}

ScriptingBool GIDebugVisualisation_Get_Custom_PropPauseCycleMode()
{
    const OverlayManager* overlay = Overlay();
    return overlay != nullptr && overlay->m_PauseCycleMode ? 1 : 0;
}

// A result of 0 can mean type 0 or that there is no overlay; the two cannot be told apart here.
int GIDebugVisualisation_Get_Custom_PropTexType()
{
    const OverlayManager* overlay = Overlay();
    return overlay != nullptr ? overlay->m_TextureType : 0;
}

// Nothing is kept while the overlay is absent, so a type set then is lost and has to be set again
// once it exists.
void GIDebugVisualisation_Set_Custom_PropTexType(int value)
{
    if (OverlayManager* overlay = Overlay())
        overlay->m_TextureType = value;
}

void GIDebugVisualisation_CUSTOM_CycleSkipInstances(int skip)
{
    if (OverlayManager* overlay = Overlay())
        overlay->DoCycleSkipInstances(skip);
}

void GIDebugVisualisation_CUSTOM_CycleSkipSystems(int skip)
{
    if (OverlayManager* overlay = Overlay())
        overlay->DoCycleSkipSystems(skip);
}
