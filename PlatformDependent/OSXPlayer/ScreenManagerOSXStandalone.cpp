#include "PlatformDependent/OSXPlayer/ScreenManagerOSXStandalone.h"

#include "PlatformDependent/OSX/GLContextOSX.h"
#include "PlatformLayer/Bundle/BundleInfo.h"
#include "PlatformLayer/GLContext/GLContext.h"
#include "PlatformLayer/Window/Window.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/opengl/GLFunctions.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Utilities/PlayerPrefs.h"

extern bool g_PopUpWindow;

namespace
{
    // Desktop-sized full-screen windows are the window system's own.
    const bool kNativeFullScreenSupported = true;

    void DeleteFramebuffer(unsigned& name)
    {
        if (name != 0 && g_GL->DeleteFramebuffersEXT != nullptr)
            g_GL->DeleteFramebuffersEXT(1, &name);
        name = 0;
    }

    void DeleteRenderbuffer(unsigned& name)
    {
        if (name != 0 && g_GL->DeleteRenderbuffersEXT != nullptr)
            g_GL->DeleteRenderbuffersEXT(1, &name);
        name = 0;
    }

    std::string WindowTitle()
    {
        std::string title;
        if (!GetMainBundleInfoString("CFBundleName", title) || title.empty())
            title = "Orlim Player";
        return title;
    }
}

ScreenManagerOSXStandalone::ScreenManagerOSXStandalone() {}

ScreenManagerOSXStandalone::~ScreenManagerOSXStandalone()
{
    ReleaseMode();
    CloseWindow();
}

bool ScreenManagerOSXStandalone::SupportsLionFullscreen() { return kNativeFullScreenSupported; }

bool ScreenManagerOSXStandalone::MustSwitchResolutionForFullscreenMode()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return !SupportsLionFullscreen() || (settings != nullptr && settings->macFullscreenMode == 0);
}

bool ScreenManagerOSXStandalone::AllowResizeableWindow()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr && settings->resizableWindow && SupportsLionFullscreen();
}

void ScreenManagerOSXStandalone::ComputeWindowPosition(int displayX, int displayY, int displayWidth, int displayHeight,
                                                       int frameWidth, int frameHeight, int& x, int& y)
{
    x = displayX + static_cast<int>((displayWidth - frameWidth) * 0.5f);
    const int room = displayHeight - frameHeight;
    y = displayY + (room > 60 ? 50 : 0);
}

bool ScreenManagerOSXStandalone::SetResolutionImmediate(int width, int height, bool fullScreen, int refreshRate)
{
    if (IsGfxDevice())
        GetGfxDevice().FinishRendering();
    if (IsBatchmode())
        return false;

    const bool nativeFullScreen = !MustSwitchResolutionForFullscreenMode();
    if (nativeFullScreen && m_Window != nullptr && platform::IsWindowFullScreen(m_Window) != fullScreen)
        platform::SetWindowFullScreen(m_Window, fullScreen);

    WillChangeMode(std::vector<int>());
    ReleaseMode();

    const bool classicFullScreen = fullScreen && !nativeFullScreen;
    int antiAliasing = -1;
    GraphicsContextGL* context = MakeNewContext(GetRequestedDeviceLevel(), width, height, classicFullScreen ? 1 : 0, true, false,
                                                static_cast<DepthBufferFormat>(2), antiAliasing, false);
    if (context == nullptr)
        return false;
    SetSyncToVBL(context, 0);

    bool inClassicFullScreen = false;
    if (classicFullScreen)
    {
        inClassicFullScreen = SetFullscreenResolutionRobustly(width, height, refreshRate, false, context);
        if (!inClassicFullScreen)
            fullScreen = false;
    }
    if (!inClassicFullScreen)
    {
        CreateAndShowWindow(width, height, fullScreen);
        platform::SetGLContextWindow(context->context, m_Window);
        if (!fullScreen)
            platform::GetWindowContentSize(m_Window, width, height);
    }

    m_IsFullscreen = fullScreen;
    DestroyMainContextGL();

    PlayerPrefs::SetInt("Screenmanager Resolution Width", width);
    PlayerPrefs::SetInt("Screenmanager Resolution Height", height);
    PlayerPrefs::SetInt("Screenmanager Is Fullscreen mode", fullScreen ? 1 : 0);

    DidChangeScreenMode(width, height, fullScreen, context, std::vector<int>());

    if (g_GL->BindFramebufferEXT != nullptr)
        g_GL->BindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    return true;
}

void ScreenManagerOSXStandalone::CreateAndShowWindow(int width, int height, bool fullScreen)
{
    const platform::DisplayBounds display = platform::GetDisplayBounds(GetDisplayID());
    const bool resizable = AllowResizeableWindow();
    if (m_Window == nullptr)
    {
        platform::WindowStyle style;
        style.resizable = resizable;
        if (g_PopUpWindow)
        {
            style.titled = false;
            style.borderless = true;
        }
        int x, y;
        ComputeWindowPosition(display.x, display.y, display.width, display.height, width, height, x, y);
        m_Window = platform::CreatePlatformWindow(WindowTitle().c_str(), x, y, width, height, style, false);
        if (m_Window == nullptr)
            return;
        platform::RaiseWindow(m_Window);
    }
    if (!fullScreen)
    {
        int currentWidth, currentHeight;
        platform::GetWindowContentSize(m_Window, currentWidth, currentHeight);
        // The window keeps its top edge where it is.
        if (currentWidth != width || currentHeight != height)
            platform::SetWindowContentSize(m_Window, width, height);
    }
    if (SupportsLionFullscreen() && platform::IsWindowFullScreen(m_Window) != fullScreen)
        platform::SetWindowFullScreen(m_Window, fullScreen);
}

void ScreenManagerOSXStandalone::CloseWindow()
{
    if (m_Window == nullptr)
        return;
    GraphicsContextHandle main = GetMainGraphicsContext();
    if (main != nullptr)
        platform::SetGLContextWindow(main->context, nullptr);
    platform::DestroyPlatformWindow(m_Window);
    m_Window = nullptr;
}

std::vector<Resolution> ScreenManagerOSXStandalone::GetResolutions(int preferredRefreshRate, bool limitToDesktop) const
{
    return ScreenManagerOSX::GetResolutions(preferredRefreshRate, limitToDesktop || !MustSwitchResolutionForFullscreenMode());
}

void ScreenManagerOSXStandalone::ReleaseMode()
{
    if (!SupportsLionFullscreen())
        CloseWindow();
    if (platform::GetCurrentGLContext() != nullptr && g_GL->BindFramebufferEXT != nullptr)
    {
        g_GL->BindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
        DeleteFramebuffer(m_BlitFBO);
        DeleteFramebuffer(m_MSAAFBO);
        DeleteRenderbuffer(m_MSAAColorBuffer);
        DeleteRenderbuffer(m_DepthStencilBuffer);
    }
    ScreenManagerOSX::ReleaseMode();
}

void ScreenManagerOSXStandalone::GetMouseScale(float& x, float& y) const
{
    x = y = 1.0f;
    if (m_Window == nullptr || MustSwitchResolutionForFullscreenMode())
        return;
    int width, height;
    platform::GetWindowContentSize(m_Window, width, height);
    if (width > 0 && height > 0)
    {
        x = static_cast<float>(m_Width) / static_cast<float>(width);
        y = static_cast<float>(m_Height) / static_cast<float>(height);
    }
}

void ScreenManagerOSXStandalone::GetMouseOrigin(float& x, float& y) const
{
    x = y = 0.0f;
    if (m_Window == nullptr)
        return;
    int windowX, windowY;
    platform::GetWindowPosition(m_Window, windowX, windowY);
    // The window system measures from the top already.
    x = static_cast<float>(windowX);
    y = static_cast<float>(windowY);
}

void ScreenManagerOSXStandalone::SetCursorInsideWindow(bool inside)
{
    ScreenManager::SetCursorInsideWindow(inside);
}

void ScreenManagerOSXStandalone::SetLockCursor(int mode)
{
    if (mode == 1)
    {
        if (m_Window != nullptr)
        {
            int x, y, width, height;
            platform::GetWindowPosition(m_Window, x, y);
            platform::GetWindowContentSize(m_Window, width, height);
            m_LockPosition[0] = x + width / 2;
            m_LockPosition[1] = y + height / 2;
        }
        else
        {
            const platform::DisplayBounds display = platform::GetDisplayBounds(GetDisplayID());
            m_LockPosition[0] = display.x + display.width / 2;
            m_LockPosition[1] = display.y + display.height / 2;
        }
    }
    ScreenManagerOSX::SetLockCursor(mode);
}

unsigned TextureIdMapGL_QueryOrCreate(TextureID texture)
{
    GLuint name = static_cast<GLuint>(TextureIdMap::QueryNativeTexture(texture));
    if (name == 0)
    {
        g_GL->GenTextures(1, &name);
        TextureIdMap::UpdateTexture(texture, static_cast<intptr_t>(name));
    }
    return name;
}
