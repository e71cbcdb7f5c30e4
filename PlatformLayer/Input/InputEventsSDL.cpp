// The event stream over SDL2's event queue. A key down takes the text SDL reports
// right after it as its characters, as the window system this stands in for
// delivers both in one event; text without a key down (an input method's commit)
// and composition updates become text notices of their own.

#include "PlatformLayer/Input/InputEvents.h"
#include "PlatformLayer/Input/InputSDL.h"
#include "PlatformLayer/Input/Keyboard.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <cmath>

namespace platform
{
namespace
{
    // Set as the last step of InitializeInputEvents. While it is false, WaitPlatformEvent reports
    // no event and ShutdownInputEvents does nothing, so neither touches SDL before the start or
    // after the end.
    bool s_Initialized = false;

    // Turns SDL's null-terminated UTF-8 into UTF-16 units. Malformed input is dropped rather than
    // replaced, so the result can be shorter than the text, or empty.
    std::u16string FromUTF8(const char* text)
    {
        std::u16string units;
        const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
        while (*p != 0)
        {
            uint32_t code = *p++;
            int extra = 0;
            // The lead byte tells how many continuation bytes follow, and the mask keeps its
            // payload bits. A continuation byte with no lead (0x80 to 0xBF) is skipped.
            if (code >= 0xF0) { code &= 0x07; extra = 3; }
            else if (code >= 0xE0) { code &= 0x0F; extra = 2; }
            else if (code >= 0xC0) { code &= 0x1F; extra = 1; }
            else if (code >= 0x80) continue;
            // Stops at the first byte that is no continuation, the terminator included, so a
            // cut-off sequence cannot carry the pointer past the end of the string. The byte that
            // broke the sequence is not consumed and starts the next character.
            for (; extra > 0 && (*p & 0xC0) == 0x80; --extra)
                code = (code << 6) | (*p++ & 0x3F);
            if (extra != 0)
                continue;
            if (code >= 0x10000)
            {
                // Beyond the basic plane a character takes a surrogate pair. For U+1F600 the
                // remainder is 0xF600: its upper ten bits give 0xD83D, its lower ten 0xDE00.
                code -= 0x10000;
                units.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
                units.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
            }
            else
                units.push_back(static_cast<char16_t>(code));
        }
        return units;
    }

    // Fills in the window and its height. An ID that SDL no longer knows leaves the window null
    // and the height 0.
    void SetWindow(PlatformEvent& out, Uint32 windowID)
    {
        // InitializeInputEvents starts only SDL's event subsystem, so events can arrive while
        // video is not up and there are no windows to look up.
        SDL_Window* window = SDL_WasInit(SDL_INIT_VIDEO) != 0 ? SDL_GetWindowFromID(windowID) : nullptr;
        out.window = window;
        if (window != nullptr)
        {
            int width = 0, height = 0;
            SDL_GetWindowSize(window, &width, &height);
            out.windowHeight = static_cast<float>(height);
        }
    }

    // SDL counts y down from the top of the window, PlatformEvent up from the bottom. In a window
    // 600 high, SDL's y of 10 becomes 590. SetWindow has to run first, because the flip uses the
    // height it stores.
    void SetLocation(PlatformEvent& out, Uint32 windowID, int x, int y)
    {
        SetWindow(out, windowID);
        out.locationX = static_cast<float>(x);
        out.locationY = out.windowHeight - static_cast<float>(y);
    }

    // Relies on SDL numbering the eight left and right Control, Shift, Alt and GUI scancodes in
    // one unbroken run from LCTRL to RGUI. Caps Lock lies outside that run and is tested by
    // itself.
    bool IsModifierKey(SDL_Scancode scancode)
    {
        return (scancode >= SDL_SCANCODE_LCTRL && scancode <= SDL_SCANCODE_RGUI) || scancode == SDL_SCANCODE_CAPSLOCK;
    }

    // The text of a key that SDL gives no text for: control characters, and the
    // plain character under command or control.
    std::u16string KeyCharacters(const SDL_Keysym& key)
    {
        switch (key.sym)
        {
            case SDLK_RETURN: return std::u16string(1, u'\r');
            case SDLK_KP_ENTER: return std::u16string(1, char16_t(3));
            case SDLK_TAB: return std::u16string(1, u'\t');
            case SDLK_BACKSPACE: return std::u16string(1, char16_t(127));
            case SDLK_ESCAPE: return std::u16string(1, char16_t(27));
            default: break;
        }
        // Only printable ASCII gets this far with a result. A key without Control or GUI held
        // returns empty, since its text, if it has one, comes as a text input event.
        if (key.sym >= 32 && key.sym < 127)
        {
            // Keeping the low five bits gives the control character: C is 0x63 and becomes 3.
            // Control is tested before GUI, so it wins when both are held.
            if (key.mod & KMOD_CTRL)
                return std::u16string(1, static_cast<char16_t>(key.sym & 0x1F));
            if (key.mod & KMOD_GUI)
                return std::u16string(1, static_cast<char16_t>(key.sym));
        }
        return std::u16string();
    }

    // SDL numbers the buttons left 1, middle 2, right 3, while PlatformEvent uses left 0, right 1,
    // middle 2. The extra buttons just move down by one, so SDL's 4 becomes 3.
    int MouseButtonNumber(Uint8 button)
    {
        switch (button)
        {
            case SDL_BUTTON_LEFT: return 0;
            case SDL_BUTTON_RIGHT: return 1;
            case SDL_BUTTON_MIDDLE: return 2;
            default: return button - 1;
        }
    }

    // Translates one SDL event into a freshly reset PlatformEvent. False means that the event has
    // no counterpart; out may be partly filled by then, and WaitPlatformEvent resets it before the
    // next try. For a key down it may also take a second event off the queue.
    bool Convert(const SDL_Event& event, PlatformEvent& out)
    {
        switch (event.type)
        {
            case SDL_KEYDOWN:
            case SDL_KEYUP:
            {
                const SDL_Keysym& key = event.key.keysym;
                const int virtualKey = VirtualKeyFromScancode(key.scancode);
                // 0 is a real key code, that of the A key, so a key without a mapping is marked
                // with 0xFFFF instead.
                out.keyCode = static_cast<uint16_t>(virtualKey < 0 ? 0xFFFF : virtualKey);
                out.modifierFlags = ModifierFlagsFromSDL(key.mod);
                SetWindow(out, event.key.windowID);
                // Press and release of a modifier both become the same flags-changed event. The
                // receiver tells them apart by modifierFlags, and the key by keyCode.
                if (IsModifierKey(key.scancode))
                {
                    out.type = kEventFlagsChanged;
                    return true;
                }
                out.type = event.type == SDL_KEYDOWN ? kEventKeyDown : kEventKeyUp;
                out.isRepeat = event.key.repeat != 0;
                if (event.type == SDL_KEYUP)
                    return true;
                SDL_Event next;
                // Looks only at the front of the queue, so text is joined to this key down only
                // when nothing stands between them. Peeking first leaves an event of another type
                // in its place; text found further back is later delivered as kEventInsertText.
                if (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 && next.type == SDL_TEXTINPUT)
                {
                    SDL_PeepEvents(&next, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT);
                    out.characters = FromUTF8(next.text.text);
                }
                else
                    out.characters = KeyCharacters(key);
                return true;
            }
            case SDL_TEXTINPUT:
                out.type = kEventInsertText;
                out.characters = FromUTF8(event.text.text);
                SetWindow(out, event.text.windowID);
                return true;
            case SDL_TEXTEDITING:
                out.type = kEventSetMarkedText;
                out.characters = FromUTF8(event.edit.text);
                SetWindow(out, event.edit.windowID);
                return true;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
            {
                const bool down = event.type == SDL_MOUSEBUTTONDOWN;
                out.buttonNumber = MouseButtonNumber(event.button.button);
                if (out.buttonNumber == 0)
                    out.type = down ? kEventLeftMouseDown : kEventLeftMouseUp;
                else if (out.buttonNumber == 1)
                    out.type = down ? kEventRightMouseDown : kEventRightMouseUp;
                else
                    out.type = down ? kEventOtherMouseDown : kEventOtherMouseUp;
                out.clickCount = event.button.clicks;
                out.pressure = down ? 1.0f : 0.0f;
                // SDL's mouse events carry no modifiers, so the state is read at the time of
                // conversion.
                out.modifierFlags = ModifierFlagsFromSDL(SDL_GetModState());
                SetLocation(out, event.button.windowID, event.button.x, event.button.y);
                return true;
            }
            case SDL_MOUSEMOTION:
            {
                const Uint32 state = event.motion.state;
                // With several buttons held the left one decides, then the right; the event names
                // a single button. Left and right together are thus a left drag.
                if (state & SDL_BUTTON_LMASK) { out.type = kEventLeftMouseDragged; out.buttonNumber = 0; }
                else if (state & SDL_BUTTON_RMASK) { out.type = kEventRightMouseDragged; out.buttonNumber = 1; }
                else if (state != 0) { out.type = kEventOtherMouseDragged; out.buttonNumber = 2; }
                else out.type = kEventMouseMoved;
                out.pressure = state != 0 ? 1.0f : 0.0f;
                out.deltaX = static_cast<float>(event.motion.xrel);
                out.deltaY = static_cast<float>(event.motion.yrel);
                out.modifierFlags = ModifierFlagsFromSDL(SDL_GetModState());
                SetLocation(out, event.motion.windowID, event.motion.x, event.motion.y);
                return true;
            }
            case SDL_MOUSEWHEEL:
                out.type = kEventScrollWheel;
                out.deltaX = event.wheel.preciseX;
                out.deltaY = event.wheel.preciseY;
                // A flipped wheel reports its amounts with the opposite sign; negating them gives
                // both directions the same meaning for the receiver.
                if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
                {
                    out.deltaX = -out.deltaX;
                    out.deltaY = -out.deltaY;
                }
                out.modifierFlags = ModifierFlagsFromSDL(SDL_GetModState());
                SetWindow(out, event.wheel.windowID);
                return true;
            case SDL_WINDOWEVENT:
                SetWindow(out, event.window.windowID);
                switch (event.window.event)
                {
                    case SDL_WINDOWEVENT_FOCUS_GAINED: out.type = kEventApplicationActivated; return true;
                    case SDL_WINDOWEVENT_FOCUS_LOST: out.type = kEventApplicationDeactivated; return true;
                    case SDL_WINDOWEVENT_CLOSE: out.type = kEventWindowCloseRequest; return true;
                    case SDL_WINDOWEVENT_MINIMIZED: out.type = kEventWindowMinimized; return true;
                    case SDL_WINDOWEVENT_RESTORED: out.type = kEventWindowRestored; return true;
                    case SDL_WINDOWEVENT_MOVED: out.type = kEventWindowMoved; return true;
                    // Only sizes from outside: the player's own size changes come as
                    // SIZE_CHANGED alone and must not request themselves again.
                    case SDL_WINDOWEVENT_RESIZED:
                        // data1 and data2 hold the new width and height of the content for this
                        // window event.
                        out.type = kEventWindowResized;
                        out.contentWidth = event.window.data1;
                        out.contentHeight = event.window.data2;
                        return true;
                    default: return false;
                }
            case SDL_SYSWMEVENT:
            {
                // SDL does not follow the window manager's full-screen state or frame: their
                // changes are properties of the window, which SDL passes on only as system events.
                const SDL_SysWMmsg* message = event.syswm.msg;
                // The X11 part of the message is valid only when the subsystem says so, hence this
                // order of tests. Other system events are dropped here.
                if (message == nullptr || message->subsystem != SDL_SYSWM_X11 || message->msg.x11.event.type != PropertyNotify)
                    return false;
                const XPropertyEvent& property = message->msg.x11.event.xproperty;
                // With True, XInternAtom does not create a missing atom but returns None, which no
                // property notice carries, so an absent name simply does not match.
                if (property.atom != XInternAtom(property.display, "_NET_WM_STATE", True) &&
                    property.atom != XInternAtom(property.display, "_NET_FRAME_EXTENTS", True))
                    return false;
                out.type = kEventWindowMoved;
                return true;
            }
            case SDL_QUIT:
                out.type = kEventTerminateRequest;
                return true;
            default:
                return false;
        }
    }
}

bool InitializeInputEvents()
{
    if (s_Initialized)
        return true;
    // Closing the window asks the player first; the last window closing does not quit.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0)
        return false;
    // SDL leaves system events off by default. Without this line the SDL_SYSWMEVENT case in
    // Convert would not be reached.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    HIDDevicesSDLInitialize();
    s_Initialized = true;
    return true;
}

void ShutdownInputEvents()
{
    if (!s_Initialized)
        return;
    // The devices are shut down while the event subsystem they were started under is still up, the
    // reverse of the order in InitializeInputEvents.
    HIDDevicesSDLShutdown();
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
    s_Initialized = false;
}

// Takes events from SDL until one converts or the queue is empty. Joystick events and events
// without a counterpart are consumed on the way, so false can come before the timeout has run out.
bool WaitPlatformEvent(PlatformEvent& out, double timeoutSeconds)
{
    if (!s_Initialized)
        return false;
    SDL_Event event;
    // Rounded up so that a short positive timeout still waits: 0.0005 seconds becomes 1 ms, where
    // truncation would turn it into a plain poll. Zero and negative values poll.
    int waitMs = timeoutSeconds > 0.0 ? static_cast<int>(std::ceil(timeoutSeconds * 1000.0)) : 0;
    for (;;)
    {
        const int got = waitMs > 0 ? SDL_WaitEventTimeout(&event, waitMs) : SDL_PollEvent(&event);
        if (got == 0)
            return false;
        // Once something arrived, drain without waiting again.
        waitMs = 0;
        if (HIDDevicesSDLHandleEvent(event))
            continue;
        // Convert sets only the fields its event type uses, so the rest must be back at their
        // defaults, or values of an earlier event would show through.
        out = PlatformEvent();
        if (Convert(event, out))
            return true;
    }
}
}
