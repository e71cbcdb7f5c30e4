#include "Runtime/Camera/RenderLoops/ForwardShaderRenderLoop.h"
#include <cmath>
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/Camera/RenderLoops/BatchRenderer.h"
#include "Runtime/Camera/VisibleNode.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/IntShader.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"

namespace
{
    enum { kRenderOptionSoftVegetation = 1 };

    // What decides whether two consecutive passes can share one pass set-up.
    struct ForwardShaderRenderState
    {
        const Orlim::Material* material = nullptr;
        const Shader* shader = nullptr;
        uint32_t propertyHash = 0xFFFFFFFFu;
        int subShaderIndex = -1;
        int mirroredTransform = -1;
        float lodFade = -1.0f;
        uint32_t lightmapIndices = 0xFFFFFFFFu;
        int lightMode = kPassLightModeCount;
        int passIndex = -1;
        int receivesShadows = -1;

        bool operator==(const ForwardShaderRenderState& o) const
        {
            if (material != o.material || shader != o.shader || subShaderIndex != o.subShaderIndex ||
                propertyHash != o.propertyHash || mirroredTransform != o.mirroredTransform || lightmapIndices != o.lightmapIndices)
                return false;
            if ((lodFade < 0.0f) != (o.lodFade < 0.0f))
                return false;
            if (lodFade >= 0.0f ? std::floor(lodFade * 16.0f) != std::floor(o.lodFade * 16.0f) : std::fabs(lodFade - o.lodFade) > 1e-6f)
                return false;
            return lightMode == o.lightMode && passIndex == o.passIndex && receivesShadows == o.receivesShadows;
        }
    };

    int GetRenderOptions()
    {
        QualitySettings* quality = GetQualitySettingsPtr();
        return quality != nullptr && quality->GetQualitySettingsCount() > 0 && quality->GetCurrent().softVegetation ? kRenderOptionSoftVegetation : 0;
    }

    bool PassQualifies(const Techne::Pass& pass, int renderOptions, bool forward, bool lightmapped, bool hasAdditionalLights)
    {
        if (pass.m_Type != Techne::Pass::kPassNormal)
            return false;
        if (pass.m_RequiresSoftVegetation && (renderOptions & kRenderOptionSoftVegetation) == 0)
            return false;
        const int mode = pass.m_State.m_LightMode;
        if (mode == kPassAlways)
            return true;
        if (forward)
            return mode == kPassForwardBase || (mode == kPassForwardAdd && hasAdditionalLights);
        if (lightmapped)
            return mode == kPassVertexLM;
        return mode == kPassVertex;
    }

    // The passes of one record: the forward sub-shader's, or those of the vertex-lit
    // fallback. Returns false when the shader has neither.
    bool EmitPasses(RenderObjectData& record, int recordIndex, int renderOptions, RenderPassDataContainer& passes)
    {
        Shader* shader = record.shader;
        const Techne::IntShader* parsed = shader != nullptr ? shader->GetParsedShader() : nullptr;
        if (parsed == nullptr || parsed->m_SubShaders.empty())
            return false;
        const bool lightmapped = (record.lightmapIndices & 0xFFFF) < 0xFFFE;
        bool forward = true;
        int subShader = record.subShaderIndex;
        if (subShader == kNoReplacementSubShader)
        {
            subShader = parsed->m_RenderPathSubShaders[kShaderPathForward];
            if (subShader < 0)
            {
                subShader = parsed->m_RenderPathSubShaders[lightmapped ? kShaderPathVertexLightmapped : kShaderPathVertex];
                forward = false;
                if (subShader < 0)
                    return false;
            }
            record.subShaderIndex = uint16_t(subShader);
        }
        if (subShader < 0 || size_t(subShader) >= parsed->m_SubShaders.size())
            return false;
        const Techne::SubShader& sub = *parsed->m_SubShaders[subShader];
        // No light inputs reach this loop yet: an object has no additional lights.
        const bool hasAdditionalLights = false;
        int qualifying = 0;
        for (size_t p = 0; p < sub.m_Passes.size() && qualifying < 2; ++p)
            if (PassQualifies(*sub.m_Passes[p], renderOptions, forward, lightmapped, hasAdditionalLights))
                ++qualifying;
        bool first = true;
        for (size_t p = 0; p < sub.m_Passes.size(); ++p)
        {
            const Techne::Pass& pass = *sub.m_Passes[p];
            if (!PassQualifies(pass, renderOptions, forward, lightmapped, hasAdditionalLights))
                continue;
            RenderPassData data;
            data.recordIndex = recordIndex;
            data.data = uint32_t(p & RenderPassData::kPassIndexMask) | (uint32_t(pass.m_State.m_LightMode) << RenderPassData::kLightModeShift);
            if (first)
                data.data |= RenderPassData::kFirstPassBit;
            if (qualifying >= 2)
                data.data |= RenderPassData::kMultiPassBit;
            first = false;
            passes.push_back(data);
        }
        return true;
    }
}

void DoForwardShaderRenderLoop(RenderLoopContext& context, RenderObjectDataContainer& records, bool opaque, bool disableBatching,
                               const ActiveLights* activeLights, bool clear)
{
    (void)activeLights;
    GfxDevice& device = GetGfxDevice();
    Techne::ShaderPassContext& passContext = *Techne::g_SharedPassContext;
    const int renderOptions = GetRenderOptions();

    RenderPassDataContainer passes(kMemTempAlloc);
    passes.reserve(records.size() * 2);
    for (size_t i = 0; i < records.size(); ++i)
        EmitPasses(records[i], int(i), renderOptions, passes);
    SortForwardPasses(passes, records, opaque);

    // Shadow keywords off, scissor remembered: nothing below turns them on yet.
    const bool scissor = device.IsScissorEnabled();
    const RectT<int> scissorRect = device.GetScissorRect();
    device.SetViewMatrix(context.worldToCameraMatrix);
    if (clear)
        context.camera->ClearNoSkybox(false);
    else
        device.IgnoreNextUnresolveOnCurrentRenderTarget();

    CameraRenderablesIterator renderables(context);
    RenderLoopStats& stats = context.stats;
    BatchRenderer batch(stats);
    SHConstantCache shCache(batch, stats);
    LightmapSTCache lightmapCache(batch, stats);

    ForwardShaderRenderState previous;
    const ChannelAssigns* channels = nullptr;
    for (size_t i = 0; i < passes.size(); ++i)
    {
        const RenderPassData& pass = passes[i];
        const RenderObjectData& record = records[pass.recordIndex];
        VisibleNode& node = *record.visibleNode;
        BaseRenderer& renderer = *node.renderer;
        if (renderables.NeedsDraw(record.queueIndex))
        {
            batch.Flush();
            renderables.DrawUpTo(record.queueIndex, passContext);
        }

        ForwardShaderRenderState state;
        state.material = record.material;
        state.shader = record.shader;
        const MaterialPropertyBlock* custom = renderer.GetCustomProperties();
        state.propertyHash = custom != nullptr ? custom->GetHash() : 0;
        state.subShaderIndex = record.subShaderIndex;
        state.mirroredTransform = record.mirroredTransform;
        state.lodFade = node.lodFade;
        state.lightmapIndices = record.lightmapIndices;
        state.lightMode = pass.GetLightMode();
        state.passIndex = pass.GetPassIndex();
        state.receivesShadows = 0;

        const bool breakBatch = record.staticBatchIndex == 0 && (pass.IsMultiPass() || disableBatching);
        bool setPass = true;
        if (state.lightMode != kPassForwardAdd && state == previous)
        {
            if (breakBatch || ShaderDisablesBatching(record.shader, node.lodFade))
                batch.Flush();
            setPass = false;
        }
        else
        {
            batch.Flush();
            previous = state;
            SetupLODFade(device, passContext, node.lodFade);
        }

        lightmapCache.Apply(renderer, record.staticBatchIndex);
        shCache.Apply(nullptr);

        if (setPass)
        {
            switch (state.lightMode)
            {
                case kPassAlways:
                    device.DisableLights(0);
                    break;
                default:
                    device.SetWorldMatrix(Matrix4x4f::identity);
                    break;
            }
            channels = record.material->SetPassWithShader(state.passIndex, record.shader, passContext, state.subShaderIndex);
        }
        if (channels != nullptr)
            batch.Add(renderer, node, record.subsetIndex, channels);
    }
    batch.Flush();
    if (scissor)
        device.SetScissorRect(scissorRect);
    else
        device.DisableScissor();
    renderables.DrawRemaining(passContext);
    device.SetViewMatrix(context.worldToCameraMatrix);
}
