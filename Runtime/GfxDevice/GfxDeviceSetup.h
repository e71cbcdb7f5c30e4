#pragma once

// Renderer choice at start-up: command-line forcing, then the device itself.

#include "Runtime/GfxDevice/GfxDevice.h"

extern int g_ForcedGfxThreadingMode;
extern int g_ForcedGfxRenderer;
extern int g_ForcedGLLevel;

void ParseGfxDeviceArgs();
bool IsThreadableGfxDevice(GfxDeviceRenderer renderer);
// Null when the renderer cannot be created by this player.
GfxDevice* CreateRealGfxDevice(GfxDeviceRenderer renderer, bool forceRef);
// Creates and installs the current device; false when none could be created.
bool InitializeGfxDevice();
