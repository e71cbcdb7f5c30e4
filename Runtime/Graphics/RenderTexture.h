#pragma once

// A texture that the engine renders into. It holds only its creation parameters until
// first used; Create then asks the device for a colour surface (plus a resolved one when
// multisampled) and a depth surface. Every awoken render texture sits in one list so
// that all surfaces can be dropped at once. SetActive binds one (or the back buffer).

#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/Graphics/Texture.h"

class GfxDevice;

class RenderTexture : public Texture
{
    ORLIM_DECLARE_OBJECT_CLASS(RenderTexture, Texture, 84)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    // Activation flags of SetActive.
    enum
    {
        kFlagDontSetViewport = 1,
        kFlagForceResolve = 2,
        kFlagDontRestoreColor = 4,
        kFlagDontRestoreDepth = 8,
    };

    RenderTexture(MemLabelId label, ObjectCreationMode mode);
    ~RenderTexture() override;

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    int GetRuntimeMemorySize() const override;

    TextureDimension GetDimension() const override { return TextureDimension(m_Dimension); }
    bool ExtractImage(ImageReference*, int = 0) const override { return false; }
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    bool HasMipMap() const override { return m_MipMap; }
    int CountMipmaps() const override;
    void ApplySettings() override;
    void UnloadFromGfxDevice(bool) override {}
    void UploadToGfxDevice() override {}

    bool Create();
    void Release();
    void DestroySurfaces();
    // Before the engine destroys a texture whose surfaces another active target may borrow.
    void UnbindFromAnotherTarget();
    bool IsCreated() const { return m_ColorSurface.IsValid() || m_DepthSurface.IsValid(); }
    void DiscardContents();
    void DiscardContents(bool discardColor, bool discardDepth);
    void MarkRestoreExpected();
    void ResolveAntiAliasedSurface();
    void GrabPixels(int x, int y, int width, int height);

    void SetWidth(int width);
    void SetHeight(int height);
    void SetAntiAliasing(int samples);
    void SetDepthFormat(int format);
    void SetColorFormat(int format);
    void SetDimension(int dimension);
    void SetVolumeDepth(int depth);
    void SetMipMap(bool mipMap);
    void SetGenerateMips(bool generate);
    void SetSRGBReadWrite(bool sRGB);
    void SetVR(bool vr);
    void SetEnableRandomWrite(bool randomWrite);
    void SetDiscardableSurfaces(bool discardable) { m_DiscardableSurfaces = discardable; }
    void SetDepthSurfaceFlag(bool flag) { m_DepthSurfaceFlag = flag; }

    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    int GetAntiAliasing() const { return m_AntiAliasing; }
    int GetVolumeDepth() const { return m_VolumeDepth; }
    int GetColorFormat() const { return m_ColorFormat; }
    int GetDepthFormat() const { return m_DepthFormat; }
    bool GetGenerateMips() const { return m_GenerateMips; }
    bool GetSRGBReadWrite() const { return m_SRGB; }
    bool GetVR() const { return m_VREyeTarget; }
    bool GetEnableRandomWrite() const { return m_EnableRandomWrite; }
    bool GetDiscardableSurfaces() const { return m_DiscardableSurfaces; }
    bool GetDepthSurfaceFlag() const { return m_DepthSurfaceFlag; }
    int GetRegisteredMemorySize() const { return m_RegisteredMemorySize; }
    TextureID GetDepthTextureID() const { return m_DepthTexID; }
    bool IsDepthTextureIDUsed() const { return m_DepthTexIDUsed; }

    RenderSurfaceHandle GetColorSurfaceHandle() const { return m_ColorSurface; }
    RenderSurfaceHandle GetResolvedColorSurfaceHandle() const { return m_ResolveSurface; }
    RenderSurfaceHandle GetDepthSurfaceHandle() const { return m_DepthSurface; }

    void SetGlobalProperty(const char* name);
    void CorrectVerticalTexelSize(bool wantPositive);
    void UpdateTexelSize();

    // Binding; null stands for the back buffer.
    static bool SetActive(RenderTexture* rt, int mipLevel = 0, int face = -1, unsigned flags = 0);
    static bool SetActive(int count, const RenderSurfaceHandle* colors, RenderSurfaceHandle depth, RenderTexture* rt, int mipLevel,
                          int face, unsigned flags);
    static bool SetActive(RenderTexture* rt, GfxRenderTargetSetup& setup, unsigned flags);
    static RenderTexture* GetActive();
    static void ReleaseAll();
    static void SetEnabled(bool enabled);
    static bool IsEnabled();
    static int GetLiveRenderTextureCount();

    // The texture if it is (or now gets) created, else null.
    static RenderTexture* EnsureRenderTextureIsCreated(RenderTexture* rt);
    static int EstimateRenderTextureSize(int width, int height, int depth, int format, int depthFormat, int dimension, bool mips);
    // Whether the chain for that dimension may be used on this device.
    bool GetSupportedMipMapFlag(bool mipMap) const;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    // The global list, front first.
    RenderTexture* GetNextInList() const { return m_NextRT; }
    static RenderTexture* GetFirstInList();

private:
    // Tells whoever keeps these surfaces apart from the texture that they are going.
    void TellSurfacesDestroyed(bool textureDestroyed);
    void LinkIntoList();
    bool IsAnySurfaceBound(GfxDevice& device) const;
    void UnlinkFromList();

    int m_Width;
    int m_Height;
    int m_AntiAliasing;
    int m_VolumeDepth;
    int m_ColorFormat;
    int m_DepthFormat;
    int m_Dimension;
    bool m_MipMap;
    bool m_GenerateMips;
    bool m_SRGB;
    bool m_VREyeTarget;
    bool m_EnableRandomWrite;
    bool m_DiscardableSurfaces;
    bool m_DepthSurfaceFlag;
    TextureID m_DepthTexID;
    RenderSurfaceHandle m_ColorSurface;
    RenderSurfaceHandle m_ResolveSurface;
    RenderSurfaceHandle m_DepthSurface;
    int m_RegisteredMemorySize;
    RenderTexture* m_PrevRT;
    RenderTexture* m_NextRT;
    bool m_Linked;
    bool m_DepthTexIDUsed;
};

// Discards the colour (and resolved) and/or depth contents; null is the back buffer.
void RenderTextureDiscardContents(RenderTexture* rt, bool discardColor, bool discardDepth);
bool RenderTextureSupportsStencil(RenderTexture* rt);
