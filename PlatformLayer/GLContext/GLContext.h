#pragma once

// OpenGL contexts of the player: pixel formats as attribute lists, contexts that
// share objects, drawables (a window, a display in full screen, or none), swapping
// and entry-point lookup. With a window system the contexts are SDL2's; without one
// they are EGL contexts on Mesa's surfaceless platform drawing into pbuffers, so a
// player started without a display still renders, off screen.

#include <string>

namespace platform
{
class PlatformWindow;

// Pixel-format attributes: a zero-terminated list; the ones marked "value" are
// followed by their value.
enum GLPixelFormatAttribute
{
    kGLPFADoubleBuffer = 5,
    kGLPFAColorSize = 8,     // value
    kGLPFADepthSize = 12,    // value
    kGLPFAStencilSize = 13,  // value
    kGLPFAFullScreen = 54,
    kGLPFASampleBuffers = 55, // value
    kGLPFASamples = 56,      // value
    kGLPFARendererID = 70,   // value
    kGLPFANoRecovery = 72,
    kGLPFADisplayMask = 84,  // value
    kGLPFAPBuffer = 90,
    kGLPFAOpenGLProfile = 99, // value
};

enum GLProfile
{
    kGLProfileNone = 0,         // no desktop profile (the GL ES levels): a compatibility context
    kGLProfileLegacy = 0x1000,  // compatibility profile, OpenGL 2.x and its extensions
    kGLProfile3_2Core = 0x3200,
};

// The software renderer a pixel format may ask for by id.
enum { kGLGenericSoftwareRendererID = 0x20400 };

struct GLPixelFormat
{
    int profile = kGLProfileNone;
    unsigned displayMask = 0;
    bool fullScreen = false;
    int colorBits = 0;
    int depthBits = 0;
    int stencilBits = 0;
    bool doubleBuffer = false;
    int rendererID = 0;
    bool noRecovery = false;
    bool pixelBuffer = false;
    int sampleBuffers = 0;
    int samples = 0;
};

// False (with the reason) for an unknown attribute.
bool ParseGLPixelFormat(const int* attributes, GLPixelFormat& format, std::string& error);

class GLNativeContext;

// Null on failure, with the reason in error. A share context lends its objects.
GLNativeContext* CreateGLContext(const GLPixelFormat& format, GLNativeContext* share, std::string& error);
void DestroyGLContext(GLNativeContext* context);
// Null makes no context current. The first time a context is current on its window or
// full-screen drawable, its viewport and scissor box are the drawable's whole size.
bool MakeGLContextCurrent(GLNativeContext* context, std::string& error);
GLNativeContext* GetCurrentGLContext();
// Ends the calling thread's use of GL: no context stays current on it, and what the
// context layer kept for the thread is freed. A thread that drew calls it before it ends.
void ReleaseGLThread();
// The window the context draws into from now on; null detaches it (it then draws
// into a small buffer of its own).
void SetGLContextWindow(GLNativeContext* context, PlatformWindow* window);
// Draws into the whole display at that size, with no window of the player's.
bool SetGLContextFullScreen(GLNativeContext* context, unsigned display, int width, int height, std::string& error);
bool IsGLContextFullScreen(const GLNativeContext* context);
// Shows the frame drawn since the last flush.
void FlushGLContextDrawable(GLNativeContext* context);
bool SetGLContextSwapInterval(GLNativeContext* context, int interval);
int GetGLContextSwapInterval(const GLNativeContext* context);
// The size of the framebuffer the context draws into.
void GetGLContextDrawableSize(const GLNativeContext* context, int& width, int& height);

// Entry points of the current API; a name the library does not know may still give
// a stub, so callers check extensions and versions first.
void* GetGLProcAddress(const char* name);
// The PCI vendor and device id of the GPU driving the main display; 0 when unknown
// (a software rasteriser has none).
void GetMainDisplayGPUIds(int& vendorID, int& deviceID);
// The video memory the driver of the current context reports, in bytes; 0 when it
// reports none (no context, or no renderer query).
unsigned long long GetMainDisplayVideoMemory();
// The largest swap interval the driver reports for the context; -1 when it reports none.
int GetGLContextMaxSwapInterval(const GLNativeContext* context);
// Whether contexts are headless (EGL, no display).
bool IsHeadlessGLContext();
const char* GetGLContextBackendName();
}
