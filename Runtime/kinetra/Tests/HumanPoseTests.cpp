/*
 * Checks the arithmetic on HumanPose (clear, copy, subtract, add, weight, mirror, blend, override
 * and additive layers), the 59-bit mask that selects its parts, and how both are stored. Many
 * tests fill poses with Sample, run one operation and compare through ExpectSamePose, which looks
 * at the root, goal transforms, body muscles and fingers. Weights, hints, look-at and grab values
 * lie outside that comparison, so tests that care about them assert them one by one. A
 * default-constructed HumanPose serves as the rest pose: identity transforms and zero muscles. The
 * persistence tests also pin byte offsets in the written stream.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include "Runtime/Testing/TypeTreeOutline.h"
#include "Runtime/kinetra/Tests/KinetraTestUtilities.h"
#include "Runtime/kinetra/human/human.h"

using namespace kinetra;
using namespace kinetra::human;
using namespace kinetratest;
using math::float4;
using math::xform;

namespace
{
    float4 P(float x, float y, float z) { return float4(x, y, z, 0.0f); }

    // A pose with every field the algebra touches set to something distinct.
    HumanPose Sample(float seed)
    {
        // Root, goal transforms, muscles and fingers scale with the seed, while goal weights,
        // hints and the look-at weight are the same for every seed.
        HumanPose pose;
        pose.m_RootX = xform(P(seed, 2 * seed, -seed), AxisAngle(0, 0.6f, 0.8f, seed), float4(1, 1, 1, 1));
        for (int g = 0; g < kLastGoal; ++g)
        {
            // The angle grows with g: at seed 0.5 the goals turn by 0.15, 0.3, 0.45 and 0.6
            // radians, so a goal that lands in the wrong slot fails on rotation as well as
            // translation.
            pose.m_GoalArray[g].m_X = xform(P(seed + float(g), -0.5f * float(g), seed), AxisAngle(0.8f, 0, 0.6f, 0.3f * float(g + 1) * seed), float4(1, 1, 1, 1));
            // Gives 0, 0.25, 0.5 and 0.75. Later tests rely on these numbers when they expect 0.5
            // for goal 2 and 0.75 for goal 3.
            pose.m_GoalArray[g].m_WeightT = 0.25f * float(g);
            pose.m_GoalArray[g].m_HintT = P(float(g), 0, 0);
        }
        for (int i = 0; i < kLastDoF; ++i)
            pose.m_DoFArray[i] = seed * std::sin(float(i));
        for (int i = 0; i < hand::s_DoFCount; ++i)
        {
            // The two hands get opposite signs, so exchanging them by mistake shows up in the
            // comparison.
            pose.m_LeftHandPose.m_DoFArray[i] = seed * std::cos(float(i));
            pose.m_RightHandPose.m_DoFArray[i] = -seed * std::cos(float(i));
        }
        pose.m_LookAtWeight = float4(0.5f, 0.5f, 0.5f, 0.5f);
        return pose;
    }

    void ExpectSameX(const xform& a, const xform& b, float tolerance, const char* what)
    {
        ExpectNear(a.t, b.t, tolerance, what);
        ExpectSameRotation(a.q, b.q, tolerance, what);
        ExpectNear(a.s, b.s, tolerance, what);
    }

    // A tolerance of 0 demands exact values, which suits copies and clears; operations that
    // multiply or normalise rotations need a small margin.
    void ExpectSamePose(const HumanPose& a, const HumanPose& b, float tolerance)
    {
        ExpectSameX(a.m_RootX, b.m_RootX, tolerance, "root");
        for (int g = 0; g < kLastGoal; ++g)
            ExpectSameX(a.m_GoalArray[g].m_X, b.m_GoalArray[g].m_X, tolerance, "goal");
        for (int i = 0; i < kLastDoF; ++i)
            EXPECT_NEAR(a.m_DoFArray[i], b.m_DoFArray[i], tolerance) << "muscle " << i;
        for (int i = 0; i < hand::s_DoFCount; ++i)
        {
            EXPECT_NEAR(a.m_LeftHandPose.m_DoFArray[i], b.m_LeftHandPose.m_DoFArray[i], tolerance) << "left finger " << i;
            EXPECT_NEAR(a.m_RightHandPose.m_DoFArray[i], b.m_RightHandPose.m_DoFArray[i], tolerance) << "right finger " << i;
        }
    }

    // Bit 0 is the root, bits 1 to 52 are muscles 0 to 51, bits 53 to 56 are the left foot, right
    // foot, left hand and right hand goals, and the finger bits start at 57 with the left hand. A
    // muscle's bit is therefore its index plus one.
    HumanPoseMask MaskOf(std::initializer_list<int> bits)
    {
        HumanPoseMask mask;
        for (int bit : bits)
            mask.set(uint32_t(bit));
        return mask;
    }
}

TEST(HumanPoseMaskTest, TheFullBodyMaskHasAll59Bits)
{
    const HumanPoseMask full = FullBodyMask();
    EXPECT_EQ(full.word0, 0xFFFFFFFFu);
    // 59 bits fill the first word and 27 bits of the second; 0x07FFFFFF is 27 ones, and the upper
    // five bits must stay clear.
    EXPECT_EQ(full.word1, 0x07FFFFFFu);
    EXPECT_TRUE(MaskHasLeftFootGoal(full));
    EXPECT_TRUE(MaskHasRightFootGoal(full));
    // Root and all muscles, stopping one bit short of the first goal at 53.
    HumanPoseMask body;
    for (uint32_t bit = 0; bit <= 52; ++bit)
        body.set(bit);
    EXPECT_FALSE(MaskHasLeftFootGoal(body));
    EXPECT_TRUE(MaskHasRightFootGoal(MaskOf({54})));
    EXPECT_FALSE(MaskHasRightFootGoal(MaskOf({53})));
}

TEST(HumanPoseAlgebraTest, ClearAndCopiesTouchOnlyTheirFields)
{
    const HumanPose source = Sample(0.7f);
    HumanPose pose = Sample(0.3f);
    // Clearing must reset transforms and muscles yet leave goal weights and the look-at weight at
    // the values Sample gave them.
    HumanPoseClear(pose);
    ExpectEqual(pose.m_RootX.q, float4(0, 0, 0, 1));
    ExpectEqual(pose.m_GoalArray[2].m_X.t, P(0, 0, 0));
    EXPECT_EQ(pose.m_DoFArray[10], 0.0f);
    EXPECT_EQ(pose.m_RightHandPose.m_DoFArray[19], 0.0f);
    EXPECT_EQ(pose.m_GoalArray[2].m_WeightT, 0.5f) << "weights are not the algebra's";
    EXPECT_EQ(pose.m_LookAtWeight.x, 0.5f);

    // The destination starts at rest, so a zero root translation afterwards shows that the
    // muscles-only copy did not bring the source's root along.
    HumanPose musclesOnly;
    HumanPoseCopy(musclesOnly, source, true);
    ExpectEqual(musclesOnly.m_RootX.t, P(0, 0, 0));
    EXPECT_EQ(musclesOnly.m_DoFArray[5], source.m_DoFArray[5]);
    EXPECT_EQ(musclesOnly.m_LeftHandPose.m_DoFArray[3], source.m_LeftHandPose.m_DoFArray[3]);

    HumanPose all;
    HumanPoseCopy(all, source, false);
    // Exact equality holds because a copy does no arithmetic.
    ExpectSamePose(all, source, 0.0f);
    EXPECT_EQ(all.m_GoalArray[3].m_WeightT, 0.0f) << "goal weights stay";

    HumanPose masked;
    HumanPoseCopy(masked, source, FullBodyMask());
    ExpectSamePose(masked, source, 0.0f);
}

TEST(HumanPoseAlgebraTest, AMaskedCopyClearsWhatItDeselects)
{
    const HumanPose source = Sample(0.9f);
    HumanPoseMask allButRoot = FullBodyMask();
    // Only the root is deselected. The destination begins as a different sample, so the identity
    // root found below comes from the copy itself: deselected parts are reset, not kept.
    allButRoot.set(0, false);
    HumanPose pose = Sample(0.2f);
    HumanPoseCopy(pose, source, allButRoot);
    ExpectEqual(pose.m_RootX.t, P(0, 0, 0));
    ExpectEqual(pose.m_RootX.q, float4(0, 0, 0, 1));
    ExpectSameX(pose.m_GoalArray[1].m_X, source.m_GoalArray[1].m_X, 0.0f, "goal");
    EXPECT_EQ(pose.m_DoFArray[51], source.m_DoFArray[51]);

    HumanPose cleared = Sample(0.2f);
    // An empty mask selects nothing, so the masked copy acts as a clear and the result equals a
    // default pose.
    HumanPoseCopy(cleared, source, HumanPoseMask());
    HumanPose rest;
    ExpectSamePose(cleared, rest, 0.0f);

    // Muscle 1 (bit 2), the left hand (57) and the right hand goal (56) only.
    HumanPose some = Sample(0.2f);
    HumanPoseCopy(some, source, MaskOf({2, 56, 57}));
    EXPECT_EQ(some.m_DoFArray[1], source.m_DoFArray[1]);
    EXPECT_EQ(some.m_DoFArray[0], 0.0f);
    EXPECT_EQ(some.m_LeftHandPose.m_DoFArray[7], source.m_LeftHandPose.m_DoFArray[7]);
    EXPECT_EQ(some.m_RightHandPose.m_DoFArray[7], 0.0f);
    ExpectSameX(some.m_GoalArray[kRightHandGoal].m_X, source.m_GoalArray[kRightHandGoal].m_X, 0.0f, "right hand goal");
    ExpectEqual(some.m_GoalArray[kLeftHandGoal].m_X.t, P(0, 0, 0));
}

TEST(HumanPoseAlgebraTest, SubtractThenAddGivesThePoseBack)
{
    const HumanPose a = Sample(0.8f), b = Sample(-0.4f);
    HumanPose difference;
    // The difference is applied on top of b, so Add takes the base pose first and the difference
    // second.
    HumanPoseSub(difference, a, b);
    HumanPose back;
    HumanPoseAdd(back, b, difference);
    ExpectSamePose(back, a, 2e-5f);
    // In place: result aliases an input.
    HumanPose alias = b;
    HumanPoseAdd(alias, alias, difference);
    ExpectSamePose(alias, a, 2e-5f);
    // Scale in a difference is neutral at 1, not 0, so adding the difference leaves scale alone.
    EXPECT_EQ(difference.m_RootX.s.x, 1.0f);
}

TEST(HumanPoseAlgebraTest, WeightScalesTranslationsMusclesAndTurns)
{
    const HumanPose a = Sample(0.8f);
    HumanPose half;
    HumanPoseWeight(half, a, 0.5f);
    ExpectNear(half.m_RootX.t, a.m_RootX.t * 0.5f, 1e-6f);
    EXPECT_NEAR(half.m_DoFArray[3], 0.5f * a.m_DoFArray[3], 1e-6f);
    EXPECT_NEAR(half.m_RightHandPose.m_DoFArray[2], 0.5f * a.m_RightHandPose.m_DoFArray[2], 1e-6f);
    // x, y, z halved and w kept: the half-angle's tangent halves.
    const float expected = 2.0f * std::atan(0.5f * std::tan(0.4f));
    ExpectSameRotation(half.m_RootX.q, AxisAngle(0, 0.6f, 0.8f, expected), 1e-5f);
}

TEST(HumanPoseAlgebraTest, MirroringSwapsSidesAndTwiceIsTheIdentity)
{
    HumanPose pose;
    // Each muscle set here shows a different case: 34 and 20 trade places with 43 and 28 on the
    // other side, 1 sits on the midline and flips its sign, and 12 is left as it is.
    pose.m_DoFArray[34] = 1.0f;
    pose.m_DoFArray[1] = 1.0f;
    pose.m_DoFArray[20] = 0.25f;
    pose.m_DoFArray[12] = 0.5f;
    pose.m_LeftHandPose.m_DoFArray[4] = 0.75f;
    // Source and destination are the same object, so the exchange must not overwrite one side
    // before reading it.
    HumanPoseMirror(pose, pose);
    EXPECT_EQ(pose.m_DoFArray[43], 1.0f);
    EXPECT_EQ(pose.m_DoFArray[34], 0.0f);
    EXPECT_EQ(pose.m_DoFArray[1], -1.0f);
    EXPECT_EQ(pose.m_DoFArray[28], 0.25f);
    EXPECT_EQ(pose.m_DoFArray[20], 0.0f);
    EXPECT_EQ(pose.m_DoFArray[12], 0.5f) << "eye down-up is neither negated nor exchanged";
    EXPECT_EQ(pose.m_RightHandPose.m_DoFArray[4], 0.75f);
    EXPECT_EQ(pose.m_LeftHandPose.m_DoFArray[4], 0.0f);

    const HumanPose start = Sample(0.6f);
    HumanPose twice = start;
    HumanPoseMirror(twice, twice);
    // A left foot goal at +x reappears as the right foot goal at −x; weights stay in their slots.
    EXPECT_NEAR(twice.m_GoalArray[kRightFootGoal].m_X.t.x, -start.m_GoalArray[kLeftFootGoal].m_X.t.x, 1e-6f);
    EXPECT_EQ(twice.m_GoalArray[kRightFootGoal].m_WeightT, start.m_GoalArray[kRightFootGoal].m_WeightT);
    // Mirroring only negates x here, hence the zero tolerance.
    EXPECT_NEAR(twice.m_RootX.t.x, -start.m_RootX.t.x, 0.0f);
    HumanPoseMirror(twice, twice);
    ExpectSamePose(twice, start, 1e-5f);
}

TEST(HumanPoseAlgebraTest, BlendAlignsRotationsAndGivesMissingWeightToTheIdentity)
{
    HumanPose a;
    const float4 q = AxisAngle(0, 1, 0, 1.0f);
    a.m_RootX = xform(P(2, 4, 6), q, float4(1, 1, 1, 1));
    a.m_DoFArray[7] = 1.0f;
    const HumanPose* one[] = {&a};
    const float half[] = {0.5f};
    HumanPose result;
    // The weights add up to 0.5, so the other 0.5 goes to the identity: translation (2, 4, 6)
    // becomes (1, 2, 3) and the one-radian turn becomes half a radian.
    HumanPoseBlend(result, one, half, 1);
    ExpectNear(result.m_RootX.t, P(1, 2, 3), 1e-6f);
    ExpectSameRotation(result.m_RootX.q, AxisAngle(0, 1, 0, 0.5f), 1e-5f);
    EXPECT_NEAR(result.m_DoFArray[7], 0.5f, 1e-6f);
    ExpectEqual(result.m_RootX.s, float4(1, 1, 1, 1));

    HumanPose b = a;
    // The negated quaternion is the same turn. Summed as they stand, 0.5q and -0.5q would cancel
    // to zero, so the blend has to flip one to the other's side first.
    b.m_RootX.q = -q;
    const HumanPose* opposite[] = {&a, &b};
    const float halves[] = {0.5f, 0.5f};
    HumanPoseBlend(result, opposite, halves, 2);
    ExpectSameRotation(result.m_RootX.q, q, 1e-5f);

    // A count of 0 leaves the whole weight to the identity, whatever the arrays hold.
    HumanPoseBlend(result, opposite, halves, 0);
    HumanPose rest;
    ExpectSamePose(result, rest, 0.0f);
}

TEST(HumanPoseAlgebraTest, OverrideLayers)
{
    HumanPoseMask muscle0 = MaskOf({1});
    struct Case { float weight; float expected; };
    // The weight is clamped to 0 to 1: 2 acts as 1, and -1 as 0. NaN must also end up as 0, which
    // a clamp gives only if its comparisons are ordered for it.
    const Case kCases[] = {{0.5f, 0.5f}, {1.0f, 1.0f}, {2.0f, 1.0f}, {0.0f, 0.0f}, {-1.0f, 0.0f}, {std::numeric_limits<float>::quiet_NaN(), 0.0f}};
    for (const Case& c : kCases)
    {
        HumanPose pose, layer;
        layer.m_DoFArray[0] = 1.0f;
        layer.m_DoFArray[1] = 1.0f;
        HumanPoseAddOverrideLayer(pose, layer, c.weight, muscle0);
        EXPECT_EQ(pose.m_DoFArray[0], c.expected) << c.weight;
        EXPECT_EQ(pose.m_DoFArray[1], 0.0f) << "outside the mask";
    }
    // A goal half way: translation and scale linear, rotation nlerp'd from the near side.
    HumanPose pose, layer;
    // Half way from the identity gives translation 2 to 1 and scale 3 to 2. The layer's quaternion
    // is negated on purpose, so it lies on the far side from the pose's.
    layer.m_GoalArray[kLeftHandGoal].m_X = xform(P(2, 0, 0), -AxisAngle(1, 0, 0, 1.0f), float4(3, 3, 3, 1));
    HumanPoseAddOverrideLayer(pose, layer, 0.5f, MaskOf({55}));
    const xform& goal = pose.m_GoalArray[kLeftHandGoal].m_X;
    ExpectNear(goal.t, P(1, 0, 0), 1e-6f);
    ExpectNear(goal.s, float4(2, 2, 2, 1), 1e-6f);
    ExpectSameRotation(goal.q, AxisAngle(1, 0, 0, 0.5f), 1e-5f);
    // The sign is checked on its own because q and -q describe the same turn; positive w means the
    // result stayed on the pose's side.
    EXPECT_GT(goal.q.w, 0.0f);
}

TEST(HumanPoseAlgebraTest, AdditiveLayers)
{
    HumanPose pose = Sample(0.5f);
    const xform root = pose.m_RootX;
    HumanPose identity;
    identity.m_DoFArray[3] = 0.5f;
    HumanPoseAddAdditiveLayer(pose, identity, 1.0f, FullBodyMask());
    ExpectSameX(pose.m_RootX, root, 1e-6f, "an identity root adds nothing");
    EXPECT_NEAR(pose.m_DoFArray[3], Sample(0.5f).m_DoFArray[3] + 0.5f, 1e-6f);

    // The translation is taken in the goal's own frame, scaled by the weight.
    HumanPose base;
    base.m_RootX.q = AxisAngle(0, 0, 1, float(M_PI) / 2.0f);
    HumanPose delta;
    delta.m_RootX = xform(P(1, 0, 0), AxisAngle(0, 0, 1, 0.4f), float4(1, 1, 1, 1));
    // The base is turned 90 degrees about Z, so the delta's +X step points along +Y, and weight 2
    // makes it (0, 2, 0). Unlike an override weight, this one is not capped at 1. The turn scales
    // by half-angle tangent: 0.4 becomes about 0.770, not 0.8.
    HumanPoseAddAdditiveLayer(base, delta, 2.0f, MaskOf({0}));
    ExpectNear(base.m_RootX.t, P(0, 2, 0), 1e-5f);
    ExpectSameRotation(base.m_RootX.q, AxisAngle(0, 0, 1, float(M_PI) / 2.0f + 2.0f * std::atan(2.0f * std::tan(0.2f))), 1e-5f);
    HumanPose untouched = Sample(0.5f);
    HumanPoseAddAdditiveLayer(untouched, delta, 0.0f, FullBodyMask());
    ExpectSamePose(untouched, Sample(0.5f), 0.0f);
}

TEST(HumanPosePersistenceTest, PosesAndMasksRoundTripThroughEveryReader)
{
    HumanPose source = Sample(0.45f);
    // These fields are set by hand because ExpectSamePose does not compare them; the callback
    // checks each one.
    source.m_LookAtPosition = P(1, 2, 3);
    source.m_GoalArray[2].m_HintWeightT = 0.5f;
    source.m_LeftHandPose.m_Grab = 0.25f;
    source.m_RightHandPose.m_GrabX.t = P(4, 5, 6);
    ExpectRoundTrips(source, [&](HumanPose& read) {
        ExpectSamePose(read, source, 0.0f);
        ExpectEqual(read.m_LookAtPosition, P(1, 2, 3));
        EXPECT_EQ(read.m_GoalArray[2].m_HintWeightT, 0.5f);
        EXPECT_EQ(read.m_GoalArray[3].m_WeightT, 0.75f);
        EXPECT_EQ(read.m_LeftHandPose.m_Grab, 0.25f);
        ExpectEqual(read.m_RightHandPose.m_GrabX.t, P(4, 5, 6));
    });
    HumanPoseMask mask(0x12345678u, 0x05000001u);
    ExpectRoundTrips(mask, [&](HumanPoseMask& read) {
        EXPECT_EQ(read.word0, 0x12345678u);
        EXPECT_EQ(read.word1, 0x05000001u);
    });

    TypeTree tree(kMemTempAlloc);
    GenerateTree(source, tree);
    const std::string outline = TypeTreeOutline(tree);
    // Leading spaces in the outline carry the nesting depth, so each string checks both a field
    // and the level it sits at.
    for (const char* line : {"  m_GoalArray staticvector", "      data HumanGoal", "        m_HintT float4", "  m_LeftHandPose HandPose",
                             "    m_DoFArray staticvector", "  m_DoFArray staticvector", "      data float"})
        EXPECT_NE(outline.find(line), std::string::npos) << line << "\n" << outline;
    // The stream stores the capacities as counts: 4 goals, then after the hands 52 muscles.
    const Bytes data = WriteStream<false>(source);
    int32_t goals;
    // The goal count follows the 48-byte root transform (three float4) and two 16-byte values, at
    // byte 80.
    std::memcpy(&goals, data.data() + 48 + 16 + 16, 4);
    EXPECT_EQ(goals, 4);
    int32_t muscles;
    // The muscles close the stream, so their count lies 52 floats plus its own 4 bytes before the
    // end.
    std::memcpy(&muscles, data.data() + data.size() - 52 * 4 - 4, 4);
    EXPECT_EQ(muscles, 52);
}

TEST(HumanPosePersistenceTest, AFixedArrayStoredLongerIsReadUpToItsCapacity)
{
    // A hand pose written with 21 muscle values is read as 20, the rest of the stream
    // still in step.
    hand::HandPose source;
    for (int i = 0; i < hand::s_DoFCount; ++i)
        source.m_DoFArray[i] = float(i);
    source.m_Grab = 9.0f;
    Bytes data = WriteStream<false>(source);
    // The count follows a 48-byte transform. Twenty floats come after it, so the extra value goes
    // in at 48 + 4 + 80 = 132, just behind the last one that fits.
    const size_t countAt = 48;
    const int32_t longer = 21;
    std::memcpy(data.data() + countAt, &longer, 4);
    const float extra = 100.0f;
    const size_t afterValues = countAt + 4 + 20 * 4;
    data.insert(data.begin() + afterValues, reinterpret_cast<const uint8_t*>(&extra), reinterpret_cast<const uint8_t*>(&extra) + 4);
    ArenaAllocator arena;
    hand::HandPose read;
    ASSERT_TRUE(ReadStream<false>(read, data, arena));
    EXPECT_EQ(read.m_DoFArray[19], 19.0f);
    // This field lies beyond the inserted float. If the reader stopped after 20 values without
    // skipping the 21st, everything from there on would be read four bytes early.
    EXPECT_EQ(read.m_Grab, 9.0f);
}
