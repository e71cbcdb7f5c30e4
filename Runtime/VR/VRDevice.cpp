/*
 * Chooses which VR device is wanted, holds the state common to all devices and moves cameras with
 * the head. A request from a script is stored in the preferences and marks the current device; the
 * next early update then tears down graphics resources, has the device replaced and sets the
 * resources up again. Setters store a value before calling its hook, so derived devices react to
 * the new state. Head tracking keeps one origin per camera and applies each pose to that origin.
 */
#include "Runtime/VR/VRDevice.h"

#include <cmath>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Utilities/PlayerPrefs.h"

// Indexed by VRDeviceType, so the order must follow the enum. The names are also what is stored
// under "vrmode" and compared in DetermineWhichVRDeviceIsRequested.
const char* const kVRDeviceStrings[4] = {"none", "stereo", "split", "oculus"};
const char* const kVRDeviceUnknown = "unknown";

namespace
{
    const float kRenderScaleEpsilon = 0.000001f;
    // Shared by all devices and not reset here: once a script has asked for a device, the command
    // line stays out of the choice, or it would undo the request at the rebuild.
    bool sIgnoreArgs = false;
}

VRDevice::VRDevice()
    : m_Enabled(true)
    , m_ShowDeviceView(true)
    , m_RecreateRequested(false)
    , m_RenderScale(1.0f)
{
}

VRDevice::~VRDevice()
{
    m_CameraOrigins.clear();
}

Camera* VRDevice::GetActiveCamera() const
{
    // Null once the camera has been destroyed, so callers must check it.
    return m_ActiveCamera;
}

void VRDevice::SetActiveCameraPreRender(Camera* camera)
{
    m_ActiveCamera = camera;
    // Called even when the camera is the same as before, unlike the flag setters.
    OnPreRenderCameraUpdated();
}

Vector3f VRDevice::GetLocalPosition(VRNode)
{
    return Vector3f(0.0f, 0.0f, 0.0f);
}

Quaternionf VRDevice::GetLocalRotation(VRNode)
{
    return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
}

void VRDevice::SetEnabled(bool enabled)
{
    if (m_Enabled == enabled)
        return;
    m_Enabled = enabled;
    OnEnabledUpdated();
}

void VRDevice::SetShowDeviceView(bool show)
{
    if (m_ShowDeviceView == show)
        return;
    m_ShowDeviceView = show;
    OnShowDeviceViewUpdated();
}

void VRDevice::SetRenderScale(float scale)
{
    TryUpdate(m_RenderScale, scale, &VRDevice::OnRenderScaleUpdated);
}

// Small moves are rounding from scripts that write back what they read; a NaN
// compares false and is ignored as well.
void VRDevice::TryUpdate(float& value, const float& newValue, void (VRDevice::*notify)())
{
    if (!(std::fabs(value - newValue) > kRenderScaleEpsilon))
        return;
    // Stored first, so the hook reads the new scale through GetRenderScale.
    value = newValue;
    (this->*notify)();
}

std::string VRDevice::GetDeviceName()
{
    return GetDeviceName(GetDeviceType());
}

const char* VRDevice::GetDeviceName(VRDeviceType type)
{
    const unsigned index = static_cast<unsigned>(type);
    return index <= kVRDeviceOculus ? kVRDeviceStrings[index] : kVRDeviceUnknown;
}

bool VRDevice::IgnoresCommandLine()
{
    return sIgnoreArgs;
}

void VRDevice::RequestVRDevice(VRDeviceType type)
{
    // Compared unsigned: a negative type from a script is as unknown as 4.
    if (static_cast<unsigned>(type) > kVRDeviceOculus)
        return;
    IVRDevice* current = GetIVRDevice();
    if (current != nullptr && current->GetDeviceType() == type)
        return;
    // The range check above keeps the index inside the table.
    PlayerPrefs::SetString("vrmode", kVRDeviceStrings[type]);
    PlayerPrefs::Sync();
    sIgnoreArgs = true;
    // The player installs no application interface: the current device rebuilds itself.
    if (current != nullptr)
        current->RequestRecreate();
}

VRDeviceType VRDevice::DetermineWhichVRDeviceIsRequested()
{
    std::string mode = "none";
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    // With VR supported and no stored choice, oculus is the default.
    if (settings != nullptr && settings->virtualRealitySupported)
        mode = PlayerPrefs::GetString("vrmode", "oculus");
    // Applies even when the settings do not support VR.
    if (!sIgnoreArgs && HasARGV("vrmode"))
        mode = GetFirstValueForARGV("vrmode");
    // Only ASCII letters are lowered, so "OCULUS" matches in any locale.
    for (char& c : mode)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    // Comes last so that it overrides the command line too. A missing preference counts as 1, so
    // stereo 3D in the settings is enough unless the user stored 0.
    if (settings != nullptr && settings->m_Stereoscopic3D && PlayerPrefs::GetInt("Screenmanager Stereo 3D", 1) != 0)
        mode = "stereo";
    if (mode == "oculus")
        return kVRDeviceOculus;
    if (mode == "split")
        return kVRDeviceSplit;
    if (mode == "stereo")
        return kVRDeviceStereo;
    return kVRDeviceNone;
}

void VRDevice::EarlyPlayerLoopUpdate()
{
    if (!m_RecreateRequested)
        return;
    // Cleared before the rebuild, because no member may be touched once the callbacks have
    // replaced this object.
    m_RecreateRequested = false;
    // Still the old device, which leaves play mode before its resources go.
    ExitPlayMode();
    for (GfxDevice::GfxDeviceResourcesCallback callback : GfxDevice::CleanupGfxDeviceResourcesCallbacks)
        if (callback != nullptr)
            callback();
    // Replaces the device: this object is gone once the list has run.
    GlobalCallbacks::Get().beforeInitializeEngineGraphics.Invoke();
    for (GfxDevice::GfxDeviceResourcesCallback callback : GfxDevice::InitializeGfxDeviceResourcesCallbacks)
        if (callback != nullptr)
            callback();
    // Looked up again, since the device now current is a different object; it enters play mode in
    // place of the old one.
    if (IVRDevice* device = GetIVRDevice())
        device->EnterPlayMode();
}

const VRDevice::OriginTransform* VRDevice::FindCameraOrigin(int cameraInstanceID) const
{
    CameraOrigins::const_iterator found = m_CameraOrigins.find(cameraInstanceID);
    return found != m_CameraOrigins.end() ? &found->second : nullptr;
}

void VRDevice::UpdateCameraToHeadTransform()
{
    // GetEnabled is virtual, so the null device, which is never on, stops here and moves no
    // camera.
    if (!GetEnabled() || GetRenderManagerPtr() == nullptr)
        return;
    // A copy: moving a camera may change the list while we walk it.
    const std::vector<int> cameras = GetRenderManager().GetOnscreenCameras();
    // The pose is read once, so all cameras in this pass move by the same one.
    const Vector3f head = GetLocalPosition(kVRNodeHead);
    const Quaternionf headRotation = GetLocalRotation(kVRNodeHead);
    for (int instanceID : cameras)
    {
        if (instanceID == 0)
            continue;
        Camera* camera = PPtr<Camera>(instanceID);
        if (camera == nullptr)
            continue;
        Transform* transform = static_cast<Transform*>(camera->GetGameObject().QueryComponentTransform());
        if (transform == nullptr)
            continue;
        // A camera's origin is recorded the first time it is seen and reused afterwards. Reading
        // the transform each time would add the head offset again on every update.
        CameraOrigins::iterator origin = m_CameraOrigins.find(instanceID);
        if (origin == m_CameraOrigins.end())
        {
            OriginTransform recorded;
            recorded.position = transform->GetLocalPosition();
            recorded.rotation = transform->GetLocalRotation();
            recorded.inverse.SetTRInverse(recorded.position, recorded.rotation);
            origin = m_CameraOrigins.insert(CameraOrigins::value_type(instanceID, recorded)).first;
        }
        const OriginTransform& o = origin->second;
        // The head's offset is turned by the origin's rotation, so a step forward follows the way
        // the camera first faced and not the world's axes.
        transform->SetLocalPosition(o.position + RotateVectorByQuat(o.rotation, head));
        // The origin stands on the left, so the head turns within the origin's frame; swapping the
        // two would turn it about the parent's axes.
        transform->SetLocalRotation(o.rotation * headRotation);
    }
}
