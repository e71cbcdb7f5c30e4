// The light calls that clamp, recompute or check before they reach the light; their
// declarations and table come from OrlimEngineLight.bindings.
#include "generated/common/modules/OrlimEngineLightBindings.h"

#include <vector>
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Camera/Flare.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/Export/CommandBufferBindingHelpers.h"
#include "Runtime/Export/ModuleBindingHelpers.h"
#include "Runtime/Graphics/CommandBuffer/RenderEventsContext.h"
#include "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingManager.h"

namespace
{
    // Receiver argument of the light calls. ORLIM_SELF_OR_RETURN unwraps it into a local Light
    // pointer, and leaves the function with its last argument, if it has one, when there is no
    // light to work on.
    typedef ReadOnlyScriptingObjectOfType<Light> LightArg;
    // A command buffer is reached through a pointer field of its managed object, so it goes
    // through CommandBufferOrRaise and not through the receiver macro.
    typedef ScriptingObjectWithIntPtrField<RenderingCommandBuffer> CommandBufferArg;

    // The render events context accepts neither; scripts are told instead of the log.
    bool IsValidLightEvent(int event)
    {
        // Both ends matter because the event comes from scripts as a plain int. The count itself
        // is already out of range: the last accepted event is kRenderLightEventCount - 1, the same
        // number that the message prints.
        if (event >= 0 && event < kRenderLightEventCount)
            return true;
        Scripting::RaiseArgumentException("Invalid light event %d: a light has the events 0 to %d", event, kRenderLightEventCount - 1);
        return false;
    }

    // Store, check, then recompute, as the light's own setters do.
    void CheckedLightChange(Light& light)
    {
        // The caller has already stored the new value. The check comes before Precalc so that the
        // derived data is computed from values that have passed it.
        light.CheckConsistency();
        light.InvalidateVertexLight();
        light.Precalc();
    }
}

float Light_Get_Custom_PropShadowStrength(LightArg self)
{
    ORLIM_SELF_OR_RETURN(light, self, 0.0f)
    return light->GetShadowSettings().m_Strength;
}

void Light_Set_Custom_PropShadowStrength(LightArg self, float value)
{
    // The write goes through the editing accessor, while the getter uses the plain one. The value
    // is stored as given, without the recompute that range, spot angle and cookie size go through.
    ORLIM_SELF_OR_RETURN(light, self)
    light->GetShadowSettingsForEditing().m_Strength = value;
}

float Light_Get_Custom_PropShadowBias(LightArg self)
{
    ORLIM_SELF_OR_RETURN(light, self, 0.0f)
    return light->GetShadowSettings().m_Bias;
}

void Light_Set_Custom_PropShadowBias(LightArg self, float value)
{
    ORLIM_SELF_OR_RETURN(light, self)
    light->GetShadowSettingsForEditing().m_Bias = value;
}

float Light_Get_Custom_PropShadowNormalBias(LightArg self)
{
    ORLIM_SELF_OR_RETURN(light, self, 0.0f)
    return light->GetShadowSettings().m_NormalBias;
}

void Light_Set_Custom_PropShadowNormalBias(LightArg self, float value)
{
    ORLIM_SELF_OR_RETURN(light, self)
    light->GetShadowSettingsForEditing().m_NormalBias = value;
}

// Soft shadows have no softness settings any more: constants, whatever the light.
float Light_Get_Custom_PropShadowSoftness(LightArg)
{
    return 4.0f;
}

// The value is dropped and the light is not looked at, so a script that writes 10 still reads 4
// afterwards, and a null light raises nothing here.
void Light_Set_Custom_PropShadowSoftness(LightArg, float)
{
}

float Light_Get_Custom_PropShadowSoftnessFade(LightArg)
{
    return 1.0f;
}

void Light_Set_Custom_PropShadowSoftnessFade(LightArg, float)
{
}

// Negative input becomes 0, so -3 is stored as 0 and 7.5 stays 7.5. The clamp is done here, and
// CheckConsistency is not called as it is for the spot angle.
void Light_Set_Custom_PropRange(LightArg self, float value)
{
    ORLIM_SELF_OR_RETURN(light, self)
    // Written so that NaN becomes 0 too.
    light->SetRange(value > 0.0f ? value : 0.0f);
    // Both steps follow the store, because they have to work from the new range.
    light->InvalidateVertexLight();
    light->Precalc();
}

void Light_Set_Custom_PropSpotAngle(LightArg self, float value)
{
    ORLIM_SELF_OR_RETURN(light, self)
    light->SetSpotAngle(value);
    // The angle is stored unclamped, and CheckedLightChange then runs the light's own check on it
    // before anything is recomputed.
    CheckedLightChange(*light);
}

void Light_Set_Custom_PropCookieSize(LightArg self, float value)
{
    ORLIM_SELF_OR_RETURN(light, self)
    light->SetCookieSize(value);
    CheckedLightChange(*light);
}

// The light gives the flare as an instance ID, not as a pointer, so the wrapper is looked up by
// that ID.
MonoObject* Light_Get_Custom_PropFlare(LightArg self)
{
    ORLIM_SELF_OR_RETURN(light, self, nullptr)
    return Scripting::GetScriptingWrapperForInstanceID(light->GetFlareInstanceID());
}

// The value is checked before the receiver: a bad mode raises on a null light too.
void Light_Set_Custom_PropRenderMode(LightArg self, int value)
{
    // The test relies on Auto being the lowest mode and NotImportant the highest. A mode added
    // outside that span would be refused here until the bounds are changed.
    if (value < kLightRenderModeAuto || value > kLightRenderModeNotImportant)
    {
        Scripting::RaiseArgumentException("Invalid value for renderMode");
        return;
    }
    ORLIM_SELF_OR_RETURN(light, self)
    light->SetRenderMode(value);
    // A mode change only invalidates the vertex light; unlike the range setter, it does not run
    // Precalc.
    light->InvalidateVertexLight();
}

// The checks run in the order light, event, buffer, and the first that fails decides which error
// the script sees. With a bad event and a null buffer, the event is the one reported.
void Light_CUSTOM_AddCommandBuffer(LightArg self, int evt, CommandBufferArg buffer)
{
    ORLIM_SELF_OR_RETURN(light, self)
    if (!IsValidLightEvent(evt))
        return;
    if (RenderingCommandBuffer* native = CommandBufferOrRaise(buffer))
        light->GetRenderEventsContext().AddCommandBuffer(evt, native);
}

void Light_CUSTOM_RemoveCommandBuffer(LightArg self, int evt, CommandBufferArg buffer)
{
    ORLIM_SELF_OR_RETURN(light, self)
    if (!IsValidLightEvent(evt))
        return;
    if (RenderingCommandBuffer* native = CommandBufferOrRaise(buffer))
        light->GetRenderEventsContext().RemoveCommandBuffer(evt, native);
}

// Takes every buffer off one event, so the event still needs its range check. The variant for all
// events takes no number and has nothing to check.
void Light_CUSTOM_RemoveCommandBuffers(LightArg self, int evt)
{
    ORLIM_SELF_OR_RETURN(light, self)
    if (IsValidLightEvent(evt))
        light->GetRenderEventsContext().RemoveCommandBuffers(evt);
}

void Light_CUSTOM_RemoveAllCommandBuffers(LightArg self)
{
    ORLIM_SELF_OR_RETURN(light, self)
    light->GetRenderEventsContext().RemoveAllCommandBuffers();
}

// Null comes back only together with a failed light or event check. Otherwise the buffers of the
// event are wrapped in new managed holders.
MonoArray* Light_CUSTOM_GetCommandBuffers(LightArg self, int evt)
{
    ORLIM_SELF_OR_RETURN(light, self, nullptr)
    if (!IsValidLightEvent(evt))
        return nullptr;
    return NewCommandBufferHolders(light->GetRenderEventsContext().GetCommandBuffers(evt));
}

int Light_Get_Custom_PropCommandBufferCount(LightArg self)
{
    ORLIM_SELF_OR_RETURN(light, self, 0)
    return light->GetRenderEventsContext().GetCommandBufferCount();
}

int Light_Get_Custom_PropPixelLightCount()
{
    // Pixel light count is a global quality setting, so there is no receiver. Without quality
    // settings the getter gives 0 and the setter does nothing.
    const QualitySettings* quality = GetQualitySettingsPtr();
    return quality != nullptr ? quality->GetCurrent().pixelLightCount : 0;
}

void Light_Set_Custom_PropPixelLightCount(int value)
{
    if (QualitySettings* quality = GetQualitySettingsPtr())
        quality->SetPixelLightCount(value);
}

MonoArray* Light_CUSTOM_GetLights(int type, int layer)
{
    const std::vector<Light*> lights = GetLightManager().GetLights(static_cast<LightType>(type), layer);
    // A vector of Light pointers can't be passed as a vector of Object pointers, so each element
    // is converted into a second vector. The array is still typed as Light through the class ID
    // below.
    std::vector<Object*> objects(lights.begin(), lights.end());
    return CreateScriptingObjectArray(objects.data(), int(objects.size()), Scripting::ClassIDToScriptingType(Light::GetClassIDStatic()));
}
