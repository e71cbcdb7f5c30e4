/*
 * Plain data without methods, embedded by value as the gles member of GraphicsCaps beside gl, the
 * legacy OpenGL device's part. Each member has an initialiser, so a fresh record reports the
 * features as missing and the limits as zero or one. Some names occur in both parts with separate
 * values and at times other defaults: maxLights starts at 0 here and at 8 there.
 */
#pragma once

// The GL ES / GL core device's part of the capability record, filled from the driver
// when the device initialises. Zero (and one sample) until then.

#include <cstdint>

struct GraphicsCapsGLES
{
    int featureLevel = 0;       // GfxDeviceLevelGL: 1 to 5 GL ES levels, 6 and above desktop GL
    // Two plain numbers, where the legacy part packs its version into one: 4.3 is 4 and 3 here,
    // but 43 in glVersion.
    int majorVersion = 0;
    int minorVersion = 0;
    bool hasES2Compatibility = false;   // GL_ARB_ES2_compatibility
    bool hasES3Compatibility = false;   // GL_ARB_ES3_compatibility
    bool hasES31Compatibility = false;  // GL_ARB_ES3_1_compatibility

    int maxAttributes = 0;
    // One rather than zero, since a pixel without multisampling still has one sample.
    int maxSamples = 1;
    int maxVertexTextureUnits = 0;
    int maxUniformBufferBindings = 0;
    int maxTransformFeedbackBuffers = 0;
    int maxShaderStorageBufferBindings = 0;
    int maxAtomicCounterBufferBindings = 0;
    int maxUniformBlockSize = 0;
    int maxVertexUniforms = 0;
    int shaderLanguageVersion = 0;
    int driverESVersion = 0;
    // The record does not own these strings, so they must outlive it. At most ten fit, and unused
    // entries are null.
    const char* shaderPlatformTags[10] = {};
    int shaderPlatformTagCount = 0;
    uint32_t maxSamplesQuery = 0;
    // GL gives half floats one enum value in the ES 2 extension and another in ES 3 and desktop
    // GL, so no single constant serves both.
    uint32_t halfFloatType = 0;
    uint32_t sRGBAlphaFormat = 0;
    uint32_t sRGBFormat = 0;
    uint32_t etc1Format = 0;

    bool isPowerVR = false, isMali = false, isAdreno = false, isTegra = false, isIntel = false, isAMD = false, isVivante = false;
    // Stored flags, not computed from the single ones above: code that sets those has to keep
    // these in step.
    bool isPowerVROrAdreno = false, isAdrenoFamily = false, isPowerVROrMali = false;
    bool hasSRGB = false, hasSRGBS3TC = false, hasSRGBPVRTC = false;
    bool hasBinaryShaders = false, hasUniformBuffer = false, useUniformBuffer = false;
    bool hasDebugKHR = false, hasDebugOutput = false, hasDebugMarker = false, hasDebugLabel = false;
    bool hasBlitFramebuffer = false, hasMultisampleBlitScaled = false, hasInvalidateFramebuffer = false;
    bool hasDrawBuffers = false, requireDrawBufferNone = false, hasDepth24 = false;
    bool hasTextureStorage = false, hasTextureBaseLevel = false, hasSeamlessCubeMap = false, hasSizedAlphaFormats = false;
    bool hasTextureMultisample = false, hasSizedTexImageFormats = false, hasSamplerObjects = false;
    bool hasMapBufferRange = false, hasQueryBuffer = false, hasCopyBuffer = false, hasIndirectParameters = false;
    bool hasVertexArrayObject = false, hasDrawIndirect = false, hasDrawBaseVertex = false, allowsNonES2Path = false;
    bool hasPolygonMode = false, hasSeparateReadDrawFramebuffer = false, hasInternalFormatQuery = false;
    bool hasAlphaTestQCOM = false, hasDepthNonlinear = false;
    bool hasMultisampleApple = false, hasMultisampleNV = false, hasMultisampledRenderToTexture = false;
    bool hasCoverageSample = false, hasRenderToMipLevels = false;

    // What this device keeps of the shared record's fields that the other devices do not have.
    int maxLights = 0;
    // An anisotropy of 1 is GL's neutral level, meaning no anisotropic filtering.
    int maxAnisoLevel = 1;
    int maxTexImageUnits = 0;
    int maxTexCoords = 0;
    int maxCubeMapSize = 0;
    int npotRTSupport = 0;
    int vertexLayoutField = 0;
    bool isAboveES2 = false, isESLevel = false, isES2Level = false, isCoreLevel = false;
    bool hasAnisoFilter = false, hasMipLevelBias = false, hasMipMaxLevel = false, hasMultiSampleAutoResolve = false;
    bool hasBlendSquare = false, hasSeparateAlphaBlend = false, hasBlendSub = false, hasBlendMinMax = false;
    bool hasBlendAdvanced = false, hasBlendAdvancedCoherent = false, hasTimerQuery = false, hasAutoMipMapGeneration = false;
    bool hasTwoSidedStencil = false, hasPackedDepthStencil = false, hasRenderTextureStencil = false;
    bool hasNativeShadowMap = false, hasS3TCCompression = false, hasTransformFeedback = false, hasHalfFloatVertex = false;
    bool hasRenderTo3DTexture = false, isMobileGPUFamily = false;
    bool disableSRGBWriteDuringBlit = false, sRGBWriteOnlyForSRGBTargets = false;
    // Sized by a plain 32, unlike the shared record's format tables, which use the format counts:
    // an index must stay within 0 to 31.
    bool supportsRandomWriteFormat[32] = {};
};
