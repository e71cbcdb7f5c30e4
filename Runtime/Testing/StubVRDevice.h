/*
 * Supplies a headset that reports itself present and enabled, sits at the origin without rotation
 * and ignores the frame calls, together with a guard that makes a device the current one and puts
 * the earlier one back. A test constructs the device first and the guard second, so that the guard
 * is gone before the device is.
 */
#pragma once

// A headset that does nothing, for tests that only need one to be present; a test overrides
// what it watches.

#include <string>
#include "Runtime/Interfaces/IVRDevice.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

class StubVRDevice : public IVRDevice
{
public:
    void BeginFrame() override {}
    void Update() override {}
    void EndEye(int) override {}
    void EndFrame() override {}
    void InitializeGfxResources() override {}
    void CleanupGfxResources() override {}
    void RequestRecreate() override {}
    void BeginFrameGfxThread(unsigned) override {}
    void EndEyeGfxThread(int) override {}
    void EndFrameGfxThread(unsigned) override {}
    void SetActiveCameraPreRender(Camera*) override {}
    void EnterPlayMode() override {}
    void ExitPlayMode() override {}
    void SetPause(bool) override {}
    void SetStereoRenderTarget(StereoscopicEye) override {}
    void PostRender() override {}
    // Answers false, so a caller is told that no eye texture was made.
    bool CreateEyeTexture(void*, RenderSurfaceBase*, void*, void*) override { return false; }
    bool ReleaseEyeTexture(void*, RenderSurfaceBase*) override { return false; }
    // The output arguments are left unwritten here and in the culling query, so a caller keeps
    // whatever values it passed in.
    void GetRenderingParameters(StereoscopicEye, Matrix4x4f&, Matrix4x4f&, float&, float&) override {}
    void GetCullingParameters(Matrix4x4f&, Matrix4x4f&, float&) override {}
    bool ShouldVsync() override { return shouldVsync; }
    bool GetEnabled() override { return true; }
    void EarlyPlayerLoopUpdate() override {}
    VRDeviceType GetDeviceType() override { return kVRDeviceStereo; }
    std::string GetDeviceModel() override { return "stub"; }
    bool Initialize() override { return true; }
    bool GetDevicePresent() override { return true; }
    void* GetNativePtr() override { return nullptr; }
    Vector3f GetLocalPosition(VRNode) override { return Vector3f(0, 0, 0); }
    Quaternionf GetLocalRotation(VRNode) override { return Quaternionf::identity(); }
    void Recenter() override {}

    // Can be changed on the instance, so a test of vsync needs no subclass.
    bool shouldVsync = true;
};

// Registers the headset for one scope.
class ScopedVRDevice
{
public:
    // The previous device is read in the initialiser, before the body replaces it. Nested guards
    // therefore have to end in reverse order.
    explicit ScopedVRDevice(IVRDevice& device) : m_Previous(GetIVRDevice()) { SetIVRDevice(&device); }
    ~ScopedVRDevice() { SetIVRDevice(m_Previous); }
    // A copy would restore the previous device a second time, possibly while the first guard's
    // scope is still running.
    ScopedVRDevice(const ScopedVRDevice&) = delete;
    ScopedVRDevice& operator=(const ScopedVRDevice&) = delete;

private:
    IVRDevice* m_Previous;
};
