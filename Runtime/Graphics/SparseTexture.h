#pragma once

// A 2D texture whose storage the device commits tile by tile: created at its full size
// and mip count without pixels, then tiles of single levels are uploaded or released.
// It keeps nothing on the CPU and is not restored after device loss.

#include "Runtime/Graphics/Texture.h"
#include "Runtime/Math/Color.h"

class SparseTexture : public Texture
{
    ORLIM_DECLARE_OBJECT_CLASS(SparseTexture, Texture, 171)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    SparseTexture(MemLabelId label, ObjectCreationMode mode);
    ~SparseTexture() override;
    void ThreadedCleanup() { DeleteGfxTexture(); }
    void MainThreadCleanup() override;
    void Reset() override;

    TextureDimension GetDimension() const override { return kTexDim2D; }
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    bool HasMipMap() const override { return m_MipCount > 1; }
    int CountMipmaps() const override { return m_MipCount; }
    bool ExtractImage(ImageReference*, int = 0) const override { return false; }
    void UnloadFromGfxDevice(bool) override { DeleteGfxTexture(); }
    void UploadToGfxDevice() override {}

    // A mip count of -1 asks for the full chain.
    bool InitTexture(int width, int height, TextureFormat format, int mipCount, bool linear);
    // Null bytes release the tile.
    void UploadTile(int tileX, int tileY, int mipLevel, const uint8_t* bytes, int byteCount);
    void UploadTileColor32(int tileX, int tileY, int mipLevel, const ColorRGBA32* colors, int count);
    bool TileUploadErrorCheck(int tileX, int tileY, int mipLevel) const;
    void GetUploadTileSize(int mipLevel, int& outWidth, int& outHeight) const;

    TextureFormat GetTextureFormat() const { return m_Format; }
    int GetTileWidth() const { return m_TileWidth; }
    int GetTileHeight() const { return m_TileHeight; }
    bool IsCreated() const { return m_Created; }

    void DeleteGfxTexture();

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    int m_Width;
    int m_Height;
    int m_MipCount;
    int m_TileWidth;
    int m_TileHeight;
    TextureFormat m_Format;
    bool m_Created;
};
