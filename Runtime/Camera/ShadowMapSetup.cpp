/*
 * Decides whether shadows are used, which shader keywords a light's shadows switch on, where
 * cascades split, and the size and format of a light's map. The yes-or-no answers combine device
 * capabilities with the current quality level. CalculateShadowMapLayout starts from the size
 * CalculateShadowMapSize derives from light type and view size, picks a format, then halves the
 * map until it fits a share of video memory. Both take the device's limits as an argument, while
 * the keyword setup fetches them itself.
 */
#include "Runtime/Camera/ShadowMapSetup.h"

#include <algorithm>
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"

namespace
{
    // SetNoShadowsKeywords loops from the first to the last of these, so the values must stay
    // contiguous with those two at the ends.
    enum
    {
        kKeywordShadowsOff = 5,
        kKeywordShadowsDepth = 6,
        kKeywordShadowsScreen = 7,
        kKeywordShadowsCube = 8,
        kKeywordShadowsSoft = 9,
        kKeywordShadowsSplitSpheres = 10,
        kKeywordShadowsNative = 11,
        kKeywordShadowsSingleCascade = 12,
    };
    enum
    {
        kFormatARGB32 = 0,
        kFormatDepth = 1,
        kFormatShadowMap = 3,
        kFormatRGFloat = 12,
        kFormatRFloat = 14,
        kFormatRHalf = 15,
    };
    // The depth-buffer format index of a 16-bit depth buffer.
    const int kDepthBuffer16 = 1;

    // Without quality settings this falls back to a level with shadows disabled and distance 0, so
    // callers need no null check and answer no.
    const QualitySettings::QualitySetting& CurrentQuality()
    {
        static const QualitySettings::QualitySetting kNone = [] {
            QualitySettings::QualitySetting none;
            none.shadows = QualitySettings::kShadowsDisable;
            none.shadowDistance = 0;
            return none;
        }();
        const QualitySettings* quality = GetQualitySettingsPtr();
        return quality != nullptr ? quality->GetCurrent() : kNone;
    }

    // Rounds up, so 7296 gives 8192 and 4096 stays. Zero and negative values give 1, and the cap
    // at 2^30 keeps the shift from overflowing.
    int NextPowerOfTwo(int value)
    {
        int power = 1;
        while (power < value && power < (1 << 30))
            power <<= 1;
        return power;
    }

    bool Supports(const ShadowMapDeviceCaps& caps, int format)
    {
        return caps.supportedRenderTextureFormats != nullptr && caps.supportedRenderTextureFormats[format];
    }
}

ShadowMapDeviceCaps GetShadowMapDeviceCaps()
{
    const GraphicsCaps& device = GetGraphicsCaps();
    ShadowMapDeviceCaps caps;
    caps.nativeShadowMaps = device.gl.hasNativeShadowMap;
    caps.videoMemoryMB = device.videoMemoryMB;
    caps.maxRenderTextureSize = device.maxRenderTextureSize;
    caps.maxCubeMapSize = device.gl.maxCubeMapSize;
    // This is the device's own table, indexed by format number, not a copy.
    caps.supportedRenderTextureFormats = device.supportsRenderTextureFormat;
    return caps;
}

bool CheckPlatformSupportsShadows()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // The test ignores light type: a device without cubemap rendering gets no shadows for spot or
    // directional lights either.
    return caps.hasRenderToTexture && caps.hasRenderToCubemap && caps.supportsRenderTextureFormat[kFormatDepth] && caps.npot != 0;
}

bool GetSoftShadowsEnabled()
{
    const QualitySettings::QualitySetting& quality = CurrentQuality();
    return !GetGraphicsCaps().gl.disableSoftShadows && quality.shadows >= QualitySettings::kShadowsAll && quality.shadowDistance > 0;
}

bool ShouldUseShadows(bool checkDistance)
{
    const QualitySettings::QualitySetting& quality = CurrentQuality();
    if (!CheckPlatformSupportsShadows() || quality.shadows == QualitySettings::kShadowsDisable)
        return false;
    // With checkDistance false, a level whose shadow distance is 0 still counts as using shadows.
    return !checkDistance || quality.shadowDistance > 0;
}

void SetNoShadowsKeywords(Techne::ShaderPassContext& context)
{
    for (int keyword = kKeywordShadowsOff; keyword <= kKeywordShadowsSingleCascade; ++keyword)
        context.keywords.Disable(keyword);
    context.keywords.Enable(kKeywordShadowsOff);
}

// Clears the off keyword and settles the soft, native, split-sphere and map-kind keywords whatever
// the previous light left, so exactly one of screen, cube and depth ends up on. The single-cascade
// keyword keeps its state.
void SetShadowsKeywords(Techne::ShaderPassContext& context, int lightType, int shadowType, bool screenSpaceCollection, bool softAllowed)
{
    ShaderKeywordSet& keywords = context.keywords;
    keywords.Disable(kKeywordShadowsOff);
    keywords.Disable(kKeywordShadowsSoft);
    keywords.Disable(kKeywordShadowsNative);
    if (shadowType == kShadowSoft && softAllowed)
        keywords.Enable(kKeywordShadowsSoft);
    if (lightType == kLightDirectional && shadowType != kShadowNone && GetCurrentShadowProjection() == 1)
        keywords.Enable(kKeywordShadowsSplitSpheres);
    else
        keywords.Disable(kKeywordShadowsSplitSpheres);
    keywords.Disable(kKeywordShadowsDepth);
    keywords.Disable(kKeywordShadowsScreen);
    keywords.Disable(kKeywordShadowsCube);
    const ShadowMapDeviceCaps caps = GetShadowMapDeviceCaps();
    if (screenSpaceCollection)
    {
        keywords.Enable(kKeywordShadowsScreen);
        if (caps.nativeShadowMaps && !caps.screenSpaceCollection)
            keywords.Enable(kKeywordShadowsNative);
    }
    else if (lightType == kLightPoint)
        keywords.Enable(kKeywordShadowsCube);
    else
    {
        keywords.Enable(kKeywordShadowsDepth);
        if (caps.nativeShadowMaps)
            keywords.Enable(kKeywordShadowsNative);
    }
}

// Both outputs need room for five entries; split2 is read only for two cascades, the three values
// of split4 only for four, and any other count is treated as one. With near 1, distance 101, two
// cascades and split2 0.25, the distances are 1, 26, 101, then about 102.01 and 103.03.
void CalculatePSSMDistances(float nearClip, float shadowDistance, int cascadeCount, float split2, const float* split4,
                            float* outDistances, float* outPercentages)
{
    const int count = cascadeCount == 2 || cascadeCount == 4 ? cascadeCount : 1;
    outPercentages[0] = 0;
    outPercentages[count] = 1;
    if (count == 2)
        outPercentages[1] = split2;
    else if (count == 4)
        for (int i = 1; i < 4; ++i)
            outPercentages[i] = split4[i - 1];
    outDistances[0] = nearClip;
    outDistances[count] = shadowDistance;
    for (int i = 1; i < count; ++i)
        outDistances[i] = nearClip + (shadowDistance - nearClip) * outPercentages[i];
    // Past the last cascade the series goes on rising, so near and far splits stay ordered.
    for (int i = count + 1; i <= 4; ++i)
    {
        outDistances[i] = outDistances[i - 1] * 1.01f;
        outPercentages[i] = outPercentages[i - 1] * 1.01f;
    }
}

int CalculateShadowMapSize(int lightType, float viewWidth, float viewHeight, const Rectf& screenRect, int resolutionShift,
                           const ShadowMapDeviceCaps& caps)
{
    const bool largeMemory = caps.videoMemoryMB >= 480;
    int limit, wanted, minimum;
    // The screen rectangle is a fraction of the view: a quarter of 1920 by 1080 covers 480 pixels
    // on its longer side, which makes a spot map 1024 and a point map 512 before shift and limit.
    const float covered = std::max(screenRect.width * viewWidth, screenRect.height * viewHeight);
    switch (lightType)
    {
    case kLightDirectional:
        limit = std::min(largeMemory ? 4096 : 2048, caps.maxRenderTextureSize);
        // Depends on the whole view, not the light's rectangle. A 1920-pixel side gives 7296,
        // rounded up to 8192; a shift of 2 brings it to 2048, while with no shift the limit cuts
        // it to 4096 or less.
        wanted = NextPowerOfTwo(int(float(int(std::max(viewWidth, viewHeight))) * 3.8f)) >> resolutionShift;
        minimum = 32;
        break;
    case kLightSpot:
        limit = std::min(largeMemory ? 2048 : 1024, caps.maxRenderTextureSize);
        wanted = NextPowerOfTwo(int(covered * 2)) >> resolutionShift;
        minimum = 16;
        break;
    case kLightPoint:
        limit = std::min(largeMemory ? 1024 : 512, caps.maxCubeMapSize);
        wanted = NextPowerOfTwo(int(covered)) >> resolutionShift;
        minimum = 16;
        break;
    default:
        return 128;
    }
    // A large shift can push the size down to 0, so the minimum is applied after it.
    if (wanted < minimum)
        return minimum;
    return std::min(wanted, limit);
}

ShadowMapLayout CalculateShadowMapLayout(int lightType, float viewWidth, float viewHeight, const Rectf& screenRect, int resolutionShift,
                                         int cascadeCount, const ShadowMapDeviceCaps& caps, double heldRenderTextureBytes)
{
    ShadowMapLayout layout;
    const int size = CalculateShadowMapSize(lightType, viewWidth, viewHeight, screenRect, resolutionShift, caps);
    layout.width = size;
    // Two cascades take a map half as high as it is wide, such as 4096 by 2048.
    layout.height = lightType == kLightDirectional && cascadeCount == 2 ? size / 2 : size;
    layout.cube = lightType == kLightPoint;
    if (layout.cube)
    {
        if (caps.rgbaCubeShadows)
            layout.format = Supports(caps, kFormatARGB32) ? kFormatARGB32 : -1;
        else
            for (int format : {int(kFormatRFloat), int(kFormatRGFloat), int(kFormatRHalf)})
                if (layout.format < 0 && Supports(caps, format))
                    layout.format = format;
    }
    else
        layout.format = caps.nativeShadowMaps ? kFormatShadowMap : kFormatDepth;
    // A negative format tells the caller that no map can be made.
    if (layout.format < 0)
        return layout;

    // At most 30 % of the video memory not yet held by render textures.
    const int budgetKB = int(float(int(caps.videoMemoryMB * 1024) - heldRenderTextureBytes / 1024) * 0.3f);
    const int dimension = layout.cube ? kTexDimCUBE : kTexDim2D;
    while (RenderTexture::EstimateRenderTextureSize(layout.width, layout.height, 1, layout.format, kDepthBuffer16, dimension, false) / 1024 >=
           budgetKB)
    {
        // Taken before halving, so a side under 10 is halved once more, to 4 or less, and the loop
        // ends even when nothing fits. That size then fails the check below: 16 goes to 8, then 4,
        // and the layout gets no format.
        const bool last = layout.width < 10 || layout.height < 10;
        layout.width /= 2;
        layout.height /= 2;
        if (last)
            break;
    }
    if (layout.width < 5 || layout.height < 5)
        layout.format = -1;
    return layout;
}
