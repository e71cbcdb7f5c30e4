#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Utilities/LogAssert.h"

static GfxDevice* s_GfxDevice = nullptr;

GfxDevice& GetGfxDevice()
{
    Assert(s_GfxDevice != nullptr);
    return *s_GfxDevice;
}

bool IsGfxDevice()
{
    return s_GfxDevice != nullptr;
}

void SetGfxDevice(GfxDevice* device)
{
    s_GfxDevice = device;
}

void DestroyGfxDevice()
{
    if (s_GfxDevice == nullptr)
        return;
    ORLIM_DELETE(s_GfxDevice, kMemGfxDevice);
    s_GfxDevice = nullptr;
}
