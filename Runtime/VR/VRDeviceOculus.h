#pragma once

// The headset device: drives a head-mounted display through the run-time plug-in
// "OVRPlugin" that the game ships. The engine renders each eye into textures the
// plug-in supplies and tells it, on the render thread, where frames and eyes begin
// and end; the main thread reads the eye poses once per frame to move the cameras.

#include <atomic>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/dynamic_array.h"
#include "Runtime/VR/VRDevice.h"

class RenderTexture;

class VRDeviceOculus : public VRDevice
{
public:
    // Negative frame numbers sent through BeginFrameVR are events for the render thread.
    enum GfxThreadEvent { kEventInitialize = -1, kEventShutdown = -2, kEventOpenWindow = -3, kEventCloseWindow = -4 };

    VRDeviceOculus();
    ~VRDeviceOculus() override;

    void BeginFrame() override;
    void Update() override;
    void EndEye(int eye) override;
    void EndFrame() override;
    void InitializeGfxResources() override;
    void CleanupGfxResources() override;
    void BeginFrameGfxThread(unsigned frame) override;
    void EndEyeGfxThread(int eye) override;
    void EndFrameGfxThread(unsigned frame) override;
    void SetStereoRenderTarget(StereoscopicEye eye) override;
    bool CreateEyeTexture(void* nativeTexture, RenderSurfaceBase* surface, void* first, void* second) override;
    bool ReleaseEyeTexture(void* nativeTexture, RenderSurfaceBase* surface) override;
    void GetRenderingParameters(StereoscopicEye eye, Matrix4x4f& view, Matrix4x4f& projection, float& fieldOfView, float& aspect) override;
    void GetCullingParameters(Matrix4x4f& view, Matrix4x4f& projection, float& separation) override;
    bool ShouldVsync() override { return false; }
    bool GetEnabled() override;
    VRDeviceType GetDeviceType() override { return kVRDeviceOculus; }
    std::string GetDeviceModel() override;
    bool Initialize() override;
    bool GetDevicePresent() override;
    void* GetNativePtr() override;
    Vector3f GetLocalPosition(VRNode node) override;
    Quaternionf GetLocalRotation(VRNode node) override;
    void Recenter() override;

    void CreateEyeTextures();
    void CleanupEyeTextures();

    int GetBufferCount() const { return m_BufferCount; }
    unsigned GetFrameIndex() const { return m_FrameIndex; }
    const dynamic_array<RenderTexture*>& GetEyeTextures() const { return m_EyeTextures; }
    // The texture each eye renders into this frame.
    int GetEyeTextureIndex(StereoscopicEye eye) const;
    float GetFieldOfView() const { return m_FieldOfView; }
    float GetAspect() const { return m_Aspect; }
    const Matrix4x4f& GetEyeView(int eye) const { return m_EyeView[eye]; }
    bool IsDistortionWindowOpen() const { return m_DistortionWindowOpen; }

protected:
    void OnPreRenderCameraUpdated() override;
    void OnPostRender() override;
    void OnRenderScaleUpdated() override;
    void OnEnterPlayMode() override;
    void OnExitPlayMode() override;
    void OnPause(bool paused) override;

private:
    void OculusEventGfxThread(int event);
    void SendEvent(int event);
    void WaitForRenderThread();
    void ReadPoses();
    void RecreateEyeTextures();
    void BlitToScreen(int index);
    bool HasEyeSurfaces() const;
    // A script may destroy an eye texture (the camera's target texture during an eye): its entry
    // becomes null before the main thread uses the textures or the render thread is sent to them.
    // True when an entry was dropped now.
    bool ForgetDestroyedEyeTextures();

    dynamic_array<RenderTexture*> m_EyeTextures;
    dynamic_array<int> m_EyeTextureIDs;
    // The eye textures' texture IDs, taken on the main thread when each is made: the thread that
    // creates surfaces matches against these and never reads a texture, which a script may have
    // destroyed meanwhile.
    Mutex m_EyeTextureNamesLock;
    dynamic_array<TextureID> m_EyeTextureNames;
    dynamic_array<RenderSurfaceBase*> m_EyeSurfaces;
    // Worked out on the main thread before the end of a frame is sent to the render thread.
    std::atomic<bool> m_EndFrameHasSurfaces;
    Matrix4x4f m_EyeView[3];
    Matrix4x4f m_EyeProjection[2];
    Matrix4x4f m_CullingProjection;
    float m_FieldOfView;
    float m_Aspect;
    unsigned m_FrameIndex;
    int m_BufferCount;
    bool m_FrameBegun;
    bool m_RenderThreadFrameBegun;
    bool m_DistortionWindowOpen;
    Vector3f m_NodePositions[4];
    Quaternionf m_NodeRotations[4];
};

VRDevice* CreateOculusVRDevice();
