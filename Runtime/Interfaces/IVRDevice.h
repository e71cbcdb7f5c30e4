#pragma once

// The VR module's device, as cameras, the graphics device and scripts see it.
// Null while the module is absent; the module sets it when it initialises and
// clears it when it cleans up.

#include <string>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class Camera;
class Matrix4x4f;
class Quaternionf;
class RenderSurfaceBase;
class Vector3f;

// Stored as 32-bit integers; any integer, as scripts set the loaded device by number.
enum VRDeviceType : int { kVRDeviceNone = 0, kVRDeviceStereo = 1, kVRDeviceSplit = 2, kVRDeviceOculus = 3 };
enum VRNode { kVRNodeLeftEye = 0, kVRNodeRightEye = 1, kVRNodeCenterEye = 2, kVRNodeHead = 3 };

class IVRDevice
{
public:
    virtual ~IVRDevice() {}

    virtual void BeginFrame() = 0;
    virtual void Update() = 0;
    virtual void EndEye(int eye) = 0;
    virtual void EndFrame() = 0;
    virtual void InitializeGfxResources() = 0;
    virtual void CleanupGfxResources() = 0;
    virtual void RequestRecreate() = 0;
    // Render thread.
    virtual void BeginFrameGfxThread(unsigned frame) = 0;
    virtual void EndEyeGfxThread(int eye) = 0;
    virtual void EndFrameGfxThread(unsigned frame) = 0;
    virtual void SetActiveCameraPreRender(Camera* camera) = 0;
    virtual void EnterPlayMode() = 0;
    virtual void ExitPlayMode() = 0;
    virtual void SetPause(bool pause) = 0;
    virtual void SetStereoRenderTarget(StereoscopicEye eye) = 0;
    virtual void PostRender() = 0;
    virtual bool CreateEyeTexture(void* nativeTexture, RenderSurfaceBase* surface, void* first, void* second) = 0;
    virtual bool ReleaseEyeTexture(void* nativeTexture, RenderSurfaceBase* surface) = 0;
    virtual void GetRenderingParameters(StereoscopicEye eye, Matrix4x4f& view, Matrix4x4f& projection, float& fieldOfView, float& aspect) = 0;
    virtual void GetCullingParameters(Matrix4x4f& view, Matrix4x4f& projection, float& separation) = 0;
    virtual bool ShouldVsync() = 0;
    virtual bool GetEnabled() = 0;
    virtual void EarlyPlayerLoopUpdate() = 0;
    virtual VRDeviceType GetDeviceType() = 0;
    virtual std::string GetDeviceModel() = 0;
    virtual bool Initialize() = 0;
    virtual bool GetDevicePresent() = 0;
    virtual void* GetNativePtr() = 0;
    virtual Vector3f GetLocalPosition(VRNode node) = 0;
    virtual Quaternionf GetLocalRotation(VRNode node) = 0;
    virtual void Recenter() = 0;
};

IVRDevice* GetIVRDevice();
void SetIVRDevice(IVRDevice* value);
