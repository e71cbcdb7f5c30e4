// The render, quality and lightmap settings calls and the light probe calls that read
// the current quality level, check their arguments or convert arrays; their
// declarations and table come from Graphics.bindings.
#include "generated/common/modules/GraphicsBindings.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Export/ModuleBindingHelpers.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingManager.h"

namespace
{
    // A new level's values while there are no quality settings.
    const QualitySettings::QualitySetting& CurrentLevel()
    {
        static const QualitySettings::QualitySetting kNone;
        const QualitySettings* settings = GetQualitySettingsPtr();
        return settings != nullptr ? settings->GetCurrent() : kNone;
    }

    // A managed LightmapData: its two texture references, as scripts lay them out.
    struct ScriptingLightmapData
    {
        MonoObject* lightmap;
        MonoObject* indirectLightmap;
    };

    MonoClass* LightmapDataClass()
    {
        return mono_class_from_name(GetMonoManager().GetEngineImage(), "OrlimEngine", "LightmapData");
    }

    ScriptingLightmapData& LightmapDataFields(MonoObject* object)
    {
        return *reinterpret_cast<ScriptingLightmapData*>(reinterpret_cast<char*>(object) + sizeof(MonoObject));
    }

    PPtr<Texture2D> TextureReference(MonoObject* wrapper)
    {
        const PPtr<Object> reference = ScriptingObjectToPPtr(wrapper);
        return PPtr<Texture2D>(reference.GetInstanceID());
    }
}

// ---- render settings ----

void RenderSettings_CUSTOM_INTERNAL_set_ambientProbe(const SphericalHarmonicsL2& value)
{
    // Scripts hand over one probe: it serves both colour spaces.
    if (RenderSettings* settings = GetRenderSettingsPtr())
        settings->SetAmbientProbe(value, value);
}

MonoObject* RenderSettings_Get_Custom_PropSkybox()
{
    const RenderSettings* settings = GetRenderSettingsPtr();
    return settings != nullptr ? PPtrToScriptingWrapper(settings->GetSkyboxMaterial()) : nullptr;
}

void RenderSettings_CUSTOM_Reset()
{
    if (RenderSettings* settings = GetRenderSettingsPtr())
    {
        settings->Reset();
        settings->AwakeFromLoad(kDefaultAwakeFromLoad);
    }
}

// ---- quality settings ----

MonoArray* QualitySettings_Get_Custom_PropNames()
{
    const QualitySettings* settings = GetQualitySettingsPtr();
    return StringsToScripting(settings != nullptr ? settings->GetQualitySettingsNames() : std::vector<std::string>());
}

void QualitySettings_Set_Custom_PropCurrentLevel(int value)
{
    if (QualitySettings* settings = GetQualitySettingsPtr())
        settings->SetCurrentIndex(value, true);
}

void QualitySettings_CUSTOM_IncreaseLevel(ScriptingBool applyExpensiveChanges)
{
    if (QualitySettings* settings = GetQualitySettingsPtr())
        settings->SetCurrentIndex(settings->GetCurrentIndex() + 1, applyExpensiveChanges != 0);
}

void QualitySettings_CUSTOM_DecreaseLevel(ScriptingBool applyExpensiveChanges)
{
    if (QualitySettings* settings = GetQualitySettingsPtr())
        settings->SetCurrentIndex(settings->GetCurrentIndex() - 1, applyExpensiveChanges != 0);
}

// The per-level properties read the current level's record; their setters are generated.
#define ORLIM_QUALITY_LEVEL_GETTERS(GETTER)                                  \
    GETTER(int, PixelLightCount, pixelLightCount)                            \
    GETTER(int, ShadowProjection, shadowProjection)                          \
    GETTER(int, ShadowCascades, shadowCascades)                              \
    GETTER(float, ShadowDistance, shadowDistance)                            \
    GETTER(float, ShadowCascade2Split, shadowCascade2Split)                  \
    GETTER(int, MasterTextureLimit, textureQuality)                          \
    GETTER(int, AnisotropicFiltering, anisotropicTextures)                   \
    GETTER(float, LodBias, lodBias)                                          \
    GETTER(int, MaximumLODLevel, maximumLODLevel)                            \
    GETTER(int, ParticleRaycastBudget, particleRaycastBudget)                \
    GETTER(ScriptingBool, SoftVegetation, softVegetation)                    \
    GETTER(ScriptingBool, RealtimeReflectionProbes, realtimeReflectionProbes) \
    GETTER(ScriptingBool, BillboardsFaceCameraPosition, billboardsFaceCameraPosition) \
    GETTER(int, VSyncCount, vSyncCount)                                      \
    GETTER(int, AntiAliasing, antiAliasing)                                  \
    GETTER(int, BlendWeights, blendWeights)

#define ORLIM_QUALITY_LEVEL_GETTER(type, property, field) \
    type QualitySettings_Get_Custom_Prop##property() { return type(CurrentLevel().field); }
ORLIM_QUALITY_LEVEL_GETTERS(ORLIM_QUALITY_LEVEL_GETTER)
#undef ORLIM_QUALITY_LEVEL_GETTER
#undef ORLIM_QUALITY_LEVEL_GETTERS

void QualitySettings_CUSTOM_INTERNAL_get_shadowCascade4Split(Vector3f& value)
{
    value = CurrentLevel().shadowCascade4Split;
}

// Not a level setting: the device's limit of frames in flight.
int QualitySettings_Get_Custom_PropMaxQueuedFrames()
{
    const GfxDevice* device = GetUncheckedGfxDevice();
    return device != nullptr ? device->GetMaxBufferedFrames() : 0;
}

void QualitySettings_Set_Custom_PropMaxQueuedFrames(int value)
{
    if (GfxDevice* device = GetUncheckedGfxDevice())
        device->SetMaxBufferedFrames(std::clamp(value, -1, 10));
}

int QualitySettings_Get_Custom_PropDesiredColorSpace()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr ? int(settings->GetDesiredColorSpace()) : int(kGammaColorSpace);
}

int QualitySettings_Get_Custom_PropActiveColorSpace()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr ? int(settings->GetValidatedColorSpace()) : int(kGammaColorSpace);
}

// ---- lightmap settings ----

MonoArray* LightmapSettings_Get_Custom_PropLightmaps()
{
    MonoClass* klass = LightmapDataClass();
    const LightmapSettings* settings = GetLightmapSettingsPtr();
    if (klass == nullptr || settings == nullptr)
        return nullptr;
    const dynamic_array<LightmapData>& lightmaps = settings->GetLightmaps();
    MonoArray* array = scripting_array_new(klass, sizeof(MonoObject*), lightmaps.size());
    for (size_t i = 0; i < lightmaps.size(); ++i)
    {
        MonoObject* data = scripting_object_new(klass);
        LightmapDataFields(data).lightmap = PPtrToScriptingWrapper(lightmaps[i].m_Lightmap);
        LightmapDataFields(data).indirectLightmap = PPtrToScriptingWrapper(lightmaps[i].m_IndirectLightmap);
        Scripting::SetScriptingArrayObjectElementImpl(array, int(i), data);
    }
    return array;
}

void LightmapSettings_Set_Custom_PropLightmaps(MonoArray* value)
{
    dynamic_array<LightmapData> lightmaps(kMemTempAlloc);
    const int count = int(mono_array_length_safe(value));
    lightmaps.resize_initialized(count);
    for (int i = 0; i < count; ++i)
    {
        MonoObject* element = Scripting::GetScriptingArrayObjectElementNoRefImpl(value, i);
        if (element == nullptr)
        {
            // Nothing is replaced: the scene keeps the lightmaps it had.
            Scripting::RaiseNullException("Element %d is null", i);
            return;
        }
        lightmaps[i].m_Lightmap = TextureReference(LightmapDataFields(element).lightmap);
        lightmaps[i].m_IndirectLightmap = TextureReference(LightmapDataFields(element).indirectLightmap);
    }
    if (LightmapSettings* settings = GetLightmapSettingsPtr())
        settings->SetLightmaps(lightmaps);
}

void LightmapSettings_Set_Custom_PropLightmapsModeLegacy(int)
{
}

void LightmapSettings_Set_Custom_PropLightmapsMode(int value)
{
    if (value < LightmapSettings::kNonDirectional || value > LightmapSettings::kDirectionalSeparate)
    {
        Scripting::RaiseArgumentException("Invalid value for lightmaps mode");
        return;
    }
    if (LightmapSettings* settings = GetLightmapSettingsPtr())
        settings->SetLightmapsMode(value);
}

void LightmapSettings_CUSTOM_Reset()
{
    if (LightmapSettings* settings = GetLightmapSettingsPtr())
    {
        settings->Reset();
        settings->AwakeFromLoad(kDefaultAwakeFromLoad);
    }
}

// ---- light probes ----

void LightProbes_CUSTOM_INTERNAL_CALL_GetInterpolatedProbe(const Vector3f& position, ReadOnlyScriptingObjectOfType<Renderer> renderer,
                                                           SphericalHarmonicsL2& probe)
{
    // Without an asset the caller's probe stays as it was.
    const LightmapSettings* settings = GetLightmapSettingsPtr();
    const LightProbes* probes = settings != nullptr ? settings->GetLightProbes() : nullptr;
    if (probes == nullptr)
        return;
    probes->GetInterpolatedLightProbe(position, renderer.GetPtr(), probe);
}

MonoArray* LightProbes_Get_Custom_PropPositions(ReadOnlyScriptingObjectOfType<LightProbes> self)
{
    ORLIM_SELF_OR_RETURN(probes, self, nullptr)
    const dynamic_array<Vector3f>& positions = probes->GetData().m_Positions;
    MonoArray* array = scripting_array_new(GetScriptingManager().GetCommonClasses().vector3, sizeof(Vector3f), positions.size());
    if (!positions.empty())
        memcpy(scripting_array_element_ptr(array, 0, sizeof(Vector3f)), positions.data(), positions.size() * sizeof(Vector3f));
    return array;
}

MonoArray* LightProbes_Get_Custom_PropBakedProbes(ReadOnlyScriptingObjectOfType<LightProbes> self)
{
    ORLIM_SELF_OR_RETURN(probes, self, nullptr)
    const dynamic_array<SphericalHarmonicsL2>& baked = probes->GetBakedCoefficients();
    MonoArray* array = scripting_array_new(GetScriptingManager().GetCommonClasses().sphericalHarmonicsL2, sizeof(SphericalHarmonicsL2), baked.size());
    if (!baked.empty())
        memcpy(scripting_array_element_ptr(array, 0, sizeof(SphericalHarmonicsL2)), baked.data(), baked.size() * sizeof(SphericalHarmonicsL2));
    return array;
}

void LightProbes_Set_Custom_PropBakedProbes(ReadOnlyScriptingObjectOfType<LightProbes> self, MonoArray* value)
{
    // The length is taken before the receiver is looked at.
    const int count = int(mono_array_length_safe(value));
    ORLIM_SELF_OR_RETURN(probes, self)
    if (count != probes->GetNumProbes())
    {
        Scripting::RaiseArgumentException("Coefficients array must have the same amount of elements as the probe count.");
        return;
    }
    const SphericalHarmonicsL2* elements =
        count > 0 ? static_cast<const SphericalHarmonicsL2*>(scripting_array_element_ptr(value, 0, sizeof(SphericalHarmonicsL2))) : nullptr;
    probes->SetBakedCoefficients(elements, count);
}

int LightProbes_Get_Custom_PropCellCount(ReadOnlyScriptingObjectOfType<LightProbes> self)
{
    ORLIM_SELF_OR_RETURN(probes, self, 0)
    return int(probes->GetData().m_Tetrahedralization.m_Tetrahedra.size());
}
