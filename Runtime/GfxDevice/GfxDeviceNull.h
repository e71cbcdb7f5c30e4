#pragma once

// The device that draws nothing: batch mode runs on it, with no window and no GPU.

#include "Runtime/GfxDevice/GfxDevice.h"

class GfxDeviceNull : public GfxDevice
{
public:
    GfxDeviceNull() : GfxDevice(kGfxRendererNull) {}
};

GfxDevice* CreateNullGfxDevice();
