#pragma once

// The device the VR script calls act on.

#include "Runtime/VR/VRDevice.h"

// The current device, or a null device standing in when the module has made none
// (programs that never initialise the engine's graphics): scripts then see VR as absent.
VRDevice& ScriptVRDevice();
