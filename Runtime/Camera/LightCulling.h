#pragma once

// Once per camera pass the registered lights become the camera's active lights: the
// directional ones with the brightest first, then the spot and point lights that touch
// the view, each with its screen rectangle, bounds, shadow relevance and, for lights
// just outside the view, a fade. Per-object light selection and every render path read
// the result.

#include <cstdint>
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/dynamic_array.h"

class Light;
struct IndexList;
struct JobFence;
struct SceneCullingParameters;
struct ShadowCullData;
struct ShadowedLight;

struct ActiveLight
{
    const Light* light;
    ShadowedLight* shadowedLight;
    bool shadowsInRange;
    bool visible;
    // 0 not baked, 1 baked and realtime, 2 baked only (or an area light).
    int lightmapKind;
    uint32_t cullingMask;
    bool intersectsNear;
    bool intersectsFar;
    AABB bounds;
    Rectf screenRect;
    bool hasCookie;
    int renderMode;
    int type;
    int lightIndex;
    Vector3f position;
    float range;
    float sortIntensity;
    bool offscreen;
    float fade;
};

struct ActiveLights
{
    dynamic_array<ActiveLight> lights;
    bool hasMainLight = false;
    size_t numDirLights = 0;
    size_t numSpotLights = 0;
    size_t numPointLights = 0;
    size_t numOffScreenSpotLights = 0;
    size_t numOffScreenPointLights = 0;
    bool hasDirShadowLights = false;

    ActiveLights();
    void ResetCounts();
};

struct LightScreenInfo
{
    Rectf screenRect;
    bool hasScreenRect;
};

struct LocalLightCullingParameters
{
    Vector3f eyePlaneNormal;
    float eyePlaneDistance;
    // The camera's clip range.
    float nearDistance;
    float farDistance;
    bool shadowsPossible;
    uint32_t cullingMask;
};

// The lightmap kind of a light record (see ActiveLight).
int GetLightmapKind(const Light& light);
// (0.3 R + 0.59 G + 0.11 B) of the colour times the intensity.
float GetLightSortIntensity(const Light& light);

void FindActiveLights(dynamic_array<const Light*>& directionalLights, dynamic_array<const Light*>& localLights,
                      dynamic_array<Vector4f>& localBounds, dynamic_array<uint8_t>& shadowFlags, uint32_t cameraMask);
void AddDirectionalLights(const Light* const* lights, size_t count, ActiveLights& activeLights);

// Schedules the local light culling jobs; visibleList and offscreenList need room for
// every local light. The combine job sets both list sizes.
void CullLocalLights(JobFence& fence, const JobFence& dependsOn, const SceneCullingParameters& parameters,
                     const Vector4f* spheres, const uint8_t* shadowFlags, IndexList& visibleList, IndexList& offscreenList,
                     float* offscreenFades, LightScreenInfo* screenInfos, const Light* const* localLights, size_t localLightCount,
                     const ShadowCullData& shadowCullData);

void AddActiveLocalLights(const LocalLightCullingParameters& parameters, const ShadowCullData& shadowCullData,
                          const Vector4f* spheres, const Light* const* localLights, const IndexList& visibleList,
                          float* offscreenFades, IndexList& offscreenList, ActiveLights& activeLights,
                          const LightScreenInfo* screenInfos);

bool CalculateLightScreenBounds(const ShadowCullData& shadowCullData, const Light& light, const Matrix4x4f& lightToWorld, Rectf& outRect);
void SetupActiveDirectionalLight(const Light& light, ActiveLight& outLight);
void SetupActiveLocalLight(const LocalLightCullingParameters& parameters, const ShadowCullData& shadowCullData,
                           const Light& light, const Matrix4x4f& lightToWorld, const Vector4f& sphere, const Rectf& screenRect,
                           bool visible, float fade, int lightIndex, ActiveLight& outLight);

// The fallback sun of the render settings; null when there is no directional light.
Light* FindBrightestDirectionalLight(bool onlyRenderable);
