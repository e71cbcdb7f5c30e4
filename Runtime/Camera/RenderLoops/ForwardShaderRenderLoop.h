#pragma once

// The forward path's loop over a list of records: the shader passes of each object
// (always, forward base, forward add, or the vertex-lit passes of shaders without a
// forward sub-shader), sorted, then drawn with consecutive equal-state passes batched.

#include "Runtime/Camera/RenderLoops/RenderLoop.h"

struct ActiveLights;

enum PassLightMode
{
    kPassAlways = 0,
    kPassVertex = 1,
    kPassVertexLM = 2,
    kPassVertexLMRGBM = 3,
    kPassForwardBase = 4,
    kPassForwardAdd = 5,
    kPassPrePassBase = 6,
    kPassPrePassFinal = 7,
    kPassDeferred = 10,
    kPassLightModeCount = 12,
};

// The render-path slots of a shader's default sub-shaders.
enum { kShaderPathVertex = 0, kShaderPathVertexLightmapped = 1, kShaderPathForward = 2 };

void DoForwardShaderRenderLoop(RenderLoopContext& context, RenderObjectDataContainer& records, bool opaque, bool disableBatching,
                               const ActiveLights* activeLights, bool clear);
