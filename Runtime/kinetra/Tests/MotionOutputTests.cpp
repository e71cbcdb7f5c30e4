/*
 * Drives the blend, copy, override-layer and delta functions of motion outputs and checks the
 * fields they write. Hand-worked tests mostly take inputs from Sample, which spreads one number
 * over several fields so expected values follow by simple arithmetic. The bit tests instead take
 * random motions, run the blend once as generic and once as humanoid with an empty mask, and
 * compare without tolerance. The humanoid result has its pivot weight zeroed before that
 * comparison, because only that field may differ.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include "Runtime/kinetra/Tests/KinetraTestUtilities.h"
#include "Runtime/kinetra/animation/motionoutput.h"

using namespace kinetra;
using namespace kinetra::animation;
using namespace kinetratest;
using math::float4;
using math::xform;

namespace
{
    // The seed lands on a different axis in each translation (x for motion, y for root, z for the
    // left foot), so one component is enough to tell which transform was copied or blended.
    MotionOutput Sample(float seed, const float4& q)
    {
        MotionOutput m;
        MotionOutputClear(&m);
        m.m_DeltaTime = 0.1f;
        m.m_Velocity = float4(seed, 2 * seed, 0, 0);
        m.m_AngularVelocity = float4(0, seed, 0, 0);
        m.m_GravityWeight = seed;
        m.m_PivotXZWeight = seed;
        m.m_MotionX = xform(float4(seed, 0, 0, 0), q, float4(2, 2, 2, 1));
        m.m_PrevRootX = xform(float4(0, seed, 0, 0), q, float4(1, 1, 1, 1));
        m.m_PrevLeftFootX.t = float4(0, 0, seed, 0);
        return m;
    }
    human::HumanPoseMask RootOnly() { human::HumanPoseMask mask; mask.set(human::kMaskRootIndex); return mask; }
}

TEST(MotionOutputBlendTest, OppositeRotationsAgreeAndWeightsAverage)
{
    const float4 q = AxisAngle(0, 1, 0, 0.8f);
    // b holds −q, the same rotation as q. Summed as they stand, 0.5 q − 0.5 q would cancel to
    // zero, so the blend has to bring both to one sign first.
    MotionOutput a = Sample(1.0f, q), b = Sample(0.0f, -q), out;
    const MotionOutput* inputs[] = {&a, &b};
    const float half[] = {0.5f, 0.5f};
    MotionOutputBlend(&out, inputs, half, 2, true, false, human::HumanPoseMask());
    ExpectSameRotation(out.m_MotionX.q, q, 1e-5f, "q and −q give q");
    ExpectNear(out.m_Velocity, float4(0.5f, 1.0f, 0, 0), 1e-6f, "velocity");
    // Gravity weights 0.3 × 1 + 0.3 × 0, divided by the weight sum.
    const float partial[] = {0.3f, 0.3f};
    // The weights sum to 0.6, so gravity gives 0.3 / 0.6 = 0.5 while velocity keeps the plain sum,
    // 0.3 × (1, 2) = (0.3, 0.6).
    MotionOutputBlend(&out, inputs, partial, 2, true, false, human::HumanPoseMask());
    EXPECT_NEAR(out.m_GravityWeight, 0.5f, 1e-6f);
    ExpectNear(out.m_Velocity, float4(0.3f, 0.6f, 0, 0), 1e-6f, "velocities are not divided");
}

TEST(MotionOutputBlendTest, MissingWeightPullsTowardsTheIdentity)
{
    const float4 q = AxisAngle(1, 0, 0, 1.0f);
    MotionOutput a = Sample(2.0f, q), out;
    const MotionOutput* inputs[] = {&a};
    const float quarter[] = {0.25f};
    MotionOutputBlend(&out, inputs, quarter, 1, true, false, human::HumanPoseMask());
    ExpectNear(out.m_MotionX.t, float4(0.5f, 0, 0, 0), 1e-6f, "a quarter of the translation");
    // The missing 0.75 goes to the identity: q is about (0.479, 0, 0, 0.878), so the sum is about
    // (0.120, 0, 0, 0.969) before normalising.
    ExpectNear(out.m_MotionX.q, math::normalizeFast(q * 0.25f + float4(0, 0, 0, 0.75f)), 1e-5f, "rotation");
    // out still holds the previous blend, so a count of 0 must write zeros and identities rather
    // than return early. The humanoid flag and full mask bring the foot transforms into the check.
    MotionOutputBlend(&out, inputs, quarter, 0, true, true, human::FullBodyMask());
    ExpectEqual(out.m_Velocity, float4(0, 0, 0, 0), "no inputs");
    ExpectNear(out.m_MotionX.q, math::quatIdentity(), 1e-6f, "identity");
    ExpectNear(out.m_PrevLeftFootX.q, math::quatIdentity(), 1e-6f, "identity");
}

namespace
{
    // Every field of two motion outputs, bit for bit (the padding is not compared).
    void ExpectSameBits(const MotionOutput& a, const MotionOutput& b, const char* what)
    {
        auto same = [](const auto& x, const auto& y) { return std::memcmp(&x, &y, sizeof(x)) == 0; };
        // A transform added to MotionOutput must be listed here and in RandomMotion, or the bit
        // tests pass without looking at it.
        const xform MotionOutput::* const transforms[] = {&MotionOutput::m_PrevMotionX, &MotionOutput::m_MotionX,     &MotionOutput::m_MotionStartX,
                                                          &MotionOutput::m_MotionStopX, &MotionOutput::m_PrevRootX,   &MotionOutput::m_PrevLeftFootX,
                                                          &MotionOutput::m_PrevRightFootX, &MotionOutput::m_TargetX};
        EXPECT_TRUE(same(a.m_DeltaTime, b.m_DeltaTime)) << what;
        EXPECT_TRUE(same(a.m_Velocity, b.m_Velocity)) << what;
        EXPECT_TRUE(same(a.m_AngularVelocity, b.m_AngularVelocity)) << what;
        for (size_t i = 0; i < sizeof(transforms) / sizeof(transforms[0]); ++i)
            EXPECT_TRUE(same(a.*transforms[i], b.*transforms[i])) << what << ", transform " << i;
        EXPECT_TRUE(same(a.m_GravityWeight, b.m_GravityWeight)) << what;
        EXPECT_TRUE(same(a.m_PivotXZWeight, b.m_PivotXZWeight)) << what;
    }

    float4 RandomVector(std::mt19937& random)
    {
        std::uniform_real_distribution<float> value(-2.0f, 2.0f);
        return float4(value(random), value(random), value(random), value(random));
    }

    MotionOutput RandomMotion(std::mt19937& random)
    {
        MotionOutput m;
        float* fields[] = {&m.m_DeltaTime, &m.m_GravityWeight, &m.m_PivotXZWeight};
        for (float* f : fields)
            *f = RandomVector(random).x;
        m.m_Velocity = RandomVector(random);
        m.m_AngularVelocity = RandomVector(random);
        for (xform* x : {&m.m_PrevMotionX, &m.m_MotionX, &m.m_MotionStartX, &m.m_MotionStopX, &m.m_PrevRootX, &m.m_PrevLeftFootX, &m.m_PrevRightFootX,
                         &m.m_TargetX})
            *x = xform(RandomVector(random), math::normalizeFast(RandomVector(random)), RandomVector(random));
        return m;
    }
}

// Generic root motion blends in registers; a humanoid blend with an empty mask runs the general loop
// on the same fields (and the pivot weight besides): every other bit must agree.
TEST(MotionOutputBlendTest, GenericMotionGivesTheBitsOfTheGeneralLoop)
{
    const float nan = std::nanf("");
    // Beyond ordinary weights: signed zeros, values outside 0 to 1, a NaN, and 3e38, which
    // overflows to infinity when multiplied by a component near 2.
    const float kWeights[] = {0.5f, 0.25f, 1.0f, 0.0f, -0.0f, 1.5f, -0.75f, 1e-30f, 3e38f, nan};
    std::mt19937 random(17);
    for (int run = 0; run < 400; ++run)
    {
        const uint32_t count = uint32_t(run % 5);
        MotionOutput inputs[4];
        const MotionOutput* pointers[4];
        float weights[4];
        for (uint32_t i = 0; i < count; ++i)
        {
            inputs[i] = RandomMotion(random);
            pointers[i] = &inputs[i];
            weights[i] = kWeights[random() % 10];
            if (run % 7 == 3)
                inputs[i].m_MotionX.q = i % 2 == 0 ? inputs[0].m_MotionX.q : -inputs[0].m_MotionX.q; // opposite hemispheres
            if (run % 11 == 5)
                inputs[i].m_MotionStopX.q = float4(0, 0, 0, 0);
            if (run % 13 == 6)
                inputs[i].m_Velocity.y = nan;
        }
        // Both outputs start from the same random content, so a field that one path writes and the
        // other leaves alone shows up as a difference.
        const MotionOutput before = RandomMotion(random);
        MotionOutput generic = before, general = before;
        MotionOutputBlend(&generic, pointers, weights, count, true, false, human::FullBodyMask());
        MotionOutputBlend(&general, pointers, weights, count, true, true, human::HumanPoseMask());
        // The humanoid path blends a pivot weight, while the generic one must leave exactly +0
        // although its output began with a random value there.
        general.m_PivotXZWeight = 0.0f;
        ExpectSameBits(generic, general, ("run " + std::to_string(run)).c_str());
    }
}

// An output that is also one of the inputs reads back what the blend has written so far.
TEST(MotionOutputBlendTest, AnOutputAmongTheInputsBlendsInPlace)
{
    std::mt19937 random(5);
    const MotionOutput a = RandomMotion(random), b = RandomMotion(random);
    const float weights[] = {0.4f, 0.8f};
    MotionOutput genericB = b, generalB = b;
    const MotionOutput* generic[] = {&a, &genericB};
    const MotionOutput* general[] = {&a, &generalB};
    MotionOutputBlend(&genericB, generic, weights, 2, true, false, human::FullBodyMask());
    MotionOutputBlend(&generalB, general, weights, 2, true, true, human::HumanPoseMask());
    generalB.m_PivotXZWeight = 0.0f;
    ExpectSameBits(genericB, generalB, "in place");
    // The second input is the output after the first: a's share, then that share again at 0.8.
    const float first = a.m_Velocity.x * 0.4f;
    // b's own velocity is gone by then. With a's x at 1 this gives 0.4 + 0.4 × 0.8 = 0.72.
    EXPECT_EQ(genericB.m_Velocity.x, first + first * 0.8f);
}

TEST(MotionOutputCopyTest, PartsFollowTheFlagsAndTheMask)
{
    const MotionOutput in = Sample(3.0f, AxisAngle(0, 0, 1, 0.5f));
    // motion, human and root are the inputs; the rest say which fields of out should then hold the
    // 3 from Sample.
    struct Case { bool motion, human; bool root; bool velocity, motionX, prevRoot, leftFoot, pivot; };
    // The root bit alone copies nothing: one of the flags is needed too. With the humanoid flag it
    // lets velocity and the previous root through, but not the motion transform.
    const Case kCases[] = {
        {true, false, false, true, true, false, false, false},
        {false, true, false, false, false, false, true, true}, // mask without the root: no velocity, pivot copied
        {false, true, true, true, false, true, true, true},
        {false, false, true, false, false, false, false, false},
    };
    for (const Case& c : kCases)
    {
        MotionOutput out;
        MotionOutputClear(&out);
        human::HumanPoseMask mask;
        // The goal bit stays set in all cases, so the left foot depends on the humanoid flag
        // alone.
        mask.set(human::kMaskGoalStartIndex);
        if (c.root)
            mask.set(human::kMaskRootIndex);
        MotionOutputCopy(&out, &in, c.motion, c.human, mask);
        EXPECT_EQ(out.m_Velocity.x == 3.0f, c.velocity);
        EXPECT_EQ(out.m_MotionX.t.x == 3.0f, c.motionX);
        EXPECT_EQ(out.m_PrevRootX.t.y == 3.0f, c.prevRoot);
        EXPECT_EQ(out.m_PrevLeftFootX.t.z == 3.0f, c.leftFoot);
        EXPECT_EQ(out.m_PivotXZWeight == 3.0f, c.pivot);
        // The source has 0.1 here, so the copy must leave the time step alone.
        EXPECT_EQ(out.m_DeltaTime, 0.0f);
    }
}

TEST(MotionOverrideLayerTest, WeightOneCopiesAndHalfInterpolates)
{
    const MotionOutput in = Sample(4.0f, AxisAngle(0, 1, 0, 1.0f));
    MotionOutput out;
    MotionOutputClear(&out);
    MotionAddOverrideLayer(&out, &in, 1.0f, true, false, RootOnly());
    ExpectEqual(out.m_MotionX.s, float4(2, 2, 2, 1), "scale copied");
    MotionOutputClear(&out);
    // Cleared again so the layer starts from scale 1 and the identity: scale goes to (1 + 2) / 2 =
    // 1.5 and the 1 rad turn to 0.5 rad.
    MotionAddOverrideLayer(&out, &in, 0.5f, true, false, RootOnly());
    ExpectNear(out.m_MotionX.s, float4(1.5f, 1.5f, 1.5f, 1), 1e-6f, "scale halfway");
    ExpectNear(out.m_Velocity, float4(2, 4, 0, 0), 1e-6f, "velocity halfway");
    ExpectSameRotation(out.m_MotionX.q, AxisAngle(0, 1, 0, 0.5f), 1e-5f, "rotation halfway");
}

TEST(MotionOutputDeltaTest, DeltasAndVelocitiesConvertBothWays)
{
    MotionOutput m;
    MotionOutputClear(&m);
    m.m_DeltaTime = 0.5f;
    const xform delta(float4(1, 0, -2, 0), AxisAngle(0, 1, 0, 0.6f), float4(1, 1, 1, 1));
    // Velocity is translation over time, 1 / 0.5 = 2 and −2 / 0.5 = −4; the angular one is 0.6 rad
    // / 0.5 = 1.2 about y.
    MotionOutputSetDeltaTransform(&m, delta);
    ExpectNear(m.m_Velocity, float4(2, 0, -4, 0), 1e-6f, "velocity");
    ExpectNear(m.m_AngularVelocity, float4(0, 1.2f, 0, 0), 1e-5f, "angular velocity");
    const xform back = MotionOutputGetDeltaTransform(&m);
    ExpectNear(back.t, delta.t, 1e-6f, "t");
    ExpectSameRotation(back.q, delta.q, 1e-5f, "q");

    m.m_DeltaTime = 0.0f;
    // The velocities from above are still in m, so a zero time step must overwrite them with zeros
    // instead of dividing by it or leaving them.
    MotionOutputSetDeltaTransform(&m, delta);
    ExpectEqual(m.m_Velocity, float4(0, 0, 0, 0), "no time step");
    ExpectEqual(m.m_AngularVelocity, float4(0, 0, 0, 0), "no time step");
    ExpectEqual(MotionOutputGetDeltaTransform(&m).q, math::quatIdentity(), "identity");
    ExpectEqual(MotionOutputGetDeltaTransform(&m).t, float4(0, 0, 0, 0), "identity");
}
