/*
 * Forwards each free function of the window layer to one backend object, held in s_System and
 * shared by all callers. The backend is made by the first call that needs it: SDL's if it opens,
 * otherwise the headless one, so no caller has to initialise first. Capturing and releasing
 * displays is the one part with logic of its own here: a flag and a list of modes, filled on
 * capture and played back on release through the same backend.
 */
#include "PlatformLayer/Window/Window.h"

#include "PlatformLayer/Window/WindowSystem.h"

namespace platform
{
namespace
{
    WindowSystem* s_System = nullptr;
    bool s_Captured = false;
    // The modes the displays had when they were captured, given back on release.
    std::vector<std::pair<unsigned, DisplayMode>> s_ModesBeforeCapture;

    // Even a query made before InitializeWindowSystem, or after ShutdownWindowSystem, gets a live
    // backend, because this creates one on demand.
    WindowSystem& System()
    {
        if (s_System == nullptr)
            InitializeWindowSystem();
        return *s_System;
    }
}

bool InitializeWindowSystem()
{
    // A repeated call keeps the backend already chosen, as existing windows belong to it, and just
    // reports its kind.
    if (s_System == nullptr)
    {
        s_System = CreateSDLWindowSystem();
        // No display to open: the player still renders, off screen.
        if (s_System == nullptr)
            s_System = CreateHeadlessWindowSystem();
    }
    // False is not a failure: the headless backend is in place and takes the same calls.
    return !s_System->IsHeadless();
}

bool IsHeadlessWindowSystem() { return System().IsHeadless(); }

void ShutdownWindowSystem()
{
    // Destroy windows before this: a later DestroyPlatformWindow would reach a newly created
    // backend instead of theirs.
    delete s_System;
    s_System = nullptr;
    // Clears the flag without giving modes back, so release the displays first if their modes
    // matter.
    s_Captured = false;
}

int GetDisplayCount() { return System().GetDisplayCount(); }
unsigned GetMainDisplayID() { return System().GetMainDisplayID(); }
bool GetDisplayModes(unsigned display, std::vector<DisplayMode>& modes) { return System().GetDisplayModes(display, modes); }
bool GetCurrentDisplayMode(unsigned display, DisplayMode& mode) { return System().GetCurrentDisplayMode(display, mode); }
DisplayBounds GetDisplayBounds(unsigned display) { return System().GetDisplayBounds(display); }
float GetDisplayPhysicalWidthMM(unsigned display) { return System().GetDisplayPhysicalWidthMM(display); }
bool SetDisplayMode(unsigned display, const DisplayMode& mode) { return System().SetDisplayMode(display, mode); }

// Capturing marks the displays as the player's (the window system keeps other programs'
// windows in their place by itself) and remembers their modes, which releasing restores.
void CaptureAllDisplays()
{
    // Captures do not nest: a second one keeps the modes saved by the first, and one release ends
    // both.
    if (s_Captured)
        return;
    s_Captured = true;
    s_ModesBeforeCapture.clear();
    const int count = System().GetDisplayCount();
    for (int i = 0; i < count; ++i)
    {
        DisplayMode mode;
        // Ids start at 1, so two displays are saved as 1 and 2.
        const unsigned display = static_cast<unsigned>(i) + 1;
        // A display whose mode cannot be read is left out, and release then leaves it alone.
        if (System().GetCurrentDisplayMode(display, mode))
            s_ModesBeforeCapture.push_back({ display, mode });
    }
}

void ReleaseAllDisplays()
{
    if (!s_Captured)
        return;
    for (const auto& entry : s_ModesBeforeCapture)
        System().SetDisplayMode(entry.first, entry.second);
    s_ModesBeforeCapture.clear();
    s_Captured = false;
}
bool AreDisplaysCaptured() { return s_Captured; }

PlatformWindow* CreatePlatformWindow(const char* title, int x, int y, int width, int height, const WindowStyle& style, bool hidden)
{
    return System().CreateWindow(title, x, y, width, height, style, hidden);
}
void DestroyPlatformWindow(PlatformWindow* window)
{
    // Null is accepted here and does not even create a backend.
    if (window != nullptr)
        System().DestroyWindow(window);
}
void GetWindowContentSize(const PlatformWindow* window, int& width, int& height) { System().GetContentSize(window, width, height); }
void GetWindowPosition(const PlatformWindow* window, int& x, int& y) { System().GetPosition(window, x, y); }
void SetWindowContentSize(PlatformWindow* window, int width, int height) { System().SetContentSize(window, width, height); }
void SetWindowPosition(PlatformWindow* window, int x, int y) { System().SetPosition(window, x, y); }
void SetWindowResizable(PlatformWindow* window, bool resizable) { System().SetResizable(window, resizable); }
bool SetWindowFullScreen(PlatformWindow* window, bool fullScreen) { return System().SetFullScreen(window, fullScreen); }
bool IsWindowFullScreen(const PlatformWindow* window) { return System().IsFullScreen(window); }
bool GetWindowManagerFullScreen(const PlatformWindow* window, bool& fullScreen) { return System().GetWindowManagerFullScreen(window, fullScreen); }
void GetWindowFrameExtents(const PlatformWindow* window, int& left, int& right, int& top, int& bottom)
{
    System().GetFrameExtents(window, left, right, top, bottom);
}
void RaiseWindow(PlatformWindow* window) { System().Raise(window); }
// The null check stays on this side because backends cast and dereference the record.
void* GetNativeWindow(const PlatformWindow* window) { return window != nullptr ? System().GetNative(window) : nullptr; }
void ShowCursor(bool show) { System().ShowCursor(show); }
void WarpCursor(int x, int y) { System().WarpCursor(x, y); }
void SetCursorConnected(bool connected) { System().SetCursorConnected(connected); }
bool PumpWindowEvents() { return System().PumpEvents(); }
}
