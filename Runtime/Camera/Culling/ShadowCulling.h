#pragma once

// The per-light contexts the shadow-caster loops test casters against.

#include <cstdint>
#include "Runtime/Camera/Culling/CullingParameters.h"
#include "Runtime/Camera/ShadowCullData.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/Vector4.h"

class Light;
namespace Umbra { class ShadowCullerExt; }

struct ShadowCullContext
{
    const ShadowCullData* shadowCullData;
    bool excludeLightmapped;
    uint32_t cullingMask;
};

struct DirectionalCullContext : ShadowCullContext
{
};

struct PointCullContext : ShadowCullContext
{
    Vector3f lightCenter;
    float lightRange;
};

struct SpotCullContext : ShadowCullContext
{
    Matrix4x4f worldToLightMatrix;
    Matrix4x4f projectionMatrix;
    Plane spotLightFrustum[6];
};

enum { kMinShadowCastersPerJob = 4096, kMaxShadowCullingJobs = 16 };

// One renderer list's caster culling for one light, in blocks of at least 4096 nodes.
// Each block writes its casters from its own start; the combine step compacts them.
struct ShadowCullingJobData
{
    // The light's copy of the scene parameters: its culling planes are the caster planes.
    const SceneCullingParameters* parameters;
    const ShadowCullData* shadowCullData;
    const Light* light;
    // A directional light's, with occlusion data; null otherwise.
    Umbra::ShadowCullerExt* shadowCuller;
    uint32_t layerMask;
    bool excludeLightmapped;
    // A point light's position and range.
    Vector4f lightSphere;
    int listIndex;
    IndexList* output;
    BlockRange ranges[kMaxShadowCullingJobs];
    int rangeCount;
    int rangeSizes[kMaxShadowCullingJobs];
};
