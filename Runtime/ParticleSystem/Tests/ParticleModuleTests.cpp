/*
 * Checks how many particles an emission step yields, and which lifetimes, colours and gravity the
 * particles then get, by calling EmissionModule and InitialModule directly on hand-built state.
 * The emission tests hand a state object from step to step, because the fraction of a particle
 * still owed is kept there and not in the emission data. Where particles are generated, ResetSeed
 * comes first, so that a second generator or a second run can repeat the draws. One test swaps out
 * the global physics interface and puts it back at its end.
 */
#include <gtest/gtest.h>
#include "Runtime/Interfaces/IPhysics.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/ParticleSystem/Modules/EmissionModule.h"
#include "Runtime/ParticleSystem/Modules/InitialModule.h"
#include "Runtime/ParticleSystem/ParticleSystemParticle.h"
#include "Runtime/ParticleSystem/ParticleSystemState.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// amount counts everything a step emits, bursts included, while continuous is the share of the
// rate. Equal values therefore mean that no burst fired.
struct EmitResult { size_t amount, continuous; };

// Runs one step over [from, to) in a system that is length seconds long; from above to stands for
// a step that wrapped past the end. With the default zero velocity a distance rate yields nothing.
// The state belongs to the caller, so calls that share one continue from the same fraction.
EmitResult EmitOnce(ParticleSystemEmissionState& state, ParticleSystemEmissionData& data, float from, float to, float dt, float length = 5.0f,
                    const Vector3f& velocity = Vector3f::zero)
{
    EmitResult r = {};
    EmissionModule::Emit(state, r.amount, r.continuous, data, velocity, from, to, dt, length);
    return r;
}
}

TEST(EmissionModule, RateOverTimeCarriesFractions)
{
    ParticleSystemEmissionData data;
    data.rate.SetScalar(10.0f);
    ParticleSystemEmissionState state;
    float t = 0.0f;
    // 10 per second over 0.016 s is 0.16 of a particle, so six steps gather 0.96 and still emit
    // nothing.
    for (int step = 1; step <= 6; ++step, t += 0.016f)
        EXPECT_EQ(EmitOnce(state, data, t, t + 0.016f, 0.016f).amount, 0u) << step;
    // The seventh step brings the sum to 1.12: one particle leaves and 0.12 stays for the next
    // step. The spacing is the reciprocal of the step's own 0.16, which is 6.25.
    EXPECT_EQ(EmitOnce(state, data, t, t + 0.016f, 0.016f).amount, 1u);
    EXPECT_NEAR(state.m_ToEmitAccumulator, 0.12f, 1e-5f);
    EXPECT_NEAR(state.m_ToEmitSpacing, 1.0f / 0.16f, 1e-3f);

    ParticleSystemEmissionData none;
    none.rate.SetScalar(0.0f);
    ParticleSystemEmissionState carried;
    // A carried 0.9 must not be rounded up to a particle when the rate is zero. The spacing must
    // also come out as 1, since the reciprocal of a zero rate would not be finite.
    carried.m_ToEmitAccumulator = 0.9f;
    EXPECT_EQ(EmitOnce(carried, none, 0.0f, 1.0f, 1.0f).amount, 0u);
    EXPECT_EQ(carried.m_ToEmitSpacing, 1.0f);
}

TEST(EmissionModule, BurstsFireOncePerPeriodIncludingTheWrappingStep)
{
    ParticleSystemEmissionData data;
    data.rate.SetScalar(0.0f);
    data.burstCount = 2;
    data.burstTime[0] = 0.0f;
    data.burstParticleCount[0] = 3;
    // This burst lies exactly at the end of the 5 second length, so a strictly half-open interval
    // would miss it. The tolerance in the wrapping case is what lets it fire: 3 + 7 = 10.
    data.burstTime[1] = 5.0f;
    data.burstParticleCount[1] = 7;
    data.burstTime[2] = 1.0f; // beyond the count in use: ignored
    struct Case { float from, to; size_t amount; };
    const Case kCases[] = {
        {0.0f, 0.1f, 3},   // a burst at the interval's start fires
        {0.1f, 1.0f, 0},   // the unused third burst never fires
        {4.9f, 0.05f, 10}, // the wrapping step: [0, b) and [a, length + tolerance)
        {-1.0f, 0.0f, 0},  // negative times count as 0, and [0, 0) holds nothing
    };
    for (const Case& c : kCases)
    {
        // A fresh state for each case keeps one interval's emission from leaking into the next.
        ParticleSystemEmissionState state;
        EXPECT_EQ(EmitOnce(state, data, c.from, c.to, 0.1f).amount, c.amount) << c.from << " " << c.to;
    }
}

TEST(EmissionModule, RateOverDistanceNeedsAMovingEmitter)
{
    ParticleSystemEmissionData data;
    data.type = kEmissionTypeDistance;
    data.rate.SetScalar(100.0f);
    data.burstCount = 1;
    ParticleSystemEmissionState state;
    // With the distance type, elapsed time alone gives nothing: a still emitter covers 0 units.
    EXPECT_EQ(EmitOnce(state, data, 0.0f, 0.1f, 0.1f).amount, 0u);
    // Speed 2 for 0.1 s covers 0.2 units, and 100 per unit makes 20. The same state serves both
    // calls, so this also shows that the still step left no fraction behind.
    const EmitResult moving = EmitOnce(state, data, 0.0f, 0.1f, 0.1f, 5.0f, Vector3f(0, 0, 2));
    EXPECT_EQ(moving.amount, 20u) << "100 per unit over 0.2 units, bursts unused";
    EXPECT_EQ(moving.continuous, 20u);
}

TEST(EmissionModule, ConsistencyClampsRateBurstTimesAndBurstCount)
{
    EmissionModule module;
    ParticleSystemEmissionData& d = module.GetEmissionData();
    d.rate.SetScalar(-3.0f);
    // The count is limited to 4, which makes index 3 the last burst in use after the check; its
    // negative time is raised to 0.
    d.burstCount = 9;
    d.burstTime[3] = -1.0f;
    module.CheckConsistency();
    EXPECT_EQ(d.rate.GetScalar(), 0.0f);
    EXPECT_EQ(d.burstCount, 4);
    EXPECT_EQ(d.burstTime[3], 0.0f);
}

TEST(InitialModule, StartFillsEveryArrayFromTheSeededGenerator)
{
    InitialModule module;
    ParticleSystemReadOnlyState roState;
    roState.randomSeed = 77;
    module.ResetSeed(roState);
    // These values go to Start without CheckConsistency, so the limits seen below are the ones
    // Start applies by itself.
    module.GetLifeTimeCurve().SetScalar(0.0f);
    module.GetSizeCurve().SetScalar(-1.0f);
    module.GetRotationCurve().SetScalar(-2.0f);
    module.GetColor().minMaxState = kMMGRandomBetweenTwoColors;
    // With a minimum of zero in all channels, the blended colour is just the maximum scaled by the
    // random weight, which makes it easy to predict.
    module.GetColor().minColor = ColorRGBA32(0, 0, 0, 0);
    ParticleSystemState state;
    ParticleSystemParticles ps;
    // The axis and rotational speed arrays are optional. They are switched on before the resize so
    // that they get their two entries with the others.
    ps.SetUsesAxisOfRotation();
    ps.SetUsesRotationalSpeed();
    ps.array_resize(2);
    Matrix4x4f matrix;
    // A quarter turn about y takes +z to +x, so a velocity along x shows that the rotation was
    // applied, and the position shows the translation.
    matrix.SetTR(Vector3f(1, 2, 3), AxisAngleToQuaternion(Vector3f::yAxis, 3.14159265f * 0.5f));
    module.Start(roState, state, ps, matrix, 0, 0.0f);

    // A second generator with the same seed follows the module draw by draw. The order matters:
    // for each particle the colour draw comes first and the particle's own seed second, so another
    // draw in between would shift every later value.
    Rand expected(77);
    for (size_t i = 0; i < 2; ++i)
    {
        const uint32_t draw = expected.Get();
        // Eight bits of the draw are the blend weight, in integer arithmetic: a weight of 128
        // gives 255 * 128 >> 8 = 127, and the largest weight, 255, gives 254, so full white is not
        // reached.
        const uint8_t channel = uint8_t((255 * ((draw >> 15) & 0xFF)) >> 8);
        EXPECT_EQ(ps.color[i], ColorRGBA32(channel, channel, channel, channel)) << i;
        EXPECT_EQ(ps.randomSeed[i], expected.Get()) << i;
        EXPECT_EQ(ps.lifetime[i], 0.00001f) << "a zero lifetime starts at the smallest one";
        EXPECT_EQ(ps.startLifetime[i], 0.00001f);
        EXPECT_EQ(ps.size[i], 0.0f);
        EXPECT_EQ(ps.rotation[i], -2.0f) << "rotation is not clamped";
        EXPECT_EQ(ps.position[i], Vector3f(1, 2, 3));
        EXPECT_NEAR(ps.velocity[i].x, 1.0f, 1e-5f) << "the emit matrix turns +z";
        EXPECT_EQ(ps.axisOfRotation[i], Vector3f::zAxis);
        EXPECT_EQ(ps.rotationalSpeed[i], 0.0f);
    }
}

TEST(InitialModule, TheClosedFormGivesAParticleTheColourTheStartStepGives)
{
    // A rebuilt particle takes its colour as a started one does, for every colour state.
    const GradientNEW::ColorKey keys[] = {GradientNEW::ColorKey(ColorRGBAf(0, 0.2f, 1, 1), 0.0f),
                                          GradientNEW::ColorKey(ColorRGBAf(1, 0.7f, 0, 1), 1.0f)};
    const short kStates[] = {kMMGGradient, kMMGRandomBetweenTwoGradients};
    for (short colorState : kStates)
    {
        for (int step = 1; step < 20; ++step)
        {
            // The length is 1 second, so these times, 0.05 to 0.95, are also the positions in the
            // gradient. Both ends are left out, so each colour is a blend of the two keys.
            const float time = 0.05f * float(step);
            InitialModule module;
            MinMaxGradient& color = module.GetColor();
            color.minMaxState = colorState;
            color.maxGradient.SetColorKeys(keys, 2);
            // Both gradients get the same keys, so the random choice between them cannot hide a
            // difference in how the two paths evaluate time.
            color.minGradient.SetColorKeys(keys, 2);
            ParticleSystemReadOnlyState roState;
            roState.lengthInSec = 1.0f;
            roState.randomSeed = 31;
            ParticleSystemState state;

            module.ResetSeed(roState);
            ParticleSystemParticles started;
            started.array_resize(1);
            module.Start(roState, state, started, Matrix4x4f::identity, 0, time);

            // Seeding again gives the second path the same draws as the first; without it the
            // random state would have moved on.
            module.ResetSeed(roState);
            ParticleSystemParticles rebuilt;
            // The record describes a single particle emitted at this time. The target array starts
            // empty, and GenerateProcedural itself has to grow it to one entry.
            const ParticleSystemEmitReplay record = {time, 0.0f, 0.0f, 0.0f, 1, 0};
            module.GenerateProcedural(roState, state, rebuilt, record);
            ASSERT_EQ(rebuilt.array_size(), 1u);
            EXPECT_EQ(rebuilt.color[0], started.color[0]) << "state " << colorState << " at " << time;
        }
    }
}

TEST(InitialModule, GravityIsScaledTurnedIntoLocalSpaceAndSkippedWhenTiny)
{
    InitialModule module;
    ParticleSystemReadOnlyState roState;
    ParticleSystemState state;
    ParticleSystemParticles ps;
    ps.array_resize(1);
    ps.velocity[0] = Vector3f::zero;
    // Starts at a non-zero value to show that Update clears the animated velocity even when no
    // gravity applies.
    ps.animatedVelocity[0] = Vector3f::one;

    module.Update(roState, state, ps, 0, 1, 0.1f);
    EXPECT_EQ(ps.velocity[0], Vector3f::zero) << "no modifier, no gravity";
    EXPECT_EQ(ps.animatedVelocity[0], Vector3f::zero);

    module.SetGravityModifier(2.0f);
    // The emitter's x axis now points along world up, so world down is its -x. The modifier
    // doubles 9.81 to 19.62.
    state.localToWorld.SetTR(Vector3f::zero, AxisAngleToQuaternion(Vector3f::zAxis, 3.14159265f * 0.5f));
    const Vector3f local = module.GetGravity(roState, state);
    EXPECT_NEAR(local.x, -19.62f, 1e-3f) << "world down seen from an emitter turned a quarter about z";
    EXPECT_NEAR(local.y, 0.0f, 1e-4f);
    // Outside local space the emitter's rotation no longer counts, and the same pull is back on y.
    roState.moveWithTransform = false;
    EXPECT_NEAR(module.GetGravity(roState, state).y, -19.62f, 1e-4f);

    // (g dt)^2 at or below the float square of 0.0001 is not applied.
    module.SetGravityModifier(1.0f);
    // This step makes g dt equal to 0.00001, whose square of 1e-10 is well under the limit of
    // about 1e-8.
    module.Update(roState, state, ps, 0, 1, 0.00001f / 9.81f);
    EXPECT_EQ(ps.velocity[0], Vector3f::zero);
}

TEST(InitialModule, StrippedPhysicsWarnsOnceAndUsesTheDefaultGravity)
{
    IPhysics* physics = GetIPhysics();
    SetIPhysics(nullptr);
    // The warning is given once per process, so an earlier test could have used it up. The reset
    // makes the count below independent of test order.
    ResetInitialModuleGravityWarning();
    TestLogCapture log;
    InitialModule module;
    ParticleSystemReadOnlyState roState;
    roState.moveWithTransform = false;
    ParticleSystemState state;
    EXPECT_EQ(module.GetGravity(roState, state), Vector3f::zero);
    EXPECT_TRUE(log.Entries().empty()) << "no modifier, no warning";
    module.SetGravityModifier(1.0f);
    EXPECT_FLOAT_EQ(module.GetGravity(roState, state).y, -9.81f);
    // A second call with the same modifier must not add a second entry.
    module.GetGravity(roState, state);
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].message,
              "The ParticleSystem uses a gravityModifier, but the Physics Module is stripped, so using a default value for gravity. Disable stripping in Player Settings to fix this.");
    EXPECT_EQ(log.Entries()[0].mode & 512, 512);
    SetIPhysics(physics);
}

TEST(InitialModule, ConsistencyClampsLifetimeSizeAndCap)
{
    InitialModule module;
    module.GetLifeTimeCurve().SetScalar(0.0f);
    module.GetSizeCurve().SetScalar(-1.0f);
    module.SetMaxNumParticles(-5);
    module.CheckConsistency();
    // The stored minimum of 0.05 is far above the 0.00001 that Start accepts, so the two limits
    // have to be kept apart.
    EXPECT_EQ(module.GetLifeTimeCurve().GetScalar(), 0.05f);
    EXPECT_EQ(module.GetSizeCurve().GetScalar(), 0.0f);
    EXPECT_EQ(module.GetMaxNumParticles(), 0);
    module.GetLifeTimeCurve().SetScalar(1e7f);
    module.CheckConsistency();
    EXPECT_EQ(module.GetLifeTimeCurve().GetScalar(), 100000.0f);
}
