#include "Runtime/Graphics/Texture.h"
#include "Runtime/BaseClasses/ClassTable.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/LabelledAllocator.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/ImageOperations.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Graphics/TextureDecompression.h"
#include "Runtime/Math/ColorSpaceConversion.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/ShaderImpl/TexEnv.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

ORLIM_IMPLEMENT_ABSTRACT_OBJECT_CLASS(Texture)

namespace
{
    typedef std::map<TextureID, Texture*, std::less<TextureID>, LabelledAllocator<std::pair<const TextureID, Texture*>, kMemTextureId> >
        TextureIDMap;
    TextureIDMap* s_TextureIDMap = nullptr;

    int gTextureBaseLevel = 0;
    int gAnisoSetting = kAnisoPerTexture;
    int gForceAnisoMinLevel = 9;
    int gAnisoMaxLevel = 16;


    // One ARGB32 pixel (alpha 255, red 128, green 128, blue 255) stands in for a
    // texture the device cannot hold.
    const uint8_t kDummyTextureData[4] = {0xFF, 0x80, 0x80, 0xFF};

    void CollectTextures(std::vector<Texture*>& textures, bool sorted)
    {
        std::vector<Object*> objects;
        Object::FindObjectsOfType(Texture::GetClassIDStatic(), &objects, sorted);
        textures.clear();
        for (Object* object : objects)
            if (object->GetClassID() != ClassID(ProceduralTexture))
                textures.push_back(static_cast<Texture*>(object));
    }
}

void RegisterClass_Texture()
{
    RegisterInitializeClassCallback(Texture::GetClassIDStatic(), &Texture::RegisterClass, &Texture::InitializeClass, nullptr,
                                    &Texture::CleanupClass);
}

void Texture::InitializeClass()
{
    if (s_TextureIDMap == nullptr)
        s_TextureIDMap = ORLIM_NEW(TextureIDMap, kMemTexture)();
}

void Texture::CleanupClass()
{
    if (s_TextureIDMap != nullptr)
        ORLIM_DELETE(s_TextureIDMap, kMemTexture);
}

Texture* Texture::FindTextureByID(TextureID id)
{
    if (s_TextureIDMap == nullptr)
        return nullptr;
    TextureIDMap::const_iterator it = s_TextureIDMap->find(id);
    return it != s_TextureIDMap->end() ? it->second : nullptr;
}

void Texture::AddTextureToIDMap(TextureID id, Texture* texture)
{
    InitializeClass();
    s_TextureIDMap->insert(std::make_pair(id, texture));
}

void Texture::RemoveTextureFromIDMap(TextureID id)
{
    if (s_TextureIDMap != nullptr)
        s_TextureIDMap->erase(id);
}

// ---------------------------------------------------------------------------
// Lifecycle

Texture::Texture(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode)
    , m_UsageMode(kTexUsageNone)
    , m_ColorSpace(kTexColorSpaceLinear)
    , m_RetainCount(0)
    , m_UVScaleX(1.0f)
    , m_UVScaleY(1.0f)
    , m_TexelSizeX(1.0f)
    , m_TexelSizeY(1.0f)
    , m_TexEnvUsers(kMemDynamicArray)
    , m_MipMap(false)
{
    m_TextureSettings.Reset();
    // Programs without graphics (content tools, fuzzers) make textures they never upload.
    if (GfxDevice* device = GetUncheckedRealGfxDevice())
        m_TexID = device->CreateTextureID();
}

Texture::~Texture()
{
    ClearTexEnvUsers();
}

void Texture::MainThreadCleanup()
{
    RemoveTextureFromIDMap(m_TexID);
    if (GfxDevice* device = GetUncheckedRealGfxDevice())
        device->FreeTextureID(m_TexID);
    m_TexID = TextureID();
    ClearTexEnvUsers();
    Super::MainThreadCleanup();
}

void Texture::CheckConsistency()
{
    Super::CheckConsistency();
    m_TextureSettings.CheckConsistency();
}

void Texture::Reset()
{
    Super::Reset();
    m_UsageMode = kTexUsageNone;
    m_ColorSpace = kTexColorSpaceLinear;
}

template<class TransferFunction>
void Texture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(Texture)
ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(Texture)

// ---------------------------------------------------------------------------
// Settings

TextureColorSpace Texture::GetActiveTextureColorSpace() const
{
    return GetActiveColorSpace() == kLinearColorSpace ? m_ColorSpace : kTexColorSpaceLinear;
}

void Texture::ApplySettings()
{
    m_TextureSettings.Apply(m_TexID, GetDimension(), HasMipMap(), GetActiveTextureColorSpace());
    NotifyMipBiasChanged();
}

void Texture::SetFilterMode(int mode)
{
    if (m_TextureSettings.m_FilterMode == mode)
        return;
    m_TextureSettings.m_FilterMode = mode;
    ApplySettings();
}

void Texture::SetWrapMode(int mode)
{
    if (m_TextureSettings.m_WrapMode == mode)
        return;
    m_TextureSettings.m_WrapMode = mode;
    ApplySettings();
}

void Texture::SetAnisoLevel(int level)
{
    if (m_TextureSettings.m_Aniso == level)
        return;
    m_TextureSettings.m_Aniso = level;
    ApplySettings();
}

void Texture::SetMipMapBias(float bias)
{
    // NaN compares unequal to everything, so a NaN on either side re-applies.
    if (m_TextureSettings.m_MipBias == bias)
        return;
    m_TextureSettings.m_MipBias = bias;
    ApplySettings();
}

void Texture::SetUsageMode(TextureUsageMode mode)
{
    if (m_UsageMode == mode)
        return;
    m_UsageMode = mode;
    ApplySettings();
}

void Texture::SetStoredColorSpace(TextureColorSpace colorSpace)
{
    if (m_ColorSpace == colorSpace)
        return;
    m_ColorSpace = colorSpace;
    ApplySettings();
}

// ---------------------------------------------------------------------------
// Texture environments that point here

void Texture::AddTexEnvUser(Techne::TexEnv* env)
{
    env->SetTextureUser(this, m_TexEnvUsers.size());
    if (m_TexEnvUsers.size() == m_TexEnvUsers.capacity())
        m_TexEnvUsers.reserve(m_TexEnvUsers.capacity() == 0 ? 1 : m_TexEnvUsers.capacity() * 2);
    m_TexEnvUsers.push_back(env);
}

void Texture::RemoveTexEnvUser(Techne::TexEnv* env, size_t index)
{
    if (index >= m_TexEnvUsers.size() || m_TexEnvUsers[index] != env)
        return;
    Techne::TexEnv* last = m_TexEnvUsers.back();
    m_TexEnvUsers[index] = last;
    last->SetTextureUser(this, index);
    m_TexEnvUsers.pop_back();
    env->SetTextureUser(nullptr, 0);
}

void Texture::ClearTexEnvUsers()
{
    for (Techne::TexEnv* env : m_TexEnvUsers)
        env->SetTextureUser(nullptr, 0);
    m_TexEnvUsers.clear();
    m_TexEnvUsers.shrink_to_fit();
}

void Texture::NotifyMipBiasChanged()
{
    for (Techne::TexEnv* env : m_TexEnvUsers)
        env->TextureMipBiasChanged(m_TextureSettings.m_MipBias);
}

void Texture::NotifyUVScaleChanged()
{
    for (Techne::TexEnv* env : m_TexEnvUsers)
        env->TextureUVScaleChanged(m_UVScaleX, m_UVScaleY);
}

void* Texture::GetNativeTexturePtr()
{
    GfxDevice* device = GetUncheckedGfxDevice();
    return device != nullptr ? device->GetNativeTexturePointer(m_TexID) : nullptr;
}

uint32_t Texture::GetNativeTextureID()
{
    GfxDevice* device = GetUncheckedGfxDevice();
    return device != nullptr ? device->GetNativeTextureID(m_TexID) : 0;
}

void Texture::Release()
{
    if (--m_RetainCount == 0)
        DestroySingleObject(this);
}

// ---------------------------------------------------------------------------
// Engine-wide policies

void Texture::SetMasterTextureLimit(int limit, bool reloadTextures)
{
    if (limit == gTextureBaseLevel)
        return;
    gTextureBaseLevel = limit;
    if (reloadTextures)
    {
        std::vector<Texture*> textures;
        CollectTextures(textures, false);
        for (Texture* texture : textures)
        {
            texture->UnloadFromGfxDevice(false);
            texture->UploadToGfxDevice();
        }
    }
    ReloadProceduralMaterialsAndSprites(true, true);
}

int Texture::GetMasterTextureLimit()
{
    return gTextureBaseLevel;
}

void Texture::SetAnisoLimit(int mode)
{
    SetAnisoLimitInternal(mode, false);
}

int Texture::GetAnisoLimit()
{
    return gAnisoSetting;
}

void Texture::SetAnisoLimitInternal(int mode, bool force)
{
    if (mode == gAnisoSetting && !force)
        return;
    gAnisoSetting = mode;
    if (mode == kAnisoForced)
        TextureSettings::SetAnisoLimits(gForceAnisoMinLevel, gAnisoMaxLevel);
    else if (mode == kAnisoDisabled)
        TextureSettings::SetAnisoLimits(1, 1);
    else
        TextureSettings::SetAnisoLimits(1, gAnisoMaxLevel);

    std::vector<Object*> objects;
    Object::FindObjectsOfType(Texture::GetClassIDStatic(), &objects, false);
    for (Object* object : objects)
        static_cast<Texture*>(object)->ApplySettings();
}

void Texture::SetGlobalAnisoLimits(int minAniso, int maxAniso)
{
    if (minAniso == -1)
        minAniso = 9;
    if (maxAniso == -1)
        maxAniso = 16;
    if (minAniso == gForceAnisoMinLevel && maxAniso == gAnisoMaxLevel)
        return;
    gForceAnisoMinLevel = minAniso;
    gAnisoMaxLevel = maxAniso;
    SetAnisoLimitInternal(gAnisoSetting, true);
}

namespace
{
    Texture::ReloadAllHook s_ReloadAllHook = nullptr;
}

void Texture::SetReloadAllHook(ReloadAllHook hook)
{
    s_ReloadAllHook = hook;
}

Texture::ReloadAllHook Texture::GetReloadAllHook()
{
    return s_ReloadAllHook;
}

// Procedural materials regenerate their textures at the new limit; sprites take their
// texture's new size into their texture coordinates.
void Texture::ReloadProceduralMaterialsAndSprites(bool unload, bool load)
{
    if (s_ReloadAllHook != nullptr)
        s_ReloadAllHook(unload, load);
    Sprite::ReloadAll();
}

void Texture::ReloadAll(bool unload, bool load, bool forceUnloadAll, bool keepUserLists)
{
    std::vector<Texture*> textures;
    CollectTextures(textures, true);
    // Procedural textures are reloaded by their materials, which regenerate them.
    const int kProceduralTextureClassID = 186;
    for (Texture* texture : textures)
    {
        if (s_ReloadAllHook != nullptr && texture->GetClassID() == kProceduralTextureClassID)
            continue;
        if (unload)
        {
            texture->UnloadFromGfxDevice(forceUnloadAll);
            if (!keepUserLists)
                texture->ClearTexEnvUsers();
        }
        if (load)
            texture->UploadToGfxDevice();
    }
    ReloadProceduralMaterialsAndSprites(unload, load);
}

// ---------------------------------------------------------------------------
// The 2D upload

bool SkipMipLevelsForTextureUpload(int skip, TextureFormat format, int mipCount, const uint8_t*& pixels, int& width, int& height,
                                   int& skipped)
{
    while (skip > 0 && ((width >> skip) < 8 || (height >> skip) < 8))
        --skip;
    skip = std::max(0, std::min(skip, mipCount - 1));
    skipped = skip;
    const auto advance = [&]() {
        // A texture without pixels yet (storage only) has no levels to step over.
        if (pixels != nullptr)
            pixels += CalculateImageSize(width, height, format);
        width = std::max(1, width / 2);
        height = std::max(1, height / 2);
    };
    for (int i = 0; i < skip; ++i)
        advance();
    const int maxSize = gGraphicsCaps.maxTextureSize;
    while (skipped < mipCount - 1 && (width > maxSize || height > maxSize))
    {
        advance();
        ++skipped;
    }
    return width <= maxSize && height <= maxSize;
}

void UploadTexture2DData(TextureID texture, const uint8_t* pixels, int byteSize, int width, int height, int mipCount,
                         TextureFormat format, unsigned uploadFlags, TextureUsageMode usageMode, TextureColorSpace colorSpace,
                         int masterTextureLimit)
{
    uint8_t* decoded = nullptr;
    if (format == kTexFormatDXT1Crunched || format == kTexFormatDXT5Crunched)
    {
        if (pixels == nullptr)
            return;
        decoded = DecompressCrunch(pixels, byteSize, format, mipCount, width, height, 1);
        if (decoded == nullptr)
        {
            ErrorString("Decrunching failed.");
            return;
        }
        pixels = decoded;
        uploadFlags &= ~unsigned(kUploadTextureShared);
    }

    GfxDevice* device = GetUncheckedGfxDevice();
    if (device == nullptr)
    {
        if (decoded != nullptr)
            ORLIM_FREE(kMemTempAlloc, decoded);
        return;
    }
    const uint8_t* start = pixels;
    int uploadWidth = width;
    int uploadHeight = height;
    int skipped = 0;
    if (SkipMipLevelsForTextureUpload(std::min(mipCount - 1, masterTextureLimit), format, mipCount, start, uploadWidth, uploadHeight,
                                      skipped))
    {
        const int remaining = byteSize - int(start - pixels);
        device->UploadTexture2D(texture, kTexDim2D, start, remaining, uploadWidth, uploadHeight, format, mipCount - skipped, uploadFlags,
                               usageMode, colorSpace);
    }
    else
    {
        ErrorString(Format("Texture of %ix%i is larger than the device's largest texture (%i) even at its smallest mip level; "
                           "a 1x1 placeholder is uploaded instead.",
                           width, height, gGraphicsCaps.maxTextureSize));
        device->UploadTexture2D(texture, kTexDim2D, kDummyTextureData, sizeof(kDummyTextureData), 1, 1, kTexFormatARGB32, 1, uploadFlags,
                               usageMode, colorSpace);
    }
    if (decoded != nullptr)
        ORLIM_FREE(kMemTempAlloc, decoded);
}
