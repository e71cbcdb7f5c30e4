/*
 * Runs PlayerLoop one frame at a time and checks which calls it makes, in what order and at what
 * pace. The device, the hooks, the GUI and the test behaviours append to one shared list, which a
 * test clears before the frame it measures. PlayerLoopTest swaps in the device and protects the
 * hook table; PlayerLoopTimeTest adds a time manager on a fake clock, which fixed steps and pacing
 * need. Hooks, device, managers and frame rate are global, so they have to be put back or taken
 * out after use.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Core/Callbacks/PlayerLoopCallbacks.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/BehaviourManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Interfaces/IGUIManager.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/Tests/PlayerLoopRecording.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
    std::vector<std::string>& s_Calls = PlayerLoopRecording::Calls();

    // A device that records what the frame asks of it and can be lost on demand.
    class RecordingDevice : public GfxDeviceNull
    {
    public:
        bool IsValidState() override { return m_Valid; }
        // The result tells the loop whether the device was recovered. With m_Repairable left false
        // a lost device stays lost and the frame is given up.
        bool HandleInvalidState() override { s_Calls.push_back("HandleInvalidState"); return m_Repairable; }
        PresentMode GetPresentMode() override { return m_Mode; }
        // The null device's own BeginFrame and EndFrame still run, so any state it keeps about
        // being inside a frame stays in step.
        void BeginFrame() override { GfxDeviceNull::BeginFrame(); s_Calls.push_back("BeginFrame"); }
        void EndFrame() override { GfxDeviceNull::EndFrame(); s_Calls.push_back("EndFrame"); }
        void PresentFrame() override { s_Calls.push_back("PresentFrame"); }

        bool m_Valid = true;
        bool m_Repairable = false;
        PresentMode m_Mode = kPresentBeforeUpdate;
    };

    using namespace PlayerLoopRecording;

    class PlayerLoopTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The table is global and tests overwrite its slots, so the whole of it is copied here
            // and written back in TearDown.
            m_Saved = gPlayerLoopCallbacks;
            m_Device = new RecordingDevice();
            SetGfxDevice(m_Device);
            // With both flags false, the next windowed frame is treated as the first one: the
            // tests below expect its picture before PlayerLoop returns.
            gHasFrameToPresent = false;
            gIsFirstFrame = false;
            // The list outlives each test, so names from an earlier one would otherwise show up
            // here.
            s_Calls.clear();
        }
        void TearDown() override
        {
            gPlayerLoopCallbacks = m_Saved;
            // The global device pointer is cleared before the delete, so it does not point at a
            // destroyed device between tests.
            SetGfxDevice(nullptr);
            delete m_Device;
        }

        PlayerLoopCallbacks m_Saved;
        // Owned by the fixture: made in SetUp, deleted in TearDown. Tests change its public flags
        // between frames.
        RecordingDevice* m_Device;
    };

    // A hook that re-enters the loop, as a careless module might.
    void ReenterLoop() { PlayerLoop(true); }
}

TEST(PlayerLoopCallbacks, TableHasItsThirtySixZeroedSlots)
{
    // The struct must hold slots and nothing else. A new slot changes this size, and a new entry
    // in kHooks changes the count below, so the struct, the table and both numbers have to move
    // together.
    EXPECT_EQ(sizeof(PlayerLoopCallbacks), 36 * sizeof(PlayerLoopCallback));
    EXPECT_EQ(kHookCount, 36);
    PlayerLoopCallbacks fresh = {};
    for (const HookName& hook : kHooks)
        EXPECT_EQ(fresh.*hook.slot, nullptr) << hook.name;
}

// The whole list is compared, so a BeginFrame or PresentFrame from the device would fail the test
// too. 27 of the 36 hooks appear. The other nine are the six of the fixed step,
// PhysicsRefreshWhenPaused, CanvasManagerRenderOverlays and Reserved.
TEST_F(PlayerLoopTest, BatchFrameCallsEverySetHookInFrameOrderAndDrawsNothing)
{
    InstallAll(std::make_integer_sequence<int, kHookCount>());
    PlayerLoop(true);
    // No time manager: no fixed step runs and time stopped is not known.
    const std::vector<std::string> expected = {
        "FrameStartUpdateEarly", "FrameStartUpdateLate", "VREarlyUpdate", "CloudWebServicesUpdate", "NScreenUpdate",
        "TextRenderingGarbageCollect", "UpdateCanvasRectTransform", "PhysicsUpdate", "Physics2DUpdate", "AIUpdate",
        "WindUpdate", "AIUpdatePostScript", "AnimatorUpdateFKMove", "LegacyAnimationUpdate", "AnimatorUpdateRetargetIKWrite",
        "ParticleSystemBeginUpdateAll", "VRBeginFrame", "VRUpdate", "ParticlesLegacyUpdateAllParticleSystems",
        "PhysicsSkinnedClothUpdate", "ParticleSystemEndUpdateAll", "GISceneManagerUpdate", "AlignCanvasRectTransformWithCamera",
        "WillRenderCanvases", "CanvasManagerEmitWorldGeometry", "CanvasmanagerEmitScreenSpaceCameraGeometry", "VREndFrame",
    };
    EXPECT_EQ(s_Calls, expected);
    EXPECT_FALSE(IsInsidePlayerLoop());
}

TEST_F(PlayerLoopTest, WindowedFrameRendersOverlaysThenPresentsTheFirstFrameAtOnce)
{
    InstallAll(std::make_integer_sequence<int, kHookCount>());
    PlayerLoop(false);
    // Gives the index of a name, or the list's size when it is missing. In the chain below a
    // missing name fails as soon as it stands on the left, because no index is greater than the
    // size. PresentFrame stands only on the right, so the count after the chain is what proves it
    // was called.
    auto find = [](const char* name) { return std::find(s_Calls.begin(), s_Calls.end(), name) - s_Calls.begin(); };
    EXPECT_LT(find("CanvasmanagerEmitScreenSpaceCameraGeometry"), find("BeginFrame"));
    EXPECT_LT(find("BeginFrame"), find("CanvasManagerRenderOverlays"));
    EXPECT_LT(find("CanvasManagerRenderOverlays"), find("VREndFrame"));
    EXPECT_LT(find("VREndFrame"), find("EndFrame"));
    EXPECT_LT(find("EndFrame"), find("PresentFrame"));
    EXPECT_EQ(std::count(s_Calls.begin(), s_Calls.end(), std::string("PresentFrame")), 1);
    EXPECT_FALSE(gHasFrameToPresent);
}

TEST_F(PlayerLoopTest, PresentBeforeUpdateShowsEachLaterFrameAtTheStartOfTheNext)
{
    auto presents = [] { return std::count(s_Calls.begin(), s_Calls.end(), std::string("PresentFrame")); };
    // The first frame is shown within its own call, so the delay can be seen from the second frame
    // on.
    PlayerLoop(false);
    EXPECT_EQ(presents(), 1);
    s_Calls.clear();
    PlayerLoop(false);
    // From the second frame on the picture waits for the start of the next frame.
    EXPECT_EQ(presents(), 0);
    // The flag is the loop's note that a picture has been drawn but not yet shown.
    EXPECT_TRUE(gHasFrameToPresent);
    s_Calls.clear();
    PlayerLoop(false);
    // Calling front() on an empty vector is undefined, so the test stops here if nothing was
    // recorded.
    ASSERT_FALSE(s_Calls.empty());
    EXPECT_EQ(s_Calls.front(), "PresentFrame");
    EXPECT_EQ(presents(), 1);
    // The third frame showed the second one's picture and now holds back its own, so the flag is
    // set again.
    EXPECT_TRUE(gHasFrameToPresent);
}

// Three frames are needed because the first is shown at once in the other mode as well; the second
// and third tell the two modes apart.
TEST_F(PlayerLoopTest, PresentAfterDrawDeviceShowsEveryFrameAtItsEnd)
{
    m_Device->m_Mode = GfxDevice::kPresentAfterDraw;
    for (int frame = 0; frame < 3; ++frame)
    {
        s_Calls.clear();
        PlayerLoop(false);
        ASSERT_FALSE(s_Calls.empty());
        EXPECT_EQ(s_Calls.back(), "PresentFrame") << frame;
        EXPECT_FALSE(gHasFrameToPresent);
    }
}

// Four calls and no more: the three early hooks run before the device is checked, and once
// HandleInvalidState returns false there is no update, no BeginFrame and no present.
TEST_F(PlayerLoopTest, LostDeviceSkipsTheFrameAfterTheEarlyVRHook)
{
    InstallAll(std::make_integer_sequence<int, kHookCount>());
    m_Device->m_Valid = false;
    TestLogCapture log;
    PlayerLoop(false);
    const std::vector<std::string> expected = { "FrameStartUpdateEarly", "FrameStartUpdateLate", "VREarlyUpdate", "HandleInvalidState" };
    EXPECT_EQ(s_Calls, expected);
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0], "Skipped frame because GfxDevice is in invalid state (device lost)");
    EXPECT_FALSE(IsInsidePlayerLoop());
}

TEST_F(PlayerLoopTest, RecursiveCallIsRefusedWithAnError)
{
    ExpectLogged provoked1(LogType_Error, "PlayerLoop called recursively!");
    // AIUpdate runs in the middle of a frame, so the inner call arrives while the outer one is
    // still at work. If it were let in, it would reach this hook again and recurse without end.
    gPlayerLoopCallbacks.AIUpdate = &ReenterLoop;
    TestLogCapture log;
    PlayerLoop(true);
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0], "PlayerLoop called recursively!");
    // The mode is a set of bits; the mask checks that the error bits are set and ignores the
    // others.
    EXPECT_EQ(log.Entries()[0].mode & kLogError, kLogError);
    // The refused inner call must not leave the loop marked as running once the outer frame has
    // returned.
    EXPECT_FALSE(IsInsidePlayerLoop());
}

namespace
{
    // Both arguments go into the text, as in "SendMouseEvents(1,1)", so one comparison of lists
    // checks the order and the values together.
    void RecordSendMouseEvents(int mouseUsed, int flags)
    {
        s_Calls.push_back("SendMouseEvents(" + std::to_string(mouseUsed) + "," + std::to_string(flags) + ")");
    }
}

TEST_F(PlayerLoopTest, ScriptMouseMessagesFollowTheGUIEventsWhenTheBuildAsksForThem)
{
    // A null expected means that no script message may be sent. The third row shows that the
    // message does not depend on a GUI: without one it still goes out, with mouseUsed as 0. The
    // last row has no build settings at all, and then nothing is sent.
    struct Case { bool hasSettings; bool usesOnMouseEvents; bool hasGUI; bool mouseUsed; const char* expected; };
    const Case cases[] = {
        { true, true, true, true, "SendMouseEvents(1,1)" },
        { true, true, true, false, "SendMouseEvents(0,1)" },
        { true, true, false, false, "SendMouseEvents(0,1)" },
        { true, false, true, true, nullptr },
        { false, false, true, true, nullptr },
    };
    // The GUI, the settings slot and the send function are global and outlive this test. The
    // checks in the loop are EXPECT, which carries on after a failure, so the restoring lines at
    // the end are still reached.
    IGUIManager* savedGUI = GetIGUIManager();
    Object* savedSettings = GetManagerFromContext(kBuildSettingsSlot);
    PlayerLoopSendMouseEvents savedSend = SetPlayerLoopSendMouseEvents(&RecordSendMouseEvents);
    // Marks where the update hooks begin, so that the mouse message is shown to come before them.
    gPlayerLoopCallbacks.AIUpdate = [] { s_Calls.push_back("AIUpdate"); };
    RecordingGUIManager gui;
    BuildSettings* settings = static_cast<BuildSettings*>(Object::Produce(BuildSettings::GetClassIDStatic(), 0, kMemManager, kObjectCreateRegisterLocked));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "settings " << c.hasSettings << " uses " << c.usesOnMouseEvents << " gui " << c.hasGUI << " used " << c.mouseUsed);
        settings->usesOnMouseEvents = c.usesOnMouseEvents;
        SetManagerPtrInContext(kBuildSettingsSlot, c.hasSettings ? settings : nullptr);
        gui.m_MouseUsed = c.mouseUsed;
        SetIGUIManager(c.hasGUI ? &gui : nullptr);
        s_Calls.clear();
        PlayerLoop(true);
        // The first row gives SendQueuedEvents, SendMouseEvents(1,1), AIUpdate; the third gives
        // SendMouseEvents(0,1), AIUpdate. The GUI would record a Repaint as well, so the
        // comparison also shows that a batch frame does not repaint.
        std::vector<std::string> expected;
        if (c.hasGUI)
            expected.push_back("SendQueuedEvents");
        if (c.expected != nullptr)
            expected.push_back(c.expected);
        expected.push_back("AIUpdate");
        EXPECT_EQ(s_Calls, expected);
    }
    // The globals are put back first, because gui is a local and settings is destroyed below;
    // neither may stay reachable from the loop.
    SetIGUIManager(savedGUI);
    SetManagerPtrInContext(kBuildSettingsSlot, savedSettings);
    SetPlayerLoopSendMouseEvents(savedSend);
    DestroySingleObject(settings);
}

TEST(PlayerLoopFrameRate, ActualTargetFollowsVSyncOrTheScriptsTarget)
{
    // Without vertical sync the script's target counts: -1 and 0 mean no limit and give the
    // ceiling of 1000, which also cuts 2000 down. With it the rate is refresh / vSyncCount, so 75
    // / 2 = 37.5. A refresh of 0 is taken as 60, so 60 / 2 = 30, and 2000 / 1 is held to 1000.
    struct Case { int vSyncCount; float refresh; int target; float expected; };
    const Case kCases[] = {
        { 0, 60.0f, -1, 1000.0f }, { 0, 60.0f, 0, 1000.0f }, { 0, 60.0f, 2000, 1000.0f }, { 0, 60.0f, 30, 30.0f },
        { 2, 60.0f, 30, 30.0f }, { 2, 0.0f, -1, 30.0f }, { 2, 75.0f, -1, 37.5f }, { 1, 2000.0f, -1, 1000.0f },
    };
    for (const Case& c : kCases)
        EXPECT_EQ(CalculateTargetFrameRate(c.vSyncCount, c.refresh, c.target), c.expected)
            << c.vSyncCount << " " << c.refresh << " " << c.target;

    // The target rate is a global setting, so it is read first and put back at the end.
    int saved = GetTargetFrameRate();
    SetTargetFrameRate(30);
    EXPECT_EQ(GetTargetFrameRate(), 30);
    EXPECT_EQ(GetActualTargetFrameRate(), 30.0f);
    SetTargetFrameRate(saved);
}

namespace
{
    // The injected clock: only sleeping and the test move it.
    double s_Now = 0.0;
    double FakeNow() { return s_Now; }
    // Sleeping just moves the clock on, so a paced frame takes no real time and its length can be
    // read from s_Now.
    void FakeSleep(double seconds) { s_Now += seconds; }

    class PlayerLoopTimeTest : public PlayerLoopTest
    {
    protected:
        void SetUp() override
        {
            // The base runs first: it has to copy the hook table before InstallAll below
            // overwrites it.
            PlayerLoopTest::SetUp();
            // Earlier tests have moved this global clock, so each test starts it from the same
            // value.
            s_Now = 50.0;
            m_Time = static_cast<TimeManager*>(Object::Produce(TimeManager::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
            ASSERT_NE(m_Time, nullptr);
            // The fake clock goes in before ResetTime, so whatever time the reset reads comes from
            // s_Now and not from the real clock.
            m_Time->SetTimeSource(FakeNow);
            m_Time->SetSleepFunction(FakeSleep);
            m_Time->ResetTime(true);
            m_Time->SetFixedDeltaTime(0.02f);
            SetManagerPtrInContext(kTimeManagerSlot, m_Time);
            InstallAll(std::make_integer_sequence<int, kHookCount>());
        }
        void TearDown() override
        {
            // The slot is emptied before the manager is destroyed, so the global context does not
            // keep a dead pointer. The base's TearDown comes last, in the reverse order of SetUp.
            SetManagerPtrInContext(kTimeManagerSlot, nullptr);
            DestroySingleObject(m_Time);
            PlayerLoopTest::TearDown();
        }
        long Count(const char* name) const { return std::count(s_Calls.begin(), s_Calls.end(), std::string(name)); }

        TimeManager* m_Time = nullptr;
    };
}

TEST_F(PlayerLoopTimeTest, FixedPartRunsOncePerDueStepWithInterpolationResetOnlyFirst)
{
    // Two frames run unmeasured, so that steps due from start-up are done before counting begins.
    PlayerLoop(true);
    PlayerLoop(true);
    s_Calls.clear();
    double before = m_Time->GetFixedTime();
    // 0.06 s at 0.02 s per step makes three steps due. A further one may fall due from time
    // already on the clock, hence the check for at least three.
    s_Now += 0.06;
    PlayerLoop(true);
    int steps = static_cast<int>(Count("PhysicsFixedUpdate"));
    // The steps counted must match how far the fixed time moved; lround takes up the rounding
    // error of the float step.
    EXPECT_EQ(steps, static_cast<int>(std::lround((m_Time->GetFixedTime() - before) / 0.02f)));
    EXPECT_GE(steps, 3);
    EXPECT_EQ(Count("PhysicsResetInterpolatedTransformPosition"), 1);
    const std::vector<std::string> oneStep = { "AnimatorFixedUpdateFKMove", "LegacyFixedAnimationUpdate", "PhysicsFixedUpdate", "Physics2DFixedUpdate", "AnimatorFixedUpdateRetargetIKWrite" };
    auto first = std::find(s_Calls.begin(), s_Calls.end(), std::string("PhysicsResetInterpolatedTransformPosition"));
    ASSERT_NE(first, s_Calls.end());
    // After the single reset each step fills five places without a gap: step 0 is at first + 1 to
    // first + 5, and step 1 starts at first + 6. With three steps, PhysicsUpdate then stands at
    // first + 16.
    for (int step = 0; step < steps; ++step)
        EXPECT_TRUE(std::equal(oneStep.begin(), oneStep.end(), first + 1 + step * 5)) << step;
    EXPECT_EQ(*(first + 1 + steps * 5), "PhysicsUpdate");

    s_Calls.clear();
    PlayerLoop(true);
    EXPECT_EQ(Count("PhysicsFixedUpdate"), 0) << "the frame right after catches up on nothing";
    // The reset belongs to the first due step, so a frame without steps leaves it out too.
    EXPECT_EQ(Count("PhysicsResetInterpolatedTransformPosition"), 0);
}

TEST_F(PlayerLoopTimeTest, FramesArePacedToTheTargetRateAndAdvanceTheClock)
{
    int saved = GetTargetFrameRate();
    SetTargetFrameRate(50);
    // One frame runs before measuring, so that start is the end of a paced frame.
    PlayerLoop(true);
    double start = s_Now;
    int frames = m_Time->GetFrameCount();
    for (int i = 0; i < 10; ++i)
    {
        // The limiter has to count this 1 ms as part of the 20 ms frame and sleep for the rest;
        // adding it on top would make ten frames 10 ms too long, well outside the 2 ms tolerance.
        s_Now += 0.001; // the frame's own work
        PlayerLoop(true);
    }
    SetTargetFrameRate(saved);
    EXPECT_EQ(m_Time->GetFrameCount(), frames + 10);
    // Each frame waits out 1/50 s, less the limiter's 0.1 ms slack.
    EXPECT_NEAR(s_Now - start, 10 * 0.02, 10 * 0.0002);
    EXPECT_GT(m_Time->GetDynamicTime(), 0.0);
}

TEST_F(PlayerLoopTimeTest, TheQualityLevelsVerticalSyncPacesFramesAndIsStoredInTheClock)
{
    QualitySettings* quality = static_cast<QualitySettings*>(Object::Produce(QualitySettings::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    ASSERT_NE(quality, nullptr);
    quality->Reset();
    // The edit below goes to index 5 and matters only if that level is the current one. The name
    // check stops the test early if Reset has chosen another.
    ASSERT_EQ(quality->GetCurrent().name, "Fantastic");
    quality->GetQualitySettingsForEditing()[5].vSyncCount = 2;
    SetManagerPtrInContext(kQualitySettingsSlot, quality);

    EXPECT_EQ(GetWantedVSyncCount(), 2);
    PlayerLoop(true);
    // No display refresh rate without a screen: 60 Hz over two blanks. The null device
    // cannot wait for the display, so the frame limiter does.
    EXPECT_EQ(m_Time->GetVSyncFrameRate(), 30);
    // Five frames at 30 per second take about 0.1667 s. The tolerance of 1 ms leaves room for the
    // limiter's slack of 0.1 ms per frame.
    const double start = s_Now;
    for (int i = 0; i < 5; ++i)
    {
        s_Now += 0.001; // the frame's own work
        PlayerLoop(true);
    }
    EXPECT_NEAR(s_Now - start, 5.0 / 30.0, 5 * 0.0002);

    // The settings leave the context before they are destroyed. Without them the wanted count is
    // 0, and one more frame is run because it is the loop that writes the new rate into the clock.
    SetManagerPtrInContext(kQualitySettingsSlot, nullptr);
    DestroySingleObject(quality);
    EXPECT_EQ(GetWantedVSyncCount(), 0);
    PlayerLoop(true);
    EXPECT_EQ(m_Time->GetVSyncFrameRate(), 0);
}

TEST_F(PlayerLoopTimeTest, StoppedTimeRefreshesPhysicsEveryFrame)
{
    struct Case { float scale; long refreshes; };
    // Time counts as stopped not just at 0 but also at a scale of 0.000001, while 0.00001 already
    // counts as running, so the limit lies between the two.
    const Case kCases[] = { { 0.0f, 1 }, { 0.000001f, 1 }, { 0.00001f, 0 }, { 1.0f, 0 } };
    for (const Case& c : kCases)
    {
        m_Time->SetTimeScale(c.scale);
        s_Calls.clear();
        PlayerLoop(true);
        EXPECT_EQ(Count("PhysicsRefreshWhenPaused"), c.refreshes) << c.scale;
    }
}

namespace
{
    // A behaviour on one of the engine's update lists that records its calls.
    class FrameBehaviour : public Behaviour
    {
    public:
        // Building the object does not register it. The node points back at this object and is
        // what gets linked into the manager's list once Live is called.
        FrameBehaviour(BaseBehaviourManager& manager, const char* name)
            : Behaviour(kMemBaseObject, kObjectCreateRegisterLocked), m_Manager(manager), m_Name(name), m_Node(this) {}
        // Leaving the list has to happen here, while the node and the manager reference still
        // exist. In the base class destructor a virtual call would no longer reach this class's
        // RemoveFromManager.
        ~FrameBehaviour() override { UpdateEnabledState(false); }

        void AddToManager() override { m_Manager.AddBehaviour(m_Node, 0); }
        void RemoveFromManager() override { m_Manager.RemoveBehaviour(m_Node); }
        // The three methods record the same name, so the list tells which object ran. Each object
        // is put on one manager, and that decides which method is called.
        void Update() override { s_Calls.push_back(m_Name); }
        void FixedUpdate() override { s_Calls.push_back(m_Name); }
        void LateUpdate() override { s_Calls.push_back(m_Name); }
        void Live() { UpdateEnabledState(true); }

    private:
        BaseBehaviourManager& m_Manager;
        std::string m_Name;
        ListNode<Behaviour> m_Node;
    };
}

TEST_F(PlayerLoopTimeTest, ScriptsRunBetweenTheirNeighbouringHooks)
{
    // These are locals, so their destructors take them off the engine's lists before the fixture's
    // TearDown runs.
    FrameBehaviour fixed(GetFixedBehaviourManager(), "FixedUpdate"), update(GetBehaviourManager(), "Update"),
        late(GetLateBehaviourManager(), "LateUpdate"), afterRenderers(GetUpdateManager(), "UpdateManager");
    for (FrameBehaviour* behaviour : { &fixed, &update, &late, &afterRenderers })
        behaviour->Live();
    PlayerLoop(true);
    PlayerLoop(true);
    s_Calls.clear();
    // One fixed step's worth of time, since FixedUpdate is called only in a frame where a step is
    // due.
    s_Now += 0.02;
    PlayerLoop(true);
    // True only when b comes directly after a, going by the first occurrence of each; a missing
    // name gives false. Any other recorded call between the two fails the check.
    auto before = [](const char* a, const char* b)
    {
        auto first = std::find(s_Calls.begin(), s_Calls.end(), std::string(a));
        auto second = std::find(s_Calls.begin(), s_Calls.end(), std::string(b));
        return first != s_Calls.end() && second != s_Calls.end() && first + 1 == second;
    };
    EXPECT_TRUE(before("PhysicsResetInterpolatedTransformPosition", "FixedUpdate"));
    EXPECT_TRUE(before("FixedUpdate", "AnimatorFixedUpdateFKMove"));
    // With no behaviours registered these two hooks are neighbours, as the batch test lists them.
    // The pair of checks places Update exactly between them.
    EXPECT_TRUE(before("WindUpdate", "Update"));
    EXPECT_TRUE(before("Update", "AIUpdatePostScript"));
    EXPECT_TRUE(before("ParticleSystemBeginUpdateAll", "LateUpdate"));
    EXPECT_TRUE(before("LateUpdate", "VRBeginFrame"));
    EXPECT_TRUE(before("GISceneManagerUpdate", "UpdateManager"));
    EXPECT_TRUE(before("UpdateManager", "AlignCanvasRectTransformWithCamera"));
}
