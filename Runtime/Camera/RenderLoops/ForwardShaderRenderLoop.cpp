#include "Runtime/Camera/RenderLoops/ForwardShaderRenderLoop.h"
#include <cmath>
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightCullResults.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/RenderSettings.h"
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
        const ForwardLightsBlock* lights = nullptr;
        int receivesShadows = -1;

        static bool SameLights(const ForwardLightsBlock* a, const ForwardLightsBlock* b)
        {
            if (a == b)
                return true;
            if (a == nullptr || b == nullptr)
                return false;
            if (a->mainLight != b->mainLight || a->addLightCount != b->addLightCount || a->vertexLightCount != b->vertexLightCount)
                return false;
            const int count = a->addLightCount + a->vertexLightCount;
            for (int i = 0; i < count; ++i)
                if (a->GetLights()[i] != b->GetLights()[i])
                    return false;
            return std::fabs(a->lastAddLightBlend - b->lastAddLightBlend) <= 1e-6f &&
                   std::fabs(a->lastVertexLightBlend - b->lastVertexLightBlend) <= 1e-6f;
        }

        bool operator==(const ForwardShaderRenderState& o) const
        {
            if (material != o.material || shader != o.shader || subShaderIndex != o.subShaderIndex ||
                propertyHash != o.propertyHash || mirroredTransform != o.mirroredTransform || lightmapIndices != o.lightmapIndices)
                return false;
            if ((lodFade < 0.0f) != (o.lodFade < 0.0f))
                return false;
            if (lodFade >= 0.0f ? std::floor(lodFade * 16.0f) != std::floor(o.lodFade * 16.0f) : std::fabs(lodFade - o.lodFade) > 1e-6f)
                return false;
            return SameLights(lights, o.lights) && lightMode == o.lightMode && passIndex == o.passIndex && receivesShadows == o.receivesShadows;
        }
    };

    const size_t kPassPrefetchDistance = 4;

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

    // The sub-shader of one record: the forward one, or the vertex-lit fallback (forward
    // false). False when the shader has neither.
    bool ChooseSubShader(RenderObjectData& record, bool& forward)
    {
        Shader* shader = record.shader;
        const Techne::IntShader* parsed = shader != nullptr ? shader->GetParsedShader() : nullptr;
        if (parsed == nullptr || parsed->m_SubShaders.empty())
            return false;
        const bool lightmapped = (record.lightmapIndices & 0xFFFF) < 0xFFFE;
        forward = true;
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
        return subShader >= 0 && size_t(subShader) < parsed->m_SubShaders.size();
    }

    const Techne::SubShader& SubShaderOf(const RenderObjectData& record)
    {
        return *record.shader->GetParsedShader()->m_SubShaders[record.subShaderIndex];
    }

    void EmitPasses(const RenderObjectData& record, int recordIndex, bool forward, bool hasAdditionalLights, int renderOptions,
                    RenderPassDataContainer& passes)
    {
        const bool lightmapped = (record.lightmapIndices & 0xFFFF) < 0xFFFE;
        const Techne::SubShader& sub = SubShaderOf(record);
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
    }

    const ForwardLightsBlock* BlockAt(const dynamic_array<uint8_t>& lightData, const dynamic_array<int>& offsets, int record)
    {
        const int offset = offsets[record];
        return offset >= 0 ? reinterpret_cast<const ForwardLightsBlock*>(lightData.data() + offset) : nullptr;
    }
}

void DoForwardShaderRenderLoop(RenderLoopContext& context, RenderObjectDataContainer& records, bool opaque, bool disableBatching,
                               const ActiveLights* activeLights, bool clear)
{
    GfxDevice& device = GetGfxDevice();
    Techne::ShaderPassContext& passContext = *Techne::g_SharedPassContext;
    const int renderOptions = GetRenderOptions();
    QualitySettings* quality = GetQualitySettingsPtr();
    RenderSettings* settings = GetRenderSettingsPtr();

    FindForwardLightsParams params;
    params.maxPixelLights = quality != nullptr && quality->GetQualitySettingsCount() > 0 ? quality->GetCurrent().pixelLightCount : 0;
    if (settings != nullptr)
        params.ambientSH = settings->GetFinalAmbientProbe();
    else
        params.ambientSH.SetZero();

    CullResults& results = *context.cullResults;
    const LightCullResults* lightResults = results.lights;
    if (activeLights == nullptr && lightResults != nullptr)
        activeLights = &lightResults->activeLights;
    CompleteFenceInternal(results.perObjectLightCullingFence);
    const bool perObjectLights = lightResults != nullptr && lightResults->perObjectLightOffsets.size() == results.nodes.size() + 1;

    // Blocks sit back to back in one byte array; offsets are taken once all are written.
    dynamic_array<uint8_t> lightData(kMemTempAlloc);
    lightData.reserve(records.size() * 160);
    dynamic_array<int> blockOffsets(kMemTempAlloc);
    blockOffsets.resize_uninitialized(records.size());
    RenderPassDataContainer passes(kMemTempAlloc);
    passes.reserve(records.size() * 2);
    for (size_t i = 0; i < records.size(); ++i)
    {
        RenderObjectData& record = records[i];
        blockOffsets[i] = -1;
        bool forward = true;
        if (!ChooseSubShader(record, forward))
            continue;
        bool hasAdditionalLights = false;
        if (activeLights != nullptr)
        {
            params.flags = (record.lightmapIndices & 0xFFFF) < 0xFFFE ? FindForwardLightsParams::kLightmapped : 0;
            if (!forward)
                params.flags |= FindForwardLightsParams::kVertexLightsOnly;
            else if (!SubShaderOf(record).m_HasForwardAddPass)
                params.flags |= FindForwardLightsParams::kNoAdditionalPixelLights;
            const CulledLight* lights = nullptr;
            unsigned count = 0;
            if (perObjectLights)
            {
                const size_t node = size_t(record.visibleNode - results.nodes.data());
                const uint32_t begin = lightResults->perObjectLightOffsets[node];
                const uint32_t end = lightResults->perObjectLightOffsets[node + 1];
                lights = lightResults->perObjectLights.data() + begin;
                count = end - begin;
            }
            blockOffsets[i] = int(lightData.size());
            LightManager::FindForwardLightsForObject(lightData, lights, count, *activeLights, *record.visibleNode, params);
            hasAdditionalLights = reinterpret_cast<const ForwardLightsBlock*>(lightData.data() + blockOffsets[i])->addLightCount > 0;
        }
        EmitPasses(record, int(i), forward, hasAdditionalLights, renderOptions, passes);
    }
    SortForwardPasses(passes, records, opaque);

    // The scissor state before the pass comes back after every local light's draw.
    const bool scissor = device.IsScissorEnabled();
    const RectT<int> scissorRect = device.GetScissorRect();
    device.SetViewMatrix(context.worldToCameraMatrix);
    if (clear)
        context.camera->ClearNoSkybox(false);
    else
        device.IgnoreNextUnresolveOnCurrentRenderTarget();
    if (settings != nullptr)
        settings->SetupAmbient();
    context.camera->ExecuteCommandBuffers(opaque ? kCameraEventBeforeForwardOpaque : kCameraEventBeforeForwardAlpha, passContext);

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
        // Sorted passes visit records, nodes and renderers out of memory order: fetch ahead.
        if (i + 2 * kPassPrefetchDistance < passes.size())
            __builtin_prefetch(&records[passes[i + 2 * kPassPrefetchDistance].recordIndex]);
        if (i + kPassPrefetchDistance < passes.size())
        {
            const VisibleNode* ahead = records[passes[i + kPassPrefetchDistance].recordIndex].visibleNode;
            __builtin_prefetch(ahead);
            __builtin_prefetch(ahead->renderer);
        }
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
        state.lights = BlockAt(lightData, blockOffsets, pass.recordIndex);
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
        if (state.lightMode == kPassVertexLM || state.lightMode == kPassVertexLMRGBM)
            lightmapCache.ApplyFixedFunction(renderer, device, record.staticBatchIndex);
        shCache.Apply(state.lightMode == kPassForwardBase && state.lights != nullptr ? &state.lights->sh : nullptr);

        const ForwardLightsBlock* block = state.lights;
        if (state.lightMode == kPassForwardAdd)
        {
            // Each additional light is a draw of its own.
            const int count = block != nullptr ? block->addLightCount : 0;
            for (int j = 0; j < count; ++j)
            {
                const ActiveLight& active = *block->GetLights()[j];
                const float fade = j == count - 1 ? block->lastAddLightBlend : 1.0f;
                LightManager::SetupForwardAddLight(const_cast<Light*>(active.light), fade);
                const bool local = active.type != kLightDirectional;
                if (local)
                    SetLightScissorRect(active.screenRect, context.renderRect, false, device);
                const ChannelAssigns* addChannels = record.material->SetPassWithShader(state.passIndex, record.shader, passContext, state.subShaderIndex);
                if (addChannels != nullptr)
                    batch.RenderSingle(renderer, node, record.subsetIndex, addChannels);
                if (local)
                    ClearScissorRect(scissor, scissorRect, device);
            }
            // The next pass sets itself up again.
            previous = ForwardShaderRenderState();
            continue;
        }
        if (setPass)
        {
            switch (state.lightMode)
            {
                case kPassVertex:
                case kPassVertexLM:
                case kPassVertexLMRGBM:
                    device.SetWorldMatrix(Matrix4x4f::identity);
                    if (block != nullptr)
                        LightManager::SetupVertexLights(block->vertexLightCount, block->GetLights() + block->addLightCount);
                    else
                        device.DisableLights(0);
                    break;
                case kPassForwardBase:
                    device.SetWorldMatrix(Matrix4x4f::identity);
                    if (block != nullptr)
                        LightManager::SetupForwardBaseLights(*block);
                    break;
                default:
                    device.DisableLights(0);
                    break;
            }
            channels = record.material->SetPassWithShader(state.passIndex, record.shader, passContext, state.subShaderIndex);
        }
        if (channels != nullptr)
            batch.Add(renderer, node, record.subsetIndex, channels);
    }
    batch.Flush();
    ClearScissorRect(scissor, scissorRect, device);
    renderables.DrawRemaining(passContext);
    device.SetViewMatrix(context.worldToCameraMatrix);
    context.camera->ExecuteCommandBuffers(opaque ? kCameraEventAfterForwardOpaque : kCameraEventAfterForwardAlpha, passContext);
}
