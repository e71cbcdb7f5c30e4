/*
 * Creates the small procedural textures that shaders fall back on and binds them to the device's
 * built-in shader parameters. GenerateBuiltinTextures runs once a device exists: each build
 * function allocates an object, has a generator callback or a memcpy fill its texels, and uploads
 * it. Most results are remembered by instance ID, while the per-dimension defaults are remembered
 * by device texture ID. ReinitBuiltinTextures then resolves the instance IDs and writes the
 * textures into the device's parameter values. DestroyBuiltinTextures undoes all this and resets
 * the state, after which generation can run again.
 */
#include "Runtime/Graphics/BuiltinTextures.h"

#include <cmath>
#include <cstring>
#include <vector>
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Shaders/ShaderImpl/TexEnv.h"

namespace builtintex
{
// Indexed by texture dimension and holding device texture IDs, unlike the ints below, which hold
// object instance IDs with 0 meaning no texture.
TextureID gDefaultTextures[kTexDimCount];
int gWhiteTex = 0;
int gBlackTex = 0;
int gBlackCube = 0;
int gHaloTex = 0;
int gDitherMask2DTex = 0;
int gDitherMask3DTex = 0;
}

namespace
{
    using namespace builtintex;

    enum { kBuiltinTextureHideFlags = 61 };
    // The values 0 to 7 occur once each and give the order in which bytes switch on. The eight 9s
    // exceed every level compared against, so they stay clear in the lower half of the levels and
    // set in the inverted half.
    const int kDitherPattern[16] = {0, 9, 3, 9, 9, 4, 9, 7, 2, 9, 1, 9, 9, 6, 9, 5};

    int s_RandomRotationTex = 0;
    int s_NormalMapTex = 0;
    int s_RedTex = 0;
    int s_GrayTex = 0;
    int s_GrayRampTex = 0;
    int s_NHxRoughnessTex = 0;
    bool s_Generated = false;

    // The cast is unchecked, so T must be the class the ID was created with, or a base of it such
    // as Texture.
    template<class T> T* FindBuiltin(int instanceID)
    {
        return instanceID != 0 ? static_cast<T*>(Object::IDToPointer(instanceID)) : nullptr;
    }

    template<class T> T* CreateBuiltinObject()
    {
        T* object = static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        object->Reset();
        object->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        // DestroyBuiltinTextures tests for exactly these flags when it searches for the default
        // textures, so the two must stay in step.
        object->SetHideFlags(kBuiltinTextureHideFlags);
        return object;
    }

    // Rounds to nearest, so 0.5 gives 128 and 1 gives 255. The input must already be in 0..1: the
    // narrowing cast wraps, and 2.0 would come out as 254. To16 works the same way.
    uint8_t To8(float v) { return uint8_t(int(v * 255.0f + 0.5f)); }
    uint16_t To16(float v) { return uint16_t(int(v * 65535.0f + 0.5f)); }

    void Clamp(Texture& texture)
    {
        texture.GetSettings().m_WrapMode = 1;
        texture.ApplySettings();
    }

    bool UseSixteenBitAlpha()
    {
        return gGraphicsCaps.supportsTextureFormat[kTexFormatAlpha16];
    }

    // Reads the format back from the texture, so one generator serves both alpha depths. The
    // memcpy writes the two bytes without assuming that the byte pointer is aligned for a
    // uint16_t.
    void StoreAlpha(Texture2D* texture, uint8_t* texel, float value)
    {
        if (texture->GetTextureFormat() == kTexFormatAlpha16)
        {
            const uint16_t stored = To16(value);
            std::memcpy(texel, &stored, 2);
        }
        else
            texel[0] = To8(value);
    }

    // The colour sits in the template arguments because a generator is a plain function pointer
    // with no room for extra data. The texel must be four bytes wide.
    template<uint8_t R, uint8_t G, uint8_t B, uint8_t A> void SolidColor(Texture2D*, uint8_t* texel, int, int, int, int)
    {
        texel[0] = R;
        texel[1] = G;
        texel[2] = B;
        texel[3] = A;
    }

    template<uint8_t R, uint8_t G, uint8_t B, uint8_t A> void SolidColor3D(uint8_t* texel, int, int, int, int, int, int)
    {
        texel[0] = R;
        texel[1] = G;
        texel[2] = B;
        texel[3] = A;
    }

    template<uint8_t R, uint8_t G, uint8_t B, uint8_t A> void SolidCube(uint8_t* texel, const Vector3f&)
    {
        texel[0] = R;
        texel[1] = G;
        texel[2] = B;
        texel[3] = A;
    }

    // Writes the column number into all four channels, which spans 0 to 255 exactly at the width
    // of 256 used here. A wider texture would wrap back to 0, as memset keeps just the low byte.
    void GrayRamp(Texture2D*, uint8_t* texel, int x, int, int, int)
    {
        std::memset(texel, x, 4);
    }

    // Falls off with the squared distance from the centre texel and is 0 from radius 1 outwards.
    // At 64x64 the centre (32, 32) gets 255, (0, 32) gets 0 and (63, 32) gets 16, since 31/32
    // falls just short of the edge. Both sizes must be at least 2, or the half size is a zero
    // divisor.
    void Halo(Texture2D*, uint8_t* texel, int x, int y, int width, int height)
    {
        const int hw = width >> 1;
        const int hh = height >> 1;
        const float dx = float(x - hw) / float(hw);
        const float dy = float(y - hh) / float(hh);
        const float d = dx * dx + dy * dy;
        texel[0] = To8(1.0f - (d < 1.0f ? d : 1.0f));
    }

    // An xorshift generator seeded from 0, so every process makes the same noise.
    struct RandomRotationState
    {
        // At least one word must be nonzero: from an all-zero state the shifts and xors would
        // yield zero forever.
        uint32_t s[4] = {0u, 1u, 1812433254u, 1900727103u};
        uint32_t Next()
        {
            const uint32_t t = s[0] ^ (s[0] << 11);
            s[0] = s[1];
            s[1] = s[2];
            s[2] = s[3];
            s[3] = s[3] ^ (s[3] >> 19) ^ t ^ (t >> 8);
            return s[3];
        }
    };
    RandomRotationState s_RotationState;

    // Clamps before converting, so rounding in the sine and cosine can't push a value past the
    // byte range and wrap it.
    uint8_t RotationByte(float v)
    {
        const float positive = v > 0.0f ? v : 0.0f;
        return positive > 1.0f ? 255 : uint8_t(int(positive * 255.0f + 0.5f));
    }

    // Packs a 2x2 rotation matrix as cos, -sin, sin, cos, each mapped from -1..1 to 0..1. Angle 0
    // gives 255, 128, 128, 255. Each texel draws one number, so the contents depend on the order
    // in which BuildTexture visits the texels.
    void RandomRotation(Texture2D*, uint8_t* texel, int, int, int, int)
    {
        // Keeps the low 23 bits and divides by their largest value, 8388607, so r covers 0 to 1
        // inclusive.
        const float r = float(s_RotationState.Next() & 0x7FFFFFu) * (1.0f / 8388607.0f);
        const float angle = r * 6.2831855f;
        texel[0] = RotationByte(std::cos(angle) * 0.5f + 0.5f);
        texel[1] = RotationByte(-0.5f * std::sin(angle) + 0.5f);
        texel[2] = RotationByte(std::sin(angle) * 0.5f + 0.5f);
        texel[3] = texel[0];
    }

    void NHxRoughness(Texture2D* texture, uint8_t* texel, int x, int y, int width, int height)
    {
        // Subtracting 0.5 keeps smoothness below 1 in the last row: at height 64 it is 63 / 63.5,
        // about 0.992.
        const float smoothness = float(y) / (float(height) - 0.5f);
        // The log2 argument runs from 0.998 in row 0 down towards 0.03. It stays positive and
        // below 1, so the logarithm is finite and nonzero; it is negative, and squaring removes
        // the sign.
        const float power = std::pow(10.0f / std::log2((1.0f - smoothness) * 0.968f + 0.03f), 2.0f) * 0.25f;
        float v = std::pow(std::pow(float(x) / float(width - 1), 0.25f), power);
        v = v * (power + 2.0f) / 6.2831855f / std::pow(16.0f, 2.2f);
        // The normalization factor can far exceed 1 for the large powers of the low rows, so the
        // value is clamped before StoreAlpha, which would wrap it.
        v = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
        // Applies the sRGB encoding curve. The end points 0 and 1 map to themselves and are
        // skipped.
        if (v > 0.0f && v < 1.0f)
            v = v <= 0.0031308f ? 12.92f * v : 1.055f * std::pow(v, 0.41666f) - 0.055f;
        // Fades the last column in the lowest rows, where the clamped value would otherwise stay
        // at full strength. At height 64 this touches rows 0 to 3: row 0 is scaled to 0 and row 3
        // by about 0.94.
        if (smoothness <= 0.05f && x == width - 1)
            v *= smoothness / 0.05f;
        StoreAlpha(texture, texel, v);
    }

    // Sixteen 4x4 levels: level i < 8 sets the bytes whose pattern value is below i,
    // level 15 - i is its inverse.
    void BuildDitherLevels(uint8_t (&bytes)[256])
    {
        // Each pass fills a level and its mirror, so eight passes cover all 256 bytes. Level 2
        // sets bytes 0 and 10, where the pattern holds 0 and 1, and level 13 sets the other
        // fourteen. Level 0 is empty and level 15 full.
        for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 16; ++j)
            {
                bytes[16 * i + j] = kDitherPattern[j] < i ? 255 : 0;
                bytes[16 * (15 - i) + j] = uint8_t(~bytes[16 * i + j]);
            }
    }

    // The format must have four bytes per texel, because GenerateCubeTexture steps through the
    // faces by that amount.
    Cubemap* BuildCube(const char* name, CubeGenerator* generator)
    {
        Cubemap* cube = CreateBuiltinObject<Cubemap>();
        cube->InitTexture(1, 1, kTexFormatRGBA32, 0, 6);
        cube->SetStoredColorSpaceNoDirtyNoApply(kTexColorSpaceSRGB);
        cube->SetName(name);
        GenerateCubeTexture(*cube, generator);
        cube->UpdateImageDataDontTouchMipmap();
        Clamp(*cube);
        return cube;
    }

    Texture2D* BuildClamped(const char* name, int width, int height, TextureFormat format, TextureGenerator* generator)
    {
        Texture2D* texture = BuildTexture(name, width, height, format, generator, kTexColorSpaceLinear, false);
        Clamp(*texture);
        return texture;
    }

    // Ties a texture parameter name to the variable holding its instance ID and to the names of
    // its two companion vectors. The ID is held by pointer, so its current value is read at
    // binding time.
    struct BuiltinSlot
    {
        const char* slot;
        const int* texture;
        const char* texelSize;
        const char* hdr;
    };
}

namespace builtintex
{
// An out-of-range dimension yields a default-constructed ID, so callers need no bounds check of
// their own.
TextureID GetDefaultTexture(TextureDimension dim)
{
    return dim >= 0 && dim < kTexDimCount ? gDefaultTextures[dim] : TextureID();
}

Texture2D* GetWhiteTexture() { return FindBuiltin<Texture2D>(gWhiteTex); }
Texture2D* GetBlackTexture() { return FindBuiltin<Texture2D>(gBlackTex); }
Texture2D* GetDitherMaskTexture2D() { return FindBuiltin<Texture2D>(gDitherMask2DTex); }
Texture3D* GetDitherMaskTexture3D() { return FindBuiltin<Texture3D>(gDitherMask3DTex); }
Texture2D* GetHaloTexture() { return FindBuiltin<Texture2D>(gHaloTex); }
Cubemap* GetBlackCube() { return FindBuiltin<Cubemap>(gBlackCube); }

TextureID GetBlackTextureID()
{
    Texture2D* black = GetBlackTexture();
    return black != nullptr ? black->GetTextureID() : TextureID();
}

TextureID GetBlackCubeTextureID()
{
    Cubemap* cube = GetBlackCube();
    return cube != nullptr ? cube->GetTextureID() : TextureID();
}

// Calls the generator row by row, passing the texture's own GL size instead of the requested one,
// so generators must scale by the arguments they receive. If there is no writable image data the
// fill is skipped, yet the texture is still uploaded and returned.
Texture2D* BuildTexture(const char* name, int width, int height, TextureFormat format, TextureGenerator* generator,
                        TextureColorSpace colorSpace, bool mipMap)
{
    Texture2D* texture = CreateBuiltinObject<Texture2D>();
    texture->InitTexture(width, height, format, mipMap ? kTextureInitMipMap : 0, 1);
    texture->SetStoredColorSpaceNoDirtyNoApply(colorSpace);
    texture->SetName(name);
    texture->GetSettings().m_Aniso = 0;
    uint8_t* pixels = texture->GetWritableImageData(0);
    const int glWidth = texture->GetGLWidth();
    const int glHeight = texture->GetGLHeight();
    const int bpp = GetBytesFromTextureFormat(format);
    if (pixels != nullptr)
        for (int y = 0; y < glHeight; ++y)
            for (int x = 0; x < glWidth; ++x)
                generator(texture, pixels + (size_t(y) * glWidth + x) * bpp, x, y, glWidth, glHeight);
    if (mipMap)
        texture->UpdateImageData();
    else
        texture->UpdateImageDataDontTouchMipmap();
    return texture;
}

// Texels are laid out x first, then y, then z. In a 4x4x16 single-byte volume, slice 1 therefore
// starts at byte 16.
Texture3D* Build3DTexture(const char* name, int width, int height, int depth, TextureFormat format, Texture3DGenerator* generator,
                          TextureColorSpace colorSpace)
{
    Texture3D* texture = CreateBuiltinObject<Texture3D>();
    texture->InitTexture(width, height, depth, format, false);
    texture->SetStoredColorSpaceNoDirtyNoApply(colorSpace);
    texture->SetName(name);
    uint8_t* pixels = texture->GetImageData();
    const int bpp = GetBytesFromTextureFormat(format);
    if (pixels != nullptr)
        for (int z = 0; z < depth; ++z)
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    generator(pixels + ((size_t(z) * height + y) * width + x) * bpp, x, y, z, width, height, depth);
    texture->UpdateImageData(false);
    return texture;
}

// Hands the generator an unnormalized direction for every texel, so one that needs unit length
// must normalize it. Coordinates are taken at the texel's leading edge: a width of 4 gives -1,
// -0.5, 0 and 0.5 before the sign is applied. Face 0 of a 1x1 cube gets (1, 1, 1). Texels must be
// four bytes wide.
void GenerateCubeTexture(Cubemap& cubemap, CubeGenerator* generator)
{
    // Per face: the components that u and v run along, the normal's, and their signs.
    static const int kU[6] = {2, 2, 0, 0, 0, 0};
    static const int kV[6] = {1, 1, 2, 2, 1, 1};
    static const int kN[6] = {0, 0, 1, 1, 2, 2};
    static const float kSU[6] = {-1, 1, 1, 1, 1, -1};
    static const float kSV[6] = {-1, -1, 1, -1, -1, -1};
    static const float kSN[6] = {1, -1, 1, -1, 1, -1};
    const int width = cubemap.GetGLWidth();
    const int height = cubemap.GetGLHeight();
    for (int face = 0; face < 6; ++face)
    {
        // A face without pixel storage ends the whole fill, leaving that face and the later ones
        // unwritten.
        uint8_t* pixels = cubemap.GetWritableImageData(face);
        if (pixels == nullptr)
            return;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                float v[3];
                v[kU[face]] = (2.0f * float(x) / float(width) - 1.0f) * kSU[face];
                v[kV[face]] = (2.0f * float(y) / float(height) - 1.0f) * kSV[face];
                v[kN[face]] = kSN[face];
                generator(pixels + (size_t(y) * width + x) * 4, Vector3f(v[0], v[1], v[2]));
            }
    }
}

void GenerateBuiltinTextures()
{
    // Uploads need a device; start-up without one (tools, tests) leaves this for later.
    if (s_Generated || !IsGfxDevice())
        return;
    s_Generated = true;
    s_NormalMapTex = InstanceIDOrZero(BuildTexture("OrlimNormalMap", 4, 4, kTexFormatRGBA32, &SolidColor<127, 127, 255, 127>, kTexColorSpaceLinear, false));
    gWhiteTex = InstanceIDOrZero(BuildTexture("OrlimWhite", 4, 4, kTexFormatRGBA32, &SolidColor<255, 255, 255, 255>, kTexColorSpaceSRGB, false));
    gBlackTex = InstanceIDOrZero(BuildTexture("OrlimBlack", 4, 4, kTexFormatRGBA32, &SolidColor<0, 0, 0, 0>, kTexColorSpaceSRGB, false));
    // Restarts the generator so that textures rebuilt after DestroyBuiltinTextures get the same
    // noise as the first time.
    s_RotationState = RandomRotationState();
    s_RandomRotationTex = InstanceIDOrZero(BuildTexture("OrlimRandomRotation", 16, 16, kTexFormatRGBA32, &RandomRotation, kTexColorSpaceLinear, false));
    s_RedTex = InstanceIDOrZero(BuildTexture("OrlimRed", 4, 4, kTexFormatRGBA32, &SolidColor<255, 0, 0, 0>, kTexColorSpaceSRGB, true));
    s_GrayTex = InstanceIDOrZero(BuildTexture("OrlimGrey", 4, 4, kTexFormatRGBA32, &SolidColor<127, 127, 127, 127>, kTexColorSpaceSRGB, false));
    s_GrayRampTex = InstanceIDOrZero(BuildClamped("OrlimGrayscaleRamp", 256, 2, kTexFormatRGBA32, &GrayRamp));
    gHaloTex = InstanceIDOrZero(BuildClamped("OrlimHalo", 64, 64, kTexFormatAlpha8, &Halo));
    // The light-attenuation texture is the one lighting already makes on first use.
    GetAttenuationTexture();
    gBlackCube = InstanceIDOrZero(BuildCube("OrlimBlackCube", &SolidCube<0, 0, 0, 0>));
    // Only the device ID of each default is kept, which is why DestroyBuiltinTextures has to
    // search for the objects.
    Texture2D* default2D = BuildTexture("OrlimDefault2D", 16, 16, kTexFormatRGBA32, &SolidColor<128, 128, 128, 128>, kTexColorSpaceSRGB, false);
    gDefaultTextures[kTexDim2D] = default2D->GetTextureID();
    // Without 3D support the entry stays a default-constructed ID and the 3D dither mask ID stays
    // 0.
    if (gGraphicsCaps.has3DTexture)
        gDefaultTextures[kTexDim3D] =
            Build3DTexture("OrlimDefault3D", 1, 1, 1, kTexFormatRGBA32, &SolidColor3D<128, 128, 128, 128>, kTexColorSpaceSRGB)->GetTextureID();
    gDefaultTextures[kTexDimCUBE] = BuildCube("OrlimDefaultCube", &SolidCube<128, 128, 128, 128>)->GetTextureID();

    uint8_t dither[256];
    BuildDitherLevels(dither);
    Texture2D* mask2D = CreateBuiltinObject<Texture2D>();
    // Stacks the sixteen 4x4 levels vertically, level n in rows 4n to 4n + 3, so level 5 starts at
    // row 20. The size of 4 x 64 x 1 byte must match the 256-byte buffer copied below.
    mask2D->InitTexture(4, 64, kTexFormatAlpha8, 0, 1);
    mask2D->SetName("OrlimDitherMask2D");
    mask2D->GetSettings().m_FilterMode = 0;
    mask2D->ApplySettings();
    std::memcpy(mask2D->GetWritableImageData(0), dither, sizeof(dither));
    mask2D->UpdateImageData();
    gDitherMask2DTex = mask2D->GetInstanceID();
    if (gGraphicsCaps.has3DTexture)
    {
        Texture3D* mask3D = CreateBuiltinObject<Texture3D>();
        // Holds the same 256 bytes as the 2D mask, but with each level as its own depth slice.
        mask3D->InitTexture(4, 4, 16, kTexFormatAlpha8, false);
        mask3D->SetName("OrlimDitherMask3D");
        mask3D->GetSettings().m_FilterMode = 0;
        mask3D->ApplySettings();
        std::memcpy(mask3D->GetImageData(), dither, sizeof(dither));
        mask3D->UpdateImageData(false);
        gDitherMask3DTex = mask3D->GetInstanceID();
    }
    s_NHxRoughnessTex = InstanceIDOrZero(BuildClamped("OrlimNHxRoughness", 256, 64, UseSixteenBitAlpha() ? kTexFormatAlpha16 : kTexFormatAlpha8, &NHxRoughness));
    // Shares the 2D default's ID, so this has to follow its creation. No separate object exists
    // for this entry.
    gDefaultTextures[kTexDimAny] = gDefaultTextures[kTexDim2D];
    // Comes last because binding resolves the instance IDs assigned above; an ID still at 0 would
    // bind a null texture.
    ReinitBuiltinTextures();
}

void DestroyBuiltinTextures()
{
    // Holds addresses so the loop can zero each variable as well as destroy its object. A texture
    // that gets a new instance ID variable must be added here to be released.
    int* const ids[] = {&gWhiteTex, &gBlackTex, &gBlackCube, &gHaloTex, &gDitherMask2DTex, &gDitherMask3DTex, &s_RandomRotationTex,
                        &s_NormalMapTex, &s_RedTex, &s_GrayTex, &s_GrayRampTex, &s_NHxRoughnessTex};
    for (int* id : ids)
    {
        if (Object* texture = Object::IDToPointer(*id))
            DestroySingleObject(texture);
        *id = 0;
    }
    // The defaults have no objects of their own here: they are found by their device ids.
    std::vector<Object*> textures;
    Object::FindObjectsOfType(Texture::GetClassIDStatic(), &textures);
    for (Object* object : textures)
    {
        const Texture& texture = *static_cast<Texture*>(object);
        // The device ID alone doesn't decide: the hide flags must match too before an object is
        // destroyed. The break matters because the 2D and any-dimension entries hold the same ID,
        // and going on would read the object just destroyed.
        for (TextureID& id : gDefaultTextures)
            if (id.IsValid() && texture.GetTextureID() == id && object->GetHideFlags() == kBuiltinTextureHideFlags)
            {
                DestroySingleObject(object);
                break;
            }
    }
    // Cleared after the search, which needs the IDs for matching.
    for (TextureID& id : gDefaultTextures)
        id = TextureID();
    DestroyAttenuationTexture();
    s_Generated = false;
}

// Can be called again at any time to write the current textures into the device's parameter
// values; it creates nothing and does nothing without a device.
void ReinitBuiltinTextures()
{
    GfxDevice* device = GetUncheckedGfxDevice();
    if (device == nullptr)
        return;
    // Several names may share one texture: both spellings of gray resolve to the same object, and
    // the lightmap slots all fall back to black.
    const BuiltinSlot kSlots[] = {
        {"white", &gWhiteTex, "white_TexelSize", "white_HDR"},
        {"black", &gBlackTex, "black_TexelSize", "black_HDR"},
        {"red", &s_RedTex, "red_TexelSize", "red_HDR"},
        {"gray", &s_GrayTex, "gray_TexelSize", "gray_HDR"},
        {"grey", &s_GrayTex, "grey_TexelSize", "grey_HDR"},
        {"grayscaleRamp", &s_GrayRampTex, "grayscaleRamp_TexelSize", "grayscaleRamp_HDR"},
        {"greyscaleRamp", &s_GrayRampTex, "greyscaleRamp_TexelSize", "greyscaleRamp_HDR"},
        {"bump", &s_NormalMapTex, "bump_TexelSize", "bump_HDR"},
        {"blackCube", &gBlackCube, "blackCube_TexelSize", "blackCube_HDR"},
        {"lightmap", &gBlackTex, "lightmap_TexelSize", "lightmap_HDR"},
        {"orlim_Lightmap", &gBlackTex, "orlim_Lightmap_TexelSize", "orlim_Lightmap_HDR"},
        {"orlim_LightmapInd", &gBlackTex, "orlim_LightmapInd_TexelSize", "orlim_LightmapInd_HDR"},
        {"orlim_DynamicLightmap", &gBlackTex, "orlim_DynamicLightmap_TexelSize", "orlim_DynamicLightmap_HDR"},
        {"orlim_DynamicDirectionality", &gBlackTex, "orlim_DynamicLightmapDirectionality_TexelSize", "orlim_DynamicLightmapDirectionality_HDR"},
        {"orlim_DynamicNormal", &gBlackTex, "orlim_DynamicLightmapDirectionality_TexelSize", "orlim_DynamicLightmapDirectionality_HDR"},
        {"_DitherMaskLOD", &gDitherMask3DTex, "_DitherMaskLOD_TexelSize", "_DitherMaskLOD_HDR"},
        {"_DitherMaskLOD2D", &gDitherMask2DTex, "_DitherMaskLOD2D_TexelSize", "_DitherMaskLOD2D_HDR"},
        {"orlim_RandomRotation16", &s_RandomRotationTex, "orlim_RandomRotation16_TexelSize", "orlim_RandomRotation16_HDR"},
        {"orlim_NHxRoughness", &s_NHxRoughnessTex, "orlim_NHxRoughness_TexelSize", "orlim_NHxRoughness_HDR"},
        {"orlim_SpecCube0", &gBlackCube, "orlim_SpecCube_TexelSize", "orlim_SpecCube0_HDR"},
    };
    BuiltinShaderParamValues& values = device->GetBuiltinParamValues();
    for (const BuiltinSlot& slot : kSlots)
    {
        // The indices start at -1, so one that its lookup leaves unfilled is passed on as -1. A
        // slot whose name isn't a known texture parameter is skipped altogether.
        int texEnvIndex = -1, texelSizeIndex = -1, hdrIndex = -1;
        if (!IsTexEnvBuiltinParam(slot.slot, &texEnvIndex))
            continue;
        IsVectorBuiltinParam(slot.texelSize, &texelSizeIndex);
        IsVectorBuiltinParam(slot.hdr, &hdrIndex);
        // May be null, for instance for _DitherMaskLOD on a device without 3D textures; the slot
        // is still initialized, with a null texture.
        Texture* texture = FindBuiltin<Texture>(*slot.texture);
        values.GetWritableTexEnvParam(texEnvIndex).InitFromTexture(texture, nullptr, texelSizeIndex, nullptr, hdrIndex);
    }
}
}
