#pragma once

// The system's screens as the engine's displays: a table filled once at start, in the
// system's screen order; display 0 is the player window's. A secondary display is
// activated once and stays open until the graphics device goes. Main thread only.

#include <cstdint>

struct DisplayDevice
{
    uint32_t displayID;
    int index;
    int systemWidth, systemHeight;
    int renderingWidth, renderingHeight;
    int originX, originY;
    bool available;
    bool active;
    bool main;
};

enum { kMaxDisplayCount = 7 };

// The screen manager's switch to multiple displays (full screen at the desktop size
// the first time); set by the shell.
typedef bool (*ActivateMultiDisplayFunc)();
void OrlimDisplayManager_SetActivateMultiDisplay(ActivateMultiDisplayFunc activate);

bool OrlimDisplayManager_Initialize();
int OrlimDisplayManager_DisplayCount();
const DisplayDevice* OrlimDisplayManager_GetDisplayDeviceAt(int index);
bool OrlimDisplayManager_DisplayAvailable(int index);
bool OrlimDisplayManager_DisplayActive(int index);
bool OrlimDisplayManager_ActivateDisplay(int index);
bool OrlimDisplayManager_SetDisplayParam(int index, int width, int height, int x, int y);
int OrlimDisplayManager_RelativeMouseAt(int x, int y, int* relativeX, int* relativeY);
// Nothing to do on this platform: the outputs stay as the caller set them.
void OrlimDisplayManager_DisplaySystemResolution(int index, int* width, int* height);
void OrlimDisplayManager_DisplayRenderingResolution(int index, int* width, int* height);
void OrlimDisplayManager_DisplayRenderingBuffers(int index, void** color, void** depth);
void OrlimDisplayManager_SetRenderingResolution(int index, int width, int height);
