#pragma once

// The player's source of raw input: the HID device list with its watcher thread,
// the per-frame readers of joysticks, mouse and keyboard, the modifier keys, and
// the tables from virtual key codes and HID keyboard usages to engine key codes.

#include <cstdint>
#include <string>
#include <vector>

class InputEvent;
namespace platform { struct HIDElement; struct HIDDevice; }

struct tHIDElement
{
    platform::HIDElement* element;
    // -1 when neither axis nor hat; a hat has this number and the next.
    int axis;
    // 0 to 19, -1 when not a counted button.
    int button;
    // Set while a passed-on change still owes its release.
    int reported;
    int value;
};

struct tHIDDevice
{
    platform::HIDDevice* device;
    // 1, 2, 3 ... for joysticks and game pads in list order, -1 for others.
    int joystickNumber;
    std::vector<tHIDElement> elements;
};

void InputInit();
void InputShutdown();
// On the watcher thread.
void InputInitHID();
void RebuildHIDDeviceList();

void InputReadJoysticks();
void InputReadMouseState();
void InputReadMousePosition();
void InputReadKeyboardState();
void InputGetKeyboardIMEMode();
void GetKeyStateFromFlagsChangedEvent(uint32_t flags);
void InputProcessMouseMove(float dx, float dy);

void ResetInput();
void ResetInputAfterPause();
void ResetUnicodeInput();
void ClearInputEvents();
void CleanupMouseInputHandlers();
// The full-screen mouse-button handler, when installed: button 1-6 of the window
// system's numbering sets key 322 + button. Answers the not-handled status.
int CarbonMouseDownHandler(int button, bool down);
bool IsMouseButtonHandlerInstalled();

// Fills a virtual-key table: the fixed part, then the layout's characters when a
// translator is given (null: the layout has no character data).
typedef int (*KeyTranslator)(int virtualKey, uint16_t* units, int capacity, bool& deadKey);
void MakeCocoaKeymap(int table[256], KeyTranslator translate);
int MapCocoaScancodeToSDL(int virtualKey);
int MapHIDScancodeToSDL(int usage);
int ConvertCocoaModifierFlags(uint32_t flags);
void ProcessCocoaKeyInput(InputEvent& event, const std::u16string& text, int virtualKey);

void GetJoystickNames(std::vector<std::string>& names);
std::string GetJoystickAxisName(int joystick, int axis);
std::string GetNiceKeyname(int key);
void GetGlobalMousePos(float& x, float& y);
// A global desktop point in the player's screen area, y still downward.
void MacOSLocalPointToMousePos(float x, float y, float out[2]);
void MacOSGlobalPointToLocal(float horizontal, float vertical, float out[2]);

bool HIDElement_GetValue(tHIDElement& element, uint32_t length, int32_t value);
// An axis value over its logical range as a position in [-1, 1]; 0 for an empty range.
float NormalizeHIDAxisValue(int32_t value, int32_t minimum, int32_t maximum);

void GetAcceleration(float acceleration[3]);
int GetTouchCount();
bool GetTouch(int index, void* touch);
bool IsMultiTouchEnabled();
void SetMultiTouchEnabled(bool enabled);
bool GetMousePresent();

// For the tests: a copy of the device list as the readers see it, and whether the
// last reset request is still pending.
std::vector<tHIDDevice> GetHIDDevicesForTesting();
bool IsInputForceResetPending();
// The watcher waits with every device notice handled.
bool IsInputDeviceWatcherIdle();
