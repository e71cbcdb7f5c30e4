#pragma once

// The per-light contexts the shadow-caster loops test casters against.

#include <cstdint>
#include "Runtime/Camera/ShadowCullData.h"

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
