/*
 * Fills the hook table of the culling pass: the first hook allocates the light results and culls
 * the active lights into them, the second selects lights per object from those, and the last one
 * frees them.
 */
#include "Runtime/Camera/LightCullingJoin.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/LightCullResults.h"
#include "Runtime/Camera/LightCullingHooks.h"
#include "Runtime/Misc/AllocatorLabels.h"

namespace
{
    void CullLightsOfPass(const SceneCullingParameters& parameters, CullResults& results)
    {
        // Light culling reads the camera and its shadow range from the pass's shadow data.
        if (results.shadowCullData == nullptr)
            return;
        results.lights = ORLIM_NEW(LightCullResults, kMemTempAlloc)();
        CullLights(parameters, *results.shadowCullData, results.occlusionPortalQueryFence, *results.lights);
    }

    void CullPerObjectLightsOfPass(JobFence& fence, int renderPath, CullResults& results)
    {
        // Null when the pass had no shadow data, so there are no active lights to select from.
        if (results.lights == nullptr)
            return;
        LightCullResults& lights = *results.lights;
        CullAllPerObjectLights(fence, renderPath, results.nodes, lights.activeLights, lights.perObjectLights, lights.perObjectLightOffsets);
    }

    void SyncLightsOfPass(CullResults&)
    {
        // Nothing runs past the pass's own fences: no shadow casters are culled here.
    }

    void DestroyLightsOfPass(CullResults& results)
    {
        ORLIM_DELETE(results.lights, kMemTempAlloc);
        // Cleared so that nothing later in the pass finds a freed pointer.
        results.lights = nullptr;
    }

    // Static, because SetLightCullingHooks keeps only the address. The last two hooks share a
    // signature, so swapping them would still compile.
    const LightCullingHooks kHooks = {&CullLightsOfPass, &CullPerObjectLightsOfPass, &SyncLightsOfPass, &DestroyLightsOfPass};
}

void InstallLightCullingHooks()
{
    SetLightCullingHooks(&kHooks);
}
