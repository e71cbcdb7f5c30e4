#include "Runtime/Testing/HeadlessCoreDevice.h"

#include "Runtime/GfxDevice/opengles/Tests/GLESTestDisplay.h"

GfxDevice* StartHeadlessCoreDevice(int width, int height, platform::PlatformWindow*& window)
{
    return StartGLESTestDevice(15, width, height, window);
}

void StopHeadlessCoreDevice(GfxDevice*& device, platform::PlatformWindow*& window)
{
    GfxDeviceGLES* core = static_cast<GfxDeviceGLES*>(device);
    StopGLESTestDevice(core, window);
    device = nullptr;
}
