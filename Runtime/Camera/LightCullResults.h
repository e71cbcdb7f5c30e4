#pragma once

// The light side of one camera's culling pass: the active lights, the local lights'
// bounding spheres and the lights of each visible node. The culling driver starts the
// light culling while its scene culling jobs run and the per-object culling once the
// visible nodes hold their transforms.

#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/ShadowedLight.h"

struct SceneCullingParameters;
struct ShadowCullData;
struct JobFence;

struct LightCullResults
{
    ActiveLights activeLights;
    dynamic_array<Vector4f> localLightBounds;
    dynamic_array<CulledLight> perObjectLights;
    dynamic_array<uint32_t> perObjectLightOffsets;
    // The shadow-casting active lights: directional ones first, then local ones. Reserved
    // once per pass, so the records and their culling parameters never move under the jobs.
    dynamic_array<ShadowedLight> shadowedLights;
    // The occlusion-visible dynamic renderers' corners that directional shadow cullers read.
    JobFence shadowListFence;
    dynamic_array<Vector3f> visibleDynamicCorners;

    LightCullResults();
};

// The registered lights become the pass's active lights: directional ones, then the
// local lights the culling jobs found on screen or near it. The local light jobs wait
// for the portal query fence; this returns once they are done.
void CullLights(const SceneCullingParameters& parameters, const ShadowCullData& shadowCullData, const JobFence& portalQueryFence,
                LightCullResults& results);

// Fills the culling driver's light hooks with the functions above; cleared again with
// null. A pass without shadow cull data (no camera set it up) gets empty light results.
void InstallLightCullingHooks(bool install);
