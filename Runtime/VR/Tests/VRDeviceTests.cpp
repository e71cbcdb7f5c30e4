/*
 * Checks the state and notifications a VR device has without any headset, using a device that
 * counts its own callbacks. Setters are called through the public interface and the counters show
 * whether the protected hooks ran, so a test can tell a stored change from an ignored one. No VR
 * module is started: the devices are made directly, and just the active camera test needs the
 * object model, which NewTestCamera brings up.
 */
#include <gtest/gtest.h>
#include <cmath>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/VR/Tests/VRTestStartup.h"
#include "Runtime/VR/VRDeviceNull.h"

namespace
{
    // The base behaviour, with every notification counted.
    class CountingDevice : public VRDeviceNull
    {
    public:
        // Goes back to the stored flag, since the null device would answer false even after
        // SetEnabled(true).
        bool GetEnabled() override { return VRDevice::GetEnabled(); }

        int enabledUpdates = 0;
        int showUpdates = 0;
        int scaleUpdates = 0;
        int cameraUpdates = 0;
        int playModeChanges = 0;

    protected:
        void OnEnabledUpdated() override { ++enabledUpdates; }
        void OnShowDeviceViewUpdated() override { ++showUpdates; }
        void OnRenderScaleUpdated() override { ++scaleUpdates; }
        void OnPreRenderCameraUpdated() override { ++cameraUpdates; }
        void OnEnterPlayMode() override { ++playModeChanges; }
        void OnExitPlayMode() override { --playModeChanges; }
    };
}

TEST(VRDevice, RenderScaleChangesWithinAMillionthNotifyNobody)
{
    struct Case { float set; float stored; int updates; };
    // One device serves all rows, so the updates add up and each value is compared with the one
    // stored before it. From 1.25, a step to 1.2500005 is under a millionth and is dropped, while
    // 1.250002 is over it and is stored as the second update.
    const Case kCases[] = {
        {1.0000009f, 1.0f, 0}, {0.9999995f, 1.0f, 0}, {1.25f, 1.25f, 1},
        {1.2500005f, 1.25f, 1}, {std::nanf(""), 1.25f, 1}, {1.250002f, 1.250002f, 2}, {0.0f, 0.0f, 3},
    };
    CountingDevice device;
    for (const Case& c : kCases)
    {
        device.SetRenderScale(c.set);
        EXPECT_EQ(device.GetRenderScale(), c.stored) << c.set;
        EXPECT_EQ(device.scaleUpdates, c.updates) << c.set;
    }
}

TEST(VRDevice, FlagsNotifyOnlyWhenTheyChange)
{
    CountingDevice device;
    EXPECT_TRUE(device.GetEnabled());
    EXPECT_TRUE(device.GetShowDeviceView());
    device.SetEnabled(true);
    device.SetShowDeviceView(true);
    // Both flags start as true, so setting true again is no change.
    EXPECT_EQ(device.enabledUpdates + device.showUpdates, 0);
    device.SetEnabled(false);
    device.SetShowDeviceView(false);
    // The repeated call must leave the count at 1.
    device.SetShowDeviceView(false);
    EXPECT_FALSE(device.GetEnabled());
    EXPECT_FALSE(device.GetShowDeviceView());
    EXPECT_EQ(device.enabledUpdates, 1);
    EXPECT_EQ(device.showUpdates, 1);
}

TEST(VRDevice, BaseOperationsAreInert)
{
    CountingDevice device;
    EXPECT_FALSE(device.GetDevicePresent());
    EXPECT_EQ(device.GetNativePtr(), nullptr);
    EXPECT_TRUE(device.ShouldVsync());
    EXPECT_TRUE(device.Initialize());
    EXPECT_FALSE(device.CreateEyeTexture(nullptr, nullptr, nullptr, nullptr));
    EXPECT_FALSE(device.ReleaseEyeTexture(nullptr, nullptr));
    EXPECT_EQ(device.GetDeviceModel(), "");
    // Includes node numbers outside the usual range: the base ignores the node and answers with
    // the origin and no rotation for all of them.
    for (int node : {0, 1, 2, 3, 4, -1})
    {
        const Vector3f p = device.GetLocalPosition(static_cast<VRNode>(node));
        const Quaternionf q = device.GetLocalRotation(static_cast<VRNode>(node));
        EXPECT_EQ(p, Vector3f(0.0f, 0.0f, 0.0f)) << node;
        EXPECT_TRUE(q.x == 0.0f && q.y == 0.0f && q.z == 0.0f && q.w == 1.0f) << node;
    }
    EXPECT_FALSE(device.IsRecreateRequested());
    device.RequestRecreate();
    EXPECT_TRUE(device.IsRecreateRequested());

    Camera* const camera = &NewTestCamera();
    device.SetActiveCameraPreRender(camera);
    EXPECT_EQ(device.GetActiveCamera(), camera);
    EXPECT_EQ(device.cameraUpdates, 1);
    device.EnterPlayMode();
    EXPECT_EQ(device.playModeChanges, 1);
    device.ExitPlayMode();
    EXPECT_EQ(device.playModeChanges, 0);
    // The device is read again after the camera is destroyed, so it must not hand back the old
    // address.
    DestroyGameObjectAndComponents(camera->GetGameObject());
    EXPECT_EQ(device.GetActiveCamera(), nullptr) << "a destroyed camera is let go";
}

TEST(VRDevice, TheNullDeviceIsTypeNoneAndNeverEnabled)
{
    VRDevice* device = CreateNullVRDevice();
    EXPECT_EQ(device->GetDeviceType(), kVRDeviceNone);
    EXPECT_EQ(device->GetDeviceName(), "none");
    // The call is accepted but cannot turn the null device on, unlike CountingDevice above.
    device->SetEnabled(true);
    EXPECT_FALSE(device->GetEnabled());
    EXPECT_EQ(device->GetRenderScale(), 1.0f);
    ORLIM_DELETE(device, kMemVR);
}

TEST(VRDevice, DeviceTypeNames)
{
    struct Case { int type; const char* name; };
    // Out of range on either side gives "unknown": -1 becomes a huge number once compared as
    // unsigned.
    const Case kCases[] = {{0, "none"}, {1, "stereo"}, {2, "split"}, {3, "oculus"}, {4, "unknown"}, {-1, "unknown"}};
    for (const Case& c : kCases)
        EXPECT_STREQ(VRDevice::GetDeviceName(static_cast<VRDeviceType>(c.type)), c.name) << c.type;
}
