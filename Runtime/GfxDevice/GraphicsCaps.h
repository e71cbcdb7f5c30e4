#pragma once

// What the current graphics device can do. The devices fill the record when they are
// created; the defaults are those of the weakest device the player still runs on.

#include <string>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

// The GL ES / GL core device's part of the record.
struct GraphicsCapsGLES
{
    int featureLevel = 0;       // GfxDeviceLevelGL: 1 to 5 GL ES levels, 6 and above desktop GL
    int majorVersion = 0;
    int minorVersion = 0;
    bool hasES2Compatibility = false;   // GL_ARB_ES2_compatibility
    bool hasES3Compatibility = false;   // GL_ARB_ES3_compatibility
    bool hasES31Compatibility = false;  // GL_ARB_ES3_1_compatibility
};

// The legacy OpenGL device's part of the record.
struct GraphicsCapsGL
{
    int glVersion = 0;          // major x 10 + minor
};

struct GraphicsCaps
{
    GraphicsCaps();
    GraphicsCaps(const GraphicsCaps& other) { *this = other; }
    GraphicsCaps& operator=(const GraphicsCaps& other);
    ~GraphicsCaps();

    // Empties the five strings and gives their storage back.
    void ClearMemory();
    static void CleanupGraphicsCapsMemory();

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

    bool hasRenderToTexture;
    bool hasNativeQuad;
    bool has3DTexture;
    bool hasComputeShaders;
    bool hasInstancing;
    bool hasRenderToCubemap;
    bool hasStencil;
    bool hasMultiSample;
    bool hasSRGBReadWrite;
    int npot;
    int hasSparseTextures;
    bool needsToSwizzleVertexColors;
    bool has16BitFloatVertex;      // reads half-float vertex channels
    bool hasSignedByteVertex;      // reads signed normalised byte vertex channels
    bool useDynamicVBOForImmediate;

    // Device flags the deferred paths need besides render textures and model 3.0.
    bool hasNativeDepthTexture;
    bool hasStencilInDepthTexture;

    bool hasPrePassRenderLoop;      // deferred lighting
    bool hasDeferredRenderLoop;     // deferred shading

    // Device-filled limits the devices read back themselves; all bits set until filled.
    unsigned int maxComputeBufferInputs[6];

    GraphicsCapsGL gl;
    GraphicsCapsGLES gles;
};

extern GraphicsCaps gGraphicsCaps;
GraphicsCaps& GetGraphicsCaps();
