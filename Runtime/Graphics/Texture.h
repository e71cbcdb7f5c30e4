#pragma once

// The base of every texture asset: the device texture identity, the sampler settings,
// the usage mode and stored colour space, the texel size and UV scale shaders see,
// and the texture environments that currently point at it. Holds the engine-wide
// policies too: the master texture limit, anisotropic filtering and the reload of
// every texture around device loss.

#include <cstdint>
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Graphics/TextureSettings.h"
#include "Runtime/Utilities/dynamic_array.h"

class ImageReference;
namespace Techne { class TexEnv; }

enum TextureUsageMode : int;

// Upload flags handed to the device with every 2D upload.
enum TextureUploadFlags
{
    kUploadTextureShared = 0x1,      // the pixels stay alive until the device releases them
    kUploadTextureCreate = 0x2,      // allocate the device storage anew
    kUploadTextureInitFlag = 0x4,    // the texture was initialised with its init flag 0x8
    kUploadTextureReadable = 0x10,   // the texture keeps its CPU copy
};

enum AnisotropicFiltering
{
    kAnisoDisabled = 0,
    kAnisoPerTexture = 1,
    kAnisoForced = 2,
};

class Texture : public NamedObject
{
    ORLIM_DECLARE_OBJECT_CLASS(Texture, NamedObject, 27)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    Texture(MemLabelId label, ObjectCreationMode mode);
    ~Texture() override;
    void ThreadedCleanup() {}

    static void InitializeClass();
    static void CleanupClass();

    void MainThreadCleanup() override;
    void CheckConsistency() override;
    void Reset() override;
    bool ShouldIgnoreInGarbageDependencyTracking() override { return true; }

    virtual TextureDimension GetDimension() const = 0;
    virtual bool ExtractImage(ImageReference* image, int imageIndex = 0) const = 0;
    virtual TextureID GetUnscaledTextureID() const { return m_TexID; }
    virtual int GetDataWidth() const = 0;
    virtual int GetDataHeight() const = 0;
    virtual bool IsNPOTAllowed() const { return false; }
    virtual int GetGLWidth() const { return GetDataWidth(); }
    virtual int GetGLHeight() const { return GetDataHeight(); }
    virtual bool HasMipMap() const { return m_MipMap; }
    virtual int CountMipmaps() const = 0;
    virtual void ApplySettings();
    virtual void UnloadFromGfxDevice(bool forceUnloadAll) = 0;
    virtual void UploadToGfxDevice() = 0;

    TextureID GetTextureID() const { return m_TexID; }
    const TextureSettings& GetSettings() const { return m_TextureSettings; }
    TextureSettings& GetSettings() { return m_TextureSettings; }

    void SetFilterMode(int mode);
    void SetWrapMode(int mode);
    void SetAnisoLevel(int level);
    void SetMipMapBias(float bias);
    int GetFilterMode() const { return m_TextureSettings.m_FilterMode; }
    int GetWrapMode() const { return m_TextureSettings.m_WrapMode; }
    int GetAnisoLevel() const { return m_TextureSettings.m_Aniso; }
    float GetMipMapBias() const { return m_TextureSettings.m_MipBias; }

    TextureUsageMode GetUsageMode() const { return m_UsageMode; }
    TextureColorSpace GetStoredColorSpace() const { return m_ColorSpace; }
    void SetUsageMode(TextureUsageMode mode);
    void SetStoredColorSpace(TextureColorSpace colorSpace);
    void SetUsageModeNoDirtyNoApply(TextureUsageMode mode) { m_UsageMode = mode; }
    void SetStoredColorSpaceNoDirtyNoApply(TextureColorSpace colorSpace) { m_ColorSpace = colorSpace; }
    // The stored colour space when the project renders in linear space, else linear (0).
    TextureColorSpace GetActiveTextureColorSpace() const;

    float GetTexelSizeX() const { return m_TexelSizeX; }
    float GetTexelSizeY() const { return m_TexelSizeY; }
    float GetUVScaleX() const { return m_UVScaleX; }
    float GetUVScaleY() const { return m_UVScaleY; }

    void AddTexEnvUser(Techne::TexEnv* env);
    void RemoveTexEnvUser(Techne::TexEnv* env, size_t index);
    void ClearTexEnvUsers();
    size_t GetTexEnvUserCount() const { return m_TexEnvUsers.size(); }
    Techne::TexEnv* GetTexEnvUser(size_t index) const { return m_TexEnvUsers[index]; }
    void NotifyMipBiasChanged();
    void NotifyUVScaleChanged();

    void* GetNativeTexturePtr();
    uint32_t GetNativeTextureID();

    // Lightmap data owns its textures through this pair.
    void Retain() { ++m_RetainCount; }
    void Release();

    static void SetMasterTextureLimit(int limit, bool reloadTextures = true);
    static int GetMasterTextureLimit();
    static void SetAnisoLimit(int mode);
    static int GetAnisoLimit();
    static void SetGlobalAnisoLimits(int minAniso, int maxAniso);
    static void ReloadAll(bool unload = true, bool load = true, bool forceUnloadAll = false, bool keepUserLists = false);
    // Called at the end of ReloadAll: procedural materials regenerate what was unloaded.
    typedef void (*ReloadAllHook)(bool unload, bool load);
    static void SetReloadAllHook(ReloadAllHook hook);
    static ReloadAllHook GetReloadAllHook();

    // The texture object behind a device id, or null.
    static Texture* FindTextureByID(TextureID id);
    static void AddTextureToIDMap(TextureID id, Texture* texture);

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

protected:
    static void RemoveTextureFromIDMap(TextureID id);

    TextureSettings m_TextureSettings;
    TextureID m_TexID;
    TextureUsageMode m_UsageMode;
    TextureColorSpace m_ColorSpace;
    int m_RetainCount;
    float m_UVScaleX;
    float m_UVScaleY;
    float m_TexelSizeX;
    float m_TexelSizeY;
    dynamic_array<Techne::TexEnv*> m_TexEnvUsers;
    bool m_MipMap;

private:
    static void SetAnisoLimitInternal(int mode, bool force);
    static void ReloadProceduralMaterialsAndSprites(bool unload, bool load);
};

// Skips the levels the master texture limit asks (never below 8 pixels a side) and
// those larger than the device takes; false when even the rest is too large.
bool SkipMipLevelsForTextureUpload(int skip, TextureFormat format, int mipCount, const uint8_t*& pixels, int& width, int& height,
                                   int& skipped);
// Uploads a 2D mip chain, largest level first, under the master texture limit; a
// texture too large for the device goes up as one dummy pixel.
void UploadTexture2DData(TextureID texture, const uint8_t* pixels, int byteSize, int width, int height, int mipCount,
                         TextureFormat format, unsigned uploadFlags, TextureUsageMode usageMode, TextureColorSpace colorSpace,
                         int masterTextureLimit);
