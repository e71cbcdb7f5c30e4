// What the legacy OpenGL device can do, read from the current context, and the
// workarounds for drivers known to misreport or misbehave.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "PlatformLayer/GLContext/GLContext.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengl/GLFunctions.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
    // Turns GL's null answer into an empty string, because building a std::string from a null
    // pointer is undefined. The name tests in InitGL then simply find nothing.
    std::string GetGLString(GLenum name)
    {
        const GLubyte* text = g_GL->GetString(name);
        return text != nullptr ? reinterpret_cast<const char*>(text) : std::string();
    }

    // A limit GL does not report keeps the value it had.
    int GetGLInt(GLenum name, int fallback)
    {
        GLint value = fallback;
        g_GL->GetIntegerv(name, &value);
        return value;
    }

    // Reads the environment on each call, so InitGL and DetectDriverBugsGL both ask here. Only
    // "yes" turns the workarounds off; "1" or an unset variable leaves them on.
    bool AreWorkaroundsDisabled()
    {
        const char* value = getenv("ORLIM_DISABLE_GRAPHICS_DRIVER_WORKAROUNDS");
        return value != nullptr && StrICmp(value, "yes") == 0;
    }

    // Leading digits are the major number; after the first '.' one digit is the minor.
    void ParseGLVersion(const std::string& text, int& major, int& minor)
    {
        // Both numbers start at zero, so a text without leading digits yields 0.0. "2.1 Mesa"
        // gives 2 and 1, while "4.60" gives 4 and 6 because just one minor digit is read.
        major = minor = 0;
        size_t i = 0;
        // The cast matters: isdigit is undefined for negative values, which a plain char above 127
        // can be.
        while (i < text.size() && isdigit(static_cast<unsigned char>(text[i])))
            major = major * 10 + (text[i++] - '0');
        if (i < text.size() && text[i] == '.' && i + 1 < text.size() && isdigit(static_cast<unsigned char>(text[i + 1])))
            minor = text[i + 1] - '0';
    }

    bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }
}

// Asks GL again on each call instead of using the copy InitGL reads, so it needs a current
// context. A null extension string counts as "not supported".
bool QueryExtensionGL(const char* name)
{
    const GLubyte* extensions = g_GL->GetString(GL_EXTENSIONS);
    return extensions != nullptr && strstr(reinterpret_cast<const char*>(extensions), name) != nullptr;
}

// Replaces a reported version of 2.0 or higher with 1.1 on the matching SiS renderers. All three
// numbers change together, so that glVersion and the fixed version string built from major and
// minor agree. With 11 in place, the version tests in InitGL fail and the extension list decides.
void GraphicsCaps::AdjustBuggyVersionGL(int& version, int& major, int& minor) const
{
    if (vendorString.compare(0, 3, "SiS") == 0 && (Contains(rendererString, "Compatible VGA") || Contains(rendererString, "630/730")) &&
        version >= 20)
    {
        printf_console("GL: Wrong GL version reported, treating as GL 1.1\n");
        version = 11;
        major = 1;
        minor = 1;
    }
}

// Needs a current context, since nearly every value comes from a GL query. The order matters: the
// version is corrected before anything tests it, and the driver strings and capabilities are
// filled in before DetectDriverBugsGL, which compares the strings and withdraws some capabilities.
void GraphicsCaps::InitGL()
{
    driverVersionString = GetGLString(GL_VERSION);
    int major, minor;
    ParseGLVersion(driverVersionString, major, minor);
    // One number for simple comparisons: 3.3 becomes 33 and 1.4 becomes 14.
    int version = major * 10 + minor;

    rendererString = GetGLString(GL_RENDERER);
    vendorString = GetGLString(GL_VENDOR);
    gl.isNVIDIA = Contains(vendorString, "NVIDIA") || Contains(vendorString, "Nvidia");
    gl.isAMD = Contains(vendorString, "ATI") || Contains(vendorString, "Advanced Micro Devices") || Contains(vendorString, "X.Org R300 Project");

    if (AreWorkaroundsDisabled())
        printf_console("GL: disabling graphics workarounds\n");
    else
        AdjustBuggyVersionGL(version, major, minor);

    gl.glVersion = version;
    char fixedVersion[200];
    // snprintf cuts a long driver string to fit the buffer and still terminates it.
    snprintf(fixedVersion, sizeof(fixedVersion), "OpenGL %d.%d [%s]", major, minor, driverVersionString.c_str());
    fixedVersionString = fixedVersion;

    platform::GetMainDisplayGPUIds(vendorID, rendererID);
    const unsigned long long videoBytes = platform::GetMainDisplayVideoMemory();
    // Integer division drops a partial megabyte. Zero bytes means the size is unknown; the 64 MB
    // assumed then lies above the 32 MB floor in DetectDriverBugsGL, so an unknown size does not
    // trigger the low memory message.
    videoMemoryMB = videoBytes != 0 ? static_cast<float>(videoBytes / 1024 / 1024) : 64.0f;

    driverLibraryString = "n/a";
    driverLibraryString = driverVersionString;

    const std::string extensions = GetGLString(GL_EXTENSIONS);
    if (videoBytes == 0)
        printf_console("GL: the driver does not report its video memory: assuming %.0f MB\n", videoMemoryMB);
    printf_console("OpenGL:\n");
    printf_console("    Version:  %s\n", fixedVersionString.c_str());
    printf_console("    Renderer: %s\n", rendererString.c_str());
    printf_console("    Vendor:   %s\n", vendorString.c_str());
    printf_console("    VRAM:     %.0f MB\n", videoMemoryMB);
    printf_console("    Extensions: %s\n", extensions.c_str());

    auto ext = [&extensions](const char* name) { return extensions.find(name) != std::string::npos; };

    hasStencil = true;
    gl.hasTwoSidedStencil = true;
    gl.hasRenderTextureStencil = true;
    gl.hasNativeDepthRenderTexture = true;
    gl.hasRenderTextureDepthTexture = true;
    gl.usesScreenBlit = true;
    gl.hasBufferMappingForDynamicData = true;
    gl.needsBGRAVertexColors = false;

    // Limits are clamped to what the engine handles, not just to what GL offers: a driver
    // reporting 16 lights yields 8. The fallback of 0 means no lights when GL does not answer.
    gl.maxLights = std::clamp(GetGLInt(GL_MAX_LIGHTS, 0), 0, 8);
    maxTextureSize = GetGLInt(GL_MAX_TEXTURE_SIZE, maxTextureSize);
    gl.maxCubeMapSize = GetGLInt(GL_MAX_CUBE_MAP_TEXTURE_SIZE, gl.maxCubeMapSize);
    maxRenderTextureSize = maxTextureSize;
    maxTexUnits = std::clamp(GetGLInt(GL_MAX_TEXTURE_UNITS, 1), 1, 32);
    gl.maxTexImageUnits = std::min(GetGLInt(GL_MAX_TEXTURE_IMAGE_UNITS, gl.maxTexImageUnits), 32);
    gl.maxTexCoords = std::min(GetGLInt(GL_MAX_TEXTURE_COORDS, gl.maxTexCoords), 8);
    gl.maxVertexAttribs = std::min(GetGLInt(GL_MAX_VERTEX_ATTRIBS, 0), 16);
    // Without the extension the limit is not queried and a single target remains.
    maxMRTs = ext("GL_ARB_draw_buffers") ? std::clamp(GetGLInt(GL_MAX_DRAW_BUFFERS_ARB, 1), 1, 8) : 1;
    gl.hasAnisoFilter = ext("GL_EXT_texture_filter_anisotropic");
    gl.maxAnisoLevel = gl.hasAnisoFilter ? GetGLInt(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, 1) : 1;
    // Above 13 means GL 1.4 or later, where LOD bias is core and needs no extension. The mipmap
    // generation test below uses the same bound for the same reason.
    gl.hasMipLevelBias = version > 13 || ext("GL_EXT_texture_lod_bias");
    hasMultiSample = ext("GL_ARB_multisample") && ext("GL_EXT_framebuffer_multisample");
    gl.maxAASamples = hasMultiSample ? GetGLInt(GL_MAX_SAMPLES_EXT, 1) : 1;
    SetMSAASampleCountMasks(gl.maxAASamples);
    gl.hasBlendSquare = ext("GL_NV_blend_square");
    gl.hasSeparateAlphaBlend = ext("GL_EXT_blend_func_separate");
    // Once separate alpha factors are available, subtract and min/max also require separate
    // equations. A driver with GL_EXT_blend_func_separate but not GL_EXT_blend_equation_separate
    // therefore reports neither, even if it lists both blend extensions.
    const bool separateEquation = !gl.hasSeparateAlphaBlend || ext("GL_EXT_blend_equation_separate");
    gl.hasBlendSub = ext("GL_EXT_blend_subtract") && separateEquation;
    gl.hasBlendMinMax = ext("GL_EXT_blend_minmax") && separateEquation;

    gl.hasS3TCCompression = false;
    // The extension alone is not enough: the driver must also list the three formats tested below
    // among its compressed formats.
    if (ext("GL_EXT_texture_compression_s3tc"))
    {
        const int count = std::max(GetGLInt(GL_NUM_COMPRESSED_TEXTURE_FORMATS, 0), 0);
        // One spare element keeps the vector non-empty when the count is 0. The search stops at
        // count, so the spare zero is never taken for a listed format.
        std::vector<GLint> formats(static_cast<size_t>(count) + 1, 0);
        if (count > 0)
            g_GL->GetIntegerv(GL_COMPRESSED_TEXTURE_FORMATS, formats.data());
        auto listed = [&formats, count](GLint format) { return std::find(formats.begin(), formats.begin() + count, format) != formats.begin() + count; };
        gl.hasS3TCCompression = listed(0x83F0) && listed(0x83F2) && listed(0x83F3);
    }

    gl.hasTimerQuery = false;
    // The entry point is tested as well as the extension or version, because the call below goes
    // through that pointer.
    if ((ext("GL_EXT_timer_query") || ext("GL_ARB_timer_query") || version > 32) && g_GL->GetQueryiv != nullptr)
    {
        GLint bits = 0;
        g_GL->GetQueryiv(GL_TIME_ELAPSED, GL_QUERY_COUNTER_BITS, &bits);
        // At least 30 counter bits are required. The counter runs in nanoseconds, so 30 bits hold
        // about 1.07 seconds before wrapping. If the query writes nothing, bits stays 0 and timer
        // queries stay off.
        gl.hasTimerQuery = bits > 29;
    }
    gl.hasAutoMipMapGeneration = version > 13 || ext("GL_SGIS_generate_mipmap");
    // 3D textures are core from GL 1.2, hence anything above 11.
    has3DTexture = ext("GL_EXT_texture3D") || version > 11;
    npot = ext("GL_ARB_texture_non_power_of_two") ? 2 : 0;
    gl.npotRTSupport = npot;
    hasSRGBReadWrite = ext("GL_EXT_texture_sRGB") && ext("GL_EXT_framebuffer_sRGB");
    hasRenderToTexture = ext("GL_EXT_framebuffer_object");
    // The screen is copied with glCopyTexSubImage2D, there since GL 1.1.
    hasGrabIntoRenderTexture = true;
    hasRenderToCubemap = hasRenderToTexture;
    gl.hasPackedDepthStencil = ext("GL_EXT_packed_depth_stencil");
    hasNativeDepthTexture = ext("GL_ARB_depth_texture");
    gl.hasNativeShadowMap = hasNativeDepthTexture;
    gl.hasHalfFloatVertex = ext("GL_ARB_half_float_vertex");
    gl.hasSeamlessCubeMap = ext("GL_ARB_seamless_cube_map");
    gl.hasTextureEnvCombine3ATI = ext("GL_ATI_texture_env_combine3");
    gl.hasTextureEnvCombine4NV = ext("GL_NV_texture_env_combine4");
    gl.hasMapBufferRange = ext("GL_ARB_map_buffer_range");
    gl.hasInvalidateSubData = ext("GL_ARB_invalidate_subdata");
    gl.hasFlushBufferRangeApple = ext("GL_APPLE_flush_buffer_range");
    gl.hasAppleFence = ext("GL_APPLE_fence");
    gl.hasFramebufferBlit = ext("GL_EXT_framebuffer_blit");

    const bool floatTextures = version >= 30 || ext("GL_ARB_texture_float");
    const bool rg = ext("GL_ARB_texture_rg");
    for (int format = 0; format <= 21; ++format)
        supportsTextureFormat[format] = true;
    // These entries overwrite the defaults set by the loop, so they must follow it.
    supportsTextureFormat[6] = supportsTextureFormat[17] = supportsTextureFormat[20] = floatTextures;
    supportsTextureFormat[15] = supportsTextureFormat[16] = supportsTextureFormat[18] = supportsTextureFormat[19] = floatTextures && rg;

    const bool rtt = hasRenderToTexture;
    const bool halfPixels = ext("GL_ARB_half_float_pixel");
    const bool floatBuffers = ext("GL_ARB_color_buffer_float") || ext("GL_APPLE_float_pixels");
    // An alias for the member array: writes through rt change the capabilities directly. The
    // entries combine flags worked out earlier, such as hasNativeDepthTexture, so this block has
    // to stay below them.
    bool* rt = supportsRenderTextureFormat;
    rt[0] = rt[7] = rtt;
    rt[1] = rt[3] = hasNativeDepthTexture;
    rt[4] = rt[5] = rt[6] = rtt;
    rt[8] = true;
    rt[10] = false;
    rt[2] = floatTextures && halfPixels && rtt;
    rt[11] = floatTextures && floatBuffers && rtt;
    rt[16] = rg && rtt;
    rt[13] = rt[15] = rg && halfPixels && rtt;
    rt[12] = rt[14] = rg && floatBuffers && rtt;

    hasSparseTextures = ext("GL_ARB_texture_storage") && ext("GL_ARB_sparse_texture") && ext("GL_ARB_internalformat_query") ? 1 : 0;
    // Runs after the capabilities are set because it can clear hasAutoMipMapGeneration and
    // hasPackedDepthStencil; assigning those later would undo the workaround.
    DetectDriverBugsGL(0);
    shaderCaps = version < 20 ? 20 : 30;
}

void GraphicsCaps::DetectDriverBugsGL(int)
{
    // Resetting first means a repeated call does not inherit earlier results, and the early return
    // below leaves these four off.
    gl.needsColorBufferForDepthRT = false;
    gl.buggyPackedDepthStencil = false;
    gl.amdDeferredWorkaround = false;
    gl.disableSoftShadows = false;

    if (AreWorkaroundsDisabled())
    {
        printf_console("GL: disabling graphics workarounds\n");
        // Leaving here also skips the 32 MB floor, so a reported 16 MB stays 16.
        return;
    }
    // The timer-query fault of old NVIDIA drivers belongs to a system release that
    // never runs this player: no check by system version here.
    if (rendererString == "NVIDIA GeForce 8600M GT OpenGL Engine")
    {
        printf_console("GL: disabling mip map calculation on Render Textures due to memory leak on NVIDIA GeForce 8600 graphics drivers.\n");
        gl.hasAutoMipMapGeneration = false;
    }
    if (rendererString == "NVIDIA GeForce GT 650M OpenGL Engine")
        maxTextureSize = 4096;
    // The packed format stays reported as available. It is noStencilInRenderTextures that makes
    // hasStencilInDepthTexture come out false further down.
    if (gl.hasPackedDepthStencil && gl.isAMD)
    {
        printf_console("GL: buggy packed depth stencil; Deferred rendering will use slower rendering path\n");
        gl.buggyPackedDepthStencil = true;
        gl.noStencilInRenderTextures = true;
    }
    if (gl.isAMD)
        gl.amdDeferredWorkaround = true;
    // These three apply to every driver while workarounds are enabled; the last one replaces the
    // false set at the top.
    gl.disableSRGBWriteDuringBlit = true;
    gl.sRGBWriteOnlyForSRGBTargets = true;
    gl.needsColorBufferForDepthRT = true;
    // Must stay above the hasStencilInDepthTexture assignment, which reads both stencil flags
    // changed here.
    if (rendererString == "Intel GMA 950 OpenGL Engine")
    {
        printf_console("GL: Disabling soft shadows because of GMA950 driver bugs\n");
        gl.disableSoftShadows = true;
        printf_console("GL: disabling mip map calculation on Render Textures due to GMA950 driver bugs\n");
        gl.hasAutoMipMapGeneration = false;
        gl.hasPackedDepthStencil = false;
        gl.noStencilInRenderTextures = true;
    }
    // The deferred paths test the stencil of the camera target's packed depth buffer.
    hasStencilInDepthTexture = gl.hasPackedDepthStencil && !gl.noStencilInRenderTextures;
    printf_console("GL: Detected %.0f MB VRAM\n", videoMemoryMB);
    // Raises a small reported size to the floor: 16 MB becomes 32, while exactly 32 is left alone
    // and prints no warning.
    if (videoMemoryMB < 32.0f)
    {
        printf_console("GL: VRAM amount suspiciously low (less than 32MB for fragment program card)\n");
        videoMemoryMB = 32.0f;
    }
}
