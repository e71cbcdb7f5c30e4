#pragma once

// The window system's event stream as the player reads it: mouse, key, modifier,
// scroll and text events with the window-system event numbers, key codes and
// modifier bits of the system the engine was written for, and the application's
// own notices (focus, close and quit requests). The pump runs on the main thread.

#include <cstdint>
#include <string>

namespace platform
{
enum PlatformEventType
{
    kEventLeftMouseDown = 1,
    kEventLeftMouseUp = 2,
    kEventRightMouseDown = 3,
    kEventRightMouseUp = 4,
    kEventMouseMoved = 5,
    kEventLeftMouseDragged = 6,
    kEventRightMouseDragged = 7,
    kEventKeyDown = 10,
    kEventKeyUp = 11,
    kEventFlagsChanged = 12,
    kEventScrollWheel = 22,
    kEventOtherMouseDown = 25,
    kEventOtherMouseUp = 26,
    kEventOtherMouseDragged = 27,
    // Notices of the application and its text input, above the window-system numbers.
    kEventInsertText = 100,
    kEventSetMarkedText = 101,
    kEventApplicationActivated = 110,
    kEventApplicationDeactivated = 111,
    kEventWindowCloseRequest = 112,
    kEventTerminateRequest = 113,
    // The user or the window manager gave a window's content a new size.
    kEventWindowResized = 114,
    // A window went into the dock or task bar, or came back from there (or from maximised).
    kEventWindowMinimized = 115,
    kEventWindowRestored = 116,
    // The window manager moved a window or changed its state (full screen among them); the
    // state comes without a window.
    kEventWindowMoved = 117,
};

// Modifier flags: the device-independent bits, then the device-dependent ones
// that tell the left key from the right.
enum PlatformModifierFlags : uint32_t
{
    kModifierCapsLock = 1u << 16,
    kModifierShift = 1u << 17,
    kModifierControl = 1u << 18,
    kModifierOption = 1u << 19,
    kModifierCommand = 1u << 20,
    kModifierNumericPad = 1u << 21,
    kModifierFunction = 1u << 23,
    kModifierLeftControl = 0x0001,
    kModifierLeftShift = 0x0002,
    kModifierRightShift = 0x0004,
    kModifierLeftCommand = 0x0008,
    kModifierRightCommand = 0x0010,
    kModifierLeftOption = 0x0020,
    kModifierRightOption = 0x0040,
    kModifierRightControl = 0x2000,
    kModifierDeviceDependentMask = 0x207F,
};

struct PlatformEvent
{
    int type = 0;
    uint32_t modifierFlags = 0;
    // The hardware key code (the system's virtual key code) of key events.
    uint16_t keyCode = 0;
    bool isRepeat = false;
    // The typed text of a key down or a text notice, as UTF-16 units.
    std::u16string characters;
    // Pointer location in the window, origin at its bottom-left corner, y upward.
    float locationX = 0.0f;
    float locationY = 0.0f;
    // Pointer movement (y downward) or scroll amounts (y away from the user).
    float deltaX = 0.0f;
    float deltaY = 0.0f;
    int buttonNumber = 0;
    int clickCount = 0;
    float pressure = 0.0f;
    // The native window the event belongs to, null when none.
    void* window = nullptr;
    // Height of that window's content, for conversions from the bottom.
    float windowHeight = 0.0f;
    // The new content size of a resize notice.
    int contentWidth = 0;
    int contentHeight = 0;
};

// Opens the event stream and the input devices; false when it cannot.
bool InitializeInputEvents();
void ShutdownInputEvents();
// The next event, or false when none is waiting; waits up to timeout seconds
// (0 returns at once). Device events are taken in along the way.
bool WaitPlatformEvent(PlatformEvent& event, double timeoutSeconds);
}
