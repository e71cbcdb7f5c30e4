#pragma once

// What each context backend provides; GLContext.cpp picks one by the window system.
// Backends only: the engine includes GLContext.h.

#include "PlatformLayer/GLContext/GLContext.h"

namespace platform
{
class GLNativeContext
{
public:
    virtual ~GLNativeContext() {}
    virtual bool MakeCurrent(std::string& error) = 0;
    virtual void SetWindow(PlatformWindow* window) = 0;
    virtual bool SetFullScreen(unsigned display, int width, int height, std::string& error) = 0;
    virtual void Flush() = 0;
    virtual bool SetSwapInterval(int interval) = 0;
    virtual void GetDrawableSize(int& width, int& height) const = 0;
    // The largest swap interval the driver reports for the context's drawable; -1 when
    // it reports none.
    virtual int QueryMaxSwapInterval() const = 0;
    // True while the context has no window or full-screen mode and draws into a
    // one-pixel stand-in of the backend's.
    virtual bool IsOnStandInDrawable() const = 0;

    bool fullScreen = false;
    int swapInterval = 0;
    // Set the first time the context is current on its window or full-screen drawable.
    bool attachedToDrawable = false;
};

class GLContextBackend
{
public:
    virtual ~GLContextBackend() {}
    virtual const char* GetName() const = 0;
    virtual bool IsHeadless() const = 0;
    virtual GLNativeContext* Create(const GLPixelFormat& format, GLNativeContext* share, std::string& error) = 0;
    // Makes no context current.
    virtual void ClearCurrent() = 0;
    // The calling thread makes no context current again: what the backend keeps for it goes.
    virtual void ReleaseThread() { ClearCurrent(); }
    virtual void* GetProcAddress(const char* name) = 0;
    // The video memory the driver reports for the current context, in bytes; 0 when it reports none.
    virtual unsigned long long QueryVideoMemory() = 0;
};

GLContextBackend* CreateSDLGLContextBackend();
// Null when EGL's surfaceless platform cannot be opened.
GLContextBackend* CreateEGLGLContextBackend();
}
