#pragma once

// The deferred lighting path: a base pass of normals and specular data, the lights
// drawn into a light buffer, and a final pass that draws every object again reading it.

#include "Runtime/Camera/RenderLoops/RenderLoop.h"

struct ActiveLights;

void DoPrePassRenderLoop(RenderLoopContext& context, RenderObjectDataContainer& objects, RenderObjectDataContainer& remaining,
                         RenderTexture*& depthTexture, RenderTexture*& depthNormalsTexture, const ActiveLights* lights, bool& depthWasCopied);
