#include "Runtime/VR/VRDevice.h"

#include <cmath>
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/PlayerPrefs.h"

const char* const kVRDeviceStrings[4] = {"none", "stereo", "split", "oculus"};
const char* const kVRDeviceUnknown = "unknown";

namespace
{
    const float kRenderScaleEpsilon = 0.000001f;
    bool sIgnoreArgs = false;
}

VRDevice::VRDevice()
    : m_ActiveCamera(nullptr)
    , m_Enabled(true)
    , m_ShowDeviceView(true)
    , m_RecreateRequested(false)
    , m_RenderScale(1.0f)
{
}

VRDevice::~VRDevice() = default;

void VRDevice::SetActiveCameraPreRender(Camera* camera)
{
    m_ActiveCamera = camera;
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
    PlayerPrefs::SetString("vrmode", kVRDeviceStrings[type]);
    PlayerPrefs::Sync();
    sIgnoreArgs = true;
    // The player installs no application interface: the current device rebuilds itself.
    if (current != nullptr)
        current->RequestRecreate();
}
