#pragma once

// The engine's screen: its size and full-screen state, the resolutions it can take,
// the cursor rules, the orientation state, and resolution requests that the player
// applies between frames. The platform's screen manager derives from it.

#include <vector>

class ChannelAssigns;
class Texture;
namespace Orlim { class Material; }

struct Resolution
{
    int width;
    int height;
    int refreshRate;
};

class ScreenManager
{
public:
    typedef void (*DidSwitchResolutionsFunc)();

    enum EnabledOrientation
    {
        kAutorotateToPortrait = 1,
        kAutorotateToPortraitUpsideDown = 2,
        kAutorotateToLandscapeLeft = 4,
        kAutorotateToLandscapeRight = 8,
    };
    enum ScreenOrientation
    {
        kScreenOrientationUnknown = 0,
        kPortrait = 1,
        kPortraitUpsideDown = 2,
        kLandscapeLeft = 3,
        kLandscapeRight = 4,
    };

    ScreenManager();
    virtual ~ScreenManager();

    // Stored until the next SetRequestedResolution; a later request replaces it.
    virtual void RequestResolution(int width, int height, bool fullScreen, int refreshRate);
    // Applies a pending request, missing values taken from the current state; false without one.
    virtual bool SetRequestedResolution();
    virtual Resolution GetSystemResolution() const { return GetCurrentResolution(); }
    virtual Resolution GetCurrentResolution() const;
    virtual bool GetShowCursor() const;
    virtual void SetShowCursor(bool show);
    virtual int GetLockCursor() const;
    virtual void SetLockCursor(int mode);
    virtual float GetDPI() const;
    virtual bool SetResolutionImmediate(int width, int height, bool fullScreen, int refreshRate);
    virtual void SetCursorInsideWindow(bool inside);
    virtual bool IsMultiDisplayEnabled() const;
    virtual std::vector<Resolution> GetResolutions(int preferredRefreshRate, bool limitToDesktop) const;
    virtual void ReleaseMode();
    virtual bool SwitchToBatchmode();
    virtual int GetWidth() const { return m_Width; }
    virtual int GetHeight() const { return m_Height; }
    virtual bool IsFullScreen() const { return m_IsFullscreen; }
    virtual bool GetAllowLayeredRendering() const { return true; }
    virtual void SetAllowLayeredRendering(bool) {}
    virtual int GetScreenTimeout() const { return -1; }
    virtual void SetScreenTimeout(int) {}
    virtual bool GetIsFocused() const { return true; }
    virtual void SetIsFocused(bool) {}
    virtual bool GetCursorInsideWindow() const { return m_CursorInsideWindow; }
    virtual bool IsStereoscopic() const { return false; }
    virtual void RequestOrientation(int orientation) { m_RequestedOrientation = orientation; }
    virtual int GetScreenOrientation() const { return m_ScreenOrientation; }
    virtual void SetScreenOrientation(int orientation) { m_ScreenOrientation = orientation; }
    virtual void SetupScreenManagerEditor(float width, float height);
    virtual void SetIsOrientationEnabled(int orientationBit, bool enabled);

    bool HasRequestedResolution() const;
    int GetRequestedWidth() const { return m_RequestedWidth; }
    int GetRequestedHeight() const { return m_RequestedHeight; }
    // -1 none, 0 windowed, 1 full screen.
    int GetRequestedFullScreen() const { return m_RequestedFullScreen; }
    int GetRequestedRefreshRate() const { return m_RequestedRefreshRate; }
    void RequestSetFullscreen(bool fullScreen) { m_RequestedFullScreen = fullScreen ? 1 : 0; }
    bool HasFullscreenRequested() const { return m_RequestedFullScreen == 1; }
    void SetIsFullScreenImmediate(bool fullScreen);
    void SetAllowCursorLock(bool allow);
    bool GetAllowCursorLock() const { return m_AllowCursorLock; }
    void SetAllowCursorHide(bool allow);
    bool GetAllowCursorHide() const { return m_AllowCursorHide; }
    void RegisterDidSwitchResolutions(DidSwitchResolutionsFunc callback) { m_DidSwitchResolutions = callback; }
    int GetEnabledOrientations() const { return m_EnabledOrientations; }
    int GetRequestedOrientation() const { return m_RequestedOrientation; }
    void EnableOrientationsFromPlayerSettings();
    // Player settings number orientations 0 portrait, 1 upside down, 2 landscape right, 3 landscape left.
    void SetConcreteOrientationFromPlayerSettings(int orientation);
    void RequestConcreteOrientationFromPlayerSettings(int orientation);

    // A frame drawn at a lower resolution is presented through this texture and material.
    bool HasBlitTexture() const;
    Texture* GetBlitTexture();
    // Sizes the texture to the screen and applies the blit material's first pass; null
    // without the built-in blit shader.
    const ChannelAssigns* SetBlitMaterial();

    // The entry with the smallest sum of width and height differences, the first on
    // ties; -1 for an empty list.
    static int FindClosestResolution(const std::vector<Resolution>& resolutions, int width, int height);

protected:
    bool m_AllowCursorHide = true;
    bool m_AllowCursorLock = true;
    bool m_CursorInsideWindow = false;
    bool m_IsFullscreen = false;
    int m_Width = 0;
    int m_Height = 0;
    DidSwitchResolutionsFunc m_DidSwitchResolutions = nullptr;
    int m_EnabledOrientations = 0;
    int m_ScreenOrientation = kPortrait;
    int m_RequestedOrientation = kScreenOrientationUnknown;

private:
    int m_RequestedWidth = -1;
    int m_RequestedHeight = -1;
    int m_RequestedFullScreen = -1;
    int m_RequestedRefreshRate = -1;
    // Found again by instance ID: the engine's shutdown destroys objects before the screen manager.
    int m_BlitTextureID = 0;
    int m_BlitMaterialID = 0;
};

ScreenManager& GetScreenManager();
ScreenManager* GetScreenManagerPtr();
// The engine owns the screen manager from then on; null destroys it.
void SetScreenManager(ScreenManager* manager);
