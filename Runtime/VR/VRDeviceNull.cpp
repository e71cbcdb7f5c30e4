/*
 * Creates the inert device under the VR memory label, kMemVR.
 */
#include "Runtime/VR/VRDeviceNull.h"

#include "Runtime/Allocator/MemoryMacros.h"

VRDevice* CreateNullVRDevice()
{
    return ORLIM_NEW(VRDeviceNull, kMemVR)();
}
