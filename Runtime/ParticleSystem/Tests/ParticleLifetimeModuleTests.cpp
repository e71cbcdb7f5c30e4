/*
 * Runs the particle lifetime modules one at a time on hand-built particle arrays, without a
 * playing system. Small helpers shape a curve as a line or a constant and make resting particles
 * of a chosen age; a test then sets up a module, calls its update and compares the arrays with
 * values worked out by hand. Velocity, force, clamp and rotation modules write into the particle
 * data, while size, colour and sheet modules write into a separate array and leave the stored
 * values alone. Several tests also cover the consistency check, the closed-form update and the
 * procedural bounds.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <vector>
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/ParticleSystem/Modules/ClampVelocityModule.h"
#include "Runtime/ParticleSystem/Modules/ColorModule.h"
#include "Runtime/ParticleSystem/Modules/ForceModule.h"
#include "Runtime/ParticleSystem/Modules/RotationModule.h"
#include "Runtime/ParticleSystem/Modules/SizeModule.h"
#include "Runtime/ParticleSystem/Modules/UVModule.h"
#include "Runtime/ParticleSystem/Modules/VelocityModule.h"
#include "Runtime/ParticleSystem/ParticleSystemParticle.h"
#include "Runtime/ParticleSystem/ParticleSystemState.h"

namespace
{
// The keys go straight into the curve's container, behind the back of its cache, so the cache has
// to be invalidated before the curve is evaluated.
AnimationCurve LifetimeCurveWithKeys(std::initializer_list<Keyframe> keys)
{
    AnimationCurve curve;
    curve.GetContainer().assign(keys.begin(), keys.end());
    curve.InvalidateCache();
    return curve;
}

// A straight line from a at age 0 to b at age 1.
void SetLine(MinMaxCurve& curve, float a, float b)
{
    // With the same slope as tangent at both ends, the cubic between the two keys becomes a
    // straight line. BuildCurves comes last because it works from the keys and the state set
    // before it. The curve's scalar is not touched here.
    const float slope = b - a;
    curve.GetMaxCurve() = LifetimeCurveWithKeys({Keyframe(0.0f, a, slope, slope), Keyframe(1.0f, b, slope, slope)});
    curve.SetMinMaxState(kMMCCurve);
    curve.BuildCurves();
}

void SetConstant(MinMaxCurve& curve, float value)
{
    curve.SetMinMaxState(kMMCScalar);
    curve.SetScalar(value);
}

// n particles at normalised age t (start lifetime 1), resting, seeds 1..n.
ParticleSystemParticles Particles(size_t n, float age = 0.0f)
{
    // Lifetime counts down, so the age is 1 - lifetime / startLifetime: a particle of age 0.25 has
    // 0.75 left. Seeds differ from particle to particle, which lets random modules draw different
    // values for each.
    ParticleSystemParticles ps;
    ps.array_resize(n);
    for (size_t i = 0; i < n; ++i)
    {
        ps.position[i] = Vector3f::zero;
        ps.velocity[i] = Vector3f::zero;
        ps.animatedVelocity[i] = Vector3f::zero;
        ps.startLifetime[i] = 1.0f;
        ps.lifetime[i] = 1.0f - age;
        ps.size[i] = 1.0f;
        ps.rotation[i] = 0.0f;
        ps.color[i] = ColorRGBA32(0xFFFFFFFFu);
        ps.randomSeed[i] = uint32_t(i + 1);
    }
    return ps;
}

void ExpectVector(const Vector3f& actual, const Vector3f& expected, float tolerance = 1e-5f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}
}

// Covers the four pairings of system space and module space. The vector is turned just when the
// two differ: by the emitter's rotation from local to world, and by its inverse from world to
// local.
TEST(VelocityModule, LocalVectorsAreTurnedIntoAWorldSystemAndLastOneStep)
{
    struct Case { bool systemInWorld, moduleInWorld; Vector3f expected; };
    const Case kCases[] = {
        {true, false, Vector3f(0, 0, -1)}, // rotated by the emitter's 90 degrees about y
        {false, false, Vector3f(1, 0, 0)},
        {true, true, Vector3f(1, 0, 0)},
        {false, true, Vector3f(0, 0, 1)},  // world vector into the rotated local frame
    };
    for (const Case& c : kCases)
    {
        VelocityModule module;
        SetConstant(module.GetXCurve(), 1.0f);
        SetConstant(module.GetYCurve(), 0.0f);
        SetConstant(module.GetZCurve(), 0.0f);
        module.SetInWorldSpace(c.moduleInWorld);
        ParticleSystemReadOnlyState roState;
        roState.moveWithTransform = !c.systemInWorld;
        ParticleSystemState state;
        // The translation is there to show that it has no influence, as velocities are directions.
        // The turn takes +x to -z, and its inverse takes +x to +z.
        state.localToWorld.SetTR(Vector3f(4, 5, 6), AxisAngleToQuaternion(Vector3f::yAxis, 3.14159265f * 0.5f));
        ParticleSystemParticles ps = Particles(3);
        // The range is 1 up to but not including 3, so particle 0 must stay untouched while
        // particle 2 gets the velocity.
        module.Update(roState, state, ps, 1, 3);
        ExpectVector(ps.animatedVelocity[0], Vector3f::zero);
        ExpectVector(ps.animatedVelocity[2], c.expected);
        EXPECT_EQ(ps.velocity[2], Vector3f::zero) << "only the step's animated velocity changes";
    }
}

TEST(VelocityModule, OneCurveAxisAndTwoConstantAxesEvaluateTogetherAtTheParticlesAge)
{
    VelocityModule module;
    SetLine(module.GetXCurve(), 0.0f, 4.0f);
    SetConstant(module.GetYCurve(), 3.0f);
    SetConstant(module.GetZCurve(), -1.0f);
    // Asserted first so that the values below are known to come from the optimized evaluation,
    // which has to cope with a curve on one axis and constants on the others.
    ASSERT_EQ(GetCurveEvalMode(module.GetXCurve(), module.GetYCurve(), module.GetZCurve()), kEMOptimized);
    ParticleSystemReadOnlyState roState;
    ParticleSystemState state;
    ParticleSystemParticles ps = Particles(2, 0.5f);
    // Two different ages show that the curve is read per particle: 4 · 0.5 = 2 for the first and 4
    // · 0.25 = 1 for the second.
    ps.lifetime[1] = 0.75f; // age 0.25
    module.Update(roState, state, ps, 0, 2);
    ExpectVector(ps.animatedVelocity[0], Vector3f(2, 3, -1));
    ExpectVector(ps.animatedVelocity[1], Vector3f(1, 3, -1));
}

// A force builds up in the lasting velocity, unlike the velocity module, which writes the animated
// one. Each step adds -9.81 · 0.02 = -0.1962, so three steps give -0.5886.
TEST(ForceModule, ConstantGravityLikeForceLowersVelocityPerStep)
{
    ForceModule module;
    SetConstant(module.GetXCurve(), 0.0f);
    SetConstant(module.GetYCurve(), -9.81f);
    SetConstant(module.GetZCurve(), 0.0f);
    ParticleSystemReadOnlyState roState;
    ParticleSystemState state;
    ParticleSystemParticles ps = Particles(4);
    for (int step = 1; step <= 3; ++step)
    {
        module.Update(roState, state, ps, 0, 4, 0.02f);
        EXPECT_NEAR(ps.velocity[3].y, -0.1962f * float(step), 1e-5f) << step;
    }
    EXPECT_EQ(ps.animatedVelocity[3], Vector3f::zero);
}

// Two modules set up alike must draw the same numbers, and a second step of one module must go on
// in its sequence instead of starting again.
TEST(ForceModule, RandomPerFrameDrawsNewValuesEachStepInTheSameSequenceForEveryModule)
{
    ForceModule a, b;
    for (ForceModule* module : {&a, &b})
    {
        for (MinMaxCurve* curve : {&module->GetXCurve(), &module->GetYCurve(), &module->GetZCurve()})
        {
            curve->SetMinMaxState(kMMCTwoConstants);
            curve->GetMinCurve() = LifetimeCurveWithKeys({Keyframe(0.0f, 0.0f)});
            curve->GetMaxCurve() = LifetimeCurveWithKeys({Keyframe(0.0f, 1.0f)});
            // The two constants are 0 and 1, and the scalar stretches them to a range of 0 to 10.
            curve->SetScalar(10.0f);
        }
        module->SetRandomizePerFrame(true);
    }
    ParticleSystemReadOnlyState roState;
    ParticleSystemState state;
    ParticleSystemParticles pa = Particles(3), pb = Particles(3);
    std::vector<float> firstStep;
    // With a step of 1 and particles at rest, the velocity after the first step is the drawn force
    // itself.
    a.Update(roState, state, pa, 0, 3, 1.0f);
    b.Update(roState, state, pb, 0, 3, 1.0f);
    for (size_t i = 0; i < 3; ++i)
    {
        // Zero tolerance, because the sequences have to agree exactly and not just closely.
        ExpectVector(pa.velocity[i], pb.velocity[i], 0.0f);
        for (int axis = 0; axis < 3; ++axis)
        {
            EXPECT_GE(pa.velocity[i][axis], 0.0f);
            EXPECT_LE(pa.velocity[i][axis], 10.0f);
        }
        firstStep.push_back(pa.velocity[i].x);
    }
    EXPECT_NE(pa.velocity[0], pa.velocity[1]) << "each particle draws its own values";
    a.Update(roState, state, pa, 0, 3, 1.0f);
    // Velocity adds up over the steps, so the first step's share is subtracted to get the second
    // draw alone.
    EXPECT_NE(pa.velocity[0].x - firstStep[0], firstStep[0]) << "the generator carries over to the next step";
}

TEST(ClampVelocityModule, ExcessSpeedIsRemovedByTheDampenFraction)
{
    struct Case { bool separate; float limit, dampen; Vector3f velocity, animated, expected; };
    // The limit applies to velocity plus animated velocity, but just the velocity is changed. (6,
    // 8) has length 10; dampen 0.5 removes half of the excess 5, leaving 7.5 or (4.5, 6). In the
    // third case the total (6, 8) is cut to (3, 4), and taking off the animated (0, 1) leaves (3,
    // 3). Per axis the sign is kept: -3 becomes -1, and a z total of 2 + 1 is cut to 1, so the
    // velocity's own share is 0.
    const Case kCases[] = {
        {false, 5.0f, 1.0f, Vector3f(6, 8, 0), Vector3f::zero, Vector3f(3, 4, 0)},
        {false, 5.0f, 0.5f, Vector3f(6, 8, 0), Vector3f::zero, Vector3f(4.5f, 6, 0)},
        {false, 5.0f, 1.0f, Vector3f(6, 7, 0), Vector3f(0, 1, 0), Vector3f(3, 3, 0)},  // the total is limited
        {false, 5.0f, 1.0f, Vector3f(1, 1, 0), Vector3f::zero, Vector3f(1, 1, 0)},     // below the limit
        {false, 5.0f, 1.0f, Vector3f(0, -1, 0), Vector3f(0, 1, 0), Vector3f(0, -1, 0)}, // at rest: total stays zero
        {true, 1.0f, 1.0f, Vector3f(-3, 0.5f, 2), Vector3f::zero, Vector3f(-1, 0.5f, 1)},
        {true, 1.0f, 1.0f, Vector3f(-3, 0.5f, 2), Vector3f(0, 0, 1), Vector3f(-1, 0.5f, 0)},
    };
    for (const Case& c : kCases)
    {
        ClampVelocityModule module;
        SetConstant(module.GetMagnitudeCurve(), c.limit);
        // Both the magnitude and the three axis curves get the limit, so one setup serves the two
        // modes and the separate flag alone decides which is used.
        for (MinMaxCurve* axis : {&module.GetXCurve(), &module.GetYCurve(), &module.GetZCurve()})
            SetConstant(*axis, c.limit);
        module.SetSeparateAxis(c.separate);
        module.SetDampen(c.dampen);
        ParticleSystemReadOnlyState roState;
        ParticleSystemState state;
        ParticleSystemParticles ps = Particles(1);
        ps.velocity[0] = c.velocity;
        ps.animatedVelocity[0] = c.animated;
        module.Update(roState, state, ps, 0, 1);
        ExpectVector(ps.velocity[0], c.expected);
        // The animated velocity belongs to the step and must come through unchanged, even where
        // the clamp took it into account.
        EXPECT_EQ(ps.animatedVelocity[0], c.animated);
    }
}

TEST(ClampVelocityModule, NegativeCurveLimitReversesAndTheCheckMendsReadValues)
{
    ClampVelocityModule module;
    // The curve is set directly to a negative limit. The direction (0.6, 0.8) times -1 gives
    // (-0.6, -0.8), so the particle turns round instead of stopping.
    module.GetMagnitudeCurve().GetMaxCurve() = LifetimeCurveWithKeys({Keyframe(0.0f, -1.0f), Keyframe(1.0f, -1.0f)});
    module.GetMagnitudeCurve().SetMinMaxState(kMMCCurve);
    module.GetMagnitudeCurve().BuildCurves();
    ParticleSystemReadOnlyState roState;
    ParticleSystemState state;
    ParticleSystemParticles ps = Particles(1, 0.5f);
    ps.velocity[0] = Vector3f(6, 8, 0);
    module.Update(roState, state, ps, 0, 1);
    ExpectVector(ps.velocity[0], Vector3f(-0.6f, -0.8f, 0));

    module.SetDampen(3.0f);
    module.GetMagnitudeCurve().SetScalar(-2.0f);
    // The check limits dampen 3 to 1 and raises the negative limit scalar to 0.
    module.CheckConsistency();
    EXPECT_EQ(module.GetDampen(), 1.0f);
    EXPECT_EQ(module.GetMagnitudeCurve().GetScalar(), 0.0f);
}

TEST(RotationModule, AddsSpeedOnlyWithRotationalSpeedsAndIntegratesInClosedForm)
{
    RotationModule module;
    SetConstant(module.GetCurve(), 3.0f);
    ParticleSystemReadOnlyState roState;
    ParticleSystemState state;
    ParticleSystemParticles ps = Particles(1);
    // With a lifetime of 2 and 1 left, one second has passed, so the closed form gives 3 · 1 = 3.
    ps.startLifetime[0] = 2.0f;
    ps.lifetime[0] = 1.0f; // age 0.5
    module.Update(roState, state, ps, 0, 1);
    // The update must not switch the rotational speeds on by itself; without them it has nowhere
    // to put its result.
    EXPECT_FALSE(ps.usesRotationalSpeed);
    module.UpdateProcedural(state, ps);
    EXPECT_NEAR(ps.rotation[0], 3.0f, 1e-5f);

    // Has to come before the update, which adds to the rotational speeds only once the particles
    // carry them.
    ps.SetUsesRotationalSpeed();
    module.Update(roState, state, ps, 0, 1);
    EXPECT_EQ(ps.rotationalSpeed[0], 3.0f);
}

TEST(RotationBySpeedModule, SpeedInTheRangeIndexesTheCurveAndTheCheckWidensTheRange)
{
    RotationBySpeedModule module;
    SetLine(module.GetCurve(), 0.0f, 10.0f);
    // The maximum lies below the minimum. The check keeps the minimum and puts the maximum 0.001
    // above it, so the division by the range's width stays finite.
    module.GetRange() = Vector2f(2.0f, 1.0f);
    module.CheckConsistency();
    EXPECT_FLOAT_EQ(module.GetRange().y, 2.001f);
    // From here speed maps to the curve as speed / 4. Particle 0 has 1.414 / 4 = 0.354 and so a
    // value of 3.54, particle 1 at speed 40 is held at the end value 10, and particle 2 rests at
    // 0.
    module.GetRange() = Vector2f(0.0f, 4.0f);
    ParticleSystemReadOnlyState roState;
    ParticleSystemState state;
    ParticleSystemParticles ps = Particles(3);
    ps.SetUsesRotationalSpeed();
    ps.velocity[0] = Vector3f(1, 0, 0);
    // Split over the two velocities on purpose: using either one alone would give speed 1 and a
    // value of 2.5.
    ps.animatedVelocity[0] = Vector3f(0, 0, 1); // total speed sqrt(2)
    ps.velocity[1] = Vector3f(0, 40, 0);
    module.Update(roState, state, ps, 0, 3);
    EXPECT_NEAR(ps.rotationalSpeed[0], 10.0f * std::sqrt(2.0f) / 4.0f, 1e-4f);
    EXPECT_NEAR(ps.rotationalSpeed[1], 10.0f, 1e-4f) << "speeds above the range take the end";
    EXPECT_NEAR(ps.rotationalSpeed[2], 0.0f, 1e-4f);
}

TEST(SizeModule, NegativeValuesGiveZeroAndTheStoredSizesStay)
{
    SizeModule module;
    // The line runs 1, 0.5, 0, -0.5, -1 over the five ages. Times the size 2 that would be 2, 1,
    // 0, -1, -2, and what falls below zero must become 0.
    SetLine(module.GetCurve(), 1.0f, -1.0f);
    const float kAges[] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
    const float kExpected[] = {2.0f, 1.0f, 0.0f, 0.0f, 0.0f};
    ParticleSystemParticles ps = Particles(5);
    float sizes[5];
    for (size_t i = 0; i < 5; ++i)
    {
        ps.lifetime[i] = 1.0f - kAges[i];
        sizes[i] = 2.0f;
    }
    // The module scales the array it is handed in place, so that array has to hold the starting
    // sizes before the call.
    module.Update(ps, sizes, 0, 5);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_NEAR(sizes[i], kExpected[i], 1e-5f) << kAges[i];
    EXPECT_EQ(ps.size[0], 1.0f);

    // sizes[0] is still 2 from the first update, so an unclamped result would be -6.
    SetConstant(module.GetCurve(), -3.0f);
    module.Update(ps, sizes, 0, 1);
    EXPECT_EQ(sizes[0], 0.0f) << "a negative constant gives 0 too";
}

TEST(SizeBySpeedModule, AnEmptyReadRangeIsWidenedDownwards)
{
    SizeBySpeedModule module;
    SetLine(module.GetCurve(), 0.0f, 1.0f);
    // With both ends equal the width would be 0. Here the check lowers the minimum by 0.001, where
    // the rotation module's check raises the maximum.
    module.GetRange() = Vector2f(5.0f, 5.0f);
    module.CheckConsistency();
    EXPECT_FLOAT_EQ(module.GetRange().x, 4.999f);
    EXPECT_EQ(module.GetRange().y, 5.0f);
    ParticleSystemParticles ps = Particles(3);
    ps.velocity[0] = Vector3f(4.999f, 0, 0);
    ps.velocity[1] = Vector3f(0, 4.9995f, 0);
    ps.velocity[2] = Vector3f(0, 0, 5);
    float sizes[3] = {1.0f, 1.0f, 1.0f};
    module.Update(ps, sizes, 0, 3);
    // The range is just 0.001 wide and floats near 5 lie about 5e-7 apart, so rounding alone
    // shifts the result by some 0.0005. The tolerance is loose for that reason.
    EXPECT_NEAR(sizes[0], 0.0f, 1e-2f);
    EXPECT_NEAR(sizes[1], 0.5f, 1e-2f);
    EXPECT_NEAR(sizes[2], 1.0f, 1e-2f);
}

TEST(ColorModule, GradientModulatesTheDrawColoursByAgeOrSpeed)
{
    ColorModule byAge;
    MinMaxGradient& gradient = byAge.GetGradient();
    gradient.minMaxState = kMMGGradient;
    // White fades to black while alpha stays 1, so at age 0.5 a white particle comes out near 128
    // with its alpha still 255.
    const GradientNEW::ColorKey keys[] = {GradientNEW::ColorKey(ColorRGBAf(1, 1, 1, 1), 0.0f), GradientNEW::ColorKey(ColorRGBAf(0, 0, 0, 1), 1.0f)};
    gradient.maxGradient.SetColorKeys(keys, 2);
    ParticleSystemParticles ps = Particles(2, 0.5f);
    ColorRGBA32 colors[2] = {ColorRGBA32(0xFFFFFFFFu), ColorRGBA32(0xFFFFFFFFu)};
    byAge.Update(ps, colors, 0, 2);
    EXPECT_NEAR(colors[0].r, 128, 2);
    EXPECT_EQ(colors[0].a, 255);
    EXPECT_EQ(ps.color[0], ColorRGBA32(0xFFFFFFFFu)) << "the stored colour stays";

    ColorBySpeedModule bySpeed;
    bySpeed.GetGradient() = gradient;
    bySpeed.GetRange() = Vector2f(0.0f, 10.0f);
    // Both particles still have age 0.5. Speed 20 lies beyond the range's end at 10 and gives
    // black, while the resting one gives white, so age plainly plays no part here.
    ps.velocity[0] = Vector3f(20, 0, 0);
    ColorRGBA32 speedColors[2] = {ColorRGBA32(0xFFFFFFFFu), ColorRGBA32(0xFFFFFFFFu)};
    bySpeed.Update(ps, speedColors, 0, 2);
    EXPECT_EQ(speedColors[0].r, 0) << "above the range: the end colour";
    EXPECT_EQ(speedColors[1].r, 255) << "at rest: the start colour";
}

TEST(UVModule, SheetIndexFollowsFrameCyclesAndRows)
{
    struct Case { float frameStart, frameEnd, age, cycles; int type, tiles, row; float expected; };
    // The frame value times the cycles keeps only its fraction: 0.75 · 2 = 1.5 gives 0.5, and
    // -0.25 wraps up to 0.75. For a single row the index is (row + frame) / rows, here (2 + 0.5) /
    // 4 = 0.625.
    const Case kCases[] = {
        {0.0f, 1.0f, 0.25f, 1.0f, kUVAnimationWholeSheet, 1, 0, 0.25f},
        {0.0f, 1.0f, 1.0f, 1.0f, kUVAnimationWholeSheet, 1, 0, 0.0f},   // the frame value 1 wraps to 0
        {0.0f, 1.0f, 0.75f, 2.0f, kUVAnimationWholeSheet, 1, 0, 0.5f},
        {-0.25f, -0.25f, 0.5f, 1.0f, kUVAnimationWholeSheet, 1, 0, 0.75f},
        {0.5f, 0.5f, 0.3f, 1.0f, kUVAnimationSingleRow, 4, 2, 0.625f}, // half way through the third row
    };
    for (const Case& c : kCases)
    {
        UVModule module;
        // SetLine leaves the scalar alone and the curve is scaled by it, so it is set to 1 first.
        module.GetFrameOverTime().SetScalar(1.0f);
        SetLine(module.GetFrameOverTime(), c.frameStart, c.frameEnd);
        module.SetCycles(c.cycles);
        module.SetAnimationType(c.type);
        module.SetTiles(c.tiles, c.tiles);
        module.SetRowIndex(c.row);
        module.SetRandomRow(false);
        ParticleSystemParticles ps = Particles(1, c.age);
        // No valid index is negative, so an entry the module failed to write shows up at once.
        float sheet[1] = {-1.0f};
        module.Update(ps, sheet, 0, 1);
        EXPECT_NEAR(sheet[0], c.expected, 1e-5f) << c.age << " " << c.cycles;
    }
}

TEST(UVModule, ARowIsTheWholeSheetsTileShareTimesTheColumns)
{
    // The row height is a tile's share of the sheet times the columns, in float: on a
    // 3 x 5 or 7 x 7 sheet that is not the float of one over the rows.
    struct Case { int tilesX, tilesY, row; };
    const Case kCases[] = {{3, 5, 4}, {7, 7, 6}, {5, 5, 3}};
    for (const Case& c : kCases)
    {
        UVModule module;
        module.GetFrameOverTime().SetScalar(0.5f);
        module.SetAnimationType(kUVAnimationSingleRow);
        module.SetTiles(c.tilesX, c.tilesY);
        module.SetRowIndex(c.row);
        module.SetRandomRow(false);
        ParticleSystemParticles ps = Particles(1, 0.3f);
        float sheet[1] = {-1.0f};
        module.Update(ps, sheet, 0, 1);
        // Volatile makes each intermediate result a stored float, so the compiler can't keep extra
        // precision or fold the steps together. The comparison below is exact and depends on the
        // same roundings in the same order.
        volatile float h = (1.0f / float(c.tilesX * c.tilesY)) * float(c.tilesX);
        volatile float s = float(c.row) * h;
        // Half way through the row, written as a blend of its end and its start. On the 3 x 5
        // sheet h is about 0.2 and row 4 starts at 0.8, which gives about 0.9.
        const float expected = (s + h) * 0.5f + (1.0f - 0.5f) * s;
        EXPECT_EQ(sheet[0], expected) << c.tilesX << " x " << c.tilesY;
    }
}

TEST(UVModule, RandomRowsStayOnTheSheetAndReadValuesAreMended)
{
    UVModule module;
    SetConstant(module.GetFrameOverTime(), 0.0f);
    module.SetAnimationType(kUVAnimationSingleRow);
    module.SetTiles(4, 4);
    // With 512 differently seeded particles on 4 rows, each row is expected to come up at least
    // once.
    ParticleSystemParticles ps = Particles(512);
    std::vector<float> sheet(512, -1.0f);
    module.Update(ps, sheet.data(), 0, 512);
    bool rowSeen[4] = {};
    for (float index : sheet)
    {
        // At frame 0 the index is row / 4, so times 4 it must be a whole number from 0 to 3.
        const float row = index * 4.0f;
        ASSERT_NEAR(row, std::round(row), 1e-4f) << "frame 0 is the start of a row";
        ASSERT_GE(row, 0.0f);
        ASSERT_LE(row, 3.0f);
        rowSeen[int(std::round(row))] = true;
    }
    for (bool seen : rowSeen)
        EXPECT_TRUE(seen);

    struct Case { float cycles; int row, type; float scalar; float cyclesOut; int rowOut, typeOut; float scalarOut; };
    // Cycles become whole and at least 1: 2.7 gives 2 and 0.3 gives 1. With 4 rows, row 9 is held
    // at 3 and row -2 at 0, and the type and the scalar are held to 0 and 1.
    const Case kCases[] = {
        {2.7f, 9, 5, 3.0f, 2.0f, 3, 1, 1.0f},
        {0.3f, -2, -1, -1.0f, 1.0f, 0, 0, 0.0f},
    };
    for (const Case& c : kCases)
    {
        UVModule read;
        // Zero columns would make the tile share a division by zero; the check raises them to 1.
        read.SetTiles(0, 4);
        read.SetCycles(c.cycles);
        read.SetRowIndex(c.row);
        read.SetAnimationType(c.type);
        read.GetFrameOverTime().SetScalar(c.scalar);
        read.CheckConsistency();
        EXPECT_EQ(read.GetCycles(), c.cyclesOut);
        EXPECT_EQ(read.GetRowIndex(), c.rowOut);
        EXPECT_EQ(read.GetAnimationType(), c.typeOut);
        EXPECT_EQ(read.GetFrameOverTime().GetScalar(), c.scalarOut);
        EXPECT_EQ(read.GetTilesX(), 1);
    }
}

TEST(VelocityModule, ClosedFormIntegratesOverTheParticlesAge)
{
    struct Case { bool velocity; float value, lifetime, age; Vector3f displacement, change; };
    const Case kCases[] = {
        // Velocity constant 2 on x, L = 3, t = 0.5: moved 3, current velocity 2.
        {true, 2.0f, 3.0f, 0.5f, Vector3f(3, 0, 0), Vector3f(2, 0, 0)},
        // Force constant 1 on x, L = 2, t = 1: moved 4 * 0.5 = 2, velocity gained 2.
        {false, 1.0f, 2.0f, 1.0f, Vector3f(2, 0, 0), Vector3f(2, 0, 0)},
    };
    for (const Case& c : kCases)
    {
        ParticleSystemReadOnlyState roState;
        ParticleSystemState state;
        ParticleSystemParticles ps = Particles(1);
        ps.startLifetime[0] = c.lifetime;
        // The remaining life comes from the age: 3 · (1 - 0.5) = 1.5. In the force case nothing
        // remains, and the closed form must still give the value at the very end of life.
        ps.lifetime[0] = c.lifetime * (1.0f - c.age);
        if (c.velocity)
        {
            VelocityModule module;
            SetConstant(module.GetXCurve(), c.value);
            SetConstant(module.GetYCurve(), 0.0f);
            SetConstant(module.GetZCurve(), 0.0f);
            module.UpdateProcedural(roState, state, ps);
            // The velocity module reports its current speed as animated velocity, whereas the
            // force module below leaves the gained speed in the lasting one. Both move the
            // position.
            ExpectVector(ps.animatedVelocity[0], c.change, 1e-4f);
        }
        else
        {
            ForceModule module;
            SetConstant(module.GetXCurve(), c.value);
            SetConstant(module.GetYCurve(), 0.0f);
            SetConstant(module.GetZCurve(), 0.0f);
            module.UpdateProcedural(roState, state, ps);
            ExpectVector(ps.velocity[0], c.change, 1e-4f);
        }
        ExpectVector(ps.position[0], c.displacement, 1e-4f);
    }
}

// Over 5 seconds a speed of 2 reaches 10 and a speed of -1 reaches -5. The birthplace 0 belongs to
// the box too, so it is the minimum on x and the maximum on y.
TEST(VelocityModule, BoundsAreTheIntegratedRangeOverTheLongestLife)
{
    VelocityModule module;
    SetConstant(module.GetXCurve(), 2.0f);
    SetConstant(module.GetYCurve(), -1.0f);
    SetConstant(module.GetZCurve(), 0.0f);
    MinMaxAABB box;
    module.CalculateProceduralBounds(box, Matrix4x4f::identity, 5.0f);
    EXPECT_NEAR(box.m_Min.x, 0.0f, 1e-4f);
    // The far ends get a wider tolerance than the ends at 0, which are held to 1e-4.
    EXPECT_NEAR(box.m_Max.x, 10.0f, 0.15f);
    EXPECT_NEAR(box.m_Min.y, -5.0f, 0.1f);
    EXPECT_NEAR(box.m_Max.y, 0.0f, 1e-4f);

    // A world-space module's box is turned into the emitter's frame.
    module.SetInWorldSpace(true);
    Matrix4x4f emitter;
    // The inverse of this turn takes +x to +z, so the length of 10 moves to the z axis. The offset
    // of 7 must not appear, since the box describes travel and not a place.
    emitter.SetTR(Vector3f(7, 7, 7), AxisAngleToQuaternion(Vector3f::yAxis, 3.14159265f * 0.5f));
    module.CalculateProceduralBounds(box, emitter, 5.0f);
    EXPECT_NEAR(box.m_Max.z, 10.0f, 0.15f) << "world +x is the emitter's +z";
    EXPECT_NEAR(box.m_Min.z, 0.0f, 1e-3f);
}
