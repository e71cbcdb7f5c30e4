#pragma once

// The GL core device on the headless context, for fixtures that also include the legacy
// device's GL headers: the two devices' GL declarations never meet in one file.

class GfxDevice;
namespace platform
{
class PlatformWindow;
}

// At the highest core level, as a game listing renderer 17 gets, drawing into a window of
// the size given; null when no core context can be had.
GfxDevice* StartHeadlessCoreDevice(int width, int height, platform::PlatformWindow*& window);
void StopHeadlessCoreDevice(GfxDevice*& device, platform::PlatformWindow*& window);
