/*
 * Gives script calls a device reference that is valid even when none has been created.
 */
#include "Runtime/VR/VRScriptDevice.h"

#include "Runtime/VR/VRDeviceNull.h"

namespace
{
    VRDeviceNull s_Absent;
}

VRDevice& ScriptVRDevice()
{
    // Every device derives from VRDevice.
    IVRDevice* device = GetIVRDevice();
    return device != nullptr ? *static_cast<VRDevice*>(device) : s_Absent;
}
