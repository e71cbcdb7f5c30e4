/*
 * Keeps the texels of a volume in one main-memory buffer and mirrors them to a device texture
 * where volumes are supported. InitTexture and the reading half of Transfer give the object its
 * pixels; both get the byte count from VolumeChainSize, which LevelOffset also uses, so the stored
 * sides, format and mip flag must describe m_Data exactly. The pixel setters change the buffer
 * alone, and UpdateImageData or UploadTexture must follow before the device sees the change.
 * m_TextureUploaded records whether a device texture exists and decides between creating and
 * updating it.
 */
#include "Runtime/Graphics/Texture3D.h"

#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/ImageOperations.h"
#include "Runtime/Graphics/ImagePixelAccess.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(Texture3D, false)

void RegisterClass_Texture3D()
{
    RegisterInitializeClassCallback(Texture3D::GetClassIDStatic(), &Texture3D::RegisterClass, nullptr, nullptr, nullptr);
}

namespace
{
    const int kMaxVolumeSide = 1024;

    // A power of two has a single set bit, which subtracting one clears: 64 & 63 is 0, while 96 &
    // 95 is 64. Zero passes too, so a volume with an empty side is not refused here.
    bool IsVolumePowerOfTwoOrZero(int n)
    {
        return (n & (n - 1)) == 0;
    }

    // Alpha8 to BGR24 and Alpha16: the uncompressed formats a volume may hold.
    bool IsValidVolumeFormat(TextureFormat format)
    {
        // VolumeChainSize multiplies texels by whole bytes per texel, which holds for formats
        // without blocks; a compressed format let through here would get wrong sizes and offsets.
        return format >= kTexFormatAlpha8 && format <= 9 && IsValidTextureFormat(format);
    }

    // The bytes of the chain, in 64 bits so stored sizes cannot wrap.
    uint64_t VolumeChainSize(int width, int height, int depth, TextureFormat format, int levels)
    {
        const uint64_t bpp = uint64_t(GetBytesFromTextureFormat(format));
        uint64_t size = 0;
        // With 4-byte texels and levels of 4, 2 and 1 texels a side the sum is 256 + 32 + 4 = 292
        // bytes. Zero levels give 0, which LevelOffset relies on for level 0.
        for (int i = 0; i < levels; ++i)
            size += bpp * uint64_t(CalculateMipLevelSide(width, i)) * uint64_t(CalculateMipLevelSide(height, i)) * uint64_t(CalculateMipLevelSide(depth, i));
        return size;
    }
}

Texture3D::Texture3D(MemLabelId label, ObjectCreationMode mode)
    : Texture(label, mode)
    , m_Width(0)
    , m_Height(0)
    , m_Depth(0)
    , m_Format(kTexFormatARGB32)
    , m_Data(nullptr)
    , m_DataSize(0)
    , m_TextureUploaded(false)
{
    m_MipMap = false;
}

Texture3D::~Texture3D()
{
    DestroyTexture();
}

// Runs the same release as the destructor. DestroyTexture nulls the pointer and clears the upload
// flag, so running both frees nothing twice.
void Texture3D::ThreadedCleanup()
{
    DestroyTexture();
}

void Texture3D::MainThreadCleanup()
{
    DeleteGfxTexture();
    Super::MainThreadCleanup();
}

void Texture3D::Reset()
{
    Super::Reset();
    m_TextureSettings.Reset();
}

void Texture3D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Without pixels there is nothing the device could be given.
    if (m_Data == nullptr)
        return;
    UploadTexture(false);
}

// Derived from the current sides on each call, so m_Width, m_Height, m_Depth and m_MipMap must be
// set before a chain size is computed from it.
int Texture3D::CountMipmaps() const
{
    return m_MipMap ? CalculateMipMapCount3D(m_Width, m_Height, m_Depth) : 1;
}

void Texture3D::DeleteGfxTexture()
{
    if (m_TextureUploaded)
        if (GfxDevice* device = GetUncheckedGfxDevice())
            device->DeleteTexture(m_TexID);
    m_TextureUploaded = false;
}

// Leaves the sides, format and mip flag alone: Transfer calls this after it has read the new ones
// and still needs them.
void Texture3D::DestroyTexture()
{
    if (m_Data != nullptr)
        ORLIM_FREE(kMemTexture, m_Data);
    m_Data = nullptr;
    m_DataSize = 0;
    DeleteGfxTexture();
}

void Texture3D::UnloadFromGfxDevice(bool)
{
    DeleteGfxTexture();
}

uint8_t* Texture3D::AllocateTextureData(uint32_t byteSize, TextureFormat format, bool initialize) const
{
    const size_t total = size_t(byteSize) + size_t(GetBytesFromTextureFormat(format));
    uint8_t* data = static_cast<uint8_t*>(malloc_internal(total, 32, kMemTexture, kAllocReturnNullOnFailure, "", __LINE__));
    if (data != nullptr && initialize)
        std::memset(data, 0xCD, total);
    return data;
}

bool Texture3D::InitTexture(int width, int height, int depth, TextureFormat format, bool mipMap)
{
    if (!IsVolumePowerOfTwoOrZero(width) || !IsVolumePowerOfTwoOrZero(height) || !IsVolumePowerOfTwoOrZero(depth))
    {
        ErrorStringWithInstanceID("Texture3D has non-power of two size", GetInstanceID());
        return false;
    }
    if (!IsValidVolumeFormat(format))
    {
        ErrorStringWithInstanceID("Invalid texture format for Texture3D", GetInstanceID());
        return false;
    }
    // As unsigned, a negative side becomes a number far above the limit, so one comparison guards
    // both ends; 1024 itself is accepted.
    if (unsigned(width) > unsigned(kMaxVolumeSide) || unsigned(height) > unsigned(kMaxVolumeSide) || unsigned(depth) > unsigned(kMaxVolumeSide))
    {
        ErrorStringWithInstanceID("Texture3D has out of range width / height / depth", GetInstanceID());
        return false;
    }
    m_Width = width;
    m_Height = height;
    m_Depth = depth;
    m_Format = format;
    m_MipMap = mipMap;
    const uint64_t size = VolumeChainSize(width, height, depth, format, CountMipmaps());
    // 1024 cubed float texels do not fit the stored 32-bit size.
    if (size > uint64_t(UINT32_MAX) - 16)
        return false;
    uint8_t* data = AllocateTextureData(uint32_t(size), format, true);
    if (data == nullptr)
        return false;
    // Must come before the assignments below, since it frees m_Data and zeroes m_DataSize. It also
    // drops the device texture, whose size may differ, so the next upload creates one.
    DestroyTexture();
    m_Data = data;
    m_DataSize = uint32_t(size);
    m_TexelSizeX = width > 0 ? 1.0f / float(width) : 0.0f;
    m_TexelSizeY = height > 0 ? 1.0f / float(height) : 0.0f;
    return true;
}

void Texture3D::UploadTexture(bool forceCreate)
{
    if (!gGraphicsCaps.has3DTexture || m_Data == nullptr)
        return;
    GfxDevice* device = GetUncheckedGfxDevice();
    if (device == nullptr)
        return;
    // Flag 0x1 stays clear: the device copies the pixels before this returns.
    const unsigned flags = (forceCreate || !m_TextureUploaded) ? unsigned(kUploadTextureCreate) : 0u;
    // The device gets the whole chain in one call, so the level count has to be the one m_Data was
    // sized with.
    device->UploadTexture3D(m_TexID, m_Data, int(m_DataSize), m_Width, m_Height, m_Depth, m_Format, CountMipmaps(), flags);
    AddTextureToIDMap(m_TexID, this);
    ApplySettings();
    device->SetTextureName(m_TexID, GetName());
    m_TextureUploaded = true;
}

void Texture3D::UpdateImageData(bool rebuildMipMaps)
{
    if (rebuildMipMaps)
        RebuildMipMap();
    UploadTexture(false);
}

void Texture3D::RebuildMipMap()
{
    if (!m_MipMap || m_Data == nullptr)
        return;
    if (IsBlockTextureFormat(m_Format))
    {
        ErrorStringWithInstanceID("Rebuilding mipmaps of compressed textures is not supported", GetInstanceID());
        return;
    }
    // Level 0 is the source; anything written to the smaller levels with SetPixels is replaced.
    CreateMipMap(m_Data, m_Width, m_Height, m_Depth, m_Format);
}

bool Texture3D::CheckLevel(int mipLevel) const
{
    // Tested apart from the level range, because a load that could not get memory leaves the sides
    // set but m_Data null.
    if (m_Data == nullptr)
    {
        ErrorStringWithInstanceID("Texture has no data", GetInstanceID());
        return false;
    }
    if (mipLevel < 0 || mipLevel >= CountMipmaps())
    {
        ErrorStringWithInstanceID("Invalid mip level", GetInstanceID());
        return false;
    }
    return true;
}

size_t Texture3D::LevelOffset(int mipLevel) const
{
    // The level index is passed as the count, which sums the levels before it: in a chain of 256,
    // 32 and 4 bytes, level 2 starts at 288.
    return size_t(VolumeChainSize(m_Width, m_Height, m_Depth, m_Format, mipLevel));
}

void Texture3D::LevelSize(int mipLevel, int& width, int& height, int& depth) const
{
    width = CalculateMipLevelSide(m_Width, mipLevel);
    height = CalculateMipLevelSide(m_Height, mipLevel);
    depth = CalculateMipLevelSide(m_Depth, mipLevel);
}

void Texture3D::SetPixels(int pixelCount, const ColorRGBAf* pixels, int mipLevel)
{
    if (pixelCount == 0 || pixels == nullptr || !CheckLevel(mipLevel))
        return;
    int w, h, d;
    LevelSize(mipLevel, w, h, d);
    // The rows of all slices are stacked, so texel (x, y, z) sits in row z * h + y; a level of
    // 8x8x8 is written as an image 8 wide and 64 high.
    SetImagePixelBlock(m_Data + LevelOffset(mipLevel), w, h * d, m_Format, 0, 0, w, h * d, pixelCount, pixels);
}

void Texture3D::SetPixels32(int pixelCount, const ColorRGBA32* pixels, int mipLevel)
{
    if (pixelCount == 0 || pixels == nullptr || !CheckLevel(mipLevel))
        return;
    int w, h, d;
    LevelSize(mipLevel, w, h, d);
    // The blit takes w * h * d pixels from the array whatever its length, so a differing count has
    // to stop here. The product is formed in 64 bits.
    if (int64_t(pixelCount) != int64_t(w) * h * d)
    {
        ErrorStringWithInstanceID("SetPixels32 called with invalid number of pixels in the array", GetInstanceID());
        return;
    }
    const ImageReference source(w, h * d, w * 4, kTexFormatRGBA32, const_cast<ColorRGBA32*>(pixels));
    ImageReference level(w, h * d, w * GetBytesFromTextureFormat(m_Format), m_Format, m_Data + LevelOffset(mipLevel));
    level.BlitImage(source);
}

void Texture3D::GetPixels(ColorRGBAf* output, int mipLevel) const
{
    // No count is passed, so the caller must provide room for w * h * d colours of the chosen
    // level.
    if (output == nullptr || !CheckLevel(mipLevel))
        return;
    int w, h, d;
    LevelSize(mipLevel, w, h, d);
    GetImagePixelBlock(m_Data + LevelOffset(mipLevel), w, h * d, m_Format, 0, 0, w, h * d, output);
}

void Texture3D::GetPixels32(ColorRGBA32* output, int mipLevel) const
{
    if (output == nullptr || !CheckLevel(mipLevel))
        return;
    int w, h, d;
    LevelSize(mipLevel, w, h, d);
    GetImagePixelBlock(m_Data + LevelOffset(mipLevel), w, h * d, m_Format, 0, 0, w, h * d, output);
}

bool Texture3D::ExtractImage(ImageReference* image, int) const
{
    if (m_Data == nullptr || image == nullptr)
        return false;
    const ImageReference slice(m_Width, m_Height, m_Width * GetBytesFromTextureFormat(m_Format), m_Format, m_Data);
    image->BlitImage(slice, ImageReference::BLIT_BILINEAR_SCALE);
    return true;
}

template<class TransferFunction>
void Texture3D::Transfer(TransferFunction& transfer)
{
    // The order of the calls below is the stored layout, shared by reading and writing, so a field
    // cannot be moved for one direction alone.
    Super::Transfer(transfer);
    transfer.Transfer(m_Width, "m_Width", kNotEditableMask);
    transfer.Transfer(m_Height, "m_Height", kNotEditableMask);
    transfer.Transfer(m_Depth, "m_Depth", kNotEditableMask);
    transfer.Transfer(m_Format, "m_Format");
    transfer.Transfer(m_MipMap, "m_MipMap", kNotEditableMask);
    transfer.Align();
    // A read fills this local and drops it: m_DataSize has to keep matching m_Data, and the byte
    // count stored with the pixels decides the new size.
    uint32_t dataSize = m_DataSize;
    transfer.Transfer(dataSize, "m_DataSize", kNotEditableMask);
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");

    if constexpr (!TransferFunction::IsReading())
    {
        unsigned byteCount = m_DataSize;
        transfer.TransferTypeless(&byteCount, "image data");
        transfer.TransferTypelessData(byteCount, m_Data);
    }
    else
    {
        unsigned byteCount = 0;
        transfer.TransferTypeless(&byteCount, "image data");
        if constexpr (TransferFunction::IsSafeBinaryRead())
        {
            if (!transfer.DidReadLastProperty())
                return;
        }
        DestroyTexture();
        // Every pixel access trusts the sizes: bytes that are not exactly the chain the
        // sizes describe leave no pixels (a longer block would only be a large allocation).
        const bool sidesInRange = unsigned(m_Width) <= unsigned(kMaxVolumeSide) && unsigned(m_Height) <= unsigned(kMaxVolumeSide) &&
                                  unsigned(m_Depth) <= unsigned(kMaxVolumeSide);
        const bool validFormat = IsValidVolumeFormat(m_Format);
        // The count must match exactly: a 2x2x2 volume of 4-byte texels with mips takes 32 + 4 =
        // 36 bytes, and 35 or 37 are both refused. The range and format tests come first, so the
        // size is computed from checked values.
        if (!sidesInRange || !validFormat || VolumeChainSize(m_Width, m_Height, m_Depth, m_Format, CountMipmaps()) != byteCount)
        {
            ErrorStringWithInstanceID(Format("The 3D texture '%s' is corrupt: its %u stored bytes do not hold %dx%dx%d texels in format %d%s. "
                                             "It was left without pixels.",
                                             GetName(), byteCount, m_Width, m_Height, m_Depth, int(m_Format), m_MipMap ? " with mip maps" : ""),
                                      GetInstanceID());
            m_Width = m_Height = m_Depth = 0;
            transfer.TransferTypelessData(byteCount, nullptr);
            return;
        }
        m_Data = AllocateTextureData(byteCount, m_Format, false);
        if (m_Data == nullptr)
        {
            transfer.TransferTypelessData(byteCount, nullptr);
            return;
        }
        m_DataSize = byteCount;
        m_TexelSizeX = m_Width > 0 ? 1.0f / float(m_Width) : 0.0f;
        m_TexelSizeY = m_Height > 0 ? 1.0f / float(m_Height) : 0.0f;
        transfer.TransferTypelessData(byteCount, m_Data);
    }
}

ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(Texture3D)
ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(Texture3D)
