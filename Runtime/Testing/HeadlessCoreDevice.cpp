#include "Runtime/Testing/HeadlessCoreDevice.h"

#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestDisplay.h"

namespace
{
    // The map holds GL names for the legacy device and texture records for the core one:
    // textures that outlive one test's device must not hand the next device the other's
    // values. They are forgotten instead, as a player's device set-up starts from none.
    void ForgetNativeTextures()
    {
        TextureIdMap::Cleanup();
        TextureIdMap::Initialize();
    }
}

GfxDevice* StartHeadlessCoreDevice(int width, int height, platform::PlatformWindow*& window)
{
    ForgetNativeTextures();
    return StartGLESTestDevice(15, width, height, window);
}

void StopHeadlessCoreDevice(GfxDevice*& device, platform::PlatformWindow*& window)
{
    GfxDeviceGLES* core = static_cast<GfxDeviceGLES*>(device);
    StopGLESTestDevice(core, window);
    device = nullptr;
    ForgetNativeTextures();
}
