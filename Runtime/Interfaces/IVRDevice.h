#pragma once

// The VR module's device, as cameras and the graphics device see it.
// Null while the module is absent; the module sets it when it initialises and
// clears it when it cleans up.

class IVRDevice
{
public:
    virtual ~IVRDevice() {}

    // The graphics device's frame and eye hooks, run on the thread that drives it.
    virtual void BeginFrameGfxThread(unsigned frame) { (void)frame; }
    virtual void EndFrameGfxThread(unsigned frame) { (void)frame; }
    virtual void EndEyeGfxThread(unsigned eye) { (void)eye; }
    virtual bool ShouldVsync() { return true; }
};

IVRDevice* GetIVRDevice();
void SetIVRDevice(IVRDevice* value);
