/*
 * Checks the capability record of a graphics device: its modest starting values, its copy and
 * clearing behaviour, and two decisions made from it. CheckGPUSupported compares the reported
 * version with what the current renderer needs and returns a message, empty when the GPU will do.
 * SharedCapsPostInitialize takes the video memory in megabytes and switches off render paths whose
 * needs are not met. The version check depends on the global device as well as on the record.
 */
#include <gtest/gtest.h>

#include "Runtime/Testing/GfxDeviceRecording.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

TEST(GraphicsCaps, Defaults)
{
    GraphicsCaps caps;
    EXPECT_EQ(caps.shaderCaps, 20);
    EXPECT_EQ(caps.requiredChannelsMask, 4);
    EXPECT_EQ(caps.videoMemoryMB, 16.0f);
    EXPECT_EQ(caps.maxTexUnits, 1);
    EXPECT_EQ(caps.maxTextureSize, 256);
    EXPECT_EQ(caps.maxRenderTextureSize, 128);
    EXPECT_EQ(caps.maxMRTs, 1);
    EXPECT_TRUE(caps.supportsTextureFormat[0]);
    EXPECT_TRUE(caps.supportsTextureFormat[21]);
    EXPECT_FALSE(caps.supportsTextureFormat[22]);
    // Walks through the whole format table, so a default switched on by mistake is caught too;
    // only formats 7 and 9 start as supported.
    for (int i = 0; i < kRTFormatCount; ++i)
        EXPECT_EQ(caps.supportsRenderTextureFormat[i], i == 7 || i == 9) << i;
    EXPECT_FALSE(caps.hasRenderToTexture);
    EXPECT_FALSE(caps.hasNativeQuad);
    EXPECT_EQ(caps.gl.glVersion, 0);
    EXPECT_EQ(caps.gles.featureLevel, 0);
    EXPECT_EQ(caps.maxComputeBufferInputs[0], 0xFFFFFFFFu);
}

TEST(GraphicsCaps, CopyTakesStringsAndClearMemoryEmptiesThem)
{
    GraphicsCaps caps;
    caps.rendererString = "Renderer";
    caps.driverVersionString = "4.5 (Core Profile)";
    caps.maxMRTs = 8;
    caps.supportsRenderTextureFormat[1] = true;
    GraphicsCaps copy;
    copy = caps;
    EXPECT_EQ(copy.rendererString, "Renderer");
    EXPECT_EQ(copy.driverVersionString, "4.5 (Core Profile)");
    EXPECT_EQ(copy.maxMRTs, 8);
    EXPECT_TRUE(copy.supportsRenderTextureFormat[1]);
    // Empties the strings and leaves the plain values alone, as the unchanged maxMRTs shows. It is
    // no way to return to the defaults.
    copy.ClearMemory();
    EXPECT_TRUE(copy.rendererString.empty());
    EXPECT_TRUE(copy.driverVersionString.empty());
    EXPECT_EQ(copy.maxMRTs, 8);
}

TEST(GraphicsCaps, TooOldGPUsAreToldWhatIsRequired)
{
    struct Case { GfxDeviceRenderer renderer; int glVersion; int level; int major; int minor; const char* message; };
    // Desktop GL packs its version in one number, so 19 prints as 1.9, while the other renderers
    // use major and minor. The feature level sets the ES requirement: level 2 asks for 3.0 and
    // level 3 for 3.1, so version 3.0 passes the first and fails the second. With major 0 on
    // OpenGLES3x the message names no version.
    const Case kCases[] = {
        {kGfxRendererOpenGL, 20, 0, 0, 0, ""},
        {kGfxRendererOpenGL, 19, 0, 0, 0, "OpenGL 2.0 is required. Your GPU (Test GPU) or OpenGL drivers only supports OpenGL 1.9"},
        {kGfxRendererOpenGLES3x, 0, 2, 3, 0, ""},
        {kGfxRendererOpenGLES3x, 0, 2, 0, 0, "Your GPU (Test GPU) or driver doesn't support OpenGL ES 3"},
        {kGfxRendererOpenGLES3x, 0, 2, 2, 9, "OpenGL ES 3.0 is required. Your GPU (Test GPU) or OpenGL ES drivers only supports OpenGL 2.9"},
        {kGfxRendererOpenGLES3x, 0, 3, 3, 0, "OpenGL ES 3.1 is required. Your GPU (Test GPU) or OpenGL ES drivers only supports OpenGL 3.0"},
        {kGfxRendererOpenGLES3x, 0, 5, 3, 1, ""},
        {kGfxRendererOpenGLES20, 0, 1, 1, 9, "OpenGL ES 2.0 is required. Your GPU (Test GPU) or OpenGL ES drivers only supports OpenGL 1.9"},
        {kGfxRendererOpenGLES20, 0, 1, 2, 0, ""},
        {kGfxRendererOpenGLES20, 0, 9, 0, 0, ""},
        {kGfxRendererOpenGLCore, 0, 12, 3, 2, ""},
        {kGfxRendererOpenGLCore, 0, 12, 3, 1, "OpenGL 3.2 is required. Your GPU (Test GPU) or OpenGL drivers only supports OpenGL 3.1"},
        {kGfxRendererNull, 0, 0, 0, 0, ""},
    };
    GfxDeviceRecording device;
    // The renderer is read from the current device and not from the caps, so a device has to be
    // installed before the check.
    SetGfxDevice(&device);
    for (const Case& c : kCases)
    {
        device.SetRenderer(c.renderer);
        GraphicsCaps caps;
        caps.rendererString = "Test GPU";
        caps.gl.glVersion = c.glVersion;
        caps.gles.featureLevel = c.level;
        caps.gles.majorVersion = c.major;
        caps.gles.minorVersion = c.minor;
        EXPECT_EQ(caps.CheckGPUSupported(), c.message) << c.renderer << " " << c.level << " " << c.major << "." << c.minor;
    }
    SetGfxDevice(nullptr);
    // Without a device there is no renderer to hold the GPU against, and the result is the empty
    // message.
    EXPECT_EQ(GraphicsCaps().CheckGPUSupported(), "");
}

TEST(GraphicsCaps, DeferredPathsNeedModelThreeRenderTargetsAndMemory)
{
    struct Case { int memoryMB; int shaderCaps; bool rt; bool rtFormat1; bool depthTexture; int mrts; bool lighting; bool shading; };
    // Memory has its limit at 450: 450 passes and 449 fails. A size of 0 passes as well, so it is
    // not treated as too little. With three render targets the lighting path stays and the shading
    // path goes, as that one needs four. Any other missing feature switches off both.
    const Case kCases[] = {
        {512, 30, true, true, true, 4, true, true},
        {512, 30, true, true, true, 3, true, false},
        {400, 30, true, true, true, 4, false, false},
        {450, 30, true, true, true, 4, true, true},
        {449, 30, true, true, true, 4, false, false},
        {0, 30, true, true, true, 4, true, true},
        {512, 20, true, true, true, 4, false, false},
        {512, 30, false, true, true, 4, false, false},
        {512, 30, true, false, true, 4, false, false},
        {512, 30, true, true, false, 4, false, false},
    };
    for (const Case& c : kCases)
    {
        GraphicsCaps caps;
        caps.shaderCaps = c.shaderCaps;
        caps.hasRenderToTexture = c.rt;
        caps.supportsRenderTextureFormat[1] = c.rtFormat1;
        caps.hasNativeDepthTexture = c.depthTexture;
        caps.hasStencilInDepthTexture = true;
        caps.maxMRTs = c.mrts;
        // Both flags start as true, so a false afterwards can only come from the call below.
        caps.hasPrePassRenderLoop = caps.hasDeferredRenderLoop = true;
        caps.SharedCapsPostInitialize(c.memoryMB);
        EXPECT_EQ(caps.hasPrePassRenderLoop, c.lighting) << c.memoryMB << " " << c.shaderCaps << " " << c.mrts;
        EXPECT_EQ(caps.hasDeferredRenderLoop, c.shading) << c.memoryMB << " " << c.shaderCaps << " " << c.mrts;
    }
}
