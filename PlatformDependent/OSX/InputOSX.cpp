/*
 * Reads joysticks, mice and keyboards from their HID queues and from the system's own key and
 * pointer state, and passes the results to the InputManager. InputInit fills the scancode tables
 * and starts a watcher thread, which builds the device list and rebuilds it when devices change.
 * The reading functions drain the queues under gHIDListMutex. After a build the watcher raises
 * gInputForceReset, which InputReadJoysticks turns into a ResetInput on its own thread.
 * InputShutdown ends the watcher before it empties the list, so that nothing refills it.
 */
#include "PlatformDependent/OSX/InputOSX.h"
#include "PlatformDependent/OSXPlayer/ScreenManagerOSXStandalone.h"
#include "PlatformLayer/Input/HIDDevices.h"
#include "PlatformLayer/Input/Keyboard.h"
#include "PlatformLayer/Input/Mouse.h"
#include "PlatformLayer/Window/Window.h"
#include "Runtime/Interfaces/IInputDevices.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
    // Guarded by gHIDListMutex. The records hold pointers into the platform's device list, so both
    // lists are emptied together.
    std::vector<tHIDDevice> gHIDDevices;
    Mutex gHIDListMutex;
    Thread gHIDDeviceUpdateThread;
    platform::HIDNotificationLoop* gRunLoop = nullptr;
    // Written by the watcher, read and cleared by the main thread; a reset may come a frame late.
    std::atomic<bool> gInputForceReset(false);
    // Turns true at the first nonzero movement from a HID mouse and stays so until a reset; from
    // then on the HID deltas are the ones used.
    bool gMouseInput = false;
    // Movement gathered by InputProcessMouseMove since InputReadMouseState last used it.
    float gMouseMotion[2] = { 0.0f, 0.0f };
    // Set when the system shows a key down that the HID queues did not deliver; the keyboard is
    // then read from the system's key state until ResetInput.
    bool gHIDKeyboardIsUnreliable = false;
    bool gMouseButtonHandlerInstalled = false;
    bool gInputStarted = false;

    // Indexed by virtual key, while hidkeymap is indexed by HID usage; 0 means that no key is
    // assigned.
    int keymap[256];
    int hidkeymap[256];

    // kHatProvisionalAxis is only a sort key at first: it is larger than the 0 of plain axes, so
    // hats are numbered after them.
    enum { kNotHandledStatus = -9874, kMaxButtons = 20, kMaxAxisNumber = 19, kHatProvisionalAxis = 10 };

    void SetKey(int key, bool down)
    {
        // Codes outside the table, such as those of a twelfth joystick, are no key.
        if (key <= 0 || key >= InputManager::kKeyCount)
            return;
        if (InputManager* input = GetInputManagerPtr())
            input->SetKeyState(key, down);
    }

    // Sets two keys per button: button 5 of joystick 2 sets both "joystick 2 button 5" and
    // "joystick button 5". The second is shared by all joysticks, so it follows whichever reported
    // last.
    void SetJoystickButtonKeys(int joystick, int button, bool down)
    {
        char name[64];
        snprintf(name, sizeof(name), "joystick %d button %d", joystick, button);
        SetKey(StringToKey(name), down);
        snprintf(name, sizeof(name), "joystick button %d", button);
        SetKey(StringToKey(name), down);
    }

    void InitHIDScancodeToSDL()
    {
        static bool s_Initialized = false;
        if (s_Initialized)
            return;
        s_Initialized = true;
        memset(hidkeymap, 0, sizeof(hidkeymap));
        // Usages 4 to 29 are the letters in order: 4 gives 'a' and 29 gives 'z'.
        for (int usage = 4; usage <= 29; ++usage)
            hidkeymap[usage] = 'a' + (usage - 4);
        // HID places 0 after 9, so usages 30 to 38 cover '1' to '9' and 39 is set apart.
        for (int usage = 30; usage <= 38; ++usage)
            hidkeymap[usage] = '1' + (usage - 30);
        hidkeymap[39] = '0';
        const int kFixed[][2] = {
            { 40, 13 }, { 41, 27 }, { 42, 8 }, { 43, 9 }, { 44, 32 },
            { 45, '-' }, { 46, '=' }, { 47, '[' }, { 48, ']' }, { 49, '\\' }, { 51, ';' }, { 52, '\'' }, { 53, '`' },
            { 54, ',' }, { 55, '.' }, { 56, '/' }, { 57, 301 },
            { 70, 316 }, { 71, 302 }, { 72, 19 }, { 73, 277 }, { 74, 278 }, { 75, 280 }, { 77, 279 }, { 78, 281 },
            { 79, 275 }, { 80, 276 }, { 81, 274 }, { 82, 273 }, { 83, 300 }, { 84, 267 }, { 85, 268 }, { 86, 269 },
            { 87, 270 }, { 88, 271 }, { 98, 256 }, { 99, 266 }, { 103, 272 }, { 102, 320 },
            { 224, 306 }, { 225, 304 }, { 226, 308 }, { 227, 310 }, { 228, 305 }, { 229, 303 }, { 230, 307 }, { 231, 309 },
        };
        for (const auto& entry : kFixed)
            hidkeymap[entry[0]] = entry[1];
        for (int usage = 58; usage <= 69; ++usage)
            hidkeymap[usage] = 282 + (usage - 58);
        for (int usage = 104; usage <= 106; ++usage)
            hidkeymap[usage] = 294 + (usage - 104);
        // The keypad digits follow the same order, 89 giving 257 for 1 and 97 giving 265 for 9;
        // keypad 0 is usage 98 in the table above.
        for (int usage = 89; usage <= 97; ++usage)
            hidkeymap[usage] = 257 + (usage - 89);
    }

    // Puts the keypad's own codes back after the layout pass. A layout translates keypad keys to
    // plain characters, so without this virtual key 83 would become '1' (49) instead of 257.
    void RestoreKeypadEntries(int table[256])
    {
        for (int key = 82; key <= 89; ++key)
            table[key] = 256 + (key - 82);
        const int kKeypad[][2] = { { 91, 264 }, { 92, 265 }, { 65, 266 }, { 75, 267 }, { 67, 268 }, { 78, 269 }, { 69, 270 }, { 76, 271 }, { 81, 272 } };
        for (const auto& entry : kKeypad)
            table[entry[0]] = entry[1];
    }

    void InitCocoaScancodeToSDL()
    {
        static bool s_Initialized = false;
        if (s_Initialized)
            return;
        s_Initialized = true;
        // Without Unicode layout data there is nothing to translate with, and the table keeps the
        // US characters.
        MakeCocoaKeymap(keymap, platform::KeyboardLayoutHasUnicodeData() ? &platform::TranslateVirtualKey : nullptr);
    }

    bool IsJoystickDevice(platform::HIDDevice* device)
    {
        uint32_t usage = platform::HIDDeviceUsage(device);
        if (usage == 0 || platform::HIDDeviceUsagePage(device) == 0)
            usage = platform::HIDDevicePrimaryUsage(device);
        return usage == platform::kHIDUsageJoystick || usage == platform::kHIDUsageGamePad;
    }

    // A device that lacks a usage or a usage page is judged by its primary usage instead.
    uint32_t DeviceUsage(platform::HIDDevice* device)
    {
        uint32_t usage = platform::HIDDeviceUsage(device);
        if (usage == 0 || platform::HIDDeviceUsagePage(device) == 0)
            usage = platform::HIDDevicePrimaryUsage(device);
        return usage;
    }

    // The returned pointer leads into the device's own vector, so it holds only while that vector
    // is unchanged; callers keep gHIDListMutex locked meanwhile.
    tHIDElement* FindElement(tHIDDevice& device, platform::HIDElement* element)
    {
        for (tHIDElement& candidate : device.elements)
            if (candidate.element == element)
                return &candidate;
        return nullptr;
    }

    // The element of the device's next queued value, with the value stored; null when
    // none is left. Values of unknown elements and values over 4 bytes are passed over.
    tHIDElement* TakeNextValue(tHIDDevice& device)
    {
        platform::HIDValue value;
        while (platform::HIDGetEvent(device.device, value))
        {
            tHIDElement* element = FindElement(device, value.element);
            if (element != nullptr && HIDElement_GetValue(*element, value.length, value.value))
                return element;
        }
        return nullptr;
    }

    void EmptyDeviceList()
    {
        Mutex::AutoLock lock(gHIDListMutex);
        gHIDDevices.clear();
        platform::HIDReleaseDeviceList();
    }

    void DevicesChanged(void*)
    {
        RebuildHIDDeviceList();
    }

    // The watcher's body: a first build of the list, then the notification loop, which calls
    // DevicesChanged until StopDeviceWatcher stops it.
    void* LookForNewDevices(void*)
    {
        // Notices that came before the first build are covered by it.
        EmptyDeviceList();
        InputInitHID();
        // Raised after the build, so the reset that follows already meets the new devices.
        gInputForceReset.store(true, std::memory_order_release);
        platform::HIDRunNotificationLoop(gRunLoop, &DevicesChanged, nullptr);
        return nullptr;
    }

    // Horizontal and vertical position by hat value, clockwise from up: 0 is (0, -1), 2 is (1, 0)
    // and 4 is (0, 1).
    const float kHatPositions[8][2] = { { 0, -1 }, { 1, -1 }, { 1, 0 }, { 1, 1 }, { 0, 1 }, { -1, 1 }, { -1, 0 }, { -1, -1 } };
}

// Builds the table in layers, each allowed to replace the last: fixed codes for special keys, US
// characters, the current layout's characters, and finally the keypad again. A null translate
// stops after the US layer.
void MakeCocoaKeymap(int table[256], KeyTranslator translate)
{
    memset(table, 0, 256 * sizeof(int));
    const int kFixed[][2] = {
        { 36, 13 }, { 48, 9 }, { 49, 32 }, { 51, 8 }, { 53, 27 }, { 117, 127 },
        { 55, 310 }, { 56, 304 }, { 57, 301 }, { 58, 308 }, { 59, 306 },
        { 71, 300 }, { 81, 272 }, { 82, 256 }, { 91, 264 }, { 92, 265 },
        { 65, 266 }, { 67, 268 }, { 69, 270 }, { 75, 267 }, { 76, 271 }, { 78, 269 },
        { 123, 276 }, { 124, 275 }, { 125, 274 }, { 126, 273 },
        { 114, 277 }, { 115, 278 }, { 116, 280 }, { 119, 279 }, { 121, 281 }, { 127, 320 },
    };
    for (const auto& entry : kFixed)
        table[entry[0]] = entry[1];
    for (int key = 83; key <= 89; ++key)
        table[key] = 257 + (key - 83);
    // Function keys have scattered virtual keys, so their order is listed: 122 gives 282 and the
    // fifteenth, 113, gives 296.
    const int kFunctionKeys[] = { 122, 120, 99, 118, 96, 97, 98, 100, 101, 109, 103, 111, 105, 107, 113 };
    for (int i = 0; i < 15; ++i)
        table[kFunctionKeys[i]] = 282 + i;
    // The US layout's characters by virtual key; "\0" marks keys of the table above or none.
    const char kCharacters[] = "asdfhgzxcv\0bqweryt123465=97-80]ou[ip\0lj'k;\\,/nm.\0\0`";
    for (int key = 0; key <= 50; ++key)
        if (kCharacters[key] != '\0')
            table[key] = static_cast<unsigned char>(kCharacters[key]);

    if (translate == nullptr)
        return;
    // Characters beyond ASCII get the codes 160 to 255 in the order they are met, so the code for
    // such a key depends on the layout and not on the character itself.
    int nextWorldKey = 160;
    for (int key = 0; key <= 126; ++key)
    {
        uint16_t units[255];
        bool deadKey = false;
        int count = translate(key, units, 255, deadKey);
        // A dead key has no character of its own at first; what virtual key 49, the space bar,
        // yields next is taken in its place.
        if (deadKey)
            count = translate(49, units, 255, deadKey);
        // A key the layout gives nothing for keeps its earlier entry.
        if (count <= 0)
            continue;
        const uint16_t first = units[0];
        // Only printable characters replace an entry: a layout with 'q' on virtual key 0 turns its
        // 'a' into 113. Control characters below 32, such as those of return and tab, leave the
        // fixed codes alone.
        if (first >= 128)
        {
            // A layout may have more such keys than there are "world" codes: the rest
            // keep their entry rather than taking the codes of the keypad and beyond.
            if (nextWorldKey <= 255)
                table[key] = nextWorldKey++;
        }
        else if (first >= 32)
            table[key] = first;
    }
    RestoreKeypadEntries(table);
}

// Accepts an element by its type or by its generic desktop usage, so a hat of axis type passes
// too; InputInitHID therefore asks IsHatswitch first.
bool IsAxis(platform::HIDElement* element)
{
    const uint32_t usage = platform::HIDElementGetUsage(element);
    return platform::HIDElementGetType(element) == platform::kHIDElementTypeInputAxis ||
        (platform::HIDElementGetUsagePage(element) == platform::kHIDPageGenericDesktop && usage >= 0x30 && usage <= 0x38);
}

bool IsHatswitch(platform::HIDElement* element)
{
    return platform::HIDElementGetUsagePage(element) == platform::kHIDPageGenericDesktop && platform::HIDElementGetUsage(element) == platform::kHIDUsageHatSwitch;
}

bool IsButton(platform::HIDElement* element)
{
    return platform::HIDElementGetType(element) == platform::kHIDElementTypeInputButton;
}

float NormalizeHIDAxisValue(int32_t value, int32_t minimum, int32_t maximum)
{
    // An element without a range has no position to report.
    if (maximum == minimum)
        return 0.0f;
    // Maps the range onto -1 to 1: with 0 to 255, the value 0 gives -1, 255 gives 1 and 128 gives
    // about 0.004. Nothing is clamped, so a value outside the range lands outside -1 to 1.
    return static_cast<float>(value - minimum) / static_cast<float>(maximum - minimum) * 2.0f - 1.0f;
}

bool HIDElement_GetValue(tHIDElement& element, uint32_t length, int32_t value)
{
    // A longer value is refused and the element keeps the one it had.
    if (length > 4)
        return false;
    element.value = value;
    return true;
}

void InputInitHID()
{
    if (!platform::HIDBuildDeviceList(platform::kHIDPageGenericDesktop, 0))
        return;
    Mutex::AutoLock lock(gHIDListMutex);
    // Numbers start at 1 on each build, so a joystick may change its number when devices come or
    // go; 0 is left to mean any joystick.
    int nextJoystick = 1;
    for (platform::HIDDevice* device = platform::HIDGetFirstDevice(); device != nullptr; device = platform::HIDGetNextDevice(device))
    {
        const uint32_t usage = DeviceUsage(device);
        if (usage != platform::kHIDUsageMouse && usage != platform::kHIDUsageJoystick && usage != platform::kHIDUsageGamePad && usage != platform::kHIDUsageKeyboard)
            continue;
        // A mouse with more than 128 elements is left out; one with exactly 128 is kept.
        if (usage == platform::kHIDUsageMouse && platform::HIDCountDeviceElements(device) > 128)
            continue;
        const bool joystick = usage == platform::kHIDUsageJoystick || usage == platform::kHIDUsageGamePad;
        tHIDDevice record;
        record.device = device;
        record.joystickNumber = -1;
        // Buttons are numbered from 0 in element order. Those past kMaxButtons get no number, and
        // InputReadJoysticks passes over them.
        int buttons = 0;
        for (platform::HIDElement* element = platform::HIDGetFirstDeviceElement(device); element != nullptr; element = platform::HIDGetNextDeviceElement(device, element))
        {
            tHIDElement entry = { element, -1, -1, 0, 0 };
            if (joystick)
            {
                if (IsHatswitch(element))
                    entry.axis = kHatProvisionalAxis;
                else if (IsAxis(element))
                    entry.axis = 0;
                else if (IsButton(element) && buttons < kMaxButtons)
                    entry.button = buttons++;
            }
            record.elements.push_back(entry);
        }
        // Buttons and other elements first, then plain axes, then hats, each in element order.
        std::stable_sort(record.elements.begin(), record.elements.end(), [](const tHIDElement& a, const tHIDElement& b) { return a.axis < b.axis; });
        // Final axis numbers run on from the sorted order: two plain axes take 0 and 1, and a hat
        // after them takes 2 for horizontal and 3 for vertical, leaving the counter at 4.
        int counter = 0;
        for (tHIDElement& entry : record.elements)
        {
            if (entry.axis < 0)
                continue;
            // A hat needs two numbers, so it is numbered only when its second one is at most
            // kMaxAxisNumber: a counter of 18 still fits, 19 does not.
            if (!IsHatswitch(entry.element))
                entry.axis = counter++;
            else if (counter + 1 <= kMaxAxisNumber)
            {
                entry.axis = counter;
                counter += 2;
            }
        }
        if (joystick)
            record.joystickNumber = nextJoystick++;
        gHIDDevices.push_back(record);
        // Queueing makes the device's values available to TakeNextValue.
        platform::HIDQueueDevice(device);
    }
}

void RebuildHIDDeviceList()
{
    EmptyDeviceList();
    InputInitHID();
    gInputForceReset.store(true, std::memory_order_release);
}

namespace
{
    // Does nothing unless a watcher runs, so the exit handler and InputShutdown can both call it.
    // The loop may be destroyed only after the thread has ended, since the thread runs inside it.
    void StopDeviceWatcher()
    {
        if (!gInputStarted)
            return;
        platform::HIDStopNotificationLoop(gRunLoop);
        gHIDDeviceUpdateThread.WaitForExit();
        platform::HIDDestroyNotificationLoop(gRunLoop);
        gRunLoop = nullptr;
        gInputStarted = false;
    }
}

// A repeated call renews the mouse and keyboard state and the resolution callback, but returns
// before starting a second watcher.
void InputInit()
{
    InitHIDScancodeToSDL();
    InitCocoaScancodeToSDL();
    gMouseInput = false;
    gMouseMotion[0] = gMouseMotion[1] = 0.0f;
    gMouseButtonHandlerInstalled = false;
    if (ScreenManager* screen = GetScreenManagerPtr())
        screen->RegisterDidSwitchResolutions(&ResetInput);
    gHIDKeyboardIsUnreliable = false;
    if (gInputStarted)
        return;
    gInputStarted = true;
    // A start that fails ends the process with exit() while the watcher may be rebuilding:
    // registered after the device list and its mutex were made, this stop runs before
    // they are destroyed, whichever exit ends the process.
    static bool s_StopAtExit = false;
    // atexit returns 0 on success, so the flag stays false after a failure and the next start
    // tries again.
    if (!s_StopAtExit)
        s_StopAtExit = atexit(&StopDeviceWatcher) == 0;
    // Made before the thread starts, so that a stop asked for at once is not lost.
    gRunLoop = platform::HIDCreateNotificationLoop();
    gHIDDeviceUpdateThread.SetName("OrlimLookForNewInputDevices");
    gHIDDeviceUpdateThread.Run(&LookForNewDevices, nullptr);
}

void InputShutdown()
{
    CleanupMouseInputHandlers();
    // The thread has to be gone before the list is emptied, or a late device notice could fill it
    // again.
    StopDeviceWatcher();
    EmptyDeviceList();
    if (ScreenManager* screen = GetScreenManagerPtr())
        screen->RegisterDidSwitchResolutions(nullptr);
}

// Works in two passes, releases left from an earlier call and then new values. A button pressed
// and let go between two calls is thus seen down for one round instead of vanishing.
void InputReadJoysticks()
{
    if (gInputForceReset.load(std::memory_order_acquire))
    {
        // Comes before the lock below, because ResetInput takes gHIDListMutex itself through
        // ClearInputEvents.
        ResetInput();
        gInputForceReset.store(false, std::memory_order_relaxed);
    }
    Mutex::AutoLock lock(gHIDListMutex);
    for (tHIDDevice& device : gHIDDevices)
    {
        if (!IsJoystickDevice(device.device))
            continue;
        for (tHIDElement& element : device.elements)
        {
            // With queued values 1 and then 0, the last call set the key down, marked the button
            // reported and only stored the 0. The key is released here, one call later.
            if (element.reported && element.value == 0)
            {
                element.reported = 0;
                SetJoystickButtonKeys(device.joystickNumber, element.button, false);
            }
        }
    }
    InputManager* input = GetInputManagerPtr();
    for (tHIDDevice& device : gHIDDevices)
    {
        if (!IsJoystickDevice(device.device))
            continue;
        // Drains the whole queue; TakeNextValue has already stored the value in the element, even
        // where the body goes on to skip it.
        while (tHIDElement* element = TakeNextValue(device))
        {
            if (element->axis < 0)
            {
                // A button already reported is not set again; its stored value waits for the first
                // pass of a later call.
                if (element->button < 0 || element->reported)
                    continue;
                SetJoystickButtonKeys(device.joystickNumber, element->button, element->value != 0);
                element->reported = 1;
                continue;
            }
            // Without a manager the queue is still drained, so old axis values do not pile up.
            if (input == nullptr)
                continue;
            if (IsHatswitch(element->element))
            {
                if (element->value < 0)
                    continue;
                // Values 0 to 7 are directions and 8 or more is the centre, while a negative value
                // changes nothing.
                const float* position = element->value < 8 ? kHatPositions[element->value] : nullptr;
                input->SetJoystickPosition(device.joystickNumber, element->axis, position != nullptr ? position[0] : 0.0f);
                input->SetJoystickPosition(device.joystickNumber, element->axis + 1, position != nullptr ? position[1] : 0.0f);
                continue;
            }
            const float position = NormalizeHIDAxisValue(element->value, platform::HIDElementGetLogicalMin(element->element),
                                                         platform::HIDElementGetLogicalMax(element->element));
            input->SetJoystickPosition(device.joystickNumber, element->axis, position);
        }
    }
}

// Picks one of three sources for the movement: HID mice once they have reported any, else the
// motion gathered from events, else the system's own delta.
void InputReadMouseState()
{
    float dx = 0.0f, dy = 0.0f;
    {
        Mutex::AutoLock lock(gHIDListMutex);
        for (tHIDDevice& device : gHIDDevices)
        {
            if (DeviceUsage(device.device) != platform::kHIDUsageMouse)
                continue;
            while (tHIDElement* element = TakeNextValue(device))
            {
                if (platform::HIDElementGetUsagePage(element->element) != platform::kHIDPageGenericDesktop)
                    continue;
                const uint32_t usage = platform::HIDElementGetUsage(element->element);
                // HID counts are halved and y is turned upward: a count of 10 on both axes adds 5
                // to dx and takes 5 from dy. Several mice add up.
                if (usage == 0x30)
                    dx += static_cast<float>(element->value) * 0.5f;
                else if (usage == 0x31)
                    dy += static_cast<float>(element->value) * -0.5f;
                if ((usage == 0x30 || usage == 0x31) && element->value != 0)
                    gMouseInput = true;
            }
        }
    }
    InputManager* input = GetInputManagerPtr();
    if (input == nullptr)
        return;
    // Once HID input is in use its delta is stored even when it is 0, so the movement ends when
    // the mouse stops.
    if (gMouseInput)
    {
        input->m_MouseDelta[0] = dx;
        input->m_MouseDelta[1] = dy;
    }
    else if (gMouseMotion[0] != 0.0f || gMouseMotion[1] != 0.0f)
    {
        input->m_MouseDelta[0] = gMouseMotion[0];
        input->m_MouseDelta[1] = gMouseMotion[1];
        // Consumed here, so the same motion is not reported twice.
        gMouseMotion[0] = gMouseMotion[1] = 0.0f;
    }
    else
    {
        int x = 0, y = 0;
        platform::GetLastMouseDelta(x, y);
        input->m_MouseDelta[0] = static_cast<float>(x) * 0.25f;
        input->m_MouseDelta[1] = -static_cast<float>(y) * 0.25f;
    }
    // The next reading of the system's delta starts from here.
    int ignoredX, ignoredY;
    platform::GetLastMouseDelta(ignoredX, ignoredY);
}

void MacOSLocalPointToMousePos(float x, float y, float out[2])
{
    out[0] = x;
    out[1] = y;
    ScreenManager* screen = GetScreenManagerPtr();
    if (screen == nullptr)
        return;
    // Null for another kind of screen manager; full screen then uses display 0 and a scale of 1,
    // and a window leaves the point as it came.
    const ScreenManagerOSXStandalone* standalone = dynamic_cast<const ScreenManagerOSXStandalone*>(screen);
    if (screen->IsFullScreen())
    {
        const platform::DisplayBounds bounds = platform::GetDisplayBounds(standalone != nullptr ? standalone->GetDisplayID() : 0);
        float scaleX = 1.0f, scaleY = 1.0f;
        if (standalone != nullptr)
            standalone->GetMouseScale(scaleX, scaleY);
        // The origin is removed before scaling: x 1540 on a display that starts at 1440, with a
        // scale of 0.5, gives 50.
        out[0] = (x - static_cast<float>(bounds.x)) * scaleX;
        out[1] = (y - static_cast<float>(bounds.y)) * scaleY;
    }
    else if (standalone != nullptr)
    {
        float originX, originY;
        standalone->GetMouseOrigin(originX, originY);
        out[0] = x - originX;
        out[1] = y - originY;
    }
}

void MacOSGlobalPointToLocal(float horizontal, float vertical, float out[2])
{
    MacOSLocalPointToMousePos(horizontal, vertical, out);
}

void InputReadMousePosition()
{
    InputManager* input = GetInputManagerPtr();
    ScreenManager* screen = GetScreenManagerPtr();
    if (input == nullptr || screen == nullptr)
        return;
    float x, y;
    GetGlobalMousePos(x, y);
    float local[2];
    MacOSLocalPointToMousePos(x, y, local);
    input->m_MousePos[0] = local[0];
    // The converted point counts down from the top, the manager's position up from the bottom:
    // with a height of 768, 100 becomes 668.
    input->m_MousePos[1] = static_cast<float>(screen->GetHeight()) - local[1];
}

// Takes key changes from the HID queues, then compares them with the system's key state to find
// keyboards whose queues miss presses. While a text field eats key presses the queues are still
// drained, but no key is set.
void InputReadKeyboardState()
{
    InputManager* input = GetInputManagerPtr();
    if (input == nullptr)
        return;
    const bool eat = input->GetTextFieldInput() && input->GetEatKeyPressOnTextFieldFocus();
    uint8_t keys[16];
    platform::GetKeys(keys);
    if (!gHIDKeyboardIsUnreliable)
    {
        Mutex::AutoLock lock(gHIDListMutex);
        for (tHIDDevice& device : gHIDDevices)
        {
            if (DeviceUsage(device.device) != platform::kHIDUsageKeyboard)
                continue;
            for (tHIDElement& element : device.elements)
            {
                // The deferred release of InputReadJoysticks, for keys: a short press stays down
                // until the next call.
                if (!element.reported || element.value != 0)
                    continue;
                element.reported = 0;
                const uint32_t usage = platform::HIDElementGetUsage(element.element);
                if (!eat && usage < 256 && hidkeymap[usage] != 0)
                    SetKey(hidkeymap[usage], false);
            }
            while (tHIDElement* element = TakeNextValue(device))
            {
                const uint32_t usage = platform::HIDElementGetUsage(element->element);
                // Only the first value per round sets the key; later ones are just stored by
                // TakeNextValue.
                if (!element->reported && !eat && usage < 256 && hidkeymap[usage] != 0)
                    SetKey(hidkeymap[usage], element->value != 0);
                element->reported = 1;
            }
        }
    }
    if (eat)
        return;
    for (int code = 0; code < 128; ++code)
    {
        const int key = keymap[code];
        if (key == 0)
            continue;
        // One bit per virtual key, eight to a byte: code 49 is bit 1 of byte 6.
        const bool down = (keys[code / 8] >> (code % 8)) & 1;
        // In this mode the bits are the whole truth, so releases are set as well as presses.
        if (gHIDKeyboardIsUnreliable)
        {
            SetKey(key, down);
            continue;
        }
        // What matters here is a key the system holds down but the manager does not know of.
        if (!down || input->GetKey(key))
            continue;
        // Only keys in these two ranges prove the queues unreliable: a missed 'a' (97) switches
        // the mode, and the remaining codes of this scan already use it. A missed key outside
        // them, such as 306, ends the scan for this call.
        if ((key >= 9 && key <= 127) || (key >= 256 && key <= 276))
        {
            gHIDKeyboardIsUnreliable = true;
            SetKey(key, true);
        }
        else
            break;
    }
}

void InputGetKeyboardIMEMode()
{
    if (InputManager* input = GetInputManagerPtr())
        input->m_IMEIsSelected = !platform::IsKeyboardLayoutInputSource();
}

// Sets all eight left and right modifier keys from one set of flags, so a modifier missing from
// the flags is released.
void GetKeyStateFromFlagsChangedEvent(uint32_t flags)
{
    const uint32_t kDeviceDependent = 0x207F;
    // These bits tell left from right. When none is set the current flags are added, and if there
    // is still none the general bits stand for one key of each pair: 0x20000 alone becomes 0x0002
    // and sets key 304.
    if ((flags & kDeviceDependent) == 0)
    {
        flags |= platform::GetCurrentModifierFlags();
        if ((flags & kDeviceDependent) == 0)
        {
            if (flags & 0x40000) flags |= 0x0001;
            if (flags & 0x80000) flags |= 0x0020;
            if (flags & 0x100000) flags |= 0x0008;
            if (flags & 0x20000) flags |= 0x0002;
        }
    }
    const uint32_t kBits[][2] = { { 0x0001, 306 }, { 0x2000, 305 }, { 0x0020, 308 }, { 0x0040, 307 }, { 0x0008, 310 }, { 0x0010, 309 }, { 0x0002, 304 }, { 0x0004, 303 } };
    for (const auto& bit : kBits)
        SetKey(static_cast<int>(bit[1]), (flags & bit[0]) != 0);
}

void InputProcessMouseMove(float dx, float dy)
{
    // Uses the quarter scale and upward y of the system delta in InputReadMouseState: a movement
    // of 8 and 8 adds 2 and takes away 2.
    gMouseMotion[0] += dx * 0.25f;
    gMouseMotion[1] -= dy * 0.25f;
}

// Returns input to a fresh state after a resolution switch or a device change. Queued values are
// thrown away before the axes are reset, so old events do not reappear, and the HID keyboard is
// trusted again.
void ResetInput()
{
    CleanupMouseInputHandlers();
    // The handler flag was cleared just above, so it ends up true only in full screen.
    if (ScreenManager* screen = GetScreenManagerPtr())
        if (screen->IsFullScreen())
            gMouseButtonHandlerInstalled = true;
    gMouseMotion[0] = gMouseMotion[1] = 0.0f;
    gMouseInput = false;
    ClearInputEvents();
    if (InputManager* input = GetInputManagerPtr())
        input->ResetInputAxes();
    gHIDKeyboardIsUnreliable = false;
}

void ResetInputAfterPause() { ResetInput(); }

void ResetUnicodeInput() {}

void ClearInputEvents()
{
    Mutex::AutoLock lock(gHIDListMutex);
    for (tHIDDevice& device : gHIDDevices)
        platform::HIDDequeueAll(device.device);
}

void CleanupMouseInputHandlers() { gMouseButtonHandlerInstalled = false; }

bool IsMouseButtonHandlerInstalled() { return gMouseButtonHandlerInstalled; }

int CarbonMouseDownHandler(int button, bool down)
{
    // Buttons 1 to 6 become keys 323 to 328, 323 being the left button in GetNiceKeyname. Other
    // numbers set nothing, and the returned status is the same either way.
    if (button >= 1 && button <= 6)
        SetKey(322 + button, down);
    return kNotHandledStatus;
}

int MapCocoaScancodeToSDL(int virtualKey)
{
    // Fills the table on first use, so a lookup works before InputInit; a code outside the table
    // gives 0.
    InitCocoaScancodeToSDL();
    return virtualKey >= 0 && virtualKey < 256 ? keymap[virtualKey] : 0;
}

int MapHIDScancodeToSDL(int usage)
{
    InitHIDScancodeToSDL();
    return usage >= 0 && usage < 256 ? hidkeymap[usage] : 0;
}

int ConvertCocoaModifierFlags(uint32_t flags)
{
    int modifiers = 0;
    // Bits 17 to 20 are the general modifier flags that GetKeyStateFromFlagsChangedEvent reads as
    // 0x20000 to 0x100000.
    if (flags & (1u << 17)) modifiers |= InputEvent::kShift;
    if (flags & (1u << 18)) modifiers |= InputEvent::kControl;
    if (flags & (1u << 19)) modifiers |= InputEvent::kAlt;
    if (flags & (1u << 20)) modifiers |= InputEvent::kCommand;
    if (flags & (1u << 16)) modifiers |= InputEvent::kCapsLock;
    if (flags & (1u << 23)) modifiers |= InputEvent::kFunctionKey;
    return modifiers;
}

void ProcessCocoaKeyInput(InputEvent& event, const std::u16string& text, int virtualKey)
{
    // Only the first UTF-16 unit is kept; with empty text the character stays as the caller left
    // it.
    if (!text.empty())
        event.character = static_cast<uint16_t>(text[0]);
    event.keyCode = static_cast<uint16_t>(MapCocoaScancodeToSDL(virtualKey));
    SanitizeKeyEvent(event);
}

// The list was built in joystick order, so the first name belongs to joystick 1. Mice and
// keyboards carry -1 and are left out.
void GetJoystickNames(std::vector<std::string>& names)
{
    names.clear();
    Mutex::AutoLock lock(gHIDListMutex);
    for (const tHIDDevice& device : gHIDDevices)
        if (device.joystickNumber != -1)
            names.push_back(std::string(platform::HIDDeviceManufacturer(device.device)) + " " + platform::HIDDeviceProduct(device.device));
}

namespace
{
    // "<element> <product>" of the first element of that joystick that matches; empty when none.
    template<class Matches>
    std::string JoystickElementName(int joystick, Matches matches)
    {
        Mutex::AutoLock lock(gHIDListMutex);
        for (const tHIDDevice& device : gHIDDevices)
        {
            if (device.joystickNumber != joystick)
                continue;
            for (const tHIDElement& element : device.elements)
                if (matches(element))
                    return std::string(platform::HIDElementGetName(element.element)) + " " + platform::HIDDeviceProduct(device.device);
        }
        return std::string();
    }
}

std::string GetJoystickAxisName(int joystick, int axis)
{
    // A hat's element holds only the first of its two axis numbers, so its vertical axis finds no
    // match and gets the general name. Joystick 0 matches no device and does the same.
    std::string element = JoystickElementName(joystick, [axis](const tHIDElement& e) { return e.axis == axis; });
    if (!element.empty())
        return element;
    char name[64];
    if (joystick == 0)
        snprintf(name, sizeof(name), "joystick axis %d", axis);
    else
        snprintf(name, sizeof(name), "joystick %d axis %d", joystick, axis);
    return name;
}

std::string GetNiceKeyname(int key)
{
    if (key == 323)
        return "Left Mouse";
    if (key == 324)
        return "Right Mouse";
    if (key == 325)
        return "Middle Mouse";
    // Joystick keys come in twelve blocks of 20, block 0 meaning any joystick: key 357 is 27 past
    // the start, so joystick 1, button 7. Block 0 has no device to name and falls through to
    // KeyToString.
    if (key >= 330 && key <= 569)
    {
        const int button = (key - 330) % 20;
        std::string element = JoystickElementName((key - 330) / 20, [button](const tHIDElement& e) { return e.button == button; });
        if (!element.empty())
            return element;
    }
    return KeyToString(key);
}

void GetGlobalMousePos(float& x, float& y)
{
    platform::GetGlobalMousePosition(x, y);
}

void GetAcceleration(float acceleration[3]) { acceleration[0] = acceleration[1] = acceleration[2] = 0.0f; }
int GetTouchCount() { return 0; }
bool GetTouch(int, void*) { return false; }
bool IsMultiTouchEnabled() { return false; }
void SetMultiTouchEnabled(bool) {}
bool GetMousePresent() { return true; }

std::vector<tHIDDevice> GetHIDDevicesForTesting()
{
    Mutex::AutoLock lock(gHIDListMutex);
    // The records are copied while the lock is held, but their device and element pointers still
    // lead into the platform's list and go stale at the next rebuild.
    return gHIDDevices;
}

bool IsInputForceResetPending() { return gInputForceReset.load(std::memory_order_acquire); }

bool IsInputDeviceWatcherIdle() { return gRunLoop != nullptr && platform::HIDIsNotificationLoopIdle(gRunLoop); }

namespace
{
// The readers above, for the script calls below the shell.
class InputDevicesOSX : public IInputDevices
{
public:
    // Constructing the object is what registers it.
    InputDevicesOSX() { SetIInputDevices(this); }
    // The leading :: selects the free function; without it each method would call itself without
    // end.
    void ResetInput() override { ::ResetInput(); }
    void GetJoystickNames(std::vector<std::string>& names) override { ::GetJoystickNames(names); }
    bool GetMousePresent() override { return ::GetMousePresent(); }
    int GetTouchCount() override { return ::GetTouchCount(); }
    bool GetTouch(int index, void* touch) override { return ::GetTouch(index, touch); }
    bool IsMultiTouchEnabled() override { return ::IsMultiTouchEnabled(); }
    void SetMultiTouchEnabled(bool enabled) override { ::SetMultiTouchEnabled(enabled); }
};
// Set before main, so every program that holds the shell answers the calls.
InputDevicesOSX s_InputDevices;
}
