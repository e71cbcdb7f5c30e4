/*
 * Keeps one global record of the graphics device's abilities, starting from low limits with many
 * features switched off. Once the real values are in place, CheckGPUSupported turns the version
 * fields into an error text, and SharedCapsPostInitialize derives the two render loop flags from
 * other fields. Both read the record as it stands, so they belong after the fields they depend on
 * are set. Copying is written out field by field, so a new field must also be added to the
 * assignment operator or it is silently left behind.
 */
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <cstdio>
#include <cstring>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Misc/SystemInfo.h"

GraphicsCaps gGraphicsCaps;

GraphicsCaps& GetGraphicsCaps()
{
    return gGraphicsCaps;
}

// Bit n of a mask stands for n samples. A maximum of 8 sets bits 1, 2, 4 and 8, giving 0x116; 6
// gives the bits for 1, 2 and 4. Counts above 16 are ignored, and a maximum of 0 leaves the masks
// empty. Colour, sRGB and depth masks all receive the same value.
void GraphicsCaps::SetMSAASampleCountMasks(int maxSamples)
{
    unsigned mask = 0;
    for (int n = 1; n <= maxSamples && n <= 16; n *= 2)
        mask |= 1u << n;
    for (int i = 0; i < kRTFormatCount; ++i)
        msaaSampleCountMask[i] = msaaSampleCountMaskSRGB[i] = mask;
    for (unsigned& depth : msaaDepthSampleCountMask)
        depth = mask;
}

// The defaults keep both render loops off: shaderCaps is 20 where 30 is needed, render texture
// format 1 is unsupported, and maxMRTs is 1.
GraphicsCaps::GraphicsCaps()
{
    vendorID = 0;
    rendererID = 0;
    shaderCaps = 20;
    requiredChannelsMask = 1 << 2;
    videoMemoryMB = 16.0f;
    maxTexUnits = 1;
    maxTextureSize = 256;
    maxRenderTextureSize = 128;
    maxMRTs = 1;

    // Formats 0 to 21 start as supported and higher ones do not.
    for (int i = 0; i < kTexFormatTotalCount; ++i)
        supportsTextureFormat[i] = i <= 21;
    for (int i = 0; i < kRTFormatCount; ++i)
        supportsRenderTextureFormat[i] = i == 7 || i == 9;
    // Leaves just bit 1 set, which means a single sample and no multisampling.
    SetMSAASampleCountMasks(1);

    hasRenderToTexture = false;
    hasGrabIntoRenderTexture = false;
    hasNativeQuad = false;
    has3DTexture = false;
    hasComputeShaders = false;
    hasInstancing = false;
    hasRenderToCubemap = false;
    hasStencil = false;
    hasMultiSample = false;
    hasSRGBReadWrite = false;
    npot = 0;
    npotBlockFormatsNeedPOT = false;
    hasSparseTextures = 0;
    needsToSwizzleVertexColors = false;
    useImageForFontTexture = false;
    has16BitFloatVertex = false;
    hasSignedByteVertex = false;
    useDynamicVBOForImmediate = false;
    hasNativeDepthTexture = false;
    hasStencilInDepthTexture = false;
    hasPrePassRenderLoop = false;
    hasDeferredRenderLoop = false;
    hasMixedBitDepthMRTs = false;
    prefersFullClearWithSkybox = false;
    // Fills by bytes, so a signed integer element reads as -1 rather than 0.
    std::memset(maxComputeBufferInputs, 0xFF, sizeof(maxComputeBufferInputs));
}

GraphicsCaps& GraphicsCaps::operator=(const GraphicsCaps& other)
{
    // Besides saving work, this keeps the memcpy calls below from copying an array onto itself,
    // which memcpy does not permit.
    if (this == &other)
        return *this;
    rendererString = other.rendererString;
    vendorString = other.vendorString;
    driverVersionString = other.driverVersionString;
    fixedVersionString = other.fixedVersionString;
    driverLibraryString = other.driverLibraryString;
    vendorID = other.vendorID;
    rendererID = other.rendererID;
    shaderCaps = other.shaderCaps;
    requiredChannelsMask = other.requiredChannelsMask;
    videoMemoryMB = other.videoMemoryMB;
    maxTexUnits = other.maxTexUnits;
    maxTextureSize = other.maxTextureSize;
    maxRenderTextureSize = other.maxRenderTextureSize;
    maxMRTs = other.maxMRTs;
    // Built-in arrays cannot be assigned, and sizeof a member array covers the whole array, so
    // these copies follow a change of its length by themselves.
    std::memcpy(supportsTextureFormat, other.supportsTextureFormat, sizeof(supportsTextureFormat));
    std::memcpy(supportsRenderTextureFormat, other.supportsRenderTextureFormat, sizeof(supportsRenderTextureFormat));
    std::memcpy(msaaSampleCountMask, other.msaaSampleCountMask, sizeof(msaaSampleCountMask));
    std::memcpy(msaaSampleCountMaskSRGB, other.msaaSampleCountMaskSRGB, sizeof(msaaSampleCountMaskSRGB));
    std::memcpy(msaaDepthSampleCountMask, other.msaaDepthSampleCountMask, sizeof(msaaDepthSampleCountMask));
    hasRenderToTexture = other.hasRenderToTexture;
    hasGrabIntoRenderTexture = other.hasGrabIntoRenderTexture;
    hasNativeQuad = other.hasNativeQuad;
    has3DTexture = other.has3DTexture;
    hasComputeShaders = other.hasComputeShaders;
    hasInstancing = other.hasInstancing;
    hasGPUSkinning = other.hasGPUSkinning;
    hasRenderToCubemap = other.hasRenderToCubemap;
    hasStencil = other.hasStencil;
    hasMultiSample = other.hasMultiSample;
    hasSRGBReadWrite = other.hasSRGBReadWrite;
    npot = other.npot;
    npotBlockFormatsNeedPOT = other.npotBlockFormatsNeedPOT;
    hasSparseTextures = other.hasSparseTextures;
    needsToSwizzleVertexColors = other.needsToSwizzleVertexColors;
    useImageForFontTexture = other.useImageForFontTexture;
    has16BitFloatVertex = other.has16BitFloatVertex;
    hasSignedByteVertex = other.hasSignedByteVertex;
    useDynamicVBOForImmediate = other.useDynamicVBOForImmediate;
    hasNativeDepthTexture = other.hasNativeDepthTexture;
    hasStencilInDepthTexture = other.hasStencilInDepthTexture;
    hasPrePassRenderLoop = other.hasPrePassRenderLoop;
    hasDeferredRenderLoop = other.hasDeferredRenderLoop;
    keepRGBMLightmapsEncoded = other.keepRGBMLightmapsEncoded;
    hasMixedBitDepthMRTs = other.hasMixedBitDepthMRTs;
    prefersFullClearWithSkybox = other.prefersFullClearWithSkybox;
    cachesDirectionalShadowMaps = other.cachesDirectionalShadowMaps;
    needsLinearGBuffers = other.needsLinearGBuffers;
    needsDepthBiasForForwardInDeferred = other.needsDepthBiasForForwardInDeferred;
    std::memcpy(maxComputeBufferInputs, other.maxComputeBufferInputs, sizeof(maxComputeBufferInputs));
    gl = other.gl;
    gles = other.gles;
    return *this;
}

GraphicsCaps::~GraphicsCaps()
{
    ClearMemory();
}

// Swapping with a temporary gives the string's storage to the temporary, which frees it at once;
// clear() could keep the capacity. Numbers and flags are not touched.
void GraphicsCaps::ClearMemory()
{
    std::string* strings[] = {&rendererString, &vendorString, &driverVersionString, &fixedVersionString, &driverLibraryString};
    for (std::string* text : strings)
        std::string().swap(*text);
}

// The global object stays usable afterwards, with empty strings. A message built by
// CheckGPUSupported after this would show an empty GPU name.
void GraphicsCaps::CleanupGraphicsCapsMemory()
{
    gGraphicsCaps.ClearMemory();
}

namespace
{
    // The format has to take the name, then major, then minor. It may stop early, since surplus
    // arguments are ignored. Text beyond 511 characters is cut off, still terminated.
    std::string FormatVersionMessage(const char* format, const std::string& renderer, int major, int minor)
    {
        char buffer[512];
        std::snprintf(buffer, sizeof(buffer), format, renderer.c_str(), major, minor);
        return buffer;
    }
}

// An empty string means no objection: the version suffices, there is no device yet, or the
// renderer has no check here. Otherwise the text names the required version and the one found.
std::string GraphicsCaps::CheckGPUSupported() const
{
    GfxDevice* device = GetUncheckedGfxDevice();
    if (device == nullptr)
        return std::string();
    // Puts a version in one number, so 3.1 becomes 31 and the limits below can be single
    // comparisons. This relies on one-digit minor versions.
    const int version = gles.majorVersion * 10 + gles.minorVersion;
    switch (device->GetRenderer())
    {
    // This renderer is checked against gl.glVersion, which uses the same encoding: 15 is shown as
    // 1.5 and rejected, 20 passes. The other cases use the gles fields.
    case kGfxRendererOpenGL:
        if (gl.glVersion <= 19)
            return FormatVersionMessage("OpenGL 2.0 is required. Your GPU (%s) or OpenGL drivers only supports OpenGL %i.%i",
                                        rendererString, gl.glVersion / 10, gl.glVersion % 10);
        return std::string();
    case kGfxRendererOpenGLES20:
    case kGfxRendererOpenGLES3x:
        // What is required depends on the feature level: 3 to 5 need at least 3.1, level 1 needs
        // 2.0, and level 2 needs 3.0. Any other level passes without a check.
        if (gles.featureLevel >= 3 && gles.featureLevel <= 5 && version <= 30)
            return FormatVersionMessage("OpenGL ES 3.1 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i",
                                        rendererString, gles.majorVersion, gles.minorVersion);
        if (gles.featureLevel == 1 && version <= 19)
            return FormatVersionMessage("OpenGL ES 2.0 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i",
                                        rendererString, gles.majorVersion, gles.minorVersion);
        if (gles.featureLevel == 2)
        {
            // Tested before the general limit, which 0 would also meet, so that the message does
            // not claim a version 0.0. The two zeros passed are unused by this format.
            if (version == 0)
                return FormatVersionMessage("Your GPU (%s) or driver doesn't support OpenGL ES 3", rendererString, 0, 0);
            if (version <= 29)
                return FormatVersionMessage("OpenGL ES 3.0 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i",
                                            rendererString, gles.majorVersion, gles.minorVersion);
        }
        return std::string();
    // The core renderer keeps its version in the gles fields too: 3.1 gives 31 and is refused, 3.2
    // gives 32 and passes.
    case kGfxRendererOpenGLCore:
        if (version <= 31)
            return FormatVersionMessage("OpenGL 3.2 is required. Your GPU (%s) or OpenGL drivers only supports OpenGL %i.%i",
                                        rendererString, gles.majorVersion, gles.minorVersion);
        return std::string();
    default:
        return std::string();
    }
}

// Uses the machine's physical memory; the overload below takes the size as an argument, so the
// same decision can be made for a given amount.
void GraphicsCaps::SharedCapsPostInitialize()
{
    SharedCapsPostInitialize(systeminfo::GetPhysicalMemoryMB());
}

void GraphicsCaps::SharedCapsPostInitialize(int memoryMB)
{
    // Cleared first so that a repeated call cannot keep a result from earlier values when the
    // condition below fails.
    hasPrePassRenderLoop = false;
    hasDeferredRenderLoop = false;
    if (shaderCaps >= 30 && hasRenderToTexture && supportsRenderTextureFormat[1] && hasNativeDepthTexture && hasStencilInDepthTexture)
    {
        // A machine whose memory size is unknown is taken to have enough.
        hasPrePassRenderLoop = memoryMB == 0 || memoryMB > 449;
        // Deferred needs everything the pre-pass loop needs plus four simultaneous render targets.
        // With 450 MB and maxMRTs of 4 both are on; with 449 MB neither is; with 450 MB and one
        // target only the pre-pass loop is.
        hasDeferredRenderLoop = hasPrePassRenderLoop && maxMRTs >= 4;
    }
}
