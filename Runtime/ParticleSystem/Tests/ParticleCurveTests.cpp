/*
 * Checks the numeric side of particle curves and gradients against values that can be worked out
 * by hand. Cubic roots come first, then the two polynomial forms built from a keyed curve, then
 * the min/max wrappers that pick a form and blend by a random value, and last the packed colour
 * arithmetic. Most tests follow one path: set keys, build or choose an evaluation form, then
 * compare it with a closed formula or with the slower evaluation. Integration rewrites a form in
 * place, so a form must be built first and then read only through the evaluator that matches its
 * integration.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <limits>
#include <vector>
#include "Runtime/ParticleSystem/ParticleSystemCurves.h"
#include "Runtime/ParticleSystem/ParticleSystemGradients.h"
#include "Runtime/ParticleSystem/PolynomialCurve.h"

namespace
{
// The keys are written straight into the container, so the curve's cache is dropped afterwards; a
// segment cached from earlier keys would otherwise be able to answer a later Evaluate.
AnimationCurve CurveWithKeys(std::initializer_list<Keyframe> keys)
{
    AnimationCurve curve;
    curve.GetContainer().assign(keys.begin(), keys.end());
    curve.InvalidateCache();
    return curve;
}

// Copies only the reported count out of the three slots and sorts it, so the cases can list roots
// in ascending order without depending on the order in which the solver finds them.
std::vector<float> SortedRoots(double a, double b, double c, double d)
{
    float roots[3] = {};
    const int count = CubicPolynomialRootsGeneric(roots, a, b, c, d);
    std::vector<float> sorted(roots, roots + count);
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}
}

TEST(PolynomialCurve, CubicRootsCoverCubicQuadraticLinearAndNone)
{
    struct Case { double a, b, c, d; std::vector<float> roots; };
    // Coefficients run from the cubic term down. The first case is (x-1)(x-2)(x-3), and the second
    // is 2x - 1 = 0, giving 0.5. All zeros reports no roots, although every x would solve it.
    const Case kCases[] = {
        {1, -6, 11, -6, {1.0f, 2.0f, 3.0f}},
        {0, 0, 2, -1, {0.5f}},
        {0, 0, 0, 0, {}},
        {0, 1, 0, 1, {}},
        {0, 1, 0, -4, {-2.0f, 2.0f}},
        // A triple root: the closed form divides 0 by 0 unless it is caught.
        {1, 0, 0, 0, {0.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : kCases)
    {
        const std::vector<float> roots = SortedRoots(c.a, c.b, c.c, c.d);
        // A wrong count has to stop the test here, because the loop below indexes both lists by
        // the size of one.
        ASSERT_EQ(roots.size(), c.roots.size()) << c.a << " " << c.b << " " << c.c << " " << c.d;
        for (size_t i = 0; i < roots.size(); ++i)
            EXPECT_NEAR(roots[i], c.roots[i], 1e-4f) << c.a << " " << c.b << " " << c.c << " " << c.d;
    }
}

TEST(PolynomialCurve, OptimizedFormQualifiesOnlyForThreeKeysSpanningZeroToOne)
{
    struct Case { std::vector<Keyframe> keys; bool builds; };
    // The first key may miss zero by a small tolerance: 0.00005 still builds, 0.0002 does not.
    // With no key or one key the position is irrelevant, which is why a lone key at 0.7 builds.
    const Case kCases[] = {
        {{}, true},
        {{Keyframe(0.7f, 3.0f)}, true},
        {{Keyframe(0.00005f, 0.0f), Keyframe(1.0f, 1.0f)}, true},
        {{Keyframe(0.0002f, 0.0f), Keyframe(1.0f, 1.0f)}, false},
        {{Keyframe(0.0f, 0.0f), Keyframe(0.3f, 1.0f), Keyframe(1.0f, 0.0f)}, true},
        {{Keyframe(0.0f, 0.0f), Keyframe(0.2f, 1.0f), Keyframe(0.6f, 1.0f), Keyframe(1.0f, 0.0f)}, false},
    };
    for (size_t i = 0; i < std::size(kCases); ++i)
    {
        AnimationCurve curve;
        curve.GetContainer().assign(kCases[i].keys.begin(), kCases[i].keys.end());
        OptimizedPolynomialCurve form;
        // A marker value: neither failing case has a key at 0.5, so a build that wrote a split
        // time before giving up would show.
        form.timeValue = 0.5f;
        EXPECT_EQ(form.BuildOptimizedCurve(curve, 2.0f), kCases[i].builds) << i;
        if (!kCases[i].builds)
        {
            EXPECT_EQ(form.timeValue, 0.5f) << "a failed build leaves the form alone " << i;
        }
    }
}

TEST(PolynomialCurve, FormsEvaluateLikeTheCurveTimesTheScale)
{
    // The uneven slopes make both segments true cubics, so a wrong coefficient cannot hide behind
    // a straight line. The middle key at 0.3 becomes the split time.
    AnimationCurve curve = CurveWithKeys({Keyframe(0.0f, 0.0f, 0.0f, 2.0f), Keyframe(0.3f, 1.0f, 0.0f, 0.0f), Keyframe(1.0f, -1.0f, 1.0f, 0.0f)});
    OptimizedPolynomialCurve optimized;
    ASSERT_TRUE(optimized.BuildOptimizedCurve(curve, 3.0f));
    EXPECT_FLOAT_EQ(optimized.timeValue, 0.3f);
    // Samples both ends, the split itself, a point just past it and the inside of each segment,
    // where choosing the wrong segment would show.
    for (float t : {0.0f, 0.1f, 0.3f, 0.31f, 0.8f, 1.0f})
        EXPECT_NEAR(optimized.Evaluate(t), 3.0f * curve.Evaluate(t), 1e-4f) << t;

    // Constant one-key forms give value x scale at any key time.
    AnimationCurve single = CurveWithKeys({Keyframe(0.6f, 2.0f)});
    // The constant is 2 x 1.5 = 3, so its integral from 0 to 0.5 is 1.5, even though the only key
    // lies later, at 0.6.
    PolynomialCurve general;
    general.BuildCurve(single, 1.5f);
    general.Integrate();
    EXPECT_FLOAT_EQ(general.EvaluateIntegrated(0.5f), 1.5f);
}

TEST(PolynomialCurve, GeneralFormAddsHeadAndTailSegmentsAndEndsAfterOne)
{
    struct Case { std::vector<Keyframe> keys; int segments; bool valid; };
    std::vector<Keyframe> nine, nineLate;
    for (int i = 0; i < 9; ++i)
    {
        nine.push_back(Keyframe(i / 8.0f, float(i)));
        // Runs from 0.1 to 1.0. Nine keys already make 8 segments, and the head from 0 to 0.1
        // would be a ninth; the count stays at 8 and IsValidCurve refuses the curve, while
        // BuildCurve still returns true.
        nineLate.push_back(Keyframe(0.1f + i * 0.9f / 8.0f, float(i)));
    }
    const Case kCases[] = {
        {{}, 1, true},
        {{Keyframe(0.0f, 0.0f), Keyframe(0.2f, 1.0f), Keyframe(0.6f, 1.0f), Keyframe(1.0f, 0.0f)}, 3, true},
        {{Keyframe(0.2f, 1.0f), Keyframe(0.8f, 2.0f)}, 3, true},
        {nine, 8, true},
        {nineLate, 8, false},
    };
    for (size_t i = 0; i < std::size(kCases); ++i)
    {
        AnimationCurve curve;
        curve.GetContainer().assign(kCases[i].keys.begin(), kCases[i].keys.end());
        EXPECT_EQ(PolynomialCurve::IsValidCurve(curve), kCases[i].valid) << i;
        PolynomialCurve form;
        EXPECT_TRUE(form.BuildCurve(curve, 1.0f));
        EXPECT_EQ(form.segmentCount, kCases[i].segments) << i;
        // These are the bits of 1.01f. Ending the last segment slightly after 1 keeps a lookup at
        // exactly 1 inside it.
        EXPECT_EQ(std::bit_cast<uint32_t>(form.times[form.segmentCount - 1]), 0x3F8147AEu) << i;
    }
}

TEST(PolynomialCurve, IntegralRangesOfTheConstantOne)
{
    AnimationCurve one = CurveWithKeys({Keyframe(0.0f, 1.0f), Keyframe(1.0f, 1.0f)});
    OptimizedPolynomialCurve optimized;
    ASSERT_TRUE(optimized.BuildOptimizedCurve(one, 1.0f));
    // Each integration starts from a copy of the plain form, since integrating changes the
    // coefficients in place. The integral of 1 is t, with range 0 to 1; the double integral is t^2
    // / 2, which is 0.5 at 1.
    OptimizedPolynomialCurve integrated = optimized;
    integrated.Integrate();
    EXPECT_NEAR(integrated.FindMinMaxIntegrated().x, 0.0f, 1e-6f);
    EXPECT_NEAR(integrated.FindMinMaxIntegrated().y, 1.0f, 1e-5f);
    OptimizedPolynomialCurve doubled = optimized;
    doubled.DoubleIntegrate();
    EXPECT_NEAR(doubled.EvaluateDoubleIntegrated(1.0f), 0.5f, 1e-5f);

    PolynomialCurve general;
    general.BuildCurve(one, 1.0f);
    general.Integrate();
    // The general form's last segment runs to 1.01, and the integral t is still rising there, so
    // the maximum is 1.01 and not 1.
    EXPECT_NEAR(general.FindMinMaxIntegrated().y, 1.01f, 1e-5f);
    EXPECT_EQ(general.EvaluateIntegrated(2.0f), 1.0f) << "beyond the last segment";

    // A rising line's double integral t^3 / 6 over a general form with head and tail.
    AnimationCurve line = CurveWithKeys({Keyframe(0.0f, 0.0f, 1.0f, 1.0f), Keyframe(1.0f, 1.0f, 1.0f, 1.0f)});
    PolynomialCurve lineForm;
    lineForm.BuildCurve(line, 1.0f);
    lineForm.DoubleIntegrate();
    EXPECT_NEAR(lineForm.EvaluateDoubleIntegrated(1.0f), 1.0f / 6.0f, 1e-5f);
    // Here the maximum is the value at 1. Going on to 1.01 would add about 0.5 x 0.01 = 0.005, far
    // more than the tolerance.
    EXPECT_NEAR(lineForm.FindMinMaxDoubleIntegrated().y, 1.0f / 6.0f, 1e-5f);
}

TEST(MinMaxCurve, EvaluationByStateAndRandom)
{
    MinMaxCurve constant;
    EXPECT_EQ(Evaluate(constant, 0.3f, 0.2f), 1.0f);
    EXPECT_EQ(constant.FindMinMax(), Vector2f(1.0f, 1.0f));

    MinMaxCurve twoConstants;
    twoConstants.GetMaxCurve().GetKey(0).value = 5.0f;
    twoConstants.GetMinCurve().GetKey(0).value = 1.0f;
    twoConstants.SetMinMaxState(kMMCTwoConstants);
    twoConstants.SetScalar(2.0f);
    // The result is the scalar times the blend from min to max: random 0 gives 2 x 1, random 1
    // gives 2 x 5, and 0.5 gives 2 x 3.
    EXPECT_FLOAT_EQ(Evaluate(twoConstants, 0.5f, 0.0f), 2.0f);
    EXPECT_FLOAT_EQ(Evaluate(twoConstants, 0.5f, 1.0f), 10.0f);
    EXPECT_FLOAT_EQ(Evaluate(twoConstants, 0.5f, 0.5f), 6.0f);

    // Four keys: no optimized form, the keyed curves serve.
    MinMaxCurve twoCurves;
    twoCurves.GetMaxCurve() = CurveWithKeys({Keyframe(0.0f, 4.0f), Keyframe(0.3f, 4.0f), Keyframe(0.6f, 4.0f), Keyframe(1.0f, 4.0f)});
    twoCurves.GetMinCurve() = CurveWithKeys({Keyframe(0.0f, 2.0f), Keyframe(0.3f, 2.0f), Keyframe(0.6f, 2.0f), Keyframe(1.0f, 2.0f)});
    twoCurves.SetMinMaxState(kMMCTwoCurves);
    twoCurves.SetScalar(3.0f);
    EXPECT_FALSE(twoCurves.IsOptimized());
    EXPECT_EQ(GetCurveEvalMode(twoCurves), kEMSlow);
    // The random value weights the max curve: 3 x (0.25 x 4 + 0.75 x 2) = 7.5.
    EXPECT_FLOAT_EQ(Evaluate(twoCurves, 0.4f, 0.25f), 3.0f * (0.25f * 4.0f + 0.75f * 2.0f));

    MinMaxCurve curve;
    curve.SetMinMaxState(kMMCCurve);
    // A single curve has nothing to blend, so the random value must not change the result.
    EXPECT_EQ(Evaluate(curve, 0.4f, 0.0f), Evaluate(curve, 0.4f, 1.0f));
    EXPECT_EQ(GetCurveEvalMode(curve), kEMOptimized);
}

TEST(MinMaxCurve, RangeKeepsTheScalarsOrderAndTheOrderedPairSortsIt)
{
    MinMaxCurve curve;
    curve.GetMaxCurve() = CurveWithKeys({Keyframe(0.0f, -1.0f, 2.0f, 2.0f), Keyframe(1.0f, 1.0f, 2.0f, 2.0f)});
    curve.SetMinMaxState(kMMCCurve);
    curve.SetScalar(-2.0f);
    // The line runs from -1 to 1, and each end is multiplied by -2 without swapping, which leaves
    // the larger number in x. Callers that need x <= y use FindMinMaxOrdered.
    EXPECT_EQ(curve.FindMinMax(), Vector2f(2.0f, -2.0f));
    EXPECT_EQ(FindMinMaxOrdered(curve), Vector2f(-2.0f, 2.0f));

    MinMaxCurve constant;
    constant.SetScalar(-2.0f);
    EXPECT_EQ(constant.FindMinMax(), Vector2f(-2.0f, -2.0f));

    // A hump between the keys counts with its top, not only the keys.
    MinMaxCurve hump;
    // With slopes 4 and -4 between two zero keys the curve is 4t(1 - t), which peaks at 1 when t
    // is 0.5.
    hump.GetMaxCurve() = CurveWithKeys({Keyframe(0.0f, 0.0f, 4.0f, 4.0f), Keyframe(1.0f, 0.0f, -4.0f, -4.0f)});
    hump.SetMinMaxState(kMMCCurve);
    EXPECT_NEAR(hump.FindMinMax().y, 1.0f, 1e-5f);
    EXPECT_EQ(hump.FindMinMax().x, 0.0f);
}

TEST(MinMaxCurve, RandomValuesComeFromTheParticleSeedStream)
{
    // Each module's stream is the particle seed plus its offset; all 23 bits set give exactly 1.
    Rand r(1234u + kParticleSystemSizeCurveRandomOffset);
    EXPECT_EQ(GenerateRandom(1234u, kParticleSystemSizeCurveRandomOffset), r.GetFloat());
    // The factor is one step above 2^-23. The product is 1 - 2^-46, which rounds to 1; plain 2^-23
    // would stop just below it. A random value can therefore equal 1.
    EXPECT_EQ(float(0x7FFFFFu) * std::bit_cast<float>(0x34000001u), 1.0f);
}

TEST(MinMaxGradient, FixedPointLerpAndModulate)
{
    // The expected bytes fit a x (b + 1) >> 8: 0x80 x 256 >> 8 keeps 0x80, and 0x80 x 128 >> 8
    // gives 0x40.
    EXPECT_EQ(ModulateColorWord(0x80808080u, 0xFFFFFFFFu), 0x80808080u);
    EXPECT_EQ(ModulateColorWord(0x80808080u, 0x7F7F7F7Fu), 0x40404040u);
    EXPECT_EQ(ModulateColorWord(0x80808080u, 0x00000000u), 0x00000000u);
    EXPECT_EQ(LerpColorWord(0x00000000u, 0xFFFFFFFFu, 0), 0x00000000u);
    // The weight is divided by 256, not 255, so full weight falls one short of the target: 255 x
    // 255 >> 8 = 254.
    EXPECT_EQ(LerpColorWord(0x00000000u, 0xFFFFFFFFu, 255), 0xFEFEFEFEu);
    EXPECT_EQ(LerpColorWord(0x10203040u, 0x10203040u, 200), 0x10203040u);
    // Falling channels round down too.
    EXPECT_EQ(LerpColorWord(0x000000FFu, 0x00000000u, 128), 0x0000007Fu);
}

TEST(MinMaxGradient, EvaluationFamiliesByState)
{
    MinMaxGradient gradient;
    EXPECT_EQ(gradient.GetEvalMode(), kGEMSlow);
    EXPECT_EQ(gradient.EvaluateSlow(0.5f, 100).GetWord(), 0xFFFFFFFFu);

    gradient.minColor = ColorRGBA32(0, 0, 0, 0);
    gradient.maxColor = ColorRGBA32(255, 255, 255, 255);
    gradient.minMaxState = kMMGRandomBetweenTwoColors;
    EXPECT_EQ(gradient.EvaluateSlow(0.5f, 0).GetWord(), 0u);
    // Random byte 255 gives 0xFE per channel, the same shortfall as in the packed lerp.
    EXPECT_EQ(gradient.EvaluateSlow(0.5f, 255).GetWord(), 0xFEFEFEFEu);

    // Two equal gradients give that gradient whatever the random byte.
    const GradientNEW::ColorKey keys[2] = {GradientNEW::ColorKey(ColorRGBAf(1, 0, 0, 1), 0.0f), GradientNEW::ColorKey(ColorRGBAf(0, 0, 1, 1), 1.0f)};
    const GradientNEW::AlphaKey alphas[2] = {GradientNEW::AlphaKey(1.0f, 0.0f), GradientNEW::AlphaKey(1.0f, 1.0f)};
    gradient.maxGradient.SetKeys(keys, 2, alphas, 2);
    gradient.minGradient.SetKeys(keys, 2, alphas, 2);
    gradient.minMaxState = kMMGRandomBetweenTwoGradients;
    // The optimized pair is only meaningful in this mode, so the test stops here if another one is
    // chosen.
    ASSERT_EQ(gradient.GetEvalMode(), kGEMGradientMinMax);
    OptimizedMinMaxGradient optimized;
    gradient.InitializeOptimized(optimized);
    for (uint32_t randomByte : {0u, 77u, 255u})
        EXPECT_EQ(EvaluateRandomGradient(optimized, 0.25f, randomByte), EvaluateOptimizedGradient(optimized.max, 0.25f)) << randomByte;
    // Outside 0..1 the end colours hold.
    EXPECT_EQ(EvaluateOptimizedGradient(optimized.max, 2.0f), ColorRGBA32(0, 0, 255, 255));
    EXPECT_EQ(EvaluateOptimizedGradient(optimized.max, -1.0f), ColorRGBA32(255, 0, 0, 255));
    EXPECT_EQ(EvaluateOptimizedGradient(optimized.max, std::numeric_limits<float>::quiet_NaN()), ColorRGBA32(255, 0, 0, 255))
        << "a time that is not a number samples the start";
}
