#pragma once

// What the current graphics device can do. The devices fill the record when they are
// created; the defaults are those of the weakest device the player still runs on.

#include <string>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCapsGLES.h"

// The legacy OpenGL device's part of the record.
struct GraphicsCapsGL
{
    int glVersion = 0;          // major x 10 + minor
    bool isNVIDIA = false;
    bool isAMD = false;
    int maxLights = 8;
    int maxCubeMapSize = 256;
    int maxTexImageUnits = 8;
    int maxTexCoords = 1;
    int maxVertexAttribs = 0;
    int maxAnisoLevel = 1;
    int maxAASamples = 1;
    int npotRTSupport = 0;
    bool hasAnisoFilter = false;
    bool hasMipLevelBias = false;
    bool hasBlendSquare = false;
    bool hasSeparateAlphaBlend = false;
    bool hasBlendSub = false;
    bool hasBlendMinMax = false;
    bool hasS3TCCompression = false;
    bool hasTimerQuery = false;
    bool hasAutoMipMapGeneration = false;
    bool hasTwoSidedStencil = false;
    bool hasPackedDepthStencil = false;
    bool hasRenderTextureStencil = false;
    bool hasNativeShadowMap = false;
    bool hasNativeDepthRenderTexture = false;
    bool hasRenderTextureDepthTexture = false;
    bool hasHalfFloatVertex = false;
    bool hasSeamlessCubeMap = false;
    bool hasTextureEnvCombine3ATI = false;
    bool hasTextureEnvCombine4NV = false;
    bool hasMapBufferRange = false;
    bool hasInvalidateSubData = false;
    bool hasFlushBufferRangeApple = false;
    bool hasAppleFence = false;
    bool hasFramebufferBlit = false;
    bool usesScreenBlit = false;
    bool hasBufferMappingForDynamicData = false;
    bool needsBGRAVertexColors = false;
    // Driver workarounds.
    bool disableSoftShadows = false;
    bool noStencilInRenderTextures = false;
    bool buggyPackedDepthStencil = false;
    bool amdDeferredWorkaround = false;
    bool disableSRGBWriteDuringBlit = false;
    bool sRGBWriteOnlyForSRGBTargets = false;
    bool needsColorBufferForDepthRT = false;
};

struct GraphicsCaps
{
    GraphicsCaps();
    GraphicsCaps(const GraphicsCaps& other) { *this = other; }
    GraphicsCaps& operator=(const GraphicsCaps& other);
    ~GraphicsCaps();

    // Every format and depth buffer takes the powers of two up to maxSamples.
    void SetMSAASampleCountMasks(int maxSamples);
    // Empties the five strings and gives their storage back.
    void ClearMemory();
    static void CleanupGraphicsCapsMemory();

    // The legacy OpenGL device's part, read from the current context.
    void InitGL();
    void AdjustBuggyVersionGL(int& version, int& major, int& minor) const;
    void DetectDriverBugsGL(int unused);

    // Empty when the GPU is good enough for the current device, else what to tell the user.
    std::string CheckGPUSupported() const;
    // The flags derived from the rest once a device has filled the record.
    void SharedCapsPostInitialize();
    // The same with the machine's memory in megabytes given (0: unknown).
    void SharedCapsPostInitialize(int physicalMemoryMB);

    std::string rendererString;
    std::string vendorString;
    std::string driverVersionString;
    std::string fixedVersionString;
    std::string driverLibraryString;

    int vendorID;
    int rendererID;
    int shaderCaps;             // shader model x 10
    int requiredChannelsMask;   // channels a mesh must supply when it lacks them
    float videoMemoryMB;
    int maxTexUnits;
    int maxTextureSize;
    int maxRenderTextureSize;
    int maxMRTs;

    bool supportsTextureFormat[kTexFormatTotalCount];
    bool supportsRenderTextureFormat[kRTFormatCount];
    // Bit n set: n samples per pixel can be rendered (linear and sRGB colour formats,
    // and the three depth-buffer formats).
    unsigned msaaSampleCountMask[kRTFormatCount];
    unsigned msaaSampleCountMaskSRGB[kRTFormatCount];
    unsigned msaaDepthSampleCountMask[3];

    bool hasRenderToTexture;
    // The current render target's pixels copy into a render texture (grab passes).
    bool hasGrabIntoRenderTexture;
    bool hasNativeQuad;
    bool has3DTexture;
    bool hasComputeShaders;
    bool hasInstancing;
    // Skinned vertices can be written by the GPU (transform feedback).
    bool hasGPUSkinning = false;
    bool hasRenderToCubemap;
    bool hasStencil;
    bool hasMultiSample;
    bool hasSRGBReadWrite;
    int npot;
    bool npotBlockFormatsNeedPOT;  // block-format textures must be powers of two below full NPOT support
    int hasSparseTextures;
    bool needsToSwizzleVertexColors;
    // Dynamic fonts keep their atlas readable, write glyphs into its CPU image and
    // upload the whole image, instead of one sub-image upload per glyph.
    bool useImageForFontTexture;
    bool has16BitFloatVertex;      // reads half-float vertex channels
    bool hasSignedByteVertex;      // reads signed normalised byte vertex channels
    bool useDynamicVBOForImmediate;

    // Device flags the deferred paths need besides render textures and model 3.0.
    bool hasNativeDepthTexture;
    bool hasStencilInDepthTexture;

    bool hasPrePassRenderLoop;      // deferred lighting
    bool hasDeferredRenderLoop;     // deferred shading
    // Multiple render targets of different bit depths (deferred shading in HDR needs them).
    bool hasMixedBitDepthMRTs;
    // The device wants colour cleared too when a skybox covers the picture.
    bool prefersFullClearWithSkybox;
    // The deferred paths keep a directional light's shadow map for forward-only receivers.
    bool cachesDirectionalShadowMaps = false;
    // The deferred shading G-buffer's first two targets must be linear too.
    bool needsLinearGBuffers = false;
    // Forward objects drawn into the deferred depth buffer need a depth bias.
    bool needsDepthBiasForForwardInDeferred = false;

    // RGBM lightmaps stay encoded on upload (with more than two texture units), so the
    // vertex-lit loops pick the passes that decode them.
    bool keepRGBMLightmapsEncoded = true;
    bool KeepsRGBMLightmapsEncoded() const { return keepRGBMLightmapsEncoded && maxTexUnits > 2; }

    // Device-filled limits the devices read back themselves; all bits set until filled.
    unsigned int maxComputeBufferInputs[6];

    GraphicsCapsGL gl;
    GraphicsCapsGLES gles;
};

extern GraphicsCaps gGraphicsCaps;
// Whether the name occurs in the current context's extension string.
bool QueryExtensionGL(const char* name);
GraphicsCaps& GetGraphicsCaps();
