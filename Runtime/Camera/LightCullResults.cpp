/*
 * Runs the light part of one culling pass through four hooks that share one LightCullResults. The
 * first allocates it, turns the registered lights into active lights and gives the shadow casters
 * their records. The second starts per-object culling from those active lights, the third waits
 * for the caster culling and the last frees the results. The later hooks dereference the results
 * unchecked, so the first must have run before them.
 */
#include "Runtime/Camera/LightCullResults.h"
#include <vector>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Culling/CullingParameters.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightCullingHooks.h"
#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/Camera/ShadowCasterCulling.h"
#include "Runtime/Camera/ShadowCullData.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/AllocatorLabels.h"

LightCullResults::LightCullResults()
    : localLightBounds(kMemTempAlloc)
    , perObjectLights(kMemTempJobAlloc)
    , perObjectLightOffsets(kMemTempJobAlloc)
    , shadowedLights(kMemTempAlloc)
    , visibleDynamicCorners(kMemTempJobAlloc)
{
}

void CullLights(const SceneCullingParameters& parameters, const ShadowCullData& shadowCullData, const JobFence& portalQueryFence,
                LightCullResults& results)
{
    ActiveLights& active = results.activeLights;
    const size_t lightCount = GetLightManager().GetLightCount();
    if (lightCount == 0)
    {
        active.hasMainLight = false;
        active.hasDirShadowLights = false;
        return;
    }

    results.localLightBounds.reserve(lightCount);
    dynamic_array<const Light*> directional(kMemTempAlloc), local(kMemTempAlloc);
    directional.reserve(lightCount);
    local.reserve(lightCount);
    dynamic_array<uint8_t> shadowFlags(kMemTempAlloc);
    shadowFlags.reserve(lightCount);
    // Sized for the worst case: a local light lands in the visible or the offscreen list but not
    // in both, so even after AddActiveLocalLights moves visible lights over, no index reaches
    // lightCount.
    dynamic_array<float> offscreenFades(lightCount, kMemTempAlloc);
    dynamic_array<LightScreenInfo> screenInfos(lightCount, kMemTempAlloc);
    IndexList visible, offscreen;
    InitIndexList(visible, lightCount);
    InitIndexList(offscreen, lightCount);

    // The pass's camera decides which lights it sees and its clip range; light culling
    // itself only gets the values.
    const Camera* camera = shadowCullData.camera;
    FindActiveLights(directional, local, results.localLightBounds, shadowFlags, camera != nullptr ? camera->GetCullingMask() : 0xFFFFFFFFu);
    // Reserved for every light up front: records are never moved once pointers to them are taken.
    active.lights.reserve(directional.size() + local.size());
    AddDirectionalLights(directional.data(), directional.size(), active);

    JobFence localFence;
    CullLocalLights(localFence, portalQueryFence, parameters, results.localLightBounds.data(), shadowFlags.data(), visible, offscreen,
                    offscreenFades.data(), screenInfos.data(), local.data(), local.size(), shadowCullData);
    // The jobs use the temporary arrays of this function, and the list sizes are set by their
    // combine step, so this wait must come before the lists are read and before those arrays go.
    CompleteFenceInternal(localFence);
    LocalLightCullingParameters p;
    p.eyePlaneNormal = shadowCullData.viewDir;
    // Puts the plane through the eye, so that it measures depth along the view direction: with the
    // eye at z = 5 looking along +z this is -5, and a point at z = 8 gets 8 - 5 = 3.
    p.eyePlaneDistance = -Dot(shadowCullData.viewDir, shadowCullData.eyePos);
    p.nearDistance = camera->GetNear();
    p.farDistance = camera->GetFar();
    p.shadowsPossible = shadowCullData.shadowDistance > camera->GetNear();
    p.cullingMask = camera->GetCullingMask();
    AddActiveLocalLights(p, shadowCullData, results.localLightBounds.data(), local.data(), visible, offscreenFades.data(), offscreen,
                         active, screenInfos.data());
    DestroyIndexList(visible);
    DestroyIndexList(offscreen);
}

namespace
{
    // Offscreen lights fail the first test, so they get no shadow record. Directional lights are
    // set up visible and in range, which leaves their shadow type to decide.
    bool CastsShadowsInView(const ActiveLight& light)
    {
        return light.visible && light.shadowsInRange && light.light->GetShadows() != kShadowNone;
    }

    // Each shadow-casting active light gets its record, and its casters are culled on jobs:
    // directional lights always, local ones when the quality level and the path draw shadows.
    void AddShadowedLights(const SceneCullingParameters& parameters, CullResults& results)
    {
        LightCullResults& lights = *results.lights;
        dynamic_array<ActiveLight>& active = lights.activeLights.lights;
        // An active light gets at most one record, so adding local records below does not regrow
        // the array while caster jobs for the directional ones may still run.
        lights.shadowedLights.reserve(active.size());
        const size_t directionalCount = lights.activeLights.numDirLights;
        auto add = [&](size_t i) {
            ActiveLight& light = active[i];
            light.shadowedLight = nullptr;
            if (!CastsShadowsInView(light))
                return;
            ShadowedLight& shadowed = lights.shadowedLights.emplace_back();
            shadowed.lightIndex = int(i);
            light.shadowedLight = &shadowed;
        };
        for (size_t i = 0; i < directionalCount; ++i)
            add(i);
        // At this point the array holds directional records only, so its size is their count;
        // local lights must not be added earlier.
        CullDirectionalShadowCasters(int(lights.shadowedLights.size()), parameters, results);
        const int firstLocal = int(lights.shadowedLights.size());
        const QualitySettings* quality = GetQualitySettingsPtr();
        // On this early return the local lights keep the null shadowedLight from their set-up.
        if (quality == nullptr || quality->GetCurrent().shadows == QualitySettings::kShadowsDisable || parameters.renderPath == kRenderPathVertex)
            return;
        for (size_t i = directionalCount; i < active.size(); ++i)
            add(i);
        if (int(lights.shadowedLights.size()) > firstLocal)
            CullLocalLightShadowCasters(firstLocal, int(lights.shadowedLights.size()), parameters.excludeLightmappedShadowCasters, results);
    }

    void CullPassLights(const SceneCullingParameters& parameters, CullResults& results)
    {
        // Allocated before the check below, since the other hooks dereference the results even for
        // a pass without shadow cull data.
        results.lights = ORLIM_NEW(LightCullResults, kMemTempAlloc)();
        if (results.shadowCullData == nullptr)
            return;
        CullLights(parameters, *results.shadowCullData, results.occlusionPortalQueryFence, *results.lights);
        AddShadowedLights(parameters, results);
    }

    void CullPassPerObjectLights(JobFence& fence, int renderPath, CullResults& results)
    {
        LightCullResults& lights = *results.lights;
        CullAllPerObjectLights(fence, renderPath, results.nodes, lights.activeLights, lights.perObjectLights, lights.perObjectLightOffsets);
    }

    // Local light culling completes inside CullLights; the shadowed lights' caster
    // culling may still run.
    void SyncPassLights(CullResults& results)
    {
        for (ShadowedLight& light : results.lights->shadowedLights)
            CompleteFenceInternal(light.cullFence);
    }

    void DestroyPassLights(CullResults& results)
    {
        for (ShadowedLight& light : results.lights->shadowedLights)
            DestroyShadowedLight(light);
        ORLIM_DELETE(results.lights, kMemTempAlloc);
        results.lights = nullptr;
    }

    // Initialised by position, so the order must match the members of LightCullingHooks. Static
    // storage keeps the installed pointer valid between passes.
    const LightCullingHooks kLightCullingHooks = { &CullPassLights, &CullPassPerObjectLights, &SyncPassLights, &DestroyPassLights };
}

void InstallLightCullingHooks(bool install)
{
    SetLightCullingHooks(install ? &kLightCullingHooks : nullptr);
}
