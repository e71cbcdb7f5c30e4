#pragma once

// The shadow side of a camera's culling: the per-camera shadow record, at most ten planes
// per light bounding where a caster can throw a shadow into the view, the caster culling
// jobs over the five renderer lists, the cascade masks of a directional light's casters,
// and the shadow range and fade values the render loops publish.

#include <cstdint>
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

class Camera;
class Transform;
struct ActiveLight;
struct CullResults;
struct SceneCullingParameters;
struct ShaderReplaceData;
struct ShadowCullData;
struct ShadowedLight;

enum { kMaxShadowCasterCullPlanes = 10 };

struct ShadowCasterCull
{
    Plane planes[kMaxShadowCasterCullPlanes];
    int count = 0;
};

// What caster culling reads of one cascade of a directional light's map.
struct ShadowCascadeInfo
{
    bool enabled = false;
    // The cascade's slice of the view, as distances from the camera.
    float minViewDistance = 0;
    float maxViewDistance = 0;
    Vector3f outerSphereCentre = Vector3f(0, 0, 0);
    float outerSphereRadius = 0;
};

// A caster of a directional light's map: its world bounds and the cascades it draws into.
struct ShadowCasterCascades
{
    AABB worldBounds;
    uint32_t visibleCascades = 0;
};

void SetupShadowCullData(const Camera& camera, const Vector3f& eyePos, const ShaderReplaceData* shaderReplaceData,
                         const SceneCullingParameters* sceneCullParameters, ShadowCullData& out);

// lightVector: a directional light's direction of travel, else the light's position.
// Planes marked already tested are not added again.
void CalculateShadowCasterCull(bool isOrthographic, const Plane* frustumPlanes, const Matrix4x4f& clipToWorld, const Vector3f& eyePos,
                               float nearPlaneScale, float farPlaneScale, int lightType, const Vector3f& lightVector,
                               ShadowCasterCull& out, const bool* alreadyTested);
// The same from the light's transform: its forward for a directional light, else its position.
void CalculateShadowCasterCull(bool isOrthographic, const Plane* frustumPlanes, const Matrix4x4f& clipToWorld, const Vector3f& eyePos,
                               float nearPlaneScale, float farPlaneScale, int lightType, const Transform& lightTransform, ShadowCasterCull& out);
// The plane through the edge shared by frustum planes a and b (c gives the edge's ends).
void AddShadowCasterCullPlane(const Plane* frustumPlanes, const Matrix4x4f& clipToWorld, const Vector3f& eyePos, float nearPlaneScale,
                              float farPlaneScale, bool isOrthographic, int a, int b, int c, int lightType, const Vector3f& lightVector,
                              ShadowCasterCull& out);
extern const bool s_AlreadyTestedNone[6];

float CalculateShadowSphereOffset(const Camera& camera);
// Only with the stable fit: a sphere ahead of the camera holding the shadow range.
bool CalculateSphericalShadowRange(const Camera& camera, Vector3f& outCentre, float& outRadius);
void CalculateLightShadowFade(const Camera& camera, float shadowStrength, float shadowDistance, float fadeDistance, Vector4f& out);
void CalculateLightShadowCenterAndType(const Camera& camera, Vector4f& out, float& outShadowDistance, float& outRange);

// Installs the light's caster planes in its copy of the scene parameters and makes its
// five caster lists.
void PrepareParametersCullShadowCasters(const ActiveLight& light, const ShadowCullData& shadowCullData, SceneCullingParameters& outParameters,
                                        ShadowedLight& shadowedLight);
// The scheduling, on the main thread inside culling; the jobs complete on each light's fence.
void CullDirectionalShadowCasters(int directionalLightCount, const SceneCullingParameters& parameters, CullResults& results);
void CullLocalLightShadowCasters(int firstLight, int endLight, bool skipLightmappedCasters, CullResults& results);

// Sets each caster's mask of the cascades its bounds reach.
void CullDirectionalCascades(ShadowCasterCascades* casters, int casterCount, const ShadowCascadeInfo* cascades, int cascadeCount,
                             const Matrix4x4f& lightRotation, const Vector3f& lightDirection, const ShadowCullData& shadowCullData);
