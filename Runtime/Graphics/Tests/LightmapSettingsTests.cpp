// The scene's lightmap settings: the 254-lightmap limit of appends, the texture IDs the
// render paths bind, the decode constants, the merge of an additively loaded scene's
// lightmaps with the shift of its renderers' indices, the probe lookups and the GI
// settings and scene mapping with their older stored forms.
#include <gtest/gtest.h>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/LightProbeGroup.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Tests/HierarchyTestFixture.h"
#include "Runtime/Interfaces/IEnlighten.h"
#include "Runtime/Math/ColorSpaceConversion.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Serialize/AwakeFromLoadQueue.h"
#include "Runtime/Serialize/Tests/SerializeTestUtilities.h"
#include "Runtime/Testing/GfxDeviceRecording.h"
#include "Runtime/Testing/LogCapture.h"
#include "Tools/ProbeBaker/LightProbeBaker.h"

namespace
{
    // Objects are registered, so they can be looked up by instance ID to see whether they still
    // exist. The caller destroys the result or passes it to Own, unless the code under test takes
    // it over, as the additive merge does.
    template<class T> T* MakeObject()
    {
        T* object = static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        object->Reset();
        return object;
    }

    // The entries share one texture, or hold empty references when none is given, which is enough
    // where only the number of lightmaps matters. The second reference of each entry stays empty.
    dynamic_array<LightmapData> Lightmaps(int count, Texture2D* texture = nullptr)
    {
        dynamic_array<LightmapData> lightmaps(kMemTempAlloc);
        for (int i = 0; i < count; ++i)
            lightmaps.push_back(LightmapData{ PPtr<Texture2D>(texture), PPtr<Texture2D>() });
        return lightmaps;
    }

    class LightmapSettingsTest : public ::testing::Test
    {
    protected:
        // The recording device is in place before the settings are made. Putting the settings in
        // the manager slot makes them the current scene's, which the merge adds to and
        // GetLightmapSettings returns.
        void SetUp() override
        {
            SetGfxDevice(&m_Device);
            m_Settings = MakeObject<LightmapSettings>();
            m_SettingsID = m_Settings->GetInstanceID();
            SetManagerPtrInContext(kLightmapSettingsSlot, m_Settings);
        }
        // The slot is emptied before its object is destroyed. The settings go before the owned
        // textures and probes they refer to, and the device is taken away last.
        void TearDown() override
        {
            SetManagerPtrInContext(kLightmapSettingsSlot, nullptr);
            // The stored ID is asked because the pointer alone can't tell whether the object still
            // exists.
            if (Object::IDToPointer(m_SettingsID) != nullptr)
                DestroySingleObject(m_Settings);
            for (Object* object : m_Owned)
                if (Object::IDToPointer(object->GetInstanceID()) == object)
                    DestroySingleObject(object);
            SetGfxDevice(nullptr);
        }
        template<class T> T* Own(T* object)
        {
            m_Owned.push_back(object);
            return object;
        }

        GfxDeviceRecording m_Device;
        LightmapSettings* m_Settings = nullptr;
        int m_SettingsID = 0;
        std::vector<Object*> m_Owned;
    };

    // Counts messages, not occurrences: one that holds the text twice counts once. Matching a part
    // lets a case name just the words that matter.
    int CountLoggedWith(const TestLogCapture& log, const std::string& text)
    {
        int count = 0;
        for (const std::string& message : log.Messages())
            count += message.find(text) != std::string::npos ? 1 : 0;
        return count;
    }
}

// The room is 254 minus the current count: 250 + 10 lets 4 in, 254 + 5 none and 0 + 300 lets in
// 254. 250 + 4 fills the table exactly and must log nothing.
TEST_F(LightmapSettingsTest, AppendsStopAtTwoHundredFiftyFourLightmapsAndSayHowManyWentIn)
{
    ExpectLogged provoked1(LogType_Error, "Can't append 10 lightmaps, since that would exceed the 254 lightmaps limit. Appending only 4");
    ExpectLogged provoked2(LogType_Error, "Can't append 300 lightmaps, since that would exceed the 254 lightmaps limit. Appending only 254");
    ExpectLogged provoked3(LogType_Error, "Can't append 5 lightmaps, since that would exceed the 254 lightmaps limit. Appending only 0");
    struct Case { int before, appended, after; const char* message; };
    const Case kCases[] = {
        { 250, 10, 254, "Can't append 10 lightmaps, since that would exceed the 254 lightmaps limit. Appending only 4 lightmaps. "
                        "Objects that use lightmaps past that limit won't get proper lightmaps." },
        { 254, 5, 254, "Can't append 5 lightmaps, since that would exceed the 254 lightmaps limit. Appending only 0 lightmaps." },
        { 250, 4, 254, nullptr },
        { 0, 300, 254, "Appending only 254 lightmaps." },
    };
    for (const Case& c : kCases)
    {
        // SetLightmaps replaces what the previous case left, so the starting count is exact. The
        // capture opens after it and sees only the append's messages.
        m_Settings->SetLightmaps(Lightmaps(c.before));
        TestLogCapture log;
        m_Settings->AppendLightmaps(Lightmaps(c.appended));
        EXPECT_EQ(int(m_Settings->GetLightmaps().size()), c.after) << c.before << "+" << c.appended;
        EXPECT_EQ(m_Settings->GetLightmapTextureCount(), c.after) << "the table follows the lightmaps";
        if (c.message != nullptr)
        {
            EXPECT_EQ(CountLoggedWith(log, c.message), 1) << c.before << "+" << c.appended;
        }
        else
        {
            EXPECT_TRUE(log.Messages().empty());
        }
    }
}

// Two kinds of missing texture are kept apart: an entry inside the table without a usable texture
// binds black, while an index outside the table gives a default TextureID.
TEST_F(LightmapSettingsTest, TheTableBindsEachLightmapOrBlackAndZeroPastItsEnd)
{
    Texture2D* texture = Own(MakeObject<Texture2D>());
    dynamic_array<LightmapData> lightmaps(kMemTempAlloc);
    lightmaps.push_back(LightmapData{ PPtr<Texture2D>(texture), PPtr<Texture2D>() });
    LightmapData gone;
    // No object was made under this ID, so the reference is not empty but leads nowhere.
    gone.m_Lightmap.SetInstanceID(987654);
    lightmaps.push_back(gone);
    m_Settings->SetLightmaps(lightmaps);

    const TextureID black = builtintex::GetBlackTextureID();
    ASSERT_EQ(m_Settings->GetLightmapTextureCount(), 2);
    EXPECT_EQ(m_Settings->GetLightmapTexture(0).lightmap, texture->GetTextureID());
    EXPECT_EQ(m_Settings->GetLightmapTexture(0).indirectLightmap, black) << "an empty reference binds black";
    EXPECT_EQ(m_Settings->GetLightmapTexture(1).lightmap, black) << "a reference that does not resolve binds black";
    // The three indices are one past the end, a negative one and 0xFFFE, a value a renderer's
    // lightmap index can hold.
    for (int index : { 2, -1, 65534 })
    {
        EXPECT_EQ(m_Settings->GetLightmapTexture(index).lightmap, TextureID()) << index;
        EXPECT_EQ(m_Settings->GetRealtimeLightmapTexture(index).normal, TextureID()) << index;
    }

    const RealtimeLightmapIDData realtime[2] = { { TextureID(5), TextureID(6), TextureID(7) }, { TextureID(8), TextureID(9), TextureID(10) } };
    // The realtime table is filled apart from the baked one and takes texture IDs directly. The
    // second ID of an entry is its directionality, so entry 1 answers 9.
    m_Settings->SetDynamicGILightmapTextures(realtime, 2);
    EXPECT_EQ(m_Settings->GetRealtimeLightmapTexture(1).directionality, TextureID(9));
    m_Settings->ClearLightmaps();
    EXPECT_EQ(m_Settings->GetLightmapTextureCount(), 0);
    EXPECT_EQ(m_Settings->GetRealtimeLightmapTextureCount(), 0) << "clearing empties the realtime table too";
}

// In gamma space the baked range stays 5 with exponent 1, and the realtime exponent is 1 / 2.2 =
// 0.4545. In linear space the baked range becomes 5 to the power 2.2, about 34.49, with exponent
// 2.2, and the realtime exponent goes back to 1.
TEST_F(LightmapSettingsTest, DecodeConstantsFollowTheFirstLightmapAndTheColourSpace)
{
    EXPECT_EQ(m_Settings->GetLightmapDecodeValues(), Vector4f(1, 0.01f, 0, 0)) << "no lightmaps";
    EXPECT_EQ(m_Settings->GetRealtimeLightmapDecodeValues(), Vector4f(5, 1, 0, 0)) << "no player settings";

    Texture2D* texture = Own(MakeObject<Texture2D>());
    texture->SetUsageMode(TextureUsageMode(2));
    texture->SetStoredColorSpace(kTexColorSpaceSRGB);
    m_Settings->SetLightmaps(Lightmaps(1, texture));
    PlayerSettings* player = Own(MakeObject<PlayerSettings>());
    SetManagerPtrInContext(kPlayerSettingsSlot, player);
    player->SetDesiredColorSpace(kGammaColorSpace);
    EXPECT_EQ(m_Settings->GetLightmapDecodeValues(), Vector4f(5, 1, 0, 0)) << "gamma ignores the texture's colour space";
    EXPECT_EQ(m_Settings->GetRealtimeLightmapDecodeValues(), Vector4f(5, 0.45454547f, 0, 0));
    player->SetDesiredColorSpace(kLinearColorSpace);
    // The caps are global, so they are copied here and put back below. The assertion makes sure
    // linear space is really active before the linear constants are read.
    const GraphicsCaps caps = gGraphicsCaps;
    gGraphicsCaps.hasSRGBReadWrite = true;
    ASSERT_EQ(GetActiveColorSpace(), kLinearColorSpace);
    const Vector4f linear = m_Settings->GetLightmapDecodeValues();
    EXPECT_NEAR(linear.x, 34.49f, 0.01f);
    EXPECT_NEAR(linear.y, 2.2f, 1e-5f);
    EXPECT_EQ(m_Settings->GetRealtimeLightmapDecodeValues(), Vector4f(5, 1, 0, 0));
    gGraphicsCaps = caps;
    // TearDown empties only the lightmap settings slot, so this one must be emptied here.
    // Otherwise it would still point at the player settings once TearDown has destroyed them.
    SetManagerPtrInContext(kPlayerSettingsSlot, nullptr);
}

// Three lightmaps are present, so added indices move up by 3: 0 becomes 3 and 2 becomes 5. 0xFFFF
// means no lightmap and stays so, and 0xFFFE passes through unchanged. 65533 + 3 = 65536 is out of
// range, so that renderer ends without a lightmap and an error is logged.
TEST_F(LightmapSettingsTest, AnAdditiveLoadShiftsTheAddedRenderersPastTheCurrentLightmaps)
{
    ExpectLogged provoked1(LogType_Error, "Lightmap index must be less than");
    Scene scene;
    struct Case { int index; int shifted; };
    const Case kCases[] = { { 0, 3 }, { 2, 5 }, { 0xFFFF, -1 }, { 0xFFFE, 0xFFFE }, { 65533, -1 } };
    m_Settings->SetLightmaps(Lightmaps(3));

    // Not passed to Own, because the merge destroys it. Its ID is kept so that the test can ask
    // for it afterwards.
    LightmapSettings* added = MakeObject<LightmapSettings>();
    const int addedID = added->GetInstanceID();
    added->SetLightmaps(Lightmaps(2));
    AwakeFromLoadQueue queue(kMemTempAlloc);
    queue.Add(*added);
    std::vector<BoxRenderer*> renderers;
    for (const Case& c : kCases)
    {
        BoxRenderer& renderer = scene.AddComponent<BoxRenderer>(scene.Add("lit"));
        // The setter takes -1 for no lightmap, while GetLightmapIndex answers 0xFFFF for it, so
        // the test converts here and again when it reads back.
        renderer.SetLightmapIndexInt(c.index == 0xFFFF ? -1 : c.index, kStaticLightmap);
        renderer.SetLightmapIndexInt(7, kDynamicLightmap);
        queue.Add(renderer);
        renderers.push_back(&renderer);
    }
    {
        TestLogCapture log;
        // With 0 as the last argument the queue must come through untouched, which is why the same
        // queue can be merged by the next call.
        PostLoadSceneAdditiveStatic_LightmapSettings("added.scene", queue, 0);
        EXPECT_EQ(renderers[0]->GetLightmapIndexInt(kStaticLightmap), 0) << "a single load merges nothing";
        PostLoadSceneAdditiveStatic_LightmapSettings("added.scene", queue, 1);
        EXPECT_EQ(CountLoggedWith(log, "Lightmap index must be less than 65535"), 1) << "65533 + 3 is past the last index";
    }
    for (size_t i = 0; i < renderers.size(); ++i)
    {
        const int index = renderers[i]->GetLightmapIndex(kStaticLightmap);
        EXPECT_EQ(index == 0xFFFF ? -1 : index, kCases[i].shifted) << kCases[i].index;
        EXPECT_EQ(renderers[i]->GetLightmapIndexInt(kDynamicLightmap), 7) << "realtime indices are the current mapping's";
    }
    EXPECT_EQ(m_Settings->GetLightmaps().size(), 5u);
    EXPECT_EQ(Object::IDToPointer(addedID), nullptr) << "the added scene's manager is destroyed";
}

// Indices shift only when both sides have lightmaps. In the second merge an offset of 2 would turn
// index 1 into 3, but the added scene brings no lightmaps and the renderer keeps 1.
TEST_F(LightmapSettingsTest, MergingWithoutLightmapsOnEitherSide)
{
    Scene scene;
    BoxRenderer& renderer = scene.AddComponent<BoxRenderer>(scene.Add("lit"));
    renderer.SetLightmapIndexInt(1, kStaticLightmap);

    // The current scene has none: indices stay, the added lightmaps still come in.
    LightmapSettings* added = MakeObject<LightmapSettings>();
    added->SetLightmaps(Lightmaps(2));
    AwakeFromLoadQueue queue(kMemTempAlloc);
    queue.Add(*added);
    queue.Add(renderer);
    PostLoadSceneAdditiveStatic_LightmapSettings("a.scene", queue, 5);
    EXPECT_EQ(renderer.GetLightmapIndexInt(kStaticLightmap), 1);
    EXPECT_EQ(m_Settings->GetLightmaps().size(), 2u);

    // The added scene has none: nothing comes in, its manager is still destroyed.
    LightmapSettings* empty = MakeObject<LightmapSettings>();
    const int emptyID = empty->GetInstanceID();
    AwakeFromLoadQueue second(kMemTempAlloc);
    second.Add(*empty);
    second.Add(renderer);
    PostLoadSceneAdditiveStatic_LightmapSettings("b.scene", second, 1);
    EXPECT_EQ(renderer.GetLightmapIndexInt(kStaticLightmap), 1);
    EXPECT_EQ(m_Settings->GetLightmaps().size(), 2u);
    EXPECT_EQ(Object::IDToPointer(emptyID), nullptr);
}

// True from a lookup means that a probe asset is set, not that light was found. Without an asset
// both lookups fail; with one they succeed and write zeros where there is nothing to read.
TEST_F(LightmapSettingsTest, ProbeLookupsWithoutAnAssetReportNothingFoundAndWithoutCellsNoLight)
{
    SphericalHarmonicsL2 probe;
    int hint = -1;
    EXPECT_FALSE(m_Settings->AreLightProbesBaked());
    EXPECT_FALSE(m_Settings->HasLightProbeTetrahedra());
    EXPECT_FALSE(m_Settings->GetInterpolatedLightProbeInActiveSpace(Vector3f(0, 0, 0), hint, probe));
    EXPECT_FALSE(m_Settings->GetNonInterpolatedLightProbeInActiveSpace(0, probe));

    // Probes without cells: the fixed lookup works, the interpolation has nothing to walk.
    LightProbes* probes = Own(MakeObject<LightProbes>());
    // One position with one set of coefficients and no cells is enough for AreLightProbesBaked but
    // not for HasLightProbeTetrahedra.
    LightProbes::LightProbeData data;
    data.m_Positions.push_back(Vector3f(0, 0, 0));
    probes->SetLightProbeData(data);
    SphericalHarmonicsL2 red;
    red.SetZero();
    red.sh[0] = 1.0f;
    probes->SetBakedCoefficients(&red, 1);
    m_Settings->SetLightProbes(probes);
    EXPECT_EQ(m_Settings->GetLightProbes(), probes);
    EXPECT_TRUE(m_Settings->AreLightProbesBaked());
    EXPECT_FALSE(m_Settings->HasLightProbeTetrahedra());
    // Without cells the interpolation answers the probe of no light and forgets its cell.
    hint = 2;
    // The leftover 5 and the stale hint show that the 0 and the -1 checked below were written by
    // the call.
    probe.sh[0] = 5.0f;
    EXPECT_TRUE(m_Settings->GetInterpolatedLightProbeInActiveSpace(Vector3f(0, 0, 0), hint, probe));
    EXPECT_EQ(probe.sh[0], 0.0f);
    EXPECT_EQ(hint, -1);
    ASSERT_TRUE(m_Settings->GetNonInterpolatedLightProbeInActiveSpace(0, probe));
    EXPECT_EQ(probe.sh[0], 1.0f);
    // An index past the probes is a probe of no light, found all the same.
    for (int index : {1, -1})
    {
        // Index 1 is one past the single probe and -1 lies before it. The value is dirtied again
        // for each index, so the zeros must come from the lookup.
        probe.sh[0] = 5.0f;
        ASSERT_TRUE(m_Settings->GetNonInterpolatedLightProbeInActiveSpace(index, probe)) << index;
        for (float coefficient : probe.sh)
            EXPECT_EQ(coefficient, 0.0f) << index;
    }

    // The realtime GI runtime is absent here: nothing attaches realtime probes or lightmaps.
    EXPECT_EQ(GetIEnlighten(), nullptr);
    EXPECT_EQ(probes->GetRealtimeCoefficients(), nullptr);
    EXPECT_EQ(m_Settings->GetRealtimeLightmapTextureCount(), 0);
}

// The probes all hold the same values, so the result does not depend on which cell is found or on
// the weights in it: baked 0.5 plus realtime 1.0 x scale 0.25 gives 0.75. The lookup by index adds
// the same realtime share.
TEST_F(LightmapSettingsTest, ProbeLookupsInterpolateWithTheIndirectScaleAsRealtimeWeight)
{
    LightProbes* probes = Own(MakeObject<LightProbes>());
    std::vector<Vector3f> positions;
    std::vector<std::array<int, 4> > cells;
    MakeLightProbeBoxLayout(Vector3f(-1, -1, -1), Vector3f(1, 1, 1), positions, cells);
    LightProbes::LightProbeData data;
    ASSERT_TRUE(BakeLightProbeData(positions, cells, data));
    probes->SetLightProbeData(data);
    std::vector<SphericalHarmonicsL2> baked(positions.size());
    for (SphericalHarmonicsL2& p : baked)
    {
        p.SetZero();
        p.sh[0] = 0.5f;
    }
    probes->SetBakedCoefficients(baked.data(), int(baked.size()));
    dynamic_array<SphericalHarmonicsL1> realtime(positions.size(), kMemTempAlloc);
    for (SphericalHarmonicsL1& p : realtime)
    {
        p.SetZero();
        p.sh[0] = 1.0f;
    }
    probes->SetRealtimeCoefficients(&realtime);
    m_Settings->SetLightProbes(probes);
    m_Settings->GetGISettings().m_IndirectOutputScale = 0.25f;

    int hint = -1;
    SphericalHarmonicsL2 probe;
    ASSERT_TRUE(m_Settings->GetInterpolatedLightProbeInActiveSpace(Vector3f(0.2f, 0.1f, -0.3f), hint, probe));
    EXPECT_NEAR(probe.sh[0], 0.5f + 0.25f, 1e-5f);
    EXPECT_GE(hint, 0) << "the cell found is kept as the next hint";
    ASSERT_TRUE(m_Settings->GetNonInterpolatedLightProbeInActiveSpace(3, probe));
    EXPECT_NEAR(probe.sh[0], 0.75f, 1e-5f);
    // The asset was given the address of a local array and lives on until TearDown, so the pointer
    // is taken back before the array goes out of scope.
    probes->SetRealtimeCoefficients(nullptr);
}

namespace
{
    // This layout holds a dynamic-environment flag and no lighting mode. Reading must derive the
    // mode from it: true becomes 0 and false becomes 1.
    struct OldGISettings
    {
        bool realtime;
        bool dynamicEnvironment;
        static const char* GetTypeString() { return "GISettings"; }
        template<class U> void Transfer(U& transfer)
        {
            transfer.SetVersion(1);
            transfer.Transfer(realtime, "m_EnableRealtimeLightmaps");
            transfer.Transfer(dynamicEnvironment, "m_DynamicEnv");
        }
    };

    // Lightmap settings as files of version 1 store them: the legacy workflow.
    struct OldLightmapSettings
    {
        int version = 1;
        bool realtime = true;
        bool dynamicEnvironment = false;
        static const char* GetTypeString() { return "LightmapSettings"; }
        // The values come from locals and members and nothing is read back into the mode, so the
        // struct serves for writing. Fields it leaves out are ones the reader has to settle
        // without the file.
        template<class T> void Transfer(T& transfer)
        {
            transfer.SetVersion(version);
            int mode = 0;
            transfer.Transfer(mode, "m_LightmapsMode");
            OldGISettings gi{ realtime, dynamicEnvironment };
            transfer.Transfer(gi, "m_GISettings");
        }
    };
}

// The stored values differ from the expected ones: mode 0 ends as combined directional and
// realtime true ends as false. The results therefore come from the upgrade and not from plain
// copying.
TEST_F(LightmapSettingsTest, OlderFilesGetDirectionalLightmapsBakedOnlyAndTheirEnvironmentMode)
{
    OldLightmapSettings old;
    ReadOlderLayout(old, *m_Settings);
    EXPECT_EQ(m_Settings->GetLightmapsMode(), LightmapSettings::kDirectionalCombined);
    EXPECT_TRUE(m_Settings->GetGISettings().m_EnableBakedLightmaps);
    EXPECT_FALSE(m_Settings->GetGISettings().m_EnableRealtimeLightmaps) << "the legacy workflow had only baked lightmaps";
    EXPECT_EQ(m_Settings->GetGIWorkflowMode(), LightmapSettings::kGIWorkflowIterative);
    EXPECT_EQ(m_Settings->GetGISettings().m_EnvironmentLightingMode, 1u) << "a static environment";

    // This is read into the same settings, so the lighting mode must change from the 1 of the
    // first read to 0.
    OldLightmapSettings dynamic;
    dynamic.dynamicEnvironment = true;
    ReadOlderLayout(dynamic, *m_Settings);
    EXPECT_EQ(m_Settings->GetGISettings().m_EnvironmentLightingMode, 0u);

    // A workflow switched to legacy at run time is repaired at the next transfer.
    m_Settings->SetGIWorkflowMode(LightmapSettings::kGIWorkflowLegacy);
    m_Settings->GetGISettings().m_EnableRealtimeLightmaps = true;
    // The written bytes are not used. What matters is that writing changes the object itself: the
    // legacy workflow becomes iterative and the realtime flag is cleared.
    WriteObjectStream<false>(*m_Settings);
    EXPECT_EQ(m_Settings->GetGIWorkflowMode(), LightmapSettings::kGIWorkflowIterative);
    EXPECT_FALSE(m_Settings->GetGISettings().m_EnableRealtimeLightmaps);
}

// Each value is first moved off the one Reset restores, so an untouched field would be noticed.
// Reset is no way to empty the scene's lightmaps; ClearLightmaps does that.
TEST_F(LightmapSettingsTest, ResetKeepsLightmapsAndProbesButRestoresModesAndGI)
{
    LightProbes* probes = Own(MakeObject<LightProbes>());
    m_Settings->SetLightProbes(probes);
    m_Settings->SetLightmaps(Lightmaps(2));
    m_Settings->SetLightmapsMode(0);
    m_Settings->SetRuntimeCPUUsage(75);
    m_Settings->GetGISettings().m_BounceScale = 3.0f;
    m_Settings->Reset();
    EXPECT_EQ(m_Settings->GetLightmapsMode(), 1);
    EXPECT_EQ(m_Settings->GetRuntimeCPUUsage(), 25);
    EXPECT_EQ(m_Settings->GetGISettings().m_BounceScale, 1.0f);
    EXPECT_EQ(m_Settings->GetLightmaps().size(), 2u);
    EXPECT_EQ(m_Settings->GetLightProbes(), probes);
    // Addresses are compared, not contents: the global accessors must hand out the object in the
    // manager slot and the GI settings inside it, not copies.
    EXPECT_EQ(&GetLightmapSettings(), m_Settings);
    EXPECT_EQ(&GetGISettings(), &m_Settings->GetGISettings());
}

// The list is shared by the whole process, so the count of two also requires that it was empty
// when the test began. AwakeFromLoad is what lists an enabled group.
TEST(LightProbeGroupTest, EnabledGroupsAreListedOnceInTheOrderTheyWereAdded)
{
    Scene scene;
    LightProbeGroup& first = scene.AddComponent<LightProbeGroup>(scene.Add("first"));
    LightProbeGroup& second = scene.AddComponent<LightProbeGroup>(scene.Add("second"));
    first.AwakeFromLoad(kDefaultAwakeFromLoad);
    second.AwakeFromLoad(kDefaultAwakeFromLoad);
    std::vector<LightProbeGroup*> listed;
    for (LightProbeGroup& group : GetLightProbeGroups())
        listed.push_back(&group);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0], &first);

    // Added again: moved to the end rather than linked twice.
    first.AddToManager();
    EXPECT_EQ(GetLightProbeGroups().size(), 2u);
    // The list now runs second, first, so adding a listed group again changes the order though not
    // the count.
    EXPECT_EQ(&*GetLightProbeGroups().begin(), &second);
    // Disabling already takes the group off the list, so the RemoveFromManager call below meets a
    // group that is not on it.
    first.SetEnabled(false);
    EXPECT_EQ(GetLightProbeGroups().size(), 1u);
    first.RemoveFromManager();
    EXPECT_EQ(GetLightProbeGroups().size(), 1u) << "removing an unlisted group does nothing";
}

// A position is compared with the earlier input, dropped positions included: 0.08 is far enough
// from the kept 0, but it goes because the dropped 0.04 is only 0.04 away. A distance of 0.05 is
// kept, so the limit itself does not count as a duplicate. The third row shows that the earlier
// match need not be the neighbour.
TEST(LightProbeGroupTest, PositionsWithinFiveCentimetresOfAnEarlierOneAreDropped)
{
    struct Case { std::vector<Vector3f> in; size_t kept; };
    const Case kCases[] = {
        { { Vector3f(0, 0, 0), Vector3f(0.04f, 0, 0), Vector3f(0.08f, 0, 0) }, 1 },
        { { Vector3f(0, 0, 0), Vector3f(0.05f, 0, 0) }, 2 },
        { { Vector3f(1, 2, 3), Vector3f(0, 0, 0), Vector3f(1, 2, 3.01f) }, 2 },
        { {}, 0 },
    };
    for (const Case& c : kCases)
    {
        dynamic_array<Vector3f> out(kMemTempAlloc);
        // This leftover entry must be gone afterwards: the function replaces the output instead of
        // appending to it, also when the input is empty.
        out.push_back(Vector3f(9, 9, 9));
        LightProbeUtils::RemoveDuplicateLightProbePositions(c.in.data(), int(c.in.size()), out);
        ASSERT_EQ(out.size(), c.kept) << c.in.size();
        if (!c.in.empty())
        {
            EXPECT_EQ(out[0], c.in[0]) << "the input order is kept";
        }
    }
}
