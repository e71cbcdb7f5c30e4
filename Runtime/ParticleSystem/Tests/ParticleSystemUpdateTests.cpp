/*
 * Checks the particle update against small cases whose results can be worked out by hand: emission
 * timing, substeps, lifetimes, manager bookkeeping, ray budgets, module order and bounds. Tests
 * drive a system in two ways: m_World.Frame runs both hooks over the systems in the manager, while
 * Step updates one system directly. Emitter returns a system that already plays, so tests that
 * change a start setting such as the delay or the duration stop it, clear it and play it again.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemManager.h"
#include "Runtime/ParticleSystem/Tests/ParticleSystemTestWorld.h"

namespace
{
class ParticleSystemUpdateTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // Stop and Clear change state that jobs may still be using, so the jobs are completed
        // first.
        ParticleSystem::SyncJobs();
        for (ParticleSystem* system : m_Made)
        {
            // Runs while m_World is still alive; its destructor then destroys the objects and
            // expects an empty emitter list.
            system->Stop();
            system->Clear();
        }
    }

    // A playing system emitting at the rate, its shape off, seeded.
    ParticleSystem& Emitter(float rate, float lifetime = 5.0f, unsigned seed = 1)
    {
        ParticleSystem& system = m_World.MakeSystem();
        // Without a shape, the start position does not depend on where a shape would place the
        // particle.
        system.GetShapeModule().SetEnabled(false);
        system.GetReadOnlyState().randomSeed = seed;
        // The seed is read from the state passed in, so it has to be written there first.
        system.GetInitialModule().ResetSeed(system.GetReadOnlyState());
        system.SetEmissionRate(rate);
        system.SetStartLifeTime(lifetime);
        // Comes last, so the system starts with the seed, rate and lifetime already in place.
        system.Play();
        m_Made.push_back(&system);
        return system;
    }

    ParticleSystem& Collider(int particles, int quality)
    {
        // Rate 0 keeps the particle count at what Emit adds, and the ray budgets are compared with
        // that count.
        ParticleSystem& system = Emitter(0.0f);
        system.GetCollisionModule().SetEnabled(true);
        system.GetCollisionModule().SetType(kCollisionTypeWorld);
        system.GetCollisionModule().SetQuality(quality);
        system.Emit(particles);
        return system;
    }

    // Declared before m_Made and so destroyed after it; the pointers in m_Made refer to systems
    // this world owns.
    ParticleSystemTestWorld m_World;
    std::vector<ParticleSystem*> m_Made;
};

// Goes past the hooks and the time manager, so neither the frame's delta time nor other systems
// play a part.
void Step(ParticleSystem& system, float dt)
{
    ParticleSystem::Update(system, dt, false, false);
}
}

// At 10 particles a second one is due each 0.1 s. Six frames make 0.096 s and seven 0.112 s, so
// the first shows on frame 7; twelve make 0.192 s and thirteen 0.208 s, so the second shows on
// frame 13.
TEST_F(ParticleSystemUpdateTest, ConstantRateAtFixedFramesEmitsOnTheSeventhAndThirteenth)
{
    ParticleSystem& system = Emitter(10.0f);
    const int kExpected[] = {0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 2};
    for (int frame = 0; frame < 13; ++frame)
    {
        m_World.Frame(0.016f);
        EXPECT_EQ(system.GetParticleCount(), kExpected[frame]) << "frame " << frame + 1;
    }
}

// Two steps use 0.4 s of the 0.5 s delay, and the third uses the last 0.1 s and has 0.1 s left to
// simulate. Its substep is 0.2 / 7, about 0.0286 s, so three fit (0.0857 s) and about 0.0143 s is
// carried over.
TEST_F(ParticleSystemUpdateTest, StartDelayHoldsTwoFramesThenThreeSubstepsRun)
{
    ParticleSystem& system = Emitter(100.0f);
    system.Stop();
    system.Clear();
    system.SetStartDelay(0.5f);
    system.Play();
    for (int frame = 0; frame < 2; ++frame)
    {
        Step(system, 0.2f);
        EXPECT_EQ(system.GetSecPosition(), 0.0f) << frame;
        EXPECT_EQ(system.GetParticleCount(), 0) << frame;
    }
    Step(system, 0.2f);
    const float subStep = 0.2f / 7.0f;
    EXPECT_NEAR(system.GetSecPosition(), 3.0f * subStep, 1e-6f);
    EXPECT_NEAR(system.GetState().accumulatedDt, 0.1f - 3.0f * subStep, 1e-6f) << "the rest waits for the next frame";
    EXPECT_GT(system.GetParticleCount(), 0);
}

TEST_F(ParticleSystemUpdateTest, SubstepsAreEqualAndAtMostThirtyMilliseconds)
{
    struct Case { float dt; int steps; };
    // The step count is dt / 0.03 rounded up: 0.05 gives 2 substeps of 0.025, 0.031 gives 2 of
    // 0.0155, and 0.2 gives 7 of about 0.0286. Exactly 0.03 still fits in one.
    const Case kCases[] = {{0.05f, 2}, {0.03f, 1}, {0.031f, 2}, {0.2f, 7}};
    for (const Case& c : kCases)
    {
        ParticleSystem& system = Emitter(0.0f);
        // A long-lived particle per substep, bursts of one at every step start.
        system.GetEmissionModule().GetEmissionData().burstCount = 0;
        Step(system, c.dt);
        EXPECT_NEAR(system.GetSecPosition(), c.dt, 1e-6f) << c.dt;
        EXPECT_NEAR(system.GetState().accumulatedDt, 0.0f, 1e-6f) << c.dt;
        // The emission rate turns the step count into a particle count.
        ParticleSystem& counter = Emitter(0.0f);
        // The small subtraction keeps rate times dt just under the step count. For 0.05 s the rate
        // is 39.999, which yields 1.99995 particles, so one is born and the second is not yet due.
        counter.GetEmissionModule().GetEmissionData().rate.SetScalar(1.0f / (c.dt / c.steps) - 1e-3f);
        Step(counter, c.dt);
        EXPECT_EQ(counter.GetParticleCount(), c.steps - 1) << c.dt;
    }
}

TEST_F(ParticleSystemUpdateTest, ZeroSpeedNeitherAdvancesNorRecomputesBounds)
{
    ParticleSystem& system = Emitter(0.0f);
    system.SetPlaybackSpeed(0.0f);
    // Bounds no empty system would compute, so any recomputation shows as a change.
    system.GetState().minMaxAABB = MinMaxAABB(Vector3f(-7, -7, -7), Vector3f(7, 7, 7));
    Step(system, 0.1f);
    EXPECT_EQ(system.GetSecPosition(), 0.0f);
    EXPECT_EQ(system.GetState().minMaxAABB.m_Max, Vector3f(7, 7, 7));
    system.SetPlaybackSpeed(1.0f);
    Step(system, 0.1f);
    EXPECT_EQ(system.GetState().minMaxAABB.m_Max, Vector3f::zero) << "no particles: all-zero bounds";
}

// A step of 0.25 s leaves the three lifetimes at 0, -0.05 and 0.75, so only the middle particle
// dies. The last one moves into slot 1 and must still be simulated there, once.
TEST_F(ParticleSystemUpdateTest, ExactlyUsedUpLifetimeSurvivesTheStep)
{
    ParticleSystem& system = Emitter(0.0f);
    ParticleSystemParticles& ps = system.GetParticles();
    ps.array_resize(3);
    // 0.25 is exact in binary, so the first lifetime reaches exactly 0 and the comparisons need no
    // tolerance.
    const float lifetimes[] = {0.25f, 0.2f, 1.0f};
    for (size_t i = 0; i < 3; ++i)
    {
        ps.lifetime[i] = lifetimes[i];
        ps.position[i] = Vector3f(float(i), 0, 0);
        ps.velocity[i] = Vector3f(0, 1, 0);
        ps.animatedVelocity[i] = Vector3f(0, 1, 0);
    }
    ParticleSystem::SimulateParticles(system.GetReadOnlyState(), system.GetState(), ps, 0, 0.25f);
    ASSERT_EQ(ps.array_size(), 2u);
    EXPECT_EQ(ps.lifetime[0], 0.0f) << "reaching exactly 0 survives";
    EXPECT_EQ(ps.position[1].x, 2.0f) << "the last took the dead one's place";
    // Both velocities are 1 along y, so the move is (1 + 1) * 0.25 = 0.5; a second pass over the
    // moved particle would give 1.
    EXPECT_EQ(ps.position[1].y, 0.5f) << "moved by velocity plus animated velocity";
    system.Clear();
}

TEST_F(ParticleSystemUpdateTest, NonLoopingSystemStopsEmittingAtItsDurationAndKeepsSimulating)
{
    ParticleSystem& system = Emitter(10.0f);
    system.Stop();
    system.Clear();
    system.SetLoop(false);
    // Written between Clear and Play, so that the new run starts with the short duration.
    system.GetReadOnlyState().lengthInSec = 0.1f;
    system.Play();
    Step(system, 0.05f);
    EXPECT_FALSE(system.GetState().stopEmitting);
    Step(system, 0.05f);
    EXPECT_TRUE(system.GetState().stopped);
    EXPECT_TRUE(system.GetState().stopEmitting);
    // An exact comparison: the position has to stand on the duration itself, not merely close to
    // it.
    EXPECT_EQ(system.GetSecPosition(), 0.1f);
    EXPECT_TRUE(system.IsPlaying()) << "the particles run on";
}

TEST_F(ParticleSystemUpdateTest, BornParticlesArePlacedBackAlongTheEmittersPath)
{
    ParticleSystem& system = Emitter(0.0f);
    ParticleSystemParticles& ps = system.GetParticles();
    const size_t from = system.AddNewParticles(ps, 1);
    ParticleSystemEmissionState emission;
    // With no speed of its own, the particle is displaced by the emitter's motion alone.
    system.SetStartSpeed(0.0f);
    // A burst particle (f = 0) born in the first of three substeps: two substeps back.
    ParticleSystem::StartModules(system, system.GetReadOnlyState(), system.GetState(), emission, Vector3f(1, 0, 0),
                                 Matrix4x4f::identity, ps, from, 0.1f, 0.0f, 0, 2.0f);
    // Emitter speed 1 times a substep of 0.1 s times two substeps back gives -0.2 on x.
    EXPECT_NEAR(ps.position[0].x, -0.2f, 1e-6f);
    system.Clear();
}

TEST_F(ParticleSystemUpdateTest, WorldSpaceEmitterVelocityComesFromTheTransform)
{
    ParticleSystem& system = Emitter(0.0f);
    system.SetSimulationSpace(kSimWorld);
    // This frame leaves the old position on record; the next one sees a move of 1 in 0.1 s, which
    // is a velocity of 10.
    m_World.Frame(0.1f);
    system.GetGameObject().QueryComponent<Transform>()->SetPosition(Vector3f(0, 0, 1));
    m_World.Frame(0.1f);
    EXPECT_NEAR(system.GetState().emitterVelocity.z, 10.0f, 1e-3f);
    system.SetSimulationSpace(kSimLocal);
    m_World.Frame(0.1f);
    EXPECT_EQ(system.GetState().emitterVelocity, Vector3f::zero);
}

TEST_F(ParticleSystemUpdateTest, RemovedSystemsPlaceGoesToTheLastWhichIsStillUpdated)
{
    // Produced directly and not through AddComponent, so it belongs to no game object, and the
    // begin hook takes it out of the manager.
    Object* orphan = Object::Produce(ParticleSystem::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked);
    ParticleSystem& loose = *static_cast<ParticleSystem*>(orphan);
    loose.AddToManager();
    ParticleSystem& middle = Emitter(0.0f);
    ParticleSystem& last = Emitter(0.0f);
    // The list now holds loose, middle and last at 0, 1 and 2. Removing index 0 moves last into it
    // and leaves middle at 1.
    ASSERT_EQ(loose.GetManagerIndex(), 0);

    // A frame below 0.0001 s touches nothing in the begin hook.
    m_World.Frame(0.00005f);
    EXPECT_EQ(loose.GetManagerIndex(), 0);
    EXPECT_EQ(last.GetSecPosition(), 0.0f);

    m_World.Frame(0.02f);
    EXPECT_EQ(loose.GetManagerIndex(), -1);
    EXPECT_EQ(last.GetManagerIndex(), 0);
    EXPECT_EQ(middle.GetManagerIndex(), 1);
    // The system moved into the freed slot must be updated in this same frame; a loop that went
    // straight on to index 1 would skip it.
    EXPECT_FLOAT_EQ(last.GetSecPosition(), 0.02f);
    EXPECT_FLOAT_EQ(middle.GetSecPosition(), 0.02f);
    // m_World did not make this object and will not destroy it, so the test has to.
    DestroySingleObject(orphan);
}

// Stop leaves the system in the manager until a frame runs. The begin hook does nothing in a frame
// this short, so the removal has to come from the end hook.
TEST_F(ParticleSystemUpdateTest, TinyFramesStillDropFinishedSystems)
{
    ParticleSystem& system = Emitter(0.0f);
    system.Stop();
    EXPECT_NE(system.GetManagerIndex(), -1);
    m_World.Frame(0.00005f);
    EXPECT_EQ(system.GetManagerIndex(), -1);
    EXPECT_FALSE(system.IsPlaying());
}

TEST_F(ParticleSystemUpdateTest, WorldCollidersFinishInTheBeginHookAndSyncJobsCompletesTheRest)
{
    ParticleSystem& colliding = Collider(4, 0);
    ParticleSystem& plain = Emitter(50.0f);
    // The hooks are called one by one here instead of through Frame, so the state between them can
    // be examined.
    m_World.Time().SetDeltaTimeHack(0.02f);
    ParticleSystem::BeginUpdateAll();
    // The colliding job was waited for; the plain one may still run: read nothing of it.
    EXPECT_FLOAT_EQ(colliding.GetState().t, 0.02f);
    // Has to be checked before the GetParticleCount call below, which completes the jobs and
    // clears the flag.
    EXPECT_TRUE(gParticleSystemManager->needSync);
    // A rate of 50 over 0.02 s makes exactly one particle.
    EXPECT_EQ(plain.GetParticleCount(), 1) << "a script call completes the jobs first";
    EXPECT_FALSE(gParticleSystemManager->needSync);
    ParticleSystem::EndUpdateAll();
    EXPECT_FLOAT_EQ(plain.GetSecPosition(), 0.02f);
}

TEST_F(ParticleSystemUpdateTest, RayBudgetIsSharedThenToppedUp)
{
    dynamic_array<ParticleSystem*> systems(kMemTempAlloc);
    systems.push_back(&Collider(2, 1));
    systems.push_back(&Collider(20, 1));
    systems.push_back(&Collider(20, 1));
    systems.push_back(&Collider(7, 0));
    // An equal share of 10 rays among the three budgeted systems is 3 each. The first needs only
    // 2, so 10 - 2 - 3 - 3 = 2 rays are left over, and they raise the second to 5.
    AssignRayBudgets(systems, 10);
    EXPECT_EQ(systems[0]->GetRayBudget(), 2);
    EXPECT_EQ(systems[1]->GetRayBudget(), 5);
    EXPECT_EQ(systems[2]->GetRayBudget(), 3);
    EXPECT_EQ(systems[3]->GetRayBudget(), 7) << "top quality casts a ray per particle outside the budget";
}

TEST_F(ParticleSystemUpdateTest, LowQualityCastsInOneFrameOutOfFive)
{
    dynamic_array<ParticleSystem*> systems(kMemTempAlloc);
    systems.push_back(&Collider(3, 2));
    std::vector<int> budgets;
    for (int frame = 0; frame < 10; ++frame)
    {
        // Each call counts as one frame of the five-frame cycle, with no simulation in between.
        // The limit of 100 is far above the 3 particles, so a 0 comes from the cycle and not from
        // a shortage of rays.
        AssignRayBudgets(systems, 100);
        budgets.push_back(systems[0]->GetRayBudget());
    }
    EXPECT_EQ(budgets, (std::vector<int>{0, 0, 0, 0, 3, 0, 0, 0, 0, 3}));
    EXPECT_TRUE(ParticleSystem::SystemWillRayCast(*systems[0])) << "the last frame had rays";
}

TEST_F(ParticleSystemUpdateTest, SeededSystemsGiveTheSameParticlesOnTheWorkersAsInSeries)
{
    const int kSystems = 8;
    std::vector<ParticleSystem*> jobs, serial;
    for (int i = 0; i < kSystems; ++i)
    {
        // Both systems of a pair get the same seed, and each pair a different one, so a mix-up
        // between pairs would show.
        jobs.push_back(&Emitter(200.0f, 1.0f, 100 + i));
        serial.push_back(&Emitter(200.0f, 1.0f, 100 + i));
        for (ParticleSystem* system : {jobs.back(), serial.back()})
        {
            system->SetGravityModifier(0.5f);
            // Two constants make the start speed depend on the random numbers, so the comparison
            // covers their order as well.
            system->GetInitialModule().GetSpeedCurve().SetMinMaxState(kMMCTwoConstants);
        }
    }
    for (ParticleSystem* system : serial)
        system->Pause(); // out of the manager: stepped by hand below
    // 30 frames of 0.025 s make 0.75 s, less than the lifetime of 1 s, so no particle dies and
    // each system ends with about 150.
    for (int frame = 0; frame < 30; ++frame)
    {
        m_World.Frame(0.025f);
        for (ParticleSystem* system : serial)
        {
            // Pause left these systems not playing, so the flag is set by hand before the update.
            system->GetState().playing = true;
            Step(*system, 0.025f);
        }
    }
    for (int i = 0; i < kSystems; ++i)
    {
        const ParticleSystemParticles& a = jobs[i]->GetParticles();
        const ParticleSystemParticles& b = serial[i]->GetParticles();
        ASSERT_EQ(a.array_size(), b.array_size()) << i;
        // Comparing zero bytes would succeed, so an empty result has to fail here.
        ASSERT_GT(a.array_size(), 0u);
        // Compares raw bytes with no tolerance: the workers must do the same arithmetic in the
        // same order as the serial run.
        EXPECT_EQ(memcmp(a.position.data(), b.position.data(), a.array_size() * sizeof(Vector3f)), 0) << i;
        EXPECT_EQ(memcmp(a.randomSeed.data(), b.randomSeed.data(), a.array_size() * sizeof(uint32_t)), 0) << i;
        EXPECT_EQ(memcmp(a.lifetime.data(), b.lifetime.data(), a.array_size() * sizeof(float)), 0) << i;
    }
}

TEST_F(ParticleSystemUpdateTest, AHugePlaybackSpeedEndsTheFrame)
{
    // 1e30 s a frame: a 0.03 s substep no longer shrinks the accumulated time.
    ParticleSystem& system = Emitter(0.0f);
    // The step adds 0.02 * 1e30 = 2e28 s. Floats of that size lie about 2e21 apart, so subtracting
    // 0.03 changes nothing and a loop waiting for the rest to shrink would not end. The update has
    // to drop the remainder instead.
    system.SetPlaybackSpeed(1e30f);
    Step(system, 0.02f);
    EXPECT_EQ(system.GetState().accumulatedDt, 0.0f);
    EXPECT_TRUE(system.IsPlaying());
}

TEST_F(ParticleSystemUpdateTest, MotionModulesRunInOrderBeforeTheMove)
{
    ParticleSystem& system = Emitter(0.0f);
    system.SetStartSpeed(0.0f);
    system.Emit(1);
    // Velocity (0, 0, 10) for the step, then the limit 5 on the total: the force's
    // (1, 0, 0) is dampened with it, and the step's animated velocity stays.
    VelocityModule& velocity = system.GetVelocityModule();
    velocity.SetEnabled(true);
    for (MinMaxCurve* c : {&velocity.GetXCurve(), &velocity.GetYCurve(), &velocity.GetZCurve()})
        c->SetMinMaxState(kMMCScalar);
    velocity.GetXCurve().SetScalar(0.0f);
    velocity.GetYCurve().SetScalar(0.0f);
    velocity.GetZCurve().SetScalar(10.0f);
    ForceModule& force = system.GetForceModule();
    force.SetEnabled(true);
    for (MinMaxCurve* c : {&force.GetXCurve(), &force.GetYCurve(), &force.GetZCurve()})
        c->SetMinMaxState(kMMCScalar);
    // 100 over the step of 0.01 s adds 1 to the x velocity.
    force.GetXCurve().SetScalar(100.0f);
    force.GetYCurve().SetScalar(0.0f);
    force.GetZCurve().SetScalar(0.0f);
    ClampVelocityModule& limit = system.GetClampVelocityModule();
    limit.SetEnabled(true);
    limit.GetMagnitudeCurve().SetMinMaxState(kMMCScalar);
    limit.GetMagnitudeCurve().SetScalar(5.0f);
    system.GetRotationModule().SetEnabled(true);
    system.GetRotationModule().GetCurve().SetScalar(2.0f);

    Step(system, 0.01f);
    const ParticleSystemParticles& ps = system.GetParticles();
    // The length of (1, 0, 10) is about 10.05, so the scale is about 0.498 and the total becomes
    // roughly (0.498, 0, 4.975).
    ASSERT_EQ(ps.array_size(), 1u);
    // The force gives (1, 0, 0); the total (1, 0, 10) is scaled to speed 5.
    const float scale = 5.0f / std::sqrt(101.0f);
    EXPECT_NEAR(ps.velocity[0].x + ps.animatedVelocity[0].x, scale, 1e-4f);
    EXPECT_NEAR(ps.velocity[0].z + ps.animatedVelocity[0].z, 10.0f * scale, 1e-4f);
    // The limit changes only the particle's own velocity: with 10 still in the animated part, its
    // z becomes about 4.975 - 10 = -5.025.
    EXPECT_EQ(ps.animatedVelocity[0], Vector3f(0, 0, 10));
    EXPECT_NEAR(ps.position[0].z, 10.0f * scale * 0.01f, 1e-5f) << "the move reads the animated velocity";
    ASSERT_TRUE(ps.usesRotationalSpeed) << "the rotation module switches rotational speeds on";
    EXPECT_EQ(ps.rotationalSpeed[0], 2.0f);
}

TEST_F(ParticleSystemUpdateTest, DrawPreparationCopiesAndLetsTheDrawModulesChangeTheCopies)
{
    ParticleSystem& system = Emitter(0.0f);
    system.Emit(2);
    SizeModule& size = system.GetSizeModule();
    size.SetEnabled(true);
    size.GetCurve().SetScalar(0.5f);
    size.GetCurve().SetMinMaxState(kMMCScalar);
    const ParticleSystemParticles& ps = system.GetParticles();
    ColorRGBA32 colors[2];
    float sizes[2];
    // Filled with a value other than 0, so that the zeroing can be seen.
    float sheet[2] = {7.0f, 7.0f};
    ParticleSystemParticlesTempData temp;
    temp.color = colors;
    temp.size = sizes;
    temp.sheetIndex = sheet;
    temp.particleCount = 2;
    system.UpdateModulesNonIncremental(ps, temp, 0, 2);
    EXPECT_EQ(colors[1], ps.color[1]);
    // Only the copy is halved; the particle keeps its size, or repeated draws would shrink it
    // further each time.
    EXPECT_EQ(sizes[1], ps.size[1] * 0.5f);
    EXPECT_EQ(sheet[0], 0.0f) << "without the sheet module the indices are zeroed";
    int x = 0, y = 0;
    system.GetUVModule().SetTiles(4, 2);
    system.GetNumTiles(x, y);
    // Packs both tile counts into one number: 1 by 1 reads as 11, and 4 by 2 as 42.
    EXPECT_EQ(x * 10 + y, 11) << "one tile while the sheet module is off";
    system.GetUVModule().SetEnabled(true);
    system.GetNumTiles(x, y);
    EXPECT_EQ(x * 10 + y, 42);
}

TEST_F(ParticleSystemUpdateTest, EstimatedBoundsGrowWithVelocityAndSizeModules)
{
    ParticleSystem& system = Emitter(0.0f, 2.0f);
    system.SetStartSpeed(0.0f);
    system.Emit(1);
    // The setters block the closed form, whose bounds are the estimated ones measured here.
    system.GetState().invalidateProcedural = false;
    Step(system, 0.01f);
    const MinMaxAABB plain = system.GetState().minMaxAABB;
    VelocityModule& velocity = system.GetVelocityModule();
    velocity.SetEnabled(true);
    velocity.GetXCurve().SetMinMaxState(kMMCScalar);
    velocity.GetXCurve().SetScalar(3.0f);
    velocity.GetYCurve().SetScalar(0.0f);
    velocity.GetZCurve().SetScalar(0.0f);
    system.GetSizeModule().SetEnabled(true);
    system.GetSizeModule().GetCurve().SetScalar(2.0f);
    Step(system, 0.01f);
    const MinMaxAABB grown = system.GetState().minMaxAABB;
    // The particle rests at the origin, so the upper y bound is nothing but the margin around it.
    const float margin = plain.m_Max.y;
    EXPECT_NEAR(grown.m_Max.y, 2.0f * margin, 1e-4f) << "the size module doubles the margin";
    // The size module doubles the margin on x as well, so twice the margin is taken off before the
    // travel of 3 * 2 = 6 is compared.
    EXPECT_NEAR(grown.m_Max.x - 2.0f * margin, 6.0f, 0.1f) << "velocity 3 over the lifetime 2";
}
