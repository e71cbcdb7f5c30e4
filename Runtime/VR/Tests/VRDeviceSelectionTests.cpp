// Which device the settings, preferences and command line ask for; the module's
// creation, hooks and switching at the start of a frame; head tracking of cameras.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>
#include "PlatformLayer/Preferences/Preferences.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Callbacks/PlayerLoopCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Serialize/AwakeFromLoadQueue.h"
#include "Runtime/VR/Tests/VRTestStartup.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Utilities/PlayerPrefs.h"
#include "Runtime/VR/VRDeviceNull.h"
#include "Runtime/VR/VRModule.h"

namespace
{
    // Gives each test its own PlayerSettings, empty preferences and a bare command line, which are
    // the three inputs DetermineWhichVRDeviceIsRequested reads. The settings are reached through
    // the manager context, so a test changes m_Settings directly and the device code sees it at
    // its next call.
    class VRSelectionTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            StartVRTestObjectModel();
            UserDefaults::SetPreferencesPath(std::string());
            // A "vrmode" key left by an earlier test would otherwise choose the device for this
            // one.
            PlayerPrefs::DeleteAll();
            m_Settings = static_cast<PlayerSettings*>(Object::Produce(PlayerSettings::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
            m_Settings->Reset();
            SetManagerPtrInContext(kPlayerSettingsSlot, m_Settings);
            // Leaves just the program name, so HasARGV("vrmode") is false until a test passes its
            // own arguments.
            SetArguments({});
        }
        void TearDown() override
        {
            // The context lets go of the settings before they are destroyed, so
            // GetPlayerSettingsPtr cannot hand out a dangling pointer between tests.
            SetManagerPtrInContext(kPlayerSettingsSlot, nullptr);
            DestroySingleObject(m_Settings);
            PlayerPrefs::DeleteAll();
            // Drops the pointers into m_Argv and m_Arguments, which die with the fixture.
            SetupArgv(0, nullptr);
        }
        void SetArguments(const std::vector<std::string>& arguments)
        {
            // Copied into the member because callers pass temporaries, whose strings would be gone
            // before the arguments are read.
            m_Arguments = arguments;
            // Index 0 is the program's name, as in main. It goes in before any c_str() is taken,
            // since inserting moves the strings and would leave earlier pointers stale.
            m_Arguments.insert(m_Arguments.begin(), "OrlimPlayer");
            // The arguments are kept by pointer, as the process's own are.
            m_Argv.clear();
            for (const std::string& argument : m_Arguments)
                m_Argv.push_back(argument.c_str());
            SetupArgv(static_cast<int>(m_Argv.size()), m_Argv.data());
        }
        PlayerSettings* m_Settings = nullptr;
        std::vector<std::string> m_Arguments;
        std::vector<const char*> m_Argv;
    };
}

TEST_F(VRSelectionTest, TheSettingsPreferencesAndCommandLineChooseTheDevice)
{
    // A null preference or a stereoPreference of -1 means the key is not written at all, so that
    // the default passed to PlayerPrefs applies.
    struct Case { bool supported; bool stereo3D; const char* preference; int stereoPreference; std::vector<std::string> arguments; VRDeviceType expected; };
    // The rows climb in precedence: the stored preference counts only when VR is supported,
    // "-vrmode" beats both, and stereo 3D beats everything unless its preference is 0. With
    // supported, stereo3D, "oculus" and "-vrmode oculus" the result is still stereo. With the
    // stereo preference at 0 the same arguments give oculus. An unlisted name such as "goggles"
    // ends as none.
    const Case kCases[] = {
        {false, false, nullptr, -1, {}, kVRDeviceNone},
        {true, false, nullptr, -1, {}, kVRDeviceOculus},
        {true, false, "split", -1, {}, kVRDeviceSplit},
        {true, false, "Stereo", -1, {}, kVRDeviceStereo},
        {true, false, "goggles", -1, {}, kVRDeviceNone},
        {false, false, "oculus", -1, {}, kVRDeviceNone},
        {false, false, nullptr, -1, {"-vrmode", "OCULUS"}, kVRDeviceOculus},
        {false, false, nullptr, -1, {"-VRMODE", "split"}, kVRDeviceSplit},
        {true, false, "oculus", -1, {"-vrmode", "none"}, kVRDeviceNone},
        {false, false, nullptr, -1, {"-vrmode"}, kVRDeviceNone},
        {true, true, "oculus", -1, {"-vrmode", "oculus"}, kVRDeviceStereo},
        {false, true, nullptr, 0, {"-vrmode", "oculus"}, kVRDeviceOculus},
        {false, true, nullptr, 3, {}, kVRDeviceStereo},
    };
    for (const Case& c : kCases)
    {
        // A script's request (a later test of this program makes one) ends the command
        // line's say for the rest of the run: a repeated run checks the other cases only.
        if (VRDevice::IgnoresCommandLine() && !c.arguments.empty())
            continue;
        // Keys written by the previous row must not reach one that expects them absent.
        PlayerPrefs::DeleteAll();
        m_Settings->virtualRealitySupported = c.supported;
        m_Settings->m_Stereoscopic3D = c.stereo3D;
        if (c.preference != nullptr)
            PlayerPrefs::SetString("vrmode", c.preference);
        if (c.stereoPreference >= 0)
            PlayerPrefs::SetInt("Screenmanager Stereo 3D", c.stereoPreference);
        SetArguments(c.arguments);
        EXPECT_EQ(VRDevice::DetermineWhichVRDeviceIsRequested(), c.expected) << c.supported << " " << (c.preference ? c.preference : "-") << " " << c.arguments.size();
    }
}

namespace
{
    // A device that is on, with a head pose a test sets.
    class TrackedDevice : public VRDeviceNull
    {
    public:
        // The null device reports itself off whatever was set; returning the flag lets SetEnabled
        // switch tracking on and off in these tests.
        bool GetEnabled() override { return m_Enabled; }
        // Only the head node carries the pose, so reading any other node would leave the cameras
        // where they are and fail the expectations.
        Vector3f GetLocalPosition(VRNode node) override { return node == kVRNodeHead ? head : Vector3f(0, 0, 0); }
        Quaternionf GetLocalRotation(VRNode node) override { return node == kVRNodeHead ? headRotation : Quaternionf(0, 0, 0, 1); }
        Vector3f head = Vector3f(0, 0, 0);
        Quaternionf headRotation = Quaternionf(0, 0, 0, 1);
    };

    // Builds real cameras in the render manager's onscreen list, the list
    // UpdateCameraToHeadTransform walks. The render manager is created before the first camera and
    // cleaned up after the last one is destroyed.
    class HeadTrackingTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            StartVRTestObjectModel();
            RenderManager::InitializeClass();
        }
        void TearDown() override
        {
            // Runs from the newest to the oldest, so a camera parented to an earlier one goes
            // before its parent. Testing i before the decrement keeps the unsigned index from
            // wrapping on an empty list.
            for (size_t i = m_Objects.size(); i-- > 0;)
                Destroy(m_Objects[i]);
            RenderManager::CleanupClass();
        }
        // Takes a game object apart by hand: deactivated first, then each component detached and
        // destroyed, then the object itself. The caller must also take the object out of m_Objects
        // if TearDown has yet to run.
        static void Destroy(Orlim::GameObject* gameObject)
        {
            gameObject->Deactivate(Orlim::kNormalDeactivate);
            while (gameObject->GetComponentCount() != 0)
            {
                // Index 0 each time, because removing a component shortens the list; the loop ends
                // when the count reaches zero.
                Orlim::Component* component = gameObject->GetComponentPtrAtIndex(0);
                Orlim::GameObject::RemoveComponentFromGameObjectInternal(*component);
                DestroySingleObject(component);
            }
            DestroySingleObject(gameObject);
        }
        template<class T> T* Produce()
        {
            T* object = static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
            object->Reset();
            return object;
        }
        Camera& AddCamera(const Vector3f& position, Transform* parent = nullptr)
        {
            Orlim::GameObject* gameObject = Produce<Orlim::GameObject>();
            Transform* transform = Produce<Transform>();
            gameObject->AddComponentInternal(transform);
            Camera* camera = Produce<Camera>();
            gameObject->AddComponentInternal(camera);
            if (parent != nullptr)
                transform->SetParent(parent);
            // Set after parenting, so the position given is the local one under the parent
            // whatever SetParent did to the transform.
            transform->SetLocalPosition(position);
            gameObject->Activate();
            camera->AwakeFromLoad(kDefaultAwakeFromLoad);
            // Camera additions are queued; applying them here puts the camera in
            // GetOnscreenCameras at once, without running a frame.
            GetRenderManager().AddRemoveCamerasDelayed();
            m_Objects.push_back(gameObject);
            return *camera;
        }
        static Transform& TransformOf(Camera& camera) { return *static_cast<Transform*>(camera.GetGameObject().QueryComponentTransform()); }
        std::vector<Orlim::GameObject*> m_Objects;
    };

    // Compares by component with a small tolerance, since the positions come out of float sums and
    // quaternion products.
    void ExpectNear(const Vector3f& expected, const Vector3f& actual)
    {
        EXPECT_NEAR(expected.x, actual.x, 1e-5f);
        EXPECT_NEAR(expected.y, actual.y, 1e-5f);
        EXPECT_NEAR(expected.z, actual.z, 1e-5f);
    }
}

TEST_F(HeadTrackingTest, TheHeadMovesEachCameraFromWhereItWasFirstSeen)
{
    Camera& camera = AddCamera(Vector3f(1, 2, 3));
    // If the camera were not listed, the update would have nothing to move and the later failures
    // would point at the wrong cause.
    ASSERT_EQ(GetRenderManager().GetOnscreenCameras().size(), 1u);
    TrackedDevice device;
    device.head = Vector3f(0, 0.1f, 0);
    device.UpdateCameraToHeadTransform();
    ExpectNear(Vector3f(1, 2.1f, 3), TransformOf(camera).GetLocalPosition());
    // The origin is kept: a new pose is applied to it, not added to the last one.
    device.head = Vector3f(0, 0.3f, 0);
    device.UpdateCameraToHeadTransform();
    ExpectNear(Vector3f(1, 2.3f, 3), TransformOf(camera).GetLocalPosition());
    const VRDevice::OriginTransform* origin = device.FindCameraOrigin(camera.GetInstanceID());
    ASSERT_NE(origin, nullptr);
    ExpectNear(Vector3f(1, 2, 3), origin->position);
    // Element 13 is the y translation of the inverse: with no rotation, undoing an origin at y = 2
    // moves by -2.
    EXPECT_NEAR(origin->inverse[13], -2.0f, 1e-5f);

    // Play mode again re-records the origin where the camera now is.
    device.EnterPlayMode();
    EXPECT_TRUE(device.GetCameraOrigins().empty());
    device.UpdateCameraToHeadTransform();
    // The new origin is the already moved camera at y = 2.3, so the same head height of 0.3 now
    // gives 2.6.
    ExpectNear(Vector3f(1, 2.6f, 3), TransformOf(camera).GetLocalPosition());
}

TEST_F(HeadTrackingTest, TheOriginsRotationTurnsTheHeadAndTheHeadTurnsTheCamera)
{
    Camera& camera = AddCamera(Vector3f(0, 0, 0));
    // A quarter turn about y: the head's step forward (z) becomes a step along x.
    const float s = std::sqrt(0.5f);
    // A rotation by 90 degrees has sin 45 and cos 45 as its y and w, both about 0.7071.
    TransformOf(camera).SetLocalRotation(Quaternionf(0, s, 0, s));
    TrackedDevice device;
    device.head = Vector3f(0, 0, 1);
    device.headRotation = Quaternionf(0, s, 0, s);
    device.UpdateCameraToHeadTransform();
    ExpectNear(Vector3f(1, 0, 0), TransformOf(camera).GetLocalPosition());
    const Quaternionf r = TransformOf(camera).GetLocalRotation();
    // Multiplying (0, s, 0, s) by itself gives y = 2 * s * s = 1 and w = 0, a half turn. The
    // absolute value is taken because a quaternion and its negative are the same rotation.
    EXPECT_NEAR(std::fabs(r.y), 1.0f, 1e-5f) << "two quarter turns";
}

TEST_F(HeadTrackingTest, AnOffDeviceMovesNoCameraAndDestroyedCamerasAreSkipped)
{
    Camera& kept = AddCamera(Vector3f(1, 2, 3));
    Camera& gone = AddCamera(Vector3f(5, 5, 5));
    // Read now, because the reference is dead once the game object is destroyed below.
    const int goneID = gone.GetInstanceID();
    TrackedDevice device;
    device.head = Vector3f(0, 1, 0);
    device.SetEnabled(false);
    device.UpdateCameraToHeadTransform();
    ExpectNear(Vector3f(1, 2, 3), TransformOf(kept).GetLocalPosition());
    EXPECT_TRUE(device.GetCameraOrigins().empty());

    device.SetEnabled(true);
    Orlim::GameObject* gameObject = &gone.GetGameObject();
    // The object leaves the list before it is destroyed, or TearDown would destroy it a second
    // time.
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), gameObject));
    Destroy(gameObject);
    device.UpdateCameraToHeadTransform();
    // The update made while the device was off recorded no origin, so this one starts from (1, 2,
    // 3) and adds the head's 1 in y.
    ExpectNear(Vector3f(1, 3, 3), TransformOf(kept).GetLocalPosition());
    EXPECT_EQ(device.FindCameraOrigin(goneID), nullptr);
}

namespace
{
    // Adds a running VR module to the settings fixture. The settings come first and go last,
    // because creating a device reads them.
    class VRModuleTest : public VRSelectionTest
    {
    protected:
        void SetUp() override
        {
            VRSelectionTest::SetUp();
            // No device is built here: the tests get one by invoking
            // beforeInitializeEngineGraphics, the callback that also rebuilds it later.
            InitializeVRModule();
        }
        void TearDown() override
        {
            CleanupVRModule();
            VRSelectionTest::TearDown();
        }
        static VRDevice* Device() { return static_cast<VRDevice*>(GetIVRDevice()); }
    };
}

TEST_F(VRModuleTest, WithoutAHeadsetTheNullDeviceSetsOnlyTheEarlyHook)
{
    struct Case { std::vector<std::string> arguments; };
    const Case kCases[] = { {{}}, {{"-vrmode", "stereo"}}, {{"-vrmode", "split"}}, {{"-vrmode", "OCULUS"}} };
    for (const Case& c : kCases)
    {
        SetArguments(c.arguments);
        // Repeated for each row without a clean-up between, so every pass after the first replaces
        // a device that already exists.
        GlobalCallbacks::Get().beforeInitializeEngineGraphics.Invoke();
        ASSERT_NE(Device(), nullptr);
        // No plug-in in this program's data folder: the headset falls back to the null device.
        EXPECT_EQ(Device()->GetDeviceType(), kVRDeviceNone);
        EXPECT_FALSE(Device()->GetEnabled());
        // This is the hook that serves a rebuild request, so it must be set even for the null
        // device, or the player could never switch away from it.
        EXPECT_NE(gPlayerLoopCallbacks.VREarlyUpdate, nullptr);
        EXPECT_EQ(gPlayerLoopCallbacks.VRBeginFrame, nullptr);
        EXPECT_EQ(gPlayerLoopCallbacks.VRUpdate, nullptr);
        EXPECT_EQ(gPlayerLoopCallbacks.VREndFrame, nullptr);
    }
    CleanupVRModule();
    EXPECT_EQ(GetIVRDevice(), nullptr);
    EXPECT_EQ(gPlayerLoopCallbacks.VREarlyUpdate, nullptr);
    // Balances the clean-up above, since TearDown cleans the module up once more.
    InitializeVRModule();
}

namespace
{
    // One log shared by the three callbacks, so that their order relative to each other can be
    // compared, not just that each ran.
    std::vector<std::string> s_Events;
    void RecordCleanup() { s_Events.push_back("cleanup"); }
    void RecordInitialize() { s_Events.push_back("initialize"); }
    // Also notes whether a device is current at that moment, to show that the rebuild does not
    // leave the callback list without one.
    void RecordRebuild() { s_Events.push_back(std::string("rebuild over ") + (GetIVRDevice() != nullptr ? "a device" : "none")); }
}

namespace
{
    // Keeps a net count: entering adds one and leaving takes one away, so 1, -1 and 0 tell entry,
    // exit and no change apart.
    class PlayModeCounter : public VRDeviceNull
    {
    public:
        int changes = 0;
    protected:
        void OnEnterPlayMode() override { ++changes; }
        void OnExitPlayMode() override { --changes; }
    };
}

TEST_F(VRModuleTest, ScenesEnterAndLeavePlayModeByTheirLoadingMode)
{
    GlobalCallbacks::Get().beforeInitializeEngineGraphics.Invoke();
    VRDevice* created = Device();
    // The module still points at the deleted device until SetIVRDevice below, so nothing may use
    // the current device in between.
    ORLIM_DELETE(created, kMemVR);
    PlayModeCounter* counter = ORLIM_NEW(PlayModeCounter, kMemVR)();
    SetIVRDevice(counter);
    struct Case { int mode; int changes; };
    // Modes 2 and 4 enter play mode, 3 leaves it, and 0, 1 and 5 leave the device alone.
    const Case kCases[] = { {0, 0}, {1, 0}, {2, 1}, {3, -1}, {4, 1}, {5, 0} };
    for (const Case& c : kCases)
    {
        // Reset for each row, so the count shows this mode's effect and not a running sum.
        counter->changes = 0;
        AwakeFromLoadQueue queue(kMemTempAlloc);
        GlobalCallbacks::Get().beforeLoadedSceneAwake.Invoke("level1", queue, c.mode);
        EXPECT_EQ(counter->changes, c.changes) << c.mode;
    }
}

TEST_F(VRModuleTest, ARequestedDeviceIsBuiltAtTheNextFrameAndTheCommandLineNoLongerChooses)
{
    GlobalCallbacks::Get().beforeInitializeEngineGraphics.Invoke();
    GlobalCallbacks::Get().beforeInitializeEngineGraphics.Register(&RecordRebuild);
    // The cleanup and initialise lists are separate arrays that EarlyPlayerLoopUpdate walks in
    // full, skipping null entries. The recorders take one slot in each and give it back at the end
    // of the test.
    GfxDevice::CleanupGfxDeviceResourcesCallbacks[23] = &RecordCleanup;
    GfxDevice::InitializeGfxDeviceResourcesCallbacks[23] = &RecordInitialize;
    s_Events.clear();

    // The null device is type 0: asking for it again changes nothing.
    VRDevice::RequestVRDevice(kVRDeviceNone);
    // One past the last known type: the range check returns before anything is stored.
    VRDevice::RequestVRDevice(static_cast<VRDeviceType>(4));
    EXPECT_FALSE(Device()->IsRecreateRequested());
    // Both requests above returned before the preference was written, the first because the type
    // already matches and the second because it is out of range.
    EXPECT_FALSE(PlayerPrefs::HasKey("vrmode"));

    // The request only stores the name, turns the command line off and marks the current device.
    // The rebuild itself waits for the early update.
    VRDevice::RequestVRDevice(kVRDeviceOculus);
    EXPECT_EQ(PlayerPrefs::GetString("vrmode"), "oculus");
    EXPECT_TRUE(Device()->IsRecreateRequested());
    // Called directly in place of a player loop frame.
    gPlayerLoopCallbacks.VREarlyUpdate();
    // Graphics resources are released before the device is replaced and created again only once
    // the new one exists.
    const std::vector<std::string> expected = {"cleanup", "rebuild over a device", "initialize"};
    EXPECT_EQ(s_Events, expected);
    ASSERT_NE(Device(), nullptr);
    // VR is not supported by these settings: the stored preference is not read.
    EXPECT_EQ(Device()->GetDeviceType(), kVRDeviceNone);
    EXPECT_FALSE(Device()->IsRecreateRequested());
    s_Events.clear();
    gPlayerLoopCallbacks.VREarlyUpdate();
    EXPECT_TRUE(s_Events.empty()) << "the request is served once";

    // From now on the command line is ignored and the preference decides.
    SetArguments({"-vrmode", "split"});
    // The "-vrmode split" just set is passed over, and without VR support the mode stays at its
    // starting value, "none".
    EXPECT_EQ(VRDevice::DetermineWhichVRDeviceIsRequested(), kVRDeviceNone);
    m_Settings->virtualRealitySupported = true;
    PlayerPrefs::SetString("vrmode", "split");
    EXPECT_EQ(VRDevice::DetermineWhichVRDeviceIsRequested(), kVRDeviceSplit);

    // The callback lists outlive the test: left registered, the recorders would go on writing to
    // s_Events during later tests.
    GlobalCallbacks::Get().beforeInitializeEngineGraphics.Unregister(&RecordRebuild);
    GfxDevice::CleanupGfxDeviceResourcesCallbacks[23] = nullptr;
    GfxDevice::InitializeGfxDeviceResourcesCallbacks[23] = nullptr;
}
