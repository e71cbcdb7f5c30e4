// The render, quality and lightmap settings calls, the light probe calls and the skybox
// calls as scripts make them, over managers in their slots and a recording device.
#include <gtest/gtest.h>
#include <array>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Export/Tests/BindingTestEnvironment.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/ColorSpaceConversion.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Testing/GfxDeviceRecording.h"
#include "Tools/ProbeBaker/LightProbeBaker.h"
#include "generated/common/modules/GraphicsBindings.h"

namespace
{
std::string SettingsText(MonoObject* result)
{
    return result != nullptr ? scripting_cpp_string_for(reinterpret_cast<MonoString*>(result)) : std::string("<null>");
}

std::string SettingsCase(const char* name, void** arguments = nullptr, int count = 0)
{
    return SettingsText(InvokeScriptCase("LightingSettingsBindingCases", name, arguments, count));
}

SphericalHarmonicsL2 UnboxedProbe(MonoObject* boxed)
{
    SphericalHarmonicsL2 probe;
    probe.SetZero();
    if (boxed != nullptr)
        memcpy(&probe, mono_object_unbox(boxed), sizeof(probe));
    return probe;
}

template<class T>
T* ProduceSettings()
{
    T* object = static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemManager, kObjectCreateRegisterLocked));
    object->Reset();
    return object;
}

class LightingSettingsBindings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetGfxDevice(&m_Device);
        ReflectionProbes::InitializeClass();
        m_Render = ProduceSettings<RenderSettings>();
        SetManagerPtrInContext(kRenderSettingsSlot, m_Render);
        m_Quality = ProduceSettings<QualitySettings>();
        SetManagerPtrInContext(kQualitySettingsSlot, m_Quality);
        m_Lightmaps = ProduceSettings<LightmapSettings>();
        SetManagerPtrInContext(kLightmapSettingsSlot, m_Lightmaps);
        if (GetPlayerSettingsPtr() == nullptr)
        {
            m_Player = ProduceSettings<PlayerSettings>();
            SetManagerPtrInContext(kPlayerSettingsSlot, m_Player);
        }
    }
    void TearDown() override
    {
        for (int slot : {kRenderSettingsSlot, kQualitySettingsSlot, kLightmapSettingsSlot})
            SetManagerPtrInContext(slot, nullptr);
        for (Object* object : std::vector<Object*>{m_Render, m_Quality, m_Lightmaps})
            DestroySingleObject(object);
        if (m_Player != nullptr)
        {
            SetManagerPtrInContext(kPlayerSettingsSlot, nullptr);
            DestroySingleObject(m_Player);
        }
        SetGfxDevice(nullptr);
    }

    template<class T>
    T* Asset(const char* name)
    {
        T* object = static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        object->Reset();
        object->SetName(name);
        m_Assets.push_back(object);
        return object;
    }
    void DestroyAssets()
    {
        for (Object* object : m_Assets)
            DestroySingleObject(object);
        m_Assets.clear();
    }

    LightProbes* BakedBox()
    {
        LightProbes* probes = Asset<LightProbes>("Box");
        std::vector<Vector3f> positions;
        std::vector<std::array<int, 4> > cells;
        MakeLightProbeBoxLayout(Vector3f(-1, -1, -1), Vector3f(1, 1, 1), positions, cells);
        LightProbes::LightProbeData data;
        EXPECT_TRUE(BakeLightProbeData(positions, cells, data));
        probes->SetLightProbeData(data);
        dynamic_array<SphericalHarmonicsL2> baked(kMemTempAlloc);
        baked.resize_initialized(positions.size());
        for (SphericalHarmonicsL2& probe : baked)
        {
            probe.SetZero();
            probe.sh[0] = 0.5f;
        }
        probes->SetBakedCoefficients(baked.data(), int(baked.size()));
        return probes;
    }

    GfxDeviceRecording m_Device;
    RenderSettings* m_Render = nullptr;
    QualitySettings* m_Quality = nullptr;
    LightmapSettings* m_Lightmaps = nullptr;
    PlayerSettings* m_Player = nullptr;
    std::vector<Object*> m_Assets;
};
}

TEST_F(LightingSettingsBindings, TheOldAmbientNamesReachTheSameSettings)
{
    EXPECT_EQ(SettingsCase("AmbientAliases"), "0.75 1.5 0.5 0.5");
}

TEST_F(LightingSettingsBindings, FogIsStoredAsGivenUntilAReflectionSetterRunsTheCheck)
{
    // Density 5 stays until the bounces are set; the fog end is pushed past the start then.
    EXPECT_EQ(SettingsCase("ClampsOfTheSettingsCheck"), "5 2 5 1 10.01 2 True Linear 0.25");
}

TEST_F(LightingSettingsBindings, TheAmbientProbeServesBothColourSpacesAndFeedsTheFinalProbe)
{
    SphericalHarmonicsL2 probe;
    probe.SetZero();
    for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
        probe.sh[i] = 0.01f * float(i + 1);
    void* arguments[] = {&probe};
    const SphericalHarmonicsL2 read = UnboxedProbe(InvokeScriptCase("LightingSettingsBindingCases", "AmbientProbeRoundTrip", arguments, 1));
    for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
        EXPECT_FLOAT_EQ(read.sh[i], probe.sh[i]) << i;
    GetPlayerSettings().SetDesiredColorSpace(kLinearColorSpace);
    EXPECT_FLOAT_EQ(m_Render->GetAmbientProbe().sh[26], probe.sh[26]) << "the linear-space probe too";
    GetPlayerSettings().SetDesiredColorSpace(kGammaColorSpace);
    EXPECT_GT(m_Render->GetFinalAmbientProbe().sh[0], 0.0f) << "custom mode lights with the probe";
}

TEST_F(LightingSettingsBindings, SkyboxAndCustomReflectionReachTheReflectionProbesAtOnce)
{
    Orlim::Material* material = Asset<Orlim::Material>("Sky");
    Cubemap* cube = Asset<Cubemap>("Room");
    cube->InitTexture(4, 4, kTexFormatRGBA32, 0, 6);
    void* arguments[] = {Scripting::ScriptingWrapperFor(material), Scripting::ScriptingWrapperFor(cube)};
    EXPECT_EQ(SettingsCase("SkyboxAndReflection", arguments, 2), "Sky none Room Custom 0.5");
    EXPECT_EQ(GetReflectionProbes().GetDefaultTexture(), cube);
    EXPECT_FLOAT_EQ(GetReflectionProbes().GetDefaultIntensity(), 0.5f);
    DestroyAssets();
}

TEST_F(LightingSettingsBindings, ResetRestoresTheDefaultsAndTheManagerIsWrapped)
{
    EXPECT_EQ(SettingsCase("ResetRenderSettings"), "0.01");
    MonoObject* wrapper = RenderSettings_CUSTOM_GetRenderSettings();
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(Scripting::GetCachedPtrFromScriptingWrapper(wrapper), m_Render);
    EXPECT_STREQ(mono_class_get_name(mono_object_get_class(wrapper)), "RenderSettings");
}

TEST_F(LightingSettingsBindings, ShadowSettingsClampIntoTheirRangesWithThreeCascadesStoredAsTwo)
{
    EXPECT_EQ(SettingsCase("ShadowCascades"), "2 1 4 2 0 0.5 1 0 1 StableFit");
}

TEST_F(LightingSettingsBindings, LevelsClampAtBothEndsAndPerLevelValuesGoToTheCurrentOne)
{
    const int last = m_Quality->GetQualitySettingsCount() - 1;
    ASSERT_GT(last, 0);
    const std::string expected = std::to_string(last + 1) + " " + m_Quality->GetQualitySettingsNames()[0] + " 0 " + std::to_string(last) + " " +
                                 std::to_string(last - 1) + " 7 True 2";
    EXPECT_EQ(SettingsCase("QualityLevels"), expected);
    EXPECT_EQ(m_Quality->GetQualitySettings()[size_t(last - 1)].pixelLightCount, 7);
    EXPECT_NE(m_Quality->GetQualitySettings()[size_t(last)].pixelLightCount, 7);
}

TEST_F(LightingSettingsBindings, QueuedFramesReachTheDeviceClampedToMinusOneThroughTen)
{
    struct Case { int value; const char* read; };
    const Case kCases[] = { {50, "10"}, {-7, "-1"}, {3, "3"} };
    for (const Case& c : kCases)
    {
        int value = c.value;
        void* arguments[] = {&value};
        EXPECT_EQ(SettingsCase("QueuedFrames", arguments, 1), c.read) << c.value;
        EXPECT_EQ(std::to_string(m_Device.GetMaxBufferedFrames()), c.read);
    }
}

TEST_F(LightingSettingsBindings, TheActiveColourSpaceIsTheDesiredOneTheDeviceSupports)
{
    GetPlayerSettings().SetDesiredColorSpace(kLinearColorSpace);
    const std::string active = GetPlayerSettings().GetValidatedColorSpace() == kLinearColorSpace ? "Linear" : "Gamma";
    EXPECT_EQ(SettingsCase("ColorSpaces"), "Linear " + active);
    GetPlayerSettings().SetDesiredColorSpace(kGammaColorSpace);
}

TEST_F(LightingSettingsBindings, LightmapsRoundTripAndANullElementLeavesThemAsTheyWere)
{
    Texture2D* far = Asset<Texture2D>("Far");
    Texture2D* near = Asset<Texture2D>("Near");
    void* arguments[] = {Scripting::ScriptingWrapperFor(far), Scripting::ScriptingWrapperFor(near)};
    EXPECT_EQ(SettingsCase("Lightmaps", arguments, 2), "2 Far True Near NullReferenceException:Element 1 is null 2 0");
    EXPECT_EQ(m_Lightmaps->GetLightmaps().size(), 0u);
    DestroyAssets();
}

TEST_F(LightingSettingsBindings, OnlyTheThreeLightmapsModesAreTakenAndTheLegacyModeIsAlwaysZero)
{
    // Reset brings back directional lightmaps.
    EXPECT_EQ(SettingsCase("LightmapModes"), "0 ArgumentException:Invalid value for lightmaps mode ArgumentException SeparateDirectional CombinedDirectional");
}

TEST_F(LightingSettingsBindings, AnInterpolatedProbeWithoutAnAssetLeavesTheCallersProbe)
{
    Vector3f position(0.25f, 0.25f, 0.25f);
    SphericalHarmonicsL2 start;
    start.SetZero();
    start.sh[4] = 3.0f;
    void* arguments[] = {&position, &start};
    SphericalHarmonicsL2 probe = UnboxedProbe(InvokeScriptCase("LightingSettingsBindingCases", "InterpolatedProbe", arguments, 2));
    EXPECT_EQ(probe.sh[4], 3.0f);

    LightProbes* probes = BakedBox();
    void* set[] = {Scripting::ScriptingWrapperFor(probes)};
    InvokeScriptCase("LightingSettingsBindingCases", "SetProbes", set, 1);
    probe = UnboxedProbe(InvokeScriptCase("LightingSettingsBindingCases", "InterpolatedProbe", arguments, 2));
    EXPECT_EQ(probe.sh[4], 0.0f) << "the lookup clears the probe";
    // Every corner holds 0.5; the lookup answers in the active colour space.
    SphericalHarmonicsL2 corner;
    corner.SetZero();
    corner.sh[0] = 0.5f;
    if (GetActiveColorSpace() == kGammaColorSpace)
        corner.LinearToGammaSpace();
    EXPECT_NEAR(probe.sh[0], corner.sh[0], 1e-4f);
    m_Lightmaps->SetLightProbes(nullptr);
    DestroyAssets();
}

TEST_F(LightingSettingsBindings, ProbeDataIsCopiedOutAndBakedProbesMustMatchTheProbeCount)
{
    LightProbes* probes = BakedBox();
    const int count = probes->GetNumProbes();
    const int cells = int(probes->GetData().m_Tetrahedralization.m_Tetrahedra.size());
    void* arguments[] = {Scripting::ScriptingWrapperFor(probes)};
    InvokeScriptCase("LightingSettingsBindingCases", "SetProbes", arguments, 1);
    const std::string n = std::to_string(count);
    EXPECT_EQ(SettingsCase("ProbeData", arguments, 1), "True " + n + " " + std::to_string(cells) + " " + n + " " + n +
                                                          " ArgumentException:Coefficients array must have the same amount of elements as the probe count. " + n);
    EXPECT_EQ(probes->GetBakedCoefficients()[0].sh[0], 0.0f) << "the script's zero probes went in";
    m_Lightmaps->SetLightProbes(nullptr);

    MonoObject* wrapper = Scripting::ScriptingWrapperFor(probes);
    DestroyAssets();
    void* dead[] = {wrapper};
    EXPECT_EQ(SettingsCase("DestroyedProbes", dead, 1), "NullReferenceException: NullReferenceException");
}

TEST_F(LightingSettingsBindings, ASkyboxComponentTakesAndDropsItsMaterial)
{
    Orlim::Material* material = Asset<Orlim::Material>("Clouds");
    void* arguments[] = {Scripting::ScriptingWrapperFor(material)};
    EXPECT_EQ(SettingsCase("SkyboxComponent", arguments, 1), "Clouds True");
    DestroyAssets();
}

TEST(LightingSettingsWithoutManagers, CallsDoNothingAndAnswerZeroOrNull)
{
    ASSERT_EQ(GetRenderSettingsPtr(), nullptr);
    ASSERT_EQ(GetLightmapSettingsPtr(), nullptr);
    ASSERT_EQ(GetQualitySettingsPtr(), nullptr);
    // The shadow cascades are those of a new quality level.
    EXPECT_EQ(SettingsCase("WithoutManagers"), "0 True 0 1 True True");
}
