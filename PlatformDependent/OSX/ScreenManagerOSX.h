#pragma once

// The platform's screen manager: the display the player uses, its modes as
// resolutions, full screen by capturing the displays and switching the mode (with a
// search for the closest size that works), the hardware cursor and the DPI.

#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/GfxDevice/opengl/GraphicsContextGL.h"

class ScreenManagerOSX : public ScreenManager
{
public:
    ScreenManagerOSX();

    Resolution GetCurrentResolution() const override;
    bool GetShowCursor() const override { return m_ShowCursor; }
    void SetShowCursor(bool show) override;
    int GetLockCursor() const override { return m_LockCursor; }
    void SetLockCursor(int mode) override;
    float GetDPI() const override;
    std::vector<Resolution> GetResolutions(int preferredRefreshRate, bool limitToDesktop) const override;
    void ReleaseMode() override;
    bool SwitchToBatchmode() override;

    unsigned GetDisplayID() const;
    void SetDisplayID(unsigned display) { m_DisplayID = display; }
    const Resolution& GetDesktopResolution() const { return m_DesktopResolution; }

    bool SetFullscreenMode(GraphicsContextHandle context, int width, int height, int refreshRate);
    bool SetFullscreenResolutionRobustly(int& width, int& height, int refreshRate, bool limitToDesktop, GraphicsContextHandle context);
    void WillChangeMode(const std::vector<int>&) {}
    void DidChangeScreenMode(int width, int height, bool fullScreen, GraphicsContextHandle context, const std::vector<int>& unused);

    static void AddResolutionOrReplace(const Resolution& resolution, std::vector<Resolution>& list, int preferredRefreshRate);

protected:
    unsigned m_DisplayID = 0;
    bool m_ShowCursor = true;
    int m_LockCursor = 0;
    bool m_CursorVisible = true;
    Resolution m_DesktopResolution;
    int m_LockPosition[2] = { 0, 0 };
};
