/*
 * Draws a list of records in two stages around a sort. The first stage resolves each record's
 * sub-shader, gathers its vertex lights into one shared byte array and emits an entry for each
 * pass that fits the object's lightmap state. The second walks the sorted entries, compares each
 * one's state with the last, and either adds to the current batch or flushes it and sets the pass
 * up anew. Other camera renderables are drawn in between, by queue index. Records stay linked to
 * their light bytes by an offset per record index, so the sort may move passes freely.
 */
#include "Runtime/Camera/RenderLoops/ForwardVertexRenderLoop.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/LightCullResults.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/RenderLoops/BatchRenderer.h"
#include "Runtime/Camera/RenderLoops/ForwardBatchKey.h"
#include "Runtime/Camera/RenderLoops/ForwardPassOrder.h"
#include "Runtime/Camera/RenderLoops/ForwardShaderRenderLoop.h"
#include "Runtime/Camera/RenderLoops/RenderQueueUtilities.h"
#include "Runtime/Camera/VisibleNode.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/IntShader.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"

namespace
{
    // A record's vertex light data: a count, then that many light pointers. The pointers
    // follow a 32-bit count in the byte array, off their alignment: they are copied out.
    struct VertexLights
    {
        static constexpr uint32_t kMaxLights = 8;
        uint32_t count = 0;
        const ActiveLight* lights[kMaxLights] = {};

        // Expects a count at the given address, followed by at least that many pointers, up to the
        // limit.
        void Read(const uint8_t* bytes)
        {
            std::memcpy(&count, bytes, sizeof(count));
            // Clamping keeps the copy below inside the array: a stored count of 10 becomes 8, and
            // the last two pointers are ignored.
            count = std::min(count, kMaxLights);
            std::memcpy(lights, bytes + sizeof(uint32_t), sizeof(lights[0]) * count);
        }

        bool operator==(const VertexLights& o) const
        {
            // Compares light addresses in order, so the lists A, B and B, A differ although they
            // hold the same lights.
            return count == o.count && (count == 0 || std::memcmp(lights, o.lights, sizeof(*lights) * count) == 0);
        }
    };

    // Everything that must match for two consecutive passes to share one pass setup.
    struct VertexRenderState
    {
        ForwardBatchKey key;
        int passIndex = -1;
        bool hasLights = false;
        VertexLights lights;

        bool operator==(const VertexRenderState& o) const
        {
            // Both sides need light data to be equal. A default-constructed state therefore
            // matches nothing, which forces a setup for the first pass, and passes without light
            // data are set up one by one.
            return key == o.key && passIndex == o.passIndex && hasLights && o.hasLights && lights == o.lights;
        }
    };

    bool IsLightmapped(const LightmapSettings* settings, uint32_t lightmapIndices)
    {
        // Only the low 16 bits select the lightmap: 0x00030001 gives index 1. An index past the
        // end of the list counts as not lightmapped.
        const uint32_t index = lightmapIndices & 0xFFFF;
        if (settings == nullptr || index >= settings->GetLightmaps().size())
            return false;
        const LightmapData& data = settings->GetLightmaps()[index];
        return data.m_Lightmap.GetInstanceID() != 0 || data.m_IndirectLightmap.GetInstanceID() != 0;
    }

    bool VertexPassQualifies(const Techne::Pass& pass, int renderOptions, bool lightmapped, bool rgbm)
    {
        // Grab passes take their turn among the passes: applying one grabs the screen.
        if (pass.m_Type == Techne::Pass::kPassUse)
            return false;
        if (pass.m_RequiresSoftVegetation && (renderOptions & kRenderOptionSoftVegetation) == 0)
            return false;
        const int mode = pass.m_State.m_LightMode;
        if (mode == kPassAlways)
            return true;
        if (!lightmapped)
            return mode == kPassVertex;
        // A lightmapped object takes only the variant matching the encoding, so plain vertex
        // passes are left out for it, just as lightmap passes are for other objects.
        return mode == (rgbm ? kPassVertexLMRGBM : kPassVertexLM);
    }
}

// Changes the records in place by storing resolved sub-shader indices. A record that yields passes
// must have a valid visible node, renderer and material, as these are used unchecked.
void DoForwardVertexRenderLoop(RenderLoopContext& context, RenderObjectDataContainer& records, bool opaque, const ActiveLights* activeLights,
                               bool clear)
{
    GfxDevice& device = GetGfxDevice();
    Techne::ShaderPassContext& passContext = *Techne::g_SharedPassContext;
    dynamic_array<int64_t> offsets(kMemTempAlloc);
    offsets.resize_uninitialized(records.size());
    dynamic_array<uint8_t> lightData(kMemTempAlloc);
    lightData.reserve(records.size() * 28);
    RenderPassDataContainer passes(kMemTempAlloc);
    passes.reserve(records.size());

    const int renderOptions = GetCurrentRenderOptions();
    // Lightmaps kept RGBM-encoded need the passes that decode them.
    const bool rgbm = gGraphicsCaps.KeepsRGBMLightmapsEncoded();
    CullResults& results = *context.cullResults;
    const LightCullResults* lightResults = results.lights;
    // The caller's lights take precedence over the cull results. If neither exists, no light data
    // is gathered and the offsets stay at -1.
    if (activeLights == nullptr && lightResults != nullptr)
        activeLights = &lightResults->activeLights;
    // Must come before the per-object offsets and lights are read, starting with the size check
    // below.
    CompleteFenceInternal(results.perObjectLightCullingFence);
    // There is one more offset than nodes, so that each node's range ends where the next begins.
    // With offsets 0, 2, 2, 5, node 1 has no lights and node 2 has three.
    const bool perObjectLights = lightResults != nullptr && lightResults->perObjectLightOffsets.size() == results.nodes.size() + 1;
    LightmapSettings* lightmapSettings = GetLightmapSettingsPtr();

    for (size_t i = 0; i < records.size(); ++i)
    {
        RenderObjectData& record = records[i];
        offsets[i] = -1;
        const bool lightmapped = IsLightmapped(lightmapSettings, record.lightmapIndices);
        const Techne::IntShader* parsed = record.shader != nullptr ? record.shader->GetParsedShader() : nullptr;
        if (parsed == nullptr)
            continue;
        int subShader = record.subShaderIndex;
        // Without a replacement, the shader's slot for the lightmap state decides. A negative slot
        // means no such sub-shader, and the object is not drawn here.
        if (subShader == kNoReplacementSubShader)
        {
            subShader = parsed->m_RenderPathSubShaders[lightmapped ? kShaderPathVertexLightmapped : kShaderPathVertex];
            if (subShader < 0)
                continue;
            // Stored back so that the later steps working from the record see the resolved index.
            record.subShaderIndex = uint16_t(subShader);
        }
        if (size_t(subShader) >= parsed->m_SubShaders.size())
            continue;
        if (activeLights != nullptr)
        {
            const CulledLight* lights = nullptr;
            unsigned count = 0;
            if (perObjectLights)
            {
                // The subtraction is valid only if the record's node is an element of this cull
                // result's node array.
                const size_t node = size_t(record.visibleNode - results.nodes.data());
                lights = lightResults->perObjectLights.data() + lightResults->perObjectLightOffsets[node];
                count = lightResults->perObjectLightOffsets[node + 1] - lightResults->perObjectLightOffsets[node];
            }
            // Taken before the lights are appended, so it marks where this record's data starts.
            // An offset stays valid when the array grows and moves, which a pointer would not.
            offsets[i] = int64_t(lightData.size());
            LightManager::FindVertexLightsForObject(lightData, lights, count, *activeLights, *record.visibleNode);
        }
        const Techne::SubShader& sub = *parsed->m_SubShaders[subShader];
        int qualifying = 0;
        // Stops at two, since only the difference between one pass and several matters.
        for (size_t p = 0; p < sub.m_Passes.size() && qualifying < 2; ++p)
            qualifying += VertexPassQualifies(*sub.m_Passes[p], renderOptions, lightmapped, rgbm) ? 1 : 0;
        bool first = true;
        for (size_t p = 0; p < sub.m_Passes.size(); ++p)
        {
            if (!VertexPassQualifies(*sub.m_Passes[p], renderOptions, lightmapped, rgbm))
                continue;
            RenderPassData data;
            data.recordIndex = int(i);
            // The first-pass bit goes to the first qualifying pass, not to pass 0. If passes 1 and
            // 2 of three qualify, pass 1 gets both bits and pass 2 only the multi-pass bit.
            data.data = uint32_t(p & RenderPassData::kPassIndexMask) | (first ? RenderPassData::kFirstPassBit : 0) |
                        (qualifying >= 2 ? RenderPassData::kMultiPassBit : 0);
            first = false;
            passes.push_back(data);
        }
    }
    // From here on the records must keep their places, because passes and offsets refer to them by
    // index.
    SortVertexLitPasses(passes, records, opaque);

    CameraRenderablesIterator renderables(context);
    device.SetViewMatrix(context.worldToCameraMatrix);
    if (clear)
        context.camera->ClearNoSkybox(false);
    if (RenderSettings* settings = GetRenderSettingsPtr())
        settings->SetupAmbient();
    context.camera->ExecuteCommandBuffers(opaque ? kCameraEventBeforeForwardOpaque : kCameraEventBeforeForwardAlpha, passContext);

    RenderLoopStats& stats = context.stats;
    BatchRenderer batch(stats);
    LightmapSTCache lightmapCache(batch, stats);
    VertexRenderState previous;
    const ChannelAssigns* channels = nullptr;
    for (const RenderPassData& pass : passes)
    {
        const RenderObjectData& record = records[pass.recordIndex];
        VisibleNode& node = *record.visibleNode;
        BaseRenderer& renderer = *node.renderer;
        if (renderables.NeedsDraw(record.queueIndex))
        {
            // Pending draws precede these renderables in queue order, so they have to be issued
            // first.
            batch.Flush();
            renderables.DrawUpTo(record.queueIndex, passContext);
        }
        VertexRenderState state;
        state.key = ForwardBatchKey::Of(record);
        state.passIndex = pass.GetPassIndex();
        const int64_t offset = offsets[pass.recordIndex];
        if (offset >= 0)
        {
            // Set even when the list is empty, so objects that no light reaches can still share a
            // batch.
            state.hasLights = true;
            state.lights.Read(lightData.data() + offset);
        }
        // An object outside a static batch that has several passes is not merged with the one
        // before it, even at equal state; the flush splits the draws but keeps the pass setup.
        const bool breakBatch = record.staticBatchIndex == 0 && pass.IsMultiPass();
        bool setPass = true;
        if (state == previous)
        {
            if (breakBatch || ShaderDisablesBatching(record.shader, node.lodFade))
                batch.Flush();
            setPass = false;
        }
        else
        {
            // The batch still holds draws meant for the old state, so it is emptied before any
            // state changes.
            batch.Flush();
            previous = state;
            SetupLODFade(device, passContext, node.lodFade);
        }
        device.SetWorldMatrix(Matrix4x4f::identity);
        lightmapCache.Apply(renderer, record.staticBatchIndex);
        lightmapCache.ApplyFixedFunction(renderer, device, record.staticBatchIndex);
        if (setPass)
        {
            // Done only on a state change, so the batch key has to tell apart records that need
            // different lightmaps.
            if (lightmapSettings != nullptr)
                SetupObjectLightmaps(*lightmapSettings, record.lightmapIndices);
            LightManager::SetupVertexLights(int(state.lights.count), state.lights.lights);
            // The result is kept for the following passes of equal state, which skip this call. If
            // it is null, none of them is drawn.
            channels = record.material->SetPassWithShader(state.passIndex, record.shader, passContext, state.key.subShaderIndex);
        }
        if (channels != nullptr)
            batch.Add(renderer, node, record.subsetIndex, channels);
    }
    // The last run has no state change after it to flush it, and it must be drawn before the
    // remaining renderables.
    batch.Flush();
    device.SetViewMatrix(context.worldToCameraMatrix);
    renderables.DrawRemaining(passContext);
    context.camera->ExecuteCommandBuffers(opaque ? kCameraEventAfterForwardOpaque : kCameraEventAfterForwardAlpha, passContext);
}
