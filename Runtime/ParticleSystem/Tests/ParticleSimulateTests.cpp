// Jumps in time: prewarm, Simulate with and without restart, and culling while the
// renderer is off screen.

#include <gtest/gtest.h>
#include <algorithm>
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/Modules/VelocityModule.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"
#include "Runtime/ParticleSystem/Tests/ParticleSystemTestWorld.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
    // Rate 10, lifetime 2, no shape: particles stay where they are born, and their ages tell their birth.
    ParticleSystem& Fountain(ParticleSystemTestWorld& world, bool looping, bool prewarm, float length = 5.0f, float lifetime = 2.0f)
    {
        ParticleSystem& system = world.MakeSystem();
        system.GetReadOnlyState().looping = looping;
        system.GetReadOnlyState().prewarm = prewarm;
        system.GetReadOnlyState().lengthInSec = length;
        system.SetStartLifeTime(lifetime);
        system.SetEmissionRate(10.0f);
        system.SetStartSpeed(0.0f);
        system.GetShapeModule().SetEnabled(false);
        system.SetSimulationSpace(kSimLocal);
        system.GetState().supportsProcedural = system.DetermineSupportsProcedural();
        system.GetState().invalidateProcedural = false;
        return system;
    }

    std::pair<float, float> AgeRange(const ParticleSystem& system)
    {
        const ParticleSystemParticles& ps = system.GetParticles();
        float youngest = 1e9f, oldest = -1e9f;
        for (size_t i = 0; i < ps.array_size(); ++i)
        {
            const float age = ps.startLifetime[i] - ps.lifetime[i];
            youngest = std::min(youngest, age);
            oldest = std::max(oldest, age);
        }
        return {youngest, oldest};
    }

    // The renderer the system brought beside it, entered in the renderer scene as a frame would.
    ParticleSystemRenderer* WithRenderer(ParticleSystem& system)
    {
        ParticleSystemRenderer* renderer = system.GetGameObject().QueryComponent<ParticleSystemRenderer>();
        EXPECT_NE(renderer, nullptr);
        return renderer;
    }

    class ParticleSimulateTest : public ::testing::Test
    {
    protected:
        // Culling happens only while the world plays.
        void SetUp() override
        {
            m_WasPlaying = IsWorldPlaying();
            SetIsWorldPlaying(true);
        }
        void TearDown() override { SetIsWorldPlaying(m_WasPlaying); }

        ParticleSystemTestWorld m_World;
        bool m_WasPlaying = false;
    };
}

TEST_F(ParticleSimulateTest, APrewarmedLoopStartsAtTimeZeroWithParticlesOfEveryAgeUpToTheirLifetime)
{
    ParticleSystem& system = Fountain(m_World, true, true);
    system.Play();
    EXPECT_TRUE(system.IsPlaying());
    // The prewarm leaves the window's particles; the clock restarts at 0, not at the window's end.
    EXPECT_EQ(system.GetSecPosition(), 0.0f);
    EXPECT_EQ(system.GetState().numLoops, 0);
    const std::pair<float, float> ages = AgeRange(system);
    EXPECT_NEAR(system.GetParticleCount(), 20, 1) << "two seconds of rate 10";
    EXPECT_LT(ages.first, 0.1f);
    EXPECT_GT(ages.second, 1.9f);
    EXPECT_LE(ages.second, 2.0f);
}

TEST_F(ParticleSimulateTest, ARestartingJumpEndsStoppedPastTheLastLifeAndPausedWithTheLastSecondsParticlesBefore)
{
    ParticleSystem& finished = Fountain(m_World, false, false);
    finished.Simulate(10.0f, true);
    EXPECT_TRUE(finished.IsStopped());
    EXPECT_EQ(finished.GetParticleCount(), 0);

    ParticleSystem& paused = Fountain(m_World, false, false);
    paused.Simulate(6.0f, true);
    EXPECT_TRUE(paused.IsPaused());
    // Emitted between times 4 and 5, seen at 6: between 1 and 2 seconds old.
    EXPECT_NEAR(paused.GetParticleCount(), 10, 1);
    const std::pair<float, float> ages = AgeRange(paused);
    EXPECT_GE(ages.first, 0.95f);
    EXPECT_LE(ages.second, 2.0f);
}

TEST_F(ParticleSimulateTest, AJumpWithoutRestartGoesOnFromWhereTheSystemIs)
{
    ParticleSystem& system = Fountain(m_World, true, false);
    system.Play();
    system.Simulate(1.0f, false);
    EXPECT_TRUE(system.IsPaused());
    EXPECT_NEAR(system.GetParticleCount(), 10, 1);
    system.Simulate(0.5f, false);
    EXPECT_NEAR(system.GetParticleCount(), 15, 1);
    EXPECT_NEAR(system.GetSecPosition(), 1.5f, 0.03f);
}

TEST_F(ParticleSimulateTest, AnUnrepresentableWindowIsNamedAndLeavesTheSystemStoppedAndEmpty)
{
    ExpectLogged provoked1(LogType_Error, "Precision issue while prewarming particle system - 'Duration' or 'Start Lifetime' is likely a too");
    ParticleSystem& system = Fountain(m_World, true, true, 1e9f, 1e9f);
    TestLogCapture log;
    system.Play();
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].message,
              "Precision issue while prewarming particle system - 'Duration' or 'Start Lifetime' is likely a too large value.");
    EXPECT_EQ(log.Entries()[0].instanceID, system.GetInstanceID());
    EXPECT_EQ(system.GetParticleCount(), 0);
}

TEST_F(ParticleSimulateTest, ACulledLoopSeenAgainAfterSevenAndAHalfSecondsShowsWhatThatPlayWouldHaveMade)
{
    ParticleSystem& system = Fountain(m_World, true, false);
    ParticleSystemRenderer* renderer = WithRenderer(system);
    ASSERT_NE(renderer, nullptr);
    Renderer::UpdateAllRenderersInternal();
    ASSERT_TRUE(renderer->IsInScene());
    system.Play();
    m_World.Time().SetTime(100.0);
    for (int frame = 0; frame < 25; ++frame)
        m_World.Frame(0.02f);
    EXPECT_NEAR(system.GetParticleCount(), 5, 1);
    ASSERT_TRUE(system.CheckSupportsProcedural());

    renderer->RendererBecameVisible();
    renderer->RendererBecameInvisible();
    EXPECT_TRUE(system.IsCulled());
    EXPECT_EQ(system.GetParticleCount(), 0) << "a culled system holds nothing";
    EXPECT_TRUE(system.IsPlaying());

    m_World.Time().SetTime(107.5);
    renderer->RendererBecameVisible();
    EXPECT_FALSE(system.IsCulled());
    EXPECT_TRUE(system.IsPlaying());
    // 0.5 s played before, 7.5 s while culled: time 8 of a 5 s loop, a full lifetime of particles.
    EXPECT_NEAR(system.GetSecPosition(), 3.0f, 0.05f);
    EXPECT_NEAR(system.GetParticleCount(), 20, 1);
    const std::pair<float, float> ages = AgeRange(system);
    EXPECT_LT(ages.first, 0.1f);
    EXPECT_GT(ages.second, 1.9f);
}

TEST_F(ParticleSimulateTest, StretchedParticlesAndCollidingSystemsAreNeverCulled)
{
    ParticleSystem& stretched = Fountain(m_World, true, false);
    ParticleSystemRenderer* renderer = WithRenderer(stretched);
    ASSERT_NE(renderer, nullptr);
    renderer->SetRenderMode(kSRMStretch3D);
    Renderer::UpdateAllRenderersInternal();
    stretched.Play();
    renderer->RendererBecameInvisible();
    EXPECT_FALSE(stretched.IsCulled());
    EXPECT_FALSE(stretched.CheckSupportsProcedural());

    ParticleSystem& colliding = Fountain(m_World, true, false);
    colliding.GetCollisionModule().SetEnabled(true);
    colliding.GetState().supportsProcedural = colliding.DetermineSupportsProcedural();
    ParticleSystemRenderer* second = WithRenderer(colliding);
    ASSERT_NE(second, nullptr);
    Renderer::UpdateAllRenderersInternal();
    colliding.Play();
    second->RendererBecameInvisible();
    EXPECT_FALSE(colliding.IsCulled()) << "a colliding system cannot be rebuilt in closed form";
}

TEST_F(ParticleSimulateTest, TheClosedFormRebuildsWhatTheStepsWouldHaveSimulated)
{
    // The same fountain twice, moving at speed 1 along z: rebuilt from its emission records,
    // and simulated in steps (stretched particles never run in closed form).
    ParticleSystem& closed = Fountain(m_World, false, false);
    ParticleSystem& stepped = Fountain(m_World, false, false);
    for (ParticleSystem* system : {&closed, &stepped})
    {
        system->SetStartSpeed(1.0f);
        system->GetState().invalidateProcedural = false;
    }
    ParticleSystemRenderer* renderer = WithRenderer(stepped);
    ASSERT_NE(renderer, nullptr);
    renderer->SetRenderMode(kSRMStretch3D);
    ASSERT_TRUE(closed.CheckSupportsProcedural());
    ASSERT_FALSE(stepped.CheckSupportsProcedural());

    closed.Simulate(3.0f, true);
    stepped.Simulate(3.0f, true);
    EXPECT_FALSE(closed.GetState().emitReplay.empty()) << "the jump ran on emission records";
    EXPECT_TRUE(stepped.GetState().emitReplay.empty());
    // A particle exactly at the end of its life may fall either side of it.
    EXPECT_NEAR(closed.GetParticleCount(), stepped.GetParticleCount(), 1);
    EXPECT_NEAR(closed.GetParticleCount(), 20, 1);
    auto sortedDepths = [](const ParticleSystem& system) {
        std::vector<float> z;
        for (const Vector3f& p : system.GetParticles().position)
            z.push_back(p.z);
        std::sort(z.begin(), z.end());
        return z;
    };
    const std::vector<float> a = sortedDepths(closed), b = sortedDepths(stepped);
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        EXPECT_NEAR(a[i], b[i], 0.03f) << "particle " << i << ": its age times its speed";
    const std::pair<float, float> ages = AgeRange(closed);
    EXPECT_NEAR(a.back(), ages.second, 0.001f) << "a particle is where its age puts it";
}

TEST_F(ParticleSimulateTest, DeactivatingASystemRebuiltInClosedFormEmptiesItsEmissionRecords)
{
    ParticleSystem& system = Fountain(m_World, true, false);
    system.Simulate(3.0f, true);
    ASSERT_FALSE(system.GetState().emitReplay.empty());
    ASSERT_GT(system.GetParticleCount(), 0);
    system.GetGameObject().Deactivate(Orlim::kNormalDeactivate);
    EXPECT_TRUE(system.GetState().emitReplay.empty()) << "nothing left to rebuild particles from";
    EXPECT_EQ(0, system.GetParticleCount());
    EXPECT_FALSE(system.IsPlaying());
}

TEST_F(ParticleSimulateTest, APrewarmOverAThousandSecondLifetimeAgesEveryRecordByTheStepsAfterItsOwn)
{
    // Fifty thousand fixed steps of which every fifth records one particle: the ages come
    // out as the steps say, and the jump does not walk ten thousand records in every step.
    ParticleSystem& system = Fountain(m_World, true, true, 5.0f, 1000.0f);
    system.SetMaxNumParticles(20000);
    system.Play();
    ASSERT_TRUE(system.CheckSupportsProcedural());
    // The fixed steps count down a float near 1000, so the window falls a little short of it.
    const std::pair<float, float> ages = AgeRange(system);
    EXPECT_LT(ages.first, 0.1f);
    EXPECT_GT(ages.second, 999.0f);
    EXPECT_LE(ages.second, 1000.0f);
    EXPECT_NEAR(system.GetParticleCount(), 10.0f * ages.second, 2.0f) << "rate 10 over the ages the particles have";
}

TEST_F(ParticleSimulateTest, ACurveTooLongForTheClosedFormRunsInStepsAndTheBoundsHoldItsParticles)
{
    // Ten keys along x: still until the last tenth of the life, then off at speed 20. The
    // closed form integrates eight segments; this curve has nine.
    ParticleSystem& system = Fountain(m_World, true, false);
    VelocityModule& velocity = system.GetVelocityModule();
    velocity.SetEnabled(true);
    MinMaxCurve& x = velocity.GetXCurve();
    x.SetMinMaxState(kMMCCurve);
    auto& keys = x.GetMaxCurve().GetContainer();
    keys.clear();
    for (int i = 0; i < 10; ++i)
        keys.push_back(Keyframe(float(i) / 9.0f, i < 8 ? 0.0f : 20.0f * float(i - 7)));
    x.GetMaxCurve().InvalidateCache();
    x.BuildCurves();
    system.GetState().supportsProcedural = system.DetermineSupportsProcedural();
    EXPECT_FALSE(system.GetState().supportsProcedural) << "nine segments";

    system.Play();
    for (int frame = 0; frame < 150; ++frame)
        m_World.Frame(1.0f / 50.0f);
    const ParticleSystemParticles& ps = system.GetParticles();
    ASSERT_GT(ps.array_size(), 0u);
    const MinMaxAABB& bounds = system.GetState().minMaxAABB;
    float farthest = 0.0f;
    for (const Vector3f& p : ps.position)
    {
        farthest = std::max(farthest, p.x);
        EXPECT_LE(p.x, bounds.m_Max.x + 0.001f) << "bounds end at " << bounds.m_Max.x;
        EXPECT_GE(p.x, bounds.m_Min.x - 0.001f);
    }
    EXPECT_GT(farthest, 1.0f) << "the old particles moved off";
}

TEST_F(ParticleSimulateTest, ASystemBlockedFromTheClosedFormBoundsTheParticlesItHolds)
{
    // A script's own particle: the settings cannot tell where it is, so the box must come from it.
    ParticleSystem& system = Fountain(m_World, true, false);
    ASSERT_TRUE(system.GetState().supportsProcedural);
    ParticleSystemParticle particle = {};
    particle.position = Vector3f(50.0f, 0.0f, 0.0f);
    particle.size = 1.0f;
    particle.color = ColorRGBA32(255, 255, 255, 255);
    particle.lifetime = 10.0f;
    particle.startLifetime = 10.0f;
    system.EmitParticleExternal(particle);
    ASSERT_FALSE(system.CheckSupportsProcedural());
    m_World.Frame(0.02f);
    ASSERT_EQ(system.GetParticles().array_size(), 1u);
    const MinMaxAABB& bounds = system.GetState().minMaxAABB;
    EXPECT_GE(bounds.m_Max.x, 50.0f);
    EXPECT_LE(bounds.m_Min.x, 50.0f);
}
