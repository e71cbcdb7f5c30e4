// Joysticks and game pads over SDL2's joystick subsystem. SDL reports axes from
// -32768 to 32767, hats as direction bits (turned into the HID hat values 0 to 8,
// 8 being the centre) and buttons as 0 or 1. Only the main thread calls SDL; the
// lists kept here are what other threads see.

#include "PlatformLayer/Input/HIDDevices.h"
#include "PlatformLayer/Input/InputSDL.h"

#include <SDL2/SDL.h>
#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform
{
struct HIDElement
{
    HIDElementType type;
    uint32_t usagePage;
    uint32_t usage;
    int32_t logicalMin;
    int32_t logicalMax;
    std::string name;
};

struct HIDDevice
{
    SDL_JoystickID instance;
    uint32_t usage;
    std::string manufacturer;
    std::string product;
    std::vector<HIDElement> elements;
    int axisCount;
    int hatCount;
    bool queued;
    std::deque<HIDValue> values;
};

class HIDNotificationLoop
{
public:
    std::mutex lock;
    std::condition_variable wake;
    bool pending = false;
    bool stopped = false;
    // Set while the loop waits with nothing to do.
    bool idle = false;
};

namespace
{
    // A device the pump has opened: the template of its listed records.
    struct PresentDevice
    {
        SDL_Joystick* joystick;
        HIDDevice description;
    };

    std::mutex s_Lock;
    bool s_Initialized = false;
    std::vector<PresentDevice> s_Present;
    bool s_HaveList = false;
    std::vector<std::unique_ptr<HIDDevice>> s_List;
    std::vector<HIDNotificationLoop*> s_Loops;

    const char* const kAxisNames[] = { "X", "Y", "Z", "Rx", "Ry", "Rz", "Slider", "Dial", "Wheel" };

    HIDDevice Describe(SDL_Joystick* joystick)
    {
        HIDDevice device;
        device.instance = SDL_JoystickInstanceID(joystick);
        device.usage = SDL_JoystickGetType(joystick) == SDL_JOYSTICK_TYPE_GAMECONTROLLER ? kHIDUsageGamePad : kHIDUsageJoystick;
        const char* name = SDL_JoystickName(joystick);
        device.product = name != nullptr ? name : "";
        char vendor[16];
        snprintf(vendor, sizeof(vendor), "%04x", SDL_JoystickGetVendor(joystick));
        device.manufacturer = vendor;
        device.axisCount = std::max(SDL_JoystickNumAxes(joystick), 0);
        device.hatCount = std::max(SDL_JoystickNumHats(joystick), 0);
        const int buttons = std::max(SDL_JoystickNumButtons(joystick), 0);
        device.queued = false;
        for (int i = 0; i < device.axisCount; ++i)
        {
            const int named = std::min(i, 8);
            device.elements.push_back({ kHIDElementTypeInputMisc, kHIDPageGenericDesktop, static_cast<uint32_t>(kHIDUsageX + named), -32768, 32767, kAxisNames[named] });
        }
        for (int i = 0; i < device.hatCount; ++i)
            device.elements.push_back({ kHIDElementTypeInputMisc, kHIDPageGenericDesktop, kHIDUsageHatSwitch, 0, 7, "Hatswitch" });
        for (int i = 0; i < buttons; ++i)
        {
            char button[32];
            snprintf(button, sizeof(button), "Button %d", i + 1);
            device.elements.push_back({ kHIDElementTypeInputButton, kHIDPageButton, static_cast<uint32_t>(i + 1), 0, 1, button });
        }
        return device;
    }

    void NotifyLoops()
    {
        for (HIDNotificationLoop* loop : s_Loops)
        {
            std::lock_guard<std::mutex> guard(loop->lock);
            loop->pending = true;
            loop->wake.notify_one();
        }
    }

    int HatValue(Uint8 hat)
    {
        switch (hat)
        {
            case SDL_HAT_UP: return 0;
            case SDL_HAT_RIGHTUP: return 1;
            case SDL_HAT_RIGHT: return 2;
            case SDL_HAT_RIGHTDOWN: return 3;
            case SDL_HAT_DOWN: return 4;
            case SDL_HAT_LEFTDOWN: return 5;
            case SDL_HAT_LEFT: return 6;
            case SDL_HAT_LEFTUP: return 7;
            default: return 8;
        }
    }

    void QueueValue(SDL_JoystickID instance, size_t element, int32_t value)
    {
        std::lock_guard<std::mutex> guard(s_Lock);
        for (std::unique_ptr<HIDDevice>& device : s_List)
        {
            if (device->instance != instance || !device->queued || element >= device->elements.size())
                continue;
            device->values.push_back({ &device->elements[element], 4, value });
        }
    }

    void AddDevice(int index)
    {
        SDL_Joystick* joystick = SDL_JoystickOpen(index);
        if (joystick == nullptr)
            return;
        std::lock_guard<std::mutex> guard(s_Lock);
        s_Present.push_back({ joystick, Describe(joystick) });
        NotifyLoops();
    }

    void RemoveDevice(SDL_JoystickID instance)
    {
        std::lock_guard<std::mutex> guard(s_Lock);
        for (size_t i = 0; i < s_Present.size(); ++i)
        {
            if (s_Present[i].description.instance != instance)
                continue;
            SDL_JoystickClose(s_Present[i].joystick);
            s_Present.erase(s_Present.begin() + static_cast<long>(i));
            NotifyLoops();
            return;
        }
    }

    HIDDevice* Find(const HIDDevice* device)
    {
        for (size_t i = 0; i < s_List.size(); ++i)
            if (s_List[i].get() == device)
                return s_List[i].get();
        return nullptr;
    }
}

bool HIDDevicesSDLInitialize()
{
    if (s_Initialized)
        return true;
    // Pads are read whether or not the player's window has the focus.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_EVENTS) != 0)
        return false;
    s_Initialized = true;
    return true;
}

void HIDDevicesSDLShutdown()
{
    if (!s_Initialized)
        return;
    {
        std::lock_guard<std::mutex> guard(s_Lock);
        for (PresentDevice& present : s_Present)
            SDL_JoystickClose(present.joystick);
        s_Present.clear();
        s_List.clear();
        s_HaveList = false;
    }
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    s_Initialized = false;
}

bool HIDDevicesSDLHandleEvent(const SDL_Event& event)
{
    switch (event.type)
    {
        case SDL_JOYDEVICEADDED:
            AddDevice(event.jdevice.which);
            return true;
        case SDL_JOYDEVICEREMOVED:
            RemoveDevice(event.jdevice.which);
            return true;
        case SDL_JOYAXISMOTION:
            QueueValue(event.jaxis.which, event.jaxis.axis, event.jaxis.value);
            return true;
        case SDL_JOYHATMOTION:
        {
            // Hats follow the axes in a device's element list.
            size_t axes = 0;
            {
                std::lock_guard<std::mutex> guard(s_Lock);
                for (const PresentDevice& present : s_Present)
                    if (present.description.instance == event.jhat.which)
                        axes = static_cast<size_t>(present.description.axisCount);
            }
            QueueValue(event.jhat.which, axes + event.jhat.hat, HatValue(event.jhat.value));
            return true;
        }
        case SDL_JOYBUTTONDOWN:
        case SDL_JOYBUTTONUP:
        {
            size_t first = 0;
            {
                std::lock_guard<std::mutex> guard(s_Lock);
                for (const PresentDevice& present : s_Present)
                    if (present.description.instance == event.jbutton.which)
                        first = static_cast<size_t>(present.description.axisCount + present.description.hatCount);
            }
            QueueValue(event.jbutton.which, first + event.jbutton.button, event.jbutton.state == SDL_PRESSED ? 1 : 0);
            return true;
        }
        case SDL_JOYBALLMOTION:
        case SDL_JOYBATTERYUPDATED:
            return true;
        default:
            return false;
    }
}

bool HIDBuildDeviceList(uint32_t usagePage, uint32_t usage)
{
    std::lock_guard<std::mutex> guard(s_Lock);
    if (!s_Initialized || usagePage != kHIDPageGenericDesktop)
        return false;
    s_List.clear();
    for (const PresentDevice& present : s_Present)
        if (usage == 0 || present.description.usage == usage)
            s_List.push_back(std::make_unique<HIDDevice>(present.description));
    s_HaveList = true;
    return true;
}

void HIDReleaseDeviceList()
{
    std::lock_guard<std::mutex> guard(s_Lock);
    s_List.clear();
    s_HaveList = false;
}

bool HIDHaveDeviceList()
{
    std::lock_guard<std::mutex> guard(s_Lock);
    return s_HaveList;
}

HIDDevice* HIDGetFirstDevice()
{
    std::lock_guard<std::mutex> guard(s_Lock);
    return s_List.empty() ? nullptr : s_List.front().get();
}

HIDDevice* HIDGetNextDevice(HIDDevice* device)
{
    std::lock_guard<std::mutex> guard(s_Lock);
    for (size_t i = 0; i + 1 < s_List.size(); ++i)
        if (s_List[i].get() == device)
            return s_List[i + 1].get();
    return nullptr;
}

int HIDCountDeviceElements(HIDDevice* device) { return static_cast<int>(device->elements.size()); }

HIDElement* HIDGetFirstDeviceElement(HIDDevice* device)
{
    return device->elements.empty() ? nullptr : &device->elements.front();
}

HIDElement* HIDGetNextDeviceElement(HIDDevice* device, HIDElement* element)
{
    const size_t next = static_cast<size_t>(element - device->elements.data()) + 1;
    return next < device->elements.size() ? &device->elements[next] : nullptr;
}

uint32_t HIDDeviceUsage(const HIDDevice* device) { return device->usage; }
uint32_t HIDDeviceUsagePage(const HIDDevice*) { return kHIDPageGenericDesktop; }
uint32_t HIDDevicePrimaryUsage(const HIDDevice* device) { return device->usage; }
uint32_t HIDDevicePrimaryUsagePage(const HIDDevice*) { return kHIDPageGenericDesktop; }
const char* HIDDeviceManufacturer(const HIDDevice* device) { return device->manufacturer.c_str(); }
const char* HIDDeviceProduct(const HIDDevice* device) { return device->product.c_str(); }

HIDElementType HIDElementGetType(const HIDElement* element) { return element->type; }
uint32_t HIDElementGetUsagePage(const HIDElement* element) { return element->usagePage; }
uint32_t HIDElementGetUsage(const HIDElement* element) { return element->usage; }
int32_t HIDElementGetLogicalMin(const HIDElement* element) { return element->logicalMin; }
int32_t HIDElementGetLogicalMax(const HIDElement* element) { return element->logicalMax; }
const char* HIDElementGetName(const HIDElement* element) { return element->name.c_str(); }

bool HIDQueueDevice(HIDDevice* device)
{
    std::lock_guard<std::mutex> guard(s_Lock);
    if (HIDDevice* listed = Find(device))
        listed->queued = true;
    return true;
}

bool HIDGetEvent(HIDDevice* device, HIDValue& value)
{
    std::lock_guard<std::mutex> guard(s_Lock);
    HIDDevice* listed = Find(device);
    if (listed == nullptr || listed->values.empty())
        return false;
    value = listed->values.front();
    listed->values.pop_front();
    return true;
}

void HIDDequeueAll(HIDDevice* device)
{
    std::lock_guard<std::mutex> guard(s_Lock);
    if (HIDDevice* listed = Find(device))
        listed->values.clear();
}

// A loop hears of devices from its creation on, so that none is missed between
// the creation and the first wait.
HIDNotificationLoop* HIDCreateNotificationLoop()
{
    HIDNotificationLoop* loop = new HIDNotificationLoop();
    std::lock_guard<std::mutex> guard(s_Lock);
    s_Loops.push_back(loop);
    return loop;
}

void HIDDestroyNotificationLoop(HIDNotificationLoop* loop)
{
    {
        std::lock_guard<std::mutex> guard(s_Lock);
        s_Loops.erase(std::remove(s_Loops.begin(), s_Loops.end(), loop), s_Loops.end());
    }
    delete loop;
}

void HIDRunNotificationLoop(HIDNotificationLoop* loop, void (*devicesChanged)(void*), void* userData)
{
    std::unique_lock<std::mutex> lock(loop->lock);
    while (!loop->stopped)
    {
        loop->idle = !loop->pending;
        loop->wake.wait(lock, [loop] { return loop->pending || loop->stopped; });
        loop->idle = false;
        if (loop->stopped)
            break;
        loop->pending = false;
        lock.unlock();
        devicesChanged(userData);
        lock.lock();
    }
}

bool HIDIsNotificationLoopIdle(HIDNotificationLoop* loop)
{
    std::lock_guard<std::mutex> guard(loop->lock);
    return loop->idle && !loop->pending;
}

void HIDStopNotificationLoop(HIDNotificationLoop* loop)
{
    std::lock_guard<std::mutex> guard(loop->lock);
    loop->stopped = true;
    loop->wake.notify_one();
}
}
