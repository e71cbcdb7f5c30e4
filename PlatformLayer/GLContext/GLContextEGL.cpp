// Headless OpenGL contexts: EGL on Mesa's surfaceless platform, which needs no
// display and renders with the software rasteriser. Each context draws into a
// pbuffer: a small one of its own, or one the size of the window or full-screen mode
// it stands for, so that framebuffer 0 always exists and can be read back.

#include "PlatformLayer/GLContext/GLContextBackend.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <cstdio>
#include "PlatformLayer/Window/Window.h"

namespace platform
{
namespace
{
    // Gives text such as "eglMakeCurrent failed: EGL error 0x3009". eglGetError returns the state
    // of the thread's latest EGL call, so this has to run before any other EGL call follows the
    // failed one.
    std::string EGLErrorText(const char* call)
    {
        char text[96];
        snprintf(text, sizeof(text), "%s failed: EGL error 0x%04X", call, static_cast<unsigned>(eglGetError()));
        return text;
    }

    // The pbuffer is made late: SetWindow and SetFullScreen only note what the context stands for,
    // and EnsureSurface builds a surface of that size at the next MakeCurrent or Flush. WantedSize
    // gives the size it should have, m_SurfaceWidth and m_SurfaceHeight the size it has.
    class GLContextEGL : public GLNativeContext
    {
    public:
        GLContextEGL(EGLDisplay display, EGLConfig config, EGLContext context)
            : m_Display(display), m_Config(config), m_Context(context) {}

        // The context and its pbuffer are owned here. The display belongs to the backend and the
        // window to its creator, so neither is released.
        ~GLContextEGL() override
        {
            eglDestroyContext(m_Display, m_Context);
            DestroySurface();
        }

        bool MakeCurrent(std::string& error) override
        {
            // Comes first because there may be no surface yet, or one of an outdated size.
            if (!EnsureSurface(error))
                return false;
            if (!eglMakeCurrent(m_Display, m_Surface, m_Surface, m_Context))
            {
                error = EGLErrorText("eglMakeCurrent");
                return false;
            }
            return true;
        }

        void SetWindow(PlatformWindow* window) override
        {
            m_Window = window;
            // Clearing the full-screen size matters when the window is null: WantedSize then falls
            // through to 1 by 1.
            m_FullWidth = m_FullHeight = 0;
        }

        // No display mode is changed, so this cannot fail; a size EGL refuses shows up as an error
        // of the next MakeCurrent. The window must be dropped because WantedSize prefers it to the
        // full-screen size.
        bool SetFullScreen(unsigned, int width, int height, std::string&) override
        {
            m_Window = nullptr;
            m_FullWidth = width;
            m_FullHeight = height;
            return true;
        }

        void Flush() override
        {
            // A pbuffer has no front buffer: the frame is complete once GL has it.
            if (eglGetCurrentContext() == m_Context)
            {
                std::string ignored;
                // A resized window gets a pbuffer of its new size for the next frame.
                int width, height;
                WantedSize(width, height);
                // If a window went from 800x600 to 1024x768, the context moves to a new pbuffer
                // here, and the old one's pixels are not copied. The viewport is left as it was.
                // When the new pbuffer cannot be made, the old one stays in use.
                if (width != m_SurfaceWidth || height != m_SurfaceHeight)
                    MakeCurrent(ignored);
            }
        }

        // Nothing is passed to EGL, as a pbuffer is not swapped to a screen. Accepting the value
        // lets SetGLContextSwapInterval record it.
        bool SetSwapInterval(int interval) override { return interval >= 0; }

        // Reads the configuration only, so the context need not be current, unlike in the SDL
        // backend.
        int QueryMaxSwapInterval() const override
        {
            EGLint value = 0;
            return eglGetConfigAttrib(m_Display, m_Config, EGL_MAX_SWAP_INTERVAL, &value) ? static_cast<int>(value) : -1;
        }
        EGLContext Handle() const { return m_Context; }

        // Reports the pbuffer that exists, not the one wanted: 0 by 0 before the first
        // MakeCurrent, and the old size after a window resize until the next MakeCurrent or Flush.
        void GetDrawableSize(int& width, int& height) const override
        {
            width = m_SurfaceWidth;
            height = m_SurfaceHeight;
        }

        // Has to match the case in which WantedSize keeps its 1 by 1 default.
        bool IsOnStandInDrawable() const override { return m_Window == nullptr && m_FullWidth <= 0; }

    private:
        void WantedSize(int& width, int& height) const
        {
            width = height = 1;
            if (m_Window != nullptr)
                GetWindowContentSize(m_Window, width, height);
            else if (m_FullWidth > 0)
            {
                width = m_FullWidth;
                height = m_FullHeight;
            }
        }

        bool EnsureSurface(std::string& error)
        {
            int width, height;
            WantedSize(width, height);
            if (m_Surface != EGL_NO_SURFACE && width == m_SurfaceWidth && height == m_SurfaceHeight)
                return true;
            const EGLint attributes[] = { EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE };
            // The new pbuffer is made before the old one goes, so a failure here leaves the old
            // surface and its recorded size intact.
            EGLSurface surface = eglCreatePbufferSurface(m_Display, m_Config, attributes);
            if (surface == EGL_NO_SURFACE)
            {
                error = EGLErrorText("eglCreatePbufferSurface");
                return false;
            }
            // A context current on this thread is moved over first, so that it is not left bound
            // to the surface destroyed next.
            if (eglGetCurrentContext() == m_Context)
                eglMakeCurrent(m_Display, surface, surface, m_Context);
            DestroySurface();
            m_Surface = surface;
            m_SurfaceWidth = width;
            m_SurfaceHeight = height;
            return true;
        }

        void DestroySurface()
        {
            if (m_Surface != EGL_NO_SURFACE)
                eglDestroySurface(m_Display, m_Surface);
            // Reset so that a repeated call does not destroy the same surface twice.
            m_Surface = EGL_NO_SURFACE;
        }

        EGLDisplay m_Display;
        EGLConfig m_Config;
        EGLContext m_Context;
        EGLSurface m_Surface = EGL_NO_SURFACE;
        int m_SurfaceWidth = 0;
        int m_SurfaceHeight = 0;
        PlatformWindow* m_Window = nullptr;
        int m_FullWidth = 0;
        int m_FullHeight = 0;
    };

    class GLContextBackendEGL : public GLContextBackend
    {
    public:
        explicit GLContextBackendEGL(EGLDisplay display) : m_Display(display) {}
        ~GLContextBackendEGL() override { eglTerminate(m_Display); }

        const char* GetName() const override { return "EGL surfaceless"; }
        bool IsHeadless() const override { return true; }

        GLNativeContext* Create(const GLPixelFormat& format, GLNativeContext* share, std::string& error) override
        {
            // 32 colour bits ask for 8 each of red, green, blue and alpha; 24 ask for the same
            // without alpha; 16 or fewer ask for 5, 6 and 5. EGL treats these sizes as minimums,
            // so the configuration may have more.
            const bool highColor = format.colorBits > 16;
            const EGLint configAttributes[] = {
                EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
                EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                EGL_RED_SIZE, highColor ? 8 : 5, EGL_GREEN_SIZE, highColor ? 8 : 6, EGL_BLUE_SIZE, highColor ? 8 : 5,
                EGL_ALPHA_SIZE, format.colorBits >= 32 ? 8 : 0,
                EGL_DEPTH_SIZE, format.depthBits, EGL_STENCIL_SIZE, format.stencilBits,
                EGL_SAMPLE_BUFFERS, format.sampleBuffers, EGL_SAMPLES, format.samples,
                EGL_NONE
            };
            EGLConfig config;
            EGLint count = 0;
            // eglChooseConfig succeeds even when nothing matches, so the count is checked as well.
            // Only the first match, the best by EGL's sorting, is taken.
            if (!eglChooseConfig(m_Display, configAttributes, &config, 1, &count) || count < 1)
            {
                error = "no EGL configuration matches the pixel format";
                return nullptr;
            }
            // The core profile needs the most room: three pairs and the terminator, 7 of the 8
            // slots.
            EGLint contextAttributes[8];
            int n = 0;
            if (format.profile == kGLProfile3_2Core)
            {
                contextAttributes[n++] = EGL_CONTEXT_MAJOR_VERSION;
                contextAttributes[n++] = 3;
                contextAttributes[n++] = EGL_CONTEXT_MINOR_VERSION;
                contextAttributes[n++] = 2;
                contextAttributes[n++] = EGL_CONTEXT_OPENGL_PROFILE_MASK;
                contextAttributes[n++] = EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT;
            }
            else
            {
                // Without a desktop profile (the GL ES levels) the context is a compatibility
                // one too: it runs GL ES 2.0 and 3.x code and answers the single extension string.
                contextAttributes[n++] = EGL_CONTEXT_OPENGL_PROFILE_MASK;
                contextAttributes[n++] = EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT;
            }
            contextAttributes[n] = EGL_NONE;
            // EGL's default API is OpenGL ES and the binding is per thread, so desktop GL is bound
            // before each context is created.
            eglBindAPI(EGL_OPENGL_API);
            // The cast relies on the share context having come from this same backend, which holds
            // because the process uses a single one.
            EGLContext shareContext = share != nullptr ? static_cast<GLContextEGL*>(share)->Handle() : EGL_NO_CONTEXT;
            EGLContext context = eglCreateContext(m_Display, config, shareContext, contextAttributes);
            if (context == EGL_NO_CONTEXT)
            {
                error = EGLErrorText("eglCreateContext");
                return nullptr;
            }
            return new GLContextEGL(m_Display, config, context);
        }

        void ClearCurrent() override { eglMakeCurrent(m_Display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT); }
        void ReleaseThread() override
        {
            // The context is let go before EGL drops the state it keeps for the thread.
            ClearCurrent();
            eglReleaseThread();
        }
        void* GetProcAddress(const char* name) override { return reinterpret_cast<void*>(eglGetProcAddress(name)); }
        // Mesa's EGL has no renderer query.
        unsigned long long QueryVideoMemory() override { return 0; }

    private:
        EGLDisplay m_Display;
    };
}

GLContextBackend* CreateEGLGLContextBackend()
{
    // This is an extension entry point, so it is looked up at run time; a null result means no
    // backend, and creating contexts then fails with a message.
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay == nullptr)
        return nullptr;
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor))
        return nullptr;
    // The display passes to the backend, whose destructor terminates it.
    return new GLContextBackendEGL(display);
}
}
