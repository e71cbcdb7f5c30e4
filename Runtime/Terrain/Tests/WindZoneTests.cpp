// Wind zones, their list and their forces; the tree wind manager's global and local
// winds and the shader properties it fills.
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Serialize/Tests/SerializeTestUtilities.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Terrain/SpeedTreeWindAsset.h"
#include "Runtime/Terrain/SpeedTreeWindManager.h"
#include "Runtime/Terrain/Tests/TerrainTestSupport.h"
#include "Runtime/Terrain/WindZone.h"

namespace
{
    // Comes to 1.4995. This is the strength expected at time 0 from a directional zone left at its
    // defaults; with the pulse magnitude set to 0 the strength is a plain 1.
    const float kPulseAtPhaseZero = 1.0f + 3.0f * 0.333f * 0.5f;

    // Makes zones and wind assets that m_Objects keeps. Zones enter a list shared by the whole
    // process, so a test holds its scene as a local and the zones do not outlast it.
    class WindScene
    {
    public:
        // Sets just the mode and the position; the other settings stay at the component's
        // defaults, on which several expected values rest.
        WindZone& NewZone(const char* name, WindZone::WindZoneMode mode, const Vector3f& position = Vector3f(0, 0, 0))
        {
            Orlim::GameObject& gameObject = m_Objects.NewGameObject(name);
            static_cast<Transform*>(gameObject.QueryComponentTransform())->SetPosition(position);
            WindZone& zone = *static_cast<WindZone*>(AddComponent(gameObject, "WindZone"));
            zone.SetMode(mode);
            return zone;
        }
        SpeedTreeWindAsset& NewAsset()
        {
            SpeedTreeWindAsset* asset = static_cast<SpeedTreeWindAsset*>(
                Object::Produce(SpeedTreeWindAsset::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
            asset->Reset();
            // Made by hand, the asset has to be reset and woken before its wind can be used.
            asset->AwakeFromLoad(kDefaultAwakeFromLoad);
            m_Objects.Keep(asset);
            return *asset;
        }
        TerrainTestObjects& Objects() { return m_Objects; }

    private:
        TerrainTestObjects m_Objects;
    };

    Transform& TransformOf(WindZone& zone)
    {
        return *static_cast<Transform*>(zone.GetGameObject().QueryComponentTransform());
    }

    // Walks the list to its end and returns the last zone, or null if the list is empty.
    WindZone* LastListedZone()
    {
        WindZone* last = nullptr;
        for (WindZone& zone : WindManager::GetInstance().GetList())
            last = &zone;
        return last;
    }

    void ExpectVector4(const Vector4f& actual, const Vector4f& expected, const char* what)
    {
        EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
        EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
        EXPECT_NEAR(actual.z, expected.z, 1e-5f) << what;
        EXPECT_NEAR(actual.w, expected.w, 1e-5f) << what;
    }

    TEST(WindZoneTest, ForcesOfEachKindOfZone)
    {
        WindScene scene;
        // Centre and half size: the box reaches from -2 to 2 in height, so three quarters up is -2
        // + 0.75 × 4 = 1.
        const AABB atOrigin(Vector3f(0, 0, 0), Vector3f(1, 2, 1));
        WindZone& directional = scene.NewZone("Directional", WindZone::kDirectional);
        // An unrotated directional zone blows along +z. The fourth component is the turbulence,
        // which here has the same strength.
        ExpectVector4(directional.ComputeWindForce(atOrigin, 0.0f), Vector4f(0, 0, kPulseAtPhaseZero, kPulseAtPhaseZero), "directional");

        WindZone& inside = scene.NewZone("Inside", WindZone::kSpherical, Vector3f(0, 0, 0));
        inside.SetWindPulseMagnitude(0.0f);
        // Aimed three quarters up the box: (0, 1, 0) from the origin.
        ExpectVector4(inside.ComputeWindForce(atOrigin, 0.0f), Vector4f(0, 1, 0, 1), "spherical, inside the box");

        WindZone& far = scene.NewZone("Far", WindZone::kSpherical, Vector3f(100, 0, 0));
        // The sevens are a marker: a zone out of reach returns false and must leave the caller's
        // vector as it was.
        Vector4f untouched(7, 7, 7, 7);
        EXPECT_FALSE(far.ComputeWindVector(atOrigin, untouched));
        EXPECT_EQ(untouched.x, 7.0f);
        ExpectVector4(far.ComputeWindForce(atOrigin, 0.0f), Vector4f(0, 0, 0, 0), "beyond the radius");

        WindZone& pointlike = scene.NewZone("Radius zero", WindZone::kSpherical, Vector3f(0, 0, 0));
        // The zone's centre lies within the box, yet a radius of 0 reaches nothing and gives no
        // force.
        pointlike.SetRadius(0.0f);
        ExpectVector4(pointlike.ComputeWindForce(atOrigin, 0.0f), Vector4f(0, 0, 0, 0), "radius 0 inside the box");

        // A zone sitting on the aim point has no direction: no force, and no NaN.
        WindZone& onAim = scene.NewZone("On the aim point", WindZone::kSpherical, Vector3f(0, 1, 0));
        // The way from the zone to the aim point has length 0 here, and normalizing it would
        // divide 0 by 0. The turbulence may have a value, but it must be a number.
        const Vector4f force = onAim.ComputeWindForce(atOrigin, 0.0f);
        EXPECT_EQ(force.x, 0.0f);
        EXPECT_EQ(force.y, 0.0f);
        EXPECT_EQ(force.z, 0.0f);
        EXPECT_FALSE(std::isnan(force.w));
    }

    TEST(WindZoneTest, TheListFollowsEnablingOrderAndSumsEveryZone)
    {
        WindScene scene;
        WindManager& manager = WindManager::GetInstance();
        // Other zones may already be listed in the process, so the counts are compared with this
        // one.
        const size_t before = manager.GetList().size();
        WindZone& a = scene.NewZone("A", WindZone::kDirectional);
        WindZone& b = scene.NewZone("B", WindZone::kDirectional);
        TransformOf(b).SetPosition(Vector3f(5, 0, 0));
        ASSERT_EQ(manager.GetList().size(), before + 2);

        // Disabling takes the zone off the list and enabling appends it, so A, listed ahead of B
        // until now, ends up behind it.
        a.SetEnabled(false);
        EXPECT_FALSE(a.IsListed());
        a.SetEnabled(true);
        EXPECT_EQ(LastListedZone(), &a) << "enabled again: last";

        const AABB box(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
        const Vector4f sum = manager.ComputeWindForce(box);
        // The manager's call takes no time, so the single zones are given the level's time to be
        // comparable with its sum.
        const float t = float(GetTimeManager().GetTimeSinceLevelLoad());
        const Vector4f expected = a.ComputeWindForce(box, t) + b.ComputeWindForce(box, t);
        ExpectVector4(sum, expected, "component by component, turbulence too");

        // Destroying the game object must unlink its zone; B alone is left of the two.
        scene.Objects().Destroy(&a.GetGameObject());
        EXPECT_EQ(manager.GetList().size(), before + 1);
    }

    TEST(WindZoneStoredForm, FieldsInOrderAndAbsentOnesKeepTheirDefaults)
    {
        WindScene scene;
        WindZone& zone = scene.NewZone("Stored", WindZone::kSpherical);
        zone.SetRadius(3.0f);
        zone.SetWindPulseFrequency(0.5f);
        TypeTree tree;
        GenerateTypeTree(zone, tree, 0);
        std::vector<std::string> names;
        for (TypeTreeIterator it = tree.Root().Children(); !it.IsNull(); it = it.Next())
            names.push_back(it.Name());
        // Guards the step back by six from the end. Only that tail is compared, as any names ahead
        // of it are not the zone's own six fields.
        ASSERT_GE(names.size(), 6u);
        const std::vector<std::string> tail(names.end() - 6, names.end());
        EXPECT_EQ(tail, (std::vector<std::string>{ "m_Mode", "m_Radius", "m_WindMain", "m_WindTurbulence", "m_WindPulseMagnitude",
                                                   "m_WindPulseFrequency" }));
        // Written and read with the same byte swapping flag; the two template arguments have to
        // agree.
        const Bytes swapped = WriteObjectStream<true>(zone);
        // Starts with the other mode, so a spherical result can only have come from the stream.
        WindZone& read = scene.NewZone("Read", WindZone::kDirectional);
        ReadObjectStream<true>(read, swapped);
        EXPECT_EQ(read.GetMode(), WindZone::kSpherical);
        EXPECT_EQ(read.GetRadius(), 3.0f);
        EXPECT_EQ(read.GetWindPulseFrequency(), 0.5f);
        // Never set on either zone, so this is the default of 1 after the round trip.
        EXPECT_EQ(read.GetWindMain(), 1.0f);
    }

    // The manager's clock and the global wind vector it caches per update.
    class TreeWindTest : public ::testing::Test
    {
    protected:
        SpeedTreeWindManager& manager = *SpeedTreeWindManager::GetInstance();
        // A new frame time, so the global wind vector is not the one cached before this test.
        void SetUp() override { Frame(0.01f); }
        // Moves the shared manager on from its current time, so time keeps rising from test to
        // test. Each call with a positive step counts as a new frame.
        void Frame(float dt) { manager.Update(manager.GetCurrentTime() + dt); }
    };

    TEST_F(TreeWindTest, WithoutZonesNothingBlowsAndTheBlockSaysSo)
    {
        WindScene scene;
        SpeedTreeWindAsset& asset = scene.NewAsset();
        SpeedTreeLocalWind* slot = nullptr;
        SpeedTreeWindTimes times;
        // Gives one clock a value beforehand, so that the reset to 0 can be seen.
        times.values[3] = 5.0f;
        const AABB bounds(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
        EXPECT_EQ(manager.GetCachedGlobalWindVector(), Vector3f(0, 0, 0));
        // Null means no wind at all; the slot for a local wind stays empty too.
        EXPECT_EQ(manager.TickWind(times, slot, bounds, &asset), nullptr);
        EXPECT_EQ(times.values[3], 0.0f) << "the clocks are reset";

        MaterialPropertyBlock block;
        // Without a wind the block is still written at full size: 1 + 15 × 4 = 61 floats, all
        // zero, so the shader finds each property and reads the wind as off.
        SpeedTreeWindManager::FillWindProperties(block, false, false, nullptr, times);
        ASSERT_EQ(block.GetBufferSize(), 61u) << "244 bytes: the flag and fifteen vectors";
        for (size_t i = 0; i < block.GetBufferSize(); ++i)
            EXPECT_EQ(block.GetBufferBegin()[i], 0.0f) << i;
        EXPECT_EQ(*block.FindFloat(Techne::FastPropertyName("_WindEnabled")), 0.0f);
    }

    TEST_F(TreeWindTest, ADirectionalZoneBlowsTheGlobalWindToItsTargetAndRendersIt)
    {
        WindScene scene;
        SpeedTreeWindAsset& asset = scene.NewAsset();
        WindZone& zone = scene.NewZone("Wind", WindZone::kDirectional);
        zone.SetWindMain(2.0f);
        // Without the pulse the force is constant, and the wind can settle on its target.
        zone.SetWindPulseMagnitude(0.0f);
        SpeedTreeLocalWind* slot = nullptr;
        SpeedTreeWindTimes times;
        const AABB bounds(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
        SpeedTreeWind* wind = nullptr;
        // As a renderer would: ask each frame, and the next update advances what was asked for.
        for (int frame = 0; frame < 10 * 60; ++frame)
        {
            wind = manager.TickWind(times, slot, bounds, &asset);
            Frame(1.0f / 60.0f);
        }
        ASSERT_EQ(wind, &asset.GetWind()) << "shared, not local";
        EXPECT_EQ(slot, nullptr);
        // The first three entries are the direction and the fourth is the strength. The table
        // holds it at 1 while the target keeps the full 2.
        const float* t = wind->GetShaderTable();
        EXPECT_NEAR(t[0], 0.0f, 1e-6f);
        EXPECT_NEAR(t[1], 0.0f, 1e-6f);
        EXPECT_NEAR(t[2], 1.0f, 1e-6f);
        EXPECT_EQ(t[3], 1.0f) << "strength 2 is clamped in the table";
        EXPECT_EQ(wind->GetTargetStrength(), 2.0f);

        MaterialPropertyBlock full, globalOnly;
        SpeedTreeWindManager::FillWindProperties(full, false, false, wind, times);
        EXPECT_EQ(*full.FindFloat(Techne::FastPropertyName("_WindEnabled")), 1.0f);
        const Vector4f* vector = full.FindVector(Techne::FastPropertyName("_ST_WindVector"));
        ASSERT_NE(vector, nullptr);
        EXPECT_NEAR(vector->z, 1.0f, 1e-6f);
        EXPECT_EQ(full.FindVector(Techne::FastPropertyName("_ST_WindGlobal"))->x, times.Clocks()[0]) << "the renderer's own clock";

        SpeedTreeWindManager::FillGlobalWindOnlyPropertiesFrom(globalOnly, full);
        // 13 floats are the flag and three vectors, 1 + 3 × 4. The clock in the global vector is
        // not taken over and reads 0.
        EXPECT_EQ(globalOnly.GetBufferSize(), 13u);
        EXPECT_EQ(globalOnly.FindVector(Techne::FastPropertyName("_ST_WindGlobal"))->x, 0.0f);
        MaterialPropertyBlock recomputed;
        recomputed = globalOnly;
        EXPECT_EQ(recomputed.ComputeHash(), globalOnly.GetHash()) << "the copied block's hash is its own";
    }

    TEST_F(TreeWindTest, TheClocksAdvanceOncePerUpdate)
    {
        WindScene scene;
        SpeedTreeWindAsset& asset = scene.NewAsset();
        // Rates of 1 make the first clock move visibly with time, which the comparisons below
        // depend on.
        for (float& rate : asset.GetWind().GetParams().m_afOscillation[0])
            rate = 1.0f;
        scene.NewZone("Wind", WindZone::kDirectional);
        SpeedTreeLocalWind* slot = nullptr;
        SpeedTreeWindTimes times;
        const AABB bounds(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
        for (int frame = 0; frame < 3; ++frame)
        {
            manager.TickWind(times, slot, bounds, &asset);
            Frame(0.5f);
        }
        // The last Frame has run but nobody has asked since, so the next ask moves the clock and
        // one more in the same frame must not.
        const float once = times.Clocks()[0];
        manager.TickWind(times, slot, bounds, &asset);
        const float twice = times.Clocks()[0];
        manager.TickWind(times, slot, bounds, &asset);
        EXPECT_GT(twice, once);
        EXPECT_EQ(times.Clocks()[0], twice) << "two asks in one frame move the clocks once";
    }

    TEST_F(TreeWindTest, ASphericalZoneGivesALocalWindThatSettlesBackIntoTheGlobalOne)
    {
        WindScene scene;
        SpeedTreeWindAsset& asset = scene.NewAsset();
        WindZone& directional = scene.NewZone("Global", WindZone::kDirectional);
        directional.SetWindPulseMagnitude(0.0f);
        WindZone& gust = scene.NewZone("Local", WindZone::kSpherical, Vector3f(0, 0, -5));
        // The gust is about 5 away from the box, well within a radius of 10.
        gust.SetRadius(10.0f);
        SpeedTreeLocalWind* slot = nullptr;
        SpeedTreeWindTimes times;
        const AABB bounds(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
        const size_t localsBefore = manager.GetLocalWindCount();

        for (int frame = 0; frame < 4; ++frame)
        {
            manager.TickWind(times, slot, bounds, &asset);
            Frame(0.1f);
        }
        ASSERT_NE(slot, nullptr);
        EXPECT_EQ(manager.GetLocalWindCount(), localsBefore + 1);
        // The aim point is (0, 0.5, 0), so the gust points along (0, 0.5, 5). Its unit vector
        // added to the global (0, 0, 1) has a length of about 1.9975. The gust keeps its default
        // pulse, which does not show in the target strength.
        EXPECT_NEAR(slot->wind.GetTargetStrength(), Magnitude(Vector3f(0, 0, 1) + Normalize(Vector3f(0, 0.5f, 5))), 1e-5f);

        // The tree leaves the zone: its wind turns back and is dropped once it matches the global wind.
        gust.SetEnabled(false);
        // At most 200 frames of 0.1, or 20 seconds. The loop ends early once TickWind has cleared
        // the slot, which it receives by reference.
        for (int frame = 0; frame < 20 * 10 && slot != nullptr; ++frame)
        {
            manager.TickWind(times, slot, bounds, &asset);
            Frame(0.1f);
        }
        EXPECT_EQ(slot, nullptr);
        EXPECT_EQ(manager.GetLocalWindCount(), localsBefore);
        // Deleting a null local wind must be accepted, as a tree without one has a null slot.
        manager.DeleteLocalWind(nullptr);
    }
}
