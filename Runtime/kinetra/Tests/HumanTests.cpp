/*
 * Checks the Human record: its bone and muscle tables, the setup that derives masses, axes, limits
 * and colliders, the conversion between muscle values and skeleton poses, and storage. Most tests
 * build a TPoseHumanoid, whose optional bit mask leaves chosen bones unmapped, and compare results
 * with numbers worked out from that figure's joint positions. Those positions are therefore shared
 * by many expectations: moving a joint changes lengths, mass centres, collider sizes and hints
 * together. Poses and humans that a test creates itself must be destroyed with the same allocator.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include "Runtime/Testing/KinetraHumanoid.h"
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
    // Radians per degree, so limits can be written in degrees; -60 comes to about -1.047.
    const float kDegree = 0.0174532924f;
    // Builds the mask of bones to leave out of a TPoseHumanoid; several are combined with a
    // bitwise or.
    uint32_t Bit(int bone) { return 1u << bone; }
}

TEST(HumanTablesTest, RequiredBones)
{
    // Indexed by bone number. Fifteen entries are true; 8, 9, 11, 12 and 19 to 23 are the optional
    // ones.
    const bool kRequired[kLastBone] = {true, true, true, true, true, true, true, true, false, false, true, false,
                                       false, true, true, true, true, true, true, false, false, false, false, false};
    for (uint32_t bone = 0; bone < kLastBone; ++bone)
        EXPECT_EQ(RequiredBone(bone), kRequired[bone]) << BoneName(bone);
    // Indices past the table must answer false instead of reading beyond its end.
    EXPECT_FALSE(RequiredBone(24));
    EXPECT_FALSE(RequiredBone(1000));
}

TEST(HumanTablesTest, BonesAndMusclesMapBothWays)
{
    struct Case { int32_t bone, axis, muscle; };
    // Axis 0 is x, 1 is y and 2 is z. Bone 1 shows that a bone's muscles are numbered from z down
    // to x: 18, 19, 20. The -1 rows cover the hips, an axis without a muscle, and bone or axis
    // values out of range on either side.
    const Case kCases[] = {{0, 0, -1}, {0, 1, -1}, {0, 2, -1}, {3, 1, -1}, {13, 0, 38}, {-1, 0, -1}, {5, 3, -1},
                           {1, 2, 18}, {1, 1, 19}, {1, 0, 20}, {15, 0, 40}, {23, 1, 17}, {19, 2, 25}, {24, 0, -1}};
    for (const Case& c : kCases)
        EXPECT_EQ(MuscleFromBone(c.bone, c.axis), c.muscle) << c.bone << " " << c.axis;
    // 52 is one past the last muscle.
    EXPECT_EQ(BoneFromMuscle(52), -1);
    EXPECT_EQ(BoneFromMuscle(25), 19);
    EXPECT_EQ(BoneFromMuscle(0), int32_t(kSpine));

    // Every muscle names one axis of one bone, and the axis masks agree with the table.
    int muscles = 0;
    for (int32_t bone = 0; bone < kLastBone; ++bone)
        for (int32_t axis = 0; axis < 3; ++axis)
        {
            const int32_t muscle = MuscleFromBone(bone, axis);
            // The x and y masks hold one bit per bone; z needs no mask because every bone except
            // the hips has a z muscle. That makes 23 z muscles, leaving 29 for x and y to reach
            // the 52 counted below.
            const bool expected = axis == 0 ? ((kBonesWithXMuscle >> bone) & 1) != 0
                                : axis == 1 ? ((kBonesWithYMuscle >> bone) & 1) != 0 : bone != 0;
            EXPECT_EQ(muscle != -1, expected) << bone << " " << axis;
            if (muscle != -1)
            {
                EXPECT_EQ(BoneFromMuscle(muscle), bone);
                ++muscles;
            }
        }
    EXPECT_EQ(muscles, int(kLastDoF));
    EXPECT_STREQ(BoneName(0), "Hips");
    EXPECT_STREQ(BoneName(23), "Jaw");
    EXPECT_STREQ(MuscleName(0), "Spine Front-Back");
    EXPECT_STREQ(MuscleName(39), "Left Forearm Stretch");
    EXPECT_STREQ(MuscleName(51), "Right Hand In-Out");
}

TEST(HumanTablesTest, DefaultMassSharesAndGoalOffsets)
{
    Human human;
    float sum = 0.0f;
    for (float mass : human.m_HumanBoneMass)
        sum += mass;
    EXPECT_NEAR(sum, 1.0f, 1e-6f);
    // The shares are parts of 82.5, so the chest holds about 0.291 of the body.
    EXPECT_NEAR(human.m_HumanBoneMass[kChest], 24.0f / 82.5f, 1e-7f);
    // -1 marks a bone with no node; a new Human starts unmapped.
    EXPECT_EQ(human.m_HumanBoneIndex[5], -1);
    EXPECT_EQ(human.m_Scale, 1.0f);
    EXPECT_EQ(human.m_ArmStretch, 0.05f);

    ExpectEqual(HumanGetGoalOrientationOffset(kLeftFootGoal), float4(0.5f, -0.5f, 0.5f, 0.5f));
    ExpectEqual(HumanGetGoalOrientationOffset(kRightFootGoal), float4(0.5f, -0.5f, 0.5f, 0.5f));
    const float4 leftHand = HumanGetGoalOrientationOffset(kLeftHandGoal);
    uint32_t bits;
    // Comparing the stored bits pins the constant exactly, where a tolerance would let its last
    // digits drift. Copying with memcpy reads a float's bits without breaking aliasing rules.
    std::memcpy(&bits, &leftHand.x, 4);
    EXPECT_EQ(bits, 0x3F3504F7u);
    EXPECT_EQ(leftHand.y, 0.0f);
    ExpectEqual(HumanGetGoalOrientationOffset(kRightHandGoal), float4(0, leftHand.x, 0, leftHand.x));
    EXPECT_EQ(GoalBone(kRightHandGoal, 2), int32_t(kRightLowerArm));
}

TEST(HumanSetupTest, ATPoseHumanoidFacesForwardAndItsScaleIsItsMassCentreHeight)
{
    CountingAllocator allocator;
    {
        // The inner scope ends the humanoids' lives before the allocator's live count is checked
        // at the bottom.
        TPoseHumanoid humanoid(allocator);
        const Human* human = humanoid.human;
        ExpectSameRotation(HumanComputeOrientation(human, humanoid.globalPose), float4(0, 0, 0, 1), 1e-5f);
        ExpectSameRotation(human->m_RootX.q, float4(0, 0, 0, 1), 1e-5f, "the T-pose's body frame is the world's");
        // Exact equality, because the scale is the height of the body's mass centre in the rest
        // pose. A taller figure gets a larger scale.
        EXPECT_EQ(human->m_Scale, human->m_RootX.t.y);
        ExpectNear(human->m_RootX.t, HumanComputeMassCenter(human, humanoid.globalPose), 1e-6f);
        EXPECT_GT(human->m_Scale, 0.9f);
        EXPECT_LT(human->m_Scale, 1.3f);
        const xform root = HumanComputeRootXform(human, humanoid.globalPose);
        ExpectNear(root.t, human->m_RootX.t, 1e-6f);
        ExpectEqual(root.s, float4(1, 1, 1, 1));

        // Turned by 90° about Y, the body reads that turn.
        TPoseHumanoid turned(allocator);
        const float4 q = AxisAngle(0, 1, 0, float(M_PI) / 2.0f);
        // Only translations are turned and node rotations stay put, so the expected result holds
        // only if orientation is computed from joint positions.
        for (uint32_t i = 0; i < turned.globalPose->m_Count; ++i)
            turned.globalPose->m_X[i].t = math::quatRotate(q, turned.globalPose->m_X[i].t);
        ExpectSameRotation(HumanComputeOrientation(human, turned.globalPose), q, 1e-5f);
    }
    EXPECT_EQ(allocator.Live(), 0);
}

TEST(HumanSetupTest, MassOfUnmappedBonesMovesToTheirCarriers)
{
    CountingAllocator allocator;
    // With the chest missing too, the neck and shoulders cannot hand their share to it, so theirs
    // goes on to the spine with the chest's own. The left toes have the foot as their carrier.
    TPoseHumanoid humanoid(allocator, Bit(kChest) | Bit(kNeck) | Bit(kLeftShoulder) | Bit(kRightShoulder) | Bit(kLeftToes));
    const float* mass = humanoid.human->m_HumanBoneMass;
    // In parts of 82.5: 2.5 of its own, 24 from the chest, 1 from the neck and 0.5 from each
    // shoulder make 28.5.
    EXPECT_NEAR(mass[kSpine], (2.5f + 24.0f + 1.0f + 0.5f + 0.5f) / 82.5f, 1e-6f);
    EXPECT_NEAR(mass[kSpine], 28.5f / 82.5f, 1e-6f);
    for (int bone : {kChest, kNeck, kLeftShoulder, kRightShoulder, kLeftToes})
        EXPECT_EQ(mass[bone], 0.0f) << BoneName(uint32_t(bone));
    // The foot's 0.8 plus the toes' 0.2; the right foot below stays at 0.8 because its toes are
    // mapped.
    EXPECT_NEAR(mass[kLeftFoot], 1.0f / 82.5f, 1e-7f);
    EXPECT_NEAR(mass[kRightFoot], 0.8f / 82.5f, 1e-7f) << "toes mapped: the foot keeps its own";
    float sum = 0.0f;
    for (int bone = 0; bone < kLastBone; ++bone)
        sum += mass[bone];
    // Shares are moved, never dropped, so the total stays 1.
    EXPECT_NEAR(sum, 1.0f, 1e-6f);
}

TEST(HumanQueryTest, BoneMassCentres)
{
    CountingAllocator allocator;
    TPoseHumanoid full(allocator);
    const skeleton::SkeletonPose* pose = full.globalPose;
    // The left arm's joints lie at x = -0.18, -0.45 and -0.70; the mean of the first and last is
    // -0.44. On the right the elbow at 0.45 and the hand at 0.70 average to 0.575, so the two
    // sides are not mirror images.
    ExpectNear(HumanComputeBoneMassCenter(full.human, pose, kLeftLowerArm), P(-0.44f, 1.45f, 0), 1e-6f,
               "the left forearm pairs the hand with the upper arm");
    ExpectNear(HumanComputeBoneMassCenter(full.human, pose, kRightLowerArm), P(0.575f, 1.45f, 0), 1e-6f);
    // The hips average the two upper legs at 0.95 and the spine at 1.1, which gives 1.0.
    ExpectNear(HumanComputeBoneMassCenter(full.human, pose, kHips), P(0, (0.95f + 0.95f + 1.1f) / 3.0f, 0), 1e-6f);
    ExpectNear(HumanComputeBoneMassCenter(full.human, pose, kSpine), P(0, 1.2f, 0), 1e-6f);
    // The mean of the chest, the neck and both sides at 1.45, which comes to 1.425.
    ExpectNear(HumanComputeBoneMassCenter(full.human, pose, kChest), P(0, (1.3f + 1.5f + 1.45f + 1.45f) / 4.0f, 0), 1e-6f);
    // The foot's centre is its own node position, hence no tolerance.
    ExpectNear(HumanComputeBoneMassCenter(full.human, pose, kLeftFoot), P(-0.1f, 0.08f, 0), 0.0f);

    TPoseHumanoid noChest(allocator, Bit(kChest));
    // Without a chest the spine uses weights instead of a plain mean: 0.1 on its own height of 1.1
    // and 0.45 on each side at 1.45, so 0.11 + 1.305 = 1.415. The pose is still the full figure's;
    // only the mapping differs.
    ExpectNear(HumanComputeBoneMassCenter(noChest.human, pose, kSpine), P(0, 0.1f * 1.1f + 0.45f * 2.9f, 0), 1e-6f);
    TPoseHumanoid noNeck(allocator, Bit(kNeck));
    // With the neck gone the divisor drops from four to three, giving 1.4.
    ExpectNear(HumanComputeBoneMassCenter(noNeck.human, pose, kChest), P(0, (1.3f + 1.45f + 1.45f) / 3.0f, 0), 1e-6f);
}

TEST(HumanQueryTest, MomentumOfInertiaIgnoresPlacementAndGrowsWithTheSquareOfSize)
{
    CountingAllocator allocator;
    TPoseHumanoid humanoid(allocator);
    const float inertia = HumanComputeMomentumOfInertia(humanoid.human, humanoid.globalPose);
    EXPECT_GT(inertia, 0.0f);
    TPoseHumanoid moved(allocator);
    for (uint32_t i = 0; i < moved.globalPose->m_Count; ++i)
        moved.globalPose->m_X[i].t = moved.globalPose->m_X[i].t * 2.0f + P(5, -1, 3);
    EXPECT_NEAR(HumanComputeMomentumOfInertia(humanoid.human, moved.globalPose), 4.0f * inertia, 1e-4f * inertia);
}

TEST(HumanSetupTest, AxesLimitsAndLengthsFollowTheTable)
{
    CountingAllocator allocator;
    TPoseHumanoid humanoid(allocator);
    const Human* human = humanoid.human;
    float minimum, maximum;
    GetMuscleRange(human, 36, minimum, maximum); // left arm down-up: the upper arm's z
    EXPECT_NEAR(minimum, -60.0f * kDegree, 1e-6f);
    EXPECT_NEAR(maximum, 100.0f * kDegree, 1e-6f);
    GetMuscleRange(human, 20, minimum, maximum); // left upper leg twist: its x
    EXPECT_NEAR(minimum, -60.0f * kDegree, 1e-6f);

    EXPECT_NEAR(HumanGetFootHeight(human, true), 0.08f, 1e-6f) << "the height of the foot node";
    EXPECT_EQ(HumanGetFootBottom(human, false), HumanGetFootHeight(human, false));
    // The hand has no next joint to measure to, so its length comes from the 0.25 forearm: 0.125.
    EXPECT_NEAR(GetAxes(human, kLeftHand).m_Length, 0.5f * 0.25f, 1e-6f) << "half the forearm";
    // Half the distance from foot to toes, which is 0.06 in one direction and 0.12 in another:
    // about 0.067.
    EXPECT_NEAR(GetAxes(human, kLeftToes).m_Length, 0.5f * std::sqrt(0.06f * 0.06f + 0.12f * 0.12f), 1e-6f);
    EXPECT_NEAR(GetAxes(human, kJaw).m_Length, 0.1f, 1e-7f);
    EXPECT_NEAR(GetAxes(human, kLeftUpperArm).m_Length, 0.27f, 1e-6f);
    // Bone frames point along the limb: the left upper arm towards −X.
    const float4 postQ = GetAxes(human, kLeftUpperArm).m_PostQ;
    // The node's rotation times m_PostQ gives the bone frame, whose X axis is the one that runs
    // along the limb.
    ExpectNear(math::quatXAxis(math::quatMul(humanoid.globalPose->m_X[uint32_t(humanoid.Node(kLeftUpperArm))].q, postQ)), P(-1, 0, 0), 1e-5f);
    ExpectNear(HumanGetHintPosition(human, humanoid.globalPose, kLeftFootGoal), P(-0.1f, 0.5f, 0), 0.0f);

    TPoseHumanoid noNeck(allocator, Bit(kNeck));
    noNeck.human->m_HumanBoneIndex[kNeck] = -1;
    GetMuscleRange(noNeck.human, 6, minimum, maximum);
    // For an unmapped bone the range comes back inverted, minimum above maximum, so a caller can
    // tell it from a real one and must not interpolate across it.
    EXPECT_EQ(minimum, 1.0f);
    EXPECT_EQ(maximum, -1.0f);
    const math::Axes fresh = GetAxes(noNeck.human, kNeck);
    // Asking for an unmapped bone's axes yields default axes and does not index the skeleton with
    // -1.
    EXPECT_EQ(fresh.m_Type, 3u);
    EXPECT_NEAR(GetAxes(noNeck.human, kHead).m_Length, 0.5f * 0.3f, 1e-6f) << "head measured from the chest, halved";

    // Axes copied between two humans of the same mapping.
    TPoseHumanoid other(allocator, 0, false);
    // In this skeleton a bone's axes sit one place before its node number. The value 42 is far
    // from any real length, so equality after the copy shows it was overwritten.
    other.skeleton->m_AxesArray[uint32_t(other.Node(kSpine) - 1)].m_Length = 42.0f;
    HumanCopyAxes(human, other.human);
    EXPECT_EQ(GetAxes(other.human, kSpine).m_Length, GetAxes(human, kSpine).m_Length);
    const float4 q = AxisAngle(0.6f, 0.8f, 0, 0.9f);
    const int32_t node = humanoid.Node(kLeftUpperArm);
    // The two calls undo each other for the same node, so the starting rotation returns.
    ExpectSameRotation(RemoveAxis(human, node, AddAxis(human, node, q)), q, 1e-5f);
}

TEST(HumanSetupTest, CollidersAreNumberedDenselyOverMappedBones)
{
    CountingAllocator allocator;
    TPoseHumanoid full(allocator);
    // With every bone mapped, the dense numbering coincides with the bone numbers.
    for (int bone = 0; bone < kLastBone; ++bone)
        EXPECT_EQ(full.human->m_ColliderIndex[bone], bone);
    TPoseHumanoid noNeck(allocator, Bit(kNeck));
    EXPECT_EQ(noNeck.human->m_ColliderIndex[kNeck], -1);
    // Bones after the missing neck close the gap, so the head comes straight after the chest.
    // Always go through m_ColliderIndex, since a bone number is not a collider number in general.
    EXPECT_EQ(noNeck.human->m_ColliderIndex[kHead], noNeck.human->m_ColliderIndex[kChest] + 1);

    // The upper arm's capsule sits halfway down the bone; its inverse gives the bone back.
    const Human* human = full.human;
    const math::Collider& arm = human->m_ColliderArray[uint32_t(human->m_ColliderIndex[kLeftUpperArm])];
    EXPECT_EQ(arm.m_Type, 4u);
    // A quarter of the bone's 0.27 length, so 0.0675.
    EXPECT_NEAR(arm.m_X.s.y, 0.25f * 0.27f, 1e-6f);
    EXPECT_EQ(arm.m_YMotionType, 2u);
    EXPECT_EQ(arm.m_MinLimitX, -100.0f);
    const xform& boneX = full.globalPose->m_X[uint32_t(full.Node(kLeftUpperArm))];
    const xform collider = HumanGetColliderXform(human, boneX, kLeftUpperArm);
    // The shoulder joint is at x = -0.18, and half of 0.27 further out is -0.315.
    ExpectNear(collider.t, P(-0.315f, 1.45f, 0), 1e-5f);
    const xform back = HumanSubColliderXform(human, collider, kLeftUpperArm);
    ExpectNear(back.t, boneX.t, 1e-4f);
    ExpectSameRotation(back.q, boneX.q, 1e-4f);
    ExpectNear(back.s, boneX.s, 1e-4f);

    const math::Collider& hips = human->m_ColliderArray[uint32_t(human->m_ColliderIndex[kHips])];
    EXPECT_EQ(hips.m_X.t.x, 0.0f);
    // The upper legs stand 0.1 to either side, which makes the width 0.2.
    EXPECT_NEAR(hips.m_X.s.y, 0.2f, 1e-6f) << "hip width";
    EXPECT_NEAR(hips.m_X.s.z, 0.3f, 1e-6f);
    const math::Collider& head = human->m_ColliderArray[uint32_t(human->m_ColliderIndex[kHead])];
    // The upper arms are 0.36 apart, so the head measures 0.216 and its centre is raised by a
    // fifth of that, about 0.043.
    EXPECT_NEAR(head.m_X.s.x, 0.6f * 0.36f, 1e-6f) << "shoulder width";
    EXPECT_NEAR(head.m_X.t.y, 0.2f * head.m_X.s.x, 1e-6f);
    // The bone transform passed in lies at x = -0.18, so an x of 0 shows that it is not handed
    // back when the bone has no collider.
    EXPECT_EQ(HumanGetColliderXform(noNeck.human, boneX, kNeck).t.x, 0.0f) << "no collider: identity";
}

TEST(HumanSetupTest, AHandleIsExpressedInItsBoneAxesFrame)
{
    CountingAllocator allocator;
    TPoseHumanoid humanoid(allocator);
    // Asks for one handle and no colliders. The new human has no bone mapping yet, so the loop
    // copies the humanoid's; the handle needs a mapped parent bone to be resolved.
    Human* withHandle = CreateHuman(humanoid.skeleton, humanoid.restPose, 1, 0, allocator);
    for (int bone = 0; bone < kLastBone; ++bone)
        withHandle->m_HumanBoneIndex[bone] = humanoid.human->m_HumanBoneIndex[bone];
    ASSERT_EQ(withHandle->m_HandlesCount, 1u);
    EXPECT_EQ(withHandle->m_Handles[0].m_ID, 0xFFFFFFFFu);
    withHandle->m_Handles[0].m_ParentHumanIndex = kLeftHand;
    withHandle->m_Handles[0].m_X.t = P(0.1f, 0, 0);
    // The left hand's bone axis points away from the forearm, towards −X.
    const xform x = NormalizedHandleX(withHandle, 0);
    // The offset is given in the node's frame as +0.1 on x. The bone frame's X axis points the
    // other way, so the same offset reads -0.1 there.
    ExpectNear(x.t, P(-0.1f, 0, 0), 1e-5f);
    DestroyHuman(withHandle, allocator);
    // Destroying a null human has to be accepted and do nothing.
    DestroyHuman(nullptr, allocator);
}

TEST(HumanPoseConversionTest, MusclesSurviveHumanToSkeletonToHuman)
{
    CountingAllocator allocator;
    TPoseHumanoid humanoid(allocator);
    HumanPose pose;
    for (int i = 0; i < kLastDoF; ++i)
        pose.m_DoFArray[i] = 0.8f * std::sin(1.7f * float(i) + 0.3f);
    for (int i = 0; i < hand::s_DoFCount; ++i)
    {
        pose.m_LeftHandPose.m_DoFArray[i] = 0.7f * std::cos(0.9f * float(i));
        pose.m_RightHandPose.m_DoFArray[i] = -0.6f * std::sin(1.3f * float(i));
    }
    skeleton::SkeletonPose* local = skeleton::CreateSkeletonPose(humanoid.skeleton, allocator);
    // The rest pose has to be in place before the conversion, which does not write every node;
    // nodes it passes over would otherwise hold whatever the new pose began with.
    skeleton::SkeletonPoseCopy(humanoid.restPose, local);
    Human2SkeletonPose(humanoid.human, &pose, local);
    HumanPose read;
    Skeleton2HumanPose(humanoid.human, local, &read);
    for (int i = 0; i < kLastDoF; ++i)
        EXPECT_NEAR(read.m_DoFArray[i], pose.m_DoFArray[i], 1e-3f) << MuscleName(uint32_t(i));
    for (int i = 0; i < hand::s_DoFCount; ++i)
    {
        EXPECT_NEAR(read.m_LeftHandPose.m_DoFArray[i], pose.m_LeftHandPose.m_DoFArray[i], 1e-3f) << "left " << i;
        EXPECT_NEAR(read.m_RightHandPose.m_DoFArray[i], pose.m_RightHandPose.m_DoFArray[i], 1e-3f) << "right " << i;
    }
    // Hips carry no muscles and are not written.
    ExpectEqual(local->m_X[uint32_t(humanoid.Node(kHips))].q, humanoid.restPose->m_X[uint32_t(humanoid.Node(kHips))].q);
    skeleton::DestroySkeletonPose(local, allocator);
}

TEST(HumanPoseConversionTest, AnUnmappedChestIgnoresItsMuscles)
{
    CountingAllocator allocator;
    TPoseHumanoid humanoid(allocator, Bit(kChest));
    HumanPose pose;
    // Muscles 3 to 5 belong to the chest.
    pose.m_DoFArray[3] = pose.m_DoFArray[4] = pose.m_DoFArray[5] = 0.9f;
    skeleton::SkeletonPose* local = skeleton::CreateSkeletonPose(humanoid.skeleton, allocator);
    skeleton::SkeletonPoseCopy(humanoid.restPose, local);
    Human2SkeletonPose(humanoid.human, &pose, local);
    // The chest node is still in the skeleton although no human bone points to it, so it is
    // addressed by its node number.
    const int chestNode = 11;
    ExpectEqual(local->m_X[chestNode].q, humanoid.restPose->m_X[chestNode].q);
    HumanPose read;
    // A marker outside the usual range. Reading a skeleton leaves the muscles of unmapped bones
    // untouched, so a caller who wants zeros there must clear the pose first.
    read.m_DoFArray[3] = -7.0f;
    Skeleton2HumanPose(humanoid.human, local, &read);
    EXPECT_EQ(read.m_DoFArray[3], -7.0f);
    skeleton::DestroySkeletonPose(local, allocator);
}

TEST(HumanPoseConversionTest, MissingBonesHandTheirMusclesOn)
{
    CountingAllocator allocator;
    TPoseHumanoid humanoid(allocator, Bit(kNeck) | Bit(kChest) | Bit(kLeftShoulder) | Bit(kRightShoulder));
    HumanPose pose;
    for (int i = 0; i < kLastDoF; ++i)
        pose.m_DoFArray[i] = 1.0f;
    HumanPoseAdjustForMissingBones(humanoid.human, &pose);
    struct Case { int muscle; float value; };
    // The head (9 to 11) gains the neck's 1 and the spine the chest's 1, giving 2. The shoulders'
    // values arrive scaled: 0.15 goes to muscle 36 and 0.28125 to 37, with the same figures nine
    // places on for the right arm. Muscle 38 receives nothing. The missing bones' own muscles drop
    // to 0, so no movement is counted twice.
    const Case kCases[] = {{9, 2}, {10, 2}, {11, 2}, {6, 0}, {8, 0}, {0, 2}, {2, 2}, {3, 0}, {5, 0},
                           {36, 1.15f}, {37, 1.28125f}, {34, 0}, {35, 0}, {45, 1.15f}, {46, 1.28125f}, {43, 0}, {44, 0}, {38, 1}};
    for (const Case& c : kCases)
        EXPECT_NEAR(pose.m_DoFArray[c.muscle], c.value, 1e-6f) << MuscleName(uint32_t(c.muscle));
}

TEST(HumanPersistenceTest, AHumanWithItsSkeletonHandsAndCollidersRoundTrips)
{
    CountingAllocator allocator;
    TPoseHumanoid humanoid(allocator);
    const Human& source = *humanoid.human;
    ExpectRoundTrips(*humanoid.human, [&](Human& read) {
        ExpectEqual(read.m_RootX.t, source.m_RootX.t);
        // A failed ASSERT returns from this callback only, which is enough to keep the lines after
        // it from following a null pointer.
        ASSERT_FALSE(read.m_Skeleton.IsNull());
        EXPECT_EQ(read.m_Skeleton->m_Count, 55u);
        EXPECT_EQ(read.m_Skeleton->m_Node[54].m_ParentId, source.m_Skeleton->m_Node[54].m_ParentId);
        ExpectEqual(read.m_Skeleton->m_AxesArray[20].m_PostQ, source.m_Skeleton->m_AxesArray[20].m_PostQ);
        ASSERT_FALSE(read.m_SkeletonPose.IsNull());
        ExpectEqual(read.m_SkeletonPose->m_X[30].t, source.m_SkeletonPose->m_X[30].t);
        ASSERT_FALSE(read.m_RightHand.IsNull());
        // The last finger entry points to the last of the 55 nodes, so both ends of the index
        // tables are covered.
        EXPECT_EQ(read.m_RightHand->m_HandBoneIndex[14], 54);
        EXPECT_EQ(read.m_HandlesCount, 0u);
        ASSERT_EQ(read.m_ColliderCount, source.m_ColliderCount);
        EXPECT_EQ(read.m_ColliderArray[13].m_MaxLimitZ, source.m_ColliderArray[13].m_MaxLimitZ);
        for (int bone = 0; bone < kLastBone; ++bone)
        {
            EXPECT_EQ(read.m_HumanBoneIndex[bone], source.m_HumanBoneIndex[bone]);
            EXPECT_EQ(read.m_HumanBoneMass[bone], source.m_HumanBoneMass[bone]);
            EXPECT_EQ(read.m_ColliderIndex[bone], source.m_ColliderIndex[bone]);
        }
        EXPECT_EQ(read.m_Scale, source.m_Scale);
        EXPECT_EQ(read.m_LegStretch, source.m_LegStretch);
        EXPECT_TRUE(read.m_HasLeftHand);
        EXPECT_TRUE(read.m_HasRightHand);
    });
}

TEST(HumanPersistenceTest, AbsentRecordsAreStoredAsEmptyObjects)
{
    Human bare;
    // The flag is set although no hand record is attached; it is stored as a value of its own and
    // not derived from the pointer.
    bare.m_HasLeftHand = true;
    bare.m_Scale = 1.75f;
    ExpectRoundTrips(bare, [&](Human& read) {
        EXPECT_EQ(read.m_Scale, 1.75f);
        EXPECT_TRUE(read.m_HasLeftHand);
        EXPECT_FALSE(read.m_HasRightHand);
    });
    // The readers see an object for each pointer: an empty skeleton, an unmapped hand.
    ArenaAllocator arena;
    Human read;
    const Bytes data = WriteStream<false>(bare);
    ASSERT_TRUE(ReadStream<false>(read, data, arena));
    ASSERT_FALSE(read.m_Skeleton.IsNull());
    // After loading, a non-null pointer no longer means that the record existed. Use the node
    // count, the -1 bone indices or the hand flags to tell.
    EXPECT_EQ(read.m_Skeleton->m_Count, 0u);
    ASSERT_FALSE(read.m_LeftHand.IsNull());
    EXPECT_EQ(read.m_LeftHand->m_HandBoneIndex[0], -1);
}

TEST(HumanSetupTest, TwoBoneIKOnTheHumanoidsArmReachesItsGoal)
{
    CountingAllocator allocator;
    TPoseHumanoid humanoid(allocator);
    const int32_t top = humanoid.Node(kLeftUpperArm), mid = humanoid.Node(kLeftLowerArm), end = humanoid.Node(kLeftHand);
    // Upper arm and forearm measure 0.27 and 0.25, so the reach from the shoulder is 0.52. The
    // goals lie about 0.45, 0.36 and 0.33 away, all within it; a goal beyond that could not meet
    // the distance check.
    const float4 kGoals[] = {P(-0.5f, 1.2f, 0.2f), P(-0.3f, 1.6f, 0.3f), P(-0.4f, 1.45f, -0.25f)};
    for (const float4& goal : kGoals)
    {
        // New poses for each goal, so that no solution starts from the one before.
        skeleton::SkeletonPose* local = skeleton::CreateSkeletonPose(humanoid.skeleton, allocator);
        skeleton::SkeletonPose* global = skeleton::CreateSkeletonPose(humanoid.skeleton, allocator);
        skeleton::SkeletonPoseCopy(humanoid.restPose, local);
        // The solver is handed both poses, so the global one has to match the local one before the
        // call.
        skeleton::SkeletonPoseComputeGlobal(humanoid.skeleton, local, global);
        skeleton::Skeleton2BoneIK(humanoid.skeleton, top, mid, end, goal, 1.0f, local, global);
        // Recomputed from the local pose, so the distance below measures what the solved local
        // rotations give.
        skeleton::SkeletonPoseComputeGlobal(humanoid.skeleton, local, global);
        EXPECT_LT(math::length3(global->m_X[uint32_t(end)].t - goal), 2e-3f) << goal.x << " " << goal.y << " " << goal.z;
        skeleton::DestroySkeletonPose(local, allocator);
        skeleton::DestroySkeletonPose(global, allocator);
    }
}

TEST(HumanPersistenceTest, StoredLayoutOfAHumanAndItsHandles)
{
    CountingAllocator allocator;
    TPoseHumanoid humanoid(allocator);
    // Two handles and no colliders: the first handle keeps its defaults while the second is filled
    // in, which shows that entries are stored separately.
    Human* human = CreateHuman(humanoid.skeleton, humanoid.restPose, 2, 0, allocator);
    human->m_Handles[1].m_ParentHumanIndex = kHead;
    human->m_Handles[1].m_ID = 77;
    human->m_Handles[1].m_X.t = P(0, 0.1f, 0);
    ExpectRoundTrips(*human, [&](Human& read) {
        ASSERT_EQ(read.m_HandlesCount, 2u);
        EXPECT_EQ(read.m_Handles[1].m_ParentHumanIndex, uint32_t(kHead));
        EXPECT_EQ(read.m_Handles[1].m_ID, 77u);
        ExpectEqual(read.m_Handles[1].m_X.t, P(0, 0.1f, 0));
        EXPECT_EQ(read.m_Handles[0].m_ID, 0xFFFFFFFFu);
        EXPECT_EQ(read.m_ColliderCount, 0u);
        // An empty collider vector comes back as a null pointer, so check the count before
        // touching the array.
        EXPECT_TRUE(read.m_ColliderArray.IsNull());
    });
    TypeTree tree(kMemTempAlloc);
    GenerateTree(*human, tree);
    const std::string outline = TypeTreeOutline(tree);
    for (const char* line : {"  m_RootX xform", "  m_Skeleton OffsetPtr", "    data Skeleton", "  m_SkeletonPose OffsetPtr", "    data SkeletonPose",
                             "  m_LeftHand OffsetPtr", "    data Hand", "      m_HandBoneIndex staticvector", "  m_Handles vector", "      data Handle",
                             "        m_ParentHumanIndex unsigned int", "  m_ColliderArray vector", "      data Collider", "        m_MaxLimitZ float",
                             "  m_HumanBoneIndex staticvector", "  m_HumanBoneMass staticvector", "  m_ColliderIndex staticvector", "  m_FeetSpacing float",
                             "  m_HasRightHand bool"})
        EXPECT_NE(outline.find(line), std::string::npos) << line << "\n" << outline;
    // The count is absent from the stored layout, yet the callback above finds 2 handles: it is
    // restored from the vector's length.
    EXPECT_EQ(outline.find("m_HandlesCount"), std::string::npos) << "counts live in the vectors";
    DestroyHuman(human, allocator);
}
