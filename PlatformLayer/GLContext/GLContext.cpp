/*
 * Forwards the platform's GL context calls to one backend, chosen on first use and kept from then
 * on, and records per thread which context is current. A caller parses an attribute list into a
 * pixel format, creates a context from it, gives it a window or a full-screen mode, and makes it
 * current before drawing. What depends on the window system goes through the virtual methods of
 * the context or the backend. State common to both backends stays here: the swap interval, the
 * full-screen flag and the one-time viewport setup. Backends do not touch the current-context
 * record, so a switch made inside one has to be undone or recorded here.
 */
#include "PlatformLayer/GLContext/GLContext.h"

#include <cstdio>
#include "PlatformLayer/GLContext/GLContextBackend.h"
#include "PlatformLayer/Window/Window.h"

namespace platform
{
namespace
{
    GLContextBackend* s_Backend = nullptr;
    bool s_BackendChosen = false;
    // Current contexts are per thread, as in GL itself.
    thread_local GLNativeContext* s_Current = nullptr;

    // The flag, not a null test, tells whether the choice was made: when EGL cannot be opened the
    // null result is kept and not tried again, so callers check for null.
    GLContextBackend* Backend()
    {
        if (!s_BackendChosen)
        {
            s_BackendChosen = true;
            s_Backend = InitializeWindowSystem() ? CreateSDLGLContextBackend() : CreateEGLGLContextBackend();
        }
        return s_Backend;
    }

    // GL sizes the viewport and scissor box to the drawable a context is first current
    // on, which here may be the backend's one-pixel stand-in (made before the window is
    // given). A context first attached to its window takes the window's size, as it
    // would had it never been current before.
    bool MakeCurrentOnDrawable(GLNativeContext& context, std::string& error)
    {
        if (!context.MakeCurrent(error))
            return false;
        if (context.attachedToDrawable || context.IsOnStandInDrawable())
            return true;
        context.attachedToDrawable = true;
        typedef void (*RectFunc)(int, int, int, int);
        RectFunc viewport = reinterpret_cast<RectFunc>(GetGLProcAddress("glViewport"));
        RectFunc scissor = reinterpret_cast<RectFunc>(GetGLProcAddress("glScissor"));
        // The size has to be read after MakeCurrent above, because the EGL backend makes its
        // pbuffer, and learns its size, only there.
        int width = 0, height = 0;
        context.GetDrawableSize(width, height);
        if (viewport != nullptr)
            viewport(0, 0, width, height);
        if (scissor != nullptr)
            scissor(0, 0, width, height);
        return true;
    }

    // Reads one hexadecimal number, with or without a 0x prefix: the text 0x1234 gives 4660. A
    // file that is missing or holds no number gives 0, which GetMainDisplayGPUIds passes on as
    // unknown.
    int ReadHexFile(const char* path)
    {
        FILE* file = fopen(path, "r");
        if (file == nullptr)
            return 0;
        unsigned value = 0;
        if (fscanf(file, "%x", &value) != 1)
            value = 0;
        fclose(file);
        return static_cast<int>(value);
    }

    // Has to agree with the cases of ParseGLPixelFormat that use a value. An attribute missing
    // here would have its value read as the next attribute.
    bool TakesValue(int attribute)
    {
        switch (attribute)
        {
        case kGLPFAColorSize: case kGLPFADepthSize: case kGLPFAStencilSize: case kGLPFASampleBuffers:
        case kGLPFASamples: case kGLPFARendererID: case kGLPFADisplayMask: case kGLPFAOpenGLProfile:
            return true;
        default:
            return false;
        }
    }
}

bool ParseGLPixelFormat(const int* attributes, GLPixelFormat& format, std::string& error)
{
    format = GLPixelFormat();
    // For the list 8, 24, 5, 99, 0, 0: 8 takes 24 as the colour bits, 5 turns on double buffering,
    // 99 takes the first 0 as the profile, and the last 0 ends the loop.
    for (const int* at = attributes; *at != 0; ++at)
    {
        const int attribute = *at;
        // A value may itself be 0 (the profile of OpenGL ES): only attribute positions end the list.
        const int value = TakesValue(attribute) ? *++at : 0;
        switch (attribute)
        {
        case kGLPFAOpenGLProfile: format.profile = value; break;
        case kGLPFADisplayMask: format.displayMask = static_cast<unsigned>(value); break;
        case kGLPFAFullScreen: format.fullScreen = true; break;
        case kGLPFAColorSize: format.colorBits = value; break;
        case kGLPFADepthSize: format.depthBits = value; break;
        case kGLPFAStencilSize: format.stencilBits = value; break;
        case kGLPFADoubleBuffer: format.doubleBuffer = true; break;
        case kGLPFARendererID: format.rendererID = value; break;
        case kGLPFANoRecovery: format.noRecovery = true; break;
        case kGLPFAPBuffer: format.pixelBuffer = true; break;
        case kGLPFASampleBuffers: format.sampleBuffers = value; break;
        case kGLPFASamples: format.samples = value; break;
        // Parsing cannot go on past an unknown attribute, since nothing tells whether a value
        // follows it. Fields read before it stay set in format.
        default:
            error = "unknown pixel format attribute " + std::to_string(attribute);
            return false;
        }
    }
    return true;
}

GLNativeContext* CreateGLContext(const GLPixelFormat& format, GLNativeContext* share, std::string& error)
{
    GLContextBackend* backend = Backend();
    if (backend == nullptr)
    {
        error = "no OpenGL context can be made: no display and no EGL surfaceless platform";
        return nullptr;
    }
    // The restore below also runs when Create fails, because the SDL backend may have made the
    // share context current by then.
    GLNativeContext* previous = s_Current;
    GLNativeContext* context = backend->Create(format, share, error);
    // Creating may have switched contexts to share objects; the caller's stays current.
    std::string ignored;
    if (previous != nullptr)
        previous->MakeCurrent(ignored);
    else
        backend->ClearCurrent();
    s_Current = previous;
    return context;
}

void DestroyGLContext(GLNativeContext* context)
{
    if (context == nullptr)
        return;
    // Released before the delete, so that this thread's record does not point at a freed context.
    // Records of other threads are not looked at.
    if (s_Current == context)
    {
        Backend()->ClearCurrent();
        s_Current = nullptr;
    }
    delete context;
}

bool MakeGLContextCurrent(GLNativeContext* context, std::string& error)
{
    if (context == nullptr)
    {
        if (GLContextBackend* backend = Backend())
            backend->ClearCurrent();
        s_Current = nullptr;
        return true;
    }
    // The record changes only after the switch worked; on failure it still names the earlier
    // context.
    if (!MakeCurrentOnDrawable(*context, error))
        return false;
    s_Current = context;
    return true;
}

GLNativeContext* GetCurrentGLContext() { return s_Current; }

void ReleaseGLThread()
{
    // Tests the flag instead of calling Backend(), so that a thread ending without having used GL
    // does not start a window system or EGL.
    if (s_BackendChosen && s_Backend != nullptr)
        s_Backend->ReleaseThread();
    s_Current = nullptr;
}

void SetGLContextWindow(GLNativeContext* context, PlatformWindow* window)
{
    if (context == nullptr)
        return;
    context->fullScreen = false;
    context->SetWindow(window);
    // A current context moves to its new drawable at once. One that is not current picks it up the
    // next time it is made current.
    if (s_Current == context)
    {
        std::string ignored;
        MakeCurrentOnDrawable(*context, ignored);
    }
}

bool SetGLContextFullScreen(GLNativeContext* context, unsigned display, int width, int height, std::string& error)
{
    if (!context->SetFullScreen(display, width, height, error))
        return false;
    context->fullScreen = true;
    if (s_Current == context)
        MakeCurrentOnDrawable(*context, error);
    return true;
}

bool IsGLContextFullScreen(const GLNativeContext* context) { return context->fullScreen; }
void FlushGLContextDrawable(GLNativeContext* context)
{
    if (context != nullptr)
        context->Flush();
}

bool SetGLContextSwapInterval(GLNativeContext* context, int interval)
{
    if (context == nullptr || !context->SetSwapInterval(interval))
        return false;
    // Stored only once the backend has accepted it, so the getter returns the last accepted
    // interval, or 0 before any.
    context->swapInterval = interval;
    return true;
}

int GetGLContextSwapInterval(const GLNativeContext* context) { return context->swapInterval; }
void GetGLContextDrawableSize(const GLNativeContext* context, int& width, int& height) { context->GetDrawableSize(width, height); }

void* GetGLProcAddress(const char* name)
{
    GLContextBackend* backend = Backend();
    return backend != nullptr ? backend->GetProcAddress(name) : nullptr;
}

void GetMainDisplayGPUIds(int& vendorID, int& deviceID)
{
    // The first card of the kernel's display manager drives the main display.
    vendorID = ReadHexFile("/sys/class/drm/card0/device/vendor");
    deviceID = vendorID != 0 ? ReadHexFile("/sys/class/drm/card0/device/device") : 0;
}

unsigned long long GetMainDisplayVideoMemory()
{
    // The backends report on the calling thread's current context, so without one there is nothing
    // to ask.
    if (s_Current == nullptr)
        return 0;
    GLContextBackend* backend = Backend();
    return backend != nullptr ? backend->QueryVideoMemory() : 0;
}

int GetGLContextMaxSwapInterval(const GLNativeContext* context)
{
    return context != nullptr ? context->QueryMaxSwapInterval() : -1;
}

bool IsHeadlessGLContext()
{
    GLContextBackend* backend = Backend();
    return backend != nullptr && backend->IsHeadless();
}

const char* GetGLContextBackendName()
{
    GLContextBackend* backend = Backend();
    return backend != nullptr ? backend->GetName() : "none";
}
}
