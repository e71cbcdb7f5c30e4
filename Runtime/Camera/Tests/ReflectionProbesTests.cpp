// Reflection probes and their manager: which probes an object's bounds reach, the blend
// weight of the first, the default reflection where none reaches, anchors, box
// projection, the default texture handed over by the render settings, and the probe
// component's repairs and older stored data.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/ReflectionProbe.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/RendererProbeLookups.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Serialize/Tests/SerializeTestUtilities.h"
#include "Runtime/Testing/GfxDeviceRecording.h"
#include "Runtime/Testing/LightTestScene.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TestGameObjects.h"

namespace
{
    // The class ID and the cast both come from T, so the cast matches the produced object. The
    // object is neither reset nor awakened here; callers do that themselves.
    template<class T> T* NewObjectOf()
    {
        return static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    }

    // The manager under test is global and outlives each test, while the device and the scene
    // objects belong to the fixture. Game objects in m_GameObjects are destroyed together with
    // their components, and m_Assets holds the cubemaps that probes or settings point to. An
    // object from NewObjectOf that ends up in neither list must be destroyed by the test that made
    // it.
    class ReflectionProbesTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            SetGfxDevice(&m_Device);
            ReflectionProbes::InitializeClass();
            // A default texture or intensity left over in the global manager would change the
            // default sample, so each test starts with no texture and intensity 1.
            GetReflectionProbes().SetDefaultTexture(PPtr<Texture>(), 1.0f);
        }
        void TearDown() override
        {
            // Probes are destroyed before the cubemaps they refer to, so no probe outlives its
            // texture.
            for (Orlim::GameObject* gameObject : m_GameObjects)
            {
                gameObject->Deactivate(Orlim::kNormalDeactivate);
                DestroyGameObjectAndComponents(*gameObject);
            }
            for (Object* object : m_Assets)
                DestroySingleObject(object);
            // This drops a default cubemap a test may have handed over, because that cubemap has
            // just been destroyed with the assets.
            GetReflectionProbes().SetDefaultTexture(PPtr<Texture>(), 1.0f);
            SetGfxDevice(nullptr);
        }

        // The object is listed for teardown but not activated; AddProbe activates its own objects,
        // and a plain anchor stays inactive.
        Orlim::GameObject& NewObject(const Vector3f& position)
        {
            Orlim::GameObject& gameObject = NewGameObjectWithTransform();
            gameObject.QueryComponent<Transform>()->SetPosition(position);
            m_GameObjects.push_back(&gameObject);
            return gameObject;
        }

        // An active, enabled cube probe whose box has the given size, with a cubemap of its own.
        ReflectionProbe& AddProbe(const Vector3f& position, const Vector3f& size, int importance = 1)
        {
            Orlim::GameObject& gameObject = NewObject(position);
            ReflectionProbe* probe = NewObjectOf<ReflectionProbe>();
            probe->Reset();
            // The size is the full edge length: (2, 2, 2) at the origin spans -1 to 1 on each
            // axis. Sample takes half sizes instead, so an extent of 0.5 is an object one unit
            // wide.
            probe->SetBoxSize(size);
            probe->SetImportance(importance);
            Cubemap* cubemap = NewObjectOf<Cubemap>();
            cubemap->Reset();
            m_Assets.push_back(cubemap);
            probe->SetBakedTexture(cubemap);
            gameObject.AddComponentInternal(probe);
            gameObject.Activate();
            // Awakening comes last, when the box, importance, texture and active game object are
            // all in place.
            probe->AwakeFromLoad(kDefaultAwakeFromLoad);
            return *probe;
        }

        // The lookup works on the data gathered by UpdateSampleData, so tests call that after
        // adding or changing probes and before sampling. The usage decides whether a partly
        // covered object blends with the default reflection, with a second probe, or not at all.
        ReflectionSample Sample(const Vector3f& center, const Vector3f& extent, int usage, const Transform* anchor = nullptr)
        {
            ReflectionSample sample;
            GetReflectionProbes().GetSample(AABB(center, extent), anchor, usage, sample);
            return sample;
        }

        TextureID TextureOf(const ReflectionProbe& probe) { return probe.GetTexture()->GetTextureID(); }

        GfxDeviceRecording m_Device;
        std::vector<Orlim::GameObject*> m_GameObjects;
        std::vector<Object*> m_Assets;
    };

    // Bitwise comparison treats equal infinities as equal, which the default sample's extents
    // need, and covers each field without naming it.
    bool SameBytes(const ReflectionSample& a, const ReflectionSample& b) { return memcmp(&a, &b, sizeof(a)) == 0; }
}

TEST_F(ReflectionProbesTest, AnObjectOutsideEveryBoxGetsTheDefaultSampleWithWeightOne)
{
    AddProbe(Vector3f(0, 0, 0), Vector3f(2, 2, 2));
    GetReflectionProbes().UpdateSampleData();
    // The object spans x 9.5 to 10.5 while the box ends at x = 1, so no probe reaches it.
    const ReflectionSample sample = Sample(Vector3f(10, 0, 0), Vector3f(0.5f, 0.5f, 0.5f), kReflectionProbeBlendProbes);
    // The stored default carries weight 0, but a lookup that falls back to it reports weight 1.
    // The copy is patched so that the remaining bytes can be compared as a whole.
    ReflectionSample expected = GetReflectionProbes().GetDefaultSample();
    EXPECT_EQ(expected.weight, 0.0f);
    expected.weight = 1.0f;
    EXPECT_TRUE(SameBytes(sample, expected));
    EXPECT_TRUE(std::isinf(sample.slot[0].boxExtent.x)) << "infinite extents, not grown";
    EXPECT_EQ(sample.slot[0].texture, builtintex::GetBlackCubeTextureID()) << "without a default texture";
}

TEST_F(ReflectionProbesTest, HalfTheObjectInOneBoxWeighsHalfBlendedWithTheSkyAndWholeBlendedWithProbes)
{
    ReflectionProbe& probe = AddProbe(Vector3f(0, 0, 0), Vector3f(2, 2, 2));
    GetReflectionProbes().UpdateSampleData();
    // The object spans x 0.5 to 1.5 and the box ends at 1. On y and z it lies wholly inside, so
    // half its volume is covered and the weight is 0.5.
    const Vector3f center(1, 0, 0), extent(0.5f, 0.5f, 0.5f);
    const ReflectionSample withSky = Sample(center, extent, kReflectionProbeBlendProbesAndSkybox);
    EXPECT_NEAR(withSky.weight, 0.5f, 1e-6f);
    EXPECT_EQ(withSky.slot[0].texture, TextureOf(probe));
    EXPECT_TRUE(std::isinf(withSky.slot[1].boxExtent.x)) << "the second slot is the default";
    // Without the sky to take the other half, a single probe receives the whole weight however
    // little of the object it covers.
    EXPECT_EQ(Sample(center, extent, kReflectionProbeBlendProbes).weight, 1.0f);
    EXPECT_EQ(Sample(center, extent, kReflectionProbeSimple).weight, 1.0f);

    // A point: the volume is taken as 0.00001, so a point inside weighs fully.
    EXPECT_NEAR(Sample(Vector3f(0, 0, 0), Vector3f(0, 0, 0), kReflectionProbeBlendProbesAndSkybox).weight, 1.0f, 1e-6f);
    // Touching a face counts, with the smallest influence.
    const ReflectionSample touching = Sample(Vector3f(1.5f, 0, 0), extent, kReflectionProbeBlendProbesAndSkybox);
    EXPECT_EQ(touching.slot[0].texture, TextureOf(probe));
    // The object spans x 1 to 2 and shares only the plane x = 1 with the box. The overlap volume
    // is zero, yet the probe is still found, with the floor value as its weight.
    EXPECT_NEAR(touching.weight, 0.00001f, 1e-9f);
}

TEST_F(ReflectionProbesTest, TwoProbesBlendByOverlapUnlessOneHoldsTheOtherOrMattersMore)
{
    // firstLeads tells whether the probe added first is expected in slot 0, and weight is the
    // share of slot 0. The other slot gets the rest.
    struct Case { const char* what; Vector3f firstAt, firstSize; int firstImportance; Vector3f secondAt, secondSize; int secondImportance;
                  Vector3f objectAt; bool firstLeads; float weight; };
    const Vector3f big(4, 4, 4);
    // The first pair of boxes spans x -3.75 to 0.25 and 0.25 to 4.25, so they split the unit
    // object 0.75 to 0.25. In the other two rows the small box covers 0.5 * 0.5 * 0.5 = 1/8 of it.
    // With equal importance the large box leads with the remaining 7/8; with higher importance the
    // small box leads, but still only with its 1/8.
    const Case kCases[] = {
        // Object [-0.5, 0.5]: 0.75 of it in the box to the left, 0.25 in the one to the right.
        { "equal importance, overlaps 0.75 and 0.25", Vector3f(-1.75f, 0, 0), big, 1, Vector3f(2.25f, 0, 0), big, 1, Vector3f(0, 0, 0), true, 0.75f },
        { "a small box inside a large one", Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f), 1, Vector3f(0, 0, 0), big, 1, Vector3f(0, 0, 0), false, 1.0f - 1.0f / 8.0f },
        { "the small box matters more", Vector3f(0, 0, 0), big, 1, Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f), 2, Vector3f(0, 0, 0), false, 1.0f / 8.0f },
    };
    for (const Case& c : kCases)
    {
        ReflectionProbe& first = AddProbe(c.firstAt, c.firstSize, c.firstImportance);
        ReflectionProbe& second = AddProbe(c.secondAt, c.secondSize, c.secondImportance);
        GetReflectionProbes().UpdateSampleData();
        const ReflectionSample sample = Sample(c.objectAt, Vector3f(0.5f, 0.5f, 0.5f), kReflectionProbeBlendProbes);
        const ReflectionProbe& lead = c.firstLeads ? first : second;
        const ReflectionProbe& other = c.firstLeads ? second : first;
        EXPECT_EQ(sample.slot[0].texture, TextureOf(lead)) << c.what;
        EXPECT_EQ(sample.slot[1].texture, TextureOf(other)) << c.what;
        EXPECT_NEAR(sample.weight, c.weight, 1e-5f) << c.what;
        // Both probes are taken out of the manager so that the next row sees only its own pair.
        // The objects themselves stay until teardown.
        first.SetEnabled(false);
        second.SetEnabled(false);
    }
}

TEST_F(ReflectionProbesTest, AnAnchorCarryingAProbeGivesExactlyThatProbe)
{
    // This probe encloses the object at the origin and has the higher importance, so it would win
    // any lookup that ignored the anchor.
    AddProbe(Vector3f(0, 0, 0), Vector3f(8, 8, 8), 5);
    ReflectionProbe& anchored = AddProbe(Vector3f(50, 0, 0), Vector3f(1, 1, 1));
    Orlim::GameObject& elsewhere = NewObject(Vector3f(50, 0, 0));
    GetReflectionProbes().UpdateSampleData();
    const Transform* anchor = anchored.QueryComponent<Transform>();
    // The object is nowhere near the anchored box at x = 50. The anchor's own probe is still used
    // at full weight, even though this usage would otherwise blend with the sky, and the second
    // slot holds the default with its infinite extents.
    const ReflectionSample sample = Sample(Vector3f(0, 0, 0), Vector3f(1, 1, 1), kReflectionProbeBlendProbesAndSkybox, anchor);
    EXPECT_EQ(sample.slot[0].texture, TextureOf(anchored));
    EXPECT_EQ(sample.weight, 1.0f);
    EXPECT_TRUE(std::isinf(sample.slot[1].boxExtent.x));

    // An anchor without a probe moves the lookup to its position: near the second probe, away from the first.
    const ReflectionSample moved = Sample(Vector3f(0, 0, 0), Vector3f(0.1f, 0.1f, 0.1f), kReflectionProbeBlendProbes,
                                          elsewhere.QueryComponent<Transform>());
    // Moved to x = 50, the object spans 49.9 to 50.1, inside the anchored box from 49.5 to 50.5.
    // The box at the origin ends at x = 4, so its higher importance does not count.
    EXPECT_EQ(moved.slot[0].texture, TextureOf(anchored));

    dynamic_array<ReflectionProbeBlendInfo> closest(kMemTempAlloc);
    // The list for scripts follows the same anchor rule as the sample: one entry, full weight,
    // although the probe at the origin encloses these bounds.
    GetReflectionProbes().GetClosestProbes(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), anchor, kReflectionProbeBlendProbes, closest);
    ASSERT_EQ(closest.size(), 1u);
    EXPECT_EQ(closest[0].probe, &anchored);
    EXPECT_EQ(closest[0].weight, 1.0f);
}

TEST_F(ReflectionProbesTest, ABoxProjectedSlotGrowsToEncloseTheObject)
{
    ReflectionProbe& probe = AddProbe(Vector3f(0, 0, 0), Vector3f(2, 2, 2));
    probe.SetBoxProjection(true);
    GetReflectionProbes().UpdateSampleData();
    const ReflectionSample sample = Sample(Vector3f(1, 0, 0), Vector3f(0.5f, 0.5f, 0.5f), kReflectionProbeBlendProbes);
    EXPECT_EQ(sample.slot[0].boxProjection, 1.0f);
    // The box spans x -1 to 1 and the object 0.5 to 1.5, so only the upper x side moves, to 1.5.
    // That gives centre 0.25 and extent 1.25 on x. On y the object reaches only 0.5, so the side
    // at 1 stays.
    const MinMaxAABB grown(AABB(sample.slot[0].boxCenter, sample.slot[0].boxExtent));
    EXPECT_FLOAT_EQ(grown.GetMax().x, 1.5f);
    EXPECT_FLOAT_EQ(grown.GetMin().x, -1.0f);
    EXPECT_FLOAT_EQ(grown.GetMax().y, 1.0f);
}

TEST_F(ReflectionProbesTest, ClosestProbesForScriptsShareTheWeightBetweenTheFirstTwo)
{
    // The boxes end and begin at x = 0.25, which cuts the unit object into 0.75 and 0.25. The
    // third box starts at x = 29.5.
    AddProbe(Vector3f(-1.75f, 0, 0), Vector3f(4, 4, 4));
    ReflectionProbe& right = AddProbe(Vector3f(2.25f, 0, 0), Vector3f(4, 4, 4));
    AddProbe(Vector3f(30, 0, 0), Vector3f(1, 1, 1));
    GetReflectionProbes().UpdateSampleData();
    dynamic_array<ReflectionProbeBlendInfo> closest(kMemTempAlloc);
    const AABB object(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
    GetReflectionProbes().GetClosestProbes(object, nullptr, kReflectionProbeBlendProbes, closest);
    ASSERT_EQ(closest.size(), 2u) << "the far probe does not reach";
    EXPECT_NEAR(closest[0].weight, 0.75f, 1e-5f);
    EXPECT_NEAR(closest[1].weight, 0.25f, 1e-5f);
    EXPECT_EQ(closest[1].probe, &right);
    // Simple usage still lists both probes but gives the first the whole weight, so a caller must
    // not take a listed probe for a contributing one.
    GetReflectionProbes().GetClosestProbes(object, nullptr, kReflectionProbeSimple, closest);
    EXPECT_EQ(closest[0].weight, 1.0f);
    EXPECT_EQ(closest[1].weight, 0.0f);
    // A refill would return two entries here. The made-up third one therefore shows whether the
    // call cleared or rewrote the list.
    closest.push_back(ReflectionProbeBlendInfo{ nullptr, 3.0f });
    GetReflectionProbes().GetClosestProbes(object, nullptr, kReflectionProbeOff, closest);
    EXPECT_EQ(closest.size(), 3u) << "usage off leaves the list alone";
}

TEST_F(ReflectionProbesTest, RegistrationFollowsEnablingAndRemovalSwapsTheLastIn)
{
    ReflectionProbe& a = AddProbe(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    ReflectionProbe& b = AddProbe(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    ReflectionProbe& c = AddProbe(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    ReflectionProbes& manager = GetReflectionProbes();
    manager.UpdateSampleData();
    // Registered in the order a, b, c, the probes hold the indices 0, 1 and 2.
    EXPECT_EQ(c.GetSampleIndex(), 2);
    a.SetEnabled(false);
    EXPECT_FALSE(manager.IsActiveProbe(&a));
    EXPECT_EQ(a.GetSampleIndex(), -1);
    ASSERT_EQ(manager.GetProbes().size(), 2u);
    // Removing a from index 0 moves the last probe, c, into the gap, while b stays at 1. The order
    // of registration is not kept, so a sample index must not be held across a removal.
    EXPECT_EQ(manager.GetProbes()[0], &c);
    EXPECT_EQ(manager.GetProbes()[1], &b);
    c.SetMode(ReflectionProbe::kModeRealtime);
    EXPECT_EQ(manager.RealtimeReflectionProbeCount(), 1);
    // The sample data follow the probe list, so after this update entry 0 describes c and entry 1
    // describes b. The update has to come after the removal and the mode change for both to show.
    manager.UpdateSampleData();
    EXPECT_EQ(manager.GetCubeData()[0].texture, builtintex::GetBlackCubeTextureID()) << "a realtime probe with no render shows black";
    // Entry 1 belongs to b, a baked probe with a cubemap of its own. Only the clearing can turn it
    // black.
    manager.ClearAllRuntimeReflectionSampleData();
    EXPECT_EQ(manager.GetCubeData()[1].texture, builtintex::GetBlackCubeTextureID());
}

TEST_F(ReflectionProbesTest, TheRenderSettingsHandOverTheDefaultReflectionAndItsIntensityAtOnce)
{
    RenderSettings* settings = NewObjectOf<RenderSettings>();
    settings->Reset();
    Cubemap* custom = NewObjectOf<Cubemap>();
    custom->Reset();
    m_Assets.push_back(custom);
    // Mode 1 selects the custom reflection, mode 0 the one made from the skybox. No
    // UpdateSampleData call follows in this test, because the setters themselves must hand their
    // values to the manager.
    settings->SetDefaultReflectionMode(1);
    settings->SetCustomReflection(custom);
    ReflectionProbes& manager = GetReflectionProbes();
    EXPECT_EQ(manager.GetDefaultTexture(), custom);
    EXPECT_EQ(manager.GetDefaultSample().slot[1].texture, custom->GetTextureID());

    settings->SetReflectionIntensity(0.5f);
    EXPECT_EQ(manager.GetDefaultIntensity(), 0.5f) << "the intensity reaches the probes without another change";

    // Skybox mode without a generated reflection: no default texture.
    settings->SetDefaultReflectionMode(0);
    settings->SetSkyboxMaterial(nullptr);
    // The manager answers with the built-in black cube rather than null when it has no default
    // texture.
    EXPECT_EQ(manager.GetDefaultTexture(), builtintex::GetBlackCube());
    EXPECT_EQ(manager.GetDefaultSample().slot[0].texture, builtintex::GetBlackCubeTextureID());
    // The settings are in neither fixture list, so the test destroys them. The custom cubemap is
    // in m_Assets and goes at teardown.
    DestroySingleObject(settings);
}

TEST_F(ReflectionProbesTest, ARendererWithoutReflectionProbesKeepsTheDefaultSample)
{
    AddProbe(Vector3f(0, 0, 0), Vector3f(4, 4, 4));
    GetReflectionProbes().UpdateSampleData();
    LayerOnlyRenderer renderer;
    ReflectionSample defaultSample;
    // The weight 0.25 marks the sample passed in. A lookup here gives 1, so finding 0.25 in the
    // result proves a plain copy.
    defaultSample.weight = 0.25f;
    ReflectionSample sample;
    renderer.SetReflectionProbeUsage(kReflectionProbeOff);
    GetReflectionSample(renderer, AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), defaultSample, sample);
    EXPECT_TRUE(SameBytes(sample, defaultSample));
    renderer.SetReflectionProbeUsage(kReflectionProbeBlendProbes);
    GetReflectionSample(renderer, AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), defaultSample, sample);
    EXPECT_EQ(sample.weight, 1.0f);
    // Finite extents show that slot 0 holds the probe's box and not the default, whose extents are
    // infinite.
    EXPECT_FALSE(std::isinf(sample.slot[0].boxExtent.x));
}

namespace
{
    // The stored form of a version 1 probe. The type string and field names must match those
    // ReflectionProbe reads, because they decide which value lands where. The values need work on
    // purpose: resolution 1 is too small, the far plane lies before the near one, and the
    // intensity is still linear.
    struct OldReflectionProbe
    {
        float intensity = 0.5f;
        int resolution = 1;
        float nearClip = 5.0f, farClip = 2.0f;
        static const char* GetTypeString() { return "ReflectionProbe"; }
        template<class T> void Transfer(T& transfer)
        {
            transfer.SetVersion(1);
            transfer.Transfer(resolution, "m_Resolution");
            transfer.Transfer(nearClip, "m_NearClip");
            transfer.Transfer(farClip, "m_FarClip");
            transfer.Transfer(intensity, "m_IntensityMultiplier");
        }
    };
}

TEST_F(ReflectionProbesTest, StoredProbesAreRepairedAndOlderIntensitiesConverted)
{
    // The expectation is declared before the bad mode is set further down, so the error does not
    // count as an unexpected one.
    ExpectLogged provoked1(LogType_Error, "Unknown probe mode: 7");
    ReflectionProbe* probe = NewObjectOf<ReflectionProbe>();
    probe->Reset();
    OldReflectionProbe old;
    ReadOlderLayout(old, *probe);
    probe->CheckConsistency();
    // The linear 0.5 becomes its gamma value: 1.055 * 0.5^(1/2.4) - 0.055 is about 0.735.
    EXPECT_NEAR(probe->GetIntensity(), 0.735f, 0.001f);
    EXPECT_EQ(probe->GetResolution(), 2);
    // The stored far plane of 2 lies before the near plane of 5, so it is moved just past it. The
    // gap is tiny but still representable in a float near 5, which keeps the two planes distinct.
    EXPECT_FLOAT_EQ(probe->GetFarClip(), 5.0f + 0.00001f);

    const Bytes stored = WriteObjectStream<false>(*probe);
    ReflectionProbe* read = NewObjectOf<ReflectionProbe>();
    ReadObjectStream<false>(*read, stored);
    EXPECT_EQ(read->GetResolution(), 2);
    // The old layout holds neither a box size nor a culling mask, so these are the probe's own
    // defaults, carried through the write and read.
    EXPECT_EQ(read->GetBoxSize(), Vector3f(10, 10, 10));
    EXPECT_EQ(read->GetCullingMask(), 0xFFFFFFFFu);
    const Bytes again = WriteObjectStream<false>(*read);
    // The sizes are compared first because std::equal takes its length from the first range and
    // would read past the end of a shorter second one.
    EXPECT_TRUE(again.size() == stored.size() && std::equal(again.begin(), again.end(), stored.begin())) << "a byte-identical round trip";

    {
        // The inner scope limits the capture to these two calls. Together they must log exactly
        // one message, and the unknown mode yields no texture.
        TestLogCapture log;
        read->SetMode(7);
        EXPECT_EQ(read->GetTexture(), nullptr);
        ASSERT_EQ(log.Messages().size(), 1u);
        EXPECT_EQ(log.Messages()[0], "Unknown probe mode: 7");
    }
    DestroySingleObject(read);
    DestroySingleObject(probe);
}

TEST_F(ReflectionProbesTest, ARealtimeProbeDropsHDRWhereTheDeviceCannotRenderIt)
{
    // The capabilities are global and the loop overwrites one entry, so the whole struct is copied
    // here and restored at the end.
    const GraphicsCaps caps = gGraphicsCaps;
    const int format = m_Device.GetDefaultHDRRTFormat();
    for (bool supported : { true, false })
    {
        gGraphicsCaps.supportsRenderTextureFormat[format] = supported;
        // Each pass needs a fresh probe, because awakening on a device without support turns its
        // HDR flag off for good. The supported pass shows that the flag is on after Reset.
        ReflectionProbe* probe = NewObjectOf<ReflectionProbe>();
        probe->Reset();
        probe->SetMode(ReflectionProbe::kModeRealtime);
        TestLogCapture log;
        probe->AwakeFromLoad(kDefaultAwakeFromLoad);
        EXPECT_EQ(probe->GetHDR(), supported);
        EXPECT_EQ(log.Messages().size(), supported ? 0u : 1u);
        // EXPECT_EQ does not stop the test, so the list may still be empty here, and indexing it
        // would then be undefined.
        if (!supported && !log.Messages().empty())
        {
            EXPECT_EQ(log.Messages()[0], "HDR Render Texture not supported, disabling HDR on reflection probe.");
        }
        DestroySingleObject(probe);
    }
    gGraphicsCaps = caps;
}

TEST_F(ReflectionProbesTest, ARealtimeProbeMarkedDirtyOrGivenABakedTextureRendersAgainOnce)
{
    Orlim::GameObject& gameObject = NewObject(Vector3f(0, 0, 0));
    ReflectionProbe* probe = NewObjectOf<ReflectionProbe>();
    probe->Reset();
    probe->SetMode(ReflectionProbe::kModeRealtime);
    // With scripted refresh, activation queues no render of its own. The count therefore starts at
    // 0, and each later job can be put down to a call below.
    probe->SetRefreshMode(ReflectionProbe::kRefreshViaScripting);
    gameObject.AddComponentInternal(probe);
    gameObject.Activate();
    probe->AwakeFromLoad(kDefaultAwakeFromLoad);
    ReflectionProbes& manager = GetReflectionProbes();
    ASSERT_TRUE(manager.IsActiveProbe(probe));
    ASSERT_EQ(manager.GetPendingJobCount(), 0) << "refreshed by scripts only: nothing yet";

    probe->SetProbeDirty();
    EXPECT_TRUE(manager.HasFullRefreshQueued(probe));
    EXPECT_EQ(manager.GetPendingJobCount(), 1);
    Cubemap* cubemap = NewObjectOf<Cubemap>();
    cubemap->Reset();
    m_Assets.push_back(cubemap);
    // Each of these setters asks for a new render, but requests made while a full refresh is
    // waiting merge into it, so the count stays at 1.
    probe->SetBakedTexture(cubemap);
    probe->SetCustomBakedTexture(cubemap);
    EXPECT_EQ(manager.GetPendingJobCount(), 1) << "one full refresh already waits";

    // A baked probe has nothing to render.
    ReflectionProbe& baked = AddProbe(Vector3f(5, 0, 0), Vector3f(2, 2, 2));
    // The realtime probe's job is still waiting, so the baked probe is checked against the count
    // before its calls and not against zero.
    const int pending = manager.GetPendingJobCount();
    baked.SetProbeDirty();
    baked.SetBakedTexture(cubemap);
    EXPECT_EQ(manager.GetPendingJobCount(), pending);
    EXPECT_FALSE(manager.HasFullRefreshQueued(&baked));
}
