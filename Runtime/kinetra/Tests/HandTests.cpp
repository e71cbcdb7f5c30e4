/*
 * Checks the hand part of the humanoid: bone and muscle numbering, blending of hand poses, finger
 * axes, finger IK, muscle read-back and serialization. A Hand maps 15 finger bones to skeleton
 * nodes, while joint frames and lengths lie in the skeleton's axes array, so setting up or copying
 * axes for a hand changes the skeleton it is used with. Each test that needs a skeleton builds its
 * own humanoid, and poses or hands it creates through the allocator are destroyed explicitly
 * before it ends.
 */
#include <gtest/gtest.h>

#include <cmath>
#include "Runtime/Testing/KinetraHumanoid.h"
#include "Runtime/kinetra/Tests/KinetraTestUtilities.h"
#include "Runtime/kinetra/human/hand.h"

using namespace kinetra;
using namespace kinetra::hand;
using namespace kinetratest;
using math::float4;

namespace
{
    float4 P(float x, float y, float z) { return float4(x, y, z, 0.0f); }
    const float kDegree = 0.0174532924f;
}

TEST(HandVocabularyTest, NamesAndTheBoneMuscleMaps)
{
    struct Case { int32_t bone, axis, muscle; };
    // Bones count three to a finger and muscles four, the second of them the spread. Bone 4 is
    // finger 1, phalange 1, so axis 2 gives 1 * 4 + 2 = 6. Axis 1 gives -1 there, because the
    // spread belongs to the first phalange: bone 12 has it as muscle 17.
    const Case kCases[] = {{4, 2, 6}, {4, 1, -1}, {0, 1, 1}, {0, 2, 0}, {0, 0, -1}, {14, 2, 19}, {12, 1, 17}, {13, 1, -1}};
    for (const Case& c : kCases)
        EXPECT_EQ(MuscleFromBone(c.bone, c.axis), c.muscle) << c.bone << " " << c.axis;
    EXPECT_EQ(BoneFromMuscle(13), 9);
    for (int32_t muscle = 0; muscle < s_DoFCount; ++muscle)
    {
        const int32_t bone = BoneFromMuscle(muscle);
        // The inverse map drops the axis, so the muscle has to come back from one of the two axes
        // that carry muscles.
        EXPECT_TRUE(MuscleFromBone(bone, 1) == muscle || MuscleFromBone(bone, 2) == muscle) << muscle;
    }
    EXPECT_STREQ(FingerName(0), "Thumb");
    EXPECT_STREQ(FingerName(4), "Little");
    EXPECT_STREQ(PhalangeName(1), "Intermediate");
    EXPECT_STREQ(FingerDoFName(0), "1 Stretched");
    EXPECT_STREQ(FingerDoFName(1), "Spread");
    EXPECT_STREQ(FingerDoFName(3), "3 Stretched");
    EXPECT_EQ(GetAxeInfo(9).m_PreQ[1], -0.04f);
    EXPECT_EQ(GetAxeInfo(9).m_Sgn[1], 1.0f);
    EXPECT_EQ(GetAxeInfo(6).m_Min[1], -7.5f);
}

TEST(HandPoseTest, SolveReplacesTheMusclesByTheControlsAtFullOverride)
{
    HandPose source;
    for (int i = 0; i < s_DoFCount; ++i)
        source.m_DoFArray[i] = 0.3f + 0.01f * float(i);
    source.m_Override = 1.0f;
    source.m_CloseOpen = 0.5f;
    source.m_InOut = -0.2f;
    HandPose destination;
    // A marker value: the solve writes the muscle array and must leave this field of the
    // destination alone.
    destination.m_Grab = 4.0f;
    HandPoseSolve(&source, &destination);
    // Index 1 of each group of four is the spread and takes m_InOut; the other three take
    // m_CloseOpen. At override 1 nothing of the source's own muscle values is left.
    for (int i = 0; i < s_DoFCount; ++i)
        EXPECT_EQ(destination.m_DoFArray[i], i % 4 == 1 ? -0.2f : 0.5f) << i;
    EXPECT_EQ(destination.m_Grab, 4.0f);

    source.m_Override = 0.25f;
    HandPoseSolve(&source, &destination);
    // The override fades the muscle values only, and the control is added in full. Muscle 5 gives
    // 0.75 * 0.35 - 0.2 = 0.0625, muscle 6 gives 0.75 * 0.36 + 0.5 = 0.77.
    EXPECT_NEAR(destination.m_DoFArray[5], 0.75f * 0.35f - 0.2f, 1e-6f);
    EXPECT_NEAR(destination.m_DoFArray[6], 0.75f * 0.36f + 0.5f, 1e-6f);

    HandPose copy;
    HandPoseCopy(&source, &copy);
    EXPECT_EQ(copy.m_DoFArray[19], source.m_DoFArray[19]);
    EXPECT_EQ(copy.m_Override, 0.0f) << "only the muscle values are copied";
}

TEST(HandSetupTest, FingerAxesLengthsBasesAndTips)
{
    CountingAllocator allocator;
    TPoseHumanoid humanoid(allocator);
    float lengths[5];
    FingerLengths(humanoid.rightHand, humanoid.skeleton, lengths);
    // 0.04 and 0.025 between the phalanges; the last one gets 0.75 of the one before.
    for (int f = 0; f < 5; ++f)
        EXPECT_NEAR(lengths[f], 0.04f + 0.025f + 0.75f * 0.025f, 1e-6f) << FingerName(uint32_t(f));

    float4 bases[5], tips[5];
    FingerBaseFromPose(humanoid.rightHand, humanoid.globalPose, bases);
    FingerTipsFromPose(humanoid.rightHand, humanoid.skeleton, humanoid.globalPose, tips);
    const float4 wrist = humanoid.globalPose->m_X[uint32_t(humanoid.Node(human::kRightHand))].t;
    ExpectNear(bases[1], wrist + P(0.09f, 0, 0.03f), 1e-6f);
    // The tip has no node of its own. It lies one finger length past the base: 0.065 + 0.01875 =
    // 0.08375 along x.
    ExpectNear(tips[1], wrist + P(0.09f + 0.065f + 0.75f * 0.025f, 0, 0.03f), 1e-5f);

    // The left hand mirrors the sign of x and z and the pre-rotations.
    const int32_t leftIndex = humanoid.leftHand->m_HandBoneIndex[3];
    const math::Axes& left = humanoid.skeleton->m_AxesArray[uint32_t(humanoid.skeleton->m_Node[uint32_t(leftIndex)].m_AxesId)];
    const int32_t rightIndex = humanoid.rightHand->m_HandBoneIndex[3];
    const math::Axes& right = humanoid.skeleton->m_AxesArray[uint32_t(humanoid.skeleton->m_Node[uint32_t(rightIndex)].m_AxesId)];
    ExpectEqual(left.m_Sgn, float4(-1, -1, -1, 1));
    ExpectEqual(right.m_Sgn, float4(1, -1, 1, -1));
    EXPECT_NEAR(left.m_Limit.m_Max.z, 50.0f * kDegree, 1e-6f);
}

TEST(HandSetupTest, ALastMappedPhalangePointsOnFromItsParent)
{
    CountingAllocator allocator;
    TPoseHumanoid humanoid(allocator);
    Hand* partial = CreateHand(allocator);
    const int32_t proximal = humanoid.rightHand->m_HandBoneIndex[3], intermediate = humanoid.rightHand->m_HandBoneIndex[4];
    partial->m_HandBoneIndex[3] = proximal;
    partial->m_HandBoneIndex[4] = intermediate;
    // This rewrites axes in the humanoid's own skeleton. The intermediate is now the last mapped
    // bone, so its length becomes 0.75 * 0.04 = 0.03 instead of the 0.025 to the next phalange.
    HandSetupAxes(partial, humanoid.globalPose, humanoid.skeleton, false);
    const skeleton::SkeletonPose* pose = humanoid.globalPose;
    const math::Axes& axes = humanoid.skeleton->m_AxesArray[uint32_t(humanoid.skeleton->m_Node[uint32_t(intermediate)].m_AxesId)];
    const float4 away = pose->m_X[uint32_t(intermediate)].t - pose->m_X[uint32_t(proximal)].t;
    EXPECT_NEAR(axes.m_Length, 0.75f * math::length3(away), 1e-6f);
    ExpectNear(math::quatXAxis(math::quatMul(pose->m_X[uint32_t(intermediate)].q, axes.m_PostQ)), away * (1.0f / math::length3(away)), 1e-5f);

    float lengths[5];
    FingerLengths(partial, humanoid.skeleton, lengths);
    EXPECT_EQ(lengths[0], 0.0f) << "no thumb mapped";
    EXPECT_NEAR(lengths[1], 0.04f + 0.03f, 1e-6f);

    // The finger solver leaves a finger with a phalange missing alone.
    skeleton::SkeletonPose* local = skeleton::CreateSkeletonPose(humanoid.skeleton, allocator);
    skeleton::SkeletonPose* global = skeleton::CreateSkeletonPose(humanoid.skeleton, allocator);
    skeleton::SkeletonPoseCopy(humanoid.restPose, local);
    skeleton::SkeletonPoseComputeGlobal(humanoid.skeleton, local, global);
    float4 goals[5];
    for (float4& goal : goals)
        goal = P(10, 0, 0);
    const float weights[5] = {1, 1, 1, 1, 1};
    FingersIKSolve(partial, humanoid.skeleton, goals, weights, local, global);
    // Full weight and a distant goal still leave the proximal exactly at rest, since the partial
    // hand has no distal bone.
    ExpectEqual(local->m_X[uint32_t(proximal)].q, humanoid.restPose->m_X[uint32_t(proximal)].q);
    const int32_t ring = humanoid.rightHand->m_HandBoneIndex[9];
    FingersIKSolve(humanoid.rightHand, humanoid.skeleton, goals, weights, local, global);
    // q and -q are the same rotation, hence the fabs. A dot product below 0.999 means a turn of
    // more than about 5°. The ring + 1 index relies on the finger's nodes following each other in
    // the skeleton.
    EXPECT_LT(std::fabs(math::dot(local->m_X[uint32_t(ring + 1)].q, humanoid.restPose->m_X[uint32_t(ring + 1)].q)), 0.999f)
        << "a fully mapped finger curls";
    skeleton::DestroySkeletonPose(local, allocator);
    skeleton::DestroySkeletonPose(global, allocator);
    DestroyHand(partial, allocator);
    DestroyHand(nullptr, allocator);
}

TEST(HandSetupTest, MusclesRoundTripThroughTheFingerJointsAndCopyAcrossSkeletons)
{
    CountingAllocator allocator;
    TPoseHumanoid humanoid(allocator);
    HandPose pose;
    for (int i = 0; i < s_DoFCount; ++i)
        pose.m_DoFArray[i] = 0.9f * std::sin(2.1f * float(i) + 0.4f);
    skeleton::SkeletonPose* local = skeleton::CreateSkeletonPose(humanoid.skeleton, allocator);
    skeleton::SkeletonPoseCopy(humanoid.restPose, local);
    Hand2SkeletonPose(humanoid.leftHand, humanoid.skeleton, &pose, local);
    HandPose read;
    // The last argument is an offset added to each muscle read, which is why 0.5 appears in the
    // expectation below.
    Skeleton2HandPose(humanoid.leftHand, humanoid.skeleton, local, &read, 0.5f);
    for (int i = 0; i < s_DoFCount; ++i)
        EXPECT_NEAR(read.m_DoFArray[i], pose.m_DoFArray[i] + 0.5f, 1e-3f) << i;

    TPoseHumanoid other(allocator);
    const int32_t node = other.leftHand->m_HandBoneIndex[0];
    // A reference into the other skeleton's array, so it shows what the copy writes there. The 9.0
    // set next makes sure the expected 0.04 can only come from the source.
    math::Axes& target = other.skeleton->m_AxesArray[uint32_t(other.skeleton->m_Node[uint32_t(node)].m_AxesId)];
    target.m_Length = 9.0f;
    HandCopyAxes(humanoid.leftHand, humanoid.skeleton, other.leftHand, other.skeleton);
    EXPECT_NEAR(target.m_Length, 0.04f, 1e-6f);
    skeleton::DestroySkeletonPose(local, allocator);
}

TEST(HandPersistenceTest, HandsRoundTripThroughEveryReader)
{
    Hand source;
    source.m_HandBoneIndex[0] = 7;
    source.m_HandBoneIndex[14] = 99;
    ExpectRoundTrips(source, [&](Hand& read) {
        EXPECT_EQ(read.m_HandBoneIndex[0], 7);
        // An index that was not set stays at -1, the mark of an unmapped bone, and survives the
        // round trip.
        EXPECT_EQ(read.m_HandBoneIndex[7], -1);
        EXPECT_EQ(read.m_HandBoneIndex[14], 99);
    });
    const Bytes data = WriteStream<false>(source);
    EXPECT_EQ(data.size(), 4u + 15u * 4u) << "a count of 15, then the indices";
}
