/*
 * Draws a camera's visible objects with their forward passes, or with vertex-lit ones where a
 * shader has no forward sub-shader. A first loop picks each record's sub-shader, gathers its
 * lights into one byte array, notes which lights need shadow maps and emits passes. The passes are
 * then sorted, and the shadow maps are made before the camera's own target is bound again. The
 * last loop walks the sorted passes, finds lights through the record index, and compares each
 * pass's state with the previous one to decide whether it can share that set-up and batch.
 */
#include "Runtime/Camera/RenderLoops/ForwardShaderRenderLoop.h"
#include <cmath>
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightCullResults.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/Camera/RendererProbeLookups.h"
#include "Runtime/Camera/RenderLoops/BatchRenderer.h"
#include "Runtime/Camera/RenderLoops/ForwardBatchKey.h"
#include "Runtime/Camera/RenderLoops/ForwardPassOrder.h"
#include "Runtime/Camera/RenderLoops/RenderQueueUtilities.h"
#include "Runtime/Camera/ScreenSpaceShadows.h"
#include "Runtime/Camera/ShadowCasterCulling.h"
#include "Runtime/Camera/ShadowMapCache.h"
#include "Runtime/Camera/ShadowMapSetup.h"
#include "Runtime/Camera/Shadows.h"
#include "Runtime/Camera/VisibleNode.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/IntShader.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"

namespace
{
    // What decides whether two consecutive passes can share one pass set-up.
    struct ForwardShaderRenderState
    {
        ForwardBatchKey key;
        // The defaults match no emitted pass, since a real pass index is never -1. A default state
        // therefore forces a full set-up for whatever pass comes next.
        int lightMode = kPassLightModeCount;
        int passIndex = -1;
        // Points into the light byte array, which must not grow any more once states are built.
        const ForwardLightsBlock* lights = nullptr;
        int receivesShadows = -1;

        // Compares contents, because each record has a block of its own even when the same lights
        // reach it. The block's sh is left out on purpose: it is applied per object through
        // shCache and need not break a shared set-up.
        static bool SameLights(const ForwardLightsBlock* a, const ForwardLightsBlock* b)
        {
            if (a == b)
                return true;
            if (a == nullptr || b == nullptr)
                return false;
            if (a->mainLight != b->mainLight || a->addLightCount != b->addLightCount || a->vertexLightCount != b->vertexLightCount)
                return false;
            // One array holds the additional lights followed by the vertex lights, so a single
            // loop covers both. The counts were found equal above, which keeps the index in range
            // for both blocks.
            const int count = a->addLightCount + a->vertexLightCount;
            for (int i = 0; i < count; ++i)
                if (a->GetLights()[i] != b->GetLights()[i])
                    return false;
            return std::fabs(a->lastAddLightBlend - b->lastAddLightBlend) <= 1e-6f &&
                   std::fabs(a->lastVertexLightBlend - b->lastVertexLightBlend) <= 1e-6f;
        }

        bool operator==(const ForwardShaderRenderState& o) const
        {
            return key == o.key && SameLights(lights, o.lights) && lightMode == o.lightMode && passIndex == o.passIndex && receivesShadows == o.receivesShadows;
        }
    };

    // Tells whether a pass is drawn for this object. EmitPasses asks twice with the same
    // arguments, once to count and once to emit, so the answer must depend on nothing else that
    // changes in between.
    bool PassQualifies(const Techne::Pass& pass, int renderOptions, bool forward, bool lightmapped, bool hasAdditionalLights)
    {
        // Lightmaps kept RGBM-encoded need the vertex-lit passes that decode them.
        const bool rgbm = gGraphicsCaps.KeepsRGBMLightmapsEncoded();
        // Grab passes take their turn among the passes: applying one grabs the screen.
        if (pass.m_Type == Techne::Pass::kPassUse)
            return false;
        if (pass.m_RequiresSoftVegetation && (renderOptions & kRenderOptionSoftVegetation) == 0)
            return false;
        const int mode = pass.m_State.m_LightMode;
        if (mode == kPassAlways)
            return true;
        // An additive pass is emitted only for objects with additional lights, as it would
        // otherwise be sorted and visited without drawing anything.
        if (forward)
            return mode == kPassForwardBase || (mode == kPassForwardAdd && hasAdditionalLights);
        // A lightmapped object takes just one of the two lightmap modes, so its lightmap is not
        // applied twice when a sub-shader offers both.
        if (lightmapped)
            return mode == (rgbm ? kPassVertexLMRGBM : kPassVertexLM);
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
        // The low 16 bits hold the lightmap index, with 0xFFFE and 0xFFFF meaning that there is
        // none. Index 3 counts as lightmapped, 0xFFFE does not.
        const bool lightmapped = (record.lightmapIndices & 0xFFFF) < 0xFFFE;
        forward = true;
        // An index other than kNoReplacementSubShader was chosen beforehand; it is kept and
        // treated as forward.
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
            // Stored in the record because SubShaderOf, the batch key and SetPassWithShader all
            // read the choice from there later.
            record.subShaderIndex = uint16_t(subShader);
        }
        // The range check also covers an index chosen beforehand. SubShaderOf does no check of its
        // own, so it may only be called for records that passed here.
        return subShader >= 0 && size_t(subShader) < parsed->m_SubShaders.size();
    }

    const Techne::SubShader& SubShaderOf(const RenderObjectData& record)
    {
        return *record.shader->GetParsedShader()->m_SubShaders[record.subShaderIndex];
    }

    // Appends one entry per qualifying pass. With a shadow caster, a forward base and a forward
    // add pass and one additional light, passes 1 and 2 are emitted: both get the multi-pass bit
    // and pass 1 the first-pass bit. Without additional lights only pass 1 is left, marked first
    // but not multi-pass.
    void EmitPasses(const RenderObjectData& record, int recordIndex, bool forward, bool hasAdditionalLights, int renderOptions,
                    RenderPassDataContainer& passes)
    {
        const bool lightmapped = (record.lightmapIndices & 0xFFFF) < 0xFFFE;
        const Techne::SubShader& sub = SubShaderOf(record);
        int qualifying = 0;
        // Counting stops at two, since all that matters is whether there is more than one.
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
            // Marks the first pass that qualifies, which need not be pass 0 of the sub-shader. The
            // sort relies on this bit to put it ahead of the object's other passes.
            if (first)
                data.data |= RenderPassData::kFirstPassBit;
            if (qualifying >= 2)
                data.data |= RenderPassData::kMultiPassBit;
            first = false;
            passes.push_back(data);
        }
    }


    // One light's shadow map in this pass: the receivers' bounds grow while records are
    // gathered; the texture is drawn (or found in the camera's cache) before any pass.
    struct ForwardShadowMap
    {
        // Lights are told apart by this address, so the active light list must stay in place for
        // the whole loop.
        const ActiveLight* light = nullptr;
        RenderTexture* texture = nullptr;
        // Only the first matrix is kept here. The full set of four goes to the cache entry and to
        // the cascade parameters.
        Matrix4x4f worldToShadow;
        MinMaxAABB receiverBounds;
        // A screen-space map made for a stereo camera, given back by this pass.
        bool release = false;
    };

    typedef dynamic_array<ForwardShadowMap> ForwardShadowMaps;

    void GrowBounds(MinMaxAABB& bounds, const AABB& box)
    {
        const Vector3f lo = box.GetMin(), hi = box.GetMax();
        bounds.m_Min = Vector3f(std::min(bounds.m_Min.x, lo.x), std::min(bounds.m_Min.y, lo.y), std::min(bounds.m_Min.z, lo.z));
        bounds.m_Max = Vector3f(std::max(bounds.m_Max.x, hi.x), std::max(bounds.m_Max.y, hi.y), std::max(bounds.m_Max.z, hi.z));
    }

    bool CastsShadows(const ActiveLight* light) { return light != nullptr && light->light != nullptr && light->light->GetShadows() != kShadowNone; }

    // Adds a receiver to the map of a light other than the main shadow light. The light gets one
    // entry however many objects it reaches, and its bounds grow to enclose them all.
    void PutAdditionalShadowLight(const AABB& bounds, const ActiveLight& light, const Matrix4x4f& worldToCamera, float shadowDistance,
                                  ForwardShadowMaps& maps)
    {
        for (ForwardShadowMap& map : maps)
            if (map.light == &light)
            {
                GrowBounds(map.receiverBounds, bounds);
                return;
            }
        // A local light whose nearest reach lies beyond the shadow distance gets no entry and is
        // later drawn unshadowed. The view looks down negative z, so the negated third row gives
        // the depth. At depth 60 with range 10 the reach starts at 50 and is dropped for a shadow
        // distance of 40; with range 25 it starts at 35 and stays.
        if (light.type != kLightDirectional)
        {
            const Vector3f& p = light.position;
            const float d = -(worldToCamera.Get(2, 0) * p.x + worldToCamera.Get(2, 1) * p.y + worldToCamera.Get(2, 2) * p.z + worldToCamera.Get(2, 3)) -
                            light.range;
            if (shadowDistance < d)
                return;
        }
        ForwardShadowMap& map = maps.emplace_back();
        map.light = &light;
        map.receiverBounds = MinMaxAABB(bounds.GetMin(), bounds.GetMax());
    }

    const Techne::FastPropertyName& ForwardShadowMapTextureName()
    {
        static const Techne::FastPropertyName s_Name("_ShadowMapTexture");
        return s_Name;
    }

    // The receivers' view of one light's map: matrix, texture, fade and texel offsets.
    void SetLightShadowProps(const Camera& camera, const Light& light, Texture* shadowMap, const Matrix4x4f& worldToShadow,
                             const float* fadeParameters, Techne::ShaderPassContext& passContext)
    {
        // These values go to the device and the shared pass context, where the next light
        // overwrites them, so this has to run right before the pass or collection that uses them.
        BuiltinShaderParamValues& builtins = GetGfxDevice().GetBuiltinParamValues();
        builtins.SetMatrixParam(kShaderMatWorldToShadow, worldToShadow);
        passContext.properties.SetTexture(ForwardShadowMapTextureName(), shadowMap);
        // Point lights also get their position and inverse range: a range of 10 gives 0.1, and a
        // range of 0 gives 0 instead of a division by zero.
        if (light.GetType() == kLightPoint)
        {
            const Vector3f p = light.GetWorldPosition();
            const float range = light.GetRange();
            builtins.SetVectorParam(kShaderVecLightPositionRange, Vector4f(p.x, p.y, p.z, range != 0.0f ? 1.0f / range : 0.0f));
        }
        Vector4f fade;
        CalculateLightShadowFade(camera, light.GetShadowSettings().m_Strength, fadeParameters[0], fadeParameters[1], fade);
        builtins.SetVectorParam(kShaderVecLightmapFade, fade);
        builtins.SetVectorParam(kShaderVecLightShadowData, fade);
        // A missing or empty texture counts as one texel wide, which keeps the divisions below
        // finite.
        const float w = shadowMap != nullptr && shadowMap->GetDataWidth() > 0 ? float(shadowMap->GetDataWidth()) : 1.0f;
        const float h = shadowMap != nullptr && shadowMap->GetDataHeight() > 0 ? float(shadowMap->GetDataHeight()) : 1.0f;
        // Half a texel towards each of the four corners around a sample. For a map 1024 wide the x
        // offset is 0.5 / 1024, about 0.00049.
        builtins.SetVectorParam(kShaderVecShadowOffsets0 + 0, Vector4f(-0.5f / w, -0.5f / h, 0, 0));
        builtins.SetVectorParam(kShaderVecShadowOffsets0 + 1, Vector4f(0.5f / w, -0.5f / h, 0, 0));
        builtins.SetVectorParam(kShaderVecShadowOffsets0 + 2, Vector4f(-0.5f / w, 0.5f / h, 0, 0));
        builtins.SetVectorParam(kShaderVecShadowOffsets0 + 3, Vector4f(0.5f / w, 0.5f / h, 0, 0));
    }

    // Draws the light's map, or takes it from the camera's cache; a directional light's
    // is collected into screen space. The map's light, or null when it has no map.
    const ActiveLight* RenderLightShadowMaps(RenderLoopContext& context, ForwardShadowMap& map, ShadowCameraData& cameraData, bool soft,
                                             const float* fadeParameters, Techne::ShaderPassContext& passContext)
    {
        Camera& camera = *context.camera;
        GfxDevice& device = GetGfxDevice();
        const ActiveLight& active = *map.light;
        const Light& light = *active.light;
        const bool stereo = camera.GetStereoEnabled();
        SetShadowsKeywords(passContext, active.type, light.GetShadows(), false, soft);
        device.SetViewMatrix(context.worldToCameraMatrix);

        // The key is the light's instance id, so a light already handled for this camera's cache
        // is not drawn again.
        ShadowCachingData* cached = FindShadowMapInCache(context.shadowMapCache, light.GetInstanceID());
        ShadowCachingData entry;
        RenderTexture* texture = nullptr;
        const ActiveLight* result = nullptr;
        // A hit must restore all that a fresh draw would have produced: the splits go back into
        // cameraData and the matrices into entry, because the cascade parameters are set from
        // those two.
        if (cached != nullptr)
        {
            std::copy_n(cached->splitDistances, 5, cameraData.splitDistances);
            std::copy_n(cached->splitSpheres, 4, cameraData.splitSpheres);
            std::copy_n(cached->shadowMatrices, 4, entry.shadowMatrices);
            map.worldToShadow = cached->shadowMatrices[0];
            texture = cached->shadowMap;
            result = texture != nullptr ? &active : nullptr;
        }
        else
        {
            // The padding gives flat receivers some thickness: a ground plane with y from 0 to 0
            // becomes -0.01 to 0.01, so the box does not collapse along an axis.
            MinMaxAABB bounds = map.receiverBounds;
            bounds.m_Min -= Vector3f(0.01f, 0.01f, 0.01f);
            bounds.m_Max += Vector3f(0.01f, 0.01f, 0.01f);
            // One map serves both eyes: it is fitted to the culling view that covers them, not to this eye's.
            const Matrix4x4f eyeView = camera.GetWorldToCameraMatrix(), eyeProjection = camera.GetProjectionMatrix();
            if (stereo)
            {
                camera.SetWorldToCameraMatrix(cameraData.stereoWorldToCamera);
                camera.SetProjectionMatrix(cameraData.stereoProjection);
            }
            texture = RenderShadowMaps(cameraData, active, bounds, passContext, entry.shadowMatrices);
            // The eye's own matrices come back before anything else uses the camera; the
            // screen-space collection below needs this eye's view.
            if (stereo)
            {
                camera.SetWorldToCameraMatrix(eyeView);
                camera.SetProjectionMatrix(eyeProjection);
            }
            // When no map could be drawn, the entry keeps no texture and the result stays null, so
            // nothing is cached and the light counts as unshadowed.
            if (texture != nullptr)
            {
                std::copy_n(cameraData.splitDistances, 5, entry.splitDistances);
                std::copy_n(cameraData.splitSpheres, 4, entry.splitSpheres);
                entry.shadowMap = texture;
                map.worldToShadow = entry.shadowMatrices[0];
                result = &active;
            }
        }
        map.texture = texture;
        map.release = false;

        if (GetShadowMapDeviceCaps().screenSpaceCollection && texture != nullptr && active.type == kLightDirectional)
        {
            // Without stereo the cache holds the collected screen-space map, so a hit is ready to
            // use. With stereo it holds the light's own map, which both eyes share, and the
            // collection runs for each eye because its result fits one view only.
            if (stereo || cached == nullptr)
            {
                SetShadowsKeywords(passContext, kLightDirectional, light.GetShadows(), false, soft);
                camera.SetupRender(passContext, 0);
                SetLightShadowProps(camera, light, texture, map.worldToShadow, fadeParameters, passContext);
                SetCascadedShadowShaderParams(entry.shadowMatrices, cameraData, passContext);
                light.SetPropsToTechne(1.0f);
                // The collected map replaces the light's map as what receivers sample. In stereo
                // it is not cached, so it is marked for release at the end of the loop; otherwise
                // the cache entry takes it.
                map.texture = ComputeScreenSpaceShadowMap(camera, light, texture, light.GetShadows(), passContext);
                if (stereo)
                    map.release = true;
                else
                    entry.shadowMap = map.texture;
                if (map.texture == nullptr)
                    result = nullptr;
            }
        }
        else
            SetNoShadowsKeywords(passContext);
        // Runs after the collection because entry.shadowMap may have been replaced there. A failed
        // collection without stereo leaves it null, and nothing is stored.
        if (cached == nullptr && entry.shadowMap != nullptr)
            StoreShadowMapInCache(context.shadowMapCache, entry, light.GetInstanceID());
        return result;
    }

    // The pointer leads into the array itself, so it holds only while no entry is added. Lookups
    // start after the gathering loop is done. Null means that the light has no map in this pass.
    ForwardShadowMap* FindAdditionalShadowMap(ForwardShadowMaps& maps, const ActiveLight* light)
    {
        for (ForwardShadowMap& map : maps)
            if (map.light == light)
                return &map;
        return nullptr;
    }

    // Offset -1 gives null: the record had no usable sub-shader, or there were no active lights.
    // Callers have to handle that.
    const ForwardLightsBlock* BlockAt(const dynamic_array<uint8_t>& lightData, const dynamic_array<int>& offsets, int record)
    {
        const int offset = offsets[record];
        return offset >= 0 ? reinterpret_cast<const ForwardLightsBlock*>(lightData.data() + offset) : nullptr;
    }
}

// Without a list from the caller, the lights of the cull results are used. If there are none
// either, objects are still drawn, but without light blocks. The records are changed along the
// way, as each chosen sub-shader index is written back.
void DoForwardShaderRenderLoop(RenderLoopContext& context, RenderObjectDataContainer& records, bool opaque, bool disableBatching,
                               const ActiveLights* activeLights, bool clear)
{
    GfxDevice& device = GetGfxDevice();
    Techne::ShaderPassContext& passContext = *Techne::g_SharedPassContext;
    const int renderOptions = GetCurrentRenderOptions();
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
    // The per-object light lists may still be in the making, so the fence is completed before
    // their sizes and contents are read.
    CompleteFenceInternal(results.perObjectLightCullingFence);
    // Transparent passes gather no shadow maps. This also guards shadowCullData: shadowsUsed can
    // only become true when this is, so later code may dereference the pointer behind that test.
    const bool canDoShadows = opaque && context.shadowCullData != nullptr && context.camera->CalculateCanDoShadows();
    const float shadowDistance = quality != nullptr && quality->GetQualitySettingsCount() > 0 ? quality->GetShadowDistanceForRendering() : 0.0f;
    ForwardShadowMap mainShadowMap;
    const ActiveLight* mainShadowLight = nullptr;
    ForwardShadowMaps additionalShadowMaps(kMemTempAlloc);
    // Node n owns the lights from offset n up to offset n + 1, which is why one more offset than
    // nodes is needed. Offsets 0, 3, 3, 5 give node 0 three lights, node 1 none and node 2 two.
    // With any other size the lists are not used.
    const bool perObjectLights = lightResults != nullptr && lightResults->perObjectLightOffsets.size() == results.nodes.size() + 1;

    // Blocks sit back to back in one byte array; offsets are taken once all are written.
    dynamic_array<uint8_t> lightData(kMemTempAlloc);
    // Only a starting size. The array may still grow and move, so records keep offsets into it
    // rather than pointers.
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
            // A plain assignment, so that flags of the previous record do not carry over into this
            // one.
            params.flags = (record.lightmapIndices & 0xFFFF) < 0xFFFE ? FindForwardLightsParams::kLightmapped : 0;
            if (!forward)
                params.flags |= FindForwardLightsParams::kVertexLightsOnly;
            else if (!SubShaderOf(record).m_HasForwardAddPass)
                params.flags |= FindForwardLightsParams::kNoAdditionalPixelLights;
            const CulledLight* lights = nullptr;
            unsigned count = 0;
            if (perObjectLights)
            {
                // The node's index comes from its address, so record.visibleNode has to point into
                // results.nodes.
                const size_t node = size_t(record.visibleNode - results.nodes.data());
                const uint32_t begin = lightResults->perObjectLightOffsets[node];
                const uint32_t end = lightResults->perObjectLightOffsets[node + 1];
                lights = lightResults->perObjectLights.data() + begin;
                count = end - begin;
            }
            // Taken before the call, because the new block is appended at the current end of the
            // array.
            blockOffsets[i] = int(lightData.size());
            LightManager::FindForwardLightsForObject(lightData, lights, count, *activeLights, *record.visibleNode, params);
            // This reference holds only until the next record appends its block. The light
            // pointers read through it lead to the active lights and stay usable afterwards.
            const ForwardLightsBlock& block = *reinterpret_cast<const ForwardLightsBlock*>(lightData.data() + blockOffsets[i]);
            hasAdditionalLights = block.addLightCount > 0;
            const VisibleNode& node = *record.visibleNode;
            // Only objects that receive shadows within range enlarge a map's bounds. The draw loop
            // repeats this test, so the two must stay alike.
            if (canDoShadows && node.renderer->GetReceiveShadows() && IsObjectWithinShadowRange(*context.shadowCullData, node.worldAABB))
            {
                if (CastsShadows(block.mainLight))
                {
                    // The first shadow-casting main light met becomes the main one for the whole
                    // pass. Objects with a different main light have theirs put among the
                    // additional maps, so each can still be shadowed by its own.
                    if (mainShadowLight == nullptr)
                        mainShadowLight = block.mainLight;
                    if (block.mainLight == mainShadowLight)
                        GrowBounds(mainShadowMap.receiverBounds, node.worldAABB);
                    else
                        PutAdditionalShadowLight(node.worldAABB, *block.mainLight, context.worldToCameraMatrix, shadowDistance, additionalShadowMaps);
                }
                // Shadow maps for additional lights are gathered only when the sub-shader's
                // additive pass can use them, which spares drawing maps that nobody samples.
                if (forward && SubShaderOf(record).m_ForwardAddShadows)
                    for (int j = 0; j < block.addLightCount; ++j)
                    {
                        const ActiveLight* light = block.GetLights()[j];
                        if (CastsShadows(light) && light->visible && light != mainShadowLight)
                            PutAdditionalShadowLight(node.worldAABB, *light, context.worldToCameraMatrix, shadowDistance, additionalShadowMaps);
                    }
            }
        }
        EmitPasses(record, int(i), forward, hasAdditionalLights, renderOptions, passes);
    }
    // Only the pass entries move. They refer to records by index, so records and blockOffsets must
    // keep their order from here on.
    SortForwardPasses(passes, records, opaque);

    SetNoShadowsKeywords(passContext);
    const bool soft = GetSoftShadowsEnabled();
    const bool shadowsUsed = mainShadowLight != nullptr || !additionalShadowMaps.empty();
    float fadeParameters[2] = {0.0f, 0.0f};
    Vector4f centerAndType;
    // Besides the vector set below, this fills the two fade parameters that SetLightShadowProps
    // uses for each shadowed light.
    CalculateLightShadowCenterAndType(*context.camera, centerAndType, fadeParameters[0], fadeParameters[1]);
    device.GetBuiltinParamValues().SetVectorParam(kShaderVecShadowFadeCenterAndType, centerAndType);
    const ActiveLight* renderedMainShadowLight = nullptr;
    if (shadowsUsed)
    {
        // One working copy serves all the lights in turn. Each light overwrites the cascade splits
        // in it, so they are only good until the next map is made.
        ShadowCameraData cameraData(*context.shadowCullData);
        if (mainShadowLight != nullptr)
        {
            mainShadowMap.light = mainShadowLight;
            renderedMainShadowLight = RenderLightShadowMaps(context, mainShadowMap, cameraData, soft, fadeParameters, passContext);
        }
        for (ForwardShadowMap& map : additionalShadowMaps)
            RenderLightShadowMaps(context, map, cameraData, soft, fadeParameters, passContext);
        // Back onto the camera's own target after the maps.
        context.camera->SetupRender(passContext, Camera::kRenderFlagSetRenderTarget);
        SetNoShadowsKeywords(passContext);
    }

    LightmapSettings* lightmapSettings = GetLightmapSettingsPtr();
    if (lightmapSettings != nullptr)
        SetupLightmaps(*lightmapSettings);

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
    ReflectionProbeCache reflectionCache(batch, stats);
    LightmapSTCache lightmapCache(batch, stats);
    const ReflectionProbes* probes = GetReflectionProbesPtr();
    const ReflectionSample defaultSample = probes != nullptr ? probes->GetDefaultSample() : ReflectionSample();

    ForwardShaderRenderState previous;
    // Kept across iterations, because objects that share a set-up draw with the channels of the
    // pass that made it. Null after a failed set-up, which skips the whole run.
    const ChannelAssigns* channels = nullptr;
    for (size_t i = 0; i < passes.size(); ++i)
    {
        const RenderPassData& pass = passes[i];
        const RenderObjectData& record = records[pass.recordIndex];
        VisibleNode& node = *record.visibleNode;
        BaseRenderer& renderer = *node.renderer;
        // Other renderables are slotted in by queue. The batch is flushed first so that objects
        // already collected, which come earlier in the order, are drawn before them.
        if (renderables.NeedsDraw(record.queueIndex))
        {
            batch.Flush();
            renderables.DrawUpTo(record.queueIndex, passContext);
        }

        ForwardShaderRenderState state;
        state.key = ForwardBatchKey::Of(record);
        state.lightMode = pass.GetLightMode();
        state.passIndex = pass.GetPassIndex();
        state.lights = BlockAt(lightData, blockOffsets, pass.recordIndex);
        const bool receivesShadows =
            shadowsUsed && renderer.GetReceiveShadows() && IsObjectWithinShadowRange(*context.shadowCullData, node.worldAABB);
        state.receivesShadows = receivesShadows ? 1 : 0;

        // Objects outside a static batch are drawn one by one when they have several passes or
        // batching is off. They can still share the pass set-up; only the merging of their
        // geometry is prevented.
        const bool breakBatch = record.staticBatchIndex == 0 && (pass.IsMultiPass() || disableBatching);
        bool setPass = true;
        // Additive passes never take the shared path, as they set up a pass for every light.
        if (state.lightMode != kPassForwardAdd && state == previous)
        {
            if (breakBatch || ShaderDisablesBatching(record.shader, node.lodFade))
                batch.Flush();
            setPass = false;
        }
        else
        {
            // The collected objects must be drawn under the state they were added with, so the
            // flush comes before any of that state changes.
            batch.Flush();
            previous = state;
            SetupLODFade(device, passContext, node.lodFade);
        }

        lightmapCache.Apply(renderer, record.staticBatchIndex);
        if (state.lightMode == kPassVertexLM || state.lightMode == kPassVertexLMRGBM)
            lightmapCache.ApplyFixedFunction(renderer, device, record.staticBatchIndex);
        // Only a forward base pass with a light block has probe lighting to apply; the others pass
        // null.
        shCache.Apply(state.lightMode == kPassForwardBase && state.lights != nullptr ? &state.lights->sh : nullptr);
        ReflectionSample reflections;
        GetReflectionSample(renderer, node.worldAABB, defaultSample, reflections);
        reflectionCache.Apply(reflections);

        const ForwardLightsBlock* block = state.lights;
        if (state.lightMode == kPassForwardAdd)
        {
            // Each additional light is a draw of its own.
            const int count = block != nullptr ? block->addLightCount : 0;
            for (int j = 0; j < count; ++j)
            {
                const ActiveLight& active = *block->GetLights()[j];
                // Only the last light in the list is faded. With three lights, the first two are
                // set up at 1 and the third at lastAddLightBlend.
                const float fade = j == count - 1 ? block->lastAddLightBlend : 1.0f;
                LightManager::SetupForwardAddLight(const_cast<Light*>(active.light), fade);
                const bool local = active.type != kLightDirectional;
                // A local light reaches only part of the screen, so its draw is clipped to the
                // light's rectangle. Directional lights are drawn without that clip.
                if (local)
                    SetLightScissorRect(active.screenRect, context.renderRect, false, device);
                bool shadowsSet = false;
                if (receivesShadows && CastsShadows(&active))
                {
                    // The main shadow light of the pass can be a mere additional light for this
                    // object, so its map is tried before the others.
                    ForwardShadowMap* map = mainShadowMap.light == &active ? &mainShadowMap : FindAdditionalShadowMap(additionalShadowMaps, &active);
                    if (map != nullptr && map->texture != nullptr)
                    {
                        SetLightShadowProps(*context.camera, *active.light, map->texture, map->worldToShadow, fadeParameters, passContext);
                        SetShadowsKeywords(passContext, active.type, active.light->GetShadows(), active.type == kLightDirectional, soft);
                        shadowsSet = true;
                    }
                }
                // Comes after the light, shadow properties and keywords, as the pass is applied
                // with the values current at this point.
                const ChannelAssigns* addChannels = record.material->SetPassWithShader(state.passIndex, record.shader, passContext, state.key.subShaderIndex);
                // Without channels there is nothing to draw, but the keywords and scissor below
                // are still put back, so the next light starts from a known state.
                if (addChannels != nullptr)
                    batch.RenderSingle(renderer, node, record.subsetIndex, addChannels);
                if (shadowsSet)
                    SetNoShadowsKeywords(passContext);
                if (local)
                    ClearScissorRect(scissor, scissorRect, device);
            }
            // The next pass sets itself up again.
            previous = ForwardShaderRenderState();
            // The lights were drawn directly, so the shared set-up and the batch below are passed
            // over.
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
                    if (lightmapSettings != nullptr)
                        SetupObjectLightmaps(*lightmapSettings, record.lightmapIndices);
                    // The vertex lights follow the additional ones in the array. With two
                    // additional and three vertex lights, entries 2 to 4 are used.
                    if (block != nullptr)
                        LightManager::SetupVertexLights(block->vertexLightCount, block->GetLights() + block->addLightCount);
                    else
                        device.DisableLights(0);
                    break;
                case kPassForwardBase:
                    device.SetWorldMatrix(Matrix4x4f::identity);
                    if (block != nullptr)
                        LightManager::SetupForwardBaseLights(*block);
                    if (lightmapSettings != nullptr)
                        SetupObjectLightmaps(*lightmapSettings, record.lightmapIndices);
                    // Looks for the map of this object's own main light, first the main map of the
                    // pass, then the additional ones. If neither has a texture, the keywords stay
                    // off and the object is lit without shadows.
                    if (receivesShadows && block != nullptr)
                    {
                        const ActiveLight* main = block->mainLight;
                        if (renderedMainShadowLight != nullptr && renderedMainShadowLight == main && mainShadowMap.texture != nullptr)
                        {
                            SetLightShadowProps(*context.camera, *main->light, mainShadowMap.texture, mainShadowMap.worldToShadow, fadeParameters,
                                                passContext);
                            SetShadowsKeywords(passContext, main->type, main->light->GetShadows(), true, soft);
                        }
                        else if (CastsShadows(main))
                        {
                            ForwardShadowMap* map = FindAdditionalShadowMap(additionalShadowMaps, main);
                            if (map != nullptr && map->texture != nullptr)
                            {
                                SetLightShadowProps(*context.camera, *main->light, map->texture, map->worldToShadow, fadeParameters, passContext);
                                SetShadowsKeywords(passContext, main->type, main->light->GetShadows(), main->type == kLightDirectional, soft);
                            }
                        }
                    }
                    break;
                // Passes of any other mode, such as kPassAlways, get lightmaps but no lights, so
                // none are left over from an earlier vertex-lit pass.
                default:
                    device.DisableLights(0);
                    if (lightmapSettings != nullptr)
                        SetupObjectLightmaps(*lightmapSettings, record.lightmapIndices);
                    break;
            }
            channels = record.material->SetPassWithShader(state.passIndex, record.shader, passContext, state.key.subShaderIndex);
            // The pass has been applied by now, so the shadow keywords can go; left on, they would
            // carry over to the next pass set up.
            if (state.lightMode == kPassForwardBase)
                SetNoShadowsKeywords(passContext);
        }
        if (channels != nullptr)
            batch.Add(renderer, node, record.subsetIndex, channels);
    }
    // The last objects are still waiting in the batch and must be drawn before the keywords and
    // scissor are reset.
    batch.Flush();
    SetNoShadowsKeywords(passContext);
    ClearScissorRect(scissor, scissorRect, device);
    renderables.DrawRemaining(passContext);
    device.SetViewMatrix(context.worldToCameraMatrix);
    context.camera->ExecuteCommandBuffers(opaque ? kCameraEventAfterForwardOpaque : kCameraEventAfterForwardAlpha, passContext);
    // Only screen-space maps made for a stereo eye are given back here, and only now, because
    // draws up to the last flush could sample them. Maps that went into the cache are not released
    // by this loop.
    if (context.camera->GetStereoEnabled() && GetRenderBufferManagerPtr() != nullptr)
    {
        RenderBufferManager& pool = GetRenderBufferManager();
        if (mainShadowMap.release && mainShadowMap.texture != nullptr)
            pool.ReleaseTempBuffer(mainShadowMap.texture);
        for (ForwardShadowMap& map : additionalShadowMaps)
            if (map.release && map.texture != nullptr)
                pool.ReleaseTempBuffer(map.texture);
    }
}
