// The VR script calls: every one acts on the current device.
#include "generated/common/modules/VRBindings.h"

#include "Runtime/VR/VRDeviceNull.h"

namespace
{
    // Stands in when the module has made no device (programs that never initialise
    // the engine's graphics): scripts then see VR as absent.
    VRDeviceNull s_Absent;

    // Every device derives from VRDevice.
    VRDevice& CurrentDevice()
    {
        IVRDevice* device = GetIVRDevice();
        return device != nullptr ? *static_cast<VRDevice*>(device) : s_Absent;
    }
}

ScriptingBool VRSettings_Get_Custom_PropEnabled() { return CurrentDevice().GetEnabled() ? 1 : 0; }
void VRSettings_Set_Custom_PropEnabled(ScriptingBool value) { CurrentDevice().SetEnabled(value != 0); }
ScriptingBool VRSettings_Get_Custom_PropShowDeviceView() { return CurrentDevice().GetShowDeviceView() ? 1 : 0; }
void VRSettings_Set_Custom_PropShowDeviceView(ScriptingBool value) { CurrentDevice().SetShowDeviceView(value != 0); }
float VRSettings_Get_Custom_PropRenderScale() { return CurrentDevice().GetRenderScale(); }
void VRSettings_Set_Custom_PropRenderScale(float value) { CurrentDevice().SetRenderScale(value); }
int VRSettings_Get_Custom_PropLoadedDevice() { return CurrentDevice().GetDeviceType(); }
void VRSettings_Set_Custom_PropLoadedDevice(int value) { VRDevice::RequestVRDevice(static_cast<VRDeviceType>(value)); }

ScriptingBool VRDevice_Get_Custom_PropIsPresent() { return CurrentDevice().GetDevicePresent() ? 1 : 0; }
MonoString* VRDevice_Get_Custom_PropFamily() { return scripting_string_new(CurrentDevice().GetDeviceName()); }
MonoString* VRDevice_Get_Custom_PropModel() { return scripting_string_new(CurrentDevice().GetDeviceModel()); }
void* VRDevice_CUSTOM_GetNativePtr() { return CurrentDevice().GetNativePtr(); }

Vector3f InputTracking_CUSTOM_GetLocalPosition(int node) { return CurrentDevice().GetLocalPosition(static_cast<VRNode>(node)); }
Quaternionf InputTracking_CUSTOM_GetLocalRotation(int node) { return CurrentDevice().GetLocalRotation(static_cast<VRNode>(node)); }
void InputTracking_CUSTOM_Recenter() { CurrentDevice().Recenter(); }
