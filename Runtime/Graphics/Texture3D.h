#pragma once

// A volume texture: a power-of-two block of texels in an uncompressed format with an
// optional 3D mip chain, in one plain buffer it owns alone. Level i follows level i - 1;
// inside a level, slice z follows slice z - 1. Uploaded only where the device has volumes.

#include "Runtime/Graphics/Texture.h"
#include "Runtime/Math/Color.h"

class Texture3D : public Texture
{
    ORLIM_DECLARE_OBJECT_CLASS(Texture3D, Texture, 117)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    Texture3D(MemLabelId label, ObjectCreationMode mode);
    ~Texture3D() override;
    void ThreadedCleanup();
    void MainThreadCleanup() override;
    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    TextureDimension GetDimension() const override { return kTexDim3D; }
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    int GetDepth() const { return m_Depth; }
    bool HasMipMap() const override { return m_MipMap; }
    int CountMipmaps() const override;
    bool ExtractImage(ImageReference* image, int imageIndex = 0) const override;
    void UnloadFromGfxDevice(bool forceUnloadAll) override;
    void UploadToGfxDevice() override { UploadTexture(true); }
    int GetRuntimeMemorySize() const override { return int(m_DataSize); }

    bool InitTexture(int width, int height, int depth, TextureFormat format, bool mipMap);
    void UploadTexture(bool forceCreate);
    void UpdateImageData(bool rebuildMipMaps);
    void RebuildMipMap();

    // The arrays hold one level: count must be its texel count.
    void SetPixels(int pixelCount, const ColorRGBAf* pixels, int mipLevel);
    void SetPixels32(int pixelCount, const ColorRGBA32* pixels, int mipLevel);
    void GetPixels(ColorRGBAf* output, int mipLevel) const;
    void GetPixels32(ColorRGBA32* output, int mipLevel) const;

    TextureFormat GetTextureFormat() const { return m_Format; }
    const uint8_t* GetImageData() const { return m_Data; }
    uint8_t* GetImageData() { return m_Data; }
    uint32_t GetDataSize() const { return m_DataSize; }
    bool IsTextureUploaded() const { return m_TextureUploaded; }

    void DeleteGfxTexture();
    void DestroyTexture();

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    // Byte size plus one texel of slack, 0xCD-filled when asked; null on failure.
    uint8_t* AllocateTextureData(uint32_t byteSize, TextureFormat format, bool initialize) const;
    bool CheckLevel(int mipLevel) const;
    // Offset and size of a level; its texels seen as a 2D image of width x (height x depth).
    size_t LevelOffset(int mipLevel) const;
    void LevelSize(int mipLevel, int& width, int& height, int& depth) const;

    int m_Width;
    int m_Height;
    int m_Depth;
    TextureFormat m_Format;
    uint8_t* m_Data;
    uint32_t m_DataSize;
    bool m_TextureUploaded;
};
