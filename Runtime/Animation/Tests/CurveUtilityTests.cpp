/*
 * Exercises the free functions that edit, cut, convert and fit animation curves. Small curves are
 * built from literal keys, changed by one function or by several in a row, and then read back key
 * by key. Where calls follow each other on the same curve, the later expectations depend on the
 * earlier edits, so their order matters. Expected numbers are mostly simple enough to work out by
 * hand from the keys.
 */
#include <gtest/gtest.h>
#include <vector>
#include "Runtime/Animation/AnimationCurveUtility.h"

namespace
{
    AnimationCurve UtilityCurve(std::initializer_list<Keyframe> keys)
    {
        AnimationCurve curve;
        for (const Keyframe& key : keys)
            curve.AddKey(key);
        return curve;
    }

    // Comparing the whole list of times checks the number of keys and their order in one step.
    std::vector<float> Times(const AnimationCurve& curve)
    {
        std::vector<float> times;
        for (int i = 0; i < curve.GetKeyCount(); ++i)
            times.push_back(curve.GetKey(i).time);
        return times;
    }
}

TEST(CurveUtility, SmoothTangentsWeighTheSidesByBias)
{
    struct Case { float bias; float slope; };
    // The middle key rises from its left at slope 1 and falls to its right at slope -1. Bias 0
    // averages them to 0, bias 1 takes the left side alone, and bias -1 the right side alone.
    const Case kCases[] = { { 0.0f, 0.0f }, { 1.0f, 1.0f }, { -1.0f, -1.0f } };
    for (const Case& c : kCases)
    {
        AnimationCurve curve = UtilityCurve({ Keyframe(0, 0), Keyframe(1, 1), Keyframe(2, 0) });
        RecalculateSplineSlope(curve, 1, c.bias);
        EXPECT_EQ(curve.GetKey(1).inSlope, c.slope) << c.bias;
        EXPECT_EQ(curve.GetKey(1).outSlope, c.slope) << c.bias;
    }
    // A side shorter than 0.00001 counts as flat for an inner key.
    AnimationCurve close = UtilityCurve({ Keyframe(0, 0), Keyframe(0.000005f, 1), Keyframe(1, 3) });
    // Without the cut-off the left side would count as 1 / 0.000005 = 200000 and swamp the result.
    // Taken as 0, it leaves half of the right side's slope, about 1.
    RecalculateSplineSlope(close, 1, 0.0f);
    EXPECT_NEAR(close.GetKey(1).inSlope, 0.5f * 2.0f / (1.0f - 0.000005f), 1e-4f);

    AnimationCurve added = UtilityCurve({ Keyframe(0, 0), Keyframe(2, 2) });
    // The new key has slope 4 on its left and (2 - 4) / 1 = -2 on its right, which average to 1.
    // Its neighbour is recalculated as well: key 0 has one side, so it takes that side's slope of
    // 4.
    EXPECT_EQ(AddKeySmoothTangents(added, 1.0f, 4.0f), 1);
    EXPECT_EQ(added.GetKey(1).outSlope, 1.0f);
    EXPECT_EQ(added.GetKey(0).outSlope, 4.0f);
    EXPECT_EQ(AddKeySmoothTangents(added, 1.0f, 5.0f), -1) << "an existing time is refused";
}

TEST(CurveUtility, UpdateAndMoveKeepKeysSorted)
{
    AnimationCurve curve = UtilityCurve({ Keyframe(0, 0), Keyframe(1, 1), Keyframe(2, 2), Keyframe(3, 3) });
    // The returned number is the key's index after the edit. It can differ from the one passed in,
    // so a caller has to go on with the result.
    EXPECT_EQ(UpdateCurveKey(curve, 1, Keyframe(1.5f, 10)), 1) << "still between its neighbours: in place";
    EXPECT_EQ(UpdateCurveKey(curve, 1, Keyframe(2.5f, 11)), 2) << "past its next neighbour: re-sorted";
    EXPECT_EQ(Times(curve), (std::vector<float>{ 0, 2, 2.5f, 3 }));

    // A move onto a remaining key's time is refused, but the new value applies.
    EXPECT_EQ(MoveCurveKey(curve, 2, Keyframe(2.000001f, 12)), 2);
    EXPECT_EQ(curve.GetKey(2).time, 2.5f);
    EXPECT_EQ(curve.GetKey(2).value, 12.0f);
    // Time 1 is free by now, because the key that began there moved away in the first update. The
    // move therefore succeeds and the index drops from 2 to 1.
    EXPECT_EQ(MoveCurveKey(curve, 2, Keyframe(1.0f, 13)), 1);
    EXPECT_EQ(Times(curve), (std::vector<float>{ 0, 1, 2, 3 }));
}

TEST(CurveUtility, QuaternionContinuityAlignsKeyZeroWithTheLastKey)
{
    const Quaternionf q(0.0f, 0.6f, 0.0f, 0.8f);
    struct Case { std::vector<float> signs; std::vector<float> expected; };
    // q and -q are the same rotation, but interpolating between them takes a detour. In the second
    // case the last key is negative, so key 0 flips to match it and the middle key then follows
    // key 0. In the first case key 0 already agrees with the last key and the middle one flips
    // alone.
    const Case kCases[] = { { { 1, -1, 1 }, { 1, 1, 1 } }, { { 1, 1, -1 }, { -1, -1, -1 } } };
    for (const Case& c : kCases)
    {
        AnimationCurveQuat curve;
        for (size_t i = 0; i < c.signs.size(); ++i)
            curve.AddKey(AnimationCurveQuat::Keyframe(float(i), q * c.signs[i]));
        EnsureQuaternionContinuityAndRecalculateSlope(curve);
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(curve.GetKey(int(i)).value, q * c.expected[i]) << i;
    }
}

TEST(CurveUtility, ClipAnimationCurveCutsAndShiftsByTheRequestedBegin)
{
    const AnimationCurve source = UtilityCurve({ Keyframe(0, 0), Keyframe(1, 1), Keyframe(2, 4) });
    AnimationCurve cut;
    // The requested begin of -1 is subtracted although the source starts at 0, so the keys at 0
    // and 1 land on 1 and 2. The end at 1.5 falls inside a segment and gets a key of its own, at
    // 2.5.
    ASSERT_TRUE(ClipAnimationCurve(source, cut, -1.0f, 1.5f));
    EXPECT_EQ(Times(cut), (std::vector<float>{ 1.0f, 2.0f, 2.5f }));
    EXPECT_FLOAT_EQ(cut.GetKey(2).value, CalculateInbetweenKey(source.GetKey(1), source.GetKey(2), 1.5f).value);

    AnimationCurve untouched = UtilityCurve({ Keyframe(5, 5) });
    // A range of 0.0009 s is refused even though the key at 1 lies in it. On failure the
    // destination keeps what it held.
    EXPECT_FALSE(ClipAnimationCurve(source, untouched, 0.9995f, 1.0004f));
    EXPECT_FALSE(ClipAnimationCurve(AnimationCurve(), untouched, 0.0f, 1.0f));
    EXPECT_EQ(Times(untouched), std::vector<float>{ 5.0f });

    // Outside its segment an in-between key holds the nearer end, flat.
    const Keyframe outside = CalculateInbetweenKey(source.GetKey(0), source.GetKey(1), 1.5f);
    EXPECT_EQ(outside.value, 1.0f);
    EXPECT_EQ(outside.inSlope, 0.0f);

    AnimationCurve looped = UtilityCurve({ Keyframe(0, 0), Keyframe(1, 1) });
    AddLoopingFrame(looped, 1.0f);
    EXPECT_EQ(looped.GetKeyCount(), 2) << "a key already at that time";
    // The added frame repeats the first key's value, 0, so that the end of the loop meets its
    // start.
    AddLoopingFrame(looped, 2.0f);
    EXPECT_EQ(Times(looped), (std::vector<float>{ 0, 1, 2 }));
    EXPECT_EQ(looped.GetKey(2).value, 0.0f);
}

TEST(CurveUtility, SplitsAndJoinsVectorCurvesByComponent)
{
    AnimationCurveVec3 target;
    AnimationCurve z = UtilityCurve({ Keyframe(0, 1), Keyframe(1, 2) });
    // The first curve fills an empty target, and the components it does not supply are 0.
    CombineCurve(z, 2, target);
    ASSERT_EQ(target.GetKeyCount(), 2);
    EXPECT_EQ(target.GetKey(1).value, Vector3f(0, 0, 2));
    AnimationCurve x = UtilityCurve({ Keyframe(0.5f, 7) });
    CombineCurve(x, 0, target);
    ASSERT_EQ(target.GetKeyCount(), 3) << "an in-between key at the new time";
    EXPECT_EQ(target.GetKey(1).value.x, 7.0f);
    EXPECT_FLOAT_EQ(target.GetKey(1).value.z, z.Evaluate(0.5f));

    AnimationCurve parts[3];
    AnimationCurve* curves[3] = { &parts[0], &parts[1], &parts[2] };
    // Each component receives a key at every time of the vector curve, so x comes out with three
    // keys although it went in with one.
    ExpandVector3Curve(target, curves);
    EXPECT_EQ(parts[0].GetKeyCount(), 3);
    EXPECT_EQ(parts[2].GetKey(2).value, 2.0f);
}

TEST(CurveUtility, FitTangentsRecoversTheSlopesOfASegment)
{
    // The span is 2 s, so the samples at 0.5 and 1.5 lie at the fractions 0.25 and 0.75 passed to
    // FitTangents. With both end values known, two slopes are left to find, and two inner samples
    // determine them.
    const Keyframe left(0.0f, 1.0f, 0.0f, 2.0f), right(2.0f, 3.0f, -1.5f, 0.0f);
    const float v1 = InterpolateKeyframe(left, right, 0.5f), v2 = InterpolateKeyframe(left, right, 1.5f);
    Keyframe fittedLeft(0.0f, 1.0f), fittedRight(2.0f, 3.0f);
    FitTangents(fittedLeft, fittedRight, 0.25f, 0.75f, v1, v2);
    EXPECT_NEAR(fittedLeft.outSlope, 2.0f, 1e-4f);
    EXPECT_NEAR(fittedRight.inSlope, -1.5f, 1e-4f);
}

TEST(CurveUtility, EulerCurvesBecomeRotationsAndBack)
{
    AnimationCurve euler[3];
    // The y angle is a straight line of 90 degrees per second. The x and z curves have a key at 0
    // alone, so the rotation's second key exists because of y.
    euler[1] = UtilityCurve({ Keyframe(0, 0, 90, 90), Keyframe(1, 90, 90, 90) });
    euler[0] = UtilityCurve({ Keyframe(0, 0) });
    euler[2] = UtilityCurve({ Keyframe(0, 0) });
    AnimationCurve* curves[3] = { &euler[0], &euler[1], &euler[2] };
    AnimationCurveQuat rotation;
    EulerToQuaternionCurve(curves, rotation);
    ASSERT_EQ(rotation.GetKeyCount(), 2);
    const Quaternionf quarter = rotation.GetKey(1).value;
    // A 90 degree turn has a half angle of 45 degrees, whose sine and cosine are both the square
    // root of 0.5.
    EXPECT_NEAR(quarter.y, std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(quarter.w, std::sqrt(0.5f), 1e-5f);

    AnimationCurve back[3];
    AnimationCurve* backCurves[3] = { &back[0], &back[1], &back[2] };
    QuaternionCurveToEulerCurve(rotation, backCurves);
    ASSERT_EQ(back[1].GetKeyCount(), 2);
    EXPECT_NEAR(back[1].GetKey(1).value, 90.0f, 0.01f);
    EXPECT_NEAR(back[1].GetKey(0).outSlope, 90.0f, 3.0f) << "tangents go through the chord of a third of the span";
}
