#pragma once

// The VR module's device, as cameras and the graphics device see it.
// Null while the module is absent; the module sets it when it initialises and
// clears it when it cleans up.

class IVRDevice
{
public:
    virtual ~IVRDevice() {}
};

IVRDevice* GetIVRDevice();
void SetIVRDevice(IVRDevice* value);
