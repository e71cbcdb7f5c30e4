// The input back-end over the SDL layer: key tables, modifier keys, and joysticks
// made as SDL virtual devices, read through the device list the watcher builds.

#include <gtest/gtest.h>

#include <memory>

#include <SDL2/SDL.h>
#include <chrono>
#include <algorithm>
#include <functional>
#include <thread>

#include "PlatformDependent/OSX/InputOSX.h"
#include "PlatformLayer/Input/HIDDevices.h"
#include "PlatformLayer/Input/InputEvents.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Testing/InputManagerForTests.h"

namespace
{
class InputBackEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(platform::InitializeInputEvents());
        m_Scoped.reset(new ScopedInputManager());
        m_Input = m_Scoped->Get();
    }
    void TearDown() override
    {
        InputShutdown();
        for (int i = SDL_NumJoysticks() - 1; i >= 0; --i)
            if (SDL_JoystickIsVirtual(i))
                SDL_JoystickDetachVirtual(i);
        Pump();
        m_Scoped.reset();
    }

    // Takes in what SDL has queued; device events go to the layer on the way.
    static void Pump()
    {
        platform::PlatformEvent event;
        while (platform::WaitPlatformEvent(event, 0.0))
        {
        }
    }

    // Waits, pumping, until the watcher has handled every notice and its list
    // satisfies the test (bounded: a missing device fails instead of hanging).
    static bool WaitForDevices(const std::function<bool(const std::vector<tHIDDevice>&)>& ready)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline)
        {
            Pump();
            if (IsInputDeviceWatcherIdle() && ready(GetHIDDevicesForTesting()))
                return true;
            std::this_thread::yield();
        }
        return false;
    }

    static SDL_Joystick* AttachPad(int axes, int buttons, int hats)
    {
        const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, axes, buttons, hats);
        return index < 0 ? nullptr : SDL_JoystickOpen(index);
    }

    // One frame as the timer runs it: the joysticks read, the axes updated, the
    // frame's transitions cleared afterwards by EndFrame.
    void ReadFrame()
    {
        SDL_PumpEvents();
        Pump();
        InputReadJoysticks();
        m_Input->ProcessInput(1.0f / 60.0f);
    }
    void EndFrame() { m_Input->InputEndFrame(); }

    std::unique_ptr<ScopedInputManager> m_Scoped;
    InputManager* m_Input = nullptr;
};

int CountOf(const std::vector<tHIDDevice>& devices, int joystick)
{
    int found = 0;
    for (const tHIDDevice& device : devices)
        found += device.joystickNumber == joystick;
    return found;
}

TEST_F(InputBackEndTest, KeyTablesMapVirtualKeysAndUsagesToEngineKeys)
{
    struct Case { int code; int virtualKey; int usage; };
    const Case kCases[] = {
        { 'a', 0, 4 }, { 'z', 6, 29 }, { '1', 18, 30 }, { '0', 29, 39 }, { 13, 36, 40 }, { 27, 53, 41 }, { 8, 51, 42 },
        { 9, 48, 43 }, { 32, 49, 44 }, { '`', 50, 53 }, { 276, 123, 80 }, { 273, 126, 82 }, { 282, 122, 58 }, { 296, 113, 106 },
        { 256, 82, 98 }, { 265, 92, 97 }, { 271, 76, 88 }, { 272, 81, 103 }, { 310, 55, 227 }, { 306, 59, 224 }, { 301, 57, 57 },
        { 277, 114, 73 }, { 320, 127, 102 },
    };
    for (const Case& c : kCases)
    {
        EXPECT_EQ(MapCocoaScancodeToSDL(c.virtualKey), c.code) << c.virtualKey;
        EXPECT_EQ(MapHIDScancodeToSDL(c.usage), c.code) << c.usage;
    }
    EXPECT_EQ(MapHIDScancodeToSDL(76), 0) << "delete forward has no entry";
    EXPECT_EQ(MapHIDScancodeToSDL(229), 303);
    EXPECT_EQ(MapCocoaScancodeToSDL(60), 0) << "right-hand modifiers come from the flags";
    EXPECT_EQ(MapCocoaScancodeToSDL(-1), 0);
    EXPECT_EQ(MapCocoaScancodeToSDL(256), 0);
    EXPECT_EQ(MapHIDScancodeToSDL(300), 0);
}

// A layout whose every key types a non-ASCII character.
int TranslateAllAccented(int virtualKey, uint16_t* units, int, bool& deadKey)
{
    deadKey = false;
    units[0] = static_cast<uint16_t>(0xE0 + virtualKey % 16);
    return 1;
}

int TranslateDeadKeys(int virtualKey, uint16_t* units, int, bool& deadKey)
{
    // Key 0 only starts a composed character; the space after it types '^'.
    deadKey = virtualKey == 0;
    units[0] = virtualKey == 49 ? '^' : virtualKey == 1 ? 'q' : 0x0D;
    return 1;
}

TEST_F(InputBackEndTest, LayoutKeysTakeWorldCodesButNeverPastWorld95)
{
    int table[256];
    MakeCocoaKeymap(table, &TranslateAllAccented);
    // Keypad keys take a code too, then get their keypad entries back.
    const std::vector<int> kKeypad = { 65, 67, 69, 75, 76, 78, 81, 82, 83, 84, 85, 86, 87, 88, 89, 91, 92 };
    for (int key = 0; key < 96; ++key)
    {
        if (std::find(kKeypad.begin(), kKeypad.end(), key) == kKeypad.end())
        {
            EXPECT_EQ(table[key], 160 + key) << key;
        }
    }
    // The keys past the 96th keep their own entries (or none), and the keypad is put back.
    EXPECT_EQ(table[96], 286) << "f5";
    EXPECT_EQ(table[123], 276);
    EXPECT_EQ(table[82], 256);
    EXPECT_EQ(table[92], 265);
    for (int key = 96; key < 256; ++key)
        EXPECT_FALSE(table[key] >= 160 && table[key] <= 255) << key;

    MakeCocoaKeymap(table, &TranslateDeadKeys);
    EXPECT_EQ(table[0], '^');
    EXPECT_EQ(table[1], 'q');
    EXPECT_EQ(table[36], 13) << "control characters leave the entry";

    int fixed[256];
    MakeCocoaKeymap(fixed, nullptr);
    EXPECT_EQ(fixed[0], 'a');
    EXPECT_EQ(fixed[10], 0);
}

TEST_F(InputBackEndTest, ModifierFlagsSetAllEightModifierKeys)
{
    SDL_SetModState(KMOD_NONE);
    struct Case { uint32_t flags; std::vector<int> down; };
    const Case kCases[] = {
        { platform::kModifierShift, { 304 } },
        { platform::kModifierControl | platform::kModifierCommand | platform::kModifierOption, { 306, 310, 308 } },
        { platform::kModifierShift | platform::kModifierRightShift, { 303 } },
        { platform::kModifierControl | platform::kModifierRightControl | platform::kModifierLeftControl, { 305, 306 } },
        { 0, {} },
    };
    const int kModifierKeys[] = { 303, 304, 305, 306, 307, 308, 309, 310 };
    for (const Case& c : kCases)
    {
        for (int key : kModifierKeys)
            m_Input->SetKeyState(key, true);
        GetKeyStateFromFlagsChangedEvent(c.flags);
        for (int key : kModifierKeys)
        {
            const bool expected = std::find(c.down.begin(), c.down.end(), key) != c.down.end();
            EXPECT_EQ(m_Input->GetKey(key) && !m_Input->GetKeyUp(key), expected) << c.flags << " key " << key;
        }
        EndFrame();
    }
    EXPECT_EQ(ConvertCocoaModifierFlags(platform::kModifierShift | platform::kModifierCapsLock | platform::kModifierFunction | platform::kModifierNumericPad),
              InputEvent::kShift | InputEvent::kCapsLock | InputEvent::kFunctionKey);
}

TEST_F(InputBackEndTest, APadsAxesComeFirstAndItsHatDrivesTheNextTwo)
{
    InputInit();
    SDL_Joystick* pad = AttachPad(4, 4, 1);
    ASSERT_NE(pad, nullptr) << SDL_GetError();
    ASSERT_TRUE(WaitForDevices([](const std::vector<tHIDDevice>& devices) { return CountOf(devices, 1) == 1; }));
    ReadFrame();
    const tHIDDevice device = GetHIDDevicesForTesting()[0];
    std::vector<int> axes;
    for (const tHIDElement& element : device.elements)
        if (element.axis >= 0)
            axes.push_back(element.axis);
    EXPECT_EQ(axes, (std::vector<int>{ 0, 1, 2, 3, 4 })) << "four axes, then the hat on 4 and 5";

    struct Case { Uint8 hat; float horizontal; float vertical; };
    const Case kCases[] = {
        { SDL_HAT_UP, 0, -1 }, { SDL_HAT_RIGHTUP, 1, -1 }, { SDL_HAT_RIGHT, 1, 0 }, { SDL_HAT_RIGHTDOWN, 1, 1 }, { SDL_HAT_DOWN, 0, 1 },
        { SDL_HAT_LEFTDOWN, -1, 1 }, { SDL_HAT_LEFT, -1, 0 }, { SDL_HAT_LEFTUP, -1, -1 }, { SDL_HAT_CENTERED, 0, 0 },
    };
    for (const Case& c : kCases)
    {
        SDL_JoystickSetVirtualHat(pad, 0, c.hat);
        ReadFrame();
        EXPECT_EQ(m_Input->GetJoystickPosition(1, 4), c.horizontal) << int(c.hat);
        EXPECT_EQ(m_Input->GetJoystickPosition(1, 5), c.vertical) << int(c.hat);
        EndFrame();
    }

    // The default axes: dead zone 0.19 on "Horizontal", inverted "Vertical".
    struct AxisCase { Sint16 value; float horizontal; };
    const AxisCase kAxes[] = { { 19496, 0.5f }, { 32767, 1.0f }, { -32768, -1.0f }, { 3277, 0.0f } };
    for (const AxisCase& c : kAxes)
    {
        SDL_JoystickSetVirtualAxis(pad, 0, c.value);
        SDL_JoystickSetVirtualAxis(pad, 1, c.value);
        ReadFrame();
        EXPECT_NEAR(m_Input->GetAxis("Horizontal"), c.horizontal, 1e-4f) << c.value;
        EXPECT_NEAR(m_Input->GetAxis("Vertical"), -c.horizontal, 1e-4f) << c.value;
        EndFrame();
    }
    SDL_JoystickClose(pad);
}

TEST_F(InputBackEndTest, AButtonPressedAndReleasedBetweenFramesReadsDownForOneFrame)
{
    InputInit();
    SDL_Joystick* pad = AttachPad(2, 25, 0);
    ASSERT_NE(pad, nullptr) << SDL_GetError();
    ASSERT_TRUE(WaitForDevices([](const std::vector<tHIDDevice>& devices) { return CountOf(devices, 1) == 1; }));
    ReadFrame();
    EndFrame();
    const int button = StringToKey("joystick 1 button 3");
    const int anyButton = StringToKey("joystick button 3");
    SDL_JoystickSetVirtualButton(pad, 3, SDL_PRESSED);
    SDL_PumpEvents();
    SDL_JoystickSetVirtualButton(pad, 3, SDL_RELEASED);
    ReadFrame();
    EXPECT_TRUE(m_Input->GetKeyDown(button));
    EXPECT_TRUE(m_Input->GetKey(anyButton));
    EXPECT_TRUE(m_Input->GetButton("Jump")) << "joystick button 3 is a Jump button";
    EndFrame();
    ReadFrame();
    EXPECT_FALSE(m_Input->GetKey(button));
    EXPECT_TRUE(m_Input->GetKeyUp(button));
    EndFrame();

    // Buttons past the twentieth are never reported.
    SDL_JoystickSetVirtualButton(pad, 22, SDL_PRESSED);
    ReadFrame();
    EXPECT_FALSE(m_Input->GetAnyKeyThisFrame());
    int buttons = 0;
    // A copy held for the loop: the devices come back by value.
    const auto devices = GetHIDDevicesForTesting();
    for (const tHIDElement& element : devices[0].elements)
        buttons += element.button >= 0;
    EXPECT_EQ(buttons, 20);
    SDL_JoystickClose(pad);
}

TEST_F(InputBackEndTest, PluggingPadsRenumbersFromOneAndResetsTheAxes)
{
    InputInit();
    SDL_Joystick* first = AttachPad(2, 2, 0);
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(WaitForDevices([](const std::vector<tHIDDevice>& devices) { return CountOf(devices, 1) == 1; }));
    ReadFrame();
    SDL_JoystickSetVirtualAxis(first, 0, 32767);
    ReadFrame();
    ASSERT_EQ(m_Input->GetJoystickPosition(1, 0), 1.0f);

    SDL_Joystick* second = AttachPad(2, 2, 0);
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(WaitForDevices([](const std::vector<tHIDDevice>& devices) { return CountOf(devices, 2) == 1; }));
    ASSERT_TRUE(IsInputForceResetPending());
    m_Input->SetKeyState(StringToKey("a"), true);
    InputReadJoysticks();
    EXPECT_FALSE(m_Input->GetKey(StringToKey("a"))) << "the rebuild resets input before the next read";
    EXPECT_EQ(m_Input->GetJoystickPosition(1, 0), 0.0f);

    std::vector<std::string> names;
    GetJoystickNames(names);
    EXPECT_EQ(names.size(), 2u);
    EXPECT_EQ(GetJoystickAxisName(0, 3), "joystick axis 3");
    EXPECT_EQ(GetJoystickAxisName(2, 3), "joystick 2 axis 3");
    EXPECT_NE(GetJoystickAxisName(2, 1).find("Y "), std::string::npos) << GetJoystickAxisName(2, 1);
    EXPECT_EQ(GetNiceKeyname(323), "Left Mouse");
    EXPECT_EQ(GetNiceKeyname(330), "joystick button 0");
    EXPECT_EQ(GetNiceKeyname(351).substr(0, 9), "Button 2 ");

    SDL_JoystickClose(first);
    SDL_JoystickDetachVirtual(SDL_JoystickGetDeviceInstanceID(0) == SDL_JoystickInstanceID(first) ? 0 : 1);
    ASSERT_TRUE(WaitForDevices([](const std::vector<tHIDDevice>& devices) { return devices.size() == 1 && CountOf(devices, 1) == 1; }));
    EXPECT_EQ(GetNiceKeyname(390), "joystick 3 button 0") << "no third pad: the table's name";
    SDL_JoystickClose(second);
}

// The watcher may be told to stop before it ever waits: the stop is kept.
TEST_F(InputBackEndTest, StoppingTheWatcherAtOnceEndsIt)
{
    for (int i = 0; i < 50; ++i)
    {
        InputInit();
        InputShutdown();
    }
    platform::HIDNotificationLoop* loop = platform::HIDCreateNotificationLoop();
    platform::HIDStopNotificationLoop(loop);
    platform::HIDRunNotificationLoop(loop, [](void*) {}, nullptr);
    platform::HIDDestroyNotificationLoop(loop);
    SUCCEED();
}

TEST_F(InputBackEndTest, MouseDeltaComesFromEventMotionQuarterScaled)
{
    InputProcessMouseMove(4.0f, 4.0f);
    InputReadMouseState();
    EXPECT_EQ(m_Input->m_MouseDelta[0], 1.0f);
    EXPECT_EQ(m_Input->m_MouseDelta[1], -1.0f);
    m_Input->m_MouseDelta[3] = 2.0f;
    InputReadMouseState();
    EXPECT_EQ(m_Input->m_MouseDelta[0], 0.0f) << "the accumulated motion is used once";
    EXPECT_EQ(m_Input->m_MouseDelta[3], 2.0f) << "the scroll amounts stay";
    InputProcessMouseMove(8.0f, -8.0f);
    ResetInput();
    InputReadMouseState();
    EXPECT_EQ(m_Input->m_MouseDelta[0], 0.0f);
}

TEST_F(InputBackEndTest, AxisValuesSpanTheirLogicalRange)
{
    struct Case { int32_t value, minimum, maximum; float expected; };
    const Case kCases[] = {
        { 0, 0, 255, -1.0f }, { 128, 0, 255, 1.0f / 255.0f }, { 255, 0, 255, 1.0f }, { -32768, -32768, 32767, -1.0f },
        { 32767, -32768, 32767, 1.0f }, { 7, 7, 7, 0.0f }, { 100, 7, 7, 0.0f },
    };
    for (const Case& c : kCases)
        EXPECT_NEAR(NormalizeHIDAxisValue(c.value, c.minimum, c.maximum), c.expected, 1e-6f) << c.value << " in " << c.minimum << ".." << c.maximum;
    tHIDElement element = { nullptr, 0, -1, 0, 3 };
    EXPECT_FALSE(HIDElement_GetValue(element, 8, 9)) << "longer than 4 bytes";
    EXPECT_EQ(element.value, 3);
    EXPECT_TRUE(HIDElement_GetValue(element, 4, 9));
    EXPECT_EQ(element.value, 9);
}

TEST_F(InputBackEndTest, ProcessCocoaKeyInputTakesTheFirstUnitAndSanitizes)
{
    InputEvent event;
    event.type = InputEvent::kKeyDown;
    ProcessCocoaKeyInput(event, u"\rx", 36);
    EXPECT_EQ(event.keyCode, 13);
    EXPECT_EQ(event.character, 10);
    InputEvent arrow;
    arrow.type = InputEvent::kKeyDown;
    ProcessCocoaKeyInput(arrow, u"", 126);
    EXPECT_EQ(arrow.keyCode, 273);
    EXPECT_EQ(arrow.modifiers, InputEvent::kFunctionKey);
    EXPECT_FALSE(IsMultiTouchEnabled());
    EXPECT_TRUE(GetMousePresent());
    EXPECT_EQ(GetTouchCount(), 0);
}
}
