/*
 * Moves pixels between the engine and OpenGL and caches what is bound to each texture unit. An
 * upload finds or makes the GL name, binds it on unit 0 through GfxDeviceGL::SetTexture, then
 * converts and sends the levels from largest to smallest. The cache in DeviceStateGL lets repeated
 * binds skip GL calls, so code that touches a unit directly has to restore or invalidate it.
 * Sparse textures also need a record, made at creation and read by each tile upload. Readback
 * takes its pixels from the bound framebuffer, directly or through a temporary copy.
 */
#include "Runtime/GfxDevice/opengl/TexturesGL.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxImageConversion.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/opengl/BuffersGL.h"
#include "Runtime/GfxDevice/opengl/GLFunctions.h"
#include "Runtime/GfxDevice/opengl/GfxDeviceGL.h"
#include "Runtime/GfxDevice/opengl/RenderSurfaceGL.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

// Indexed directly by TextureFormat, so the row order has to follow that enum. Component order
// depends on the type as well as the format: on a little-endian machine GL_BGRA with
// GL_UNSIGNED_INT_8_8_8_8 has alpha in the first byte, while GL_BGRA with GL_UNSIGNED_BYTE has
// blue there. Rows whose pixel format is 0 or -1 cannot go through TexImage2D.
const TextureFormatGL kTextureFormatTable[kTextureFormatTableCountGL] = {
    { 0, 0, 0, 0 },
    { GL_ALPHA, GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE },
    { GL_RGBA4, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV },
    { GL_RGB8, GL_SRGB8, GL_RGB, GL_UNSIGNED_BYTE },
    { GL_RGBA8, GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE },
    { GL_RGBA8, GL_SRGB8_ALPHA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8 },
    { GL_RGBA32F_ARB, GL_SRGB_ALPHA, GL_RGBA, GL_FLOAT },
    { GL_RGB5, GL_RGB5, GL_RGB, GL_UNSIGNED_SHORT_5_6_5 },
    { GL_RGB8, GL_SRGB8, GL_BGR, GL_UNSIGNED_BYTE },
    { GL_ALPHA16, GL_ALPHA16, GL_ALPHA, GL_UNSIGNED_SHORT },
    { 0x83F0, 0x8C4C, -1, -1 },
    { 0x83F2, 0x8C4E, -1, -1 },
    { 0x83F3, 0x8C4F, -1, -1 },
    { GL_RGBA4, GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4 },
    { GL_RGBA8, GL_SRGB8, GL_BGRA, GL_UNSIGNED_BYTE },
    { GL_R16F, GL_R16F, GL_RED, GL_HALF_FLOAT },
    { GL_RG16F, GL_RG16F, GL_RG, GL_HALF_FLOAT },
    { GL_RGBA16F_ARB, GL_RGBA16F_ARB, GL_RGBA, GL_HALF_FLOAT },
    { GL_R32F, GL_R32F, GL_RED, GL_FLOAT },
    { GL_RG32F, GL_RG32F, GL_RG, GL_FLOAT },
    { GL_RGBA32F_ARB, GL_RGBA32F_ARB, GL_RGBA, GL_FLOAT },
    { 0, 0, 0, 0 },
};

namespace
{
    // The index is the engine's dimension number, which is also what the unit cache keeps in
    // texDim. Reordering the entries would break both uses.
    const unsigned kTexDimTableGL[5] = { 0, GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_3D, GL_TEXTURE_CUBE_MAP };
    // Same order as the faces in the source data: face 3 of a cube upload is read at 3 *
    // faceDataSize and goes to negative Y.
    const GLenum kCubeFacesGL[6] = { GL_TEXTURE_CUBE_MAP_POSITIVE_X, GL_TEXTURE_CUBE_MAP_NEGATIVE_X, GL_TEXTURE_CUBE_MAP_POSITIVE_Y,
                                     GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, GL_TEXTURE_CUBE_MAP_POSITIVE_Z, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z };
    // Indexed by the clamped filter mode and used when the texture has mip levels; without them
    // the magnification filter serves for both.
    const GLenum kMinFilterGL[3] = { GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_LINEAR };
    const GLenum kWrapModeGL[2] = { GL_REPEAT, GL_CLAMP_TO_EDGE };

    // What a tile upload needs to know about its texture, since its caller passes just tile
    // coordinates, a level and the data. The tile size is the GL page size in pixels. Levels below
    // sparseLevels are committed page by page, and those from it on are committed together at
    // creation.
    struct SparseTextureInfoGL
    {
        int width, height, tileWidth, tileHeight, sparseLevels, glFormat, glType;
    };
    // The map is a local static, so it is built on first use and does not depend on the start-up
    // order of other globals.
    std::map<TextureID, SparseTextureInfoGL>& SparseTextures()
    {
        static std::map<TextureID, SparseTextureInfoGL> s_SparseTexturesGL;
        return s_SparseTexturesGL;
    }

    // The cast is unchecked: it holds only while the real device is a GfxDeviceGL.
    GfxDeviceGL& Device() { return static_cast<GfxDeviceGL&>(GetRealGfxDevice()); }

    // Dimensions outside 0 to 4 give 0, the same as "none", so callers can reject both with one
    // test.
    unsigned TargetOf(int dimension)
    {
        return dimension >= 0 && dimension <= 4 ? kTexDimTableGL[dimension] : 0;
    }

    // Formats outside the table share row 0, whose pixel format of 0 fails the callers' "format <=
    // 0" tests.
    const TextureFormatGL& RowOf(TextureFormat format)
    {
        return format >= 0 && format < kTextureFormatTableCountGL ? kTextureFormatTable[format] : kTextureFormatTable[0];
    }

    // This and AlwaysDecoded test ranges of enum values, so a format added to TextureFormat
    // between these bounds is picked up without a change here.
    bool IsBlockFormat(TextureFormat format) { return format >= kTexFormatDXT1 && format <= kTexFormatDXT5; }
    bool IsSRGB(TextureColorSpace colorSpace) { return colorSpace == kTexColorSpaceSRGB || colorSpace == kTexColorSpaceSRGBXenon; }

    // Formats that are expanded to RGBA32 in software whatever the graphics caps say. DXT formats
    // are not among them; the upload functions decide on those case by case.
    bool AlwaysDecoded(TextureFormat format)
    {
        return (format >= kTexFormatPVRTC_RGB2 && format <= kTexFormatATC_RGBA8) ||
               (format >= kTexFormatETC2_RGB && format <= kTexFormatASTC_RGBA_12x12);
    }

    // Binds the texture on unit 0 for an upload, creating its GL name.
    unsigned BindForUpload(TextureID texture, int dimension)
    {
        // The name has to exist before the bind, because SetTexture returns early for a texture
        // without one. The infinite bias fails SetTexture's finite test and matches neither shadow
        // comparison value, so the unit's bias and the compare mode stay as they were. Unit 0 is
        // left active with the texture bound, and the cache knows it.
        const unsigned name = TextureIdMapGL_QueryOrCreate(texture);
        Device().SetTexture(kShaderFragment, 0, 0, texture, static_cast<TextureDimension>(dimension), INFINITY);
        return name;
    }

    void SetUnpackState()
    {
        // Source rows are tightly packed. With GL's default alignment of 4, a three-pixel RGB row
        // of 9 bytes would be stepped over as 12 and later rows would be read from the wrong
        // place. A row length of 0 means the width of the upload itself.
        g_GL->PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        g_GL->PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    }

    // Works on the texture bound to the target, so the bind comes first. GL's default maximum
    // level is far above a short chain and would leave such a texture incomplete. A mipCount of 5
    // gives a maximum level of 4; 0 and 1 both give 0.
    void SetLevelRange(unsigned target, int mipCount)
    {
        g_GL->TexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
        g_GL->TexParameteri(target, GL_TEXTURE_MAX_LEVEL, std::max(mipCount, 1) - 1);
    }

    // Decodes one level into an RGBA32 buffer of whole 4x4 blocks; pixels the decoder cannot
    // make stay black rather than showing stale memory.
    void DecodeLevel(TextureFormat format, int width, int height, const uint8_t* source, int sourceSize, dynamic_array<uint8_t>& buffer)
    {
        // A 2x2 level fills a 4x4 buffer, 64 bytes, so callers must use the rounded width, not the
        // level's width, as the distance between rows.
        const int w = CalculateDecodedBlockSide(width), h = CalculateDecodedBlockSide(height);
        buffer.resize_uninitialized(static_cast<size_t>(w) * h * 4);
        std::memset(buffer.data(), 0, buffer.size());
        GetGfxImageConversion().decompressToRGBA32(format, width, height, source, sourceSize, w, h, reinterpret_cast<uint32_t*>(buffer.data()));
    }

    // RGBM decode of an uncompressed level into the upload buffer, in the level's own format.
    void ConvertUncompressedTextureUpload(int width, int height, TextureFormat format, const uint8_t* source, dynamic_array<uint8_t>& destination)
    {
        // The cast to size_t follows the int result of CalculateImageSize. The buffer is reused
        // from level to level, so a pointer to its data is good only until the next resize.
        destination.resize_uninitialized(static_cast<size_t>(CalculateImageSize(width, height, format)));
        GetGfxImageConversion().decodeRGBMCopy(width, height, format, source, destination.data());
    }
}

// GenTextures just reserves a name; the texture object comes into being at its first bind, which
// also fixes its target. The name is recorded at once, so later lookups return the same one.
unsigned TextureIdMapGL_QueryOrCreate(TextureID texture)
{
    GLuint name = static_cast<GLuint>(TextureIdMap::QueryNativeTexture(texture));
    if (name == 0)
    {
        g_GL->GenTextures(1, &name);
        TextureIdMap::UpdateTexture(texture, static_cast<intptr_t>(name));
    }
    return name;
}

const unsigned* GetGLTextureDimensionTable() { return kTexDimTableGL; }

// The three outputs are written even when the result is false: a block format still delivers its
// internal format, with -1 for format and type.
bool GetUncompressedTextureFormatGL(TextureFormat format, bool sRGB, int& internalFormat, int& glFormat, int& glType)
{
    const TextureFormatGL& row = RowOf(format);
    internalFormat = sRGB ? row.sRGBInternal : row.linearInternal;
    glFormat = row.format;
    glType = row.type;
    return row.format > 0;
}

// ---------------------------------------------------------------------------
// Units

void ActivateTextureUnitGL(DeviceStateGL& state, int unit)
{
    // The cached unit must match GL's, because a skipped call here would send later binds and
    // parameters to the wrong unit.
    if (state.activeTextureUnit == unit)
        return;
    g_GL->ActiveTextureARB(GL_TEXTURE0_ARB + unit);
    state.activeTextureUnit = unit;
}

// Stores values that ordinary state does not match, so the next use sends everything to GL again.
// In texDim, -1 means the enabled targets are unknown, 0 that none is enabled, and 1 to 4 name the
// one that is.
void InvalidateTextureUnitGL(TextureUnitStateGL& unit)
{
    unit.texID = -1;
    unit.texDim = -1;
    unit.combColor = unit.combAlpha = -1;
    for (float& c : unit.color)
        c = -1.0f;
    unit.bias = 1000000.0f;
}

namespace
{
    void DisableAllTargets(int except)
    {
        for (int dim = 1; dim <= 4; ++dim)
        {
            // Disabling GL_TEXTURE_3D where 3D textures are missing would raise a GL error. The
            // calls affect the active unit, so callers activate theirs first.
            if (dim == except || (dim == 3 && !gGraphicsCaps.has3DTexture))
                continue;
            g_GL->Disable(kTexDimTableGL[dim]);
        }
    }
}

// Turns off fixed-function texturing on a unit. The texture stays bound and texID keeps its value,
// so using the same texture again needs just the enable.
void ClearTextureUnitGL(DeviceStateGL& state, int unit)
{
    TextureUnitStateGL& cache = state.textures[unit];
    if (cache.texDim == 0)
        return;
    // With a shader enabled the fixed-function enables have no say, so no GL call is made; the
    // state is marked unknown and sorted out by a later fixed-function bind.
    if (state.shaderEnabledImpl != -1)
    {
        cache.texDim = -1;
        return;
    }
    ActivateTextureUnitGL(state, unit);
    // An unknown state costs a disable for each target, a known one just a single call.
    if (cache.texDim == -1)
        DisableAllTargets(0);
    else
        g_GL->Disable(TargetOf(cache.texDim));
    cache.texDim = 0;
}

// The one path that binds engine textures to units, used for drawing, parameters and uploads
// alike. A texture without a GL name, a unit out of range or a dimension without a target is
// ignored, leaving the former binding in place.
void GfxDeviceGL::SetTexture(ShaderType, int unit, int, TextureID texture, TextureDimension dim, float bias)
{
    const unsigned name = static_cast<unsigned>(TextureIdMap::QueryNativeTexture(texture));
    if (name == 0 || unit < 0 || unit >= kMaxSupportedTextureUnitsGL)
        return;
    const int dimension = static_cast<int>(dim);
    const unsigned target = TargetOf(dimension);
    if (target == 0)
        return;
    ActivateTextureUnitGL(m_State, unit);
    TextureUnitStateGL& cache = m_State.textures[unit];
    // Fragment shaders ignore the target enables. Marking them unknown makes the first
    // fixed-function bind afterwards clear the other targets.
    if (IsShaderActive(kShaderFragment))
        cache.texDim = -1;
    else if (cache.texDim != dimension)
    {
        // Fixed-function GL samples the enabled target of highest rank: cube map, then 3D, 2D and
        // 1D. A cube map enable left on would therefore hide a 2D texture bound after it, which is
        // why the old target is switched off before the new one is enabled.
        if (cache.texDim == -1)
            DisableAllTargets(dimension);
        else if (cache.texDim != 0)
            g_GL->Disable(TargetOf(cache.texDim));
        g_GL->Enable(target);
        cache.texDim = dimension;
    }
    if (cache.texID != static_cast<int>(name))
    {
        g_GL->BindTexture(target, name);
        cache.texID = static_cast<int>(name);
    }
    // The LOD bias belongs to the unit, so it is cached there. The compare mode set below belongs
    // to the bound texture and stays with it until the opposite value arrives.
    if (std::isfinite(bias) && bias != cache.bias && gGraphicsCaps.gl.hasMipLevelBias)
    {
        g_GL->TexEnvf(GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS, bias);
        cache.bias = bias;
    }
    // Two bias values of no use as a bias switch the depth comparison of shadow maps.
    if (bias == -1337.0f)
        g_GL->TexParameteri(target, GL_TEXTURE_COMPARE_MODE, GL_NONE);
    else if (bias == 1337.0f)
        g_GL->TexParameteri(target, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_R_TO_TEXTURE);
}

void GfxDeviceGL::SetTextureParams(TextureID texture, TextureDimension dim, TextureFilterMode filter, TextureWrapMode wrap,
                                   int anisoLevel, bool hasMipMap, TextureColorSpace)
{
    // Parameters may arrive before any upload, so the name is made here; without it SetTexture
    // would return and the calls below would change whatever texture was bound before.
    TextureIdMapGL_QueryOrCreate(texture);
    SetTexture(kShaderFragment, 0, 0, texture, dim, INFINITY);
    const unsigned target = TargetOf(static_cast<int>(dim));
    if (target == 0)
        return;
    if (gGraphicsCaps.gl.hasAnisoFilter && target != GL_TEXTURE_3D)
        g_GL->TexParameterf(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, static_cast<float>(std::min(anisoLevel, gGraphicsCaps.gl.maxAnisoLevel)));
    // A wrap value other than 1 falls back to repeat.
    const GLenum wrapGL = kWrapModeGL[static_cast<int>(wrap) == 1 ? 1 : 0];
    g_GL->TexParameteri(target, GL_TEXTURE_WRAP_S, wrapGL);
    g_GL->TexParameteri(target, GL_TEXTURE_WRAP_T, wrapGL);
    if (target == GL_TEXTURE_3D || target == GL_TEXTURE_CUBE_MAP)
        g_GL->TexParameteri(target, GL_TEXTURE_WRAP_R, wrapGL);
    // Filter 1 with mip levels gives GL_LINEAR_MIPMAP_NEAREST for shrinking and GL_LINEAR for
    // enlarging; without mip levels both are GL_LINEAR, because a mipmap filter would ask for
    // levels the texture does not have.
    int mode = std::clamp(static_cast<int>(filter), 0, 2);
    if (mode == 2 && !hasMipMap)
        mode = 1;
    const GLenum mag = mode == 0 ? GL_NEAREST : GL_LINEAR;
    g_GL->TexParameteri(target, GL_TEXTURE_MAG_FILTER, mag);
    g_GL->TexParameteri(target, GL_TEXTURE_MIN_FILTER, hasMipMap ? kMinFilterGL[mode] : mag);
}

void GfxDeviceGL::UnbindObjects()
{
    // Limited by the size of the cached unit array as well as by the hardware count, which may be
    // larger.
    for (int unit = 0; unit < std::min(gGraphicsCaps.maxTexUnits, static_cast<int>(kMaxSupportedTextureUnitsGL)); ++unit)
        ClearTextureUnitGL(m_State, unit);
    // Null entries for each shader type switch all programs off.
    GpuProgram* programs[kShaderTypeCount] = {};
    const GpuProgramParameters* params[kShaderTypeCount] = {};
    const uint8_t* buffers[kShaderTypeCount] = {};
    SetShadersThreadable(programs, params, buffers);
    if (g_GL->BindBufferARB != nullptr)
        UnbindVertexBuffersGL(m_State);
}

void GfxDeviceGL::DeleteTexture(TextureID texture)
{
    GLuint name = static_cast<GLuint>(TextureIdMap::QueryNativeTexture(texture));
    if (name == 0)
        return;
    DeleteSparseTextureGL(texture);
    g_GL->DeleteTextures(1, &name);
    // GL may hand a deleted name out again. A unit still caching it would take the new texture for
    // the old one and skip the bind, so each unit holding the name is reset.
    for (TextureUnitStateGL& unit : m_State.textures)
        if (unit.texID == static_cast<int>(name))
            InvalidateTextureUnitGL(unit);
    TextureIdMap::RemoveTexture(texture);
}

// ---------------------------------------------------------------------------
// Uploads

void UploadTexture2DGL(TextureID texture, TextureDimension dimension, const uint8_t* data, int width, int height, TextureFormat format,
                       int mipCount, unsigned uploadFlags, TextureUsageMode usageMode, TextureColorSpace colorSpace)
{
    // The parameter exists for the common device interface; just 2D is accepted, and nothing is
    // created or bound for other values.
    if (static_cast<int>(dimension) != 2)
    {
        ErrorString("Incorrect texture dimension!");
        return;
    }
    // RGBM can only be decoded on plain pixels, so a DXT lightmap is expanded to RGBA32 first and
    // then decoded in that buffer, while an uncompressed one is converted in its own format.
    const bool decodeRGBM = usageMode == kTexUsageLightmapRGBM && !gGraphicsCaps.KeepsRGBMLightmapsEncoded();
    const bool decode = AlwaysDecoded(format) ||
                        (IsBlockFormat(format) && (!gGraphicsCaps.gl.hasS3TCCompression || decodeRGBM || colorSpace == kTexColorSpaceSRGBXenon));
    const TextureFormat uploadFormat = decode ? kTexFormatRGBA32 : format;
    const bool uploadCompressed = IsBlockFormat(uploadFormat);
    const TextureFormatGL& row = RowOf(uploadFormat);
    const int internalFormat = IsSRGB(colorSpace) ? row.sRGBInternal : row.linearInternal;

    // Has to be read before BindForUpload, which creates the name and would make the answer true
    // for a new texture that has no storage to update.
    const bool hadTexture = TextureIdMap::QueryNativeTexture(texture) != 0;
    BindForUpload(texture, 2);
    SetLevelRange(GL_TEXTURE_2D, mipCount);
    SetUnpackState();

    dynamic_array<uint8_t> converted(kMemTempAlloc);
    const uint8_t* source = data;
    int w = width, h = height;
    // Levels lie one after another in the data, largest first. At 4 bytes a pixel an 8x4 texture
    // takes 128 bytes, then 32 for 4x2, 8 for 2x1 and 4 for 1x1. With null data the pointer stays
    // null throughout, and fully specified levels get storage with undefined contents.
    for (int level = 0; level < std::max(mipCount, 1); ++level)
    {
        const int sourceSize = CalculateImageSize(w, h, format);
        const uint8_t* levelData = source;
        if (decode && source != nullptr)
        {
            DecodeLevel(format, w, h, source, sourceSize, converted);
            if (decodeRGBM)
                GetGfxImageConversion().decodeRGBM(CalculateDecodedBlockSide(w), CalculateDecodedBlockSide(h), converted.data(),
                                                   CalculateDecodedBlockSide(w) * 4, kTexFormatRGBA32);
            // The decoded buffer holds whole blocks: its rows are that far apart.
            g_GL->PixelStorei(GL_UNPACK_ROW_LENGTH, CalculateDecodedBlockSide(w));
            levelData = converted.data();
        }
        else if (decodeRGBM && !uploadCompressed && source != nullptr)
        {
            ConvertUncompressedTextureUpload(w, h, format, source, converted);
            levelData = converted.data();
        }

        // Updating in place keeps the existing storage. For an 8x8 DXT texture that already
        // exists, with no flag given, the 8x8 and 4x4 levels are updated in place, while 2x2 and
        // 1x1 are specified anew because their sides are below one block.
        const bool full = (uploadFlags & kUploadTextureFullGL) != 0 || !hadTexture || (uploadCompressed && (w < 4 || h < 4));
        if (uploadCompressed)
        {
            // GL takes whole blocks; a stored ETC or EAC level may end inside its last ones.
            const int wholeSize = CalculateImageSizeInWholeBlocks(w, h, format);
            if (wholeSize > sourceSize && levelData != nullptr)
            {
                // The resize cannot pull the data from under levelData: an upload that stays
                // compressed was neither decoded nor converted, so levelData still points into the
                // caller's memory.
                converted.resize_uninitialized(size_t(wholeSize));
                CopyImagePaddedToWholeBlocks(levelData, size_t(sourceSize), converted.data(), size_t(wholeSize));
                levelData = converted.data();
            }
            if (full)
                g_GL->CompressedTexImage2DARB(GL_TEXTURE_2D, level, internalFormat, w, h, 0, wholeSize, levelData);
            else
                g_GL->CompressedTexSubImage2DARB(GL_TEXTURE_2D, level, 0, 0, w, h, internalFormat, wholeSize, levelData);
        }
        else if (full)
            g_GL->TexImage2D(GL_TEXTURE_2D, level, internalFormat, w, h, 0, row.format, row.type, levelData);
        else
            g_GL->TexSubImage2D(GL_TEXTURE_2D, level, 0, 0, w, h, row.format, row.type, levelData);
        if (decode)
            g_GL->PixelStorei(GL_UNPACK_ROW_LENGTH, 0);

        // Advances by the stored size in the source format, not by the size of the decoded or
        // padded copy.
        if (source != nullptr)
            source += sourceSize;
        // Sides stop at 1 separately, so 8x2 goes on to 4x1, 2x1 and 1x1.
        w = std::max(w / 2, 1);
        h = std::max(h / 2, 1);
    }
}

// Unlike the 2D upload, each level is specified anew whatever the flags say, and there is no RGBM
// decoding.
void UploadTextureCubeGL(TextureID texture, const uint8_t* data, int faceDataSize, int size, TextureFormat format, int mipCount,
                         unsigned, TextureColorSpace colorSpace)
{
    const bool decode = AlwaysDecoded(format) ||
                        (IsBlockFormat(format) && (!gGraphicsCaps.gl.hasS3TCCompression || colorSpace == kTexColorSpaceSRGBXenon));
    const TextureFormat uploadFormat = decode ? kTexFormatRGBA32 : format;
    const bool uploadCompressed = IsBlockFormat(uploadFormat);
    const TextureFormatGL& row = RowOf(uploadFormat);
    const int internalFormat = IsSRGB(colorSpace) ? row.sRGBInternal : row.linearInternal;

    BindForUpload(texture, 4);
    SetLevelRange(GL_TEXTURE_CUBE_MAP, mipCount);
    SetUnpackState();
    dynamic_array<uint8_t> converted(kMemTempAlloc);
    for (int face = 0; face < 6; ++face)
    {
        // The cast comes before the multiplication so that large cubes do not overflow an int.
        // Each face starts at its own multiple of faceDataSize, so padding after a face's last
        // level does no harm.
        const uint8_t* source = data != nullptr ? data + static_cast<size_t>(face) * faceDataSize : nullptr;
        int s = size;
        for (int level = 0; level < std::max(mipCount, 1); ++level)
        {
            const int sourceSize = CalculateImageSize(s, s, format);
            const uint8_t* levelData = source;
            if (decode && source != nullptr)
            {
                DecodeLevel(format, s, s, source, sourceSize, converted);
                // A decoded 2x2 level sits in rows of 4 pixels. Without this row length GL would
                // take pixels 2 and 3 of the first row for the second row.
                g_GL->PixelStorei(GL_UNPACK_ROW_LENGTH, CalculateDecodedBlockSide(s));
                levelData = converted.data();
            }
            if (uploadCompressed)
            {
                const int wholeSize = CalculateImageSizeInWholeBlocks(s, s, format);
                if (wholeSize > sourceSize && levelData != nullptr)
                {
                    converted.resize_uninitialized(size_t(wholeSize));
                    CopyImagePaddedToWholeBlocks(levelData, size_t(sourceSize), converted.data(), size_t(wholeSize));
                    levelData = converted.data();
                }
                g_GL->CompressedTexImage2DARB(kCubeFacesGL[face], level, internalFormat, s, s, 0, wholeSize, levelData);
            }
            else
                g_GL->TexImage2D(kCubeFacesGL[face], level, internalFormat, s, s, 0, row.format, row.type, levelData);
            if (decode)
                g_GL->PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
            if (source != nullptr)
                source += sourceSize;
            s = std::max(s / 2, 1);
        }
    }
}

void UploadTexture3DGL(TextureID texture, const uint8_t* data, int width, int height, int depth, TextureFormat format, int mipCount)
{
    if (!gGraphicsCaps.has3DTexture || g_GL->TexImage3D == nullptr)
        return;
    const TextureFormatGL& row = RowOf(format);
    // Turns away block formats and formats without a row before a GL name is made, as nothing here
    // decodes them. The internal format is the linear one.
    if (row.format <= 0)
        return;
    BindForUpload(texture, 3);
    SetLevelRange(GL_TEXTURE_3D, mipCount);
    SetUnpackState();
    const uint8_t* source = data;
    int w = width, h = height, d = depth;
    for (int level = 0; level < std::max(mipCount, 1); ++level)
    {
        g_GL->TexImage3D(GL_TEXTURE_3D, level, row.linearInternal, w, h, d, 0, row.format, row.type, source);
        // A level holds d slices of w by h, so the step is the slice size times the depth. An
        // 8x8x4 texture continues as 4x4x2, 2x2x1 and 1x1x1, each side stopping at 1.
        if (source != nullptr)
            source += static_cast<size_t>(d) * CalculateImageSize(w, h, format);
        w = std::max(w / 2, 1);
        h = std::max(h / 2, 1);
        d = std::max(d / 2, 1);
    }
}

void UploadTextureSubData2DGL(TextureID texture, const uint8_t* data, int mipLevel, int x, int y, int width, int height,
                              TextureFormat format, TextureColorSpace)
{
    // A texture without a name has no storage to update, so the call is dropped instead of
    // creating one. The data goes to GL unconverted and must be tightly packed, with rows of
    // exactly the given width.
    if (TextureIdMap::QueryNativeTexture(texture) == 0)
        return;
    const TextureFormatGL& row = RowOf(format);
    if (row.format <= 0)
        return;
    BindForUpload(texture, 2);
    SetUnpackState();
    g_GL->TexSubImage2D(GL_TEXTURE_2D, mipLevel, x, y, width, height, row.format, row.type, data);
}

void GfxDeviceGL::UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t* srcData, int, int width, int height,
                                  TextureFormat format, int mipCount, unsigned uploadFlags, TextureUsageMode usageMode,
                                  TextureColorSpace colorSpace)
{
    UploadTexture2DGL(texture, dimension, srcData, width, height, format, mipCount, uploadFlags, usageMode, colorSpace);
}

void GfxDeviceGL::UploadTextureSubData2D(TextureID texture, const uint8_t* srcData, int, int mipLevel, int x, int y, int width,
                                         int height, TextureFormat format, TextureColorSpace colorSpace)
{
    UploadTextureSubData2DGL(texture, srcData, mipLevel, x, y, width, height, format, colorSpace);
}

void GfxDeviceGL::UploadTextureCube(TextureID texture, const uint8_t* srcData, int, int faceDataSize, int size, TextureFormat format,
                                    int mipCount, unsigned uploadFlags, TextureColorSpace colorSpace)
{
    UploadTextureCubeGL(texture, srcData, faceDataSize, size, format, mipCount, uploadFlags, colorSpace);
}

void GfxDeviceGL::UploadTexture3D(TextureID texture, const uint8_t* srcData, int, int width, int height, int depth,
                                  TextureFormat format, int mipCount, unsigned)
{
    UploadTexture3DGL(texture, srcData, width, height, depth, format, mipCount);
}

// ---------------------------------------------------------------------------
// Sparse textures

void InitializeSparseTexturesGL() {}

// Forgets the records but deletes no GL textures; tile uploads for them are ignored from then on.
void DestroySparseTexturesGL()
{
    SparseTextures().clear();
}

void DeleteSparseTextureGL(TextureID texture)
{
    SparseTextures().erase(texture);
}

void CreateSparseTextureGL(TextureID texture, int width, int height, TextureFormat format, int mipCount, TextureColorSpace colorSpace,
                           int& tileWidth, int& tileHeight)
{
    // Set first so that each early return reports 1 x 1, the sign of failure. The old record goes
    // too, so a failed second creation leaves no stale tile size behind. The GL name exists even
    // after a failure.
    tileWidth = tileHeight = 1;
    DeleteSparseTextureGL(texture);
    BindForUpload(texture, 2);
    if (format == kTexFormatAlpha8)
    {
        ErrorString("Sparse textures on OpenGL can't use Alpha8 format");
        return;
    }
    const TextureFormatGL& row = RowOf(format);
    const int internalFormat = IsSRGB(colorSpace) ? row.sRGBInternal : row.linearInternal;
    // Where the query function is missing the page size stays 1 x 1, and any size passes the check
    // below. The lower limit of 1 also keeps the remainders from dividing by zero. With 256-pixel
    // pages a width of 1024 passes, while 1000 leaves 232 and is refused.
    GLint pageX = 1, pageY = 1;
    if (g_GL->GetInternalformativ != nullptr)
    {
        g_GL->GetInternalformativ(GL_TEXTURE_2D, internalFormat, GL_VIRTUAL_PAGE_SIZE_X_ARB, 1, &pageX);
        g_GL->GetInternalformativ(GL_TEXTURE_2D, internalFormat, GL_VIRTUAL_PAGE_SIZE_Y_ARB, 1, &pageY);
    }
    pageX = std::max(pageX, 1);
    pageY = std::max(pageY, 1);
    if (width % pageX != 0 || height % pageY != 0)
    {
        ErrorString(Format("Sparse textures on OpenGL must be multiple of tile size. Tile size for this format is %ix%i; trying to create "
                           "texture of size %ix%i", pageX, pageY, width, height));
        return;
    }
    SetUnpackState();
    // GL accepts the sparse flag only before the storage becomes immutable, so it has to precede
    // TexStorage2D.
    g_GL->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SPARSE_ARB, 1);
    if (g_GL->TexStorage2D != nullptr)
        g_GL->TexStorage2D(GL_TEXTURE_2D, std::max(mipCount, 1), internalFormat, width, height);
    GLint sparseLevels = 1;
    g_GL->GetIntegerv(GL_NUM_SPARSE_LEVELS_ARB, &sparseLevels);
    sparseLevels = std::max(sparseLevels, 1);
    // The small levels at the end of the chain are backed with memory here, once, because
    // UploadSparseTextureTileGL commits pages only for levels below sparseLevels.
    if (sparseLevels < mipCount && g_GL->TexPageCommitmentARB != nullptr)
        g_GL->TexPageCommitmentARB(GL_TEXTURE_2D, sparseLevels, 0, 0, 0, std::max(width >> sparseLevels, 1),
                                   std::max(height >> sparseLevels, 1), 1, GL_TRUE);
    SparseTextures()[texture] = SparseTextureInfoGL{ width, height, pageX, pageY, sparseLevels, row.format, row.type };
    tileWidth = pageX;
    tileHeight = pageY;
}

void UploadSparseTextureTileGL(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data)
{
    // Textures that were not created as sparse, or whose creation failed, have no record and are
    // ignored.
    auto found = SparseTextures().find(texture);
    if (found == SparseTextures().end())
        return;
    const SparseTextureInfoGL& info = found->second;
    BindForUpload(texture, 2);
    const bool sparseLevel = mip < info.sparseLevels;
    const int x = tileX * info.tileWidth, y = tileY * info.tileHeight;
    // Null data releases the tile's memory. In the levels committed at creation there is nothing
    // to release tile by tile, so the call does nothing there.
    if (data == nullptr)
    {
        if (sparseLevel && g_GL->TexPageCommitmentARB != nullptr)
            g_GL->TexPageCommitmentARB(GL_TEXTURE_2D, mip, x, y, 0, info.tileWidth, info.tileHeight, 1, GL_FALSE);
        return;
    }
    // The page must be committed before the upload, since GL discards writes to uncommitted pages.
    if (sparseLevel && g_GL->TexPageCommitmentARB != nullptr)
        g_GL->TexPageCommitmentARB(GL_TEXTURE_2D, mip, x, y, 0, info.tileWidth, info.tileHeight, 1, GL_TRUE);
    SetUnpackState();
    // A level smaller than a tile is sent at its own size: a 1024-pixel texture with 128-pixel
    // tiles is 64 wide at level 4, so 64 is used.
    const int width = std::min(std::max(info.width >> mip, 1), info.tileWidth);
    const int height = std::min(std::max(info.height >> mip, 1), info.tileHeight);
    g_GL->TexSubImage2D(GL_TEXTURE_2D, mip, x, y, width, height, info.glFormat, info.glType, data);
}

GfxDevice::SparseTextureInfo GfxDeviceGL::CreateSparseTexture(TextureID texture, int width, int height, TextureFormat format,
                                                              int mipCount, TextureColorSpace colorSpace)
{
    SparseTextureInfo info = { 1, 1 };
    CreateSparseTextureGL(texture, width, height, format, mipCount, colorSpace, info.tileWidth, info.tileHeight);
    return info;
}

void GfxDeviceGL::UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* srcData, int, int)
{
    UploadSparseTextureTileGL(texture, tileX, tileY, mip, srcData);
}

// ---------------------------------------------------------------------------
// Reading back

void GLReadPixelsWrapper(int x, int y, int width, int height, unsigned glFormat, unsigned glType, void* out)
{
    GLint bound = 0;
    // The binding is queried only when an off-screen default framebuffer exists. Any other
    // framebuffer, or the window's own, is read directly. On the error returns below, out is left
    // unwritten.
    if (gDefaultFBOGL != 0)
        g_GL->GetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
    if (gDefaultFBOGL == 0 || static_cast<unsigned>(bound) != gDefaultFBOGL)
    {
        g_GL->ReadPixels(x, y, width, height, glFormat, glType, out);
        return;
    }
    if (!gGraphicsCaps.gl.hasFramebufferBlit)
    {
        ErrorString("Cannot read from image without framebuffer blit extension!");
        return;
    }
    const bool isFloat = glType == GL_FLOAT;
    if (isFloat && !gGraphicsCaps.supportsTextureFormat[kTexFormatARGBFloat])
    {
        ErrorString("Cannot read from image without floating texture extension!");
        return;
    }
    // This function binds its temporary texture behind the unit cache's back. The old binding is
    // put back at the end, so the cached texID of the active unit stays true.
    GLint previousTexture = 0;
    g_GL->GetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
    GLuint texture = 0, framebuffer = 0;
    g_GL->GenTextures(1, &texture);
    g_GL->BindTexture(GL_TEXTURE_2D, texture);
    g_GL->TexImage2D(GL_TEXTURE_2D, 0, isFloat ? GL_RGBA32F_ARB : GL_RGBA, width, height, 0, GL_RGBA, isFloat ? GL_FLOAT : GL_UNSIGNED_BYTE, nullptr);
    // The copy has a single level, so the range is closed at level 0 to keep the texture complete.
    g_GL->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    g_GL->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    g_GL->GenFramebuffersEXT(1, &framebuffer);
    g_GL->BindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer);
    g_GL->FramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, texture, 0);
    // The asked-for rectangle lands at the copy's origin, where it is read from.
    g_GL->BindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, gDefaultFBOGL);
    g_GL->BindFramebufferEXT(GL_DRAW_FRAMEBUFFER_EXT, framebuffer);
    g_GL->BlitFramebufferEXT(x, y, x + width, y + height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    // Points reading at the copy; until here the read binding is still the default framebuffer.
    // The caller's pack settings apply to this read just as on the direct path.
    g_GL->BindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer);
    g_GL->ReadPixels(0, 0, width, height, glFormat, glType, out);
    g_GL->BindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previousTexture));
    // The default framebuffer is known to have been bound on entry, as the copy path is taken only
    // then. Rebinding it before the deletions keeps the temporary one from being deleted while in
    // use.
    g_GL->BindFramebufferEXT(GL_FRAMEBUFFER_EXT, gDefaultFBOGL);
    g_GL->DeleteFramebuffersEXT(1, &framebuffer);
    g_GL->DeleteTextures(1, &texture);
}

void SwizzleRGBAToARGBFloat(void* data, int byteCount)
{
    // Values move from the back forwards so that none is overwritten before it is copied: 1, 2, 3,
    // 4 becomes 4, 1, 2, 3. Trailing bytes short of a full pixel are left alone, so 40 bytes
    // reorder two pixels.
    float* pixel = static_cast<float*>(data);
    for (int i = 0; i + 16 <= byteCount; i += 16, pixel += 4)
    {
        const float a = pixel[3];
        pixel[3] = pixel[2];
        pixel[2] = pixel[1];
        pixel[1] = pixel[0];
        pixel[0] = a;
    }
}

bool ReadbackTextureGL(ImageReference& image, int x, int y, int width, int height, int destX, int destY)
{
    const GfxImagePixels pixels = GetGfxImageConversion().pixelsOf(image);
    const TextureFormat format = pixels.format;
    const TextureFormatGL& row = RowOf(format);
    const int bytesPerPixel = GetBytesFromTextureFormat(format);
    if (row.format <= 0 || bytesPerPixel <= 0 || pixels.data == nullptr)
        return false;
    // The row length counts pixels, not bytes: rows of 1024 bytes at 4 bytes a pixel give 256. GL
    // then steps by whole image rows and writes just the rectangle, leaving the pixels beside it
    // untouched.
    g_GL->PixelStorei(GL_PACK_ROW_LENGTH, pixels.rowBytes / bytesPerPixel);
    g_GL->PixelStorei(GL_PACK_ALIGNMENT, 1);
    uint8_t* destination = pixels.GetRowPtr(destY) + static_cast<size_t>(destX) * bytesPerPixel;
    GLReadPixelsWrapper(x, y, width, height, row.format, row.type, destination);
    // For this format GL delivers R, G, B, A floats, so they are reordered in place, row by row
    // and only within the rectangle.
    if (format == kTexFormatARGBFloat)
        for (int line = 0; line < height; ++line)
            SwizzleRGBAToARGBFloat(pixels.GetRowPtr(destY + line) + static_cast<size_t>(destX) * bytesPerPixel, width * bytesPerPixel);
    // Reset because CaptureScreenshot reads with the pack state as it stands and expects rows as
    // wide as its rectangle.
    g_GL->PixelStorei(GL_PACK_ROW_LENGTH, 0);
    return true;
}

bool GfxDeviceGL::CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32)
{
    // The caller's buffer must hold width * height * 4 bytes, 1228800 for 640x480. Rows follow
    // GL's order, bottom row first.
    if (width <= 0 || height <= 0 || rgba32 == nullptr)
        return false;
    GLReadPixelsWrapper(left, bottom, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba32);
    return true;
}

bool GfxDeviceGL::ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX, int destY)
{
    return ReadbackTextureGL(image, left, bottom, width, height, destX, destY);
}
