#pragma once

// What a light's shadow map will be before anything is drawn: whether the device can
// shadow at all, the keywords receivers sample by, the cascade split distances, and the
// map's size and format within the device's limits and its video memory budget.

#include "Runtime/Math/Rect.h"

namespace Techne { struct ShaderPassContext; }

// The device facts the choice depends on.
struct ShadowMapDeviceCaps
{
    bool nativeShadowMaps = false;
    // Directional shadows are collected into a screen-space texture.
    bool screenSpaceCollection = true;
    // Cube shadows must be encoded in 8-bit RGBA.
    bool rgbaCubeShadows = false;
    float videoMemoryMB = 0;
    int maxRenderTextureSize = 0;
    int maxCubeMapSize = 0;
    // Indexed by render texture format.
    const bool* supportedRenderTextureFormats = nullptr;
};

ShadowMapDeviceCaps GetShadowMapDeviceCaps();

bool CheckPlatformSupportsShadows();
bool GetSoftShadowsEnabled();
bool ShouldUseShadows(bool checkDistance);

void SetNoShadowsKeywords(Techne::ShaderPassContext& context);
void SetShadowsKeywords(Techne::ShaderPassContext& context, int lightType, int shadowType, bool screenSpaceCollection, bool softAllowed);

// Five boundaries, from near to far; the entries past the cascade count grow on by 1 %.
void CalculatePSSMDistances(float nearClip, float shadowDistance, int cascadeCount, float split2, const float* split4,
                            float* outDistances, float* outPercentages);

struct ShadowMapLayout
{
    int width = 0;
    int height = 0;
    // A render texture format; -1 when the light gets no map.
    int format = -1;
    bool cube = false;
};

// The side the light wants: screenRect is the part of the view the light covers.
int CalculateShadowMapSize(int lightType, float viewWidth, float viewHeight, const Rectf& screenRect, int resolutionShift,
                           const ShadowMapDeviceCaps& caps);
// Size, format and budget together; format -1 when no map can be made.
ShadowMapLayout CalculateShadowMapLayout(int lightType, float viewWidth, float viewHeight, const Rectf& screenRect, int resolutionShift,
                                         int cascadeCount, const ShadowMapDeviceCaps& caps, double heldRenderTextureBytes);
