#pragma once

// The per-node visibility tests the culling jobs run. Free functions over their
// arguments only, so jobs may run them at once on disjoint lists.

#include "Runtime/Camera/Culling/CullingParameters.h"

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
