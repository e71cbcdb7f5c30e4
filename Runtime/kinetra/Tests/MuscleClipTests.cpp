/*
 * Pins how one flat channel number stands for one float of a human pose, and how clip curves fill
 * such a pose. The channel tests check names, hashes, mask bits and values, mostly at the edges of
 * each channel group. The constant tests build small clips in an arena, point entries of
 * m_IndexArray at curve numbers, then read back poses, start and stop values and the delta pose.
 * Curve numbers count the streamed curves first and the constant ones after them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include "Runtime/Testing/KinetraClip.h"
#include "Runtime/kinetra/Tests/KinetraTestUtilities.h"
#include "Runtime/kinetra/animation/clip.h"
#include "Runtime/kinetra/animation/muscleclip.h"

using namespace kinetra;
using namespace kinetra::animation;
using namespace kinetratest;
using math::float4;
using math::xform;

namespace
{
    struct Tables
    {
        Tables() { InitializeMuscleClipTables(); }
    };
    // Constructed during static initialization, so the tables are filled before gtest enters a
    // test body and no test depends on another having run first.
    const Tables s_Tables;
}

TEST(MuscleChannelTest, NamesAndIdsOfTheChannels)
{
    // The well-known check value of the common CRC-32. Another polynomial or bit order would
    // change the ids that the name lookups below are given.
    EXPECT_EQ(crc32("123456789"), 0xCBF43926u);
    EXPECT_EQ(crc32(""), 0u);
    struct Case { int32_t channel; const char* name; };
    const Case kCases[] = {{0, "MotionT.x"}, {6, "MotionQ.w"}, {13, "RootQ.w"}, {14, "LeftFootT.x"}, {27, "RightFootQ.w"}, {41, "RightHandQ.w"},
                           {42, "Spine Front-Back"}, {93, "Right Hand In-Out"}, {94, "LeftHand.Thumb.1 Stretched"}, {95, "LeftHand.Thumb.Spread"},
                           {113, "LeftHand.Little.3 Stretched"}, {133, "RightHand.Little.3 Stretched"}};
    for (const Case& c : kCases)
    {
        EXPECT_STREQ(GetMuscleCurveName(c.channel), c.name);
        EXPECT_EQ(FindMuscleIndex(crc32(c.name)), c.channel) << c.name;
    }
    EXPECT_EQ(FindMuscleIndex(crc32("RootQ.v")), -1);
    // Differs from channel 95 only in the case of one letter, so the lookup must be
    // case-sensitive.
    EXPECT_EQ(FindMuscleIndex(crc32("LeftHand.Thumb.spread")), -1);
    // Every channel is found by its own name.
    for (int32_t channel = 0; channel < kChannelCount; ++channel)
        EXPECT_EQ(FindMuscleIndex(crc32(GetMuscleCurveName(channel))), channel);
}

TEST(MuscleChannelTest, ComponentsAndMaskBits)
{
    struct TQ { int32_t channel; int32_t index; };
    // Below 42 the channels come in sevens, three for translation and four for rotation, so the
    // index is channel % 7: 20 gives 6 and 35 gives 0. Muscles and fingers have no such index and
    // give -1.
    const TQ kTQ[] = {{0, 0}, {6, 6}, {7, 0}, {13, 6}, {20, 6}, {35, 0}, {41, 6}, {42, -1}, {133, -1}};
    for (const TQ& c : kTQ)
        EXPECT_EQ(GetMuscleCurveTQIndex(c.channel), c.index) << c.channel;

    struct Bit { int32_t channel; int bit; };
    // Goals take one bit per seven channels from 53 up: 35 gives 53 + (35 - 14) / 7 = 56. Body
    // muscles use channel - 41, so 93 gives 52. The twenty finger channels of a hand share one
    // bit, 57 or 58.
    const Bit kBits[] = {{7, 0}, {13, 0}, {14, 53}, {20, 53}, {21, 54}, {35, 56}, {41, 56}, {42, 1}, {93, 52}, {94, 57}, {113, 57}, {114, 58}, {133, 58}};
    for (const Bit& c : kBits)
    {
        human::HumanPoseMask mask;
        EXPECT_FALSE(GetMuscleCurveInMask(mask, c.channel)) << c.channel;
        mask.set(uint32_t(c.bit));
        EXPECT_TRUE(GetMuscleCurveInMask(mask, c.channel)) << c.channel;
    }
    // Channel 3 lies in the motion group and passes even with no bit set, while the number one
    // past the last channel fails even with the full mask.
    human::HumanPoseMask empty;
    EXPECT_TRUE(GetMuscleCurveInMask(empty, 3));
    EXPECT_FALSE(GetMuscleCurveInMask(human::FullBodyMask(), kChannelCount));
}

TEST(MuscleChannelTest, ValuesOfAPoseByChannel)
{
    human::HumanPose pose;
    pose.m_RootX = xform(float4(1, 2, 3, 0), float4(0, 0.6f, 0, 0.8f), float4(1, 1, 1, 1));
    pose.m_GoalArray[2].m_X.t = float4(4, 5, 6, 0);
    pose.m_DoFArray[51] = 0.25f;
    pose.m_LeftHandPose.m_DoFArray[1] = -0.5f;
    pose.m_RightHandPose.m_DoFArray[19] = 0.75f;
    const xform motion(float4(7, 8, 9, 0), float4(0, 0, 0, 1), float4(1, 1, 1, 1));
    struct Case { int32_t channel; float value; };
    // Channel 29 is 14 + 2 * 7 + 1, the y translation of goal 2, hence 5. Channel 93 is 42 + 51,
    // the last body muscle. Numbers outside the range, 134 and -1, read as 0.
    const Case kCases[] = {{0, 7}, {2, 9}, {6, 1}, {7, 1}, {11, 0.6f}, {13, 0.8f}, {29, 5}, {93, 0.25f}, {95, -0.5f}, {133, 0.75f}, {134, 0}, {-1, 0}};
    for (const Case& c : kCases)
        EXPECT_EQ(GetMuscleCurveValue(pose, motion, c.channel), c.value) << c.channel;
    EXPECT_EQ(GetVectorCurveValue(float4(1, 2, 3, 4), 2), 3.0f);
    // A vector curve has three components, so index 3 gives 0 and not the 4 stored in w.
    EXPECT_EQ(GetVectorCurveValue(float4(1, 2, 3, 4), 3), 0.0f);
    EXPECT_EQ(GetXformCurveValue(motion, 7), 0.0f);
}

TEST(MuscleClipConstantTest, APoseFromCurveValuesUsesDefaultsForMissingChannels)
{
    // Declared outside the inner scope so that its live count can be checked after the arena and
    // the clip are gone.
    CountingAllocator allocator;
    {
        ArenaAllocator arena;
        ClipContents contents;
        // With no streamed curves, curve numbers 0 to 4 are these constants in order.
        contents.constants = {2.0f, 0.5f, -0.25f, 3.0f, 0.4f};
        Clip* clip = MakeClip(contents, arena);
        ClipMuscleConstant* constant = CreateClipMuscleConstant(clip, allocator);
        EXPECT_EQ(constant->m_ValueArrayDeltaCount, 5u);
        EXPECT_EQ(GetClipCurveCount(*constant), 5u);
        EXPECT_FALSE(HasRootCurves(*constant));
        // Curve 0 is 2.0, so the raw rotation is (0, 0, 0, 2). The identity expected below shows
        // that the pose rotation is normalized.
        constant->m_IndexArray[13] = 0;        // RootQ.w only
        constant->m_IndexArray[kGoalChannels + 7 * 3 + 1] = 3; // RightHandT.y
        constant->m_IndexArray[kMuscleChannels + 5] = 1;
        constant->m_IndexArray[kRightFingerChannels + 2] = 2;
        EXPECT_TRUE(HasRootCurves(*constant));
        EXPECT_FALSE(HasMotionCurves(*constant));

        human::HumanPose pose;
        pose.m_LookAtPosition = float4(1, 1, 1, 0);
        // The look-at values and goal weights set here have no channel and must survive the call.
        // The 9.0 in muscle 0 does have a channel but no curve, so it must be reset to 0.
        pose.m_LookAtWeight = float4(0.5f, 0, 0, 0);
        pose.m_GoalArray[3].m_WeightT = 0.75f;
        pose.m_DoFArray[0] = 9.0f;
        GetHumanPose(*constant, clip->m_ConstantClip.data.Get(), pose);
        ExpectNear(pose.m_RootX.q, float4(0, 0, 0, 1), 1e-6f, "rotation from w alone");
        ExpectEqual(pose.m_RootX.t, float4(0, 0, 0, 0), "root t");
        ExpectEqual(pose.m_GoalArray[3].m_X.t, float4(0, 3, 0, 0), "goal t");
        EXPECT_EQ(pose.m_DoFArray[5], 0.5f);
        EXPECT_EQ(pose.m_DoFArray[0], 0.0f);
        EXPECT_EQ(pose.m_RightHandPose.m_DoFArray[2], -0.25f);
        ExpectEqual(pose.m_LookAtPosition, float4(1, 1, 1, 0), "look-at");
        EXPECT_EQ(pose.m_LookAtWeight.x, 0.5f);
        EXPECT_EQ(pose.m_GoalArray[3].m_WeightT, 0.75f);

        // Constant curves do not move, so start and stop are the same value.
        InitClipMuscleDeltaValues(*constant);
        EXPECT_EQ(constant->m_ValueArrayDelta[4].m_Start, 0.4f);
        EXPECT_EQ(constant->m_ValueArrayDelta[4].m_Stop, 0.4f);
        DestroyClipMuscleConstant(constant, allocator);
        DestroyClipMuscleConstant(nullptr, allocator);
    }
    EXPECT_EQ(allocator.Live(), 0);
}

TEST(MuscleClipConstantTest, StartStopValuesAndTheDeltaPose)
{
    ArenaAllocator arena;
    ClipContents contents;
    // RootT.x = 2t, RootT.z = 1, RootQ.y = t (w constant 1): a body walking and turning.
    contents.streamed.push_back({{0.0f, 0, 0, 2, 0}});
    contents.streamed.push_back({{0.0f, 0, 0, 1, 0}});
    contents.streamed.push_back({{0.0f, 0, 0, 0, 0.3f}}); // left upper leg muscle
    contents.constants = {1.0f, 1.0f};
    Clip* clip = MakeClip(contents, arena);
    ClipMuscleConstant* constant = CreateClipMuscleConstant(clip, arena);
    // Three streamed curves come first, so the two constants are curves 3 and 4: RootT.z reads 3
    // and RootQ.w reads 4.
    constant->m_IndexArray[7] = 0;
    constant->m_IndexArray[9] = 3;
    constant->m_IndexArray[11] = 1;
    constant->m_IndexArray[13] = 4;
    constant->m_IndexArray[kMuscleChannels + 18] = 2;
    constant->m_StartTime = 0.0f;
    constant->m_StopTime = 0.5f;
    InitClipMuscleDeltaValues(*constant);
    EXPECT_EQ(constant->m_ValueArrayDelta[0].m_Start, 0.0f);
    EXPECT_NEAR(constant->m_ValueArrayDelta[0].m_Stop, 1.0f, 1e-6f);
    EXPECT_NEAR(constant->m_ValueArrayDelta[1].m_Stop, 0.5f, 1e-6f);

    const xform stop = GetRootStopX(*constant);
    ExpectNear(stop.t, float4(1, 0, 1, 0), 1e-6f, "stop t");
    ExpectNear(stop.q, math::normalizeFast(float4(0, 0.5f, 0, 1)), 1e-5f, "stop q");
    ExpectNear(GetRootStartX(*constant).t, float4(0, 0, 1, 0), 1e-6f, "start t");
    ExpectEqual(GetMotionStartX(*constant).q, float4(0, 0, 0, 1), "no motion curves");

    ClipMemory* memory = CreateClipMemory(clip, arena);
    ExpectNear(EvaluateRoot(*constant, *memory, 0.25f).t, float4(0.5f, 0, 1, 0), 1e-6f, "root at 0.25");

    InitClipMuscleDeltaPose(*constant);
    // start − stop: the stop body seen from the start body, inverted.
    const float4 stopQ = stop.q;
    // The start rotation is the identity, so only the stop frame matters: the offset (0, 0, 1) -
    // (1, 0, 1) = (-1, 0, 0) is turned by the inverse stop rotation.
    const float4 expectedT = math::quatRotate(math::quatConj(stopQ), float4(0, 0, 1, 0) - stop.t);
    ExpectNear(constant->m_DeltaPose.m_RootX.t, expectedT, 1e-5f, "delta root t");
    ExpectSameRotation(constant->m_DeltaPose.m_RootX.q, math::quatConj(stopQ), 1e-5f, "delta root q");
    // The muscle curve is a constant 0.3, so start minus stop cancels.
    EXPECT_NEAR(constant->m_DeltaPose.m_DoFArray[18], 0.0f, 1e-6f);
    ExpectNear(constant->m_StartX.t, float4(0, 0, 1, 0), 1e-6f, "start body");
}
