#pragma once

// A texture whose pixels are made on the processor every frame, by the movie decoder or
// a camera: a 32-bit image buffer sized for the video and fitted into the device
// texture, Y'CbCr frames converted into it through integer tables, and uploads of the
// buffer alone. Every live video texture is listed so the audio module can update,
// pause, stop, suspend and resume them together.

#include <cstdint>
#include "Runtime/Graphics/Texture.h"

// One planar 4:2:0 frame from the movie decoder.
struct YuvFrame
{
    const uint8_t* y;
    const uint8_t* u;
    const uint8_t* v;
    int width;
    int height;
    int yStride;
    int uvStride;
    int offsetX;
    int offsetY;
    int uvStep;
};

class BaseVideoTexture : public Texture
{
    ORLIM_DECLARE_OBJECT_CLASS(BaseVideoTexture, Texture, 237)
public:
    BaseVideoTexture(MemLabelId label, ObjectCreationMode mode);
    ~BaseVideoTexture() override;

    void MainThreadCleanup() override;
    int GetRuntimeMemorySize() const override;

    TextureDimension GetDimension() const override { return kTexDim2D; }
    bool ExtractImage(ImageReference* image, int imageIndex = 0) const override;
    int GetDataWidth() const override { return m_DataWidth; }
    int GetDataHeight() const override { return m_DataHeight; }
    bool HasMipMap() const override { return false; }
    int CountMipmaps() const override { return 1; }
    void UnloadFromGfxDevice(bool) override {}
    void UploadToGfxDevice() override {}

    virtual void InitVideoMemory(int width, int height);
    virtual void ReleaseVideoMemory();
    virtual uint32_t* GetImageBuffer() const { return m_ImageBuffer; }
    virtual void Update() = 0;
    virtual void Play() { m_IsPlaying = true; }
    virtual void Pause() { m_IsPlaying = false; }
    virtual void Stop() { m_IsPlaying = false; }
    virtual bool IsPlaying() const { return m_IsPlaying; }
    virtual void Suspend() {}
    virtual void Resume() {}
    virtual int GetVideoRotationAngle() const { return 0; }
    virtual bool IsVideoVerticallyMirrored() const { return false; }
    virtual TextureFormat GetBufferTextureFormat() const { return kTexFormatARGB32; }

    void CreateGfxTextureAndUploadData(bool uploadImage);
    void UploadGfxTextureBuffer(const uint32_t* pixels);
    void UploadTextureData();
    void YuvToRgb(const YuvFrame& frame);
    void YUYVToRGBA(const uint8_t* source);
    void YUYVToRGBA(const uint8_t* source, int sourceStride);

    int GetTextureWidth() const { return m_TextureWidth; }
    int GetTextureHeight() const { return m_TextureHeight; }
    int GetBufferWidth() const { return m_BufferWidth; }
    int GetBufferHeight() const { return m_BufferHeight; }
    bool DidUpdateThisFrame() const { return m_DidUpdateThisFrame; }
    bool IsReadable() const { return m_IsReadable; }

    // Over every live video texture, in creation order.
    static void UpdateVideoTextures();
    static void PauseVideoTextures();
    static void StopVideoTextures();
    static void SuspendVideoTextures();
    static void ResumeVideoTextures();

protected:
    TextureColorSpace DeviceColorSpace() const;

    uint32_t* m_ImageBuffer;
    int m_DataWidth;
    int m_DataHeight;
    int m_TextureWidth;
    int m_TextureHeight;
    int m_BufferWidth;
    int m_BufferHeight;
    bool m_IsPlaying;
    bool m_DidUpdateThisFrame;
    bool m_IsReadable;
};
