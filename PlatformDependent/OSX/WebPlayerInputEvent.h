#pragma once

// Input event records made from a web browser's plug-in events, for a player that
// runs inside a browser: the older event model's event references and the newer
// model's event structure. The standalone player never calls these.

#include <cstdint>
#include <string>

class InputEvent;

// An event reference of the older model, with the parameters the conversion reads.
struct CarbonEvent
{
    enum Class : uint32_t { kClassMouse = 0x6d6f7573, kClassKeyboard = 0x6b657962, kClassTextInput = 0x74657874 };
    enum KeyboardKind { kRawKeyDown = 1, kRawKeyRepeat = 2, kRawKeyUp = 3 };
    enum MouseKind { kMouseDown = 1, kMouseUp = 2, kMouseMoved = 5, kMouseDragged = 6 };
    enum TextKind { kUpdateActiveInputArea = 1, kUnicodeForKeyEvent = 2 };
    enum Modifiers : uint32_t
    {
        kCommandKey = 0x0100, kShiftKey = 0x0200, kAlphaLock = 0x0400, kOptionKey = 0x0800, kControlKey = 0x1000,
        kRightShiftKey = 0x2000, kRightOptionKey = 0x4000, kRightControlKey = 0x8000,
    };

    uint32_t eventClass = 0;
    uint32_t kind = 0;
    bool hasModifiers = false;
    uint32_t modifiers = 0;
    // Keyboard: the virtual key code and the single-byte character code.
    int virtualKey = 0;
    uint8_t charCode = 0;
    // Mouse: button (1 = left), clicks, movement and the global location.
    int button = 0;
    int clickCount = 0;
    float mouseDeltaX = 0.0f, mouseDeltaY = 0.0f;
    float globalX = 0.0f, globalY = 0.0f;
    // Text input: the text sent, the fixed length (-1: all of it) and the raw key event under it.
    std::u16string text;
    int fixedLength = -1;
    const CarbonEvent* rawKeyboardEvent = nullptr;
};

// The newer model's event structure.
struct PluginCocoaEvent
{
    enum Type { kMouseDown = 2, kMouseUp = 3, kMouseMoved = 4, kMouseDragged = 7, kKeyDown = 8, kKeyUp = 9, kScrollWheel = 13, kTextInput = 14 };

    int type = 0;
    uint32_t modifierFlags = 0;
    float pluginX = 0.0f, pluginY = 0.0f;
    int buttonNumber = 0;
    int clickCount = 0;
    float deltaX = 0.0f, deltaY = 0.0f;
    std::u16string characters;
    uint16_t keyCode = 0;
    std::u16string text;
};

// Record kinds of the older model's event record: "no record" is 0.
enum { kEventRecordNone = 0, kEventRecordMouseDown = 1, kEventRecordMouseUp = 2 };

int CarbonEventModifiersToOrlimModifiers(const CarbonEvent& event);
// The key and character split shared by the converters; queues the extra record.
void HandleKeyEventsLikeWindows(InputEvent& event);
void InitEventFromEventRef(InputEvent& event, const CarbonEvent& source);
void InitWebplayerInputEvent(InputEvent& event, const CarbonEvent& current, int recordKind);
void InitWebplayerInputEventCocoa(InputEvent& event, const PluginCocoaEvent& source, bool textInput);
