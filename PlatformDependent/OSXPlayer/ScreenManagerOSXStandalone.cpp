/*
 * Switches the player's screen between windowed and full-screen modes, and presents frames drawn
 * at a size other than the display's. SetResolutionImmediate drives a switch: the old mode's
 * framebuffers are released, a new GL context is made and given a window or a captured display,
 * and the size is stored in the preferences. When a full-screen window covers a display of another
 * size, a framebuffer of the requested size becomes gDefaultFBOGL, the device's back buffer, and
 * PreBlit scales it to the window at present time. Window events lead to requests for a new
 * resolution, not to immediate switches.
 */
#include "PlatformDependent/OSXPlayer/ScreenManagerOSXStandalone.h"

#include <algorithm>

#include "PlatformDependent/OSX/GLContextOSX.h"
#include "PlatformLayer/Application/Application.h"
#include "PlatformLayer/Bundle/BundleInfo.h"
#include "PlatformLayer/GLContext/GLContext.h"
#include "PlatformLayer/Window/Window.h"
#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/GfxDevice/DeviceMatricesState.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceUtilities.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/opengl/GLFunctions.h"
#include "Runtime/GfxDevice/opengl/GraphicsContextGL.h"
#include "Runtime/GfxDevice/opengl/RenderSurfaceGL.h"
#include "Runtime/GfxDevice/opengl/TexturesGL.h"
#include "Runtime/GfxDevice/opengles/ContextGLES.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Math/ColorSpaceConversion.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Shaders/GraphicsHelper.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PlayerPrefs.h"
#include "Runtime/Utilities/Word.h"

extern bool g_PopUpWindow;

namespace
{
    // Desktop-sized full-screen windows are the window system's own.
    const bool kNativeFullScreenSupported = true;

    // The name is zeroed whether or not the driver has the entry point, so a second call does
    // nothing and the member reads as no framebuffer.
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

    bool IsCoreDevice() { return IsGfxDevice() && GetGfxDevice().GetRenderer() == kGfxRendererOpenGLCore; }

    // The screen manager whose off-screen frame the present step scales.
    ScreenManagerOSXStandalone* s_DownscaledScreen = nullptr;

    // The present hook is a plain function pointer, so it finds its manager through
    // s_DownscaledScreen. The two framebuffer set-ups set both together, and ReleaseMode clears
    // both together.
    void PreBlitDownscaledScreen(const ChannelAssigns* channels)
    {
        if (s_DownscaledScreen != nullptr)
            s_DownscaledScreen->PreBlit(channels);
    }

    // The current quality level's vertical blanks per frame; a count outside what any
    // display takes is a level's default, none.
    int QualityVSyncCount()
    {
        const QualitySettings* quality = GetQualitySettingsPtr();
        const int count = quality != nullptr ? quality->GetCurrent().vSyncCount : 0;
        // Counts 0 to 4 pass unchanged; a stored -1 or 5 is replaced by the count of a
        // default-constructed level.
        return count >= 0 && count <= 4 ? count : QualitySettings::QualitySetting().vSyncCount;
    }

    std::string WindowTitle()
    {
        std::string title;
        // A bundle with no name, or an empty one, still gets a window with a title.
        if (!GetMainBundleInfoString("CFBundleName", title) || title.empty())
            title = "Orlim Player";
        return title;
    }
}

ScreenManagerOSXStandalone::ScreenManagerOSXStandalone() {}

ScreenManagerOSXStandalone::~ScreenManagerOSXStandalone()
{
    // The framebuffers go first, while the window still exists. Inside the destructor this call
    // runs this class's own ReleaseMode, which then calls the base's.
    ReleaseMode();
    CloseWindow();
}

bool ScreenManagerOSXStandalone::GetIsFocused() const { return platform::IsApplicationActive(); }

bool ScreenManagerOSXStandalone::SupportsLionFullscreen() { return kNativeFullScreenSupported; }

// With full-screen windows supported, the project setting decides: macFullscreenMode 0 captures
// the display and changes its mode, any other value uses a desktop-sized window, and so do missing
// settings. The switch, the list of resolutions and the mouse scale all ask here and have to
// agree.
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
    // For a 1280 x 720 frame on a 1920 x 1080 display whose origin is (1920, 0), x is 1920 + 320 =
    // 2240, and since 360 rows are left over, y is 50. A frame 1040 high leaves 40, so y is 0. A
    // frame wider than the display gets an x left of it, which KeepFrameOnDisplay corrects for a
    // plain window.
    x = displayX + static_cast<int>((displayWidth - frameWidth) * 0.5f);
    const int room = displayHeight - frameHeight;
    y = displayY + (room > 60 ? 50 : 0);
}

bool ScreenManagerOSXStandalone::ActivateMultiDisplay()
{
    // After one success further calls leave the resolution alone. A failed switch leaves the flag
    // false, so the next call tries again.
    if (m_MultiDisplayEnabled)
        return true;
    const Resolution& desktop = GetDesktopResolution();
    m_MultiDisplayEnabled = SetResolutionImmediate(desktop.width, desktop.height, true, 0);
    return m_MultiDisplayEnabled;
}

// Makes the whole switch before it returns. False comes either in batch mode, before the old mode
// is touched, or when no context could be made, after the old mode was released.
bool ScreenManagerOSXStandalone::SetResolutionImmediate(int width, int height, bool fullScreen, int refreshRate)
{
    // Work still queued for the old context has to end before its buffers, and then the context
    // itself, go away.
    if (IsGfxDevice())
        GetGfxDevice().FinishRendering();
    if (IsBatchmode())
        return false;

    // When leaving full screen, changing the window's state this early lets the clamp below count
    // the title bar and borders, which it skips for a window that is still full screen.
    const bool nativeFullScreen = !MustSwitchResolutionForFullscreenMode();
    if (nativeFullScreen && m_Window != nullptr && platform::IsWindowFullScreen(m_Window) != fullScreen)
        platform::SetWindowFullScreen(m_Window, fullScreen);

    WillChangeMode(std::vector<int>());
    // The old framebuffers are deleted here while their context still exists; DestroyMainContextGL
    // takes it away further down.
    ReleaseMode();

    const bool classicFullScreen = fullScreen && !nativeFullScreen;
    // A window, full-screen or not, lies on its display: a size stored on a larger one
    // (or past every display) would show only part of the frame. A display mode switch
    // finds the closest mode instead.
    if (!classicFullScreen)
    {
        const platform::DisplayBounds display = platform::GetDisplayBounds(GetDisplayID());
        // A window's frame (title bar and borders) lies on the display too.
        int left = 0, right = 0, top = 0, bottom = 0;
        if (!fullScreen && m_Window != nullptr && !platform::IsWindowFullScreen(m_Window))
            platform::GetWindowFrameExtents(m_Window, left, right, top, bottom);
        if (display.width > 0 && display.height > 0)
        {
            // On a 1920 x 1080 display with extents of 2, 2, 30 and 2, a stored 2560 x 1440
            // becomes 1916 x 1048. The inner max keeps the limit at 1 or more when the frame alone
            // fills the display. Before the first window exists the extents count as 0, and
            // WindowDidMove can fit the window later.
            width = std::min(width, std::max(display.width - left - right, 1));
            height = std::min(height, std::max(display.height - top - bottom, 1));
        }
    }
    // The GL core device copies an off-screen frame to the window with a scaling blit,
    // which a multisampled window does not take: the frame's own buffer has the samples.
    const platform::DisplayBounds bounds = platform::GetDisplayBounds(GetDisplayID());
    // True for 1280 x 720 on a 1920 x 1080 display, false for 1920 x 1080 itself. Classic full
    // screen changes the display's mode instead and needs no scaling.
    const bool downscaled = fullScreen && !classicFullScreen && (bounds.width != width || bounds.height != height);
    int antiAliasing = downscaled && IsCoreDevice() ? 0 : -1;
    GraphicsContextGL* context = MakeNewContext(GetRequestedDeviceLevel(), width, height, classicFullScreen ? 1 : 0, true, false,
                                                static_cast<DepthBufferFormat>(2), antiAliasing, false);
    if (context == nullptr)
        return false;
    SetSyncToVBL(context, QualityVSyncCount());

    bool inClassicFullScreen = false;
    if (classicFullScreen)
    {
        // A display that cannot be switched does not fail the call. The player falls back to a
        // window, and fullScreen is cleared so that the window, the stored preference and
        // DidChangeScreenMode all get the state really reached.
        inClassicFullScreen = SetFullscreenResolutionRobustly(width, height, refreshRate, false, context);
        if (!inClassicFullScreen)
            fullScreen = false;
    }
    if (!inClassicFullScreen)
    {
        CreateAndShowWindow(width, height, fullScreen);
        platform::SetGLContextWindow(context->context, m_Window);
        // The window system may grant another size than the one asked for. The granted size is the
        // one stored and drawn at, so frame and window match.
        if (!fullScreen)
            platform::GetWindowContentSize(m_Window, width, height);
    }

    m_IsFullscreen = fullScreen;
    // The old main context goes only now, when the new one is made and attached to its target.
    DestroyMainContextGL();

    // The launch dialog in ScreenSelector.cpp uses the same three keys, so their spelling must
    // match. The size stored is the one left after the clamp and any fall back to a window, not
    // the one passed in.
    PlayerPrefs::SetInt("Screenmanager Resolution Width", width);
    PlayerPrefs::SetInt("Screenmanager Resolution Height", height);
    PlayerPrefs::SetInt("Screenmanager Is Fullscreen mode", fullScreen ? 1 : 0);

    DidChangeScreenMode(width, height, fullScreen, context, std::vector<int>());

    // Zero is the window's own framebuffer. It stays the drawing target unless the set-up below
    // puts an off-screen one in its place.
    gDefaultFBOGL = 0;
    if (g_GL->BindFramebufferEXT != nullptr)
        g_GL->BindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    if (fullScreen && !inClassicFullScreen)
    {
        const platform::DisplayBounds display = platform::GetDisplayBounds(GetDisplayID());
        // The framebuffers belong to the new context, so this comes after DidChangeScreenMode has
        // received it. At the display's exact size the set-up is not called and the game draws
        // straight into the window.
        if ((display.width != width || display.height != height) && !SetupDownscaledFullscreenFBO(width, height))
        {
            // Still a whole picture, not a black screen: the game draws at the window's own size.
            int windowWidth = width, windowHeight = height;
            platform::GetGLContextDrawableSize(context->context, windowWidth, windowHeight);
            WarningString(Format("The driver refused the %d x %d full-screen frame; drawing at the window's size, %d x %d.", width, height,
                                 windowWidth, windowHeight));
            // This second call replaces the size announced above. The preferences keep the
            // requested size, so a later start tries it again.
            DidChangeScreenMode(windowWidth, windowHeight, fullScreen, context, std::vector<int>());
        }
    }
    return true;
}

// Makes the window on first use and afterwards adapts the same one, since ReleaseMode keeps it
// from switch to switch while full-screen windows are supported.
void ScreenManagerOSXStandalone::CreateAndShowWindow(int width, int height, bool fullScreen)
{
    const platform::DisplayBounds display = platform::GetDisplayBounds(GetDisplayID());
    // Full screen is the whole display, whatever the window manager (if any) does with
    // the request; a frame of another size is scaled to it.
    const bool coverDisplay = fullScreen && display.width > 0 && display.height > 0;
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
        int x = display.x, y = display.y;
        if (coverDisplay)
            m_Window = platform::CreatePlatformWindow(WindowTitle().c_str(), x, y, display.width, display.height, style, false);
        else
        {
            ComputeWindowPosition(display.x, display.y, display.width, display.height, width, height, x, y);
            m_Window = platform::CreatePlatformWindow(WindowTitle().c_str(), x, y, width, height, style, false);
        }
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
        // Needed even when the size was already right, because the window may still reach past an
        // edge.
        KeepFrameOnDisplay(display, width, height);
    }
    else if (coverDisplay && !platform::IsWindowFullScreen(m_Window))
    {
        platform::SetWindowPosition(m_Window, display.x, display.y);
        platform::SetWindowContentSize(m_Window, display.width, display.height);
    }
    // The state is compared first, as SetResolutionImmediate may already have asked for the
    // change.
    if (SupportsLionFullscreen() && platform::IsWindowFullScreen(m_Window) != fullScreen)
        platform::SetWindowFullScreen(m_Window, fullScreen);
}

void ScreenManagerOSXStandalone::KeepFrameOnDisplay(const platform::DisplayBounds& display, int width, int height)
{
    // Without a known display size there are no edges to fit to, and a full-screen window is
    // placed by CreateAndShowWindow.
    if (m_Window == nullptr || display.width <= 0 || display.height <= 0 || platform::IsWindowFullScreen(m_Window))
        return;
    int left = 0, right = 0, top = 0, bottom = 0, x = 0, y = 0;
    platform::GetWindowFrameExtents(m_Window, left, right, top, bottom);
    platform::GetWindowPosition(m_Window, x, y);
    // Past the right or bottom edge first, so that a frame too large still shows its title bar.
    const int fittedX = std::max(std::min(x, display.x + display.width - right - width), display.x + left);
    // Position and size are those of the content, so the frame's extents are added at the top and
    // taken off at the bottom. On a display 1080 high with extents of 30 and 2, content 720 high
    // at y = 400 moves up to 1080 - 2 - 720 = 358. Content 1070 high would get 8, which the max
    // raises to 30.
    const int fittedY = std::max(std::min(y, display.y + display.height - bottom - height), display.y + top);
    if (fittedX != x || fittedY != y)
        platform::SetWindowPosition(m_Window, fittedX, fittedY);
}

void ScreenManagerOSXStandalone::CloseWindow()
{
    if (m_Window == nullptr)
        return;
    // The context is detached before its window is destroyed, so it is not left attached to a dead
    // one.
    GraphicsContextHandle main = GetMainGraphicsContext();
    if (main != nullptr)
        platform::SetGLContextWindow(main->context, nullptr);
    platform::DestroyPlatformWindow(m_Window);
    m_Window = nullptr;
}

std::vector<Resolution> ScreenManagerOSXStandalone::GetResolutions(int preferredRefreshRate, bool limitToDesktop) const
{
    // Where the display's mode is not switched, a full-screen window is no larger than the
    // desktop, so the limit applies whatever the caller asked.
    return ScreenManagerOSX::GetResolutions(preferredRefreshRate, limitToDesktop || !MustSwitchResolutionForFullscreenMode());
}

// Undoes what either framebuffer set-up did. It may also run when there was none, since zero names
// and an unset hook are passed over.
void ScreenManagerOSXStandalone::ReleaseMode()
{
    if (!SupportsLionFullscreen())
        CloseWindow();
    // The names belong to the context the render thread may hold.
    GfxDeviceOwnershipScope ownership;
    if (m_CoreDeviceBlit)
    {
        // Deleting GL names needs a current context. Without one they are only forgotten, so that
        // no later step uses them.
        if (platform::GetCurrentGLContext() != nullptr)
            ContextGLES::DeleteDownscaledFrame(m_BlitFBO, m_BlitColorBuffer, m_MSAAFBO, m_MSAAColorBuffer, m_DepthStencilBuffer);
        m_BlitFBO = m_MSAAFBO = m_BlitColorBuffer = m_MSAAColorBuffer = m_DepthStencilBuffer = 0;
        m_CoreDeviceBlit = false;
    }
    else if (platform::GetCurrentGLContext() != nullptr && g_GL->BindFramebufferEXT != nullptr)
    {
        // The window's buffer is bound first, so that neither framebuffer is in use while it is
        // deleted.
        g_GL->BindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
        DeleteFramebuffer(m_BlitFBO);
        DeleteFramebuffer(m_MSAAFBO);
        DeleteRenderbuffer(m_MSAAColorBuffer);
        DeleteRenderbuffer(m_DepthStencilBuffer);
    }
    // The name held here may just have been deleted, so drawing has to go back to the window's
    // buffer.
    gDefaultFBOGL = 0;
    // The hook is taken out only by the manager that installed it; another manager's stays in
    // place.
    if (s_DownscaledScreen == this)
    {
        s_DownscaledScreen = nullptr;
        SetPresentPreBlit(nullptr);
    }
    // The blit texture goes after the framebuffer it was attached to, and before the base does its
    // own release.
    if (IsGfxDevice() && HasBlitTexture())
        GetGfxDevice().DeleteTexture(GetBlitTexture()->GetTextureID());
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
        // A frame 1280 wide in a window 1920 wide gives about 0.67, so a pointer at 960 falls on
        // 640 in the frame. The scale stays 1 without a window, for a window without area, and
        // where the display's own mode is switched.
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

void ScreenManagerOSXStandalone::WindowDidResize(int width, int height)
{
    // A full-screen window follows the display, not the user; a size without area
    // (minimised) or the size already drawn asks for no switch.
    if (m_Window == nullptr || platform::IsWindowFullScreen(m_Window))
        return;
    if (width <= 0 || height <= 0 || (width == GetWidth() && height == GetHeight()))
        return;
    // The switch is requested rather than made here because SetResolutionImmediate replaces the GL
    // context.
    RequestResolution(width, height, IsFullScreen(), 0);
}

void ScreenManagerOSXStandalone::WindowDidMove()
{
    if (m_Window == nullptr)
        return;
    bool managerFullScreen = true;
    if (IsFullScreen())
    {
        // managerFullScreen starts as true and a failed query ends the test, so only a clear
        // answer that the window has left full screen makes the player go windowed.
        if (platform::IsWindowFullScreen(m_Window) && platform::GetWindowManagerFullScreen(m_Window, managerFullScreen) && !managerFullScreen)
            RequestResolution(GetWidth(), GetHeight(), false, 0);
        return;
    }
    // The frame the manager put around a window may come after the window: the two fit again.
    const platform::DisplayBounds display = platform::GetDisplayBounds(GetDisplayID());
    if (display.width <= 0 || display.height <= 0 || platform::IsWindowFullScreen(m_Window))
        return;
    int left = 0, right = 0, top = 0, bottom = 0;
    platform::GetWindowFrameExtents(m_Window, left, right, top, bottom);
    // With extents of 2, 2, 30 and 2 on a 1920 x 1080 display, a window of 1920 x 1080 asks for
    // 1916 x 1048. Once that size is in use the same sum shows no difference and only the position
    // is checked, so the requests come to an end.
    const int width = std::min(GetWidth(), std::max(display.width - left - right, 1));
    const int height = std::min(GetHeight(), std::max(display.height - top - bottom, 1));
    if (width != GetWidth() || height != GetHeight())
        RequestResolution(width, height, false, 0);
    else
        KeepFrameOnDisplay(display, width, height);
}

void ScreenManagerOSXStandalone::SetCursorInsideWindow(bool inside)
{
    // A box standing over the window (the quit question) takes the pointer: the cursor is
    // outside the game's window while it is up.
    const bool sheetAttached = m_Window != nullptr && platform::IsMessageBoxUp();
    ScreenManager::SetCursorInsideWindow(inside && !sheetAttached);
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
            // The lock point is the centre in desktop coordinates: a window at (100, 50) with 1280
            // x 720 gives (740, 410). It is worked out before the base's SetLockCursor runs, and
            // only when the cursor is locked.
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

bool ScreenManagerOSXStandalone::SetupDownscaledFullscreenFBO(int width, int height)
{
    if (!IsGfxDevice())
        return true;
    // The framebuffers are made in the context the render thread may hold.
    GfxDeviceOwnershipScope ownership;
    const QualitySettings* quality = GetQualitySettingsPtr();
    int samples = ChooseSuitableFSAALevel(width, height, 4, 4, 1, quality != nullptr ? quality->GetCurrent().antiAliasing : 0);
    // The ownership taken above stays held during this call, as the core version takes none
    // itself.
    if (IsCoreDevice())
        return SetupDownscaledFullscreenFBOCore(width, height, samples);
    if (g_GL->GenFramebuffersEXT == nullptr)
        return true;
    GfxDevice& device = GetGfxDevice();
    // A level may ask more samples than the driver's buffers take: they get what it offers.
    GLint maxSamples = 0;
    g_GL->GetIntegerv(GL_MAX_SAMPLES_EXT, &maxSamples);
    // GL refuses multisampled storage above this limit. If the query leaves maxSamples at 0,
    // samples drops to 0 and the frame is made without multisampling.
    samples = std::min(samples, static_cast<int>(maxSamples));

    // The base's blit texture: the blit material the present sets samples it.
    const GLuint texture = TextureIdMapGL_QueryOrCreate(GetBlitTexture()->GetTextureID());
    // The multisampled buffer below uses the same format, because PreBlit resolves it into this
    // texture and GL wants the two formats to match.
    const GLenum format = GetActiveColorSpace() == kLinearColorSpace ? GL_SRGB8_ALPHA8 : GL_RGBA8;
    g_GL->BindTexture(GL_TEXTURE_2D, texture);
    // GL's default minifying filter expects mipmaps, and with this single level the texture would
    // be incomplete. Clamping keeps the opposite edge from bleeding in when the frame is scaled.
    g_GL->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    g_GL->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    g_GL->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    g_GL->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    g_GL->TexImage2D(GL_TEXTURE_2D, 0, format, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    g_GL->GenFramebuffersEXT(1, &m_BlitFBO);
    g_GL->BindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_BlitFBO);
    g_GL->FramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, texture, 0);
    // Without multisampling the game draws directly into the blit texture. Otherwise m_MSAAFBO
    // takes this place below.
    gDefaultFBOGL = m_BlitFBO;

    if (samples > 1)
    {
        g_GL->GenRenderbuffersEXT(1, &m_MSAAColorBuffer);
        g_GL->BindRenderbufferEXT(GL_RENDERBUFFER_EXT, m_MSAAColorBuffer);
        g_GL->RenderbufferStorageMultisampleEXT(GL_RENDERBUFFER_EXT, samples, format, width, height);
        g_GL->GenFramebuffersEXT(1, &m_MSAAFBO);
        g_GL->BindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_MSAAFBO);
        g_GL->FramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_RENDERBUFFER_EXT, m_MSAAColorBuffer);
        gDefaultFBOGL = m_MSAAFBO;
    }

    // One buffer serves depth and stencil and is attached to whichever framebuffer is bound now,
    // the multisampled one if it was made. Its sample count must equal the colour buffer's, or the
    // framebuffer is incomplete.
    g_GL->GenRenderbuffersEXT(1, &m_DepthStencilBuffer);
    g_GL->BindRenderbufferEXT(GL_RENDERBUFFER_EXT, m_DepthStencilBuffer);
    if (samples >= 2)
        g_GL->RenderbufferStorageMultisampleEXT(GL_RENDERBUFFER_EXT, samples, GL_DEPTH24_STENCIL8_EXT, width, height);
    else
        g_GL->RenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_DEPTH24_STENCIL8_EXT, width, height);
    g_GL->FramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, m_DepthStencilBuffer);
    g_GL->FramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_STENCIL_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, m_DepthStencilBuffer);

    m_BlitWidth = width;
    m_BlitHeight = height;
    s_DownscaledScreen = this;
    SetPresentPreBlit(&PreBlitDownscaledScreen);
    // Textures and framebuffers were bound behind the device's mirror.
    device.InvalidateState();
    // The viewport is the frame's, not the window's. The clear gives the new buffers, whose
    // contents are undefined until then, a known start.
    device.SetViewport(RectT<int>(0, 0, width, height));
    device.Clear(7, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), 1.0f, 0);
    return true;
}

bool ScreenManagerOSXStandalone::SetupDownscaledFullscreenFBOCore(int width, int height, int samples)
{
    // A refusal returns before the hook and the flag are set, so SetResolutionImmediate can go on
    // with the window's own buffer.
    if (!ContextGLES::CreateDownscaledFrame(width, height, samples, GetActiveColorSpace() == kLinearColorSpace, m_BlitFBO, m_BlitColorBuffer,
                                            m_MSAAFBO, m_MSAAColorBuffer, m_DepthStencilBuffer))
        return false;
    // From here on PreBlit and ReleaseMode take the core path, which treats the frame's colour as
    // a renderbuffer.
    m_CoreDeviceBlit = true;
    m_BlitWidth = width;
    m_BlitHeight = height;
    s_DownscaledScreen = this;
    SetPresentPreBlit(&PreBlitDownscaledScreen);
    GfxDevice& device = GetGfxDevice();
    device.InvalidateState();
    device.SetViewport(RectT<int>(0, 0, width, height));
    device.Clear(7, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), 1.0f, 0);
    return true;
}

void ScreenManagerOSXStandalone::PreBlit(const ChannelAssigns* channels)
{
    if (m_CoreDeviceBlit)
    {
        int width = m_BlitWidth, height = m_BlitHeight;
        if (GraphicsContextHandle main = GetMainGraphicsContext())
            platform::GetGLContextDrawableSize(main->context, width, height);
        // The source is the multisampled framebuffer if there is one; otherwise the blit
        // framebuffer is passed in both places.
        ContextGLES::BlitDownscaledFrame(m_MSAAFBO != 0 ? m_MSAAFBO : m_BlitFBO, m_BlitFBO, m_BlitWidth, m_BlitHeight, width, height);
        return;
    }
    if (gDefaultFBOGL == 0 || m_BlitFBO == 0)
        return;
    const unsigned offscreen = gDefaultFBOGL;
    if (m_MSAAFBO != 0)
    {
        // GL resolves samples only between rectangles of equal size, so the frame is resolved at
        // its own size here and scaled in a later step.
        g_GL->BindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, m_MSAAFBO);
        g_GL->BindFramebufferEXT(GL_DRAW_FRAMEBUFFER_EXT, m_BlitFBO);
        g_GL->BlitFramebufferEXT(0, 0, m_BlitWidth, m_BlitHeight, 0, 0, m_BlitWidth, m_BlitHeight, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    // The default target has to be the window while the quad is drawn; binding the off-screen one
    // would send the frame back into its own source.
    gDefaultFBOGL = 0;
    g_GL->BindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    // The frame is scaled to the whole of the window's drawable, which in full screen
    // is the display.
    int width = m_BlitWidth, height = m_BlitHeight;
    GraphicsContextHandle main = GetMainGraphicsContext();
    if (main != nullptr)
        platform::GetGLContextDrawableSize(main->context, width, height);
    if (channels != nullptr)
    {
        // Drawn, not copied: a copy cannot scale into a multisampled window.
        GfxDevice& device = GetRealGfxDevice();
        LoadFullScreenOrthoMatrix(-1.0f, 100.0f, true, device);
        device.SetViewMatrix(Matrix4x4f::identity);
        device.SetWorldMatrix(Matrix4x4f::identity);
        device.SetViewport(RectT<int>(0, 0, width, height));
        GraphicsHelper::DrawQuad(device, channels, false, 1.0f, 1.0f);
    }
    else
    {
        // A present without the blit material (a device that does not ask for the screen
        // blit) still shows the frame.
        g_GL->BindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, m_BlitFBO);
        g_GL->BlitFramebufferEXT(0, 0, m_BlitWidth, m_BlitHeight, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
        g_GL->BindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    }
    // The next frame is drawn off screen again.
    gDefaultFBOGL = offscreen;
}
