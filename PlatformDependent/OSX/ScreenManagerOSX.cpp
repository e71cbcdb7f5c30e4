/*
 * Lists the display's modes, switches to full screen and back, and keeps the window size, render
 * rectangle, frame statistics and cursor in step with the result. SetFullscreenResolutionRobustly
 * draws candidates from GetResolutions and tries them through SetFullscreenMode, which captures
 * the displays and attaches the context. DidChangeScreenMode records a new size and mode in the
 * members, and ReleaseMode gives the displays back. The cursor methods share m_CursorVisible,
 * which holds the last state sent to the platform.
 */
#include "PlatformDependent/OSX/ScreenManagerOSX.h"

#include <algorithm>
#include <cstdlib>
#include "PlatformLayer/GLContext/GLContext.h"
#include "PlatformLayer/Window/Window.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengl/GLFunctions.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
    // One character per bit: eight unused, then eight each of red, green and blue.
    // SetFullscreenMode needs an exact match with this string.
    const char* const kEncoding32 = "--------RRRRRRRRGGGGGGGGBBBBBBBB";

    Resolution ToResolution(const platform::DisplayMode& mode) { return Resolution{ mode.width, mode.height, mode.refreshRate }; }

    // The project's aspect ratios; a player without settings offers every size.
    bool AspectRatioAccepts(int width, int height)
    {
        const PlayerSettings* settings = GetPlayerSettingsPtr();
        return settings == nullptr || settings->DoesSupportResolution(width, height);
    }

    // On-screen cameras map their viewports into this rectangle: it must follow the window.
    void SetRenderWindowRect(int width, int height)
    {
        if (RenderManager* cameras = GetRenderManagerPtr())
            cameras->SetWindowRect(Rectf(0.0f, 0.0f, float(width), float(height)));
    }
}

// The desktop size is taken here, before this object switches any mode, because GetResolutions
// later uses it as the upper limit.
ScreenManagerOSX::ScreenManagerOSX()
{
    // A batch player opens no window system: it has no desktop to remember.
    m_DesktopResolution = IsBatchmode() ? Resolution{ 640, 480, 60 } : GetCurrentResolution();
}

unsigned ScreenManagerOSX::GetDisplayID() const
{
    // An id of 0 stands for the main display, looked up at each call.
    return m_DisplayID != 0 ? m_DisplayID : platform::GetMainDisplayID();
}

Resolution ScreenManagerOSX::GetCurrentResolution() const
{
    platform::DisplayMode mode;
    if (!platform::GetCurrentDisplayMode(GetDisplayID(), mode))
        return Resolution{ 640, 480, 60 };
    return ToResolution(mode);
}

// Keeps one entry per size. With a preferred rate of 0 the highest rate wins: 1024x768 at 60 and
// then 75 leaves 75. With a preferred rate of 60, an entry first added at 75 changes to 60 once
// that mode turns up; if it never does, the first rate seen stays.
void ScreenManagerOSX::AddResolutionOrReplace(const Resolution& resolution, std::vector<Resolution>& list, int preferredRefreshRate)
{
    bool found = false;
    for (Resolution& entry : list)
    {
        if (entry.width != resolution.width || entry.height != resolution.height)
            continue;
        found = true;
        if (preferredRefreshRate != 0)
        {
            if (resolution.refreshRate == preferredRefreshRate)
                entry.refreshRate = preferredRefreshRate;
        }
        else
            entry.refreshRate = std::max(entry.refreshRate, resolution.refreshRate);
    }
    if (!found)
        list.push_back(resolution);
}

std::vector<Resolution> ScreenManagerOSX::GetResolutions(int preferredRefreshRate, bool limitToDesktop) const
{
    std::vector<platform::DisplayMode> modes;
    if (!platform::GetDisplayModes(GetDisplayID(), modes) || modes.empty())
    {
        printf_console("Display is invalid\n");
        exit(1);
    }
    std::vector<Resolution> list;
    for (const platform::DisplayMode& mode : modes)
    {
        if (!mode.safeForHardware || mode.bitsPerPixel != 32)
            continue;
        if (!AspectRatioAccepts(mode.width, mode.height))
            continue;
        // Exceeding the desktop in one respect is enough to drop a mode: on a 1440x900 desktop,
        // 1280x1024 goes because of its height.
        if (limitToDesktop && (mode.height > m_DesktopResolution.height || mode.width > m_DesktopResolution.width ||
                               mode.refreshRate > m_DesktopResolution.refreshRate))
            continue;
        AddResolutionOrReplace(ToResolution(mode), list, preferredRefreshRate);
    }
    platform::DisplayMode current;
    // The current mode bypasses the desktop limit, and the aspect ratio check too when nothing
    // else was accepted, so the list is not empty while the current mode can be read. Passing its
    // own rate as the preferred one makes an existing entry of that size take the current rate,
    // even over the caller's preference.
    if (platform::GetCurrentDisplayMode(GetDisplayID(), current) && (list.empty() || AspectRatioAccepts(current.width, current.height)))
        AddResolutionOrReplace(ToResolution(current), list, current.refreshRate);
    // Ascending by width, then by height. Sizes are unique by now, so no two entries tie.
    std::stable_sort(list.begin(), list.end(), [](const Resolution& a, const Resolution& b) {
        return a.width != b.width ? a.width < b.width : a.height < b.height;
    });
    return list;
}

// Makes one attempt at exactly this size and rate. On failure the displays stay captured, so the
// caller must release them or try again.
bool ScreenManagerOSX::SetFullscreenMode(GraphicsContextHandle context, int width, int height, int refreshRate)
{
    printf_console("Switching to %dx%d fullscreen\n", width, height);
    platform::CaptureAllDisplays();

    std::vector<platform::DisplayMode> modes;
    platform::GetDisplayModes(GetDisplayID(), modes);
    const platform::DisplayMode* chosen = nullptr;
    // The loop does not stop at a match, so the last one is used. The pointer refers into modes,
    // which must stay unchanged until the switch below.
    for (const platform::DisplayMode& mode : modes)
        if (mode.width == width && mode.height == height && mode.refreshRate == refreshRate &&
            mode.pixelEncoding != nullptr && std::string(mode.pixelEncoding) == kEncoding32)
            chosen = &mode;
    if (chosen == nullptr)
    {
        ErrorString("Could not find requested mode.");
        return false;
    }
    std::string error;
    if (!platform::SetDisplayMode(GetDisplayID(), *chosen))
        error = "the display refused the mode";
    else if (context != nullptr && platform::SetGLContextFullScreen(context->context, GetDisplayID(), width, height, error))
        return true;
    else if (context == nullptr)
        error = "no context to attach to the display";
    ErrorString(error.c_str());
    return false;
}

// Tries the closest size first and drops each one that fails, so the list shrinks on every pass.
// Width and height keep the requested size during the search, so each new guess is measured
// against the request and not the last failure. They change only on success, to the size actually
// set.
bool ScreenManagerOSX::SetFullscreenResolutionRobustly(int& width, int& height, int refreshRate, bool limitToDesktop, GraphicsContextHandle context)
{
    std::vector<Resolution> list = GetResolutions(refreshRate, limitToDesktop);
    for (;;)
    {
        const int index = FindClosestResolution(list, width, height);
        if (index < 0)
        {
            // Nothing worked: the displays the attempts captured go back to the other programs.
            platform::ReleaseAllDisplays();
            return false;
        }
        const Resolution candidate = list[index];
        if (SetFullscreenMode(context, candidate.width, candidate.height, candidate.refreshRate))
        {
            width = candidate.width;
            height = candidate.height;
            return true;
        }
        printf_console("Switching to %d x%d failed! Trying second best guess.\n", width, height);
        list.erase(list.begin() + index);
    }
}

void ScreenManagerOSX::DidChangeScreenMode(int width, int height, bool fullScreen, GraphicsContextHandle context, const std::vector<int>&)
{
    // The context must be current before the GL query and the device calls below.
    ActivateGraphicsContext(context, false, 0);
    SetMainGraphicsContext(context);
    m_IsFullscreen = fullScreen;
    m_Width = width;
    m_Height = height;
    SetRenderWindowRect(width, height);

    // Stays 0 when there is no device or no multisampling, and is then reported as such.
    GLint samples = 0;
    if (gGraphicsCaps.hasMultiSample && IsGfxDevice())
        g_GL->GetIntegerv(GL_SAMPLES_ARB, &samples);
    if (IsGfxDevice())
        GetGfxDevice().GetFrameStats().SetScreenParams(width, height, 4, 4, 4, samples);
    // Visibility depends on m_IsFullscreen, which has just been set, so the caller's last wish is
    // applied again.
    SetShowCursor(m_ShowCursor);
    if (IsGfxDevice())
    {
        GfxDevice& device = GetGfxDevice();
        device.SetViewport(RectT<int>(0, 0, width, height));
        device.Clear(7, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), 1.0f, 0);
    }
    // Called last, so the callback finds the new size, rectangle and viewport in place.
    if (m_DidSwitchResolutions != nullptr)
        m_DidSwitchResolutions();
}

void ScreenManagerOSX::ReleaseMode()
{
    GraphicsContextHandle main = GetMainGraphicsContext();
    // Detaches the main context from its drawable before the displays are released, unless it is
    // the master context and that is still valid.
    if (main != nullptr && (main != GetMasterGraphicsContext() || !IsMasterGraphicsContextValid()))
        platform::SetGLContextWindow(main->context, nullptr);
    platform::ReleaseAllDisplays();
}

// Sets a fixed 640x480 windowed state without touching the display or a context, and still runs
// the callback as a real switch does.
bool ScreenManagerOSX::SwitchToBatchmode()
{
    m_IsFullscreen = false;
    m_Width = 640;
    m_Height = 480;
    SetRenderWindowRect(640, 480);
    if (IsGfxDevice())
        GetGfxDevice().GetFrameStats().SetScreenParams(640, 480, 4, 4, 4, 0);
    if (m_DidSwitchResolutions != nullptr)
        m_DidSwitchResolutions();
    return true;
}

void ScreenManagerOSX::SetShowCursor(bool show)
{
    m_ShowCursor = show;
    // A hide request takes effect only if hiding is allowed and, in windowed mode, the pointer is
    // inside the window. The wish is kept in m_ShowCursor, so it can be applied again when the
    // mode changes or a lock ends.
    const bool visible = show || !m_AllowCursorHide || (!m_IsFullscreen && !m_CursorInsideWindow);
    if (visible != m_CursorVisible)
    {
        platform::ShowCursor(visible);
        m_CursorVisible = visible;
    }
}

void ScreenManagerOSX::SetLockCursor(int mode)
{
    // Where locking is not allowed, each request counts as 0, which also releases a lock already
    // held.
    const int effective = m_AllowCursorLock ? mode : 0;
    if (effective == m_LockCursor)
        return;
    m_LockCursor = effective;
    if (effective == 1)
    {
        // The pointer is moved to the lock position first and then cut off from the mouse, so it
        // stays there.
        platform::WarpCursor(m_LockPosition[0], m_LockPosition[1]);
        platform::SetCursorConnected(false);
        if (m_CursorVisible)
        {
            // Hides the pointer without changing m_ShowCursor, so unlocking can restore what the
            // caller last asked for.
            platform::ShowCursor(false);
            m_CursorVisible = false;
        }
    }
    else
    {
        platform::SetCursorConnected(true);
        SetShowCursor(m_ShowCursor);
    }
}

float ScreenManagerOSX::GetDPI() const
{
    const float widthMM = platform::GetDisplayPhysicalWidthMM(GetDisplayID());
    // A width of 0 means the physical size is unknown; returning early avoids dividing by it.
    if (widthMM == 0.0f)
        return 0.0f;
    // Pixels per millimetre times 25.4 millimetres per inch: 1920 pixels over 508 mm give 96.
    return static_cast<float>(GetCurrentResolution().width) / widthMM * 25.4f;
}
