#pragma once

// The standalone player's screen manager: it owns the player window and switches
// resolutions at once, with a fresh GL context for every switch, either capturing the
// display and changing its mode (classic full screen) or showing a window that is a
// plain window or a desktop-sized full-screen one.

#include "PlatformDependent/OSX/ScreenManagerOSX.h"

namespace platform { class PlatformWindow; struct DisplayBounds; }
class ChannelAssigns;

class ScreenManagerOSXStandalone : public ScreenManagerOSX
{
public:
    ScreenManagerOSXStandalone();
    ~ScreenManagerOSXStandalone() override;

    bool SetResolutionImmediate(int width, int height, bool fullScreen, int refreshRate) override;
    void SetLockCursor(int mode) override;
    void SetCursorInsideWindow(bool inside) override;
    // The player window's application is the one in front.
    bool GetIsFocused() const override;
    bool IsMultiDisplayEnabled() const override { return m_MultiDisplayEnabled; }
    // Full screen at the desktop size the first time secondary displays are wanted.
    bool ActivateMultiDisplay();
    std::vector<Resolution> GetResolutions(int preferredRefreshRate, bool limitToDesktop) const override;
    void ReleaseMode() override;

    void CreateAndShowWindow(int width, int height, bool fullScreen);
    // Full screen in a desktop-sized window at another size: the frame is drawn into
    // an off-screen framebuffer of that size, which becomes the device's back buffer,
    // and scaled to the window when presented (PreBlit, with the blit material's channels).
    // False when the driver refused the frame (the screen is then the window's own).
    bool SetupDownscaledFullscreenFBO(int width, int height);
    // The same for the GL core device, whose present copies the frame to the window scaled.
    bool SetupDownscaledFullscreenFBOCore(int width, int height, int samples);
    void PreBlit(const ChannelAssigns* channels);
    void GetMouseScale(float& x, float& y) const;
    void GetMouseOrigin(float& x, float& y) const;
    platform::PlatformWindow* GetWindow() const { return m_Window; }
    // The window's content was resized from outside: the new size is requested for the
    // next frame, with the current full-screen state.
    void WindowDidResize(int width, int height);
    // The window manager moved the window: when it also took it out of full screen (its
    // own key or menu), the player goes windowed at its size, as after its own toggle.
    void WindowDidMove();

    // Where a new window of that frame size goes on a display: centred across; its top
    // edge 50 below the display's top when more than 60 are left, else at the top.
    static void ComputeWindowPosition(int displayX, int displayY, int displayWidth, int displayHeight, int frameWidth,
                                      int frameHeight, int& x, int& y);

    static bool SupportsLionFullscreen();
    static bool MustSwitchResolutionForFullscreenMode();
    static bool AllowResizeableWindow();

private:
    void CloseWindow();
    // Moves a window whose frame reaches past the display back onto it.
    void KeepFrameOnDisplay(const platform::DisplayBounds& display, int width, int height);

    platform::PlatformWindow* m_Window = nullptr;
    int m_BlitWidth = 0;
    int m_BlitHeight = 0;
    unsigned m_BlitFBO = 0;
    unsigned m_MSAAColorBuffer = 0;
    unsigned m_MSAAFBO = 0;
    unsigned m_DepthStencilBuffer = 0;
    // The GL core device's off-screen colour, a renderbuffer rather than the blit texture.
    unsigned m_BlitColorBuffer = 0;
    bool m_CoreDeviceBlit = false;
    bool m_MultiDisplayEnabled = false;
};
