#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Misc/AllocatorLabels.h"

GfxDevice* CreateNullGfxDevice()
{
    return ORLIM_NEW(GfxDeviceNull, kMemGfxDevice)();
}
