/*
 * Fills a fixed table of displays from the window system and answers queries from it by index.
 * Until OrlimDisplayManager_Initialize has run, the count is 0 and every index is refused.
 * Activation goes through the registered callback and then, for secondary displays, the graphics
 * device. The calls at the end have fixed results or no effect.
 */
#include "Runtime/GfxDevice/DisplayManager.h"

#include "PlatformLayer/Window/Window.h"
#include "Runtime/GfxDevice/GfxDevice.h"

namespace
{
    DisplayDevice s_Displays[kMaxDisplayCount];
    int s_DisplayCount = 0;
    ActivateMultiDisplayFunc s_ActivateMultiDisplay = nullptr;

    bool IsValidDisplay(int index) { return index >= 0 && index < s_DisplayCount; }
}

void OrlimDisplayManager_SetActivateMultiDisplay(ActivateMultiDisplayFunc activate)
{
    s_ActivateMultiDisplay = activate;
}

bool OrlimDisplayManager_Initialize()
{
    platform::InitializeWindowSystem();
    const int screens = platform::GetDisplayCount();
    // Clamps to the table: 9 screens give 7 displays, and a negative count gives 0.
    s_DisplayCount = screens < kMaxDisplayCount ? (screens < 0 ? 0 : screens) : kMaxDisplayCount;
    const unsigned mainDisplay = platform::GetMainDisplayID();
    for (int i = 0; i < s_DisplayCount; ++i)
    {
        // The window layer numbers its displays from 1.
        const unsigned id = static_cast<unsigned>(i) + 1;
        const platform::DisplayBounds bounds = platform::GetDisplayBounds(id);
        DisplayDevice& display = s_Displays[i];
        display.displayID = id;
        display.index = i;
        display.systemWidth = display.renderingWidth = bounds.width;
        display.systemHeight = display.renderingHeight = bounds.height;
        display.originX = bounds.x;
        display.originY = bounds.y;
        display.available = true;
        display.active = i == 0;
        // The main flag follows the window system's id and need not fall on display 0, which alone
        // starts active.
        display.main = id == mainDisplay;
    }
    return true;
}

int OrlimDisplayManager_DisplayCount() { return s_DisplayCount; }

const DisplayDevice* OrlimDisplayManager_GetDisplayDeviceAt(int index)
{
    // The pointer leads into the static table, so a later initialisation changes what it shows.
    return IsValidDisplay(index) ? &s_Displays[index] : nullptr;
}

bool OrlimDisplayManager_DisplayAvailable(int index) { return IsValidDisplay(index) && s_Displays[index].available; }
bool OrlimDisplayManager_DisplayActive(int index) { return IsValidDisplay(index) && s_Displays[index].active; }

bool OrlimDisplayManager_ActivateDisplay(int index)
{
    if (!OrlimDisplayManager_DisplayAvailable(index))
        return false;
    // Without a callback no display can be activated, not even display 0.
    if (s_ActivateMultiDisplay == nullptr || !s_ActivateMultiDisplay())
        return false;
    if (index > 0)
    {
        // Display 0 skips this step, being active since initialisation. With no device, a
        // secondary display is marked inactive.
        GfxDevice* device = GetUncheckedGfxDevice();
        s_Displays[index].active = device != nullptr && device->ActivateDisplay(static_cast<unsigned>(index));
    }
    return true;
}

bool OrlimDisplayManager_SetDisplayParam(int, int, int, int, int) { return false; }

int OrlimDisplayManager_RelativeMouseAt(int, int, int* relativeX, int* relativeY)
{
    // Either output may be null; one that is given is set to 0.
    if (relativeX != nullptr)
        *relativeX = 0;
    if (relativeY != nullptr)
        *relativeY = 0;
    return 0;
}

void OrlimDisplayManager_DisplaySystemResolution(int, int*, int*) {}
void OrlimDisplayManager_DisplayRenderingResolution(int, int*, int*) {}
void OrlimDisplayManager_DisplayRenderingBuffers(int, void**, void**) {}
void OrlimDisplayManager_SetRenderingResolution(int, int, int) {}
