#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Callbacks/PlayerLoopCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
    std::vector<std::string> s_Calls;

    // A device that records what the frame asks of it and can be lost on demand.
    class RecordingDevice : public GfxDevice
    {
    public:
        RecordingDevice() : GfxDevice(kGfxRendererNull) {}
        bool IsValidState() override { return m_Valid; }
        bool HandleInvalidState() override { s_Calls.push_back("HandleInvalidState"); return m_Repairable; }
        PresentMode GetPresentMode() override { return m_Mode; }
        void BeginFrame() override { GfxDevice::BeginFrame(); s_Calls.push_back("BeginFrame"); }
        void EndFrame() override { GfxDevice::EndFrame(); s_Calls.push_back("EndFrame"); }
        void PresentFrame() override { s_Calls.push_back("PresentFrame"); }

        bool m_Valid = true;
        bool m_Repairable = false;
        PresentMode m_Mode = kPresentBeforeUpdate;
    };

    struct HookName { PlayerLoopCallback PlayerLookCallbacks::*slot; const char* name; };
#define HOOK(name) { &PlayerLookCallbacks::name, #name }
    const HookName kHooks[] = {
        HOOK(AIUpdate), HOOK(AIUpdatePostScript), HOOK(AnimatorFixedUpdateRetargetIKWrite), HOOK(AnimatorUpdateRetargetIKWrite),
        HOOK(AnimatorUpdateFKMove), HOOK(AnimatorFixedUpdateFKMove), HOOK(PhysicsFixedUpdate), HOOK(PhysicsUpdate),
        HOOK(PhysicsRefreshWhenPaused), HOOK(PhysicsSkinnedClothUpdate), HOOK(PhysicsResetInterpolatedTransformPosition),
        HOOK(Physics2DUpdate), HOOK(Physics2DFixedUpdate), HOOK(LegacyFixedAnimationUpdate), HOOK(LegacyAnimationUpdate),
        HOOK(CanvasManagerEmitWorldGeometry), HOOK(CanvasmanagerEmitScreenSpaceCameraGeometry), HOOK(CanvasManagerRenderOverlays),
        HOOK(UpdateCanvasRectTransform), HOOK(AlignCanvasRectTransformWithCamera), HOOK(WillRenderCanvases),
        HOOK(FrameStartUpdateLate), HOOK(FrameStartUpdateEarly), HOOK(TextRenderingGarbageCollect),
        HOOK(ParticleSystemBeginUpdateAll), HOOK(ParticleSystemEndUpdateAll), HOOK(ParticlesLegacyUpdateAllParticleSystems),
        HOOK(WindUpdate), HOOK(GISceneManagerUpdate), HOOK(CloudWebServicesUpdate), HOOK(NScreenUpdate), HOOK(Reserved),
        HOOK(VRBeginFrame), HOOK(VREarlyUpdate), HOOK(VRUpdate), HOOK(VREndFrame),
    };
#undef HOOK
    constexpr int kHookCount = sizeof(kHooks) / sizeof(kHooks[0]);

    template<int N> void RecordHook() { s_Calls.push_back(kHooks[N].name); }

    template<int... N> void InstallAll(std::integer_sequence<int, N...>)
    {
        ((gPlayerLoopCallbacks.*kHooks[N].slot = &RecordHook<N>), ...);
    }

    class PlayerLoopTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            m_Saved = gPlayerLoopCallbacks;
            m_Device = new RecordingDevice();
            SetGfxDevice(m_Device);
            gHasFrameToPresent = false;
            gIsFirstFrame = false;
            s_Calls.clear();
        }
        void TearDown() override
        {
            gPlayerLoopCallbacks = m_Saved;
            SetGfxDevice(nullptr);
            delete m_Device;
        }

        PlayerLookCallbacks m_Saved;
        RecordingDevice* m_Device;
    };

    // A hook that re-enters the loop, as a careless module might.
    void ReenterLoop() { PlayerLoop(true); }
}

TEST(PlayerLoopCallbacks, TableHasItsThirtySixZeroedSlots)
{
    EXPECT_EQ(sizeof(PlayerLookCallbacks), 36 * sizeof(PlayerLoopCallback));
    EXPECT_EQ(kHookCount, 36);
    PlayerLookCallbacks fresh = {};
    for (const HookName& hook : kHooks)
        EXPECT_EQ(fresh.*hook.slot, nullptr) << hook.name;
}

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
    PlayerLoop(false);
    s_Calls.clear();
    PlayerLoop(false);
    // Frame 2 presents frame 1's picture first, then keeps its own for frame 3.
    ASSERT_FALSE(s_Calls.empty());
    EXPECT_EQ(s_Calls.front(), "PresentFrame");
    EXPECT_EQ(std::count(s_Calls.begin(), s_Calls.end(), std::string("PresentFrame")), 1);
    EXPECT_TRUE(gHasFrameToPresent);
}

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
    gPlayerLoopCallbacks.AIUpdate = &ReenterLoop;
    TestLogCapture log;
    PlayerLoop(true);
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0], "PlayerLoop called recursively!");
    EXPECT_EQ(log.Entries()[0].mode & kLogError, kLogError);
    EXPECT_FALSE(IsInsidePlayerLoop());
}

TEST(PlayerLoopFrameRate, ActualTargetFollowsVSyncOrTheScriptsTarget)
{
    struct Case { int vSyncCount; float refresh; int target; float expected; };
    const Case kCases[] = {
        { 0, 60.0f, -1, 1000.0f }, { 0, 60.0f, 0, 1000.0f }, { 0, 60.0f, 2000, 1000.0f }, { 0, 60.0f, 30, 30.0f },
        { 2, 60.0f, 30, 30.0f }, { 2, 0.0f, -1, 30.0f }, { 2, 75.0f, -1, 37.5f }, { 1, 2000.0f, -1, 1000.0f },
    };
    for (const Case& c : kCases)
        EXPECT_EQ(CalculateTargetFrameRate(c.vSyncCount, c.refresh, c.target), c.expected)
            << c.vSyncCount << " " << c.refresh << " " << c.target;

    int saved = GetTargetFrameRate();
    SetTargetFrameRate(30);
    EXPECT_EQ(GetTargetFrameRateFromScripting(), 30);
    EXPECT_EQ(GetActualTargetFrameRate(), 30.0f);
    SetTargetFrameRate(saved);
}
