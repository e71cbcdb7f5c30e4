#include "Runtime/Camera/LightCullResults.h"
#include <vector>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Culling/CullingParameters.h"
#include "Runtime/Camera/LightCullingHooks.h"
#include "Runtime/Camera/ShadowCullData.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/AllocatorLabels.h"

LightCullResults::LightCullResults()
    : localLightBounds(kMemTempAlloc)
    , perObjectLights(kMemTempJobAlloc)
    , perObjectLightOffsets(kMemTempJobAlloc)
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
    CompleteFenceInternal(localFence);
    LocalLightCullingParameters p;
    p.eyePlaneNormal = shadowCullData.viewDir;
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
    void CullPassLights(const SceneCullingParameters& parameters, CullResults& results)
    {
        results.lights = ORLIM_NEW(LightCullResults, kMemTempAlloc)();
        if (results.shadowCullData != nullptr)
            CullLights(parameters, *results.shadowCullData, results.occlusionPortalQueryFence, *results.lights);
    }

    void CullPassPerObjectLights(JobFence& fence, int renderPath, CullResults& results)
    {
        LightCullResults& lights = *results.lights;
        CullAllPerObjectLights(fence, renderPath, results.nodes, lights.activeLights, lights.perObjectLights, lights.perObjectLightOffsets);
    }

    // Local light culling completes inside CullLights and shadowed lights are not culled
    // separately, so nothing of the light side is left running.
    void SyncPassLights(CullResults&) {}

    void DestroyPassLights(CullResults& results)
    {
        ORLIM_DELETE(results.lights, kMemTempAlloc);
        results.lights = nullptr;
    }

    const LightCullingHooks kLightCullingHooks = { &CullPassLights, &CullPassPerObjectLights, &SyncPassLights, &DestroyPassLights };
}

void InstallLightCullingHooks(bool install)
{
    SetLightCullingHooks(install ? &kLightCullingHooks : nullptr);
}
