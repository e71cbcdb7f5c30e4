/*
 * Creates a device texture without pixels, then fills or releases it one tile at a time.
 * InitTexture validates the request, replaces an earlier device texture and learns the tile size
 * from the device; uploads are refused until it has succeeded. UploadTileColor32 converts colours
 * to the texture's format where needed and passes them on to UploadTile, and both start with
 * TileUploadErrorCheck. m_Created records whether m_TexID stands for a device texture, and
 * DeleteGfxTexture clears it.
 */
#include "Runtime/Graphics/SparseTexture.h"

#include <algorithm>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(SparseTexture, false)

void RegisterClass_SparseTexture()
{
    RegisterInitializeClassCallback(SparseTexture::GetClassIDStatic(), &SparseTexture::RegisterClass, nullptr, nullptr, nullptr);
}

namespace
{
    const int kMaxSparseSide = 16384;
    const char* const kNotEnoughTileData = "Not enough data passed for sparse texture tile upload";

    int TileCount(int size, int tile)
    {
        // Rounds up, so a partly covered tile counts: 1000 pixels in tiles of 256 give (1000 +
        // 255) / 256 = 4. A tile size of 0 gives no tiles, and TileUploadErrorCheck then refuses
        // every index.
        return tile > 0 ? (size + tile - 1) / tile : 0;
    }
}

// The 1x1 tile and single level only hold the place until InitTexture sets real values; m_Created
// blocks uploads until then.
SparseTexture::SparseTexture(MemLabelId label, ObjectCreationMode mode)
    : Texture(label, mode)
    , m_Width(0)
    , m_Height(0)
    , m_MipCount(1)
    , m_TileWidth(1)
    , m_TileHeight(1)
    , m_Format(kTexFormatARGB32)
    , m_Created(false)
{
}

SparseTexture::~SparseTexture()
{
    DeleteGfxTexture();
}

void SparseTexture::MainThreadCleanup()
{
    DeleteGfxTexture();
    Super::MainThreadCleanup();
}

void SparseTexture::Reset()
{
    Super::Reset();
    // Apart from what the base class resets, only the sampling settings change; the size, the
    // format and the device texture stay.
    m_TextureSettings.Reset();
}

void SparseTexture::DeleteGfxTexture()
{
    // With the device already gone there is nothing to delete, but the flag is still cleared. That
    // makes repeated calls harmless, as when cleanup and then the destructor come here.
    if (m_Created)
        if (GfxDevice* device = GetUncheckedGfxDevice())
            device->DeleteTexture(m_TexID);
    m_Created = false;
}

bool SparseTexture::InitTexture(int width, int height, TextureFormat format, int mipCount, bool linear)
{
    // This test has to precede the capability lookup below, which uses the format as an array
    // index.
    if (!IsValidTextureFormat(format))
    {
        ErrorString("Invalid texture format for SparseTexture");
        return false;
    }
    if (gGraphicsCaps.hasSparseTextures == 0)
    {
        ErrorString("Sparse textures are not supported");
        return false;
    }
    if (width < 1 || width > kMaxSparseSide || height < 1 || height > kMaxSparseSide)
    {
        ErrorString("SparseTexture has out of range width / height");
        return false;
    }
    if (!gGraphicsCaps.supportsTextureFormat[format])
    {
        ErrorString("SparseTexture format is not supported on this platform");
        return false;
    }
    GfxDevice* device = GetUncheckedGfxDevice();
    if (device == nullptr)
        return false;
    const int full = CalculateMipMapCount3D(width, height, 1);
    // Anything but -1 is clamped to the chain the size allows: 1024x512 has 11 levels, so 20
    // becomes 11 and 0 becomes 1.
    mipCount = mipCount == -1 ? full : std::max(1, std::min(mipCount, full));
    // The old texture goes only after every check has passed, so a refused request leaves it
    // usable. The new one is created under the same m_TexID.
    DeleteGfxTexture();
    m_ColorSpace = linear ? kTexColorSpaceLinear : kTexColorSpaceSRGB;
    m_Width = width;
    m_Height = height;
    m_MipCount = mipCount;
    m_Format = format;
    m_Created = true;
    const GfxDevice::SparseTextureInfo tiles = device->CreateSparseTexture(m_TexID, width, height, format, mipCount, GetActiveTextureColorSpace());
    AddTextureToIDMap(m_TexID, this);
    ApplySettings();
    // The device decides the tile size; the index checks and the upload sizes are computed from it
    // from now on.
    m_TileWidth = tiles.tileWidth;
    m_TileHeight = tiles.tileHeight;
    return true;
}

void SparseTexture::GetUploadTileSize(int mipLevel, int& outWidth, int& outHeight) const
{
    // A level can be smaller than a tile: with tiles 128 wide, level 4 of a 1024-wide texture is
    // 64 wide, so the caller supplies 64 pixels per row there.
    outWidth = std::min(m_TileWidth, CalculateMipLevelSide(m_Width, mipLevel));
    outHeight = std::min(m_TileHeight, CalculateMipLevelSide(m_Height, mipLevel));
}

bool SparseTexture::TileUploadErrorCheck(int tileX, int tileY, int mipLevel) const
{
    // Fails without a message, unlike the checks below; InitTexture reports the missing support.
    if (gGraphicsCaps.hasSparseTextures == 0)
        return false;
    if (!m_Created)
    {
        ErrorStringWithInstanceID("Uploading sparse texture tile before the texture is initialized!", GetInstanceID());
        return false;
    }
    if (mipLevel < 0 || mipLevel >= m_MipCount)
    {
        ErrorStringWithInstanceID("Invalid mip level for sparse texture tile upload", GetInstanceID());
        return false;
    }
    // The tile grid of level 0 holds on every level, also where a level is smaller than a tile.
    if (tileX < 0 || tileX >= TileCount(m_Width, m_TileWidth))
    {
        ErrorStringWithInstanceID("Invalid tile X index for sparse texture tile upload", GetInstanceID());
        return false;
    }
    if (tileY < 0 || tileY >= TileCount(m_Height, m_TileHeight))
    {
        ErrorStringWithInstanceID("Invalid tile Y index for sparse texture tile upload", GetInstanceID());
        return false;
    }
    return true;
}

void SparseTexture::UploadTile(int tileX, int tileY, int mipLevel, const uint8_t* bytes, int byteCount)
{
    if (!TileUploadErrorCheck(tileX, tileY, mipLevel))
        return;
    int tileWidth, tileHeight;
    GetUploadTileSize(mipLevel, tileWidth, tileHeight);
    const int size = CalculateImageSize(tileWidth, tileHeight, m_Format);
    // Null bytes release the tile and need no size. A buffer larger than the tile is accepted.
    if (bytes != nullptr && byteCount < size)
    {
        ErrorStringWithInstanceID(kNotEnoughTileData, GetInstanceID());
        return;
    }
    // The last argument is the bytes per line of pixels: a 256x256 RGBA32 tile has 262144 / 256 =
    // 1024. For block formats it is an average over the lines of a block, so a DXT1 tile of that
    // size passes 32768 / 256 = 128.
    GetGfxDevice().UploadSparseTextureTile(m_TexID, tileX, tileY, mipLevel, bytes, byteCount, tileHeight > 0 ? size / tileHeight : 0);
}

void SparseTexture::UploadTileColor32(int tileX, int tileY, int mipLevel, const ColorRGBA32* colors, int count)
{
    if (!TileUploadErrorCheck(tileX, tileY, mipLevel))
        return;
    // The conversion below writes single pixels, which a block format does not store.
    if (IsBlockTextureFormat(m_Format))
    {
        ErrorStringWithInstanceID("Can't upload color data into a compressed sparse texture", GetInstanceID());
        return;
    }
    int tileWidth, tileHeight;
    GetUploadTileSize(mipLevel, tileWidth, tileHeight);
    const int rowBytes = CalculateImageSize(tileWidth, 1, m_Format);
    if (colors == nullptr)
    {
        // A release goes straight to the device before count is looked at, so count may be 0 here.
        GetGfxDevice().UploadSparseTextureTile(m_TexID, tileX, tileY, mipLevel, nullptr, 0, rowBytes);
        return;
    }
    if (count < tileWidth * tileHeight)
    {
        ErrorStringWithInstanceID(kNotEnoughTileData, GetInstanceID());
        return;
    }
    if (m_Format == kTexFormatRGBA32)
    {
        // The colours already have this format's layout and need no temporary copy.
        UploadTile(tileX, tileY, mipLevel, reinterpret_cast<const uint8_t*>(colors), count * 4);
        return;
    }
    const int size = rowBytes * tileHeight;
    // The buffer holds tightly packed rows of rowBytes and lives until UploadTile returns. An
    // early return added before the free would leak it.
    uint8_t* converted = static_cast<uint8_t*>(ORLIM_MALLOC(kMemTempAlloc, size_t(size)));
    const ImageReference source(tileWidth, tileHeight, tileWidth * 4, kTexFormatRGBA32, const_cast<ColorRGBA32*>(colors));
    ImageReference destination(tileWidth, tileHeight, rowBytes, m_Format, converted);
    destination.BlitImage(source);
    UploadTile(tileX, tileY, mipLevel, converted, size);
    ORLIM_FREE(kMemTempAlloc, converted);
}

template<class TransferFunction>
void SparseTexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The enum travels as an int that starts at the current value, so a write stores it and a read
    // copies it back at the end.
    int colorSpace = m_ColorSpace;
    transfer.Transfer(m_Width, "m_Width");
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_MipCount, "m_MipCount");
    transfer.Transfer(m_Format, "m_Format");
    transfer.Transfer(colorSpace, "m_ColorSpace");
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    // Values only: the device texture is made by InitTexture, never by a read.
    if constexpr (TransferFunction::IsReading())
        m_ColorSpace = TextureColorSpace(colorSpace);
}

ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(SparseTexture)
ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(SparseTexture)
