#pragma once

// The engine's screen: its size and full-screen state, the resolutions it can take,
// the cursor rules, and resolution requests that the player applies between frames.
// The platform's screen manager derives from it.

#include <vector>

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

    ScreenManager();
    virtual ~ScreenManager();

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

    // Applied by ApplyRequestedResolution, between frames.
    void RequestResolution(int width, int height, bool fullScreen, int refreshRate);
    bool HasRequestedResolution() const { return m_ResolutionRequested; }
    void ApplyRequestedResolution();
    void SetIsFullScreenImmediate(bool fullScreen);
    void SetAllowCursorLock(bool allow);
    bool GetAllowCursorLock() const { return m_AllowCursorLock; }
    void SetAllowCursorHide(bool allow) { m_AllowCursorHide = allow; }
    bool GetCursorInsideWindow() const { return m_CursorInsideWindow; }
    void RegisterDidSwitchResolutions(DidSwitchResolutionsFunc callback) { m_DidSwitchResolutions = callback; }
    void SetScreenTimeout(int) {}
    bool IsStereoscopic() const { return false; }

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

private:
    bool m_ResolutionRequested = false;
    Resolution m_RequestedResolution = { 0, 0, 0 };
    bool m_RequestedFullScreen = false;
};

ScreenManager& GetScreenManager();
ScreenManager* GetScreenManagerPtr();
// The engine owns the screen manager from then on; null destroys it.
void SetScreenManager(ScreenManager* manager);
