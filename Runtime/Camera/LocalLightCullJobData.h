#pragma once

// The record of one pass's local light culling jobs. Each block writes its visible and
// offscreen lights into its own slice of the two lists, starting at its first light; the
// occlusion module may then shorten a block's visible slice.

#include <cstdint>
#include "Runtime/Camera/Culling/CullingParameters.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/Vector4.h"

class Light;
struct LightScreenInfo;
struct ShadowCullData;

enum { kMinLocalLightsPerJob = 16, kMaxLocalLightJobs = 16 };

struct LocalLightCullJobData
{
    const SceneCullingParameters* parameters;
    // Centre and radius of each local light.
    const Vector4f* spheres;
    // Non-zero for the lights that cast shadows.
    const uint8_t* shadowFlags;
    const Light* const* lights;
    const ShadowCullData* shadowCullData;
    // The candidate lights: a block's visible entries.
    IndexList* visibleList;
    IndexList* offscreenList;
    float* offscreenFades;
    LightScreenInfo* screenInfos;
    BlockRange ranges[kMaxLocalLightJobs];
    int visibleCounts[kMaxLocalLightJobs];
    int offscreenCounts[kMaxLocalLightJobs];
};
