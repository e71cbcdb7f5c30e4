// The one display of a machine without a window system: a window is a size only,
// rendered into by the headless OpenGL context.

#include "PlatformLayer/Window/WindowSystem.h"

namespace platform
{
namespace
{
    // Everything a headless window remembers. Title, style and the hidden flag are dropped at
    // creation, since nothing is shown.
    class WindowHeadlessRecord : public PlatformWindow
    {
    public:
        WindowHeadlessRecord(int inX, int inY, int inWidth, int inHeight) : x(inX), y(inY), width(inWidth), height(inHeight) {}
        int x, y, width, height;
        bool fullScreen = false;
    };

    // The cast is unchecked, so the window must be one that this backend created.
    WindowHeadlessRecord* Record(PlatformWindow* window) { return static_cast<WindowHeadlessRecord*>(window); }
    const WindowHeadlessRecord* Record(const PlatformWindow* window) { return static_cast<const WindowHeadlessRecord*>(window); }

    const char* const kEncoding32 = "--------RRRRRRRRGGGGGGGGBBBBBBBB";
    // The mode at start. Its size is also the last entry of kSizes, so SetDisplayMode can return
    // to it after a change, as releasing captured displays may ask.
    const DisplayMode kDesktop = { 1920, 1080, 60, 32, true, kEncoding32 };
    // GetDisplayModes and SetDisplayMode both read this table, so every mode offered can also be
    // set.
    const int kSizes[][2] = { { 640, 480 }, { 800, 600 }, { 1024, 768 }, { 1280, 720 }, { 1280, 800 }, { 1280, 1024 },
                              { 1366, 768 }, { 1440, 900 }, { 1600, 900 }, { 1680, 1050 }, { 1920, 1080 } };

    // Simulates one display whose whole state is m_Current: setting a mode only rewrites that
    // field, and the current mode and the bounds are answered from it.
    class WindowSystemHeadless : public WindowSystem
    {
    public:
        bool IsHeadless() const override { return true; }
        int GetDisplayCount() override { return 1; }
        unsigned GetMainDisplayID() override { return 1; }

        bool GetDisplayModes(unsigned display, std::vector<DisplayMode>& modes) override
        {
            // Cleared before the id check, so an unknown display gives an empty list along with
            // false.
            modes.clear();
            if (!IsDisplay(display))
                return false;
            for (const auto& size : kSizes)
                modes.push_back(DisplayMode{ size[0], size[1], 60, 32, true, kEncoding32 });
            return true;
        }

        bool GetCurrentDisplayMode(unsigned display, DisplayMode& mode) override
        {
            // On false the caller's mode is left untouched.
            if (!IsDisplay(display))
                return false;
            mode = m_Current;
            return true;
        }

        // Follows the current mode: after a switch to 1280x720 the bounds are 0, 0, 1280, 720. The
        // id is not checked here.
        DisplayBounds GetDisplayBounds(unsigned) override { return DisplayBounds{ 0, 0, m_Current.width, m_Current.height }; }
        float GetDisplayPhysicalWidthMM(unsigned) override { return 0.0f; }

        bool SetDisplayMode(unsigned, const DisplayMode& mode) override
        {
            // Only width and height have to match. A request for 1280x720 at 144 Hz succeeds but
            // is stored as 60 Hz and 32 bits; 1920x1200 is not in the table, so it returns false
            // and m_Current stays as it was.
            for (const auto& size : kSizes)
                if (size[0] == mode.width && size[1] == mode.height)
                {
                    m_Current = DisplayMode{ mode.width, mode.height, 60, 32, true, kEncoding32 };
                    return true;
                }
            return false;
        }

        PlatformWindow* CreateWindow(const char*, int x, int y, int width, int height, const WindowStyle&, bool) override
        {
            // The caller holds the record until DestroyWindow deletes it. The size is taken as
            // given, even when larger than the display.
            return new WindowHeadlessRecord(x, y, width, height);
        }
        void DestroyWindow(PlatformWindow* window) override { delete window; }
        void GetContentSize(const PlatformWindow* window, int& width, int& height) override
        {
            width = Record(window)->width;
            height = Record(window)->height;
        }
        void GetPosition(const PlatformWindow* window, int& x, int& y) override
        {
            x = Record(window)->x;
            y = Record(window)->y;
        }
        void SetContentSize(PlatformWindow* window, int width, int height) override
        {
            Record(window)->width = width;
            Record(window)->height = height;
        }
        void SetPosition(PlatformWindow* window, int x, int y) override
        {
            Record(window)->x = x;
            Record(window)->y = y;
        }
        void SetResizable(PlatformWindow*, bool) override {}
        bool SetFullScreen(PlatformWindow* window, bool fullScreen) override
        {
            // Only the flag changes: width and height stay, so GetContentSize reports the same
            // size in full screen as before.
            Record(window)->fullScreen = fullScreen;
            return true;
        }
        bool IsFullScreen(const PlatformWindow* window) override { return Record(window)->fullScreen; }
        void Raise(PlatformWindow*) override {}
        void* GetNative(const PlatformWindow*) override { return nullptr; }
        void ShowCursor(bool) override {}
        void WarpCursor(int, int) override {}
        void SetCursorConnected(bool) override {}
        // There is no event queue, so a close request never comes from here and a headless run has
        // to end by other means.
        bool PumpEvents() override { return false; }

    private:
        // The one display answers to 0 (the main display) and to its id.
        static bool IsDisplay(unsigned display) { return display <= 1; }

        DisplayMode m_Current = kDesktop;
    };
}

WindowSystem* CreateHeadlessWindowSystem()
{
    // Ownership passes to the caller; Window.cpp deletes it in ShutdownWindowSystem.
    return new WindowSystemHeadless();
}
}
