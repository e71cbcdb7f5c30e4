#pragma once

// The texture asset with one or more 2D images and optional mip chains: its size and
// format rules, the upload to the device (scaled or padded copies when the device
// refuses the size), its life on the device, copy-on-write of its pixel storage,
// Apply, and its stored form. Also the base of cubemaps (six images).

#include "Runtime/Graphics/Texture.h"
#include "Runtime/Math/Color.h"

class GfxDevice;

class Mutex;
class SharedTextureData;
class Texture2D;
// The class name of a reference to a 2D texture, also where the class is only declared.
const char* PPtrClassName(const Texture2D*);

// Flags of InitTexture.
enum Texture2DInitFlags
{
    kTextureInitMipMap = 0x1,
    kTextureInitUploadFlag = 0x8,       // passed to every upload as upload flag 0x4
    kTextureInitNoInitialize = 0x10,    // the new storage's bytes are not preset
    kTextureInitKeepGfxTextures = 0x20, // only the storage is released before re-initialising
    kTextureInitNoStorage = 0x40,       // wraps a native device texture
};

class Texture2D : public Texture
{
    ORLIM_DECLARE_OBJECT_CLASS(Texture2D, Texture, 28)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    Texture2D(MemLabelId label, ObjectCreationMode mode);
    ~Texture2D() override;
    void ThreadedCleanup();

    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AwakeFromLoadThreaded() override {}
    void MainThreadCleanup() override;
    int GetRuntimeMemorySize() const override { return int(sizeof(Texture2D)); }

    TextureDimension GetDimension() const override { return m_TextureDimension; }
    bool ExtractImage(ImageReference* image, int imageIndex = 0) const override;
    TextureID GetUnscaledTextureID() const override { return m_UnscaledTextureUploaded ? m_UnscaledTexID : m_TexID; }
    int GetDataWidth() const override { return m_DataWidth; }
    int GetDataHeight() const override { return m_DataHeight; }
    bool IsNPOTAllowed() const override;
    int GetGLWidth() const override { return m_GLWidth; }
    int GetGLHeight() const override { return m_GLHeight; }
    int CountMipmaps() const override;
    void ApplySettings() override;
    void UnloadFromGfxDevice(bool forceUnloadAll) override;
    void UploadToGfxDevice() override;

    virtual void UploadTexture(bool forceCreate);
    virtual bool InitTexture(int width, int height, TextureFormat format, int flags, int imageCount = 1, intptr_t nativeTex = 0);
    // InitTexture's checks and messages alone, for callers that init under the pixel lock.
    bool CheckInitTexture(int width, int height, TextureFormat format, int flags, int imageCount) const;
    virtual void UpdateImageData();
    virtual void UpdateImageDataDontTouchMipmap();
    virtual void RebuildMipMap();

    int CountDataMipmaps() const;
    void UpdatePOTStatus();
    bool IsPOT() const { return m_IsPOT; }
    TextureFormat GetTextureFormat() const;
    int GetImageCount() const;
    int GetInitFlags() const { return m_InitFlags; }
    bool IsTextureUploaded() const { return m_TextureUploaded; }
    bool IsUnscaledTextureUploaded() const { return m_UnscaledTextureUploaded; }
    bool GetIsReadable() const { return m_IsReadable; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    bool GetReadAllowed() const { return m_ReadAllowed; }
    void SetReadAllowed(bool allowed) { m_ReadAllowed = allowed; }
    bool GetIsUnreloadable() const { return m_IsUnreloadable; }
    // The pixels cannot be loaded again from the texture's file (they came from elsewhere).
    void SetIsUnreloadable(bool unreloadable) { m_IsUnreloadable = unreloadable; }

    // The storage, or null; one more reference the caller releases.
    SharedTextureData* AcquireSharedTextureData();
    const SharedTextureData* GetSharedTextureData() const { return m_TexData; }
    // Copy on write: after this the texture holds its storage alone.
    void UnshareTextureData();
    // Held by every write of the pixels in place, from taking the block to the last byte
    // written, and by CreateSharedPixelsCopy: a copy made on another thread then comes
    // wholly before a write (which goes to a block of its own) or wholly after it.
    static Mutex& GetPixelWriteMutex();
    bool GetImageReferenceInternal(ImageReference* image, int imageIndex, int mipLevel) const;
    bool GetWriteImageReference(ImageReference* image, int imageIndex, int mipLevel);
    // Pixels of an image and all its levels, for writers; null without storage. Unshares first.
    uint8_t* GetWritableImageData(int imageIndex = 0);

    bool ExtractImageInternal(ImageReference* image, bool bilinear, int imageIndex) const;
    // The same from a pixel block held apart from its texture (a crunched block is expanded
    // at the GL size with mipCount levels): for readers off the main thread.
    // A texture of no identity holding this one's pixel block, sizes and settings, for a
    // reader off the main thread while the running scene may destroy this one or rewrite
    // its pixels (a block with more than one holder is copied before it is written). Made
    // under the object-creation lock and the pixel write lock; freed with delete_object_internal_step2.
    Texture2D* CreateSharedPixelsCopy() const;
    static bool ExtractImageFromData(const SharedTextureData& data, int glWidth, int glHeight, int mipCount, ImageReference* image, bool bilinear,
                                     int imageIndex, bool* decrunched = nullptr);
    bool ExtractCompressedImageInternal(uint8_t* dest, int destWidth, int destHeight, int imageIndex) const;
    void ExtractMipLevel(SharedTextureData* dest, int imageIndex, int mipLevel, bool copyBlocks, bool bilinear) const;

    void Apply(bool updateMipmaps, bool makeNoLongerReadable);

    // Pixel access on the CPU copy; nothing here uploads (Apply does).
    bool CheckHasPixelData() const;
    void SetPixel(int image, int x, int y, const ColorRGBAf& color);
    void SetPixels(int x, int y, int width, int height, int pixelCount, const ColorRGBAf* pixels, int mipLevel = 0, int image = 0);
    ColorRGBAf GetPixel(int image, int x, int y) const;
    ColorRGBAf GetPixelBilinear(int image, float u, float v) const;
    bool GetPixels(int x, int y, int width, int height, int mipLevel, ColorRGBAf* output, int image = 0) const;
    bool GetPixels(int x, int y, int width, int height, int mipLevel, ColorRGBA32* output, int image = 0) const;
    bool GetPixels32(int mipLevel, ColorRGBA32* output, int outputLength) const;
    void SetPixels32(int mipLevel, const ColorRGBA32* pixels, int pixelCount);
    void SetPixels32(int x, int y, int width, int height, const ColorRGBA32* pixels, int mipLevel = 0);
    // Reads the active render target (the back buffer in window coordinates) into the texture at (destX, destY).
    void ReadPixels(int image, int left, int bottom, int width, int height, int destX, int destY, bool flipped, bool computeMipMap);
    // Where the window rectangle starts in the back buffer (the render manager's, which lives
    // above this area and registers it): ReadPixels from the back buffer counts from there.
    typedef void (*WindowOriginFunc)(float& x, float& y);
    static void SetReadPixelsWindowOriginFunc(WindowOriginFunc func);
    bool ResizeWithFormat(int width, int height, TextureFormat format, bool hasMipMap);
    void Compress(bool highQuality);
    bool EncodeToPNG(dynamic_array<uint8_t>& output);
    bool EncodeToJPG(dynamic_array<uint8_t>& output, int quality);
    bool LoadRawTextureData(const void* data, size_t size);

    // Consulted by the script layer before the screen is read back.
    static bool s_ScreenReadAllowed;
    // Called before loaded objects are integrated on the main thread: textures here upload
    // as they integrate, so nothing waits to be finished.
    static void IntegrateLoadedImmediately() {}

    void DeleteGfxTexture();
    void DestroyTexture();

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

protected:
    // ReadPixels' write into the block, under the pixel lock; false when it has no image.
    bool ReadPixelsLocked(GfxDevice& device, int image, int left, int bottom, int width, int height, int destX, int destY, bool flipped,
                          bool renderTextureActive);
    void InitTextureInternal(int width, int height, TextureFormat format, int imageSize, int flags, int imageCount);
    // The storage label: the texture cache's when the object lives there, else textures'.
    MemLabelId GetStorageLabel() const;
    int GLSize(int size, TextureFormat format, bool mipMap) const;
    void SetSizesFromData(int width, int height, TextureFormat format, bool mipMap);
    void CreateScaledAndPaddedData(SharedTextureData*& scaled, SharedTextureData*& padded);
    SharedTextureData* AllocateScaledOrPaddedData(TextureFormat format) const;
    void ReleaseStorage();

    SharedTextureData* m_TexData;
    TextureDimension m_TextureDimension;
    int m_DataWidth;
    int m_DataHeight;
    int m_GLWidth;
    int m_GLHeight;
    int m_InitFlags;
    bool m_IsPOT;
    bool m_TextureUploaded;
    bool m_UnscaledTextureUploaded;
    bool m_IsReadable;
    bool m_ReadAllowed;
    bool m_IsUnreloadable;
    TextureID m_UnscaledTexID;

private:
    template<class TransferFunction> void ReadStoredImage(TransferFunction& transfer, int width, int height, int imageSize, TextureFormat format,
                                                          bool mipMap, int imageCount);
};

// Whether the device takes non-power-of-two sizes: with a mip chain only full support does.
bool IsNPOTTextureAllowed(bool hasMipMap);
