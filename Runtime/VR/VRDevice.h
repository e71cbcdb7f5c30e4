#pragma once

// The common base of VR devices: the settings that scripts change and inert
// defaults for every device operation. A concrete device reports its type and
// overrides what its hardware does.

#include <map>
#include "Runtime/BaseClasses/LabelledAllocator.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Interfaces/IVRDevice.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

extern const char* const kVRDeviceStrings[4];
extern const char* const kVRDeviceUnknown;

class VRDevice : public IVRDevice
{
public:
    // A tracked camera's transform as first seen: head poses are applied on top of it.
    struct OriginTransform
    {
        Vector3f position;
        Quaternionf rotation;
        Matrix4x4f inverse;
    };
    // Keyed by the camera's instance ID, as a PPtr<Camera> orders.
    typedef std::map<int, OriginTransform, std::less<int>, LabelledAllocator<std::pair<const int, OriginTransform>, kMemVRId> > CameraOrigins;

    VRDevice();
    ~VRDevice() override;

    void BeginFrame() override {}
    void Update() override {}
    void EndEye(int) override {}
    void EndFrame() override {}
    void InitializeGfxResources() override {}
    void CleanupGfxResources() override {}
    void RequestRecreate() override { m_RecreateRequested = true; }
    void BeginFrameGfxThread(unsigned) override {}
    void EndEyeGfxThread(int) override {}
    void EndFrameGfxThread(unsigned) override {}
    void SetActiveCameraPreRender(Camera* camera) override;
    void EnterPlayMode() override { OnEnterPlayMode(); }
    void ExitPlayMode() override { OnExitPlayMode(); }
    void SetPause(bool pause) override { OnPause(pause); }
    void PostRender() override { OnPostRender(); }
    bool CreateEyeTexture(void*, RenderSurfaceBase*, void*, void*) override { return false; }
    bool ReleaseEyeTexture(void*, RenderSurfaceBase*) override { return false; }
    bool ShouldVsync() override { return true; }
    bool GetEnabled() override { return m_Enabled; }
    // Rebuilds the device when a switch was requested, at the start of a frame.
    void EarlyPlayerLoopUpdate() override;
    std::string GetDeviceModel() override { return std::string(); }
    bool Initialize() override { return true; }
    bool GetDevicePresent() override { return false; }
    void* GetNativePtr() override { return nullptr; }
    Vector3f GetLocalPosition(VRNode node) override;
    Quaternionf GetLocalRotation(VRNode node) override;
    void Recenter() override {}

    // Each stores the value and tells the device only of a real change.
    void SetEnabled(bool enabled);
    void SetShowDeviceView(bool show);
    void SetRenderScale(float scale);

    // The name of this device's type.
    std::string GetDeviceName();
    static const char* GetDeviceName(VRDeviceType type);
    // Asks for a device of another type, which the device's next rebuild creates;
    // an unknown type or the current one changes nothing.
    static void RequestVRDevice(VRDeviceType type);
    // Set once a script has asked for a device: the command line no longer chooses.
    static bool IgnoresCommandLine();
    // The type the player settings, the preferences and the command line ask for.
    static VRDeviceType DetermineWhichVRDeviceIsRequested();

    // Moves every on-screen camera by the head pose, from its recorded origin.
    void UpdateCameraToHeadTransform();
    const CameraOrigins& GetCameraOrigins() const { return m_CameraOrigins; }
    const OriginTransform* FindCameraOrigin(int cameraInstanceID) const;

    // Null once the camera is destroyed: it is held by ID between frames.
    Camera* GetActiveCamera() const;
    bool GetShowDeviceView() const { return m_ShowDeviceView; }
    float GetRenderScale() const { return m_RenderScale; }
    bool IsRecreateRequested() const { return m_RecreateRequested; }

protected:
    virtual void OnPreRenderCameraUpdated() {}
    virtual void OnPostRender() {}
    virtual void OnEnabledUpdated() {}
    virtual void OnShowDeviceViewUpdated() {}
    virtual void OnRenderScaleUpdated() {}
    virtual void OnEnterPlayMode() { m_CameraOrigins.clear(); }
    virtual void OnExitPlayMode() { m_CameraOrigins.clear(); }
    virtual void OnPause(bool) {}

    // Stores a float setting and calls the notification when it moved by more than 1e-6.
    void TryUpdate(float& value, const float& newValue, void (VRDevice::*notify)());

    PPtr<Camera> m_ActiveCamera;
    bool m_Enabled;
    bool m_ShowDeviceView;
    bool m_RecreateRequested;
    float m_RenderScale;
    CameraOrigins m_CameraOrigins;
};
