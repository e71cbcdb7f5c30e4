/*
 * Runs the two-bone and three-bone solvers, the length and hint adjustments and the axes setup on
 * one small four-node chain. Limb owns the skeleton with a local and a global pose. A test edits
 * local transforms, refreshes the global pose, calls a solver with both, and usually refreshes
 * again before measuring positions. The second refresh matters because it rebuilds positions from
 * the local transforms, so the checks see what the solver left there. The axes tests write global
 * transforms directly, or read degrees of freedom back from the local pose.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include "Runtime/kinetra/Tests/KinetraTestUtilities.h"
#include "Runtime/kinetra/skeleton/skeleton.h"

using namespace kinetra;
using namespace kinetra::skeleton;
using namespace kinetratest;
using math::float4;
using math::xform;

namespace
{
    float4 P(float x, float y, float z) { return float4(x, y, z, 0.0f); }

    float Distance(const float4& a, const float4& b) { return math::length3(a - b); }

    // Root, then a chain top (1) → mid (2) → end (3), bones of length 1 hanging down,
    // the mid joint bent a little about Z so the chain has a bend plane.
    struct Limb
    {
        CountingAllocator allocator;
        Skeleton* skeleton;
        SkeletonPose* local;
        SkeletonPose* global;

        // Without axes, m_AxesId is -1 and the axes count is 0; the three-bone solver and the
        // degree-of-freedom reads below are used with axes. A bend of 0 makes the chain perfectly
        // straight.
        explicit Limb(bool withAxes = false, float bend = 0.2f)
        {
            skeleton = CreateSkeleton(4, withAxes ? 4 : 0, allocator);
            for (int i = 0; i < 4; ++i)
            {
                // Parents come before their children, and the root gets -1.
                skeleton->m_Node[uint32_t(i)].m_ParentId = i - 1;
                skeleton->m_Node[uint32_t(i)].m_AxesId = withAxes ? i : -1;
                skeleton->m_ID[uint32_t(i)] = uint32_t(i);
            }
            local = CreateSkeletonPose(skeleton, allocator);
            global = CreateSkeletonPose(skeleton, allocator);
            // Nodes 0 and 1 keep the transforms of a new pose, which puts the chain top at the
            // origin. The tests rely on this when they treat a goal position as a direction from
            // the top.
            L(2).t = P(0, -1, 0);
            L(2).q = AxisAngle(0, 0, 1, bend);
            L(3).t = P(0, -1, 0);
            Global();
        }
        ~Limb()
        {
            DestroySkeletonPose(local, allocator);
            DestroySkeletonPose(global, allocator);
            DestroySkeleton(skeleton, allocator);
        }
        xform& L(int i) { return local->m_X[uint32_t(i)]; }
        xform& G(int i) { return global->m_X[uint32_t(i)]; }
        // Needed after each edit of L before G is read or a solver is called, and it overwrites
        // whatever was written into G by hand.
        void Global() { SkeletonPoseComputeGlobal(skeleton, local, global); }
        bool Finite()
        {
            for (int i = 0; i < 4; ++i)
                if (!IsFinite(L(i).t) || !IsFinite(L(i).q) || !IsFinite(G(i).t) || !IsFinite(G(i).q))
                    return false;
            return true;
        }
    };

    // Limits are in degrees, and SetupAxes turns them into radians. Y and Z are fixed at 30 either
    // way, so a test varies just the X range, the main axis and the forced axis.
    SetupAxesInfo Info(float mainX, float mainY, float mainZ, float minX, float maxX, int32_t forceAxis = 0)
    {
        SetupAxesInfo info;
        std::memset(&info, 0, sizeof(info));
        info.m_PreQ[3] = 1.0f;
        info.m_MainAxis[0] = mainX;
        info.m_MainAxis[1] = mainY;
        info.m_MainAxis[2] = mainZ;
        info.m_Min[0] = minX;
        info.m_Max[0] = maxX;
        info.m_Min[1] = info.m_Min[2] = -30.0f;
        info.m_Max[1] = info.m_Max[2] = 30.0f;
        info.m_Sgn[0] = info.m_Sgn[1] = info.m_Sgn[2] = 1.0f;
        info.m_Type = 1;
        info.m_ForceAxis = forceAxis;
        return info;
    }
}

TEST(SkeletonTwoBoneIKTest, AtFullWeightTheEndReachesEveryReachableGoal)
{
    // Both bones have length 1, so the reach is 2. These goals lie between about 0.94 and 1.91
    // from the top, the last one close to full stretch.
    const float4 kGoals[] = {P(0.5f, -1.2f, 0.3f), P(-0.3f, -1.5f, 0.2f), P(0.0f, -0.5f, 0.8f), P(1.0f, -1.0f, 0.0f), P(0.2f, -1.9f, 0.1f)};
    for (const float4& goal : kGoals)
    {
        Limb limb;
        Skeleton2BoneIK(limb.skeleton, 1, 2, 3, goal, 1.0f, limb.local, limb.global);
        limb.Global();
        EXPECT_LT(Distance(limb.G(3).t, goal), 2e-3f) << goal.x << " " << goal.y << " " << goal.z;
        EXPECT_NEAR(Distance(limb.G(2).t, limb.G(1).t), 1.0f, 1e-5f) << "bones keep their lengths";
    }
}

TEST(SkeletonTwoBoneIKTest, AGoalOutOfReachStraightensTheChainTowardsIt)
{
    Limb limb;
    // About 4.24 from the top, more than twice the reach, so the mid node should land at 1 and the
    // end at 2 along the goal direction.
    const float4 goal = P(3, -3, 0);
    Skeleton2BoneIK(limb.skeleton, 1, 2, 3, goal, 1.0f, limb.local, limb.global);
    limb.Global();
    const float4 direction = goal * (1.0f / math::length3(goal));
    EXPECT_LT(Distance(limb.G(2).t, direction), 5e-3f);
    EXPECT_LT(Distance(limb.G(3).t, direction * 2.0f), 5e-3f);
}

TEST(SkeletonTwoBoneIKTest, WeightZeroKeepsTheLocalRotations)
{
    Limb limb;
    const float4 top = limb.L(1).q, mid = limb.L(2).q;
    Skeleton2BoneIK(limb.skeleton, 1, 2, 3, P(0.5f, -1.2f, 0.3f), 0.0f, limb.local, limb.global);
    ExpectSameRotation(limb.L(1).q, top, 1e-5f);
    ExpectSameRotation(limb.L(2).q, mid, 1e-5f);
}

TEST(SkeletonTwoBoneIKTest, AZeroLengthBonePutsNoNonFiniteValueIntoThePose)
{
    Limb limb;
    // Puts the mid node on the top node, so the upper bone has no direction that could be
    // normalized.
    limb.L(2).t = P(0, 0, 0);
    limb.Global();
    Skeleton2BoneIK(limb.skeleton, 1, 2, 3, P(0.5f, -0.5f, 0.0f), 1.0f, limb.local, limb.global);
    EXPECT_TRUE(limb.Finite());
    // Both bones zero and the goal on the top node: nothing to aim along either.
    Limb collapsed;
    collapsed.L(2).t = P(0, 0, 0);
    collapsed.L(3).t = P(0, 0, 0);
    collapsed.Global();
    Skeleton2BoneIK(collapsed.skeleton, 1, 2, 3, P(0, 0, 0), 1.0f, collapsed.local, collapsed.global);
    EXPECT_TRUE(collapsed.Finite());
    ExpectSameRotation(collapsed.L(1).q, float4(0, 0, 0, 1), 1e-6f);
}

TEST(SkeletonAdjustLengthTest, BonesGrowOnlyPastTheStretchThreshold)
{
    struct Case { float goalAt; float stretch; float factor; };
    // Distances are in units of the chain length. The rows fit k = (goalAt - (1 - s)) / (2s),
    // clamped to 0..1, and a factor of 1 + s * k * k. For goalAt 1.00 and s 0.05, k is 0.05 / 0.1
    // = 0.5 and the factor is 1.0125.
    const Case kCases[] = {
        {1.05f, 0.05f, 1.05f},                    // at the full allowance
        {1.00f, 0.05f, 1.0f + 0.05f * 0.25f},     // halfway through the ramp: k = 0.5
        {0.90f, 0.05f, 1.0f},                     // well within reach
        {1.30f, 0.05f, 1.05f},                    // beyond: capped at 1 + s
        {1.30f, 0.0f, 1.0f},                      // no allowance, no change
    };
    for (const Case& c : kCases)
    {
        // A straight chain along -Y shows the change of length in the y offsets alone.
        Limb limb(false, 0.0f);
        Skeleton2BoneAdjustLength(limb.skeleton, 1, 2, 3, P(0, -2.0f * c.goalAt, 0), c.stretch, limb.local, limb.global);
        EXPECT_NEAR(limb.L(2).t.y, -c.factor, 1e-6f) << c.goalAt << " " << c.stretch;
        EXPECT_NEAR(limb.L(3).t.y, -c.factor, 1e-6f) << c.goalAt << " " << c.stretch;
    }
}

TEST(SkeletonAdjustHintTest, TheBendTurnsTowardsTheHintAboutTheTopToEndAxis)
{
    // The bend of the chain points along +X; the hint lies along +Z, a quarter turn away.
    struct Case { float bendX; float4 hint; float threshold; float weight; float expectedAngle; };
    const float b = 0.5f;
    // The threshold is a fraction of this length, about 2.236. At 0.1 the limit N is 0.224, and
    // the bend of 0.5 exceeds 2N, so the hint acts fully. At 0.3 N is 0.671 and nothing turns.
    const float chain = 2.0f * std::sqrt(b * b + 1.0f);
    // At 0.15 N is 0.335, so the strength is (0.5 - 0.335) / 0.335, about 0.49. Weight scales the
    // tangent of the half angle, not the angle: half weight on a quarter turn gives 2 * atan(0.5),
    // about 53 degrees and not 45.
    const float kHalf = (b - 0.15f * chain) / (0.15f * chain); // |B| between N and 2N
    const Case kCases[] = {
        {b, P(0, -1, 1), 0.1f, 1.0f, float(M_PI) / 2.0f},
        {b, P(0, -1, 1), 0.1f, 0.5f, 2.0f * std::atan(0.5f)},
        {b, P(0, -1, 1), 0.15f, 1.0f, 2.0f * std::atan(kHalf)},
        {b, P(0, -1, 1), 0.3f, 1.0f, 0.0f},   // |B| not above the threshold
        {b, P(0, -3, 0), 0.1f, 1.0f, 0.0f},   // hint on the top-to-end line
        {0.0f, P(0, -1, 1), 0.1f, 1.0f, 0.0f}, // a straight chain has no bend
    };
    for (const Case& c : kCases)
    {
        Limb limb(false, 0.0f);
        // The opposite x offsets put the end straight below the top at (0, -2, 0), so the
        // top-to-end axis is Y and the bend is exactly bendX along X.
        limb.L(2).t = P(c.bendX, -1, 0);
        limb.L(3).t = P(-c.bendX, -1, 0);
        limb.Global();
        Skeleton2BoneAdjustHint(limb.skeleton, 1, 2, 3, c.hint, c.weight, limb.local, limb.global, c.threshold);
        const float4 q = limb.L(1).q;
        // q and -q are the same rotation, hence the absolute value. The clamp keeps rounding just
        // above 1 from making acos return NaN.
        const float angle = 2.0f * std::acos(std::fmin(1.0f, std::fabs(q.w)));
        EXPECT_NEAR(angle, c.expectedAngle, 1e-4f) << c.threshold << " " << c.weight;
        if (c.expectedAngle > 0.0f)
        {
            // The sign of w is folded in for the same reason, so that the sign of y tells the
            // direction of the turn.
            EXPECT_LT(q.y * (q.w < 0 ? -1.0f : 1.0f), 0.0f) << "about −Y turns +X towards +Z";
        }
    }
    Limb full(false, 0.0f);
    full.L(2).t = P(b, -1, 0);
    full.L(3).t = P(-b, -1, 0);
    full.Global();
    Skeleton2BoneAdjustHint(full.skeleton, 1, 2, 3, P(0, -1, 1), 1.0f, full.local, full.global, 0.1f);
    full.Global();
    // The mid node moves from (0.5, -1, 0) to (0, -1, 0.5): its height and its distance from the
    // axis stay the same.
    ExpectNear(full.G(2).t, P(0, -1, b), 1e-5f);
}

TEST(SkeletonThreeBoneIKTest, TheChainCurlsByTheGoalDistanceAndAimsItsTip)
{
    {
        Limb limb(true);
        // Copied before the call, since the solver writes into the same local pose.
        const xform before[4] = {limb.L(0), limb.L(1), limb.L(2), limb.L(3)};
        Skeleton3BoneIK(limb.skeleton, 1, 2, 3, P(0, -10, 0), 0.0f, limb.local, limb.global);
        for (int i = 0; i < 4; ++i)
            ExpectEqual(limb.L(i).q, before[i].q, "weight 0 does nothing");
    }
    // Far goal: both joints' third degree of freedom goes to +1 (read back through the
    // arctangent polynomial); the tip aims at the goal.
    Limb limb(true);
    const float4 goal = P(2, -4, 1);
    Skeleton3BoneIK(limb.skeleton, 1, 2, 3, goal, 1.0f, limb.local, limb.global);
    ExpectNear(SkeletonGetDoF(limb.skeleton, limb.local, 2), P(0, 0, 1), 6e-3f);
    ExpectNear(SkeletonGetDoF(limb.skeleton, limb.local, 3), P(0, 0, 1), 6e-3f);
    limb.Global();
    // Node 3 has no child, so its tip comes from the end point of its axes. The check below is the
    // cosine between tip and goal as seen from the top, so it tests direction and not distance.
    const float4 tip = SkeletonNodeEndPoint(limb.skeleton, 3, limb.global) - limb.G(1).t;
    const float4 toGoal = goal - limb.G(1).t;
    EXPECT_NEAR(math::dot3(tip, toGoal) / (math::length3(tip) * math::length3(toGoal)), 1.0f, 1e-4f);

    // Goal on the top node: fully curled, nothing to aim at.
    Limb curled(true);
    Skeleton3BoneIK(curled.skeleton, 1, 2, 3, curled.G(1).t, 1.0f, curled.local, curled.global);
    // Zero goal distance is the other end of the range: -1 is fully curled, where the far goal
    // gave +1.
    ExpectNear(SkeletonGetDoF(curled.skeleton, curled.local, 2), P(0, 0, -1), 6e-3f);
    EXPECT_TRUE(curled.Finite());
}

TEST(SetupAxesTest, ANodeWithoutAxesIsLeftAlone)
{
    Limb limb(false);
    SetupAxes(limb.skeleton, limb.global, Info(0, 0, 1, -60, 60), 2, 3, true, 1.0f);
    EXPECT_TRUE(limb.skeleton->m_AxesArray.IsNull());
}

TEST(SetupAxesTest, TheMainAxisFollowsTheChildScaledByTheFactor)
{
    Limb limb(true);
    // Written straight into the global pose, which is what SetupAxes is given. Calling Global()
    // here would replace these values. The child ends up 0.3 above the node.
    limb.G(2).t = P(1, 1, 1);
    limb.G(2).q = AxisAngle(0, 1, 0, 0.7f);
    limb.G(3).t = P(1, 1.3f, 1);
    SetupAxes(limb.skeleton, limb.global, Info(0, 0, 1, -60, 60), 2, 3, true, -1.0f);
    // A reference into the skeleton, so the checks after the later SetupAxes call on node 2 read
    // the new values.
    const math::Axes& axes = limb.skeleton->m_AxesArray[2];
    EXPECT_NEAR(axes.m_Length, 0.3f, 1e-6f);
    // The bone frame in the rest pose: from the child towards the node.
    ExpectNear(math::quatXAxis(math::quatMul(limb.G(2).q, axes.m_PostQ)), P(0, -1, 0), 1e-5f);
    EXPECT_NEAR(axes.m_Limit.m_Min.x, -60.0f * 0.0174532924f, 1e-7f);
    EXPECT_NEAR(axes.m_Limit.m_Max.y, 30.0f * 0.0174532924f, 1e-7f);
    EXPECT_EQ(axes.m_Type, 1u);

    // No child and no forced axis: an identity frame of length |factor|.
    SetupAxes(limb.skeleton, limb.global, Info(0, 0, 1, -60, 60), 3, -1, true, 0.1f);
    const math::Axes& leaf = limb.skeleton->m_AxesArray[3];
    EXPECT_NEAR(leaf.m_Length, 0.1f, 1e-7f);
    ExpectSameRotation(math::quatMul(limb.G(3).q, leaf.m_PostQ), float4(0, 0, 0, 1), 1e-5f);

    // A forced axis wins over the child.
    SetupAxes(limb.skeleton, limb.global, Info(1, 0, 0, -60, 60, -2), 2, 3, true, 1.0f);
    // The child lies along +Y, so with factor 1 a result of -Y can come only from the forced axis
    // -2. The length is still the distance to the child.
    ExpectNear(math::quatXAxis(math::quatMul(limb.G(2).q, axes.m_PostQ)), P(0, -1, 0), 1e-5f);
    EXPECT_NEAR(axes.m_Length, 0.3f, 1e-6f);
}

TEST(SetupAxesTest, TheRestPoseReadsThePreRotationOnBothSides)
{
    // A child along +X and the main axis Z give the identity frame, so the rest pose
    // reads the inverse pre-rotation: 2·atan(0.268) about X, in units of the 60° limit.
    const float expected = -2.0f * std::atan(0.268f) / (60.0f * 0.0174532924f);
    for (bool left : {true, false})
    {
        Limb limb(true);
        limb.L(2).t = P(0, -1, 0);
        limb.L(2).q = float4(0, 0, 0, 1);
        limb.L(3).t = P(1, 0, 0);
        limb.Global();
        SetupAxesInfo info = Info(0, 0, 1, -60, 60);
        // With w left at 1 this quaternion is not of unit length; the expected angle depends on
        // the ratio x / w.
        info.m_PreQ[0] = 0.268f;
        SetupAxes(limb.skeleton, limb.global, info, 2, 3, left, 1.0f);
        const math::Axes& axes = limb.skeleton->m_AxesArray[2];
        // The right side flips the signs of x, z and w but keeps y. The degree of freedom read
        // next must still be the same on both sides.
        ExpectEqual(axes.m_Sgn, left ? float4(1, 1, 1, 1) : float4(-1, 1, -1, -1));
        ExpectNear(SkeletonGetDoF(limb.skeleton, limb.local, 2), P(expected, 0, 0), 1e-5f);

        // Back to an identity pre-rotation, so the same rest pose must now read zero.
        info.m_PreQ[0] = 0.0f;
        SetupAxes(limb.skeleton, limb.global, info, 2, 3, left, 1.0f);
        ExpectNear(SkeletonGetDoF(limb.skeleton, limb.local, 2), P(0, 0, 0), 1e-5f);
    }
}
