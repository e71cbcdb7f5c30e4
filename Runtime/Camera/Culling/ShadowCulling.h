#pragma once

// What shadow-caster culling knows of the camera, and the per-light contexts its loops
// test casters against.

#include "Runtime/Geometry/Plane.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

class Camera;

// Prepared per camera when it culls lights.
struct ShadowCullData
{
    const Camera* camera = nullptr;
    Vector3f eyePos = Vector3f(0, 0, 0);
    Vector3f viewDir = Vector3f(0, 0, 1);
    Matrix4x4f worldToClip;
    float projectionNear = 0;
    float shadowDistance = 0;
    // Casters are culled spherically around the eye, or at the far plane moved to each
    // layer's distance plus the offset.
    Plane farPlane;
    float farPlaneDistanceOffset = 0;
    float shadowCullDistances[32] = {};
    bool useSphericalShadowCulling = false;
    bool useSphereCulling = false;
    Vector3f shadowCullCenter = Vector3f(0, 0, 0);
    float shadowCullRadius = 0;
    float shadowCullSquareRadius = 0;
    Plane shadowCullPlanes[6];
};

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
