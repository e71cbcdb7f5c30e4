// Windows and displays over SDL2's video subsystem.

#include "PlatformLayer/Window/WindowSystem.h"
#include "PlatformLayer/Window/XineramaHeads.h"

#include "Runtime/Utilities/LogAssert.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{
namespace
{
    class WindowSDLRecord : public PlatformWindow
    {
    public:
        explicit WindowSDLRecord(SDL_Window* w) : window(w) {}
        SDL_Window* window;
    };

    SDL_Window* Native(const PlatformWindow* window) { return static_cast<const WindowSDLRecord*>(window)->window; }

    const char* const kEncoding32 = "--------RRRRRRRRGGGGGGGGBBBBBBBB";
    const int kCommonSizes[][2] = { { 640, 480 }, { 800, 600 }, { 1024, 768 }, { 1280, 720 }, { 1280, 800 }, { 1280, 1024 },
                                    { 1366, 768 }, { 1440, 900 }, { 1600, 900 }, { 1680, 1050 }, { 1920, 1080 } };

    // Display ids start at 1 so that 0 keeps meaning "the main display".
    int ToIndex(unsigned display) { return display == 0 ? 0 : static_cast<int>(display) - 1; }

    DisplayMode ToMode(const SDL_DisplayMode& mode)
    {
        const int bits = static_cast<int>(SDL_BITSPERPIXEL(mode.format));
        // SDL lists 24-bit colour for the 32-bit XRGB layout.
        const int bitsPerPixel = bits == 24 && SDL_BYTESPERPIXEL(mode.format) == 4 ? 32 : bits;
        return DisplayMode{ mode.w, mode.h, mode.refresh_rate, bitsPerPixel, true, bitsPerPixel == 32 ? kEncoding32 : "" };
    }

    class WindowSystemSDL : public WindowSystem
    {
        // The heads past SDL's displays, found once.
        const std::vector<DisplayBounds>& ExtraHeads()
        {
            if (!m_HeadsQueried)
            {
                m_HeadsQueried = true;
                const std::vector<DisplayBounds> heads = QueryXineramaHeads();
                const size_t listed = static_cast<size_t>(SDL_GetNumVideoDisplays());
                if (heads.size() > listed)
                    m_ExtraHeads.assign(heads.begin() + static_cast<long>(listed), heads.end());
            }
            return m_ExtraHeads;
        }
        const DisplayBounds* ExtraHead(int index)
        {
            const int extra = index - SDL_GetNumVideoDisplays();
            const std::vector<DisplayBounds>& heads = ExtraHeads();
            return extra >= 0 && extra < static_cast<int>(heads.size()) ? &heads[static_cast<size_t>(extra)] : nullptr;
        }
        static DisplayMode HeadMode(const DisplayBounds& head) { return DisplayMode{ head.width, head.height, 60, 32, true, kEncoding32 }; }

        bool m_HeadsQueried = false;
        std::vector<DisplayBounds> m_ExtraHeads;

    public:
        ~WindowSystemSDL() override { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

        bool IsHeadless() const override { return false; }
        // SDL lists a Xinerama desktop as one display; its other heads follow SDL's displays.
        int GetDisplayCount() override { return SDL_GetNumVideoDisplays() + static_cast<int>(ExtraHeads().size()); }
        unsigned GetMainDisplayID() override { return 1; }

        bool GetDisplayModes(unsigned display, std::vector<DisplayMode>& modes) override
        {
            modes.clear();
            const int index = ToIndex(display);
            if (const DisplayBounds* head = ExtraHead(index))
            {
                modes.push_back(HeadMode(*head));
                return true;
            }
            const int count = SDL_GetNumDisplayModes(index);
            for (int i = 0; i < count; ++i)
            {
                SDL_DisplayMode mode;
                if (SDL_GetDisplayMode(index, i, &mode) == 0)
                    modes.push_back(ToMode(mode));
            }
            // A display that lists only its own mode (a virtual server, a desktop that
            // cannot switch) still shows windows and desktop-sized full screen at every
            // smaller common size: those are its modes too, though none switches it.
            if (modes.size() == 1)
            {
                const DisplayMode desktop = modes[0];
                for (const auto& size : kCommonSizes)
                    if (size[0] < desktop.width && size[1] <= desktop.height)
                        modes.push_back(DisplayMode{ size[0], size[1], desktop.refreshRate, desktop.bitsPerPixel, true, desktop.pixelEncoding });
            }
            return !modes.empty();
        }

        bool GetCurrentDisplayMode(unsigned display, DisplayMode& mode) override
        {
            if (const DisplayBounds* head = ExtraHead(ToIndex(display)))
            {
                mode = HeadMode(*head);
                return true;
            }
            SDL_DisplayMode current;
            if (SDL_GetCurrentDisplayMode(ToIndex(display), &current) != 0)
                return false;
            mode = ToMode(current);
            return true;
        }

        DisplayBounds GetDisplayBounds(unsigned display) override
        {
            if (const DisplayBounds* head = ExtraHead(ToIndex(display)))
                return *head;
            SDL_Rect rect = { 0, 0, 0, 0 };
            SDL_GetDisplayBounds(ToIndex(display), &rect);
            return DisplayBounds{ rect.x, rect.y, rect.w, rect.h };
        }

        float GetDisplayPhysicalWidthMM(unsigned display) override
        {
            float horizontalDPI = 0.0f;
            if (SDL_GetDisplayDPI(ToIndex(display), nullptr, &horizontalDPI, nullptr) != 0 || horizontalDPI <= 0.0f)
                return 0.0f;
            return static_cast<float>(GetDisplayBounds(display).width) / horizontalDPI * 25.4f;
        }

        bool SetDisplayMode(unsigned display, const DisplayMode& mode) override
        {
            SDL_DisplayMode wanted = { 0, mode.width, mode.height, mode.refreshRate, nullptr };
            SDL_DisplayMode closest;
            if (SDL_GetClosestDisplayMode(ToIndex(display), &wanted, &closest) == nullptr)
                return false;
            return closest.w == mode.width && closest.h == mode.height;
        }

        PlatformWindow* CreateWindow(const char* title, int x, int y, int width, int height, const WindowStyle& style, bool hidden) override
        {
            Uint32 flags = SDL_WINDOW_OPENGL | (hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN);
            if (style.resizable)
                flags |= SDL_WINDOW_RESIZABLE;
            if (style.borderless || !style.titled)
                flags |= SDL_WINDOW_BORDERLESS;
            SDL_Window* window = SDL_CreateWindow(title, x, y, width, height, flags);
            if (window == nullptr)
                return nullptr;
            return new WindowSDLRecord(window);
        }

        void DestroyWindow(PlatformWindow* window) override
        {
            SDL_DestroyWindow(Native(window));
            delete window;
        }

        void GetContentSize(const PlatformWindow* window, int& width, int& height) override { SDL_GetWindowSize(Native(window), &width, &height); }
        void GetPosition(const PlatformWindow* window, int& x, int& y) override { SDL_GetWindowPosition(Native(window), &x, &y); }
        void SetContentSize(PlatformWindow* window, int width, int height) override { SDL_SetWindowSize(Native(window), width, height); }
        void SetPosition(PlatformWindow* window, int x, int y) override { SDL_SetWindowPosition(Native(window), x, y); }
        void SetResizable(PlatformWindow* window, bool resizable) override { SDL_SetWindowResizable(Native(window), resizable ? SDL_TRUE : SDL_FALSE); }
        bool SetFullScreen(PlatformWindow* window, bool fullScreen) override
        {
            return SDL_SetWindowFullscreen(Native(window), fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0;
        }
        bool IsFullScreen(const PlatformWindow* window) override { return (SDL_GetWindowFlags(Native(window)) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0; }
        // SDL keeps its own full-screen flag and does not follow the window manager's state.
        bool GetWindowManagerFullScreen(const PlatformWindow* window, bool& fullScreen) override
        {
            std::vector<unsigned long> state;
            if (!ReadWindowProperty(window, "_NET_WM_STATE", XA_ATOM, state))
                return false;
            SDL_SysWMinfo info;
            SDL_VERSION(&info.version);
            SDL_GetWindowWMInfo(Native(window), &info);
            const Atom full = XInternAtom(info.info.x11.display, "_NET_WM_STATE_FULLSCREEN", True);
            fullScreen = false;
            for (unsigned long atom : state)
                fullScreen = fullScreen || (full != None && atom == full);
            return true;
        }
        // As the window manager sets them now: SDL's copy may not have caught up.
        void GetFrameExtents(const PlatformWindow* window, int& left, int& right, int& top, int& bottom) override
        {
            left = right = top = bottom = 0;
            std::vector<unsigned long> extents;
            if (ReadWindowProperty(window, "_NET_FRAME_EXTENTS", XA_CARDINAL, extents) && extents.size() == 4)
            {
                left = static_cast<int>(extents[0]);
                right = static_cast<int>(extents[1]);
                top = static_cast<int>(extents[2]);
                bottom = static_cast<int>(extents[3]);
            }
        }

        // A 32-bit list property of the window on X11; false elsewhere or when it is not set.
        static bool ReadWindowProperty(const PlatformWindow* window, const char* name, Atom expectedType, std::vector<unsigned long>& values)
        {
            SDL_SysWMinfo info;
            SDL_VERSION(&info.version);
            if (!SDL_GetWindowWMInfo(Native(window), &info) || info.subsystem != SDL_SYSWM_X11)
                return false;
            Display* display = info.info.x11.display;
            const Atom property = XInternAtom(display, name, True);
            Atom type = None;
            int format = 0;
            unsigned long count = 0, left = 0;
            unsigned char* data = nullptr;
            const bool read = property != None &&
                XGetWindowProperty(display, info.info.x11.window, property, 0, 64, False, expectedType, &type, &format, &count, &left, &data) == Success &&
                type == expectedType && format == 32;
            if (read)
                values.assign(reinterpret_cast<const unsigned long*>(data), reinterpret_cast<const unsigned long*>(data) + count);
            if (data != nullptr)
                XFree(data);
            return read;
        }
        void Raise(PlatformWindow* window) override { SDL_RaiseWindow(Native(window)); }
        void* GetNative(const PlatformWindow* window) override { return Native(window); }
        void ShowCursor(bool show) override { SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE); }
        void WarpCursor(int x, int y) override { SDL_WarpMouseGlobal(x, y); }
        void SetCursorConnected(bool connected) override { SDL_SetRelativeMouseMode(connected ? SDL_FALSE : SDL_TRUE); }

        bool PumpEvents() override
        {
            bool quit = false;
            SDL_Event event;
            while (SDL_PollEvent(&event))
                quit |= event.type == SDL_QUIT;
            return quit;
        }
    };
}

namespace
{
    // The standard error the player was started with: a log file named on the command line
    // takes over the process's own before any window opens.
    int s_UsersStandardError = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);

    const char* NamedDisplay(const char* variable)
    {
        const char* value = getenv(variable);
        return value != nullptr && value[0] != '\0' ? value : nullptr;
    }

    std::string SocketState(const std::string& socket, const char* nobody, const char* refused, const char* error)
    {
        struct stat info;
        if (stat(socket.c_str(), &info) != 0)
            return std::string(nobody) + " (no socket " + socket + ")";
        return std::string(refused) + " (" + error + ")";
    }

    // Why the display an X11 DISPLAY names did not open, as far as the system tells.
    std::string WhyXDisplayFailed(const std::string& display, const char* error)
    {
        const size_t colon = display.rfind(':');
        if (colon != 0 && display.compare(0, colon, "unix") != 0)
            return std::string("its X server did not answer (") + error + ")";
        const std::string number = display.substr(colon + 1, display.find('.', colon) - colon - 1);
        return SocketState("/tmp/.X11-unix/X" + number, "no X server runs there", "its X server refused the player", error);
    }

    std::string WhyWaylandDisplayFailed(const std::string& display, const char* error)
    {
        std::string socket = display;
        if (display[0] != '/')
        {
            const char* runtime = NamedDisplay("XDG_RUNTIME_DIR");
            if (runtime == nullptr)
                return "XDG_RUNTIME_DIR, where its socket would be, is not set";
            socket = std::string(runtime) + "/" + display;
        }
        return SocketState(socket, "no Wayland compositor listens there", "its compositor refused the player", error);
    }

    // The screen an X11 DISPLAY names (":0.1" is the second), 0 when it names none.
    int NamedXScreen(const char* display)
    {
        const char* colon = display != nullptr ? std::strrchr(display, ':') : nullptr;
        const char* dot = colon != nullptr ? std::strchr(colon, '.') : nullptr;
        return dot != nullptr ? std::atoi(dot + 1) : 0;
    }

    // A display the user named and the player cannot open is said, on standard error for the
    // user at the terminal and in the log: the game then plays off screen, unseen.
    void ReportUnopenedDisplays(const char* error)
    {
        const struct { const char* variable; std::string (*why)(const std::string&, const char*); } kNamed[] = {
            { "DISPLAY", &WhyXDisplayFailed }, { "WAYLAND_DISPLAY", &WhyWaylandDisplayFailed } };
        for (const auto& named : kNamed)
        {
            const char* display = NamedDisplay(named.variable);
            if (display == nullptr)
                continue;
            const std::string line = std::string("Cannot open the display '") + display + "' named by " + named.variable + ": " +
                named.why(display, error) + "; playing off screen\n";
            if (s_UsersStandardError >= 0 && write(s_UsersStandardError, line.data(), line.size()) < 0)
                s_UsersStandardError = -1;
            printf_console_and_player_log(line.c_str());
        }
    }
}

WindowSystem* CreateSDLWindowSystem()
{
    // Without a display to name there is nothing to open: probing would only print
    // the window systems' complaints.
    if (NamedDisplay("DISPLAY") == nullptr && NamedDisplay("WAYLAND_DISPLAY") == nullptr && NamedDisplay("SDL_VIDEODRIVER") == nullptr)
        return nullptr;
    // Only the window systems the environment names are tried (unless the user chose SDL's
    // drivers): another's probe says nothing the player does not, in its library's words
    // ("error: XDG_RUNTIME_DIR is invalid or not set in the environment.").
    if (NamedDisplay("SDL_VIDEODRIVER") == nullptr)
    {
        const char* wayland = NamedDisplay("WAYLAND_DISPLAY");
        const bool waylandReachable = wayland != nullptr && (wayland[0] == '/' || NamedDisplay("XDG_RUNTIME_DIR") != nullptr);
        const std::string drivers = std::string(NamedDisplay("DISPLAY") != nullptr ? "x11" : "") +
            (waylandReachable ? (NamedDisplay("DISPLAY") != nullptr ? ",wayland" : "wayland") : "");
        if (drivers.empty())
        {
            ReportUnopenedDisplays("no socket can be named");
            return nullptr;
        }
        SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
    }
    // SDL's XRandR listing puts screen 0 first whatever the display names, and every window
    // goes on the first listed: its core listing has the named screen alone.
    if (NamedXScreen(NamedDisplay("DISPLAY")) > 0 && NamedDisplay(SDL_HINT_VIDEO_X11_XRANDR) == nullptr)
        SDL_SetHint(SDL_HINT_VIDEO_X11_XRANDR, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    {
        ReportUnopenedDisplays(SDL_GetError());
        return nullptr;
    }
    // SDL's own stand-ins for a missing display draw nowhere: the headless layer renders instead.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0 || SDL_GetNumVideoDisplays() < 1)
    {
        const std::string opened = std::string("SDL opened its '") + (driver != nullptr ? driver : "") + "' video driver instead";
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        ReportUnopenedDisplays(opened.c_str());
        return nullptr;
    }
    return new WindowSystemSDL();
}
}
