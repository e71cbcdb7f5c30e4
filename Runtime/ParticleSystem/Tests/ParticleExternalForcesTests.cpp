// Wind zones pushing particles: the per-frame snapshot of the zones, each zone kind's
// push in a step, and a playing system in a directional wind.
#include <gtest/gtest.h>
#include <cmath>
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/Tests/ParticleSystemTestWorld.h"
#include "Runtime/Terrain/WindZone.h"

namespace
{
    // Expected velocities are written as strength times this step, so strength 2 over one step
    // gains 0.2.
    const float kStep = 0.1f;
    // Both sin 45° and cos 45°: the y and w parts of a quaternion that turns 90° about y.
    const float kHalfSqrt2 = 0.70710678f;

    void ExpectVector(const Vector3f& actual, const Vector3f& expected, const char* what)
    {
        EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
        EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
        EXPECT_NEAR(actual.z, expected.z, 1e-5f) << what;
    }

    // Resting particles at the given positions, and a state whose bounds hold them.
    struct StepFixture
    {
        ParticleSystemReadOnlyState roState;
        ParticleSystemState state;
        ParticleSystemParticles ps;
        ParticleSystemWindZone zone;

        explicit StepFixture(std::initializer_list<Vector3f> positions)
        {
            ps.array_resize(positions.size());
            size_t i = 0;
            for (const Vector3f& p : positions)
            {
                ps.position[i] = p;
                ps.velocity[i] = Vector3f::zero;
                ++i;
            }
            // The bounds reach from x = -1 to 3, enough for the particles placed at 0, 1 and 2. A
            // sphere at x = 40 with radius 5 begins at 35 and so misses them.
            state.minMaxAABB = MinMaxAABB(Vector3f(-1, -1, -1), Vector3f(3, 1, 1));
            roState.moveWithTransform = false;
            // The state only borrows the fixture's zone by address, so a test may assign f.zone
            // after construction and Step still reads the new values.
            state.windZones = &zone;
            state.windZoneCount = 1;
        }
        // Members are destroyed in reverse order, zone before state, so the borrowed pointer is
        // dropped first and the state never enters its own destructor holding it.
        ~StepFixture() { state.windZones = nullptr; }

        void Step(float multiplier = 1.0f)
        {
            ExternalForcesModule module;
            module.SetMultiplier(multiplier);
            module.Update(roState, state, ps, 0, ps.array_size(), kStep);
        }
    };

    TEST(ExternalForcesModule, EachZoneKindPushesAsItShould)
    {
        struct Case
        {
            const char* what;
            int mode;
            Vector3f position;
            float radius, strength, multiplier;
            Vector3f particle, expected;
        };
        // A directional zone ignores distance: the one at x = 50 still gives the full 2 · dt. In a
        // sphere of radius 2, a particle at distance 1 has k = 0.5 and gets 0.75 of the strength,
        // while at distance 2 k is 1 and the push fades to 0. At the centre there is no direction
        // to pull in, so the velocity has to stay zero rather than become NaN.
        const Case kCases[] = {
            { "directional", 0, Vector3f(50, 0, 0), 0, 2, 1, Vector3f(0, 0, 0), Vector3f(0, 0, 2 * kStep) },
            { "multiplier 0", 0, Vector3f(0, 0, 0), 0, 2, 0, Vector3f(0, 0, 0), Vector3f(0, 0, 0) },
            // k = 0.5: s · (1 − 0.25) · dt towards the centre.
            { "spherical pull", 1, Vector3f(0, 0, 0), 2, 1, 1, Vector3f(1, 0, 0), Vector3f(-0.75f * kStep, 0, 0) },
            { "negative strength pushes out", 1, Vector3f(0, 0, 0), 2, -1, 1, Vector3f(1, 0, 0), Vector3f(0.75f * kStep, 0, 0) },
            { "at the radius", 1, Vector3f(0, 0, 0), 2, 1, 1, Vector3f(2, 0, 0), Vector3f(0, 0, 0) },
            { "at the centre", 1, Vector3f(0, 0, 0), 2, 1, 1, Vector3f(0, 0, 0), Vector3f(0, 0, 0) },
            { "sphere misses the bounds", 1, Vector3f(40, 0, 0), 5, 1, 1, Vector3f(0, 0, 0), Vector3f(0, 0, 0) },
            { "another mode", 2, Vector3f(0, 0, 0), 2, 1, 1, Vector3f(1, 0, 0), Vector3f(0, 0, 0) },
        };
        for (const Case& c : kCases)
        {
            StepFixture f{ c.particle };
            f.zone = ParticleSystemWindZone{ c.position, Vector3f(0, 0, 1), c.mode, c.radius, c.strength };
            f.Step(c.multiplier);
            ExpectVector(f.ps.velocity[0], c.expected, c.what);
        }
    }

    TEST(ExternalForcesModule, InLocalSpaceTheWorldDirectionIsCarriedIntoTheSystem)
    {
        StepFixture f{ Vector3f(0, 0, 0) };
        // Particles now live in the system's own space, so the world wind has to go through the
        // inverse of localToWorld.
        f.roState.moveWithTransform = true;
        // The emitter turned 90° about y: world +z is local −x.
        Matrix4x4f turned;
        // The translation of 5 must leave no trace in the result, because a wind direction is
        // turned but not moved.
        turned.SetTRS(Vector3f(5, 0, 0), Quaternionf(0, kHalfSqrt2, 0, kHalfSqrt2), Vector3f(1, 1, 1));
        f.state.localToWorld = turned;
        f.zone = ParticleSystemWindZone{ Vector3f(0, 0, 0), Vector3f(0, 0, 1), 0, 0, 1 };
        f.Step();
        ExpectVector(f.ps.velocity[0], Vector3f(-kStep, 0, 0), "world +z seen from the turned system");
    }

    class ExternalForcesWorldTest : public ::testing::Test
    {
    protected:
        // This body runs before m_World is destroyed, so the zones go while the world still
        // exists. They are looked up by instance ID, which skips an object that is already gone
        // instead of touching a stale pointer.
        ~ExternalForcesWorldTest() override
        {
            for (int id : m_Zones)
                if (Object* gameObject = Object::IDToPointer(id))
                    DestroyObjectHighLevel(gameObject);
        }

        WindZone& NewZone(WindZone::WindZoneMode mode, const Vector3f& position, const Vector3f& scale = Vector3f(1, 1, 1))
        {
            Orlim::GameObject& gameObject = m_World.MakeObject(position);
            static_cast<Transform*>(gameObject.QueryComponentTransform())->SetLocalScale(scale);
            WindZone& zone = *static_cast<WindZone*>(AddComponent(gameObject, "WindZone"));
            zone.SetMode(mode);
            // The ID recorded is the game object's, since destroying that takes the zone component
            // with it.
            m_Zones.push_back(gameObject.GetInstanceID());
            return zone;
        }

        ParticleSystemTestWorld m_World;
        std::vector<int> m_Zones;
    };

    TEST_F(ExternalForcesWorldTest, TheSnapshotTakesEveryZoneWithItsPulsedStrength)
    {
        // Zones are expected in the snapshot in the order they were made, so index 0 is this one
        // and index 1 the sphere.
        WindZone& pulsing = NewZone(WindZone::kDirectional, Vector3f(1, 2, 3), Vector3f(2, 2, 2));
        pulsing.SetWindMain(3.0f);
        pulsing.SetWindPulseFrequency(0.25f);
        WindZone& sphere = NewZone(WindZone::kSpherical, Vector3f(-4, 0, 0));
        sphere.SetRadius(6.0f);

        ExternalForcesModule module;
        ParticleSystemReadOnlyState roState;
        ParticleSystemState state;
        module.AllocateAndCache(roState, state);
        ASSERT_EQ(state.windZoneCount, 2u);
        // No frame runs between the snapshot and this line, so both see the same level time.
        const float omega = 0.25f * float(m_World.Time().GetTimeSinceLevelLoad()) * 3.14159265f;
        // Main wind 3 is scaled by 1 plus the pulse magnitude 0.5 times a near average of three
        // cosines. At time 0 all cosines are 1, which gives 3 · 1.4995 = 4.4985.
        const float pulse = 1.0f + 0.5f * 0.333f * (std::cos(0.375f * omega) + std::cos(omega) + std::cos(0.05f * omega));
        EXPECT_NEAR(state.windZones[0].strength, 3.0f * pulse, 1e-5f);
        ExpectVector(state.windZones[0].position, Vector3f(1, 2, 3), "position");
        ExpectVector(state.windZones[0].direction, Vector3f(0, 0, 2), "the forward axis keeps the zone's scale");
        EXPECT_EQ(state.windZones[1].mode, 1);
        EXPECT_EQ(state.windZones[1].radius, 6.0f);
        // Pairs with AllocateAndCache and must leave both the pointer and the count reset.
        ExternalForcesModule::FreeCache(state);
        EXPECT_EQ(state.windZones, nullptr);
        EXPECT_EQ(state.windZoneCount, 0u);
    }

    TEST_F(ExternalForcesWorldTest, AParticleInADirectionalWindGainsItsSpeedEveryFrame)
    {
        WindZone& wind = NewZone(WindZone::kDirectional, Vector3f(0, 0, 0));
        wind.SetWindMain(2.0f);
        // Without the pulse the strength is exactly 2 in every frame, which makes the expected
        // speed a plain sum.
        wind.SetWindPulseMagnitude(0.0f);
        ParticleSystem& system = m_World.MakeSystem();
        // Shape, start speed and gravity are all switched off so that the wind is the sole source
        // of velocity. The lifetime of 100 keeps the particle alive through all six frames.
        system.GetShapeModule().SetEnabled(false);
        system.SetEmissionRate(0.0f);
        system.SetStartSpeed(0.0f);
        system.SetGravityModifier(0.0f);
        system.SetStartLifeTime(100.0f);
        system.GetExternalForcesModule().SetEnabled(true);
        system.Play();
        system.Emit(1);
        ASSERT_EQ(system.GetParticles().array_size(), 1u);

        const float dt = 0.02f;
        for (int frame = 1; frame <= 5; ++frame)
        {
            m_World.Frame(dt);
            // The jobs have to be finished before the particle arrays are read.
            system.SyncJobs();
            // Each frame adds 2 · 0.02 = 0.04, so the speed is 0.2 after the fifth.
            EXPECT_NEAR(system.GetParticles().velocity[0].z, 2.0f * dt * frame, 1e-5f) << frame;
        }

        // The wind acts as a force: taking it away stops the gain but keeps the 0.2 already
        // reached.
        wind.SetWindMain(0.0f);
        m_World.Frame(dt);
        system.SyncJobs();
        EXPECT_NEAR(system.GetParticles().velocity[0].z, 2.0f * dt * 5, 1e-5f) << "no wind, no more speed";
        system.Stop();
        system.Clear();
    }
}
