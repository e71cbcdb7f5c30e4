#pragma once

// A directional light's cascaded map looked up once per pixel of the camera's depth into
// a screen-sized texture of shadow terms, which receivers then sample by screen position.

class Camera;
class Light;
class RenderTexture;
namespace Techne { struct ShaderPassContext; }

// The caller owns the result and gives it back to the temporary pool. The shadow map goes
// back to the pool here, unless the camera renders in stereo (the second eye reuses it).
// Null, with the map released, when the collector shader or a texture is missing.
RenderTexture* ComputeScreenSpaceShadowMap(Camera& camera, const Light& light, RenderTexture* shadowMap, int shadowType,
                                           Techne::ShaderPassContext& passContext);
// The collecting material is made once per process; the camera class's clean-up frees it.
void ReleaseScreenSpaceShadowMaterial();
