#pragma once

// The device when no headset is wanted or none could be started: VR reports as
// absent and off, and rendering stays as without VR.

#include "Runtime/VR/VRDevice.h"

class VRDeviceNull : public VRDevice
{
public:
    void SetStereoRenderTarget(StereoscopicEye) override {}
    void GetRenderingParameters(StereoscopicEye, Matrix4x4f&, Matrix4x4f&, float&, float&) override {}
    void GetCullingParameters(Matrix4x4f&, Matrix4x4f&, float&) override {}
    bool GetEnabled() override { return false; }
    VRDeviceType GetDeviceType() override { return kVRDeviceNone; }
};

VRDevice* CreateNullVRDevice();
