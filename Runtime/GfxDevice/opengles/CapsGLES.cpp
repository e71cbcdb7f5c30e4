/*
 * Turns a device level, the driver's strings, its extensions and its GL limits into one filled
 * capability record, and prints a report on the way. The queries go through the ApiGLES object, so
 * its entry points and version must be loaded first, as ApiGLES::Init does. InitCaps works in
 * numbered steps whose order matters: vendor flags, compute support and texture storage are
 * settled early and read again by later steps. It can also clear entry points in the API object
 * when an extension is announced but its functions are missing. Buffer, compute and format code
 * then branches on the record instead of asking the driver again.
 */
#include "Runtime/GfxDevice/opengles/CapsGLES.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include "PlatformLayer/GLContext/GLContext.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/GpuProgramsGLES.h"
#include "Runtime/Utilities/LogAssert.h"

// Null until InitCaps runs, then points into the caller's GraphicsCaps, which owns the record and
// has to outlive the use of this pointer.
GraphicsCapsGLES* g_GraphicsCapsGLES = nullptr;

namespace
{
    // Levels fall into two separate ranges, 1 to 5 for GL ES and 7 to 15 for core. Level 6 and
    // anything outside belong to neither, so both tests can be false and code must not take "not
    // core" to mean ES.
    bool IsCoreCapsLevel(int level) { return level >= 7 && level <= 15; }
    bool IsESCapsLevel(int level) { return level >= 1 && level <= 5; }

    // The value starts at 0 because glGetIntegerv writes nothing when it rejects the name. An
    // unsupported limit therefore reads as 0, which is why several callers clamp the answer or
    // raise it to a usable minimum.
    int GetIntegerGLES(ApiGLES& api, GLenum name)
    {
        GLint value = 0;
        api.fn.glGetIntegerv(name, &value);
        return value;
    }

    // A std::string cannot be built from a null pointer, so a missing driver string becomes an
    // empty one and the parsing and searches below need no null test.
    std::string DriverText(ApiGLES& api, gl::DriverQuery query)
    {
        const char* text = api.GetDriverString(query);
        return text != nullptr ? text : "";
    }

    bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }
}

// The result does not rise steadily with the level, since the ES and core ranges are graded apart:
// level 5 gives 50, level 7 gives 40 and level 12 gives 50 again. Levels in no listed range, 1 and
// 6 among them, give 30.
int gles::GetShaderTargetLevel(int level)
{
    if (level >= 12 && level <= 15)
        return 50;
    if (level >= 7 && level <= 11)
        return 40;
    if (level >= 3 && level <= 5)
        return 50;
    if (level == 2)
        return 40;
    return 30;
}

// Writes into the record that is passed in without resetting it first. Some fields are set only
// inside a branch, such as the storage buffer limits, so they keep the value they came with when
// that branch is not taken.
void gles::InitCaps(ApiGLES* api, GraphicsCaps* caps, int level)
{
    ApiGLES& gl = *api;
    GraphicsCapsGLES& g = caps->gles;
    auto ext = [&gl](const char* name) { return gl.QueryExtension(name); };
    const bool core = IsCoreCapsLevel(level);
    const bool es = IsESCapsLevel(level);
    const bool es3 = level >= 2 && level <= 5;
    const bool es31 = level >= 3 && level <= 5;

    // 1. The record and its level.
    g_GraphicsCapsGLES = &g;
    g.vertexLayoutField = 4;
    g.featureLevel = level;
    caps->shaderCaps = GetShaderTargetLevel(level);
    caps->vendorID = 0;
    caps->rendererID = 0;
    // The version is held as one number, major times ten plus minor: 31 splits into 3 and 1.
    g.majorVersion = gl.GetVersion() / 10;
    g.minorVersion = gl.GetVersion() % 10;

    // 2. Driver strings. The version string is outside data: split it defensively.
    caps->vendorString = DriverText(gl, gl::kDriverQueryVendor);
    caps->rendererString = DriverText(gl, gl::kDriverQueryRenderer);
    caps->driverVersionString = DriverText(gl, gl::kDriverQueryVersion);
    caps->driverLibraryString = "n/a";
    g.driverESVersion = 0;
    {
        // Splits at single spaces into at most four parts, the fourth taking all the rest. "OpenGL
        // ES 3.1 build 7" gives "OpenGL", "ES", "3.1" and "build 7", so driverESVersion becomes 3,
        // as atoi stops at the dot, and the library string becomes "build 7". Two spaces in a row
        // produce an empty part, and an empty string produces no parts at all.
        const std::string& version = caps->driverVersionString;
        std::string parts[4];
        int count = 0;
        size_t at = 0;
        while (count < 4 && at < version.size())
        {
            if (count == 3)
            {
                parts[count++] = version.substr(at);
                break;
            }
            const size_t space = version.find(' ', at);
            parts[count++] = version.substr(at, space == std::string::npos ? std::string::npos : space - at);
            if (space == std::string::npos)
                break;
            at = space + 1;
        }
        if (count >= 3 && parts[0] == "OpenGL" && parts[1] == "ES")
        {
            g.driverESVersion = std::atoi(parts[2].c_str());
            if (count == 4)
                caps->driverLibraryString = parts[3];
        }
        // Guarantees the "OpenGL" prefix: a core driver's "4.5.0 build 7" becomes "OpenGL 4.5.0
        // build 7", while a string that already starts with that word stays as it is.
        caps->fixedVersionString = (count >= 1 && parts[0] == "OpenGL") ? version : "OpenGL " + version;
    }

    // 3. Vendors.
    const std::string& renderer = caps->rendererString;
    // The vendor tests are case-sensitive searches anywhere in the renderer string. They do not
    // exclude one another, and an unknown renderer leaves them all false.
    g.isPowerVR = Contains(renderer, "PowerVR");
    g.isMali = Contains(renderer, "Mali");
    g.isAdreno = Contains(renderer, "Adreno");
    g.isTegra = Contains(renderer, "Tegra");
    g.isIntel = Contains(renderer, "Intel");
    g.isAMD = Contains(renderer, "AMD") || Contains(renderer, "ATI");
    g.isVivante = Contains(renderer, "Vivante");
    g.isPowerVROrAdreno = g.isPowerVR || g.isAdreno;
    g.isAdrenoFamily = g.isAdreno;
    g.isPowerVROrMali = g.isPowerVR || g.isMali;
    g.hasRenderToMipLevels = true;
    // The driver's own figure where it reports one; the fixed default otherwise.
    const unsigned long long videoBytes = platform::GetMainDisplayVideoMemory();
    // The division is done in integers and drops the remainder: 1,610,612,736 bytes give 1536 MB.
    caps->videoMemoryMB = videoBytes != 0 ? static_cast<float>(videoBytes / 1024 / 1024) : 1024.0f;
    if (videoBytes == 0)
        printf_console("OPENGL LOG: the driver does not report its video memory: assuming %.0f MB\n", caps->videoMemoryMB);
    g.hasDebugKHR = g.hasDebugOutput = g.hasDebugMarker = false;

    // 4. Compute.
    caps->hasComputeShaders = es31 || (core && ext("GL_ARB_compute_shader") && ext("GL_ARB_shader_image_load_store") && ext("GL_ARB_shader_storage_buffer_object"));
    // The limits are asked for only here because the names are unknown to contexts without compute
    // shaders. A driver answer of 96 storage bindings is cut to 24, and a failed query stays at 0.
    if (caps->hasComputeShaders)
    {
        g.maxShaderStorageBufferBindings = std::clamp(GetIntegerGLES(gl, GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS), 0, 24);
        g.maxAtomicCounterBufferBindings = std::clamp(GetIntegerGLES(gl, GL_MAX_ATOMIC_COUNTER_BUFFER_BINDINGS), 0, 8);
    }

    // 5. Draw calls.
    g.hasDrawIndirect = es31 || (core && ext("GL_ARB_draw_indirect"));
    // Core levels take this for granted; an ES level has it only through one of the two
    // extensions.
    g.hasDrawBaseVertex = core || (es && (ext("GL_EXT_draw_elements_base_vertex") || ext("GL_OES_draw_elements_base_vertex")));
    caps->hasInstancing = core || es3 || (level == 1 && (ext("GL_NV_draw_instanced") || ext("GL_EXT_draw_instanced")));

    // 6. The report.
    printf_console("Renderer: %s\n", caps->rendererString.c_str());
    printf_console("Vendor:   %s\n", caps->vendorString.c_str());
    printf_console("Version:  %s\n", caps->driverVersionString.c_str());
    printf_console("GLES:     %d\n", g.driverESVersion);
    const std::string extensions = gl.GetExtensionString();
    // A string of nothing but spaces counts as empty too, since the loop below would print no name
    // from it.
    if (extensions.find_first_not_of(' ') == std::string::npos)
        printf_console("glGetString(GL_EXTENSIONS) - failure\n");
    else
    {
        size_t at = 0;
        while (at < extensions.size())
        {
            size_t end = extensions.find(' ', at);
            if (end == std::string::npos)
                end = extensions.size();
            // Two spaces in a row, or one at the start, make end equal to at; the test keeps such
            // empty names out of the report.
            if (end > at)
                printf_console("  %s\n", extensions.substr(at, end - at).c_str());
            at = end + 1;
        }
    }

    // 7. Multisampling.
    g.maxSamplesQuery = GL_MAX_SAMPLES;
    // maxSamplesQuery holds the name of the limit, not the limit itself. The blocks that follow
    // may each replace it and the last match wins, so their order decides which limit is finally
    // read into maxSamples.
    g.hasTextureMultisample = ext("GL_ARB_texture_multisample");
    if (g.hasTextureMultisample)
        g.maxSamplesQuery = GL_MAX_COLOR_TEXTURE_SAMPLES;
    if (ext("GL_APPLE_framebuffer_multisample"))
    {
        // An announced extension counts only when both of its functions were loaded. With one
        // missing both pointers are cleared, so later null tests do not find half a pair.
        if (gl.fn.glRenderbufferStorageMultisample != nullptr && gl.fn.glResolveMultisampleFramebufferAPPLE != nullptr)
        {
            g.hasMultisampleApple = true;
            g.maxSamplesQuery = GL_MAX_SAMPLES;
        }
        else
            gl.fn.glRenderbufferStorageMultisample = nullptr, gl.fn.glResolveMultisampleFramebufferAPPLE = nullptr;
    }
    // This block shares glRenderbufferStorageMultisample with its neighbours and so depends on
    // what the one before left in the pointer.
    if (ext("GL_NV_framebuffer_multisample") && ext("GL_NV_framebuffer_blit") && gl.fn.glRenderbufferStorageMultisample != nullptr)
    {
        g.hasMultisampleNV = true;
        g.maxSamplesQuery = GL_MAX_SAMPLES;
    }
    const bool img = ext("GL_IMG_multisampled_render_to_texture");
    if (img || ext("GL_EXT_multisampled_render_to_texture"))
    {
        if (gl.fn.glRenderbufferStorageMultisample != nullptr && gl.fn.glFramebufferTexture2DMultisampleEXT != nullptr)
        {
            g.hasMultisampledRenderToTexture = true;
            g.maxSamplesQuery = img ? GL_MAX_SAMPLES_IMG : GL_MAX_SAMPLES;
        }
        else
            gl.fn.glRenderbufferStorageMultisample = nullptr, gl.fn.glFramebufferTexture2DMultisampleEXT = nullptr;
    }
    g.hasMultiSampleAutoResolve = level == 1 && g.hasMultisampledRenderToTexture;
    caps->hasMultiSample = core || es3 || (level == 1 && (g.hasMultisampleApple || g.hasMultisampledRenderToTexture || g.hasMultisampleNV));
    // At least 1 even when the query fails and reads 0, so a sample count taken from here can be
    // used as it stands.
    g.maxSamples = caps->hasMultiSample ? std::max(GetIntegerGLES(gl, g.maxSamplesQuery), 1) : 1;

    // 8. Formats and texture features.
    g.halfFloatType = level == 1 ? GL_HALF_FLOAT_OES : GL_HALF_FLOAT;
    // Level 1 gets these features from extensions with their own enums. ES 2.0 also wants an
    // unsized internal format in glTexImage2D, hence GL_SRGB_ALPHA_EXT there and the sized
    // GL_SRGB8_ALPHA8 elsewhere.
    g.sRGBAlphaFormat = level == 1 ? GL_SRGB_ALPHA_EXT : GL_SRGB8_ALPHA8;
    g.sRGBFormat = level == 1 ? GL_SRGB_EXT : GL_SRGB8;
    // ETC2 decoders read ETC1 data unchanged, so above level 1 the same texture bytes can be
    // uploaded under the ETC2 format.
    g.etc1Format = level == 1 ? GL_ETC1_RGB8_OES : GL_COMPRESSED_RGB8_ETC2;
    g.hasSRGB = core || es3 || (level == 1 && ext("GL_EXT_sRGB"));
    g.hasMipLevelBias = level == 1 ? ext("GL_EXT_texture_lod_bias") : true;
    g.hasMipMaxLevel = level == 1 ? ext("GL_APPLE_texture_max_level") : true;
    g.hasTextureBaseLevel = level != 1;
    // The value is a grade, not a flag. Plain ES 2.0 samples non-power-of-two textures only with
    // clamped edges and without mipmaps, and gets 1; full support gets 2.
    caps->npot = level == 1 ? ((ext("GL_OES_texture_npot") || ext("GL_ARB_texture_non_power_of_two")) ? 2 : 1) : 2;
    g.hasTextureStorage = es3 || (level == 1 && ext("GL_EXT_texture_storage")) || (core && ext("GL_ARB_texture_storage"));
    // A core context has no alpha or luminance formats at all.
    g.hasSizedAlphaFormats = level == 1 && g.hasTextureStorage;
    caps->has3DTexture = level == 1 ? ext("GL_OES_texture_3D") : true;
    g.hasSizedTexImageFormats = level != 1;
    g.hasSeamlessCubeMap = core;
    caps->hasSparseTextures = 0;
    g.hasSamplerObjects = (core && ext("GL_ARB_sampler_objects")) || es3;

    // 9. Texture limits, render-to-texture, depth and stencil.
    const int units = std::clamp(GetIntegerGLES(gl, GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS), 1, 32);
    // Kept between 1 and 32, so a failed query still leaves one unit. UpdateComputeResources uses
    // this figure to reject texture bindings beyond it.
    g.maxTexImageUnits = g.maxTexCoords = caps->maxTexUnits = units;
    caps->maxTextureSize = GetIntegerGLES(gl, GL_MAX_TEXTURE_SIZE);
    g.maxCubeMapSize = GetIntegerGLES(gl, GL_MAX_CUBE_MAP_TEXTURE_SIZE);
    g.hasAnisoFilter = ext("GL_EXT_texture_filter_anisotropic") || ext("WEBKIT_EXT_texture_filter_anisotropic");
    // The limit's name exists only with the extension; without it the level is 1, which means no
    // anisotropy.
    g.maxAnisoLevel = g.hasAnisoFilter ? GetIntegerGLES(gl, GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT) : 1;
    g.maxVertexTextureUnits = GetIntegerGLES(gl, GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS);
    caps->hasRenderToTexture = caps->hasRenderToCubemap = true;
    caps->hasStencil = g.hasTwoSidedStencil = level == 1 ? ext("GL_OES_packed_depth_stencil") : true;
    // At level 1 an Adreno must also announce the cube map depth extension before packed depth and
    // stencil is used.
    g.hasPackedDepthStencil = g.hasRenderTextureStencil =
        level == 1 ? (ext("GL_OES_packed_depth_stencil") && (!g.isAdreno || ext("GL_OES_depth_texture_cube_map"))) : true;
    // The render loops read this record's own flag: deferred paths need stencil in depth render textures.
    caps->hasStencilInDepthTexture = g.hasPackedDepthStencil;

    // 10. Framebuffers.
    g.hasInvalidateFramebuffer = es3 || (level == 1 && ext("GL_EXT_discard_framebuffer")) || (core && ext("GL_ARB_invalidate_subdata"));
    g.hasBlitFramebuffer = level == 1 ? ext("GL_NV_framebuffer_blit") : true;
    g.hasMultisampleBlitScaled = ext("GL_EXT_framebuffer_multisample_blit_scaled");
    // Without ES2 compatibility, desktop GL calls a framebuffer incomplete when its draw buffer
    // names a missing colour attachment, as in a depth-only pass. Intel and AMD renderers get the
    // same treatment even with the extension.
    g.requireDrawBufferNone = core && (!ext("GL_ARB_ES2_compatibility") || g.isIntel || g.isAMD);
    g.hasDrawBuffers = level != 1 || ext("WEBGL_draw_buffers") || (ext("GL_NV_draw_buffers") && ext("GL_NV_fbo_color_attachments"));
    g.hasDepth24 = level == 1 ? ext("GL_OES_depth24") : true;
    caps->maxMRTs = 1;
    if (g.hasDrawBuffers)
    {
        const int attachments = GetIntegerGLES(gl, GL_MAX_COLOR_ATTACHMENTS);
        // Eight targets are the upper limit, and a failed query falls back to the single target
        // that was set before: 16 attachments give 8, 0 gives 1.
        caps->maxMRTs = attachments <= 0 ? 1 : std::min(attachments, 8);
    }
    g.npotRTSupport = caps->npot;
    g.isAboveES2 = level != 1;
    g.hasSeparateReadDrawFramebuffer = level != 1 || ext("GL_NV_framebuffer_blit") || ext("GL_APPLE_framebuffer_multisample");
    caps->maxRenderTextureSize = GetIntegerGLES(gl, GL_MAX_RENDERBUFFER_SIZE);

    // 11. Buffers and vertex input.
    g.hasMapBufferRange = core || es3 || (level == 1 && ext("GL_EXT_map_buffer_range"));
    // ApiGLES::Init reads this flag right after InitCaps to choose the target for memory buffer
    // work. The map range flag above it decides whether DrawBufferGLES maps its buffer or writes
    // through staging memory.
    g.hasCopyBuffer = core || es3;
    g.hasHalfFloatVertex = caps->has16BitFloatVertex = level == 1 ? ext("GL_OES_vertex_half_float") : true;
    g.hasVertexArrayObject = es31 || core;
    g.hasIndirectParameters = level == 15 && ext("GL_ARB_indirect_parameters");
    // Levels 13 and 14 are granted the feature outright, while level 15 has to find one of the
    // extensions.
    g.hasQueryBuffer = level == 15 ? (ext("GL_ARB_query_buffer_object") || ext("GL_AMD_query_buffer_object")) : (level == 13 || level == 14);
    g.hasES2Compatibility = core && ext("GL_ARB_ES2_compatibility");
    g.hasES3Compatibility = core && ext("GL_ARB_ES3_compatibility");
    g.hasES31Compatibility = core && ext("GL_ARB_ES3_1_compatibility");
    g.allowsNonES2Path = level != 1 || g.isTegra || g.isAdreno;
    g.shaderLanguageVersion = core ? 300 : es31 ? 310 : level == 2 ? 300 : level == 1 ? 100 : -1;
    g.maxLights = 8;
    g.isESLevel = es;
    g.isES2Level = level == 1;
    g.isCoreLevel = core;
    g.isMobileGPUFamily = g.isPowerVR || g.isMali || g.isAdreno || g.isVivante;

    // 12. The shader variants this device runs.
    g.shaderPlatformTagCount = 0;
    // The count was just set back to 0, so running InitCaps again does not pile up tags. A core
    // device can carry up to three tags, an ES device one, and level 6 none.
    if (core)
    {
        g.shaderPlatformTags[g.shaderPlatformTagCount++] = "glcore ";
        if (ext("ARB_ES2_compatibility"))
            g.shaderPlatformTags[g.shaderPlatformTagCount++] = "gles ";
        if (ext("ARB_ES3_compatibility"))
            g.shaderPlatformTags[g.shaderPlatformTagCount++] = "gles3 ";
    }
    else if (level == 1)
        g.shaderPlatformTags[g.shaderPlatformTagCount++] = "gles ";
    else if (es3)
        g.shaderPlatformTags[g.shaderPlatformTagCount++] = "gles3 ";

    // 13. Programs and uniforms.
    // The program-binary cache serves the GL ES levels only.
    g.hasBinaryShaders = (es3 || (level == 1 && ext("GL_OES_get_program_binary"))) && InitBinaryShadersSupportGLES(gl);
    // The && above short-circuits, so InitBinaryShadersSupportGLES is not called at core levels,
    // nor at level 1 without the extension.
    g.hasUniformBuffer = level != 1;
    g.hasTransformFeedback = level != 1;
    // Skinning runs on transform feedback, which every level above ES 2.0 has.
    caps->hasGPUSkinning = level != 1;
    if (core)
        g.maxTransformFeedbackBuffers = std::clamp(GetIntegerGLES(gl, GL_MAX_TRANSFORM_FEEDBACK_BUFFERS), 0, 4);
    else if (es3)
        g.maxTransformFeedbackBuffers = 1;
    // Adreno renderers keep hasUniformBuffer, and the limits read below, but are steered away from
    // using uniform buffers.
    g.useUniformBuffer = g.hasUniformBuffer && !g.isAdreno;
    // ES 2.0 reports this limit in vectors of four components, later versions in single
    // components. The factor brings both to one unit: 128 vectors become 512.
    g.maxVertexUniforms = level == 1 ? GetIntegerGLES(gl, GL_MAX_VERTEX_UNIFORM_VECTORS) * 4 : GetIntegerGLES(gl, GL_MAX_VERTEX_UNIFORM_COMPONENTS);
    if (g.hasUniformBuffer)
    {
        g.maxUniformBlockSize = GetIntegerGLES(gl, GL_MAX_UNIFORM_BLOCK_SIZE);
        g.maxUniformBufferBindings = std::clamp(GetIntegerGLES(gl, GL_MAX_UNIFORM_BUFFER_BINDINGS), 0, 64);
    }
    else
        g.maxUniformBufferBindings = 0;
    // Eleven attributes are all the device's vertex layout uses.
    g.maxAttributes = std::min(GetIntegerGLES(gl, GL_MAX_VERTEX_ATTRIBS), 11);
    // The minimum above caps the figure but lets a negative answer through, so that is raised to 0
    // here.
    if (g.maxAttributes < 0)
        g.maxAttributes = 0;

    // 14. Blending, polygon mode, timers, format queries.
    g.hasBlendSquare = g.hasSeparateAlphaBlend = g.hasBlendSub = true;
    g.hasBlendMinMax = level != 1 || ext("GL_EXT_blend_minmax");
    g.hasBlendAdvanced = ext("GL_KHR_blend_equation_advanced") || ext("GL_NV_blend_equation_advanced");
    g.hasBlendAdvancedCoherent = ext("GL_KHR_blend_equation_advanced_coherent") || ext("GL_NV_blend_equation_advanced_coherent");
    // The shaders judge a pass's blending by the record's shared blend flags, as on the legacy device.
    caps->gl.hasBlendSquare = g.hasBlendSquare;
    caps->gl.hasSeparateAlphaBlend = g.hasSeparateAlphaBlend;
    caps->gl.hasBlendSub = g.hasBlendSub;
    caps->gl.hasBlendMinMax = g.hasBlendMinMax;
    g.hasPolygonMode = core;
    g.hasTimerQuery = core ? ext("GL_ARB_timer_query") : es && (ext("GL_NV_timer_query") || ext("GL_EXT_disjoint_timer_query") || ext("GL_INTEL_timer_query"));
    // Only level 15 consults the extension list; 12 to 14 are taken to have the query, and the
    // remaining levels, ES included, to lack it.
    g.hasInternalFormatQuery = level == 15 ? ext("GL_ARB_internalformat_query2") : (level >= 12 && level <= 14);
    g.hasAlphaTestQCOM = ext("GL_QCOM_alpha_test");
    g.hasDepthNonlinear = ext("GL_NV_depth_nonlinear");
    g.hasCoverageSample = ext("GL_NV_coverage_sample");
    g.hasDebugLabel = ext("GL_EXT_debug_label");
    g.hasAutoMipMapGeneration = true;
    // Render textures take their mip chains from the record's shared flag.
    caps->gl.hasAutoMipMapGeneration = g.hasAutoMipMapGeneration;
    caps->hasSRGBReadWrite = false;
    // Builds on two results from earlier steps, 3D textures and compute shaders, so it has to stay
    // after both.
    g.hasRenderTo3DTexture = caps->has3DTexture && caps->hasComputeShaders;
    g.disableSRGBWriteDuringBlit = g.sRGBWriteOnlyForSRGBTargets = true;
}
