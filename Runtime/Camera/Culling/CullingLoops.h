#pragma once

// The per-node visibility tests the culling jobs run. Free functions over their
// arguments only, so jobs may run them at once on disjoint lists.

#include "Runtime/Camera/Culling/CullingParameters.h"
#include "Runtime/Camera/Culling/ShadowCulling.h"

namespace Umbra { class OcclusionBuffer; }

bool IsNodeVisibleFast(const SceneNode& node, const SceneCullingParameters& parameters);
bool IsNodeVisibleSlow(const SceneNode& node, const AABB& bounds, const SceneCullingParameters& parameters);
bool IsNodeVisible(const SceneNode& node, const AABB& bounds, const SceneCullingParameters& parameters);

void ProcessIndexListIsNodeVisibleStep1(const SceneCullingParameters& parameters, const SceneNode* nodes,
                                        unsigned long begin, unsigned long end, IndexList& list);
void ProcessIndexListIsNodeVisibleStep2(const SceneCullingParameters& parameters, const SceneNode* nodes,
                                        const AABB* bounds, IndexList& list);
void ProcessIndexListIsNodeVisibleInOut(const SceneCullingParameters& parameters, const SceneNode* nodes,
                                        const AABB* bounds, IndexList& list);
void CullObjectsWithoutUmbra(const SceneCullingParameters& parameters, const AABB* bounds, IndexList& list);
// Filters by the occlusion buffer, through the occlusion module.
void CullDynamicObjectsUmbra(const AABB* bounds, const Umbra::OcclusionBuffer* buffer, IndexList& list);

// Shadow casters: the renderer casts, is not excluded as lightmapped, its layer is in
// the mask and it lies within its layer's shadow distance.
bool CullCastersCommon(const ShadowCullContext& context, const SceneNode& node, const AABB& bounds);
void CullShadowCastersWithoutUmbra(IndexList& list, const SceneCullingParameters& parameters, const AABB* bounds, unsigned long begin,
                                   unsigned long end);
void CullDirectionalShadows(IndexList& list, const SceneNode* nodes, const AABB* bounds, DirectionalCullContext& context);
void CullPointShadows(IndexList& list, const SceneNode* nodes, const AABB* bounds, PointCullContext& context);
void CullSpotShadows(IndexList& list, const SceneNode* nodes, const AABB* bounds, SpotCullContext& context);
