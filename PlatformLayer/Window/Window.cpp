#include "PlatformLayer/Window/Window.h"

#include "PlatformLayer/Window/WindowSystem.h"

namespace platform
{
namespace
{
    WindowSystem* s_System = nullptr;
    bool s_Captured = false;

    WindowSystem& System()
    {
        if (s_System == nullptr)
            InitializeWindowSystem();
        return *s_System;
    }
}

bool InitializeWindowSystem()
{
    if (s_System == nullptr)
    {
        s_System = CreateSDLWindowSystem();
        // No display to open: the player still renders, off screen.
        if (s_System == nullptr)
            s_System = CreateHeadlessWindowSystem();
    }
    return !s_System->IsHeadless();
}

bool IsHeadlessWindowSystem() { return System().IsHeadless(); }

void ShutdownWindowSystem()
{
    delete s_System;
    s_System = nullptr;
    s_Captured = false;
}

int GetDisplayCount() { return System().GetDisplayCount(); }
unsigned GetMainDisplayID() { return System().GetMainDisplayID(); }
bool GetDisplayModes(unsigned display, std::vector<DisplayMode>& modes) { return System().GetDisplayModes(display, modes); }
bool GetCurrentDisplayMode(unsigned display, DisplayMode& mode) { return System().GetCurrentDisplayMode(display, mode); }
DisplayBounds GetDisplayBounds(unsigned display) { return System().GetDisplayBounds(display); }
float GetDisplayPhysicalWidthMM(unsigned display) { return System().GetDisplayPhysicalWidthMM(display); }
bool SetDisplayMode(unsigned display, const DisplayMode& mode) { return System().SetDisplayMode(display, mode); }

// Capturing only marks the displays as the player's: the window system keeps other
// programs' windows in their place by itself.
void CaptureAllDisplays() { s_Captured = true; }
void ReleaseAllDisplays() { s_Captured = false; }
bool AreDisplaysCaptured() { return s_Captured; }

PlatformWindow* CreatePlatformWindow(const char* title, int x, int y, int width, int height, const WindowStyle& style, bool hidden)
{
    return System().CreateWindow(title, x, y, width, height, style, hidden);
}
void DestroyPlatformWindow(PlatformWindow* window)
{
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
void RaiseWindow(PlatformWindow* window) { System().Raise(window); }
void* GetNativeWindow(const PlatformWindow* window) { return window != nullptr ? System().GetNative(window) : nullptr; }
void ShowCursor(bool show) { System().ShowCursor(show); }
void WarpCursor(int x, int y) { System().WarpCursor(x, y); }
void SetCursorConnected(bool connected) { System().SetCursorConnected(connected); }
bool PumpWindowEvents() { return System().PumpEvents(); }
}
