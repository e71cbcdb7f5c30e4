#pragma once

// Shared by the SDL backends of the input layer. Backends only.

#include <cstdint>

union SDL_Event;

namespace platform
{
bool HIDDevicesSDLInitialize();
void HIDDevicesSDLShutdown();
// Joystick events of the pump: devices arriving and leaving, and element values.
// True when the event was one of them.
bool HIDDevicesSDLHandleEvent(const SDL_Event& event);
// Modifier flags (InputEvents.h) of an SDL modifier state.
uint32_t ModifierFlagsFromSDL(int mod);
}
