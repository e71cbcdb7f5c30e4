/*
 * Checks skeletons, poses and masks against values worked out by hand: defaults at creation,
 * lookups and copies by id, conversion between local and global space, joint degrees of freedom,
 * and stored data. Most tests build a Rig from a list of parent indices, write some transforms
 * into its local or global pose, run a library function and compare. The two poses are independent
 * buffers, so a global pose reflects the local one only after a conversion has run, and several
 * tests rely on that by writing globals by hand. When a Rig goes out of scope it frees its parts
 * and expects its allocator to hold no live block.
 */
#include <gtest/gtest.h>

#include <cmath>
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TypeTreeOutline.h"
#include "Runtime/kinetra/Tests/KinetraTestUtilities.h"
#include "Runtime/kinetra/skeleton/skeleton.h"

using namespace kinetra;
using namespace kinetra::skeleton;
using namespace kinetratest;
using math::float4;
using math::xform;

namespace
{
    // A skeleton with the given parents; node i has axes record i when withAxes.
    struct Rig
    {
        // Tests may borrow this allocator for their own objects, but must give them back before
        // the Rig ends, or the count in the destructor fails.
        CountingAllocator allocator;
        Skeleton* skeleton = nullptr;
        SkeletonPose* local = nullptr;
        SkeletonPose* global = nullptr;

        // Parents are listed in node order, with -1 for a root: {-1, 0, 1, 1} makes 1 the child of
        // 0, and 2 and 3 the children of 1. Without axes the skeleton has no axes records, so A()
        // must not be used on such a Rig.
        Rig(std::initializer_list<int32_t> parents, bool withAxes)
        {
            const int32_t count = int32_t(parents.size());
            skeleton = CreateSkeleton(count, withAxes ? count : 0, allocator);
            int32_t i = 0;
            for (int32_t parent : parents)
            {
                skeleton->m_Node[uint32_t(i)].m_ParentId = parent;
                skeleton->m_Node[uint32_t(i)].m_AxesId = withAxes ? i : -1;
                // Ids are the index plus 100, so node 2 has id 102 and an id passed where an index
                // belongs shows up at once.
                skeleton->m_ID[uint32_t(i)] = 100 + uint32_t(i);
                ++i;
            }
            // Both poses take their length from the skeleton, so it has to exist first. They start
            // as identity transforms.
            local = CreateSkeletonPose(skeleton, allocator);
            global = CreateSkeletonPose(skeleton, allocator);
        }
        ~Rig()
        {
            DestroySkeletonPose(local, allocator);
            DestroySkeletonPose(global, allocator);
            DestroySkeleton(skeleton, allocator);
            // An EXPECT, because the fatal ASSERT macros cannot be used in a destructor.
            EXPECT_EQ(allocator.Live(), 0);
        }
        xform& L(int i) { return local->m_X[uint32_t(i)]; }
        xform& G(int i) { return global->m_X[uint32_t(i)]; }
        // The argument is an index of an axes record, not of a node. The two agree here because
        // the constructor gives node i record i.
        math::Axes& A(int i) { return skeleton->m_AxesArray[uint32_t(i)]; }
        // Rebuilds the whole global pose from the local one, so globals written by hand beforehand
        // are lost.
        void Global() { SkeletonPoseComputeGlobal(skeleton, local, global); }
    };

    // The w of 0 matches that of a default translation, so P(0, 0, 0) can be compared exactly with
    // an untouched pose.
    float4 P(float x, float y, float z) { return float4(x, y, z, 0.0f); }
}

TEST(SkeletonTest, NewSkeletonsAndPosesHoldTheirDefaults)
{
    CountingAllocator allocator;
    Skeleton* skeleton = CreateSkeleton(3, 0, allocator);
    ASSERT_EQ(skeleton->m_Count, 3u);
    EXPECT_TRUE(skeleton->m_AxesArray.IsNull());
    EXPECT_EQ(skeleton->m_AxesCount, 0u);
    for (uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(skeleton->m_Node[i].m_ParentId, -1);
        EXPECT_EQ(skeleton->m_Node[i].m_AxesId, -1);
    }
    SkeletonPose* pose = CreateSkeletonPose(skeleton, allocator);
    ASSERT_EQ(pose->m_Count, 3u);
    for (uint32_t i = 0; i < 3; ++i)
    {
        ExpectEqual(pose->m_X[i].t, float4(0, 0, 0, 0));
        ExpectEqual(pose->m_X[i].q, float4(0, 0, 0, 1));
        ExpectEqual(pose->m_X[i].s, float4(1, 1, 1, 1));
    }
    // The number of axes records is independent of the number of nodes: here one node and two
    // records, and above three nodes and none.
    Skeleton* withAxes = CreateSkeleton(1, 2, allocator);
    const math::Axes& axes = withAxes->m_AxesArray[1];
    // Minimum 1 above maximum -1 is an empty range. ANewAxesRecordReadsEulerAnglesInRadians shows
    // that a record in this state works in plain radians.
    ExpectEqual(axes.m_Limit.m_Min, float4(1, 1, 1, 1));
    ExpectEqual(axes.m_Limit.m_Max, float4(-1, -1, -1, -1));
    EXPECT_EQ(axes.m_Length, 1.0f);
    EXPECT_EQ(axes.m_Type, 3u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(withAxes->m_AxesArray.Get()) % 16, 0u);

    const SkeletonMaskElement elements[2] = {};
    SkeletonMask* mask = CreateSkeletonMask(2, elements, allocator);
    EXPECT_EQ(mask->m_Count, 2u);
    DestroySkeletonMask(mask, allocator);
    DestroySkeleton(withAxes, allocator);
    DestroySkeletonPose(pose, allocator);
    DestroySkeleton(skeleton, allocator);
    // Destroying null must be accepted and leave the block count as it is.
    DestroySkeleton(nullptr, allocator);
    DestroySkeletonPose(nullptr, allocator);
    DestroySkeletonMask(nullptr, allocator);
    EXPECT_EQ(allocator.Live(), 0);
}

TEST(SkeletonTest, LookupsByIdAndIndexMaps)
{
    Rig a({-1, 0, 1, 1}, false);
    EXPECT_EQ(SkeletonFindNode(a.skeleton, 102), 2);
    EXPECT_EQ(SkeletonFindNode(a.skeleton, 999), -1);
    // The walk from node 3 goes 3, 1, 0 and so meets the ids 103, 101 and 100. Id 102 belongs to
    // node 2, which is not on that path.
    EXPECT_EQ(SkeletonFindNodeUp(a.skeleton, 3, 103), 3) << "the start node counts";
    EXPECT_EQ(SkeletonFindNodeUp(a.skeleton, 3, 100), 0);
    EXPECT_EQ(SkeletonFindNodeUp(a.skeleton, 3, 102), -1) << "a sibling is not an ancestor";

    // B holds A's ids 101 and 103, and 103 twice.
    Rig b({-1, 0, 0}, false);
    b.skeleton->m_ID[0] = 103;
    b.skeleton->m_ID[1] = 101;
    b.skeleton->m_ID[2] = 103;
    int32_t map[4];
    SkeletonBuildIndexArray(map, a.skeleton, b.skeleton);
    // Indexed by A's nodes, holding B's. Ids 100 and 102 are absent from B and give -1, 101 is B's
    // node 1, and 103 gives the first match, 0, not 2.
    const int32_t expected[4] = {-1, 1, -1, 0};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(map[i], expected[i]) << i;

    // Two A nodes onto one B node: the later one wins.
    int32_t twice[4] = {-1, 2, -1, 2};
    int32_t reverse[3];
    // Indexed by B's nodes, holding A's. A's nodes 1 and 3 both name B's node 2, so 3 replaces 1
    // there; B's nodes 0 and 1 are named by none and get -1.
    SkeletonBuildReverseIndexArray(reverse, twice, a.skeleton, b.skeleton);
    EXPECT_EQ(reverse[0], -1);
    EXPECT_EQ(reverse[1], -1);
    EXPECT_EQ(reverse[2], 3);

    a.L(3).t = P(7, 8, 9);
    a.L(1).t = P(1, 2, 3);
    SkeletonPoseCopy(a.skeleton, a.local, b.skeleton, b.local);
    ExpectEqual(b.L(0).t, P(7, 8, 9), "copied to the first node with the id");
    ExpectEqual(b.L(1).t, P(1, 2, 3));
    // Node 2 of B has id 103 as well, but keeps its default position because the id lookup stops
    // at node 0.
    ExpectEqual(b.L(2).t, P(0, 0, 0));

    // Entry i is the destination of source node i: source 0 goes to node 2 and source 1 to node 0,
    // which replaces the (7, 8, 9) copied above with (1, 2, 3).
    const int32_t indices[2] = {2, 0};
    SkeletonPoseCopy(a.local, b.local, 2, indices);
    ExpectEqual(b.L(2).t, a.L(0).t);
    ExpectEqual(b.L(0).t, a.L(1).t);

    uint32_t flags[4] = {0, 0, 0, 0};
    // Marks node 3 and its parent 1, the stop node included. The value is combined with what a
    // flag already holds.
    SkeletonPoseSetDirty(a.skeleton, flags, 3, 1, 4);
    EXPECT_EQ(flags[3], 4u);
    EXPECT_EQ(flags[1], 4u);
    EXPECT_EQ(flags[0], 0u) << "stops at the stop node";
    // The path from node 2 is 2, 1, 0 and misses stop node 3. Node 1 already holds 4 and gains 8,
    // giving 12, while node 3 keeps its 4.
    SkeletonPoseSetDirty(a.skeleton, flags, 2, 3, 8);
    EXPECT_EQ(flags[0], 8u) << "a stop node off the path runs to the root";
    EXPECT_EQ(flags[1], 12u);
    EXPECT_EQ(flags[3], 4u);
}

TEST(SkeletonTest, CopiesTakeNodesIdsAndAxes)
{
    Rig a({-1, 0}, true);
    a.A(1).m_Length = 3.0f;
    // Same node and axes counts as the first Rig, but node 1 is a second root here, so a parent of
    // 0 read afterwards must come from the copy.
    Rig b({-1, -1}, true);
    SkeletonCopy(a.skeleton, b.skeleton);
    EXPECT_EQ(b.skeleton->m_Node[1].m_ParentId, 0);
    EXPECT_EQ(b.skeleton->m_ID[1], 101u);
    EXPECT_EQ(b.A(1).m_Length, 3.0f);
    a.L(1).t = P(1, 1, 1);
    SkeletonPoseCopy(a.local, b.local);
    ExpectEqual(b.L(1).t, P(1, 1, 1));
}

TEST(SkeletonPoseSpaceTest, GlobalComposesParentsAndLocalUndoesIt)
{
    Rig r({-1, 0, 1}, false);
    r.L(0).t = P(0, 1, 0);
    r.L(1).t = P(0, 1, 0);
    r.L(1).q = AxisAngle(0, 0, 1, float(M_PI) / 2.0f);
    r.L(1).s = float4(2, 2, 2, 1);
    r.L(2).t = P(1, 0, 0);
    // Node 1 lands at (0, 2, 0): its own turn and scale act on its children, not on its own
    // position. Node 2 adds (0, 2, 0) to that and ends at (0, 4, 0).
    r.Global();
    // The child's offset doubles and turns with its parent: (1, 0, 0) → (0, 2, 0).
    ExpectNear(r.G(2).t, P(0, 4, 0), 1e-5f);
    ExpectNear(r.G(2).s, float4(2, 2, 2, 1), 0.0f);
    ExpectSameRotation(r.G(2).q, AxisAngle(0, 0, 1, float(M_PI) / 2.0f), 1e-5f);

    // Back to local, in place.
    SkeletonPose* pose = r.global;
    // Source and destination are the same pose, so a child's local transform has to be worked out
    // while its parent's global one is still intact. The untouched local pose serves as the
    // reference.
    SkeletonPoseComputeLocal(r.skeleton, pose, pose);
    for (int i = 0; i < 3; ++i)
    {
        ExpectNear(r.G(i).t, r.L(i).t, 1e-5f);
        ExpectSameRotation(r.G(i).q, r.L(i).q, 1e-5f);
        ExpectNear(r.G(i).s, r.L(i).s, 1e-6f);
    }
}

TEST(SkeletonPoseSpaceTest, ChainConversionsTrustTheStopNodesParent)
{
    Rig r({-1, 0, 1, 2}, false);
    for (int i = 1; i < 4; ++i)
        r.L(i).t = P(1, 0, 0);
    r.Global();
    // Move the stored global of node 1 by hand: a chain stopping at 2 builds on it.
    r.G(1).t = P(10, 0, 0);
    // Nodes 2 and 3 are rebuilt on the stored global of node 1: 10 + 1 = 11, then 11 + 1 = 12.
    // Starting at the root would give 2 and 3.
    SkeletonPoseComputeGlobal(r.skeleton, r.local, r.global, 3, 2);
    ExpectNear(r.G(2).t, P(11, 0, 0), 1e-6f);
    ExpectNear(r.G(3).t, P(12, 0, 0), 1e-6f);
    // A stop node that is the node itself recomputes that node only.
    r.G(2).t = P(-5, 0, 0);
    // Node 3 builds on the value just written to its parent: -5 + 1 = -4.
    SkeletonPoseComputeGlobal(r.skeleton, r.local, r.global, 3, 3);
    ExpectNear(r.G(3).t, P(-4, 0, 0), 1e-6f);
    // A stop node off the chain: everything from the root.
    SkeletonPoseComputeGlobal(r.skeleton, r.local, r.global, 3, -1);
    // The hand-written 10 and -5 no longer count: the locals add up to 0 + 1 + 1 + 1 = 3.
    ExpectNear(r.G(3).t, P(3, 0, 0), 1e-6f);

    // Cleared so that the offset checked below has to come from the globals of nodes 3 and 2: 3 -
    // 2 = 1.
    r.L(3).t = P(0, 0, 0);
    SkeletonPoseComputeLocal(r.skeleton, r.global, r.local, 3, 2);
    ExpectNear(r.L(3).t, P(1, 0, 0), 1e-6f);
}

TEST(SkeletonPoseSpaceTest, RotationOnlyFormsLeavePositionsAndScales)
{
    Rig r({-1, 0}, false);
    r.L(0).q = AxisAngle(1, 0, 0, 0.5f);
    r.L(1).q = AxisAngle(1, 0, 0, 0.25f);
    r.L(1).t = P(3, 3, 3);
    // A position that the locals do not yield. It survives only if the rotation form leaves
    // translations alone.
    r.G(1).t = P(-1, -1, -1);
    SkeletonPoseComputeGlobalQ(r.skeleton, r.local, r.global);
    // Both turns are about X, so the angles add: 0.5 + 0.25 = 0.75. The conversion back takes the
    // parent's 0.5 off again and leaves 0.25.
    ExpectSameRotation(r.G(1).q, AxisAngle(1, 0, 0, 0.75f), 1e-5f);
    ExpectEqual(r.G(1).t, P(-1, -1, -1));
    r.L(1).q = float4(0, 0, 0, 1);
    SkeletonPoseComputeLocalQ(r.skeleton, r.global, r.local, 1, 0);
    ExpectSameRotation(r.L(1).q, AxisAngle(1, 0, 0, 0.25f), 1e-5f);
    ExpectEqual(r.L(1).t, P(3, 3, 3));
}

TEST(SkeletonPoseSpaceTest, AZeroParentScaleLeavesTheChildInsteadOfFillingItWithInfinities)
{
    Rig r({-1, 0, 1}, false);
    // Going to local space divides by the parent's scale, and x would be divided by 0 here. Node 2
    // must then keep the local transform it had.
    r.G(1).s = float4(0, 1, 1, 1);
    r.G(2).t = P(1, 2, 3);
    const xform before = r.L(2);
    SkeletonPoseComputeLocal(r.skeleton, r.global, r.local);
    ExpectEqual(r.L(2).t, before.t);
    ExpectEqual(r.L(2).s, before.s);
    // The chain form is held to less: its results must be finite, not necessarily unchanged.
    SkeletonPoseComputeLocal(r.skeleton, r.global, r.local, 2, 0);
    EXPECT_TRUE(IsFinite(r.L(2).t) && IsFinite(r.L(2).s) && IsFinite(r.L(2).q));
}

TEST(SkeletonDoFTest, NodesWithoutAxesUseTheTangentForm)
{
    Rig r({-1, 0}, false);
    r.L(1).q = float4(0.2f, -0.4f, 0.1f, 0.5f);
    // Each component is divided by w, 0.2 / 0.5 = 0.4, so the quaternion need not have unit
    // length.
    ExpectNear(SkeletonGetDoF(r.skeleton, r.local, 1), float4(0.4f, -0.8f, 0.2f, 0), 1e-6f);
    r.L(1).q = float4(0.6f, 0, 0.8f, 0);
    // With w at 0 the result is as if w were 1e-6: 0.6 becomes 600000. Floats of that size lie
    // 0.0625 apart, hence the wide tolerance.
    ExpectNear(SkeletonGetDoF(r.skeleton, r.local, 1), float4(0.6e6f, 0, 0.8e6f, 0), 1.0f);
    // The tangent is that of the half angle, so tan(0.3) sets a turn of 0.6.
    SkeletonSetDoF(r.skeleton, r.local, float4(std::tan(0.3f), 0, 0, 0), 1);
    ExpectSameRotation(r.L(1).q, AxisAngle(1, 0, 0, 0.6f), 1e-5f);
}

TEST(SkeletonDoFTest, ANewAxesRecordReadsEulerAnglesInRadians)
{
    Rig r({-1, 0}, true);
    struct Case { float x, y, z; };
    // The y angles stay inside ±π/2, where a rotation has a single set of such angles; beyond
    // that, reading could return another set for the same rotation.
    const Case kCases[] = {{0.3f, 0, 0}, {0, 0.4f, 0}, {0, 0, -0.5f}, {0.4f, 0.3f, 0.2f}, {-1.2f, 0.7f, 2.0f}};
    for (const Case& c : kCases)
    {
        // Rz ⊗ Ry ⊗ Rx: about X first, then Y, then Z.
        const float4 q = math::quatMul(math::quatMul(AxisAngle(0, 0, 1, c.z), AxisAngle(0, 1, 0, c.y)), AxisAngle(1, 0, 0, c.x));
        r.L(1).q = q;
        const float4 dof = SkeletonGetDoF(r.skeleton, r.local, 1);
        ExpectNear(dof, float4(c.x, c.y, c.z, 0), 6e-3f);
        // Reset first, so that the rotation compared below is the setter's work.
        r.L(1).q = float4(0, 0, 0, 1);
        SkeletonSetDoF(r.skeleton, r.local, float4(c.x, c.y, c.z, 0), 1);
        ExpectSameRotation(r.L(1).q, q, 1e-3f);
    }
}

TEST(SkeletonDoFTest, LimitsScaleAnglesIntoUnitsAndZeroLimitsLock)
{
    for (uint32_t type : {0u, 1u})
    {
        Rig r({-1, 0}, true);
        math::Axes& axes = r.A(1);
        axes.m_Type = type;
        // The two directions scale separately: -0.25 against a minimum of -0.5 reads -0.5, and 0.5
        // against a maximum of 1.0 reads 0.5. Both ends of the range read as -1 and 1.
        axes.m_Limit.m_Min = float4(-0.5f, -0.5f, 0.0f, 0);
        axes.m_Limit.m_Max = float4(1.0f, 1.0f, 0.0f, 0);
        struct Case { float angle; float dof; };
        const Case kCases[] = {{-0.25f, -0.5f}, {0.5f, 0.5f}, {-0.5f, -1.0f}, {1.0f, 1.0f}};
        for (const Case& c : kCases)
        {
            r.L(1).q = AxisAngle(1, 0, 0, c.angle);
            EXPECT_NEAR(SkeletonGetDoF(r.skeleton, r.local, 1).x, c.dof, 1e-5f) << "type " << type << " angle " << c.angle;
            SkeletonSetDoF(r.skeleton, r.local, float4(c.dof, 0, 0, 0), 1);
            ExpectSameRotation(r.L(1).q, AxisAngle(1, 0, 0, c.angle), 2e-4f);
        }
        // The z limits are 0: whatever the rotation, z reads 0, and any z sets no angle.
        r.L(1).q = AxisAngle(0, 0, 1, 0.7f);
        EXPECT_EQ(SkeletonGetDoF(r.skeleton, r.local, 1).z, 0.0f);
        // 0.8 times a limit of 0 is no angle, so the joint goes back to identity from its turn of
        // 0.7.
        SkeletonSetDoF(r.skeleton, r.local, float4(0, 0, 0.8f, 0), 1);
        ExpectSameRotation(r.L(1).q, float4(0, 0, 0, 1), 1e-6f);
    }
}

TEST(SkeletonDoFTest, SwingTwistTypesSplitTheRotationTheirWay)
{
    // Type 1: a swing about Y and Z after a twist about X; type 2 the other way round.
    Rig r({-1, 0}, true);
    struct Case { float twist, swingY, swingZ; };
    const Case kCases[] = {{0.3f, 0.2f, -0.4f}, {-0.9f, 0.5f, 0.6f}, {1.1f, -0.7f, 0.1f}};
    for (uint32_t type : {1u, 2u})
    {
        r.A(1).m_Type = type;
        for (const Case& c : kCases)
        {
            // With x at 0, y/w and z/w are the tangents of the half angles, and normalizing leaves
            // these ratios alone. Twice the arctangent therefore gives swingY and swingZ back.
            const float4 swing = math::normalizeFast(float4(0, std::tan(c.swingY * 0.5f), std::tan(c.swingZ * 0.5f), 1));
            const float4 twist = AxisAngle(1, 0, 0, c.twist);
            // The right factor of a quaternion product acts first. The limits are still those of a
            // new record, so the angles read as radians.
            r.L(1).q = type == 1 ? math::quatMul(swing, twist) : math::quatMul(twist, swing);
            ExpectNear(SkeletonGetDoF(r.skeleton, r.local, 1), float4(c.twist, c.swingY, c.swingZ, 0), 1e-5f);
            const float4 q = r.L(1).q;
            SkeletonSetDoF(r.skeleton, r.local, float4(c.twist, c.swingY, c.swingZ, 0), 1);
            ExpectSameRotation(r.L(1).q, q, 5e-4f);
        }
    }
    // A negative sign mirrors that degree of freedom.
    r.A(1).m_Type = 1;
    // Only x is flipped, so a twist of 0.3 reads as -0.3.
    r.A(1).m_Sgn = float4(-1, 1, 1, 1);
    r.L(1).q = AxisAngle(1, 0, 0, 0.3f);
    EXPECT_NEAR(SkeletonGetDoF(r.skeleton, r.local, 1).x, -0.3f, 1e-5f);
}

TEST(SkeletonDoFTest, PreAndPostRotationsFrameTheJoint)
{
    Rig r({-1, 0}, true);
    math::Axes& axes = r.A(1);
    axes.m_Type = 1;
    axes.m_PreQ = AxisAngle(0, 0, 1, 0.5f);
    axes.m_PostQ = AxisAngle(0, 1, 0, -0.3f);
    // The joint at rest is PreQ ⊗ conj(PostQ): no degrees of freedom.
    r.L(1).q = math::quatMul(axes.m_PreQ, math::quatConj(axes.m_PostQ));
    // The frame is taken off before the split: conj(PreQ) ⊗ q ⊗ PostQ cancels to identity for this
    // q, and identity reads 0 everywhere.
    ExpectNear(SkeletonGetDoF(r.skeleton, r.local, 1), float4(0, 0, 0, 0), 1e-5f);
    const float4 dof(0.2f, -0.3f, 0.4f, 0);
    SkeletonSetDoF(r.skeleton, r.local, dof, 1);
    ExpectNear(SkeletonGetDoF(r.skeleton, r.local, 1), dof, 5e-4f);
}

TEST(SkeletonJointTest, EndPointAndAlign)
{
    Rig r({-1, 0}, true);
    r.A(1).m_Length = 2.0f;
    r.G(1).t = P(1, 0, 0);
    r.G(1).q = AxisAngle(0, 0, 1, float(M_PI) / 2.0f);
    // The bone runs along the node's X axis, which the quarter turn points to +Y: (1, 0, 0) + 2 *
    // (0, 1, 0). An x scale of 0.5, set next, halves that length to 1.
    ExpectNear(SkeletonNodeEndPoint(r.skeleton, 1, r.global), P(1, 2, 0), 1e-5f);
    r.G(1).s = float4(0.5f, 1, 1, 1);
    ExpectNear(SkeletonNodeEndPoint(r.skeleton, 1, r.global), P(1, 1, 0), 1e-5f);

    // Equal rotations stay; otherwise the bone axis follows and the twist stays.
    const float4 q = AxisAngle(0.6f, 0, 0.8f, 0.4f);
    ExpectSameRotation(SkeletonAlign(r.skeleton, q, q, 1), q, 1e-6f);
    const float4 reference = AxisAngle(0, 0, 1, float(M_PI) / 2.0f);
    const float4 twisted = AxisAngle(1, 0, 0, 0.3f);
    // The X axis of twisted is (1, 0, 0) and that of reference is (0, 1, 0). The shortest turn
    // between them is the quarter turn about Z, applied on top of twisted, so the twist of 0.3
    // survives.
    const float4 aligned = SkeletonAlign(r.skeleton, reference, twisted, 1);
    ExpectNear(math::quatXAxis(aligned), P(0, 1, 0), 1e-5f);
    ExpectSameRotation(aligned, math::quatMul(reference, twisted), 1e-5f);
    // Without an axes record there is no bone axis to align, and the second rotation comes back
    // exactly as given.
    Rig bare({-1, 0}, false);
    ExpectEqual(SkeletonAlign(bare.skeleton, reference, twisted, 1), twisted);
}

TEST(SkeletonPersistenceTest, SkeletonsPosesAndMasksRoundTripThroughEveryReader)
{
    Rig r({-1, 0, 0}, true);
    // The axes array keeps three records although node 2 no longer refers to one, so both the -1
    // and the full count have to survive.
    r.skeleton->m_Node[2].m_AxesId = -1;
    r.A(1).m_PreQ = float4(0.1f, 0.2f, 0.3f, 0.9f);
    r.A(1).m_Limit.m_Max = float4(1, 2, 3, 0);
    r.A(1).m_Length = 0.25f;
    r.A(1).m_Type = 1;
    r.L(2) = xform(P(1, 2, 3), float4(0, 0.6f, 0, 0.8f), float4(2, 2, 2, 1));
    ExpectRoundTrips(*r.skeleton, [&](Skeleton& read) {
        // A failed ASSERT leaves only this lambda, which is enough to keep the checks below from
        // indexing past a short array.
        ASSERT_EQ(read.m_Count, 3u);
        ASSERT_EQ(read.m_AxesCount, 3u);
        EXPECT_EQ(read.m_Node[1].m_ParentId, 0);
        EXPECT_EQ(read.m_Node[2].m_AxesId, -1);
        EXPECT_EQ(read.m_ID[2], 102u);
        ExpectEqual(read.m_AxesArray[1].m_PreQ, float4(0.1f, 0.2f, 0.3f, 0.9f));
        ExpectEqual(read.m_AxesArray[1].m_Limit.m_Max, float4(1, 2, 3, 0));
        EXPECT_EQ(read.m_AxesArray[1].m_Length, 0.25f);
        EXPECT_EQ(read.m_AxesArray[1].m_Type, 1u);
    });
    ExpectRoundTrips(*r.local, [&](SkeletonPose& read) {
        ASSERT_EQ(read.m_Count, 3u);
        ExpectEqual(read.m_X[2].t, P(1, 2, 3));
        ExpectEqual(read.m_X[2].q, float4(0, 0.6f, 0, 0.8f));
        ExpectEqual(read.m_X[2].s, float4(2, 2, 2, 1));
    });
    SkeletonMaskElement elements[2];
    elements[0].m_PathHash = 0xDEADBEEF;
    elements[0].m_Weight = 0.5f;
    elements[1].m_PathHash = 7;
    elements[1].m_Weight = 1.0f;
    SkeletonMask* mask = CreateSkeletonMask(2, elements, r.allocator);
    ExpectRoundTrips(*mask, [&](SkeletonMask& read) {
        ASSERT_EQ(read.m_Count, 2u);
        EXPECT_EQ(read.m_Data[0].m_PathHash, 0xDEADBEEFu);
        EXPECT_EQ(read.m_Data[1].m_Weight, 1.0f);
    });
    // The mask came from the Rig's allocator, so it has to go before r does.
    DestroySkeletonMask(mask, r.allocator);
}

TEST(SkeletonPersistenceTest, StoredLayoutOfASkeleton)
{
    // An empty skeleton is enough: the tree describes types, so the element layouts appear without
    // any elements.
    Skeleton skeleton;
    TypeTree tree(kMemTempAlloc);
    GenerateTree(skeleton, tree);
    const std::string outline = TypeTreeOutline(tree);
    // The leading spaces are part of the match. Two stand for one level, so they tie a field to
    // its depth as well as to its name and type.
    for (const char* line : {"  m_Node vector", "      data Node", "        m_ParentId int", "  m_ID vector", "      data unsigned int",
                             "  m_AxesArray vector", "      data Axes", "        m_Limit Limit", "          m_Min float4", "        m_Length float",
                             "        m_Type unsigned int"})
        EXPECT_NE(outline.find(line), std::string::npos) << line << "\n" << outline;
}

TEST(SkeletonPersistenceTest, AShorterStoredIdArrayShortensTheSkeleton)
{
    ExpectLogged provoked1(LogType_Error, "The stored array \"m_ID\" holds 1 elements where 3 were expected; the shorter length is kept");
    Rig r({-1, 0, 0}, false);
    Bytes data = WriteStream<false>(*r.skeleton);
    // The id vector follows the node vector (count, then 8 bytes per node): store one id only.
    const size_t idCountAt = 4 + 3 * 8;
    const uint32_t one = 1;
    // The count at byte 28 becomes 1. The three ids follow it at bytes 32, 36 and 40.
    std::memcpy(data.data() + idCountAt, &one, 4);
    // Drops bytes 36 to 43, the ids 101 and 102. What follows moves up and stays in step with the
    // new count.
    data.erase(data.begin() + idCountAt + 8, data.begin() + idCountAt + 16);
    // Declared before the skeleton read from it, so the memory behind its arrays outlives it.
    ArenaAllocator arena;
    Skeleton read;
    TestLogCapture capture;
    // The mismatch is no read failure: the skeleton loads, logs the error and is cut from 3 nodes
    // to 1.
    EXPECT_TRUE(ReadStream<false>(read, data, arena));
    EXPECT_EQ(read.m_Count, 1u) << "no lookup may run past the ids";
    EXPECT_EQ(read.m_ID[0], 100u);
    EXPECT_FALSE(capture.Entries().empty());
}
