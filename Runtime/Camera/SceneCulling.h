#pragma once

// The culling driver: one pass over the five renderer lists on jobs, the hand-off to
// light culling on the main thread meanwhile, then the visible nodes with their
// transforms for the render loops.

#include "Runtime/Utilities/dynamic_array.h"

class BaseRenderer;
struct BlockRange;
struct CullResults;
struct CullingOutput;
struct JobFence;
struct SceneCullingParameters;
struct SceneNode;

void CullScene(SceneCullingParameters& parameters, CullResults& results);
// Schedules the portal queries and the per-list culling jobs; returns at once.
void CullScene(JobFence& portalFence, JobFence& cullFence, const SceneCullingParameters& parameters, CullingOutput& output);
// Every node of the camera's intermediate list becomes visible, without culling.
void CullIntermediateRenderersOnly(const SceneCullingParameters& parameters, CullResults& results);
void InvokeOnWillRenderObject(const dynamic_array<BaseRenderer*, 8>& renderers);
// A node's LOD cross-fade from its group's masks and fades; 0 outside LOD groups.
float CalculateLODFade(const SceneNode& node, const SceneCullingParameters& parameters);

// The block ranges of one list's culling jobs: one range for the static list under
// occlusion culling or without workers, else ranges of at least 256 nodes, at most
// twice the workers plus two and at most 16. Returns the range count.
int ConfigureCullingBlockRanges(BlockRange* ranges, int nodeCount, bool singleRange, unsigned workerCount);
