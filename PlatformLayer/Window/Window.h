#pragma once

// Windows, displays and display modes of the player. With no window system (no
// display can be opened) the layer answers for one headless display: its modes are
// the common sizes up to the desktop's, and a window is only a size that the
// headless OpenGL context renders into off screen.

#include <string>
#include <vector>

namespace platform
{
struct DisplayMode
{
    int width;
    int height;
    int refreshRate;
    int bitsPerPixel;
    bool safeForHardware;
    // "--------RRRRRRRRGGGGGGGGBBBBBBBB" for 32-bit modes.
    const char* pixelEncoding;
};

struct DisplayBounds
{
    int x, y, width, height;
};

class PlatformWindow;

// Opens the window system once; false when there is none (headless).
bool InitializeWindowSystem();
bool IsHeadlessWindowSystem();
void ShutdownWindowSystem();

int GetDisplayCount();
unsigned GetMainDisplayID();
bool GetDisplayModes(unsigned display, std::vector<DisplayMode>& modes);
bool GetCurrentDisplayMode(unsigned display, DisplayMode& mode);
DisplayBounds GetDisplayBounds(unsigned display);
// Physical width in millimetres, 0 when the display does not say.
float GetDisplayPhysicalWidthMM(unsigned display);
bool SetDisplayMode(unsigned display, const DisplayMode& mode);
void CaptureAllDisplays();
void ReleaseAllDisplays();
bool AreDisplaysCaptured();

struct WindowStyle
{
    bool titled = true;
    bool resizable = false;
    bool borderless = false;
};

// Hidden windows back contexts that draw to no screen (the master context).
PlatformWindow* CreatePlatformWindow(const char* title, int x, int y, int width, int height, const WindowStyle& style, bool hidden);
void DestroyPlatformWindow(PlatformWindow* window);
void GetWindowContentSize(const PlatformWindow* window, int& width, int& height);
void GetWindowPosition(const PlatformWindow* window, int& x, int& y);
void SetWindowContentSize(PlatformWindow* window, int width, int height);
void SetWindowPosition(PlatformWindow* window, int x, int y);
void SetWindowResizable(PlatformWindow* window, bool resizable);
// Desktop-sized full screen without a mode switch.
bool SetWindowFullScreen(PlatformWindow* window, bool fullScreen);
bool IsWindowFullScreen(const PlatformWindow* window);
// Whether the window manager shows the window full screen; false when it does not say
// (no window manager), with the answer then left as it was.
bool GetWindowManagerFullScreen(const PlatformWindow* window, bool& fullScreen);
// The window manager's frame around the content (title bar and borders); zeros without one.
void GetWindowFrameExtents(const PlatformWindow* window, int& left, int& right, int& top, int& bottom);
void RaiseWindow(PlatformWindow* window);
// The backend's own handle (an SDL window), null for a headless window.
void* GetNativeWindow(const PlatformWindow* window);

void ShowCursor(bool show);
void WarpCursor(int x, int y);
// Cursor movement stops following the mouse while disconnected.
void SetCursorConnected(bool connected);

// Pumps the window system's event queue; true when the user asked to close.
bool PumpWindowEvents();
}
