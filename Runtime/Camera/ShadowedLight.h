#pragma once

// One shadow-casting light of a camera pass: its own copy of the scene culling parameters
// (the caster planes as its culling planes), the casters found in each of the five
// renderer lists, and the fence its caster culling completes on.

#include "Runtime/Camera/Culling/CullingParameters.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/Vector3.h"

namespace Umbra { class ShadowCullerExt; }

struct ShadowedLight
{
    // The active light this record belongs to.
    int lightIndex = -1;
    SceneCullingParameters cullParameters;
    IndexList casters[kRendererListCount];
    // A directional light's, with occlusion data.
    Umbra::ShadowCullerExt* shadowCuller = nullptr;
    // A directional light's direction of travel (its transform's -z).
    Vector3f lightDirection = Vector3f(0, 0, 0);
    JobFence cullFence;
    JobFence shadowCullerFence;
};

// Waits for its culling and frees its lists and its culler.
void DestroyShadowedLight(ShadowedLight& light);
