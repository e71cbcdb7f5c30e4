#pragma once

// The deferred shading path: a G-buffer pass of four targets, the lights accumulated
// into the emission target, and a final pass into the camera's colour (none in high
// dynamic range, where the lights go straight into the camera's target).

#include "Runtime/Camera/RenderLoops/RenderLoop.h"

struct ActiveLights;

// False, drawing nothing, when the graphics settings give no light shader: the caller
// then draws the list forward.
bool DoDeferredRenderLoop(RenderLoopContext& context, RenderObjectDataContainer& objects, RenderObjectDataContainer& remaining,
                          RenderTexture*& depthTexture, RenderTexture*& depthNormalsTexture, const ActiveLights* lights, bool& depthWasCopied);
