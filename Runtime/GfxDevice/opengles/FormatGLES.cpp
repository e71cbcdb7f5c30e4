/*
 * Translates engine format numbers into GL internal formats, and derives from an internal format
 * the data type, pixel format and allocation format that glTexImage2D takes.
 * InitTextureFormatSupport turns extension queries and framebuffer probes into the support tables
 * of a GraphicsCaps record. The mapping functions and the upload decisions read the global
 * gGraphicsCaps instead, so their answers depend on what that record holds at the time of the
 * call. CheckRTFormatRenderable runs the whole chain once for a render format, from engine number
 * to a test framebuffer. The forward lookups answer 0 for a format they cannot map.
 */
#include "Runtime/GfxDevice/opengles/FormatGLES.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Graphics/TextureTypes.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
    const GraphicsCapsGLES& FormatCaps() { return gGraphicsCaps.gles; }

    // The value is a plain int so that one pair type and one search serve both texture-format and
    // render-format tables.
    struct InternalPairGLES { uint32_t internal; int value; };

    // Scans in table order and returns the first match, so a duplicate key further down would
    // never be reached. The meaning of the result depends on the table: GL_RGB565 gives 4 among
    // render formats and 7 among texture formats.
    template<int N>
    int LookUpGLES(const InternalPairGLES (&table)[N], uint32_t internal, int fallback)
    {
        for (const InternalPairGLES& entry : table)
            if (entry.internal == internal)
                return entry.value;
        return fallback;
    }
}

// Repeats the condition under which case 1 of FullInternalFormat picks GL_R8. The two must change
// together, or the answer here would no longer match how the texture is stored.
bool gles::IsAlphaInRedChannel(TextureFormat format)
{
    return static_cast<int>(format) == 1 && FormatCaps().isCoreLevel;
}

uint32_t gles::FullInternalFormat(TextureFormat format, bool sRGB)
{
    const GraphicsCapsGLES& caps = FormatCaps();
    // An sRGB request is honoured only where the device has it for that format family; otherwise
    // the linear format is returned without any signal to the caller. Each family has its own
    // flag, so sRGB may work for format 4 and still be dropped for format 12.
    const bool srgb = sRGB && caps.hasSRGB;
    const bool srgbS3TC = sRGB && caps.hasSRGBS3TC;
    const bool srgbPVRTC = sRGB && caps.hasSRGBPVRTC;
    switch (static_cast<int>(format))
    {
    // A core context has no alpha-only formats: one red channel, swizzled into alpha.
    case 1: return caps.isCoreLevel ? GL_R8 : caps.hasSizedAlphaFormats ? GL_ALPHA8 : GL_ALPHA;
    // Both numbers share one GL storage format. UploadFormat turns 2 into 13 beforehand, and the
    // reverse lookup reports 2.
    case 2: case 13: return GL_RGBA4;
    case 3: return srgb ? caps.sRGBFormat : GL_RGB8;
    case 4: return srgb ? caps.sRGBAlphaFormat : GL_RGBA8;
    case 6: case 20: return GL_RGBA32F;
    case 7: return GL_RGB565;
    case 9: return caps.hasSizedAlphaFormats ? GL_LUMINANCE8_ALPHA8 : GL_LUMINANCE_ALPHA;
    case 10: return srgbS3TC ? GL_COMPRESSED_SRGB_S3TC_DXT1_EXT : GL_COMPRESSED_RGB_S3TC_DXT1_EXT;
    case 11: return srgbS3TC ? GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT : GL_COMPRESSED_RGBA_S3TC_DXT3_EXT;
    case 12: return srgbS3TC ? GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT : GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
    case 14: return GL_BGRA8_EXT;
    case 15: return GL_R16F;
    case 16: return GL_RG16F;
    case 17: return GL_RGBA16F;
    case 18: return GL_R32F;
    case 19: return GL_RG32F;
    case 30: return srgbPVRTC ? GL_COMPRESSED_SRGB_PVRTC_2BPPV1_EXT : GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG;
    case 31: return srgbPVRTC ? GL_COMPRESSED_SRGB_ALPHA_PVRTC_2BPPV1_EXT : GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG;
    case 32: return srgbPVRTC ? GL_COMPRESSED_SRGB_PVRTC_4BPPV1_EXT : GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG;
    case 33: return srgbPVRTC ? GL_COMPRESSED_SRGB_ALPHA_PVRTC_4BPPV1_EXT : GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG;
    case 34: return caps.etc1Format;
    case 35: return GL_ATC_RGB_AMD;
    case 36: return GL_ATC_RGBA_INTERPOLATED_ALPHA_AMD;
    case 41: return GL_COMPRESSED_R11_EAC;
    case 42: return GL_COMPRESSED_SIGNED_R11_EAC;
    case 43: return GL_COMPRESSED_RG11_EAC;
    case 44: return GL_COMPRESSED_SIGNED_RG11_EAC;
    case 45: return GL_COMPRESSED_RGB8_ETC2;
    case 46: return GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2;
    case 47: return GL_COMPRESSED_RGBA8_ETC2_EAC;
    // Formats 48 to 53 and 54 to 59 share six GL formats, so the engine number cannot be
    // recovered: 54 maps to the 4x4 format, which OrlimTextureFormatFromInternal turns back into
    // 48.
    case 48: case 54: return GL_COMPRESSED_RGBA_ASTC_4x4_KHR;
    case 49: case 55: return GL_COMPRESSED_RGBA_ASTC_5x5_KHR;
    case 50: case 56: return GL_COMPRESSED_RGBA_ASTC_6x6_KHR;
    case 51: case 57: return GL_COMPRESSED_RGBA_ASTC_8x8_KHR;
    case 52: case 58: return GL_COMPRESSED_RGBA_ASTC_10x10_KHR;
    case 53: case 59: return GL_COMPRESSED_RGBA_ASTC_12x12_KHR;
    default: return 0;
    }
}

// The render-format number is the index into the table, so entries must keep their positions. A 0
// entry marks a number with no colour format here, such as 1 or 3, which InitTextureFormatSupport
// ties to depth textures and native shadow maps.
uint32_t gles::FullInternalFormat(RenderTextureFormat format)
{
    static const uint32_t kRenderFormats[22] = {
        GL_RGBA8, 0, GL_RGBA16F, 0, GL_RGB565, GL_RGBA4, GL_RGB5_A1, 0, GL_RGB10_A2, GL_R11F_G11F_B10F, 0, GL_RGBA32F,
        GL_RG32F, GL_RG16F, GL_R32F, GL_R16F, GL_R8, GL_RGBA32I, GL_RG32I, GL_R32I, GL_BGRA8_EXT, 0
    };
    const int value = static_cast<int>(format);
    // Numbers outside 0 to 21 get the same answer as an empty entry, so -1 and 22 both return 0
    // without touching the table.
    return value >= 0 && value < 22 ? kRenderFormats[value] : 0;
}

// Falls back step by step instead of failing: a request for 2 tries packed depth and stencil, then
// 24-bit depth, then 16-bit depth. Only 0 yields no format; other values go straight to the 16-bit
// choice.
uint32_t gles::FullInternalFormat(DepthBufferFormat format)
{
    const GraphicsCapsGLES& caps = FormatCaps();
    const int value = static_cast<int>(format);
    if (value == 0)
        return 0;
    // This test comes before the plain 24-bit one because a device with both abilities must get
    // the format that carries stencil.
    if (value == 2 && gGraphicsCaps.hasStencil)
        return GL_DEPTH24_STENCIL8;
    if (value == 2 && caps.hasDepth24)
        return GL_DEPTH_COMPONENT24;
    return caps.hasDepthNonlinear ? GL_DEPTH_COMPONENT16_NONLINEAR_NV : GL_DEPTH_COMPONENT16;
}

// Gives the type argument that goes with the pixel format from TextureFormatFromFullInternal. GL
// checks internal format, pixel format and type as a set, so a format added to one switch needs a
// matching entry in the other. Compressed formats return 0, as they are uploaded without a type.
uint32_t gles::DataTypeFromFullInternal(uint32_t internal)
{
    switch (internal)
    {
    case GL_ALPHA: case GL_LUMINANCE_ALPHA: case GL_ALPHA8: case GL_LUMINANCE8_ALPHA8: case GL_RGB8: case GL_RGBA8:
    case GL_DEPTH_COMPONENT24: case GL_R8: case GL_SRGB_EXT: case GL_SRGB8: case GL_SRGB_ALPHA_EXT: case GL_SRGB8_ALPHA8:
    case GL_BGRA8_EXT:
        return GL_UNSIGNED_BYTE;
    case GL_RGBA4: return GL_UNSIGNED_SHORT_4_4_4_4;
    case GL_RGB5_A1: return GL_UNSIGNED_SHORT_5_5_5_1;
    case GL_RGB10_A2: return GL_UNSIGNED_INT_2_10_10_10_REV;
    case GL_DEPTH_COMPONENT16: case GL_DEPTH_COMPONENT16_NONLINEAR_NV: return GL_UNSIGNED_SHORT;
    // The type comes from the capability record because the GL ES 2 extension and later GL
    // versions use different enum values for half floats.
    case GL_R16F: case GL_RG16F: case GL_RGBA16F: return FormatCaps().halfFloatType;
    case GL_R32F: case GL_RG32F: case GL_RGBA32F: return GL_FLOAT;
    case GL_R32I: case GL_RG32I: case GL_RGBA32I: return GL_INT;
    case GL_DEPTH_STENCIL: case GL_DEPTH24_STENCIL8: return GL_UNSIGNED_INT_24_8;
    case GL_R11F_G11F_B10F: return GL_UNSIGNED_INT_10F_11F_11F_REV;
    case GL_RGB565: return GL_UNSIGNED_SHORT_5_6_5;
    default: return 0;
    }
}

uint32_t gles::TextureFormatFromFullInternal(uint32_t internal)
{
    switch (internal)
    {
    case GL_ALPHA: case GL_ALPHA8: return GL_ALPHA;
    case GL_LUMINANCE_ALPHA: case GL_LUMINANCE8_ALPHA8: return GL_LUMINANCE_ALPHA;
    case GL_RGB8: case GL_R11F_G11F_B10F: case GL_RGB565: case GL_SRGB_EXT: case GL_SRGB8: return GL_RGB;
    case GL_RGBA4: case GL_RGB5_A1: case GL_RGBA8: case GL_RGB10_A2: case GL_RGBA32F: case GL_RGBA16F:
    case GL_SRGB_ALPHA_EXT: case GL_SRGB8_ALPHA8:
        return GL_RGBA;
    case GL_DEPTH_COMPONENT16: case GL_DEPTH_COMPONENT24: case GL_DEPTH_COMPONENT16_NONLINEAR_NV: return GL_DEPTH_COMPONENT;
    case GL_R8: case GL_R16F: case GL_R32F: return GL_RED;
    case GL_RG16F: case GL_RG32F: return GL_RG;
    // Integer textures need the _INTEGER pixel formats; GL rejects an integer internal format
    // paired with GL_RED, GL_RG or GL_RGBA.
    case GL_R32I: return GL_RED_INTEGER;
    case GL_RG32I: return GL_RG_INTEGER;
    case GL_RGBA32I: return GL_RGBA_INTEGER;
    case GL_DEPTH_STENCIL: case GL_DEPTH24_STENCIL8: return GL_DEPTH_STENCIL;
    case GL_BGRA8_EXT: return GL_BGRA;
    default: return 0;
    }
}

// Without sized formats, glTexImage2D wants an internal format equal to the pixel format, so
// GL_RGBA8 becomes GL_RGBA. With them the value passes through unchanged. In the unsized case a
// compressed format would come back as 0, so this is for uncompressed formats.
uint32_t gles::BaseInternalFormatForTexImage(uint32_t internal)
{
    return FormatCaps().hasSizedTexImageFormats ? internal : TextureFormatFromFullInternal(internal);
}

bool gles::IsCompressedFormat(uint32_t internal)
{
    switch (internal)
    {
    case GL_COMPRESSED_RGB_S3TC_DXT1_EXT: case GL_COMPRESSED_RGBA_S3TC_DXT3_EXT: case GL_COMPRESSED_RGBA_S3TC_DXT5_EXT:
    case GL_COMPRESSED_SRGB_S3TC_DXT1_EXT: case GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT: case GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT:
    case GL_ATC_RGBA_INTERPOLATED_ALPHA_AMD: case GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG: case GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG:
    case GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG: case GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG: case GL_ATC_RGB_AMD: case GL_ETC1_RGB8_OES:
    case GL_COMPRESSED_R11_EAC: case GL_COMPRESSED_SIGNED_R11_EAC: case GL_COMPRESSED_RG11_EAC: case GL_COMPRESSED_SIGNED_RG11_EAC:
    case GL_COMPRESSED_RGB8_ETC2: case GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2: case GL_COMPRESSED_RGBA8_ETC2_EAC:
    case GL_COMPRESSED_RGBA_ASTC_4x4_KHR: case GL_COMPRESSED_RGBA_ASTC_5x5_KHR: case GL_COMPRESSED_RGBA_ASTC_6x6_KHR:
    case GL_COMPRESSED_RGBA_ASTC_8x8_KHR: case GL_COMPRESSED_RGBA_ASTC_10x10_KHR: case GL_COMPRESSED_RGBA_ASTC_12x12_KHR:
        return true;
    default:
        return false;
    }
}

// Tests engine numbers by range, so the ranges must follow the enum's numbering. For example, 34
// is compressed, while 20, which maps to GL_RGBA32F, falls in the gap between 12 and 28.
// ShouldDecompressOnUpload uses this to leave uncompressed formats alone.
bool gles::IsCompressedEngineFormat(TextureFormat format)
{
    const int v = static_cast<int>(format);
    return (v >= 10 && v <= 12) || (v >= 28 && v <= 36) || (v >= 41 && v <= 59);
}

int gles::MinTextureMipSize(TextureDimension dim, uint32_t internal)
{
    switch (internal)
    {
    case GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG: case GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG:
        // PVRTC version 1 data spans at least two blocks in each direction. At 4 bits per pixel a
        // block is 4 texels wide, which gives 8 for a 2D texture; at 2 bits it is 8 wide, which
        // gives 16.
        return dim == kTexDim2D ? 8 : 16;
    case GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG: case GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG:
        return 16;
    default:
        return IsCompressedFormat(internal) ? 4 : 2;
    }
}

// Only the alpha and luminance formats depend on the device. The default branch answers true
// without looking at the value, so it does not validate an unknown format.
bool gles::IsTextureStorageSupported(uint32_t internal)
{
    switch (internal)
    {
    case GL_ALPHA: case GL_LUMINANCE_ALPHA: case GL_ALPHA8: case GL_LUMINANCE8_ALPHA8:
        return FormatCaps().hasSizedAlphaFormats;
    default:
        return true;
    }
}

// Reverses the render-format table, so each value here must equal the index of that format in
// kRenderFormats. GL_RGBA8 is left out because the fallback 0 is already its index; an unknown
// format therefore also reads as 0.
RenderTextureFormat gles::OrlimRTFormatFromInternal(uint32_t internal)
{
    static const InternalPairGLES kTable[] = {
        { GL_RGBA4, 5 }, { GL_RGB5_A1, 6 }, { GL_RGB10_A2, 8 }, { GL_R8, 16 }, { GL_R16F, 15 }, { GL_R32F, 14 }, { GL_RG16F, 13 },
        { GL_RG32F, 12 }, { GL_R32I, 19 }, { GL_RG32I, 18 }, { GL_RGBA32F, 11 }, { GL_RGBA16F, 2 }, { GL_RGB565, 4 },
        { GL_RGBA32I, 17 }, { GL_BGRA8_EXT, 20 },
    };
    return static_cast<RenderTextureFormat>(LookUpGLES(kTable, internal, 0));
}

// The mapping loses information: linear and sRGB DXT5 both become 12, so a caller that needs the
// colour space must keep it separately. GL_RGBA8 is found through the fallback 4, which unknown
// formats receive too.
TextureFormat gles::OrlimTextureFormatFromInternal(uint32_t internal)
{
    static const InternalPairGLES kTable[] = {
        { GL_ALPHA, 1 }, { GL_ALPHA8, 1 }, { GL_LUMINANCE_ALPHA, 9 }, { GL_LUMINANCE8_ALPHA8, 9 }, { GL_RGB8, 3 }, { GL_RGBA4, 2 },
        { GL_R16F, 15 }, { GL_R32F, 18 }, { GL_RG16F, 16 }, { GL_RG32F, 19 },
        { GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 10 }, { GL_COMPRESSED_SRGB_S3TC_DXT1_EXT, 10 },
        { GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 11 }, { GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT, 11 },
        { GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 12 }, { GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT, 12 },
        { GL_ATC_RGBA_INTERPOLATED_ALPHA_AMD, 36 }, { GL_RGBA32F, 20 }, { GL_RGBA16F, 17 },
        { GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, 32 }, { GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG, 30 },
        { GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, 33 }, { GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG, 31 }, { GL_ATC_RGB_AMD, 35 },
        { GL_RGB565, 7 }, { GL_ETC1_RGB8_OES, 34 }, { GL_COMPRESSED_R11_EAC, 41 }, { GL_COMPRESSED_SIGNED_R11_EAC, 42 },
        { GL_COMPRESSED_RG11_EAC, 43 }, { GL_COMPRESSED_SIGNED_RG11_EAC, 44 }, { GL_COMPRESSED_RGB8_ETC2, 45 },
        { GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2, 46 }, { GL_COMPRESSED_RGBA8_ETC2_EAC, 47 }, { GL_BGRA8_EXT, 14 },
        { GL_COMPRESSED_RGBA_ASTC_4x4_KHR, 48 }, { GL_COMPRESSED_RGBA_ASTC_5x5_KHR, 49 }, { GL_COMPRESSED_RGBA_ASTC_6x6_KHR, 50 },
        { GL_COMPRESSED_RGBA_ASTC_8x8_KHR, 51 }, { GL_COMPRESSED_RGBA_ASTC_10x10_KHR, 52 }, { GL_COMPRESSED_RGBA_ASTC_12x12_KHR, 53 },
    };
    return static_cast<TextureFormat>(LookUpGLES(kTable, internal, 4));
}

// Needs a current GL context. The format helpers read gGraphicsCaps rather than the unnamed
// parameter, so its half-float type and sized-format flag must be filled in before probing. The
// earlier draw framebuffer binding is not restored: framebuffer 0 is bound on return.
bool gles::CheckRTFormatRenderable(ApiGLES* api, GraphicsCaps*, RenderTextureFormat format)
{
    ApiGLES& gl = *api;
    uint32_t framebuffer = gl.CreateFramebuffer();
    gl.BindFramebuffer(gl::kDrawFramebuffer, framebuffer);
    const uint32_t internal = FullInternalFormat(format);
    const uint32_t type = DataTypeFromFullInternal(internal);
    const uint32_t pixelFormat = TextureFormatFromFullInternal(internal);
    const uint32_t allocation = BaseInternalFormatForTexImage(internal);
    uint32_t texture = gl.GenTexture(kTexDim2D);
    gl.BindTexture(texture, kTexDim2D);
    gl.TextureSampler(texture, kTexDim2D, kTexFilterNearest, kTexWrapClamp, 0, false);
    // A null pointer reserves storage without uploading pixels, which is enough for a completeness
    // check. The pixel format and type are derived from the full internal format, even where the
    // allocation format is the unsized one.
    gl.fn.glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(allocation), 16, 16, 0, pixelFormat, type, nullptr);
    gl.fn.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    const bool renderable = gl.CheckFramebuffer(framebuffer, false);
    // The test framebuffer is unbound before its texture and itself are deleted, so no deleted
    // object is left in the binding.
    gl.BindFramebuffer(gl::kDrawFramebuffer, 0);
    gl.DeleteTexture(texture);
    gl.DeleteFramebuffer(framebuffer);
    // Probing may leave an error for an unrenderable format: it is the answer, not a fault.
    while (gl.fn.glGetError() != GL_NO_ERROR) {}
    return renderable;
}

// Reads featureLevel, isIntel and isCoreLevel from the record, so these must be set first. The
// order inside matters too: the render section uses the texture extension results and
// hasNativeDepthTexture found above it.
void gles::InitTextureFormatSupport(ApiGLES* api, GraphicsCaps* caps)
{
    ApiGLES& gl = *api;
    GraphicsCapsGLES& g = caps->gles;
    const int level = g.featureLevel;
    auto ext = [&gl](const char* name) { return gl.QueryExtension(name); };
    bool* tex = caps->supportsTextureFormat;
    bool* rt = caps->supportsRenderTextureFormat;
    auto probe = [&](int format) { return CheckRTFormatRenderable(api, caps, static_cast<RenderTextureFormat>(format)); };

    // Level 1 has to prove these abilities through extensions; other levels are taken to include
    // them.
    const bool rg = level == 1 ? ext("GL_EXT_texture_rg") : true;
    const bool floats = level == 1 ? ext("GL_OES_texture_float") : true;
    const bool halfs = level == 1 ? ext("GL_OES_texture_half_float") : true;
    const bool s3tc = ext("GL_EXT_texture_compression_s3tc") || ext("WEBGL_compressed_texture_s3tc") || ext("WEBKIT_WEBGL_compressed_texture_s3tc");
    const bool pvrtc = ext("GL_IMG_texture_compression_pvrtc") || ext("WEBGL_compressed_texture_pvrtc");
    const bool atc = ext("GL_AMD_compressed_ATC_texture") || ext("GL_ATI_texture_compression_atitc") || ext("WEBGL_compressed_texture_atc");
    const bool astc = ext("GL_KHR_texture_compression_astc_ldr");
    bool etc2, eac, etc1;
    if (level == 2 || level == 3)
        etc2 = eac = etc1 = true;
    else
    {
        eac = etc2 = ext("GL_ARB_ES3_compatibility");
        // ETC2 decoders also read ETC1 data, so ETC2 support settles the question and the ETC1
        // extensions are asked for only without it.
        etc1 = etc2 ? true : (ext("GL_OES_compressed_ETC1_RGB8_texture") || ext("WEBGL_compressed_texture_etc1"));
    }

    if (s3tc)
        tex[10] = tex[11] = true;
    else
    {
        tex[10] = ext("GL_EXT_texture_compression_dxt1") || ext("GL_ANGLE_texture_compression_dxt1");
        tex[11] = ext("GL_CHROMIUM_texture_compression_dxt3") || ext("GL_ANGLE_texture_compression_dxt3");
    }
    tex[12] = s3tc || ext("GL_CHROMIUM_texture_compression_dxt5") || ext("GL_ANGLE_texture_compression_dxt5");
    // Records the whole S3TC family. It can be false while tex[10] is true, when only a separate
    // DXT1 extension is present.
    g.hasS3TCCompression = s3tc;
    for (int f = 30; f <= 33; ++f) tex[f] = pvrtc;
    tex[35] = tex[36] = atc;
    for (int f = 48; f <= 59; ++f) tex[f] = astc;
    for (int f = 45; f <= 47; ++f) tex[f] = etc2;
    for (int f = 41; f <= 44; ++f) tex[f] = eac;
    tex[34] = etc1;
    tex[14] = ext("GL_APPLE_texture_format_BGRA8888") || ext("GL_EXT_texture_format_BGRA8888") || ext("GL_IMG_texture_format_BGRA8888");

    // Intel devices at level 1 lose the half-float formats 15 to 17 even if the extension is
    // reported; the 32-bit float formats below ignore this flag.
    const bool ok = level != 1 || !g.isIntel;
    tex[15] = tex[16] = rg && ok && halfs;
    tex[17] = ok && halfs;
    tex[18] = tex[19] = rg && floats;
    tex[20] = floats;
    // UploadFormat has substitutes for 2, 5, 6 and 8, for instance 8 becomes 3.
    tex[2] = tex[5] = tex[6] = tex[8] = tex[9] = false;

    g.hasSRGBS3TC = ext("GL_NV_sRGB_formats");
    g.hasSRGBPVRTC = ext("GL_EXT_pvrtc_sRGB");

    if (level != 1)
        caps->hasNativeDepthTexture = g.hasNativeShadowMap = true;
    else
    {
        caps->hasNativeDepthTexture = ext("GL_OES_depth_texture") || ext("GL_GOOGLE_depth_texture") || ext("WEBGL_depth_texture") ||
                                      ext("GL_WEBGL_depth_texture") || ext("GL_ARB_depth_texture");
        g.hasNativeShadowMap = ext("GL_EXT_shadow_samplers");
    }
    // Shaders, shadows and render textures read the record's shared native-shadow flag.
    caps->gl.hasNativeShadowMap = g.hasNativeShadowMap;

    rt[0] = true;
    rt[1] = caps->hasNativeDepthTexture;
    rt[3] = g.hasNativeShadowMap;
    rt[4] = probe(4);
    rt[5] = probe(5);
    rt[6] = probe(6);
    // Sampling a float texture does not imply rendering to it, so a separate colour-buffer
    // extension is required before any probe. In each rg test the flag comes first, which skips
    // the probe and its GL objects when one- and two-channel textures are missing.
    if (floats && (ext("GL_EXT_color_buffer_float") || ext("GL_ARB_texture_float")))
    {
        rt[14] = rg && probe(14);
        rt[12] = rg && probe(12);
        rt[11] = probe(11);
    }
    else
        rt[14] = rt[12] = rt[11] = false;
    if (halfs && (ext("GL_EXT_color_buffer_half_float") || ext("GL_ARB_texture_float")))
    {
        rt[15] = rg && probe(15);
        rt[13] = rg && probe(13);
        rt[2] = probe(2);
    }
    else
        rt[15] = rt[13] = rt[2] = false;
    // The integer formats 17 to 19 are probed only above level 1. At level 1 format 8 can still
    // qualify, through its own packed-type extension.
    if (level != 1)
    {
        rt[8] = probe(8);
        rt[17] = probe(17);
        rt[18] = probe(18);
        rt[19] = probe(19);
    }
    else if (ext("GL_EXT_texture_type_2_10_10_10_REV"))
    {
        rt[8] = probe(8);
        rt[17] = rt[18] = rt[19] = false;
    }
    else
        rt[8] = rt[17] = rt[18] = rt[19] = false;
    rt[16] = rg;
    rt[10] = false;

    for (bool& randomWrite : g.supportsRandomWriteFormat)
        randomWrite = false;
    // Indices follow the render-format numbering. The core list has twelve entries; the shorter
    // list for levels 3 to 5 holds the RGBA8, RGBA16F, RGBA32F, R32F, RGBA32I and R32I formats.
    if (g.isCoreLevel)
    {
        for (int f : { 0, 2, 8, 11, 12, 13, 14, 15, 16, 17, 18, 19 })
            g.supportsRandomWriteFormat[f] = true;
    }
    else if (level >= 3 && level <= 5)
    {
        for (int f : { 0, 2, 11, 14, 17, 19 })
            g.supportsRandomWriteFormat[f] = true;
    }
}

// Logs a warning on each call that finds an unsupported PVRTC, DXT, ETC1 or ATC format, so
// repeated queries repeat the message. Other compressed formats, such as 48, return true silently.
bool gles::ShouldDecompressOnUpload(TextureFormat format)
{
    if (!IsCompressedEngineFormat(format) || gGraphicsCaps.supportsTextureFormat[format])
        return false;
    const int v = static_cast<int>(format);
    if (v >= 30 && v <= 33)
        printf_console("WARNING: PVRTC texture format is not supported, decompressing texture\n");
    else if (v >= 10 && v <= 12)
        printf_console("WARNING: DXT texture format is not supported, decompressing texture\n");
    else if (v == 34)
        printf_console("WARNING: ETC texture format is not supported, decompressing texture\n");
    else if (v == 35 || v == 36)
        printf_console("WARNING: ATC texture format is not supported, decompressing texture\n");
    return true;
}

TextureFormat gles::UploadFormat(TextureFormat format)
{
    // Decompression is decided first, so the switch sees only uncompressed or supported formats.
    // An unsupported 12 returns 4 here, and the pixel data must then be decoded to match.
    if (ShouldDecompressOnUpload(format))
        return static_cast<TextureFormat>(4);
    switch (static_cast<int>(format))
    {
    case 2: return static_cast<TextureFormat>(13);
    case 5: return static_cast<TextureFormat>(4);
    // InitTextureFormatSupport clears entry 6, so with that table in place 6 becomes 4.
    case 6: return gGraphicsCaps.supportsTextureFormat[6] ? format : static_cast<TextureFormat>(4);
    case 8: return static_cast<TextureFormat>(3);
    case 14: return gGraphicsCaps.supportsTextureFormat[14] ? format : static_cast<TextureFormat>(4);
    default: return format;
    }
}
