/*
 * Resolves the small per-object questions a draw depends on (world matrix, sub-shader, pass
 * filtering, lightmaps) and writes the answers to the device or the shared pass context.
 * Sub-shader choice and pass filtering are pure lookups that return an answer. The matrix and
 * lightmap helpers change state that stays until the next call, so they have to run again when the
 * next object differs. SetupLightmaps supplies the decode vectors, and SetupObjectLightmaps then
 * switches textures and keywords between objects.
 */
#include "Runtime/Camera/RenderLoops/RenderQueueUtilities.h"

#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderImpl/TexEnv.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/IntShader.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPass.h"

void SetupObjectMatrix(GfxDevice& device, const Matrix4x4f& matrix, int transformType)
{
    device.SetWorldMatrixAndType(matrix, static_cast<TransformType>(transformType));
}

void SetupObjectMatrix(const Matrix4x4f& matrix, int transformType)
{
    SetupObjectMatrix(GetGfxDevice(), matrix, transformType);
}

int GetCurrentRenderOptions()
{
    QualitySettings* quality = GetQualitySettingsPtr();
    // Without quality settings, or with an empty level list, no option is on, so passes that
    // require soft vegetation are left out.
    return quality != nullptr && quality->GetQualitySettingsCount() > 0 && quality->GetCurrent().softVegetation ? kRenderOptionSoftVegetation : 0;
}

bool CheckShouldRenderPass(int passIndex, Orlim::Material& material)
{
    Shader* shader = material.GetShader();
    const Techne::IntShader* parsed = shader != nullptr ? shader->GetParsedShader() : nullptr;
    // A failed lookup here or below answers true: a pass is dropped only when it is known to need
    // an option that is off.
    if (parsed == nullptr)
        return true;
    const int active = shader->GetActiveSubShaderIndex();
    if (active < 0 || size_t(active) >= parsed->m_SubShaders.size())
        return true;
    const Techne::SubShader& sub = *parsed->m_SubShaders[active];
    if (passIndex < 0 || size_t(passIndex) >= sub.m_Passes.size())
        return true;
    const int required = sub.m_Passes[passIndex]->m_RequiresSoftVegetation ? kRenderOptionSoftVegetation : 0;
    // Required bits that are not switched on survive the mask. With required 1 and options 0, 1 &
    // ~0 is 1 and the pass is skipped; with options 1 the result is 0 and it draws.
    return (required & ~GetCurrentRenderOptions()) == 0;
}

int CalculateSubShaderIndexToUse(Shader* shader, Shader* replacementShader, int replacementTagID, int overrideTagValue)
{
    if (replacementShader == nullptr)
        return shader != nullptr ? shader->GetActiveSubShaderIndex() : -1;
    // Without a tag to match, every object takes the replacement's first sub-shader.
    if (replacementTagID < 0)
        return 0;
    int value = overrideTagValue;
    // The material's own tag value wins; the shader is searched only when the material sets none.
    if (value < 0)
    {
        const Techne::IntShader* parsed = shader != nullptr ? shader->GetParsedShader() : nullptr;
        // Searched through every sub-shader, the fallback's appended ones too.
        value = parsed != nullptr ? parsed->GetTag(replacementTagID, false) : -1;
    }
    if (value < 0)
        return -1;
    return replacementShader->GetSubShaderWithTagValue(replacementTagID, value);
}

namespace
{
    // The values inside a group must stay consecutive, because SetOnly clears a group by counting
    // from its first to its last.
    enum
    {
        kKeywordLightmapOff = 13,
        kKeywordLightmapOn = 14,
        kKeywordDirLightmapOff = 15,
        kKeywordDirLightmapCombined = 16,
        kKeywordDirLightmapSeparate = 17,
        kKeywordDynamicLightmapOff = 18,
        kKeywordDynamicLightmapOn = 19,
    };
    const int kGIWorkflowLegacy = 2;

    void BindLightmapTexture(BuiltinShaderParamValues& values, const char* name, TextureID id)
    {
        // A name that is not a built-in texture is skipped, and index is not used.
        int index = -1;
        if (IsTexEnvBuiltinParam(name, &index))
            values.GetWritableTexEnvParam(index).SetTextureInfo(id, kTexDim2D, nullptr, nullptr);
    }

    // Leaves exactly one keyword of a group on. Clearing the whole range first removes the
    // previous object's choice; enabled must lie between first and last.
    void SetOnly(ShaderKeywordSet& keywords, int first, int last, int enabled)
    {
        for (int keyword = first; keyword <= last; ++keyword)
            keywords.Disable(keyword);
        keywords.Enable(enabled);
    }
}

void SetupObjectLightmaps(const LightmapSettings& settings, uint32_t lightmapIndices)
{
    Techne::ShaderPassContext* context = Techne::g_SharedPassContext;
    if (context == nullptr)
        return;
    ShaderKeywordSet& keywords = context->keywords;
    const uint16_t staticIndex = uint16_t(lightmapIndices & 0xFFFF);
    // The cast to 16 signed bits turns 0xFFFF into -1. For 0xFFFF0003 the static index is 3 and
    // the realtime index -1, so only the baked lightmap is bound.
    const int realtimeIndex = int16_t(lightmapIndices >> 16);
    const bool hasStatic = staticIndex != 0xFFFF && staticIndex != 0xFFFE;
    const bool hasRealtime = realtimeIndex != -1;
    int directional = kKeywordDirLightmapOff;
    if (hasStatic || hasRealtime)
    {
        // The legacy workflow has its own mode setting, and its separate mode selects the combined
        // keyword. The separate keyword is reached only under the other workflows.
        if (settings.GetGIWorkflowMode() == kGIWorkflowLegacy)
            directional = settings.GetLightmapsModeLegacy() == LightmapSettings::kDirectionalSeparate ? kKeywordDirLightmapCombined : kKeywordDirLightmapOff;
        else if (settings.GetLightmapsMode() == LightmapSettings::kDirectionalSeparate)
            directional = kKeywordDirLightmapSeparate;
        else if (settings.GetLightmapsMode() == LightmapSettings::kDirectionalCombined)
            directional = kKeywordDirLightmapCombined;
    }
    // Set even for an object without lightmaps, or the directional keyword of the object before it
    // would stay on.
    SetOnly(keywords, kKeywordDirLightmapOff, kKeywordDirLightmapSeparate, directional);

    BuiltinShaderParamValues& values = GetGfxDevice().GetBuiltinParamValues();
    // Only the keyword changes here; textures bound for an earlier object stay bound.
    if (!hasStatic)
        SetOnly(keywords, kKeywordLightmapOff, kKeywordLightmapOn, kKeywordLightmapOff);
    else
    {
        SetOnly(keywords, kKeywordLightmapOff, kKeywordLightmapOn, kKeywordLightmapOn);
        // An index past the scene's list binds an empty entry.
        const LightmapIDData& data = settings.GetLightmapTexture(staticIndex);
        BindLightmapTexture(values, "orlim_Lightmap", data.lightmap);
        BindLightmapTexture(values, "orlim_LightmapInd", data.indirectLightmap);
    }
    if (!hasRealtime)
        SetOnly(keywords, kKeywordDynamicLightmapOff, kKeywordDynamicLightmapOn, kKeywordDynamicLightmapOff);
    else
    {
        SetOnly(keywords, kKeywordDynamicLightmapOff, kKeywordDynamicLightmapOn, kKeywordDynamicLightmapOn);
        const RealtimeLightmapIDData& data = settings.GetRealtimeLightmapTexture(realtimeIndex);
        BindLightmapTexture(values, "orlim_DynamicLightmap", data.lightmap);
        // Directionality is needed by both directional modes, the normal texture by the separate
        // mode alone.
        if (settings.GetLightmapsMode() != LightmapSettings::kNonDirectional)
            BindLightmapTexture(values, "orlim_DynamicDirectionality", data.directionality);
        if (settings.GetLightmapsMode() == LightmapSettings::kDirectionalSeparate)
            BindLightmapTexture(values, "orlim_DynamicNormal", data.normal);
    }
}

void SetupLightmaps(const LightmapSettings& settings)
{
    BuiltinShaderParamValues& values = GetGfxDevice().GetBuiltinParamValues();
    int index = -1;
    if (IsVectorBuiltinParam("orlim_Lightmap_HDR", &index))
        values.SetVectorParam(index, settings.GetLightmapDecodeValues());
    if (IsVectorBuiltinParam("orlim_DynamicLightmap_HDR", &index))
        values.SetVectorParam(index, settings.GetRealtimeLightmapDecodeValues());
}
