/*
 * Lets the functions of Window.h run on different backends through virtual calls. A factory
 * returns a WindowSystem, whose CreateWindow returns the backend's own kind of PlatformWindow;
 * later calls hand that pointer back and the backend casts it to its own type. A window must
 * therefore only go to the backend that made it.
 */
#pragma once

// What each window-system backend provides; Window.cpp picks one at start-up.
// Backends only: the engine includes Window.h.

#include "PlatformLayer/Window/Window.h"

namespace platform
{
// Each backend derives its own window record.
class PlatformWindow
{
public:
    // Virtual because backends delete their records through a PlatformWindow pointer.
    virtual ~PlatformWindow() {}
};

class WindowSystem
{
public:
    // ShutdownWindowSystem deletes through this type, and the SDL backend closes its video
    // subsystem in its destructor.
    virtual ~WindowSystem() {}
    virtual bool IsHeadless() const = 0;
    virtual int GetDisplayCount() = 0;
    virtual unsigned GetMainDisplayID() = 0;
    virtual bool GetDisplayModes(unsigned display, std::vector<DisplayMode>& modes) = 0;
    virtual bool GetCurrentDisplayMode(unsigned display, DisplayMode& mode) = 0;
    virtual DisplayBounds GetDisplayBounds(unsigned display) = 0;
    virtual float GetDisplayPhysicalWidthMM(unsigned display) = 0;
    virtual bool SetDisplayMode(unsigned display, const DisplayMode& mode) = 0;
    virtual PlatformWindow* CreateWindow(const char* title, int x, int y, int width, int height, const WindowStyle& style, bool hidden) = 0;
    virtual void DestroyWindow(PlatformWindow* window) = 0;
    virtual void GetContentSize(const PlatformWindow* window, int& width, int& height) = 0;
    virtual void GetPosition(const PlatformWindow* window, int& x, int& y) = 0;
    virtual void SetContentSize(PlatformWindow* window, int width, int height) = 0;
    virtual void SetPosition(PlatformWindow* window, int x, int y) = 0;
    virtual void SetResizable(PlatformWindow* window, bool resizable) = 0;
    virtual bool SetFullScreen(PlatformWindow* window, bool fullScreen) = 0;
    virtual bool IsFullScreen(const PlatformWindow* window) = 0;
    // The answer for a backend without a window manager: false, with the flag untouched. The
    // headless backend relies on it.
    virtual bool GetWindowManagerFullScreen(const PlatformWindow*, bool&) { return false; }
    // Zeros are written so that callers can use all four values without a check.
    virtual void GetFrameExtents(const PlatformWindow*, int& left, int& right, int& top, int& bottom) { left = right = top = bottom = 0; }
    virtual void Raise(PlatformWindow* window) = 0;
    virtual void* GetNative(const PlatformWindow* window) = 0;
    virtual void ShowCursor(bool show) = 0;
    virtual void WarpCursor(int x, int y) = 0;
    virtual void SetCursorConnected(bool connected) = 0;
    virtual bool PumpEvents() = 0;
};

// Null when the window system cannot be opened.
WindowSystem* CreateSDLWindowSystem();
// The fallback when SDL gives null, so it has to work without any display.
WindowSystem* CreateHeadlessWindowSystem();
}
