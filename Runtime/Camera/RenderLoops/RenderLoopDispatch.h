#pragma once

// A camera's frame through its rendering path: the records, the opaque list through the
// path (deferred paths hand back what they cannot light, drawn forward after), the sky,
// the image effects that run after opaque, then the transparent list forward. Above the
// paths and the record lists, so neither needs the other.

#include "Runtime/Camera/RenderLoops/RenderLoop.h"

// False when a script it ran (an effect after the opaque objects) destroyed the camera.
bool DoRenderLoop(RenderLoop& loop, RenderingPath path, CullResults& results, ShadowMapCache* shadowMapCache, bool skipRenderables);
// The opaque records a deferred path handed back, drawn forward, then into its depth textures.
void RenderRemainingObjectsThatCantHandleDeferred(RenderingPath path, RenderLoop& loop, CullResults& results, bool depthWasCopied,
                                                  RenderTexture* depthTexture, RenderTexture* depthNormalsTexture, RenderObjectDataContainer& remaining);
// Adds a list's objects to the depth textures a deferred path made; nothing without them.
void UpdateCameraDepthTextures(Camera& camera, RenderTexture* depthTexture, RenderTexture* depthNormalsTexture, RenderObjectDataContainer& records,
                               const ShaderReplaceData& replace, bool depthWasCopied, bool skipDepth, bool afterRemaining,
                               Techne::ShaderPassContext& passContext);
