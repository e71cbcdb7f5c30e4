#pragma once

// Drawing a light's shadow map: one perspective map for a spot light, a cube of six faces
// for a point light, an atlas of one, two or four orthographic cascades for a directional
// light, each holding the casters that caster culling kept, drawn with their shadow
// caster passes; and the cascade constants receivers and the collector read.

#include "Runtime/Camera/ShadowCullData.h"
#include "Runtime/Math/Vector4.h"

class MinMaxAABB;
class RenderTexture;
struct ActiveLight;
namespace Techne { struct ShaderPassContext; }

// The camera's shadow record with the cascade set-up of the light being drawn.
struct ShadowCameraData : ShadowCullData
{
    ShadowCameraData() = default;
    explicit ShadowCameraData(const ShadowCullData& cull) : ShadowCullData(cull) {}

    int cascadeCount = 1;
    // [0] the camera's near clip, [cascadeCount] the shadow distance.
    float splitDistances[5] = {};
    float splitPercentages[5] = {};
    // Centre and squared radius per cascade.
    Vector4f splitSpheres[4];
    int resolutionShift = 0;
};

// Null when no map was made (the caller sets the no-shadow keywords). Waits for the
// light's caster culling itself. The map comes from the temporary pool; the caller owns it.
RenderTexture* RenderShadowMaps(ShadowCameraData& cameraData, const ActiveLight& light, const MinMaxAABB& receiverBounds,
                                Techne::ShaderPassContext& passContext, Matrix4x4f outShadowMatrices[4]);
// After RenderShadowMaps for a directional light: matrices 1 to 3, splits and spheres.
void SetCascadedShadowShaderParams(const Matrix4x4f shadowMatrices[4], const ShadowCameraData& cameraData, Techne::ShaderPassContext& passContext);
