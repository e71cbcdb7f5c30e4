// OpenGL contexts over SDL2. A context that draws into no window of the player keeps
// a hidden one-pixel window of its own, because SDL makes a context current only
// together with a window.

#include "PlatformLayer/GLContext/GLContextBackend.h"

#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <cstring>
#include "PlatformLayer/Window/Window.h"

namespace platform
{
namespace
{
    // What SDL's contexts on X11 are made with: GLX, reached by symbol so that the layer
    // links no X library of its own. Every query checks its extension first.
    struct GLXQueries
    {
        // These signatures replace the X and GLX headers: a display is passed as void* and a
        // drawable as unsigned long. They have to match the real functions, since the compiler
        // cannot check them against the symbols.
        typedef void* (*GetCurrentDisplayFunc)();
        typedef unsigned long (*GetCurrentDrawableFunc)();
        typedef const char* (*QueryExtensionsStringFunc)(void*, int);
        typedef void (*QueryDrawableFunc)(void*, unsigned long, int, unsigned int*);
        typedef int (*QueryRendererIntegerFunc)(int, unsigned int*);
        typedef void* (*GetProcAddressFunc)(const unsigned char*);
        typedef int (*DefaultScreenFunc)(void*);

        // Searches the libraries already loaded into the process. A symbol that is not found
        // leaves a null pointer, so each pointer is tested before it is called.
        GLXQueries()
        {
            getCurrentDisplay = reinterpret_cast<GetCurrentDisplayFunc>(dlsym(RTLD_DEFAULT, "glXGetCurrentDisplay"));
            getCurrentDrawable = reinterpret_cast<GetCurrentDrawableFunc>(dlsym(RTLD_DEFAULT, "glXGetCurrentDrawable"));
            queryExtensions = reinterpret_cast<QueryExtensionsStringFunc>(dlsym(RTLD_DEFAULT, "glXQueryExtensionsString"));
            queryDrawable = reinterpret_cast<QueryDrawableFunc>(dlsym(RTLD_DEFAULT, "glXQueryDrawable"));
            getProcAddress = reinterpret_cast<GetProcAddressFunc>(dlsym(RTLD_DEFAULT, "glXGetProcAddressARB"));
            defaultScreen = reinterpret_cast<DefaultScreenFunc>(dlsym(RTLD_DEFAULT, "XDefaultScreen"));
        }

        // The display of the current context when it offers the extension; null otherwise.
        void* DisplayWith(const char* extension) const
        {
            // GLX gives no display when the thread has no current GLX context, so the queries also
            // end here when SDL's context is of another kind.
            void* display = getCurrentDisplay != nullptr ? getCurrentDisplay() : nullptr;
            if (display == nullptr || queryExtensions == nullptr)
                return nullptr;
            const char* extensions = queryExtensions(display, defaultScreen != nullptr ? defaultScreen(display) : 0);
            if (extensions == nullptr)
                return nullptr;
            const size_t length = std::strlen(extension);
            // Matches whole names in the space-separated list. A search for GLX_EXT_swap_control
            // can hit the start of GLX_EXT_swap_control_tear; the next character is then an
            // underscore, so the search goes on one character further.
            for (const char* at = std::strstr(extensions, extension); at != nullptr; at = std::strstr(at + 1, extension))
                if ((at == extensions || at[-1] == ' ') && (at[length] == ' ' || at[length] == '\0'))
                    return display;
            return nullptr;
        }

        GetCurrentDisplayFunc getCurrentDisplay;
        GetCurrentDrawableFunc getCurrentDrawable;
        QueryExtensionsStringFunc queryExtensions;
        QueryDrawableFunc queryDrawable;
        GetProcAddressFunc getProcAddress;
        DefaultScreenFunc defaultScreen;
    };

    const GLXQueries& GLX()
    {
        // Built on the first call and kept, so a symbol that was not loaded at that moment stays
        // null from then on.
        static const GLXQueries queries;
        return queries;
    }

    // SDL keeps these attributes globally and reads them when it creates a window or a context, so
    // this runs right before either. The reset drops what an earlier context asked for.
    void SetAttributes(const GLPixelFormat& format, bool share)
    {
        SDL_GL_ResetAttributes();
        if (format.profile == kGLProfile3_2Core)
        {
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 2);
        }
        else if (format.profile == kGLProfileNone)
        {
            // The GL ES levels run on a compatibility context of the highest version.
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        }
        else
        {
            // The legacy profile comes here, and so does any value not tested above; both ask for
            // version 2.1.
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
        }
        // A format of 24 bits gives 8, 8, 8 and no alpha, 32 adds 8 bits of alpha, and 16 or the
        // default 0 gives 5, 6, 5. The EGL backend splits the bits the same way.
        const bool highColor = format.colorBits > 16;
        SDL_GL_SetAttribute(SDL_GL_RED_SIZE, highColor ? 8 : 5);
        SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, highColor ? 8 : 6);
        SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, highColor ? 8 : 5);
        SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, format.colorBits >= 32 ? 8 : 0);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, format.depthBits);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, format.stencilBits);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, format.doubleBuffer ? 1 : 0);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, format.sampleBuffers);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, format.samples);
        if (format.rendererID == kGLGenericSoftwareRendererID)
            SDL_GL_SetAttribute(SDL_GL_ACCELERATED_VISUAL, 0);
        // SDL takes no share context as an argument: the new context shares with whichever one is
        // current, so Create makes the share context current beforehand.
        SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, share ? 1 : 0);
    }

    // Draws into one of three windows, picked by Drawable(), which the other methods go through.
    // The hidden window and the full-screen window are owned here; m_Window is borrowed from the
    // player.
    class GLContextSDL : public GLNativeContext
    {
    public:
        GLContextSDL(SDL_Window* own, SDL_GLContext context, const GLPixelFormat& format)
            : m_OwnWindow(own), m_Context(context), m_Format(format) {}

        // The context goes before the windows it may have been drawing into.
        ~GLContextSDL() override
        {
            SDL_GL_DeleteContext(m_Context);
            DestroyFullScreenWindow();
            SDL_DestroyWindow(m_OwnWindow);
        }

        bool MakeCurrent(std::string& error) override
        {
            if (SDL_GL_MakeCurrent(Drawable(), m_Context) != 0)
            {
                error = SDL_GetError();
                return false;
            }
            return true;
        }

        void SetWindow(PlatformWindow* window) override
        {
            // Has to go even when a window is given, because Drawable() prefers the full-screen
            // window and would pass over the new one.
            DestroyFullScreenWindow();
            m_Window = window != nullptr ? static_cast<SDL_Window*>(GetNativeWindow(window)) : nullptr;
        }

        bool SetFullScreen(unsigned display, int width, int height, std::string& error) override
        {
            DestroyFullScreenWindow();
            // Displays count from 1 and 0 stands for the first, while SDL counts from 0: display 0
            // and display 1 both give index 0, display 2 gives index 1.
            const int index = display == 0 ? 0 : static_cast<int>(display) - 1;
            // The global attributes may by now describe another context. The window needs the
            // pixel format this context was made with, or the context could not be made current on
            // it.
            SetAttributes(m_Format, false);
            m_FullScreenWindow = SDL_CreateWindow("", SDL_WINDOWPOS_CENTERED_DISPLAY(index), SDL_WINDOWPOS_CENTERED_DISPLAY(index),
                                                  width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_BORDERLESS);
            // A zero format and refresh rate let SDL fall back to those of the desktop. The
            // closest mode may be larger than the size asked for; when no mode is large enough,
            // the call gives null and the switch fails.
            SDL_DisplayMode wanted = { 0, width, height, 0, nullptr };
            SDL_DisplayMode closest;
            if (m_FullScreenWindow == nullptr || SDL_GetClosestDisplayMode(index, &wanted, &closest) == nullptr ||
                SDL_SetWindowDisplayMode(m_FullScreenWindow, &closest) != 0 ||
                SDL_SetWindowFullscreen(m_FullScreenWindow, SDL_WINDOW_FULLSCREEN) != 0)
            {
                // Copied before the window is destroyed, as later SDL calls may replace the
                // message.
                error = SDL_GetError();
                DestroyFullScreenWindow();
                return false;
            }
            // Dropped only on success, so a failed switch leaves the context with the window it
            // had.
            m_Window = nullptr;
            return true;
        }

        void Flush() override
        {
            SDL_Window* drawable = Drawable();
            // The hidden window has nothing to show, and a single-buffered format has no back
            // buffer to swap.
            if (drawable == m_OwnWindow || !m_Format.doubleBuffer)
                return;
            SDL_GL_SwapWindow(drawable);
        }

        bool SetSwapInterval(int interval) override
        {
            // The interval belongs to the current context; give the caller's back afterwards.
            SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
            // Both the window and the context are saved, since SDL binds them as a pair. The
            // switch goes straight to SDL and is undone below, so GLContext.cpp's record of the
            // current context stays right.
            SDL_GLContext previous = SDL_GL_GetCurrentContext();
            if (SDL_GL_MakeCurrent(Drawable(), m_Context) != 0)
                return false;
            const bool done = SDL_GL_SetSwapInterval(interval) == 0;
            // Runs whether or not the interval was accepted. If nothing was current, both values
            // are null and the thread is left with no context.
            SDL_GL_MakeCurrent(previousWindow, previous);
            return done;
        }

        void GetDrawableSize(int& width, int& height) const override { SDL_GL_GetDrawableSize(Drawable(), &width, &height); }
        bool IsOnStandInDrawable() const override { return Drawable() == m_OwnWindow; }

        int QueryMaxSwapInterval() const override
        {
            const GLXQueries& glx = GLX();
            void* display = glx.DisplayWith("GLX_EXT_swap_control");
            // The query below is about the drawable current on this thread, so the answer is -1
            // unless this very context is the current one.
            if (display == nullptr || glx.queryDrawable == nullptr || glx.getCurrentDrawable == nullptr ||
                SDL_GL_GetCurrentContext() != m_Context)
                return -1;
            const int kMaxSwapIntervalEXT = 0x20F2;
            unsigned int value = 0;
            glx.queryDrawable(display, glx.getCurrentDrawable(), kMaxSwapIntervalEXT, &value);
            return static_cast<int>(value);
        }

    private:
        // The order counts: full screen first, then the player's window, then the hidden one,
        // which always exists and so keeps the result from being null.
        SDL_Window* Drawable() const
        {
            if (m_FullScreenWindow != nullptr)
                return m_FullScreenWindow;
            return m_Window != nullptr ? m_Window : m_OwnWindow;
        }

        void DestroyFullScreenWindow()
        {
            if (m_FullScreenWindow != nullptr)
                SDL_DestroyWindow(m_FullScreenWindow);
            // Clearing the pointer sends Drawable() back to the other windows and makes a second
            // call harmless.
            m_FullScreenWindow = nullptr;
        }

        SDL_Window* m_OwnWindow;
        SDL_Window* m_Window = nullptr;
        SDL_Window* m_FullScreenWindow = nullptr;
        SDL_GLContext m_Context;
        // Kept because SetFullScreen creates a window long after the context was made, and because
        // Flush needs to know about double buffering.
        GLPixelFormat m_Format;
    };

    class GLContextBackendSDL : public GLContextBackend
    {
    public:
        const char* GetName() const override { return "SDL"; }
        bool IsHeadless() const override { return false; }

        GLNativeContext* Create(const GLPixelFormat& format, GLNativeContext* share, std::string& error) override
        {
            if (share != nullptr && !share->MakeCurrent(error))
                return nullptr;
            // Set before the window is created, because SDL fixes a window's pixel format at
            // creation.
            SetAttributes(format, share != nullptr);
            SDL_Window* own = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
            if (own == nullptr)
            {
                error = SDL_GetError();
                return nullptr;
            }
            // SDL leaves the new context current on the calling thread; CreateGLContext puts the
            // caller's back.
            SDL_GLContext context = SDL_GL_CreateContext(own);
            if (context == nullptr)
            {
                error = SDL_GetError();
                // No context object owns the hidden window yet, so it is destroyed here, after the
                // message has been copied.
                SDL_DestroyWindow(own);
                return nullptr;
            }
            // Windows made from now on get a pixel format this context can draw into.
            return new GLContextSDL(own, context, format);
        }

        void ClearCurrent() override { SDL_GL_MakeCurrent(nullptr, nullptr); }
        void ReleaseThread() override
        {
            // Comes before the cleanup, since SDL remembers the current window and context in the
            // thread's storage and would set it up again if called afterwards.
            SDL_GL_MakeCurrent(nullptr, nullptr);
            // SDL frees the per-thread state of threads it did not start only when asked.
            SDL_TLSCleanup();
        }
        void* GetProcAddress(const char* name) override { return SDL_GL_GetProcAddress(name); }

        unsigned long long QueryVideoMemory() override
        {
            const GLXQueries& glx = GLX();
            if (glx.DisplayWith("GLX_MESA_query_renderer") == nullptr || glx.getProcAddress == nullptr)
                return 0;
            // Looked up only once the extension is known to be present, because GLX may return a
            // non-null pointer even for a name it does not support.
            auto query = reinterpret_cast<GLXQueries::QueryRendererIntegerFunc>(
                glx.getProcAddress(reinterpret_cast<const unsigned char*>("glXQueryCurrentRendererIntegerMESA")));
            const int kRendererVideoMemoryMESA = 0x8187;
            unsigned int megabytes = 0;
            if (query == nullptr || !query(kRendererVideoMemoryMESA, &megabytes))
                return 0;
            // Widened before multiplying: 4096 megabytes are 4294967296 bytes, one more than a
            // 32-bit unsigned value can hold.
            return static_cast<unsigned long long>(megabytes) * 1024 * 1024;
        }
    };
}

// Backend() calls this only after InitializeWindowSystem has succeeded, and keeps the object it
// gets.
GLContextBackend* CreateSDLGLContextBackend()
{
    return new GLContextBackendSDL();
}
}
