#pragma once

// The vertex-lit path's loop over a list of records: per-vertex lights only, no pixel
// lights, shadows or probe constants; passes of equal state and equal vertex light
// lists batched together.

#include "Runtime/Camera/RenderLoops/RenderLoop.h"

struct ActiveLights;

void DoForwardVertexRenderLoop(RenderLoopContext& context, RenderObjectDataContainer& records, bool opaque, const ActiveLights* activeLights,
                               bool clear);
