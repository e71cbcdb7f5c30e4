/*
 * Keeps a cube texture as six square images in the storage of a 2D texture, uploads them as one
 * cube and filters them on the CPU. InitTexture sets up the shape that the rest checks for again
 * before working. FixupEdges and Convolve share one path: DecodeFace turns a face's level into
 * floats, a cube filter works on all six surfaces together, and EncodeFace writes the result back.
 * RebuildMipMap works on the stored pixels directly. None of these three uploads anything, so
 * their result reaches the device with the next UploadTexture.
 */
#include "Runtime/Graphics/Cubemap.h"

#include <algorithm>
#include <cmath>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/ImageOperations.h"
#include "Runtime/Graphics/ImagePixelAccess.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/TextureDecompression.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(Cubemap, false)

void RegisterClass_Cubemap()
{
    RegisterInitializeClassCallback(Cubemap::GetClassIDStatic(), &Cubemap::RegisterClass, nullptr, nullptr, nullptr);
}

namespace
{
    const char* const kCantDrawIntoCubemap = "Can't draw into cubemap";
    const int kClampWrap = 1;

    bool IsCubemapCrunchedFormat(TextureFormat format)
    {
        return format == kTexFormatDXT1Crunched || format == kTexFormatDXT5Crunched;
    }

    // A power of two shares no bit with the number below it: 64 & 63 is 0, while 48 & 47 is 32.
    // Zero would pass the bit test, hence the separate check.
    bool IsCubemapPowerOfTwo(int n)
    {
        return n > 0 && (n & (n - 1)) == 0;
    }

    // Turns a stored channel into the value that filtering should average. Colour space 1 uses the
    // sRGB curve, so 0.5 becomes about 0.214; values from 1 up follow a plain 2.2 power, which
    // meets the curve at 1.
    float DecodeChannel(float x, TextureColorSpace colorSpace)
    {
        if (colorSpace == 1)
        {
            if (x <= 0.04045f)
                return x / 12.92f;
            if (x < 1.0f)
                return std::pow((x + 0.055f) / 1.055f, 2.4f);
            return std::pow(x, 2.2f);
        }
        // The piecewise curve of RGBM-like data: four linear segments below 1.
        if (x < 0.0f)
            return 0.0f;
        // The segments join without a jump: 0.25 gives 0.0625, 0.375 gives 0.125, 0.75 gives 0.5
        // and 1 gives 1. A change to one segment has to keep its end points and be mirrored in
        // EncodeChannel.
        if (x < 0.25f)
            return x * 0.25f;
        if (x < 0.375f)
            return (x - 0.25f) * 0.5f + 0.0625f;
        if (x < 0.75f)
            return x - 0.375f + 0.125f;
        if (x < 1.0f)
            return (x - 0.75f) * 2.0f + 0.5f;
        return std::pow(x, 2.2f);
    }

    // Inverse of DecodeChannel for the same colour space, with negative input clamped to 0.
    // Filtering can produce values outside 0 to 1, so both ends are handled.
    float EncodeChannel(float x, TextureColorSpace colorSpace)
    {
        if (colorSpace == 1)
        {
            if (x <= 0.0f)
                return 0.0f;
            if (x <= 0.0031308f)
                return 12.92f * x;
            if (x < 1.0f)
                return 1.055f * std::pow(x, 0.41666f) - 0.055f;
            return std::pow(x, 0.4545455f);
        }
        if (x < 0.0f)
            return 0.0f;
        // Undoes the linear segments one by one: 0.6 is decoded to 0.35, and 0.35 - 0.125 + 0.375
        // gives 0.6 again.
        if (x < 0.0625f)
            return 4.0f * x;
        if (x < 0.125f)
            return (x - 0.0625f) * 2.0f + 0.25f;
        if (x < 0.5f)
            return x - 0.125f + 0.375f;
        if (x < 1.0f)
            return (x - 0.5f) * 0.5f + 0.75f;
        return std::pow(x, 0.4545455f);
    }

    // Fills out with four floats per texel, row by row, whatever the image's pixel format. The
    // caller must provide width * height * 4 floats; DecodeFace makes sure of it by comparing
    // sizes first.
    void ConvertImageToFloatArray(const ImageReference& image, float* out, TextureColorSpace colorSpace)
    {
        const int width = image.GetWidth(), height = image.GetHeight();
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const ColorRGBAf color = GetImagePixel<ColorRGBAf>(image.GetImageData(), width, height, image.GetFormat(), kClampWrap, x, y);
                // With a width of 4, the texel at x 1, y 2 starts at float (2 * 4 + 1) * 4 = 36.
                float* texel = out + (size_t(y) * width + x) * 4;
                texel[0] = color.r;
                texel[1] = color.g;
                texel[2] = color.b;
                texel[3] = color.a;
            }
        // Any other colour space leaves the floats as read.
        if (colorSpace != 1 && colorSpace != 2)
            return;
        // Alpha is left as read, since the colour curves apply to red, green and blue;
        // WriteFloatArrayToImage leaves it alone in the same way.
        for (size_t i = 0; i < size_t(width) * height; ++i)
            for (int c = 0; c < 3; ++c)
                out[i * 4 + c] = DecodeChannel(out[i * 4 + c], colorSpace);
    }

    void WriteFloatArrayToImage(const float* in, const ImageReference& image, TextureColorSpace colorSpace)
    {
        // A colour space other than 0, 1 or 2 leaves the image's pixels untouched; 0 writes the
        // floats without encoding them.
        if (colorSpace != 0 && colorSpace != 1 && colorSpace != 2)
            return;
        const int width = image.GetWidth(), height = image.GetHeight();
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const float* texel = in + (size_t(y) * width + x) * 4;
                ColorRGBAf color(texel[0], texel[1], texel[2], texel[3]);
                if (colorSpace != 0)
                {
                    color.r = EncodeChannel(color.r, colorSpace);
                    color.g = EncodeChannel(color.g, colorSpace);
                    color.b = EncodeChannel(color.b, colorSpace);
                }
                SetImagePixel(image, x, y, kClampWrap, color);
            }
    }
}

Cubemap::Cubemap(MemLabelId label, ObjectCreationMode mode)
    : Texture2D(label, mode)
    , m_SourceTextures(kFaceCount)
{
}

Cubemap::~Cubemap() {}

// The image count passed in is ignored: a cube has six. Both sizes are checked before the base
// class is called, and the dimension becomes a cube once the base has accepted the texture.
bool Cubemap::InitTexture(int width, int height, TextureFormat format, int flags, int, intptr_t nativeTex)
{
    if (!IsCubemapPowerOfTwo(width) || !IsCubemapPowerOfTwo(height))
    {
        ErrorStringWithInstanceID("Texture has non-power of two size", GetInstanceID());
        return false;
    }
    if (width != height)
    {
        ErrorStringWithInstanceID("Cubemap faces must be square", GetInstanceID());
        return false;
    }
    if (!Texture2D::InitTexture(width, width, format, flags, kFaceCount, nativeTex))
        return false;
    m_TextureDimension = kTexDimCUBE;
    return true;
}

// Sends all faces and mips to the device in one call. Without a device it returns quietly and
// m_TextureUploaded stays as it was, so the first real upload still creates the texture.
void Cubemap::UploadTexture(bool forceFullUpload)
{
    if (GetGLWidth() != GetGLHeight() || m_TexData == nullptr || m_TexData->GetImageCount() != kFaceCount)
    {
        ErrorString("GetGLWidth() != GetGLHeight() || GetImageCount() != 6");
        return;
    }
    GfxDevice* devicePointer = GetUncheckedGfxDevice();
    if (devicePointer == nullptr)
        return;
    GfxDevice& device = *devicePointer;
    // Comes before any pointer into m_TexData is taken, so the pointers below belong to the data
    // that is uploaded.
    UnshareTextureData();

    const uint8_t* data = m_TexData->GetData();
    int totalSize = int(m_TexData->GetImagesSize());
    int faceSize = m_TexData->GetImageSize();
    TextureFormat format = m_TexData->GetFormat();
    uint8_t* decompressed = nullptr;
    if (IsCubemapCrunchedFormat(format))
    {
        // A crunched cube stores one stream for all faces; its size is the per-image field.
        int size = m_TexData->GetImageSize();
        decompressed = DecompressCrunch(data, size, format, CountMipmaps(), GetGLWidth(), GetGLHeight(), kFaceCount);
        if (decompressed == nullptr)
        {
            ErrorStringWithInstanceID("Decrunching failed.", GetInstanceID());
            return;
        }
        data = decompressed;
        totalSize = size;
        faceSize = size / kFaceCount;
    }

    // The device's reference, given back through ReleaseSharedTextureData once it is done.
    m_TexData->AddRef();
    // The create flag goes along on the first upload or when forced; other uploads leave it out.
    unsigned flags = (forceFullUpload || !m_TextureUploaded) ? unsigned(kUploadTextureShared | kUploadTextureCreate) : unsigned(kUploadTextureShared);
    // The expanded faces are freed below, before a render thread reads them: the device copies them.
    if (decompressed != nullptr)
        flags &= ~unsigned(kUploadTextureShared);
    device.UploadTextureCube(m_TexID, data, totalSize, faceSize, GetGLWidth(), format, CountMipmaps(), flags, GetActiveTextureColorSpace());
    device.ReleaseSharedTextureData(m_TexData);

    AddTextureToIDMap(m_TexID, this);
    // Set before ApplySettings so that the clamp is part of what gets applied; any other wrap mode
    // chosen for the texture is overwritten at each upload.
    m_TextureSettings.m_WrapMode = kClampWrap;
    ApplySettings();
    m_TextureUploaded = true;
    device.SetTextureName(m_TexID, GetName());
    // A texture that scripts can't read needs no CPU copy after the upload. The device took its
    // own reference above, so letting go here doesn't pull the data from under it.
    if (!m_IsReadable)
        ReleaseStorage();
    if (decompressed != nullptr)
        ORLIM_FREE(kMemTempAlloc, decompressed);
}

void Cubemap::RebuildMipMap()
{
    if (!HasMipMap())
        return;
    const TextureFormat format = m_TexData != nullptr ? m_TexData->GetFormat() : kTexFormatARGB32;
    if (IsBlockTextureFormat(format))
    {
        ErrorStringWithInstanceID("Rebuilding mipmaps of compressed textures is not supported", GetInstanceID());
        return;
    }
    if (m_TexData == nullptr || m_TexData->GetImageCount() != kFaceCount)
    {
        ErrorStringWithInstanceID("Cubemap must have 6 faces", GetInstanceID());
        return;
    }
    // Each face's chain is rebuilt as a square: stored faces of another shape would be
    // written past their own bytes.
    if (!HasSquareFaces())
        return;
    UnshareTextureData();
    const int size = m_TexData->GetWidth();
    // Each image holds a face's whole mip chain, so faces lie one image size apart. For 32 x 32
    // texels of 4 bytes a chain takes 5460 bytes and face 2 starts at byte 10920.
    for (int face = 0; face < kFaceCount; ++face)
        CreateMipMap(m_TexData->GetData() + size_t(face) * size_t(m_TexData->GetImageSize()), size, size, 1, format);
}

// Absent data counts as square and logs nothing; callers test m_TexData themselves.
bool Cubemap::HasSquareFaces() const
{
    if (m_TexData == nullptr || m_TexData->GetWidth() == m_TexData->GetHeight())
        return true;
    ErrorStringWithInstanceID("Cubemap faces must be square", GetInstanceID());
    return false;
}

// Reads one face level into a surface already initialized to that level's size. A size mismatch
// returns false before anything is written, as the float loop would otherwise run past the
// surface.
bool Cubemap::DecodeFace(int face, int level, CImageSurface& surface)
{
    ImageReference image;
    if (!GetWriteImageReference(&image, face, level) || image.GetWidth() != surface.m_Width || image.GetHeight() != surface.m_Height)
        return false;
    ConvertImageToFloatArray(image, surface.m_ImgData, GetStoredColorSpace());
    return true;
}

// Counterpart of DecodeFace: encodes with the same stored colour space, so a surface that wasn't
// changed returns to about the same pixels.
bool Cubemap::EncodeFace(int face, int level, const CImageSurface& surface)
{
    ImageReference image;
    if (!GetWriteImageReference(&image, face, level))
        return false;
    if (image.GetWidth() != surface.m_Width || image.GetHeight() != surface.m_Height)
        return false;
    WriteFloatArrayToImage(surface.m_ImgData, image, GetStoredColorSpace());
    return true;
}

// Blends the borders of neighbouring faces so that seams don't show, one mip level at a time and
// each level from its own pixels. A width of 0 or a texture without mips is left alone.
void Cubemap::FixupEdges(int width)
{
    UnshareTextureData();
    if (width == 0 || !HasMipMap() || m_TexData == nullptr)
        return;
    if (!HasSquareFaces())
        return;
    int size = GetDataWidth();
    // The size is halved in step with the mips and stops at 1, because DecodeFace refuses a
    // surface that differs from the stored level.
    for (int level = 0; level < CountMipmaps(); ++level, size = std::max(1, size / 2))
    {
        CImageSurface faces[kFaceCount];
        bool obtained[kFaceCount] = {};
        // Faces that cannot be fetched stay zero: the fix-up always sees six faces of one size.
        for (CImageSurface& surface : faces)
            surface.Init(size, size, 4);
        for (int face = 0; face < kFaceCount; ++face)
        {
            obtained[face] = DecodeFace(face, level, faces[face]);
            if (!obtained[face])
            {
                ErrorStringWithInstanceID(kCantDrawIntoCubemap, GetInstanceID());
                break;
            }
        }
        FixupCubeEdges(faces, kCubemapFixupPullHermite, width);
        // Writes back just the faces that were read. If face 2 fails, faces 0 and 1 are stored,
        // while 2 to 5 keep their pixels instead of being overwritten with zeros.
        for (int face = 0; face < kFaceCount; ++face)
            if (obtained[face])
                EncodeFace(face, level, faces[face]);
    }
}

// Filters level 0 into a full mip chain of increasing blur and stores it over the existing levels,
// level 0 included. The source is decoded to separate surfaces first, so writing the results can't
// disturb the input.
void Cubemap::Convolve(bool glossy, int fixupWidth, int fixupLevelCount, int coneCount, float power, float scale,
                       CubemapProgressFunc* progress, void* progressData)
{
    UnshareTextureData();
    if (!HasMipMap() || m_TexData == nullptr || !HasSquareFaces())
        return;
    // The chain below has a fixed number of levels; mips beyond it are neither computed nor
    // written.
    const int levels = std::min(CountMipmaps(), int(kCubemapMaxMipLevels));
    const int size = GetDataWidth();
    CImageSurface source[kFaceCount];
    for (CImageSurface& surface : source)
        surface.Init(size, size, 4);
    for (int face = 0; face < kFaceCount; ++face)
    {
        if (!DecodeFace(face, 0, source[face]))
        {
            ErrorStringWithInstanceID(kCantDrawIntoCubemap, GetInstanceID());
            break;
        }
    }
    CImageSurface chain[kCubemapMaxMipLevels][kFaceCount];
    for (int level = 0, levelSize = size; level < levels; ++level, levelSize = std::max(1, levelSize / 2))
        for (int face = 0; face < kFaceCount; ++face)
            chain[level][face].Init(levelSize, levelSize, 4);

    CubemapgenOptions options;
    options.filterType = kCubemapFilterGaussian;
    const int cones = std::max(0, std::min(coneCount, int(kCubemapMaxMipLevels)));
    // Spreads the cones evenly from 0 to 1, both ends included; a single cone avoids dividing by
    // zero.
    const float step = cones >= 2 ? 1.0f / float(cones - 1) : 1.0f;
    // Power bends the spread towards narrow cones when above 1. Five cones give 0, 45, 90, 135 and
    // 180 degrees with power 1, and 0, 11.25, 45, 101.25 and 180 with power 2. Without glossy each
    // angle is 0.
    for (int i = 0; i < cones; ++i)
        options.coneAngles[i] = glossy ? std::pow(float(i) * step, power) * 180.0f : 0.0f;
    options.lightingModel = 0;
    options.fixupType = fixupWidth > 0 ? kCubemapFixupWarp : kCubemapFixupNone;
    options.fixupWidth = fixupWidth;
    // Counts back from the smallest mip: with 8 mips and a level count of 3, the start level is 5.
    options.fixupStartLevel = CountMipmaps() - fixupLevelCount;
    options.kernelLimit = 32;
    // The lower bound keeps a zero or negative scale from dividing by zero or flipping the sign;
    // the result is at most 10.
    options.kernelScale = 1.0f / std::max(0.1f, scale);
    options.useSolidAngleWeighting = true;
    options.progressCallback = progress;
    options.progressData = progressData;
    FilterCubeMapMipChain(source, chain, levels, options);

    // A face that can't be written ends its own level; the next level is still tried.
    for (int level = 0; level < levels; ++level)
        for (int face = 0; face < kFaceCount; ++face)
            if (!EncodeFace(face, level, chain[level][face]))
            {
                ErrorStringWithInstanceID(kCantDrawIntoCubemap, GetInstanceID());
                break;
            }
}

// Bounded by the list's real length rather than kFaceCount, because Transfer loads the list from
// stored data. A face outside it is ignored here and gives an empty reference in GetSourceTexture.
void Cubemap::SetSourceTexture(int face, PPtr<Texture2D> texture)
{
    if (face >= 0 && face < int(m_SourceTextures.size()))
        m_SourceTextures[face] = texture;
}

PPtr<Texture2D> Cubemap::GetSourceTexture(int face) const
{
    return face >= 0 && face < int(m_SourceTextures.size()) ? m_SourceTextures[face] : PPtr<Texture2D>();
}

// The base fields come first and the source list after them; this order is the stored layout, so
// changing it would misread existing data.
template<class TransferFunction>
void Cubemap::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_SourceTextures, "m_SourceTextures");
    transfer.Align();
    if constexpr (TransferFunction::IsReading())
    {
        // Stored cubes are cubes whatever dimension the 2D fields say.
        if (m_TexData != nullptr)
            m_TextureDimension = kTexDimCUBE;
    }
}

ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(Cubemap)
ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(Cubemap)
