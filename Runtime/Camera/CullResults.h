#pragma once

// One camera's culling pass: the lists it culled, what it found, and the fences of the
// work that may still run after CullScene returned. Made per camera per frame by its
// user, filled by one pass, read after SyncFenceCullResults, then destroyed.

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Culling/CullingParameters.h"
#include "Runtime/Camera/SceneNode.h"
#include "Runtime/Camera/VisibleNode.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Utilities/dynamic_array.h"

class Shader;
struct LightCullResults;
struct ShadowCullData;
namespace Umbra { class Tome; class Visibility; }

// The five lists every pass culls, in this order everywhere.
enum RendererList
{
    kStaticRenderers = 0,
    kDynamicRenderers = 1,
    kSceneIntermediate = 2,
    kCameraIntermediate = 3,
    kTreeRenderers = 4,
};

struct CullingOutput
{
    // Visible node indices of each list, relative to their own list.
    IndexList visible[kRendererListCount];
    bool useUmbraOcclusion = false;
    Umbra::Visibility* umbraVisibility = nullptr;
};

void CreateCullingOutput(const RendererCullData* renderers, CullingOutput& output);
void DestroyCullingOutput(CullingOutput& output);

struct ShaderReplaceData
{
    Shader* replacementShader = nullptr;
    int replacementTagID = -1;
};

struct CullResults
{
    CullResults();
    ~CullResults();

    // After the camera filled the five renderer lists. With occlusion data the portal
    // query writes straight into visible list 0.
    void Init(const Umbra::Tome* occlusionData, const RendererCullData* renderers);

    JobFence occlusionPortalQueryFence;
    JobFence sceneCullingFence;
    CullingOutput sceneCullingOutput;
    JobFence sceneNodePreparationFence;
    dynamic_array<VisibleNode> nodes;
    dynamic_array<BaseRenderer*> rendererCullCallbacks;
    // Active lights, light spheres, per-object lights and shadowed lights: the light
    // side's, made and freed through its culling hooks.
    LightCullResults* lights;
    JobFence perObjectLightCullingFence;
    SceneCullingParameters sceneCullParameters;
    dynamic_array<LODDataArray> lodDataArrays;
    dynamic_array<SceneNode> treeSceneNodes;
    dynamic_array<AABB> treeBoundingBoxes;
    ShadowCullData* shadowCullData;
    ShaderReplaceData shaderReplaceData;
    bool isValid;

private:
    CullResults(const CullResults&) = delete;
    CullResults& operator=(const CullResults&) = delete;
};

// Waits for all of the pass that may still run once CullScene returned.
void SyncFenceCullResults(CullResults& results);
