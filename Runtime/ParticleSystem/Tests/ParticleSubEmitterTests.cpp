/*
 * Checks how a particle system hands the births and deaths of its particles to the sub-emitters in
 * its slots: where and when the new particles appear, how many emissions one frame can record, and
 * how repeated or circular links are treated. The fixture builds quiet systems that emit only what
 * a test asks for, so the expected counts follow from deaths, slots and burst size. Frames run
 * through the test world, except where a test calls Update itself to see the staging step.
 */
#include <gtest/gtest.h>
#include <set>
#include <vector>
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Serialize/TransferFunctions/RemapPPtrTransfer.h"
#include "Runtime/ParticleSystem/Tests/ParticleSystemTestWorld.h"

namespace
{
class ParticleSubEmitterTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // Jobs may still be working on the particles, so they are finished before any system is
        // stopped and cleared.
        ParticleSystem::SyncJobs();
        for (ParticleSystem* system : m_Made)
        {
            system->Stop();
            system->Clear();
        }
    }

    // A system that neither moves nor spreads its particles, seeded.
    ParticleSystem& Plain(const Vector3f& position, float lifetime)
    {
        ParticleSystem& system = m_World.MakeSystem(position);
        system.GetShapeModule().SetEnabled(false);
        // The seed must be stored first, because ResetSeed takes it from the state passed in.
        system.GetReadOnlyState().randomSeed = 3;
        system.GetInitialModule().ResetSeed(system.GetReadOnlyState());
        system.SetEmissionRate(0.0f);
        system.SetStartSpeed(0.0f);
        system.SetStartLifeTime(lifetime);
        system.SetMaxNumParticles(10000);
        m_Made.push_back(&system);
        return system;
    }

    // A sub-emitter whose only emission is one burst at time 0.
    ParticleSystem& Burst(int count)
    {
        ParticleSystem& sub = Plain(Vector3f::zero, 5.0f);
        ParticleSystemEmissionData& emission = sub.GetEmissionModule().GetEmissionData();
        // With one burst in use only index 0 is filled; the count is narrowed to 16 bits, so it
        // must not exceed 65535.
        emission.burstCount = 1;
        emission.burstTime[0] = 0.0f;
        emission.burstParticleCount[0] = uint16_t(count);
        return sub;
    }

    ParticleSystemTestWorld m_World;
    // Not owned: the world made these systems, and the list only lets TearDown reach them.
    std::vector<ParticleSystem*> m_Made;
};

// Both slots serve the death event; slots 0 and 1 serve births.
const int kDeath0 = 4;
const int kDeath1 = 5;
}

TEST_F(ParticleSubEmitterTest, DeathBurstsStartAtTheDeadParticlesPlaceAfterTheJobs)
{
    ParticleSystem& parent = Plain(Vector3f(1, 2, 3), 0.03f);
    ParticleSystem& sub = Burst(10);
    parent.GetSubModule().SetEnabled(true);
    parent.GetSubModule().SetSubEmitter(kDeath0, PPtr<ParticleSystem>(&sub));
    parent.Play();
    parent.Emit(3);
    // This leaves 0.01 s of the 0.03 s lifetime, so nothing has died yet. The second frame ends
    // all three particles, and each death fires the burst: 3 x 10 = 30.
    m_World.Frame(0.02f);
    EXPECT_EQ(sub.GetParticleCount(), 0);
    m_World.Frame(0.02f);
    EXPECT_EQ(parent.GetParticleCount(), 0);
    ASSERT_EQ(sub.GetParticleCount(), 30);
    for (size_t i = 0; i < 30; ++i)
    {
        const Vector3f& p = sub.GetParticles().position[i];
        EXPECT_NEAR(Magnitude(p - Vector3f(1, 2, 3)), 0.0f, 1e-5f);
    }
    EXPECT_TRUE(sub.IsPlaying()) << "a sub-emitter that received particles joins the manager";
    EXPECT_TRUE(sub.GetState().isSubEmitter);
    EXPECT_TRUE(sub.GetState().stopEmitting);
    EXPECT_TRUE(parent.GetState().subEmitterCommands.empty());
}

TEST_F(ParticleSubEmitterTest, AFrameRecordsAtMostTheBufferAndDropsTheRest)
{
    ParticleSystem& parent = Plain(Vector3f::zero, 0.01f);
    ParticleSystem& sub = Burst(1);
    parent.GetSubModule().SetEnabled(true);
    parent.GetSubModule().SetSubEmitter(kDeath0, PPtr<ParticleSystem>(&sub));
    parent.Play();
    parent.Emit(1500);
    m_World.Frame(0.02f);
    EXPECT_EQ(parent.GetParticleCount(), 0);
    // All 1500 particles die in one frame but only 1024 emissions are recorded, so with a burst of
    // 1 the other 476 deaths leave nothing.
    EXPECT_EQ(sub.GetParticleCount(), 1024);
}

TEST_F(ParticleSubEmitterTest, OnTheMainThreadEmissionGoesToStagingAndTwoSlotsEmitTwice)
{
    ParticleSystem& parent = Plain(Vector3f(0, 1, 0), 0.01f);
    ParticleSystem& sub = Burst(10);
    parent.GetSubModule().SetEnabled(true);
    parent.GetSubModule().SetSubEmitter(kDeath0, PPtr<ParticleSystem>(&sub));
    parent.GetSubModule().SetSubEmitter(kDeath1, PPtr<ParticleSystem>(&sub));
    parent.Play();
    parent.Emit(2);
    // The parent has to be updated first: its deaths fill the staging area that the sub-emitter's
    // own update then takes in, 2 deaths x 2 slots x 10 = 40.
    ParticleSystem::Update(parent, 0.02f, false, false);
    EXPECT_EQ(sub.GetParticles().array_size(), 0u) << "staged until the sub-emitter's own update";
    ParticleSystem::Update(sub, 0.02f, false, false);
    EXPECT_EQ(sub.GetParticleCount(), 40);
}

TEST_F(ParticleSubEmitterTest, BirthEmissionWaitsForTheStartDelay)
{
    ParticleSystem& parent = Plain(Vector3f::zero, 5.0f);
    ParticleSystem& sub = Plain(Vector3f::zero, 5.0f);
    sub.SetEmissionRate(100.0f);
    sub.GetReadOnlyState().startDelay = 0.5f;
    parent.GetSubModule().SetEnabled(true);
    parent.GetSubModule().SetSubEmitter(0, PPtr<ParticleSystem>(&sub));
    parent.Play();
    parent.Emit(1);
    for (int frame = 0; frame < 4; ++frame)
        m_World.Frame(0.1f);
    EXPECT_EQ(sub.GetParticleCount(), 0) << "the parent particle is 0.4 s old";
    for (int frame = 0; frame < 3; ++frame)
        m_World.Frame(0.1f);
    // At 0.7 s the parent particle is 0.2 s past the delay, and 0.2 x 100 gives about 20; the
    // bounds leave room for frame rounding.
    EXPECT_GT(sub.GetParticleCount(), 10);
    EXPECT_LT(sub.GetParticleCount(), 30);
}

TEST_F(ParticleSubEmitterTest, DuplicatesAreKeptAtTheirLastPlaceAndChainsBackStop)
{
    ParticleSystem& a = Plain(Vector3f::zero, 3.0f);
    ParticleSystem& b = Plain(Vector3f::zero, 2.0f);
    ParticleSystem* ptrs[6] = {&a, &b, nullptr, &a, &b, nullptr};
    // Earlier copies become null and nothing is shifted, so the survivors keep their slot numbers.
    SubModule::RemoveDuplicatePtrs(ptrs);
    const ParticleSystem* const kExpected[6] = {nullptr, nullptr, nullptr, &a, &b, nullptr};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(ptrs[i], kExpected[i]) << i;

    // The two systems now feed each other. From a, the walk adds b's 2 s to the 1 s passed in and
    // stops on meeting a again, giving 3; from b it adds a's 3 s, giving 4. Once its slot is
    // emptied, b yields 0 rather than the 1 passed in.
    a.GetSubModule().SetSubEmitter(kDeath0, PPtr<ParticleSystem>(&b));
    b.GetSubModule().SetSubEmitter(0, PPtr<ParticleSystem>(&a));
    EXPECT_FLOAT_EQ(a.CalculateSubEmitterMaximumLifeTime(1.0f), 3.0f);
    EXPECT_FLOAT_EQ(b.CalculateSubEmitterMaximumLifeTime(1.0f), 4.0f);
    b.GetSubModule().SetSubEmitter(0, PPtr<ParticleSystem>());
    EXPECT_FLOAT_EQ(b.CalculateSubEmitterMaximumLifeTime(1.0f), 0.0f);
    EXPECT_EQ(a.GetSubModule().GetSubEmitterTypeCount(kParticleSystemSubTypeDeath), 1);
    EXPECT_EQ(a.GetSubModule().GetSubEmitterTypeCount(7), 0);
}

TEST_F(ParticleSubEmitterTest, TheReferencePassVisitsTheSubEmittersAndTheShapesMesh)
{
    struct Recorder : public PPtrRemapFunctor
    {
        int GenerateInstanceID(int instanceID, int) override
        {
            if (instanceID != 0)
                seen.insert(instanceID);
            // Handing back the same ID leaves the references unchanged, so the pass only records.
            return instanceID;
        }
        std::set<int> seen;
    };
    ParticleSystem& parent = Plain(Vector3f::zero, 1.0f);
    ParticleSystem& birth = Plain(Vector3f::zero, 1.0f);
    ParticleSystem& death = Plain(Vector3f::zero, 1.0f);
    parent.GetSubModule().SetSubEmitter(1, PPtr<ParticleSystem>(&birth));
    parent.GetSubModule().SetSubEmitter(kDeath1, PPtr<ParticleSystem>(&death));
    // The test creates no mesh under this ID; the stored number itself must reach the functor.
    parent.GetShapeModule().SetMesh(PPtr<Mesh>(123456));
    Recorder recorder;
    RemapPPtrTransfer transfer(0, false);
    transfer.SetGenerateIDFunctor(&recorder);
    parent.VirtualRedirectTransfer(transfer);
    EXPECT_EQ(recorder.seen.count(birth.GetInstanceID()), 1u);
    EXPECT_EQ(recorder.seen.count(death.GetInstanceID()), 1u);
    EXPECT_EQ(recorder.seen.count(123456), 1u);
}
