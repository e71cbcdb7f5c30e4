/*
 * Holds the screen state that needs no particular platform: size, a pending resolution request,
 * allowed orientations, cursor permissions, and the texture and material used to blit a frame
 * drawn at lower resolution. Resolution changes take two steps: RequestResolution records the
 * wanted values, and SetRequestedResolution later fills the gaps and passes them to
 * SetResolutionImmediate. The device-facing calls here give neutral answers and change nothing.
 * One instance serves the process and is owned through SetScreenManager.
 */
#include "Runtime/Graphics/ScreenManager.h"

#include <cstdlib>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
    ScreenManager* s_ScreenManager = nullptr;
    enum { kHideAndDontSave = 61 };
}

// Stands for the frame drawn at a lower resolution: the device texture behind it is the
// frame's own, so there is nothing to upload, unload or read back.
class LowerResBlitTexture : public Texture
{
public:
    LowerResBlitTexture(MemLabelId label, ObjectCreationMode mode) : Texture(label, mode) {}
    // Drops the ID's entry so that a lookup by texture ID cannot return the destroyed object.
    ~LowerResBlitTexture() override { RemoveTextureFromIDMap(GetTextureID()); }

    TextureDimension GetDimension() const override { return kTexDim2D; }
    bool ExtractImage(ImageReference*, int) const override { return false; }
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    bool HasMipMap() const override { return false; }
    int CountMipmaps() const override { return 1; }
    void ApplySettings() override {}
    void UnloadFromGfxDevice(bool) override {}
    void UploadToGfxDevice() override {}

    // Texel sizes are the reciprocals of the size: 800 wide gives 0.00125. A size of 0 gives 1
    // instead of dividing by zero.
    void SetSize(int width, int height)
    {
        m_Width = width;
        m_Height = height;
        m_TexelSizeX = width > 0 ? 1.0f / float(width) : 1.0f;
        m_TexelSizeY = height > 0 ? 1.0f / float(height) : 1.0f;
    }

private:
    int m_Width = 0;
    int m_Height = 0;
};

ScreenManager::ScreenManager() {}

ScreenManager::~ScreenManager()
{
    // The engine's shutdown may have destroyed both already, with every other object.
    DestroySingleObject(Object::IDToPointer(m_BlitMaterialID));
    DestroySingleObject(Object::IDToPointer(m_BlitTextureID));
}

// Looks the ID up each time, so it turns false once the texture is destroyed, although the stored
// ID remains. It never creates the texture.
bool ScreenManager::HasBlitTexture() const
{
    return Object::IDToPointer(m_BlitTextureID) != nullptr;
}

// Creates the texture on first use, and again if the earlier one was destroyed. The instance ID
// must be assigned before it is stored in m_BlitTextureID, or later calls would not find the
// texture.
Texture* ScreenManager::GetBlitTexture()
{
    if (Object* existing = Object::IDToPointer(m_BlitTextureID))
        return static_cast<Texture*>(existing);
    LowerResBlitTexture* texture = ORLIM_NEW(LowerResBlitTexture, kMemTexture)(kMemTexture, kObjectCreateRegisterLocked);
    Object::AllocateAndAssignInstanceID(texture);
    texture->Reset();
    texture->AwakeFromLoad(AwakeFromLoadMode(4));
    texture->SetHideFlags(kHideAndDontSave);
    m_BlitTextureID = texture->GetInstanceID();
    return texture;
}

// Prepares the blit and returns the channels for drawing it. The texture's size is refreshed at
// every call because the screen may have changed size; the material is made once and found again
// by ID. Returns null while the built-in resources or the shader are unavailable, and tries again
// at the next call.
const ChannelAssigns* ScreenManager::SetBlitMaterial()
{
    LowerResBlitTexture* texture = static_cast<LowerResBlitTexture*>(GetBlitTexture());
    texture->SetSize(GetWidth(), GetHeight());
    Orlim::Material* material = static_cast<Orlim::Material*>(Object::IDToPointer(m_BlitMaterialID));
    if (material == nullptr)
    {
        BuiltinResourceManager* resources = GetBuiltinResourceManagerPtr();
        Shader* shader = resources != nullptr ? resources->GetResource<Shader>("Internal-BlitCopy.shader") : nullptr;
        if (shader == nullptr)
            return nullptr;
        material = Orlim::Material::CreateMaterial(*shader, kHideAndDontSave);
        material->SetTexture(Techne::FastPropertyName("_MainTex"), texture);
        m_BlitMaterialID = material->GetInstanceID();
    }
    return material->SetPass(0, *Techne::g_SharedPassContext);
}

Resolution ScreenManager::GetCurrentResolution() const { return Resolution{ m_Width, m_Height, 0 }; }
bool ScreenManager::GetShowCursor() const { return true; }
void ScreenManager::SetShowCursor(bool) {}
int ScreenManager::GetLockCursor() const { return 0; }
void ScreenManager::SetLockCursor(int) {}
float ScreenManager::GetDPI() const { return 0.0f; }
// False reports that no switch took place.
bool ScreenManager::SetResolutionImmediate(int, int, bool, int) { return false; }
bool ScreenManager::IsMultiDisplayEnabled() const { return false; }
std::vector<Resolution> ScreenManager::GetResolutions(int, bool) const { return std::vector<Resolution>(); }
void ScreenManager::ReleaseMode() {}
bool ScreenManager::SwitchToBatchmode() { return true; }

// Applies the current cursor state again, so that SetShowCursor runs with the new inside flag
// already stored.
void ScreenManager::SetCursorInsideWindow(bool inside)
{
    m_CursorInsideWindow = inside;
    SetShowCursor(GetShowCursor());
}

// Changes nothing on the screen yet. A second request before the first is applied replaces all
// four values.
void ScreenManager::RequestResolution(int width, int height, bool fullScreen, int refreshRate)
{
    m_RequestedWidth = width;
    m_RequestedHeight = height;
    m_RequestedFullScreen = fullScreen ? 1 : 0;
    m_RequestedRefreshRate = refreshRate;
}

// In each field -1 means not requested, which is why full screen is kept as an int with 0 and 1
// rather than a bool.
bool ScreenManager::HasRequestedResolution() const
{
    return m_RequestedWidth != -1 || m_RequestedHeight != -1 || m_RequestedFullScreen != -1 || m_RequestedRefreshRate != -1;
}

// Fields left at -1 take the current value: a request of 1280 by 720, full screen, with refresh
// rate -1 keeps the current rate. True means that a request was consumed, not that the switch
// succeeded.
bool ScreenManager::SetRequestedResolution()
{
    if (!HasRequestedResolution())
        return false;
    const int width = m_RequestedWidth != -1 ? m_RequestedWidth : GetWidth();
    const int height = m_RequestedHeight != -1 ? m_RequestedHeight : GetHeight();
    const bool fullScreen = m_RequestedFullScreen != -1 ? m_RequestedFullScreen == 1 : IsFullScreen();
    const int refreshRate = m_RequestedRefreshRate != -1 ? m_RequestedRefreshRate : GetCurrentResolution().refreshRate;
    // Cleared first: the switch may request again, and that request waits for the next frame.
    m_RequestedWidth = m_RequestedHeight = m_RequestedFullScreen = m_RequestedRefreshRate = -1;
    SetResolutionImmediate(width, height, fullScreen, refreshRate);
    return true;
}

// Leaves early when nothing would change, which spares a needless mode switch.
void ScreenManager::SetIsFullScreenImmediate(bool fullScreen)
{
    if (fullScreen == IsFullScreen())
        return;
    const Resolution current = GetCurrentResolution();
    SetResolutionImmediate(current.width, current.height, fullScreen, current.refreshRate);
}

// Forbidding shows a hidden cursor at once; allowing it again does not hide the cursor.
void ScreenManager::SetAllowCursorHide(bool allow)
{
    m_AllowCursorHide = allow;
    if (!allow)
        SetShowCursor(true);
}

// Adding 0.5 before the truncation rounds to the nearest pixel: 799.6 becomes 800.
void ScreenManager::SetupScreenManagerEditor(float width, float height)
{
    m_Width = int(width + 0.5f);
    m_Height = int(height + 0.5f);
}

void ScreenManager::SetIsOrientationEnabled(int orientationBit, bool enabled)
{
    if (enabled)
        m_EnabledOrientations |= orientationBit;
    else
        m_EnabledOrientations &= ~orientationBit;
}

// The table's order is the order of the player settings' orientation indices, 0 to 3, and must
// match the tables below. Without settings all four bits are cleared.
void ScreenManager::EnableOrientationsFromPlayerSettings()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    const int kBits[4] = { kAutorotateToPortrait, kAutorotateToPortraitUpsideDown, kAutorotateToLandscapeRight, kAutorotateToLandscapeLeft };
    for (int orientation = 0; orientation < 4; ++orientation)
        SetIsOrientationEnabled(kBits[orientation], settings != nullptr && settings->GetAutoRotationAllowed(orientation));
}

// Maps a settings index to an orientation, so 2 gives kLandscapeRight. An index outside 0 to 3
// leaves the orientation as it is.
void ScreenManager::SetConcreteOrientationFromPlayerSettings(int orientation)
{
    const int kOrientations[4] = { kPortrait, kPortraitUpsideDown, kLandscapeRight, kLandscapeLeft };
    if (orientation >= 0 && orientation < 4)
        SetScreenOrientation(kOrientations[orientation]);
}

// Uses the same mapping but goes through RequestOrientation instead of setting the orientation
// directly.
void ScreenManager::RequestConcreteOrientationFromPlayerSettings(int orientation)
{
    const int kOrientations[4] = { kPortrait, kPortraitUpsideDown, kLandscapeRight, kLandscapeLeft };
    if (orientation >= 0 && orientation < 4)
        RequestOrientation(kOrientations[orientation]);
}

// Withdrawing the permission also releases a lock that is held.
void ScreenManager::SetAllowCursorLock(bool allow)
{
    m_AllowCursorLock = allow;
    if (!allow)
        SetLockCursor(0);
}

// Distance is the sum of the width and height differences. For 1000 by 700, both 800 by 600 and
// 1280 by 720 are 300 away; the strict comparison keeps the earlier entry. An empty list gives -1,
// which callers must check before indexing.
int ScreenManager::FindClosestResolution(const std::vector<Resolution>& resolutions, int width, int height)
{
    int best = -1;
    int bestDistance = 0;
    for (size_t i = 0; i < resolutions.size(); ++i)
    {
        const int distance = abs(resolutions[i].width - width) + abs(resolutions[i].height - height);
        if (best < 0 || distance < bestDistance)
        {
            best = static_cast<int>(i);
            bestDistance = distance;
        }
    }
    return best;
}

// Needs a manager to be set already; where there may be none, use GetScreenManagerPtr.
ScreenManager& GetScreenManager()
{
    Assert(s_ScreenManager != nullptr);
    return *s_ScreenManager;
}

ScreenManager* GetScreenManagerPtr() { return s_ScreenManager; }

// Takes ownership and deletes the previous manager. Passing the current one again does not delete
// it, and null destroys it and leaves none.
void SetScreenManager(ScreenManager* manager)
{
    if (s_ScreenManager != nullptr && s_ScreenManager != manager)
        ORLIM_DELETE(s_ScreenManager, kMemManager);
    s_ScreenManager = manager;
}
