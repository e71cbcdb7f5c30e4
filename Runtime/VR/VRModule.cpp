// The VR module's start-up and shut-down. The device is made just before the
// graphics device, so that it is there before any script runs; this build has no
// headset device, so it is always the null device.
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Modules/ModuleRegistration.h"
#include "Runtime/VR/VRDeviceNull.h"

namespace
{
    void ReleaseVRDevice()
    {
        VRDevice* device = static_cast<VRDevice*>(GetIVRDevice());
        SetIVRDevice(nullptr);
        ORLIM_DELETE(device, kMemVR);
    }

    void CreateVRDeviceBeforeGraphics()
    {
        ReleaseVRDevice();
        SetIVRDevice(CreateNullVRDevice());
    }
}

void InitializeModule_VR()
{
    GlobalCallbacks::Get().beforeInitializeEngineGraphics.Register(&CreateVRDeviceBeforeGraphics);
}

void CleanupModule_VR()
{
    GlobalCallbacks::Get().beforeInitializeEngineGraphics.Unregister(&CreateVRDeviceBeforeGraphics);
    ReleaseVRDevice();
}
