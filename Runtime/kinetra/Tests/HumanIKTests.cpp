/*
 * Checks the humanoid solvers that work on skeleton poses: twist and degree-of-freedom fixing,
 * limb alignment, look-at, full-body IK and retargeting in both directions. Most tests bend a
 * local pose through the joint-frame helpers, run one solver on it, then rebuild the global pose
 * from the local one, so a solver that updates only its global output is caught. The Poses struct
 * owns the buffers. Its extra buffer doubles as the output of Globals(), so a test that keeps
 * something there must not call that method until it is done with it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include "Runtime/kinetra/Tests/KinetraTestUtilities.h"
#include "Runtime/Testing/KinetraHumanoid.h"
#include "Runtime/kinetra/human/human.h"
#include "Runtime/kinetra/skeleton/skeleton.h"

using namespace kinetra;
using namespace kinetra::human;
using namespace kinetratest;
using math::float4;
using math::xform;
using skeleton::SkeletonPose;

namespace
{
    float4 P(float x, float y, float z) { return float4(x, y, z, 0.0f); }

    // Local, global and scratch poses of the humanoid, starting at rest.
    struct Poses
    {
        // Held by reference and used again by the destructor to reach the allocator, so the
        // humanoid has to be declared before the poses and outlive them.
        TPoseHumanoid& humanoid;
        SkeletonPose* local;
        SkeletonPose* global;
        // Scratch and extra are only allocated, not filled. A test has to write them before
        // reading them, or hand them to a solver as work space.
        SkeletonPose* scratch;
        SkeletonPose* extra;

        explicit Poses(TPoseHumanoid& h) : humanoid(h)
        {
            local = skeleton::CreateSkeletonPose(h.skeleton, h.allocator);
            global = skeleton::CreateSkeletonPose(h.skeleton, h.allocator);
            scratch = skeleton::CreateSkeletonPose(h.skeleton, h.allocator);
            extra = skeleton::CreateSkeletonPose(h.skeleton, h.allocator);
            skeleton::SkeletonPoseCopy(h.restPose, local);
            Refresh();
        }
        ~Poses()
        {
            for (SkeletonPose* pose : {local, global, scratch, extra})
                skeleton::DestroySkeletonPose(pose, humanoid.allocator);
        }
        // Has to be called again after the local pose is changed by hand, when the solver under
        // test reads the global pose as input.
        void Refresh() { skeleton::SkeletonPoseComputeGlobal(humanoid.skeleton, local, global); }
        // The whole global pose of the local pose, in the extra pose.
        const SkeletonPose* Globals()
        {
            skeleton::SkeletonPoseComputeGlobal(humanoid.skeleton, local, extra);
            return extra;
        }
        float4& LocalQ(int bone) { return local->m_X[uint32_t(humanoid.Node(bone))].q; }
    };

    const math::Axes& AxesOfBone(const TPoseHumanoid& h, int bone)
    {
        return h.skeleton->m_AxesArray[uint32_t(h.skeleton->m_Node[uint32_t(h.Node(bone))].m_AxesId)];
    }

    // A local rotation that is the given rotation in the bone's joint frame.
    float4 InJointFrame(const TPoseHumanoid& h, int bone, const float4& v)
    {
        const math::Axes& a = AxesOfBone(h, bone);
        return math::normalizeFast(math::quatMul(math::quatMul(a.m_PreQ, v), math::quatConj(a.m_PostQ)));
    }

    // The joint-frame rotation of a bone's local rotation.
    float4 JointRotation(const TPoseHumanoid& h, int bone, const float4& q)
    {
        const math::Axes& a = AxesOfBone(h, bone);
        return math::normalizeFast(math::quatMul(math::quatMul(math::quatConj(a.m_PreQ), q), a.m_PostQ));
    }

    // Twist angle about the bone's own axis (swing-twist split).
    float TwistAngle(const TPoseHumanoid& h, int bone, const float4& q)
    {
        const float4 v = JointRotation(h, bone, q);
        // For a swing about y or z followed by a twist about x, the swing scales x and w alike and
        // cancels in the ratio. A 0.4 swing with a 0.6 twist gives x = cos(0.2) * sin(0.3) and w =
        // cos(0.2) * cos(0.3), so the result is 2 * 0.3 = 0.6.
        return 2.0f * std::atan2(v.x, v.w);
    }

    // The bone's main axis in the space the rotation is given in.
    float4 BoneAxis(const TPoseHumanoid& h, int bone, const float4& q)
    {
        return math::quatXAxis(math::quatMul(q, AxesOfBone(h, bone).m_PostQ));
    }

    float4 GlobalQ(const SkeletonPose* pose, const TPoseHumanoid& h, int bone) { return pose->m_X[uint32_t(h.Node(bone))].q; }
    float4 GlobalT(const SkeletonPose* pose, const TPoseHumanoid& h, int bone) { return pose->m_X[uint32_t(h.Node(bone))].t; }

    void ExpectPosesEqual(const SkeletonPose* a, const SkeletonPose* b, float tolerance)
    {
        // Fatal on purpose: with different counts the loop would read past the end of the shorter
        // pose.
        ASSERT_EQ(a->m_Count, b->m_Count);
        for (uint32_t i = 0; i < a->m_Count; ++i)
        {
            ExpectNear(a->m_X[i].t, b->m_X[i].t, tolerance, "t");
            ExpectSameRotation(a->m_X[i].q, b->m_X[i].q, tolerance, "q");
        }
    }
}

// --- Twist and degree-of-freedom fixing -----------------------------------------

TEST(HumanFixTwistTest, ShareZeroMovesTheWholeTwistIntoTheChildWhichLooksAsBefore)
{
    CountingAllocator allocator;
    TPoseHumanoid humanoid(allocator);
    Poses poses(humanoid);
    // Forearm twist 0.6 rad with a 0.4 rad bend; the hand bent a little as well.
    poses.LocalQ(kLeftLowerArm) = InJointFrame(humanoid, kLeftLowerArm, math::normalizeFast(math::quatMul(AxisAngle(0, 0, 1, 0.4f), AxisAngle(1, 0, 0, 0.6f))));
    poses.LocalQ(kLeftHand) = InJointFrame(humanoid, kLeftHand, AxisAngle(0, 0, 1, 0.3f));
    const float4 lowerQ = poses.LocalQ(kLeftLowerArm);
    // Taken by value before the solver runs. The finger is checked as well as the hand, since what
    // hangs below the child must keep its global rotation too.
    const float4 handGlobal = GlobalQ(poses.Globals(), humanoid, kLeftHand);
    const float4 fingerGlobal = poses.Globals()->m_X[uint32_t(humanoid.leftHand->m_HandBoneIndex[3])].q;

    // The share is the part of the twist that the first bone keeps. At 0 the forearm must lose all
    // of its twist while its main axis stays, and the hand's local rotation takes up the
    // difference.
    HumanFixTwist(humanoid.human, poses.local, poses.scratch, kLeftLowerArm, kLeftHand, 0.0f);

    EXPECT_NEAR(TwistAngle(humanoid, kLeftLowerArm, poses.LocalQ(kLeftLowerArm)), 0.0f, 2e-3f);
    ExpectNear(BoneAxis(humanoid, kLeftLowerArm, poses.LocalQ(kLeftLowerArm)), BoneAxis(humanoid, kLeftLowerArm, lowerQ), 1e-3f, "bone axis");
    ExpectSameRotation(GlobalQ(poses.Globals(), humanoid, kLeftHand), handGlobal, 1e-4f, "hand");
    ExpectSameRotation(poses.Globals()->m_X[uint32_t(humanoid.leftHand->m_HandBoneIndex[3])].q, fingerGlobal, 1e-4f, "finger");
    // The scratch pose ends relative to the chain's parent.
    ExpectEqual(GlobalQ(poses.scratch, humanoid, kLeftUpperArm), math::quatIdentity(), "chain parent");
}

TEST(HumanFixTwistTest, ShareOneAndShareHalfKeepWhatTheyShould)
{
    CountingAllocator allocator;
    TPoseHumanoid humanoid(allocator);
    const float kShares[] = {1.0f, 0.5f};
    for (float share : kShares)
    {
        // New poses for each share, so that the second round starts from rest and not from the
        // first round's result.
        Poses poses(humanoid);
        poses.LocalQ(kRightLowerArm) = InJointFrame(humanoid, kRightLowerArm, math::normalizeFast(math::quatMul(AxisAngle(0, 0, 1, 0.5f), AxisAngle(1, 0, 0, 0.8f))));
        const float4 before = poses.LocalQ(kRightLowerArm);
        const float4 handLocal = poses.LocalQ(kRightHand);
        const float4 handGlobal = GlobalQ(poses.Globals(), humanoid, kRightHand);
        HumanFixTwist(humanoid.human, poses.local, poses.scratch, kRightLowerArm, kRightHand, share);
        // The twist left in the forearm is 0.8 * share: 0.8 at share 1 and 0.4 at share 0.5. The
        // hand's global rotation must be the same in both cases.
        EXPECT_NEAR(TwistAngle(humanoid, kRightLowerArm, poses.LocalQ(kRightLowerArm)), 0.8f * share, 5e-3f) << share;
        ExpectSameRotation(GlobalQ(poses.Globals(), humanoid, kRightHand), handGlobal, 1e-4f, "hand");
        // At full share there is nothing to move, so both local rotations come back, though only
        // within a tolerance and not bit for bit.
        if (share == 1.0f)
        {
            ExpectSameRotation(poses.LocalQ(kRightLowerArm), before, 5e-3f, "forearm");
            ExpectSameRotation(poses.LocalQ(kRightHand), handLocal, 5e-3f, "hand local");
        }
    }
}

TEST(HumanFixMidDoFTest, ASwingTheMiddleCannotHoldMovesIntoTheTopBone)
{
    CountingAllocator allocator;
    TPoseHumanoid humanoid(allocator);
    {
        Poses poses(humanoid);
        poses.LocalQ(kLeftLowerArm) = InJointFrame(humanoid, kLeftLowerArm, AxisAngle(0, 0, 1, 0.7f));
        const float4 top = poses.LocalQ(kLeftUpperArm), mid = poses.LocalQ(kLeftLowerArm);
        // A pure z swing is one the elbow can hold, so there is nothing to fix. The call returns
        // the 0.1 it was given, and the exact comparisons show that neither bone was written with
        // a recomputed value.
        EXPECT_EQ(HumanFixMidDoF(humanoid.human, poses.local, poses.scratch, kLeftUpperArm, kLeftLowerArm, 0.1f, 10), 0.1f);
        ExpectEqual(poses.LocalQ(kLeftUpperArm), top, "top untouched");
        ExpectEqual(poses.LocalQ(kLeftLowerArm), mid, "mid untouched");
    }
    {
        Poses poses(humanoid);
        // 20° about the elbow's Y, which the forearm has no muscle for.
        poses.LocalQ(kLeftLowerArm) = InJointFrame(humanoid, kLeftLowerArm, math::normalizeFast(math::quatMul(AxisAngle(0, 1, 0, 0.349f), AxisAngle(0, 0, 1, 0.6f))));
        const float4 midGlobal = GlobalQ(poses.Globals(), humanoid, kLeftLowerArm);
        const float4 v0 = JointRotation(humanoid, kLeftLowerArm, poses.LocalQ(kLeftLowerArm));
        HumanFixMidDoF(humanoid.human, poses.local, poses.scratch, kLeftUpperArm, kLeftLowerArm, 0.1f, 10);
        ExpectSameRotation(GlobalQ(poses.Globals(), humanoid, kLeftLowerArm), midGlobal, 1e-3f, "middle bone's global rotation");
        const float4 v1 = JointRotation(humanoid, kLeftLowerArm, poses.LocalQ(kLeftLowerArm));
        // The ratio y / w is the tangent of half the y swing: tan(0.349 / 2) is about 0.176 at the
        // start, and the z bend cancels out of it. After the fix it has to be below about 0.088,
        // with the forearm's global rotation unchanged because the upper arm took over the rest.
        EXPECT_LT(std::fabs(v1.y / v1.w), 0.5f * std::fabs(v0.y / v0.w));
    }
}

TEST(HumanFixEndDoFTest, TheHandsTwistMovesIntoTheForearmAndTheHandLooksAsBefore)
{
    CountingAllocator allocator;
    TPoseHumanoid humanoid(allocator);
    {
        Poses poses(humanoid);
        // A swing without twist. The solver must leave both bones exactly as they were, not merely
        // close.
        poses.LocalQ(kRightHand) = InJointFrame(humanoid, kRightHand, AxisAngle(0, 0, 1, 0.5f));
        const float4 hand = poses.LocalQ(kRightHand), forearm = poses.LocalQ(kRightLowerArm);
        HumanFixEndDoF(humanoid.human, poses.local, poses.scratch, kRightLowerArm, kRightHand, 0.1f, 5);
        ExpectEqual(poses.LocalQ(kRightHand), hand, "hand untouched");
        ExpectEqual(poses.LocalQ(kRightLowerArm), forearm, "forearm untouched");
    }
    const int kIterations[] = {1, 5};
    // The same bounds apply to one iteration and to five, so the first pass alone already has to
    // move most of the twist.
    for (int iterations : kIterations)
    {
        Poses poses(humanoid);
        const float kTwist = 40.0f * 0.0174532924f;
        poses.LocalQ(kRightHand) = InJointFrame(humanoid, kRightHand, math::normalizeFast(math::quatMul(AxisAngle(0, 0, 1, 0.3f), AxisAngle(1, 0, 0, kTwist))));
        const float4 forearm = poses.LocalQ(kRightLowerArm);
        const float4 handGlobal = GlobalQ(poses.Globals(), humanoid, kRightHand);
        HumanFixEndDoF(humanoid.human, poses.local, poses.scratch, kRightLowerArm, kRightHand, 0.1f, iterations);
        ExpectSameRotation(GlobalQ(poses.Globals(), humanoid, kRightHand), handGlobal, 1e-3f, "hand's global rotation");
        // The forearm may turn only about its own axis. If that axis moved, the hand's position
        // would move with it, although its rotation could still match.
        ExpectNear(BoneAxis(humanoid, kRightLowerArm, poses.LocalQ(kRightLowerArm)), BoneAxis(humanoid, kRightLowerArm, forearm), 1e-3f, "forearm axis");
        // Of the 40° put into the hand, less than 10° may remain there and more than 20° must turn
        // up in the forearm.
        EXPECT_LT(std::fabs(TwistAngle(humanoid, kRightHand, poses.LocalQ(kRightHand))), 0.25f * kTwist) << iterations;
        EXPECT_GT(std::fabs(TwistAngle(humanoid, kRightLowerArm, poses.LocalQ(kRightLowerArm))), 0.5f * kTwist) << iterations;
        ExpectEqual(GlobalQ(poses.scratch, humanoid, kRightUpperArm), math::quatIdentity(), "chain parent");
    }
}

TEST(HumanReachGoalRotationTest, TheGoalBoneTakesTheGlobalRotation)
{
    CountingAllocator allocator;
    TPoseHumanoid humanoid(allocator);
    Poses poses(humanoid);
    // The turn is multiplied from the left, so it is about the global y axis and not about an axis
    // of the hand.
    const float4 wanted = math::normalizeFast(math::quatMul(AxisAngle(0, 1, 0, 0.4f), GlobalQ(poses.global, humanoid, kLeftHand)));
    ReachGoalRotation(humanoid.human, wanted, kLeftHandGoal, poses.local, poses.global, poses.scratch);
    // Read through Globals(), which starts from the local pose: the solver has to write the new
    // rotation there, not only into the global pose it was given.
    ExpectSameRotation(GlobalQ(poses.Globals(), humanoid, kLeftHand), wanted, 1e-3f);
}

TEST(HumanAlignSkeletonPoseTest, ALowerLegWritesItsXAndZMusclesOnly)
{
    CountingAllocator allocator;
    TPoseHumanoid humanoid(allocator);
    Poses poses(humanoid);
    poses.LocalQ(kLeftLowerLeg) = InJointFrame(humanoid, kLeftLowerLeg, math::normalizeFast(math::quatMul(AxisAngle(0, 0, 1, 0.5f), AxisAngle(1, 0, 0, 0.2f))));
    SkeletonPose* aligned = poses.scratch;
    // The aligned pose starts as a copy of the reference, both computed from the same local pose.
    // The reference sits in the extra buffer, so Globals() is not called again in this test.
    skeleton::SkeletonPoseComputeGlobal(humanoid.skeleton, poses.local, aligned);
    const SkeletonPose* reference = poses.Globals();
    HumanPose pose;
    // A marker value that shows which muscles the call writes: an entry still at 7 was not
    // touched.
    for (float& value : pose.m_DoFArray)
        value = 7.0f;
    HumanAlignSkeletonPose(humanoid.human, reference, &pose, aligned, poses.local, kLeftLowerLeg, kLeftUpperLeg);
    // Muscles 21 (z) and 22 (x) of the left lower leg; the rest untouched.
    EXPECT_NE(pose.m_DoFArray[21], 7.0f);
    EXPECT_NE(pose.m_DoFArray[22], 7.0f);
    for (int i = 0; i < kLastDoF; ++i)
    {
        if (i != 21 && i != 22)
        {
            EXPECT_EQ(pose.m_DoFArray[i], 7.0f) << i;
        }
    }
    ExpectNear(BoneAxis(humanoid, kLeftLowerLeg, GlobalQ(aligned, humanoid, kLeftLowerLeg)),
               BoneAxis(humanoid, kLeftLowerLeg, GlobalQ(reference, humanoid, kLeftLowerLeg)), 1e-3f, "axis follows the reference");
}

TEST(HumanLimbAlignTest, TheTopBoneTurnsTheEndOntoTheReference)
{
    CountingAllocator allocator;
    TPoseHumanoid humanoid(allocator);
    Poses poses(humanoid);
    // The reference occupies the extra buffer, so this test computes its check pose into scratch
    // instead of calling Globals(), which would overwrite the reference.
    SkeletonPose* reference = poses.extra;
    {
        // The end already on the reference: nothing moves.
        skeleton::SkeletonPoseComputeGlobal(humanoid.skeleton, poses.local, reference);
        SkeletonPose* before = poses.scratch;
        skeleton::SkeletonPoseCopy(poses.global, before);
        Human2LimbAlign(humanoid.human, reference, poses.global, poses.local, kLeftHand, kLeftUpperArm);
        ExpectPosesEqual(poses.global, before, 1e-5f);
    }
    // The reference arm hangs 50° lower.
    poses.LocalQ(kLeftUpperArm) = math::normalizeFast(math::quatMul(AxisAngle(0, 0, 1, 0.87f), poses.LocalQ(kLeftUpperArm)));
    skeleton::SkeletonPoseComputeGlobal(humanoid.skeleton, poses.local, reference);
    skeleton::SkeletonPoseCopy(humanoid.restPose, poses.local);
    poses.Refresh();
    Human2LimbAlign(humanoid.human, reference, poses.global, poses.local, kLeftHand, kLeftUpperArm);
    // Turning only the top bone can bring the end onto the reference because both arms have the
    // same elbow and thus the same distance from shoulder to hand.
    ExpectNear(GlobalT(poses.global, humanoid, kLeftHand), GlobalT(reference, humanoid, kLeftHand), 1e-4f, "end on the reference");
    SkeletonPose* check = poses.scratch;
    skeleton::SkeletonPoseComputeGlobal(humanoid.skeleton, poses.local, check);
    // The solver updates the global and the local pose side by side. Rebuilding the globals from
    // the local pose shows that the two still describe the same arm.
    ExpectNear(GlobalT(check, humanoid, kLeftHand), GlobalT(reference, humanoid, kLeftHand), 1e-4f, "local pose agrees");
}

TEST(HumanFixEndPointsTest, TheBoneCopiesTheReferencesGlobalRotation)
{
    CountingAllocator allocator;
    TPoseHumanoid humanoid(allocator);
    Poses poses(humanoid);
    SkeletonPose* reference = poses.extra;
    skeleton::SkeletonPoseCopy(poses.global, reference);
    // Only the head's entry of the reference is changed and it is a global rotation, so the solver
    // has to convert it into the head's parent space before writing the local pose.
    reference->m_X[uint32_t(humanoid.Node(kHead))].q = AxisAngle(0, 1, 0, 0.5f);
    HumanFixEndPointsSkeletonPose(humanoid.human, reference, nullptr, poses.global, poses.local, nullptr, kHead);
    skeleton::SkeletonPoseComputeGlobal(humanoid.skeleton, poses.local, poses.scratch);
    ExpectSameRotation(GlobalQ(poses.scratch, humanoid, kHead), AxisAngle(0, 1, 0, 0.5f), 1e-5f);
}

// --- Pose quality --------------------------------------------------------------

TEST(HumanPoseQualityTest, SubtreeMassesOfTheDefaultBody)
{
    float masses[kLastBone];
    // The return value is the mass of the bone and everything below it, and the array receives the
    // same sum for each bone on the way. For the hips this is the whole body.
    EXPECT_FLOAT_EQ(ComputeHierarchicMass(kHips, masses), 82.5f);
    struct Case { int bone; float mass; };
    // Sums of the default masses below each bone.
    const Case kCases[] = {{kHips, 82.5f}, {kChest, 38.0f}, {kSpine, 40.5f}, {kLeftFoot, 1.0f}, {kRightFoot, 1.0f},
                           {kLeftUpperLeg, 15.0f}, {kHead, 4.0f}, {kNeck, 5.0f}, {kLeftShoulder, 4.5f}, {kRightLowerArm, 2.0f}, {kJaw, 0.0f}};
    for (const Case& c : kCases)
        EXPECT_FLOAT_EQ(masses[c.bone], c.mass) << BoneName(uint32_t(c.bone));
}

TEST(HumanPoseQualityTest, QualityFallsLinearlyToTheTolerance)
{
    struct Case { float value; float quality; };
    // Quality is 1 - |value| / tolerance, held at 0 from the tolerance on. With 0.2 as tolerance,
    // 0.05 gives 0.75 and -0.1 gives 0.5. All muscles have the same value, so the pose's quality
    // equals that of a single muscle.
    const Case kCases[] = {{0.0f, 1.0f}, {0.1f, 0.5f}, {-0.1f, 0.5f}, {0.2f, 0.0f}, {-0.5f, 0.0f}, {0.05f, 0.75f}};
    for (const Case& c : kCases)
    {
        HumanPose pose;
        for (float& value : pose.m_DoFArray)
            value = c.value;
        EXPECT_NEAR(DeltaPoseQuality(pose, 0.2f), c.quality, 1e-6f) << c.value;
    }
}

// --- Look-at and full-body IK --------------------------------------------------

TEST(HumanLookAtTest, DeltaRotationsTurnTheLookTowardsTheTarget)
{
    struct Case { float4 target; float weight; float4 expected; };
    // An eye at the origin looking along +X.
    const Case kCases[] = {
        {P(5, 0, 0), 1.0f, math::quatIdentity()},
        {P(0, 0, 5), 1.0f, AxisAngle(0, -1, 0, 1.5707964f)},
        {P(0, 3, 0), 1.0f, AxisAngle(0, 0, 1, 1.5707964f)},
        {P(0, 0, 2), 0.5f, AxisAngle(0, -1, 0, 2.0f * std::atan(0.5f))},
        {P(0, 0, 0), 1.0f, math::quatIdentity()}, // the target on the pivot skips the stage
    };
    for (const Case& c : kCases)
    {
        // Pivot and eye are both at the origin. The direction is passed as -X for a look along +X,
        // as the first case shows: a target on +X needs no turn.
        const float4 q = GetLookAtDeltaQ(P(0, 0, 0), P(0, 0, 0), math::quatIdentity(), P(-1, 0, 0), c.target, c.weight);
        ExpectSameRotation(q, c.expected, 1e-4f);
        // With the target on the pivot there is no direction to normalize, so this guards against
        // a division by zero leaking into the rotation.
        EXPECT_TRUE(IsFinite(q));
    }
}

TEST(HumanFullBodySolveTest, NoWeightsChangeNothing)
{
    CountingAllocator allocator;
    TPoseHumanoid humanoid(allocator);
    Poses poses(humanoid);
    HumanPose pose;
    // The look-at position and the goals are set to places the body is not at, while their weights
    // keep their defaults. Only the weights may decide whether a target has an effect.
    pose.m_LookAtPosition = P(1, 2, 3);
    for (HumanGoal& goal : pose.m_GoalArray)
        goal.m_X.t = P(0.3f, 0.3f, 0.3f);
    HumanPoseMask unused;
    (void)unused;
    SkeletonPose* before = poses.extra;
    skeleton::SkeletonPoseCopy(poses.local, before);
    FullBodySolve(humanoid.human, &pose, poses.local, poses.global, poses.scratch);
    // Zero tolerance: a solve without weights must not even renormalize a rotation or send it
    // through a conversion and back.
    ExpectPosesEqual(poses.local, before, 0.0f);
}

TEST(HumanFullBodySolveTest, AHandGoalIsReachedInPositionAndRotation)
{
    CountingAllocator allocator;
    TPoseHumanoid humanoid(allocator);
    const float4 kGoals[] = {P(-0.5f, 1.2f, 0.2f), P(-0.35f, 1.55f, 0.3f), P(-0.45f, 1.3f, -0.2f)};
    for (const float4& target : kGoals)
    {
        Poses poses(humanoid);
        HumanPose pose;
        HumanGoal& goal = pose.m_GoalArray[kLeftHandGoal];
        goal.m_X.t = target;
        goal.m_WeightT = 1.0f;
        goal.m_WeightR = 1.0f;
        // The hand's axes frame turned 30° about the body's up axis.
        const math::Axes& axes = AxesOfBone(humanoid, kLeftHand);
        // Goal rotations are given in the bone's axes frame, which is the global rotation times
        // PostQ. The hand's frame at rest is therefore built first and then turned, and the check
        // after the solve applies the same PostQ to the result.
        goal.m_X.q = math::normalizeFast(math::quatMul(AxisAngle(0, 1, 0, 0.52f), math::quatMul(GlobalQ(poses.global, humanoid, kLeftHand), axes.m_PostQ)));
        FullBodySolve(humanoid.human, &pose, poses.local, poses.global, poses.scratch);
        const SkeletonPose* result = poses.Globals();
        EXPECT_LT(math::length3(GlobalT(result, humanoid, kLeftHand) - target), 2e-3f) << target.x << " " << target.y << " " << target.z;
        ExpectSameRotation(math::normalizeFast(math::quatMul(GlobalQ(result, humanoid, kLeftHand), axes.m_PostQ)), goal.m_X.q, 2e-3f, "hand frame");
        // Nothing else of the body moved.
        ExpectSameRotation(GlobalQ(result, humanoid, kRightHand), GlobalQ(humanoid.globalPose, humanoid, kRightHand), 1e-5f, "right hand");
    }
}

TEST(HumanFullBodySolveTest, TheHeadTurnsTowardsASideTargetAndNotAtOneAhead)
{
    CountingAllocator allocator;
    TPoseHumanoid humanoid(allocator);
    auto face = [&](const SkeletonPose* global) {
        const math::Axes& axes = AxesOfBone(humanoid, kHead);
        // The face points along -Y of the head's axes frame. Going through PostQ makes this
        // independent of how the head node itself is oriented.
        return math::quatRotate(math::quatMul(GlobalQ(global, humanoid, kHead), axes.m_PostQ), P(0, -1, 0));
    };
    // Never solved, so its global pose stays at rest and serves as the baseline for the cases
    // below.
    Poses rest(humanoid);
    // Between the eyes, from the rest offsets under the head.
    const float4 eyes = (humanoid.restPose->m_X[uint32_t(humanoid.Node(kLeftEye))].t + humanoid.restPose->m_X[uint32_t(humanoid.Node(kRightEye))].t) * 0.5f;
    // The eye offsets are local to the head, so their middle is rotated by the head's global
    // rotation before it is added to the head's position.
    const float4 origin = GlobalT(rest.global, humanoid, kHead) + math::quatRotate(GlobalQ(rest.global, humanoid, kHead), eyes);
    // The body stages look from the head, the head stages from between the eyes.
    struct Case { float4 target; float4 weights; };
    // In the weights y drives the body stages and z the head stages. Each target lies straight
    // ahead of the point its own stage looks from. Measured from the other point it would be
    // slightly off axis and cause a small turn.
    const Case kAhead[] = {{GlobalT(rest.global, humanoid, kHead) + face(rest.global) * 3.0f, float4(0, 1, 0, 0)},
                           {origin + face(rest.global) * 0.5f, float4(0, 0, 1, 0)}};
    for (const Case& c : kAhead)
    {
        Poses poses(humanoid);
        HumanPose pose;
        pose.m_LookAtPosition = c.target;
        pose.m_LookAtWeight = c.weights;
        FullBodySolve(humanoid.human, &pose, poses.local, poses.global, poses.scratch);
        ExpectPosesEqual(poses.Globals(), rest.global, 1e-4f);
    }
    {
        Poses poses(humanoid);
        HumanPose pose;
        const float4 side = origin + P(2, 0, 2);
        pose.m_LookAtPosition = side;
        pose.m_LookAtWeight = float4(0.0f, 0.0f, 1.0f, 0.0f);
        const float4 want = math::normalize3Fast(side - origin);
        const float before = math::dot3(face(rest.global), want);
        FullBodySolve(humanoid.human, &pose, poses.local, poses.global, poses.scratch);
        // The gain in the dot product is asked for, not a full turn onto the target, so the test
        // does not depend on how far the head is able to turn.
        EXPECT_GT(math::dot3(face(poses.Globals()), want), before + 0.1f);
        // The spine has no body weight and stays.
        ExpectSameRotation(GlobalQ(poses.Globals(), humanoid, kSpine), GlobalQ(rest.global, humanoid, kSpine), 1e-6f, "spine");
    }
}

TEST(HumanTwistSolveTest, LimbTwistIsSharedAndTheEndsKeepTheirRotations)
{
    CountingAllocator allocator;
    TPoseHumanoid humanoid(allocator);
    Poses poses(humanoid);
    poses.LocalQ(kLeftLowerArm) = InJointFrame(humanoid, kLeftLowerArm, math::normalizeFast(math::quatMul(AxisAngle(0, 0, 1, 0.4f), AxisAngle(1, 0, 0, 0.8f))));
    poses.LocalQ(kRightLowerLeg) = InJointFrame(humanoid, kRightLowerLeg, math::normalizeFast(math::quatMul(AxisAngle(0, 0, 1, 0.4f), AxisAngle(1, 0, 0, -0.6f))));
    const SkeletonPose* start = poses.Globals();
    // Copied by value, because the Globals() call after the solve writes into the buffer that
    // start points to.
    const float4 ends[4] = {GlobalQ(start, humanoid, kLeftHand), GlobalQ(start, humanoid, kRightHand), GlobalQ(start, humanoid, kLeftFoot),
                            GlobalQ(start, humanoid, kRightFoot)};
    TwistSolve(humanoid.human, poses.local, poses.scratch);
    const SkeletonPose* after = poses.Globals();
    const int kEnds[4] = {kLeftHand, kRightHand, kLeftFoot, kRightFoot};
    for (int i = 0; i < 4; ++i)
        ExpectSameRotation(GlobalQ(after, humanoid, kEnds[i]), ends[i], 1e-3f, BoneName(uint32_t(kEnds[i])));
    // The forearm kept half its twist (default share 0.5) before the upper arm's pass.
    EXPECT_NEAR(TwistAngle(humanoid, kLeftLowerArm, poses.LocalQ(kLeftLowerArm)), 0.4f, 0.05f);
}

// --- Retargeting -----------------------------------------------------------------

namespace
{
    // Gives each muscle its own value within ±amount, and uses different series for the left and
    // the right hand, so that swapped muscles or sides would show. The root and the goals do not
    // depend on amount: two poses from here differ only in their muscles.
    HumanPose MusclePose(float amount)
    {
        HumanPose pose;
        pose.m_RootX = xform(P(0.1f, 0.95f, -0.2f), AxisAngle(0, 1, 0, 0.3f), float4(1, 1, 1, 1));
        for (int i = 0; i < kLastDoF; ++i)
            pose.m_DoFArray[i] = amount * std::sin(float(i) + 1.0f);
        for (int i = 0; i < hand::s_DoFCount; ++i)
        {
            pose.m_LeftHandPose.m_DoFArray[i] = amount * std::cos(float(i));
            pose.m_RightHandPose.m_DoFArray[i] = -amount * std::cos(float(i) + 0.5f);
        }
        for (int k = 0; k < kLastGoal; ++k)
            pose.m_GoalArray[k].m_X = xform(P(0.1f * float(k), 0.2f, 0.3f), AxisAngle(0, 0, 1, 0.2f * float(k)), float4(1, 1, 1, 1));
        return pose;
    }

    // Adds the further buffer that RetargetFrom needs. The base destructor is not virtual, so an
    // object of this type must not be deleted through a pointer to Poses, or the aligned pose
    // would leak at best.
    struct RetargetPoses : Poses
    {
        SkeletonPose* aligned;
        explicit RetargetPoses(TPoseHumanoid& h) : Poses(h) { aligned = skeleton::CreateSkeletonPose(h.skeleton, h.allocator); }
        ~RetargetPoses() { skeleton::DestroySkeletonPose(aligned, humanoid.allocator); }
    };
}

TEST(RetargetToTest, RootAndGoalsArePlacedScaledInTheRootTransform)
{
    CountingAllocator allocator;
    TPoseHumanoid humanoid(allocator);
    const float kScales[] = {1.0f, 2.0f};
    const xform kRoots[] = {xform(), xform(P(1, 0, 2), AxisAngle(0, 1, 0, 1.0f), float4(1, 1, 1, 1))};
    for (float scale : kScales)
        for (const xform& rootX : kRoots)
        {
            // The scale is set on the shared humanoid, while the poses are made anew for each
            // combination.
            humanoid.human->m_Scale = scale;
            RetargetPoses poses(humanoid);
            const HumanPose pose = MusclePose(0.2f);
            HumanPose out;
            // Set before the call to show that RetargetTo fills in the transforms of its output
            // but keeps the weights already there.
            out.m_LookAtWeight = float4(0.25f, 0, 0, 0);
            out.m_GoalArray[1].m_WeightT = 0.5f;
            RetargetTo(humanoid.human, &pose, nullptr, rootX, &out, poses.local, poses.global);
            // The position is scaled first and then placed by the root transform, whose own
            // translation is not scaled. With scale 2 and the identity as root, (0.1, 0.95, -0.2)
            // becomes (0.2, 1.9, -0.4).
            const float4 rootT = rootX.t + math::quatRotate(rootX.q, pose.m_RootX.t * scale);
            const float4 rootQ = math::quatMul(rootX.q, pose.m_RootX.q);
            ExpectNear(poses.local->m_X[0].t, rootT, 1e-5f, "root node t");
            ExpectSameRotation(poses.local->m_X[0].q, rootQ, 1e-5f, "root node q");
            ExpectNear(out.m_RootX.t, rootT, 1e-5f, "played root");
            for (int k = 0; k < kLastGoal; ++k)
            {
                const xform& src = pose.m_GoalArray[k].m_X;
                const float4 q = math::quatMul(rootX.q, src.q);
                float4 t = rootX.t + math::quatRotate(rootX.q, src.t * scale);
                // Goals 0 and 1 are the feet. They are moved back by the foot's length along the
                // goal's own x axis, so the played goal refers to the foot bone and not to the
                // point a foot length further on. The axes length is used as it is, without the
                // scale.
                if (k < 2)
                    t = t - math::quatRotate(q, P(AxesOfBone(humanoid, k == 0 ? kLeftFoot : kRightFoot).m_Length, 0, 0));
                ExpectNear(out.m_GoalArray[k].m_X.t, t, 1e-5f, "goal t");
                ExpectSameRotation(out.m_GoalArray[k].m_X.q, q, 1e-5f, "goal q");
            }
            EXPECT_EQ(out.m_LookAtWeight.x, 0.25f);
            EXPECT_EQ(out.m_GoalArray[1].m_WeightT, 0.5f);
        }
}

TEST(RetargetToTest, ALayeredPoseGivesTheLimbsWhileTheBodyPoseGivesTheHips)
{
    CountingAllocator allocator;
    TPoseHumanoid humanoid(allocator);
    const HumanPose body = MusclePose(0.3f);
    const HumanPose limbs = MusclePose(-0.2f);
    RetargetPoses alone(humanoid), same(humanoid), layered(humanoid), limbsAlone(humanoid);
    HumanPose out;
    RetargetTo(humanoid.human, &body, nullptr, xform(), &out, alone.local, alone.global);
    // Passing the body pose as its own layer must equal passing none, bit for bit.
    RetargetTo(humanoid.human, &body, &body, xform(), &out, same.local, same.global);
    ExpectPosesEqual(same.local, alone.local, 0.0f);

    RetargetTo(humanoid.human, &body, &limbs, xform(), &out, layered.local, layered.global);
    RetargetTo(humanoid.human, &limbs, nullptr, xform(), &out, limbsAlone.local, limbsAlone.global);
    const int32_t hips = humanoid.Node(kHips);
    // Both poses have the same root, so a difference in the hips could come only from the muscles.
    // That makes this a check on whose muscles place the hips.
    ExpectNear(layered.local->m_X[uint32_t(hips)].t, alone.local->m_X[uint32_t(hips)].t, 1e-6f, "hips from the body pose");
    ExpectSameRotation(layered.local->m_X[uint32_t(hips)].q, alone.local->m_X[uint32_t(hips)].q, 1e-6f, "hips from the body pose");
    // Local rotations are compared, since the global ones also depend on the hips, which come from
    // the other pose.
    for (int bone : {kLeftUpperArm, kRightLowerLeg, kHead, kLeftHand})
        ExpectSameRotation(layered.local->m_X[uint32_t(humanoid.Node(bone))].q, limbsAlone.local->m_X[uint32_t(humanoid.Node(bone))].q, 1e-6f,
                           BoneName(uint32_t(bone)));
}

TEST(RetargetFromTest, MusclesRootAndGoalsComeBackFromTheSkeletonPose)
{
    CountingAllocator allocator;
    TPoseHumanoid humanoid(allocator);
    const float kAmounts[] = {0.0f, 0.2f, 0.4f};
    for (float amount : kAmounts)
    {
        RetargetPoses poses(humanoid);
        const HumanPose pose = MusclePose(amount);
        HumanPose played;
        RetargetTo(humanoid.human, &pose, nullptr, xform(), &played, poses.local, poses.global);

        HumanPose back;
        // The weights are not part of a skeleton pose and cannot be read from one, so RetargetFrom
        // has to leave those in its output as they are.
        back.m_LookAtWeight = float4(0.5f, 0.5f, 0.5f, 0.5f);
        back.m_GoalArray[2].m_WeightR = 0.75f;
        back.m_GoalArray[2].m_HintWeightT = 0.25f;
        SkeletonPose* scaled = poses.extra;
        // The input is copied into the extra buffer because the local pose is passed to the same
        // call as a work pose. Globals() must not be used afterwards in this round.
        skeleton::SkeletonPoseCopy(poses.local, scaled);
        RetargetFrom(humanoid.human, scaled, &back, poses.global, poses.aligned, poses.local, poses.scratch);
        for (int i = 0; i < kLastDoF; ++i)
            EXPECT_NEAR(back.m_DoFArray[i], pose.m_DoFArray[i], 1e-3f) << MuscleName(uint32_t(i)) << " at " << amount;
        for (int i = 0; i < hand::s_DoFCount; ++i)
        {
            EXPECT_NEAR(back.m_LeftHandPose.m_DoFArray[i], pose.m_LeftHandPose.m_DoFArray[i], 1e-3f) << i;
            EXPECT_NEAR(back.m_RightHandPose.m_DoFArray[i], pose.m_RightHandPose.m_DoFArray[i], 1e-3f) << i;
        }
        ExpectNear(back.m_RootX.t, pose.m_RootX.t, 1e-3f, "root t");
        ExpectSameRotation(back.m_RootX.q, pose.m_RootX.q, 1e-3f, "root q");
        ExpectEqual(back.m_RootX.s, float4(1, 1, 1, 1), "root s");
        for (int k = 0; k < kLastGoal; ++k)
            ExpectEqual(back.m_GoalArray[k].m_X.s, float4(1, 1, 1, 1), "goal s");
        ExpectEqual(back.m_LookAtWeight, float4(0.5f, 0.5f, 0.5f, 0.5f), "look-at");
        EXPECT_EQ(back.m_GoalArray[2].m_WeightR, 0.75f);
        EXPECT_EQ(back.m_GoalArray[2].m_HintWeightT, 0.25f);

        // Goals are relative to the body frame: placed by the root they sit on their
        // bones, the feet's a foot length further along the bone.
        const float scale = humanoid.human->m_Scale;
        for (int k = 0; k < kLastGoal; ++k)
        {
            const xform& goal = back.m_GoalArray[k].m_X;
            const float4 q = math::quatMul(back.m_RootX.q, goal.q);
            // Root and goals come back in units of a human of scale 1, so both translations are
            // multiplied by the scale before they are compared with skeleton positions.
            float4 p = back.m_RootX.t * scale + math::quatRotate(back.m_RootX.q, goal.t * scale);
            const int bone = GoalBone(Goal(k), 0);
            if (k < 2)
                p = p - math::quatRotate(q, P(AxesOfBone(humanoid, bone).m_Length, 0, 0));
            ExpectNear(p, GlobalT(poses.global, humanoid, bone), 1e-4f, BoneName(uint32_t(bone)));
            ExpectSameRotation(q, math::quatMul(GlobalQ(poses.global, humanoid, bone), AxesOfBone(humanoid, bone).m_PostQ), 1e-4f, "goal rotation");
        }
    }
}

TEST(RetargetFromTest, ABodyWithoutMassLeavesThePoseAsItWas)
{
    CountingAllocator allocator;
    TPoseHumanoid humanoid(allocator);
    for (float& mass : humanoid.human->m_HumanBoneMass)
        mass = 0.0f;
    RetargetPoses poses(humanoid);
    const HumanPose pose = MusclePose(0.3f);
    // Starts as a copy with muscles away from zero, while the skeleton pose passed in is at rest,
    // so a read-back that went ahead despite the zero total mass would show up in the exact
    // comparisons.
    HumanPose back = pose;
    RetargetFrom(humanoid.human, poses.local, &back, poses.global, poses.aligned, poses.scratch, poses.extra);
    for (int i = 0; i < kLastDoF; ++i)
        EXPECT_EQ(back.m_DoFArray[i], pose.m_DoFArray[i]);
    ExpectEqual(back.m_RootX.t, pose.m_RootX.t, "root");
}
