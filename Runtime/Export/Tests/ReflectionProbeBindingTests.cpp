// The reflection probe and spherical-harmonics calls as scripts make them, over the
// probe manager and a recording device.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Camera/ReflectionProbe.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Export/Tests/BindingTestEnvironment.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Math/SphericalHarmonics.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Testing/GfxDeviceRecording.h"

namespace
{
std::string ProbeText(MonoObject* result)
{
    return result != nullptr ? scripting_cpp_string_for(reinterpret_cast<MonoString*>(result)) : std::string("<null>");
}

MonoObject* ProbeCall(const char* name, void** arguments = nullptr, int count = 0)
{
    return InvokeScriptCase("ReflectionProbeBindingCases", name, arguments, count);
}

// Copies the value out of the managed box, so the result no longer depends on an object the
// garbage collector may reclaim. A null box reads as all zeros.
SphericalHarmonicsL2 Unboxed(MonoObject* boxed)
{
    SphericalHarmonicsL2 sh;
    sh.SetZero();
    if (boxed != nullptr)
        memcpy(&sh, mono_object_unbox(boxed), sizeof(sh));
    return sh;
}

// Every coefficient different, so a write to the wrong one shows.
SphericalHarmonicsL2 Numbered()
{
    SphericalHarmonicsL2 sh;
    // Index 0 gives 0.125, index 9 gives 1.25 and index 18 gives 2.375. Multiples of an eighth are
    // exact in a float, which lets the ambient test compare its sums with plain equality.
    for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
        sh.sh[i] = 0.125f * float(i + 1);
    return sh;
}

class ReflectionProbeBindings : public ::testing::Test
{
protected:
    // The recording device is installed before the probe manager is initialised, so every probe a
    // test creates already runs against it.
    void SetUp() override
    {
        SetGfxDevice(&m_Device);
        ReflectionProbes::InitializeClass();
    }
    void TearDown() override
    {
        // Probes go before the cubemaps they may refer to. The device is unset last, so it is
        // still there during the destruction, and the global pointer is cleared before m_Device
        // dies with the fixture.
        for (ReflectionProbe* probe : m_Probes)
            DestroyObjectHighLevel(&probe->GetGameObject(), true);
        for (Object* object : m_Assets)
            DestroySingleObject(object);
        SetGfxDevice(nullptr);
    }

    // The script side creates the probe, and the engine object is taken from its wrapper. Only a
    // probe that was really made is recorded for TearDown; on failure the caller gets null, which
    // is why each test asserts on it first.
    ReflectionProbe* NewProbe(const char* name)
    {
        void* arguments[] = {TestString(name)};
        MonoObject* wrapper = ProbeCall("NewProbe", arguments, 1);
        ReflectionProbe* probe = wrapper != nullptr ? static_cast<ReflectionProbe*>(Scripting::GetCachedPtrFromScriptingWrapper(wrapper)) : nullptr;
        if (probe != nullptr)
            m_Probes.push_back(probe);
        return probe;
    }

    // The fixture owns the cubemap and destroys it in TearDown. The name matters, since the
    // texture test recognises its cubemaps by the names in the script's answer.
    Cubemap* NewCube(const char* name)
    {
        Cubemap* cube = static_cast<Cubemap*>(Object::Produce(Cubemap::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        cube->Reset();
        cube->SetName(name);
        m_Assets.push_back(cube);
        return cube;
    }

    // The count covers the whole manager and not a single probe, so tests take it beforehand and
    // compare differences.
    static int PendingJobs() { return GetReflectionProbes().GetPendingJobCount(); }

    GfxDeviceRecording m_Device;
    // Holds live probes only. A test that destroys one itself has to remove it here, or TearDown
    // would go through a dead pointer.
    std::vector<ReflectionProbe*> m_Probes;
    std::vector<Object*> m_Assets;
};
}

TEST_F(ReflectionProbeBindings, SettingsAreStoredAsGivenWithoutTheLoadersClamps)
{
    ReflectionProbe* probe = NewProbe("Settings");
    ASSERT_NE(probe, nullptr);
    void* arguments[] = {Scripting::ScriptingWrapperFor(probe)};
    EXPECT_EQ(ProbeText(ProbeCall("StoredAsGiven", arguments, 1)), "5 2 -1 000 1 -3 -2 7 -8 False True 1 5 3 0.5");
    // The -8 in the script's text is this same mask read as a signed int: 2^32 - 8 is 0xFFFFFFF8.
    EXPECT_EQ(probe->GetCullingMask(), 0xFFFFFFF8u) << "the mask keeps all 32 bits";
    EXPECT_EQ(probe->GetTimeSlicingMode(), 5);
}

TEST_F(ReflectionProbeBindings, BoundsAreTheBoxAtTheProbesWorldPosition)
{
    ReflectionProbe* probe = NewProbe("Box");
    ASSERT_NE(probe, nullptr);
    void* arguments[] = {Scripting::ScriptingWrapperFor(probe)};
    EXPECT_EQ(ProbeText(ProbeCall("WorldBounds", arguments, 1)), "10 1 1 2 3");
}

TEST_F(ReflectionProbeBindings, ModeAndRefreshChangesQueueOneFullRefreshOnlyWhenRealtime)
{
    // jobsAfter is the total since the probe was created, not the number added by that step. In
    // the last row the counts 1, 1, 1 mean that the first step queues a job and the two refresh
    // changes add none.
    struct Step { const char* call; int value; int jobsAfter; };
    struct Case { const char* what; std::vector<Step> steps; };
    const Case kCases[] = {
        {"to realtime, then realtime again", {{"SetMode", 1, 1}, {"SetMode", 1, 1}}},
        {"the mode it already has", {{"SetMode", 0, 0}}},
        {"baked or custom queue nothing", {{"SetMode", 2, 0}, {"SetRefreshMode", 1, 0}}},
        {"a refresh change of a realtime probe, already queued", {{"SetMode", 1, 1}, {"SetRefreshMode", 1, 1}, {"SetRefreshMode", 2, 1}}},
    };
    for (const Case& c : kCases)
    {
        // Each row gets a fresh probe, because the outcome depends on the mode the probe is in and
        // on whether it already has a job waiting.
        ReflectionProbe* probe = NewProbe(c.what);
        ASSERT_NE(probe, nullptr);
        const int before = PendingJobs();
        for (const Step& step : c.steps)
        {
            // The argument array takes non-const pointers, so the int is copied out of the const
            // step and passed by its address.
            int value = step.value;
            void* arguments[] = {Scripting::ScriptingWrapperFor(probe), &value};
            ProbeCall(step.call, arguments, 2);
            EXPECT_EQ(PendingJobs() - before, step.jobsAfter) << c.what << ": " << step.call << " " << step.value;
        }
        // Destroyed here and not in TearDown, so that the count can be seen to fall back. NewProbe
        // appended this probe last, so pop_back removes exactly its entry and TearDown does not
        // destroy it a second time.
        DestroyObjectHighLevel(&probe->GetGameObject(), true);
        m_Probes.pop_back();
        EXPECT_EQ(PendingJobs(), before) << "a removed probe takes its jobs along";
    }
}

TEST_F(ReflectionProbeBindings, TextureReferencesResolveAndNullStoresZero)
{
    ReflectionProbe* probe = NewProbe("Textures");
    ASSERT_NE(probe, nullptr);
    Cubemap* baked = NewCube("Baked");
    Cubemap* custom = NewCube("Custom");
    void* arguments[] = {Scripting::ScriptingWrapperFor(probe), Scripting::ScriptingWrapperFor(baked), Scripting::ScriptingWrapperFor(custom)};
    EXPECT_EQ(ProbeText(ProbeCall("Textures", arguments, 3)), "Baked Custom Baked Custom null Custom");
    // The script ends by setting the baked texture to null, which is stored as instance ID 0. The
    // custom reference is separate and must keep its cubemap.
    EXPECT_EQ(probe->GetBakedTextureReference().GetInstanceID(), 0);
    EXPECT_EQ(probe->GetCustomBakedTextureReference().GetInstanceID(), custom->GetInstanceID());
}

TEST_F(ReflectionProbeBindings, RenderProbeQueuesOnceAndReportsUnfinishedUntilPresented)
{
    ReflectionProbe* probe = NewProbe("Render");
    ASSERT_NE(probe, nullptr);
    const int before = PendingJobs();
    void* arguments[] = {Scripting::ScriptingWrapperFor(probe)};
    EXPECT_EQ(ProbeText(ProbeCall("RenderRequests", arguments, 1)), "True False True False");
    EXPECT_EQ(PendingJobs() - before, 3) << "all faces at once: one render and two convolution steps, queued once";
    EXPECT_TRUE(probe->IsPending());

    probe->SetTimeSlicingMode(ReflectionProbe::kIndividualFaces);
    // The first request left the probe pending. Clearing the flag lets it be queued again although
    // its first three jobs are still waiting, which is why the next count is 3 + 8 = 11 and not 8.
    probe->SetPending(false);
    MonoObject* boxed = ProbeCall("RenderProbe", arguments, 1);
    ASSERT_NE(boxed, nullptr);
    EXPECT_EQ(PendingJobs() - before, 3 + 8) << "the stored slicing mode: six single faces and two convolution steps";
}

TEST_F(ReflectionProbeBindings, ADestroyedProbeRaisesAndTheStaticBlendDoesNot)
{
    // The blend has no receiver: with no target it draws nothing and says so.
    EXPECT_EQ(ProbeText(ProbeCall("DestroyedProbe")),
              "NullReferenceException NullReferenceException NullReferenceException NullReferenceException NullReferenceException False");
}

TEST_F(ReflectionProbeBindings, AmbientLightAddsToTheThreeConstantCoefficientsOnly)
{
    SphericalHarmonicsL2 start = Numbered();
    ColorRGBAf color(1.0f, 0.5f, 0.25f, 1.0f);
    void* arguments[] = {&start, &color};
    const SphericalHarmonicsL2 result = Unboxed(ProbeCall("AmbientAdded", arguments, 2));
    for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
    {
        // Nine coefficients per channel put the constant ones of red, green and blue at 0, 9 and
        // 18. The three colour values differ, so swapped channels would show, and alpha is added
        // nowhere.
        const float added = i == 0 ? 1.0f : i == 9 ? 0.5f : i == 18 ? 0.25f : 0.0f;
        EXPECT_EQ(result.sh[i], start.sh[i] + added) << "coefficient " << i;
    }
}

TEST_F(ReflectionProbeBindings, DirectionalLightAndClearEditTheScriptsValueInPlace)
{
    struct Case { Vector3f direction; ColorRGBAf color; };
    // Both directions have unit length (0.36 + 0.64 = 1 for the second). The second light has no
    // red, so it covers the case where coefficient 0 must not grow.
    const Case kCases[] = {
        {Vector3f(0, 1, 0), ColorRGBAf(1, 0.5f, 0.25f, 1)},
        {Vector3f(0.6f, 0, -0.8f), ColorRGBAf(0, 0, 2, 1)},
    };
    for (const Case& c : kCases)
    {
        SphericalHarmonicsL2 start = Numbered();
        Vector3f direction = c.direction;
        ColorRGBAf color = c.color;
        void* arguments[] = {&start, &direction, &color};
        const SphericalHarmonicsL2 result = Unboxed(ProbeCall("DirectionalAdded", arguments, 3));
        // The same light projected by the engine: the direction and colour arrived in their places.
        SphericalHarmonicsL2 expected = Numbered();
        // Starts from the same numbered values as the script's copy, so light that replaced the
        // old coefficients instead of adding to them would not match.
        expected.AddDirectionalLight(c.direction, c.color);
        for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
            EXPECT_FLOAT_EQ(result.sh[i], expected.sh[i]) << "coefficient " << i;
        // Band 0 of a channel grows with that channel's colour alone.
        EXPECT_EQ(result.sh[0] > start.sh[0], c.color.r > 0.0f);
    }
    // No coefficient starts at zero, the smallest being 0.125, so each zero afterwards comes from
    // the clear and not from the input.
    SphericalHarmonicsL2 full = Numbered();
    void* arguments[] = {&full};
    const SphericalHarmonicsL2 cleared = Unboxed(ProbeCall("Cleared", arguments, 1));
    for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
        EXPECT_EQ(cleared.sh[i], 0.0f) << "coefficient " << i;
}
