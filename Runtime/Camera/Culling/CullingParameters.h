#pragma once

// What one culling pass needs to know of the camera and the scene, and the index lists
// the culling loops fill. Plain data: jobs read it concurrently.

#include <cstdint>
#include <xmmintrin.h>
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Graphics/LOD/LODDataArray.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

class AABB;
struct SceneNode;

enum { kMaxCullingPlanes = 10, kOptimizedCullingPlaneGroups = (kMaxCullingPlanes + 3) / 4 * 4 };
enum LayerCullingMode { kLayerCullingNone = 0, kLayerCullingPlanar = 1, kLayerCullingSpherical = 2 };
enum { kRendererListCount = 5 };

struct IndexList
{
    int* indices = nullptr;
    int size = 0;
    int reservedSize = 0;
};

void InitIndexList(IndexList& list, unsigned long count);
void DestroyIndexList(IndexList& list);

struct CullingParameters
{
    int isOrthographic = 0;
    Vector3f lodPosition = Vector3f(0, 0, 0);
    float lodFieldOfView = 0;
    float orthoSize = 0;
    int cameraPixelHeight = 0;
    Plane cullingPlanes[kMaxCullingPlanes];
    int cullingPlaneCount = 0;
    uint32_t cullingMask = 0;
    float layerCullDistances[32] = {};
    int layerCull = kLayerCullingNone;
    __m128 optimizedCullingPlanes[kOptimizedCullingPlaneGroups];
    Matrix4x4f worldToClipMatrix;
    Vector3f position = Vector3f(0, 0, 0);
    float occlusionThreshold = 0;
};

void SetCullingPlanes(CullingParameters& parameters, const Plane* planes, int count);

struct RendererCullData
{
    const AABB* bounds = nullptr;
    const SceneNode* nodes = nullptr;
    uint64_t rendererCount = 0;
};


struct CullingOutput;

// Run by each culling job on its share of a list's visible indices.
typedef void PostCullCallback(const SceneNode* nodes, const AABB* bounds, IndexList& visible, void* userData);
// Narrows one block of a directional light's casters of renderer list listIndex.
typedef void ShadowCasterFilterCallback(const SceneNode* nodes, const AABB* bounds, IndexList& casters, void* userData, int listIndex);

struct SceneCullingParameters : CullingParameters
{
    RendererCullData renderers[kRendererListCount];
    const LODDataArray* lodDataArray = nullptr;
    bool excludeLightmappedShadowCasters = false;
    bool cullLights = true;
    int renderPath = 1;
    CullingOutput* cullingOutput = nullptr;
    // Without occlusion data these stay null: every list is frustum-culled only.
    const void* occlusionData = nullptr;
    const void* portalGateStates = nullptr;
    const void* umbraOpaque = nullptr;
    unsigned umbraQueryFlags = 0;
    PostCullCallback* postCullCallback = nullptr;
    void* postCullUserData = nullptr;
    // Off: directional lights' casters are not culled (their lists stay empty).
    bool cullShadowCasters = true;
    ShadowCasterFilterCallback* shadowCasterFilter = nullptr;
    void* shadowCasterFilterUserData = nullptr;
};
