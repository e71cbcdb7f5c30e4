#pragma once

// Human-interface devices of the player: a list of joysticks and game pads built on
// request, their input elements in a stable order, a queue of element values per
// device, and device arrival and removal notices for a watcher thread. Devices and
// values reach the layer from the main thread's event pump (InputEvents.h); the
// list may be built and released on another thread.

#include <cstdint>

namespace platform
{
struct HIDDevice;
struct HIDElement;

enum HIDElementType
{
    kHIDElementTypeInputMisc = 1,
    kHIDElementTypeInputButton = 2,
    kHIDElementTypeInputAxis = 3,
};

enum
{
    kHIDPageGenericDesktop = 1,
    kHIDPageButton = 9,
    kHIDUsageMouse = 2,
    kHIDUsageJoystick = 4,
    kHIDUsageGamePad = 5,
    kHIDUsageKeyboard = 6,
    kHIDUsageX = 0x30,
    kHIDUsageHatSwitch = 0x39,
};

struct HIDValue
{
    HIDElement* element;
    uint32_t length; // bytes of the value
    int32_t value;
};

// Builds the list of devices of that usage page (and usage, 0 for any); false when
// it cannot be built. A built list stays until it is released.
bool HIDBuildDeviceList(uint32_t usagePage, uint32_t usage);
void HIDReleaseDeviceList();
bool HIDHaveDeviceList();

HIDDevice* HIDGetFirstDevice();
HIDDevice* HIDGetNextDevice(HIDDevice* device);
int HIDCountDeviceElements(HIDDevice* device);
HIDElement* HIDGetFirstDeviceElement(HIDDevice* device);
HIDElement* HIDGetNextDeviceElement(HIDDevice* device, HIDElement* element);

uint32_t HIDDeviceUsage(const HIDDevice* device);
uint32_t HIDDeviceUsagePage(const HIDDevice* device);
uint32_t HIDDevicePrimaryUsage(const HIDDevice* device);
uint32_t HIDDevicePrimaryUsagePage(const HIDDevice* device);
const char* HIDDeviceManufacturer(const HIDDevice* device);
const char* HIDDeviceProduct(const HIDDevice* device);

HIDElementType HIDElementGetType(const HIDElement* element);
uint32_t HIDElementGetUsagePage(const HIDElement* element);
uint32_t HIDElementGetUsage(const HIDElement* element);
int32_t HIDElementGetLogicalMin(const HIDElement* element);
int32_t HIDElementGetLogicalMax(const HIDElement* element);
const char* HIDElementGetName(const HIDElement* element);

// Values of a device are queued only once its queue is opened.
bool HIDQueueDevice(HIDDevice* device);
// The oldest queued value of the device; false when none is left.
bool HIDGetEvent(HIDDevice* device, HIDValue& value);
// Drops every queued value of the device.
void HIDDequeueAll(HIDDevice* device);

// Arrival and removal notices. A watcher runs its loop on its own thread; the
// callback runs there once for every batch of notices. A stop, even one asked for
// before the loop has started, ends the loop.
class HIDNotificationLoop;
HIDNotificationLoop* HIDCreateNotificationLoop();
void HIDDestroyNotificationLoop(HIDNotificationLoop* loop);
void HIDRunNotificationLoop(HIDNotificationLoop* loop, void (*devicesChanged)(void* userData), void* userData);
void HIDStopNotificationLoop(HIDNotificationLoop* loop);
// True while the loop waits with no notice left to handle.
bool HIDIsNotificationLoopIdle(HIDNotificationLoop* loop);
}
